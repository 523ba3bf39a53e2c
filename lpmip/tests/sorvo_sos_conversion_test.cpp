// Conjunctions, special ordered sets and variable type conversions through the default LP extractor.
#include <gtest/gtest.h>

#include <vector>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"

namespace {

// Small models are extracted with KivSorvo and checked from three sides: the extractor's own
// records, the problem the library holds, read through SVOL calls, and the optimum of a solve. The
// solver stays attached to its model after extract, so where a test calls model.remove, the
// extractor and the library problem must follow without a second extract. The fixture's two static
// helpers read the set and the column type straight from the library, which keeps those checks
// independent of the extractor's records.
class SorvoSetsTest : public SorvoEnvTest {
protected:
  // The single set's type, columns and weights as the library holds them.
  static void readSOS(KivSorvoI* s, char& type, std::vector<int>& columns, std::vector<double>& weights) {
    // Room for 16 members is passed and the arrays are then cut to the count returned. A failing
    // ASSERT leaves only this helper, not the test that called it, so the caller would go on with
    // 16 columns of -1 and 16 weights of 0.
    SVOSIZE nz = 0;
    SVOSIZE begin = 0;
    SVOSIZE surplus = 0;
    columns.assign(16, -1);
    weights.assign(16, 0.0);
    ASSERT_EQ(SVOLgetsos(s->getSorvoEnv(), s->getSorvoProblem(), &nz, &type, &begin, columns.data(), weights.data(), 16,
                         &surplus, 0, 0),
              0);
    columns.resize(static_cast<std::size_t>(nz));
    weights.resize(static_cast<std::size_t>(nz));
  }

