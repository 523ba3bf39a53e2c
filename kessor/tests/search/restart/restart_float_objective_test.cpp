// Optimisation over float objectives and float variables tied to integer ones: the optimum and the
// solution each search reports against the enumeration of the integer assignments, under every
// search type, worker count, parallel mode and presolve setting, minimising and maximising.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../../brute_force.h"
#include "../../modelling_runs.h"
#include "kiv/modelling.h"
#include "kiv/numeric_functions.h"
#include "kiv/objective.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace restart_float_objective {

// A float variable f == a x + b over an integer variable x; with the coefficients below every value
// is exact in doubles, so the rounding functions over it meet integers exactly where the
// enumeration does.
struct Tie {
  int x;
  double a, b;
};

enum class Term { Float, Ceil, Floor, Abs, Cube };
enum class Cmp { Le, Ge };

// term(f) + x cmp c, or term(f) cmp c without an integer variable (x < 0).
struct Row {
  Term term;
  int f, x;
  Cmp cmp;
  double c;
};

enum class Goal { Float, FloatSum, Linear, Ceil, Exp, IntSum };

struct Model {
  std::vector<std::pair<std::int64_t, std::int64_t>> boxes;
  std::vector<Tie> ties;
  std::vector<Row> rows;
  Goal goal = Goal::Float;
  int sense = 1;  // 1 minimises, -1 maximises
};

// ---- the enumeration --------------------------------------------------------------------------

double tied(const Model& m, const brute::Assignment& x, int j) {
  const Tie& t = m.ties[static_cast<std::size_t>(j)];
  return t.a * static_cast<double>(x[static_cast<std::size_t>(t.x)]) + t.b;
}

double termValue(Term t, double f) {
  switch (t) {
    case Term::Float:
      return f;
    case Term::Ceil:
      return std::ceil(f);
    case Term::Floor:
      return std::floor(f);
    case Term::Abs:
      return std::fabs(f);
    case Term::Cube:
      return f * f * f;
  }
  return f;
}

bool holds(const Model& m, const brute::Assignment& x) {
  for (const Row& r : m.rows) {
    double v = termValue(r.term, tied(m, x, r.f));
    if (r.x >= 0) v += static_cast<double>(x[static_cast<std::size_t>(r.x)]);
    if (r.cmp == Cmp::Le ? !(v <= r.c) : !(v >= r.c)) return false;
  }
  return true;
}

double cost(const Model& m, const brute::Assignment& x) {
  const auto xv = [&](std::size_t i) { return static_cast<double>(x[i]); };
  switch (m.goal) {
    case Goal::Float:
      return tied(m, x, 0);
    case Goal::FloatSum:
      return tied(m, x, 0) + tied(m, x, 1);
    case Goal::Linear:
      return 0.5 * xv(0) - 0.25 * xv(1) + 0.75 * xv(2);
    case Goal::Ceil:
      return std::ceil(tied(m, x, 1));
    case Goal::Exp:
      return std::exp(0.5 * xv(2));
    case Goal::IntSum:
      return xv(0) + xv(1);
  }
  return 0;
}

struct Reference {
  brute::SolutionSet solutions;
  std::optional<double> best;  // in the objective's own sense
};

Reference enumerate(const Model& m) {
  std::vector<brute::Domain> domains;
  for (const auto& [lo, hi] : m.boxes) {
    brute::Domain d;
    for (std::int64_t v = lo; v <= hi; ++v) d.push_back(v);
    domains.push_back(d);
  }
  Reference ref;
  ref.solutions = brute::enumerate(domains, [&](const brute::Assignment& x) { return holds(m, x); });
  for (const brute::Assignment& x : ref.solutions) {
    const double c = cost(m, x);
    if (!ref.best || c * m.sense < *ref.best * m.sense) ref.best = c;
  }
  return ref;
}

// ---- drawn models -------------------------------------------------------------------------------

