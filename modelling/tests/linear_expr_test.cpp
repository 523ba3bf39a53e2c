#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "expr_test_support.h"
#include "kiv/env_id_table.h"
#include "kiv/modelling.h"

namespace {

class LinearExprTest : public ::testing::Test {
protected:
  void TearDown() override { env.end(); }
  KivEnv env;
};

KivNumLinTermI* Lin(const KivExtractable& e) { return ImplAs<KivNumLinTermI>(e); }

std::vector<std::pair<KivNumVarI*, KivNum>> Terms(KivTermCell* c) {
  std::vector<std::pair<KivNumVarI*, KivNum>> out;
  for (; c; c = c->next) out.emplace_back(c->variable, c->coefficient);
  return out;
}

TEST_F(LinearExprTest, RepeatedVariableMergesAtItsLastOccurrence) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumExprArg sum = x + y + 2.0 * x;
  EXPECT_EQ(Show(sum), "y  + 3 * x ");
  auto terms = Terms(Lin(sum)->getFirstTerm());
  ASSERT_EQ(terms.size(), 2u);
  EXPECT_EQ(terms[0], std::make_pair(y.getImpl(), 1.0));
  EXPECT_EQ(terms[1], std::make_pair(x.getImpl(), 3.0));
  EXPECT_EQ(Lin(sum)->getLastTerm()->variable, x.getImpl());
}

TEST_F(LinearExprTest, ZeroSumDisappearsAndEmptyExpressionShowsZero) {
  KivNumVar x(env, 0, 10, "x");
  KivNumExprArg e = x + (-1.0) * x;
  // x + (-x): a fresh linear expression for -x absorbs nothing; merge happens at normalisation.
  EXPECT_EQ(Show(e), "0 ");
  EXPECT_EQ(Lin(e)->getFirstTerm(), nullptr);
  EXPECT_EQ(Lin(e)->getLastTerm(), nullptr);
}

TEST_F(LinearExprTest, ConstantAndCoefficientDisplay) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  EXPECT_EQ(Show(x + 2.5 * y + 4.0), "x  + 2.5 * y  + 4 ");
  EXPECT_EQ(Show(KivNumExpr(env, 0.0)), "0 ");
  EXPECT_EQ(Show(KivNumExpr(env, -3.0)), "-3 ");
}

TEST_F(LinearExprTest, IntegerExpressionKeepsRepeatedVariables) {
  KivIntVar x(env, 0, 10, "x");
  KivIntVar y(env, 0, 10, "y");
  KivIntExprArg e = (x + y) + x;
  ASSERT_EQ(e.getImpl()->getTypeInfo(), KivIntLinTermI::GetTypeInfo());
  EXPECT_EQ(Show(e), "x  + y  + x ");
}

TEST_F(LinearExprTest, TermsAddedAfterNormalisationStaySeparate) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumExprArg e = x + y;
  Show(e);  // normalises
  ASSERT_TRUE(Lin(e)->isNormalized());
  KivNumExprArg again = e + x;
  EXPECT_EQ(again.getImpl(), e.getImpl());
  EXPECT_EQ(Show(again), "x  + y  + x ");
}

TEST_F(LinearExprTest, SetLinearCoefRefusesNonLinearParts) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 1, 10, "y");
  KivExpr withQuotient(x + x / y);
  try {
    withQuotient.getLinTerm()->setLinearCoef(x.getImpl(), 4.0);
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "You can not change the coefficient of a nonlinear expression");
  }
  KivExpr withQuad(x + x * y);
  EXPECT_EQ(withQuad.getLinTerm()->setLinearCoef(x.getImpl(), 4.0), 1.0);
  EXPECT_EQ(withQuad.getLinTerm()->getFirstTerm()->coefficient, 4.0);
}

TEST_F(LinearExprTest, SetLinearCoefOfAbsentVariable) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivExpr e(2.0 * x);
  KivNumLinTermI* lin = e.getLinTerm();
  EXPECT_EQ(lin->setLinearCoef(y.getImpl(), 0.0), 0.0);
  EXPECT_EQ(Terms(lin->getFirstTerm()).size(), 1u);
  EXPECT_EQ(lin->setLinearCoef(y.getImpl(), 5.0), 0.0);
  EXPECT_EQ(Terms(lin->getFirstTerm()).back(), std::make_pair(y.getImpl(), 5.0));
  EXPECT_EQ(lin->setLinearCoef(x.getImpl(), 0.0), 2.0);
  EXPECT_EQ(Terms(lin->getFirstTerm()).size(), 1u);
}

