// Seeded random MIPs (bounded, unbounded and infeasible ones; equality and range rows; integer, 0-1
// and continuous columns) solved under a table of callback settings at every thread count, each
// result checked against cbc on the same model written here in the LP format from the test's own
// description: informational callbacks that record every incumbent and bound, lazy constraints that
// cut off the plain optimum (given by a callback or stored), valid user cuts, callbacks that abort
// or throw, MIP starts, the feasibility relaxation and populate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "cbc_reference.h"
#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "kiv/sorvo_callbacks.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"
#include "sweep_seeds.h"

namespace sorvo_callback_sweep_test {

const double Inf = std::numeric_limits<double>::infinity();

enum Kind { Float, Integer, Binary };
enum Shape { Bounded, Unbounded, Infeasible };

struct Column {
  Kind kind = Float;
  double lb = 0, ub = 0;
};

struct Term {
  int column;
  double coef;
};

struct Row {
  std::vector<Term> terms;
  double lb = -Inf, ub = Inf;
};

double activity(const std::vector<Term>& terms, const std::vector<double>& x) {
  double a = 0;
  for (const Term& t : terms) a += t.coef * x[static_cast<size_t>(t.column)];
  return a;
}

bool near(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)); }

std::string number(double v) {
  std::ostringstream os;
  os.precision(17);
  os << v;
  return os.str();
}

// Whether the objective of a solve that found an optimum is the reference's: within 1e-6 when it
// is stored as optimal, and within the MIP gaps of the parameters, never better, when it is
// stored as optimal within the tolerance (the search gave up the nodes that could not improve by
// more than the gap).
testing::AssertionResult optimumAgrees(KivSorvoI* s, int sense, double objective, double reference) {
  const bool withinGap = s->getSorvoStatus() == SVO_MIP_OPTIMAL_TOL;
  const double gap = std::max(s->getNumParam(SVO_PARAM_MIPABSGAP),
                              s->getNumParam(SVO_PARAM_MIPGAP) * std::max(std::fabs(objective), std::fabs(reference)));
  const bool agrees = withinGap ? sense * objective >= sense * reference - 1e-6 * std::max(1.0, std::fabs(reference)) &&
                                      std::fabs(objective - reference) <= gap + 1e-9
                                : near(objective, reference);
  if (agrees) return testing::AssertionSuccess();
  return testing::AssertionFailure() << number(objective) << " against cbc's " << number(reference)
                                     << (withinGap ? " (optimal within the gap " + number(gap) + ")" : "");
}

std::string sum(const std::vector<Term>& terms) {
  std::string s;
  for (const Term& t : terms)
    s += (t.coef < 0 ? " - " : " + ") + number(std::fabs(t.coef)) + " c" + std::to_string(t.column);
  return s.empty() ? " 0 one" : s;
}

// The model's description; what the solver object and cbc are given is made from it.
struct Mip {
  std::vector<Column> columns;
  std::vector<Row> rows;
  int sense = 1;  // 1 minimise, -1 maximise
  double constant = 0;
  std::vector<Term> objective;
  std::vector<double> point;  // the point the rows were drawn around (feasible unless infeasible)

  double objectiveAt(const std::vector<double>& x) const { return activity(objective, x) + constant; }

  // Whether x keeps every bound, type and row (and the further rows) within 1e-6.
  bool feasible(const std::vector<double>& x, const std::vector<Row>& further = {}, std::string* why = nullptr) const {
    std::ostringstream os;
    for (size_t j = 0; j < columns.size(); ++j) {
      const Column& c = columns[j];
      if (x[j] < c.lb - 1e-6 || x[j] > c.ub + 1e-6) os << "c" << j << " = " << x[j] << " out of its bounds; ";
      // Integral within the library's integrality tolerance (1e-5 by default).
      if (c.kind != Float && std::fabs(x[j] - std::round(x[j])) > 1e-5 * (1 + 1e-9))
        os << "c" << j << " = " << x[j] << " not integral; ";
    }
    auto rowsHold = [&](const std::vector<Row>& list, const char* what) {
      for (size_t i = 0; i < list.size(); ++i) {
        const double a = activity(list[i].terms, x);
        if (a < list[i].lb - 1e-6 * std::max(1.0, std::fabs(list[i].lb)) ||
            a > list[i].ub + 1e-6 * std::max(1.0, std::fabs(list[i].ub)))
          os << what << i << " at " << a << " outside " << list[i].lb << " .. " << list[i].ub << "; ";
      }
    };
    rowsHold(rows, "row ");
    rowsHold(further, "further row ");
    if (why != nullptr) *why = os.str();
    return os.str().empty();
  }

  // In the LP format: with the further rows, or as its feasibility problem, or with every bound cut
  // to [-box, box]; with relaxed rows, every row's sides move at a cost of one per unit.
  std::string text(const std::vector<Row>& further, bool feasibilityOnly, double box, bool relaxed = false) const {
    std::ostringstream lp;
    if (feasibilityOnly) {
      lp << "Minimize\n obj: 0 one";
    } else if (relaxed) {
      lp << "Minimize\n obj:";
      for (size_t i = 0; i < rows.size(); ++i) lp << " + s" << i << "l + s" << i << "u";
    } else {
      lp << (sense == 1 ? "Minimize" : "Maximize") << "\n obj:" << sum(objective);
      // The constant as the cost of a column fixed at 1: cbc's presolve forgets a constant.
      if (constant != 0) lp << (constant < 0 ? " - " : " + ") << number(std::fabs(constant)) << " one";
    }
    lp << "\nSubject To\n";
    auto write = [&](const std::vector<Row>& list, const std::string& prefix, bool slacks) {
      for (size_t i = 0; i < list.size(); ++i) {
        const Row& r = list[i];
        const std::string name = prefix + std::to_string(i);
        const std::string lower = slacks ? " + s" + std::to_string(i) + "l" : "";
        const std::string upper = slacks ? " - s" + std::to_string(i) + "u" : "";
        if (r.lb != -Inf) lp << " " << name << "l:" << sum(r.terms) << lower << " >= " << number(r.lb) << "\n";
        if (r.ub != Inf) lp << " " << name << "u:" << sum(r.terms) << upper << " <= " << number(r.ub) << "\n";
      }
    };
    write(rows, "r", relaxed);
    write(further, "f", false);
    lp << "Bounds\n one = 1\n";
    for (size_t j = 0; j < columns.size(); ++j) {
      const double l = std::max(columns[j].lb, -box), u = std::min(columns[j].ub, box);
      if (l == -Inf && u == Inf)
        lp << " c" << j << " free\n";
      else
        lp << " " << (l == -Inf ? "-inf" : number(l)) << " <= c" << j << " <= " << (u == Inf ? "+inf" : number(u))
           << "\n";
    }
    lp << "Generals\n";
    for (size_t j = 0; j < columns.size(); ++j)
      if (columns[j].kind != Float) lp << " c" << j << "\n";
    lp << "End\n";
    return lp.str();
  }
};

