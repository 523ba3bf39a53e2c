// Tests of the array and aggregate functions: minima and maxima, counts, distinct counts, standard
// deviations, array elements, KivSum and the value-array forms; their errors, displays, copies and
// the removal of ended elements.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "funcs_test_support.h"

using namespace funcs_test;

namespace {

// Evaluation fixture shared by the tests below. Its helpers make fresh variables, put their values
// into alg, and build expression arrays over them; value() then runs an expression's eval against
// the same alg. A variable used in an evaluation therefore needs its alg.set first, and a later
// alg.set changes what the same node yields without rebuilding it.
class ArrayFunctionsTest : public FuncsTest {
protected:
  // An integer expression array of fresh variables with the given values.
  KivIntExprArray ints(std::vector<KivNum> values) {
    KivIntExprArray array(env, 0);
    for (KivNum v : values) {
      // One new variable per value, so equal numbers in the list are still distinct elements; that
      // matters to the counting tests, which must compare values and not variables.
      KivIntVar var = intVar(-100, 100);
      alg.set(var, v);
      array.add(var);
    }
    return array;
  }
  KivNumExprArray nums(std::vector<KivNum> values) {
    KivNumExprArray array(env, 0);
    for (KivNum v : values) {
      KivNumVar var = numVar(-100, 100);
      alg.set(var, v);
      array.add(var);
    }
    return array;
  }
  // Integer expressions come in through the same parameter, so one helper serves both kinds and
  // the result is a KivNum either way.
  KivNum value(const KivNumExprArg& e) { return e.getImpl()->eval(&alg); }
  // Passes when build() throws KivArrayError with exactly this text. A build that returns is
  // reported as a failure naming the message, and an exception of another type leaves the helper
  // and fails the test.
  template <class F>
  void expectArrayError(F build, const char* message) {
    try {
      build();
      ADD_FAILURE() << "no exception for " << message;
    } catch (KivArrayError& e) {
      EXPECT_STREQ(e.getMessage(), message);
    }
  }
  ValueAlgorithm alg{impl()};
};

TEST_F(ArrayFunctionsTest, MinimaAndMaxima) {
  EXPECT_EQ(value(KivMax(ints({3, 7, 7}))), 7);
  EXPECT_EQ(value(KivMin(ints({2}))), 2);
  EXPECT_EQ(value(KivMin(ints({5, -1, 3}))), -1);
  EXPECT_EQ(value(KivMax(nums({0.5, 2.5, -1}))), 2.5);
  EXPECT_EQ(value(KivMin(nums({0.5, 2.5, -1}))), -1);
  EXPECT_EQ(value(KivMax(nums({1, std::nan(""), 0}))), 1);  // a NaN never wins

  // An empty array is accepted when the node is built; the error comes from evaluating it. That is
  // why the construction stands outside expectArrayError and just the evaluation inside.
  KivNumExprArg emptyMax = KivMax(KivNumExprArray(env, 0));
  expectArrayError([&] { value(emptyMax); }, "Array of size 0 in evaluation of KivMax");
  KivIntExprArg emptyMin = KivMin(KivIntExprArray(env, 0));
  expectArrayError([&] { value(emptyMin); }, "Array of size 0 in evaluation of KivMin");

  KivEnv other;
  // The array itself takes a variable of another environment; the check is made when KivMax or
  // KivMin builds its node.
  KivNumExprArray mixed(env, 0);
  mixed.add(numVar(0, 1));
  mixed.add(KivNumVar(other, 0, 1));
  try {
    KivMax(mixed);
    FAIL() << "no exception";
  } catch (KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "KivMax: mixing mismatch Environments");
  }
  try {
    KivMin(mixed);
    FAIL() << "no exception";
  } catch (KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "KivMin: mixing mismatch Environments");
  }
  other.end();

  EXPECT_TRUE(KivMax(ints({1})).getImpl()->isIntegerValued());
  // With no elements there is none that is not integer valued, so the empty maximum counts as
  // integer valued although its array is of the floating kind.
  EXPECT_TRUE(KivMax(KivNumExprArray(env, 0)).getImpl()->isIntegerValued());
  // The elements decide, not the array's type: one integer variable in a KivNumExprArray gives an
  // integer valued minimum, and adding one floating variable turns the answer of a newly built
  // minimum to false.
  KivNumExprArray mixedKinds(env, 0);
  mixedKinds.add(intVar(0, 1));
  EXPECT_TRUE(KivMin(mixedKinds).getImpl()->isIntegerValued());
  mixedKinds.add(numVar(0, 1));
  EXPECT_FALSE(KivMin(mixedKinds).getImpl()->isIntegerValued());
}

