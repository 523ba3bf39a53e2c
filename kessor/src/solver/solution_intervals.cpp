// Interval variables and cumul atoms in the CP solver's solutions: the accessors of the solver
// handle (start, end, length, size and presence of the engine interval an interval variable became)
// and the solution operations of interval variables and cumul atoms, what storing a solution reads
// from the engine object and restoring writes back into it.
#include "kiv/env_id_table.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/saved_schedule.h"
#include "solution_support.h"
#include "zovp/convert/converter.h"
#include "zovp/la/la_codes.h"
#include "zovp/la/la_object.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/solver/solver.h"

// Connects modelling intervals and cumul atoms to the engine objects they were converted into, and
// copies their domains between engine and saved solution. Lookups come in two forms: the find form
// returns null when no engine object of the right kind exists, the get form turns that null into
// NotExtractedException. The handle's accessors and the store and restore operations use the get
// form, so they stop at an object without an engine counterpart. The operations are wrapped in
// plug-ins, which makeScheduler files in the environment when it has to prepare the scheduler
// itself.
ZovsIntervalVarI* KivCPI::findEngineInterval(const KivExtractableI* interval) {
  return zov_solution::convertedObject<ZovsIntervalVarI>(this, interval, ZovLaType_IntervalVar);
}

ZovsIntervalVarI* KivCPI::getEngineInterval(const KivExtractableI* interval) {
  ZovsIntervalVarI* engine = findEngineInterval(interval);
  if (!engine) throw KivAlgorithm::NotExtractedException(this, const_cast<KivExtractableI*>(interval));
  return engine;
}

// Null comes back in each failing case: no linear object, an op code other than the cumul atom's,
// no conversion record, or a record of another type. The converter is consulted only after the op
// code has matched.
ZovsDemandI* KivCPI::findEngineAtom(const KivExtractableI* atom) {
  ZovLaObject* la = getLaObject(atom);
  const ZovLaCPConverter::Conversion* record =
      la && la->getOpCode() == ZovLaOp_VarCumulAtom ? converter_->getConversion(la) : nullptr;
  // The record's type is what justifies the static_cast; a record of another type must not be read
  // as a demand.
  return record && record->type == ZovLaType_CumulAtom ? static_cast<ZovsDemandI*>(record->getPointer()) : nullptr;
}

ZovsDemandI* KivCPI::getEngineAtom(const KivExtractableI* atom) {
  ZovsDemandI* demand = findEngineAtom(atom);
  if (!demand) throw KivAlgorithm::NotExtractedException(this, const_cast<KivExtractableI*>(atom));
  return demand;
}

// The modelling objects are this solver's extracted ones, or those a parallel worker adopted from
// its master (its own environment holds none).
void KivCPI::linkEngineAtoms() {
  // The converter has to be tested here because findEngineAtom dereferences it without a test of
  // its own.
  if (!converter_ || !converter_->getScheduler()) return;
  for (KivExtractableI* e : getModelObjects()) {
    auto* atom = dynamic_cast<KivCumulAtomI*>(e);
    if (!atom) continue;
    // Only an empty back link is filled, so a repeated call leaves earlier links as they are.
    // Atoms that became no demand are passed over without an exception.
    if (ZovsDemandI* demand = findEngineAtom(atom); demand && !demand->getModelObject()) demand->setModelObject(atom);
  }
}

// ---------------------------------------------------------------------------------------------
// Accessors of the handle: an empty interval handle is refused with the accessor's signature.

