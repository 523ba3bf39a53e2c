// Problem files: MPS and LP written and read back.
#include "general_models.h"
#include "sorvo_fixture.h"

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {

std::string tempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("sorvo_test_" + std::to_string(::getpid()) + "_" + name)).string();
}

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// max 2a + 3b - c + 0.5 d + 4 with integer, binary, free and bounded columns, a range with a
// negative range value, a ranged row with a positive one, and an equality.
class FileRoundTrip : public SorvoTest {
protected:
  void build() {
    const char* names[] = {"a", "b", "c", "d long name"};
    double obj[] = {2, 3, -1, 0.5}, lb[] = {0, 0, -kInf, -2}, ub[] = {10, 1, kInf, 3};
    char types[] = {'I', 'B', 'C', 'C'};
    ASSERT_EQ(SVOLnewcols(env, lp, 4, obj, lb, ub, types, names), 0);
    addRow({0, 1, 2}, {1, 1, 1}, 'L', 8, "cap");
    addRow({0, 2, 3}, {1, -1, 2}, 'R', 5, "negrange");
    addRow({1, 2}, {2, 1}, 'R', -3, "posrange");
    addRow({0, 3}, {1, 1}, 'E', 4, "eq");
    int rows[] = {1, 2};
    double rng[] = {-9, 6};  // [-4, 5] and [-3, 3]
    ASSERT_EQ(SVOchgrngval(env, lp, 2, rows, rng), 0);
    ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
    ASSERT_EQ(SVOLchgobjoffset(env, lp, 4), 0);
  }

  double solve(SVOPROB p) {
    EXPECT_EQ(SVOLmipopt(env, p), 0);
    EXPECT_EQ(SVOLgetstat(env, p), SVO_MIP_OPTIMAL);
    double v = 0;
    EXPECT_EQ(SVOLgetobjval(env, p, &v), 0);
    return v;
  }
};

}  // namespace

TEST_F(FileRoundTrip, MpsWrittenAndReadBackHasTheSameOptimum) {
  build();
  double expected = solve(lp);
  std::string path = tempPath("roundtrip.mps");
  ASSERT_EQ(SVOLwriteprob(env, lp, path.c_str(), nullptr), 0);
  std::string text = readAll(path);
  EXPECT_NE(text.find("OBJSENSE"), std::string::npos);
  EXPECT_NE(text.find("RANGES"), std::string::npos);
  EXPECT_NE(text.find("'INTORG'"), std::string::npos);
  EXPECT_EQ(text.find("d long name"), std::string::npos);  // blanks are not allowed in names

  int status;
  SVOPROB back = SVOLcreateprob(env, &status, "back");
  ASSERT_EQ(SVOLreadcopyprob(env, back, path.c_str(), nullptr), 0);
  std::remove(path.c_str());
  EXPECT_EQ(SVOLgetnumcols(env, back), 4);
  EXPECT_EQ(SVOLgetnumrows(env, back), 4);
  EXPECT_EQ(SVOLgetobjsen(env, back), SVO_MAX);
  EXPECT_EQ(SVOLgetprobtype(env, back), SVO_PROB_MILP);
  double offset = 0;
  ASSERT_EQ(SVOLgetobjoffset(env, back, &offset), 0);
  EXPECT_EQ(offset, 4);
  char types[4];
  ASSERT_EQ(SVOLgetctype(env, back, types, 0, 3), 0);
  EXPECT_EQ(std::string(types, 4), "IBCC");
  double lb[4], ub[4];
  ASSERT_EQ(SVOLgetlb(env, back, lb, 0, 3), 0);
  ASSERT_EQ(SVOLgetub(env, back, ub, 0, 3), 0);
  EXPECT_EQ(lb[2], -kInf);
  EXPECT_EQ(ub[2], kInf);
  EXPECT_EQ(lb[3], -2);
  EXPECT_EQ(ub[3], 3);
  // Row bounds survive, whatever right-hand side and range express them.
  char sense[4];
  double rhs[4], rng[4];
  ASSERT_EQ(SVOLgetsense(env, back, sense, 0, 3), 0);
  ASSERT_EQ(SVOLgetrhs(env, back, rhs, 0, 3), 0);
  ASSERT_EQ(SVOLgetrngval(env, back, rng, 0, 3), 0);
  EXPECT_EQ(sense[1], 'R');
  EXPECT_EQ(std::min(rhs[1], rhs[1] + rng[1]), -4);
  EXPECT_EQ(std::max(rhs[1], rhs[1] + rng[1]), 5);
  EXPECT_EQ(std::min(rhs[2], rhs[2] + rng[2]), -3);
  EXPECT_EQ(std::max(rhs[2], rhs[2] + rng[2]), 3);
  int index = -1;
  EXPECT_EQ(SVOLgetrowindex(env, back, "negrange", &index), 0);
  EXPECT_EQ(index, 1);
  EXPECT_NEAR(solve(back), expected, 1e-9);
  EXPECT_EQ(SVOLfreeprob(env, &back), 0);
}

TEST_F(FileRoundTrip, LpWrittenAndReadBackHasTheSameOptimum) {
  build();
  double expected = solve(lp);
  std::string path = tempPath("roundtrip.lp");
  ASSERT_EQ(SVOLwriteprob(env, lp, path.c_str(), "LP"), 0);
  std::string text = readAll(path);
  EXPECT_NE(text.find("Maximize"), std::string::npos);
  EXPECT_NE(text.find("Generals"), std::string::npos);
  int status;
  SVOPROB back = SVOLcreateprob(env, &status, "back");
  ASSERT_EQ(SVOLreadcopyprob(env, back, path.c_str(), "lp"), 0);
  std::remove(path.c_str());
  EXPECT_EQ(SVOLgetobjsen(env, back), SVO_MAX);
  EXPECT_EQ(SVOLgetnumrows(env, back), 4);  // ranges are merged back
  EXPECT_NEAR(solve(back), expected, 1e-9);
  EXPECT_EQ(SVOLfreeprob(env, &back), 0);
}

// A mixed-integer problem changed to the LP type keeps its column types for a change back, and is
// solved with every column continuous: it is written so, in both formats, and read back as the LP
// it is, with the relaxation's optimum.
TEST_F(FileRoundTrip, AProblemOfTheLpTypeIsWrittenWithoutItsColumnTypes) {
  build();
  ASSERT_EQ(SVOLchgprobtype(env, lp, SVO_PROB_LP), 0);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  double relaxation = 0;
  ASSERT_EQ(SVOLgetobjval(env, lp, &relaxation), 0);
  for (const char* type : {"LP", "MPS"}) {
    SCOPED_TRACE(type);
    const std::string path = tempPath(std::string("continuous.") + (type[0] == 'L' ? "lp" : "mps"));
    ASSERT_EQ(SVOLwriteprob(env, lp, path.c_str(), type), 0);
    const std::string text = readAll(path);
    EXPECT_EQ(text.find("Generals"), std::string::npos);
    EXPECT_EQ(text.find("Binaries"), std::string::npos);
    EXPECT_EQ(text.find("INTORG"), std::string::npos);
    int status;
    SVOPROB back = SVOLcreateprob(env, &status, "back");
    ASSERT_EQ(SVOLreadcopyprob(env, back, path.c_str(), nullptr), 0);
    std::remove(path.c_str());
    EXPECT_EQ(SVOLgetprobtype(env, back), SVO_PROB_LP);
    ASSERT_EQ(SVOLlpopt(env, back), 0);
    double value = 0;
    ASSERT_EQ(SVOLgetobjval(env, back, &value), 0);
    EXPECT_NEAR(value, relaxation, 1e-9);
    EXPECT_EQ(SVOLfreeprob(env, &back), 0);
  }
  // Changed back, it is the mixed-integer problem again, written with its types.
  ASSERT_EQ(SVOLchgprobtype(env, lp, SVO_PROB_MILP), 0);
  const std::string path = tempPath("mixed.lp");
  ASSERT_EQ(SVOLwriteprob(env, lp, path.c_str(), "LP"), 0);
  EXPECT_NE(readAll(path).find("Generals"), std::string::npos);
  std::remove(path.c_str());
}

