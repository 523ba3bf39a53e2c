// Small random models with `using CP;` over integer decisions whose constraints, decision
// expressions and objectives compute in floats: float data in the model or in its data file
// (written with many digits, exponents, -0, huge and tiny values), products and quotients by it,
// abs, minl and maxl, powers, roots, exponentials and logarithms, the conversions to integers,
// piecewise-linear functions and staticLex objectives. Each model is drawn once as its text and as
// the test's own evaluation in doubles; an enumeration of the decisions' box gives its solutions
// and optimum, against which every solve under the search types, the workers and presolve on and
// off is checked, together with the values of its decision expressions after the solve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cp_sweep_support.h"

namespace cp_random_float_models_test {

using Values = std::vector<KivInt>;
using Num = std::optional<double>;
using Truth = std::optional<bool>;

// A float (or integer) expression of a drawn model: its text and its value in doubles, none where
// it is undefined (an element outside its array, a conversion of a fraction to an integer).
struct Expr {
  std::string text;
  std::function<Num(const Values&)> value;
  bool integer = false;  // typed "int" or "dexpr int" by the language
  // Computed exactly in doubles by the engine as by the test: no root, exponential, logarithm or
  // quotient by a decision, whose bounds the engine rounds outward, so that a value equal in
  // doubles may hold or not within the engine's precision.
  bool exact = true;
};
struct Cond {
  std::string text;
  std::function<Truth(const Values&)> holds;
};

using Setting = CpSweepSetting;
std::vector<Setting> everySetting() { return cpSweepSettings({1, 4}); }

// A decision expression of the model and its value at an assignment.
struct Dexpr {
  std::string name;
  std::function<Num(const Values&)> value;
  bool integer = false;
};

struct Model {
  std::string text, data;
  std::vector<std::pair<std::int64_t, std::int64_t>> box;
  std::vector<std::function<Truth(const Values&)>> constraints;
  int sense = 0;  // 1 minimize, -1 maximize, 0 none
  // The criteria of the objective (two for staticLex).
  std::vector<std::function<Num(const Values&)>> criteria;
  // Whether each criterion is exact: the engine reports a rounded one as the middle of its range,
  // which a root near 0 widens to about the root of the rounding.
  std::vector<bool> exactCriteria;
  std::vector<Dexpr> dexprs;
  bool accepts(const Values& v) const {
    for (const auto& c : constraints) {
      const Truth t = c(v);
      if (!t || !*t) return false;
    }
    for (const auto& f : criteria)
      if (!f(v)) return false;  // an undefined objective rules the assignment out
    return true;
  }
};

// Every assignment of the box.
void forEachAssignment(const std::vector<std::pair<std::int64_t, std::int64_t>>& box,
                       const std::function<void(const Values&)>& visit) {
  Values v(box.size());
  for (std::size_t i = 0; i < box.size(); ++i) v[i] = box[i].first;
  while (true) {
    visit(v);
    std::size_t i = 0;
    while (i < v.size() && v[i] == box[i].second) v[i] = box[i].first, ++i;
    if (i == v.size()) return;
    ++v[i];
  }
}

// The piecewise-linear function of slopes s (one more than the breakpoints b) through (x0, y0).
double piecewise(const std::vector<double>& s, const std::vector<double>& b, double x0, double y0, double t) {
  const auto integral = [&](double u) {  // from b[0] to u
    if (u <= b[0]) return s[0] * (u - b[0]);
    double r = 0;
    std::size_t k = 1;
    for (; k < b.size() && u > b[k]; ++k) r += s[k] * (b[k] - b[k - 1]);
    return r + s[k] * (u - b[k - 1]);
  };
  return y0 + integral(t) - integral(x0);
}

class Drawer {
public:
  explicit Drawer(std::uint32_t seed) : rng_(seed) {}
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(int percent) { return pick(0, 99) < percent; }

  Model draw() {
    model_ = Model();
    decl_.str("");
    data_.str("");
    body_.clear();
    dexprs_ = 0;
    n_ = static_cast<std::size_t>(pick(2, 3));
    const int width = n_ == 3 ? pick(3, 4) : pick(3, 6);
    const int lo = pick(-3, 1);
    decl_ << "range I = 1.." << n_ << ";\n";
    if (chance(50)) {
      for (std::size_t i = 0; i < n_; ++i) model_.box.push_back({lo, lo + width - 1});
      decl_ << "dvar int x[I] in " << lo << ".." << lo + width - 1 << ";\n";
    } else {
      std::string los, his;
      for (std::size_t i = 0; i < n_; ++i) {
        const int l = pick(-3, 2), h = l + pick(1, width - 1);
        model_.box.push_back({l, h});
        los += (i ? ", " : "") + std::to_string(l);
        his += (i ? ", " : "") + std::to_string(h);
      }
      decl_ << "int xLo[I] = [" << los << "];\nint xHi[I] = [" << his << "];\n";
      decl_ << "dvar int x[i in I] in xLo[i]..xHi[i];\n";
    }
    drawData();
    const int count = pick(1, 3);
    for (int c = 0; c < count; ++c) drawConstraint();
    // Every cell of x is named by a constraint: a bound that every value of the box meets.
    std::int64_t least = 0;
    for (const auto& b : model_.box) least += b.first;
    addConstraint("sum(i in I) x[i] >= " + std::to_string(least), [](const Values&) -> Truth { return true; });
    drawObjective();
    std::ostringstream text;
    text << "using CP;\n" << decl_.str();
    std::size_t at = 0;
    if (model_.sense != 0) text << body_[at++];
    text << "subject to {\n";
    for (; at < body_.size(); ++at) text << "  " << body_[at];
    text << "}\n";
    model_.text = text.str();
    model_.data = data_.str();
    return model_;
  }

private:
  // A multiple of 1/8 in -3..3 as a user writes it: plain, with an exponent, with many digits, -0.
  std::pair<double, std::string> eighth() {
    const int k = pick(-24, 24);
    const double v = k / 8.0;
    std::ostringstream plain;
    plain.precision(17);
    plain << v;
    std::string text = plain.str();
    switch (pick(0, 5)) {
      case 0:
        if (k == 0) text = "-0.0";
        break;
      case 1: {  // an exponent
        std::ostringstream e;
        e.precision(17);
        e << v * 1000;
        text = e.str() + (chance(50) ? "e-3" : "E-03");
        break;
      }
      case 2:  // many digits
        if (text.find('.') == std::string::npos) text += ".";
        text += "000000000000000000000";
        break;
      case 3:
        if (k % 8 == 0) text = std::to_string(k / 8);  // an integer where a float is read
        break;
      default:
        break;
    }
    return {v, text};
  }

  void dataArray(const std::string& name, const std::vector<std::string>& items) {
    std::string list = "[";
    for (std::size_t i = 0; i < items.size(); ++i) list += (i ? ", " : "") + items[i];
    list += "]";
    if (chance(60)) {
      decl_ << "float " << name << "[I] = ...;\n";
      data_ << name << " = " << list << ";\n";
    } else {
      decl_ << "float " << name << "[I] = " << list << ";\n";
    }
  }
  void dataScalar(const std::string& name, const std::string& text) {
    if (chance(60)) {
      decl_ << "float " << name << " = ...;\n";
      data_ << name << " = " << text << ";\n";
    } else {
      decl_ << "float " << name << " = " << text << ";\n";
    }
  }

  // c and e over I (multiples of 1/8), a huge value, a tiny one, and a tenth with its 36 digits.
  void drawData() {
    c_.clear();
    e_.clear();
    std::vector<std::string> ct, et;
    for (std::size_t i = 0; i < n_; ++i) {
      auto [v, t] = eighth();
      c_.push_back(v), ct.push_back(t);
      auto [w, u] = eighth();
      e_.push_back(w), et.push_back(u);
    }
    dataArray("c", ct);
    dataArray("e", et);
    dataScalar("huge", "1.5e300");
    dataScalar("tiny", "2.5E-310");
    dataScalar("tenth", "0.1000000000000000055511151231257827");
  }

