/*
 * Pins the observable behaviour of ordered sets of integers, doubles and symbols or collections:
 * insertion order, lookup by value, stepping, set algebra, copying and the exceptions raised. Sets
 * are built in the environment that envI() supplies, either on the heap and deleted by the test,
 * or as locals. Several tests run past thirty elements on purpose, because a set created with an
 * index then answers lookups with a position table, which has to agree with the plain element
 * order through adds, removals and clearing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "collection_test_support.h"
#include "kiv/collection_exceptions.h"
#include "kiv/collection_handles.h"
#include "kiv/ordered_set.h"
#include "kiv/ranges.h"
#include "kiv/symbol_table.h"

namespace {

using OrderedSetTest = CollectionTest;

// Reads the set by position, so the result shows order as well as content. The call in decltype is
// not evaluated, which lets the helper work on an empty set.
template <class Set>
auto elementsOf(const Set& set) {
  std::vector<decltype(set.getValue(0))> values;
  for (KivInt i = 0; i < set.getSize(); ++i) values.push_back(set.getValue(i));
  return values;
}

// The caller owns the result and deletes it. Values go through add one by one, so repeats in the
// list are dropped: {1, 2, 3, 2} gives three elements.
KivIntSetI* orderedSetIntSet(KivEnvI* env, std::initializer_list<KivInt> values, bool withIndex = false) {
  auto* set = new (env) KivIntSetI(env, withIndex);
  for (KivInt v : values) set->add(v);
  return set;
}

TEST_F(OrderedSetTest, IntSetKeepsFirstInsertionOrder) {
  KivIntSetI* set = orderedSetIntSet(envI(), {1, 2, 3, 2});
  EXPECT_EQ(elementsOf(*set), (std::vector<KivInt>{1, 2, 3}));
  // The KivInt cast selects the overload that takes a plain value; the KivObjectBase overload
  // below checks the operand's type first.
  EXPECT_EQ(set->getIndex(KivInt(2)), 1);
  EXPECT_EQ(set->getIndex(KivInt(4)), -1);
  EXPECT_TRUE(set->contains(3));
  EXPECT_EQ(set->getFirst(), 1);
  EXPECT_EQ(set->getLast(), 3);
  EXPECT_EQ(set->getValueAt(2), KivObjectBase(KivInt(3)));
  EXPECT_EQ(set->getIndex(KivObjectBase(KivInt(3))), 2);
  // The operand's type decides, not its value: 3.0 equals an element numerically but is still
  // refused by an integer set.
  EXPECT_THROW_TEXT(set->getIndex(KivObjectBase(3.0)), KivWrongUsage, "unsupported array slot index");
  EXPECT_EQ(displayed(*set), "{ 1, 2, 3 }");
  EXPECT_EQ(displayed(KivIntSetI(envI(), false)), "{ }");
  delete set;
}

TEST_F(OrderedSetTest, Navigation) {
  KivIntSetI* set = orderedSetIntSet(envI(), {1, 2, 3});
  EXPECT_EQ(set->getNext(2, 1), 3);
  // Arguments are the starting value and the step count: 3 is at position 2, and two steps back
  // reach position 0, the value 1.
  EXPECT_EQ(set->getPrevious(3, 2), 1);
  EXPECT_EQ(set->getNextC(3, 1), 1);
  EXPECT_EQ(set->getPreviousC(1, 1), 3);
  // Negative steps reverse the direction and wrap: position 0 - 4 = -4, which is 2 modulo 3, so
  // the result is 3. The next line goes from 1 - 7 = -6 to position 0.
  EXPECT_EQ(set->getNextC(1, -4), 3);
  EXPECT_EQ(set->getPreviousC(2, 7), 1);

  // Separates the two ways a step can fail: the starting value is not in the set (missing is
  // true), or it is there but the step leaves the set. getPrevious(2, -5) really moves forward,
  // from position 1 to 6, and must still report "prev()".
  struct Case {
    KivInt (KivIntSetI::*op)(KivInt, KivInt) const;
    KivInt value, n;
    bool missing;
    const char* name;
  } cases[] = {
      {&KivIntSetI::getNext, 3, 1, false, "next()"},      {&KivIntSetI::getPrevious, 1, 1, false, "prev()"},
      {&KivIntSetI::getPrevious, 2, -5, false, "prev()"}, {&KivIntSetI::getNext, 4, 1, true, "next()"},
      {&KivIntSetI::getPrevious, 4, 1, true, "prev()"},   {&KivIntSetI::getNextC, 4, 1, true, "nextc()"},
      {&KivIntSetI::getPreviousC, 4, 1, true, "prevc()"},
  };
  for (const Case& c : cases) {
    try {
      (set->*c.op)(c.value, c.n);
      // Reached when the call returns normally, so a case that stops throwing cannot pass
      // unnoticed.
      ADD_FAILURE() << c.name << " " << c.value;
    } catch (const KivCollectionElementNotFoundException& e) {
      EXPECT_TRUE(c.missing) << c.name;
      EXPECT_EQ(e.getOperatorName(), c.name);
      EXPECT_EQ(e.getElement(), KivObjectBase(c.value));
      EXPECT_STREQ(e.getMessage(), "");
    } catch (const KivOperatorNextElementNotFoundException& e) {
      EXPECT_FALSE(c.missing) << c.name;
      EXPECT_EQ(e.getOperatorName(), c.name);
      // Circular calls wrap instead of running off an end, so the cases that land here are plain
      // steps.
      EXPECT_EQ(e.isCircular(), 0);
    }
  }
  delete set;
}

TEST_F(OrderedSetTest, NavigationWithExtremeSteps) {
  KivIntSetI* set = orderedSetIntSet(envI(), {1, 2, 3});
  const KivInt max = std::numeric_limits<KivInt>::max(), min = std::numeric_limits<KivInt>::min();
  // max = 3k + 1 and min = -(3k' + 2): the circular steps land where one and two steps would.
  struct Case {
    // The extreme counts catch arithmetic that overflows: -min has no KivInt value, so a backward
    // step by min cannot simply be negated into a forward one. For getNextC(3, min), position 2
    // moves back by 2 modulo 3, to position 0 and the value 1.
    KivInt (KivIntSetI::*op)(KivInt, KivInt) const;
    KivInt value, n, expected;  // expected 0: the plain step is past an end
  } cases[] = {
      {&KivIntSetI::getNextC, 1, max, 2},     {&KivIntSetI::getNextC, 3, min, 1},
      {&KivIntSetI::getPreviousC, 1, min, 3}, {&KivIntSetI::getPreviousC, 3, max, 2},
      {&KivIntSetI::getNext, 1, max, 0},      {&KivIntSetI::getPrevious, 3, min, 0},
      {&KivIntSetI::getPrevious, 1, max, 0},  {&KivIntSetI::getNext, 3, min, 0},
  };
  for (const Case& c : cases) {
    if (c.expected != 0) {
      EXPECT_EQ((set->*c.op)(c.value, c.n), c.expected) << c.value << " " << c.n;
    } else {
      EXPECT_THROW((set->*c.op)(c.value, c.n), KivOperatorNextElementNotFoundException) << c.value << " " << c.n;
    }
  }
  // A range has to give the same answers as a set holding the same three values.
  KivIntRangeI range(envI(), 1, 3);
  EXPECT_EQ(range.getNextC(1, max), 2);
  EXPECT_EQ(range.getPreviousC(1, min), 3);
  EXPECT_THROW(range.getNext(1, max), KivOperatorNextElementNotFoundException);
  delete set;
}

TEST_F(OrderedSetTest, EmptyAndOutOfRangeErrors) {
  KivIntSetI set(envI(), false);
  set.setName("S");
  set.add(5);
  try {
    // With one element, 1 is the first invalid position. The message carries both the set's name
    // and the offending index.
    set.getValue(1);
    ADD_FAILURE();
  } catch (const KivIndexOutOfBoundsException& e) {
    EXPECT_STREQ(e.getMessage(), "Index out of bounds for S :1");
  }
  EXPECT_THROW(set.getValue(-1), KivIndexOutOfBoundsException);
  KivNumSetI empty(envI(), false);
  try {
    empty.getFirst();
    ADD_FAILURE();
  } catch (const KivFirstLastElementNotFoundException& e) {
    EXPECT_EQ(e.isFirst(), 1);
    // No name was set here, so the text starts directly at the separator.
    EXPECT_STREQ(e.getMessage(), " : first() element does not exist");
  }
  try {
    empty.getLast();
    ADD_FAILURE();
  } catch (const KivFirstLastElementNotFoundException& e) {
    EXPECT_STREQ(e.getMessage(), " : last() element does not exist");
  }
  EXPECT_THROW(KivAnySetI(envI(), false).getFirst(), KivFirstLastElementNotFoundException);
}

TEST_F(OrderedSetTest, PositionTableIsBuiltPastThirtyElements) {
  KivIntSetI* set = new (envI()) KivIntSetI(envI(), true);
  // Adds 0, 10, ..., 300, so each value v sits at position v / 10. The size test comes before the
  // insertion: the add that makes the 31st element still sees 30, and no table exists yet.
  for (KivInt v = 0; v < 31; ++v) set->add(v * 10);
  EXPECT_EQ(set->getIndexHashIfAny(), nullptr);
  set->add(50);  // a duplicate: the table is still built first
  KivInt2IndexHashTable* table = set->getIndexHashIfAny();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->getBucketCount(), 31);
  EXPECT_EQ(table->getEntryCount(), 31);
  // Once the table exists, an add must enter the new element there too. The 31 earlier elements
  // fill positions 0 to 30, so 1000 gets position 31.
  set->add(1000);
  EXPECT_EQ(table->getEntryCount(), 32);
  EXPECT_EQ(set->getIndex(KivInt(1000)), 31);
  EXPECT_EQ(set->getIndex(KivInt(300)), 30);
  EXPECT_EQ(set->getIndex(KivInt(7)), -1);

  // Without withIndex, no table is ever built.
  KivIntSetI* plain = new (envI()) KivIntSetI(envI(), false);
  for (KivInt v = 0; v < 100; ++v) plain->add(v);
  EXPECT_EQ(plain->getIndexHashIfAny(), nullptr);
  EXPECT_EQ(plain->getIndex(KivInt(99)), 99);
  delete plain;
  delete set;
}

TEST_F(OrderedSetTest, TableSizeFollowsTheElementCount) {
  // The cases fit half the element count rounded up to a multiple of 31: 62 / 2 = 31 stays at 31,
  // 64 / 2 = 32 goes up to 62, and 126 / 2 = 63 goes up to 93.
  struct Case {
    KivInt size, buckets;
  } cases[] = {{31, 31}, {62, 31}, {64, 62}, {124, 62}, {126, 93}};
  for (const Case& c : cases) {
    KivIntSetI source(envI(), false);
    for (KivInt v = 0; v < c.size; ++v) source.add(v);
    KivIntSetI copy(envI(), source);
    EXPECT_EQ(copy.getIndexHashIfAny(), nullptr);  // the source does not want a table
    KivIntArray values = source.getArray();
    KivIntSetI indexed(envI(), values, true);
    // Copying an indexed set must produce the table during construction, with no add to trigger
    // it, and size it from the number of elements copied.
    KivIntSetI rebuilt(envI(), indexed);
    ASSERT_NE(rebuilt.getIndexHashIfAny(), nullptr);
    EXPECT_EQ(rebuilt.getIndexHashIfAny()->getBucketCount(), c.buckets) << c.size;
  }
}

TEST_F(OrderedSetTest, ArrayConstructorSkipsDuplicates) {
  KivIntArray values(env, 0);
  // Forty entries but 25 distinct values: 0 to 24, then 0 to 14 again. First occurrences are in
  // ascending order, so each value equals its position.
  for (KivInt i = 0; i < 40; ++i) values.add(i % 25);
  KivIntSetI set(envI(), values, false);
  EXPECT_EQ(set.getSize(), 25);
  EXPECT_EQ(set.getIndexHashIfAny(), nullptr);
  EXPECT_FALSE(set.hasIndex());
  for (KivInt v = 0; v < 25; ++v) EXPECT_EQ(set.getIndex(v), v);
  values.end();
}

TEST_F(OrderedSetTest, RemoveMovesLaterElementsDown) {
  KivIntSetI set(envI(), true);
  // Forty elements are enough for the table to exist, so the removals below must correct stored
  // positions as well as the element order.
  for (KivInt v = 100; v < 140; ++v) set.add(v);
  ASSERT_NE(set.getIndexHashIfAny(), nullptr);
  // Removing the first element is the widest shift: the other 39 all move down by one, so 101 must
  // now be found at position 0. A table left unadjusted would answer one too high.
  set.remove(100);
  set.remove(12345);  // absent: nothing happens
  EXPECT_EQ(set.getSize(), 39);
  for (KivInt v = 101; v < 140; ++v) EXPECT_EQ(set.getIndex(v), v - 101);
  EXPECT_EQ(set.getIndex(KivInt(100)), -1);
  set.remove(139);
  EXPECT_EQ(set.getLast(), 138);
}

TEST_F(OrderedSetTest, MinimumAndMaximum) {
  KivIntSetI ints(envI(), false);
  // An empty set has no minimum, yet this does not throw as getFirst does. It returns the largest
  // value, the neutral start for a minimum search, and getMax mirrors it.
  EXPECT_EQ(ints.getMin(), KivIntMax);
  EXPECT_EQ(ints.getMax(), -KivIntMax);
  ints.add(4);
  ints.add(-2);
  ints.add(9);
  EXPECT_EQ(ints.getMin(), -2);
  EXPECT_EQ(ints.getMax(), 9);

  KivNumSetI nums(envI(), false);
  EXPECT_EQ(nums.getMin(), std::numeric_limits<KivNum>::infinity());
  EXPECT_EQ(nums.getMax(), -std::numeric_limits<KivNum>::infinity());
  // NaN goes in first because comparisons with it are false: a search that started from the first
  // element could get stuck on it. The expected results show it is passed over.
  nums.add(std::nan(""));
  nums.add(1.5);
  nums.add(-0.5);
  EXPECT_EQ(nums.getMin(), -0.5);
  EXPECT_EQ(nums.getMax(), 1.5);
}

TEST_F(OrderedSetTest, FloatSetsCompareAsDoubles) {
  KivNumSetI set(envI(), false);
  KivNum nan = std::nan("");
  set.add(nan);
  set.add(nan);
  set.add(0.0);
  set.add(-0.0);
  set.add(3.0);
  // NaN is unequal to itself, so both copies are stored, while -0.0 equals 0.0 and is dropped:
  // NaN, NaN, 0.0 and 3.0 make four. For the same reason contains(nan) is false although NaN is
  // stored.
  EXPECT_EQ(set.getSize(), 4);
  EXPECT_FALSE(set.contains(nan));
  EXPECT_TRUE(set.contains(-0.0));
  // A plain integer argument converts to double and finds 3.0 at position 3. An integer wrapped in
  // a KivObjectBase is not converted and is refused, the mirror image of the integer set.
  EXPECT_EQ(set.getIndex(KivInt(3)), 3);
  EXPECT_EQ(set.getIndex(KivObjectBase(3.0)), 3);
  EXPECT_THROW_TEXT(set.getIndex(KivObjectBase(KivInt(3))), KivWrongUsage, "unsupported array slot index");
  EXPECT_EQ(set.getValueAt(3), KivObjectBase(3.0));

  // The same with a position table.
  KivNumSetI indexed(envI(), true);
  for (int i = 0; i < 40; ++i) indexed.add(nan);
  // The two zeros differ in their bits but compare equal, so the indexed set must treat them as
  // one element: 40 NaNs plus one zero make 41, with the zero at position 40.
  indexed.add(-0.0);
  indexed.add(0.0);
  EXPECT_NE(indexed.getIndexHashIfAny(), nullptr);
  EXPECT_EQ(indexed.getSize(), 41);
  EXPECT_FALSE(indexed.contains(nan));
  EXPECT_EQ(indexed.getIndex(0.0), 40);
}

TEST_F(OrderedSetTest, SetAlgebra) {
  KivIntSetI* a = orderedSetIntSet(envI(), {3, 1, 2});
  KivIntSetI* b = orderedSetIntSet(envI(), {2, 3, 4});
  KivIntSetI* empty = orderedSetIntSet(envI(), {});

  // Works on a copy, because setIntersection changes its receiver and a is needed unchanged below.
  // The result keeps the receiver's order: 3 before 2, although b lists 2 first.
  KivIntSetI inter(envI(), *a);
  inter.setIntersection(b);
  EXPECT_EQ(elementsOf(inter), (std::vector<KivInt>{3, 2}));
  EXPECT_TRUE(a->intersects(b));
  EXPECT_FALSE(a->intersects(empty));

  KivIntSetI* difference = a->makeDifference(a, b);
  EXPECT_EQ(elementsOf(*difference), (std::vector<KivInt>{1}));
  // Subtracting an empty set still returns a new object, never a itself, so the caller can delete
  // each result of makeDifference unconditionally.
  KivIntSetI* copy = a->makeDifference(a, empty);
  EXPECT_EQ(elementsOf(*copy), (std::vector<KivInt>{3, 1, 2}));
  EXPECT_NE(copy, a);

  KivIntSetI into(envI(), false);
  into.addAll(b);
  EXPECT_EQ(elementsOf(into), (std::vector<KivInt>{2, 3, 4}));
  // 3 and 2 are already present and keep their places; 1 is the sole newcomer and goes to the end.
  into.addAll(a);
  EXPECT_EQ(elementsOf(into), (std::vector<KivInt>{2, 3, 4, 1}));
  into.addAll(nullptr);
  into.addAll(empty);
  EXPECT_EQ(into.getSize(), 4);

  KivNumSetI nums(envI(), false);
  nums.add(1.0);
  nums.add(2.0);
  KivNumSetI other(envI(), false);
  other.add(2.0);
  EXPECT_TRUE(nums.containsAll(&other));
  EXPECT_FALSE(other.containsAll(&nums));
  // A null argument counts as an empty set, which every set contains; addAll above likewise
  // ignores null.
  EXPECT_TRUE(nums.containsAll(nullptr));
  KivNumSetI* numDifference = nums.makeDifference(&nums, &other);
  EXPECT_EQ(elementsOf(*numDifference), (std::vector<KivNum>{1.0}));

  delete numDifference;
  delete copy;
  delete difference;
  delete empty;
  delete b;
  delete a;
}

TEST_F(OrderedSetTest, EmptyKeepsTheTable) {
  KivIntSetI set(envI(), true);
  for (KivInt v = 0; v < 70; ++v) set.add(v);
  KivInt2IndexHashTable* table = set.getIndexHashIfAny();
  ASSERT_NE(table, nullptr);
  KivInt buckets = table->getBucketCount();
  // Clearing drops the entries but keeps the same table object and its buckets, so refilling
  // starts with positions from 0 again.
  set.empty();
  EXPECT_EQ(set.getSize(), 0);
  EXPECT_EQ(set.getIndexHashIfAny(), table);
  EXPECT_EQ(table->getEntryCount(), 0);
  EXPECT_EQ(table->getBucketCount(), buckets);
  set.add(7);
  EXPECT_EQ(set.getIndex(KivInt(7)), 0);
  set.releaseIndex();
  EXPECT_EQ(set.getIndexHashIfAny(), nullptr);
  // hasIndex tells whether the set was created to use a table, not whether one exists at the
  // moment, so releasing the table leaves it true.
  EXPECT_TRUE(set.hasIndex());
}

TEST_F(OrderedSetTest, ReferencedSetRefusesEveryChange) {
  KivIntSetI* set = orderedSetIntSet(envI(), {1, 2, 3});
  KivIntSetI* other = orderedSetIntSet(envI(), {9});
  // Being referenced freezes the set until the reference is taken back with null at the end of the
  // test. Refusal has to come before any change, which the element check after the six calls
  // confirms.
  set->setReferencedBy(other);
  const char* text = "the Collection is referenced by another and is immutable";
  EXPECT_THROW_TEXT(set->add(4), KivDataCollection::ImmutableException, text);
  EXPECT_THROW_TEXT(set->addElement(4), KivDataCollection::ImmutableException, text);
  EXPECT_THROW_TEXT(set->remove(1), KivDataCollection::ImmutableException, text);
  EXPECT_THROW_TEXT(set->addAll(other), KivDataCollection::ImmutableException, text);
  EXPECT_THROW_TEXT(set->setIntersection(other), KivDataCollection::ImmutableException, text);
  EXPECT_THROW_TEXT(set->empty(), KivDataCollection::ImmutableException, text);
  EXPECT_EQ(elementsOf(*set), (std::vector<KivInt>{1, 2, 3}));
  // Reading and index maintenance still work.
  EXPECT_EQ(set->getIndex(KivInt(3)), 2);
  // appendElement is not guarded by the immutability check, so it grows even a referenced set,
  // here from three elements to four.
  set->appendElement(4);
  set->dropIndexHash();
  EXPECT_EQ(set->getSize(), 4);

  KivNumSetI nums(envI(), false);
  // The referencing collection may be the set itself; that is enough to freeze it.
  nums.setReferencedBy(&nums);
  EXPECT_THROW(nums.add(1.0), KivDataCollection::ImmutableException);
  KivAnySetI anys(envI(), false);
  anys.setReferencedBy(&anys);
  EXPECT_THROW(anys.add(envI()->makeSymbol("x")), KivDataCollection::ImmutableException);

  set->setReferencedBy(nullptr);
  set->add(5);
  EXPECT_EQ(set->getSize(), 5);
  delete other;
  delete set;
}

TEST_F(OrderedSetTest, AnySetsOfSymbols) {
  KivSymbolI* a = envI()->makeSymbol("a");
  KivSymbolI* b = envI()->makeSymbol("b");
  KivAnySetI set(envI(), false);
  set.add(a);
  set.add(b);
  // Asking for the same text again yields a symbol the set regards as equal, so the size stays at
  // 2.
  set.add(envI()->makeSymbol("a"));
  EXPECT_EQ(set.getSize(), 2);
  EXPECT_EQ(set.getDataType(), 6);
  EXPECT_FALSE(set.isSymbolSet());
  // Holding symbols does not by itself make this a symbol set; the kind has to be declared, and
  // that changes the reported data type.
  set.setElementKind(KivDataTypeSymbolSet);
  EXPECT_TRUE(set.isSymbolSet());
  EXPECT_EQ(set.getDataType(), 3);
  EXPECT_EQ(displayed(set), "{ a, b }");

  EXPECT_EQ(set.getIndex(KivObjectBase(b)), 1);
  // A plain string is looked up as the symbol with that text. Unknown text gives -1 rather than an
  // exception.
  EXPECT_EQ(set.getIndex(KivObjectBase("a")), 0);
  EXPECT_EQ(set.getIndex(KivObjectBase("zzz")), -1);
  EXPECT_EQ(set.getValueAt(1), KivObjectBase(b));
  EXPECT_EQ(set.getNextC(b, 1), a);
  try {
    set.getNext(envI()->makeSymbol("c"), 1);
    ADD_FAILURE();
  } catch (const KivCollectionElementNotFoundException& e) {
    EXPECT_EQ(e.getElement().getTag(), 16);
  }

  // The two ways of copying differ: makeClone carries the declared element kind over, while the
  // copy constructor falls back to the default kind.
  KivAnySetI* clone = set.makeClone();
  EXPECT_EQ(clone->getDataType(), 3);
  KivAnySetI copied(envI(), set);
  EXPECT_EQ(copied.getDataType(), 6);
  delete clone;
}

TEST_F(OrderedSetTest, AnySetsOfCollections) {
  KivAnySetI set(envI(), false);
  std::vector<KivIntSetI*> members;
  // Eleven members are the smallest number that shows the line break, which replaces the space
  // after the tenth element's comma.
  for (KivInt i = 0; i < 11; ++i) {
    members.push_back(orderedSetIntSet(envI(), {i}));
    set.add(members.back());
  }
  EXPECT_EQ(set.getValueAt(0), KivObjectBase(KivTagAnyCollection, reinterpret_cast<KivInt>(members[0])));
  std::ostringstream expected;
  expected << "[";
  for (KivInt i = 0; i < 11; ++i) {
    expected << static_cast<const void*>(members[i]);
    if (i < 10) expected << "," << (i == 9 ? "\n" : " ");
  }
  expected << "]";
  EXPECT_EQ(displayed(set), expected.str());
  // The set stores bare pointers and does not own its members, so the test deletes them itself
  // while the set still exists.
  for (KivIntSetI* member : members) delete member;
}

TEST_F(OrderedSetTest, CopiesAndConversions) {
  KivIntSetI* set = orderedSetIntSet(envI(), {4, 5});
  set->setName("S");
  // The self-reference makes the source immutable; the clone must take over name and elements but
  // not that reference.
  set->setReferencedBy(set);
  KivIntSetI* clone = set->makeClone();
  EXPECT_STREQ(clone->getName(), "S");
  EXPECT_EQ(clone->getReferenceCount(), 0);
  EXPECT_EQ(elementsOf(*clone), (std::vector<KivInt>{4, 5}));

  KivEnv other;
  auto* foreign = static_cast<KivIntSetI*>(set->makeQelClone(other.getImpl()));
  EXPECT_EQ(foreign->getEnv(), other.getImpl());
  EXPECT_EQ(elementsOf(*foreign), (std::vector<KivInt>{4, 5}));
  // The clone was created in the other environment, so it has to be deleted before that
  // environment ends.
  delete foreign;
  other.end();

  // Narrowing a general collection handle checks the run-time type and then refers to the same
  // object, without copying. A mismatch throws instead of giving a wrongly typed handle.
  EXPECT_EQ(KivIntSet(KivDataCollection(set)).getImpl(), set);
  KivNumSetI nums(envI(), false);
  EXPECT_THROW_TEXT(KivIntSet(KivDataCollection(&nums)), KivWrongUsage, "Collection is not of the correct type");
  EXPECT_THROW_TEXT(KivNumSet(KivDataCollection(set)), KivWrongUsage, "Collection is not of the correct type");
  EXPECT_EQ(KivNumSet(KivDataCollection(&nums)).getImpl(), &nums);
  delete clone;
  delete set;
}

}  // namespace
