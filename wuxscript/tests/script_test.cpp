// Scripts with their expected output or error: operators, statements, functions, arrays, the library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "script_support.h"

namespace {

// Runs short scripts on a real machine and compares what they print, the error they end with and
// their status. Most checks are table rows fed through one shared runner. Code beside the tables
// takes over where a check must change a limit, rebuild the machine, prepare files or look at what
// the debugger received. Rows of one table run in order on the fixture's machine, so a setting
// made before the table, such as a value limit, governs its rows. The collector tests at the end
// build their own machines and watch live-object and byte counts, putting the configuration back
// after changing it.
struct Case {
  const char* script;
  const char* output;  // what the script prints
  const char* error;   // the error it ends with, "" when it ends normally
};

class ScriptTest : public ScriptMachineTest {
protected:
  // Uses EXPECT rather than ASSERT, so a failing row is reported with its script and the rows
  // after it still run. Output is compared for failing scripts too, so a row must list whatever
  // was printed before the error.
  void runTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      ScriptRun r = run(c.script);
      EXPECT_EQ(r.output, c.output) << c.script;
      EXPECT_EQ(r.error, c.error) << c.script;
      // The expected status is derived from the error text: "" starts with the terminating zero
      // and means WUX_STAT_OK, while a non-empty text means WUX_STAT_ERROR. An interrupted script
      // therefore counts as an error.
      EXPECT_EQ(r.status, *c.error ? WUX_STAT_ERROR : WUX_STAT_OK) << c.script;
    }
  }
};

// Numbers print with nine significant digits, 1 / 3 as 0.333333333, so exact results are compared
// with == inside the script. Integer operators wrap to 32 bits: -3000000000 | 0 is -3000000000 +
// 4294967296 = 1294967296, and a shift count keeps its low five bits, so 1 << 33 is 1 << 1 = 2.
TEST_F(ScriptTest, Operators) {
  runTable({
      {"writeln(1 + '2', ' ', '1' + 2, ' ', '3' * '4', ' ', 'a' * 2, ' ', '' * 1)", "12 12 12 NaN NaN\n", ""},
      {"writeln(null + 1, ' ', void 0 + 1, ' ', true + true)", "1 NaN 2\n", ""},
      {"writeln(1 / 0, ' ', -1 / 0, ' ', 0 / 0, ' ', 5 / Infinity, ' ', 7 % Infinity, ' ', 7 % 0)",
       "Infinity -Infinity NaN 0 7 NaN\n", ""},
      {"writeln(-1 >>> 0 == 4294967295, ' ', 1 << 33, ' ', 4294967296 | 0, ' ', (-3000000000 | 0) == 1294967296, ' ',\n"
       "  ~5, ' ', -9 >> 1, ' ', 2147483647.5 | 0, ' ', -1 >>> 0)",
       "true 2 0 true -6 -5 -2.14748365e+09 4.2949673e+09\n", ""},
      {"writeln(NaN == NaN, ' ', '10' == 10, ' ', '10' < '9', ' ', '10' < 9, ' ', null == 0, ' ', void 0 == null)",
       "false true true false true false\n", ""},
      {"writeln(true == new Boolean(true), ' ', new Boolean(true) == true, ' ', new String('5') + 1, ' ', 2 != 3)",
       "false true 6 true\n", ""},
      {"writeln(typeof 1, typeof 'a', typeof void 0, typeof null, typeof writeln, typeof new Object(), typeof true)",
       "numberstringundefinedobjectfunctionobjectboolean\n", ""},
      {"writeln(void 3, ' ', !0, ' ', -'3', ' ', +'x', ' ', 0.1 + 0.2 == 0.3, ' ', 1 / 3)",
       "undefined true -3 NaN false 0.333333333\n", ""},
      {"var x = '5'; x++; writeln(x, ' ', typeof x); var y = 5; writeln(y++, ' ', ++y, ' ', y -= 2, ' ', y *= 3)",
       "51 string\n5 7 5 15\n", ""},
      {"writeln(0 && 1, ' ', 2 && 3, ' ', 0 || 'b', ' ', 'a' || 'b', ' ', 1 ? 'y' : 'n', ' ', (1, 2))", "0 3 b a y 2\n",
       ""},
      {"new Object() + 1", "", "\"t.js\", line 1: cannot convert to a number: [object Object]"},
      {"Array(5, 6) * 2", "", "\"t.js\", line 1: cannot convert to a number: [object Object]"},
      {"new Object() | 1", "", "\"t.js\", line 1: cannot convert to an integer: [object Object]"},
  });
}

