// Tuples and tuple sets in scripts: lookups by key or by every field, additions and their refusals,
// field reads (sub-tuples and sets), field writes that keep the set's keys unique, equality,
// iteration over key fields and printing.
#include <string>

#include "script_test_support.h"

namespace {

// Runs script statements against one fixed model of keyed, unkeyed and nested tuple sets and
// checks the text they write. runBlock stops after generation, so nothing is solved. Error
// messages land in the same text as the script's output, which is why a test looks for printed
// results, for message fragments, or for a marker that must be missing. Each call makes a new
// model with new settings, so a set changed in one call has its first contents again in the next.
class ScriptTuplesTest : public KivQelScriptTest {
protected:
  // Runs the statements in a block over a few tuple sets; the text written.
  std::string runBlock(const std::string& statements) {
    // Set before run, because makeModel writes the data file from this text; nested is declared
    // with "..." and takes its one tuple from there.
    dataText_ = "nested = {<1, <5, 6>, {7, 8}>};\n";
    // The statements are pasted between the braces of one execute block, so text that closes the
    // block and opens another yields two blocks.
    return run(
        "tuple Item { key string name; int count; float weight; }\n"
        "tuple Pair { int a; int b; }\n"
        "tuple Nested { key int id; Pair p; {int} tags; }\n"
        "{Item} items = {<\"a\", 1, 1.5>, <\"b\", 2, 2.5>};\n"
        "{Item} others = {<\"a\", 1, 1.5>};\n"
        "{Pair} pairs = {<1, 2>, <3, 4>};\n"
        "{Nested} nested = ...;\n"
        "{int} ints = {1};\n"
        "dvar float+ x;\n"
        "execute {\n" +
            statements +
            "\n}\n"
            "minimize x;\n",
        false);
  }
};

TEST_F(ScriptTuplesTest, LookupsTakeTheKeyOrEveryField) {
  // Item has a key, so one argument or all three fields select a tuple; Pair has no key and is
  // looked up by both fields.
  const std::string out = runBlock(
      "writeln(\"find \", items.find(\"a\").count, \" \", items.find(\"b\", 2, 2.5).weight, \" \", "
      "items.find(\"c\"), \" \", items.find(\"a\", 9, 1.5));\n"
      "writeln(\"pairs \", pairs.find(3, 4).b, \" \", pairs.contains(1, 2), \" \", pairs.contains(2, 1));\n"
      "writeln(\"get \", items.get(\"b\").count, \" \", nested.get(1).p.b, \" \", nested.find(1).tags);\n"
      "items.remove(\"a\"); pairs.remove(1, 2); writeln(\"removed \", items, \" \", pairs);\n"
      "var sub = nested.get(1).p; writeln(\"sub \", pairs.find(sub), \" \", nested.find(1, sub, ints), \" \", "
      "nested.find(1, sub, nested.get(1).tags).id, \" \", pairs.find(pairs.get(3, 4)).a);\n"
      "writeln(\"fields \", items.getNFields(), \" \", items.getFieldName(2), \" \", nested.get(1).getNFields(), "
      "\" \", nested.get(1)._getFields()[2]);\n");
  // The last null is find("a", 9, 1.5): the key exists, but its count is 1, and a lookup by every
  // field needs all of them to match.
  EXPECT_NE(out.find("find 1 2.5 null null\n"), std::string::npos) << out;
  EXPECT_NE(out.find("pairs 4 true false\n"), std::string::npos) << out;
  EXPECT_NE(out.find("get 2 6 {7 8}\n"), std::string::npos) << out;
  EXPECT_NE(out.find("removed {<\"b\" 2 2.5>} {<3 4>}\n"), std::string::npos) << out;
  // sub is <5, 6>, which pairs lacks. The nested lookup fails with ints, {1}, and succeeds with
  // the tuple's own tags, {7, 8}. A whole tuple can stand in for its fields, as in the last
  // lookup.
  EXPECT_NE(out.find("sub null null 1 3\n"), std::string::npos) << out;
  // Field positions count from zero, so position 2 is the third field.
  EXPECT_NE(out.find("fields 3 weight 3 tags\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(ScriptTuplesTest, AddedTuplesTakeTheirFieldsConverted) {
  const std::string out = runBlock(
      "var t = items.add(\"c\", \"12\", 3); writeln(\"add \", t.count + 1, \" \", t.weight, \" \", t);\n"
      "writeln(\"only \", items.addOnly(\"d\", 4, 0.5), \" \", items.size);\n"
      "var n = nested.add(2, pairs.find(3, 4), ints); writeln(\"nested \", n.p.a, \" \", n.tags, \" \", n);\n");
  // "12" is stored as an int: count + 1 gives 13, where text would give 121.
  EXPECT_NE(out.find("add 13 3 <\"c\" 12 3>\n"), std::string::npos) << out;
  // addOnly gives no tuple back, yet adds it: two tuples at first, then "c" and "d".
  EXPECT_NE(out.find("only null 4\n"), std::string::npos) << out;
  EXPECT_NE(out.find("nested 3 {1} <2 <3 4> {1}>\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(ScriptTuplesTest, WrongFieldsAreRefusedWithTheirErrors) {
  struct Case {
    const char* statement;
    const char* error;
  } cases[] = {
      // the reporting key attempt counts the arguments first
      {"items.find(\"a\", 1);", "A tuple takes 1 components; 2 were given."},
      {"items.add(\"c\", \"abc\", 1);", "Tuple component 1 must be of type int, not string."},
      {"items.add(\"c\", 1.5, 1);", "Tuple component 1 must be of type int, not float."},
      {"items.add(\"c\", 1);", "A tuple needs 3 components; 2 were given."},
      {"items.add(\"c\", 1, 2, 3);", "A tuple takes 3 components; 4 were given."},
      {"items.get(\"z\");", "Tuple not found in \"items\"."},
      {"pairs.get(9, 9);", "Tuple not found in \"pairs\"."},
      // schemas are named after their columns
      {"nested.add(3, items.get(\"a\"), ints);",
       "Tuple component 1 must be of type <a:int,b:int>, not <!name:string,count:int,weight:float>."},
      // a decision variable is taken as its text
      {"nested.add(3, pairs.get(1, 2), x);", "Tuple component 2 must be of type {int}, not string."},
      {"nested.add(3, pairs.get(1, 2), pairs);", "Unsupported tuple component type."},
      {"items.add(\"a\", 5, 5);", "Cannot add the tuple to \"items\"."},
      {"items.get(\"a\").nothing;", "has no component \"nothing\"."},
      {"items.get(\"a\").nothing = 1;", "has no component \"nothing\"."},
      {"nested.get(1).tags = ints;", "cannot set the 'tags' property"},
      {"items.get(\"a\").getNFields = 1;", "cannot set the 'getNFields' property"},
      {"items.get(\"a\").count = \"many\";", "cannot convert to an integer"},
      {"items.getFieldName(\"x\");", "cannot convert to an integer"},
      {"items.getFieldName();", "not enough arguments"},
      {"items.importSet(ints, 2);", "too many arguments"},
      {"items.addAll(1);", "NOT YET"},
  };
  // A refused statement ends its block, so each case needs a run of its own.
  for (const Case& c : cases) {
    const std::string out = runBlock(std::string(c.statement) + " writeln(\"after\");");
    EXPECT_NE(out.find(c.error), std::string::npos) << c.statement << "\n" << out;
    // The marker follows the statement in the same block; finding it would mean that the script
    // went on after the error.
    EXPECT_EQ(out.find("after"), std::string::npos) << c.statement << "\n" << out;
  }
}

TEST_F(ScriptTuplesTest, FieldWritesChangeTheSetAndKeepItsKeysUnique) {
  // The text closes runBlock's block and opens a second one, since the refused key write ends the
  // first and the state after it has to be read elsewhere.
  const std::string out = runBlock(
      "var t = items.get(\"a\"); t.count = 7; t.weight = 2; writeln(\"set \", t.count, \" \", items);\n"
      "t.count = 7; writeln(\"same \", items.get(\"a\").count);\n"
      "var p = pairs.get(1, 2); p.a = 5; writeln(\"pairs \", pairs, \" \", pairs.contains(5, 2));\n"
      "t.name = \"b\";\n"
      "writeln(\"after\");\n"
      "}\nexecute {\n"
      "writeln(\"kept \", items, \" \", items.get(\"a\").name);\n");
  // t stands for the tuple in the set, not for a copy: writes through t show when items is
  // printed.
  EXPECT_NE(out.find("set 7 {<\"a\" 7 2> <\"b\" 2 2.5>}\n"), std::string::npos) << out;
  EXPECT_NE(out.find("same 7\n"), std::string::npos) << out;
  // A lookup in pairs compares both fields; after p.a = 5 it finds the tuple under its new values,
  // 5 and 2.
  EXPECT_NE(out.find("pairs {<5 2> <3 4>} true\n"), std::string::npos) << out;
  // A key made equal to another tuple's is refused and the tuple stays as it was.
  EXPECT_NE(out.find("Setting component \"name\" makes a duplicate tuple in \"items\"."), std::string::npos) << out;
  EXPECT_EQ(out.find("after"), std::string::npos) << out;
  // The second block still runs, and the old key "a" still finds the tuple.
  EXPECT_NE(out.find("kept {<\"a\" 7 2> <\"b\" 2 2.5>} a\n"), std::string::npos) << out;
}

TEST_F(ScriptTuplesTest, TuplesCompareIterateAndPrint) {
  const std::string out = runBlock(
      "var a = items.get(\"a\"); var o = others.get(\"a\");\n"
      "writeln(\"eq \", a == o, \" \", a == items.find(\"a\"), \" \", a == items.get(\"b\"), \" \", a == 1, \" \", "
      "pairs.get(1, 2) == a);\n"
      "var keys = \"\"; for (var k in a) keys = keys + k + \",\"; var all = \"\";\n"
      "for (var f in pairs.get(1, 2)) all = all + f + \",\"; writeln(\"keys \", keys, \" \", all);\n"
      "writeln(\"print \", nested.get(1), \" \", a);\n"
      "writeln(\"first \", Qel.first(items).name, \" \", Qel.last(pairs).b);\n");
  // Equality goes by content: a and o come from different sets but hold the same fields. A tuple
  // of another schema or a number compares unequal without an error.
  EXPECT_NE(out.find("eq true true false false false\n"), std::string::npos) << out;
  // The loop variable takes field names, not values: just the key for Item, and both fields for
  // Pair, which has no key.
  EXPECT_NE(out.find("keys name, a,b,\n"), std::string::npos) << out;
  EXPECT_NE(out.find("print <1 <5 6> {7 8}> <\"a\" 1 1.5>\n"), std::string::npos) << out;
  // Built-in functions over tuple sets give their tuples.
  EXPECT_NE(out.find("first a 4\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

// A tuple object that a script reads (a row found or got, a sub-tuple, a member of a for-in) goes
// with its script value: the environment keeps nothing of 2*10^4 reads.
TEST_F(ScriptTuplesTest, TuplesReadByScriptsGoWithTheirValues) {
  struct Case {
    const char* name;
    const char* read;  // one read; i counts the reads
  };
  // In the for-in case i goes up twice a pass, in the body and in the outer loop: n = 20000 makes
  // 10000 passes over two pairs, which is again 20000 reads.
  const Case cases[] = {
      {"find", "items.find(\"a\");"},
      {"get", "items.get(\"b\").count;"},
      {"sub-tuple", "nested.get(1).p.b;"},
      {"for-in", "for (var t in pairs) t.a; i++;"},
  };
  KivEnvI* env = env_.getImpl();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reads = [&](int n) {
      return "for (var i = 0; i < " + std::to_string(n) + "; i++) { " + c.read + " } writeln(\"done\");";
    };
    // The fixture keeps its models until TearDown, so each run raises the usage by a model; the
    // short run measures that cost.
    const KivInt before = env->getMemoryUsage();
    EXPECT_NE(runBlock(reads(10)).find("done"), std::string::npos);
    const KivInt few = env->getMemoryUsage() - before;
    const KivInt mid = env->getMemoryUsage();
    EXPECT_NE(runBlock(reads(20000)).find("done"), std::string::npos);
    // Leftovers of 8 bytes a read, for instance, would add about 160000 here, far over the bound
    // of 20000.
    const KivInt many = env->getMemoryUsage() - mid;
    // Each model costs the same; 2*10^4 reads may not add a byte each.
    EXPECT_LT(many - few, 20000);
  }
}

TEST_F(ScriptTuplesTest, ImportSetCopiesEveryTupleOfAnotherSet) {
  const std::string out = runBlock(
      "others.add(\"z\", 9, 9); items.importSet(others); writeln(\"import \", items.size, \" \", "
      "items.get(\"z\").count);\n"
      "writeln(\"plain \", items.importSet(x));\n");
  // items starts with "a" and "b", others holds "a" and "z". The shared "a" is neither doubled nor
  // an error, so the size is 3, not 4.
  EXPECT_NE(out.find("import 3 9\n"), std::string::npos) << out;
  // An argument that is no set is not handled: the call gives undefined and the block goes on.
  EXPECT_NE(out.find("plain undefined\n"), std::string::npos) << out;
}

}  // namespace
