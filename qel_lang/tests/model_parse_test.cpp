// The model scanner, grammar and driver: small model texts with their printed trees or their
// diagnostics, includes, the example models, and model definitions.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "kivqel/private/compile_stream.h"
#include "qel_tree_dump.h"

namespace {

using qeltest::ParsedModel;

// One model text and the dump expected for its statements. An underscore in the dump marks an
// absent child, so "dvar int x;" ends in four underscores, while "dvar int x in 0..10;" has (range
// 0 10) in the first of those places. Several statements are joined by a space, and a lone ";"
// gives an empty dump.
struct TreeCase {
  const char* text;
  // The value "?" is no tree: it says that the text must be refused with some diagnostic, whatever
  // its wording.
  const char* statements;
};

// Statements of small models, as the tree dump writes them.
const TreeCase TreeCases[] = {
    {"int n;", "(var int (decl n))"},
    {"int n = ...;", "(param int (decl n))"},
    {"int n = 3;", "(var= int (decl n) 3 _ _ _)"},
    {"dvar int x;", "(dvar int (decl x) _ _ _ _)"},
    {"dvar int x in 0..10;", "(dvar int (decl x) (range 0 10) _ _ _)"},
    {"dvar float+ y[I] in 0..c;", "(dvar float+ (decl y [(dim I)]) (range 0 c) _ _ _)"},
    {"dexpr float t = sum(i in I) c[i] * x[i];",
     "(dexpr float (decl t) (agg SUM [(in (pattern i) I)] (* (slot c i) (slot x i))) _ _ _)"},
    {"int a[I, J] = ...;", "(param int (decl a [(dim, I) (dim, J)]))"},
    {"int a[I][J] = ...;", "(param int (decl a [(dim I) (dim J)]))"},
    {"int a[i in I, j in J] = ...;", "(param int (decl a [(dimq, (in (pattern i) I)) (dimq, (in (pattern j) J))]))"},
    {"{string} S = ...;", "(param (settype 0 string) (decl S))"},
    {"sorted {int} S = {3, 1};", "(var= (settype 2 int) (decl S) (set [3 1]) _ _ _)"},
    {"range R = 1..n;", "(var= range (decl R) (range 1 n) _ _ _)"},
    {"tuple p { key int a; string b; }", "(tupledecl p [(key int (decl a)) (field string (decl b))])"},
    {"{p} P with a in A = ...;", "(param (settype 0 (typeof p)) (decl P _ [(ref [a] A)]))"},
    {"minimize x;", "(minimize x)"},
    {"maximize -3;", "(maximize (neg 3))"},
    {"using CP;", "(using CP)"},
    {"using SORVO;", "(using SORVO)"},
    {";", ""},
    {"constraints { }", "(constraints _)"},
    {"subject to { }", "(constraints _)"},
    {"subject to { x <= y <= z; }", "(constraints [(ct (rangect <=.<= x y z))])"},
    {"subject to { 10 >= x > 0; 0 < x <= 10; }",
     "(constraints [(ct (rangect >=.> 10 x 0)) (ct (rangect <.<= 0 x 10))])"},
    {"subject to { 0 <= x >= 10; }", "(constraints [(ct (rangect NO-RANGE-OP 0 x 10))])"},
    {"subject to { (0 <= x) <= 10; 0 <= x == 1; }",
     "(constraints [(ct (<= (paren (<= 0 x)) 10)) (ct (== (<= 0 x) 1))])"},
    {"subject to { 0 <= x <= y <= 10; }", "(constraints [(ct (<= (rangect <=.<= 0 x y) 10))])"},
    {"subject to { ct: x <= 3; }", "(constraints [(ct (label ct (<= x 3)) ct)])"},
    {"subject to { c[i]: x <= 3; }", "(constraints [(ct (label (slot c i) (<= x 3)) _)])"},
    {"subject to { a: b: x <= 3; }", "(constraints [(ct (label b (<= x 3)) a)])"},
    {"subject to { { ; } }", "(constraints [(ct (and))])"},
    {"subject to { { x == 1; y == 2; } }", "(constraints [(ct (and [(== x 1) (== y 2)]))])"},
    {"subject to { forall(i in I : w[i] > 0) c: x[i] <= 1; }",
     "(constraints [(ct (agg FORALL [(in (pattern i) I (> (slot w i) 0))] (label c (<= (slot x i) 1))))])"},
    {"subject to { forall(i in I) c[i] = x[i] >= 1; }",
     "(constraints [(ct (forall= [(in (pattern i) I)] (>= (slot x i) 1) (slot c i)))])"},
    {"subject to { if (c) if (d) x == 1; else y == 1; }", "(constraints [(ct (if c (if d (== x 1) (== y 1)) _))])"},
    {"subject to { if (c) x == 1; else y == 2; }", "(constraints [(ct (if c (== x 1) (== y 2)))])"},
    {"assert x >= 0;", "(assert (>= x 0))"},
    {"int v = a[i, j];", "(var= int (decl v) (slot (slot* a i) j) _ _ _)"},
    {"int v = a[i][j];", "(var= int (decl v) (slot (slot a i) j) _ _ _)"},
    {"int v = -x*y + !a == b;", "(var= int (decl v) (== (+ (neg (* x y)) (! a)) b) _ _ _)"},
    {"float v = prod(i in I) x*y;", "(var= float (decl v) (* (agg PROD [(in (pattern i) I)] x) y) _ _ _)"},
    {"float v = prod(i in I) x^y;", "(var= float (decl v) (agg PROD [(in (pattern i) I)] (^ x y)) _ _ _)"},
    {"boolean v = and(i in I) x < 1 && y;",
     "(var= boolean (decl v) (&& (agg AND [(in (pattern i) I)] (< x 1)) y) _ _ _)"},
    {"boolean v = or(i in I) x && y || z;",
     "(var= boolean (decl v) (|| (agg OR [(in (pattern i) I)] (&& x y)) z) _ _ _)"},
    {"int v = c ? a : d ? b : e;", "(var= int (decl v) (if c a (if d b e)) _ _ _)"},
    {"int v = maxint; float w = infinity;", "(var= int (decl v) maxint _ _ _) (var= float (decl w) infinity _ _ _)"},
    {"{int} s = {i | i in 1..n : i mod 2 == 0};",
     "(var= (settype 0 int) (decl s) (setof [(in (pattern i) (range 1 n) (== (MOD i 2) 0))] i) _ _ _)"},
    {"{int} s = {i | i in I in J};", "(var= (settype 0 int) (decl s) (setof [(in (pattern i) (IN I J))] i) _ _ _)"},
    {"int s[i in I] = all(i in I) x[i];",
     "(var= int (decl s [(dimq (in (pattern i) I))]) (all [(in (pattern i) I)] _ (slot x i)) _ _ _)"},
    {"int s = all[1..*](i in I) 1;", "(var= int (decl s) (all [(in (pattern i) I)] (range 1) 1) _ _ _)"},
    {"p t = <1, \"a\">;", "(var= (typeof p) (decl t) (tuple [1 \"a\"]) _ _ _)"},
    {"int v = f() + g(1, 2) + t.a;", "(var= int (decl v) (+ (+ (call f) (call g [1 2])) (dot a t)) _ _ _)"},
    {"int v = a[1](2);", "(var= int (decl v) (call _ [2] (slot a 1)) _ _ _)"},
    {"int v = f(a > b);", "(var= int (decl v) (call f [(> a b)]) _ _ _)"},
    {"float v = piecewise{1 -> 2; 3} x;", "(var= float (decl v) (pwl [(piece 1 2)] _ 3 x) _ _ _)"},
    {"pwlFunction f = piecewise{1 -> 2; 3}(0, 0);",
     "(var= pwlFunction (decl f) (pwl [(piece 1 2)] (offset 0 0) 3 _) _ _ _)"},
    {"float v = stepwise{1 -> 2; 3} x;", "(var= float (decl v) (stepwise [(step 2 1)] 3 x) _ _ _)"},
    {"int a[I] = [i : 2 * i | i in I];",
     "(var= int (decl a [(dim I)]) (arraycomp i [(in (pattern i) I)] (* 2 i)) _ _ _)"},
    {"int a[I] = [1, 2];", "(var= int (decl a [(dim I)]) (array [1 2]) _ _ _)"},
    {"execute init { var x = \"}\"; }", "(execute init \"{ var x = \"}\"; }\")"},
    {"main { thisQelModel.generate(); }", "(main _ \"{ thisQelModel.generate(); }\")"},
    {"template T { int n; }", "(template T (var int (decl n)))"},
    {"template T { }", "(template T)"},
    {"string s = \"a\\x41\\101\\\"b\";", "(var= string (decl s) \"aAA\"b\" _ _ _)"},
    {"string s = \"a text longer than a short-string buffer\";",
     "(var= string (decl s) \"a text longer than a short-string buffer\" _ _ _)"},
    {"int v = 1..5 in R;", "(var= int (decl v) (IN (range 1 5) R) _ _ _)"},
    {"float v = 1. + .5e3 + 2e1;", "(var= float (decl v) (+ (+ 1. .5e3) 2e1) _ _ _)"},
    {"int int1 = sum_;", "(var= int (decl int1) sum_ _ _ _)"},
    {"int v = x not in S;", "(var= int (decl v) (NOTIN x S) _ _ _)"},
    {"int v = x not  in S;", "?"},
    {"dvar int+ interval;", "(dvar int+ (decl interval) _ _ _ _)"},
    {"using CP; dvar interval t optional;", "(using CP) (dvar interval (decl t) _ _ (props true _ _ _) _)"},
    {"using CP; dvar interval t in 0..10 size 5;",
     "(using CP) (dvar interval (decl t) _ _ (props _ (range 0 10) 5 _) _)"},
    {"using CP; dvar sequence s in T types y;", "(using CP) (dvar sequence (decl s) T _ _ y)"},
    {"using CP; stateFunction f with tt;", "(using CP) (var stateFunction (decl f) tt _ _ _)"},
    {"// a comment\n/* and\n another */ int n;", "(var int (decl n))"},
};

// The table is run through one fresh ParsedModel per entry, so no state of the scanner, such as
// the keywords switched on by "using CP", carries over from one text to the next.
TEST(ModelParseTest, TreesOfSmallModels) {
  for (const TreeCase& c : TreeCases) {
    SCOPED_TRACE(c.text);
    ParsedModel m(c.text);
    // Used for "x not  in S": with two blanks the words are not read as the one operator that "x
    // not in S" gives as NOTIN. The entry has no tree to compare, hence the continue.
    if (std::string(c.statements) == "?") {
      EXPECT_NE(m.diagnostics(), "");
      continue;
    }
    // Messages and exception are compared ahead of the tree, so that a text that fails to parse
    // shows the parser's own report first, not just a differing dump.
    EXPECT_EQ(m.diagnostics(), "");
    EXPECT_EQ(m.exception(), "");
    EXPECT_EQ(m.statements(), c.statements);
  }
}

// A model text and the complete output expected for it. Positions are line:column counted from 1,
// with the end column just past the last character: in "using x;" the x fills column 7 and is
// reported as 1:7-8. A span that crosses a line break gives both ends in full, as 1:16-2:1 does
// for the unterminated string.
struct DiagnosticCase {
  const char* text;
  const char* output;
};

// Diagnostics as the default error handler prints them.
const DiagnosticCase DiagnosticCases[] = {
    {"using x;", "*** ERROR[PARSE_001] at 1:7-8 m.mod: syntax error, unexpected (identifier), expecting SORVO or CP\n"},
    {"minimize ;", "*** ERROR[PARSE_001] at 1:10-11 m.mod: syntax error, unexpected ';'\n"},
    {"execute ;", "*** FATAL[PARSE_102] at 1:9-10 m.mod: Illegal character ;.\n"},
    {"execute x y { }",
     "*** ERROR[PARSE_001] at 1:11-12 m.mod: syntax error, unexpected (identifier), expecting (execute-block)\n"},
    {"execute x", "*** FATAL[PARSE_107] at 1:9-10 m.mod: Unexpected end of file inside a scripting.\n"},
    {"struct p { int a; }",
     "*** WARNING[PARSE_004] at 1:1-20 m.mod: \"struct\" is deprecated; use \"tuple\" instead.\n"},
    {"int n = 3 4;\nint m;\n",
     "*** ERROR[PARSE_001] at 1:11-12 m.mod: syntax error, unexpected (integer-literal), expecting ';'\n"},
    {"int a;\n  int b = 1 + @;", "*** FATAL[PARSE_102] at 2:15-16 m.mod: Illegal character @.\n"},
    {"\x01int n;",
     "*** FATAL[PARSE_104] at 1:1-2 m.mod: The file is a compiled model of an older format and cannot be read.\n"},
    {"string s = \"abc\ndef\";", "*** FATAL[PARSE_100] at 1:16-2:1 m.mod: Unterminated \": abc\n"},
    {"string s = \"a\\qb\";", "*** FATAL[PARSE_101] at 1:14-16 m.mod: Invalid escape sequence \\q.\n"},
    {"int n; /* open", "*** FATAL[PARSE_107] at 1:11-15 m.mod: Unexpected end of file inside a comment.\n"},
    {"string s = \"open", "*** FATAL[PARSE_107] at 1:13-17 m.mod: Unexpected end of file inside a string.\n"},
    {"execute { x = 1;", "*** FATAL[PARSE_107] at 1:10-17 m.mod: Unexpected end of file inside a scripting.\n"},
    {"", "*** WARNING[PARSE_006]: \"m.mod\" is empty.\n"},
    // Error recovery discards sums whose operands a skipped tuple left absent.
    {"subject to{<>+K",
     "*** ERROR[PARSE_001] at 1:13-14 m.mod: syntax error, unexpected >\n*** ERROR[PARSE_001] at 1:15-16 m.mod: syntax "
     "error, unexpected $end\n"},
    {"subject to { x + <> * <>; y <= 1",
     "*** ERROR[PARSE_001] at 1:19-20 m.mod: syntax error, unexpected >\n*** ERROR[PARSE_001] at 1:24-25 m.mod: syntax "
     "error, unexpected >\n"
     "*** ERROR[PARSE_001] at 1:32-33 m.mod: syntax error, unexpected $end\n"},
    {"int n = <> + <1 2> + <> - 3 4;",
     "*** ERROR[PARSE_001] at 1:10-11 m.mod: syntax error, unexpected >\n*** ERROR[PARSE_001] at 1:17-18 m.mod: syntax "
     "error, unexpected (integer-literal), "
     "expecting > or ','\n*** ERROR[PARSE_001] at 1:23-24 m.mod: syntax error, unexpected >\n"
     "*** ERROR[PARSE_001] at 1:29-30 m.mod: syntax error, unexpected (integer-literal), expecting ';'\n"},
    {"minimize (<> + (1 + <>)",
     "*** ERROR[PARSE_001] at 1:12-13 m.mod: syntax error, unexpected >\n*** ERROR[PARSE_001] at 1:22-23 m.mod: syntax "
     "error, unexpected >\n"
     "*** ERROR[PARSE_001] at 1:23-24 m.mod: syntax error, unexpected $end\n"},
};

// The table mixes errors the parser recovers from, fatal ones that stop it, and warnings. The
// source name is left at its default, which is why the messages speak of m.mod.
TEST(ModelParseTest, DiagnosticsOfSmallModels) {
  for (const DiagnosticCase& c : DiagnosticCases) {
    SCOPED_TRACE(c.text);
    ParsedModel m(c.text);
    // Equality over the whole output also fails on an additional message, so a follow-up error
    // that recovery should have suppressed is caught here.
    EXPECT_EQ(m.diagnostics(), c.output);
  }
}

// Recovery is followed at two levels: a broken declaration is dropped up to its semicolon, and a
// broken constraint is dropped inside its block while the block itself survives.
TEST(ModelParseTest, ErrorRecoveryKeepsTheRestOfTheModel) {
  // One report for two errors within three tokens; the declarations after the error stay.
  ParsedModel m("int n = 3 4 5;\nint m;\nsubject to { x <= ; y >= 1; }\n");
  EXPECT_EQ(m.diagnostics(),
            "*** ERROR[PARSE_001] at 1:11-12 m.mod: syntax error, unexpected (integer-literal), expecting ';'\n"
            "*** ERROR[PARSE_001] at 3:19-20 m.mod: syntax error, unexpected ';'\n");
  // The declaration of n is gone altogether, not kept with a partial value, and of the two
  // constraints the one on y remains.
  EXPECT_EQ(m.statements(), "(var int (decl m)) (constraints [(ct (>= y 1))])");
  // The error suppressed at the 5 is not counted either, so the count agrees with the printed
  // reports.
  EXPECT_EQ(m.handler()->getErrorCount(), 2);
  // The parse failed: every later request raises.
  EXPECT_THROW(m.definition()->compile(), KivQelModelDefinitionI::CannotParse);
  // A plain query is refused in the same way as compile: after syntax errors, a recovered tree is
  // not used to answer even whether the model names CP.
  EXPECT_THROW(m.definition()->isUsingCP(), KivQelModelDefinitionI::CannotParse);
}

// The skip runs to the closing >, so neither that sign nor the semicolon behind it causes a second
// message, and the declaration on the next line is read without complaint.
TEST(ModelParseTest, MalformedTupleIsSkippedUpToItsEnd) {
  ParsedModel m("p t = < 1 2 >;\nint n;\n");
  EXPECT_EQ(m.diagnostics(),
            "*** ERROR[PARSE_001] at 1:11-12 m.mod: syntax error, unexpected (integer-literal), expecting > or ','\n");
}

// A skipped tuple stands where an operand is due: in an index list, a label, a comparison chain, a
// dimension list or a qualifier; a skipped constraint where a block or a list expects one. Each parse
// reports its syntax errors and leaves a tree that can be taken apart.
TEST(ModelParseTest, ErrorRecoveryLeavesOperandsInEveryPlace) {
  // An empty tuple <> is a syntax error at its >, which makes it a short way to put a skipped
  // operand anywhere in the grammar. A few entries leave the operand out instead, as in "x >= ;".
  // When a grammar rule gains a new operand place, a text for it belongs in this list.
  const char* const texts[] = {
      "p c=s[o,<>]",
      "int v = a[<>, 1, <>];",
      "int a[<>, 1];",
      "dvar int x[<>][1, <>] in <>..<>;",
      "subject to { c: <>; }",
      "subject to { a[<>]: b: <>; c = <>; }",
      "subject to { forall(i in <>) c[<>]: x[i, <>] <= <>; }",
      "subject to { forall(i in I) c[<>] = <>; }",
      "subject to { <> <= 3; 1 <= <> <= 3; <> <= <> <= <>; }",
      "subject to { if (<>) <>; else { <>; } }",
      "subject to { { x >= ; y >= 1; } { z <= ; } }",
      "int n = f(<>, <>)[<>].a + <>.b;",
      "float v = piecewise{<> -> <>; <>} <>;",
      "{int} s = {<> | <> in <> : <>};",
      "tuple t { int a; } {t} s with a in <> = ...;",
      "assert <>; minimize <>;",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ParsedModel m(text);
    // These errors are recovered from, so the parse has to run to its end without raising, unlike
    // the fatal lexical errors.
    EXPECT_EQ(m.exception(), "");
    // Number and positions of the messages are left open here; DiagnosticCases pins them for a few
    // similar texts.
    EXPECT_NE(m.diagnostics().find("ERROR[PARSE_001]"), std::string::npos);
    EXPECT_GE(m.handler()->getErrorCount(), 1);
    // However complete the recovered tree looks, a single syntax error is enough to keep the model
    // from being compiled.
    EXPECT_THROW(m.definition()->compile(), KivQelModelDefinitionI::CannotParse);
  }
}

// A lexical error ends the parse by an exception; when the nesting before it grew the parser's
// stacks past their first block, the grown block goes with the parse (the leak check sees it).
TEST(ModelParseTest, ExceptionAfterDeepNestingLeavesNoStackBehind) {
  // Three depths, so that the stacks are tested at different sizes, from 150 open parentheses up
  // to 3000.
  for (int depth : {150, 600, 3000}) {
    SCOPED_TRACE(depth);
    // None of the parentheses is closed before the illegal character @, so the exception leaves
    // the parser while its stacks still hold the full nesting.
    ParsedModel m("int n = " + std::string(std::size_t(depth), '(') + "1 + @;");
    EXPECT_NE(m.diagnostics().find("FATAL[PARSE_102]"), std::string::npos);
    // A fatal error is seen twice: as a printed diagnostic and as the exception that ended the
    // parse.
    EXPECT_NE(m.exception(), "");
  }
}

// Pins how far the location of a node reaches, which differs by kind of statement. The semicolon
// belongs to "int n;" (1:1-7) but not to the objective, whose span 5:1-6:8 stops just before the
// one in column 8.
TEST(ModelParseTest, LocationsOfNodes) {
  ParsedModel m("int n;\nexecute blk {\n  x;\n}\nminimize\n  a + b;\n");
  KivQelAst* ast = m.definition()->getAst();
  // The first child of the root is the list of statements, in the order of the text. The cast is
  // unchecked, so this test depends on that shape of the tree.
  auto* list = static_cast<KivQelFixedCompositeNode*>(ast->getRoot()->child(0));
  std::ostringstream out;
  for (KivInt i = 0; i < list->getChildCount(); ++i) out << *list->child(i)->getLocation() << "|";
  // The statement itself is located at its keyword alone, 2:1-8, while the block has a location of
  // its own from the opening brace at 2:13 to just past the closing one at 4:2. The index 1 relies
  // on "execute" being the second statement.
  auto* exec = static_cast<KivQelExecuteNode*>(list->child(1));
  out << *exec->getBlockLocation();
  EXPECT_EQ(out.str(), "1:1-7 m.mod|2:1-8 m.mod|5:1-6:8 m.mod|2:13-4:2 m.mod");
  EXPECT_EQ(ast->getRoot()->getLocation()->getStartLine(), 1);
}

// The switch takes effect in the middle of a text: the same words "dvar interval" give a variable
// of a named type, (typeof interval), before "using CP;" and an interval variable with its
// properties after it.
TEST(ModelParseTest, CpKeywordsExistOnlyAfterCp) {
  ParsedModel before("dvar interval t; using CP; dvar interval u;");
  EXPECT_EQ(before.statements(),
            "(dvar (typeof interval) (decl t) _ _ _ _) (using CP) (dvar interval (decl u) _ _ (props _ _ _ _) _)");
  // An error at the end of input is placed at the last token read, here "interval" in columns 5 to
  // 12, hence 1:5-13.
  ParsedModel last("int interval");
  // A keyword that ends the input is an identifier.
  EXPECT_EQ(last.diagnostics(), "*** ERROR[PARSE_001] at 1:5-13 m.mod: syntax error, unexpected $end, expecting ';'\n");
}

TEST(ModelParseTest, ExampleModelsParseWithoutDiagnostics) {
  const std::filesystem::path examples = "/work/shared/examples";
  // Without the folder the test is skipped, not failed, so it also runs on machines that lack the
  // examples.
  if (!std::filesystem::exists(examples)) GTEST_SKIP() << "no example models";
  int count = 0;
  for (const auto& dir : std::filesystem::directory_iterator(examples)) {
    std::filesystem::path model = dir.path() / "model.mod";
    // Folders that hold no model.mod are passed over and not counted.
    if (!std::filesystem::exists(model)) continue;
    SCOPED_TRACE(model.string());
    std::ifstream in(model);
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ParsedModel m(text, model.filename().string());
    EXPECT_EQ(m.diagnostics(), "");
    EXPECT_NE(m.tree(), "");
    // Goes beyond the parse: compile also runs the check, which can refuse a model whose syntax is
    // fine.
    EXPECT_TRUE(m.definition()->compile());
    EXPECT_TRUE(m.definition()->isUsingSorvo());
    ++count;
  }
  // Keeps the test from passing on a folder that exists but holds no models, in which case the
  // loop would have compared nothing.
  EXPECT_GE(count, 3);
}

// Gives each test a folder of its own for the files to include. The including model is passed as
// text, and path("a.mod") as its source name is what ties a relative include to this folder,
// whether or not such a file was written.
class IncludeTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time from sharing, or
    // deleting, one another's files.
    dir_ = std::filesystem::temp_directory_path() / ("qel_include_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The stream is a temporary, so the file is flushed and closed when the statement ends and can
  // be read by the parse that follows.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // The name under which the runtime resolves an included file.
  std::string resolved(const std::string& name) const { return KivQelToBackslashes(path(name).c_str()); }

  std::filesystem::path dir_;
};

// Both files hold an error, to show that recovery works inside an included file and that reading
// then returns to the including one with its own name and line count.
TEST_F(IncludeTest, IncludedDeclarationsFollowTheDirective) {
  write("b.mod", "int b;\nint c = ;\n");
  ParsedModel m("int a;\ninclude \"b.mod\";\nint d = ;\n", path("a.mod"));
  // The declarations of the included file stand in the same list, right after the include node.
  // The broken c and d are missing from it.
  EXPECT_EQ(m.statements(), "(var int (decl a)) (include b.mod) (var int (decl b))");
  // The included file is reported under its resolved name, the including one under the name it was
  // given, which is why the two are built differently here.
  EXPECT_EQ(m.diagnostics(), "*** ERROR[PARSE_001] at 2:9-10 " + resolved("b.mod") +
                                 ": syntax error, unexpected ';'\n"
                                 "*** ERROR[PARSE_001] at 3:9-10 " +
                                 path("a.mod") + ": syntax error, unexpected ';'\n");
}

// The refusal comes from the second file, at the semicolon in column 16 that ends its directive.
// It is an ERROR and not a FATAL, and the message quotes the name as the directive wrote it.
TEST_F(IncludeTest, CyclesAreRefused) {
  write("a.mod", "int a;\ninclude \"b.mod\";\n");
  write("b.mod", "int b;\ninclude \"a.mod\";\n");
  std::ifstream in(dir_ / "a.mod");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ParsedModel m(text, path("a.mod"));
  EXPECT_EQ(m.diagnostics(), "*** ERROR[PARSE_003] at 2:16-17 " + resolved("b.mod") +
                                 ": Include cycle: \"a.mod\" is already being read.\n");
}

// A file that cannot be opened is fatal, unlike a cycle: the parse ends with an exception at the
// directive's semicolon.
TEST_F(IncludeTest, MissingFileEndsTheParse) {
  ParsedModel m("include \"none.mod\";\nint a;\n", path("a.mod"));
  EXPECT_EQ(m.diagnostics(), "*** FATAL[INTERFACE_000] at 1:19-20 " + path("a.mod") + ": Cannot open \"none.mod\".\n");
  EXPECT_NE(m.exception(), "");
}

// A folder gets PARSE_005, not the "Cannot open" of a missing file. The empty file included before
// it passes without a message, whereas an empty main model is warned about with PARSE_006.
TEST_F(IncludeTest, FolderIsRefusedAsUnreadable) {
  std::filesystem::create_directory(dir_ / "sub");
  write("empty.mod", "");
  ParsedModel m("include \"empty.mod\";\ninclude \"sub\";\nint a;\n", path("a.mod"));
  EXPECT_EQ(m.diagnostics(), "*** FATAL[PARSE_005] at 2:14-15 " + path("a.mod") + ": Cannot read \"sub\".\n");
  EXPECT_NE(m.exception(), "");
}

// The name is the source name without its folder, split at a backslash or a slash, and without its
// last extension: "plan.old.mod" becomes "plan.old". A dot in first place starts no extension, so
// ".hidden" stays whole.
TEST(ModelDefinitionTest, NamesAlgorithmsAndCompiledSources) {
  ParsedModel cp("using CP;\nint n;\n", "C:\\models\\plan.old.mod");
  EXPECT_STREQ(cp.definition()->getName(), "plan.old");
  EXPECT_TRUE(cp.definition()->isUsingCP());
  EXPECT_STREQ(cp.definition()->getAlgorithmName(), "CP");
  try {
    // A model that names its algorithm refuses a request for the other one; the message carries
    // first the requested and then the declared algorithm.
    cp.definition()->checkAlgorithm(KivQelAlgorithmSorvo);
    FAIL() << "no mismatch";
  } catch (const KivQelExceptionImpl& e) {
    EXPECT_EQ(e.getMessageImpl().getArguments(), (std::vector<std::string>{"SORVO", "CP"}));
  }
  ParsedModel plain("int n;", "dir/.hidden");
  EXPECT_STREQ(plain.definition()->getName(), ".hidden");
  // With no "using" statement a request for SORVO is met, but the answer is the default variant,
  // which lets a caller tell it from an explicit choice. A request for CP is still refused.
  EXPECT_EQ(plain.definition()->checkAlgorithm(KivQelAlgorithmSorvo), KivQelAlgorithmSorvoDefault);
  EXPECT_THROW(plain.definition()->checkAlgorithm(KivQelAlgorithmCP), KivQelExceptionImpl);

  // A compiled model reads like its text.
  ParsedModel compiled(KivQelCompileModelText("dvar int x in 0..3;\nminimize x;\n"));
  EXPECT_EQ(compiled.diagnostics(), "");
  EXPECT_EQ(compiled.statements(), "(dvar int (decl x) (range 0 3) _ _ _) (minimize x)");
  // The key of compiled models is a setting of the run.
  {
    // This part builds its objects by hand instead of through ParsedModel because the key must be
    // set on the settings before the source is read.
    KivEnv env;
    KivEnvI* e = env.getImpl();
    std::ostringstream out;
    auto* handler = new (e) KivQelDefaultErrorHandlerI(e, out);
    auto* settings = new (e) KivQelSettingsI(e, handler);
    EXPECT_STREQ(settings->getCompiledModelKey(), KivQelDefaultCompileKey);
    settings->setCompiledModelKey("OurOtherKey!");
    auto* source = new (e) KivQelModelSourceI(e, "k.mod");
    // The text is compiled with the key read back from the settings, so writing and reading are
    // bound to use the same one.
    source->setStream(new std::istringstream(KivQelCompileModelText("int n;", settings->getCompiledModelKey())));
    auto* definition = new (e) KivQelModelDefinitionI(source, settings);
    EXPECT_TRUE(definition->compile());
    EXPECT_EQ(out.str(), "");
    // Asked after compile, since the source has to be read before it can tell its kind.
    EXPECT_TRUE(source->isCompiled());
    // The definition is deleted before the environment it was allocated on is ended.
    delete definition;
    env.end();
  }
  // A partial signature is refused at 1:1.
  ParsedModel old(std::string("\x13YQxEL\x13int n;"));
  // This refusal arrives as an exception alone. The older format that starts with \x01 gives the
  // same sentence, but as a printed PARSE_104 diagnostic.
  EXPECT_EQ(old.diagnostics(), "");
  EXPECT_EQ(old.exception(), "The file is a compiled model of an older format and cannot be read.");
  // A stream that ends inside the signature is plain text: its bytes are consumed by the test.
  ParsedModel shortStream(std::string("\x13YQ", 3));
  // Three bytes are too few for the signature, and as the test for it has used them up, nothing is
  // left to parse.
  EXPECT_EQ(shortStream.diagnostics(), "*** WARNING[PARSE_006]: \"m.mod\" is empty.\n");
}

}  // namespace

