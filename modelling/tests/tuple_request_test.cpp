#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "fake_evaluator.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/collection_exceptions.h"
#include "kiv/data_column.h"
#include "kiv/sorted_tuple_set.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_iterator.h"
#include "kiv/tuple_path_buffer.h"
#include "kiv/tuple_request.h"
#include "kiv/tuple_request_cache.h"
#include "tuple_test_support.h"

namespace {

class TupleRequestTest : public TupleTest {
protected:
  // (a int key, b int, c float)
  KivTupleSchemaI* keyedSchema() {
    auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
    schema->addIntColumn("a");
    schema->addIntColumn("b");
    schema->addNumColumn("c");
    schema->setKeyProperty("a");
    return schema;
  }
  // (a int, b int, c float) without keys
  KivTupleSchemaI* plainSchema() {
    auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
    schema->addIntColumn("a");
    schema->addIntColumn("b");
    schema->addNumColumn("c");
    return schema;
  }
  KivIntArray path(std::initializer_list<KivInt> positions) const {
    KivIntArray p(env, 0);
    for (KivInt v : positions) p.add(v);
    return p;
  }
  KivTuplePath* eq(KivTupleRequestI* q, KivInt column, KivInt value, std::int32_t comparison = KivRequestEqual) {
    return q->addWithoutCopy(path({column}), value, comparison);
  }
  // The rows of a request, in order; owned results are destroyed.
  std::vector<KivInt> rowsOf(KivTupleSetI* set, KivTupleRequestI* q, KivBool* ownedOut = nullptr) {
    KivBool owned = 0;
    KivIntArray rows = set->slice(q, owned);
    std::vector<KivInt> out;
    for (KivInt i = 0; !rows.isEmpty() && i < rows.getSize(); ++i) out.push_back(rows[i]);
    if (ownedOut) *ownedOut = owned;
    if (owned) rows.end();
    return out;
  }
  // A set of n tuples (i, i mod 3, i / 2.0).
  KivTupleSetI* filled(KivTupleSchemaI* schema, KivInt n) {
    auto* set = new (envI()) KivTupleSetI(envI(), schema);
    for (KivInt i = 0; i < n; ++i) add(set, {i, i % 3, double(i) / 2.0});
    return set;
  }
};

using Rows = std::vector<KivInt>;

TEST_F(TupleRequestTest, ConditionsTakeTheCanonicalOrderAndTypes) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  for (const char* n : {"a", "b", "c", "d", "e", "f"}) schema->addIntColumn(n);
  KivTupleRequestI q(envI(), schema);
  KivTuplePath* first = eq(&q, 5, 1);
  KivTuplePath* second = eq(&q, 2, 2);
  KivTuplePath* third = eq(&q, 2, 3);
  EXPECT_EQ(q.getCondition(0), second);
  EXPECT_EQ(q.getCondition(1), third);
  EXPECT_EQ(q.getCondition(2), first);

  // An integer condition on a float column becomes a float condition; the refusals leave the
  // request as it was.
  KivTupleRequestI r(envI(), keyedSchema());
  KivTuplePath* f = r.addWithoutCopy(path({2}), KivInt(4), KivRequestAtLeast);
  EXPECT_EQ(f->getCell().kind, KivCellNum);
  EXPECT_EQ(f->getCell().getNum(), 4.0);
  EXPECT_EQ(f->getComparison(), KivRequestAtLeast);
  KivIntArray bad = path({0});
  EXPECT_RAISES(r.addWithoutCopy(bad, static_cast<void*>(nullptr)), KivWrongUsage,
                "KivTupleRequestI::addWithoutCopy : KivAny request on non KivAny column");
  EXPECT_RAISES(r.addGeWithoutCopy(bad, 1.0, 0), KivWrongUsage,
                "KivTupleRequestI::addGeWithoutCopy : KivNum request on non KivNum column");
  bad.end();
  EXPECT_EQ(r.getSize(), 1);
  EXPECT_TRUE(r.hasNumCondition(1, std::vector<KivInt>{2}.data(), 4.0));
  EXPECT_FALSE(r.hasIntCondition(1, std::vector<KivInt>{2}.data(), 4));
  r.addNum(1, std::vector<KivInt>{2}.data(), std::nan(""), 0);
  EXPECT_FALSE(r.hasNumCondition(1, std::vector<KivInt>{2}.data(), std::nan("")));
}

