// Shared by the CP benchmarks that run a model in the engine and in Gecode: one result line per
// engine, with the ratio of the times on Gecode's line.
#pragma once

#include <time.h>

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

// CPU time of this thread: the machine may be shared, and both engines run on one thread.
inline double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The line of an optimisation: the best value found, the number of improving solutions, nodes,
// propagations and seconds; ratio <= 0 leaves the ratio out.
struct Optimum {
  std::int64_t best = -1, solutions = 0, nodes = 0, propagations = 0;
  double seconds = 0;
};

inline void printOptimumHeader() {
  std::printf("%-24s %-8s %6s %10s %12s %14s %9s\n", "model", "engine", "best", "solutions", "nodes", "propagations",
              "seconds");
}

inline void printOptimum(const char* model, const char* engine, const Optimum& r, double ratio) {
  std::printf("%-24s %-8s %6lld %10lld %12lld %14lld %9.3f", model, engine, static_cast<long long>(r.best),
              static_cast<long long>(r.solutions), static_cast<long long>(r.nodes),
              static_cast<long long>(r.propagations), r.seconds);
  if (ratio > 0) std::printf("   ratio %.2f", ratio);
  std::printf("\n");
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

// The improving solutions of a Gecode optimisation model by branch and bound, in thread CPU time;
// best is the cost of the last.
template <class Space>
Optimum gecodeOptimum(Space* root) {
  double t0 = threadSeconds();
  Gecode::BAB<Space> search(root);
  delete root;
  Optimum r;
  while (Space* s = search.next()) {
    r.best = s->cost().val();
    ++r.solutions;
    delete s;
  }
  Gecode::Search::Statistics st = search.statistics();
  r.nodes = static_cast<std::int64_t>(st.node);
  r.propagations = static_cast<std::int64_t>(st.propagate);
  r.seconds = threadSeconds() - t0;
  return r;
}
#endif

}  // namespace kessor_bench
