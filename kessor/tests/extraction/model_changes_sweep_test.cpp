// Small random models changed after their extraction the way users change them, solved by the CP
// solver object after every change: variable bounds set wider, narrower and empty; constraints
// added and removed at the top, in conjunctions, disjunctions and a sub-model (a constraint shared
// by the model and the sub-model too); the coefficients and sides of linear rows changed; the
// objective replaced, removed, its sense flipped, a coefficient and its expression changed; float
// variables defined by rows over the integer ones; whole models extracted again, solvers ended and
// made again, and the search settings (search type, workers, presolve) changed between solves.
// After each change the status, the optimum and every reported point are compared with an
// enumeration of the model as the test describes it; the work ends in every order a user may end
// it. KIV_MODEL_CHANGES_SWEEP_LARGE=1 runs the large form.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "../solver/random_cp_models.h"
#include "../solver/search_support.h"
#include "kiv/conversion.h"
#include "kiv/logical_constraints.h"
#include "kiv/range_constraint.h"
#include "zovp/la/la_extractor.h"
#include "zovp/la/la_model.h"

namespace model_changes_sweep {

using namespace random_cp_models;

// A float variable whose value the row over integer variables defines, within its bounds.
struct FloatVar {
  std::vector<Term> definition;
  double lo = 0, hi = 0;
};

// A conjunction, a disjunction or a sub-model and the constraints it holds.
enum class GroupKind { And, Or, SubModel };

struct Group {
  GroupKind kind = GroupKind::And;
  std::vector<Constraint> members;
  std::vector<KivConstraint> handles;
  KivAnd conjunction;
  KivOr disjunction;
  KivModel sub;
};

// The model as the test describes it beside the modelling objects that make it.
struct Scene {
  Built b;
  Model m;
  // For each top-level row of m.constraints: the range that makes it when it is one the test
  // changes in place.
  std::vector<std::optional<KivRange>> ranges;
  std::vector<FloatVar> floats;
  KivNumVarArray floatVars{b.env, 0};
  std::vector<KivConstraint> floatDefinitions;
  // The float variables' terms of a linear cost.
  std::vector<Term> floatCost;
  std::vector<Group> groups;
  std::string log;
};

double floatValue(const FloatVar& f, const Values& x) { return rowValue(f.definition, x); }

// A disjunction holds where a member holds and every member has a truth value (where a value
// below one of them has none, an element outside its array say, the model does not hold).
bool groupHolds(const Group& g, const Values& x) {
  if (g.kind == GroupKind::Or) {
    bool any = false;
    for (const Constraint& c : g.members) {
      const std::optional<bool> t = truth(c, x);
      if (!t) return false;
      any = any || *t;
    }
    return any;
  }
  return std::all_of(g.members.begin(), g.members.end(), [&](const Constraint& c) { return holds(c, x); });
}

bool sceneFeasible(const Scene& s, const Values& x) {
  if (!feasible(s.m, x)) return false;
  for (const FloatVar& f : s.floats) {
    const double v = floatValue(f, x);
    if (v < f.lo || v > f.hi) return false;
  }
  return std::all_of(s.groups.begin(), s.groups.end(), [&](const Group& g) { return groupHolds(g, x); });
}

double sceneCost(const Scene& s, const Values& x) {
  double c = costOf(s.m, x);
  if (s.m.costKind == 0)
    for (const Term& t : s.floatCost) c += t.coef * floatValue(s.floats[static_cast<std::size_t>(t.var)], x);
  return c;
}

Reference sceneEnumerate(const Scene& s) {
  Reference r;
  bool any = false;
  forEachAssignment(s.m, [&](const Values& x) {
    if (!sceneFeasible(s, x)) return true;
    r.solutions.insert(x);
    if (s.m.objective != 0) {
      const double c = sceneCost(s, x);
      if (!any || c * s.m.objective < r.best * s.m.objective) r.best = c;
      any = true;
    }
    return true;
  });
  return r;
}

std::string sceneDescription(const Scene& s) {
  std::ostringstream os;
  os << describe(s.m);
  for (std::size_t i = 0; i < s.floats.size(); ++i) {
    os << "f" << i << " in [" << s.floats[i].lo << ", " << s.floats[i].hi << "] =";
    for (const Term& t : s.floats[i].definition) os << " " << t.coef << "*x" << t.var;
    os << "\n";
  }
  if (!s.floatCost.empty()) {
    os << "cost also";
    for (const Term& t : s.floatCost) os << " " << t.coef << "*f" << t.var;
    os << "\n";
  }
  static const char* kinds[] = {"and", "or", "sub-model"};
  for (const Group& g : s.groups) {
    os << kinds[static_cast<int>(g.kind)] << " of\n";
    for (const Constraint& c : g.members) describe(os, c, "  ");
  }
  return os.str();
}

// ---- the modelling objects ------------------------------------------------------------------------

KivNumExprArg floatCostExpr(const Scene& s) {
  KivNumExprArg e = s.floatCost[0].coef * KivNumExprArg(s.floatVars[s.floatCost[0].var]);
  for (std::size_t i = 1; i < s.floatCost.size(); ++i)
    e = e + s.floatCost[i].coef * KivNumExprArg(s.floatVars[s.floatCost[i].var]);
  return e;
}

// The cost of the description as users write it.
KivNumExprArg costExpr(const Scene& s) {
  const Model& m = s.m;
  if (m.costKind == 1) return KivMax(exprArray(s.b, m.cost));
  if (m.costKind == 2) return KivMin(exprArray(s.b, m.cost));
  KivNumExprArg e = rowExpr(s.b, m.cost);
  if (!s.floatCost.empty()) e = e + floatCostExpr(s);
  return e;
}

void addSceneObjective(Scene& s) {
  if (s.m.objective == 0) return;
  s.b.objective =
      KivObjective(s.b.env, costExpr(s), s.m.objective > 0 ? KivObjective::Minimize : KivObjective::Maximize);
  s.b.model.add(s.b.objective);
}

void removeSceneObjective(Scene& s) {
  if (s.b.objective.isEmpty()) return;
  s.b.model.remove(s.b.objective);
  s.b.objective = KivObjective();
}

KivNum side(double v) { return v < -1e20 ? -KivInfinity : v > 1e20 ? KivInfinity : v; }

// A linear row made a range, so that its coefficients and sides can change in place.
void addRange(Scene& s, const Constraint& c) {
  const KivRange range(s.b.env, side(c.lo), rowExpr(s.b, c.terms), side(c.hi));
  s.b.rows.push_back(range);
  s.b.model.add(range);
  s.m.constraints.push_back(c);
  s.ranges.emplace_back(range);
}

void addTop(Scene& s, const Constraint& c) {
  addConstraint(s.b, c);
  s.m.constraints.push_back(c);
  s.ranges.emplace_back();
}

void addFloat(Scene& s, const FloatVar& f) {
  const KivNumVar v(s.b.env, f.lo, f.hi);
  s.floatVars.add(v);
  s.floats.push_back(f);
  KivNumExprArg e = f.definition[0].coef * KivNumExprArg(s.b.vars[f.definition[0].var]);
  for (std::size_t i = 1; i < f.definition.size(); ++i)
    e = e + f.definition[i].coef * KivNumExprArg(s.b.vars[f.definition[i].var]);
  s.floatDefinitions.push_back(v == e);
  s.b.model.add(s.floatDefinitions.back());
}

void addToGroup(Group& g, const Constraint& c, const KivConstraint& handle) {
  g.members.push_back(c);
  g.handles.push_back(handle);
  if (g.kind == GroupKind::And)
    g.conjunction.add(handle);
  else if (g.kind == GroupKind::Or)
    g.disjunction.add(handle);
  else
    g.sub.add(handle);
}

// A new empty group of the kind, not yet in the model.
Group& openGroup(Scene& s, GroupKind kind) {
  s.groups.emplace_back();
  Group& group = s.groups.back();
  group.kind = kind;
  if (kind == GroupKind::And) group.conjunction = KivAnd(s.b.env);
  if (kind == GroupKind::Or) group.disjunction = KivOr(s.b.env);
  if (kind == GroupKind::SubModel) group.sub = KivModel(s.b.env);
  return group;
}

// The modelling object of the group, as the model holds it.
KivExtractable groupObject(const Group& g) {
  if (g.kind == GroupKind::And) return g.conjunction;
  if (g.kind == GroupKind::Or) return g.disjunction;
  return g.sub;
}

void removeFromGroup(Group& g, std::size_t i) {
  if (g.kind == GroupKind::And)
    g.conjunction.remove(g.handles[i]);
  else if (g.kind == GroupKind::Or)
    g.disjunction.remove(g.handles[i]);
  else
    g.sub.remove(g.handles[i]);
  g.members.erase(g.members.begin() + static_cast<std::ptrdiff_t>(i));
  g.handles.erase(g.handles.begin() + static_cast<std::ptrdiff_t>(i));
}

// ---- drawing ---------------------------------------------------------------------------------------

// The model the generator draws from: an empty box counts as its lower bound alone.
Model drawable(const Model& m) {
  Model d = m;
  for (auto& [lo, hi] : d.boxes) hi = std::max(lo, hi);
  return d;
}

// A constraint drawn away from the rows' relaxation margin; most of the time drawn again until it
// holds at the planted point, when there is one (so that most models keep solutions).
template <class Draw>
std::optional<Constraint> drawHolding(Gen& g, const Model& model, const std::optional<Values>& planted, Draw draw) {
  const Model m = drawable(model);
  const bool keep = planted && g.chance(75);
  for (int tries = 0; tries < 30; ++tries) {
    Constraint c = draw(m);
    if (withinRelaxation(m, c) || (keep && !holds(c, *planted))) continue;
    return c;
  }
  return std::nullopt;
}

// Whether every bound is near zero: products and the global constraints are drawn only then (the
// products of bounds far from zero would leave the integers a double holds exactly).
bool nearZero(const Model& m) {
  return std::all_of(m.boxes.begin(), m.boxes.end(),
                     [](const auto& box) { return std::abs(box.first) <= 100 && std::abs(box.second) <= 100; });
}

// A constraint of any kind the generator makes.
std::optional<Constraint> drawAny(Gen& g, const Model& m, const std::optional<Values>& planted) {
  const Draw draw = nearZero(m) && g.chance(50) ? Draw::Rich : Draw::Rows;
  return drawHolding(g, m, planted, [&](const Model& d) { return drawConstraint(g, d, draw); });
}

// A member of a group of the kind: below a disjunction only rows, expressions and logic (the
// global constraints stand only at the top of a model).
std::optional<Constraint> drawMember(Gen& g, const Model& m, GroupKind kind, const std::optional<Values>& planted) {
  if (kind != GroupKind::Or) return drawAny(g, m, planted);
  const bool rich = nearZero(m);
  return drawHolding(g, m, planted, [&](const Model& d) { return rich ? richConstraint(g, d, 1) : linearRow(g, d); });
}

// A linear row of small integer coefficients (so that its changes stay exact).
Constraint smallIntegerRow(Gen& g, const Model& m) {
  Constraint c = smallRow(g, drawable(m));
  c.kind = Kind::Linear;
  return c;
}

FloatVar drawFloat(Gen& g, const Model& m) {
  FloatVar f;
  for (std::int64_t i = 0, n = g.in(1, 3); i < n; ++i)
    f.definition.push_back({static_cast<double>(g.in(-3, 3) * 2 + 1) / 2, randomVar(g, m)});
  const double at = rowValue(f.definition, randomPoint(g, drawable(m)));
  f.lo = at - static_cast<double>(g.in(0, 4)) / 2;
  f.hi = at + static_cast<double>(g.in(0, 4)) / 2;
  return f;
}

void drawObjective(Gen& g, Scene& s) {
  Model& m = s.m;
  m.objective = static_cast<int>(g.in(-1, 1));
  m.cost.clear();
  s.floatCost.clear();
  m.costKind = 0;
  if (m.objective == 0) return;
  for (std::size_t i = 0; i < m.boxes.size(); ++i)
    if (g.chance(60)) m.cost.push_back({static_cast<double>(g.in(-5, 5)), static_cast<int>(i)});
  if (m.cost.empty()) m.cost.push_back({1, 0});
  if (g.chance(15)) m.costKind = static_cast<int>(g.in(1, 2));
  if (m.costKind == 0)
    for (std::size_t i = 0; i < s.floats.size(); ++i)
      if (g.chance(40)) s.floatCost.push_back({static_cast<double>(g.in(-2, 2)), static_cast<int>(i)});
}

// A new quiet solver extracts the model.
void extractByNewSolver(Scene& s) {
  s.b.cp = KivCP(s.b.env);
  s.b.cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  s.b.cp.getImpl()->extract(s.b.model.getImpl());
}

// ---- the settings of a solve --------------------------------------------------------------------

struct Setting {
  KivInt searchType;
  KivInt workers;
  KivInt presolve;
};

std::string describe(const Setting& s) {
  return "SearchType " + std::to_string(s.searchType) + ", Workers " + std::to_string(s.workers) + ", Presolve " +
         std::to_string(s.presolve);
}

Setting drawSetting(Gen& g) {
  static const KivInt types[] = {ZovDepthFirst, ZovRestart, ZovValueAuto, ZovMultiPoint};
  static const KivInt workers[] = {1, 1, 2, 4};
  Setting s;
  s.searchType = types[g.in(0, 3)];
  s.workers = workers[g.in(0, 3)];
  s.presolve = g.chance(50) ? ZovValueOn : ZovValueOff;
  return s;
}

void apply(KivCP& cp, const Setting& s) {
  cp.setParameterValue(ZovParamSearchType, static_cast<KivNum>(s.searchType));
  cp.setParameterValue(ZovParamWorkers, static_cast<KivNum>(s.workers));
  cp.setParameterValue(ZovParamPresolve, static_cast<KivNum>(s.presolve));
  cp.setParameterValue(ZovParamRelativeOptimalityTolerance, 0);
  // The multi-point search is not complete: a limit ends it.
  cp.setParameterValue(ZovParamFailLimit, s.searchType == ZovMultiPoint ? 2000 : 1e9);
}

// ---- the checks ------------------------------------------------------------------------------------

Values intValues(const Scene& s) {
  Values x;
  for (KivInt i = 0; i < s.b.vars.getSize(); ++i)
    x.push_back(static_cast<std::int64_t>(std::llround(s.b.cp.getValue(KivNumVar(s.b.vars[i])))));
  return x;
}

// The point in force: a solution of the described model, the float variables at their defined
// values.
void expectPoint(const Scene& s, const Values& x) {
  EXPECT_TRUE(sceneFeasible(s, x)) << "a reported point breaks the model: " << broken(s.m, x);
  for (std::size_t i = 0; i < s.floats.size(); ++i) {
    const double v = s.b.cp.getValue(s.floatVars[static_cast<KivInt>(i)]);
    EXPECT_NEAR(v, floatValue(s.floats[i], x), 1e-6) << "f" << i;
  }
}

// One solve under the setting, against the enumeration.
void solveAndCheck(Scene& s, const Reference& ref, const Setting& setting, bool stepped) {
  SCOPED_TRACE(describe(setting) + (stepped ? ", solution by solution" : ""));
  KivCP& cp = s.b.cp;
  apply(cp, setting);
  const bool complete = setting.searchType != ZovMultiPoint;
  if (s.m.objective == 0 && complete && stepped) {
    std::set<Values> found;
    cp.startNewSearch();
    while (cp.next()) {
      const Values x = intValues(s);
      expectPoint(s, x);
      EXPECT_TRUE(found.insert(x).second) << "a solution came twice";
      if (found.size() > ref.solutions.size()) break;
    }
    cp.endSearch();
    EXPECT_EQ(found, ref.solutions);
    return;
  }
  const bool solved = cp.solve();
  if (!solved) {
    if (complete) {
      EXPECT_TRUE(ref.solutions.empty()) << "a feasible model reported infeasible";
      EXPECT_EQ(cp.getStatus(), KivAlgorithm::Infeasible);
    }
    return;
  }
  EXPECT_FALSE(ref.solutions.empty()) << "an infeasible model solved";
  const Values x = intValues(s);
  expectPoint(s, x);
  if (s.m.objective == 0) {
    if (complete) {
      EXPECT_EQ(cp.getStatus(), KivAlgorithm::Feasible);
    }
    return;
  }
  const double cost = sceneCost(s, x);
  EXPECT_NEAR(cp.getObjValue(), cost, 1e-6) << "the objective value is not that of the point";
  EXPECT_GE(cost * s.m.objective, ref.best * s.m.objective - 1e-6) << "better than the optimum";
  if (complete) {
    EXPECT_EQ(cp.getStatus(), KivAlgorithm::Optimal);
    EXPECT_NEAR(cost, ref.best, 1e-6) << "not the optimum";
  }
}

// ---- the changes ---------------------------------------------------------------------------------

struct Changer {
  Scene& s;
  Gen& g;
  // A solution of the model as it stands, when it has one.
  std::optional<Values> planted;

