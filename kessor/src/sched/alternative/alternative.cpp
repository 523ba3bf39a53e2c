/*
 * Keeps a master interval consistent with the member intervals that can stand for it, either one
 * member or a number given by a cardinality. Starts and ends are tied by zero-delay arcs that
 * addMember puts in the time net, while lengths, presence and the combined bounds of several
 * members are handled here. propagate does the first full pass; after it, the interval's bound and
 * presence events arrive through ZovsIntervalAltLinks and reach each alternative through the
 * interval's two records. Members that become absent leave the list, so its size is the number of
 * members still possible.
 */
#include "zovp/sched/alternative.h"

#include <algorithm>
#include <ostream>

#include "sched/alternative/link_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/time_net.h"
#include "zovp/vars/int_var.h"

using namespace ZovsLinks;

namespace {
constexpr std::int32_t Tag = ZovsAlternativeI::Tag;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Common part

ZovsAlternativeI::ZovsAlternativeI(ZovsIntervalVarI* master, std::int64_t n)
    : manager_(master->getScheduler()->getManager()), master_(master) {
  members_.init(manager_, std::max<std::int64_t>(n, 2));
  // Record 0 of an interval lists the alternatives it is master of; record 1, filled by addMember,
  // lists those it is a member of.
  master->getAlternativeRecord()[0].push(manager_, this);
  master->getScheduler()->addAlternative(this);
}

void ZovsAlternativeI::setName(const char* name) { ZovSetObjectName(manager_, &name_, name); }
const char* ZovsAlternativeI::getName() const { return name_ ? name_->name : nullptr; }

void ZovsAlternativeI::display(std::ostream& os) const {
  if (getName()) {
    os << getName();
    return;
  }
  os << "ZovsAlternative(" << members_.size() << " members)";
}

std::int64_t ZovsAlternativeI::countLeaves() {
  std::int64_t sum = 0;
  for (std::int64_t i = 0; i < members_.size(); ++i) sum += getMember(i)->countAlternativeLeaves();
  return sum;
}

bool ZovsAlternativeI::dropMember(ZovsIntervalVarI* p) { return members_.remove(manager_, p); }

// Counts the present members and removes the ones that are absent or have an absent master.
// lastPresent is written only when a present member is found, so the caller has to initialise it.
std::int64_t ZovsAlternativeI::walkFirstPass(std::int64_t most, ZovsIntervalVarI*& lastPresent) {
  ZovsIntervalVarI* m = master_;
  std::int64_t present = 0;
  for (std::int64_t i = 0; i < members_.size();) {
    ZovsIntervalVarI* q = getMember(i);
    if (q->isPresent()) {
      ++present;
      // The member is already present, so asking for its absence is a contradiction: there are too
      // many present members, or the master is absent.
      if (m->isAbsent() || present > most) q->setPresence(false, 10, Tag);
      lastPresent = q;
      ++i;
    } else if (q->isAbsent() || m->isAbsent()) {
      makeAbsent(q, Tag);
      // The index stays put, because another member now occupies slot i.
      members_.removeAt(manager_, i);
    } else {
      ++i;
    }
  }
  return present;
}

// Handles the part of a presence event that both kinds of alternative share, and returns true only
// if p is present and the caller has more to do.
bool ZovsAlternativeI::beginMemberPresence(ZovsIntervalVarI* p) {
  if (p->isAbsent()) {
    // The bounds p supported are recomputed while p is still listed; the scans skip it because it
    // is absent.
    for (int k = 0; k < ZovsAltBoundCount; ++k) onMemberBound(k, p);
    removeMember(p);
    return false;
  }
  if (!p->isPresent()) return false;
  makePresent(master_, Tag);
  return true;
}

// Links p to the master by presence and by time. A member that is already absent is not listed at
// all, so the list may stay empty after this call.
void ZovsAlternativeI::addMember(ZovsIntervalVarI* p, bool exclusive) {
  if (p->isAbsent()) return;
  members_.push(manager_, p);
  p->getAlternativeRecord()[1].push(manager_, this);
  ZovsIntervalVarI* m = master_;
  // The member's presence implies the master's (and the reverse for the only member).
  initialImplication(p, m);
  if (exclusive && p != m) initialImplication(m, p);
  // The implications above may just have made p absent, so this is tested again before any arc is
  // built.
  if (p == m || p->isAbsent() || !m->getStartNode() || !p->getStartNode()) return;
  // Full arcs are chosen when the master's presence is known to bring p's with it; otherwise the
  // arcs are conditional.
  bool full = exclusive || (p->isPresent() && !m->isAbsent());
  if (!full && !p->isStatusFixed() && !m->isStatusFixed()) {
    int r = m->getScheduler()->getLogNet()->getRelation(p->getLiteral(), m->getLiteral());
    // The first literal is p's, so BImpliesA reads as master implies p; the opposite direction was
    // set up above.
    full = r == ZovsLogNetI::BImpliesA || r == ZovsLogNetI::Equivalent;
  }
  auto arc = [&]() -> ZovsTimeNetArcI* {
    if (full) return manager_->make<ZovsTimeNetNullDelayFullArcI>(0);
    return manager_->make<ZovsTimeNetNullDelayCondArcI>(0);
  };
  ZovsTimeNetI* net = m->getScheduler()->getTimeNet();
  // A zero-delay arc in each direction makes the two starts equal, and the next pair does the same
  // for the ends. Each call of arc() makes a new arc object.
  net->addArc(m->getStartNode(), p->getStartNode(), arc());
  net->addArc(p->getStartNode(), m->getStartNode(), arc());
  net->addArc(p->getEndNode(), m->getEndNode(), arc());
  net->addArc(m->getEndNode(), p->getEndNode(), arc());
}

void ZovsAlternativeI::onMasterLength(std::int64_t lmin, std::int64_t lmax) {
  for (std::int64_t i = 0; i < members_.size(); ++i) {
    ZovsIntervalVarI* q = getMember(i);
    tighten(q, ZovsAltLengthMin, lmin, Tag);
    tighten(q, ZovsAltLengthMax, lmax, Tag);
  }
}

// ---------------------------------------------------------------------------------------------
// Event entries of the interval

void ZovsIntervalAltLinks::onBoundsChanged(ZovsIntervalVarI* p) {
  // As a master, p passes down only its length, since starts and ends travel along the arcs. As a
  // member, it reports each bound that moved to the alternatives it belongs to.
  ZovRevPtrStack* record = p->getAlternativeRecord();
  if (moved(p, ZovsAltLengthMin) || moved(p, ZovsAltLengthMax))
    for (std::int64_t i = 0; i < record[0].size(); ++i)
      static_cast<ZovsAlternativeI*>(record[0][i])->onMasterLength(p->getLengthMin(), p->getLengthMax());
  for (int k = 0; k < ZovsAltBoundCount; ++k) {
    if (!moved(p, k)) continue;
    for (std::int64_t i = 0; i < record[1].size(); ++i)
      static_cast<ZovsAlternativeI*>(record[1][i])->onMemberBound(k, p);
  }
}

void ZovsIntervalAltLinks::onPresenceChanged(ZovsIntervalVarI* p) {
  ZovRevPtrStack* record = p->getAlternativeRecord();
  for (std::int64_t i = 0; i < record[1].size(); ++i) static_cast<ZovsAlternativeI*>(record[1][i])->onMemberPresence(p);
  // Only a master that became present is announced to its own alternatives; an absent one sends
  // nothing from here.
  if (p->isPresent())
    for (std::int64_t i = 0; i < record[0].size(); ++i) static_cast<ZovsAlternativeI*>(record[0][i])->onMasterPresent();
}

// ---------------------------------------------------------------------------------------------
// Single alternative

ZovsSingleAlternativeI::ZovsSingleAlternativeI(ZovsIntervalVarI* master, std::int64_t n)
    : ZovsAlternativeI(master, n) {}

// The first pass allows one present member. If there is one, the master becomes present and the
// others go; with no member left the master becomes absent; a sole member of a present master
// becomes present. Supports come last, so that they are chosen among the members that remain.
void ZovsSingleAlternativeI::propagate() {
  ZovsIntervalVarI* m = master_;
  ZovsIntervalVarI* lastPresent = nullptr;
  std::int64_t present = walkFirstPass(1, lastPresent);
  if (!m->isAbsent()) onMasterLength(m->getLengthMin(), m->getLengthMax());
  if (present == 1) {
    makePresent(m, Tag);
    for (std::int64_t i = 0; i < members_.size();) {
      ZovsIntervalVarI* q = getMember(i);
      if (q == lastPresent) {
        ++i;
        continue;
      }
      makeAbsent(q, Tag);
      members_.removeAt(manager_, i);
    }
  } else if (members_.size() == 0) {
    makeAbsent(m, Tag);
  } else if (members_.size() == 1 && m->isPresent()) {
    makePresent(getMember(0), Tag);
  }
  initSupports();
}

// For each bound, picks the member with the loosest value as holder and gives the master that
// value: members with start minimums 3 and 7 give the master 3. The holder is stored reversibly,
// so backtracking restores it.
void ZovsSingleAlternativeI::initSupports() {
  for (int k = 0; k < ZovsAltBoundCount; ++k) {
    ZovsIntervalVarI* holder = nullptr;
    for (std::int64_t i = 0; i < members_.size(); ++i) {
      ZovsIntervalVarI* q = getMember(i);
      if (q->isAbsent()) continue;
      if (!holder || beyond(k, value(q, k), value(holder, k))) holder = q;
    }
    if (!holder || holder == holders_[k]) continue;
    manager_->setReversible(holders_[k], holder);
    tighten(master_, k, value(holder, k), Tag);
  }
}

// The master's bound can move only when its holder moves, so events from other members end at
// once. For example, if the holder's start minimum goes from 3 to 6 while others have 5 and 9,
// nobody is left at 3 and the member at 5 becomes holder.
void ZovsSingleAlternativeI::onMemberBound(int k, ZovsIntervalVarI* p) {
  if (holders_[k] != p) return;
  // A single remaining member has its start and end tied to the master by the arcs.
  if (Bounds[k].time && members_.size() == 1) return;
  std::int64_t v = value(p, k);
  std::int64_t b = before(p, k);
  // The looser of the old and new values is the extreme that p supported.
  std::int64_t o = beyond(k, b, v) ? b : v;
  if (p->isAbsent()) {
    // An absent p supports nothing, so its value becomes none(k), the one that real values are
    // compared against as looser.
    v = none(k);
    o = -none(k);
  }
  // A member still at the old extreme keeps the master's bound.
  ZovsIntervalVarI* holder = nullptr;
  std::int64_t best = v;
  for (std::int64_t i = 0; i < members_.size(); ++i) {
    ZovsIntervalVarI* q = getMember(i);
    if (q->isAbsent()) continue;
    if (value(q, k) == o) {
      holder = q;
      best = o;
      break;
    }
  }
  if (!holder) {
    // The search starts from p's own new value, or from no holder if p is absent, in which case
    // the first member found is taken.
    holder = p->isAbsent() ? nullptr : p;
    for (std::int64_t i = 0; i < members_.size(); ++i) {
      ZovsIntervalVarI* q = getMember(i);
      if (q->isAbsent() || q == p) continue;
      if (!holder || beyond(k, value(q, k), best)) {
        holder = q;
        best = value(q, k);
      }
    }
  }
  if (holder != p) manager_->setReversible(holders_[k], holder);
  if (!master_->isAbsent()) tighten(master_, k, best, Tag);
}

// Once p is present, every other entry is made absent and removed.
void ZovsSingleAlternativeI::onMemberPresence(ZovsIntervalVarI* p) {
  if (!beginMemberPresence(p)) return;
  bool seen = false;
  for (std::int64_t i = 0; i < members_.size();) {
    ZovsIntervalVarI* q = getMember(i);
    // Only the first entry of p is kept. If p is listed twice, the second entry asks a present
    // interval to be absent, which is a contradiction.
    if (q == p && !seen) {
      seen = true;
      ++i;
      continue;
    }
    q->setPresence(false, 10, Tag);
    members_.removeAt(manager_, i);
  }
}

// Does nothing if p is no longer listed, so a repeated call has no further effect. When one member
// is left, its presence becomes equivalent to the master's.
void ZovsSingleAlternativeI::removeMember(ZovsIntervalVarI* p) {
  if (!dropMember(p)) return;
  ZovsIntervalVarI* m = master_;
  if (members_.size() == 0) {
    makeAbsent(m, Tag);
  } else if (members_.size() == 1) {
    ZovsIntervalVarI* r = getMember(0);
    if (m->isPresent()) {
      makePresent(r, Tag);
    } else if (!r->isAbsent() && !r->isStatusFixed() && !m->isStatusFixed()) {
      // Both are still undecided. Member implies master was set by addMember, so adding master
      // implies member completes the equivalence.
      m->addPresenceImplication(r);
    } else if (r->isAbsent() && !m->isAbsent()) {
      makeAbsent(m, Tag);
    }
  }
}

// With several members left, the master's presence does not say which one is chosen, so only a
// sole member is made present.
void ZovsSingleAlternativeI::onMasterPresent() {
  if (master_->isAbsent() || members_.size() != 1) return;
  ZovsIntervalVarI* r = getMember(0);
  if (!r->isStatusFixed()) makePresent(r, Tag);
}

// ---------------------------------------------------------------------------------------------
// One-member alternative

ZovsSingleAlternativeOneMemberI::ZovsSingleAlternativeOneMemberI(ZovsIntervalVarI* master, ZovsIntervalVarI* member)
    : ZovsAlternativeI(master, 1) {
  // Being exclusive, the member gets presence implications in both directions and full arcs.
  addMember(member, true);
}

void ZovsSingleAlternativeOneMemberI::propagate() {
  // This also covers a member that was absent at construction, which addMember did not list.
  if (members_.size() == 0) {
    makeAbsent(master_, Tag);
    return;
  }
  ZovsIntervalVarI* p = getMember(0);
  if (master_->isAbsent() || p->isAbsent()) return;
  onMasterLength(master_->getLengthMin(), master_->getLengthMax());
  onMemberBound(ZovsAltLengthMin, p);
  onMemberBound(ZovsAltLengthMax, p);
}

void ZovsSingleAlternativeOneMemberI::onMasterLength(std::int64_t lmin, std::int64_t lmax) {
  if (members_.size() == 0) return;
  ZovsIntervalVarI* p = getMember(0);
  tighten(p, ZovsAltLengthMin, lmin, Tag);
  tighten(p, ZovsAltLengthMax, lmax, Tag);
}

// Start and end bounds are ignored here because the arcs already equate them; only the length is
// copied to the master.
void ZovsSingleAlternativeOneMemberI::onMemberBound(int k, ZovsIntervalVarI* p) {
  if (k == ZovsAltLengthMin || k == ZovsAltLengthMax) tighten(master_, k, value(p, k), Tag);
}

// ---------------------------------------------------------------------------------------------
// Cardinality alternative

ZovsMultiAlternativeI::ZovsMultiAlternativeI(ZovsIntervalVarI* master, ZovKSRIntVarI* cardinality, std::int64_t n)
    : ZovsAlternativeI(master, n), cardinality_(cardinality) {
  for (ZovRevCell& c : counters_) c = ZovRevCell{static_cast<std::uint64_t>(-1), 0};
}

ZovsMultiAlternativeI::ZovsMultiAlternativeI(ZovsIntervalVarI* master, std::int64_t fixedCardinality, std::int64_t n)
    : ZovsAlternativeI(master, n), fixedCardinality_(fixedCardinality) {
  for (ZovRevCell& c : counters_) c = ZovRevCell{static_cast<std::uint64_t>(-1), 0};
}

std::int64_t ZovsMultiAlternativeI::getMinCardinality() const {
  return cardinality_ ? cardinality_->getMin() : fixedCardinality_;
}
std::int64_t ZovsMultiAlternativeI::getMaxCardinality() const {
  return cardinality_ ? cardinality_->getMax() : fixedCardinality_;
}

void ZovsMultiAlternativeI::propagate() {
  // The demon is made before the first pass, so it remembers the cardinality range as it was
  // before that pass tightens it.
  if (cardinality_) cardinality_->whenRange(manager_->make<ZovsPropagateAltCardinalityI>(manager_, cardinality_, this));
  initialPropagate();
}

// Called when the present members already reach the maximum cardinality, so that no undecided
// member can still be chosen.
void ZovsMultiAlternativeI::dropNotPresent() {
  for (std::int64_t i = 0; i < members_.size();) {
    ZovsIntervalVarI* q = getMember(i);
    if (q->isPresent()) {
      ++i;
      continue;
    }
    makeAbsent(q, Tag);
    members_.removeAt(manager_, i);
  }
}

// Tightens the cardinality from the present members and the overlap of ranges, then decides
// presence, then computes the bounds. A present master needs at least one present member, hence
// the minimum of 1.
void ZovsMultiAlternativeI::initialPropagate() {
  ZovsIntervalVarI* m = master_;
  if (cardinality_ && m->isPresent()) cardinality_->setMin(1);
  std::int64_t cmin = getMinCardinality(), cmax = getMaxCardinality();
  if (cmax <= 0) makeAbsent(m, Tag);
  ZovsIntervalVarI* lastPresent = nullptr;
  std::int64_t j = walkFirstPass(cmax, lastPresent);
  if (cardinality_) {
    cardinality_->setMin(j);
    if (m->isPresent()) boundCardinalityByOverlap();
    // The range is read again, since the two steps above may have narrowed it and the tests below
    // compare against it.
    cmin = getMinCardinality();
    cmax = getMaxCardinality();
  }
  if (m->isAbsent()) return;
  onMasterLength(m->getLengthMin(), m->getLengthMax());
  if (j == cmax) {
    if (j > 0) makePresent(m, Tag);
    dropNotPresent();
  } else if (members_.size() < cmin) {
    makeAbsent(m, Tag);
  } else if (members_.size() == cmin && m->isPresent()) {
    // Exactly as many members are left as a present master needs, so all of them must be present.
    for (std::int64_t i = 0; i < members_.size(); ++i) makePresent(getMember(i), Tag);
  }
  for (int k = 0; k < ZovsAltBoundCount; ++k) update(k);
}

// Finds in one pass the loosest value c, the number of members at it and the next loosest value b,
// and stores the count for onMemberBound. Present members share the master's times, so if fewer
// than cmin members reach c, at least one chosen member is no looser than b. With start minimums
// 2, 5, 5 and cmin = 2, only one member allows 2, so the master's start minimum becomes 5.
bool ZovsMultiAlternativeI::update(int k) {
  ZovsIntervalVarI* m = master_;
  if (m->isAbsent() || members_.size() == 0) return false;
  std::int64_t c = none(k), b = none(k), count = 0;
  for (std::int64_t i = 0; i < members_.size(); ++i) {
    ZovsIntervalVarI* q = getMember(i);
    if (q->isAbsent()) continue;
    std::int64_t v = value(q, k);
    if (v == c) {
      ++count;
    } else if (beyond(k, v, c)) {
      // The former extreme becomes second; for the first member there is none yet, so b keeps
      // none(k).
      if (count > 0) b = c;
      c = v;
      count = 1;
    } else if (beyond(k, v, b)) {
      b = v;
    }
  }
  if (count == 0) c = none(k);
  counters_[k].setValue(manager_, count);
  std::int64_t cmin = getMinCardinality();
  if (count < cmin && beyond(k, value(m, k), b)) {
    tighten(m, k, b, Tag);
    return true;
  }
  // With a minimum of 0 no member has to be present, so the members' values do not bound the
  // master.
  if (cmin > 0) tighten(m, k, c, Tag);
  return false;
}

void ZovsMultiAlternativeI::onMemberBound(int k, ZovsIntervalVarI* p) {
  std::int64_t cmin = getMinCardinality();
  // Every remaining member is needed, so for starts and ends the work is left to the arcs.
  if (Bounds[k].time && members_.size() == cmin) return;
  std::int64_t v = value(p, k), b = before(p, k);
  std::int64_t o = beyond(k, b, v) ? b : v;
  // p was not at the extreme when the master's bound lies beyond its old value.
  if (beyond(k, value(master_, k), o)) return;
  // While more than cmin members share the extreme, losing one cannot move the master's bound and
  // counting down is enough. With cmin = 2, a count of 4 drops to 3 and then 2 without a scan; the
  // next loss calls update.
  if (counters_[k].getValue() <= cmin)
    update(k);
  else
    counters_[k].setValue(manager_, counters_[k].getValue() - 1);
}

// Recounts the present members, which raises the minimum cardinality. On reaching the maximum, the
// undecided members are dropped.
void ZovsMultiAlternativeI::onMemberPresence(ZovsIntervalVarI* p) {
  if (!beginMemberPresence(p)) return;
  std::int64_t s = 0;
  for (std::int64_t i = 0; i < members_.size(); ++i) s += getMember(i)->isPresent() ? 1 : 0;
  if (cardinality_) cardinality_->setMin(s);
  std::int64_t cmax = getMaxCardinality();
  if (s == cmax) {
    dropNotPresent();
  } else if (s > cmax) {
    // beginMemberPresence has just made the master present, so this request contradicts it: too
    // many members are present.
    master_->setPresence(false, 10, Tag);
  }
}

void ZovsMultiAlternativeI::removeMember(ZovsIntervalVarI* p) {
  if (!dropMember(p)) return;
  std::int64_t n = members_.size();
  // Only a present master ties the cardinality to the number of members left.
  if (cardinality_ && master_->isPresent()) cardinality_->setMax(n);
  std::int64_t cmin = getMinCardinality();
  if (n == cmin) {
    // No member can be spared any more, so the master's presence now implies each one's.
    for (std::int64_t i = 0; i < members_.size(); ++i) implyPresence(master_, getMember(i), Tag);
  } else if (n < cmin) {
    makeAbsent(master_, Tag);
  }
}

// The members are forced only if all those left are needed to reach the minimum.
void ZovsMultiAlternativeI::onMasterPresent() {
  if (master_->isAbsent() || members_.size() != getMinCardinality()) return;
  for (std::int64_t i = 0; i < members_.size(); ++i)
    if (!getMember(i)->isStatusFixed()) makePresent(getMember(i), Tag);
}

// The number of members at each extreme may now be below the new minimum, so every bound is
// evaluated again.
void ZovsMultiAlternativeI::onCardinalityMinIncreased() {
  for (int k = 0; k < ZovsAltBoundCount; ++k) update(k);
}

// A lower maximum can be reached or exceeded without any member changing, so the present members
// are counted afresh.
void ZovsMultiAlternativeI::onCardinalityMaxDecreased() {
  std::int64_t cmax = getMaxCardinality();
  std::int64_t s = 0;
  for (std::int64_t i = 0; i < members_.size(); ++i) s += getMember(i)->isPresent() ? 1 : 0;
  if (s == cmax) {
    dropNotPresent();
  } else if (cmax < s) {
    master_->setPresence(false, 10, Tag);
  }
  if (cmax < 1) makeAbsent(master_, Tag);
}

// Present members share one start, one length and one end, so no more can be present than have
// ranges with a common point. For each of the three, a sweep finds the largest such number, and
// the smallest of the results caps the cardinality.
void ZovsMultiAlternativeI::boundCardinalityByOverlap() {
  std::int64_t n = members_.size();
  if (!cardinality_ || !master_->isPresent()) return;
  // Pairs of (minimum bound, maximum bound) for starts, lengths and ends.
  constexpr int Pairs[3][2] = {
      {ZovsAltStartMin, ZovsAltStartMax}, {ZovsAltLengthMin, ZovsAltLengthMax}, {ZovsAltEndMin, ZovsAltEndMax}};
  bool allMeet = true;
  for (const auto& pair : Pairs) {
    std::int64_t lo = ZovsTimeMin, hi = ZovsTimeMax;
    for (std::int64_t i = 0; i < n; ++i) {
      lo = std::max(lo, value(getMember(i), pair[0]));
      hi = std::min(hi, value(getMember(i), pair[1]));
    }
    // The ranges share a point exactly when the largest minimum does not exceed the smallest
    // maximum. If that holds for all three kinds, the bound stays n and the sort is skipped.
    if (lo > hi) allMeet = false;
  }
  std::int64_t bound = n;
  if (!allMeet) {
    std::int64_t* events = manager_->getPooledArray(4 * n);
    for (const auto& pair : Pairs) {
      // Key 2 x minimum opens a range, key 2 x maximum + 1 closes it: ranges touching at one point overlap.
      for (std::int64_t i = 0; i < n; ++i) {
        // The lowest bit marks a closing event, and the key above it sets the order. Ranges [0,4],
        // [4,9], [6,8] open at 0, 16, 24 and close at 19, 39, 35; the running count goes 1, 2, 1,
        // 2, 1, 0, so at most 2 overlap.
        events[2 * i] = 2 * (2 * value(getMember(i), pair[0]));
        events[2 * i + 1] = 2 * (2 * value(getMember(i), pair[1]) + 1) + 1;
      }
      std::sort(events, events + 2 * n);
      std::int64_t running = 0, most = 0;
      for (std::int64_t e = 0; e < 2 * n; ++e) {
        running += (events[e] & 1) ? -1 : 1;
        most = std::max(most, running);
      }
      bound = std::min(bound, most);
    }
    manager_->releasePooledArray(events);
  }
  cardinality_->setMax(bound);
}

ZovsPropagateAltCardinalityI::ZovsPropagateAltCardinalityI(ZovManagerI* manager, ZovKSRIntVarI* cardinality,
                                                           ZovsMultiAlternativeI* alternative)
    : ZovKSRDemonI(manager),
      cardinality_(cardinality),
      alternative_(alternative),
      lastMin_(cardinality->getMin()),
      lastMax_(cardinality->getMax()) {}

// Compares the current range with the remembered one to tell which end moved. Both ends are stored
// before either handler runs, so a change made by a handler is compared with the new range.
void ZovsPropagateAltCardinalityI::propagate() {
  std::int64_t lo = cardinality_->getMin(), hi = cardinality_->getMax();
  bool rose = lo > lastMin_, fell = hi < lastMax_;
  if (rose) manager_->setReversible(lastMin_, lo);
  if (fell) manager_->setReversible(lastMax_, hi);
  if (rose) alternative_->onCardinalityMinIncreased();
  if (fell) alternative_->onCardinalityMaxDecreased();
}

void ZovsPropagateAltCardinalityI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "ZovsPropagateAltCardinality";
}
