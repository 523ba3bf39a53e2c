// The type checker on model snippets: the diagnostics each one reports (kind, id, location, text),
// the types it gives, the model header it fills, and the example models.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kivqel/location.h"
#include "kivqel/model_definition.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/check_listener.h"
#include "kivqel/private/element_definition.h"
#include "kivqel/private/element_definition_table.h"
#include "kivqel/private/expression.h"
#include "kivqel/private/function.h"
#include "kivqel/private/type.h"
#include "kivqel/settings.h"
#include "qel_tree_dump.h"

namespace {

using qeltest::ParsedModel;

// A model checked once: its diagnostics after the check.
struct CheckedModel {
  // Compiles the model once, at construction, so a test that has to install a listener or a script
  // check before the compile must use ParsedModel directly. A KivException is caught and its
  // message kept, with ok left at false. An exception of another type leaves the constructor and
  // fails the test.
  explicit CheckedModel(const std::string& text) : model(text) {
    try {
      ok = model.definition()->compile();
    } catch (const KivException& e) {
      escaped = e.getMessage();
    }
  }
  // Joins what the check reported with the message of an exception that escaped it. A comparison
  // with the empty string therefore proves two things at once: nothing was reported and no
  // KivException came out of compile(). The escaped message is appended bare, without the "***
  // ERROR" prefix, which tells the two apart in a failure.
  std::string diagnostics() const { return model.diagnostics() + escaped; }
  std::string escaped;
  ParsedModel model;
  // Starts as false and is set from the return value of compile(), so it also stays false when
  // compile() throws.
  bool ok = false;
};

// A model text and the exact diagnostics expected for it, line ends included. An empty string
// means the model must check clean, so a table may mix refused and accepted models.
struct CheckCase {
  const char* text;
  const char* diagnostics;
};

// Ends with a newline, so a snippet appended to it starts on the second line. Snippets may use n,
// R, w and S without declaring them, and must not declare these names again at the top level,
// since that is reported as GENERATE_005. Names differ by case: a snippet can declare its own s
// beside S.
const char* const TypeCheckerData =
    "int n = 3; range R = 1..n; float w[R] = [1.0, 2.0, 3.0]; {string} S = {\"a\", \"b\"};\n";

// Good models: no diagnostic. Each is checked after the data line above.
const char* const GoodModels[] = {
    "dvar int x[R] in 0..10; maximize sum(i in R) w[i]*x[i]; subject to { sum(i in R) w[i]*x[i] <= 10; }",
    "dvar float+ y; minimize y; subject to { c1: y >= 1; forall(i in R : i > 1) y >= i; }",
    "dvar boolean b[S]; subject to { sum(s in S) b[s] == 1; }",
    "dvar int x in 0..5; subject to { 1 <= x <= 4; x != 3; 0 < x < 5; }",
    "tuple p { key int a; string b; } {p} P = {<1, \"x\">, <2, \"y\">}; int v[P] = [1, 2]; int u = v[<1, \"x\">];",
    "{int} I = {i | i in R : i mod 2 == 0}; int m = max(i in I) i; float f = abs(-2.5) + ftoi(2.7);",
    "int a[i in R] = i * 2; int t = card(R) + first({3, 4}) + ord({3, 4}, 4);",
    "dvar int x; dexpr int d = 2 * x + 1; minimize d; subject to { ct: d >= 0; }",
    "using CP; dvar int x in 0..5; dvar int y in 0..5; subject to { allDifferent([x, y]); x < y; }",
    "float p = pow(2.0, 3); string s = \"ab\"; int l = length(s); execute { }",
    "constraint ct[R]; dvar int x in 0..3; subject to { forall(i in R) ct[i] = x >= i; }",
};

// Looks at both the text and the result, because a compile that returned false without reporting
// anything would pass the first expectation alone.
TEST(TypeCheckerTest, GoodModelsCheckClean) {
  for (const char* text : GoodModels) {
    // Adds the snippet to the failure messages of this iteration. The expectations are shared by
    // the whole table, so without it a failure would not tell which model broke.
    SCOPED_TRACE(text);
    CheckedModel m(std::string(TypeCheckerData) + text);
    EXPECT_EQ(m.diagnostics(), "");
    EXPECT_TRUE(m.ok);
  }
}

// Bad models and their diagnostics (the data line is not prepended).
const CheckCase BadModels[] = {
    {"boolean b = true;",
     "*** ERROR[GENERATE_032] at 1:1-18 m.mod: Type boolean is only allowed for decision variables.\n"},
    {"int x = y;", "*** ERROR[GENERATE_006] at 1:9-10 m.mod: Name \"y\" does not exist.\n"},
    {"int x = 1; int x = 2;", "*** ERROR[GENERATE_005] at 1:12-22 m.mod: Name \"x\" is already declared.\n"},
    {"dvar string s;", "*** ERROR[GENERATE_030] at 1:1-15 m.mod: Type string cannot be a decision variable.\n"},
    {"dexpr string s = \"a\";",
     "*** ERROR[GENERATE_031] at 1:1-22 m.mod: Type string cannot be a decision expression.\n"},
    {"int a = \"s\";", "*** ERROR[GENERATE_001] at 1:1-13 m.mod: Cannot use type string for int.\n"},
    {"int a = 1 + \"s\";", "*** ERROR[GENERATE_002] at 1:9-16 m.mod: Operator + not available for int and string.\n"},
    {"dvar float x; subject to { x < 2; }",
     "*** ERROR[GENERATE_022] at 1:28-33 m.mod: Function operator<(dvar float,int) is not available in context "
     "SORVO.\n"},
    {"dvar int x; int a = x;",
     "*** ERROR[GENERATE_010] at 1:21-22 m.mod: Decision variable (or expression) \"x\" is not allowed here.\n"},
    {"dvar int x; subject to { x <= 1; } minimize x;",
     "*** ERROR[GENERATE_041] at 1:36-46 m.mod: The objective must come before the constraints.\n"},
    {"dvar int x; minimize x; execute { } subject to { x <= 1; }",
     "*** ERROR[GENERATE_042] at 1:25-32 m.mod: A script block is not allowed here.\n"},
    {"dvar int x; subject to { x <= 1; } int n = ...;",
     "*** ERROR[GENERATE_017] at 1:36-48 m.mod: External data \"n\" must be declared before the objective and the "
     "constraints.\n"},
    {"dvar int x; subject to { x + 1; }",
     "*** ERROR[GENERATE_001] at 1:26-32 m.mod: Cannot use type dexpr int for boolean.\n"},
    {"using CP; dvar float x;",
     "*** ERROR at 1:11-24 m.mod: Decision variables of type dvar float are not supported by this engine.\n"},
    {"int a = foo(1);", "*** ERROR[GENERATE_024] at 1:9-15 m.mod: Function foo(int) does not exist.\n"},
    {"range r = 1..\"a\";",
     "*** ERROR[GENERATE_009] at 1:11-17 m.mod: Range bounds of types int and string do not match.\n"},
    {"dvar int x; minimize x; maximize x;", "*** ERROR at 1:25-35 m.mod: A model can have only one objective.\n"},
    {"int s = sum(i in 1..3 : sum(j in 1..2) j > 0) i;",
     "*** ERROR[GENERATE_033] at 1:25-45 m.mod: Aggregate SUM is not allowed in a filter.\n"},
    {"{int} s = {1, \"a\"};",
     "*** ERROR[GENERATE_018] at 1:11-19 m.mod: Items of types int and string cannot be mixed.\n"},
    {"int a[1..3] = [1, 2, 3]; int b = a[\"x\"];",
     "*** ERROR[GENERATE_001] at 1:34-40 m.mod: Cannot use type string for int.\n"},
    {"int a = 3; int b = a[1];", "*** ERROR[GENERATE_011] at 1:20-24 m.mod: Only arrays can be indexed.\n"},
    {"tuple p { int a; } p t = <1>; int b = t.c;",
     "*** ERROR[GENERATE_027] at 1:39-42 m.mod: Tuple type <a:int> has no component \"c\".\n"},
    {"tuple p { key {int} a; string b; }",
     "*** ERROR[GENERATE_016] at 1:11-23 m.mod: Type {int} is not allowed for a tuple key component.\n"},
    // Calling a function value that has no function of its own is refused, by name and by expression.
    {"using CP; cumulFunction f = pulse(1, 2, 3); int v = f(3);",
     "*** ERROR[GENERATE_024] at 1:53-57 m.mod: Function f(cumulFunction,int) does not exist.\n"},
    {"using CP; cumulFunction f = pulse(1, 2, 3); int v = (f)(3);",
     "*** ERROR at 1:53-59 m.mod: A value of type cumulFunction cannot be called.\n"},
};

// Compares the whole text, so an additional diagnostic fails a case just as a missing one does.
// Locations are line:start-end, with columns counted from 1 and the end column just past the last
// character: in "int x = y;" the y stands in column 9 and is reported as 1:9-10. Changing the
// spacing of a snippet moves its expected columns.
TEST(TypeCheckerTest, BadModelsReportTheirDiagnostic) {
  for (const CheckCase& c : BadModels) {
    SCOPED_TRACE(c.text);
    CheckedModel m(c.text);
    EXPECT_EQ(m.diagnostics(), c.diagnostics);
  }
}

// Depends on a directory outside the test's sources, so its absence skips the test instead of
// failing it. Where the directory exists, the models found in its direct subdirectories must check
// without a diagnostic, warnings included.
TEST(TypeCheckerTest, ExampleModelsCheckClean) {
  const std::filesystem::path examples = "/work/shared/examples";
  // GTEST_SKIP returns from the test body, so the directory iterator below, which throws on a
  // missing directory, is not reached.
  if (!std::filesystem::exists(examples)) GTEST_SKIP() << "no example models";
  int count = 0;
  for (const auto& dir : std::filesystem::directory_iterator(examples)) {
    std::filesystem::path model = dir.path() / "model.mod";
    // A subdirectory without a model.mod is passed over and not counted. The iteration order is
    // unspecified, which does no harm because the models are checked independently.
    if (!std::filesystem::exists(model)) continue;
    SCOPED_TRACE(model.string());
    std::ifstream in(model);
    // The extra parentheses around the first iterator are needed: without them the statement would
    // be parsed as the declaration of a function named text, not as a string filled from the file.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CheckedModel m(text);
    EXPECT_EQ(m.diagnostics(), "");
    EXPECT_TRUE(m.ok);
    ++count;
  }
  // Guards against a pass that checked nothing: with an empty or renamed set of examples the loop
  // would end without one failed expectation.
  EXPECT_GE(count, 3);
}

}  // namespace

