// Modelling-language models with divisions, remainders and elements whose divisors and indexes are
// not kept in range, and conditional expressions whose condition is an aggregate over an index set:
// the solutions a depth-first enumeration finds under every presolve setting against enumeration.
#include <cmath>
#include <cstdlib>
#include <string>

#include "../../partial_models.h"
#include "count_terms_model.h"
#include "qel_model_support.h"

namespace {

using namespace partial_models;

// A constraint that every value satisfies, over every variable: the solutions read them all.
const std::string Every = " forall(i in 1..3) x[i] >= -9;";

class QelPartialOperators : public QelModelTest {
protected:
  // The solutions over x of the model under each setting are the expected ones.
  void expectEverySetting(const std::string& text, const std::set<std::vector<KivInt>>& expected) {
    for (const Setting& s : Settings) {
      SCOPED_TRACE(s.name);
      restart();
      s.apply(solver());
      extract(text);
      if (testing::Test::HasFatalFailure()) return;
      try {
        EXPECT_EQ(solutions({"x"}), expected) << text;
      } catch (const KivException& e) {
        ADD_FAILURE() << "raised " << e.getMessage() << "\n" << text;
      }
    }
  }
  // The assignments of x[1..3] over [lo, hi] that the predicate accepts.
  static std::set<std::vector<KivInt>> all(KivInt lo, KivInt hi, const std::function<bool(const Values&)>& accept) {
    std::vector<std::pair<KivInt, KivInt>> box(3, {lo, hi});
    return enumerate(box, [&](const std::vector<KivInt>& v) { return accept(Values(v.begin(), v.end())); });
  }
};

TEST_F(QelPartialOperators, ConditionsStayWhenTheRestIsDecided) {
  struct Case {
    const char* what;
    const char* data;
    const char* constraint;
    KivInt lo, hi;
    std::function<bool(const Values&)> accept;
  };
  const Case cases[] = {
      {"a remainder under an implication that holds", "", "(x[1] % (x[2] - x[3]) == 1) => (x[1] == x[1]);", 0, 2,
       [](const Values& x) { return x[1] != x[2]; }},
      {"an element under an implication that holds", "int a[0..1] = [5, 6];", "(a[x[2]] == 5) => (x[1] <= 5);", 0, 2,
       [](const Values& x) { return x[1] <= 1; }},
      {"a division by an element that never is 0", "int a[-3..3] = [1,2,1,1,2,3,1];", "(x[2] div a[x[1]]) < x[3];", -3,
       3,
       [](const Values& x) {
         const KivInt a[] = {1, 2, 1, 1, 2, 3, 1};
         return x[1] / a[x[0] + 3] < x[2];
       }},
      {"the minimum over an index set in a condition", "", "(((min(i in {1,2}) x[i]) == 1) ? x[1] : x[3]) == 2;", 0, 3,
       [](const Values& x) { return (std::min(x[0], x[1]) == 1 ? x[0] : x[2]) == 2; }},
      {"the sum over an index set in a condition", "", "(((sum(i in {1,2}) x[i]) == 3) ? x[1] : x[3]) == 2;", 0, 3,
       [](const Values& x) { return (x[0] + x[1] == 3 ? x[0] : x[2]) == 2; }},
      {"the count over an index set in a condition", "", "((count(all(i in {1,2}) x[i], 1) == 1) ? x[1] : x[3]) == 2;",
       0, 3, [](const Values& x) { return ((x[0] == 1) + (x[1] == 1) == 1 ? x[0] : x[2]) == 2; }},
      {"a condition the bounds decide", "", "(((max(i in {1,2}) x[i]) >= 0) ? x[3] : x[1]) <= 2;", 0, 3,
       [](const Values& x) { return x[2] <= 2; }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const std::string model = std::string("using CP;\ndvar int x[1..3] in ") + std::to_string(test.lo) + ".." +
                              std::to_string(test.hi) + ";\n" + test.data + "\nsubject to { " + test.constraint +
                              Every + " }\n";
    expectEverySetting(model, all(test.lo, test.hi, test.accept));
  }
}

// Counts compared with each other beside constraints that cut values from their variables in the
// same propagation (a hole, then a bound past it): the counts see every value lost.
TEST_F(QelPartialOperators, CountsSeeEveryValueTheirVariablesLose) {
  // count(x[1], x[2] == 2) != count(x[1], x[3] == 2) asks x[3] == 2, where a0 is 4 and no a1 is above 3.
  expectEverySetting(R"(using CP;
int a0[-6..6] = [2,1,2,4,-3,-2,-1,-1,4,3,-3,6,4];
int a1[-6..6] = [-3,3,-5,-6,-6,1,0,-2,-3,-3,-6,-6,2];
int xLo[1..3] = [-5,-6,-6]; int xHi[1..3] = [3,-3,4];
dvar int x[i in 1..3] in xLo[i]..xHi[i];
subject to {
  count(all(i in {1,2}) x[i], 2) != count(all(i in {1,3}) x[i], 2);
  a0[x[3]] < a1[x[1]];
}
)",
                     {});
  // The optimum 29 of enumeration (x = 6, _, -4, -3), by the automatic search under several seeds,
  // on one worker and on the default workers.
  const char* text = CountTermsModel;
  const KivInt best = countTermsOptimum();
  ASSERT_EQ(best, 29);
  for (double workers : {1.0, static_cast<double>(ZovValueAuto)})
    for (double seed = 0; seed < 5; ++seed) {
      SCOPED_TRACE(testing::Message() << "workers " << workers << ", seed " << seed);
      restart();
      solver().setParameterValue(ZovParamSearchType, ZovRestart);
      solver().setParameterValue(ZovParamWorkers, workers);
      solver().setParameterValue(ZovParamRandomSeed, seed);
      extract(text);
      try {
        ASSERT_TRUE(solver().solve());
        EXPECT_EQ(solver().getStatus(), KivAlgorithm::Optimal);
        EXPECT_EQ(solver().getObjValue(), static_cast<double>(best));
      } catch (const KivException& e) {
        ADD_FAILURE() << "raised " << e.getMessage();
      }
    }
}

// The fractional part and the distance to the nearest integer of a float of the model, v x[3]
// with v beyond the engine's integers (1e20, 2^53), at their end, just below 2^52 and inside:
// every double from 2^52 on is whole, so both are 0 there. x[1] is 1 only where the function is at
// least 0.5, x[2] is 0 only where it is 0; x[3] is searched, or fixed at 1 by a constraint. The
// reference is exact in long double.
TEST_F(QelPartialOperators, FractionAndDistanceToIntegerOfFloatsAtAndBeyondTheEnds) {
  const char* const values[] = {"1e20",  "-1e20", "9007199254740992", "-9007199254740991", "4503599627370495.5",
                                "-2.75", "-0.5"};
  for (const char* fn : {"frac", "distToInt"})
    for (const char* v : values)
      for (bool searched : {true, false}) {
        SCOPED_TRACE(testing::Message() << fn << "(" << v << " x[3])"
                                        << (searched ? ", x[3] searched" : ", x[3] == 1"));
        const auto image = [&](KivInt y) {
          const long double a = std::fabs(static_cast<long double>(std::strtod(v, nullptr)) * y);
          const long double r = a - std::floor(a);
          return std::string(fn) == "frac" ? r : std::min(r, 1 - r);
        };
        const std::string f = std::string(fn) + "(v * x[3])";
        const std::string text = std::string("using CP;\nfloat v = ") + v +
                                 ";\ndvar int x[1..3] in 0..1;\nsubject to { " + (searched ? "" : "x[3] == 1; ") + f +
                                 " >= 0.5 * x[1]; " + f + " <= 0.5 * x[2];" + Every + " }\n";
        expectEverySetting(text, all(0, 1, [&](const Values& x) {
                             return (searched || x[2] == 1) && image(x[2]) >= 0.5L * static_cast<long double>(x[0]) &&
                                    image(x[2]) <= 0.5L * static_cast<long double>(x[1]);
                           }));
      }
}

// Random models written in the language: the same trees as the modelling-layer models.
TEST_F(QelPartialOperators, RandomModelsHaveTheSolutionsOfEnumeration) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Generator g(seed);
    std::vector<Ptr> constraints;
    for (KivInt k = g.pick(1, 2); k > 0; --k) constraints.push_back(g.condition(2));
    std::vector<std::vector<KivInt>> arrays;
    std::string body;
    for (const Ptr& c : constraints) body += "  " + c->text(arrays) + ";\n";
    std::string model = "using CP;\ndvar int x[1..3] in -1..2;\n";
    for (std::size_t a = 0; a < arrays.size(); ++a) {
      model += "int a" + std::to_string(a) + "[0.." + std::to_string(arrays[a].size() - 1) + "] = [";
      for (std::size_t k = 0; k < arrays[a].size(); ++k) model += (k ? ", " : "") + std::to_string(arrays[a][k]);
      model += "];\n";
    }
    model += "subject to {\n" + body + Every + "\n}\n";
    std::set<std::vector<KivInt>> expected = all(-1, 2, [&](const Values& x) {
      for (const Ptr& c : constraints) {
        std::optional<KivInt> v = c->eval(x);
        if (!v || *v == 0) return false;
      }
      return true;
    });
    expectEverySetting(model, expected);
    if (testing::Test::HasFailure()) break;
  }
}

}  // namespace
