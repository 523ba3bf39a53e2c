// The parallel search under a fail limit, in both modes and on one, two and four workers: the
// solution reported last is the best one any worker handed over, it satisfies the model, the
// search stops within a few fails of the limit, and the synchronized mode gives the same answer
// again on the same seed. On small models the reported solutions are checked against the optimum
// found by trying every candidate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../modelling_search_models.h"
#include "fail_limit_runs.h"
#include "parallel_knapsack.h"

namespace {

constexpr KivInt FailLimitSynchronized = 0, FailLimitOpportunistic = 1;

// Values close to the weights: many subsets come near the optimum and a search under a limit stops
// short of it.
ParallelKnapsack failLimitKnapsack(int n, std::uint32_t seed) {
  ParallelKnapsack k;
  std::uint32_t state = seed;
  const auto draw = [&state](KivInt lo, KivInt hi) {
    state = state * 1103515245u + 12345u;
    return lo + static_cast<KivInt>((state >> 16) % static_cast<std::uint32_t>(hi - lo + 1));
  };
  KivInt total = 0;
  for (int i = 0; i < n; ++i) {
    k.weight.push_back(draw(20, 90));
    k.value.push_back(k.weight.back() + draw(-10, 10));
    total += k.weight.back();
  }
  k.capacity = total / 3;
  return k;
}

// The value of a choice of items, or -1 when it is over the capacity.
KivInt failLimitKnapsackValue(const ParallelKnapsack& k, const std::vector<std::int64_t>& take) {
  KivInt w = 0, v = 0;
  for (std::size_t i = 0; i < take.size(); ++i)
    if (take[i] == 1) {
      w += k.weight[i];
      v += k.value[i];
    } else if (take[i] != 0) {
      return -1;
    }
  return w <= k.capacity ? v : -1;
}

// The shortest ruler of the given marks, by trying every set of marks up to each length in turn.
KivInt failLimitShortestRuler(int marks) {
  for (KivInt length = marks - 1;; ++length) {
    std::vector<std::int64_t> ruler = {0};
    std::function<bool(std::int64_t)> place = [&](std::int64_t from) {
      if (static_cast<int>(ruler.size()) == marks - 1) {
        ruler.push_back(length);
        const bool ok = isGolombRuler(ruler);
        ruler.pop_back();
        return ok;
      }
      for (std::int64_t x = from; x < length; ++x) {
        ruler.push_back(x);
        const bool ok = isGolombRuler(ruler) && place(x + 1);
        ruler.pop_back();
        if (ok) return true;
      }
      return false;
    };
    if (place(1)) return length;
  }
}

// A model of the table: how it is built, the sense of its objective, and the objective of a
// reported solution computed from its values (none when the values break the model).
struct FailLimitModel {
  std::string name;
  int sense;
  std::function<std::vector<KivIntVar>(KivEnv&, KivModel&)> build;
  std::function<std::optional<double>(const std::vector<std::int64_t>&)> objective;
};

FailLimitModel failLimitKnapsackCase(const std::string& name, const ParallelKnapsack& k) {
  return {name, -1, [k](KivEnv& e, KivModel& m) { return modelParallelKnapsack(e, m, k); },
          [k](const std::vector<std::int64_t>& take) -> std::optional<double> {
            const KivInt v = failLimitKnapsackValue(k, take);
            if (v < 0) return std::nullopt;
            return static_cast<double>(v);
          }};
}

FailLimitModel failLimitGolombCase(int marks) {
  return {"golomb" + std::to_string(marks), 1, [marks](KivEnv& e, KivModel& m) { return modelGolomb(e, m, marks); },
          [](const std::vector<std::int64_t>& x) -> std::optional<double> {
            if (x.empty() || x.front() != 0 || !isGolombRuler(x) || x[1] - x[0] >= x.back() - x[x.size() - 2])
              return std::nullopt;
            return static_cast<double>(x.back());
          }};
}

std::string failLimitName(const FailLimitModel& m, const FailLimitSetting& s) {
  const char* limit = s.limit == ZovParamFailLimit     ? "fail"
                      : s.limit == ZovParamBranchLimit ? "branch"
                                                       : "choice-point";
  return m.name + (s.mode == FailLimitSynchronized ? " synchronized" : " opportunistic") + ", " +
         std::to_string(s.workers) + " workers, " + limit + " limit " + std::to_string(s.bound) + ", seed " +
         std::to_string(s.seed);
}

// What every run must show: the reported solution is one of the model, its objective is the one
// reported and the best a worker handed over, and the search counted at least the limit's fails
// and few more (each worker ends within a few fails of the master's decision; a fourth worker runs
// the multi-point search, whose preparing searches end before it tests the stop).
void failLimitExpectSound(const FailLimitModel& m, const FailLimitSetting& s, const FailLimitOutcome& o) {
  if (s.workers > 1) {
    EXPECT_EQ(o.found, o.bestWorker.has_value());
  }
  if (o.found) {
    const std::optional<double> value = m.objective(o.values);
    ASSERT_TRUE(value.has_value()) << "the reported solution breaks the model";
    EXPECT_EQ(*value, o.reported);
    if (o.bestWorker) {
      EXPECT_EQ(o.reported, *o.bestWorker);
    }
  }
  if (o.stoppedByLimit && s.limit == ZovParamFailLimit) {
    EXPECT_GE(o.fails, s.bound);
    // An opportunistic worker still preparing its search (fails it does not test the limit at)
    // when another reaches the limit adds those fails: on a loaded machine that can be more than
    // a few against a limit of tens, so the upper bound of that mode is checked at larger limits.
    if (s.mode == FailLimitSynchronized || s.bound >= 500) {
      EXPECT_LE(o.fails, s.bound + std::max<KivInt>(s.bound / 50, 4 * s.workers) + (s.workers >= 4 ? 8 : 0));
    }
  }
}

// Models that a fail limit cuts short of their optimum: a knapsack of forty items and the ruler of
// nine marks.
TEST(FailLimitQuality, TheReportedSolutionIsTheBestAWorkerHandedOver) {
  const std::vector<FailLimitModel> models = {failLimitKnapsackCase("knapsack40", failLimitKnapsack(40, 7)),
                                              failLimitGolombCase(9)};
  for (const FailLimitModel& m : models)
    for (KivInt fails : {1000, 5000})
      for (KivInt workers : {2, 4})
        for (KivInt mode : {FailLimitSynchronized, FailLimitOpportunistic})
          for (KivInt seed : {1, 3}) {
            const FailLimitSetting s{mode, workers, fails, seed};
            SCOPED_TRACE(failLimitName(m, s));
            const FailLimitOutcome o = failLimitRun(m.build, m.sense, s);
            EXPECT_TRUE(o.stoppedByLimit);
            failLimitExpectSound(m, s, o);
            if (mode == FailLimitSynchronized) {
              // The same seed gives the same solutions, from the same fails.
              EXPECT_EQ(failLimitRun(m.build, m.sense, s), o);
            }
          }
}

// The runs that showed a synchronized master ending the search without the best solution that
// waited in a worker's queue when the limit struck: the workers' last solutions were dropped once
// the master had reported one (710, 710 and 717 against the 707 reported). The limits on branches
// and choice points end the search at a rendez-vous as the fail limit does; a master that restores
// every improvement in turn takes each waiting one.
TEST(FailLimitQuality, TheSolutionsWaitingWhenTheLimitStrikesAreNotLost) {
  const FailLimitModel m = failLimitKnapsackCase("knapsack40", failLimitKnapsack(40, 7));
  for (const FailLimitSetting& s : {FailLimitSetting{FailLimitSynchronized, 2, 1000, 3},
                                    FailLimitSetting{FailLimitSynchronized, 2, 2500, 3, ZovParamBranchLimit},
                                    FailLimitSetting{FailLimitSynchronized, 2, 1600, 3, ZovParamChoicePointLimit},
                                    FailLimitSetting{FailLimitSynchronized, 2, 1000, 3, ZovParamFailLimit, 0},
                                    FailLimitSetting{FailLimitSynchronized, 4, 5000, 1, ZovParamFailLimit, 0}}) {
    SCOPED_TRACE(failLimitName(m, s));
    const FailLimitOutcome o = failLimitRun(m.build, m.sense, s);
    ASSERT_TRUE(o.found);
    failLimitExpectSound(m, s, o);
    EXPECT_TRUE(o.stoppedByLimit);
  }
}

// Small models whose optimum is found by trying every candidate: under limits from one that stops
// the search early to one it does not reach, every reported solution is checked against the model,
// is no better than the optimum, and reaches it when the search ended by itself.
TEST(FailLimitQuality, SmallModelsAgainstEnumeration) {
  const ParallelKnapsack k = failLimitKnapsack(14, 11);
  const std::vector<std::pair<FailLimitModel, KivInt>> models = {
      {failLimitKnapsackCase("knapsack14", k), parallelKnapsackBruteForce(k)},
      {failLimitGolombCase(7), failLimitShortestRuler(7)}};
  for (const auto& [m, optimum] : models)
    for (KivInt fails : {30, 300, 1000000})
      for (KivInt workers : {1, 2, 4})
        for (KivInt mode : {FailLimitSynchronized, FailLimitOpportunistic}) {
          if (workers == 1 && mode == FailLimitOpportunistic) continue;
          const FailLimitSetting s{mode, workers, fails, 1};
          SCOPED_TRACE(failLimitName(m, s));
          const FailLimitOutcome o = failLimitRun(m.build, m.sense, s);
          failLimitExpectSound(m, s, o);
          if (o.found) {
            EXPECT_GE(o.reported * m.sense, static_cast<double>(optimum) * m.sense);
          }
          if (!o.stoppedByLimit) {
            ASSERT_TRUE(o.found);
            EXPECT_EQ(o.reported, static_cast<double>(optimum));
          }
        }
}

}  // namespace
