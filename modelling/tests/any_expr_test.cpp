// Tests of the any-typed expression roots, symbol constants and the equality and inequality
// constraints of any-typed expressions.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kiv/any_expr.h"
#include "kiv/constraint.h"
#include "kiv/extractable_visitor.h"
#include "kiv/symbol_const.h"
#include "kiv/symbol_table.h"
#include "lang_test_support.h"

using lang_test::displayOf;
using lang_test::Env;

namespace {

// A copyable symbol expression that is not a constant.
class NamedSymbolExpr : public KivSymbolExprI {
public:
  NamedSymbolExpr(KivEnvI* env, const char* name, int* deleted = nullptr)
      : KivSymbolExprI(env, name), deleted_(deleted) {}
  ~NamedSymbolExpr() override {
    if (deleted_ != nullptr) ++*deleted_;
  }
  KivExtractableI* makeClone(KivEnvI* env) const override { return new (env) NamedSymbolExpr(env, getName()); }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    visitor->endVisit(this);
  }
  void display(std::ostream& os) const override { os << getName(); }

private:
  int* deleted_;
};

class TupleSetExpr : public KivTupleSetExprI {
public:
  using KivTupleSetExprI::KivTupleSetExprI;
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    visitor->endVisit(this);
  }
};

KivSymbolConstI* symbolConst(KivEnvI* env, const char* text) {
  return new (env) KivSymbolConstI(env, env->makeSymbol(text));
}

KivInt truthOf(KivExtractableI* copy) {
  EXPECT_TRUE(copy->isType(KivConstConstraintI::GetTypeInfo()));
  EXPECT_EQ(copy->getName(), nullptr);
  return static_cast<KivConstConstraintI*>(copy)->getTruthValue();
}

TEST(AnyExpr, RunTimeTypesAndAnswersWithoutWalking) {
  Env env;
  auto* set = new (env.impl()) TupleSetExpr(env, "s");
  auto* symbol = new (env.impl()) NamedSymbolExpr(env, "x");
  EXPECT_STREQ(set->getClassName(), "KivTupleSetExprI");
  EXPECT_TRUE(set->isType(KivSchemaExprI::GetTypeInfo()));
  EXPECT_EQ(set->getParentTypeInfo(), KivSchemaExprI::GetTypeInfo());
  EXPECT_EQ(KivCallTypeToken(KivSchemaExprI::GetTypeInfo()), KivAnyExprI::GetTypeInfo());
  EXPECT_EQ(KivCallTypeToken(KivSymbolExprI::GetTypeInfo()), KivAnyExprI::GetTypeInfo());
  EXPECT_EQ(KivCallTypeToken(KivAnyExprI::GetTypeInfo()), KivExtractableI::GetTypeInfo());
  EXPECT_STREQ(set->getName(), "s");
  EXPECT_EQ(set->getSchema(), nullptr);
  EXPECT_EQ(set->getReferenceCount(), 0);
  for (KivAnyExprI* e : {static_cast<KivAnyExprI*>(set), static_cast<KivAnyExprI*>(symbol)}) {
    EXPECT_FALSE(e->isGround());
    EXPECT_FALSE(e->hasDecisionVar());
    EXPECT_TRUE(e->isAnyExpr());
    EXPECT_TRUE(e->isEndedByRelease());
  }
  EXPECT_THROW(set->makeClone(env), KivExtractable::NoCloneMechanismException);
}

TEST(AnyExpr, EndingReleasesOneReference) {
  Env env;
  int deleted = 0;
  auto* x = new (env.impl()) NamedSymbolExpr(env, "x", &deleted);
  x->incrementReferenceCount();
  x->incrementReferenceCount();
  x->end();
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(x->getReferenceCount(), 1);
  x->resetReferenceCount();
  EXPECT_EQ(x->getReferenceCount(), 1);
  x->release();
  EXPECT_EQ(deleted, 1);
}

