// The multi-span: every present slave lies in the master it is mapped to, and a present master
// starts with the earliest of its slaves and ends with the latest. A slave recorded as a master's
// start (end) slave gives that master its start (end), and is mapped to it once it is present.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/rev_bit_set.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/map_constraints.h"
#include "zovp/sched/scheduler.h"
#include "zovp/vars/int_var.h"

namespace {

constexpr std::int32_t multiSpanTag = 28;
constexpr std::int64_t multiSpanLargest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t multiSpanSmallest = -std::numeric_limits<std::int64_t>::max();

// The records of a master: start max, end min, length min, start min, end max; of a slave: start
// min, end max, length max.
enum MultiSpanMasterRecord { SpanStartMax, SpanEndMin, SpanLengthMin, SpanStartMin, SpanEndMax };
enum MultiSpanSlaveRecord { SpanSlaveStartMin, SpanSlaveEndMax, SpanSlaveLengthMax };

// Tightenings that skip an absent interval and a bound that would not move.
void multiSpanRaiseStartMin(ZovsIntervalVarI* x, std::int64_t v) {
  if (!x->isAbsent() && v > x->getStartMin()) x->setStartMin(v, 4, multiSpanTag);
}
void multiSpanLowerStartMax(ZovsIntervalVarI* x, std::int64_t v) {
  if (!x->isAbsent() && v < x->getStartMax()) x->setStartMax(v, 5, multiSpanTag);
}
void multiSpanRaiseEndMin(ZovsIntervalVarI* x, std::int64_t v) {
  if (!x->isAbsent() && v > x->getEndMin()) x->setEndMin(v, 6, multiSpanTag);
}
void multiSpanLowerEndMax(ZovsIntervalVarI* x, std::int64_t v) {
  if (!x->isAbsent() && v < x->getEndMax()) x->setEndMax(v, 7, multiSpanTag);
}
void multiSpanRaiseLengthMin(ZovsIntervalVarI* x, std::int64_t v) {
  if (!x->isAbsent() && v > x->getLengthMin()) x->setLengthMin(v, 8, multiSpanTag);
}
void multiSpanLowerLengthMax(ZovsIntervalVarI* x, std::int64_t v) {
  if (!x->isAbsent() && v < x->getLengthMax()) x->setLengthMax(v, 9, multiSpanTag);
}

// A record re-checked through the map: the partner it keeps when it still holds, else -1.
std::int64_t multiSpanRecheck(ZovsIntervalMapI* map, ZovsMapSupport* records, int k, bool ownerIsMaster) {
  if (!records) return -1;
  ZovsMapSupport* r = &records[k];
  std::int64_t p = r->getPartner();
  if (r->isDead() || p < 0 || map->isRemoved(p, !ownerIsMaster)) return -1;
  bool held = ownerIsMaster ? map->recheckMasterSupport(p, r) : map->recheckSlaveSupport(p, r);
  if (!held || r->isDead()) return -1;
  return r->getPartner();
}

void multiSpanMove(ZovsIntervalMapI* map, ZovsMapSupport* records, int k, std::int64_t partner) {
  if (records && partner >= 0) records[k].moveTo(map, partner);
}

// The ends of the present masters of a fixed map: each master needs a slave that starts it and a
// slave that ends it, a slave serving one master, and one slave is both only for a master it is
// equal to. Roles (a start and an end per master) are matched to units of the slaves: a slave equal
// to a master it may serve offers two units, one role each, so the matching relaxes the rule; it is
// a cover when every slave holding two roles holds both roles of one master. Otherwise the search
// decides that slave: it covers one of the masters it is equal to alone, or it takes one role at
// most. Past a budget of nodes the search gives up and reports a cover (no pruning).
class MultiSpanEndsCover {
public:
  static constexpr std::uint8_t Starts = 1, Ends = 2;
  MultiSpanEndsCover(std::size_t masters, std::size_t slaves)
      : masters_(masters),
        slaves_(slaves),
        roles_(masters * slaves, 0),
        use_(slaves, Open),
        units_(slaves, 0),
        covered_(masters, false) {}
  void set(std::size_t s, std::size_t k, std::uint8_t roles) { roles_[s * masters_ + k] = roles; }
  bool exists() { return search(); }

private:
  static constexpr std::size_t Budget = 4096, None = std::numeric_limits<std::size_t>::max();
  // The use of a slave: a master index (it covers that master alone), or one of these.
  static constexpr std::size_t Open = None - 1, OneRole = None - 2;

