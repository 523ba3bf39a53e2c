/*
 * Presents the start, end, length, size and presence of an interval as integer expressions, adds
 * their residues modulo a constant, and offers constraints that fix the presence. The expressions
 * keep no bounds of their own: reads compute them from the interval's current state, and setRange
 * pushes a narrower range back through the interval's setters. For an attribute or a residue, an
 * absent value stands in when the interval is absent, and a range that excludes this value forces
 * the interval to be present. A setter may turn an optional interval absent, so the absence is
 * tested again between two setters. The factory functions at the end of each group allocate from
 * the interval's manager.
 */
#include "zovp/sched/interval_exprs.h"

#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/word_stack.h"
#include "zovp/sched/interval_var.h"
#include "zovp/vars/domain_int_var.h"

namespace {

// The bounds of one attribute of an interval and the setters that narrow them, by kind: start,
// end, length, size. The size setters compare with the current bounds themselves.
using I = ZovsIntervalVarI;
// The primary template has no definition, so a kind outside 0 to 3 does not compile. The
// expressions below are written once and pick their getters, setters and codes from here.
template <int Kind>
struct AttributeOf;
template <>
struct AttributeOf<0> {
  static constexpr const char* Label = "Start";
  // The codes travel with each change as its cause; MinCode is also the cause reported when
  // setRange receives an empty range.
  static constexpr std::int32_t MinCode = 4, MaxCode = 5;
  // False makes the callers compare with the current bound first and skip a setter call that would
  // tighten nothing.
  static constexpr bool SetsAlways = false;
  static std::int64_t min(const I* i) { return i->getStartMin(); }
  static std::int64_t max(const I* i) { return i->getStartMax(); }
  static void setMin(I* i, std::int64_t v, std::int32_t o) { i->setStartMin(v, MinCode, o); }
  static void setMax(I* i, std::int64_t v, std::int32_t o) { i->setStartMax(v, MaxCode, o); }
};
template <>
struct AttributeOf<1> {
  static constexpr const char* Label = "End";
  static constexpr std::int32_t MinCode = 6, MaxCode = 7;
  static constexpr bool SetsAlways = false;
  static std::int64_t min(const I* i) { return i->getEndMin(); }
  static std::int64_t max(const I* i) { return i->getEndMax(); }
  static void setMin(I* i, std::int64_t v, std::int32_t o) { i->setEndMin(v, MinCode, o); }
  static void setMax(I* i, std::int64_t v, std::int32_t o) { i->setEndMax(v, MaxCode, o); }
};
template <>
struct AttributeOf<2> {
  static constexpr const char* Label = "Length";
  static constexpr std::int32_t MinCode = 8, MaxCode = 9;
  static constexpr bool SetsAlways = false;
  static std::int64_t min(const I* i) { return i->getLengthMin(); }
  static std::int64_t max(const I* i) { return i->getLengthMax(); }
  static void setMin(I* i, std::int64_t v, std::int32_t o) { i->setLengthMin(v, MinCode, o); }
  static void setMax(I* i, std::int64_t v, std::int32_t o) { i->setLengthMax(v, MaxCode, o); }
};
template <>
struct AttributeOf<3> {
  static constexpr const char* Label = "Size";
  static constexpr std::int32_t MinCode = 11, MaxCode = 12;
  static constexpr bool SetsAlways = true;
  static std::int64_t min(const I* i) { return i->getSizeMin(); }
  static std::int64_t max(const I* i) { return i->getSizeMax(); }
  static void setMin(I* i, std::int64_t v, std::int32_t o) { i->setSizeMin(v, MinCode, o); }
  static void setMax(I* i, std::int64_t v, std::int32_t o) { i->setSizeMax(v, MaxCode, o); }
};

// The float evaluations pass the same code, 10, when they force the presence.
constexpr std::int32_t intervalExprsPresenceCode = 10;

void writeItem(std::ostream& os, const ZovsIntervalVarI* interval) {
  if (interval->getName())
    os << interval->getName();
  else
    interval->display(os);
}

// x mod m in [0, m - 1].
std::int64_t residue(std::int64_t x, std::int64_t m) {
  // The C++ remainder takes the sign of x, so a negative one is shifted up: for x = -7 and m = 5
  // it is -2, and the result is 3. m must be positive.
  std::int64_t r = x % m;
  return r < 0 ? r + m : r;
}

// The memory comes from the manager, so nothing here deletes these objects. The arguments are
// passed by value, which suits the pointers and integers used below.
template <class T, class... Args>
T* onHeap(ZovManagerI* manager, Args... args) {
  return new (ZovManagerAlloc(sizeof(T), manager)) T(args...);
}

}  // namespace