// A constant beyond +-(2^53-1) overflows when it is the whole expression; beside terms or parts it
// is kept exactly, since they may bring the value back within the limits.
TEST_F(LinearExprTest, IntegerConstantsOverflowOnlyAsTheWholeValue) {
  auto constant = [&](KivInt v) {
    return KivIntExprArg(static_cast<KivIntExprI*>(new (env.getImpl()) KivIntLinTermI(env.getImpl(), v)));
  };
  struct Case {
    std::function<KivIntExprArg()> build;
    const char* overflow;  // the message, or null when the constant below is kept
    KivInt constant;
  };
  KivIntVar x(env, -20, 10, "x");
  const Case cases[] = {
      {[&] { return constant(KivIntMax) + constant(1); }, "overflow occurred in addition", 0},
      {[&] { return constant(-KivIntMax) + constant(-1); }, "overflow occurred in addition", 0},
      {[&] { return constant(KivIntMax) + constant(0); }, nullptr, KivIntMax},
      {[&] { return (x + KivInt(KivIntMax)) + (x + KivInt(1)); }, nullptr, KivIntMax + 1},
      {[&] { return (x + KivInt(-KivIntMax)) + (x + KivInt(-13)); }, nullptr, -KivIntMax - 13},
      {[&] { return (x + KivInt(INT64_MAX)) + (x + KivInt(1)); }, "overflow occurred in addition", 0},
      {[&] { return (x + KivInt(KivIntMax / 2 + 1)) * KivInt(2); }, nullptr, KivIntMax + 1},
      {[&] { return (x + KivInt(KivIntMax)) * KivInt(-1); }, nullptr, -KivIntMax},
      {[&] { return (x + KivInt(INT64_MAX / 2 + 1)) * KivInt(2); }, "overflow occurred in multiplication", 0},
      {[&] { return (KivInt(KivIntMax / 2 + 1) * x) * KivInt(2); }, "overflow occurred in multiplication", 0},
  };
  for (const Case& c : cases) {
    try {
      KivIntExprArg e = c.build();
      ASSERT_EQ(c.overflow, nullptr) << "expected " << c.overflow;
      EXPECT_EQ(ImplAs<KivIntLinTermI>(e)->getIntConstant(), c.constant);
    } catch (const KivIntExpr::KivOverflowOccurred& e) {
      ASSERT_NE(c.overflow, nullptr) << "raised " << e.getMessage();
      EXPECT_STREQ(e.getMessage(), c.overflow);
    }
  }
  // Through the sum with an integer constant there is no test.
  KivIntExprArg c = (x + KivInt(KivIntMax)) + KivInt(1);
  EXPECT_EQ(ImplAs<KivIntLinTermI>(c)->getIntConstant(), KivIntMax + 1);
}

TEST_F(LinearExprTest, EvaluationAndIntegerValuedness) {
  KivIntVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  RecordingAlgorithm alg(env.getImpl());
  alg.values[x.getImpl()] = 3;
  alg.values[y.getImpl()] = 0.5;
  KivNumExprArg e = 2.0 * x + 4.0 * y + 1.0;
  EXPECT_DOUBLE_EQ(e.getImpl()->eval(&alg), 9.0);
  EXPECT_FALSE(e.getImpl()->isIntegerValued());
  KivNumExprArg f = 2.0 * x + 1.0;
  EXPECT_TRUE(f.getImpl()->isIntegerValued());
  KivNumExprArg g = 2.5 * x;
  EXPECT_FALSE(g.getImpl()->isIntegerValued());
}

TEST_F(LinearExprTest, CloneIntoAnotherEnvironmentCopiesVariablesOnce) {
  KivEnv other;
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumExprArg e = x + 2.0 * y + x * y + 5.0;
  Show(e);
  auto* clone = static_cast<KivNumLinTermI*>(other.getImpl()->getCopy(e.getImpl()));
  EXPECT_EQ(clone->getEnv(), other.getImpl());
  EXPECT_EQ(clone->getConstant(), 5.0);
  auto terms = Terms(clone->getFirstTerm());
  ASSERT_EQ(terms.size(), 2u);
  EXPECT_EQ(terms[0].first->getEnv(), other.getImpl());
  EXPECT_STREQ(terms[0].first->getName(), "x");
  ASSERT_NE(clone->getQuadPart(), nullptr);
  KivQuadTermCell* cell = clone->getQuadPart()->getCells().getFirst();
  ASSERT_NE(cell, nullptr);
  // Within one copy operation each variable is copied once.
  EXPECT_TRUE(cell->first == terms[0].first || cell->second == terms[0].first);
  other.end();
}

TEST_F(LinearExprTest, EndedVariableLeavesTheExpression) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumVar z(env, 0, 10, "z");
  KivExpr e(x + y + z);
  y.end();
  auto terms = Terms(e.getLinTerm()->getFirstTerm());
  ASSERT_EQ(terms.size(), 2u);
  EXPECT_EQ(terms[0].first, x.getImpl());
  EXPECT_EQ(terms[1].first, z.getImpl());
  EXPECT_EQ(e.getLinTerm()->getLastTerm()->variable, z.getImpl());
}

