// Asserts and script blocks as tasks of the model: asserts before the constraints run with the
// pre-processing, those after them after each solve in order with the post-processing blocks; a
// labelled constraint of an assert reports each failing combination under its label; a failing
// constraint is reported by its name.
#include <string>
#include <vector>

#include "kivqel/location.h"
#include "kivqel/profiler.h"
#include "script_test_support.h"

namespace {

class AssertTasksTest : public KivQelScriptTest {
protected:
  // The position of the text in the output, npos when missing.
  static std::size_t at(const std::string& out, const std::string& text) { return out.find(text); }
  static int count(const std::string& out, const std::string& text) {
    int n = 0;
    for (std::size_t p = out.find(text); p != std::string::npos; p = out.find(text, p + 1)) ++n;
    return n;
  }
};

TEST_F(AssertTasksTest, LabelledAssertsReportEachFailingCombinationOnce) {
  const std::string out =
      run("int n = 3;\n"
          "int c[1..4] = [1, 2, 0, 5];\n"
          "tuple P { int a; string b; }\n"
          "{P} ps = {<1, \"x\">, <2, \"y\">, <0, \"z\">};\n"
          "assert forall(i in 1..4) big: c[i] >= 2;\n"
          "assert forall(<a, b> in ps) pos: a >= 1;\n"
          "assert forall(i in 1..2, j in 1..2) pair: c[i] + j >= 4;\n"
          "assert named: n == 4;\n"
          "assert forall(i in 1..4) c[i] >= 0;\n"
          "dvar float+ x in 0..5;\n"
          "maximize x;\n"
          "assert late: n == 5;\n"
          "subject to { x <= 4; }\n",
          false);
  // Every failing combination under its label, with the indexes' names and values, once.
  EXPECT_EQ(count(out, "GENERATE_124"), 8) << out;
  EXPECT_EQ(count(out, "at 5:1-41 m.mod: Assertion big failed: i=1\n"), 1) << out;
  EXPECT_EQ(count(out, "Assertion big failed: i=3\n"), 1) << out;
  EXPECT_EQ(at(out, "big failed: i=2"), std::string::npos) << out;
  EXPECT_EQ(count(out, "Assertion pos failed: a=0, b=\"z\", <a, b>=<0,\"z\">\n"), 1) << out;
  EXPECT_EQ(count(out, "Assertion pair failed: i=1, j=1\n"), 1) << out;
  EXPECT_EQ(count(out, "Assertion pair failed: i=1, j=2\n"), 1) << out;
  EXPECT_EQ(count(out, "Assertion pair failed: i=2, j=1\n"), 1) << out;
  EXPECT_EQ(count(out, "Assertion named failed:\n"), 1) << out;
  // An assert between the objective and the constraints runs when the declarations end.
  EXPECT_NE(at(out, "GENERATE_124] at 12:1-21 m.mod: Assertion late failed:"), std::string::npos) << out;
  // Each failing assert ends with GENERATE_100, after its combinations; the holding one says nothing.
  EXPECT_EQ(count(out, "GENERATE_100"), 5) << out;
  EXPECT_LT(at(out, "big failed: i=3"), at(out, "GENERATE_100] at 5:")) << out;
  EXPECT_EQ(at(out, "GENERATE_100] at 9:"), std::string::npos) << out;
  EXPECT_LT(at(out, "GENERATE_100] at 8:"), at(out, "GENERATE_100] at 12:")) << out;
}

TEST_F(AssertTasksTest, PostProcessingAssertsRunAfterEachSolveInOrderWithTheScriptBlocks) {
  const std::string model =
      "int c[1..3] = [1, 2, 3];\n"
      "dvar float+ x in 0..5;\n"
      "maximize x;\n"
      "subject to { x <= 4; }\n"
      "execute { writeln(\"first \", x); }\n"
      "assert forall(i in 1..3) above: x >= c[i] + 2;\n"
      "execute { writeln(\"second\"); }\n"
      "assert x <= 4;\n"
      "assert x >= 5;\n";
  const std::string out = run(model);
  // Nothing is checked during generation; after the solve the tasks run in source order.
  const std::size_t first = at(out, "first 4\n");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_LT(first, at(out, "GENERATE_124] at 6:1-47 m.mod: Assertion above failed: i=3\n")) << out;
  EXPECT_EQ(count(out, "GENERATE_124"), 1) << out;
  EXPECT_LT(at(out, "GENERATE_100] at 6:"), at(out, "second\n")) << out;
  EXPECT_LT(at(out, "second\n"), at(out, "GENERATE_100] at 9:")) << out;
  EXPECT_EQ(at(out, "GENERATE_100] at 8:"), std::string::npos) << out;

  // Every post-processing runs the tasks again.
  out_.str("");
  models_.back()->postProcess();
  EXPECT_EQ(count(out_.str(), "first 4\n"), 1) << out_.str();
  EXPECT_EQ(count(out_.str(), "GENERATE_100"), 2) << out_.str();
}

TEST_F(AssertTasksTest, AFailingConstraintIsReportedByItsName) {
  const std::string out =
      run("int d = ...;\n"
          "dvar float+ x in 0..5;\n"
          "maximize x;\n"
          "subject to {\n"
          "  x >= d;\n"
          "  ct: x >= d;\n"
          "  forall(i in 1..2) cf: x >= d + i;\n"
          "}\n",
          false);
  EXPECT_NE(at(out, "GENERATE_101] at 5:3-10 m.mod: Constraint is always false.\n"), std::string::npos) << out;
  EXPECT_NE(at(out, "GENERATE_101] at 6:3-14 m.mod: Constraint ct is always false.\n"), std::string::npos) << out;
  EXPECT_NE(at(out, "GENERATE_101] at 7:3-36 m.mod: Constraint cf is always false.\n"), std::string::npos) << out;
}

// Records the assert sections the loader opens, with their labels and locations (the first location
// given in the section: the elements resolved inside it give theirs too).
class AssertProfiler : public KivQelProfilerI {
public:
  void beginSection(int kind, const char* label) override {
    if (kind != KivQelSectionAssert) return;
    log += std::string("<") + (label != nullptr ? label : "-") + " ";
    located_ = false;
  }
  void* query(int) override { return nullptr; }
  void enterElement(const char*, KivExtractableI*) override {}
  void enterName(const char*) override {}
  void enterScript(const char*, KivInt, KivInt) override {}
  void enterScriptBlock(const char*) override {}
  void setLocation(const KivQelLocationI* location) override {
    if (located_ || location == nullptr) return;
    log += std::to_string(location->getStartLine()) + " ";
    located_ = true;
  }
  void closeSection(int kind) override {
    if (kind == KivQelSectionAssert) log += "> ";
  }
  std::string log;

private:
  bool located_ = true;
};

TEST_F(AssertTasksTest, TheAssertSectionOfTheProfilerCarriesTheConstraintName) {
  AssertProfiler profiler;
  settings_ = nullptr;
  settings()->setProfiler(&profiler);
  KivQelModelI* model = makeModel(
      "int c[1..2] = [1, 2];\n"
      "assert forall(i in 1..2) big: c[i] >= 0;\n"
      "assert ok: c[1] == 1;\n"
      "assert c[2] == 2;\n"
      "dvar float+ x in 0..5;\n"
      "maximize x;\n");
  model->generate();
  settings()->setProfiler(nullptr);
  EXPECT_EQ(profiler.log, "<big 2 > <ok 3 > <- 4 > ") << out_.str();
}

}  // namespace