TEST_F(TupleRequestTest, AnalysisFlagsAndSplits) {
  struct Case {
    bool keyed;
    std::vector<std::pair<KivInt, std::int32_t>> conditions;
    std::int32_t exact, covered;
  };
  const Case cases[] = {
      {false, {{0, 0}, {1, 0}, {2, 0}}, KivRequestFlagTrue, KivRequestFlagFalse},
      {false, {{0, 0}, {1, 0}, {2, 32}}, KivRequestFlagFalse, KivRequestFlagFalse},
      {true, {{0, 0}, {2, 0}}, KivRequestFlagFalse, KivRequestFlagTrue},
      {true, {{0, 0}}, KivRequestFlagTrue, KivRequestFlagTrue},
      {true, {{0, 0}, {0, 0}}, KivRequestFlagFalse, KivRequestFlagFalse},
  };
  for (const Case& c : cases) {
    KivTupleRequestI q(envI(), c.keyed ? keyedSchema() : plainSchema());
    for (auto [column, comparison] : c.conditions) eq(&q, column, 1, comparison);
    q.analyze();
    EXPECT_EQ(q.getExactMatch(), c.exact);
    EXPECT_EQ(q.getKeyCovered(), c.covered);
    EXPECT_EQ(q.getSubTupleMatch(), KivRequestFlagFalse);
    EXPECT_EQ(q.getSingleCondition(), c.conditions.size() == 1 ? 1 : 0);
  }
  KivTupleRequestI q(envI(), keyedSchema());
  KivTuplePath* key = eq(&q, 0, 1);
  KivTuplePath* other = eq(&q, 2, 1);
  q.analyze();
  EXPECT_EQ(q.getKind(), KivRequestMixedWithNums);
  ASSERT_EQ(q.splitByKey()->getSize(), 1);
  EXPECT_EQ(q.splitByKey()->getCondition(0), key);
  EXPECT_EQ(q.getRestPart()->getCondition(0), other);
  EXPECT_EQ(q.getTail()->getSize(), 1);
  EXPECT_EQ(q.getTail()->getTail()->getSize(), 0);
  // The analysis is kept after later additions.
  KivTupleRequestI ints(envI(), plainSchema());
  eq(&ints, 0, 1);
  eq(&ints, 1, 1);
  ints.analyze();
  ints.addWithoutCopy(path({2}), 1.5, 0);
  ints.analyze();
  EXPECT_EQ(ints.getKind(), KivRequestInts);
}

TEST_F(TupleRequestTest, PrintoutNamesTheSetAndEveryCondition) {
  auto* set = new (envI()) KivTupleSetI(envI(), keyedSchema());
  KivTupleRequestI q(envI(), set);
  eq(&q, 0, 3);
  q.addGeWithoutCopy(path({2}), 2.5, KivRequestAtMost);
  EXPECT_EQ(shown(q), "Select * from table where column(0) = 3  And column(2) <= 2.5 \n");
  set->setName("Arcs");
  EXPECT_EQ(shown(q), "Select * from Arcs where column(0) = 3  And column(2) <= 2.5 \n");

  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn("a");
  schema->addSymbolColumn("s");
  KivTupleRequestI objects(envI(), schema);
  objects.addWithoutCopy(path({1}), static_cast<void*>(nullptr));
  objects.addWithoutCopy(path({0}), KivInt(2), 0);
  EXPECT_EQ(shown(objects), "Select * from table where column(0) = 2  And column(1) = undef\n");
}

