// The aggregate operators: constant terms folded into one last constant, the neutral values, the
// product tree with its shortcuts, and conjunctions and disjunctions with their empty forms.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "../extraction_test_support.h"
#include "zovp/extraction/qel/qel_aggregates.h"
#include "zovp/extraction/qel/qel_extractor.h"

namespace {

// Each test feeds La objects to an aggregate operator through begin, one apply per value and end,
// then compares the text that shapeOf gives for getResult with a literal expected shape. The
// values come from laOf, which turns a table entry into a constant or an extracted variable, and
// the operator gets them from run. The variables, the extractor qel and the La environment are
// shared by all the cases of one test, so La indexes handed out in an early case still decide the
// operand order in later ones. Reordering cases or terms can therefore change expected shapes.
struct QelAggregateTest : ExtractionTest {
  KivIntVar x{env, 0, 10, "x"};
  KivIntVar y{env, -5, 5, "y"};
  KivIntVar z{env, 1, 3, "z"};
  KivLaQelExtractorI qel{cp, &cp->model};

  // A term of a combination: a variable by name, else a La constant of the number.
  struct Term {
    // Null selects the constant; when a name is set, laOf ignores the number, which is why the
    // tables write 0 beside it.
    const char* variable;
    double number;
  };
  ZovLaObject* laOf(const Term& term) {
    if (!term.variable) return ZovLaConstant::make(&la, term.number);
    const std::string name = term.variable;
    // Any name other than "x" and "y" falls through to z, so a mistyped name in a table builds a
    // wrong term without an error.
    return extract(name == "x" ? x : name == "y" ? y : z);
  }
  // Runs the operator as the model evaluator does, with the La objects as values.
  void run(KivLaAggregateOperatorBase& op, const std::vector<ZovLaObject*>& values) {
    op.begin();
    // The two types are unrelated, so the pointer goes through void* with its address unchanged.
    // The values are held as ZovLaObject* first, so that is the type the address belongs to when
    // it is read back.
    for (ZovLaObject* value : values) op.apply(static_cast<KivEvalExprI*>(static_cast<void*>(value)), nullptr, nullptr);
    op.end();
  }
};

using Maker = std::function<std::unique_ptr<KivLaAggregateOperatorBase>(KivLaQelExtractorI*)>;
template <class Op>
Maker maker() {
  // Wrapping the constructor lets one table mix operator types and gives each case a new operator,
  // so no folded constant carries over from the case before.
  return [](KivLaQelExtractorI* q) { return std::make_unique<Op>(q); };
}

// Commutative La makers put the operand of lower La index first: y is extracted before x here, and
// a tree's inner node is made after the constraints it joins.
TEST_F(QelAggregateTest, ArithmeticFoldsConstantsIntoTheLastTerm) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    Maker make;
    std::vector<Term> terms;
    const char* shape;
  };
  // Truncation is applied to each constant before adding: 2.7 and -0.9 become 2 and 0, giving 2,
  // whereas truncating their sum 1.8 would give 1. A folded constant equal to the neutral value is
  // dropped, as with 2 * 0.5 = 1 in a product, while a constant 0 replaces the whole product. The
  // product tree joins halves: z, x, y, 3 becomes (z, x) and (y, 3), with operands then ordered by
  // La index.
  const Case cases[] = {
      {"integer sum over an empty generator", maker<KivLaAggregateSumOperator<long long>>(), {}, "Sum(ObjectArray())"},
      {"integer product over an empty generator", maker<KivLaAggregateProdOperator<long long>>(), {}, "1"},
      {"constants 2 and -2 cancel",
       maker<KivLaAggregateSumOperator<long long>>(),
       {{nullptr, 2}, {nullptr, -2}},
       "Sum(ObjectArray())"},
      {"constants after the variables",
       maker<KivLaAggregateSumOperator<long long>>(),
       {{nullptr, 3}, {"y", 0}, {nullptr, 4}, {"x", 0}},
       "Sum(ObjectArray(y, x, 7))"},
      {"integer constants truncate toward zero",
       maker<KivLaAggregateSumOperator<long long>>(),
       {{nullptr, 2.7}, {nullptr, -0.9}, {"x", 0}},
       "Sum(ObjectArray(x, 2))"},
      {"float constants stay exact",
       maker<KivLaAggregateSumOperator<double>>(),
       {{nullptr, 2.5}, {"x", 0}},
       "Sum(ObjectArray(x, 2.5))"},
      {"float product with a constant 0",
       maker<KivLaAggregateProdOperator<double>>(),
       {{"x", 0}, {nullptr, 0}, {"y", 0}},
       "0"},
      {"product of constants 2 and 0.5 is neutral",
       maker<KivLaAggregateProdOperator<double>>(),
       {{"x", 0}, {nullptr, 2}, {"y", 0}, {nullptr, 0.5}},
       "Times(y, x)"},
      {"integer product of three variables and 3",
       maker<KivLaAggregateProdOperator<long long>>(),
       {{"z", 0}, {nullptr, 3}, {"x", 0}, {"y", 0}},
       "Times(Times(x, z), Times(y, 3))"},
      {"integer maximum over -3 and -5",
       maker<KivLaAggregateMaxOperator<long long>>(),
       {{nullptr, -3}, {nullptr, -5}},
       "Max(ObjectArray(-3))"},
      {"minimum of x, 4 and 7",
       maker<KivLaAggregateMinOperator<long long>>(),
       {{"x", 0}, {nullptr, 4}, {nullptr, 7}},
       "Min(ObjectArray(x, 4))"},
      {"float minimum ignores a NaN",
       maker<KivLaAggregateMinOperator<double>>(),
       {{nullptr, nan}, {"x", 0}},
       "Min(ObjectArray(x))"},
      {"float maximum of constants",
       maker<KivLaAggregateMaxOperator<double>>(),
       {{nullptr, -1.5}, {nullptr, -7}},
       "Max(ObjectArray(-1.5))"},
      {"integer minimum over nothing", maker<KivLaAggregateMinOperator<long long>>(), {}, "Min(ObjectArray())"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ZovLaObject*> values;
    for (const Term& t : c.terms) values.push_back(laOf(t));
    auto op = c.make(&qel);
    run(*op, values);
    // A null result must stop the test here, before shapeOf is given the pointer.
    ASSERT_NE(op->getResult(), nullptr);
    EXPECT_EQ(shapeOf(op->getResult()), c.shape);
  }
}

