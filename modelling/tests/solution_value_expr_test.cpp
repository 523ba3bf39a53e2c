// Tests of the dual, slack and reduced-cost expressions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/any_expr.h"
#include "kiv/extractable_visitor.h"
#include "kiv/index_expr.h"
#include "kiv/solution_value_expr.h"
#include "kiv/variables.h"
#include "lang_test_support.h"
#include "modelling_test_support.h"

using lang_test::displayOf;
using lang_test::Env;

namespace {

using kiv_test::messageOf;

// Checks the text, class name and reference counts of the three expressions, then how they refuse
// an empty argument, present their argument to a visitor and release it.
TEST(SolutionValueExpr, DisplayEvalAndBuilders) {
  Env env;
  auto* c = new (env.impl())
      KivAnyEqI(env, new (env.impl()) KivSymbolIndexI(env, "s"), new (env.impl()) KivSymbolIndexI(env, "t"), "c");
  KivNumVar x(env.handle(), 0, 10, "x");
  KivNumExprArg dual = KivDual(KivConstraint(c));
  KivNumExprArg slack = KivSlack(KivConstraint(c));
  KivNumExprArg reducedCost = KivReducedCost(x);
  EXPECT_EQ(displayOf(dual.getImpl()), "dual((s == t))");
  EXPECT_EQ(displayOf(slack.getImpl()), "slack((s == t))");
  // The expected text ends with a space after the closing parenthesis, unlike the dual and slack
  // texts.
  EXPECT_EQ(displayOf(reducedCost.getImpl()), "reducedCost(" + displayOf(x.getImpl()) + ") ");
  EXPECT_STREQ(dual.getImpl()->getClassName(), "KivDualExprI");
  EXPECT_STREQ(slack.getImpl()->getClassName(), "KivSlackExprI");
  EXPECT_STREQ(reducedCost.getImpl()->getClassName(), "KivReducedCostExprI");
  EXPECT_EQ(dual.getImpl()->getName(), nullptr);
  // The dual and the slack hold one reference each; the temporary KivConstraint handles add
  // nothing that lasts.
  EXPECT_EQ(c->getReferenceCount(), 2);
  // The handle x is still alive here, so a count of 1 means that only the reduced cost is counted.
  EXPECT_EQ(x.getImpl()->getReferenceCount(), 1);
  for (const KivNumExprArg& e : {dual, slack, reducedCost})
    EXPECT_EQ(messageOf([&] { e.getImpl()->eval(nullptr); }), "IMPLEMENT ME");

  // One text serves all three builders, although two are given an integer expression handle and
  // one a numeric one.
  const std::string empty = "ASSERT FAILED: accessing KivExtractable through 0 handle";
  EXPECT_EQ(messageOf([] { KivDual(KivIntExprArg()); }), empty);
  EXPECT_EQ(messageOf([] { KivSlack(KivIntExprArg()); }), empty);
  EXPECT_EQ(messageOf([] { KivReducedCost(KivNumExprArg()); }), empty);

  struct Names : KivExtractableVisitor {
    void beginVisit(KivExtractableI*) override { calls.push_back("begin"); }
    // Storing getName() as a std::string needs a non-null name. That holds here because the one
    // child visited is the variable "x".
    void visitChild(KivExtractableI*, KivExtractableI* child) override { calls.push_back(child->getName()); }
    void endVisit(KivExtractableI*) override { calls.push_back("end"); }
    std::vector<std::string> calls;
  } visitor;
  reducedCost.getImpl()->visitSubExtractables(&visitor);
  EXPECT_EQ(visitor.calls, (std::vector<std::string>{"begin", "x", "end"}));

  // Destruction gives the references back; variables and constraints are not ended by that.
  reducedCost.getImpl()->end();
  EXPECT_FALSE(x.getImpl()->isEnded());
  dual.getImpl()->end();
  EXPECT_FALSE(c->isEnded());
}

// Copies expressions into a second environment, where the argument has to be copied along with the
// expression.
TEST(SolutionValueExpr, CopiesStandForTheCopiedArgument) {
  Env env;
  Env target;
  auto* c = new (env.impl())
      KivAnyEqI(env, new (env.impl()) KivSymbolIndexI(env, "s"), new (env.impl()) KivSymbolIndexI(env, "t"), "c");
  KivNumVar x(env.handle(), 0, 10, "x");
  auto* slack = static_cast<KivSlackExprI*>(KivSlack(KivConstraint(c)).getImpl());
  auto* copy = static_cast<KivSlackExprI*>(target.impl()->getCopy(slack));
  EXPECT_EQ(copy->getEnv(), target.impl());
  EXPECT_EQ(copy->getArgument()->getEnv(), target.impl());
  EXPECT_STREQ(copy->getArgument()->getName(), "c");
  // The copied constraint is referenced by the copied slack alone; references held in the source
  // environment do not carry over.
  EXPECT_EQ(copy->getArgument()->getReferenceCount(), 1);
  auto* rc = static_cast<KivReducedCostExprI*>(target.impl()->getCopy(KivReducedCost(x).getImpl()));
  // The expected text is built from the copy's own argument, so the check does not depend on how a
  // copied variable is displayed.
  EXPECT_EQ(displayOf(rc), "reducedCost(" + displayOf(rc->getArgument()) + ") ");
  auto* dual = static_cast<KivDualExprI*>(target.impl()->getCopy(KivDual(KivConstraint(c)).getImpl()));
  // The static_cast above checks nothing at run time, so the type is confirmed here.
  EXPECT_TRUE(dual->isType(KivDualExprI::GetTypeInfo()));
}

}  // namespace