namespace {

// Not every entry is refused. Two expect no diagnostic and one expects a warning alone, mostly to
// mark the border of a rule: x[k] with a decision variable as index is an error under the default
// engine, and the same indexing after "using CP;" is accepted. The models are checked without the
// data line, so columns count from the start of the snippet.
const CheckCase MoreBadModels[] = {
    {"using SORVO; using CP;", "*** ERROR at 1:14-23 m.mod: The engine cannot change to CP.\n"},
    {"main { } main { }", "*** ERROR[GENERATE_049] at 1:10-14 m.mod: A model can have only one main block.\n"},
    {"int a[1..3] = [1, 2, 3]; int s = sum(i in a) i;",
     "*** ERROR[GENERATE_021] at 1:34-47 m.mod: Cannot iterate over int[range].\n"},
    {"{float} f = {1.5}; float t = sum(ordered i, j in f) i;", ""},
    {"int s = sum(i in 1..3, i in 1..2) i;",
     "*** ERROR[GENERATE_040] at 1:24-25 m.mod: \"i\" is already declared in this scope.\n"},
    {"dvar int x[1..3]; int a = x[1];",
     "*** ERROR[GENERATE_010] at 1:27-28 m.mod: Decision variable (or expression) \"x\" is not allowed here.\n"},
    {"dvar int x[1..3]; dvar int k in 1..3; subject to { x[k] == 1; }",
     "*** ERROR at 1:52-61 m.mod: Array \"x\" cannot be indexed by dvar int with this engine.\n"},
    {"using CP; dvar int x[1..3] in 0..3; dvar int k in 1..3; subject to { x[k] == 1; }", ""},
    {"dvar int x; constraint c; subject to { c = x >= 1; c = x <= 3; }",
     "*** ERROR[GENERATE_053] at 1:1-65 m.mod: Constraint \"c\" is assigned twice.\n"},
    {"dvar int x; subject to { forall(i in 1..2) forall(j in 1..2) c[j] = x >= j; }",
     "*** ERROR[GENERATE_036] at 1:44-76 m.mod: A forall assignment cannot be nested in another forall.\n"},
    {"int a[i in 1..3 : i > 1] = i;",
     "*** ERROR[GENERATE_023] at 1:1-30 m.mod: An array cannot be generated with a filter.\n"},
    {"{int} s = {i | i in 1..3}; int a[i in 1..3][j in s] = 1; int b[i in 1..3][j in {i}] = 1;",
     "*** ERROR[GENERATE_052] at 1:58-89 m.mod: An array of decision variables cannot be generated this way.\n"},
    {"int x = 2; int b[1..2] = [x, 1]; int c = sum(i in 1..2) count([i, 1], 1);",
     "*** ERROR[GENERATE_039] at 1:64-65 m.mod: \"i\" cannot be used inside an array literal.\n"},
    {"range r = 1..3; int a[r] = ...; int n = ...; minimize 1; int m = ...;",
     "*** ERROR[GENERATE_017] at 1:58-70 m.mod: External data \"m\" must be declared before the objective and the "
     "constraints.\n"},
    {"range r = ...;", "*** ERROR at 1:1-15 m.mod: External data cannot be of type range.\n"},
    {"dvar int x; subject to { forall(i in 1..3 : x > 1) x >= i; }",
     "*** ERROR[GENERATE_010] at 1:45-50 m.mod: Decision variable (or expression) \"x\" is not allowed here.\n"},
    {"dvar float x; subject to { x != 1; }",
     "*** ERROR[GENERATE_022] at 1:28-34 m.mod: Function operator!=(dvar float,int) is not available in context "
     "SORVO.\n"},
    {"tuple p { int a; int b; } {p} P = {<1, 2>}; int s = sum(<a, b, c> in P) a;",
     "*** ERROR[GENERATE_020] at 1:57-66 m.mod: A tuple pattern of 3 items does not match <a:int,b:int>.\n"},
    {"int s = sum(<a, b> in 1..3) a;", "*** ERROR[GENERATE_019] at 1:13-19 m.mod: A tuple pattern cannot match int.\n"},
    {"pwlFunction abs = piecewise{1 -> 2; 0};",
     "*** WARNING[GENERATE_057] at 1:1-40 m.mod: Name \"abs\" hides the built-in function of the same name.\n"},
    {"tuple q { {int} a; } sorted {q} Q;", "*** ERROR at 1:22-32 m.mod: The tuples have no component to sort by.\n"},
    {"tuple p { int a; } {p} P with b in P = ...;",
     "*** ERROR[GENERATE_045] at 1:20-44 m.mod: Component \"b\" does not exist in <a:int>.\n"},
    {"float f = piecewise{1 -> 2; 0} \"a\";",
     "*** ERROR[GENERATE_001] at 1:32-35 m.mod: Cannot use type string for float.\n"},
};

// "all": an integer range of keys and a body of data or of decision variables.
const CheckCase ArrayComprehensions[] = {
    {"int d[0..2] = all(i in 1..3) i; float e[1..3] = all[1..3](i in 1..3) (i * 0.5);", ""},
    {"dvar int x[1..3] in 0..3; dexpr int e[0..2] = all(i in 1..3) (x[i] + 1);",
     "*** ERROR[GENERATE_028] at 1:47-72 m.mod: Function operatorALL(float):*[range] cannot take arguments of types "
     "range*, dexpr int.\n"},
    {"float d[0..2] = all[1.5..2.5](i in 1..3) (i * 0.5);",
     "*** ERROR[GENERATE_008] at 1:17-51 m.mod: Type range float cannot take its values in range*.\n"},
    {"string q[1..1] = all[1..1](i in 1..1) \"a\";",
     "*** ERROR[GENERATE_012] at 1:18-42 m.mod: Aggregate ALL not available for string.\n"},
};

// The accepted entry shows both forms: all(i in 1..3) gives three values for the three cells of
// d[0..2] without naming keys, while all[1..3] names them. The refused entries differ in one
// respect each: a decision expression as body, a float range as keys, and strings as body.
TEST(TypeCheckerTest, ArrayComprehensionsTakeAnIntegerRangeAndABodyOfNumbers) {
  for (const CheckCase& c : ArrayComprehensions) {
    SCOPED_TRACE(c.text);
    CheckedModel m(c.text);
    EXPECT_EQ(m.diagnostics(), c.diagnostics);
  }
}

// Leaves ok unchecked, because the table mixes errors, a warning and clean models, and its entries
// carry no expected result beside the text.
TEST(TypeCheckerTest, OrderScopesAndContextsAreEnforced) {
  for (const CheckCase& c : MoreBadModels) {
    SCOPED_TRACE(c.text);
    CheckedModel m(c.text);
    EXPECT_EQ(m.diagnostics(), c.diagnostics);
  }
}

// Three models cover the header from different sides: an engine named twice with a product of
// variables, a linear objective without a named engine, and a power inside a constraint with a
// main block.
TEST(TypeCheckerTest, ModelHeaderRecordsEngineObjectiveAndNonLinearity) {
  CheckedModel twice("using SORVO; using SORVO; dvar int x; dvar int y; minimize x * y;");
  // Naming the same engine again is a warning, located at the second statement, which starts in
  // column 14. Naming a different one is an error, as the first entry of MoreBadModels shows.
  EXPECT_EQ(twice.diagnostics(), "*** WARNING at 1:14-26 m.mod: The engine SORVO is named again.\n");
  EXPECT_STREQ(twice.model.definition()->getAlgorithmName(), "SORVO");
  EXPECT_EQ(twice.model.definition()->getNonLinearity(), 1);
  EXPECT_EQ(twice.model.definition()->getObjectiveKind(), 1);

  // The objective goes through two decision expressions and still has to count as linear: with a =
  // 2x and b = x, 2a - b + 3 comes to 3x + 3. Products with a constant factor must not raise the
  // non-linearity.
  CheckedModel linear("dvar float x; dexpr float a = 2 * x; dexpr float b = x; minimize 2 * a - b + 3;");
  EXPECT_EQ(linear.diagnostics(), "");
  EXPECT_EQ(linear.model.definition()->getNonLinearity(), 0);
  EXPECT_EQ(linear.model.definition()->getObjectiveKind(), 1);
  // Without a using statement the name carries the suffix "(default)", so code that compares it
  // with plain "SORVO" sees a difference between a chosen engine and an assumed one.
  EXPECT_STREQ(linear.model.definition()->getAlgorithmName(), "SORVO(default)");

  // This model has no objective, so the non-linearity can come from the constraint alone. Its main
  // block is empty and is still recorded.
  CheckedModel power("dvar int x; float p = 2; subject to { x ^ 2 <= 4; } main { }");
  EXPECT_EQ(power.model.definition()->getNonLinearity(), 1);
  EXPECT_EQ(power.model.definition()->hasMain(), 1);
}

// Walks the syntax tree by position, so the order of the statements in the model text is part of
// the test. Inserting a declaration before u shifts the child index used below.
TEST(TypeCheckerTest, ExpressionsCarryTheirResolvedTypes) {
  CheckedModel m(
      "tuple p { key int a; string b; } {p} P = {<1, \"x\">}; float v[P] = [1.5]; dvar int x;\n"
      "float u = v[<1, \"x\">];\n"
      "subject to { c: x + 1 <= 4; }\n");
  EXPECT_EQ(m.diagnostics(), "");
  KivQelAst* ast = m.model.definition()->getAst();
  // The first child of the root is the list of statements. Type declarations count too: tuple p is
  // child 0, P is 1, v is 2, x is 3 and u is 4. The static_casts check nothing, so a wrong index
  // would be undefined behaviour and not a failed expectation.
  auto* list = static_cast<KivQelFixedCompositeNode*>(ast->getRoot()->child(0));
  // float u = v[<1, "x">]: the index literal takes the set's tuple type.
  auto* u = static_cast<KivQelFixedCompositeNode*>(list->child(4));
  // Child 2 of the declaration holds its initial value, here the indexing v[<1, "x">], with the
  // array as first operand and the index as second.
  auto* slot = static_cast<KivQelExpressionNode*>(u->child(2))->getExpression();
  EXPECT_STREQ(slot->getType()->getName(), "float");
  EXPECT_TRUE(slot->getSecondOperand()->getType()->isTuple());
  // Goes from the type of v to the type that indexes it, the set P, and on to the type of that
  // set's items.
  const KivQelType* item = slot->getFirstOperand()->getType()->asArray()->getIndexerType()->asSet()->getItemType();
  // Compares addresses: the literal must share the set's own tuple type object, not merely have
  // one with the same components.
  EXPECT_EQ(slot->getSecondOperand()->getType(), item);
  // c: x + 1 <= 4 is a constraint over a decision expression; its label makes a constraint definition.
  KivQelElementDefinitionI* c = m.model.definition()->getElementDefinition("c");
  // A fatal assertion, because the pointer is dereferenced right after it; the same holds for the
  // next one.
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->asConstraint(), nullptr);
  EXPECT_EQ(c->asConstraint()->getConstraintKind(), 2);
  EXPECT_NE(m.model.definition()->getElementDefinition("x"), nullptr);
}