// 9.2e18 is below 2^63, about 9.223e18, so each constant fits a long long but their sum does not.
// Modulo 2^64 the sum 18400000000000000000 becomes -46744073709551616.
TEST_F(QelAggregateTest, IntegerSumsWrapAndNaNConstantsStay) {
  KivLaAggregateSumOperator<long long> wrap(&qel);
  const double big = 9.2e18;
  run(wrap, {ZovLaConstant::make(&la, big), ZovLaConstant::make(&la, big)});
  // The doubling is done in unsigned arithmetic, where wrapping is defined; the same overflow on
  // signed values would be undefined behaviour.
  const auto expected = static_cast<long long>(static_cast<unsigned long long>(ZovLaTruncate(big)) * 2ULL);
  EXPECT_EQ(shapeOf(wrap.getResult()), "Sum(ObjectArray(" + shapeOf(ZovLaConstant::make(&la, double(expected))) + "))");

  KivLaAggregateSumOperator<double> withNaN(&qel);
  // The NaN is given first and must still come out last, after x, as a folded constant does. The
  // float minimum above drops a NaN, whereas a sum has to keep it.
  run(withNaN, {ZovLaConstant::make(&la, std::numeric_limits<double>::quiet_NaN()), extract(x)});
  ASSERT_EQ(withNaN.getResult()->getArgument(0)->getArgumentCount(), 2);
  const ZovLaObject* last = withNaN.getResult()->getArgument(0)->getArgument(1);
  // The cast to ZovLaConstant below is valid only for a constant, so the op code is asserted
  // first, just as the count is asserted before argument 1 is read.
  ASSERT_EQ(last->getOpCode(), ZovLaOp_Constant);
  // NaN compares unequal to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(static_cast<const ZovLaConstant*>(last)->getValue()));
}

TEST_F(QelAggregateTest, ConjunctionsAndDisjunctionsAreBalanced) {
  struct Case {
    const char* what;
    Maker make;
    int count;
    const char* shape;
  };
  // With three constraints the tree joins the first two, then adds the third. That inner node is
  // newer than x >= 3, so x >= 3 is printed first.
  const Case cases[] = {
      {"conjunction over an empty generator", maker<KivLaAggregateAndOperator>(), 0, "True()"},
      {"disjunction over an empty generator", maker<KivLaAggregateOrOperator>(), 0, "False()"},
      {"one constraint is its own result", maker<KivLaAggregateAndOperator>(), 1, "GreaterOrEqual(x, 1)"},
      {"three constraints", maker<KivLaAggregateOrOperator>(), 3,
       "Or(GreaterOrEqual(x, 3), Or(GreaterOrEqual(x, 1), GreaterOrEqual(x, 2)))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ZovLaObject*> values;
    // Each pass extracts a new constraint, so La indexes rise with i; a count of 0 leaves the list
    // empty and apply is not called.
    for (int i = 1; i <= c.count; ++i) values.push_back(extract(KivConstraint(x >= i)));
    auto op = c.make(&qel);
    run(*op, values);
    EXPECT_EQ(shapeOf(op->getResult()), c.shape);
  }
}

TEST_F(QelAggregateTest, ACombinationWithoutObjectIsAnExtractionFailure) {
  KivLaAggregateSumOperator<long long> sum(&qel);
  sum.begin();
  EXPECT_THROW(sum.apply(nullptr, nullptr, nullptr), KivAlgorithm::ExtractFailure);
  // There is no begin here, so the null operand has to raise even on a conjunction that was not
  // started.
  KivLaAggregateAndOperator conjunction(&qel);
  EXPECT_THROW(conjunction.apply(nullptr, nullptr, nullptr), KivAlgorithm::ExtractFailure);
}

}  // namespace
