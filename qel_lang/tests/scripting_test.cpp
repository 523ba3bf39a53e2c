// Script blocks of models: compilation and runs in the settings' interpreter, the diagnostics as
// language messages, the global names of a block, element access through thisQelModel, decision
// objects after a solve, and the interpreter's globals kept clean between models.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/sorvo.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/script/context.h"
#include "kivqel/script/scripting.h"
#include "kivqel/settings.h"
#include "script_test_support.h"
#include "wuxscript/vm.h"

namespace {

// Runs script blocks inside small models and checks the text they write, and for some tests drives
// the scripting object, the thunks and the interpreter's classes directly. Most tests go through
// run, which empties the output and makes new settings, hence a new interpreter, for each model.
// With solve false a run ends after generation; otherwise the blocks after the constraints run on
// the solution. Messages and raised errors join the script's output in one text, so the assertions
// search it for fragments and print it whole on failure. Tests that call makeModel or settings()
// themselves keep the current settings until settings_ is set to null.
class ScriptingTest : public KivQelScriptTest {};

const char* const ScriptingSmallModel =
    "int n = 3;\n"
    "float cost[1..n] = [2, 1, 3];\n"
    "{string} names = {\"a\", \"b\"};\n"
    "dvar float+ x[1..n] in 0..10;\n"
    "dvar int+ k in 0..4;\n"
    "dexpr float total = sum(i in 1..n) cost[i] * x[i];\n";

// The bounds and sizes of integer ranges; a range whose upper bound is below its lower bound holds
// no integer.
TEST_F(ScriptingTest, RangesShowTheirBoundsAndSizes) {
  // B shows why the size needs a floor: 5..-3 would give -3 - 5 + 1 = -7 by plain arithmetic, but
  // its size is 0. Its bounds are still reported as written.
  const std::string out =
      run("range A = 1..10;\nrange B = 5..-3;\nrange C = 2..2;\ndvar float+ x in 0..1;\nmaximize x;\nsubject to {}\n"
          "execute { writeln(A.LB, \" \", A.UB, \" \", A.size, \" \", B.LB, \" \", B.UB, \" \", B.size, \" \", "
          "C.size); }\n");
  // Compares the whole text, so a message from the handler during generation or the solve fails
  // the test as well.
  EXPECT_EQ(out, "1 10 10 5 -3 0 1\n");
}

TEST_F(ScriptingTest, BlocksRunInTheirZonesAndSeeTheModel) {
  const std::string text =
      std::string(ScriptingSmallModel) +
      "execute { writeln(\"pre \", _qelZone, \" \", n, \" \", thisQelModel.n, \" \", "
      "cost[2], \" \", typeof thisQelModel); }\n"
      "minimize total - k;\n"
      "subject to { c1: x[1] + x[2] >= 4; c2: x[3] >= 1; }\n"
      "execute POST {\n"
      "  writeln(\"post \", _qelZone, \" \", total.solutionValue, \" \", k, \" \", x[2] == 4);\n"
      "  writeln(c1.dual, \" \", c2.slack, \" \", x[1].UB, \" \", k.LB, \" \", sorvo.getObjValue());\n"
      "  var s = \"\"; for (var v in names) s = s + v + \";\"; writeln(s, \" \", names.size);\n"
      "}\n";
  const std::string out = run(text);
  // n reads the same as a global name and through thisQelModel, cost[2] is indexed from 1 like its
  // range, and typeof gives the class name instead of a general "object".
  EXPECT_NE(out.find("pre preProcessing 3 3 1 KivQelModel\n"), std::string::npos) << out;
  // The cheapest way to meet c1 is x[2] = 4 at cost 1 each, and c2 needs x[3] = 1 at cost 3, so
  // total is 4 + 3 = 7. The objective subtracts k, which therefore goes to its bound 4, and the
  // objective value is 7 - 4 = 3.
  EXPECT_NE(out.find("post postProcessing 7 4 true\n"), std::string::npos) << out;
  // A MIP has no duals.
  EXPECT_NE(out.find("undefined 0 10 0 3\n"), std::string::npos) << out;
  // A for-in over a set gives its members, where one over a tuple gives field names.
  EXPECT_NE(out.find("a;b; 2\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(ScriptingTest, DiagnosticsBecomeLanguageMessages) {
  // All texts in expected must occur in the output and none of those in absent may.
  struct Case {
    const char* block;
    std::vector<const char*> expected;
    std::vector<const char*> absent;
  } cases[] = {
      // a runtime error at top level: no call stack
      {"execute TOP { writeln(\"x\"); nothing(); }", {"SCRIPT_002", "SCRIPT_004", "TOP", "x\n"}, {"SCRIPT_003"}},
      // inside a function: the function is named and the call stack follows
      {"execute F { function f() { return nothing(); } f(); }", {"(in f)", "SCRIPT_003", "function f"}, {}},
      // an unknown element through thisQelModel
      {"execute { thisQelModel.nothing; }", {"nothing"}, {}},
      {"execute { fail(1, 2); }", {"SCRIPT_002", "SCRIPT_004"}, {}},
      // a property the host class refuses: the error's own text, no failed conversion
      {"execute { thisQelModel.settings = 3; }",
       {"SCRIPT_004", "failed: \"m.mod\", line 7: cannot set the 'settings' property\n"},
       {"error when converting"}},
      // a syntax error: the checker's parse error; a model that fails its checks is not loaded
      {"execute { var = ; }",
       {"ERROR at 7:15 m.mod: Script syntax error: missing variable name", "The model cannot be loaded."},
       {"SCRIPT_004"}},
  };
  for (const Case& c : cases) {
    const std::string out = run(std::string(ScriptingSmallModel) + c.block + "\nminimize total;\n", false);
    for (const char* text : c.expected) EXPECT_NE(out.find(text), std::string::npos) << c.block << "\n" << out;
    for (const char* text : c.absent) EXPECT_EQ(out.find(text), std::string::npos) << c.block << "\n" << out;
  }
}

TEST_F(ScriptingTest, UnnamedBlocksAreNumberedAndFunctionsGoWithTheirModel) {
  // The later blocks call a function that the first one defines: the blocks of a model share one
  // set of globals and run in the order of the text.
  KivQelModelI* model = makeModel(std::string(ScriptingSmallModel) +
                                  "execute { function helper() { return 1; } }\n"
                                  "execute NAMED { helper(); }\n"
                                  "execute { helper(); }\n"
                                  "minimize total;\n");
  // Called without a try, so a failing helper() call that raises ends the test here.
  model->generate();
  const auto& blocks = model->getScripting()->getPreProcessingBlocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_STREQ(blocks[0]->getName(), "anonymous#1");
  EXPECT_STREQ(blocks[1]->getName(), "NAMED");
  // Only unnamed blocks are counted: the third block is anonymous#2, since NAMED does not use up a
  // number.
  EXPECT_STREQ(blocks[2]->getName(), "anonymous#2");
  EXPECT_TRUE(hasGlobal("helper"));
  EXPECT_TRUE(hasGlobal("writeln"));
  // The model is deleted here to see what its end does to the interpreter. The settings stay, so
  // hasGlobal keeps looking at the same interpreter before and after.
  delete model;
  // TearDown deletes what models_ holds; without this the model would be deleted twice.
  models_.clear();
  // The function went with the model that defined it, while the built-in writeln stays for the
  // next model.
  EXPECT_FALSE(hasGlobal("helper"));
  EXPECT_TRUE(hasGlobal("writeln"));
}

TEST_F(ScriptingTest, ScriptsAssignDataElementsWithTheirTypesChecked) {
  const std::string out =
      run("int n = 3;\nfloat f = 1.5;\n"
          "execute { n = 4; f = 2.25; writeln(n + f); n = 2.5; }\n"
          "dvar float+ x;\nminimize x;\n",
          false);
  // 4 + 2.25; the initial values would give 4.5. The line is written before n = 2.5 is refused, so
  // the earlier assignments have taken effect by then.
  EXPECT_NE(out.find("6.25\n"), std::string::npos) << out;
  EXPECT_NE(out.find("cannot convert to an integer"), std::string::npos) << out;
}

TEST_F(ScriptingTest, ThunksEvaluateToIntegersOrFail) {
  KivQelModelI* model = makeModel(std::string(ScriptingSmallModel) + "minimize total;\n");
  // The thunks read n, so the model must have its data before they are evaluated.
  model->generate();
  KivQelScripting* scripting = model->getScripting();
  KivEnvI* env = env_.getImpl();
  // The value of a thunk is that of its last statement, here n * 2 = 6.
  KivQelScriptThunkI good(env, "t", "_thunkReturn = n * 2; _thunkReturn;", nullptr);
  EXPECT_EQ(scripting->evalThunkInt(&good), 6);
  KivQelScriptThunkI text(env, "t", "\"abc\";", nullptr);
  // The script itself runs without trouble; it is the string result that cannot be given as an
  // integer.
  EXPECT_THROW(scripting->evalThunkInt(&text), KivQelException);
  KivQelScriptThunkI broken(env, "t", "var = ;", nullptr);
  // Text that does not compile raises too. The temporary that receives the value lives until the
  // end of the whole expression, so the reference passed is valid during the call.
  EXPECT_THROW(scripting->evalThunk(&broken, *std::make_unique<WuxHValuePtr>()), KivQelException);
  KivQelScriptThunkI checker(env, "t", "function twice(v, name) { return name == \"n\" ? 2 * v : 0; }", nullptr);
  // Running the thunk only defines twice as a global function; invoke then finds it by name, so
  // this must come first.
  scripting->execThunk(&checker);
  // invoke passes the element's value and its name. With 3 and "n" the function gives 2 * 3 = 6; a
  // wrong name would give 0.
  EXPECT_EQ(scripting->invoke("n", "twice", nullptr), 6);
}

TEST_F(ScriptingTest, ScriptsReadAndChangeSetsArraysAndTuples) {
  // One block covers the collections in turn, each line written after a change so that the text
  // shows the changed state.
  const std::string out =
      run("tuple Arc { key string src; key string dst; float cost; }\n"
          "{Arc} arcs = {<\"a\", \"b\", 1.5>, <\"b\", \"c\", 2>};\n"
          "{int} ints = {1, 2};\n"
          "{string} names = {\"p\", \"q\"};\n"
          "float w[1..2] = [1, 2];\n"
          "int m[1..2][1..3] = [[1, 2, 3], [4, 5, 6]];\n"
          "execute {\n"
          "  var s = \"\"; for (var a in arcs) s = s + a.src + a.dst + a.cost + \";\";\n"
          "  writeln(s, \" \", arcs.size, \" \", arcs.get(\"a\", \"b\").cost, \" \", arcs.find(\"x\", \"y\"));\n"
          "  arcs.add(\"c\", \"d\", 3); writeln(arcs.size, \" \", arcs.contains(\"c\", \"d\", 3), \" \", "
          "arcs.get(\"c\", \"d\"));\n"
          "  var f = \"\"; for (var k in arcs.get(\"a\", \"b\")) f = f + k + \",\"; writeln(f);\n"
          "  ints.add(5); names.remove(\"p\"); writeln(ints, \" \", ints.contains(5), \" \", ints.contains(7), \" \", "
          "names);\n"
          "  w[2] = 4.5; writeln(w, \" \", w[2], \" \", w.size, \" \", m[2][3], \" \", m[2], \" \", m);\n"
          "  writeln(Qel.abs(-3), \" \", Qel.ftoi(2.0));\n"
          "}\n"
          "dvar float+ x;\nminimize x;\n",
          false);
  // The loop gives whole tuples, whose fields are read by name. get and find take the two key
  // fields, and find gives null for a pair that is not there.
  EXPECT_NE(out.find("ab1.5;bc2; 2 1.5 null\n"), std::string::npos) << out;
  // contains is asked with all three fields here, and finds the tuple just added.
  EXPECT_NE(out.find("3 true <\"c\" \"d\" 3>\n"), std::string::npos) << out;
  // A tuple of a keyed schema iterates over its key fields.
  EXPECT_NE(out.find("src,dst,\n"), std::string::npos) << out;
  // 5 was added and 7 was not; "p" was removed, and strings inside a set print in quotes.
  EXPECT_NE(out.find("{1 2 5} true false {\"q\"}\n"), std::string::npos) << out;
  // Arrays print as the data serializer writes them: a nested level on a line of its own.
  EXPECT_NE(out.find("[1 4.5] 4.5 2 6 [4 5 6] [[1 2 3]\n"), std::string::npos) << out;
  // The second row of m starts with a space, which lines it up under the first row inside the
  // outer bracket.
  EXPECT_NE(out.find(" [4 5 6]]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("3 2\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(ScriptingTest, QelFunctionsGiveTheValuesTheyStandFor) {
  // Functions whose results the language builds as expressions come back as their constant values.
  struct Case {
    // Pasted into a writeln, so it must be a single expression.
    const char* call;
    const char* expected;
  } cases[] = {
      {"Qel.maxl(1, 4)", "4"},
      {"Qel.minl(3, -2, 5)", "-2"},
      {"Qel.maxl(2.5, 1)", "2.5"},
      {"Qel.minl(1.5, 0.25)", "0.25"},
      {"Qel.abs(-3.5)", "3.5"},
      {"Qel.maxl(n, 2) + 1", "4"},
      {"typeof Qel.maxl(1, 4)", "number"},
      {"Qel.maxl(x, 1)", "[a KivNumExpr]"},
  };
  for (const Case& c : cases) {
    // The block runs during generation, before x has a value. That is why the call over x stays an
    // expression and prints as one, while calls over constants and n come back as plain numbers.
    const std::string out = run(
        std::string("int n = 3;\ndvar float+ x;\nexecute { writeln(\"=\", ") + c.call + "); }\nminimize x;\n", false);
    // The "=" before and the line break after pin the whole value: an expected 4 does not match a
    // printed 4.5 or -4.
    EXPECT_NE(out.find(std::string("=") + c.expected + "\n"), std::string::npos) << c.call << "\n" << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << c.call << "\n" << out;
  }
}

TEST_F(ScriptingTest, PostProcessingEvaluatesExpressionsInTheSolution) {
  // After the solve, built-in functions over decision variables give their solution values.
  const std::string out =
      run("dvar float x in 0..10;\ndvar int k in 0..3;\nmaximize x + k;\nsubject to { x + k <= 13; }\n"
          "execute { writeln(\"=\", Qel.maxl(x, 2), \" \", Qel.minl(x, k), \" \", Qel.abs(k - x), \" \", "
          "Qel.maxl(1, 4)); }\n");
  // Both variables reach their bounds, since 10 + 3 = 13 just meets the constraint. So maxl(x, 2)
  // is 10, minl(x, k) is 3, abs(k - x) is abs(3 - 10) = 7, and the constant call gives 4.
  EXPECT_NE(out.find("=10 3 7 4\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(ScriptingTest, DataFilesPrepareAndInvokeThroughTheModelsScripts) {
  // The prepare block defines the function that the invoke statements call with each element.
  const char* const model =
      "int a = ...;\nint b = ...;\ndvar float+ x;\n"
      "execute { writeln(\"a=\", a, \" b=\", b); }\nminimize x;\n";
  // Must be set before run, which writes it to a data file; the two elements declared with "..."
  // get their values there.
  dataText_ =
      "prepare { function check(e, name) { writeln(\"check \", name, \" \", e); return e > 0; } }\n"
      "a = 4 invoke check;\nb = 7;\n";
  std::string out = run(model, false);
  // The function receives the element's value first and its name second, and its true answer lets
  // the element through.
  EXPECT_NE(out.find("check a 4\n"), std::string::npos) << out;
  EXPECT_NE(out.find("a=4 b=7\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;

  // A function that answers false refuses the element.
  dataText_ =
      "prepare { function positive(e, name) { return e > 0; } }\n"
      "a = -1 invoke positive;\nb = 7;\n";
  // run makes a new model with new settings, so the function check of the first data text is not
  // carried over. The data file gets a new name too, since the name includes the count of models.
  out = run(model, false);
  // -1 > 0 is false, and the message names both the function and the element.
  EXPECT_NE(out.find("invoke of positive failed for element \"a\"."), std::string::npos) << out;
  // The execute block that would print the value is not reached.
  EXPECT_EQ(out.find("a=-1"), std::string::npos) << out;
}

TEST_F(ScriptingTest, ATupleTheSetRefusesIsReportedAndStopsTheScript) {
  // The key is src and dst together: <"a", "c"> shares only src with the first tuple and is
  // accepted, while the second add repeats both fields and is refused although its cost differs.
  const std::string out =
      run("tuple Arc { key string src; key string dst; float cost; }\n"
          "{Arc} arcs = {<\"a\", \"b\", 1.5>};\n"
          "dvar float+ x;\n"
          "execute { arcs.add(\"a\", \"c\", 1); arcs.add(\"a\", \"b\", 9); writeln(\"after\"); }\n"
          "execute { writeln(\"size \", arcs.size, \" \", arcs.get(\"a\", \"b\").cost); }\n"
          "minimize x;\n",
          false);
  // The refusal shows up twice: first the set's own duplicate report, then the script error that
  // stops the block.
  const std::size_t duplicate = out.find("INTERFACE_055");
  const std::size_t refused = out.find("Cannot add the tuple to \"arcs\".");
  // npos is the largest size_t, so a missing second message would pass the order check below. Both
  // positions must therefore be found first.
  ASSERT_NE(duplicate, std::string::npos) << out;
  ASSERT_NE(refused, std::string::npos) << out;
  EXPECT_LT(duplicate, refused) << out;
  // The script's arguments travel with the error.
  EXPECT_NE(out.find("\"a\" \"b\" \"9\""), std::string::npos) << out;
  // The statement after the refused add is not run.
  EXPECT_EQ(out.find("after"), std::string::npos) << out;
  // The next block still runs. It sees the accepted tuple beside the first one, and the old cost
  // 1.5 instead of the refused 9.
  EXPECT_NE(out.find("size 2 1.5\n"), std::string::npos) << out;
}

TEST_F(ScriptingTest, TheModelShowsItsDefinitionSettingsDataElementsAndAllItsElements) {
  const std::string out =
      run(std::string(ScriptingSmallModel) +
              "int m = 1;\n"
              "execute {\n"
              "  writeln(typeof thisQelModel.modelDefinition, \" \", typeof thisQelModel.settings, \" \",\n"
              "          typeof thisQelModel.relaxationIterator, \" \", typeof thisQelModel._all);\n"
              "  var all = thisQelModel._all; all.m = 4; writeln(\"m \", m, \" \", all.n);\n"
              "  var d = thisQelModel.dataElements; d.a = 3; d.s = \"t\"; d.a = 5;\n"
              "  var names = \"\"; for (var k in d) names = names + k + \",\"; writeln(names, \" \", d.a, d.s);\n"
              "}\n"
              "minimize total;\n",
          false);
  EXPECT_NE(out.find("KivQelMain.KivQelModelDefinition KivQelSettings KivQelRelaxationIterator "
                     "KivQelMain.KivQelModel\n"),
            std::string::npos)
      << out;
  // m changed from 1 to 4 through _all and is read back by its plain name, so both lead to the
  // same element.
  EXPECT_NE(out.find("m 4 3\n"), std::string::npos) << out;
  // Assigning a second time replaces the value: a is listed once and holds 5, not 3.
  EXPECT_NE(out.find("a,s, 5t\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;

  // _all lets a script assign the scalar m above, but not a decision variable or an array. Reading
  // cost first raises nothing, since the error found is the one for the assignment after it.
  struct Case {
    const char* statement;
    const char* error;
  } cases[] = {
      {"thisQelModel._all.x = 1;", "Element \"x\" cannot be assigned in the main block."},
      {"thisQelModel._all.cost; thisQelModel._all.cost = 1;", "Element \"cost\" cannot be assigned in the main block."},
      {"thisQelModel.dataElements.nothing;", "Data element \"nothing\" does not exist."},
      {"thisQelModel.modelDefinition = 1;", "cannot set the 'modelDefinition' property"},
  };
  // Each statement ends its block with an error, so each gets a model of its own.
  for (const Case& c : cases) {
    const std::string refused =
        run(std::string(ScriptingSmallModel) + "execute { " + c.statement + " }\nminimize total;\n", false);
    EXPECT_NE(refused.find(c.error), std::string::npos) << c.statement << "\n" << refused;
  }
}

TEST_F(ScriptingTest, SetsStayLockedWhileALoopRunsAndKeepTheirOrdering) {
  // The first block adds after its loop has ended, the second adds inside the loop, and the third
  // looks at what is left. They are separate blocks because the refused add ends the one it stands
  // in.
  const std::string out = run(
      "{int} ints = {1, 2};\nsorted {int} up = {3, 1};\n{int} plain = {5};\ndvar float+ x;\n"
      "execute { for (var v in ints) writeln(\"v \", v); ints.add(7); writeln(ints, \" \", "
      "ints._checkDuplicates); plain = ints; writeln(plain); }\n"
      "execute { for (var v in ints) ints.add(9); }\n"
      "execute { writeln(\"after \", ints, \" \", ints.size); var held = ints; ints.end(); writeln(\"ended \", held); "
      "plain = up; }\n"
      "minimize x;\n",
      false);
  // Once the loop is over 7 can be added. plain, which held 5, takes over the members of ints.
  EXPECT_NE(out.find("{1 2 7} undefined\n{1 2 7}\n"), std::string::npos) << out;
  // The loop's own change is refused; the set is free again afterwards.
  EXPECT_NE(out.find("INTERFACE_059"), std::string::npos) << out;
  // The 9 is not in the set. The variable held outlives the set that ints.end() deletes, and
  // printing it shows a deleted object instead of failing.
  EXPECT_NE(out.find("after {1 2 7} 3\nended [a deleted KivDiscreteDataCollection]\n"), std::string::npos) << out;
  // The last statement assigns the sorted set up to plain, which is not declared sorted; the
  // orderings differ and the value is refused.
  EXPECT_NE(out.find("cannot take a value of type"), std::string::npos) << out;
}

TEST_F(ScriptingTest, ArraysListTheirLeafItemsInRowMajorOrder) {
  // show joins the values of the items and adds the indices where an item has them, so one
  // function serves the calls with and without indices.
  const std::string out =
      run("int m[1..2][1..3] = [[1, 2, 3], [4, 5, 6]];\ndvar float+ x;\n"
          "execute {\n"
          "  function show(items) { var s = \"\"; for (var i = 0; i < items.length; i++) {\n"
          "    s = s + items[i].value; if (items[i].indices) s = s + \"@\" + items[i].indices[0] + \",\" +\n"
          "    items[i].indices[1]; s = s + \";\"; } return s; }\n"
          "  writeln(\"all \", show(m._getLeafItems()));\n"
          "  writeln(\"mid \", show(m._getLeafItems(2, 3)));\n"
          "  writeln(\"end \", show(m._getLeafItems(4, 10)), \" past \", m._getLeafItems(6).length);\n"
          "  writeln(\"idx \", show(m._getLeafItems(0, 0, true)));\n"
          "  writeln(\"slice \", m[1]._getLeafItems(), \" \", m.end());\n"
          "}\nminimize x;\n",
          false);
  EXPECT_NE(out.find("all 1;2;3;4;5;6;\n"), std::string::npos) << out;
  // The first argument is an offset from zero and the second a count: skipping two items and
  // taking three gives 3, 4 and 5.
  EXPECT_NE(out.find("mid 3;4;5;\n"), std::string::npos) << out;
  // A count that runs past the end is cut, so 10 items asked from offset 4 give the last two. An
  // offset equal to the number of items gives an empty list.
  EXPECT_NE(out.find("end 5;6; past 0\n"), std::string::npos) << out;
  // A count of 0 means all the items, not none. The indices are those of the model's ranges, so
  // they start at 1 although the offsets start at 0.
  EXPECT_NE(out.find("idx 1@1,1;2@1,2;3@1,3;4@2,1;5@2,2;6@2,3;\n"), std::string::npos) << out;
  // A slice such as m[1] has no leaf items to give and m.end() gives nothing back; both answer
  // undefined without an error.
  EXPECT_NE(out.find("slice undefined undefined\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(ScriptingTest, ArgumentsAndCellsAreRefusedWithTheirErrors) {
  // The statements run over small declarations of each kind: w and i have indices 1 and 2, so w[3]
  // is outside, and i refuses the fraction that w would take.
  struct Case {
    const char* statement;
    const char* error;
  } cases[] = {
      {"w[3] = 1;", "Index out of bounds for \"w\"., \"3\""},
      {"w[1] = \"abc\";", "cannot convert to a number"},
      {"i[1] = 2.5;", "cannot convert to an integer"},
      {"ints.add(1.5);", "cannot convert to an integer"},
      {"ints.addAll(3);", "Array argument expected"},
      {"arcs.add(\"a\");", "A tuple needs 3 components; 1 were given."},
      {"arcs.get(\"x\", \"y\");", "Tuple not found"},
      {"arcs.get(\"a\", \"b\").nothing;", "has no component \"nothing\""},
      {"x.UB = 2.5; k.LB = 1.5;", "cannot convert to an integer"},
      {"sorvo.setPriorities(1, 2, 3);", "too many arguments"},
      {"var a = new Array(); a[0] = k; sorvo.setPriorities(a, w);", "cannot mix jscript and QEL arrays"},
      {"sorvo.setDirection(k, \"branchup\");", "unknown branching direction"},
      {"sorvo.params[99999];", "SORVO parameter \"99999\" does not exist."},
      {"sorvo.nosuchparameter = 1;", "cannot set the 'nosuchparameter' property"},
      {"Qel.abs(\"a\", 2);", "Function abs(string,int) does not exist."},
  };
  for (const Case& c : cases) {
    // A new model for each statement, because some statements change a bound or a priority before
    // the one that fails.
    const std::string out = run(std::string("tuple Arc { key string src; key string dst; float cost; }\n"
                                            "{Arc} arcs = {<\"a\", \"b\", 1.5>};\n{int} ints = {1};\n"
                                            "float w[1..2] = [1, 2];\nint i[1..2] = [1, 2];\n"
                                            "dvar float+ x;\ndvar int+ k in 0..5;\n"
                                            "execute { ") +
                                    c.statement + " }\nminimize x + k;\n",
                                false);
    // Looks for a fragment only, since the message also carries the place in the model.
    EXPECT_NE(out.find(c.error), std::string::npos) << c.statement << "\n" << out;
  }
}

TEST_F(ScriptingTest, TheSolverObjectAnswersParametersStatusesAndMipStarts) {
  const std::string out =
      run(std::string(ScriptingSmallModel) +
          "execute {\n"
          "  sorvo.timelimit = 100; sorvo.TimeLimit = sorvo.timelimit + 1;\n"
          "  writeln(sorvo.timelimit, \" \", sorvo.params[1039], \" \", sorvo.getNMIPStarts());\n"
          "  sorvo.setPriority(k, 3); sorvo.setDirection(k, \"BranchUp\");\n"
          "  writeln(k.priority, \" \", k.direction, \" \", sorvo.getPriority(k));\n"
          "  var vs = new Array(); vs[0] = k; var xs = new Array(); xs[0] = 2;\n"
          "  writeln(sorvo.addMIPStart(vs, xs, \"MIPStartRepair\", \"start\"), \" \",\n"
          "          sorvo.getNMIPStarts(), \" \", sorvo.getMIPStartIndex(\"start\"));\n"
          "}\n"
          "minimize total - k;\n"
          "subject to { x[1] + x[2] >= 4; }\n"
          "execute { writeln(sorvo.getObjValue(), \" \", sorvo.isMIP(), \" \", sorvo.getNcols() > 0); }\n");
  // Both spellings of the time limit reach one parameter: 100 is set through the first, read back,
  // and 101 stored through the second. Reading by number gives the same 101. No MIP start exists
  // yet.
  EXPECT_NE(out.find("101 101 0\n"), std::string::npos) << out;
  // The priority and direction set through sorvo are read back from the variable itself, so the
  // two views agree.
  EXPECT_NE(out.find("3 BranchUp 3\n"), std::string::npos) << out;
  // The first start gets index 0, after which the count is 1 and the name "start" leads back to
  // index 0.
  EXPECT_NE(out.find("0 1 0\n"), std::string::npos) << out;
  // Without a constraint on x[3] the cost is x[2] = 4 at 1 each, and k goes to 4, so the objective
  // is 4 - 4 = 0. The integer k makes the model a MIP.
  EXPECT_NE(out.find("0 true true\n"), std::string::npos) << out;
}

TEST_F(ScriptingTest, TheCurrentFrameShowsLinesFunctionsAndEnvironments) {
  const std::string out =
      run(std::string(ScriptingSmallModel) +
              "execute {\n"
              "  function f(a) { var fr = _KivQelGetCurrentFrame(); return fr.funName + \" \" +\n"
              "    fr.lineNo + \" \" + fr.previous.lineNo + \" \" + fr.env.args[0] + \" \" + fr.previous.funName; }\n"
              "  writeln(f(7), \" \", _KivQelGetCurrentFrame().previous, \" \", _KivQelGetCurrentFrame().sourceDesc);\n"
              "}\n"
              "minimize total;\n",
          false);
  EXPECT_NE(out.find("f 8 10 7 null null \"m.mod\"\n"), std::string::npos) << out;
}

TEST_F(ScriptingTest, TheMainBlockRunsWhenTheModelRunsItsMain) {
  // No generate call comes before runMain: the main block is given the model as it was made and
  // can still read n.
  KivQelModelI* model =
      makeModel(std::string(ScriptingSmallModel) +
                "main { writeln(\"main \", _qelZone, \" \", thisQelModel.n, \" \", typeof thisQelModel,\n"
                "  \" \", thisQelModel.isUsingSorvo(), \" \", typeof sorvo, \" \", sorvo.isMIP()); 7; }\n"
                "minimize total;\n");
  out_.str("");
  KivInt result = 0;
  // An error is caught here so that the failure shows its message together with the text written
  // up to then.
  try {
    result = model->runMain();
  } catch (const KivException& e) {
    ADD_FAILURE() << e.getMessage() << "\n" << out_.str();
  }
  // The value of the last statement in the main block, the bare 7, is the result of the run.
  EXPECT_EQ(result, 7);
  // The flow-control classes answer their own members and those of their plain classes.
  EXPECT_NE(out_.str().find("main main 3 KivQelMain.KivQelModel true KivQelMain.KivSorvo false\n"), std::string::npos)
      << out_.str();
}

TEST_F(ScriptingTest, ARefusedDateSetterWarnsAndTheRunGoesOn) {
  // setDate(30) on a February date is refused with the date unchanged; the refusal is a warning,
  // so the model is generated and solved (in a preprocessing block and in a main block).
  const std::string block =
      "var d = new Date(2016, 1, 10); var u = d.setDate(30);\n"
      "writeln(\"date \", d.getDate(), \" \", d.getMonth(), \" \", u);\n";
  // Months count from zero in script dates, so month 1 is February, which had 29 days in 2016; day
  // 30 does not exist. The date keeps day 10 and the setter gives undefined.
  const std::string out = run(std::string(ScriptingSmallModel) + "execute {\n" + block +
                              "}\nminimize total + k;\nsubject to { c1: x[1] >= 1; }\n" +
                              "execute POST { writeln(\"solved \", sorvo.getObjValue()); }\n");
  EXPECT_NE(out.find("date 10 1 undefined\n"), std::string::npos) << out;
  EXPECT_NE(out.find("*** WARNING[SCRIPT_002]"), std::string::npos) << out;
  EXPECT_NE(out.find("cannot call setDay (30) on the date"), std::string::npos) << out;
  // c1 forces x[1] = 1 at cost 2 and k stays at 0, so the objective is 2. Reaching this block
  // shows that the warning stopped neither generation nor the solve.
  EXPECT_NE(out.find("solved 2\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_EQ(out.find("[raised]"), std::string::npos) << out;

  // The main block generates and solves by itself, so the constraints above it take part only
  // through the calls in the script.
  KivQelModelI* model = makeModel(std::string(ScriptingSmallModel) +
                                  "minimize total + k;\nsubject to { c1: x[1] >= 1; }\nmain {\n" + block +
                                  "thisQelModel.generate(); writeln(\"solve \", sorvo.solve(), \" \", "
                                  "sorvo.getObjValue()); 0; }\n");
  // runMain empties the output first, so the checks below do not see the text of the first run.
  const std::string main = runMain(model);
  EXPECT_NE(main.find("date 10 1 undefined\n"), std::string::npos) << main;
  EXPECT_NE(main.find("solve true 2\n"), std::string::npos) << main;
  EXPECT_EQ(main.find("ERROR"), std::string::npos) << main;
}

TEST_F(ScriptingTest, EverySettingsInterpreterHasTheWholeClassTable) {
  // name, script superclass ("" for the root class, null for none)
  const std::vector<std::pair<const char*, const char*>> table = {
      {"KivQelSuper", nullptr},
      {"KivQelModel", "KivQelSuper"},
      {"KivSorvo", "KivQelSuper"},
      {"KivQelConflictIterator", "KivQelSuper"},
      {"KivQelRelaxationIterator", "KivQelSuper"},
      {"KivNumExpr", "KivQelSuper"},
      {"KivNumVar", "KivNumExpr"},
      {"KivDiscreteDataCollection", "KivQelSuper"},
      {"KivIntRange", "KivQelSuper"},
      {"KivMap", "KivQelSuper"},
      {"KivMap_sub", "KivMap"},
      {"KivTupleSet", "KivDiscreteDataCollection"},
      {"KivTuple", "KivQelSuper"},
      {"KivConstraint", "KivQelSuper"},
      {"KivObjective", "KivQelSuper"},
      {"KivQelSettings", "KivQelSuper"},
      {"_KivQelDataOutputString", "KivQelSuper"},
      {"KivIntervalVar", "KivQelSuper"},
      {"KivIntervalSequenceVar", "KivQelSuper"},
      {"KivCumulFunctionExpr", "KivQelSuper"},
      {"KivStateFunctionExpr", "KivQelSuper"},
      {"KivPiecewiseFunctionExpr", "KivQelSuper"},
      {"__qelScriptFactory", nullptr},
      {"KivQelMain.KivQelModelSource", "KivQelSuper"},
      {"KivQelMain.KivQelModelDefinition", "KivQelSuper"},
      {"KivQelMain.KivSorvo", "KivSorvo"},
      {"KivQelMain.KivQelModel", "KivQelModel"},
      {"KivQelMain.KivQelDataSource", "KivQelSuper"},
      {"KivQelMain.KivQelDataElements", "KivQelMain.KivQelDataSource"},
      {"KivQelMain.KivQelSorvoBasis", "KivQelSuper"},
      {"KivQelMain.KivQelSorvoVectors", "KivQelSuper"},
      {"KivQelMain.KivQelRunConfiguration", "KivQelSuper"},
      {"KivQelMain.KivQelProject", "KivQelSuper"},
      {"KivCP", "KivQelSuper"},
      {"KivCP_factory", "KivQelSuper"},
      {"KivCP_eval", "KivQelSuper"},
      {"KivVarSelector", "KivQelSuper"},
      {"KivValueSelector", "KivQelSuper"},
      {"KivSearchPhase", "KivQelSuper"},
      {"KivQelMain.KivCP", "KivCP"},
      {"KivQelMain.KivQelCPSolution", "KivQelSuper"},
  };
  // Guards the table itself: a row added or dropped must be matched here. Classes that an
  // interpreter has beyond the table are not noticed.
  ASSERT_EQ(table.size(), 41u);
  WuxVM* first = settings()->getVm();
  // Makes the next settings() call build new settings, and with them a second interpreter.
  settings_ = nullptr;
  WuxVM* second = settings()->getVm();
  ASSERT_NE(first, second);
  for (const auto& [name, super] : table) {
    // The cast gives null for an entry of another type, so the assertions below check the kind of
    // the entry as well as its presence.
    auto* a = dynamic_cast<WuxHostProxyClass*>(first->findByName(name));
    auto* b = dynamic_cast<WuxHostProxyClass*>(second->findByName(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_NE(b, nullptr) << name;
    // Each interpreter has class objects of its own; sharing one would tie the two together.
    EXPECT_NE(a, b) << name;
    WuxHostProxyClass* parent = a->getSuperClass();
    if (super == nullptr) {
      EXPECT_EQ(parent, nullptr) << name;
    } else {
      ASSERT_NE(parent, nullptr) << name;
      EXPECT_STREQ(parent->getName(), super) << name;
      // The name alone would also match a class of the other interpreter; the parent must be the
      // very object that this interpreter finds under that name.
      EXPECT_EQ(parent, first->findByName(super)) << name;
    }
    // The flow-control classes, and the data output string, which a script constructs and ends as they.
    const bool flowControl =
        std::string(name).rfind("KivQelMain.", 0) == 0 || std::string(name) == "_KivQelDataOutputString";
    // rfind with position 0 tests for a prefix. The dot belongs to it, so "KivQelModel" does not
    // count while "KivQelMain.KivQelModel" does. The check works both ways: a plain class must not
    // have the flow-control base.
    EXPECT_EQ(dynamic_cast<KivQelScriptMainSuperClass*>(a) != nullptr, flowControl) << name;
  }
}

TEST_F(ScriptingTest, FlowControlClassesFindTheRunningModelOnlyInsideAScript) {
  // settings_ is not reset in this test, so the model made below shares this interpreter and the
  // setting changed at the end.
  auto* main = dynamic_cast<KivQelScriptMainSuperClass*>(settings()->getVm()->findByName("KivQelMain.KivQelModel"));
  ASSERT_NE(main, nullptr);
  // Outside a script no thisQelModel is visible.
  EXPECT_THROW(main->canEnd(nullptr), KivQelInternal);
  // Clears what the failed call left pending in the interpreter, which goes on being used below.
  settings()->getVm()->disposePendingException();
  // Another model's object may be ended while the setting allows it.
  KivQelModelI* model = makeModel(std::string(ScriptingSmallModel) + "minimize total;\n");
  // The context names the model that counts as running, which the call with a null record had no
  // way to find.
  KivQelScriptContext context(model);
  // The record's object is the definition, not the running model, so ending it is allowed.
  KivQelScriptHostRecord record{&context, model->getModelDefinition(), nullptr};
  EXPECT_TRUE(main->canEnd(&record));
  // The model itself runs the script that holds its record: it stays, with a warning.
  KivQelScriptHostRecord own{&context, model, nullptr};
  // Emptied so that the warning found below can only come from the next call.
  out_.str("");
  EXPECT_FALSE(main->canEnd(&own));
  EXPECT_NE(out_.str().find("SCRIPT_029"), std::string::npos) << out_.str();
  settings()->getTable()->setBool(settings()->getTable()->indexOf("mainEndEnabled"), false);
  // The same record was accepted above; only the setting has changed since.
  EXPECT_FALSE(main->canEnd(&record));
}

}  // namespace