namespace {

// A template definition shares the tree of the model around it and owns no source, so what needs a
// source or a parse of its own raises KivQelInternal.
TEST(ModelDefinitionTest, TemplateDefinitionsWrapTheirPartOfTheTree) {
  qeltest::ParsedModel m("template T { int n; }\n", "dir/plan.mod");
  // An ASSERT, because the lines below walk the tree and would have nothing sound to walk after a
  // failed compile.
  ASSERT_TRUE(m.definition()->compile());
  auto* list = static_cast<KivQelFixedCompositeNode*>(m.definition()->getAst()->getRoot()->child(0));
  auto* model = new (m.env()) KivQelModelI(m.env(), m.definition());
  auto* definition = new (m.env()) KivQelTemplateDefinitionI(model, "T", list->child(0));
  // The name joins the enclosing model's name, "plan" from dir/plan.mod, with the template's own.
  EXPECT_STREQ(definition->getName(), "plan.T");
  EXPECT_TRUE(definition->compile());
  EXPECT_TRUE(definition->isUsingSorvo());
  // Pointer equality: the template's top is the very node of the outer tree and not a copy, so the
  // outer definition must outlive this one.
  EXPECT_EQ(definition->getAst()->getTop(), list->child(0));
  try {
    definition->parse();
    FAIL() << "parse of a template";
  } catch (const KivQelInternal& e) {
    EXPECT_EQ(e.getMessageImpl().getArguments(),
              (std::vector<std::string>{"wrong template method", "kivqelmodeldefinition", "525"}));
  }
  EXPECT_THROW(definition->getModelSource(), KivQelInternal);
  EXPECT_THROW(definition->check(), KivQelInternal);
  // The template definition refers to the model, so it is deleted first.
  delete definition;
  delete model;
}

}  // namespace