// The first sum skips 3 and stops at 6, giving 0 + 1 + 2 + 4 + 5 = 12. The for-in row relies on
// order: a, b and c come before the inherited toString, so t is 1 + 3 = 4 when the loop breaks.
// Inside with, v resolves to o.v, but w is no property of o and is created as a global, still
// readable after the block.
TEST_F(ScriptTest, StatementsAndVariables) {
  runTable({
      {"var s = 0; for (var i = 0; i < 10; i++) { if (i == 3) continue; if (i == 6) break; s += i } writeln(s)", "12\n",
       ""},
      {"var n = 0; while (n < 5) n++; writeln(n); for (;;) { n--; if (n < 2) break } writeln(n)", "5\n1\n", ""},
      {"var o = new Object(); o.a = 1; o.b = 2; o.c = 3; var t = 0; var k;\n"
       "for (k in o) { if (k == 'b') continue; if (k == 'toString') break; t += o[k] } writeln(t, ' ', k)",
       "4 toString\n", ""},
      {"var o = new Object(); o.v = 7; with (o) { v = v + 1; w = 2 } writeln(o.v, ' ', w)", "8 2\n", ""},
      {"var o = new Object(); o.p = 1; writeln(delete o.p, ' ', o.p, ' ', delete nothing)", "true undefined true\n",
       ""},
      {"x = 1; function f() { y = x + 1 } f(); writeln(y)", "2\n", ""},
      {"var x; writeln(x); var x = 3; writeln(x)", "undefined\n3\n", ""},
      {"if (0) writeln('a'); else if ('') writeln('b'); else writeln('c')", "c\n", ""},
      {"nothing", "", "\"t.js\", line 1: unknown variable 'nothing'"},
      {"\n\nnothing()", "", "\"t.js\", line 3: unknown function 'nothing'"},
      {"var o = new Object(); o.m()", "", "\"t.js\", line 1: undefined method 'm'"},
      {"var o = new Object(); o['m']()", "", "\"t.js\", line 1: not a function: undefined"},
      {"arguments", "", "\"t.js\", line 1: 'arguments' referenced outside of a function"},
      {"function f(a) { delete a } f(1)", "", "\"t.js\", line 1: cannot delete a local variable"},
      {"var o = new Object(); with (o) { nothing } ", "", "\"t.js\", line 1: unknown variable 'nothing'"},
  });
  // The scope chain is restored after a with statement that failed.
  ScriptRun r = run("var o = new Object(); o.q = 1; writeln(q)");
  // q exists only as a property of o, so the bare name must fail unless o is on the scope chain.
  EXPECT_EQ(r.error, "\"t.js\", line 1: unknown variable 'q'");
}

// The position is a line counted from 1 and, in brackets, a column counted from 0: in "var x = ;"
// the semicolon is column 8. These errors put "syntax error:" before the location, whereas runtime
// errors start with the location. A function body starts with no enclosing loop, so break inside g
// is refused although g stands in a while.
TEST_F(ScriptTest, CompileErrors) {
  runTable({
      {"var x = ;", "", "syntax error: \"t.js\", line 1(8): missing expression"},
      {"var a = 1\n\n    1 = 2\nwriteln(a)", "",
       "syntax error: \"t.js\", line 3(4): this expression cannot be assigned"},
      {"break", "", "syntax error: \"t.js\", line 1(0): 'break' outside of a loop"},
      {"return 1", "", "syntax error: \"t.js\", line 1(0): 'return' outside of a function"},
      {"function f(a, a) {}", "", "syntax error: \"t.js\", line 1(14): repeated parameter 'a'"},
      {"function f() { function g() {} }", "", "syntax error: \"t.js\", line 1(15): cannot define nested functions"},
      {"while (1) { function g() { break } }", "", "syntax error: \"t.js\", line 1(27): 'break' outside of a loop"},
      {"f() = 3", "", "syntax error: \"t.js\", line 1(0): this expression cannot be assigned"},
      {"var a; a[1, 2] = 3", "", "syntax error: \"t.js\", line 1(7): the '[]' operator requires one argument"},
      {"for (var i = 1 in x) ;", "", "syntax error: \"t.js\", line 1(5): bad declaration syntax"},
      {"static function s() {} static function s() {}", "",
       "syntax error: \"t.js\", line 1(39): multiple declarations for 's'"},
  });
}

