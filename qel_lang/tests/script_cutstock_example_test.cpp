// The cutting-stock example end to end: its main block alternates the master LP and the pricing
// knapsack (two model objects) until no pattern prices out. The published instance gives the
// expected output; generated instances are checked against glpsol on the LP of every pattern.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "script_test_support.h"

namespace {

namespace fs = std::filesystem;

std::string scriptCutstockExampleReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const fs::path ExampleDir = fs::path(QEL_EXAMPLES_DIR) / "cutstock";

class CutstockExampleTest : public KivQelScriptTest {
protected:
  // Runs the example's main block on the data; the text written.
  std::string runExample(const std::string& data) {
    settings_ = nullptr;
    dataText_ = data;
    KivQelSettingTable* table = settings()->getTable();
    table->setString(table->indexOf("resolverPath"), ExampleDir.c_str());
    return runMain(makeModel(scriptCutstockExampleReadFile(ExampleDir / "cutstock.mod")));
  }
};

// The number after the text in the output (NaN when absent).
double numberAfter(const std::string& out, const std::string& text) {
  const std::size_t at = out.find(text);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(out.c_str() + at + text.size(), nullptr);
}

// Every pattern of pieces that fits the roll (at least one piece).
void enumeratePatterns(int rollWidth, const std::vector<int>& sizes, std::size_t item, int left,
                       std::vector<int>& current, std::vector<std::vector<int>>& out) {
  if (item == sizes.size()) {
    for (int count : current) {
      if (count > 0) {
        out.push_back(current);
        break;
      }
    }
    return;
  }
  for (int count = 0; count * sizes[item] <= left; ++count) {
    current.push_back(count);
    enumeratePatterns(rollWidth, sizes, item + 1, left - count * sizes[item], current, out);
    current.pop_back();
  }
}

// The optimum of the LP over every pattern, solved by glpsol.
double fullPatternOptimum(int rollWidth, const std::vector<int>& sizes, const std::vector<int>& amounts) {
  std::vector<std::vector<int>> patterns;
  std::vector<int> current;
  enumeratePatterns(rollWidth, sizes, 0, rollWidth, current, patterns);
  const fs::path base = fs::temp_directory_path() / ("cutstock_" + std::to_string(::getpid()));
  const fs::path lp = base.string() + ".lp";
  const fs::path solution = base.string() + ".out";
  {
    std::ofstream out(lp);
    out << "Minimize\n obj:";
    for (std::size_t p = 0; p < patterns.size(); ++p) out << " + x" << p;
    out << "\nSubject To\n";
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      out << " d" << i << ":";
      for (std::size_t p = 0; p < patterns.size(); ++p)
        if (patterns[p][i] > 0) out << " + " << patterns[p][i] << " x" << p;
      out << " >= " << amounts[i] << "\n";
    }
    out << "End\n";
  }
  const std::string command = "glpsol --lp " + lp.string() + " -w " + solution.string() + " > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  // The solution file's "s" line holds the objective as its last field.
  std::istringstream in(scriptCutstockExampleReadFile(solution));
  std::string line;
  double objective = std::nan("");
  while (std::getline(in, line)) {
    if (line.rfind("s bas", 0) == 0) objective = std::strtod(line.substr(line.rfind(' ') + 1).c_str(), nullptr);
  }
  fs::remove(lp);
  fs::remove(solution);
  return objective;
}

TEST_F(CutstockExampleTest, ThePublishedInstanceReachesItsKnownOptimum) {
  const std::string out = runExample(scriptCutstockExampleReadFile(ExampleDir / "data.dat"));
  EXPECT_EQ(out, scriptCutstockExampleReadFile(ExampleDir / "expected.txt"));
  EXPECT_DOUBLE_EQ(numberAfter(out, "linear bound "), 452.25) << out;
}

TEST_F(CutstockExampleTest, GeneratedInstancesReachTheOptimumOfEveryPattern) {
  std::mt19937 random(20261215);
  for (int instance = 0; instance < 3; ++instance) {
    const int rollWidth = 60 + static_cast<int>(random() % 60);
    const int nbItems = 3 + static_cast<int>(random() % 3);
    std::vector<int> sizes;
    std::vector<int> amounts;
    for (int i = 0; i < nbItems; ++i) {
      sizes.push_back(8 + static_cast<int>(random() % static_cast<unsigned>(rollWidth / 2)));
      amounts.push_back(5 + static_cast<int>(random() % 200));
    }
    std::ostringstream data;
    data << "rollWidth = " << rollWidth << ";\nnbItems = " << nbItems << ";\nsize = [";
    for (int i = 0; i < nbItems; ++i) data << (i > 0 ? ", " : "") << sizes[static_cast<std::size_t>(i)];
    data << "];\namount = [";
    for (int i = 0; i < nbItems; ++i) data << (i > 0 ? ", " : "") << amounts[static_cast<std::size_t>(i)];
    data << "];\n";
    const std::string out = runExample(data.str());
    const double bound = numberAfter(out, "linear bound ");
    const double expected = fullPatternOptimum(rollWidth, sizes, amounts);
    EXPECT_NEAR(bound, expected, 1e-6 * (1 + expected)) << data.str() << out;
    // The whole rolls cover the bound and are found over the generated patterns.
    const double rolls = numberAfter(out, "whole rolls ");
    EXPECT_GE(rolls, std::ceil(expected - 1e-6)) << data.str() << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  }
}

}  // namespace
