// Small random models with float variables written through the modelling layer: each float
// variable is tied to an integer one (f == a x + b, with bounds of every kind, infinite and huge
// included), and float expressions over them (sums, differences, products, divisions by constants
// and by expressions, abs, square, cube, exponential, logarithm, min, max, long sums, element over
// float arrays, ceil and floor) are compared with constants or with each other; some models
// minimise or maximise a float expression or a static lexicographic pair. The reference
// enumerates the integer assignments and evaluates every expression in long double with a bound on
// its error; a model whose verdict at some assignment lies within that error (or within 1e-7 of
// the magnitudes its sides were summed from) of its boundary is not drawn. Under every search
// type, 1 and 4 workers and presolve on and off, every status, optimum and solution set is
// compared with the enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kiv/array_functions.h"
#include "kiv/modelling.h"
#include "kiv/numeric_functions.h"
#include "kiv/objective.h"
#include "kiv/value_array_expr.h"
#include "sweep_seeds.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/parallel/worker_faults.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace float_model_sweep {

using LD = long double;
using Values = std::vector<std::int64_t>;
constexpr double Inf = std::numeric_limits<double>::infinity();
const LD ldUlp = std::ldexp(1.0L, -63);

enum class Op {
  Float,  // the float variable var
  Int,    // the integer variable var as a number
  Const,
  Plus,
  Minus,
  Times,
  ScaleC,  // c * kid
  DivC,    // kid / c
  DivE,    // kid / kid
  Abs,
  Square,
  Cube,
  Exp,  // of an integer variable, scaled by c
  Log,  // of kid^2 + c (c > 0)
  Min,
  Max,
  Sum,      // of every kid
  Element,  // values[x var]
  Ceil,
  Floor,
  // Not drawn: for fixtures alone.
  Round,  // halves up
  Trunc,
  Sgn
};

const char* const opNames[] = {"f",   "x",       "c",    "+",     "-",     "*",     "c*",  "/c",
                               "/",   "abs",     "sq",   "cube",  "exp",   "log",   "min", "max",
                               "sum", "element", "ceil", "floor", "round", "trunc", "sgn"};

struct Node {
  Op op;
  double c = 0;
  int var = 0;
  std::vector<int> kids;
  std::vector<double> values;
};

// In (not drawn: for fixtures alone) is the range c <= lhs <= hi.
enum class Cmp { Eq, Le, Ge, Ne, In };
const char* const cmpNames[] = {"==", "<=", ">=", "!=", "in"};

struct Row {
  std::vector<Node> nodes;  // kids before parents; the last two roots are the sides
  int lhs = -1, rhs = -1;   // rhs < 0: compared with c
  Cmp cmp = Cmp::Le;
  double c = 0;
  double hi = 0;  // of a range
};

struct Tie {
  int x;
  double a, b, lo, hi;  // f == a x + b, f in [lo, hi]
};

struct Model {
  std::vector<std::pair<std::int64_t, std::int64_t>> boxes;
  std::vector<Tie> floats;
  std::vector<Row> rows;
  int objective = 0;          // 0 none, 1 minimise, -1 maximise
  std::vector<Row> criteria;  // each a tree in lhs; one criterion or a static lexicographic pair
};

struct Value {
  LD v = 0;
  LD err = 0;
  bool defined = true;
  // The largest magnitude summed within the value, carried through products, quotients and
  // powers: the engine's enclosures of the summands are doubles, a rounding step apart at their
  // size, so a sum that cancels is known to it only within that size, not within its own.
  LD scale = 0;
};

LD rounding(LD x) { return 2 * ldUlp * std::fabs(x); }

// The rounding of a long double sum or product: none when it is exact.
LD sumRounding(LD a, LD b, LD s) {
  const LD bb = s - a;
  return (a - (s - bb)) + (b - bb) == 0 ? 0 : rounding(s);
}
LD productRounding(LD a, LD b, LD p) { return std::fma(a, b, -p) == 0 ? 0 : rounding(p); }

Value evalNode(const Row& r, int i, const Values& x, const std::vector<Value>& f);

// The value of node i of a row at the integer point x (and the float values they fix); undecided
// where a part lies beyond the doubles (the engine's bounds are then infinite there). A value below
// the smallest normal double is held by the engine between 0 and a few subnormal steps, whatever
// its own size: it is known within that much, so that a quotient by it is undecided.
Value eval(const Row& r, int i, const Values& x, const std::vector<Value>& f) {
  Value v = evalNode(r, i, x, f);
  v.scale = std::max(v.scale, std::fabs(v.v));
  if (v.defined && !(std::fabs(v.v) <= 1e306L)) {
    v.defined = false;
    v.err = -1;
  }
  constexpr LD smallestNormal = 0x1p-1022L;
  if (v.defined && v.v != 0 && std::fabs(v.v) < smallestNormal) v.err = std::max(v.err, smallestNormal);
  return v;
}

Value evalNode(const Row& r, int i, const Values& x, const std::vector<Value>& f) {
  const Node& n = r.nodes[static_cast<std::size_t>(i)];
  std::vector<Value> k;
  for (int kid : n.kids) {
    k.push_back(eval(r, kid, x, f));
    if (!k.back().defined) return k.back();
  }
  Value out;
  // Sums, differences, abs, min and max: the largest of their operands' scales.
  for (const Value& v : k) out.scale = std::max(out.scale, v.scale);
  const LD c = n.c;
  switch (n.op) {
    case Op::Float:
      return f[static_cast<std::size_t>(n.var)];
    case Op::Int:
      out.v = static_cast<LD>(x[static_cast<std::size_t>(n.var)]);
      return out;
    case Op::Const:
      out.v = c;
      return out;
    case Op::Plus:
      out.v = k[0].v + k[1].v;
      out.err = k[0].err + k[1].err + sumRounding(k[0].v, k[1].v, out.v);
      return out;
    case Op::Minus:
      out.v = k[0].v - k[1].v;
      out.err = k[0].err + k[1].err + sumRounding(k[0].v, -k[1].v, out.v);
      return out;
    case Op::Times:
      out.v = k[0].v * k[1].v;
      out.err = std::fabs(k[0].v) * k[1].err + std::fabs(k[1].v) * k[0].err + k[0].err * k[1].err +
                productRounding(k[0].v, k[1].v, out.v);
      out.scale = std::max(k[0].scale * std::fabs(k[1].v), k[1].scale * std::fabs(k[0].v));
      return out;
    case Op::ScaleC:
      out.v = c * k[0].v;
      out.err = std::fabs(c) * k[0].err + productRounding(c, k[0].v, out.v);
      out.scale = std::fabs(c) * k[0].scale;
      return out;
    case Op::DivC:
      out.v = k[0].v / c;
      out.err = k[0].err / std::fabs(c) + (std::fma(out.v, c, -k[0].v) == 0 ? 0 : rounding(out.v));
      out.scale = k[0].scale / std::fabs(c);
      return out;
    case Op::DivE:
      // A division by 0 has no value; whether a constraint holding it fails depends on whether it
      // is ever narrowed: undecided.
      if (std::fabs(k[1].v) <= k[1].err) {
        out.defined = false;
        out.err = -1;
        return out;
      }
      out.v = k[0].v / k[1].v;
      out.err = (k[0].err + std::fabs(out.v) * k[1].err) / (std::fabs(k[1].v) - k[1].err) + rounding(out.v);
      out.scale = (k[0].scale + std::fabs(out.v) * k[1].scale) / std::fabs(k[1].v);
      return out;
    case Op::Abs:
      out.v = std::fabs(k[0].v);
      out.err = k[0].err;
      return out;
    case Op::Square:
      out.v = k[0].v * k[0].v;
      out.err = 2 * std::fabs(k[0].v) * k[0].err + k[0].err * k[0].err + productRounding(k[0].v, k[0].v, out.v);
      out.scale = 2 * std::fabs(k[0].v) * k[0].scale;
      return out;
    case Op::Cube: {
      out.v = k[0].v * k[0].v * k[0].v;
      const LD m = std::fabs(k[0].v) + k[0].err;
      out.err = 3 * m * m * k[0].err + 2 * rounding(out.v);
      out.scale = 3 * k[0].v * k[0].v * k[0].scale;
      return out;
    }
    case Op::Exp:
      out.v = std::exp(c * k[0].v);
      out.err = out.v * 16 * ldUlp * (1 + std::fabs(c * k[0].v));
      // Of an integer, which the engine holds exactly.
      out.scale = 0;
      return out;
    case Op::Log: {
      // The argument kid^2 + c is never below c > 0, so the logarithm always has a value; where
      // the argument's error reaches down to c, that value lies between ln c and ln(a + ea).
      const LD a = k[0].v * k[0].v + c;
      const LD ea = 2 * std::fabs(k[0].v) * k[0].err + k[0].err * k[0].err + rounding(a);
      if (a > 1e306L) {
        out.defined = false;
        out.err = -1;
        return out;
      }
      if (a - ea > c) {
        out.v = std::log(a);
        out.err = -std::log1p(-ea / a);
      } else {
        const LD lo = std::log(c), hi = std::log(a + ea);
        out.v = (lo + hi) / 2;
        out.err = (hi - lo) / 2;
      }
      out.err += 8 * ldUlp * (1 + std::fabs(out.v));
      out.scale = 2 * std::fabs(k[0].v) * k[0].scale / a;
      return out;
    }
    case Op::Min:
    case Op::Max: {
      const LD scale = out.scale;
      out = k[0];
      out.scale = scale;
      for (const Value& v : k)
        if (n.op == Op::Min ? v.v < out.v : v.v > out.v) out.v = v.v;
      for (const Value& v : k) out.err = std::max(out.err, v.err);
      return out;
    }
    case Op::Sum: {
      LD scale = 0;
      for (const Value& v : k) {
        out.v += v.v;
        out.err += v.err;
        scale += std::fabs(v.v);
      }
      out.err += static_cast<LD>(k.size()) * rounding(scale);
      return out;
    }
    case Op::Element: {
      const std::int64_t i = x[static_cast<std::size_t>(n.var)];
      if (i < 0 || i >= static_cast<std::int64_t>(n.values.size())) {
        out.defined = false;
        return out;
      }
      out.v = n.values[static_cast<std::size_t>(i)];
      return out;
    }
    case Op::Ceil:
    case Op::Floor: {
      // Near an integer the enclosure may straddle it, and beyond the engine's integers the
      // result is clamped to them: undecided there.
      const LD r = std::round(k[0].v);
      const bool exactInteger = r == k[0].v && k[0].err == 0;
      if ((!exactInteger && std::fabs(k[0].v - r) <= k[0].err + 1e-9L) || std::fabs(r) > 4e15L) {
        out.defined = false;
        out.err = -1;
        return out;
      }
      out.v = n.op == Op::Ceil ? std::ceil(k[0].v) : std::floor(k[0].v);
      // An integer the engine holds exactly; so for the steps below.
      out.scale = 0;
      return out;
    }
    case Op::Round:
    case Op::Trunc: {
      // Undecided where the enclosure may straddle the step (a half for round, an integer for
      // trunc) or beyond the engine's integers.
      const LD step = n.op == Op::Round ? std::floor(k[0].v) + 0.5L : std::round(k[0].v);
      if ((std::fabs(k[0].v - step) <= k[0].err + 1e-9L && !(k[0].err == 0 && k[0].v == step)) ||
          std::fabs(step) > 4e15L) {
        out.defined = false;
        out.err = -1;
        return out;
      }
      out.v = n.op == Op::Round ? std::floor(k[0].v + 0.5L) : std::trunc(k[0].v);
      out.scale = 0;
      return out;
    }
    case Op::Sgn:
      if (k[0].v != 0 && std::fabs(k[0].v) <= k[0].err) {
        out.defined = false;
        out.err = -1;
        return out;
      }
      out.v = k[0].v > 0 ? 1 : k[0].v < 0 ? -1 : 0;
      out.scale = 0;
      return out;
  }
  out.defined = false;
  return out;
}

// Well inside the doubles: a value beyond them has no double to compare with.
bool representable(LD v) { return std::fabs(v) <= 1e306L; }

// A verdict of a comparison: 1 holds, 0 fails, -1 undecided (too near its boundary).
int decide(Cmp cmp, const Value& l, const Value& r) {
  if (!l.defined || !r.defined) return l.err < 0 || r.err < 0 ? -1 : 0;
  if (!representable(l.v) || !representable(r.v)) return -1;
  const LD d = l.v - r.v;
  const LD err = l.err + r.err;
  // Relative to the magnitudes the sides were summed from, which a cancelling sum exceeds.
  const LD margin = err + 1e-7L * (1 + std::max(std::fabs(l.v), l.scale) + std::max(std::fabs(r.v), r.scale));
  if (d == 0 && err == 0) return cmp == Cmp::Ne ? 0 : 1;
  if (std::fabs(d) <= margin) return -1;
  switch (cmp) {
    case Cmp::Eq:
      return 0;
    case Cmp::Ne:
      return 1;
    case Cmp::Le:
      return d < 0;
    case Cmp::Ge:
      return d > 0;
    case Cmp::In:
      break;
  }
  return -1;
}

std::vector<Value> floatValues(const Model& m, const Values& x) {
  std::vector<Value> f;
  for (const Tie& t : m.floats) {
    Value v;
    const LD ax = static_cast<LD>(t.a) * x[static_cast<std::size_t>(t.x)];
    v.v = ax + t.b;
    v.err = productRounding(t.a, static_cast<LD>(x[static_cast<std::size_t>(t.x)]), ax) + sumRounding(ax, t.b, v.v);
    f.push_back(v);
  }
  return f;
}

// 1 when x is a solution, 0 when not, -1 when undecided.
int solves(const Model& m, const Values& x) {
  const std::vector<Value> f = floatValues(m, x);
  int verdict = 1;
  for (std::size_t j = 0; j < f.size(); ++j) {
    Value lo, hi;
    lo.v = m.floats[j].lo;
    hi.v = m.floats[j].hi;
    const int a = std::isinf(m.floats[j].lo) ? 1 : decide(Cmp::Ge, f[j], lo);
    const int b = std::isinf(m.floats[j].hi) ? 1 : decide(Cmp::Le, f[j], hi);
    if (a < 0 || b < 0) return -1;
    if (!a || !b) verdict = 0;
  }
  for (const Row& r : m.rows) {
    Value rhs;
    rhs.v = r.c;
    int v = 0;
    if (r.cmp == Cmp::In) {
      Value hi;
      hi.v = r.hi;
      const Value l = eval(r, r.lhs, x, f);
      const int a = decide(Cmp::Ge, l, rhs), b = decide(Cmp::Le, l, hi);
      v = a < 0 || b < 0 ? -1 : a && b;
    } else {
      v = decide(r.cmp, eval(r, r.lhs, x, f), r.rhs >= 0 ? eval(r, r.rhs, x, f) : rhs);
    }
    if (v < 0) return -1;
    if (!v) verdict = 0;
  }
  return verdict;
}

