// Random small LP/MIP models as users write them in QEL, with everything the generator knows of
// them: the QEL text and its data file, the flat GMPL twin written from the same description (the
// data computed by the generator itself, the logical constraints written with 0-1 variables and
// big-M rows from the variables' bounds), and the rows and objective against which a solution
// read back from a solve is checked. glpsol solves the twin in a temporary folder.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace random_lp_models {

// A small deterministic generator, so that every seed draws the same model everywhere.
struct Rng {
  std::uint64_t state;
  explicit Rng(std::uint64_t seed) : state(seed * 6364136223846793005ULL + 1442695040888963407ULL) { next(); }
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  int in(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
  bool chance(int percent) { return in(1, 100) <= percent; }
};

inline std::string num(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", v == 0 ? 0.0 : v);
  return buffer;
}

// The variables' order: x[I], z[I], y[Ps], then u when drawn.
struct Var {
  std::string qel;
  bool integer;
  double lo, hi;
};

// sum coef * var + cst, with its QEL text.
struct Lin {
  std::map<int, double> coef;
  double cst = 0;
  std::string text;
  void add(int var, double c) {
    if (c != 0) coef[var] += c;
  }
  void addAll(const Lin& other, double factor) {
    for (const auto& [v, c] : other.coef) add(v, factor * c);
    cst += factor * other.cst;
  }
};

// L <= r.
struct Atom {
  Lin lin;
  double rhs;
};

// A row of the model as the generator knows it: one of its atoms holds.
using Disjunction = std::vector<Atom>;

enum class Expect { Solved, Error };

struct Model {
  std::string qel;
  std::string data;
  std::string gmpl;
  std::vector<Var> vars;
  std::vector<Disjunction> rows;
  Lin objective;
  bool maximize = false;
  // The piecewise term of the objective: its variable (-1: none), breakpoints and slopes.
  int pwVar = -1;
  double b1 = 0, b2 = 0, s1 = 0, s2 = 0, s3 = 0;
  int n = 0, xCount = 0, zCount = 0, yCount = 0;
  Expect expect = Expect::Solved;
  // What the messages of the failed generation must hold (for Expect::Error).
  std::vector<std::string> errorTexts;

  double piecewiseAt(double t) const {
    auto g = [&](double x) {
      if (x <= b1) return s1 * (x - b1);
      if (x <= b2) return s2 * (x - b1);
      return s2 * (b2 - b1) + s3 * (x - b2);
    };
    return g(t) - g(0);
  }
  double valueOf(const Lin& lin, const std::vector<double>& values) const {
    double sum = lin.cst;
    for (const auto& [v, c] : lin.coef) sum += c * values[v];
    return sum;
  }
  double objectiveAt(const std::vector<double>& values) const {
    double obj = valueOf(objective, values);
    if (pwVar >= 0) obj += piecewiseAt(values[pwVar]);
    return obj;
  }
  // The first fault of the values against the model, empty when they satisfy it.
  std::string faultOf(const std::vector<double>& values) const {
    const double tol = 1e-6;
    for (size_t v = 0; v < vars.size(); ++v) {
      const Var& var = vars[v];
      if (values[v] < var.lo - tol || values[v] > var.hi + tol)
        return var.qel + " = " + num(values[v]) + " out of bounds";
      if (var.integer && std::fabs(values[v] - std::round(values[v])) > tol) return var.qel + " not integral";
    }
    for (size_t r = 0; r < rows.size(); ++r) {
      bool holds = false;
      std::string shown;
      for (const Atom& atom : rows[r]) {
        const double lhs = valueOf(atom.lin, values);
        holds = holds || lhs <= atom.rhs + tol * (1 + std::fabs(atom.rhs));
        shown += " [" + atom.lin.text + " = " + num(lhs) + " <= " + num(atom.rhs) + "]";
      }
      if (!holds) return "row " + std::to_string(r) + " violated:" + shown;
    }
    return "";
  }