TEST_F(SorvoTest, QuadraticObjectiveSurvivesMps) {
  addCols({-3, -3}, {-10, -10}, {10, 10});
  addRow({0, 1}, {1, 1}, 'G', 4);
  SVOSIZE beg[] = {0, 2};
  int cnt[] = {2, 2};
  int ind[] = {0, 1, 0, 1};
  double val[] = {2, 1, 1, 2};
  ASSERT_EQ(SVOLcopyquad(env, lp, beg, cnt, ind, val), 0);
  std::string path = tempPath("quad.mps");
  ASSERT_EQ(SVOLwriteprob(env, lp, path.c_str(), nullptr), 0);
  int status;
  SVOPROB back = SVOLcreateprob(env, &status, "back");
  ASSERT_EQ(SVOLreadcopyprob(env, back, path.c_str(), nullptr), 0);
  std::remove(path.c_str());
  EXPECT_EQ(SVOLgetprobtype(env, back), SVO_PROB_QP);
  ASSERT_EQ(SVOLqpopt(env, back), 0);
  double v = 1;
  ASSERT_EQ(SVOLgetobjval(env, back, &v), 0);
  EXPECT_NEAR(v, 0, 1e-6);
  EXPECT_EQ(SVOLfreeprob(env, &back), 0);
}

TEST_F(SorvoTest, FileErrors) {
  addCols({1}, {0}, {1});
  EXPECT_EQ(SVOLwriteprob(env, lp, "/tmp/whatever.xyz", nullptr), SVOERR_BAD_FILE_TYPE);
  EXPECT_EQ(SVOLwriteprob(env, lp, "/tmp/whatever", "SAV"), SVOERR_BAD_FILE_TYPE);
  EXPECT_EQ(SVOLwriteprob(env, lp, "/nonexistent-dir/x.mps", nullptr), SVOERR_FILE_OPEN);
  EXPECT_EQ(SVOLreadcopyprob(env, lp, "/nonexistent-dir/x.mps", nullptr), SVOERR_FILE_OPEN);
  std::string path = tempPath("garbage.mps");
  {
    std::ofstream out(path);
    out << "this is not\nan MPS file\n";
  }
  EXPECT_EQ(SVOLreadcopyprob(env, lp, path.c_str(), nullptr), SVOERR_FILE_READ);
  std::remove(path.c_str());
  EXPECT_EQ(SVOLgetnumcols(env, lp), 1);  // a failed read leaves the problem as it was
}

// max x + 2y over a semi-continuous x and a semi-integer y, both 0 or in [2, 5], with x + y <= 4.5
// and 2x + y <= 3.5: x is 0 and y 3, the optimum 6. Read back without x's semi-continuity it has no
// point, without y's integrality 7. glpsol agrees on the same problem with a binary switch of each
// column (x - 2 bx >= 0, x - 5 bx <= 0, likewise y; glpsol --lp semi.lp -o /dev/stdout: 6).
TEST_F(SorvoTest, SemiContinuousColumnsSurviveBothFormats) {
  addCols({1, 2}, {2, 2}, {5, 5}, "SN");
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
  addRow({0, 1}, {1, 1}, 'L', 4.5);
  addRow({0, 1}, {2, 1}, 'L', 3.5);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_NEAR(objval(), 6, 1e-9);
  for (const char* format : {"mps", "lp"}) {
    SCOPED_TRACE(format);
    std::string path = tempPath(std::string("semi.") + format);
    ASSERT_EQ(SVOLwriteprob(env, lp, path.c_str(), nullptr), 0);
    int status;
    SVOPROB back = SVOLcreateprob(env, &status, "back");
    ASSERT_EQ(SVOLreadcopyprob(env, back, path.c_str(), nullptr), 0);
    std::remove(path.c_str());
    char types[2];
    ASSERT_EQ(SVOLgetctype(env, back, types, 0, 1), 0);
    EXPECT_EQ(types[0], 'S');
    EXPECT_EQ(types[1], 'N');
    double lb[2], ub[2];
    ASSERT_EQ(SVOLgetlb(env, back, lb, 0, 1), 0);
    ASSERT_EQ(SVOLgetub(env, back, ub, 0, 1), 0);
    EXPECT_EQ(lb[0], 2);
    EXPECT_EQ(ub[1], 5);
    ASSERT_EQ(SVOLmipopt(env, back), 0);
    EXPECT_EQ(SVOLgetstat(env, back), SVO_MIP_OPTIMAL);
    double v = 0;
    ASSERT_EQ(SVOLgetobjval(env, back, &v), 0);
    EXPECT_NEAR(v, 6, 1e-9);
    EXPECT_EQ(SVOLfreeprob(env, &back), 0);
  }
}

// ---- files read by other solvers -----------------------------------------------------------------

namespace {

bool onPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

constexpr double kNoOptimum = std::numeric_limits<double>::quiet_NaN();

// cbc's optimum of an MPS file (its solution file starts "Optimal - objective value v").
double cbcOptimum(const std::string& mps, bool maximize) {
  std::string solution = mps + ".sol";
  std::string command =
      "cbc '" + mps + "'" + (maximize ? " -max" : "") + " -solve -solu '" + solution + "' -quit >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return kNoOptimum;
  std::string first = readAll(solution);
  std::remove(solution.c_str());
  const std::string prefix = "Optimal - objective value ";
  if (first.rfind(prefix, 0) != 0) return kNoOptimum;
  return std::strtod(first.c_str() + prefix.size(), nullptr);
}

// glpsol's optimum of a file in the given format ("--freemps", "--lp"); its report holds
// "Status: ... OPTIMAL" and "Objective:  name = v".
double glpsolFileOptimum(const std::string& path, bool maximize, const char* format) {
  std::string report = path + ".out";
  std::string command = "glpsol " + std::string(format) + " '" + path + "'" + (maximize ? " --max" : " --min") +
                        " -o '" + report + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return kNoOptimum;
  std::string text = readAll(report);
  std::remove(report.c_str());
  size_t status = text.find("Status:");
  if (status == std::string::npos) return kNoOptimum;
  std::istringstream line(text.substr(status + 7, text.find('\n', status) - status - 7));
  std::string word, last;
  for (std::string w; line >> w;) (word.empty() ? word : last) = w;
  if (!(word == "OPTIMAL" && last.empty()) && !(word == "INTEGER" && last == "OPTIMAL")) return kNoOptimum;
  size_t objective = text.find("Objective:");
  size_t equals = objective == std::string::npos ? objective : text.find('=', objective);
  if (equals == std::string::npos) return kNoOptimum;
  return std::strtod(text.c_str() + equals + 1, nullptr);
}

// glpsol's optimum of a free MPS file.
double glpsolOptimum(const std::string& mps, bool maximize) { return glpsolFileOptimum(mps, maximize, "--freemps"); }

// A small LP (a free column, a fixed one, a negative lower bound, every row sense and a range) and
// the mixed-integer problem of FileRoundTrip, written as MPS and solved by another program.
class OtherSolvers : public FileRoundTrip {
protected:
  // min a - 2b + c + 3d, offset 2.5: a + b + c >= 2, c - a <= 4, -1 <= b + c <= 5, a + d = 3.5.
  void buildLp() {
    const char* names[] = {"a", "b", "c", "d"};
    double obj[] = {1, -2, 1, 3}, lb[] = {0, -2, -kInf, 1.5}, ub[] = {10, 3, kInf, 1.5};
    ASSERT_EQ(SVOLnewcols(env, lp, 4, obj, lb, ub, nullptr, names), 0);
    addRow({0, 1, 2}, {1, 1, 1}, 'G', 2, "cover");
    addRow({0, 2}, {-1, 1}, 'L', 4, "gap");
    addRow({1, 2}, {1, 1}, 'R', -1, "band");
    addRow({0, 3}, {1, 1}, 'E', 3.5, "total");
    int row = 2;
    double rng = 6;
    ASSERT_EQ(SVOchgrngval(env, lp, 1, &row, &rng), 0);
    ASSERT_EQ(SVOLchgobjoffset(env, lp, 2.5), 0);
  }