// The counterpart of the single label c in the previous test: under a forall the label becomes an
// array definition. Its dimensions follow the generators, one for i and one for s, so the count is
// 2 whatever the sizes of 1..3 and S.
TEST(TypeCheckerTest, LabelsInsideGeneratorsMakeArraysOfConstraints) {
  CheckedModel m("{string} S = {\"a\"}; dvar int x; subject to { forall(i in 1..3, s in S) ct: x >= i; }");
  EXPECT_EQ(m.diagnostics(), "");
  KivQelElementDefinitionI* ct = m.model.definition()->getElementDefinition("ct");
  ASSERT_NE(ct, nullptr);
  ASSERT_NE(ct->asArray(), nullptr);
  EXPECT_EQ(ct->asArray()->getDimensionCount(), 2);
}

}  // namespace

namespace {

// Checks what the checker stores on the definitions for later use: range bounds, links between
// decision expressions, and the terms of a simple objective. Links are compared by address with
// the definitions found by name.
TEST(TypeCheckerTest, DefinitionsReceiveRangeBoundsObjectiveTermsAndReferences) {
  CheckedModel m(
      "int n = 4; range R = 1..n; dvar float x[R];\n"
      "dexpr float cost = sum(i in R) x[i];\n"
      "dexpr float twice = 2 * cost;\n"
      "dexpr float other = x[1];\n"
      "minimize 3 * twice - other;\n");
  EXPECT_EQ(m.diagnostics(), "");
  KivQelModelDefinitionI* d = m.model.definition();
  auto* range = static_cast<KivQelRangeDefinitionI*>(d->getElementDefinition("R"));
  // The kind is asserted before the range-specific calls, since the static_cast above would accept
  // a definition of another kind.
  ASSERT_EQ(range->getKind(), KivQelDefRange);
  EXPECT_STREQ(range->getLowerText(), "1");
  // The literal bound is kept as text, whereas the bound n is kept as a link to its definition,
  // not as the value 4.
  EXPECT_EQ(range->getUpperDefinition(), d->getElementDefinition("n"));
  // The sum of cost is expandable: its generators are recorded.
  EXPECT_TRUE(d->getElementDefinition("cost")->asDecisionExpr()->getIterations().isSet());
  // twice references cost.
  const KivQelDefinitionArray* refs = d->getElementDefinition("twice")->asDecisionExpr()->getReferences();
  ASSERT_NE(refs, nullptr);
  EXPECT_EQ((*refs)[0], d->getElementDefinition("cost"));
  // The objective is simple: twice with coefficient 3 and the objective's sense, other with the opposite.
  EXPECT_EQ(d->getObjectiveKind(), 1);
  KivQelDecisionExprDefinitionI* twice = d->getElementDefinition("twice")->asDecisionExpr();
  EXPECT_EQ(twice->bindingCount(), 1);
  // The coefficient is stored as text, so 3 * twice leaves "3" and the comparison is one of
  // strings. The binding count is 1 because twice occurs once in the objective.
  EXPECT_STREQ(static_cast<const char*>(twice->getBindingValue()), "3");
  EXPECT_TRUE(twice->isReferenced());
  // The subtraction puts other on the opposite side from twice, which shows as a different binding
  // context although both belong to the same objective.
  EXPECT_NE(d->getElementDefinition("other")->asDecisionExpr()->getBindingContext(), twice->getBindingContext());

  // An array over a literal range gets a range definition of its own for that dimension.
  CheckedModel array("int n = 3; int a[1..n][1..2] = [[1, 2], [3, 4], [5, 6]];");
  EXPECT_EQ(array.diagnostics(), "");
  KivQelArrayDefinitionI* a = array.model.definition()->getElementDefinition("a")->asArray();
  // Dimension 0 is the 1..n of a[1..n][1..2]. The model declares no named range, so this
  // definition can only come from the array's own declaration.
  ASSERT_EQ(a->getIndexDefinition(0)->getKind(), KivQelDefRange);
  auto* first = static_cast<KivQelRangeDefinitionI*>(a->getIndexDefinition(0));
  EXPECT_STREQ(first->getLowerText(), "1");
  EXPECT_EQ(first->getUpperDefinition(), array.model.definition()->getElementDefinition("n"));

  // The same expression occurs twice in the objective, and the kind becomes 2 instead of 1. The
  // kind is separate from linearity: a + a is linear, while x * y in the header test has kind 1.
  CheckedModel again("dvar float x; dexpr float a = x; minimize a + a;");
  EXPECT_EQ(again.diagnostics(), "");
  EXPECT_EQ(again.model.definition()->getObjectiveKind(), 2);
}

}  // namespace

