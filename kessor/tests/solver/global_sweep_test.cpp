// Small random models of the global constraints the broader sweeps draw least (inverse,
// sub-circuit, lexicographic order, pack, distribute with variable cards with and without listed
// values, element with indexes out of range, tables with tuples outside the domains,
// count-different), over domains with holes, negative values and values far from zero, written
// through the modelling layer and solved by the CP solver object at every inference level, with
// presolve on and off, depth first and restarting, on one and four workers. Every solution is
// compared with an enumeration of every assignment of the domains, and an objective's optimum with
// the enumeration's best.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/var_domain.h"
#include "kiv/variables.h"
#include "random_cp_models.h"
#include "sweep_seeds.h"
#include "test_sizes.h"
#include "zovp/constraints/global/sub_circuit.h"
#include "zovp/extraction/custom_constraint.h"

namespace global_sweep {

using random_cp_models::Built;
using random_cp_models::Constraint;
using random_cp_models::Gen;
using random_cp_models::Kind;
using random_cp_models::Node;
using random_cp_models::Op;
using random_cp_models::Sense;
using random_cp_models::Term;
using random_cp_models::Values;

// The constraints this sweep adds to those of the random models: a sub-circuit over the listed
// variables, a distribute whose values are the cards' indexes, and a pack, lexicographic order,
// element or table over variables plus offsets.
enum class Extra { SubCircuit, IndexedDistribute, Shifted };

struct ExtraConstraint {
  Extra kind;
  std::vector<int> vars;   // sub-circuit: next; distribute: the variables
  std::vector<int> cards;  // distribute: the cards
  // Shifted: the constraint, and the offsets of its terms, then of its second terms, then of an
  // element's index or a pack's number of used bins.
  Constraint inner;
  Values offsets;
};

// The shifted constraint over the values of its expressions, appended to x.
Constraint unshifted(const ExtraConstraint& e, const Values& x, Values& y) {
  y = x;
  Constraint c = e.inner;
  std::size_t k = 0;
  auto shift = [&](int& var) {
    y.push_back(x[static_cast<std::size_t>(var)] + e.offsets[k++]);
    var = static_cast<int>(y.size()) - 1;
  };
  for (Term& t : c.terms) shift(t.var);
  for (Term& t : c.second) shift(t.var);
  if (c.kind == Kind::Element) shift(c.index);
  if (c.kind == Kind::Pack && c.value >= 0) {
    int used = static_cast<int>(c.value);
    shift(used);
    c.value = used;
  }
  return c;
}

struct Model {
  std::vector<Values> domains;  // sorted, distinct
  std::vector<Constraint> constraints;
  std::vector<ExtraConstraint> extras;
  // The objective (its boxes unused): 0 none, 1 minimise, -1 maximise.
  random_cp_models::Model objective;
};

bool subCircuit(const std::vector<int>& vars, const Values& x) {
  const auto n = static_cast<std::int64_t>(vars.size());
  Values next;
  for (int v : vars) next.push_back(x[static_cast<std::size_t>(v)]);
  std::vector<bool> seen(next.size(), false);
  for (std::int64_t j : next) {
    if (j < 0 || j >= n || seen[static_cast<std::size_t>(j)]) return false;
    seen[static_cast<std::size_t>(j)] = true;
  }
  // One cycle through every node that is not its own successor.
  std::int64_t first = -1, outside = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    if (next[static_cast<std::size_t>(i)] == i)
      ++outside;
    else if (first < 0)
      first = i;
  }
  if (first < 0) return true;
  std::int64_t length = 0, i = first;
  do {
    i = next[static_cast<std::size_t>(i)];
    ++length;
  } while (i != first);
  return length == n - outside;
}

bool holds(const ExtraConstraint& c, const Values& x) {
  if (c.kind == Extra::SubCircuit) return subCircuit(c.vars, x);
  if (c.kind == Extra::Shifted) {
    Values y;
    const Constraint inner = unshifted(c, x, y);
    return random_cp_models::holds(inner, y);
  }
  for (std::size_t j = 0; j < c.cards.size(); ++j) {
    std::int64_t n = 0;
    for (int v : c.vars) n += x[static_cast<std::size_t>(v)] == static_cast<std::int64_t>(j);
    if (n != x[static_cast<std::size_t>(c.cards[j])]) return false;
  }
  return true;
}

bool feasible(const Model& m, const Values& x) {
  return std::all_of(m.constraints.begin(), m.constraints.end(),
                     [&](const Constraint& c) { return random_cp_models::holds(c, x); }) &&
         std::all_of(m.extras.begin(), m.extras.end(), [&](const ExtraConstraint& c) { return holds(c, x); });
}

struct Reference {
  std::set<Values> solutions;
  double best = 0;
};

