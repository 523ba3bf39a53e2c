// What scripts see of the running program beside the model: the profiler's nodes, expandable views
// of constraints and expressions, named numbers, built-in functions by argument types, included
// scripts and "fail".
#include <cstdio>
#include <string>

#include "kivqel/profiler.h"
#include "kivqel/script/inspection.h"
#include "script_test_support.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"

namespace {

// Runs small models whose execute blocks write what they see of the program, then looks for fixed
// fragments in the captured text. The tests work through the fixture's shared state: out_ collects
// script output, settings_ holds the settings in use, and models_ lists the models made. Setting
// settings_ to nullptr makes settings() supply new ones, so whatever a test installs in them must
// go in before it calls makeModel.
class ScriptInspectionTest : public KivQelScriptTest {};

TEST_F(ScriptInspectionTest, TheProfilerRootShowsItsSections) {
  KivQelSectionProfilerI profiler;
  out_.str("");
  settings_ = nullptr;
  // Attached before the model is made, so that the sections for reading the definition and loading
  // the model are recorded too.
  settings()->setProfiler(&profiler);
  KivQelModelI* model = makeModel(
      "int n = 2;\ndvar float+ x;\n"
      "execute {\n"
      "  var root = thisQelModel.settings._profilerRootNode;\n"
      "  writeln(\"root \", root.section, \" \", root.name, \" \", root.next, \" \", typeof root.time);\n"
      "  var s = \"\"; for (var c = root.firstChild; c != null; c = c.next) s = s + c.section + \",\";\n"
      "  writeln(\"children \", s);\n"
      "  root.extra = 3; writeln(\"extra \", root.extra, \" \", root.section);\n"
      "}\nminimize x;\n");
  try {
    model->generate();
  } catch (const KivException& e) {
    // ADD_FAILURE lets the test go on, whereas FAIL would return at once and skip the deletion of
    // the model and the detaching of the local profiler below.
    ADD_FAILURE() << e.getMessage() << "\n" << out_.str();
  }
  // The model detaches the profiler when it goes.
  delete model;
  // The model was deleted by hand, so its pointer must leave the fixture's list as well.
  models_.pop_back();
  // The profiler is a local object, so the settings must not keep its address beyond this test.
  settings()->setProfiler(nullptr);
  const std::string out = out_.str();
  // The root has neither a name nor a sibling. Its time varies from run to run, so just the type
  // is compared.
  EXPECT_NE(out.find("root ROOT null null number\n"), std::string::npos) << out;
  // The loop writes a comma after each section, and the text ends there without a newline, so
  // further children may follow these two.
  EXPECT_NE(out.find("children READ_DEFINITION,LOAD_MODEL,"), std::string::npos) << out;
  // A script may add a property of its own to a node, and the built-in ones still read as before.
  EXPECT_NE(out.find("extra 3 ROOT\n"), std::string::npos) << out;
  // Without a profiler there is no root.
  const std::string none =
      run("dvar float+ x;\nexecute { writeln(\"none \", thisQelModel.settings._profilerRootNode); }\n"
          "minimize x;\n",
          false);
  EXPECT_NE(none.find("none null\n"), std::string::npos) << none;
}

TEST_F(ScriptInspectionTest, MemoryUsageIsTheEnvironmentsBytesInUse) {
  // One environment serves the model and the engine: the figure is its bytes in use, positive and
  // read again after the caches were cleared.
  const std::string out =
      run("int n = 2;\ndvar float+ x;\n"
          "execute { var m = thisQelModel._memoryUsage; writeln(\"usage \", typeof m, \" \", m > 0, \" \",\n"
          "  thisQelModel._memoryUsage > 0, \" \", n); }\nminimize x;\n");
  EXPECT_NE(out.find("usage number true true 2\n"), std::string::npos) << out;
}

TEST_F(ScriptInspectionTest, ExpandablesPrintAndListWhatTheirObjectsStandFor) {
  // Variables named after their cells ("names" on) print with those names.
  names_ = true;
  const std::string out =
      run("range R = 1..3;\ndvar float+ x[R];\ndexpr float total = sum(i in R) x[i];\n"
          "minimize total;\nsubject to { ct: x[1] + x[2] >= 4; forall(i in R) cap: x[i] <= 2 * i; }\n"
          "execute {\n"
          "  var e = ct._expandable; var again = e.expand;\n"
          "  writeln(\"ct \", e.name, \" \", e.print, \" \", again.length, \" \", again == e.expand);\n"
          "  writeln(\"total \", total._expandable.name, \" \", total._expandable.print);\n"
          "  var items = total._expandable.expand; writeln(\"items \", items == null ? 0 : items.length);\n"
          "}\n");
  // With "names" on the constraint object carries its label's name.
  EXPECT_NE(out.find("ct ct ct: "), std::string::npos) << out;
  // The print puts the lower bound on the left: x[1] + x[2] >= 4 comes out as 4 <= x[1]+x[2].
  EXPECT_NE(out.find("4 <= x[1]+x[2]"), std::string::npos) << out;
  // One constraint, the same array when read again.
  EXPECT_NE(out.find(" 1 true\n"), std::string::npos) << out;
  EXPECT_NE(out.find("total total "), std::string::npos) << out;
  // The script writes 0 when expand gives null, so a 1 here means a real list with one entry.
  EXPECT_NE(out.find("items 1\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(ScriptInspectionTest, NamedNumbersPrintTheirNamesAndComputeWithTheirNumbers) {
  out_.str("");
  settings_ = nullptr;
  WuxVM* vm = settings()->getVm();
  WuxHValuePtr named;
  WuxHValuePtr plain;
  KivQelScriptMakeEnum(vm, "Extended", 2, named);
  // With a null name the value has nothing to print but its number.
  KivQelScriptMakeEnum(vm, nullptr, 5, plain);
  // Both values become globals of the settings' VM before the model is made, so the execute block
  // finds them as plain variables.
  for (const auto& [name, value] : {std::pair<const char*, WuxHValuePtr*>{"named", &named}, {"plain", &plain}}) {
    WuxHValuePtr symbol;
    vm->makeSymbol(name, symbol);
    vm->getGlobalObject()->putNamedProperty(symbol.as<WuxHSymbol>(), *value);
  }
  KivQelModelI* model = makeModel(
      "dvar float+ x;\nexecute { writeln(\"enum \", named, \" \", named + 1, \" \", typeof named, \" \", "
      "plain, \" \", plain * 2, \" \", \"\" + named); }\nminimize x;\n");
  try {
    model->generate();
  } catch (const KivException& e) {
    ADD_FAILURE() << e.getMessage() << "\n" << out_.str();
  }
  // The fields in order: the name Extended, 2 + 1 = 3, the type number, the unnamed 5, 5 * 2 = 10,
  // and the name again, because joining with a string uses the name and not the 2.
  EXPECT_NE(out_.str().find("enum Extended 3 number 5 10 Extended\n"), std::string::npos) << out_.str();
}

TEST_F(ScriptInspectionTest, BuiltInFunctionsAreChosenByTheArgumentsTypes) {
  struct Case {
    const char* expression;
    // Either the printed result after "=" or the text of the error. The message for a call without
    // arguments says (void), while one for an undefined argument has no parentheses at all.
    const char* expected;
  } cases[] = {
      {"Qel.abs(-3)", "=3"},
      {"Qel.abs(-3.5)", "=3.5"},
      // passed as a float
      {"Qel.ftoi(3000000000)", "=3e+09"},
      {"typeof Qel.nothing", "=undefined"},
      {"Qel.abs(\"a\")", "Function abs(string) does not exist."},
      // an undefined argument has no type
      {"Qel.abs(u)", "Function abs does not exist."},
      {"Qel.dual(1)", "Function dual(int) does not exist."},
      {"Qel.card()", "Function card(void) does not exist."},
  };
  for (const Case& c : cases) {
    // Every block declares u without a value, so that Qel.abs(u) passes undefined instead of
    // failing on an unknown variable.
    const std::string out = run(
        std::string("dvar float+ x;\nexecute { var u; writeln(\"=\", ") + c.expression + "); }\nminimize x;\n", false);
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.expression << "\n" << out;
  }
}

TEST_F(ScriptInspectionTest, IncludedScriptsRunInTheBlocksEnvironmentAndFailuresStopIt) {
  // The process id in the name keeps test processes running side by side from sharing the file.
  const std::string file =
      std::filesystem::temp_directory_path() / ("script_inspection_" + std::to_string(::getpid()) + "_include.js");
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // the script reads it.
  std::ofstream(file) << "included = thisQelModel.n * 2; function helper() { return \"helped\"; }\n";
  // Three blocks run in turn. The first sees the model through the included file, giving 4 * 2 =
  // 8, and calls the function defined there. The second fails on a missing file before it writes
  // "after". The third still runs and reports its own error, so a failure ends its block but not
  // the blocks behind it.
  const std::string out =
      run("int n = 4;\ndvar float+ x;\n"
          "execute { includeScript(\"" +
              file +
              "\", 1); writeln(\"inc \", included, \" \", helper()); }\n"
              "execute { includeScript(\"" +
              file +
              ".missing\", 1); writeln(\"after\"); }\n"
              "execute { includeScript(); }\n"
              "minimize x;\n",
          false);
  std::remove(file.c_str());
  EXPECT_NE(out.find("inc 8 helped\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Cannot include script"), std::string::npos) << out;
  EXPECT_NE(out.find("not enough arguments"), std::string::npos) << out;
  EXPECT_EQ(out.find("after"), std::string::npos) << out;
}

}  // namespace
