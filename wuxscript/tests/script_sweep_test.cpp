// Random programs run by the interpreter and by an independent reference: a seeded generator writes
// each program twice, as script text and as JavaScript over the reference evaluator of
// script_reference.h, which Node runs; every printed line and the error a program ends with must
// agree. Node is looked up on PATH; without it the sweep is skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script_reference.h"
#include "script_support.h"

namespace script_sweep_test {

// Script text and JavaScript of one expression or statement.
struct Code {
  // The two texts are grown in step from the same random draws, so any change to one half needs
  // the matching change to the other, or the sweep reports a mismatch.
  std::string w;
  std::string j;
};

// Tries each directory of PATH in order and answers the first node the process may execute. An
// unset PATH, or one without node, gives an empty string, which the tests take as the sign to
// skip.
std::string NodePath() {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry in PATH stands for the current directory: "/bin::/usr/bin" tries "./node"
    // second.
    std::string candidate = (dir.empty() ? "." : dir) + "/node";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Writes a program by recursive descent: statements draw expressions, expressions draw smaller
// expressions, and every method returns both texts at once. All choices come from one stream of
// random numbers, so a seed stands for one program, and an added or removed draw changes
// everything generated after it. The member flags tell the lower methods which names and which
// kinds of statement are allowed at the place being written.
class Generator {
public:
  // The shifts and xors of next() would keep a state of zero at zero for good. Adding 1 makes seed
  // 0 usable, since it gives state 1, and the multiplication spreads neighbouring seeds far apart.
  explicit Generator(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}

  // A whole program: arrays, an object, two functions, then statements.
  Code program() {
    Code c;
    inFunction_ = false;
    loopDepth_ = 0;
    // The four variables exist under the same names in both texts before anything refers to them.
    // Their first values come from constant(), which names no variable, so the initialisers do not
    // depend on each other.
    for (int k = 0; k < kVars; ++k)
      append(c, "var v" + std::to_string(k) + " = ", "let v" + std::to_string(k) + " = ", constant(), ";\n");
    c.w += "var a0 = new Array(1, 'b', null); var o0 = new Object();\n";
    c.j += "let a0 = ARRAY([1, 'b', null]); let o0 = new WObj();\n";
    // Compare functions for arrayStatement(): one returns a difference, one a text that is no
    // number, one the signs -1, 0 and 1. They get no JavaScript text because the reference is
    // handed just their names, through SORTF.
    c.w +=
        "function c0(x, y) { return x - y }\nfunction c1(x, y) { return 'x' }\n"
        "function c2(x, y) { if (x < y) return 1; if (x > y) return -1; return 0 }\n";
    // Recursion with a known bound: the calls written by expr() mask the argument with 7, so n
    // starts between 0 and 7. For n = 3 the result is 3 + 2 + 1 + 0 = 6.
    c.w += "function r0(n) { if (n <= 0) return 0; return n + r0(n - 1) }\n";
    c.j += "function r0(n) { if (truth(BIN('<=', n, 0))) return 0; return BIN('+', n, r0(BIN('-', n, 1))); }\n";
    // While this flag is set, leaf() may use a, b and arguments, and expr() writes no call of f0.
    // It must be cleared before the top-level statements are drawn, where those names do not
    // exist.
    inFunction_ = true;
    Code body = statements(2);
    Code ret = expr(3);
    inFunction_ = false;
    c.w += "function f0(a, b) {\n" + body.w + "return " + ret.w + "\n}\n";
    // The rest parameter keeps the number of arguments passed: f0(1) leaves b undefined and gives
    // ARGS the length 1. Generated expressions assign to the v variables but not to a or b, so
    // ARGS can be a separate copy.
    c.j += "function f0(...A) { let a = A[0], b = A[1]; const ARGS = ARRAY_OF(A);\n" + body.j + "return " + ret.j +
           ";\n}\n";
    Code rest = statements(3 + pick(5));
    c.w += rest.w;
    c.j += rest.j;
    return c;
  }

private:
  static constexpr int kVars = 4;

  // One step of the xorshift64* generator. Each of the three shift-and-xor lines can be undone, so
  // a state other than zero does not become zero. The product is returned but not stored.
  uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  // A number from 0 to n - 1. n must be above zero, because the remainder would otherwise divide
  // by zero.
  int pick(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  bool chance(int percent) { return pick(100) < percent; }

  // The two texts differ in their beginnings but share the tail, here the semicolon and line end
  // of a declaration.
  static void append(Code& c, const std::string& w, const std::string& j, const Code& inner, const std::string& tail) {
    c.w += w + inner.w + tail;
    c.j += j + inner.j + tail;
  }

  // Script text of a byte string: raw, escaped by letter, by octal or by hexadecimal code.
  std::string scriptString(const std::string& bytes) {
    // Just the quote chosen here needs a backslash inside the text; the other kind can stand as it
    // is.
    const char quote = chance(50) ? '\'' : '"';
    std::string out(1, quote);
    // Read as unsigned char, bytes from 0x80 compare as 128 to 255. As plain char they would be
    // negative where char is signed, and the range tests below would send them the wrong way.
    for (unsigned char b : bytes) {
      char buf[8];
      if (b == static_cast<unsigned char>(quote) || b == '\\') {
        out += '\\';
        out += static_cast<char>(b);
      } else if (b == '\n') {
        out += "\\n";
      } else if (b == '\t' && chance(50)) {
        out += "\\t";
      } else if (b >= 0x20 && b < 0x7f && !chance(10)) {
        // One printable character in ten skips this branch and is written by its code. A tab not
        // written by letter also ends up with a code, because it is below 0x20.
        out += static_cast<char>(b);
      } else if (b >= 0x80 && chance(40)) {
        out += static_cast<char>(b);  // a byte of UTF-8 text copied as it stands
      } else if (chance(50)) {
        // The code is padded to three octal digits so that a digit following it in the text stays
        // apart: byte 1 and then the character 2 give \0012. The hexadecimal form is padded to two
        // digits for the same reason.
        std::snprintf(buf, sizeof buf, "\\%03o", b);
        out += buf;
      } else {
        std::snprintf(buf, sizeof buf, "\\x%02x", b);
        out += buf;
      }
    }
    return out + quote;
  }
  // Writes one JavaScript character per byte, with a value from 0 to 255. The two UTF-8 bytes of
  // an accented letter thus become two characters, 0xc3 and 0xa9, which the runner turns back into
  // the same two bytes when it writes latin1.
  static std::string jsString(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char b : bytes) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", b);
      out += buf;
    }
    return out + "\"";
  }
  Code stringLiteral(const std::string& bytes) { return {scriptString(bytes), jsString(bytes)}; }

  // The second column is the value expected from the script's spelling, and it differs where
  // JavaScript would read the spelling otherwise. The hexadecimal 0xFFFFFFFF is expected as the
  // signed 32-bit value -1, while the decimal 4294967295 keeps its value; 017 is octal for 15.
  Code numberLiteral() {
    // Script spelling and value: integers past 2^31, 2^32 and 2^53, octal and hexadecimal
    // literals, huge and tiny numbers, halves that round to even at nine digits.
    static const char* const kNumbers[][2] = {
        {"0", "0"},
        {"1", "1"},
        {"2", "2"},
        {"3", "3"},
        {"7", "7"},
        {"10", "10"},
        {"100", "100"},
        {"101", "101"},
        {"255", "255"},
        {"65", "65"},
        {"31", "31"},
        {"32", "32"},
        {"2147483647", "2147483647"},
        {"2147483648", "2147483648"},
        {"4294967295", "4294967295"},
        {"4294967296", "4294967296"},
        {"9007199254740993", "9007199254740993"},
        {"1e21", "1e21"},
        {"1.5", "1.5"},
        {"0.1", "0.1"},
        {"2.5", "2.5"},
        {".5", ".5"},
        {"1.", "1"},
        {"1e308", "1e308"},
        {"5e-324", "5e-324"},
        {"1e-7", "1e-7"},
        {"123456788.5", "123456788.5"},
        {"2147483647.5", "2147483647.5"},
        {"12345678.25", "12345678.25"},
        {"017", "15"},
        {"0x1F", "0x1F"},
        {"0xFFFFFFFF", "-1"},
        {"0x80000000", "-2147483648"},
        {"3000000000", "3000000000"},
        {"1.25e3", "1250"},
        {"6.02e23", "6.02e23"},
    };
    const auto& n = kNumbers[pick(sizeof kNumbers / sizeof kNumbers[0])];
    return {n[0], std::string("(") + n[1] + ")"};
  }

  Code stringValue() {
    if (chance(25)) {
      // Text of 16-bit characters, some of them beyond a byte.
      static const char* const kWide[] = {"321", "8364", "65", "256", "97", "233", "65535", "0x3b1", "32", "44"};
      std::string list;
      // One to four codes. The same list goes into both texts, so both sides convert the same
      // numbers.
      for (int i = 1 + pick(4); i > 0; --i) list += std::string(list.empty() ? "" : ", ") + kWide[pick(10)];
      return {"String.fromCharCode(" + list + ")", "FROMCHARCODE([" + list + "])"};
    }
    static const char* const kTexts[] = {
        "",     "0",      "12",   "-7",       "3.5",       "1e3",
        " 42",  "42 ",    "abc",  "Infinity", "-Infinity", "\xc3\xa9t\xc3\xa9",
        "a\tb", "q\"'\\", ".5",   "5.",       "+8",        "3.5e",
        "NaN",  "true",   "null", "\x01\xff", "Abc-DEF",   "a,b,,c",
        ",",    "1e400",  "x y",  "010",      "\x7f",
    };
    // The texts sit around the edge of what counts as a number: blanks before or after, an
    // exponent without digits, a point at either end, and 1e400, which is beyond the range of a
    // double.
    return stringLiteral(kTexts[pick(sizeof kTexts / sizeof kTexts[0])]);
  }

  // Refers to no variable, array or function, which lets program() use it before any of these is
  // declared.
  Code constant() {
    switch (pick(3)) {
      case 0:
        return numberLiteral();
      case 1:
        return stringValue();
      default:
        return name();
    }
  }
  // Number.MIN_VALUE is expected to be 2.2250738585072014e-308, the smallest normal double.
  // JavaScript's own constant of that name is the smallest subnormal, about 5e-324, so the value
  // is spelled out. The parentheses keep "void 0" whole beside other operators.
  Code name() {
    static const char* const kNames[][2] = {{"true", "true"},
                                            {"false", "false"},
                                            {"null", "null"},
                                            {"void 0", "undefined"},
                                            {"NaN", "NaN"},
                                            {"Infinity", "Infinity"},
                                            {"Math.PI", "Math.PI"},
                                            {"Number.MAX_VALUE", "1.7976931348623157e308"},
                                            {"Number.MIN_VALUE", "2.2250738585072014e-308"}};
    const auto& n = kNames[pick(9)];
    return {std::string("(") + n[0] + ")", std::string("(") + n[1] + ")"};
  }

  Code leaf() {
    // Outside f0 just the first nine choices can be drawn, so a, b and arguments stay inside its
    // body. Repeated cases are weights: a variable comes up three times as often as a named
    // constant.
    switch (pick(inFunction_ ? 11 : 9)) {
      case 0:
      case 1:
        return numberLiteral();
      case 2:
      case 3:
        return stringValue();
      case 4:
        return name();
      case 5:
      case 6:
      case 7: {
        std::string v = "v" + std::to_string(pick(kVars));
        return {v, v};
      }
      case 8:
        switch (pick(6)) {
          case 0:
            return {"new Object()", "new WObj()"};
          case 1:
            return {"a0", "a0"};
          case 2:
            return {"o0", "o0"};
          case 3:
            // The function itself as a value, to be converted, compared or given to typeof. The
            // reference has stand-alone objects for writeln and f0 in kDriver, since its own
            // JavaScript functions are not script values.
            return {"writeln", "FN_WRITELN"};
          case 4:
            return {"f0", "FN_F0"};
          default:
            return {"a0.length", "GET(a0, 'length')"};
        }
      case 9:
        return chance(50) ? Code{"a", "a"} : Code{"b", "b"};
      default:
        return chance(50) ? Code{"arguments.length", "GET(ARGS, 'length')"} : Code{"arguments[1]", "GET(ARGS, 1)"};
    }
  }

  // A list of 0 to max argument expressions.
  std::vector<Code> args(int depth, int count) {
    std::vector<Code> out;
    for (int i = 0; i < count; ++i) out.push_back(expr(depth));
    return out;
  }
  // Builds a call in both texts, the reference taking its arguments as one array. The head j may
  // already hold open brackets, and jTail has to close them: "parseInt" with the head
  // "PRIM('parseInt', " and the tail "])" gives parseInt(x, y) and PRIM('parseInt', [x, y]). With
  // the head "f0(..." the array is spread into separate arguments.
  static Code joinCall(const std::string& w, const std::string& j, const std::vector<Code>& list,
                       const std::string& jTail = "]") {
    Code c{w + "(", j + "["};
    for (size_t i = 0; i < list.size(); ++i) {
      if (i) {
        c.w += ", ";
        c.j += ", ";
      }
      c.w += list[i].w;
      c.j += list[i].j;
    }
    c.w += ")";
    c.j += jTail;
    return c;
  }
  // An argument count that is usually right and sometimes one too few or too many.
  int count(int lo, int hi) {
    // In one case of twenty the count is wrong: one too few when at least one argument is needed,
    // else one too many. So count(1, 2) can give 0 and count(0, 3) can give 4, which makes both
    // sides go through their handling of a wrong number of arguments.
    if (chance(5)) return lo > 0 ? lo - 1 : hi + 1;
    return lo + pick(hi - lo + 1);
  }

  Code expr(int depth) {
    // The depth falls by one at each level and ends in a leaf at zero, which bounds the size of an
    // expression. The early leaf, one time in five, makes shallow expressions common too.
    if (depth <= 0 || chance(20)) return leaf();
    const int d = depth - 1;
    switch (pick(16)) {
      case 0: {
        static const char* const kOps[][2] = {{"-", "-"}, {"+", "+"},           {"~", "~"},
                                              {"!", "!"}, {"typeof", "typeof"}, {"void", "void"}};
        const auto& op = kOps[pick(6)];
        Code e = expr(d);
        // The blank after the operator is needed by typeof and void, and it keeps a minus apart
        // from a minus that starts the operand. The outer parentheses let the result stand as an
        // operand anywhere.
        return {std::string("(") + op[0] + " " + e.w + ")", std::string("UN('") + op[1] + "', " + e.j + ")"};
      }
      case 1:
      case 2:
      case 3:
      case 4: {
        static const char* const kOps[] = {"+",  "-",   "*",  "/",  "%", "&",  "|", "^", "<<",
                                           ">>", ">>>", "==", "!=", "<", "<=", ">", ">="};
        const char* op = kOps[pick(sizeof kOps / sizeof kOps[0])];
        // The two declarators are evaluated one after the other. Drawn as two arguments of a
        // single call, the operands could be generated in either order, and a seed would mean
        // different programs with different compilers.
        Code l = expr(d), r = expr(d);
        return {"(" + l.w + " " + op + " " + r.w + ")", std::string("BIN('") + op + "', " + l.j + ", " + r.j + ")"};
      }
      case 5: {
        Code l = expr(d), r = expr(d);
        switch (pick(3)) {
          case 0:
            // The right operand goes to the reference as a function, so that it runs when the left
            // one calls for it and not before. Operands may assign variables, and an operand
            // evaluated needlessly would change later output. OR and COND work the same way.
            return {"(" + l.w + " && " + r.w + ")", "AND(" + l.j + ", () => " + r.j + ")"};
          case 1:
            return {"(" + l.w + " || " + r.w + ")", "OR(" + l.j + ", () => " + r.j + ")"};
          default: {
            Code e = expr(d);
            return {"(" + l.w + " ? " + r.w + " : " + e.w + ")",
                    "COND(" + l.j + ", () => " + r.j + ", () => " + e.j + ")"};
          }
        }
      }
      case 6:
      case 7: {
        // A string method on a string, a String object or, now and then, anything.
        static const char* const kMethods[][3] = {
            {"charAt", "1", "1"},      {"charCodeAt", "1", "1"},  {"substring", "1", "2"},   {"indexOf", "1", "2"},
            {"lastIndexOf", "1", "2"}, {"toLowerCase", "0", "0"}, {"toUpperCase", "0", "0"}, {"split", "1", "1"}};
        const auto& m = kMethods[pick(8)];
        Code recv = expr(d);
        // Six receivers in ten are made a string by adding them to one, two are wrapped in a
        // String object, and two stay as drawn. CALLM answers the last kind with an undefined
        // method error unless the value happens to be a string.
        int kind = pick(10);
        if (kind < 6)
          recv = {"('' + " + recv.w + ")", "BIN('+', '', " + recv.j + ")"};
        else if (kind < 8)
          recv = {"new String(" + recv.w + ")", "new WStrObj(str(" + recv.j + "))"};
        else
          recv.w = "(" + recv.w + ")";
        // The table holds the least and the greatest argument count as text, because its rows are
        // arrays of strings.
        std::vector<Code> list = args(d, count(std::atoi(m[1]), std::atoi(m[2])));
        // The method is looked up before the arguments are evaluated.
        Code call =
            joinCall(recv.w + "." + m[0], std::string("CALLM('") + m[0] + "', " + recv.j + ", () => ", list, "])");
        if (std::string(m[0]) == "split") {
          // The array made by split is reduced to its length or a joined text, so that the
          // expression has a value that can be printed and compared directly.
          if (chance(50)) return {call.w + ".length", "GET(" + call.j + ", 'length')"};
          return {call.w + ".join('|')", "JOIN(" + call.j + ", '|')"};
        }
        return call;
      }
      case 8: {
        static const char* const kMath1[] = {"abs",   "acos", "asin",  "atan", "ceil", "cos", "exp",
                                             "floor", "log",  "round", "sin",  "sqrt", "tan"};
        static const char* const kMath2[] = {"atan2", "max", "min", "pow"};
        const bool two = chance(40);
        const std::string name = two ? kMath2[pick(4)] : kMath1[pick(13)];
        // Usually the exact number of arguments. In one case of twenty count(2, 2) gives 1 and
        // count(1, 1) gives 0.
        std::vector<Code> list = args(d, two ? count(2, 2) : count(1, 1));
        return joinCall("Math." + name, "MATH('" + name + "', ", list, "])");
      }
      case 9: {
        switch (pick(5)) {
          case 0: {
            std::vector<Code> list = args(d, count(1, 2));
            return joinCall("parseInt", "PRIM('parseInt', ", list, "])");
          }
          case 1: {
            std::vector<Code> list = args(d, count(1, 1));
            return joinCall("parseFloat", "PRIM('parseFloat', ", list, "])");
          }
          case 2: {
            std::vector<Code> list;
            // The count is drawn once, in the initialiser of the loop, and runs from 0 to 3, with
            // 4 now and then.
            for (int i = count(0, 3); i > 0; --i) {
              // Codes at and past the limits of a 16-bit character: 65601 is 65536 + 65 and
              // 4294967361 is 4294967296 + 65. A negative number, a fraction and a numeral in
              // quotes test the conversion of the argument.
              static const char* const kCodes[] = {"65",   "97", "233", "255", "0",    "(-1)",  "1.7",       "65601",
                                                   "'66'", "48", "256", "321", "8364", "65535", "4294967361"};
              const char* code = kCodes[pick(15)];
              list.push_back({code, code});
            }
            return joinCall("String.fromCharCode", "FROMCHARCODE(", list, "])");
          }
          case 3: {
            Code e = expr(d);
            // EVAL gives back a value that is not text and throws Unmodelled for text. A program
            // that gets as far as evaluating a text is therefore left out of the comparison.
            return {"eval(" + e.w + ")", "EVAL(" + e.j + ")"};
          }
          default: {
            // The reference expects the same object with and without new: Number(x) and new
            // Number(x) both map to NUMOBJ.
            static const char* const kCtors[][2] = {{"new Number", "NUMOBJ"},   {"Number", "NUMOBJ"},
                                                    {"new String", "STROBJ"},   {"String", "STROBJ"},
                                                    {"new Boolean", "BOOLOBJ"}, {"Boolean", "BOOLOBJ"}};
            const auto& k = kCtors[pick(6)];
            std::vector<Code> list = args(d, count(1, 1));
            return joinCall(k[0], std::string(k[1]) + "(", list, "])");
          }
        }
      }
      case 10: {
        // Arrays built by the constructor, read by index, joined, reversed and sorted.
        std::vector<Code> list = args(d, pick(4));
        // Zero to three elements. Except in the length form, the array is read back by an index or
        // a join, so its contents show in the output.
        Code arr = joinCall("new Array", "ARRAY(", list, "])");
        switch (pick(5)) {
          case 0:
            return {arr.w + ".length", "GET(" + arr.j + ", 'length')"};
          case 1: {
            Code i = expr(d);
            return {arr.w + "[" + i.w + "]", "GET(" + arr.j + ", " + i.j + ")"};
          }
          case 2:
            return {arr.w + ".reverse().join()", "JOIN(REVERSE(" + arr.j + "), ',')"};
          case 3:
            return {arr.w + ".sort().join('+')", "JOIN(SORT(" + arr.j + "), '+')"};
          default: {
            Code sep = expr(d);
            return {arr.w + ".join(" + sep.w + ")", "JOIN(" + arr.j + ", str(" + sep.j + "))"};
          }
        }
      }
      case 11: {
        // Assignments to variables: plain, compound, increments.
        std::string v = "v" + std::to_string(pick(kVars));
        static const char* const kOps[] = {"+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>", ">>>"};
        switch (pick(4)) {
          case 0: {
            Code e = expr(d);
            return {"(" + v + " = " + e.w + ")", "(" + v + " = " + e.j + ")"};
          }
          case 1: {
            const char* op = kOps[pick(11)];
            Code e = expr(d);
            // BIN receives the old value of the variable before the right side is evaluated. With
            // v0 at 5, (v0 += (v0 = 2)) adds 2 to 5 and stores 7, and the script must keep the
            // same order.
            return {"(" + v + " " + op + "= " + e.w + ")", "(" + v + " = BIN('" + op + "', " + v + ", " + e.j + "))"};
          }
          case 2: {
            const char* op = chance(50) ? "+" : "-";
            return {std::string("(") + op + op + v + ")", "(" + v + " = BIN('" + op + "', " + v + ", 1))"};
          }
          default: {
            const char* op = chance(50) ? "+" : "-";
            // The arrow function catches the old value in t, stores the changed one and answers t
            // unconverted. JavaScript's own postfix operator would answer the old value turned
            // into a number, so a variable holding a text would show a difference.
            return {"(" + v + op + op + ")", "((t) => (" + v + " = BIN('" + op + "', t, 1), t))(" + v + ")"};
          }
        }
      }
      case 12: {
        if (inFunction_) return leaf();  // f0 does not call itself
        std::vector<Code> list = args(d, pick(4));
        return joinCall("f0", "f0(...", list, "])");
      }
      case 13: {
        Code e = expr(d);
        // The mask limits the recursion whatever the expression yields: -1 & 7 is 7, the largest
        // start there is.
        return {"r0(" + e.w + " & 7)", "r0(BIN('&', " + e.j + ", 7))"};
      }
      case 14: {
        // Members and elements of the shared array and object.
        Code k = chance(50) ? leaf() : expr(d);
        const bool arr = chance(50);
        const std::string o = arr ? "a0" : "o0";
        if (chance(50)) {
          Code v = expr(d);
          // The reference evaluates the key and then the value, in the order of PUT's arguments.
          // Both may have side effects on the variables or on the array and object themselves.
          return {"(" + o + "[" + k.w + "] = " + v.w + ")", "PUT(" + o + ", " + k.j + ", " + v.j + ")"};
        }
        if (chance(30)) return {o + ".p", "GET(" + o + ", 'p')"};
        return {o + "[" + k.w + "]", "GET(" + o + ", " + k.j + ")"};
      }
      default: {
        Code e = expr(d);
        return {"(typeof " + e.w + ")", "UN('typeof', " + e.j + ")"};
      }
    }
  }

  // Prints one to three expressions with blanks between them, all on one line. Printing is how a
  // program shows its state to the comparison, which is why statement() gives it three of its
  // choices.
  Code writeln(int depth) {
    Code c{"writeln(", "WRITELN(["};
    const int n = 1 + pick(3);
    for (int i = 0; i < n; ++i) {
      if (i) {
        c.w += ", ' ', ";
        c.j += ", ' ', ";
      }
      Code e = expr(depth);
      c.w += e.w;
      c.j += e.j;
    }
    c.w += ")\n";
    c.j += "]);\n";
    return c;
  }

  // The shared array: its length set, elements deleted and appended, sorted with and without a
  // compare function, reversed.
  Code arrayStatement() {
    switch (pick(6)) {
      case 0: {
        // Seven times in ten the length is set to a number from 0 to 5, which cuts or extends the
        // array; otherwise it is set to the value of a drawn expression, whatever its type.
        const std::string n = std::to_string(pick(6));
        Code e = chance(70) ? Code{n, n} : expr(1);
        return {"a0.length = " + e.w + "\n", "PUT(a0, 'length', " + e.j + ");\n"};
      }
      case 1: {
        const std::string n = std::to_string(pick(6));
        Code k = chance(70) ? Code{n, n} : leaf();
        return {"writeln(delete a0[" + k.w + "], ' ', a0.length, ' ', a0.join())\n",
                "WRITELN([DELETE(a0, " + k.j + "), ' ', GET(a0, 'length'), ' ', JOIN(a0, ',')]);\n"};
      }
      case 2: {
        Code e = expr(2);
        // The index is taken from the length before the value is evaluated. If the value itself
        // appends to a0, the outer assignment still goes to the old end.
        return {"a0[a0.length] = " + e.w + "\n", "PUT(a0, GET(a0, 'length'), " + e.j + ");\n"};
      }
      case 3: {
        // The number picks one of c0, c1 and c2, which program() defined earlier. The reference
        // gets the name in quotes and must know the three by it.
        const std::string c = "c" + std::to_string(pick(3));
        return {"writeln(a0.sort(" + c + ").join(), ' ', a0.length)\n",
                "WRITELN([JOIN(SORTF(a0, '" + c + "'), ','), ' ', GET(a0, 'length')]);\n"};
      }
      case 4:
        return {"writeln(a0.sort().join(), ' ', a0.length)\n",
                "WRITELN([JOIN(SORT(a0), ','), ' ', GET(a0, 'length')]);\n"};
      default:
        return {"writeln(a0.reverse().join('/'), ' ', a0[0])\n",
                "WRITELN([JOIN(REVERSE(a0), '/'), ' ', GET(a0, 0)]);\n"};
    }
  }

  Code statements(int n) {
    Code c;
    for (int i = 0; i < n; ++i) {
      Code s = statement();
      c.w += s.w;
      c.j += s.j;
    }
    return c;
  }

  Code statement() {
    // Loops, the with block and array statements are choices 6 to 11 and can be drawn only while
    // fewer than two loops are open. An if has no limit of its own, but it holds 2.4 statements on
    // average and comes up at most once in six draws, so the nesting dies out.
    const int choice = pick(loopDepth_ < 2 ? 12 : 6);
    switch (choice) {
      case 10:
      case 11:
        return arrayStatement();
      case 0:
      case 1:
      case 2:
        return writeln(3);
      case 3: {
        std::string v = "v" + std::to_string(pick(kVars));
        Code e = expr(3);
        return {v + " = " + e.w + "\n", v + " = " + e.j + ";\n"};
      }
      case 4: {
        Code cond = expr(2);
        Code then = statements(1 + pick(2));
        // The condition goes through truth(), because JavaScript's own idea of what is true must
        // not decide for the script's values.
        Code c{"if (" + cond.w + ") {\n" + then.w + "}", "if (truth(" + cond.j + ")) {\n" + then.j + "}"};
        if (chance(60)) {
          Code other = statements(1 + pick(2));
          c.w += " else {\n" + other.w + "}";
          c.j += " else {\n" + other.j + "}";
        }
        c.w += "\n";
        c.j += "\n";
        return c;
      }
      case 5: {
        // The for/in loop counts the names it visits: the own members and the prototype's toString.
        const std::string k = "k" + std::to_string(loopDepth_);
        // The expected count is that of the own members plus one for toString of the prototype,
        // which an own member of that name hides. An object with p and q gives 3.
        return {"var n" + k + " = 0; for (var " + k + " in o0) n" + k + "++; writeln(n" + k + ")\n",
                "WRITELN([o0.props.size + (o0.props.has('toString') ? 0 : 1)]);\n"};
      }
      case 6:
      case 7: {
        // The depth is part of the name, so an inner loop gets i1 where the outer one has i0. A
        // script variable is not confined to its block, and a shared name would let the inner loop
        // reset the outer counter.
        const std::string i = "i" + std::to_string(loopDepth_);
        const std::string limit = std::to_string(1 + pick(4));
        ++loopDepth_;
        Code before = statements(1 + pick(2));
        Code brk = expr(2), cont = expr(2);
        Code after = statements(pick(2));
        --loopDepth_;
        // No generated expression assigns the counter, so the loop makes at most four passes. In
        // the reference, let confines the counter to the loop, and the same name can be declared
        // again by a later one.
        return {"for (var " + i + " = 0; " + i + " < " + limit + "; " + i + "++) {\n" + before.w + "if (" + cont.w +
                    ") continue\nif (" + brk.w + ") break\n" + after.w + "}\n",
                "for (let " + i + " = 0; " + i + " < " + limit + "; " + i + "++) {\n" + before.j + "if (truth(" +
                    cont.j + ")) continue;\nif (truth(" + brk.j + ")) break;\n" + after.j + "}\n"};
      }
      case 8: {
        const std::string w = "w" + std::to_string(loopDepth_);
        const std::string limit = std::to_string(1 + pick(4));
        ++loopDepth_;
        Code body = statements(1 + pick(2));
        Code brk = expr(2);
        --loopDepth_;
        // The counter goes up at the top of the body, before anything there can leave the pass, so
        // the loop ends after at most limit passes. The extra braces in the reference confine the
        // let, so that two such loops can follow each other.
        return {"var " + w + " = 0\nwhile (" + w + " < " + limit + ") {\n" + w + "++\n" + body.w + "if (" + brk.w +
                    ") break\n}\n",
                "{ let " + w + " = 0;\nwhile (" + w + " < " + limit + ") {\n" + w + "++;\n" + body.j + "if (truth(" +
                    brk.j + ")) break;\n} }\n"};
      }
      case 9:
        if (chance(40)) {
          // A name inside with: the object's member when it has one, else a global of that name.
          Code e = leaf();
          const std::string name = chance(50) ? "p" : "g";
          // Prints the bare name and the object's member side by side, which shows where the
          // assignment went. While o0 has no p, the value lands in a global, and o0.p printed next
          // to it does not show it. The reference keeps such globals in the map GLOBALS, which the
          // runner clears before each program.
          return {"with (o0) { " + name + " = " + e.w + "; writeln(" + name + ", ' ', o0." + name + ") }\n",
                  "{ const val = " + e.j + "; if (o0.props.has('" + name + "')) o0.props.set('" + name +
                      "', val); else GLOBALS.set('" + name + "', val); WRITELN([o0.props.has('" + name +
                      "') ? o0.props.get('" + name + "') : GLOBALS.get('" + name + "'), ' ', GET(o0, '" + name +
                      "')]); }\n"};
        }
        // Since 0 to 11 all have cases, this fall through is the one way into the default branch:
        // six times in ten, choice 9 works on a member of o0 instead of a with block.
        [[fallthrough]];
      default: {
        Code e = expr(2);
        const std::string name = chance(50) ? "p" : "q";
        if (chance(30))
          return {"writeln(delete o0." + name + ", ' ', o0." + name + ")\n",
                  "o0.props.delete('" + name + "'); WRITELN([true, ' ', undefined]);\n"};
        // Both names used here are plain members of o0, so they also change what the for/in count,
        // the with block and the reads of o0.p print later.
        return {"o0." + name + " = " + e.w + "\n", "PUT(o0, '" + name + "', " + e.j + ");\n"};
      }
    }
  }

  uint64_t state_;
  // True while the body and the return value of f0 are being drawn.
  bool inFunction_ = false;
  // Number of loops open around the statement being drawn. It names their counters and limits
  // their nesting, so every increment has to be paired with a decrement once the body is done.
  int loopDepth_ = 0;
};

// What the interpreter printed, then the message of the error it ended with (without its place and
// its value).
std::string Outcome(const ScriptRun& r) {
  std::string out = r.output;
  if (r.status != WUX_STAT_OK) {
    std::string e = r.error;
    size_t at = e.find(": ");
    // The place is recognised by the script name that RunScript uses by default and is cut up to
    // the first colon and blank. If that default name changes, this test must change with it. A
    // text without such a beginning is kept whole.
    if (at != std::string::npos && e.rfind("\"t.js\", line", 0) == 0) e = e.substr(at + 2);
    out += "error: " + e + "\n";
  }
  return out;
}
// The error line of the reference keeps only the message of ours: the text before the value.
bool SameOutcome(const std::string& ours, const std::string& reference) {
  // Accepts equal outcomes, or equal printed text followed by error lines that differ in the value
  // shown after the message. The reference knows the message but not the value.
  if (ours == reference) return true;
  const size_t at = reference.rfind("error: ");
  // When ours is shorter than the printed part, the comparison already fails here, so the substr
  // calls below stay within the text.
  if (at == std::string::npos || ours.compare(0, at, reference, 0, at) != 0) return false;
  std::string want = reference.substr(at);
  std::string got = ours.substr(at);
  if (!want.empty() && want.back() == '\n') want.pop_back();
  // After the message there may be just the line end, or a colon, a blank and the value. For
  // "error: too many arguments" the line "error: too many arguments: 5" passes, while a longer
  // message that merely begins with the same words does not.
  return got.rfind(want, 0) == 0 && (got.size() == want.size() + 1 || got.compare(want.size(), 2, ": ") == 0);
}

// JavaScript put between the reference evaluator and the programs. It uses the evaluator's classes
// and conversions, and gives the generated texts the functions they call. CALLM takes the
// arguments as a function, so a receiver without the method raises its error before they are
// evaluated. Argument counts are checked before any conversion. UTCTEXT prints month/day/year, the
// time and three digits of milliseconds. The array P collects the programs, each as a function.
const char* const kDriver = R"JS(
function ARRAY_OF(list) {
  const a = new WArr();
  list.forEach((v, i) => a.elems.set(i, v));
  a.length = list.length;
  return a;
}
const FN_WRITELN = new WFun('writeln', 'function');
const GLOBALS = new Map();
const FN_F0 = new WFun('f0', 'interp');
function CALLM(name, recv, args) {
  if (!(typeof recv === 'string' || recv instanceof WStrObj)) {
    if (recv instanceof WObj && recv.props.has(name)) throw new Unmodelled('own method');
    throw new WErr("undefined method '" + name + "'", undefined);
  }
  return SMETH(name, recv, args());
}
function PRIM(name, args) {
  const lo = 1, hi = name === 'parseInt' ? 2 : 1;
  if (args.length < lo) throw new WErr('not enough arguments', undefined);
  if (args.length > hi) throw new WErr('too many arguments', undefined);
  const s = argS(args[0]);
  if (name === 'parseFloat') return PARSEFLOAT(s);
  return PARSEINT(s, args.length > 1 ? argI(args[1]) : 0);
}
function one(args) {
  if (args.length < 1) throw new WErr('not enough arguments', undefined);
  if (args.length > 1) throw new WErr('too many arguments', undefined);
  return args[0];
}
function NUMOBJ(args) { return new WNumObj(argN(one(args))); }
function STROBJ(args) { return new WStrObj(argS(one(args))); }
function BOOLOBJ(args) { return new WBoolObj(truth(one(args))); }
function UTCTEXT(t) {
  const d = new Date(t);
  const two = n => String(n).padStart(2, '0');
  return two(d.getUTCMonth() + 1) + '/' + two(d.getUTCDate()) + '/' + d.getUTCFullYear() + ' ' + two(d.getUTCHours()) +
         ':' + two(d.getUTCMinutes()) + ':' + two(d.getUTCSeconds()) + ' ' + String(d.getUTCMilliseconds()).padStart(3, '0');
}
function EVAL(x) { if (type(x) === 3) throw new Unmodelled('eval of text'); return x; }
const P = [];
)JS";