TEST_F(LinearExprTest, VisitSkipsZeroCoefficients) {
  KivIntVar x(env, 0, 10, "x");
  KivIntVar y(env, 0, 10, "y");
  KivIntLinTermI* e = ImplAs<KivIntLinTermI>(x + y);
  e->getFirstTerm()->coefficient = 0.0;
  struct Collect : KivExtractableVisitor {
    std::vector<KivExtractableI*> seen;
    void visitChild(KivExtractableI*, KivExtractableI* child) override { seen.push_back(child); }
  } v;
  e->visitSubExtractables(&v);
  ASSERT_EQ(v.seen.size(), 1u);
  EXPECT_EQ(v.seen[0], y.getImpl());
}

TEST_F(LinearExprTest, CellIteratorPlainAndNormalised) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumLinTermI* e = Lin(x + y + x);
  int n = 0;
  for (KivLinearCellIterator it(e); it.ok(); it.next()) ++n;
  EXPECT_EQ(n, 3);
  n = 0;
  for (KivLinearCellIterator it = KivLinearCellIterator::normalized(e); it.ok(); it.next()) ++n;
  EXPECT_EQ(n, 2);
  EXPECT_FALSE(KivLinearCellIterator(nullptr).ok());
}

TEST_F(LinearExprTest, ExactIntegerTest) {
  EXPECT_TRUE(KivIsExactInteger(3.0));
  EXPECT_TRUE(KivIsExactInteger(-9007199254740991.0));
  EXPECT_FALSE(KivIsExactInteger(9007199254740992.0));
  EXPECT_FALSE(KivIsExactInteger(2.5));
  EXPECT_FALSE(KivIsExactInteger(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(KivIsExactInteger(std::nan("")));
}

// A numeric expression that answers true to isAggregate, standing for an aggregate part.
class FakeAggregateI : public KivNumExprI {
  KIV_RTTI_DECLARE(FakeAggregateI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit FakeAggregateI(KivEnvI* env) : KivNumExprI(env) {}
  bool isAggregate() const override { return true; }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    visitor->endVisit(this);
  }
  KivNum eval(KivAlgorithmI*) override { return 0.0; }
};
KIV_RTTI_DEFINE(FakeAggregateI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(FakeAggregateI)

// Keeps the variable of each term record it receives, with the record's class name.
class TermRecorder : public RecordingAlgorithm {
public:
  using RecordingAlgorithm::RecordingAlgorithm;
  void recordChange(KivChange* change) override {
    if (auto* c = dynamic_cast<KivLinTermVarChange*>(change)) terms.emplace_back(change->getClassName(), c->getVar());
  }
  std::vector<std::pair<std::string, KivNumVarI*>> terms;
};

TEST_F(LinearExprTest, CopyForUpdateHasAClearFlagUntilAPartNormalizesIt) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 1, 10, "y");
  KivNumExprArg e = x + y;
  Show(e);                      // normalized
  KivNumExprArg grown = e + x;  // linked in place after the normalization
  ASSERT_EQ(grown.getImpl(), e.getImpl());
  KivNumExpr held(grown);
  auto* copy = static_cast<KivNumLinTermI*>(held.getImpl()->copyForUpdate());
  EXPECT_NE(copy, held.getImpl());
  EXPECT_EQ(copy->getReferenceCount(), 0);
  EXPECT_FALSE(copy->isNormalized());
  // The copy merges what the original, already marked normalized, keeps apart.
  EXPECT_EQ(Show(copy), "y  + 2 * x ");
  EXPECT_EQ(Show(held), "x  + y  + x ");
  // With a non-linear part, adding the part to the still empty copy normalizes it.
  KivNumExpr withPart(x + x / y);
  auto* partCopy = static_cast<KivNumLinTermI*>(withPart.getImpl()->copyForUpdate());
  EXPECT_TRUE(partCopy->isNormalized());
  ASSERT_NE(partCopy->getFirstPart(), nullptr);
  EXPECT_EQ(partCopy->getFirstPart()->expr, Lin(withPart)->getFirstPart()->expr);
  EXPECT_EQ(partCopy->getFirstPart()->expr->getReferenceCount(), 2);
}

TEST_F(LinearExprTest, SecondQuadraticPartIsCopiedIntoTheFirstAndKeptAlive) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumVar z(env, 0, 10, "z");
  KivNumExpr other(y * z);
  auto* otherQuad = ImplAs<KivNumQuadExprI>(other);
  KivNumExprArg e = x * y + x;
  KivNumLinTermI* lin = Lin(e);
  KivNumQuadExprI* quad = lin->getQuadPart();
  ASSERT_NE(quad, nullptr);
  KivNumExprArg f = e + other;
  ASSERT_EQ(f.getImpl(), e.getImpl());
  EXPECT_EQ(lin->getQuadPart(), quad);
  EXPECT_EQ(quad->getCells().getSize(), 2);
  EXPECT_EQ(otherQuad->getCells().getSize(), 1);
  // The list of parts holds only the quadratic part.
  ASSERT_NE(lin->getFirstPart(), nullptr);
  EXPECT_EQ(lin->getFirstPart()->expr, quad);
  EXPECT_EQ(lin->getFirstPart()->next, nullptr);
  // The absorbed expression is kept alive by the sum after its handle lets it go.
  EXPECT_EQ(otherQuad->getReferenceCount(), 2);
  other.end();
  EXPECT_EQ(otherQuad->getReferenceCount(), 1);
  EXPECT_EQ(Show(f), "x  + (1 * z * y + 1 * y * x)");
  // Adding the quadratic part it already holds changes nothing.
  lin->addExpr(quad);
  EXPECT_EQ(quad->getReferenceCount(), 1);
  EXPECT_EQ(quad->getCells().getSize(), 2);
}

