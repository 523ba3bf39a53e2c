// Tuple cell arrays as keys (making, copying, bounds, the cell hash and the table of items keyed by
// cells) and map item expressions (named decision expressions with their subscripts).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kiv/extractable_visitor.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/map_item_expr.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_cell_hash.h"
#include "lang_test_support.h"
#include "modelling_test_support.h"
#include "tuple_test_support.h"

namespace {

using lang_test::displayOf;

class MapItemExprTest : public TupleTest {
protected:
  KivGenAlloc* alloc() const { return envI()->getAllocator(); }
  KivIntExprI* intConst(KivInt v) { return new (envI()) KivIntLinTermI(envI(), v); }
};

// An array is used here as a growing list and as a block of fixed length. The test owns each array
// it makes or copies and deletes it itself.
TEST_F(MapItemExprTest, CellArraysAreMadeCopiedAndBoundsTested) {
  KivTupleCellArrayI* empty = KivMakeTupleCellArray(alloc(), 0);
  EXPECT_EQ(empty->getLength(), 0);
  // With no cells there is nothing to add up, so the hash is 0.
  EXPECT_EQ(KivHashPlainCellsSum(empty, 31), 0);
  empty->add(KivTupleCell::makeInt(5));
  ASSERT_EQ(empty->getLength(), 1);
  EXPECT_EQ((*empty)[0].getWord(), 5);
  // The two ends of the range fail with different texts. Index 1 is the first one past an array of
  // length 1.
  EXPECT_RAISES((*empty)[-1], KivWrongUsage, "ASSERT FAILED: Index out of bounds operation: negative index");
  EXPECT_RAISES((*empty)[1], KivWrongUsage,
                "ASSERT FAILED: X& KivArray::operator[] (KivInt i) : Out of bounds operation: index superior to size "
                "of array");
  KivTupleCellArrayI* zeros = KivMakeTupleCellArray(alloc(), 3);
  // An array made with a length already has that many cells, each with the word 0.
  EXPECT_EQ((*zeros)[2].getWord(), 0);
  KivTupleCellArrayI* copy = empty->makeCopy();
  EXPECT_NE(copy, empty);
  // The copy has its own cells but uses the same allocator as its source, so each of the two needs
  // its own delete.
  EXPECT_EQ(copy->getMemoryManagerImpl(), empty->getMemoryManagerImpl());
  EXPECT_EQ((*copy)[0].getWord(), 5);
  delete copy;
  delete zeros;
  delete empty;
}

TEST_F(MapItemExprTest, TheItemTableKeysByCellWordsWithFloatsComparedAsFloats) {
  auto cells = [this](std::initializer_list<KivTupleCell> values) {
    KivTupleCellArrayI* array = KivMakeTupleCellArray(alloc(), 0);
    for (const KivTupleCell& c : values) array->add(c);
    return array;
  };
  // The cell kinds do not enter the hash.
  KivTupleCellArrayI* ints = cells({KivTupleCell::makeInt(1), KivTupleCell::makeInt(2)});
  KivTupleCellArrayI* objects = cells({KivTupleCell{KivCellAny, 1}, KivTupleCell{KivCellNum, 2}});
  EXPECT_EQ(KivHashPlainCellsSum(ints, 31), KivHashPlainCellsSum(objects, 31));
  KivTupleCellsDExprHash table(envI());
  EXPECT_EQ(table.getBucketCount(), 31);
  EXPECT_EQ(table.getEntryCount(), 0);
  KivIntExprI* first = intConst(1);
  table.add(ints, first);
  KivNumExprI* found = nullptr;
  KivTupleCellArrayI* same = cells({KivTupleCell::makeInt(1), KivTupleCell::makeInt(2)});
  // lookup answers 0 when the key is found and 1 when it is not, so the result must not be read as
  // a boolean. The key is another array with equal cells: content counts, not the pointer.
  EXPECT_EQ(table.lookup(same, found), 0);
  EXPECT_EQ(found, first);
  KivTupleCellArrayI* nan = cells({KivTupleCell::makeNum(std::nan(""))});
  table.add(nan, first);
  KivTupleCellArrayI* nanAgain = cells({KivTupleCell::makeNum(std::nan(""))});
  found = nullptr;
  // NaN differs from itself as a float, so an entry keyed by NaN cannot be found again, even with
  // a second NaN made in the same way.
  EXPECT_EQ(table.lookup(nanAgain, found), 1);
  // The arrays stay the test's own, including the two that were used as keys in the table.
  for (KivTupleCellArrayI* a : {ints, objects, same, nan, nanAgain}) delete a;
}

TEST_F(MapItemExprTest, ItemsStandForTheirExpressionAndShowTheirSubscripts) {
  KivIntExprI* expression = intConst(7);
  auto* x = new (envI()) KivIntIndexI(envI(), "x");
  KivQelObjectArray subscripts(envI(), 0);
  subscripts.add(KivQelObject(KivInt(1)));
  subscripts.add(KivQelObject(KivIntExpr(x)));
  // The count is read when x is already in the array. The rise by 1 checked below therefore covers
  // both making the item and ending the array.
  const KivInt before = x->getReferenceCount();
  auto* item = new (envI()) KivIntDExprI(envI(), expression, subscripts, "d");
  subscripts.end();
  EXPECT_EQ(expression->getReferenceCount(), 1);
  EXPECT_EQ(x->getReferenceCount(), before + 1);
  EXPECT_EQ(item->eval(nullptr), 7.0);
  EXPECT_TRUE(item->isDecisionExpr());
  // Each of the two subscripts shows as a fixed text, so the display gives their number but not
  // their values.
  EXPECT_EQ(displayOf(item),
            "d[display of map item is not available][display of map item is not available] = " + displayOf(expression));
  auto* unnamed = new (envI()) KivNumDExprI(envI(), new (envI()) KivNumLinTermI(envI(), 2.5), nullptr);
  // Without a name the class name takes its place. Finding the text at position 0 makes this a
  // test of the beginning only.
  EXPECT_EQ(displayOf(unnamed).rfind("KivNumDExprI = ", 0), 0u);
  // The expression is the only child.
  struct Children : KivExtractableVisitor {
    void beginVisit(KivExtractableI*) override {}
    void visitChild(KivExtractableI*, KivExtractableI* child) override { seen.push_back(child); }
    void endVisit(KivExtractableI*) override {}
    std::vector<KivExtractableI*> seen;
  } children;
  item->visitSubExtractables(&children);
  // The item holds a reference to x but does not show it as a child, so a visitor that looks for x
  // will not find it here.
  EXPECT_EQ(children.seen, std::vector<KivExtractableI*>{expression});
  // Ending the item gives the subscript's reference back.
  item->end();
  EXPECT_EQ(x->getReferenceCount(), before);
  unnamed->end();
}

TEST_F(MapItemExprTest, ClonesFoldAnItemThatOnlyRenamesAnother) {
  // Both names stand for the constant 3, so outer adds nothing to inner but its name.
  auto* inner = new (envI()) KivIntDExprI(envI(), intConst(3), "inner");
  auto* outer = new (envI()) KivIntDExprI(envI(), inner, "outer");
  lang_test::Env other;
  KivExtractableI* copy = other.impl()->getCopy(outer);
  // The copy is the constant itself under the name outer, with no item left around it. Code that
  // copies an item must therefore not cast the result to KivIntDExprI without testing its type.
  EXPECT_FALSE(copy->isType(KivIntDExprI::GetTypeInfo()));
  EXPECT_STREQ(copy->getName(), "outer");
  EXPECT_EQ(static_cast<KivIntExprI*>(copy)->eval(nullptr), 3.0);
  // An item over another kind of expression is copied as an item.
  auto* plain = new (envI()) KivIntDExprI(envI(), intConst(4), "plain");
  // The expression here is a plain constant and no item, so nothing is folded and this cast is
  // right.
  auto* plainCopy = static_cast<KivIntDExprI*>(other.impl()->getCopy(plain));
  EXPECT_TRUE(plainCopy->isType(KivIntDExprI::GetTypeInfo()));
  EXPECT_STREQ(plainCopy->getName(), "plain");
  EXPECT_EQ(plainCopy->getEnv(), other.impl());
  EXPECT_EQ(plainCopy->eval(nullptr), 4.0);
  outer->end();
  plain->end();
}

}  // namespace
