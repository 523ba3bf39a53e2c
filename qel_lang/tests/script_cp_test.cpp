// The CP solver object in scripts: "param" by name and value name, refusals, the listing of
// parameters and information, objective values, the main block that searches solution by solution,
// the solver a main block constructs, the factory with its catalog functions, selectors and phases,
// and the starting point.
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kiv/map.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/solution.h"
#include "kivqel/private/element_table.h"
#include "script_test_support.h"
#include "zovp/solver/information.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/solver/stage_entries.h"

namespace {

// Brute force: the placements of n queens on an n x n board, none attacking another.
int countQueens(int n) {
  std::vector<int> rows;
  std::function<int()> place = [&]() -> int {
    const int column = static_cast<int>(rows.size());
    if (column == n) return 1;
    int found = 0;
    for (int r = 0; r < n; ++r) {
      bool free = true;
      for (int c = 0; c < column && free; ++c)
        free = rows[c] != r && rows[c] - r != column - c && r - rows[c] != column - c;
      if (!free) continue;
      rows.push_back(r);
      found += place();
      rows.pop_back();
    }
    return found;
  };
  return place();
}

// n queens, the diagonals as auxiliary variables.
std::string queens(const std::string& n, const std::string& rest) {
  return "using CP;\nint n = " + n +
         ";\nrange R = 1..n;\ndvar int q[R] in R;\ndvar int up[R] in 2..2*n;\ndvar int down[R] in 1-n..n-1;\n"
         "subject to {\n  allDifferent(q); allDifferent(up); allDifferent(down);\n"
         "  forall(i in R) { up[i] == q[i] + i; down[i] == q[i] - i; }\n}\n" +
         rest;
}

// The script with the model's array x read where it is used (a script variable would hold the
// model array's value past the end of the interpreter).
std::string withModelArrays(const std::string& script) {
  std::string out;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const bool word = script[i] == 'x' && (i == 0 || !std::isalnum(static_cast<unsigned char>(script[i - 1]))) &&
                      (i + 1 == script.size() || !std::isalnum(static_cast<unsigned char>(script[i + 1])));
    out += word ? std::string("thisQelModel.x") : std::string(1, script[i]);
  }
  return out;
}

class ScriptCpTest : public KivQelScriptCpTest {
protected:
  void TearDown() override {
    for (const std::filesystem::path& file : files_) std::filesystem::remove(file);
    KivQelScriptCpTest::TearDown();
  }

  // Generates (execute blocks run), solves and post-processes; the text written meanwhile.
  std::string runCp(const std::string& text, bool solve = true) {
    out_.str("");
    KivQelModelI* model = makeCpModel(text);
    try {
      model->generate();
      if (solve && cp_.solve()) model->postProcess();
    } catch (const KivException& e) {
      out_ << "[raised] " << e.getMessage() << "\n";
    }
    return out_.str();
  }

  std::string runCpMain(const std::string& text) { return runMain(makeCpModel(text)); }

  std::string write(const std::string& name, const std::string& text) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("cpscript_" + std::to_string(::getpid()) + "_" + name);
    std::ofstream(file) << text;
    files_.push_back(file);
    return file.string();
  }

  double param(const char* name) {
    const ZovParamRecord* record = cp_.getImpl()->getParameters()->getParameterByName(name);
    EXPECT_NE(record, nullptr) << name;
    return record != nullptr ? cp_.getParameterValue(record->id) : -1;
  }
  double valueNamed(const char* name) {
    double value = -1;
    EXPECT_TRUE(cp_.getImpl()->getParameters()->getValueByName(name, value)) << name;
    return value;
  }

  std::vector<std::filesystem::path> files_;
};

// A model whose execute block (before the constraints) runs while it is generated.
std::string small(const std::string& block) {
  return "using CP;\ndvar int x in 0..3;\nexecute {\n" + block + "}\nsubject to { x >= 1; }\n";
}