  std::uint8_t roles(std::size_t s, std::size_t k) const { return roles_[s * masters_ + k]; }
  std::size_t units(std::size_t s) const {
    if (use_[s] == OneRole) return 1;
    if (use_[s] != Open) return 0;
    for (std::size_t k = 0; k < masters_; ++k)
      if (!covered_[k] && roles(s, k) == (Starts | Ends)) return 2;
    return 1;
  }
  bool serves(std::size_t u, std::size_t role) const {
    const std::uint8_t want = role % 2 == 0 ? Starts : Ends;
    return u % 2 < units_[u / 2] && (roles(u / 2, role / 2) & want) != 0;
  }
  // Kuhn's augmenting path from a role, a free unit taken first.
  bool augment(std::size_t role) {
    for (std::size_t u = 0; u < holder_.size(); ++u)
      if (holder_[u] == None && serves(u, role)) {
        holder_[u] = role;
        return true;
      }
    for (std::size_t u = 0; u < holder_.size(); ++u) {
      if (seen_[u] || !serves(u, role)) continue;
      seen_[u] = true;
      if (augment(holder_[u])) {
        holder_[u] = role;
        return true;
      }
    }
    return false;
  }
  bool search() {
    if (++nodes_ > Budget) return true;
    for (std::size_t s = 0; s < slaves_; ++s) units_[s] = units(s);
    holder_.assign(2 * slaves_, None);
    for (std::size_t role = 0; role < 2 * masters_; ++role) {
      if (covered_[role / 2]) continue;
      seen_.assign(2 * slaves_, false);
      if (!augment(role)) return false;
    }
    // A slave holding roles of two masters.
    std::size_t s = 0;
    while (s < slaves_ &&
           (holder_[2 * s] == None || holder_[2 * s + 1] == None || holder_[2 * s] / 2 == holder_[2 * s + 1] / 2))
      ++s;
    if (s == slaves_) return true;
    bool found = false;
    for (std::size_t k = 0; k < masters_ && !found; ++k) {
      if (covered_[k] || roles(s, k) != (Starts | Ends)) continue;
      use_[s] = k;
      covered_[k] = true;
      found = search();
      covered_[k] = false;
    }
    if (!found) {
      use_[s] = OneRole;
      found = search();
    }
    use_[s] = Open;
    return found;
  }

  std::size_t masters_, slaves_, nodes_ = 0;
  std::vector<std::uint8_t> roles_;
  std::vector<std::size_t> use_, units_, holder_;
  std::vector<bool> covered_, seen_;
};

}  // namespace

bool ZovsItvMapCanBeCoveredBy(const ZovsIntervalVarI* x, const ZovsIntervalVarI* r, bool isStart, bool isEnd) {
  if (x->isAbsent() || r->isAbsent()) return false;
  if (isStart) {
    if (r->getStartMax() < x->getStartMin()) return false;
    if (isEnd && (x->getEndMax() < r->getEndMin() || x->getLengthMax() < r->getLengthMin())) return false;
  } else if (isEnd && x->getEndMax() < r->getEndMin()) {
    return false;
  }
  return x->getStartMax() >= r->getStartMin() && r->getEndMax() >= x->getEndMin() &&
         r->getLengthMax() >= x->getLengthMin();
}

ZovsMultiSpanI::ZovsMultiSpanI(ZovsSchedulerI* scheduler, std::int64_t nbMasters, std::int64_t nbSlaves,
                               std::int64_t absentIndex)
    : ZovsIntervalMapI(scheduler, nbMasters, nbSlaves, absentIndex, multiSpanTag) {
  scheduler->addMultiSpan(this);
  if (nbMasters > 0) {
    auto* words = static_cast<std::int64_t*>(manager_->alloc(sizeof(std::int64_t) * 2 * nbMasters));
    for (std::int64_t i = 0; i < 2 * nbMasters; ++i) words[i] = -1;
    startSlave_ = words;
    endSlave_ = words + nbMasters;
  }
  // One master over several slaves: the map's pusher has no positions, the master's full checks go
  // through a pusher of its own.
  if (nbMasters == 1 && nbSlaves >= 2) masterPusher_ = manager_->make<ZovsItvMapPusher>(manager_, this, 1 + nbSlaves);
}

