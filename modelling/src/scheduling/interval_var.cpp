/*
 * Holds the state of an interval variable: presence, bounds, an optional intensity function and a
 * small cache of expressions built on it. Bounds, intensity record and cache are allocated on
 * first use, and the getters supply defaults until then. The setters for presence, bounds and the
 * intensity function announce a change before they store the new value, so listeners run while the
 * old state is still in place. From the lower bounds and the intensity the code derives the
 * earliest end, on which the queries about presence, start, size and length rest. Creating an
 * interval also makes sure that its environment has the scheduling global object.
 */
#include "kiv/scheduling/interval_var.h"

#include <cmath>
#include <ostream>

#include "kiv/env.h"
#include "kiv/extractable_visitor.h"
#include "kiv/mutex.h"
#include "kiv/number.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/sched_change.h"
#include "kiv/scheduling/sched_exceptions.h"
#include "kiv/scheduling/segmented_function.h"

KIV_RTTI_DEFINE(KivIntervalExprI, KivExtractableI)
KIV_RTTI_DEFINE(KivIntervalVarI, KivIntervalExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntervalVarI)
KIV_RTTI_DEFINE(KivSchedGlobalExtractableI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSchedGlobalExtractableI)

KivIntervalExprI::~KivIntervalExprI() = default;

// Subclasses that are real variables override this; callers test it before they cast down to
// KivIntervalVarI.
bool KivIntervalExprI::isIntervalVar() const { return false; }

// ---- the scheduling global extractable -----------------------------------------------------------------

KivSchedGlobalExtractableI::~KivSchedGlobalExtractableI() {
  // Clears the slot only if it points to this object. A clone is never entered in the slot, so its
  // end must not unregister the real one.
  if (env_->getSlot(KivEnvSlotSchedGlobalExtractable) == this) env_->setSlot(KivEnvSlotSchedGlobalExtractable, nullptr);
}

KivSchedGlobalExtractableI* KivSchedGlobalExtractableI::Get(KivEnvI* env) {
  return static_cast<KivSchedGlobalExtractableI*>(env->getSlot(KivEnvSlotSchedGlobalExtractable));
}

KivSchedGlobalExtractableI* KivSchedGlobalExtractableI::Ensure(KivEnvI* env) {
  if (KivSchedGlobalExtractableI* global = Get(env)) return global;
  KivBaseEnvMutex* mutex = env->getMutex();
  if (mutex != nullptr) mutex->lock();
  // Looked up again with the mutex held, since another caller may have filled the slot while this
  // one waited.
  KivSchedGlobalExtractableI* global = Get(env);
  try {
    if (global == nullptr) {
      global = new (env) KivSchedGlobalExtractableI(env);
      env->setSlot(KivEnvSlotSchedGlobalExtractable, global);
    }
  } catch (...) {
    // Creating the object can throw, and the mutex would stay locked for good without this.
    if (mutex != nullptr) mutex->unlock();
    throw;
  }
  if (mutex != nullptr) mutex->unlock();
  return global;
}

KivExtractableI* KivSchedGlobalExtractableI::makeClone(KivEnvI* env) const {
  return new (env) KivSchedGlobalExtractableI(env);
}

void KivSchedGlobalExtractableI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->endVisit(this);
}

// ---- interval variables -------------------------------------------------------------------------------

KivIntervalVarI::KivIntervalVarI(KivEnvI* env) : KivIntervalExprI(env) { KivSchedGlobalExtractableI::Ensure(env); }

KivIntervalVarI::~KivIntervalVarI() {
  if (intensity_ != nullptr) {
    // The registration was given the address of a field in the record, so it has to go before the
    // record is freed.
    delete intensity_->registration;
    env_->free(intensity_, sizeof(IntensityRecord));
  }
  // Frees just the array: the cached expressions are not owned by the interval.
  if (cache_ != nullptr) env_->free(cache_, sizeof(KivExtractableI*) * 4);
  boundsA_.end();
  boundsB_.end();
}

void KivIntervalVarI::sendChange(int kind) {
  // While the environment is being torn down, objects that would be told may already be gone.
  if (env_->isEnding()) return;
  KivSchedChange change(kind);
  notifyChange(&change);
}

void KivIntervalVarI::setPresent() {
  // The kind sent is the Absent bit itself, or 0 if the interval was not absent, so it must be
  // read before status_ is overwritten.
  sendChange(static_cast<int>(status_ & Absent));
  status_ = Present;
}

void KivIntervalVarI::setOptional() {
  sendChange(KivSchedChange::Other);
  // With neither Present nor Absent set the interval is optional.
  status_ = 0;
}

