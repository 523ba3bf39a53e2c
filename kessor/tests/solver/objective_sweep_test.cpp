// Objectives of every kind over small random models, solved by the CP solver object under every
// search type, worker count, parallel mode and presolve setting, with and without limits, by solve
// and solution by solution: integer expressions (products, absolute values, minima and maxima,
// element, integer division and remainder, truth values, counts), float ones (fractional scales and
// offsets, piecewise-linear functions of them), lexicographic objectives whose criteria go in mixed
// directions, objectives that are constant or over fixed variables, and relative and absolute
// optimality tolerances. Every answer is compared with the enumeration of every assignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "kiv/piecewise_linear.h"
#include "random_cp_models.h"
#include "sweep_seeds.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/parallel/worker_faults.h"

namespace objective_sweep_test {

using namespace random_cp_models;

// ---- objectives ---------------------------------------------------------------------------------

// One criterion: scale x f(root) + offset, f the identity or a piecewise-linear function given by
// points, their values and the slopes before the first and after the last point; the root is the
// last node of the tree, or the constant 0 when the tree has no nodes. Negated (sign -1) inside a
// lexicographic objective to go the other way.
struct Criterion {
  Constraint tree;
  std::int64_t scaleNum = 1, scaleDen = 1;  // the scale as a fraction, so that integrality is known
  double offset = 0;
  std::vector<double> points, values;
  double firstSlope = 0, lastSlope = 0;
  int sign = 1;
  bool exponential = false;  // exp(root / 2) for the root, which the engine rounds outward
};

struct Objective {
  int sense = 0;  // 1 minimise, -1 maximise
  bool lex = false;
  std::vector<Criterion> criteria;
};

double piecewise(const Criterion& c, double x) {
  const std::vector<double>& p = c.points;
  const std::vector<double>& v = c.values;
  if (x <= p.front()) return v.front() + c.firstSlope * (x - p.front());
  if (x >= p.back()) return v.back() + c.lastSlope * (x - p.back());
  std::size_t k = 1;
  while (p[k] < x) ++k;
  return v[k - 1] + (v[k] - v[k - 1]) * (x - p[k - 1]) / (p[k] - p[k - 1]);
}

// The criterion's value as written (with its sign), none where its tree has none.
std::optional<double> criterionValue(const Criterion& c, const Values& x) {
  double root = 0;
  if (!c.tree.nodes.empty()) {
    const Maybe v = evaluate(c.tree, static_cast<int>(c.tree.nodes.size()) - 1, x);
    if (!v) return std::nullopt;
    root = static_cast<double>(*v);
  }
  if (!c.points.empty()) root = piecewise(c, root);
  if (c.exponential) root = std::exp(root / 2);
  return c.sign * (static_cast<double>(c.scaleNum) * root / static_cast<double>(c.scaleDen) + c.offset);
}

// Every criterion's value as written, none where one has none.
std::optional<std::vector<double>> objectiveValues(const Objective& o, const Values& x) {
  std::vector<double> out;
  for (const Criterion& c : o.criteria) {
    const std::optional<double> v = criterionValue(c, x);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

// A criterion drawn over the model: kind 0 an integer tree, 1 a fractional scale and offset of a
// tree, 2 a piecewise-linear function of a tree, 3 a variable, 4 a constant.
Criterion randomCriterion(Gen& g, const Model& m) {
  Criterion c;
  c.tree.kind = Kind::Expression;
  const std::int64_t kind = g.in(0, 99) < 40 ? 0 : g.in(1, 4);
  if (kind == 4) {
    c.offset = static_cast<double>(g.in(-9, 9)) / (g.chance(50) ? 4 : 1);
    return c;
  }
  if (kind == 3)
    c.tree.nodes.push_back({Op::Var, randomVar(g, m), {}, {}});
  else
    randomNode(g, m, c.tree, g.chance(50) ? 0 : 1);
  if (kind == 1) {
    c.scaleNum = g.in(1, 7) * (g.chance(50) ? 1 : -1);
    c.scaleDen = g.chance(70) ? 4 : 1;
    c.offset = static_cast<double>(g.in(-6, 6)) / 4;
  } else if (kind == 0 && g.chance(30)) {
    c.scaleNum = g.in(-3, 3);
    if (c.scaleNum == 0) c.scaleNum = 2;
  }
  if (kind == 2) {
    const std::vector<std::int64_t> xs = distinctValues(g, static_cast<int>(g.in(2, 3)), -3, 3);
    for (std::int64_t p : xs) c.points.push_back(static_cast<double>(p));
    std::sort(c.points.begin(), c.points.end());
    for (std::size_t i = 0; i < c.points.size(); ++i) c.values.push_back(static_cast<double>(g.in(-6, 6)) / 2);
    static const double slopes[] = {-1, -0.5, 0, 0.5, 2};
    c.firstSlope = slopes[g.in(0, 4)];
    c.lastSlope = slopes[g.in(0, 4)];
  }
  return c;
}

// One criterion mostly, now and then two or three ranked lexicographically; now and then the
// variables of the objective fixed.
Objective randomObjective(Gen& g, Model& m) {
  Objective o;
  o.sense = g.chance(50) ? 1 : -1;
  o.lex = g.chance(35);
  const int n = o.lex ? static_cast<int>(g.in(1, 3)) : 1;
  for (int i = 0; i < n; ++i) {
    o.criteria.push_back(randomCriterion(g, m));
    if (o.lex && g.chance(40)) o.criteria.back().sign = -1;
  }
  if (g.chance(8))
    for (const Criterion& c : o.criteria)
      for (const Node& node : c.tree.nodes)
        if (node.op == Op::Var) {
          auto& box = m.boxes[static_cast<std::size_t>(node.value)];
          box.second = box.first;
        }
  return o;
}

std::string describe(const Objective& o) {
  std::ostringstream os;
  os << (o.sense > 0 ? "minimize" : "maximize") << (o.lex ? " staticLex" : "") << "\n";
  for (const Criterion& c : o.criteria) {
    os << "  criterion sign " << c.sign << " scale " << c.scaleNum << "/" << c.scaleDen << " offset " << c.offset;
    if (!c.points.empty()) {
      os << " piecewise slope " << c.firstSlope << " points";
      for (std::size_t i = 0; i < c.points.size(); ++i) os << " (" << c.points[i] << ", " << c.values[i] << ")";
      os << " slope " << c.lastSlope;
    }
    os << "\n";
    random_cp_models::describe(os, c.tree, "    ");
  }
  return os.str();
}

// The criterion as users write it.
KivNumExprArg criterionExpr(const Built& b, const Criterion& c) {
  if (c.tree.nodes.empty()) return KivNumExprArg(b.env, c.sign * c.offset);
  const Expressions e = expressions(b, c.tree);
  const bool integral = c.points.empty() && !c.exponential && c.scaleDen == 1 && c.offset == std::floor(c.offset);
  if (integral) {
    KivIntExprArg x = e.integer.back();
    if (c.scaleNum != 1) x = static_cast<KivInt>(c.scaleNum) * x;
    if (c.offset != 0) x = x + static_cast<KivInt>(c.offset);
    if (c.sign < 0) x = static_cast<KivInt>(-1) * x;
    return x;
  }
  KivNumExprArg x = e.num.back();
  if (!c.points.empty()) {
    KivNumArray points(b.env, 0), values(b.env, 0);
    for (double p : c.points) points.add(p);
    for (double v : c.values) values.add(v);
    x = KivPiecewiseLinear(x, c.firstSlope, points, values, c.lastSlope);
  }
  if (c.exponential) x = KivExponent(0.5 * x);
  x = (static_cast<KivNum>(c.scaleNum) / static_cast<KivNum>(c.scaleDen)) * x;
  if (c.offset != 0) x = x + c.offset;
  if (c.sign < 0) x = -1.0 * x;
  return x;
}

void addObjective(Built& b, const Objective& o) {
  if (o.lex) {
    KivNumExprArray criteria(b.env, 0);
    for (const Criterion& c : o.criteria) criteria.add(criterionExpr(b, c));
    const KivMultiCriterionExpr lex = KivStaticLex(b.env, criteria);
    b.objective = o.sense > 0 ? KivMinimize(b.env, lex) : KivMaximize(b.env, lex);
  } else {
    const KivNumExprArg e = criterionExpr(b, o.criteria[0]);
    b.objective = o.sense > 0 ? KivMinimize(b.env, e) : KivMaximize(b.env, e);
  }
  b.model.add(b.objective);
}

// ---- the reference ------------------------------------------------------------------------------

struct Tolerances {
  double relative = 0, absolute = 1e-9;
};

// The value vector in minimisation form.
std::vector<double> signedValues(const Objective& o, std::vector<double> v) {
  for (double& x : v) x *= o.sense;
  return v;
}

// The largest value that counts as an improvement on a, moved by a margin for roundings: down
// (clearly an improvement) when strict, else up.
double improvementThreshold(double a, const Tolerances& t, bool strict) {
  const double step = std::max(t.absolute, t.relative * std::abs(a));
  const double margin = 1e-9 * std::max(1.0, std::abs(a));
  return a - step + (strict ? -margin : margin);
}

// Whether w improves on v (both in minimisation form) by the tolerances: ahead on some criterion
// by the tolerance, and no worse on every criterion before it.
bool improves(const std::vector<double>& w, const std::vector<double>& v, const Tolerances& t, bool strict) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (w[i] <= improvementThreshold(v[i], t, strict)) return true;
    if (w[i] > v[i] + (strict ? 0 : 1e-9 * std::max(1.0, std::abs(v[i])))) return false;
  }
  return false;
}

// Lexicographically smaller beyond roundings.
bool strictlyBetter(const std::vector<double>& w, const std::vector<double>& v) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double margin = 1e-9 * std::max(1.0, std::abs(v[i]));
    if (w[i] < v[i] - margin) return true;
    if (w[i] > v[i] + margin) return false;
  }
  return false;
}

