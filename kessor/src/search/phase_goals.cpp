#include "zovp/search/phase_goals.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/search/default_search.h"
#include "zovp/search/restart/restart_search.h"
#include "zovp/search/restart/solution_pool.h"
#include "zovp/search/restart_limit.h"
#include "zovp/search/search_goals.h"
#include "zovp/search/strong_inference.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/float_expr.h"

namespace {
// Binds the variable at the index to the value the value chooser gives, or splits its domain there.
class PhaseBestInstantiateI final : public ZovKSRGoalI {
public:
  PhaseBestInstantiateI(ZovManagerI* m, ZovValueChooserI* chooser, std::int64_t index, ZovKSRIntVarI* var)
      : ZovKSRGoalI(m), chooser_(chooser), index_(index), var_(var) {}
  ZovKSRGoalI* execute() override {
    if (var_->isFixed()) return nullptr;
    std::int64_t kind = 1;
    const std::int64_t v = chooser_->chooseDecision(index_, kind);
    if (kind == 1) return ZovOrWithLabel(ZovKSRSetValue(var_, v), ZovKSRRemoveValue(var_, v), nullptr);
    return ZovOrWithLabel(manager_->make<ZovKSRIntBoundGoalI>(manager_, var_, v, true, true),
                          manager_->make<ZovKSRIntBoundGoalI>(manager_, var_, v + 1, false, true), nullptr);
  }

protected:
  const char* getClassText() const override { return "ZovPhaseBestInstantiate"; }

private:
  ZovValueChooserI* chooser_;
  std::int64_t index_;
  ZovKSRIntVarI* var_;
};

class SearchPhaseGoalExecute1I final : public ZovKSRGoalI {
public:
  SearchPhaseGoalExecute1I(ZovManagerI* m, ZovSearchPhaseGoalI* phase) : ZovKSRGoalI(m), phase_(phase) {}
  ZovKSRGoalI* execute() override {
    const std::int64_t i = phase_->getVarChooser()->choose();
    if (i < 0) return nullptr;
    return ZovAnd(manager_->make<PhaseBestInstantiateI>(manager_, phase_->getValueChooser(), i, phase_->getVars()[i]),
                  this);
  }

protected:
  const char* getClassText() const override { return "ZovSearchPhaseGoalExecute1"; }

private:
  ZovSearchPhaseGoalI* phase_;
};

// Fails when the cell holds 0.
class FailWhenFalseI final : public ZovKSRGoalI {
public:
  FailWhenFalseI(ZovManagerI* m, const std::int64_t* cell) : ZovKSRGoalI(m), cell_(cell) {}
  ZovKSRGoalI* execute() override { return *cell_ == 0 ? ZovGoalFail(manager_) : nullptr; }

protected:
  const char* getClassText() const override { return "ZovKSRFailWhenFalse"; }

private:
  const std::int64_t* cell_;
};

// The discrepancy search around a reference solution: the phase's variables follow their reference
// values but for at most k of them, a deviation being tried before the reference value. The cell
// tells whether the limit of k was reached (or a leaf was), so that a larger limit can pay.
class SearchPhaseGoalExecute2CI final : public ZovKSRGoalI {
public:
  SearchPhaseGoalExecute2CI(ZovManagerI* m, ZovSearchPhaseGoalI* phase, const std::int64_t* reference, std::int64_t k,
                            std::int64_t used, std::int64_t* cell)
      : ZovKSRGoalI(m), phase_(phase), reference_(reference), k_(k), used_(used), cell_(cell) {}
  ZovKSRGoalI* execute() override {
    const std::int64_t i = phase_->getVarChooser()->choose();
    if (i < 0) {
      *cell_ = 1;
      return nullptr;
    }
    ZovKSRIntVarI* x = phase_->getVars()[i];
    const std::int64_t c = reference_[i];
    std::int64_t kind = 1;
    const std::int64_t d = phase_->getValueChooser()->chooseDecision(i, kind);
    auto tryValue = [&] { return ZovOrWithLabel(ZovKSRSetValue(x, d), ZovKSRRemoveValue(x, d), nullptr); };
    if (c == ZovNoValue || !x->isInDomain(c)) return ZovAnd(tryValue(), this);
    if (used_ >= k_) {
      *cell_ = 1;
      return ZovAnd(ZovKSRSetValue(x, c), this);
    }
    ZovKSRGoalI* deviate = c == d ? ZovGoalTrue(manager_) : tryValue();
    return ZovOrWithLabel(
        ZovAnd3(ZovKSRRemoveValue(x, c), deviate,
                manager_->make<SearchPhaseGoalExecute2CI>(manager_, phase_, reference_, k_, used_ + 1, cell_)),
        ZovAnd(ZovKSRSetValue(x, c), this), nullptr);
  }

private:
  ZovSearchPhaseGoalI* phase_;
  const std::int64_t* reference_;
  std::int64_t k_;
  std::int64_t used_;
  std::int64_t* cell_;
};

// Limit k, then k + 1 when the search under k reached its limit somewhere.
class SearchPhaseGoalExecute2BI final : public ZovKSRGoalI {
public:
  SearchPhaseGoalExecute2BI(ZovManagerI* m, ZovSearchPhaseGoalI* phase, const std::int64_t* reference, std::int64_t k)
      : ZovKSRGoalI(m), phase_(phase), reference_(reference), k_(k) {}
  ZovKSRGoalI* execute() override {
    auto* cell = static_cast<std::int64_t*>(manager_->alloc(sizeof(std::int64_t)));
    *cell = 0;
    return ZovOr(manager_->make<SearchPhaseGoalExecute2CI>(manager_, phase_, reference_, k_, 0, cell),
                 ZovAnd(manager_->make<FailWhenFalseI>(manager_, cell),
                        manager_->make<SearchPhaseGoalExecute2BI>(manager_, phase_, reference_, k_ + 1)));
  }

protected:
  const char* getClassText() const override { return "ZovSearchPhaseGoalExecute2B"; }

private:
  ZovSearchPhaseGoalI* phase_;
  const std::int64_t* reference_;
  std::int64_t k_;
};

// Starts the discrepancy search from the restart search's current record, its values taken for the
// phase's variables (ZovNoValue for a variable the record does not hold).
class SearchPhaseGoalExecute2I final : public ZovKSRGoalI {
public:
  SearchPhaseGoalExecute2I(ZovManagerI* m, ZovSearchPhaseGoalI* phase, const ZovRestartSearch* restart)
      : ZovKSRGoalI(m), phase_(phase), restart_(restart) {}
  ZovKSRGoalI* execute() override {
    const ZovIntVarPtrArray vars = phase_->getVars();
    const std::int64_t n = ZovArraySize(vars);
    auto* reference = static_cast<std::int64_t*>(manager_->alloc(sizeof(std::int64_t) * std::max<std::uint64_t>(n, 1)));
    for (std::int64_t i = 0; i < n; ++i) reference[i] = restart_->currentValueOf(vars[i]);
    return manager_->make<SearchPhaseGoalExecute2BI>(manager_, phase_, reference, 1);
  }

protected:
  const char* getClassText() const override { return "ZovSearchPhaseGoalExecute2"; }

private:
  ZovSearchPhaseGoalI* phase_;
  const ZovRestartSearch* restart_;
};

class SearchPhaseGoalExecuteI final : public ZovKSRGoalI {
public:
  SearchPhaseGoalExecuteI(ZovManagerI* m, ZovSearchPhaseGoalI* phase) : ZovKSRGoalI(m), phase_(phase) {}
  // Around a complete current record of the restart search, and with built-in choosers only, the
  // phase searches by discrepancies from that record with probability SlimLNSProb (the number is
  // drawn whenever the rest holds); otherwise by plain choice points.
  ZovKSRGoalI* execute() override {
    const ZovRestartSearch* restart = restartAround();
    if (restart && !phase_->getVarChooser()->isCustom() && !phase_->getValueChooser()->isCustom() &&
        ZovParameterValue(phase_->getSolver(), ZovParamSlimLNSProb) > manager_->getRandom()->getFloat())
      return manager_->make<SearchPhaseGoalExecute2I>(manager_, phase_, restart);
    return manager_->make<SearchPhaseGoalExecute1I>(manager_, phase_);
  }

protected:
  const char* getClassText() const override { return "ZovSearchPhaseGoalExecute"; }

private:
  // The restart search when it holds a complete current record, else null.
  const ZovRestartSearch* restartAround() const {
    KivCPI* solver = phase_->getSolver();
    const ZovRestartSearch* r = solver ? solver->getDefaultSearch()->getRestartSearch() : nullptr;
    return r && r->getCurrent() && r->getCurrent()->unfixed == 0 ? r : nullptr;
  }
  ZovSearchPhaseGoalI* phase_;
};

class AfterSubGoalI final : public ZovKSRGoalI {
public:
  AfterSubGoalI(ZovManagerI* m, std::int64_t* limit) : ZovKSRGoalI(m), limit_(limit) {}
  // A member has just succeeded. When the default search records decisions (a restart search),
  // the portfolio's limit drops to -1: the members left in this cycle stop at their limit's first
  // check, and the next cycle runs without a practical limit.
  ZovKSRGoalI* execute() override {
    KivCPI* solver = manager_->getSolver();
    if (solver && solver->getDefaultSearch()->getDecisionRecorder()) *limit_ = -1;
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovAfterSubGoal"; }

private:
  std::int64_t* limit_;
};

class PortfolioInternalGoalI final : public ZovKSRGoalI {
public:
  PortfolioInternalGoalI(ZovManagerI* m, ZovKSRGoalI* const* members, std::int64_t count, std::int64_t limit,
                         double growth, std::int64_t cycles, std::int64_t* limitHit)
      : ZovKSRGoalI(m), count_(count), limit_(limit), growth_(growth), cycles_(cycles), limitHit_(limitHit) {
    members_ = static_cast<ZovKSRGoalI**>(m->alloc(sizeof(ZovKSRGoalI*) * static_cast<std::uint64_t>(count)));
    for (std::int64_t i = 0; i < count; ++i) members_[i] = members[i];
  }
  ZovKSRGoalI* execute() override {
    // The refuted part of the run that just ended is kept as no-goods when the restart asks for it.
    if (KivCPI* solver = manager_->getSolver()) solver->getDefaultSearch()->addPathNoGoods();
    if (*limitHit_ == 0) return ZovGoalFail(manager_);
    if (next_ >= count_) {
      next_ = 0;
      limit_ = ZovDefaultSearch::scaleLimit(limit_, growth_);
      if (cycles_ > 0) --cycles_;
    }
    if (cycles_ == 0) return ZovGoalFail(manager_);
    const std::int64_t n = next_++;
    *limitHit_ = 0;
    auto* limit = manager_->make<ZovKSRRestartLimitI>(manager_, limit_, limitHit_);
    return ZovOr(ZovLimitSearch(ZovAnd(members_[n], manager_->make<AfterSubGoalI>(manager_, &limit_)), limit), this);
  }

private:
  ZovKSRGoalI** members_;
  std::int64_t count_;
  std::int64_t limit_;
  double growth_;
  std::int64_t next_ = 0;
  std::int64_t cycles_;
  std::int64_t* limitHit_;
};

class RestartAssignmentGoalI final : public ZovKSRGoalI {
public:
  RestartAssignmentGoalI(ZovManagerI* m, ZovIntVarPtrArray vars, const std::int64_t* preferred)
      : ZovKSRGoalI(m), vars_(vars) {
    const std::int64_t n = ZovArraySize(vars);
    preferred_ = static_cast<std::int64_t*>(m->alloc(sizeof(std::int64_t) * static_cast<std::uint64_t>(n > 0 ? n : 1)));
    for (std::int64_t i = 0; i < n; ++i) preferred_[i] = preferred ? preferred[i] : INT64_MIN;
  }
  ZovKSRGoalI* execute() override {
    const std::int64_t i = ZovChooseMinSizeInt(vars_);
    if (i < 0) return nullptr;
    ZovKSRIntVarI* x = vars_[i];
    std::int64_t a = preferred_[i];
    if (a == INT64_MIN || !x->isInDomain(a)) {
      const auto t = static_cast<std::int64_t>(static_cast<double>(x->getMax() - x->getMin()) - 2.0);
      a = x->getMin() + (t > 0 ? manager_->getRandom()->getInt(t) : 0);
      if (!x->isInDomain(a)) a = x->getNextValue(a);
    }
    return ZovAnd(ZovOrWithLabel(ZovKSRSetValue(x, a), ZovKSRRemoveValue(x, a), nullptr), this);
  }

protected:
  const char* getClassText() const override { return "ZovRestartAssignmentGoal"; }

private:
  ZovIntVarPtrArray vars_;
  std::int64_t* preferred_;
};

class CheckFloatGoalInternalI final : public ZovKSRGoalI {
public:
  CheckFloatGoalInternalI(ZovManagerI* m, ZovKSRFloatExpI* const* vars, std::int64_t count)
      : ZovKSRGoalI(m), count_(count) {
    vars_ = static_cast<ZovKSRFloatExpI**>(m->alloc(sizeof(ZovKSRFloatExpI*) * static_cast<std::uint64_t>(count + 1)));
    for (std::int64_t i = 0; i < count; ++i) vars_[i] = vars[i];
  }
  ZovKSRGoalI* execute() override {
    for (std::int64_t i = 0; i < count_; ++i)
      if (!vars_[i]->isFixed()) throw KivCP::Exception("There is at least one non-fixed floating-point variable");
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovCheckFloatGoalInternal"; }

private:
  ZovKSRFloatExpI** vars_;
  std::int64_t count_;
};
}  // namespace

ZovSearchPhaseGoalI::ZovSearchPhaseGoalI(KivCPI* solver, ZovIntVarPtrArray vars, ZovVarChooserI* varChooser,
                                         ZovValueChooserI* valueChooser)
    : ZovKSRGoalI(solver->getManager()),
      solver_(solver),
      vars_(vars),
      varChooser_(varChooser),
      valueChooser_(valueChooser),
      inferencers_(ZovMakeStrongInferencers(solver, vars)) {}

// Without an inferencer list the phase runs its plain execution goal; with one, its inferencers
// make the choice points while the manager allows strong inference, and the custom inferencers
// take over once the phase is complete.
ZovKSRGoalI* ZovSearchPhaseGoalI::execute() {
  if (!inferencers_) return manager_->make<SearchPhaseGoalExecuteI>(manager_, this);
  if (manager_->isStrongInferenceAllowed()) {
    inferencers_->resetAll();
    return ZovAnd(ZovMakePhaseExecuteWithStrongInference(this), ZovMakeLaunchCustomInferencers(solver_));
  }
  return ZovAnd(manager_->make<SearchPhaseGoalExecuteI>(manager_, this), ZovMakeLaunchCustomInferencers(solver_));
}

ZovKSRGoalI* ZovMakePortfolio(ZovManagerI* manager, ZovKSRGoalI* const* members, std::int64_t count, std::int64_t limit,
                              double growth, std::int64_t cycles, std::int64_t* limitHit) {
  return manager->make<PortfolioInternalGoalI>(manager, members, count, limit, growth, cycles, limitHit);
}
ZovKSRGoalI* ZovMakePortfolio(ZovManagerI* manager, ZovKSRGoalI* const* members, std::int64_t count, std::int64_t limit,
                              double growth, std::int64_t cycles) {
  auto* cell = static_cast<std::int64_t*>(manager->alloc(sizeof(std::int64_t)));
  *cell = 1;
  return ZovMakePortfolio(manager, members, count, limit, growth, cycles, cell);
}
ZovKSRGoalI* ZovMakeRestartAssignmentGoal(KivCPI* solver, ZovIntVarPtrArray vars, const std::int64_t* preferred) {
  return solver->getManager()->make<RestartAssignmentGoalI>(solver->getManager(), vars, preferred);
}
ZovKSRGoalI* ZovMakeCheckFloatGoal(ZovManagerI* manager, ZovKSRFloatExpI* const* vars, std::int64_t count) {
  return manager->make<CheckFloatGoalInternalI>(manager, vars, count);
}