// ---- bounds ---------------------------------------------------------------------------------------------

KivInt KivIntervalVarI::getBoundA(KivInt i) const {
  // Defaults for an array that was never allocated. They suit only some indexes, which is why the
  // variants below exist.
  if (boundsA_.isEmpty()) return i == 0 ? 0 : KivIntervalMin;
  return boundsA_[i];
}
// Callers pick the variant whose default agrees with ensureBounds(): OrMax for EndMax and SizeMax,
// OrZero for SizeMin. The interval then reads the same before and after allocation.
KivInt KivIntervalVarI::getBoundAOrMax(KivInt i) const { return boundsA_.isEmpty() ? KivIntervalMax : boundsA_[i]; }
KivInt KivIntervalVarI::getBoundAOrZero(KivInt i) const { return boundsA_.isEmpty() ? 0 : boundsA_[i]; }
KivInt KivIntervalVarI::getBoundBOrMax(KivInt i) const { return boundsB_.isEmpty() ? KivIntervalMax : boundsB_[i]; }
KivInt KivIntervalVarI::getBoundBOrMin(KivInt i) const { return boundsB_.isEmpty() ? KivIntervalMin : boundsB_[i]; }
KivInt KivIntervalVarI::getBoundBOrZero(KivInt i) const { return boundsB_.isEmpty() ? 0 : boundsB_[i]; }

// Fills in the widest domain, so allocating the array does not itself change what the interval
// allows.
void KivIntervalVarI::ensureBounds() {
  if (!boundsA_.isEmpty()) return;
  boundsA_ = KivIntArray(KivEnv(env_), 4);
  boundsA_[StartMin] = 0;
  boundsA_[EndMax] = KivIntervalMax;
  boundsA_[SizeMin] = 0;
  boundsA_[SizeMax] = KivIntervalMax;
}

void KivIntervalVarI::setBoundMin(KivInt i, KivInt v) {
  ensureBounds();
  // Compares with the old value, so it must run before the store. With 0 stored, a new minimum of
  // 5 is Narrowing; going from 5 to 3, or setting 5 again, is Other.
  sendChange(boundsA_[i] < v ? KivSchedChange::Narrowing : KivSchedChange::Other);
  boundsA_[i] = v;
}

void KivIntervalVarI::setBoundMax(KivInt i, KivInt v) {
  ensureBounds();
  // Mirror image of setBoundMin(): a maximum narrows when it drops.
  sendChange(v < boundsA_[i] ? KivSchedChange::Narrowing : KivSchedChange::Other);
  boundsA_[i] = v;
}

// Sends two changes; at the second one listeners see the new start minimum beside the old end
// maximum.
void KivIntervalVarI::setStartEndRange(KivInt a, KivInt b) {
  setBoundMin(StartMin, a);
  setBoundMax(EndMax, b);
}

void KivIntervalVarI::setSizeRange(KivInt a, KivInt b) {
  setBoundMin(SizeMin, a);
  setBoundMax(SizeMax, b);
}

// ---- intensity ------------------------------------------------------------------------------------------

KivIntervalVarI::IntensityRecord* KivIntervalVarI::ensureRecord() {
  if (intensity_ == nullptr) {
    // alloc() returns raw memory, so all fields are set at once. A record may exist without a
    // function, hence the separate registration test in getIntensity().
    intensity_ = static_cast<IntensityRecord*>(env_->alloc(sizeof(IntensityRecord)));
    *intensity_ = {nullptr, DefaultGranularity, nullptr};
  }
  return intensity_;
}

KivParameterI* KivIntervalVarI::getIntensity() const {
  return intensity_ != nullptr && intensity_->registration != nullptr ? intensity_->registration->getParameter()
                                                                      : nullptr;
}

KivInt KivIntervalVarI::getGranularity() const {
  return intensity_ != nullptr ? intensity_->granularity : DefaultGranularity;
}

KivExtractableI* KivIntervalVarI::getIntensityExpr() const {
  return intensity_ != nullptr ? intensity_->expr : nullptr;
}

void KivIntervalVarI::setIntensity(KivParameterI* fn, KivInt granularity) {
  KivParameterI* current = getIntensity();
  // Setting the same function and granularity again is silent.
  if (fn == current && granularity == getGranularity()) return;
  // A first function is reported as Narrowing; replacing it or changing its granularity is
  // reported as Other.
  sendChange(current == nullptr ? KivSchedChange::Narrowing : KivSchedChange::Other);
  IntensityRecord* record = ensureRecord();
  // A replaced function must not tell this interval about its changes any more. The registration
  // lives in the interval's environment: the interval leaves the function also when that
  // environment ends without destroying its objects (a copy in another environment).
  delete record->registration;
  record->registration = new (env_) KivParameterUserRegistration(env_, fn, this, 0, &record->registration);
  record->granularity = granularity;
}

