// The isomorphism: present slaves and present masters are matched one to one, and matched intervals
// are equal. A slave and a master whose mappings are decided to each other are paired: from then on
// every bound of one is copied to the other.
#include <algorithm>
#include <limits>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/rev_bit_set.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/map_constraints.h"
#include "zovp/sched/scheduler.h"
#include "zovp/vars/int_var.h"

namespace {

constexpr std::int32_t isoTag = 26;
// The limits are symmetric, plus and minus the same number, and serve as "no value yet" marks:
// propagateSide starts its minima at isoLargest and its maxima at isoSmallest, and isoTighten
// ignores both.
constexpr std::int64_t isoLargest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t isoSmallest = -std::numeric_limits<std::int64_t>::max();

// The six bounds in the order of an interval's records: a slave's start min, end max, length max,
// start max, end min, length min; a master's start max, end min, length min, start min, end max,
// length max.
struct IsoBound {
  // The getter and setter are member pointers, so one loop over a table can serve all six bounds.
  // isMin tells the direction: a minimum can only be raised, a maximum only lowered. cause is
  // handed to the setter along with isoTag.
  std::int64_t (ZovsIntervalVarI::*get)() const;
  void (ZovsIntervalVarI::*set)(std::int64_t, std::int32_t, std::int32_t);
  bool isMin;
  std::int32_t cause;
};
constexpr IsoBound IsoStartMin{&ZovsIntervalVarI::getStartMin, &ZovsIntervalVarI::setStartMin, true, 4};
constexpr IsoBound IsoStartMax{&ZovsIntervalVarI::getStartMax, &ZovsIntervalVarI::setStartMax, false, 5};
constexpr IsoBound IsoEndMin{&ZovsIntervalVarI::getEndMin, &ZovsIntervalVarI::setEndMin, true, 6};
constexpr IsoBound IsoEndMax{&ZovsIntervalVarI::getEndMax, &ZovsIntervalVarI::setEndMax, false, 7};
constexpr IsoBound IsoLengthMin{&ZovsIntervalVarI::getLengthMin, &ZovsIntervalVarI::setLengthMin, true, 8};
constexpr IsoBound IsoLengthMax{&ZovsIntervalVarI::getLengthMax, &ZovsIntervalVarI::setLengthMax, false, 9};
// The position in these two tables is also the position of the support record in propagateSide,
// where bounds[b] and records[b] go together. Reordering a table alone would tie a record to the
// wrong bound.
const IsoBound* const IsoSlaveBounds[6] = {&IsoStartMin, &IsoEndMax, &IsoLengthMax,
                                           &IsoStartMax, &IsoEndMin, &IsoLengthMin};
const IsoBound* const IsoMasterBounds[6] = {&IsoStartMax, &IsoEndMin, &IsoLengthMin,
                                            &IsoStartMin, &IsoEndMax, &IsoLengthMax};
// The order in which equal intervals take each other's bounds.
const IsoBound* const IsoCopyOrder[6] = {&IsoStartMin, &IsoStartMax,  &IsoEndMin,
                                         &IsoEndMax,   &IsoLengthMin, &IsoLengthMax};

// Moves the bound of x toward v (skipped when x is absent or the bound would not move).
void isoTighten(const IsoBound& b, ZovsIntervalVarI* x, std::int64_t v) {
  // A value still at one of the limits carries no information, for example when no candidate gave
  // a better one, so it must not reach a setter.
  if (x->isAbsent() || v == isoLargest || v == isoSmallest) return;
  std::int64_t own = (x->*b.get)();
  // The setter is called on a strict improvement only. With a start min of 3, a v of 5 raises it,
  // while 3 or 2 does nothing; for a maximum the comparison is reversed.
  if (b.isMin ? v > own : v < own) (x->*b.set)(v, b.cause, isoTag);
}

}  // namespace

// Tests that the start, end and length ranges overlap, each on its own. Starts in [0, 4] and [5,
// 9] fail, since the larger min 5 exceeds the smaller max 4; [0, 5] and [5, 9] pass, as they share
// 5. An absent interval matches nothing.
bool ZovsItvMapCanMatch(const ZovsIntervalVarI* a, const ZovsIntervalVarI* b) {
  if (a->isAbsent() || b->isAbsent()) return false;
  return std::max(a->getStartMin(), b->getStartMin()) <= std::min(a->getStartMax(), b->getStartMax()) &&
         std::max(a->getEndMin(), b->getEndMin()) <= std::min(a->getEndMax(), b->getEndMax()) &&
         std::max(a->getLengthMin(), b->getLengthMin()) <= std::min(a->getLengthMax(), b->getLengthMax());
}

