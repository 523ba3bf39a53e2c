/*
 * Turns the fixing of integer variables into goals that unfold step by step: a generate goal picks
 * an unfixed variable, an instantiate goal opens a choice between one value and its removal, and a
 * leaf goal carries out the chosen side. Generate and instantiate goals put themselves behind the
 * work they return, so they run again until nothing is left to fix.
 */
#include "zovp/search/search_goals.h"

#include <ostream>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/queue_monitor.h"
#include "zovp/search/default_search.h"
#include "zovp/solver/solver.h"

ZovKSRGoalI* ZovKSRIntBoundGoalI::execute() {
  // The default search hears of the branch before the bound is posted. Unlike in the value goals
  // below, the bound is still posted here afterwards.
  if (branching_)
    if (KivCPI* solver = manager_->getSolver()) solver->getDefaultSearch()->branchBound(var_, bound_);
  if (atMost_)
    var_->setMax(bound_);
  else
    var_->setMin(bound_);
  return nullptr;
}

const char* ZovKSRIntBoundGoalI::getClassText() const {
  const char* text = atMost_ ? atMostText_ : atLeastText_;
  return text ? text : ZovKSRGoalI::getClassText();
}

ZovKSRIntValueChooserI::~ZovKSRIntValueChooserI() = default;
ZovQueueMonitorI::~ZovQueueMonitorI() = default;

// The size sits in the word just before the first pointer: three variables take four 8-byte words,
// and the result points at the second.
ZovKSRIntVarI** ZovMakeIntVarArray(ZovManagerI* manager, std::int64_t size, ZovKSRIntVarI* const* vars) {
  auto* words = static_cast<std::int64_t*>(manager->alloc((size + 1) * 8));
  words[0] = size;
  auto** array = reinterpret_cast<ZovKSRIntVarI**>(words + 1);
  for (std::int64_t i = 0; i < size; ++i) array[i] = vars[i];
  return array;
}

std::int64_t ZovChooseFirstUnboundInt(ZovIntVarPtrArray array) {
  std::int64_t n = ZovArraySize(array);
  for (std::int64_t i = 0; i < n; ++i)
    if (!array[i]->isFixed()) return i;
  return -1;
}

// Fixed variables are skipped, ties go to the lowest index, and -1 means that none is open. Sizes
// 1, 5, 2, 2 give index 2.
std::int64_t ZovChooseMinSizeInt(ZovIntVarPtrArray array) {
  std::int64_t n = ZovArraySize(array);
  std::int64_t best = -1;
  std::int64_t bestSize = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t size = array[i]->getSize();
    if (size <= 1) continue;
    if (best < 0 || size < bestSize) {
      best = i;
      bestSize = size;
      // An unfixed variable has at least two values, so no later one can be smaller.
      if (size == 2) break;
    }
  }
  return best;
}

namespace {
class IntVarSetValueI : public ZovKSRGoalI {
public:
  IntVarSetValueI(ZovKSRIntVarI* var, std::int64_t value, bool remove)
      : ZovKSRGoalI(var->getManager()), var_(var), value_(value), remove_(remove) {}
  // Under a solver the default search takes the branch, so that it can measure it.
  ZovKSRGoalI* execute() override {
    ZovDefaultSearch* search = manager_->getSolver() ? manager_->getSolver()->getDefaultSearch() : nullptr;
    if (search && remove_)
      search->branchRemoveValue(var_, value_);
    else if (search)
      search->branchSetValue(var_, value_);
    else if (remove_)
      var_->removeValue(value_);
    else
      var_->setValue(value_);
    return nullptr;
  }
  void display(std::ostream& os) const override {
    os << (remove_ ? "RemoveValue(" : "SetValue(") << *var_ << ", " << value_ << ") ";
  }

private:
  ZovKSRIntVarI* var_;
  std::int64_t value_;
  bool remove_;
};

class IntVarInstantiateI : public ZovKSRGoalI {
public:
  IntVarInstantiateI(ZovKSRIntVarI* var, ZovKSRIntValueChooserI* chooser)
      : ZovKSRGoalI(var->getManager()), var_(var), chooser_(chooser) {}
  ZovKSRGoalI* execute() override {
    if (var_->isFixed()) return nullptr;
    std::int64_t v = chooser_ ? chooser_->choose(var_) : var_->getMin();
    // With values 1, 2, 3 and no chooser, the left branch sets 1; the right one removes 1 and runs
    // this goal again, which then tries 2. A chooser must return a value still in the domain, or
    // the removal shrinks nothing.
    return ZovOrWithLabel(ZovKSRSetValue(var_, v), ZovAnd(ZovKSRRemoveValue(var_, v), this), nullptr);
  }

protected:
  const char* getClassText() const override { return "ZovKSRIntVarInstantiate"; }

private:
  ZovKSRIntVarI* var_;
  ZovKSRIntValueChooserI* chooser_;
};

class IntGenerateI : public ZovKSRGoalI {
public:
  IntGenerateI(ZovManagerI* m, ZovIntVarPtrArray array, ZovKSRIntVarChooser chooser)
      : ZovKSRGoalI(m), array_(array), chooser_(chooser) {}
  ZovKSRGoalI* execute() override {
    std::int64_t i = chooser_(array_);
    if (i < 0) return nullptr;
    // The chooser is asked again only after this variable is fixed, so it sees the domains as they
    // are by then.
    return ZovAnd(ZovKSRInstantiate(array_[i], nullptr), this);
  }

protected:
  const char* getClassText() const override { return "ZovKSRIntGenerate"; }

private:
  ZovIntVarPtrArray array_;
  ZovKSRIntVarChooser chooser_;
};

class FastIntGenerateI : public ZovKSRGoalI {
public:
  FastIntGenerateI(ZovManagerI* m, ZovIntVarPtrArray array) : ZovKSRGoalI(m), position_(0), array_(array) {}
  ZovKSRGoalI* execute() override {
    std::int64_t n = ZovArraySize(array_);
    std::int64_t i = position_;
    while (i < n && array_[i]->isFixed()) ++i;
    if (i == n) return nullptr;
    // Variables before the position are fixed only on the current branch, so the position must go
    // back with them on backtracking. It is saved only when it moves, as from 0 to 2 when the
    // first two are fixed.
    if (i != position_) manager_->setReversible(position_, i);
    return ZovAnd(ZovKSRInstantiate(array_[i], nullptr), this);
  }

private:
  std::int64_t position_;
  ZovIntVarPtrArray array_;
};
}  // namespace

ZovKSRGoalI* ZovKSRGenerate(ZovIntVarPtrArray array, ZovKSRIntVarChooser chooser) {
  ZovManagerI* m = ZovArraySize(array) > 0 ? array[0]->getManager() : nullptr;
  if (!m) return nullptr;
  // First-unbound order can resume from a remembered position; other choosers may pick any index
  // and need the whole array each time.
  if (chooser == &ZovChooseFirstUnboundInt) return m->make<FastIntGenerateI>(m, array);
  return m->make<IntGenerateI>(m, array, chooser);
}

ZovKSRGoalI* ZovKSRInstantiate(ZovKSRIntVarI* var, ZovKSRIntValueChooserI* chooser) {
  return var->getManager()->make<IntVarInstantiateI>(var, chooser);
}

ZovKSRGoalI* ZovKSRSetValue(ZovKSRIntVarI* var, std::int64_t value) {
  return var->getManager()->make<IntVarSetValueI>(var, value, false);
}

ZovKSRGoalI* ZovKSRRemoveValue(ZovKSRIntVarI* var, std::int64_t value) {
  return var->getManager()->make<IntVarSetValueI>(var, value, true);
}