  // Writes the LP and the MIP in turn and compares the program's optimum with the library's. The
  // objective constant is left out for programs that read it with the other sign.
  void compareWith(double (*optimum)(const std::string&, bool), bool keepsConstant) {
    for (bool mip : {false, true}) {
      SCOPED_TRACE(mip ? "MIP" : "LP");
      if (lp) SVOLfreeprob(env, &lp);
      int status = 0;
      lp = SVOLcreateprob(env, &status, mip ? "mip" : "lp");
      ASSERT_EQ(status, 0);
      if (mip) {
        build();
      } else {
        buildLp();
      }
      if (!keepsConstant) {
        ASSERT_EQ(SVOLchgobjoffset(env, lp, 0), 0);
      }
      double expected = 0;
      if (mip) {
        expected = solve(lp);
      } else {
        ASSERT_EQ(SVOLlpopt(env, lp), 0);
        ASSERT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
        expected = objval();
      }
      std::string path = tempPath(mip ? "other.mps" : "other_lp.mps");
      ASSERT_EQ(SVOLwriteprob(env, lp, path.c_str(), nullptr), 0);
      double got = optimum(path, SVOLgetobjsen(env, lp) == SVO_MAX);
      std::remove(path.c_str());
      EXPECT_NEAR(got, expected, 1e-6);
    }
  }
};

}  // namespace

TEST_F(OtherSolvers, CbcReadsTheWrittenMps) {
  if (!onPath("cbc")) GTEST_SKIP() << "cbc is not installed (package coinor-cbc)";
  compareWith(&cbcOptimum, true);
}

TEST_F(OtherSolvers, GlpsolReadsTheWrittenMps) {
  if (!onPath("glpsol")) GTEST_SKIP() << "glpsol is not installed (package glpk-utils)";
  compareWith(&glpsolOptimum, false);
}

// General constraints reach the files as the rows, binaries and special ordered sets the optimiser
// sees: another program reading the file finds the same optimum (8, see general_models.h). Large
// bounds give special ordered sets, which glpsol does not read.
TEST_F(OtherSolvers, GeneralConstraintsAreWrittenAsTheOptimiserSeesThem) {
  bool cbc = onPath("cbc"), glpsol = onPath("glpsol");
  if (!cbc && !glpsol) GTEST_SKIP() << "neither cbc nor glpsol is installed";
  for (Disjunction form : {Disjunction::Indicators, Disjunction::Absolute, Disjunction::Maximum}) {
    for (double bound : {10.0, 1e6}) {
      for (const char* suffix : {"general.mps", "general.lp"}) {
        SCOPED_TRACE(testing::Message() << "form " << static_cast<int>(form) << " bound " << bound << " " << suffix);
        if (lp) SVOLfreeprob(env, &lp);
        int status = 0;
        lp = SVOLcreateprob(env, &status, "general");
        buildDisjunction(env, lp, form, bound);
        std::string path = tempPath(suffix);
        ASSERT_EQ(SVOLwriteprob(env, lp, path.c_str(), nullptr), 0);
        bool sets = readAll(path).find("SOS") != std::string::npos;
        EXPECT_EQ(sets, bound > 1e3);
        if (cbc) {
          EXPECT_NEAR(cbcOptimum(path, false), 8, 1e-6);
        }
        if (glpsol && !sets && std::string(suffix).find(".mps") != std::string::npos) {
          EXPECT_NEAR(glpsolOptimum(path, false), 8, 1e-6);
        }
        // Read back by the library, the file is the same problem.
        ASSERT_EQ(SVOLreadcopyprob(env, lp, path.c_str(), nullptr), 0);
        ASSERT_EQ(SVOLmipopt(env, lp), 0);
        EXPECT_NEAR(objval(), 8, 1e-6);
        std::remove(path.c_str());
      }
    }
  }
}

// LP texts that stop without their "End" line, wherever they stop, are read as the same texts
// ended by it, and texts going on after their "End" as the texts up to it: the same rows and
// columns, and the optimum glpsol finds in the text ended there (or refused as that text is). A line longer than the
// reader's blocks, and lines across its blocks, are read whole.
TEST_F(OtherSolvers, LpFilesAreReadToTheirEnd) {
  const bool glpsol = onPath("glpsol");
  const std::string rows = "Minimize\n obj: x + 2 y\nSubject To\n c1: x + y >= 2\n c2: x - y <= 1\n";
  std::string wide = "Minimize\n obj:";
  for (int j = 0; j < 6000; ++j) wide += " + 1.25 v" + std::to_string(j);
  wide += "\nSubject To\n";
  for (int j = 0; j < 6000; ++j) wide += " r" + std::to_string(j) + ": v" + std::to_string(j) + " >= 0.5\n";
  // The file is the body and then the tail; the body ended by "End" is the problem.
  struct Case {
    std::string body, tail;
    int cols, rows;
    double optimum;
  };
  const Case cases[] = {
      {rows, "", 2, 2, 2.5},
      {rows.substr(0, rows.size() - 1), "", 2, 2, 2.5},
      {rows + "Bounds\n x <= 5\n y <= 4\n", "", 2, 2, 2.5},
      {rows + "Bounds\n x <= 5\n 1 <= y", "", 2, 2, 3},
      {rows + "Generals\n y", "", 2, 2, 3},
      {rows + "Generals\n y\n\\ no end here\n", "", 2, 2, 3},
      {"Maximize\n obj: x + y\nSubject To\n c1: x + 2 y <= 4\n c2: 3 x + y <= 6", "", 2, 2, 2.8},
      {rows, "End\n c3: x >= 100\n", 2, 2, 2.5},
      {rows + "Bounds\n", "END\n1 a", 2, 2, 2.5},
      {rows + "Generals\n y\n", "end \\ of the problem\nBounds\n y >= 3\nEnd\n", 2, 2, 3},
      // Without rows the text is refused, as is the text ended there.
      {"Minimize\n obj: x + 2 y\n", "END\n1 a", -1, -1, 0},
      {"Minimize\n obj: x + 2 y\nBounds\n x >= 1\n", "End\n1 a\n", -1, -1, 0},
      // An indented "End", after a row without its right-hand side too.
      {rows, " End\n", 2, 2, 2.5},
      {rows + " c3: x =\n", "\tEnd\n", -1, -1, 0},
      {rows + " c3: x =\n", "\tEND\n c4: y >= 1\n", -1, -1, 0},
      {wide, "", 6000, 6000, 6000 * 1.25 * 0.5},
      {wide, "End\n", 6000, 6000, 6000 * 1.25 * 0.5},
  };
  const std::string path = tempPath("end.lp"), ended = tempPath("ended.lp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 120) + "|" + c.tail);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.body << c.tail;
    std::ofstream(ended, std::ios::binary | std::ios::trunc)
        << c.body << (c.body.back() == '\n' ? "" : "\n") << "End\n";
    int status = 0;
    SVOPROB back = SVOLcreateprob(env, &status, "back");
    SVOPROB whole = SVOLcreateprob(env, &status, "whole");
    const int expected = c.cols < 0 ? SVOERR_FILE_READ : 0;
    EXPECT_EQ(SVOLreadcopyprob(env, whole, ended.c_str(), "LP"), expected);
    ASSERT_EQ(SVOLreadcopyprob(env, back, path.c_str(), "LP"), expected);
    if (expected == 0) {
      EXPECT_EQ(SVOLgetnumcols(env, back), c.cols);
      EXPECT_EQ(SVOLgetnumrows(env, back), c.rows);
      EXPECT_EQ(SVOLmipopt(env, back), 0);
      double v = kNoOptimum;
      EXPECT_EQ(SVOLgetobjval(env, back, &v), 0);
      EXPECT_NEAR(v, c.optimum, 1e-6);
      if (glpsol) {
        EXPECT_NEAR(glpsolFileOptimum(ended, SVOLgetobjsen(env, back) == SVO_MAX, "--lp"), c.optimum, 1e-6);
      }
    }
    EXPECT_EQ(SVOLfreeprob(env, &whole), 0);
    EXPECT_EQ(SVOLfreeprob(env, &back), 0);
  }
  std::remove(path.c_str());
  std::remove(ended.c_str());
}