ZovsIsomorphicI::ZovsIsomorphicI(ZovsSchedulerI* scheduler, std::int64_t nbMasters, std::int64_t nbSlaves,
                                 std::int64_t absentIndex)
    : ZovsIntervalMapI(scheduler, nbMasters, nbSlaves, absentIndex, isoTag) {}

// A slave and its master take one time, and a time of either that no candidate of the other can
// take is ruled out without a bound being pushed: the times of every interval are read.
void ZovsIsomorphicI::post() {
  for (std::int64_t k = 0; k < getNbSlaves(); ++k) getSlave(k)->noteTimesRead();
  for (std::int64_t k = 0; k < getNbMasters(); ++k) getMaster(k)->noteTimesRead();
  ZovsIntervalMapI::post();
}

// ---------------------------------------------------------------------------------------------
// Pairs and presence counts

void ZovsIsomorphicI::equalizeBounds(ZovsIntervalVarI* x, ZovsIntervalVarI* y) {
  if (x == y) return;
  // Matched intervals share their presence, so the absence of one is passed on to the other and no
  // bounds are compared.
  if (x->isAbsent() || y->isAbsent()) {
    if (!x->isAbsent()) x->setPresence(false, 10, isoTag);
    if (!y->isAbsent()) y->setPresence(false, 10, isoTag);
    return;
  }
  // First x takes the bounds of y, then y takes those of x, which are already tightened, so both
  // end on the intersection. With starts x [0, 10] and y [4, 20], x becomes [4, 10] and then y
  // becomes [4, 10].
  for (int side = 0; side < 2; ++side) {
    ZovsIntervalVarI* to = side == 0 ? x : y;
    ZovsIntervalVarI* from = side == 0 ? y : x;
    for (const IsoBound* b : IsoCopyOrder) isoTighten(*b, to, (from->*b->get)());
    // Tightening can leave an optional interval without a possible time and so make it absent; the
    // other one must then follow.
    if (to->isAbsent()) {
      if (!from->isAbsent()) from->setPresence(false, 10, isoTag);
      return;
    }
  }
}

// Called once the mappings of s and m are decided to each other. If just one of them is already
// paired, its partner is taken and the newcomer is removed; if both are paired, nothing is left to
// do.
void ZovsIsomorphicI::pairMapped(std::int64_t s, std::int64_t m) {
  if (!isPaired(s, false)) {
    if (isPaired(m, true)) {
      removeSlave(s);
      return;
    }
    // The bits are set before any bound is copied, so that code looking at isPaired from here on
    // already sees a pair. Pairing also takes both intervals out of the presence counts, which is
    // why these are checked again afterwards.
    setStatusBits(s, false, Paired);
    setStatusBits(m, true, Paired | Changed);
    equalizeBounds(getSlave(s), getMaster(m));
    checkPresenceCounts();
  } else if (!isPaired(m, true)) {
    removeMaster(m);
  }
}

// Reasons on numbers alone, without looking at who can match whom. Among unpaired intervals, ns
// and nm count those not absent, and ps and pm those surely present. As present slaves and present
// masters are matched one to one, pm may not exceed ns, nor ps exceed nm.
void ZovsIsomorphicI::checkPresenceCounts() {
  if (getNbSlaves() < 2 || getNbMasters() < 2) return;
  // The intervals counted: neither absent nor paired. Two passes over each side instead of a copy:
  // a change of one interval never changes whether another one is counted.
  auto counted = [&](std::int64_t i, bool isMaster) {
    return !getInterval(i, isMaster)->isAbsent() && !isPaired(i, isMaster);
  };
  std::int64_t ns = 0, nm = 0, ps = 0, pm = 0;
  for (std::int64_t i = 0; i < getNbSlaves(); ++i)
    if (counted(i, false)) {
      ++ns;
      ps += getSlave(i)->isPresent() ? 1 : 0;
    }
  for (std::int64_t i = 0; i < getNbMasters(); ++i)
    if (counted(i, true)) {
      ++nm;
      pm += getMaster(i)->isPresent() ? 1 : 0;
    }
  // Sets the presence of the counted intervals of one side. fromPresent picks those already
  // present; otherwise the still optional ones are picked, as counted has left out the absent
  // ones.
  auto setAll = [&](bool isMaster, bool fromPresent, bool present) {
    std::int64_t n = isMaster ? getNbMasters() : getNbSlaves();
    for (std::int64_t i = 0; i < n; ++i) {
      ZovsIntervalVarI* x = getInterval(i, isMaster);
      if (!counted(i, isMaster)) continue;
      if (fromPresent ? x->isPresent() : !x->isPresent()) x->setPresence(present, 10, isoTag);
    }
  };
  if (ns < pm || nm < ps) {
    // More present intervals on one side than can be matched: one of them set absent fails.
    setAll(ns < pm, true, false);
    return;
  }
  // Every possible master is needed by a present slave. With ns = 3, ps = 2, nm = 2 and pm = 1,
  // the optional slave can get no master and becomes absent, and the optional master must be
  // present.
  if (nm == ps && pm != ns) {
    if (ps < ns) setAll(false, false, false);
    // The mirror case: every possible slave is needed by a present master. With ns = 2, ps = 1, nm
    // = 3 and pm = 2, the optional slave becomes present and the optional master absent. If nm ==
    // ps holds as well, all four counts are equal and nothing changes.
    if (pm < nm) setAll(true, false, true);
  } else if (pm == ns) {
    if (ps < ns) setAll(false, false, true);
    if (pm < nm) setAll(true, false, false);
  }
}