Model draw(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
  Model m;
  for (int i = 0; i < 3; ++i) {
    const std::int64_t lo = pick(5) - 3;
    m.boxes.emplace_back(lo, lo + 1 + pick(4));
  }
  const double as[] = {0.5, -0.25, 1.5, 0.75, -1};
  const double bs[] = {-1, 0.5, 0, -0.75, 0.25};
  for (int j = 0; j < 2; ++j) m.ties.push_back({pick(3), as[pick(5)], bs[pick(5)]});
  const int rows = 1 + pick(3);
  for (int k = 0; k < rows; ++k) {
    Row r;
    r.term = static_cast<Term>(pick(5));
    r.f = pick(2);
    r.x = pick(4) - 1;
    r.cmp = pick(2) == 0 ? Cmp::Le : Cmp::Ge;
    // Integers and halves: the bounds the rounding functions and the exact sums meet.
    r.c = (pick(9) - 4) * 0.5;
    m.rows.push_back(r);
  }
  m.goal = static_cast<Goal>(pick(6));
  m.sense = pick(2) == 0 ? 1 : -1;
  return m;
}

std::string describe(const Model& m) {
  static const char* const terms[] = {"", "ceil", "floor", "abs", "cube"};
  static const char* const goals[] = {"f0",       "f0 + f1",     "0.5 x0 - 0.25 x1 + 0.75 x2",
                                      "ceil(f1)", "exp(0.5 x2)", "x0 + x1"};
  std::ostringstream os;
  for (std::size_t i = 0; i < m.boxes.size(); ++i)
    os << "x" << i << " in " << m.boxes[i].first << ".." << m.boxes[i].second << "\n";
  for (std::size_t j = 0; j < m.ties.size(); ++j)
    os << "f" << j << " == " << m.ties[j].a << " x" << m.ties[j].x << " + " << m.ties[j].b << "\n";
  for (const Row& r : m.rows) {
    os << terms[static_cast<int>(r.term)] << "(f" << r.f << ")";
    if (r.x >= 0) os << " + x" << r.x;
    os << (r.cmp == Cmp::Le ? " <= " : " >= ") << r.c << "\n";
  }
  os << (m.sense > 0 ? "minimise " : "maximise ") << goals[static_cast<int>(m.goal)] << "\n";
  return os.str();
}

// ---- the model through the modelling layer ------------------------------------------------------

// The solver's model: its integer variables are the run's, in the boxes' order.
struct Built {
  modelling_runs::ModelRun run;
  std::vector<KivNumVar> fs;
  KivCP& cp = run.cp;
  KivIntVar x(std::size_t i) const { return run.vars[i]; }
};

KivNumExprArg termExpr(Term t, const KivNumVar& f) {
  switch (t) {
    case Term::Float:
      return f;
    case Term::Ceil:
      return KivCeil(f);
    case Term::Floor:
      return KivFloor(f);
    case Term::Abs:
      return KivAbs(f);
    case Term::Cube:
      return KivPower(KivNumExprArg(f), 3.0);
  }
  return f;
}

void build(Built& b, const Model& m) {
  KivEnv& env = b.run.env;
  KivModel& model = b.run.model;
  for (const auto& [lo, hi] : m.boxes) model.add(b.run.var(lo, hi));
  for (const Tie& t : m.ties) {
    b.fs.emplace_back(env, -KivInfinity, KivInfinity);
    model.add(b.fs.back() == t.a * KivNumExprArg(b.x(static_cast<std::size_t>(t.x))) + t.b);
  }
  for (const Row& r : m.rows) {
    KivNumExprArg e = termExpr(r.term, b.fs[static_cast<std::size_t>(r.f)]);
    if (r.x >= 0) e = e + KivNumExprArg(b.x(static_cast<std::size_t>(r.x)));
    model.add(r.cmp == Cmp::Le ? e <= r.c : e >= r.c);
  }
  const auto x = [&](std::size_t i) { return KivNumExprArg(b.x(i)); };
  KivNumExprArg goal;
  switch (m.goal) {
    case Goal::Float:
      goal = b.fs[0];
      break;
    case Goal::FloatSum:
      goal = b.fs[0] + b.fs[1];
      break;
    case Goal::Linear:
      goal = 0.5 * x(0) - 0.25 * x(1) + 0.75 * x(2);
      break;
    case Goal::Ceil:
      goal = KivCeil(b.fs[1]);
      break;
    case Goal::Exp:
      goal = KivExponent(0.5 * x(2));
      break;
    case Goal::IntSum:
      goal = x(0) + x(1);
      break;
  }
  model.add(m.sense > 0 ? KivMinimize(env, goal) : KivMaximize(env, goal));
  b.cp.getImpl()->extract(model.getImpl());
}

struct Setting {
  KivInt searchType, workers, mode, presolve;
};

std::string describe(const Setting& s) {
  std::ostringstream os;
  os << "SearchType " << s.searchType << ", Workers " << s.workers << ", ParallelMode " << s.mode << ", Presolve "
     << s.presolve;
  return os.str();
}

