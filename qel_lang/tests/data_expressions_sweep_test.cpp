// Seeded random models whose data part computes integers, floats and strings, in the model and from
// a data file. Every value is read back twice, through the element table and through a
// post-processing block that prints it exactly (sign, integer mantissa and binary exponent), and both
// are compared with a reference computed here from the language's rules: integers exactly, floats by
// their bits (NaN as NaN), strings byte for byte. The expressions that must fail are checked for the
// named error of their rule. KIV_LARGE_TESTS=1 runs more and bigger models.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kivqel/private/element_table.h"
#include "kivqel/solution_getter.h"
#include "script_test_support.h"
#include "sweep_seeds.h"

namespace data_expressions_sweep {

constexpr std::int64_t MaxInt = 9007199254740991;

// Number texts convert to the correctly rounded double of all their digits (the C library's
// conversion in the "C" locale).
double decimalValue(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// A value of the reference: an integer, a number or a text; failed when the rule raises.
struct Value {
  enum Kind { Int, Num, Text } kind = Int;
  std::int64_t i = 0;
  double n = 0;
  std::string t;
  bool failed = false;
  // The largest magnitude a sum within the value added or subtracted, carried through negations,
  // products, quotients and functions: the rounding of a sum taken in another order is of its size.
  // An integer sum is exact, but its constant joins those of a float sum built over it.
  double scale = 0;
  double asNum() const { return kind == Int ? static_cast<double>(i) : n; }
};

// How far the language's value of a float may lie from the reference's (see closeEnough): none for a
// value that no sum went into, for an infinite one or for an integer.
double allowance(const Value& v) {
  return v.kind == Value::Num && v.scale > 0 && std::isfinite(v.n) ? 1e-12 * std::max(std::fabs(v.n), v.scale) : 0;
}

// The scale of a sum or difference of a and b, and of a product.
double sumScale(const Value& a, const Value& b) {
  return std::max({a.scale, b.scale, std::fabs(a.asNum()), std::fabs(b.asNum())});
}
double productScale(const Value& a, const Value& b) {
  const double s = std::max(a.scale * std::fabs(b.asNum()), b.scale * std::fabs(a.asNum()));
  return std::isfinite(s) ? s : 0;
}

Value intValue(std::int64_t v) {
  Value r;
  r.i = v;
  return r;
}
Value numValue(double v) {
  Value r;
  r.kind = Value::Num;
  r.n = v;
  return r;
}
Value failedValue() {
  Value r;
  r.failed = true;
  return r;
}
// Integer arithmetic: exact, failing outside -(2^53-1) .. 2^53-1.
Value boundedInt(double exact) {
  if (exact > static_cast<double>(MaxInt) || exact < -static_cast<double>(MaxInt)) return failedValue();
  return intValue(static_cast<std::int64_t>(exact));
}
Value checkedInt(__int128 exact) {
  if (exact > MaxInt || exact < -MaxInt) return failedValue();
  return intValue(static_cast<std::int64_t>(exact));
}

// The exact text the post-processing block prints for a number: sign, integer mantissa in two parts
// and binary exponent, so that equal texts mean equal doubles (NaN apart, zero without sign).
std::string exactText(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  std::string sign = v < 0 ? "-" : "";
  v = std::fabs(v);
  int e = 0;
  while (v != std::floor(v)) {
    v *= 2;
    ++e;
  }
  while (v >= 9007199254740992.0) {
    v /= 2;
    --e;
  }
  double hi = std::floor(v / 100000000);
  double lo = v - hi * 100000000;
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s%.0f:%.0f:%d", sign.c_str(), hi, lo, e);
  return buffer;
}

// The number an exact text stands for (NaN for another text).
double exactValue(const std::string& text) {
  if (text == "inf") return INFINITY;
  if (text == "-inf") return -INFINITY;
  long long hi = 0, lo = 0;
  int e = 0;
  const bool negative = text.rfind("-", 0) == 0;
  if (std::sscanf(text.c_str() + (negative ? 1 : 0), "%lld:%lld:%d", &hi, &lo, &e) != 3) return NAN;
  const double v = std::ldexp(static_cast<double>(hi * 100000000 + lo), -e);
  return negative ? -v : v;
}

// Products and quotients over linear expressions are formed by the modelling layer, which scales
// coefficients and distributes constants: a float built with them is compared within a relative
// 1e-12 of the larger of both values and the scale of its sums, every other value by its bits.
bool closeEnough(const std::string& got, const std::string& expected, double scale = 0) {
  const double a = exactValue(got), b = exactValue(expected);
  if (std::isnan(a) || std::isnan(b)) return false;
  if (std::isinf(a) || std::isinf(b)) return a == b;
  return std::fabs(a - b) <= 1e-12 * std::max({std::fabs(a), std::fabs(b), scale});
}

const char* const ExactFunction = R"js(function ex(v) {
  if (v != v) return "nan";
  if (v == Infinity) return "inf";
  if (v == -Infinity) return "-inf";
  var s = "";
  if (v < 0) { s = "-"; v = -v; }
  var e = 0;
  while (v != Math.floor(v)) { v = v * 2; e = e + 1; }
  while (v >= 9007199254740992) { v = v / 2; e = e - 1; }
  var hi = Math.floor(v / 100000000);
  var lo = v - hi * 100000000;
  return s + hi + ":" + lo + ":" + e;
}
)js";

// Texts with non-ASCII characters (two-, three- and four-byte sequences) and prefixes of each other.
const char* const Texts[] = {"",
                             "a",
                             "ab",
                             "abc",
                             "b",
                             "h\xc3\xa9llo",
                             "\xc3\xa9",
                             "llo",
                             "\xe2\x82\xac"
                             "5",
                             "\xe2\x82\xac",
                             "z\xf0\x9f\x99\x82z",
                             "\xf0\x9f\x99\x82",
                             "Zeta",
                             "zeta",
                             "12",
                             "-7",
                             "maxint",
                             "3.25",
                             "1e3",
                             "-Infinity"};

// Counts characters as the current locale does when it has multi-byte characters, else bytes.
std::int64_t textLength(const std::string& t) {
  if (MB_CUR_MAX == 1) return static_cast<std::int64_t>(t.size());
  std::int64_t count = 0;
  for (unsigned char c : t)
    if ((c & 0xc0) != 0x80) ++count;
  return count;
}
std::int64_t textPosition(const std::string& t, const std::string& pattern) {
  size_t k = t.find(pattern);
  if (k == std::string::npos) return -1;
  if (MB_CUR_MAX == 1) return static_cast<std::int64_t>(k);
  return textLength(t.substr(0, k + 1)) - 1;
}

// Builds one random expression of a type with its reference value.
class Generator {
public:
  explicit Generator(std::uint64_t seed) : random_(seed) {}

  struct Datum {
    std::string name, declaration, data;
    Value value;
  };
  std::vector<Datum> data;

  // The data elements read from the file: integers within the file's 32-bit range and maxint,
  // numbers and texts.
  void makeData() {
    for (int k = 0; k < 4; ++k) {
      Datum d;
      d.name = "di" + std::to_string(k);
      d.declaration = "int " + d.name + " = ...;";
      std::int64_t v = k == 0 ? MaxInt : pick(4) == 0 ? pickIn(-2147483648LL, 2147483647LL) : pickIn(-20, 20);
      d.data = d.name + " = " + (k == 0 ? std::string("maxint") : std::to_string(v)) + ";";
      d.value = intValue(v);
      data.push_back(d);
    }
    for (int k = 0; k < 3; ++k) {
      Datum d;
      d.name = "df" + std::to_string(k);
      d.declaration = "float " + d.name + " = ...;";
      std::string text = k == 0 && pick(3) == 0 ? "infinity" : numberLiteral();
      d.data = d.name + " = " + text + ";";
      d.value = numValue(text == "infinity" ? INFINITY : decimalValue(text));
      data.push_back(d);
    }
    for (int k = 0; k < 2; ++k) {
      Datum d;
      d.name = "ds" + std::to_string(k);
      d.declaration = "string " + d.name + " = ...;";
      std::string text = Texts[pick(std::size(Texts))];
      d.data = d.name + " = \"" + text + "\";";
      d.value.kind = Value::Text;
      d.value.t = text;
      data.push_back(d);
    }
  }

