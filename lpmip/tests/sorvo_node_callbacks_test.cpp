// Heuristic and solve callbacks of the solver object: solutions offered from the node's
// relaxation or from the node problem solved under bounds of the callback's own, and node
// relaxations solved by the callback. Optima are checked against cbc on the same model.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cbc_reference.h"
#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "kiv/sorvo_callbacks.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"

namespace {

// A 0-1 knapsack with close ratios, and the same model for cbc.
struct SorvoNodeCallbacksKnapsack {
  std::vector<double> weight, worth;
  double capacity = 0;

  SorvoNodeCallbacksKnapsack(int items, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> w(20, 60);
    double total = 0;
    for (int j = 0; j < items; ++j) {
      weight.push_back(w(rng));
      worth.push_back(weight.back() + 5 + w(rng) % 7);
      total += weight.back();
    }
    capacity = std::floor(total / 2) + 0.5;
  }
  int size() const { return static_cast<int>(weight.size()); }

  KivModel model(KivEnv env, KivBoolVarArray& items) const {
    KivExpr value(KivNumExprArg(env, 0.0));
    KivExpr load(KivNumExprArg(env, 0.0));
    for (int j = 0; j < size(); ++j) {
      items.addPointer(KivBoolVar(env).getImpl());
      value += worth[static_cast<size_t>(j)] * items[j];
      load += weight[static_cast<size_t>(j)] * items[j];
    }
    KivModel m(env);
    m.add(load <= capacity);
    m.add(KivMaximize(env, value));
    return m;
  }