// The criteria at x with their error bounds; empty when some criterion has no sure value.
std::optional<std::vector<Value>> costValues(const Model& m, const Values& x) {
  const std::vector<Value> f = floatValues(m, x);
  std::vector<Value> out;
  for (const Row& r : m.criteria) {
    const Value v = eval(r, r.lhs, x, f);
    if (!v.defined || !representable(v.v)) return std::nullopt;
    out.push_back(v);
  }
  return out;
}

std::optional<std::vector<LD>> costs(const Model& m, const Values& x) {
  const auto c = costValues(m, x);
  if (!c) return std::nullopt;
  std::vector<LD> out;
  for (const Value& v : *c) out.push_back(v.v);
  return out;
}

struct Reference {
  std::set<Values> solutions;
  std::vector<LD> best;
  bool decided = true;
  // Whether best is the optimum: not where a criterion is known too loosely to order the solutions.
  bool optimumDecided = true;
  // The same of the second criterion of a lexicographic pair, among the first's optima.
  bool laterCriterionDecided = true;
};

// Criterion k's value at x is known within its error and within 1e-7 of the magnitudes it was
// summed from (the engine's enclosures of the summands are doubles): the sum of 2e300 and -0.5
// reads 2e300 in long double, and the criterion that cancels it again reads 0 wherever its exact
// value is -0.5. Among the solutions that the earlier criteria tie with the best (all of them for
// the first), one whose criterion is not clearly away from the best by more than the optimum's
// tolerance may be the optimum, or better than it, for all the reference knows: the solutions and
// the objective's value are still checked, the optimum is not.
bool criterionDecided(const Model& m, const Reference& ref, std::size_t k) {
  const LD tol = 1e-6L * (1 + std::fabs(ref.best[k]));
  auto margin = [](const Value& v) { return v.err + 1e-7L * (1 + std::max(std::fabs(v.v), v.scale)); };
  std::vector<Value> among;
  for (const Values& x : ref.solutions) {
    const std::vector<Value> c = *costValues(m, x);
    bool tied = true;
    for (std::size_t j = 0; j < k; ++j) tied = tied && c[j].v == ref.best[j];
    if (tied) among.push_back(c[k]);
  }
  std::optional<Value> best;
  for (const Value& v : among)
    if (v.v == ref.best[k] && (!best || v.err < best->err)) best = v;
  for (const Value& v : among) {
    if (v.v == best->v && v.err == 0 && best->err == 0) continue;
    const LD width = margin(v) + margin(*best);
    if (width > tol && std::fabs(v.v - best->v) <= width) return false;
  }
  return true;
}

Reference enumerate(const Model& m) {
  Reference ref;
  Values x(m.boxes.size());
  std::function<void(std::size_t)> walk = [&](std::size_t i) {
    if (!ref.decided) return;
    if (i == x.size()) {
      const int v = solves(m, x);
      if (v < 0) ref.decided = false;
      if (v != 1) return;
      ref.solutions.insert(x);
      if (m.objective == 0) return;
      const auto c = costs(m, x);
      if (!c) {
        // Criteria with no sure value at a solution: no reference optimum.
        ref.decided = false;
        return;
      }
      std::vector<LD> key = *c;
      for (LD& k : key) k *= m.objective;
      std::vector<LD> best = ref.best;
      for (LD& k : best) k *= m.objective;
      if (ref.best.empty() || key < best) ref.best = *c;
      return;
    }
    for (std::int64_t v = m.boxes[i].first; v <= m.boxes[i].second; ++v) {
      x[i] = v;
      walk(i + 1);
    }
  };
  walk(0);
  if (ref.decided && m.objective != 0 && !ref.best.empty()) {
    ref.optimumDecided = criterionDecided(m, ref, 0);
    if (ref.best.size() > 1) ref.laterCriterionDecided = criterionDecided(m, ref, 1);
  }
  return ref;
}

// The integer variables a row reads, directly or through the float variables tied to them.
std::set<int> rowVariables(const Model& m, const Row& r) {
  std::set<int> vars;
  for (const Node& n : r.nodes) {
    if (n.op == Op::Float) vars.insert(m.floats[static_cast<std::size_t>(n.var)].x);
    if (n.op == Op::Int || n.op == Op::Element) vars.insert(n.var);
  }
  return vars;
}

// Whether the first criterion at x may equal, or pass, that at another solution by less than the
// roundings of the long double evaluation (0.5 - 1e-300 x is 0.5 at every x): the exact values
// differ unless both points agree on the variables the criterion reads, and the engine's outward
// rounded enclosures may tell apart what the reference cannot, so the later criterion is left
// undecided there.
bool firstCriterionMayTieInexactly(const Model& m, const Reference& ref, const Values& x) {
  const std::set<int> vars = rowVariables(m, m.criteria[0]);
  const Value a = (*costValues(m, x))[0];
  for (const Values& y : ref.solutions) {
    const auto c = costValues(m, y);
    if (!c) continue;
    const Value& b = (*c)[0];
    const LD err = a.err + b.err;
    if (err == 0 || std::fabs(a.v - b.v) > err) continue;
    if (std::any_of(vars.begin(), vars.end(),
                    [&](int v) { return x[static_cast<std::size_t>(v)] != y[static_cast<std::size_t>(v)]; }))
      return true;
  }
  return false;
}

// ---- drawing ------------------------------------------------------------------------------------

struct Gen {
  std::mt19937_64 rng;
  explicit Gen(std::uint64_t seed) : rng(seed) {}
  int below(int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); }
  template <class T>
  T pick(std::initializer_list<T> list) {
    return list.begin()[below(static_cast<int>(list.size()))];
  }
};

int grow(Gen& g, const Model& m, Row& r, int depth) {
  Node n;
  const int nx = static_cast<int>(m.boxes.size()), nf = static_cast<int>(m.floats.size());
  if (depth == 0) {
    n.op = g.pick({Op::Float, Op::Float, Op::Int, Op::Const});
    n.var = n.op == Op::Float ? g.below(nf) : g.below(nx);
    // No integral constant beyond the integers: an integer sum holding one is refused by the
    // extraction (error 17) when compared with a constant.
    n.c = g.pick({-2.5, 0.5, 3.0, 1e-300, 0.1});
  } else {
    n.op = static_cast<Op>(3 + g.below(17));
    n.c = g.pick({-2.5, 0.5, 3.0, 0.1, 1e300, 1e-300});
    switch (n.op) {
      case Op::Exp:
        n.c = g.pick({0.5, -1.0, 3.0});
        n.kids.push_back(static_cast<int>(r.nodes.size()));
        r.nodes.push_back({Op::Int, 0, g.below(nx), {}, {}});
        break;
      case Op::Log:
        n.c = g.pick({0.5, 1e-300, 2.0});
        n.kids.push_back(grow(g, m, r, depth - 1));
        break;
      case Op::Element:
        n.var = g.below(nx);
        for (int i = 0; i < 4; ++i) n.values.push_back(g.pick({-2.5, 0.1, 1e300, 0.0, 7.0, -1e-300}));
        break;
      case Op::Min:
      case Op::Max:
      case Op::Sum: {
        const int count = n.op == Op::Sum ? 2 + g.below(6) : 2 + g.below(2);
        for (int i = 0; i < count; ++i) n.kids.push_back(grow(g, m, r, depth - 1));
        break;
      }
      case Op::Plus:
      case Op::Minus:
      case Op::Times:
      case Op::DivE:
        n.kids.push_back(grow(g, m, r, depth - 1));
        n.kids.push_back(grow(g, m, r, depth - 1));
        break;
      default:
        n.kids.push_back(grow(g, m, r, depth - 1));
        break;
    }
  }
  r.nodes.push_back(n);
  return static_cast<int>(r.nodes.size()) - 1;
}

bool partial(const Row& r) {
  for (const Node& n : r.nodes)
    if (n.op == Op::DivE || n.op == Op::Element || n.op == Op::Log || n.op >= Op::Ceil) return true;
  return false;
}

// Integer typed as the extraction types it: integer variables, ceil and floor, and what only
// integer operands make.
bool integerTyped(const Row& r, int i) {
  const Node& n = r.nodes[static_cast<std::size_t>(i)];
  switch (n.op) {
    case Op::Int:
    case Op::Ceil:
    case Op::Floor:
    case Op::Round:
    case Op::Trunc:
    case Op::Sgn:
      return true;
    case Op::Const:
      return n.c == std::floor(n.c);
    case Op::Element:
      return std::all_of(n.values.begin(), n.values.end(), [](double v) { return v == std::floor(v); });
    case Op::Plus:
    case Op::Minus:
    case Op::Times:
    case Op::Sum:
    case Op::Min:
    case Op::Max:
    case Op::Abs:
    case Op::Square:
    case Op::Cube:
      return std::all_of(n.kids.begin(), n.kids.end(), [&](int k) { return integerTyped(r, k); });
    default:
      return false;
  }
}

Model draw(std::uint64_t seed) {
  Gen g(seed);
  Model m;
  const int nx = 2 + g.below(2);
  for (int i = 0; i < nx; ++i) {
    const std::int64_t lo = -2 + g.below(3);
    m.boxes.push_back({lo, lo + 1 + g.below(3)});
  }
  const int nf = 1 + g.below(3);
  for (int j = 0; j < nf; ++j) {
    Tie t;
    t.x = g.below(nx);
    t.a = g.pick({0.5, -1.5, 2.0, 0.1, 1e300, 1e-300, 1.0});
    t.b = g.pick({0.0, 0.25, -1.0, 1e-300});
    t.lo = g.pick({-Inf, -1e308, -Inf, -2.5, -0.75, 0.0});
    t.hi = g.pick({Inf, 1e308, Inf, 2.0, 0.6, 1e300});
    m.floats.push_back(t);
  }
  // A point whose values the constants are drawn from, so that most rows hold somewhere.
  Values at;
  for (const auto& [lo, hi] : m.boxes) at.push_back(lo + g.below(static_cast<int>(hi - lo + 1)));
  const std::vector<Value> f = floatValues(m, at);
  const int rows = 1 + g.below(3);
  for (int k = 0; k < rows; ++k) {
    Row r;
    // A row of constants alone is no row a user writes (and one beyond the integers is refused).
    do {
      r = Row();
      r.lhs = grow(g, m, r, g.below(3));
    } while (std::none_of(r.nodes.begin(), r.nodes.end(),
                          [](const Node& n) { return n.op == Op::Float || n.op == Op::Int || n.op == Op::Element; }));
    r.cmp = static_cast<Cmp>(g.below(4));
    if (g.below(3) == 0) {
      r.rhs = grow(g, m, r, g.below(2));
    } else {
      const Value v = eval(r, r.lhs, at, f);
      r.c = v.defined && std::isfinite(v.v) ? static_cast<double>(v.v) : 1.0;
      r.c += g.pick({0.0, 0.0, 0.5, -0.25, 1.0});
    }
    // An integer expression compared with a constant beyond the integers is refused by the
    // extraction with error 17 ("Value %d is out of range [%d, %d]."): kept within them.
    if (integerTyped(r, r.lhs) && r.rhs >= 0) {
      r.rhs = -1;
      r.c = 0.5;
    }
    if (integerTyped(r, r.lhs) && std::fabs(r.c) > 4e15) r.c = r.c > 0 ? 4e15 : -4e15;
    // A disequality over an expression without a value somewhere: no reference meaning.
    if (r.cmp == Cmp::Ne && partial(r)) r.cmp = Cmp::Le;
    m.rows.push_back(r);
  }
  m.objective = g.pick({0, 1, -1});
  if (m.objective != 0) {
    const int count = g.below(3) == 0 ? 2 : 1;
    for (int k = 0; k < count; ++k) {
      Row r;
      do {
        r = Row();
        r.lhs = grow(g, m, r, g.below(3));
      } while (partial(r));
      m.criteria.push_back(r);
    }
  }
  return m;
}

std::string describe(const Row& r, int i) {
  const Node& n = r.nodes[static_cast<std::size_t>(i)];
  std::ostringstream os;
  os.precision(17);
  switch (n.op) {
    case Op::Float:
      os << "f" << n.var;
      return os.str();
    case Op::Int:
      os << "x" << n.var;
      return os.str();
    case Op::Const:
      os << n.c;
      return os.str();
    case Op::Element:
      os << "[";
      for (double v : n.values) os << v << " ";
      os << "][x" << n.var << "]";
      return os.str();
    default:
      break;
  }
  if (n.op == Op::Log) {
    os << "log(" << describe(r, n.kids[0]) << "^2 + " << n.c << ")";
    return os.str();
  }
  os << opNames[static_cast<int>(n.op)];
  if (n.op == Op::ScaleC || n.op == Op::DivC || n.op == Op::Exp) os << "{" << n.c << "}";
  os << "(";
  for (std::size_t k = 0; k < n.kids.size(); ++k) os << (k ? ", " : "") << describe(r, n.kids[k]);
  os << ")";
  return os.str();
}

std::string describe(const Model& m) {
  std::ostringstream os;
  os.precision(17);
  for (std::size_t i = 0; i < m.boxes.size(); ++i)
    os << "x" << i << " in " << m.boxes[i].first << ".." << m.boxes[i].second << "\n";
  for (std::size_t j = 0; j < m.floats.size(); ++j) {
    const Tie& t = m.floats[j];
    os << "f" << j << " in [" << t.lo << ", " << t.hi << "] == " << t.a << " x" << t.x << " + " << t.b << "\n";
  }
  for (const Row& r : m.rows) {
    os << describe(r, r.lhs) << " " << cmpNames[static_cast<int>(r.cmp)] << " ";
    if (r.cmp == Cmp::In)
      os << "[" << r.c << ", " << r.hi << "]";
    else if (r.rhs >= 0)
      os << describe(r, r.rhs);
    else
      os << r.c;
    os << "\n";
  }
  if (m.objective) {
    os << (m.objective > 0 ? "minimise" : "maximise");
    for (const Row& r : m.criteria) os << " " << describe(r, r.lhs);
    os << "\n";
  }
  return os.str();
}