namespace {

// A listener that writes down what the check tells it, one line per call.
class TypeCheckerRecordingListener : public KivQelCheckListener {
public:
  // Keeps the node without owning it, so the syntax tree must outlive the use of the listener.
  explicit TypeCheckerRecordingListener(KivQelNode* outlineRoot) : outlineRoot_(outlineRoot) {}
  // Hands the check the node given at construction; the enter and leave calls in the log come from
  // the constraint outline below it.
  KivQelNode* getOutlineRoot(KivQelModelDefinitionI*) override { return outlineRoot_; }
  void definitionDeclared(KivQelElementDefinitionI* definition) override {
    log << "definition " << definition->getName() << "\n";
  }
  void phaseEnded() override { log << "phase ended\n"; }
  void enterScope(const char* label, const KivQelLocationI*) override { log << "enter " << label << "\n"; }
  void leaveScope() override { log << "leave\n"; }
  void scriptBlockDeclared(const char* name, const KivQelLocationI*) override {
    // Streaming a null const char* is undefined behaviour, so a missing name is replaced by a
    // fixed text. The labels of asserts get the same treatment.
    log << "script " << (name != nullptr ? name : "(unnamed)") << "\n";
  }
  void assertDeclared(const char* label, const KivQelLocationI*) override {
    log << "assert " << (label != nullptr ? label : "(unlabelled)") << "\n";
  }
  void objectiveDeclared(bool simple, KivInt sense, const KivQelLocationI*) override {
    // The bool prints as 1 or 0 because boolalpha is not set, so the expected "objective 1 1" for
    // "minimize x" is a simple objective followed by its sense.
    log << "objective " << simple << " " << sense << "\n";
  }
  std::ostringstream log;

private:
  KivQelNode* outlineRoot_;
};

// Shared at namespace scope because the callback below receives no argument through which a test
// could pass its own store. A test that reads it has to clear it first.
std::string checkedScripts;

// Accepts every text, so the compile result depends on the rest of the model. An entry is the text
// in brackets, an @ and the block's start line, with a trailing space that belongs to the expected
// string.
bool recordScriptSyntax(KivQelSettingsI*, const char* text, const KivQelLocationI* location) {
  checkedScripts += std::string("[") + text + "]@" + std::to_string(location->getStartLine()) + " ";
  return true;
}

// Uses ParsedModel, since the listener and the script check have to be in place before compile()
// runs and CheckedModel compiles in its constructor.
TEST(TypeCheckerTest, ListenerFollowsTheCheckAndTheConstraintOutline) {
  ParsedModel model(
      "int n = 2; execute pre { var a = 1; }\n"
      "dvar int x;\n"
      "minimize x;\n"
      "subject to { c1: x >= 1; forall(i in 1..n) d: x >= i; }\n"
      "assert a1: x >= 0;\n"
      "assert x >= 0;\n"
      "main { }\n");
  checkedScripts.clear();
  model.definition()->getSettings()->setScriptSyntaxCheck(recordScriptSyntax);
  TypeCheckerRecordingListener listener(model.definition()->getAst()->getTop());
  // The listener is passed by address and has to live through the compile below.
  model.definition()->setCheckListener(&listener);
  EXPECT_TRUE(model.definition()->compile());
  EXPECT_EQ(model.diagnostics(), "");
  // The log fixes the order of the calls. Declarations come in the order of the text, with "phase
  // ended" between the objective and the constraints, and the outline follows as a block after the
  // main script. In the outline the forall opens a scope "i in 1..n" around d, hence the two
  // leaves at the end; the asserts do not appear there.
  EXPECT_EQ(listener.log.str(),
            "definition n\n"
            "script pre\n"
            "definition x\n"
            "objective 1 1\n"
            "phase ended\n"
            "definition c1\n"
            "definition d\n"
            "assert a1\n"
            "assert (unlabelled)\n"
            "script main\n"
            "enter c1\nleave\nenter i in 1..n\nenter d\nleave\nleave\n");
  // Every script block's text goes to the settings' syntax check with the block's location.
  EXPECT_EQ(checkedScripts, "[{ var a = 1; }]@1 [{ }]@7 ");
}

}  // namespace

