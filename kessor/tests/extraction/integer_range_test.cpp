// What the engine cannot hold exactly is refused with the model's line: constants beyond
// plus or minus 2^53 - 1 equalling integers or bounding an expression whose values may reach them
// (a bound beyond on a variable, which no value reaches, leaves no solution), an integer objective that can leave that
// range on the side it is optimised toward, and a conditional constraint whose condition is a decision expression.
// Values at the ends of the range and objectives that stay inside it are solved, the reported optimum being the value
// of the reported solution.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "kiv/int_tuple_set.h"
#include "kiv/logical_constraints.h"
#include "kiv/modelling.h"
#include "zovp/extraction/source_location.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {

constexpr double TwoTo53 = 9007199254740992.0;

struct Outcome {
  std::string error;  // the message of what the solve raised, empty when it did not raise
  bool solved = false;
  double objective = 0;
  double sum = 0;  // x + y in the solution
};

// x and y over [lo, hi]; the model's constraints and objective from `build`; solved depth-first.
Outcome run(double lo, double hi, const std::function<void(KivEnv&, KivModel&, KivIntVar&, KivIntVar&)>& build,
            bool presolve, double searchType = ZovDepthFirst, double workers = 1) {
  KivEnv env;
  KivModel model(env);
  KivIntVar x(env, static_cast<KivInt>(lo), static_cast<KivInt>(hi));
  KivIntVar y(env, static_cast<KivInt>(lo), static_cast<KivInt>(hi));
  model.add(x);
  model.add(y);
  build(env, model, x, y);
  KivCP cp(env);
  cp.setParameterValue(ZovParamPresolve, presolve ? 1 : 0);
  cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  cp.setParameterValue(ZovParamSearchType, searchType);
  cp.setParameterValue(ZovParamWorkers, workers);
  Outcome out;
  try {
    cp.getImpl()->extract(model.getImpl());
    out.solved = cp.solve();
    if (out.solved) {
      out.sum = cp.getValue(KivNumVar(x)) + cp.getValue(KivNumVar(y));
      if (cp.getImpl()->getObjective()) out.objective = cp.getObjValue();
    }
  } catch (const KivException& e) {
    out.error = e.getMessage();
  }
  cp.end();
  env.end();
  return out;
}

std::string outOfRange(const char* value) {
  return std::string("Value ") + value + " is out of range [-9007199254740991, 9007199254740991].";
}