namespace {
const KivIntervalVarI* checkedInterval(const KivIntervalVar& ti, const char* signature) {
  if (!ti.getImpl()) throw KivCP::EmptyHandle(signature);
  return ti.getImpl();
}

// A time value exists once the interval is decided: an absent interval has none, one whose presence
// is still open is not instantiated whatever its window; a present one answers through the engine's
// getter, which refuses a window that is not fixed.
template <std::int64_t (ZovsIntervalVarI::*Read)() const>
KivInt intervalTime(KivCPI* solver, const KivIntervalVar& ti, const char* signature, const char* operation) {
  // The handle is checked while the argument is evaluated, so an empty one raises EmptyHandle
  // before any engine lookup takes place.
  ZovsIntervalVarI* v = solver->getEngineInterval(checkedInterval(ti, signature));
  // Absence has to be tested before presence: an absent interval is not present either, and with
  // the tests swapped it would be reported as not instantiated.
  if (v->isAbsent())
    KivsAbsentTIException("Interval is absent", v, ZovsDisplayInterval, "kivsolver", operation, __LINE__).raise();
  if (!v->isPresent())
    KivsNotInstantiatedTIException("Interval is not instantiated", v, ZovsDisplayInterval, "kivsolver", operation,
                                   __LINE__)
        .raise();
  return (v->*Read)();
}
}  // namespace

KivInt KivCP::_getStart(const KivIntervalVar& ti) const {
  return intervalTime<&ZovsIntervalVarI::getStartTime>(checked(), ti, "KivCP::_getStart(const KivIntervalVar ti) const",
                                                       "KivCP::_getStart");
}
KivInt KivCP::_getEnd(const KivIntervalVar& ti) const {
  return intervalTime<&ZovsIntervalVarI::getEndTime>(checked(), ti, "KivCP::_getEnd(const KivIntervalVar ti) const",
                                                     "KivCP::_getEnd");
}
KivInt KivCP::_getLength(const KivIntervalVar& ti) const {
  return intervalTime<&ZovsIntervalVarI::getLength>(checked(), ti, "KivCP::_getLength(const KivIntervalVar ti) const",
                                                    "KivCP::_getLength");
}
KivInt KivCP::_getSize(const KivIntervalVar& ti) const {
  return intervalTime<&ZovsIntervalVarI::getSize>(checked(), ti, "KivCP::_getSize(const KivIntervalVar ti) const",
                                                  "KivCP::_getSize");
}
// Does not throw while presence is still open; this accessor and _isAbsent then both return false.
// A false result here therefore does not mean that the interval is absent.
bool KivCP::_isPresent(const KivIntervalVar& ti) const {
  KivCPI* solver = checked();
  return solver->getEngineInterval(checkedInterval(ti, "KivCP::_isPresent(const KivIntervalVar ti) const"))
      ->isPresent();
}
bool KivCP::_isAbsent(const KivIntervalVar& ti) const {
  KivCPI* solver = checked();
  return solver->getEngineInterval(checkedInterval(ti, "KivCP::_isAbsent(const KivIntervalVar ti) const"))->isAbsent();
}

// ---------------------------------------------------------------------------------------------
// Solution operations of interval variables