  void note(const std::string& text) { s.log += text + "\n"; }
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(g.in(0, static_cast<std::int64_t>(n) - 1)); }

  void intBounds() {
    const std::size_t i = pick(s.m.boxes.size());
    auto [lo, hi] = s.m.boxes[i];
    if (g.chance(8)) {
      // Empty.
      hi = lo - 1;
    } else {
      lo += g.in(-1, 1);
      hi = std::max(lo, hi + g.in(-1, 1));
      // No box grows far: the enumeration stays small.
      if (hi - lo > 4) hi = lo + 4;
    }
    note("x" + std::to_string(i) + " in " + std::to_string(lo) + ".." + std::to_string(hi));
    const KivIntVar x = s.b.vars[static_cast<KivInt>(i)];
    if (g.chance(50)) {
      KivNumVar(x).setBounds(static_cast<KivNum>(lo), static_cast<KivNum>(hi));
    } else {
      // One side at a time, the upper first when the box moves up.
      if (lo > s.m.boxes[i].second) x.setUB(static_cast<KivNum>(hi));
      x.setLB(static_cast<KivNum>(lo));
      x.setUB(static_cast<KivNum>(hi));
    }
    s.m.boxes[i] = {lo, hi};
  }

  void floatBounds() {
    if (s.floats.empty()) return addFloatVar();
    const std::size_t i = pick(s.floats.size());
    FloatVar& f = s.floats[i];
    if (g.chance(10)) {
      f.hi = f.lo - 0.5;
    } else {
      f.lo += static_cast<double>(g.in(-2, 2)) / 2;
      f.hi = std::max(f.lo, f.hi + static_cast<double>(g.in(-2, 2)) / 2);
    }
    std::ostringstream os;
    os << "f" << i << " in [" << f.lo << ", " << f.hi << "]";
    note(os.str());
    s.floatVars[static_cast<KivInt>(i)].setBounds(f.lo, f.hi);
  }

