// Cells of arrays written from scripts (tuples and sets of the array's kind) and the leaf items of
// arrays of tuples.
#include <string>

#include "script_test_support.h"

namespace {

// Every test here follows one pattern: build a model text with script statements, run it, then
// search the output for the expected line and for the absence of an error. The class adds nothing
// to the base fixture, which supplies run().
class ScriptArrayCellsTest : public KivQelScriptTest {};

// The two tuple types differ in their fields, so the tuple q serves as a value of the wrong kind
// for a cell of "one". In row order the b fields of "two" read p, q, r, s.
const char* const ScriptArrayCellsData =
    "tuple P { int a; string b; }\nP one[1..2] = [<1, \"x\">, <3, \"y\">];\n"
    "P two[1..2][1..2] = [[<1, \"p\">, <2, \"q\">], [<3, \"r\">, <4, \"s\">]];\n"
    "tuple Q { int a; }\nQ q = <5>;\ndvar float+ x;\n";

// The statements land in an execute block ahead of the objective. The trivial objective and
// constraint only complete the model text.
std::string scriptArrayCellsModel(const char* statements) {
  return std::string(ScriptArrayCellsData) + "execute {\n" + statements + "}\nminimize x;\nsubject to { x >= 0; }\n";
}

}  // namespace

// Tracing the statements: two[1][2] receives <3 "r">, then two[2][1] is overwritten with <1 "x">.
// If the cells shared one tuple, held.b and two[1][2].b would now read x instead of r.
TEST_F(ScriptArrayCellsTest, CellsTakeTuplesOfTheirKind) {
  const std::string out =
      run(scriptArrayCellsModel("  one[2] = one[1]; two[1][2] = two[2][1]; var held = two[1][2];\n"
                                "  two[2][1] = one[2]; writeln(one, \" \", two[1], \" \", two[2]);\n"
                                "  writeln(held.b, \" \", two[1][2].b, \" \", one[2].a);\n"),
          false);
  // The cell holds the copied fields; the source keeps its own.
  EXPECT_NE(out.find("[<1 \"x\"> <1 \"x\">] [<1 \"p\"> <3 \"r\">] [<1 \"x\"> <4 \"s\">]\nr r 1\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;

  // The first value is a tuple with other fields, the second is no tuple at all, and the third key
  // lies outside 1..2. Each error is a fragment of the message.
  struct Case {
    const char* statement;
    const char* error;
  } cases[] = {
      {"one[1] = q;", "not of type '<a:int,b:string>'"},
      {"one[1] = 3;", "not of type 'KivTuple'"},
      {"one[7] = one[1];", "Index out of bounds for \"one\""},
  };
  // Each case runs in a model of its own, because the refused statement ends its block. The text
  // "not reached" would show that the block went on.
  for (const Case& c : cases) {
    const std::string refused =
        run(scriptArrayCellsModel((std::string(c.statement) + " writeln(\"not reached\");\n").c_str()), false);
    EXPECT_NE(refused.find(c.error), std::string::npos) << c.statement << "\n" << refused;
    EXPECT_EQ(refused.find("not reached"), std::string::npos) << c.statement << "\n" << refused;
  }
}

// The first argument is a zero-based start and the second a count. (1, 2) gives q and r, (3, 10)
// is cut to the single s, and (4) starts past the end and gives none. With true as the third
// argument the items also carry their indexes. The statement that raises the error stands last,
// since nothing after it would run.
TEST_F(ScriptArrayCellsTest, LeafItemsWalkEveryTupleInRowOrderAndLevelsAreMaps) {
  const std::string out =
      run(scriptArrayCellsModel(
              "  function show(items) {\n"
              "    var text = items.length + \":\";\n"
              "    for (var k = 0; k < items.length; k++) {\n"
              "      text = text + \" \" + items[k].value.b;\n"
              "      if (items[k].indices) text = text + items[k].indices[0] + items[k].indices[1];\n"
              "    }\n"
              "    return text;\n"
              "  }\n"
              "  writeln(show(two._getLeafItems()), \" | \", show(two._getLeafItems(1, 2, true)), \" | \",\n"
              "          show(two._getLeafItems(3, 10)), \" | \", show(two._getLeafItems(4)), \" | \",\n"
              "          show(one._getLeafItems()));\n"
              "  writeln(two[1]._getLeafItems(), \" \", two._getLeafItems(0, 1)[0].value.a);\n"
              "  writeln(typeof two[1], \" \", two._totalSize, \" \", two[1].end(), \" \", two[2][2].b);\n"
              "  two[1]._totalSize;\n"),
          false);
  // In "q12" the digits are the indexes 1 and 2 joined to the text, not a sum.
  EXPECT_NE(out.find("4: p q r s | 2: q12 r21 | 1: s | 0: | 2: x y\nundefined 1\n"), std::string::npos) << out;
  // Every level is a "KivMap"; a lower level is no whole map: no total size, "end" does nothing.
  EXPECT_NE(out.find("KivMap 4 undefined s\n"), std::string::npos) << out;
  EXPECT_NE(out.find("unknown property '_totalSize'"), std::string::npos) << out;
}

TEST_F(ScriptArrayCellsTest, SetCellsTakeSetsOfTheirKind) {
  // The text stops inside an open execute block, so whoever uses it must append the statements,
  // the closing brace and the objective.
  const char* const sets =
      "tuple P { int a; }\ntuple Q { string b; }\n{int} s[1..3] = [{1}, {2, 5}, {3}];\n{string} names = {\"n\"};\n"
      "{P} ps[1..2] = [{<1>}, {<2>}];\n{Q} qs = {<\"q\">};\ndvar float+ x;\nexecute {\n";
  const std::string out = run(std::string(sets) +
                                  "  s[1] = s[2]; ps[2] = ps[1]; writeln(s, \" \", s[1].size, \" \", ps);\n}\n"
                                  "minimize x;\nsubject to { x >= 0; }\n",
                              false);
  EXPECT_NE(out.find("[{2 5} {2 5} {3}] 2 [{<1>} {<1>}]\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  // The three values are a set of strings for a set of integers, a set of tuples with another
  // field type, and a plain number.
  for (const char* statement : {"s[1] = names;", "ps[1] = qs;", "s[1] = 4;"}) {
    const std::string refused = run(
        std::string(sets) + statement + " writeln(\"not reached\");\n}\nminimize x;\nsubject to { x >= 0; }\n", false);
    EXPECT_NE(refused.find("not of type"), std::string::npos) << statement << "\n" << refused;
    EXPECT_EQ(refused.find("not reached"), std::string::npos) << statement << "\n" << refused;
  }
}