  double boundOf(const Lin& lin, bool upper) const {
    double sum = lin.cst;
    for (const auto& [v, c] : lin.coef) sum += c * ((c > 0) == upper ? vars[v].hi : vars[v].lo);
    return sum;
  }
};

// Where a term is read: inside a forall over i (name non-empty, value iv) or outside.
struct Ctx {
  std::string name;
  int value = 1;
};

class Generator {
public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  // With the elements the runner reads (Id, n and c; z is the model's own) when asked.
  Model make(bool forRunner = false) {
    draw();
    if (forRunner) decl_ << "int Id = 7;\nint n = 0;\nfloat c = 0.5;\n";
    writeDeclarations();
    writeRows();
    writeObjective();
    m_.qel = decl_.str() + obj_ + "subject to {\n" + body_.str() + "}\n";
    writeGmpl();
    return m_;
  }

  // The model with one read outside its index range: a constant index one past the range in a
  // row, or a data array given one value too many in the data file.
  Model makeOutOfRange() {
    draw();
    const bool inData = rng_.chance(50);
    if (inData) {
      aInData_ = true;
      a_.push_back(1);
      m_.errorTexts = {"The array must have " + std::to_string(m_.n) + " items.", "ends inside element \"a\"."};
    }
    writeDeclarations();
    writeRows();
    if (inData) {
      a_.pop_back();
    } else {
      const int past = m_.n + rng_.in(1, 2);
      body_ << "  x[" << past << "] <= 1;\n";
      m_.errorTexts = {"Index out of bounds for x: " + std::to_string(past) + "."};
    }
    writeObjective();
    m_.qel = decl_.str() + obj_ + "subject to {\n" + body_.str() + "}\n";
    m_.expect = Expect::Error;
    return m_;
  }

private:
  void draw() {
    m_.n = n_ = rng_.in(1, 5);
    md_ = rng_.in(2, 3);
    for (int i = 1; i <= n_; ++i) {
      a_.push_back(rng_.in(-6, 9));
      c_.push_back(rng_.in(-8, 12) / 2.0);
      zcap_.push_back(rng_.in(1, 10) / 2.0);
      const int lo = rng_.in(-3, 1);
      lo_.push_back(lo);
      hi_.push_back(lo + rng_.in(0, 5));
    }
    xBool_ = rng_.chance(25);
    yInt_ = rng_.chance(50);
    useMod_ = rng_.chance(50);
    amin_ = *std::min_element(a_.begin(), a_.end());
    amax_ = *std::max_element(a_.begin(), a_.end());
    cnt_ = static_cast<int>(std::count_if(a_.begin(), a_.end(), [](int a) { return a > 0; }));
    ycap_ = std::max(std::min(amax_, 4), 1);
    for (int i = 1; i <= n_; ++i) {
      // Integer division and remainder truncate toward zero.
      q_.push_back(a_[i - 1] / 2 + a_[i - 1] % 3);
      w_.push_back(a_[i - 1] > amin_ ? c_[i - 1] : c_[i - 1] / 2);
      for (int j = 1; j <= n_; ++j)
        if (i < j && (i + j) % md_ != 0) ps_.push_back({i, j});
    }
    for (int i = 1; i <= n_; ++i)
      m_.vars.push_back({"x[" + std::to_string(i) + "]", true, xBool_ ? 0.0 : lo_[i - 1], xBool_ ? 1.0 : hi_[i - 1]});
    for (int i = 1; i <= n_; ++i) m_.vars.push_back({"z[" + std::to_string(i) + "]", false, 0, zcap_[i - 1]});
    for (const auto& [u, v] : ps_)
      m_.vars.push_back({"y[<" + std::to_string(u) + "," + std::to_string(v) + ">]", yInt_, 0, double(ycap_)});
    m_.xCount = m_.zCount = n_;
    m_.yCount = static_cast<int>(ps_.size());
    unbounded_ = rng_.chance(8);
    if (unbounded_) m_.vars.push_back({"u", false, 0, HUGE_VAL});
    aInData_ = aInData_ || rng_.chance(50);
  }