Reference enumerate(const Model& m) {
  Reference r;
  Values x(m.domains.size());
  auto walk = [&](auto&& self, std::size_t i) -> void {
    if (i == x.size()) {
      if (!feasible(m, x)) return;
      if (m.objective.objective != 0) {
        const double c = random_cp_models::costOf(m.objective, x);
        if (r.solutions.empty() || c * m.objective.objective < r.best * m.objective.objective) r.best = c;
      }
      r.solutions.insert(x);
      return;
    }
    for (std::int64_t v : m.domains[i]) {
      x[i] = v;
      self(self, i + 1);
    }
  };
  walk(walk, 0);
  return r;
}

// ---- generation ---------------------------------------------------------------------------------

// Values far from zero, one of which a domain, an element array, a table or a distribute may take.
const std::int64_t farValues[] = {1LL << 40, -(1LL << 40), 9007199254740990, -9007199254740990, 1LL << 31};

std::int64_t farValue(Gen& g) { return farValues[g.in(0, std::size(farValues) - 1)]; }

// A domain of one to four values of [-2, 4] with holes, now and then with a value far from zero.
Values randomDomain(Gen& g, bool small) {
  std::set<std::int64_t> d;
  const std::int64_t size = g.in(1, 4);
  while (static_cast<std::int64_t>(d.size()) < size) d.insert(g.in(-2, 4));
  if (!small && g.chance(12)) {
    d.erase(d.begin());
    d.insert(farValue(g));
  }
  return Values(d.begin(), d.end());
}

std::vector<Term> someVars(Gen& g, const Model& m, int count, bool distinct) {
  std::vector<int> all;
  for (int i = 0; i < static_cast<int>(m.domains.size()); ++i) all.push_back(i);
  std::shuffle(all.begin(), all.end(), g.rng);
  std::vector<Term> out;
  for (int i = 0; i < count; ++i)
    out.push_back({1, distinct ? all[static_cast<std::size_t>(i) % all.size()]
                               : static_cast<int>(g.in(0, static_cast<std::int64_t>(all.size()) - 1))});
  return out;
}

std::vector<int> indexesOf(const std::vector<Term>& t) {
  std::vector<int> out;
  for (const Term& x : t) out.push_back(x.var);
  return out;
}

// A value of some domain, or one outside every domain.
std::int64_t tupleValue(Gen& g, const Model& m, int var) {
  const Values& d = m.domains[static_cast<std::size_t>(var)];
  if (g.chance(70)) return d[static_cast<std::size_t>(g.in(0, static_cast<std::int64_t>(d.size()) - 1))];
  return g.chance(30) ? farValue(g) : g.in(-4, 6);
}