// ---------------------------------------------------------------------------------------------
// Bound rules between a master and a slave mapped to it

void ZovsMultiSpanI::coverSlave(std::int64_t m, std::int64_t s, bool isStart, bool isEnd) {
  ZovsIntervalVarI* p = getMaster(m);
  ZovsIntervalVarI* q = getSlave(s);
  if (isStart && isEnd) {
    copyBounds(p, q);
    return;
  }
  if (p == q || p->isAbsent()) return;
  if (q->isAbsent()) {
    p->setPresence(false, 10, multiSpanTag);
    return;
  }
  multiSpanLowerStartMax(p, q->getStartMax());
  multiSpanRaiseEndMin(p, q->getEndMin());
  multiSpanRaiseLengthMin(p, q->getLengthMin());
  if (isStart)
    multiSpanRaiseStartMin(p, q->getStartMin());
  else if (isEnd)
    multiSpanLowerEndMax(p, q->getEndMax());
}

void ZovsMultiSpanI::fitInMaster(std::int64_t s, std::int64_t m, bool isStart, bool isEnd) {
  ZovsIntervalVarI* q = getSlave(s);
  ZovsIntervalVarI* p = getMaster(m);
  if (isStart && isEnd) {
    copyBounds(q, p);
    return;
  }
  if (p == q || q->isAbsent()) return;
  if (p->isAbsent()) {
    q->setPresence(false, 10, multiSpanTag);
    return;
  }
  multiSpanRaiseStartMin(q, p->getStartMin());
  multiSpanLowerEndMax(q, p->getEndMax());
  multiSpanLowerLengthMax(q, p->getLengthMax());
  if (isStart)
    multiSpanLowerStartMax(q, p->getStartMax());
  else if (isEnd)
    multiSpanRaiseEndMin(q, p->getEndMin());
}

void ZovsMultiSpanI::setEndsSlave(std::int64_t m, std::int64_t s, bool start) {
  std::int64_t* ends = start ? startSlave_ : endSlave_;
  std::int64_t* others = start ? endSlave_ : startSlave_;
  if (ends[m] >= 0) {
    if (ends[m] != s) removeMaster(m);
    return;
  }
  manager_->setReversible(ends[m], s);
  if (!isCandidate(s, m)) {
    removeMaster(m);
    return;
  }
  ZovsMapSupport* records = getSupports(m, true);
  if (getMaster(m) == getSlave(s)) {
    if (records)
      for (int k = 0; k < 5; ++k) records[k].kill(this);
    if (others[m] < 0) manager_->setReversible(others[m], s);
    return;
  }
  setStatusBits(s, false, SpanEndSlave);
  if (records) {
    bool both = others[m] == s;
    if (start) {
      if (both) {
        records[SpanStartMax].kill(this);
        records[SpanLengthMin].kill(this);
      } else {
        records[SpanStartMax].moveTo(this, s);
        records[SpanStartMax].fix(this);
      }
      records[SpanStartMin].kill(this);
    } else {
      if (both) {
        records[SpanEndMin].kill(this);
        records[SpanEndMax].kill(this);
        records[SpanStartMin].kill(this);
      } else {
        records[SpanEndMin].moveTo(this, s);
        records[SpanEndMin].fix(this);
        records[SpanEndMax].kill(this);
      }
    }
  }
  if (getMaster(m)->isPresent()) {
    setSlavePresent(s);
    setSlaveMapping(s, m);
  } else {
    getMaster(m)->postPresenceImplication(getSlave(s), multiSpanTag);
  }
}

// A present master owns its start and end slaves: they are present and mapped to it, whether the
// master was present when they were recorded or became present later (then only the presence
// followed). Another master that recorded the same slave loses it through its fixed records.
void ZovsMultiSpanI::takeEndsSlave(std::int64_t m, std::int64_t s, bool isStart, bool isEnd) {
  setSlavePresent(s);
  setSlaveMapping(s, m);
  if (isRemoved(s, false) || isRemoved(m, true)) return;
  fitInMaster(s, m, isStart, isEnd);
}