// A missing parameter reads as undefined, but an element past the end of arguments reads as null.
// The arguments array keeps the values passed in: after x = 9, arguments[0] is still 1. With new,
// the object returned by P is ignored and the new instance is the result, which is why p.x is 4.
TEST_F(ScriptTest, FunctionsAndCalls) {
  runTable({
      {"function f(a, b) { writeln(a, ' ', b, ' ', arguments.length, ' ', arguments[2]) } f(1); f(1, 2, 3)",
       "1 undefined 1 null\n1 2 3 3\n", ""},
      {"function f() { 5 } writeln(f())", "undefined\n", ""},
      {"function f(x) { return x * 2 } writeln(f(21), ' ', f)", "42 function f() { [interpreted code] }\n", ""},
      {"function P(x) { this.x = x; return new Object() } var p = new P(4); writeln(p.x, ' ', typeof p)", "4 object\n",
       ""},
      {"function P() {} P.prototype.k = 'inherited'; var p = new P(); writeln(p.k); delete P.prototype;\n"
       "var q = new P(); writeln(q.k)",
       "inherited\nundefined\n", ""},
      {"function fact(n) { if (n <= 1) return 1; return n * fact(n - 1) } writeln(fact(10))", "3628800\n", ""},
      {"function a(x) { x = 9; return arguments[0] } writeln(a(1))", "1\n", ""},
      {"function six(a, b, c, d, e, f) { return a + b + c + d + e + f } writeln(six(1, 2, 3, 4, 5, 6))", "21\n", ""},
      {"function getN() { return this.n } var o = new Object(); o.n = 3; o.get = getN; writeln(o.get())", "3\n", ""},
      // A function declaration is an assignment that runs where it stands.
      {"g(); function g() {}", "", "\"t.js\", line 1: unknown function 'g'"},
      {"static function s() { return 's' } writeln(s())", "s\n", ""},
      {"function f(n) { return f(n + 1) } f(0)", "", "\"t.js\", line 1: stack overflow"},
  });
  // After the overflow unwinds, calls have their whole depth again.
  ScriptRun r = run("function g(n) { if (n == 0) return 0; return 1 + g(n - 1) } writeln(g(497))");
  // g(497) nests 498 calls, from n = 497 down to n = 0. Depth not given back by the overflow in
  // the table's last row would leave fewer calls for this one.
  EXPECT_EQ(r.output, "497\n");
  EXPECT_EQ(vm->callDepthBudget(), WuxConfig::GetStackDepth());
}

// A raised call-depth budget cannot take the native stack with it: deep recursion still ends in an error, and
// the budget is whole again afterwards.
TEST_F(ScriptTest, RaisedDepthBudgetStillEndsInAnError) {
  // Detaches the debugger and destroys the old machine before a new one is built. Assigning the
  // new machine directly would construct it while the old one still existed.
  vm->setIde(nullptr);
  vm.reset();
  // Must come before the new machine is made: the test expects that machine's budget to equal this
  // setting.
  WuxConfig::SetStackDepth(100000000);
  vm = std::make_unique<WuxVM>();
  vm->setIde(&ide);
  ScriptRun r = run("function f(n) { return f(n + 1) } f(0)");
  EXPECT_EQ(r.error, "\"t.js\", line 1: stack overflow");
  EXPECT_EQ(vm->callDepthBudget(), 100000000);
}

// Unset elements read as null and join as empty text, but they count towards the length: a[5] = 1
// gives length 6. Deleting the last element shrinks the length past the holes before it, from 6 to
// 4 when a[3] is the last one left. The default sort compares texts, so 10 comes before 9, and it
// moves holes to the end. 4294967295 and -1 are ordinary property names, not indexes, and leave
// the length at 0. A single number given to Array is a length, while the string '3' is an element.
TEST_F(ScriptTest, Arrays) {
  runTable({
      {"var a = new Array(); a[5] = 1; writeln(a.length, ' ', a[2])", "6 null\n", ""},
      {"var a = Array(1, 2, 3, 4, 5, 6); a.length = 2; writeln(a.join('-')); a.length = 2.5; a.length = 'x';\n"
       "writeln(a.length)",
       "1-2\n2\n", ""},
      {"var a = Array(); a[3] = 3; a[5] = 5; delete a[5]; writeln(a.length)", "4\n", ""},
      {"var a = Array(); a[4294967295] = 1; a[-1] = 2; writeln(a.length, ' ', a[4294967295], ' ', a['-1'])", "0 1 2\n",
       ""},
      {"var a = Array(1, 2, 3); delete a[1]; a.length = 3; writeln(a.join('-'), ' ', a.join(), ' ', a.join(''))",
       "1--3 1,,3 13\n", ""},
      {"var a = Array(4); a[0] = 'x'; a[1] = 'y'; a.reverse(); writeln(a[3], a[2], ' ', a[0], ' ', a.length)",
       "xy null 4\n", ""},
      {"var a = Array(10, 9, 1); a.sort(); writeln(a.join())", "1,10,9\n", ""},
      {"function num(x, y) { return x - y } var a = Array(10, 9, 1, 30, 2); writeln(a.sort(num).join())",
       "1,2,9,10,30\n", ""},
      {"var a = Array(5); a[1] = 'b'; a[3] = 'a'; a.sort(); writeln(a[0], a[1], ' ', a[2], ' ', a.length)",
       "ab null 5\n", ""},
      {"function bad(x, y) { return 'x' } Array(2, 1).sort(bad)", "",
       "\"t.js\", line 1: incorrect return value for a comparison function: x"},
      {"var a = Array(3); writeln(a.length, ' ', Array('3').length, ' ', Array('3')[0], ' ', Array(2, 3).length)",
       "3 1 3 2\n", ""},
      {"var a = Array(); a.x = 1; a['2'] = 2; a[true] = 't'; a[null] = 'n'; writeln(a.x, a[2], a[1], a[0], a.length)",
       "12tn3\n", ""},
      {"var a = Array(); delete a.length", "",
       "\"t.js\", line 1: cannot delete the 'length' property: [object Object]"},
      {"var a = Array(); a[1000000] = 1; writeln(a.length)", "1000001\n", ""},
      // Lengths that would make every later walk unbounded are refused.
      {"Array(-1)", "", "\"t.js\", line 1: not a positive integer: -1"},
      {"Array(3000000000)", "", "\"t.js\", line 1: not a positive integer: 3e+09"},
      {"var a = Array(); a.length = 4000000000; a.join('-')", "", "\"t.js\", line 1: not enough memory"},
      {"var a = Array(2000000000); writeln(a.join('').length)", "0\n", ""},
      {"Array.prototype = 0", "", "\"t.js\", line 1: cannot set the 'prototype' property: 0"},
  });
}