namespace {

// Two checks share this model: which sets get a table for their "with" clause, and what stays in
// the tree for a declaration whose type is unknown.
TEST(TypeCheckerTest, ReferencesAreRecordedAndFailedDeclarationsTypedError) {
  CheckedModel m(
      "{string} Nodes = {\"a\", \"b\"};\n"
      "tuple Arc { string orig; string dest; }\n"
      "{Arc} Arcs with orig in Nodes, dest in Nodes = {<\"a\", \"b\">};\n"
      "{Arc} Plain = {<\"b\", \"a\">};\n"
      "Unknown u = 1;\n");
  // The match is exact, so it also proves that the four good declarations before the failing one
  // report nothing.
  EXPECT_EQ(m.diagnostics(), "*** ERROR[GENERATE_058] at 5:1-15 m.mod: Type \"Unknown\" does not exist.\n");
  // dynamic_cast gives null both for a name that was not found and for a definition of another
  // class, so the assertion after it covers both.
  auto* arcs = dynamic_cast<KivQelSetDefinitionI*>(m.model.definition()->getElementDefinitionTable()->find("Arcs"));
  ASSERT_NE(arcs, nullptr);
  EXPECT_TRUE(arcs->hasWithTable());
  auto* plain = dynamic_cast<KivQelSetDefinitionI*>(m.model.definition()->getElementDefinitionTable()->find("Plain"));
  ASSERT_NE(plain, nullptr);
  // Plain has the same tuple type as Arcs but no "with" clause, which ties the table to the clause
  // and not to the type.
  EXPECT_FALSE(plain->hasWithTable());
  // The declaration that failed before its type was known is typed ERROR.
  auto* list = static_cast<KivQelFixedCompositeNode*>(m.model.definition()->getAst()->getRoot()->child(0));
  // The failed declaration keeps its place in the statement list: after Nodes, Arc, Arcs and Plain
  // it is child 4.
  auto* u = dynamic_cast<KivQelLocalIdentifierNode*>(list->child(4));
  ASSERT_NE(u, nullptr);
  EXPECT_STREQ(u->getType()->getName(), "ERROR");
}

}  // namespace