// The feasible assignments at which the objective has a value, with their values in minimisation
// form, and the best of them.
struct Reference {
  std::vector<std::pair<Values, std::vector<double>>> solutions;
  std::vector<double> best;
};

Reference enumerate(const Model& m, const Objective& o) {
  Reference r;
  forEachAssignment(m, [&](const Values& x) {
    if (!feasible(m, x)) return true;
    const std::optional<std::vector<double>> v = objectiveValues(o, x);
    if (!v) return true;
    const std::vector<double> s = signedValues(o, *v);
    if (r.solutions.empty() || s < r.best) r.best = s;
    r.solutions.emplace_back(x, s);
    return true;
  });
  return r;
}

// ---- settings -----------------------------------------------------------------------------------

struct Setting {
  KivInt searchType;
  KivInt workers;
  KivInt mode;  // 0 synchronized, 1 opportunistic
  KivInt presolve;
  Tolerances tolerances;
  KivInt limit = -1;  // none, or ZovParamSolutionLimit or ZovParamFailLimit
  KivNum limitValue = 0;
  KivInt skipsIntermediate = -1;  // the default, or whether the master skips intermediate improvements
};

std::string describe(const Setting& s) {
  std::ostringstream os;
  os << "SearchType " << s.searchType << ", Workers " << s.workers << ", ParallelMode " << s.mode << ", Presolve "
     << s.presolve << ", RelativeOptimalityTolerance " << s.tolerances.relative << ", OptimalityTolerance "
     << s.tolerances.absolute;
  if (s.limit >= 0) os << ", limit " << s.limit << " = " << s.limitValue;
  if (s.skipsIntermediate >= 0) os << ", MasterSkipsIntermediateImprovements " << s.skipsIntermediate;
  return os.str();
}

