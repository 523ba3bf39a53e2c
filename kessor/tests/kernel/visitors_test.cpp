/*
 * Checks that visitors offer the elements of engine collections to a driver in order, one at a
 * time, and stop when the driver wants no more. A recording driver stores the elements and counts
 * how often it was asked, so both the order and the number of questions can be compared. Further
 * tests cover empty collections, typed visitors that have no walk and must refuse, and the
 * run-time type data of the visitor templates. Visitors made on an environment's allocator have to
 * be deleted before that environment ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "kiv/env.h"
#include "test_support.h"

namespace {

// Records what it is given; wants `quota` elements (asked before each one), and counts the asks.
template <class T>
struct Recorder : KivKSRAnyVisitorDriver {
  // A quota above the number of elements, such as 1000, makes the driver accept the whole
  // collection.
  explicit Recorder(int quota) : quota(quota) {}
  // The element arrives as an untyped pointer, so T must be exactly the type the visitor offers.
  // It is stored by value and stays usable after the walk. The two further pointers are expected
  // to be null here.
  bool apply(void* element, void* a, void* b) override {
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    seen.push_back(*static_cast<T*>(element));
    // Does not ask to stop by itself; the quota acts through needsMore.
    return true;
  }
  bool needsMore() override {
    ++asks;
    return static_cast<int>(seen.size()) < quota;
  }
  int quota;
  int asks = 0;
  std::vector<T> seen;
};

// Walks with quotas 0, 2 and all, against the elements the collection holds in order.
template <class T, class A>
void checkWalk(const KivKSRVisitorI<T, A>& visitor, const A& collection, const std::vector<T>& all) {
  for (int quota : {0, 2, 1000}) {
    SCOPED_TRACE(quota);
    Recorder<T> r(quota);
    visitor.visit(&r, collection);
    std::size_t n = std::min(all.size(), static_cast<std::size_t>(quota));
    EXPECT_EQ(r.seen, std::vector<T>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)));
    // Asked before every element given, and once more when it declined before the end.
    EXPECT_EQ(r.asks, static_cast<int>(n) + (n < all.size() ? 1 : 0));
  }
}

TEST(VisitorsTest, DefaultVisitorsWalkEngineCollectionsInOrder) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarArray vars(&m, 5, 0, 9);
  std::vector<ZovKSRIntVarI*> varList;
  // Iteration yields the expression type, and the cast goes down to the variable type so that the
  // pointers can be compared with the recorded handles.
  for (ZovKSRIntExpI* e : vars) varList.push_back(static_cast<ZovKSRIntVarI*>(e));
  Recorder<ZovKSRIntVar> varRecorder(1000);
  KivKSRDefaultIntVarArrayVisitor.visit(&varRecorder, vars);
  ASSERT_EQ(varRecorder.seen.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(varRecorder.seen[i].getImpl(), varList[i]);

  std::int64_t values[] = {7, -3, 7, 12};
  checkWalk<KivInt, ZovKSRIntArray>(KivKSRDefaultIntArrayVisitor, ZovKSRIntArray(&m, 4, values), {7, -3, 7, 12});

  // Sets: members by ascending position, for a dense universe and an explicit (sparse) one.
  std::int64_t dense[] = {9, 2, 5};
  checkWalk<KivInt, ZovKSRIntSet>(KivKSRDefaultIntSetVisitor, ZovKSRIntSet(&m, dense, 3, false), {2, 5, 9});
  std::int64_t sparse[] = {-100000, 3, 100000};
  checkWalk<KivInt, ZovKSRIntSet>(KivKSRDefaultIntSetVisitor, ZovKSRIntSet(&m, sparse, 3, true), {-100000, 3, 100000});
  // Starts with every value from 0 to 63. The loop spares 1 and 62 and ends before 63, so three
  // members remain, with a long gap between the first two and the last at the upper end.
  ZovKSRIntSet holes(&m, std::int64_t{0}, std::int64_t{63}, true);
  for (std::int64_t v = 0; v < 63; ++v)
    if (v != 1 && v != 62) holes.remove(v);
  checkWalk<KivInt, ZovKSRIntSet>(KivKSRDefaultIntSetVisitor, holes, {1, 62, 63});

  ZovKSRFloatArray numbers(&m, 3, 0.5);
  numbers[1] = -2.25;
  checkWalk<double, ZovKSRFloatArray>(KivKSRDefaultFloatArrayVisitor, numbers, {0.5, -2.25, 0.5});

  ZovKSRFloatVarArray floats(&m, 3);
  std::vector<ZovKSRFloatExpI*> floatList;
  for (std::int64_t i = 0; i < 3; ++i) {
    // The lower bounds 0, 1 and 2 make three distinct variables, and the recorded pointers must
    // match them in order.
    floatList.push_back(ZovKSRFloatVar(&m, static_cast<double>(i), 10.0));
    floats[i] = floatList.back();
  }
  checkWalk<ZovKSRFloatExpI*, ZovKSRFloatVarArray>(KivKSRDefaultFloatVarArrayVisitor, floats, floatList);
}

// The driver is asked only when there is an element to offer, so an empty collection leaves the
// count at zero.
TEST(VisitorsTest, EmptyCollectionsNeverAskTheDriver) {
  ZovManagerI m;
  m.leaveEditMode();
  Recorder<KivInt> ints(1000);
  KivKSRDefaultIntArrayVisitor.visit(&ints, ZovKSRIntArray(&m, 0, std::int64_t{0}));
  // A range whose upper bound lies below its lower one has no values. The set on the next line has
  // ten possible values but no members, and these must not cause a question either.
  KivKSRDefaultIntSetVisitor.visit(&ints, ZovKSRIntSet(&m, std::int64_t{5}, std::int64_t{4}, true));
  KivKSRDefaultIntSetVisitor.visit(&ints, ZovKSRIntSet(&m, std::int64_t{0}, std::int64_t{9}, false));
  EXPECT_EQ(ints.asks, 0);
  // An empty handle counts as an empty collection for the float arrays.
  Recorder<double> numbers(1000);
  KivKSRDefaultFloatArrayVisitor.visit(&numbers, ZovKSRFloatArray());
  Recorder<ZovKSRFloatExpI*> floats(1000);
  KivKSRDefaultFloatVarArrayVisitor.visit(&floats, ZovKSRFloatVarArray());
  KivKSRDefaultFloatVarArrayVisitor.visit(&floats, ZovKSRFloatVarArray(&m, std::int64_t{0}));
  // The counts cannot be negative, so a sum of zero means that both are zero.
  EXPECT_EQ(numbers.asks + floats.asks, 0);
}

// The walk reads the element at each index when it offers it: a driver that changes a later
// element sees the change.
TEST(VisitorsTest, ElementsAreReadWhenOffered) {
  ZovManagerI m;
  std::int64_t values[] = {1, 2, 3};
  ZovKSRIntArray a(&m, 3, values);
  struct Changer : Recorder<KivInt> {
    explicit Changer(ZovKSRIntArray a) : Recorder<KivInt>(1000), array(a) {}
    bool apply(void* e, void* x, void* y) override {
      // Written while the first element is being handled, before the walk reaches index 2. The
      // member is a handle to the same array as the one visited, so a walk over a copy made
      // beforehand would still give 3 in place of 30.
      array[2] = 30;
      return Recorder<KivInt>::apply(e, x, y);
    }
    ZovKSRIntArray array;
  } changer(a);
  KivKSRDefaultIntArrayVisitor.visit(&changer, a);
  EXPECT_EQ(changer.seen, (std::vector<KivInt>{1, 2, 30}));
}

// A typed visitor without a walk, made on an environment's memory manager.
TEST(VisitorsTest, TypedVisitorsWithoutWalkRefuse) {
  KivEnv env;
  {
    KivGenAlloc* alloc = env.getImpl()->getAllocator();
    // Allocated on the environment's memory manager, which the object remembers, so a plain delete
    // can give the memory back. The inner block also ends the solver manager before the
    // environment.
    auto* typed = new (alloc) KivKSRIntArrayVisitorI(alloc);
    EXPECT_EQ(typed->getMemoryManagerImpl(), alloc);
    ZovManagerI m;
    std::int64_t values[] = {1};
    Recorder<KivInt> r(1000);
    try {
      typed->visit(&r, ZovKSRIntArray(&m, 1, values));
      ADD_FAILURE() << "no exception";
    } catch (const KivKSRUndefinedVisitorException& e) {
      EXPECT_STREQ(e.getMessage(), "Undefined visitor, use the KIVVISITORi macros to define one");
    }
    // The refusal must come before the driver is asked anything.
    EXPECT_EQ(r.asks, 0);
    try {
      typed->makeClone(alloc);
      ADD_FAILURE() << "no exception";
    } catch (const KivKSRCloneMethodNotImplementedException& e) {
      EXPECT_STREQ(e.getMessage(),
                   "Not implemented: KivKSRClonableObjectI* makeClone(const KivKSRClonableObjectI* x) const");
    }
    // The untyped interface has to refuse in the same way. The container is null here, so the
    // exception must come without reading it.
    KivKSRAnyVisitorI* any = typed;
    EXPECT_THROW(any->visit(&r, nullptr), KivKSRUndefinedVisitorException);
    delete typed;  // given back to the environment
  }
  env.end();
}

TEST(VisitorsTest, DefaultVisitorsAreStaticAndCloneToThemselves) {
  KivEnv env;
  KivGenAlloc* alloc = env.getImpl()->getAllocator();
  const KivKSRClonableObjectI* defaults[] = {&KivKSRDefaultIntVarArrayVisitor, &KivKSRDefaultIntArrayVisitor,
                                             &KivKSRDefaultIntSetVisitor, &KivKSRDefaultFloatVarArrayVisitor,
                                             &KivKSRDefaultFloatArrayVisitor};
  for (const KivKSRClonableObjectI* v : defaults) {
    // These objects are static and belong to no environment. A clone is therefore the same
    // address, to be used but not deleted, and the memory manager is null.
    EXPECT_EQ(v->makeClone(alloc), v);
    EXPECT_EQ(v->getMemoryManagerImpl(), nullptr);
    // The text holds the placeholder names of the template parameters, so all five instances share
    // it and it cannot be used to tell them apart.
    EXPECT_STREQ(v->getClassName(), "KivKSRDefaultVisitorI<KivObject,KivContainer>");
    EXPECT_TRUE(v->isType(KivKSRAnyVisitorI::GetTypeInfo()));
    EXPECT_TRUE(v->isType(KivKSRClonableObjectI::GetTypeInfo()));
    EXPECT_TRUE(v->isType(KivRttiMemoryManagerObjectI::GetTypeInfo()));
  }
  env.end();
}

// One class name per template, one type index and token per instance; the default visitor's parent
// is the typed visitor of the same pair, whose parent is the untyped visitor.
TEST(VisitorsTest, RunTimeTypesOfTheTemplateInstances) {
  // Bound to the untyped base, so that the getters must answer for the actual object and not for
  // the type of the reference.
  const KivKSRAnyVisitorI& ints = KivKSRDefaultIntArrayVisitor;
  const KivKSRAnyVisitorI& set = KivKSRDefaultIntSetVisitor;
  EXPECT_NE(ints.getTypeIndex(), set.getTypeIndex());
  EXPECT_NE(ints.getTypeInfo(), set.getTypeInfo());
  EXPECT_EQ(ints.getTypeIndex(), (KivKSRDefaultVisitorI<KivInt, ZovKSRIntArray>::GetTypeIndex()));
  EXPECT_EQ(ints.getParentTypeInfo(), KivKSRIntArrayVisitorI::GetTypeInfo());
  EXPECT_EQ(ints.getParentTypeIndex(), KivKSRIntArrayVisitorI::GetTypeIndex());
  EXPECT_TRUE(ints.isType(KivKSRIntArrayVisitorI::GetTypeInfo()));
  // Visitors for other collections are siblings, not ancestors, although their class names are the
  // same.
  EXPECT_FALSE(ints.isType(KivKSRIntSetVisitorI::GetTypeInfo()));
  EXPECT_NE(KivKSRIntArrayVisitorI::GetTypeIndex(), KivKSRIntSetVisitorI::GetTypeIndex());
  // Calling the token held by a type leads to its parent, which allows the chain to be followed
  // without an object: typed visitor, untyped visitor, clonable object.
  EXPECT_STREQ(KivCallTypeToken(KivKSRIntArrayVisitorI::GetTypeInfo())->className, "KivKSRAnyVisitorI");
  EXPECT_STREQ(KivKSRIntArrayVisitorI::GetTypeInfo()->className, "KivKSRVisitorI<KivObject,KivCollection>");
  EXPECT_STREQ(KivCallTypeToken(KivKSRAnyVisitorI::GetTypeInfo())->className, "KivKSRClonableObjectI");
}

}  // namespace