TEST_F(TupleRequestTest, SliceAnswersThroughKeyIndexesAndPositionIndexes) {
  auto* set = filled(keyedSchema(), 10);
  // A key equality through the key index, no position index made.
  KivTupleRequestI key(envI(), set);
  KivTuplePath* a = eq(&key, 0, 5);
  KivBool owned = 0;
  EXPECT_EQ(rowsOf(set, &key, &owned), Rows{5});
  EXPECT_EQ(owned, 1);
  EXPECT_FALSE(static_cast<KivIntDataColumnI*>(set->getColumn(0))->hasPositionIndex());
  a->setCell(KivTupleCell::makeInt(42));
  EXPECT_EQ(rowsOf(set, &key, &owned), Rows{});
  EXPECT_EQ(owned, 0);

  // b == 1 and c >= 2.0: rows 4 and 7.
  KivTupleRequestI two(envI(), set);
  eq(&two, 1, 1);
  two.addWithoutCopy(path({2}), 2.0, KivRequestAtLeast);
  EXPECT_EQ(rowsOf(set, &two), (Rows{4, 7}));
  // Three conditions go through the tail chain.
  KivTupleRequestI three(envI(), set);
  eq(&three, 1, 1);
  three.addWithoutCopy(path({2}), 2.0, KivRequestAtLeast);
  three.addWithoutCopy(path({2}), 3.0, KivRequestAtMost);
  EXPECT_EQ(rowsOf(set, &three), (Rows{4}));
  // Key covered: the key's row, filtered by the rest.
  KivTupleRequestI covered(envI(), set);
  KivTuplePath* k = eq(&covered, 0, 4);
  KivTuplePath* b = eq(&covered, 1, 1);
  EXPECT_EQ(rowsOf(set, &covered), Rows{4});
  b->setCell(KivTupleCell::makeInt(2));
  EXPECT_EQ(rowsOf(set, &covered), Rows{});
  k->setCell(KivTupleCell::makeInt(5));
  EXPECT_EQ(rowsOf(set, &covered), Rows{5});

  KivTupleRequestI none(envI(), set);
  EXPECT_RAISES(rowsOf(set, &none), KivWrongUsage, "bad slicing");
}

TEST_F(TupleRequestTest, CachesAnswerRepeatedSelectsAndDropOnChange) {
  auto* evaluator = lang_test::FakeEvaluator::Install(envI());
  auto* set = filled(plainSchema(), 12);
  KivTupleRequestI q(envI(), set);
  KivTuplePath* b = eq(&q, 1, 0);
  KivTuplePath* a = eq(&q, 0, 3, KivRequestAtLeast);
  EXPECT_EQ(rowsOf(set, &q), (Rows{3, 6, 9}));
  ASSERT_NE(q.getNaryCache(), nullptr);
  ASSERT_NE(q.getUnaryCache(), nullptr);
  // The n-ary cache owns the stored result; the one-row result comes back owned.
  KivBool owned = 1;
  EXPECT_EQ(rowsOf(set, &q, &owned), (Rows{3, 6, 9}));
  EXPECT_EQ(owned, 0);
  a->setCell(KivTupleCell::makeInt(8));
  EXPECT_EQ(rowsOf(set, &q, &owned), Rows{9});
  EXPECT_EQ(q.getUnaryCache()->lookup(), 9);
  EXPECT_EQ(rowsOf(set, &q, &owned), Rows{9});
  EXPECT_EQ(owned, 1);

  // A second request of the same shape finds what the first stored.
  KivTupleRequestI twin(envI(), set);
  eq(&twin, 0, 3, KivRequestAtLeast);
  eq(&twin, 1, 0);
  rowsOf(set, &twin);
  a->setCell(KivTupleCell::makeInt(3));
  EXPECT_NE(twin.getNaryCache()->lookup(), nullptr);

  // A change drops every cache and the answers follow the new data.
  add(set, {12, 0, 6.0});
  EXPECT_EQ(q.getNaryCache(), nullptr);
  EXPECT_EQ(twin.getNaryCache(), nullptr);
  EXPECT_EQ(rowsOf(set, &q), (Rows{3, 6, 9, 12}));
  b->setCell(KivTupleCell::makeInt(2));
  EXPECT_EQ(rowsOf(set, &q), (Rows{5, 8, 11}));

  // With the slicing cache off nothing is cached and the answers stay right.
  evaluator->setSlicingCache(false);
  set->clear();
  EXPECT_EQ(q.getNaryCache(), nullptr);
  EXPECT_EQ(set->getValueHashA(), nullptr);
  for (KivInt i = 0; i < 12; ++i) add(set, {i, i % 3, double(i) / 2.0});
  EXPECT_EQ(rowsOf(set, &q), (Rows{5, 8, 11}));
  EXPECT_EQ(q.getNaryCache(), nullptr);
  EXPECT_EQ(set->getValueHashA(), nullptr);
}