// The reference answer on the model with the further rows.
CbcOutcome classify(const Mip& mip, const std::vector<Row>& further) {
  return classifiedReference([&](bool feasibilityOnly, double box) { return mip.text(further, feasibilityOnly, box); });
}

class Generator {
public:
  explicit Generator(unsigned seed) : rng_(seed) {}
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(double p) { return uniform(0, 1) < p; }
  double coefficient() {
    static const double values[] = {-3, -2, -1, 1, 2, 3};
    return values[pick(6)];
  }

  std::vector<Term> terms(const Mip& mip, int count) {
    std::vector<int> order(mip.columns.size());
    for (size_t j = 0; j < order.size(); ++j) order[j] = static_cast<int>(j);
    std::shuffle(order.begin(), order.end(), rng_);
    std::vector<Term> list;
    for (int k = 0; k < count && k < static_cast<int>(order.size()); ++k) list.push_back({order[k], coefficient()});
    return list;
  }

  // A row through the point: one side, both (a range) or an equality.
  Row row(const Mip& mip, const std::vector<double>& at) {
    Row r;
    r.terms = terms(mip, 2 + pick(3));
    const double a = activity(r.terms, at);
    switch (pick(4)) {
      case 0:
        r.ub = a + pick(4);
        break;
      case 1:
        r.lb = a - pick(4);
        break;
      case 2:
        r.lb = r.ub = a;
        break;
      default:
        r.lb = a - 1 - pick(3);
        r.ub = a + pick(3);
        break;
    }
    return r;
  }

  Mip model(Shape shape) {
    Mip mip;
    const int n = 4 + pick(5);
    for (int j = 0; j < n; ++j) {
      Column c;
      const int k = pick(20);
      // The first two columns integral: every model is a MIP, and an infeasible one has its parity row.
      c.kind = j < 2 ? (k < 10 ? Integer : Binary) : k < 8 ? Float : k < 15 ? Integer : Binary;
      if (c.kind == Binary) {
        c.ub = 1;
      } else {
        c.lb = std::round(uniform(-5, 3));
        c.ub = c.lb + std::round(uniform(1, 8));
        if (c.kind == Float) c.ub += 0.5;
      }
      mip.columns.push_back(c);
    }
    if (shape == Unbounded)
      for (int k = 1 + pick(2); k > 0; --k) {
        Column& c = mip.columns[static_cast<size_t>(pick(n))];
        if (c.kind == Binary) c.kind = Integer;
        (chance(0.5) ? c.lb : c.ub) = chance(0.5) ? -Inf : Inf;
        if (c.lb == -Inf && c.ub == Inf) continue;
        if (c.lb == Inf) c.lb = -Inf;
        if (c.ub == -Inf) c.ub = Inf;
      }
    if (shape == Unbounded) {
      // A column that no row holds, in the objective's improving direction without end.
      Column ray;
      ray.kind = chance(0.5) ? Integer : Float;
      ray.lb = -Inf;
      ray.ub = Inf;
      mip.columns.push_back(ray);
    }
    for (const Column& c : mip.columns) {
      const double lo = std::max(c.lb, -10.0), hi = std::min(c.ub, 10.0);
      double v = uniform(std::min(lo, hi), std::max(lo, hi));
      if (c.kind != Float) v = std::clamp(std::round(v), std::ceil(lo), std::floor(hi));
      mip.point.push_back(v);
    }
    for (int i = 3 + pick(4); i > 0; --i) mip.rows.push_back(row(mip, mip.point));
    if (shape == Infeasible) {
      // Even coefficients over the two integral columns, an odd right-hand side: the relaxation
      // may be feasible, no integral point is.
      Row parity;
      parity.terms = {{0, 2.0 * (1 + pick(2))}, {1, -2.0}};
      parity.lb = parity.ub = 2 * std::round(uniform(-3, 3)) + 1;
      mip.rows.push_back(parity);
    }
    mip.sense = chance(0.5) ? 1 : -1;
    mip.constant = std::round(uniform(-4, 4));
    mip.objective = terms(mip, 2 + pick(n - 1));
    if (mip.columns.size() > static_cast<size_t>(n)) {
      mip.objective.erase(
          std::remove_if(mip.objective.begin(), mip.objective.end(), [n](const Term& t) { return t.column == n; }),
          mip.objective.end());
      mip.objective.push_back({n, coefficient()});
    }
    return mip;
  }

private:
  std::mt19937 rng_;
};