  // An expression of the type ('i' integer, 'f' float, 'b' boolean as integer, 's' text) whose
  // reference does not fail; depth bounds the nesting.
  // A NaN is never a value: a node whose bound is NaN has none, so NaN is left out of the sweep.
  std::string make(char type, int depth, Value& value) {
    const bool undecided = undecided_;
    for (;;) {
      std::string text = attempt(type, depth, value);
      if (!value.failed && !(value.kind == Value::Num && std::isnan(value.n))) return text;
      undecided_ = undecided;
    }
  }

  // Whether an expression made since the last clearUndecided holds a comparison or a function that
  // the rounding of a sum, within its allowance, may decide otherwise in the language than here.
  bool undecided() const { return undecided_; }
  void clearUndecided() { undecided_ = false; }

  // f of a value the language may hold within an allowance of the reference's (a sum taken in another
  // order): the result's scale covers f over that allowance. Where f leaves its domain or its finite
  // values within it, or steps within an allowance below 1 (step, when given, names f's piece of a
  // value), the result is undecided.
  template <class F>
  Value through(const Value& a, F f, double (*step)(double) = nullptr) {
    const double y = a.asNum(), r = f(y), d = allowance(a);
    Value v = numValue(r);
    if (d == 0) return v;
    const double lo = f(y - d), hi = f(y + d);
    const double deviation = std::max(std::fabs(lo - r), std::fabs(hi - r)) * 1e12;
    const bool steps = step && step(y - d) != step(y + d) && d < 1;
    if (steps || (std::isinf(r) ? !(lo == r && hi == r) : !std::isfinite(deviation)))
      undecided_ = true;
    else if (std::isfinite(r))
      v.scale = deviation;
    return v;
  }

private:
  std::uint64_t pick(std::uint64_t n) { return random_() % n; }
  std::int64_t pickIn(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(random_() % static_cast<std::uint64_t>(hi - lo + 1));
  }

  std::string numberLiteral() {
    std::string text;
    int intDigits = static_cast<int>(pick(12)), fracDigits = static_cast<int>(pick(4) == 0 ? 1 + pick(22) : pick(6));
    for (int i = 0; i < std::max(intDigits, 1); ++i) text += static_cast<char>('0' + pick(10));
    text += ".";
    for (int i = 0; i < fracDigits; ++i) text += static_cast<char>('0' + pick(10));
    if (fracDigits == 0) text += "5";
    if (pick(4) == 0) text += "e" + std::string(pick(2) ? "-" : "") + std::to_string(pick(40));
    return text;
  }

  std::string intLiteral(Value& v) {
    static const std::int64_t edges[] = {MaxInt, MaxInt - 1, 4503599627370496, 2147483647, 2147483648, 0, 1, 3};
    std::int64_t x = pick(3) == 0 ? edges[pick(std::size(edges))] : pickIn(-30, 30);
    v = intValue(x);
    if (x == MaxInt && pick(2)) return "maxint";
    return x < 0 ? "(" + std::to_string(x) + ")" : std::to_string(x);
  }

  std::string ref(char type, Value& v) {
    std::vector<const Datum*> of;
    for (const Datum& d : data)
      if (d.name[1] == (type == 'i' ? 'i' : type == 'f' ? 'f' : 's')) of.push_back(&d);
    const Datum* d = of[pick(of.size())];
    v = d->value;
    return d->name;
  }

  std::string attempt(char type, int depth, Value& v) {
    v = Value();
    bool leaf = depth <= 0 || pick(4) == 0;
    switch (type) {
      case 'i':
        return leaf ? (pick(2) ? intLiteral(v) : ref('i', v)) : intNode(depth - 1, v);
      case 'f':
        if (leaf) {
          if (pick(6) == 0) {
            v = numValue(INFINITY);
            return "infinity";
          }
          if (pick(2)) return ref('f', v);
          std::string text = numberLiteral();
          v = numValue(decimalValue(text));
          return text;
        }
        return floatNode(depth - 1, v);
      case 'b':
        return boolNode(depth, v);
      default:
        if (leaf || pick(2)) {
          if (pick(2)) return ref('s', v);
          v.kind = Value::Text;
          v.t = Texts[pick(std::size(Texts))];
          return "\"" + v.t + "\"";
        }
        return conditional('s', depth - 1, v);
    }
  }

  std::string conditional(char type, int depth, Value& v) {
    Value c, a, b;
    std::string tc = make('b', depth, c), ta = make(type, depth, a), tb = make(type, depth, b);
    v = c.i != 0 ? a : b;
    // Two integer branches make an integer conditional; a float one makes both floats.
    if (type == 'f' && (a.kind != Value::Int || b.kind != Value::Int)) {
      const double scale = v.scale;
      v = numValue(v.asNum());
      v.scale = scale;
    }
    return "(" + tc + " ? " + ta + " : " + tb + ")";
  }

  std::string intNode(int depth, Value& v) {
    Value a, b, c;
    switch (pick(16)) {
      case 0: {
        std::string l = make('i', depth, a), r = make('i', depth, b);
        v = checkedInt(static_cast<__int128>(a.i) + b.i);
        v.scale = sumScale(a, b);
        return "(" + l + " + " + r + ")";
      }
      case 1: {
        std::string l = make('i', depth, a), r = make('i', depth, b);
        v = checkedInt(static_cast<__int128>(a.i) - b.i);
        v.scale = sumScale(a, b);
        return "(" + l + " - " + r + ")";
      }
      case 2: {
        std::string l = make('i', depth, a), r = make('i', depth, b);
        v = checkedInt(static_cast<__int128>(a.i) * b.i);
        v.scale = productScale(a, b);
        return "(" + l + " * " + r + ")";
      }
      case 3:
      case 4: {
        std::string l = make('i', depth, a), r = make('i', depth, b);
        if (b.i == 0) return v = failedValue(), "";
        bool div = pick(2);
        v = intValue(div ? a.i / b.i : a.i % b.i);
        return "(" + l + (div ? " div " : pick(2) ? " mod " : " % ") + r + ")";
      }
      case 5: {
        std::string l = make('i', depth, a);
        v = intValue(-a.i);
        v.scale = a.scale;
        return "(-" + l + ")";
      }
      case 6: {
        std::string l = make('i', depth, a), r = make('i', depth, b), s = make('i', depth, c);
        bool min = pick(2);
        v = intValue(min ? std::min({a.i, b.i, c.i}) : std::max({a.i, b.i, c.i}));
        return std::string(min ? "minl(" : "maxl(") + l + ", " + r + ", " + s + ")";
      }
      case 7: {
        std::string f = make('f', depth, a);
        double x = a.asNum();
        if (!(std::isfinite(x) && std::fabs(x) <= static_cast<double>(MaxInt) && x == std::trunc(x)))
          return v = failedValue(), "";
        v = intValue(static_cast<std::int64_t>(x));
        return "ftoi(" + f + ")";
      }
      case 8:
        return conditional('i', depth, v);
      case 9:
        return aggregate(true, depth, v);
      case 10: {
        std::int64_t lo = pickIn(-5, 10), hi = pickIn(-5, 15), m = pickIn(1, 4), r = pickIn(0, 3);
        std::int64_t n = 0;
        for (std::int64_t i = lo; i <= hi; ++i)
          if (i % m == r) ++n;
        v = intValue(n);
        return "card({i | i in " + std::to_string(lo) + ".." + std::to_string(hi) + ": i mod " + std::to_string(m) +
               " == " + std::to_string(r) + "})";
      }
      case 11: {
        std::string s = make('s', depth, a);
        v = intValue(textLength(a.t));
        return "length(" + s + ")";
      }
      case 12: {
        std::string s = make('s', depth, a), p = make('s', depth, b);
        v = intValue(textPosition(a.t, b.t));
        return "matchAt(" + s + ", " + p + ")";
      }
      case 13: {
        static const char* const words[] = {"12", "-7", "maxint", "0", "2147483648"};
        std::string w = words[pick(std::size(words))];
        v = intValue(w == "maxint" ? MaxInt : std::stoll(w));
        return "intValue(\"" + w + "\")";
      }
      case 14: {
        std::string s = make('i', depth, a);
        v = intValue(a.i < 0 ? -a.i : a.i);
        return "ftoi(abs(" + s + "))";
      }
      default:
        return boolNode(depth, v);
    }
  }