  int xv(int i) const { return i - 1; }
  int zv(int i) const { return n_ + i - 1; }
  int yv(size_t p) const { return 2 * n_ + static_cast<int>(p); }

  template <class T>
  static std::string list(const std::vector<T>& values) {
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + num(values[i]);
    return text + "]";
  }

  // A data element: its value in the model or in the data file.
  void dataElement(const std::string& type, const std::string& head, const std::string& value, bool inData) {
    if (inData) {
      decl_ << type << " " << head << " = ...;\n";
      m_.data += head.substr(0, head.find('[')) + " = " + value + ";\n";
    } else {
      decl_ << type << " " << head << " = " << value << ";\n";
    }
  }

  void writeDeclarations() {
    dataElement("int", "nb", std::to_string(n_), rng_.chance(50));
    decl_ << "range I = 1..nb;\n";
    dataElement("int", "md", std::to_string(md_), rng_.chance(50));
    dataElement("int", "a[I]", list(a_), aInData_);
    dataElement("float", "cf[I]", list(c_), rng_.chance(50));
    dataElement("float", "zcap[I]", list(zcap_), rng_.chance(50));
    dataElement("int", "lo[I]", list(lo_), rng_.chance(50));
    dataElement("int", "hi[I]", list(hi_), rng_.chance(50));
    decl_ << "int amin = min(i in I) a[i];\n"
          << "int amax = max(i in I) a[i];\n"
          << "int cnt = card({i | i in I: a[i] > 0});\n"
          << "int ycap = maxl(minl(amax, 4), 1);\n"
          << "int q[i in I] = a[i] div 2 + a[i] " << (useMod_ ? "mod" : "%") << " 3;\n"
          << "float w[i in I] = (a[i] > amin) ? cf[i] : cf[i] / 2;\n"
          << "tuple P { int u; int v; }\n";
    if (rng_.chance(50)) {
      decl_ << "{P} Ps = {<i, j> | i in I, j in I: i < j && (i + j) % md != 0};\n";
    } else {
      std::string set = "{";
      for (size_t p = 0; p < ps_.size(); ++p)
        set += (p ? ", <" : "<") + std::to_string(ps_[p].first) + ", " + std::to_string(ps_[p].second) + ">";
      dataElement("{P}", "Ps", set + "}", true);
    }
    decl_ << "{int} Pos = {i | i in I: a[i] > 0};\n";
    if (xBool_)
      decl_ << "dvar boolean x[I];\n";
    else
      decl_ << "dvar int x[i in I] in lo[i]..hi[i];\n";
    decl_ << "dvar float z[i in I] in 0..zcap[i];\n";
    decl_ << "dvar " << (yInt_ ? "int" : "float") << " y[Ps] in 0..ycap;\n";
    if (unbounded_) decl_ << "dvar float+ u;\n";
    decl_ << "dexpr float load[i in I] = x[i] + sum(p in Ps: p.u == i) y[p];\n"
          << "dexpr float tot = sum(i in I) w[i] * z[i];\n";
  }

  // An index read in the context: a constant, the forall's index, or one computed from it.
  std::pair<std::string, int> index(const Ctx& ctx) {
    if (ctx.name.empty() || rng_.chance(30)) {
      const int k = rng_.in(1, n_);
      return {std::to_string(k), k};
    }
    if (rng_.chance(70)) return {ctx.name, ctx.value};
    return {"(" + ctx.name + " % nb) + 1", ctx.value % n_ + 1};
  }