std::vector<Setting> settings() {
  std::vector<Setting> out;
  forEachSearchSetting([&](KivInt type, KivInt workers, KivInt mode, KivInt presolve) {
    out.push_back({type, workers, mode, presolve, {}});
  });
  return out;
}

// Exact mostly; now and then a relative or an absolute tolerance, or the defaults.
Tolerances randomTolerances(Gen& g) {
  const std::int64_t pick = g.in(0, 9);
  if (pick < 5) return {0, 1e-9};
  if (pick < 7) return {g.chance(50) ? 0.05 : 0.3, 0};
  if (pick < 9) return {0, g.chance(50) ? 1.5 : 2.5};
  return {1e-4, 1e-9};
}

void apply(Built& b, const Setting& s) {
  KivCP& cp = b.cp;
  cp.setParameterValue(ZovParamSearchType, static_cast<KivNum>(s.searchType));
  cp.setParameterValue(ZovParamWorkers, static_cast<KivNum>(s.workers));
  cp.getImpl()->restoreParameterValue(ZovParamParallelMode, static_cast<double>(s.mode));
  cp.setParameterValue(ZovParamPresolve, static_cast<KivNum>(s.presolve));
  cp.setParameterValue(ZovParamRelativeOptimalityTolerance, s.tolerances.relative);
  cp.setParameterValue(ZovParamOptimalityTolerance, s.tolerances.absolute);
  cp.setParameterValue(ZovParamSolutionLimit, cp.getParameterDefault(ZovParamSolutionLimit));
  // The multi-point search is not complete: a fail limit ends it.
  cp.setParameterValue(ZovParamFailLimit, s.searchType == ZovMultiPoint ? 3000 : 1e9);
  if (s.limit >= 0) cp.setParameterValue(s.limit, s.limitValue);
  if (s.skipsIntermediate >= 0)
    cp.getImpl()->restoreParameterValue(ZovParamMasterSkipsIntermediateImprovements,
                                        static_cast<double>(s.skipsIntermediate));
}

Values valuesOf(const Built& b) {
  Values x;
  for (KivInt i = 0; i < b.vars.getSize(); ++i)
    x.push_back(static_cast<std::int64_t>(b.cp.getValue(KivNumVar(b.vars[i]))));
  return x;
}

std::string show(const std::vector<double>& v) {
  std::ostringstream os;
  os.precision(17);
  os << "[";
  for (std::size_t i = 0; i < v.size(); ++i) os << (i ? ", " : "") << v[i];
  os << "]";
  return os.str();
}

// The solution in force: a solution of the model at which the objective has a value, the reported
// criteria its values; its value in minimisation form, or none when it is not.
std::optional<std::vector<double>> checkedSolution(const Built& b, const Model& m, const Objective& o) {
  const Values x = valuesOf(b);
  if (!feasible(m, x)) {
    ADD_FAILURE() << "a reported assignment breaks the model: " << broken(m, x);
    return std::nullopt;
  }
  const std::optional<std::vector<double>> v = objectiveValues(o, x);
  if (!v) {
    ADD_FAILURE() << "the objective has no value at the reported assignment";
    return std::nullopt;
  }
  for (std::size_t i = 0; i < v->size(); ++i) {
    const double reported = o.lex ? b.cp.getObjValue(static_cast<KivInt>(i)) : b.cp.getObjValue();
    EXPECT_NEAR(reported, (*v)[i], 1e-6 * std::max(1.0, std::abs((*v)[i])))
        << "criterion " << i << " reported is not that of the solution";
  }
  if (!o.lex) {
    EXPECT_EQ(b.cp.getObjValue(0), b.cp.getObjValue());
  }
  return signedValues(o, *v);
}

// A value that nothing feasible improves beyond the tolerances, and that is no better than the
// optimum.
void expectOptimal(const Reference& ref, const std::vector<double>& v, const Tolerances& t, const char* what) {
  EXPECT_FALSE(strictlyBetter(v, ref.best)) << what << ": " << show(v) << " better than the optimum " << show(ref.best);
  for (const auto& [x, w] : ref.solutions)
    if (improves(w, v, t, true)) {
      ADD_FAILURE() << what << ": " << show(v) << " is not optimal within the tolerances: " << show(w)
                    << " (the optimum " << show(ref.best) << ")";
      return;
    }
}

