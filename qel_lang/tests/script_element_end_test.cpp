// Ending model elements from scripts: "end" of arrays and sets that are named elements of the model,
// and of those that are not.
#include <string>

#include "kivqel/private/element_table.h"
#include "kivqel/refcount.h"
#include "script_test_support.h"

namespace {

class ScriptElementEndTest : public KivQelScriptTest {
protected:
  // Generates the model (without solving); the text written meanwhile.
  std::string generate(KivQelModelI* model) {
    out_.str("");
    try {
      model->generate();
    } catch (const KivException& e) {
      out_ << "[raised] " << e.getMessage() << "\n";
    }
    return out_.str();
  }
};

// A model of the declarations and the execute blocks (run with the pre-processing).
std::string modelOf(const std::string& declarations, const std::string& blocks) {
  return declarations + "dvar float+ x;\n" + blocks + "minimize x;\nsubject to { x >= 0; }\n";
}

TEST_F(ScriptElementEndTest, ArraysThatAreModelElementsEndForGood) {
  KivQelModelI* model = makeModel(modelOf("int m[1..2][1..2] = [[1, 2], [3, 4]];\nint k[1..2] = [5, 6];\n",
                                          "execute {\n"
                                          "  var held = m; var row = m[2];\n"
                                          "  writeln(\"others \", row.end(), \" \", k[1]);\n"
                                          "  writeln(\"end \", m.end(), \" \", row[1]);\n"
                                          "  writeln(\"held \", held.size);\n"
                                          "}\n"
                                          "execute { writeln(\"args \", k.end(1)); }\n"));
  const std::string out = generate(model);
  // A slice is no model element: nothing changes, and it still reads through its own record.
  EXPECT_NE(out.find("others undefined 5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("end undefined 3\n"), std::string::npos) << out;
  // Every script value on the ended array's record is deleted.
  EXPECT_EQ(out.find("held "), std::string::npos) << out;
  EXPECT_NE(out.find("reference to a deleted object"), std::string::npos) << out;
  // The arguments are checked once "end" applies, before anything ends.
  EXPECT_NE(out.find("too many arguments"), std::string::npos) << out;
  KivQelElementTable* table = model->getElementTable();
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->isEnded("m"));
  EXPECT_FALSE(table->isEnded("k"));
}

TEST_F(ScriptElementEndTest, SetsThatAreModelElementsEndForGood) {
  KivQelModelI* model = makeModel(modelOf(
      "tuple P { int a; }\n{int} S = {1, 2};\n{string} T = {\"a\"};\n{int} c[1..2] = [{1}, {2, 3}];\n{P} ps = {<1>};\n",
      "execute {\n"
      "  var cell = c[2];\n"
      "  writeln(\"cell \", cell.end(), \" \", cell, \" \", c[2].size);\n"
      "  var held = S;\n"
      "  writeln(\"end \", S.end(), \" \", T.end(), \" \", ps.end());\n"
      "  writeln(\"held \", held.size);\n"
      "}\n"
      "execute { writeln(\"args \", c[1].end(2)); }\n"));
  const std::string out = generate(model);
  // A set out of an array cell is no model element: it stays as it was.
  EXPECT_NE(out.find("cell undefined {2 3} 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("end undefined undefined undefined\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("held "), std::string::npos) << out;
  EXPECT_NE(out.find("reference to a deleted object"), std::string::npos) << out;
  // Counts are tested first, for every set.
  EXPECT_NE(out.find("too many arguments"), std::string::npos) << out;
  KivQelElementTable* table = model->getElementTable();
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->isEnded("S"));
  EXPECT_TRUE(table->isEnded("T"));
  EXPECT_TRUE(table->isEnded("ps"));
  EXPECT_FALSE(table->isEnded("c"));
}

// With counted collections the set goes back to the end-collection callback in place of the
// loader: an array it indexes keeps it alive, and the loader does not release it a second time
// (the sanitizers watch the ending of the model). The array is read first: elements are made on
// their first use.
TEST_F(ScriptElementEndTest, CountedSetsLeaveTheLoaderWhenEnded) {
  KivQelCreateRefCountManager(env_.getImpl());
  KivQelModelI* model =
      makeModel(modelOf("{int} S = {1, 2};\nint a[S] = [7, 8];\n{int} U = {4};\n",
                        "execute {\n"
                        "  var first = a[1];\n"
                        "  writeln(\"end \", S.end(), \" \", U.end(), \" \", a[2], \" \", a.indexer.size);\n"
                        "}\n"));
  const std::string out = generate(model);
  EXPECT_NE(out.find("end undefined undefined 8 2\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_TRUE(model->getElementTable()->isEnded("S"));
  EXPECT_TRUE(model->getElementTable()->isEnded("U"));
}

// A tuple read out of a tuple set keeps the set alive: it is still read after the set ended.
TEST_F(ScriptElementEndTest, TuplesOutlastTheSetTheyCameFrom) {
  KivQelCreateRefCountManager(env_.getImpl());
  KivQelModelI* model = makeModel(modelOf("tuple P { int a; string b; }\n{P} ps = {<1, \"x\">, <2, \"y\">};\n",
                                          "execute {\n"
                                          "  var first = Qel.first(ps); var all = new Array();\n"
                                          "  for (var t in ps) all[all.length] = t;\n"
                                          "  writeln(\"end \", ps.end());\n"
                                          "  writeln(\"kept \", first.a, first.b, \" \", all[1], \" \", all.length);\n"
                                          "}\n"));
  const std::string out = generate(model);
  EXPECT_NE(out.find("end undefined\n"), std::string::npos) << out;
  EXPECT_NE(out.find("kept 1x <2 \"y\"> 2\n"), std::string::npos) << out;
  KivQelElementTable* table = model->getElementTable();
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->isEnded("ps"));
}

// Each tuple handed to a script holds one reference on its counted set.
TEST_F(ScriptElementEndTest, TuplesHoldTheirCountedSet) {
  KivQelCreateRefCountManager(env_.getImpl());
  KivQelModelI* model =
      makeModel(modelOf("tuple P { int a; }\n{P} ps = {<1>, <2>};\n",
                        "execute { var n = 0; for (var t in ps) n += t.a; writeln(\"sum \", n); }\n"));
  KivQelModelI* quiet =
      makeModel(modelOf("tuple P { int a; }\n{P} ps = {<1>, <2>};\n", "execute { writeln(ps.size); }\n"));
  const auto countOf = [](KivQelModelI* m) -> KivInt {
    auto* set = static_cast<KivRttiEnvObjectI*>(m->getElementTable()->get("ps").getObject());
    auto* manager = static_cast<KivQelRefCountManager*>(set->getEnv()->getSlot(KivEnvSlotRefCountManager));
    KivQelRefCounter* counter = manager != nullptr ? manager->find(set) : nullptr;
    return counter != nullptr ? counter->getCount() : -1;
  };
  EXPECT_NE(generate(model).find("sum 3\n"), std::string::npos);
  EXPECT_NE(generate(quiet).find("2\n"), std::string::npos);
  const KivInt base = countOf(quiet);
  ASSERT_GE(base, 1);
  EXPECT_EQ(countOf(model), base + 2);
}

}  // namespace
