// The language extractor: which object extractor serves a class (own entry, or the entry of the
// constraint or numeric-expression base class), the hand-over of a forall instance to its range
// marker, and the set's lifetime.
#include "zovp/extraction/qel/qel_extractor.h"

#include <memory>
#include <sstream>

#include "../extraction_test_support.h"
#include "kiv/aggregate.h"
#include "kiv/collection_expr.h"
#include "kiv/collection_operators.h"
#include "kiv/comprehension.h"
#include "kiv/forall.h"
#include "kiv/index_expr.h"
#include "kiv/model_evaluator.h"
#include "kiv/ordered_set.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/range_expr.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/sched_exceptions.h"

namespace {

// A constraint class, an integer-expression class and a numeric-expression class that no extractor
// set registers.
class LanguageConstraintI : public KivConstraintI {
  KIV_RTTI_DECLARE(LanguageConstraintI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit LanguageConstraintI(KivEnvI* env) : KivConstraintI(env) {}
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    visitor->endVisit(this);
  }
};
KIV_RTTI_DEFINE(LanguageConstraintI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(LanguageConstraintI)

class LanguageNumberI : public KivNumExprI {
  KIV_RTTI_DECLARE(LanguageNumberI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit LanguageNumberI(KivEnvI* env) : KivNumExprI(env) {}
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    visitor->endVisit(this);
  }
  KivNum eval(KivAlgorithmI*) override { return 0.0; }
};
KIV_RTTI_DEFINE(LanguageNumberI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(LanguageNumberI)

class LanguageIntegerI : public KivIntExprI {
  KIV_RTTI_DECLARE(LanguageIntegerI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit LanguageIntegerI(KivEnvI* env) : KivIntExprI(env) {}
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    visitor->endVisit(this);
  }
  KivNum eval(KivAlgorithmI*) override { return 0.0; }
};
KIV_RTTI_DEFINE(LanguageIntegerI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(LanguageIntegerI)

// Stand-ins for the extractors of the two base classes.
ZovLaObject* answerConstraint(KivLaQelExtractorI& x, KivExtractableI*) { return ZovLaTrue::make(x.getModel()); }
ZovLaObject* answerNumber(KivLaQelExtractorI& x, KivExtractableI*) { return ZovLaConstant::make(x.getModel(), 7); }

struct QelExtractorTest : ExtractionTest {
  KivEnvI* e = env.getImpl();
  KivLaQelExtractorI qel{cp, &cp->model};
};

TEST_F(QelExtractorTest, ClassesWithoutOwnEntryFallBackToTheirBaseClass) {
  KivIntVar x{env, 0, 3, "x"};
  KivIntVar y{env, 0, 3, "y"};
  KivLaQelExtractorSet& set = *qel.getQelExtractorSet();
  set.registerQelFunction<&answerConstraint>(KivConstraintI::GetTypeIndex());
  set.registerQelFunction<&answerNumber>(KivNumExprI::GetTypeIndex());

  auto* other = new (e) LanguageConstraintI(e);
  auto* index = new (e) LanguageIntegerI(e);
  auto* term = new (e) LanguageNumberI(e);
  auto* function = new (e) KivAdvPiecewiseFunctionExprI(e);
  for (KivExtractableI* unregistered : {static_cast<KivExtractableI*>(other), static_cast<KivExtractableI*>(index),
                                        static_cast<KivExtractableI*>(term), static_cast<KivExtractableI*>(function)}) {
    ASSERT_EQ(qel.getKSRExtractorSet()->getExtractor(unregistered->getTypeIndex()), nullptr);
    ASSERT_EQ(set.getExtractor(unregistered->getTypeIndex()), nullptr);
  }
  struct Case {
    const char* what;
    KivExtractableI* object;
    const char* shape;  // null: refused
  };
  const Case cases[] = {
      {"a float expression without an entry of its own", term, "7"},
      {"a constraint of the modelling layer keeps its own entry", new (e) KivDiffI(e, x.getImpl(), y.getImpl()),
       "Diff(x, y)"},
      {"a function expression is neither constraint nor number", function, nullptr},
      {"an integer expression without an entry of its own", index, "7"},
      {"a constraint class without an entry of its own", other, "True()"},
      {"an expression of the modelling layer keeps its own entry", (x + y).getImpl(), "Plus(x, y)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.shape)
      EXPECT_EQ(shapeOf(qel.extract(c.object)), c.shape);
    else
      EXPECT_THROW(qel.extract(c.object), KivAlgorithm::CannotExtractException);
  }
  // Neither the language set nor the fallback serves the plain extractor.
  EXPECT_THROW(extractor.extract(other), KivAlgorithm::CannotExtractException);
  EXPECT_EQ(extractor.getObjectExtractorAt(KivForAllRangeI::GetTypeIndex()), nullptr);
  EXPECT_FALSE(extractor.isQelContext());
  EXPECT_TRUE(qel.isQelContext());
  other->end();
  index->end();
  term->end();
  function->end();
}

TEST_F(QelExtractorTest, WithoutBaseClassEntriesNothingFallsBack) {
  KivLaQelExtractorSet& set = *qel.getQelExtractorSet();
  set.setExtractor(KivConstraintI::GetTypeIndex(), nullptr);
  set.setExtractor(KivNumExprI::GetTypeIndex(), nullptr);
  auto* other = new (e) LanguageConstraintI(e);
  auto* term = new (e) LanguageNumberI(e);
  EXPECT_THROW(qel.extract(other), KivAlgorithm::CannotExtractException);
  EXPECT_THROW(qel.extract(term), KivAlgorithm::CannotExtractException);
  other->end();
  term->end();
}

// An interval variable, a precedence between two and an expression over one reach their own La
// classes, although the last two are a constraint and an integer expression, which would otherwise
// reach the extractors of their base classes; a span, which the engine has not, is refused.
TEST_F(QelExtractorTest, SchedulingObjectsReachTheirOwnClasses) {
  KivLaQelExtractorSet& set = *qel.getQelExtractorSet();
  set.registerQelFunction<&answerConstraint>(KivConstraintI::GetTypeIndex());
  set.registerQelFunction<&answerNumber>(KivNumExprI::GetTypeIndex());
  auto* a = new (e) KivIntervalVarI(e);
  auto* b = new (e) KivIntervalVarI(e);
  auto* precedence = new (e) KivPrecedenceI(e, a, KivEndBeforeStart, b, KivInt{0});
  auto* startOf = new (e) KivIntervalVarExprI(e, a, 0, KivInt{0});
  struct Case {
    KivExtractableI* object;
    int op;
  };
  for (const Case& c :
       {Case{startOf, ZovLaOp_IntervalExpr}, Case{a, ZovLaOp_IntervalVar}, Case{precedence, ZovLaOp_Precedence}}) {
    ZovLaObject* la = qel.extract(c.object);
    ASSERT_NE(la, nullptr);
    EXPECT_EQ(la->getOpCode(), c.op);
  }
  KivExtractableArray members(KivEnv(e), 0);
  members.add(KivExtractable(b));
  auto* span = new (e) KivSpanI(e, a, members);
  ZovLaObject* la = qel.extract(span);
  ASSERT_NE(la, nullptr);
  EXPECT_EQ(la->getOpCode(), ZovLaOp_Span);
  span->end();
  precedence->end();
  startOf->end();
  a->end();
  b->end();
}

TEST_F(QelExtractorTest, RangeMarkerStandsForThePendingInstance) {
  KivIntVar x{env, 0, 3, "x"};
  KivConstraint instance(x >= 1);
  ZovLaObject* laInstance = extract(instance);
  auto* marker = new (e) KivForAllRangeI(e, instance.getImpl(), 0);
  qel.setPendingForall(laInstance, marker);
  EXPECT_EQ(qel.getPendingForallRange(), marker);
  EXPECT_EQ(qel.extract(marker), laInstance);
  EXPECT_EQ(qel.getPendingForallRange(), nullptr);
  EXPECT_EQ(qel.takePendingForall(), nullptr);
  // Nothing pending: the marker has no La object and extraction refuses it.
  EXPECT_THROW(qel.extract(marker), KivAlgorithm::CannotExtractException);
  marker->end();
}

// The exception of a refused transition tuple is copied when thrown: the copy, outliving the
// original, prints the same text.
TEST_F(QelExtractorTest, ACopiedTransitionTupleExceptionPrintsTheSame) {
  KivIntVar x{env, 0, 3, "x"};
  std::string original;
  std::unique_ptr<KivTransitionDistanceTupleException> copy;
  {
    KivTransitionDistanceTupleException raised(cp, x.getImpl(), 2, -1, 5);
    std::ostringstream text;
    raised.print(text);
    original = text.str();
    copy = std::make_unique<KivTransitionDistanceTupleException>(raised);
  }
  std::ostringstream text;
  copy->print(text);
  EXPECT_EQ(text.str(), original);
  EXPECT_EQ(original.rfind("KivAlgorithm cannot extract ", 0), 0u) << original;
  EXPECT_NE(original.find("(2,-1,5)"), std::string::npos) << original;
  EXPECT_STREQ(copy->getMessage(), "Invalid tuple in transition distance");
  EXPECT_EQ(copy->getValue(1), -1);
}

// An aggregate whose operator the extraction has no La form for is refused before anything is
// evaluated.
TEST_F(QelExtractorTest, AggregatesOfAnUnknownOperatorAreRefused) {
  KivIntVar x{env, 0, 3, "x"};
  KivIntIndex i(env, "i");
  auto over = [&] {
    auto* set = new (e) KivIntSetI(e, false);
    set->add(1);
    KivExtractableArray generators(env, 1);
    generators[0] = KivExtractable(i.getImpl()->makeGenerator(new (e) KivIntCollectionConstI(e, set, 1)));
    return new (e) KivComprehensionI(e, generators);
  };
  auto* sum = new (e) KivIntAggregateExprI(e, over(), 6, x.getImpl());
  auto* constraint = new (e) KivAggregateConstraintI(e, over(), (x >= 1).getImpl(), KivAggregateSum);
  for (KivExtractableI* aggregate : {static_cast<KivExtractableI*>(sum), static_cast<KivExtractableI*>(constraint)}) {
    try {
      qel.extract(aggregate);
      ADD_FAILURE() << "extracted";
    } catch (const KivWrongUsage& refused) {
      EXPECT_STREQ(refused.getMessage(), "ASSERT FAILED: unknown aggregate operator");
    }
  }
  sum->end();
  constraint->end();
}

// Membership in an integer range is a La range over its bounds, known without the language's
// evaluator; membership in another collection needs that evaluator, and a solver without one
// refuses it.
TEST_F(QelExtractorTest, MembershipInARangeIsALaRange) {
  KivIntVar x{env, 0, 9, "x"};
  auto* range = new (e) KivIntRangeExprI(e, new (e) KivIntLinTermI(e, 2), new (e) KivIntLinTermI(e, 5));
  auto* inRange = new (e) KivIntCollectionExprMemberI(e, x.getImpl(), range);
  ZovLaObject* made = qel.extract(inRange);
  ASSERT_EQ(made->getOpCode(), ZovLaOp_Range);
  EXPECT_EQ(shapeOf(made), "Range(x)");
  EXPECT_EQ(static_cast<ZovLaRange*>(made)->getLower(), 2);
  EXPECT_EQ(static_cast<ZovLaRange*>(made)->getUpper(), 5);
  auto* set = new (e) KivIntSetI(e, false);
  set->add(3);
  auto* inSet = new (e) KivIntCollectionExprMemberI(e, x.getImpl(), new (e) KivIntCollectionConstI(e, set, 1));
  EXPECT_THROW(qel.extract(inSet), KivAlgorithm::ExtractFailure);
  inRange->end();
  inSet->end();
}

// A model evaluator whose answers the test sets: whether an expression holds an open index,
// depends on decision variables, is bound after extraction, or fails to extract.
struct ScriptedEvaluator : KivModelEvaluatorI {
  using KivModelEvaluatorI::KivModelEvaluatorI;
  bool hasNongroundTerm(KivExtractableI*) override { return nonground; }
  bool hasDecisionVar(KivExtractableI*) override { return decision; }
  bool isBound(KivExtractableI*) override { return bound; }
  void extractOne(KivExtractableI*) override {
    ++extractions;
    if (failing) throw KivWrongUsage("cannot evaluate");
  }
  bool nonground = false, decision = false, bound = false, failing = false;
  int extractions = 0;
};

TEST(QelExtractorEvaluable, TheModelEvaluatorDecidesWhetherAValueIsKnown) {
  KivEnv env;
  env.getImpl()->setEvaluatorFactory(
      [](KivEnvI* e, KivAlgorithmI*) -> KivAlgorithmI* { return new ScriptedEvaluator(e); });
  {
    ExtractingSolver cp(env.getImpl());
    KivLaQelExtractorI qel(&cp, &cp.model);
    auto* evaluator = dynamic_cast<ScriptedEvaluator*>(cp.getModelEvaluator());
    ASSERT_NE(evaluator, nullptr);
    KivIntVar x{env, 0, 3, "x"};
    KivIntExprArg sum = x + 1;
    struct Case {
      const char* what;
      bool nonground, decision, bound, failing;
      int answer;  // -1: ExtractFailure
      int extractions;
    };
    const Case cases[] = {
        {"open index, bound after extraction", true, false, true, false, 1, 1},
        {"ground: known without asking further", false, true, false, true, 1, 0},
        {"open index over decision variables", true, true, true, false, 0, 0},
        {"open index, not bound", true, false, false, false, 0, 1},
        {"a modelling-layer failure becomes an extraction failure", true, false, true, true, -1, 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      evaluator->nonground = c.nonground;
      evaluator->decision = c.decision;
      evaluator->bound = c.bound;
      evaluator->failing = c.failing;
      evaluator->extractions = 0;
      if (c.answer < 0)
        EXPECT_THROW(qel.canEvaluate(sum.getImpl()), KivAlgorithm::ExtractFailure);
      else
        EXPECT_EQ(qel.canEvaluate(sum.getImpl()), c.answer == 1);
      EXPECT_EQ(evaluator->extractions, c.extractions);
    }
    // The plain extractor takes every value as known.
    EXPECT_TRUE(cp.getLaExtractor()->canEvaluate(sum.getImpl()));
  }
  env.end();
}

TEST(QelExtractorLifetime, SetsGoWithTheExtractor) {
  KivEnv env;
  {
    ExtractingSolver cp(env.getImpl());
    auto* qel = new KivLaQelExtractorI(&cp, &cp.model);
    ASSERT_NE(qel->getQelExtractorSet(), nullptr);
    EXPECT_NE(qel->getObjectExtractorAt(KivForAllRangeI::GetTypeIndex()), nullptr);
    delete qel;
  }
  env.end();
}

}  // namespace
