/*
 * Exercises the code that works on whole object graphs: walks, clones, sets and maps of objects,
 * iterators, the upward closure, text output and the growable array. Most tests start from
 * SharedModel, where one sum is used by two added comparisons, so a repeated visit or a lost user
 * shows up in the result. Expected orders follow the objects' indexes, which are given out as the
 * objects are made. A clone lives in its own allocator and goes back through ZovDeleteLaModel with
 * that same allocator. The source model's counters then show whether the work left memory behind.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "kiv/exception.h"
#include "la_test_support.h"

namespace {

// Records what a walk processes, in order.
class RecordingTraverser : public ZovLaTraverser {
public:
  explicit RecordingTraverser(ZovLaModel* model) : ZovLaTraverser(model) {}
  // Accepting each pair leaves the unique flag as the only thing that limits the walk.
  bool visit(ZovLaObject*, ZovLaObject*) override { return true; }
  void process(ZovLaObject* object) override { processed.push_back(object); }
  std::vector<ZovLaObject*> processed;
};

// x, y; s = x + y shared by c1 = (s == x) and c2 = (s != y), both added.
struct SharedModel {
  // Members are initialized in the order they are declared, so the model has to come first, and
  // the order of the others fixes the indexes 0 to 4 that the tests rely on. The model is also
  // destroyed last.
  CountingModel model;
  ZovLaIntVar* x = model.addIntVar(0, 5, 0, nullptr, "x");
  // Left without a name, so text output falls back to its operator and index, IntVar_1.
  ZovLaIntVar* y = model.addIntVar(0, 5);
  TestCall* s = TestCall::make(&model, ZovLaOp_Plus, {x, y}, ZovLaType_IntExpr, "s");
  TestCall* c1 = TestCall::make(&model, ZovLaOp_Equal, {s, x}, ZovLaType_BoolExpr);
  TestCall* c2 = TestCall::make(&model, ZovLaOp_Diff, {s, y}, ZovLaType_BoolExpr);
  // Only the comparisons are added here. The sum s is neither added nor kept and lives through its
  // two users.
  SharedModel() {
    model.addObject(c1);
    model.addObject(c2);
  }
};

TEST(LaTraverser, UniqueFlagProcessesASharedSubExpressionOnce) {
  struct Case {
    bool unique;
    bool preOrder;
    std::vector<int> order;  // indexes processed, over the walks from c1 then c2
  };
  // Indexes: x 0, y 1, s 2, c1 3, c2 4.
  const Case cases[] = {
      {false, false, {0, 1, 2, 0, 3, 0, 1, 2, 1, 4}},
      {true, false, {0, 1, 2, 3, 4}},
      {false, true, {3, 2, 0, 1, 0, 4, 2, 0, 1, 1}},
      {true, true, {3, 2, 0, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.unique ? "unique" : "all") + (c.preOrder ? " pre-order" : " post-order"));
    // A new model for each row restarts the indexes at 0 and carries over no marks from the row
    // before.
    SharedModel m;
    RecordingTraverser walk(&m.model);
    // Traced for post-order without the flag: c1 is (s == x), so the walk records x, y, s, x, c1,
    // or 0 1 2 0 3, and c2 then gives 0 1 2 1 4. With the flag the marks last from the first walk
    // to the second, so c2 adds only 4.
    walk.traverse(m.c1, c.preOrder, c.unique);
    walk.traverse(m.c2, c.preOrder, c.unique);
    std::vector<int> order;
    for (ZovLaObject* o : walk.processed) order.push_back(static_cast<int>(o->getIndex()));
    EXPECT_EQ(order, c.order);
  }
}

TEST(LaTraverser, DeepChainsNeedNoRecursion) {
  CountingModel model;
  ZovLaObject* top = model.addIntVar(0, 1);
  // Each call wraps the one before it, giving a chain 200000 levels deep, which could exhaust the
  // stack if the walk used one call per level.
  for (int i = 0; i < 200000; ++i) top = TestCall::make(&model, ZovLaOp_UnaryMinus, {top}, ZovLaType_IntExpr);
  RecordingTraverser walk(&model);
  walk.traverse(top, false, true);
  // The 200000 calls plus the variable at the bottom. Asserted, because front and back are
  // undefined on an empty vector.
  ASSERT_EQ(walk.processed.size(), 200001u);
  EXPECT_EQ(walk.processed.front()->getOpCode(), ZovLaOp_IntVar);
  EXPECT_EQ(walk.processed.back(), top);
}

TEST(LaClone, KeepsNamesLocationsAndIndexesAndOnlyCopiedUsers) {
  SharedModel m;
  // Not reached from an added object: a kept variable's user, and the kept variable's own call.
  ZovLaIntVar* kept = ZovLaIntVar::make(&m.model, 1, 2, 0, nullptr, "k");
  m.model.keepObject(kept);
  TestCall* onlyKept = TestCall::make(&m.model, ZovLaOp_Abs, {kept}, ZovLaType_IntExpr);
  m.model.keepObject(onlyKept);
  TestCall* extraUser = TestCall::make(&m.model, ZovLaOp_Square, {m.x}, ZovLaType_IntExpr);
  m.model.keepObject(extraUser);
  m.model.setIndexRecord(m.s->getIndex(), ZovLaLocation{"s.cpo", 3, 4, "src.cpp", 10});

  MallocAllocator allocator;
  ZovLaModel* clone = m.model.clone(allocator);
  ASSERT_NE(clone, nullptr);
  for (std::int64_t i = 0; i < 5; ++i) {
    ZovLaObject* copy = clone->getObject(i);
    ASSERT_NE(copy, nullptr) << i;
    EXPECT_NE(copy, m.model.getObject(i));
    EXPECT_EQ(copy->getIndex(), i);
    EXPECT_EQ(copy->getModel(), clone);
    EXPECT_EQ(copy->getFlags(), m.model.getObject(i)->getFlags());
    // Copied argument pointers would still lead into the source, so each must be the clone's own
    // object with the same index.
    for (std::int64_t a = 0; a < copy->getArgumentCount(); ++a)
      EXPECT_EQ(copy->getArgument(a), clone->getObject(m.model.getObject(i)->getArgument(a)->getIndex()));
  }
  EXPECT_EQ(clone->getObject(kept->getIndex()), nullptr);
  EXPECT_EQ(clone->getObject(onlyKept->getIndex()), nullptr);
  EXPECT_EQ(clone->getObject(extraUser->getIndex()), nullptr);
  EXPECT_STREQ(clone->getName(0), "x");
  // Equal text in separate storage, so the clone's names do not depend on the source model.
  EXPECT_NE(clone->getName(0), m.model.getName(0));
  EXPECT_STREQ(clone->getName(2), "s");
  EXPECT_STREQ(clone->getLocation(2).file, "s.cpo");
  EXPECT_EQ(clone->getLocation(2).sourceLine, 10);
  // x has three users in the source (s, c1, extraUser), two in the clone.
  EXPECT_EQ(m.x->getUserCount(), 3);
  EXPECT_EQ(usersOf(clone->getObject(0)), (std::vector<ZovLaObject*>{clone->getObject(2), clone->getObject(3)}));
  // The source has handed out eight indexes, but the clone goes on from its own last object, index
  // 4.
  EXPECT_EQ(clone->getNextIndex(), 5);
  EXPECT_EQ(clone->getOpCodeCount(ZovLaOp_IntVar), 2u);
  auto* cloneX = static_cast<ZovLaIntVar*>(clone->getObject(0));
  EXPECT_EQ(cloneX->getMax(), 5);
  // The clone is independent: collecting it leaves the source alone.
  clone->removeObject(clone->getObject(3));
  clone->removeObject(clone->getObject(4));
  // With both comparisons removed, s has no user left in the clone and is collected there.
  clone->collectGarbage();
  EXPECT_EQ(clone->getObject(2), nullptr);
  EXPECT_EQ(m.model.getObject(2), m.s);
  // The allocator is declared before the clone is made and must still exist at this point.
  ZovDeleteLaModel(allocator, clone);
}

TEST(LaClone, CopiesOwnedBlocksAndCountsAddedFalse) {
  CountingModel model;
  std::int64_t domain[] = {9, 2, 4};
  std::int64_t ints[] = {1, 2};
  double floats[] = {0.5};
  ZovLaIntVar* x = model.addIntVar(0, 9, 3, domain);
  ZovLaIntArray* a = ZovLaIntArray::make(&model, 2, ints);
  ZovLaFloatArray* f = ZovLaFloatArray::make(&model, 1, floats);
  // The arrays have no users, so without being added they would not be reached by the clone and
  // the lookups below would find nothing.
  model.addObject(a);
  model.addObject(f);
  // This call accounts for the added false count of 1 that the clone has to show.
  model.setInconsistent(nullptr);
  MallocAllocator allocator;
  ZovLaModel* clone = model.clone(allocator);
  auto* cx = static_cast<ZovLaIntVar*>(clone->getObject(x->getIndex()));
  auto* ca = static_cast<ZovLaIntArray*>(clone->getObject(a->getIndex()));
  auto* cf = static_cast<ZovLaFloatArray*>(clone->getObject(f->getIndex()));
  // Each model releases its own blocks, so a shared one would be released twice.
  EXPECT_NE(cx->getValues(), x->getValues());
  // Reading starts one word early to include the size word: 3 values + 1 = 4, then the sorted
  // domain.
  EXPECT_EQ(std::vector<std::int64_t>(cx->getValues() - 1, cx->getValues() + 3),
            (std::vector<std::int64_t>{4, 2, 4, 9}));
  EXPECT_NE(ca->getValues(), a->getValues());
  EXPECT_EQ(ca->getValue(1), 2);
  EXPECT_EQ(cf->getValue(0), 0.5);
  EXPECT_FALSE(clone->isConsistent());
  EXPECT_EQ(clone->getAddedFalseCount(), 1);
  ZovDeleteLaModel(allocator, clone);
}

TEST(LaClone, SubsetMakesTheGivenObjectsTheOnlyConstraints) {
  SharedModel m;
  ZovLaObject* extra = TestCall::make(&m.model, ZovLaOp_Less, {m.x, m.y}, ZovLaType_BoolExpr);
  m.model.addObject(extra);
  MallocAllocator allocator;
  // c2 is (s != y), so it brings along s, x and y. Neither c1 nor extra lies below it, and both
  // are left out although the source has them added.
  std::int64_t roots[] = {m.c2->getIndex()};
  ZovLaModel* part = m.model.cloneSubset(allocator, 1, roots);
  EXPECT_TRUE(part->getObject(m.c2->getIndex())->isAdded());
  EXPECT_EQ(part->getObject(m.c1->getIndex()), nullptr);
  EXPECT_EQ(part->getObject(extra->getIndex()), nullptr);
  // The added variables stay added.
  EXPECT_TRUE(part->getObject(0)->isAdded());
  // The added variables do not count as constraints, which leaves c2 alone.
  EXPECT_EQ(part->countTopLevelConstraints(), 1);
  ZovDeleteLaModel(allocator, part);
}

TEST(LaClone, AnExceptionLeavingACloneReleasesTheTraversersBuffers) {
  CountingModel model;
  ZovLaObject* top = model.addIntVar(0, 1);
  for (int i = 0; i < 100; ++i) top = TestCall::make(&model, ZovLaOp_UnaryMinus, {top}, ZovLaType_IntExpr);
  model.addObject(top);
  std::uint64_t before = model.outstanding();
  MallocAllocator allocator;
  int failures = 0;
  // Each round lets the source model fail at a different allocation. Once the count exceeds what
  // the clone needs, the clone succeeds and is deleted, and the source's total must be unchanged
  // in both cases.
  for (std::int64_t after = 0; after < 12; ++after) {
    model.failAfter = after;
    try {
      ZovLaModel* clone = model.clone(allocator);
      ZovDeleteLaModel(allocator, clone);
    } catch (const KivMemoryException&) {
      ++failures;
    }
    model.failAfter = -1;
    EXPECT_EQ(model.outstanding(), before) << after;
  }
  // Without this the loop would also pass if no allocation had failed at all.
  EXPECT_GT(failures, 0);
}

TEST(LaSeeker, FindsTheIntegerVariablesARootReaches) {
  SharedModel m;
  ZovLaIntVar* z = m.model.addIntVar(0, 1);
  ZovLaAllVarSeeker seeker(&m.model);
  seeker.seek(m.c1);
  // c1 reaches x both directly and through s, yet x counts once; y is reached only through s. z is
  // added to the model but is not below c1.
  EXPECT_EQ(seeker.getCount(), 2);
  EXPECT_TRUE(seeker.contains(m.x));
  EXPECT_TRUE(seeker.contains(m.y));
  EXPECT_FALSE(seeker.contains(z));
}

TEST(LaObjectSet, MembersCountsAndSnapshots) {
  SharedModel m;
  ZovLaObjectSet set;
  set.add(m.c2);
  set.add(m.x);
  set.add(m.x);
  EXPECT_EQ(set.getCount(), 2);
  // The iterator fixes its members when it is made, so y, added next, is not seen. It goes by
  // index, which puts x (0) before c2 (4) although c2 was added first.
  ZovLaObjectSet::Iterator before(set);
  set.add(m.y);
  std::vector<ZovLaObject*> seen;
  for (; before.ok(); ++before) seen.push_back(*before);
  EXPECT_EQ(seen, (std::vector<ZovLaObject*>{m.x, m.c2}));
  ZovLaObjectSet::Iterator onlyVars(set, ZovLaOp_IntVar);
  EXPECT_EQ(onlyVars.count(), 2);

  ZovLaObjectSet other;
  // Adds the arguments of s, which are x and y, and not s itself.
  other.addArray(m.s);
  EXPECT_EQ(other.getCount(), 2);
  // {x, y, c2} without {x, y} leaves only c2, and adding the two back gives 3 again.
  set.removeSet(other);
  EXPECT_EQ(set.getCount(), 1);
  EXPECT_FALSE(set.contains(m.x));
  set.addSet(other);
  EXPECT_EQ(set.getCount(), 3);
  // Removing members of another set beyond this set's table does nothing.
  ZovLaObjectSet small;
  small.add(m.x);
  ZovLaObjectSet large;
  large.add(m.c2);
  small.removeSet(large);
  EXPECT_EQ(small.getCount(), 1);
}

TEST(LaObjectIntMap, UnsetObjectsAnswerTheLargestValue) {
  SharedModel m;
  ZovLaObjectIntMap map;
  // The largest value doubles as the answer for an unset object, so get cannot tell a stored
  // maximum from no entry.
  EXPECT_EQ(map.get(m.s), std::numeric_limits<std::int64_t>::max());
  map.set(m.s, -4);
  map.set(m.x, 7);
  // Setting s again replaces -4 and does not add an entry, so the count stays at 2.
  map.set(m.s, 5);
  EXPECT_EQ(map.get(m.s), 5);
  EXPECT_EQ(map.get(m.x), 7);
  EXPECT_EQ(map.get(m.c2), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(map.getCount(), 2);
  std::vector<ZovLaObject*> seen;
  for (ZovLaObjectIntMap::Iterator it(map); it.ok(); ++it) seen.push_back(*it);
  EXPECT_EQ(seen, (std::vector<ZovLaObject*>{m.x, m.s}));
}

TEST(LaModelIterators, AreSnapshotsFilteredByOpCode) {
  SharedModel m;
  ZovLaModel::AddedObjectIterator added(m.model);
  ZovLaModel::ObjectIterator all(m.model);
  ZovLaModel::ObjectIterator vars(m.model, ZovLaOp_IntVar);
  ZovLaObject* later = TestCall::make(&m.model, ZovLaOp_Less, {m.x, m.y}, ZovLaType_BoolExpr);
  m.model.addObject(later);
  std::vector<ZovLaObject*> seen;
  for (; added.ok(); ++added) seen.push_back(*added);
  EXPECT_EQ(seen, (std::vector<ZovLaObject*>{m.x, m.y, m.c1, m.c2}));
  EXPECT_EQ(all.count(), 5);
  EXPECT_EQ(vars.count(), 2);
  // An iterator made after the addition does see the new object, unlike the three made before it.
  EXPECT_EQ(ZovLaModel::AddedObjectIterator(m.model, ZovLaOp_Less).count(), 1);
}

TEST(LaReachUp, CollectsTheUserlessObjectsAboveTheSeeds) {
  SharedModel m;
  ZovLaObjectSet reached;
  ZovLaObjectSet tops;
  // The closure fills the caller's two sets. Seeds go in first, and process then climbs from them
  // through the users.
  ZovLaReachUp closure(&m.model, reached, tops);
  closure.seed(m.y);
  closure.process();
  // From y the climb reaches s and c2, and from s it reaches c1 and c2. c2 is met twice but is one
  // member.
  EXPECT_EQ(tops.getCount(), 2);
  EXPECT_TRUE(tops.contains(m.c1));
  EXPECT_TRUE(tops.contains(m.c2));
  EXPECT_TRUE(reached.contains(m.s));
  EXPECT_TRUE(reached.contains(m.y));
  // x is an argument of s, and the closure goes up to users without coming back down to other
  // arguments.
  EXPECT_FALSE(reached.contains(m.x));
}

TEST(LaFormatters, NameOrOpCodeAndIndex) {
  SharedModel m;
  struct Case {
    ZovLaObject* object;
    const char* text;
    // The object in model text: its name and " = " when it has one or is a variable, then its
    // expression.
    const char* modelText;
  };
  // An unnamed call such as c2 prints its expression alone. Inside it s appears by name and is not
  // expanded into x + IntVar_1.
  const Case cases[] = {{m.x, "x", "x = intVar(0..5)"},
                        {m.y, "IntVar_1", "IntVar_1 = intVar(0..5)"},
                        {m.c2, "Diff_4", "s != IntVar_1"},
                        {m.s, "s", "s = x + IntVar_1"}};
  for (const Case& c : cases) {
    std::ostringstream name, object;
    ZovLaObjectNameFormatter(*c.object).print(name);
    ZovLaObjectFormatter(*c.object).print(object);
    EXPECT_EQ(name.str(), c.text);
    EXPECT_EQ(object.str(), c.modelText);
  }
}

TEST(LaArrays, GrowByPowersOfTwoWithTheirFill) {
  CountingModel model;
  ZovLaArray<std::int64_t> positions(&model);
  // Five elements round the capacity up to 8, while the size stays at 5.
  positions.growTo(5, -1);
  EXPECT_EQ(positions.capacity, 8);
  EXPECT_EQ(positions.size, 5);
  for (std::int64_t v : positions) EXPECT_EQ(v, -1);
  // An exact reservation below the current size also cuts the array: two elements are dropped and
  // the capacity is 3, not a power of two.
  positions.reserveExact(3);
  EXPECT_EQ(positions.size, 3);
  EXPECT_EQ(positions.capacity, 3);
  positions.release();
  EXPECT_EQ(model.outstanding(), 0u);
  ZovLaArray<ZovLaLocation> locations;  // from the general-purpose allocator
  locations.growTo(3, ZovLaLocation{});
  EXPECT_EQ(locations.capacity, 4);
  EXPECT_EQ(locations[2].line, -1);
  model.failing = true;
  // The array was released above, so growing to even one element needs a new block. The failed
  // allocation surfaces as an exception here, not as a null result.
  EXPECT_THROW(positions.growTo(1, 0), KivMemoryException);
}

}  // namespace