  static std::string literal(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    std::string t = s.str();
    return v < 0 ? "(" + t + ")" : t;
  }
  std::size_t anyCell() { return static_cast<std::size_t>(pick(0, static_cast<int>(n_) - 1)); }
  static std::string cell(std::size_t i) { return "x[" + std::to_string(i + 1) + "]"; }
  Expr var(std::size_t i) const {
    return {cell(i), [i](const Values& v) -> Num { return static_cast<double>(v[i]); }, true};
  }

  static Expr unary(const std::string& name, const Expr& a, double (*f)(double)) {
    return {name + "(" + a.text + ")",
            [g = a.value, f](const Values& v) -> Num {
              const Num x = g(v);
              return x ? Num(f(*x)) : std::nullopt;
            },
            false, a.exact};
  }
  static Expr binary(const std::string& text, const Expr& a, const Expr& b, bool integer,
                     const std::function<Num(double, double)>& f) {
    return {text,
            [g = a.value, h = b.value, f](const Values& v) -> Num {
              const Num x = g(v), y = h(v);
              if (!x || !y) return std::nullopt;
              return f(*x, *y);
            },
            integer, a.exact&& b.exact};
  }

  // Float expressions defined at every assignment, or undefined where the engine has no value.
  Expr expr(int depth) {
    const int kind = depth <= 0 ? pick(0, 2) : pick(0, 21);
    switch (kind) {
      case 0:
        return var(anyCell());
      case 1: {  // a float datum times a cell
        const std::size_t i = anyCell();
        const bool useE = chance(50);
        const double k = useE ? e_[i] : c_[i];
        return {std::string(useE ? "e[" : "c[") + std::to_string(i + 1) + "] * " + cell(i),
                [i, k](const Values& v) -> Num { return k * static_cast<double>(v[i]); }};
      }
      case 2: {  // a quotient by a constant
        static const double divisors[] = {2, 4, -8, 0.5, 0.25};
        const double d = divisors[pick(0, 4)];
        const Expr a = expr(depth - 1);
        return binary("(" + a.text + " / " + literal(d) + ")", a, a, false, [d](double x, double) { return x / d; });
      }
      case 3:
        return {"(sum(i in I) c[i] * x[i])", [this](const Values& v) -> Num {
                  double s = 0;
                  for (std::size_t i = 0; i < n_; ++i) s += c_[i] * static_cast<double>(v[i]);
                  return s;
                }};
      case 4: {
        const double k = pick(-12, 12) / 4.0;
        const Expr a = expr(depth - 1);
        return binary(literal(k) + " * " + a.text, a, a, false, [k](double x, double) { return k * x; });
      }
      case 5: {
        const bool plus = chance(50);
        const Expr a = expr(depth - 1), b = expr(depth - 1);
        return binary("(" + a.text + (plus ? " + " : " - ") + b.text + ")", a, b, a.integer && b.integer,
                      [plus](double x, double y) { return plus ? x + y : x - y; });
      }
      case 6: {
        const Expr a = expr(depth - 1);
        return unary("abs", a, [](double x) { return std::fabs(x); });
      }
      case 7: {
        const bool isMin = chance(50);
        const Expr a = expr(depth - 1), b = expr(depth - 1);
        return binary(std::string(isMin ? "minl(" : "maxl(") + a.text + ", " + b.text + ")", a, b,
                      a.integer && b.integer,
                      [isMin](double x, double y) { return isMin ? std::min(x, y) : std::max(x, y); });
      }
      case 8: {  // a cap that is never reached, of huge data
        const bool isMin = chance(50);
        const Expr a = expr(depth - 1);
        return binary(std::string(isMin ? "minl(" : "maxl(") + a.text + (isMin ? ", huge)" : ", -huge)"), a, a, false,
                      [isMin](double x, double) { return isMin ? std::min(x, 1.5e300) : std::max(x, -1.5e300); });
      }
      case 9: {  // a square
        const Expr a = chance(60) ? var(anyCell()) : expr(depth - 1);
        const bool caret = chance(50);
        return binary(caret ? "(" + a.text + ")^2" : "pow(" + a.text + ", 2)", a, a, false,
                      [](double x, double) { return std::pow(x, 2.0); });
      }
      case 10: {  // a root of a value that is never negative
        const Expr a = expr(depth - 1);
        return {"sqrt(abs(" + a.text + "))",
                [g = a.value](const Values& v) -> Num {
                  const Num x = g(v);
                  return x ? Num(std::pow(std::fabs(*x), 0.5)) : std::nullopt;
                },
                false, false};
      }
      case 11: {  // an exponential of a cell over a constant
        const std::size_t i = anyCell();
        return {"exp(" + cell(i) + " / 2)",
                [i](const Values& v) -> Num { return std::exp(static_cast<double>(v[i]) / 2); }, false, false};
      }
      case 12: {  // a logarithm of a positive shift of a cell
        const std::size_t i = anyCell();
        const std::int64_t shift = 1 - model_.box[i].first;
        const int which = pick(0, 2);
        static const char* const names[] = {"ln", "log", "lg"};
        const double base = which == 0 ? 1.0 : which == 1 ? std::log(10.0) : std::log(2.0);
        return {std::string(names[which]) + "(" + cell(i) + " + " + std::to_string(shift) + ")",
                [i, shift, which, base](const Values& v) -> Num {
                  const double l = std::log(static_cast<double>(v[i] + shift));
                  return which == 0 ? l : l / base;
                },
                false, false};
      }
      case 13: {  // a conversion to a whole number, of a float
        const Expr a = fraction(depth - 1);
        switch (pick(0, 3)) {
          case 0:
            return unary("ceil", a, [](double x) { return std::ceil(x); });
          case 1:
            return unary("floor", a, [](double x) { return std::floor(x); });
          case 2:
            return unary("round", a, [](double x) { return std::floor(x + 0.5); });
          default:
            return unary("trunc", a, [](double x) { return std::trunc(x); });
        }
      }
      case 14: {
        const Expr a = fraction(depth - 1);
        if (chance(50)) return unary("frac", a, [](double x) { return std::fabs(x) - std::floor(std::fabs(x)); });
        return unary("distToInt", a, [](double x) { return std::fabs(std::floor(x + 0.5) - x); });
      }
      case 15: {  // an exact conversion to an integer: none for a fraction
        const Expr a = fraction(depth - 1);
        return {"ftoi(" + a.text + ")",
                [g = a.value](const Values& v) -> Num {
                  const Num x = g(v);
                  if (!x || *x != std::floor(*x)) return std::nullopt;
                  return *x;
                },
                true, a.exact};
      }
      case 16: {  // a condition over decisions choosing between two expressions
        const Cond c = comparison(0);
        const Expr a = expr(depth - 1), b = expr(depth - 1);
        return {"((" + c.text + ") ? " + a.text + " : " + b.text + ")",
                [f = c.holds, g = a.value, h = b.value](const Values& v) -> Num {
                  // A branch without a value rules the assignment out whichever branch is taken:
                  // the conversions of the engine require their operands wherever they stand.
                  const Truth t = f(v);
                  const Num x = g(v), y = h(v);
                  if (!t || !x || !y) return std::nullopt;
                  return *t ? x : y;
                },
                false, a.exact&& b.exact};
      }
      case 17: {  // a piecewise-linear function of an expression
        const int n = pick(1, 3);
        std::vector<double> s, b;
        std::string text = "piecewise{";
        double at = pick(-3, 0);
        for (int k = 0; k < n; ++k) {
          s.push_back(pick(-8, 8) / 4.0);
          b.push_back(at);
          text += literal(s.back()) + " -> " + literal(at) + "; ";
          at += pick(1, 4) / 2.0;
        }
        s.push_back(pick(-8, 8) / 4.0);
        text += literal(s.back()) + "}";
        double x0 = 0, y0 = 0;
        const Expr a = chance(60) ? var(anyCell()) : expr(depth - 1);
        // A parenthesised operand right after the braces would read as the origin: an operand that
        // is not a cell takes the origin first.
        const bool plain = a.text.front() == 'x' && a.text.find(' ') == std::string::npos;
        if (!plain || chance(50)) {
          x0 = pick(-2, 2);
          y0 = pick(-8, 8) / 2.0;
          text += "(" + literal(x0) + ", " + literal(y0) + ")";
        }
        // The operand ends where a product would, so the whole is parenthesised as an operand.
        return {"(" + text + (plain ? " " + a.text : " (" + a.text + ")") + ")",
                [s, b, x0, y0, g = a.value](const Values& v) -> Num {
                  const Num x = g(v);
                  return x ? Num(piecewise(s, b, x0, y0, *x)) : std::nullopt;
                },
                false, a.exact};
      }
      case 18: {  // a product of a cell, a datum and another cell
        const std::size_t i = anyCell(), j = anyCell();
        return {"(" + cell(i) + " * c[" + std::to_string(j + 1) + "] * " + cell(j) + ")",
                [this, i, j](const Values& v) -> Num {
                  return static_cast<double>(v[i]) * c_[j] * static_cast<double>(v[j]);
                }};
      }
      case 19: {  // a quotient by a decision whose domain holds no 0
        const Expr a = expr(depth - 1);
        const std::size_t j = anyCell();
        const std::int64_t shift = model_.box[j].first > 0 ? 0 : 1 - model_.box[j].first;
        Expr q = binary("(" + a.text + " / (" + cell(j) + " + " + std::to_string(shift) + "))", a, var(j), false,
                        [shift](double x, double y) { return x / (y + static_cast<double>(shift)); });
        q.exact = false;
        return q;
      }
      case 20: {  // a float array at a decision index: none outside the array
        const std::size_t i = anyCell();
        return {"c[" + cell(i) + "]", [this, i](const Values& v) -> Num {
                  if (v[i] < 1 || v[i] > static_cast<std::int64_t>(n_)) return std::nullopt;
                  return c_[static_cast<std::size_t>(v[i] - 1)];
                }};
      }
      default: {  // a sum of float terms over a filtered index
        const int pivot = pick(1, static_cast<int>(n_));
        return {"(sum(i in I : i != " + std::to_string(pivot) + ") (e[i] * x[i] - c[i] / 2))",
                [this, pivot](const Values& v) -> Num {
                  double s = 0;
                  for (std::size_t i = 0; i < n_; ++i)
                    if (static_cast<int>(i) + 1 != pivot) s += e_[i] * static_cast<double>(v[i]) - c_[i] / 2;
                  return s;
                }};
      }
    }
  }
  // An expression that takes fractional values: a quotient or a product by float data.
  Expr fraction(int depth) {
    if (chance(50)) {
      const std::size_t i = anyCell();
      const double k = c_[i];
      return {"c[" + std::to_string(i + 1) + "] * " + cell(i),
              [i, k](const Values& v) -> Num { return k * static_cast<double>(v[i]); }};
    }
    static const double divisors[] = {2, 4, -4, 8};
    const double d = divisors[pick(0, 3)];
    // An exact operand: the conversions of an operand the engine rounds outward are decided
    // within its precision near their steps.
    Expr a = var(anyCell());
    if (chance(50)) {
      a = expr(std::max(depth - 1, 0));
      if (!a.exact) a = var(anyCell());
    }
    return binary(a.text + " / " + literal(d), a, a, false, [d](double x, double) { return x / d; });
  }