TEST_F(TupleRequestTest, SlicingCacheFollowsTheDefaultEvaluatorsFlag) {
  // Without a language-runtime evaluator the caches are on.
  {
    KivEnv plain;
    EXPECT_TRUE(KivAdvModelEvaluatorI::SlicingCacheOf(plain.getImpl()));
    plain.end();
  }
  auto* evaluator = lang_test::FakeEvaluator::Install(envI());
  EXPECT_TRUE(evaluator->getSlicingCache());
  evaluator->setSlicingCache(false);
  EXPECT_FALSE(KivAdvModelEvaluatorI::SlicingCacheOf(envI()));

  auto* set = filled(plainSchema(), 12);
  KivTupleRequestI q(envI(), set);
  eq(&q, 1, 0);
  eq(&q, 0, 3, KivRequestAtLeast);
  // Off: every execution computes its result, which the caller owns; no cache, registry or
  // listener is made, not even when asked for directly.
  KivBool owned = 0;
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(rowsOf(set, &q, &owned), (Rows{3, 6, 9}));
    EXPECT_EQ(owned, 1);
  }
  q.buildCaches(set->getLocalPool());
  KivTupleRequestI unbound(envI(), plainSchema());
  eq(&unbound, 0, 1);
  eq(&unbound, 1, 1);
  unbound.analyze();
  EXPECT_NO_THROW(unbound.buildCaches(set->getLocalPool()));
  EXPECT_EQ(q.getNaryCache(), nullptr);
  EXPECT_EQ(q.getUnaryCache(), nullptr);
  EXPECT_EQ(q.getChangeListener(), nullptr);
  EXPECT_EQ(set->getValueHashA(), nullptr);
  EXPECT_EQ(set->getValueHashB(), nullptr);

  // On: the second execution is answered by the n-ary cache.
  evaluator->setSlicingCache(true);
  EXPECT_EQ(rowsOf(set, &q, &owned), (Rows{3, 6, 9}));
  EXPECT_EQ(rowsOf(set, &q, &owned), (Rows{3, 6, 9}));
  EXPECT_EQ(owned, 0);
  ASSERT_NE(q.getNaryCache(), nullptr);
  EXPECT_NE(q.getChangeListener(), nullptr);

  // Off again: the caches made meanwhile stay, unconsulted.
  evaluator->setSlicingCache(false);
  EXPECT_EQ(rowsOf(set, &q, &owned), (Rows{3, 6, 9}));
  EXPECT_EQ(owned, 1);
  EXPECT_NE(q.getNaryCache(), nullptr);
  // A change while off still drops them: nothing stale comes back with the flag.
  add(set, {12, 0, 6.0});
  EXPECT_EQ(q.getNaryCache(), nullptr);
  EXPECT_EQ(rowsOf(set, &q), (Rows{3, 6, 9, 12}));
  evaluator->setSlicingCache(true);
  EXPECT_EQ(rowsOf(set, &q), (Rows{3, 6, 9, 12}));
  EXPECT_EQ(rowsOf(set, &q, &owned), (Rows{3, 6, 9, 12}));
  EXPECT_EQ(owned, 0);

  // A reset while off drops the registries and makes none; they come back with the flag.
  evaluator->setSlicingCache(false);
  set->clear();
  EXPECT_EQ(q.getNaryCache(), nullptr);
  EXPECT_EQ(set->getValueHashA(), nullptr);
  EXPECT_EQ(set->getValueHashB(), nullptr);
  add(set, {1, 0, 0.5});
  add(set, {4, 0, 2.0});
  evaluator->setSlicingCache(true);
  EXPECT_EQ(rowsOf(set, &q), (Rows{1}));
  EXPECT_NE(set->getValueHashA(), nullptr);
  EXPECT_EQ(rowsOf(set, &q, &owned), (Rows{1}));
}