// Reads made while an objective is being read do not mark the interval.
void ZovsNoteTimesRead(ZovsIntervalVarI* interval) {
  if (!ZovReadingScope::isObjectiveReading()) interval->noteTimesRead();
}

// ---------------------------------------------------------------------------------------------
// Attribute expressions

ZovsIntervalVarIntExpI::ZovsIntervalVarIntExpI(ZovsIntervalVarI* interval)
    : ZovRealIntExpI(interval->getManager()), interval_(interval) {}

// Both events are needed because the expression's range depends on the bounds and also on whether
// the interval is present or absent.
void ZovsIntervalVarIntExpI::whenEvent(ZovKSRDemonI* demon) {
  interval_->whenStatus(demon);
  interval_->whenBounds(demon);
}

// A null absentValue drops the parenthesised part. With an absent value of 0 and an interval named
// a, an unnamed start expression prints as ZovIntExp[Start(0):a].
void ZovsIntervalVarIntExpI::displayWith(std::ostream& os, const char* label, const std::int64_t* absentValue) const {
  os << (getName() ? getName() : "ZovIntExp") << "[" << label;
  if (absentValue) os << "(" << *absentValue << ")";
  os << ":";
  writeItem(os, interval_);
  os << "]";
}

// While the presence is open, the range must cover both outcomes. With a start in 10 to 20 and an
// absent value of 0, the expression reads 0 to 20; once present it reads 10 to 20, and once absent
// 0 to 0.
template <int Kind>
std::int64_t ZovsIntervalAttributeExpI<Kind>::getMin() const {
  if (interval_->isAbsent()) return absentValue_;
  std::int64_t q = AttributeOf<Kind>::min(interval_);
  return interval_->isPresent() ? q : std::min(q, absentValue_);
}

template <int Kind>
std::int64_t ZovsIntervalAttributeExpI<Kind>::getMax() const {
  if (interval_->isAbsent()) return absentValue_;
  std::int64_t q = AttributeOf<Kind>::max(interval_);
  return interval_->isPresent() ? q : std::max(q, absentValue_);
}

// The absent value is tested first, then the minimum is pushed, then the maximum. With a start in
// 10 to 20, an absent value of 0 and the range 5 to 15, the value 0 is excluded, so the interval
// becomes present; the minimum stays at 10 and the maximum drops to 15.
template <int Kind>
void ZovsIntervalAttributeExpI<Kind>::setRange(std::int64_t lo, std::int64_t hi) {
  using A = AttributeOf<Kind>;
  ZovsIntervalVarI* interval = interval_;
  if (hi < lo) interval->failWithCause(A::MinCode, ZovsExprOrigin);
  if (!interval->isPresent() && (absentValue_ < lo || absentValue_ > hi))
    interval->setPresence(true, intervalExprsPresenceCode, ZovsExprOrigin);
  // An absent interval has no attribute left to narrow.
  if (interval->isAbsent()) return;
  if (A::SetsAlways || A::min(interval) < lo) A::setMin(interval, lo, ZovsExprOrigin);
  // Raising the minimum may have made an optional interval absent, in which case the maximum is
  // left alone. The current maximum is read only now, after that first change.
  if (!interval->isAbsent() && (A::SetsAlways || hi < A::max(interval))) A::setMax(interval, hi, ZovsExprOrigin);
}

template <int Kind>
void ZovsIntervalAttributeExpI<Kind>::whenEvent(ZovKSRDemonI* demon) {
  // The link to the expression's own variable: the variable watches its readers.
  const ZovKSRIntVarI* linked = ZovReadingScope::getLinkedVar();
  // A subscription made by the link itself is no real read of the times, so it does not mark the
  // interval; readers of the linked variable are reported later through noteRead. The type test
  // must come before the cast.
  if (!(linked && ZovIsA<ZovDomainIntVarI>(linked) &&
        static_cast<const ZovDomainIntVarI*>(linked)->getReadWatch() == static_cast<const ZovReadWatchI*>(this)))
    ZovsNoteTimesRead(interval_);
  // Size has an event of its own, so a size expression does not wake on the bounds event.
  if constexpr (Kind == 3) {
    interval_->whenStatus(demon);
    interval_->whenSize(demon);
  } else {
    ZovsIntervalVarIntExpI::whenEvent(demon);
  }
}