// One model under one setting, by solve or solution by solution.
void check(Built& b, const Model& m, const Objective& o, const Reference& ref, const Setting& s, bool stepped) {
  SCOPED_TRACE(describe(s) + (stepped ? ", solution by solution" : ""));
  apply(b, s);
  const bool complete = s.searchType != ZovMultiPoint && s.limit < 0;
  if (stepped) {
    std::vector<std::vector<double>> found;
    b.cp.startNewSearch();
    while (b.cp.next()) {
      const std::optional<std::vector<double>> v = checkedSolution(b, m, o);
      if (!v) break;
      if (!found.empty()) {
        EXPECT_TRUE(improves(*v, found.back(), s.tolerances, false))
            << "no improvement by the tolerances: " << show(*v) << " after " << show(found.back());
      }
      found.push_back(*v);
      if (found.size() > 10000) break;
    }
    b.cp.endSearch();
    if (complete) {
      EXPECT_EQ(found.empty(), ref.solutions.empty()) << "solutions found: " << found.size();
      if (!found.empty()) expectOptimal(ref, found.back(), s.tolerances, "the last solution");
    }
    if (s.limit == ZovParamSolutionLimit && !ref.solutions.empty()) {
      EXPECT_LE(found.size(), static_cast<std::size_t>(s.limitValue));
    }
    return;
  }
  const bool solved = b.cp.solve();
  const KivInt status = b.cp.getStatus();
  if (!solved) {
    if (complete) {
      EXPECT_TRUE(ref.solutions.empty()) << "a feasible model reported infeasible, status " << status;
      EXPECT_EQ(status, KivAlgorithm::Infeasible);
    } else if (!ref.solutions.empty()) {
      EXPECT_NE(status, KivAlgorithm::Infeasible) << "a feasible model reported infeasible";
    }
    return;
  }
  EXPECT_FALSE(ref.solutions.empty()) << "a solution of an infeasible model";
  EXPECT_TRUE(status == KivAlgorithm::Optimal || status == KivAlgorithm::Feasible) << "status " << status;
  if (complete) {
    EXPECT_EQ(status, KivAlgorithm::Optimal) << "a complete search without limit ends proved";
  }
  const std::optional<std::vector<double>> v = checkedSolution(b, m, o);
  if (!v) return;
  if (complete || status == KivAlgorithm::Optimal)
    expectOptimal(ref, *v, s.tolerances, complete ? "the solve's answer" : "the answer reported optimal");
  // The tolerance in force: none for several criteria (a lexicographic objective of one criterion
  // is a simple one).
  const double effective = b.cp.getImpl()->getEffectiveOptimalityTolerance();
  if (o.criteria.size() > 1) {
    EXPECT_EQ(effective, std::numeric_limits<double>::infinity());
  } else {
    EXPECT_GE(effective, 0);
    EXPECT_LE(effective, std::max(s.tolerances.absolute, s.tolerances.relative * std::abs((*v)[0])) + 1e-12);
  }
}

int failures() { return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

// The sweep's model of a seed with its objective, and the draws that follow them.
struct Drawn {
  Model model;
  Objective objective;
  Gen gen;
};

Drawn drawn(std::uint64_t seed, Draw draw) {
  Drawn d{randomModel(seed, draw), {}, Gen(seed * 6151 + 5)};
  d.model.objective = 0;
  d.objective = randomObjective(d.gen, d.model);
  return d;
}

// The sweep's model of a seed under each setting, on a new solver each time, by solve or solution
// by solution.
void checkDrawn(std::uint64_t seed, Draw draw, const std::vector<Setting>& settings, bool stepped = false) {
  const Drawn d = drawn(seed, draw);
  const Reference ref = enumerate(d.model, d.objective);
  for (const Setting& s : settings) {
    Built b;
    prepare(b, d.model);
    addObjective(b, d.objective);
    check(b, d.model, d.objective, ref, s, stepped);
  }
}

void sweep(std::uint64_t firstSeed, int models, int settingsPerModel, Draw draw) {
  const std::vector<Setting> table = settings();
  for (int k = 0; k < models; ++k) {
    const std::uint64_t seed = firstSeed + static_cast<std::uint64_t>(k);
    Drawn d = drawn(seed, draw);
    const Model& m = d.model;
    const Objective& o = d.objective;
    Gen& g = d.gen;
    SCOPED_TRACE(testing::Message() << "seed " << seed << "\n" << random_cp_models::describe(m) << describe(o));
    const Reference ref = enumerate(m, o);
    const int before = failures();
    Built b;
    try {
      prepare(b, m);
      addObjective(b, o);
      for (int j = 0; j < settingsPerModel && failures() == before; ++j) {
        Setting s = table[static_cast<std::size_t>(g.in(0, static_cast<std::int64_t>(table.size()) - 1))];
        s.tolerances = randomTolerances(g);
        if (g.chance(30)) {
          s.limit = g.chance(50) ? ZovParamSolutionLimit : ZovParamFailLimit;
          s.limitValue = static_cast<KivNum>(s.limit == ZovParamSolutionLimit ? g.in(1, 3) : g.in(0, 20));
        }
        const bool stepped = s.searchType != ZovMultiPoint && g.chance(35);
        check(b, m, o, ref, s, stepped);
      }
      b.ending = static_cast<Ending>(seed % 5);
    } catch (const KivQuietException& e) {
      std::ostringstream os;
      e.print(os);
      ADD_FAILURE() << "raised " << typeid(e).name() << ": " << os.str();
    }
    if (failures() > before) return;
  }
}

// The models with global constraints, expressions and logic, then those over wider domains.
TEST(ObjectiveSweep, EveryKindOfObjectiveAgreesWithEnumerationUnderEverySetting) {
  const auto [richFirst, richModels] = sweepSeeds(1, 700);
  sweep(richFirst, static_cast<int>(richModels), 5, Draw::Rich);
  const auto [wideFirst, wideModels] = sweepSeeds(900001, 150);
  if (!HasFailure()) sweep(wideFirst, static_cast<int>(wideModels), 4, Draw::Wide);
}

}  // namespace objective_sweep_test