TEST_F(TupleRequestTest, CacheTablesHashAndCompareAsSpecified) {
  // (3, 5) and (-3, 5) share a bucket and are told apart.
  KivInt x = 3, y = 5, mx = -3;
  KivInt* k1[] = {&x, &y};
  KivInt* k2[] = {&mx, &y};
  EXPECT_EQ(KivRequestIntWords::hash(k1, 2, 31), KivRequestIntWords::hash(k2, 2, 31));
  EXPECT_FALSE(KivRequestIntWords::equal(k1, k2, 2));
  // A NaN never equals a stored NaN.
  KivNum nan = std::nan("");
  KivInt wn = std::bit_cast<KivInt>(nan);
  KivInt* kn[] = {&wn, &y};
  EXPECT_FALSE(KivRequestNumWords::equal(kn, kn, 2));
  // Sizes outside 2 .. 32 are refused.
  EXPECT_RAISES(createIntCacheHashTable(envI(), 1), KivWrongUsage,
                "KivTupleRequestI::createIntCacheHashTable : bad size");
  EXPECT_RAISES(createAnyCacheHashTable(envI(), 33), KivWrongUsage,
                "KivTupleRequestI::createAnyCacheHashTable : bad size");
  // The signature hash: 1, 2 on 31 buckets gives bucket 4; an empty signature bucket 0.
  auto* set = filled(plainSchema(), 0);
  KivTupleRequestI q(envI(), set);
  KivRequestSignatureI empty(envI(), q);
  EXPECT_EQ(KivVBHash::hashSignature(&empty, 31), 0);
  eq(&q, 1, 0);
  eq(&q, 2, 0);
  KivRequestSignatureI s12(envI(), q);
  EXPECT_EQ(KivVBHash::hashSignature(&s12, 31), 4);
  EXPECT_FALSE(KivVBHash::equalSignatures(nullptr, &s12));
}

TEST_F(TupleRequestTest, ManyConditionsUseTheGeneralCaches) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  char name[8];
  for (int i = 0; i < 40; ++i) {
    std::snprintf(name, sizeof name, "c%d", i);
    schema->addIntColumn(name);
  }
  auto* set = new (envI()) KivTupleSetI(envI(), schema);
  for (int r = 0; r < 3; ++r) {
    KivTupleCellArrayI* c = cells({});
    for (int i = 0; i < 40; ++i) c->add(KivTupleCell::makeInt(i == 0 ? r : r % 2));
    set->addCells(c, 1);
    delete c;
  }
  KivTupleRequestI q(envI(), set);
  for (int i = 1; i < 40; ++i) eq(&q, i, 0);
  EXPECT_EQ(rowsOf(set, &q), (Rows{0, 2}));
  EXPECT_NE(dynamic_cast<KivNaryIntCacheI*>(q.getNaryCache()), nullptr);
  EXPECT_EQ(rowsOf(set, &q), (Rows{0, 2}));
}

TEST_F(TupleRequestTest, ExactRequestsFindRowsAfterTheIndexesWereDropped) {
  // A key (keyed set) or a whole tuple (plain set) asked after dropIndexes: the key index enters
  // the rows again before answering.
  for (bool keyed : {true, false}) {
    SCOPED_TRACE(keyed ? "keyed" : "plain");
    KivTupleSetI* set = filled(keyed ? keyedSchema() : plainSchema(), 6);
    set->dropIndexes();
    KivTupleRequestI q(envI(), set);
    eq(&q, 0, 4);
    if (!keyed) {
      eq(&q, 1, 1);
      eq(&q, 2, 2);  // the float column's 2.0
    }
    EXPECT_EQ(rowsOf(set, &q), Rows{4});
    delete set;
  }
}

TEST_F(TupleRequestTest, IteratorWalksTheSetOrTheRequestRows) {
  auto* set = new (envI()) KivDescSortedTupleSetI(envI(), keyedSchema());
  for (KivInt k : {1, 3, 2}) add(set, {k, k % 2, 0.5});
  KivTupleIterator it(set);
  std::vector<KivInt> keys;
  for (; it.ok(); it.next()) keys.push_back(it.getTuple()->getIntValue(KivInt(0)));
  EXPECT_EQ(keys, (Rows{3, 2, 1}));

  KivTupleRequestI q(envI(), set);
  KivTuplePath* b = eq(&q, 1, 1);
  it.setRequest(&q, false);
  it.reset();
  keys.clear();
  for (; it.ok(); it.next()) keys.push_back(it.getTuple()->getIntValue(KivInt(0)));
  EXPECT_EQ(keys, (Rows{1, 3}));
  b->setCell(KivTupleCell::makeInt(7));
  it.reset();
  EXPECT_FALSE(it.ok());
  EXPECT_EQ(it.getTuple()->getIndex(), -1);

  KivTupleI* t = set->makeTuple(1);
  it.positionAt(t);
  EXPECT_TRUE(it.ok());
  EXPECT_FALSE(it.next());
  delete t;
}

