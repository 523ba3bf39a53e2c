// The printer core: dispatch with parent fall-back, the parenthesis rule, numbers and values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "kiv/constraint.h"
#include "kiv/ordered_set.h"
#include "kiv/qel_object.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kivqel/qel.h"
#include "qel_test_support.h"

namespace {

// A printable test object: a leaf with a name, or an operator with two operands.
class TestNode : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(TestNode)
public:
  // Leaves op_ at -1, and this negative value is how printTestNode recognizes a leaf.
  TestNode(KivEnvI* env, const char* name) : KivRttiEnvObjectI(env), name_(name) {}
  // Either operand may be null; the printer then writes ? in its place.
  TestNode(KivEnvI* env, int op, TestNode* left, TestNode* right)
      : KivRttiEnvObjectI(env), op_(op), left_(left), right_(right) {}

  const char* name_ = nullptr;
  int op_ = -1;
  TestNode* left_ = nullptr;
  TestNode* right_ = nullptr;
};

// A subclass without a routine of its own.
class TestChild : public TestNode {
  // A type index of its own makes the lookup for this class miss, so that the dispatch has to
  // climb to TestNode.
  KIV_RTTI_DECLARE(TestChild)
public:
  using TestNode::TestNode;
};

// A class that nobody registers.
class TestOther : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(TestOther)
public:
  using KivRttiEnvObjectI::KivRttiEnvObjectI;
};

