/*
 * Turns engine numbers into readable text and gives the scheduler's exception classes their
 * out-of-line members. A value close to an engine limit is written as the limit's name plus or
 * minus an offset, which keeps huge numbers legible in messages. The raise members throw a copy of
 * the object under its own class, so a handler for exactly that class catches it. The print
 * members build a message from whichever parts were supplied, and the overflow message goes
 * through the symbolic printing for its four numbers.
 */
#include "zovp/sched/sched_exceptions.h"

#include <ostream>

#include "kiv/extractable.h"
#include "zovp/sched/containers.h"

// The named window at a limit covers 1000 values: ZovsTimeMax - 3 prints as KivIntervalMax-3,
// ZovsTimeMin + 2 as KivIntervalMin+2, and the limit itself prints without an offset. Anything
// between the windows prints as plain digits.
void ZovsPrintSymbolic(std::ostream& os, std::int64_t v) {
  if (v <= ZovsIntMin + 999) {
    os << "KivIntMin";
    if (v != ZovsIntMin) os << "+" << (v - ZovsIntMin);
  } else if (v >= ZovsTimeMin && v <= ZovsTimeMin + 999) {
    os << "KivIntervalMin";
    if (v != ZovsTimeMin) os << "+" << (v - ZovsTimeMin);
  } else if (v >= ZovsTimeMax - 999 && v <= ZovsTimeMax) {
    os << "KivIntervalMax";
    if (v != ZovsTimeMax) os << "-" << (ZovsTimeMax - v);
  } else if (v >= ZovsIntMax - 999) {
    os << "KivIntMax";
    if (v != ZovsIntMax) os << "-" << (ZovsIntMax - v);
  } else {
    os << v;
  }
}

// Only the two maxima have windows here, so small values such as 5 print as digits.
void ZovsPrintUnsignedSymbolic(std::ostream& os, std::uint64_t v) {
  constexpr auto intervalMax = static_cast<std::uint64_t>(ZovsTimeMax);
  constexpr auto intMax = static_cast<std::uint64_t>(ZovsIntMax);
  if (v >= intervalMax - 999 && v <= intervalMax) {
    os << "KivIntervalMax";
    if (v != intervalMax) os << "-" << (intervalMax - v);
  } else if (v >= intMax - 999 && v <= intMax) {
    os << "KivIntMax";
    if (v != intMax) os << "-" << (intMax - v);
  } else {
    os << v;
  }
}

// Equal ends collapse to one value: 4 and 4 print as 4, while 4 and 9 print as 4..9.
void ZovsPrintSymbolicRange(std::ostream& os, std::int64_t lo, std::int64_t hi) {
  ZovsPrintSymbolic(os, lo);
  if (hi == lo) return;
  os << "..";
  ZovsPrintSymbolic(os, hi);
}

void ZovsPrintUnsignedSymbolicRange(std::ostream& os, std::uint64_t lo, std::uint64_t hi) {
  ZovsPrintUnsignedSymbolic(os, lo);
  if (hi == lo) return;
  os << "..";
  ZovsPrintUnsignedSymbolic(os, hi);
}

KivEngineException::~KivEngineException() = default;
// The throw names the static type, so a derived class needs a raise of its own or the copy would
// be sliced down to this class.
void KivEngineException::raise() const { throw KivEngineException(*this); }

KivPropagationException::~KivPropagationException() = default;
void KivPropagationException::raise() const { throw KivPropagationException(*this); }

KivInvalidParameterException::~KivInvalidParameterException() = default;
void KivInvalidParameterException::raise() const { throw KivInvalidParameterException(*this); }

KivsNotInstantiated::~KivsNotInstantiated() = default;
// The modelling object wins over the engine object, and the engine object is printed only when a
// display function came with it.
void KivsNotInstantiated::print(std::ostream& os) const {
  if (text_) os << text_;
  if (object_) {
    os << ": " << *object_;
  } else if (engineObject_ && display_) {
    os << ": ";
    display_(os, engineObject_);
  }
}

KivsObjectValueException::~KivsObjectValueException() = default;
// The value is printed even when the text and the object are missing.
void KivsObjectValueException::print(std::ostream& os) const {
  if (text_) os << text_;
  if (object_ && display_) {
    os << ": ";
    display_(os, object_);
  }
  os << ": " << value_;
}

KivsResourceSettingException::~KivsResourceSettingException() = default;
void KivsResourceSettingException::print(std::ostream& os) const {
  if (text_) os << text_;
  if (demand_ && displayDemand_) {
    os << ": ";
    displayDemand_(os, demand_);
  }
  if (resource_ && displayResource_) {
    os << ": ";
    displayResource_(os, resource_);
  }
}

KivsFunctionOverflow::~KivsFunctionOverflow() = default;
void KivsFunctionOverflow::raise() const { throw KivsFunctionOverflow(*this); }
// Both ends are written even when they are equal, unlike in ZovsPrintSymbolicRange.
void KivsFunctionOverflow::print(std::ostream& os) const {
  os << "A cumul function f(x) in [";
  ZovsPrintSymbolic(os, lo_);
  os << "..";
  ZovsPrintSymbolic(os, hi_);
  os << "] overflows for x in [";
  ZovsPrintSymbolic(os, from_);
  os << "..";
  ZovsPrintSymbolic(os, to_);
  os << "]";
}

// The expansion ends with a function body, so the uses below take no semicolon.
#define ZOV_DEFINE_SCHED_EXCEPTION(Class) \
  Class::~Class() = default;              \
  void Class::raise() const { throw Class(*this); }
ZOV_DEFINE_SCHED_EXCEPTION(KivsNotInstantiatedTIException)
ZOV_DEFINE_SCHED_EXCEPTION(KivsNotInstantiatedAtom)
ZOV_DEFINE_SCHED_EXCEPTION(KivsNotInstantiatedCumul)
ZOV_DEFINE_SCHED_EXCEPTION(KivsNotSwitchableException)
ZOV_DEFINE_SCHED_EXCEPTION(KivsAbsentTIException)
ZOV_DEFINE_SCHED_EXCEPTION(KivsForbiddenAtProcessingVar)
ZOV_DEFINE_SCHED_EXCEPTION(KivsAtomAccessor)
ZOV_DEFINE_SCHED_EXCEPTION(KivsAtomAccessorValue)
ZOV_DEFINE_SCHED_EXCEPTION(KivsAtomSegment)
ZOV_DEFINE_SCHED_EXCEPTION(KivsAtomSegmentValue)
ZOV_DEFINE_SCHED_EXCEPTION(KivsFunctionAccessor)
ZOV_DEFINE_SCHED_EXCEPTION(KivsDemandResourceSetting)
ZOV_DEFINE_SCHED_EXCEPTION(KivsDemandResourceSgnSetting)
ZOV_DEFINE_SCHED_EXCEPTION(KivsConstDemandResourceSetting)
ZOV_DEFINE_SCHED_EXCEPTION(KivsConstDemandResourceSgnSetting)