// What the callbacks of one solve do and what they saw.
struct Plan {
  enum Throw { None, SolverError, UsageError, Other };
  const Mip* mip = nullptr;
  const std::vector<KivNumVar>* vars = nullptr;
  KivInt abortAt = -1;  // the call that aborts
  KivInt throwAt = -1;  // the call that throws
  Throw throws = None;
  const std::vector<Row>* lazy = nullptr;  // added when a candidate violates them
  const std::vector<Row>* cuts = nullptr;  // added at every user-cut call
  // Records of every call of every probe, in order.
  KivInt calls = 0;
  std::vector<double> incumbents;  // the incumbent objective at each call that had one
  std::vector<double> bounds;      // the best bound at each call
  std::vector<std::vector<double>> candidates;
  // By candidate: whether the lazy-constraint callback added a row there (it cut the candidate off).
  std::vector<bool> cutOff;
  bool aborted = false;
  bool incumbentAtAbort = false;
  double incumbentObjAtAbort = 0;
  int addedLazy = 0;
};

// Builds a range of the row on the callback's environment.
KivRange rangeOf(KivEnvI* envI, const Row& r, const std::vector<KivNumVar>& vars) {
  KivEnv env(envI);
  KivExpr e(KivNumExprArg(env, 0.0));
  for (const Term& t : r.terms) e += t.coef * vars[static_cast<size_t>(t.column)];
  return KivRange(env, r.lb == -Inf ? -KivInfinity : r.lb, e, r.ub == Inf ? KivInfinity : r.ub);
}

template <class Base>
class Probe : public Base {
public:
  Probe(KivEnvI* env, Plan* plan) : Base(env), plan_(plan) {}
  KivSorvo::CallbackI* makeClone() const override { return new Probe(*this); }
  void run() override {
    Plan& p = *plan_;
    const KivInt call = ++p.calls;
    if (this->hasIncumbent()) p.incumbents.push_back(this->getIncumbentObjValue());
    p.bounds.push_back(this->getBestObjValue());
    if (call == p.throwAt) {
      if (p.throws == Plan::SolverError) throw KivSorvo::Exception("probe gave up", 4321);
      if (p.throws == Plan::UsageError) throw KivWrongUsage("probe misused");
      throw 7;
    }
    if constexpr (std::is_base_of_v<KivSorvo::IncumbentCallbackI, Base> ||
                  std::is_base_of_v<KivSorvo::LazyConstraintCallbackI, Base>) {
      std::vector<double> x;
      for (const KivNumVar& v : *p.vars) x.push_back(this->getValue(v.getImpl()));
      p.candidates.push_back(x);
      p.cutOff.push_back(false);
      if constexpr (std::is_base_of_v<KivSorvo::LazyConstraintCallbackI, Base>) {
        if (p.lazy != nullptr)
          for (const Row& r : *p.lazy) {
            const double a = activity(r.terms, x);
            if (a >= r.lb - 1e-6 && a <= r.ub + 1e-6) continue;
            this->add(rangeOf(this->getEnv(), r, *p.vars).getImpl());
            ++p.addedLazy;
            p.cutOff.back() = true;
          }
      }
    }
    if constexpr (std::is_base_of_v<KivSorvo::UserCutCallbackI, Base>) {
      if (p.cuts != nullptr)
        for (const Row& r : *p.cuts) this->add(rangeOf(this->getEnv(), r, *p.vars).getImpl());
    }
    if (call == p.abortAt) {
      p.aborted = true;
      p.incumbentAtAbort = this->hasIncumbent();
      if (p.incumbentAtAbort) p.incumbentObjAtAbort = this->getIncumbentObjValue();
      this->abort();
    }
  }

private:
  Probe(const Probe&) = default;
  Plan* plan_;
};

using InfoProbe = Probe<KivSorvo::MIPInfoCallbackI>;
using IncumbentProbe = Probe<KivSorvo::IncumbentCallbackI>;
using LazyProbe = Probe<KivSorvo::LazyConstraintCallbackI>;
using CutProbe = Probe<KivSorvo::UserCutCallbackI>;

// Which probes a setting registers.
enum ProbeSet { Info = 1, Incumbent = 2, Lazy = 4, Cuts = 8 };

struct Counts {
  std::map<std::string, int> outcomes;
};

class Sweep {
public:
  Sweep(KivEnv env, unsigned seed, Shape shape, Counts* counts)
      : env_(env), seed_(seed), shape_(shape), counts_(counts) {
    Generator g(seed);
    mip_ = g.model(shape);
    generator_ = std::make_unique<Generator>(seed * 7919u + 1);
  }

  // Every setting at each thread count, or only those of the lazy-constraint callback.
  void run(const std::vector<int>& threadCounts, bool lazyOnly = false) {
    const std::string text = mip_.text({}, false, Inf);
    SCOPED_TRACE(testing::Message() << "seed " << seed_ << ", model:\n" << text);
    expected_ = classify(mip_, {});
    ASSERT_NE(expected_.kind, CbcOutcome::Failed) << "cbc could not solve the reference";
    counts_->outcomes[expected_.kind == CbcOutcome::Optimal      ? "optimal"
                      : expected_.kind == CbcOutcome::Infeasible ? "infeasible"
                                                                 : "unbounded"] += 1;
    build();
    // The plain solve: its optimum (when there is one) is what the lazy rows cut off.
    Plan plain = newPlan();
    std::vector<double> optimum;
    solveUnder(plain, Info | Incumbent, 1, &optimum);
    if (::testing::Test::HasFatalFailure()) return;
    drawLazyRows(optimum);
    lazyExpected_ = classify(mip_, lazyRows_);
    ASSERT_NE(lazyExpected_.kind, CbcOutcome::Failed) << "cbc could not solve the model with the lazy rows";
    SCOPED_TRACE(testing::Message() << "with the lazy rows:\n" << mip_.text(lazyRows_, false, Inf));
    drawCuts();
    for (int threads : threadCounts) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      lazySettings(threads);
      if (lazyOnly) continue;
      settings(threads);
      if (::testing::Test::HasFatalFailure()) return;
    }
    if (lazyOnly) return;
    starts(threadCounts.back());
    feasOpt();
    populate();
  }