void KivIntervalVarI::setIntensityExpr(KivExtractableI* expr, KivInt granularity) {
  // A null expression is ignored, so this call cannot remove one set earlier. The granularity is
  // shared with setIntensity(), and the later call wins.
  if (expr == nullptr) return;
  IntensityRecord* record = ensureRecord();
  record->expr = expr;
  record->granularity = granularity;
}

void KivIntervalVarI::intensityChanged(KivParameterUserLink*) { sendChange(KivSchedChange::Other); }

void KivIntervalVarI::intensityReleased(KivParameterUserLink*) {
  if (intensity_ != nullptr && intensity_->registration != nullptr) {
    // The link is being released by the function's side, so the registration drops it before it is
    // deleted.
    intensity_->registration->forgetLink();
    delete intensity_->registration;
  }
  sendChange(KivSchedChange::Other);
}

// ---- expression cache -----------------------------------------------------------------------------------

KivExtractableI* KivIntervalVarI::getCachedExpr(KivInt kind) const {
  return cache_ != nullptr && kind >= 0 && kind < 4 ? cache_[kind] : nullptr;
}

void KivIntervalVarI::setCachedExpr(KivInt kind, KivExtractableI* expr) {
  // Kinds outside 0..3 are ignored, matching the null that getCachedExpr() returns for them.
  if (kind < 0 || kind >= 4) return;
  if (cache_ == nullptr) {
    cache_ = static_cast<KivExtractableI**>(env_->alloc(sizeof(KivExtractableI*) * 4));
    // Raw memory again: unset kinds must read as null, not as garbage.
    for (int i = 0; i < 4; ++i) cache_[i] = nullptr;
  }
  cache_[kind] = expr;
}

// ---- earliest placement ---------------------------------------------------------------------------------

KivInt KivIntervalVarI::getObsoleteEndInternal() const {
  const KivInt startMin = getBoundA(StartMin);
  const KivInt sizeMin = getBoundAOrZero(SizeMin);
  KivSegmentedFunctionI* function = nullptr;
  if (KivExtractableI* expr = getIntensityExpr()) {
    // An intensity expression takes precedence over a registered function, but it can be used here
    // only if it is a piecewise function; other types end in the exception.
    if (!expr->isType(KivAdvPiecewiseFunctionI::GetTypeInfo()))
      throw KivObsoleteIntervalVarException("Cannot access values of obsolete variable", this, "../../../src/kivstimei",
                                            "KivIntervalVarI::getObsoleteEndInternal", 865);
    function = static_cast<KivAdvPiecewiseFunctionI*>(expr)->getSegmentedFunction();
  } else {
    // Null both when there is no intensity and when it is of another type; either way the end is
    // simply start plus size.
    function = dynamic_cast<KivSegmentedFunctionI*>(getIntensity());
  }
  if (function == nullptr) return startMin + sizeMin;
  double work = static_cast<double>(getGranularity()) * static_cast<double>(sizeMin);
  const double s = static_cast<double>(startMin);
  const double xmin = function->getXMin();
  const double xmax = function->getXMax();
  for (KivSegmentedFunctionCursor cursor(function, s); cursor.ok() && xmax > cursor.getStart(); cursor.next()) {
    // The first segment may begin before the interval does. For a segment 0..10 and a start of 4,
    // only the part from 4 on counts.
    double lo = std::fmax(std::fmax(cursor.getStart(), xmin), s);
    double hi = std::fmin(cursor.getEnd(), xmax);
    double v = KivSegmentedFunctionI::GetStartValue(cursor.getSegment());
    double capacity = (hi - lo) * v;
    // Zero work is done at the start, whatever the intensity there.
    if (work <= 0) return KivClampToInt(lo);
    // Rounds up to whole time units: 250 of work at intensity 100 takes 3. A segment of intensity
    // 0 has no capacity while work remains, so it is passed over and never used as divisor.
    if (work <= capacity) return KivClampToInt(std::ceil(work / v) + lo);
    work -= capacity;
  }
  return startMin + sizeMin;
}

bool KivIntervalVarI::cannotFit() const {
  // Only an interval declared present can fail to fit, as an optional one may still be left out.
  // Present with start minimum 10, size 0, no intensity and end maximum 5 gives an earliest end of
  // 10, which is too late.
  return isDeclaredPresent() && getBoundAOrMax(EndMax) < getObsoleteEndInternal();
}

