/*
 * Feeds short texts through stream, tokenizer and parser and compares the printed syntax trees or
 * the rendered error records with expected strings. Nodes are allocated in the machine's temporary
 * heap, so a tree has to be printed or inspected before that heap is reset. After a failed
 * statement the caller must call recover() before parsing the next one. The table tests go through
 * parse(), which does all this; the later ones drive the parser by hand to look at node positions,
 * its stop state and printed messages.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "token_render.h"
#include "wuxscript/wux.h"

namespace {

class ParserTest : public ::testing::Test {
protected:
  WuxVM vm;
  // Each top-level statement as its printed tree, or its error record; statements joined by " | ".
  std::string parse(const std::string& text) {
    WuxLineMap map;
    WuxStrInputStream stream(text.data(), static_cast<int>(text.size()), &map);
    // Each stage keeps working through a pointer to the one before it, so stream, tokenizer and
    // parser must all live until the loop is done.
    WuxTokenizer tokenizer(&vm, &stream);
    WuxStdParser parser(&vm, &tokenizer, &vm.getTempHeap());
    WuxCompileErrorList errors;
    std::string out;
    // The bound of 50 statements ends the test even if the parser stops advancing; a longer text
    // would be cut off there.
    for (int i = 0; i < 50 && !parser.atEnd(); ++i) {
      if (!out.empty()) out += " | ";
      // The error list is never cleared between statements, so a failure is recognised by growth
      // of exactly one, and the last record is the one that belongs to this statement.
      int before = errors.size();
      WuxCStatement* s = parser.parseStatement(errors);
      if (s) {
        std::ostringstream printed;
        s->print(printed);
        out += printed.str();
      } else {
        EXPECT_EQ(errors.size(), before + 1);  // one record per failed statement
        out += "ERR " + renderError(errors[errors.size() - 1]);
        parser.recover();
      }
      // Frees the nodes of this statement. This is possible only because the tree has already been
      // turned into text in out.
      vm.getTempHeap().reset();
    }
    return out;
  }
};

TEST_F(ParserTest, Statements) {
  struct Case {
    const char* text;
    const char* tree;
  };
  // An error reads as name@start-end in offsets from the start of the text, with -1 for an end
  // that is not given: in "var x = 1, 2" the offending 2 is at offset 11. An else goes to the
  // nearest if, and a newline right after return ends the statement. A trailing comma is accepted
  // in a parameter list, though not in the arguments of a call.
  const Case cases[] = {
      {"a = 1; b = 2", "(a=1); | (b=2);"},
      {"a\nb", "a; | b;"},
      {"a b", "ERR PARSE_MISSING_NEWLINE_OR_SEMI@2--1"},
      {";", ";"},
      {"{}", "{}"},
      {"{ a; b }", "{a;b;}"},
      {"var x, y = 2, z = y = 3;", "var x,y=2,z=(y=3);"},
      {"var x = 1, 2", "ERR PARSE_MISSING_VAR_IDENT@11--1"},
      {"var;", "ERR PARSE_MISSING_VAR_IDENT@3--1"},
      {"if (a) b; else c", "if(a)b;elsec;"},
      {"if (a) if (b) c; else d", "if(a)if(b)c;elsed;"},
      {"if a", "ERR PARSE_MISSING_OPAREN@3--1"},
      {"if (a b", "ERR PARSE_MISSING_CPAREN@6--1"},
      {"while (i < 3) i++", "while((i<3))(i++);"},
      {"with (o) { x = 1 }", "with(o){(x=1);}"},
      {"for (;;) ;", "for(;;);"},
      {"for (var i = 0, j; i < n; i++) s += i", "for(var i=0,j;(i<n);(i++))(s+=i);"},
      {"for (i = 0; ; ) {}", "for((i=0);;){}"},
      {"for (k in o) x", "for(k in o)x;"},
      {"for (var k in o) {}", "for(var k; in o){}"},
      {"for (o.p in q) ;", "for((o).p in q);"},
      {"for (in o) x", "ERR PARSE_MISSING_FOR_IN_VAR@5-7"},
      {"for (a b", "ERR PARSE_MISSING_SEMI@7--1"},
      {"for (a; b c", "ERR PARSE_MISSING_SEMI@10--1"},
      {"for (a; b; c d", "ERR PARSE_MISSING_CPAREN@13--1"},
      {"for x", "ERR PARSE_MISSING_OPAREN@4--1"},
      {"function f(a, b) { return a + b }", "function f(a,b){return (a+b);}"},
      {"function f() {}", "function f(){}"},
      {"function f(a,) {}", "function f(a){}"},
      {"function f(a b) {}", "ERR PARSE_MISSING_COMMA@13--1"},
      {"function f(a {}", "ERR PARSE_MISSING_CPAREN@13--1"},
      {"function f(1) {}", "ERR PARSE_MISSING_PARAM_IDENT@11--1"},
      {"function (a) {}", "ERR PARSE_MISSING_FUN_IDENT@9--1"},
      {"function f {}", "ERR PARSE_MISSING_PARAM_LIST@11--1"},
      {"function f() x", "ERR PARSE_MISSING_OBRACE@13--1"},
      {"static function g() {}", "static function g(){}"},
      {"static var x", "ERR PARSE_MISSING_FUN_DECLARATION@7--1"},
      {"return\nx", "return; | x;"},
      {"return x;", "return x;"},
      {"{ return }", "{return;}"},
      {"break; continue", "break; | continue;"},
      {"x = 1 }", "(x=1); | ERR PARSE_TOO_MANY_CBRACE@6-7"},
      {"else x", "ERR PARSE_ELSE_NO_IF@0-4"},
      {"in x", "ERR PARSE_IN_WITHOUT_FOR@-1--1"},
      {")", "ERR PARSE_TOO_MANY_CPAREN@0-1"},
      {"]", "ERR PARSE_TOO_MANY_CBRACKET@0-1"},
      {"x )", "ERR PARSE_TOO_MANY_CPAREN@2--1"},
      {"x ]", "ERR PARSE_TOO_MANY_CBRACKET@2--1"},
      {"switch (x) {}", "ERR PARSE_RESERVED@0-6"},
      {"do x", "ERR PARSE_RESERVED@0-2"},
      {"try {}", "ERR PARSE_RESERVED@0-3"},
      {"throw x", "ERR PARSE_RESERVED@0-5"},
      {"class C", "ERR PARSE_RESERVED@0-5"},
      {"{ a", "ERR PARSE_MISSING_CBRACE@3--1"},
      {"{ 'open", "ERR TOKEN_EOS_STRING@2--1"},
      {"x = #", "ERR TOKEN_BAD_CHAR('#')@4-5"},
      {"x # y", "ERR TOKEN_BAD_CHAR('#')@2-3"},
      {"if (x) 09", "ERR TOKEN_BAD_DIGIT('9')@8-9"},
  };
  // All the cases share this line, so the text is added to the message to tell which one failed.
  for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.tree) << "text: " << c.text;
}

TEST_F(ParserTest, Expressions) {
  struct Case {
    const char* text;
    const char* tree;
  };
  // The printed parentheses show the grouping: "a - b - c" gives ((a-b)-c), while assignments and
  // ?: group to the right. In "new F()()" the first parentheses belong to new and the second call
  // its result. A newline before ++ ends the statement, so the operator applies to the y after it.
  // Reserved words are refused after a dot but work as a string in brackets.
  const Case cases[] = {
      {"a = b = c", "(a=(b=c));"},
      {"a - b - c", "((a-b)-c);"},
      {"a ? b : c ? d : e", "(a?b:(c?d:e));"},
      {"a || b ? c : d", "((a||b)?c:d);"},
      {"a || b && c | d ^ e & f", "(a||(b&&(c|(d^(e&f)))));"},
      {"a == b < c << d + e * f", "(a==(b<(c<<(d+(e*f)))));"},
      {"x = 1, y = 2", "((x=1),(y=2));"},
      {"f(x = 1, y = 2)", "((f)((x=1),(y=2)));"},
      {"-a.b", "(-(a).b);"},
      {"typeof f(x)", "(typeof((f)(x)));"},
      {"-x++", "(-(x++));"},
      {"typeof a + b", "((typeofa)+b);"},
      {"!~+-x", "(!(~(+(-x))));"},
      {"delete o.p", "(delete(o).p);"},
      {"void 0", "(void0);"},
      {"++x--", "(++(x--));"},
      {"new F", "new (F)();"},
      {"new a.b.C(1)", "new (((a).b).C)(1);"},
      {"new F()()", "((new (F)())());"},
      {"new F().g", "(new (F)()).g;"},
      {"o.if", "ERR PARSE_BAD_PROPNAME@2-4"},
      {"o.new", "ERR PARSE_BAD_PROPNAME@2-5"},
      {"o[\"if\"]", "((o)[\"if\"]);"},
      {"a[1, 2]", "((a)[1,2]);"},
      {"a[]", "((a)[]);"},
      {"f(1,)", "ERR PARSE_MISSING_EXP@4--1"},
      {"f(1", "ERR PARSE_MISSING_CPAREN@3--1"},
      {"a[1", "ERR PARSE_MISSING_CBRACKET@3--1"},
      {"a ? b", "ERR PARSE_MISSING_COLON@5--1"},
      {"(a", "ERR PARSE_MISSING_CPAREN@2--1"},
      {"x\n++y", "x; | (++y);"},
      {"(a) = 1", "(a=1);"},
      {"x = ;", "ERR PARSE_MISSING_EXP@4--1"},
      {"this.x = null", "((this).x=null);"},
      {"[true, false, arguments]", "ERR PARSE_MISSING_EXP@0--1"},
      {"f(true, false, arguments)", "((f)(true,false,arguments));"},
      {"s = 'it' + \"s\" + 1.5 + 2e3 + 7", "(s=((((\"it\"+\"s\")+1.5)+2000)+7));"},
      {"a.b[c](d)", "(((((a).b)[c]))(d));"},
      {"x += y -= z", "(x+=(y-=z));"},
      {"a >>>= b >>= c <<= d", "(a>>>=(b>>=(c<<=d)));"},
      {"a != b % c / d", "(a!=((b%c)/d));"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.tree) << "text: " << c.text;
}

TEST_F(ParserTest, RecoveryResumesAtColumnZero) {
  // After an error in a statement spanning lines, parsing goes on at the next line starting in column 0
  // with something other than "}".
  const char* text =
      "x = (1 +\n"
      "   2 3\n"
      "  y = 1\n"
      "}\n"
      "z = 2\n"
      "w = 3";
  // Offset 14 is the 3 on the second line, where ")" was due. Recovery then passes over the
  // indented "y = 1" and the "}" in column 0, and parsing resumes at "z".
  EXPECT_EQ(parse(text), "ERR PARSE_MISSING_CPAREN@14--1 | (z=2); | (w=3);");
  // Only the first error of a statement is filed.
  EXPECT_EQ(parse("f(1 2 3 4\ng()"), "ERR PARSE_MISSING_CPAREN@4--1 | ((g)());");
}

TEST_F(ParserTest, DeepNestingFailsTheStatementNotTheProcess) {
  // The whole nest stands on one line, so recovery skips all the remaining parentheses at once and
  // the statement on the next line still parses.
  std::string deep = std::string(100000, '(') + "x" + std::string(100000, ')');
  // Offset 999 is the thousandth "(", far short of the 100000 in the text: the limit is met while
  // descending, before "x" is reached.
  EXPECT_EQ(parse(deep + "\ny = 1"), "ERR RT_STACK_OVERFLOW@999--1 | (y=1);");
  std::string blocks = std::string(5000, '{') + std::string(5000, '}');
  // Blocks count against a nesting limit as well; offset 1000 is the 1001st "{".
  EXPECT_EQ(parse(blocks + "\nz"), "ERR RT_STACK_OVERFLOW@1000--1 | z;");
  std::string ok = std::string(200, '(') + "x" + std::string(200, ')');
  // 200 levels are within the limit, and parentheses leave no node of their own in the tree.
  EXPECT_EQ(parse(ok), "x;");
}

TEST_F(ParserTest, NodePositions) {
  WuxLineMap map;
  // The newline is at offset 10, so the second statement starts at 11. Positions are counted over
  // the whole text, and an end is the offset just after the last character.
  const char* text = "new a.b(1)\nx.y[2]++ + f(q)";
  WuxStrInputStream stream(text, &map);
  WuxTokenizer tokenizer(&vm, &stream);
  WuxStdParser parser(&vm, &tokenizer, &vm.getTempHeap());
  WuxCompileErrorList errors;
  auto* s1 = static_cast<WuxCExprStatement*>(parser.parseStatement(errors));
  ASSERT_NE(s1, nullptr);
  EXPECT_EQ(s1->start, 0);
  EXPECT_EQ(s1->end, 10);
  auto* s2 = static_cast<WuxCExprStatement*>(parser.parseStatement(errors));
  ASSERT_NE(s2, nullptr);
  // The casts are unchecked and rely on the shape of the tree: the binary + is the root, and its
  // left operand is the postfix ++.
  auto* sum = static_cast<WuxCBinaryOp*>(s2->expression);
  EXPECT_EQ(sum->start, 11);
  EXPECT_EQ(sum->end, 26);
  auto* inc = static_cast<WuxCUnaryOp*>(sum->left);
  EXPECT_EQ(inc->start, 11);
  EXPECT_EQ(inc->end, 19);
  // The operand x.y[2] covers 11 to 17; the two characters of ++ bring the end of the whole node
  // to 19.
  EXPECT_EQ(inc->operand->end, 17);
  EXPECT_TRUE(parser.atEnd());
  vm.getTempHeap().reset();
}

TEST_F(ParserTest, FatalLexicalErrorStopsTheParser) {
  WuxLineMap map;
  WuxStrInputStream stream("x = 1 /* open", &map);
  WuxTokenizer tokenizer(&vm, &stream);
  WuxStdParser parser(&vm, &tokenizer, &vm.getTempHeap());
  WuxCompileErrorList errors;
  // "x = 1" alone would be complete, but the parser has to read on to find the end of the
  // statement and meets the open comment.
  EXPECT_EQ(parser.parseStatement(errors), nullptr);
  EXPECT_TRUE(parser.mustStop());
  // A fatal error does not by itself put the parser at its end. Only recover() below does, and a
  // loop on atEnd() depends on that call to finish.
  EXPECT_FALSE(parser.atEnd());
  ASSERT_NE(errors.firstError(), nullptr);
  // Offset 6 is where the comment opens, not where the text runs out.
  EXPECT_EQ(renderError(*errors.firstError()), "TOKEN_EOS_COMMENT@6--1");
  parser.recover();
  EXPECT_TRUE(parser.atEnd());
  vm.getTempHeap().reset();
}

TEST_F(ParserTest, ErrorsPrintWithTheirLocation) {
  WuxLineMap map(0, 10, 7);
  WuxStrInputStream stream("a = 1\n  b c", &map);
  WuxTokenizer tokenizer(&vm, &stream);
  WuxStdParser parser(&vm, &tokenizer, &vm.getTempHeap());
  WuxCompileErrorList errors;
  while (!parser.atEnd()) {
    if (!parser.parseStatement(errors)) parser.recover();
  }
  vm.getTempHeap().reset();
  // The first statement parses; "b c" files one record and is dropped as a whole.
  ASSERT_EQ(errors.size(), 1);
  WuxHValuePtr source(new WuxHFileSource(&vm, "model.qel"));
  std::ostringstream out;
  // The temporary heap has been reset by now, so an error record must not depend on anything
  // stored there.
  errors[0].print(out, source.as<WuxHSourceDesc>(), &map, true);
  EXPECT_EQ(out.str(), "\"model.qel\", line 11(4): missing ';' or newline between statements");
}

}  // namespace

namespace {

// With PrintLoc on, every child of a node is preceded by its positions.
TEST_F(ParserTest, PositionsBeforeChildrenWithPrintLoc) {
  // The setting is global to the process, so the old value is put back before the check, and other
  // tests print as usual whatever the result.
  const bool saved = WuxConfig::GetPrintLoc();
  WuxConfig::SetPrintLoc(true);
  const std::string printed = parse("a = b + 1");
  WuxConfig::SetPrintLoc(saved);
  // The statement's expression spans 0 to 9, its target "a" 0 to 1, and the sum 4 to 9 with "b" at
  // 4 and "1" at 8.
  EXPECT_EQ(printed, "<0-9>(<0-1>a=<4-9>(<4-5>b+<8-9>1));");
}

}  // namespace