// ---- the model through the modelling layer ------------------------------------------------------

struct Built {
  KivEnv env;
  KivModel model{env};
  std::vector<KivIntVar> xs;
  std::vector<KivNumVar> fs;
  KivCP cp;
  ~Built() {
    if (!cp.isEmpty()) cp.end();
    env.end();
  }
};

KivNumExprArg expr(const Built& b, const Row& r, int i) {
  const Node& n = r.nodes[static_cast<std::size_t>(i)];
  auto kid = [&](std::size_t k) { return expr(b, r, n.kids[k]); };
  auto kids = [&] {
    KivNumExprArray a(b.env, 0);
    for (std::size_t k = 0; k < n.kids.size(); ++k) a.add(kid(k));
    return a;
  };
  switch (n.op) {
    case Op::Float:
      return b.fs[static_cast<std::size_t>(n.var)];
    case Op::Int:
      return KivNumExprArg(b.xs[static_cast<std::size_t>(n.var)]);
    case Op::Const:
      return KivNumExprArg(b.env, n.c);
    case Op::Plus:
      return kid(0) + kid(1);
    case Op::Minus:
      return kid(0) - kid(1);
    case Op::Times:
      return kid(0) * kid(1);
    case Op::ScaleC:
      return n.c * kid(0);
    case Op::DivC:
      return kid(0) / n.c;
    case Op::DivE:
      return kid(0) / kid(1);
    case Op::Abs:
      return KivAbs(kid(0));
    case Op::Square:
      return KivPower(kid(0), 2.0);
    case Op::Cube:
      return KivPower(kid(0), 3.0);
    case Op::Exp:
      return KivExponent(n.c * kid(0));
    case Op::Log:
      return KivLog(KivPower(kid(0), 2.0) + n.c);
    case Op::Min:
      return KivMin(kids());
    case Op::Max:
      return KivMax(kids());
    case Op::Sum:
      return KivSum(kids());
    case Op::Element: {
      KivNumArray values(b.env, 0);
      for (double v : n.values) values.add(v);
      return KivElement(values, b.xs[static_cast<std::size_t>(n.var)]);
    }
    case Op::Ceil:
      return KivCeil(kid(0));
    case Op::Floor:
      return KivFloor(kid(0));
    case Op::Round:
      return KivQelRound(kid(0));
    case Op::Trunc:
      return KivTrunc(kid(0));
    case Op::Sgn:
      return KivNumExprArg(KivSgn(kid(0)));
  }
  return KivNumExprArg();
}

void build(Built& b, const Model& m) {
  for (const auto& [lo, hi] : m.boxes) {
    b.xs.emplace_back(b.env, static_cast<KivNum>(lo), static_cast<KivNum>(hi));
    b.model.add(b.xs.back());
  }
  for (const Tie& t : m.floats) {
    b.fs.emplace_back(b.env, t.lo, t.hi);
    b.model.add(b.fs.back() == t.a * KivNumExprArg(b.xs[static_cast<std::size_t>(t.x)]) + t.b);
  }
  for (const Row& r : m.rows) {
    KivNumExprArg l = expr(b, r, r.lhs);
    if (r.rhs < 0) {
      switch (r.cmp) {
        case Cmp::Eq:
          b.model.add(l == r.c);
          break;
        case Cmp::Le:
          b.model.add(l <= r.c);
          break;
        case Cmp::Ge:
          b.model.add(l >= r.c);
          break;
        case Cmp::Ne:
          b.model.add(!(l == r.c));
          break;
        case Cmp::In:
          b.model.add(KivRange(b.env, r.c, l, r.hi));
          break;
      }
      continue;
    }
    KivNumExprArg rr = expr(b, r, r.rhs);
    switch (r.cmp) {
      case Cmp::Eq:
        b.model.add(l == rr);
        break;
      case Cmp::Le:
        b.model.add(l <= rr);
        break;
      case Cmp::Ge:
        b.model.add(l >= rr);
        break;
      case Cmp::Ne:
        b.model.add(!(l == rr));
        break;
      case Cmp::In:
        ADD_FAILURE() << "a range has constant bounds";
        break;
    }
  }
  if (m.objective != 0) {
    if (m.criteria.size() == 1) {
      KivNumExprArg e = expr(b, m.criteria[0], m.criteria[0].lhs);
      b.model.add(m.objective > 0 ? KivMinimize(b.env, e) : KivMaximize(b.env, e));
    } else {
      KivMultiCriterionExpr lex =
          KivStaticLex(b.env, expr(b, m.criteria[0], m.criteria[0].lhs), expr(b, m.criteria[1], m.criteria[1].lhs));
      b.model.add(m.objective > 0 ? KivMinimize(b.env, lex) : KivMaximize(b.env, lex));
    }
  }
  b.cp = KivCP(b.env);
  b.cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  b.cp.getImpl()->extract(b.model.getImpl());
}

struct Setting {
  KivInt searchType, workers, presolve;
};

std::string describe(const Setting& s) {
  std::ostringstream os;
  os << "SearchType " << s.searchType << ", Workers " << s.workers << ", Presolve " << s.presolve;
  return os.str();
}

std::vector<Setting> settings() {
  std::vector<Setting> out;
  for (KivInt type : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}, KivInt{ZovMultiPoint}, KivInt{ZovValueAuto}})
    for (KivInt workers : {1, 4})
      for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}}) out.push_back({type, workers, presolve});
  return out;
}

void apply(Built& b, const Setting& s) {
  b.cp.setParameterValue(ZovParamSearchType, static_cast<KivNum>(s.searchType));
  b.cp.setParameterValue(ZovParamWorkers, static_cast<KivNum>(s.workers));
  b.cp.setParameterValue(ZovParamPresolve, static_cast<KivNum>(s.presolve));
  b.cp.setParameterValue(ZovParamRelativeOptimalityTolerance, 0);
  // The multi-point search is not complete: a limit ends it.
  b.cp.setParameterValue(ZovParamFailLimit, s.searchType == ZovMultiPoint ? 3000 : 1e9);
}

Values valuesOf(const Built& b) {
  Values x;
  for (const KivIntVar& v : b.xs) x.push_back(static_cast<std::int64_t>(b.cp.getValue(KivNumVar(v))));
  return x;
}

// The solution in force: a solution of the model whose float variables hold their tied values,
// with an objective no better than the optimum, and the optimum when the search says so or was
// complete.
void checkSolution(const Built& b, const Model& m, const Reference& ref, bool complete) {
  const Values x = valuesOf(b);
  ASSERT_EQ(solves(m, x), 1) << "a reported assignment breaks the model";
  const std::vector<Value> f = floatValues(m, x);
  for (std::size_t j = 0; j < f.size(); ++j) {
    const double got = b.cp.getValue(b.fs[j]);
    EXPECT_NEAR(got, static_cast<double>(f[j].v), 1e-9 * (1 + std::fabs(static_cast<double>(f[j].v))))
        << "float variable " << j;
  }
  if (m.objective == 0) return;
  const std::vector<LD> c = *costs(m, x);
  const LD tol = 1e-6L * (1 + std::fabs(ref.best[0]));
  if (m.criteria.size() == 1) {
    // A criterion that cancels terms far larger than itself is known to the engine only within a
    // few rounding steps of those terms: f0 - f1 with f0, f1 about 1e300 apart by 1.25 is anywhere
    // in about +-3e284 for it.
    const LD cancelled = 1e-14L * (*costValues(m, x))[0].scale;
    EXPECT_NEAR(b.cp.getObjValue(), static_cast<double>(c[0]), static_cast<double>(tol + cancelled))
        << "the objective value is not that of the solution";
  }
  if (!ref.optimumDecided) return;
  EXPECT_GE(c[0] * m.objective, ref.best[0] * m.objective - tol) << "better than the optimum";
  if (complete || b.cp.getStatus() == KivAlgorithm::Optimal) {
    EXPECT_NEAR(static_cast<double>(c[0]), static_cast<double>(ref.best[0]), static_cast<double>(tol))
        << (complete ? "not the optimum" : "reported optimal") << " at x = " << ::testing::PrintToString(x);
    // The second criterion of a lexicographic pair is optimal among the first's optima, except
    // where the first ties within its tolerance with another value or may differ from one below
    // the reference's roundings, or where the second is known too loosely to order those optima.
    if (c.size() == 2 && std::fabs(c[0] - ref.best[0]) == 0 && ref.laterCriterionDecided &&
        !firstCriterionMayTieInexactly(m, ref, x)) {
      EXPECT_NEAR(static_cast<double>(c[1]), static_cast<double>(ref.best[1]),
                  1e-6 * (1 + std::fabs(static_cast<double>(ref.best[1]))))
          << "not the lexicographic optimum";
    }
  }
}

void check(Built& b, const Model& m, const Reference& ref, const Setting& s) {
  apply(b, s);
  const bool complete = s.searchType != ZovMultiPoint;
  if (m.objective == 0 && complete) {
    std::vector<Values> found;
    b.cp.startNewSearch();
    while (b.cp.next()) {
      found.push_back(valuesOf(b));
      EXPECT_EQ(solves(m, found.back()), 1) << "a reported assignment breaks the model";
      if (found.size() > 10000) break;
    }
    b.cp.endSearch();
    const std::set<Values> distinct(found.begin(), found.end());
    EXPECT_EQ(distinct.size(), found.size()) << "a solution came twice";
    EXPECT_EQ(distinct, ref.solutions);
    return;
  }
  const bool found = b.cp.solve();
  if (!found) {
    if (complete) {
      EXPECT_TRUE(ref.solutions.empty()) << "a feasible model reported infeasible";
      EXPECT_EQ(b.cp.getStatus(), KivAlgorithm::Infeasible);
    }
    return;
  }
  EXPECT_FALSE(ref.solutions.empty()) << "a solution of an infeasible model";
  if (ref.solutions.empty()) return;
  checkSolution(b, m, ref, complete);
}

// One model under every setting, to the first failure; its reported assignments are judged by
// `judged` where given (a model of the same variables whose rows are equal to m's).
void checkSettings(const Model& m, const Reference& ref, const Model* judged = nullptr) {
  for (const Setting& s : settings()) {
    // The setting's trace also covers an exception caught here.
    SCOPED_TRACE(describe(s));
    Built b;
    try {
      build(b, m);
      check(b, judged ? *judged : m, ref, s);
    } catch (const KivQuietException& e) {
      ADD_FAILURE() << "exception: " << e.getMessage();
    }
    if (::testing::Test::HasFailure()) return;
  }
}

void checkAll(const Model& m) {
  SCOPED_TRACE(describe(m));
  const Reference ref = enumerate(m);
  ASSERT_TRUE(ref.decided);
  checkSettings(m, ref);
}

// Drawn models replayed by their seeds, each under every setting.
void checkSeeds(std::initializer_list<std::uint64_t> seeds) {
  for (std::uint64_t seed : seeds) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    checkAll(draw(seed));
  }
}

Row leafRow(std::vector<Node> nodes, Cmp cmp, double c) {
  Row r;
  r.nodes = std::move(nodes);
  r.lhs = static_cast<int>(r.nodes.size()) - 1;
  r.cmp = cmp;
  r.c = c;
  return r;
}

void sweep(std::uint64_t first, int models) {
  int drawn = 0, feasible = 0;
  for (std::uint64_t seed = first; drawn < models; ++seed) {
    const Model m = draw(seed);
    const Reference ref = enumerate(m);
    if (!ref.decided) continue;
    ++drawn;
    feasible += !ref.solutions.empty();
    SCOPED_TRACE(testing::Message() << "seed " << seed << "\n" << describe(m));
    checkSettings(m, ref);
    if (::testing::Test::HasFailure()) return;
  }
  // The draw must give both verdicts (over more than a handful of models).
  if (models < 20) return;
  EXPECT_GT(feasible, models / 5);
  EXPECT_LT(feasible, models);
}

// KIV_SWEEP_SEEDS=first:count sweeps count decided models from the seed first.
TEST(FloatModelSweep, StatusesOptimaAndSolutionsAgreeWithTheEnumeration) {
  const auto [first, models] = sweepSeeds(1, 300);
  sweep(first, static_cast<int>(models));
}

}  // namespace float_model_sweep