TEST_F(TupleRequestTest, NavigationStepsAndBounds) {
  auto* set = filled(keyedSchema(), 3);
  KivTupleI* t = set->makeTuple(0);
  KivTupleI* r = set->makeTuple(0);
  EXPECT_EQ(set->getNextC(r, t, -1)->getIndex(), 2);
  EXPECT_EQ(set->getPreviousC(r, t, 4)->getIndex(), 2);
  EXPECT_EQ(set->getPrevious(r, t, 0)->getIndex(), 0);
  EXPECT_EQ(set->getNext(r, t, 2)->getIndex(), 2);
  EXPECT_RAISES(set->getNext(r, t, 3), KivWrongUsage, "KivTupleSetI::getNext: out of bound operation");
  EXPECT_RAISES(set->getPrevious(r, t, 1), KivWrongUsage, "KivTupleSetI::getPrevious: out of bound operation");
  EXPECT_RAISES(set->getNext(r, t, std::numeric_limits<KivInt>::max()), KivWrongUsage,
                "KivTupleSetI::getNext: out of bound operation");
  EXPECT_EQ(set->getNextC(r, t, std::numeric_limits<KivInt>::min())->getIndex(),
            (std::numeric_limits<KivInt>::min() % 3 + 3) % 3);
  EXPECT_EQ(set->getLast(r)->getIndex(), 2);
  auto* empty = filled(keyedSchema(), 0);
  EXPECT_THROW(empty->getFirst(r), KivFirstLastElementNotFoundException);
  KivTupleI* foreign = empty->makeTuple(0);
  EXPECT_RAISES(set->getNextC(r, foreign, 1), KivWrongUsage, "KivTupleSetI::getNextC: tuple not found");

  EXPECT_EQ(set->getColumnIndex("b"), 1);
  EXPECT_EQ(set->getColumnIndex("no such column name"), -1);
  EXPECT_EQ(envI()->findSymbol("no such column name"), nullptr);

  set->setReferencedBy(set);
  set->setReferencedBy(set);
  set->setReferencedBy(nullptr);
  set->setReferencedBy(nullptr);
  EXPECT_EQ(set->getReferenceCount(), 0);
  EXPECT_RAISES(set->setReferencedBy(nullptr), KivWrongUsage, "ASSERT FAILED: lock cannot be negative");
  delete foreign;
  delete r;
  delete t;
}

