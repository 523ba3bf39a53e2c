// Tests of piecewise-linear functions over comprehensions.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "fake_evaluator.h"
#include "kiv/aggregate_pwl.h"
#include "kiv/collection_expr.h"
#include "kiv/env_id_table.h"
#include "kiv/extractable_visitor.h"
#include "kiv/index_expr.h"
#include "kiv/ranges.h"
#include "lang_test_support.h"
#include "modelling_test_support.h"

using lang_test::displayOf;
using lang_test::Env;
using lang_test::FakeEvaluator;

namespace {

using kiv_test::messageOf;

// Holds the handles a piecewise function needs and a comprehension with one generator, i over the
// range 0 to 2. The comprehension is a raw pointer that gets its first counted reference when
// build() makes a function from it.
struct PwlFixture {
  explicit PwlFixture(KivEnvI* env)
      : i(KivEnv(env), "i"),
        x(KivEnv(env), "x"),
        breakpoint(KivEnv(env), "b"),
        slope(KivEnv(env), "s"),
        finalSlope(KivEnv(env), "f"),
        anchorX(KivEnv(env), "ax"),
        anchorY(KivEnv(env), "ay") {
    auto* range = new (env) KivIntRangeI(env, 0, 2);
    KivExtractableArray generators(KivEnv(env), 1);
    generators[0] = KivExtractable(i.getImpl()->makeGenerator(new (env) KivIntCollectionConstI(env, range, 1)));
    comprehension = new (env) KivComprehensionI(env, generators);
  }
  KivNumExprArg build() const {
    return KivPiecewiseLinear(x, comprehension, breakpoint, slope, finalSlope, anchorX, anchorY);
  }
  KivIntIndex i;
  KivNumIndex x, breakpoint, slope, finalSlope, anchorX, anchorY;
  KivComprehensionI* comprehension;
};

// A function node answering 2x + 1.
class LineNode : public KivEvalAggregatePwlI {
public:
  // Passes a null second argument to the base, which is enough here because valueAt() answers from
  // its argument alone.
  explicit LineNode(KivAdvModelEvaluatorI* evaluator) : KivEvalAggregatePwlI(evaluator, nullptr) {}
  KivNum valueAt(KivNum at) override { return 2 * at + 1; }
  // The range operations are not used here: the line over the whole axis.
  bool isBound() override { return false; }
  void getRange(KivNum& lb, KivNum& ub) override {
    lb = getMin();
    ub = getMax();
  }
  KivNum getMin() override { return -std::numeric_limits<KivNum>::infinity(); }
  KivNum getMax() override { return std::numeric_limits<KivNum>::infinity(); }
  void setMin(KivNum) override {}
  void setMax(KivNum) override {}
  void setRange(KivNum, KivNum) override {}
};

// A piecewise function of another kind (no copy of its own).
class OtherPwl : public KivAggregatePwlExprI {
public:
  // Declares neither runtime type information nor extractable hooks of its own, so it answers with
  // those of its base class. The copy test depends on that.
  OtherPwl(KivEnvI* env, KivNumExprI* x, KivComprehensionI* c) : KivAggregatePwlExprI(env, x, c) {}
  KivNum eval(KivAlgorithmI*) override { return 0; }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    visitor->endVisit(this);
  }
};