void ZovsMultiSpanI::applySpanEnds(std::int64_t m) {
  if (isRemoved(m, true)) return;
  std::int64_t a = startSlave_[m], b = endSlave_[m];
  if (a >= 0 && getSlave(a) != getMaster(m)) {
    if (isRemoved(a, false)) {
      removeMaster(m);
      return;
    }
    if (getMaster(m)->isPresent()) takeEndsSlave(m, a, true, b == a);
    if (isRemoved(m, true)) return;
    coverSlave(m, a, true, b == a);
  }
  if (b >= 0 && b != a && getSlave(b) != getMaster(m) && !isRemoved(m, true)) {
    if (isRemoved(b, false)) {
      removeMaster(m);
      return;
    }
    if (getMaster(m)->isPresent()) takeEndsSlave(m, b, false, true);
    if (isRemoved(m, true)) return;
    coverSlave(m, b, false, true);
  }
}

void ZovsMultiSpanI::checkMaster(std::int64_t m) {
  if (getPusher() && getPusher()->getSize() > 0) {
    markForCheck(m, true);
    return;
  }
  if (masterPusher_) masterPusher_->mark(m);
}

// ---------------------------------------------------------------------------------------------
// The first pass

void ZovsMultiSpanI::initSpanMaster(std::int64_t j) {
  if (isRemoved(j, true)) return;
  std::int64_t s;
  if (getMasterMapping(j, s)) {
    syncMasterMapped(j, s);
    return;
  }
  if (!getMasterCandidates(j)) {
    removeMaster(j);
    return;
  }
  std::int64_t a = startSlave_[j], b = endSlave_[j];
  for (int side = 0; side < 2; ++side) {
    std::int64_t x = side == 0 ? a : b;
    if (x < 0 || (side == 1 && x == a)) continue;
    if (!isCandidate(x, j) || !slaveLists(x, j)) {
      removeMaster(j);
      return;
    }
    if (getMaster(j)->isPresent()) takeEndsSlave(j, x, side == 0, side == 1 || b == a);
    coverSlave(j, x, side == 0, side == 1 || b == a);
    if (isRemoved(j, true)) return;
  }
  std::int64_t known = (a >= 0 ? 1 : 0) + (b >= 0 && b != a ? 1 : 0);
  if (known < getMasterCandidates(j)->getSize()) checkMaster(j);
}

void ZovsMultiSpanI::propagate() {
  bool first = initialiseOnce();
  if (getNbSlaves() == 0 || getNbMasters() == 0) return;
  for (std::int64_t i = 0; i < getNbSlaves(); ++i) {
    initSlave(i);
    if (first && getMappingCount(i, false) > 1) getSlave(i)->addMapLink(this, i, false, false);
  }
  for (std::int64_t j = 0; j < getNbMasters(); ++j) initSpanMaster(j);
  removeAbsentIntervals();
  checkSlaveCount();
}

// ---------------------------------------------------------------------------------------------
// Mapped pairs

void ZovsMultiSpanI::syncMasterMapped(std::int64_t m, std::int64_t s) {
  if (isRemoved(m, true)) return;
  setMasterMapping(m, s);
  setStartSlave(m, s);
  setEndSlave(m, s);
  if (isRemoved(m, true)) return;
  if (getMaster(m)->isPresent()) {
    setSlaveMapping(s, m);
    setSlavePresent(s);
  } else {
    std::int64_t other;
    if (!getSlaveMapping(s, other)) {
      copyBounds(getMaster(m), getSlave(s));
      return;
    }
    if (other != m) {
      removeMaster(m);
      return;
    }
  }
  copyBounds(getSlave(s), getMaster(m));
  copyBounds(getMaster(m), getSlave(s));
}

void ZovsMultiSpanI::syncSlaveMapped(std::int64_t s, std::int64_t m) {
  if (isRemoved(s, false)) return;
  setSlaveMapping(s, m);
  if (getMaster(m) == getSlave(s)) {
    setStartSlave(m, s);
    return;
  }
  if (isRemoved(s, false)) return;
  bool isStart = startSlave_[m] == s, isEnd = endSlave_[m] == s;
  if (getSlave(s)->isPresent()) {
    setMasterPresent(m);
    coverSlave(m, s, isStart, isEnd);
  } else {
    std::int64_t other;
    if (getMasterMapping(m, other)) {
      if (other != s) {
        removeSlave(s);
        return;
      }
      copyBounds(getMaster(m), getSlave(s));
    }
  }
  fitInMaster(s, m, isStart, isEnd);
  // The master's start and end may now come from this slave alone.
  std::int64_t other;
  if (!isRemoved(m, true) && !getMasterMapping(m, other)) checkMaster(m);
}

