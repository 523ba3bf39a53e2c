#include "zovp/sched/interval_exprs.h"

#include <ostream>

#include "zovp/kernel/word_stack.h"
#include "zovp/sched/interval_var.h"

namespace {

// The bounds of one attribute of an interval and the setters that narrow them, by kind.
struct Attribute {
  const char* label;
  std::int64_t (ZovsIntervalVarI::*min)() const;
  std::int64_t (ZovsIntervalVarI::*max)() const;
  void (ZovsIntervalVarI::*setMin)(std::int64_t, std::int32_t, std::int32_t);
  void (ZovsIntervalVarI::*setMax)(std::int64_t, std::int32_t, std::int32_t);
  std::int32_t minCode;
  std::int32_t maxCode;
  // The size setters compare with the current bounds themselves.
  bool setsAlways;
};

constexpr Attribute Attributes[] = {
    {"Start", &ZovsIntervalVarI::getStartMin, &ZovsIntervalVarI::getStartMax, &ZovsIntervalVarI::setStartMin,
     &ZovsIntervalVarI::setStartMax, 4, 5, false},
    {"End", &ZovsIntervalVarI::getEndMin, &ZovsIntervalVarI::getEndMax, &ZovsIntervalVarI::setEndMin,
     &ZovsIntervalVarI::setEndMax, 6, 7, false},
    {"Length", &ZovsIntervalVarI::getLengthMin, &ZovsIntervalVarI::getLengthMax, &ZovsIntervalVarI::setLengthMin,
     &ZovsIntervalVarI::setLengthMax, 8, 9, false},
    {"Size", &ZovsIntervalVarI::getSizeMin, &ZovsIntervalVarI::getSizeMax, &ZovsIntervalVarI::setSizeMin,
     &ZovsIntervalVarI::setSizeMax, 11, 12, true},
};

constexpr std::int32_t PresenceCode = 10;

void writeItem(std::ostream& os, const ZovsIntervalVarI* interval) {
  if (interval->getName())
    os << interval->getName();
  else
    interval->display(os);
}

// x mod m in [0, m - 1].
std::int64_t residue(std::int64_t x, std::int64_t m) {
  std::int64_t r = x % m;
  return r < 0 ? r + m : r;
}

template <class T, class... Args>
T* onHeap(ZovManagerI* manager, Args... args) {
  return new (ZovManagerAlloc(sizeof(T), manager)) T(args...);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Attribute expressions

ZovsIntervalVarIntExpI::ZovsIntervalVarIntExpI(ZovsIntervalVarI* interval)
    : ZovRealIntExpI(interval->getManager()), interval_(interval) {}

void ZovsIntervalVarIntExpI::whenEvent(ZovKSRDemonI* demon) {
  interval_->whenStatus(demon);
  interval_->whenBounds(demon);
}

void ZovsIntervalVarIntExpI::displayWith(std::ostream& os, const char* label, const std::int64_t* absentValue) const {
  os << (getName() ? getName() : "ZovIntExp") << "[" << label;
  if (absentValue) os << "(" << *absentValue << ")";
  os << ":";
  writeItem(os, interval_);
  os << "]";
}

template <int Kind>
std::int64_t ZovsIntervalAttributeExpI<Kind>::getMin() const {
  if (interval_->isAbsent()) return absentValue_;
  std::int64_t q = (interval_->*Attributes[Kind].min)();
  return interval_->isPresent() ? q : std::min(q, absentValue_);
}

template <int Kind>
std::int64_t ZovsIntervalAttributeExpI<Kind>::getMax() const {
  if (interval_->isAbsent()) return absentValue_;
  std::int64_t q = (interval_->*Attributes[Kind].max)();
  return interval_->isPresent() ? q : std::max(q, absentValue_);
}

template <int Kind>
void ZovsIntervalAttributeExpI<Kind>::setRange(std::int64_t lo, std::int64_t hi) {
  const Attribute& a = Attributes[Kind];
  if (hi < lo) interval_->failWithCause(a.minCode, ZovsExprOrigin);
  if (!interval_->isPresent() && (absentValue_ < lo || absentValue_ > hi))
    interval_->setPresence(true, PresenceCode, ZovsExprOrigin);
  if (interval_->isAbsent()) return;
  if (a.setsAlways || (interval_->*a.min)() < lo) (interval_->*a.setMin)(lo, a.minCode, ZovsExprOrigin);
  if (!interval_->isAbsent() && (a.setsAlways || hi < (interval_->*a.max)()))
    (interval_->*a.setMax)(hi, a.maxCode, ZovsExprOrigin);
}

template <int Kind>
void ZovsIntervalAttributeExpI<Kind>::whenEvent(ZovKSRDemonI* demon) {
  if constexpr (Kind == 3) {
    interval_->whenStatus(demon);
    interval_->whenSize(demon);
  } else {
    ZovsIntervalVarIntExpI::whenEvent(demon);
  }
}

template <int Kind>
void ZovsIntervalAttributeExpI<Kind>::display(std::ostream& os) const {
  displayWith(os, Attributes[Kind].label, &absentValue_);
}

template class ZovsIntervalAttributeExpI<0>;
template class ZovsIntervalAttributeExpI<1>;
template class ZovsIntervalAttributeExpI<2>;
template class ZovsIntervalAttributeExpI<3>;

// ---------------------------------------------------------------------------------------------
// Presence

std::int64_t ZovsExecutionStatusExpI::getMin() const { return interval_->isPresent() ? 1 : 0; }
std::int64_t ZovsExecutionStatusExpI::getMax() const { return interval_->isAbsent() ? 0 : 1; }

void ZovsExecutionStatusExpI::setRange(std::int64_t lo, std::int64_t hi) {
  if (lo > 1 || hi < 0) interval_->failWithCause(PresenceCode, ZovsExprOrigin);
  if (lo <= 0 && hi >= 1) return;
  interval_->setPresence(lo > 0, PresenceCode, ZovsExprOrigin);
}

void ZovsExecutionStatusExpI::display(std::ostream& os) const { displayWith(os, "Execution", nullptr); }

// ---------------------------------------------------------------------------------------------
// Modulo expressions

template <int Kind>
ZovsIntervalModuloExprI<Kind>::ZovsIntervalModuloExprI(ZovsIntervalVarI* interval, std::int64_t modulus,
                                                       std::int64_t absentValue)
    : ZovRealIntExpI(interval->getManager()), interval_(interval), modulus_(modulus), absentValue_(absentValue) {}

template <int Kind>
std::int64_t ZovsIntervalModuloExprI<Kind>::getMin() const {
  if (interval_->isAbsent()) return absentValue_;
  std::int64_t a = (interval_->*Attributes[Kind].min)();
  std::int64_t b = (interval_->*Attributes[Kind].max)();
  std::int64_t value = 0;
  if (b - a < modulus_ && residue(a, modulus_) <= residue(b, modulus_)) value = residue(a, modulus_);
  return interval_->isPresent() ? value : std::min(value, absentValue_);
}

template <int Kind>
std::int64_t ZovsIntervalModuloExprI<Kind>::getMax() const {
  if (interval_->isAbsent()) return absentValue_;
  std::int64_t a = (interval_->*Attributes[Kind].min)();
  std::int64_t b = (interval_->*Attributes[Kind].max)();
  std::int64_t value = modulus_ - 1;
  if (b - a < modulus_ && residue(a, modulus_) <= residue(b, modulus_)) value = residue(b, modulus_);
  return interval_->isPresent() ? value : std::max(value, absentValue_);
}

template <int Kind>
void ZovsIntervalModuloExprI<Kind>::setRange(std::int64_t lo, std::int64_t hi) {
  const Attribute& at = Attributes[Kind];
  std::int64_t m = modulus_;
  std::int64_t c = std::min(hi, m - 1);
  std::int64_t d = std::max<std::int64_t>(lo, 0);
  if (c < d) manager_->fail();
  if (absentValue_ < d || absentValue_ > c) interval_->setPresence(true, PresenceCode, ZovsModuloOrigin);
  if (interval_->isAbsent()) return;
  std::int64_t b = (interval_->*at.max)();
  std::int64_t l = residue(b, m);
  std::int64_t newMax = b;
  if (l > c)
    newMax = b - l + c;
  else if (l < d)
    newMax = b - m - l + c;
  if (at.setsAlways || newMax < b) (interval_->*at.setMax)(newMax, at.maxCode, ZovsModuloOrigin);
  if (interval_->isAbsent()) return;
  std::int64_t a = (interval_->*at.min)();
  std::int64_t o = residue(a, m);
  std::int64_t newMin = a;
  if (o < d)
    newMin = a - o + d;
  else if (o > c)
    newMin = a - o + m + d;
  if (at.setsAlways || newMin > a) (interval_->*at.setMin)(newMin, at.minCode, ZovsModuloOrigin);
}

template <int Kind>
void ZovsIntervalModuloExprI<Kind>::whenEvent(ZovKSRDemonI* demon) {
  interval_->whenStatus(demon);
  if constexpr (Kind == 3)
    interval_->whenSize(demon);
  else
    interval_->whenBounds(demon);
}

template <int Kind>
void ZovsIntervalModuloExprI<Kind>::display(std::ostream& os) const {
  os << "ZovsIntervalVar" << Attributes[Kind].label << "ModuloConstExprI("
     << "(intervalVar, " << modulus_ << ", " << absentValue_ << ")";
}

template class ZovsIntervalModuloExprI<0>;
template class ZovsIntervalModuloExprI<1>;
template class ZovsIntervalModuloExprI<2>;
template class ZovsIntervalModuloExprI<3>;

namespace {
template <class T>
ZovRealIntExpI* makeModulo(ZovsIntervalVarI* interval, std::int64_t modulus, std::int64_t absentValue) {
  return onHeap<T>(interval->getManager(), interval, modulus, absentValue);
}
template <class T>
ZovsIntervalVarIntExpI* makeAttribute(ZovsIntervalVarI* interval, std::int64_t absentValue) {
  return onHeap<T>(interval->getManager(), interval, absentValue);
}
}  // namespace

ZovRealIntExpI* ZovsMakeIntervalModuloExpr(int kind, ZovsIntervalVarI* interval, std::int64_t modulus,
                                           std::int64_t absentValue) {
  using Maker = ZovRealIntExpI* (*)(ZovsIntervalVarI*, std::int64_t, std::int64_t);
  static constexpr Maker Makers[] = {makeModulo<ZovsIntervalModuloExprI<0>>, makeModulo<ZovsIntervalModuloExprI<1>>,
                                     makeModulo<ZovsIntervalModuloExprI<2>>, makeModulo<ZovsIntervalModuloExprI<3>>};
  if (kind < 0 || kind > 3) return nullptr;
  return Makers[kind](interval, modulus, absentValue);
}

ZovsIntervalVarIntExpI* ZovsMakeIntervalAttributeExpr(int kind, ZovsIntervalVarI* interval, std::int64_t absentValue) {
  using Maker = ZovsIntervalVarIntExpI* (*)(ZovsIntervalVarI*, std::int64_t);
  static constexpr Maker Makers[] = {makeAttribute<ZovsStartExpI>, makeAttribute<ZovsEndExpI>,
                                     makeAttribute<ZovsLengthExpI>, makeAttribute<ZovsSizeExpI>};
  if (kind < 0 || kind > 3) return nullptr;
  return Makers[kind](interval, absentValue);
}

ZovsExecutionStatusExpI* ZovsMakeExecutionStatusExpr(ZovsIntervalVarI* interval) {
  return onHeap<ZovsExecutionStatusExpI>(interval->getManager(), interval);
}

// ---------------------------------------------------------------------------------------------
// Presence constraints

template <bool Present>
ZovsExecutionConstraintI<Present>::ZovsExecutionConstraintI(ZovsIntervalVarI* interval)
    : ZovKSRConstraintI(interval->getManager()), interval_(interval) {}

template <bool Present>
void ZovsExecutionConstraintI<Present>::propagate() {
  interval_->setPresence(Present, PresenceCode, ZovsExprOrigin);
}

template <bool Present>
void ZovsExecutionConstraintI<Present>::display(std::ostream& os) const {
  os << (Present ? "ZovExecute(" : "ZovNotExecute(");
  writeItem(os, interval_);
  os << ")";
}

template <bool Present>
void ZovsExecutionConstraintI<Present>::metaPostDemon(ZovKSRDemonI* demon) {
  interval_->whenStatus(demon);
}

template <bool Present>
ZovKSRConstraintI* ZovsExecutionConstraintI<Present>::makeOpposite() {
  return onHeap<ZovsExecutionConstraintI<!Present>>(interval_->getManager(), interval_);
}

template <bool Present>
bool ZovsExecutionConstraintI<Present>::isViolated() const {
  return Present ? interval_->isAbsent() : interval_->isPresent();
}

template class ZovsExecutionConstraintI<true>;
template class ZovsExecutionConstraintI<false>;

ZovKSRConstraintI* ZovsMakeExecute(ZovsIntervalVarI* interval, bool present) {
  if (present) return onHeap<ZovsExecuteI>(interval->getManager(), interval);
  return onHeap<ZovsNotExecuteI>(interval->getManager(), interval);
}