// A function of an array evaluates each element once: a function nested in the first element of
// another is evaluated once per evaluation of the outer one, not once per way down to it.
TEST_F(ArrayFunctionsTest, EachElementIsEvaluatedOnce) {
  struct Case {
    const char* name;
    std::function<KivNumExprArg(const KivIntExprArray&)> function;
    KivNum value;  // over the values 1, 0, 3
  };
  // Moves the same element nodes into a floating array, so that the KivNumExprArray forms of
  // KivMax and KivMin are measured on the same evaluation counters.
  auto floats = [this](const KivIntExprArray& a) {
    KivNumExprArray f(env, 0);
    for (KivInt i = 0; i < a.getSize(); ++i) f.add(a[i]);
    return f;
  };
  // The deviation divides by the number of elements: the mean of 1, 0, 3 is 4/3, the squares 1/9,
  // 16/9 and 25/9 add up to 14/3, a third of that is 14/9, and its root is about 1.247.
  const std::vector<Case> cases = {
      {"max", [](const KivIntExprArray& a) { return KivMax(a); }, 3},
      {"min", [](const KivIntExprArray& a) { return KivMin(a); }, 0},
      {"max of floats", [&](const KivIntExprArray& a) { return KivMax(floats(a)); }, 3},
      {"min of floats", [&](const KivIntExprArray& a) { return KivMin(floats(a)); }, 0},
      {"standard deviation", [](const KivIntExprArray& a) { return KivStandardDeviation(a); },
       std::sqrt(((1.0 - 4.0 / 3) * (1.0 - 4.0 / 3) + (4.0 / 3) * (4.0 / 3) + (3.0 - 4.0 / 3) * (3.0 - 4.0 / 3)) / 3)},
      {"count", [](const KivIntExprArray& a) { return KivCount(a, 0); }, 1},
      {"count of different values", [](const KivIntExprArray& a) { return KivCountDifferent(a); }, 3},
  };
  for (const Case& c : cases) {
    std::vector<FixedConstraint*> elements;
    // Array and elements are made anew for each case, so the counters read below belong to a
    // single evaluation of a single function.
    KivIntExprArray array(env, 0);
    for (KivNum v : {1.0, 0.0, 3.0}) {
      elements.push_back(new (impl()) FixedConstraint(impl(), v));
      array.add(KivIntExprArg(elements.back()));
    }
    EXPECT_DOUBLE_EQ(value(c.function(array)), c.value) << c.name;
    // Evaluating an element twice would give the same value but double the work at each nesting
    // level: ten levels would reach the innermost node 1024 times.
    for (const FixedConstraint* e : elements) EXPECT_EQ(e->evaluations, 1) << c.name;
  }
}

TEST_F(ArrayFunctionsTest, ElementsRemovedFromTheCallersArrayTakeNoPart) {
  KivNumExprArray array = nums({3, 7, 5});
  // With one argument remove takes a position, not a value: position 1 holds the 7, which leaves 3
  // and 5.
  array.remove(1);
  EXPECT_EQ(array.getSize(), 2);
  EXPECT_EQ(value(KivMax(array)), 5);
  // The two-argument form takes the first position and a count, here the whole array. The same
  // call on the emptied array must throw instead of doing nothing.
  array.remove(0, 2);
  EXPECT_EQ(array.getSize(), 0);
  EXPECT_THROW(array.remove(0, 1), KivArrayError);
  array.end();
}