TEST_F(LinearExprTest, IntegerScaleByZeroEmptiesAndForgetsTheQuadraticPart) {
  KivIntVar x(env, 0, 10, "x");
  KivIntVar y(env, 0, 10, "y");
  KivIntExprArg e = x * y + x;
  ASSERT_NE(ImplAs<KivIntLinTermI>(e)->getQuadPart(), nullptr);
  KivIntExprArg zero = e * KivInt(0);
  ASSERT_EQ(zero.getImpl(), e.getImpl());
  auto* lin = ImplAs<KivIntLinTermI>(zero);
  EXPECT_EQ(lin->getQuadPart(), nullptr);
  EXPECT_TRUE(lin->isConstant());
  EXPECT_EQ(lin->getIntConstant(), 0);
  EXPECT_EQ(Show(zero), "0 ");
  // Scaling by 1 changes nothing; by 3 multiplies the terms, the quadratic cells and the constant.
  KivIntExprArg f = x * y + x + KivInt(2);
  EXPECT_EQ((f * KivInt(1)).getImpl(), f.getImpl());
  EXPECT_EQ(Show(f * KivInt(3)), "3 * x  + (3 * y * x) + 6 ");
}

TEST_F(LinearExprTest, IntegerToNumericConversion) {
  KivIntVar x(env, 0, 10, "x");
  KivIntVar y(env, 0, 10, "y");
  // A temporary hands its lists over; its quadratic part becomes a numeric one in the same node.
  KivIntExprI* temp = (x * y + x + KivInt(2)).getImpl();
  KivNumLinTermI* converted = temp->makeLinTerm();  // the emptied temporary is ended
  EXPECT_NE(static_cast<void*>(converted), static_cast<void*>(temp));
  EXPECT_EQ(converted->getConstant(), 2.0);
  ASSERT_NE(converted->getQuadPart(), nullptr);
  EXPECT_EQ(converted->getQuadPart()->getTypeInfo(), KivNumQuadExprI::GetTypeInfo());
  ASSERT_NE(converted->getFirstPart(), nullptr);
  EXPECT_EQ(converted->getFirstPart()->expr, converted->getQuadPart());
  EXPECT_EQ(Terms(converted->getFirstTerm()).size(), 1u);
  EXPECT_EQ(Show(converted), "x  + (1 * y * x) + 2 ");
  // A held expression is left as it was; the numeric one has copies.
  KivIntExpr held(x * y + x + x);
  KivNumLinTermI* copy = held.getImpl()->makeLinTerm();
  EXPECT_EQ(Show(held), "x  + x  + (1 * y * x)");
  EXPECT_EQ(Show(copy), "x  + x  + (1 * y * x)");
  EXPECT_NE(copy->getFirstTerm(), ImplAs<KivIntLinTermI>(held)->getFirstTerm());
  EXPECT_NE(static_cast<KivNumExprI*>(copy->getQuadPart()), ImplAs<KivIntLinTermI>(held)->getQuadPart());
}

TEST_F(LinearExprTest, ExpandingNonLinearPartsUsesTheEvaluatorsRewriting) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 1, 10, "y");
  // Without a default evaluator nothing is expanded.
  KivExpr plain(x + x / y);
  plain.getLinTerm()->expandNonLinearParts();
  EXPECT_TRUE(plain.getLinTerm()->hasParts());
  ScriptedEvaluator* evaluator = ScriptedEvaluator::Install(env.getImpl());
  ASSERT_NE(evaluator, nullptr);
  // A part the evaluator cannot rewrite stays a part.
  KivExpr kept(x + x / y);
  kept.getLinTerm()->expandNonLinearParts();
  EXPECT_EQ(evaluator->rewriteRequests, 1);
  EXPECT_TRUE(kept.getLinTerm()->hasParts());
  EXPECT_THROW(kept.getLinTerm()->setLinearCoef(x.getImpl(), 2.0), KivWrongUsage);
  // A rewritten part is replaced by its rewriting; the quadratic part stays.
  evaluator->rewrite = [](KivNumExprI* part) -> KivNumExprI* {
    return new (part->getEnv()) KivNumLinTermI(part->getEnv(), 4.0);
  };
  KivExpr rewritten(x + x * y + x / y);
  KivNumLinTermI* lin = rewritten.getLinTerm();
  lin->expandNonLinearParts();
  ASSERT_NE(lin->getQuadPart(), nullptr);
  ASSERT_NE(lin->getFirstPart(), nullptr);
  EXPECT_EQ(lin->getFirstPart()->expr, lin->getQuadPart());
  EXPECT_EQ(lin->getFirstPart()->next, nullptr);
  EXPECT_EQ(lin->getConstant(), 4.0);
  EXPECT_EQ(lin->setLinearCoef(x.getImpl(), 2.0), 1.0);
  EXPECT_EQ(Show(rewritten), "2 * x  + (1 * y * x) + 4 ");
}

