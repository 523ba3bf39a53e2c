// Main blocks assigning model elements: data initialised while pending, scalar data replaced, other
// elements refused; and the element that a script value was read from.
#include <memory>
#include <string>

#include "kivqel/element.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/type.h"
#include "kivqel/script/scripting.h"
#include "kivqel/script/values.h"
#include "script_test_support.h"

namespace {

// Checks which model elements a script may assign, by running main blocks and then reading both
// the captured output and the model's element table. Tests of assignment build their models with
// makeMainModel and a shared set of declarations, so that pending data, data with values, a
// variable and an expression stand side by side. One test leaves main blocks aside: it generates a
// model and reads its properties from C++ through a wrapped script object. The element table is
// examined after runMain, when the script's assignments have taken effect or been refused.
class ScriptMainAssignTest : public KivQelScriptTest {
protected:
  // A model whose external data the main block gives: fresh settings that do not report the
  // externals no data source supplied.
  KivQelModelI* makeMainModel(const std::string& text) {
    // New settings keep the switched-off error report out of other models. The flag must be set
    // before makeModel, which builds the model on these settings.
    settings_ = nullptr;
    KivQelSettingTable* table = settings()->getTable();
    table->setBool(table->indexOf("_undefinedDataError"), false);
    return makeModel(text);
  }
};

// The five elements with "= ..." await a value from outside, k and S have theirs in the text, and
// x and total are not data at all. A test can thus address each kind by name.
constexpr const char* ScriptMainAssignDeclarations =
    "int n = ...;\nfloat f = ...;\nstring s = ...;\nint given = ...;\nint k = 4;\n"
    "{int} S = {1, 2};\nint sized[1..2] = ...;\ndvar float+ x;\n"
    "dexpr float total = 2 * x;\n";

TEST_F(ScriptMainAssignTest, MainBlocksInitialiseAndReplaceExternalData) {
  // Given before the model is made, so "given" starts with 3 from a data source while n, f and s
  // are still pending when the main block runs.
  dataText_ = "given = 3;\n";
  KivQelModelI* model = makeMainModel(std::string(ScriptMainAssignDeclarations) +
                                      "main {\n"
                                      "  thisQelModel.n = 5; thisQelModel.f = \"2.5\"; thisQelModel.s = 12;\n"
                                      "  writeln(\"init \", thisQelModel.n, \" \", thisQelModel.f + 1, \" \", "
                                      "thisQelModel.s + \"!\");\n"
                                      "  thisQelModel.n = 6; thisQelModel.given = thisQelModel.given + 1;\n"
                                      "  thisQelModel.k = 7;\n"
                                      "  writeln(\"again \", thisQelModel.n, \" \", thisQelModel.given, \" \", "
                                      "thisQelModel.k);\n"
                                      "}\n"
                                      "minimize x;\n");
  const std::string out = runMain(model);
  // Values are converted to the declared type on assignment. The string "2.5" becomes a float, so
  // adding 1 gives 3.5, and the number 12 becomes a string, so adding "!" gives 12!.
  EXPECT_NE(out.find("init 5 3.5 12!\n"), std::string::npos) << out;
  // Replacing works whatever the first value came from: n was set by the script (5 to 6), given by
  // the data (3 + 1 = 4) and k by the model text (4 to 7).
  EXPECT_NE(out.find("again 6 4 7\n"), std::string::npos) << out;
  KivQelElementTable* table = model->getElementTable();
  ASSERT_NE(table, nullptr);
  // The initialised elements hold values of their declared types and are supplied now.
  EXPECT_FALSE(table->isUnsupplied("n"));
  // The table is asked directly, which shows that the assignments reached the model and not just
  // the script's view of it.
  EXPECT_EQ(table->get("n").getInt(), 6);
  EXPECT_DOUBLE_EQ(table->get("f").getNum(), 2.5);
  EXPECT_STREQ(table->get("s").getText(), "12");
  EXPECT_TRUE(table->get("n").getType()->isInt());
  EXPECT_TRUE(table->get("s").getType()->isString());
  EXPECT_EQ(table->get("given").getInt(), 4);
}

TEST_F(ScriptMainAssignTest, MainBlocksAssignNothingElse) {
  // name, assignment, expected text
  const struct {
    // S occurs twice on purpose. Once its value has been read it is refused outright, whereas
    // untouched it is refused because a number does not fit {int}. The conversion cases mirror
    // accepted ones: n takes 5 but not 2.5, and f takes "2.5" but not "abc".
    const char* assignment;
    const char* expected;
  } cases[] = {
      {"writeln(thisQelModel.S); thisQelModel.S = 1;", "Element \"S\" cannot be assigned in the main block."},
      {"thisQelModel.x = 1;", "Element \"x\" cannot be assigned in the main block."},
      {"thisQelModel.total = 1;", "Element \"total\" cannot be assigned in the main block."},
      {"thisQelModel.S = 1;", "Element \"S\" of type {int} cannot take a value of type number."},
      {"thisQelModel.n = 2.5;", "cannot convert"},
      {"thisQelModel.f = \"abc\";", "cannot convert"},
      {"thisQelModel.nothing = 1;", "Element \"nothing\" does not exist."},
  };
  for (const auto& c : cases) {
    KivQelModelI* model = makeMainModel(std::string(ScriptMainAssignDeclarations) + "main {\n  " + c.assignment +
                                        "\n  writeln(\"went on\");\n}\nminimize x;\n");
    const std::string out = runMain(model);
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.assignment << "\n" << out;
    // The error ends the main block, so the line after the assignment must not appear.
    EXPECT_EQ(out.find("went on"), std::string::npos) << c.assignment << "\n" << out;
    // A refused assignment leaves the element as it was.
    KivQelElementTable* table = model->getElementTable();
    ASSERT_NE(table, nullptr);
    // No data text is set in this test, so n and f start without values. Even the failed
    // conversions of 2.5 and "abc" must leave them so.
    EXPECT_TRUE(table->isUnsupplied("n"));
    EXPECT_TRUE(table->isUnsupplied("f"));
  }
}

TEST_F(ScriptMainAssignTest, OnlyDataDeclarationsAreMainAssignable) {
  // The main block does nothing; it is there so that runMain has something to run before the table
  // is examined.
  KivQelModelI* model = makeMainModel(std::string(ScriptMainAssignDeclarations) + "main { 0; }\nminimize x;\n");
  runMain(model);
  KivQelElementTable* table = model->getElementTable();
  ASSERT_NE(table, nullptr);
  // The answer depends on the declaration and not on the current state. S and sized count as
  // assignable here although an assignment to S can still be refused for its type or because it
  // was read.
  for (const char* name : {"n", "f", "s", "given", "sized", "k", "S"})
    EXPECT_TRUE(table->isMainAssignable(name)) << name;
  // A name missing from the model gives false as well, not an error.
  for (const char* name : {"x", "total", "unknown"}) EXPECT_FALSE(table->isMainAssignable(name)) << name;
}

TEST_F(ScriptMainAssignTest, ValuesReadByNameRecordTheirElement) {
  KivQelModelI* model = makeModel(
      "{int} S = {1, 2};\nint a[S] = [3, 4];\ndvar float+ x[S];\nint k = 2;\n"
      "minimize sum(i in S) x[i];\n");
  // Generated first, so that the elements have their values when they are read below.
  model->generate();
  KivQelScriptContext& context = model->getScripting()->getContext();
  WuxVM* vm = context.getVM();
  WuxHValuePtr proxy;
  // Wrapping the model gives the object that scripts know, so the reads below take the same path
  // as a property access in a script.
  context.wrap(KivQelScriptNames::Model, model, proxy);
  // name, element type code of the recorded element (0: not checked; -1: a plain script value)
  const struct {
    const char* name;
    KivInt elementType;
  } cases[] = {{"S", 14}, {"x", 0}, {"a", 6}, {"k", -1}};
  for (const auto& c : cases) {
    WuxHValuePtr symbol;
    vm->makeSymbol(c.name, symbol);
    WuxHValuePtr value;
    ASSERT_EQ(proxy->getNamedProperty(symbol.as<WuxHSymbol>(), value), WUX_STAT_OK) << c.name;
    // The cast tells the two kinds of result apart: sets, arrays and variables arrive as proxies
    // that know their element, while the scalar k arrives as a bare number and the cast gives
    // null.
    auto* read = dynamic_cast<KivQelScriptHProxy*>(value.val());
    if (c.elementType < 0) {
      EXPECT_EQ(read, nullptr);
      continue;
    }
    ASSERT_NE(read, nullptr) << c.name;
    // A proxy without an element would crash the name check below, hence ASSERT.
    ASSERT_NE(read->getElement(), nullptr) << c.name;
    EXPECT_STREQ(read->getElement()->getName(), c.name);
    if (c.elementType > 0) {
      EXPECT_EQ(read->getElement()->getElementType(), c.elementType) << c.name;
    }
  }
}

TEST_F(ScriptMainAssignTest, MainBlocksNameTheFlowControlClassesShortly) {
  // typeof of an unknown name gives "undefined" instead of raising an error, so the block reaches
  // its end and one search of the output covers all the names.
  KivQelModelI* model = makeMainModel(
      "dvar float+ x;\nmain {\n"
      "  var shown = \"\";\n"
      "  shown = shown + (typeof KivQelModelSource) + \" \";\n"
      "  shown = shown + (typeof KivQelModelDefinition) + \" \";\n"
      "  shown = shown + (typeof KivSorvo) + \" \";\n"
      "  shown = shown + (typeof KivCP) + \" \";\n"
      "  shown = shown + (typeof KivQelModel) + \" \";\n"
      "  shown = shown + (typeof KivQelDataSource) + \" \";\n"
      "  shown = shown + (typeof KivQelDataElements) + \" \";\n"
      "  shown = shown + (typeof KivQelSorvoBasis) + \" \";\n"
      "  shown = shown + (typeof KivQelSorvoVectors) + \" \";\n"
      "  shown = shown + (typeof KivQelRunConfiguration) + \" \";\n"
      "  shown = shown + (typeof KivQelProject) + \" \";\n"
      "  shown = shown + (typeof KivQelCPSolution) + \" \";\n"
      "  writeln(\"classes \", shown);\n"
      "}\nminimize x;\n");
  const std::string out = runMain(model);
  // Shows that the line was written. Without it the two searches below would pass on empty output.
  EXPECT_NE(out.find("classes "), std::string::npos) << out;
  EXPECT_EQ(out.find("undefined"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  // The main environment made the nested map of the classes' dotted names in the global object.
  EXPECT_TRUE(hasGlobal("KivQelMain"));
}

}  // namespace