TEST_F(ArrayFunctionsTest, CountsAndStandardDeviation) {
  KivIntExprArray values = ints({2.0, 2, 3});
  EXPECT_EQ(value(KivCount(values, 2)), 2);
  EXPECT_EQ(value(KivCount(values, 4)), 0);
  EXPECT_EQ(value(KivCountDifferent(ints({1, 1.0, 2}))), 2);
  // The mean is 40 / 8 = 5 and the squared deviations add up to 32, so 32 / 8 = 4 and the root is
  // 2. Dividing by 7 would give about 2.14, so this data tells the two definitions apart.
  EXPECT_DOUBLE_EQ(value(KivStandardDeviation(ints({2, 4, 4, 4, 5, 5, 7, 9}))), 2.0);
  // The two extra arguments are kept on the node as its lower and upper limit. The mean of 1 and 3
  // is 2, so the value 1 lies within them.
  KivNumExprArg limited = KivStandardDeviation(ints({1, 3}), 0, 10);
  EXPECT_DOUBLE_EQ(value(limited), 1.0);
  auto* node = static_cast<KivStandardDeviationI*>(limited.getImpl());
  EXPECT_EQ(node->getLowerLimit(), 0);
  EXPECT_EQ(node->getUpperLimit(), 10);
  // Integer elements do not make a deviation integer valued, unlike a minimum or maximum.
  EXPECT_FALSE(node->isIntegerValued());

  KivIntExprArray withHole(env, 0);
  withHole.add(intVar(0, 1));
  // A default-constructed argument is an empty handle; the array stores it, and the functions
  // below refuse it.
  withHole.add(KivIntExprArg());
  struct Case {
    std::function<void()> build;
    const char* message;
  };
  // Counts and deviations refuse an empty array when they are built, whereas KivMax and KivMin
  // wait until evaluation. Each call is wrapped in a function so that it throws inside
  // expectArrayError and not while this table is filled.
  std::vector<Case> cases = {
      {[&] { KivCount(KivIntExprArray(env, 0), 1); }, "KivCount: array of size 0"},
      {[&] { KivCount(withHole, 1); }, "KivCount: empty handle in array"},
      {[&] { KivCountDifferent(KivIntExprArray(env, 0)); }, "KivCountDifferent: array of size 0"},
      {[&] { KivCountDifferent(withHole); }, "KivCountDifferent: empty handle in array"},
      {[&] { KivStandardDeviation(KivIntExprArray(env, 0)); }, "KivStandardDeviation: array of size 0"},
      {[&] { KivStandardDeviation(withHole); }, "KivStandardDeviation: empty handle in array"},
  };
  for (const Case& c : cases) expectArrayError(c.build, c.message);
}

TEST_F(ArrayFunctionsTest, NodesCopyTheCallersArrayAndHoldReferences) {
  KivIntVar a = intVar(0, 9, "a");
  KivIntExpr sum = a + 1;
  KivIntExprArray array(env, 0);
  array.add(sum);
  array.add(a);
  // Taken after sum went into the array, so the difference measured next is what the node alone
  // adds.
  KivInt before = sum.getImpl()->getReferenceCount();
  KivIntExprArg max = KivMax(array);
  // One more reference for the node's own hold on the element; without it the element could go
  // while the node still uses it.
  EXPECT_EQ(sum.getImpl()->getReferenceCount(), before + 1);
  auto* node = static_cast<KivIntMaxArrayI*>(max.getImpl());
  EXPECT_NE(node->getExprs(), array.getImpl());
  array.add(intVar(0, 1));  // the node keeps its own elements
  EXPECT_EQ(node->getSize(), 2);
  // Ending the node must give back exactly the reference it took, or the element's count would
  // drift with each node built over it.
  max.getImpl()->end();
  EXPECT_EQ(sum.getImpl()->getReferenceCount(), before);
}

