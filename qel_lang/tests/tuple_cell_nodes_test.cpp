// Tuple-cell nodes and the equality of symbols and tuples: cells follow the tuple their index
// holds, find their column by name, and compare and propagate through the comparisons.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../src/eval/eval_nodes.h"
#include "../src/eval/nodes/constraint_nodes.h"
#include "../src/eval/nodes/index_collector.h"
#include "../src/eval/nodes/tuple_cell_nodes.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/any_expr.h"
#include "kiv/collection_expr.h"
#include "kiv/comparison.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/index_expr.h"
#include "kiv/operators.h"
#include "kiv/symbol_comparison.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell_expr.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kiv/tuple_set_const.h"
#include "kivqel/eval/model_evaluator.h"
#include "nested_tuple_set.h"

namespace {

// Builds model objects by hand, asks the evaluator for their nodes, and checks what those nodes
// answer as tuples and symbols are put into the indexes. The tests share one path: node() gives
// the node of an index, cell or comparison, bind() changes the value an index holds, and the cells
// and comparisons above it are read again without being rebuilt. Each test gets its own
// environment and evaluator, and the constructor sets both up before any helper runs.
class TupleCellNodesTest : public ::testing::Test {
protected:
  TupleCellNodesTest() {
    env_.getImpl()->setExpanderFactory(&KivMakeDefaultExpander);
    KivQelInstallModelEvaluator(env_.getImpl());
    // The cast is unchecked: it relies on the line above having installed the model evaluator on
    // this environment.
    evaluator = static_cast<KivQelModelEvaluatorI*>(KivAdvModelEvaluatorI::DefaultOf(env_.getImpl()));
  }
  ~TupleCellNodesTest() override { env_.end(); }
  KivEnvI* env() { return env_.getImpl(); }

  struct Arc {
    const char* orig;
    const char* dest;
    KivNum cost;
    KivInt cap;
  };
  // A tuple set <key string orig, key string dest, float cost, int cap>; with swapped, the cost
  // column comes first.
  KivTupleSetI* arcs(std::initializer_list<Arc> rows, bool swapped = false) {
    // Cells are added by position, so the columns here and the row->add calls below must keep the
    // same order: orig 0, dest 1, cost 2, cap 3 normally, and cost 0, orig 1, dest 2, cap 3 when
    // swapped.
    auto* schema = new (env()) KivTupleSchemaI(env(), nullptr);
    if (swapped) schema->addNumColumn("cost");
    schema->addSymbolColumn("orig");
    schema->addSymbolColumn("dest");
    if (!swapped) schema->addNumColumn("cost");
    schema->addIntColumn("cap");
    schema->setKeyProperty("orig");
    schema->setKeyProperty("dest");
    auto* set = new (env()) KivTupleSetI(env(), schema);
    for (const Arc& a : rows) {
      // The cell array only carries one row into the set: it is deleted right after addCells, and
      // the tests read the row through the set.
      auto* row = new (env()->getAllocator()) KivTupleCellArrayI(env()->getAllocator(), 0);
      if (swapped) row->add(KivTupleCell::makeNum(a.cost));
      row->add(KivTupleCell::makeAny(env()->makeSymbol(a.orig)));
      row->add(KivTupleCell::makeAny(env()->makeSymbol(a.dest)));
      if (!swapped) row->add(KivTupleCell::makeNum(a.cost));
      row->add(KivTupleCell::makeInt(a.cap));
      set->addCells(row, 1);
      delete row;
    }
    new (env()) KivTupleSetConstI(env(), set, 1);
    return set;
  }
  // Makes the node if the extractable has none yet, unlike getEvalExpr, which returns nullptr in
  // that case.
  KivEvalExprI* node(KivExtractableI* e) { return evaluator->getNode(e); }
  // An index takes a value as a generator gives it one: the evaluation moves to a new stamp.
  void bind(KivEvalExprI* index, void* value) {
    // The value is an untyped pointer, so the caller must match it to the index: a row's
    // getPointer() for a tuple index, a symbol for a symbol index. Tests rebind the same index
    // several times, so the stamp must advance after each new value.
    KivEvalSubstituteObjectIndex(index, value);
    evaluator->advanceStamp();
  }
  KivEvalNumExprI* num(KivExtractableI* e) { return KivEvalAsNum(node(e)); }