  // Whether a comparison of a and b is safe in doubles: at every assignment the two are far apart,
  // or equal and both exact, so that no rounding of the engine's and of the test's computations
  // decides it.
  bool separated(const Expr& a, const Expr& b) const {
    bool ok = true;
    forEachAssignment(model_.box, [&](const Values& v) {
      const Num x = a.value(v), y = b.value(v);
      if (!x || !y) return;
      if (!std::isfinite(*x) || !std::isfinite(*y)) {
        ok = false;
        return;
      }
      const double d = std::fabs(*x - *y);
      if ((d != 0 || !a.exact || !b.exact) && d < 1e-6 * (1 + std::fabs(*x) + std::fabs(*y))) ok = false;
    });
    return ok;
  }
  Expr constant(double k) const {
    return {literal(k), [k](const Values&) -> Num { return k; }, k == std::floor(k)};
  }

  static bool compare(int op, double x, double y) {
    const bool results[] = {x == y, x != y, x<y, x <= y, x> y, x >= y};
    return results[op];
  }

  Cond comparison(int depth) {
    static const char* const ops[] = {"==", "!=", "<", "<=", ">", ">="};
    for (int attempt = 0;; ++attempt) {
      const Expr a = expr(depth);
      // Against a constant (an integer, or a multiple of 1/8 near a value a takes), or another
      // expression.
      Expr b = constant(pick(-12, 12) / 4.0);
      if (chance(40)) {
        Values v(model_.box.size());
        for (std::size_t i = 0; i < v.size(); ++i)
          v[i] = pick(static_cast<int>(model_.box[i].first), static_cast<int>(model_.box[i].second));
        const Num x = a.value(v);
        if (x && std::isfinite(*x) && std::fabs(*x) < 1e6) b = constant(std::round(*x * 8) / 8);
      } else if (chance(40)) {
        b = expr(depth);
      }
      int op = pick(0, 5);
      // Two float operands take no strict comparison (a named refusal, tested apart).
      if ((op == 2 || op == 4) && !a.integer && !b.integer) op += 1;
      if (!separated(a, b) && attempt < 20) continue;
      if (!separated(a, b))
        return {cell(0) + " >= " + std::to_string(model_.box[0].first), [](const Values&) -> Truth { return true; }};
      return {a.text + " " + ops[op] + " " + b.text, [op, f = a.value, g = b.value](const Values& v) -> Truth {
                const Num x = f(v), y = g(v);
                if (!x || !y) return std::nullopt;
                return compare(op, *x, *y);
              }};
    }
  }

  Cond formula(int depth) {
    const int kind = depth <= 0 ? 0 : pick(0, 4);
    if (kind == 0) return comparison(pick(0, 2));
    if (kind == 1) {
      const Cond c = formula(depth - 1);
      return {"!(" + c.text + ")", [f = c.holds](const Values& v) -> Truth {
                const Truth t = f(v);
                return t ? Truth(!*t) : std::nullopt;
              }};
    }
    static const char* const ops[] = {"&&", "||", "=>"};
    const int op = kind - 2;
    const Cond a = formula(depth - 1), b = formula(depth - 1);
    return {"(" + a.text + ") " + ops[op] + " (" + b.text + ")",
            [op, f = a.holds, g = b.holds](const Values& v) -> Truth {
              const Truth x = f(v), y = g(v);
              if (!x || !y) return std::nullopt;
              return op == 0 ? *x && *y : op == 1 ? *x || *y : !*x || *y;
            }};
  }

  void addConstraint(const std::string& text, std::function<Truth(const Values&)> holds) {
    body_.push_back(text + ";\n");
    model_.constraints.push_back(std::move(holds));
  }

  // A decision expression over an expression, used by a constraint or the objective or read only
  // after the solve; its value is checked at every solution.
  Expr dexpr(const Expr& a) {
    const std::string name = "d" + std::to_string(++dexprs_);
    decl_ << "dexpr " << (a.integer ? "int " : "float ") << name << " = " << a.text << ";\n";
    model_.dexprs.push_back({name, a.value, a.integer});
    return {name, a.value, a.integer, a.exact};
  }