template <int Kind>
void ZovsIntervalAttributeExpI<Kind>::display(std::ostream& os) const {
  displayWith(os, AttributeOf<Kind>::Label, &absentValue_);
}

// A reader of the expression's own variable reads the expression, but the link's own subscription.
template <int Kind>
void ZovsIntervalAttributeExpI<Kind>::noteRead(const ZovKSRIntVarI* var) {
  if (ZovReadingScope::getLinkedVar() != var) ZovsNoteTimesRead(interval_);
}

// The member definitions live in this source file, so other units can link only against the kinds
// instantiated here.
template class ZovsIntervalAttributeExpI<0>;
template class ZovsIntervalAttributeExpI<1>;
template class ZovsIntervalAttributeExpI<2>;
template class ZovsIntervalAttributeExpI<3>;

// ---------------------------------------------------------------------------------------------
// Presence

std::int64_t ZovsExecutionStatusExpI::getMin() const { return interval_->isPresent() ? 1 : 0; }
// With getMin this gives 1 to 1 for a present interval, 0 to 0 for an absent one and 0 to 1 while
// undecided.
std::int64_t ZovsExecutionStatusExpI::getMax() const { return interval_->isAbsent() ? 0 : 1; }

void ZovsExecutionStatusExpI::setRange(std::int64_t lo, std::int64_t hi) {
  if (lo > 1 || hi < 0) interval_->failWithCause(intervalExprsPresenceCode, ZovsExprOrigin);
  // Both outcomes are still allowed, so there is nothing to decide.
  if (lo <= 0 && hi >= 1) return;
  // A nonempty range that gets here holds just one of the two outcomes: 1 to 5 asks for presence,
  // -3 to 0 for absence.
  interval_->setPresence(lo > 0, intervalExprsPresenceCode, ZovsExprOrigin);
}

void ZovsExecutionStatusExpI::display(std::ostream& os) const { displayWith(os, "Execution", nullptr); }

// ---------------------------------------------------------------------------------------------
// Modulo expressions

template <int Kind>
ZovsIntervalModuloExprI<Kind>::ZovsIntervalModuloExprI(ZovsIntervalVarI* interval, std::int64_t modulus,
                                                       std::int64_t absentValue)
    : ZovRealIntExpI(interval->getManager()), interval_(interval), modulus_(modulus), absentValue_(absentValue) {}

// The residues of the two ends bound the result only when the range stays inside one period. With
// modulus 10, 12 to 17 gives 2 to 7, but 17 to 22 crosses 20, its end residues are 7 and 2, and
// the result falls back to 0 to 9.
template <int Kind>
std::int64_t ZovsIntervalModuloExprI<Kind>::getMin() const {
  if (interval_->isAbsent()) return absentValue_;
  std::int64_t a = AttributeOf<Kind>::min(interval_);
  std::int64_t b = AttributeOf<Kind>::max(interval_);
  std::int64_t value = 0;
  if (b - a < modulus_ && residue(a, modulus_) <= residue(b, modulus_)) value = residue(a, modulus_);
  return interval_->isPresent() ? value : std::min(value, absentValue_);
}

template <int Kind>
std::int64_t ZovsIntervalModuloExprI<Kind>::getMax() const {
  if (interval_->isAbsent()) return absentValue_;
  std::int64_t a = AttributeOf<Kind>::min(interval_);
  std::int64_t b = AttributeOf<Kind>::max(interval_);
  // The widest answer, kept when the range crosses a multiple of the modulus or spans a whole
  // period.
  std::int64_t value = modulus_ - 1;
  if (b - a < modulus_ && residue(a, modulus_) <= residue(b, modulus_)) value = residue(b, modulus_);
  return interval_->isPresent() ? value : std::max(value, absentValue_);
}