  static char columnType(KivSorvoI* s, int column) {
    // ASSERT needs a void function, so EXPECT is used here; the '?' matches no type the tests
    // expect if the call writes nothing.
    char type = '?';
    EXPECT_EQ(SVOLgetctype(s->getSorvoEnv(), s->getSorvoProblem(), &type, column, column), 0);
    return type;
  }
};

// max x + 2y + 3z over [0, 1]^3: 6 without a set, 3 when at most one may be nonzero (SOS1), 5 when
// only two neighbours may be nonzero (SOS2).
TEST_F(SorvoSetsTest, SetsOfBothTypesLimitTheNonzeros) {
  struct Case {
    char type;
    double optimum;
  };
  for (Case c : {Case{'1', 3.0}, Case{'2', 5.0}}) {
    KivNumVarArray v(env_, 3, 0.0, 1.0);
    KivModel model(env_);
    model.add(KivMaximize(env_, v[0] + 2.0 * v[1] + 3.0 * v[2]));
    KivNumArray weights(env_, 0);
    // These weights differ from 1, 2, 3, the values used when weights are missing, so a lost
    // weight array would show in the comparison.
    for (KivNum w : {10.0, 20.0, 30.0}) weights.add(w);
    model.add(c.type == '1' ? KivSOS1(env_, v, weights, "s") : KivSOS2(env_, v, weights, "s"));
    KivSorvo sorvo(env_);
    sorvo.extract(model);
    KivSorvoI* s = sorvo.getImpl();
    EXPECT_EQ(s->getNSOSs(), 1) << c.type;
    // The variables are continuous, so the set alone makes the problem mixed integer.
    EXPECT_TRUE(s->isMixedInteger()) << c.type;
    char type = 0;
    std::vector<int> columns;
    std::vector<double> read;
    readSOS(s, type, columns, read);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(columns, (std::vector<int>{0, 1, 2})) << c.type;
    EXPECT_EQ(read, (std::vector<double>{10.0, 20.0, 30.0})) << c.type;
    ASSERT_TRUE(sorvo.solve()) << c.type;
    EXPECT_NEAR(sorvo.getObjValue(), c.optimum, 1e-6) << c.type;
    sorvo.end();
  }
}

TEST_F(SorvoSetsTest, MissingWeightsAreOneToNAndRemovalMakesTheProblemContinuousAgain) {
  KivNumVarArray v(env_, 3, 0.0, 1.0);
  KivEnvI* e = env_.getImpl();
  // A set whose weight array does not match its variables (only reachable from the implementation).
  KivExtractable sos(new (e) KivSOS1I(e, KivArray::copyImpl(v.getImpl()), KivNumArray(env_, 0).getImpl(), "s"));
  KivModel model(env_);
  model.add(KivMaximize(env_, v[0] + 2.0 * v[1] + 3.0 * v[2]));
  model.add(sos);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  char type = 0;
  std::vector<int> columns;
  std::vector<double> weights;
  readSOS(s, type, columns, weights);
  EXPECT_EQ(weights, (std::vector<double>{1.0, 2.0, 3.0}));
  ASSERT_TRUE(sorvo.solve());
  // The library reports problem type 1 while the set is present and 0 once it is gone and the
  // problem has been solved again.
  EXPECT_EQ(SVOLgetprobtype(s->getSorvoEnv(), s->getSorvoProblem()), 1);

  // The solver follows this change by itself: both the extractor's count of sets and the library's
  // drop to 0.
  model.remove(sos);
  EXPECT_EQ(s->getNSOSs(), 0);
  EXPECT_EQ(SVOLgetnumsos(s->getSorvoEnv(), s->getSorvoProblem()), 0);
  EXPECT_EQ(SVOLgetnumcols(s->getSorvoEnv(), s->getSorvoProblem()), 3);  // the objective still uses them
  EXPECT_FALSE(s->isMixedInteger());
  ASSERT_TRUE(sorvo.solve());
  EXPECT_EQ(SVOLgetprobtype(s->getSorvoEnv(), s->getSorvoProblem()), 0);
  // With no set left every variable reaches its upper bound: 1 + 2 + 3 = 6.
  EXPECT_NEAR(sorvo.getObjValue(), 6.0, 1e-6);
}

// max x s.t. 2x <= 7 with x in [0, 10]: 3.5 as a float, 3 converted to integer, 1 converted to
// Boolean; removing the conversion gives the column its own type back.
TEST_F(SorvoSetsTest, ConversionsRetypeColumnsUntilTheyAreRemoved) {
  struct Case {
    std::int32_t target;
    char column;
    double optimum;
  };
  // The row allows x up to 7 / 2 = 3.5. Target 1 rounds that down to 3, target 3 caps x at 1, and
  // target 2 keeps the column continuous.
  for (Case c : {Case{1, 'I', 3.0}, Case{3, 'B', 1.0}, Case{2, 'C', 3.5}}) {
    KivNumVar x(env_, 0.0, 10.0, "x");
    KivModel model(env_);
    model.add(2.0 * x <= 7.0);
    model.add(KivMaximize(env_, x));
    KivConversion conversion(env_, x, c.target);
    model.add(conversion);
    KivSorvo sorvo(env_);
    sorvo.extract(model);
    KivSorvoI* s = sorvo.getImpl();
    EXPECT_EQ(s->getColumnType(0), c.column) << c.target;
    ASSERT_TRUE(sorvo.solve()) << c.target;
    EXPECT_EQ(columnType(s, 0), c.column) << c.target;
    EXPECT_NEAR(sorvo.getObjValue(), c.optimum, 1e-6) << c.target;
    EXPECT_NEAR(sorvo.getValue(x), c.optimum, 1e-6) << c.target;

    model.remove(conversion);
    EXPECT_EQ(s->getColumnType(0), 'C') << c.target;
    // For target 2 the column is 'C' both before and after the removal, so only this record shows
    // that the conversion has gone.
    EXPECT_EQ(s->getColumnConversion(0), 0) << c.target;
    ASSERT_TRUE(sorvo.solve()) << c.target;
    EXPECT_NEAR(sorvo.getObjValue(), 3.5, 1e-6) << c.target;
    // The optimum cannot prove that the bound is back: an upper bound of 4 would also give 3.5,
    // because the row stops x first. The bound is therefore read from the library and must be
    // exactly 10.
    double ub = 0.0;
    ASSERT_EQ(SVOLgetub(s->getSorvoEnv(), s->getSorvoProblem(), &ub, 0, 0), 0);
    EXPECT_EQ(ub, 10.0) << c.target;
    sorvo.end();
  }
}

TEST_F(SorvoSetsTest, IntegralLimitsBecomeInfiniteWhenConvertingToAnIntegralType) {
  // The bounds are the largest integer and its negative, which on an integer column must reach the
  // library as no bound at all.
  const KivNum limit = static_cast<KivNum>(KivIntMax);
  KivNumVar x(env_, -limit, limit, "x");
  KivModel model(env_);
  model.add(x <= 2.5);
  model.add(KivMaximize(env_, x));
  model.add(KivConversion(env_, x, 1));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  // The start value 0 differs from the expected one, so the check passes only if the library wrote
  // the bound.
  double lb = 0.0;
  ASSERT_EQ(SVOLgetlb(s->getSorvoEnv(), s->getSorvoProblem(), &lb, 0, 0), 0);
  EXPECT_EQ(lb, -KivSorvoI::Infinity);
  ASSERT_TRUE(sorvo.solve());
  // The largest integer not above 2.5 is 2, which shows that the conversion is in force as well.
  EXPECT_NEAR(sorvo.getObjValue(), 2.0, 1e-6);
}

TEST_F(SorvoSetsTest, SecondConversionOfAVariableIsRefused) {
  KivNumVar x(env_, 0.0, 10.0, "x");
  KivNumVar y(env_, 0.0, 10.0, "y");
  // y comes first and has no earlier conversion, while x already has one. The exception must name
  // x alone, so neither the whole array nor its first element would pass.
  KivNumVarArray both(env_, 0);
  both.addPointer(y.getImpl());
  both.addPointer(x.getImpl());
  KivModel model(env_);
  model.add(x + y <= 7.0);
  model.add(KivConversion(env_, x, 1));
  // The handle is kept so that its implementation can be compared with the one the exception
  // carries.
  KivConversion second(env_, both, 3);
  model.add(second);
  KivSorvo sorvo(env_);
  try {
    sorvo.extract(model);
    FAIL() << "no exception";
  } catch (const KivSorvo::MultipleConversionException& e) {
    EXPECT_STREQ(e.getMessage(),
                 "MultipleConversionException: KivSorvo can not handle multiple variable type conversions");
    EXPECT_EQ(e.getStatus(), -1);
    EXPECT_EQ(e.getConversion(), second.getImpl());
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(e.getVariables().getSize(), 1);
    EXPECT_EQ(e.getVariables().getPointer(0), x.getImpl());
  }
}

TEST_F(SorvoSetsTest, ConjunctionMembersBecomeRowsAndLeaveWithIt) {
  KivNumVar x(env_, 0.0, 10.0, "x");
  KivNumVar y(env_, 0.0, 10.0, "y");
  KivAnd both(env_, "both");
  both.add(x + y <= 4.0);
  both.add(x - y <= 1.0);
  KivModel model(env_);
  // The objective equals 1.5 (x + y) + 0.5 (x - y), so the two members bound it by 1.5 * 4 + 0.5 *
  // 1 = 6.5.
  model.add(KivMaximize(env_, 2.0 * x + y));
  model.add(both);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  EXPECT_EQ(SVOLgetnumrows(s->getSorvoEnv(), s->getSorvoProblem()), 2);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 6.5, 1e-6);  // x = 2.5, y = 1.5

  model.remove(both);
  EXPECT_EQ(SVOLgetnumrows(s->getSorvoEnv(), s->getSorvoProblem()), 0);
  ASSERT_TRUE(sorvo.solve());
  // Without the rows only the bounds hold: 2 * 10 + 10 = 30.
  EXPECT_NEAR(sorvo.getObjValue(), 30.0, 1e-6);
}

}  // namespace