  void drawConstraint() {
    switch (pick(0, 5)) {
      case 0: {  // a bound on a weighted sum of float data
        const double k = pick(-16, 16) / 4.0;
        const bool upper = chance(50);
        const Expr sum{"(sum(i in I) e[i] * x[i])", [this](const Values& v) -> Num {
                         double r = 0;
                         for (std::size_t i = 0; i < n_; ++i) r += e_[i] * static_cast<double>(v[i]);
                         return r;
                       }};
        if (!separated(sum, constant(k))) break;
        addConstraint(sum.text + (upper ? " <= " : " >= ") + literal(k), [f = sum.value, k, upper](const Values& v) {
          const double x = *f(v);
          return Truth(upper ? x <= k : x >= k);
        });
        return;
      }
      case 1: {  // a forall of a float bound per cell
        const double k = pick(-8, 12) / 4.0;
        addConstraint("forall(i in I) c[i] * x[i] <= " + literal(k) + " + abs(e[i])", [this, k](const Values& v) {
          for (std::size_t i = 0; i < n_; ++i)
            if (!(c_[i] * static_cast<double>(v[i]) <= k + std::fabs(e_[i]))) return Truth(false);
          return Truth(true);
        });
        return;
      }
      case 2: {  // a decision expression in a comparison
        const Expr a = dexpr(expr(1));
        const double k = pick(-8, 8) / 2.0;
        if (!separated(a, constant(k))) break;
        const bool upper = chance(50);
        addConstraint(a.text + (upper ? " <= " : " >= ") + literal(k), [f = a.value, k, upper](const Values& v) {
          const Num x = f(v);
          if (!x) return Truth();
          return Truth(upper ? *x <= k : *x >= k);
        });
        return;
      }
      default:
        break;
    }
    const Cond c = formula(pick(0, 2));
    addConstraint(c.text, c.holds);
  }

  void drawObjective() {
    // A decision expression read only after the solve, of the huge, tiny and many-digit data.
    if (chance(50)) {
      const std::size_t i = anyCell(), j = anyCell();
      dexpr({"huge * " + cell(i) + " + tenth * " + cell(j) + " - tiny", [i, j](const Values& v) -> Num {
               return 1.5e300 * static_cast<double>(v[i]) + 0.1 * static_cast<double>(v[j]) - 2.5e-310;
             }});
    } else if (chance(50)) {
      dexpr(expr(2));
    }
    const int kind = pick(0, 3);
    if (kind == 0) return;
    model_.sense = chance(50) ? 1 : -1;
    const char* verb = model_.sense > 0 ? "minimize " : "maximize ";
    std::vector<Expr> criteria;
    if (kind == 1) {  // a float term beside a sum of float data
      const double k = pick(-4, 4) / 2.0;
      const bool tenth = chance(30);
      criteria.push_back({literal(k) + " * x[1] + sum(i in I) " + (tenth ? "tenth * " : "") + "c[i] * x[i]",
                          [this, k, tenth](const Values& v) -> Num {
                            double s = 0;
                            for (std::size_t i = 0; i < n_; ++i)
                              s += (tenth ? 0.1 * c_[i] : c_[i]) * static_cast<double>(v[i]);
                            return k * static_cast<double>(v[0]) + s;
                          }});
    } else if (kind == 2) {
      const Expr a = expr(2);
      criteria.push_back(chance(30) ? dexpr(a) : a);
    } else {
      criteria.push_back(expr(1));
      criteria.push_back(expr(1));
    }
    std::string text = verb;
    if (criteria.size() == 1) {
      text += criteria[0].text;
    } else {
      text += "staticLex(" + criteria[0].text + ", " + criteria[1].text + ")";
    }
    body_.insert(body_.begin(), text + ";\n");
    for (const Expr& e : criteria) {
      model_.criteria.push_back(e.value);
      model_.exactCriteria.push_back(e.exact);
    }
  }

  std::mt19937 rng_;
  Model model_;
  std::ostringstream decl_, data_;
  std::vector<std::string> body_;
  std::size_t n_ = 0;
  std::vector<double> c_, e_;
  int dexprs_ = 0;
};

// The solutions of the model and, with an objective, its best criteria in lexicographic order.
struct Enumeration {
  std::set<Values> solutions;
  std::vector<double> best;
};

// Whether criteria a come lexicographically before b in the sense of the model.
bool better(int sense, const std::vector<double>& a, const std::vector<double>& b) {
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k] == b[k]) continue;
    return sense > 0 ? a[k] < b[k] : a[k] > b[k];
  }
  return false;
}

std::vector<double> criteria(const Model& m, const Values& v) {
  std::vector<double> r;
  for (const auto& f : m.criteria) r.push_back(*f(v));
  return r;
}

Enumeration enumerate(const Model& m) {
  Enumeration e;
  forEachAssignment(m.box, [&](const Values& v) {
    if (!m.accepts(v)) return;
    e.solutions.insert(v);
    if (m.sense == 0) return;
    const std::vector<double> c = criteria(m, v);
    if (e.best.empty() || better(m.sense, c, e.best)) e.best = c;
  });
  return e;
}

// The largest gap to the optimum a criterion at value v may leave: the solver's default relative
// and absolute optimality tolerances.
double tolerance(double v) { return std::max(std::fabs(v) * 1e-4, 1e-9) * (1 + 1e-12); }

// Whether the criteria c reach the optimum best within the tolerances: the first criterion within
// its tolerance, and, when it is the optimum's exactly, the next one likewise.
bool optimalWithinTolerance(int sense, const std::vector<double>& c, const std::vector<double>& best) {
  for (std::size_t k = 0; k < c.size(); ++k) {
    const double gap = sense > 0 ? c[k] - best[k] : best[k] - c[k];
    if (gap < 0) return false;  // better than the optimum: not a solution of the enumeration
    if (gap > tolerance(c[k])) return false;
    if (gap != 0) return true;
  }
  return true;
}

class CpRandomFloatModels : public CpSweepTest {
protected:
  // A fail limit on every solve of check, for models whose search once did not end: a search that
  // runs into it reports no solution or no proof, which check takes for a failure.
  std::optional<double> failLimit_;

  double number(const Dexpr& d) {
    model_->clearCaches(false);
    KivQelElementI* element = model_->getElement(d.name.c_str());
    return d.integer ? static_cast<double>(element->asInt()) : element->asNum();
  }

  // The reported solution: its values, its objective line and the values of the decision
  // expressions against the test's own.
  void checkSolution(const Model& m, const Enumeration& e, const Values& v, bool optimal) {
    EXPECT_TRUE(e.solutions.count(v)) << "not a solution: " << ::testing::PrintToString(v);
    for (const Dexpr& d : m.dexprs) {
      const Num expected = d.value(v);
      if (!expected) continue;
      EXPECT_DOUBLE_EQ(number(d), *expected) << d.name << " at " << ::testing::PrintToString(v);
    }
    if (m.sense == 0 || !e.solutions.count(v)) return;
    const std::vector<double> c = criteria(m, v);
    for (std::size_t k = 0; k < c.size(); ++k) {
      const double within = (m.exactCriteria[k] ? 1e-9 : 1e-6) * (1 + std::fabs(c[k]));
      EXPECT_NEAR(cp_.getObjValue(static_cast<KivInt>(k)), c[k], within) << "criterion " << k;
      if (k == 0) {
        EXPECT_NEAR(cp_.getObjValue(), c[0], within);
      }
    }
    if (optimal) {
      EXPECT_TRUE(optimalWithinTolerance(m.sense, c, e.best))
          << ::testing::PrintToString(c) << " for the optimum " << ::testing::PrintToString(e.best);
    }
  }

