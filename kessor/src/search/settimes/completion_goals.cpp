// Goals that complete what an interval's fixing leaves open: the heights of its demands on
// resources of variable capacity, and precedences posted by other searches.
#include "zovp/kernel/manager.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/settimes.h"

namespace {

bool openHeight(const ZovsDemandI* d) {
  return (d->getFlags() & ZovsDemandI::RangedHeight) && !d->isNull() && d->getValueMin() != d->getValueMax();
}

ZovKSRGoalI* conj(ZovKSRGoalI* a, ZovKSRGoalI* b) {
  if (!a) return b;
  if (!b) return a;
  return ZovAnd(a, b);
}

// One class serves the goals on one demand: the kind selects what execute does.
class ZovsCapacityGoalI : public ZovKSRGoalI {
public:
  ZovsCapacityGoalI(ZovManagerI* m, ZovsCapacityGoalKind kind, ZovsDemandI* d, std::int64_t v)
      : ZovKSRGoalI(m), kind_(kind), d_(d), v_(v) {}
  ZovKSRGoalI* execute() override {
    ZovsSchedulerI* s = d_->getInterval()->getScheduler();
    const std::int64_t top = d_->getValueMax();
    switch (kind_) {
      case ZovsCapacityGoalKind::EnumerateCapacity:
        if (d_->getValueMin() == top) return nullptr;
        return ZovOrWithLabel(
            ZovsMakeCapacityGoal(manager_, ZovsCapacityGoalKind::SetCapacityMin, d_, top),
            conj(ZovsMakeCapacityGoal(manager_, ZovsCapacityGoalKind::SetCapacityMax, d_, top - 1), this), nullptr);
      case ZovsCapacityGoalKind::FixCapacity:
        if (d_->getValueMin() == top) return nullptr;
        return ZovOrWithLabel(ZovsMakeCapacityGoal(manager_, ZovsCapacityGoalKind::SetCapacityMin, d_, top),
                              ZovsMakeCapacityGoal(manager_, ZovsCapacityGoalKind::SetCapacityALAP, d_, top), nullptr);
      case ZovsCapacityGoalKind::SetCapacityMin:
        s->applyDecision(ZovsDecideDemandMin, d_, nullptr, v_);
        return nullptr;
      case ZovsCapacityGoalKind::SetCapacityMax:
        s->applyDecision(ZovsDecideDemandMax, d_, nullptr, v_);
        return nullptr;
      case ZovsCapacityGoalKind::SetCapacityALAP:
        if (d_->getValueMin() >= v_)
          s->applyDecision(ZovsDecideFail, nullptr, nullptr, 0);
        else
          s->applyDecision(ZovsDecideDemandMax, d_, nullptr, d_->getValueMin());
        return nullptr;
    }
    return nullptr;
  }
  void display(std::ostream& os) const override;

private:
  ZovsCapacityGoalKind kind_;
  ZovsDemandI* d_;
  std::int64_t v_;
};

constexpr const char* CapacityGoalNames[] = {"ZovsEnumerateCapacity", "ZovsFixCapacity", "ZovsSetCapacityMin",
                                             "ZovsSetCapacityMax", "ZovsSetCapacityALAP"};

void ZovsCapacityGoalI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << CapacityGoalNames[static_cast<int>(kind_)];
}

// The goals over every open height of an interval: enumerated, or fixed once its start is.
class ZovsIntervalCapacitiesGoalI : public ZovKSRGoalI {
public:
  ZovsIntervalCapacitiesGoalI(ZovManagerI* m, ZovsIntervalVarI* x, bool enumerate)
      : ZovKSRGoalI(m), x_(x), enumerate_(enumerate) {}
  ZovKSRGoalI* execute() override {
    if (!enumerate_ && x_->getStartMin() != x_->getStartMax()) return nullptr;
    ZovKSRGoalI* all = nullptr;
    ZovRevPtrStack* attached = x_->getAttachedList();
    for (std::int64_t k = 0; k < attached->size(); ++k) {
      auto* d = static_cast<ZovsDemandI*>((*attached)[k]);
      if (!openHeight(d)) continue;
      all = conj(all,
                 ZovsMakeCapacityGoal(
                     manager_, enumerate_ ? ZovsCapacityGoalKind::EnumerateCapacity : ZovsCapacityGoalKind::FixCapacity,
                     d, 0));
    }
    return all;
  }

protected:
  const char* getClassText() const override { return enumerate_ ? "ZovsEnumerateCapacities" : "ZovsFixCapacities"; }

private:
  ZovsIntervalVarI* x_;
  bool enumerate_;
};

class ZovsAddPrecedenceI : public ZovKSRGoalI {
public:
  ZovsAddPrecedenceI(ZovManagerI* m, ZovsIntervalVarI* a, ZovsIntervalVarI* b) : ZovKSRGoalI(m), a_(a), b_(b) {}
  ZovKSRGoalI* execute() override {
    a_->getScheduler()->applyDecision(ZovsDecideEndBeforeStart, a_, b_, 0);
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovsAddPrecedence"; }

private:
  ZovsIntervalVarI* a_;
  ZovsIntervalVarI* b_;
};

}  // namespace

ZovKSRGoalI* ZovsMakeCapacityGoal(ZovManagerI* manager, ZovsCapacityGoalKind kind, ZovsDemandI* d, std::int64_t v) {
  return manager->make<ZovsCapacityGoalI>(manager, kind, d, v);
}

ZovKSRGoalI* ZovsEnumerateCapacities(ZovsIntervalVarI* x) {
  ZovManagerI* m = x->getScheduler()->getManager();
  return m->make<ZovsIntervalCapacitiesGoalI>(m, x, true);
}

ZovKSRGoalI* ZovsFixCapacities(ZovsIntervalVarI* x) {
  ZovManagerI* m = x->getScheduler()->getManager();
  return m->make<ZovsIntervalCapacitiesGoalI>(m, x, false);
}

ZovKSRGoalI* ZovsAddPrecedence(ZovsIntervalVarI* a, ZovsIntervalVarI* b) {
  ZovManagerI* m = a->getScheduler()->getManager();
  return m->make<ZovsAddPrecedenceI>(m, a, b);
}
