// Small random models written through the modelling layer (mixed-sign linear rows over 0-1 and
// integer variables with large, fractional, repeated and opposite terms, counts, all-different,
// element with indexes out of range, tables, minimised and maximised objectives, pure
// satisfaction), solved by the CP solver object under a table of settings (search types, workers,
// parallel modes, presolve, phases). Every status, optimum and solution count is compared with an
// enumeration of every assignment, and every reported solution is checked against the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <typeinfo>
#include <vector>

#include <unistd.h>

#include "kiv/all_diff.h"
#include "kiv/array_constraints.h"
#include "kiv/array_functions.h"
#include "kiv/global_constraints.h"
#include "kiv/int_tuple_set.h"
#include "kiv/modelling.h"
#include "kiv/numeric_functions.h"
#include "kiv/solution.h"
#include "kiv/value_array_expr.h"
#include "search_support.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace differential_test {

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

double rowValue(const std::vector<Term>& terms, const Values& x) {
  double s = 0;
  for (const Term& t : terms) s += t.coef * static_cast<double>(x[static_cast<std::size_t>(t.var)]);
  return s;
}

using Maybe = std::optional<std::int64_t>;

std::optional<bool> truth(const Constraint& c, const Values& x);

// The value of a node; none where a division by zero, an element outside its array or a
// constraint without truth value lies below it (the model holds nowhere such a value is taken).
Maybe evaluate(const Constraint& c, int i, const Values& x) {
  const Node& n = c.nodes[static_cast<std::size_t>(i)];
  // A term times zero is the constant zero when the expression is built: its conditions go.
  if (n.op == Op::Sum) {
    std::int64_t s = n.value;
    for (std::size_t j = 0; j < n.kids.size(); ++j) {
      if (n.array[j] == 0) continue;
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

bool holds(const Constraint& c, const Values& x);

// Whether the constraint holds, or none when a value below it has none.
std::optional<bool> truth(const Constraint& c, const Values& x) {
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

bool holds(const Constraint& c, const Values& x) {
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

std::string broken(const Model& m, const Values& x) {
  std::ostringstream os;
  os << "values";
  for (std::int64_t v : x) os << " " << v;
  os << "; broken:";
  for (std::size_t i = 0; i < m.constraints.size(); ++i)
    if (!holds(m.constraints[i], x)) os << " " << i;
  return os.str();
}

double costOf(const Model& m, const Values& x) {
  if (m.costKind == 0) return rowValue(m.cost, x);
  double best = 0;
  for (std::size_t i = 0; i < m.cost.size(); ++i) {
    const double v = static_cast<double>(x[static_cast<std::size_t>(m.cost[i].var)]);
    if (i == 0 || (m.costKind == 1 ? v > best : v < best)) best = v;
  }
  return best;
}

bool feasible(const Model& m, const Values& x) {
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

Reference enumerate(const Model& m) {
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
double coefficient(Gen& g, int family) {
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

Values randomPoint(Gen& g, const Model& m) {
  Values x;
  for (const auto& [lo, hi] : m.boxes) x.push_back(g.in(lo, hi));
  return x;
}

int randomVar(Gen& g, const Model& m) {
  return static_cast<int>(g.in(0, static_cast<std::int64_t>(m.boxes.size()) - 1));
}

std::vector<Term> distinctVars(Gen& g, const Model& m, int count) {
  std::vector<int> all;
  for (int i = 0; i < static_cast<int>(m.boxes.size()); ++i) all.push_back(i);
  std::shuffle(all.begin(), all.end(), g.rng);
  std::vector<Term> out;
  for (int i = 0; i < count && i < static_cast<int>(all.size()); ++i)
    out.push_back({1, all[static_cast<std::size_t>(i)]});
  return out;
}

Constraint linearRow(Gen& g, const Model& m) {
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

// x != v for a value of x's box.
Constraint notEqual(Gen& g, const Model& m) {
  Constraint c;
  c.kind = Kind::NotEqual;
  c.index = randomVar(g, m);
  const auto& box = m.boxes[static_cast<std::size_t>(c.index)];
  c.value = g.in(box.first, box.second);
  return c;
}

Constraint randomConstraint(Gen& g, const Model& m) {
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
bool withinRelaxation(const Model& m, const Constraint& c) {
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

std::vector<std::int64_t> distinctValues(Gen& g, int count, std::int64_t lo, std::int64_t hi) {
  std::vector<std::int64_t> all;
  for (std::int64_t v = lo; v <= hi; ++v) all.push_back(v);
  std::shuffle(all.begin(), all.end(), g.rng);
  all.resize(static_cast<std::size_t>(std::min<std::int64_t>(count, hi - lo + 1)));
  return all;
}

// Two groups of the model's variables, drawn apart when there are enough of them.
std::pair<std::vector<Term>, std::vector<Term>> twoGroups(Gen& g, const Model& m, int first, int second) {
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

Constraint richConstraint(Gen& g, const Model& m, int depth);

// A small integer row lo <= sum <= hi over one to three variables, about the value at a point.
Constraint smallRow(Gen& g, const Model& m) {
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
int randomNode(Gen& g, const Model& m, Constraint& c, int depth) {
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
      // zero (the constant zero).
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
Constraint richConstraint(Gen& g, const Model& m, int depth) {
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

Constraint drawConstraint(Gen& g, const Model& m, Draw draw) {
  return draw == Draw::Rows ? randomConstraint(g, m) : richConstraint(g, m, 0);
}

Model randomModel(std::uint64_t seed, Draw draw = Draw::Rows) {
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

void describe(std::ostream& os, const Constraint& c, const std::string& indent) {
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

std::string describe(const Model& m) {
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

bool integral(const std::vector<Term>& terms) {
  return std::all_of(terms.begin(), terms.end(), [](const Term& t) { return t.coef == std::floor(t.coef); });
}

// The row as users write it: integer products when every coefficient is an integer.
KivNumExprArg rowExpr(const Built& b, const std::vector<Term>& terms) {
  if (integral(terms)) {
    KivIntExprArg e = static_cast<KivInt>(terms[0].coef) * b.vars[terms[0].var];
    for (std::size_t i = 1; i < terms.size(); ++i) e = e + static_cast<KivInt>(terms[i].coef) * b.vars[terms[i].var];
    return e;
  }
  KivNumExprArg e = terms[0].coef * KivNumExprArg(b.vars[terms[0].var]);
  for (std::size_t i = 1; i < terms.size(); ++i) e = e + terms[i].coef * KivNumExprArg(b.vars[terms[i].var]);
  return e;
}

KivIntExprArray exprArray(const Built& b, const std::vector<Term>& terms) {
  KivIntExprArray a(b.env, 0);
  for (const Term& t : terms) a.add(b.vars[t.var]);
  return a;
}

KivIntArray intArray(const Built& b, const Values& values) {
  KivIntArray a(b.env, 0);
  for (std::int64_t v : values) a.add(static_cast<KivInt>(v));
  return a;
}

KivConstraint bounded(const Built& b, KivNumExprArg e, const Constraint& c) {
  if (c.lo == c.hi) return e == c.lo;
  if (c.lo < -1e20) return e <= c.hi;
  if (c.hi > 1e20) return e >= c.lo;
  return KivRange(b.env, c.lo, e, c.hi);
}

KivIntVarArray varArray(const Built& b, const std::vector<Term>& terms) {
  KivIntVarArray x(b.env, 0);
  for (const Term& t : terms) x.add(b.vars[t.var]);
  return x;
}

KivConstraint constraintOf(const Built& b, const Constraint& c);

// The nodes of an expression as users write them, a node used twice built once: each as a numeric
// expression and, where a kid must be an integer one, as an integer expression (the absolute value
// is numeric: it is truncated where an integer is needed).
struct Expressions {
  std::vector<KivNumExprArg> num;
  std::vector<KivIntExprArg> integer;
};

Expressions expressions(const Built& b, const Constraint& c) {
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

KivConstraint constraintOf(const Built& b, const Constraint& c) {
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

void addConstraint(Built& b, const Constraint& c) {
  b.rows.push_back(constraintOf(b, c));
  b.model.add(b.rows.back());
}

void addObjective(Built& b, const Model& m);

void build(Built& b, const Model& m) {
  for (const auto& [lo, hi] : m.boxes) b.vars.add(KivIntVar(b.env, static_cast<KivInt>(lo), static_cast<KivInt>(hi)));
  b.model.add(b.vars);
  for (const Constraint& c : m.constraints) addConstraint(b, c);
  addObjective(b, m);
}

// The model's objective added, when it has one.
void addObjective(Built& b, const Model& m) {
  if (m.objective == 0) return;
  KivNumExprArg cost = m.costKind == 0   ? rowExpr(b, m.cost)
                       : m.costKind == 1 ? KivMax(exprArray(b, m.cost))
                                         : KivMin(exprArray(b, m.cost));
  b.objective = m.objective > 0 ? KivMinimize(b.env, cost) : KivMaximize(b.env, cost);
  b.model.add(b.objective);
}

// The model built, and extracted by a quiet solver.
void prepare(Built& b, const Model& m) {
  build(b, m);
  b.cp = KivCP(b.env);
  b.cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  b.cp.getImpl()->extract(b.model.getImpl());
}

// ---- settings -----------------------------------------------------------------------------------

struct Setting {
  KivInt searchType;  // ZovDepthFirst, ZovRestart, ZovMultiPoint or ZovValueAuto
  KivInt workers;
  KivInt mode;      // parallel mode: 0 synchronized, 1 opportunistic
  KivInt presolve;  // ZovValueOn or ZovValueOff
  int phases;       // 0: the default; 1: fixed order, smallest value; 2: smallest domain, smallest value
};

std::string describe(const Setting& s) {
  std::ostringstream os;
  os << "SearchType " << s.searchType << ", Workers " << s.workers << ", ParallelMode " << s.mode << ", Presolve "
     << s.presolve << ", phases " << s.phases;
  return os.str();
}

std::vector<Setting> settings() {
  std::vector<Setting> out;
  for (KivInt type : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}, KivInt{ZovMultiPoint}, KivInt{ZovValueAuto}})
    for (KivInt workers : {1, 2, 4})
      for (KivInt mode : {0, 1}) {
        if (workers == 1 && mode == 1) continue;
        for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
          for (int phases : {0, 1, 2}) out.push_back({type, workers, mode, presolve, phases});
      }
  return out;
}

// The inference levels of a setting: DefaultInferenceLevel and the levels of the constraint
// families, each a parameter id and its value; the parameters not listed keep their defaults.
using Levels = std::vector<std::pair<KivInt, KivNum>>;

const KivInt levelParameters[] = {ZovParamDefaultInferenceLevel,    ZovParamAllDiffInferenceLevel,
                                  ZovParamDistributeInferenceLevel, ZovParamCountInferenceLevel,
                                  ZovParamSequenceInferenceLevel,   ZovParamAllMinDistanceInferenceLevel,
                                  ZovParamElementInferenceLevel,    ZovParamCountDifferentInferenceLevel};

// Random levels: DefaultInferenceLevel Low to Extended, each family's level Default to Extended,
// one family in three left out.
Levels randomLevels(std::uint64_t seed) {
  Gen g(seed * 104729 + 11);
  Levels out;
  for (KivInt id : levelParameters) {
    if (g.chance(33)) continue;
    const KivNum lowest = id == ZovParamDefaultInferenceLevel ? ZovValueLow : ZovValueDefault;
    out.emplace_back(id, static_cast<KivNum>(g.in(static_cast<std::int64_t>(lowest), ZovValueExtended)));
  }
  return out;
}

std::string describe(const Levels& levels) {
  std::ostringstream os;
  os << "levels";
  for (const auto& [id, value] : levels) os << " " << id << "=" << value;
  return os.str();
}

void apply(Built& b, const Setting& s, const Levels& levels = {}) {
  KivCP& cp = b.cp;
  // Only the levels that change are set: setting a level marks the model for a new extraction.
  for (KivInt id : levelParameters) {
    KivNum value = cp.getParameterDefault(id);
    for (const auto& [listed, v] : levels)
      if (listed == id) value = v;
    if (cp.getParameterValue(id) != value) cp.setParameterValue(id, value);
  }
  cp.setParameterValue(ZovParamSearchType, static_cast<KivNum>(s.searchType));
  cp.setParameterValue(ZovParamWorkers, static_cast<KivNum>(s.workers));
  cp.getImpl()->restoreParameterValue(ZovParamParallelMode, static_cast<double>(s.mode));
  cp.setParameterValue(ZovParamPresolve, static_cast<KivNum>(s.presolve));
  cp.setParameterValue(ZovParamRelativeOptimalityTolerance, 0);
  for (KivInt limit : {ZovParamBranchLimit, ZovParamSolutionLimit, ZovParamTimeLimit})
    cp.setParameterValue(limit, cp.getParameterDefault(limit));
  // The multi-point search is not complete: a limit ends it.
  cp.setParameterValue(ZovParamFailLimit, s.searchType == ZovMultiPoint ? 3000 : 1e9);
  if (s.phases == 0)
    cp.clearSearchPhases();
  else if (s.phases == 1)
    cp.setSearchPhases(KivSearchPhase(b.env, b.vars, KivIntVarChooser(KivSelectSmallest(KivVarIndex(b.env, b.vars))),
                                      KivIntValueChooser(KivSelectSmallest(KivValue(b.env)))));
  else
    cp.setSearchPhases(KivSearchPhase(b.env, b.vars, KivIntVarChooser(KivSelectSmallest(KivDomainSize(b.env))),
                                      KivIntValueChooser(KivSelectSmallest(KivValue(b.env)))));
}

Values valuesOf(const Built& b) {
  Values x;
  for (KivInt i = 0; i < b.vars.getSize(); ++i)
    x.push_back(static_cast<std::int64_t>(b.cp.getValue(KivNumVar(b.vars[i]))));
  return x;
}

// The solution in force after a successful solve: a solution of the model with its objective
// value, no better than the optimum, and the optimum when the search was complete or says so.
void checkSolved(const Built& b, const Model& m, const Reference& ref, bool complete) {
  const Values x = valuesOf(b);
  ASSERT_TRUE(feasible(m, x)) << "a reported assignment breaks the model: " << broken(m, x);
  if (m.objective == 0) return;
  const double cost = costOf(m, x);
  EXPECT_NEAR(b.cp.getObjValue(), cost, 1e-6) << "the objective value is not that of the solution";
  EXPECT_GE(cost * m.objective, ref.best * m.objective - 1e-6);
  if (complete || b.cp.getStatus() == KivAlgorithm::Optimal) {
    EXPECT_NEAR(cost, ref.best, 1e-6) << (complete ? "not the optimum" : "reported optimal");
  }
}

// One model under one setting: the solve's verdict and optimum, and for the complete searches of a
// model without objective, every solution once.
void check(Built& b, const Model& m, const Reference& ref, const Setting& s, bool stepped = false,
           const Levels& levels = {}) {
  SCOPED_TRACE(describe(s) + ", " + describe(levels) + (stepped ? ", solution by solution" : ""));
  apply(b, s, levels);
  const bool complete = s.searchType != ZovMultiPoint;
  // An optimisation stepped solution by solution: each one better than the one before, the last
  // the optimum.
  if (m.objective != 0 && complete && stepped) {
    std::vector<double> costs;
    b.cp.startNewSearch();
    while (b.cp.next()) {
      const Values x = valuesOf(b);
      EXPECT_TRUE(feasible(m, x)) << "a reported assignment breaks the model: " << broken(m, x);
      costs.push_back(costOf(m, x));
      if (costs.size() > 1) {
        EXPECT_LT(costs.back() * m.objective, costs[costs.size() - 2] * m.objective) << "no improvement";
      }
      if (costs.size() > 100000) break;
    }
    b.cp.endSearch();
    EXPECT_EQ(costs.empty(), ref.solutions.empty());
    if (!costs.empty()) {
      EXPECT_NEAR(costs.back(), ref.best, 1e-6) << "the last solution is not the optimum";
    }
    return;
  }
  if (m.objective == 0 && complete) {
    std::vector<Values> found;
    b.cp.startNewSearch();
    while (b.cp.next()) {
      found.push_back(valuesOf(b));
      EXPECT_TRUE(feasible(m, found.back())) << "a reported assignment breaks the model: " << broken(m, found.back());
      if (found.size() > 100000) break;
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
  checkSolved(b, m, ref, complete);
}

struct Limit {
  KivInt parameter;
  KivNum value;
};

// One model under one setting with a limit that may end the search anywhere: what it reports are
// solutions of the model, none twice, no better than the optimum, and a verdict only when proven.
void checkLimited(Built& b, const Model& m, const Reference& ref, const Setting& s, const Limit& limit,
                  const Levels& levels = {}) {
  SCOPED_TRACE(testing::Message() << describe(s) << ", " << describe(levels) << ", limit " << limit.parameter << " = "
                                  << limit.value);
  apply(b, s, levels);
  b.cp.setParameterValue(limit.parameter, limit.value);
  if (m.objective == 0 && s.searchType != ZovMultiPoint) {
    std::set<Values> found;
    b.cp.startNewSearch();
    while (b.cp.next()) {
      const Values x = valuesOf(b);
      EXPECT_TRUE(feasible(m, x)) << "a reported assignment breaks the model: " << broken(m, x);
      EXPECT_TRUE(found.insert(x).second) << "a solution came twice";
      if (found.size() > 100000) break;
    }
    b.cp.endSearch();
    if (limit.parameter == ZovParamSolutionLimit) {
      EXPECT_EQ(found.size(), std::min(ref.solutions.size(), static_cast<std::size_t>(limit.value)));
    }
    return;
  }
  if (!b.cp.solve()) {
    if (!ref.solutions.empty()) {
      EXPECT_NE(b.cp.getStatus(), KivAlgorithm::Infeasible) << "a feasible model reported infeasible";
    }
    return;
  }
  checkSolved(b, m, ref, false);
}

// A time limit on a parallel search with presolve is left out, so that the draws of the seeded
// sweeps stay as they are; the test of a time limit during the presolve of a parallel search
// covers it.
Limit randomLimit(std::uint64_t seed, const Setting& s) {
  Gen g(seed * 7919 + 3);
  const bool timed = s.workers == 1 || s.presolve == ZovValueOff;
  switch (g.in(0, timed ? 3 : 2)) {
    case 0:
      return {ZovParamFailLimit, static_cast<KivNum>(g.in(0, 20))};
    case 1:
      return {ZovParamBranchLimit, static_cast<KivNum>(g.in(1, 40))};
    case 2:
      return {ZovParamSolutionLimit, static_cast<KivNum>(g.in(1, 3))};
    default:
      return {ZovParamTimeLimit, 0.001};
  }
}

// The failures of the running test so far.
int failures() { return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

// The rich models go with the complete searches only, each search at random inference levels.
void sweep(std::uint64_t firstSeed, int models, int settingsPerModel, int firstK = 0, Draw draw = Draw::Rows) {
  std::vector<Setting> table = settings();
  if (draw != Draw::Rows)
    table.erase(
        std::remove_if(table.begin(), table.end(), [](const Setting& s) { return s.searchType == ZovMultiPoint; }),
        table.end());
  auto levels = [&](std::uint64_t seed) { return draw == Draw::Rows ? Levels() : randomLevels(seed); };
  for (int k = firstK; k < firstK + models; ++k) {
    const std::uint64_t seed = firstSeed + static_cast<std::uint64_t>(k);
    const Model m = randomModel(seed, draw);
    SCOPED_TRACE(testing::Message() << "seed " << seed << "\n" << describe(m));
    const Reference ref = enumerate(m);
    const int before = failures();
    Built b;
    std::string where = "building";
    try {
      prepare(b, m);
      for (int j = 0; j < settingsPerModel; ++j) {
        const Setting& s = table[(static_cast<std::size_t>(k) * 7 + static_cast<std::size_t>(j) * 13) % table.size()];
        const Levels l = levels(seed * 8 + static_cast<std::uint64_t>(j));
        where = describe(s) + ", " + describe(l);
        check(b, m, ref, s, (seed + static_cast<std::uint64_t>(j)) % 3 == 0, l);
        if (failures() > before) break;
      }
      // Then a limit, and the work ended in one of the orders a user may choose.
      const Setting& limited = table[(static_cast<std::size_t>(k) * 11 + 5) % table.size()];
      const Limit limit = randomLimit(seed, limited);
      where =
          describe(limited) + " with limit " + std::to_string(limit.parameter) + " = " + std::to_string(limit.value);
      if (failures() == before) checkLimited(b, m, ref, limited, limit, levels(seed * 8 + 6));
      // A constraint added to the model after its searches, then searched again on the same solver.
      if (failures() == before) {
        Model more = m;
        Gen g(seed * 31 + 17);
        more.constraints.push_back(drawConstraint(g, more, draw));
        if (!withinRelaxation(more, more.constraints.back())) {
          addConstraint(b, more.constraints.back());
          const Setting& s = table[(static_cast<std::size_t>(k) * 5 + 3) % table.size()];
          where = describe(s) + " after a model change";
          SCOPED_TRACE("after adding the last constraint of\n" + describe(more));
          check(b, more, enumerate(more), s, false, levels(seed * 8 + 7));
        }
      }
      b.ending = static_cast<Ending>(seed % 3);
    } catch (const KivQuietException& e) {
      std::ostringstream os;
      e.print(os);
      ADD_FAILURE() << where << " raised " << typeid(e).name() << ": " << os.str();
    }
    if (failures() > before) return;
  }
}

TEST(Differential, RandomModelsAgreeWithEnumerationUnderEverySetting) { sweep(1, 500, 4); }

// Models as users write them with the global constraints (distribute, sequence, pack, inverse,
// lexicographic order, minimum distances, counts, all-different, element and tables), reified
// constraints in sums and logic, divisions, modulo, absolute values, minima and maxima, nested and
// shared sub-expressions, under the complete searches at random inference levels.
TEST(Differential, RichModelsAgreeWithEnumerationAtEveryInferenceLevel) {
  sweep(700001, 300, 4, 0, Draw::Rich);
  if (!HasFailure()) sweep(800001, 60, 3, 0, Draw::Wide);
}

}  // namespace differential_test

namespace differential_test {
// The settings in turns on one solver.
void inTurns(const Model& m, const std::vector<Setting>& turns) {
  const Reference ref = enumerate(m);
  Built b;
  prepare(b, m);
  for (const Setting& s : turns) {
    check(b, m, ref, s);
    if (testing::Test::HasFailure()) return;
  }
}

Constraint row(std::vector<Term> terms, double lo, double hi) {
  Constraint c;
  c.terms = std::move(terms);
  c.lo = lo;
  c.hi = hi;
  return c;
}

Constraint table(Kind kind, std::vector<Term> vars, std::vector<Values> tuples) {
  Constraint c;
  c.kind = kind;
  c.terms = std::move(vars);
  c.tuples = std::move(tuples);
  return c;
}

// A forbidden table whose tuple the rows fix: a second search of the model on the same solver
// posts the table again, which must not skip the first narrowing of its tuples.
TEST(Differential, ForbiddenTableSearchedAgainOnTheSameSolver) {
  Model m;
  m.boxes = {{0, 1}, {-2, 2}, {0, 1}};
  m.constraints.push_back(row({{1, 0}}, 1, 1));
  m.constraints.push_back(row({{1, 2}}, 1, 1));
  m.constraints.push_back(table(Kind::ForbiddenTable, {{1, 2}, {1, 0}}, {{1, 1}}));
  const Setting depthFirst{ZovDepthFirst, 1, 0, ZovValueOff, 0};
  inTurns(m, {depthFirst, depthFirst, {ZovMultiPoint, 1, 0, ZovValueOff, 2}, {ZovRestart, 4, 0, ZovValueOff, 1}});
  // The same with a large row fixing both, duplicate and out-of-domain tuples and an objective.
  m.constraints = {row({{-536870912, 0}, {-715827882, 2}, {1073741824, 0}}, -178956970, -178956970),
                   table(Kind::ForbiddenTable, {{1, 2}, {1, 0}}, {{-1, 1}, {0, -1}, {1, 0}, {1, 1}, {1, 0}, {0, 0}})};
  m.objective = 1;
  m.cost = {{-5, 0}, {-5, 1}};
  inTurns(m, {{ZovRestart, 4, 0, ZovValueOff, 1}, {ZovMultiPoint, 1, 0, ZovValueOff, 2}, depthFirst});
}
}  // namespace differential_test
namespace differential_test {
// An optimisation that a limit ends at its only solution: the replay of that solution meets a
// failure on its way and must not be stopped by the limit reached before.
TEST(Differential, ALimitReachedBeforeTheReplayDoesNotStopIt) {
  Model m;
  m.boxes = {{0, 1}, {0, 1}, {0, 1}};
  Constraint element;
  element.kind = Kind::VarElement;
  element.terms = {{1, 0}};
  element.index = 2;
  element.value = 0;
  m.constraints.push_back(element);
  m.constraints.push_back(row(
      {{-1, 0}, {1, 2}, {-1, 0}, {-1, 0}, {-1, 0}, {1, 0}, {1, 2},  {1, 0}, {-1, 0}, {-1, 0}, {1, 2}, {1, 0}, {-1, 0},
       {-1, 0}, {1, 2}, {1, 2},  {-1, 0}, {1, 2},  {1, 1}, {-1, 0}, {1, 1}, {-1, 0}, {-1, 1}, {1, 1}, {1, 2}},
      -7, -3));
  m.objective = -1;
  m.cost = {{-2, 0}, {3, 2}};
  const Reference ref = enumerate(m);
  for (const Limit limit : {Limit{ZovParamSolutionLimit, 1}, Limit{ZovParamFailLimit, 1}})
    for (KivInt type : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}})
      for (int phases : {0, 1, 2}) {
        Built b;
        prepare(b, m);
        EXPECT_NO_THROW(checkLimited(b, m, ref, {type, 1, 0, ZovValueOff, phases}, limit));
      }
}
}  // namespace differential_test
namespace differential_test {
// An enumeration by restarts whose dives leave no-goods that fail when posted at the loop's level
// (the rest of the tree holds no solution): the search ends with the model's only solution.
TEST(Differential, TheRestartLoopEndsWhenTheNoGoodsOfItsDiveFail) {
  Model m;
  m.boxes = {{0, 1}, {0, 1}, {1, 4}};
  m.constraints.push_back(row({{2, 1}, {-1, 2}, {1, 0}}, 0, 0));
  Constraint count;
  count.kind = Kind::Count;
  count.terms = {{1, 2}, {1, 0}, {1, 1}};
  count.value = 1;
  count.lo = -1e30;
  count.hi = 1;
  m.constraints.push_back(count);
  for (KivInt type : {KivInt{ZovRestart}, KivInt{ZovValueAuto}})
    for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
      inTurns(m, {{type, 1, 0, presolve, 0}, {type, 2, 0, presolve, 0}, {type, 2, 1, presolve, 0}});
}
}  // namespace differential_test

namespace differential_test {
// A multi-point search on two synchronized workers with presolve and search phases, whose time
// limit may end the master's presolve early: the solve ends at the limit, with the best found or
// none, and never raises "The worker's model does not match the master's" (a worker presolves its
// copy to the end). Presolve once tested the solver's total time, so that a presolve cut short
// could still be converted and searched, about one run in twenty-five.
TEST(Differential, ATimeLimitDuringThePresolveOfAParallelSearchEndsIt) {
  Model m;
  m.boxes = {{0, 1}, {1, 3}, {1, 3}, {-1, 0}, {1, 4}};
  Constraint distinct;
  distinct.kind = Kind::AllDiff;
  distinct.terms = {{1, 1}, {1, 2}};
  m.constraints.push_back(distinct);
  m.constraints.push_back(
      row({{-536870911, 1}, {536870911, 1}, {-1073741821, 3}, {-1073741821, 3}, {536870912, 0}, {1073741821, 1}}, -1e30,
          2147483642));
  m.constraints.push_back(row({{-1, 2},
                               {-1, 1},
                               {-1, 3},
                               {1, 4},
                               {-1, 2},
                               {-1, 2},
                               {-1, 2},
                               {1, 0},
                               {1, 3},
                               {-1, 4},
                               {1, 1},
                               {1, 1},
                               {-1, 1},
                               {-1, 1},
                               {1, 4},
                               {1, 2},
                               {1, 3},
                               {1, 3},
                               {-1, 0}},
                              -5.5, -5.5));
  m.constraints.push_back(row({{-1, 0}, {-1, 4}, {1, 4}, {-1, 4}, {-1, 1}, {-1, 0}, {-1, 0}, {1, 3}}, -6.5, 1e30));
  const Reference ref = enumerate(m);
  for (int run = 0; run < 200; ++run) {
    Built b;
    prepare(b, m);
    ASSERT_NO_THROW(checkLimited(b, m, ref, {ZovMultiPoint, 2, 0, ZovValueOn, 2}, {ZovParamTimeLimit, 0.001}));
  }
}
}  // namespace differential_test
namespace differential_test {
// A model searched in turns and last by two opportunistic workers under a fail limit, whose solver
// is then ended with its search open: a worker that ends its solver while the other still checks
// the limits (which read every worker's counters) once made the other call into a destroyed
// solver, about one run in six hundred. Its settings are those of the sweep's 108th model.
TEST(Differential, ASolverEndedWithItsParallelSearchOpenParksEveryWorkerFirst) {
  for (int run = 0; run < 20; ++run) sweep(56000, 1, 6, 107);
}
}  // namespace differential_test
namespace differential_test {
// A maximisation by restarts whose objective (fractional coefficients over a row with fractional
// coefficients) is fixed within its precision at a lower bound a rounding below its value on some
// dives: the same solution found again once counted as an improvement, was reported a second time
// and its replay failed ("KivCP internal error: cannot replay solution").
TEST(Differential, ARoundingOfAFloatObjectiveIsNoImprovement) {
  Model m;
  m.boxes = {{0, 1}, {0, 1}, {-1, 0}, {0, 1}};
  m.constraints.push_back(row({{1.25, 0}, {-1.5, 2}, {1, 1}}, 2.25, 2.25));
  m.objective = -1;
  m.cost = {{-2.75, 0}, {1.25, 1}, {-0.25, 2}, {-1.25, 3}};
  const Reference ref = enumerate(m);
  for (KivInt type : {KivInt{ZovRestart}, KivInt{ZovValueAuto}})
    for (KivInt presolve : {KivInt{ZovValueOff}, KivInt{ZovValueOn}})
      for (bool stepped : {false, true}) {
        Built b;
        prepare(b, m);
        EXPECT_NO_THROW(check(b, m, ref, {type, 1, 0, presolve, 0}, stepped));
      }
}
}  // namespace differential_test
namespace differential_test {
// An element over an array holding a count (whose card variable spans the 64-bit integers) at the
// domain levels: the lost values of the element and of the result were walked one by one over the
// card's whole range, and the first search never ended.
TEST(Differential, AnElementOverACountAtTheDomainLevelsWalksOnlyTheResultsValues) {
  Model m;
  m.boxes = {{-1, 2}, {-1, 2}, {-2, 2}};
  Constraint c;
  c.kind = Kind::Expression;
  c.nodes = {{Op::Var, 1, {}, {}},
             {Op::Var, 0, {}, {}},
             {Op::Count, -1, {1}, {}},
             {Op::Var, 2, {}, {}},
             {Op::VarElement, 0, {0, 2, 3}, {}}};
  c.lo = -2;
  c.hi = 0;
  m.constraints.push_back(c);
  const Reference ref = enumerate(m);
  for (const Levels& levels : {Levels{{ZovParamElementInferenceLevel, ZovValueMedium}},
                               Levels{{ZovParamElementInferenceLevel, ZovValueExtended}},
                               Levels{{ZovParamDefaultInferenceLevel, ZovValueExtended}}})
    for (KivInt presolve : {KivInt{ZovValueOff}, KivInt{ZovValueOn}}) {
      Built b;
      prepare(b, m);
      check(b, m, ref, {ZovDepthFirst, 1, 0, presolve, 0}, false, levels);
    }
}
}  // namespace differential_test
namespace differential_test {
// A maximisation of a float objective (fractional coefficients) by depth first: the replay bounded
// the objective to the recorded value, the middle of the bounds that fixed it within its precision,
// which the replay's propagation left a rounding outside ("KivCP internal error: cannot replay
// solution").
TEST(Differential, TheReplayOfAFloatObjectiveKeepsItsRecordedBounds) {
  Model m;
  m.boxes = {{0, 1}, {0, 1}, {-2, -1}, {1, 3}};
  m.objective = -1;
  m.cost = {{0.25, 0}, {-0.75, 1}, {-0.75, 2}, {-1.25, 3}};
  const Reference ref = enumerate(m);
  for (KivInt workers : {1, 2, 4})
    for (int phases : {0, 1})
      for (bool stepped : {false, true}) {
        Built b;
        prepare(b, m);
        EXPECT_NO_THROW(check(b, m, ref, {ZovDepthFirst, workers, 0, ZovValueOff, phases}, stepped));
      }
}
}  // namespace differential_test
namespace differential_test {
// The 38th wide model of the sweep, whose inference levels change between its searches. Resetting
// its manager for the new extraction once read the queued handlers of the search before after
// freeing the heap that held them (seen without the memory manager's pools). Its time-limited
// search may also be stopped during the new extraction, which the search the ending opens must then
// make again whole.
TEST(Differential, ANewExtractionAfterASearchEndedWithEventsQueuedResetsTheQueueFirst) {
  sweep(800001, 1, 3, 37, Draw::Wide);
}

// A search whose time limit is spent before the model is extracted gives no solution; the next
// search on the same solver, without that limit, extracts the whole model and agrees with the
// enumeration, for each kind of phases, with and without presolve, with one and two workers, the
// stopped search run whole or step by step.
TEST(Differential, AnExtractionStoppedByTheTimeLimitIsMadeAgainForTheNextSearch) {
  std::vector<Setting> table = settings();
  table.erase(std::remove_if(table.begin(), table.end(),
                             [](const Setting& s) { return s.searchType != ZovDepthFirst || s.mode != 0; }),
              table.end());
  for (std::uint64_t seed = 800001; seed < 800007; ++seed) {
    const Model m = randomModel(seed, Draw::Wide);
    SCOPED_TRACE(testing::Message() << "seed " << seed << "\n" << describe(m));
    const Reference ref = enumerate(m);
    for (const Setting& s : table)
      for (bool stepped : {false, true}) {
        SCOPED_TRACE(describe(s) + (stepped ? ", the stopped search step by step" : ""));
        Built b;
        prepare(b, m);
        apply(b, s);
        b.cp.setParameterValue(ZovParamTimeLimit, 0);
        if (stepped) {
          b.cp.startNewSearch();
          EXPECT_FALSE(b.cp.next());
          b.cp.endSearch();
        } else {
          EXPECT_FALSE(b.cp.solve());
        }
        EXPECT_EQ(b.cp.getStatus(), KivAlgorithm::Unknown);
        ASSERT_NO_THROW(check(b, m, ref, s, stepped));
        if (HasFailure()) return;
      }
  }
}
}  // namespace differential_test
namespace differential_test {

// ---- the solver driven by sequences of calls ---------------------------------------------------

// One model driven through calls drawn at random, as users make them: searches stepped to their
// end or left half way, propagations, model changes (constraints added and removed, bounds, the
// objective, new variables), solutions stored and restored or made starting points, values read
// after searches ended, exports, aborts from another thread, further solvers on the model and
// solvers ended and made again. After every call the answers agree with an enumeration of the
// model as it then is.
struct Driver {
  Built& b;
  Model m;
  Reference ref;
  Gen g;
  std::vector<Setting> table = settings();
  std::vector<KivCP> others;
  std::string calls;
  int files = 0;

  Driver(Built& built, const Model& model, std::uint64_t seed)
      : b(built), m(model), ref(enumerate(model)), g(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}

  const Setting& anySetting() {
    return table[static_cast<std::size_t>(g.in(0, static_cast<std::int64_t>(table.size()) - 1))];
  }
  const Setting& completeSetting() {
    for (;;) {
      const Setting& s = anySetting();
      if (s.searchType != ZovMultiPoint) return s;
    }
  }
  void note(const std::string& call) {
    calls += call;
    calls += "; ";
  }

  // A search left open refuses most parameter changes: it is ended before the next setting.
  bool open = false;
  void closeOpenSearch() {
    if (!open) return;
    EXPECT_EQ(::messageOf<KivCP::Exception>([&] { b.cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet); }),
              "This parameter cannot be changed during search");
    note("endSearch");
    b.cp.endSearch();
    open = false;
  }

  // A value read from the solver: that of the last solution, when one is given, and one that every
  // solution of the model shares, when strict; or the refusal of a variable that is not fixed.
  void expectReadable(bool strict, const std::optional<Values>& last = std::nullopt) {
    for (KivInt i = 0; i < b.vars.getSize(); ++i) {
      const auto at = static_cast<std::size_t>(i);
      try {
        const KivNum v = b.cp.getValue(KivNumVar(b.vars[i]));
        if (last && at < last->size()) {
          EXPECT_EQ(static_cast<KivNum>((*last)[at]), v) << "x" << i << " read after the last solution";
        }
        if (strict)
          for (const Values& x : ref.solutions)
            if (static_cast<KivNum>(x[at]) != v) {
              ADD_FAILURE() << "x" << i << " read as fixed to " << v << ", a solution has " << x[at];
              break;
            }
      } catch (const KivAlgorithm::NotExtractedException&) {
      } catch (const KivCP::Exception& e) {
        EXPECT_STREQ(e.getMessage(), "KivCP::getValue - variable is not fixed");
      }
    }
  }

  // A complete answer under a setting drawn: every solution, or the improving ones to the optimum.
  void searchAll() {
    closeOpenSearch();
    const Setting& s = anySetting();
    note("search " + describe(s));
    check(b, m, ref, s, g.chance(50));
  }

  // A search stepped a few solutions and left open or ended, then another one.
  void halfWay() {
    closeOpenSearch();
    const Setting& s = anySetting();
    note("half way " + describe(s));
    apply(b, s);
    b.cp.startNewSearch();
    std::set<Values> seen;
    std::optional<double> last;
    for (std::int64_t k = g.in(0, 3); k > 0 && b.cp.next(); --k) {
      const Values x = valuesOf(b);
      EXPECT_TRUE(feasible(m, x)) << "a reported assignment breaks the model: " << broken(m, x);
      // The multi-point search may meet a solution again; the tree searches never do.
      EXPECT_TRUE(seen.insert(x).second || s.searchType == ZovMultiPoint) << "a solution came twice";
      if (m.objective != 0) {
        if (last) {
          EXPECT_LT(costOf(m, x) * m.objective, *last * m.objective) << "no improvement";
        }
        last = costOf(m, x);
      }
    }
    if (g.chance(50)) {
      note("endSearch");
      b.cp.endSearch();
    } else {
      open = true;
    }
    searchAll();
  }

  void propagateThenSolve() {
    closeOpenSearch();
    const Setting& s = anySetting();
    note("propagate then solve " + describe(s));
    apply(b, s);
    if (!b.cp.getImpl()->propagate()) {
      EXPECT_TRUE(ref.solutions.empty()) << "the propagation of a feasible model failed";
    }
    check(b, m, ref, s, false);
  }

  // One change of the model, followed by the enumeration.
  void change() {
    switch (g.in(0, 4)) {
      case 0: {
        const Constraint c = drawConstraint(g, m, Draw::Rows);
        if (withinRelaxation(m, c)) return;
        std::ostringstream os;
        describe(os, c, "");
        note("add " + os.str());
        addConstraint(b, c);
        m.constraints.push_back(c);
        break;
      }
      case 1: {
        if (b.rows.empty()) return;
        const auto i = static_cast<std::size_t>(g.in(0, static_cast<std::int64_t>(b.rows.size()) - 1));
        note("remove constraint " + std::to_string(i));
        b.model.remove(b.rows[i]);
        b.rows.erase(b.rows.begin() + static_cast<std::ptrdiff_t>(i));
        m.constraints.erase(m.constraints.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
      case 2: {
        const auto i = static_cast<std::size_t>(g.in(0, static_cast<std::int64_t>(m.boxes.size()) - 1));
        auto [lo, hi] = m.boxes[i];
        const std::int64_t oldHi = hi;
        lo += g.in(-1, 1);
        hi = std::max(lo, hi + g.in(-1, 1));
        note("x" + std::to_string(i) + " in " + std::to_string(lo) + ".." + std::to_string(hi));
        const KivIntVar x = b.vars[static_cast<KivInt>(i)];
        if (lo > oldHi) x.setUB(static_cast<KivNum>(hi));
        x.setLB(static_cast<KivNum>(lo));
        x.setUB(static_cast<KivNum>(hi));
        m.boxes[i] = {lo, hi};
        break;
      }
      case 3: {
        if (!b.objective.isEmpty()) {
          b.model.remove(b.objective);
          b.objective = KivObjective();
        }
        m.objective = static_cast<int>(g.in(-1, 1));
        m.cost.clear();
        m.costKind = 0;
        if (m.objective != 0) {
          for (std::size_t i = 0; i < m.boxes.size(); ++i)
            if (g.chance(60)) m.cost.push_back({static_cast<double>(g.in(-5, 5)), static_cast<int>(i)});
          if (m.cost.empty()) m.cost.push_back({1, 0});
          if (g.chance(20)) m.costKind = static_cast<int>(g.in(1, 2));
        }
        note("new objective " + std::to_string(m.objective));
        addObjective(b, m);
        break;
      }
      default: {
        if (m.boxes.size() >= 6) return;
        const std::int64_t lo = g.in(-2, 1), hi = lo + g.in(1, 3);
        note("new variable in " + std::to_string(lo) + ".." + std::to_string(hi));
        const KivIntVar x(b.env, static_cast<KivNum>(lo), static_cast<KivNum>(hi));
        b.vars.add(x);
        b.model.add(x);
        m.boxes.emplace_back(lo, hi);
        break;
      }
    }
    ref = enumerate(m);
    if (g.chance(30)) expectReadable(false);
  }

  // A solution stored, the model changed or not, the solution restored or made the starting point.
  void storeAndRestore() {
    closeOpenSearch();
    const Setting& s = completeSetting();
    note("solve, store " + describe(s));
    apply(b, s);
    if (!b.cp.solve()) {
      EXPECT_TRUE(ref.solutions.empty()) << "a feasible model reported infeasible";
      return;
    }
    const Values stored = valuesOf(b);
    ASSERT_TRUE(feasible(m, stored)) << broken(m, stored);
    KivSolution solution(b.env);
    for (KivInt i = 0; i < b.vars.getSize(); ++i) solution.add(b.vars[i]);
    if (!b.objective.isEmpty() && g.chance(50)) solution.add(b.objective);
    solution.store(b.cp.getImpl());
    for (KivInt i = 0; i < b.vars.getSize(); ++i)
      EXPECT_EQ(solution.getIntValue(b.vars[i]), stored[static_cast<std::size_t>(i)]);
    if (g.chance(60)) change();
    if (g.chance(50)) {
      note("restore");
      bool extends = false;
      for (const Values& x : ref.solutions) extends = extends || std::equal(stored.begin(), stored.end(), x.begin());
      const bool restored = b.cp.getImpl()->restore(solution);
      EXPECT_EQ(restored, extends) << "the restore of a stored solution";
      if (restored) {
        const Values x = valuesOf(b);
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), x.begin())) << "the values restored";
        EXPECT_TRUE(feasible(m, x)) << broken(m, x);
      }
      solution.end();
      return;
    }
    note("starting point");
    b.cp.setStartingPoint(solution);
    if (g.chance(50)) solution.end();
    searchAll();
    if (!solution.isEmpty()) solution.end();
    if (g.chance(50)) b.cp.clearStartingPoint();
  }

  // A starting point at any point of the boxes, feasible or not, over some of the variables.
  void anyStartingPoint() {
    note("any starting point");
    KivSolution point(b.env);
    for (KivInt i = 0; i < b.vars.getSize(); ++i)
      if (g.chance(70)) {
        point.add(b.vars[i]);
        const auto& [lo, hi] = m.boxes[static_cast<std::size_t>(i)];
        point.setValue(b.vars[i], static_cast<KivInt>(g.in(lo, hi)));
      }
    b.cp.setStartingPoint(point);
    point.end();
    searchAll();
  }

  // A search to its end, the values read then, after it ended and after the solver is ended.
  void readAfterTheEnd() {
    closeOpenSearch();
    const Setting& s = completeSetting();
    note("read after the end " + describe(s));
    apply(b, s);
    b.cp.startNewSearch();
    std::optional<Values> last;
    for (int found = 0; found < 100000 && b.cp.next(); ++found) last = valuesOf(b);
    const bool replayed = last && b.cp.getParameterValue(ZovParamAutomaticReplay) == static_cast<KivNum>(ZovValueOn);
    // Without a replay, what a sequential search leaves fixed is what the model implies.
    const bool implied = s.searchType == ZovDepthFirst && s.workers == 1 && m.objective == 0 && !replayed;
    if (replayed) {
      // The replay puts the last solution back, the best one of an optimisation.
      EXPECT_EQ(valuesOf(b), *last) << "the replayed solution is not the last one";
      if (m.objective != 0) {
        EXPECT_NEAR(costOf(m, *last), ref.best, 1e-6) << "the last solution is not the optimum";
      }
    } else {
      expectReadable(implied, last);
    }
    note("endSearch");
    b.cp.endSearch();
    expectReadable(implied, last);
    if (g.chance(25)) {
      note("end the solver, make another");
      b.cp.end();
      EXPECT_EQ(::messageOf<KivCP::EmptyHandle>([&] { b.cp.getValue(KivNumVar(b.vars[0])); }),
                "KivCP is an empty handle");
      EXPECT_EQ(::messageOf<KivCP::EmptyHandle>([&] { b.cp.next(); }), "KivCP is an empty handle");
      b.cp = KivCP(b.env);
      b.cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
      // Nothing extracted yet: nothing to step, nothing to export.
      EXPECT_EQ(::messageOf<KivCP::WrongContext>([&] { b.cp.next(); }), "There is no active search");
      const std::string fresh = testing::TempDir() + "driven_fresh_" + std::to_string(::getpid()) + ".ksr";
      EXPECT_EQ(::messageOf<KivErrorNoModel>([&] { b.cp.exportModel(fresh.c_str()); }), "No model specified");
      std::remove(fresh.c_str());
      b.cp.getImpl()->extract(b.model.getImpl());
    }
  }

  // The model exported, with a search open or not, and searched again.
  void exportModel() {
    const bool open = g.chance(50);
    note(open ? "export with a search open" : "export");
    if (open) {
      b.cp.startNewSearch();
      b.cp.next();
    }
    const std::string name =
        testing::TempDir() + "driven_" + std::to_string(::getpid()) + "_" + std::to_string(files++) + ".ksr";
    if (g.chance(50))
      b.cp.exportModel(name.c_str());
    else
      b.cp.dumpModel(name.c_str());
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << "nothing written to " << name;
    std::remove(name.c_str());
    EXPECT_EQ(::messageOf<KivErrorFileNameNotKSR>([&] { b.cp.exportModel("model.KSR"); }),
              "File name must have .ksr extension.");
    if (open && g.chance(50)) b.cp.next();
    this->open = open;
    searchAll();
  }

  // A search of several workers aborted from another thread; the model extracted again answers.
  void abortFromAnotherThread() {
    closeOpenSearch();
    const Setting* s = &anySetting();
    while (s->workers == 1) s = &anySetting();
    note("abort " + describe(*s));
    apply(b, *s);
    const auto delay = std::chrono::microseconds(g.in(0, 300));
    KivCP cp = b.cp;
    std::thread aborting([cp, delay] {
      std::this_thread::sleep_for(delay);
      cp.abortSearch();
    });
    bool found = false;
    try {
      found = b.cp.solve();
    } catch (...) {
      aborting.join();
      throw;
    }
    aborting.join();
    if (found) {
      // An abort during the replay of the best solution leaves it out of force.
      try {
        const Values x = valuesOf(b);
        EXPECT_TRUE(feasible(m, x)) << broken(m, x);
      } catch (const KivCP::Exception& e) {
        EXPECT_TRUE(b.cp.getImpl()->isAborted()) << e.getMessage();
      }
    } else if (b.cp.getStatus() == KivAlgorithm::Infeasible) {
      EXPECT_TRUE(ref.solutions.empty()) << "an aborted search reported a feasible model infeasible";
    }
    b.cp.getImpl()->extract(b.model.getImpl());
    searchAll();
  }

  // Another solver on the model: made and searched, searched again, or ended with a search open.
  void anotherSolver() {
    if (others.empty() || (others.size() < 2 && g.chance(30))) {
      note("another solver");
      others.emplace_back(b.env);
      others.back().setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
      others.back().getImpl()->extract(b.model.getImpl());
    }
    const auto i = static_cast<std::size_t>(g.in(0, static_cast<std::int64_t>(others.size()) - 1));
    if (g.chance(25)) {
      note("end another solver");
      if (g.chance(50)) {
        others[i].startNewSearch();
        others[i].next();
      }
      others[i].end();
      others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
    note("on another solver");
    const bool wasOpen = open;
    open = false;
    std::swap(b.cp, others[i]);
    try {
      searchAll();
    } catch (...) {
      std::swap(b.cp, others[i]);
      throw;
    }
    std::swap(b.cp, others[i]);
    open = wasOpen;
  }

  // Calls out of order on a solver that has nothing open.
  void outOfOrder() {
    note("out of order");
    b.cp.endSearch();
    open = false;
    EXPECT_EQ(::messageOf<KivCP::WrongContext>([&] { b.cp.next(); }), "There is no active search");
    KivCP empty(b.env);
    const std::string name = testing::TempDir() + "driven_empty_" + std::to_string(::getpid()) + ".ksr";
    EXPECT_EQ(::messageOf<KivErrorNoModel>([&] { empty.exportModel(name.c_str()); }), "No model specified");
    std::remove(name.c_str());
    empty.end();
    // The conflict of an infeasible model refined between two searches.
    if (ref.solutions.empty()) {
      note("refineConflict");
      EXPECT_TRUE(b.cp.refineConflict()) << "no conflict in an infeasible model";
    }
  }

  void step() {
    switch (g.in(0, 10)) {
      case 0:
        return halfWay();
      case 1:
        return propagateThenSolve();
      case 2:
      case 3:
        change();
        return searchAll();
      case 4:
        return storeAndRestore();
      case 5:
        return anyStartingPoint();
      case 6:
        return readAfterTheEnd();
      case 7:
        return exportModel();
      case 8:
        return abortFromAnotherThread();
      case 9:
        return anotherSolver();
      default:
        outOfOrder();
        return searchAll();
    }
  }
};

void drive(std::uint64_t firstSeed, int models, int steps) {
  for (int k = 0; k < models; ++k) {
    const std::uint64_t seed = firstSeed + static_cast<std::uint64_t>(k);
    const Model m = randomModel(seed);
    const int before = failures();
    Built b;
    Driver d(b, m, seed);
    try {
      prepare(b, m);
      for (int j = 0; j < steps && failures() == before; ++j) d.step();
      b.ending = static_cast<Ending>(seed % 5);
    } catch (const KivQuietException& e) {
      std::ostringstream os;
      e.print(os);
      ADD_FAILURE() << "raised " << typeid(e).name() << ": " << os.str();
    }
    if (failures() > before) {
      ADD_FAILURE() << "seed " << seed << "\n"
                    << describe(m) << "calls: " << d.calls << "\nthe model then:\n"
                    << describe(d.m);
      return;
    }
  }
}

TEST(Differential, RandomCallSequencesAgreeWithEnumeration) { drive(900001, 150, 6); }

}  // namespace differential_test
namespace differential_test {
// An element whose index may leave its array bounds the index with constraints of their own when
// it is converted: removed after a search, it took them along only once they counted as its own,
// and the index kept its bounds (the model lost every solution outside them).
TEST(Differential, AnElementRemovedTakesTheBoundsOfItsIndexAlong) {
  Constraint element;
  element.kind = Kind::Element;
  element.index = 1;
  element.value = 0;
  element.array = {0, 1};
  Constraint picked;
  picked.kind = Kind::VarElement;
  picked.terms = {{1, 0}, {1, 0}};
  picked.index = 1;
  picked.value = 0;
  for (const Constraint& c : {element, picked})
    for (KivInt presolve : {KivInt{ZovValueOff}, KivInt{ZovValueOn}}) {
      Model m;
      m.boxes = {{0, 1}, {-2, 1}};
      Built b;
      prepare(b, m);
      const Setting s{ZovDepthFirst, 1, 0, presolve, 0};
      apply(b, s);
      addConstraint(b, c);
      EXPECT_TRUE(b.cp.solve());
      b.model.remove(b.rows.back());
      check(b, m, enumerate(m), s);
    }
}
}  // namespace differential_test
namespace differential_test {
// A row with fractional coefficients removed after a run of searches under changing settings (the
// sequence of calls drawn for the model of seed 900409: a constraint added, searches with and
// without presolve and phases, starting points, an export, a search left half way and a
// propagation, then the first row removed and a parallel search): the row's sum, extracted with
// it, stayed extracted to an object the model collected, and the parallel search read it.
TEST(Differential, ARowRemovedLeavesNoLinkToItsCollectedSum) { drive(900409, 1, 8); }
}  // namespace differential_test
namespace differential_test {
// The sequence of calls drawn for the model of seed 910134 (a starting point that breaks the model
// once a row is added, searches under changing settings, a stored solution restored, then a restart
// search of four opportunistic workers without presolve) missed the model's only solution: the
// paths of the dives under the starting point's values were posted as no-goods without them.
TEST(Differential, ARestartSearchAfterTheSequenceOfSeed910134FindsTheOnlySolution) { drive(910134, 1, 8); }
}  // namespace differential_test
namespace differential_test {
// The model the calls of seed 910134 leave, searched by restarts from every starting point over its
// variables (a value or none each), one worker and four: the dives under a starting point's values
// must not leave their paths behind as no-goods.
TEST(Differential, ARestartSearchFromAnyStartingPointAfterTheSequenceOfSeed910134FindsTheOnlySolution) {
  const std::uint64_t seed = 910134;
  const Model m = randomModel(seed);
  Built b;
  Driver d(b, m, seed);
  prepare(b, m);
  for (int j = 0; j < 7; ++j) d.step();
  ASSERT_EQ(d.m.boxes.size(), 3U);
  const Reference ref = enumerate(d.m);
  for (int code = 0; code < 27; ++code) {
    SCOPED_TRACE("starting point " + std::to_string(code));
    KivSolution point(b.env);
    for (KivInt i = 0, c = code; i < 3; ++i, c /= 3)
      if (c % 3 != 2) {
        point.add(b.vars[i]);
        point.setValue(b.vars[i], c % 3);
      }
    b.cp.setStartingPoint(point);
    point.end();
    for (const Setting& s : {Setting{ZovRestart, 1, 0, ZovValueOff, 2}, Setting{ZovRestart, 4, 1, ZovValueOff, 2}})
      check(b, d.m, ref, s);
  }
}
}  // namespace differential_test