// Every way a script grows a text or an array ends in the memory error, a script error, once the
// value would pass the machine's limit (1 MiB here: 2^20 characters, 2^16 array elements).
TEST_F(ScriptTest, GrowthBeyondTheValueLimitIsTheMemoryError) {
  // The limit is in bytes: one per character, and 2^20 / 2^16 = 16 per array element. It has to be
  // set before the table, since the endless loops in it stop only through the memory error.
  vm->setMaxValueBytes(1 << 20);
  // One text serves all the failing rows because their scripts are written on a single line.
  const char* const NoMemory = "\"t.js\", line 1: not enough memory";
  // Two rows land exactly on the limit and must succeed: doubling 'x' 20 times gives 1048576
  // characters, and 65536 elements fill an array. In the split row the text itself fits, 2 * 2^17
  // = 262144 characters, but splitting it would need four times the allowed number of elements.
  runTable({
      {"var s = 'x'; var n = 0; while (true) { s = s + s; n++ }", "", NoMemory},
      {"var s = 'x'; while (true) s += s", "", NoMemory},
      {"var s = 'x'; while (true) s = 1 + s + s", "", NoMemory},
      {"var s = 'x'; for (var i = 0; i < 20; i++) s += s; writeln(s.length)", "1048576\n", ""},
      {"var a = Array(); for (var i = 0; ; i++) a[i] = i", "", NoMemory},
      {"var a = Array(); for (var i = 0; i < 65536; i++) a[i] = i; writeln(a.length)", "65536\n", ""},
      {"var s = 'ab'; for (var i = 0; i < 17; i++) s += s; s.split('')", "", NoMemory},
      {"var a = Array(); a[0] = 'xxxxxxxxxxxxxxxx'; for (var i = 1; i < 65537; i++) a[i] = a[0]; a.join('')", "",
       NoMemory},
      {"var s = 'x'; while (true) s = Array(s, s).join('')", "", NoMemory},
  });
  // The machine goes on after the error.
  EXPECT_EQ(run("writeln('still here')").output, "still here\n");
}

// Compare functions and string conversions that change the array being sorted or joined.
TEST_F(ScriptTest, ArraysChangedWhileSortedOrJoined) {
  // The compare function removes an element and writes far beyond the five being sorted, so the
  // sort cannot rely on the array keeping its size or contents between two comparisons.
  ScriptRun r =
      run("var a = Array(5, 1, 4, 2, 3);\n"
          "function cmp(x, y) { delete a[0]; a[20] = 9; a[7] = 8; return x - y }\n"
          "a.sort(cmp); writeln(a.length)");
  EXPECT_EQ(r.error, "");
  // a[20] was set during the sort, so the length is 20 + 1 = 21. Writing the sorted values back
  // must not cut the array down to its old size.
  EXPECT_EQ(r.output, "21\n");
  // Converting b[0] to text calls grow, which writes b[3 + 3], raising the length from 3 to 7, and
  // then deletes b[0], the very element being converted. The object must stay alive until its
  // conversion is done.
  r =
      run("function grow() { b[b.length + 3] = 1; delete b[0]; return 'o' }\n"
          "var b = Array(); var o = new Object(); o.toString = grow; b[0] = o; b[1] = o; b[2] = 'z';\n"
          "writeln(b.join('-'))");
  // The joined text is left unchecked; what matters is that the script ends normally.
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.status, WUX_STAT_OK);
}