// Runs the programs in order and catches what each one throws, so that one failure does not stop
// the rest. An outcome that cannot be compared is marked with the byte 2. The length is counted in
// bytes after the latin1 conversion and written ahead of the bytes, because outcomes contain line
// ends of their own.
const char* const kRunner = R"JS(
for (let i = 0; i < P.length; i++) {
  OUT = '';
  GLOBALS.clear();
  let tail = '';
  try { P[i](); } catch (e) {
    if (e instanceof WErr) tail = 'error: ' + e.text + '\n';
    else if (e instanceof Unmodelled) tail = '\x02unmodelled: ' + e.what + '\n';
    else tail = '\x02reference fault: ' + e + '\n';
  }
  const bytes = Buffer.from(OUT + tail, 'latin1');
  process.stdout.write(bytes.length + '\n');
  process.stdout.write(bytes);
}
)JS";

// The reference's outcome of each program, in order.
std::vector<std::string> RunReference(const std::string& node, const std::vector<Code>& programs) {
  // mkstemp replaces the X letters in this array by a unique name and creates the file. On failure
  // the empty result differs in size from the list of programs, which the calling tests check
  // first.
  char path[] = "/tmp/script_sweep_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  // Only the name is needed from here on: the stream below opens the file again by path.
  close(fd);
  {
    // The block closes the stream, which flushes the text to disk before Node starts to read it.
    std::ofstream js(path, std::ios::binary);
    js << kScriptReference << kDriver;
    // A function of its own for each program keeps declarations such as let v0 apart. All programs
    // share one Node process, which saves a start per program.
    for (const Code& p : programs) js << "P.push(function () {\n" << p.j << "});\n";
    js << kRunner;
  }
  std::string command = node + " " + path;
  std::vector<std::string> outcomes;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::string all;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) all.append(buf, n);
    pclose(pipe);
    // Each outcome is its length in bytes on a line, then the bytes.
    size_t at = 0, eol;
    // Reads the length, takes that many bytes and jumps behind them. For "6\nhello\n" the line end
    // is at 1, the outcome is the six bytes from 2 on, and the next length starts at 8. If Node
    // stops early, the list comes out short.
    while ((eol = all.find('\n', at)) != std::string::npos) {
      const size_t length = std::stoul(all.substr(at, eol - at));
      outcomes.push_back(all.substr(eol + 1, length));
      at = eol + 1 + length;
    }
  }
  std::remove(path);
  return outcomes;
}