// One constraint of the model, or one of this sweep's own (then true).
bool drawConstraint(Gen& g, const Model& m, Constraint& c, ExtraConstraint& extra) {
  const int n = static_cast<int>(m.domains.size());
  c = Constraint();
  extra = ExtraConstraint();
  switch (g.in(0, 10)) {
    case 0: {
      c.kind = Kind::Inverse;
      const int size = static_cast<int>(g.in(1, std::max(1, std::min(3, n / 2))));
      std::vector<Term> all = someVars(g, m, 2 * size + 1, true);
      c.terms.assign(all.begin(), all.begin() + size);
      c.second.assign(all.begin() + size, all.begin() + 2 * size + (g.chance(10) && 2 * size < n ? 1 : 0));
      // Now and then a function that is its own inverse, or arrays that share variables.
      if (g.chance(15)) c.second = c.terms;
      if (g.chance(10)) c.second = someVars(g, m, size, true);
      break;
    }
    case 1: {
      ExtraConstraint e{
          Extra::SubCircuit, indexesOf(someVars(g, m, static_cast<int>(g.in(1, std::min(n, 5))), true)), {}, {}, {}};
      extra = e;
      return true;
    }
    case 2: {
      c.kind = Kind::Lex;
      const int size = static_cast<int>(g.in(1, 3));
      c.terms = someVars(g, m, size, false);
      c.second = someVars(g, m, size, false);
      break;
    }
    case 3: {
      c.kind = Kind::Pack;
      const int bins = static_cast<int>(g.in(1, 3));
      std::vector<Term> all = someVars(g, m, std::min(n, bins + static_cast<int>(g.in(1, 3))), true);
      c.second.assign(all.begin(), all.begin() + std::min<int>(bins, static_cast<int>(all.size()) - 1));
      c.terms.assign(all.begin() + static_cast<std::ptrdiff_t>(c.second.size()), all.end());
      for (std::size_t i = 0; i < c.terms.size(); ++i) c.array.push_back(g.in(0, 3));
      c.value = g.chance(50) ? static_cast<std::int64_t>(g.in(0, n - 1)) : -1;
      break;
    }
    case 4: {
      c.kind = Kind::Distribute;
      const int cards = static_cast<int>(g.in(1, 2));
      std::vector<Term> all = someVars(g, m, std::min(n, cards + static_cast<int>(g.in(1, 3))), true);
      c.second.assign(all.begin(), all.begin() + cards);
      c.terms.assign(all.begin() + cards, all.end());
      // Now and then a card counts itself.
      if (g.chance(15)) c.terms.push_back(c.second.front());
      std::set<std::int64_t> values;
      while (static_cast<int>(values.size()) < cards) values.insert(g.chance(15) ? farValue(g) : g.in(-2, 3));
      c.array.assign(values.begin(), values.end());
      std::shuffle(c.array.begin(), c.array.end(), g.rng);
      break;
    }
    case 5: {
      const int cards = static_cast<int>(g.in(1, std::min(3, n - 1)));
      std::vector<Term> all = someVars(g, m, std::min(n, cards + static_cast<int>(g.in(1, 3))), true);
      ExtraConstraint e{Extra::IndexedDistribute, {}, {}, {}, {}};
      for (int i = 0; i < static_cast<int>(all.size()); ++i)
        (i < cards ? e.cards : e.vars).push_back(all[static_cast<std::size_t>(i)].var);
      extra = e;
      return true;
    }
    case 6: {
      c.kind = Kind::Element;
      std::vector<Term> two = someVars(g, m, 2, true);
      c.index = two[0].var;
      c.value = g.chance(10) ? two[0].var : two[1].var;
      for (std::int64_t i = 0, size = g.in(1, 4); i < size; ++i)
        c.array.push_back(g.chance(10) ? farValue(g) : g.in(-2, 4));
      break;
    }
    case 7: {
      c.kind = Kind::VarElement;
      std::vector<Term> two = someVars(g, m, 2, true);
      c.index = two[0].var;
      c.value = g.chance(10) ? two[0].var : two[1].var;
      c.terms = someVars(g, m, static_cast<int>(g.in(1, 4)), false);
      break;
    }
    case 8: {
      c.kind = g.chance(65) ? Kind::Table : Kind::ForbiddenTable;
      c.terms = someVars(g, m, static_cast<int>(g.in(1, std::min(n, 3))), g.chance(85));
      for (std::int64_t i = 0, size = g.in(0, 8); i < size; ++i) {
        Values t;
        for (const Term& v : c.terms) t.push_back(tupleValue(g, m, v.var));
        c.tuples.push_back(t);
      }
      break;
    }
    default: {
      // The number of different values among some variables: within bounds, or equal to another
      // variable.
      c.kind = Kind::Expression;
      const std::vector<Term> vars = someVars(g, m, static_cast<int>(g.in(1, 4)), false);
      Node different{Op::CountDifferent, 0, {}, {}};
      for (const Term& t : vars) {
        different.kids.push_back(static_cast<int>(c.nodes.size()));
        c.nodes.push_back({Op::Var, t.var, {}, {}});
      }
      c.nodes.push_back(different);
      const auto k = static_cast<double>(g.in(0, 4));
      if (g.chance(50)) {
        c.nodes.push_back({Op::Var, g.in(0, n - 1), {}, {}});
        c.nodes.push_back(
            {Op::Sum, 0, {static_cast<int>(c.nodes.size()) - 2, static_cast<int>(c.nodes.size()) - 1}, {1, -1}});
        c.lo = c.hi = 0;
      } else {
        c.sense = static_cast<Sense>(g.in(0, 3));
        c.lo = c.sense == Sense::Le ? -1e30 : k;
        c.hi = c.sense == Sense::Ge ? 1e30 : c.sense == Sense::Range ? k + static_cast<double>(g.in(0, 1)) : k;
      }
      break;
    }
  }
  return false;
}

// Values for the variables of an inverse or a sub-circuit that satisfy it, put into the point and
// into their domains.
void plant(Gen& g, Model& m, Values& point, const std::vector<int>& first, const std::vector<int>& second) {
  auto set = [&](int var, std::int64_t v) {
    point[static_cast<std::size_t>(var)] = v;
    Values& d = m.domains[static_cast<std::size_t>(var)];
    if (!std::binary_search(d.begin(), d.end(), v)) d.insert(std::upper_bound(d.begin(), d.end(), v), v);
  };
  const auto n = static_cast<std::int64_t>(first.size());
  Values p;
  for (std::int64_t i = 0; i < n; ++i) p.push_back(i);
  std::shuffle(p.begin(), p.end(), g.rng);
  if (second.empty()) {
    // A cycle through the first k nodes of a random order, the others their own successors.
    const std::int64_t k = g.in(0, n);
    for (std::int64_t i = 0; i < n; ++i) set(first[static_cast<std::size_t>(i)], i);
    for (std::int64_t i = 0; k > 1 && i < k; ++i)
      set(first[static_cast<std::size_t>(p[static_cast<std::size_t>(i)])], p[static_cast<std::size_t>((i + 1) % k)]);
    return;
  }
  if (second.size() != first.size()) return;
  for (std::int64_t i = 0; i < n; ++i) {
    set(first[static_cast<std::size_t>(i)], p[static_cast<std::size_t>(i)]);
    set(second[static_cast<std::size_t>(p[static_cast<std::size_t>(i)])], i);
  }
}