  void check(const Model& m, const Enumeration& e, const Setting& s) {
    SCOPED_TRACE(s.name());
    apply(s);
    if (failLimit_) cp_.setParameter("FailLimit", *failLimit_);
    ASSERT_TRUE(generate(m.text, m.data)) << out_.str();
    try {
      if (std::string(s.searchType) == "DepthFirst" && s.workers == 1) {
        // Every solution, or the improving ones with an objective.
        cp_.startNewSearch();
        std::set<Values> seen;
        std::optional<std::vector<double>> last;
        while (cp_.next()) {
          const Values v = values("x");
          checkSolution(m, e, v, false);
          EXPECT_TRUE(seen.insert(v).second) << "twice: " << ::testing::PrintToString(v);
          if (m.sense != 0 && e.solutions.count(v)) {
            const std::vector<double> c = criteria(m, v);
            if (last) {
              EXPECT_TRUE(better(m.sense, c, *last)) << "no improvement";
            }
            last = c;
          }
        }
        cp_.endSearch();
        if (m.sense == 0) {
          EXPECT_EQ(seen, e.solutions);
        } else {
          EXPECT_EQ(last.has_value(), !e.solutions.empty());
          if (last) {
            EXPECT_TRUE(optimalWithinTolerance(m.sense, *last, e.best)) << ::testing::PrintToString(*last);
          }
        }
        return;
      }
      const bool solved = cp_.solve();
      ASSERT_EQ(solved, !e.solutions.empty());
      if (!solved) {
        EXPECT_EQ(cp_.getStatus(), KivAlgorithm::Infeasible);
        return;
      }
      if (m.sense != 0) {
        EXPECT_EQ(cp_.getStatus(), KivAlgorithm::Optimal);
      }
      checkSolution(m, e, values("x"), true);
    } catch (const KivException& ex) {
      ADD_FAILURE() << "raised " << ex.getMessage();
    }
  }

  void sweep(std::uint32_t ownFirst, std::uint32_t ownCount) {
    const auto [first, count] = sweepSeeds(ownFirst, ownCount);
    const std::vector<Setting> settings = everySetting();
    for (std::uint32_t seed = first; seed < first + count; ++seed) {
      Drawer drawer(seed);
      const Model m = drawer.draw();
      const Enumeration e = enumerate(m);
      SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + m.text + "--- data\n" + m.data);
      check(m, e, settings[static_cast<std::size_t>(drawer.pick(0, 1))]);
      for (int s = 0; s < 2; ++s) check(m, e, settings[static_cast<std::size_t>(drawer.pick(2, 11))]);
      if (HasFatalFailure()) return;
    }
  }
};

// One drawn model under every setting: KIV_RANDOM_MODEL_SEED names its seed, to reproduce what the
// sweep reports.
TEST_F(CpRandomFloatModels, OneSeedUnderEverySetting) {
  const char* seed = std::getenv("KIV_RANDOM_MODEL_SEED");
  if (seed == nullptr) GTEST_SKIP() << "KIV_RANDOM_MODEL_SEED is not set";
  Drawer drawer(static_cast<std::uint32_t>(std::atoi(seed)));
  const Model m = drawer.draw();
  const Enumeration e = enumerate(m);
  SCOPED_TRACE(m.text + "--- data\n" + m.data);
  for (const Setting& s : everySetting()) check(m, e, s);
}

TEST_F(CpRandomFloatModels, FloatModelsAgreeWithEnumeration) {
  const char* large = std::getenv("KIV_LARGE_TESTS");
  sweep(1, large ? 2000 : 400);
}