// Holds no machine, because the comparison functions make a new one for every program. It does
// restore the configuration, which they change through collectAtMachineEnd.
class ScriptSweepTest : public testing::Test {
protected:
  void TearDown() override {
    WuxConfig::deleteParams();
    WuxConfig::buildParams();
  }
};

// Runs every program the reference ran in full and compares what it prints; answers the number of
// mismatches (the first ten reported) and counts the programs compared.
int CompareWithReference(const std::vector<Code>& programs, const std::vector<std::string>& reference, int& compared) {
  // There must be an outcome for every program, since they are matched by index; the tests assert
  // the sizes before they call this.
  collectAtMachineEnd();
  int mismatches = 0;
  for (size_t i = 0; i < programs.size(); ++i) {
    if (reference[i].find('\x02') != std::string::npos) {
      // Two kinds of outcome carry the mark. A program that uses something unmodelled is passed
      // over quietly, while an unexpected exception inside the reference counts as a test failure.
      EXPECT_EQ(reference[i].find("reference fault"), std::string::npos) << programs[i].j << reference[i];
      continue;  // the program used something the reference leaves out
    }
    // A new machine keeps the globals of one program from reaching the next. The IDE is declared
    // first and so outlives the machine, and it is detached before either is destroyed.
    CapturingIde ide;
    WuxVM vm;
    vm.setIde(&ide);
    const std::string ours = Outcome(RunScript(vm, ide, programs[i].w));
    vm.setIde(nullptr);
    ++compared;
    // The counter goes up just when the outcomes differ. From the eleventh on they are still
    // counted but no longer printed.
    if (!SameOutcome(ours, reference[i]) && ++mismatches <= 10) {
      ADD_FAILURE() << "program " << i << ":\n"
                    << programs[i].w << "---- ours:\n"
                    << ours << "---- reference:\n"
                    << reference[i];
    }
  }
  return mismatches;
}

