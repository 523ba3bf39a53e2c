#include "zovp/search/phase_goals.h"

#include <climits>
#include <cmath>

#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/search/default_search.h"
#include "zovp/search/restart_limit.h"
#include "zovp/search/strong_inference.h"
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
    return ZovOrWithLabel(manager_->make<BoundGoal>(manager_, var_, v, true),
                          manager_->make<BoundGoal>(manager_, var_, v + 1, false), nullptr);
  }

protected:
  const char* getClassText() const override { return "ZovPhaseBestInstantiate"; }

private:
  // var <= bound, or var >= bound.
  class BoundGoal final : public ZovKSRGoalI {
  public:
    BoundGoal(ZovManagerI* m, ZovKSRIntVarI* var, std::int64_t bound, bool atMost)
        : ZovKSRGoalI(m), var_(var), bound_(bound), atMost_(atMost) {}
    ZovKSRGoalI* execute() override {
      if (KivCPI* solver = manager_->getSolver()) solver->getDefaultSearch()->branchBound(var_, bound_);
      if (atMost_)
        var_->setMax(bound_);
      else
        var_->setMin(bound_);
      return nullptr;
    }

  private:
    ZovKSRIntVarI* var_;
    std::int64_t bound_;
    bool atMost_;
  };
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

class SearchPhaseGoalExecuteI final : public ZovKSRGoalI {
public:
  SearchPhaseGoalExecuteI(ZovManagerI* m, ZovSearchPhaseGoalI* phase) : ZovKSRGoalI(m), phase_(phase) {}
  // The discrepancy search around a reference solution needs the restart search, which this engine
  // does not have yet: the phase always instantiates by plain choice points.
  ZovKSRGoalI* execute() override { return manager_->make<SearchPhaseGoalExecute1I>(manager_, phase_); }

protected:
  const char* getClassText() const override { return "ZovSearchPhaseGoalExecute"; }

private:
  ZovSearchPhaseGoalI* phase_;
};

class AfterSubGoalI final : public ZovKSRGoalI {
public:
  AfterSubGoalI(ZovManagerI* m, std::int64_t* limit) : ZovKSRGoalI(m), limit_(limit) {}
  // With a decision recorder the limit would drop to -1 here; this engine records no decisions.
  ZovKSRGoalI* execute() override { return nullptr; }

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