// Models the sweep once answered wrongly, and their neighbours, each under every setting against
// its enumeration.
TEST_F(CpRandomFloatModels, FoundModelsAgreeWithEnumeration) {
  using Of2 = std::function<double(double, double)>;  // of x[1] and x[2]
  struct Case {
    const char* what;
    const char* constraints;
    std::function<bool(double, double)> holds;        // of x[1] and x[2]
    std::pair<int, int> first{-1, 3}, second{-1, 3};  // the bounds of x[1] and of x[2]
    // The objective's line and its criteria, exact or rounded outward by the engine; none when
    // the objective is empty.
    const char* objective = "";
    int sense = 0;
    std::vector<Of2> criteria = {};
    std::vector<bool> exactCriteria = {};
  };
  const auto half = [](double a, double) { return std::exp(a / 2); };
  const auto halfOfSecond = [](double, double b) { return 0.5 * b; };
  const Case cases[] = {
      // The conversion's result was bounded by ceil(min)..floor(max) of its operand, an empty range
      // at a fractional operand that nothing checked: the solution was reported.
      {"an exact conversion of a fraction", "ftoi(x[1] / 2) + x[2] >= 0;",
       [](double a, double b) { return std::fmod(a, 2) == 0 && a / 2 + b >= 0; }},
      {"an exact conversion of a fraction, negated", "!(ftoi(x[1] / 4) == 1);",
       [](double a, double) { return std::fmod(a, 4) == 0 && a / 4 != 1; }},
      {"an exact conversion under an implication", "(x[2] >= 3) => (ftoi(0.5 * x[1]) >= 1);",
       [](double a, double b) { return std::fmod(a, 2) == 0 && (b < 3 || a >= 2); }},
      // A product by 0 was folded to 0 before its other factor was extracted, and presolve folded
      // a product by a decision fixed to 0: that factor's requirement (the conversion's exactness,
      // the divisor's) was lost.
      {"0 times an exact conversion", "0 * ftoi(x[1] / 2) == 0;",
       [](double a, double) { return std::fmod(a, 2) == 0; }},
      {"an exact conversion times 0", "ftoi(x[1] / 2) * 0 == 0;",
       [](double a, double) { return std::fmod(a, 2) == 0; }},
      {"0 times an exact conversion in a sum", "0 * ftoi(x[1] / 2) + x[2] >= 0;",
       [](double a, double b) { return std::fmod(a, 2) == 0 && b >= 0; }},
      {"0 times a sum of an exact conversion", "0 * (ftoi(x[1] / 2) + x[2]) == 0;",
       [](double a, double) { return std::fmod(a, 2) == 0; }},
      {"0 times a float sum of an exact conversion", "0 * (ftoi(x[1] / 2) + 0.5 * x[2]) == 0;",
       [](double a, double) { return std::fmod(a, 2) == 0; }},
      {"0 times an exact conversion of a root", "0 * ftoi(sqrt(x[1] + 1)) == 0;",
       [](double a, double) { return a == 0 || a == 3 || a == -1; }},
      {"a remainder by a decision times 0", "(x[1] mod x[2]) * 0 == 0;", [](double, double b) { return b != 0; }},
      {"0 times an exact conversion below a quotient", "0 * ftoi(x[1] / 2) <= x[2] / 2;",
       [](double a, double b) { return std::fmod(a, 2) == 0 && b >= 0; }},
      {"an exact conversion times a decision fixed to 0",
       "x[2] * ftoi(x[1] / 2) == 0;",
       [](double a, double) { return std::fmod(a, 2) == 0; },
       {-1, 3},
       {0, 0}},
      // A condition over decisions that a factor 0 makes constant was decided at extraction, and the
      // branch not taken, never extracted, lost what it requires of its operands: an index inside
      // its array.
      {"a condition made constant by a factor 0, an element not taken", "((0 * x[1] != 1) ? x[2] : x[x[1]]) >= 1;",
       [](double a, double b) { return (a == 1 || a == 2) && b >= 1; }},
      {"a float condition made constant by a factor 0, an element and a conversion",
       "((0 * x[1] == 0.75) ? 0.5 * x[x[1]] : ftoi(0.25 * x[2])) >= 0;",
       [](double a, double b) { return (a == 1 || a == 2) && std::fmod(b, 4) == 0 && b >= 0; }},
      // A float expression of integer decisions compared with a constant by == holds within the
      // engine's precision: the window was a float variable the expression was equal to, which is
      // never fixed, so the truth value of the comparison was never known true.
      {"a float equality as a truth value", "(0.75 * x[1] == 2.25) == (x[2] <= 0);",
       [](double a, double b) { return (0.75 * a == 2.25) == (b <= 0); }},
      {"a negated float equality", "!(0.75 * x[1] - 0.5 * x[2] == 1.75);",
       [](double a, double b) { return 0.75 * a - 0.5 * b != 1.75; }},
      {"a float equality implying", "(x[1] - 0.5 * x[2] == 2.5) => (x[1] <= 0);",
       [](double a, double b) { return a - 0.5 * b != 2.5 || a <= 0; }},
      {"a count of float equalities", "sum(i in 1..2) (0.5 * x[i] == 1) == 1;",
       [](double a, double b) { return (a == 2) + (b == 2) == 1; }},
      {"a float equality in a disjunction", "(0.25 * x[1] == 0.5) || (x[2] / 4 == -0.25);",
       [](double a, double b) { return a == 2 || b == -1; }},
      // A float expression of integers in two constraints was shared under a float variable of
      // its own, which the normalizer took for a float decision: its strict comparisons (a negated
      // >= or <=) became non-strict, and the conversion compared it without the precision window.
      {"a negated float comparison beside a redundant row on the same expression",
       "!(1.75 * x[1] + 2.125 * x[2] >= 3.875);\n  1.75 * x[1] + 2.125 * x[2] >= 0;",
       [](double a, double b) { return 14 * a + 17 * b < 31; },
       {1, 3},
       {0, 1}},
      {"a redundant row above a negated float comparison",
       "1.75 * x[1] + 2.125 * x[2] >= -3.875;\n  !(1.75 * x[1] + 2.125 * x[2] >= 3.875);",
       [](double a, double b) { return 14 * a + 17 * b < 31; }},
      {"a negated float <= beside a redundant row",
       "!(1.75 * x[1] + 2.125 * x[2] <= 3.875);\n  1.75 * x[1] + 2.125 * x[2] <= 11.625;",
       [](double a, double b) { return 14 * a + 17 * b > 31; }},
      {"a negated float == beside a redundant row",
       "!(1.75 * x[1] + 2.125 * x[2] == 3.875);\n  1.75 * x[1] + 2.125 * x[2] >= -3.875;",
       [](double a, double b) { return 14 * a + 17 * b != 31; }},
      {"a negated float != beside a redundant row",
       "!(1.75 * x[1] + 2.125 * x[2] != 3.875);\n  1.75 * x[1] + 2.125 * x[2] >= -3.875;",
       [](double a, double b) { return 14 * a + 17 * b == 31; }},
      {"a float > with an integer beside a redundant row",
       "0.5 * x[1] + 1.25 * x[2] > 2;\n  0.5 * x[1] + 1.25 * x[2] <= 5.25;",
       [](double a, double b) { return 2 * a + 5 * b > 8; }},
      {"a float < with an integer beside a redundant row",
       "0.5 * x[1] + 1.25 * x[2] < 2;\n  0.5 * x[1] + 1.25 * x[2] >= -1.75;",
       [](double a, double b) { return 2 * a + 5 * b < 8; }},
      {"a negated float > with an integer beside a redundant row",
       "!(0.5 * x[1] + 1.25 * x[2] > 2);\n  0.5 * x[1] + 1.25 * x[2] >= -1.75;",
       [](double a, double b) { return 2 * a + 5 * b <= 8; }},
      {"a negated float < with an integer beside a redundant row",
       "!(0.5 * x[1] + 1.25 * x[2] < 2);\n  0.5 * x[1] + 1.25 * x[2] <= 5.25;",
       [](double a, double b) { return 2 * a + 5 * b >= 8; }},
      {"a negated float comparison and the redundant row in one constraint",
       "!(1.75 * x[1] + 2.125 * x[2] >= 3.875) && (1.75 * x[1] + 2.125 * x[2] >= -3.875);",
       [](double a, double b) { return 14 * a + 17 * b < 31; }},
      {"a negated comparison of a quotient beside a redundant row", "!(x[1] / 2 >= 1.5);\n  x[1] / 2 >= -0.5;",
       [](double a, double) { return a < 3; }},
      {"a negated integer comparison beside a redundant row",
       "!(2 * x[1] + 3 * x[2] >= 5);\n  2 * x[1] + 3 * x[2] >= -5;",
       [](double a, double b) { return 2 * a + 3 * b < 5; }},
      {"a float equality within precision beside a redundant row",
       "0.1 * x[1] + 0.2 * x[2] == 0.3;\n  0.1 * x[1] + 0.2 * x[2] >= -0.3;",
       [](double a, double b) { return a + 2 * b == 3; },
       {1, 3},
       {0, 1}},
      {"a float <= within precision beside a redundant row",
       "0.1 * x[1] + 0.2 * x[2] <= 0.3;\n  0.1 * x[1] + 0.2 * x[2] >= -0.3;",
       [](double a, double b) { return a + 2 * b <= 3; }},
      // An absolute value of an integer expression has 2^53 - 1 for its upper bound in presolve,
      // which set the precision window of a negated comparison with a fraction wider than the
      // constant: |x[1] + 1| < 1.5 was decided false and the model reported without solution.
      {"a negated comparison of an absolute value of a sum with a fraction", "!(abs(x[1] + 1) >= 1.5);",
       [](double a, double) { return std::fabs(a + 1) < 1.5; }},
      {"a negated comparison of an absolute value of a difference with a fraction", "!(abs(x[1] - x[2]) >= 0.5);",
       [](double a, double b) { return std::fabs(a - b) < 0.5; }},
      {"a negated comparison of an absolute value with a negative fraction", "!(abs(1 - x[1]) >= 2.5);",
       [](double a, double) { return std::fabs(1 - a) < 2.5; }},
      {"a negated comparison of an absolute value with a whole number", "!(abs(x[1] + x[2]) >= 2);",
       [](double a, double b) { return std::fabs(a + b) < 2; }},
      {"a negated comparison of an absolute value from below", "!(abs(x[1] - 1) <= 1.5);",
       [](double a, double) { return std::fabs(a - 1) > 1.5; }},
      {"a negated comparison of an absolute quotient", "!(abs(x[1] div 2) >= 0.5);",
       [](double a, double) { return std::fabs(std::trunc(a / 2)) < 0.5; }},
      {"a negated comparison of an absolute truncation of a fraction", "!(abs(trunc(-2.625 * x[1] / (-4))) >= 1.5);",
       [](double a, double) { return std::fabs(std::trunc(-2.625 * a / -4)) < 1.5; }},
      {"a negated comparison of an absolute floor below zero", "!(abs(floor(x[1] / 2 - 1)) >= 0.5);",
       [](double a, double) { return std::fabs(std::floor(a / 2 - 1)) < 0.5; }},
      // Every solution shares the first criterion, an exponential the engine rounds outward: the
      // restart search bounded its dives and proofs by the criterion's lower bound, or by the middle
      // of a range a dive had narrowed, values no assignment reaches, which the exponential's
      // inverse carried back into x[1] as a bound -2 breaks: {-2, -1} was reported optimal.
      {"a rounded first criterion shared by every solution",
       "(x[1] <= -2) || (x[2] == -2);\n  -2.25 * x[1] + 2.625 * x[2] >= -1;",
       [](double a, double b) { return (a <= -2 || b == -2) && -2.25 * a + 2.625 * b >= -1; },
       {-2, 3},
       {-2, 3},
       "maximize staticLex(exp(x[1] / 2), 0.5 * x[2]);\n",
       -1,
       {half, halfOfSecond},
       {false, true}},
      {"a rounded first criterion minimised",
       "(x[1] <= -2) || (x[2] == -2);",
       [](double a, double b) { return a <= -2 || b == -2; },
       {-2, 3},
       {-2, 3},
       "minimize staticLex(exp(x[1] / 2), -0.5 * x[2]);\n",
       1,
       {half, [](double, double b) { return -0.5 * b; }},
       {false, true}},
      {"a rounded root first, a rounded exponential second",
       "(x[1] >= 0) == (x[2] <= 1);",
       [](double a, double b) { return (a >= 0) == (b <= 1); },
       {-2, 3},
       {-2, 3},
       "maximize staticLex(sqrt(x[1] + 4), exp(x[2] / 3));\n",
       -1,
       {[](double a, double) { return std::sqrt(a + 4); }, [](double, double b) { return std::exp(b / 3); }},
       {false, false}},
      // The sweep's model 33: the midpoints of a rounded quotient's range lay below the bound on
      // the first criterion and above it on the second, an empty window whose successor the
      // restart search's dichotomy took for its bound again and again.
      {"a rounded quotient first, an integer minimum second",
       "-2.75 * x[2] + 1.5 <= -0.5;",
       [](double, double b) { return -2.75 * b + 1.5 <= -0.5; },
       {-1, 3},
       {-1, 3},
       "maximize staticLex(x[1] / (x[1] + 2), minl(-3 * x[2], 1.5e300));\n",
       -1,
       {[](double a, double) { return a / (a + 2); }, [](double, double b) { return std::min(-3 * b, 1.5e300); }},
       {false, true}},
      // The sweep's model 13948: the minimum of one expression twice bounds it from below alone, so
      // the windows of the restart search's bound improvement closed in on the first criterion's 0
      // from above and held the second to its end within the optimality tolerance of their ends:
      // the window that held the optimum failed, the bound rose past it, and {0, 0} was reported.
      {"a minimum of one expression twice first",
       "x[1] <= 3;",
       [](double, double) { return true; },
       {0, 3},
       {0, 3},
       "minimize staticLex(minl(0.5 * x[2], 0.5 * x[2]), -1.625 * x[1] - 2.125 * x[2]);\n",
       1,
       {[](double, double b) { return std::fmin(0.5 * b, 0.5 * b); },
        [](double a, double b) { return -1.625 * a - 2.125 * b; }},
       {true, true}},
      {"a rounded single criterion maximised",
       "(x[1] <= -2) || (x[2] == -2);\n  x[2] <= 1;",
       [](double a, double b) { return (a <= -2 || b == -2) && b <= 1; },
       {-2, 3},
       {-2, 3},
       "maximize exp(x[1] / 2);\n",
       -1,
       {half},
       {false}},
      {"a rounded single criterion minimised",
       "(x[1] >= 2) || (x[2] == -2);",
       [](double a, double b) { return a >= 2 || b == -2; },
       {-2, 3},
       {-2, 3},
       "minimize exp(x[1] / 2) + x[2] / 3;\n",
       1,
       {[](double a, double b) { return std::exp(a / 2) + b / 3; }},
       {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model m;
    m.text = "using CP;\nint lo[1..2] = [" + std::to_string(c.first.first) + ", " + std::to_string(c.second.first) +
             "];\nint hi[1..2] = [" + std::to_string(c.first.second) + ", " + std::to_string(c.second.second) +
             "];\ndvar int x[i in 1..2] in lo[i]..hi[i];\n" + c.objective + "subject to {\n  " + c.constraints +
             "\n  x[1] + x[2] >= " + std::to_string(std::min(-2, c.first.first + c.second.first)) + ";\n}\n";
    m.box = {c.first, c.second};
    m.constraints.push_back(
        [f = c.holds](const Values& v) -> Truth { return f(static_cast<double>(v[0]), static_cast<double>(v[1])); });
    m.sense = c.sense;
    for (const Of2& f : c.criteria)
      m.criteria.push_back(
          [f](const Values& v) -> Num { return f(static_cast<double>(v[0]), static_cast<double>(v[1])); });
    m.exactCriteria = c.exactCriteria;
    const Enumeration e = enumerate(m);
    ASSERT_FALSE(e.solutions.empty());
    for (const Setting& s : everySetting()) check(m, e, s);
  }
}

// Models of three cells the sweep once answered wrongly, and their neighbours: an exact conversion
// of k * x[2] in an implication's premise, beside a float implication that leaves x[1] and x[3] one
// value each.
TEST_F(CpRandomFloatModels, FoundConversionModelsAgreeWithEnumeration) {
  struct Case {
    const char* what;
    double k;
    const char* coefficient;
  };
  const Case cases[] = {
      // Presolve's propagation fixed x[2] to 3 by the conversion's bounds, and the simplifier then
      // took the conversion of the fixed fraction -2.625 for that fraction: the model has no
      // solution, {1, 3, 0} was reported.
      {"an exact conversion of a fraction presolve fixes", -0.875, "-0.875"},
      {"an exact conversion of whole numbers", -1, "-1"},
      {"an exact conversion of a whole number and fractions", -1.5, "-1.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model m;
    m.text = std::string("using CP;\nint xLo[1..3] = [1, 2, -1];\nint xHi[1..3] = [2, 4, 0];\n") +
             "dvar int x[i in 1..3] in xLo[i]..xHi[i];\nsubject to {\n  (x[2] > ftoi(" + c.coefficient +
             " * x[2])) => (x[1] == 1);\n  (1.875 * x[1] - 0.875 * x[2] - 2.125 * x[3] >= 0.25) => (1.875 * x[1] - "
             "0.875 * x[2] - 2.125 * x[3] <= -2.5);\n}\n";
    m.box = {{1, 2}, {2, 4}, {-1, 0}};
    m.constraints.push_back([k = c.k](const Values& v) -> Truth {
      const auto x = [&v](std::size_t i) { return static_cast<double>(v[i]); };
      const double f = k * x(1);
      if (f != std::floor(f)) return std::nullopt;  // no conversion: no solution
      const double s = 1.875 * x(0) - 0.875 * x(1) - 2.125 * x(2);
      return (!(x(1) > f) || x(0) == 1) && (!(s >= 0.25) || s <= -2.5);
    });
    const Enumeration e = enumerate(m);
    for (const Setting& s : everySetting()) check(m, e, s);
  }
}

// Lexicographic objectives of three cells led by a criterion the engine rounds outward, and their
// neighbours, each under every setting against its enumeration.
TEST_F(CpRandomFloatModels, FoundLexicographicModelsAgreeWithEnumeration) {
  using Of3 = std::function<double(double, double, double)>;  // of x[1], x[2] and x[3]
  struct Case {
    const char* what;
    const char* objective;
    int sense;
    Of3 first, second;
    bool exactFirst;
  };
  const auto expHalf = [](double, double, double c) { return std::exp(c / 2); };
  const auto twiceLess = [](double a, double b, double) { return 2 * a - b; };
  const Case cases[] = {
      // The restart search on one worker found {1, 2, 3}, then {1, 1, 3} with the exponential over
      // a range about a middle a unit of the last place above the first one's: the solver's record
      // to replay, compared by the middles, kept {1, 2, 3}, reported as optimal.
      {"an exponential lead maximised", "maximize staticLex(exp(x[3] / 2), 2 * x[1] - x[2]);\n", -1, expHalf, twiceLess,
       false},
      {"an exponential lead minimised", "minimize staticLex(exp(x[3] / 2), 2 * x[1] - x[2]);\n", 1, expHalf, twiceLess,
       false},
      {"a root lead maximised", "maximize staticLex(sqrt(x[3]), 2 * x[1] - x[2]);\n", -1,
       [](double, double, double c) { return std::sqrt(c); }, twiceLess, false},
      {"a halved lead maximised", "maximize staticLex(x[3] / 2, 2 * x[1] - x[2]);\n", -1,
       [](double, double, double c) { return c / 2; }, twiceLess, true},
      {"an exponential lead and a float sum maximised",
       "maximize staticLex(exp(x[3] / 2), 2.5 * x[1] - 1.125 * x[2] + 1.375 * x[3]);\n", -1, expHalf,
       [](double a, double b, double c) { return 2.5 * a - 1.125 * b + 1.375 * c; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model m;
    m.text = std::string("using CP;\ndvar int x[1..3] in 0..3;\n") + c.objective +
             "subject to {\n  x[1] <= 1;\n  x[2] >= 1;\n  x[2] <= 2;\n  x[3] >= 1;\n}\n";
    m.box = {{0, 3}, {0, 3}, {0, 3}};
    m.constraints.push_back([](const Values& v) -> Truth { return v[0] <= 1 && v[1] >= 1 && v[1] <= 2 && v[2] >= 1; });
    m.sense = c.sense;
    for (const Of3& f : {c.first, c.second})
      m.criteria.push_back([f](const Values& v) -> Num {
        return f(static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2]));
      });
    m.exactCriteria = {c.exactFirst, true};
    const Enumeration e = enumerate(m);
    ASSERT_FALSE(e.solutions.empty());
    for (const Setting& s : everySetting()) check(m, e, s);
  }
}

// Lexicographic objectives of three cells in which a cell is a criterion after a criterion computed
// from it, and their neighbours, each under every setting against its enumeration, within a fail
// limit: the cell was left to the objective's bisection, which split the computed criterion first,
// an absolute value of a difference that narrows neither term, down to its precision over its whole
// range: the search did not end.
TEST_F(CpRandomFloatModels, FoundCellCriterionAfterComputedOneModelsAgreeWithEnumeration) {
  using Of3 = std::function<double(double, double, double)>;  // of x[1], x[2] and x[3]
  struct Case {
    const char* what;
    const char* objective;
    const char* constraints;
    std::function<bool(double, double, double)> holds;
    int sense;
    std::vector<Of3> criteria;
  };
  const auto distance = [](double y) { return std::fabs(std::floor(y + 0.5) - y); };
  const auto first = [](double a, double, double) { return a; };
  const auto second = [](double, double b, double) { return b; };
  const auto always = [](double, double, double) { return true; };
  const Case cases[] = {
      {"the sweep's model 30020718",
       "maximize staticLex(distToInt(-2.875 * x[2] / 2), x[2]);\n",
       "(minl(x[1], (-2.875 * x[1] / (-8))) == (-1)) || ((x[2] / (x[1] + 4)) == 1.75);",
       [](double a, double b, double) { return std::min(a, -2.875 * a / -8) == -1 || b / (a + 4) == 1.75; },
       -1,
       {[&](double, double b, double) { return distance(-2.875 * b / 2); }, second}},
      {"a distance to an integer maximised, then its cell",
       "maximize staticLex(distToInt(-2.875 * x[1] / 2), x[1]);\n",
       "x[2] <= 0;",
       always,
       -1,
       {[&](double a, double, double) { return distance(-2.875 * a / 2); }, first}},
      {"the opposite of a distance to an integer minimised, then its cell",
       "minimize staticLex(-distToInt(-2.875 * x[1] / 2), x[1]);\n",
       "x[2] <= 0;",
       always,
       1,
       {[&](double a, double, double) { return -distance(-2.875 * a / 2); }, first}},
      {"a cell, a distance to an integer, then its cell",
       "maximize staticLex(x[3], distToInt(-2.875 * x[1] / 2), x[1]);\n",
       "x[3] <= x[2];",
       [](double, double b, double c) { return c <= b; },
       -1,
       {[](double, double, double c) { return c; }, [&](double a, double, double) { return distance(-2.875 * a / 2); },
        first}},
      {"an absolute difference of a rounding and its operand, then its cell",
       "maximize staticLex(abs(round(x[1] / 2) - x[1] / 2), x[1]);\n",
       "x[2] <= 0;",
       always,
       -1,
       {[](double a, double, double) { return std::fabs(std::floor(a / 2 + 0.5) - a / 2); }, first}},
  };
  failLimit_ = 10000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model m;
    m.text = std::string("using CP;\ndvar int x[1..3] in -3..0;\n") + c.objective + "subject to {\n  " + c.constraints +
             "\n  x[1] + x[2] + x[3] >= -9;\n}\n";
    m.box = {{-3, 0}, {-3, 0}, {-3, 0}};
    m.constraints.push_back([f = c.holds](const Values& v) -> Truth {
      return f(static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2]));
    });
    m.sense = c.sense;
    for (const Of3& f : c.criteria)
      m.criteria.push_back([f](const Values& v) -> Num {
        return f(static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2]));
      });
    m.exactCriteria.assign(c.criteria.size(), true);
    const Enumeration e = enumerate(m);
    ASSERT_FALSE(e.solutions.empty());
    for (const Setting& s : everySetting()) check(m, e, s);
  }
}

