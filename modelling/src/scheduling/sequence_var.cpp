/*
 * Holds a sequence of intervals and, if given, a second array with one type per position. The two
 * arrays are tied together by index alone, so whatever removes or moves an interval does the same
 * to its type. Removing a single interval notifies of the change, while the pass over gone
 * intervals compacts both arrays without a notice. Cloning copies each interval into the target
 * environment and builds a new sequence from the copies.
 */
#include "kiv/scheduling/sequence_var.h"

#include <ostream>

#include "kiv/env.h"
#include "kiv/scheduling/sched_change.h"
#include "sched_operands.h"

using namespace kiv_sched;

KIV_RTTI_DEFINE(KivIntervalSequenceExprI, KivExtractableI)
KIV_RTTI_DEFINE(KivIntervalSequenceVarI, KivIntervalSequenceExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntervalSequenceVarI)

KivIntervalSequenceExprI::~KivIntervalSequenceExprI() = default;

void KivIntervalSequenceExprI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->endVisit(this);
}

KivIntervalSequenceVarI::KivIntervalSequenceVarI(KivEnvI* env, const KivExtractableArray& intervals,
                                                 const KivIntArray& types, const char* name)
    : KivIntervalSequenceVarI(env, intervals, types, 0, name) {}

KivIntervalSequenceVarI::KivIntervalSequenceVarI(KivEnvI* env, const KivExtractableArray& intervals,
                                                 const KivIntArray& types, KivInt creationFlag, const char* name)
    : KivIntervalSequenceExprI(env, name), creationFlag_(creationFlag) {
  // The contents are copied into arrays of its own, which the destructor ends; the caller may
  // therefore end the arrays it passed in, as makeClone does. Empty input creates no array.
  if (!intervals.isEmpty()) {
    intervals_ = KivExtractableArray(KivEnv(env), 0);
    intervals_.append(intervals);
  }
  if (!types.isEmpty()) {
    types_ = KivIntArray(KivEnv(env), 0);
    types_.add(types);
  }
}

KivIntervalSequenceVarI::~KivIntervalSequenceVarI() {
  intervals_.end();
  types_.end();
}

// A linear scan that returns the first match, or -1 if the interval is not in the sequence.
KivInt KivIntervalSequenceVarI::getIndexOf(const KivExtractableI* interval) const {
  for (KivInt i = 0; i < getSize(); ++i)
    if (intervals_.getPointer(i) == interval) return i;
  return -1;
}

KivInt KivIntervalSequenceVarI::getTypeOf(const KivExtractableI* interval) const {
  KivInt i = getIndexOf(interval);
  // The result is -1 for an unknown interval, for a sequence without types and for a position
  // beyond the end of the types.
  if (i < 0 || types_.isEmpty() || i >= types_.getSize()) return -1;
  return types_[i];
}

void KivIntervalSequenceVarI::removeInterval(KivExtractableI* interval) {
  KivInt i = getIndexOf(interval);
  if (i < 0) return;
  // The index was taken before either array changed, so it fits both. Removing b from {a, b, c}
  // with types {1, 2, 3} leaves {a, c} and {1, 3}.
  intervals_.removeRange(i, 1);
  if (!types_.isEmpty() && i < types_.getSize()) types_.removeRange(i, 1);
  KivSchedChange change(0, interval, KivSchedChange::Other);
  // Sent last, so that listeners find both arrays already shortened.
  notifyChange(&change);
}

void KivIntervalSequenceVarI::endIfUsingMarked() {
  // Compacted in one pass, so that many gone intervals cost no more than one.
  KivInt kept = 0;
  const bool typed = !types_.isEmpty();
  for (KivInt i = 0; i < getSize(); ++i) {
    KivExtractableI* interval = intervals_.getPointer(i);
    if (interval == nullptr || isGone(interval)) continue;
    // kept is never above i, so no entry is overwritten before it is read. With {a, gone, c} and
    // types {1, 2, 3}, c and 3 move to index 1 and the tail from index 2 is cut.
    intervals_[kept] = intervals_[i];
    if (typed && i < types_.getSize()) types_[kept] = types_[i];
    ++kept;
  }
  if (kept == getSize()) return;
  if (typed && types_.getSize() > kept) types_.removeRange(kept, types_.getSize() - kept);
  intervals_.removeRange(kept, getSize() - kept);
}

KivExtractableI* KivIntervalSequenceVarI::makeClone(KivEnvI* env) const {
  KivExtractableArray intervals;
  if (!intervals_.isEmpty()) {
    intervals = KivExtractableArray(KivEnv(env), 0);
    for (KivInt i = 0; i < getSize(); ++i) intervals.addPointer(copyOf(env, intervals_.getPointer(i)));
  }
  // The new sequence copies the temporary array, which can then be ended. This constructor sets
  // the creation flag to 0.
  auto* copy = new (env) KivIntervalSequenceVarI(env, intervals, types_);
  intervals.end();
  return copy;
}

void KivIntervalSequenceVarI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitArray(this, intervals_);
  visitor->endVisit(this);
}

void KivIntervalSequenceVarI::display(std::ostream& os) const {
  os << (getName() != nullptr ? getName() : "KivIntervalSequenceVar") << "[{";
  for (KivInt i = 0; i < getSize(); ++i) {
    if (i > 0) os << ", ";
    displayOperand(os, intervals_.getPointer(i));
  }
  os << "}]";
}

KivIntervalSequenceVar::KivIntervalSequenceVar(const KivEnv& env, const KivExtractableArray& intervals,
                                               const KivIntArray& types, const char* name)
    : KivExtractable(nullptr) {
  KivEnvI* e = env.getImpl();
  // Thrown before anything is allocated, since the object is placed in the environment.
  if (e == nullptr) throw KivEmptyHandleException();
  impl_ = new (e) KivIntervalSequenceVarI(e, intervals, types, name);
}