bool ZovsMultiSpanI::isCompatible(std::int64_t s, std::int64_t m) const {
  return ZovsItvMapCanBeCoveredBy(getSlave(s), getMaster(m), startSlave_[m] == s, endSlave_[m] == s);
}

// ---------------------------------------------------------------------------------------------
// Full passes

void ZovsMultiSpanI::propagateMaster(std::int64_t m) {
  if (isRemoved(m, true)) return;
  checkMasterWatchers(m);
  if (isRemoved(m, true) || !getMasterCandidates(m)) return;
  ZovsIntervalVarI* x = getMaster(m);
  if (x->isAbsent()) {
    removeMaster(m);
    return;
  }
  ZovsMapSupport* records = getSupports(m, true);
  int n = 0;
  // Start side: a = largest start max, mm = smallest start min, with their slaves g and h.
  std::int64_t g = -1, h = -1, a = multiSpanSmallest, mm = multiSpanLargest;
  std::int64_t o = -1, t = -1, v = multiSpanLargest, u = multiSpanSmallest;
  std::int64_t w = -1, B = multiSpanLargest;
  std::int64_t startSlave = startSlave_[m];
  if (startSlave < 0) {
    g = multiSpanRecheck(this, records, SpanStartMax, true);
    if (g >= 0) {
      a = getSlave(g)->getStartMax();
      ++n;
    }
    h = multiSpanRecheck(this, records, SpanStartMin, true);
    if (h >= 0) {
      mm = getSlave(h)->getStartMin();
      ++n;
    }
    if (isRemoved(m, true)) return;
  } else {
    ZovsIntervalVarI* d = getSlave(startSlave);
    if (d->isAbsent()) {
      removeMaster(m);
      return;
    }
    g = h = startSlave;
    a = d->getStartMax();
    mm = d->getStartMin();
    n += 2;
  }
  std::int64_t endSlave = endSlave_[m];
  if (endSlave < 0) {
    o = multiSpanRecheck(this, records, SpanEndMin, true);
    if (o >= 0) {
      v = getSlave(o)->getEndMin();
      ++n;
    }
    t = multiSpanRecheck(this, records, SpanEndMax, true);
    if (t >= 0) {
      u = getSlave(t)->getEndMax();
      ++n;
    }
    if (isRemoved(m, true)) return;
  } else {
    ZovsIntervalVarI* e = getSlave(endSlave);
    if (e->isAbsent()) {
      removeMaster(m);
      return;
    }
    o = t = endSlave;
    v = e->getEndMin();
    u = e->getEndMax();
    n += 2;
  }
  w = multiSpanRecheck(this, records, SpanLengthMin, true);
  if (w >= 0) {
    B = getSlave(w)->getLengthMin();
    ++n;
  }
  if (isRemoved(m, true)) return;
  startSlave = startSlave_[m];
  endSlave = endSlave_[m];
  std::int64_t startCount = startSlave >= 0 ? 2 : 0, endCount = endSlave >= 0 ? 2 : 0;
  std::int64_t onlyStart = -1, onlyEnd = -1;
  ZovRevBitSet* set = getMasterCandidates(m);
  for (std::int64_t c = set->firstMember(); c <= set->getMax(); c = set->nextMember(c + 1)) {
    ZovsIntervalVarI* y = getSlave(c);
    bool isStart = c == startSlave, isEnd = c == endSlave;
    if (!isCandidate(c, m) || !slaveLists(c, m) || !ZovsItvMapCanBeCoveredBy(y, x, isStart, isEnd)) {
      if (isStart || isEnd) {
        removeMaster(m);
        return;
      }
      removePair(c, m);
      if (isRemoved(m, true)) return;
      continue;
    }
    if (startCount < 2 && x->getStartMax() >= y->getStartMin()) onlyStart = ++startCount == 1 ? c : -1;
    if (endCount < 2 && y->getEndMax() >= x->getEndMin()) onlyEnd = ++endCount == 1 ? c : -1;
    if (n >= 5) continue;
    if (startSlave < 0) {
      if (mm > x->getStartMin() && y->getStartMin() < mm) {
        mm = y->getStartMin();
        h = c;
        if (x->getStartMin() >= mm) ++n;
      }
      if (a < x->getStartMax() && y->getStartMax() > a) {
        a = y->getStartMax();
        g = c;
        if (a >= x->getStartMax()) ++n;
      }
    }
    if (endSlave < 0) {
      if (v > x->getEndMin() && y->getEndMin() < v) {
        v = y->getEndMin();
        o = c;
        if (x->getEndMin() >= v) ++n;
      }
      if (u < x->getEndMax() && y->getEndMax() > u) {
        u = y->getEndMax();
        t = c;
        if (u >= x->getEndMax()) ++n;
      }
    }
    if (B > x->getLengthMin() && y->getLengthMin() < B) {
      B = y->getLengthMin();
      w = c;
      if (x->getLengthMin() >= B) ++n;
    }
  }
  if (set->isEmpty() || startCount == 0 || endCount == 0) {
    removeMaster(m);
    return;
  }
  if (set->getSize() == 1) {
    syncMasterMapped(m, set->firstMember());
    return;
  }
  if (startSlave < 0 && startCount == 1) setStartSlave(m, onlyStart);
  if (isRemoved(m, true)) return;
  if (endSlave < 0 && endCount == 1) setEndSlave(m, onlyEnd);
  if (isRemoved(m, true)) return;
  if (n < 5) {
    if (mm != multiSpanLargest) multiSpanRaiseStartMin(x, mm);
    if (a != multiSpanSmallest) multiSpanLowerStartMax(x, a);
    if (v != multiSpanLargest) multiSpanRaiseEndMin(x, v);
    if (u != multiSpanSmallest) multiSpanLowerEndMax(x, u);
    if (B != multiSpanLargest) multiSpanRaiseLengthMin(x, B);
  }
  if (x->isAbsent()) {
    removeMaster(m);
    return;
  }
  if (startSlave_[m] >= 0 || endSlave_[m] >= 0) applySpanEnds(m);
  if (x->isAbsent() || isRemoved(m, true)) return;
  records = getSupports(m, true);
  if (startSlave_[m] < 0) {
    multiSpanMove(this, records, SpanStartMax, g);
    multiSpanMove(this, records, SpanStartMin, h);
    multiSpanMove(this, records, SpanLengthMin, w);
  }
  if (endSlave_[m] < 0) {
    multiSpanMove(this, records, SpanEndMin, o);
    multiSpanMove(this, records, SpanEndMax, t);
    multiSpanMove(this, records, SpanLengthMin, w);
  }
  if (startSlave_[m] >= 0 && endSlave_[m] >= 0 && startSlave_[m] != endSlave_[m])
    multiSpanMove(this, records, SpanLengthMin, w);
}