// substring swaps its bounds when they are reversed, so (3, 1) yields 'bc'. lastIndexOf('b', 3)
// gives 1 because the match at 4 starts after the limit. Splitting '' gives no pieces, while
// ',a,b,' gives four with empty ones at both ends. fromCharCode reduces 65536 + 33 to 33, the '!'.
// The row assigning 'x'.length prints nothing because arguments are evaluated before writeln is
// called.
TEST_F(ScriptTest, Strings) {
  runTable({
      {"var s = 'abc'; writeln(s.substring(5), '|', s.substring(3, 1), '|', s.charAt(3), '|', s.charCodeAt(-1), '|',\n"
       "  s.indexOf('', 3), '|', s.charCodeAt(0), '|', s.length)",
       "|bc||NaN|-1|97|3\n", ""},
      {"'abc'.substring(-1)", "", "\"t.js\", line 1: not a positive integer: -1"},
      {"writeln(''.lastIndexOf('a'), ' ', 'abcabc'.lastIndexOf('b'), ' ', 'abcabc'.lastIndexOf('b', 3), ' ',\n"
       "  'abcabc'.indexOf('c', 3), ' ', 'abc'.indexOf('z'))",
       "-1 4 1 5 -1\n", ""},
      {"writeln(''.split(',').length, ' ', 'abc'.split('').join('+'), ' ', ',a,b,'.split(',').join('|'))",
       "0 a+b+c |a|b|\n", ""},
      {"writeln('MiXed'.toLowerCase(), 'MiXed'.toUpperCase(), String.fromCharCode(72, 105, 65536 + 33))",
       "mixedMIXEDHi!\n", ""},
      {"var f = 'x'.charAt; f(0)", "", "\"t.js\", line 1: method applied to the wrong object type: charAt"},
      {"String()", "", "\"t.js\", line 1: not enough arguments: String"},
      {"var s = new String('ab'); writeln(s.length, ' ', s.charAt(1), ' ', typeof s, ' ', s.toString())",
       "2 b object ab\n", ""},
      {"var s = 'abc'; s.foo = 1; writeln(s.foo, ' ', s[0], ' ', 'x'.toString, ' ', 'x'.length = 1)", "",
       "\"t.js\", line 1: cannot set the 'length' property: x"},
      {"writeln('x'.toString)", "[primitive method toString]\n", ""},
  });
}

// Several results differ from ECMAScript: Math.log(0) and Math.atan2(0, 0) are NaN, Math.max takes
// at most two arguments, and a Boolean object holding false counts as false in a condition.
// Math.round(-2.5) rounds the half upwards, to -2. Math.random returns multiples of 1/32768, which
// the floor comparison checks. parseInt reads a leading 0 as octal, '010' being 8, and clamps
// large values to 2147483647.
TEST_F(ScriptTest, MathNumberBooleanObject) {
  runTable({
      {"writeln(Math.max(NaN, 1), ' ', Math.round(-2.5), ' ', Math.log(0), ' ', Math.atan2(0, 0), ' ', Math.pow(0, "
       "0),\n"
       "  ' ', Math.pow(NaN, 0), ' ', Math.min(2, 1), ' ', Math.sqrt(-1), ' ', Math.abs(-3), ' ', Math.floor(2.7))",
       "NaN -2 NaN NaN 1 NaN 1 NaN 3 2\n", ""},
      {"Math.max(1, 2, 3)", "", "\"t.js\", line 1: too many arguments: max"},
      {"writeln(Math.PI, ' ', Math.E, ' ', Math.SQRT2 * Math.SQRT2 - 2 < 1e-15)", "3.14159265 2.71828183 true\n", ""},
      {"var r = Math.random(); writeln(r >= 0 && r < 1, ' ', r * 32768 == Math.floor(r * 32768))", "true true\n", ""},
      {"writeln(Number.MIN_VALUE == 2.2250738585072014e-308, ' ', Number.MAX_VALUE, ' ', Number.NaN)",
       "true 1.79769313e+308 NaN\n", ""},
      {"writeln(parseInt('010'), ' ', parseInt('0x1F'), ' ', parseInt('12abc'), ' ', parseInt('abc'), ' ',\n"
       "  parseInt('99999999999') == 2147483647, ' ', parseInt('ff', 16), ' ', parseInt('1', 99), ' ', parseInt('  "
       "-7'))",
       "8 31 12 NaN true 255 NaN -7\n", ""},
      {"writeln(parseFloat('3.5kg'), ' ', parseFloat('x'), ' ', parseFloat('-2e3'))", "3.5 NaN -2000\n", ""},
      {"var n = new Number('7'); var b = new Boolean(0); writeln(n + 1, ' ', typeof n, ' ', b ? 'y' : 'n', ' ', "
       "Boolean(1))",
       "8 object n true\n", ""},
      {"Object(1)", "", "\"t.js\", line 1: too many arguments: Object"},
      {"var o = Object(); writeln(o, ' ', o.toString()); o.toString = 3; writeln(o.toString); delete o.toString;\n"
       "writeln(o)",
       "[object Object] [object Object]\n3\n[object Object]\n", ""},
      {"Math.abs(new Object())", "", "\"t.js\", line 1: cannot convert to a number: [object Object]"},
      {"writeln(Math.abs('abc'), ' ', String, ' ', writeln)",
       "NaN [primitive constructor String] [primitive function writeln]\n", ""},
      {"String.prototype = 1", "", "\"t.js\", line 1: cannot set the 'prototype' property: 1"},
      {"delete Number.prototype", "",
       "\"t.js\", line 1: cannot delete the 'prototype' property: [primitive constructor Number]"},
  });
}

