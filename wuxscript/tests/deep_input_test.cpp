// Long and deep scripts: nesting of ten thousand levels ends in the compiler's "stack overflow"
// record, endless recursion through calls, string conversions, eval and sort ends in the runtime's
// "stack overflow" error, and long programs, long texts and long chains of objects simply work.
#include <gtest/gtest.h>

#include <string>

#include "script_support.h"

namespace deep_input_test {

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  out.reserve(piece.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

class DeepInputTest : public ScriptMachineTest {};

TEST_F(DeepInputTest, DeepNestingEndsInTheCompilersStackOverflow) {
  constexpr int Depth = 10000;
  const std::string scripts[] = {
      "writeln(" + Repeat("- ", Depth) + "1)",
      "writeln(" + Repeat("!", Depth) + "1)",
      "var a = 1; writeln(" + Repeat("a ? 1 : ", Depth) + "0)",
      "var a; writeln(" + Repeat("a = ", Depth) + "3)",
      Repeat("if (1) ", Depth) + "writeln('deep')",
      "var i = 0; " + Repeat("while (i < 1) ", Depth) + "i++",
      "function f(x) { return x } writeln(" + Repeat("f(", Depth) + "1" + Repeat(")", Depth) + ")",
      "var x = " + Repeat("new ", Depth) + "Object()",
      "writeln(" + Repeat("(1 + ", Depth) + "1" + Repeat(")", Depth) + ")",
      "var a = new Array(); a[0] = 0; writeln(a[" + Repeat("a[", Depth) + "0" + Repeat("]", Depth) + "])",
      "writeln((" + Repeat("1, ", 100000) + "2))",
  };
  for (const std::string& script : scripts) {
    ScriptRun r = run(script);
    EXPECT_EQ(r.status, WUX_STAT_ERROR) << script.substr(0, 40);
    EXPECT_EQ(r.error.rfind("syntax error: \"t.js\", line 1(", 0), 0u) << r.error;
    EXPECT_NE(r.error.find("): stack overflow"), std::string::npos) << r.error;
    EXPECT_EQ(r.output, "");
  }
  // The machine goes on working after each of them.
  EXPECT_EQ(run("writeln(" + Repeat("- ", 100) + "1)").output, "1\n");
}

TEST_F(DeepInputTest, EndlessRecursionEndsInTheRuntimesStackOverflow) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"function r(n) { return r(n + 1) } r(0)", "\"t.js\", line 1: stack overflow"},
      {"function f() { return '' + this } var o = new Object(); o.toString = f; writeln(o)",
       "\"t.js\", line 1: stack overflow"},
      {"function e(n) { return eval('e(n + 1)') } e(0)", "eval code, line 1: stack overflow"},
      {"function c(a, b) { var x = new Array(2, 1); x.sort(c); return a - b } new Array(2, 1).sort(c)",
       "\"t.js\", line 1: stack overflow"},
  };
  for (const Case& c : cases) {
    ScriptRun r = run(c.script);
    EXPECT_EQ(r.status, WUX_STAT_ERROR) << c.script;
    EXPECT_EQ(r.error, c.error) << c.script;
  }
  // Recursion within the limit works.
  EXPECT_EQ(run("function s(n) { return n == 0 ? 0 : n + s(n - 1) } writeln(s(300))").output, "45150\n");
}

TEST_F(DeepInputTest, LongProgramsTextsAndChainsWork) {
  struct Case {
    std::string script;
    std::string output;
  };
  const Case cases[] = {
      {"var x = 0\n" + Repeat("x = x + 1\n", 100000) + "writeln(x)", "100000\n"},
      {"var s = '" + Repeat("ab", 500000) + "'; writeln(s.length, ' ', s.charAt(999999))", "1000000 b\n"},
      {"var s = 'x'; for (var i = 0; i < 24; i++) s = s + s; writeln(s.length, ' ', s.lastIndexOf('x'))",
       "16777216 16777215\n"},
      // Releasing the head of a long chain frees the chain without one native frame per link.
      {"var o = null; for (var i = 0; i < 300000; i++) { var p = new Object(); p.n = o; o = p }\n"
       "o = null; writeln('objects freed')",
       "objects freed\n"},
      {"var o = null; for (var i = 0; i < 300000; i++) { var p = new Array(); p[0] = o; o = p }\n"
       "o = null; writeln('arrays freed')",
       "arrays freed\n"},
  };
  for (const Case& c : cases) {
    ScriptRun r = run(c.script);
    EXPECT_EQ(r.error, "") << c.script.substr(0, 60);
    EXPECT_EQ(r.output, c.output) << c.script.substr(0, 60);
  }
}

}  // namespace deep_input_test
