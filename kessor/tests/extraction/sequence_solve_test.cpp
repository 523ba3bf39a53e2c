// Job shops built with the modelling layer's interval, sequence and no-overlap classes, extracted
// into a plain CP solver and solved: the optimal makespans against enumeration of every machine
// order, with and without transition distances, and the schedules checked on their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../search/job_shop_enumeration.h"
#include "extraction_report.h"
#include "kiv/algorithm.h"
#include "kiv/array_functions.h"
#include "kiv/env.h"
#include "kiv/model.h"
#include "kiv/objective.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/transition_distance.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/solver/cp.h"

namespace sequence_solve_test {

// The setup between two jobs' operations on a machine: |a - b| (it meets the triangle inequality,
// so that direct and indirect distances give the same optimum).
int setupOf(int a, int b) { return std::abs(a - b); }

struct Shop {
  std::vector<std::vector<KivIntervalVar>> ops;
  KivModel model;
};

// Interval per operation, one sequence per machine typed by job, a no-overlap on each (with the
// distance when given), job precedences and the makespan minimized.
Shop buildShop(KivEnv& env, const TestJobShop& shop, KivTransitionDistanceI* distance, KivInt direct) {
  Shop s{{}, KivModel(env)};
  KivIntExprArray ends(env, 0);
  for (int j = 0; j < shop.jobs; ++j) {
    s.ops.emplace_back();
    for (int o = 0; o < shop.machines; ++o) {
      KivIntervalVar v(env);
      v.getImpl()->setSizeRange(shop.ops[j][o].second, shop.ops[j][o].second);
      s.ops[j].push_back(v);
      if (o > 0)
        s.model.add(new (env.getImpl()) KivPrecedenceI(env.getImpl(), s.ops[j][o - 1].getImpl(), KivEndBeforeStart,
                                                       v.getImpl(), KivInt(0)));
    }
    ends.add(KivIntExpr(new (env.getImpl())
                            KivIntervalVarExprI(env.getImpl(), s.ops[j].back().getImpl(), KivEndTime, KivInt(0))));
  }
  for (int m = 0; m < shop.machines; ++m) {
    KivExtractableArray intervals(env, 0);
    KivIntArray types(env, 0);
    for (int j = 0; j < shop.jobs; ++j)
      for (int o = 0; o < shop.machines; ++o)
        if (shop.ops[j][o].first == m) {
          intervals.add(s.ops[j][o]);
          types.add(j);
        }
    KivIntervalSequenceVar sequence(env, intervals, types);
    intervals.end();
    types.end();
    s.model.add(new (env.getImpl()) KivNoOverlapI(env.getImpl(), sequence.getImpl(), distance, direct));
  }
  s.model.add(KivMinimize(env, KivMax(ends)));
  ends.end();
  return s;
}

// The schedule keeps the job orders, keeps each machine's operations apart by their setups and
// ends at the objective.
void expectSchedule(KivCP& cp, const TestJobShop& shop, const Shop& s, bool setups) {
  KivInt makespan = 0;
  for (int j = 0; j < shop.jobs; ++j)
    for (int o = 0; o < shop.machines; ++o) {
      const KivInt start = cp._getStart(s.ops[j][o]);
      EXPECT_EQ(cp._getEnd(s.ops[j][o]) - start, shop.ops[j][o].second);
      if (o > 0) {
        EXPECT_LE(cp._getEnd(s.ops[j][o - 1]), start);
      }
      makespan = std::max(makespan, cp._getEnd(s.ops[j][o]));
      for (int k = 0; k < shop.jobs; ++k)
        for (int q = 0; q < shop.machines; ++q) {
          if (k == j || shop.ops[k][q].first != shop.ops[j][o].first) continue;
          const int gap = setups ? setupOf(j, k) : 0;
          const bool jFirst = cp._getEnd(s.ops[j][o]) + gap <= cp._getStart(s.ops[k][q]);
          const bool kFirst = cp._getEnd(s.ops[k][q]) + gap <= start;
          EXPECT_TRUE(jFirst || kFirst) << "jobs " << j << " and " << k << " on machine " << shop.ops[j][o].first;
        }
    }
  EXPECT_EQ(static_cast<double>(makespan), cp.getObjValue());
}

struct Case {
  bool distance;
  KivInt direct;
  KivInt workers;
};

TEST(SequenceSolve, JobShopsAgainstEnumeration) {
  const Case cases[] = {{false, 0, 1}, {false, 0, 2}, {true, 0, 1}, {true, 1, 1}, {true, 1, 2}};
  std::mt19937 rng(17);
  for (int round = 0; round < 3; ++round) {
    const TestJobShop shop = testRandomJobShop(rng, 3, 3);
    const int plain = testLeastMakespan(shop);
    const int withSetups = testLeastOverOrders(
        shop, [](int a, int b) { return std::max(a, b); }, &setupOf);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "round " << round << " distance " << c.distance << " direct " << c.direct
                                      << " workers " << c.workers);
      KivEnv env;
      {
        KivTransitionDistance distance;
        if (c.distance) {
          distance = KivTransitionDistance(env, shop.jobs);
          for (int a = 0; a < shop.jobs; ++a)
            for (int b = 0; b < shop.jobs; ++b) distance.setValue(a, b, setupOf(a, b));
        }
        Shop s = buildShop(env, shop, distance.getImpl(), c.direct);
        KivCP cp(env);
        cp.getImpl()->extract(s.model.getImpl());
        cp.setParameterValue(ZovParamWorkers, c.workers);
        cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
        ASSERT_TRUE(cp.solve());
        EXPECT_EQ(cp.getObjValue(), c.distance ? withSetups : plain);
        expectSchedule(cp, shop, s, c.distance);
        cp.end();
      }
      env.end();
    }
  }
}

// The language's own no-overlap class is extracted in the language's context only: a plain solver
// still refuses it with the usual report.
TEST(SequenceSolve, LanguageNoOverlapStaysRefusedByPlainSolver) {
  KivEnv env;
  {
    KivExtractableArray intervals(env, 0);
    intervals.add(KivIntervalVar(env, "a"));
    intervals.add(KivIntervalVar(env, "b"));
    KivIntervalSequenceVar sequence(env, intervals, KivIntArray(), "s");
    intervals.end();
    auto* refused = new (env.getImpl()) KivAdvNoOverlapI(env.getImpl(), sequence.getImpl(), nullptr, nullptr, "c");
    const std::string printed = extraction_report::extractionReport(env, refused);
    EXPECT_EQ(printed.rfind("KivAlgorithm cannot extract", 0), 0u) << printed;
  }
  env.end();
}

}  // namespace sequence_solve_test