Model randomModel(std::uint64_t seed) {
  Gen g(seed);
  Model m;
  const int n = static_cast<int>(g.in(3, 7));
  // Variables of the costs and of pack keep small values: the sums stay exact.
  for (int i = 0; i < n; ++i) m.domains.push_back(randomDomain(g, i < 2));
  // Most models keep a planted point feasible: each constraint is drawn again until it holds there,
  // and an inverse or a sub-circuit that does not is made to.
  const bool planted = g.chance(80);
  Values point;
  for (const Values& d : m.domains)
    point.push_back(d[static_cast<std::size_t>(g.in(0, static_cast<std::int64_t>(d.size()) - 1))]);
  const int count = static_cast<int>(g.in(1, 4));
  for (int k = 0; k < count; ++k) {
    Constraint c;
    ExtraConstraint e{};
    bool extra = false;
    const bool shifted = g.chance(20);
    for (int tries = 0; tries < 30; ++tries) {
      extra = drawConstraint(g, m, c, e);
      if (shifted && !extra &&
          (c.kind == Kind::Pack || c.kind == Kind::Lex || c.kind == Kind::Element || c.kind == Kind::Table ||
           c.kind == Kind::ForbiddenTable)) {
        extra = true;
        e = ExtraConstraint{Extra::Shifted, {}, {}, c, {}};
        std::vector<int> shiftedVars = indexesOf(c.terms);
        for (const Term& t : c.second) shiftedVars.push_back(t.var);
        if (c.kind == Kind::Element) shiftedVars.push_back(c.index);
        if (c.kind == Kind::Pack && c.value >= 0) shiftedVars.push_back(static_cast<int>(c.value));
        // An expression whose values leave the engine's integers is restricted to those it can
        // take inside them: right where no value beyond them satisfies the constraint (a tuple or
        // an index), refused in a forbidden table, not checked in the others: there the variables
        // near the ends keep their values.
        const bool exact = c.kind == Kind::Table || c.kind == Kind::Element;
        for (int v : shiftedVars) {
          const Values& d = m.domains[static_cast<std::size_t>(v)];
          const bool nearEnd = std::max(std::abs(d.front()), std::abs(d.back())) > (1LL << 52);
          e.offsets.push_back(nearEnd && !exact ? 0 : g.in(-2, 2));
        }
      } else if (shifted) {
        continue;
      }
      if (!planted || (extra ? holds(e, point) : random_cp_models::holds(c, point))) break;
    }
    if (planted && extra && !holds(e, point) && e.kind == Extra::SubCircuit) plant(g, m, point, e.vars, {});
    if (planted && !extra && !random_cp_models::holds(c, point) && c.kind == Kind::Inverse)
      plant(g, m, point, indexesOf(c.terms), indexesOf(c.second));
    if (extra)
      m.extras.push_back(e);
    else
      m.constraints.push_back(c);
  }
  random_cp_models::Model& o = m.objective;
  o.objective = static_cast<int>(g.in(-1, 1));
  if (o.objective != 0) {
    // The cost's variables are those with small values.
    for (int i = 0; i < n; ++i) {
      const Values& d = m.domains[static_cast<std::size_t>(i)];
      if (std::max(std::abs(d.front()), std::abs(d.back())) <= 4 && g.chance(70))
        o.cost.push_back({static_cast<double>(g.in(-5, 5)), i});
    }
    if (o.cost.empty()) o.objective = 0;
    // Now and then the largest or the smallest of the cost's variables.
    if (g.chance(20)) o.costKind = static_cast<int>(g.in(1, 2));
  }
  return m;
}

std::string describe(const Model& m) {
  std::ostringstream os;
  for (std::size_t i = 0; i < m.domains.size(); ++i) {
    os << "x" << i << " in {";
    for (std::int64_t v : m.domains[i]) os << " " << v;
    os << " }\n";
  }
  for (const Constraint& c : m.constraints) random_cp_models::describe(os, c, "");
  for (const ExtraConstraint& e : m.extras) {
    if (e.kind == Extra::Shifted) {
      os << "over the terms plus the offsets";
      for (std::int64_t o : e.offsets) os << " " << o;
      os << ":\n";
      random_cp_models::describe(os, e.inner, "  ");
      continue;
    }
    os << (e.kind == Extra::SubCircuit ? "subCircuit:" : "distribute over indexes:");
    for (int v : e.vars) os << " x" << v;
    if (!e.cards.empty()) os << " cards";
    for (int v : e.cards) os << " x" << v;
    os << "\n";
  }
  if (m.objective.objective != 0) {
    os << (m.objective.objective > 0 ? "minimize" : "maximize");
    for (const Term& t : m.objective.cost) os << " " << t.coef << "*x" << t.var;
    os << "\n";
  }
  return os.str();
}

// ---- the model through the modelling layer ------------------------------------------------------

// The sub-circuit, which the modelling layer does not offer, as the engine's own constraint.
class SubCircuitI final : public KivKSRCPConstraintI {
public:
  using KivKSRCPConstraintI::KivKSRCPConstraintI;
  ZovKSRConstraintI* makeEngineConstraint(ZovManagerI*, const ZovKSRIntVarArray& vars) const override {
    return ZovSubCircuit(vars);
  }
};