// eval returns a non-string argument unchanged, otherwise the value of the last expression, and it
// sees the locals of the calling function. StackDepth drops the fraction of 7.9, and the same row
// sets it to 500 again so that the tiny depth does not stay in force. A replacement message must
// use as many placeholders as the message it replaces, here none.
TEST_F(ScriptTest, GlobalFunctions) {
  runTable({
      {"writeln(eval(5), ' ', eval('1+2'), ' ', eval('var z = 4; z * 2'))", "5 3 8\n", ""},
      {"eval('function f() {}')", "",
       "\"t.js\", line 1: parser error: eval code, line 1(0): cannot define functions in eval"},
      {"eval()", "", "\"t.js\", line 1: not enough arguments: eval"},
      {"eval(1, 2)", "", "\"t.js\", line 1: too many arguments: eval"},
      {"function f(a) { return eval('a + 1') } writeln(f(41))", "42\n", ""},
      {"writeln(Norvane.GetParam('nothing'), ' ', Norvane.SetParam('nothing', 1), ' ', Norvane.GetParam('TraceFile') "
       "== '')",
       "undefined undefined true\n", ""},
      {"Norvane.SetParam('StackDepth', 7.9); writeln(Norvane.GetParam('StackDepth')); Norvane.SetParam('StackDepth', "
       "500)",
       "7\n", ""},
      {"Norvane.SetParam('StackDepth', 'abc')", "", "\"t.js\", line 1: not of type 'number': abc"},
      {"Norvane.SetParam('PrintLoc', 1)", "", "\"t.js\", line 1: not of type 'boolean': 1"},
      {"Norvane.SetMessage('RT_NOT_FUNCTION', 'no function here'); 1()", "", "\"t.js\", line 1: no function here: 1"},
      {"Norvane.SetMessage('RT_NOT_FUNCTION', 'not %0')", "", "\"t.js\", line 1: bad format arity 1 (expected 0)"},
      {"Norvane.SetMessage('NO_SUCH', 'x')", "", "\"t.js\", line 1: undefined message 'NO_SUCH'"},
      {"GC()", "", "\"t.js\", line 1: unknown function 'GC'"},
      {"writeln(Norvane.GC())", "undefined\n", ""},
      {"loadFile('no/such/file')", "", "\"t.js\", line 1: cannot find file no/such/file"},
      {"write(); write('a', 1, true); writeln(); writeln('s', 1, true)", "a1true\ns1true\n", ""},
      {"writeln('before'); stop(); writeln('after')", "before\n", "<InterruptException>"},
  });
  // The ten are one each from the sum row of eval, eval inside f, GetParam, StackDepth and GC,
  // four from the write row, where the empty write() counts too, and one for 'before'. The writeln
  // after stop() does not run.
  EXPECT_EQ(ide.prints, 10);  // one print operation per call of write or writeln
}

TEST_F(ScriptTest, StopGoesOnWhenTheDebuggerSaysSo) {
  // Without this answer, stop() ends the script with <InterruptException>, as the last row of the
  // GlobalFunctions table expects.
  ide.continueAnswer = 1;
  ScriptRun r = run("stop(); writeln('after')");
  EXPECT_EQ(r.output, "after\n");
}

