// Tests of the ownership tools: the owning guard, the operand reference and the expression node
// bases. A build that fails half way leaves no object behind and takes no reference.
#include <gtest/gtest.h>

#include <stdexcept>

#include "kiv/arith_expr.h"
#include "kiv/array.h"
#include "kiv/array_functions.h"
#include "kiv/comparison.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/expr_node.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/owned.h"
#include "kiv/variables.h"
#include "modelling_test_support.h"
#include "xbase_test_support.h"

using namespace xbase_test;

namespace {

// Live (registered, not ended) extractables of an environment.
int liveCount(KivEnvI* env) {
  const KivEnvIdTable* ids = env->getIdTable();
  int live = 0;
  for (KivInt id = 0; id < ids->getHighWater(); ++id)
    if (ids->get(id) != nullptr) ++live;
  return live;
}

// A numeric leaf that copies itself (no folding into constants).
class CopyableLeafI : public KivNumExprI {
public:
  CopyableLeafI(KivEnvI* env, KivNum value) : KivNumExprI(env), value_(value) {}
  KivExtractableI* makeClone(KivEnvI* env) const override { return new (env) CopyableLeafI(env, value_); }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    visitor->endVisit(this);
  }
  KivNum eval(KivAlgorithmI*) override { return value_; }

private:
  KivNum value_;
};

KivNumExprI* leaf(KivEnvI* env, KivNum value) { return new (env) CopyableLeafI(env, value); }

// Live extractables of an environment whose run-time class is exactly `type`.
int liveOfType(KivEnvI* env, KivTypeToken type) {
  const KivEnvIdTable* ids = env->getIdTable();
  int live = 0;
  for (KivInt id = 0; id < ids->getHighWater(); ++id)
    if (const KivExtractableI* e = ids->get(id); e != nullptr && e->getTypeInfo() == type) ++live;
  return live;
}

// A constraint without a clone.
class UncopyableConstraintI : public KivConstraintI {
public:
  explicit UncopyableConstraintI(KivEnvI* env) : KivConstraintI(env) {}
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    visitor->endVisit(this);
  }
  KivNum eval(KivAlgorithmI*) override { return 1.0; }
};

