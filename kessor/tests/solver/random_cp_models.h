// Small random CP models written through the modelling layer: mixed-sign linear rows, counts,
// all-different, element with indexes out of range, tables, distribute, sequence, pack, inverse,
// lex, expressions with divisions and remainders, and logic over them; their meaning on an
// assignment, the enumeration of every assignment of their boxes, and their building on a solver.
#pragma once

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>
#include "kiv/all_diff.h"
#include "kiv/array_constraints.h"
#include "kiv/array_functions.h"
#include "kiv/global_constraints.h"
#include "kiv/int_tuple_set.h"
#include "kiv/modelling.h"
#include "kiv/numeric_functions.h"
#include "kiv/value_array_expr.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace random_cp_models {

using Values = std::vector<std::int64_t>;

enum class Kind {
  Linear,
  Count,
  AllDiff,
  Element,
  VarElement,
  Table,
  ForbiddenTable,
  NotEqual,
  Distribute,
  AllMinDistance,
  Sequence,
  Pack,
  Inverse,
  Lex,
  Expression,
  Logic
};
enum class Sense { Le, Ge, Eq, Range };

struct Term {
  double coef;
  int var;
};

// A node of an integer expression. Sum: the kids times the coefficients of array, plus value;
// Product, Div, Mod: the first kid by the second; DivByConst, ModByConst: the kid by value;
// ConstDiv, ConstMod: value by the kid; Element: array at the kid; VarElement: the kid after the
// first at the first; Truth: the truth value (0 or 1) of the constraint's sub-constraint value;
// Count: how many kids take value; Var: the variable value.
enum class Op {
  Var,
  Sum,
  Product,
  Div,
  DivByConst,
  ConstDiv,
  Mod,
  ModByConst,
  ConstMod,
  Abs,
  Min,
  Max,
  Element,
  VarElement,
  Truth,
  Count,
  CountDifferent
};

struct Node {
  Op op = Op::Var;
  std::int64_t value = 0;
  std::vector<int> kids;  // indexes of earlier nodes; a node may be the kid of several
  std::vector<std::int64_t> array;
};

// One constraint of a generated model; which fields count depends on the kind.
struct Constraint {
  Kind kind = Kind::Linear;
  // linear: the row; count, all-different, table, distribute, sequence, min distance: the
  // variables; pack: the bin of each item; inverse: f; lex: the smaller array
  std::vector<Term> terms;
  Sense sense = Sense::Le;
  // linear: lo <= row <= hi (one side for Le, Ge; both equal for Eq); sequence: the least and
  // greatest count per window; expression: the bounds of its last node
  double lo = 0, hi = 0;
  // count: the value counted; element: the result variable; min distance: the distance; pack: the
  // variable of the used bins' number (-1: none); logic: 0 and, 1 or, 2 implication, 3 negation
  std::int64_t value = 0;
  std::vector<std::int64_t> array;                // element: the values; distribute, sequence: the values; pack: sizes
  std::vector<std::vector<std::int64_t>> tuples;  // table
  int index = 0;                                  // element: the index variable; sequence: the window width
  std::vector<Term> second;                       // distribute, sequence: the cards; pack: loads; inverse: invf; lex
  std::vector<Node> nodes;                        // expression: its nodes, the last one the root
  std::vector<Constraint> subs;                   // logic and truth values: the constraints combined
};

struct Model {
  std::vector<std::pair<std::int64_t, std::int64_t>> boxes;
  std::vector<Constraint> constraints;
  int objective = 0;  // 0: none, 1: minimise, -1: maximise
  std::vector<Term> cost;
  int costKind = 0;  // 0: the linear cost; 1: the largest, 2: the smallest of the cost's variables
};

inline double rowValue(const std::vector<Term>& terms, const Values& x) {
  double s = 0;
  for (const Term& t : terms) s += t.coef * static_cast<double>(x[static_cast<std::size_t>(t.var)]);
  return s;
}

using Maybe = std::optional<std::int64_t>;

inline std::optional<bool> truth(const Constraint& c, const Values& x);

// The value of a node; none where a division by zero, an element outside its array or a
// constraint without truth value lies below it (the model holds nowhere such a value is taken).
inline Maybe evaluate(const Constraint& c, int i, const Values& x) {
  const Node& n = c.nodes[static_cast<std::size_t>(i)];
  // A term times zero is zero where the term has a value: its conditions stay.
  if (n.op == Op::Sum) {
    std::int64_t s = n.value;
    for (std::size_t j = 0; j < n.kids.size(); ++j) {
      const Maybe v = evaluate(c, n.kids[j], x);
      if (!v) return std::nullopt;
      s += n.array[j] * *v;
    }
    return s;
  }
  std::vector<std::int64_t> k;
  for (int kid : n.kids) {
    const Maybe v = evaluate(c, kid, x);
    if (!v) return std::nullopt;
    k.push_back(*v);
  }
  switch (n.op) {
    case Op::Var:
      return x[static_cast<std::size_t>(n.value)];
    case Op::Sum:
      break;
    case Op::Product:
      return k[0] * k[1];
    case Op::Div:
      return k[1] == 0 ? Maybe() : Maybe(k[0] / k[1]);
    case Op::DivByConst:
      return k[0] / n.value;
    case Op::ConstDiv:
      return k[0] == 0 ? Maybe() : Maybe(n.value / k[0]);
    case Op::Mod:
      return k[1] == 0 ? Maybe() : Maybe(k[0] % k[1]);
    case Op::ModByConst:
      return k[0] % n.value;
    case Op::ConstMod:
      return k[0] == 0 ? Maybe() : Maybe(n.value % k[0]);
    case Op::Abs:
      return std::abs(k[0]);
    case Op::Min:
      return *std::min_element(k.begin(), k.end());
    case Op::Max:
      return *std::max_element(k.begin(), k.end());
    case Op::Element:
      return k[0] < 0 || k[0] >= static_cast<std::int64_t>(n.array.size())
                 ? Maybe()
                 : Maybe(n.array[static_cast<std::size_t>(k[0])]);
    case Op::VarElement:
      return k[0] < 0 || k[0] >= static_cast<std::int64_t>(k.size()) - 1 ? Maybe()
                                                                         : Maybe(k[static_cast<std::size_t>(k[0]) + 1]);
    case Op::Truth: {
      const std::optional<bool> t = truth(c.subs[static_cast<std::size_t>(n.value)], x);
      return t ? Maybe(*t ? 1 : 0) : Maybe();
    }
    case Op::Count:
      return std::count(k.begin(), k.end(), n.value);
    case Op::CountDifferent:
      return static_cast<std::int64_t>(std::set<std::int64_t>(k.begin(), k.end()).size());
  }
  return std::nullopt;
}

