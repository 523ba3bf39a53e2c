// The search's figures after a solve through the CP solver object, shared by the benches that run
// the automatic search: the branches and fails, and the restart search's dives and proofs, the fails spent in each
// optimisation state and, per restart strategy, its starts, completions, dives, mean and best dive depth and learned
// score, and the no-good store's purge reference and the no-goods it holds at the end; and their lines, printed
// under a run's own line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zovp/kernel/manager.h"
#include "zovp/kessor.h"
#include "zovp/search/default_search.h"
#include "zovp/search/restart/no_good_store.h"
#include "zovp/search/restart/restart_search.h"

namespace kessor_bench {

// What one restart strategy of a group did over the solve.
struct StrategyLine {
  std::int64_t group = 0;
  std::string name;
  std::int64_t starts = 0, exits = 0, dives = 0, depthSum = 0, bestDepth = 0;
  double score = 0;
};

struct RestartStatistics {
  std::int64_t dives = 0, proofs = 0;
  std::int64_t phaseFails[8] = {};
  // The store's purge reference (its size is held near it) and its no-goods at the end; -1 without store.
  std::int64_t noGoodLimit = -1, noGoods = -1;
  std::vector<StrategyLine> strategies;
};

// The statistics of the solver's restart search; all zero when the solve did not run it.
inline RestartStatistics restartStatistics(KivCPI* solver) {
  RestartStatistics stats;
  ZovRestartSearch* r = solver->getDefaultSearch()->getRestartSearch();
  if (!r) return stats;
  stats.dives = r->diveCount;
  stats.proofs = r->proofCount;
  for (int k = 0; k < 8; ++k) stats.phaseFails[k] = r->failsInPhase[k];
  if (const ZovNoGoodStore* store = solver->getDefaultSearch()->getNoGoodStore()) {
    stats.noGoodLimit = store->getLimit();
    stats.noGoods = store->getCount();
  }
  // Strategy j of a group of several runs the j-th applicable completion strategy.
  std::vector<std::string> completions;
  for (const auto& c : solver->getDefaultSearch()->getCompletionStrategies())
    if (c->isApplicable()) completions.emplace_back(c->getName());
  ZovRestartStrategySet& set = r->getStrategySet();
  for (std::int64_t g = 0; g < set.groupCount(); ++g) {
    const auto& strategies = set.getGroup(g)->strategies;
    for (std::size_t j = 0; j < strategies.size(); ++j) {
      const ZovRestartStrategy& s = *strategies[j];
      const char* goalName = s.goal ? s.goal->getName() : nullptr;
      std::string name = goalName && *goalName ? goalName : "";
      if (name.empty()) name = strategies.size() > 1 && j < completions.size() ? completions[j] : "(single)";
      stats.strategies.push_back(
          {g, name, s.starts, s.exits, s.dives, s.depthSum, s.bestDepth, s.score(set.evaporationParameter())});
    }
  }
  return stats;
}

// The branches and fails of the solver's last solve, and its restart search's statistics.
struct SearchFigures {
  std::int64_t branches = 0, fails = 0;
  RestartStatistics restart;
};

inline SearchFigures searchFigures(KivCPI* solver) {
  return {solver->getManager()->getNumberOfBranches(), solver->getManager()->getNumberOfFails(),
          restartStatistics(solver)};
}

// The lines of the statistics, each led by the model's and the engine's names (in columns of the
// given widths); none when the restart search neither dived nor proved.
inline void printRestartStatistics(const char* model, const char* engine, const RestartStatistics& r,
                                   int modelWidth = 10, int engineWidth = 10) {
  if (r.dives == 0 && r.proofs == 0) return;
  // The fails of the optimisation states: bound, first solution, fragments, dichotomy, proof.
  std::printf(
      "%-*s %-*s fails by state: bound %lld, first solution %lld, replay %lld, fragments %lld, "
      "dichotomy %lld, proof %lld; no-goods %lld (purge reference %lld)\n",
      modelWidth, model, engineWidth, engine, static_cast<long long>(r.phaseFails[1]),
      static_cast<long long>(r.phaseFails[2]), static_cast<long long>(r.phaseFails[3]),
      static_cast<long long>(r.phaseFails[5]), static_cast<long long>(r.phaseFails[6]),
      static_cast<long long>(r.phaseFails[7]), static_cast<long long>(r.noGoods),
      static_cast<long long>(r.noGoodLimit));
  for (const StrategyLine& s : r.strategies) {
    std::printf("%-*s %-*s group %lld %-44s starts %8lld exits %8lld dives %6lld", modelWidth, model, engineWidth,
                engine, static_cast<long long>(s.group), s.name.c_str(), static_cast<long long>(s.starts),
                static_cast<long long>(s.exits), static_cast<long long>(s.dives));
    if (s.dives > 0)
      std::printf(" depth mean %.1f best %lld", static_cast<double>(s.depthSum) / static_cast<double>(s.dives),
                  static_cast<long long>(s.bestDepth));
    std::printf(" score %.3f\n", s.score);
  }
}

}  // namespace kessor_bench
