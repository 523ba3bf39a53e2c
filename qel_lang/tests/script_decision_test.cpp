// Decision objects in scripts: variable bounds, priorities and directions, solution values and
// reduced costs, constraint bounds of ranges and comparisons, duals and slacks, coefficient
// changes, the objective, with the errors of each refusal.
#include <string>

#include "script_test_support.h"

namespace {

class ScriptDecisionTest : public KivQelScriptTest {};

const char* const ScriptDecisionDeclarations =
    "dvar int+ k in 0..10;\n"
    "dvar float x in 0..2.5;\n"
    "dvar float+ z[1..2];\n";
const char* const Objective =
    "maximize x + k - z[1] - z[2];\n"
    "subject to { c1: x + k <= 6; c2: z[1] + z[2] >= 1; odd: k == 1 || x == 0; both: z[1] <= k; }\n";

std::string model(const char* pre, const char* post) {
  return std::string(ScriptDecisionDeclarations) + "execute {\n" + pre + "}\n" + Objective + "execute {\n" + post +
         "}\n";
}

TEST_F(ScriptDecisionTest, VariablesShowTheirBoundsAndTheirSolution) {
  // Variables named after their cells ("names" on) show those names.
  names_ = true;
  const std::string out =
      run(model("  writeln(k.LB, \" \", k.UB, \" \", x.UB, \" \", k, \" \", k == k, \" \", k == 0, \" \",\n"
                "          k._boundSA, \" \", x.reducedCost);\n"
                "  k.LB = 3; k.UB = 4; writeln(k.LB, \" \", k.UB);\n"
                "  k.priority = 2.4; k.direction = \"BranchUp\"; writeln(k.priority, \" \", k.direction);\n"
                "  x.name = \"xx(1)\"; writeln(x.name, \" \", z[1].name);\n",
                "  writeln(k, \" \", k == 4, \" \", 4 == k, \" \", k + 1, \" \", k.solutionValue, \" \",\n"
                "          x.solutionValue);\n"));
  EXPECT_NE(out.find("0 10 2.5 [a KivNumVar] true false null undefined\n"), std::string::npos) << out;
  EXPECT_NE(out.find("3 4\n"), std::string::npos) << out;
  EXPECT_NE(out.find("2 BranchUp\n"), std::string::npos) << out;
  EXPECT_NE(out.find("xx[1] z[1]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("4 true true 5 4 0\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(ScriptDecisionTest, VariablesAndConstraintsShowTheNamesOfTheirElementsAlsoWithNamesOff) {
  // Generation names nothing ("names" off); a script that asks for a name gets the one "names" on
  // gives, before and after the solve.
  const std::string text =
      std::string(ScriptDecisionDeclarations) + "execute { writeln(z[2].name, \" \", k.name); }\n" + Objective +
      "execute { writeln(z[1].name, \" \", x.name, \" \", c2.name, \" \", z[1].solutionValue); }\n";
  const std::string off = run(text);
  EXPECT_NE(off.find("z[2] k\n"), std::string::npos) << off;
  EXPECT_NE(off.find("z[1] x c2 "), std::string::npos) << off;
  EXPECT_EQ(off.find("ERROR"), std::string::npos) << off;
  names_ = true;
  EXPECT_EQ(run(text), off);
}

TEST_F(ScriptDecisionTest, ConstraintsShowAndChangeTheirBounds) {
  const std::string out = run(model("",
                                    "  writeln(c1.LB, \" \", c1.UB, \" \", c2.LB, \" \", c2.UB, \" \", odd.LB, \" \",\n"
                                    "          c1.slack, \" \", c1.dual, \" \", both.LB, \" \", both.UB);\n"
                                    "  c1.name = \"cap(1)\"; writeln(c1.name);\n"
                                    "  c1.UB = 7; c1.setBounds(-1, 8); writeln(c1.LB, \" \", c1.UB);\n"
                                    "  c1.setBounds(-1, 8); c1.setCoef(k, 2); c1.setCoef(z[1], 1);\n"
                                    "  writeln(c1.LB, \" \", c1.UB);\n"));
  EXPECT_NE(out.find("-Infinity 6 1 Infinity undefined 0 undefined -Infinity 6\ncap[1]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("-1 8\n-1 8\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(ScriptDecisionTest, RefusalsReportTheirErrors) {
  struct Case {
    bool afterSolve;
    const char* statement;
    const char* error;
  } cases[] = {
      {false, "k.LB = 3.5;", "cannot convert to an integer"},
      {false, "x.solutionValue = 1;", "cannot set the 'solutionValue' property"},
      {false, "x.reducedCost = 1;", "cannot set the 'reducedCost' property"},
      {false, "k.direction = \"branchup\";", "cannot add properties to this value"},
      {false, "k.priority = \"p\";", "cannot convert to a number"},
      {true, "k.LB = 1;", "cannot set the 'LB' property"},
      {true, "c1.dual = 1;", "cannot set the 'dual' property"},
      {true, "odd.UB = 1;", "\"UB\" cannot be used here."},
      {true, "odd.setBounds(0, 1);", "\"setBounds\" cannot be used here."},
      {true, "odd.setCoef(x, 1);", "\"setCoef\" cannot be used here."},
      {true, "both.setBounds(0, 1);", "\"setBounds\" cannot be used here."},
      {true, "c1.setCoef(c2, 1);", "not of type 'KivNumVar'"},
      {true, "c1.setBounds(1);", "not enough arguments"},
      {true, "c1.setCoef(x, 1, 2);", "too many arguments"},
      {true, "c1.setBounds(\"a\", 1);", "cannot convert to a number"},
  };
  for (const Case& c : cases) {
    const std::string statement = std::string(c.statement) + " writeln(\"not reached\");\n";
    const std::string out =
        run(c.afterSolve ? model("", statement.c_str()) : model(statement.c_str(), ""), c.afterSolve);
    EXPECT_NE(out.find(c.error), std::string::npos) << c.statement << "\n" << out;
    EXPECT_EQ(out.find("not reached"), std::string::npos) << c.statement << "\n" << out;
  }
}

// Bound ranging of an LP's optimum (worked by hand: x sits at its upper bound 3, y = 4 - x - z is
// basic, z sits at 0). A change of the problem drops the ranges: after the next solve they are
// those of the changed problem. A MIP has no ranges: the solver refuses.
TEST_F(ScriptDecisionTest, BoundRangesFollowTheLastSolve) {
  KivQelModelI* model = makeModel(
      "dvar float x in 0..3;\ndvar float+ y;\ndvar float+ z;\n"
      "maximize 3 * x + 2 * y - z;\nsubject to { c1: x + y + z <= 4; c2: x + 3 * y <= 9; }\n"
      "execute {\n"
      "  function show(r) { return r.length + \":\" + r[0] + \" \" + r[1] + \" \" + r[2] + \" \" + r[3]; }\n"
      "  writeln(\"x \", show(x._boundSA), \" y \", show(y._boundSA), \" z \", show(z._boundSA));\n"
      "  writeln(\"again \", x._boundSA[2]);\n"
      "  c2.UB = 7.5;\n"
      "}\n");
  out_.str("");
  model->generate();
  ASSERT_TRUE(sorvo_.solve());
  model->postProcess();
  ASSERT_TRUE(sorvo_.solve());
  model->postProcess();
  const std::string out = out_.str();
  EXPECT_NE(out.find("x 4:-1e+20 3 1.5 4 y 4:-1e+20 1 1 1e+20 z 4:-1 1 0 1e+20\nagain 1.5\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("x 4:-1e+20 3 2.25 4 y 4:-1e+20 1 1 1e+20 z 4:-0.5 1 0 1e+20\nagain 2.25\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;

  const std::string mip =
      run("dvar int x in 0..3;\nmaximize x;\nsubject to { x <= 2; }\nexecute { writeln(x._boundSA); }\n");
  EXPECT_NE(mip.find("Not available for this problem type."), std::string::npos) << mip;
}

// The cells of a labelled forall are constraints: their duals, slacks and bounds come from the
// solver's rows, and their bounds and coefficients change the rows for the next solve. A cell that
// the forall's filter left out is null.
TEST_F(ScriptDecisionTest, LabelledForallCellsAreConstraintsOfTheSolver) {
  KivQelModelI* model = makeModel(
      "range R = 1..3;\ndvar float+ x[R];\nmaximize sum(i in R) x[i];\n"
      "subject to { forall(i in R) cap: x[i] <= i; forall(i in R : i != 2) low: x[i] >= 0; }\n"
      "execute {\n"
      "  writeln(typeof cap[1], \" \", cap[2].dual, \" \", cap[2].slack, \" \", cap[2].LB, \" \", cap[2].UB, \" \",\n"
      "          low[2], \" \", low[3].LB, \" \", cap.size);\n"
      "  cap[3].UB = 10; cap[1].setBounds(-Infinity, 5); cap[2].setCoef(x[2], 2);\n"
      "  writeln(cap[3].UB, \" \", cap[1].UB);\n"
      "}\n");
  out_.str("");
  model->generate();
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 6, 1e-9);
  model->postProcess();
  ASSERT_TRUE(sorvo_.solve());
  // x = 5, 1 (2 x[2] <= 2) and 10.
  EXPECT_NEAR(sorvo_.getObjValue(), 16, 1e-9);
  model->postProcess();
  const std::string out = out_.str();
  EXPECT_NE(out.find("KivConstraint 1 0 -Infinity 2 null 0 3\n10 5\nKivConstraint 0.5 0 -Infinity 2 null 0 3\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

// A labelled forall over a string set, filtered by a disjunction: its cells read at their string
// keys are the solver's rows, with their duals; the pair the filter leaves out is null.
TEST_F(ScriptDecisionTest, StringKeyedLabelledForallCellsUnderADisjunctionAreConstraints) {
  const std::string out =
      run("{string} S = {\"a\", \"b\"};\ndvar float+ x[1..2][S];\n"
          "minimize sum(i in 1..2, s in S) x[i][s];\n"
          "subject to { forall(i in 1..2, s in S : i == 2 || s == \"b\") c: x[i][s] >= i; }\n"
          "execute { writeln(c[1][\"b\"], \" \", c[1][\"b\"].dual, \" \", c[2][\"a\"].dual, \" \", c[1][\"a\"]); }\n");
  EXPECT_NE(out.find("[a KivConstraint] 1 1 null\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_EQ(out.find("not extracted"), std::string::npos) << out;
}

// A cell of a decision-expression array given by an array value takes an expression or a variable
// (one declared over its indexes makes its cells itself and refuses); one of a variable array takes
// nothing, and an expression cell takes no number.
TEST_F(ScriptDecisionTest, ExpressionCellsTakeExpressionsAndVariableCellsNothing) {
  const char* const text =
      "range R = 1..3;\ndvar float+ x[R];\ndexpr float e[R] = [2 * x[1], 2 * x[2], 2 * x[3]];\n"
      "maximize sum(i in R) e[i];\nsubject to { forall(i in R) cap: x[i] <= i; }\nexecute {\n";
  const std::string out = run(std::string(text) +
                              "  e[1] = e[2]; writeln(e[1].solutionValue, \" \", e); e[3] = x[1];\n"
                              "  writeln(e[3].solutionValue, \" \", e);\n}\n");
  EXPECT_NE(out.find("4 [4 4 6]\n1 [4 4 1]\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  for (const char* statement : {"x[1] = x[2];", "e[1] = 3;"}) {
    const std::string refused = run(std::string(text) + statement + " writeln(\"not reached\");\n}\n");
    EXPECT_NE(refused.find(statement[0] == 'x' ? "Decision variables of \"x\" cannot be assigned"
                                               : "not of type 'KivNumExpr'"),
              std::string::npos)
        << refused;
    EXPECT_EQ(refused.find("not reached"), std::string::npos) << refused;
  }
}

}  // namespace
