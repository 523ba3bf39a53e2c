// The solver object in scripts: its method table (statistics, MIP starts, branching, pool filters,
// cuts, presolve, range bounds, configurations), its parameters by name and by number and their
// listing, with the errors of each refusal.
#include <string>

#include "script_test_support.h"

namespace {

class ScriptSolverTest : public KivQelScriptTest {};

// The best solution takes x[1] and x[2], which fill the capacity of 5 and earn 2 + 3. With x[1] at
// 1, lim leaves 7 for y, so the objective is 12. Taking x[3] would need x[1] too, and their weight
// of 6 does not fit.
const char* const Knapsack =
    "range R = 1..3;\n"
    "float w[R] = [2, 3, 4];\n"
    "dvar int x[R] in 0..1;\n"
    "dvar float+ y in 0..10;\n"
    "maximize sum(i in R) (i + 1) * x[i] + y;\n"
    "subject to { cap: sum(i in R) w[i] * x[i] <= 5; lim: y + x[1] <= 8; odd: x[1] == 1 || x[3] == 0; }\n";

TEST_F(ScriptSolverTest, ParametersAreReadWrittenAndListedByNameAndByNumber) {
  const std::string out = run(std::string(Knapsack) +
                              "execute {\n"
                              "  var s = \"\"; for (var p in sorvo) s += p + \";\"; writeln(\"[\", s, \"]\");\n"
                              "  sorvo.TimeLimit = 100; sorvo.NODELIMIT = 2.9; sorvo.RootAlg = 2;\n"
                              "  s = \"\"; for (var p in sorvo) s += p + \";\"; writeln(\"[\", s, \"]\");\n"
                              "  writeln(sorvo.timelimit, \" \", sorvo.nodelimit, \" \", sorvo.rootalg, \" \",\n"
                              "          sorvo.params[1039], \" \", sorvo.params[1030]);\n"
                              "  sorvo.params[1039] = 5; sorvo.params[1030] = false; sorvo.params[1064] = \".\";\n"
                              "  writeln(sorvo.timelimit, \" \", sorvo.params[1030], \" \", sorvo.params, \" \",\n"
                              "          sorvo.params == sorvo.params, \" \", typeof sorvo.params);\n"
                              "  var all = 0; var roots = 0;\n"
                              "  for (var p in sorvo._all) { all++; if (p == \"rootalg\") roots++; }\n"
                              "  writeln(all > 20, \" \", roots);\n"
                              "}\n");
  // Looping over the solver object lists only changed parameters, so nothing appears before the
  // first assignment.
  EXPECT_NE(out.find("[]\n"), std::string::npos) << out;
  // Setting the root algorithm sets the three parameters that list as "rootalg".
  EXPECT_NE(out.find("[timelimit;rootalg;rootalg;nodelimit;rootalg;]\n"), std::string::npos) << out;
  // Names work in any case, and 2.9 is cut to 2 for the node limit. The last two values are read
  // by number and show that 1039 is the same parameter as timelimit.
  EXPECT_NE(out.find("100 2 2 100 1\n"), std::string::npos) << out;
  // The 5 was written by number and is read by name, and false is stored as 0. Comparing params
  // with itself gives false, so two reads of it do not count as the same object.
  EXPECT_NE(out.find("5 0 [access to SORVO parameters by number] false KivQelScriptHSorvoParamsByNumber\n"),
            std::string::npos)
      << out;
  // The full list repeats "rootalg" once for each of the three parameters that carry this name.
  EXPECT_NE(out.find("true 3\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(ScriptSolverTest, MethodsQueryTheSolverAfterASolve) {
  const std::string out = run(
      std::string(Knapsack) +
      "execute {\n"
      "  writeln(sorvo.getObjValue(), \" \", sorvo.getNrows(), \" \", sorvo.getNcols(), \" \", sorvo.isMIP(),\n"
      "          \" \", sorvo.isQC(), \" \", sorvo.isQO(), \" \", sorvo.getNQCs(), \" \", sorvo.getNSOSs());\n"
      "  writeln(sorvo.getSolvedTime(1, 2), \" \", sorvo.getNfilters(), \" \", sorvo.hasVMConfig(), \" \",\n"
      "          sorvo.getAX(cap), \" \", sorvo.getInfeasibility(cap), \" \", sorvo.getInfeasibility(y), \" \",\n"
      "          sorvo.isPrimalFeasible(), \" \", sorvo.getNintVars(), \" \", sorvo.status == "
      "sorvo.getSorvoStatus());\n"
      "  writeln(sorvo.getLb(lim), \" \", sorvo.getUb(lim), \" \", sorvo.getObjValue(0), \" \", sorvo.getBoundSA(y),\n"
      "          \" \", sorvo.getReducedCosts(), \" \", sorvo.getNbarrierIterations() >= 0);\n"
      "}\n");
  // The model declares four variables and two linear constraints; the disjunction odd accounts for
  // the remaining column and two rows.
  EXPECT_NE(out.find("12 4 5 true false false 0 0\n"), std::string::npos) << out;
  // The 5 is the weight used in cap, 2 + 3. The expected text stops before the number of integer
  // variables, which this test leaves open.
  EXPECT_NE(out.find("0 0 0 5 0 0 true "), std::string::npos) << out;
  // lim has only an upper bound, so its lower one reads as -Infinity. Bound sensitivity and
  // reduced costs belong to continuous problems and come back as undefined for this integer model.
  EXPECT_NE(out.find(" true\n-Infinity 8 12 undefined undefined true\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(ScriptSolverTest, BranchingStartsFiltersAndBoundsChangeTheSolver) {
  const std::string out =
      run(std::string(Knapsack) +
          "execute {\n"
          "  sorvo.setPriority(x[2], 2.6); sorvo.setDirection(x[2], \"BranchDown\");\n"
          "  writeln(sorvo.getPriority(x[2]), \" \", sorvo.getDirection(x[2]), \" \", x[2].priority);\n"
          "  sorvo.delPriority(x[2]); sorvo.delDirections(x);\n"
          "  writeln(sorvo.getPriority(x[2]), \" \", sorvo.getDirection(x[2]));\n"
          "  var vs = new Array(); vs[0] = x[1]; vs[1] = x[2]; var ws = new Array(); ws[0] = 5; ws[1] = 7;\n"
          "  sorvo.setPriorities(vs, ws); writeln(sorvo.getPriority(x[1]), \" \", x[2].priority);\n"
          "  var vals = new Array(); vals[0] = 1; vals[1] = 0;\n"
          "  writeln(sorvo.addMIPStart(vs, vals), \" \", sorvo.addMIPStart(vs, vals, \"MIPStartRepair\", \"two\"));\n"
          "  sorvo.changeMIPStart(0, vs, vals, \"MIPStartSolveMIP\");\n"
          "  var isSet = new Array(); isSet[0] = 0; isSet[1] = 0;\n"
          "  writeln(sorvo.getMIPStart(0, vs, vals, isSet), \" \", sorvo.getMIPStartName(1), \" \",\n"
          "          sorvo.getNMIPStarts());\n"
          "  sorvo.deleteMIPStarts(0); writeln(sorvo.getNMIPStarts(), \" \", sorvo.getMIPStartIndex(\"two\"));\n"
          "  sorvo.addRangeFilter(0, 1, vs, ws); sorvo.addDiversityFilter(0, 2, vs, ws, vals, \"d\");\n"
          "  writeln(sorvo.getNfilters());\n"
          "  sorvo.setLb(lim, 2); sorvo.setUb(lim, 6); writeln(lim.LB, \" \", lim.UB);\n"
          "  sorvo.setBounds(lim, 1.5, 7); writeln(sorvo.getLb(lim), \" \", sorvo.getUb(lim));\n"
          "  var cs = new Array(); cs[0] = lim; var lo = new Array(); lo[0] = 0; var hi = new Array(); hi[0] = 9;\n"
          "  sorvo.setArrayBounds(cs, lo, hi); sorvo.setArrayUbs(cs, lo); writeln(lim.LB, \" \", lim.UB);\n"
          "  sorvo.conversion(y, \"KIVINT\", \"yint\"); sorvo.freePresolve(); sorvo.clearCuts();\n"
          "  sorvo.clearUserCuts(); writeln(sorvo.delVMConfig(), \" \", sorvo.protectVariables(vs));\n"
          "}\n");
  // A priority is rounded, so 2.6 becomes 3, unlike the node limit, which is cut. The variable's
  // own property shows the same value as the solver's method.
  EXPECT_NE(out.find("3 BranchDown 3\n"), std::string::npos) << out;
  // Deleting brings back the defaults, priority 0 and BranchGlobal. delDirections is given the
  // whole array x here, delPriority a single variable.
  EXPECT_NE(out.find("0 BranchGlobal\n"), std::string::npos) << out;
  EXPECT_NE(out.find("5 7\n"), std::string::npos) << out;
  // addMIPStart answers the index of the new start, counted from 0.
  EXPECT_NE(out.find("0 1\n"), std::string::npos) << out;
  // getMIPStart answers the effort of start 0, which is the one changeMIPStart had just set.
  EXPECT_NE(out.find("MIPStartSolveMIP two 2\n"), std::string::npos) << out;
  // Removing start 0 moves the later ones down, so "two" goes from index 1 to 0. An index kept
  // from before a deletion is no longer valid.
  EXPECT_NE(out.find("1 0\n"), std::string::npos) << out;
  // Written as one text so that the lines must follow each other. The last pair is 0 0 because
  // setArrayUbs is given lo, whose 0 replaces the upper bound 9.
  EXPECT_NE(out.find("2\n2 6\n1.5 7\n0 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("undefined null\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(ScriptSolverTest, RefusalsReportTheirErrors) {
  // Statements that need the constraints run after the solve; the others before.
  struct Case {
    // Decides where the block goes in the model text, and is also passed to run as its second
    // argument.
    bool afterSolve;
    const char* statement;
    const char* error;
  } cases[] = {
      {false, "sorvo.getNrows(1);", "too many arguments"},
      {false, "sorvo.getMIPStart(0, 1);", "not enough arguments"},
      {false, "sorvo.basicPresolve(x, x);", "not enough arguments"},
      {false, "sorvo.status = 3;", "cannot set the 'status' property"},
      {false, "sorvo.getNrows = 3;", "cannot set the 'getNrows' property"},
      {false, "sorvo.params = 3;", "cannot set the 'params' property"},
      {false, "sorvo.params[\"a\"];", "cannot convert to an integer"},
      {false, "sorvo.params[99999] = 1;", "SORVO parameter \"99999\" does not exist."},
      {false, "sorvo.params[1039] = \"abc\";", "Wrong value type for SORVO parameter \"1039\"."},
      {false, "sorvo.timelimit = -5;", "SORVO exception: Error 1014: Parameter value too small.: timelimit -5"},
      {false, "sorvo.addMIPStart(x, w, \"fast\");", "unknown MIP start effort"},
      {false, "sorvo.conversion(y, \"KIVREAL\");", "unknown conversion type"},
      {true, "sorvo.getPriority(cap);", "not of type 'KivNumVar'"},
      {true, "sorvo.getAX(y);", "not of type 'KivConstraint'"},
      {true, "sorvo.getLb(odd);", "\"getLb\" cannot be used here."},
      {true, "sorvo.setBounds(odd, 1, 2);", "\"setBounds\" cannot be used here."},
      {true,
       "var cs = new Array(); cs[0] = lim; cs[1] = odd; var a = new Array(); a[0] = 1; a[1] = 2;"
       " sorvo.setArrayLbs(cs, a);",
       "Incorrect constraint array"},
  };
  const std::string model(Knapsack);
  // Cutting the text at the objective puts the block after the declarations, so its statements can
  // name x, y and w but none of the constraints.
  const std::size_t objective = model.find("maximize");
  for (const Case& c : cases) {
    const std::string block = std::string("execute { ") + c.statement + " writeln(\"not reached\"); }\n";
    const std::string text =
        c.afterSolve ? model + block : model.substr(0, objective) + block + model.substr(objective);
    const std::string out = run(text, c.afterSolve);
    // For odd, a disjunction with no single range, the bound methods are refused; one such element
    // is enough to refuse a whole array. The message for timelimit -5 carries the solver's own
    // error number, followed by the parameter and the value.
    EXPECT_NE(out.find(c.error), std::string::npos) << c.statement << "\n" << out;
    EXPECT_EQ(out.find("not reached"), std::string::npos) << c.statement << "\n" << out;
  }
}

}  // namespace