inline bool holds(const Constraint& c, const Values& x);

// Whether the constraint holds, or none when a value below it has none.
inline std::optional<bool> truth(const Constraint& c, const Values& x) {
  if (c.kind == Kind::Expression) {
    const Maybe v = evaluate(c, static_cast<int>(c.nodes.size()) - 1, x);
    if (!v) return std::nullopt;
    return static_cast<double>(*v) >= c.lo && static_cast<double>(*v) <= c.hi;
  }
  if (c.kind != Kind::Logic) return holds(c, x);
  const std::optional<bool> a = truth(c.subs[0], x);
  if (!a) return std::nullopt;
  if (c.value == 3) return !*a;
  const std::optional<bool> b = truth(c.subs[1], x);
  if (!b) return std::nullopt;
  return c.value == 0 ? *a && *b : c.value == 1 ? *a || *b : !*a || *b;
}

inline bool holds(const Constraint& c, const Values& x) {
  auto at = [&](int v) { return x[static_cast<std::size_t>(v)]; };
  auto values = [&](const std::vector<Term>& vars) {
    Values out;
    for (const Term& t : vars) out.push_back(at(t.var));
    return out;
  };
  switch (c.kind) {
    case Kind::Expression:
    case Kind::Logic: {
      const std::optional<bool> t = truth(c, x);
      return t && *t;
    }
    case Kind::Distribute:
      for (std::size_t j = 0; j < c.second.size(); ++j) {
        std::int64_t n = 0;
        for (const Term& t : c.terms) n += at(t.var) == c.array[j];
        if (n != at(c.second[j].var)) return false;
      }
      return true;
    case Kind::AllMinDistance:
      for (std::size_t i = 0; i < c.terms.size(); ++i)
        for (std::size_t j = i + 1; j < c.terms.size(); ++j)
          if (std::abs(at(c.terms[i].var) - at(c.terms[j].var)) < c.value) return false;
      return true;
    case Kind::Sequence: {
      const Values v = values(c.terms);
      const std::int64_t n = static_cast<std::int64_t>(v.size()), w = c.index;
      auto counted = [&](std::int64_t from, std::int64_t to) {
        std::int64_t k = 0;
        for (std::int64_t i = from; i < to; ++i)
          k += std::find(c.array.begin(), c.array.end(), v[static_cast<std::size_t>(i)]) != c.array.end();
        return static_cast<double>(k);
      };
      // Every window of w variables; shorter arrays count as a window whose other places lie
      // outside.
      if (n < w) {
        if (counted(0, n) < c.lo - static_cast<double>(w - n) || counted(0, n) > c.hi) return false;
      }
      for (std::int64_t i = 0; i + w <= n; ++i)
        if (counted(i, i + w) < c.lo || counted(i, i + w) > c.hi) return false;
      for (std::size_t j = 0; j < c.second.size(); ++j)
        if (std::count(v.begin(), v.end(), c.array[j]) != at(c.second[j].var)) return false;
      return true;
    }
    case Kind::Pack: {
      const Values where = values(c.terms), loads = values(c.second);
      const std::int64_t bins = static_cast<std::int64_t>(loads.size());
      Values load(loads.size(), 0);
      std::vector<bool> used(loads.size(), false);
      for (std::size_t i = 0; i < where.size(); ++i) {
        if (where[i] < 0 || where[i] >= bins) return false;
        load[static_cast<std::size_t>(where[i])] += c.array[i];
        used[static_cast<std::size_t>(where[i])] = true;
      }
      if (load != loads) return false;
      return c.value < 0 || at(static_cast<int>(c.value)) == std::count(used.begin(), used.end(), true);
    }
    case Kind::Inverse: {
      const Values f = values(c.terms), inv = values(c.second);
      const auto n = static_cast<std::int64_t>(f.size()), m = static_cast<std::int64_t>(inv.size());
      for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t j = f[static_cast<std::size_t>(i)];
        if (j < 0 || j >= m || inv[static_cast<std::size_t>(j)] != i) return false;
      }
      for (std::int64_t j = 0; j < m; ++j) {
        const std::int64_t i = inv[static_cast<std::size_t>(j)];
        if (i < 0 || i >= n || f[static_cast<std::size_t>(i)] != j) return false;
      }
      return true;
    }
    case Kind::Lex:
      return values(c.terms) <= values(c.second);
    case Kind::Linear: {
      const double s = rowValue(c.terms, x);
      return s >= c.lo && s <= c.hi;
    }
    case Kind::Count: {
      std::int64_t n = 0;
      for (const Term& t : c.terms) n += at(t.var) == c.value;
      return static_cast<double>(n) >= c.lo && static_cast<double>(n) <= c.hi;
    }
    case Kind::NotEqual:
      return at(c.index) != c.value;
    case Kind::AllDiff: {
      std::set<std::int64_t> seen;
      for (const Term& t : c.terms)
        if (!seen.insert(at(t.var)).second) return false;
      return true;
    }
    case Kind::Element:
    case Kind::VarElement: {
      const std::int64_t i = at(c.index);
      const std::int64_t size = c.kind == Kind::Element ? static_cast<std::int64_t>(c.array.size())
                                                        : static_cast<std::int64_t>(c.terms.size());
      if (i < 0 || i >= size) return false;
      const std::int64_t picked =
          c.kind == Kind::Element ? c.array[static_cast<std::size_t>(i)] : at(c.terms[static_cast<std::size_t>(i)].var);
      return picked == at(static_cast<int>(c.value));
    }
    case Kind::Table:
    case Kind::ForbiddenTable: {
      Values t;
      for (const Term& v : c.terms) t.push_back(at(v.var));
      const bool in = std::find(c.tuples.begin(), c.tuples.end(), t) != c.tuples.end();
      return c.kind == Kind::Table ? in : !in;
    }
  }
  return false;
}

