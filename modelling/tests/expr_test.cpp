// Tests of the expression bases: reference counts, release, the expression handles and their
// copy-before-change rule, expression arrays and the hooks of the expression classes.
#include <gtest/gtest.h>

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/expr.h"
#include "kiv/linear_expr.h"
#include "xbase_test_support.h"

using namespace xbase_test;

namespace {

// Smallest concrete integer expression: it has no parts and evaluates to 1.0. If a counter is
// given, the destructor raises it, so the counter must outlive the object.
class IntLeaf : public KivIntExprI {
public:
  explicit IntLeaf(KivEnvI* env, int* deleted = nullptr) : KivIntExprI(env), deleted_(deleted) {}
  ~IntLeaf() override {
    if (deleted_ != nullptr) ++*deleted_;
  }
  // There is no child to pass on, but the leaf still announces itself, because a visitor may judge
  // an object in beginVisit alone.
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    visitor->endVisit(this);
  }
  KivNum eval(KivAlgorithmI*) override { return 1.0; }

private:
  int* deleted_;
};

TEST(ExprCount, EndLowersTheCountAndDestroysAtZero) {
  // Declared before env and therefore destroyed after it, so an expression destroyed while the
  // environment goes could still write to the counter.
  int deleted = 0;
  EnvHolder env;
  auto* expression = new (env.impl()) Expr(env.impl(), {}, &deleted);
  EXPECT_EQ(expression->getReferenceCount(), 0);
  expression->incrementReferenceCount();
  expression->incrementReferenceCount();
  // The count goes from 2 to 1 and the object stays alive; the second end brings it to 0 and
  // destroys it, after which the pointer must not be used.
  expression->end();
  EXPECT_EQ(expression->getReferenceCount(), 1);
  EXPECT_EQ(deleted, 0);
  expression->end();
  EXPECT_EQ(deleted, 1);

  // A temporary (count 0) goes at its first end; its parts lose their reference.
  auto* part = new (env.impl()) Expr(env.impl(), {}, &deleted);
  part->incrementReferenceCount();  // a holder besides the whole
  // Building the whole raises part from 1 to 2, while whole itself stays at 0. Ending whole raises
  // deleted from 1 to 2 and brings part back to 1, so the release below is the one that destroys
  // part.
  auto* whole = new (env.impl()) Expr(env.impl(), {part}, &deleted);
  EXPECT_EQ(part->getReferenceCount(), 2);
  whole->end();
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(part->getReferenceCount(), 1);
  part->release();
  EXPECT_EQ(deleted, 3);
}

TEST(ExprCount, ReleaseDoesNothingWhileTheEnvironmentEnds) {
  EnvHolder env;
  auto* expression = new (env.impl()) Expr(env.impl(), {});
  expression->incrementReferenceCount();
  // Set by hand to imitate an environment being torn down. In that state release leaves the count
  // at 1 instead of lowering it and destroying the object.
  env.impl()->ending = 1;
  expression->release();
  env.impl()->ending = 0;
  EXPECT_EQ(expression->getReferenceCount(), 1);
  // Sets the count to 0 without destroying anything, unlike release; the next line still reads the
  // live object.
  expression->resetReferenceCount();
  EXPECT_EQ(expression->getReferenceCount(), 0);
}

TEST(ExprCount, DefaultsOfTheBases) {
  EnvHolder env;
  auto* numeric = new (env.impl()) Expr(env.impl(), {});
  auto* integer = new (env.impl()) IntLeaf(env.impl());
  EXPECT_TRUE(numeric->isEndedByRelease());
  EXPECT_TRUE(numeric->isNumExpr());
  EXPECT_FALSE(numeric->isIntegerValued());
  EXPECT_TRUE(integer->isIntegerValued());
  // These bases answer copyForUpdate with the object itself, so a caller must not assume that it
  // received a separate copy.
  EXPECT_EQ(numeric->copyForUpdate(), numeric);
  EXPECT_EQ(integer->copyForUpdate(), integer);
  EXPECT_EQ(numeric->getConstant(), 0.0);
  EXPECT_STREQ(integer->getClassName(), "KivIntExprI");
  EXPECT_EQ(integer->getParentTypeInfo(), KivNumExprI::GetTypeInfo());
}