namespace objective_sweep_test {
// A fractional offset of an integer sum with integer coefficients: the linear form of the
// objective, folded with its constant 3.5, once became an integer scalar product holding the
// constant as a term, which the presolve could not convert (a null manager was called).
TEST(ObjectiveSweep, AFractionalOffsetOfAnIntegerSumIsAFloatObjective) {
  Model m;
  m.boxes = {{0, 1}, {0, 1}};
  Objective o;
  o.sense = 1;
  Criterion c;
  c.tree.kind = Kind::Expression;
  c.tree.nodes = {{Op::Var, 0, {}, {}}, {Op::Var, 1, {}, {}}, {Op::Sum, -2, {1, 0}, {3, 2}}};
  c.scaleNum = -1;
  c.offset = 1.5;
  o.criteria = {c};
  const Reference ref = enumerate(m, o);
  for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
    for (bool stepped : {false, true}) {
      Built b;
      prepare(b, m);
      addObjective(b, o);
      check(b, m, o, ref, {ZovDepthFirst, 1, 0, presolve, {}}, stepped);
    }
}
}  // namespace objective_sweep_test
namespace objective_sweep_test {
// A lexicographic maximisation under a relative tolerance of 0.3 by restarts: after [0, -4.5, -1]
// (in minimisation form) the search ended as proved, though [0, -4.5, -1.75] beats it on the last
// criterion beyond the tolerance. The test that the bound leaves no room compared the criteria one
// by one: -4.6 (the second criterion's bound) lies within the tolerance of -4.5, yet a bound below
// the value on a criterion before the last leaves every later one free.
TEST(ObjectiveSweep, ALexicographicBoundLeavesRoomOnTheLaterCriteria) {
  Model m;
  m.boxes = {{0, 2}, {0, 1}, {-1, 1}, {1, 2}};
  Objective o;
  o.sense = -1;
  o.lex = true;
  Criterion first;
  first.tree.kind = Kind::Expression;
  first.tree.nodes = {{Op::Var, 1, {}, {}}};
  first.sign = -1;
  Criterion second;
  second.tree.kind = Kind::Expression;
  second.tree.nodes = {{Op::Var, 0, {}, {}},
                       {Op::Var, 2, {}, {}},
                       {Op::Var, 3, {}, {}},
                       {Op::Mod, 0, {1, 2}, {}},
                       {Op::Sum, 2, {0, 3}, {3, -1}}};
  second.points = {-2, 1, 3};
  second.values = {1.5, 1.5, 2};
  second.lastSlope = 0.5;
  Criterion third;
  third.tree.kind = Kind::Expression;
  third.tree.nodes = {{Op::Var, 2, {}, {}}};
  third.scaleNum = -3;
  third.scaleDen = 4;
  third.offset = -1;
  third.sign = -1;
  o.criteria = {first, second, third};
  const Reference ref = enumerate(m, o);
  for (KivInt type : {KivInt{ZovRestart}, KivInt{ZovValueAuto}})
    for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
      for (bool stepped : {false, true}) {
        Built b;
        prepare(b, m);
        addObjective(b, o);
        check(b, m, o, ref, {type, 1, 0, presolve, {0.3, 0}}, stepped);
      }
}
}  // namespace objective_sweep_test
namespace objective_sweep_test {
// The restart and the default searches, on one worker and two, with and without the presolve,
// under an absolute tolerance.
std::vector<Setting> restartSettingsWithin(double absolute) {
  std::vector<Setting> settings;
  for (KivInt type : {KivInt{ZovRestart}, KivInt{ZovValueAuto}})
    for (KivInt workers : {1, 2})
      for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
        settings.push_back({type, workers, 0, presolve, {0, absolute}});
  return settings;
}

// A lexicographic minimisation by restarts under an absolute tolerance of 1.5 (the sweep's model
// 900033 over wider domains): the bound improvement's windows bounded the objective
// lexicographically with a criterion strictly below its bound by the tolerance, so that their
// failure raised the bound past the optimum [4, 3]; [7, -3] was reported optimal.
TEST(ObjectiveSweep, TheBoundsOfALexicographicObjectiveAreExact) {
  checkDrawn(900033, Draw::Wide, restartSettingsWithin(1.5));
}
}  // namespace objective_sweep_test
namespace objective_sweep_test {
// The sweep's model 369 under its five settings: a minimum of an array made by the conversion
// failed while its groups were built, and the list of them (held on the heap, left without
// unwinding) leaked.
TEST(ObjectiveSweep, AnArrayMinimumThatFailsWhileBuiltLeavesNothing) { sweep(369, 1, 5, Draw::Rich); }
}  // namespace objective_sweep_test
namespace objective_sweep_test {
// A lexicographic objective with float criteria (the sweep's model 129) searched by restarts with
// both optimality tolerances 0: the improvement of the objective's lower bound took the criteria's
// propagated bounds of a window as its new ends although they lay lexicographically outside it,
// and its dichotomy went round for ever (its memory grew without bound). Model 681 under the same
// setting beside it.
TEST(ObjectiveSweep, ExactTolerancesOnFloatCriteriaEndTheRestartSearch) {
  for (const std::uint64_t seed : {129, 681}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    checkDrawn(seed, Draw::Rich, {{ZovRestart, 1, 0, ZovValueOn, {0, 0}}});
  }
}
}  // namespace objective_sweep_test
namespace objective_sweep_test {
// A first criterion the engine rounds outward (an exponential) that every solution shares: the
// restart search bounded its proof and dives by the criterion's lower bound, or by the middle of a
// range a dive had narrowed, which the exponential's inverse carried back into the variable as a
// bound its only value breaks; the first solutions were proved optimal though the second criterion
// still improved. Beside it the same criterion alone, minimised and maximised; every setting.
TEST(ObjectiveSweep, ARoundedCriterionSharedByEverySolutionKeepsItsValue) {
  Criterion shared;
  shared.tree.kind = Kind::Expression;
  shared.tree.nodes = {{Op::Var, 0, {}, {}}};
  shared.exponential = true;
  Criterion second;
  second.tree.kind = Kind::Expression;
  second.tree.nodes = {{Op::Var, 1, {}, {}}};
  second.scaleNum = 1;
  second.scaleDen = 2;
  struct Case {
    const char* what;
    int sense;
    bool lex;
    std::vector<Criterion> criteria;
  };
  Criterion against = second;
  against.sign = -1;
  const Case cases[] = {{"maximised, then the second criterion", -1, true, {shared, second}},
                        {"minimised, then the second criterion against it", 1, true, {shared, against}},
                        {"maximised alone", -1, false, {shared}},
                        {"minimised alone", 1, false, {shared}}};
  // (x0 <= -2 or x1 = -2) and -2.25 x0 + 2.625 x1 >= -1: every solution has x0 = -2, which only the
  // search finds out.
  Model m;
  m.boxes = {{-2, 3}, {-2, 3}};
  Constraint either;
  either.kind = Kind::Logic;
  either.value = 1;
  Constraint low;
  low.terms = {{1, 0}};
  low.lo = -1e6;
  low.hi = -2;
  Constraint pinned;
  pinned.terms = {{1, 1}};
  pinned.sense = Sense::Eq;
  pinned.lo = pinned.hi = -2;
  either.subs = {low, pinned};
  Constraint row;
  row.terms = {{-2.25, 0}, {2.625, 1}};
  row.sense = Sense::Ge;
  row.lo = -1;
  row.hi = 1e6;
  m.constraints = {either, row};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Objective o{c.sense, c.lex, c.criteria};
    const Reference ref = enumerate(m, o);
    for (const Setting& s : settings()) {
      Built b;
      prepare(b, m);
      addObjective(b, o);
      check(b, m, o, ref, s, false);
    }
  }
}
}  // namespace objective_sweep_test
namespace objective_sweep_test {
// A lexicographic maximisation by restarts under an absolute tolerance of 1.5 (the sweep's model
// 2000518): the windows of the bound improvement bounded a float first criterion strictly below
// (above) the window's end only by the tolerance, and within the tolerance of it held the later
// criteria to their ends, so that a window that held the optimum left it out; the bound read from
// its propagation rose past the optimum, and [1.25, 4.5, 0] (in minimisation form) was reported
// optimal beside [-1.75, 34.5, 0]. The bounds of a window are exact lexicographic ones.
TEST(ObjectiveSweep, TheWindowsOfTheBoundImprovementHoldTheVectorsInsideThem) {
  checkDrawn(2000518, Draw::Rich, restartSettingsWithin(1.5));
}
}  // namespace objective_sweep_test
namespace objective_sweep_test {
// A lexicographic maximisation by the multi-point search on two workers under an absolute tolerance
// of 2.5 (the sweep's model 7000598): the multi-point search ranked its solutions by the first
// criterion alone, so a worker's best gave way to [0, -1, -3] (in minimisation form), worse on the
// second criterion than the [0, -2, 3] it had shared. Proved within the tolerance, it ended the
// search, and [0, -2, 3] was reported optimal though [0, -2, 0] beats it by 3 on the last
// criterion. Several runs, since the workers race.
TEST(ObjectiveSweep, TheMultiPointSearchRanksALexicographicObjectiveByEveryCriterion) {
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    checkDrawn(7000598, Draw::Rich, {{ZovMultiPoint, 2, 1, ZovValueOn, {0, 2.5}}});
  }
}
}  // namespace objective_sweep_test
namespace objective_sweep_test {
// The multi-point search on two workers under an absolute tolerance of 1.5 (the sweep's model
// 7001000 over wider domains under its settings): a worker's last solution improved on the master's
// by less than the tolerance, so the master's bound left it out and its restore failed, while the
// worker's explored space proved that solution, not the one the master held: [0] (in minimisation
// form) was reported optimal beside [-2]. Several runs, since the workers race.
TEST(ObjectiveSweep, AWorkersProofOfASolutionTheMasterCouldNotRestoreProvesNothingOfItsOwn) {
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    sweep(7001000, 1, 4, Draw::Wide);
  }
}
}  // namespace objective_sweep_test
namespace objective_sweep_test {
// The sweep's model of seed 3004723: three criteria ranked lexicographically under an absolute
// tolerance of 2.5. The multi-point search ranked its best solutions by their first criterion: its
// best one became [0.25, 3, -6], found after [0.25, 1, 3], and was proven optimal (nothing improves
// on it beyond the tolerance). The solver reported [0.25, 1, 3], which the later solution does not
// replace, and which [-0.5, 1, -3] improves on: the proof is made for the reported solution too.
TEST(ObjectiveSweep, TheMultiPointProofCoversTheReportedLexicographicSolution) {
  const Drawn d = drawn(3004723, Draw::Rich);
  ASSERT_EQ(d.objective.criteria.size(), 3U) << "the draw of the seed changed";
  std::vector<Setting> table;
  for (KivInt mode : {0, 1})
    for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
      table.push_back({ZovMultiPoint, 1, mode, presolve, {0, 2.5}});
  checkDrawn(3004723, Draw::Rich, table);
}
}  // namespace objective_sweep_test
namespace objective_sweep_test {
// A float criterion over an integer sum of several terms, offset by a fraction (the sweep's model
// 13001975 over wider domains, its criterion -(2 (x4 mod 2 ...) + truth + 3 element(...) - 2) - 0.75
// after an element of a truth value): its float form was a float sum of the terms' images, which
// bounds the sum without keeping it on the integers. Without the presolve the search split the
// criterion through intervals between two of its values (x + y in [9.99997, 9.99998] with x in
// 10..11 and y in -1..0), each failing only once the variables were fixed, down to the float
// precision, and did not end.
TEST(ObjectiveSweep, AFloatCriterionOverAnIntegerSumSplitsOnlyOnItsValues) {
  checkDrawn(13001975, Draw::Wide,
             {{ZovDepthFirst, 1, 0, ZovValueOff, {0, 1e-9}},
              {ZovRestart, 1, 0, ZovValueOff, {0, 1e-9}},
              {ZovDepthFirst, 4, 1, ZovValueOff, {0, 2.5}},
              {ZovRestart, 2, 0, ZovValueOff, {0.05, 0}}});
}
}  // namespace objective_sweep_test
namespace objective_sweep_test {
// The sweep's model 13015020, drawn rich and over wider domains under the sweep's own settings:
// its search did not end before a piecewise function of an integer expression kept each piece's
// integers, the integer sums and their kin failed when asked for an empty range and a constant over
// a constant folded to their rounded quotient (which of the three ended it is not told apart here).
TEST(ObjectiveSweep, TheSweepsModel13015020EndsUnderItsSettings) {
  const struct {
    Draw draw;
    int settingsPerModel;
  } draws[] = {{Draw::Rich, 5}, {Draw::Wide, 4}};
  for (const auto& d : draws) sweep(13015020, 1, d.settingsPerModel, d.draw);
}
}  // namespace objective_sweep_test