  // A filter on j: its text and its truth.
  struct Filter {
    std::string text;
    std::function<bool(int)> holds;
  };
  Filter filter(const std::string& j, const Ctx& ctx) {
    switch (rng_.in(0, 5)) {
      case 0:
        return {j + " mod 2 == 0", [](int v) { return v % 2 == 0; }};
      case 1:
        return {"a[" + j + "] > 0", [this](int v) { return a_[v - 1] > 0; }};
      case 2: {
        auto [text, k] = index(ctx);
        return {j + " != " + text, [k = k](int v) { return v != k; }};
      }
      case 3:
        return {"a[" + j + "] >= amin + 1", [this](int v) { return a_[v - 1] >= amin_ + 1; }};
      case 4:
        return {j + " <= cnt", [this](int v) { return v <= cnt_; }};
      default:
        return {"a[" + j + "] > 100", [](int) { return false; }};
    }
  }

  // A coefficient of cell j: its text and value; integer only when asked.
  struct Coef {
    std::string text;
    std::function<double(int)> value;
  };
  Coef coef(const std::string& j, bool intOnly) {
    switch (rng_.in(0, intOnly ? 2 : 4)) {
      case 0:
        return {"", [](int) { return 1.0; }};
      case 1:
        return {"a[" + j + "] * ", [this](int v) { return double(a_[v - 1]); }};
      case 2:
        return {"q[" + j + "] * ", [this](int v) { return double(q_[v - 1]); }};
      case 3:
        return {"w[" + j + "] * ", [this](int v) { return w_[v - 1]; }};
      default:
        return {"cf[" + j + "] * ", [this](int v) { return c_[v - 1]; }};
    }
  }

  // A term read in the context: integer coefficients on integer variables only when asked.
  Lin term(const Ctx& ctx, bool intOnly) {
    Lin lin;
    const bool yOk = !intOnly || yInt_;
    const int kinds = yOk ? 7 : 3;
    int kind = rng_.in(0, kinds - 1);
    // A logical constraint's comparison names each variable once: the LP road declines an
    // indicator whose expression repeats a column while the solver's data check is on.
    if (!plainContext_ && kind == 2) kind = 0;
    switch (kind) {
      case 0: {
        auto [text, k] = index(ctx);
        const int c = rng_.chance(50) ? rng_.in(1, 3) : -rng_.in(1, 3);
        lin.add(xv(k), c);
        lin.text = std::to_string(c) + " * x[" + text + "]";
        break;
      }
      case 1:
        lin = filteredSum(ctx, intOnly, "x", xv(1));
        break;
      case 2: {
        for (int j = 1; j <= n_; ++j)
          for (int k = j; k <= n_; ++k)
            if ((j + k) % 2 == 0) lin.add(xv(k), 1);
        lin.text = "sum(j in I, k in j..nb: (j + k) mod 2 == 0) x[k]";
        break;
      }
      case 3: {
        auto [text, k] = index(ctx);
        addFrom(lin, k);
        lin.text = "sum(<s, t> in Ps: s == " + text + ") y[<s, t>]";
        break;
      }
      case 4: {
        auto [text, k] = index(ctx);
        lin.add(xv(k), 1);
        addFrom(lin, k);
        lin.text = "load[" + text + "]";
        break;
      }
      case 5: {
        auto [text, k] = index(ctx);
        // Integer coefficients (a) when asked, else floats (cf).
        for (size_t p = 0; p < ps_.size(); ++p) {
          const int u = ps_[p].first;
          if (ps_[p].second > k) lin.add(yv(p), intOnly ? double(a_[u - 1]) : c_[u - 1]);
        }
        lin.text = "sum(p in Ps: p.v > " + text + ") " + (intOnly ? "a" : "cf") + "[p.u] * y[p]";
        break;
      }
      default: {
        if (intOnly) {
          for (int j : positives()) lin.add(xv(j), 2);
          lin.text = "sum(j in Pos) 2 * x[j]";
        } else if (rng_.chance(50)) {
          for (int i = 1; i <= n_; ++i) lin.add(zv(i), w_[i - 1]);
          lin.text = "tot";
        } else {
          lin = filteredSum(ctx, false, "z", zv(1));
        }
        break;
      }
    }
    return lin;
  }