private:
  void build() {
    model_ = KivModel(env_);
    for (size_t j = 0; j < mip_.columns.size(); ++j) {
      const Column& c = mip_.columns[j];
      vars_.emplace_back(env_, c.lb == -Inf ? -KivInfinity : c.lb, c.ub == Inf ? KivInfinity : c.ub,
                         c.kind == Float     ? KivVarTypeFloat
                         : c.kind == Integer ? KivVarTypeInt
                                             : KivVarTypeBool,
                         ("c" + std::to_string(j)).c_str());
    }
    for (const Row& r : mip_.rows) {
      ranges_.push_back(rangeOf(env_.getImpl(), r, vars_));
      model_.add(ranges_.back());
    }
    KivExpr e(KivNumExprArg(env_, mip_.constant));
    for (const Term& t : mip_.objective) e += t.coef * vars_[static_cast<size_t>(t.column)];
    model_.add(mip_.sense == 1 ? KivObjective(KivMinimize(env_, e)) : KivObjective(KivMaximize(env_, e)));
    // Every variable in the model, also one that no row or objective term names.
    for (const KivNumVar& v : vars_) model_.add(v);
  }

  Plan newPlan() {
    Plan p;
    p.mip = &mip_;
    p.vars = &vars_;
    return p;
  }

  KivExtractableArray varArray() {
    KivExtractableArray a(env_, 0);
    for (const KivNumVar& v : vars_) a.add(v);
    return a;
  }

  // Lazy rows: two rows through the plain optimum, shifted so that it violates them (random rows
  // through the drawn point when there is no optimum).
  void drawLazyRows(const std::vector<double>& optimum) {
    Generator& g = *generator_;
    for (int k = 0; k < 2; ++k) {
      Row r = g.row(mip_, optimum.empty() ? mip_.point : optimum);
      if (!optimum.empty()) {
        // Only one side, just past the optimum: the row cuts it off.
        const double a = activity(r.terms, optimum);
        if (g.chance(0.5)) {
          r.lb = -Inf;
          r.ub = std::floor(a + 1e-9) - (std::fabs(a - std::round(a)) < 1e-9 ? 1 : 0);
        } else {
          r.ub = Inf;
          r.lb = std::ceil(a - 1e-9) + (std::fabs(a - std::round(a)) < 1e-9 ? 1 : 0);
        }
      }
      lazyRows_.push_back(r);
    }
  }

  // Valid cuts: rows of the model twice over, and the objective's bound at cbc's optimum.
  void drawCuts() {
    for (size_t i = 0; i < mip_.rows.size(); i += 2) {
      Row r = mip_.rows[i];
      for (Term& t : r.terms) t.coef *= 2;
      if (r.lb != -Inf) r.lb *= 2;
      if (r.ub != Inf) r.ub *= 2;
      cutRows_.push_back(r);
    }
    if (expected_.kind == CbcOutcome::Optimal) {
      Row r;
      r.terms = mip_.objective;
      const double value = expected_.objective - mip_.constant, slack = 1e-6 * std::max(1.0, std::fabs(value));
      (mip_.sense == 1 ? r.lb : r.ub) = mip_.sense == 1 ? value - slack : value + slack;
      cutRows_.push_back(r);
    }
  }

  // Solves under the probes of the set (and the stored lazy rows and cuts when asked) and checks
  // the outcome against `expected`; the final values go to `values` when asked.
  void solveUnder(Plan& plan, int probes, int threads, std::vector<double>* values = nullptr,
                  const CbcOutcome* expected = nullptr, const std::vector<Row>* further = nullptr) {
    if (expected == nullptr) expected = &expected_;
    KivSorvo sorvo(env_);
    sorvo.extract(model_);
    KivSorvoI* s = sorvo.getImpl();
    s->setIntParam(SVO_PARAM_THREADS, threads);
    InfoProbe info(env_.getImpl(), &plan);
    IncumbentProbe incumbent(env_.getImpl(), &plan);
    LazyProbe lazy(env_.getImpl(), &plan);
    CutProbe cuts(env_.getImpl(), &plan);
    if (probes & Info) s->use(&info);
    if (probes & Incumbent) s->use(&incumbent);
    if (probes & Lazy) s->use(&lazy);
    if (probes & Cuts) s->use(&cuts);
    if (plan.lazy == nullptr && further != nullptr && further == &lazyRows_) {
      KivExtractableArray rows(env_, 0);
      for (const Row& r : lazyRows_) rows.add(rangeOf(env_.getImpl(), r, vars_));
      s->addLazyConstraints(rows);
    }
    if (plan.cuts == nullptr && (probes & Cuts) == 0 && further == &cutRows_) {
      KivExtractableArray rows(env_, 0);
      for (const Row& r : cutRows_) rows.add(rangeOf(env_.getImpl(), r, vars_));
      s->addUserCuts(rows);
    }
    const bool found = sorvo.solve();
    std::ostringstream name;
    name << static_cast<KivAlgorithm::Status>(s->getStatus());
    const std::vector<Row> none;
    const std::vector<Row>& mustHold = further == &lazyRows_ ? lazyRows_ : none;
    std::vector<double> x;
    if (found) {
      for (const KivNumVar& v : vars_) x.push_back(sorvo.getValue(v));
      std::string why;
      EXPECT_TRUE(mip_.feasible(x, mustHold, &why)) << "the solution: " << why;
    }
    // Every candidate keeps the model; the incumbents only improve; no bound passes the optimum.
    for (const std::vector<double>& c : plan.candidates) {
      std::string why;
      EXPECT_TRUE(mip_.feasible(c, {}, &why)) << "a candidate: " << why;
    }
    for (size_t k = 1; k < plan.incumbents.size(); ++k)
      EXPECT_LE(mip_.sense * plan.incumbents[k], mip_.sense * plan.incumbents[k - 1] + 1e-9)
          << "incumbent " << k << " is worse than the one before";
    if (expected->kind == CbcOutcome::Optimal)
      for (double b : plan.bounds) {
        EXPECT_LE(mip_.sense * b,
                  mip_.sense * expected->objective + 1e-6 * std::max(1.0, std::fabs(expected->objective)))
            << "a best bound past the optimum " << expected->objective;
      }
    if (plan.aborted) {
      counts_->outcomes["aborted"] += 1;
      EXPECT_EQ(s->getSorvoStatus(), 13) << "an abort is stored as AbortUser";
      EXPECT_EQ(s->getStatus(), found ? 1 : 0) << name.str();
      if (probes == Info) {
        // The best solution is the one the aborting call saw.
        EXPECT_EQ(found, plan.incumbentAtAbort);
        if (found && plan.incumbentAtAbort) {
          EXPECT_TRUE(near(sorvo.getObjValue(), plan.incumbentObjAtAbort));
        }
      }
      if (found && expected->kind == CbcOutcome::Optimal) {
        EXPECT_LE(mip_.sense * expected->objective, mip_.sense * sorvo.getObjValue() + 1e-6);
      }
    } else if (expected->kind == CbcOutcome::Infeasible) {
      EXPECT_FALSE(found);
      EXPECT_TRUE(name.str() == "Infeasible" || name.str() == "Infeasible or Unbounded") << name.str();
    } else if (expected->kind == CbcOutcome::Unbounded) {
      EXPECT_TRUE(name.str() == "Unbounded" || name.str() == "Infeasible or Unbounded") << name.str();
    } else {
      ASSERT_TRUE(found) << "status " << name.str() << ", cbc's optimum " << expected->objective;
      EXPECT_EQ(name.str(), "Optimal");
      EXPECT_TRUE(optimumAgrees(s, mip_.sense, sorvo.getObjValue(), expected->objective));
      EXPECT_TRUE(near(mip_.objectiveAt(x), sorvo.getObjValue())) << "objective of the values";
      // A candidate that the lazy-constraint callback cut off (a row broken by more than 1e-6) is no
      // solution, even where it keeps the rows within 1e-6 of their sides' size.
      for (size_t k = 0; k < plan.candidates.size(); ++k)
        if (const std::vector<double>& c = plan.candidates[k];
            !plan.cutOff[k] && (mustHold.empty() || mip_.feasible(c, mustHold))) {
          EXPECT_LE(mip_.sense * sorvo.getObjValue(), mip_.sense * mip_.objectiveAt(c) + 1e-6)
              << "a candidate better than the optimum";
        }
      if (!plan.incumbents.empty()) {
        EXPECT_LE(mip_.sense * sorvo.getObjValue(), mip_.sense * plan.incumbents.back() + 1e-6);
      }
    }
    if (values != nullptr)
      *values = (found && !plan.aborted && expected->kind == CbcOutcome::Optimal) ? x : std::vector<double>();
    s->remove(&info);
    s->remove(&incumbent);
    s->remove(&lazy);
    s->remove(&cuts);
    sorvo.end();
  }

  // Lazy rows from the callback, alone or beside an incumbent callback, or stored, also when the
  // callback stops the search in a call where it adds rows.
  void lazySettings(int threads) {
    for (const int watch : {int{Info}, Info | Incumbent}) {
      SCOPED_TRACE(testing::Message() << "lazy rows from a callback, probes " << watch);
      Plan p = newPlan();
      p.lazy = &lazyRows_;
      solveUnder(p, watch | Lazy, threads, nullptr, &lazyExpected_, &lazyRows_);
    }
    for (const int watch : {int{Info}, Info | Incumbent}) {
      SCOPED_TRACE(testing::Message() << "stored lazy rows, probes " << watch);
      Plan p = newPlan();
      solveUnder(p, watch, threads, nullptr, &lazyExpected_, &lazyRows_);
    }
    for (const KivInt at : {1, 2, 5}) {
      SCOPED_TRACE(testing::Message() << "abort at call " << at << " of the lazy-constraint callback");
      Plan p = newPlan();
      p.abortAt = at;
      p.lazy = &lazyRows_;
      solveUnder(p, Lazy, threads, nullptr, &lazyExpected_, &lazyRows_);
    }
  }

  void settings(int threads) {
    {
      SCOPED_TRACE("informational and incumbent callbacks");
      Plan p = newPlan();
      solveUnder(p, Info | Incumbent, threads);
    }
    {
      SCOPED_TRACE("valid user cuts from a callback, lazy rows from another");
      Plan p = newPlan();
      p.cuts = &cutRows_;
      solveUnder(p, Cuts, threads);
      Plan q = newPlan();
      q.cuts = &cutRows_;
      q.lazy = &lazyRows_;
      solveUnder(q, Cuts | Lazy, threads, nullptr, &lazyExpected_, &lazyRows_);
    }
    {
      SCOPED_TRACE("stored user cuts");
      Plan p = newPlan();
      solveUnder(p, Info, threads, nullptr, nullptr, &cutRows_);
    }
    for (const int probe : {Info, Incumbent})
      for (const KivInt at : {1, 2, 5}) {
        SCOPED_TRACE(testing::Message() << "abort at call " << at << " of probe " << probe);
        Plan p = newPlan();
        p.abortAt = at;
        solveUnder(p, probe, threads);
      }
    throwing(threads);
  }

  void throwing(int threads) {
    for (const int probe : {Info, Incumbent, Lazy, Cuts})
      for (const Plan::Throw kind : {Plan::SolverError, Plan::UsageError, Plan::Other}) {
        const KivInt at = 1 + static_cast<KivInt>(generator_->pick(3));
        SCOPED_TRACE(testing::Message() << "throw " << kind << " at call " << at << " of probe " << probe);
        Plan p = newPlan();
        p.throwAt = at;
        p.throws = kind;
        KivSorvo sorvo(env_);
        sorvo.extract(model_);
        KivSorvoI* s = sorvo.getImpl();
        s->setIntParam(SVO_PARAM_THREADS, threads);
        std::unique_ptr<KivSorvo::CallbackI> callback;
        if (probe == Info) callback = std::make_unique<InfoProbe>(env_.getImpl(), &p);
        if (probe == Incumbent) callback = std::make_unique<IncumbentProbe>(env_.getImpl(), &p);
        if (probe == Lazy) callback = std::make_unique<LazyProbe>(env_.getImpl(), &p);
        if (probe == Cuts) callback = std::make_unique<CutProbe>(env_.getImpl(), &p);
        s->use(callback.get());
        std::string raised = "nothing";
        KivInt status = 0;
        try {
          sorvo.solve();
        } catch (KivSorvo::Exception& e) {
          raised = std::string("solver error: ") + e.getMessage();
          status = e.getStatus();
        } catch (KivException& e) {
          raised = std::string("error: ") + e.getMessage();
        }
        if (p.calls < at) {
          EXPECT_EQ(raised, "nothing");
        } else {
          counts_->outcomes["thrown"] += 1;
          if (kind == Plan::SolverError) {
            EXPECT_EQ(raised, "solver error: probe gave up");
            EXPECT_EQ(status, 4321);
          } else if (kind == Plan::UsageError) {
            EXPECT_EQ(raised, "error: probe misused");
          } else {
            EXPECT_EQ(raised.rfind("solver error: ", 0), 0u) << raised;
            EXPECT_EQ(status, SVOERR_CALLBACK);
          }
          EXPECT_EQ(p.calls, at) << "the library went on after the failure";
        }
        // The solver is usable after: without the callback it gives the plain answer.
        s->remove(callback.get());
        const bool found = sorvo.solve();
        EXPECT_EQ(found, expected_.kind == CbcOutcome::Optimal || (found && expected_.kind == CbcOutcome::Unbounded));
        if (found && expected_.kind == CbcOutcome::Optimal) {
          EXPECT_TRUE(optimumAgrees(s, mip_.sense, sorvo.getObjValue(), expected_.objective));
        }
        sorvo.end();
      }
  }

  // MIP starts: the drawn point (feasible unless the model is infeasible), the same point with its
  // rows broken, and its integral part alone. The answer is cbc's whatever the start; a start that
  // holds gives an incumbent no worse than itself before the search ends.
  void starts(int threads) {
    std::vector<double> broken = mip_.point;
    for (size_t j = 0; j < broken.size(); ++j)
      broken[j] =
          mip_.columns[j].ub != Inf ? mip_.columns[j].ub : (mip_.columns[j].lb != -Inf ? mip_.columns[j].lb : 0);
    struct Start {
      const char* what;
      std::vector<double> values;
      bool partial;
    } list[] = {{"the drawn point", mip_.point, false},
                {"every column at a bound", broken, false},
                {"the integral columns of the drawn point", mip_.point, true}};
    for (const Start& start : list) {
      SCOPED_TRACE(start.what);
      KivSorvo sorvo(env_);
      sorvo.extract(model_);
      KivSorvoI* s = sorvo.getImpl();
      s->setIntParam(SVO_PARAM_THREADS, threads);
      KivExtractableArray vars(env_, 0);
      KivNumArray values(env_, 0);
      for (size_t j = 0; j < vars_.size(); ++j)
        if (!start.partial || mip_.columns[j].kind != Float) {
          vars.add(vars_[j]);
          values.add(start.values[j]);
        }
      ASSERT_EQ(s->addMIPStart(vars, values, 0, "start"), 0);
      KivNumArray back(env_, 0);
      KivIntArray flags(env_, 0);
      s->getMIPStart(0, varArray(), back, flags);
      for (size_t j = 0; j < vars_.size(); ++j) {
        const bool set = !start.partial || mip_.columns[j].kind != Float;
        EXPECT_EQ(flags[static_cast<KivInt>(j)], set ? 1 : 0);
        EXPECT_EQ(back[static_cast<KivInt>(j)], set ? start.values[j] : 0.0);
      }
      Plan p = newPlan();
      InfoProbe info(env_.getImpl(), &p);
      s->use(&info);
      const bool found = sorvo.solve();
      EXPECT_EQ(found, expected_.kind == CbcOutcome::Optimal || (found && expected_.kind == CbcOutcome::Unbounded));
      if (found && expected_.kind == CbcOutcome::Optimal) {
        EXPECT_TRUE(optimumAgrees(s, mip_.sense, sorvo.getObjValue(), expected_.objective));
      }
      // A whole start that holds is the first incumbent.
      if (!start.partial && mip_.feasible(start.values) && !p.incumbents.empty()) {
        EXPECT_LE(mip_.sense * p.incumbents.front(), mip_.sense * mip_.objectiveAt(start.values) + 1e-6)
            << "the first incumbent is worse than the start";
      }
      s->remove(&info);
      sorvo.end();
      values.end();
      vars.end();
    }
  }

  // The feasibility relaxation of every side of every row, against cbc on the model with a slack
  // column per side.
  void feasOpt() {
    KivSorvo sorvo(env_);
    sorvo.extract(model_);
    KivSorvoI* s = sorvo.getImpl();
    KivSorvoI::FeasOptSides sides;
    for (const KivRange& r : ranges_) {
      sides.objects.push_back(r.getImpl());
      sides.lower.push_back(1.0);
      sides.upper.push_back(1.0);
    }
    const bool relaxed = s->feasOpt(sides, KivSorvoI::FeasOptSides{});
    const CbcOutcome reference = cbcReferenceSolve(mip_.text({}, false, Inf, true));
    SCOPED_TRACE(testing::Message() << "relaxed model:\n" << mip_.text({}, false, Inf, true));
    ASSERT_EQ(reference.kind, CbcOutcome::Optimal);
    EXPECT_TRUE(relaxed);
    if (relaxed) {
      EXPECT_TRUE(near(sorvo.getObjValue(), reference.objective))
          << sorvo.getObjValue() << " against cbc's " << reference.objective;
      // The relaxed point keeps bounds and types; its violations cost what was reported.
      std::vector<double> x;
      for (const KivNumVar& v : vars_) x.push_back(sorvo.getValue(v));
      Mip unbound = mip_;
      unbound.rows.clear();
      std::string why;
      EXPECT_TRUE(unbound.feasible(x, {}, &why)) << why;
      double cost = 0;
      for (const Row& r : mip_.rows) {
        const double a = activity(r.terms, x);
        cost += std::max(0.0, r.lb - a) + std::max(0.0, a - r.ub);
      }
      EXPECT_TRUE(near(cost, reference.objective)) << cost << " against cbc's " << reference.objective;
    }
    sorvo.end();
  }

  // Populate on a bounded model small enough to enumerate: every pool solution is feasible and
  // distinct, and there are as many as enumeration finds.
  void populate() {
    double points = 1;
    for (const Column& c : mip_.columns) {
      if (c.kind == Float) return;
      points *= c.ub - c.lb + 1;
    }
    if (points > 2000) return;
    std::vector<double> x(mip_.columns.size());
    std::set<std::vector<double>> feasible;
    for (double k = 0; k < points; ++k) {
      double rest = k;
      for (size_t j = 0; j < x.size(); ++j) {
        const double width = mip_.columns[j].ub - mip_.columns[j].lb + 1;
        x[j] = mip_.columns[j].lb + std::fmod(rest, width);
        rest = std::floor(rest / width);
      }
      if (mip_.feasible(x)) feasible.insert(x);
    }
    counts_->outcomes["populated"] += 1;
    KivSorvo sorvo(env_);
    sorvo.extract(model_);
    KivSorvoI* s = sorvo.getImpl();
    s->setLongParam(SVO_PARAM_POPULATELIM, static_cast<KivInt>(feasible.size()) + 10);
    EXPECT_EQ(s->populate() != 0, !feasible.empty());
    std::set<std::vector<double>> pool;
    for (KivInt k = 0; k < s->getSolnPoolNsolns(); ++k) {
      std::vector<double> v;
      for (const KivNumVar& var : vars_) v.push_back(std::round(s->getPoolValue(var.getImpl(), k)));
      EXPECT_TRUE(feasible.count(v) == 1) << "pool solution " << k << " is not feasible";
      EXPECT_TRUE(near(s->getPoolObjValue(k), mip_.objectiveAt(v)));
      pool.insert(v);
    }
    EXPECT_EQ(pool.size(), static_cast<size_t>(s->getSolnPoolNsolns())) << "pool solutions repeat";
    EXPECT_EQ(pool.size(), feasible.size());
    sorvo.end();
  }

  KivEnv env_;
  unsigned seed_;
  Shape shape_;
  Counts* counts_;
  Mip mip_;
  std::unique_ptr<Generator> generator_;
  KivModel model_;
  std::vector<KivNumVar> vars_;
  std::vector<KivRange> ranges_;
  CbcOutcome expected_, lazyExpected_;
  std::vector<Row> lazyRows_, cutRows_;
};