  KivEnv env_;
  KivQelModelEvaluatorI* evaluator;
};

TEST_F(TupleCellNodesTest, CellsFollowTheTupleAndFindTheirColumnByName) {
  KivTupleSetI* set = arcs({{"a", "b", 2.5, 10}, {"b", "c", 4.0, 5}});
  KivTupleSetI* swapped = arcs({{"x", "y", 7.5, 1}}, true);
  KivTupleIndex t(env_, "t");
  auto* index = static_cast<KivEvalTupleIndexI*>(node(t.getImpl()));
  KivEvalNumExprI* cost = num(t.getNumTupleCell("cost").getImpl());
  KivEvalNumExprI* cap = num(t.getIntTupleCell("cap").getImpl());
  auto* orig = KivEvalAsAny(node(t.getSymbolTupleCell("orig")));
  // Stops the test here, since the checks below dereference all three.
  ASSERT_TRUE(cost != nullptr && cap != nullptr && orig != nullptr);
  EXPECT_TRUE(cost->isType(KivEvalNumTupleCellExprI::GetTypeInfo()));
  // Symbol and set cells share one base under the object-valued nodes.
  EXPECT_TRUE(orig->isType(KivEvalSymbolTupleCellExprI::GetTypeInfo()));
  EXPECT_TRUE(orig->isType(KivEvalAnyTupleCellExprI::GetTypeInfo()));
  EXPECT_TRUE(orig->isType(KivEvalAnyExprI::GetTypeInfo()));
  EXPECT_TRUE(cap->isInt());

  // Unbound tuple: unbound cells, and a narrowing is only stored.
  EXPECT_FALSE(cost->isBound());
  EXPECT_FALSE(orig->isBound());
  cost->setRange(0, 3);
  EXPECT_EQ(cost->getMax(), 3);

  bind(index, set->getValueAt(1).getPointer());
  // The cost is 4.0 although 0..3 was stored while the tuple was unbound: the stored range neither
  // blocks the binding nor clips the value.
  EXPECT_EQ(cost->getMin(), 4.0);
  EXPECT_EQ(cap->getMin(), 5);
  EXPECT_STREQ(static_cast<KivSymbolI*>(orig->getValue())->getText(), "b");
  // The same narrowing that was merely stored before now contradicts the bound 4.0, so it fails.
  EXPECT_THROW(cost->setRange(0, 3), KivWongJump);

  // Another set whose schema has the column elsewhere.
  bind(index, swapped->getValueAt(0).getPointer());
  // Cost is column 2 in the first set and column 0 here. A node that kept the first position would
  // read dest, "y", instead of 7.5.
  EXPECT_EQ(cost->getMin(), 7.5);
  EXPECT_STREQ(static_cast<KivSymbolI*>(orig->getValue())->getText(), "x");

  // A tuple whose schema lacks the column: the cell is refused before anything is read.
  auto* other = new (env()) KivTupleSchemaI(env(), nullptr);
  other->addIntColumn("size");
  auto* sizes = new (env()) KivTupleSetI(env(), other);
  auto* row = new (env()->getAllocator()) KivTupleCellArrayI(env()->getAllocator(), 0);
  row->add(KivTupleCell::makeInt(3));
  sizes->addCells(row, 1);
  delete row;
  // Binding the tuple is accepted; the exception is expected only from the reads in the loop.
  bind(index, sizes->getValueAt(0).getPointer());
  for (KivEvalExprI* cell : std::initializer_list<KivEvalExprI*>{cost, cap, orig}) {
    try {
      if (cell->isAny())
        static_cast<KivEvalAnyExprI*>(cell)->getValue();
      else
        static_cast<KivEvalNumExprI*>(cell)->getMin();
      // Records a failure without throwing, so the remaining cells are still tried.
      ADD_FAILURE() << "a missing column was read";
    } catch (const KivInvalidExpression& e) {
      EXPECT_EQ(e.getKind(), 5);
    }
  }
}

TEST_F(TupleCellNodesTest, SymbolAndTupleEquality) {
  KivTupleSetI* set = arcs({{"a", "b", 1, 1}, {"b", "a", 2, 2}});
  KivTupleIndex t(env_, "t");
  KivSymbolIndex v(env_, "v");
  auto* tuple = static_cast<KivEvalTupleIndexI*>(node(t.getImpl()));
  auto* symbol = static_cast<KivEvalSymbolIndexI*>(node(v.getImpl()));
  auto* origIsV = new (env()) KivAnyEqI(env(), t.getSymbolTupleCell("orig"), v.getImpl());
  auto* destIsNotV = new (env()) KivAnyNeqI(env(), t.getSymbolTupleCell("dest"), v.getImpl());
  auto* eq = static_cast<KivEvalConstraintI*>(node(origIsV));
  auto* neq = static_cast<KivEvalConstraintI*>(node(destIsNotV));
  ASSERT_TRUE(eq->isType(KivEvalAnyEqI::GetTypeInfo()));
  ASSERT_TRUE(neq->isType(KivEvalAnyNeqI::GetTypeInfo()));
  // An undecided constraint ranges over 0..1, hence the difference of 1. Once decided, a minimum
  // of 1 proves it true and a maximum of 0 proves it false.
  EXPECT_EQ(eq->getIntMax() - eq->getIntMin(), 1) << "undecided while unbound";

  bind(tuple, set->getValueAt(0).getPointer());
  // The row is <"a", "b">: with v = "a", orig == v and dest != v both hold. Rebinding v alone to
  // "b" turns both false.
  bind(symbol, env()->makeSymbol("a"));
  EXPECT_EQ(eq->getIntMin(), 1);
  EXPECT_EQ(neq->getIntMin(), 1);
  bind(symbol, env()->makeSymbol("b"));
  EXPECT_EQ(eq->getIntMax(), 0);
  EXPECT_EQ(neq->getIntMax(), 0);
  EXPECT_TRUE(eq->getOpposite()->isType(KivEvalAnyNeqI::GetTypeInfo()));
  EXPECT_THROW(eq->post(), KivWongJump);

  // The same extractable on both sides is true without a node for it.
  KivSymbolIndex w(env_, "w");
  auto* same = new (env()) KivAnyEqI(env(), w.getImpl(), w.getImpl());
  EXPECT_EQ(node(same), evaluator->getTrueConstraint());
  // Only looks the node up, so the check does not itself create one.
  EXPECT_EQ(evaluator->getEvalExpr(w.getImpl()), nullptr);

  // Tuples compare as tuples.
  KivTupleIndex u(env_, "u");
  auto* other = static_cast<KivEvalTupleIndexI*>(node(u.getImpl()));
  auto* tupleEq = static_cast<KivEvalConstraintI*>(node(new (env()) KivAnyEqI(env(), t.getImpl(), u.getImpl())));
  ASSERT_TRUE(tupleEq->isType(KivEvalTupleEqI::GetTypeInfo()));
  // t still holds row 0 from above, so row 1 differs from it and row 0 equals it.
  bind(other, set->getValueAt(1).getPointer());
  EXPECT_EQ(tupleEq->getIntMax(), 0);
  bind(other, set->getValueAt(0).getPointer());
  EXPECT_EQ(tupleEq->getIntMin(), 1);
}

TEST_F(TupleCellNodesTest, SymbolsAreOrderedByTheirTexts) {
  KivSymbolIndex v(env_, "v");
  KivSymbolIndex w(env_, "w");
  auto* x = static_cast<KivEvalSymbolIndexI*>(node(v.getImpl()));
  auto* y = static_cast<KivEvalSymbolIndexI*>(node(w.getImpl()));
  auto* lt = static_cast<KivEvalConstraintI*>(node(new (env()) KivSymbolLTI(env(), v.getImpl(), w.getImpl())));
  auto* le = static_cast<KivEvalConstraintI*>(node(new (env()) KivSymbolLeI(env(), v.getImpl(), w.getImpl())));
  auto* gt = static_cast<KivEvalConstraintI*>(node(new (env()) KivSymbolGTI(env(), v.getImpl(), w.getImpl())));
  auto* ge = static_cast<KivEvalConstraintI*>(node(new (env()) KivSymbolGeI(env(), v.getImpl(), w.getImpl())));
  ASSERT_TRUE(lt->isType(KivEvalSymbolLTI::GetTypeInfo()));
  EXPECT_EQ(lt->getIntMax() - lt->getIntMin(), 1) << "undecided while unbound";
  // Two texts and the expected truth of each order. A prefix comes before the longer text. In the
  // last row the first byte, 0xc3, is above 'z' (0x7a) only if bytes compare as unsigned. That row
  // stays bound after the loop and makes lt false, which the post() check below needs, so a row
  // with lt = 0 must remain last.
  struct Case {
    const char *a, *b;
    KivInt lt, le, gt, ge;
  } cases[] = {
      {"abc", "abd", 1, 1, 0, 0},   {"ab", "abc", 1, 1, 0, 0},     {"b", "abc", 0, 0, 1, 1},
      {"same", "same", 0, 1, 0, 1}, {"\xc3\xa9", "z", 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    bind(x, env()->makeSymbol(c.a));
    bind(y, env()->makeSymbol(c.b));
    EXPECT_EQ(lt->getIntMin(), c.lt) << c.a << " < " << c.b;
    EXPECT_EQ(le->getIntMin(), c.le) << c.a << " <= " << c.b;
    EXPECT_EQ(gt->getIntMin(), c.gt) << c.a << " > " << c.b;
    EXPECT_EQ(ge->getIntMin(), c.ge) << c.a << " >= " << c.b;
  }
  // A false order fails when posted; each order's negation is the opposite order.
  EXPECT_THROW(lt->post(), KivWongJump);
  EXPECT_TRUE(lt->getOpposite()->isType(KivEvalSymbolGeI::GetTypeInfo()));
  EXPECT_TRUE(le->getOpposite()->isType(KivEvalSymbolGTI::GetTypeInfo()));
  EXPECT_TRUE(gt->getOpposite()->isType(KivEvalSymbolLeI::GetTypeInfo()));
  EXPECT_TRUE(ge->getOpposite()->isType(KivEvalSymbolLTI::GetTypeInfo()));
}

TEST_F(TupleCellNodesTest, SubTupleCellsHoldTheSubTupleOfTheirColumn) {
  KivTupleSetI* set = KivTestNestedTupleSet(env());
  KivTupleIndex t(env_, "t");
  auto* index = static_cast<KivEvalTupleIndexI*>(node(t.getImpl()));
  auto* part = KivEvalAsAny(node(t.getTupleTupleCell("part")));
  ASSERT_TRUE(part != nullptr && part->isType(KivEvalTupleTupleCellExprI::GetTypeInfo()));
  EXPECT_FALSE(part->isBound());
  bind(index, set->getValueAt(1).getPointer());
  // The value goes through KivRttiEnvObjectI before becoming a tuple, mirroring the conversion
  // made for setValue below; base and derived pointers may differ in address, so both steps
  // matter.
  auto* sub = static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(part->getValue()));
  EXPECT_STREQ(sub->getSymbolValue(0).getImpl()->getText(), "y");
  EXPECT_EQ(sub->getIntValue(1), 20);
  // Imposing the sub-tuple of the other row fails; its own (another object, equal) is accepted.
  std::unique_ptr<KivTupleI> own(KivEvalTupleOf(set->getValueAt(1).getPointer())->makeTupleValue(1));
  std::unique_ptr<KivTupleI> other(KivEvalTupleOf(set->getValueAt(0).getPointer())->makeTupleValue(1));
  // The cell is already bound, so this compares contents rather than addresses: own is a separate
  // object from the one the cell holds.
  part->setValue(static_cast<KivRttiEnvObjectI*>(own.get()));
  EXPECT_THROW(part->setValue(static_cast<KivRttiEnvObjectI*>(other.get())), KivWongJump);
}

TEST_F(TupleCellNodesTest, TheIndexCollectorListsIndexesAndCellsBelowANode) {
  KivTupleIndex t(env_, "t");
  KivIntIndex i(env_, "i");
  KivNumExprArg cost = t.getNumTupleCell("cost");
  KivConstraint c = cost + i * 2 >= 3.0;
  evaluator->extractOne(c.getImpl());
  KivEvalIndexCollector collector;
  node(c.getImpl())->accept(&collector);
  // t appears in the constraint only through its cost cell, yet it must be listed as well as the
  // cell.
  std::vector<KivEvalExprI*> expected{node(cost.getImpl()), node(t.getImpl()), node(i.getImpl())};
  std::vector<KivEvalExprI*> found = collector.getNodes();
  // The collector's order is not part of the check, so both lists are sorted by address. Comparing
  // whole vectors still catches a node listed twice.
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
}

}  // namespace