  void addFloatVar() {
    if (s.floats.size() >= 2) return;
    const FloatVar f = drawFloat(g, s.m);
    note("new float variable");
    addFloat(s, f);
  }

  void addConstraintAtTop() {
    if (g.chance(30)) {
      const Constraint c = smallIntegerRow(g, s.m);
      note("add range");
      return addRange(s, c);
    }
    const std::optional<Constraint> c = drawAny(g, s.m, planted);
    if (!c) return;
    std::ostringstream os;
    describe(os, *c, "");
    note("add " + os.str());
    addTop(s, *c);
  }

  void removeConstraintAtTop() {
    if (s.b.rows.empty()) return;
    const std::size_t i = pick(s.b.rows.size());
    note("remove top constraint " + std::to_string(i));
    s.b.model.remove(s.b.rows[i]);
    s.b.rows.erase(s.b.rows.begin() + static_cast<std::ptrdiff_t>(i));
    s.m.constraints.erase(s.m.constraints.begin() + static_cast<std::ptrdiff_t>(i));
    s.ranges.erase(s.ranges.begin() + static_cast<std::ptrdiff_t>(i));
  }

  void newGroup() {
    if (s.groups.size() >= 3) return;
    const auto kind = static_cast<GroupKind>(g.in(0, 2));
    const std::optional<Constraint> c = drawMember(g, s.m, kind, planted);
    if (!c) return;
    note("new group " + std::to_string(static_cast<int>(kind)));
    Group& group = openGroup(s, kind);
    // Now and then the group's first member goes in after the group joined the model.
    const bool memberFirst = g.chance(50);
    if (memberFirst) addToGroup(group, *c, constraintOf(s.b, *c));
    s.b.model.add(groupObject(group));
    if (!memberFirst) addToGroup(group, *c, constraintOf(s.b, *c));
  }