  // sum(j in I: filter) coef * var[j], the cells of var being the variables from first on.
  Lin filteredSum(const Ctx& ctx, bool intOnly, const std::string& var, int first) {
    Lin lin;
    Filter f = filter("j", ctx);
    Coef c = coef("j", intOnly);
    for (int j = 1; j <= n_; ++j)
      if (f.holds(j)) lin.add(first + j - 1, c.value(j));
    lin.text = "sum(j in I: " + f.text + ") " + c.text + var + "[j]";
    return lin;
  }

  // The y of the tuples whose first field is k, each with coefficient 1.
  void addFrom(Lin& lin, int k) const {
    for (size_t p = 0; p < ps_.size(); ++p)
      if (ps_[p].first == k) lin.add(yv(p), 1);
  }

  std::vector<int> positives() const {
    std::vector<int> out;
    for (int i = 1; i <= n_; ++i)
      if (a_[i - 1] > 0) out.push_back(i);
    return out;
  }

  // One to three terms, with a constant sometimes.
  Lin expr(const Ctx& ctx, bool intOnly) {
    Lin lin = term(ctx, intOnly);
    const int more = plainContext_ ? rng_.in(0, 2) : 0;
    for (int t = 0; t < more; ++t) {
      Lin next = term(ctx, intOnly);
      const bool minus = rng_.chance(40);
      lin.addAll(next, minus ? -1 : 1);
      lin.text += (minus ? " - " : " + ") + next.text;
    }
    if (rng_.chance(30)) {
      const int k = rng_.in(1, 4);
      lin.cst += k;
      lin.text += " + " + std::to_string(k);
    }
    return lin;
  }

  // A right side between the expression's bounds (beyond them now and then).
  double rhsFor(const Lin& lin, bool integral, bool upper) {
    const double lo = m_.boundOf(lin, false);
    const double hi = m_.boundOf(lin, true);
    double frac = rng_.in(-10, 110) / 100.0;
    if (upper) frac = 1 - frac * 0.8;
    double r = lo + frac * (hi - lo);
    r = integral ? std::floor(r) : std::round(r * 2) / 2;
    // The instances of a forall share the right sides of the first one.
    if (memoAt_ < memo_.size()) return memo_[memoAt_++];
    memo_.push_back(r);
    ++memoAt_;
    return r;
  }

  static Lin negated(const Lin& lin) {
    Lin out;
    out.addAll(lin, -1);
    out.text = "-(" + lin.text + ")";
    return out;
  }