class SorvoCallbackSweepTest : public SorvoEnvTest {};

// The lazy-constraint settings of the models of these seeds, at one thread.
Counts lazySettingsOf(KivEnv env, std::initializer_list<std::pair<unsigned, Shape>> models) {
  Counts counts;
  for (const auto& [seed, shape] : models) {
    Sweep sweep(env, seed, shape, &counts);
    sweep.run({1}, true);
  }
  return counts;
}

// Every setting of the model of a seed (of the unbounded shape unless named), at one thread.
Counts everySettingOf(KivEnv env, unsigned seed, Shape shape = Unbounded) {
  Counts counts;
  Sweep sweep(env, seed, shape, &counts);
  sweep.run({1});
  return counts;
}

// Models where Cbc's heuristics took a candidate that the lazy-constraint callback cuts off as the
// incumbent (the informational callback read an incumbent that got worse), where the callback
// stopped the search in the call that cut the candidate off (the solution broke the added rows and
// was better than the optimum), an unbounded one whose point broke the lazy rows, and one where
// Cbc, stopped by the callback, kept a solution the callback had never seen.
TEST_F(SorvoCallbackSweepTest, LazyRowsHoldForEveryIncumbentAndSolution) {
  Counts counts = lazySettingsOf(env_, {{1000u, Bounded}, {1009u, Bounded}, {1006u, Unbounded}, {1026u, Unbounded}});
  EXPECT_EQ(counts.outcomes["unbounded"], 1);
  EXPECT_GT(counts.outcomes["aborted"], 0);
}

