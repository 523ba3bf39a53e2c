// Small random models whose variables sit at or near the ends of the engine's integers (plus or
// minus 2^53 - 1), or span the whole range tied to another variable, with offsets and coefficients
// that push their expressions past the ends: comparisons between expressions, lexicographic order,
// all-different, count, distribute, min, max, absolute values, sums and scalar products with
// bounds beyond 2^53 and 2^63, products, integer division and remainders, inverse, pack and
// sequence. Each is solved with presolve on and off, depth first and restarting, on one and four
// workers, and compared with an enumeration of every assignment in exact 128-bit arithmetic: the
// engine gives every solution once and nothing else, or refuses the model by naming the value it
// cannot hold, which only a model with an expression that may leave the range may do. A quotient
// or remainder by the constant 0 is refused where the model is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "kiv/numeric_functions.h"
#include "kiv/var_domain.h"
#include "kiv/variables.h"
#include "random_cp_models.h"
#include "sweep_seeds.h"
#include "test_sizes.h"

namespace int_limits_sweep {

using Int = __int128;
using random_cp_models::Gen;
using Values = std::vector<std::int64_t>;

constexpr std::int64_t L = 9007199254740991;  // the engine's largest integer

std::string str(Int v) {
  if (v == 0) return "0";
  const bool negative = v < 0;
  std::string s;
  while (v != 0) {
    const int digit = static_cast<int>(v % 10);
    s += static_cast<char>('0' + (digit < 0 ? -digit : digit));
    v /= 10;
  }
  if (negative) s += '-';
  return {s.rbegin(), s.rend()};
}

// A variable over listed values, or over the whole range and equal to coef * x[tie] + offset of an
// earlier listed one (the only values the enumeration gives it).
struct Var {
  Values values;  // sorted, distinct; empty: the whole range
  int tie = 0;
  std::int64_t coef = 1, offset = 0;
};

// coef * x[var] + offset.
struct Operand {
  int var = 0;
  std::int64_t coef = 1, offset = 0;
};

enum class Rel { Eq, Ne, Le, Lt, Ge, Gt };
const char* const relNames[] = {"==", "!=", "<=", "<", ">=", ">"};

enum class Kind {
  Compare,     // a rel b (b a constant when `constant`)
  Lex,         // the operands a <= lexicographically the operands b
  AllDiff,     // the operands a
  Count,       // count(a, value) rel b
  Distribute,  // count of values[j] among vars == cards[j]
  MinMax,      // min (which 0), max (1) or abs of a[0] (2) rel b
  Sum,         // sum of a rel b, or rel constant
  Product,     // the product of a (which 0) or the square of a[0] (1) rel b
  Div,         // a[0] / divisor (which 0), a[0] % divisor (1), a[0] / a[1] (2), a[0] % a[1] (3) rel b
  Inverse,     // vars, cards
  Pack,        // loads (cards), bins of the items (vars), sizes (values)
  Sequence,    // windows of `value` over vars, in [lo, hi] of values; cards count each value
};

struct Constraint {
  Kind kind = Kind::Compare;
  Rel rel = Rel::Eq;
  std::vector<Operand> a, b;
  bool constant = false;
  std::int64_t value = 0;  // constant, counted value, window width
  std::int64_t divisor = 0;
  int which = 0;
  std::vector<int> vars, cards;
  Values values;
  std::int64_t lo = 0, hi = 0;
};

struct Model {
  std::vector<Var> vars;
  std::vector<Constraint> constraints;
};

// ---- exact meaning ------------------------------------------------------------------------------

Int valueOf(const Operand& o, const Values& x) { return Int{o.coef} * x[static_cast<std::size_t>(o.var)] + o.offset; }

template <class T>
bool compare(T a, Rel r, T b) {
  switch (r) {
    case Rel::Eq:
      return a == b;
    case Rel::Ne:
      return a != b;
    case Rel::Le:
      return a <= b;
    case Rel::Lt:
      return a < b;
    case Rel::Ge:
      return a >= b;
    case Rel::Gt:
      return a > b;
  }
  return false;
}

// The values a constraint computes on an assignment, kept to see whether one leaves the range.
struct Trace {
  bool leaves = false;
  void see(Int v) { leaves = leaves || v > L || v < -L; }
};

// The operands' values; the product by the coefficient is a value of its own.
std::vector<Int> operands(const std::vector<Operand>& os, const Values& x, Trace& t) {
  std::vector<Int> out;
  for (const Operand& o : os) {
    t.see(Int{o.coef} * x[static_cast<std::size_t>(o.var)]);
    out.push_back(valueOf(o, x));
    t.see(out.back());
  }
  return out;
}

// The right side: the constant or b[0].
Int rightOf(const Constraint& c, const Values& x, Trace& t) {
  if (c.constant) {
    // A linear left side's constants move to the bound.
    Int moved = c.value;
    for (const Operand& o : c.a) {
      t.see(Int{c.value} - o.offset);
      moved -= o.offset;
    }
    t.see(moved);
    return c.value;
  }
  return operands(c.b, x, t)[0];
}

// Whether the constraint holds; none where a division by zero makes it undefined.
std::optional<bool> holds(const Constraint& c, const Values& x, Trace& t) {
  auto at = [&](int v) { return Int{x[static_cast<std::size_t>(v)]}; };
  const std::vector<Int> a = operands(c.a, x, t);
  switch (c.kind) {
    case Kind::Compare:
      return compare(a[0], c.rel, rightOf(c, x, t));
    case Kind::Lex:
      return a <= operands(c.b, x, t);
    case Kind::AllDiff:
      return std::set<Int>(a.begin(), a.end()).size() == a.size();
    case Kind::Count:
      return compare(static_cast<Int>(std::count(a.begin(), a.end(), Int{c.value})), c.rel, rightOf(c, x, t));
    case Kind::Distribute:
      for (std::size_t j = 0; j < c.cards.size(); ++j) {
        Int n = 0;
        for (int v : c.vars) n += at(v) == c.values[j];
        if (n != at(c.cards[j])) return false;
      }
      return true;
    case Kind::MinMax: {
      const Int v = c.which == 0   ? *std::min_element(a.begin(), a.end())
                    : c.which == 1 ? *std::max_element(a.begin(), a.end())
                                   : (a[0] < 0 ? -a[0] : a[0]);
      t.see(v);
      return compare(v, c.rel, rightOf(c, x, t));
    }
    case Kind::Sum: {
      Int s = 0;
      for (Int v : a) s += v;
      t.see(s);
      return compare(s, c.rel, rightOf(c, x, t));
    }
    case Kind::Product: {
      // A constant factor (0·x + k) is spread over the other factor's term and constant: k c y is
      // a value the engine computes on its own, and k d moves to a constant bound.
      if (c.which == 0 && c.a.size() == 2)
        for (std::size_t f = 0; f < 2; ++f) {
          const Operand& k = c.a[f];
          const Operand& o = c.a[1 - f];
          if (k.coef != 0 || o.coef == 0) continue;
          t.see(Int{k.offset} * o.coef * x[static_cast<std::size_t>(o.var)]);
          if (c.constant) t.see(Int{c.value} - Int{k.offset} * o.offset);
          break;
        }
      // Factor by factor, each partial product a value of its own.
      Int p = a[0];
      for (std::size_t i = c.which == 1 ? 0 : 1; i < (c.which == 1 ? 1 : a.size()); ++i) {
        p *= a[i];
        t.see(p);
      }
      return compare(p, c.rel, rightOf(c, x, t));
    }
    case Kind::Div: {
      // The right side's values count also where the divisor is 0 (2 x2 leaves the range whatever
      // x1 / x1 is).
      const Int right = rightOf(c, x, t);
      const Int d = c.which < 2 ? Int{c.divisor} : a[1];
      if (d == 0) return std::nullopt;
      const Int q = c.which % 2 == 0 ? a[0] / d : a[0] % d;
      t.see(q);
      return compare(q, c.rel, right);
    }
    case Kind::Inverse: {
      const auto n = static_cast<Int>(c.vars.size());
      for (Int i = 0; i < n; ++i) {
        const Int j = at(c.vars[static_cast<std::size_t>(i)]);
        if (j < 0 || j >= n || at(c.cards[static_cast<std::size_t>(j)]) != i) return false;
      }
      return true;
    }
    case Kind::Pack: {
      std::vector<Int> load(c.cards.size(), 0);
      for (std::size_t i = 0; i < c.vars.size(); ++i) {
        const Int bin = at(c.vars[i]);
        if (bin < 0 || bin >= static_cast<Int>(load.size())) return false;
        load[static_cast<std::size_t>(bin)] += c.values[i];
        t.see(load[static_cast<std::size_t>(bin)]);
      }
      for (std::size_t j = 0; j < load.size(); ++j)
        if (load[j] != at(c.cards[j])) return false;
      return true;
    }
    case Kind::Sequence: {
      const auto n = static_cast<std::int64_t>(c.vars.size());
      auto in = [&](std::int64_t i) {
        return std::find(c.values.begin(), c.values.end(),
                         x[static_cast<std::size_t>(c.vars[static_cast<std::size_t>(i)])]) != c.values.end();
      };
      for (std::int64_t i = 0; i + c.value <= n; ++i) {
        std::int64_t k = 0;
        for (std::int64_t j = i; j < i + c.value; ++j) k += in(j);
        if (k < c.lo || k > c.hi) return false;
      }
      for (std::size_t j = 0; j < c.cards.size(); ++j) {
        std::int64_t k = 0;
        for (int v : c.vars) k += x[static_cast<std::size_t>(v)] == c.values[j];
        if (k != x[static_cast<std::size_t>(c.cards[j])]) return false;
      }
      return true;
    }
  }
  return false;
}

struct Reference {
  std::set<Values> solutions;
  bool leaves = false;  // some expression takes a value beyond the range on some assignment
};

bool feasible(const Model& m, const Values& x, Trace& t) {
  bool ok = true;
  for (const Constraint& c : m.constraints) {
    const std::optional<bool> h = holds(c, x, t);
    ok = ok && h && *h;
  }
  return ok;
}

Reference enumerate(const Model& m) {
  Reference r;
  Values x(m.vars.size());
  Trace t;
  auto walk = [&](auto&& self, std::size_t i) -> void {
    if (i == x.size()) {
      if (feasible(m, x, t)) r.solutions.insert(x);
      return;
    }
    const Var& v = m.vars[i];
    if (v.values.empty()) {
      // A value of the whole range: its tie's image, when it lies inside.
      t.see(Int{v.coef} * x[static_cast<std::size_t>(v.tie)]);
      const Int image = Int{v.coef} * x[static_cast<std::size_t>(v.tie)] + v.offset;
      t.see(image);
      if (image > L || image < -L) return;
      x[i] = static_cast<std::int64_t>(image);
      self(self, i + 1);
      return;
    }
    for (std::int64_t value : v.values) {
      x[i] = value;
      self(self, i + 1);
    }
  };
  walk(walk, 0);
  r.leaves = t.leaves;
  return r;
}

// The bounds a variable spans before any propagation.
std::pair<Int, Int> boundsOf(const Var& v) {
  if (v.values.empty()) return {-L, L};
  return {v.values.front(), v.values.back()};
}

// Whether an expression over the variables' bounds may leave the range: with variables over the
// whole range the enumeration does not see every value the engine may consider.
bool mayLeave(const Model& m, const Reference& ref) {
  if (ref.leaves) return true;
  for (std::size_t i = 0; i < m.vars.size(); ++i) {
    if (!m.vars[i].values.empty()) continue;
    // A tie of another variable over this one, scaled: the product's bounds leave the range.
    for (const Var& v : m.vars)
      if (v.values.empty() && v.tie == static_cast<int>(i) && v.coef != 1 && v.coef != -1) return true;
    // Every operand over a variable of the whole range.
    for (const Constraint& c : m.constraints) {
      std::vector<Operand> all = c.a;
      all.insert(all.end(), c.b.begin(), c.b.end());
      // An operand with coefficient 0 is a constant: its variable takes no part in it.
      std::erase_if(all, [](const Operand& o) { return o.coef == 0; });
      for (const Operand& o : all) {
        if (o.var != static_cast<int>(i)) continue;
        if (o.coef != 1 && o.coef != -1) return true;
        if (o.offset != 0) return true;
      }
      if (c.kind == Kind::Sum || c.kind == Kind::Product || c.kind == Kind::Pack || c.kind == Kind::Div ||
          c.kind == Kind::MinMax)
        for (const Operand& o : all)
          if (o.var == static_cast<int>(i)) return true;
    }
  }
  return false;
}

// ---- generation ---------------------------------------------------------------------------------

const std::int64_t nearEnds[] = {L, L - 1, L - 2, -L, -L + 1, -L + 2, 1LL << 52, -(1LL << 52), L / 2, -(L / 2) - 1};

std::int64_t someValue(Gen& g) {
  if (g.chance(55)) return nearEnds[g.in(0, std::size(nearEnds) - 1)];
  return g.in(-2, 3);
}

Values someDomain(Gen& g) {
  std::set<std::int64_t> d;
  const std::int64_t size = g.in(1, 4);
  // Now and then two neighbours at an end.
  if (g.chance(20)) {
    const std::int64_t end = g.chance(50) ? L : -L;
    d.insert(end);
    d.insert(end > 0 ? end - 1 : end + 1);
  }
  while (static_cast<std::int64_t>(d.size()) < size) d.insert(someValue(g));
  return {d.begin(), d.end()};
}

std::int64_t someOffset(Gen& g) {
  const std::int64_t offsets[] = {1, -1, 2, -2, 3, -3, L, -L, L - 1, -(L - 1), 1LL << 52};
  return g.chance(50) ? 0 : offsets[g.in(0, std::size(offsets) - 1)];
}

std::int64_t someCoef(Gen& g, bool large) {
  if (large && g.chance(15)) return g.chance(50) ? 2048 : -1024;
  const std::int64_t coefs[] = {1, 1, 1, -1, 2, -2, 3};
  return coefs[g.in(0, std::size(coefs) - 1)];
}

Operand someOperand(Gen& g, const Model& m, bool large = false) {
  Operand o;
  o.var = static_cast<int>(g.in(0, static_cast<std::int64_t>(m.vars.size()) - 1));
  if (g.chance(55)) return o;
  o.coef = someCoef(g, large);
  o.offset = someOffset(g);
  return o;
}

std::vector<Operand> someOperands(Gen& g, const Model& m, int count, bool large = false) {
  std::vector<Operand> out;
  for (int i = 0; i < count; ++i) out.push_back(someOperand(g, m, large));
  return out;
}

std::vector<int> someVars(Gen& g, const Model& m, int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i)
    out.push_back(static_cast<int>(g.in(0, static_cast<std::int64_t>(m.vars.size()) - 1)));
  return out;
}

