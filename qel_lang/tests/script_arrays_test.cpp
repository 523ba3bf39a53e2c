// Arrays of models in scripts: the solution values of decision arrays and the output limit of their
// printing.
#include <string>

#include "kivqel/script/scripting.h"
#include "script_test_support.h"

namespace {

// The tests solve small models whose optimum can be worked out by hand and compare the exact text
// that scripts print. run() generates, solves and post-processes; the output limit test takes
// these steps itself.
class ScriptArraysTest : public KivQelScriptTest {};

// The objective pushes x to its row limits 1, 2, 3 and every k to its upper bound 4, so d is 2, 4,
// 6. The sum x.solutionValue[2] + 1 is 2 + 1 = 3, which shows that cells are numbers and not text.
TEST_F(ScriptArraysTest, DecisionArraysGiveTheirSolutionValues) {
  const std::string out =
      run("range R = 1..3;\nfloat w[R] = [1, 2, 3];\ndvar float+ x[R] in 0..5;\ndvar int+ k[R][1..2] in 0..4;\n"
          "dexpr float d[i in R] = 2 * x[i];\n"
          "maximize sum(i in R) (w[i] * x[i] + k[i][1] + k[i][2]);\n"
          "subject to { forall(i in R) x[i] <= i; }\n"
          "execute {\n"
          "  var s = x.solutionValue; var t = k.solutionValue;\n"
          "  writeln(\"x \", s[1], \" \", s[3], \" \", s.size, \" \", x.solutionValue[2] + 1);\n"
          "  writeln(\"k \", t[3][2], \" \", t[1][1], \" \", d.solutionValue[3]);\n"
          "  writeln(\"show \", x, \" \", d);\n"
          "  writeln(\"data \", typeof w.solutionValue);\n"
          "}\n");
  EXPECT_NE(out.find("x 1 3 3 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("k 4 4 6\n"), std::string::npos) << out;
  // Printed, decision arrays show their values.
  EXPECT_NE(out.find("show [1 2 3] [2 4 6]\n"), std::string::npos) << out;
  // A data array has no solution: the property is not answered.
  EXPECT_NE(out.find("unknown property 'solutionValue'"), std::string::npos) << out;
}

// With x = 1, 2, 3 the slice e[3] is [1*3, 2*3] = [3 6] and e[2][2] is 2*2 = 4. The size 3 counts
// the first dimension, not the six cells. Both z reach 1, so c shows the costs themselves. The
// refused assignment comes last because it ends the block.
TEST_F(ScriptArraysTest, IndexedDecisionExpressionsAreReadCellBySliceAndRefuseAssignments) {
  const std::string out =
      run("tuple Arc { string o; string d; float cost; }\n"
          "{Arc} Arcs = {<\"a\", \"b\", 2.0>, <\"b\", \"c\", 3.0>};\n"
          "range R = 1..3;\ndvar float+ x[R] in 0..5;\ndvar float+ z[Arcs] in 0..1;\n"
          "dexpr float e[i in R][j in 1..2] = j * x[i];\n"
          "dexpr float c[t in Arcs] = t.cost * z[t];\n"
          "dexpr int k[i in R] = i;\n"
          "maximize sum(i in R) x[i] + sum(t in Arcs) z[t];\nsubject to { forall(i in R) x[i] <= i; }\n"
          "execute {\n"
          "  writeln(\"e \", e[3], \" \", e[2][2], \" \", e.solutionValue[1][2], \" \", e.size);\n"
          "  writeln(\"c \", c, \" k \", k);\n"
          "  e[1][1] = 2;\n"
          "}\n");
  EXPECT_NE(out.find("e [3 6] 4 2 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("c [2 3] k [1 2 3]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Decision variables of \"e\" cannot be assigned"), std::string::npos) << out;
}

// The limit has to be set on the model's script context before postProcess() runs the execute
// block, so the steps are written out here instead of calling run(). The printed part "[1 2 3 4 5
// 6 7 8 9 10" is 21 characters long, just past the limit of 20.
TEST_F(ScriptArraysTest, PrintedArraysStopAtTheOutputLimit) {
  KivQelModelI* model = makeModel(
      "int a[i in 1..200] = i;\ndvar float+ x;\nminimize x;\nsubject to { x >= 0; }\n"
      "execute { writeln(\"a \", a); }\n");
  out_.str("");
  model->generate();
  model->getScripting()->getContext().setOutputLimit(20);
  ASSERT_TRUE(sorvo_.solve());
  model->postProcess();
  const std::string out = out_.str();
  EXPECT_NE(out.find("a [1 2 3 4 5 6 7 8 9 10 ...\n"), std::string::npos) << out;
  // 200 is the last element, so its absence shows that the rest of the array was left out.
  EXPECT_EQ(out.find("200"), std::string::npos) << out;
}

}  // namespace

namespace {

// One index into "two" gives a row that has its own size and printed form, and the second index
// gives a tuple. The for-in loop yields the keys 1 and 2, not the tuples.
TEST_F(ScriptArraysTest, ArraysOfTuplesGiveTheirTuplesLevelByLevel) {
  const std::string out =
      run("tuple P { int a; string b; }\nP one[1..2] = [<1, \"x\">, <3, \"y\">];\n"
          "P two[1..2][1..2] = [[<1, \"p\">, <2, \"q\">], [<3, \"r\">, <4, \"s\">]];\ndvar float+ x;\n"
          "execute {\n"
          "  writeln(\"one \", one[2].a, \" \", one[1].b, \" \", one.size, \" \", one);\n"
          "  var keys = \"\"; for (var k in one) keys = keys + k + \",\";\n"
          "  writeln(\"two \", two[2][1].b, \" \", two[1].size, \" \", two[2], \" \", keys);\n"
          "}\nminimize x;\nsubject to { x >= 0; }\n",
          false);
  EXPECT_NE(out.find("one 3 x 2 [<1 \"x\"> <3 \"y\">]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("two r 2 [<3 \"r\"> <4 \"s\">] 1,2,\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

}  // namespace