TEST(AnyExpr, SymbolConstants) {
  Env env;
  Env other;
  KivSymbolConstI* a = symbolConst(env, "a");
  EXPECT_EQ(displayOf(a), "a");
  EXPECT_EQ(a->makeClone(env), a);
  auto* copy = static_cast<KivSymbolConstI*>(other.impl()->getCopy(a));
  EXPECT_NE(copy, a);
  EXPECT_EQ(copy->getEnv(), other.impl());
  EXPECT_EQ(copy->getSymbol(), a->getSymbol());
  KivSymbolConstI* none = new (env.impl()) KivSymbolConstI(env, nullptr);
  EXPECT_EQ(displayOf(none), "(null)");
  std::ostringstream os;
  os << KivSymbol(nullptr) << *env.impl()->makeSymbol("t");
  EXPECT_EQ(os.str(), "t");
}

TEST(AnyExpr, EqualityCopiesFoldToConstantsWhereTheyCan) {
  Env env;
  Env target;
  KivSymbolConstI* a = symbolConst(env, "a");
  KivSymbolConstI* a2 = symbolConst(env, "a");
  KivSymbolConstI* b = symbolConst(env, "b");
  auto* x = new (env.impl()) NamedSymbolExpr(env, "x");
  auto* y = new (env.impl()) NamedSymbolExpr(env, "y");

  auto* self = new (env.impl()) KivAnyEqI(env, x, x, "self");
  EXPECT_EQ(truthOf(target.impl()->getCopy(self)), 1);
  EXPECT_EQ(truthOf(target.impl()->getCopy(new (env.impl()) KivAnyEqI(env, a, a2, "aa"))), 1);
  EXPECT_EQ(truthOf(target.impl()->getCopy(new (env.impl()) KivAnyEqI(env, a, b, "ab"))), 0);

  auto* eq = new (env.impl()) KivAnyEqI(env, x, y, "xy");
  auto* eqCopy = static_cast<KivAnyEqI*>(target.impl()->getCopy(eq));
  ASSERT_TRUE(eqCopy->isType(KivAnyEqI::GetTypeInfo()));
  EXPECT_STREQ(eqCopy->getName(), "xy");
  EXPECT_EQ(eqCopy->getEnv(), target.impl());
  EXPECT_STREQ(eqCopy->getLeft()->getName(), "x");
  EXPECT_EQ(eqCopy->getLeft()->getReferenceCount(), 1);

  // Copies into the same environment: the constants copy to themselves and fold after copying.
  EXPECT_EQ(truthOf(env.impl()->getCopy(new (env.impl()) KivAnyEqI(env, a, b))), 0);

  auto* neq = new (env.impl()) KivAnyNeqI(env, a, a2, "n");
  auto* neqCopy = static_cast<KivAnyNeqI*>(target.impl()->getCopy(neq));
  ASSERT_TRUE(neqCopy->isType(KivAnyNeqI::GetTypeInfo()));
  EXPECT_STREQ(neqCopy->getName(), "n");
  EXPECT_EQ(displayOf(neqCopy), "(a != a)");
}

TEST(AnyExpr, ComparisonsHoldReferencesAndDisplay) {
  Env env;
  int deleted = 0;
  auto* x = new (env.impl()) NamedSymbolExpr(env, "x", &deleted);
  auto* y = new (env.impl()) NamedSymbolExpr(env, "y", &deleted);
  auto* eq = new (env.impl()) KivAnyEqI(env, x, y);
  auto* neq = new (env.impl()) KivAnyNeqI(env, x, y);
  EXPECT_EQ(displayOf(eq), "(x == y)");
  EXPECT_EQ(displayOf(neq), "(x != y)");
  EXPECT_STREQ(eq->getClassName(), "KivAnyEqI");
  EXPECT_EQ(eq->getParentTypeInfo(), KivConstraintI::GetTypeInfo());
  EXPECT_TRUE(eq->isConstraint());
  EXPECT_EQ(x->getReferenceCount(), 2);
  neq->end();
  EXPECT_EQ(x->getReferenceCount(), 1);
  EXPECT_EQ(deleted, 0);
  eq->end();
  EXPECT_EQ(deleted, 2);
}

TEST(AnyExpr, EvalAsksTheDefaultEvaluator) {
  Env env;
  auto* eq = new (env.impl()) KivAnyEqI(env, symbolConst(env, "a"), symbolConst(env, "b"));
  try {
    eq->eval(nullptr);
    FAIL();
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "can not call KivModelEvaluatorI::evaluate");
  }
}

}  // namespace