inline std::string broken(const Model& m, const Values& x) {
  std::ostringstream os;
  os << "values";
  for (std::int64_t v : x) os << " " << v;
  os << "; broken:";
  for (std::size_t i = 0; i < m.constraints.size(); ++i)
    if (!holds(m.constraints[i], x)) os << " " << i;
  return os.str();
}

inline double costOf(const Model& m, const Values& x) {
  if (m.costKind == 0) return rowValue(m.cost, x);
  double best = 0;
  for (std::size_t i = 0; i < m.cost.size(); ++i) {
    const double v = static_cast<double>(x[static_cast<std::size_t>(m.cost[i].var)]);
    if (i == 0 || (m.costKind == 1 ? v > best : v < best)) best = v;
  }
  return best;
}

inline bool feasible(const Model& m, const Values& x) {
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i] < m.boxes[i].first || x[i] > m.boxes[i].second) return false;
  for (const Constraint& c : m.constraints)
    if (!holds(c, x)) return false;
  return true;
}

// Every solution of the model, and the best cost among them.
struct Reference {
  std::set<Values> solutions;
  double best = 0;
};

// Calls the visitor with every assignment of the model's boxes until it answers false.
template <class Visit>
void forEachAssignment(const Model& m, Visit&& visit) {
  Values x(m.boxes.size());
  bool going = true;
  auto walk = [&](auto&& self, std::size_t i) -> void {
    if (!going) return;
    if (i == x.size()) {
      going = visit(x);
      return;
    }
    for (std::int64_t v = m.boxes[i].first; v <= m.boxes[i].second; ++v) {
      x[i] = v;
      self(self, i + 1);
    }
  };
  walk(walk, 0);
}

inline Reference enumerate(const Model& m) {
  Reference r;
  bool any = false;
  forEachAssignment(m, [&](const Values& x) {
    if (!feasible(m, x)) return true;
    r.solutions.insert(x);
    if (m.objective != 0) {
      const double c = costOf(m, x);
      if (!any || c * m.objective < r.best * m.objective) r.best = c;
      any = true;
    }
    return true;
  });
  return r;
}

// ---- generation ---------------------------------------------------------------------------------

