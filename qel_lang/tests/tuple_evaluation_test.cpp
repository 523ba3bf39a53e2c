// Language values holding tuples evaluated by the evaluator: tuple patterns as tuples of a tuple
// set or as constant patterns of their evaluated items, tuple expressions as buffers of cells of a
// set, and the clone caches of the default evaluator.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "eval/nodes/tuple_pattern_nodes.h"
#include "evaluator_fixture.h"
#include "kiv/array_handles.h"
#include "kiv/end_collection_callback.h"
#include "kiv/exception.h"
#include "kiv/generator.h"
#include "kiv/linear_expr.h"
#include "kiv/operators.h"
#include "kiv/owned.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_pattern.h"
#include "kiv/tuple_schema.h"
#include "kiv/variables.h"

namespace {

class TupleEvaluationTest : public EvaluatorTest {
protected:
  // The tuple set <key string name, int size> {<x, 1>, <y, 5>}.
  KivTupleSetI* sizes() {
    auto* schema = new (env()) KivTupleSchemaI(env(), nullptr);
    schema->addSymbolColumn("name");
    schema->addIntColumn("size");
    schema->setKeyProperty("name");
    auto* tuples = new (env()) KivTupleSetI(env(), schema);
    for (auto [name, size] : {std::pair<const char*, KivInt>{"x", 1}, {"y", 5}}) {
      auto* row = new (env()->getAllocator()) KivTupleCellArrayI(env()->getAllocator(), 0);
      row->add(KivTupleCell::makeAny(env()->makeSymbol(name)));
      row->add(KivTupleCell::makeInt(size));
      tuples->addCells(row, 1);
      delete row;
    }
    return tuples;
  }
  KivQelObject symbol(const char* text) { return KivQelObject(env()->makeSymbol(text)); }
  static KivQelObject patternValue(KivTuplePatternI* p) {
    return KivQelObject(KivTagTuplePattern, reinterpret_cast<std::intptr_t>(p));
  }
  template <class Call>
  static std::string messageOf(Call call) {
    try {
      call();
    } catch (const KivException& e) {
      return e.getMessage();
    }
    return "no exception";
  }
};

TEST_F(TupleEvaluationTest, PatternsEvaluateToTuplesOfASetOrToTheirItems) {
  KivTupleSetI* set = sizes();
  // In a set: the tuple with the pattern's cells.
  KivQelObject found = evaluator->evaluate(patternValue(pattern({symbol("y"), KivQelObject(KivInt{5})})), set);
  ASSERT_EQ(found.getTag(), KivTagTuple);
  auto* tuple = static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(found.getPointer()));
  EXPECT_EQ(tuple->getIntValue(KivInt{1}), 5);
  EXPECT_STREQ(tuple->getSymbolValue(KivInt{0}).getImpl()->getText(), "y");
  // Only patterns and tuple expressions are looked up in a set.
  EXPECT_EQ(messageOf([&] { evaluator->evaluate(KivQelObject(KivInt{3}), set); }),
            "KivAdvModelEvaluator::evaluate: mapIndex is not a TuplePattern");

  // Without a set: a constant pattern of the items' values, nested patterns evaluated too.
  KivIntIndex i(env_, "i");
  KivIntExprArg next = i + 1;
  KivTuplePatternI* inner = pattern({KivQelObject(next), KivQelObject(2.5)});
  KivTuplePatternI* outer = pattern({KivQelObject("txt"), patternValue(inner), KivQelObject(KivInt{7})});
  for (KivAdvModelEvaluator::Iterator it(evaluator, over({generator(i, {3})})); it.ok(); ++it) {
    KivQelObject value = evaluator->evaluate(patternValue(outer));
    ASSERT_EQ(value.getTag(), KivTagTuplePattern);
    auto* evaluated = static_cast<KivTuplePatternI*>(value.getPointer());
    EXPECT_EQ(evaluated->getKind(), KivTuplePatternI::Constant);
    ASSERT_EQ(evaluated->getItemCount(), 3);
    EXPECT_EQ(evaluated->getItem(0), symbol("txt"));
    EXPECT_EQ(evaluated->getItem(2), KivQelObject(KivInt{7}));
    auto* nested = static_cast<KivTuplePatternI*>(evaluated->getItem(1).getPointer());
    EXPECT_EQ(nested->getItem(0), KivQelObject(KivInt{4}));
    EXPECT_EQ(nested->getItem(1), KivQelObject(2.5));
    evaluated->end();
  }
  // Outside the iteration the index has no value.
  EXPECT_THROW(evaluator->evaluate(patternValue(outer)), KivModelEvaluator::Unbound);
  EXPECT_EQ(messageOf([&] { evaluator->evaluateMapIndexItems(nullptr); }),
            "ASSERT FAILED: accessing KivExtractable through 0 handle");
}