  std::string floatNode(int depth, Value& v) {
    Value a, b;
    auto operand = [&](Value& x) { return make(pick(3) == 0 ? 'i' : 'f', depth, x); };
    switch (pick(17)) {
      case 0:
      case 1:
      case 2:
      case 3: {
        static const char ops[] = {'+', '-', '*', '/'};
        char op = ops[pick(4)];
        std::string l = operand(a), r = operand(b);
        if (a.kind == Value::Int && b.kind == Value::Int && op != '/') {
          __int128 e = op == '+'   ? static_cast<__int128>(a.i) + b.i
                       : op == '-' ? static_cast<__int128>(a.i) - b.i
                                   : static_cast<__int128>(a.i) * b.i;
          // Both integers: the integer operator, whose result stays an integer.
          v = checkedInt(e);
          v.scale = op == '*' ? productScale(a, b) : sumScale(a, b);
        } else {
          double x = a.asNum(), y = b.asNum();
          if (op == '/' && x == 0 && y == 0) return v = failedValue(), "";
          // The sign of a zero divisor counts on data only: a node divides by 0 as by +0.
          if (op == '/' && y == 0 && std::signbit(y)) return v = failedValue(), "";
          // An infinite factor is distributed over the terms of a linear expression, where a zero
          // term makes it NaN: infinite products and quotients are left out.
          if ((op == '*' || op == '/') && (std::isinf(x) || std::isinf(y))) return v = failedValue(), "";
          v = numValue(op == '+' ? x + y : op == '-' ? x - y : op == '*' ? x * y : x / y);
          v.scale = op == '+' || op == '-' ? sumScale(a, b) : op == '*' ? productScale(a, b) : a.scale / std::fabs(y);
          if (!std::isfinite(v.scale)) v.scale = 0;
        }
        return "(" + l + " " + op + " " + r + ")";
      }
      case 4: {
        std::string l = operand(a), r = operand(b);
        double x = a.asNum(), y = b.asNum();
        if (x < 0 && std::fabs(std::round(y) - y) > 0) return v = failedValue(), "";
        // Over the allowance of the base, and then of the exponent.
        v = through(a, [y](double base) { return std::pow(base, y); });
        v.scale = std::max(v.scale, through(b, [x](double exponent) { return std::pow(x, exponent); }).scale);
        return std::string(pick(2) ? "pow(" + l + ", " + r + ")" : "(" + l + " ^ " + r + ")");
      }
      case 5:
      case 6:
      case 7: {
        static const char* const names[] = {"sqrt", "exp", "ln", "abs", "floor", "ceil", "round", "frac"};
        std::string name = names[pick(std::size(names))];
        std::string x = operand(a);
        // The square root of a negative number is NaN on data and no value on an expression.
        if (name == "sqrt" && a.asNum() < 0) return v = failedValue(), "";
        // Floor, ceiling and rounding are their own pieces; the fraction's piece is its integer part.
        const auto floorOf = [](double y) { return std::floor(y); };
        const auto ceilOf = [](double y) { return std::ceil(y); };
        const auto roundOf = [](double y) { return std::floor(y + 0.5); };
        if (name == "sqrt")
          v = through(a, [](double y) { return std::pow(y, 0.5); });
        else if (name == "exp")
          v = through(a, [](double y) { return std::exp(y); });
        else if (name == "ln")
          v = through(a, [](double y) { return std::log(y); });
        else if (name == "abs")
          v = through(a, [](double y) { return std::fabs(y); });
        else if (name == "floor")
          v = through(a, floorOf, floorOf);
        else if (name == "ceil")
          v = through(a, ceilOf, ceilOf);
        else if (name == "round")
          v = through(a, roundOf, roundOf);
        else
          v = through(
              a, [](double y) { return y >= 0 ? y - std::floor(y) : std::ceil(y) - y; },
              [](double y) { return y >= 0 ? std::floor(y) : std::ceil(y); });
        return name + "(" + x + ")";
      }
      case 8: {
        std::string x = operand(a);
        auto truncated = [](double y) {
          return std::isnan(y)                      ? 0
                 : y < -static_cast<double>(MaxInt) ? -static_cast<double>(MaxInt)
                 : y > static_cast<double>(MaxInt)  ? static_cast<double>(MaxInt)
                                                    : std::trunc(y);
        };
        v = through(a, truncated, truncated);
        return "trunc(" + x + ")";
      }
      case 9: {
        std::string l = make('f', depth, a), r = operand(b);
        bool min = pick(2);
        double x = a.asNum(), y = b.asNum();
        if (a.kind == Value::Int && b.kind == Value::Int) {
          v = intValue(min ? std::min(a.i, b.i) : std::max(a.i, b.i));
        } else {
          v = numValue(min ? std::min(x, y) : std::max(x, y));
          v.scale = std::max(a.scale, b.scale);
        }
        return std::string(min ? "minl(" : "maxl(") + l + ", " + r + ")";
      }
      case 10:
        return conditional('f', depth, v);
      case 11:
        return aggregate(false, depth, v);
      case 12: {
        static const char* const words[] = {"3.25", "-Infinity",           "infinity", "1e3", "0.1",
                                            "-0.5", "12345678901234567891"};
        std::string w = words[pick(std::size(words))];
        v = numValue(w == "-Infinity" ? -INFINITY : w == "infinity" ? INFINITY : decimalValue(w));
        return "floatValue(\"" + w + "\")";
      }
      case 13: {
        std::string x = operand(a);
        v = a.kind == Value::Int ? intValue(-a.i) : numValue(-a.asNum());
        v.scale = a.scale;
        return "(-" + x + ")";
      }
      default: {
        std::string x = make('i', depth, a);
        v = numValue(static_cast<double>(a.i));
        v.scale = a.scale;
        return "(" + x + " + 0.0)";
      }
    }
  }

  // Integer or float aggregates over a range, filtered or not, possibly empty.
  std::string aggregate(bool integer, int depth, Value& v) {
    Value c;
    std::string tc = make('i', depth, c);
    std::int64_t lo = pickIn(-4, 6), hi = pickIn(-4, 8), m = pickIn(1, 3), r = pickIn(0, 2);
    bool filtered = pick(2);
    static const char* const ops[] = {"sum", "prod", "min", "max"};
    int op = static_cast<int>(pick(4));
    double scale = integer ? 1 : 0.5;
    std::string term = integer ? "(i + " + tc + ")" : "(i * 0.5 + " + tc + ")";
    __int128 isum = 0, iprod = 1;
    std::int64_t imin = MaxInt, imax = -MaxInt;
    double fsum = 0, fprod = 1, fmin = INFINITY, fmax = -INFINITY;
    // A float term adds i * 0.5 to a constant the language may hold beside parts and add last: the
    // scales of its sums, carried through the aggregate as through the binary operators.
    double sumScaleOf = 0, prodScaleOf = 0, extremeScale = 0;
    bool failed = false;
    for (std::int64_t i = lo; i <= hi; ++i) {
      if (filtered && i % m != r) continue;
      if (integer) {
        Value t = checkedInt(static_cast<__int128>(i) + c.i);
        if (t.failed) return v = failedValue(), "";
        isum += t.i;
        if (isum > MaxInt || isum < -MaxInt) failed = true;
        iprod *= t.i;
        if (iprod > MaxInt || iprod < -MaxInt) {
          if (op == 1) return v = failedValue(), "";
          iprod = 0;
        }
        imin = std::min(imin, t.i);
        imax = std::max(imax, t.i);
      } else {
        double t = static_cast<double>(i) * scale + static_cast<double>(c.i);
        const double termScale = sumScale(numValue(static_cast<double>(i) * scale), c);
        sumScaleOf = std::max({sumScaleOf, termScale, std::fabs(fsum), std::fabs(fsum + t)});
        prodScaleOf = std::max(prodScaleOf * std::fabs(t), termScale * std::fabs(fprod));
        extremeScale = std::max(extremeScale, termScale);
        fsum += t;
        fprod *= t;
        fmin = std::min(fmin, t);
        fmax = std::max(fmax, t);
      }
    }
    if (integer) {
      if (op == 0 && failed) return v = failedValue(), "";
      v = intValue(op == 0   ? static_cast<std::int64_t>(isum)
                   : op == 1 ? static_cast<std::int64_t>(iprod)
                   : op == 2 ? imin
                             : imax);
    } else {
      v = numValue(op == 0 ? fsum : op == 1 ? fprod : op == 2 ? fmin : fmax);
      v.scale = op == 0 ? sumScaleOf : op == 1 ? prodScaleOf : extremeScale;
      if (!std::isfinite(v.scale)) v.scale = 0;
    }
    std::string range = "i in " + std::to_string(lo) + ".." + std::to_string(hi);
    if (filtered) range += ": i mod " + std::to_string(m) + " == " + std::to_string(r);
    return "(" + std::string(ops[op]) + "(" + range + ") " + term + ")";
  }