std::vector<Setting> settings() {
  std::vector<Setting> out;
  for (KivInt type : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}, KivInt{ZovMultiPoint}, KivInt{ZovValueAuto}})
    for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}}) {
      out.push_back({type, 1, 0, presolve});
      for (KivInt mode : {0, 1}) out.push_back({type, 3, mode, presolve});
    }
  return out;
}

void apply(KivCP& cp, const Setting& s) {
  cp.setParameterValue(ZovParamSearchType, static_cast<KivNum>(s.searchType));
  cp.setParameterValue(ZovParamWorkers, static_cast<KivNum>(s.workers));
  cp.getImpl()->restoreParameterValue(ZovParamParallelMode, static_cast<double>(s.mode));
  cp.setParameterValue(ZovParamPresolve, static_cast<KivNum>(s.presolve));
  cp.setParameterValue(ZovParamRelativeOptimalityTolerance, 0);
  // The multi-point search is not complete: a limit ends it.
  cp.setParameterValue(ZovParamFailLimit, s.searchType == ZovMultiPoint ? 2000 : 1e9);
}

// Whether the solve found a solution; nothing, as a failure, when it raised an exception.
std::optional<bool> solved(KivCP& cp) {
  try {
    return cp.solve();
  } catch (const KivQuietException& e) {
    ADD_FAILURE() << "exception: " << e.getMessage();
  }
  return std::nullopt;
}

// The reported solution solves the model, its objective value is that of its assignment, it is no
// better than the optimum, and it is the optimum when the search was complete or says so.
void check(Built& b, const Model& m, const Reference& ref, const Setting& s, bool found) {
  const bool complete = s.searchType != ZovMultiPoint, feasible = !ref.solutions.empty();
  // The multi-point search may end without a solution of a feasible model.
  if (complete || found) {
    EXPECT_EQ(found, feasible) << (found ? "a solution of an infeasible model" : "no solution");
  }
  if (complete && !found) {
    EXPECT_EQ(b.cp.getStatus(), KivAlgorithm::Infeasible);
  }
  if (!found || !feasible) return;
  brute::Assignment x;
  for (const KivIntVar& v : b.run.vars) x.push_back(static_cast<std::int64_t>(b.cp.getValue(KivNumVar(v))));
  ASSERT_TRUE(ref.solutions.count(x)) << "a reported assignment breaks the model";
  for (std::size_t j = 0; j < m.ties.size(); ++j)
    EXPECT_NEAR(b.cp.getValue(b.fs[j]), tied(m, x, static_cast<int>(j)), 1e-9) << "float variable " << j;
  const double c = cost(m, x), tol = 1e-9 * (1 + std::fabs(*ref.best));
  EXPECT_NEAR(b.cp.getObjValue(), c, tol) << "the objective value is not that of the solution";
  EXPECT_GE(c * m.sense, *ref.best * m.sense - tol) << "better than the optimum";
  if (complete || b.cp.getStatus() == KivAlgorithm::Optimal) {
    EXPECT_NEAR(c, *ref.best, tol) << (complete ? "not the optimum" : "reported optimal");
  }
}

void checkSettings(const Model& m) {
  const Reference ref = enumerate(m);
  SCOPED_TRACE(describe(m));
  for (const Setting& s : settings()) {
    SCOPED_TRACE(describe(s));
    Built b;
    build(b, m);
    apply(b.cp, s);
    if (const std::optional<bool> found = solved(b.cp)) check(b, m, ref, s, *found);
    if (::testing::Test::HasFailure()) return;
  }
}