TEST(IntegerRange, ConstantsBeyondTheEngineIntegersAreRefused) {
  using Build = std::function<void(KivEnv&, KivModel&, KivIntVar&, KivIntVar&)>;
  struct Case {
    const char* text;
    Build build;
    const char* refused;  // the value named by the error, or null when the model is answered
    bool solves = true;   // the answer: a solution, or none
  };
  const double M = static_cast<double>(KivIntMax);
  const Case cases[] = {
      {"x == 2^63 - 1", [](KivEnv&, KivModel& m, KivIntVar& x, KivIntVar&) { m.add(x == 9223372036854775807.0); },
       "9223372036854775807"},
      {"x >= 2^53", [](KivEnv&, KivModel& m, KivIntVar& x, KivIntVar&) { m.add(x >= TwoTo53); }, nullptr, false},
      {"x <= -2^53", [](KivEnv&, KivModel& m, KivIntVar& x, KivIntVar&) { m.add(x <= -TwoTo53); }, nullptr, false},
      {"x + y >= 2^53", [](KivEnv&, KivModel& m, KivIntVar& x, KivIntVar& y) { m.add(x + y >= TwoTo53); },
       "9007199254740992"},
      {"x - y <= -2^53", [](KivEnv&, KivModel& m, KivIntVar& x, KivIntVar& y) { m.add(x - y <= -TwoTo53); },
       "-9007199254740992"},
      {"x + y == 2^54", [](KivEnv&, KivModel& m, KivIntVar& x, KivIntVar& y) { m.add(x + y == 2 * TwoTo53); },
       "18014398509481984"},
      {"x == 2^53 - 1", [M](KivEnv&, KivModel& m, KivIntVar& x, KivIntVar&) { m.add(x == M); }, nullptr},
      {"x <= 1e300, x >= -2^53 + 1",
       [M](KivEnv&, KivModel& m, KivIntVar& x, KivIntVar&) {
         m.add(x <= 1e300);
         m.add(x >= -M);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    for (bool presolve : {true, false}) {
      Outcome out = run(-M, M, c.build, presolve);
      if (c.refused) {
        EXPECT_NE(out.error.find(outOfRange(c.refused)), std::string::npos) << c.text << ": " << out.error;
      } else {
        EXPECT_EQ(out.error, "") << c.text;
        EXPECT_EQ(out.solved, c.solves) << c.text;
      }
    }
  }
}

// An integer objective over values the engine holds exactly, whose optimum it cannot: refused; one
// whose optimum it can: solved, the optimum being x + y of the solution.
TEST(IntegerRange, ObjectivesThatLeaveTheEngineIntegersAreRefused) {
  const double M = static_cast<double>(KivIntMax);
  const double half = TwoTo53 / 4;  // 2^51
  struct Case {
    const char* text;
    double lo, hi;
    bool maximise;
    const char* refused;
    double optimum;
  };
  const Case cases[] = {
      {"maximise x + y over the whole range", -M, M, true, "18014398509481982", 0},
      {"maximise x + y over 0..2^53-1", 0, M, true, "18014398509481982", 0},
      {"minimise x + y over the whole range", -M, M, false, "-18014398509481982", 0},
      {"minimise x + y over 0..2^53-1", 0, M, false, nullptr, 0},
      {"maximise x + y over 1..4", 1, 4, true, nullptr, 8},
      {"maximise x + y over 2^51-3..2^51", half - 3, half, true, nullptr, 2 * half},
  };
  for (const Case& c : cases) {
    for (bool presolve : {true, false}) {
      Outcome out = run(
          c.lo, c.hi,
          [&c](KivEnv& env, KivModel& m, KivIntVar& x, KivIntVar& y) {
            m.add(c.maximise ? KivMaximize(env, x + y) : KivMinimize(env, x + y));
          },
          presolve);
      if (c.refused) {
        EXPECT_NE(out.error.find(outOfRange(c.refused)), std::string::npos) << c.text << ": " << out.error;
        continue;
      }
      EXPECT_EQ(out.error, "") << c.text;
      ASSERT_TRUE(out.solved) << c.text;
      EXPECT_EQ(out.objective, out.sum) << std::fixed << c.text << " " << out.objective << " " << out.sum;
      // Optimal within the default relative optimality tolerance (0.01 %).
      EXPECT_LE(std::fabs(out.objective - c.optimum), 1e-4 * std::fabs(c.optimum)) << std::fixed << c.text;
    }
  }
}

// The same refusals and optima under the restart and automatic searches, on one worker and on the
// automatic workers: the reported optimum is the value of the reported solution.
TEST(IntegerRange, EverySearchReportsTheValueOfItsSolutionOrRefuses) {
  const double M = static_cast<double>(KivIntMax);
  const double half = TwoTo53 / 4;  // 2^51
  for (double type : {static_cast<double>(ZovRestart), static_cast<double>(ZovValueAuto)})
    for (double workers : {1.0, static_cast<double>(ZovValueAuto)}) {
      SCOPED_TRACE(testing::Message() << "search type " << type << ", workers " << workers);
      Outcome out = run(
          -M, M, [](KivEnv&, KivModel& m, KivIntVar& x, KivIntVar&) { m.add(x == 9223372036854775807.0); }, true, type,
          workers);
      EXPECT_NE(out.error.find(outOfRange("9223372036854775807")), std::string::npos) << out.error;
      out = run(
          0, M, [](KivEnv& env, KivModel& m, KivIntVar& x, KivIntVar& y) { m.add(KivMaximize(env, x + y)); }, true,
          type, workers);
      EXPECT_NE(out.error.find(outOfRange("18014398509481982")), std::string::npos) << out.error;
      out = run(
          half - 3, half, [](KivEnv& env, KivModel& m, KivIntVar& x, KivIntVar& y) { m.add(KivMaximize(env, x + y)); },
          true, type, workers);
      EXPECT_EQ(out.error, "");
      ASSERT_TRUE(out.solved);
      EXPECT_EQ(out.objective, out.sum) << std::fixed << out.objective << " " << out.sum;
      EXPECT_LE(std::fabs(out.objective - 2 * half), 1e-4 * 2 * half) << std::fixed << out.objective;
    }
}

// A conditional constraint c ? c1 : c2 over a decision condition is refused with its source line;
// with a constant condition it is the chosen constraint.
TEST(IntegerRange, AConditionalConstraintOverADecisionIsRefusedAtItsLine) {
  for (bool decision : {true, false}) {
    KivEnv env;
    KivModel model(env);
    KivIntVar x(env, 0, 3), y(env, 0, 3);
    KivNumExprI* condition = decision ? (x == 1).getImpl() : KivNumExpr(env, 1.0).getImpl();
    auto* conditional =
        new (env.getImpl()) KivConditionalConstraintI(env.getImpl(), condition, (y == 2).getImpl(), (y == 3).getImpl());
    KivLocationI::Set(conditional, new (env.getImpl()) KivLocationI(env.getImpl(), "shop.mod", 12));
    model.add(KivConstraint(conditional));
    KivCP cp(env);
    cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    std::string error;
    bool solved = false;
    try {
      cp.getImpl()->extract(model.getImpl());
      solved = cp.solve();
    } catch (const KivException& e) {
      error = e.getMessage();
    }
    if (decision) {
      EXPECT_NE(error.find("shop.mod:12: A conditional constraint c ? c1 : c2 whose condition c depends on decision "
                           "variables is not implemented yet."),
                std::string::npos)
          << error;
    } else {
      EXPECT_EQ(error, "");
      EXPECT_TRUE(solved);
      EXPECT_EQ(cp.getValue(KivNumVar(y)), 2);
    }
    cp.end();
    env.end();
  }
}

// A table over x plus an offset whose values may leave the engine's integers: a forbidden table
// is refused (its variable cannot hold a value that no tuple forbids); an allowed one keeps the
// values whose image is a tuple.
TEST(IntegerRange, AForbiddenTableOverAnOffsetLeavingTheIntegersIsRefused) {
  const double nearEnd = -9007199254740990.0;
  struct Case {
    const char* text;
    double lo, hi;
    KivInt offset;
    bool forbidden;
    const char* refused;  // the value named by the error, or null when the model solves
  };
  const Case cases[] = {
      {"x = -(2^53 - 2), x - 2 not in {3}", nearEnd, nearEnd, -2, true, "-9007199254740992"},
      {"x in -(2^53 - 2)..0, x - 2 not in {3}", nearEnd, 0, -2, true, "-9007199254740992"},
      {"x in 0..2^53 - 2, x + 2 not in {3}", 0, -nearEnd, 2, true, "9007199254740992"},
      {"x in -(2^53 - 2)..0, x + 2 not in {3}", nearEnd, 0, 2, true, nullptr},
      {"x in -(2^53 - 2)..0, x - 2 in {-2}", nearEnd, 0, -2, false, nullptr},
      {"x = -(2^53 - 2), x + 0 not in {3}", nearEnd, nearEnd, 0, true, nullptr},
  };
  for (const Case& c : cases) {
    for (bool presolve : {true, false}) {
      Outcome out = run(
          c.lo, c.hi,
          [&](KivEnv& env, KivModel& m, KivIntVar& x, KivIntVar&) {
            KivIntExprArray column(env, 0);
            column.add(c.offset == 0 ? KivIntExprArg(x) : x + c.offset);
            KivIntTupleSet tuples(env, 1);
            KivIntArray tuple(env, 1, c.forbidden ? 3 : -2);
            tuples.add(tuple);
            m.add(c.forbidden ? KivForbiddenAssignments(env, column, tuples)
                              : KivAllowedAssignments(env, column, tuples));
          },
          presolve);
      if (c.refused) {
        EXPECT_NE(out.error.find(outOfRange(c.refused)), std::string::npos) << c.text << ": " << out.error;
      } else {
        EXPECT_EQ(out.error, "") << c.text;
        EXPECT_TRUE(out.solved) << c.text;
      }
    }
  }
}

}  // namespace