  double reference() const {
    std::ostringstream lp;
    lp.precision(17);
    lp << "Maximize\n obj:";
    for (int j = 0; j < size(); ++j) lp << " + " << worth[static_cast<size_t>(j)] << " x" << j;
    lp << "\nSubject To\n load:";
    for (int j = 0; j < size(); ++j) lp << " + " << weight[static_cast<size_t>(j)] << " x" << j;
    lp << " <= " << capacity << "\nBinary\n";
    for (int j = 0; j < size(); ++j) lp << " x" << j << "\n";
    lp << "End\n";
    const CbcOutcome outcome = cbcSolve(lp.str());
    return outcome.kind == CbcOutcome::Optimal ? outcome.objective : std::nan("");
  }
};

// Offers a solution at every call. Rounding: the relaxation rounded down (feasible for a
// knapsack). Diving: fractional items fixed at 0 in the node problem, solved again until the
// solution is integral. AllIn: every item taken, which breaks the capacity and must be refused.
class Offering : public KivSorvo::HeuristicCallbackI {
public:
  enum Mode { Rounding, Diving, AllIn, Mismatched };
  Offering(KivEnvI* env, const KivBoolVarArray* items, const std::vector<double>* worth, Mode mode)
      : HeuristicCallbackI(env), items_(items), worth_(worth), mode_(mode) {}
  KivSorvo::CallbackI* makeClone() const override { return new Offering(*this); }
  void run() override {
    ++calls;
    KivEnv env(getEnv());
    const KivInt n = items_->getSize();
    KivExtractableArray vars(env, 0);
    KivNumArray values(env, 0);
    for (KivInt j = 0; j < n; ++j) vars.add((*items_)[j]);
    if (mode_ == Mismatched) {
      setSolution(vars, values);
      return;
    }
    if (mode_ == Diving && !dive(values)) return;
    for (KivInt j = 0; j < n && mode_ != Diving; ++j)
      values.add(mode_ == AllIn ? 1.0 : std::floor(getValue((*items_)[j].getImpl()) + 1e-9));
    setSolution(vars, values);
    ++offers;
  }
  int calls = 0;
  int offers = 0;
  int dives = 0;
  bool freshNodeProblems = true;

private:
  Offering(const Offering&) = default;
  bool dive(KivNumArray& values) {
    const KivInt n = items_->getSize();
    for (int round = 0; round <= n; ++round) {
      if (!solve()) return false;
      ++dives;
      // A change of the node problem discards its solution: every value is read first.
      std::vector<double> solution;
      double objective = 0;
      for (KivInt j = 0; j < n; ++j) {
        solution.push_back(getSolutionValue((*items_)[j].getImpl()));
        objective += (*worth_)[static_cast<size_t>(j)] * solution.back();
      }
      bool integral = true;
      for (KivInt j = 0; j < n; ++j) {
        const double v = solution[static_cast<size_t>(j)];
        if (std::fabs(v - std::round(v)) > 1e-6) {
          setBounds((*items_)[j].getImpl(), 0, 0);
          integral = false;
        }
      }
      // Before any bound of this call, the node problem is the node's relaxation: bounds an
      // earlier call set are not seen.
      if (round == 0 && std::fabs(objective - getObjValue()) > 1e-6) freshNodeProblems = false;
      if (integral) {
        for (double v : solution) values.add(std::round(v));
        return true;
      }
    }
    return false;
  }
  const KivBoolVarArray* items_;
  const std::vector<double>* worth_;
  Mode mode_;
};

// Runs after a heuristic callback of the same list; one that offered a solution stops the list.
class Later : public KivSorvo::HeuristicCallbackI {
public:
  explicit Later(KivEnvI* env) : HeuristicCallbackI(env) {}
  KivSorvo::CallbackI* makeClone() const override { return new Later(*this); }
  void run() override { ++calls; }
  int calls = 0;

private:
  Later(const Later&) = default;
};

class Solving : public KivSorvo::SolveCallbackI {
public:
  Solving(KivEnvI* env, bool use) : SolveCallbackI(env), use_(use) {}
  KivSorvo::CallbackI* makeClone() const override { return new Solving(*this); }
  void run() override {
    ++calls;
    if (solve(SVO_ALG_DUAL)) ++optimal;
    const int status = getStatus();
    if (status != SVO_STAT_OPTIMAL && status != SVO_STAT_INFEASIBLE) ++other;
    if (use_) useSolution();
  }
  int calls = 0;
  int optimal = 0;
  int other = 0;

private:
  Solving(const Solving&) = default;
  bool use_;
};

// Runs after a solve callback that took over the call: it must not run.
class Second : public KivSorvo::SolveCallbackI {
public:
  explicit Second(KivEnvI* env) : SolveCallbackI(env) {}
  KivSorvo::CallbackI* makeClone() const override { return new Second(*this); }
  void run() override { ++calls; }
  int calls = 0;

private:
  Second(const Second&) = default;
};

// The knapsack extracted into a solver object whose own cuts and heuristics are off.
struct Extracted {
  Extracted(KivEnv env, const SorvoNodeCallbacksKnapsack& k) : items(env, 0), model(k.model(env, items)), sorvo(env) {
    sorvo.extract(model);
    solver()->setIntParam(SVO_PARAM_CUTS, -1);
    solver()->setIntParam(SVO_PARAM_HEURISTICS, -1);
  }
  KivSorvoI* solver() const { return sorvo.getImpl(); }
  KivBoolVarArray items;
  KivModel model;
  KivSorvo sorvo;
};

class SorvoNodeCallbacksTest : public SorvoEnvTest {};

TEST_F(SorvoNodeCallbacksTest, HeuristicCallbacksOfferSolutionsTheLibraryChecks) {
  const SorvoNodeCallbacksKnapsack k(16, 11);
  const double reference = k.reference();
  ASSERT_FALSE(std::isnan(reference));
  for (auto mode : {Offering::Rounding, Offering::Diving, Offering::AllIn}) {
    Extracted e(env_, k);
    KivSorvoI* s = e.solver();
    Offering heuristic(env_.getImpl(), &e.items, &k.worth, mode);
    Later later(env_.getImpl());
    s->use(&heuristic);
    s->use(&later);
    ASSERT_TRUE(e.sorvo.solve()) << mode;
    EXPECT_EQ(SVOLgetstat(s->getSorvoEnv(), s->getSorvoProblem()), SVO_MIP_OPTIMAL) << mode;
    EXPECT_NEAR(e.sorvo.getObjValue(), reference, 1e-6) << mode;
    EXPECT_GT(heuristic.calls, 0) << mode;
    EXPECT_GT(heuristic.offers, 0) << mode;
    EXPECT_EQ(later.calls, heuristic.calls - heuristic.offers) << mode;
    if (mode == Offering::Diving) {
      EXPECT_GT(heuristic.dives, heuristic.offers);
      EXPECT_TRUE(heuristic.freshNodeProblems);
    }
    s->remove(&heuristic);
    s->remove(&later);
  }
}

TEST_F(SorvoNodeCallbacksTest, HeuristicCallbackMisuseIsRaisedAfterTheSolve) {
  const SorvoNodeCallbacksKnapsack k(12, 3);
  Extracted e(env_, k);
  KivSorvoI* s = e.solver();
  Offering heuristic(env_.getImpl(), &e.items, &k.worth, Offering::Mismatched);
  s->use(&heuristic);
  try {
    e.sorvo.solve();
    ADD_FAILURE() << "no exception";
  } catch (KivException& failure) {
    EXPECT_STREQ(failure.getMessage(), "HeuristicCallbackI::setSolution: arrays of different sizes");
  }
  s->remove(&heuristic);
  // Outside a call the node problem cannot be reached.
  EXPECT_THROW(heuristic.solve(), KivWrongUsage);
}

TEST_F(SorvoNodeCallbacksTest, SolveCallbacksSolveTheNodeRelaxation) {
  const SorvoNodeCallbacksKnapsack k(16, 17);
  const double reference = k.reference();
  ASSERT_FALSE(std::isnan(reference));
  for (bool use : {true, false}) {
    Extracted e(env_, k);
    KivSorvoI* s = e.solver();
    Solving solving(env_.getImpl(), use);
    Second second(env_.getImpl());
    s->use(&solving);
    s->use(&second);
    ASSERT_TRUE(e.sorvo.solve()) << use;
    EXPECT_EQ(SVOLgetstat(s->getSorvoEnv(), s->getSorvoProblem()), SVO_MIP_OPTIMAL) << use;
    EXPECT_NEAR(e.sorvo.getObjValue(), reference, 1e-6) << use;
    EXPECT_GT(solving.calls, 2) << use;
    EXPECT_GT(solving.optimal, 0) << use;
    EXPECT_EQ(solving.other, 0) << use;
    // A callback that took the node over stops the list.
    EXPECT_EQ(second.calls, use ? 0 : solving.calls) << use;
    s->remove(&solving);
    s->remove(&second);
  }
}

}  // namespace