TEST_F(ScriptSweepTest, RandomProgramsPrintWhatTheReferencePrints) {
  const std::string node = NodePath();
  if (node.empty()) GTEST_SKIP() << "node is not on PATH";
  // A value that is not a number makes atoi answer 0. No program is then compared, and the check
  // on the number compared at the end fails.
  const int kPrograms = std::getenv("WUX_SWEEP_PROGRAMS") ? std::atoi(std::getenv("WUX_SWEEP_PROGRAMS")) : 4000;
  std::vector<Code> programs;
  // The seed is the index plus one, so a failure reported as program 17 can be generated again by
  // itself from seed 18.
  for (int i = 0; i < kPrograms; ++i) programs.push_back(Generator(static_cast<uint64_t>(i) + 1).program());
  const std::vector<std::string> reference = RunReference(node, programs);
  // WUX_SWEEP_DUMP=dir writes each program's two texts to dir/<n>.w and dir/<n>.j for a closer look.
  if (const char* dump = std::getenv("WUX_SWEEP_DUMP")) {
    for (int i = 0; i < kPrograms; ++i) {
      // The number in the file name is the one a failure message gives. The directory must already
      // exist, since a stream does not create it.
      std::ofstream(std::string(dump) + "/" + std::to_string(i) + ".w") << programs[i].w;
      std::ofstream(std::string(dump) + "/" + std::to_string(i) + ".j") << programs[i].j;
    }
  }
  ASSERT_EQ(reference.size(), programs.size()) << "the reference did not run every program";
  int compared = 0;
  EXPECT_EQ(CompareWithReference(programs, reference, compared), 0);
  // Guards against a sweep that passes because hardly anything was compared: of 4000 programs,
  // more than 3000 must have been run in full by the reference.
  EXPECT_GT(compared, kPrograms * 3 / 4) << "too many programs left out by the reference";
}