TEST(ExprHooks, ExpressionClassesWithoutHooksRefuseExtractionAndRemoval) {
  EnvHolder env;
  auto* numeric = new (env.impl()) Expr(env.impl(), {});
  auto* integer = new (env.impl()) IntLeaf(env.impl());
  // With no hook installed the call raises before a null algorithm or argument could matter.
  EXPECT_THROW(numeric->extractHook(nullptr, nullptr), KivAlgorithm::ExtractFailure);
  EXPECT_THROW(numeric->removeHook(nullptr, nullptr), KivAlgorithm::RemoveFailure);
  EXPECT_THROW(integer->removeHook2(nullptr, nullptr), KivAlgorithm::RemoveFailure);
  KivIntExprI::InitTypeIndex();
  EXPECT_NE(integer->getTypeIndex(), 0);
}

TEST(ExprHandles, ArgumentsTakeNoReferenceNamedHandlesTakeOne) {
  EnvHolder env;
  auto* expression = new (env.impl()) Expr(env.impl(), {});
  KivNumExprArg arg(expression);
  EXPECT_EQ(expression->getReferenceCount(), 0);
  KivNumExpr named(arg);
  EXPECT_EQ(expression->getReferenceCount(), 1);
  KivNumExpr copy(named);
  EXPECT_EQ(expression->getReferenceCount(), 2);
  // The target starts empty, so the assignment has no earlier expression to give up and just
  // raises the count from 2 to 3.
  KivNumExpr assigned;
  assigned = copy;
  EXPECT_EQ(expression->getReferenceCount(), 3);
  { KivNumExpr gone(arg); }
  EXPECT_EQ(expression->getReferenceCount(), 4);  // destroying a handle lowers nothing
  KivNumExpr fromEmpty(KivNumExprArg{});
  EXPECT_TRUE(fromEmpty.isEmpty());
}

TEST(ExprHandles, IntegerConstantHandle) {
  EnvHolder env;
  KivIntExpr five(env.handle(), 5);
  auto* term = static_cast<KivIntLinTermI*>(five.getImpl());
  // The cast above is unchecked, so the type is asserted before the members of the linear term are
  // used.
  ASSERT_TRUE(term->isType(KivIntLinTermI::GetTypeInfo()));
  EXPECT_EQ(term->getIntConstant(), 5);
  EXPECT_FALSE(term->hasTerms());
  EXPECT_EQ(term->getReferenceCount(), 1);
  KivIntExpr second(five);
  EXPECT_EQ(second.getImpl(), five.getImpl());
  EXPECT_EQ(term->getReferenceCount(), 2);

  KivNumExpr half(env.handle(), 0.5);
  EXPECT_EQ(half.getImpl()->getConstant(), 0.5);
  EXPECT_EQ(half.getImpl()->getReferenceCount(), 1);
  // An argument made from a number creates its expression and leaves it at count 1, whereas an
  // argument over an existing expression leaves that count alone.
  KivNumExprArg constant(env.handle(), 2.0);
  EXPECT_EQ(constant.getImpl()->getReferenceCount(), 1);
  // The outer parentheses keep the comma between the braces from splitting the macro's arguments.
  EXPECT_THROW((KivIntExpr{KivEnv(static_cast<KivEnvI*>(nullptr)), 1}), KivEmptyHandleException);
}