  // One constraint of a random form in the context: its text and rows.
  std::string constraint(const Ctx& ctx, std::vector<Disjunction>& rows) {
    int form = 0;
    const bool intOnly = rng_.chance(50);
    form = rng_.in(0, intOnly ? 13 : 9);

    plainContext_ = form <= 2;
    Lin l1 = expr(ctx, intOnly);
    Lin l2 = expr(ctx, intOnly);
    const double r1 = rhsFor(l1, intOnly, true);
    const double r2 = rhsFor(l2, intOnly, true);
    const double g1 = rhsFor(l1, intOnly, false);
    const std::string e1 = l1.text, e2 = l2.text;
    auto le = [](const Lin& l, double r) { return Disjunction{Atom{l, r}}; };
    switch (form) {
      case 0:
        rows.push_back(le(l1, r1));
        return e1 + " <= " + num(r1);
      case 1:
        rows.push_back(le(negated(l1), -g1));
        return e1 + " >= " + num(g1);
      case 2: {
        const double lo = std::min(g1, r1), hi = std::max(g1, r1);
        rows.push_back(le(negated(l1), -lo));
        rows.push_back(le(l1, hi));
        return num(lo) + " <= " + e1 + " <= " + num(hi);
      }
      case 3:
        rows.push_back(le(l1, r1));
        rows.push_back(le(l2, r2));
        return "(" + e1 + " <= " + num(r1) + ") && (" + e2 + " <= " + num(r2) + ")";
      case 4: {
        const double r = std::fabs(r1);
        rows.push_back(le(l1, r));
        rows.push_back(le(negated(l1), r));
        return "abs(" + e1 + ") <= " + num(r);
      }
      case 5:
        rows.push_back(le(l1, r1));
        rows.push_back(le(l2, r1));
        return "maxl(" + e1 + ", " + e2 + ") <= " + num(r1);
      case 6:
        rows.push_back(le(negated(l1), -g1));
        rows.push_back(le(negated(l2), -g1));
        return "minl(" + e1 + ", " + e2 + ") >= " + num(g1);
      case 7:
        rows.push_back({Atom{l1, r1}, Atom{l2, r2}});
        return "(" + e1 + " <= " + num(r1) + ") || (" + e2 + " <= " + num(r2) + ")";
      case 8: {
        const double r = std::fabs(g1);
        rows.push_back({Atom{negated(l1), -r}, Atom{l1, -r}});
        return "abs(" + e1 + ") >= " + num(r);
      }
      case 9: {
        rows.push_back({Atom{l1, g1}, Atom{l2, g1}});
        return "minl(" + e1 + ", " + e2 + ") <= " + num(g1);
      }
      // The forms below negate a comparison: integer expressions only.
      case 10:
        rows.push_back({Atom{l1, r1}, Atom{l2, r2}});
        return "(" + e1 + " >= " + num(r1 + 1) + ") => (" + e2 + " <= " + num(r2) + ")";
      case 11:
        rows.push_back({Atom{l1, r1}, Atom{l2, r2}});
        return "!(" + e1 + " >= " + num(r1 + 1) + " && " + e2 + " >= " + num(r2 + 1) + ")";
      case 12:
        rows.push_back({Atom{negated(l1), -g1}, Atom{l2, r2}});
        return "!(" + e1 + " <= " + num(g1 - 1) + ") || !(" + e2 + " >= " + num(r2 + 1) + ")";
      default:
        rows.push_back({Atom{negated(l1), -(r1 + 1)}, Atom{negated(l2), -(r2 + 1)}});
        return "!(" + e1 + " <= " + num(r1) + " && " + e2 + " <= " + num(r2) + ")";
    }
  }

  // One constraint for every i in I, kept where the test holds. Each instance draws again from
  // the same point (its right sides those of the first), so that every instance has the same
  // form; the text of the last one stands for all.
  std::string instances(const std::function<bool(int)>& kept) {
    std::string text;
    memo_.clear();
    const Rng start = rng_;
    Rng end = rng_;
    for (int i = 1; i <= n_; ++i) {
      rng_ = start;
      memoAt_ = 0;
      std::vector<Disjunction> rows;
      text = constraint(Ctx{"i", i}, rows);
      end = rng_;
      if (kept(i)) m_.rows.insert(m_.rows.end(), rows.begin(), rows.end());
    }
    rng_ = end;
    return text;
  }

