// The state conditions on one state function over one extent (one interval, or one fixed window)
// become one condition; conditions that always hold disappear and impossible ones make their
// interval empty or the model inconsistent.
#include <algorithm>
#include <cstdint>

#include "pass_support.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/presolve/passes.h"

using namespace zov_presolve;

namespace {

using Condition = ZovLaStateCondition;

// Null means that the condition covers the fixed window given by its own start and end.
ZovLaIntervalVar* stateIntervalOf(Condition* c) {
  ZovLaObject* o = c->getArgumentCount() > 1 ? c->getArgument(1) : nullptr;
  return isOp(o, ZovLaOp_IntervalVar) ? static_cast<ZovLaIntervalVar*>(o) : nullptr;
}

void takeOff(ZovLaModel& model, ZovLaObject* c) {
  // Only a condition added to the model and used by nothing else can simply be removed; one that
  // stands inside another expression leaves a true value for its users.
  if (c->isAdded() && c->getUserCount() == 0)
    model.removeObject(c);
  else
    model.replace(c, ZovLaTrue::make(&model));
}

// The state-condition rule of the simplifier: answers whether the condition went.
bool settleStateCondition(ZovLaModel& model, Condition* c) {
  // Normalizing comes first because the extent and flags read below depend on it.
  c->normalize();
  ZovLaIntervalVar* interval = stateIntervalOf(c);
  const bool extent = interval ? !interval->isAbsent() && interval->getLengthMax() > 0 : c->getStart() < c->getEnd();
  if (extent) {
    constexpr std::int64_t impossible = Condition::NoState | Condition::Constant;
    if ((c->getFlags() & impossible) != impossible) return false;
    if (!interval) {
      model.setInconsistent(c);
    } else {
      interval->domain().lengthMax = 0;
      interval->normalize(c);
    }
  }
  takeOff(model, c);
  return true;
}

bool sameExtent(Condition* a, Condition* b) {
  if (a->getArgument(0) != b->getArgument(0)) return false;
  ZovLaObject* x = a->getArgumentCount() > 1 ? a->getArgument(1) : nullptr;
  ZovLaObject* y = b->getArgumentCount() > 1 ? b->getArgument(1) : nullptr;
  // One interval and one window never match; the window bounds are compared only if both
  // conditions have no interval.
  if (x || y) return x == y;
  return a->getStart() == b->getStart() && a->getEnd() == b->getEnd();
}

// Function decreasing; windows before intervals; windows by start then end decreasing; intervals by
// index decreasing.
bool comesFirst(Condition* a, Condition* b) {
  // Conditions with equal function and extent compare as equal both ways, so sorting puts them
  // side by side, which the single pass in transform() relies on.
  std::int64_t fa = a->getArgument(0)->getIndex(), fb = b->getArgument(0)->getIndex();
  if (fa != fb) return fa > fb;
  bool ia = a->getArgumentCount() > 1, ib = b->getArgumentCount() > 1;
  if (ia != ib) return !ia;
  if (!ia) {
    if (a->getStart() != b->getStart()) return a->getStart() > b->getStart();
    return a->getEnd() > b->getEnd();
  }
  return a->getArgument(1)->getIndex() > b->getArgument(1)->getIndex();
}

}  // namespace

void ZovLaStateConditionsAggregator::transform(ZovLaModel& model) {
  if (model.getOpCodeCount(ZovLaOp_StateCondition) == 0) return;
  ZovLaArray<Condition*> all(&getAllocator());
  // The conditions are gathered before any work, since the loop below takes some of them out of
  // the model.
  for (ZovLaModel::ObjectIterator it(model, ZovLaOp_StateCondition); it.ok(); ++it)
    all.push(static_cast<Condition*>(*it));
  if (all.size >= 2) std::sort(all.begin(), all.end(), comesFirst);
  Condition* current = nullptr;
  for (Condition* c : all) {
    if (!model.isConsistent()) break;
    c->normalize();
    // A condition that is settled by itself never becomes `current`, so nothing is merged into it.
    if (settleStateCondition(model, c)) continue;
    if (current && sameExtent(current, c)) {
      constexpr std::int64_t impossible = Condition::NoState | Condition::Constant;
      // If `current` is already impossible, another condition on the same extent adds nothing and
      // is only taken off.
      if ((current->getFlags() & impossible) != impossible) {
        std::int64_t f = c->getFlags();
        current->addCondition((f & Condition::ValueRange) != 0, (f & Condition::Constant) != 0, c->getValueMin(),
                              c->getValueMax(), (f & Condition::StartAligned) != 0, (f & Condition::EndAligned) != 0);
        current->normalize();
      }
      takeOff(model, c);
      continue;
    }
    // The group of `current` is complete once another extent begins. Merging may have joined
    // NoState from one condition with Constant from another, so it is checked again here.
    if (current && settleStateCondition(model, current)) current = nullptr;
    current = c;
  }
  // The last group has no successor to trigger that check.
  if (current && model.isConsistent()) settleStateCondition(model, current);
  model.collectGarbage();
}