// ---------------------------------------------------------------------------------------------
// First pass

void ZovsIsomorphicI::initIsoMaster(std::int64_t j) {
  if (isRemoved(j, true)) return;
  std::int64_t s;
  if (getMasterMapping(j, s))
    syncMasterMapped(j, s);
  else if (getMasterCandidates(j))
    markForCheck(j, true);
  else
    removeMaster(j);
}

void ZovsIsomorphicI::propagate() {
  // The map links below are added only when initialiseOnce returns true, so a run where it returns
  // false does not add them again. Intervals with a mapping count of one or less get no link here.
  bool first = initialiseOnce();
  if (getNbSlaves() == 0 || getNbMasters() == 0) return;
  checkPresenceCounts();
  for (std::int64_t i = 0; i < getNbSlaves(); ++i) {
    initSlave(i);
    if (first && getMappingCount(i, false) > 1) getSlave(i)->addMapLink(this, i, false, true);
  }
  for (std::int64_t j = 0; j < getNbMasters(); ++j) {
    initIsoMaster(j);
    if (first && getMappingCount(j, true) > 1) getMaster(j)->addMapLink(this, j, true, true);
  }
  removeAbsentIntervals();
}

// ---------------------------------------------------------------------------------------------
// Mapped pairs

void ZovsIsomorphicI::syncMasterMapped(std::int64_t m, std::int64_t s) {
  if (isRemoved(m, true)) return;
  setMasterMapping(m, s);
  if (isRemoved(m, true)) return;
  if (isPaired(s, false) && isPaired(m, true)) {
    equalizeBounds(getSlave(s), getMaster(m));
    return;
  }
  // A present master must have a slave, and s is the last one, so s is mapped to m and made
  // present even if it had other masters to choose from.
  if (getMaster(m)->isPresent()) {
    setSlaveMapping(s, m);
    setSlavePresent(s);
  } else {
    std::int64_t other;
    // While m is optional and s still has a choice, they cannot be paired: s may yet go to another
    // master. Only copyBounds runs, and the pairing waits.
    if (!getSlaveMapping(s, other)) {
      copyBounds(getMaster(m), getSlave(s));
      return;
    }
    // s is decided to another master, so m has lost its last slave.
    if (other != m) {
      removeMaster(m);
      return;
    }
  }
  if (isRemoved(m, true) || isRemoved(s, false)) return;
  pairMapped(s, m);
}

// The mirror of syncMasterMapped, for a slave whose only possible master is m: a present slave
// claims m, while an optional one waits until m is decided too, or is removed if m went to another
// slave.
void ZovsIsomorphicI::syncSlaveMapped(std::int64_t s, std::int64_t m) {
  if (isRemoved(s, false)) return;
  setSlaveMapping(s, m);
  if (isRemoved(s, false)) return;
  if (isPaired(s, false) && isPaired(m, true)) {
    equalizeBounds(getSlave(s), getMaster(m));
    return;
  }
  if (getSlave(s)->isPresent()) {
    setMasterMapping(m, s);
    setMasterPresent(m);
  } else {
    std::int64_t other;
    if (!getMasterMapping(m, other)) {
      copyBounds(getSlave(s), getMaster(m));
      return;
    }
    if (other != s) {
      removeSlave(s);
      return;
    }
  }
  if (isRemoved(m, true) || isRemoved(s, false)) return;
  pairMapped(s, m);
}

