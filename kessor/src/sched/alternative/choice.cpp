// The alternative expression and the choice constraint.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "sched/alternative/link_support.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/sched/alternative.h"
#include "zovp/sched/interval_constraints.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/sched/scheduler.h"
#include "zovp/vars/domain_int_var.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_var.h"

using namespace ZovsLinks;

namespace {
// Two constraints tie a master interval to a set of candidate intervals, one through a value and
// one through an index. The expression part sorts its terms by coefficient and keeps a reversible
// range of surviving terms, so its propagation trims the two ends and watches the members found
// there. The choice part keeps its live members packed at the front of an array and remembers
// which member supplies each bound of their common hull. Callbacks from members, master and index
// drop members or recompute that hull until the choice settles on absence or on one member; a
// queued propagate then posts permanent links.
constexpr const char* ExprName = "SimpleAlternativeLinExpr";
// Rounds toward zero, so 2.7 gives 2 and -2.7 gives -2.
std::int64_t choiceTruncated(double v) { return static_cast<std::int64_t>(std::trunc(v)); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Alternative expression

ZovsSimpleAlternativeLinCtI::ZovsSimpleAlternativeLinCtI(ZovsIntervalVarI* master, ZovsIntervalVarI* const* members,
                                                         const std::int64_t* coefs, std::int64_t n)
    : ZovKSRConstraintI(master->getScheduler()->getManager()), master_(master), termCount_(n) {
  // At least one term is allocated, so n = 0 does not request an empty block.
  terms_ = static_cast<Term*>(manager_->alloc(sizeof(Term) * static_cast<std::uint64_t>(std::max<std::int64_t>(n, 1))));
  for (std::int64_t i = 0; i < n; ++i) terms_[i] = Term{static_cast<double>(coefs[i]), members[i]};
  prepare(true);
}

ZovsSimpleAlternativeLinCtI::ZovsSimpleAlternativeLinCtI(ZovsIntervalVarI* master, ZovsIntervalVarI* const* members,
                                                         const double* coefs, std::int64_t n)
    : ZovKSRConstraintI(master->getScheduler()->getManager()), master_(master), termCount_(n) {
  terms_ = static_cast<Term*>(manager_->alloc(sizeof(Term) * static_cast<std::uint64_t>(std::max<std::int64_t>(n, 1))));
  for (std::int64_t i = 0; i < n; ++i) terms_[i] = Term{coefs[i], members[i]};
  prepare(false);
}

// Must run during construction: it compacts and sorts terms_ and shortens termCount_ with plain
// writes that backtracking does not undo.
void ZovsSimpleAlternativeLinCtI::prepare(bool integral) {
  Term* kept = std::remove_if(terms_, terms_ + termCount_, [](const Term& t) { return t.member->isAbsent(); });
  termCount_ = kept - terms_;
  // Sorting puts the extreme coefficients at the two ends of the array. propagate relies on this
  // to stop at the first surviving term on each side without looking at the terms between them.
  std::stable_sort(terms_, terms_ + termCount_,
                   [](const Term& a, const Term& b) { return a.coefficient < b.coefficient; });
  first_ = 0;
  last_ = termCount_ - 1;
  double lo = 0, hi = 0;
  // Without any possible member the expression is 0 and the master can only be absent (propagate
  // makes it so).
  if (termCount_ > 0 && !master_->isAbsent()) {
    lo = terms_[0].coefficient;
    hi = terms_[termCount_ - 1].coefficient;
    // An absent master gives the value 0, so the range must reach 0 while absence is still
    // possible: coefficients 3..8 give 0..8, and -5..-2 give -5..0.
    if (!master_->isPresent()) {
      lo = std::min(lo, 0.0);
      hi = std::max(hi, 0.0);
    }
  }
  if (integral)
    intExpr_ = manager_->make<ZovDomainIntVarI>(manager_, choiceTruncated(lo), choiceTruncated(hi));
  else
    floatExpr_ = ZovKSRFloatVar(manager_, lo, hi);
  if (intExpr_) intExpr_->setName(ExprName);
  if (floatExpr_) floatExpr_->setName(ExprName);
}

double ZovsSimpleAlternativeLinCtI::exprMin() const {
  return intExpr_ ? static_cast<double>(intExpr_->getMin()) : floatExpr_->getMin();
}
double ZovsSimpleAlternativeLinCtI::exprMax() const {
  return intExpr_ ? static_cast<double>(intExpr_->getMax()) : floatExpr_->getMax();
}
void ZovsSimpleAlternativeLinCtI::setExprRange(double lo, double hi) {
  if (intExpr_)
    intExpr_->setRange(choiceTruncated(lo), choiceTruncated(hi));
  else
    floatExpr_->setRange(lo, hi);
}

void ZovsSimpleAlternativeLinCtI::watch(ZovsIntervalVarI* member) { member->whenStatus(this); }

// Subscribes to the master's status, the expression's range and the two end members only. A status
// change of a member between the ends cannot move the extremes, so it needs no wake-up until
// propagate makes that member an end.
void ZovsSimpleAlternativeLinCtI::post() {
  if (master_->isAbsent()) return;
  if (!master_->isStatusFixed()) master_->whenStatus(this);
  if (termCount_ > 0) {
    watch(terms_[first_].member);
    // With a single term both ends are the same member, which is watched once.
    if (last_ != first_) watch(terms_[last_].member);
  }
  if (intExpr_)
    intExpr_->whenRange(this);
  else
    floatExpr_->whenRange(this);
}

// Trims terms from both ends that are absent or whose coefficient lies outside the expression's
// range, then narrows the expression to what is left. With coefficients 2, 5, 9, a present master
// and a range of 3..8, the members of 2 and 9 become absent and the expression becomes 5.
void ZovsSimpleAlternativeLinCtI::propagate() {
  if (master_->isAbsent()) {
    setExprRange(0, 0);
    return;
  }
  double d = exprMin(), e = exprMax();
  // A range that excludes 0 rules out the absent master, whose value would be 0.
  if (d > 0 || e < 0) makePresent(master_, Tag);
  std::int64_t i = first_, j = last_;
  while (j >= i) {
    if (terms_[i].coefficient < d || terms_[i].member->isAbsent()) {
      // The call does nothing when the member is already absent, so one branch serves both reasons
      // for leaving the range.
      makeAbsent(terms_[i].member, Tag);
      ++i;
      continue;
    }
    while (terms_[j].coefficient > e || terms_[j].member->isAbsent()) {
      makeAbsent(terms_[j].member, Tag);
      --j;
      // The right end may run past the left one when no term survives; leaving here keeps j from
      // reading below the live range.
      if (j < i) break;
    }
    if (j < i) break;
    double lo = terms_[i].coefficient, hi = terms_[j].coefficient;
    if (!master_->isPresent()) {
      lo = std::min(lo, 0.0);
      hi = std::max(hi, 0.0);
    }
    setExprRange(lo, hi);
    if (i != first_) {
      // The old end goes on the trail before it is overwritten, so backtracking brings the trimmed
      // terms back into the range.
      manager_->saveIfStampChanged(&first_, &firstStamp_);
      first_ = i;
      watch(terms_[i].member);
    }
    if (j != last_) {
      manager_->saveIfStampChanged(&last_, &lastStamp_);
      last_ = j;
      // When both ends meet, this member is already watched as the left end.
      if (i != j) watch(terms_[j].member);
    }
    return;
  }
  // Reached when no term survives, also when there were none from the start: without a candidate
  // the master cannot be present.
  makeAbsent(master_, Tag);
  setExprRange(0, 0);
}

void ZovsSimpleAlternativeLinCtI::display(std::ostream& os) const {
  os << "ZovsSimpleAlternativeLinCtI[";
  if (intExpr_)
    os << (intExpr_->getName() ? intExpr_->getName() : "");
  else
    os << (floatExpr_->getName() ? floatExpr_->getName() : "");
  os << " = ";
  for (std::int64_t i = 0; i < termCount_; ++i) {
    if (i > 0) os << " + ";
    os << terms_[i].coefficient << "*";
    ZovsPrintNameOrDisplay(os, terms_[i].member);
  }
  os << ", master ";
  ZovsPrintNameOrDisplay(os, master_);
  os << "]";
}

// ---------------------------------------------------------------------------------------------
// Choice constraint

namespace {
// data1 is the constraint and data2 the member, in the order that memberEntry stores them.
void choiceMemberChanged(void* data1, void* data2, ZovCallbackEntry*) {
  static_cast<ZovsChoiceConstraintI*>(data1)->onMemberChanged(static_cast<ZovsIntervalVarI*>(data2));
}
void choiceMasterChanged(void* data1, void*, ZovCallbackEntry*) {
  static_cast<ZovsChoiceConstraintI*>(data1)->onMasterChanged();
}
// The choice's holder h follows bound k of the link table.
constexpr int HolderBound[ZovsChoiceConstraintI::HolderCount] = {ZovsAltStartMin, ZovsAltStartMax,  ZovsAltEndMin,
                                                                 ZovsAltEndMax,   ZovsAltLengthMin, ZovsAltLengthMax};
}  // namespace

// Each entry records its original position as its index value. Entries move within the array
// later, so the array position stops matching the index variable while this field keeps doing so.
ZovsChoiceConstraintI::ZovsChoiceConstraintI(ZovsIntervalVarI* master, ZovKSRIntVarI* index, std::int64_t absentValue,
                                             std::int64_t n, ZovsIntervalVarI* const* members)
    : ZovKSRConstraintI(master->getScheduler()->getManager()),
      master_(master),
      count_(n),
      index_(index),
      absentValue_(absentValue),
      saveStamp_(master->getScheduler()->getManager()->getStamp()) {
  entries_ =
      static_cast<Entry*>(manager_->alloc(sizeof(Entry) * static_cast<std::uint64_t>(std::max<std::int64_t>(n, 1))));
  for (std::int64_t i = 0; i < n; ++i) entries_[i] = Entry{members[i], i};
}

// Adding and removing a callback both build the entry here, so the removal describes the same
// function and data as the registration.
ZovCallbackEntry ZovsChoiceConstraintI::memberEntry(ZovsIntervalVarI* q) {
  return ZovCallbackEntry{&choiceMemberChanged, this, q};
}

// Creates the index demon that deactivate dereferences, so post has to come before any settling.
void ZovsChoiceConstraintI::post() {
  for (std::int64_t i = 0; i < count_; ++i) entries_[i].member->addCallback(memberEntry(entries_[i].member));
  master_->addCallback(ZovCallbackEntry{&choiceMasterChanged, this, nullptr});
  indexDemon_ = manager_->make<ZovsChoiceConstraintIndexDemonI>(manager_, this);
  index_->whenDomain(indexDemon_);
}

// Puts a word on the trail at most once per stamp. Bit 0 stands for count_ and bits 1 and up for
// the holders; a new stamp clears the mask, so the first write after it saves again.
void ZovsChoiceConstraintI::saveOnce(void* word, int bit) {
  if (manager_->getStamp() != saveStamp_) {
    saveStamp_ = manager_->getStamp();
    savedMask_ = 0;
  }
  std::uint64_t b = 1ULL << bit;
  if (savedMask_ & b) return;
  savedMask_ |= b;
  manager_->saveValue(word);
}

void ZovsChoiceConstraintI::setCount(std::int64_t count) {
  if (count == count_) return;
  saveOnce(&count_, 0);
  count_ = count;
}

void ZovsChoiceConstraintI::setHolder(int h, ZovsIntervalVarI* q) {
  if (holders_[h] == q) return;
  saveOnce(&holders_[h], h + 1);
  holders_[h] = q;
}

// Compares the ranges of start, end and length separately; one empty intersection is enough.
// Touching ranges still meet: a member starting in 4..9 fits a master starting in 9..12, but not
// one starting in 10..12.
bool ZovsChoiceConstraintI::disjoint(const ZovsIntervalVarI* q) const {
  const ZovsIntervalVarI* m = master_;
  return q->getStartMin() > m->getStartMax() || q->getStartMax() < m->getStartMin() ||
         q->getEndMin() > m->getEndMax() || q->getEndMax() < m->getEndMin() || q->getLengthMin() > m->getLengthMax() ||
         q->getLengthMax() < m->getLengthMin();
}

// One member can hold several bounds, so the whole table is scanned. The result tells the caller
// that the hull may have shrunk.
bool ZovsChoiceConstraintI::dropHolder(ZovsIntervalVarI* q) {
  bool released = false;
  for (int h = 0; h < HolderCount; ++h)
    if (holders_[h] == q) {
      setHolder(h, nullptr);
      released = true;
    }
  return released;
}

// Removes a member by moving the last live entry into its slot. With four entries, dropping slot 1
// copies slot 3 there and sets the count to 3. The dropped member's own presence and bounds are
// left alone.
bool ZovsChoiceConstraintI::dropEntry(std::int64_t i) {
  Entry e = entries_[i];
  index_->removeValue(e.index);
  e.member->removeCallbackReversibly(memberEntry(e.member));
  bool released = dropHolder(e.member);
  std::int64_t last = count_ - 1;
  if (i != last) {
    // Only the overwritten slot needs saving: the last entry stays in place beyond the count, and
    // restoring count_ makes it live again.
    manager_->saveValue(&entries_[i].member);
    manager_->saveValue(&entries_[i].index);
    entries_[i] = entries_[last];
  }
  setCount(last);
  return released;
}

// Has two roles: before settling it sets up the index domain, the hull and the first filtering;
// after settling on a member, when selectOnlyMember has queued it, it posts the links.
void ZovsChoiceConstraintI::propagate() {
  if (isSettled() && indexDemon_) {
    if (linked_ || count_ == 0) return;
    // The choice is settled on one member: permanent links carry it from now on.
    manager_->setReversible(linked_, std::int64_t{1});
    ZovsIntervalVarI* p = entries_[0].member;
    p->addPrecedence(ZovsTemporalRelations::StartAtStart, master_, 0);
    p->addPrecedence(ZovsTemporalRelations::EndAtEnd, master_, 0);
    auto* same = manager_->make<ZovsSameLengthCst>(p, master_);
    same->attach(p);
    same->attach(master_);
    return;
  }
  // If the index can no longer take the absent value, some member must be chosen, so the master is
  // present.
  if (!index_->isInDomain(absentValue_)) makePresent(master_, Tag);
  if (master_->isAbsent()) {
    settleAbsent();
    return;
  }
  if (master_->isPresent()) {
    index_->setRange(0, count_ - 1);
  } else if (absentValue_ < 0) {
    index_->setRange(absentValue_, count_ - 1);
    // Removes the gap between the absent value and the first index: with -3 and four members the
    // domain becomes -3 and 0..3. For -1 there is no gap.
    if (absentValue_ != -1) index_->removeRange(absentValue_ + 1, -1);
  } else {
    index_->setRange(0, std::max(absentValue_, count_ - 1));
    // The same gap on the other side: with absent value 7 and four members, 4..6 go and 0..3 and 7
    // remain.
    if (absentValue_ > count_) index_->removeRange(count_, absentValue_ - 1);
  }
  // Forgetting the holders makes updateMasterHull search all six bounds afresh.
  for (int h = 0; h < HolderCount; ++h) setHolder(h, nullptr);
  updateMasterHull();
  if (!master_->isAbsent() && !isSettled()) filterMembers();
}

void ZovsChoiceConstraintI::filterMembers() {
  bool released = false;
  // After a drop, slot i contains another entry, so i advances only when the member stays.
  for (std::int64_t i = 0; i < count_;) {
    const Entry& e = entries_[i];
    if (e.member->isAbsent() || disjoint(e.member) || !index_->isInDomain(e.index))
      released = dropEntry(i) || released;
    else
      ++i;
  }
  afterDrops(released);
}

// Decides what follows once members have left. A single remaining member is selected only if the
// master is present, since an optional master could still be absent.
void ZovsChoiceConstraintI::afterDrops(bool released) {
  if (count_ == 0) {
    makeAbsent(master_, Tag);
    settleAbsent();
  } else if (master_->isPresent() && count_ == 1) {
    selectOnlyMember();
  } else if (released) {
    updateMasterHull();
  }
}

// Narrows the master to the hull of the live members: starts 5..20 and 8..30 allow the master
// 5..30. Bounds that still have a holder reuse it, so only released ones cost a scan.
void ZovsChoiceConstraintI::updateMasterHull() {
  ZovsIntervalVarI* found[HolderCount];
  for (int h = 0; h < HolderCount; ++h) {
    found[h] = holders_[h];
    if (found[h]) continue;
    int k = HolderBound[h];
    for (std::int64_t i = 0; i < count_; ++i) {
      ZovsIntervalVarI* q = entries_[i].member;
      if (!found[h] || beyond(k, value(q, k), value(found[h], k))) found[h] = q;
    }
  }
  if (count_ > 0 && !master_->isAbsent()) {
    std::int64_t lo[3], hi[3];
    for (int r = 0; r < 3; ++r) {
      lo[r] = value(found[2 * r], HolderBound[2 * r]);
      hi[r] = value(found[2 * r + 1], HolderBound[2 * r + 1]);
    }
    ZovsIntervalVarI* m = master_;
    // A setter may leave the master absent, so its status is checked again before the next range.
    if (lo[0] > m->getStartMin() || hi[0] < m->getStartMax()) m->setStartRange(lo[0], hi[0], 1, Tag);
    if (!m->isAbsent() && (lo[1] > m->getEndMin() || hi[1] < m->getEndMax())) m->setEndRange(lo[1], hi[1], 1, Tag);
    if (!m->isAbsent() && (lo[2] > m->getLengthMin() || hi[2] < m->getLengthMax()))
      m->setLengthRange(lo[2], hi[2], 1, Tag);
  }
  if (master_->isAbsent()) {
    settleAbsent();
    return;
  }
  // The holders are stored only after the master has survived its new ranges.
  for (int h = 0; h < HolderCount; ++h) setHolder(h, found[h]);
}

// A member matters only if it leaves the choice or if it held a bound of the hull. Other changes
// cannot alter the master.
void ZovsChoiceConstraintI::onMemberChanged(ZovsIntervalVarI* p) {
  if (isSettled()) return;
  if (p->isAbsent() || disjoint(p)) {
    std::int64_t i = 0;
    while (i < count_ && entries_[i].member != p) ++i;
    if (i == count_) return;
    afterDrops(dropEntry(i));
    return;
  }
  const ZovsIntervalVarI* m = master_;
  bool released = false;
  // A holder is released once its bound lies strictly inside the master's. If it held start
  // minimum 5 and moves to 9 while the master is at 5, another member may now supply a value such
  // as 7.
  auto release = [&](int h, bool lost) {
    if (holders_[h] == p && lost) {
      setHolder(h, nullptr);
      released = true;
    }
  };
  release(StartMinH, m->getStartMin() < p->getStartMin());
  release(StartMaxH, p->getStartMax() < m->getStartMax());
  release(EndMinH, m->getEndMin() < p->getEndMin());
  release(EndMaxH, p->getEndMax() < m->getEndMax());
  release(LengthMinH, m->getLengthMin() < p->getLengthMin());
  release(LengthMaxH, p->getLengthMax() < m->getLengthMax());
  if (released) updateMasterHull();
}

// The master's new bounds may exclude members, and its presence excludes the absent value; both
// are handled before members are filtered.
void ZovsChoiceConstraintI::onMasterChanged() {
  if (isSettled()) return;
  if (master_->isAbsent()) {
    settleAbsent();
    return;
  }
  if (master_->isPresent()) index_->removeValue(absentValue_);
  filterMembers();
}

void ZovsChoiceConstraintI::onIndexChanged() {
  if (isSettled()) return;
  if (!index_->isInDomain(absentValue_)) makePresent(master_, Tag);
  // Making the master present can itself settle the choice, hence the second test.
  if (!isSettled()) filterMembers();
}

// Leaves the members as they are: an absent master puts no condition on them.
void ZovsChoiceConstraintI::settleAbsent() {
  if (isSettled()) return;
  index_->setValue(absentValue_);
  deactivate();
}

// The one remaining member becomes present and takes over the master's tighter bounds. The links
// are not posted here but by the queued propagate, which recognises the settled state that
// deactivate creates.
void ZovsChoiceConstraintI::selectOnlyMember() {
  ZovsIntervalVarI* p = entries_[0].member;
  ZovsIntervalVarI* m = master_;
  makePresent(p, Tag);
  if (m->getStartMin() > p->getStartMin() || m->getStartMax() < p->getStartMax())
    p->setStartRange(m->getStartMin(), m->getStartMax(), 1, Tag);
  if (m->getEndMin() > p->getEndMin() || m->getEndMax() < p->getEndMax())
    p->setEndRange(m->getEndMin(), m->getEndMax(), 1, Tag);
  if (m->getLengthMin() > p->getLengthMin() || m->getLengthMax() < p->getLengthMax())
    p->setLengthRange(m->getLengthMin(), m->getLengthMax(), 1, Tag);
  index_->setValue(entries_[0].index);
  deactivate();
  manager_->getQueue()->pushConstraint(this, 5);
}

// Covers only the live entries, because dropEntry has already removed the callbacks of the others.
void ZovsChoiceConstraintI::deactivate() {
  for (std::int64_t i = 0; i < count_; ++i)
    entries_[i].member->removeCallbackReversibly(memberEntry(entries_[i].member));
  master_->removeCallbackReversibly(ZovCallbackEntry{&choiceMasterChanged, this, nullptr});
  indexDemon_->deactivate();
}

void ZovsChoiceConstraintI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "ZovsChoiceConstraint(" << count_ << " members)";
}

void ZovsChoiceConstraintIndexDemonI::propagate() { constraint_->onIndexChanged(); }

void ZovsChoiceConstraintIndexDemonI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "ZovsChoiceConstraintIndexDemon";
}

void ZovsChoiceConstraintIndexDemonI::deactivate() { manager_->setReversible(activeStamp_, Inactive); }