void ZovsMultiSpanI::propagateSlave(std::int64_t s) {
  if (isRemoved(s, false)) return;
  checkSlaveWatchers(s);
  if (isRemoved(s, false) || !getSlaveCandidates(s)) return;
  ZovsIntervalVarI* x = getSlave(s);
  if (x->isAbsent()) {
    removeSlave(s);
    return;
  }
  ZovsMapSupport* records = getSupports(s, false);
  int n = 0;
  std::int64_t o = multiSpanRecheck(this, records, SpanSlaveStartMin, false);
  std::int64_t b = o >= 0 ? getMaster(o)->getStartMin() : multiSpanLargest;
  if (o >= 0) ++n;
  std::int64_t t = multiSpanRecheck(this, records, SpanSlaveEndMax, false);
  std::int64_t g = t >= 0 ? getMaster(t)->getEndMax() : multiSpanSmallest;
  if (t >= 0) ++n;
  std::int64_t u = multiSpanRecheck(this, records, SpanSlaveLengthMax, false);
  std::int64_t l = u >= 0 ? getMaster(u)->getLengthMax() : multiSpanSmallest;
  if (u >= 0) ++n;
  if (isRemoved(s, false)) return;
  ZovRevBitSet* set = getSlaveCandidates(s);
  for (std::int64_t v = set->firstMember(); v <= set->getMax(); v = set->nextMember(v + 1)) {
    ZovsIntervalVarI* y = getMaster(v);
    bool isStart = startSlave_[v] == s, isEnd = endSlave_[v] == s;
    if (!isCandidate(s, v) || !ZovsItvMapCanBeCoveredBy(x, y, isStart, isEnd)) {
      removePair(s, v);
      if (isRemoved(s, false)) return;
      continue;
    }
    if (isStart || isEnd) {
      applySpanEnds(v);
      if (isRemoved(s, false)) return;
      if (y->isAbsent()) {
        removeMaster(v);
        if (isRemoved(s, false)) return;
        continue;
      }
    }
    if (n >= 3) continue;
    if (b > x->getStartMin() && y->getStartMin() < b) {
      b = y->getStartMin();
      o = v;
      if (x->getStartMin() >= b) ++n;
    }
    if (g < x->getEndMax() && y->getEndMax() > g) {
      g = y->getEndMax();
      t = v;
      if (g >= x->getEndMax()) ++n;
    }
    if (l < x->getLengthMax() && y->getLengthMax() > l) {
      l = y->getLengthMax();
      u = v;
      if (l >= x->getLengthMax()) ++n;
    }
  }
  if (set->isEmpty()) {
    removeSlave(s);
    return;
  }
  if (set->getSize() == 1) {
    syncSlaveMapped(s, set->firstMember());
    return;
  }
  if (n < 3) {
    if (b != multiSpanLargest) multiSpanRaiseStartMin(x, b);
    if (g != multiSpanSmallest) multiSpanLowerEndMax(x, g);
    if (x->isAbsent()) {
      removeSlave(s);
      return;
    }
    if (l != multiSpanSmallest) multiSpanLowerLengthMax(x, l);
  }
  if (x->isAbsent()) {
    removeSlave(s);
    return;
  }
  records = getSupports(s, false);
  multiSpanMove(this, records, SpanSlaveStartMin, o);
  multiSpanMove(this, records, SpanSlaveEndMax, t);
  multiSpanMove(this, records, SpanSlaveLengthMax, u);
}