struct Gen {
  std::mt19937_64 rng;
  explicit Gen(std::uint64_t seed) : rng(seed) {}
  std::int64_t in(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  bool chance(int percent) { return in(0, 99) < percent; }
};

// A coefficient of the row's family: small integers, large ones near the exact path's limits,
// multiples of a quarter, or a sign.
inline double coefficient(Gen& g, int family) {
  const double sign = g.chance(50) ? 1 : -1;
  switch (family) {
    case 0:
      return sign * static_cast<double>(g.in(1, 4));
    case 1: {
      static const std::int64_t large[] = {(1LL << 29) - 1, 1LL << 29, (1LL << 30) - 3, 1LL << 30, 715827882, 3};
      return sign * static_cast<double>(large[g.in(0, 5)]);
    }
    case 2:
      return sign * static_cast<double>(g.in(1, 11)) / 4;
    default:
      return sign;
  }
}

inline Values randomPoint(Gen& g, const Model& m) {
  Values x;
  for (const auto& [lo, hi] : m.boxes) x.push_back(g.in(lo, hi));
  return x;
}

inline int randomVar(Gen& g, const Model& m) {
  return static_cast<int>(g.in(0, static_cast<std::int64_t>(m.boxes.size()) - 1));
}

inline std::vector<Term> distinctVars(Gen& g, const Model& m, int count) {
  std::vector<int> all;
  for (int i = 0; i < static_cast<int>(m.boxes.size()); ++i) all.push_back(i);
  std::shuffle(all.begin(), all.end(), g.rng);
  std::vector<Term> out;
  for (int i = 0; i < count && i < static_cast<int>(all.size()); ++i)
    out.push_back({1, all[static_cast<std::size_t>(i)]});
  return out;
}

inline Constraint linearRow(Gen& g, const Model& m) {
  Constraint c;
  // Families 3 and 4 are sums of signs, 4 long ones about the size limit of their propagator.
  // Large coefficients go with small bounds only, so that every value stays exact in a double.
  std::vector<int> small;
  for (int v = 0; v < static_cast<int>(m.boxes.size()); ++v)
    if (std::max(std::abs(m.boxes[static_cast<std::size_t>(v)].first),
                 std::abs(m.boxes[static_cast<std::size_t>(v)].second)) <= 4)
      small.push_back(v);
  int family = static_cast<int>(g.in(0, 4));
  if (family == 1 && small.empty()) family = 0;
  const int n = static_cast<int>(family == 4 ? g.in(15, 21) : g.in(1, family == 3 ? 7 : 5));
  for (int i = 0; i < n; ++i) {
    const int v = family == 1 ? small[static_cast<std::size_t>(g.in(0, static_cast<std::int64_t>(small.size()) - 1))]
                              : randomVar(g, m);
    c.terms.push_back({coefficient(g, family), v});
    // A variable beside its opposite, or repeated.
    if (g.chance(15)) c.terms.push_back({-c.terms.back().coef, v});
    if (g.chance(10)) c.terms.push_back({c.terms.back().coef, v});
  }
  // Sides around the row's value at a random point, so that rows are often tight.
  const double at = rowValue(c.terms, randomPoint(g, m));
  double scale = 1;
  for (const Term& t : c.terms) scale = std::max(scale, std::abs(t.coef));
  const double jitter = family == 2 ? static_cast<double>(g.in(-3, 3)) / 4 : static_cast<double>(g.in(-1, 1));
  double rhs = at + (family == 1 && g.chance(50) ? jitter * scale : jitter);
  // A fractional side of an integer row.
  if (family != 2 && g.chance(10)) rhs += g.chance(50) ? 0.5 : -0.5;
  c.sense = static_cast<Sense>(g.in(0, 3));
  const double inf = 1e30;
  switch (c.sense) {
    case Sense::Le:
      c.lo = -inf, c.hi = rhs;
      break;
    case Sense::Ge:
      c.lo = rhs, c.hi = inf;
      break;
    case Sense::Eq:
      c.lo = c.hi = at;
      break;
    case Sense::Range:
      c.lo = rhs - static_cast<double>(g.in(0, 2)) * (family == 1 ? scale : 1),
      c.hi = rhs + static_cast<double>(g.in(0, 2));
      break;
  }
  return c;
}

// The expression constraint lo <= root <= hi over the nodes, the last one the root.
inline Constraint expressionOf(std::vector<Node> nodes, double lo, double hi) {
  Constraint c;
  c.kind = Kind::Expression;
  c.nodes = std::move(nodes);
  c.lo = lo;
  c.hi = hi;
  return c;
}

// x == y + 1 and y == |x| + 1 over [-r, r] each, which have no common solution: over a wide box
// their bounds reasoning moves a bound by one a round, and no linear row sees through |x|.
inline Model shiftAndAbsolute(std::int64_t r) {
  Constraint shift;
  shift.terms = {{1, 0}, {-1, 1}};
  shift.sense = Sense::Eq;
  shift.lo = 1;
  shift.hi = 1;
  Constraint absolute;
  absolute.kind = Kind::Expression;
  absolute.nodes = {{Op::Var, 0, {}, {}}, {Op::Abs, 0, {0}, {}}, {Op::Var, 1, {}, {}}, {Op::Sum, 0, {2, 1}, {1, -1}}};
  absolute.lo = 1;
  absolute.hi = 1;
  Model m;
  m.boxes = {{-r, r}, {-r, r}};
  m.constraints = {shift, absolute};
  return m;
}

// x != v for a value of x's box.
inline Constraint notEqual(Gen& g, const Model& m) {
  Constraint c;
  c.kind = Kind::NotEqual;
  c.index = randomVar(g, m);
  const auto& box = m.boxes[static_cast<std::size_t>(c.index)];
  c.value = g.in(box.first, box.second);
  return c;
}

inline Constraint randomConstraint(Gen& g, const Model& m) {
  const std::int64_t pick = g.in(0, 99);
  const int n = static_cast<int>(m.boxes.size());
  Constraint c;
  if (pick < 50) return linearRow(g, m);
  if (pick < 55) return notEqual(g, m);
  if (pick < 60) {
    c.kind = Kind::Count;
    c.terms = distinctVars(g, m, static_cast<int>(g.in(2, n)));
    c.value = g.in(-1, 2);
    c.sense = static_cast<Sense>(g.in(0, 2));
    const double k = static_cast<double>(g.in(0, 2));
    c.lo = c.sense == Sense::Le ? -1e30 : k;
    c.hi = c.sense == Sense::Ge ? 1e30 : k;
    return c;
  }
  if (pick < 70) {
    c.kind = Kind::AllDiff;
    c.terms = distinctVars(g, m, static_cast<int>(g.in(2, std::min(n, 4))));
    return c;
  }
  if (pick < 85) {
    c.kind = g.chance(60) ? Kind::Element : Kind::VarElement;
    std::vector<Term> two = distinctVars(g, m, 2);
    c.index = two[0].var;
    c.value = two[1].var;
    const std::int64_t size = g.in(1, 4);
    if (c.kind == Kind::Element)
      for (std::int64_t i = 0; i < size; ++i) c.array.push_back(g.in(-2, 3));
    else
      for (std::int64_t i = 0; i < size; ++i) c.terms.push_back({1, randomVar(g, m)});
    return c;
  }
  c.kind = g.chance(70) ? Kind::Table : Kind::ForbiddenTable;
  c.terms = distinctVars(g, m, static_cast<int>(g.in(2, std::min(n, 3))));
  const std::int64_t count = g.in(1, 8);
  for (std::int64_t i = 0; i < count; ++i) {
    Values t;
    for (const Term& v : c.terms) {
      const auto& box = m.boxes[static_cast<std::size_t>(v.var)];
      t.push_back(g.in(box.first - 1, box.second));
    }
    c.tuples.push_back(t);
  }
  return c;
}

// Whether a row takes a value just outside its sides, within the relative margin by which the
// solver relaxes the sides of rows it does not keep exact (fractional coefficients or sides, large
// totals): a value there may be taken either way.
inline bool withinRelaxation(const Model& m, const Constraint& c) {
  if (c.kind != Kind::Linear) return false;
  auto margin = [](double side) { return 1e-9 * std::max(1.0, std::abs(side)); };
  bool found = false;
  forEachAssignment(m, [&](const Values& x) {
    const double v = rowValue(c.terms, x);
    found = (v > c.hi && v <= c.hi + margin(c.hi)) || (v < c.lo && v >= c.lo - margin(c.lo));
    return !found;
  });
  return found;
}

// ---- models with the global constraints, expressions and logic ----------------------------------

inline std::vector<std::int64_t> distinctValues(Gen& g, int count, std::int64_t lo, std::int64_t hi) {
  std::vector<std::int64_t> all;
  for (std::int64_t v = lo; v <= hi; ++v) all.push_back(v);
  std::shuffle(all.begin(), all.end(), g.rng);
  all.resize(static_cast<std::size_t>(std::min<std::int64_t>(count, hi - lo + 1)));
  return all;
}

// Two groups of the model's variables, drawn apart when there are enough of them.
inline std::pair<std::vector<Term>, std::vector<Term>> twoGroups(Gen& g, const Model& m, int first, int second) {
  std::vector<Term> a = distinctVars(g, m, first + second);
  if (static_cast<int>(a.size()) < first + second) {
    std::vector<Term> b = distinctVars(g, m, second);
    a.resize(static_cast<std::size_t>(std::min<int>(first, static_cast<int>(a.size()))));
    return {a, b};
  }
  std::vector<Term> b(a.begin() + first, a.end());
  a.resize(static_cast<std::size_t>(first));
  return {a, b};
}

inline Constraint richConstraint(Gen& g, const Model& m, int depth);

// A small integer row lo <= sum <= hi over one to three variables, about the value at a point.
inline Constraint smallRow(Gen& g, const Model& m) {
  Constraint c;
  const int n = static_cast<int>(g.in(1, 3));
  for (int i = 0; i < n; ++i)
    c.terms.push_back({static_cast<double>(g.in(1, 3) * (g.chance(50) ? 1 : -1)), randomVar(g, m)});
  const double at = rowValue(c.terms, randomPoint(g, m)) + static_cast<double>(g.in(-1, 1));
  c.sense = static_cast<Sense>(g.in(0, 3));
  c.lo = c.sense == Sense::Le ? -1e30 : at;
  c.hi = c.sense == Sense::Ge ? 1e30 : c.sense == Sense::Range ? at + static_cast<double>(g.in(0, 2)) : at;
  return c;
}

// A random node of c's expression (drawn again from the nodes made already now and then, so that
// a sub-expression serves twice); its index.
inline int randomNode(Gen& g, const Model& m, Constraint& c, int depth) {
  auto add = [&](Node n) {
    c.nodes.push_back(std::move(n));
    return static_cast<int>(c.nodes.size()) - 1;
  };
  if (!c.nodes.empty() && g.chance(12)) return static_cast<int>(g.in(0, static_cast<std::int64_t>(c.nodes.size()) - 1));
  if (depth >= 3 || g.chance(depth == 0 ? 5 : 35)) return add({Op::Var, randomVar(g, m), {}, {}});
  auto nonZero = [&](std::int64_t lo, std::int64_t hi) {
    std::int64_t v = g.in(lo, hi - 1);
    return v >= 0 ? v + 1 : v;
  };
  Node n;
  n.op = static_cast<Op>(g.in(1, static_cast<int>(Op::CountDifferent)));
  switch (n.op) {
    case Op::Var:
      break;
    case Op::Sum:
      // Distinct terms (the sum of a term and its opposite is built as zero), now and then one times
      // zero (zero where the term has a value).
      for (std::int64_t i = 0, k = g.in(1, 3); i < k; ++i) {
        const int kid = randomNode(g, m, c, depth + 1);
        if (std::find(n.kids.begin(), n.kids.end(), kid) != n.kids.end()) continue;
        n.kids.push_back(kid);
        n.array.push_back(g.chance(10) ? 0 : nonZero(-3, 3));
      }
      n.value = g.in(-2, 2);
      break;
    case Op::Product:
    case Op::Div:
    case Op::Mod:
      n.kids = {randomNode(g, m, c, depth + 1), randomNode(g, m, c, depth + 1)};
      break;
    case Op::DivByConst:
    case Op::ModByConst:
      n.kids = {randomNode(g, m, c, depth + 1)};
      n.value = nonZero(-3, 3);
      break;
    case Op::ConstDiv:
    case Op::ConstMod:
      n.kids = {randomNode(g, m, c, depth + 1)};
      n.value = g.in(-7, 7);
      break;
    case Op::Abs:
      n.kids = {randomNode(g, m, c, depth + 1)};
      break;
    case Op::Min:
    case Op::Max:
    case Op::Count:
    case Op::CountDifferent:
      for (std::int64_t i = 0, k = g.in(1, 3); i < k; ++i) n.kids.push_back(randomNode(g, m, c, depth + 1));
      n.value = g.in(-1, 2);
      break;
    case Op::Element:
      n.kids = {randomNode(g, m, c, depth + 1)};
      for (std::int64_t i = 0, k = g.in(1, 4); i < k; ++i) n.array.push_back(g.in(-3, 3));
      break;
    case Op::VarElement:
      for (std::int64_t i = 0, k = g.in(2, 4); i < k; ++i) n.kids.push_back(randomNode(g, m, c, depth + 1));
      break;
    case Op::Truth:
      n.value = static_cast<std::int64_t>(c.subs.size());
      c.subs.push_back(richConstraint(g, m, depth + 1));
      break;
  }
  return add(std::move(n));
}

// Linear rows, expressions and logic combine into truth values and logic; below the top only
// these are drawn.
inline Constraint richConstraint(Gen& g, const Model& m, int depth) {
  const int n = static_cast<int>(m.boxes.size());
  const std::int64_t pick = depth > 0 ? g.in(70, 99) : g.in(0, 99);
  Constraint c;
  if (pick < 20) return randomConstraint(g, m);
  // The variables, one or two cards and their distinct counted values of a distribute or sequence.
  auto counted = [&](Kind kind, int leastVars) {
    c.kind = kind;
    const int cards = static_cast<int>(g.in(1, 2));
    std::tie(c.terms, c.second) =
        twoGroups(g, m, static_cast<int>(g.in(leastVars, std::max(leastVars, n - cards))), cards);
    c.array = distinctValues(g, static_cast<int>(c.second.size()), -1, 2);
    c.second.resize(c.array.size());
  };
  if (pick < 29) {
    counted(Kind::Distribute, 1);
    return c;
  }
  if (pick < 35) {
    c.kind = Kind::AllMinDistance;
    c.terms = distinctVars(g, m, static_cast<int>(g.in(2, std::min(n, 3))));
    c.value = g.in(0, 3);
    return c;
  }
  if (pick < 42) {
    counted(Kind::Sequence, 2);
    c.index = static_cast<int>(g.in(1, 3));
    c.lo = static_cast<double>(g.in(0, c.index));
    c.hi = static_cast<double>(g.in(static_cast<std::int64_t>(c.lo), c.index));
    return c;
  }
  if (pick < 50) {
    c.kind = Kind::Pack;
    const int bins = static_cast<int>(g.in(1, 3));
    std::tie(c.terms, c.second) = twoGroups(g, m, static_cast<int>(g.in(1, std::max(1, n - bins - 1))), bins);
    for (std::size_t i = 0; i < c.terms.size(); ++i) c.array.push_back(g.in(0, 3));
    c.value = g.chance(50) ? randomVar(g, m) : -1;
    return c;
  }
  if (pick < 56) {
    c.kind = Kind::Inverse;
    const int k = static_cast<int>(g.in(1, std::max(1, std::min(3, n / 2))));
    std::tie(c.terms, c.second) = twoGroups(g, m, k, g.chance(90) ? k : k + 1);
    return c;
  }
  if (pick < 62) {
    c.kind = Kind::Lex;
    const int k = static_cast<int>(g.in(1, 3));
    for (int i = 0; i < k; ++i) c.terms.push_back({1, randomVar(g, m)});
    for (int i = 0; i < k; ++i) c.second.push_back({1, randomVar(g, m)});
    return c;
  }
  if (pick < 70) return notEqual(g, m);
  if (pick < 80) return smallRow(g, m);
  if (pick < 92 || depth >= 2) {
    c.kind = Kind::Expression;
    randomNode(g, m, c, depth);
    // Bounds about the value at a point where it has one.
    Maybe at;
    for (int tries = 0; tries < 5 && !at; ++tries)
      at = evaluate(c, static_cast<int>(c.nodes.size()) - 1, randomPoint(g, m));
    const double v = static_cast<double>(at.value_or(0) + g.in(-1, 1));
    c.sense = static_cast<Sense>(g.in(0, 3));
    c.lo = c.sense == Sense::Le ? -1e30 : v;
    c.hi = c.sense == Sense::Ge ? 1e30 : c.sense == Sense::Range ? v + static_cast<double>(g.in(0, 2)) : v;
    return c;
  }
  c.kind = Kind::Logic;
  c.value = g.in(0, 3);
  c.subs.push_back(richConstraint(g, m, depth + 1));
  if (c.value != 3) c.subs.push_back(richConstraint(g, m, depth + 1));
  return c;
}

// The constraints of the models drawn: the first sweep's, or those with the global constraints,
// expressions and logic over more variables (and no bounds far from zero, whose products would
// leave the 64-bit integers), and those again over wider domains and more variables, with fewer 0-1
// variables.
enum class Draw { Rows, Rich, Wide };

inline Constraint drawConstraint(Gen& g, const Model& m, Draw draw) {
  return draw == Draw::Rows ? randomConstraint(g, m) : richConstraint(g, m, 0);
}

inline Model randomModel(std::uint64_t seed, Draw draw = Draw::Rows) {
  Gen g(seed);
  Model m;
  const bool wide = draw == Draw::Wide;
  const int n = static_cast<int>(draw == Draw::Rows ? g.in(3, 5) : g.in(wide ? 4 : 3, 6));
  const bool allBinary = g.chance(wide ? 5 : 30);
  for (int i = 0; i < n; ++i) {
    if (allBinary || g.chance(wide ? 15 : 40))
      m.boxes.emplace_back(0, 1);
    else {
      // Now and then bounds far from zero, about the integer rows' limits.
      static const std::int64_t far[] = {(1LL << 30) - 2, -(1LL << 30), (1LL << 31) - 4, -(1LL << 31) + 1};
      const std::int64_t lo = draw == Draw::Rows && g.chance(8) ? far[g.in(0, 3)] : g.in(-2, 1);
      m.boxes.emplace_back(lo, lo + g.in(1, wide ? 4 : 3));
    }
  }
  const int rows = static_cast<int>(g.in(1, 4));
  // Most models keep a planted point feasible: each of their constraints is drawn again until it
  // holds there.
  const bool planted = g.chance(75);
  const Values point = randomPoint(g, m);
  for (int i = 0; i < rows; ++i) {
    Constraint c = drawConstraint(g, m, draw);
    for (int tries = 0; tries < 30 && ((planted && !holds(c, point)) || withinRelaxation(m, c)); ++tries)
      c = drawConstraint(g, m, draw);
    if (!withinRelaxation(m, c)) m.constraints.push_back(c);
  }
  m.objective = static_cast<int>(g.in(-1, 1));
  if (m.objective != 0) {
    const bool fractional = g.chance(20);
    for (int i = 0; i < n; ++i)
      if (g.chance(70)) m.cost.push_back({fractional ? coefficient(g, 2) : static_cast<double>(g.in(-5, 5)), i});
    if (m.cost.empty()) m.cost.push_back({1, 0});
    if (g.chance(15)) m.costKind = static_cast<int>(g.in(1, 2));
  }
  return m;
}

inline void describe(std::ostream& os, const Constraint& c, const std::string& indent) {
  static const char* kinds[] = {"linear",    "count",         "allDiff",    "element",        "varElement", "table",
                                "forbidden", "notEqual",      "distribute", "allMinDistance", "sequence",   "pack",
                                "inverse",   "lexicographic", "expression", "logic"};
  static const char* ops[] = {"var",     "sum",        "product",  "div",   "divByConst",    "constDiv",
                              "mod",     "modByConst", "constMod", "abs",   "min",           "max",
                              "element", "varElement", "truth",    "count", "countDifferent"};
  os << indent << kinds[static_cast<int>(c.kind)] << ":";
  for (const Term& t : c.terms) os << " " << std::to_string(t.coef) << "*x" << t.var;
  os << " in [" << c.lo << ", " << c.hi << "] value " << c.value << " index x" << c.index << " array";
  for (std::int64_t a : c.array) os << " " << a;
  for (const Values& t : c.tuples) {
    os << " <";
    for (std::int64_t v : t) os << v << " ";
    os << ">";
  }
  if (!c.second.empty()) {
    os << " second";
    for (const Term& t : c.second) os << " x" << t.var;
  }
  os << "\n";
  for (std::size_t i = 0; i < c.nodes.size(); ++i) {
    const Node& n = c.nodes[i];
    os << indent << "  n" << i << " = " << ops[static_cast<int>(n.op)] << " " << n.value << " (";
    for (int k : n.kids) os << " n" << k;
    os << " ) [";
    for (std::int64_t a : n.array) os << " " << a;
    os << " ]\n";
  }
  for (const Constraint& sub : c.subs) describe(os, sub, indent + "    ");
}

inline std::string describe(const Model& m) {
  std::ostringstream os;
  os.precision(17);
  for (std::size_t i = 0; i < m.boxes.size(); ++i)
    os << "x" << i << " in " << m.boxes[i].first << ".." << m.boxes[i].second << "\n";
  for (const Constraint& c : m.constraints) describe(os, c, "");
  if (m.objective != 0) {
    os << (m.objective > 0 ? "minimize" : "maximize") << (m.costKind == 1 ? " max" : m.costKind == 2 ? " min" : "");
    for (const Term& t : m.cost) os << " " << t.coef << "*x" << t.var;
    os << "\n";
  }
  return os.str();
}

// A set of solutions for a failure message: its size and the first few.
inline std::string describe(const std::set<Values>& all, int shown) {
  std::ostringstream os;
  os << all.size() << " solutions:";
  int count = 0;
  for (const Values& x : all) {
    if (++count > shown) {
      os << " ...";
      break;
    }
    os << " (";
    for (std::size_t i = 0; i < x.size(); ++i) os << (i ? " " : "") << x[i];
    os << ")";
  }
  return os.str();
}

// Every search setting of the sweeps, in one order: search type, workers, parallel mode (0
// synchronized, 1 opportunistic; a single worker has none) and presolve.
template <class Visit>
void forEachSearchSetting(Visit&& visit) {
  for (KivInt type : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}, KivInt{ZovMultiPoint}, KivInt{ZovValueAuto}})
    for (KivInt workers : {1, 2, 4})
      for (KivInt mode : {0, 1}) {
        if (workers == 1 && mode == 1) continue;
        for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}}) visit(type, workers, mode, presolve);
      }
}