bool ZovsIsomorphicI::isCompatible(std::int64_t s, std::int64_t m) const {
  return ZovsItvMapCanMatch(getSlave(s), getMaster(m));
}

// ---------------------------------------------------------------------------------------------
// Full passes: the six bounds of an interval within the hull of its candidates'

void ZovsIsomorphicI::propagateSide(std::int64_t k, bool isMaster) {
  if (isRemoved(k, isMaster)) return;
  if (isMaster)
    checkMasterWatchers(k);
  else
    checkSlaveWatchers(k);
  if (isRemoved(k, isMaster) || !getCandidates(k, isMaster)) return;
  ZovsIntervalVarI* x = getInterval(k, isMaster);
  auto remove = [&](std::int64_t i, bool master) {
    if (master)
      removeMaster(i);
    else
      removeSlave(i);
  };
  if (x->isAbsent()) {
    remove(k, isMaster);
    return;
  }
  const IsoBound* const* bounds = isMaster ? IsoMasterBounds : IsoSlaveBounds;
  ZovsMapSupport* records = getSupports(k, isMaster);
  std::int64_t partner[6], value[6];
  bool supported[6];
  int n = 0;
  for (int b = 0; b < 6; ++b) {
    partner[b] = -1;
    value[b] = bounds[b]->isMin ? isoLargest : isoSmallest;
    supported[b] = false;
    if (!records) continue;
    ZovsMapSupport* r = &records[b];
    std::int64_t p = r->getPartner();
    if (r->isDead() || p < 0 || isRemoved(p, !isMaster)) continue;
    // The recheck may leave the record with a different partner, so the partner is read again
    // below. It may also remove k itself, which ends the pass. A bound whose record holds is
    // skipped in the scan.
    bool held = isMaster ? recheckMasterSupport(p, r) : recheckSlaveSupport(p, r);
    if (isRemoved(k, isMaster)) return;
    if (!held || r->isDead() || r->getPartner() < 0) continue;
    partner[b] = r->getPartner();
    value[b] = (getInterval(partner[b], !isMaster)->*bounds[b]->get)();
    supported[b] = true;
    ++n;
  }
  ZovRevBitSet* set = getCandidates(k, isMaster);
  // The scan goes on even when all six bounds are supported, because the remaining candidates must
  // still be tested for a match. Stepping from c + 1 keeps it valid after c has been removed.
  for (std::int64_t c = set->firstMember(); c <= set->getMax(); c = set->nextMember(c + 1)) {
    std::int64_t s = isMaster ? c : k, m = isMaster ? k : c;
    ZovsIntervalVarI* y = getInterval(c, !isMaster);
    bool listed = isMaster ? slaveLists(s, m) : isCandidate(s, m);
    if (!listed || !ZovsItvMapCanMatch(x, y)) {
      removePair(s, m);
      if (isRemoved(k, isMaster)) return;
      continue;
    }
    for (int b = 0; b < 6 && n < 6; ++b) {
      if (supported[b]) continue;
      const IsoBound& bd = *bounds[b];
      std::int64_t own = (x->*bd.get)(), v = (y->*bd.get)();
      if (bd.isMin ? v < value[b] : v > value[b]) {
        value[b] = v;
        partner[b] = c;
        // A candidate whose bound is no tighter than x's own proves that x's bound cannot move.
        // With a start min of 5, a candidate at 7 is merely the best so far, and a later one at 3
        // settles the bound. If the candidates are at 7 and 9, the value stays 7 and the start min
        // is raised to it.
        if (bd.isMin ? own >= v : v >= own) {
          supported[b] = true;
          ++n;
        }
      }
    }
  }
  if (set->isEmpty()) {
    remove(k, isMaster);
    return;
  }
  // With one candidate left the mapping is decided, so the sync method takes over from the hull
  // and the support records are not touched.
  if (set->getSize() == 1) {
    if (isMaster)
      syncMasterMapped(k, set->firstMember());
    else
      syncSlaveMapped(k, set->firstMember());
    return;
  }
  if (n < 6) {
    // Bounds are applied in copy order, but value follows the record order of the side, so the
    // index is looked up. IsoEndMin, for instance, is at index 4 for a slave and at index 1 for a
    // master.
    for (const IsoBound* b : IsoCopyOrder) {
      int i = 0;
      while (bounds[i] != b) ++i;
      isoTighten(*b, x, value[i]);
      if (x->isAbsent()) {
        remove(k, isMaster);
        return;
      }
    }
  }
  records = getSupports(k, isMaster);
  if (records)
    for (int b = 0; b < 6; ++b)
      if (partner[b] >= 0) records[b].moveTo(this, partner[b]);
}