TEST_F(ScriptTest, LoadFileFindsSuffixedNamesAndReportsLocations) {
  // The process id keeps test processes running at the same time from overwriting each other's
  // files.
  std::string base = testing::TempDir() + "wux_lib" + std::to_string(::getpid());
  {
    // The inner block closes the stream, so the text is on disk before the finder and loadFile
    // look for it.
    std::ofstream f(base + ".js");
    f << "function twice(x) { return 2 * x }\nloaded = twice(4)\n";
  }
  {
    std::ofstream f(base + "_bad.js");
    f << "var a = 1\n\n    ) \n";
  }
  WuxDefaultFileFinder finder;
  // The finder is given the name without its suffix and returns the path with ".js" added; a name
  // that matches no file gives an empty string.
  EXPECT_EQ(finder.findFile(base.c_str()), base + ".js");
  EXPECT_EQ(finder.findFile((base + "_none").c_str()), "");
  // Both the function and the variable set by the loaded file are visible to the script that
  // loaded it: twice(4) left 8 in loaded, and twice(5) gives 10.
  ScriptRun r = run("loadFile('" + base + "'); writeln(loaded, ' ', twice(5))");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.output, "8 10\n");
  r = run("loadFile('" + base + "_bad')");
  EXPECT_EQ(r.error, "\"t.js\", line 1: syntax error: \"" + base + "_bad.js\", line 3(4): too many ')'");
  // Reached even when a check above fails, because EXPECT does not leave the test.
  std::remove((base + ".js").c_str());
  std::remove((base + "_bad.js").c_str());
}

TEST_F(ScriptTest, RuntimeErrorsReachTheDebugger) {
  run("\nvar o = new Object();\no.missing()");
  // ASSERT stops the test here if nothing was reported, since the next line reads element 0.
  ASSERT_EQ(ide.reported.size(), 1u);
  EXPECT_EQ(ide.reported[0], "\"t.js\", line 3: undefined method 'missing'");
}

TEST_F(ScriptTest, ProgramsRunEndToEnd) {
  // Statements end at line breaks without semicolons. The sieve leans on unset elements being
  // false in a condition, and tick returns this so that calls can be chained: 0 + 2 + 3 = 5.
  const char* program = R"(
// Primes, words and a small table.
function sieve(n) {
  var isComposite = Array()
  var primes = Array()
  var count = 0
  for (var i = 2; i <= n; i++) {
    if (isComposite[i]) continue
    primes[count++] = i
    for (var j = i * i; j <= n; j += i) isComposite[j] = true
  }
  return primes
}

function pad(s, width) {
  s = '' + s
  while (s.length < width) s = ' ' + s
  return s
}

function tick(by) { this.n += by; return this }
function Counter(name) {
  this.name = name
  this.n = 0
}
Counter.prototype.tick = tick

var p = sieve(50)
writeln('primes: ', p.join(' '))
writeln('count: ', p.length, ', last: ', p[p.length - 1])

var words = 'the quick brown fox jumps over the lazy dog'.split(' ')
words.sort()
writeln(words.join(','))
var longest = ''
for (var k = 0; k < words.length; k++) if (words[k].length > longest.length) longest = words[k]
writeln('longest: ', longest)

var c = new Counter('c')
c.tick(2).tick(3)
writeln(c.name, '=', c.n)

var line = ''
for (var r = 1; r <= 3; r++) {
  line = ''
  for (var q = 1; q <= 4; q++) line += pad(r * q, 3)
  writeln(line)
}
var total = 0
var i = 0
while (true) {
  i++
  if (i % 2 == 0) continue
  if (i > 99) break
  total += i
}
writeln('odd sum: ', total, ' hex: ', parseInt('ff', 16), ' upper: ', 'done'.toUpperCase())
)";
  ScriptRun r = run(program);
  EXPECT_EQ(r.error, "");
  // Longest is brown because the comparison is strict: of the five-letter words it comes first
  // after sorting. pad widens each product to three characters, and the odd numbers from 1 to 99
  // add up to 50 * 50 = 2500.
  EXPECT_EQ(r.output,
            "primes: 2 3 5 7 11 13 17 19 23 29 31 37 41 43 47\n"
            "count: 15, last: 47\n"
            "brown,dog,fox,jumps,lazy,over,quick,the,the\n"
            "longest: brown\n"
            "c=5\n"
            "  1  2  3  4\n"
            "  2  4  6  8\n"
            "  3  6  9 12\n"
            "odd sum: 2500 hex: 255 upper: DONE\n");
}

// ---- the collector