TEST_F(ArrayFunctionsTest, EndedElementsLeaveMinimaButNotCounts) {
  KivIntVar x = intVar(-100, 100, "x");
  KivIntVar y = intVar(-100, 100, "y");
  KivIntVar z = intVar(-100, 100, "z");
  alg.set(x, 4);
  alg.set(y, 1);
  alg.set(z, 6);
  KivIntExprArray array(env, 0);
  array.add(x);
  array.add(y);
  array.add(z);
  KivIntExprArg min = KivMin(array);
  KivIntExprArg count = KivCount(array, 1);
  // Remember the id while the node is alive. Once it has ended its pointer must not be read, so
  // the id table is asked instead.
  KivInt countId = count.getImpl()->getId();
  EXPECT_EQ(value(min), 1);
  // Ending one variable reaches both nodes built over it: the minimum drops the element and goes
  // on with 4 and 6, while the count is ended.
  y.end();
  EXPECT_FALSE(min.getImpl()->isEnded());
  EXPECT_EQ(static_cast<KivIntMinArrayI*>(min.getImpl())->getSize(), 2);
  EXPECT_EQ(value(min), 4);
  EXPECT_EQ(impl()->getIdTable()->get(countId), nullptr);  // the count went with its element
}

TEST_F(ArrayFunctionsTest, ArrayElementSelectedByAnIndex) {
  KivNumExprArray values = nums({1.5, 2.5, 3.5});
  KivIntVar index = intVar(0, 2, "k");
  // Indexing with a variable builds a node that picks the element at evaluation; indexing with a
  // plain number returns the element itself.
  KivNumExprArg element = values[index];
  EXPECT_EQ(values[0].getImpl(), values.getImpl()->get<KivNumExprI*>(0));  // plain positions still work
  auto* node = static_cast<KivNumExprArrayElementI*>(element.getImpl());
  EXPECT_EQ(node->getIndex(), index.getImpl());
  alg.set(index, 1);
  EXPECT_EQ(value(element), 2.5);
  // The index value 2.9 becomes position 2, the last one, and not 3, which would be out of range.
  alg.set(index, 2.9);  // truncated
  EXPECT_EQ(value(element), 3.5);
  // The nearest whole numbers outside positions 0 to 2, and a NaN, which fits no position. The
  // node stays usable: a new index value is set and the same element evaluated again.
  for (KivNum outside : {-1.0, 3.0, std::nan("")}) {
    alg.set(index, outside);
    expectArrayError([&] { value(element); }, "KivNumExprArrayIndex: index out of range");
  }
  EXPECT_FALSE(node->isIntegerValued());

  // Ending an element removes it; ending the index ends the node.
  KivNumExprArray more = nums({1, 2});
  KivNumExprArg second = KivElement(more, index);
  auto* secondNode = static_cast<KivNumExprArrayElementI*>(second.getImpl());
  KivInt secondId = secondNode->getId();
  // The variable is ended through its implementation, reached from the array handle; the node has
  // its own element list, and that is the one whose size drops to 1.
  static_cast<KivNumVarI*>(more[0].getImpl())->end();
  EXPECT_EQ(secondNode->getSize(), 1);
  // A node can lose an element but not its index, without which there is nothing to select by.
  index.end();
  EXPECT_EQ(impl()->getIdTable()->get(secondId), nullptr);
}