// Moves each bound of the attribute inwards to the nearest value whose residue lies in d to c.
// Residues strictly inside the attribute's range are not filtered, since only its two ends can
// move.
template <int Kind>
void ZovsIntervalModuloExprI<Kind>::setRange(std::int64_t lo, std::int64_t hi) {
  using A = AttributeOf<Kind>;
  ZovsIntervalVarI* interval = interval_;
  std::int64_t m = modulus_;
  // Residues lie in 0 to m - 1, so the requested range is cut to that; nothing left means failure.
  std::int64_t c = std::min(hi, m - 1);
  std::int64_t d = std::max<std::int64_t>(lo, 0);
  if (c < d) manager_->fail();
  if (absentValue_ < d || absentValue_ > c) interval->setPresence(true, intervalExprsPresenceCode, ZovsModuloOrigin);
  if (interval->isAbsent()) return;
  std::int64_t b = A::max(interval);
  std::int64_t l = residue(b, m);
  std::int64_t newMax = b;
  // Takes the largest value not above b with an allowed residue. For m = 10 and residues 3 to 6, b
  // = 28 drops to 26 in the same period, while b = 21 lies below that period's 3 and drops to 16
  // in the one before.
  if (l > c)
    newMax = b - l + c;
  else if (l < d)
    newMax = b - m - l + c;
  if (A::SetsAlways || newMax < b) A::setMax(interval, newMax, ZovsModuloOrigin);
  if (interval->isAbsent()) return;
  // The minimum is read after the maximum was pushed, so it is the current one.
  std::int64_t a = A::min(interval);
  std::int64_t o = residue(a, m);
  std::int64_t newMin = a;
  // The mirror case, with the same numbers: a = 11 rises to 13, and a = 18 is past 6 and rises to
  // 23 in the next period.
  if (o < d)
    newMin = a - o + d;
  else if (o > c)
    newMin = a - o + m + d;
  if (A::SetsAlways || newMin > a) A::setMin(interval, newMin, ZovsModuloOrigin);
}

template <int Kind>
void ZovsIntervalModuloExprI<Kind>::whenEvent(ZovKSRDemonI* demon) {
  // Unlike the attribute expressions, there is no exception for a linked variable here.
  ZovsNoteTimesRead(interval_);
  interval_->whenStatus(demon);
  if constexpr (Kind == 3)
    interval_->whenSize(demon);
  else
    interval_->whenBounds(demon);
}

template <int Kind>
void ZovsIntervalModuloExprI<Kind>::display(std::ostream& os) const {
  os << "ZovsIntervalVar" << AttributeOf<Kind>::Label << "ModuloConstExprI("
     << "(intervalVar, " << modulus_ << ", " << absentValue_ << ")";
}

template class ZovsIntervalModuloExprI<0>;
template class ZovsIntervalModuloExprI<1>;
template class ZovsIntervalModuloExprI<2>;
template class ZovsIntervalModuloExprI<3>;

namespace {
// These wrappers give the constructors of all kinds one function type, so that they fit in a table
// indexed by kind.
template <class T>
ZovRealIntExpI* makeModulo(ZovsIntervalVarI* interval, std::int64_t modulus, std::int64_t absentValue) {
  return onHeap<T>(interval->getManager(), interval, modulus, absentValue);
}
template <class T>
ZovsIntervalVarIntExpI* makeAttribute(ZovsIntervalVarI* interval, std::int64_t absentValue) {
  return onHeap<T>(interval->getManager(), interval, absentValue);
}
}  // namespace

// The modulus must be positive, because residue divides by it. An unknown kind returns null, which
// the caller has to handle.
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
  // The order must follow the kinds of AttributeOf: start, end, length, size.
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
  interval_->setPresence(Present, intervalExprsPresenceCode, ZovsExprOrigin);
}

template <bool Present>
void ZovsExecutionConstraintI<Present>::display(std::ostream& os) const {
  os << (Present ? "ZovExecute(" : "ZovNotExecute(");
  writeItem(os, interval_);
  os << ")";
}

// The truth of the constraint depends on the presence alone, so the bounds are not watched.
template <bool Present>
void ZovsExecutionConstraintI<Present>::metaPostDemon(ZovKSRDemonI* demon) {
  interval_->whenStatus(demon);
}

// The negation is a new constraint on the same interval with the flag flipped.
template <bool Present>
ZovKSRConstraintI* ZovsExecutionConstraintI<Present>::makeOpposite() {
  return onHeap<ZovsExecutionConstraintI<!Present>>(interval_->getManager(), interval_);
}

// False only once the presence is decided the other way; an undecided interval gives false here,
// meaning not yet violated.
template <bool Present>
bool ZovsExecutionConstraintI<Present>::isFalse() const {
  return Present ? interval_->isAbsent() : interval_->isPresent();
}

// Both are needed together, since makeOpposite of each one creates the other.
template class ZovsExecutionConstraintI<true>;
template class ZovsExecutionConstraintI<false>;

ZovKSRConstraintI* ZovsMakeExecute(ZovsIntervalVarI* interval, bool present) {
  if (present) return onHeap<ZovsExecuteI>(interval->getManager(), interval);
  return onHeap<ZovsNotExecuteI>(interval->getManager(), interval);
}