// The second argument names the parent, which is the link the dispatch follows when a class has no
// routine.
KIV_RTTI_DEFINE(TestNode, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(TestChild, TestNode)
KIV_RTTI_DEFINE(TestOther, KivRttiEnvObjectI)

void printTestNode(KivQelPrinterI* printer, const KivRttiEnvObjectI* object) {
  // The cast needs no check because the routine is registered for TestNode and so is reached only
  // for it and its subclasses.
  const auto* node = static_cast<const TestNode*>(object);
  if (node->op_ < 0) {
    KivQelPrintName(printer->out(), node->name_);
  } else if (node->op_ == 100) {
    // A function form: abs(...) with the lowest context.
    printer->out() << "abs(";
    // The context is the operator around the current operand. Inside abs( ) nothing outside can
    // bind, so it is lowered for the operand; otherwise abs(x+y)*z would gain a second pair of
    // parentheses. It is restored afterwards for whatever is printed next.
    const std::int32_t saved = printer->getContext();
    printer->setContext(KivQelPrinterI::LowestOperator);
    printer->dispatch(node->left_);
    printer->setContext(saved);
    printer->out() << ')';
  } else {
    // Prints the operands through the dispatch again, so nested nodes come back to this routine.
    printer->printBinaryOperator(node->op_, node->left_, node->right_);
  }
}

class PrinterTest : public QelEnvTest {
protected:
  TestNode* leaf(const char* name) { return new (env()) TestNode(env(), name); }
  TestNode* op(int id, TestNode* a, TestNode* b) { return new (env()) TestNode(env(), id, a, b); }

  // Registers the routine for TestNode alone; the other two test classes depend on what the
  // dispatch does without one.
  std::string print(const KivRttiEnvObjectI* object) {
    KivQelPrinterI printer(env());
    printer.registerPrinter(TestNode::GetTypeIndex(), &printTestNode);
    std::ostringstream os;
    printer.print(os, object);
    return os.str();
  }
};

TEST_F(PrinterTest, ParenthesesFollowPrecedenceWithoutAssociativity) {
  TestNode* x = leaf("x");
  TestNode* y = leaf("y");
  TestNode* z = leaf("z");
  // These are ids in the printer's operator table, where a smaller id here binds tighter: plus
  // (14) inside times (2) gets parentheses, times inside plus does not. Id 3 is the division, and
  // 100 is handled by printTestNode before the table is consulted.
  const int times = 2, plus = 14, le = 23;
  EXPECT_EQ(print(op(times, op(plus, x, y), z)), "(x+y)*z");
  EXPECT_EQ(print(op(plus, op(times, x, y), z)), "x*y+z");
  EXPECT_EQ(print(op(times, op(times, x, y), z)), "(x*y)*z");
  EXPECT_EQ(print(op(times, x, op(times, y, z))), "x*(y*z)");
  EXPECT_EQ(print(op(times, op(3, x, y), z)), "(x / y)*z");
  EXPECT_EQ(print(op(le, op(plus, x, y), z)), "x+y <= z");
  EXPECT_EQ(print(op(times, op(100, op(plus, x, y), nullptr), z)), "abs(x+y)*z");
  EXPECT_EQ(print(op(plus, x, nullptr)), "x+?");
}

TEST_F(PrinterTest, DispatchFallsBackToParentThenUnregistered) {
  // The name also shows the rewriting of brackets: parentheses become square brackets and braces
  // become angle brackets.
  EXPECT_EQ(print(new (env()) TestChild(env(), "a(1){2}")), "a[1]<2>");
  EXPECT_EQ(print(new (env()) TestOther(env())), " /*TestOther*/ ");
  EXPECT_EQ(print(nullptr), "?");
  EXPECT_THROW(KivQelGetPrinterOperator(36), KivQelAssertFailed);
  EXPECT_STREQ(KivQelGetPrinterOperator(33).text, "forall");
}

// Ordinary negative numbers are parenthesized, but -maxint and -Infinity are not. The value
// 9007199254740991 is 2^53 - 1 and prints as maxint, and a third is cut to 15 significant digits.
TEST_F(PrinterTest, Numbers) {
  const KivNum inf = std::numeric_limits<KivNum>::infinity();
  struct Case {
    KivNum x;
    const char* text;
  } cases[] = {
      {3, "3"},
      {-3, "(-3)"},
      {2.5, "2.5"},
      {-2.5, "(-2.5)"},
      {0.1, "0.1"},
      {1e20, "1e+20"},
      {1e-7, "1e-7"},
      {0.000001, "0.000001"},
      {9007199254740991.0, "maxint"},
      {-9007199254740991.0, "-maxint"},
      {inf, "Infinity"},
      {-inf, "-Infinity"},
      {std::nan(""), "NaN"},
      {123456.789, "123456.789"},
      {1.0 / 3, "0.333333333333333"},
  };
  KivQelPrinterI printer(env());
  for (const Case& c : cases) {
    std::ostringstream os;
    printer.printValue(os, KivQelObject(c.x));
    EXPECT_EQ(os.str(), c.text) << c.x;
  }
  // An integer object is a different kind of value from the KivNum cases above, yet a negative one
  // gets the same parentheses.
  std::ostringstream os;
  printer.printValue(os, KivQelObject(KivInt(-7)));
  EXPECT_EQ(os.str(), "(-7)");
}

// The two forms differ in decoration: printValue quotes symbols and parenthesizes negative
// numbers, while printMapItem does neither. Quotes inside a symbol are not escaped.
TEST_F(PrinterTest, ValuesAndMapItems) {
  KivQelPrinterI printer(env());
  KivSymbolI* symbol = env()->makeSymbol("say \"hi\"");
  auto value = [&](const KivQelObject& v) {
    std::ostringstream os;
    printer.printValue(os, v);
    return os.str();
  };
  auto item = [&](const KivQelObject& v) {
    std::ostringstream os;
    printer.printMapItem(os, v);
    return os.str();
  };
  EXPECT_EQ(value(KivQelObject(symbol)), "\"say \"hi\"\"");
  // A plain C string is not a symbol, so it prints as ? and not as quoted text.
  EXPECT_EQ(value(KivQelObject("text")), "?");
  EXPECT_EQ(item(KivQelObject(KivInt(-3))), "-3");
  EXPECT_EQ(item(KivQelObject(2.5)), "2.5");
  EXPECT_EQ(item(KivQelObject(symbol)), "say \"hi\"");
  EXPECT_EQ(item(KivQelObject()), "?");
  // An object tagged as integer and number at once is refused with an exception, unlike the empty
  // object, which prints as ?.
  EXPECT_THROW(item(KivQelObject(KivTagInt | KivTagNum, 1)), KivWrongUsage);
}

TEST_F(PrinterTest, FailedStreamIsUsableAgainWithAWarning) {
  KivQelPrinterI printer(env());
  printer.registerPrinter(TestNode::GetTypeIndex(),
                          [](KivQelPrinterI* p, const KivRttiEnvObjectI*) { p->out().setstate(std::ios::failbit); });
  std::ostringstream os;
  // The routine leaves the stream failed and writes nothing. The failure has to be cleared before
  // the warning is written, since a failed stream would drop that text too.
  printer.print(os, leaf("x"));
  EXPECT_TRUE(os.good());
  EXPECT_EQ(os.str(), "\n*** WARNING: some characters might be lost\n");
}

TEST_F(PrinterTest, AssertionReportNamesItsValues) {
  std::ostringstream os;
  auto* handler = new (env()) KivQelDefaultErrorHandlerI(env(), os);
  // Names and values are parallel arrays, paired by index, and the count passed below must match
  // both.
  const char* names[] = {"i", "s"};
  const KivQelObject values[] = {KivQelObject(KivInt(3)), KivQelObject(env()->makeSymbol("a"))};
  handler->reportAssertFailed("ct", names, values, 2, nullptr);
  EXPECT_EQ(os.str(), "*** ERROR[GENERATE_124]: Assertion ct failed: i=3, s=\"a\"\n");
}

// Stored tuples column by column, unbound tuples by their set, sets by name or short form.
TEST_F(PrinterTest, TuplesAndSets) {
  // The order of the columns fixes the order in which the cells below must be added: integer,
  // symbol, number.
  auto* schema = new (env()) KivTupleSchemaI(env(), nullptr);
  schema->addIntColumn("id");
  schema->addSymbolColumn("name");
  schema->addNumColumn("weight");
  auto* set = new (env()) KivTupleSetI(env(), schema);
  std::unique_ptr<KivTupleCellArrayI> cells(new (env()->getAllocator()) KivTupleCellArrayI(env()->getAllocator(), 0));
  cells->add(KivTupleCell::makeInt(1));
  cells->add(KivTupleCell::makeAny(env()->makeSymbol("a")));
  cells->add(KivTupleCell::makeNum(2.5));
  // The three cells make up one tuple, hence the count of 1.
  set->addCells(cells.get(), 1);
  std::unique_ptr<KivTupleI> stored(set->makeTuple(0));
  EXPECT_EQ(print(stored.get()), "<1,\"a\",2.5>");
  set->setName("S(1)");
  EXPECT_EQ(print(set), "S[1]");
  // Index -1 refers to no stored tuple, so there are no columns to print and the text falls back
  // to the name of the set, given just above.
  KivTupleI unbound(env(), set, -1);
  EXPECT_EQ(print(&unbound), "<UNKNOWN> in S[1]");
  // An unnamed integer set prints as {*} even with one element, whereas the unnamed number set
  // below lists its values.
  auto* ints = new (env()) KivIntSetI(env(), false);
  ints->add(KivInt(3));
  EXPECT_EQ(print(ints), "{*}");
  auto* numbers = new (env()) KivNumSetI(env(), false);
  numbers->add(0.5);
  numbers->add(2.0);
  EXPECT_EQ(print(numbers), "{0.5, 2}");
}

}  // namespace