TEST(AggregatePwl, BuilderChecksEveryExpressionButTheComprehension) {
  Env env;
  PwlFixture f(env);
  // The mark is read after the fixture is complete, so a later rise could come only from the
  // refused calls below.
  KivInt before = env.impl()->getIdTable()->getHighWater();
  EXPECT_EQ(messageOf([&] {
              KivPiecewiseLinear(f.x, f.comprehension, f.breakpoint, f.slope, KivNumExprArg(), f.anchorX, f.anchorY);
            }),
            "Using empty handle in aggregate KivPiecewiseLinear");
  EXPECT_EQ(messageOf([&] {
              KivPiecewiseLinear(KivNumExprArg(), f.comprehension, f.breakpoint, f.slope, f.finalSlope, f.anchorX,
                                 f.anchorY);
            }),
            "Using empty handle in aggregate KivPiecewiseLinear");
  EXPECT_EQ(env.impl()->getIdTable()->getHighWater(), before);  // nothing made

  auto* pwl = static_cast<KivAggregateSlopesPwlExprI*>(f.build().getImpl());
  EXPECT_EQ(pwl->getName(), nullptr);
  // The fixture holds the comprehension by raw pointer, so the single reference is the function's
  // own.
  EXPECT_EQ(f.comprehension->getReferenceCount(), 1);
  // One reference belongs to the fixture's handle and one to the function.
  EXPECT_EQ(f.x.getImpl()->getReferenceCount(), 2);
  EXPECT_EQ(f.anchorY.getImpl()->getReferenceCount(), 2);
  EXPECT_TRUE(pwl->isAggregate());
  EXPECT_TRUE(pwl->isNonground());
  // The slope is written before the breakpoint.
  EXPECT_EQ(displayOf(pwl), "piecewise{ forall(i in KivIntCollectionConstI [0 ,2]) s -> b ; f}(ax,ay) x");

  // Logs the visit as text. An unnamed child such as the comprehension is logged by its class
  // name, the index children by their names.
  struct Names : KivExtractableVisitor {
    void beginVisit(KivExtractableI*) override { calls.push_back("begin"); }
    void visitChild(KivExtractableI*, KivExtractableI* child) override {
      calls.push_back(child->getName() != nullptr ? child->getName() : child->getClassName());
    }
    void endVisit(KivExtractableI*) override { calls.push_back("end"); }
    std::vector<std::string> calls;
  } visitor;
  pwl->visitSubExtractables(&visitor);
  // Visitors get the breakpoint before the slope, the opposite of the display order, so the two
  // orders must be kept apart when either changes.
  EXPECT_EQ(visitor.calls,
            (std::vector<std::string>{"begin", "x", "KivComprehensionI", "b", "s", "f", "ax", "ay", "end"}));

  // Ending the function gives back its references, which leaves the handles' own count of one.
  pwl->end();
  EXPECT_EQ(f.x.getImpl()->getReferenceCount(), 1);
  EXPECT_EQ(f.slope.getImpl()->getReferenceCount(), 1);
}

TEST(AggregatePwl, CopiesOfSlopesFunctionsOnly) {
  Env env;
  Env target;
  PwlFixture f(env);
  auto* pwl = static_cast<KivAggregateSlopesPwlExprI*>(f.build().getImpl());
  // The copy belongs to the target environment, with a comprehension of its own that only the copy
  // refers to. Equal display text shows that the structure survived.
  auto* copy = static_cast<KivAggregateSlopesPwlExprI*>(target.impl()->getCopy(pwl));
  EXPECT_EQ(copy->getEnv(), target.impl());
  EXPECT_STREQ(copy->getAnchorX()->getName(), "ax");
  EXPECT_EQ(copy->getComprehension()->getReferenceCount(), 1);
  EXPECT_EQ(displayOf(copy), displayOf(pwl));

  auto* other = new (env.impl()) OtherPwl(env, f.x.getImpl(), f.comprehension);
  // Without a clone operation of its own the class cannot be copied, and getCopy() throws rather
  // than making a copy of the base type.
  EXPECT_THROW(target.impl()->getCopy(other), KivExtractable::NoCloneMechanismException);
  // The reported name is the base's, since OtherPwl registers none.
  EXPECT_STREQ(other->getClassName(), "KivAggregatePwlExprI");
}

TEST(AggregatePwl, EvalAsksTheEvaluatorsFunctionNode) {
  Env env;
  PwlFixture f(env);
  // The evaluated point is a constant expression, not the fixture's index x, so it has a value
  // without any substitution.
  KivNumExpr x(env.handle(), 3.0);
  auto* pwl = static_cast<KivAggregateSlopesPwlExprI*>(
      KivPiecewiseLinear(x, f.comprehension, f.breakpoint, f.slope, f.finalSlope, f.anchorX, f.anchorY).getImpl());
  // No evaluator, then an evaluator without a node for the function: KivNotImplemented.
  const std::string text = "KivAggregateSlopesPwlExprI::eval not implemented";
  EXPECT_EQ(messageOf([&] { pwl->eval(nullptr); }), text);
  FakeEvaluator* evaluator = FakeEvaluator::Install(env);
  EXPECT_EQ(messageOf([&] { pwl->eval(evaluator); }), text);
  // messageOf() compares only the text, so the call is repeated to check the exception type.
  EXPECT_THROW(pwl->eval(evaluator), KivNotImplemented);
  evaluator->installNode(pwl, std::make_unique<LineNode>(evaluator));
  // The installed node receives the value of x, 3, and answers 2 * 3 + 1 = 7.
  EXPECT_EQ(pwl->eval(evaluator), 7.0);
}

}  // namespace