namespace objective_sweep_test {
// A lexicographic objective under an absolute tolerance of 2.5 on four workers of the default
// search in the opportunistic mode (the sweep's model 900111 over wider domains, under its
// settings): a multi-point worker explored its space with its best [1, 1, 0] (in minimisation form)
// while a restart worker had sent [1, 0, 0]. Within the tolerance that proves nothing of [1, 0, 0],
// yet its end stopped the restart workers before they proved it, and the complete search ended as
// stopped, its optimum reported feasible. Many runs, since the workers race.
TEST(ObjectiveSweep, AWorkersProofOfAWorseSolutionLeavesTheOthersSearching) {
  for (int run = 0; run < 150 && !HasFailure(); ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    sweep(900111, 1, 4, Draw::Wide);
  }
}
}  // namespace objective_sweep_test

namespace objective_sweep_test {
// The sweep's model 13027969 over wider domains: a lexicographic minimisation of three criteria
// (two piecewise-linear functions of integer expressions and a remainder) by restarts with exact
// tolerances. The improvement of the objective's lower bound ended just below [1.625, 26, 3], the
// dive at that bound found [1.625, 2.5, 0], and the search ended on it as on a solution at the
// bound, though [1.625, 2, 0] is the optimum. One and two workers, both parallel modes, with and
// without the presolve, by solve and solution by solution; several runs, since the workers race.
TEST(ObjectiveSweep, ASolutionAboveAFloatBoundOfTheRestartSearchIsNotProvedByIt) {
  std::vector<Setting> table;
  for (KivInt workers : {1, 2})
    for (KivInt mode : {0, 1})
      for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
        table.push_back({ZovRestart, workers, mode, presolve, {0, 1e-9}});
  for (int run = 0; run < 3; ++run)
    for (bool stepped : {true, false}) {
      SCOPED_TRACE(testing::Message() << "run " << run);
      checkDrawn(13027969, Draw::Wide, table, stepped);
    }
}
}  // namespace objective_sweep_test