// A problem file holding a NUL byte is refused whole (no problem file holds one), whichever
// reader it goes to and wherever the byte lies; the problem is left as it was.
TEST_F(SorvoTest, ProblemFilesHoldingNulBytesAreRefused) {
  addCols({1}, {0}, {1});
  const std::string lpText = "Minimize\n obj: x + y\nSubject To\n c1: x + y >= 2\nEnd\n";
  const std::string mpsText =
      "NAME nul\nROWS\n N obj\n G c1\nCOLUMNS\n x obj 1 c1 1\n y obj 1 c1 1\nRHS\n rhs c1 2\nENDATA\n";
  struct Case {
    const char* suffix;
    std::string text;
    std::size_t at;
  };
  const Case cases[] = {
      {"nul.lp", lpText, 0},
      {"nul.lp", lpText, lpText.find(" + y")},
      {"nul.lp", lpText, lpText.find("\nEnd") + 1},
      {"nul.lp", lpText + std::string(70000, ' '), lpText.size() + 65536},
      {"nul.mps", mpsText, mpsText.find(" y obj")},
      {"nul.mps", mpsText, mpsText.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.suffix << " at " << c.at);
    const std::string path = tempPath(c.suffix);
    std::string text = c.text;
    text.insert(c.at, 1, '\0');
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(SVOLreadcopyprob(env, lp, path.c_str(), nullptr), SVOERR_FILE_READ);
    EXPECT_EQ(SVOLgetnumcols(env, lp), 1);
    EXPECT_EQ(SVOLgetnumrows(env, lp), 0);
    std::remove(path.c_str());
  }
}