// A variable over exactly these values: a bounds variable for a range, listed values otherwise.
KivIntVar variableOver(const KivEnv& env, const Values& d) {
  if (d.back() - d.front() + 1 == static_cast<std::int64_t>(d.size()))
    return KivIntVar(env, static_cast<KivNum>(d.front()), static_cast<KivNum>(d.back()));
  KivEnvI* e = env.getImpl();
  auto* values = new (e->getAllocator()) KivArrayI(e->getAllocator(), 0, sizeof(KivInt));
  for (std::int64_t v : d) values->add(static_cast<KivInt>(v));
  return KivIntVar(new (e) KivNumVarI(e, new (e) KivIntVarDomainI(values, nullptr)));
}

KivIntExprArg shiftedVar(const Built& b, int var, std::int64_t offset) {
  if (offset == 0) return b.vars[var];
  return b.vars[var] + static_cast<KivInt>(offset);
}

KivConstraint shiftedConstraint(const Built& b, const ExtraConstraint& e) {
  const Constraint& c = e.inner;
  std::size_t k = 0;
  auto exprs = [&](const std::vector<Term>& terms) {
    KivIntExprArray a(b.env, 0);
    for (const Term& t : terms) a.add(shiftedVar(b, t.var, e.offsets[k++]));
    return a;
  };
  const KivIntExprArray first = exprs(c.terms), second = exprs(c.second);
  switch (c.kind) {
    case Kind::Pack:
      return KivPack(b.env, second, first, random_cp_models::intArray(b, c.array),
                     c.value < 0 ? KivIntExprArg() : shiftedVar(b, static_cast<int>(c.value), e.offsets[k]));
    case Kind::Lex:
      return KivLexicographic(b.env, first, second);
    case Kind::Element:
      return KivElement(random_cp_models::intArray(b, c.array), shiftedVar(b, c.index, e.offsets[k])) ==
             b.vars[static_cast<KivInt>(c.value)];
    default: {
      KivIntTupleSet set(b.env, static_cast<KivInt>(c.terms.size()));
      for (const Values& t : c.tuples) set.add(random_cp_models::intArray(b, t));
      return c.kind == Kind::Table ? KivAllowedAssignments(b.env, first, set)
                                   : KivForbiddenAssignments(b.env, first, set);
    }
  }
}

void build(Built& b, const Model& m) {
  for (const Values& d : m.domains) b.vars.add(variableOver(b.env, d));
  b.model.add(b.vars);
  for (const Constraint& c : m.constraints) random_cp_models::addConstraint(b, c);
  for (const ExtraConstraint& e : m.extras) {
    KivIntVarArray vars(b.env, 0), cards(b.env, 0);
    for (int v : e.vars) vars.add(b.vars[v]);
    for (int v : e.cards) cards.add(b.vars[v]);
    if (e.kind == Extra::SubCircuit)
      b.model.add(new (b.env.getImpl()) SubCircuitI(b.env.getImpl(), vars));
    else if (e.kind == Extra::IndexedDistribute)
      b.model.add(KivDistribute(b.env, cards, vars));
    else
      b.model.add(shiftedConstraint(b, e));
  }
  random_cp_models::addObjective(b, m.objective);
  b.cp = KivCP(b.env);
  b.cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  b.cp.getImpl()->extract(b.model.getImpl());
}

// ---- settings -----------------------------------------------------------------------------------

struct Setting {
  KivInt searchType;  // ZovDepthFirst or ZovRestart
  KivInt workers;
  KivInt mode;  // parallel mode of several workers: 0 synchronized, 1 opportunistic
  KivInt presolve;
  // Every inference level parameter at Low, Basic, Medium or Extended; or, at 0, each at a random
  // level drawn from the model's seed.
  KivNum level;
};

std::vector<Setting> settings() {
  std::vector<Setting> out;
  for (KivNum level :
       {KivNum{ZovValueLow}, KivNum{ZovValueBasic}, KivNum{ZovValueMedium}, KivNum{ZovValueExtended}, 0.0})
    for (KivInt type : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}})
      for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
        for (auto [workers, mode] : {std::pair<KivInt, KivInt>{1, 0}, {4, 0}, {4, 1}})
          out.push_back({type, workers, mode, presolve, level});
  return out;
}

std::string describe(const Setting& s) {
  std::ostringstream os;
  os << "SearchType " << s.searchType << ", Workers " << s.workers << ", ParallelMode " << s.mode << ", Presolve "
     << s.presolve << ", inference levels " << (s.level == 0 ? "mixed" : std::to_string(s.level));
  return os.str();
}

const KivInt levelParameters[] = {ZovParamDefaultInferenceLevel,    ZovParamAllDiffInferenceLevel,
                                  ZovParamDistributeInferenceLevel, ZovParamCountInferenceLevel,
                                  ZovParamElementInferenceLevel,    ZovParamCountDifferentInferenceLevel};