TEST_F(ArrayFunctionsTest, SumBuildsOneLinearExpressionInArrayOrder) {
  KivNumVar x = numVar(0, 9, "x");
  KivNumVar y = numVar(0, 9, "y");
  KivNumExprArray array(env, 0);
  array.add(x);
  array.add(y);
  KivNumExprArg sum = KivSum(array);
  // A dynamic_cast, because the kind of node is the point here: a sum must come out as a linear
  // expression whose terms can be walked, not as a node over an array.
  auto* lin = dynamic_cast<KivNumLinTermI*>(sum.getImpl());
  ASSERT_NE(lin, nullptr);
  EXPECT_EQ(lin->getConstant(), 0.0);
  ASSERT_NE(lin->getFirstTerm(), nullptr);
  // The terms form a linked list in array order, x before y, ended by a null next.
  EXPECT_EQ(lin->getFirstTerm()->variable, x.getImpl());
  EXPECT_EQ(lin->getFirstTerm()->next->variable, y.getImpl());
  EXPECT_EQ(lin->getFirstTerm()->next->next, nullptr);

  // Adds an element that is itself linear and repeats x. With x = 1 and y = 2 the elements give 1,
  // 2 and 2 * 1 + 3 = 5, so the sum is 8.
  array.add(x * 2.0 + 3.0);
  alg.set(x, 1);
  alg.set(y, 2);
  EXPECT_EQ(value(KivSum(array)), 1 + 2 + 5);
  // The sum of no elements is the constant 0, where the maximum and minimum of no elements are
  // errors.
  KivNumExprArg zero = KivSum(KivNumExprArray(env, 0));
  EXPECT_TRUE(static_cast<KivNumLinTermI*>(zero.getImpl())->isConstant());
  EXPECT_EQ(zero.getImpl()->getConstant(), 0.0);

  KivNumExprArray withHole(env, 0);
  withHole.add(KivNumExprArg());
  // These errors are KivWrongUsage, which expectArrayError does not catch, hence the written-out
  // try blocks.
  try {
    KivSum(withHole);
    FAIL() << "no exception";
  } catch (KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "using empty handle in KivSum");
  }
  KivEnv other;
  KivNumExprArray foreign(env, 0);
  foreign.add(KivNumVar(other, 0, 1));
  try {
    KivSum(foreign);
    FAIL() << "no exception";
  } catch (KivWrongUsage& e) {
    // The text names the += operator and not KivSum, so code that matches on messages must expect
    // this one for a foreign variable.
    EXPECT_STREQ(e.getMessage(), "KivExpr& KivNumExpr::operator += const KivNumVar arg : mixing mismatch Environments");
  }
  other.end();
}

// Arrays of plain values are computed at once: the result is a number, no alg is involved, and an
// empty array fails in the call itself with a text of its own, "in call to" instead of "in
// evaluation of".
TEST_F(ArrayFunctionsTest, ValueArrayForms) {
  KivNumArray numbers(env, 3, 2, 7.5, 7);
  EXPECT_EQ(KivMax(numbers), 7.5);
  EXPECT_EQ(KivMin(numbers), 2);
  KivIntArray integers(env, 3, 4, KivInt(-2), 9);
  EXPECT_EQ(KivMax(integers), 9);
  EXPECT_EQ(KivMin(integers), -2);
  expectArrayError([&] { KivMax(KivNumArray(env, 0)); }, "Array of size 0 in call to KivMax");
  expectArrayError([&] { KivMin(KivIntArray(env, 0)); }, "Array of size 0 in call to KivMin");
}