// ---- the model through the modelling layer ------------------------------------------------------

// How a user ends the work: the search ended first, the solver ended while its search is open, the
// environment ended alone while the search is open (it deletes the solver), or the model ended
// first while the search is open, then the solver and the environment, or the environment alone.
enum class Ending {
  SearchSolverEnvironment,
  SolverEnvironment,
  EnvironmentAlone,
  ModelSolverEnvironment,
  ModelEnvironment
};

struct Built {
  KivEnv env;
  KivModel model{env};
  KivIntVarArray vars{env, 0};
  KivCP cp;
  // The constraints added to the model and its objective, in the order of the model's description.
  std::vector<KivConstraint> rows;
  KivObjective objective;
  Ending ending = Ending::SearchSolverEnvironment;
  ~Built() {
    // A search left open, one solution in.
    if (!cp.isEmpty() && ending != Ending::SearchSolverEnvironment) {
      cp.startNewSearch();
      cp.next();
    }
    if (ending == Ending::ModelSolverEnvironment || ending == Ending::ModelEnvironment) {
      // The model is not ended under an open search: the search is ended first.
      if (!cp.isEmpty()) {
        EXPECT_THROW(model.end(), KivNoChangeDuringSearchException);
        cp.endSearch();
      }
      model.end();
    }
    if (!cp.isEmpty() && ending != Ending::EnvironmentAlone && ending != Ending::ModelEnvironment) cp.end();
    env.end();
  }
};