  // A comparison or connective, valued 1 or 0.
  std::string boolNode(int depth, Value& v) {
    Value a, b;
    static const char* const ops[] = {"==", "!=", "<", "<=", ">", ">="};
    int op = static_cast<int>(pick(6));
    auto compare = [&](int c) {
      return op == 0 ? c == 0 : op == 1 ? c != 0 : op == 2 ? c < 0 : op == 3 ? c <= 0 : op == 4 ? c > 0 : c >= 0;
    };
    std::string text;
    switch (depth <= 0 ? 0 : pick(5)) {
      case 0:
      case 1: {
        // Integers and floats compared as numbers.
        std::string l = make(pick(2) ? 'i' : 'f', depth - 1, a), r = make(pick(2) ? 'i' : 'f', depth - 1, b);
        double x = a.asNum(), y = b.asNum();
        // A float compared with a value within the allowances of both, and of the constant of one
        // side that the language moves into the other's bound, where it is rounded: either result.
        const double tie = allowance(a) + allowance(b) + 1e-12 * std::max(a.scale, b.scale);
        if ((a.kind == Value::Num || b.kind == Value::Num) && tie > 0 && std::fabs(x - y) <= tie) undecided_ = true;
        bool truth = op == 0   ? x == y
                     : op == 1 ? x != y
                     : op == 2 ? x < y
                     : op == 3 ? x <= y
                     : op == 4 ? x > y
                               : x >= y;
        v = intValue(truth);
        return "(" + l + " " + ops[op] + " " + r + ")";
      }
      case 2: {
        std::string l = make('s', depth - 1, a), r = make('s', depth - 1, b);
        v = intValue(compare(std::strcmp(a.t.c_str(), b.t.c_str())));
        return "(" + l + " " + ops[op] + " " + r + ")";
      }
      case 3: {
        std::string l = boolNode(depth - 1, a), r = boolNode(depth - 1, b);
        bool both = pick(2);
        v = intValue(both ? (a.i && b.i) : (a.i || b.i));
        return "(" + l + (both ? " && " : " || ") + r + ")";
      }
      default: {
        std::string l = boolNode(depth - 1, a);
        v = intValue(!a.i);
        return "(!" + l + ")";
      }
    }
  }

  std::mt19937_64 random_;
  bool undecided_ = false;
};

class DataExpressionsSweepTest : public KivQelScriptTest {
protected:
  struct Element {
    std::string name, text;
    char type;
    Value value;
    // Other values the rules allow (NaN: none).
    double alternative = NAN;
    double reciprocal = NAN;
    // Whether the rounding of a sum may decide the value otherwise (Generator::undecided): then only
    // its kind and its print are checked.
    bool undecided = false;
  };

  // A declaration of a table of hand-computed values: its type ("int", "dexpr int", ...), its
  // expression and its value (ignored for an overflow).
  struct Declared {
    const char* type;
    const char* expression;
    double value;
  };

  // The elements in range make one model between head and tail, each printed exactly by the
  // post-processing block; each overflow is a model of its own, which must report
  // "Integer overflow." and print no value.
  void expectValuesAndOverflows(const std::string& head, const std::string& tail, const std::vector<Declared>& inRange,
                                const std::vector<Declared>& overflows) {
    std::string model = head, print;
    for (std::size_t k = 0; k < inRange.size(); ++k) {
      const std::string name = "a" + std::to_string(k);
      model += std::string(inRange[k].type) + " " + name + " = " + inRange[k].expression + ";\n";
      print += "  writeln(\"" + name + " \" + ex(" + name + "));\n";
    }
    model += tail + "execute {\n" + ExactFunction + print + "}\n";
    const std::string out = run(model);
    {
      SCOPED_TRACE(model + "--- output\n" + out);
      for (std::size_t k = 0; k < inRange.size(); ++k)
        EXPECT_NE(out.find("a" + std::to_string(k) + " " + exactText(inRange[k].value) + "\n"), std::string::npos)
            << inRange[k].type << " " << inRange[k].expression;
      EXPECT_EQ(out.find("ERROR"), std::string::npos);
    }
    for (const Declared& c : overflows) {
      const std::string text = head + c.type + " a = " + c.expression + ";\n" + tail + "execute {\n" + ExactFunction +
                               "  writeln(\"a \" + ex(a));\n}\n";
      const std::string got = run(text);
      EXPECT_NE(got.find("Integer overflow."), std::string::npos) << c.type << " " << c.expression << "\n" << got;
      const bool printed = got.rfind("a ", 0) == 0 || got.find("\na ") != std::string::npos;
      EXPECT_FALSE(printed) << c.type << " " << c.expression << "\n" << got;
    }
  }

  // expectValuesAndOverflows over di0 = maxint and decision variables y and z fixed at 1 and 3.
  void expectFactoredValues(const std::vector<Declared>& inRange, const std::vector<Declared>& overflows) {
    dataText_ = "di0 = maxint;\n";
    expectValuesAndOverflows("int di0 = ...;\ndvar int y in 1..1;\ndvar int z in 3..3;\n",
                             "dvar float x in 0..1;\nminimize x;\nsubject to { x >= y + z - 4; }\n", inRange,
                             overflows);
  }

  // The expected value as the exact text both read-backs are compared with.
  static std::string expectedText(const Element& e) {
    if (e.type == 's') return "\"" + e.value.t + "\"";
    if (e.type == 'f') return exactText(e.value.asNum());
    return exactText(static_cast<double>(e.value.i));
  }