TEST_F(ArrayFunctionsTest, DisplaysInBothForms) {
  KivIntVar a = intVar(0, 9, "a");
  KivIntVar b = intVar(0, 9, "b");
  KivIntExprArray array(env, 0);
  array.add(a);
  array.add(b);
  KivNumExprArray numArray(env, 0);
  numArray.add(a);
  numArray.add(b);
  std::ostringstream printed;
  // The element list is printed by the array printer first, so the table tests the text around the
  // list and does not depend on how a variable is shown.
  KivPrintArray(printed, array);
  const std::string list = printed.str();
  struct Case {
    KivNumExprArg expr;
    std::string language;
    std::string modelling;
  };
  // Blanks are part of the expected text. The floating minimum prints "min( " with a blank where
  // the integer one has none, and the modelling forms end in a blank after the parenthesis.
  std::vector<Case> cases = {
      {KivMax(array), "max(" + list + ")", "KivMax( " + list + ") "},
      {KivMax(numArray), "max(" + list + ")", "KivMax( " + list + ") "},
      {KivMin(array), "min(" + list + ")", "KivMin( " + list + ") "},
      {KivMin(numArray), "min( " + list + ")", "KivMin( " + list + ") "},
      {KivCount(array, 3), "count(" + list + ", 3)", "KivCount( " + list + ", 3) "},
      {KivCountDifferent(array), "countDifferent(" + list + ")", "KivCountDifferent( " + list + ") "},
      {KivStandardDeviation(array), "stddev(" + list + ")", "KivStandardDeviation( " + list + ") "},
      {KivElement(numArray, a), "num-exprs[" + Show(a) + "]", "KivNumExprArrayIndex(" + Show(a) + ", " + list + ") "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Show(c.expr), c.language);
    EXPECT_EQ(ShowVerbose(impl(), [&](std::ostream& os) { c.expr.getImpl()->display(os); }), c.modelling);
  }
}

TEST_F(ArrayFunctionsTest, CopiesRebuildTheNodeOverCopiedElements) {
  KivIntVar a = intVar(0, 9, "a");
  KivIntVar b = intVar(0, 9, "b");
  KivIntExprArray array(env, 0);
  array.add(a);
  array.add(b);
  KivEnv target;
  // getCopy is called on the target environment, and what the copied node refers to has to live
  // there as well, since a node may not mix environments.
  auto* count = static_cast<KivCountI*>(target.getImpl()->getCopy(KivCount(array, 5).getImpl()));
  EXPECT_EQ(count->getValue(), 5);
  EXPECT_EQ(count->getEnv(), target.getImpl());
  EXPECT_EQ(count->getElement(0)->getEnv(), target.getImpl());
  // The copied element is held by the copied count alone. A higher number would mean that a
  // reference was left over from copying.
  EXPECT_EQ(count->getElement(0)->getReferenceCount(), 1);
  auto* deviation =
      static_cast<KivStandardDeviationI*>(target.getImpl()->getCopy(KivStandardDeviation(array, -1, 1).getImpl()));
  EXPECT_EQ(deviation->getLowerLimit(), -1);
  EXPECT_EQ(deviation->getUpperLimit(), 1);
  KivNumExprArray numArray(env, 0);
  numArray.add(a);
  // An element node has an index besides its array, and the copy must bring it along: it belongs
  // to the target and keeps its name.
  auto* element = static_cast<KivNumExprArrayElementI*>(target.getImpl()->getCopy(KivElement(numArray, b).getImpl()));
  EXPECT_EQ(element->getIndex()->getEnv(), target.getImpl());
  EXPECT_STREQ(element->getIndex()->getName(), "b");
  target.end();
}

}  // namespace