// An unbounded model whose point, found without the objective under an informational callback,
// broke a row of the model.
TEST_F(SorvoCallbackSweepTest, PointOfAnUnboundedModelKeepsItsRows) {
  EXPECT_EQ(everySettingOf(env_, 1018u).outcomes["unbounded"], 1);
}

// A model whose relaxation is unbounded without its lazy rows and bounded with them (cbc's optimum
// 9.84349706), and one with an infinite bound whose incumbents a lazy row cut off after the
// informational callback had read them.
TEST_F(SorvoCallbackSweepTest, LazyRowsBoundAModelWithInfiniteBounds) {
  Counts counts = lazySettingsOf(env_, {{1062u, Unbounded}, {1002u, Unbounded}});
  EXPECT_GT(counts.outcomes["aborted"], 0);
}

// Models whose optimum the library's tree, with lazy rows and user cuts from callbacks, found at a
// point whose integer column was off its integer, better than cbc's optimum: by 4e-6 (1.4e-6 off),
// by 1.2e-5 (6e-6 off) where continuous columns of equalities followed the fraction, so that the
// integer columns could not be rounded alone, and by 1.9e-6 where the cut on the objective held
// the relaxation 2.7e-7 off an integer that an equality's continuous column followed (rounded
// alone, it left the equality off by 8e-7 and the gain in place), and by 4.5e-6 (cbc's and
// glpsol's optimum 2.55075463) where a Gomory cut of the tree cut the rounded point off by 5.8e-6,
// so that the relaxation, an integer column 1.4e-6 off its integer, was taken as it was.
TEST_F(SorvoCallbackSweepTest, TreeCandidatesSitAtTheirIntegers) {
  for (const auto& [seed, shape] : {std::pair{1066u, Unbounded}, std::pair{1172u, Bounded}, std::pair{3681u, Bounded},
                                    std::pair{5358u, Unbounded}}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    EXPECT_EQ(everySettingOf(env_, seed, shape).outcomes["optimal"], 1);
  }
}