TEST_F(TupleEvaluationTest, BuffersTakeTheCellsOfAPatternInTheLayoutOfTheSet) {
  KivTupleSetI* set = sizes();
  // A full tuple that the set does not hold.
  KivOwned<KivTupleBufferI> full(evaluator->evaluateAsBuffer(pattern({symbol("z"), KivQelObject(KivInt{9})}), set));
  EXPECT_EQ(full->getIntValue(KivInt{1}), 9);
  EXPECT_EQ(full->getCollection(), set);

  // A key pattern gives the key; its width must be the set's key width.
  KivTuplePatternI* key = pattern({symbol("y")});
  key->setKey(1);
  KivOwned<KivTupleBufferI> byKey(evaluator->evaluateAsBuffer(key, set));
  EXPECT_NE(byKey.get(), nullptr);
  KivTuplePatternI* longKey = pattern({symbol("y"), KivQelObject(KivInt{5})});
  longKey->setKey(1);
  EXPECT_EQ(messageOf([&] { delete evaluator->evaluateAsBuffer(longKey, set); }), "not enough keys in pattern3");
  // A keyed set takes full or key cells, nothing else.
  KivTuplePatternI* wide = pattern({symbol("y"), KivQelObject(KivInt{5}), KivQelObject(KivInt{6})});
  EXPECT_EQ(messageOf([&] { delete evaluator->evaluateAsBuffer(wide, set); }),
            "KivAdvModelEvaluator::evaluateAsBuffer: problem of arity");

  // A component without a value: a decision variable, or an index outside its generator.
  KivIntVar x(env_, 0, 10, "x");
  KivTuplePatternI* open = pattern({symbol("y"), KivQelObject(KivIntExprArg(x + 0))});
  EXPECT_THROW(delete evaluator->evaluateAsBuffer(open, set), KivModelEvaluator::Unbound);
  KivIntIndex j(env_, "j");
  KivTuplePatternI* free = pattern({symbol("y"), KivQelObject(KivIntExprArg(j + 0))});
  EXPECT_THROW(delete evaluator->evaluateAsBuffer(free, set), KivGenerator::OutOfScope);
}

TEST_F(TupleEvaluationTest, PatternSchemasAndAritiesComeFromTheItems) {
  // <"a", <1, 2.5>, 7>: a sub-tuple column of its own schema; four cells in all.
  KivTuplePatternI* inner = pattern({KivQelObject(KivInt{1}), KivQelObject(2.5)});
  KivTuplePatternI* outer = pattern({symbol("a"), patternValue(inner), KivQelObject(KivInt{7})});
  KivOwned<KivTupleSchemaI> schema(evaluator->makeTupleSchema(outer));
  ASSERT_EQ(schema->getColumnCount(), 3);
  EXPECT_TRUE(schema->isSymbolColumn(0));
  EXPECT_TRUE(schema->isTupleColumn(1));
  EXPECT_TRUE(schema->isIntColumn(2));
  EXPECT_EQ(schema->getFlatSize(), 4);
  EXPECT_EQ(
      messageOf([&] {
        KivOwned<KivTupleSchemaI> refused(evaluator->makeTupleSchema(pattern({KivQelObject(KivTagConstraint, 0)})));
      }),
      "Unknown column type");

  KivEvalExprI* node = evaluator->getOrExtractEvalExpr(outer);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->getArity(), 4);
  KivTupleCellArrayI* cells = node->getTupleCellArray();
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells->getSize(), 4);
  EXPECT_EQ(node->getTupleCellArray(), cells);
  KivInt position = 0;
  node->exportSubstitutionAsTupleCellArray(position, cells);
  EXPECT_EQ(position, 4);
  EXPECT_EQ((*cells)[3].getIntValue(), 7);
}