namespace {

// A pool row as the getters hand it out, with its name.
struct FilePoolRow {
  std::string name;
  char sense;
  double rhs;
  std::vector<std::pair<int, double>> terms;
  bool operator==(const FilePoolRow& other) const {
    return name == other.name && sense == other.sense && rhs == other.rhs && terms == other.terms;
  }
};

std::vector<FilePoolRow> filePoolRows(SVOENV env, SVOPROB lp, bool lazy) {
  int format = 0;
  int count = 0;
  SVOSIZE nonzeros = 0;
  const double* rhs = nullptr;
  const char* sense = nullptr;
  const void* beg = nullptr;
  const void* ind = nullptr;
  const double* val = nullptr;
  const int status = lazy ? SVOEgetlazyconstraints(env, lp, &format, &count, &nonzeros, &rhs, &sense, &beg, &ind, &val)
                          : SVOEgetusercuts(env, lp, &format, &count, &nonzeros, &rhs, &sense, &beg, &ind, &val);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(format, 10);
  std::vector<FilePoolRow> rows;
  const auto* starts = static_cast<const int*>(beg);
  const auto* columns = static_cast<const int*>(ind);
  EXPECT_EQ(starts[count], nonzeros);
  for (int i = 0; i < count; ++i) {
    FilePoolRow row{"", sense[i], rhs[i], {}};
    for (int k = starts[i]; k < starts[i + 1]; ++k) row.terms.emplace_back(columns[k], val[k]);
    char name[64];
    int surplus = 0;
    const int named = lazy ? SVOEgetlazyconstraintname(env, lp, name, sizeof name, &surplus, i)
                           : SVOEgetusercutname(env, lp, name, sizeof name, &surplus, i);
    if (named == 0) row.name = name;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

// The pools of lazy constraints and user cuts go to LP files in sections of their own and come
// back as written; a row without a name gets the file's name for it.
TEST_F(FileRoundTrip, LazyConstraintsAndUserCutsSurviveLp) {
  build();
  const double rhs[] = {6, -1};
  const char senses[] = {'L', 'G'};
  const SVOSIZE beg[] = {0, 2};
  const int ind[] = {0, 1, 2, 3};
  const double val[] = {1, 2, -1, 0.5};
  const char* names[] = {"lz", nullptr};
  ASSERT_EQ(SVOLaddlazyconstraints(env, lp, 2, 4, rhs, senses, beg, ind, val, names), 0);
  const double cutRhs[] = {3};
  const char cutSense[] = {'E'};
  const SVOSIZE cutBeg[] = {0};
  const int cutInd[] = {3, 0};
  const double cutVal[] = {1, 1};
  const char* cutNames[] = {"cut"};
  ASSERT_EQ(SVOLaddusercuts(env, lp, 1, 2, cutRhs, cutSense, cutBeg, cutInd, cutVal, cutNames), 0);
  const std::string path = tempPath("pools.lp");
  ASSERT_EQ(SVOLwriteprob(env, lp, path.c_str(), nullptr), 0);
  const std::string text = readAll(path);
  EXPECT_NE(text.find("Lazy Constraints\n lz: + 1 a + 2 b <= 6\n l2: - 1 c + 0.5 d_long_name >= -1\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("User Cuts\n cut: + 1 d_long_name + 1 a = 3\n"), std::string::npos) << text;
  int status = 0;
  SVOPROB back = SVOLcreateprob(env, &status, "back");
  ASSERT_EQ(SVOLreadcopyprob(env, back, path.c_str(), nullptr), 0);
  std::remove(path.c_str());
  EXPECT_EQ(SVOLgetnumcols(env, back), 4);
  EXPECT_EQ(SVOLgetnumrows(env, back), 4);
  EXPECT_EQ(filePoolRows(env, back, true),
            (std::vector<FilePoolRow>{{"lz", 'L', 6, {{0, 1}, {1, 2}}}, {"l2", 'G', -1, {{2, -1}, {3, 0.5}}}}));
  EXPECT_EQ(filePoolRows(env, back, false), (std::vector<FilePoolRow>{{"cut", 'E', 3, {{0, 1}, {3, 1}}}}));
  // Reading another file over the problem replaces its pools.
  const std::string plain = tempPath("plain.lp");
  ASSERT_EQ(SVOLfreelazyconstraints(env, lp), 0);
  ASSERT_EQ(SVOLfreeusercuts(env, lp), 0);
  ASSERT_EQ(SVOLwriteprob(env, lp, plain.c_str(), nullptr), 0);
  EXPECT_EQ(readAll(plain).find("Lazy"), std::string::npos);
  ASSERT_EQ(SVOLreadcopyprob(env, back, plain.c_str(), nullptr), 0);
  std::remove(plain.c_str());
  EXPECT_EQ(SVOLgetnumlazyconstraints(env, back), 0);
  EXPECT_EQ(SVOLgetnumusercuts(env, back), 0);
  EXPECT_EQ(SVOLfreeprob(env, &back), 0);
}

// Pool sections as other writers lay them out: any case, rows over several lines, every relation,
// repeated and signed terms, a column met nowhere else; and the refusals.
TEST_F(SorvoTest, PoolSectionsOfLpFilesAreRead) {
  const std::string path = tempPath("written.lp");
  {
    std::ofstream out(path);
    out << "\\ a problem with pools\nMinimize\n obj: x + y\nSubject To\n c1: x + y >= 1\n"
           "LAZY CONSTRAINTS\n first: 2 x\n  - y =< 4 \\ a comment\n x + x + 3 y => -2.5\n"
           "user cuts\n u: -x + fresh = 1\nBounds\n x <= 10\nGenerals\n y\nEnd\n";
  }
  int status = 0;
  SVOPROB p = SVOLcreateprob(env, &status, "p");
  ASSERT_EQ(SVOLreadcopyprob(env, p, path.c_str(), nullptr), 0);
  ASSERT_EQ(SVOLgetnumcols(env, p), 3);  // x, y and the column of the cut alone
  char name[16];
  char* names[1] = {nullptr};
  int surplus = 0;
  ASSERT_EQ(SVOLgetcolname(env, p, names, name, sizeof name, &surplus, 2, 2), 0);
  EXPECT_STREQ(names[0], "fresh");
  double lb = -1, ub = -1;
  ASSERT_EQ(SVOLgetlb(env, p, &lb, 2, 2), 0);
  ASSERT_EQ(SVOLgetub(env, p, &ub, 2, 2), 0);
  EXPECT_EQ(lb, 0);
  EXPECT_GE(ub, 1e20);
  EXPECT_EQ(filePoolRows(env, p, true),
            (std::vector<FilePoolRow>{{"first", 'L', 4, {{0, 2}, {1, -1}}}, {"l2", 'G', -2.5, {{0, 2}, {1, 3}}}}));
  EXPECT_EQ(filePoolRows(env, p, false), (std::vector<FilePoolRow>{{"u", 'E', 1, {{0, -1}, {2, 1}}}}));
  // The name getter: too little room, beyond the pool.
  char small[2];
  EXPECT_EQ(SVOEgetlazyconstraintname(env, p, small, sizeof small, &surplus, 0), SVOERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(surplus, 2 - 6);
  EXPECT_EQ(SVOEgetusercutname(env, p, name, sizeof name, &surplus, 1), SVOERR_INDEX_RANGE);
  EXPECT_EQ(SVOEgetusercutname(env, p, name, sizeof name, &surplus, -1), SVOERR_INDEX_RANGE);
  for (const char* row : {" x + 3 <= 4\n", " x y <= 4\n", " x + y\n", " x <> 4\n", " x <= \n", " x <= nan\n",
                          " x >= -inf\n", " 1e999 x <= 1\n"}) {
    {
      std::ofstream out(path);
      out << "Minimize\n obj: x\nSubject To\n c1: x >= 1\nLazy Constraints\n" << row << "End\n";
    }
    EXPECT_EQ(SVOLreadcopyprob(env, p, path.c_str(), nullptr), SVOERR_FILE_READ) << row;
  }
  std::remove(path.c_str());
  EXPECT_EQ(SVOLfreeprob(env, &p), 0);
}

// The LP text of a problem with indicators: b = 1 forces x + y <= 2, b = 0 forces x - y >= 1 (a
// row over two lines), and an indicator column met nowhere else. The optimum is b = 0, x = 4,
// y = 3: -7 (b = 1 gives at best -2 + 3 = 1).
const char* const kFileIndicatorText =
    "Minimize\n obj: - x - y + 3 b\nSubject To\n c1: x + y <= 10\n ind1: b = 1 -> x + y <= 2\n"
    " ind2: b = 0 -> x\n   - y >= 1\n fresh = 1 -> y <= 1.5\nBounds\n x <= 4\n y <= 4\nBinaries\n b\nEnd\n";

TEST_F(SorvoTest, IndicatorsOfLpFilesAreRead) {
  const std::string path = tempPath("indicators.lp");
  {
    std::ofstream out(path);
    out << kFileIndicatorText;
  }
  int status = 0;
  SVOPROB p = SVOLcreateprob(env, &status, "p");
  ASSERT_EQ(SVOLreadcopyprob(env, p, path.c_str(), nullptr), 0);
  ASSERT_EQ(SVOLgetnumcols(env, p), 4);
  ASSERT_EQ(SVOLgetnumrows(env, p), 1);
  ASSERT_EQ(SVOLgetnumindconstrs(env, p), 3);
  char types[4] = {};
  ASSERT_EQ(SVOLgetctype(env, p, types, 0, 3), 0);
  EXPECT_EQ(std::string(types, 4), "CCBB");
  struct Expected {
    int column, complemented;
    char sense;
    double rhs;
    std::vector<int> ind;
    std::vector<double> val;
    const char* name;
  } expected[] = {{2, 0, 'L', 2, {0, 1}, {1, 1}, "ind1"},
                  {2, 1, 'G', 1, {0, 1}, {1, -1}, "ind2"},
                  {3, 0, 'L', 1.5, {1}, {1}, nullptr}};
  for (int i = 0; i < 3; ++i) {
    const Expected& want = expected[i];
    int column = -1, complemented = -1, terms = -1, surplus = 0, type = 0;
    double rhs = 0;
    char sense = '?';
    EXPECT_EQ(
        SVOEgetindicator(env, p, &column, &complemented, &terms, &rhs, &sense, nullptr, nullptr, 0, &surplus, &type, i),
        want.ind.empty() ? 0 : SVOERR_NEGATIVE_SURPLUS);
    EXPECT_EQ(surplus, -static_cast<int>(want.ind.size()));
    std::vector<int> ind(4);
    std::vector<double> val(4);
    ASSERT_EQ(SVOEgetindicator(env, p, &column, &complemented, &terms, &rhs, &sense, ind.data(), val.data(), 4,
                               &surplus, &type, i),
              0);
    ind.resize(static_cast<size_t>(terms));
    val.resize(static_cast<size_t>(terms));
    EXPECT_EQ(column, want.column) << i;
    EXPECT_EQ(complemented, want.complemented) << i;
    EXPECT_EQ(sense, want.sense) << i;
    EXPECT_EQ(rhs, want.rhs) << i;
    EXPECT_EQ(ind, want.ind) << i;
    EXPECT_EQ(val, want.val) << i;
    EXPECT_EQ(type, 1);
    ASSERT_EQ(SVOgetindconstrname(env, p, nullptr, 0, &surplus, i), 0);
    if (want.name == nullptr) {
      EXPECT_EQ(surplus, 0);
      continue;
    }
    EXPECT_EQ(surplus, -static_cast<int>(std::strlen(want.name)) - 1);
    char name[8];
    ASSERT_EQ(SVOgetindconstrname(env, p, name, sizeof name, &surplus, i), 0);
    EXPECT_STREQ(name, want.name);
    EXPECT_EQ(SVOgetindconstrname(env, p, name, 2, &surplus, i), SVOERR_NEGATIVE_SURPLUS);
  }
  int column = 0, complemented = 0, terms = 0, surplus = 0, type = 0;
  double rhs = 0;
  char sense = 0;
  EXPECT_EQ(
      SVOEgetindicator(env, p, &column, &complemented, &terms, &rhs, &sense, nullptr, nullptr, 0, &surplus, &type, 3),
      SVOERR_INDEX_RANGE);
  ASSERT_EQ(SVOLmipopt(env, p), 0);
  double v = 0;
  ASSERT_EQ(SVOLgetobjval(env, p, &v), 0);
  EXPECT_NEAR(v, -7, 1e-6);
  // Refused: an indicator value other than 0 or 1, no arrow target, something after the row.
  for (const char* row : {" b = 2 -> x <= 1\n", " b = 1 -> x\n", " b = 1 -> x <= 1 y\n", " b -> x <= 1\n"}) {
    {
      std::ofstream out(path);
      out << "Minimize\n obj: x + b\nSubject To\n c1: x >= 1\n" << row << "Binaries\n b\nEnd\n";
    }
    EXPECT_EQ(SVOLreadcopyprob(env, p, path.c_str(), nullptr), SVOERR_FILE_READ) << row;
  }
  std::remove(path.c_str());
  EXPECT_EQ(SVOLfreeprob(env, &p), 0);
}

// The rows, columns and special ordered set that state an absolute value over a wide argument come
// back from both formats into a fresh problem as they were written: its optimum is still 8 (see
// general_models.h), and the problem is mixed-integer through its set alone.
TEST_F(SorvoTest, SpecialOrderedSetsComeBackFromFiles) {
  buildDisjunction(env, lp, Disjunction::Absolute, 1e6);
  for (const char* suffix : {"sets.mps", "sets.lp"}) {
    const std::string path = tempPath(suffix);
    ASSERT_EQ(SVOLwriteprob(env, lp, path.c_str(), nullptr), 0);
    int status = 0;
    SVOPROB back = SVOLcreateprob(env, &status, "back");
    ASSERT_EQ(SVOLreadcopyprob(env, back, path.c_str(), nullptr), 0);
    std::remove(path.c_str());
    ASSERT_EQ(SVOLgetnumsos(env, back), 1) << suffix;
    EXPECT_EQ(SVOLgetnumindconstrs(env, back), 0) << suffix;
    EXPECT_EQ(SVOLgetprobtype(env, back), SVO_PROB_MILP) << suffix;
    SVOSIZE count = 0, surplus = 0;
    char type = 0;
    SVOSIZE beg[1] = {};
    int ind[4] = {};
    double wt[4] = {};
    ASSERT_EQ(SVOLgetsos(env, back, &count, &type, beg, ind, wt, 4, &surplus, 0, 0), 0) << suffix;
    ASSERT_EQ(count, 2) << suffix;
    EXPECT_EQ(type, '1');
    EXPECT_EQ(ind[0] + 1, ind[1]);  // the two split columns, added one after the other
    EXPECT_LT(wt[0], wt[1]);
    ASSERT_EQ(SVOLmipopt(env, back), 0);
    double v = 0;
    ASSERT_EQ(SVOLgetobjval(env, back, &v), 0);
    EXPECT_NEAR(v, 8, 1e-6) << suffix;
    EXPECT_EQ(SVOLfreeprob(env, &back), 0);
  }
}

// An MPS file whose set names a column twice is refused, and so is one with members before its
// first set (they belong to no set), with two SOS sections or with more sets than columns; sets
// naming each column once are read. The reader takes the
// first field of a member line as its column, in fixed MPS too: "d long" and "d" in one set name
// "d" twice.
TEST_F(SorvoTest, MpsSetsNamingAColumnTwiceOrMembersOfNoSetAreRefused) {
  const std::string head =
      "NAME sets\nROWS\n N obj\n L c\nCOLUMNS\n    a         obj       1              c         1\n"
      "    b         obj       1              c         1\n    d long    obj       1              c         1\n"
      "    d         obj       1              c         1\nRHS\n    RHS       c         1\nSOS\n";
  struct Case {
    std::string sets;
    int read, count;
  };
  const Case cases[] = {
      {" S1 SOS s1 1\n    a 1\n    b 2\n    a 3\n    b 4\n    d 5\n", SVOERR_FILE_READ, 0},
      {" S1 SOS s1 1\n    a 1\n    a 2\n", SVOERR_FILE_READ, 0},
      {" S2 SOS s2 1\n    d long    1\n    b         2\n    d long    3\n", SVOERR_FILE_READ, 0},
      {" S1 SOS s1 1\n    a 1\n    b 2 S1 SOS s2 1\n    a 1\n", SVOERR_FILE_READ, 0},
      {" S1 SOS s1 1\n    a 1\n    b 2\n S1 SOS s2 1\n    a 1\n    b 2\n", 0, 2},
      {" S1 SOS s1 1\n    a 1\n    b 2\n    b obj 3\n", SVOERR_FILE_READ, 0},
      {" S1 SOS s1 1\n    d long    1\n    d         2\n", SVOERR_FILE_READ, 0},
      {" S1 SOS s1 1\n    d long    1\n    b         2\n", 0, 1},
      {"    a 1\n S1 SOS s1 1\n    b 2\n", SVOERR_FILE_READ, 0},
      {"    a 1\n S1 SOS s1 1\n    b 1\n S1 SOS s2 1\n    a 1\n", SVOERR_FILE_READ, 0},
      {" S1 SOS s1 1\n    a 1\n    b 2\nSOS\n", SVOERR_FILE_READ, 0},
      {" S1 SOS s1 1\n    a 1\nSOS\n S1 SOS s2 1\n    b 1\n", SVOERR_FILE_READ, 0},
      {" S1 SOS s1 1\n    a 1\nSOSX\n", SVOERR_FILE_READ, 0},
      {" S1 SOS s1 1\n    a 1\n S1 SOS s2 1\n    a 1\n S1 SOS s3 1\n    a 1\n S1 SOS s4 1\n    a 1\n", 0, 4},

      {" S1 SOS s1 1\n    a 1\n S1 SOS s2 1\n    a 1\n S1 SOS s3 1\n    a 1\n S1 SOS s4 1\n    a 1\n"
       " S1 SOS s5 1\n    a 1\n",
       SVOERR_FILE_READ, 0},
  };
  const std::string path = tempPath("sets_twice.mps");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sets);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << head << c.sets << "ENDATA\n";
    int status = 0;
    SVOPROB back = SVOLcreateprob(env, &status, "back");
    EXPECT_EQ(SVOLreadcopyprob(env, back, path.c_str(), "MPS"), c.read);
    EXPECT_EQ(SVOLgetnumsos(env, back), c.count);
    EXPECT_EQ(SVOLfreeprob(env, &back), 0);
  }
  std::remove(path.c_str());
}

namespace {

// The name the library gives a problem read from a file.
std::string filesTestProblemName(SVOENV env, SVOPROB p) {
  char name[256] = {0};
  int surplus = 0;
  EXPECT_EQ(SVOLgetprobname(env, p, name, sizeof name, &surplus), 0);
  return name;
}

}  // namespace

// An MPS text whose first card (past comments and blank lines) is not a NAME card is read as the
// text with an empty NAME card in front: the same rows, columns, name and optimum, the optimum
// glpsol finds in the text with the card. A text that is no problem with the card is refused
// without it too.
TEST_F(OtherSolvers, MpsTextsWithoutANameCardAreReadWithAnEmptyOne) {
  const bool glpsol = onPath("glpsol");
  // min x + 2 y: x + y >= 2, x - y <= 1 (x = 1.5, y = 0.5).
  const std::string freeText =
      "ROWS\n N obj\n G c1\n L c2\nCOLUMNS\n x obj 1 c1 1\n x c2 1\n y obj 2 c1 1\n y c2 -1\nRHS\n"
      " rhs c1 2\n rhs c2 1\nENDATA\n";
  // min x + 3 y: x + y >= 2, x <= 1.5, with names holding blanks (fixed MPS only).
  const std::string fixedText =
      "ROWS\n N  obj\n G  c one\nCOLUMNS\n    x long    obj       1              c one     1\n"
      "    y         obj       3              c one     1\nRHS\n    RHS       c one     2\nBOUNDS\n"
      " UP BND       x long    1.5\nENDATA\n";
  struct Case {
    std::string text;
    const char* format;  // glpsol's option for the text
    int cols, rows;      // -1: refused
    double optimum;
  };
  const Case cases[] = {
      {freeText, "--freemps", 2, 2, 2.5},
      {"* no name card\n" + freeText, "--freemps", 2, 2, 2.5},
      {fixedText, "--mps", 2, 1, 3},
      {"RANGES 1.0\n", "--mps", -1, -1, 0},
      {"COLUMNS x\n", "--mps", -1, -1, 0},
      {"RHS 1.0\n", "--mps", -1, -1, 0},
      {"ROWS\n N obj\nRHS 1.0\nENDATA\n", "--mps", -1, -1, 0},
  };
  const std::string path = tempPath("nameless.mps"), named = tempPath("named.mps");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    std::ofstream(named, std::ios::binary | std::ios::trunc) << "NAME\n" << c.text;
    int status = 0;
    SVOPROB back = SVOLcreateprob(env, &status, "back");
    SVOPROB withName = SVOLcreateprob(env, &status, "back");
    const int expected = c.cols < 0 ? SVOERR_FILE_READ : 0;
    EXPECT_EQ(SVOLreadcopyprob(env, withName, named.c_str(), "MPS"), expected);
    const int read = SVOLreadcopyprob(env, back, path.c_str(), "MPS");
    EXPECT_EQ(read, expected);
    if (glpsol) {
      const double reference = glpsolFileOptimum(named, false, c.format);
      if (expected == 0) {
        EXPECT_NEAR(reference, c.optimum, 1e-6);
      } else {
        EXPECT_TRUE(std::isnan(reference));
      }
    }
    if (read == 0 && expected == 0) {
      EXPECT_EQ(SVOLgetnumcols(env, back), c.cols);
      EXPECT_EQ(SVOLgetnumrows(env, back), c.rows);
      EXPECT_EQ(filesTestProblemName(env, back), filesTestProblemName(env, withName));
      EXPECT_EQ(SVOLlpopt(env, back), 0);
      double v = kNoOptimum;
      EXPECT_EQ(SVOLgetobjval(env, back, &v), 0);
      EXPECT_NEAR(v, c.optimum, 1e-6);
    }
    EXPECT_EQ(SVOLfreeprob(env, &withName), 0);
    EXPECT_EQ(SVOLfreeprob(env, &back), 0);
  }
  std::remove(path.c_str());
  std::remove(named.c_str());
}

namespace {

// Reads the text as a problem file, LP when glpsol reads it with `format` "--lp" and MPS otherwise:
// refused when `optimum` is NaN, else read with that optimum, which glpsol finds in `reference`
// (the text itself when empty).
void filesTestReadsText(SVOENV env, const std::string& path, const std::string& text, double optimum,
                        const char* format, const std::string& reference = "") {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  int status = 0;
  SVOPROB back = SVOLcreateprob(env, &status, "back");
  const bool refused = std::isnan(optimum);
  const int read = SVOLreadcopyprob(env, back, path.c_str(), std::strcmp(format, "--lp") == 0 ? "LP" : "MPS");
  EXPECT_EQ(read, refused ? SVOERR_FILE_READ : 0);
  if (read == 0 && !refused) {
    EXPECT_EQ(SVOLmipopt(env, back), 0);
    double v = kNoOptimum;
    EXPECT_EQ(SVOLgetobjval(env, back, &v), 0);
    EXPECT_NEAR(v, optimum, 1e-6);
    if (onPath("glpsol")) {
      if (!reference.empty()) std::ofstream(path, std::ios::binary | std::ios::trunc) << reference;
      EXPECT_NEAR(glpsolFileOptimum(path, false, format), optimum, 1e-6);
    }
  }
  EXPECT_EQ(SVOLfreeprob(env, &back), 0);
}

}  // namespace

// A fixed-format MPS card whose last field starts where a name field starts (column 15 or 40)
// and runs past the field's 8 columns lacks the value after the name: a text with one is refused,
// in every section whose cards the reader takes by their columns (the NAME section too, and a card
// before the NAME card). The texts with those cards ended by their values are read, with the
// optimum glpsol finds in them. A text read as fixed MPS holding a tab is refused.
TEST_F(OtherSolvers, FixedMpsCardsRunningPastANameFieldAreRefused) {
  // min x: x + y >= 2 (c), x <= 5, y <= 1; the blanks inside "c y" make it fixed MPS only.
  const std::string head =
      "NAME          t\nROWS\n N  obj\n G  c\nCOLUMNS\n    x         obj       1              c         1\n"
      "    c y       c         1\n";
  const std::string rhs = "RHS\n    RHS       c         2\n";
  const std::string bounds = "BOUNDS\n UP BND       x         5\n UP BND       c y       1\n";
  struct Case {
    std::string text;
    double optimum;  // NaN: refused
  };
  const Case cases[] = {
      {"NAME t\nROWS\n N obj\nCOLUMNS\n x obj 1\nRHS\n aaaaaaaa     aaaaaaneA\nENDATA\n", kNoOptimum},
      {"NAME t\n MI           aaaaaaaaaa\nROWS\n N  obj\nENDATA\n", kNoOptimum},
      {" MI           aaaaaaaaaa\n" + head + rhs + bounds + "ENDATA\n", kNoOptimum},
      // The reader ends a card at a control character.
      {head + "    y         c23456789\x01     4\n" + rhs + bounds + "ENDATA\n", kNoOptimum},
      {head + "    y         c23456789\n" + rhs + bounds + "ENDATA\n", kNoOptimum},
      {head + "    y         c         1              c23456789\n" + rhs + bounds + "ENDATA\n", kNoOptimum},
      {head + "RHS\n    RHS       c23456789\n" + bounds + "ENDATA\n", kNoOptimum},
      {head + "RHS\n              cccccccccc\n" + bounds + "ENDATA\n", kNoOptimum},
      {head + "RHS\n    RHS       c         2              c23456789\n" + bounds + "ENDATA\n", kNoOptimum},
      {head + rhs + "RANGES\n    RNG       c23456789\n" + bounds + "ENDATA\n", kNoOptimum},
      {head + rhs + bounds + " UP BND       x23456789\nENDATA\n", kNoOptimum},
      {head + rhs + bounds + "QUADOBJ\n    x         x23456789\nENDATA\n", kNoOptimum},
      {head + rhs + bounds + "ENDATA\n", 1},
      // A tab has no column of its own: fixed MPS holds none.
      {head + rhs + bounds + "ENDATA\t\t\t\tx\n", kNoOptimum},
      {head + rhs + bounds + "X\t\t\t\ta\nENDATA\n", kNoOptimum},
      {head + rhs + bounds + " UP BND\taaaaaaaaaaaaaaaaaaaa\nENDATA\n", kNoOptimum},
      {head + rhs + bounds + " UP BND\t\t\t\t\t\t\t\t\tx4\nENDATA\n", kNoOptimum},
      {head + rhs + "RANGES\n    RNG       c         1\n" + bounds + "ENDATA\n", 1},
      {head + rhs + bounds + " LO BND       c y       0.5\nENDATA\n", 1},
  };
  const std::string path = tempPath("overrun.mps");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    filesTestReadsText(env, path, c.text, c.optimum, "--mps");
  }
  std::remove(path.c_str());
}

// The MPS reader holds a name in 160 bytes, its end included, and a card in 880: a text with a
// word of 160 characters or more, or a line of 880 or more, is refused, wherever it stands; names
// of 159 characters, and comment lines of any length, are read, with the optimum glpsol finds in
// the text.
TEST_F(OtherSolvers, MpsWordsLongerThanTheReaderHoldsAreRefused) {
  auto text = [](const std::string& name, const std::string& column, const std::string& row, const std::string& set,
                 const std::string& comment) {
    // min x: x >= 2.
    return "NAME " + name + "\n" + comment + "ROWS\n N obj\n G " + row + "\nCOLUMNS\n " + column + " obj 1 " + row +
           " 1\nRHS\n " + set + " " + row + " 2\nENDATA\n";
  };
  const std::string w158(158, 'w'), w160(160, 'w'), w300(300, 'w');
  struct Case {
    std::string text;
    bool read;
  };
  const Case cases[] = {
      {text("t", "x", "c", "rhs", ""), true},
      {text(w158 + "t", w158 + "x", w158 + "c", w158 + "s", ""), true},
      {text("t", "x", "c", "rhs", "* " + std::string(2000, 'x') + "\n*" + w300 + " " + w300 + "\n"), true},
      {text(w160, "x", "c", "rhs", ""), false},
      {text("t", "x" + std::string(860, ' '), "c", "rhs", ""), true},
      {text("t", "x" + std::string(880, ' '), "c", "rhs", ""), false},
      // The reader would cut the long member line in two, and read its rest as a further member.
      {"ROWS\n G  c y\nCOLUMNS\n    y         c y       1\nRHS\nSOS\n S1 SOS       s1        1\n    s1" +
           std::string(34, ' ') + "UP" + std::string(918, ' ') + "y 1\n    y         2\nENDATA\n",
       false},
      {text("t", w160, "c", "rhs", ""), false},
      {text("t", "x", w300, "rhs", ""), false},
      {text("t", "x", "c", w160, ""), false},
      {"NAME          t\nROWS\n N  obj\n G  c\nCOLUMNS\n    x         obj       1              c         1\n"
       "    y         " +
           w300 + "\nRHS\n    RHS       c         2\nENDATA\n",
       false},
  };
  const std::string path = tempPath("long_words.mps");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 200));
    filesTestReadsText(env, path, c.text, c.read ? 2 : kNoOptimum, "--freemps");
  }
  std::remove(path.c_str());
}