// Returns 0 if the interval cannot fit, like the queries below. As 0 is also an ordinary result,
// isPresent() is needed to tell the cases apart.
KivInt KivIntervalVarI::computeEarliestEnd() const { return cannotFit() ? 0 : getObsoleteEndInternal(); }

KivInt KivIntervalVarI::getEarliestLength() const {
  // The length includes stretching by the intensity: in the example of size 5 ending at 7, it is
  // 7.
  return cannotFit() ? 0 : getObsoleteEndInternal() - getBoundA(StartMin);
}

KivInt KivIntervalVarI::getSizeMinIfPresent() const { return cannotFit() ? 0 : getBoundAOrZero(SizeMin); }

KivInt KivIntervalVarI::getStartMinIfPresent() const { return cannotFit() ? 0 : getBoundA(StartMin); }

// The declared status alone is not enough; the earliest placement must also respect the end
// maximum.
bool KivIntervalVarI::isPresent() const { return !cannotFit() && isDeclaredPresent(); }

// ---- extractable operations -----------------------------------------------------------------------------

bool KivIntervalVarI::isIntervalVar() const { return true; }

KivExtractableI* KivIntervalVarI::makeClone(KivEnvI* env) const {
  auto* copy = new (env) KivIntervalVarI(env);
  copy->status_ = status_;
  for (auto [source, target] : {std::pair{&boundsA_, &copy->boundsA_}, std::pair{&boundsB_, &copy->boundsB_}}) {
    // An empty array stays empty in the copy, which then falls back on the same defaults. Others
    // are copied value by value into the new environment, so later changes to one interval do not
    // reach the other.
    if (source->isEmpty()) continue;
    *target = KivIntArray(KivEnv(env), 4);
    for (KivInt i = 0; i < 4; ++i) (*target)[i] = (*source)[i];
  }
  // Goes through the setter so that the copy gets its own registration with the same function. The
  // cache is not copied, as its expressions refer to this interval.
  if (KivParameterI* fn = getIntensity()) copy->setIntensity(fn, getGranularity());
  return copy;
}

void KivIntervalVarI::endIfUsingMarked() {}

void KivIntervalVarI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->endVisit(this);
}

namespace {
// lo, then ".." and hi when they differ.
void intervalVarDisplayRange(std::ostream& os, KivInt lo, KivInt hi) {
  os << lo;
  if (lo != hi) os << ".." << hi;
}
}  // namespace

void KivDisplayIntervalDomain(std::ostream& os, KivInt status, KivInt startMin, KivInt startMax, KivInt sizeMin,
                              KivInt sizeMax, KivInt lengthMin, KivInt lengthMax, KivInt endMin, KivInt endMax) {
  os << "[";
  // Absent wins over everything else and hides the ranges. An optional interval with start 0..10,
  // size 5, length 5 and end 5..15 prints as [0..1: 0..10 -- (5)5 --> 5..15].
  if ((status & KivIntervalVarI::Absent) != 0) {
    os << "0]";
    return;
  }
  os << ((status & KivIntervalVarI::Present) != 0 ? "1: " : "0..1: ");
  intervalVarDisplayRange(os, startMin, startMax);
  os << " -- (";
  intervalVarDisplayRange(os, sizeMin, sizeMax);
  os << ")";
  intervalVarDisplayRange(os, lengthMin, lengthMax);
  os << " --> ";
  intervalVarDisplayRange(os, endMin, endMax);
  os << "]";
}

void KivIntervalVarI::display(std::ostream& os) const {
  if (getName() != nullptr)
    os << getName();
  else
    os << "KivIntervalVar(" << getId() << ")";
  // Each getter is chosen for its default, so bounds that were never set print as the open side of
  // their range.
  KivDisplayIntervalDomain(os, status_, getBoundA(StartMin), getBoundBOrMax(StartMax), getBoundAOrZero(SizeMin),
                           getBoundAOrMax(SizeMax), getBoundBOrZero(LengthMin), getBoundBOrMax(LengthMax),
                           getBoundBOrMin(EndMin), getBoundAOrMax(EndMax));
}

// ---- handle ---------------------------------------------------------------------------------------------

KivIntervalVar::KivIntervalVar(const KivEnv& env, const char* name) : KivExtractable(nullptr) {
  KivEnvI* e = env.getImpl();
  // Checked first, because the allocation below already uses the environment.
  if (e == nullptr) throw KivEmptyHandleException();
  auto* interval = new (e) KivIntervalVarI(e);
  interval->storeName(name);
  // An interval made through the handle starts out present; setOptional() must be called to let it
  // be left out.
  interval->setPresent();
  impl_ = interval;
}