void ZovsIsomorphicI::propagateMaster(std::int64_t m) { propagateSide(m, true); }

void ZovsIsomorphicI::propagateSlave(std::int64_t s) { propagateSide(s, false); }

// ---------------------------------------------------------------------------------------------
// Events

void ZovsIsomorphicI::onPresence(std::int64_t k, bool isMaster) {
  ZovsIntervalVarI* x = getInterval(k, isMaster);
  if (x->isAbsent()) {
    if (!isRemoved(k, isMaster)) {
      if (isMaster)
        removeMaster(k);
      else
        removeSlave(k);
    }
  } else if (x->isPresent() && !(status(k, isMaster) & MadePresent)) {
    std::int64_t p;
    if (isMaster) {
      setMasterPresent(k);
      if (getMasterMapping(k, p)) {
        // Paired intervals are left out of the presence counts, so it is enough to equalize the
        // two and return without checking the counts.
        if (isPaired(k, true) && isPaired(p, false)) {
          equalizeBounds(getSlave(p), x);
          return;
        }
        syncSlaveMapped(p, k);
      }
    } else {
      setSlavePresent(k);
      if (getSlaveMapping(k, p)) {
        if (isPaired(k, false) && isPaired(p, true)) {
          equalizeBounds(x, getMaster(p));
          return;
        }
        syncSlaveMapped(k, p);
      }
    }
  }
  checkPresenceCounts();
}

// With several candidates left, a changed bound only marks the interval for a check. Once the
// mapping is decided, the change goes straight to the partner: by copying if both are paired,
// otherwise through the sync method of the side that changed.
void ZovsIsomorphicI::onInterval(std::int64_t k, bool isMaster) {
  std::int64_t p;
  bool decided = isMaster ? getMasterMapping(k, p) : getSlaveMapping(k, p);
  if (!decided) {
    markForCheck(k, isMaster);
    return;
  }
  std::int64_t s = isMaster ? p : k, m = isMaster ? k : p;
  if (isPaired(s, false) && isPaired(m, true))
    equalizeBounds(getSlave(s), getMaster(m));
  else if (isMaster)
    syncMasterMapped(m, s);
  else
    syncSlaveMapped(s, m);
}

void ZovsIsomorphicI::onSlavePresence(std::int64_t s) { onPresence(s, false); }
void ZovsIsomorphicI::onMasterPresence(std::int64_t m) { onPresence(m, true); }
void ZovsIsomorphicI::onSlaveInterval(std::int64_t s) { onInterval(s, false); }
void ZovsIsomorphicI::onMasterInterval(std::int64_t m) { onInterval(m, true); }

// ---------------------------------------------------------------------------------------------
// Display

void ZovsIsomorphicI::display(std::ostream& os) const {
  os << (getName() ? getName() : "ZovsIsomorphicI") << "[" << getNbSlaves() << ", " << getNbMasters() << ", ";
  if (hasIndexVars())
    os << getAbsentIndex();
  else
    os << "*";
  os << "]";
}

// Prints each side with its decided partners. " <-> " stands for intervals that are both paired, "
// --> " for a mapping decided from the printed side without that; an undecided interval is printed
// alone.
void ZovsIsomorphicI::displayDetails(std::ostream& os) const {
  display(os);
  os << std::endl << "Masters:" << std::endl;
  for (std::int64_t m = 0; m < getNbMasters(); ++m) {
    os << "\t";
    ZovsDisplayInterval(os, getMaster(m));
    std::int64_t s;
    if (getMasterMapping(m, s)) {
      os << (isPaired(m, true) && isPaired(s, false) ? " <-> " : " --> ");
      ZovsDisplayInterval(os, getSlave(s));
    }
    os << std::endl;
  }
  os << std::endl << "Slaves:" << std::endl;
  for (std::int64_t s = 0; s < getNbSlaves(); ++s) {
    os << "\t";
    ZovsDisplayInterval(os, getSlave(s));
    if (ZovKSRIntVarI* x = getIndexVar(s)) {
      os << " index: ";
      x->display(os);
    }
    std::int64_t m;
    if (getSlaveMapping(s, m)) {
      os << (isPaired(s, false) && isPaired(m, true) ? " <-> " : " --> ");
      ZovsDisplayInterval(os, getMaster(m));
    }
    os << std::endl;
  }
  os << std::endl;
}
