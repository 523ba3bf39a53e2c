// Long operator chains and long postfix chains: chains of binary operators of any length compile
// and run; postfix chains (a.b.c, f()(), a[0][0]) nest their code and stop at the nesting limit
// with the parser's "stack overflow" error, never with the process.
#include <gtest/gtest.h>

#include <string>

#include "script_support.h"

namespace {

// "first op item op item ... op item" with count items after the first.
std::string Chain(const std::string& first, const std::string& op, const std::string& item, int count) {
  std::string text = first;
  text.reserve(first.size() + (op.size() + item.size()) * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) text += op + item;
  return text;
}

class LongChainsTest : public ScriptMachineTest {
protected:
  void expectRun(const std::string& script, const std::string& output, const std::string& error) {
    ScriptRun r = run(script);
    EXPECT_EQ(r.output, output);
    EXPECT_EQ(r.error, error);
    EXPECT_EQ(r.status, error.empty() ? WUX_STAT_OK : WUX_STAT_ERROR);
  }
};

// The fold of a chain gives what the nested operators give: left to right, "&&" and "||"
// evaluating their right operand only when the left one does not decide.
TEST_F(LongChainsTest, ChainsKeepTheMeaningOfNestedOperators) {
  struct Case {
    const char* script;
    const char* output;
  };
  const Case cases[] = {
      {"writeln(10 - 2 - 3 - 4, ' ', 2 * 3 + 4 * 5 - 6, ' ', 1 + 2 + '3' + 4)", "1 20 334\n"},
      {"var n = 0; function f(v) { n++; return v }\n"
       "writeln(f(1) && f(0) && f(2) || f(3), ' ', n)",
       "3 3\n"},
      {"var n = 0; function f(v) { n++; return v }\n"
       "writeln(f(0) || f('') || f(4) && f(5) && f(6), ' ', n)",
       "6 5\n"},
      {"var n = 0; function f(v) { n++; return v }\n"
       "writeln(f(0) && f(1) && f(2), ' ', f(7) || f(8) || f(9), ' ', n)",
       "0 7 2\n"},
      {"var x = (1, 2, 3); writeln(x)", "3\n"},
      {"var a = 1, b = a + 1, c = a + b; writeln(a, b, c)", "123\n"},
      {"var s = 'x'; s += 1 + 2 + 3; writeln(s)", "x6\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    expectRun(c.script, c.output, "");
  }
}

// Long chains of "+", of "&&" and of "||", and fifty thousand declarators, in one statement.
TEST_F(LongChainsTest, LongChainsRun) {
  // Far beyond what one frame per term fits under the sanitizers; bench/long_chains_bench runs chains
  // of a million terms.
  constexpr int Terms = 200000;
  expectRun("var s = " + Chain("1", "+", "1", Terms - 1) + "\nwriteln(s)", std::to_string(Terms) + "\n", "");
  expectRun("var t = " + Chain("true", " && ", "true", Terms - 2) + " && 5\nwriteln(t)", "5\n", "");
  expectRun("var u = " + Chain("0", "||", "0", Terms - 2) + "||'last'\nwriteln(u)", "last\n", "");
  std::string declarators = "var v0 = 0";
  for (int i = 1; i <= 50000; ++i) declarators += ", v" + std::to_string(i) + " = v" + std::to_string(i - 1) + " + 1";
  expectRun(declarators + "\nwriteln(v50000)", "50000\n", "");
}

TEST_F(LongChainsTest, PostfixChainsStopAtTheNestingLimit) {
  const std::string overflow = "syntax error: \"t.js\", line 1(";
  struct Case {
    std::string script;
    std::string output;
  };
  const Case fine[] = {
      {"var o = new Object(); o.o = o; o.v = 7; writeln(" + Chain("o", ".", "o", 500) + ".v)", "7\n"},
      {"function f() { return f } writeln(typeof " + Chain("f", "", "()", 500) + ")", "function\n"},
      {"var a = Array(); a[0] = a; writeln(" + Chain("a", "", "[0]", 500) + " == a)", "true\n"},
  };
  for (const Case& c : fine) expectRun(c.script, c.output, "");
  const std::string deep[] = {
      "var o = new Object(); o.o = o; " + Chain("o", ".", "o", 100000),
      "function f() { return f } " + Chain("f", "", "()", 100000),
      "var a = Array(); a[0] = a; " + Chain("a", "", "[0]", 100000),
  };
  for (const std::string& script : deep) {
    ScriptRun r = run(script);
    EXPECT_EQ(r.status, WUX_STAT_ERROR);
    EXPECT_EQ(r.error.substr(0, overflow.size()), overflow);
    EXPECT_NE(r.error.find("stack overflow"), std::string::npos) << r.error;
  }
}

}  // namespace