TEST(OwnedGuard, DeletesOnUnwindAndForgetsWhatItHandedOver) {
  CountingAllocator allocator;
  try {
    KivOwned<KivArrayI> guarded(new (&allocator) KivArrayI(&allocator, 4, sizeof(KivInt)));
    EXPECT_GT(allocator.outstanding(), 0u);
    throw std::runtime_error("failed half way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(allocator.outstanding(), 0u);

  KivArrayI* kept = nullptr;
  {
    KivOwned<KivArrayI> guarded(new (&allocator) KivArrayI(&allocator, 4, sizeof(KivInt)));
    KivOwned<KivArrayI> moved(std::move(guarded));
    EXPECT_EQ(guarded.get(), nullptr);
    kept = moved.release();
  }
  EXPECT_GT(allocator.outstanding(), 0u);
  delete kept;
  EXPECT_EQ(allocator.outstanding(), 0u);
  EXPECT_EQ(allocator.badFrees, 0);
}

TEST(OwnedGuard, BlockOfEnvironmentMemory) {
  EnvHolder env;
  int* handed = nullptr;
  {
    KivOwnedBlock<int> block(env.impl(), 8);
    for (KivInt i = 0; i < block.getCount(); ++i) block[i] = static_cast<int>(i);
    handed = block.release();
  }
  EXPECT_EQ(handed[7], 7);
  KivEnvFreeBlock(env.impl(), handed, KivOwnedBlock<int>::bytes(8));
  // A block that is not handed over goes back to the environment (checked by the sanitizers).
  EXPECT_THROW(
      {
        KivOwnedBlock<int> block(env.impl(), 8);
        throw std::runtime_error("failed half way");
      },
      std::runtime_error);
}

TEST(OperandRef, HoldsAReferenceAndReleasesTheLastOne) {
  EnvHolder env;
  int deleted = 0;
  auto* operand = new (env.impl()) Expr(env.impl(), {}, &deleted);
  {
    KivOperandRef<KivNumExprI> first(operand);
    {
      KivOperandRef<KivNumExprI> second(operand);
      EXPECT_EQ(operand->getReferenceCount(), 2);
    }
    EXPECT_EQ(operand->getReferenceCount(), 1);
    EXPECT_EQ(deleted, 0);
  }
  EXPECT_EQ(deleted, 1);  // nobody held the temporary any more

  auto* kept = new (env.impl()) Expr(env.impl(), {}, &deleted);
  {
    KivOperandRef<KivNumExprI> handed(kept);
    EXPECT_EQ(handed.release(), kept);
  }
  EXPECT_EQ(kept->getReferenceCount(), 1);  // the new holder counts it
  {
    KivOperandRef<KivNumExprI> dropped(kept);
    dropped.letGo();
  }
  EXPECT_EQ(kept->getReferenceCount(), 1);
  EXPECT_EQ(deleted, 1);

  // reset takes the new reference before it releases the old one: resetting to the same operand
  // keeps it alive.
  KivOperandRef<KivNumExprI> held(new (env.impl()) Expr(env.impl(), {}, &deleted));
  held.reset(held.get());
  EXPECT_EQ(held->getReferenceCount(), 1);
  held.reset();
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(held.get(), nullptr);
}

TEST(OperandRef, AdoptsAReferenceAlreadyTakenAndReleasesItOnUnwind) {
  EnvHolder env;
  int deleted = 0;
  auto* operand = new (env.impl()) Expr(env.impl(), {}, &deleted);
  operand->incrementReferenceCount();  // the reference a holder took earlier
  EXPECT_THROW(
      {
        auto adopted = KivOperandRef<KivNumExprI>::adopt(operand);
        EXPECT_EQ(operand->getReferenceCount(), 1);
        throw std::runtime_error("announcing failed");
      },
      std::runtime_error);
  EXPECT_EQ(deleted, 1);
  { auto none = KivOperandRef<KivNumExprI>::adopt(nullptr); }
}

// A base whose construction fails after the extractable was registered.
class FailingBaseI : public KivNumExprI {
public:
  explicit FailingBaseI(KivEnvI* env) : KivNumExprI(env) { throw std::runtime_error("base failed"); }
  KivNum eval(KivAlgorithmI*) override { return 0.0; }
};

class FailingUnaryI : public KivUnaryNodeI<FailingUnaryI, FailingBaseI> {
public:
  FailingUnaryI(KivEnvI* env, KivNumExprI* expr) : KivUnaryNodeI(env, expr) {}
};

class FailingBinaryI : public KivBinaryNodeI<FailingBinaryI, FailingBaseI> {
public:
  FailingBinaryI(KivEnvI* env, KivNumExprI* left, KivNumExprI* right) : KivBinaryNodeI(env, left, right) {}
};

TEST(ExprNode, ANodeWhoseConstructionFailsTakesNothing) {
  EnvHolder env;
  int deleted = 0;
  auto* a = new (env.impl()) Expr(env.impl(), {}, &deleted);
  auto* b = new (env.impl()) Expr(env.impl(), {}, &deleted);
  const int before = liveCount(env.impl());
  EXPECT_THROW(new (env.impl()) FailingUnaryI(env.impl(), a), std::runtime_error);
  EXPECT_THROW(new (env.impl()) FailingBinaryI(env.impl(), a, b), std::runtime_error);
  EXPECT_EQ(liveCount(env.impl()), before);
  EXPECT_EQ(a->getReferenceCount(), 0);
  EXPECT_EQ(b->getReferenceCount(), 0);
  EXPECT_EQ(deleted, 0);  // the caller still holds its temporaries
}

// Copying the node into the target fails for want of a clone, and the target has as many live
// objects as before and no copy recorded.
void expectCopyFailsLeavingNothing(KivEnvI* target, const char* name, KivNumExprI* node) {
  SCOPED_TRACE(name);
  const int before = liveCount(target);
  EXPECT_THROW(target->getCopy(node), KivExtractable::NoCloneMechanismException);
  EXPECT_EQ(liveCount(target), before);
  EXPECT_EQ(target->getCopyCount(), 0);
}

// Clones into another environment whose last operand cannot be copied (Expr has no clone): the
// copies made before the failure are gone again, and the source keeps its counts.
TEST(ExprNode, ACloneThatFailsHalfWayLeavesNothingBehind) {
  EnvHolder source;
  EnvHolder target;
  KivEnvI* s = source.impl();
  auto* uncopyable = new (s) Expr(s, {});
  struct Case {
    const char* name;
    KivNumExprI* node;
  };
  auto* inner = new (s) KivNumTimesCstI(s, leaf(s, 2.0), 3.0);
  KivArrayI* elements = KivNumExprArray(KivEnv(s), 0).getImpl();
  KivNumExprArray(elements).add(leaf(s, 1.0));
  KivNumExprArray(elements).add(new (s) KivNumDivCstI(s, leaf(s, 4.0), 2.0));
  KivNumExprArray(elements).add(uncopyable);
  const Case cases[] = {
      {"binary", new (s) KivNumTimesI(s, inner, uncopyable)},
      {"binary right first folded away", new (s) KivNumDivI(s, new (s) KivNumTimesCstI(s, inner, 1.5), uncopyable)},
      {"unary over a binary", new (s) KivNumDivCstI(s, new (s) KivNumTimesI(s, leaf(s, 5.0), uncopyable), 2.0)},
      {"n-ary", new (s) KivNumMaxArrayI(s, elements)},
      {"n-ary below a binary", new (s) KivNumTimesI(s, leaf(s, 6.0),
                                                    new (s) KivNumMinArrayI(s,
                                                                            [&] {
                                                                              KivNumExprArray more(KivEnv(s), 0);
                                                                              more.add(leaf(s, 7.0));
                                                                              more.add(uncopyable);
                                                                              return more.getImpl();
                                                                            }()))},
  };
  const KivInt innerCount = inner->getReferenceCount();
  for (const Case& c : cases) expectCopyFailsLeavingNothing(target.impl(), c.name, c.node);
  EXPECT_EQ(inner->getReferenceCount(), innerCount);
}

// The same over long chains of operator nodes, which are copied from their far end by one walk: a
// failure at the top, at the far end or in the middle of the chain leaves no copy behind, and a
// quotient whose dividend copies to 0 asks for no copy of its divisor however deep it lies.
TEST(ExprNode, LongChainCopiesThatFailLeaveNothingBehind) {
  constexpr int Links = 100000;
  EnvHolder source;
  EnvHolder target;
  KivEnvI* s = source.impl();
  auto* uncopyable = new (s) Expr(s, {});
  // Alternating products and scalings over `bottom`, each product with a leaf of its own.
  auto chainOver = [&](KivNumExprI* bottom) {
    KivNumExprI* chain = bottom;
    for (int i = 0; i < Links; ++i)
      chain = i % 2 == 0 ? static_cast<KivNumExprI*>(new (s) KivNumTimesI(s, chain, leaf(s, 2.0)))
                         : new (s) KivNumTimesCstI(s, chain, 0.5);
    return chain;
  };
  KivNumExprI* sound = chainOver(leaf(s, 3.0));
  auto* middle = new (s) KivNumTimesI(s, sound, new (s) KivNumDivI(s, leaf(s, 1.0), uncopyable));
  struct Case {
    const char* name;
    KivNumExprI* node;
  };
  const Case cases[] = {
      {"at the top", new (s) KivNumDivI(s, sound, uncopyable)},
      {"at the far end", chainOver(new (s) KivNumTimesI(s, leaf(s, 1.0), uncopyable))},
      {"in the middle", chainOver(middle)},
  };
  for (const Case& c : cases) expectCopyFailsLeavingNothing(target.impl(), c.name, c.node);
  auto* copy = static_cast<KivNumExprI*>(target.impl()->getCopy(sound));
  EXPECT_EQ(copy->eval(nullptr), 3.0);

  KivNumExprI* folded = chainOver(new (s) KivNumDivI(s, new (s) KivNumLinTermI(s, 0.0), uncopyable));
  auto* zero = static_cast<KivNumExprI*>(target.impl()->getCopy(folded));
  EXPECT_EQ(zero->eval(nullptr), 0.0);
}

TEST(ExprNode, ClonesShareCopiesAndCountThem) {
  EnvHolder source;
  EnvHolder target;
  KivEnvI* s = source.impl();
  auto* shared = new (s) KivNumTimesCstI(s, new (s) KivNumTimesI(s, leaf(s, 2.0), leaf(s, 3.0)), 4.0);
  KivNumExprArray elements(KivEnv(s), 0);
  elements.add(shared);
  elements.add(new (s) KivNumDivCstI(s, shared, 2.0));
  auto* node = new (s) KivNumTimesI(s, shared, new (s) KivNumMaxArrayI(s, elements.getImpl()));
  auto* copy = static_cast<KivNumTimesI*>(target.impl()->getCopy(node));
  ASSERT_NE(copy, nullptr);
  auto* sharedCopy = static_cast<KivNumTimesCstI*>(copy->getLeft());
  auto* maxCopy = static_cast<KivNumMaxArrayI*>(copy->getRight());
  EXPECT_EQ(maxCopy->getElement(0), sharedCopy);
  EXPECT_EQ(static_cast<KivNumDivCstI*>(maxCopy->getElement(1))->getExpr(), sharedCopy);
  EXPECT_EQ(sharedCopy->getReferenceCount(), 3);  // the product, the array and the quotient
  EXPECT_EQ(sharedCopy->getValue(), 4.0);
  EXPECT_EQ(maxCopy->getReferenceCount(), 1);
  EXPECT_EQ(copy->eval(nullptr), 24.0 * 24.0);
}

// A copied decision variable is counted once by each node of the copy that holds it, whether the
// node is an arithmetic node (unary or binary) or a comparison.
// Two decision variables in a source environment, and a target environment for the copies.
class ExprNodeOverVars : public testing::Test {
protected:
  EnvHolder source;
  EnvHolder target;
  KivEnvI* s = source.impl();
  KivNumVar x{source.handle(), 0, 10, "x"};
  KivNumVar y{source.handle(), 0, 10, "y"};
};

TEST_F(ExprNodeOverVars, ClonesCountDecisionVariableCopiesOncePerHolder) {
  KivNumExprI* xi = x.getImpl();
  KivNumExprI* yi = y.getImpl();
  auto* sharedByTwo = new (s) KivNumTimesI(s, new (s) KivNumTimesCstI(s, xi, 3.0), xi);
  struct Case {
    const char* name;
    KivExtractableI* node;
    KivExtractableI* (*copiedVar)(KivExtractableI*);
    KivInt count;
  };
  const Case cases[] = {
      {"binary", new (s) KivNumTimesI(s, xi, leaf(s, 2.0)),
       [](KivExtractableI* c) -> KivExtractableI* { return static_cast<KivNumTimesI*>(c)->getLeft(); }, 1},
      {"binary right", new (s) KivNumDivI(s, leaf(s, 2.0), yi),
       [](KivExtractableI* c) -> KivExtractableI* { return static_cast<KivNumDivI*>(c)->getRight(); }, 1},
      {"unary", new (s) KivNumTimesCstI(s, xi, 3.0),
       [](KivExtractableI* c) -> KivExtractableI* { return static_cast<KivNumTimesCstI*>(c)->getExpr(); }, 1},
      {"comparison", new (s) KivNumLeI(s, xi, yi),
       [](KivExtractableI* c) -> KivExtractableI* { return static_cast<KivNumLeI*>(c)->getLeft(); }, 1},
      {"two holders in one copy", sharedByTwo,
       [](KivExtractableI* c) -> KivExtractableI* { return static_cast<KivNumTimesI*>(c)->getRight(); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvHolder fresh;
    KivExtractableI* copy = fresh.impl()->getCopy(c.node);
    ASSERT_NE(copy, nullptr);
    KivExtractableI* var = c.copiedVar(copy);
    ASSERT_TRUE(var->isType(KivNumVarI::GetTypeInfo()));
    EXPECT_EQ(var->getEnv(), fresh.impl());
    EXPECT_EQ(var->getReferenceCount(), c.count);
  }
}

// Negations and implications refer to their member constraints without counting them: ending the
// node leaves the members as they were, and the clone refers to the members' copies.
TEST_F(ExprNodeOverVars, LogicalNodesReferToMemberConstraintsUncounted) {
  auto* a = new (s) KivNumLeI(s, x.getImpl(), y.getImpl());
  auto* b = new (s) KivNumGeI(s, x.getImpl(), y.getImpl());
  auto* negation = new (s) KivNotI(s, a, "not a");
  auto* implication = new (s) KivIfThenI(s, a, b, "a implies b");
  EXPECT_EQ(negation->getNegated(), a);
  EXPECT_STREQ(negation->getName(), "not a");
  EXPECT_EQ(implication->getLeft(), a);
  EXPECT_EQ(implication->getRight(), b);
  EXPECT_STREQ(implication->getName(), "a implies b");
  const KivInt countA = a->getReferenceCount();
  const KivInt countB = b->getReferenceCount();

  auto* notCopy = static_cast<KivNotI*>(target.impl()->getCopy(negation));
  ASSERT_EQ(notCopy->getTypeInfo(), KivNotI::GetTypeInfo());
  EXPECT_EQ(notCopy->getNegated()->getEnv(), target.impl());
  EXPECT_EQ(notCopy->getNegated()->getTypeInfo(), KivNumLeI::GetTypeInfo());
  auto* ifCopy = static_cast<KivIfThenI*>(target.impl()->getCopy(implication));
  ASSERT_EQ(ifCopy->getTypeInfo(), KivIfThenI::GetTypeInfo());
  EXPECT_EQ(ifCopy->getLeft()->getTypeInfo(), KivNumLeI::GetTypeInfo());
  EXPECT_EQ(ifCopy->getRight()->getTypeInfo(), KivNumGeI::GetTypeInfo());
  EXPECT_EQ(ifCopy->getRight()->getEnv(), target.impl());

  negation->end();
  implication->end();
  EXPECT_FALSE(a->isEnded());
  EXPECT_FALSE(b->isEnded());
  EXPECT_EQ(a->getReferenceCount(), countA);
  EXPECT_EQ(b->getReferenceCount(), countB);
}

// A conjunction or disjunction whose clone fails at a member that cannot be copied leaves no list
// behind in the target environment.
TEST_F(ExprNodeOverVars, AListCloneThatFailsHalfWayLeavesNoListBehind) {
  auto* conjunction = new (s) KivAndI(s);
  auto* disjunction = new (s) KivOrI(s);
  for (KivLogicalListConstraintI* list :
       {static_cast<KivLogicalListConstraintI*>(conjunction), static_cast<KivLogicalListConstraintI*>(disjunction)}) {
    list->add(new (s) KivNumLeI(s, x.getImpl(), y.getImpl()));
    list->add(new (s) UncopyableConstraintI(s));
  }
  EXPECT_THROW(target.impl()->getCopy(conjunction), KivExtractable::NoCloneMechanismException);
  EXPECT_THROW(target.impl()->getCopy(disjunction), KivExtractable::NoCloneMechanismException);
  EXPECT_EQ(liveOfType(target.impl(), KivAndI::GetTypeInfo()), 0);
  EXPECT_EQ(liveOfType(target.impl(), KivOrI::GetTypeInfo()), 0);
  EXPECT_EQ(target.impl()->getCopyCount(), 0);
}

}  // namespace