  void addToAGroup() {
    if (s.groups.empty()) return newGroup();
    Group& group = s.groups[pick(s.groups.size())];
    // A top-level constraint shared with the sub-model.
    if (group.kind == GroupKind::SubModel && !s.b.rows.empty() && g.chance(30)) {
      const std::size_t i = pick(s.b.rows.size());
      note("share top constraint " + std::to_string(i) + " with the sub-model");
      return addToGroup(group, s.m.constraints[i], s.b.rows[i]);
    }
    const std::optional<Constraint> c = drawMember(g, s.m, group.kind, planted);
    if (!c) return;
    std::ostringstream os;
    describe(os, *c, "");
    note("add to group " + std::to_string(static_cast<int>(group.kind)) + ": " + os.str());
    addToGroup(group, *c, constraintOf(s.b, *c));
  }

  void removeFromAGroup() {
    if (s.groups.empty()) return;
    const std::size_t k = pick(s.groups.size());
    Group& group = s.groups[k];
    // A disjunction keeps a member; an empty group leaves the model.
    if (group.members.size() > 1 || (group.kind != GroupKind::Or && !group.members.empty())) {
      const std::size_t i = pick(group.members.size());
      note("remove member " + std::to_string(i) + " of group " + std::to_string(k));
      return removeFromGroup(group, i);
    }
    note("remove group " + std::to_string(k));
    s.b.model.remove(groupObject(group));
    s.groups.erase(s.groups.begin() + static_cast<std::ptrdiff_t>(k));
  }