// The random programs again with the process locale switched, as a host program may do, after the
// string factory was chosen under the C locale: nothing they print changes.
TEST_F(ScriptSweepTest, RandomProgramsPrintTheSameAfterTheHostSwitchesTheLocale) {
  const std::string node = NodePath();
  if (node.empty()) GTEST_SKIP() << "node is not on PATH";
  const int kPrograms =
      std::getenv("WUX_SWEEP_LOCALE_PROGRAMS") ? std::atoi(std::getenv("WUX_SWEEP_LOCALE_PROGRAMS")) : 300;
  std::vector<Code> programs;
  for (int i = 0; i < kPrograms; ++i) programs.push_back(Generator(static_cast<uint64_t>(i) + 1).program());
  // The reference runs once, before any switch, and serves as the answer for all locales.
  const std::vector<std::string> reference = RunReference(node, programs);
  ASSERT_EQ(reference.size(), programs.size()) << "the reference did not run every program";
  // Copied into a string, because later calls of setlocale may overwrite the text the returned
  // pointer refers to.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  for (const std::string& name : ScriptTestLocales()) {
    // The old factory is dropped after the switch to the C locale and before the first string is
    // made; in another order the choice could fall under the wrong locale.
    std::setlocale(LC_ALL, "C");
    WuxDeleteStringRepFactory();
    WuxMakeStringRep("");  // chooses the factory under the C locale
    // A null result means the locale is not installed, and the name is passed over.
    if (std::setlocale(LC_ALL, name.c_str())) {
      SCOPED_TRACE(name);
      int compared = 0;
      EXPECT_EQ(CompareWithReference(programs, reference, compared), 0);
    }
    // Puts the process locale back first and then drops the factory, so that what runs next does
    // not go on with the one chosen here.
    std::setlocale(LC_ALL, saved.c_str());
    WuxDeleteStringRepFactory();
  }
}

