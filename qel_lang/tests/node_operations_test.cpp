// Operations every evaluation node shares: map positions of a node's value, binding from a tuple's
// column, and the collection iterators made on a node.
#include <gtest/gtest.h>

#include <cmath>

#include "../src/eval/eval_nodes.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/data_iterator.h"
#include "kiv/env.h"
#include "kiv/eval_tuple_iterators.h"
#include "kiv/expander.h"
#include "kiv/map.h"
#include "kiv/map_exceptions.h"
#include "kiv/ranges.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// A collection node over a collection the test sets; unbound while it has none.
class TestCollectionNode : public KivEvalExprI {
public:
  using KivEvalExprI::KivEvalExprI;
  bool isCollectionBound() override { return collection != nullptr; }
  KivIntCollectionI* getSubstitutionAsIntCollection() override {
    if (collection == nullptr) throw KivModelEvaluator::Unbound(nullptr);
    return collection;
  }
  KivIntDataIterator* makeIntCollectionIterator() override {
    auto* iterator = evaluator_->makeNode<KivIntDefaultDataIterator>(nullptr, collection, -KivIntMax, KivIntMax);
    recordIterator(iterator);
    return iterator;
  }
  KivIntCollectionI* collection = nullptr;
};

// A tuple-set node over a set the test sets; its collection is not known while it has none, and
// choosing fails while `failing` is set.
class TestTupleSetNode : public KivEvalExprI {
public:
  using KivEvalExprI::KivEvalExprI;
  bool isCollectionBound() override {
    if (failing) throw KivWrongUsage("KivEvalTupleSetExprI: not bound");
    return set != nullptr;
  }
  KivTupleSetI* getSubstitutionAsTupleSet() override { return set; }
  KivTupleSetI* set = nullptr;
  bool failing = false;
};

class NodeOperationsTest : public ::testing::Test {
protected:
  NodeOperationsTest() {
    env_.getImpl()->setExpanderFactory(&KivMakeDefaultExpander);
    KivQelInstallModelEvaluator(env_.getImpl());
    ev = static_cast<KivQelModelEvaluatorI*>(KivAdvModelEvaluatorI::DefaultOf(env_.getImpl()));
  }
  ~NodeOperationsTest() override { env_.end(); }

  KivEnvI* envI() { return env_.getImpl(); }
  KivMapI* mapOver(KivDiscreteDataCollectionI* indexer) {
    KivArray indexers(env_, 0);
    indexers.add(indexer);
    KivMapI* map = KivMapI::makeFromIndexSets(envI(), indexers, KivTagInt);
    indexers.end();
    return map;
  }
  KivTupleSetI* tupleSet() {
    auto* schema = new (envI()) KivTupleSchemaI(envI(), "S");
    schema->addIntColumn("a");
    schema->addNumColumn("b");
    schema->addSymbolColumn("c");
    auto* set = new (envI()) KivTupleSetI(envI(), schema);
    for (KivInt a : {1, 2}) {
      auto* row = new (envI()->getAllocator()) KivTupleCellArrayI(envI()->getAllocator(), 3);
      (*row)[0] = KivTupleCell::makeInt(a);
      (*row)[1] = KivTupleCell::makeNum(static_cast<KivNum>(a) + 0.5);
      (*row)[2] = KivTupleCell::makeAny(envI()->makeSymbol(a == 1 ? "x" : "y"));
      set->commit(row, 1);
      delete row;
    }
    return set;
  }

  KivEnv env_;
  KivQelModelEvaluatorI* ev;
};

TEST_F(NodeOperationsTest, MapPositionsOfNodeValues) {
  KivMapI* map = mapOver(new (envI()) KivIntRangeI(envI(), 5, 9));
  auto* index = ev->makeNode<KivEvalIntIndexI>(ev, nullptr);
  index->substituteTo(7);
  EXPECT_EQ(index->getMapIndex(map), 2);
  EXPECT_EQ(ev->makeIntConst(5)->getMapIndex(map), 0);
  EXPECT_THROW(ev->makeIntConst(10)->getMapIndex(map), KivMapOutOfBoundException);

  // A tuple node's value is looked up in a map indexed by its tuple set.
  KivTupleSetI* set = tupleSet();
  KivMapI* byTuple = mapOver(set);
  auto* second = new (envI()) KivTupleI(envI(), set, 1);
  EXPECT_EQ(ev->makeTupleConst(second)->getMapIndex(byTuple), 1);
  auto* unbound = ev->makeNode<KivEvalTupleIndexI>(ev, nullptr);
  EXPECT_THROW(unbound->getMapIndex(byTuple), KivModelEvaluator::Unbound);
  delete second;
}

