// Long and deep input through the built qelsolve program: what fits is solved to the optimum that
// the test computes on its own, what a reader cannot take ends in that reader's named error; never
// a crash. (bench/qelsolve_long_input_bench times the same inputs at three sizes.)
#include <string>

#include "qelsolve_test_support.h"

namespace runner_long_input {

using namespace qelsolve_test;

const std::string Head = "int Id = ...;\nint n = ...;\nfloat c = ...;\ndvar float+ z[1..2];\n";
const std::string Bounds = "subject to {\n  z[1] <= 1;\n  z[2] <= 1;\n}\n";
const std::string Data = "Id = 1;\nn = 0;\nc = 2;\n";

std::string repeat(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

struct LongCase {
  const char* name;
  std::string model;
  std::string data;
  int exitCode;
  // The whole standard output, or for a solved run its objective line.
  std::string out;
};

class RunnerLongInputTest : public QelSolveCliTest, public ::testing::WithParamInterface<LongCase> {};

TEST_P(RunnerLongInputTest, SolvesOrEndsInTheNamedError) {
  const LongCase& c = GetParam();
  writeFile(dir_ / "m.qel", c.model);
  writeFile(dir_ / "d.dat", c.data);
  RunResult r = run({"m.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt"});
  EXPECT_EQ(r.exitCode, c.exitCode) << r.out.substr(0, 2000) << r.err.substr(0, 2000);
  EXPECT_EQ(r.err, "");
  if (c.exitCode == 0) {
    EXPECT_EQ(r.out, "Id=\n" + c.out + "\n\n--Goodbye--\n");
    EXPECT_EQ(readFile(dir_ / "mat.txt"), "zs=#[]#;");
  } else {
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(readFile(dir_ / "sol.txt"), "OBJECTIVE No Solution Found");
    EXPECT_EQ(readFile(dir_ / "sum.txt"), "");
  }
}

LongCase manyConstraints() {
  constexpr int Count = 100000;
  std::string model = Head + "dvar float+ x[1.." + std::to_string(Count) + "];\nmaximize z[1] + z[2] + sum(i in 1.." +
                      std::to_string(Count) + ") x[i];\nsubject to {\n  z[1] <= 1;\n  z[2] <= 1;\n";
  long optimum = 2;
  for (int i = 1; i <= Count; ++i) {
    model += "  c" + std::to_string(i) + ": x[" + std::to_string(i) + "] <= " + std::to_string(i % 7 + 1) + ";\n";
    optimum += i % 7 + 1;
  }
  return {"HundredThousandConstraints", model + "}\n", Data, 0, "OBJECTIVE: " + std::to_string(optimum) + ".00"};
}

LongCase millionDataValues() {
  constexpr int Count = 1000000;
  std::string data = Data + "V = " + std::to_string(Count) + ";\na = [";
  long sum = 0;
  for (int i = 0; i < Count; ++i) {
    data += std::to_string(i % 10) + (i % 20 == 19 ? "\n" : ", ");
    sum += i % 10;
  }
  return {"MillionDataValues",
          Head + "int V = ...;\nfloat a[1..V] = ...;\nfloat s = sum(i in 1..V) a[i];\nmaximize z[1] + z[2];\n" +
              "subject to {\n  z[1] <= s;\n  z[2] <= 1;\n}\n",
          data + "];\n", 0, "OBJECTIVE: " + std::to_string(sum + 1) + ".00"};
}

LongCase longNames() {
  const std::string name = "a" + std::string(1000000, 'w');
  return {"MillionCharacterNameAndString",
          Head + "float " + name + " = 0.5;\nstring s = \"" + std::string(1000000, 'b') +
              "\";\nexecute { writeln(s.length); }\nmaximize z[1] + z[2];\nsubject to {\n  z[1] <= " + name +
              ";\n  z[2] <= 1;\n}\n",
          Data, 0, "1000000\nOBJECTIVE: 1.50"};
}

const std::string CannotLoad = "### QEL exception: The model cannot be loaded.\n\n--Goodbye--\n";
const std::string CannotGenerate = "### QEL exception: The model cannot be generated.\n\n--Goodbye--\n";

INSTANTIATE_TEST_SUITE_P(
    Inputs, RunnerLongInputTest,
    ::testing::Values(
        manyConstraints(), millionDataValues(), longNames(),
        // The model parser's stacks hold 10,000 entries.
        LongCase{"HundredThousandParentheses",
                 Head + "maximize " + repeat("(", 100000) + "z[1]" + repeat(")", 100000) + ";\n" + Bounds, Data, 127,
                 "Id=\n*** ERROR[PARSE_001] at 5:10006-10007 m.qel: memory exhausted\n" + CannotLoad},
        LongCase{"TenThousandNestedSums",
                 Head + "maximize " + repeat("(z[1] + ", 10000) + "1" + repeat(")", 10000) + ";\n" + Bounds, Data, 127,
                 "Id=\n*** ERROR[PARSE_001] at 5:26661-26662 m.qel: memory exhausted\n" + CannotLoad},
        // The data parser's stacks as well; a set element refuses a set inside it at once.
        LongCase{"HundredThousandNestedTuplesInData", Head + "tuple T { int a; int b; };\n{T} S = ...;\n" + Bounds,
                 Data + "S = {" + repeat("<", 100000) + "1" + repeat(">", 100000) + "};\n", 127,
                 "Id=\n*** ERROR[DATA_001] at 4:5000-5001 d.dat: memory exhausted\n*** ERROR[DATA_019]: d.dat ends "
                 "inside element \"S\".\n" +
                     CannotGenerate},
        LongCase{"HundredThousandNestedSetsInData", Head + "{int} S = ...;\n" + Bounds,
                 Data + "S = " + repeat("{", 100000) + "1" + repeat("}", 100000) + ";\n", 127,
                 "Id=\n*** ERROR[DATA_016] at 4:5-6 d.dat: Unexpected set for {int}.\n*** ERROR[DATA_019]: d.dat ends "
                 "inside element \"S\".\n" +
                     CannotGenerate}),
    [](const ::testing::TestParamInfo<LongCase>& info) { return std::string(info.param.name); });

// A chain of elements each defined by the one before: where the stack runs short depends on the
// build, so the test reads the element named in the error and checks the lines around it.
TEST_F(QelSolveCliTest, LongElementChainEndsInItsNamedError) {
  constexpr int Links = 100000;
  std::string model = Head + "float a0 = 1;\n";
  for (int i = 1; i < Links; ++i) model += "float a" + std::to_string(i) + " = a" + std::to_string(i - 1) + " + 1;\n";
  writeFile(dir_ / "m.qel", model + "maximize z[1] + z[2];\nsubject to {\n  z[1] <= a" + std::to_string(Links - 1) +
                                ";\n  z[2] <= 1;\n}\n");
  writeFile(dir_ / "d.dat", Data);
  RunResult r = run({"m.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt"});
  EXPECT_EQ(r.exitCode, 127);
  EXPECT_EQ(r.err, "");
  const std::size_t quote = r.out.find("Element \"a");
  ASSERT_NE(quote, std::string::npos) << r.out;
  const int link = std::stoi(r.out.substr(quote + 10));
  EXPECT_GT(link, 0);
  EXPECT_LT(link, Links - 100);
  // Link i is on line i + 5, its initializer "a<i - 1> + 1" after "float a<i> = ".
  const std::string number = std::to_string(link);
  const std::size_t column = 11 + number.size();
  const std::size_t end = column + 5 + std::to_string(link - 1).size();
  EXPECT_EQ(r.out, "Id=\n*** ERROR at " + std::to_string(link + 5) + ":" + std::to_string(column) + "-" +
                       std::to_string(end) + " m.qel: Element \"a" + number +
                       "\" is defined through a chain of elements too deep to be resolved.\n"
                       "*** ERROR[GENERATE_209] at 100004:16-26 m.qel: Cannot initialise element \"a99999\".\n"
                       "*** ERROR[GENERATE_200] at 100007:3-18 m.qel: Element \"a99999\" is not defined.\n"
                       "*** ERROR[GENERATE_101] at 100007:3-18 m.qel: Constraint is always false.\n" +
                       CannotGenerate);
  EXPECT_EQ(readFile(dir_ / "sol.txt"), "OBJECTIVE No Solution Found");
}

}  // namespace runner_long_input