TEST_F(LinearExprTest, AggregatePartsRefuseCoefficientChanges) {
  KivNumVar x(env, 0, 10, "x");
  KivNumExprArg aggregate(new (env.getImpl()) FakeAggregateI(env.getImpl()));
  KivNumExprArg sum = x + aggregate;
  EXPECT_TRUE(Lin(sum)->hasAggregate());
  EXPECT_FALSE(Lin(x + 1.0)->hasAggregate());
  KivRange range(env, 0, sum, 5);
  KivObjective objective = KivMinimize(env, sum);
  for (const std::function<void()>& change :
       std::vector<std::function<void()>>{[&] { range.setLinearCoef(x, 2.0); }, [&] { objective.setCoef(x, 2.0); }}) {
    try {
      change();
      ADD_FAILURE() << "expected KivWrongUsage";
    } catch (const KivWrongUsage& e) {
      EXPECT_STREQ(e.getMessage(), "You can not change the coefficient of an aggregate expression");
    }
  }
  // The copy made before the refusal stays with the range; the objective keeps its own.
  EXPECT_NE(range.getImpl()->getExpr(), objective.getImpl()->getExpr());
}

TEST_F(LinearExprTest, CoefficientChangesAreAnnouncedForTheExpression) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumExpr e(2.0 * x);
  KivModel model(env);
  model.add(e);
  TermRecorder alg(env.getImpl());
  alg.extract(model.getImpl());
  KivNumLinTermI* lin = Lin(e);
  lin->setLinearCoef(x.getImpl(), 3.0);  // changed
  lin->setLinearCoef(y.getImpl(), 4.0);  // added
  lin->setLinearCoef(y.getImpl(), 0.0);  // removed
  lin->setLinearCoef(y.getImpl(), 0.0);  // absent: nothing
  ASSERT_EQ(alg.terms.size(), 3u);
  EXPECT_EQ(alg.terms[0], std::make_pair(std::string("KivNumLinTermRemoveVar"), x.getImpl()));
  EXPECT_EQ(alg.terms[1], std::make_pair(std::string("KivNumLinTermAddVar"), y.getImpl()));
  EXPECT_EQ(alg.terms[2], std::make_pair(std::string("KivNumLinTermRemoveVar"), y.getImpl()));
  EXPECT_EQ(Show(e), "3 * x ");
}

TEST_F(LinearExprTest, TermRecordsWithoutAHookCannotBeApplied) {
  KivNumVar x(env, 0, 10, "x");
  KivNumLinTermI* lin = Lin(2.0 * x);
  RecordingAlgorithm alg(env.getImpl());
  KivNumLinTermAddVar add(lin, x.getImpl());
  KivNumLinTermRemoveVar remove(lin, x.getImpl());
  KivIntLinTermRemoveVar intRemove(lin, x.getImpl());
  for (KivChange* change : std::vector<KivChange*>{&add, &remove, &intRemove}) {
    try {
      change->applyTo(&alg, nullptr);
      ADD_FAILURE() << change->getClassName();
    } catch (KivAlgorithm::CannotChangeException& e) {
      EXPECT_EQ(e.getAlgorithm(), &alg);
      e.end();
    }
    EXPECT_THROW(change->getChangedExtractable(), KivException);
  }
}

// The constant lives beside the term list only when the expression needs more than its terms; it
// reads back exactly (signed zeros and NaN included) whatever parts come and go.
TEST_F(LinearExprTest, ConstantsReadBackExactlyWhateverThePartsDo) {
  KivEnvI* e = env.getImpl();
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 1, 10, "y");
  const KivNum nan = std::numeric_limits<KivNum>::quiet_NaN();
  for (KivNum c : {0.0, -0.0, 2.5, -7.0, nan, KivInfinity}) {
    SCOPED_TRACE(c);
    auto same = [c](KivNum v) { return std::isnan(c) ? std::isnan(v) : v == c && std::signbit(v) == std::signbit(c); };
    KivNumExpr lin(new (e) KivNumLinTermI(e, c));
    auto* impl = Lin(lin);
    EXPECT_TRUE(same(impl->getConstant()));
    impl->appendTerm(e->newTermCell(x.getImpl(), 2.0));
    impl->normalize();
    impl->addExpr((x / y).getImpl());  // a part: the constant now shares its block
    EXPECT_TRUE(same(impl->getConstant()));
    EXPECT_TRUE(impl->isNormalized());
    impl->setConstant(1.0);
    impl->setConstant(c);
    EXPECT_TRUE(same(impl->getConstant()));
    // Moved into another expression (-0 + c is c for every c).
    KivNumExpr moved(new (e) KivNumLinTermI(e, -0.0));
    Lin(moved)->absorb(new (e) KivNumLinTermI(e, c));
    EXPECT_TRUE(same(Lin(moved)->getConstant()));
    EXPECT_FALSE(Lin(moved)->hasParts());
    lin.end();
    moved.end();
  }
  // Zero times a negative factor keeps its sign, as the product does.
  KivNumExpr zero(new (e) KivNumLinTermI(e, 0.0));
  Lin(zero)->scale(-2.0);
  EXPECT_TRUE(std::signbit(Lin(zero)->getConstant()));
  Lin(zero)->scale(-1.0);
  EXPECT_FALSE(std::signbit(Lin(zero)->getConstant()));
  // An expression whose parts are purged keeps its constant.
  KivNumVar z(env, 1, 10, "z");
  KivNumExprArg withPart = x + x / z + 4.0;
  KivNumExpr held(withPart);
  z.end();
  EXPECT_FALSE(Lin(held)->hasParts());
  EXPECT_EQ(Lin(held)->getConstant(), 4.0);
  EXPECT_EQ(Show(held), "x  + 4 ");
}