  // A coefficient or a side of a range changed in place.
  void changeRange() {
    std::vector<std::size_t> list;
    for (std::size_t i = 0; i < s.ranges.size(); ++i)
      if (s.ranges[i]) list.push_back(i);
    if (list.empty()) return addRange(s, smallIntegerRow(g, s.m));
    const std::size_t i = list[pick(list.size())];
    changeRow(i);
    // A sub-model that shares the range holds the changed row too.
    for (Group& group : s.groups)
      for (std::size_t j = 0; j < group.handles.size(); ++j)
        if (group.handles[j].getImpl() == s.b.rows[i].getImpl()) group.members[j] = s.m.constraints[i];
  }

  void changeRow(std::size_t i) {
    Constraint& c = s.m.constraints[i];
    const KivRange& range = *s.ranges[i];
    if (g.chance(60)) {
      const int var = randomVar(g, s.m);
      const std::int64_t coef = g.in(-3, 3);
      note("row " + std::to_string(i) + ": coefficient of x" + std::to_string(var) + " " + std::to_string(coef));
      range.setLinearCoef(s.b.vars[var], static_cast<KivNum>(coef));
      c.terms.erase(std::remove_if(c.terms.begin(), c.terms.end(), [&](const Term& t) { return t.var == var; }),
                    c.terms.end());
      c.terms.push_back({static_cast<double>(coef), var});
      return;
    }
    const double at = rowValue(c.terms, randomPoint(g, drawable(s.m)));
    if (g.chance(50)) {
      c.lo = g.chance(20) ? -1e30 : at + static_cast<double>(g.in(-2, 0));
      note("row " + std::to_string(i) + ": lower side " + std::to_string(c.lo));
      range.setLB(side(c.lo));
    } else {
      c.hi = g.chance(20) ? 1e30 : at + static_cast<double>(g.in(0, 2));
      note("row " + std::to_string(i) + ": upper side " + std::to_string(c.hi));
      range.setUB(side(c.hi));
    }
  }

  void changeObjective() {
    switch (g.in(0, 4)) {
      case 0:
        note("new objective");
        removeSceneObjective(s);
        drawObjective(g, s);
        return addSceneObjective(s);
      case 1:
        note("objective removed");
        removeSceneObjective(s);
        s.m.objective = 0;
        return;
      case 2:
        if (s.m.objective == 0) return changeObjective();
        note("objective sense flipped");
        removeSceneObjective(s);
        s.m.objective = -s.m.objective;
        return addSceneObjective(s);
      case 3: {
        if (s.m.objective == 0 || s.m.costKind != 0) return changeObjective();
        const int var = randomVar(g, s.m);
        const std::int64_t coef = g.in(-4, 4);
        note("objective: coefficient of x" + std::to_string(var) + " " + std::to_string(coef));
        s.b.objective.setCoef(s.b.vars[var], static_cast<KivNum>(coef));
        s.m.cost.erase(std::remove_if(s.m.cost.begin(), s.m.cost.end(), [&](const Term& t) { return t.var == var; }),
                       s.m.cost.end());
        s.m.cost.push_back({static_cast<double>(coef), var});
        return;
      }
      default: {
        if (s.m.objective == 0) return changeObjective();
        note("objective: new expression");
        const int sense = s.m.objective;
        do drawObjective(g, s);
        while (s.m.objective == 0);
        s.m.objective = sense;
        s.b.objective.setExpr(costExpr(s));
        return;
      }
    }
  }

  void reextract() {
    if (g.chance(50)) {
      note("extracted again");
      s.b.cp.getImpl()->extract(s.b.model.getImpl());
      return;
    }
    note("solver ended, another one extracts the model");
    s.b.cp.end();
    extractByNewSolver(s);
  }

  // One change; a model without solutions more often loses a constraint or a bound.
  void any(const Reference& ref) {
    planted.reset();
    if (!ref.solutions.empty()) {
      auto it = ref.solutions.begin();
      std::advance(it, static_cast<std::ptrdiff_t>(pick(ref.solutions.size())));
      planted = *it;
    } else if (g.chance(50)) {
      switch (g.in(0, 2)) {
        case 0:
          return removeConstraintAtTop();
        case 1:
          return removeFromAGroup();
        default:
          return intBounds();
      }
    }
    switch (g.in(0, 11)) {
      case 0:
      case 1:
        return intBounds();
      case 2:
        return floatBounds();
      case 3:
        return addConstraintAtTop();
      case 4:
        return removeConstraintAtTop();
      case 5:
        return addToAGroup();
      case 6:
        return removeFromAGroup();
      case 7:
        return newGroup();
      case 8:
        return changeRange();
      case 9:
      case 10:
        return changeObjective();
      default:
        return reextract();
    }
  }
};

// What describes a model, apart from the modelling objects.
struct Description {
  Model m;
  std::vector<bool> ranges;
  std::vector<FloatVar> floats;
  std::vector<Term> floatCost;
  std::vector<std::pair<GroupKind, std::vector<Constraint>>> groups;
};