TEST_F(NodeOperationsTest, NodesBindFromATuplesColumns) {
  KivTupleSetI* set = tupleSet();
  auto* tuple = new (envI()) KivTupleI(envI(), set, 1);
  auto* a = ev->makeNode<KivEvalIntIndexI>(ev, nullptr);
  a->setIntRange(0, 10);
  a->substituteTo(tuple, 0);
  EXPECT_EQ(a->getIntMin(), 2);
  EXPECT_EQ(a->getIntMax(), 2);
  auto* b = ev->makeNode<KivEvalNumIndexI>(ev, nullptr);
  b->setRange(0, 10);
  b->substituteTo(tuple, 1);
  EXPECT_EQ(b->getMin(), 2.5);
  EXPECT_EQ(b->getMax(), 2.5);
  auto* c = ev->makeNode<KivEvalSymbolIndexI>(ev, nullptr);
  c->substituteTo(tuple, 2);
  EXPECT_EQ(c->getValue(), tuple->getAnyValue(KivInt{2}));
  // A node that cannot be bound from a tuple.
  EXPECT_THROW(ev->makeNode<TestCollectionNode>(ev, nullptr)->substituteTo(tuple, 0), KivNotImplemented);
  delete tuple;
}

TEST_F(NodeOperationsTest, SharedIteratorsFollowTheNodesCollection) {
  auto* node = ev->makeNode<TestCollectionNode>(ev, nullptr);
  auto* first = new (envI()) KivIntRangeI(envI(), 1, 3);
  auto* second = new (envI()) KivIntRangeI(envI(), 7, 8);
  node->collection = first;
  KivIntDataIterator* shared = node->getIntCollectionIterator();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(node->getIterators()->item, shared);
  KivInt sum = 0;
  for (; shared->ok(); shared->next()) sum += shared->getCurrent();
  EXPECT_EQ(sum, 6);
  // The next call points the same iterator at the current collection and rewinds it.
  node->collection = second;
  EXPECT_EQ(node->getIntCollectionIterator(), shared);
  sum = 0;
  for (; shared->ok(); shared->next()) sum += shared->getCurrent();
  EXPECT_EQ(sum, 15);
  // An unbound node gives an iterator over nothing.
  node->collection = nullptr;
  EXPECT_FALSE(node->getIntCollectionIterator()->ok());
  // Resetting detaches every iterator made on the node; forgetting empties the list.
  node->collection = first;
  KivIntDataIterator* fresh = node->makeIntCollectionIterator();
  EXPECT_EQ(fresh->getCollection(), first);
  node->resetIterators();
  EXPECT_EQ(fresh->getCollection(), nullptr);
  EXPECT_EQ(shared->getCollection(), nullptr);
  node->forgetIterators();
  EXPECT_EQ(node->getIterators(), nullptr);
  // Nodes of other kinds make no collection iterator.
  EXPECT_THROW(ev->makeIntConst(1)->makeIntCollectionIterator(), KivWrongUsage);
  EXPECT_THROW(ev->makeIntConst(1)->makeTupleCollectionIterator(), KivWrongUsage);
}

TEST_F(NodeOperationsTest, TupleSetIteratorsChooseTheirSetAtEveryReset) {
  KivTupleSetI* set = tupleSet();
  auto* node = ev->makeNode<TestTupleSetNode>(ev, nullptr);
  auto* iterator = ev->makeNode<KivEvalTupleSetExprIIterator>(nullptr, node);
  EXPECT_FALSE(iterator->ok());
  node->set = set;
  iterator->reset();
  KivInt count = 0;
  for (; iterator->ok(); iterator->next()) ++count;
  EXPECT_EQ(count, 2);
  node->set = nullptr;
  iterator->reset();
  EXPECT_FALSE(iterator->ok());
  // A failure while choosing leaves no set; it passes unless tolerated.
  node->set = set;
  node->failing = true;
  EXPECT_THROW(iterator->reset(), KivWrongUsage);
  EXPECT_EQ(iterator->getCollection(), nullptr);
  iterator->reset(true);
  EXPECT_FALSE(iterator->ok());
}

}  // namespace