// The right side: an operand, or a constant near an end or small.
void someRight(Gen& g, const Model& m, Constraint& c) {
  c.rel = static_cast<Rel>(g.in(0, 5));
  c.constant = g.chance(40);
  if (c.constant)
    c.value = someValue(g);
  else
    c.b = {someOperand(g, m)};
}

Constraint someConstraint(Gen& g, const Model& m) {
  Constraint c;
  const int n = static_cast<int>(m.vars.size());
  c.kind = static_cast<Kind>(g.in(0, 11));
  switch (c.kind) {
    case Kind::Compare:
      c.a = {someOperand(g, m)};
      someRight(g, m, c);
      break;
    case Kind::Lex: {
      const int size = static_cast<int>(g.in(1, 3));
      c.a = someOperands(g, m, size);
      c.b = someOperands(g, m, size);
      break;
    }
    case Kind::AllDiff:
      c.a = someOperands(g, m, static_cast<int>(g.in(2, 4)));
      break;
    case Kind::Count:
      c.a = someOperands(g, m, static_cast<int>(g.in(1, 4)));
      c.rel = static_cast<Rel>(g.in(0, 5));
      c.constant = true;
      c.value = someValue(g);
      if (g.chance(50)) {
        c.constant = false;
        c.b = {someOperand(g, m)};
      }
      // The counted value is the constant drawn above: the right side is small.
      if (c.constant) {
        c.constant = true;
        c.b.clear();
      }
      break;
    case Kind::Distribute: {
      c.vars = someVars(g, m, static_cast<int>(g.in(1, 3)));
      c.cards = someVars(g, m, static_cast<int>(g.in(1, 2)));
      std::set<std::int64_t> values;
      while (values.size() < c.cards.size()) values.insert(someValue(g));
      c.values.assign(values.begin(), values.end());
      break;
    }
    case Kind::MinMax:
      c.which = static_cast<int>(g.in(0, 2));
      c.a = someOperands(g, m, c.which == 2 ? 1 : static_cast<int>(g.in(1, 3)));
      someRight(g, m, c);
      break;
    case Kind::Sum:
      c.a = someOperands(g, m, static_cast<int>(g.in(2, 4)), true);
      someRight(g, m, c);
      break;
    case Kind::Product:
      c.a = someOperands(g, m, 2);
      someRight(g, m, c);
      break;
    case Kind::Div: {
      c.which = static_cast<int>(g.in(0, 3));
      c.a = someOperands(g, m, c.which < 2 ? 1 : 2);
      const std::int64_t divisors[] = {2, -2, 3, 7, L, -L, 1LL << 52, -1, 0, 1, L - 1, -(1LL << 52)};
      c.divisor = divisors[g.in(0, std::size(divisors) - 1)];
      someRight(g, m, c);
      break;
    }
    case Kind::Inverse: {
      const int size = static_cast<int>(g.in(1, std::min(2, n / 2 > 0 ? n / 2 : 1)));
      c.vars = someVars(g, m, size);
      c.cards = someVars(g, m, size);
      break;
    }
    case Kind::Pack: {
      c.cards = someVars(g, m, static_cast<int>(g.in(1, 2)));
      c.vars = someVars(g, m, static_cast<int>(g.in(1, 3)));
      for (std::size_t i = 0; i < c.vars.size(); ++i) c.values.push_back(g.chance(50) ? someValue(g) : g.in(0, 3));
      for (std::int64_t& v : c.values) v = v < 0 ? -v : v;
      break;
    }
    case Kind::Sequence: {
      c.vars = someVars(g, m, static_cast<int>(g.in(1, 3)));
      c.cards = someVars(g, m, static_cast<int>(g.in(1, 2)));
      std::set<std::int64_t> values;
      while (values.size() < c.cards.size()) values.insert(someValue(g));
      c.values.assign(values.begin(), values.end());
      c.value = g.in(1, static_cast<std::int64_t>(c.vars.size()));
      c.lo = g.in(0, 1);
      c.hi = c.lo + g.in(0, 1);
      break;
    }
  }
  return c;
}

Model randomModel(std::uint64_t seed) {
  Gen g(seed);
  Model m;
  const int n = static_cast<int>(g.in(1, 4));
  for (int i = 0; i < n; ++i) {
    Var v;
    // Now and then a variable over the whole range, equal to an image of an earlier one.
    if (i > 0 && g.chance(15)) {
      v.tie = static_cast<int>(g.in(0, i - 1));
      v.coef = g.chance(70) ? 1 : someCoef(g, false);
      v.offset = someOffset(g);
    } else {
      v.values = someDomain(g);
      // Small values now and then, for the indexes and counts of inverse, pack and sequence.
      if (g.chance(30)) {
        std::set<std::int64_t> d(v.values.begin(), v.values.end());
        d.insert(g.in(0, 2));
        d.insert(g.in(0, 2));
        v.values.assign(d.begin(), d.end());
      }
    }
    m.vars.push_back(v);
  }
  const int count = static_cast<int>(g.in(1, 2));
  for (int k = 0; k < count; ++k) m.constraints.push_back(someConstraint(g, m));
  // Now and then a zero coefficient (0·x + offset, a constant the layer folds): drawn from a stream
  // of its own, so that a seed keeps the model it drew before wherever no zero is drawn.
  Gen zeros(seed ^ 0x9e3779b97f4a7c15ULL);
  for (Constraint& c : m.constraints)
    for (std::vector<Operand>* os : {&c.a, &c.b})
      for (Operand& o : *os)
        if (zeros.chance(8)) o.coef = 0;
  return m;
}

void describe(std::ostream& os, const Operand& o) {
  os << " " << o.coef << "*x" << o.var << (o.offset < 0 ? "" : "+") << o.offset;
}

std::string describe(const Model& m) {
  static const char* const kinds[] = {"compare", "lex",     "allDiff", "count",   "distribute", "min/max/abs",
                                      "sum",     "product", "div/mod", "inverse", "pack",       "sequence"};
  std::ostringstream os;
  for (std::size_t i = 0; i < m.vars.size(); ++i) {
    const Var& v = m.vars[i];
    os << "x" << i;
    if (v.values.empty()) {
      os << " over the whole range, == " << v.coef << "*x" << v.tie << "+" << v.offset << "\n";
      continue;
    }
    os << " in {";
    for (std::int64_t x : v.values) os << " " << x;
    os << " }\n";
  }
  for (const Constraint& c : m.constraints) {
    os << kinds[static_cast<int>(c.kind)] << " which " << c.which << " " << relNames[static_cast<int>(c.rel)]
       << " value " << c.value << (c.constant ? " (constant)" : "") << " divisor " << c.divisor << " a:";
    for (const Operand& o : c.a) describe(os, o);
    os << " b:";
    for (const Operand& o : c.b) describe(os, o);
    os << " vars:";
    for (int v : c.vars) os << " x" << v;
    os << " cards:";
    for (int v : c.cards) os << " x" << v;
    os << " values:";
    for (std::int64_t v : c.values) os << " " << v;
    os << " lo " << c.lo << " hi " << c.hi << "\n";
  }
  return os.str();
}

// ---- the model through the modelling layer ------------------------------------------------------

struct Built {
  KivEnv env;
  KivModel model{env};
  KivIntVarArray vars{env, 0};
  KivCP cp;
  ~Built() {
    if (!cp.isEmpty()) cp.end();
    env.end();
  }
};

KivIntVar variableOver(const KivEnv& env, const Values& d) {
  if (d.empty()) return KivIntVar(env, -static_cast<KivNum>(L), static_cast<KivNum>(L));
  if (d.back() - d.front() + 1 == static_cast<std::int64_t>(d.size()))
    return KivIntVar(env, static_cast<KivNum>(d.front()), static_cast<KivNum>(d.back()));
  KivEnvI* e = env.getImpl();
  auto* values = new (e->getAllocator()) KivArrayI(e->getAllocator(), 0, sizeof(KivInt));
  for (std::int64_t v : d) values->add(static_cast<KivInt>(v));
  return KivIntVar(new (e) KivNumVarI(e, new (e) KivIntVarDomainI(values, nullptr)));
}

KivIntExprArg exprOf(const Built& b, const Operand& o) {
  KivIntExprArg e = b.vars[o.var];
  if (o.coef != 1) e = static_cast<KivInt>(o.coef) * e;
  if (o.offset != 0) e = e + static_cast<KivInt>(o.offset);
  return e;
}

KivIntExprArray exprsOf(const Built& b, const std::vector<Operand>& os) {
  KivIntExprArray a(b.env, 0);
  for (const Operand& o : os) a.add(exprOf(b, o));
  return a;
}

KivIntVarArray varsOf(const Built& b, const std::vector<int>& vs) {
  KivIntVarArray a(b.env, 0);
  for (int v : vs) a.add(b.vars[v]);
  return a;
}

KivIntArray intsOf(const Built& b, const Values& vs) {
  KivIntArray a(b.env, 0);
  for (std::int64_t v : vs) a.add(static_cast<KivInt>(v));
  return a;
}

KivConstraint related(const KivEnv& env, KivIntExprArg left, Rel r, KivIntExprArg right) {
  switch (r) {
    case Rel::Eq:
      return left == right;
    case Rel::Ne:
      return KivDiff(env, left, right);
    case Rel::Le:
      return left <= right;
    case Rel::Lt:
      return left < right;
    case Rel::Ge:
      return left >= right;
    case Rel::Gt:
      return left > right;
  }
  return KivConstraint();
}

KivConstraint relatedToRight(const Built& b, const Constraint& c, KivIntExprArg left) {
  if (!c.constant) return related(b.env, left, c.rel, exprOf(b, c.b[0]));
  const auto k = static_cast<KivNum>(c.value);
  switch (c.rel) {
    case Rel::Eq:
      return left == k;
    case Rel::Ne:
      return !(left == k);
    case Rel::Le:
      return left <= k;
    case Rel::Lt:
      return left < k;
    case Rel::Ge:
      return left >= k;
    case Rel::Gt:
      return left > k;
  }
  return KivConstraint();
}

KivConstraint constraintOf(const Built& b, const Constraint& c) {
  const KivIntExprArray a = exprsOf(b, c.a);
  switch (c.kind) {
    case Kind::Compare:
      return relatedToRight(b, c, a[0]);
    case Kind::Lex:
      return KivLexicographic(b.env, a, exprsOf(b, c.b));
    case Kind::AllDiff:
      return KivAllDiff(b.env, a);
    case Kind::Count:
      return relatedToRight(b, c, KivCount(a, static_cast<KivInt>(c.value)));
    case Kind::Distribute:
      return KivDistribute(b.env, varsOf(b, c.cards), intsOf(b, c.values), varsOf(b, c.vars));
    case Kind::MinMax:
      return relatedToRight(b, c,
                            c.which == 0   ? KivMin(a)
                            : c.which == 1 ? KivMax(a)
                                           : KivNumToInt(KivAbs(KivNumExprArg(a[0]))));
    case Kind::Sum: {
      KivIntExprArg s = a[0];
      for (KivInt i = 1; i < a.getSize(); ++i) s = s + a[i];
      return relatedToRight(b, c, s);
    }
    case Kind::Product: {
      if (c.which == 1) {
        KivEnvI* env = b.env.getImpl();
        return relatedToRight(b, c, KivIntExprArg(new (env) KivIntSquareI(env, a[0].getImpl())));
      }
      KivIntExprArg p = a[0];
      for (KivInt i = 1; i < a.getSize(); ++i) p = p * a[i];
      return relatedToRight(b, c, p);
    }
    case Kind::Div: {
      const auto k = static_cast<KivInt>(c.divisor);
      const KivIntExprArg q = c.which == 0   ? KivDiv(a[0], k)
                              : c.which == 1 ? a[0] % k
                              : c.which == 2 ? KivDiv(a[0], a[1])
                                             : a[0] % a[1];
      return relatedToRight(b, c, q);
    }
    case Kind::Inverse:
      return KivInverse(b.env, varsOf(b, c.vars), varsOf(b, c.cards));
    case Kind::Pack: {
      KivIntExprArray loads(b.env, 0), where(b.env, 0);
      for (int v : c.cards) loads.add(b.vars[v]);
      for (int v : c.vars) where.add(b.vars[v]);
      return KivPack(b.env, loads, where, intsOf(b, c.values), KivIntExprArg());
    }
    case Kind::Sequence:
      return KivSequence(b.env, static_cast<KivInt>(c.lo), static_cast<KivInt>(c.hi), static_cast<KivInt>(c.value),
                         varsOf(b, c.vars), intsOf(b, c.values), varsOf(b, c.cards));
  }
  return KivConstraint();
}

void build(Built& b, const Model& m) {
  for (const Var& v : m.vars) b.vars.add(variableOver(b.env, v.values));
  b.model.add(b.vars);
  for (std::size_t i = 0; i < m.vars.size(); ++i) {
    const Var& v = m.vars[i];
    if (!v.values.empty()) continue;
    b.model.add(b.vars[static_cast<KivInt>(i)] == exprOf(b, Operand{v.tie, v.coef, v.offset}));
  }
  for (const Constraint& c : m.constraints) b.model.add(constraintOf(b, c));
  b.cp = KivCP(b.env);
  b.cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
}

// ---- settings -----------------------------------------------------------------------------------

struct Setting {
  KivInt searchType;
  KivInt workers;
  KivInt presolve;
};

std::vector<Setting> settings() {
  std::vector<Setting> out;
  for (KivInt type : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}})
    for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
      for (KivInt workers : {1, 4}) out.push_back({type, workers, presolve});
  return out;
}

std::string describe(const Setting& s) {
  std::ostringstream os;
  os << "SearchType " << s.searchType << ", Workers " << s.workers << ", Presolve " << s.presolve;
  return os.str();
}