// A model where Cbc, stopped by an informational callback after a node, went on with a heuristic
// and kept the better solution it found (-19.5 where the stopping call saw -18.5).
TEST_F(SorvoCallbackSweepTest, AStoppedSearchKeepsTheIncumbentTheStoppingCallSaw) {
  Counts counts = everySettingOf(env_, 1708u, Bounded);
  EXPECT_EQ(counts.outcomes["optimal"], 1);
  EXPECT_GT(counts.outcomes["aborted"], 0);
}

// An unbounded model whose lazy equality over a continuous and an integer column without bounds
// the tree met at the box near 1e10, where no point keeps it closer than 1.2e-6: the candidate was
// cut off by the same row without end; the point of the box 1e3 times larger missed it by 2e-3.
TEST_F(SorvoCallbackSweepTest, LazyRowsOverValuesAtTheBox) {
  EXPECT_EQ(lazySettingsOf(env_, {{1758u, Unbounded}}).outcomes["unbounded"], 1);
}

// Unbounded models whose solution in the box of 1e10 lies at the box, so that the tree searches a
// box of 1e13 to tell a ray: the lazy-constraint and incumbent callbacks were handed its
// candidates, which broke rows by 1e-3 (no point near 1e13 keeps them closer), and the
// informational callback read its incumbents, which began again worse (13.42 after 21.18).
TEST_F(SorvoCallbackSweepTest, CandidatesOfUnboundedModelsKeepTheirRows) {
  Counts counts = lazySettingsOf(
      env_, {{2226u, Unbounded}, {2422u, Unbounded}, {2502u, Unbounded}, {2670u, Unbounded}, {2682u, Unbounded}});
  EXPECT_EQ(counts.outcomes["unbounded"], 5);
  EXPECT_GT(counts.outcomes["aborted"], 0);
}