namespace {

// The body reads n from outside, and the clean result shows that this name resolves from within
// the template.
TEST(TypeCheckerTest, NamedTemplatesKeepTheirBodysDefinitionsInATableOfTheirOwn) {
  CheckedModel m("int n = 2;\ntemplate T { int k = n; range R = 1..k; }\nint after = n;\n");
  EXPECT_EQ(m.diagnostics(), "");
  KivQelElementDefinitionTable* table = m.model.definition()->getElementDefinitionTable();
  auto* t = dynamic_cast<KivQelTemplateElementDefinitionI*>(table->find("T"));
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->getTree(), nullptr);
  KivQelElementDefinitionTable* body = t->getTree()->getElementDefinitions();
  // The body's table is chained to the model's table, which links the template's names to the
  // scope around it.
  EXPECT_EQ(body->getParent(), table);
  EXPECT_NE(body->findOwn("k"), nullptr);
  EXPECT_NE(body->findOwn("R"), nullptr);
  // The link goes one way: k belongs to the body and must not be found from the model's table,
  // while "after", declared once the template is closed, must land there again.
  EXPECT_EQ(table->find("k"), nullptr);
  EXPECT_NE(table->find("after"), nullptr);
  // The definition and its tree must agree on the same node, so the template node is the top of
  // the body's own tree.
  EXPECT_EQ(t->getTemplateNode(), t->getTree()->getTop());
}

}  // namespace