namespace {
using zov_solution::handles;

// The cause codes of the engine setters a restore calls, and its origin code.
enum RestoreCause : std::int32_t {
  StartMinCause = 4,
  StartMaxCause = 5,
  EndMinCause = 6,
  EndMaxCause = 7,
  LengthMinCause = 8,
  LengthMaxCause = 9,
  PresenceCause = 10,
  SizeMinCause = 11,
  SizeMaxCause = 12,
  HeightMinCause = 13,
  HeightMaxCause = 14
};
constexpr std::int32_t RestoreOrigin = 4;

// One part of the window: its mask bit, the saved and engine bounds, and the engine's setters.
struct WindowPart {
  KivInt bit;
  KivInt (KivSavedIntervalI::*savedMin)() const;
  KivInt (KivSavedIntervalI::*savedMax)() const;
  std::int64_t (ZovsIntervalVarI::*engineMin)() const;
  std::int64_t (ZovsIntervalVarI::*engineMax)() const;
  void (ZovsIntervalVarI::*setMin)(std::int64_t, std::int32_t, std::int32_t);
  void (ZovsIntervalVarI::*setMax)(std::int64_t, std::int32_t, std::int32_t);
  std::int32_t minCause, maxCause;
  // When true, a saved bound is passed on only if it lies strictly inside the engine's current
  // one. When false, both setters are called even if the bounds are equal or wider.
  bool onlyTighter;  // the size is set to the saved bounds as they are
};

// Restore walks the rows in this order: start, end, length, size. Each row must pair getters,
// setters and causes of the same part, since the loop applies them without knowing which part it
// handles.
const WindowPart WindowParts[] = {
    {KivSavedIntervalI::StartBit, &KivSavedIntervalI::getStartMin, &KivSavedIntervalI::getStartMax,
     &ZovsIntervalVarI::getStartMin, &ZovsIntervalVarI::getStartMax, &ZovsIntervalVarI::setStartMin,
     &ZovsIntervalVarI::setStartMax, StartMinCause, StartMaxCause, true},
    {KivSavedIntervalI::EndBit, &KivSavedIntervalI::getEndMin, &KivSavedIntervalI::getEndMax,
     &ZovsIntervalVarI::getEndMin, &ZovsIntervalVarI::getEndMax, &ZovsIntervalVarI::setEndMin,
     &ZovsIntervalVarI::setEndMax, EndMinCause, EndMaxCause, true},
    {KivSavedIntervalI::LengthBit, &KivSavedIntervalI::getLengthMin, &KivSavedIntervalI::getLengthMax,
     &ZovsIntervalVarI::getLengthMin, &ZovsIntervalVarI::getLengthMax, &ZovsIntervalVarI::setLengthMin,
     &ZovsIntervalVarI::setLengthMax, LengthMinCause, LengthMaxCause, true},
    {KivSavedIntervalI::SizeBit, &KivSavedIntervalI::getSizeMin, &KivSavedIntervalI::getSizeMax,
     &ZovsIntervalVarI::getSizeMin, &ZovsIntervalVarI::getSizeMax, &ZovsIntervalVarI::setSizeMin,
     &ZovsIntervalVarI::setSizeMax, SizeMinCause, SizeMaxCause, false},
};

// Registered under the type index of KivIntervalVarI. Each operation first checks the element's
// class and hands an element that is not a KivSavedIntervalI back to that element's own method.
class IntervalVarOperations final : public KivSolutionOperationsI {
public:
  explicit IntervalVarOperations(KivGenAlloc* allocator, std::uint32_t flags = 0)
      : KivSolutionOperationsI(allocator, KivIntervalVarI::GetTypeIndex(), flags) {}
  // The copy is created in the allocator passed in, which may differ from this object's, and takes
  // over the flags.
  KivSolutionOperationsI* makeClone(KivGenAlloc* allocator) const override {
    return new (allocator) IntervalVarOperations(allocator, flags_);
  }
  // An absent interval keeps the whole time line as its window.
  void store(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    auto* saved = dynamic_cast<KivSavedIntervalI*>(element);
    if (!saved) return element->store(algorithm);
    // Has to precede getEngineInterval, which throws for an interval without an engine object;
    // when it answers false, store ends without writing to the element.
    if (!handles(this, algorithm, element, StoreUnextracted)) return;
    ZovsIntervalVarI* v = static_cast<KivCPI*>(algorithm)->getEngineInterval(saved->getInterval());
    if (v->isAbsent()) {
      saved->setAbsent();
      // Every bound is overwritten here, so no window from an earlier store remains beside the
      // absent status.
      saved->setStartMin(KivIntervalMin);
      saved->setStartMax(KivIntervalMax);
      saved->setEndMin(KivIntervalMin);
      saved->setEndMax(KivIntervalMax);
      saved->setLength(0, KivIntervalMax);
      saved->setSize(0, KivIntervalMax);
      return;
    }
    // Open presence is no error here, unlike in the time accessors: it is saved as Undetermined,
    // and the bounds below are saved as ranges that need not be fixed.
    saved->setStatus(v->isPresent() ? KivSavedIntervalI::Present : KivSavedIntervalI::Undetermined);
    saved->setStartMin(v->getStartMin());
    saved->setStartMax(v->getStartMax());
    saved->setEndMin(v->getEndMin());
    saved->setEndMax(v->getEndMax());
    saved->setLength(v->getLengthMin(), v->getLengthMax());
    saved->setSize(v->getSizeMin(), v->getSizeMax());
  }
  // The parts of the restore mask, presence first; no bound is set once the interval is absent.
  void restore(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    auto* saved = dynamic_cast<KivSavedIntervalI*>(element);
    if (!saved) return element->restore(algorithm);
    if (!handles(this, algorithm, element, RestoreUnextracted)) return;
    ZovsIntervalVarI* v = static_cast<KivCPI*>(algorithm)->getEngineInterval(saved->getInterval());
    KivInt mask = saved->getMask();
    // A saved status of Undetermined matches neither test, so the engine's presence is left as it
    // is.
    if ((mask & KivSavedIntervalI::PresenceBit) != 0) {
      if (saved->getStatus() == KivSavedIntervalI::Present) v->setPresence(true, PresenceCause, RestoreOrigin);
      if (saved->getStatus() == KivSavedIntervalI::Absent) v->setPresence(false, PresenceCause, RestoreOrigin);
    }
    // Independent of the mask: a saved absent interval restores no bounds even when the presence
    // bit is off, because its stored window is only the whole time line.
    if (saved->getStatus() == KivSavedIntervalI::Absent) return;
    for (const WindowPart& part : WindowParts) {
      if ((mask & part.bit) == 0) continue;
      KivInt min = (saved->*part.savedMin)(), max = (saved->*part.savedMax)();
      // With an engine start of 0..100 and a saved start of 20..100, 20 > 0 calls setStartMin(20),
      // while 100 < 100 fails and setStartMax is not called. Absence is asked again before each
      // setter, so an interval that became absent during this restore receives no further bound.
      if (!v->isAbsent() && (!part.onlyTighter || min > (v->*part.engineMin)()))
        (v->*part.setMin)(min, part.minCause, RestoreOrigin);
      if (!v->isAbsent() && (!part.onlyTighter || max < (v->*part.engineMax)()))
        (v->*part.setMax)(max, part.maxCause, RestoreOrigin);
    }
  }
  // Accepts a saved interval without comparing its window or presence with the engine.
  bool isFeasible(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    auto* saved = dynamic_cast<KivSavedIntervalI*>(element);
    if (!saved) return element->isFeasible(algorithm);
    return true;
  }
};

// A cumul atom's height range: an atom with fixed bounds keeps its own, any other the range of the
// demand it became.
class CumulAtomOperations final : public KivSolutionOperationsI {
public:
  explicit CumulAtomOperations(KivGenAlloc* allocator, std::uint32_t flags = 0)
      : KivSolutionOperationsI(allocator, KivCumulAtomI::GetTypeIndex(), flags) {}
  KivSolutionOperationsI* makeClone(KivGenAlloc* allocator) const override {
    return new (allocator) CumulAtomOperations(allocator, flags_);
  }
  void store(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    auto* saved = dynamic_cast<KivSavedAtomI*>(element);
    if (!saved) return element->store(algorithm);
    if (!handles(this, algorithm, element, StoreUnextracted)) return;
    // The cast is unchecked and relies on these operations being registered for the cumul atom
    // type.
    const auto* atom = static_cast<const KivCumulAtomI*>(saved->getExtractable());
    // Returns before the engine lookup, so an atom with fixed bounds can be stored even if it has
    // no demand.
    if (atom->isFixed()) return saved->setValue(atom->getHeightMin(), atom->getHeightMax());
    const ZovsDemandI* d = static_cast<KivCPI*>(algorithm)->getEngineAtom(atom);
    saved->setValue(d->getValueMin(), d->getValueMax());
  }
  // Each bound only when tighter, and only while the demand still counts.
  void restore(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    auto* saved = dynamic_cast<KivSavedAtomI*>(element);
    if (!saved) return element->restore(algorithm);
    if (!handles(this, algorithm, element, RestoreUnextracted)) return;
    const auto* atom = static_cast<const KivCumulAtomI*>(saved->getExtractable());
    // Both cases leave before getEngineAtom, so neither can raise NotExtractedException.
    if (atom->isFixed() || (saved->getMask() & KivSavedAtomI::ValueBit) == 0) return;
    ZovsDemandI* d = static_cast<KivCPI*>(algorithm)->getEngineAtom(atom);
    // With a saved height of 2..5 and a demand of 0..5, only setValueMin(2) is called. The null
    // test is repeated for the maximum because setting the minimum comes in between.
    if (!d->isNull() && saved->getValueMin() > d->getValueMin())
      d->setValueMin(saved->getValueMin(), HeightMinCause, RestoreOrigin);
    if (!d->isNull() && saved->getValueMax() < d->getValueMax())
      d->setValueMax(saved->getValueMax(), HeightMaxCause, RestoreOrigin);
  }
  bool isFeasible(KivAlgorithmI* algorithm, KivSolutionElementI* element) override {
    auto* saved = dynamic_cast<KivSavedAtomI*>(element);
    if (!saved) return element->isFeasible(algorithm);
    return true;
  }
};
}  // namespace

