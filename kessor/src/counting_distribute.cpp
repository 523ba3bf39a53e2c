/*
 * Ties each cardinality variable to the number of variables that take the matching value. The
 * factory checks the level and builds the constraint, post hooks one shared demon to both arrays,
 * and propagate recounts from the current domains, keeping no counts between runs.
 */
#include "zovp/counting_distribute.h"

#include "zovp/comparisons.h"
#include "zovp/int_var.h"
#include "zovp/manager.h"

namespace {
using ZovKSRCountingDistributeDemonI = ZovOwnerDemonT<ZovKSRConstraintI, &ZovKSRConstraintI::pushLowPriority>;
}

ZovKSRCountingDistributeI::ZovKSRCountingDistributeI(ZovKSRIntVarArray cards, ZovKSRIntArray values,
                                                     ZovKSRIntVarArray vars)
    : ZovKSRConstraintWithFilterI(vars.getManager(), CardinalityKind), cards_(cards), values_(values), vars_(vars) {}

void ZovKSRCountingDistributeI::post() {
  auto* demon = manager_->make<ZovKSRCountingDistributeDemonI>(this, "ZovKSRDistributeDemon");
  for (ZovKSRIntExpI* x : vars_) x->getIntVar()->whenDomain(demon);
  for (ZovKSRIntExpI* c : cards_) c->whenEvent(demon);
  installInferenceLevel();
}

// One pass in value order: pruning for one value is seen by the later values of the pass, not by
// the earlier ones. cards_ needs an entry for each value.
void ZovKSRCountingDistributeI::propagate() {
  std::int64_t m = values_.getSize();
  for (std::int64_t i = 0; i < m; ++i) {
    std::int64_t v = values_[i];
    std::int64_t fixed = 0, possible = 0;
    for (ZovKSRIntExpI* e : vars_) {
      ZovKSRIntVarI* x = e->getIntVar();
      if (!x->isInDomain(v)) continue;
      ++possible;
      if (x->isFixed()) ++fixed;
    }
    ZovKSRIntExpI* card = cards_[i];
    // With four variables, two fixed to v, one that may still take it and one that cannot, the
    // card is cut to 2..3. A maximum of 2 then removes v from the unfixed ones; a minimum of 3
    // fixes the third to v.
    card->setRange(fixed, possible);
    if (card->getMax() == fixed && fixed < possible) {
      for (ZovKSRIntExpI* e : vars_)
        if (!e->isFixed()) e->getIntVar()->removeValue(v);
    } else if (card->getMin() == possible && fixed < possible) {
      for (ZovKSRIntExpI* e : vars_) {
        ZovKSRIntVarI* x = e->getIntVar();
        if (x->isInDomain(v)) x->setValue(v);
      }
    }
  }
}

ZovKSRConstraintI* ZovKSRCountingDistribute(ZovKSRIntVarArray cards, ZovKSRIntArray values, ZovKSRIntVarArray vars,
                                            std::int64_t level) {
  ZovManagerI* manager = vars.getManager();
  if (level >= 4) {
    manager->getErrorReporter()->reportInt(44, "bad event", "ZovDistribute", level);
    return nullptr;
  }
  // The level is checked first, so a bad one yields null even when there are no values.
  if (values.getSize() == 0) return manager->getTrueConstraint();
  auto* c = manager->make<ZovKSRCountingDistributeI>(cards, values, vars);
  c->setInferenceLevel(level);
  return c;
}