  // One random model of count elements: compares both read-backs of every element with the
  // reference.
  void sweepOne(std::uint64_t seed, int count, int depth) {
    Generator g(seed);
    g.makeData();
    std::string model, data;
    for (const Generator::Datum& d : g.data) {
      model += d.declaration + "\n";
      data += d.data + "\n";
    }
    std::vector<Element> elements;
    static const char types[] = {'i', 'f', 'b', 's'};
    for (int k = 0; k < count; ++k) {
      Element e;
      e.type = types[k % 4];
      e.name = "e" + std::to_string(k);
      g.clearUndecided();
      e.text = g.make(e.type, depth, e.value);
      if (k % 8 == 5) {
        // A logarithm of base 10 or 2 computes on data in single precision, and on an expression
        // (one the loader does not fold to a constant) as a natural logarithm divided by that of
        // the base: either rule is accepted, of a positive operand.
        while (!(e.value.asNum() > 0)) {
          g.clearUndecided();
          e.text = g.make('f', depth, e.value);
        }
        const bool ten = k % 16 == 5;
        const double x = e.value.asNum();
        // Of an operand within an allowance, the allowance of the logarithm over it.
        const Value logarithm =
            g.through(e.value, [ten](double y) { return std::log(y) / std::log(ten ? 10.0 : 2.0); });
        e.text = std::string(ten ? "log(" : "lg(") + e.text + ")";
        e.value = numValue(ten ? static_cast<double>(std::log10(static_cast<float>(x)))
                               : std::log(static_cast<double>(static_cast<float>(x))) / std::log(2.0));
        e.alternative = std::log(x) / std::log(ten ? 10.0 : 2.0);
        // A logarithm folded to a constant term is divided by scaling with the reciprocal.
        e.reciprocal = std::log(x) * (1 / std::log(ten ? 10.0 : 2.0));
        e.value.scale = logarithm.scale;
      }
      e.undecided = g.undecided();
      elements.push_back(e);
      model += std::string(e.type == 'f'   ? "float "
                           : e.type == 's' ? "string "
                                           : "int ") +
               e.name + " = " + e.text + ";\n";
    }
    model += "dvar float x in 0..1;\nminimize x;\nsubject to { x >= 0; }\nexecute {\n";
    model += ExactFunction;
    for (const Element& e : elements)
      model += e.type == 's' ? "  writeln(\"" + e.name + " \\\"\" + " + e.name + " + \"\\\"\");\n"
                             : "  writeln(\"" + e.name + " \" + ex(" + e.name + "));\n";
    model += "}\n";
    dataText_ = data;
    const std::string out = run(model);
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + model + "--- data\n" + data + "--- output\n" + out);
    // The printed lines by element name (the handler's reports are other lines).
    std::map<std::string, std::string> printed;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      size_t space = line.find(' ');
      if (line.rfind("e", 0) == 0 && space != std::string::npos)
        printed[line.substr(0, space)] = line.substr(space + 1);
    }
    KivQelElementTable* table = models_.back()->getElementTable();
    ASSERT_NE(table, nullptr);
    for (const Element& e : elements) {
      const std::string expected = expectedText(e);
      // The element table.
      std::string got;
      try {
        const KivQelValue& v = table->get(e.name.c_str());
        if (v.getKind() == KivQelValue::Integer)
          got = exactText(static_cast<double>(v.getInt()));
        else if (v.getKind() == KivQelValue::Number)
          got = exactText(v.getNum());
        else if (v.getKind() == KivQelValue::Text)
          got = "\"" + std::string(v.getText()) + "\"";
        else
          got = "(object)";
        if (e.type != 'f' && e.type != 's') {
          EXPECT_EQ(v.getKind(), KivQelValue::Integer) << e.name << " = " << e.text;
          if (v.getKind() == KivQelValue::Integer && !e.undecided) {
            EXPECT_EQ(v.getInt(), e.value.i) << e.name << " = " << e.text;
          }
        }
      } catch (const KivException& x) {
        got = std::string("raised ") + x.getMessage();
      }
      const std::string other = std::isnan(e.alternative) ? expected : exactText(e.alternative);
      const std::string third = std::isnan(e.reciprocal) ? expected : exactText(e.reciprocal);
      // Sums too: a linear expression adds the constants of what it absorbs before the value of its
      // other parts, in another order than the text's.
      const bool loose =
          e.type == 'f' && (e.text.find(" * ") != std::string::npos || e.text.find(" / ") != std::string::npos ||
                            e.text.find(" ^ ") != std::string::npos || e.text.find("pow(") != std::string::npos ||
                            e.text.find(" + ") != std::string::npos || e.text.find(" - ") != std::string::npos);
      auto allowed = [&](const std::string& text) {
        return text == other || text == third ||
                       (loose &&
                        (closeEnough(text, expected, e.value.scale) || closeEnough(text, other, e.value.scale)))
                   ? expected
                   : text;
      };
      if (e.undecided) {
        EXPECT_EQ(got.rfind("raised ", 0), std::string::npos) << e.name << " = " << e.text << ": " << got;
        EXPECT_TRUE(printed.count(e.name)) << "no line for " << e.name << " = " << e.text;
        continue;
      }
      got = allowed(got);
      EXPECT_EQ(got, expected) << e.name << " = " << e.text;
      // The printed line.
      auto line = printed.find(e.name);
      if (line == printed.end())
        ADD_FAILURE() << "no line for " << e.name << " = " << e.text;
      else
        EXPECT_EQ(allowed(line->second), expected) << e.name << " = " << e.text;
    }
  }
};

bool large() { return std::getenv("KIV_LARGE_TESTS") != nullptr; }