TEST_F(ScriptCpTest, ParametersAreReadAndSetByNameInAnyLetterCase) {
  const std::string out = runCp(small("  cp.param.TimeLimit = 12.5;\n"
                                      "  writeln(\"limit \", cp.param.TimeLimit + 0, \" \", cp.param.timelimit + 0);\n"
                                      "  cp.param.logverbosity = \"qUIET\";\n"
                                      "  writeln(\"verbosity \", cp.param.LogVerbosity);\n"
                                      "  cp.param.SearchType = \"DepthFirst\";\n"
                                      "  writeln(\"same \", cp.param == cp.param, \" \", cp.info == cp.info);\n"
                                      "  writeln(\"shown \", cp.param, \" \", cp.info);\n"),
                                false);
  EXPECT_NE(out.find("limit 12.5 12.5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("verbosity Quiet\n"), std::string::npos) << out;
  EXPECT_NE(out.find("same true true\n"), std::string::npos) << out;
  EXPECT_NE(out.find("shown [access to KivCP parameters] [access to KivCP informations]\n"), std::string::npos) << out;
  EXPECT_EQ(param("TimeLimit"), 12.5);
  EXPECT_EQ(param("LogVerbosity"), valueNamed("Quiet"));
  EXPECT_EQ(param("SearchType"), valueNamed("DepthFirst"));
}

TEST_F(ScriptCpTest, RefusedValuesLeaveTheParameterAsItWas) {
  struct Case {
    const char* assignment;
    const char* expected;
  };
  const Case cases[] = {
      {"cp.param.LogVerbosity = \"Loud\";", "CP parameter LogVerbosity cannot take the value Loud."},
      {"cp.param.TimeLimit = -5;", "CP exception: "},
      {"cp.param.NoSuchParameter = 3;", "NoSuchParameter"},
  };
  const double verbosity = param("LogVerbosity");
  const double limit = param("TimeLimit");
  for (const Case& c : cases) {
    const std::string out = runCp(small(std::string("  ") + c.assignment + "\n"), false);
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.assignment << "\n" << out;
    EXPECT_EQ(param("LogVerbosity"), verbosity) << c.assignment;
    EXPECT_EQ(param("TimeLimit"), limit) << c.assignment;
  }
}

TEST_F(ScriptCpTest, IterationListsChangedParametersEveryParameterAndEveryInformation) {
  const std::string listing =
      "  var s = \"\"; for (var p in cp.param) s += p + \",\"; writeln(\"changed [\", s, \"]\");\n"
      "  var n = 0; for (var p in cp.param._all) n++; writeln(\"all \", n);\n"
      "  var i = 0; var first = \"\"; for (var p in cp.info) { if (i == 0) first = p; i++; }\n"
      "  writeln(\"infos \", i, \" \", first);\n";
  const std::string fresh = runCp(small(listing), false);
  int visible = 0;
  for (ZovParamIterator it(cp_.getImpl(), false); it.ok(); ++it) ++visible;
  int infos = 0;
  const ZovInfoManager* table = cp_.getImpl()->getInformation();
  for (KivInt id = table->firstId(); id >= 0; id = table->nextId(id)) ++infos;
  EXPECT_EQ(infos, 32);
  EXPECT_NE(fresh.find("changed []\n"), std::string::npos) << fresh;
  EXPECT_NE(fresh.find("all " + std::to_string(visible) + "\n"), std::string::npos) << fresh;
  EXPECT_NE(fresh.find("infos 32 " + std::string(table->getInfo(table->firstId())->name) + "\n"), std::string::npos)
      << fresh;
  const std::string changed = runCp(small("  cp.param.Workers = 1;\n  cp.param.workers = 1;\n" + listing), false);
  EXPECT_NE(changed.find("changed [Workers,]\n"), std::string::npos) << changed;
}

TEST_F(ScriptCpTest, InformationAndObjectiveValuesAfterASolve) {
  const std::string out = runCp(
      "using CP;\ndvar int x[1..3] in 0..9;\nminimize x[1] + 2 * x[2] + x[3];\n"
      "subject to { x[1] + x[2] >= 4; x[3] != 0; x[2] <= 1; }\n"
      "execute {\n"
      "  writeln(\"objective \", cp.hasObjective(), \" \", cp.getObjValue(), \" \", cp.getObjValue(0), \" \",\n"
      "          cp.getObjValue(1), \" \", cp.getObjValue(-1), \" \", cp.getNumberOfObjValues());\n"
      "  writeln(\"criteria \", cp.info.NumberOfCriteria, \" fails \", cp.info.numberoffails, \" workers \",\n"
      "          cp.info.EffectiveWorkers);\n"
      "}\n");
  // Enumerated: x2 = 1, x1 = 3, x3 = 1 gives 6; x2 = 0 needs x1 >= 4, 4 + 1 = 5.
  EXPECT_NE(out.find("objective true 5 5 null null 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("criteria 1 fails " + std::to_string(static_cast<long long>(cp_.getImpl()->getInfoValue(2))) +
                     " workers " + std::to_string(static_cast<long long>(cp_.getImpl()->getInfoValue(16))) + "\n"),
            std::string::npos)
      << out;
  const std::string none = runCp(
      "using CP;\ndvar int x in 0..3;\nsubject to { x >= 1; }\n"
      "execute { writeln(\"plain \", cp.hasObjective(), \" \", cp.getObjValue(), \" \", "
      "cp.getNumberOfObjValues(), \" \", cp.getObjValue(0)); }\n");
  EXPECT_NE(none.find("plain false null 0 null\n"), std::string::npos) << none;
  const std::string wrong = runCp(small("cp.getObjValue(1, 2);\n"), false);
  EXPECT_NE(wrong.find("too many arguments"), std::string::npos) << wrong;
}

TEST_F(ScriptCpTest, MainBlockCountsTheSolutionsOfEightQueensByNext) {
  const std::string out =
      runCpMain(queens("8",
                       "main {\n  thisQelModel.generate();\n  cp.param.SearchType = \"DepthFirst\";\n"
                       "  cp.param.Workers = 1;\n  var count = 0;\n  cp.startNewSearch();\n  while (cp.next()) "
                       "count++;\n  cp.endSearch();\n"
                       "  writeln(\"count \", count, \" status \", cp.status);\n}\n"));
  EXPECT_NE(out.find("count " + std::to_string(countQueens(8)) + " status "), std::string::npos) << out;
  EXPECT_EQ(countQueens(8), 92);
  // The same search through the solver object's own interface.
  long counted = 0;
  cp_.startNewSearch();
  while (cp_.next()) ++counted;
  cp_.endSearch();
  EXPECT_EQ(counted, 92);
}

TEST_F(ScriptCpTest, MainBlockDrivesASolverItConstructsOverAModelFile) {
  const std::string model = write("queens.mod", queens("...", ""));
  const std::string data = write("queens.dat", "n = 6;\n");
  const std::string out = runCpMain(
      "using CP;\ndvar int y in 0..1;\nmain {\n"
      "  var solver = new KivCP();\n  solver.exportModel(\"unattached.ksr\");\n  writeln(\"went on\");\n}\n");
  // Without a model of the language the call is not handled: nothing is written.
  EXPECT_NE(out.find("went on\n"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists("unattached.ksr")) << out;
  const std::string exported = write("queens.ksr", "");
  std::filesystem::remove(exported);
  const std::string run = runCpMain(
      "using CP;\ndvar int y in 0..1;\nmain {\n"
      "  var source = new KivQelModelSource(\"" +
      model +
      "\");\n  var def = new KivQelModelDefinition(source);\n"
      "  var solver = new KivCP();\n  var m = new KivQelModel(def, solver);\n"
      "  m.addDataSource(new KivQelDataSource(\"" +
      data +
      "\"));\n  m.generate();\n  solver.param.SearchType = \"DepthFirst\";\n  solver.param.Workers = 1;\n"
      "  writeln(\"fresh \", solver.param == solver.param);\n  solver.exportModel(\"" +
      exported +
      "\");\n"
      "  var count = 0;\n  solver.startNewSearch();\n  while (solver.next()) count++;\n  solver.endSearch();\n"
      "  writeln(\"count \", count, \" solved \", solver.solve());\n"
      "  solver.clearStartingPoint();\n  solver.clearModel();\n  m.generate();\n"
      "  writeln(\"again \", solver.solve());\n"
      "  m.end();\n  solver.end();\n"
      "  writeln(\"after \", solver.status);\n}\n");
  EXPECT_NE(run.find("count " + std::to_string(countQueens(6)) + " solved true\n"), std::string::npos) << run;
  EXPECT_NE(run.find("fresh false\n"), std::string::npos) << run;
  EXPECT_NE(run.find("again true\n"), std::string::npos) << run;
  EXPECT_NE(run.find("reference to a deleted object"), std::string::npos) << run;
  EXPECT_TRUE(std::filesystem::exists(exported)) << run;
}

TEST_F(ScriptCpTest, SolversOfTheScriptsEnvironmentEndWithItUnlessTheScriptEndsThem) {
  flags_ = {{"mainNewEngineEnv", false}, {"mainEndEnabled", false}};
  const std::string kept = runCpMain(
      "using CP;\ndvar int y in 0..1;\nmain {\n  var solver = new KivCP();\n  solver.param.TimeLimit = 3;\n"
      "  var other = new KivCP();\n  writeln(\"limit \", solver.param.TimeLimit + 0, \" \", other.status);\n"
      "  solver.end();\n  writeln(\"detached\");\n  solver.status;\n}\n");
  EXPECT_NE(kept.find("limit 3 "), std::string::npos) << kept;
  EXPECT_NE(kept.find("detached\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("reference to a deleted object"), std::string::npos) << kept;
  flags_ = {{"mainNewEngineEnv", false}};
  const std::string ended = runCpMain(
      "using CP;\ndvar int y in 0..1;\nmain {\n  var solver = new KivCP();\n  solver.end();\n"
      "  writeln(\"ended\");\n}\n");
  EXPECT_NE(ended.find("ended\n"), std::string::npos) << ended;
  EXPECT_EQ(ended.find("ERROR"), std::string::npos) << ended;
}

TEST_F(ScriptCpTest, TheFlowModelsOwnSolverIsNotEnded) {
  const std::string out = runCpMain(
      "using CP;\ndvar int x in 0..3;\nsubject to { x >= 1; }\n"
      "main {\n  thisQelModel.generate();\n  cp.end();\n  writeln(\"ended\");\n"
      "  cp.solve();\n}\n");
  EXPECT_NE(out.find("cannot end itself"), std::string::npos) << out;
  EXPECT_NE(out.find("ended\n"), std::string::npos) << out;
  EXPECT_NE(out.find("reference to a deleted object"), std::string::npos) << out;
  EXPECT_TRUE(cp_.solve());
}

// Three variables all different over 0..2: the first solution of a depth-first search in the
// variables' order shows which values the phase tries first.
constexpr const char* Permutation = "using CP;\ndvar int x[1..3] in 0..2;\nsubject to { allDifferent(x); }\n";

TEST_F(ScriptCpTest, APhaseBuiltInAScriptDrivesTheNextSolve) {
  const std::string out =
      runCpMain(std::string(Permutation) +
                "main {\n  thisQelModel.generate();\n  cp.param.SearchType = \"DepthFirst\";\n"
                "  cp.param.Workers = 1;\n  var f = cp.factory;\n"
                "  var largest = f.searchPhase(thisQelModel.x, f.selectSmallest(f.varIndex(thisQelModel.x)), "
                "f.selectLargest(f.value()));\n"
                "  cp.setSearchPhases(largest);\n"
                "  cp.solve();\n  writeln(\"largest \", thisQelModel.x[1], thisQelModel.x[2], thisQelModel.x[3]);\n"
                "  cp.setSearchPhases();\n"
                "  cp.solve();\n  writeln(\"default \", thisQelModel.x[1], thisQelModel.x[2], thisQelModel.x[3]);\n"
                "  cp.solve(largest);\n  writeln(\"call \", thisQelModel.x[1], thisQelModel.x[2], thisQelModel.x[3]);\n"
                "  cp.solve();\n  writeln(\"again \", thisQelModel.x[1], thisQelModel.x[2], thisQelModel.x[3]);\n"
                "  cp.solve(f.searchPhase(thisQelModel.x, new Array(f.selectSmallest(f.domainSize()), "
                "f.selectLargest(f.varIndex(thisQelModel.x))), f.selectLargest(f.value())));\n"
                "  writeln(\"ties \", thisQelModel.x[1], thisQelModel.x[2], thisQelModel.x[3]);\n"
                "  cp.setSearchPhases(largest, 3);\n}\n");
  EXPECT_NE(out.find("largest 210\n"), std::string::npos) << out;
  EXPECT_NE(out.find("call 210\n"), std::string::npos) << out;
  // Equal domain sizes leave the choice to the largest index: x[3] takes 2, then x[2] 1.
  EXPECT_NE(out.find("ties 012\n"), std::string::npos) << out;
  // Without phases the default search runs, the same before and after a call with its own phases.
  const std::size_t before = out.find("default ");
  const std::size_t after = out.find("again ");
  ASSERT_NE(before, std::string::npos) << out;
  ASSERT_NE(after, std::string::npos) << out;
  EXPECT_EQ(out.substr(before + 8, 4), out.substr(after + 6, 4)) << out;
  EXPECT_NE(out.find("not of type 'KivSearchPhase'"), std::string::npos) << out;
  EXPECT_EQ(cp_.getImpl()->getSearchPhases()->getSize(), 0);
}

TEST_F(ScriptCpTest, AMainBlockHoldsModelArraysAndTheFactory) {
  for (int run = 0; run < 2; ++run) {
    const std::string out = runCpMain(std::string(Permutation) +
                                      "main {\n  thisQelModel.generate();\n  var x = thisQelModel.x;\n"
                                      "  var f = cp.factory;\n  cp.setSearchPhases(f.searchPhase(x));\n"
                                      "  writeln(\"solved \", cp.solve(), \" \", x[1] + x[2] + x[3]);\n}\n");
    EXPECT_NE(out.find("solved true 3\n"), std::string::npos) << out;
  }
}

TEST_F(ScriptCpTest, FactoryMethodsAndCatalogFunctions) {
  struct Case {
    const char* script;
    const char* expected;
  };
  const Case cases[] = {
      {"writeln(f.DomainSize);", "[access to CP factory method domainSize()]\n"},
      {"writeln(f.varIndex);", "[access to CP factory methods varIndex(dvar int[ ]), varIndex(dvar int[ ],int)]\n"},
      {"writeln(f.explicitValueEval);",
       "[access to CP factory methods explicitValueEval(int[],int[]), explicitValueEval(int[],int[],float), "
       "explicitValueEval(int[],float[]), explicitValueEval(int[],float[],float)]\n"},
      {"writeln(f.selectSmallest(f.domainSize()), f.selectLargest(2, f.value()));",
       "[a KivVarSelector][a KivValueSelector]\n"},
      {"writeln(f.selectRandomVar(), f.selectRandomValue(), f.searchPhase(x));",
       "[a KivVarSelector][a KivValueSelector][a KivSearchPhase]\n"},
      {"f.searchPhase(x, f.selectSmallest(f.value()), f.selectSmallest(f.domainSize()));",
       "not of type 'KivVarSelector'"},
      {"f.selectSmallest(0, f.domainSize());", "minNumber must be greater than 0"},
      {"f.selectSmallest(f.selectRandomVar());", "not of type 'KivCP_eval'"},
      {"f.localImpact(2);", "Wrong arguments for CP function localImpact."},
      {"f.varIndex();", "CP function varIndex takes arguments."},
      {"f.explicitVarEval(x, thisQelModel.w);", "Dimensionnal problem with arrays for selectors."},
      {"writeln(f.explicitVarEval(x, thisQelModel.v), f.explicitValueEval(thisQelModel.v, thisQelModel.v, 1));",
       "[a KivCP_eval][a KivCP_eval]\n"},
      {"f.explicitVarEval(x, new Array(1, 2, 3));", "Wrong argument for a CP function."},
      {"f.searchPhase(\"abc\");", "A search phase needs an array of dvar, not string."},
      {"f.searchPhase(thisQelModel.v);", "An array of dvar was expected, not KivMap."},
      {"f.searchPhase(f.selectRandomVar());", "A search phase needs an array of dvar, not KivVarSelector."},
      {"f.selectRandomVar(1);", "too many arguments"},
      {"f.searchPhase(new Array(x[1], new Array(x[2], 4)));", "A search phase needs an array of dvar, not number."},
      {"f.searchPhase(new Array(x[1], new Array(x[2])));", "An array of dvar was expected, not object."},
      {"writeln(f.searchPhase(new Array(x[3], x[1]), new Array(f.selectSmallest(f.domainSize()), "
       "f.selectLargest(f.varIndex(x))), f.selectRandomValue()));",
       "[a KivSearchPhase]\n"},
      {"f.noSuchName = 1;", "cannot set the 'noSuchName' property"},
      {"writeln(f.noSuchName);", "unknown property 'noSuchName'"},
      {"f.searchPhase();", "not enough arguments"},
      {"var n = 0, l = 0, e = 0; for (var p in f) { n++; if (p == \"localImpact\") l++; "
       "if (p == \"explicitVarEval\") e++; } writeln(\"names \", n, \" \", l, \" \", e);",
       "names 32 2 4\n"},
  };
  for (const Case& c : cases) {
    const std::string out = runCpMain(std::string(Permutation) +
                                      "int v[i in 1..3] = 4 - i;\nint w[i in 2..4] = i;\n"
                                      "main {\n  thisQelModel.generate();\n  var f = cp.factory;\n  " +
                                      withModelArrays(c.script) + "\n}\n");
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.script << "\n" << out;
  }
}

TEST_F(ScriptCpTest, AStartingPointIsFilledAndHandedToTheSolver) {
  const std::string out = runCpMain(
      std::string(Permutation) +
      "main {\n  thisQelModel.generate();\n  var s = new KivQelCPSolution();\n"
      "  s.setValue(thisQelModel.x[1], 2);\n  s.setMin(thisQelModel.x[2], 0);\n  s.setMax(thisQelModel.x[2], 1);\n"
      "  cp.setStartingPoint(s);\n  writeln(\"solved \", cp.solve());\n  cp.clearStartingPoint();\n"
      "  s.setPresence(thisQelModel.x[1], 3);\n}\n");
  EXPECT_NE(out.find("solved true\n"), std::string::npos) << out;
  EXPECT_NE(out.find("A solution has no method setPresence."), std::string::npos) << out;
  const std::string wrong =
      runCpMain(std::string(Permutation) + "main {\n  thisQelModel.generate();\n  cp.setStartingPoint(3);\n}\n");
  EXPECT_NE(wrong.find("not of type 'KivQelMain.KivQelCPSolution'"), std::string::npos) << wrong;
}

// The interval forms of a starting point copy another model's interval solution: presence, start
// and end of one interval, and of a map of intervals position by position. The model's own solved
// intervals stand for the other model; the starting point handed to the solver holds the copies.
TEST_F(ScriptCpTest, AStartingPointCopiesIntervalSolutions) {
  const std::string out = runCpMain(
      "using CP;\ndvar interval a in 0..20 size 3;\ndvar interval b[1..2] in 0..20 size 2;\n"
      "dvar interval c in 0..20 size 3;\ndvar interval d[1..2] in 0..20 size 2;\n"
      "dvar interval o optional in 0..20 size 1;\ndvar interval p optional in 0..20 size 1;\n"
      "dvar interval q optional in 0..20 size 1;\n"
      "subject to {\n  startOf(a) == 4;\n  startOf(b[1]) == 7;\n  startOf(b[2]) == 11;\n  presenceOf(o) == 0;\n"
      "  endOf(c) <= 20;\n  endOf(d[1]) <= 20;\n  endOf(d[2]) <= 20;\n  endOf(p) <= 20;\n  endOf(q) <= 20;\n}\n"
      "main {\n  thisQelModel.generate();\n  cp.param.Workers = 1;\n  cp.solve();\n"
      "  var s = new KivQelCPSolution();\n"
      "  s.setStartMin(thisQelModel.c, thisQelModel.a);\n  s.setEnd(thisQelModel.c, thisQelModel.a);\n"
      "  s.setValue(thisQelModel.d, thisQelModel.b);\n  s.setValue(thisQelModel.p, thisQelModel.o);\n"
      "  s.setPresence(thisQelModel.q, thisQelModel.a);\n"
      "  cp.setStartingPoint(s);\n  writeln(\"copied\");\n"
      "  s.setMin(thisQelModel.c, thisQelModel.a);\n}\n");
  ASSERT_NE(out.find("copied\n"), std::string::npos) << out;
  const KivSolutionI* start = ZovGetStartingPoint(cp_.getImpl()->getDefaultSearch());
  ASSERT_NE(start, nullptr);
  auto interval = [&](const char* name) {
    return KivIntervalVar(static_cast<KivIntervalVarI*>(
        static_cast<KivExtractableI*>(models_.back()->getElementTable()->find(name)->getObject())));
  };
  auto cell = [&](const char* name, KivInt i) {
    auto* map = static_cast<KivMapI*>(models_.back()->getElementTable()->find(name)->getObject());
    return KivIntervalVar(static_cast<KivIntervalVarI*>(map->getAtAbsoluteIndex(i).getExtractable()));
  };
  const KivSolution solution(const_cast<KivSolutionI*>(start));
  // The start minimum and the end of a: [4, 7).
  EXPECT_EQ(solution.getStartMin(interval("c")), 4);
  EXPECT_EQ(solution.getEndMin(interval("c")), 7);
  // Presence, start and end of b, position by position.
  for (KivInt i = 0; i < 2; ++i) {
    EXPECT_TRUE(solution.isPresent(cell("d", i))) << i;
    EXPECT_EQ(solution.getStartMin(cell("d", i)), i == 0 ? 7 : 11) << i;
    EXPECT_EQ(solution.getStartMax(cell("d", i)), i == 0 ? 7 : 11) << i;
    EXPECT_EQ(solution.getEndMin(cell("d", i)), i == 0 ? 9 : 13) << i;
  }
  // An absent interval makes its copy absent; a present one makes it present.
  EXPECT_TRUE(solution.isAbsent(interval("p")));
  EXPECT_TRUE(solution.isPresent(interval("q")));
  // An interval's value has no bound form.
  EXPECT_NE(out.find("A solution has no method setMin."), std::string::npos) << out;
}

}  // namespace