// Decision expressions that are products by 0 of products of decisions (a quadratic form whose
// every coefficient is 0): their values in each solution are 0 (reading them raised an error).
TEST_F(CpRandomFloatModels, ProductsByZeroOfProductsOfDecisionsReadZero) {
  Model m;
  m.text =
      "using CP;\ndvar int x[i in 1..2] in -1..2;\nfloat c = 0.5;\ndexpr float d1 = 0 * (x[1] * c * x[2]);\n"
      "dexpr int d2 = 0 * (x[1] * x[2]);\nsubject to {\n  x[1] <= x[2];\n}\n";
  m.box = {{-1, 2}, {-1, 2}};
  m.constraints.push_back([](const Values& v) -> Truth { return v[0] <= v[1]; });
  m.dexprs.push_back({"d1", [](const Values&) -> Num { return 0.0; }});
  m.dexprs.push_back({"d2", [](const Values&) -> Num { return 0.0; }, true});
  const Enumeration e = enumerate(m);
  for (const Setting& s : everySetting()) check(m, e, s);
}

// Float models the language refuses, with what they must report: the refusal is named, under the
// search types, and nothing crashes.
TEST_F(CpRandomFloatModels, RefusedFloatModelsNameTheirError) {
  struct Case {
    const char* what;
    const char* text;
    const char* data;
    const char* expected;
  };
  const Case cases[] = {
      {"a float decision variable", "dvar float y in 0..1;\nsubject to { y >= x[1]; }", "",
       "Decision variables of type dvar float are not supported by this engine."},
      {"a strict comparison of two float expressions", "subject to { x[1] / 2 < 0.75 * x[2]; }", "", "GENERATE_022"},
      {"a strict comparison of a float expression and float data", "float k = ...;\nsubject to { x[1] / 2 > k; }",
       "k = 0.5;", "GENERATE_022"},
      {"a float too large for a double in the data", "float k = ...;\nsubject to { x[1] / 2 >= k; }", "k = 1e400;",
       "DATA_001] at 1:5-10"},
      {"a malformed float in the data", "float k = ...;\nsubject to { x[1] / 2 >= k; }", "k = 1.5.2;",
       "DATA_001] at 1:8-10"},
      {"a float read as an integer", "int n = ...;\nsubject to { x[1] >= n; }", "n = 2.5;",
       "Unexpected value 2.5 for int."},
      {"an exact conversion of fractional data", "float k = 2.5;\nint n = ftoi(k);\nsubject to { x[1] >= n; }", "",
       "Bad Conversion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = std::string("using CP;\ndvar int x[1..2] in 0..3;\n") + c.text + "\n";
    const std::vector<Setting> all = everySetting();
    for (const Setting& s : {all[0], all[5], all[10]}) {
      SCOPED_TRACE(s.name());
      const std::string report = refusalReport(s, text, c.data);
      EXPECT_NE(report.find(c.expected), std::string::npos) << report;
      EXPECT_NE(report.find("ERROR"), std::string::npos) << report;
    }
  }
}

}  // namespace cp_random_float_models_test