TEST_F(TupleEvaluationTest, LeafItemsWalkNestedPatternsInColumnOrder) {
  // <"a", <1, <2.5, 3>>, 7>: leaves a, 1, 2.5, 3, 7. A sub-pattern takes its leaves' positions and
  // one more, where it is answered itself; the count of a sub-pattern is its leaves only, so from
  // the outer pattern the innermost one has no position of its own.
  KivTuplePatternI* innermost = pattern({KivQelObject(2.5), KivQelObject(KivInt{3})});
  KivTuplePatternI* inner = pattern({KivQelObject(KivInt{1}), patternValue(innermost)});
  KivTuplePatternI* outer = pattern({symbol("a"), patternValue(inner), KivQelObject(KivInt{7})});
  auto* node = static_cast<KivEvalTuplePatternI*>(evaluator->getOrExtractEvalExpr(outer));
  ASSERT_TRUE(node->isType(KivEvalTuplePatternI::GetTypeInfo()));
  EXPECT_EQ(node->getLeafCount(), 5);
  auto* innerNode = static_cast<KivEvalTuplePatternI*>(node->getComponent(1));
  auto* innermostNode = static_cast<KivEvalTuplePatternI*>(innerNode->getComponent(1));
  EXPECT_EQ(innerNode->getLeafCount(), 3);

  struct Case {
    KivEvalTuplePatternI* pattern;
    KivInt n;
    KivEvalExprI* expected;
  };
  const Case cases[] = {
      {node, -1, nullptr},
      {node, 0, node->getComponent(0)},
      {node, 1, innerNode->getComponent(0)},
      {node, 2, innermostNode->getComponent(0)},
      {node, 3, innermostNode->getComponent(1)},
      {node, 4, innerNode},
      {node, 5, node->getComponent(2)},
      {node, 6, nullptr},
      {node, 100, nullptr},
      {innerNode, 0, innerNode->getComponent(0)},
      {innerNode, 2, innermostNode->getComponent(1)},
      {innerNode, 3, innermostNode},
      {innerNode, 4, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KivEvalTuplePatternI::getLeafItem(c.pattern, c.n), c.expected) << "n = " << c.n;
  }
}

// Counts the references the evaluator takes and gives back.
class CountingCallback : public KivEndCollectionCallbackI {
public:
  using KivEndCollectionCallbackI::KivEndCollectionCallbackI;
  void addReference(KivRttiEnvObjectI*) override { ++references; }
  void removeReference(KivRttiEnvObjectI*) override { --references; }
  KivInt references = 0;
};

TEST_F(TupleEvaluationTest, CloneCachesKeepOneCloneUntilCleared) {
  auto* callback = new (env()) CountingCallback(env());
  KivEndCollectionCallbackI::Register(callback);
  auto* original = new (env()) KivIntSetI(env(), false);
  auto* clone = new (env()) KivIntSetI(env(), false);
  EXPECT_EQ(evaluator->findClonedCollection(original), nullptr);
  KivInt before = callback->references;
  evaluator->addClonedCollection(original, clone);
  EXPECT_EQ(evaluator->findClonedCollection(original), clone);
  EXPECT_EQ(callback->references, before + 1);
  evaluator->clearExtracted();
  EXPECT_EQ(evaluator->findClonedCollection(original), nullptr);
  EXPECT_EQ(callback->references, before);

  // A schema that ends leaves the cache, as key or as clone.
  auto* a = new (env()) KivTupleSchemaI(env(), nullptr);
  auto* b = new (env()) KivTupleSchemaI(env(), nullptr);
  auto* c = new (env()) KivTupleSchemaI(env(), nullptr);
  evaluator->addClonedSchema(a, b);
  evaluator->addClonedSchema(c, a);
  EXPECT_EQ(evaluator->findClonedSchema(a), b);
  evaluator->removeClonedSchema(a);
  EXPECT_EQ(evaluator->findClonedSchema(a), nullptr);
  EXPECT_EQ(evaluator->findClonedSchema(c), nullptr);
}

}  // namespace