void apply(KivCP& cp, const Setting& s, std::uint64_t seed) {
  Gen g(seed * 7919 + 3);
  for (KivInt id : levelParameters) {
    // Mixed: DefaultInferenceLevel Low to Extended, each family's level Default to Extended.
    const KivNum lowest = id == ZovParamDefaultInferenceLevel ? ZovValueLow : ZovValueDefault;
    const KivNum level =
        s.level != 0 ? s.level : static_cast<KivNum>(g.in(static_cast<std::int64_t>(lowest), ZovValueExtended));
    if (cp.getParameterValue(id) != level) cp.setParameterValue(id, level);
  }
  cp.setParameterValue(ZovParamSearchType, static_cast<KivNum>(s.searchType));
  cp.setParameterValue(ZovParamWorkers, static_cast<KivNum>(s.workers));
  cp.getImpl()->restoreParameterValue(ZovParamParallelMode, static_cast<double>(s.mode));
  cp.setParameterValue(ZovParamPresolve, static_cast<KivNum>(s.presolve));
  cp.setParameterValue(ZovParamRelativeOptimalityTolerance, 0);
}

Values valuesOf(const Built& b) {
  Values x;
  for (KivInt i = 0; i < b.vars.getSize(); ++i)
    x.push_back(static_cast<std::int64_t>(b.cp.getValue(KivNumVar(b.vars[i]))));
  return x;
}

std::string describe(const std::set<Values>& all) { return random_cp_models::describe(all, 10); }

// One setting: every solution once and the enumeration's, or the optimum.
void check(Built& b, const Model& m, const Reference& ref, const Setting& s, std::uint64_t seed) {
  SCOPED_TRACE(describe(s));
  apply(b.cp, s, seed);
  if (m.objective.objective == 0) {
    std::vector<Values> found;
    b.cp.startNewSearch();
    while (b.cp.next() && found.size() <= 100000) found.push_back(valuesOf(b));
    b.cp.endSearch();
    const std::set<Values> distinct(found.begin(), found.end());
    EXPECT_EQ(distinct.size(), found.size()) << "a solution came twice";
    EXPECT_EQ(distinct, ref.solutions) << "found " << describe(distinct) << "\nexpected " << describe(ref.solutions);
    return;
  }
  const bool solved = b.cp.solve();
  EXPECT_EQ(solved, !ref.solutions.empty());
  if (!solved) {
    EXPECT_EQ(b.cp.getStatus(), KivAlgorithm::Infeasible);
    return;
  }
  const Values x = valuesOf(b);
  EXPECT_TRUE(feasible(m, x)) << "the solution breaks the model: " << describe(std::set<Values>{x});
  EXPECT_NEAR(random_cp_models::costOf(m.objective, x), ref.best, 1e-6) << "not the optimum";
  EXPECT_EQ(b.cp.getStatus(), KivAlgorithm::Optimal);
}

int failures() { return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

void sweep(std::uint32_t ownFirst, std::uint32_t ownCount, int settingsPerModel) {
  const std::vector<Setting> table = settings();
  const auto [firstSeed, models] = sweepSeeds(ownFirst, ownCount);
  for (std::uint32_t k = 0; k < models; ++k) {
    const std::uint64_t seed = firstSeed + static_cast<std::uint64_t>(k);
    const Model m = randomModel(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed << "\n" << describe(m));
    const Reference ref = enumerate(m);
    const int before = failures();
    try {
      Built b;
      build(b, m);
      for (int j = 0; j < settingsPerModel && failures() == before; ++j)
        check(b, m, ref, table[(static_cast<std::size_t>(k) * 7 + static_cast<std::size_t>(j) * 13) % table.size()],
              seed * 64 + static_cast<std::uint64_t>(j));
      // The work ended in one of the orders a user may choose.
      b.ending = static_cast<random_cp_models::Ending>(seed % 5);
    } catch (const KivQuietException& e) {
      std::ostringstream os;
      e.print(os);
      ADD_FAILURE() << "raised " << typeid(e).name() << ": " << os.str();
    }
    if (failures() > before) return;
  }
}

TEST(GlobalSweep, SolutionsAgreeWithEnumerationAtEveryLevelAndSetting) {
  // Each model under three of the 60 settings, in turns; KIV_LARGE_TESTS=1: more models, each
  // under every setting.
  if (largeTests())
    sweep(610001, 2000, 60);
  else
    sweep(610001, 1000, 3);
}

}  // namespace global_sweep

