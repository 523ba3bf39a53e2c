// The decisions of the failure-directed search: application, status tests, watching and display.
#include "zovp/search/fds/decisions.h"

#include <cstdint>
#include <ostream>

#include "kiv/scheduling/saved_schedule.h"
#include "kiv/solution.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/fds/failure_directed_search.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var.h"

namespace {

// Origin code of the direct posts of the no-goods.
constexpr std::int32_t PostOrigin = 34;

// A search decision on an interval: applied with the queue frozen, propagated when it thaws.
void applyFrozen(ZovsSchedulerI* s, std::int32_t kind, void* object, void* other, std::int64_t value) {
  ZovPropagationQueue* q = s->getManager()->getQueue();
  q->freeze();
  s->applyDecision(kind, object, other, value);
  q->unfreeze();
}

// The solution's record of an engine interval, through the solver's intervals; none when the
// solution does not hold it or there is no solver.
const KivSavedIntervalI* decisionsSavedInterval(const ZovsSchedulerI* s, const KivSolution& solution,
                                                const ZovsIntervalVarI* x) {
  // Walks the saved intervals one by one and compares engine pointers, so a lookup costs time
  // linear in the size of the solution.
  KivCPI* solver = s->getCPI();
  if (!solver) return nullptr;
  for (KivSavedIntervalIterator it{solution}; it.ok(); ++it)
    if (solver->findEngineInterval(*it) == x) return it.getElement();
  return nullptr;
}

const char* statusText(std::uint64_t status) {
  // Texts is indexed by the status number, so its order must follow the status codes. The strings,
  // like the blank fallback, are padded to one width to keep the columns of display aligned.
  static const char* const Texts[] = {"Applicable      ", "Posted(+)       ", "Posted(-)       ", "WaitingPresence ",
                                      "Resolved        "};
  return status < 5 ? Texts[status] : "                ";
}

void displayIntervalName(std::ostream& os, const ZovsIntervalVarI* x) {
  if (x->getName())
    os << x->getName();
  else
    os << "_Itv" << x->getRegistryIndex();
}

// The window test shared by the start, end and capacity decisions: 4 absent or outside, 0 inside
// and present, 3 inside while presence is open (the decision then waits for it).
std::uint64_t windowStatus(ZovsImpactSearchI* search, ZovsDecisionI* d, ZovsIntervalVarI* x, std::int64_t min,
                           std::int64_t max) {
  std::int64_t v = d->getValue();
  if (x->isAbsent()) return ZovsResolved;
  // The upper bound is excluded because "<= v" already holds at v == max. For a window 3..9, v = 5
  // splits it and v = 9 does not; v = 2 lies below it, where "<= v" can no longer hold.
  if (min <= v && v < max) {
    if (x->isPresent()) return ZovsApplicable;
    // Without a search the status is still reported as waiting, but nothing is registered to be
    // told when presence is settled.
    if (search) search->addWaitingDecision(x, d);
    return ZovsWaitingPresence;
  }
  return ZovsResolved;
}

// getStatus of the threshold kinds: positive branch "<= v", negative ">= v + 1".
int windowBranchStatus(int o, bool absent, bool present, std::int64_t min, std::int64_t max, std::int64_t v) {
  // The result is about branch o: 0 means it already holds, 1 that it can no longer hold, 2 that
  // it is open. An absent interval gives 1 for both branches.
  if (absent) return 1;
  if (v < max && min <= v) return 2;
  // Window 6..9 with v = 5: branch 0 is refuted and gives 1. Branch 1 gives 0 if the interval is
  // present, and 2 while it is optional, because it may yet become absent.
  if (min > v) return o == 0 ? 1 : (present ? 0 : 2);
  return o == 1 ? 1 : (present ? 0 : 2);
}

}  // namespace

ZovsBasicDecisionI::~ZovsBasicDecisionI() = default;