// A set S (r, s, b key) whose column r and the column q of its nested level s = (q, x) refer to a
// set T (k key, v = 10 k) holding k = 3, 1, 2 in rows 0, 1, 2, and a set W (w key, u) whose u
// refers to S. A condition on b or inside r is answered by the rows of S that satisfy it (computed
// here from the tuples added), alone, with another, or as the whole of r; a request with a
// condition whose path passes into s, a collection with a reference column of its own, is refused
// as one passing from W into S is. Each request runs twice, with the caches on and off.
TEST_F(TupleRequestTest, ConditionsPassingIntoANestedLevelWithReferencesAreRefused) {
  auto* targetSchema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  targetSchema->addIntColumn("k");
  targetSchema->addIntColumn("v");
  targetSchema->setKeyProperty("k");
  KivOwned<KivTupleSetI> target(new (envI()) KivTupleSetI(envI(), targetSchema));
  for (KivInt k : {3, 1, 2}) add(target.get(), {k, 10 * k});
  auto* levelSchema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  levelSchema->addTupleColumn(targetSchema, "q");
  levelSchema->addIntColumn("x");
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addTupleColumn(targetSchema, "r");
  schema->addTupleColumn(levelSchema, "s");
  schema->addIntColumn("b");
  schema->setKeyProperty("b");
  KivOwned<KivTupleSetI> set(new (envI()) KivTupleSetI(envI(), schema));
  auto refer = [&](KivTupleCollectionI* c, KivInt column, KivTupleSetI* to) {
    KivIntArray columns(env, 1, column);
    KivArray referenced(env, 1);
    referenced[0] = static_cast<KivDataCollectionI*>(to);
    c->setTupleReferences(columns, referenced);
    columns.end();
    referenced.end();
  };
  refer(set->getTupleColumn(1), 0, target.get());
  refer(set.get(), 0, target.get());
  // (r, q, x, b); full cells r, 10 r, q, 10 q, x, b.
  const std::vector<std::vector<KivInt>> tuples{{1, 2, 70, 100}, {2, 2, 71, 101}, {3, 1, 72, 102}, {1, 3, 73, 103}};
  std::vector<std::vector<KivInt>> rows;
  for (const auto& t : tuples) {
    rows.push_back({t[0], 10 * t[0], t[1], 10 * t[1], t[2], t[3]});
    KivOwned<KivTupleCellArrayI> c(cells({}));
    for (KivInt v : rows.back()) c->add(KivTupleCell::makeInt(v));
    set->addCells(c.get());
  }
  auto* referringSchema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  referringSchema->addIntColumn("w");
  referringSchema->addTupleColumn(schema, "u");
  referringSchema->setKeyProperty("w");
  KivOwned<KivTupleSetI> referring(new (envI()) KivTupleSetI(envI(), referringSchema));
  refer(referring.get(), 1, set.get());
  for (KivInt w = 0; w < 2; ++w) add(referring.get(), {w, 102 - w});  // u given by the key b
  struct Condition {
    std::vector<KivInt> path;
    KivInt flat;  // the position of the path in S's cells
    KivInt value;
    std::int32_t comparison;
  };
  struct Case {
    std::vector<Condition> conditions;
    bool refused;
  };
  const Condition bIs101{{2}, 5, 101, KivRequestEqual}, bFrom102{{2}, 5, 102, KivRequestAtLeast},
      bFrom103{{2}, 5, 103, KivRequestAtLeast}, rkIs1{{0, 0}, 0, 1, KivRequestEqual},
      rvFrom20{{0, 1}, 1, 20, KivRequestAtLeast}, rvIs10{{0, 1}, 1, 10, KivRequestEqual},
      qkIs2{{1, 0, 0}, 2, 2, KivRequestEqual}, qvIs20{{1, 0, 1}, 3, 20, KivRequestEqual},
      xIs70{{1, 1}, 4, 70, KivRequestEqual}, xIs72{{1, 1}, 4, 72, KivRequestEqual};
  const std::vector<Case> cases{
      {{bIs101}, false},
      {{bFrom102}, false},
      {{rkIs1}, false},
      {{rvFrom20}, false},
      {{rkIs1, bFrom103}, false},
      {{rkIs1, rvIs10}, false},
      {{qkIs2}, true},
      {{xIs72}, true},
      {{qkIs2, bIs101}, true},
      {{qkIs2, qvIs20, xIs70}, true},
      {{rkIs1, xIs72}, true},
  };
  auto* evaluator = lang_test::FakeEvaluator::Install(envI());
  for (bool cache : {true, false}) {
    evaluator->setSlicingCache(cache);
    for (const Case& test : cases) {
      std::string text;
      for (const Condition& c : test.conditions) text += std::to_string(c.flat) + " ";
      SCOPED_TRACE("conditions at " + text + (cache ? "cache on" : "cache off"));
      KivTupleRequestI q(envI(), set.get());
      for (const Condition& c : test.conditions) {
        KivIntArray p(env, 0);
        for (KivInt v : c.path) p.add(v);
        q.addWithoutCopy(p, c.value, c.comparison);
      }
      Rows expected;
      for (std::size_t row = 0; row < rows.size(); ++row) {
        bool holds = true;
        for (const Condition& c : test.conditions) {
          const KivInt cell = rows[row][static_cast<std::size_t>(c.flat)];
          holds = holds && (c.comparison == KivRequestEqual ? cell == c.value : cell >= c.value);
        }
        if (holds) expected.push_back(static_cast<KivInt>(row));
      }
      for (int run = 0; run < 2; ++run) {
        if (test.refused)
          EXPECT_RAISES(rowsOf(set.get(), &q), KivTupleSetI::QEL3213,
                        "Can not slice with nested constraints on subTuples");
        else
          EXPECT_EQ(rowsOf(set.get(), &q), expected);
      }
    }
    KivTupleRequestI throughU(envI(), referring.get());
    throughU.addWithoutCopy(path({1, 2}), 101, KivRequestEqual);
    EXPECT_RAISES(rowsOf(referring.get(), &throughU), KivTupleSetI::QEL3213,
                  "Can not slice with nested constraints on subTuples");
    KivTupleRequestI byW(envI(), referring.get());
    eq(&byW, 0, 1);
    EXPECT_EQ(rowsOf(referring.get(), &byW), Rows{1});
  }
}

}  // namespace
