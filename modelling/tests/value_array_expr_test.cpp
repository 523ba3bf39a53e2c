// Tests of the expressions over constant value arrays: the element at an integer index and the
// membership in the values; their evaluation, errors, displays, copies and owned values.
#include <gtest/gtest.h>

#include <string>

#include "funcs_test_support.h"
#include "kiv/symbol_table.h"
#include "kiv/value_array_expr.h"

using namespace funcs_test;

namespace {

// Shares one algorithm, whose variable values the tests choose, and two constant arrays with no
// value in common, so a result shows which array was read.
class ValueArrayExprTest : public FuncsTest {
protected:
  // The destructor body runs before the base part is destroyed, so the arrays are ended while the
  // rest of the fixture still exists.
  ~ValueArrayExprTest() override {
    ints.end();
    nums.end();
  }
  const KivIntArray& intValues() const { return ints; }
  const KivNumArray& numValues() const { return nums; }
  // Integer expressions and constraints convert to the argument type too, so a membership reads
  // back as 1 or 0.
  KivNum value(const KivNumExprArg& e) { return e.getImpl()->eval(&alg); }
  ValueAlgorithm alg{impl()};
  // The 3 is the number of elements; the values 4, -2 and 9 follow it.
  KivIntArray ints{env, 3, 4, KivInt(-2), 9};
  KivNumArray nums{env, 3, 1, 2.5, 7};
};

TEST_F(ValueArrayExprTest, ElementsReadTheValueAtTheIndex) {
  KivIntVar i = intVar(-5, 5, "i");
  KivIntExprArg intElement = KivElement(intValues(), i);
  KivNumExprArg numElement = KivElement(numValues(), i);
  struct Case {
    KivNum index;
    KivNum intValue;
    KivNum numValue;
  };
  for (const Case& c : {Case{0, 4, 1}, Case{1, -2, 2.5}, Case{2, 9, 7}}) {
    alg.set(i, c.index);
    EXPECT_EQ(value(intElement), c.intValue) << c.index;
    EXPECT_EQ(value(numElement), c.numValue) << c.index;
  }
  // These are the nearest indices outside 0..2 on either side. The variable's range -5..5 admits
  // both, so the element itself has to detect them.
  for (KivNum bad : {-1.0, 3.0}) {
    alg.set(i, bad);
    try {
      value(intElement);
      // ADD_FAILURE records a missing exception without leaving the test, so the other array and
      // index are still tried.
      ADD_FAILURE() << bad;
    } catch (KivArrayError& e) {
      EXPECT_STREQ(e.getMessage(), "KivIntArrayIndex: index out of range");
    }
    try {
      value(numElement);
      ADD_FAILURE() << bad;
    } catch (KivArrayError& e) {
      EXPECT_STREQ(e.getMessage(), "KivNumArrayIndex: index out of range");
    }
  }
}

TEST_F(ValueArrayExprTest, MembersTellWhetherTheValueIsOneOfTheValues) {
  KivIntVar x = intVar(-5, 10, "x");
  KivNumVar y = numVar(-5, 10, "y");
  KivConstraint intMember = KivMember(x, intValues());
  KivConstraint numMember = KivMember(y, numValues());
  struct Case {
    KivNum v;
    KivNum intIn;
    KivNum numIn;
  };
  // Each value is given to both variables, even 2.5 to the integer x, where it matches nothing.
  // The last case, 0, is in neither array.
  for (const Case& c : {Case{4, 1, 0}, Case{-2, 1, 0}, Case{2.5, 0, 1}, Case{7, 0, 1}, Case{0, 0, 0}}) {
    alg.set(x, c.v);
    alg.set(y, c.v);
    EXPECT_EQ(value(intMember), c.intIn) << c.v;
    EXPECT_EQ(value(numMember), c.numIn) << c.v;
  }
}

TEST_F(ValueArrayExprTest, NodesOwnTheirValuesAndCopyThemWithTheOperand) {
  KivIntVar i = intVar(0, 2, "i");
  const KivIntArray& values = intValues();
  KivIntExprArg element = KivElement(values, i);
  auto* node = static_cast<KivIntArrayElementI*>(element.getImpl());
  EXPECT_NE(node->getValues().getImpl(), values.getImpl());
  // The handle is const, but the write goes through to the array it shares with ints. The element
  // built earlier still reads 4, while the membership built below shows 100.
  values[0] = 100;  // the node keeps what it was given
  EXPECT_EQ(node->getValues()[0], 4);
  EXPECT_EQ(node->getExpr(), i.getImpl());
  EXPECT_EQ(Show(element), "[4, -2, 9][i[0..2] ]");
  EXPECT_EQ(ShowVerbose(impl(), [&](std::ostream& os) { node->display(os); }),
            "KivIntArrayIndex(i[0..2] , [4, -2, 9]) ");
  EXPECT_EQ(Show(KivMember(i, values)), "i[0..2]  in [100, -2, 9]");

  // Copying into another environment takes the operand along, so both nodes must belong to target.
  // They are inspected before target ends.
  KivEnv target;
  auto* copy = static_cast<KivIntArrayElementI*>(target.getImpl()->getCopy(node));
  EXPECT_EQ(copy->getEnv(), target.getImpl());
  EXPECT_EQ(copy->getExpr()->getEnv(), target.getImpl());
  EXPECT_STREQ(copy->getExpr()->getName(), "i");
  EXPECT_EQ(copy->getValues().getSize(), 3);
  EXPECT_EQ(copy->getValues()[2], 9);
  target.end();
}

// Either argument can be the empty one, and the refusal comes when the expression is built, not
// when it is evaluated.
TEST_F(ValueArrayExprTest, EmptyHandlesAreRefused) {
  KivIntVar i = intVar(0, 2, "i");
  EXPECT_THROW(KivElement(KivIntArray(), i), KivEmptyHandleException);
  EXPECT_THROW(KivElement(numValues(), KivIntExprArg()), KivEmptyHandleException);
  EXPECT_THROW(KivMember(i, KivIntArray()), KivEmptyHandleException);
}

// Symbol arrays: the node interns its own copy of the symbols (a copy into another environment
// interns them there), displays their texts, and leaves the value to the evaluator.
TEST_F(ValueArrayExprTest, SymbolArraysKeepTheirSymbols) {
  KivArray texts(env, 0);
  texts.add(impl()->makeSymbol("a"));
  texts.add(impl()->makeSymbol("b"));
  KivIntVar i = intVar(0, 1, "i");
  KivSymbolExprArg element = KivElement(texts, i);
  auto* node = static_cast<KivSymbolArrayElementI*>(element.getImpl());
  EXPECT_NE(node->getValues().getImpl(), texts.getImpl());
  // Symbols are compared by address, which works because makeSymbol returns the same object for
  // the same text within one environment.
  EXPECT_EQ(node->getValues()[1], impl()->makeSymbol("b"));
  EXPECT_EQ(Show(element), "[a, b][i[0..1] ]");
  KivConstraint member = KivMember(element, texts);
  EXPECT_EQ(Show(member), "[a, b][i[0..1] ] in [a, b]");
  // The caller's array ends before the copy is made, so the copy can draw only on the values held
  // by the node.
  texts.end();

  KivEnv target;
  auto* copy = static_cast<KivAnyArrayMemberI*>(target.getImpl()->getCopy(member.getImpl()));
  EXPECT_EQ(copy->getValues()[0], target.getImpl()->makeSymbol("a"));
  EXPECT_EQ(copy->getExpr()->getEnv(), target.getImpl());
  target.end();
}

}  // namespace