inline bool integral(const std::vector<Term>& terms) {
  return std::all_of(terms.begin(), terms.end(), [](const Term& t) { return t.coef == std::floor(t.coef); });
}

// The row as users write it: integer products when every coefficient is an integer.
inline KivNumExprArg rowExpr(const Built& b, const std::vector<Term>& terms) {
  if (integral(terms)) {
    KivIntExprArg e = static_cast<KivInt>(terms[0].coef) * b.vars[terms[0].var];
    for (std::size_t i = 1; i < terms.size(); ++i) e = e + static_cast<KivInt>(terms[i].coef) * b.vars[terms[i].var];
    return e;
  }
  KivNumExprArg e = terms[0].coef * KivNumExprArg(b.vars[terms[0].var]);
  for (std::size_t i = 1; i < terms.size(); ++i) e = e + terms[i].coef * KivNumExprArg(b.vars[terms[i].var]);
  return e;
}

inline KivIntExprArray exprArray(const Built& b, const std::vector<Term>& terms) {
  KivIntExprArray a(b.env, 0);
  for (const Term& t : terms) a.add(b.vars[t.var]);
  return a;
}

inline KivIntArray intArray(const Built& b, const Values& values) {
  KivIntArray a(b.env, 0);
  for (std::int64_t v : values) a.add(static_cast<KivInt>(v));
  return a;
}

