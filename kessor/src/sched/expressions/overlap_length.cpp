// The overlap length expression: its bounds from the cases still open, the presence knowledge kept
// in its flags, and the narrowing of the two intervals when its range shrinks.
#include "zovp/sched/overlap_length.h"

#include <algorithm>
#include <limits>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/log_net.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/time_net.h"

namespace {
// Start value for the minimum loops below, where a real term replaces it. It is also what
// boundActive returns when no case is left.
constexpr std::int64_t overlapLengthBig = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t overlapLengthH = ZovsHorizon;
constexpr std::int32_t overlapLengthO = ZovsOverlapOrigin;

// The watcher is woken by calling it, not by queueing it.
void wake(ZovKSRDemonI* watcher) {
  if (watcher) watcher->propagate();
}

// The demons of the expression: the presence knowledge (Cases false) or the cases.
template <bool Cases>
class OverlapDemon final : public ZovKSRDemonI {
public:
  OverlapDemon(ZovManagerI* m, ZovsOverlapLengthExpI* e, ZovKSRDemonI* w) : ZovKSRDemonI(m), e_(e), w_(w) {}
  // The demon passes the watcher on and does not wake it here. updateCases and updateStatus
  // refresh the flags or cases first and call the watcher afterwards, so it reads the new state.
  void propagate() override { Cases ? e_->updateCases(w_) : e_->updateStatus(w_); }
  void display(std::ostream& os) const override { os << (Cases ? "ZovsOverlapDomainDemon" : "ZovsOverlapStatusDemon"); }

private:
  ZovsOverlapLengthExpI* e_;
  ZovKSRDemonI* w_;
};
using OverlapStatusDemon = OverlapDemon<false>;
using OverlapDomainDemon = OverlapDemon<true>;

// A precedence of the time network that holds when both intervals are present: its target is at
// least the expression's lower limit after its source. Once the expression has made both present
// it acts both ways, even while a presence waits in the processing of its interval.
class OverlapLengthArc final : public ZovsTimeNetCondArcI {
public:
  // The arc keeps the address of the delay, not its value. When linkToNetwork writes arcDelay_,
  // both arcs see the larger delay at once, and backtracking that field restores both.
  OverlapLengthArc(const ZovsOverlapLengthExpI* e, const std::int64_t* delay) : e_(e), delay_(delay) {}
  bool propagatesToTarget() const override { return forced() || ZovsTimeNetCondArcI::propagatesToTarget(); }
  bool propagatesToSource() const override { return forced() || ZovsTimeNetCondArcI::propagatesToSource(); }
  // The delay is the expression's, narrowed by it alone.
  bool propagatesToDelay() const override { return false; }
  std::int64_t getDelayMin() const override { return *delay_; }
  std::int64_t getDelayMax() const override { return *delay_; }
  void setDelayMin(std::int64_t) override {}
  void setDelayMax(std::int64_t) override {}

private:
  // Reads the flag, not the presence of the intervals. This is why forcePresent must set the flag
  // before it touches either presence.
  bool forced() const { return (e_->getFlags() & ZovsOverlapLengthExpI::BothPresent) != 0; }
  const ZovsOverlapLengthExpI* e_;
  const std::int64_t* delay_;
};

// The interval setters of the expression: only when tighter and the interval is not absent.
void raiseLengthMin(ZovsIntervalVarI* x, std::int64_t v) {
  if (!x->isAbsent() && v > x->getLengthMin()) x->setLengthMin(v, 8, overlapLengthO);
}
void lowerLengthMax(ZovsIntervalVarI* x, std::int64_t v) {
  if (!x->isAbsent() && v < x->getLengthMax()) x->setLengthMax(v, 9, overlapLengthO);
}
void raiseStartMin(ZovsIntervalVarI* x, std::int64_t v) {
  if (!x->isAbsent() && v > x->getStartMin()) x->setStartMin(v, 4, overlapLengthO);
}
void lowerStartMax(ZovsIntervalVarI* x, std::int64_t v) {
  if (!x->isAbsent() && v < x->getStartMax()) x->setStartMax(v, 5, overlapLengthO);
}
void raiseEndMin(ZovsIntervalVarI* x, std::int64_t v) {
  if (!x->isAbsent() && v > x->getEndMin()) x->setEndMin(v, 6, overlapLengthO);
}
void lowerEndMax(ZovsIntervalVarI* x, std::int64_t v) {
  if (!x->isAbsent() && v < x->getEndMax()) x->setEndMax(v, 7, overlapLengthO);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

ZovsOverlapLengthExpI::ZovsOverlapLengthExpI(ZovsIntervalVarI* a, ZovsIntervalVarI* b, std::int64_t absentValue)
    : ZovRealIntExpI(a->getManager()), a_(a), b_(b), v_(absentValue) {
  flags_ = SecondInterval;
  // With an interval already absent the value is fixed at v_, so no case array is made and cases_
  // stays unallocated. Readers of cases_ have to test for that.
  if (a->isAbsent() || b->isAbsent()) {
    flags_ = 0x121;
    return;
  }
  // An implication holds trivially when its conclusion is already true. If a is present, the
  // presence of b implies that of a, so the bounds of b may be narrowed even while b is still
  // optional.
  if (a->isPresent())
    flags_ = b->isPresent() ? 0x1C5 : 0x41;
  else if (b->isPresent())
    flags_ = 0x81;
  else if (a == b)
    flags_ = 0xC1;
  makeCases();
}

ZovsOverlapLengthExpI::ZovsOverlapLengthExpI(ZovsIntervalVarI* a, std::int64_t start, std::int64_t end,
                                             std::int64_t absentValue)
    : ZovRealIntExpI(a->getManager()),
      a_(a),
      b_(nullptr),
      rangeStart_(std::max(start, -overlapLengthH)),
      rangeEnd_(end >= overlapLengthH + 1 ? overlapLengthH : end),
      v_(absentValue) {
  // A range that ends before it starts, like an absent interval, leaves only v_. A range of length
  // zero passes this test and is caught in makeCases, where its length term gives an upper bound
  // of 0.
  if (rangeEnd_ < rangeStart_ || a->isAbsent()) {
    flags_ = 0x120;
    return;
  }
  // A fixed range counts as present, so the presence of a implies that of the "second" from the
  // start, and a may be narrowed while it is still optional.
  flags_ = a->isPresent() ? 0x1C4 : 0x80;
  makeCases();
}

// The overlap is the smallest of four terms, cut off at 0: length of a, length of b, end of b
// minus start of a, end of a minus start of b. A case is a term that may still be that smallest
// one. If one term cannot exceed 0, neither can the overlap, and no cases are needed.
void ZovsOverlapLengthExpI::makeCases() {
  std::int64_t smallest = overlapLengthBig;
  for (int i = 0; i < 4; ++i) smallest = std::min(smallest, termUpperBound(i));
  if (smallest <= 0) {
    flags_ |= NoOverlap;
    return;
  }
  cases_ = static_cast<std::int64_t*>(manager_->alloc(5 * sizeof(std::int64_t)));
  // The same interval twice keeps only its length.
  const std::int64_t d = a_ == b_ ? 0 : 1;
  // Entries 0 to 3 hold 1 for an open case. Entry 4 sums them up: -1 for several open, k for case
  // k alone, -2 for none. Distinct intervals start as 1,1,1,1,-1 and the same interval twice as
  // 1,0,0,0,0.
  cases_[0] = 1;
  cases_[1] = cases_[2] = cases_[3] = d;
  cases_[4] = -d;
}

// ---------------------------------------------------------------------------------------------
// Bounds

std::int64_t ZovsOverlapLengthExpI::sbMin() const { return b_ ? b_->getStartMin() : rangeStart_; }
// A fixed range answers minimum and maximum with the same number, so the term bounds need no
// branch of their own for it.
std::int64_t ZovsOverlapLengthExpI::sbMax() const { return b_ ? b_->getStartMax() : rangeStart_; }
std::int64_t ZovsOverlapLengthExpI::ebMin() const { return b_ ? b_->getEndMin() : rangeEnd_; }
std::int64_t ZovsOverlapLengthExpI::ebMax() const { return b_ ? b_->getEndMax() : rangeEnd_; }
std::int64_t ZovsOverlapLengthExpI::lbMin() const { return b_ ? b_->getLengthMin() : rangeEnd_ - rangeStart_; }
std::int64_t ZovsOverlapLengthExpI::lbMax() const { return b_ ? b_->getLengthMax() : rangeEnd_ - rangeStart_; }

std::int64_t ZovsOverlapLengthExpI::termUpperBound(int i) const {
  switch (i) {
    case 0:
      return a_->getLengthMax();
    case 1:
      return lbMax();
    // Terms 2 and 3 are differences that go negative when the intervals lie apart; they are cut
    // off at 0. If b ends by 10 and a starts no earlier than 12, the bound is 0, not -2.
    case 2:
      return std::max<std::int64_t>(0, ebMax() - a_->getStartMin());
    default:
      return std::max<std::int64_t>(0, a_->getEndMax() - sbMin());
  }
}

std::int64_t ZovsOverlapLengthExpI::termLowerBound(int i) const {
  switch (i) {
    case 0:
      return a_->getLengthMin();
    case 1:
      return lbMin();
    case 2:
      return std::max<std::int64_t>(0, ebMin() - a_->getStartMax());
    case 3:
      return std::max<std::int64_t>(0, a_->getEndMin() - sbMax());
    default:
      return overlapLengthBig;
  }
}

// Entry 4 is read before the single flags, because removing the last case sets it to -2 and leaves
// that case's own flag at 1.
bool ZovsOverlapLengthExpI::isCaseActive(int i) const {
  if (!cases_ || cases_[4] == -2) return false;
  if (cases_[4] == -1) return cases_[i] != 0;
  return cases_[4] == i;
}

// Takes all four terms, open or closed, so the result does not depend on how far the cases have
// been filtered. One term that may be 0 settles the answer at 0.
std::int64_t ZovsOverlapLengthExpI::lowerBoundAll() const {
  if (flags_ & NoOverlap) return 0;
  std::int64_t r = overlapLengthBig;
  for (int i = 0; i < 4; ++i) {
    const std::int64_t t = termLowerBound(i);
    if (t <= 0) return 0;
    r = std::min(r, t);
  }
  return r;
}

// The overlap is at most each term, so the minimum over the open cases alone is still a valid
// upper bound.
std::int64_t ZovsOverlapLengthExpI::boundActive(bool upper) const {
  if ((flags_ & NoOverlap) || !cases_) return 0;
  auto term = [this, upper](int i) { return upper ? termUpperBound(i) : termLowerBound(i); };
  if (cases_[4] >= 0) return term(static_cast<int>(cases_[4]));
  if (cases_[4] == -2) return overlapLengthBig;
  std::int64_t r = overlapLengthBig;
  for (int i = 0; i < 4; ++i) {
    if (!cases_[i]) continue;
    const std::int64_t t = term(i);
    if (t <= 0) return 0;
    r = std::min(r, t);
  }
  return r;
}

bool ZovsOverlapLengthExpI::anyAbsent() const { return a_->isAbsent() || (b_ && b_->isAbsent()); }

bool ZovsOverlapLengthExpI::bothKnownPresent() const {
  return (flags_ & BothPresent) || (a_->isPresent() && (!b_ || b_->isPresent()));
}

// While a presence is open the value may be the overlap or v_, so the range must cover both. With
// terms bounded by 5 and 10 and v_ = 0 the range is 0 to 10; once both are present it is 5 to 10.
std::int64_t ZovsOverlapLengthExpI::getMin() const {
  if ((flags_ & AbsentValued) || anyAbsent()) return v_;
  const std::int64_t r = lowerBoundAll();
  return bothKnownPresent() ? r : std::min(r, v_);
}

std::int64_t ZovsOverlapLengthExpI::getMax() const {
  if ((flags_ & AbsentValued) || anyAbsent()) return v_;
  const std::int64_t r = upperBoundActive();
  return bothKnownPresent() ? r : std::max(r, v_);
}

void ZovsOverlapLengthExpI::display(std::ostream& os) const {
  os << (getName() ? getName() : "ZovsOverlapLengthExpI") << "[";
  a_->display(os);
  os << ", ";
  if (b_)
    b_->display(os);
  else
    os << "[" << rangeStart_ << ", " << rangeEnd_ << ")";
  os << ", " << v_ << "]";
}

// ---------------------------------------------------------------------------------------------
// Reversible state

void ZovsOverlapLengthExpI::setFlags(std::uint64_t flags) {
  if (flags == flags_) return;
  manager_->saveValue(&flags_);
  flags_ = flags;
}

void ZovsOverlapLengthExpI::setCase(int k, std::int64_t value) {
  if (cases_[k] == value) return;
  manager_->saveValue(&cases_[k]);
  cases_[k] = value;
}

// Closes case i and keeps entry 4 in step with the flags. When one case is left its index goes
// into entry 4; closing that one too gives -2, which filterCases takes to mean that no overlap is
// possible.
void ZovsOverlapLengthExpI::removeCase(int i) {
  if (cases_[4] == i) {
    setCase(4, -2);
    return;
  }
  if (cases_[i] != 1) return;
  setCase(i, 0);
  int count = 0, last = -2;
  for (int k = 0; k < 4; ++k)
    if (cases_[k] == 1) {
      ++count;
      last = k;
    }
  if (count <= 1) setCase(4, last);
}

void ZovsOverlapLengthExpI::removeOthers(int keep) {
  // The loop ends by itself once removeCase has found a single case left. With keep = 2 it closes
  // 0, 1 and 3, and entry 4 becomes 2.
  for (int k = 0; k < 4 && cases_[4] == -1; ++k)
    if (k != keep && cases_[k]) removeCase(k);
}

// ---------------------------------------------------------------------------------------------
// Events

void ZovsOverlapLengthExpI::whenEvent(ZovKSRDemonI* watcher) {
  ZovsNoteTimesRead(a_);
  if (b_) ZovsNoteTimesRead(b_);
  // The flags are saved once up front because the last step here writes them directly, not through
  // setFlags.
  if (!(flags_ & Initialized)) {
    manager_->saveValue(&flags_);
    updateStatus(nullptr);
    updateCases(nullptr);
    flags_ |= Initialized;
  }
  // Once the value is v_ for good nothing can change it, so no demon is attached.
  if (flags_ & AbsentValued) return;
  const bool distinct = b_ && b_ != a_;
  // The status demon is needed even when there is no overlap, since the value can still turn out
  // to be 0 or v_. With both present and no overlap the value is fixed at 0 and nothing is
  // watched.
  if (!(flags_ & BothPresent)) {
    auto* status = manager_->make<OverlapStatusDemon>(manager_, this, watcher);
    if (distinct) {
      if (a_->getLiteral() >= 0 && b_->getLiteral() >= 0)
        a_->getScheduler()->getLogNet()->watchRelation(a_->getLiteral(), b_->getLiteral(), status);
      b_->whenStatus(status);
    }
    a_->whenStatus(status);
  } else if (flags_ & NoOverlap) {
    return;
  }
  if (watcher && !(flags_ & NoOverlap)) {
    auto* domain = manager_->make<OverlapDomainDemon>(manager_, this, watcher);
    if (distinct) b_->whenBounds(domain);
    a_->whenBounds(domain);
  }
}

// Settles the presence question as far as it is known: both present, at least one absent, or only
// implications between them. BothPresent and AbsentValued are final on a branch, so later calls
// only wake the watcher.
void ZovsOverlapLengthExpI::updateStatus(ZovKSRDemonI* watcher) {
  if (flags_ & (BothPresent | AbsentValued)) {
    wake(watcher);
    return;
  }
  bool i40 = (flags_ & SecondImpliesFirst) != 0;
  bool i80 = (flags_ & FirstImpliesSecond) != 0;
  enum { Undecided, Both, Absent } state = Undecided;
  if (b_ && b_ != a_) {
    if (a_->isAbsent() || b_->isAbsent()) {
      state = Absent;
    } else if (a_->isPresent()) {
      if (b_->isPresent()) {
        state = Both;
      } else {
        i40 = true;
        i80 = false;
      }
    } else if (b_->isPresent()) {
      i80 = true;
      i40 = false;
    } else if (!(i40 && i80)) {
      bool ifOther = false, ifThis = false;
      // A false result is handled like an absence: the two cannot both be present, so the value is
      // v_ although neither interval need be absent yet.
      if (!a_->getPresenceRelation(b_, ifOther, ifThis)) {
        state = Absent;
      } else {
        i40 = ifOther;
        i80 = ifThis;
      }
    }
  } else if (a_->isAbsent()) {
    state = Absent;
  } else if (a_->isPresent()) {
    state = Both;
  }
  // In the undecided state bits are only added. An implication found earlier therefore stays, even
  // where the local variable was just set to false.
  std::uint64_t flags = flags_;
  if (state == Both)
    flags |= 0xC4;
  else if (state == Absent)
    flags = (flags & ~static_cast<std::uint64_t>(0xC0)) | AbsentValued;
  else
    flags |= (i40 ? std::uint64_t{SecondImpliesFirst} : 0) | (i80 ? std::uint64_t{FirstImpliesSecond} : 0);
  setFlags(flags);
  wake(watcher);
}

void ZovsOverlapLengthExpI::updateCases(ZovKSRDemonI* watcher) {
  if ((flags_ & (NoOverlap | AbsentValued)) || !cases_ || cases_[4] >= 0) {
    wake(watcher);
    return;
  }
  // Returns without waking the watcher. An absence is the business of updateStatus, whose demon
  // carries the same watcher.
  if (anyAbsent()) return;
  if (b_) {
    // Bounds are read only once the intervals' own processing is over.
    const std::uint64_t sa = a_->getHandler()->getState() & 3;
    const std::uint64_t sb = b_->getHandler()->getState() & 3;
    if (!(sa == 0 || ((sa == 2 || sa == 3) && sb == 0))) {
      wake(watcher);
      return;
    }
  }
  auto active = [this](int k) { return cases_[4] == -1 && cases_[k] != 0; };
  auto both = [&](int i, int j) { return active(i) && active(j); };
  // When the condition holds, term w1 is not above r1 and w2 not above r2, so the larger ones can
  // close. The smaller one must itself be open: with equal fixed starts, the first test closes 0
  // and 2, and the third would otherwise close 1 and 3 as well, leaving none.
  auto test = [&](int t1, int t2, bool holds, int r1, int w1, int r2, int w2) {
    if (cases_[4] != -1 || !(active(t1) || active(t2)) || !holds) return;
    if (both(r1, w1)) removeCase(r1);
    if (both(r2, w2)) removeCase(r2);
  };
  // a surely starts no later than b: a's length is not below ea - sb; b's end minus a's start not
  // below b's length.
  test(0, 2, a_->getStartMax() <= sbMin(), 0, 3, 2, 1);
  // For a = [0, 10) and b = [4, 20) the first test closes 0 and 2. This one sees 10 <= 20 and
  // closes 1 in favour of 3, leaving the overlap as 10 - 4 = 6.
  test(1, 2, a_->getEndMax() <= ebMin(), 1, 3, 2, 0);
  test(1, 3, sbMax() <= a_->getStartMin(), 1, 2, 3, 0);
  test(0, 3, ebMax() <= a_->getEndMin(), 0, 2, 3, 1);
  wake(watcher);
}

// ---------------------------------------------------------------------------------------------
// Narrowing

void ZovsOverlapLengthExpI::setToAbsentValue(std::int64_t lo, std::int64_t hi) {
  if (lo <= v_ && v_ <= hi && !(flags_ & BothPresent)) {
    if (flags_ & AbsentValued) return;
    setFlags(((flags_ | AbsentValued | Initialized) & ~static_cast<std::uint64_t>(0xC0)));
    // Two distinct intervals are only barred from being present together, so either may still be
    // present. With a fixed range or the same interval twice, the one interval has to be absent.
    if (b_ && b_ != a_)
      a_->postPresenceExclusion(b_, overlapLengthO);
    else
      a_->setPresence(false, 10, overlapLengthO);
    return;
  }
  a_->failWithCause(1, overlapLengthO);
}

// Called when v_ is outside the requested range, so that only a real overlap can satisfy it. The
// code after the first test relies on failWithCause not returning.
void ZovsOverlapLengthExpI::forcePresent() {
  if (flags_ & AbsentValued) a_->failWithCause(1, overlapLengthO);
  if (flags_ & BothPresent) return;
  setFlags(flags_ | 0x1C4);
  a_->setPresence(true, 10, overlapLengthO);
  if (b_) b_->setPresence(true, 10, overlapLengthO);
}

void ZovsOverlapLengthExpI::bindLength(ZovsIntervalVarI* x, std::int64_t lo, std::int64_t hi) {
  raiseLengthMin(x, lo);
  lowerLengthMax(x, hi);
}

// Narrows in a fixed order: presence first, then the lower limit, then the cases, then the upper
// limit. Each step may leave an interval absent or close cases that the next step reads.
void ZovsOverlapLengthExpI::setRange(std::int64_t lo, std::int64_t hi) {
  if (!(flags_ & Initialized)) {
    manager_->saveValue(&flags_);
    updateStatus(nullptr);
    flags_ |= Initialized;
  }
  if ((flags_ & AbsentValued) || anyAbsent()) return setToAbsentValue(lo, hi);
  // This must come before the implications are read below, because it sets both of them and so
  // lets both intervals be narrowed.
  if (v_ < lo || v_ > hi) forcePresent();
  const std::int64_t loC = std::max<std::int64_t>(lo, 0);
  const std::int64_t hiC0 = std::max<std::int64_t>(hi, 0);
  // The test of b_ matters: the flag is also set for a fixed range once a is present, and
  // propagateMin and propagateMax use b_ whenever this is true.
  const bool i40 = b_ && (flags_ & SecondImpliesFirst);
  const bool i80 = (flags_ & FirstImpliesSecond) != 0;
  // An overlap is at least 0, so a negative upper limit leaves only v_. If v_ was outside the
  // range, presence has just been forced and the call fails.
  if (hi < 0 || loC > hiC0) return setToAbsentValue(lo, hi);
  if (flags_ & NoOverlap) {
    if (loC > 0) setToAbsentValue(lo, hi);
    return;
  }
  if (a_ == b_) return bindLength(a_, loC, hiC0);
  if (lo > 0) {
    linkToNetwork(loC);
    // If the arcs or the bounds have left an interval absent, the overlap no longer counts and the
    // range must be met by v_.
    if (anyAbsent()) return setToAbsentValue(lo, hi);
    propagateMin(loC, i40, i80);
    if (anyAbsent()) return setToAbsentValue(lo, hi);
  }
  std::int64_t u = overlapLengthBig;
  if (!filterCases(lo, hi, hiC0, loC, u)) return;
  if (u <= 0) {
    setFlags(flags_ | NoOverlap);
    return;
  }
  // The upper limit has an effect only when it is below what the open cases already allow.
  if (hiC0 < u) propagateMax(hiC0, i40, i80);
}

// Closes the cases that the new range rules out and returns in u the largest overlap still
// possible. False means the value has gone to v_ and the caller must stop.
bool ZovsOverlapLengthExpI::filterCases(std::int64_t lo, std::int64_t hi, std::int64_t hiC, std::int64_t loC,
                                        std::int64_t& u) {
  if (!cases_ || cases_[4] == -2) {
    setToAbsentValue(lo, hi);
    return false;
  }
  if (cases_[4] == -1) {
    u = overlapLengthBig;
    for (int i = 0; i < 4 && cases_[4] == -1; ++i) {
      if (!cases_[i]) continue;
      const std::int64_t t = termUpperBound(i);
      if (t < loC) {
        setToAbsentValue(lo, hi);
        return false;
      }
      // The overlap is at least loC and at most t, so it equals this term, and the other cases can
      // close.
      if (t == loC) {
        removeOthers(i);
        break;
      }
      u = std::min(u, t);
    }
    if (cases_[4] == -1) {
      hiC = std::min(hiC, u);
      bool equal = false, below = false;
      for (int i = 0; i < 4 && cases_[4] == -1; ++i) {
        if (!cases_[i]) continue;
        const std::int64_t l = termLowerBound(i);
        // A term that is above the upper limit throughout cannot be the smallest one, so its case
        // closes.
        if (l > hiC) {
          removeCase(i);
        } else if (l == hiC) {
          equal = true;
        } else if (termUpperBound(i) <= hiC) {
          below = true;
        }
      }
      // Some other term stays at or below hiC, so a term starting at hiC cannot be smaller than
      // it. With hiC = 5, a term in [5, 9] closes beside one in [1, 5]. The witness starts below
      // hiC, so this loop cannot close it.
      if (equal && below)
        for (int i = 0; i < 4 && cases_[4] == -1; ++i)
          if (cases_[i] && termLowerBound(i) == hiC) removeCase(i);
      if (cases_[4] == -1) return true;
    }
    if (cases_[4] == -2) {
      setToAbsentValue(lo, hi);
      return false;
    }
  }
  // With a single case the overlap equals that term, so the term's own bounds must meet the range.
  const int k = static_cast<int>(cases_[4]);
  u = termUpperBound(k);
  if (termLowerBound(k) <= hiC && u >= loC) return true;
  setToAbsentValue(lo, hi);
  return false;
}

// Posts the lower limit as two precedences: a ends at least l after b starts, and b ends at least
// l after a starts. Only pairs of distinct intervals with nodes in the network take part; others
// rely on propagateMin alone.
void ZovsOverlapLengthExpI::linkToNetwork(std::int64_t l) {
  if (!b_ || b_ == a_) return;
  ZovsTimeNetI* net = a_->getScheduler()->getTimeNet();
  if (!net || !a_->getStartNode() || !b_->getStartNode()) return;
  const std::int64_t delay = std::min(l, overlapLengthH);
  if (delay <= arcDelay_) {
    // A presence decided since the arcs were made may let them act before the interval that took
    // it passes it on to the network.
    if (!arcs_[0]) return;
    for (ZovsTimeNetArcI* arc : arcs_)
      if (net->refreshConditions(arc)) net->propagateArc(arc);
    return;
  }
  // Both arcs are in place before anything propagates: a cycle may need either.
  ZovPropagationQueue* queue = manager_->getQueue();
  queue->freeze();
  manager_->saveValue(&arcDelay_);
  // The arcs read this field, so it must hold the new delay before any arc is added or propagated.
  arcDelay_ = delay;
  if (!arcs_[0]) {
    for (ZovsTimeNetArcI*& arc : arcs_) {
      manager_->saveValue(&arc);
      arc = manager_->make<OverlapLengthArc>(this, &arcDelay_);
    }
    net->addArc(b_->getStartNode(), a_->getEndNode(), arcs_[0]);
    net->addArc(a_->getStartNode(), b_->getEndNode(), arcs_[1]);
  } else {
    for (ZovsTimeNetArcI* arc : arcs_) {
      net->refreshConditions(arc);
      net->propagateArc(arc);
    }
  }
  queue->unfreeze();
}

// Each interval is narrowed only if its presence implies the other's, since otherwise it could be
// present without any overlap. With l = 5, a starting at 10 or later and b at 12 or later, b ends
// at 15 or later and a at 17 or later.
void ZovsOverlapLengthExpI::propagateMin(std::int64_t l, bool i40, bool i80) {
  if (i80) raiseLengthMin(a_, l);
  if (i40) {
    raiseLengthMin(b_, l);
    const std::int64_t s = a_->getStartMin();
    // The start is compared with the horizon minus l, so the sum is formed only when it stays
    // below the horizon. The other limits here use the same pattern.
    raiseEndMin(b_, s >= overlapLengthH - l ? overlapLengthH : s + l);
  }
  if (i80) {
    const std::int64_t e = ebMax();
    lowerStartMax(a_, e <= -overlapLengthH + l ? -overlapLengthH : e - l);
  }
  if (i40) {
    const std::int64_t e = a_->getEndMax();
    lowerStartMax(b_, e <= -overlapLengthH + l ? -overlapLengthH - 1 : e - l);
  }
  if (i80) {
    const std::int64_t s = sbMin();
    raiseEndMin(a_, s >= overlapLengthH - l ? overlapLengthH + 1 : s + l);
  }
}

void ZovsOverlapLengthExpI::propagateMax(std::int64_t u, bool i40, bool i80) {
  const std::int64_t k = cases_ ? cases_[4] : -2;
  if (k >= 0) {
    switch (k) {
      case 0:
        if (i80) lowerLengthMax(a_, u);
        break;
      case 1:
        if (i40) lowerLengthMax(b_, u);
        break;
      case 2:
        // The overlap here is b's end minus a's start. With u = 4, a starting by 10 makes b end by
        // 14, and b ending no earlier than 12 makes a start no earlier than 8. Limits that reach
        // the horizon are skipped.
        if (i40 && a_->getStartMax() + u < overlapLengthH) lowerEndMax(b_, a_->getStartMax() + u);
        if (i80 && ebMin() - u > -overlapLengthH) raiseStartMin(a_, ebMin() - u);
        break;
      default:
        if (i40 && a_->getEndMin() - u > -overlapLengthH) raiseStartMin(b_, a_->getEndMin() - u);
        if (i80 && sbMax() + u < overlapLengthH) lowerEndMax(a_, sbMax() + u);
        break;
    }
    return;
  }
  // Several cases: a compulsory overlap of one interval with the other bounds its length.
  struct Side {
    ZovsIntervalVarI* x;  // the interval whose length is bounded
    std::int64_t otherStartMax, otherEndMin, startMin, endMax, lengthMax, lengthMin;
    bool allowed;
  };
  const Side sides[] = {
      {a_, sbMax(), ebMin(), a_->getStartMin(), a_->getEndMax(), a_->getLengthMax(), a_->getLengthMin(), i80},
      {b_, a_->getStartMax(), a_->getEndMin(), b_ ? b_->getStartMin() : 0, b_ ? b_->getEndMax() : 0,
       b_ ? b_->getLengthMax() : 0, b_ ? b_->getLengthMin() : 0, i40},
  };
  for (const Side& s : sides) {
    if (!s.x) continue;
    // From sX to eN the other interval is certain to be running. The bound applies only if that
    // stretch is longer than u and x, placed at its extremes, could cover more than u of it.
    const std::int64_t sX = s.otherStartMax, eN = s.otherEndMin;
    if (eN > sX + u && eN > s.startMin + u && s.startMin + s.lengthMax > sX + u && s.endMax > sX + u &&
        s.endMax - s.lengthMax < eN - u) {
      // x cannot cover the whole stretch, so it sticks out on one side at most, and has at most u
      // inside. With x within [0, 20), a stretch [8, 16) and u = 3, the limit is 3 + max(0, 4, 8)
      // = 11.
      const std::int64_t d = u + std::max<std::int64_t>({0, s.endMax - eN, sX - s.startMin});
      if (d < s.lengthMax) {
        // The limit is below x's shortest length, so the two cannot both be present. Passing v_ as
        // the lower end leaves only its upper side to be checked, as this method is not given the
        // lower limit.
        if (d < s.lengthMin) return setToAbsentValue(v_, u);
        if (s.allowed) lowerLengthMax(s.x, d);
      }
    }
    // Lowering the length may have made an interval absent, and then the remaining side no longer
    // applies.
    if (s.x->isAbsent() || a_->isAbsent()) return;
  }
}