namespace objective_sweep_test {
// The multi-point search under an absolute tolerance of 1.5 (the sweep's models 13041478 and
// 13040988, each a single criterion): a generation found a better solution and proved it (nothing
// improves on it by the tolerance), and the search went straight to its end, restoring that best
// with the objective filter back on. Better than the solution last reported by less than the
// tolerance, it was refused, and the search ended proved on the worse one: [-1.5] (in minimisation
// form) beside the optimum [-3.5]. The best is reported before the end. The first model on one, two
// and four workers, both parallel modes, with and without the presolve; the second under the
// sweep's own settings (four workers); several runs, since the workers race.
TEST(ObjectiveSweep, TheMultiPointSearchReportsTheBestItProvedBeforeItEnds) {
  std::vector<Setting> table;
  for (KivInt workers : {1, 2, 4})
    for (KivInt mode : {0, 1})
      for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
        table.push_back({ZovMultiPoint, workers, mode, presolve, {0, 1.5}});
  for (int run = 0; run < 3 && !HasFailure(); ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    checkDrawn(13041478, Draw::Rich, table);
    checkDrawn(13040988, Draw::Wide, table);
    sweep(13040988, 1, 4, Draw::Wide);
  }
}
}  // namespace objective_sweep_test

namespace objective_sweep_test {
// The sweep's model 13049291: three criteria ranked lexicographically under an absolute tolerance
// of 2.5, by the automatic search. The restart search's fragment dives improve by a smaller
// tolerance, and it took as its new incumbent, and reported, [-1, 3, -3.75] (in minimisation form)
// after [0, 0, -0.75]: ahead on the first criterion by less than the tolerance and worse on the
// second. It counted as an improvement because one criterion (the last) was ahead by the
// tolerance, whichever came before it. The restart and the automatic searches on one, two and four
// workers, both parallel modes, with and without the presolve, by solve and solution by solution.
TEST(ObjectiveSweep, ALexicographicSolutionImprovesByTheToleranceInTheCriteriaOrder) {
  std::vector<Setting> table;
  for (KivInt type : {KivInt{ZovValueAuto}, KivInt{ZovRestart}})
    for (KivInt workers : {1, 2, 4})
      for (KivInt mode : {0, 1})
        for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
          table.push_back({type, workers, mode, presolve, {0, 2.5}});
  for (bool stepped : {true, false}) checkDrawn(13049291, Draw::Rich, table, stepped);
}

// The same model by the automatic search on four workers in the opportunistic mode: the
// multi-point worker found [-1, 3, -2.75] after the master had taken [0, 0, -0.75]. Smaller, but
// not an improvement by the tolerance (ahead on the first criterion by 1, worse on the second), it
// went to the master all the same, which could not restore it; it became the bound of the other
// workers, and its proof by the multi-point worker ended the search. The search ended on
// [0, 0, -0.75], stopped or proved, though [0, 0, -3.75] improves on it by 3. With and without the
// presolve, the master skipping intermediate improvements or restoring each; many runs, since the
// workers race. By solve the search ends proved (see the test below).
TEST(ObjectiveSweep, ASolutionNotImprovingByTheToleranceDoesNotReachTheMaster) {
  std::vector<Setting> table;
  for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
    for (KivInt skips : {1, 0}) table.push_back({ZovValueAuto, 4, 1, presolve, {0, 2.5}, -1, 0, skips});
  for (int run = 0; run < 30 && !HasFailure(); ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    for (bool stepped : {true, false}) checkDrawn(13049291, Draw::Rich, table, stepped);
  }
}
}  // namespace objective_sweep_test