// The restart search's first dive, bounded by the objective's lower bound, fixed x2 through the
// objective: f0 == 0.1 x2 - 1 moved by less than the propagation step from just above -1 to -1, and
// the ceiling of f0 was left at 0. The point x2 = 0 breaks cube(ceil(f0)) >= -0.25 and was reported
// as the optimum; its replay failed.
TEST(RestartFloatObjective, ABoundMovedOntoAnIntegerWithinThePropagationStepIsSeen) {
  for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}}) {
    SCOPED_TRACE(testing::Message() << "presolve " << presolve);
    modelling_runs::ModelRun run;
    const KivIntVar x0 = run.var(0, 3);
    run.var(-2, 0);
    const KivIntVar x2 = run.var(-1, 2);
    for (const KivIntVar& x : run.vars) run.model.add(x);
    const KivNumVar f0(run.env, -KivInfinity, 2);
    run.model.add(f0 == 0.1 * KivNumExprArg(x2) - 1);
    run.model.add(KivPower(KivNumExprArg(x0), 3.0) >= 0.5);
    run.model.add(f0 <= KivCeil(f0));
    run.model.add(KivPower(KivCeil(f0), 3.0) >= -0.25);
    run.model.add(KivMinimize(run.env, KivExponent(0.5 * KivNumExprArg(x2))));
    run.cp.getImpl()->extract(run.model.getImpl());
    run.cp.setParameterValue(ZovParamSearchType, ZovRestart);
    run.cp.setParameterValue(ZovParamPresolve, presolve);
    // x2 = -1 and x2 = 0 give ceil(f0) = -1: the optimum is x2 = 1.
    const modelling_runs::Solutions expected = run.enumerate([](const modelling_runs::Values& x) {
      const double f = 0.1 * static_cast<double>(x[2]) - 1, c = std::ceil(f);
      return std::pow(static_cast<double>(x[0]), 3) >= 0.5 && f <= c && c * c * c >= -0.25;
    });
    std::optional<KivInt> best;
    for (const modelling_runs::Values& x : expected)
      if (!best || x[2] < *best) best = x[2];
    ASSERT_EQ(best, 1);
    ASSERT_EQ(solved(run.cp), true);
    EXPECT_EQ(run.cp.getValue(KivNumVar(x2)), 1);
    EXPECT_NEAR(run.cp.getObjValue(), std::exp(0.5), 1e-12);
    EXPECT_EQ(run.cp.getStatus(), KivAlgorithm::Optimal);
  }
}

// Drawn models replayed by their seeds. 544: a restart dive of a worker that failed before its first
// decision booked the recorder's mark of no depth, the largest integer, into the strategies' sums of
// depths (a signed overflow). 4021 (maximise ceil(f1), f1 == 0.5 x0 + 0.5): the splits of the float
// criterion were no decisions of the recorder, and the restart search without presolve turned the
// paths of failed dives cut inside them into no-goods that removed every solution; the search then
// went round for ever.
TEST(RestartFloatObjective, DrawnModelsReplayedBySeed) {
  for (std::uint64_t seed : {544, 4021}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    checkSettings(draw(seed));
  }
}

// minimise staticLex(lead(e), -1.625 x0 - 2.125 x1), e = 0.5 x1, over x0, x1 in 0..3: every lead is
// e, and the optimum is (0, -4.875) at (3, 0). The minimum of one expression twice bounds e from
// below alone, so that the windows of the restart search's bound improvement kept their upper
// ends and closed in on the first criterion's 0 from above. Their bounds held the second criterion
// to its end wherever the first lay within the optimality tolerance of the window's end, 0 among
// those places: the window that held the optimum failed, the bound rose past it, and (0, 0) at
// x = (0, 0) was reported optimal. The other leads are their neighbours.
enum class Lead { MinOfOneTwice, MinShifted, MaxOfOneTwice, Plain };

struct LeadCase {
  const char* name;
  Lead lead;
};

double leadValue(Lead lead, double e) {
  switch (lead) {
    case Lead::MinOfOneTwice:
      return std::fmin(e, e);
    case Lead::MinShifted:
      return std::fmin(e, e + 0.25);
    case Lead::MaxOfOneTwice:
      return std::fmax(e, e);
    case Lead::Plain:
      break;
  }
  return e;
}

KivNumExprArg leadExpr(Lead lead, const KivEnv& env, const KivIntVar& x) {
  const auto e = [&] { return 0.5 * KivNumExprArg(x); };
  KivNumExprArray two(env, 2);
  two[0] = e();
  two[1] = lead == Lead::MinShifted ? e() + 0.25 : e();
  switch (lead) {
    case Lead::MinOfOneTwice:
    case Lead::MinShifted:
      return KivMin(two);
    case Lead::MaxOfOneTwice:
      return KivMax(two);
    case Lead::Plain:
      break;
  }
  return e();
}

