/*
 * Keeps an array of integer variables pairwise different by removing the value of a fixed variable
 * from the others. Posting first fails if the domains together hold too few values, then gives
 * each variable a demon that calls propagateValue; propagate does the same for variables already
 * fixed. Both paths share the order of vars_ and the reversible count processed_, which marks a
 * prefix of handled variables.
 */
#include "zovp/all_diff.h"

#include <algorithm>
#include <ostream>

#include "zovp/int_var.h"
#include "zovp/manager.h"

namespace {

class ZovKSRAllDiffDemonI final : public ZovKSRDemonI {
public:
  ZovKSRAllDiffDemonI(ZovKSRAllDiffConstraintI* owner, ZovKSRIntVarI* var)
      : ZovKSRDemonI(owner->getManager(), owner), var_(var) {}
  void propagate() override { static_cast<ZovKSRAllDiffConstraintI*>(data_)->propagateValue(var_); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : "ZovKSRAllDiffDemon"); }

private:
  // Held as a pointer because propagateValue reorders vars_, so a stored position would go stale.
  ZovKSRIntVarI* var_;
};

}  // namespace

ZovKSRAllDiffConstraintI::ZovKSRAllDiffConstraintI(ZovManagerI* manager, std::int64_t count, ZovKSRIntVarI** vars)
    : ZovKSRConstraintWithFilterI(manager, AllDiff),
      count_(count),
      processed_(ZovRevCell::make(manager, 0)),
      vars_(vars) {}

// Three variables over {1, 2} give six entries but two distinct values, and 2 < 3 fails. One
// domain of count_ or more values already supplies enough, hence the early return.
void ZovKSRAllDiffConstraintI::checkPigeonhole() {
  for (std::int64_t i = 0; i < count_; ++i)
    if (vars_[i]->getSize() >= count_) return;
  // Every domain is smaller than count: the values fit in count * count words.
  std::int64_t* seen = manager_->getPooledArray(count_ * count_);
  std::int64_t n = 0;
  for (std::int64_t i = 0; i < count_; ++i) {
    ZovKSRIntVarI* x = vars_[i];
    for (std::int64_t v = x->getMin();; v = x->getNextValue(v)) {
      seen[n++] = v;
      if (v == x->getMax()) break;
    }
  }
  std::sort(seen, seen + n);
  std::int64_t distinct = std::unique(seen, seen + n) - seen;
  manager_->releasePooledArray(seen);
  if (distinct < count_) ZovEngineObjectFail(this);
}

void ZovKSRAllDiffConstraintI::post() {
  checkPigeonhole();
  installInferenceLevel();
  for (std::int64_t i = 0; i < count_; ++i) vars_[i]->whenValue(manager_->make<ZovKSRAllDiffDemonI>(this, vars_[i]));
}

void ZovKSRAllDiffConstraintI::propagate() {
  // The same variable twice can never differ from itself.
  std::int64_t* sorted = manager_->getPooledArray(count_);
  for (std::int64_t i = 0; i < count_; ++i) sorted[i] = reinterpret_cast<std::intptr_t>(vars_[i]);
  std::sort(sorted, sorted + count_);
  bool repeated = std::adjacent_find(sorted, sorted + count_) != sorted + count_;
  manager_->releasePooledArray(sorted);
  if (repeated) ZovEngineObjectFail(this);
  for (std::int64_t i = processed_.getValue(); i < count_; ++i)
    if (vars_[i]->isFixed()) propagateValue(vars_[i]);
}

// With processed_ at 1 and c fixed to 5 in [a, b, c, d], b loses 5, the swap gives [a, c, b, d],
// processed_ becomes 2, then d loses 5. Swaps never touch the prefix, so it stays valid when
// backtracking lowers the count, though the order of vars_ is not restored.
void ZovKSRAllDiffConstraintI::propagateValue(ZovKSRIntVarI* x) {
  std::int64_t value = x->getMin();
  std::int64_t start = processed_.getValue();
  for (std::int64_t i = start; i < count_; ++i) {
    if (vars_[i] == x) {
      std::swap(vars_[start], vars_[i]);
      processed_.setValue(manager_, start + 1);
    } else {
      vars_[i]->removeValue(value);
    }
  }
}

// Unfixed variables never count as a violation.
bool ZovKSRAllDiffConstraintI::isViolated() const {
  for (std::int64_t i = 0; i < count_; ++i)
    for (std::int64_t j = i + 1; j < count_; ++j)
      if (vars_[i]->isFixed() && vars_[j]->isFixed() && vars_[i]->getValue() == vars_[j]->getValue()) return true;
  return false;
}

void ZovKSRAllDiffConstraintI::display(std::ostream& os) const {
  if (getName()) {
    os << getName();
  } else {
    os << "ZovAllDiff(" << static_cast<const void*>(this) << ") {";
  }
  for (std::int64_t i = 0; i < count_; ++i) {
    vars_[i]->display(os);
    os << ", ";
  }
  os << "}";
}

ZovKSRAllDiffConstraintI* ZovKSRMakeAllDiff(ZovManagerI* manager, std::int64_t count, ZovKSRIntVarI** vars) {
  return manager->make<ZovKSRAllDiffConstraintI>(manager, count, vars);
}