// Values at the integer limits and the named errors of the rules, one element per model (a failing
// element stops the generation). Each case reads the element back through the table and the print.
TEST_F(DataExpressionsSweepTest, LimitsAndNamedErrors) {
  struct Case {
    const char* declaration;
    double value;
    const char* error;           // the error reported first, or null for the value
    const char* data = nullptr;  // the data file, when the declaration reads one
  } cases[] = {
      // A sum with a bound operand at the limit is that exact value, not a range up to the limit.
      {"int a = max(i in 1..1) (i + (min(j in 1..0) j) - 3);", static_cast<double>(MaxInt - 2), nullptr},
      {"int a = max(i in 1..2) (-i + (min(j in 1..0) j));", static_cast<double>(MaxInt - 1), nullptr},
      {"int a = min(i in 1..2) ((max(j in 1..0) j) + i);", static_cast<double>(-MaxInt + 1), nullptr},
      {"int a = maxint - 1;", static_cast<double>(MaxInt - 1), nullptr},
      {"int a = -maxint;", static_cast<double>(-MaxInt), nullptr},
      // An integer product beyond the limits overflows like the binary product.
      {"int a = prod(i in 1..30) i;", 0, "*** ERROR at 1:9-27 m.mod: Integer overflow."},
      {"int a = prod(i in 1..19) i;", 0, "*** ERROR at 1:9-27 m.mod: Integer overflow."},
      {"int a = prod(i in 1..18) i;", 6402373705728000.0, nullptr},
      {"int a = prod(i in 1..17) i;", 355687428096000.0, nullptr},
      {"int a = prod(i in -1..1) (i * maxint);", 0, nullptr},
      // Float arithmetic over integer expressions does not overflow as integers.
      {"float a = 4e15 * maxl(3, 2);", 1.2e16, nullptr},
      {"float a = maxl(3, 2) + 9007199254740991.0;", 9007199254740994.0, nullptr},
      {"float a = (maxint + 0.0) * intValue(\"-7\");", -63050394783186936.0, nullptr},
      {"float a = 4e15 - (-maxl(3, 2)) * 4e15;", 1.6e16, nullptr},
      // The integer value of "trunc" is a float operand: float arithmetic, no integer overflow.
      {"float a = trunc(26.0) * maxint;", 26.0 * 9007199254740991.0, nullptr},
      {"float a = trunc(2.5) + maxint;", 9007199254740993.0, nullptr},
      // Constant factors of a product of integers combine only where their product is one.
      {"int a = 3 * (intValue(\"0\") * maxint);", 0, nullptr},
      {"int a = 3 * (intValue(\"1\") * maxint);", 0, "*** ERROR"},
      // The logarithm of an expression bound to 0 is -infinity, as of the data 0.
      {"float a = ln(sum(i in 1..0) 1.5);", -INFINITY, nullptr},
      {"float a = ln(0);", -INFINITY, nullptr},
      {"int a = (matchAt(\"-Infinity\", (6.5 < maxint) ? \"b\" : \"1e3\") * 4503599627370496) + (maxint - 11);",
       4503599627370484.0, nullptr},
      {"int a = matchAt(\"-Infinity\", (6.5 < maxint) ? \"b\" : \"1e3\") * 4503599627370496;", -4503599627370496.0,
       nullptr},
      {"int a = matchAt(\"-Infinity\", \"b\") * 4503599627370496;", -4503599627370496.0, nullptr},
      // A linear sum's constant may pass the limits on the way while the value stays within them.
      {"int a = (matchAt(\"-Infinity\", \"b\") * 4503599627370496) + (maxint + ((-(-13)) + ((-24) % 2147483647)));",
       4503599627370484.0, nullptr},
      {"int a = (matchAt(\"-Infinity\", \"b\") * 4503599627370496) + (maxint + (13 + ((-24) % 2147483647)));",
       4503599627370484.0, nullptr},
      {"int a = (maxint + (13 + ((-24) % 2147483647))) + matchAt(\"-Infinity\", \"b\");",
       static_cast<double>(MaxInt - 12), nullptr},
      {"int a = (maxint + (13 + ((-24) % 2147483647)));", static_cast<double>(MaxInt - 11), nullptr},
      {"int di0 = ...; int di1 = ...; float df2 = ...; string ds1 = ...;\n"
       "int a = ((matchAt(\"-Infinity\", ((df2 < di0) ? ds1 : \"1e3\")) * 4503599627370496) + (di0 + ((-di1) + "
       "((-24) % 2147483647))));",
       4503599627370484.0, nullptr, "di0 = maxint; di1 = -13; df2 = 66764617.39767; ds1 = \"\xe2\x82\xac\";\n"},
      {"int a = (matchAt(\"-Infinity\", \"b\") + 2) + (maxint + (13 + ((-2) % 2147483647)));", 0,
       "*** ERROR at 1:9-80 m.mod: Integer overflow."},
      {"int a = -(maxint + (13 + ((-24) % 2147483647)));", static_cast<double>(-MaxInt + 11), nullptr},
      {"int a = 2 * (maxint + (maxint + ((-maxint) % 2147483648)));", 0, "*** ERROR"},
      // Named errors.
      {"int a = maxint + 1;", 0, "*** ERROR at 1:9-19 m.mod: Integer overflow."},
      {"int a = -maxint - 1;", 0, "*** ERROR at 1:9-20 m.mod: Integer overflow."},
      {"int a = sum(i in 1..3) maxint;", 0, "*** ERROR: Integer overflow."},
      {"int a = 7 div 0;", 0, "*** ERROR[GENERATE_108] at 1:9-16 m.mod: Division by zero"},
      {"int a = 7 mod 0;", 0, "*** ERROR[GENERATE_109] at 1:9-16 m.mod: Modulo by zero"},
      {"int a = ftoi(2.5);", 0,
       "*** ERROR[ENGINE_001] at 1:9-18 m.mod: Modelling layer exception: Bad Conversion between an integer object and "
       "a numeric object."},
      {"int a = ftoi(2^53);", 0, "*** ERROR at 1:9-19 m.mod: Integer overflow."},
      {"float a = pow(-8, 1/3);", 0, "*** ERROR[GENERATE_110] at 1:11-23 m.mod: Power of a negative number"},
      {"int a = intValue(\"12x\");", 0, "*** ERROR[GENERATE_113] at 1:9-24 m.mod: Cannot read \"12x\" as an integer."},
      {"float a = floatValue(\"1e999\");", 0, "*** ERROR[GENERATE_134] at 1:11-30 m.mod: \"1e999\" is out of range."},
      {"float a = minl(ln(-1), 0.0);", 0, "*** ERROR[GENERATE_128]"},
      // Edges of the conversions and functions.
      {"float a = trunc(1e300);", static_cast<double>(MaxInt), nullptr},
      {"float a = round(-2.5);", -2, nullptr},
      {"float a = round(0.49999999999999994);", 1, nullptr},
      {"int a = ftoi(9007199254740991.0);", static_cast<double>(MaxInt), nullptr},
      {"float a = 9007199254740993;", 9007199254740992.0, nullptr},
      {"int a = 7 div -2;", -3, nullptr},
      {"int a = -7 mod 2;", -1, nullptr},
      {"int a = -maxint div -1;", static_cast<double>(MaxInt), nullptr},
      {"float a = 1 / 0;", INFINITY, nullptr},
      {"float a = -1 / 0;", -INFINITY, nullptr},
      // A float quotient of an expression by a constant 0 is infinite as for data; 0 / 0 is none.
      {"float a = maxl(1, 2) / 0;", INFINITY, nullptr},
      {"float a = (-maxl(1, 2)) / card({i | i in 1..0});", -INFINITY, nullptr},
      {"float a = maxl(0, -2) / 0.0;", 0, "*** ERROR[GENERATE_108]"},
      {"float a = min(i in 1..0) i * 1.0;", INFINITY, nullptr},
      {"int a = max(i in 1..0) i;", static_cast<double>(-MaxInt), nullptr},
      {"int a = length(\"h\xc3\xa9llo\");", MB_CUR_MAX == 1 ? 6.0 : 5.0, nullptr},
      {"int a = intValue(\"-maxint\");", static_cast<double>(-MaxInt), nullptr},
  };
  for (const Case& c : cases) {
    dataText_ = c.data != nullptr ? c.data : "";
    const std::string model = std::string(c.declaration) +
                              "\ndvar float x in 0..1;\nminimize x;\nsubject to { x >= 0; }\nexecute {\n" +
                              ExactFunction + "  writeln(\"a \" + ex(a));\n}\n";
    const std::string out = run(model);
    SCOPED_TRACE(model + "--- output\n" + out);
    if (c.error != nullptr) {
      EXPECT_EQ(out.rfind(c.error, 0), 0u) << c.declaration;
      continue;
    }
    const std::string expected = exactText(c.value);
    EXPECT_EQ(out.find("a " + expected + "\n"), 0u) << c.declaration;
    KivQelElementTable* table = models_.back()->getElementTable();
    ASSERT_NE(table, nullptr);
    try {
      const KivQelValue& v = table->get("a");
      EXPECT_EQ(
          v.getKind() == KivQelValue::Integer ? exactText(static_cast<double>(v.getInt())) : exactText(v.getNum()),
          expected)
          << c.declaration;
    } catch (const KivException& e) {
      ADD_FAILURE() << c.declaration << " raised " << e.getMessage();
    }
  }
}

// A zero keeps its sign through the folding of data and the evaluation of the expressions built
// over it: each element is read back through the table with its sign bit.
TEST_F(DataExpressionsSweepTest, NegativeZeroKeepsItsSign) {
  struct Case {
    const char* declaration;
    double value;
  } cases[] = {
      {"float a = 0 / (-22.614);", -0.0},
      {"float a = -0.0;", -0.0},
      {"float a = (-0.0) ^ (-23);", -INFINITY},
      {"float a = (-0.0) ^ (-23.0);", -INFINITY},
      {"float a = (0 / (-22.614)) ^ (-23);", -INFINITY},
      {"float a = ((18 div 19) / (-22.614)) ^ (-23);", -INFINITY},
      {"float a = ((18 div 19) / (-22.614)) ^ (((-7) - 16) + 0.0);", -INFINITY},
      {"float a = (-0.0) ^ 3;", -0.0},
      {"float a = (-0.0) ^ (-2);", INFINITY},
      {"float a = (0 / 22.614) ^ (-23);", INFINITY},
  };
  for (const Case& c : cases) {
    dataText_ = "";
    const std::string model =
        std::string(c.declaration) + "\ndvar float x in 0..1;\nminimize x;\nsubject to { x >= 0; }\n";
    const std::string out = run(model);
    SCOPED_TRACE(model + "--- output\n" + out);
    KivQelElementTable* table = models_.back()->getElementTable();
    ASSERT_NE(table, nullptr);
    try {
      const KivQelValue& v = table->get("a");
      ASSERT_EQ(v.getKind(), KivQelValue::Number) << c.declaration;
      EXPECT_EQ(v.getNum(), c.value) << c.declaration;
      EXPECT_EQ(std::signbit(v.getNum()), std::signbit(c.value)) << c.declaration;
    } catch (const KivException& e) {
      ADD_FAILURE() << c.declaration << " raised " << e.getMessage();
    }
  }
}