Description descriptionOf(const Scene& s) {
  Description d{s.m, {}, s.floats, s.floatCost, {}};
  for (const auto& r : s.ranges) d.ranges.push_back(r.has_value());
  for (const Group& g : s.groups) d.groups.emplace_back(g.kind, g.members);
  return d;
}

// The modelling objects of the description.
void buildModel(Scene& fresh, const Description& from) {
  fresh.m.boxes = from.m.boxes;
  for (const auto& [lo, hi] : fresh.m.boxes)
    fresh.b.vars.add(KivIntVar(fresh.b.env, static_cast<KivInt>(lo), static_cast<KivInt>(hi)));
  fresh.b.model.add(fresh.b.vars);
  for (std::size_t i = 0; i < from.m.constraints.size(); ++i) {
    if (from.ranges[i])
      addRange(fresh, from.m.constraints[i]);
    else
      addTop(fresh, from.m.constraints[i]);
  }
  for (const FloatVar& f : from.floats) addFloat(fresh, f);
  for (const auto& [kind, members] : from.groups) {
    Group& group = openGroup(fresh, kind);
    for (const Constraint& c : members) addToGroup(group, c, constraintOf(fresh.b, c));
    fresh.b.model.add(groupObject(group));
  }
  fresh.m.objective = from.m.objective;
  fresh.m.cost = from.m.cost;
  fresh.m.costKind = from.m.costKind;
  fresh.floatCost = from.floatCost;
  addSceneObjective(fresh);
}

void rebuild(Scene& fresh, const Description& from) {
  buildModel(fresh, from);
  extractByNewSolver(fresh);
}