namespace {

class AllDiffTest : public ArrayFunctionsTest {};

TEST_F(AllDiffTest, TruthFollowsTheValues) {
  struct Case {
    std::vector<KivNum> values;
    KivInt distance;
    KivNum allDiff;
    KivNum minDistance;
  };
  // For distance 4, the values 5, 1, 9 differ pairwise by 4, 4 and 8, which is enough; in 5, 1, 8
  // the pair 5 and 8 is just 3 apart. Neighbours are not enough, as 3, 1, 3 shows for equal
  // values. An empty array has no pair to break either rule, so both are true.
  const Case cases[] = {
      {{3, 1, 2}, 1, 1, 1}, {{3, 1, 3}, 1, 0, 0}, {{5, 1, 9}, 4, 1, 1}, {{5, 1, 8}, 4, 1, 0}, {{}, 7, 1, 1},
  };
  for (const Case& c : cases) {
    KivIntExprArray array = ints(c.values);
    EXPECT_EQ(KivAllDiff(env, array).getImpl()->eval(&alg), c.allDiff);
    EXPECT_EQ(KivAllMinDistance(env, array, c.distance).getImpl()->eval(&alg), c.minDistance);
  }
}

TEST_F(AllDiffTest, ArrayIsCopiedAndCheckedAndTheNodeHoldsItsElements) {
  KivIntExprArray array = ints({1, 2});
  KivAllDiff allDiff(env, array, "ad");
  // Added after allDiff was built, so that node stays at 2 elements, while the distance constraint
  // built next sees 3.
  array.add(intVar(0, 1));
  EXPECT_EQ(allDiff.getImpl()->getSize(), 2);
  EXPECT_STREQ(allDiff.getImpl()->getName(), "ad");
  KivAllMinDistance distance(env, array, 3);
  EXPECT_EQ(distance.getImpl()->getDistance(), 3);
  EXPECT_EQ(distance.getImpl()->getSize(), 3);
  // A size without values gives two empty handles, so the array exists and its elements do not.
  // The last check passes an array handle that is itself empty, which is a different exception.
  KivIntExprArray holed(env, 2);
  expectArrayError([&] { KivAllDiff(env, holed); }, "KivAllDiff: empty handle in array");
  expectArrayError([&] { KivAllMinDistance(env, holed, 1); }, "KivAllMinDistance: empty handle in array");
  EXPECT_THROW(KivAllDiff(env, KivIntExprArray()), KivEmptyHandleException);
}

}  // namespace

namespace {

// Adds variable arrays to the helpers. The conversion from the expression array's implementation
// relies on ints() putting nothing but variables in it.
class ArrayPairTest : public ArrayFunctionsTest {
protected:
  // The variables of ints() as a variable array.
  KivIntVarArray varsWith(std::vector<KivNum> values) { return KivIntVarArray(ints(std::move(values)).getImpl()); }
};

TEST_F(ArrayPairTest, InverseAndLexicographicTruth) {
  struct Case {
    std::vector<KivNum> first, second;
    KivNum inverse, lexicographic;
  };
  // Inverse means that g leads back from each f value: f(0) = 1 and g(1) = 0, f(1) = 2 and g(2) =
  // 1, f(2) = 0 and g(0) = 2. With arrays of different length it is false here, as position 2 of
  // the longer one has no partner, but their order is still defined.
  const Case cases[] = {
      {{1, 2, 0}, {2, 0, 1}, 1, 1},  // f = (1 2 0), invf = (2 0 1)
      {{1, 2, 0}, {1, 2, 0}, 0, 1},  // equal arrays come in order
      {{0, 5}, {0, 1}, 0, 0},        // 5 is no position; (0 5) after (0 1)
      {{0, 1}, {0, 1, 0}, 0, 1},     // a proper prefix comes first
      {{}, {}, 1, 1},
  };
  for (const Case& c : cases) {
    KivIntVarArray f = varsWith(c.first);
    KivIntVarArray g = varsWith(c.second);
    EXPECT_EQ(KivInverse(env, f, g).getImpl()->eval(&alg), c.inverse);
    // The order constraint takes expression arrays, so the implementations of the variable arrays
    // are given to handles of that type.
    KivIntExprArray x(f.getImpl());
    KivIntExprArray y(g.getImpl());
    KivLexicographic lex(env, x, y, "lex");
    EXPECT_EQ(lex.getImpl()->eval(&alg), c.lexicographic);
    EXPECT_STREQ(lex.getImpl()->getName(), "lex");
  }
  KivIntVarArray holed(env, 1);
  expectArrayError([&] { KivInverse(env, holed, holed); }, "KivInverse: empty handle in array");
}

}  // namespace