TEST_F(LinearExprTest, IntegerConstantsThroughScaleAbsorbAndConversion) {
  KivEnvI* e = env.getImpl();
  KivIntVar x(env, 0, 10, "x");
  for (KivInt c : {KivInt(0), KivInt(-1), KivInt(5), KivIntMax}) {
    SCOPED_TRACE(c);
    KivIntExpr lin(new (e) KivIntLinTermI(e, c));
    auto* impl = ImplAs<KivIntLinTermI>(lin);
    EXPECT_EQ(impl->getIntConstant(), c);
    EXPECT_EQ(impl->getConstant(), static_cast<KivNum>(c));
    impl->scale(-1);
    EXPECT_EQ(impl->getIntConstant(), -c);
    impl->absorb(new (e) KivIntLinTermI(e, c));
    EXPECT_EQ(impl->getIntConstant(), 0);
    impl->setConstant(c);
    impl->appendTerm(e->newTermCell(x.getImpl(), 3.0));
    EXPECT_EQ(impl->makeLinTerm()->getConstant(), static_cast<KivNum>(c));
    impl->scale(0);
    EXPECT_EQ(impl->getIntConstant(), 0);
    EXPECT_TRUE(impl->isConstant());
    lin.end();
  }
}

// The objects of the environment that hold an identity.
KivInt LiveObjects(const KivEnv& env) {
  const KivEnvIdTable* ids = env.getImpl()->getIdTable();
  KivInt live = 0;
  for (KivInt id = 0; id < ids->getHighWater(); ++id)
    if (!ids->isFree(id)) ++live;
  return live;
}

// Products c * x summed in place end in the sum: however many terms, the sum is the one object
// left, with the coefficients a plain sum gives; summed through an array, the products live while
// the array holds them and end when it gives them back.
TEST_F(LinearExprTest, ProductsSummedInPlaceLeaveNoObjectBehind) {
  constexpr int n = 500;
  KivNumVarArray x(env, n, 0.0, 10.0);
  KivIntVarArray y(env, n, 0, 10);
  auto coefficient = [](int i) { return static_cast<KivNum>(1 + (i * 7) % 11); };
  auto expectTerms = [&](const KivNumExprArg& sum) {
    Lin(sum)->normalize();
    auto terms = Terms(Lin(sum)->getFirstTerm());
    ASSERT_EQ(terms.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) EXPECT_EQ(terms[i], std::make_pair(x[i].getImpl(), coefficient(i)));
  };
  const KivInt before = LiveObjects(env);
  {
    KivNumExpr sum(env, 0.0);
    for (int i = 0; i < n; ++i) sum += coefficient(i) * x[i];
    EXPECT_EQ(LiveObjects(env), before + 1);
    expectTerms(sum);
    sum.end();
  }
  EXPECT_EQ(LiveObjects(env), before);
  {
    KivNumExpr zero(env, 0.0);
    KivExpr sum(zero);
    for (int i = 0; i < n; ++i) sum += coefficient(i) * x[i];
    EXPECT_EQ(LiveObjects(env), before + 2);
    expectTerms(sum);
    sum.end();
    zero.end();
  }
  EXPECT_EQ(LiveObjects(env), before);
  {
    const KivInt start = LiveObjects(env);
    KivIntExpr sum(env, 0);
    for (int i = 0; i < n; ++i) sum += static_cast<KivInt>(coefficient(i)) * y[i];
    EXPECT_EQ(LiveObjects(env), start + 1);
    sum.end();
    EXPECT_EQ(LiveObjects(env), start);
  }
  {
    const KivInt start = LiveObjects(env);
    KivNumExprArray terms(env, 0);
    for (int i = 0; i < n; ++i) terms.add(coefficient(i) * x[i]);
    KivNumExpr sum = KivSum(terms);
    EXPECT_EQ(LiveObjects(env), start + n + 1);
    terms.releaseAll();
    terms.end();
    EXPECT_EQ(LiveObjects(env), start + 1);
    expectTerms(sum);
  }
}