  void writeRows() {
    const int count = rng_.in(1, 5);
    for (int k = 0; k < count; ++k) {
      const std::string label = "c" + std::to_string(k);
      switch (rng_.in(0, 3)) {
        case 0: {
          memo_.clear();
          memoAt_ = 0;
          std::string text = constraint(Ctx{}, m_.rows);
          body_ << "  " << (rng_.chance(50) ? label + ": " : "") << text << ";\n";
          break;
        }
        case 1:
        case 2: {
          // A labelled constraint array over a filtered range, or declared over I.
          const bool declared = rng_.chance(40);
          Filter f = declared ? Filter{"", [](int) { return true; }} : filter("i", Ctx{});
          const std::string text = instances(f.holds);
          if (declared) {
            decl_ << "constraint " << label << "[I];\n";
            body_ << "  forall(i in I) " << label << "[i]: " << text << ";\n";
          } else {
            body_ << "  forall(i in I: " << f.text << ") " << label << ": " << text << ";\n";
          }
          break;
        }
        default: {
          // A forall block with a condition on the data inside.
          const std::string text = instances([this](int i) { return q_[i - 1] >= 0; });
          body_ << "  forall(i in I) {\n    if (q[i] >= 0) {\n      " << text << ";\n    }\n  }\n";
          break;
        }
      }
    }
    if (rng_.chance(8)) {
      // Beyond what the bounds allow.
      Lin all;
      for (int i = 1; i <= n_; ++i) all.add(xv(i), 1);
      all.text = "sum(i in I) x[i]";
      const double over = m_.boundOf(all, true) + 1;
      m_.rows.push_back({Atom{negated(all), -over}});
      body_ << "  sum(i in I) x[i] >= " << num(over) << ";\n";
    }
    // A forall over an empty set.
    body_ << "  forall(i in I: a[i] > 100) x[i] >= 1000;\n";
    // Every variable reaches the solver: a row below all their lower bounds.
    Lin every;
    for (int v = 0; v < 2 * n_ + static_cast<int>(ps_.size()); ++v) every.add(v, 1);
    every.text = "every";
    const double below = m_.boundOf(every, false) - 1;
    m_.rows.push_back({Atom{negated(every), -below}});
    body_ << "  sum(i in I) (x[i] + z[i]) + sum(p in Ps) y[p] >= " << num(below) << ";\n";
  }

  void writeObjective() {
    m_.maximize = rng_.chance(50);
    plainContext_ = true;
    Lin obj = expr(Ctx{}, false);
    m_.objective = obj;
    std::string text = obj.text;
    if (rng_.chance(40)) {
      const int k = rng_.in(1, n_);
      m_.pwVar = xv(k);
      m_.b1 = rng_.in(-2, 1);
      m_.b2 = m_.b1 + rng_.in(1, 3);
      m_.s1 = rng_.in(-3, 3);
      m_.s2 = rng_.in(-3, 3);
      m_.s3 = rng_.in(-3, 3);
      text += " + piecewise{" + num(m_.s1) + " -> " + num(m_.b1) + "; " + num(m_.s2) + " -> " + num(m_.b2) + "; " +
              num(m_.s3) + "} x[" + std::to_string(k) + "]";
    }
    if (unbounded_) {
      const int u = static_cast<int>(m_.vars.size()) - 1;
      m_.objective.add(u, m_.maximize ? 1 : -1);
      text += m_.maximize ? " + u" : " - u";
    }
    obj_ = std::string(m_.maximize ? "maximize " : "minimize ") + text + ";\n";
  }

  static std::string gmplLin(const Lin& lin, const std::vector<std::string>& names) {
    std::string text = num(lin.cst);
    for (const auto& [v, c] : lin.coef) text += " + " + num(c) + " * " + names[v];
    return text;
  }

  void writeGmpl() {
    std::ostringstream out;
    std::vector<std::string> names;
    for (size_t v = 0; v < m_.vars.size(); ++v) {
      const Var& var = m_.vars[v];
      names.push_back("v" + std::to_string(v));
      out << "var " << names.back() << (var.integer ? ", integer" : "") << ", >= " << num(var.lo);
      if (std::isfinite(var.hi)) out << ", <= " << num(var.hi);
      out << ";\n";
    }
    int row = 0;
    for (const Disjunction& d : m_.rows) {
      if (d.size() == 1) {
        out << "s.t. r" << row++ << ": " << gmplLin(d[0].lin, names) << " <= " << num(d[0].rhs) << ";\n";
        continue;
      }
      const std::string b = "d" + std::to_string(row);
      out << "var " << b << ", binary;\n";
      for (size_t t = 0; t < d.size(); ++t) {
        const double big = std::max(m_.boundOf(d[t].lin, true) - d[t].rhs, 0.0);
        out << "s.t. r" << row++ << ": " << gmplLin(d[t].lin, names) << " - " << num(d[t].rhs) << " <= " << num(big)
            << (t == 0 ? " * " + b : " * (1 - " + b + ")") << ";\n";
      }
    }
    std::string pw;
    if (m_.pwVar >= 0) {
      const Var& var = m_.vars[m_.pwVar];
      const int lo = static_cast<int>(var.lo), hi = static_cast<int>(var.hi);
      out << "var e{" << lo << ".." << hi << "}, binary;\n";
      out << "s.t. pick: sum{t in " << lo << ".." << hi << "} e[t] = 1;\n";
      out << "s.t. link: " << names[m_.pwVar] << " = sum{t in " << lo << ".." << hi << "} t * e[t];\n";
      for (int t = lo; t <= hi; ++t) pw += " + " + num(m_.piecewiseAt(t)) + " * e[" + std::to_string(t) + "]";
    }
    // glpsol drops the objective's constant: it is added to glpsol's optimum instead.
    Lin linear = m_.objective;
    linear.cst = 0;
    out << (m_.maximize ? "maximize" : "minimize") << " obj: " << gmplLin(linear, names) << pw << ";\n";
    m_.gmpl = out.str();
  }