inline KivConstraint bounded(const Built& b, KivNumExprArg e, const Constraint& c) {
  if (c.lo == c.hi) return e == c.lo;
  if (c.lo < -1e20) return e <= c.hi;
  if (c.hi > 1e20) return e >= c.lo;
  return KivRange(b.env, c.lo, e, c.hi);
}

inline KivIntVarArray varArray(const Built& b, const std::vector<Term>& terms) {
  KivIntVarArray x(b.env, 0);
  for (const Term& t : terms) x.add(b.vars[t.var]);
  return x;
}

inline KivConstraint constraintOf(const Built& b, const Constraint& c);

// The nodes of an expression as users write them, a node used twice built once: each as a numeric
// expression and, where a kid must be an integer one, as an integer expression (the absolute value
// is numeric: it is truncated where an integer is needed). Each node is held by a reference, as
// users hold an expression they use twice: an operator changes in place an expression that only
// argument handles hold.
struct Expressions {
  std::vector<KivNumExpr> num;
  std::vector<KivIntExpr> integer;
};

inline Expressions expressions(const Built& b, const Constraint& c) {
  Expressions e;
  for (const Node& n : c.nodes) {
    auto kid = [&](std::size_t j) { return e.integer[static_cast<std::size_t>(n.kids[j])]; };
    auto kids = [&](std::size_t from) {
      KivIntExprArray a(b.env, 0);
      for (std::size_t j = from; j < n.kids.size(); ++j) a.add(kid(j));
      return a;
    };
    KivIntExprArg made;
    KivNumExprArg num;
    switch (n.op) {
      case Op::Var:
        made = b.vars[n.value];
        break;
      case Op::Sum: {
        bool integral = true;
        for (int k : n.kids) integral = integral && c.nodes[static_cast<std::size_t>(k)].op != Op::Abs;
        if (integral) {
          made = static_cast<KivInt>(n.array[0]) * kid(0);
          for (std::size_t j = 1; j < n.kids.size(); ++j) made = made + static_cast<KivInt>(n.array[j]) * kid(j);
          if (n.value != 0) made = made + static_cast<KivInt>(n.value);
        } else {
          num = static_cast<KivNum>(n.array[0]) * e.num[static_cast<std::size_t>(n.kids[0])];
          for (std::size_t j = 1; j < n.kids.size(); ++j)
            num = num + static_cast<KivNum>(n.array[j]) * e.num[static_cast<std::size_t>(n.kids[j])];
          if (n.value != 0) num = num + static_cast<KivNum>(n.value);
        }
        break;
      }
      case Op::Product:
        made = kid(0) * kid(1);
        break;
      case Op::Div:
        made = KivDiv(kid(0), kid(1));
        break;
      case Op::DivByConst:
        made = KivDiv(kid(0), static_cast<KivInt>(n.value));
        break;
      case Op::ConstDiv:
        made = KivDiv(static_cast<KivInt>(n.value), kid(0));
        break;
      case Op::Mod:
        made = kid(0) % kid(1);
        break;
      case Op::ModByConst:
        made = kid(0) % static_cast<KivInt>(n.value);
        break;
      case Op::ConstMod:
        made = static_cast<KivInt>(n.value) % kid(0);
        break;
      case Op::Abs:
        num = KivAbs(e.num[static_cast<std::size_t>(n.kids[0])]);
        break;
      case Op::Min:
        made = KivMin(kids(0));
        break;
      case Op::Max:
        made = KivMax(kids(0));
        break;
      case Op::Element:
        made = KivElement(intArray(b, n.array), kid(0));
        break;
      case Op::VarElement: {
        KivNumExprArray a(b.env, 0);
        for (std::size_t j = 1; j < n.kids.size(); ++j) a.add(kid(j));
        num = KivElement(a, kid(0));
        break;
      }
      case Op::Truth:
        made = constraintOf(b, c.subs[static_cast<std::size_t>(n.value)]);
        break;
      case Op::Count:
        made = KivCount(kids(0), static_cast<KivInt>(n.value));
        break;
      case Op::CountDifferent:
        made = KivCountDifferent(kids(0));
        break;
    }
    if (made.getImpl()) num = made;
    e.num.push_back(num);
    e.integer.push_back(made.getImpl() ? made : KivNumToInt(num));
  }
  return e;
}

