// Shared by the CP benchmarks that run a model in the engine and in Gecode: one result line per
// engine, with the ratio of the times on Gecode's line.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

#ifdef KIV_HAVE_GECODE
#include <gecode/search.hh>
#endif

namespace kessor_bench {

struct Result {
  std::int64_t solutions = 0, nodes = 0, propagations = 0;
  double seconds = 0;
};

inline double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void printHeader() {
  std::printf("%-34s %-8s %10s %12s %14s %10s\n", "model", "engine", "solutions", "nodes", "propagations", "seconds");
}

// ratio < 0 leaves the ratio out.
inline void printResult(const char* model, const char* engine, const Result& r, double ratio = -1) {
  std::printf("%-34s %-8s %10lld %12lld %14lld %10.3f", model, engine, static_cast<long long>(r.solutions),
              static_cast<long long>(r.nodes), static_cast<long long>(r.propagations), r.seconds);
  if (ratio >= 0) std::printf("   ratio %.2f", ratio);
  std::printf("\n");
}

#ifdef KIV_HAVE_GECODE
// Every solution of a Gecode model by depth-first search, with the search's node and propagation counts.
template <class Space>
Result gecodeAllSolutions(Space* root) {
  auto t0 = std::chrono::steady_clock::now();
  Gecode::DFS<Space> search(root);
  delete root;
  Result r;
  while (Space* s = search.next()) {
    ++r.solutions;
    delete s;
  }
  Gecode::Search::Statistics st = search.statistics();
  r.nodes = static_cast<std::int64_t>(st.node);
  r.propagations = static_cast<std::int64_t>(st.propagate);
  r.seconds = seconds(t0);
  return r;
}
#endif

}  // namespace kessor_bench