namespace global_sweep {

// The model's solutions, or its optimum, under every setting are the enumeration's.
void agreesUnderEverySetting(const Model& m) {
  const Reference ref = enumerate(m);
  SCOPED_TRACE(describe(m));
  Built b;
  build(b, m);
  std::uint64_t seed = 0;
  for (const Setting& s : settings()) check(b, m, ref, s, ++seed);
}

// The number of different values among (x2, x1, x1, x0) equal to x2 = 4, with x1 in {0, 4} and x0
// in {-1, 2}: at most three values are different, so there is no solution under any setting (a
// variable listed twice gave solutions, and a replay of one of them an internal error).
TEST(GlobalSweep, ACountDifferentOverAVariableListedTwiceHasNoSolution) {
  Model m;
  m.domains = {{-1, 2}, {0, 4}, {4}};
  Constraint c;
  c.kind = Kind::Expression;
  for (std::int64_t var : {2, 1, 1, 0}) c.nodes.push_back({Op::Var, var, {}, {}});
  c.nodes.push_back({Op::CountDifferent, 0, {0, 1, 2, 3}, {}});
  c.nodes.push_back({Op::Var, 2, {}, {}});
  c.nodes.push_back({Op::Sum, 0, {4, 5}, {1, -1}});
  m.constraints.push_back(c);
  ASSERT_TRUE(enumerate(m).solutions.empty());
  agreesUnderEverySetting(m);
}

// Two sub-circuits over shared successors and a distribute whose card is one of them: the
// constraints before a sub-circuit fix some of its successors before it is posted (the distribute
// fixes the card). No assignment has one cycle in both, under any setting (without presolve, a
// point with two cycles in the second one was reported as the optimum).
TEST(GlobalSweep, TwoSubCircuitsOverSuccessorsFixedBeforeTheirPostHaveNoSolution) {
  Model m;
  m.domains = {{1, 2, 3, 4}, {-1, 1, 3, 4}, {0, 2}, {-2, 1, 4}, {-2, 1, 2, 3}, {-2, 0, 1, 3}};
  m.extras.push_back({Extra::IndexedDistribute, {3, 5}, {0}, {}, {}});
  m.extras.push_back({Extra::SubCircuit, {2, 1, 4, 0, 3}, {}, {}, {}});
  m.extras.push_back({Extra::SubCircuit, {1, 3, 2, 4, 0}, {}, {}, {}});
  m.objective.objective = 1;
  m.objective.cost = {{-5, 0}, {2, 2}, {5, 3}};
  ASSERT_TRUE(enumerate(m).solutions.empty());
  agreesUnderEverySetting(m);
}

}  // namespace global_sweep

