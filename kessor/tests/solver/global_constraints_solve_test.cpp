// The global constraints of the modelling layer (distribute, pack, sequence, spread, the
// abstractions, strong propagation, table constraints), the remainders and powers with a constant
// and the float quotients by a variable in products by 0, posted through the C++ API and solved by
// the CP solver object: every solution against the enumeration of all assignments, domains
// reaching past the values the constraints accept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../modelling_runs.h"
#include "kiv/global_constraints.h"
#include "kiv/int_tuple_set.h"
#include "kiv/modelling.h"
#include "search_support.h"
#include "zovp/extraction/custom_constraint.h"
#include "zovp/kessor.h"
#include "zovp/la/la_model.h"
#include "zovp/solver/parameters.h"

namespace {

using namespace modelling_runs;

// Counts the places equal to value among v[from] to v[from + n - 1]; each comparison adds 0 or 1.
// The offset is needed because one assignment holds several arrays one after another, for instance
// the cards before the counted variables.
KivInt countOf(const Values& v, std::size_t from, std::size_t n, KivInt value) {
  KivInt count = 0;
  for (std::size_t i = from; i < from + n; ++i) count += v[i] == value;
  return count;
}

// Every window of w places, those reaching past an end included, holds between lo (less its places
// outside) and hi variables x[from ...] taking one of the values; n variables.
bool windowsHold(const Values& v, std::size_t from, KivInt n, KivInt lo, KivInt hi, KivInt w,
                 const std::vector<KivInt>& counted) {
  // The first window covers only place 0 and the last only place n - 1. For n = 5 and w = 3, s
  // runs from -2 to 4, which makes seven windows.
  for (KivInt s = 1 - w; s < n; ++s) {
    // Clips the window to the array, so that b - a is the number of its places inside and v is not
    // read outside x.
    const KivInt a = std::max<KivInt>(s, 0), b = std::min(s + w, n);
    KivInt c = 0;
    for (KivInt k = a; k < b; ++k)
      c += std::find(counted.begin(), counted.end(), v[from + static_cast<std::size_t>(k)]) != counted.end();
    // Places outside lower the demand as if they held counted values. With lo = 2 and w = 3, a
    // window with two places inside needs one counted value and a window with one place inside
    // needs none. The upper limit stays hi for clipped windows too.
    if (c < lo - (w - (b - a)) || c > hi) return false;
  }
  return true;
}

// One model together with its independent description. The two functions share nothing but the
// order of the variables, so changing the order in post without changing the indexes in accept
// makes the expectation wrong.
struct GlobalConstraintsSolveCase {
  // Goes into the failure trace, which is how a failing case is found among the others of its
  // test.
  const char* what;
  // Posts the constraints; the variables are made in the order the predicate reads them.
  std::function<void(ModelRun&)> post;
  // Receives complete assignments, including values the constraint must refuse, so it has to check
  // a value itself before using it as an index or a divisor.
  std::function<bool(const Values&)> accept;
};

// The case under the solver's default settings, or with presolve set on or off.
void expectCase(const GlobalConstraintsSolveCase& c, std::optional<KivInt> presolve = std::nullopt) {
  // presolve is dereferenced only when it holds a value; without one the trace carries just the
  // case's name and the solver's own setting stays untouched.
  SCOPED_TRACE(std::string(c.what) + (!presolve ? "" : *presolve ? ", presolve on" : ", presolve off"));
  // A fresh run for each call keeps variables and constraints of one case, or of one presolve
  // setting, out of the next.
  ModelRun run;
  if (presolve) run.cp.setParameterValue(ZovParamPresolve, *presolve);
  c.post(run);
  // The enumeration goes over the variables that post has made, so it must come after it.
  const Solutions expected = run.enumerate(c.accept);
  // Guards against an empty comparison: if the predicate accepted nothing, a solver that finds
  // nothing would pass.
  EXPECT_FALSE(expected.empty());
  // Comparing whole solution sets catches both a lost solution and one that should have been
  // refused.
  EXPECT_EQ(run.solve(), expected);
}

void expectCases(const std::vector<GlobalConstraintsSolveCase>& cases) {
  for (const GlobalConstraintsSolveCase& c : cases) expectCase(c);
}

// Both settings are held against the same predicate, so a reduction in presolve that drops or adds
// solutions shows up in one of the two runs.
void expectCasesWithPresolveOnAndOff(const std::vector<GlobalConstraintsSolveCase>& cases) {
  for (const GlobalConstraintsSolveCase& c : cases)
    for (KivInt presolve : {0, 1}) expectCase(c, presolve);
}

TEST(GlobalConstraintsSolve, DistributeAndPackCountAsEnumeration) {
  expectCases({
      {"distribute over the values 0, 1, 2 by default, variables reaching -1 and 3",
       [](ModelRun& r) {
         // The cards are v[0..2] and x is v[3..5]. Values outside 0..2 are allowed and uncounted,
         // so the cards need not add up to 3: x = -1, 0, 3 gives the cards 1, 0, 0.
         KivIntVarArray cards = r.array(3, 0, 3);
         KivIntVarArray x = r.array(3, -1, 3);
         r.model.add(KivDistribute(r.env, cards, x));
       },
       [](const Values& v) {
         for (KivInt i = 0; i < 3; ++i)
           if (countOf(v, 3, 3, i) != v[static_cast<std::size_t>(i)]) return false;
         return true;
       }},
      {"distribute over listed values with fixed cards",
       [](ModelRun& r) {
         // These two variables are made directly in the environment and not through the run, so
         // they take no place in v; x starts at v[0].
         KivIntVarArray cards(r.env, 0);
         cards.add(KivIntVar(r.env, 2, 2));
         cards.add(KivIntVar(r.env, 1, 1));
         KivIntVarArray x = r.array(4, 0, 5);
         r.model.add(KivDistribute(r.env, cards, r.ints({2, 5}), x));
       },
       [](const Values& v) { return countOf(v, 0, 4, 2) == 2 && countOf(v, 0, 4, 5) == 1; }},
      {"distribute over listed values with variable cards",
       [](ModelRun& r) {
         KivIntVarArray cards = r.array(2, 0, 2);
         KivIntVarArray x = r.array(3, 0, 3);
         // The cards follow the order of the listed values, which is not sorted here: the first
         // card counts the 3s and the second the 1s.
         r.model.add(KivDistribute(r.env, cards, r.ints({3, 1}), x));
       },
       [](const Values& v) { return countOf(v, 2, 3, 3) == v[0] && countOf(v, 2, 3, 1) == v[1]; }},
      {"pack with loads and a used-bin count, items offered bins -1 and 2",
       [](ModelRun& r) {
         // The assignment holds the loads in v[0..1], the items' bins in v[2..4] and the number of
         // used bins in v[5].
         KivIntVarArray loads = r.array(2, 0, 5);
         KivIntVarArray where = r.array(3, -1, 2);
         KivIntVar used = r.var(0, 3);
         r.model.add(
             KivPack(r.env, ModelRun::exprs(r.env, loads), ModelRun::exprs(r.env, where), r.ints({2, 3, 1}), used));
       },
       [](const Values& v) {
         const KivInt sizes[] = {2, 3, 1};
         KivInt load[2] = {0, 0};
         bool used[2] = {false, false};
         for (std::size_t i = 0; i < 3; ++i) {
           // Bins -1 and 2 do not exist, so such assignments are refused, and this has to happen
           // before the bin is used as an index into the two-element arrays.
           if (v[2 + i] < 0 || v[2 + i] > 1) return false;
           load[v[2 + i]] += sizes[i];
           used[v[2 + i]] = true;
         }
         // For example, bins 0, 1, 0 for the sizes 2, 3, 1 give the loads 3 and 3 with both bins
         // used, so v[5] must be 2.
         return load[0] == v[0] && load[1] == v[1] && v[5] == used[0] + used[1];
       }},
      {"pack without a used-bin count",
       [](ModelRun& r) {
         // A load goes up to 4 only, so putting all three items, 5 in total, into one bin is
         // impossible.
         KivIntVarArray loads = r.array(3, 0, 4);
         KivIntVarArray where = r.array(3, 0, 3);
         r.model.add(KivPack(r.env, ModelRun::exprs(r.env, loads), ModelRun::exprs(r.env, where), r.ints({1, 2, 2})));
       },
       [](const Values& v) {
         const KivInt sizes[] = {1, 2, 2};
         KivInt load[3] = {0, 0, 0};
         for (std::size_t i = 0; i < 3; ++i) {
           // Bin 3 is the only one offered outside the three loads; the domain starts at 0, so no
           // lower check is needed.
           if (v[3 + i] > 2) return false;
           load[v[3 + i]] += sizes[i];
         }
         return load[0] == v[0] && load[1] == v[1] && load[2] == v[2];
       }},
  });
}

TEST(GlobalConstraintsSolve, SequenceSpreadAndAbstractionsCountAsEnumeration) {
  expectCases({
      {"sequence: one or two 1s in every window of three, and the count of 1s",
       [](ModelRun& r) {
         KivIntVarArray x = r.array(5, 0, 2);
         KivIntVarArray cards = r.array(1, 0, 5);
         // The first three numbers are the lowest count, the highest count and the window width. x
         // = 1, 0, 0, 1, 0 is a solution with the count 2: each full window holds one 1, and the
         // clipped ones need none.
         r.model.add(KivSequence(r.env, 1, 2, 3, x, r.ints({1}), cards));
       },
       [](const Values& v) { return windowsHold(v, 0, 5, 1, 2, 3, {1}) && countOf(v, 0, 5, 1) == v[5]; }},
      {"sequence over two values with a window as long as the array",
       [](ModelRun& r) {
         KivIntVarArray x = r.array(4, 0, 3);
         KivIntVarArray cards = r.array(2, 0, 4);
         // The one full window must hold exactly two values from {0, 3}, so the two cards add up
         // to 2. The clipped windows then hold by themselves, as leaving out a place removes at
         // most one counted value.
         r.model.add(KivSequence(r.env, 2, 2, 4, x, r.ints({0, 3}), cards));
       },
       [](const Values& v) {
         return windowsHold(v, 0, 4, 2, 2, 4, {0, 3}) && countOf(v, 0, 4, 0) == v[4] && countOf(v, 0, 4, 3) == v[5];
       }},
      {"sequence whose windows at the ends ask for counted values",
       [](ModelRun& r) {
         KivIntVarArray x = r.array(5, 0, 1);
         KivIntVarArray cards = r.array(1, 0, 5);
         // Here a window with two places inside still asks for one 1, unlike in the first sequence
         // case, where clipping lowers the demand to 0. The upper limit equals the width and so
         // excludes nothing.
         r.model.add(KivSequence(r.env, 2, 3, 3, x, r.ints({1}), cards));
       },
       [](const Values& v) { return windowsHold(v, 0, 5, 2, 3, 3, {1}) && countOf(v, 0, 5, 1) == v[5]; }},
      {"spread with an integer mean and a bounded deviation",
       [](ModelRun& r) {
         KivIntVarArray x = r.array(3, 0, 3);
         KivIntVar mean = r.var(0, 3);
         // The deviation is made outside the run and does not appear in v; its upper bound of 0.9
         // is what limits the spread, and the predicate repeats that bound.
         KivNumVar deviation(r.env, 0.0, 0.9, 2, "deviation");
         r.model.add(KivSpread(r.env, ModelRun::exprs(r.env, x), mean, deviation));
       },
       [](const Values& v) {
         const KivInt sum = v[0] + v[1] + v[2];
         // Comparing with 3 * mean avoids a rounding division: a sum that is not a multiple of 3
         // has no integer mean and is refused.
         if (sum != 3 * v[3]) return false;
         KivInt squares = 0;
         for (std::size_t i = 0; i < 3; ++i) squares += (v[i] - v[3]) * (v[i] - v[3]);
         // The squares are divided by the number of variables, not by one less. For 0, 1, 2 this
         // gives sqrt(2 / 3), about 0.82, which is accepted; dividing by 2 would give 1 and refuse
         // it. 0, 0, 3 gives sqrt(2) and is refused.
         return std::sqrt(static_cast<double>(squares) / 3) <= 0.9;
       }},
      {"abstraction onto the kept values 1 and 3, others to 9",
       [](ModelRun& r) {
         // The abstracted values y are v[0..1] and the originals x are v[2..3]; y reaches 9 so
         // that it can take the value that stands for the others.
         KivIntVarArray y = r.array(2, 0, 9);
         KivIntVarArray x = r.array(2, 0, 4);
         r.model.add(KivAbstraction(r.env, y, x, r.ints({1, 3}), 9));
       },
       [](const Values& v) {
         for (std::size_t i = 0; i < 2; ++i) {
           const KivInt kept = v[2 + i] == 1 || v[2 + i] == 3 ? v[2 + i] : 9;
           if (v[i] != kept) return false;
         }
         return true;
       }},
      {"abstraction whose abstract value is one of the kept values",
       [](ModelRun& r) {
         KivIntVarArray y = r.array(2, 0, 4);
         KivIntVarArray x = r.array(2, 0, 4);
         // With 3 both kept and standing for the others, x = 3 and x = 0 lead to the same y = 3,
         // so y only tells whether x is 1.
         r.model.add(KivAbstraction(r.env, y, x, r.ints({1, 3}), 3));
       },
       [](const Values& v) {
         for (std::size_t i = 0; i < 2; ++i)
           if (v[i] != (v[2 + i] == 1 ? 1 : 3)) return false;
         return true;
       }},
      {"0-1 abstraction of the values 0 and 4",
       [](ModelRun& r) {
         KivIntVarArray b = r.array(2, 0, 1);
         KivIntVarArray x = r.array(2, -1, 4);
         r.model.add(KivBoolAbstraction(r.env, b, x, r.ints({0, 4})));
       },
       [](const Values& v) {
         // The comparison yields a bool, which is compared as 0 or 1 with b; x = -1 must therefore
         // force b to 0 like any other value not listed.
         for (std::size_t i = 0; i < 2; ++i)
           if (v[i] != (v[2 + i] == 0 || v[2 + i] == 4)) return false;
         return true;
       }},
      {"strong propagation over a sum",
       [](ModelRun& r) {
         KivIntVarArray x = r.array(3, 0, 3);
         r.model.add(x[0] + x[1] == x[2]);
         // The predicate ignores this constraint on purpose: strong propagation may remove values
         // earlier but must leave the solutions of the sum as they are.
         r.model.add(KivStrong(r.env, x));
       },
       [](const Values& v) { return v[0] + v[1] == v[2]; }},
  });
}

TEST(GlobalConstraintsSolve, EdgeArgumentsCountAsEnumeration) {
  expectCases({
      {"sequence with a window one wider than the array",
       [](ModelRun& r) {
         KivIntVarArray x = r.array(2, 0, 2);
         KivIntVarArray cards = r.array(1, 0, 2);
         // No window fits into the two places. The widest clipped ones have both places inside and
         // one outside, so they need 2 - 1 = 1 counted value: x must contain at least one 1, as in
         // 1, 0 or 2, 1.
         r.model.add(KivSequence(r.env, 2, 2, 3, x, r.ints({1}), cards));
       },
       [](const Values& v) { return windowsHold(v, 0, 2, 2, 2, 3, {1}) && countOf(v, 0, 2, 1) == v[2]; }},
      {"an empty tuple set forbids nothing",
       [](ModelRun& r) {
         KivIntVarArray x = r.array(2, 0, 1);
         // The set has arity 2 but no tuple, so all four assignments remain.
         r.model.add(KivForbiddenAssignments(r.env, x, KivIntTupleSet(r.env, 2)));
       },
       [](const Values&) { return true; }},
      {"strong over no variable, beside a constraint",
       [](ModelRun& r) {
         KivIntVar x = r.var(0, 3);
         r.model.add(x >= 2);
         // Over an empty array the constraint must neither fail nor disturb its neighbour: x = 2
         // and x = 3 remain.
         r.model.add(KivStrong(r.env, KivIntVarArray(r.env, 0)));
       },
       [](const Values& v) { return v[0] >= 2; }},
      {"distribute over no variable: every card 0",
       [](ModelRun& r) {
         KivIntVarArray cards = r.array(2, 0, 1);
         // With nothing to count, the value 1 in each card's domain has to be removed, leaving a
         // single solution.
         r.model.add(KivDistribute(r.env, cards, KivIntVarArray(r.env, 0)));
       },
       [](const Values& v) { return v[0] == 0 && v[1] == 0; }},
  });
  // An empty tuple set allows nothing.
  ModelRun run;
  // Checked outside the case table because expectCase demands at least one expected solution.
  KivIntVarArray x = run.array(2, 0, 1);
  run.model.add(KivAllowedAssignments(run.env, x, KivIntTupleSet(run.env, 2)));
  EXPECT_TRUE(run.solve().empty());
}

TEST(GlobalConstraintsSolve, TablesOverOneTupleSetCountAsEnumeration) {
  ModelRun run;
  KivIntVarArray x = run.array(3, 0, 2);
  KivIntTupleSet tuples(run.env, 2, "pairs");
  // The pair {0, 1} is listed twice, so six entries give a cardinality of 5. {5, 0} lies outside
  // the domains 0..2 and can never be matched, which neither constraint may trip over.
  const std::vector<Values> listed = {{0, 1}, {1, 2}, {2, 0}, {1, 1}, {5, 0}, {0, 1}};
  for (const Values& t : listed) tuples.add(run.ints({t[0], t[1]}));
  EXPECT_EQ(tuples.getCardinality(), 5);
  // The two constraints overlap in x[1]. The assignment 0, 1, 0 is a solution, since (0, 1) is
  // listed and (1, 0) is not; 0, 1, 2 is none, since (1, 2) is listed.
  run.model.add(KivAllowedAssignments(run.env, run.pick(x, {0, 1}), tuples));
  run.model.add(KivForbiddenAssignments(run.env, run.pick(x, {1, 2}), tuples));
  // Searches the plain list and not the tuple set, so the expectation does not depend on the class
  // being tested.
  auto in = [&](KivInt a, KivInt b) {
    for (const Values& t : listed)
      if (t[0] == a && t[1] == b) return true;
    return false;
  };
  const Solutions expected = run.enumerate([&](const Values& v) { return in(v[0], v[1]) && !in(v[1], v[2]); });
  EXPECT_EQ(run.solve(), expected);
  // The tuple set was converted once for both constraints.
  EXPECT_EQ(run.cp.getImpl()->getLaModel()->getOpCodeCount(ZovLaOp_TupleSet), 1u);
}

TEST(GlobalConstraintsSolve, TableElementCountsAsEnumeration) {
  const std::vector<GlobalConstraintsSolveCase> cases = {
      {"y is the table's value at x, x reaching past both ends",
       [](ModelRun& r) {
         KivIntVar x = r.var(-1, 4);
         KivIntVar y = r.var(0, 8);
         // Positions 0 and 2 both hold 5, so y = 5 leaves two indexes open; x = -1 and x = 4 have
         // no entry and must disappear.
         r.model.add(KivTableElement(r.env, x, r.ints({5, 2, 5, 7}), y));
       },
       [](const Values& v) {
         const KivInt table[] = {5, 2, 5, 7};
         // The range checks come first and stop the evaluation before the table is read outside
         // its four entries.
         return v[0] >= 0 && v[0] < 4 && table[v[0]] == v[1];
       }},
      {"two table elements sharing their index, beside a constraint",
       [](ModelRun& r) {
         KivIntVar x = r.var(0, 3);
         KivIntVar y = r.var(0, 3);
         KivIntVar z = r.var(0, 3);
         r.model.add(KivTableElement(r.env, x, r.ints({3, 1, 0, 1}), y));
         r.model.add(KivTableElement(r.env, x, r.ints({0, 0, 2, 3}), z));
         // Only x = 2, with 0 < 2, and x = 3, with 1 < 3, satisfy this; x = 0 gives 3 and 0, x = 1
         // gives 1 and 0.
         r.model.add(y < z);
       },
       [](const Values& v) {
         const KivInt first[] = {3, 1, 0, 1};
         const KivInt second[] = {0, 0, 2, 3};
         return first[v[0]] == v[1] && second[v[0]] == v[2] && v[1] < v[2];
       }},
  };
  // Presolve narrows the index to the table's positions and the value to its entries: with it
  // on and off the solutions are the same.
  expectCasesWithPresolveOnAndOff(cases);
}

TEST(GlobalConstraintsSolve, RemaindersAndPowersWithAConstantCountAsEnumeration) {
  expectCases({
      {"x % 3 == 1 over negative and positive x",
       [](ModelRun& r) {
         KivIntVar x = r.var(-5, 7);
         // The remainder takes the sign of the dividend, as in C++: -5 % 3 is -2, not 1. No
         // negative x qualifies, and the solutions are 1, 4 and 7.
         r.model.add(x % 3 == 1);
       },
       [](const Values& v) { return v[0] % 3 == 1; }},
      {"3 % y == 0, y reaching 0",
       [](ModelRun& r) {
         KivIntVar y = r.var(-4, 4);
         // Zero as a divisor must be excluded by the constraint; the predicate tests for it first,
         // as 3 % 0 is undefined in C++. The solutions are -3, -1, 1 and 3.
         r.model.add(3 % y == 0);
       },
       [](const Values& v) { return v[0] != 0 && 3 % v[0] == 0; }},
      {"7 % y == x",
       [](ModelRun& r) {
         KivIntVar x = r.var(-1, 3);
         KivIntVar y = r.var(1, 5);
         // For y from 1 to 5 the remainders are 0, 1, 1, 3, 2, so each y has exactly one x and x =
         // -1 is never reached.
         r.model.add(7 % y == x);
       },
       [](const Values& v) { return 7 % v[1] == v[0]; }},
      {"2.5 ^ z <= 7",
       [](ModelRun& r) {
         KivIntVar z = r.var(-2, 4);
         // 2.5 ^ 2 is 6.25 and 2.5 ^ 3 is 15.625, so z may go up to 2; the negative exponents give
         // fractions and stay allowed.
         r.model.add(KivPower(2.5, z) <= 7);
       },
       [](const Values& v) { return std::pow(2.5, static_cast<double>(v[0])) <= 7; }},
  });
}

// A float quotient by a variable has no value where the divisor is 0, also as the operand of a
// product by 0: the product keeps the requirement of its operand.
TEST(GlobalConstraintsSolve, FloatQuotientsTimesZeroCountAsEnumeration) {
  // The constraint over x / y and x, for x and y in 0..3.
  auto overQuotient = [](std::function<KivConstraint(const KivNumExprArg&, const KivIntVar&)> make) {
    // make is captured by value because the returned function is called after overQuotient has
    // ended; a reference to its parameter would dangle by then.
    return [make](ModelRun& r) {
      KivIntVar x = r.var(0, 3);
      KivIntVar y = r.var(0, 3);
      r.model.add(make(KivNumExpr(x) / y, x));
    };
  };
  // Looks at y alone: where the product is 0 or the bound is loose, the divisor is the only thing
  // that can refuse an assignment, which leaves 12 of the 16.
  auto divisorNotZero = [](const Values& v) { return v[1] != 0; };
  expectCasesWithPresolveOnAndOff({
      {"(x / y) * 0 <= 0", overQuotient([](const KivNumExprArg& q, const KivIntVar&) { return q * 0 <= 0; }),
       divisorNotZero},
      {"0 * (x / y) >= 0", overQuotient([](const KivNumExprArg& q, const KivIntVar&) { return 0 * q >= 0; }),
       divisorNotZero},
      {"(x / y) * 0 + x <= 1", overQuotient([](const KivNumExprArg& q, const KivIntVar& x) { return q * 0 + x <= 1; }),
       [](const Values& v) { return v[1] != 0 && v[0] <= 1; }},
      {"((x / y) * x) * 0 <= 0",
       overQuotient([](const KivNumExprArg& q, const KivIntVar& x) { return (q * x) * 0 <= 0; }), divisorNotZero},
      {"(x / y) * 1 <= 3", overQuotient([](const KivNumExprArg& q, const KivIntVar&) { return q * 1 <= 3; }),
       divisorNotZero},
      {"(x / y) * z <= 0, z in 0..0",
       [](ModelRun& r) {
         KivIntVar x = r.var(0, 3);
         KivIntVar y = r.var(0, 3);
         // z is a variable whose only value is 0, so the factor 0 comes from a domain and not from
         // a constant in the expression. It is v[2], which the predicate has no need to read.
         KivIntVar z = r.var(0, 0);
         r.model.add(KivNumExpr(x) / y * z <= 0);
       },
       divisorNotZero},
      {"(3 / y) * 0 == 0",
       [](ModelRun& r) {
         KivIntVar y = r.var(-1, 2);
         // Here the numerator is the constant and y reaches below 0; y = -1, 1 and 2 remain, and
         // only y = 0 is refused.
         r.model.add((3 / KivNumExpr(y)) * 0 == 0);
       },
       [](const Values& v) { return v[0] != 0; }},
  });
}

// vars[0] != vars[1] (Different) or vars[0] > vars[0], which fails when it is posted.
template <bool Fails>
class CustomI final : public KivKSRCPConstraintI {
public:
  using KivKSRCPConstraintI::KivKSRCPConstraintI;
  ZovKSRConstraintI* makeEngineConstraint(ZovManagerI*, const ZovKSRIntVarArray& vars) const override {
    // No value is greater than itself, so this cannot hold whatever the domain of vars[0] is.
    if (Fails) return ZovKSRGt(vars[0], vars[0]);
    return ZovKSRNeq(vars[0], vars[1]);
  }
};

TEST(GlobalConstraintsSolve, CustomConstraintsCountAsEnumeration) {
  ModelRun run;
  KivIntVarArray x = run.array(3, 0, 2);
  // The array reuses x[0] and x[2], already made by the run, so it adds no place to v; in the
  // engine they arrive as vars[0] and vars[1].
  KivIntVarArray pair(run.env, 0);
  pair.add(x[0]);
  pair.add(x[2]);
  run.model.add(new (run.env.getImpl()) CustomI<false>(run.env.getImpl(), pair, "different"));
  run.model.add(x[0] + x[1] >= 2);
  EXPECT_EQ(run.solve(), run.enumerate([](const Values& v) { return v[0] != v[2] && v[0] + v[1] >= 2; }));
}

TEST(GlobalConstraintsSolve, ACustomConstraintFailingWhenPostedMakesTheModelInfeasible) {
  ModelRun run;
  KivIntVarArray x = run.array(2, 0, 2);
  run.model.add(x[0] + x[1] >= 1);
  run.model.add(new (run.env.getImpl()) CustomI<true>(run.env.getImpl(), x, "never"));
  // The test needs the result and the status of a single solve, not a set of solutions, so it
  // extracts the model and passes the goal itself. The failing constraint is already posted by
  // then, and extraction has to survive that.
  run.cp.getImpl()->extract(run.model.getImpl());
  EXPECT_FALSE(run.cp.solve(new (run.env.getImpl()) ModelGenerateGoal(run.env.getImpl(), &run.vars)));
  // A false result only says that no solution was found; the status is checked as well, and the
  // next test expects the same one.
  EXPECT_EQ(run.cp.getStatus(), 3);
}

// x == 3 with x in 0..2 fails as soon as it is posted: the model is infeasible, the other
// constraints are extracted, and the conflict refiner names that constraint alone.
TEST(GlobalConstraintsSolve, AConstraintFailingWhenPostedIsTheConflict) {
  ModelRun run;
  KivIntVar x = run.var(0, 2);
  KivIntVar y = run.var(0, 2);
  // The constraints are kept in named handles because the extraction and the conflict are queried
  // for each of them later.
  KivConstraint sum = x + y >= 1;
  KivConstraint impossible = x == 3;
  KivConstraint bound = y <= 1;
  // The impossible constraint is added between the other two, so finding bound extracted shows
  // that extraction went on past the failure.
  for (const KivConstraint& c : {sum, impossible, bound}) run.model.add(c);
  run.cp.getImpl()->extract(run.model.getImpl());
  EXPECT_TRUE(run.cp.getImpl()->isExtracted(sum.getImpl()));
  EXPECT_TRUE(run.cp.getImpl()->isExtracted(bound.getImpl()));
  EXPECT_FALSE(run.cp.solve(new (run.env.getImpl()) ModelGenerateGoal(run.env.getImpl(), &run.vars)));
  EXPECT_EQ(run.cp.getStatus(), 3);
  // An assertion, not an expectation, because the queries below make sense only after a conflict
  // has been refined.
  ASSERT_TRUE(run.cp.refineConflict());
  // x == 3 contradicts the domain of x without help. The other two can hold together, for instance
  // with x = 0 and y = 1, so they must be left out of the conflict.
  EXPECT_EQ(run.cp.getConflict(impossible), KivCP::ConflictMember);
  EXPECT_EQ(run.cp.getConflict(sum), KivCP::ConflictExcluded);
  EXPECT_EQ(run.cp.getConflict(bound), KivCP::ConflictExcluded);
}

}  // namespace