namespace float_model_sweep {
// The negation of an equality compared within the engine's precision (an expression of integer
// variables and fractional constants against a constant) was the disequality of the expression and
// the window [k - t, k + t] around the constant, which fails only when both are fixed at one value:
// the window never is, and !(0.5 x == 1.5) held at x = 3.
TEST(FloatModelSweep, TheNegationOfAnEqualityWithinThePrecisionExcludesTheWindow) {
  struct Case {
    std::vector<Node> nodes;
    double c;
  };
  const Case cases[] = {
      // !(abs(0.5) == 0.5): false.
      {{{Op::Const, 0.5, 0, {}, {}}, {Op::Abs, 0, 0, {0}, {}}}, 0.5},
      // !(0.5 x0 == 1.5): false at x0 = 3 only.
      {{{Op::Int, 0, 0, {}, {}}, {Op::ScaleC, 0.5, 0, {0}, {}}}, 1.5},
  };
  for (const Case& c : cases) {
    Model m;
    m.boxes = {{0, 4}};
    m.floats = {{0, 1, 0, -Inf, Inf}};
    m.rows.push_back(leafRow(c.nodes, Cmp::Ne, c.c));
    checkAll(m);
  }
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// Static lexicographic objectives whose first criterion is a float: at a solution such a
// criterion's bounds may be a rounding step apart instead of a single value.
TEST(FloatModelSweep, ALexicographicObjectiveOverAFloatFirstCriterionUnderEverySearch) {
  const Node f0{Op::Float, 0, 0, {}, {}};
  std::vector<Model> models;
  {
    // min staticLex(f0, abs(f1)), f0 == 0.1 x1 - 1, f1 == 0.5 x0 - 1: (-1.2, 0.5) at x = (1, -2).
    Model m;
    m.boxes = {{-2, 1}, {-2, 1}};
    m.floats = {{1, 0.1, -1, -Inf, 0.6}, {0, 0.5, -1, -2.5, 0.6}};
    m.objective = 1;
    m.criteria.push_back(leafRow({f0}, Cmp::Le, 0));
    m.criteria.push_back(leafRow({{Op::Float, 0, 1, {}, {}}, {Op::Abs, 0, 0, {0}, {}}}, Cmp::Le, 0));
    models.push_back(m);
  }
  {
    // min staticLex(abs(min(f0, 1e-300, x1)), x2), f0 == 0.1 x1, ceil(f0) == 1, f0 <= x1,
    // abs(element([-2.5, 1e300, -1e-300, 1e300], x1)) >= 2.5: (1e-300, -1) at x1 = 1, x2 = -1.
    Model m;
    m.boxes = {{-1, 2}, {0, 2}, {-1, 1}};
    m.floats = {{1, 0.1, 0, -0.75, 0.6}};
    m.rows.push_back(leafRow({f0, {Op::Ceil, 0, 0, {0}, {}}}, Cmp::Eq, 1));
    Row le = leafRow({f0, {Op::Int, 0, 1, {}, {}}}, Cmp::Le, 0);
    le.lhs = 0;
    le.rhs = 1;
    m.rows.push_back(le);
    m.rows.push_back(
        leafRow({{Op::Element, 0, 1, {}, {-2.5, 1e300, -1e-300, 1e300}}, {Op::Abs, 0, 0, {0}, {}}}, Cmp::Ge, 2.5));
    m.objective = 1;
    m.criteria.push_back(leafRow({f0,
                                  {Op::Const, 1e-300, 0, {}, {}},
                                  {Op::Int, 0, 1, {}, {}},
                                  {Op::Min, 0, 0, {0, 1, 2}, {}},
                                  {Op::Abs, 0, 0, {3}, {}}},
                                 Cmp::Le, 0));
    m.criteria.push_back(leafRow({{Op::Int, 0, 2, {}, {}}}, Cmp::Le, 0));
    models.push_back(m);
  }
  // The enumeration's optima, as worked out by hand.
  const std::vector<LD> optima[] = {{0.1L * -2 - 1, 0.5L}, {1e-300L, -1}};
  for (std::size_t k = 0; k < models.size(); ++k) {
    const Reference ref = enumerate(models[k]);
    ASSERT_EQ(ref.best.size(), 2u);
    EXPECT_NEAR(static_cast<double>(ref.best[0]), static_cast<double>(optima[k][0]), 1e-15);
    EXPECT_EQ(ref.best[1], optima[k][1]);
    checkAll(models[k]);
  }
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// Float variables tied only to the objective's variables: the restart search's phases leave those
// variables to the objective's goal, and its float check ran before that goal, raising "There is at
// least one non-fixed floating-point variable" on these models.
TEST(FloatModelSweep, AFloatTiedToTheObjectivesVariableIsFixedBeforeTheFloatCheck) {
  // 7151: f0 == 2 x0 - 1, (3 / 1e300) floor(f0) >= ceil(f0), minimise x0.
  // 9357: f0 == x1 + 1e-300, f0 <= 0, f0 <= 0.5, x1 / f0 <= 0, minimise staticLex(x1, abs(x1)).
  for (std::uint64_t seed : {7151, 9357}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const Model m = draw(seed);
    checkAll(m);
  }
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// f0 != min(k, f0): the two sides are one value where f0 <= k. Both are then fixed within the
// precision with bounds a rounding step apart (0.1 x0 + 0.25 at x0 = 1), and the disequality
// failed only on bounds equal as doubles: f0 != min(3, f0) had solutions.
TEST(FloatModelSweep, TheDisequalityOfAFloatAndAnExpressionEqualToItFails) {
  const Node f0{Op::Float, 0, 0, {}, {}};
  struct Case {
    double a, b;  // f0 == a x0 + b
    double k;
    int objective;
  };
  const Case cases[] = {{0.1, 0.25, 3, 0},   {0.1, 0.25, 3, 1},   {1, 0, 3, 0},       {0.3, 0.1, 3, -1},
                        {0.1, 0.25, 0.3, 0}, {0.1, 0.25, 0.4, 1}, {0.3, 0.1, 0.5, -1}};
  for (const Case& c : cases) {
    Model m;
    m.boxes = {{0, 3}};
    m.floats = {{0, c.a, c.b, 0, Inf}};
    Row r = leafRow({f0, {Op::Const, c.k, 0, {}, {}}, {Op::Min, 0, 0, {1, 0}, {}}}, Cmp::Ne, 0);
    r.lhs = 0;
    r.rhs = 2;
    m.rows.push_back(r);
    m.objective = c.objective;
    if (c.objective != 0) m.criteria.push_back(leafRow({f0}, Cmp::Le, 0));
    SCOPED_TRACE(describe(m));
    checkAll(m);
  }
  // 5880: the disequality among other rows; 9801: f1 / 1e300 != 1 with f1 == 1e300 x1, whose
  // bounds at x1 = 1 lie a rounding step either side of 1.
  checkSeeds({5880, 9801});
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// 20988: f0 == 1e300 x2 + 0.25 in a maximised sum that reaches about 2e300, whose bounds at a
// solution are units of the last place wide. The restart search with one worker and no presolve
// could not replay the solution it found.
TEST(FloatModelSweep, AnObjectiveNear1e300IsReplayed) {
  const Model m = draw(20988);
  checkAll(m);
}
}  // namespace float_model_sweep
namespace float_model_sweep {
// Propagations that approach their fixpoint by a small step per round. 14103: f1 * f0 == 1 with
// f0 == x2 + 1e-300 and f1 == 1e300 x2 raises f1's lower bound by 1 per round from about 5e4 on its
// way to 1e300 (presolve ran for minutes). 21576: abs(f0 - 2.5) >= ceil(f0), before f0 is tied to
// its integer, lowers the ceiling's upper bound from 2^53 by 2 per round (the first propagation
// never ended).
TEST(FloatModelSweep, APropagationCreepingByASmallStepPerRoundSettles) { checkSeeds({14103, 21576}); }

// floor(x0) - 1e-300 / 1e-300 <= -1 over x0 in 0..2: the constant quotient, folded as the product with
// the rounded inverse, was 0.9999999999999999, and x0 = 0 was lost under every setting.
TEST(FloatModelSweep, AConstantOverAConstantIsTheirQuotient) { checkSeeds({14001851}); }
}  // namespace float_model_sweep
namespace float_model_sweep {
// 22774: f1 == 1e-300 x0 - 1 spans the rounding step below -1, and the restart search's improving
// bound narrows it to that step's lower end at a solution, which the worker records. The master,
// restoring the record, set that point with the integer values before propagating: carried back
// through f1's tie it excludes x0, and the parallel restart search reported no solution.
TEST(FloatModelSweep, AWorkersSolutionWhoseFloatsAreFixedByItsIntegersIsRestored) {
  Model minimal;
  minimal.boxes = {{-2, -1}, {-1, 1}};
  minimal.floats = {{0, 0.5, 0.25, -Inf, Inf}, {0, 1e-300, -1, -Inf, Inf}};
  minimal.objective = 1;
  Row c;
  c.nodes = {
      {Op::Float, 0, 0, {}, {}}, {Op::Int, 0, 1, {}, {}}, {Op::Float, 0, 1, {}, {}}, {Op::Min, 0, 0, {0, 1, 2}, {}}};
  c.lhs = 3;
  minimal.criteria.push_back(c);
  for (const Model& m : {draw(22774), minimal}) {
    checkAll(m);
    // The opportunistic mode restores a worker's solution the same way.
    const Reference ref = enumerate(m);
    SCOPED_TRACE(describe(m) + "ParallelMode 1");
    for (KivInt type : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}, KivInt{ZovValueAuto}}) {
      Built b;
      build(b, m);
      b.cp.setParameterValue(ZovParamParallelMode, 1);
      check(b, m, ref, {type, 4, ZovValueOn});
    }
  }
}
}  // namespace float_model_sweep
namespace float_model_sweep {
// element([-1e-300, 0, 0], x) >= -0.25 holds at x in {0, 1, 2}. Once the index lies within the
// array, the element's variable spans [-1e-300, 0], a range fixed within the precision, and its tie
// to the array compared the values with that range's middle: no value equals -5e-301, and every
// solution was lost. With x in -1..2 only the presolve's propagation met it (seeds 2602 and 26136
// too); with x in 0..2 every setting did.
TEST(FloatModelSweep, AFloatElementOverATinyRangeKeepsItsSolutions) {
  for (std::int64_t low : {-1, 0}) {
    Model m;
    m.boxes = {{low, 2}};
    m.rows.push_back(leafRow({{Op::Element, 0, 0, {}, {-1e-300, 0, 0}}}, Cmp::Ge, -0.25));
    checkAll(m);
  }
  checkSeeds({2602, 26136});
}
}  // namespace float_model_sweep
namespace float_model_sweep {
// log(log(x^2 + 1e-300)^2 + 1e-300) at x = ±1: the inner logarithm is about 1e-300 (ln(1 + 1e-300)),
// so the outer one is about ln(1e-300) = -690.8. The enumeration took the outer argument, whose
// long double error reaches below 1e-300, for one that may be 0 and held the logarithm undefined:
// it called 7731 infeasible and every assignment of 27932 a breach, where the engine was right.
TEST(FloatModelSweep, ALogarithmOfATinyArgumentPlusATinyConstantHasAValue) {
  const std::vector<Node> logLog = {
      {Op::Float, 0, 0, {}, {}}, {Op::Log, 1e-300, 0, {0}, {}}, {Op::Log, 1e-300, 0, {1}, {}}};
  struct Case {
    Tie tie;  // f0 == a x0 + b
    std::set<Values> solutions;
  };
  // At x0 = 0 the first tie gives log(ln(1e-300)^2 + 1e-300) = 13.08 > 0; the second tie's f0 lies
  // within 3e-300 of -1 at every point.
  const Case cases[] = {{{0, 1, 0, -Inf, Inf}, {{-1}, {1}}}, {{0, 1e-300, -1, -2.5, 2}, {{-1}, {0}, {1}}}};
  for (const Case& c : cases) {
    Model m;
    m.boxes = {{-1, 1}};
    m.floats = {c.tie};
    m.rows.push_back(leafRow(logLog, Cmp::Le, 0));
    SCOPED_TRACE(describe(m));
    const Reference ref = enumerate(m);
    ASSERT_TRUE(ref.decided);
    EXPECT_EQ(ref.solutions, c.solutions);
    checkAll(m);
  }
  checkSeeds({7731, 27932});
}

// 3608: f1 == 1e300 x0 - 1 over [0, inf], maximise staticLex(max(0.5, 3, f1) - (f1 - x1), f1). The
// first criterion is 0 at every solution, but its bounds span units of the last place of 1e300. The
// restart search's proof, under the improvement constraint, found a solution whose criterion's
// bounds still met the incumbent's value: it improves on nothing, yet was handed out as a new
// solution, and every following proof found it again (one worker, no presolve: the solve never
// ended).
TEST(FloatModelSweep, AProofsSolutionThatImprovesOnNothingIsNotANewSolution) { checkSeeds({3608}); }
}  // namespace float_model_sweep
namespace float_model_sweep {
// sum(x0, floor(f0), 3^2) >= 9.5 with f0 == 1e-300 x1 + 0.25: the sum is at most 9, yet without
// presolve every point was a solution. f0 is narrowed to within the precision of 0.25 while the
// model is extracted, before floor(f0)'s float view listens to it, and never changes again: the view
// kept floor's first bounds [-3, inf]. The same for every float-to-integer view of such an operand,
// in sums, scaled sums, pairs and minima, with f0 bounded or not.
TEST(FloatModelSweep, AFloatToIntegerViewOfAnOperandFixedDuringExtractionIsBounded) {
  const Op views[] = {Op::Floor, Op::Ceil, Op::Round, Op::Trunc, Op::Sgn};
  const double slopes[] = {1e-300, 1e-20};
  const double highs[] = {1e300, Inf};
  // Row forms over x0, V = view(f0) and 3^2 (or the integer 3): node 0 is x0, 2 is V, 4 is 3^2.
  const std::vector<std::vector<Node>> forms = {
      {{Op::Sum, 0, 0, {0, 2, 4}, {}}}, {{Op::ScaleC, 0.5, 0, {2}, {}}, {Op::Sum, 0, 0, {5, 0, 4}, {}}},
      {{Op::Plus, 0, 0, {2, 4}, {}}},   {{Op::Const, 3, 0, {}, {}}, {Op::Sum, 0, 0, {0, 2, 5}, {}}},
      {{Op::Min, 0, 0, {2, 4}, {}}},    {{Op::Max, 0, 0, {2, 0}, {}}, {Op::Sum, 0, 0, {5, 4}, {}}},
  };
  for (Op view : views)
    for (double a : slopes)
      for (double hi : highs)
        for (const std::vector<Node>& form : forms)
          for (auto [cmp, c] : {std::pair{Cmp::Ge, 9.25}, std::pair{Cmp::Le, 8.75}, std::pair{Cmp::Ge, 0.75}}) {
            Model m;
            m.boxes = {{-1, 0}, {-2, -1}};
            m.floats = {{1, a, 0.25, -2.5, hi}};
            std::vector<Node> nodes = {{Op::Int, 0, 0, {}, {}},
                                       {Op::Float, 0, 0, {}, {}},
                                       {view, 0, 0, {1}, {}},
                                       {Op::Const, 3, 0, {}, {}},
                                       {Op::Square, 0, 0, {3}, {}}};
            nodes.insert(nodes.end(), form.begin(), form.end());
            m.rows.push_back(leafRow(nodes, cmp, c));
            checkAll(m);
            if (::testing::Test::HasFailure()) return;
          }
  checkSeeds({63302});
}
}  // namespace float_model_sweep
namespace float_model_sweep {
// sum(x0, ceil(x0), abs(x0), element([-1e-300, -2.5, 7, -1e-300], x0)) <= 0.5 / -2.5 has no solution
// (at x0 = 0 the sum is -1e-300), but the multi-point search without presolve reported x0 = 0: the
// sum constraint's first pass counted x0 by its range before the element's index was bounded, and
// no demon took that back. 90254 (a solution the multi-point search could not replay) is mended
// with it.
TEST(FloatModelSweep, ASumOfSummandsNarrowedWhileExtractedIsEnforced) {
  Model m;
  m.boxes = {{-2, 1}};
  m.rows.push_back(leafRow({{Op::Int, 0, 0, {}, {}},
                            {Op::Ceil, 0, 0, {0}, {}},
                            {Op::Abs, 0, 0, {0}, {}},
                            {Op::Element, 0, 0, {}, {-1e-300, -2.5, 7, -1e-300}},
                            {Op::Sum, 0, 0, {0, 1, 2, 3}, {}}},
                           Cmp::Le, 0.5 / -2.5));
  checkAll(m);
  checkSeeds({90254});
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// (1e300 x0) / 1e-300 is written with the coefficient 1e300 / 1e-300, which overflows to inf. At
// x0 = 0 the product inf * [0, 0] had NaN bounds, and the search split the objective forever (its
// memory grew past gigabytes): 0 times the overflowed constant is 0, as the expression is there.
TEST(FloatModelSweep, AnOverflowedCoefficientTimesZeroIsZero) {
  const Node x0{Op::Int, 0, 0, {}, {}};
  const std::vector<std::vector<Node>> objectives = {
      {x0, {Op::ScaleC, 1e300, 0, {0}, {}}, {Op::DivC, 1e-300, 0, {1}, {}}},
      {x0, {Op::DivC, 1e-300, 0, {0}, {}}, {Op::ScaleC, 1e300, 0, {1}, {}}},
      {x0, {Op::DivC, 1e-300, 0, {0}, {}}, {Op::ScaleC, -1e300, 0, {1}, {}}},
      {x0, {Op::ScaleC, 1e300, 0, {0}, {}}, {Op::DivC, -1e-300, 0, {1}, {}}},
  };
  for (const auto& objective : objectives)
    for (int sense : {1, -1})
      for (std::int64_t low : {0, -1}) {
        // x0 == 0 by f0 == 2 x0 in [-0.75, 0.6] where x0 ranges over -1..1.
        Model m;
        m.boxes = {{low, -low}, {-1, 1}};
        m.floats = {{0, 2, 0, -0.75, 0.6}};
        m.objective = sense;
        m.criteria.push_back(leafRow(objective, Cmp::Le, 0));
        SCOPED_TRACE(describe(m));
        checkAll(m);
        // As the second criterion of a lexicographic pair.
        m.criteria.insert(m.criteria.begin(), leafRow({{Op::Int, 0, 1, {}, {}}}, Cmp::Le, 0));
        checkAll(m);
        if (::testing::Test::HasFailure()) return;
      }
  checkSeeds({66523, 76890});
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// floor(f0) <= -2 with f0 == x1 - 1, x1 in -1..0, minimise f0^2: floor(f0) <= -2 is f0 < -1, which
// the view narrowed to f0 <= -1. The restart search narrowed f0 to [-1 - 1e-11, -1], fixed within the
// precision with floor(f0) still -2..-1, and took x1 = 0 (f0 = -1) for a solution it could not
// replay (with 4 workers it reported the model infeasible). The same for each function's step.
TEST(FloatModelSweep, AFloatToIntegerViewBoundsItsOperandInsideTheStep) {
  struct Case {
    Op view;
    double a, b;  // f0 == a x1 + b
    Cmp cmp;
    double k;
  };
  const Case cases[] = {
      {Op::Floor, 1, -1, Cmp::Le, -2},     {Op::Ceil, 1, 1, Cmp::Ge, 1},      {Op::Round, 0.5, -0.5, Cmp::Le, -1},
      {Op::Round, 0.5, 0, Cmp::Ge, 0},     {Op::Sgn, 1, 1, Cmp::Ge, 1},       {Op::Sgn, 1, 0, Cmp::Le, -1},
      {Op::Trunc, 0.5, -0.5, Cmp::Le, -1}, {Op::Floor, 0.5, 0.5, Cmp::Le, 0}, {Op::Ceil, 0.5, 0, Cmp::Ge, 0},
  };
  const Node f0{Op::Float, 0, 0, {}, {}};
  const std::vector<std::pair<int, std::vector<Node>>> objectives = {
      {0, {}}, {1, {f0, {Op::Square, 0, 0, {0}, {}}}}, {1, {f0}}, {-1, {f0}}};
  for (const Case& c : cases)
    for (const auto& [sense, criterion] : objectives) {
      Model m;
      m.boxes = {{-1, 0}};
      m.floats = {{0, c.a, c.b, -Inf, Inf}};
      m.rows.push_back(leafRow({f0, {c.view, 0, 0, {0}, {}}}, c.cmp, c.k));
      m.objective = sense;
      if (sense != 0) m.criteria.push_back(leafRow(criterion, Cmp::Le, 0));
      SCOPED_TRACE(describe(m));
      checkAll(m);
      if (::testing::Test::HasFailure()) return;
    }
  checkSeeds({90408});
}
}  // namespace float_model_sweep
namespace float_model_sweep {
// max staticLex(f0, x1), f0 == 1.0000000000000001e300 x0 + 1e-300: the optimum (2, 2) at x = (2, 2).
// f0's bounds at a solution span units of the last place, and the point found again with a narrower
// enclosure looked strictly better on f0: the depth-first search took (2, 1) as its last improvement
// after it had found the optimum.
TEST(FloatModelSweep, ALexicographicFloatCriterionFoundAgainWithANarrowerEnclosureIsNoImprovement) {
  Model m;
  m.boxes = {{-1, 2}, {0, 2}};
  m.floats = {{0, 1.0000000000000001e300, 1e-300, -Inf, Inf}};
  m.objective = -1;
  m.criteria.push_back(leafRow({{Op::Float, 0, 0, {}, {}}}, Cmp::Le, 0));
  m.criteria.push_back(leafRow({{Op::Int, 0, 1, {}, {}}}, Cmp::Le, 0));
  const Reference ref = enumerate(m);
  ASSERT_EQ(ref.best.size(), 2u);
  EXPECT_NEAR(static_cast<double>(ref.best[0]), 2e300, 1e285);
  EXPECT_EQ(ref.best[1], 2);
  checkAll(m);
  // The drawn model it came from.
  checkSeeds({108175});
}
}  // namespace float_model_sweep
namespace float_model_sweep {
// max staticLex(f0, x1), f0 == a x0 + b with f0 near 1e300: the workers' solutions at the optimum's
// x0 span units of the last place on f0, each a little apart. The records the workers share were
// compared by their values alone, so a solution whose f0 came out a unit lower (better) passed as an
// improvement with any x1, and the automatic search on several workers ended on x1 = -1 instead of 3.
TEST(FloatModelSweep, AWorkersSolutionEqualOnAFloatCriterionWithinItsSpanIsNoImprovement) {
  struct Case {
    std::pair<std::int64_t, std::int64_t> x0;
    double a, b;
  };
  const Case cases[] = {
      {{-1, 2}, 1.0000000000000001e300, 1e-300},
      {{-3, 1}, 1.0000000000000001e300, 0.3},
      {{-1, 2}, -1.0000000000000001e300, 0.3},
      {{0, 3}, 3.0000000000000004e299, 0},
  };
  for (const Case& c : cases) {
    Model m;
    m.boxes = {c.x0, {-1, 3}};
    m.floats = {{0, c.a, c.b, -Inf, Inf}};
    m.objective = -1;
    m.criteria.push_back(leafRow({{Op::Float, 0, 0, {}, {}}}, Cmp::Le, 0));
    m.criteria.push_back(leafRow({{Op::Int, 0, 1, {}, {}}}, Cmp::Le, 0));
    const Reference ref = enumerate(m);
    ASSERT_EQ(ref.best.size(), 2u);
    EXPECT_EQ(ref.best[1], 3);
    checkAll(m);
  }
}
}  // namespace float_model_sweep
namespace float_model_sweep {
// max staticLex((0.5 - f0) / 1e300, 1e300 f0), f0 == 1e-300 x0: in long double 0.5 - f0 is 0.5 at
// every x0, but exactly the first criterion is 5e-301 - 1e-600 x0, largest at x0 = -1, which the
// engine's outward rounded enclosures tell apart. The reference took the rounded tie as sure and
// demanded the second criterion of x0 = 2. Beside it the drawn model it came from.
TEST(FloatModelSweep, AFirstCriterionTiedOnlyByTheReferencesRoundingLeavesTheSecondUndecided) {
  Model m;
  m.boxes = {{-1, 2}};
  m.floats = {{0, 1e-300, 0, -Inf, Inf}};
  m.objective = -1;
  m.criteria.push_back(leafRow({{Op::Const, 0.5, 0, {}, {}},
                                {Op::Float, 0, 0, {}, {}},
                                {Op::Minus, 0, 0, {0, 1}, {}},
                                {Op::DivC, 1e300, 0, {2}, {}}},
                               Cmp::Le, 0));
  m.criteria.push_back(leafRow({{Op::Float, 0, 0, {}, {}}, {Op::ScaleC, 1e300, 0, {0}, {}}}, Cmp::Le, 0));
  const Reference ref = enumerate(m);
  for (std::int64_t x0 : {-1, 2}) EXPECT_TRUE(firstCriterionMayTieInexactly(m, ref, {x0})) << "x0 = " << x0;
  checkAll(m);
  checkSeeds({2017160});
}
}  // namespace float_model_sweep
namespace float_model_sweep {
// x0 in -2..0, x1 in -2..1, x2 in -1..2, f0 == 1e300 x1, f1 == 1e300 x1 - 1, f1 != -0.5; minimise
// the static lexicographic pair of the cancelling criterion and sq(x2), in that order or the other.
Model cancellingCriterionModel(bool cancellingFirst) {
  const Node x0{Op::Int, 0, 0, {}, {}}, x1{Op::Int, 0, 1, {}, {}}, f0{Op::Float, 0, 0, {}, {}},
      f1{Op::Float, 0, 1, {}, {}};
  Model m;
  m.boxes = {{-2, 0}, {-2, 1}, {-1, 2}};
  m.floats = {{1, 1e300, 0, -Inf, Inf}, {1, 1e300, -1, -Inf, Inf}};
  m.rows.push_back(leafRow({f1}, Cmp::Ne, -0.5));
  m.objective = 1;
  m.criteria.push_back(leafRow({x0,
                                x1,
                                f0,
                                f0,
                                {Op::Sum, 0, 0, {0, 1, 2, 3}, {}},
                                x1,
                                {Op::Const, 0.5, 0, {}, {}},
                                f1,
                                f1,
                                {Op::Sum, 0, 0, {5, 6, 7, 8}, {}},
                                {Op::Minus, 0, 0, {4, 9}, {}}},
                               Cmp::Le, 0));
  m.criteria.push_back(leafRow({{Op::Int, 0, 2, {}, {}}, {Op::Square, 0, 0, {0}, {}}}, Cmp::Le, 0));
  if (!cancellingFirst) std::swap(m.criteria[0], m.criteria[1]);
  return m;
}

// minimise staticLex(sum(x0, x1, f0, f0) - sum(x1, 0.5, f1, f1), sq(x2)) with f0 == 1e300 x1 and
// f1 == 1e300 x1 - 1: exactly the first criterion is x0 + 1.5 at every x1 (f0 - f1 is 1), least at
// x0 = -2. Beside x1 = 0 the long double sums lose the -0.5 and the x0 against 2e300 and read 0: the
// reference took that for the value, best only at x1 = 0, and called the optimum (-2, -2, 0) worse.
// There the engine's enclosure of the criterion is some 1e284 wide, so it orders no two of those
// points either: no reference optimum; under every setting the solve ends on a solution of the model.
TEST(FloatModelSweep, ACriterionThatCancelsFarLargerTermsIsNoReferenceOptimum) {
  const Model m = cancellingCriterionModel(true);
  SCOPED_TRACE(describe(m));
  const Reference ref = enumerate(m);
  ASSERT_TRUE(ref.decided);
  EXPECT_FALSE(ref.optimumDecided);
  checkSettings(m, ref);
}

// The same criteria the other way round: minimise staticLex(sq(x2), sum(x0, x1, f0, f0) - sum(x1,
// 0.5, f1, f1)). The first is exact, least at x2 = 0; among those points the second is x0 + 1.5,
// read 0 beside x1 = 0 as above: the reference decides the first criterion's optimum, not the
// second's, which it would have put at x1 = 0 alone. The replay of the solution (one worker) and
// the parallel master's restores set the second criterion's recorded range, which a bound had
// narrowed within its rounding, and failed: "KivCP internal error: cannot replay solution".
TEST(FloatModelSweep, ASecondCriterionThatCancelsFarLargerTermsIsNoReferenceOptimum) {
  const Model m = cancellingCriterionModel(false);
  SCOPED_TRACE(describe(m));
  const Reference ref = enumerate(m);
  ASSERT_TRUE(ref.decided);
  EXPECT_TRUE(ref.optimumDecided);
  EXPECT_FALSE(ref.laterCriterionDecided);
  checkSettings(m, ref);
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// ceil(min(c, x1, x0)) >= 0, minimise x1 (or the mirror, floor(max(-c, x1, x0)) <= 0, maximise x1):
// the minimum narrows x1's float view to x1 > -1, [-1 + 1e-16, 2], while the integer x1 keeps -1.
// The restart search's bound improvement read the view's bound as the least value of the integer
// criterion, took 1e-16 for the next one after x1 <= -1 failed and proved x1 >= 1: it reported 1 as
// the optimum of a model whose optimum is 0 (one worker, no presolve).
TEST(FloatModelSweep, AnIntegerCriterionsBoundsAreIntegers) {
  const Node x0{Op::Int, 0, 0, {}, {}};
  const Node x1{Op::Int, 0, 1, {}, {}};
  struct Case {
    std::pair<std::int64_t, std::int64_t> x0;
    double c;
    bool tied;  // f0 == x0 + 0.25 beside
    int objective;
  };
  const Case cases[] = {
      {{0, 0}, 1e-300, false, 1}, {{0, 0}, 0.5, false, 1},     {{-2, 0}, 1e-300, false, 1},
      {{-2, 0}, 1e-300, true, 1}, {{0, 0}, 1e-300, false, -1}, {{0, 2}, 0.5, false, -1},
  };
  for (const Case& k : cases) {
    Model m;
    m.boxes = {k.x0, k.objective > 0 ? std::pair<std::int64_t, std::int64_t>{-1, 2}
                                     : std::pair<std::int64_t, std::int64_t>{-2, 1}};
    if (k.tied) m.floats = {{0, 1, 0.25, -0.75, 2}};
    const Op extreme = k.objective > 0 ? Op::Min : Op::Max;
    const Op step = k.objective > 0 ? Op::Ceil : Op::Floor;
    m.rows = {leafRow(
        {{Op::Const, k.objective * k.c, 0, {}, {}}, x1, x0, {extreme, 0, 0, {0, 1, 2}, {}}, {step, 0, 0, {3}, {}}},
        k.objective > 0 ? Cmp::Ge : Cmp::Le, 0)};
    m.objective = k.objective;
    m.criteria.push_back(leafRow({x1}, Cmp::Le, 0));
    const Reference ref = enumerate(m);
    ASSERT_EQ(ref.best.size(), 1u);
    EXPECT_EQ(ref.best[0], 0);
    checkAll(m);
  }
  checkSeeds({14008639});
}
}  // namespace float_model_sweep
namespace float_model_sweep {
// Products and quotients by constants written one after the other fold into one coefficient, which
// overflowed or underflowed where the value itself did not: (f0 / 1e-300) / 1e-300 became inf f0, and
// 1e-300 (1e-300 f0) 0 f0. With f0 == 1e-300 maximising the former (seed 20041414) reported the model
// infeasible; such products now stay products by constants.
TEST(FloatModelSweep, ConstantFactorsWhoseProductLeavesTheDoublesStayApart) {
  const Node f0{Op::Float, 0, 0, {}, {}};
  const auto twice = [&](Op first, double c, Op second, double d) {
    return std::vector<Node>{f0, {first, c, 0, {0}, {}}, {second, d, 0, {1}, {}}};
  };
  const auto thrice = [&](Op first, double c, Op second, double d, double e) {
    std::vector<Node> nodes = twice(first, c, second, d);
    nodes.push_back({Op::ScaleC, e, 0, {2}, {}});
    return nodes;
  };
  struct Case {
    double a;                 // f0 == a x0
    std::vector<Node> nodes;  // of f0, about x0
    Cmp cmp;
    double k;
  };
  const Case cases[] = {
      // Overflow: 1e300 x0.
      {1e-300, twice(Op::DivC, 1e-300, Op::DivC, 1e-300), Cmp::Le, 2.5e300},
      {1e-300, twice(Op::ScaleC, 1e300, Op::ScaleC, 1e300), Cmp::Ge, 1.5e300},
      {1e-300, twice(Op::ScaleC, 1e300, Op::DivC, 1e-300), Cmp::Le, 1.5e300},
      {1e-300, twice(Op::DivC, -1e-300, Op::ScaleC, 1e300), Cmp::Ge, -1.5e300},
      // Underflow of the inner two, brought back by a third factor: x0.
      {1e300, thrice(Op::ScaleC, 1e-300, Op::ScaleC, 1e-300, 1e300), Cmp::Ge, 1.5},
      {1e300, thrice(Op::DivC, 1e300, Op::DivC, 1e300, 1e300), Cmp::Le, 1.5},
      {1e300, thrice(Op::DivC, 1e300, Op::ScaleC, -1e-300, 1e300), Cmp::Le, -1.5},
      // (c x0) / c is x0 exactly. c times the rounded inverse of c is 1, and the error it was given
      // from the inverse's own rounded error (below the normal doubles for 1e300 and 1e305) was not
      // 0: x0 = 1 no longer met the equality.
      {1, twice(Op::ScaleC, 1e300, Op::DivC, 1e300), Cmp::Eq, 1},
      {1, twice(Op::ScaleC, 1e305, Op::DivC, 1e305), Cmp::Eq, 1},
      {1, twice(Op::ScaleC, 1e200, Op::DivC, 1e200), Cmp::Eq, 1},
      // A subnormal divisor, whose inverse overflows: 1e10 x0.
      {1e-300, {f0, {Op::DivC, 1e-310, 0, {0}, {}}}, Cmp::Le, 2.5e10},
  };
  for (const Case& c : cases)
    for (int objective : {0, 1, -1}) {
      Model m;
      m.boxes = {{0, 3}};
      m.floats = {{0, c.a, 0, -Inf, Inf}};
      m.rows.push_back(leafRow(c.nodes, c.cmp, c.k));
      m.objective = objective;
      if (objective != 0) m.criteria.push_back(leafRow(c.nodes, Cmp::Le, 0));
      SCOPED_TRACE(describe(m));
      const Reference ref = enumerate(m);
      ASSERT_TRUE(ref.decided);
      // Some of x0 = 0..3 hold, not all.
      EXPECT_FALSE(ref.solutions.empty());
      EXPECT_LT(ref.solutions.size(), 4u);
      checkSettings(m, ref);
      if (::testing::Test::HasFailure()) return;
    }
  // The equality of f0 == x1 + 1e-300 and f1 == 1e-300 x1 + 1e-300 fixes x1 = 0; 23201485:
  // (1e300 f1) / 1e300 == 1 with f1 == x2 holds at x2 = 1.
  checkSeeds({20041414, 23201485});
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// f0 == x0 compared through f0 / d: the coefficient 1 / d is rounded, and the bound it gives f0,
// -1 / (-1 / 49) = 49.00000000000001 or 1 / (1 / 93) = 92.99999999999999 to the nearest, cut off
// x0 = d, where f0 / d is 1 exactly. Presolve set such bounds to the nearest: f0 / 49 == 1 was
// reported infeasible. Beside them the drawn model: f0 == 0.1 x1 + 0.25, f0 / 3 >= c where c is
// exactly the value at x1 = 1, whose optimum minimise cube(f0) presolve missed.
TEST(FloatModelSweep, AFloatVariablesBoundFromOneTermIsRoundedOutward) {
  const Node f0{Op::Float, 0, 0, {}, {}};
  struct Case {
    double d;
    Cmp cmp;
    std::optional<double> end;  // a range between 1 and end instead (-1 and -end for d < 0)
  };
  const Case cases[] = {
      {49, Cmp::Eq, {}},  {98, Cmp::Eq, {}},   {49, Cmp::Ge, {}},    {93, Cmp::Le, {}},
      {-49, Cmp::Le, {}}, {98, Cmp::Ge, 1.01}, {105, Cmp::Ge, 0.99}, {-98, Cmp::Ge, 1.01},
  };
  for (const Case& c : cases) {
    const double d = std::fabs(c.d), sign = c.d > 0 ? 1 : -1;
    Model m;
    m.boxes = {{static_cast<std::int64_t>(d) - 2, static_cast<std::int64_t>(d) + 1}};
    m.floats = {{0, 1, 0, -Inf, Inf}};
    Row r = leafRow({f0, {Op::DivC, c.d, 0, {0}, {}}}, c.cmp, sign);
    if (c.end) {
      r.cmp = Cmp::In;
      r.c = sign > 0 ? std::min(1.0, *c.end) : -std::max(1.0, *c.end);
      r.hi = sign > 0 ? std::max(1.0, *c.end) : -std::min(1.0, *c.end);
    }
    m.rows.push_back(r);
    SCOPED_TRACE(describe(m));
    const Reference ref = enumerate(m);
    ASSERT_TRUE(ref.decided);
    // x0 = d holds.
    ASSERT_EQ(ref.solutions.count({static_cast<std::int64_t>(d)}), 1u);
    checkSettings(m, ref);
    if (::testing::Test::HasFailure()) return;
  }
  checkSeeds({20095942});
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// sum(f1 / 1e-300, [-2.5 1e300 0.1 1e300][x2], max(x1, x0, f2), exp(3 x2), min(f0, 0.1)) == 1e-300
// with f1 == x0 + 1e-300: at x0 = -1, x2 = 1 the first two terms, about 1e300 each, cancel to a
// sum of about 7.8e283, half a rounding step of the terms. The engine's enclosure of f1 / 1e-300
// is that step wide, so the equality holds within it; the reference compared the sum's value within
// 1e-7 of itself and called the engine's solution wrong. The same with one cancelling pair; where
// nothing cancels the verdict stands.
TEST(FloatModelSweep, ASumThatCancelsIsUndecidedWithinTheMagnitudesItCancels) {
  const Model drawn = draw(20078559);
  for (std::int64_t x1 : {-1, 0, 1}) EXPECT_EQ(solves(drawn, {-1, x1, 1}), -1) << "x1 = " << x1;
  EXPECT_FALSE(enumerate(drawn).decided);
  Model m;
  m.boxes = {{-1, 0}};
  m.floats = {{0, 1, 1e-300, -Inf, Inf}};
  m.rows.push_back(leafRow({{Op::Float, 0, 0, {}, {}},
                            {Op::DivC, 1e-300, 0, {0}, {}},
                            {Op::Const, 1e300, 0, {}, {}},
                            {Op::Sum, 0, 0, {1, 2}, {}}},
                           Cmp::Eq, 1e-300));
  EXPECT_EQ(solves(m, {-1}), -1);
  EXPECT_EQ(solves(m, {0}), 0);
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// abs(3) (f0 - 0.1) compared with c, f0 == 0.1 x0 + 0.25: at x0 = -2 both f0 - 0.1 and its triple
// are exact doubles, and c is that triple. Presolve wrote the product in linear form,
// 3 f0 - 0.30000000000000004, whose constant 3 * 0.1 is rounded: the exact point no longer met the
// equality, and the model was reported infeasible. The same for >= and for a range from c. (abs(3)
// keeps the factor a product of expressions until presolve folds it.)
TEST(FloatModelSweep, PresolvesLinearFormKeepsAPointOnAnExactBoundary) {
  const double c = 3 * ((0.1 * -2 + 0.25) - 0.1);
  const std::vector<Node> product = {{Op::Float, 0, 0, {}, {}},     {Op::Const, 0.1, 0, {}, {}},
                                     {Op::Minus, 0, 0, {0, 1}, {}}, {Op::Const, 3, 0, {}, {}},
                                     {Op::Abs, 0, 0, {3}, {}},      {Op::Times, 0, 0, {4, 2}, {}}};
  for (Cmp cmp : {Cmp::Eq, Cmp::Ge, Cmp::In})
    for (int objective : {0, 1}) {
      Model m;
      m.boxes = {{-2, -1}};
      m.floats = {{0, 0.1, 0.25, -Inf, Inf}};
      Row r = leafRow(product, cmp, c);
      r.hi = 0.5;
      m.rows.push_back(r);
      m.objective = objective;
      if (objective != 0) m.criteria.push_back(leafRow({{Op::Int, 0, 0, {}, {}}}, Cmp::Le, 0));
      SCOPED_TRACE(describe(m));
      const Reference ref = enumerate(m);
      ASSERT_TRUE(ref.solutions.count({-2}));
      checkAll(m);
    }
  checkSeeds({20126066});
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// A row of the exact-point fixtures: nodes after a common head, and the comparison of two of them.
struct ExactPointCase {
  std::vector<Node> tail;
  int lhs, rhs;  // rhs < 0: compared with c (or within c..hi)
  Cmp cmp;
  double c, hi = 0;
};

// Each case (a comparison of two expressions also with its sides swapped) with f0 == 0.1 x1 - 1,
// x0 and x2 in 0..1 and x1 in -1..1, where the point x = (0, 1, 0) is a solution: every setting
// agrees with the enumeration.
void checkTheExactPoint(const std::vector<Node>& head, const std::vector<ExactPointCase>& cases) {
  for (const ExactPointCase& c : cases)
    for (bool swapped : {false, true}) {
      if (swapped && c.rhs < 0) continue;
      Row r;
      r.nodes = head;
      r.nodes.insert(r.nodes.end(), c.tail.begin(), c.tail.end());
      r.lhs = swapped ? c.rhs : c.lhs;
      r.rhs = swapped ? c.lhs : c.rhs;
      r.cmp = swapped && c.cmp == Cmp::Ge ? Cmp::Le : c.cmp;
      r.c = c.c;
      r.hi = c.hi;
      Model m;
      m.boxes = {{0, 1}, {-1, 1}, {0, 1}};
      m.floats = {{1, 0.1, -1, -2.5, Inf}};
      m.rows.push_back(r);
      SCOPED_TRACE(describe(m));
      const Reference ref = enumerate(m);
      ASSERT_TRUE(ref.decided);
      ASSERT_EQ(ref.solutions.count({0, 1, 0}), 1u);
      checkSettings(m, ref);
      if (::testing::Test::HasFailure()) return;
    }
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// 0.1 - f1 == 1 with f1 == 0.1 x1 - 1 holds at x1 = 1: exactly, 0.1 - (0.1 - 1) is 1. Moving the
// constant 0.1 into the range's bounds gave -f1 == 1 - 0.1, and the double 0.9 lies above the
// exact difference: f1 <= -0.9 excluded x1 = 1 under every setting. Against x0 + 1 the presolve
// folded 0.1 - 1 into the rebuilt comparison the same way (x0 <= -0.9 - f1). The same where the
// side is scaled or meets other terms, and with the sides the other way round.
TEST(FloatModelSweep, AConstantMovedAcrossAComparisonKeepsTheExactPoint) {
  // Nodes 0..5: 0.1, f0, 0.1 - f0 (1 at x1 = 1), x0, x2, 1; at the point x0 = x2 = 0.
  const std::vector<Node> head = {{Op::Const, 0.1, 0, {}, {}}, {Op::Float, 0, 0, {}, {}}, {Op::Minus, 0, 0, {0, 1}, {}},
                                  {Op::Int, 0, 0, {}, {}},     {Op::Int, 0, 2, {}, {}},   {Op::Const, 1, 0, {}, {}}};
  // Nodes 6 on.
  const std::vector<ExactPointCase> cases = {
      {{}, 2, -1, Cmp::Eq, 1},
      {{}, 2, -1, Cmp::Ge, 1},
      {{{Op::ScaleC, 3, 0, {2}, {}}}, 6, -1, Cmp::Eq, 3},
      {{{Op::DivC, 0.5, 0, {2}, {}}}, 6, -1, Cmp::Ge, 2},
      {{{Op::Minus, 0, 0, {2, 3}, {}}}, 6, -1, Cmp::Eq, 1},
      {{{Op::Plus, 0, 0, {2, 3}, {}}, {Op::Plus, 0, 0, {6, 4}, {}}}, 7, -1, Cmp::Ge, 1},
      // Against x0 + 1 and (x0 + x2) + 1.
      {{{Op::Plus, 0, 0, {3, 5}, {}}}, 2, 6, Cmp::Eq, 0},
      {{{Op::Plus, 0, 0, {3, 5}, {}}}, 2, 6, Cmp::Ge, 0},
      {{{Op::Plus, 0, 0, {3, 4}, {}}, {Op::Plus, 0, 0, {6, 5}, {}}}, 2, 7, Cmp::Eq, 0},
      {{{Op::Plus, 0, 0, {3, 4}, {}}, {Op::Plus, 0, 0, {6, 5}, {}}}, 2, 7, Cmp::Ge, 0},
  };
  checkTheExactPoint(head, cases);
  if (::testing::Test::HasFailure()) return;
  // 20095942: f0 / 3 >= 0.11666666666666667 with f0 == 0.1 x1 + 0.25 holds at x1 = 1, and the
  // presolve's bound f0 >= 0.11666666666666667 / 0.3333333333333333, rounded to the nearest double,
  // lay above f0's exact value there: the optimum was lost with presolve on.
  checkSeeds({20094580, 20095942});
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// A fractional constant folded with rounding while the linear forms are built: 1 - (0.1 - f0) is
// f0 + 0.9, and the double 0.9 lies above 1 - 0.1; with f0 == 0.1 x1 - 1 the comparisons below
// hold exactly at x1 = 1 (f0 = 0.1 - 1), and the rounded forms lost that point: a difference against
// a constant and within a range, a constant side, and sums compared with each other. (The engine's
// enclosure of f0 is a double wide, and holds the rounded forms of other folds of these numbers;
// the range's own tests cover them.)
TEST(FloatModelSweep, AConstantFoldedInTheLinearFormKeepsTheExactPoint) {
  // Nodes 0..6: 0.1, f0, 0.1 - f0 (1 at x1 = 1), x0, x2, 1, 0.2; at the point x0 = x2 = 0.
  const std::vector<Node> head = {{Op::Const, 0.1, 0, {}, {}}, {Op::Float, 0, 0, {}, {}}, {Op::Minus, 0, 0, {0, 1}, {}},
                                  {Op::Int, 0, 0, {}, {}},     {Op::Int, 0, 2, {}, {}},   {Op::Const, 1, 0, {}, {}},
                                  {Op::Const, 0.2, 0, {}, {}}};
  // Nodes 7 on.
  const std::vector<ExactPointCase> cases = {
      // 1 - (0.1 - f0) against 0, and within -1..0.
      {{{Op::Minus, 0, 0, {5, 2}, {}}}, 7, -1, Cmp::Eq, 0},
      {{{Op::Minus, 0, 0, {5, 2}, {}}}, 7, -1, Cmp::Le, 0},
      {{{Op::Minus, 0, 0, {5, 2}, {}}}, 7, -1, Cmp::In, -1, 0},
      // f0 against the constant 0.1 - 1.
      {{{Op::Minus, 0, 0, {0, 5}, {}}}, 1, 7, Cmp::Eq, 0},
      {{{Op::Minus, 0, 0, {0, 5}, {}}}, 7, 1, Cmp::Ge, 0},
      // (0.1 - f0) + 0.2 against (x0 + 1) + 0.2 (the left constant's double lies above 0.1 + 0.2,
      // the right one's below 1 + 0.2).
      {{{Op::Plus, 0, 0, {2, 6}, {}}, {Op::Plus, 0, 0, {3, 5}, {}}, {Op::Plus, 0, 0, {8, 6}, {}}}, 7, 9, Cmp::Eq, 0},
      {{{Op::Plus, 0, 0, {2, 6}, {}}, {Op::Plus, 0, 0, {3, 5}, {}}, {Op::Plus, 0, 0, {8, 6}, {}}}, 7, 9, Cmp::Le, 0},
  };
  checkTheExactPoint(head, cases);
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// (x0 - f0) / 3 >= 0.75 with f0 == 0.5 x1 + 0.25 holds at x0 = 2, x1 = -1 alone, where x0 - f0 is
// 2.25 (seed 21008513). The quotient is a product by the double 0.3333333333333333, below a third,
// so that 0.3333333333333333 (x0 - f0) lies below 0.75 there; with presolve the propagation fixed
// x0 and x1 and then failed, and the model was reported infeasible under every setting. The same
// within a range, for a product by the constant 1 / 3, quotients of the terms one by one and their
// sum, and a scaling whose product rounds (0.1 (3 x0 + f0)). Each row holds at one point, with
// x0 in -1..2 and f0 == 0.5 x1 + tie; where the long double of a part is rounded (x0 / 3), the
// reference reads an equal row whose parts it computes exactly.
TEST(FloatModelSweep, ACoefficientFoldedWithRoundingKeepsTheExactPoint) {
  // Nodes 0 and 1: x0, f0.
  const Node x0{Op::Int, 0, 0, {}, {}}, f0{Op::Float, 0, 0, {}, {}};
  auto divC = [](double c, int kid) { return Node{Op::DivC, c, 0, {kid}, {}}; };
  auto op = [](Op o, std::vector<int> kids, double c = 0) { return Node{o, c, 0, std::move(kids), {}}; };
  const std::vector<Node> third = {x0, f0, op(Op::Minus, {0, 1}), divC(3, 2)};
  struct Case {
    double tie;
    std::vector<Node> row, reference;  // the left sides last; no reference: the row
    Cmp cmp;
    double c, hi = 0;
  };
  const std::vector<Case> cases = {
      {0.25, third, {}, Cmp::Ge, 0.75},
      {0.25, third, {}, Cmp::Eq, 0.75},
      {0.25, third, {}, Cmp::In, 0.75, 1},
      // (x0 - f0) * (1 / 3).
      {0.25,
       {x0, f0, op(Op::Minus, {0, 1}), op(Op::Const, {}, 1), divC(3, 3), op(Op::Times, {2, 4})},
       third,
       Cmp::Ge,
       0.75},
      // x0 / 10 + f0 / 10 at x0 = 2, f0 = 0.5.
      {0.5,
       {x0, f0, divC(10, 0), divC(10, 1), op(Op::Plus, {2, 3})},
       {x0, f0, op(Op::Plus, {0, 1}), divC(10, 2)},
       Cmp::Eq,
       0.25},
      // 0.1 (3 x0 + f0) at x0 = 1, f0 = -1: 0.1 * 3 rounds to 0.30000000000000004.
      {-0.5, {x0, f0, op(Op::ScaleC, {0}, 3), op(Op::Plus, {2, 1}), op(Op::ScaleC, {3}, 0.1)}, {}, Cmp::Eq, 0.2},
      // x0 / 3 + x0 / 3 + f0 / 3 at x0 = 1, f0 = 0.25.
      {0.25,
       {x0, f0, divC(3, 0), divC(3, 1), op(Op::Sum, {2, 2, 3})},
       {x0, f0, op(Op::Plus, {0, 0}), op(Op::Plus, {2, 1}), divC(3, 3)},
       Cmp::Eq,
       0.75},
  };
  for (const Case& k : cases) {
    Model m;
    m.boxes = {{-1, 2}, {-1, 0}};
    m.floats = {{1, 0.5, k.tie, -Inf, 2}};
    Model reference = m;
    Row r = leafRow(k.row, k.cmp, k.c);
    r.hi = k.hi;
    m.rows.push_back(r);
    if (!k.reference.empty()) {
      r.nodes = k.reference;
      r.lhs = static_cast<int>(r.nodes.size()) - 1;
    }
    reference.rows.push_back(r);
    SCOPED_TRACE(describe(m));
    const Reference ref = enumerate(reference);
    ASSERT_TRUE(ref.decided);
    ASSERT_EQ(ref.solutions.size(), 1u);
    checkSettings(m, ref, &reference);
    if (::testing::Test::HasFailure()) return;
  }
  // The seed's model: its criterion makes every setting solve rather than enumerate.
  checkSeeds({21008513});
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// Quadratic cells, non-linear parts and nested factors scaled by a rounded factor hold at the
// point where the row is exact: (x0 x1 + f0) / 10 is 0 at x0 = x1 = -1, f0 = -1, but
// 0.1 x0 x1 + 0.1 f0 less what 1 / 10 rounds away from f0's coefficient alone lay above 0;
// (abs(f0) + f0) / 3 is 0 wherever f0 <= 0, and the product of abs(f0) by 0.3333333333333333
// kept no error; 0.1 (3 abs(f0) + x0) is 0.2 at x0 = -1, f0 = -1, and 0.1 (3 abs(f0)) folded into
// 0.30000000000000004 abs(f0). So for products by the constant 1 / 3 (its own rounding kept) and
// a quotient's factor folded into another (2 (abs(f0) / 3) is not 0.6666666666666666 abs(f0)).
// Under every setting the solutions are the enumeration's.
TEST(FloatModelSweep, QuadraticAndNonLinearPartsScaledWithRoundingKeepTheExactPoint) {
  // Nodes 0 to 2: x0, x1, f0, with f0 == 0.5 x1 - 0.5.
  const Node x0{Op::Int, 0, 0, {}, {}}, x1{Op::Int, 0, 1, {}, {}}, f0{Op::Float, 0, 0, {}, {}};
  auto op = [](Op o, std::vector<int> kids, double c = 0) { return Node{o, c, 0, std::move(kids), {}}; };
  const std::vector<Node> quadratic = {x0, x1, f0, op(Op::Times, {0, 1}), op(Op::Plus, {3, 2}), op(Op::DivC, {4}, 10)};
  const std::vector<Node> absolute = {x0, x1, f0, op(Op::Abs, {2}), op(Op::Plus, {3, 2}), op(Op::DivC, {4}, 3)};
  const std::vector<Node> nested = {
      x0, x1, f0, op(Op::Abs, {2}), op(Op::ScaleC, {3}, 3), op(Op::Plus, {4, 0}), op(Op::ScaleC, {5}, 0.1)};
  // Products by the constant 1 / 3, which carries what its quotient rounded away: (x0 x1) (1 / 3)
  // + f0 / 3 and (abs(f0) + f0) (1 / 3); the reference reads the quotients by 3.
  const Node third = op(Op::DivC, {3}, 3);
  const std::vector<Node> cellByThird = {x0,
                                         x1,
                                         f0,
                                         op(Op::Const, {}, 1),
                                         third,
                                         op(Op::Times, {0, 1}),
                                         op(Op::Times, {5, 4}),
                                         op(Op::DivC, {2}, 3),
                                         op(Op::Plus, {6, 7})};
  const std::vector<Node> cellReference = {
      x0, x1, f0, op(Op::Times, {0, 1}), op(Op::Plus, {3, 2}), op(Op::DivC, {4}, 3)};
  const std::vector<Node> partByThird = {
      x0, x1, f0, op(Op::Const, {}, 1), third, op(Op::Abs, {2}), op(Op::Plus, {5, 2}), op(Op::Times, {6, 4})};
  // A quotient's factor folded: 2 (abs(f0) / 3) against 2 (x0 / 3), 0 at x0 = 1, f0 = -1.
  const std::vector<Node> quotientFactor = {x0,
                                            x1,
                                            f0,
                                            op(Op::Abs, {2}),
                                            op(Op::DivC, {3}, 3),
                                            op(Op::ScaleC, {4}, 2),
                                            op(Op::DivC, {0}, 3),
                                            op(Op::ScaleC, {6}, 2),
                                            op(Op::Minus, {5, 7})};
  const std::vector<Node> quotientReference = {
      x0, x1, f0, op(Op::Abs, {2}), op(Op::Minus, {3, 0}), op(Op::ScaleC, {4}, 2), op(Op::DivC, {5}, 3)};
  struct Case {
    const std::vector<Node>& row;
    const std::vector<Node>* reference;  // null: the row
    Cmp cmp;
    double c;
    Values point;  // a solution where the row holds exactly
  };
  const Case cases[] = {
      {quadratic, nullptr, Cmp::Eq, 0, {-1, -1}},
      {quadratic, nullptr, Cmp::Le, 0, {-1, -1}},
      {absolute, nullptr, Cmp::Eq, 0, {2, -1}},
      {absolute, nullptr, Cmp::Ge, 0, {0, 0}},
      {nested, nullptr, Cmp::Eq, 0.2, {-1, -1}},
      {nested, nullptr, Cmp::Le, 0.2, {-1, -1}},
      {cellByThird, &cellReference, Cmp::Eq, 0, {-1, -1}},
      {partByThird, &absolute, Cmp::Eq, 0, {2, -1}},
      {quotientFactor, &quotientReference, Cmp::Eq, 0, {1, -1}},
  };
  for (const Case& k : cases) {
    Model m;
    m.boxes = {{-1, 2}, {-1, 0}};
    m.floats = {{1, 0.5, -0.5, -Inf, Inf}};
    Model reference = m;
    m.rows.push_back(leafRow(k.row, k.cmp, k.c));
    reference.rows.push_back(leafRow(k.reference ? *k.reference : k.row, k.cmp, k.c));
    SCOPED_TRACE(describe(m));
    const Reference ref = enumerate(reference);
    ASSERT_TRUE(ref.decided);
    ASSERT_EQ(ref.solutions.count(k.point), 1u);
    checkSettings(m, ref, &reference);
    if (::testing::Test::HasFailure()) return;
  }
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// maximise f0 - f1 with f0 == 1e300 x1 + 0.25 and f1 == 1e300 x1 - 1 (seed 20169533): 1.25 exactly,
// but the engine holds f0 and f1 within a rounding step of 1e300 and reported 2.97e284, a value of
// its enclosure of the difference, as the objective's value.
TEST(FloatModelSweep, TheValueOfACriterionCancellingFarLargerTermsIsKnownWithinTheirRounding) {
  checkSeeds({20169533});
}

// cube(f0) / sq(f0) >= 1 with f0 == -1.5 x1 + 1e-300 (seed 20264330): at x1 = 0 the quotient is
// exactly 1e-300, but both of its operands lie below the doubles, where the engine holds them as
// [0, a subnormal step]: the quotient's enclosure reaches past 1, and the depth-first search with
// presolve reported that point as a solution. The reference leaves such a point undecided (the
// seed now draws the row's constant as 2: it is drawn from the reference's value at a point).
TEST(FloatModelSweep, AQuotientOfValuesBelowTheDoublesIsUndecided) {
  const Model m = draw(20264330);
  SCOPED_TRACE(describe(m));
  ASSERT_FALSE(enumerate(m).decided);
  // With f0's constant at 1e-100 both operands stay within the doubles: decided, and infeasible
  // under every setting.
  Model within = m;
  within.floats[0].b = 1e-100;
  SCOPED_TRACE(describe(within));
  const Reference ref = enumerate(within);
  ASSERT_TRUE(ref.decided);
  EXPECT_TRUE(ref.solutions.empty());
  checkSettings(within, ref);
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// max staticLex(abs(f0), f0 + 2.5), f0 == 1e300 x0 + 0.25, x0 in -2..-1 (seed 21107199: beside it
// x1 in 0..1, f1 == 0.1 x1 + 1e-300 and exp(3 x0) <= 1.0025). A restart worker's first solution at
// x0 = -2 spans a rounding step on abs(f0), its last one at the same point does not and comes out
// a few units of the last place worse on the second criterion. The master holds the first, better
// than the last by the values, so the workers' proofs of their last say nothing of it. The
// synchronized mode waited for another worker to prove it: the restart search on two and four
// workers and the automatic search on two ended unproved, and on four workers the automatic search,
// whose multi-point worker never ends by itself, did not end. Under every complete search, 1, 2 and
// 4 workers, both parallel modes and presolve on and off, the search ends proved on the optimum.
TEST(FloatModelSweep, AFarOutLexicographicCriterionEndsUnderTheParallelDefaults) {
  Model m;
  m.boxes = {{-2, -1}};
  m.floats = {{0, 1e300, 0.25, -Inf, Inf}};
  m.objective = -1;
  m.criteria.push_back(leafRow({{Op::Float, 0, 0, {}, {}}, {Op::Abs, 0, 0, {0}, {}}}, Cmp::Le, 0));
  m.criteria.push_back(
      leafRow({{Op::Float, 0, 0, {}, {}}, {Op::Const, -2.5, 0, {}, {}}, {Op::Minus, 0, 0, {0, 1}, {}}}, Cmp::Le, 0));
  SCOPED_TRACE(describe(m));
  const Reference ref = enumerate(m);
  ASSERT_TRUE(ref.decided);
  ASSERT_EQ(ref.solutions, (std::set<Values>{{-2}, {-1}}));
  for (KivInt type : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}, KivInt{ZovValueAuto}})
    for (KivInt workers : {1, 2, 4})
      for (KivInt mode : {-1, 1})
        for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}}) {
          const Setting s{type, workers, presolve};
          SCOPED_TRACE(describe(s) + ", ParallelMode " + std::to_string(mode));
          Built b;
          build(b, m);
          apply(b, s);
          b.cp.setParameterValue(ZovParamParallelMode, static_cast<KivNum>(mode));
          ASSERT_TRUE(b.cp.solve());
          EXPECT_EQ(b.cp.getStatus(), KivAlgorithm::Optimal) << "a complete search without limit ends proved";
          EXPECT_EQ(valuesOf(b), Values{-2});
          checkSolution(b, m, ref, true);
        }
  checkSeeds({21107199});
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// max staticLex(f0 / 1e-300, 0.1 + x1 + 3 + f0), f0 == 0.1 x0 + 0.25 (seed 21203069): the optimum is
// x0 = 1, x1 = 3, where the first criterion is about 3.5e299 and the second 6.45. The first
// criterion's enclosure at x0 = 1 spans several units of the last place and lies a little apart
// from one dive to the next. The restart search took x1 = 0 for an improvement on x1 = 1 because
// that dive held the first criterion a unit lower, and its cut at that value left out x1 = 3; the
// multi-point search proved x1 = 2 optimal with the cut at the value it saved; the parallel
// master turned the workers' better solutions away as no improvement. Each reported a worse
// solution as the optimum.
Model farLexicographicModel() {
  const Node f0{Op::Float, 0, 0, {}, {}};
  Model m;
  m.boxes = {{0, 1}, {0, 3}};
  m.floats = {{0, 0.1, 0.25, -Inf, Inf}};
  m.objective = -1;
  m.criteria.push_back(leafRow({f0, {Op::DivC, 1e-300, 0, {0}, {}}}, Cmp::Le, 0));
  m.criteria.push_back(leafRow({{Op::Const, 0.1, 0, {}, {}},
                                {Op::Int, 0, 1, {}, {}},
                                {Op::Plus, 0, 0, {0, 1}, {}},
                                {Op::Const, 3, 0, {}, {}},
                                {Op::Plus, 0, 0, {2, 3}, {}},
                                f0,
                                {Op::Plus, 0, 0, {4, 5}, {}}},
                               Cmp::Le, 0));
  return m;
}

struct ParallelSetting {
  Setting setting;
  KivInt mode;  // 0 synchronized, 1 opportunistic
};

// Every search type on 1, 2 and 4 workers in both parallel modes, presolve on and off; those the
// filter keeps.
void checkEveryParallelSetting(const Model& m, const std::function<bool(const ParallelSetting&)>& keep) {
  SCOPED_TRACE(describe(m));
  const Reference ref = enumerate(m);
  ASSERT_TRUE(ref.decided);
  for (KivInt type : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}, KivInt{ZovMultiPoint}, KivInt{ZovValueAuto}})
    for (KivInt workers : {1, 2, 4})
      for (KivInt mode : {0, 1})
        for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}}) {
          const ParallelSetting p{{type, workers, presolve}, mode};
          if ((workers == 1 && mode == 1) || !keep(p)) continue;
          SCOPED_TRACE(testing::Message() << describe(p.setting) << ", ParallelMode " << mode);
          Built b;
          build(b, m);
          b.cp.getImpl()->restoreParameterValue(ZovParamParallelMode, static_cast<double>(mode));
          check(b, m, ref, p.setting);
          if (::testing::Test::HasFailure()) return;
        }
}

bool opportunisticMultiPoint(const ParallelSetting& p) {
  return p.setting.searchType == ZovMultiPoint && p.setting.workers > 1 && p.mode == 1;
}

TEST(FloatModelSweep, ALaterCriterionUnderAFirstNear1e299IsOptimal) {
  const Model m = farLexicographicModel();
  const Reference ref = enumerate(m);
  ASSERT_EQ(ref.best.size(), 2u);
  EXPECT_NEAR(static_cast<double>(ref.best[1]), 6.45, 1e-12);
  EXPECT_FALSE(firstCriterionMayTieInexactly(m, ref, {1, 3}));
  checkEveryParallelSetting(m, [](const ParallelSetting& p) { return !opportunisticMultiPoint(p); });
  checkSeeds({21203069});
}

// A multi-point worker found x1 = 2 again and again, in dives that held the first criterion
// narrower each time, till it held a single value at the far end of the span; each tied with the
// best and replaced it. The proof of x1 = 2 cut at that value left out x1 = 3, and the worker's
// proof ended the search on x1 = 2. The opportunistic mode takes a new path on every run and came
// across it now and then.
TEST(FloatModelSweep, ALaterCriterionUnderAFirstNear1e299IsOptimalOnOpportunisticMultiPointWorkers) {
  checkEveryParallelSetting(farLexicographicModel(), opportunisticMultiPoint);
}

// The same path on two workers in the synchronized mode, which takes it with the random seed 389:
// the search ends proved, on x1 = 3.
TEST(FloatModelSweep, ALaterCriterionUnderAFirstNear1e299IsOptimalOnSynchronizedMultiPointWorkersWithRandomSeed389) {
  const Model m = farLexicographicModel();
  const Reference ref = enumerate(m);
  Built b;
  build(b, m);
  b.cp.getImpl()->restoreParameterValue(ZovParamParallelMode, 0);
  b.cp.setParameterValue(ZovParamRandomSeed, 389);
  check(b, m, ref, Setting{ZovMultiPoint, 2, ZovValueOff});
  EXPECT_EQ(b.cp.getStatus(), KivAlgorithm::Optimal);
  EXPECT_EQ(valuesOf(b), (Values{1, 3}));
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// log(x0^2 + 1e-300) - x1 / 0.1 <= -9.5, minimise (x1 + x0) / 1e-300 (seed 22265082): the optimum 0
// is at x0 = -1, x1 = 1 and at x0 = x1 = 0, where the objective's enclosure spans about a unit of
// the last place of 1e300 either side of 0. A worker's improving bound narrowed its enclosure to a
// point at the far end of that span; the master, restoring the worker's solution, set its objective
// to that point, outside the range the same integers gave it there: the restore failed, the
// worker's proof ended the search, and the model was reported infeasible.
TEST(FloatModelSweep, ARestoredSolutionKeepsItsObjectiveWhereTheWorkersEnclosureMissesTheMasters) {
  Model m;
  m.boxes = {{-1, 0}, {0, 2}, {0, 1}};
  m.floats = {{1, 0.1, 0, -2.5, 2}};
  m.rows.push_back(leafRow({{Op::Int, 0, 0, {}, {}},
                            {Op::Log, 1e-300, 0, {0}, {}},
                            {Op::Int, 0, 1, {}, {}},
                            {Op::DivC, 0.1, 0, {2}, {}},
                            {Op::Minus, 0, 0, {1, 3}, {}}},
                           Cmp::Le, -9.5));
  m.objective = 1;
  m.criteria.push_back(leafRow(
      {{Op::Int, 0, 1, {}, {}}, {Op::Int, 0, 0, {}, {}}, {Op::Plus, 0, 0, {0, 1}, {}}, {Op::DivC, 1e-300, 0, {2}, {}}},
      Cmp::Le, 0));
  const Reference ref = enumerate(m);
  ASSERT_EQ(ref.best, std::vector<LD>{0});
  checkEveryParallelSetting(m, [](const ParallelSetting&) { return true; });
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// Every record of the workers' solutions is altered before the master takes it: x0 = 0, within
// its domain, where f0 = 0.5 x0 breaks f0 >= 0.5, so that each restore fails in the master. The
// model has solutions (x0 = 1 and 2): a worker's proof that ends the search leaves the master
// holding none of them, and the search ends stopped without its answer, not infeasible. No restore
// is traced as done.
struct EveryRecordAtZero final : ZovWorkerFaultsI {
  std::atomic<int> altered{0};
  void onRecord(ZovWorkerThread&, ZovSharedSolution& record) override {
    for (std::int64_t& v : record.storedSolution) v = 0;
    ++altered;
  }
};

struct InstalledFaults {
  explicit InstalledFaults(ZovWorkerFaultsI* faults) { ZovSetWorkerFaults(faults); }
  ~InstalledFaults() { ZovSetWorkerFaults(nullptr); }
  InstalledFaults(const InstalledFaults&) = delete;
  InstalledFaults& operator=(const InstalledFaults&) = delete;
};

TEST(FloatModelSweep, ASearchWhoseRestoresAllFailIsNoProofOfInfeasibility) {
  const Node f0{Op::Float, 0, 0, {}, {}};
  Model m;
  m.boxes = {{0, 2}};
  m.floats = {{0, 0.5, 0, -Inf, Inf}};
  m.rows.push_back(leafRow({f0}, Cmp::Ge, 0.5));
  m.objective = 1;
  m.criteria.push_back(leafRow({f0}, Cmp::Le, 0));
  ASSERT_EQ(enumerate(m).solutions, (std::set<Values>{{1}, {2}}));
  for (KivInt type : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}, KivInt{ZovMultiPoint}, KivInt{ZovValueAuto}})
    for (KivInt workers : {2, 4})
      for (KivInt mode : {0, 1})
        for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}}) {
          const Setting s{type, workers, presolve};
          SCOPED_TRACE(testing::Message() << describe(s) << ", ParallelMode " << mode);
          EveryRecordAtZero faults;
          const InstalledFaults installed(&faults);
          std::ostringstream out;
          Built b;
          build(b, m);
          apply(b, s);
          b.cp.getImpl()->setOut(out);
          b.cp.getImpl()->restoreParameterValue(ZovParamParallelMode, static_cast<double>(mode));
          b.cp.getImpl()->restoreParameterValue(ZovParamParallelTrace, 22);
          EXPECT_FALSE(b.cp.solve());
          EXPECT_EQ(b.cp.getStatus(), KivAlgorithm::Unknown) << "a feasible model reported infeasible" << out.str();
          EXPECT_GT(faults.altered.load(), 0);
          EXPECT_NE(out.str().find("[M] restores"), std::string::npos);
          EXPECT_EQ(out.str().find("[M] successfully restored"), std::string::npos);
          if (::testing::Test::HasFailure()) return;
        }
}
}  // namespace float_model_sweep

namespace float_model_sweep {
// 0.1 / 1e-300 folds to the integral double 1e299; compared with a constant, 1e299 - ceil(f0) moves
// it into the bounds: -ceil(f0) == -1e299, an integer expression over a float variable within
// [-2.5, 2] and a bound beyond the engine's integers that none of its values reaches. The model was
// refused ("Value ... is out of range"); it is answered: no solution.
TEST(FloatModelSweep, AFloatConstantMovedIntoTheBoundsOfAnIntegerExpressionBeyondTheIntegersIsAnswered) {
  struct Case {
    Op step;
    bool constantFirst;
    Cmp cmp;
  };
  const Case cases[] = {
      {Op::Ceil, true, Cmp::Eq}, {Op::Ceil, true, Cmp::Le}, {Op::Floor, false, Cmp::Ge}, {Op::Floor, false, Cmp::Eq}};
  for (const Case& c : cases) {
    Model m;
    m.boxes = {{0, 2}, {0, 1}};
    m.floats = {{0, 0.5, -1, -2.5, 2}};
    Row r = leafRow({{Op::Const, 0.1, 0, {}, {}},
                     {Op::DivC, 1e-300, 0, {0}, {}},
                     {Op::Float, 0, 0, {}, {}},
                     {c.step, 0, 0, {2}, {}},
                     {Op::Minus, 0, 0, c.constantFirst ? std::vector<int>{1, 3} : std::vector<int>{3, 1}, {}}},
                    c.cmp, 3);
    m.rows.push_back(r);
    m.rows.push_back(leafRow({{Op::Int, 0, 1, {}, {}}}, Cmp::Le, 1));
    ASSERT_TRUE(enumerate(m).solutions.empty());
    checkAll(m);
    if (::testing::Test::HasFailure()) return;
  }
  checkSeeds({22591190});
}
}  // namespace float_model_sweep
