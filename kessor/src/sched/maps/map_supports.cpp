// The support records of an interval map: per bound of every interval the partner that justifies
// it, linked into that partner's watch list, so that an event on an interval re-checks only the
// records it supports and a search scans the candidates only when a support is lost.
#include <algorithm>
#include <limits>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/rev_bit_set.h"
#include "zovp/sched/interval_map.h"
#include "zovp/sched/interval_var.h"

namespace {

// Keeps, for the bounds of each interval, a partner whose own bound justifies them, and repairs
// that choice when intervals change. A record sits in the watch list of its current partner, and
// the watcher checks walk that list to re-check the records found there. A record that no longer
// holds goes through update to findSupport, which returns another partner, tightening the owner's
// bound if needed, or removes the owner. The watch lists must be created before a record is
// linked, since linking writes to their head cells. Once an interval is decided, its records are
// either fixed on the partner or killed.
struct MapSupportBound {
  std::uint64_t kind;
  std::int64_t (ZovsIntervalVarI::*get)() const;
  // The opposite bound of the same quantity (checked by a fixed record).
  std::int64_t (ZovsIntervalVarI::*opposite)() const;
  void (ZovsIntervalVarI::*set)(std::int64_t, std::int32_t, std::int32_t);
  // Gives the direction of the test: a min bound is supported by a partner value at or below it, a
  // max bound by one at or above it.
  bool isMin;
  // findSupport hands this to the setter as its second argument; the tightening helpers of the
  // multi-span pass the same numbers for the same bounds.
  std::int32_t cause;
};

// In the order of the kind bits.
constexpr MapSupportBound MapSupportBounds[6] = {
    {ZovsMapSupport::StartMin, &ZovsIntervalVarI::getStartMin, &ZovsIntervalVarI::getStartMax,
     &ZovsIntervalVarI::setStartMin, true, 4},
    {ZovsMapSupport::StartMax, &ZovsIntervalVarI::getStartMax, &ZovsIntervalVarI::getStartMin,
     &ZovsIntervalVarI::setStartMax, false, 5},
    {ZovsMapSupport::EndMin, &ZovsIntervalVarI::getEndMin, &ZovsIntervalVarI::getEndMax, &ZovsIntervalVarI::setEndMin,
     true, 6},
    {ZovsMapSupport::EndMax, &ZovsIntervalVarI::getEndMax, &ZovsIntervalVarI::getEndMin, &ZovsIntervalVarI::setEndMax,
     false, 7},
    {ZovsMapSupport::LengthMin, &ZovsIntervalVarI::getLengthMin, &ZovsIntervalVarI::getLengthMax,
     &ZovsIntervalVarI::setLengthMin, true, 8},
    {ZovsMapSupport::LengthMax, &ZovsIntervalVarI::getLengthMax, &ZovsIntervalVarI::getLengthMin,
     &ZovsIntervalVarI::setLengthMax, false, 9},
};

// Takes a single kind bit or the whole flags word of a record, since only the kind bits are
// compared. The loop stops at the last entry without testing it, so a word matching none of the
// first five yields the length max entry.
const MapSupportBound& mapSupportBound(std::uint64_t kind) {
  int i = 0;
  while (i < 5 && !(MapSupportBounds[i].kind & kind)) ++i;
  return MapSupportBounds[i];
}

// The kinds of the records of a side, in array order (slaves: start min, end max, length max, start
// max, end min, length min; masters the mirror).
constexpr std::uint64_t MapSlaveKinds[6] = {ZovsMapSupport::StartMin,  ZovsMapSupport::EndMax,
                                            ZovsMapSupport::LengthMax, ZovsMapSupport::StartMax,
                                            ZovsMapSupport::EndMin,    ZovsMapSupport::LengthMin};
// A record's position decides its kind, because createRecords takes the first count entries. The
// multi-span indexes its records by these positions, for example SpanStartMin = 3 for the StartMin
// entry here, so a change of order must be made in both places.
constexpr std::uint64_t MapMasterKinds[6] = {ZovsMapSupport::StartMax,  ZovsMapSupport::EndMin,
                                             ZovsMapSupport::LengthMin, ZovsMapSupport::StartMin,
                                             ZovsMapSupport::EndMax,    ZovsMapSupport::LengthMax};

// Whether the partner's bound supports the owner's (opposite: the other bound of the quantity).
bool mapBoundHolds(const MapSupportBound& b, const ZovsIntervalVarI* owner, const ZovsIntervalVarI* partner,
                   bool opposite) {
  // With opposite set, both the getter and the direction flip. For StartMin, an owner at 5 is
  // supported by a partner at 3, as 3 <= 5; the opposite test compares start max, where an owner
  // at 9 needs a partner at 9 or more.
  auto get = opposite ? b.opposite : b.get;
  bool isMin = opposite ? !b.isMin : b.isMin;
  return isMin ? (partner->*get)() <= (owner->*get)() : (partner->*get)() >= (owner->*get)();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records

bool ZovsMapSupport::isValid(const ZovsIntervalMapI* map) const {
  // A dead record counts as valid so that callers do not try to repair it, while a live record
  // without a partner is invalid and gets a new search.
  if (isDead()) return true;
  std::int64_t p = getPartner();
  if (p < 0) return false;
  bool m = isMasterOwner();
  std::int64_t slave = m ? p : owner, master = m ? owner : p;
  if (!map->isCandidate(slave, master)) return false;
  const ZovsIntervalVarI* o = map->getInterval(owner, m);
  const ZovsIntervalVarI* q = map->getInterval(p, !m);
  if (o->isAbsent() || q->isAbsent()) return false;
  const MapSupportBound& b = mapSupportBound(flags);
  if (!mapBoundHolds(b, o, q, false)) return false;
  // A fixed record stands for a settled pair, so the other bound of the same quantity has to hold
  // as well.
  return !isFixed() || mapBoundHolds(b, o, q, true);
}

// Searches again for a partner and follows the result: the same partner changes nothing, another
// one relinks the record, none kills it. The search can tighten or remove the owner on the way, so
// callers must expect the owner's state to change.
void ZovsMapSupport::update(ZovsIntervalMapI* map) {
  if (isDead() || isFixed()) return;
  bool m = isMasterOwner();
  // An absent owner gives -2 rather than -1, so the result differs from the -1 of an unlinked
  // record and the kill below is reached even then. A failed search gives -1, which leaves an
  // unlinked record alive.
  std::int64_t r =
      map->getInterval(owner, m)->isAbsent() ? -2 : map->findSupport(owner, m, flags & ZovsMapSupport::KindBits);
  if (r == getPartner()) return;
  if (r >= 0)
    moveTo(map, r);
  else
    kill(map);
}

void ZovsMapSupport::moveTo(ZovsIntervalMapI* map, std::int64_t q) {
  if (q == getPartner() || isDead() || isFixed()) return;
  // The unlink has to come before the partner changes, because it uses the old partner to find the
  // list head it may have to rewrite.
  unlink(map);
  ZovManagerI* manager = map->getManager();
  partner.setValue(manager, q);
  // The record goes to the front of the new list. A record owned by a slave is kept in a master's
  // list and the reverse, hence the negated side.
  ZovRevCell* head = map->watchHeadCell(q, !isMasterOwner());
  auto* former = reinterpret_cast<ZovsMapSupport*>(head->value);
  previous.setValue(manager, 0);
  next.setValue(manager, reinterpret_cast<std::int64_t>(former));
  if (former) former->previous.setValue(manager, reinterpret_cast<std::int64_t>(this));
  head->setValue(manager, reinterpret_cast<std::int64_t>(this));
}

void ZovsMapSupport::unlink(ZovsIntervalMapI* map) {
  std::int64_t p = getPartner();
  if (p < 0) return;
  ZovManagerI* manager = map->getManager();
  ZovsMapSupport* before = getPrevious();
  ZovsMapSupport* after = getNext();
  // A record without a predecessor is the head of its list, so the head cell itself must be moved
  // on to the successor.
  if (before)
    before->next.setValue(manager, reinterpret_cast<std::int64_t>(after));
  else
    map->watchHeadCell(p, !isMasterOwner())->setValue(manager, reinterpret_cast<std::int64_t>(after));
  if (after) after->previous.setValue(manager, reinterpret_cast<std::int64_t>(before));
  next.setValue(manager, 0);
  previous.setValue(manager, 0);
  // Partner -1 marks the record as being in no list; a second unlink then returns at once, and
  // walkWatchList sees that the record has left.
  partner.setValue(manager, -1);
}

// Fixed is cleared together with setting Dead, so a killed record no longer reads as fixed. The
// owner index stays readable, and callers use it after the kill to remove the owner.
void ZovsMapSupport::kill(ZovsIntervalMapI* map) {
  if (isDead()) return;
  map->getManager()->setReversible(flags, (flags | Dead) & ~static_cast<std::uint64_t>(Fixed));
  unlink(map);
}

// Once fixed, a record is ignored by update and moveTo, so it must be moved to its final partner
// first. Only kill or unlink still changes its links.
void ZovsMapSupport::fix(ZovsIntervalMapI* map) {
  if (isFixed() || isDead()) return;
  map->getManager()->setReversible(flags, flags | Fixed);
}

// ---------------------------------------------------------------------------------------------
// Record arrays and watch lists

ZovsMapSupport* ZovsIntervalMapI::getSupports(std::int64_t index, bool isMaster) const {
  ZovsMapSupport** records = isMaster ? masterSupports_ : slaveSupports_;
  return records ? records[index] : nullptr;
}

// Does not test for missing lists, unlike getWatchHead, so initWatchLists must have run.
ZovRevCell* ZovsIntervalMapI::watchHeadCell(std::int64_t index, bool isMasterList) {
  return isMasterList ? &masterWatchHeads_[index] : &slaveWatchHeads_[index];
}

ZovsMapSupport* ZovsIntervalMapI::getWatchHead(std::int64_t index, bool isMasterList) const {
  ZovRevCell* heads = isMasterList ? masterWatchHeads_ : slaveWatchHeads_;
  return heads ? reinterpret_cast<ZovsMapSupport*>(heads[index].value) : nullptr;
}

void ZovsIntervalMapI::initWatchLists() {
  std::int64_t n = nbSlaves_ + nbMasters_;
  // One block holds both sides. With 3 slaves and 2 masters, cells 0 to 2 are the slave heads and
  // cells 3 and 4 the master heads.
  auto* cells = static_cast<ZovRevCell*>(manager_->alloc(sizeof(ZovRevCell) * n + 1));
  for (std::int64_t i = 0; i < n; ++i) cells[i] = ZovRevCell::make(manager_, 0);
  manager_->setReversible(slaveWatchHeads_, cells);
  manager_->setReversible(masterWatchHeads_, cells + nbSlaves_);
}

void ZovsIntervalMapI::createRecords(bool isMaster) {
  std::int64_t n = isMaster ? nbMasters_ : nbSlaves_;
  std::int64_t first = 0;
  while (first < n && isRemoved(first, isMaster)) ++first;
  // When every interval of the side is removed no array is made, and getSupports goes on returning
  // null.
  if (first == n) return;
  auto** records = static_cast<ZovsMapSupport**>(manager_->alloc(sizeof(ZovsMapSupport*) * n + 1));
  std::fill(records, records + n, nullptr);
  // The count is asked once, for the first interval still in the map, and then used for the whole
  // side; it is clamped to the six kinds that exist.
  std::int64_t count = isMaster ? masterSupportCount(first) : slaveSupportCount(first);
  count = std::max<std::int64_t>(0, std::min<std::int64_t>(count, 6));
  const std::uint64_t* kinds = isMaster ? MapMasterKinds : MapSlaveKinds;
  // The array and the count are published before the loop because fixSupports, called inside it,
  // reads both.
  manager_->setReversible(isMaster ? masterSupports_ : slaveSupports_, records);
  manager_->setReversible(isMaster ? masterSupportCount_ : slaveSupportCount_, count);
  for (std::int64_t i = 0; i < n; ++i) {
    if (getInterval(i, isMaster)->isAbsent()) continue;
    auto* r = static_cast<ZovsMapSupport*>(manager_->alloc(sizeof(ZovsMapSupport) * count + 1));
    for (std::int64_t k = 0; k < count; ++k) {
      r[k].owner = i;
      r[k].flags = kinds[k] | (isMaster ? static_cast<std::uint64_t>(ZovsMapSupport::MasterOwner) : 0);
      r[k].partner = ZovRevCell::make(manager_, -1);
      r[k].previous = ZovRevCell::make(manager_, 0);
      r[k].next = ZovRevCell::make(manager_, 0);
    }
    // The entry must be stored before fixSupports looks it up. Absent intervals were skipped above
    // and keep their null entry.
    records[i] = r;
    std::int64_t partner;
    if (isDecided(i, isMaster, partner)) fixSupports(i, isMaster);
  }
}

void ZovsIntervalMapI::createSupports() {
  // A second call does nothing, and neither does a map with an empty side, where no pair could be
  // supported.
  if (slaveSupports_ || masterSupports_ || nbSlaves_ == 0 || nbMasters_ == 0) return;
  initWatchLists();
  createRecords(false);
  createRecords(true);
}

void ZovsIntervalMapI::fixSupports(std::int64_t index, bool isMaster) {
  ZovsMapSupport* records = getSupports(index, isMaster);
  if (!records) return;
  std::int64_t partner;
  // The records of an undecided interval are dropped rather than fixed, so callers must record the
  // mapping first.
  if (!isDecided(index, isMaster, partner)) {
    dropSupports(index, isMaster);
    return;
  }
  std::int64_t count = getSupportCount(isMaster);
  for (std::int64_t i = 0; i < count; ++i) {
    ZovsMapSupport& r = records[i];
    std::int64_t p = r.getPartner();
    // Only the first record can survive, and only if it currently has a partner whose interval is
    // not the owner's own. It is moved before being fixed, since moveTo ignores fixed records.
    // Records just made have partner -1 and are all killed here.
    if (i == 0 && p >= 0 && getInterval(p, !isMaster) != getInterval(index, isMaster)) {
      r.moveTo(this, partner);
      r.fix(this);
    } else {
      r.kill(this);
    }
  }
}

void ZovsIntervalMapI::dropSupports(std::int64_t index, bool isMaster) {
  ZovsMapSupport* records = getSupports(index, isMaster);
  if (!records) return;
  std::int64_t count = getSupportCount(isMaster);
  // Killing unlinks each record from its partner's list, so no list still points at the records
  // when the entry is cleared.
  for (std::int64_t i = 0; i < count; ++i) records[i].kill(this);
  ZovsMapSupport** array = isMaster ? masterSupports_ : slaveSupports_;
  manager_->setReversible(array[index], static_cast<ZovsMapSupport*>(nullptr));
}

// Visits every live record of a watch list once; a dead record met on the way is unlinked. The
// visit may move records out of the list: the walk then goes on from the record's former
// predecessor when that one is still in the list, else from the head.
template <class Visit>
void ZovsIntervalMapI::walkWatchList(std::int64_t index, bool isMasterList, Visit visit) {
  ZovsMapSupport* r = getWatchHead(index, isMasterList);
  while (r) {
    ZovsMapSupport* before = r->getPrevious();
    if (r->isDead()) {
      // The successor is read first because unlink resets the link.
      ZovsMapSupport* after = r->getNext();
      r->unlink(this);
      r = after;
      continue;
    }
    visit(r);
    // For a list A, B, C, if the visit moves B away, A is still in the list and the walk goes on
    // at its new successor C. If the visit moves A, there is no predecessor and the walk takes the
    // new head, B.
    if (r->getPartner() == index)
      r = r->getNext();
    else if (before && before->getPartner() == index && !before->isDead())
      r = before->getNext();
    else
      r = getWatchHead(index, isMasterList);
  }
}

// Returns whether the pair is still compatible, not whether q still watches listOwner: the update
// may have moved q, so multiSpanRecheck reads the partner again afterwards.
bool ZovsIntervalMapI::recheck(std::int64_t listOwner, bool listIsMaster, ZovsMapSupport* q) {
  std::int64_t slave = listIsMaster ? q->owner : listOwner, master = listIsMaster ? listOwner : q->owner;
  if (isCompatible(slave, master)) {
    if (!q->isValid(this)) q->update(this);
    return true;
  }
  // A fixed record leaves its owner no other partner, so the owner itself is removed. Otherwise
  // only the pair goes and the owner keeps its remaining candidates.
  if (q->isFixed()) {
    q->kill(this);
    if (listIsMaster)
      removeSlave(slave);
    else
      removeMaster(master);
  } else if (!q->isDead()) {
    removePair(slave, master);
  }
  // Does nothing if the record was already unlinked by the kill. A record that is still alive
  // stays usable without a partner, and a later moveTo can link it again.
  q->unlink(this);
  return false;
}

bool ZovsIntervalMapI::recheckSlaveSupport(std::int64_t master, ZovsMapSupport* q) { return recheck(master, true, q); }

bool ZovsIntervalMapI::recheckMasterSupport(std::int64_t slave, ZovsMapSupport* q) { return recheck(slave, false, q); }

// The list of a master holds records owned by slaves. Unfixed ones are tested and repaired,
// whereas a fixed one whose owner is decided on m has its bounds synchronised through the mapping
// instead.
void ZovsIntervalMapI::checkMasterWatchers(std::int64_t m) {
  walkWatchList(m, true, [&](ZovsMapSupport* q) {
    std::int64_t k = q->owner, partner;
    if (isRemoved(k, false)) {
      q->kill(this);
    } else if (!q->isFixed()) {
      recheckSlaveSupport(m, q);
    } else if (isDecided(k, false, partner) && partner == m) {
      syncSlaveMapped(k, m);
    }
  });
}

void ZovsIntervalMapI::checkSlaveWatchers(std::int64_t s) {
  walkWatchList(s, false, [&](ZovsMapSupport* q) {
    std::int64_t k = q->owner, partner;
    if (isRemoved(k, true)) {
      q->kill(this);
    } else if (!q->isFixed()) {
      recheckMasterSupport(s, q);
    } else if (isDecided(k, true, partner) && partner == s) {
      syncMasterMapped(k, s);
    }
  });
}

// The pair must already have left the candidates, otherwise findSupport can return the same
// partner and the record stays as it was.
void ZovsIntervalMapI::onPartnerRemoved(std::int64_t index, bool isMaster, std::int64_t partner) {
  ZovsMapSupport* records = getSupports(index, isMaster);
  if (!records) return;
  std::int64_t count = getSupportCount(isMaster);
  // The owner is tested on each round because an update that finds no candidate removes it.
  for (std::int64_t i = 0; i < count && !isRemoved(index, isMaster); ++i) {
    ZovsMapSupport& r = records[i];
    if (r.isDead() || r.getPartner() != partner) continue;
    if (r.isFixed()) {
      if (isMaster)
        removeMaster(index);
      else
        removeSlave(index);
      return;
    }
    r.update(this);
  }
}

// Owners fixed on this interval are removed with it, and the others search for another partner.
// The interval's own records are dropped last.
void ZovsIntervalMapI::releaseWatchers(std::int64_t index, bool isMaster) {
  if (getWatchHead(index, isMaster)) {
    walkWatchList(index, isMaster, [&](ZovsMapSupport* q) {
      if (q->isFixed()) {
        q->kill(this);
        if (isMaster)
          removeSlave(q->owner);
        else
          removeMaster(q->owner);
      } else {
        q->update(this);
      }
    });
  }
  dropSupports(index, isMaster);
}

void ZovsIntervalMapI::onMapped(std::int64_t index, bool isMaster, std::int64_t partner) {
  if (isMaster)
    syncMasterMapped(index, partner);
  else
    syncSlaveMapped(index, partner);
  if (getWatchHead(index, isMaster)) {
    walkWatchList(index, isMaster, [&](ZovsMapSupport* q) {
      // The chosen partner keeps its record here; every other watcher has lost this interval and
      // must move or be removed.
      if (q->owner == partner) return;
      if (q->isFixed()) {
        q->kill(this);
        if (isMaster)
          removeSlave(q->owner);
        else
          removeMaster(q->owner);
      } else {
        q->update(this);
      }
    });
  }
  fixSupports(index, isMaster);
}

// ---------------------------------------------------------------------------------------------
// Support searches

std::int64_t ZovsIntervalMapI::findSupport(std::int64_t index, bool isMaster, std::uint64_t kind) {
  if (isRemoved(index, isMaster)) return -1;
  const MapSupportBound& b = mapSupportBound(kind);
  ZovsIntervalVarI* x = getInterval(index, isMaster);
  std::int64_t own = (x->*b.get)();
  std::int64_t best = b.isMin ? std::numeric_limits<std::int64_t>::max() : -std::numeric_limits<std::int64_t>::max();
  std::int64_t found = -1;
  const ZovRevBitSet* set = getCandidates(index, isMaster);
  if (set && set->isEmpty()) {
    if (isMaster)
      removeMaster(index);
    else
      removeSlave(index);
    return -1;
  }
  // Without a candidate set, index 0 is the only partner tried.
  std::int64_t r = set ? set->firstMember() : 0;
  std::int64_t last = set ? set->getMax() : 0;
  for (; r <= last; r = set ? set->nextMember(r + 1) : r + 1) {
    bool lists = isMaster ? slaveLists(r, index) : isCandidate(index, r);
    const ZovsIntervalVarI* p = getInterval(r, !isMaster);
    if (!lists || p->isAbsent()) continue;
    std::int64_t v = (p->*b.get)();
    if (b.isMin ? v <= own : v >= own) return r;
    if (b.isMin ? v < best : v > best) {
      best = v;
      found = r;
    }
  }
  if (found < 0) {
    if (isMaster)
      removeMaster(index);
    else
      removeSlave(index);
    return -1;
  }
  if (!x->isAbsent()) (x->*b.set)(best, b.cause, tag_);
  // Setting the bound can remove the owner, in which case the candidate found is of no use.
  return isRemoved(index, isMaster) ? -1 : found;
}