// Differences whose operands and written steps stay within the integers while a linear term's
// collected constant passes the limits (X - (Y - c) keeps X + c until Y comes in): the value is the
// exact one. Every form runs over maxint through data, a named item, a literal and inline calls,
// and mirrored over -maxint with -c; the expected values are computed in 128 bits.
TEST_F(DataExpressionsSweepTest, DifferencesAroundAFoldedConstantAreExact) {
  using Wide = __int128;
  struct Form {
    const char* text;  // X and Y stand for the operands, C for the constant
    Wide (*value)(Wide x, Wide y, Wide c);
  } forms[] = {
      {"X - (Y - C)", [](Wide x, Wide y, Wide c) { return x - (y - c); }},
      {"X - (-C + Y)", [](Wide x, Wide y, Wide c) { return x - (-c + y); }},
      {"(C - Y) + X", [](Wide x, Wide y, Wide c) { return (c - y) + x; }},
      {"X + (C - Y)", [](Wide x, Wide y, Wide c) { return x + (c - y); }},
      {"(-X) - (C - Y)", [](Wide x, Wide y, Wide c) { return -x - (c - y); }},
      {"X + (C - Y) - C", [](Wide x, Wide y, Wide c) { return x + (c - y) - c; }},
      {"X + (C - Y) + (Y - C)", [](Wide x, Wide y, Wide c) { return x + (c - y) + (y - c); }},
      {"(X - (Y - C)) - (Y - C)", [](Wide x, Wide y, Wide c) { return (x - (y - c)) - (y - c); }},
      {"X - (Y - (Y - C))", [](Wide x, Wide y, Wide c) { return x - (y - (y - c)); }},
      {"X - (Y - (C - 1))", [](Wide x, Wide y, Wide c) { return x - (y - (c - 1)); }},
      {"Y - (X - C)", [](Wide x, Wide y, Wide c) { return y - (x - c); }},
  };
  struct Sign {
    std::vector<const char*> xs, ys;
    const char* c;
    Wide m, cv;
  } signs[] = {
      {{"a1", "di0", "maxint", "ftoi(abs(di0))"},
       {"intValue(\"maxint\")", "a2", "(intValue(\"maxint\") + 0)"},
       "4503599627370496",
       MaxInt,
       Wide(4503599627370496)},
      {{"(-a1)", "(-di0)", "(-maxint)", "(-ftoi(abs(di0)))"},
       {"intValue(\"-maxint\")", "(-a2)", "(-intValue(\"maxint\"))"},
       "(-4503599627370496)",
       -Wide(MaxInt),
       -Wide(4503599627370496)},
  };
  auto replaced = [](std::string text, char key, const std::string& by) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + by.size()))
      text.replace(at, 1, by);
    return text;
  };
  std::string model = "int di0 = ...;\nint a1 = ftoi(abs(di0));\nint a2 = intValue(\"maxint\");\n";
  std::vector<std::pair<std::string, Wide>> expected;
  for (const Sign& sign : signs)
    for (const Form& form : forms)
      for (const char* x : sign.xs)
        for (const char* y : sign.ys) {
          const std::string name = "e" + std::to_string(expected.size());
          const std::string text = replaced(replaced(replaced(form.text, 'C', sign.c), 'X', x), 'Y', y);
          model += "int " + name + " = " + text + ";\n";
          expected.emplace_back(text, form.value(sign.m, sign.m, sign.cv));
        }
  model += "dvar float x in 0..1;\nminimize x;\nsubject to { x >= 0; }\n";
  dataText_ = "di0 = maxint;\n";
  const std::string out = run(model);
  SCOPED_TRACE(model + "--- output\n" + out);
  KivQelElementTable* table = models_.back()->getElementTable();
  ASSERT_NE(table, nullptr);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const auto& [text, value] = expected[k];
    ASSERT_TRUE(value <= MaxInt && value >= -MaxInt) << text;
    try {
      const KivQelValue& v = table->get(("e" + std::to_string(k)).c_str());
      ASSERT_EQ(v.getKind(), KivQelValue::Integer) << text;
      EXPECT_EQ(v.getInt(), static_cast<std::int64_t>(value)) << text;
    } catch (const KivException& e) {
      ADD_FAILURE() << text << " raised " << e.getMessage();
    }
  }
}

// A constant factor over a sum of data: the value is the product of the factor by the sum's value,
// whether the factor stands on either side, is data, a literal or a call, and whether the element
// is data, in an aggregate or a decision expression. The elements in range make one model, read
// back through the table; each product beyond the integers is a model of its own, which overflows.
TEST_F(DataExpressionsSweepTest, AFactorOverADataSumIsTheProductOfItsValue) {
  const double M = static_cast<double>(MaxInt);
  const std::vector<Declared> inRange = {
      {"int", "(length(\"-7\") - (di0 != infinity)) * di0", M},
      {"int", "di0 * (length(\"-7\") - (di0 != infinity))", M},
      {"int", "(length(\"-7\") - (di0 != infinity)) * (-di0)", -M},
      {"int", "(-di0) * (length(\"-7\") - (di0 != infinity))", -M},
      {"int", "((di0 != infinity) - length(\"-7\")) * di0", -M},
      {"int", "(2 - intValue(\"1\")) * maxint", M},
      {"int", "maxint * (intValue(\"1\") - 2)", -M},
      {"int", "(3 - 2 * (di0 != infinity)) * di0", M},
      {"int", "(length(\"-7\") - (di0 != infinity) - 1) * di0", 0},
      {"int", "(length(\"-7\") + (di0 == infinity) - 1) * di0", M},
      {"int", "(length(\"-7\") - (di0 != infinity)) * di0 * 1", M},
      {"int", "(length(\"-7\") - 1) * di0", M},
      {"int", "(-di0) * (1 - length(\"-7\"))", M},
      {"int", "max(i in 1..3) ((length(\"-7\") - i) * di0)", M},
      {"int", "min(i in 1..3) (di0 * (i - length(\"-7\")))", -M},
      {"int", "(length(\"-7\") - 1) * di0 - maxint", 0},
      {"dexpr int", "(maxl(2, 1) - 1) * di0", M},
      {"dexpr int", "di0 * (1 - maxl(2, 1))", -M},
      {"dexpr int", "di0 * (2 - y)", M},
      {"dexpr int", "(y - 2) * di0", -M},
      {"dexpr int", "(maxl(2, 1) - y) * di0", M},
  };
  const std::vector<Declared> overflows = {
      {"int", "(length(\"-7\") + (di0 != infinity)) * di0", 0},
      {"int", "di0 * (3 - (di0 != infinity))", 0},
      {"int", "(-di0) * (length(\"-7\") + (di0 != infinity))", 0},
      {"int", "(length(\"-7\") - (di0 != infinity)) * di0 * 2", 0},
      {"int", "(length(\"-7\") + 1) * di0", 0},
      {"int", "max(i in 1..3) ((length(\"-7\") + i) * di0)", 0},
      {"dexpr int", "di0 * (maxl(2, 1) - 3 * y)", 0},
  };
  expectFactoredValues(inRange, overflows);
}