TEST(RestartFloatObjective, ALexicographicObjectiveLedByAMinimumOfOneExpressionReachesItsOptimum) {
  const LeadCase cases[] = {{"min(e, e)", Lead::MinOfOneTwice},
                            {"min(e, e + 0.25)", Lead::MinShifted},
                            {"max(e, e)", Lead::MaxOfOneTwice},
                            {"e", Lead::Plain}};
  using Lex = std::pair<double, double>;
  for (const LeadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lex = [&](const modelling_runs::Values& x) {
      const double a = static_cast<double>(x[0]), b = static_cast<double>(x[1]);
      return Lex{leadValue(c.lead, 0.5 * b), -1.625 * a - 2.125 * b};
    };
    // Without a relative tolerance, and with the default one.
    for (double relative : {0.0, 1e-4})
      for (const Setting& s : settings()) {
        SCOPED_TRACE(testing::Message() << describe(s) << ", relative tolerance " << relative);
        modelling_runs::ModelRun run;
        const KivIntVar x0 = run.var(0, 3), x1 = run.var(0, 3);
        for (const KivIntVar& x : run.vars) run.model.add(x);
        const KivNumExprArg second = -1.625 * KivNumExprArg(x0) - 2.125 * KivNumExprArg(x1);
        run.model.add(KivMinimize(run.env, KivStaticLex(run.env, leadExpr(c.lead, run.env, x1), second)));
        run.cp.getImpl()->extract(run.model.getImpl());
        apply(run.cp, s);
        run.cp.setParameterValue(ZovParamRelativeOptimalityTolerance, relative);
        std::optional<Lex> best;
        for (const modelling_runs::Values& x : run.enumerate([](const modelling_runs::Values&) { return true; }))
          if (!best || lex(x) < *best) best = lex(x);
        ASSERT_TRUE(best.has_value());
        ASSERT_EQ(solved(run.cp), true);
        modelling_runs::Values x;
        for (const KivIntVar& v : run.vars) x.push_back(static_cast<KivInt>(run.cp.getValue(KivNumVar(v))));
        // Every value here is exact in doubles.
        const Lex got = lex(x);
        EXPECT_EQ(run.cp.getObjValue(0), got.first);
        EXPECT_EQ(run.cp.getObjValue(1), got.second);
        if (s.searchType != ZovMultiPoint || run.cp.getStatus() == KivAlgorithm::Optimal) {
          EXPECT_EQ(got, *best) << "x = (" << x[0] << ", " << x[1] << ")";
        }
        if (::testing::Test::HasFailure()) return;
      }
  }
}

// maximise staticLex(lead(x2), 2 x0 - x1) over x0 in 0..1, x1 in 1..2, x2 in 1..3 (bounded by
// constraints): the optimum is (lead(3), 1) at (1, 1, 3). An exponential lead is rounded outward,
// and its range at x2 = 3 depends on the bounds that narrowed it before x2 was fixed. The restart
// search on one worker found (1, 2, 3), then (1, 1, 3) under a window that gave the lead another
// range about a middle a unit of the last place above the first one's: the solver's record of the
// solution to replay, compared by the middles, took the optimum for a worse solution and kept
// (1, 2, 3), which was reported as optimal. Its path depends on the random seed: the seeds below
// take it. The root and the plain lead are the neighbours; minimising, the optimum is (lead(1), -2)
// at (0, 2, 1).
enum class OuterLead { ExpOfQuotient, Exp, Sqrt, Half };

struct OuterLeadCase {
  const char* name;
  OuterLead lead;
  int sense;  // 1 minimises, -1 maximises
};

double outerLeadValue(OuterLead lead, double x) {
  switch (lead) {
    case OuterLead::ExpOfQuotient:
      return std::exp(x / 2);
    case OuterLead::Exp:
      return std::exp(0.5 * x);
    case OuterLead::Sqrt:
      return std::sqrt(x);
    case OuterLead::Half:
      break;
  }
  return 0.5 * x;
}

KivNumExprArg outerLeadExpr(OuterLead lead, const KivIntVar& x) {
  switch (lead) {
    case OuterLead::ExpOfQuotient:
      return KivExponent(KivNumExprArg(x) / 2);
    case OuterLead::Exp:
      return KivExponent(0.5 * KivNumExprArg(x));
    case OuterLead::Sqrt:
      return KivPower(KivNumExprArg(x), 0.5);
    case OuterLead::Half:
      break;
  }
  return 0.5 * KivNumExprArg(x);
}