// Number texts: random bit patterns, integers around 2^31, 2^32 and 2^53, decimals of many digits,
// subnormals and values next to nine-digit rounding ties; each printed as a literal, converted from
// a string both ways, and combined by every arithmetic, bitwise and comparison operator.
class NumberTexts {
public:
  explicit NumberTexts(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 7) {}
  // The texts carry no sign; the caller puts a minus in front where it wants one. A seed gives a
  // fixed sequence, which the calls of pick() by the tests advance as well.
  std::string next() {
    char buf[64];
    switch (pick(8)) {
      case 0: {
        uint64_t bits = raw() & ~(1ULL << 63);
        // An exponent field with all bits set means infinity or NaN. Clearing its top bit turns
        // 0x7ff into 0x3ff, an ordinary number.
        if (((bits >> 52) & 0x7ff) == 0x7ff) bits &= ~(1ULL << 62);  // finite
        double x;
        std::memcpy(&x, &bits, sizeof x);
        // Seventeen significant digits are enough to get the same double back from the text.
        std::snprintf(buf, sizeof buf, "%.17g", x);
        return buf;
      }
      case 1: {
        static const double kBases[] = {2147483648.0, 4294967296.0, 9007199254740992.0, 1e21, 1e9, 123456789.0};
        const double base = kBases[pick(6)];
        // Goes from four below the base to four and a half above it. Near 1e21 neighbouring
        // doubles are 131072 apart, so there the offset is lost in rounding and the base itself is
        // printed.
        std::snprintf(buf, sizeof buf, "%.17g", base + static_cast<double>(pick(9)) - 4.0 + (pick(2) ? 0.5 : 0.0));
        return buf;
      }
      case 2: {
        // A decimal of up to 20 digits with a point somewhere and maybe an exponent.
        std::string digits;
        const int n = 1 + pick(20);
        for (int i = 0; i < n; ++i) digits += static_cast<char>('0' + pick(10));
        // The point may stand at either end: with digits 123 it gives ".123", "1.23", "12.3" or
        // "123.". A text that starts with the point gets a zero in front further down.
        const int point = pick(n + 1);
        std::string text = digits.substr(0, point) + "." + digits.substr(point);
        if (point == 0 && text.size() == 1) text = "0.5";
        if (text == ".") text = "0.5";
        if (pick(2)) text += "e" + std::to_string(pick(60) - 30);
        if (text[0] == '.') text = "0" + text;
        return text;
      }
      case 3: {
        // Nine digits and a half: a tie at nine digits.
        std::snprintf(buf, sizeof buf, "%d.5e%d", 100000000 + pick(900000000), pick(20) - 12);
        // Without an exponent the half is exact in binary, as in 123456788.5, and so is a true
        // tie. With a negative exponent the nearest double usually lies a little to one side of
        // it.
        return buf;
      }
      case 4: {
        // Multiples of powers of two from 2^-1074, the smallest subnormal, up to 2^-1015. With
        // factors up to 1000 they lie on both sides of 2^-1022, where normal doubles begin.
        std::snprintf(buf, sizeof buf, "%.17g", std::ldexp(static_cast<double>(1 + pick(1000)), -1074 + pick(60)));
        return buf;
      }
      case 5:
        return std::to_string(pick(200));
      case 6: {
        std::snprintf(buf, sizeof buf, "%.17g", std::ldexp(1.0, pick(140) - 70) * (pick(2) ? 1 : 3));
        return buf;
      }
      default: {
        // The shift leaves 53 bits, which a double holds exactly. Printing with 1 to 17 digits
        // gives short, rounded texts as well as complete ones.
        std::snprintf(buf, sizeof buf, "%.*g", 1 + pick(17), std::ldexp(static_cast<double>(raw() >> 11), -pick(120)));
        return buf;
      }
    }
  }
  int pick(int n) { return static_cast<int>(raw() % static_cast<uint64_t>(n)); }

private:
  uint64_t raw() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  uint64_t state_;
};