std::string describe(const std::set<Values>& all) { return random_cp_models::describe(all, 8); }

const char* const refusal = " is out of range [-9007199254740991, 9007199254740991].";

// What the modelling layer refuses to build, in the order the constraints are built: a quotient
// or remainder by the constant 0; a product by a constant operand (0·x + k) whose folded
// coefficient or constant leaves the range (k·(c x + d) scales c and d); a sum of constant
// operands alone whose constant leaves it.
const char* const divisionByZero = "can not divide by 0";
std::optional<std::string> buildRefusal(const Model& m) {
  auto beyond = [](Int v) { return v > L || v < -L; };
  // k·o as the layer folds it: o itself a variable (1·x + 0) takes k as its coefficient; else the
  // coefficient must stay inside the range, and the constant too where it is the whole operand
  // (beside a term 64 bits must hold it).
  auto scaleLeaves = [&](std::int64_t k, const Operand& o) {
    if (k == 0 || k == 1 || (o.coef == 1 && o.offset == 0)) return false;
    const Int constant = Int{k} * o.offset;
    if (o.coef == 0) return beyond(constant);
    return beyond(Int{k} * o.coef) || constant > INT64_MAX || constant < -Int{INT64_MAX};
  };
  for (const Constraint& c : m.constraints) {
    if (c.kind == Kind::Div && c.which < 2 && c.divisor == 0) return divisionByZero;
    if (c.kind == Kind::Product && c.which == 0 &&
        (c.a[0].coef == 0 ? scaleLeaves(c.a[0].offset, c.a[1])
                          : c.a[1].coef == 0 && scaleLeaves(c.a[1].offset, c.a[0])))
      return "overflow occurred in multiplication";
    if (c.kind == Kind::Sum) {
      bool terms = false;
      Int constant = 0;
      for (const Operand& o : c.a) {
        terms = terms || o.coef != 0;
        constant += o.offset;
        if (!terms && beyond(constant)) return "overflow occurred in addition";
      }
    }
  }
  return std::nullopt;
}

// The model under one setting on a fresh solver: every solution, or the message of a refusal.
struct Outcome {
  std::string error;
  std::vector<Values> found;
};

Outcome solve(const Model& m, const Setting& s) {
  Outcome out;
  Built b;
  try {
    build(b, m);
    b.cp.setParameterValue(ZovParamSearchType, static_cast<KivNum>(s.searchType));
    b.cp.setParameterValue(ZovParamWorkers, static_cast<KivNum>(s.workers));
    b.cp.setParameterValue(ZovParamPresolve, static_cast<KivNum>(s.presolve));
    b.cp.getImpl()->extract(b.model.getImpl());
    // The variables over the whole range are decided by their ties: the search decides the others
    // (a search over such a domain, bounds after bounds, would not end).
    KivIntVarArray listed(b.env, 0);
    for (std::size_t i = 0; i < m.vars.size(); ++i)
      if (!m.vars[i].values.empty()) listed.add(b.vars[static_cast<KivInt>(i)]);
    b.cp.setSearchPhases(KivSearchPhase(b.env, listed));
    // A search that does not end fails the check instead of the run.
    b.cp.setParameterValue(ZovParamFailLimit, 100000);
    b.cp.startNewSearch();
    while (b.cp.next() && out.found.size() <= 1000) {
      Values x;
      for (KivInt i = 0; i < b.vars.getSize(); ++i)
        x.push_back(static_cast<std::int64_t>(b.cp.getValue(KivNumVar(b.vars[i]))));
      out.found.push_back(x);
    }
    b.cp.endSearch();
  } catch (const KivException& e) {
    out.error = e.getMessage();
    if (out.error.empty()) out.error = typeid(e).name();
  }
  return out;
}

int failures() { return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

void check(const Model& m, const Reference& ref, const Setting& s) {
  SCOPED_TRACE(describe(s));
  const Outcome out = solve(m, s);
  if (const std::optional<std::string> refused = buildRefusal(m)) {
    EXPECT_EQ(out.error, *refused);
    return;
  }
  if (!out.error.empty()) {
    EXPECT_NE(out.error.find(refusal), std::string::npos) << "raised: " << out.error;
    EXPECT_TRUE(mayLeave(m, ref)) << "refused a model inside the range: " << out.error;
    return;
  }
  const std::set<Values> distinct(out.found.begin(), out.found.end());
  EXPECT_EQ(distinct.size(), out.found.size()) << "a solution came twice";
  EXPECT_EQ(distinct, ref.solutions) << "found " << describe(distinct) << "\nexpected " << describe(ref.solutions);
}

void sweep(std::uint64_t firstSeed, int models, int settingsPerModel) {
  const std::vector<Setting> table = settings();
  for (int k = 0; k < models; ++k) {
    const std::uint64_t seed = firstSeed + static_cast<std::uint64_t>(k);
    const Model m = randomModel(seed);
    if (std::getenv("KEEP_GOING")) std::cerr << "seed " << seed << "\n" << describe(m) << std::endl;
    SCOPED_TRACE(testing::Message() << "seed " << seed << "\n" << describe(m));
    const Reference ref = enumerate(m);
    const int before = failures();
    for (int j = 0; j < settingsPerModel && (failures() == before || models == 1); ++j)
      check(m, ref, table[(static_cast<std::size_t>(k) * 3 + static_cast<std::size_t>(j) * 5) % table.size()]);
    if (failures() > before && !std::getenv("KEEP_GOING")) return;
  }
}

TEST(IntLimitsSweep, SolutionsNearTheEndsAgreeWithExactEnumeration) {
  // Each model under two of the eight settings in turns; KIV_LARGE_TESTS=1: more models, each
  // under every setting.
  // KIV_INT_LIMITS_SEED=n: that model alone, under every setting; KIV_SWEEP_SEEDS=first:count:
  // those models in place of the sweep's own.
  if (const char* one = std::getenv("KIV_INT_LIMITS_SEED"))
    sweep(std::strtoull(one, nullptr, 10), 1, 8);
  else {
    const auto [first, count] = sweepSeeds(180001, largeTests() ? 20000 : 600);
    sweep(first, static_cast<int>(count), largeTests() ? 8 : 2);
  }
}

}  // namespace int_limits_sweep