TEST(RestartFloatObjective, ALexicographicObjectiveLedByAnOutwardRoundedCriterionReachesItsOptimum) {
  const OuterLeadCase cases[] = {{"maximise exp(x2 / 2)", OuterLead::ExpOfQuotient, -1},
                                 {"maximise exp(0.5 x2)", OuterLead::Exp, -1},
                                 {"maximise sqrt(x2)", OuterLead::Sqrt, -1},
                                 {"maximise 0.5 x2", OuterLead::Half, -1},
                                 {"minimise exp(0.5 x2)", OuterLead::Exp, 1}};
  std::vector<Setting> settings;
  for (KivInt type : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}, KivInt{ZovMultiPoint}, KivInt{ZovValueAuto}})
    for (KivInt workers : {1, 2})
      for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
        settings.push_back({type, workers, 0, presolve});
  const auto accept = [](const modelling_runs::Values& x) { return x[0] <= 1 && x[1] >= 1 && x[1] <= 2 && x[2] >= 1; };
  using Lex = std::pair<double, double>;
  for (const OuterLeadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lex = [&](const modelling_runs::Values& x) {
      return Lex{outerLeadValue(c.lead, static_cast<double>(x[2])), static_cast<double>(2 * x[0] - x[1])};
    };
    for (const Setting& s : settings)
      // Without a relative tolerance, and with the default one.
      for (double relative : {0.0, 1e-4})
        for (KivInt seed : {0, 2, 4}) {
          SCOPED_TRACE(testing::Message() << describe(s) << ", relative tolerance " << relative << ", seed " << seed);
          modelling_runs::ModelRun run;
          const KivIntVar x0 = run.var(0, 3), x1 = run.var(0, 3), x2 = run.var(0, 3);
          run.model.add(x0 <= 1);
          run.model.add(x1 >= 1);
          run.model.add(x1 <= 2);
          run.model.add(x2 >= 1);
          const KivMultiCriterionExpr goal = KivStaticLex(run.env, outerLeadExpr(c.lead, x2), 2 * x0 - x1);
          run.model.add(c.sense > 0 ? KivMinimize(run.env, goal) : KivMaximize(run.env, goal));
          run.cp.getImpl()->extract(run.model.getImpl());
          apply(run.cp, s);
          run.cp.setParameterValue(ZovParamRelativeOptimalityTolerance, relative);
          run.cp.setParameterValue(ZovParamRandomSeed, static_cast<KivNum>(seed));
          std::optional<Lex> best;
          for (const modelling_runs::Values& x : run.enumerate(accept)) {
            const Lex l = lex(x);
            if (!best || (c.sense > 0 ? l < *best : *best < l)) best = l;
          }
          ASSERT_TRUE(best.has_value());
          ASSERT_EQ(solved(run.cp), true);
          modelling_runs::Values x;
          for (const KivIntVar& v : run.vars) x.push_back(static_cast<KivInt>(run.cp.getValue(KivNumVar(v))));
          ASSERT_TRUE(accept(x)) << "a reported assignment breaks the model";
          const Lex got = lex(x);
          EXPECT_NEAR(run.cp.getObjValue(0), got.first, 1e-12);
          EXPECT_EQ(run.cp.getObjValue(1), got.second);
          if (s.searchType != ZovMultiPoint || run.cp.getStatus() == KivAlgorithm::Optimal) {
            EXPECT_EQ(got, *best) << "x = (" << x[0] << ", " << x[1] << ", " << x[2] << ")";
          }
          if (::testing::Test::HasFailure()) return;
        }
  }
}

// KIV_RESTART_FLOAT_OBJECTIVE_SWEEP="first count" sweeps other seeds.
TEST(RestartFloatObjective, OptimaAndSolutionsAgreeWithTheEnumerationUnderEverySetting) {
  std::uint64_t first = 1;
  int models = 16;
  if (const char* v = std::getenv("KIV_RESTART_FLOAT_OBJECTIVE_SWEEP")) {
    std::istringstream in(v);
    in >> first >> models;
    ASSERT_FALSE(in.fail()) << "KIV_RESTART_FLOAT_OBJECTIVE_SWEEP is \"first count\"";
  }
  int feasible = 0;
  for (std::uint64_t seed = first; seed < first + static_cast<std::uint64_t>(models); ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const Model m = draw(seed);
    feasible += !enumerate(m).solutions.empty();
    checkSettings(m);
    if (::testing::Test::HasFailure()) return;
  }
  // The draw gives both verdicts.
  if (models < 12) return;
  EXPECT_GT(feasible, models / 5);
  EXPECT_LT(feasible, models);
}

}  // namespace restart_float_objective