// The LP reader holds a word (a run without blanks: a name, a number) of fewer than 160 characters:
// a text with a longer word, wherever it stands, is refused. Comments of any length are read past,
// up to the end of their line, from a backslash or a slash that starts the line or follows a blank.
// The texts read have the optimum glpsol finds in them without their comments.
TEST_F(OtherSolvers, LpWordsLongerThanTheReaderHoldsAreRefused) {
  // min x: x >= 2, x <= 10.
  auto text = [](const std::string& column, const std::string& row, const std::string& comment) {
    return comment + "Minimize\n obj: " + column + "\nSubject To\n " + row + ": " + column + " >= 2\nBounds\n " +
           column + " <= 10\nEnd\n";
  };
  const std::string w158(158, 'w'), w159(159, 'w'), w160(160, 'w'), w500(500, 'w'), w3000(3000, 'w');
  struct Case {
    std::string text, reference;
    bool read;
  };
  const Case cases[] = {
      {text("x", "c", ""), "", true},
      {text(w159, "c", ""), "", true},
      {text("x", w158, ""), "", true},
      // A row's name and its colon are one word.
      {text("x", w159, ""), "", false},
      {text(w160, "c", ""), "", false},
      {text(w500, "c", ""), "", false},
      {text("x", w500, ""), "", false},
      {text(w3000, "c", ""), "", false},
      {"Minimize\n obj: " + std::string(2100, '1') + " x\nSubject To\n c: x >= 2\nEnd\n", "", false},
      // Blanks are spaces, tabs and line ends; a vertical tab or form feed is part of a word.
      {"Minimize\n obj: " + w158 + "\nSubject To\n c:\t" + w158 + "\t>= 2\t\r\nBounds\n " + w158 + " <= 10\r\nEnd\n",
       "", true},
      {"Minimize\n obj: x\nSubject To\n c: x" + std::string(80, '\v') + "+\f" + std::string(80, '\f') + "x >= 2\nEnd\n",
       "", false},
      {text("x", "c", "\\" + std::string(100000, 'c') + "\n"), text("x", "c", ""), true},
      {text("x", "c", "/" + std::string(5000, 'c') + "\n\\ " + w3000 + " " + w3000 + "\n"), text("x", "c", ""), true},
      {"Minimize\n obj: x \\" + w3000 + "\nSubject To\n c: x >= 2\t/" + w3000 + "\nEnd\n",
       "Minimize\n obj: x\nSubject To\n c: x >= 2\nEnd\n", true},
      // A backslash inside a word starts no comment.
      {"Minimize\n obj: x\nSubject To\n c: x >= 2\n d: x" + std::string(200, '\\') + " >= 0\nEnd\n", "", false},
  };
  const std::string path = tempPath("long_words.lp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 200));
    filesTestReadsText(env, path, c.text, c.read ? 2 : kNoOptimum, "--lp", c.reference);
  }
  std::remove(path.c_str());
}