// Whether a new model of the description fails its check under the setting (the failures are
// counted, not reported).
bool freshFails(const Description& d, const Setting& setting, bool stepped) {
  testing::TestPartResultArray results;
  {
    testing::ScopedFakeTestPartResultReporter quiet(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    try {
      Scene fresh;
      rebuild(fresh, d);
      solveAndCheck(fresh, sceneEnumerate(fresh), setting, stepped);
    } catch (const KivQuietException&) {
      return true;
    }
  }
  return results.size() > 0;
}

// The number of parts of a description that can be left out: constraints, group members, groups,
// float variables and the objective.
std::size_t partCount(const Description& d) {
  std::size_t n = d.m.constraints.size() + d.groups.size() + d.floats.size() + (d.m.objective != 0 ? 1 : 0);
  for (const auto& group : d.groups) n += group.second.size();
  return n;
}

// The description without its part of the given number (in the order of partCount), or none when
// that part cannot be left out alone.
std::optional<Description> withoutPart(const Description& d, std::size_t part) {
  Description less = d;
  if (part < d.m.constraints.size()) {
    less.m.constraints.erase(less.m.constraints.begin() + static_cast<std::ptrdiff_t>(part));
    less.ranges.erase(less.ranges.begin() + static_cast<std::ptrdiff_t>(part));
    return less;
  }
  part -= d.m.constraints.size();
  for (auto& group : less.groups) {
    if (part < group.second.size()) {
      group.second.erase(group.second.begin() + static_cast<std::ptrdiff_t>(part));
      return less;
    }
    part -= group.second.size();
  }
  if (part < d.groups.size()) {
    less.groups.erase(less.groups.begin() + static_cast<std::ptrdiff_t>(part));
    return less;
  }
  part -= d.groups.size();
  if (part < d.floats.size()) {
    // The cost names the float variables by their places.
    if (!d.floatCost.empty()) return std::nullopt;
    less.floats.erase(less.floats.begin() + static_cast<std::ptrdiff_t>(part));
    return less;
  }
  less.m.objective = 0;
  less.m.cost.clear();
  less.floatCost.clear();
  return less;
}

// The smallest description found by leaving parts out one at a time that still fails alike.
std::string shrunk(Description d, const Setting& setting, bool stepped) {
  for (bool smaller = true; smaller;) {
    smaller = false;
    for (std::size_t part = 0; part < partCount(d) && !smaller; ++part) {
      const std::optional<Description> less = withoutPart(d, part);
      if (less && freshFails(*less, setting, stepped)) {
        d = *less;
        smaller = true;
      }
    }
  }
  Scene s;
  rebuild(s, d);
  const std::string text = sceneDescription(s);
  // Its failures, reported.
  SCOPED_TRACE("the smaller model:\n" + text);
  solveAndCheck(s, sceneEnumerate(s), setting, stepped);
  return text;
}

// The failures of the running test so far.
int failures() { return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

// One seeded model, built, extracted and solved, then changed and solved again after each change.
void run(std::uint64_t seed, int changes) {
  Gen g(seed * 2862933555777941757ULL + 3037000493ULL);
  Scene s;
  Description start;
  start.m = randomModel(seed, seed % 2 ? Draw::Rich : Draw::Rows);
  start.ranges.assign(start.m.constraints.size(), false);
  buildModel(s, start);
  if (g.chance(40)) addRange(s, smallIntegerRow(g, s.m));
  if (g.chance(30)) addFloat(s, drawFloat(g, s.m));
  if (g.chance(30)) Changer{s, g, std::nullopt}.newGroup();
  extractByNewSolver(s);
  const int before = failures();
  Changer changer{s, g, std::nullopt};
  Reference ref;
  for (int step = 0; step <= changes && failures() == before; ++step) {
    if (step > 0) changer.any(ref);
    ref = sceneEnumerate(s);
    const Setting setting = drawSetting(g);
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", step " << step << "\nchanges:\n"
                                    << s.log << "model:\n"
                                    << sceneDescription(s));
    const bool stepped = g.chance(40);
    const int earlier = failures();
    try {
      solveAndCheck(s, ref, setting, stepped);
    } catch (const KivQuietException& e) {
      std::ostringstream os;
      e.print(os);
      ADD_FAILURE() << "raised " << typeid(e).name() << ": " << os.str();
    }
    // Whether the changes matter: the same description built anew and solved alike, and then the
    // smallest part of it that still fails.
    if (failures() > earlier) {
      const Description d = descriptionOf(s);
      if (freshFails(d, setting, stepped))
        ADD_FAILURE() << "a new model of the same description fails too; a smaller one that fails:\n"
                      << shrunk(d, setting, stepped);
      else
        ADD_FAILURE() << "a new model of the same description passes";
    }
  }
  s.b.ending = static_cast<Ending>(seed % 5);
}

void sweep(std::uint64_t first, int models, int changes) {
  for (int k = 0; k < models && !testing::Test::HasFailure(); ++k) run(first + static_cast<std::uint64_t>(k), changes);
}

bool large() {
  const char* v = std::getenv("KIV_MODEL_CHANGES_SWEEP_LARGE");
  return v && *v && std::string(v) != "0";
}

TEST(ModelChangesSweep, ChangedModelsAgreeWithEnumerationAfterEveryChange) {
  // KIV_MODEL_CHANGES_SWEEP_SEED=n runs the model of seed n alone, with the large form's changes.
  if (const char* seed = std::getenv("KIV_MODEL_CHANGES_SWEEP_SEED"))
    run(std::strtoull(seed, nullptr, 10), 30);
  else if (large())
    sweep(1, 2000, 30);
  else
    sweep(1, 400, 15);
}

// The CP solver takes no variable type conversion: one added to an extracted model is refused by
// the next solve, which names it, and once it is removed again the model solves as before. A new
// extraction of a model that holds one is refused alike.
TEST(ModelChangesSweep, AConversionIsRefusedAndTheModelSolvesOnceItIsRemoved) {
  KivEnv env;
  KivModel model(env);
  const KivIntVar x(env, 0, 3), y(env, 0, 3);
  model.add(2 * x + y <= 4);
  model.add(KivMaximize(env, x + y));
  std::int64_t best = std::numeric_limits<std::int64_t>::min();
  for (std::int64_t a = 0; a <= 3; ++a)
    for (std::int64_t b = 0; b <= 3; ++b)
      if (2 * a + b <= 4) best = std::max(best, a + b);
  KivCP cp(env);
  cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  cp.getImpl()->extract(model.getImpl());
  ASSERT_TRUE(cp.solve());
  EXPECT_EQ(cp.getObjValue(), static_cast<KivNum>(best));
  const KivConversion conversion(env, KivNumVar(x), KivVarTypeFloat);
  model.add(conversion);
  const std::string refusal = "KivAlgorithm cannot extract extractable";
  EXPECT_EQ(messageOf<KivAlgorithm::CannotExtractException>([&] { cp.solve(); }), refusal);
  model.remove(conversion);
  ASSERT_TRUE(cp.solve());
  EXPECT_EQ(cp.getStatus(), KivAlgorithm::Optimal);
  EXPECT_EQ(cp.getObjValue(), static_cast<KivNum>(best));
  EXPECT_LE(2 * cp.getValue(KivNumVar(x)) + cp.getValue(KivNumVar(y)), 4);
  model.add(conversion);
  KivCP other(env);
  EXPECT_EQ(messageOf<KivAlgorithm::CannotExtractException>([&] { other.getImpl()->extract(model.getImpl()); }),
            refusal);
  other.end();
  cp.end();
  env.end();
}

// Whether every modelling object the solver counts as extracted stands for an object of its La
// model (or the model marker).
bool linksLive(KivCPI* solver) {
  std::set<const void*> live;
  const ZovLaModel* la = solver->getLaModel();
  for (std::int64_t i = 0; la && i < la->getNextIndex(); ++i)
    if (la->getObject(i)) live.insert(la->getObject(i));
  for (KivExtractableI* e : solver->getModelObjects()) {
    const auto* object = static_cast<const ZovLaObject*>(solver->getExtracted(e));
    if (object && !KivLaExtractorI::isModelMarker(object) && !live.count(object)) return false;
  }
  return true;
}

// Every solution a search of the solver finds, as the values of the variables.
std::set<Values> allSolutions(KivCP& cp, const std::vector<KivIntVar>& vars) {
  std::set<Values> found;
  cp.startNewSearch();
  while (cp.next()) {
    Values x;
    for (const KivIntVar& v : vars) x.push_back(static_cast<std::int64_t>(cp.getValue(KivNumVar(v))));
    found.insert(x);
  }
  cp.endSearch();
  return found;
}

// The model extracted by the quiet solver, set to search depth first with one worker and no
// presolve.
void extractForSearch(KivCP& cp, const KivModel& model) {
  cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  cp.setParameterValue(ZovParamPresolve, ZovValueOff);
  cp.setParameterValue(ZovParamWorkers, 1);
  cp.setParameterValue(ZovParamSearchType, ZovDepthFirst);
  cp.getImpl()->extract(model.getImpl());
}

// A disjunction or a conjunction of one member is extracted to its member's La object. Removed
// after a search (the member in the model a second time, or not), the solver keeps no link to the
// La object it drops: the member is no longer extracted, or it still constrains the model, and the
// searches of one and several workers find the solutions of the enumeration.
TEST(ModelChangesSweep, AGroupOfOneMemberRemovedLeavesNoLinkToItsMember) {
  for (const bool disjunction : {true, false})
    for (const bool memberAlsoInTheModel : {false, true}) {
      SCOPED_TRACE(testing::Message() << (disjunction ? "or" : "and")
                                      << (memberAlsoInTheModel ? ", member shared" : ""));
      KivEnv env;
      KivModel model(env);
      const KivIntVar x(env, 0, 3), y(env, 0, 3);
      model.add(x);
      model.add(y);
      // The truth value of a row, bounded: not (2x + y <= 3).
      const KivConstraint member = KivIntExprArg(2 * x + y <= 3) <= 0;
      KivAnd conjunction(env);
      KivOr alternatives(env);
      const KivConstraint group = disjunction ? KivConstraint(alternatives) : KivConstraint(conjunction);
      if (disjunction)
        alternatives.add(member);
      else
        conjunction.add(member);
      model.add(group);
      if (memberAlsoInTheModel) model.add(member);
      auto enumeration = [&](bool withMember) {
        std::set<Values> solutions;
        for (std::int64_t a = 0; a <= 3; ++a)
          for (std::int64_t b = 0; b <= 3; ++b)
            if (!withMember || 2 * a + b > 3) solutions.insert({a, b});
        return solutions;
      };
      KivCP cp(env);
      auto search = [&] { return allSolutions(cp, {x, y}); };
      extractForSearch(cp, model);
      EXPECT_EQ(search(), enumeration(true));
      model.remove(group);
      for (const KivInt workers : {1, 2, 4}) {
        SCOPED_TRACE(workers);
        cp.setParameterValue(ZovParamWorkers, workers);
        EXPECT_EQ(search(), enumeration(memberAlsoInTheModel));
        EXPECT_EQ(cp.getImpl()->isExtracted(member.getImpl()), memberAlsoInTheModel);
        EXPECT_TRUE(linksLive(cp.getImpl()));
      }
      cp.end();
      env.end();
    }
}

// Constraints whose conversion goes beyond an engine constraint of their own: sub-expressions the
// La model shares between modelling objects (two products of the same variables), integer
// quotients and remainders by a variable, which hold their divisor away from 0 (in a disjunction
// too); and a float quotient. Removed after a search, such a constraint leaves no link to the La
// objects that go with it and nothing of it constrains the model; added again, it constrains the
// model as before. The searches find the solutions of the enumeration each time.
TEST(ModelChangesSweep, ARemovedConstraintLeavesNothingOfItsConversionBehind) {
  struct Case {
    const char* name;
    KivConstraint (*make)(const KivIntVar& x, const KivIntVar& y);
    // Where the constraint holds (a remainder or quotient by 0 has no value: there it does not).
    bool (*holds)(std::int64_t x, std::int64_t y);
  };
  const Case cases[] = {
      {"3x - 2y == 1 || y % y == -1",
       [](const KivIntVar& x, const KivIntVar& y) { return 3 * x - 2 * y == 1 || y % y == -1; },
       [](std::int64_t x, std::int64_t y) { return y != 0 && (3 * x - 2 * y == 1 || y % y == -1); }},
      {"x * y + x * y == 2", [](const KivIntVar& x, const KivIntVar& y) { return KivConstraint(x * y + x * y == 2); },
       [](std::int64_t x, std::int64_t y) { return x * y + x * y == 2; }},
      {"x div y == x", [](const KivIntVar& x, const KivIntVar& y) { return KivConstraint(KivDiv(x, y) == x); },
       [](std::int64_t x, std::int64_t y) { return y != 0 && x / y == x; }},
      {"-7 div y == -7", [](const KivIntVar&, const KivIntVar& y) { return KivConstraint(KivDiv(-7, y) == -7); },
       [](std::int64_t, std::int64_t y) { return y != 0 && -7 / y == -7; }},
      {"x % y == 0", [](const KivIntVar& x, const KivIntVar& y) { return KivConstraint(x % y == 0); },
       [](std::int64_t x, std::int64_t y) { return y != 0 && x % y == 0; }},
      {"x / y == x", [](const KivIntVar& x, const KivIntVar& y) { return KivConstraint(x / y == x); },
       [](std::int64_t x, std::int64_t y) { return y != 0 && x / y == x; }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    KivEnv env;
    KivModel model(env);
    const KivIntVar x(env, 0, 1), y(env, 0, 1), z(env, -2, -1);
    model.add(x);
    model.add(y);
    model.add(z);
    const KivConstraint member = test.make(x, y);
    model.add(member);
    auto enumeration = [&](bool withMember) {
      std::set<Values> solutions;
      for (std::int64_t a = 0; a <= 1; ++a)
        for (std::int64_t b = 0; b <= 1; ++b)
          for (std::int64_t c = -2; c <= -1; ++c)
            if (!withMember || test.holds(a, b)) solutions.insert({a, b, c});
      return solutions;
    };
    KivCP cp(env);
    auto search = [&] { return allSolutions(cp, {x, y, z}); };
    extractForSearch(cp, model);
    EXPECT_EQ(search(), enumeration(true));
    model.remove(member);
    EXPECT_EQ(search(), enumeration(false));
    EXPECT_TRUE(linksLive(cp.getImpl()));
    model.add(member);
    EXPECT_EQ(search(), enumeration(true));
    EXPECT_TRUE(linksLive(cp.getImpl()));
    cp.end();
    env.end();
  }
}
}  // namespace model_changes_sweep