TEST(CollectorTest, CyclesAreCollectedUnlessHeldFromOutside) {
  collectAtMachineEnd();
  {
    // The block destroys the machine and the pointers into it before the configuration is deleted
    // below.
    WuxVM vm;
    WuxHValuePtr name;
    // The symbol is made before the baseline count, so it does not show up as growth later.
    vm.makeSymbol("other", name);
    auto* sym = name.as<WuxHSymbol>();
    // Collects first so that the baseline contains no garbage a later collection could remove and
    // so distort the differences.
    vm.collectGarbage();
    const int before = vm.getLiveCount();
    {
      // Each object refers to the other, so both stay alive when a and b go out of scope;
      // reference counts alone cannot free them.
      WuxHValuePtr a(new WuxHObjectObject(&vm)), b(new WuxHObjectObject(&vm));
      a->putNamedProperty(sym, b);
      b->putNamedProperty(sym, a);
    }
    EXPECT_EQ(vm.getLiveCount(), before + 4);  // two objects and their member maps
    WuxHValuePtr held;
    {
      WuxHValuePtr a(new WuxHObjectObject(&vm)), b(new WuxHObjectObject(&vm));
      a->putNamedProperty(sym, b);
      b->putNamedProperty(sym, a);
      // Holds a alone; b must survive because it is reachable through a.
      held = a;
    }
    vm.collectGarbage();
    // Eight objects were live above the baseline, four for each pair. The collection removes the
    // first pair with its maps and leaves four.
    EXPECT_EQ(vm.getLiveCount(), before + 4);  // the held pair survives
    // Drops the last outside reference, which turns the second pair into an isolated cycle as
    // well.
    held.clear();
    vm.collectGarbage();
    EXPECT_EQ(vm.getLiveCount(), before);
    vm.collectGarbage();  // nothing left to collect
    EXPECT_EQ(vm.getLiveCount(), before);
  }
  WuxConfig::deleteParams();
  WuxConfig::buildParams();
}

TEST(CollectorTest, LongChainsSurviveAndTheTraceNamesThePhases) {
  // The chain built below has 101 objects, far more than this depth, so propagating from the root
  // has to carry on past the limit. Stopping there would delete live objects.
  WuxConfig::SetGCMaxDepth(10);
  WuxConfig::SetGCTraceLevel(2);
  std::ostringstream trace;
  WuxConfig::setTraceStream(&trace);
  {
    // The machine lives in its own block, so it is gone before the trace stream is detached and
    // read.
    WuxVM vm;
    WuxHValuePtr name;
    vm.makeSymbol("next", name);
    WuxHValuePtr head(new WuxHObjectObject(&vm));
    WuxHValuePtr tail = head;
    for (int i = 0; i < 100; ++i) {
      WuxHValuePtr next(new WuxHObjectObject(&vm));
      tail->putNamedProperty(name.as<WuxHSymbol>(), next);
      tail = next;
    }
    // Leaves head as the only outside reference, so the far end is reachable only through 100
    // links.
    tail.clear();
    const int live = vm.getLiveCount();
    vm.collectGarbage();
    // An unchanged count means that no object of the chain was taken for garbage.
    EXPECT_EQ(vm.getLiveCount(), live);
  }
  // The stream is a local variable and must be detached before the test returns, or the
  // configuration would keep a dangling pointer.
  WuxConfig::setTraceStream(nullptr);
  std::string text = trace.str();
  // Checks that the texts are present, not their order. The time lines are matched by label alone
  // because the measured values vary.
  for (const char* s : {"Starting GC.", "PHASE 1: Counting internal references.", "PHASE 2: Propagating roots.",
                        "PHASE 3: Collecting isolated objects.", "PHASE 4: Deleting isolated objects.",
                        "PHASE 4 time: ", "Total GC time: "}) {
    EXPECT_NE(text.find(s), std::string::npos) << s;
  }
  // Rebuilds the parameters so that the small depth and the trace level do not carry over into
  // later tests.
  WuxConfig::deleteParams();
  WuxConfig::buildParams();
}

TEST(CollectorTest, ScheduleFollowsTheAllocatedVolume) {
  WuxVM vm;
  // A new machine asks for a collection at its first statement.
  EXPECT_NE(vm.findHook(0), nullptr);
  // The tick runs the pending collection, after which no hook is left.
  EXPECT_EQ(vm.statementTick(), WUX_STAT_OK);
  EXPECT_EQ(vm.findHook(0), nullptr);
  const long long mark = vm.getLowWaterMark();
  // The mark is the number of bytes in use right after the collection; later allocation is
  // measured from it.
  EXPECT_EQ(mark, vm.getBytesInUse());
  // Due once the bytes allocated since the mark exceed half of those in use.
  vm.allocate(mark - 10);
  // With mark M, M - 10 bytes are new and 2M - 10 are in use. Half of that is M - 5, so the
  // collection is not due yet.
  EXPECT_EQ(vm.findHook(0), nullptr);
  // Now M + 10 bytes are new and half of the 2M + 10 in use is M + 5, so the threshold is crossed.
  vm.allocate(20);
  EXPECT_NE(vm.findHook(0), nullptr);
  // Gives back exactly what was charged above, (M - 10) + 20 = M + 10, so the byte count balances
  // before the machine is destroyed.
  vm.release(mark + 10);
  vm.statementTick();
}

}  // namespace