// An unbounded model with stored lazy rows whose search of the box of 1e13 (to tell the ray) did
// not end: the relaxation held a lazy row of small terms only to 2.3e-6 there, and the node solved
// it again and again.
TEST_F(SorvoCallbackSweepTest, TheSearchOfAWiderBoxEnds) {
  EXPECT_EQ(lazySettingsOf(env_, {{4794u, Unbounded}}).outcomes["unbounded"], 1);
}

// A model whose lazy-constraint callback was handed a candidate with integer columns 6e-7 off their
// integers, 1.8e-6 better than the optimum: the callback cut it off (a lazy row broken by 2.3e-6),
// which the check of the candidates had taken for a feasible point (1e-6 of the row's side 18).
TEST_F(SorvoCallbackSweepTest, CandidatesTheCallbackCutOffAreNoSolutions) {
  EXPECT_EQ(lazySettingsOf(env_, {{4186u, Unbounded}}).outcomes["optimal"], 1);
}

// A model with an integer column without a bound, where the tree's Gomory cuts held a continuous
// column of a row with a fractional side off that side: the tree's optimum was 1.0322673, cbc's
// and glpsol's 1.03227144.
TEST_F(SorvoCallbackSweepTest, GomoryCutsLeaveTheOptimum) {
  EXPECT_EQ(everySettingOf(env_, 2274u).outcomes["optimal"], 1);
}

TEST_F(SorvoCallbackSweepTest, RandomModelsUnderEveryCallbackSetting) {
  const bool large = std::getenv("KIV_LARGE_TESTS") != nullptr;
  const auto [first, models] = sweepSeeds(1000, large ? 120 : 24);
  const std::vector<int> threads = large ? std::vector<int>{0, 1, 2, 4, 8} : std::vector<int>{0, 1, 3};
  Counts counts;
  const char* only = std::getenv("KIV_CALLBACK_SWEEP_SEED");
  for (unsigned seed = first; seed < first + models; ++seed) {
    if (only != nullptr && seed != std::strtoul(only, nullptr, 10)) continue;
    const Shape shape = seed % 4 == 3 ? Infeasible : seed % 4 == 2 ? Unbounded : Bounded;
    Sweep sweep(env_, seed, shape, &counts);
    sweep.run(threads);
    if (HasFatalFailure()) return;
  }
  std::ostringstream os;
  for (const auto& [what, n] : counts.outcomes) os << " " << what << "=" << n;
  std::cout << "[ outcomes ]" << os.str() << "\n";
  // Each kind of outcome was met.
  for (const char* what : {"optimal", "infeasible", "unbounded", "aborted", "thrown", "populated"})
    EXPECT_GT(counts.outcomes[what], 0) << what;
}

}  // namespace sorvo_callback_sweep_test
