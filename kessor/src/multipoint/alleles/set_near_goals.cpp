#include "zovp/multipoint/alleles/set_near_goals.h"

#include <cstdint>

#include "kiv/random.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/base/iim_exceptions.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var.h"
#include "zovp/vars/int_var_goals.h"

namespace {

// Base of the goals over one variable and a target value.
class SetNearGoalBaseI : public ZovKSRGoalI {
public:
  SetNearGoalBaseI(ZovManagerI* m, KivCPI* solver, ZovKSRIntVarI* x, std::int64_t target)
      : ZovKSRGoalI(m), solver_(solver), x_(x), target_(target) {}

protected:
  KivCPI* solver_;
  ZovKSRIntVarI* x_;
  std::int64_t target_;
};

class ZovSetNearI final : public SetNearGoalBaseI {
public:
  using SetNearGoalBaseI::SetNearGoalBaseI;
  ZovKSRGoalI* execute() override {
    const std::int64_t lo = x_->getMin();
    const std::int64_t hi = x_->getMax();
    if (lo == hi) return nullptr;
    const std::int64_t mid = lo + (hi - lo) / 2;
    ZovKSRGoalI* above = ZovGoalAddConstraint(ZovKSRGtCst(x_, mid));
    ZovKSRGoalI* below = ZovGoalAddConstraint(ZovKSRLeCst(x_, mid));
    ZovKSRGoalI* first = mid < target_ ? above : below;
    ZovKSRGoalI* fallback = mid < target_ ? below : above;
    if (manager_->solve(first, false)) return this;
    if (!manager_->solve(fallback, false)) manager_->fail();
    return this;
  }

protected:
  const char* getClassText() const override { return "ZovSetNear"; }
};

class ZovSetNearDownI final : public SetNearGoalBaseI {
public:
  using SetNearGoalBaseI::SetNearGoalBaseI;
  ZovKSRGoalI* execute() override {
    return ZovAnd(ZovGoalAddConstraint(ZovKSRLeCst(x_, target_)), ZovSetNear(solver_, x_, target_));
  }

protected:
  const char* getClassText() const override { return "ZovSetNearDown"; }
};

class ZovSetNearUpI final : public SetNearGoalBaseI {
public:
  using SetNearGoalBaseI::SetNearGoalBaseI;
  ZovKSRGoalI* execute() override {
    return ZovAnd(ZovGoalAddConstraint(ZovKSRGeCst(x_, ZovSatUp(target_))), ZovSetNear(solver_, x_, target_));
  }

protected:
  const char* getClassText() const override { return "ZovSetNearUp"; }
};

class ZovStoreVarValueI final : public ZovKSRGoalI {
public:
  ZovStoreVarValueI(ZovManagerI* m, ZovKSRIntVarI* x, std::int64_t* cell) : ZovKSRGoalI(m), x_(x), cell_(cell) {}
  ZovKSRGoalI* execute() override {
    *cell_ = x_->getValue();
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovStoreVarValue"; }

private:
  ZovKSRIntVarI* x_;
  std::int64_t* cell_;
};

class ZovSetNearestI final : public SetNearGoalBaseI {
public:
  using SetNearGoalBaseI::SetNearGoalBaseI;
  ZovKSRGoalI* execute() override {
    // The cells are written by goals that run inside the restored solves: heap words, untrailed.
    auto* d = manager_->make<std::int64_t>(0);
    auto* u = manager_->make<std::int64_t>(0);
    const bool down =
        manager_->solve(ZovAnd(ZovSetNearDown(solver_, x_, target_), ZovStoreVarValue(solver_, x_, d)), true);
    const bool up = manager_->solve(ZovAnd(ZovSetNearUp(solver_, x_, target_), ZovStoreVarValue(solver_, x_, u)), true);
    if (!down && !up) manager_->fail();
    std::int64_t chosen = 0;
    if (!down) {
      chosen = *u;
    } else if (!up) {
      chosen = *d;
    } else {
      const std::int64_t dd = setNearDistance(*d);
      const std::int64_t du = setNearDistance(*u);
      if (dd < du)
        chosen = *d;
      else if (dd > du)
        chosen = *u;
      else
        chosen = solver_->getRandom()->getInt(2) == 0 ? *u : *d;
    }
    return ZovKSRSetValue(x_, chosen);
  }

protected:
  const char* getClassText() const override { return "ZovSetNearest"; }

private:
  // |v - target| without overflow: the two values are engine integers.
  std::uint64_t setNearDistance(std::int64_t v) const {
    return v >= target_ ? static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(target_)
                        : static_cast<std::uint64_t>(target_) - static_cast<std::uint64_t>(v);
  }
};

ZovManagerI* setNearManager(KivCPI* solver, ZovKSRIntVarI* variable) {
  if (!solver) throw KivKSRIIMEmptyHandleException("KivCP: using empty handle");
  if (!variable) throw KivKSRIIMEmptyHandleException("ZovIntVar: using empty handle");
  return solver->getManager();
}

}  // namespace

ZovKSRGoalI* ZovSetNear(KivCPI* solver, ZovKSRIntVarI* variable, std::int64_t value) {
  ZovManagerI* m = setNearManager(solver, variable);
  return m->make<ZovSetNearI>(m, solver, variable, value);
}

ZovKSRGoalI* ZovSetNearDown(KivCPI* solver, ZovKSRIntVarI* variable, std::int64_t value) {
  ZovManagerI* m = setNearManager(solver, variable);
  return m->make<ZovSetNearDownI>(m, solver, variable, value);
}

ZovKSRGoalI* ZovSetNearUp(KivCPI* solver, ZovKSRIntVarI* variable, std::int64_t value) {
  ZovManagerI* m = setNearManager(solver, variable);
  return m->make<ZovSetNearUpI>(m, solver, variable, value);
}

ZovKSRGoalI* ZovSetNearest(KivCPI* solver, ZovKSRIntVarI* variable, std::int64_t value) {
  ZovManagerI* m = setNearManager(solver, variable);
  return m->make<ZovSetNearestI>(m, solver, variable, value);
}

ZovKSRGoalI* ZovStoreVarValue(KivCPI* solver, ZovKSRIntVarI* variable, std::int64_t* cell) {
  ZovManagerI* m = setNearManager(solver, variable);
  if (!cell) throw KivKSRIIMEmptyHandleException("ZovStoreVarValue: using empty cell");
  return m->make<ZovStoreVarValueI>(m, variable, cell);
}