namespace int_limits_sweep {

// Small models at the ends under every setting: a variable over the whole range equal to another
// plus or minus the largest integer (the offset was taken for an infinity: the variable was fixed
// at an end, or kept a value its tie does not give), and expressions whose values leave the range
// beside a constraint that such a value satisfies (refused, not answered without those values);
// remainders by plus or minus the largest integer compared with it (the bound of the difference
// x - (x / d)·d was taken for an infinity, and x = d gave a remainder of d), and a quotient by a
// constant asked to be one no dividend in the range gives; quotients of the largest integer by 1
// (a quotient at most L kept the divisor above 1), quotients and variables bounded beyond the
// range (x / L > L and x > L have no solution: neither refused nor rounded to x = L), bounds
// beyond it on the far side (x >= -2^53, compared as floats, failed x = L), x < y at both ends
// (x = y = L held), and divisors of 0 (a constant one is refused where the model is
// built; a variable fixed at 0 leaves no solution).
TEST(IntLimitsSweep, ModelsAtTheEndsAgreeWithExactEnumeration) {
  const Operand x0{0, 1, 0}, x1{1, 1, 0}, x2{2, 1, 0};
  struct Case {
    const char* text;
    std::vector<Var> vars;
    std::vector<Constraint> constraints;
  };
  Constraint allDiff, lex, sum, notTwice;
  allDiff.kind = Kind::AllDiff;
  allDiff.a = {x0, x1};
  lex.kind = Kind::Lex;
  lex.a = {x1};
  lex.b = {x2};
  sum.kind = Kind::Sum;
  sum.rel = Rel::Ge;
  sum.a = {{0, 1, 2}, x0};
  sum.b = {{0, 2, 0}};
  // A sum of four terms whose terms alone, joined by presolve, reach -3 L at x0 = x3 = L.
  Constraint fourTerms;
  fourTerms.kind = Kind::Sum;
  fourTerms.rel = Rel::Ne;
  fourTerms.a = {x1, {3, 1, 0}, {0, -2, 1}, {3, -2, L}};
  fourTerms.b = {x2};
  notTwice.kind = Kind::Compare;
  notTwice.rel = Rel::Ne;
  notTwice.a = {x1};
  notTwice.b = {{0, 2, 0}};
  Constraint remNeg, remPos;
  remNeg.kind = remPos.kind = Kind::Div;
  remNeg.which = remPos.which = 1;
  remNeg.rel = Rel::Le;
  remNeg.value = -L;
  remNeg.a = {x1};
  remPos.a = {x0};
  remNeg.constant = true;
  remNeg.divisor = -L;
  remPos.b = {x1};
  remPos.divisor = L;
  Constraint quotient;
  quotient.kind = Kind::Div;
  quotient.constant = true;
  quotient.value = quotient.divisor = L - 1;
  quotient.a = {x0};
  // A quotient or remainder (`which` as in Kind::Div) compared with a constant or with x2.
  auto divided = [](int which, std::vector<Operand> a, std::int64_t divisor, Rel rel, std::optional<std::int64_t> k) {
    Constraint c;
    c.kind = Kind::Div;
    c.which = which;
    c.a = std::move(a);
    c.divisor = divisor;
    c.rel = rel;
    c.constant = k.has_value();
    if (k)
      c.value = *k;
    else
      c.b = {{2, 1, 0}};
    return c;
  };
  // A constraint of `kind` (`which` as in that kind) over a compared with the constant k.
  auto withConstant = [](Kind kind, int which, std::vector<Operand> a, Rel rel, std::int64_t k) {
    Constraint c;
    c.kind = kind;
    c.which = which;
    c.a = std::move(a);
    c.rel = rel;
    c.constant = true;
    c.value = k;
    return c;
  };
  auto compared = [&](Operand a, Rel rel, std::int64_t k) { return withConstant(Kind::Compare, 0, {a}, rel, k); };
  // The sum (or product) of a compared with the operand b.
  auto combinedOf = [](Kind kind, std::vector<Operand> a, Rel rel, Operand b) {
    Constraint c;
    c.kind = kind;
    c.a = std::move(a);
    c.rel = rel;
    c.b = {b};
    return c;
  };
  auto sumOf = [&](std::vector<Operand> a, Rel rel, Operand b) { return combinedOf(Kind::Sum, std::move(a), rel, b); };
  // The square of a compared with the operand b.
  auto squareOf = [&](Operand a, Rel rel, Operand b) {
    Constraint c = combinedOf(Kind::Product, {a}, rel, b);
    c.which = 1;
    return c;
  };
  // The minimum (which 0) or maximum (1) of a compared with the operand b.
  auto extremeOf = [](int which, std::vector<Operand> a, Rel rel, Operand b) {
    Constraint c;
    c.kind = Kind::MinMax;
    c.which = which;
    c.a = std::move(a);
    c.rel = rel;
    c.b = {b};
    return c;
  };
  // A constraint of `kind` over the variables `cards` and `vars` and the values: the counts of
  // `values` among `vars` are the variables `cards` (distribute); the loads `cards` of the bins
  // `vars` of items whose sizes are `values` (pack).
  auto withCards = [](Kind kind, std::vector<int> cards, Values values, std::vector<int> vars) {
    Constraint c;
    c.kind = kind;
    c.cards = std::move(cards);
    c.values = std::move(values);
    c.vars = std::move(vars);
    return c;
  };
  auto cardinalities = [&](std::vector<int> cards, Values values, std::vector<int> vars) {
    return withCards(Kind::Distribute, std::move(cards), std::move(values), std::move(vars));
  };
  Constraint greater;
  greater.kind = Kind::Compare;
  greater.rel = Rel::Gt;
  greater.a = {x0};
  greater.b = {x1};
  Constraint less;
  less.kind = Kind::Compare;
  less.rel = Rel::Lt;
  less.a = {x0};
  less.b = {x1};
  const Operand bigDividend{0, 1, 1LL << 52};
  // Rewrites that move a term or a constant to the other side, where the moved side would leave the
  // range although neither side as written does.
  Constraint quotientBelowShift = divided(2, {x1, x0}, 0, Rel::Lt, std::nullopt);
  quotientBelowShift.b = {{0, -1, 3}};
  Constraint itselfBelowShift = divided(0, {x0}, 1, Rel::Lt, std::nullopt);
  itselfBelowShift.b = {{0, 1, L}};
  // abs(-x0) over x0 >= 0 is x0's integer image: a constant moved onto that image takes it past L.
  Constraint absApart = withConstant(Kind::MinMax, 2, {{0, -1, 0}}, Rel::Ne, 0);
  absApart.constant = false;
  absApart.b = {{0, 1, -(L - 1)}};
  // Apart from the variable they bound, which a bound posted alone leaves no value.
  Constraint shiftedFromItself, doubledFromItself;
  shiftedFromItself.kind = doubledFromItself.kind = Kind::AllDiff;
  shiftedFromItself.a = {{0, -2, L}, x0};
  doubledFromItself.a = {{0, 2, 0}, x0};
  Constraint shiftedApart, lowApart;
  shiftedApart.kind = lowApart.kind = Kind::AllDiff;
  shiftedApart.a = {x1, bigDividend};
  lowApart.a = {{1, 1, -L}, x0};
  // A remainder asked to be its divisor, below which it lies in magnitude: over the whole range of
  // the divisor, the bounds of the two came down by one a round.
  Constraint remainderIsDivisor = divided(3, {x0, x1}, 0, Rel::Eq, std::nullopt);
  remainderIsDivisor.b = {x1};
  // abs(x2) < x2 holds for no x2: beside x2 == 3 x1 over the whole range, the bounds of x2 and of
  // its absolute value came down by one a round from L (beside a sequence whose cards are x2).
  Constraint absBelowItself;
  absBelowItself.kind = Kind::MinMax;
  absBelowItself.which = 2;
  absBelowItself.rel = Rel::Lt;
  absBelowItself.a = {x2};
  absBelowItself.b = {x2};
  Constraint windowsCountedByX2;
  windowsCountedByX2.kind = Kind::Sequence;
  windowsCountedByX2.vars = {0, 1};
  windowsCountedByX2.cards = {2, 2};
  windowsCountedByX2.values = {-2, -1};
  windowsCountedByX2.value = 1;
  windowsCountedByX2.lo = 1;
  windowsCountedByX2.hi = 2;
  const Var x0Ends{{-(1LL << 52), -1, 0, L - 2}}, x1Ends{{2 - L, 2, (1LL << 52) - 1, L - 2}}, x2Thrice{{}, 1, 3, 0};
  const Case cases[] = {
      {"x2 == 3 x1 over the whole range, abs(x2) < x2", {x0Ends, x1Ends, x2Thrice}, {absBelowItself}},
      {"x2 == 3 x1 over the whole range, abs(x2) < x2, sequence(x0, x1) with cards x2, x2",
       {x0Ends, x1Ends, x2Thrice},
       {absBelowItself, windowsCountedByX2}},
      {"x0 in {-L, 1 - L, -2}, x1 == x0, x1 % -L <= -L", {{{-L, 1 - L, -2}}, {{}, 0, 1, 0}}, {remNeg}},
      {"x0 in {-L, L - 2, L}, x1 == 2 x0 - (L - 1), x0 % x1 == x1",
       {{{-L, L - 2, L}}, {{}, 0, 2, -(L - 1)}},
       {remainderIsDivisor}},
      {"x0 in {0, 1, L}, x1 = L, x0 % L == x1", {{{0, 1, L}}, {{L}}}, {remPos}},
      {"x0 in {0, 1, L}, x0 / (L - 1) == L - 1", {{{0, 1, L}}}, {quotient}},
      {"x0 = 2^52 - 1, x1 in {1, 3}, x2 = 0, (x0 + 2^52) / x1 > x2",
       {{{(1LL << 52) - 1}}, {{1, 3}}, {{0}}},
       {divided(2, {bigDividend, x1}, 0, Rel::Gt, std::nullopt)}},
      {"x0 in {-2, 2, 2^52 - 1}, x1 in {0, 1, 3, L - 2}, (x0 + 2^52) / x1 > x2",
       {{{-2, 2, (1LL << 52) - 1}}, {{0, 1, 3, L - 2}}, {{-2, 0, 1, L - 2, L}}},
       {divided(2, {bigDividend, x1}, 0, Rel::Gt, std::nullopt)}},
      {"x0 in {0, L}, x0 / L > L", {{{0, L}}}, {divided(0, {x0}, L, Rel::Gt, L)}},
      {"x0 in {0, L}, x0 / -L < -L", {{{0, L}}}, {divided(0, {x0}, -L, Rel::Lt, -L)}},
      {"x0 in {-L, L}, x0 % L >= L", {{{-L, L}}}, {divided(1, {x0}, L, Rel::Ge, L)}},
      {"x1 in {1, 3}, L / x1 > 0", {{{0}}, {{1, 3}}}, {divided(2, {{0, 0, L}, x1}, 0, Rel::Gt, 0)}},
      {"x0 in {0, L}, x0 > L", {{{0, L}}}, {compared(x0, Rel::Gt, L)}},
      {"x0 in {-L, 0}, x0 < -L", {{{-L, 0}}}, {compared(x0, Rel::Lt, -L)}},
      {"x0 in {-L, 0}, -x0 > L", {{{-L, 0}}}, {compared({0, -1, 0}, Rel::Gt, L)}},
      {"x0 in {-1, 5}, x1 = 0, x0 / x1 == x2",
       {{{-1, 5}}, {{0}}, {{-1, 0, 5}}},
       {divided(2, {x0, x1}, 0, Rel::Eq, std::nullopt)}},
      {"x0 in {-1, 5}, x1 = 0, x0 % x1 == x2",
       {{{-1, 5}}, {{0}}, {{-1, 0, 5}}},
       {divided(3, {x0, x1}, 0, Rel::Eq, std::nullopt)}},
      {"x0 in {-1, 5}, x0 % 0 != 0", {{{-1, 5}}}, {divided(1, {x0}, 0, Rel::Ne, 0)}},
      {"x0 in {-1, 5}, x0 / 0 == 1", {{{-1, 5}}}, {divided(0, {x0}, 0, Rel::Eq, 1)}},
      // Remainders x - (x / y)·y whose difference is checked (its bounds leave the range), at a
      // dividend fixed at the largest integer: L - 1·L is 0, not a difference of infinities.
      {"x0 in {-2, 0, L}, x0 % x0 != 0", {{{-2, 0, L}}}, {divided(3, {x0, x0}, 0, Rel::Ne, 0)}},
      {"x0 in {-2, L}, x1 in {-2, 1}, x0 % x1 != x2",
       {{{-2, L}}, {{-2, 1}}, {{0}}},
       {divided(3, {x0, x1}, 0, Rel::Ne, std::nullopt)}},
      {"x0, x1 in {L - 1, L}, x0 < x1", {{{L - 1, L}}, {{L - 1, L}}}, {less}},
      {"x0, x1 in {-L, 1 - L}, x0 < x1", {{{-L, 1 - L}}, {{-L, 1 - L}}}, {less}},
      {"x0 in {-2^52, L}, x0 + L >= -2", {{{-(1LL << 52), L}}}, {compared({0, 1, L}, Rel::Ge, -2)}},
      {"x0 in {-L, 1}, x0 <= 2^54", {{{-L, 1}}}, {compared(x0, Rel::Le, 1LL << 54)}},
      {"x1 == x0 - L over the whole range", {{{-1, 1, L}}, {{}, 0, 1, -L}}, {}},
      {"x1 == -x0 - L over the whole range", {{{-(1LL << 52), -1}}, {{}, 0, -1, -L}}, {}},
      {"x1 == x0 + L over the whole range", {{{-L, -L + 1, 0}}, {{}, 0, 1, L}}, {}},
      {"x0 in {1, L}, x1 == x0 - L over the whole range", {{{1, L}}, {{}, 0, 1, -L}}, {}},
      {"x0 in {-L, -1}, x1 == -x0 - L over the whole range", {{{-L, -1}}, {{}, 0, -1, -L}}, {}},
      {"x1 == x0 + 1 over the whole range", {{{L - 1, L}}, {{}, 0, 1, 1}}, {}},
      {"x1 == 1 - x0 over the whole range", {{{-L, 0}}, {{}, 0, -1, 1}}, {}},
      {"x1 == x0 - L, allDiff(x0, x1)", {{{-1, 1, L}}, {{}, 0, 1, -L}}, {allDiff}},
      {"x1 == -x0 - L, lex(x1) <= (x2)", {{{-(1LL << 52), -1}}, {{}, 0, -1, -L}, {{-(1LL << 52), 1, L - 2}}}, {lex}},
      {"x0 = -2^52, (x0 + 2) + x0 >= 2 x0", {{{-(1LL << 52)}}}, {sum}},
      {"x0 in {-1, 2}, x1 in {-2^52, L}, x1 / x0 < 3 - x0", {{{-1, 2}}, {{-(1LL << 52), L}}}, {quotientBelowShift}},
      {"x0 in {-L, -2, 0}, x0 / 1 < x0 + L", {{{-L, -2, 0}}}, {itselfBelowShift}},
      {"x0 in {-L, 3}, x1 in {2 - L, -2}, allDiff(x1, x0 + 2^52)", {{{-L, 3}}, {{2 - L, -2}}}, {shiftedApart}},
      {"x0 in {2 - L, 0, 3}, x1 in {L - 1, L}, allDiff(x1 - L, x0)", {{{2 - L, 0, 3}}, {{L - 1, L}}}, {lowApart}},
      {"x0 in {L - 1, L}, x1 == x0, x1 != 2 x0", {{{L - 1, L}}, {{}, 0, 1, 0}}, {notTwice}},
      {"x3 == x0, x1 + x3 + (1 - 2 x0) + (L - 2 x3) != x2",
       {{{-1, 3, L - 2, L}}, {{-2, 1}}, {{-1, 1LL << 52, L - 1}}, {{}, 0, 1, 0}},
       {fourTerms}},
      // A product asked to be -L: an upper bound of -L is the value it is, not an infinity.
      {"x0 in {-L, 1 - L, -1}, x1 in {1, L}, x0 * x1 == -L",
       {{{-L, 1 - L, -1}}, {{1, L}}},
       {withConstant(Kind::Product, 0, {x0, x1}, Rel::Eq, -L)}},
      // Products, cubes and squares of values fixed beyond the range, as written or fixed by
      // another constraint, on either side and by either sign (2^27 squared is 2^54, 94906266
      // squared L + 71321765): no engine integer holds them, so an equality has no solution and a
      // comparison that holds there is refused, with presolve as without it (presolve folds such
      // a product onto no end of the range). Beside them a square just inside (94906265 squared).
      {"x0, x1 = 2^27, x2 in {L - 1, L}, x0 * x1 == x2",
       {{{1LL << 27}}, {{1LL << 27}}, {{L - 1, L}}},
       {combinedOf(Kind::Product, {x0, x1}, Rel::Eq, x2)}},
      {"x0 = -2^27, x1 = 2^27, x2 in {-L, 1 - L}, x0 * x1 <= x2",
       {{{-(1LL << 27)}}, {{1LL << 27}}, {{-L, 1 - L}}},
       {combinedOf(Kind::Product, {x0, x1}, Rel::Le, x2)}},
      {"x0 = 2^27, x1 in {L - 1, L}, x0 * x0 == x1", {{{1LL << 27}}, {{L - 1, L}}},
       {combinedOf(Kind::Product, {x0, x0}, Rel::Eq, x1)}},
      {"x0 = L, x1 = -L, x2 in {-L, 1 - L}, x0 * x1 < x2", {{{L}}, {{-L}}, {{-L, 1 - L}}},
       {combinedOf(Kind::Product, {x0, x1}, Rel::Lt, x2)}},
      {"x0 = 3, x1 = (L + 2) / 3, x2 in {L - 1, L}, x0 * x1 > x2", {{{3}}, {{(L + 2) / 3}}, {{L - 1, L}}},
       {combinedOf(Kind::Product, {x0, x1}, Rel::Gt, x2)}},
      {"x0 = 2^18, x1 in {L - 1, L}, x0 * x0 * x0 == x1", {{{1LL << 18}}, {{L - 1, L}}},
       {combinedOf(Kind::Product, {x0, x0, x0}, Rel::Eq, x1)}},
      {"x0 = 2^52, x1 in {L - 1, L}, (0 x1 + 3) * x0 == x1", {{{1LL << 52}}, {{L - 1, L}}},
       {combinedOf(Kind::Product, {{1, 0, 3}, x0}, Rel::Eq, x1)}},
      // A constant factor spread over a factor near an end (3 (L - x0) is -3 x0 + 3 L): the product
      // is 0, but the term -3 x0 is -3 L, which the engine computes and no engine integer holds.
      // Either sign, by 2 and 3, against a constant or beside a term (x1).
      {"x0 = L, x1 in {L - 1, L}, (0 x1 + 3) * (-x0 + L) > L - 1", {{{L}}, {{L - 1, L}}},
       {withConstant(Kind::Product, 0, {{1, 0, 3}, {0, -1, L}}, Rel::Gt, L - 1)}},
      {"x0 = -L, x1 in {L - 1, L}, (x0 + L) * (0 x1 + 2) < 1 - L", {{{-L}}, {{L - 1, L}}},
       {withConstant(Kind::Product, 0, {{0, 1, L}, {1, 0, 2}}, Rel::Lt, 1 - L)}},
      {"x0 = L, x1 in {L - 1, L}, (0 x1 + 2) * (L - x0) >= 1", {{{L}}, {{L - 1, L}}},
       {withConstant(Kind::Product, 0, {{1, 0, 2}, {0, -1, L}}, Rel::Ge, 1)}},
      {"x0 = L, x1 in {L - 1, L}, (0 x1 - 3) * (x0 - L) > L - 1", {{{L}}, {{L - 1, L}}},
       {withConstant(Kind::Product, 0, {{1, 0, -3}, {0, 1, -L}}, Rel::Gt, L - 1)}},
      {"x0 = -L, x1 in {L - 1, L}, (0 x1 - 2) * (-x0 - L) < 1 - L", {{{-L}}, {{L - 1, L}}},
       {withConstant(Kind::Product, 0, {{1, 0, -2}, {0, -1, -L}}, Rel::Lt, 1 - L)}},
      {"x0 = L, x1 in {-1, 0, 1}, (0 x1 - 3) * (x0 - L) <= x1", {{{L}}, {{-1, 0, 1}}},
       {combinedOf(Kind::Product, {{1, 0, -3}, {0, 1, -L}}, Rel::Le, x1)}},
      {"x0 = -L, x1 in {-1, 0, 1}, (-x0 - L) * (0 x1 + 2) != x1", {{{-L}}, {{-1, 0, 1}}},
       {combinedOf(Kind::Product, {{0, -1, -L}, {1, 0, 2}}, Rel::Ne, x1)}},
      {"x0 = 94906266, x1 in {L - 1, L}, square(x0) == x1", {{{94906266}}, {{L - 1, L}}},
       {squareOf(x0, Rel::Eq, x1)}},
      {"x0 = -94906266, x1 in {L - 1, L}, square(x0) > x1", {{{-94906266}}, {{L - 1, L}}},
       {squareOf(x0, Rel::Gt, x1)}},
      {"x0 = L, x1 in {L - 1, L}, square(x0) == x1", {{{L}}, {{L - 1, L}}}, {squareOf(x0, Rel::Eq, x1)}},
      {"x0 = 2^26, x1 in {L - 1, L}, square(2 x0 + 1) != x1", {{{1LL << 26}}, {{L - 1, L}}},
       {squareOf({0, 2, 1}, Rel::Ne, x1)}},
      {"x0 = 94906265, x1 in {94906265^2, L}, square(x0) == x1", {{{94906265}}, {{9007199136250225, L}}},
       {squareOf(x0, Rel::Eq, x1)}},
      {"x0 in {1, 2^27}, x1 in {L - 1, L}, x0 > 1, square(x0) == x1", {{{1, 1LL << 27}}, {{L - 1, L}}},
       {compared(x0, Rel::Gt, 1), squareOf(x0, Rel::Eq, x1)}},
      {"x0 in {1, 2^27}, x1 in {1, 2^27}, x2 in {L - 1, L}, x0 > 1, x1 > 1, x0 * x1 == x2",
       {{{1, 1LL << 27}}, {{1, 1LL << 27}}, {{L - 1, L}}},
       {compared(x0, Rel::Gt, 1), compared(x1, Rel::Gt, 1), combinedOf(Kind::Product, {x0, x1}, Rel::Eq, x2)}},
      // Strict comparisons with an end of the range, which no engine integer passes.
      {"x0 in {L - 1, L}, x1 in {0, L}, max(x0, x1) > L",
       {{{L - 1, L}}, {{0, L}}},
       {withConstant(Kind::MinMax, 1, {x0, x1}, Rel::Gt, L)}},
      {"x1 in {-L, 2}, min(x1, x1, x1) < -L",
       {{{0}}, {{-L, 2}}},
       {withConstant(Kind::MinMax, 0, {x1, x1, x1}, Rel::Lt, -L)}},
      {"x1 in {-L, 2}, min(x1, x1) < -L", {{{0}}, {{-L, 2}}}, {withConstant(Kind::MinMax, 0, {x1, x1}, Rel::Lt, -L)}},
      {"x0 in {-2, L}, max(x0, x0, x0) > L", {{{-2, L}}}, {withConstant(Kind::MinMax, 1, {x0, x0, x0}, Rel::Gt, L)}},
      {"x0 in {L - 1, L}, x0 > L - 1", {{{L - 1, L}}}, {compared(x0, Rel::Gt, L - 1)}},
      {"x0 in {0, 2, L - 2, L - 1}, abs(-x0) != x0 - (L - 1)", {{{0, 2, L - 2, L - 1}}}, {absApart}},
      // Bounds one past an end on an absolute value or a count, which stay inside: no solution.
      {"x0 in {-L, 1 - L, 0}, abs(x0) < -L", {{{-L, 1 - L, 0}}}, {withConstant(Kind::MinMax, 2, {x0}, Rel::Lt, -L)}},
      {"x0 in {-L, 0, L}, abs(x0) > L", {{{-L, 0, L}}}, {withConstant(Kind::MinMax, 2, {x0}, Rel::Gt, L)}},
      {"x0 in {-L, 1 - L, L}, count(x0, x0; -L) < -L",
       {{{-L, 1 - L, L}}},
       {withConstant(Kind::Count, 0, {x0, x0}, Rel::Lt, -L)}},
      {"x0 in {L - 1, L}, x1 in {0, L}, count(x0, x1; L) > L",
       {{{L - 1, L}}, {{0, L}}},
       {withConstant(Kind::Count, 0, {x0, x1}, Rel::Gt, L)}},
      {"x0 in {0, 1, 2}, x0 == -1, allDiff(-2 x0 + L, x0)",
       {{{0, 1, 2}}},
       {compared(x0, Rel::Eq, -1), shiftedFromItself}},
      {"x0 in {1, 2^52 - 1}, x0 < 1 - L, allDiff(2 x0, x0)",
       {{{1, (1LL << 52) - 1}}},
       {compared(x0, Rel::Lt, 1 - L), doubledFromItself}},
      // Sums whose bounds, moved onto one term, lie beyond the range on the side they bound: one
      // past the end has no value, where rounded onto the end it kept x = L or x = -L.
      {"x0 in {-L, 1 - L}, x1 = -1, -x1 + x0 < 1 - L",
       {{{-L, 1 - L}}, {{-1}}},
       {withConstant(Kind::Sum, 0, {{1, -1, 0}, x0}, Rel::Lt, 1 - L)}},
      {"x0 in {L - 1, L}, x1 = 1, -x1 + x0 > L - 1",
       {{{L - 1, L}}, {{1}}},
       {withConstant(Kind::Sum, 0, {{1, -1, 0}, x0}, Rel::Gt, L - 1)}},
      {"x0 in {L - 1, L}, x1, x2 in {-2, -1}, x0 + x1 + x2 >= L - 1",
       {{{L - 1, L}}, {{-2, -1}}, {{-2, -1}}},
       {withConstant(Kind::Sum, 0, {x0, x1, x2}, Rel::Ge, L - 1)}},
      // A fixed term moves the constant of an equality past an end of the range: the other term
      // has no value, where its bound, clamped onto the end, kept x1 = L or x1 = -L.
      {"x0 = -2, x1 in {-1, 0, 1, 2^52, L}, x0 + x1 == L",
       {{{-2}}, {{-1, 0, 1, 1LL << 52, L}}},
       {withConstant(Kind::Sum, 0, {x0, x1}, Rel::Eq, L)}},
      {"x0 = 2, x1 in {-L, -2^52, 0}, x0 + x1 == -L",
       {{{2}}, {{-L, -(1LL << 52), 0}}},
       {withConstant(Kind::Sum, 0, {x0, x1}, Rel::Eq, -L)}},
      {"x0 = -2, x1 in {-2^52, 0, 1, 2, L}, x1 + 3 x0 == L - 2",
       {{{-2}}, {{-(1LL << 52), 0, 1, 2, L}}},
       {withConstant(Kind::Sum, 0, {x1, {0, 3, 0}}, Rel::Eq, L - 2)}},
      {"x0 = -2, x1 in {-L, 0, L}, x0 - x1 == L",
       {{{-2}}, {{-L, 0, L}}},
       {withConstant(Kind::Sum, 0, {x0, {1, -1, 0}}, Rel::Eq, L)}},
      // Sums with a term at -L that miss their constant by a little: the term's bound was taken
      // for an infinity, and the sum held.
      {"x0 = 2, x1 = -L, x2 = 2, x3 = L - 2, x1 + x2 + x0 + x3 == 1",
       {{{2}}, {{-L}}, {{2}}, {{L - 2}}},
       {withConstant(Kind::Sum, 0, {x1, x2, x0, {3, 1, 0}}, Rel::Eq, 1)}},
      {"x0 in {0, 2, L - 1, L}, x1 in {-L, -1}, x2 in {0, 1, 2, L - 2, L}, x3 in {1 - L, -2^52, 3, L - 2}, "
       "x1 + x2 + x0 + x3 == 1",
       {{{0, 2, L - 1, L}}, {{-L, -1}}, {{0, 1, 2, L - 2, L}}, {{1 - L, -(1LL << 52), 3, L - 2}}},
       {withConstant(Kind::Sum, 0, {x1, x2, x0, {3, 1, 0}}, Rel::Eq, 1)}},
      {"x0 in {1, 2}, x1 = 1 - L, x2 in {0, 1}, x3 in {-2^52, L}, x1 + x3 - x0 == x2",
       {{{1, 2}}, {{1 - L}}, {{0, 1}}, {{-(1LL << 52), L}}},
       {sumOf({x1, {3, 1, 0}, {0, -1, 0}}, Rel::Eq, x2)}},
      // Sums equal to a variable whose terms leave the range (3 x0 and 2 x0 near L): the engine
      // has no value for such a term, and refuses the model instead of losing its solutions.
      {"x0 in {3, L - 1}, x1 in {-L, 1 - L}, x1 + x1 + (3 x0 - (L - 1)) + x1 == x1",
       {{{3, L - 1}}, {{-L, 1 - L}}},
       {sumOf({x1, x1, {0, 3, -(L - 1)}, x1}, Rel::Eq, x1)}},
      {"x0, x1 in {1, L - 1}, -2 x0 + x1 + x1 + x1 == x1",
       {{{1, L - 1}}, {{1, L - 1}}},
       {sumOf({{0, -2, 0}, x1, x1, x1}, Rel::Eq, x1)}},
      // A sum whose repeated term, joined into 2 x1, leaves the range where the sum does not: the
      // engine sums that term in parts that stay inside, and the solution x1 = L - 2 is kept.
      {"x0 = 0, x1 in {1, L - 2}, (x1 - (L - 1)) + x0 + x0 + x1 >= x0",
       {{{0}}, {{1, L - 2}}},
       {sumOf({{1, 1, -(L - 1)}, x0, x0, x1}, Rel::Ge, x0)}},
      // Sums whose constants join beyond the range (-L - 3, -L - 2) although each operand and the
      // whole sum stay inside: the joined constant is kept exactly, as parts inside the range,
      // where it made the sum one of floats (which lost the solution) or rounded -L - 2 onto -L - 1.
      {"x0 = 1 - L, x1 = L - 2, x2 = -2, (-2 x2 - L) + (-x2 - 3) + x0 + x1 != x0",
       {{{1 - L}}, {{L - 2}}, {{-2}}},
       {sumOf({{2, -2, -L}, {2, -1, -3}, x0, x1}, Rel::Ne, x0)}},
      {"x0 in {L - 1, L}, x1 in {0, 1}, x2 in {-3, -2, -1}, (x0 - L) + (x1 - 2) != x2",
       {{{L - 1, L}}, {{0, 1}}, {{-3, -2, -1}}},
       {sumOf({{0, 1, -L}, {1, 1, -2}}, Rel::Ne, x2)}},
      // The same sum compared with x2 as two expressions: the comparison keeps the sum's integer
      // form, whose constant -L - 2 its float form rounded onto -L - 1.
      {"x0 in {L - 1, L}, x1 in {0, 1}, x2 in {-3, -2, -1}, (x0 - L) + (x1 - 2) == x2",
       {{{L - 1, L}}, {{0, 1}}, {{-3, -2, -1}}},
       {sumOf({{0, 1, -L}, {1, 1, -2}}, Rel::Eq, x2)}},
      {"x0 in {L - 1, L}, x1 in {0, 1}, x2 in {-3, -2, -1}, (x0 - L) + (x1 - 2) <= x2",
       {{{L - 1, L}}, {{0, 1}}, {{-3, -2, -1}}},
       {sumOf({{0, 1, -L}, {1, 1, -2}}, Rel::Le, x2)}},
      {"x0 in {L - 1, L}, x1 in {0, 1}, x2 in {-3, -2, -1}, (x0 - L) + (x1 - 2) >= x2",
       {{{L - 1, L}}, {{0, 1}}, {{-3, -2, -1}}},
       {sumOf({{0, 1, -L}, {1, 1, -2}}, Rel::Ge, x2)}},
      {"x0 in {L - 1, L}, x1 in {0, 1}, x2 in {-3, -2, -1}, (x0 - L) + (x1 - 2) < x2",
       {{{L - 1, L}}, {{0, 1}}, {{-3, -2, -1}}},
       {sumOf({{0, 1, -L}, {1, 1, -2}}, Rel::Lt, x2)}},
      {"x0 in {1 - L, -L}, x1 in {0, 1}, x2 in {1, 2, 3}, (x0 + L) + (x1 + 2) > x2",
       {{{-L, 1 - L}}, {{0, 1}}, {{1, 2, 3}}},
       {sumOf({{0, 1, L}, {1, 1, 2}}, Rel::Gt, x2)}},
      // Strict comparisons with a variable fixed at an end: the end is a value, not an infinity
      // (max(...) < L kept max = L, x0 > -L kept x0 = -L).
      {"x0 = L, x1 in {0, 2}, max(x0, x0, x1) < x0", {{{L}}, {{0, 2}}}, {extremeOf(1, {x0, x0, x1}, Rel::Lt, x0)}},
      {"x0 = -L, x1 in {0, 2}, min(x1, x0) > x0", {{{-L}}, {{0, 2}}}, {extremeOf(0, {x1, x0}, Rel::Gt, x0)}},
      {"x0 in {-L, 1 - L}, x1 = -L, x0 > x1", {{{-L, 1 - L}}, {{-L}}}, {greater}},
      {"x0 = L, x1 in {L - 1, L}, x0 > x1", {{{L}}, {{L - 1, L}}}, {greater}},
      // The same with a constant at an end, which x0's terms leave when they cancel (L > x0 kept
      // x0 = L).
      {"x0 in {-1, 0, 3, L}, (-x0 + L) + x0 > x0", {{{-1, 0, 3, L}}}, {sumOf({{0, -1, L}, x0}, Rel::Gt, x0)}},
      {"x0 in {-L, 0, 2}, (-x0 - L) + x0 < x0", {{{-L, 0, 2}}}, {sumOf({{0, -1, -L}, x0}, Rel::Lt, x0)}},
      // A sum whose terms 2 x2 leave the range, summed in parts near the ends: its bounds, from
      // doubles rounded outward, kept a fixed sum a few units wide (x3 = L - 1 held) and failed
      // it where it was asked to be its own value (x3 = L - 2 and L were lost).
      {"x0 in {0, 1}, x2 in {1 - L, 2 - L}, x3 in {L - 2, L - 1, L}, x0 + (-2 x2 + 2) + (2 x2 - L) != -x3 + 2",
       {{{0, 1}}, {{0}}, {{1 - L, 2 - L}}, {{L - 2, L - 1, L}}},
       {sumOf({x0, {2, -2, 2}, {2, 2, -L}}, Rel::Ne, {3, -1, 2})}},
      {"x0 in {0, 1}, x1 in {-1, L - 1, L}, x2 in {1 - L, 2 - L}, x3 in {-2^52, L - 2, L - 1, L}, "
       "x0 + (-2 x2 + 2) + (2 x2 - L) != -x3 + 2",
       {{{0, 1}}, {{-1, L - 1, L}}, {{1 - L, 2 - L}}, {{-(1LL << 52), L - 2, L - 1, L}}},
       {sumOf({x0, {2, -2, 2}, {2, 2, -L}}, Rel::Ne, {3, -1, 2})}},
      // Sums whose joined term (3 x2) or whose constant beside the first term (-L + x1) leave the
      // range where the whole stays inside: one sum in the engine, where the part alone was refused.
      {"x0 = 1, x1 in {-1, 1, 2^52}, x1 + (2048 x0 - L) != x1",
       {{{1}}, {{-1, 1, 1LL << 52}}},
       {sumOf({x1, {0, 2048, -L}}, Rel::Ne, x1)}},
      {"x0 = 1, x2 in {-2^52, -2, 2}, (x2 + 2^52) + x0 + x2 + x2 >= x2",
       {{{1}}, {{0}}, {{-(1LL << 52), -2, 2}}},
       {sumOf({{2, 1, 1LL << 52}, x0, x2, x2}, Rel::Ge, x2)}},
      // A product whose expansion (x0·x0 - L x0, x0·x1 - L x0) leaves the range near L where the
      // product as written does not: kept whole, where its expansion was refused.
      {"x0 in {L - 1, L}, x1 in {-L, 1 - L}, x0 * (x0 - L) != x1",
       {{{L - 1, L}}, {{-L, 1 - L}}},
       {combinedOf(Kind::Product, {x0, {0, 1, -L}}, Rel::Ne, x1)}},
      {"x0 in {-2, 3}, x1 in {L - 1, L}, x2 in {-3, -2, 0, 2}, x0 * (x1 - L) >= x2",
       {{{-2, 3}}, {{L - 1, L}}, {{-3, -2, 0, 2}}},
       {combinedOf(Kind::Product, {x0, {1, 1, -L}}, Rel::Ge, x2)}},
      // A product whose expansion (x0·x1 - 3 x0) leaves the range only as a sum, each of its parts
      // staying inside: kept whole, where the expansion was refused.
      {"x0 in {-1, 0, 1}, x1 in {L - 1, L}, x2 in {-L, -1, 3}, x0 * (x1 - 3) > x2",
       {{{-1, 0, 1}}, {{L - 1, L}}, {{-L, -1, 3}}},
       {combinedOf(Kind::Product, {x0, {1, 1, -3}}, Rel::Gt, x2)}},
      // The same with a second factor over the first factor alone (x0·(-x0 - (L - 1)) is
      // -x0² - (L - 1) x0): over x0's values the product stays inside, where the product of the
      // factors' spans joined ends no one value gives and the expansion was refused. One value
      // more (x0 = 2) takes the product past -L, and the model is refused.
      {"x0 in {1 - L, 1}, x0 * (-x0 - (L - 1)) <= x0",
       {{{1 - L, 1}}},
       {combinedOf(Kind::Product, {x0, {0, -1, -(L - 1)}}, Rel::Le, x0)}},
      {"x0 in {-1, L - 1}, x1 in {0, 1, L - 1}, x0 * (x0 - (L - 2)) != x1",
       {{{-1, L - 1}}, {{0, 1, L - 1}}},
       {combinedOf(Kind::Product, {x0, {0, 1, -(L - 2)}}, Rel::Ne, x1)}},
      {"x0 in {1 - L, 1, 2}, x0 * (-x0 - (L - 1)) <= x0",
       {{{1 - L, 1, 2}}},
       {combinedOf(Kind::Product, {x0, {0, -1, -(L - 1)}}, Rel::Le, x0)}},
      // The same over a variable's interval (0..2, 0..5) rather than a list: spanned over the values
      // within its bounds (its ends and those beside the vertex, 2^50 x0·(5 - x0) is largest at 2
      // and 3), where the product of the spans reached 2^53 and beyond and the model was refused.
      // 2^50 x0·(6 - x0) leaves the range at 2, 3 and 4 alone, beside ends at 0: it is refused, not
      // answered without those values.
      {"x0 in 0..2, x1 == x0, (-2 x0 + 2^52) * x0 != 0 x0 + 0, pack(x0; x1, x0; 1, 1)",
       {{{0, 1, 2}}, {{}, 0, 1, 0}},
       {combinedOf(Kind::Product, {{0, -2, 1LL << 52}, x0}, Rel::Ne, {0, 0, 0}), [] {
          Constraint c;
          c.kind = Kind::Pack;
          c.cards = {0};
          c.vars = {1, 0};
          c.values = {1, 1};
          return c;
        }()}},
      {"x0 in 0..5, x1 in {0, 6 2^50}, x0 * (-2^50 x0 + 5 2^50) == x1",
       {{{0, 1, 2, 3, 4, 5}}, {{0, 6 * (1LL << 50)}}},
       {combinedOf(Kind::Product, {x0, {0, -(1LL << 50), 5 * (1LL << 50)}}, Rel::Eq, x1)}},
      {"x0 in 0..6, x1 in {0, 1}, x0 * (-2^50 x0 + 6 2^50) != x1",
       {{{0, 1, 2, 3, 4, 5, 6}}, {{0, 1}}},
       {combinedOf(Kind::Product, {x0, {0, -(1LL << 50), 6 * (1LL << 50)}}, Rel::Ne, x1)}},
      // Sums bounded by a constant that the modelling layer moves into the bound (x0 + x1 > 5 - 2^52):
      // the sum without it leaves the range only on the side the bound fails (-L - 2, L + 2), where
      // the engine drops such a value rightly; it was refused.
      {"x0 in {-2, 1}, x1 in {-L, 2}, (x0 - 2) + (x1 + 2^52) > 3",
       {{{-2, 1}}, {{-L, 2}}},
       {withConstant(Kind::Sum, 0, {{0, 1, -2}, {1, 1, 1LL << 52}}, Rel::Gt, 3)}},
      {"x0 in {-1, 2}, x1 in {-2, L}, (x0 + 2) + (x1 - 2^52) < -3",
       {{{-1, 2}}, {{-2, L}}},
       {withConstant(Kind::Sum, 0, {{0, 1, 2}, {1, 1, -(1LL << 52)}}, Rel::Lt, -3)}},
      // The same where the sum without its constant leaves the range on the side the comparison
      // holds (x1 - x0 down to -2 L beside != 0, 3 x1 down to -3 2^52 beside != 2 - L, x2 + x0
      // down to -L - 2^52 beside <= 1 - 2^52), although the sum as written stays inside: the
      // engine takes a constant back into the sum that keeps it inside, where it was refused. The
      // last (> 1, whose values beyond lie where it fails) was answered before as well.
      {"x0 in {1, 3, L - 1, L}, x1 in {-L, -2^52, -1}, distribute(x1, x0; -2^52, 0; x0, x0), "
       "(x1 + 1) + (-x0 + L - 1) != L",
       {{{1, 3, L - 1, L}}, {{-L, -(1LL << 52), -1}}},
       {cardinalities({x1.var, x0.var}, {-(1LL << 52), 0}, {x0.var, x0.var}),
        withConstant(Kind::Sum, 0, {{1, 1, 1}, {0, -1, L - 1}}, Rel::Ne, L)}},
      {"x0 in {1, 3, L - 1, L}, x1 in {-L, -2^52, -1}, (x1 + 1) + (-x0 + L - 1) != L - 2",
       {{{1, 3, L - 1, L}}, {{-L, -(1LL << 52), -1}}},
       {withConstant(Kind::Sum, 0, {{1, 1, 1}, {0, -1, L - 1}}, Rel::Ne, L - 2)}},
      {"x0 in {1, 3, L - 1, L}, x1 in {-L, -2^52, -1}, (x1 + 1) + (-x0 + L - 1) <= 0",
       {{{1, 3, L - 1, L}}, {{-L, -(1LL << 52), -1}}},
       {withConstant(Kind::Sum, 0, {{1, 1, 1}, {0, -1, L - 1}}, Rel::Le, 0)}},
      {"x0 = 2, x1 in {-2^52, -2, 0}, x1 + x1 + (x1 + L - 1) != 1, allDiff(x0, x1)",
       {{{2}}, {{-(1LL << 52), -2, 0}}},
       {withConstant(Kind::Sum, 0, {x1, x1, {1, 1, L - 1}}, Rel::Ne, 1), allDiff}},
      {"x1 in {-2^52, -2, 0}, x1 + x1 + (x1 + L - 1) != L - 7",
       {{{2}}, {{-(1LL << 52), -2, 0}}},
       {withConstant(Kind::Sum, 0, {x1, x1, {1, 1, L - 1}}, Rel::Ne, L - 7)}},
      {"x1 in {-2^52, -2, 0}, x1 + x1 + (x1 + L - 1) <= L - 7",
       {{{2}}, {{-(1LL << 52), -2, 0}}},
       {withConstant(Kind::Sum, 0, {x1, x1, {1, 1, L - 1}}, Rel::Le, L - 7)}},
      {"x0 in {1 - L, -2, -1}, x1 in {-1, 3}, x2 in {-2^52, 0, 1}, x2 + (x0 + 2^52) <= 1",
       {{{1 - L, -2, -1}}, {{-1, 3}}, {{-(1LL << 52), 0, 1}}},
       {withConstant(Kind::Sum, 0, {x2, {0, 1, 1LL << 52}}, Rel::Le, 1)}},
      {"x0 in {-L, 1 - L, 2, L - 2}, x1 = 3, x0 + (x1 - 2) != 2 - L",
       {{{-L, 1 - L, 2, L - 2}}, {{3}}},
       {withConstant(Kind::Sum, 0, {x0, {1, 1, -2}}, Rel::Ne, 2 - L)}},
      {"x1 in {-L, 1 - L}, x2 in {-2, 0, 2}, (x1 + L - 1) + x2 < 0",
       {{{0}}, {{-L, 1 - L}}, {{-2, 0, 2}}},
       {withConstant(Kind::Sum, 0, {{1, 1, L - 1}, x2}, Rel::Lt, 0)}},
      {"x0 in {1 - L, -2, -1}, x2 in {-2^52, 0, 1}, x2 + (x0 + 2^52) > 1",
       {{{1 - L, -2, -1}}, {{0}}, {{-(1LL << 52), 0, 1}}},
       {withConstant(Kind::Sum, 0, {x2, {0, 1, 1LL << 52}}, Rel::Gt, 1)}},
      // Sums that hold a variable near the ends more than once, whose value those occurrences
      // cancel in (x0 - x0 is 0): term by term their span left the range, and they were refused.
      {"x0 in {-L, 2 - L, 1, 2}, x0 + -x0 != -x0",
       {{{-L, 2 - L, 1, 2}}},
       {sumOf({x0, {0, -1, 0}}, Rel::Ne, {0, -1, 0})}},
      {"x0 in {-L, L}, x1 in {-1, 0, 1}, x0 - x0 != x1",
       {{{-L, L}}, {{-1, 0, 1}}},
       {sumOf({x0, {0, -1, 0}}, Rel::Ne, x1)}},
      {"x0 in {-1, 0, L - 2, L}, (-x0 + 2) + x0 != -x0",
       {{{-1, 0, L - 2, L}}},
       {sumOf({{0, -1, 2}, x0}, Rel::Ne, {0, -1, 0})}},
      // The same variable twice in a sum equal to a variable, joined into 2 x0 (which leaves the
      // range near 2^52) where the sum does not: the joined term is computed in parts, x0 + x0,
      // where it was refused.
      {"x0 in {2, 2^52}, x1 in {3, L}, x0 + (x0 - 1) == x1",
       {{{2, 1LL << 52}}, {{3, L}}},
       {sumOf({x0, {0, 1, -1}}, Rel::Eq, x1)}},
      {"x0 in {-2^52, -2}, x1 in {-L, -3}, x0 + (x0 + 1) == x1",
       {{{-(1LL << 52), -2}}, {{-L, -3}}},
       {sumOf({x0, {0, 1, 1}}, Rel::Eq, x1)}},
      // Products of two images of one variable whose spans, multiplied, leave the range although
      // the product over the variable's values is 0: spanned over those values, where the model
      // was refused.
      {"x0 in {-2^52, 0}, (x0 + 2^52) * x0 <= x0",
       {{{-(1LL << 52), 0}}},
       {combinedOf(Kind::Product, {{0, 1, 1LL << 52}, x0}, Rel::Le, x0)}},
      {"x0 in {-L, 0}, x1 in {0, 1}, (x0 + L) * x0 != x1",
       {{{-L, 0}}, {{0, 1}}},
       {combinedOf(Kind::Product, {{0, 1, L}, x0}, Rel::Ne, x1)}},
      {"x0 in {-2^52, 2}, x1 in {-1, 0}, (2 - x0) * (x0 + 2^52) != x1",
       {{{-(1LL << 52), 2}}, {{-1, 0}}},
       {combinedOf(Kind::Product, {{0, -1, 2}, {0, 1, 1LL << 52}}, Rel::Ne, x1)}},
      // Constants folded by presolve's linear form beyond 2^53, where doubles round them: the
      // product (L - 1)·(x0 + x0 + L) at x0 = -2^52 is 1 - L, which the folded form made a bound
      // that kept x1 = L alone or nothing; L + 2 beside x0 == x1 rounded onto 2^53 kept x0 = -1,
      // x1 = L. Such a constraint stays as written.
      {"x0 = -2^52, x1 in {L - 1, L}, max(x1, x1) > 2 x0 + L - 1, (-2 x0 - 2) * (2 x0 + L) < x1",
       {{{-(1LL << 52)}}, {{L - 1, L}}},
       {extremeOf(1, {x1, x1}, Rel::Gt, {0, 2, L - 1}),
        combinedOf(Kind::Product, {{0, -2, -2}, {0, 2, L}}, Rel::Lt, x1)}},
      {"x0 = -2^52, x1 in {-3, 0, 5}, (-2 x0 - 2) * (2 x0 + L) < x1",
       {{{-(1LL << 52)}}, {{-3, 0, 5}}},
       {combinedOf(Kind::Product, {{0, -2, -2}, {0, 2, L}}, Rel::Lt, x1)}},
      {"x0 in {2 - L, -1, 2^52, L}, x1 in {1, L - 1, L}, x2 in {L - 1, L}, (x2 + L) + (-x2 + 2) + x0 == x1",
       {{{2 - L, -1, 1LL << 52, L}}, {{1, L - 1, L}}, {{L - 1, L}}},
       {sumOf({{2, 1, L}, {2, -1, 2}, x0}, Rel::Eq, x1)}},
      // Sums whose constants presolve folds to 2^53 (or -2^53) exactly, equal to a variable: no
      // value of the variable reaches the bound, where the bound taken onto the range's end kept
      // x3 = L (or x1 = -L). Beside them a sum at most a variable and one above L, which held
      // before as well.
      {"x0 in {-L, -1, 1}, x1 == x0 + 3, x2 in {-L, 2}, x3 in {3, L - 1, L}, "
       "(-x1 + 2^52) + (x1 + 2^52) + (0 x2 + 0) == x3",
       {{{-L, -1, 1}}, {{}, 0, 1, 3}, {{-L, 2}}, {{3, L - 1, L}}},
       {sumOf({{1, -1, 1LL << 52}, {1, 1, 1LL << 52}, {2, 0, 0}}, Rel::Eq, {3, 1, 0})}},
      {"x0 in {0, 1}, x1 in {L - 1, L}, (x0 + 2^52) + (-x0 + 2^52) <= x1",
       {{{0, 1}}, {{L - 1, L}}},
       {sumOf({{0, 1, 1LL << 52}, {0, -1, 1LL << 52}}, Rel::Le, x1)}},
      {"x0 in {0, 1}, x1 in {-L, 1 - L}, (x0 - 2^52) + (-x0 - 2^52) == x1",
       {{{0, 1}}, {{-L, 1 - L}}},
       {sumOf({{0, 1, -(1LL << 52)}, {0, -1, -(1LL << 52)}}, Rel::Eq, x1)}},
      {"x0 in {-1, 0}, x1 in {L - 1, L}, x0 + x1 > L", {{{-1, 0}}, {{L - 1, L}}},
       {withConstant(Kind::Sum, 0, {x0, x1}, Rel::Gt, L)}},
      // Sums of ten summands or more whose bounds, summed as doubles beside summands beyond 2^53,
      // were rounded by a few units: (0 x1 + 5)·(2 x0 + L) is 10 x0 + 5 L, summed in parts that
      // stay inside the range (-5 at x0 = -2^52), and its sum, fixed at 1 or spanning [1, 7],
      // failed or lost the values -5 and -15. The same by x2 fixed at 5 stays a product, which
      // held before as well.
      {"x0 = -2^52, x1 in {L - 1, L}, (0 x1 + 5) * (2 x0 + L) < x1",
       {{{-(1LL << 52)}}, {{L - 1, L}}},
       {combinedOf(Kind::Product, {{1, 0, 5}, {0, 2, L}}, Rel::Lt, x1)}},
      {"x0 = -2^52, x1 in {L - 1, L}, (0 x1 + 5) * (2 x0 + L) <= x1",
       {{{-(1LL << 52)}}, {{L - 1, L}}},
       {combinedOf(Kind::Product, {{1, 0, 5}, {0, 2, L}}, Rel::Le, x1)}},
      {"x0 in {-2^52, 1 - 2^52}, x1 in {L - 1, L}, (0 x1 + 5) * (2 x0 + L) < x1",
       {{{-(1LL << 52), 1 - (1LL << 52)}}, {{L - 1, L}}},
       {combinedOf(Kind::Product, {{1, 0, 5}, {0, 2, L}}, Rel::Lt, x1)}},
      {"x0 in {-2^52 - 1, -2^52}, x1 in {-L, -10, 0}, (0 x1 + 5) * (2 x0 + L) >= x1",
       {{{-(1LL << 52) - 1, -(1LL << 52)}}, {{-L, -10, 0}}},
       {combinedOf(Kind::Product, {{1, 0, 5}, {0, 2, L}}, Rel::Ge, x1)}},
      {"x0 = -2^52, x1 in {L - 1, L}, x2 = 5, x2 * (2 x0 + L) < x1",
       {{{-(1LL << 52)}}, {{L - 1, L}}, {{5}}},
       {combinedOf(Kind::Product, {x2, {0, 2, L}}, Rel::Lt, x1)}},
      {"x0 = -2^52, x1 in {L - 1, L}, (2 x0 + L) + (2 x0 + L) + (2 x0 + L) + (2 x0 + L) + (2 x0 + L) < x1",
       {{{-(1LL << 52)}}, {{L - 1, L}}},
       {sumOf({{0, 2, L}, {0, 2, L}, {0, 2, L}, {0, 2, L}, {0, 2, L}}, Rel::Lt, x1)}},
      // Sums whose constant, moved into the bound, makes a bound beyond the range that the layer
      // computed exactly (0 + 1 + L is 2^53, 4 x0 >= 2^53): the form takes a constant back that
      // keeps both inside, where it was refused. With 1 + 1 + L, rounded onto 2^53, it may be
      // refused still.
      {"x0 in {0, 2^52 - 1}, lex(-2 x0, x0, x0; 2 x0 + 1, x0, x0), x0 + (x0 - L) + x0 + x0 > 0",
       {{{0, (1LL << 52) - 1}}},
       {[] {
          Constraint c;
          c.kind = Kind::Lex;
          c.a = {{0, -2, 0}, {0, 1, 0}, {0, 1, 0}};
          c.b = {{0, 2, 1}, {0, 1, 0}, {0, 1, 0}};
          return c;
        }(),
        withConstant(Kind::Sum, 0, {x0, {0, 1, -L}, x0, x0}, Rel::Gt, 0)}},
      {"x0 in {0, 2^51, 2^52 - 1}, x0 + (x0 - L) + x0 + x0 > 0",
       {{{0, 1LL << 51, (1LL << 52) - 1}}},
       {withConstant(Kind::Sum, 0, {x0, {0, 1, -L}, x0, x0}, Rel::Gt, 0)}},
      {"x0 in {1 - 2^52, -2^51, 0}, x0 + (x0 + L) + x0 + x0 < 0",
       {{{1 - (1LL << 52), -(1LL << 51), 0}}},
       {withConstant(Kind::Sum, 0, {x0, {0, 1, L}, x0, x0}, Rel::Lt, 0)}},
      {"x0 in {0, 2^51, 2^52 - 1}, x0 + (x0 - L) + x0 + x0 > 1",
       {{{0, 1LL << 51, (1LL << 52) - 1}}},
       {withConstant(Kind::Sum, 0, {x0, {0, 1, -L}, x0, x0}, Rel::Gt, 1)}},
      {"x0 in {1 - L, -2^52, 0}, x1 in {-2^52, L - 1, L}, x3 in {-2^52, 1, 2, L - 1}, x0 + (0 x3 + 2) == 0 x0 - (L - 1), "
       "count(0 x3 + 3, x0, x1, x0 + 1; L - 2) > x0",
       {{{1 - L, -(1LL << 52), 0}}, {{-(1LL << 52), L - 1, L}}, {{1 - L, 1, (1LL << 52) - 1}}, {{-(1LL << 52), 1, 2, L - 1}}},
       {sumOf({x0, {3, 0, 2}}, Rel::Eq, {0, 0, 1 - L}),
        [] {
          Constraint c;
          c.kind = Kind::Count;
          c.rel = Rel::Gt;
          c.value = L - 2;
          c.a = {{3, 0, 3}, {0, 1, 0}, {1, 1, 0}, {0, 1, 1}};
          c.b = {{0, 1, 0}};
          return c;
        }()}},
      // The same where the layer's bound is rounded (L + 2 is 2^53 + 1, its double 2^53): the
      // layer's exact integer of the bound is taken back into the form, where it was refused. The
      // sum beside x1 + L, whose moved constant the check sees beyond the range, may be refused.
      {"x0 in {-L + 2, 1, L}, x1 in {2, 2^52 - 1}, x2 in {-1, 2}, 0 x0 + L == -x2 - 2",
       {{{-L + 2, 1, L}}, {{2, (1LL << 52) - 1}}, {{-1, 2}}},
       {[] {
          Constraint c;
          c.kind = Kind::Compare;
          c.a = {{0, 0, L}};
          c.b = {{2, -1, -2}};
          return c;
        }()}},
      {"x0 in {-4, -2, 0}, x1 in {-L, 2 - L}, x0 + (x1 + L) == -2",
       {{{-4, -2, 0}}, {{-L, 2 - L}}},
       {withConstant(Kind::Sum, 0, {x0, {1, 1, L}}, Rel::Eq, -2)}},
      // Sums against a constant whose bounds over the variables lie one past L + 1 (or past its
      // opposite): as doubles they round onto it, and presolve took the comparison for always
      // true (x3 - 1 + x0 <= L kept x0 = L, x3 = 2). In either order of the terms, beside an
      // operand of coefficient 0, scaled and negated, by both signs, <=, >= and ==.
      {"x0 in {-2, 3, L}, x1 in {-2^52, 2}, 0 x0 + (x1 - 1) + x0 <= L",
       {{{-2, 3, L}}, {{-(1LL << 52), 2}}},
       {withConstant(Kind::Sum, 0, {{0, 0, 0}, {1, 1, -1}, x0}, Rel::Le, L)}},
      {"x0 in {-2, 3, L}, x1 in {-2^52, 2}, x0 + (x1 - 1) <= L",
       {{{-2, 3, L}}, {{-(1LL << 52), 2}}},
       {withConstant(Kind::Sum, 0, {x0, {1, 1, -1}}, Rel::Le, L)}},
      {"x0 in {-L, 0}, x1 in {-1, 2}, -x0 + (x1 - 1) <= L",
       {{{-L, 0}}, {{-1, 2}}},
       {withConstant(Kind::Sum, 0, {{0, -1, 0}, {1, 1, -1}}, Rel::Le, L)}},
      {"x0 in {0, (L + 2) / 3}, x1 in {-2, 0}, 3 x0 + (x1 - 1) <= L",
       {{{0, (L + 2) / 3}}, {{-2, 0}}},
       {withConstant(Kind::Sum, 0, {{0, 3, 0}, {1, 1, -1}}, Rel::Le, L)}},
      {"x0 in {-L, 0}, x1 in {-2, 1}, (x1 + 1) + x0 >= -L",
       {{{-L, 0}}, {{-2, 1}}},
       {withConstant(Kind::Sum, 0, {{1, 1, 1}, x0}, Rel::Ge, -L)}},
      {"x0 in {0, L}, x1 in {-1, 2}, -x0 + (-x1 + 1) >= -L",
       {{{0, L}}, {{-1, 2}}},
       {withConstant(Kind::Sum, 0, {{0, -1, 0}, {1, -1, 1}}, Rel::Ge, -L)}},
      {"x0 in {3, L}, x1 in {-1, 2}, x2 in {-1, 0}, x0 + (x1 - 1) + x2 <= L",
       {{{3, L}}, {{-1, 2}}, {{-1, 0}}},
       {withConstant(Kind::Sum, 0, {x0, {1, 1, -1}, x2}, Rel::Le, L)}},
      {"x0 = L, x1 = 2, x0 + (x1 - 1) == L", {{{L}}, {{2}}}, {withConstant(Kind::Sum, 0, {x0, {1, 1, -1}}, Rel::Eq, L)}},
      {"x0 = -L, x1 = -2, (x1 + 1) + x0 == -L",
       {{{-L}}, {{-2}}},
       {withConstant(Kind::Sum, 0, {{1, 1, 1}, x0}, Rel::Eq, -L)}},
      {"x0 in {L - 1, L}, x1 in {1, 2}, x0 >= L, x1 >= 2, x0 + (x1 - 1) == L",
       {{{L - 1, L}}, {{1, 2}}},
       {compared(x0, Rel::Ge, L), compared(x1, Rel::Ge, 2), withConstant(Kind::Sum, 0, {x0, {1, 1, -1}}, Rel::Eq, L)}},
      {"x0 in {-L, 1 - L}, x1 in {-2, 1}, x0 <= -L, x1 <= -2, (x1 + 1) + x0 == -L",
       {{{-L, 1 - L}}, {{-2, 1}}},
       {compared(x0, Rel::Le, -L), compared(x1, Rel::Le, -2), withConstant(Kind::Sum, 0, {{1, 1, 1}, x0}, Rel::Eq, -L)}},
      {"x0 in {3, L}, x1 in {1, 2}, x0 + (x1 - 1) == L",
       {{{3, L}}, {{1, 2}}},
       {withConstant(Kind::Sum, 0, {x0, {1, 1, -1}}, Rel::Eq, L)}},
      // An extreme of one variable repeated, beyond the range's end (min(x1, x1, x1) < -L is
      // x1 <= -2^53): presolve takes the extreme for x1, whose values all lie inside, and the
      // comparison is false, where it was left to the engine, which took the bound for -L.
      {"x1 in {-L, 2}, min(x1, x1, x1) < -L", {{{0}}, {{-L, 2}}},
       {withConstant(Kind::MinMax, 0, {x1, x1, x1}, Rel::Lt, -L)}},
      {"x1 in {-L, 2}, min(x1, x1, x1) <= -L - 1", {{{0}}, {{-L, 2}}},
       {withConstant(Kind::MinMax, 0, {x1, x1, x1}, Rel::Le, -L - 1)}},
      {"x1 in {-2, L}, max(x1, x1, x1) > L", {{{0}}, {{-2, L}}},
       {withConstant(Kind::MinMax, 1, {x1, x1, x1}, Rel::Gt, L)}},
      // A constant compared with a constant whose difference lies beyond the range: decided, where
      // the bound -2 L + 1 was refused.
      {"x0 in {0, 1}, (0 x0 - (L - 1)) / -1 == -L",
       {{{0, 1}}},
       {divided(0, {{0, 0, 1 - L}}, -1, Rel::Eq, -L)}},
      {"x0 in {0, 1}, (0 x0 - (L - 1)) / -1 != -L",
       {{{0, 1}}},
       {divided(0, {{0, 0, 1 - L}}, -1, Rel::Ne, -L)}},
      // Sums compared with a constant whose own constant lies beyond the range (L + 2, -L - 2): the
      // layer moved its rounded double into the bound (x1 + x1 - x0 == -3, -x0 == L - 1), which
      // lost the solutions or gave x0 = 1 - L.
      {"x0 in {1 - L, 0, 2}, x1 in {2 - L, -1, 2^52, L}, x2 in {0, L}, x1 + (-2 x0 + L - 1) + x0 + (x1 + 3) == L - 2",
       {{{1 - L, 0, 2}}, {{2 - L, -1, 1LL << 52, L}}, {{0, L}}},
       {withConstant(Kind::Sum, 0, {x1, {0, -2, L - 1}, x0, {1, 1, 3}}, Rel::Eq, L - 2)}},
      {"x0 in {-L, 1 - L}, (-2 x0 - 2) + (x0 - L) == -2",
       {{{-L, 1 - L}}},
       {withConstant(Kind::Sum, 0, {{0, -2, -2}, {0, 1, -L}}, Rel::Eq, -2)}},
      // Packings whose loads add up to more than L, each load inside: the sum of the loads, asked
      // to equal the total size, had no value to take, and every packing failed. A variable both a
      // load and a bin (x3).
      {"x0 in {1, L}, pack(loads x1 x3; bins x3 x2; sizes 1 L)",
       {{{1, L}},
        {{0, 1, 2, 1LL << 52, L - 1, L}},
        {{0, 3, L}},
        {{-(L - 1), -(1LL << 52), 1, 2, 1LL << 52, L - 2}}},
       {withCards(Kind::Pack, {1, 3}, {1, L}, {3, 2})}},
      {"x0, x1 in {0, 1}, x2, x3 in {0, L - 1, L}, pack(loads x2 x3; bins x0 x1; sizes L L)",
       {{{0, 1}}, {{0, 1}}, {{0, L - 1, L}}, {{0, L - 1, L}}},
       {withCards(Kind::Pack, {2, 3}, {L, L}, {0, 1})}},
      // A tie whose image lies at the end of the range while its variable is open, and beyond it
      // once the variable is fixed: only x0 = 0 gives a value inside.
      {"x0 in {0, 2, L - 2}, x1 == -2 x0 - L", {{{0, 2, L - 2}}, {{}, 0, -2, -L}}, {}},
      {"x0 in {-1, 0, 3}, x1 == 3 x0 + L", {{{-1, 0, 3}}, {{}, 0, 3, L}}, {}},
  };
  for (const Case& c : cases) {
    Model m;
    m.vars = c.vars;
    m.constraints = c.constraints;
    SCOPED_TRACE(testing::Message() << c.text << "\n" << describe(m));
    const Reference ref = enumerate(m);
    for (const Setting& s : settings()) check(m, ref, s);
  }
}

}  // namespace int_limits_sweep