// Coefficients folded with rounding keep what the rounding took away: each variable's coefficient
// plus its errors is the coefficient as written (a long double here, within its own rounding, far
// below a double's), where the stored coefficient alone is a double off it. Folds that round
// nothing record no error. A coefficient set afterwards, or an ended variable, takes its errors
// away; copies in the environment and into another keep them.
TEST_F(LinearExprTest, CoefficientsFoldedWithRoundingKeepWhatTheRoundingTookAway) {
  using LD = long double;
  KivNumVar x(env, -10, 10, "x");
  KivNumVar f(env, -10, 10, "f");
  auto k = [&](KivNum v) { return KivNumExprArg(env, v); };
  // By the variable's name: a copy into another environment has variables of its own.
  auto sumOf = [](const KivTermCell* c, const std::string& name) {
    LD sum = 0;
    for (; c; c = c->next)
      if (c->variable->getName() == name) sum += c->coefficient;
    return sum;
  };
  auto errorOf = [&](const KivNumLinTermI* e, const std::string& name) {
    return sumOf(e->getFirstCoefficientError(), name);
  };
  auto coefficientOf = [&](const KivNumLinTermI* e, const std::string& name) { return sumOf(e->getFirstTerm(), name); };
  const LD third = 1.0L / 3, tenth = 1.0L / 10, rounded = 0.1, fifth = 0.2;
  struct Case {
    const char* what;
    std::function<KivNumExprArg()> e;
    LD x, f;  // the coefficients as written
    bool rounds;
  };
  const Case cases[] = {
      {"(x - f) / 3", [&] { return (x - f) / 3; }, third, -third, true},
      {"x / 10 + f / 10", [&] { return x / 10 + f / 10; }, tenth, tenth, true},
      {"(x - f) * (1 / 3)", [&] { return (x - f) * (k(1) / 3); }, third, -third, true},
      {"(1 / 3) * x - f / 3", [&] { return (k(1) / 3) * x - f / 3; }, third, -third, true},
      {"0.1 * (3 x + f)", [&] { return 0.1 * (3 * x + f); }, 3 * rounded, rounded, true},
      {"x * (0.1 + 0.2) + f", [&] { return x * (k(0.1) + 0.2) + f; }, rounded + fifth, 1, true},
      {"(x + f) / (0.1 + 0.2)", [&] { return (x + f) / (k(0.1) + 0.2); }, 1 / (rounded + fifth), 1 / (rounded + fifth),
       true},
      {"x / 3 + x / 10 + f", [&] { return x / 3 + x / 10 + f; }, third + tenth, 1, true},
      {"3 * (x / 3) + f / 3", [&] { return 3 * (x / 3) + f / 3; }, 1, third, true},
      {"(x - f) / 4 + 0.5 * f", [&] { return (x - f) / 4 + 0.5 * f; }, 0.25, 0.25, false},
      {"0.1 * x + f * 3", [&] { return 0.1 * x + f * 3; }, rounded, 3, false},
  };
  KivEnv other;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KivNumExprArg e = c.e();
    KivNumLinTermI* lin = Lin(e);
    lin->normalize();
    auto check = [&](const KivNumLinTermI* l, const char* what) {
      SCOPED_TRACE(what);
      for (const auto& [name, written] : {std::pair{"x", c.x}, std::pair{"f", c.f}}) {
        const LD stored = coefficientOf(l, name);
        EXPECT_LE(std::fabs(stored + errorOf(l, name) - written), 0x1p-62L * std::fabs(written)) << name;
      }
      EXPECT_EQ(l->getFirstCoefficientError() != nullptr, c.rounds);
    };
    check(lin, "built");
    if (c.rounds) {
      // The stored coefficients alone are off the written ones (by a double's rounding).
      EXPECT_TRUE(coefficientOf(lin, "x") != c.x || coefficientOf(lin, "f") != c.f);
    }
    check(static_cast<KivNumLinTermI*>(lin->copyForUpdate()), "copied for update");
    check(static_cast<KivNumLinTermI*>(other.getImpl()->getCopy(lin)), "copied into another environment");
  }
  // Setting a coefficient takes that variable's errors away, not the other's.
  KivExpr held((x - f) / 3);
  Lin(held)->setLinearCoef(x.getImpl(), 0.5);
  EXPECT_EQ(errorOf(Lin(held), "x"), 0);
  EXPECT_NE(errorOf(Lin(held), "f"), 0);
  // So does ending the variable.
  f.end();
  EXPECT_EQ(Lin(held)->getFirstCoefficientError(), nullptr);
  held.end();
  other.end();
}

}  // namespace