// Runs programs of one printing statement per line and reports the first line of each whose output
// differs from the reference's; answers the number of programs that differ.
// The differences go to `report` when one is given (a child process), else they are test failures.
int CompareLineByLine(const std::vector<Code>& programs, const std::vector<std::string>& reference,
                      std::FILE* report = nullptr) {
  collectAtMachineEnd();
  int mismatches = 0;
  for (size_t i = 0; i < programs.size(); ++i) {
    CapturingIde ide;
    WuxVM vm;
    vm.setIde(&ide);
    const std::string ours = Outcome(RunScript(vm, ide, programs[i].w));
    vm.setIde(nullptr);
    // Demands equal text throughout, errors included, unlike SameOutcome.
    if (ours == reference[i]) continue;
    // The script is read in step with the outputs, so lw holds the statement that printed the
    // differing line. This needs programs in which every script line prints exactly one line.
    std::stringstream a(ours), b(reference[i]), w(programs[i].w);
    std::string la, lb, lw;
    while (std::getline(a, la) && std::getline(b, lb)) {
      std::getline(w, lw);
      if (la != lb) break;
    }
    if (++mismatches > 10) continue;
    const std::string text = lw + "\n  ours:      " + la + "\n  reference: " + lb;
    // A failure recorded in a child process would not reach the parent's test result, so there the
    // text goes to the stream and the count decides the exit code.
    if (report) {
      std::fprintf(report, "%s\n", text.c_str());
    } else {
      ADD_FAILURE() << text;
    }
  }
  return mismatches;
}

TEST_F(ScriptSweepTest, RandomNumbersPrintConvertAndCombineAsTheReferenceSays) {
  const std::string node = NodePath();
  if (node.empty()) GTEST_SKIP() << "node is not on PATH";
  static const char* const kOps[] = {"+",  "-",   "*",  "/",  "%", "&",  "|", "^", "<<",
                                     ">>", ">>>", "==", "!=", "<", "<=", ">", ">="};
  std::vector<Code> programs;
  for (int p = 0; p < 100; ++p) {
    NumberTexts texts(static_cast<uint64_t>(p) + 1);
    Code c;
    for (int line = 0; line < 50; ++line) {
      const std::string x = texts.next(), y = texts.next();
      // The sign is inside the quotes, so the conversion from a string has to read it, whereas the
      // minus before the second number is an operator.
      const std::string sx = (texts.pick(2) ? "-" : "") + x;
      const char* op = kOps[texts.pick(17)];
      // Six values per line: a literal, a negated literal, a text converted by multiplication, the
      // same text through parseFloat, the operator on two numbers, and the operator on a text and
      // a negative number. The blank before the last minus keeps "- -" from being read as a
      // decrement.
      c.w += "writeln(" + x + ", ' ', -" + y + ", ' ', '" + sx + "' * 1, ' ', parseFloat('" + sx + "'), ' ', " + x +
             " " + op + " " + y + ", ' ', '" + x + "' " + op + " -" + y + ")\n";
      // Node reads the literals from strings: its strict mode refuses leading zeros.
      const std::string jx = "Number('" + x + "')", jy = "Number('" + y + "')";
      c.j += "WRITELN([" + jx + ", ' ', UN('-', " + jy + "), ' ', BIN('*', '" + sx + "', 1), ' ', PARSEFLOAT('" + sx +
             "'), ' ', BIN('" + op + "', " + jx + ", " + jy + "), ' ', BIN('" + op + "', '" + x + "', UN('-', " + jy +
             "))]);\n";
    }
    programs.push_back(c);
  }
  const std::vector<std::string> reference = RunReference(node, programs);
  ASSERT_EQ(reference.size(), programs.size());
  EXPECT_EQ(CompareLineByLine(programs, reference), 0);
}

// Dates in UTC: random time values from the year 1 to 9999 printed by toUTCString, and calendar
// fields within their ranges composed by Date.UTC; Node's Date is the independent calendar.
TEST_F(ScriptSweepTest, RandomDatesInUtcMatchTheCalendar) {
  const std::string node = NodePath();
  if (node.empty()) GTEST_SKIP() << "node is not on PATH";
  NumberTexts random(99);
  std::vector<Code> programs;
  for (int p = 0; p < 20; ++p) {
    Code c;
    for (int line = 0; line < 100; ++line) {
      // Time values from -62135596800000 (year 1) to 253402300799999 (the end of 9999), in whole
      // milliseconds; every fourth one inside 1971 to 2037, where the C library's calendar serves.
      const bool modern = random.pick(4) == 0;
      // The modern range starts at 31536000000, which is 365 days after the start of 1970, and
      // ends with 2037.
      const double span = modern ? 2114380800000.0 : 253402300799999.0 + 62135596800000.0;
      const double low = modern ? 31536000000.0 : -62135596800000.0;
      // The fraction stays below 1, so the sum stays inside the range. Over the full range its
      // steps are about 294 seconds, not a round figure, so seconds and milliseconds vary too.
      const double t = low + std::floor(span * (static_cast<double>(random.pick(1 << 30)) / (1 << 30)));
      char tt[64];
      std::snprintf(tt, sizeof tt, "%.0f", t);
      // Years start at 100 because Date.UTC of JavaScript takes 0 to 99 as 1900 to 1999. Days stop
      // at 28, which every month has.
      const int year = 100 + random.pick(9900), month = random.pick(12), day = 1 + random.pick(28);
      const int hours = random.pick(24), minutes = random.pick(60), seconds = random.pick(60), ms = random.pick(1000);
      const std::string fields = std::to_string(year) + ", " + std::to_string(month) + ", " + std::to_string(day) +
                                 ", " + std::to_string(hours) + ", " + std::to_string(minutes) + ", " +
                                 std::to_string(seconds) + ", " + std::to_string(ms);
      // Two script lines with one printed line each, as CompareLineByLine needs. The two
      // comparisons check that a time value survives the date object, and the reference simply
      // expects true for both.
      c.w += std::string("var d = new Date(") + tt + "); writeln(d.toUTCString(), ' ', d.getTime() == " + tt +
             ", ' ', Date.UTC(" + fields + ") == " + "new Date(Date.UTC(" + fields + ")).getTime())\n" +
             "writeln(new Date(Date.UTC(" + fields + ")).toUTCString())\n";
      c.j += std::string("WRITELN([UTCTEXT(") + tt + "), ' ', true, ' ', true]);\nWRITELN([UTCTEXT(Date.UTC(" + fields +
             "))]);\n";
    }
    programs.push_back(c);
  }
  const std::vector<std::string> reference = RunReference(node, programs);
  ASSERT_EQ(reference.size(), programs.size());
  EXPECT_EQ(CompareLineByLine(programs, reference), 0);
}

// True when local time is UTC all year.
bool LocalTimeIsUtc() {
  // Samples from different seasons and one from 1906, so that summer time or an older offset shows
  // up. Hour and day of the month are compared with those of UTC.
  for (time_t t : {time_t{1000000000}, time_t{1016000000}, time_t{1030000000}, time_t{-2000000000}}) {
    struct tm local, utc;
    localtime_r(&t, &local);
    gmtime_r(&t, &utc);
    if (local.tm_hour != utc.tm_hour || local.tm_mday != utc.tm_mday) return false;
  }
  return true;
}

