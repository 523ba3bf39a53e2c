// The mapping state of an interval map: candidate sets, status words, index variables, the first
// pass, the demons and the pusher of full re-examinations.
#include "zovp/sched/interval_map.h"

#include <algorithm>
#include <limits>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/kernel/rev_bit_set.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/vars/int_var.h"

namespace {

// The demons of a map: each holds the map and one interval index.
enum class ItvMapDemonKind { SlavePresence, SlaveInterval, SlaveIndex, MasterPresence, MasterInterval };

// Indexed by the enum's value, so the order must match ItvMapDemonKind.
const char* const ItvMapDemonTexts[] = {"SlavePresenceDemon", "SlaveIntervalDemon", "SlaveIndexDemon",
                                        "MasterPresenceDemon", "MasterIntervalDemon"};

// One class covers the five events. Kind is fixed at compile time, so each instance keeps just the
// one handler call it needs.
template <ItvMapDemonKind Kind>
class ItvMapDemon : public ZovKSRDemonI {
public:
  ItvMapDemon(ZovManagerI* manager, ZovsIntervalMapI* map, std::int64_t index)
      : ZovKSRDemonI(manager), map_(map), index_(index) {}
  void propagate() override {
    if constexpr (Kind == ItvMapDemonKind::SlavePresence) map_->onSlavePresence(index_);
    if constexpr (Kind == ItvMapDemonKind::SlaveInterval) map_->onSlaveInterval(index_);
    if constexpr (Kind == ItvMapDemonKind::MasterPresence) map_->onMasterPresence(index_);
    if constexpr (Kind == ItvMapDemonKind::MasterInterval) map_->onMasterInterval(index_);
    if constexpr (Kind == ItvMapDemonKind::SlaveIndex) {
      // An index event on a removed slave carries no news. A fixed index becomes a mapping at
      // once; otherwise the domain is compared with the candidates only while the slave is
      // undecided.
      if (map_->isRemoved(index_, false)) return;
      if (map_->getIndexVar(index_)->isFixed()) {
        map_->onSlaveIndexFixed(index_);
        return;
      }
      std::int64_t partner;
      if (!map_->getSlaveMapping(index_, partner)) map_->onSlaveIndex(index_);
    }
  }
  void display(std::ostream& os) const override {
    if (getName())
      os << getName();
    else
      os << ItvMapDemonTexts[static_cast<int>(Kind)];
  }

private:
  ZovsIntervalMapI* map_;
  std::int64_t index_;
};

// False once start and end are both fixed; post() then attaches no bounds demon, since those
// bounds can no longer move.
bool itvMapTimesOpen(const ZovsIntervalVarI* x) {
  return x->getStartMin() != x->getStartMax() || x->getEndMin() != x->getEndMax();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and set-up

ZovsIntervalMapI::ZovsIntervalMapI(ZovsSchedulerI* scheduler, std::int64_t nbMasters, std::int64_t nbSlaves,
                                   std::int64_t absentIndex, std::int32_t tag)
    : ZovKSRConstraintI(scheduler->getManager()),
      scheduler_(scheduler),
      nbSlaves_(nbSlaves),
      nbMasters_(nbMasters),
      absentIndex_(absentIndex),
      tag_(tag) {
  std::int64_t n = nbSlaves + nbMasters;
  if (nbSlaves > 0 || nbMasters > 0) {
    // One block serves both sides, slaves first. With 3 slaves and 2 masters, masters_ points at
    // entry 3; the status words are laid out the same way.
    auto* intervals = static_cast<ZovsIntervalVarI**>(manager_->alloc(sizeof(ZovsIntervalVarI*) * n));
    auto* words = static_cast<std::int64_t*>(manager_->alloc(sizeof(std::int64_t) * n));
    std::fill(intervals, intervals + n, nullptr);
    std::fill(words, words + n, 0);
    slaves_ = intervals;
    masters_ = intervals + nbSlaves;
    slaveStatus_ = words;
    masterStatus_ = words + nbSlaves;
    // If absentIndex is also a valid master number, an index variable with that value is
    // ambiguous: the slave may be absent or mapped to that master. Both bits stay set until one
    // reading is ruled out.
    std::int64_t initial =
        absentIndex >= 0 && absentIndex < nbMasters ? AbsentMayBeMaster | AbsentMayBeAbsent : AbsentOutside;
    std::fill(slaveStatus_, slaveStatus_ + nbSlaves, initial);
  }
  // Candidate sets exist only where there is a choice. With a single master the slaves have no
  // set, and the queries below read a null set as "the one partner, number 0".
  if (nbMasters > 1) {
    slaveCandidates_ = static_cast<ZovRevBitSet**>(manager_->alloc(sizeof(ZovRevBitSet*) * nbSlaves + 1));
    for (std::int64_t s = 0; s < nbSlaves; ++s)
      slaveCandidates_[s] = manager_->make<ZovRevBitSet>(manager_, 0, nbMasters - 1, true);
  }
  if (nbSlaves > 1) {
    masterCandidates_ = static_cast<ZovRevBitSet**>(manager_->alloc(sizeof(ZovRevBitSet*) * nbMasters + 1));
    for (std::int64_t m = 0; m < nbMasters; ++m)
      masterCandidates_[m] = manager_->make<ZovRevBitSet>(manager_, 0, nbSlaves - 1, true);
  }
  // The pusher gets room for marks only when both sides have at least two intervals; with size 0,
  // mark() does nothing.
  if (n > 0) pusher_ = manager_->make<ZovsItvMapPusher>(manager_, this, nbSlaves >= 2 && nbMasters >= 2 ? n : 0);
}

// The array is created at the first call, with null for the slaves that have no index variable.
void ZovsIntervalMapI::setIndexVar(std::int64_t slave, ZovKSRIntVarI* var) {
  if (!indexVars_) {
    indexVars_ = static_cast<ZovKSRIntVarI**>(manager_->alloc(sizeof(ZovKSRIntVarI*) * nbSlaves_ + 1));
    std::fill(indexVars_, indexVars_ + nbSlaves_, nullptr);
  }
  indexVars_[slave] = var;
}

void ZovsIntervalMapI::post() {
  // all_of is true for an empty range, so a map with no slaves or no masters also returns here,
  // without demons.
  bool allSlavesAbsent = std::all_of(slaves_, slaves_ + nbSlaves_, [](auto* x) { return x->isAbsent(); });
  bool allMastersAbsent = std::all_of(masters_, masters_ + nbMasters_, [](auto* x) { return x->isAbsent(); });
  if (allSlavesAbsent || allMastersAbsent) return;
  for (std::int64_t k = 0; k < nbSlaves_; ++k) {
    ZovsIntervalVarI* x = slaves_[k];
    if (!x->isStatusFixed())
      x->whenStatus(manager_->make<ItvMapDemon<ItvMapDemonKind::SlavePresence>>(manager_, this, k));
    // Demons are attached only for what can still change: an open presence, open times of an
    // interval that is not absent, an unfixed index.
    if (!x->isAbsent() && itvMapTimesOpen(x))
      x->whenBounds(manager_->make<ItvMapDemon<ItvMapDemonKind::SlaveInterval>>(manager_, this, k));
    ZovKSRIntVarI* index = getIndexVar(k);
    if (index && !index->isFixed())
      index->whenDomain(manager_->make<ItvMapDemon<ItvMapDemonKind::SlaveIndex>>(manager_, this, k));
  }
  for (std::int64_t k = 0; k < nbMasters_; ++k) {
    ZovsIntervalVarI* x = masters_[k];
    if (!x->isStatusFixed())
      x->whenStatus(manager_->make<ItvMapDemon<ItvMapDemonKind::MasterPresence>>(manager_, this, k));
    if (!x->isAbsent() && itvMapTimesOpen(x))
      x->whenBounds(manager_->make<ItvMapDemon<ItvMapDemonKind::MasterInterval>>(manager_, this, k));
  }
}

// ---------------------------------------------------------------------------------------------
// Status words and queries

void ZovsIntervalMapI::setStatusBits(std::int64_t index, bool isMaster, std::int64_t bits) {
  std::int64_t& w = isMaster ? masterStatus_[index] : slaveStatus_[index];
  // Skipping a write that changes nothing avoids saving the word for backtracking.
  if ((w & bits) == bits) return;
  manager_->setReversible(w, w | bits);
}

void ZovsIntervalMapI::clearStatusBits(std::int64_t index, bool isMaster, std::int64_t bits) {
  std::int64_t& w = isMaster ? masterStatus_[index] : slaveStatus_[index];
  if ((w & bits) == 0) return;
  manager_->setReversible(w, w & ~bits);
}

// On a false result partner is -1. A Mapped word is not enough: while setSlaveMapping() or
// setMasterMapping() is still emptying the set, its size is above 1 and the interval counts as
// undecided.
bool ZovsIntervalMapI::isDecided(std::int64_t index, bool isMaster, std::int64_t& partner) const {
  std::int64_t w = status(index, isMaster);
  partner = -1;
  if ((w & Mapped) == 0 || (w & Removed) != 0) return false;
  const ZovRevBitSet* set = getCandidates(index, isMaster);
  if (!set) {
    partner = 0;
    return true;
  }
  if (set->getSize() != 1) return false;
  partner = set->firstMember();
  return true;
}

bool ZovsIntervalMapI::getSlaveMapping(std::int64_t slave, std::int64_t& master) const {
  return isDecided(slave, false, master);
}

bool ZovsIntervalMapI::getMasterMapping(std::int64_t master, std::int64_t& slave) const {
  return isDecided(master, true, slave);
}

// Reads the master's side of the pair, while slaveLists() reads the slave's side. The two can
// differ in the middle of an update, so setSlaveMapping() asks both.
bool ZovsIntervalMapI::isCandidate(std::int64_t slave, std::int64_t master) const {
  const ZovRevBitSet* set = getMasterCandidates(master);
  return set ? set->contains(slave) : slave == 0;
}

bool ZovsIntervalMapI::slaveLists(std::int64_t slave, std::int64_t master) const {
  const ZovRevBitSet* set = getSlaveCandidates(slave);
  return set ? set->contains(master) : master == 0;
}

// A removed interval has 0 partners; one without a candidate set has exactly 1.
std::int64_t ZovsIntervalMapI::getMappingCount(std::int64_t index, bool isMaster) const {
  if (isRemoved(index, isMaster)) return 0;
  const ZovRevBitSet* set = getCandidates(index, isMaster);
  return set ? set->getSize() : 1;
}

// Prepares a walk over the candidates in increasing order. It does not look at the Removed bit;
// without a set the walk yields partner 0 once.
void ZovsMapCandidateIterator::start(const ZovsIntervalMapI* map, std::int64_t index, bool isMaster) {
  set_ = map->getCandidates(index, isMaster);
  single_ = set_ == nullptr;
  current_ = set_ ? set_->firstMember() : 0;
}

bool ZovsMapCandidateIterator::next(std::int64_t& partner) {
  if (single_) {
    single_ = false;
    partner = 0;
    return true;
  }
  if (!set_ || current_ > set_->getMax()) return false;
  partner = current_;
  // The successor is looked up before returning, so the caller may remove the partner it has just
  // received.
  current_ = set_->nextMember(current_ + 1);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Mapping operations

void ZovsIntervalMapI::setSlaveMapping(std::int64_t s, std::int64_t m) {
  if (isRemoved(s, false)) return;
  // The target master is already gone, so the slave cannot keep this mapping and becomes absent.
  if (isRemoved(m, true)) {
    removeSlave(s);
    return;
  }
  // A slave mapped elsewhere has already been taken out of this master's set, so the test finds
  // the conflict. Repeating the same mapping changes nothing.
  if (slaveStatus_[s] & Mapped) {
    if (!isCandidate(s, m)) removeSlave(s);
    return;
  }
  if (!slaveLists(s, m) || !isCandidate(s, m)) {
    removeSlave(s);
    return;
  }
  // Set before the other candidates are dropped: the cascade below may call back for the same
  // slave and must find it mapped.
  setStatusBits(s, false, Mapped | Changed);
  if (ZovKSRIntVarI* x = getIndexVar(s)) {
    if ((slaveStatus_[s] & MadePresent) || m == absentIndex_) {
      x->setValue(m);
    } else {
      // The slave may still be absent, so two values survive, m and absentIndex_. For m = 5 and
      // absentIndex_ = -1 the range becomes -1..5 and 0..4 is cut out.
      std::int64_t lo = std::min(m, absentIndex_), hi = std::max(m, absentIndex_);
      x->setMin(lo);
      x->setMax(hi);
      if (lo + 1 <= hi - 1) x->removeRange(lo + 1, hi - 1);
    }
  }
  // Mapped to another master, so the value absentIndex_ can now only mean absent.
  if (m != absentIndex_) clearStatusBits(s, false, AbsentMayBeMaster);
  if (ZovRevBitSet* set = getSlaveCandidates(s)) {
    for (std::int64_t b = set->firstMember(); b <= set->getMax(); b = set->nextMember(b + 1)) {
      if (b == m) continue;
      set->remove(b);
      // The other side must drop the pair too. A master left with one slave is mapped to it, and
      // one left with none is removed, which may cascade further.
      removeSlaveCandidate(b, s);
    }
  }
  onSlaveMapped(s, m);
  // A present slave needs its master present now. Otherwise the condition "slave present implies
  // master present" is posted and acts later.
  if (slaves_[s]->isPresent())
    setMasterPresent(m);
  else
    slaves_[s]->postPresenceImplication(masters_[m], tag_);
}

void ZovsIntervalMapI::setMasterMapping(std::int64_t m, std::int64_t s) {
  if (isRemoved(m, true)) return;
  if (isRemoved(s, false)) {
    removeMaster(m);
    return;
  }
  // As for slaves: the same mapping again is ignored, a contradicting one makes the master absent.
  if (masterStatus_[m] & Mapped) {
    if (!isCandidate(s, m)) removeMaster(m);
    return;
  }
  if (!isCandidate(s, m)) {
    removeMaster(m);
    return;
  }
  // Mapped means s is the last slave m can use. The slave may still choose among several masters,
  // so this alone does not map s to m.
  setStatusBits(m, true, Mapped | Changed);
  if (ZovRevBitSet* set = getMasterCandidates(m)) {
    for (std::int64_t b = set->firstMember(); b <= set->getMax(); b = set->nextMember(b + 1)) {
      if (b == s) continue;
      set->remove(b);
      removeMasterCandidate(b, m);
    }
  }
  onMasterMapped(m, s);
  // Only a present master forces the choice: its last slave must be present and must map to it.
  if (masters_[m]->isPresent()) {
    setSlavePresent(s);
    setSlaveMapping(s, m);
  } else {
    masters_[m]->postPresenceImplication(slaves_[s], tag_);
  }
}

void ZovsIntervalMapI::removeSlave(std::int64_t s) {
  if (isRemoved(s, false)) return;
  if (!slaves_[s]->isAbsent()) slaves_[s]->setPresence(false, 10, tag_);
  // Removed is set before the partners are told, so a cascade that comes back to this slave ends
  // at the first test.
  setStatusBits(s, false, Removed | Changed);
  if (ZovKSRIntVarI* x = getIndexVar(s)) x->setValue(absentIndex_);
  clearStatusBits(s, false, AbsentMayBeMaster);
  if (ZovRevBitSet* set = getSlaveCandidates(s)) {
    for (std::int64_t a = set->firstMember(); a <= set->getMax(); a = set->nextMember(a + 1)) {
      set->remove(a);
      removeSlaveCandidate(a, s);
    }
  } else if (nbMasters_ > 0) {
    // With a single master the slave has no set of its own, but the master's set still has to lose
    // this slave.
    removeSlaveCandidate(0, s);
  }
  releaseSlaveWatchers(s);
}

// Counterpart of removeSlave(), without an index variable. Each slave that listed this master
// loses it, and a slave left with nothing is removed in turn.
void ZovsIntervalMapI::removeMaster(std::int64_t m) {
  if (isRemoved(m, true)) return;
  if (!masters_[m]->isAbsent()) masters_[m]->setPresence(false, 10, tag_);
  setStatusBits(m, true, Removed | Changed);
  if (ZovRevBitSet* set = getMasterCandidates(m)) {
    for (std::int64_t a = set->firstMember(); a <= set->getMax(); a = set->nextMember(a + 1)) {
      set->remove(a);
      removeMasterCandidate(a, m);
    }
  } else if (nbSlaves_ > 0) {
    removeMasterCandidate(0, m);
  }
  releaseMasterWatchers(m);
}

// setSlavePresent() and setMasterPresent() call each other for decided pairs; the MadePresent bit,
// set before the call, ends that recursion.
void ZovsIntervalMapI::setSlavePresent(std::int64_t s) {
  if (slaveStatus_[s] & MadePresent) return;
  if (!slaves_[s]->isPresent()) slaves_[s]->setPresence(true, 10, tag_);
  setStatusBits(s, false, MadePresent);
  std::int64_t m;
  if (isDecided(s, false, m)) setMasterPresent(m);
  ZovKSRIntVarI* x = getIndexVar(s);
  // The value absentIndex_ can go only if it does not also name a possible master. With
  // absentIndex_ = 2 and master 2 still a candidate it stays.
  if (x && !(slaveStatus_[s] & AbsentMayBeMaster)) x->removeValue(absentIndex_);
  // From here on the value can no longer mean absent, so removeMasterCandidate() may drop it along
  // with that master.
  clearStatusBits(s, false, AbsentMayBeAbsent);
}

void ZovsIntervalMapI::setMasterPresent(std::int64_t m) {
  if (masterStatus_[m] & MadePresent) return;
  if (!masters_[m]->isPresent()) masters_[m]->setPresence(true, 10, tag_);
  setStatusBits(m, true, MadePresent);
  std::int64_t s;
  if (isDecided(m, true, s)) setSlavePresent(s);
}

// Takes m out of the slave's set. The result is true only if the pair was there and the slave
// still has at least two masters; callers then report a plain loss. Otherwise nothing changed, or
// the slave was mapped or removed here.
bool ZovsIntervalMapI::removeMasterCandidate(std::int64_t s, std::int64_t m) {
  ZovRevBitSet* set = getSlaveCandidates(s);
  if (!set) {
    // Without a set, master 0 was the sole partner, so losing it leaves the slave none.
    if (m == 0) removeSlave(s);
    return false;
  }
  if (!set->remove(m)) return false;
  std::int64_t left = set->getSize();
  if (left > 1) {
    ZovKSRIntVarI* x = getIndexVar(s);
    // When m equals absentIndex_ the value stays while the slave may still be absent, even though
    // the master is gone.
    if (x && (m != absentIndex_ || !(slaveStatus_[s] & AbsentMayBeAbsent))) x->removeValue(m);
    if (m == absentIndex_) clearStatusBits(s, false, AbsentMayBeMaster);
    return true;
  }
  if (left == 1)
    setSlaveMapping(s, set->firstMember());
  else
    removeSlave(s);
  return false;
}

// Counterpart of removeMasterCandidate() with the same meaning of the result; masters have no
// index variable to update.
bool ZovsIntervalMapI::removeSlaveCandidate(std::int64_t m, std::int64_t s) {
  ZovRevBitSet* set = getMasterCandidates(m);
  if (!set) {
    if (s == 0) removeMaster(m);
    return false;
  }
  if (!set->remove(s)) return false;
  std::int64_t left = set->getSize();
  if (left > 1) return true;
  if (left == 1)
    setMasterMapping(m, set->firstMember());
  else
    removeMaster(m);
  return false;
}

// Both sets are updated before either hook runs, so the hooks see a consistent pair. A removed
// interval has already been taken out of its partners' sets.
void ZovsIntervalMapI::removePair(std::int64_t s, std::int64_t m) {
  if (isRemoved(s, false) || isRemoved(m, true)) return;
  bool a = removeMasterCandidate(s, m);
  bool b = removeSlaveCandidate(m, s);
  if (a) onSlavePartnerRemoved(s, m);
  if (b) onMasterPartnerRemoved(m, s);
}

// Tightens t to the bounds of x and never widens it: t starting in 0..10 with x in 3..20 ends at
// 3..10. x itself is not changed.
void ZovsIntervalMapI::copyBounds(ZovsIntervalVarI* t, ZovsIntervalVarI* x) {
  if (t == x || t->isAbsent()) return;
  if (x->isAbsent()) {
    t->setPresence(false, 10, tag_);
    return;
  }
  // Each step may make t absent, so presence is tested again before the next bound is touched.
  if (!t->isAbsent() && t->getStartMin() < x->getStartMin()) t->setStartMin(x->getStartMin(), 4, tag_);
  if (!t->isAbsent() && t->getStartMax() > x->getStartMax()) t->setStartMax(x->getStartMax(), 5, tag_);
  if (!t->isAbsent() && t->getEndMin() < x->getEndMin()) t->setEndMin(x->getEndMin(), 6, tag_);
  if (!t->isAbsent() && t->getEndMax() > x->getEndMax()) t->setEndMax(x->getEndMax(), 7, tag_);
  if (!t->isAbsent() && t->getLengthMin() < x->getLengthMin()) t->setLengthMin(x->getLengthMin(), 8, tag_);
  if (!t->isAbsent() && t->getLengthMax() > x->getLengthMax()) t->setLengthMax(x->getLengthMax(), 9, tag_);
}

void ZovsIntervalMapI::markForCheck(std::int64_t index, bool isMaster) {
  // Masters come first in the numbering, slaves after them: with 3 masters, slave 1 has position
  // 4. ZovsItvMapPusher::propagate() undoes the same shift.
  if (pusher_) pusher_->mark(isMaster ? index : nbMasters_ + index);
}

// A value other than absentIndex_ demands presence. If that value names no master either, the
// slave is asked to be present and then removed, which is a contradiction.
void ZovsIntervalMapI::onSlaveIndexFixed(std::int64_t s) {
  std::int64_t v = getIndexVar(s)->getValue();
  if (v != absentIndex_) setSlavePresent(s);
  if (v < 0 || v >= nbMasters_)
    removeSlave(s);
  else
    setSlaveMapping(s, v);
}

void ZovsIntervalMapI::onSlaveIndex(std::int64_t s) {
  ZovKSRIntVarI* x = getIndexVar(s);
  if (!x || isRemoved(s, false)) return;
  if (x->isFixed()) {
    onSlaveIndexFixed(s);
    return;
  }
  // Every master value out of the domain, removed by this event or earlier (a second removal of a
  // pair does nothing).
  if (!x->isInDomain(getAbsentIndex())) setSlavePresent(s);
  // Clips the domain to the master numbers: -1..7 with 5 masters gives 0..4. An empty result means
  // no master is left for the slave.
  std::int64_t low = std::max<std::int64_t>(x->getMin(), 0), high = std::min(getNbMasters() - 1, x->getMax());
  if (high < low) {
    removeSlave(s);
    return;
  }
  // Runs over all masters, not just low..high, because values cut off at the ends must go too.
  // Dropping a pair can remove the slave, hence the test in the loop condition.
  for (std::int64_t i = 0; i < getNbMasters() && !isRemoved(s, false); ++i)
    if (!x->isInDomain(i) && slaveLists(s, i)) dropIndexedPair(s, i);
}

void ZovsIntervalMapI::applySetMapping(std::int64_t index, bool isMaster, std::int64_t partner) {
  ZovPropagationQueue* q = manager_->getQueue();
  // The queue stays frozen until the whole cascade over both sides is done, then is released once.
  q->freeze();
  if (isMaster)
    setMasterMapping(index, partner);
  else
    setSlaveMapping(index, partner);
  q->unfreeze();
}

void ZovsIntervalMapI::applyRemoveMapping(std::int64_t index, bool isMaster, std::int64_t partner) {
  ZovPropagationQueue* q = manager_->getQueue();
  q->freeze();
  if (isMaster)
    removePair(partner, index);
  else
    removePair(index, partner);
  q->unfreeze();
}

// ---------------------------------------------------------------------------------------------
// First pass

bool ZovsIntervalMapI::initialiseOnce() {
  if (flags_ & Initialised) return false;
  // Set before the work, so a nested call returns at once. The flag is reversible, so after
  // backtracking past this point the first pass runs again.
  manager_->setReversible(flags_, flags_ | Initialised);
  initialPropagate();
  createSupports();
  return true;
}

// Sorts a slave after the first pass: mapped ones are synchronised with their master, ones with a
// choice are queued for the pusher, and an unmapped one without a candidate set is removed.
void ZovsIntervalMapI::initSlave(std::int64_t i) {
  if (isRemoved(i, false)) return;
  std::int64_t m;
  if (getSlaveMapping(i, m))
    syncSlaveMapped(i, m);
  else if (getSlaveCandidates(i))
    markForCheck(i, false);
  else
    removeSlave(i);
}

void ZovsIntervalMapI::removeAbsentIntervals() {
  // Removing one interval can make others absent, including some already passed, so the scan
  // repeats until nothing changes. It ends because an interval is removed at most once.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::int64_t s = 0; s < nbSlaves_; ++s)
      if (slaves_[s]->isAbsent() && !isRemoved(s, false)) {
        removeSlave(s);
        changed = true;
      }
    for (std::int64_t m = 0; m < nbMasters_; ++m)
      if (masters_[m]->isAbsent() && !isRemoved(m, true)) {
        removeMaster(m);
        changed = true;
      }
  }
}

void ZovsIntervalMapI::removeIndexValuesBetween(ZovKSRIntVarI* x, std::int64_t a, std::int64_t b) {
  if (a <= b) x->removeRange(a, b);
}

void ZovsIntervalMapI::initialIndexDomains(ZovKSRIntVarI** vars) {
  for (std::int64_t s = 0; s < nbSlaves_; ++s) {
    ZovKSRIntVarI* x = vars[s];
    if (!x) continue;
    // Smallest domain value that could name a master. For the domain {-1, 3} the minimum is
    // negative and 0 is missing, so the search from 0 gives 3.
    std::int64_t firstNonNegative = x->getMin() >= 0 ? x->getMin() : (x->isInDomain(0) ? 0 : x->getNextValue(0));
    bool noNonNegative = x->getMax() < 0 || (firstNonNegative == 0 && !x->isInDomain(0));
    if (isRemoved(s, false) || x->getMax() < 0 || x->getMin() >= nbMasters_ || noNonNegative ||
        firstNonNegative >= nbMasters_) {
      removeSlave(s);
      // Set directly, because initialPropagate() has detached the index variables and
      // removeSlave() does not reach them during this step.
      x->setValue(absentIndex_);
      continue;
    }
    if (x->getMin() >= -nbMasters_ && x->getMax() <= 2 * nbMasters_) setStatusBits(s, false, DeltaIndex);
    if (!x->isInDomain(absentIndex_)) setSlavePresent(s);
    // These start values describe an empty range; with an empty candidate set they make l < h
    // below.
    std::int64_t g = std::numeric_limits<std::int64_t>::max(), f = -std::numeric_limits<std::int64_t>::max();
    if (const ZovRevBitSet* set = getSlaveCandidates(s)) {
      if (!set->isEmpty()) {
        g = set->firstMember();
        f = set->lastMember();
      }
    } else {
      g = f = 0;
    }
    std::int64_t h = std::max(x->getMin(), g), l = std::min(x->getMax(), f);
    // A present slave keeps just the overlap of domain and candidates; if that is empty, the range
    // is contradictory.
    if (slaves_[s]->isPresent()) {
      x->setRange(h, l);
    } else if (l < h) {
      x->setValue(absentIndex_);
      removeSlave(s);
    } else {
      // An optional slave also keeps absentIndex_, and the gap beside it is cut out. For
      // absentIndex_ = -1, h = 2 and l = 6 the range is -1..6 without 0..1.
      x->setMin(std::min(h, absentIndex_));
      x->setMax(std::max(l, absentIndex_));
      if (absentIndex_ < h - 1) removeIndexValuesBetween(x, absentIndex_ + 1, h - 1);
      if (l + 1 < absentIndex_) removeIndexValuesBetween(x, l + 1, absentIndex_ - 1);
    }
  }
}

void ZovsIntervalMapI::initialPropagate() {
  if (flags_ & SkipInitialPass) return;
  ZovKSRIntVarI** vars = indexVars_;
  // The index variables are detached while presences and single partners are settled, so these
  // steps work on the sets alone. Both exits that follow put the array back when there was one.
  if (vars) manager_->setReversible(indexVars_, static_cast<ZovKSRIntVarI**>(nullptr));
  for (std::int64_t s = 0; s < nbSlaves_; ++s) {
    if (slaves_[s]->isAbsent())
      removeSlave(s);
    else if (slaves_[s]->isPresent())
      setSlavePresent(s);
  }
  for (std::int64_t m = 0; m < nbMasters_; ++m) {
    if (masters_[m]->isAbsent())
      removeMaster(m);
    else if (masters_[m]->isPresent())
      setMasterPresent(m);
  }
  // Counted after the loops above, since their cascades may have made more intervals absent.
  std::int64_t lastSlave = -1, slavesLeft = 0, lastMaster = -1, mastersLeft = 0;
  for (std::int64_t s = 0; s < nbSlaves_; ++s) {
    if (slaves_[s]->isAbsent()) continue;
    ++slavesLeft;
    lastSlave = s;
  }
  for (std::int64_t m = 0; m < nbMasters_; ++m) {
    if (masters_[m]->isAbsent()) continue;
    ++mastersLeft;
    lastMaster = m;
  }
  // With one side empty no pair can exist, so both sides become absent. The words are written
  // directly; there are no partners worth telling.
  if (slavesLeft == 0 || mastersLeft == 0) {
    for (int side = 0; side < 2; ++side) {
      bool isMaster = side == 1;
      std::int64_t n = isMaster ? nbMasters_ : nbSlaves_;
      for (std::int64_t i = 0; i < n; ++i) {
        ZovsIntervalVarI* x = getInterval(i, isMaster);
        if (!x->isAbsent()) x->setPresence(false, 10, tag_);
        if (isRemoved(i, isMaster)) continue;
        setStatusBits(i, isMaster, Removed | Changed);
        if (!isMaster) clearStatusBits(i, false, AbsentMayBeMaster);
      }
    }
    if (vars) {
      for (std::int64_t s = 0; s < nbSlaves_; ++s)
        if (vars[s]) vars[s]->setValue(absentIndex_);
      manager_->setReversible(indexVars_, vars);
    }
    return;
  }
  // Every remaining master can only use this one slave. setMasterMapping() skips removed masters,
  // so the loop need not test them.
  if (slavesLeft == 1)
    for (std::int64_t m = 0; m < nbMasters_; ++m) setMasterMapping(m, lastSlave);
  if (mastersLeft == 1)
    for (std::int64_t s = 0; s < nbSlaves_; ++s) setSlaveMapping(s, lastMaster);
  if (!vars) return;
  initialIndexDomains(vars);
  // Must precede the loop below, where onSlaveIndexFixed() and the pair removals read and update
  // the index variables.
  manager_->setReversible(indexVars_, vars);
  for (std::int64_t s = 0; s < nbSlaves_; ++s) {
    ZovKSRIntVarI* x = vars[s];
    if (!x) continue;
    if (x->isFixed()) {
      onSlaveIndexFixed(s);
      continue;
    }
    std::int64_t partner;
    if (isRemoved(s, false) || isDecided(s, false, partner)) continue;
    // Brings both sides into agreement: a pair goes if the index excludes the master or the master
    // no longer accepts the slave. A removal can remove the slave, which ends the loop.
    for (std::int64_t m = 0; m < nbMasters_ && !isRemoved(s, false); ++m)
      if (!x->isInDomain(m) || !isCandidate(s, m)) removePair(s, m);
  }
}

// ---------------------------------------------------------------------------------------------
// Pusher

ZovsItvMapPusher::ZovsItvMapPusher(ZovManagerI* manager, ZovsIntervalMapI* map, std::int64_t size)
    : ZovKSRConstraintI(manager), map_(map), stamp_(manager->getStamp()), size_(size), lowest_(0), highest_(-1) {
  // Rounded up to whole 64-bit words: 65 positions need 2.
  std::int64_t words = (size + 63) / 64;
  marks_ = static_cast<std::uint64_t*>(manager->alloc(sizeof(std::uint64_t) * words + 1));
  std::fill(marks_, marks_ + words, 0);
}

void ZovsItvMapPusher::clearMarks() {
  std::fill(marks_, marks_ + (size_ + 63) / 64, 0);
  // An empty range is lowest_ above highest_; these values let the next mark set both ends through
  // min and max.
  lowest_ = size_;
  highest_ = -1;
}

void ZovsItvMapPusher::mark(std::int64_t position) {
  if (size_ == 0) return;
  // The marks are plain memory that backtracking does not restore, so marks made under another
  // stamp are dropped before a new one is added.
  if (stamp_ != manager_->getStamp()) {
    clearMarks();
    stamp_ = manager_->getStamp();
  }
  std::uint64_t bit = 1ULL << (position & 63);
  // The position is already waiting. For position 70 the bit is number 6 of word 1.
  if (marks_[position >> 6] & bit) return;
  marks_[position >> 6] |= bit;
  lowest_ = std::min(lowest_, position);
  highest_ = std::max(highest_, position);
  push(5);
}

void ZovsItvMapPusher::propagate() {
  if (highest_ < lowest_) return;
  std::int64_t nbMasters = map_->getNbMasters();
  // highest_ is read again on each turn, so a position marked above p during this loop is still
  // handled in the same pass.
  for (std::int64_t p = lowest_; p <= highest_; ++p) {
    if (!(marks_[p >> 6] & (1ULL << (p & 63)))) continue;
    bool isMaster = p < nbMasters;
    std::int64_t i = isMaster ? p : p - nbMasters;
    std::int64_t partner;
    bool decided = isMaster ? map_->getMasterMapping(i, partner) : map_->getSlaveMapping(i, partner);
    // An absent or decided interval has no choice left to examine; it may have reached that state
    // after being marked.
    if (map_->getInterval(i, isMaster)->isAbsent() || decided) continue;
    if (isMaster)
      map_->propagateMaster(i);
    else
      map_->propagateSlave(i);
  }
  clearMarks();
}

// ---------------------------------------------------------------------------------------------
// The scheduler's record of map slaves

ZovsMapsI::ZovsMapsI(ZovManagerI* manager) : manager_(manager) {
  slaves_.init(manager, 4);
  indexVars_.init(manager, 4);
}

// The two arrays run in parallel: entry i of indexVars_ belongs to entry i of slaves_. Both pushes
// must stay together.
void ZovsMapsI::add(ZovsIntervalVarI* slave, ZovKSRIntVarI* indexVar) {
  slaves_.push(manager_, slave);
  indexVars_.push(manager_, indexVar);
}

ZovsMapsI* ZovsSchedulerI::getMaps() {
  if (!maps_) {
    // The pointer must be saved before it is assigned: backtracking past this point then restores
    // null, and the next call makes a new record.
    manager_->saveValue(&maps_);
    maps_ = manager_->make<ZovsMapsI>(manager_);
  }
  return maps_;
}