// The factor over a sum of three or more operands, or with a constant it does not divide: the
// value is still the product of the factor by the sum, and only a value beyond the integers
// overflows, whatever a single scaled operand does.
TEST_F(DataExpressionsSweepTest, AFactorOverALongerDataSumIsTheProductOfItsValue) {
  const double M = static_cast<double>(MaxInt);
  const std::vector<Declared> inRange = {
      {"int", "(length(\"-7\") + length(\"ab\") - 3) * di0", M},
      {"int", "(length(\"-7\") - length(\"a\") + intValue(\"1\") - 1) * di0", M},
      {"int", "(length(\"-7\") - 1) * di0 - 5", M - 5},
      {"int", "(1 - length(\"-7\")) * di0 + 7", -M + 7},
      {"int", "(length(\"-7\") - 1) * di0 + length(\"ab\") * 3 - 6", M},
      {"int", "(length(\"abc\") - length(\"-7\") - length(\"a\")) * di0 + di0", M},
      {"int", "(-length(\"-7\") - length(\"ab\") + 3) * di0", -M},
      {"int", "max(i in 1..2) ((length(\"-7\") - 3 + i) * di0 - 2 * i + 2)", M - 2},
      {"int", "min(i in 1..2) (di0 * (length(\"-7\") - i - 1) + i)", -M + 2},
      {"dexpr int", "(length(\"-7\") + length(\"ab\") - 3) * di0", M},
      {"dexpr int", "(length(\"-7\") - 1) * di0 - 5", M - 5},
      {"dexpr int", "(length(\"-7\") + y - 2) * di0 - 1", M - 1},
      {"dexpr int", "(length(\"-7\") - y + 1) * di0 - di0", M},
      {"dexpr int", "(maxl(2, 1) - 3 + y) * di0", 0},
      {"dexpr int", "(maxl(2, 1) + 1) * di0 - di0 - di0", M},
      {"dexpr int", "(z - 2) * di0", M},
      {"dexpr int", "(2 - z) * di0 + y", -M + 1},
      {"dexpr int", "(z - y - 1) * di0", M},
  };
  const std::vector<Declared> overflows = {
      {"int", "(length(\"-7\") + length(\"ab\") - 3) * di0 + 1", 0},
      {"int", "(length(\"-7\") - 1) * di0 + length(\"a\")", 0},
      {"int", "(-length(\"-7\") - length(\"ab\") + 3) * di0 - 1", 0},
      {"int", "max(i in 1..3) ((length(\"-7\") - 3 + i) * di0 - 2 * i + 2)", 0},
      {"dexpr int", "(length(\"-7\") + y - 2) * di0 + y", 0},
      {"dexpr int", "(z - 2) * di0 + y", 0},
      {"dexpr int", "(z - 1) * di0", 0},
      {"dexpr int", "(length(\"-7\") + length(\"ab\") - 3) * di0 - maxl(1, 2) * di0 - 1", 0},
  };
  expectFactoredValues(inRange, overflows);
}

// An integer decision expression over data overflows as the same data expression does: the value
// after the solve is computed in integers, a value at the limits is kept and one beyond them is
// "Integer overflow.".
TEST_F(DataExpressionsSweepTest, AnIntegerDecisionExpressionOverflowsAsDataDoes) {
  const double M = static_cast<double>(MaxInt);
  const std::vector<std::pair<const char*, double>> inRange = {
      {"(maxl(2, 1) - 1) * di0", M},
      {"(maxl(2, 1) - 3) * di0", -M},
      {"di0 - maxl(0, 1)", M - 1},
      {"maxint * maxl(-1, 1)", M},
  };
  const std::vector<const char*> overflows = {
      "(maxl(2, 1) + 1) * di0",     "maxl(2, 1) * di0",           "-(maxl(2, 1) * di0)",
      "(maxl(2, 1) - 1) * di0 + 1", "(maxl(2, 1) - 3) * di0 - 1", "di0 + maxl(0, 1)",
  };
  std::vector<Declared> values, beyond;
  for (const char* type : {"int", "dexpr int"}) {
    for (const auto& [expression, value] : inRange) values.push_back({type, expression, value});
    for (const char* expression : overflows) beyond.push_back({type, expression, 0});
  }
  dataText_ = "di0 = maxint;\n";
  expectValuesAndOverflows("int di0 = ...;\n", "dvar float x in 0..1;\nminimize x;\nsubject to { x >= 0; }\n", values,
                           beyond);
}

// A decision expression over the text functions has its value after the solve of either engine,
// read by a script (the element, its solution value, arithmetic on it), by the element table and,
// as an array, printed whole and read cell by cell.
TEST_F(DataExpressionsSweepTest, ADecisionExpressionOverTextsHasItsValueAfterTheSolve) {
  struct Case {
    const char* type;
    const char* expression;
    double value;
  } cases[] = {
      {"dexpr int", "length(\"-7\")", 2},
      {"dexpr int", "length(\"-7\") + y", 3},
      {"dexpr int", "intValue(\"12\") * y - 1", 11},
      {"dexpr int", "intValue(\"-maxint\")", static_cast<double>(-MaxInt)},
      {"dexpr int", "matchAt(\"abc\", \"c\")", 2},
      {"dexpr int", "matchAt(\"abc\", \"z\") + y", 0},
      {"dexpr float", "floatValue(\"2.5\") + y", 3.5},
      {"dexpr float", "floatValue(\"-0.25\") * length(\"abcd\")", -1},
      {"dexpr int", "(length(\"-7\") - 1) * di0", static_cast<double>(MaxInt)},
  };
  std::string declarations = "int di0 = ...;\ndvar int y in 1..1;\n", print;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const std::string name = "d" + std::to_string(k);
    declarations += std::string(cases[k].type) + " " + name + " = " + cases[k].expression + ";\n";
    print += "  writeln(\"" + name + " \" + ex(" + name + ") + \" \" + ex(" + name + ".solutionValue) + \" \" + ex(" +
             name + " + 0));\n";
  }
  declarations +=
      "dexpr int arr[i in 1..2] = length(\"ab\") + i * y;\n"
      "dexpr float far[i in 1..2] = floatValue(\"0.5\") * i;\n";
  const std::string execute = "execute {\n" + std::string(ExactFunction) + print +
                              "  writeln(\"arr \", arr, \" \", arr.solutionValue, \" \", ex(arr[2]));\n"
                              "  writeln(\"far \", far, \" \", far.solutionValue, \" \", ex(far[1]));\n}\n";
  dataText_ = "di0 = maxint;\n";
  for (const bool cp : {false, true}) {
    const std::string model =
        cp ? "using CP;\n" + declarations + "minimize y;\nsubject to { y >= 1; }\n" + execute
           : declarations + "dvar float x in 0..1;\nminimize x;\nsubject to { x >= y - 1; }\n" + execute;
    const std::string out = cp ? runCp(model) : run(model);
    SCOPED_TRACE(model + "--- output\n" + out);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
      const std::string e = exactText(cases[k].value);
      EXPECT_NE(out.find("d" + std::to_string(k) + " " + e + " " + e + " " + e + "\n"), std::string::npos)
          << cases[k].expression;
    }
    EXPECT_NE(out.find("arr [3 4] [3 4] " + exactText(4) + "\n"), std::string::npos);
    EXPECT_NE(out.find("far [0.5 1] [0.5 1] " + exactText(0.5) + "\n"), std::string::npos);
    EXPECT_EQ(out.find("ERROR"), std::string::npos);
    KivQelElementTable* table = models_.back()->getElementTable();
    KivQelSolutionGetterI* getter = models_.back()->getSolutionGetter();
    ASSERT_NE(table, nullptr);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
      try {
        const std::string name = "d" + std::to_string(k);
        const KivQelValue& v = table->get(name.c_str());
        const double value = std::strcmp(cases[k].type, "dexpr int") == 0
                                 ? static_cast<double>(table->getIntSolutionValue(name.c_str(), v, getter))
                                 : table->getNumSolutionValue(name.c_str(), v, getter);
        EXPECT_EQ(exactText(value), exactText(cases[k].value)) << cases[k].expression;
      } catch (const KivException& e) {
        ADD_FAILURE() << cases[k].expression << " raised " << e.getMessage();
      }
    }
  }
}

TEST_F(DataExpressionsSweepTest, RandomScalarModelsMatchTheReference) {
  const auto [first, models] = sweepSeeds(0x5eed0000u, large() ? 800 : 600);
  for (std::uint32_t m = 0; m < models && !HasFailure(); ++m) sweepOne(first + m, large() ? 60 : 24, large() ? 4 : 3);
}

// Models where the language's order of a sum rounds a tie otherwise than the reference: a float of
// about 1e-174 compared with an integer expression whose constant moves into the comparison's
// bound, a logarithm of a difference whose constant passes maxint by a half, and a logarithm of a
// float maximum whose terms add i * 0.5 to such a constant.
TEST_F(DataExpressionsSweepTest, ModelsAtARoundedSum) {
  for (std::uint64_t seed : {30067874u, 30065270u, 30074225u}) sweepOne(seed, 24, 3);
}

}  // namespace data_expressions_sweep