namespace int_limits_sweep {

// The search type, the workers and the parallel mode, turning from row to row in the tables of
// float models below.
struct Turn {
  KivInt type, workers, mode;
};
const Turn turns[] = {{ZovDepthFirst, 1, 0}, {ZovRestart, 2, 0},    {ZovDepthFirst, 4, 1},
                      {ZovRestart, 4, 0},    {ZovDepthFirst, 2, 1}, {ZovRestart, 1, 0}};

// a rel b (>=, <=, ==, or != as the negation of ==), as a user writes it.
KivConstraint compared(const KivNumExprArg& a, Rel rel, const KivNumExprArg& b) {
  switch (rel) {
    case Rel::Ge:
      return a >= b;
    case Rel::Le:
      return a <= b;
    case Rel::Eq:
      return a == b;
    default:
      return !(a == b);
  }
}

// Solves the model under the turn and the presolve setting, deciding x, then y, and hands each
// solution to `take` for as long as it asks for more.
template <class Take>
void solveTurn(KivEnv& env, KivModel& model, const Turn& turn, KivInt presolve, KivIntVar x, KivIntVar y, Take take) {
  KivCP cp(env);
  cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  cp.setParameterValue(ZovParamSearchType, static_cast<KivNum>(turn.type));
  cp.setParameterValue(ZovParamWorkers, static_cast<KivNum>(turn.workers));
  cp.getImpl()->restoreParameterValue(ZovParamParallelMode, static_cast<double>(turn.mode));
  cp.setParameterValue(ZovParamPresolve, static_cast<KivNum>(presolve));
  cp.setParameterValue(ZovParamFailLimit, 10000);
  cp.getImpl()->extract(model.getImpl());
  KivIntVarArray decided(env, 0);
  decided.add(x);
  decided.add(y);
  cp.setSearchPhases(KivSearchPhase(env, decided));
  cp.startNewSearch();
  while (cp.next() && take(cp)) {
  }
  cp.endSearch();
  cp.end();
}

// How the float of a row gets its value v: where it is declared, by a constraint at the root, inside
// the search (f == v y with y in {0, 1} searched), or bounded beyond the range over [v, 2v] without
// being fixed.
enum class Road { Declared, Root, Search, Bounded };
const char* const roadNames[] = {"declared fixed", "fixed at the root", "fixed in the search", "bounded beyond"};

// The model of a row: x in {x0, x0 + 1}, y in {0, 1} searched on the search road (0 elsewhere) and
// the float f on its road; `post` adds the row's constraints over f and x. Solved under the turn
// and the presolve setting, each solution handed to `take` (x, y) while it asks for more. Gives the
// message of what the model raised, empty when nothing.
template <class Post, class Take>
std::string solveRow(Road road, double v, std::int64_t x0, const Turn& turn, KivInt presolve, Post post, Take take) {
  KivEnv env;
  std::string error;
  try {
    KivModel model(env);
    KivIntVar x(env, static_cast<KivNum>(x0), static_cast<KivNum>(x0 + 1));
    KivIntVar y(env, 0, road == Road::Search ? 1 : 0);
    const double lo = road == Road::Declared ? v : road == Road::Bounded ? (v > 0 ? v : 2 * v) : -1e21;
    const double hi = road == Road::Declared ? v : road == Road::Bounded ? (v > 0 ? 2 * v : v) : 1e21;
    KivNumVar f(env, lo, hi);
    model.add(x);
    model.add(y);
    if (road == Road::Root) model.add(f == v);
    if (road == Road::Search) model.add(f == v * KivNumExprArg(y));
    post(env, model, f, x);
    solveTurn(env, model, turn, presolve, x, y, [&](KivCP& cp) {
      return take(cp, static_cast<std::int64_t>(cp.getValue(KivNumVar(x))),
                  static_cast<std::int64_t>(cp.getValue(KivNumVar(y))));
    });
  } catch (const KivException& e) {
    error = e.getMessage();
  }
  env.end();
  return error;
}

// A float-to-integer conversion (ceil, floor, round, trunc, ftoi) of a float whose value lies beyond
// the range (plus or minus 1e20), compared with an integer at that end: no engine integer holds the
// conversion's value, so the model has no solution there, whatever the comparison, as an integer
// expression whose every value lies beyond the range has none. The float is fixed where it is
// declared, by a constraint at the root, inside the search (f == 1e20 y with y in {0, 1} searched:
// y = 0 gives the conversion 0), or bounded beyond the range without being fixed. Beside them the
// float fixed at the ends themselves, whose conversions are those ends. The view read
// the end of the range for the value beyond it where the float was fixed before the comparison was
// posted (x = L - 1 and x = L for ceil(f) >= x), and as the end itself elsewhere (no solution).
// Each model is solved with presolve on and off; the workers, parallel mode and search type turn
// from row to row.
TEST(IntLimitsSweep, FloatToIntegerConversionsBeyondTheRangeHaveNoValue) {
  enum class Conv { Ceil, Floor, Round, Trunc, ToInt };
  const char* const convNames[] = {"ceil", "floor", "round", "trunc", "ftoi"};
  const auto exact = [](Conv c, long double v) -> long double {
    switch (c) {
      case Conv::Ceil:
        return std::ceil(v);
      case Conv::Floor:
        return std::floor(v);
      case Conv::Round:
        return std::floor(v + 0.5L);
      case Conv::Trunc:
      case Conv::ToInt:
        return std::trunc(v);
    }
    return 0;
  };
  int row = 0;
  for (Conv conv : {Conv::Ceil, Conv::Floor, Conv::Round, Conv::Trunc, Conv::ToInt})
    for (double v : {1e20, -1e20, static_cast<double>(L), -static_cast<double>(L)})
      for (Road road : {Road::Declared, Road::Root, Road::Search, Road::Bounded})
        for (Rel rel : {Rel::Ge, Rel::Le, Rel::Eq, Rel::Ne}) {
          // The ends themselves are values (bounded beyond: only past them).
          if (road == Road::Bounded && std::fabs(v) < 1e20) continue;
          // x near v's end; y decides f in the search (0 elsewhere).
          const std::int64_t x0 = v > 0 ? L - 1 : -L;
          std::set<Values> expected;
          for (std::int64_t y : {0, 1}) {
            if (road != Road::Search && y == 1) continue;
            const long double f = road == Road::Search ? v * static_cast<long double>(y) : v;
            const long double image = exact(conv, f);
            if (image > L || image < -L) continue;
            for (std::int64_t x : {x0, x0 + 1})
              if (compare<Int>(static_cast<Int>(image), rel, x)) expected.insert({x, y});
          }
          for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}}) {
            const Turn turn = turns[static_cast<std::size_t>(row++) % std::size(turns)];
            SCOPED_TRACE(testing::Message()
                         << convNames[static_cast<int>(conv)] << "(f) " << relNames[static_cast<int>(rel)]
                         << " x, f = " << v << " " << roadNames[static_cast<int>(road)] << "; SearchType " << turn.type
                         << ", Workers " << turn.workers << ", ParallelMode " << turn.mode << ", Presolve "
                         << presolve);
            std::set<Values> found;
            const std::string error = solveRow(
                road, v, x0, turn, presolve,
                [&](KivEnv&, KivModel& model, const KivNumVar& f, const KivIntVar& x) {
                  KivNumExprArg c = conv == Conv::Ceil    ? KivCeil(f)
                                    : conv == Conv::Floor ? KivFloor(f)
                                    : conv == Conv::Round ? KivQelRound(f)
                                    : conv == Conv::Trunc ? KivTrunc(f)
                                                          : KivNumExprArg(KivNumToInt(f));
                  model.add(compared(c, rel, x));
                },
                [&](KivCP&, std::int64_t x, std::int64_t y) {
                  found.insert({x, y});
                  return found.size() < 10;
                });
            EXPECT_EQ(error, "");
            EXPECT_EQ(found, expected) << "found " << describe(found) << "\nexpected " << describe(expected);
          }
        }
}

}  // namespace int_limits_sweep