  Rng rng_;
  Model m_;
  int n_ = 0, md_ = 2, amin_ = 0, amax_ = 0, cnt_ = 0, ycap_ = 1;
  bool xBool_ = false, yInt_ = false, useMod_ = false, unbounded_ = false, aInData_ = false;
  std::vector<int> a_, lo_, hi_, q_;
  std::vector<double> c_, zcap_, w_;
  std::vector<std::pair<int, int>> ps_;
  std::ostringstream decl_, body_;
  std::string obj_;
  std::vector<double> memo_;
  size_t memoAt_ = 0;
  bool plainContext_ = true;
};

// What glpsol says of a GMPL model.
enum class Outcome { Optimal, Infeasible, Unbounded, Other };

struct Reference {
  Outcome outcome = Outcome::Other;
  double objective = 0;
  std::string log;
};

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs glpsol on the model (without its end) in a temporary folder of its own: its log, and the
// objective's value after the solve.
inline std::pair<std::string, std::string> runGlpsol(const std::string& gmpl) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "qel_random_lp_XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) return {};
  const fs::path dir = buffer.data();
  std::ofstream(dir / "m.mod") << gmpl << "solve;\nprintf \"%.17g\\n\", obj > \"obj.txt\";\nend;\n";
  const std::string command = "cd '" + dir.string() + "' && glpsol --math m.mod > log.txt 2>&1";
  const int status = std::system(command.c_str());
  (void)status;
  std::pair<std::string, std::string> result{readText(dir / "log.txt"), readText(dir / "obj.txt")};
  std::error_code ec;
  fs::remove_all(dir, ec);
  return result;
}

// Solves the model with glpsol; a relaxation without a dual feasible solution is told apart by
// solving the model again without objective.
inline Reference solveWithGlpsol(const std::string& gmpl) {
  Reference ref;
  std::string objective;
  std::tie(ref.log, objective) = runGlpsol(gmpl);
  auto has = [](const std::string& log, const char* text) { return log.find(text) != std::string::npos; };
  if (has(ref.log, "NO PRIMAL FEASIBLE") || has(ref.log, "NO INTEGER FEASIBLE")) {
    ref.outcome = Outcome::Infeasible;
  } else if (has(ref.log, "UNBOUNDED") || has(ref.log, "NO DUAL FEASIBLE")) {
    const size_t at = gmpl.find(" obj: ");
    const std::string feasibility = gmpl.substr(0, at) + " obj: 0;\n";
    const std::string log = runGlpsol(feasibility).first;
    ref.outcome =
        has(log, "NO PRIMAL FEASIBLE") || has(log, "NO INTEGER FEASIBLE") ? Outcome::Infeasible : Outcome::Unbounded;
    ref.log += "\n--- without objective\n" + log;
  } else if (has(ref.log, "OPTIMAL") && has(ref.log, "SOLUTION FOUND") && !objective.empty()) {
    ref.outcome = Outcome::Optimal;
    ref.objective = std::strtod(objective.c_str(), nullptr);
  }
  return ref;
}

}  // namespace random_lp_models