inline KivConstraint constraintOf(const Built& b, const Constraint& c) {
  switch (c.kind) {
    case Kind::Linear:
      return bounded(b, rowExpr(b, c.terms), c);
    case Kind::Count:
      return bounded(b, KivCount(exprArray(b, c.terms), static_cast<KivInt>(c.value)), c);
    case Kind::NotEqual:
      return b.vars[c.index] <= static_cast<KivNum>(c.value) - 1 || b.vars[c.index] >= static_cast<KivNum>(c.value) + 1;
    case Kind::AllDiff:
      return KivAllDiff(b.env, exprArray(b, c.terms));
    case Kind::Element:
      return KivElement(intArray(b, c.array), b.vars[c.index]) == b.vars[static_cast<KivInt>(c.value)];
    case Kind::VarElement: {
      KivNumExprArray a(b.env, 0);
      for (const Term& t : c.terms) a.add(b.vars[t.var]);
      return KivElement(a, b.vars[c.index]) == b.vars[static_cast<KivInt>(c.value)];
    }
    case Kind::Table:
    case Kind::ForbiddenTable: {
      KivIntTupleSet set(b.env, static_cast<KivInt>(c.terms.size()));
      for (const Values& t : c.tuples) set.add(intArray(b, t));
      const KivIntVarArray x = varArray(b, c.terms);
      return c.kind == Kind::Table ? KivAllowedAssignments(b.env, x, set) : KivForbiddenAssignments(b.env, x, set);
    }
    case Kind::Distribute:
      return KivDistribute(b.env, varArray(b, c.second), intArray(b, c.array), varArray(b, c.terms));
    case Kind::AllMinDistance:
      return KivAllMinDistance(b.env, varArray(b, c.terms), static_cast<KivInt>(c.value));
    case Kind::Sequence:
      return KivSequence(b.env, static_cast<KivInt>(c.lo), static_cast<KivInt>(c.hi), c.index, varArray(b, c.terms),
                         intArray(b, c.array), varArray(b, c.second));
    case Kind::Pack:
      return KivPack(b.env, exprArray(b, c.second), exprArray(b, c.terms), intArray(b, c.array),
                     c.value < 0 ? KivIntExprArg() : KivIntExprArg(b.vars[c.value]));
    case Kind::Inverse:
      return KivInverse(b.env, varArray(b, c.terms), varArray(b, c.second));
    case Kind::Lex:
      return KivLexicographic(b.env, exprArray(b, c.terms), exprArray(b, c.second));
    case Kind::Expression:
      return bounded(b, expressions(b, c).num.back(), c);
    case Kind::Logic: {
      const KivConstraint first = constraintOf(b, c.subs[0]);
      if (c.value == 3) return !first;
      const KivConstraint other = constraintOf(b, c.subs[1]);
      return c.value == 0 ? first && other : c.value == 1 ? first || other : KivIfThen(b.env, first, other);
    }
  }
  return KivConstraint();
}

inline void addConstraint(Built& b, const Constraint& c) {
  b.rows.push_back(constraintOf(b, c));
  b.model.add(b.rows.back());
}

// The model's objective added, when it has one.
inline void addObjective(Built& b, const Model& m) {
  if (m.objective == 0) return;
  KivNumExprArg cost = m.costKind == 0   ? rowExpr(b, m.cost)
                       : m.costKind == 1 ? KivMax(exprArray(b, m.cost))
                                         : KivMin(exprArray(b, m.cost));
  b.objective = m.objective > 0 ? KivMinimize(b.env, cost) : KivMaximize(b.env, cost);
  b.model.add(b.objective);
}

inline void build(Built& b, const Model& m) {
  for (const auto& [lo, hi] : m.boxes) b.vars.add(KivIntVar(b.env, static_cast<KivInt>(lo), static_cast<KivInt>(hi)));
  b.model.add(b.vars);
  for (const Constraint& c : m.constraints) addConstraint(b, c);
  addObjective(b, m);
}

// The model built, and extracted by a quiet solver.
inline void prepare(Built& b, const Model& m) {
  build(b, m);
  b.cp = KivCP(b.env);
  b.cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  b.cp.getImpl()->extract(b.model.getImpl());
}
}  // namespace random_cp_models
