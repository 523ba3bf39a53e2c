// Table-constraint models generated with a fixed seed (kessor_bench_tables.h), all solutions, in the
// CP engine and side by side in Gecode (its extensional constraint) when Gecode was found at
// configure time: a crossword, a configuration problem with allowed tables, and the same
// configuration with the complements as forbidden tables. Time, nodes, and the ratio of the times.
#include <cstdio>
#include <cstdlib>

#include "kessor_bench_tables.h"

int main(int argc, char** argv) {
  // An optional scale (default 1) grows the models: more words, variables and tables.
  int scale = argc > 1 ? std::atoi(argv[1]) : 1;
  const kessor_bench::TableModel models[] = {
      kessor_bench::crossword(4, 6, 60 * scale, 2026),
      kessor_bench::configuration(12 + 4 * scale, 6, 16 + 6 * scale, 0.5, false, 7),
      kessor_bench::configuration(12 + 4 * scale, 6, 16 + 6 * scale, 0.5, true, 7)};
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("%-28s %-8s %10s %12s %12s\n", "model", "engine", "solutions", "nodes", "cpu seconds");
  // An optional second argument runs one model only (0, 1 or 2).
  int only = argc > 2 ? std::atoi(argv[2]) : -1;
  for (int k = 0; k < 3; ++k) {
    if (only >= 0 && k != only) continue;
    const kessor_bench::TableModel& model = models[k];
    kessor_bench::Result r = kessor_bench::tableEngine(model);
    std::printf("%-28s %-8s %10lld %12lld %12.3f\n", model.name, "kessor", static_cast<long long>(r.solutions),
                static_cast<long long>(r.nodes), r.seconds);
#ifdef KIV_HAVE_GECODE
    kessor_bench::Result g = kessor_bench::tableGecode(model);
    std::printf("%-28s %-8s %10lld %12lld %12.3f   ratio %.2f\n", model.name, "gecode",
                static_cast<long long>(g.solutions), static_cast<long long>(g.nodes), g.seconds, r.seconds / g.seconds);
#endif
  }
  return 0;
}