class KivSolutionOperationsAddonKivCPKivCumulAtom final : public KivSolutionManagerPlugIn {
  KIV_RTTI_DECLARE(KivSolutionOperationsAddonKivCPKivCumulAtom)
public:
  explicit KivSolutionOperationsAddonKivCPKivCumulAtom(KivEnvI* env) : KivSolutionManagerPlugIn(env) {
    // The operations are allocated from the environment's allocator and handed to the base class;
    // the defaulted destructor adds no release of its own.
    setOperations(new (env->getAllocator()) CumulAtomOperations(env->getAllocator()));
  }
  ~KivSolutionOperationsAddonKivCPKivCumulAtom() override = default;
};
KIV_RTTI_DEFINE(KivSolutionOperationsAddonKivCPKivCumulAtom, KivSolutionManagerPlugIn)

class KivSolutionOperationsAddonKivCPKivIntervalVar final : public KivSolutionManagerPlugIn {
  KIV_RTTI_DECLARE(KivSolutionOperationsAddonKivCPKivIntervalVar)
public:
  explicit KivSolutionOperationsAddonKivCPKivIntervalVar(KivEnvI* env) : KivSolutionManagerPlugIn(env) {
    setOperations(new (env->getAllocator()) IntervalVarOperations(env->getAllocator()));
  }
  ~KivSolutionOperationsAddonKivCPKivIntervalVar() override = default;
};
KIV_RTTI_DEFINE(KivSolutionOperationsAddonKivCPKivIntervalVar, KivSolutionManagerPlugIn)

void KivCPI::installSchedulingSolutionOperations() {
  // The schedule, sequence and state function plug-ins are defined in another source file, so they
  // are filed through these functions, while the two classes above can be named directly.
  zov_solution::fileScheduleOperations(env_);
  zov_solution::fileOnce<KivSolutionOperationsAddonKivCPKivIntervalVar>(env_);
  zov_solution::fileSequenceOperations(env_);
  zov_solution::fileOnce<KivSolutionOperationsAddonKivCPKivCumulAtom>(env_);
  zov_solution::fileStateFunctionOperations(env_);
}

// Needs a converter, which is dereferenced at once. Repeated calls return the existing scheduler
// and skip the installation, so store and restore operations can call this each time they need the
// scheduler.
ZovsSchedulerI* KivCPI::makeScheduler() {
  ZovsSchedulerI* scheduler = converter_->getScheduler();
  if (scheduler) return scheduler;
  scheduler = converter_->prepareScheduler();
  // Reached only after prepareScheduler has returned; if that throws, no operations are filed by
  // this call.
  installSchedulingSolutionOperations();
  return scheduler;
}