namespace {

// The sum of the factors a linear expression's non-linear parts put on e: each part is e times a
// constant (0 when none is).
long double partFactorsOn(const KivNumLinTermI* lin, const KivNumExprI* e) {
  long double sum = 0;
  for (const KivLinTermPart* p = lin->getFirstPart(); p; p = p->next)
    if (p->expr->isType(KivNumTimesCstI::GetTypeInfo())) {
      const auto* t = static_cast<const KivNumTimesCstI*>(p->expr);
      if (t->getExpr() == e) sum += t->getValue();
    }
  return sum;
}

// Quadratic cells and non-linear parts scaled by a rounded factor keep what the rounding took
// away, as the terms do: each cell plus its errors, and the factors a part is multiplied by, sum
// to the factor as written (a long double here); factors that round nothing record nothing.
// Nested factors fold only where their product is exact.
TEST_F(LinearExprTest, QuadraticCellsAndPartsScaledWithRoundingKeepWhatTheRoundingTookAway) {
  using LD = long double;
  KivNumVar x(env, -10, 10, "x");
  KivNumVar y(env, -10, 10, "y");
  KivNumVar f(env, -10, 10, "f");
  auto k = [&](KivNum v) { return KivNumExprArg(env, v); };
  auto quadOf = [](const KivNumLinTermI* lin) {
    LD sum = 0;
    for (const KivQuadTermCell* c = lin->getQuadPart()->getCells().getFirst(); c; c = c->next) sum += c->coefficient;
    for (const KivQuadTermCell* c = lin->getFirstQuadCoefficientError(); c; c = c->next) sum += c->coefficient;
    return sum;
  };
  const LD third = 1.0L / 3, tenth = 1.0L / 10;
  struct Case {
    const char* what;
    std::function<KivNumExprArg()> e;
    LD written;
    bool rounds;
  };
  const Case quadratic[] = {
      {"(x y + f) / 10", [&] { return (x * y + f) / 10; }, tenth, true},
      {"(x y) * (1 / 3)", [&] { return (x * y) * (k(1) / 3); }, third, true},
      {"(x y + f) / 4", [&] { return (x * y + f) / 4; }, 0.25, false},
  };
  KivEnv other;
  for (const Case& c : quadratic) {
    SCOPED_TRACE(c.what);
    KivNumExprArg e = c.e();
    KivNumLinTermI* lin = Lin(e);
    for (const KivNumLinTermI* l : {lin, static_cast<KivNumLinTermI*>(lin->copyForUpdate()),
                                    static_cast<KivNumLinTermI*>(other.getImpl()->getCopy(lin))}) {
      EXPECT_LE(std::fabs(quadOf(l) - c.written), 0x1p-62L * c.written);
      EXPECT_EQ(l->getFirstQuadCoefficientError() != nullptr, c.rounds);
    }
  }
  // A product by 0.5 stays the quadratic expression.
  KivNumExprArg half = (x * y) * 0.5;
  EXPECT_TRUE(half.getImpl()->isType(KivNumQuadExprI::GetTypeInfo()));
  // Parts: abs(f) / 3 is its product by 0.3333333333333333 and by what that rounds away.
  KivNumExprArg a = KivAbs(f);
  for (const auto& [what, e, written] : {std::tuple{"(abs(f) + x) / 3", (a + x) / 3, third},
                                         std::tuple{"(abs(f) - 1) * (1 / 3)", (a - 1) * (k(1) / 3), third},
                                         std::tuple{"(abs(f) + x) / 4", (a + x) / 4, LD{0.25}}}) {
    SCOPED_TRACE(what);
    const LD sum = partFactorsOn(Lin(e), a.getImpl());
    EXPECT_LE(std::fabs(sum - written), 0x1p-62L * written);
  }
  // 0.1 (3 abs(f)) stays a product of products; 0.5 (3 abs(f)) folds into 1.5 abs(f).
  KivNumExprArg nested = 0.1 * (3 * a);
  ASSERT_TRUE(nested.getImpl()->isType(KivNumTimesCstI::GetTypeInfo()));
  EXPECT_TRUE(static_cast<KivNumTimesCstI*>(nested.getImpl())->getExpr()->isType(KivNumTimesCstI::GetTypeInfo()));
  // 0.1 abs(f) + 0.2 abs(f) keeps both products; abs(f) + 0.5 abs(f) is 1.5 abs(f).
  EXPECT_EQ(partFactorsOn(Lin(a * 0.1 + a * 0.2), a.getImpl()), LD{0.1} + LD{0.2});
  KivNumExprArg summed = a + a * 0.5;
  ASSERT_TRUE(summed.getImpl()->isType(KivNumTimesCstI::GetTypeInfo()));
  EXPECT_EQ(static_cast<KivNumTimesCstI*>(summed.getImpl())->getValue(), 1.5);
  KivNumExprArg folded = 0.5 * (3 * a);
  ASSERT_TRUE(folded.getImpl()->isType(KivNumTimesCstI::GetTypeInfo()));
  EXPECT_EQ(static_cast<KivNumTimesCstI*>(folded.getImpl())->getExpr(), a.getImpl());
  EXPECT_EQ(static_cast<KivNumTimesCstI*>(folded.getImpl())->getValue(), 1.5);
  other.end();
}

}  // namespace