// ---------------------------------------------------------------------------------------------
// Events

// A change of an undecided slave may leave one of its masters without a slave that can start or
// end it: those masters are examined again.
// Every present master has a slave of its own: more present masters than slaves that may be present
// fail (a present master set absent).
void ZovsMultiSpanI::checkSlaveCount() {
  std::int64_t slaves = 0, present = 0, last = -1;
  for (std::int64_t s = 0; s < getNbSlaves(); ++s) slaves += getSlave(s)->isAbsent() ? 0 : 1;
  for (std::int64_t m = 0; m < getNbMasters(); ++m)
    if (getMaster(m)->isPresent() && !isRemoved(m, true)) {
      ++present;
      last = m;
    }
  if (present > slaves) {
    getMaster(last)->setPresence(false, 10, multiSpanTag);
    return;
  }
  if (present > 1) checkDistinctEnds();
}

// Once every interval of the map is fixed, each present master needs a slave that starts it and a
// slave that ends it, a slave going to one master (a slave equal to the master may be both): without
// such a cover a present master is set absent. The count of slaves against masters misses three
// masters with two slaves that can end them among three, or a slave needed to end one master and
// start the next.
void ZovsMultiSpanI::checkDistinctEnds() {
  // The failure is raised once the search's own memory is released.
  const std::int64_t m = unmatchedMaster();
  if (m >= 0) getMaster(m)->setPresence(false, 10, multiSpanTag);
}

std::int64_t ZovsMultiSpanI::unmatchedMaster() const {
  auto fixed = [](const ZovsIntervalVarI* x) {
    return x->isAbsent() ||
           (x->isPresent() && x->getStartMin() == x->getStartMax() && x->getEndMin() == x->getEndMax());
  };
  std::vector<std::int64_t> present;
  for (std::int64_t m = 0; m < getNbMasters(); ++m) {
    if (!fixed(getMaster(m))) return -1;
    if (getMaster(m)->isPresent() && !isRemoved(m, true)) present.push_back(m);
  }
  for (std::int64_t s = 0; s < getNbSlaves(); ++s)
    if (!fixed(getSlave(s))) return -1;
  if (present.size() < 2) return -1;
  MultiSpanEndsCover cover(present.size(), static_cast<std::size_t>(getNbSlaves()));
  for (std::int64_t s = 0; s < getNbSlaves(); ++s) {
    const ZovsIntervalVarI* y = getSlave(s);
    if (!y->isPresent()) continue;
    for (std::size_t k = 0; k < present.size(); ++k) {
      const ZovsIntervalVarI* x = getMaster(present[k]);
      if (!isCandidate(s, present[k]) || y->getStartMin() < x->getStartMin() || y->getEndMin() > x->getEndMin())
        continue;
      cover.set(static_cast<std::size_t>(s), k,
                (y->getStartMin() == x->getStartMin() ? MultiSpanEndsCover::Starts : 0) |
                    (y->getEndMin() == x->getEndMin() ? MultiSpanEndsCover::Ends : 0));
    }
  }
  return cover.exists() ? -1 : present[0];
}

