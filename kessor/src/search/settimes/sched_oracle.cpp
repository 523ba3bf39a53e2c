#include "zovp/search/sched_oracle.h"

#include "zovp/kernel/manager.h"

KivsOracleI::ValueException::ValueException() : KivException("Unbound value in oracle producing a range.") {}

KivsOracleI::DependentI::~DependentI() = default;

KivsOracleI::~KivsOracleI() = default;

void KivsOracleI::display(std::ostream&) const {}

void KivsOracleI::markUpdated(ZovManagerI* manager) {
  if (updated_ == 0) {
    manager->saveValue(&updated_);
    updated_ = 1;
  }
  for (DependentI* d : dependents_) d->oracleUpdated(this);
}

void KivsOracleI::addDependent(DependentI* dependent) { dependents_.push_back(dependent); }

void KivsOracleI::throwUnboundValue() { throw ValueException(); }
