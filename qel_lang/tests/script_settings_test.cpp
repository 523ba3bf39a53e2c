// Settings read, changed and listed by name from scripts.
#include <gtest/gtest.h>

#include <string>

#include "script_test_support.h"

namespace {

// Runs each test body inside a very small model, so that the output depends on the settings and
// hardly on the model.
class ScriptSettingsTest : public KivQelScriptTest {
protected:
  std::string script(const std::string& body) {
    // The body can use s for the settings of the running model. Each statement in it has to bring
    // its own line end, because the closing brace follows directly.
    return run("dvar float+ x;\nexecute {\n  var s = thisQelModel.settings;\n" + body + "}\nminimize x;\n");
  }
};

TEST_F(ScriptSettingsTest, SettingsAreReadAndChangedByName) {
  const std::string out = script(
      "  writeln(\"p \", s.displayPrecision, \" \", s.DISPLAYPRECISION);\n"
      "  s.displayPrecision = 7.9;\n"
      "  writeln(\"p \", s.displayPrecision);\n"
      "  s.warnings = 0;\n"
      "  writeln(\"w \", s.warnings, \" \", typeof s.warnings);\n"
      "  s.tmpDir = null;\n"
      "  writeln(\"t \", s.tmpDir);\n"
      "  s.tmpDir = 12;\n"
      "  writeln(\"t \", s.tmpDir, \" \", typeof s.tmpDir);\n"
      "  s.relaxationLevel = \"labeledConstraints\";\n"
      "  writeln(\"r \", s.relaxationLevel, \" \", s.relaxationLevel + 0);\n"
      "  s.relaxationLevel = 0;\n"
      "  writeln(\"r \", s.relaxationLevel);\n"
      "  var changed = \"\";\n"
      "  for (var n in s) changed += n + \",\";\n"
      "  writeln(\"changed \", changed);\n"
      "  var all = 0;\n"
      "  for (var n in s._all) all++;\n"
      "  writeln(\"all \", all > 40);\n");
  // Both spellings give 4, so the case of a setting's name does not matter.
  EXPECT_NE(out.find("p 4 4\n"), std::string::npos) << out;
  // The fraction is cut, not rounded: 7.9 is stored as 7.
  EXPECT_NE(out.find("p 7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("w false boolean\n"), std::string::npos) << out;
  EXPECT_NE(out.find("t null\n"), std::string::npos) << out;
  EXPECT_NE(out.find("t 12 string\n"), std::string::npos) << out;
  // A level prints as its name but counts as a number in arithmetic, so adding 0 gives 1.
  EXPECT_NE(out.find("r labeledConstraints 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("r default\n"), std::string::npos) << out;
  // Only changed settings are listed, and not in the order of assignment: displayPrecision was
  // written before warnings. relaxationLevel is missing because it was set back to 0.
  EXPECT_NE(out.find("changed warnings,displayPrecision,tmpDir,\n"), std::string::npos) << out;
  EXPECT_NE(out.find("all true\n"), std::string::npos) << out;
}

TEST_F(ScriptSettingsTest, RefusedWritesKeepTheOldValue) {
  // The number 1e12 is refused as not convertible, although 7.9 is accepted above. The last case
  // only reads an unknown name, and that is an error as well.
  const struct {
    const char* statement;
    const char* expected;
  } cases[] = {
      {"s.noSuchSetting = 1;", "noSuchSetting"},           {"s.displayPrecision = \"many\";", "convert"},
      {"s.relaxationLevel = \"sometimes\";", "sometimes"}, {"s.relaxationLevel = 5;", "5"},
      {"s.displayPrecision = 1e12;", "convert"},           {"s._profilerRootNode = 1;", "_profilerRootNode"},
      {"writeln(s.noSuchSetting);", "noSuchSetting"},
  };
  for (const auto& c : cases) {
    const std::string out = script(std::string("  ") + c.statement + "\n  writeln(\"after\");\n");
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.statement << "\n" << out;
    // The refused statement must stop the block before its next line.
    EXPECT_EQ(out.find("after"), std::string::npos) << c.statement << "\n" << out;
  }
  // The table keeps what it had.
  KivQelSettingTable* table = settings()->getTable();
  // The cases tried to write these two settings with bad texts and numbers; 4 and 0 are the values
  // from before.
  EXPECT_EQ(table->getRecord(table->indexOf("displayPrecision")).current.i, 4);
  EXPECT_EQ(table->getRecord(table->indexOf("relaxationLevel")).current.i, 0);
}

}  // namespace
