/*
 * Exercises the handle classes over integer, float and pointer sets: what they forward to their
 * implementation, how an empty handle fails, and how the set operators order their results. Sets
 * are built with intSet and numSet in the fixture's environment and read back with elementsOf, so
 * an expected vector checks order as well as membership. Further tests cover iterators, the array
 * built from one element, and the run-time types of set variables.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "collection_test_support.h"
#include "kiv/collection_handles.h"
#include "kiv/ordered_set.h"
#include "kiv/ranges.h"
#include "kiv/set_var_types.h"

namespace {

using CollectionHandlesTest = CollectionTest;

// Reads by position through the implementation, so the vector has the set's own order, that of
// first insertion. An empty handle throws at getSize.
std::vector<KivInt> elementsOf(const KivIntSet& set) {
  std::vector<KivInt> values;
  for (KivInt i = 0; i < set.getSize(); ++i) values.push_back(set.getImpl()->getValue(i));
  return values;
}

std::vector<KivNum> elementsOf(const KivNumSet& set) {
  std::vector<KivNum> values;
  for (KivInt i = 0; i < set.getSize(); ++i) values.push_back(set.getImpl()->getValue(i));
  return values;
}

// Adds one value at a time, so a repeated value keeps its first position: {1, 2, 2} gives size 2.
// An empty list gives a set without elements, which still has an implementation, unlike a
// default-constructed handle.
KivIntSet intSet(const KivEnv& env, std::initializer_list<KivInt> values) {
  KivIntSet set(env);
  for (KivInt v : values) set.add(v);
  return set;
}

KivNumSet numSet(const KivEnv& env, std::initializer_list<KivNum> values) {
  KivNumSet set(env);
  for (KivNum v : values) set.add(v);
  return set;
}

TEST_F(CollectionHandlesTest, DiscreteCollectionHandle) {
  KivIntSet set = intSet(env, {7, 8});
  KivDiscreteDataCollection handle(set);
  EXPECT_EQ(handle.getImpl(), set.getImpl());
  EXPECT_EQ(handle.getEnv(), env);
  EXPECT_EQ(handle.getSize(), 2);
  EXPECT_EQ(handle.getIndex(KivInt(8)), 1);
  // A float is rounded down before the lookup in an integer set, so 8.5 finds 8 at position 1.
  EXPECT_EQ(handle.getIndex(8.5), 1);
  EXPECT_EQ(handle.getValueAt(0), KivObjectBase(KivInt(7)));
  EXPECT_TRUE(handle.isPlain());
  // The values 7, 8 do ascend, yet the set reports no order: the answer does not come from looking
  // at the values.
  EXPECT_FALSE(handle.isAscSorted());
  std::ostringstream os;
  os << handle;
  EXPECT_EQ(os.str(), "{ 7, 8 }");

  KivIntRange range(env, 1, 3);
  EXPECT_FALSE(KivDiscreteDataCollection(range).isPlain());
  EXPECT_TRUE(KivDiscreteDataCollection(range).isAscSorted());

  KivDiscreteDataCollection empty;
  std::ostringstream nothing;
  // Printing an empty handle writes nothing and getImpl gives null, while the calls below that
  // need an implementation throw.
  nothing << empty;
  EXPECT_EQ(nothing.str(), "");
  EXPECT_EQ(empty.getImpl(), nullptr);
  EXPECT_THROW_TEXT(empty.getSize(), KivEmptyHandleException, "KivDiscreteDataCollection: Using empty handle");
  EXPECT_THROW_TEXT(empty.getIndex(KivInt(1)), KivEmptyHandleException,
                    "KivDiscreteDataCollection: Using empty handle");
}

TEST_F(CollectionHandlesTest, DataCollectionHandle) {
  KivIntSet set(env);
  KivDataCollection handle(set);
  EXPECT_EQ(handle.getName(), nullptr);
  // The name is set on the implementation and read through the handle, which shows that both refer
  // to one object.
  set.getImpl()->setName("S");
  EXPECT_STREQ(handle.getName(), "S");
  EXPECT_TRUE(handle.isIntSet());
  EXPECT_FALSE(handle.isNumSet());
  KivDataCollection empty;
  // getName reports its own text, not the general one that the two predicates share.
  EXPECT_THROW_TEXT(empty.getName(), KivEmptyHandleException, "KivDataCollection::getName");
  EXPECT_THROW_TEXT(empty.isIntSet(), KivEmptyHandleException, "KivDataCollection: Using empty handle");
  EXPECT_THROW_TEXT(empty.isNumSet(), KivEmptyHandleException, "KivDataCollection: Using empty handle");
}

TEST_F(CollectionHandlesTest, SetHandles) {
  KivIntSet ints = intSet(env, {1, 2, 2});
  EXPECT_EQ(ints.getSize(), 2);
  EXPECT_TRUE(ints.contains(2));
  ints.remove(1);
  EXPECT_EQ(elementsOf(ints), (std::vector<KivInt>{2}));

  KivIntArray values(env, 0);
  values.add(3);
  values.add(3);
  values.add(1);
  // The second 3 is dropped and the order of first appearance kept, so 3, 3, 1 becomes 3, 1.
  KivIntSet fromArray(env, values, true);
  EXPECT_EQ(elementsOf(fromArray), (std::vector<KivInt>{3, 1}));
  values.end();

  KivNumSet nums = numSet(env, {1.0, 2.0});
  KivNumSet more = numSet(env, {2.0, 3.0});
  // Changes nums in place: 2.0 is already there, so only 3.0 is appended. The intersection below
  // also works in place and drops 1.0, which more lacks.
  nums.addAll(more);
  EXPECT_EQ(elementsOf(nums), (std::vector<KivNum>{1.0, 2.0, 3.0}));
  nums.setIntersection(more);
  EXPECT_EQ(elementsOf(nums), (std::vector<KivNum>{2.0, 3.0}));
  nums.remove(2.0);
  EXPECT_FALSE(nums.contains(2.0));

  KivSymbolI* s = envI()->makeSymbol("s");
  KivAnySet anys(env);
  anys.add(s);
  anys.add(s);
  EXPECT_EQ(anys.getSize(), 1);
  EXPECT_TRUE(anys.contains(s));

  // A referenced set refuses changes made through its handle.
  ints.getImpl()->setReferencedBy(ints.getImpl());
  // Naming the set as its own referrer is enough, since a non-null argument raises the reference
  // count. The size stays 1, so the refused add left nothing behind.
  EXPECT_THROW(ints.add(9), KivDataCollection::ImmutableException);
  EXPECT_EQ(ints.getSize(), 1);
}

TEST_F(CollectionHandlesTest, EmptySetHandles) {
  KivIntSet ints;
  KivNumSet nums;
  KivAnySet anys;
  KivNumSet some = numSet(env, {1.0});
  EXPECT_THROW_TEXT(ints.add(1), KivEmptyHandleException, "Using empty KivIntSet handle.");
  EXPECT_THROW_TEXT(ints.contains(1), KivEmptyHandleException, "Using empty KivIntSet handle.");
  EXPECT_THROW_TEXT(ints.getSize(), KivEmptyHandleException, "Using empty KivIntSet handle.");
  EXPECT_THROW_TEXT(ints.remove(1), KivEmptyHandleException, "Using empty KivIntSet handle.");
  EXPECT_THROW_TEXT(nums.add(1.0), KivEmptyHandleException, "Using empty KivNumSet handle.");
  EXPECT_THROW_TEXT(nums.addAll(some), KivEmptyHandleException, "Using empty KivNumSet handle.");
  // Here the receiver is valid and the argument is the empty handle, which is refused with the
  // same text.
  EXPECT_THROW_TEXT(some.setIntersection(nums), KivEmptyHandleException, "Using empty KivNumSet handle.");
  EXPECT_THROW_TEXT(anys.getSize(), KivEmptyHandleException, "Using empty KivAnySet handle.");
  EXPECT_THROW_TEXT(anys.add(nullptr), KivEmptyHandleException, "Using empty KivAnySet handle.");
}

TEST_F(CollectionHandlesTest, IntegerSetOperations) {
  // The left operand comes first in its own order, then the right operand's elements that are not
  // yet present: {3, 1} and {1, 2} give 3, 1, 2.
  KivIntSet union1 = KivUnion(intSet(env, {3, 1}), intSet(env, {1, 2}));
  EXPECT_EQ(elementsOf(union1), (std::vector<KivInt>{3, 1, 2}));
  KivIntSet five = intSet(env, {5});
  KivIntSet union2 = KivUnion(intSet(env, {}), five);
  EXPECT_EQ(elementsOf(union2), (std::vector<KivInt>{5}));
  // Even with nothing to merge, the union is a new set, so a later change to the result cannot
  // reach five.
  EXPECT_NE(union2.getImpl(), five.getImpl());
  KivIntSet union3 = KivUnion(five, intSet(env, {}));
  EXPECT_EQ(elementsOf(union3), (std::vector<KivInt>{5}));
  EXPECT_NE(union3.getImpl(), five.getImpl());

  KivIntSet a = intSet(env, {1, 2, 3});
  KivIntSet b = intSet(env, {2, 3, 4});
  // The result lists what only a has, then what only b has: 1, then 4.
  EXPECT_EQ(elementsOf(KivSymExclude(a, b)), (std::vector<KivInt>{1, 4}));
  EXPECT_EQ(elementsOf(KivExclude(a, b)), (std::vector<KivInt>{1}));
  // The order follows the left operand, so {3, 1, 2} with {2, 3, 4} gives 3, 2 and not 2, 3.
  KivIntSet inter = KivInter(intSet(env, {3, 1, 2}), b);
  EXPECT_EQ(elementsOf(inter), (std::vector<KivInt>{3, 2}));
  EXPECT_TRUE(inter.getImpl()->hasIndex());
  // The operands are not changed.
  EXPECT_EQ(elementsOf(a), (std::vector<KivInt>{1, 2, 3}));
  EXPECT_EQ(elementsOf(b), (std::vector<KivInt>{2, 3, 4}));

  // KivUnion reports an empty operand as KivWrongUsage, while the difference operators throw
  // KivEmptyHandleException, so a caller cannot catch one type for both.
  EXPECT_THROW_TEXT(KivUnion(KivIntSet(), a), KivWrongUsage, "KivUnion: empty handle");
  EXPECT_THROW_TEXT(KivExclude(KivIntSet(), a), KivEmptyHandleException, "Using empty KivIntSet handle.");
  EXPECT_THROW_TEXT(KivSymExclude(a, KivIntSet()), KivEmptyHandleException, "Using empty KivIntSet handle.");
}

TEST_F(CollectionHandlesTest, FloatSetOperations) {
  // Small whole numbers are exact in floating point, so the vectors can be compared with plain
  // equality.
  KivNumSet a = numSet(env, {1.0, 2.0, 3.0});
  KivNumSet b = numSet(env, {2.0, 3.0, 4.0});
  EXPECT_EQ(elementsOf(KivUnion(a, b)), (std::vector<KivNum>{1.0, 2.0, 3.0, 4.0}));
  EXPECT_EQ(elementsOf(KivUnion(numSet(env, {}), b)), (std::vector<KivNum>{2.0, 3.0, 4.0}));
  EXPECT_EQ(elementsOf(KivExclude(a, b)), (std::vector<KivNum>{1.0}));
  EXPECT_EQ(elementsOf(KivInter(b, a)), (std::vector<KivNum>{2.0, 3.0}));
  EXPECT_EQ(elementsOf(KivSymExclude(a, b)), (std::vector<KivNum>{1.0, 4.0}));
  EXPECT_THROW_TEXT(KivUnion(KivNumSet(), a), KivWrongUsage, "KivUnion: empty handle");
  EXPECT_THROW_TEXT(KivExclude(a, KivNumSet()), KivEmptyHandleException, "Using empty KivNumSet handle.");
}

TEST_F(CollectionHandlesTest, SetIterators) {
  KivIntSet set = intSet(env, {5, 1});
  KivIntSet::Iterator it(set.getImpl());
  std::vector<KivInt> seen;
  // An iterator stands on the first element once constructed, so the loop reads before it
  // advances.
  for (; it.ok(); it.next()) seen.push_back(it.getCurrent());
  EXPECT_EQ(seen, (std::vector<KivInt>{5, 1}));

  // The braces matter: with parentheses this line would declare a function taking a parameter
  // named set.
  KivIntSet::Iterator fromHandle{KivDiscreteDataCollection(set)};
  EXPECT_EQ(fromHandle.getCurrent(), 5);
  KivNumSet nums = numSet(env, {0.5});
  KivNumSet::Iterator numIt{KivDiscreteDataCollection(nums)};
  EXPECT_TRUE(numIt.ok());
  EXPECT_EQ(numIt.getCurrent(), 0.5);
}

TEST_F(CollectionHandlesTest, AnyArrayOfOneElement) {
  int element = 0;
  KivAnyArray array(env, 1, &element);
  // A fatal check, because the next line indexes the array.
  ASSERT_EQ(array.getSize(), 1);
  EXPECT_EQ(array[0], &element);
  array.end();
  // The constructor receives a single element, so the count has to be exactly 1; both 2 and 0 are
  // refused.
  EXPECT_THROW_TEXT(KivAnyArray(env, 2, &element), KivWrongUsage, "KivAnyArray::KivAnyArray: n != 1");
  EXPECT_THROW_TEXT(KivAnyArray(env, 0, &element), KivWrongUsage, "KivAnyArray::KivAnyArray: n != 1");
}

// A set variable with the fixed name "s" and nothing below it for a visitor. It declares no
// run-time type of its own, so the type checks see that of KivIntSetVarI, and the parent is
// KivExtractableI.
class CollTestSetVar : public KivIntSetVarI {
public:
  explicit CollTestSetVar(KivEnvI* env) : KivIntSetVarI(env, "s") {}
  void visitSubExtractables(KivExtractableVisitor*) override {}
};

TEST_F(CollectionHandlesTest, SetVariableTypes) {
  auto* setVar = new (envI()) CollTestSetVar(envI());
  EXPECT_TRUE(setVar->isType(KivIntSetVarI::GetTypeInfo()));
  EXPECT_EQ(setVar->getParentTypeInfo(), KivExtractableI::GetTypeInfo());
  auto* card = new (envI()) KivIntSetCardVarI(envI(), 0, 5);
  EXPECT_STREQ(card->getClassName(), "KivIntSetCardVarI");
  // By type the cardinality is a numeric variable with an index of its own, not a kind of set
  // variable.
  EXPECT_TRUE(card->isType(KivNumVarI::GetTypeInfo()));
  EXPECT_EQ(card->getParentTypeInfo(), KivNumVarI::GetTypeInfo());
  EXPECT_NE(KivIntSetCardVarI::GetTypeIndex(), KivNumVarI::GetTypeIndex());
  EXPECT_FALSE(card->isType(KivIntSetVarI::GetTypeInfo()));
}

}  // namespace
