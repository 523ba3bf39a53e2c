// Map reads with expression keys (the sub-map expression of the item kind), the map indexes made
// for keys, the index test of extractables, tuple-set aggregates and their schemas, the tuple-set
// references property, maps of tuple sets and the display of maps with their keys.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/collection_expr.h"
#include "kiv/end_collection_callback.h"
#include "kiv/extractable_visitor.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/map_exceptions.h"
#include "kiv/ordered_set.h"
#include "kiv/range_expr.h"
#include "kiv/ranges.h"
#include "kiv/set_comprehension.h"
#include "kiv/sub_map_expr.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_pattern.h"
#include "kiv/tuple_set_const.h"
#include "kiv/tuple_set_expr.h"
#include "kiv/tuple_set_references_property.h"
#include "lang_test_support.h"
#include "map_test_support.h"
#include "modelling_test_support.h"
#include "tuple_test_support.h"

namespace {

using lang_test::displayOf;

// Counts the references an end-collection callback is given, per object; nothing is deleted.
class SubMapAccessCountingCallback : public KivEndCollectionCallbackI {
public:
  // Registered through KivEndCollectionCallbackI::Register, after which the counts tell which
  // objects still hold a reference to a given schema.
  explicit SubMapAccessCountingCallback(KivEnvI* env) : KivEndCollectionCallbackI(env) {}
  const char* getClassName() const override { return "CountingCallback"; }
  void addReference(KivRttiEnvObjectI* object) override {
    // Operator [] starts a new entry at 0, so the first reference counts as 1. Null is skipped so
    // that an object without a schema leaves no entry behind.
    if (object) ++counts[object];
  }
  void removeReference(KivRttiEnvObjectI* object) override {
    // There is no floor at zero: a reference given back without having been counted shows up as -1
    // instead of going unnoticed.
    if (object) --counts[object];
  }
  // Keyed by address, and an entry stays when its count falls to 0. Reading the count of an object
  // that was not seen yet inserts 0, which lets a test check for 0 before and after use.
  std::map<const void*, KivInt> counts;
};

// Adds expression keys and a small schema to the map fixture. Each call of x(), y() or schema()
// allocates a new object in the environment, so two calls of x() give two different indexes of the
// same name. A test that compares schemas by pointer has to keep the result of one call.
class SubMapAccessTest : public MapFixture {
protected:
  KivQelObject x() { return KivQelObject(KivIntExpr(new (envI()) KivIntIndexI(envI(), "x"))); }
  KivQelObject y() { return KivQelObject(KivIntExpr(new (envI()) KivIntIndexI(envI(), "y"))); }
  // One integer column is enough for the one-value tuples of these tests, such as (4).
  KivTupleSchemaI* schema() {
    auto* s = new (envI()) KivTupleSchemaI(envI(), nullptr);
    s->addIntColumn("a");
    return s;
  }
};

// Reads one map per item kind with the keys (2, x, y) and checks the chain of expressions that
// comes back: its tag, the types of its two levels and its display. Maps of tuple sets follow
// apart from the table, because they also depend on a schema.
TEST_F(SubMapAccessTest, ExpressionKeysBuildTheSubMapFamilyOfTheItemKind) {
  struct Case {
    std::int32_t itemTag;
    KivTypeToken rootType;
    KivTypeToken subType;
    // Tag of the expression that is returned, not of the items: a map of symbols answers with
    // KivTagAnyExpr.
    std::int32_t resultTag;
    const char* text;
  } cases[] = {
      {KivTagInt, KivIntSubMapRootI::GetTypeInfo(), KivIntSubMapSubI::GetTypeInfo(), KivTagIntExpr, "ints[x][y]"},
      {KivTagSymbol, KivSymbolSubMapRootI::GetTypeInfo(), KivSymbolSubMapSubI::GetTypeInfo(), KivTagAnyExpr,
       "symbols[x][y]"},
      {KivTagIntCollection, KivIntCollectionSubMapRootI::GetTypeInfo(), KivIntCollectionSubMapSubI::GetTypeInfo(),
       KivTagIntCollectionExpr, "IntCollections[x][y]"},
      {KivTagNumCollection, KivNumCollectionSubMapRootI::GetTypeInfo(), KivNumCollectionSubMapSubI::GetTypeInfo(),
       KivTagNumCollectionExpr, "NumCollections[x][y]"},
      {KivTagAnyCollection, KivSymbolCollectionSubMapRootI::GetTypeInfo(), KivSymbolCollectionSubMapSubI::GetTypeInfo(),
       KivTagAnyCollectionExpr, "AnyCollections[x][y]"},
  };
  // Kept in variables because the indexer is compared by pointer below. The constant key 2 is
  // taken from 1..2, x runs over 1..3 and y over 0..1.
  KivIntRangeI* first = range(1, 2);
  KivIntRangeI* second = range(1, 3);
  KivIntRangeI* third = range(0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh map for each item tag; the three index sets are shared by all of them.
    KivMapI* map = mapOf({first, second, third}, c.itemTag);
    // (2, x, y): the root is made on the sub-map of key 2, the sub one level deeper.
    KivQelObject result = map->getAt(keys({KivQelObject(KivInt(2)), x(), y()}));
    EXPECT_EQ(result.getTag(), c.resultTag);
    KivExtractableI* object = result.getExtractable();
    EXPECT_EQ(object->getTypeInfo(), c.subType);
    EXPECT_EQ(displayOf(object), c.text);
    std::vector<KivExtractableI*> children;
    // Collects the direct children: visitChild records a child without visiting it in turn, so the
    // root's own children do not appear in the list.
    class Children : public KivExtractableVisitor {
    public:
      explicit Children(std::vector<KivExtractableI*>& seen) : seen_(seen) {}
      void beginVisit(KivExtractableI*) override {}
      void visitChild(KivExtractableI*, KivExtractableI* child) override { seen_.push_back(child); }
      void endVisit(KivExtractableI*) override {}

    private:
      std::vector<KivExtractableI*>& seen_;
    } visitor(children);
    object->visitSubExtractables(&visitor);
    // Has to stop the test when it fails, since children[1] is read next.
    ASSERT_EQ(children.size(), 2u);
    // The sub level reports the level it is built on as its second child, which here is the root.
    EXPECT_EQ(children[1]->getTypeInfo(), c.rootType);
    // The first key's sub-map is what the root indexes.
    KivMapI* level = static_cast<KivMapI*>(map->getAtAbsoluteIndex(1).getPointer());
    // The cast below is unchecked and fits one item kind, so the tag has to be tested first.
    if (c.itemTag == KivTagIntCollection) {
      auto* sub = static_cast<KivIntCollectionSubMapSubI*>(object);
      EXPECT_EQ(sub->getLevel(), 2);
      // The sub level still names the map the root was made on, while its indexer is the range of
      // the last key, 0..1.
      EXPECT_EQ(sub->getMap(), level);
      EXPECT_EQ(sub->getIndexer(), third);
    }
  }
  // A map of tuple sets needs its item schema; its chain is tagged by its class.
  KivTupleSchemaI* tuples = schema();
  // No schema is set yet. The same map is read again after setItemSchema, so the schema is the one
  // difference between the refusal and the result.
  KivMapI* tupleSets = mapOf({first, second}, KivTagTupleCollection);
  EXPECT_RAISES(tupleSets->getAt(keys({x(), y()})), KivWrongUsage,
                "KivMapI::getSubMapExpr : mismatch between tupleSet and symbol arrays");
  tupleSets->setItemSchema(tuples);
  KivQelObject result = tupleSets->getAt(keys({x(), y()}));
  // The expected tag is computed from the object itself, unlike the fixed tags of the table above.
  EXPECT_EQ(result.getTag(), KivQelObject::getTagOf(result.getExtractable()));
  auto* sub = static_cast<KivTupleSetSubMapSubI*>(result.getExtractable());
  // The schema is looked up on the parent, the root of the chain, which takes it from the map.
  EXPECT_EQ(sub->getParent()->getSchema(), tuples);
  EXPECT_EQ(displayOf(sub), "TupleSets[x][y]");
  // A map of symbol sets must not have one.
  KivMapI* symbolSets = mapOf({first}, KivTagAnyCollection);
  symbolSets->setItemSchema(tuples);
  EXPECT_RAISES(symbolSets->getAt(keys({x()})), KivWrongUsage,
                "KivMapI::getSubMapExpr : mismatch between symbol and tupleSet arrays");
}

// Covers the keys for which no expression can be built. Which exception comes depends on where the
// first expression key stands and on what the key holds.
TEST_F(SubMapAccessTest, ItemsWithoutASubMapFamilyAreReadAsConstantsOrRefused) {
  KivIntRangeI* first = range(1, 2);
  // Constraints have no sub-map expression classes, so an expression key has nothing to build.
  KivMapI* constraints = mapOf({first, range(1, 3)}, KivTagConstraint);
  // An expression in a later key: refused.
  EXPECT_RAISES(constraints->getAt(keys({KivQelObject(KivInt(1)), x()})), KivNotImplemented,
                "getAt(...,X,...) is not implemented for this Map");
  // From the first key on: the keys are looked up as constants, which the indexer refuses.
  EXPECT_THROW(constraints->getAt(keys({x(), KivQelObject(KivInt(1))})), KivMapOutOfBoundException);
  // One key is passed below, so 0 is the one valid position to start from; 1 is already past the
  // end.
  KivMapI* sets = mapOf({first}, KivTagIntCollection);
  EXPECT_RAISES(sets->getSubMapExpr(keys({x()}), 1), KivWrongUsage, "KivMapI::getSubMapExpr index out of bounds.");
  // The tag announces an integer expression but the pointer is null. The key is therefore accepted
  // by its tag and refused when the expression behind it is needed.
  KivQelObjectArray empty = keys({KivQelObject(KivTagIntExpr, 0)});
  EXPECT_RAISES(sets->getSubMapExpr(empty, 0), KivWrongUsage,
                "ASSERT FAILED: accessing KivExtractable through 0 handle");
  // A plain text never becomes a map index; neither does a constraint.
  EXPECT_RAISES(mapOf({first, range(1, 3)}, KivTagIntCollection)->getAt(keys({x(), KivQelObject("a")})), KivWrongUsage,
                "ASSERT FAILED: Map Item is not a symbol.");
  // A constraint is an extractable too, yet it is not a kind of key that makeMapIndex accepts.
  auto* c = new (envI()) KivConstConstraintI(envI(), 1);
  EXPECT_RAISES(envI()->makeMapIndex(KivQelObject(KivConstraint(c))), KivWrongUsage, "KivMap wrong index type.");
}

// Checks which index class makeMapIndex picks for each kind of key, then two special cases: a
// tuple pattern and a copy into another environment.
TEST_F(SubMapAccessTest, ConstantKeysBecomeIndexesOfTheirKind) {
  auto* tupleSet = new (envI()) KivTupleSetI(envI(), schema());
  // Fills row 0 with the tuple (4), which makeTuple(0) then refers to.
  add(tupleSet, {KivInt(4)});
  KivTuple tuple(tupleSet->makeTuple(0));
  struct Case {
    KivQelObject key;
    KivTypeToken type;
  } cases[] = {
      {KivQelObject(KivInt(3)), KivMapIntIndexI::GetTypeInfo()},
      {KivQelObject(2.5), KivMapNumIndexI::GetTypeInfo()},
      {KivQelObject(sym("a")), KivMapSymbolIndexI::GetTypeInfo()},
      {KivQelObject(tuple), KivMapTupleIndexI::GetTypeInfo()},
      {x(), KivMapIntExprIndexI::GetTypeInfo()},
  };
  for (const Case& c : cases) {
    // Each call makes an index that the test ends itself; the key object is not ended with it.
    KivMapExtractIndexI* index = envI()->makeMapIndex(c.key);
    EXPECT_EQ(index->getTypeInfo(), c.type);
    index->end();
  }
  // A tuple pattern, even a constant one, is indexed as the any-expression it is.
  KivTuplePattern pattern(env, keys({KivQelObject(KivInt(4))}));
  KivMapExtractIndexI* patternIndex = envI()->makeMapIndex(KivQelObject(pattern));
  EXPECT_EQ(patternIndex->getTypeInfo(), KivMapAnyExprIndexI::GetTypeInfo());
  // The index refers to the pattern itself, not to a copy of it.
  EXPECT_EQ(patternIndex->getExtractable(), pattern.getImpl());
  EXPECT_TRUE(patternIndex->isExtractableIndex());
  // The index goes first because it still refers to the pattern. Ending it leaves the pattern
  // alive, so the pattern is ended separately.
  patternIndex->end();
  pattern.getImpl()->end();
  // Copied into another environment, a symbol index keeps its symbol (the map looks it up again by
  // its text).
  lang_test::Env other;
  KivMapExtractIndexI* index = envI()->makeMapIndex(KivQelObject(sym("a")));
  // The copy belongs to the other environment; the test ends just the original.
  auto* copy = static_cast<KivMapSymbolIndexI*>(other.impl()->getCopy(index));
  EXPECT_EQ(copy->getTypeInfo(), KivMapSymbolIndexI::GetTypeInfo());
  // Compared with the symbol of the source environment: the copied index has not been moved to a
  // symbol of the other one.
  EXPECT_EQ(copy->getValue().getSymbol(), sym("a"));
  EXPECT_TRUE(copy->isType(KivMapAnyIndexI::GetTypeInfo()));
  index->end();
}

// An index and a generator made from an index both count as indexes; a range expression and a
// constant term do not.
TEST_F(SubMapAccessTest, IndexesAndGeneratorsAnswerTheIndexTest) {
  // The range 1..3 as an expression. It serves twice, as the domain of the generator and as a row
  // of its own that has to answer false.
  auto* range = new (envI())
      KivIntRangeExprI(envI(), new (envI()) KivIntLinTermI(envI(), 1), new (envI()) KivIntLinTermI(envI(), 3));
  KivIntIndex i(env, "i");
  struct Case {
    KivExtractableI* object;
    bool index;
  } cases[] = {
      {i.getImpl(), true},
      {new (envI()) KivIntCollectionIndexI(envI(), "S"), true},
      {new (envI()) KivNumCollectionIndexI(envI(), "S"), true},
      {new (envI()) KivSymbolCollectionIndexI(envI(), "S"), true},
      {i.getImpl()->makeGenerator(range), true},
      {range, false},
      {new (envI()) KivIntLinTermI(envI(), 1), false},
  };
  // The rows differ in class, so the class name tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(c.object->isIndex(), c.index) << c.object->getClassName();
}

// A comprehension of one integer index over 1..3 with the given body.
KivExtendedComprehensionI* comprehensionOf(KivEnvI* env, KivExtractableI* body) {
  // Just a local handle; the index behind it is allocated in the environment and is used by the
  // generator after this function returns.
  KivIntIndex i(KivEnv(env), "i");
  // One slot, for the single generator.
  KivExtractableArray generators(KivEnv(env), 1);
  generators[0] = KivExtractable(
      i.getImpl()->makeGenerator(new (env) KivIntCollectionConstI(env, new (env) KivIntRangeI(env, 1, 3), 1)));
  // The body may be null, as in the reference counting test, where just the schema matters.
  return new (env) KivExtendedComprehensionI(env, generators, body);
}

// The set is given its schema, the union reads it from its body, and the intersection starts
// without one. Copies are then compared with their sources in each of these states.
TEST_F(SubMapAccessTest, TupleAggregatesTakeTheirSchemasAsEachKindSays) {
  KivTupleSchemaI* tuples = schema();
  // A constant set that knows its schema, which is where the union gets its own from.
  auto* body = new (envI()) KivTupleSetConstI(envI(), new (envI()) KivTupleSetI(envI(), tuples), 1);
  // The plain set collects single tuples, so its body is a tuple index; the schema is passed to
  // the constructor separately.
  auto* tupleBody = new (envI()) KivTupleIndexI(envI(), "t");
  auto* set = new (envI()) KivTupleAggregateSetExprI(tuples, comprehensionOf(envI(), tupleBody));
  auto* unionSet = new (envI()) KivTupleAggregateUnionSetExprI(comprehensionOf(envI(), body));
  auto* interSet = new (envI()) KivTupleAggregateInterSetExprI(comprehensionOf(envI(), body));
  EXPECT_EQ(set->getSchema(), tuples);
  EXPECT_EQ(unionSet->getSchema(), tuples);
  // Null although the body has a schema: unlike the union, the intersection does not take it over.
  EXPECT_EQ(interSet->getSchema(), nullptr);
  // The expected texts reuse the display of the comprehension, so these checks fix just the text
  // that each aggregate puts around it.
  EXPECT_EQ(displayOf(set), "{ t | " + displayOf(set->getComprehension()) + " }");
  EXPECT_EQ(displayOf(unionSet), "union (" + displayOf(unionSet->getComprehension()) + ") {?}");
  EXPECT_EQ(displayOf(interSet), "inter (" + displayOf(interSet->getComprehension()) + ") {?}");
  // Copies pass on whatever schema is set; the intersection gets one only once it is given one.
  lang_test::Env other;
  EXPECT_EQ(static_cast<KivTupleSetExprI*>(other.impl()->getCopy(interSet))->getSchema(), nullptr);
  // Set after the copy above was checked, so that both states of the intersection are covered.
  interSet->setSchema(tuples);
  // The three classes share a base but not a constructor, so cloning has to go through the virtual
  // makeClone.
  for (KivTupleSetExprI* source : std::initializer_list<KivTupleSetExprI*>{set, unionSet, interSet}) {
    auto* copy = static_cast<KivTupleSetExprI*>(source->makeClone(other.impl()));
    EXPECT_EQ(copy->getTypeInfo(), source->getTypeInfo());
    EXPECT_EQ(copy->getEnv(), other.impl());
    // The same pointer is expected although the copy lives in another environment: the schema is
    // passed on, not cloned.
    EXPECT_EQ(copy->getSchema(), tuples) << source->getClassName();
  }
}

// Follows the number of references to one schema as sets are made and ended: 0, then 2 for two
// sets, still 2 with the union, 1 after the first set ends and 0 after the union ends.
TEST_F(SubMapAccessTest, SchemaReferencesGoThroughTheEndCollectionCallback) {
  KivTupleSchemaI* tuples = schema();
  // Without a callback nothing is counted.
  (new (envI()) KivTupleAggregateSetExprI(tuples, comprehensionOf(envI(), nullptr)))->end();
  auto* callback = new (envI()) SubMapAccessCountingCallback(envI());
  // Has to come before the sets below are made, otherwise their references would not be counted.
  KivEndCollectionCallbackI::Register(callback);
  // Still 0, so the set made and ended before the registration has left no trace.
  EXPECT_EQ(callback->counts[tuples], 0);
  auto* set = new (envI()) KivTupleAggregateSetExprI(tuples, comprehensionOf(envI(), nullptr));
  auto* byExtension = new (envI()) KivTupleSetByExtensionExprI(envI(), tuples, KivQelObjectArray(envI(), 0));
  // One reference from the aggregate set and one from the set by extension.
  EXPECT_EQ(callback->counts[tuples], 2);
  // The union takes its body's schema without a reference of its own.
  byExtension->setSchema(tuples);
  auto* unionSet = new (envI()) KivTupleAggregateUnionSetExprI(comprehensionOf(envI(), byExtension));
  EXPECT_EQ(unionSet->getSchema(), tuples);
  EXPECT_EQ(callback->counts[tuples], 2);
  set->end();
  EXPECT_EQ(callback->counts[tuples], 1);
  // Ends the comprehension and its body along with the union. The reference given back here is the
  // one held by byExtension, which is not ended by itself.
  unionSet->end();
  EXPECT_EQ(callback->counts[tuples], 0);
}

// Clones a set that carries a references property and checks that the clone has a property of its
// own, with the same columns and the same targets.
TEST_F(SubMapAccessTest, TheReferencesPropertyIsCopiedWithItsSetAndDroppedAtItsEnd) {
  KivTupleSchemaI* tuples = schema();
  auto* target = new (envI()) KivTupleSetI(envI(), tuples);
  // Both arrays need as many entries as the count of 2 passed to the constructor. Entry 0 links
  // column 0 to the target; entry 1 names column 2 and has no target.
  const KivInt columns[] = {0, 2};
  KivTupleCollectionI* const targets[] = {target, nullptr};
  auto* set = new (envI()) KivTupleSetByExtensionExprI(envI(), tuples, KivQelObjectArray(envI(), 0));
  // Allocated from the environment's allocator rather than from the environment, so the clone has
  // to use the allocator of the other environment.
  auto* property =
      new (envI()->getAllocator()) KivTupleSetReferencesPropertyI(envI()->getAllocator(), 2, columns, targets);
  set->setProperty(property);
  EXPECT_EQ(set->getProperty("TupleSetReferences"), property);
  lang_test::Env other;
  auto* copy = static_cast<KivTupleSetExprI*>(set->makeClone(other.impl()));
  auto* copied = static_cast<KivTupleSetReferencesPropertyI*>(copy->getProperty("TupleSetReferences"));
  // Stops the test here, since the checks that follow are about a separate copy.
  ASSERT_NE(copied, property);
  EXPECT_EQ(copied->getMemoryManagerImpl(), other.impl()->getAllocator());
  ASSERT_EQ(copied->getCount(), 2);
  EXPECT_EQ(copied->getColumn(1), 2);
  // The targets are not cloned: the copy still points to the collection in the first environment.
  EXPECT_EQ(copied->getTarget(0), target);
  EXPECT_EQ(copied->getTarget(1), nullptr);
  std::ostringstream shown;
  copied->display(shown);
  // Searching backwards from position 0 can match just at the start, so this is a prefix test.
  // What follows the prefix is left open.
  EXPECT_EQ(shown.str().rfind("TupleSetReferences (0:", 0), 0u);
  copy->end();
  set->end();
}

// Builds a map of 2 by 3 tuple sets and checks the schema and its reference count on the outer map
// and on both leaves.
TEST_F(SubMapAccessTest, MapsOfTupleSetsRecordTheirSchemaOnEveryLevel) {
  KivTupleSchemaI* tuples = schema();
  // Registered before the map is made, so that the references of all its levels are counted.
  auto* callback = new (envI()) SubMapAccessCountingCallback(envI());
  KivEndCollectionCallbackI::Register(callback);
  KivArray indexSets(env, 0);
  indexSets.add(range(1, 2));
  indexSets.add(range(1, 3));
  KivMapI* map = makeTupleSetMap(envI(), tuples, indexSets);
  // The array is ended while the map stays in use, so the map must not depend on it.
  indexSets.end();
  maps_.push_back(map);
  EXPECT_EQ(map->getNbDim(), 2);
  EXPECT_EQ(map->getLevelTag(), KivTagMap);
  EXPECT_EQ(map->getItemType(), KivTagTupleCollection);
  EXPECT_EQ(map->getItemSchema(), tuples);
  // The outer range 1..2 gives two leaves, at positions 0 and 1, and the range 1..3 gives each
  // leaf three slots.
  for (KivInt k = 0; k < 2; ++k) {
    auto* leaf = static_cast<KivMapI*>(map->getAtAbsoluteIndex(k).getPointer());
    EXPECT_EQ(leaf->getNbDim(), 1);
    EXPECT_EQ(leaf->getSize(), 3);
    EXPECT_EQ(leaf->getItemSchema(), tuples);
    // A zero word is an empty slot: making the map creates no tuple sets.
    for (KivInt p = 0; p < 3; ++p) EXPECT_EQ(leaf->getAtAbsoluteIndex(p).getWord(), 0);
  }
  // One reference per level that records it.
  EXPECT_EQ(callback->counts[tuples], 3);
  // A root over the map carries the schema; a deeper level none until it is given one.
  auto* root = makeTupleSetSubMapRoot(map, envI()->makeMapIndex(x()));
  auto* sub = makeTupleSetSubMapSub(root, KivIntExprArg(new (envI()) KivIntIndexI(envI(), "j")));
  EXPECT_EQ(root->getSchema(), tuples);
  // A sub made directly does not copy the schema of its root; its parent has to be asked for it.
  EXPECT_EQ(sub->getSchema(), nullptr);
  EXPECT_RAISES(makeTupleSetSubMapRoot(nullptr, envI()->makeMapIndex(x())), KivWrongUsage,
                "ASSERT FAILED: KivTupleSetMap::getSchema using empty handle");
  // The map is taken off the list before it is deleted, so that the list does not keep a pointer
  // to a deleted map.
  maps_.clear();
  delete map;
  // Deleting the outer map also deletes its leaves, which brings the count from 3 back to 0.
  EXPECT_EQ(callback->counts[tuples], 0);
}

// Sets one item of a 2 by 2 map and checks the listing: one line per item, with its keys in front.
TEST_F(SubMapAccessTest, MapsDisplayTheirItemsWithTheirKeys) {
  auto* symbols = new (envI()) KivAnySetI(envI(), true);
  symbols->setElementKind(KivDataTypeSymbolSet);
  // Recorded in the fixture's list, as this set is made by hand and not by one of its helpers.
  owned_.push_back(symbols);
  for (const char* text : {"a", "b"}) symbols->add(sym(text));
  KivMapI* map = mapOf({range(1, 2), symbols}, KivTagInt);
  map->setAt(keys({KivQelObject(KivInt(2)), KivQelObject(sym("a"))}), KivQelObject(KivInt(7)));
  std::ostringstream shown;
  map->displayWithKeys(shown);
  // The last key changes fastest. Items that were not set show as 0, so the 7 stored under (2, a)
  // appears in the third line.
  EXPECT_EQ(shown.str(), "[1, a] = 0\n[1, b] = 0\n[2, a] = 7\n[2, b] = 0\n");
  // A map over an empty index set shows nothing.
  std::ostringstream none;
  // The lower bound is above the upper one, so the range holds no key.
  mapOf({range(1, 0)}, KivTagInt)->displayWithKeys(none);
  EXPECT_EQ(none.str(), "");
}

}  // namespace