namespace global_sweep {

// Tables over a variable near an end of the engine's integers plus an offset: an allowed table
// keeps the values whose image is a tuple, a forbidden one over images that stay in the integers
// keeps what no tuple forbids (one whose images may leave them is refused, see IntegerRange).
TEST(GlobalSweep, TablesOverAnOffsetNearTheEndsAgreeWithEnumeration) {
  const std::int64_t nearEnd = -9007199254740990;
  struct Case {
    Values domain;
    Kind kind;
    std::int64_t offset;
    std::vector<Values> tuples;
  } cases[] = {
      {{nearEnd, 0}, Kind::Table, -2, {{-2}, {3}}},
      {{nearEnd}, Kind::Table, -2, {{-2}}},
      {{nearEnd, 0}, Kind::Table, 2, {{nearEnd + 2}, {3}}},
      {{nearEnd, 0}, Kind::ForbiddenTable, 2, {{nearEnd + 2}, {3}}},
      {{nearEnd, 0}, Kind::ForbiddenTable, 1, {{3}}},
      {{0, -nearEnd}, Kind::ForbiddenTable, -2, {{-2}}},
  };
  for (const Case& c : cases) {
    Model m;
    m.domains = {c.domain};
    ExtraConstraint e{Extra::Shifted, {}, {}, {}, {c.offset}};
    e.inner.kind = c.kind;
    e.inner.terms = {{1, 0}};
    e.inner.tuples = c.tuples;
    m.extras.push_back(e);
    agreesUnderEverySetting(m);
  }
}

// An element over a variable near an end of the engine's integers plus an offset, equal to a
// variable: no index beyond the integers is in the array, so the images that leave them are
// dropped and the valid indexes kept.
TEST(GlobalSweep, ElementsOverAnOffsetNearTheEndsAgreeWithEnumeration) {
  const std::int64_t nearEnd = -9007199254740990;
  struct Case {
    Values domain;
    std::int64_t offset;
    Values array;
  } cases[] = {
      {{nearEnd, 4}, -2, {1, 4, 1}},
      {{nearEnd, 0, 1, 2}, -2, {1, 4, 1}},
      {{nearEnd}, -2, {1, 4, 1}},
      {{0, 2, -nearEnd}, 2, {3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    Model m;
    m.domains = {c.domain, {1, 3, 4, 7}};
    ExtraConstraint e{Extra::Shifted, {}, {}, {}, {c.offset}};
    e.inner.kind = Kind::Element;
    e.inner.index = 0;
    e.inner.value = 1;
    e.inner.array = c.array;
    m.extras.push_back(e);
    agreesUnderEverySetting(m);
  }
}

}  // namespace global_sweep

namespace global_sweep {

// Packings whose variables play several parts (an item's bin that is also a load, two items in
// one bin variable, one load for two bins, the count of used bins that is a load or a bin), bins
// far outside the loads' indexes, sizes of 0, and sizes whose total passes the engine's largest
// integer L although every load stays inside: the solutions under one, two and four workers in
// both parallel modes, depth first and restarting, presolve on and off, are the enumeration's.
// The work ends in each of the orders a user may choose, in turns. A negative size is refused.
TEST(GlobalSweep, PacksWithSharedVariablesAndLargeSizesAgreeWithEnumeration) {
  constexpr std::int64_t L = 9007199254740991, big = 1LL << 52;
  struct Case {
    const char* what;
    std::vector<Values> domains;
    std::vector<int> where, loads;
    Values sizes;
    int used;  // the variable of the number of used bins, -1 for none
  };
  auto box = [](std::int64_t lo, std::int64_t hi) {
    Values v;
    for (std::int64_t x = lo; x <= hi; ++x) v.push_back(x);
    return v;
  };
  const Case cases[] = {
      {"a load that is also a bin", {box(0, 3), box(-1, 2), box(-1, 3)}, {2, 1}, {0, 2}, {1, 2}, -1},
      {"two items in one bin variable",
       {box(-1, 2), box(-1, 2), box(0, 4), box(0, 4), box(0, 3)},
       {0, 0, 1},
       {2, 3},
       {1, 2, 0},
       4},
      {"one load for two bins",
       {box(0, 2), box(0, 2), box(0, 2), box(0, 4), box(0, 4)},
       {0, 1, 2},
       {3, 3, 4},
       {1, 1, 2},
       -1},
      {"the count of used bins is a load", {box(-1, 2), box(-1, 2), box(0, 3), box(0, 3)}, {0, 1}, {2, 3}, {1, 2}, 2},
      {"the count of used bins is a bin",
       {box(0, 2), box(0, 2), box(0, 3), box(0, 3), box(0, 3)},
       {0, 1},
       {2, 3, 4},
       {2, 1},
       0},
      {"bins far outside",
       {{-L, -1, 0, 1, 2, L}, {-L, -1, 0, 1, 2, L}, box(0, 3), box(0, 3)},
       {0, 1},
       {2, 3},
       {3, 0},
       -1},
      {"sizes of 0",
       {box(-1, 2), box(-1, 2), box(-1, 2), box(0, 1), box(0, 1), box(0, 3)},
       {0, 1, 2},
       {3, 4},
       {0, 0, 0},
       5},
      {"sizes 1 and L, a load that is also a bin",
       {{1, L}, {0, 1, 2, big, L - 1, L}, {0, 3, L}, {-(L - 1), -big, 1, 2, big, L - 2}},
       {3, 2},
       {1, 3},
       {1, L},
       -1},
      {"two sizes of L",
       {box(0, 1), box(0, 1), {0, 1, L - 1, L}, {0, 1, L - 1, L}, box(0, 2)},
       {0, 1},
       {2, 3},
       {L, L},
       4},
      {"sizes L - 1 and 1, the total L",
       {box(0, 1), box(0, 1), {0, 1, L - 1, L}, {0, 1, L - 1, L}},
       {0, 1},
       {2, 3},
       {L - 1, 1},
       -1},
      {"sizes 2^52 and 2^52 + 1, that no bin holds together",
       {box(0, 1), box(-1, 1), {0, big, big + 1, L}, {0, big, big + 1, L}, box(0, 2)},
       {0, 1},
       {2, 3},
       {big, big + 1},
       4},
      {"a size beyond L", {box(0, 1), box(0, 1), {0, 1, L}, {0, 1, L}}, {0, 1}, {2, 3}, {1LL << 62, 1}, -1},
  };
  std::vector<Setting> table;
  for (KivInt type : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}})
    for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
      for (auto [workers, mode] : {std::pair<KivInt, KivInt>{1, 0}, {2, 0}, {2, 1}, {4, 0}, {4, 1}})
        table.push_back({type, workers, mode, presolve, 0.0});
  auto modelOf = [](const Case& c) {
    Model m;
    m.domains = c.domains;
    Constraint p;
    p.kind = Kind::Pack;
    for (int v : c.where) p.terms.push_back({1, v});
    for (int v : c.loads) p.second.push_back({1, v});
    p.array = c.sizes;
    p.value = c.used;
    m.constraints.push_back(p);
    return m;
  };
  std::uint64_t seed = 0;
  int ending = 0;
  for (const Case& c : cases) {
    const Model m = modelOf(c);
    SCOPED_TRACE(testing::Message() << c.what << "\n" << describe(m));
    const Reference ref = enumerate(m);
    Built b;
    build(b, m);
    for (const Setting& s : table) check(b, m, ref, s, ++seed);
    b.ending = static_cast<random_cp_models::Ending>(ending++ % 5);
  }
  Case negative = cases[0];
  negative.sizes = {-1, 2};
  Built b;
  try {
    build(b, modelOf(negative));
    ADD_FAILURE() << "a negative size was taken";
  } catch (const KivException& e) {
    EXPECT_STREQ(e.getMessage(), "Negative weights are not supported by ZovPack");
  }
}

}  // namespace global_sweep