// A problem whose name is longer than the MPS reader holds is written under the first 100
// characters of its name, and reads back with the optimum glpsol finds in the written file.
TEST_F(OtherSolvers, LongProblemNamesAreCutInMpsFiles) {
  int status = 0;
  SVOLfreeprob(env, &lp);
  const std::string name(300, 'n');
  lp = SVOLcreateprob(env, &status, name.c_str());
  ASSERT_EQ(status, 0);
  buildLp();
  ASSERT_EQ(SVOLchgobjoffset(env, lp, 0), 0);  // glpsol reads the constant with the other sign
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  const double expected = objval();
  const std::string path = tempPath("long_name.mps");
  ASSERT_EQ(SVOLwriteprob(env, lp, path.c_str(), "MPS"), 0);
  SVOPROB back = SVOLcreateprob(env, &status, "back");
  ASSERT_EQ(SVOLreadcopyprob(env, back, path.c_str(), "MPS"), 0);
  EXPECT_EQ(filesTestProblemName(env, back), name.substr(0, 100));
  EXPECT_EQ(SVOLlpopt(env, back), 0);
  double v = kNoOptimum;
  EXPECT_EQ(SVOLgetobjval(env, back, &v), 0);
  EXPECT_NEAR(v, expected, 1e-6);
  if (onPath("glpsol")) {
    EXPECT_NEAR(glpsolFileOptimum(path, false, "--freemps"), expected, 1e-6);
  }
  EXPECT_EQ(SVOLfreeprob(env, &back), 0);
  std::remove(path.c_str());
}

