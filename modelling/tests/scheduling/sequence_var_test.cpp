// Tests of sequence variables (types, removal, the end sweep, display, copies) and of the pointer
// stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/env.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/ptr_stack.h"
#include "kiv/scheduling/sequence_var.h"
#include "sched_test_support.h"

using namespace sched_test;

namespace {

// The fixture keeps implementation pointers, not handles; each temporary handle is gone once its
// field is set, and the interval stays reachable through env.
class SequenceVarTest : public SchedTest {
protected:
  KivIntervalVarI* a = KivIntervalVar(env, "a").getImpl();
  KivIntervalVarI* b = KivIntervalVar(env, "b").getImpl();
  KivIntervalVarI* c = KivIntervalVar(env, "c").getImpl();
  // Copies both lists into environment arrays and ends those arrays before returning, so the
  // sequence must hold its contents itself. An empty types list gives an untyped sequence.
  KivIntervalSequenceVarI* sequence(std::vector<KivExtractableI*> intervals, std::vector<KivInt> types,
                                    const char* name = nullptr) {
    KivExtractableArray xs(env, 0);
    for (KivExtractableI* x : intervals) xs.addPointer(x);
    KivIntArray ts(env, 0);
    for (KivInt t : types) ts.add(t);
    KivIntervalSequenceVarI* s = KivIntervalSequenceVar(env, xs, ts, name).getImpl();
    xs.end();
    ts.end();
    return s;
  }
};

TEST_F(SequenceVarTest, TypesFollowTheirIntervals) {
  KivIntervalSequenceVarI* s = sequence({a, b, c}, {1, 2, 1});
  // Removing b shifts c from index 2 to 1 while c keeps type 1. An interval outside the sequence
  // answers -1 for both index and type.
  struct Case {
    KivExtractableI* interval;
    KivInt index, type;
  } before[] = {{a, 0, 1}, {b, 1, 2}, {c, 2, 1}}, after[] = {{a, 0, 1}, {b, -1, -1}, {c, 1, 1}};
  for (const Case& k : before) {
    EXPECT_EQ(s->getIndexOf(k.interval), k.index);
    EXPECT_EQ(s->getTypeOf(k.interval), k.type);
  }
  // Drops what setup recorded, so that the next check sees the removal alone.
  kinds.clear();
  s->removeInterval(b);
  EXPECT_EQ(kinds, std::vector<int>{2});
  for (const Case& k : after) {
    EXPECT_EQ(s->getIndexOf(k.interval), k.index);
    EXPECT_EQ(s->getTypeOf(k.interval), k.type);
  }
  kinds.clear();
  s->removeInterval(b);  // no longer there: no change
  EXPECT_TRUE(kinds.empty());
  EXPECT_EQ(s->getInterval(1), c);
}

TEST_F(SequenceVarTest, EndedIntervalsLeaveTheSequence) {
  KivIntervalSequenceVarI* s = sequence({a, b, c}, {5, 6, 7}, "seq");
  KivIntervalSequenceVarI* untyped = sequence({a, b}, {});
  // Both sequences hold a, so ending it has to shrink each of them: three intervals to two, and
  // two to one.
  a->end();
  EXPECT_FALSE(s->isEnded());
  EXPECT_EQ(s->getSize(), 2);
  // Type 5 must leave together with a; otherwise b would now answer 5 and c would answer 6.
  EXPECT_EQ(s->getTypeOf(b), 6);
  EXPECT_EQ(s->getTypeOf(c), 7);
  EXPECT_EQ(displayed(s), "seq[{b, c}]");
  EXPECT_EQ(untyped->getSize(), 1);
}

TEST_F(SequenceVarTest, DisplayAndCopies) {
  KivIntervalSequenceVarI* s = sequence({a, b}, {});
  EXPECT_EQ(displayed(s), "KivIntervalSequenceVar[{a, b}]");
  KivIntervalSequenceVarI* empty = sequence({}, {});
  EXPECT_EQ(displayed(empty), "KivIntervalSequenceVar[{}]");
  KivIntervalSequenceVarI* typed = sequence({a, b, c}, {1, 2, 3}, "t");
  KivEnv other;
  auto* copy = static_cast<KivIntervalSequenceVarI*>(other.getImpl()->getCopy(typed));
  // The name "t" stays behind: a copied sequence is unnamed.
  EXPECT_EQ(copy->getName(), nullptr);
  ASSERT_EQ(copy->getSize(), 3);
  for (KivInt i = 0; i < 3; ++i) {
    // The intervals are copied along with the sequence, so the copy never refers back into env.
    EXPECT_EQ(copy->getInterval(i)->getEnv(), other.getImpl());
    EXPECT_EQ(copy->getTypeOf(copy->getInterval(i)), i + 1);
  }
  EXPECT_EQ(copy->getCreationFlag(), 0);
  other.end();
}

// ---- the pointer stack --------------------------------------------------------------------------------

TEST(PtrStackTest, GrowsAndReserves) {
  CountingAllocator alloc;
  int cells[6];
  KivPtrStack stack(&alloc, 0);
  // Asking for 0 still gives the minimum of 4 slots, and the fifth push doubles that to 8.
  EXPECT_EQ(stack.getCapacity(), 4);
  for (int i = 0; i < 5; ++i) stack.push(&alloc, &cells[i]);
  EXPECT_EQ(stack.getCapacity(), 8);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(stack.get(i), &cells[i]);
  EXPECT_EQ(stack.top(), &cells[4]);
  stack.pop();
  EXPECT_EQ(stack.getSize(), 4);
  // The argument is a total capacity, not an addition: 3 is below 8 and changes nothing, while 10
  // gives exactly 10 and keeps the stored pointers.
  stack.reserve(&alloc, 3);
  EXPECT_EQ(stack.getCapacity(), 8);
  stack.reserve(&alloc, 10);
  EXPECT_EQ(stack.getCapacity(), 10);
  EXPECT_EQ(stack.get(3), &cells[3]);
  stack.release(&alloc);
  EXPECT_EQ(alloc.outstanding(), 0u);
  EXPECT_EQ(alloc.badFrees, 0);

  KivPtrStack small(&alloc, 3);
  EXPECT_EQ(small.getCapacity(), 4);
  small.reserve(&alloc, 3);
  EXPECT_EQ(small.getCapacity(), 4);
  small.release(&alloc);

  // Without an allocator the requested 16 slots are not set up. The stack starts with no storage
  // and gets the minimum of 4 at the first reserve that brings an allocator.
  KivPtrStack bare(nullptr, 16);
  EXPECT_EQ(bare.getCapacity(), 0);
  EXPECT_EQ(bare.getItems(), nullptr);
  bare.reserve(&alloc, 2);
  EXPECT_EQ(bare.getCapacity(), 4);
  bare.push(&alloc, &cells[5]);
  EXPECT_EQ(bare.get(0), &cells[5]);
  bare.release(&alloc);
  EXPECT_EQ(alloc.outstanding(), 0u);
}

}  // namespace