namespace int_limits_sweep {

// The fractional part (of the absolute value) and the distance to the nearest integer of a float,
// for floats inside the integers a double holds exactly, at their ends and beyond them: every
// double from 2^52 on is a whole number, so both are 0 there, also beyond the engine's integers
// (plus or minus 1e20, 2^53), where no floor or rounding of the float is an engine integer. A
// fractional part computed on the floor read at the end of the range came out near 1e20 - L. The
// float is fixed where it is declared, by a constraint at the root, inside the search
// (f == v y with y in {0, 1} searched), or bounded beyond the range without being fixed (where
// neither function can exceed 0). Each function is compared with 0.5 x (x in {0, 1} searched;
// bounded, with 0.5 x + 0.25, which no value meets) and its value is read through a float variable
// equal to it where the float is fixed; the reference is exact in long double.
// Each model is solved with presolve on and off; the workers, parallel mode and search type turn
// from row to row.
TEST(IntLimitsSweep, FractionAndDistanceToIntegerOfEveryFloat) {
  enum class Fn { Fract, Dist };
  const char* const fnNames[] = {"frac", "distToInt"};
  const auto exact = [](Fn fn, long double v) -> long double {
    const long double a = std::fabs(v);
    const long double r = a - std::floor(a);
    return fn == Fn::Fract ? r : std::min(r, 1 - r);
  };
  using Found = std::tuple<std::int64_t, std::int64_t, double>;  // x, y, the function's value
  const auto text = [](const std::set<Found>& all) {
    std::ostringstream os;
    os.precision(17);
    os << "{";
    for (const Found& s : all)
      os << " (x " << std::get<0>(s) << ", y " << std::get<1>(s) << ", " << std::get<2>(s) << ")";
    os << " }";
    return os.str();
  };
  const double Ld = static_cast<double>(L);
  // 0x1p52 + 0.5 is no double: it is the 2^52 a user writing 4503599627370496.5 gets.
  const double values[] = {1e20, -1e20, Ld, -Ld, Ld + 1, -(Ld + 1), 0x1p52 + 0.5, 0x1p52 - 0.5, -(0x1p51 + 0.5), -0.5};
  int row = 0;
  for (Fn fn : {Fn::Fract, Fn::Dist})
    for (double v : values)
      for (Road road : {Road::Declared, Road::Root, Road::Search, Road::Bounded})
        for (Rel rel : {Rel::Ge, Rel::Le, Rel::Eq, Rel::Ne}) {
          // Bounded beyond the range, the float is never fixed: only a comparison that no value
          // meets decides the model.
          if (road == Road::Bounded && (rel != Rel::Ge || std::fabs(v) <= Ld)) continue;
          const long double lift = road == Road::Bounded ? 0.25L : 0;
          std::set<Found> expected;
          for (std::int64_t y : {0, 1}) {
            if (road != Road::Search && y == 1) continue;
            const long double f = road == Road::Search ? v * static_cast<long double>(y) : v;
            const long double image = exact(fn, f);
            for (std::int64_t x : {0, 1})
              if (compare<long double>(image, rel, 0.5L * static_cast<long double>(x) + lift))
                expected.insert({x, y, static_cast<double>(image)});
          }
          if (road == Road::Bounded) {
            ASSERT_TRUE(expected.empty());
          }
          for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}}) {
            const Turn turn = turns[static_cast<std::size_t>(row++) % std::size(turns)];
            SCOPED_TRACE(testing::Message()
                         << std::setprecision(17) << fnNames[static_cast<int>(fn)] << "(f) "
                         << relNames[static_cast<int>(rel)] << " 0.5 x + " << static_cast<double>(lift) << ", f = " << v
                         << " " << roadNames[static_cast<int>(road)] << "; SearchType " << turn.type << ", Workers "
                         << turn.workers << ", ParallelMode " << turn.mode << ", Presolve " << presolve);
            std::set<Found> found;
            std::optional<KivNumVar> g;  // the function's value, where f is fixed
            const std::string error = solveRow(
                road, v, 0, turn, presolve,
                [&](KivEnv& env, KivModel& model, const KivNumVar& f, const KivIntVar& x) {
                  KivNumExprArg e = fn == Fn::Fract ? KivFract(f) : KivDistToInt(f);
                  model.add(compared(e, rel, 0.5 * KivNumExprArg(x) + static_cast<double>(lift)));
                  if (road == Road::Bounded) return;
                  g.emplace(env, -1e300, 1e300);
                  model.add(*g == e);
                },
                [&](KivCP& cp, std::int64_t x, std::int64_t y) {
                  found.insert({x, y, g ? cp.getValue(*g) : 0.0});
                  return found.size() < 10;
                });
            EXPECT_EQ(error, "");
            EXPECT_EQ(found, expected) << "found " << text(found) << "\nexpected " << text(expected);
          }
        }
}

}  // namespace int_limits_sweep