// CoinMpsIO stops the process on markers of special ordered sets in the COLUMNS section (it reads
// none): a text with one is refused, free or fixed. Integer markers are read, with the optimum
// glpsol finds.
TEST_F(OtherSolvers, MpsSetMarkersAreRefused) {
  // min x + y: x + y >= 1.5, y integer (x = 1.5, y = 0).
  auto text = [](const std::string& marker) {
    return "NAME          t\nROWS\n N  obj\n G  c\nCOLUMNS\n    x         obj       1              c         1\n" +
           marker + "    y         obj       1              c         1\nRHS\n    RHS       c         1.5\nENDATA\n";
  };
  struct Case {
    std::string text;
    bool read;
  };
  const Case cases[] = {
      {text(""), true},
      {text("    M1        'MARKER'                 'INTORG'\n"), true},
      {text("    M1        'MARKER'                 'SOSORG'\n"), false},
      {text("    M1        'MARKER'                 'SOSEND'\n"), false},
      {text(" S2 SOS       'MARKER'                 c\n"), false},
      {"NAME t FREE\nROWS\n N obj\n G c\nCOLUMNS\n x obj 1 c 1\n M 'MARKER' 'SOSORG'\n y obj 1 c 1\nRHS\n"
       " RHS c 1.5\nENDATA\n",
       false},
      // A line starting with a control character is an empty card, no section.
      {"NAME t FREE\nROWS\n N obj\n G c\nCOLUMNS\n x obj 1 c 1\n\x05 c\n M 'MARKER' 'SOSORG'\n y obj 1 c 1\nRHS\n"
       " RHS c 1.5\nENDATA\n",
       false},
      {"NAME t FREE\nROWS\n N obj\n G c\nCOLUMNS\n x obj 1 c 1\n S2 FR 2.5 -3 'MARKER' c\n y obj 1 c 1\nRHS\n"
       " RHS c 1.5\nENDATA\n",
       false},
      // The reader takes a section line starting with COLUMN for the COLUMNS section.
      {"NAME t FREE\nROWS\n N obj\n G c\nCOLUMN\n x obj 1 c 1\n M 'MARKER' 'SOSORG'\n y obj 1 c 1\nRHS\n"
       " RHS c 1.5\nENDATA\n",
       false},
      {"NAME t FREE\nROWS\n N obj\n G c\nCOLUMN?S\n x obj 1 c 1\n M 'MARKER' 'SOSEND'\n y obj 1 c 1\nRHS\n"
       " RHS c 1.5\nENDATA\n",
       false},
      // The reader knows the marker's words by their start.
      {text("    M1        'MARKER'x                'SOSORG'\n"), false},
      {"NAME t FREE\nROWS\n N obj\n G c\nCOLUMNS\n x obj 1 c 1\n M 'MARKER's 'SOSORG'T\n y obj 1 c 1\nRHS\n"
       " RHS c 1.5\nENDATA\n",
       false},
      {"NAME t FREE\nROWS\n N obj\n G c\nCOLUMNS\n x obj 1 c 1\n M 'MARKER' 'SOSENDED'\n y obj 1 c 1\nRHS\n"
       " RHS c 1.5\nENDATA\n",
       false},
      {"NAME t FREE\nROWS\n N obj\n G c\nCOLUMNS\n x obj 1 c 1\n S2 FR 2.5 -3 'MARKER'x c\n y obj 1 c 1\nRHS\n"
       " RHS c 1.5\nENDATA\n",
       false},
  };
  const std::string path = tempPath("set_markers.mps");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    filesTestReadsText(env, path, c.text, c.read ? 1.5 : kNoOptimum, "--mps");
  }
  std::remove(path.c_str());
}

// A free MPS column whose values stand in the rows' reverse order reads every value to the last
// bit (as strtod reads it), also for a long column.
TEST_F(SorvoTest, MpsColumnValuesAreReadToTheLastBit) {
  for (int rows : {7, 3000}) {
    SCOPED_TRACE(rows);
    std::string text = "NAME t FREE\nROWS\n N obj\n";
    for (int i = 0; i < rows; ++i) text += " L r" + std::to_string(i) + "\n";
    text += "COLUMNS\n";
    std::vector<double> expected(static_cast<size_t>(rows));
    unsigned seed = 12345;
    for (int i = rows - 1; i >= 0; --i) {
      seed = seed * 1103515245u + 12345u;
      char number[64];
      std::snprintf(number, sizeof number, "%.17g", (seed % 1000003) * 1.234567891234567e-7 + 0.1);
      expected[static_cast<size_t>(i)] = std::strtod(number, nullptr);
      text += " x r" + std::to_string(i) + " " + number + "\n";
    }
    text += " x obj 1\nRHS\n rhs r0 1\nENDATA\n";
    const std::string path = tempPath("exact_column.mps");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    int status = 0;
    SVOPROB back = SVOLcreateprob(env, &status, "back");
    ASSERT_EQ(SVOLreadcopyprob(env, back, path.c_str(), "MPS"), 0);
    int differing = 0;
    for (int i = 0; i < rows; ++i) {
      double v = 0;
      ASSERT_EQ(SVOLgetcoef(env, back, i, 0, &v), 0);
      differing += v != expected[static_cast<size_t>(i)];
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(SVOLfreeprob(env, &back), 0);
    std::remove(path.c_str());
  }
}