TEST(ExprHandles, EditableExpressionCopiesWhenShared) {
  EnvHolder env;
  // A linear expression that somebody holds is copied.
  auto* held = new (env.impl()) KivNumLinTermI(env.impl(), 3.0);
  // Count 1 means somebody else relies on this term. Changing it in place would alter that
  // holder's value, so the editable handle gets a copy with the constant 3.0 and a count of its
  // own.
  held->incrementReferenceCount();
  KivExpr fromHeld{KivNumExprArg(held)};
  EXPECT_NE(fromHeld.getImpl(), held);
  EXPECT_EQ(fromHeld.getImpl()->getConstant(), 3.0);
  EXPECT_EQ(fromHeld.getImpl()->getReferenceCount(), 1);
  EXPECT_EQ(held->getReferenceCount(), 1);

  // A fresh result is taken as it is.
  auto* fresh = new (env.impl()) KivNumLinTermI(env.impl(), 4.0);
  KivExpr fromFresh{KivNumExprArg(fresh)};
  EXPECT_EQ(fromFresh.getImpl(), fresh);
  EXPECT_EQ(fresh->getReferenceCount(), 1);

  // Any other expression becomes the one non-linear part of a new linear expression.
  auto* other = new (env.impl()) Expr(env.impl(), {});
  KivExpr fromOther{KivNumExprArg(other)};
  ASSERT_TRUE(fromOther.getImpl()->isType(KivNumLinTermI::GetTypeInfo()));
  EXPECT_TRUE(fromOther.getLinTerm()->hasParts());
  // The reference belongs to the new linear expression, which holds other as its part.
  EXPECT_EQ(other->getReferenceCount(), 1);

  // Copy on write: a second holder makes the next write work on a copy.
  KivExpr second(fromFresh);
  EXPECT_EQ(fresh->getReferenceCount(), 2);
  // Here fresh has two holders, so second moves to a copy with count 1 and gives up its reference,
  // which takes fresh from 2 to 1. With one holder left, the next write through fromFresh needs no
  // copy.
  KivNumLinTermI* written = second.prepareForUpdate();
  EXPECT_NE(written, fresh);
  EXPECT_EQ(fresh->getReferenceCount(), 1);
  EXPECT_EQ(written->getReferenceCount(), 1);
  EXPECT_EQ(fromFresh.prepareForUpdate(), fresh);  // the only holder now
}

TEST(ExprHandles, MakeLinTermHoldsTheExpressionAsItsPart) {
  EnvHolder env;
  auto* other = new (env.impl()) IntLeaf(env.impl());
  KivIntLinTermI* intTerm = other->makeIntLinTerm();
  EXPECT_EQ(intTerm->getIntConstant(), 0);
  EXPECT_TRUE(intTerm->hasParts());
  KivNumLinTermI* numTerm = other->makeLinTerm();
  EXPECT_EQ(numTerm->getConstant(), 0.0);
  EXPECT_TRUE(numTerm->hasParts());
  // Each of the two calls made a separate linear term, and each term holds one reference to the
  // same expression.
  EXPECT_EQ(other->getReferenceCount(), 2);
}

TEST(ExprArrays, ReleaseAllReleasesEveryElement) {
  int deleted = 0;
  EnvHolder env;
  auto* a = new (env.impl()) Expr(env.impl(), {}, &deleted);
  auto* b = new (env.impl()) Expr(env.impl(), {}, &deleted);
  b->incrementReferenceCount();  // held elsewhere too
  KivNumExprArray array(env.handle(), 0);
  array.add(KivNumExprArg(a));
  // An empty argument becomes a null element, which releaseAll has to skip.
  array.add(KivNumExprArg());
  array.add(KivNumExprArg(b));
  // Adding took a reference on each expression: a goes 0, 1, 0 and is destroyed, while b goes 1,
  // 2, 1 and survives through its other holder.
  array.releaseAll();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(b->getReferenceCount(), 1);
  // Releasing does not shorten the array; the null element counts too.
  EXPECT_EQ(array.asExtractableArray().getSize(), 3);
}

TEST(ExprErrors, OverflowExceptionCopiesItsMessage) {
  // The flag 1 asks for a private copy of the text, and copying the exception then makes a second
  // buffer.
  KivIntExpr::KivOverflowOccurred overflow("overflow occurred in addition", 1);
  KivIntExpr::KivOverflowOccurred copy(overflow);
  EXPECT_STREQ(copy.getMessage(), "overflow occurred in addition");
  EXPECT_NE(copy.getMessage(), overflow.getMessage());
}

}  // namespace