namespace objective_sweep_test {
// Holds the restart workers of the automatic search until the multi-point worker's first solution
// has gone to the master, and the multi-point worker from then until the search is stopped: the
// restart workers explore their spaces before they take that solution. The waits are bounded,
// should a worker never get there.
class MultiPointSolutionFirst final : public ZovWorkerFaultsI {
public:
  MultiPointSolutionFirst() { ZovSetWorkerFaults(this); }
  ~MultiPointSolutionFirst() override { ZovSetWorkerFaults(nullptr); }
  MultiPointSolutionFirst(const MultiPointSolutionFirst&) = delete;
  MultiPointSolutionFirst& operator=(const MultiPointSolutionFirst&) = delete;
  void onStart(ZovWorkerThread& w) override {
    if (w.searchType != ZovMultiPoint) await(handed_);
  }
  void afterSolution(ZovWorkerThread& w) override {
    if (w.searchType != ZovMultiPoint || !mark(handed_)) return;
    for (int i = 0; i < 30000 && !w.stopPending.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mark(stopped_);
  }
  void onEnd(ZovWorkerThread& w) override {
    if (w.searchType != ZovMultiPoint) return;
    mark(handed_);
    mark(stopped_);
  }
  // Until the multi-point worker saw the stop of the search.
  void awaitStop() { await(stopped_); }

private:
  // Sets the flag; whether it was not set.
  bool mark(bool& flag) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (flag) return false;
      flag = true;
    }
    changed_.notify_all();
    return true;
  }
  void await(const bool& flag) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [&flag] { return flag; });
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool handed_ = false, stopped_ = false;
};

// The sweep's model 13049291 by the automatic search on four workers, opportunistic: the
// multi-point worker's first solution [-1, 3, -2.75] reached the master before the restart workers
// had one. Theirs, [0, 0, -0.75] and [0, 0, -3.75], are lexicographically larger and stayed with
// them, and [-1, 3, -2.75] is no improvement on them by the tolerance (ahead by 1 < 2.5 on the first
// criterion, worse on the second), so they did not take it: they proved that nothing improves on
// [0, 0, -3.75] by the tolerance, which says nothing of [-1, 3, -2.75] (a solution ahead of it on the
// first criterion by less than 2.5 and below 0.5 on the second would improve on it). When they
// ended the search before the master's own search, bounded by [-1, 3, -2.75], could prove it, the
// search ended on it as stopped. The workers are ordered here, not raced: the master takes the
// multi-point worker's solution, and is asked for the next one once the search is stopped. With and
// without the presolve, the master skipping intermediate improvements or restoring each.
TEST(ObjectiveSweep, AWorkerWhoseProofMissesTheMastersSolutionSearchesAgainBelowIt) {
  const Drawn d = drawn(13049291, Draw::Rich);
  const Reference ref = enumerate(d.model, d.objective);
  for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
    for (KivInt skips : {1, 0}) {
      const Setting s{ZovValueAuto, 4, 1, presolve, {0, 2.5}, -1, 0, skips};
      SCOPED_TRACE(describe(s));
      MultiPointSolutionFirst faults;
      Built b;
      prepare(b, d.model);
      addObjective(b, d.objective);
      apply(b, s);
      std::vector<std::vector<double>> found;
      b.cp.startNewSearch();
      for (bool more = b.cp.next(); more; more = b.cp.next()) {
        const std::optional<std::vector<double>> v = checkedSolution(b, d.model, d.objective);
        if (!v) break;
        if (!found.empty()) {
          EXPECT_TRUE(improves(*v, found.back(), s.tolerances, false))
              << "no improvement by the tolerances: " << show(*v) << " after " << show(found.back());
        }
        found.push_back(*v);
        if (found.size() == 1) faults.awaitStop();
      }
      EXPECT_EQ(b.cp.getStatus(), KivAlgorithm::Optimal) << "a complete search without limit ends proved";
      b.cp.endSearch();
      ASSERT_FALSE(found.empty());
      expectOptimal(ref, found.back(), s.tolerances, "the last solution");
    }
}
}  // namespace objective_sweep_test

namespace objective_sweep_test {
// The sweep's model 13349302 over wider domains: three criteria ranked lexicographically under a
// relative tolerance of 0.3, by the multi-point search on two workers in the synchronized mode. One
// worker explored its space with its best [-0.3, -4, -0.5] (in minimisation form) while the master
// held the other's [-0.3, -5, 0.5]: nothing improves on the first by the tolerance, which says
// nothing of the second (-0.5 beats 0.5 by more than 0.3 x 0.5 on the last criterion), yet the
// worker counted as complete and the search ended proved on [-0.3, -5, 0.5] before the master took
// the other worker's [-0.3, -5, -0.5]. One, two and four workers, both parallel modes, with and
// without the presolve; then under the sweep's own settings.
TEST(ObjectiveSweep, AWorkersProofOfALexicographicallyLargerBestDoesNotEndTheSynchronizedSearch) {
  const Drawn d = drawn(13349302, Draw::Wide);
  ASSERT_EQ(d.objective.criteria.size(), 3U) << "the draw of the seed changed";
  std::vector<Setting> table;
  for (KivInt workers : {1, 2, 4})
    for (KivInt mode : {0, 1})
      for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
        table.push_back({ZovMultiPoint, workers, mode, presolve, {0.3, 0}});
  checkDrawn(13349302, Draw::Wide, table);
  sweep(13349302, 1, 4, Draw::Wide);
}
}  // namespace objective_sweep_test