namespace {

TEST(IncludeCloudTest, AbsoluteIncludesAreRefusedInCloudMode) {
  // The mode is process-wide and has to be on while the model is parsed, which happens when m is
  // constructed.
  KivQelSetCloudMode(true);
  qeltest::ParsedModel m("include \"/models/other.mod\";\n");
  // Switched off before the expectations, so that later tests in the process do not run in cloud
  // mode.
  KivQelSetCloudMode(false);
  EXPECT_EQ(m.diagnostics(),
            "*** FATAL at 1:28-29 m.mod: include: the path \"/models/other.mod\" is not allowed in cloud mode.\n");
  EXPECT_NE(m.exception(), "");
}

}  // namespace

namespace {

TEST(ModelDefinitionTest, OppositeComparisonsInOneChainAreRefusedByTheCheck) {
  // A left-nested sum of 3000 terms makes the check descend through a very deep tree, next to the
  // faulty constraint. Its indices wrap at ten, so ten declared variables are enough.
  std::string sum = "x0";
  for (int i = 1; i < 3000; ++i) sum += " + x" + std::to_string(i % 10);
  std::string vars = "dvar int y;";
  for (int i = 0; i < 10; ++i) vars += " dvar int x" + std::to_string(i) + ";";
  qeltest::ParsedModel m(vars + "\nsubject to {\n  c: 0 <= x >= 10;\n  " + sum + " <= 5;\n  1 < y < 2;\n}\n");
  // The grammar accepts the opposite signs, building the node that the tree cases show with
  // NO-RANGE-OP; the refusal comes later, from the check that compile runs.
  EXPECT_EQ(m.diagnostics(), "");
  EXPECT_FALSE(m.definition()->compile());
  // The span starts at the 0, behind the label, and includes the semicolon. The x in the chain has
  // no declaration, yet this is the single message.
  EXPECT_EQ(m.diagnostics(), "*** ERROR at 3:6-19 m.mod: Range constraint with <= and >= is not supported.\n");
  // Asking again after check errors answers false without raising; the reflection refuses.
  EXPECT_FALSE(m.definition()->compile());
  // After failed checks the exceptions differ from those after syntax errors: CannotReflect and
  // CannotCheck here, where a failed parse gives CannotParse.
  EXPECT_THROW(m.definition()->getElementDefinition("c"), KivQelModelDefinitionI::CannotReflect);
  EXPECT_THROW(m.definition()->check(), KivQelModelDefinitionI::CannotCheck);
}

}  // namespace
