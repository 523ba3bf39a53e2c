#include <gtest/gtest.h>

#include <vector>

#include "kiv/collection_column.h"
#include "kiv/collection_exceptions.h"
#include "kiv/data_column.h"
#include "kiv/ordered_set.h"
#include "kiv/sort_kind.h"
#include "kiv/sorted_tuple_set.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_iterator.h"
#include "kiv/tuple_path_buffer.h"
#include "kiv/tuple_request.h"
#include "tuple_test_support.h"

namespace {

class TupleRowsTest : public TupleTest {
protected:
  // (a int, b int, c float), keyed by b when asked.
  KivTupleSchemaI* schema(bool keyed) {
    auto* s = new (envI()) KivTupleSchemaI(envI(), nullptr);
    s->addIntColumn("a");
    s->addIntColumn("b");
    s->addNumColumn("c");
    if (keyed) s->setKeyProperty("b");
    return s;
  }
  std::vector<KivInt> ints(KivTupleCollectionI* c, KivInt column) {
    std::vector<KivInt> out;
    for (KivInt r = 0; r < c->getSize(); ++r) out.push_back(c->getTupleCellsCached(r)->get(column).getIntValue());
    return out;
  }
};

using Ints = std::vector<KivInt>;

TEST_F(TupleRowsTest, RemovingFromCollectionsAndSets) {
  auto* plain = new (envI()) KivTupleCollectionI(envI(), schema(false));
  for (KivInt v : {1, 2, 1, 3, 1}) {
    KivTupleCellArrayI* c = cells({v, 0, 0.0});
    plain->addCells(c);
    delete c;
  }
  KivTupleCellArrayI* one = cells({1, 0, 0.0});
  plain->removeCells(one);
  delete one;
  EXPECT_EQ(ints(plain, 0), (Ints{2, 3}));
  EXPECT_EQ(find(plain, {3, 0, 0.0}), 1);

  auto* set = new (envI()) KivTupleSetI(envI(), schema(true));
  for (KivInt v : {10, 20, 30}) add(set, {v, v, 0.5});
  KivTupleRequestI q(envI(), set);
  KivIntArray p(env, 1);
  p[0] = 0;
  q.addWithoutCopy(p, KivInt(30), KivRequestEqual);
  KivBool owned = 0;
  KivIntArray rows = set->slice(&q, owned);
  EXPECT_EQ(rows[0], 2);
  if (owned) rows.end();
  set->removeRow(0);
  EXPECT_EQ(set->getSize(), 2);
  EXPECT_EQ(find(set, {30, 30, 0.5}), 1);
  EXPECT_EQ(find(set, {10, 10, 0.5}), -1);
  rows = set->slice(&q, owned);
  EXPECT_EQ(rows[0], 1);
  if (owned) rows.end();
  // Rows from outside are checked; a refused removal changes nothing.
  EXPECT_THROW(set->removeRow(2), KivIndexOutOfBoundsException);
  EXPECT_THROW(set->removeRow(-1), KivIndexOutOfBoundsException);
  EXPECT_EQ(set->getSize(), 2);
  EXPECT_RAISES(set->KivTupleCollectionI::removeRow(0), KivWrongUsage,
                "KivTupleCollectionI::remove called on TupleSet");
  KivTupleCellArrayI* absent = cells({99, 99, 0.5});
  set->removeCells(absent);
  delete absent;
  EXPECT_EQ(set->getSize(), 2);

  // A sorted set keeps its order after a removal.
  auto* sorted = new (envI()) KivAscSortedTupleSetI(envI(), schema(true));
  for (KivInt v : {3, 1, 2}) add(sorted, {v, v, 0.0});
  sorted->removeRow(0);
  std::vector<KivInt> walked;
  for (KivTupleIterator it(sorted); it.ok(); it.next()) walked.push_back(it.getTuple()->getIntValue(KivInt(0)));
  EXPECT_EQ(walked, (Ints{1, 2}));
}

TEST_F(TupleRowsTest, RowsCopiedIntoCellArraysAndPathBuffers) {
  auto* plain = new (envI()) KivTupleCollectionI(envI(), schema(false));
  for (KivInt v : {1, 2, 3}) {
    KivTupleCellArrayI* c = cells({v, 10 * v, 0.5 * double(v)});
    plain->addCells(c);
    delete c;
  }
  KivTupleCellArrayI* target = cells({0, 0, 0, 0, 0, 0});
  plain->copyCellsTo(target, 2, 3);
  EXPECT_EQ((*target)[3].getIntValue(), 3);
  EXPECT_EQ((*target)[4].getIntValue(), 30);
  EXPECT_EQ((*target)[5].getNumValue(), 1.5);
  EXPECT_EQ((*target)[2].getIntValue(), 0);

  auto* keyed = new (envI()) KivTupleSetI(envI(), schema(true));
  add(keyed, {7, 8, 9.5});
  keyed->copyKeyCellsTo(target, 0, 0);
  EXPECT_EQ((*target)[0].getIntValue(), 8);
  keyed->copyCellsTo(target, 0, 3);
  EXPECT_EQ((*target)[5].getNumValue(), 9.5);
  EXPECT_THROW(keyed->copyCellsTo(target, 0, 4), KivWrongUsage);
  EXPECT_THROW(keyed->copyCellsTo(target, 1, 0), KivIndexOutOfBoundsException);
  delete target;

  KivTuplePathBufferI buffer(envI());
  keyed->fillPathBuffer(&buffer, 0);
  ASSERT_EQ(buffer.getSize(), 3);
  EXPECT_EQ(buffer.getPath(1)->getCell().getIntValue(), 8);
  EXPECT_EQ(buffer.getPath(2)->getCell().getNumValue(), 9.5);
  add(keyed, {1, 2, 3.5});
  keyed->fillPathBuffer(&buffer, 1);
  EXPECT_EQ(buffer.getSize(), 3);
  EXPECT_EQ(buffer.getPath(0)->getCell().getIntValue(), 1);
  EXPECT_RAISES(keyed->fillPathBuffer(nullptr, 0), KivWrongUsage,
                "ASSERT FAILED: KivTuplePathBuffer: Using empty handle");
}

TEST_F(TupleRowsTest, FillColumnsWritesWhatTheKeyIndexHolds) {
  auto* two = new (envI()) KivTupleSchemaI(envI(), nullptr);
  two->addIntColumn("a");
  two->addNumColumn("x");
  auto* set = new (envI()) KivTupleSetI(envI(), two);
  set->fillColumns();
  EXPECT_EQ(set->getSize(), 0);
  for (auto [a, x] : {std::pair<KivInt, double>{1, 2.5}, {2, 3.5}, {1, 2.5}}) {
    KivTupleCellArrayI* c = cells({a, x});
    set->addTuple(c, 1);
    delete c;
  }
  EXPECT_EQ(set->getSize(), 2);
  set->fillColumns();
  auto* as = static_cast<KivIntDataColumnI*>(set->getColumn(0));
  auto* xs = static_cast<KivNumDataColumnI*>(set->getColumn(1));
  ASSERT_EQ(as->getSize(), 2);
  EXPECT_EQ(as->getValueOfRow(find(set, {1, 2.5})), 1);
  EXPECT_EQ(xs->getValueOfRow(find(set, {2, 3.5})), 3.5);
  EXPECT_EQ(xs->getValueOfRow(0), 2.5);

  // A plain set given to a column declared ascending is stored as its ascending copy.
  auto* ordered = new (envI()) KivTupleSchemaI(envI(), nullptr);
  ordered->addIntColumn("a");
  ordered->addIntCollectionColumn("s")->setOrderKind(KivOrderAscending);
  auto* withSets = new (envI()) KivTupleSetI(envI(), ordered);
  auto* plainSet = new (envI()) KivIntSetI(envI(), false);
  for (KivInt v : {3, 1, 2}) plainSet->add(v);
  KivTupleCellArrayI* c = cells({1, static_cast<void*>(plainSet)});
  withSets->addTuple(c, 1);
  delete c;
  withSets->fillColumns();
  auto* stored = static_cast<KivDiscreteDataCollectionI*>(
      static_cast<KivRtti*>(static_cast<KivCollectionColumnI*>(withSets->getColumn(1))->getValueOfRow(0)));
  EXPECT_NE(stored, plainSet);
  EXPECT_EQ(shown(*stored), "{ 1, 2, 3 }");
  EXPECT_EQ(getSortKind(stored), KivSortKindAscending);
  delete withSets;
  delete plainSet;

  auto* keyed = new (envI()) KivTupleSetI(envI(), schema(true));
  add(keyed, {1, 2, 3.0});
  EXPECT_RAISES(keyed->fillColumns(), KivWrongUsage, "Can not call KivTupleSetI::fillColumns on a set with keys");
}

}  // namespace