void ZovsMultiSpanI::checkMastersOf(std::int64_t s) {
  ZovsMapCandidateIterator it;
  it.start(this, s, false);
  std::int64_t m, partner;
  while (it.next(m))
    if (!isRemoved(m, true) && !getMasterMapping(m, partner)) checkMaster(m);
}

// The ends are checked also when the map had already made the slave present or removed it: the
// change may be the last one of a fixed map.
void ZovsMultiSpanI::onSlavePresence(std::int64_t s) {
  ZovsIntervalVarI* x = getSlave(s);
  if (x->isAbsent()) {
    if (!isRemoved(s, false)) {
      checkMastersOf(s);
      removeSlave(s);
    }
    checkSlaveCount();
    return;
  }
  if (x->isPresent() && !(status(s, false) & MadePresent)) {
    setSlavePresent(s);
    std::int64_t m;
    if (getSlaveMapping(s, m)) syncSlaveMapped(s, m);
  }
  checkDistinctEnds();
}

void ZovsMultiSpanI::onSlaveInterval(std::int64_t s) {
  std::int64_t m;
  if (getSlaveMapping(s, m)) {
    syncSlaveMapped(s, m);
  } else {
    markForCheck(s, false);
    checkMastersOf(s);
  }
  checkDistinctEnds();
}

void ZovsMultiSpanI::dropIndexedPair(std::int64_t s, std::int64_t i) {
  // A master whose start or end is this slave's cannot lose it.
  if (isEndsSlave(i, s))
    removeMaster(i);
  else
    removePair(s, i);
}

void ZovsMultiSpanI::onMasterPresence(std::int64_t m) {
  ZovsIntervalVarI* x = getMaster(m);
  if (x->isAbsent()) {
    if (!isRemoved(m, true)) removeMaster(m);
  } else if (x->isPresent() && !(status(m, true) & MadePresent)) {
    setMasterPresent(m);
    checkSlaveCount();
    std::int64_t s;
    if (getMasterMapping(m, s))
      syncMasterMapped(m, s);
    else
      applySpanEnds(m);
  }
  checkDistinctEnds();
}

void ZovsMultiSpanI::onMasterInterval(std::int64_t m) {
  std::int64_t s;
  if (getMasterMapping(m, s)) {
    syncMasterMapped(m, s);
  } else {
    if (startSlave_[m] >= 0 || endSlave_[m] >= 0) applySpanEnds(m);
    checkMaster(m);
  }
  checkDistinctEnds();
}

// ---------------------------------------------------------------------------------------------
// Display

void ZovsMultiSpanI::display(std::ostream& os) const {
  os << (getName() ? getName() : "ZovsMultiSpanI") << "[Nb Slaves: " << getNbSlaves()
     << ", Nb Masters: " << getNbMasters();
  if (hasIndexVars())
    os << " ,Absent Index: " << getAbsentIndex();
  else
    os << " ,No Indices";
  os << "]";
}

void ZovsMultiSpanI::displayDetails(std::ostream& os) const {
  display(os);
  os << std::endl << "Masters:" << std::endl;
  for (std::int64_t m = 0; m < getNbMasters(); ++m) {
    os << "\t";
    ZovsDisplayInterval(os, getMaster(m));
    std::int64_t s;
    if (getMasterMapping(m, s)) {
      std::int64_t back;
      os << (getSlaveMapping(s, back) && back == m ? " <-> " : " --> ");
      ZovsDisplayInterval(os, getSlave(s));
    } else {
      if (startSlave_[m] >= 0) {
        os << " start= ";
        ZovsDisplayInterval(os, getSlave(startSlave_[m]));
      }
      if (endSlave_[m] >= 0) {
        os << " end= ";
        ZovsDisplayInterval(os, getSlave(endSlave_[m]));
      }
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
      if (startSlave_[m] == s) os << " =start ";
      if (endSlave_[m] == s) os << " =end";
      std::int64_t back;
      os << (getMasterMapping(m, back) && back == s ? " <-> " : " --> ");
      ZovsDisplayInterval(os, getMaster(m));
    }
    os << std::endl;
  }
  os << std::endl;
}
