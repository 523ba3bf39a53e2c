// Sums whose innermost generator counts a range or the rows of a tuple set, generated twice by a
// script from one definition with the data changed in between: the ranges' and the set's lengths
// and an item the sums read differ in the second generation, which must read them as they are then.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "script_test_support.h"

namespace {

class SumRunsScriptTest : public KivQelScriptTest {
protected:
  void TearDown() override {
    std::filesystem::remove(modelFile_);
    KivQelScriptTest::TearDown();
  }
  std::filesystem::path modelFile_ =
      std::filesystem::temp_directory_path() / ("sum_runs_" + std::to_string(::getpid()) + ".mod");
};

// A triangular transportation LP: plant p serves markets p..n, every market needs 1, each plant
// ships at most cap[p]. The runs of the inner sums are n - p + 1 values long (the objective's,
// the capacities') and m long (the demands'). Optima checked with glpsol on the same model in
// GMPL: n = 3: z11 + z22 + z23 = 1 + 3 + 2 = 6; then n = 4 and cost[2][3] = 7: z11 + z22 + z33 +
// z34 = 1 + 3 + 5 + 1 = 10.
constexpr const char* TriangleModel =
    "int n = ...;\n"
    "float cost[1..4][1..4] = ...;\n"
    "float cap[1..4] = ...;\n"
    "dvar float+ z[1..4][1..4];\n"
    "minimize sum(p in 1..n, m in p..n) cost[p][m] * z[p][m];\n"
    "subject to {\n"
    "  forall(m in 1..n) sum(p in 1..m) z[p][m] >= 1;\n"
    "  forall(p in 1..n) sum(m in p..n) z[p][m] <= cap[p];\n"
    "}\n";

// The same triangle over a tuple set of arcs, whose rows the sums take as runs: the set has 6 rows
// in the first generation and 10 in the second. Same optima (the problems are the same).
constexpr const char* TriangleArcsModel =
    "int n = ...;\n"
    "float cost[1..4][1..4] = ...;\n"
    "float cap[1..4] = ...;\n"
    "tuple Arc { int p; int m; }\n"
    "{Arc} Arcs = { <p, m> | p in 1..n, m in p..n };\n"
    "dvar float+ z[Arcs];\n"
    "minimize sum(a in Arcs) cost[a.p][a.m] * z[a];\n"
    "subject to {\n"
    "  forall(m in 1..n) sum(a in Arcs: a.m == m) z[a] >= 1;\n"
    "  forall(p in 1..n) sum(a in Arcs) ((a.p == p) ? 1 : 0) * z[a] <= cap[p];\n"
    "}\n";

class SumRunsOfModel : public SumRunsScriptTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SumRunsOfModel, RunsOfOtherLengthsAndItemsInTheNextGeneration) {
  std::ofstream(modelFile_) << GetParam();
  settings_ = nullptr;
  const std::string out = runMain(
      makeModel("float cost[1..4][1..4] = [[1, 4, 6, 2], [9, 3, 2, 5], [9, 9, 5, 1], [9, 9, 9, 2]];\n"
                "float cap[1..4] = [2, 2, 2, 2];\n"
                "dvar float+ y;\nmain {\n"
                "  var def = new KivQelModelDefinition(new KivQelModelSource(\"" +
                modelFile_.string() +
                "\"));\n"
                "  var sorvo = new KivSorvo();\n"
                "  var data = new KivQelDataElements();\n"
                "  data.n = 3; data.cost = thisQelModel.cost; data.cap = thisQelModel.cap;\n"
                "  var m = new KivQelModel(def, sorvo); m.addDataSource(data); m.generate();\n"
                "  writeln(\"first \", sorvo.solve(), \" \", sorvo.getObjValue(), \" \", sorvo.getNcols(), \" \", "
                "sorvo.getNrows());\n"
                "  m.end();\n"
                "  thisQelModel.cost[2][3] = 7;\n"
                "  data.n = 4; data.cost = thisQelModel.cost;\n"
                "  var m2 = new KivQelModel(def, sorvo); m2.addDataSource(data); m2.generate();\n"
                "  writeln(\"second \", sorvo.solve(), \" \", sorvo.getObjValue(), \" \", sorvo.getNcols(), \" \", "
                "sorvo.getNrows());\n"
                "  m2.end(); data.end(); sorvo.end(); def.end();\n"
                "}\nminimize y;\n"));
  // 6 cells and 3 + 3 rows, then 10 cells and 4 + 4 rows.
  EXPECT_NE(out.find("first true 6 6 6\n"), std::string::npos) << out;
  EXPECT_NE(out.find("second true 10 10 8\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(RangesAndTupleSets, SumRunsOfModel, ::testing::Values(TriangleModel, TriangleArcsModel),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return info.index == 0 ? std::string("Ranges") : std::string("TupleSet");
                         });

}  // namespace