// Dates in local time, with local time set to UTC: the constructor from fields (years below 100 are
// 1900 more), the getters, the setters with values in and out of their fields' ranges (a setter whose
// field does not read back leaves the date unchanged), toLocaleString and Date.parse of its text.
TEST_F(ScriptSweepTest, RandomLocalDatesMatchTheCalendarWithLocalTimeInUtc) {
  const std::string node = NodePath();
  if (node.empty()) GTEST_SKIP() << "node is not on PATH";
  NumberTexts random(77);
  // The script's setter and the ending of JavaScript's setUTC and getUTC methods for the same
  // field. The order must match kLimits, as one index is used for both.
  static const char* const kSetters[][2] = {{"setYear", "FullYear"},
                                            {"setMonth", "Month"},
                                            {"setDate", "Date"},
                                            {"setHours", "Hours"},
                                            {"setMinutes", "Minutes"},
                                            {"setSeconds", "Seconds"},
                                            {"setMilliseconds", "Milliseconds"}};
  static const int kLimits[] = {3000, 12, 32, 24, 60, 60, 1000};
  std::vector<Code> programs;
  for (int p = 0; p < 20; ++p) {
    Code c;
    for (int line = 0; line < 60; ++line) {
      const bool modern = random.pick(2) == 0;
      // Half of the years are from 1971 to 2037, a quarter from 1 to 98, which the constructor
      // counts from 1900, and a quarter from 100 to 3099.
      const int year =
          modern ? 1971 + random.pick(67) : (random.pick(2) ? 1 + random.pick(98) : 100 + random.pick(3000));
      const int month = random.pick(12), day = 1 + random.pick(28), hours = random.pick(24);
      const int minutes = random.pick(60), seconds = random.pick(60), ms = random.pick(1000);
      const int fullYear = year < 100 ? year + 1900 : year;
      const std::string fields = std::to_string(month) + ", " + std::to_string(day) + ", " + std::to_string(hours) +
                                 ", " + std::to_string(minutes) + ", " + std::to_string(seconds) + ", " +
                                 std::to_string(ms);
      const int which = random.pick(7);
      const int limit = kLimits[which];
      // Runs from -1 to the limit: minutes get -1 to 60, both ends being out of range. The year is
      // drawn again below from 1 to 3000, which the reference sets as it is, without adding 1900.
      int v = random.pick(limit + 2) - 1;  // one beyond each end now and then
      if (which == 0) v = 1 + random.pick(3000);
      const std::string vs = std::to_string(v);
      c.w += "var d = new Date(" + std::to_string(year) + ", " + fields + "); d." + kSetters[which][0] + "(" + vs +
             "); writeln(d, ' ', d.getYear(), ' ', d.getMonth(), ' ', d.getDate(), ' ', d.getHours(), ' ', "
             "d.getMinutes(), ' ', d.getSeconds(), ' ', d.getMilliseconds(), ' ', Date.parse(d.toLocaleString()) == "
             "d.getTime(), ' ', d - new Date(d.getTime() - 86400000))\n";
      // The reference sets the field on a copy and reads it back. JavaScript carries an excess
      // over, so setting day 31 in April gives the first of May; the field then reads 1 instead of
      // 31, and the unchanged date is expected. The last value is one day in milliseconds.
      c.j += "{ const t = Date.UTC(" + std::to_string(fullYear) + ", " + fields +
             "); const d = new Date(t); d.setUTCFullYear(" + std::to_string(fullYear) +
             "); const e = new Date(d.getTime()); e.setUTC" + kSetters[which][1] + "(" + vs +
             "); const back = e.getUTC" + kSetters[which][1] + "(); const f = back === " + vs +
             " ? e : d; WRITELN([UTCTEXT(f.getTime()), ' ', f.getUTCFullYear(), ' ', f.getUTCMonth(), ' ', "
             "f.getUTCDate(), ' ', f.getUTCHours(), ' ', f.getUTCMinutes(), ' ', f.getUTCSeconds(), ' ', "
             "f.getUTCMilliseconds(), ' ', true, ' ', 86400000]); }\n";
    }
    programs.push_back(c);
  }
  const std::vector<std::string> reference = RunReference(node, programs);
  ASSERT_EQ(reference.size(), programs.size());
  // The local offset is computed once per process: the comparison runs in a child process of its own
  // with local time set to UTC.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style starts the test program anew and repeats this test up to this point,
  // which works because the programs come from a fixed seed. No script may run earlier in the
  // test, or the local offset would be settled before TZ is set. The exit code is 0 only when the
  // zone took effect and no program differed.
  EXPECT_EXIT(
      {
        setenv("TZ", "UTC0", 1);
        tzset();
        std::exit(LocalTimeIsUtc() && CompareLineByLine(programs, reference, stderr) == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Interrupts a script every so many statements (a cut loop increment makes an endless loop): the
// machine asks its debugger interface whether to go on, and the capturing one says no.
class InterruptingHook : public WuxHook {
public:
  InterruptingHook(WuxVM* vm, int period) : WuxHook(vm, period) {}
  // The answer comes from CapturingIde::askContinue, whose continueAnswer is 0 unless a test
  // changes it.
  WuxStatus run() override { return getVM()->checkInterruption(); }
};

// Broken programs: the random programs with pieces cut out, doubled or swapped end in compile errors
// or runtime errors of the catalogue, never in a crash, and the machine runs a sound program after them.
TEST_F(ScriptSweepTest, MutatedProgramsEndInNamedErrors) {
  const int kPrograms = std::getenv("WUX_SWEEP_MUTANTS") ? std::atoi(std::getenv("WUX_SWEEP_MUTANTS")) : 1000;
  collectAtMachineEnd();
  NumberTexts random(5);
  int failed = 0;
  for (int i = 0; i < kPrograms; ++i) {
    // Just the script text is used, so this test runs without Node. The seeds start at 100000,
    // away from those the comparison takes by default.
    std::string text = Generator(static_cast<uint64_t>(i) + 100000).program().w;
    for (int m = 1 + random.pick(3); m > 0; --m) {
      const size_t at = static_cast<size_t>(random.pick(static_cast<int>(text.size())));
      // A piece of 1 to 12 bytes, cut short at the end of the text. Three cuts remove at most 36
      // bytes, far less than the fixed opening of a program, so the text does not become empty and
      // pick() gets a positive range.
      const size_t length = std::min(text.size() - at, static_cast<size_t>(1 + random.pick(12)));
      switch (random.pick(3)) {
        case 0:
          text.erase(at, length);
          break;
        case 1:
          text.insert(at, text.substr(at, length));
          break;
        default: {
          // The piece is copied to another place and also stays where it was.
          const size_t to = static_cast<size_t>(random.pick(static_cast<int>(text.size())));
          text.insert(to, text.substr(at, length));
          break;
        }
      }
    }
    CapturingIde ide;
    WuxVM vm;
    vm.setIde(&ide);
    InterruptingHook stop(&vm, 200000);
    vm.addHook(&stop);
    ScriptRun r = RunScript(vm, ide, text);
    // The hook is a local declared after the machine and is destroyed before it, so it has to be
    // taken off first. The sound program below then runs without interruption.
    vm.removeHook(&stop);
    // A mutant may still be a valid program; nothing is demanded of its output then. One that
    // fails must end with the error status and a text.
    if (r.status != WUX_STAT_OK) {
      ++failed;
      EXPECT_EQ(r.status, WUX_STAT_ERROR) << text;
      EXPECT_FALSE(r.error.empty()) << text;
    }
    // Runs on the same machine, straight after the failure. RunScript has cleared the pending
    // exception and empties the captured output first, so anything but "2" points to state left
    // behind by the mutant.
    EXPECT_EQ(RunScript(vm, ide, "writeln(1 + 1)").output, "2\n") << text;
    vm.setIde(nullptr);
  }
  // Without a single failing mutant the checks above would not have been exercised.
  EXPECT_GT(failed, 0);
}

// Programs the sweep found printing something else than the reference, kept with what they print.
class SweepFindingsTest : public ScriptMachineTest {};

TEST_F(SweepFindingsTest, FoundProgramsPrintTheReferenceAnswer) {
  struct Case {
    const char* script;
    const char* output;
  };
  const Case cases[] = {
      // parseFloat reads the C library's spellings of infinity and NaN; the strict and the lenient
      // conversions of a string still know only digits and the names "Infinity" and "-Infinity".
      {"writeln(parseFloat('Infinity'), ' ', parseFloat('-Infinity'), ' ', parseFloat(' inf'), ' ', parseFloat('nan'))",
       "Infinity -Infinity Infinity NaN\n"},
      {"var v = 1 / 0; writeln(parseFloat(v++), ' ', parseFloat('' + -v))", "Infinity -Infinity\n"},
      {"writeln('Infinity' * 1, ' ', 'inf' * 1, ' ', ' Infinity' * 1, ' ', 'nan' * 1, ' ', '+8' * 1, ' ', ' 42' * 1)",
       "Infinity NaN NaN NaN 8 42\n"},
      {"writeln(Math.abs('-Infinity'), ' ', Math.abs('inf'), ' ', Math.abs('12'))", "Infinity NaN 12\n"},
  };
  for (const Case& c : cases) {
    // All cases share the fixture's one machine, so a case added here should not count on a
    // variable name being unused.
    ScriptRun r = run(c.script);
    EXPECT_EQ(r.output, c.output) << c.script;
    EXPECT_EQ(r.error, "") << c.script;
  }
}

}  // namespace script_sweep_test
