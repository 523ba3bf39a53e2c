/*
 * Checks integer and number ranges, both as implementation objects built on the stack and through
 * the handles that wrap them. The fixture supplies one environment, reached as a handle (env) or
 * as its implementation (envI()), and the ranges are created in it. Lookups turn a value into a
 * zero-based position and back, neighbour steps build on those positions, and iterators walk the
 * values between the bounds. The remaining tests cover display, the lock on a referenced range,
 * and copies within and across environments. Arrays, clones and allocated iterators are released
 * by the test that obtained them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "collection_test_support.h"
#include "kiv/collection_exceptions.h"
#include "kiv/ranges.h"

namespace {

using RangesTest = CollectionTest;

// Collects from the iterator's current position, without a reset, and leaves it advanced. The cap
// of 20 turns an iterator that does not stop into a failed comparison instead of a hang.
std::vector<KivInt> walk(KivIntDataIterator& it) {
  std::vector<KivInt> values;
  for (; it.ok() && values.size() < 20; it.next()) values.push_back(it.getCurrent());
  return values;
}

// The size is ub - lb + 1 without clamping, so 5..3 gives 3 - 5 + 1 = -1. An infinite side
// overrides the formula: 3..KivIntMax is KivIntMax, not KivIntMax - 2, and an upper bound of
// -KivIntMax gives 0.
TEST_F(RangesTest, SizeFromBounds) {
  struct Case {
    KivInt lb, ub, size;
  } cases[] = {
      {1, 5, 5},
      {1, 0, 0},
      {5, 3, -1},
      {-KivIntMax, 10, KivIntMax},
      {3, KivIntMax, KivIntMax},
      {KivIntMax, KivIntMax - 1, 0},
      {0, -KivIntMax, 0},
  };
  for (const Case& c : cases) {
    KivIntRangeI range(envI(), c.lb, c.ub);
    EXPECT_EQ(range.getSize(), c.size) << c.lb << ".." << c.ub;
  }
}

TEST_F(RangesTest, EmptyRangeHoldsNothing) {
  KivIntRange range(env, 1, 0);
  KivIntRangeI* impl = range.getImpl();
  EXPECT_FALSE(impl->contains(0));
  EXPECT_FALSE(impl->contains(1));
  KivIntArray array = impl->getArray();
  EXPECT_EQ(array.getSize(), 0);
  array.end();
  // The iterator is exhausted as soon as it is built, so a loop testing ok() first does not read a
  // value.
  KivIntRange::Iterator it(impl);
  EXPECT_FALSE(it.ok());
}

TEST_F(RangesTest, PositionsAndValues) {
  KivIntRangeI range(envI(), 1, 5);
  // A position is the value minus the lower bound, and -1 marks a value outside the range: 5 - 1 =
  // 4, while 0 and 6 give -1.
  EXPECT_EQ(range.getIndex(KivInt(1)), 0);
  EXPECT_EQ(range.getIndex(KivInt(5)), 4);
  EXPECT_EQ(range.getIndex(KivInt(0)), -1);
  EXPECT_EQ(range.getIndex(KivInt(6)), -1);
  // A fractional argument counts by its integer part: 2.9 becomes 2, at position 1, and 0.5
  // becomes 0, below the lower bound.
  EXPECT_EQ(range.getIndex(2.9), 1);
  EXPECT_EQ(range.getIndex(0.5), -1);
  EXPECT_EQ(range.getIndex(KivObjectBase(KivInt(3))), 2);
  // A number wrapped in a KivObjectBase is refused even when it is integral, unlike a plain
  // floating-point argument.
  EXPECT_THROW_TEXT(range.getIndex(KivObjectBase(3.0)), KivWrongUsage, "unsupported array slot index");
  EXPECT_EQ(range.getValue(0), 1);
  EXPECT_EQ(range.getIntValue(4), 5);
  EXPECT_EQ(range.getValueAt(2), KivObjectBase(KivInt(3)));
  // Valid positions are 0 to 4; the two ways of missing them carry different messages.
  EXPECT_THROW_TEXT(range.getValue(-1), KivWrongUsage, "KivIntRangeI::getValue(KivInt index): index is negative");
  EXPECT_THROW_TEXT(range.getValue(5), KivWrongUsage, "KivIntRangeI::getValue(KivInt index): index is out of bound");
  EXPECT_EQ(range.getFirst(), 1);
  EXPECT_EQ(range.getLast(), 5);
  EXPECT_EQ(range.getMin(), 1);
  EXPECT_EQ(range.getMax(), 5);

  KivIntArray array = range.getArray();
  ASSERT_EQ(array.getSize(), 5);
  for (KivInt i = 0; i < 5; ++i) EXPECT_EQ(array[i], i + 1);
  array.end();
}

// Belonging to the range is not enough for a position to exist: 0 - (-KivIntMax) just fits, but
// KivIntMax - (-KivIntMax) is twice the largest value and throws.
TEST_F(RangesTest, PositionBeyondIntegerRangeOverflows) {
  KivIntRangeI range(envI(), -KivIntMax, KivIntMax);
  EXPECT_EQ(range.getIndex(KivInt(0)), KivIntMax);
  EXPECT_THROW_TEXT(range.getIndex(KivIntMax), KivIntExpr::KivOverflowOccurred, "overflow occurred in substraction");
}

TEST_F(RangesTest, Neighbours) {
  KivIntRangeI range(envI(), 1, 5);
  EXPECT_EQ(range.getNext(2, 1), 3);
  EXPECT_EQ(range.getPrevious(2, 1), 1);
  // The circular forms wrap the position modulo the size. From 3 (position 2), 12 steps give 14
  // mod 5 = 4, the value 5; from 1, 6 steps back give -6, which wraps to 4, again 5. A negative
  // step reverses the direction.
  EXPECT_EQ(range.getNextC(5, 1), 1);
  EXPECT_EQ(range.getPreviousC(1, 1), 5);
  EXPECT_EQ(range.getPreviousC(1, 6), 5);
  EXPECT_EQ(range.getNextC(3, -1), 2);
  EXPECT_EQ(range.getNextC(3, 12), 5);

  // A member without a neighbour and a value that is no member raise different exceptions.
  // ADD_FAILURE catches the case where nothing is thrown.
  try {
    range.getNext(5, 1);
    ADD_FAILURE();
  } catch (const KivOperatorNextElementNotFoundException& e) {
    EXPECT_EQ(e.getElement(), KivObjectBase(KivInt(5)));
    EXPECT_EQ(e.getOperatorName(), "next()");
  }
  try {
    range.getPrevious(1, 1);
    ADD_FAILURE();
  } catch (const KivOperatorNextElementNotFoundException& e) {
    EXPECT_EQ(e.getOperatorName(), "prev()");
  }
  try {
    range.getNext(7, 1);
    ADD_FAILURE();
  } catch (const KivCollectionElementNotFoundException& e) {
    EXPECT_EQ(e.getElement(), KivObjectBase(KivInt(7)));
    EXPECT_EQ(e.getOperatorName(), "next()");
  }
  // Wrapping does not help a value outside the range: 0 is refused by the circular form too.
  try {
    range.getPreviousC(0, 1);
    ADD_FAILURE();
  } catch (const KivCollectionElementNotFoundException& e) {
    EXPECT_EQ(e.getOperatorName(), "prevc()");
  }
}

TEST_F(RangesTest, Walks) {
  KivIntRangeI range(envI(), 3, 6);
  KivIntRange::Iterator it(&range);
  EXPECT_EQ(walk(it), (std::vector<KivInt>{3, 4, 5, 6}));

  // The new bounds are intersected with the range, so 4..10 walks 4 to 6, and the exhausted
  // iterator is positioned again.
  it.setBounds(4, 10);
  EXPECT_EQ(walk(it), (std::vector<KivInt>{4, 5, 6}));
  it.setBounds(7, 10);
  EXPECT_FALSE(it.ok());
  // Reset drops the narrowed bounds as well as the position, so the full range comes back.
  it.reset();
  EXPECT_EQ(walk(it), (std::vector<KivInt>{3, 4, 5, 6}));
  EXPECT_EQ(it.getMin(), 3);
  EXPECT_EQ(it.getMax(), 6);
  EXPECT_FALSE(it.isOpen());

  // A range with an unbounded side yields its lower bound alone.
  KivIntRangeI unbounded(envI(), -KivIntMax, 10);
  KivIntRange::Iterator open(&unbounded);
  EXPECT_EQ(walk(open), (std::vector<KivInt>{-KivIntMax}));

  // The caller owns this iterator and deletes it. The cast is needed because the factory returns
  // the general iterator type, which walk does not accept.
  KivDataIterator* fromRange = range.iterator(envI()->getAllocator());
  auto* intIt = static_cast<KivIntDataIterator*>(fromRange);
  EXPECT_EQ(walk(*intIt), (std::vector<KivInt>{3, 4, 5, 6}));
  delete fromRange;
}

TEST_F(RangesTest, DisplayAndTypes) {
  KivIntRangeI range(envI(), 1, 10);
  EXPECT_EQ(displayed(range), "[1 ,10]");
  EXPECT_EQ(range.getDataType(), 1);
  EXPECT_TRUE(range.isIntRange());
  EXPECT_TRUE(range.isIntCollection());
  EXPECT_TRUE(range.isAscSorted());
  EXPECT_TRUE(range.isDataObject());
  EXPECT_FALSE(range.isIntSet());

  KivNumRangeI numbers(envI(), 1.5, 2.25);
  EXPECT_EQ(displayed(numbers), "[1.5 ,2.25]");
  EXPECT_EQ(numbers.getDataType(), 2);
  EXPECT_TRUE(numbers.isNumRange());
  EXPECT_TRUE(numbers.isDataObject());
  EXPECT_FALSE(numbers.isIntCollection());
}

TEST_F(RangesTest, ReferencedRangeKeepsItsBounds) {
  KivIntRangeI range(envI(), 1, 5);
  // A non-null referrer locks the bounds, here the range itself for convenience; a refused setter
  // leaves both bounds as they were, and null unlocks them.
  range.setReferencedBy(&range);
  EXPECT_THROW_TEXT(range.setLB(0), KivDataCollection::ImmutableException,
                    "the Collection is referenced by another and is immutable");
  EXPECT_THROW(range.setUB(9), KivDataCollection::ImmutableException);
  EXPECT_EQ(range.getMin(), 1);
  EXPECT_EQ(range.getMax(), 5);
  EXPECT_EQ(range.getSize(), 5);
  range.setReferencedBy(nullptr);
  range.setLB(2);
  range.setUB(3);
  EXPECT_EQ(range.getSize(), 2);
}

TEST_F(RangesTest, CopiesKeepBoundsAndName) {
  KivIntRangeI range(envI(), -2, 2);
  range.setName("R");
  range.setReferencedBy(&range);
  KivIntRangeI* clone = range.makeClone();
  EXPECT_EQ(clone->getMin(), -2);
  EXPECT_EQ(clone->getMax(), 2);
  EXPECT_STREQ(clone->getName(), "R");
  // The lock does not travel: the source is referenced, its clone starts with no references.
  EXPECT_EQ(clone->getReferenceCount(), 0);

  KivEnv other;
  KivRttiEnvObjectI* copy = range.makeQelClone(other.getImpl());
  auto* otherRange = static_cast<KivIntRangeI*>(copy);
  EXPECT_EQ(otherRange->getEnv(), other.getImpl());
  EXPECT_EQ(otherRange->getMax(), 2);
  // The copy belongs to the other environment, so it is deleted before that environment ends.
  delete otherRange;
  other.end();
  delete clone;

  KivNumRangeI numbers(envI(), 0.5, 1.5);
  KivNumRangeI* numClone = numbers.makeClone();
  EXPECT_EQ(numClone->getLB(), 0.5);
  EXPECT_EQ(numClone->getUB(), 1.5);
  EXPECT_EQ(numClone->getName(), nullptr);
  delete numClone;
}

TEST_F(RangesTest, Handles) {
  KivIntRange range(env, 4, 8);
  EXPECT_EQ(range.getLB(), 4);
  EXPECT_EQ(range.getUB(), 8);
  KivNumRange numbers(env, -1.0, 1.0);
  EXPECT_EQ(numbers.getLB(), -1.0);
  EXPECT_EQ(numbers.getUB(), 1.0);
  // A default-built handle has no implementation behind it; the message names the handle class
  // that was used.
  EXPECT_THROW_TEXT(KivIntRange().getLB(), KivEmptyHandleException, "KivIntRange: Using empty handle");
  EXPECT_THROW_TEXT(KivIntRange().getUB(), KivEmptyHandleException, "KivIntRange: Using empty handle");
  EXPECT_THROW_TEXT(KivNumRange().getLB(), KivEmptyHandleException, "KivNumRange: Using empty handle");
  EXPECT_THROW_TEXT(KivNumRange().getUB(), KivEmptyHandleException, "KivNumRange: Using empty handle");
}

}  // namespace
