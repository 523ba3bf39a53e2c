// Tests of state functions (with a transition distance or a transition table) and of always-in
// constraints: changes, registration with the distance, displays, copies, ends and the hooks.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/extractable_visitor.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/scheduling/transition_distance.h"
#include "sched_test_support.h"

using namespace sched_test;

namespace {

// A tuple-set expression standing for a transition table.
class Table : public KivTupleSetExprI {
public:
  using KivTupleSetExprI::KivTupleSetExprI;
  // Brackets the visit but reports no children, so a visit to a function that uses the table lists
  // the table and nothing below it.
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    visitor->endVisit(this);
  }
  // Copying a table-form function into another environment also copies its table, which needs this
  // override to create the new one there under the same name.
  KivExtractableI* makeClone(KivEnvI* env) const override { return new (env) Table(env, getName()); }
};

// Walks the parameter's linked list of users, where each registered state function contributes one
// link.
KivInt userCount(const KivParameterI* p) {
  KivInt n = 0;
  for (KivParameterUserLink* link = p->getUsers(); link != nullptr; link = link->next) ++n;
  return n;
}

class StateFunctionTest : public SchedTest {
protected:
  KivEnvIdTable* ids() const { return impl()->getIdTable(); }
  // Only compares the pointer with the table entry and never dereferences it. The id has to be
  // obtained while the object still exists.
  bool live(const KivExtractableI* x, KivInt id) const { return ids()->get(id) == x; }
};