std::uint64_t ZovsHashDecisionKey(const ZovsDecisionKey& key) {
  // This is 64-bit FNV-1a: each byte is xored in first and the product is taken afterwards.
  std::uint64_t h = 14695981039346656037ull;
  auto feed = [&h](std::uint64_t word, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      // Bytes are extracted by shifting, lowest first, so the hash is the same on machines of
      // either byte order.
      h ^= (word >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  // Bits 8 to 39 of w0 enter the hash and its low eight bits do not, so keys that differ only
  // there share a hash value and must be told apart by comparison.
  feed(static_cast<std::uint64_t>(key.w0 >> 8), 4);
  feed(static_cast<std::uint64_t>(key.w1), 8);
  feed(static_cast<std::uint64_t>(key.w2), 8);
  return h;
}

void ZovsDecisionI::display(std::ostream& os) const {
  os << statusText(getStatus()) << " " << getKindName() << " ";
  displayBody(os);
  // The value of the branch tried first is printed first, then the other, then their sum. With
  // positive_ 3 and negative_ 5, a negative-first decision ends in "5 3 8".
  os << " " << (isNegativeFirst() ? negative_ : positive_) << " " << (isNegativeFirst() ? positive_ : negative_) << " "
     << positive_ + negative_;
}

std::ostream& operator<<(std::ostream& os, const ZovsDecisionI& d) {
  d.display(os);
  return os;
}

// --- one interval

int ZovsOneIntervalDecisionI::getWatchedIntervals(ZovsIntervalVarI** out) const {
  // The caller owns the array. The precedence decision writes two entries, so a caller that
  // handles mixed decisions needs room for at least two.
  out[0] = getInterval();
  return 1;
}

// --- presence

bool ZovsPresenceDecisionI::isApplicable() const { return !getInterval()->isStatusFixed(); }
void ZovsPresenceDecisionI::apply() { applyFrozen(scheduler_, ZovsDecideSetPresent, object_, nullptr, 0); }
void ZovsPresenceDecisionI::refute() { applyFrozen(scheduler_, ZovsDecideSetAbsent, object_, nullptr, 0); }
// The post functions act on the interval directly, without the scheduler's applyDecision and
// without freezing the queue, unlike apply and refute.
void ZovsPresenceDecisionI::postPositive() { getInterval()->setPresence(true, 10, PostOrigin); }
void ZovsPresenceDecisionI::postNegative() { getInterval()->setPresence(false, 10, PostOrigin); }
// The search argument is unused: this decision settles presence itself, so it has nothing to wait
// for.
std::uint64_t ZovsPresenceDecisionI::refreshStatus(ZovsImpactSearchI*) {
  std::uint64_t s = getInterval()->isStatusFixed() ? ZovsResolved : ZovsApplicable;
  setStatus(s);
  return s;
}
// Uses the same codes as windowBranchStatus: on a present interval branch 0 holds (0) and branch 1
// is refuted (1); on an absent one it is the reverse.
int ZovsPresenceDecisionI::getStatus(int o) const {
  if (getInterval()->isPresent()) return o == 0 ? 0 : 1;
  if (getInterval()->isAbsent()) return o == 0 ? 1 : 0;
  return 2;
}
void ZovsPresenceDecisionI::printExpression(std::ostream& os) const {
  // A missing name is replaced by an empty string, because streaming a null character pointer is
  // undefined.
  os << "presenceOf(\"" << (getInterval()->getName() ? getInterval()->getName() : "") << "\")";
}
// Here the result names a branch, not a truth value: 0 when the solution follows the positive
// branch, 1 the negative one, 2 when it does not tell.
int ZovsPresenceDecisionI::getSolutionBranch(const KivSolution& solution) const {
  const KivSavedIntervalI* saved = decisionsSavedInterval(scheduler_, solution, getInterval());
  if (!saved) return 2;
  return saved->isPresent() ? 0 : saved->isAbsent() ? 1 : 2;
}
void ZovsPresenceDecisionI::displayBody(std::ostream& os) const {
  os << static_cast<const void*>(this) << " ";
  displayIntervalName(os, getInterval());
}

// --- start and end thresholds

template <bool Start>
bool ZovsTimeDecisionI<Start>::isApplicable() const {
  ZovsIntervalVarI* x = getInterval();
  // An optional interval does not qualify, even when the threshold is inside its window;
  // refreshStatus reports that case as waiting.
  if (!x->isPresent() || x->isAbsent()) return false;
  std::int64_t min = Start ? x->getStartMin() : x->getEndMin();
  std::int64_t max = Start ? x->getStartMax() : x->getEndMax();
  return min <= value_ && value_ < max;
}
template <bool Start>
void ZovsTimeDecisionI<Start>::apply() {
  applyFrozen(scheduler_, Start ? ZovsDecideSetStartMax : ZovsDecideSetEndMax, object_, nullptr, value_);
}
// The two branches split the integers without overlap: for value_ 5, apply keeps times up to 5 and
// refute those from 6 on.
template <bool Start>
void ZovsTimeDecisionI<Start>::refute() {
  applyFrozen(scheduler_, Start ? ZovsDecideSetStartMin : ZovsDecideSetEndMin, object_, nullptr, value_ + 1);
}
template <bool Start>
void ZovsTimeDecisionI<Start>::postPositive() {
  ZovsIntervalVarI* x = getInterval();
  // Nothing is posted on an absent interval, and otherwise only a bound that really tightens the
  // window. Presence is not required, so an optional interval is narrowed too.
  if (x->isAbsent()) return;
  if (Start && value_ < x->getStartMax()) x->setStartMax(value_, 5, PostOrigin);
  if (!Start && value_ < x->getEndMax()) x->setEndMax(value_, 7, PostOrigin);
}
template <bool Start>
void ZovsTimeDecisionI<Start>::postNegative() {
  ZovsIntervalVarI* x = getInterval();
  if (x->isAbsent()) return;
  // The negative literal is the strict opposite of "<= value_", hence the + 1. With value_ 5 and a
  // start minimum of 6 the test 6 > 6 fails and nothing is posted.
  if (Start && value_ + 1 > x->getStartMin()) x->setStartMin(value_ + 1, 4, PostOrigin);
  if (!Start && value_ + 1 > x->getEndMin()) x->setEndMin(value_ + 1, 6, PostOrigin);
}
// Recomputes and stores the status from the current bounds; as a side effect an interval of open
// presence is registered with the search.
template <bool Start>
std::uint64_t ZovsTimeDecisionI<Start>::refreshStatus(ZovsImpactSearchI* search) {
  ZovsIntervalVarI* x = getInterval();
  std::uint64_t s = windowStatus(search, this, x, Start ? x->getStartMin() : x->getEndMin(),
                                 Start ? x->getStartMax() : x->getEndMax());
  setStatus(s);
  return s;
}
template <bool Start>
int ZovsTimeDecisionI<Start>::getStatus(int o) const {
  ZovsIntervalVarI* x = getInterval();
  return windowBranchStatus(o, x->isAbsent(), x->isPresent(), Start ? x->getStartMin() : x->getEndMin(),
                            Start ? x->getStartMax() : x->getEndMax(), value_);
}
template <bool Start>
void ZovsTimeDecisionI<Start>::printExpression(std::ostream& os) const {
  os << (Start ? "startOf(\"" : "endOf(\"") << (getInterval()->getName() ? getInterval()->getName() : "")
     << "\") <= " << value_;
}
template <bool Start>
int ZovsTimeDecisionI<Start>::getSolutionBranch(const KivSolution& solution) const {
  const KivSavedIntervalI* saved = decisionsSavedInterval(scheduler_, solution, getInterval());
  if (!saved || saved->isAbsent()) return 2;
  const std::int64_t min = Start ? saved->getStartMin() : saved->getEndMin();
  const std::int64_t max = Start ? saved->getStartMax() : saved->getEndMax();
  // The solution may hold a range rather than a single time. For value_ 5, a saved 3..5 gives 0,
  // 6..8 gives 1, and 4..7 straddles the threshold and gives 2.
  if (max <= value_) return 0;
  if (min > value_) return 1;
  return 2;
}
template <bool Start>
void ZovsTimeDecisionI<Start>::displayBody(std::ostream& os) const {
  const char* side = Start ? "start" : "end";
  // Shows the branch that is tried first: value_ 5 prints "start >= 6" when negative comes first
  // and "start <= 5" otherwise.
  if (isNegativeFirst())
    os << side << " >= " << value_ + 1;
  else
    os << side << " <= " << value_;
  os << " ";
  getInterval()->display(os);
}
// The member bodies are defined in this source file, so both variants are instantiated here for
// other translation units to link against.
template class ZovsTimeDecisionI<true>;
template class ZovsTimeDecisionI<false>;

// --- demand height

bool ZovsCapacityDecisionI::isApplicable() const {
  ZovsDemandI* d = getDemand();
  // The height can be branched on only once the interval of the demand is present and value_
  // separates the height range, upper bound excluded.
  return d->getInterval()->isPresent() && d->getValueMin() <= value_ && value_ < d->getValueMax();
}
void ZovsCapacityDecisionI::apply() { applyFrozen(scheduler_, ZovsDecideDemandMax, object_, nullptr, value_); }
void ZovsCapacityDecisionI::refute() { applyFrozen(scheduler_, ZovsDecideDemandMin, object_, nullptr, value_ + 1); }
void ZovsCapacityDecisionI::postPositive() {
  // As with the time thresholds, a bound is posted only if it tightens, but the guard here asks
  // the demand whether it is null instead of testing the interval for absence.
  if (!getDemand()->isNull() && value_ < getDemand()->getValueMax()) getDemand()->setValueMax(value_, 14, PostOrigin);
}
void ZovsCapacityDecisionI::postNegative() {
  if (!getDemand()->isNull() && value_ + 1 > getDemand()->getValueMin())
    getDemand()->setValueMin(value_ + 1, 13, PostOrigin);
}
std::uint64_t ZovsCapacityDecisionI::refreshStatus(ZovsImpactSearchI* search) {
  ZovsDemandI* d = getDemand();
  // It is the height range that is tested, but the presence of the demand's interval that is
  // waited for.
  std::uint64_t s = windowStatus(search, this, d->getInterval(), d->getValueMin(), d->getValueMax());
  setStatus(s);
  return s;
}
int ZovsCapacityDecisionI::getStatus(int o) const {
  ZovsDemandI* d = getDemand();
  ZovsIntervalVarI* x = d->getInterval();
  // Heights follow the rules of time windows: for a range 2..4 and value_ 4 on a present interval,
  // branch 0 holds and branch 1 is refuted.
  return windowBranchStatus(o, x->isAbsent(), x->isPresent(), d->getValueMin(), d->getValueMax(), value_);
}
// The interval of the demand stands for its height: a height change comes with the propagation
// of its interval's demands.
int ZovsCapacityDecisionI::getWatchedIntervals(ZovsIntervalVarI** out) const {
  out[0] = getDemand()->getInterval();
  return 1;
}
void ZovsCapacityDecisionI::displayBody(std::ostream& os) const {
  if (isNegativeFirst())
    os << "capacity >= " << value_ + 1;
  else
    os << "capacity <= " << value_;
  os << " ";
  displayIntervalName(os, getDemand()->getInterval());
}

// --- integer threshold

bool ZovsIntVarRangeDecisionI::isApplicable() const {
  // An integer variable has no presence, so the range test alone decides, and refreshStatus never
  // yields the waiting status.
  return getVar()->getMin() <= value_ && value_ < getVar()->getMax();
}
void ZovsIntVarRangeDecisionI::apply() { applyFrozen(scheduler_, ZovsDecideVarMax, object_, nullptr, value_); }
void ZovsIntVarRangeDecisionI::refute() { applyFrozen(scheduler_, ZovsDecideVarMin, object_, nullptr, value_ + 1); }
void ZovsIntVarRangeDecisionI::postPositive() { getVar()->setMax(value_); }
void ZovsIntVarRangeDecisionI::postNegative() { getVar()->setMin(value_ + 1); }
std::uint64_t ZovsIntVarRangeDecisionI::refreshStatus(ZovsImpactSearchI*) {
  std::uint64_t s = isApplicable() ? ZovsApplicable : ZovsResolved;
  setStatus(s);
  return s;
}
int ZovsIntVarRangeDecisionI::getStatus(int o) const {
  std::int64_t min = getVar()->getMin(), max = getVar()->getMax();
  // For a range 2..8 and value_ 5 both branches are open. Once the maximum drops to 5, branch 0
  // gives 0 and branch 1 gives 1; a minimum of 6 gives the opposite pair.
  if (o == 1) {
    if (max <= value_) return 1;
    return min > value_ ? 0 : 2;
  }
  if (max <= value_) return 0;
  return min > value_ ? 1 : 2;
}
// Integer variables are not followed: a record holding such a literal is examined again when one of
// its interval literals changes.
int ZovsIntVarRangeDecisionI::getWatchedIntervals(ZovsIntervalVarI**) const { return 0; }
void ZovsIntVarRangeDecisionI::printExpression(std::ostream& os) const {
  os << "\"" << (getVar()->getName() ? getVar()->getName() : "") << "\" <= " << value_;
}
void ZovsIntVarRangeDecisionI::displayBody(std::ostream& os) const {
  if (getVar()->getName())
    os << getVar()->getName();
  else
    os << "intVar(" << static_cast<const void*>(getVar()) << ")";
  if (isNegativeFirst())
    os << " >= " << value_ + 1;
  else
    os << " <= " << value_;
}

// --- order of two intervals

ZovsDisjunctivePrecedenceDecisionI::ZovsDisjunctivePrecedenceDecisionI(ZovsSchedulerI* s, ZovsIntervalVarI* a,
                                                                       ZovsIntervalVarI* b)
    : ZovsDecisionI(s, a, b->getRegistryIndex()), second_(b) {}

// f and s are the two intervals in the order of the branch tried first: f before s. Both must be
// present, both orders must still be possible, and each order must have something to change.
bool ZovsDisjunctivePrecedenceDecisionI::isApplicable() const {
  ZovsIntervalVarI* f = isNegativeFirst() ? second_ : getFirst();
  ZovsIntervalVarI* s = isNegativeFirst() ? getFirst() : second_;
  if (!f->isPresent() || !s->isPresent()) return false;
  // If the latest start of one interval lies before the earliest end of the other, the other
  // cannot precede it and the order is already settled. With f starting at 4 at the latest and s
  // ending at 6 at the earliest, s cannot come first.
  if (f->getStartMax() < s->getEndMin() || s->getStartMax() < f->getEndMin()) return false;
  // Each half asks whether an order would move at least one bound. If s ends in 5..7 and f starts
  // in 5..9, neither 5 < 5 nor 9 < 7 holds: placing s before f would tighten nothing, so the
  // decision is not worth branching on.
  return (f->getStartMin() < s->getEndMin() || f->getStartMax() < s->getEndMax()) &&
         (s->getStartMin() < f->getEndMin() || s->getStartMax() < f->getEndMax());
}
// Unlike the threshold decisions, this one does not freeze the queue; it records the precedence
// and then runs propagation explicitly.
void ZovsDisjunctivePrecedenceDecisionI::apply() {
  scheduler_->applyDecision(ZovsDecideEndBeforeStart, object_, second_, 0);
  scheduler_->getManager()->getQueue()->propagate();
}
void ZovsDisjunctivePrecedenceDecisionI::refute() {
  // The opposite branch is the same decision kind with the two intervals exchanged, not a negated
  // precedence, since the intervals may not overlap.
  scheduler_->applyDecision(ZovsDecideEndBeforeStart, second_, object_, 0);
  scheduler_->getManager()->getQueue()->propagate();
}
void ZovsDisjunctivePrecedenceDecisionI::postPositive() { getFirst()->postPrecedence(4, second_, 0, true); }
void ZovsDisjunctivePrecedenceDecisionI::postNegative() { second_->postPrecedence(4, getFirst(), 0, true); }
std::uint64_t ZovsDisjunctivePrecedenceDecisionI::refreshStatus(ZovsImpactSearchI* search) {
  ZovsIntervalVarI* a = getFirst();
  ZovsIntervalVarI* b = second_;
  // g is the interval whose presence is looked at first and h the other. The decision waits for
  // one interval at a time: if g is present and h still open, it is registered on h.
  ZovsIntervalVarI* g = isNegativeFirst() ? a : b;
  ZovsIntervalVarI* h = isNegativeFirst() ? b : a;
  std::uint64_t s = ZovsApplicable;
  if (a->isAbsent() || b->isAbsent()) {
    s = ZovsResolved;
  } else if (a->isPresent() && b->isPresent()) {
    // Only impossible orders resolve the decision here. The tightening test of isApplicable is not
    // repeated, so a decision with applicable status can still be turned down there.
    if (a->getStartMax() < b->getEndMin() || b->getStartMax() < a->getEndMin()) s = ZovsResolved;
  } else if (!g->isPresent()) {
    if (search) search->addWaitingDecision(g, this);
    s = ZovsWaitingPresence;
  } else {
    if (search) search->addWaitingDecision(h, this);
    s = ZovsWaitingPresence;
  }
  setStatus(s);
  return s;
}
int ZovsDisjunctivePrecedenceDecisionI::getStatus(int o) const {
  ZovsIntervalVarI* a = getFirst();
  ZovsIntervalVarI* b = second_;
  // With one interval absent there is no order left to decide, so both branches give 1.
  if (a->isAbsent() || b->isAbsent()) return 1;
  bool both = a->isPresent() && b->isPresent();
  // The second interval starts too early to follow the first, so branch 0 is refuted. If it must
  // start by 3 and the first cannot end before 5, branch 0 gives 1 and branch 1 gives 0, or 2
  // until both are present.
  if (b->getStartMax() < a->getEndMin()) return o == 0 ? 1 : (both ? 0 : 2);
  if (a->getStartMax() < b->getEndMin()) return o == 1 ? 1 : (both ? 0 : 2);
  return 2;
}
int ZovsDisjunctivePrecedenceDecisionI::getWatchedIntervals(ZovsIntervalVarI** out) const {
  // A change of either interval can settle the order or the presence, so both are reported.
  out[0] = getFirst();
  out[1] = second_;
  return 2;
}
void ZovsDisjunctivePrecedenceDecisionI::displayBody(std::ostream& os) const {
  auto one = [&os](const ZovsIntervalVarI* x) {
    displayIntervalName(os, x);
    os << "(" << x->getLengthMin();
    // A fixed length prints as one number, as in "A(5)", and an open one as a range, as in
    // "A(5..8)".
    if (x->getLengthMax() != x->getLengthMin()) os << ".." << x->getLengthMax();
    os << ")";
  };
  one(isNegativeFirst() ? getFirst() : second_);
  os << " ";
  one(isNegativeFirst() ? second_ : getFirst());
}
