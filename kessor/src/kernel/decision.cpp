// The last-decision record's initialisers.
#include "zovp/kernel/decision.h"

#include "zovp/kernel/manager.h"

void ZovCounterBlock::init(ZovDecisionRecord& record) { record = ZovDecisionRecord{}; }

// Writes every field, so nothing of an earlier decision shows through. These are plain
// assignments, including the one that clears the constraint.
void ZovDecision::initVar(ZovDecisionRecord& record, std::int64_t kind, ZovKSRIntVarI* var, std::int64_t value) {
  record.kind = kind;
  record.var = var;
  record.constraint = nullptr;
  record.value = value;
  record.shown = 0;
  record.object = nullptr;
  record.failed = 0;
}

void ZovDecision::initEq(ZovDecisionRecord& record, ZovKSRIntVarI* var, std::int64_t value) {
  initVar(record, ZovDecisionRecord::Equal, var, value);
}

void ZovDecision::initNe(ZovDecisionRecord& record, ZovKSRIntVarI* var, std::int64_t value) {
  initVar(record, ZovDecisionRecord::NotEqual, var, value);
}

void ZovDecision::initGe(ZovDecisionRecord& record, ZovKSRIntVarI* var, std::int64_t value) {
  initVar(record, ZovDecisionRecord::AtLeast, var, value);
}

void ZovDecision::initLe(ZovDecisionRecord& record, ZovKSRIntVarI* var, std::int64_t value) {
  initVar(record, ZovDecisionRecord::AtMost, var, value);
}

void ZovDecision::initObject(ZovDecisionRecord& record, const void* object) {
  // The common reset comes first because it sets object to null; the order cannot be swapped
  // without losing the pointer.
  initVar(record, ZovDecisionRecord::Object, nullptr, 0);
  record.object = object;
}

void ZovDecision::initConstraint(ZovManagerI* manager, ZovDecisionRecord& record, ZovKSRConstraintI* constraint) {
  record.kind = ZovDecisionRecord::Constraint;
  record.var = nullptr;
  record.value = 0;
  record.shown = 0;
  record.object = nullptr;
  record.failed = 0;
  // The constraint pointer alone goes through setReversible and is restored on backtracking; the
  // fields above are written directly and keep their new values. That is why this initialiser
  // needs the manager and does not go through initVar.
  manager->setReversible(record.constraint, constraint);
}