TEST_F(StateFunctionTest, DistanceFormFollowsItsDistance) {
  KivTransitionDistance d(env, 2, "d");
  kinds.clear();
  // The cast selects the distance constructor for a null argument. With no distance there is
  // nothing to register with, hence no reported change and no user link.
  auto* none = new (impl()) KivStateFunctionI(impl(), static_cast<KivTransitionDistanceI*>(nullptr), "none");
  EXPECT_TRUE(kinds.empty());
  EXPECT_EQ(none->getForm(), KivStateFunctionI::DistanceForm);
  EXPECT_EQ(none->getUserLink(), nullptr);
  auto* sf = new (impl()) KivStateFunctionI(impl(), d.getImpl(), "sf");
  // Registering with a distance reports one change of kind Other, and the object it names is the
  // function, not the distance.
  EXPECT_EQ(kinds, std::vector<int>{KivSchedChange::Other});
  EXPECT_EQ(listener->objects.back(), sf);
  ASSERT_NE(sf->getUserLink(), nullptr);
  EXPECT_EQ(sf->getUserLink()->value, 0);
  EXPECT_EQ(sf->getTransitionDistance(), d.getImpl());
  EXPECT_EQ(userCount(d.getImpl()), 1);
  // Each setValue reaches the listener through the user link, so the one entry from registration
  // grows to three.
  d.setValue(0, 1, 3);
  d.setValue(1, 0, 4);
  EXPECT_EQ(kinds, (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(listener->objects.back(), sf);
  // A form-0 function never ends through the end sweep.
  sf->endIfUsingMarked();
  // Neither the function with a distance nor the one without has a table whose ending could take
  // it along.
  none->endIfUsingMarked();
  EXPECT_TRUE(live(sf, sf->getId()));
  EXPECT_TRUE(live(none, none->getId()));
  // An ended function withdraws from the distance, which no longer reaches it.
  sf->end();
  // The link is removed from the distance's list on ending. If it stayed, the setValue below would
  // notify a function that has already ended.
  EXPECT_EQ(userCount(d.getImpl()), 0);
  kinds.clear();
  d.setValue(0, 1, 5);
  EXPECT_TRUE(kinds.empty());
  // A destroyed distance leaves its users without it.
  auto* other = new (impl()) KivStateFunctionI(impl(), d.getImpl());
  d.end();
  // Here the distance goes first, so it must clear both the link and the pointer in the function
  // that outlives it.
  EXPECT_EQ(other->getUserLink(), nullptr);
  EXPECT_EQ(other->getTransitionDistance(), nullptr);
}

TEST_F(StateFunctionTest, TableFormHoldsItsTable) {
  auto* table = new (impl()) Table(impl(), "moves");
  auto* sf = new (impl()) KivStateFunctionI(impl(), KivTupleSetExprArg(table), "sf");
  EXPECT_EQ(sf->getForm(), KivStateFunctionI::TupleSetForm);
  EXPECT_EQ(sf->getTransitionTable(), table);
  // The function is the table's sole holder, which is why ending the function further down also
  // ends the table.
  EXPECT_EQ(table->getReferenceCount(), 1);
  EXPECT_EQ(Visited(sf).children, std::vector<KivExtractableI*>{table});
  // An empty argument is accepted: the function has a null table, reports no child when visited,
  // and is left alone by the end sweep.
  auto* none = new (impl()) KivStateFunctionI(impl(), KivTupleSetExprArg(), "none");
  EXPECT_EQ(none->getTransitionTable(), nullptr);
  EXPECT_TRUE(Visited(none).children.empty());
  none->endIfUsingMarked();
  EXPECT_TRUE(live(none, none->getId()));
  // Ending the function releases the table, which nobody else holds.
  const KivInt tableId = table->getId();
  // The table's id was read beforehand, because after this call the table can no longer be asked
  // for it.
  sf->end();
  EXPECT_EQ(ids()->get(tableId), nullptr);
  // A function whose table is destroyed ends with it.
  auto* table2 = new (impl()) Table(impl(), "moves2");
  auto* sf2 = new (impl()) KivStateFunctionI(impl(), KivTupleSetExprArg(table2));
  // Read before the table is destroyed, since the function goes with it and only the id can then
  // be looked up.
  const KivInt sf2Id = sf2->getId();
  impl()->destroyExtractable(table2, 0);
  EXPECT_EQ(ids()->get(sf2Id), nullptr);
}

TEST_F(StateFunctionTest, DisplaysCopiesAndHooks) {
  KivTransitionDistance d(env, 1);
  auto* named = new (impl()) KivStateFunctionI(impl(), d.getImpl(), "sf");
  auto* unnamed = new (impl()) KivStateFunctionI(impl(), static_cast<KivTransitionDistanceI*>(nullptr));
  auto* table = new (impl()) Table(impl(), "moves");
  auto* tabled = new (impl()) KivStateFunctionI(impl(), KivTupleSetExprArg(table), "tabled");
  EXPECT_EQ(displayed(named), "sf");
  // Without a name the display falls back to the class name with the id in parentheses.
  EXPECT_EQ(displayed(unnamed), "KivStateFunctionI(" + std::to_string(unnamed->getId()) + ")");
  // A function created through the public handle with no arguments also has the distance form.
  EXPECT_EQ(KivStateFunction(env).getImpl()->getForm(), KivStateFunctionI::DistanceForm);
  KivEnv other;
  KivEnvI* o = other.getImpl();
  auto* namedCopy = static_cast<KivStateFunctionI*>(o->getCopy(named));
  EXPECT_EQ(namedCopy->getEnv(), o);
  EXPECT_STREQ(namedCopy->getName(), "sf");
  // The distance is shared, not copied: the copy lives in the other environment but points to the
  // same object and registers as its second user.
  EXPECT_EQ(namedCopy->getTransitionDistance(), d.getImpl());
  EXPECT_EQ(userCount(d.getImpl()), 2);
  auto* tabledCopy = static_cast<KivStateFunctionI*>(o->getCopy(tabled));
  EXPECT_EQ(tabledCopy->getForm(), KivStateFunctionI::TupleSetForm);
  ASSERT_NE(tabledCopy->getTransitionTable(), nullptr);
  // The table, by contrast, is cloned. The clone belongs to the other environment and is held by
  // the copied function alone, hence the count of 1.
  EXPECT_NE(tabledCopy->getTransitionTable(), table);
  EXPECT_EQ(tabledCopy->getTransitionTable()->getEnv(), o);
  EXPECT_EQ(tabledCopy->getTransitionTable()->getReferenceCount(), 1);
  // The copy leaves the distance when its environment ends, so that later changes do not reach it.
  other.end();
  EXPECT_EQ(userCount(d.getImpl()), 1);
  d.setValue(0, 0, 1);
  // The casts give the initializer list one common element type. Both forms must refuse extraction
  // and removal in the same way, and null arguments suffice because the hooks throw.
  for (KivExtractableI* x : {static_cast<KivExtractableI*>(named), static_cast<KivExtractableI*>(tabled)}) {
    EXPECT_THROW(x->extractHook(nullptr, nullptr), KivAlgorithm::ExtractFailure);
    EXPECT_THROW(x->removeHook(nullptr, nullptr), KivAlgorithm::RemoveFailure);
    EXPECT_THROW(x->removeHook2(nullptr, nullptr), KivAlgorithm::RemoveFailure);
    EXPECT_TRUE(x->hasDecisionVar());
    EXPECT_STREQ(x->getClassName(), "KivStateFunctionI");
    EXPECT_EQ(x->getParentTypeInfo(), KivStateFunctionExprI::GetTypeInfo());
  }
  // Checks one step further up the type chain: the parent of the state function's parent is the
  // general extractable type.
  EXPECT_EQ(KivCallTypeToken(KivStateFunctionExprI::GetTypeInfo()), KivExtractableI::GetTypeInfo());
  d.end();
}

class AlwaysInTest : public SchedTest {
protected:
  KivIntervalVarI* a = KivIntervalVar(env, "a").getImpl();
  KivCumulFunctionExprI* f = new (impl()) KivCumulAtomI(impl(), a, 1, 2, false, false, "f");
  // A counted expression, held by the test once.
  KivNumExprI* expr(const char* name) {
    // Adding 1 to the variable yields an expression object of its own, not the bare variable. The
    // tests below rely on its count being 1 before a constraint uses it.
    KivIntExpr e = intVar(0, 9) + 1;
    e.setName(name);
    return e.getImpl();
  }
};

TEST_F(AlwaysInTest, ConstructionCountsAndDisplays) {
  KivNumExprI *s = expr("s"), *e = expr("e"), *lo = expr("lo"), *hi = expr("hi");
  // The two constraints share s, e and lo, but only the first has a second level, which makes it a
  // range and the other an equality.
  auto* within = new (impl()) KivAlwaysInIntervalI(impl(), f, s, e, lo, hi, "within");
  auto* equal = new (impl()) KivAlwaysInIntervalI(impl(), f, s, e, lo);
  // One reference from the test plus one from each constraint makes 3; hi is used by a single
  // constraint and has 2.
  for (KivNumExprI* x : {s, e, lo}) EXPECT_EQ(x->getReferenceCount(), 3);
  EXPECT_EQ(hi->getReferenceCount(), 2);
  EXPECT_EQ(within->getLevel1(), lo);
  EXPECT_EQ(within->getLevel2(), hi);
  EXPECT_EQ(equal->getLevel2(), nullptr);
  EXPECT_FALSE(equal->hasLevel2());
  EXPECT_EQ(within->getOptions(), 0);
  EXPECT_EQ(within->getFunction(), f);
  // The function and the window bounds are printed as addresses, whereas the levels are printed
  // through their own display.
  const std::string window = Address(f) + " , " + Address(s) + " , " + Address(e) + " , ";
  EXPECT_EQ(displayed(within),
            "KivAlwaysInIntervalI (within):  alwaysIn( " + window + displayed(lo) + " , " + displayed(hi) + " )\n");
  // With no name the id is shown, and with no second level the text changes to alwaysEqual with
  // one level.
  EXPECT_EQ(displayed(equal), "KivAlwaysInIntervalI (" + std::to_string(equal->getId()) + "):  alwaysEqual( " + window +
                                  displayed(lo) + " )\n");
  Visit events = Visited(within);
  EXPECT_EQ(events.begins, 1);
  EXPECT_EQ(events.ends, 1);
  // The order is fixed: function and levels first, then the window bounds.
  EXPECT_EQ(events.children, (std::vector<KivExtractableI*>{f, lo, hi, s, e}));
  // The constraint gives its references back when it ends.
  within->end();
  equal->end();
  // Only the test's own reference remains on each expression, so nothing was released twice or
  // kept.
  for (KivNumExprI* x : {s, e, lo, hi}) EXPECT_EQ(x->getReferenceCount(), 1);
}

TEST_F(AlwaysInTest, TheWindowlessBaseVisitsWithoutBracketsAndCannotBeCopied) {
  KivNumExprI* lo = expr("lo");
  // The base class has a function and levels but no window. A null second level is permitted and
  // is left out of the visit instead of being reported as a null child.
  auto* base = new (impl()) KivExprAlwaysInI(impl(), f, lo, nullptr, "base");
  Visit events = Visited(base);
  // The base reports its children without begin and end calls; the interval constraint tested
  // above brackets its visit with exactly one of each.
  EXPECT_EQ(events.begins, 0);
  EXPECT_EQ(events.ends, 0);
  EXPECT_EQ(events.children, (std::vector<KivExtractableI*>{f, lo}));
  EXPECT_TRUE(base->hasDecisionVar());
  // The base has no cloning of its own, so a request to copy it ends in this exception and not in
  // a partial copy.
  EXPECT_THROW_TEXT(base->makeClone(impl()), KivExtractable::NoCloneMechanismException,
                    "Extractable do not have clone mechanism");
  EXPECT_STREQ(base->getClassName(), "KivExprAlwaysInI");
  EXPECT_EQ(base->getParentTypeInfo(), KivConstraintI::GetTypeInfo());
  EXPECT_TRUE(base->isConstraint());
  EXPECT_THROW(base->extractHook(nullptr, nullptr), KivAlgorithm::ExtractFailure);
  EXPECT_THROW(base->removeHook(nullptr, nullptr), KivAlgorithm::RemoveFailure);
  // The interval form derives from the base tested here, while the other two types sit directly
  // under the constraint type.
  EXPECT_EQ(KivCallTypeToken(KivAlwaysInIntervalI::GetTypeInfo()), KivExprAlwaysInI::GetTypeInfo());
  EXPECT_EQ(KivCallTypeToken(KivAlwaysInI::GetTypeInfo()), KivConstraintI::GetTypeInfo());
  EXPECT_EQ(KivCallTypeToken(KivStateAlwaysI::GetTypeInfo()), KivConstraintI::GetTypeInfo());
  EXPECT_GT(KivAlwaysInI::GetTypeIndex(), 0);
  // Types with the same parent still need indexes of their own.
  EXPECT_NE(KivAlwaysInI::GetTypeIndex(), KivStateAlwaysI::GetTypeIndex());
}

TEST_F(AlwaysInTest, CopiesKeepNameAndOptions) {
  KivNumExprI *s = expr("s"), *e = expr("e"), *lo = expr("lo"), *hi = expr("hi");
  auto* within = new (impl()) KivAlwaysInIntervalI(impl(), f, s, e, lo, hi, "within");
  // A value other than the default 0, so a copy that forgot the options would be noticed.
  within->setOptions(0x15);
  auto* equal = new (impl()) KivAlwaysInIntervalI(impl(), f, s, e, lo);
  KivEnv other;
  KivEnvI* o = other.getImpl();
  // The pair covers named and unnamed, one level and two, and set and default options.
  for (KivAlwaysInIntervalI* x : {within, equal}) {
    auto* copy = static_cast<KivAlwaysInIntervalI*>(o->getCopy(x));
    EXPECT_EQ(copy->getEnv(), o);
    EXPECT_EQ(copy->getOptions(), x->getOptions());
    EXPECT_EQ(copy->getName() == nullptr, x->getName() == nullptr);
    EXPECT_EQ(copy->hasLevel2(), x->hasLevel2());
    // Visiting both objects lists their operands in the same order, so the children can be
    // compared pairwise: the same class each time, but owned by the other environment.
    Visit from = Visited(x), to = Visited(copy);
    ASSERT_EQ(to.children.size(), from.children.size());
    for (std::size_t i = 0; i < to.children.size(); ++i) {
      EXPECT_EQ(to.children[i]->getEnv(), o);
      EXPECT_STREQ(to.children[i]->getClassName(), from.children[i]->getClassName());
    }
    // Both constraints share s, yet the second copy also has a start expression counted once. Each
    // getCopy call therefore makes its own operands and does not reuse those of the previous call.
    EXPECT_EQ(copy->getStart()->getReferenceCount(), 1);
  }
  other.end();
}

TEST_F(AlwaysInTest, EndsWhenAnOperandGoes) {
  struct Case {
    const char* gone;
  } cases[] = {{"function"}, {"start"}, {"end"}, {"level1"}, {"level2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gone);
    // Each round destroys an operand and what depends on it, so the whole set of objects is built
    // anew.
    KivIntervalVarI* b = KivIntervalVar(env, "b").getImpl();
    auto* g = new (impl()) KivCumulAtomI(impl(), b, 1, 1, true, true);
    KivNumExprI *s = expr("s"), *e = expr("e"), *lo = expr("lo"), *hi = expr("hi");
    auto* x = new (impl()) KivAlwaysInIntervalI(impl(), g, s, e, lo, hi);
    auto* base = new (impl()) KivExprAlwaysInI(impl(), g, lo, hi);
    // Both ids are read now because the constraints may no longer exist after the destruction.
    const KivInt xId = x->getId(), baseId = base->getId();
    const std::string gone = c.gone;
    // For "function" the victim is the interval below g, not g itself. Destroying b has to end the
    // cumul atom, and that in turn both constraints.
    KivExtractableI* victim = b;
    if (gone == "start") victim = s;
    if (gone == "end") victim = e;
    if (gone == "level1") victim = lo;
    if (gone == "level2") victim = hi;
    impl()->destroyExtractable(victim, 0);
    EXPECT_EQ(impl()->getIdTable()->get(xId), nullptr);
    // The base constraint has no window, so it survives the loss of start or end, and its lookup
    // must then still succeed.
    const bool baseUsesIt = gone != "start" && gone != "end";
    EXPECT_EQ(impl()->getIdTable()->get(baseId) == nullptr, baseUsesIt);
    // A surviving base would otherwise stay behind when the next round begins.
    if (!baseUsesIt) base->end();
  }
}

}  // namespace
