// The state of a set-times search: the per-interval records, the basic and quick scopes with their
// classification and windows, the dominance rule over postponed intervals, and the construction of
// each decision.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zovp/kernel/manager.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/map_constraints.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/span.h"
#include "zovp/sched/time_net.h"
#include "zovp/sched/transition_time.h"
#include "zovp/search/sched_oracle.h"
#include "zovp/search/settimes.h"
#include "zovp/solver/solver.h"

namespace {

using settimesDataRecord = ZovsSetTimesTIExtensionI;
constexpr std::int64_t settimesDataInfinity = INT64_MAX;
constexpr std::int64_t NeverPostponed = -INT64_MAX;

std::int64_t roundHalfAway(double v) {
  double r = std::round(v);
  if (r >= 9.2e18) return INT64_MAX;
  if (r <= -9.2e18) return -INT64_MAX;
  return static_cast<std::int64_t>(r);
}

bool inRange(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; }

ZovsIntervalVarI* intervalOf(ZovsTimeNetNodeI* n) {
  return n && n->isIntervalNode() ? static_cast<ZovsIntervalTNodeI*>(n)->getInterval() : nullptr;
}

// Does a fixed arc back from the arc's target to the node cancel its delay (the two times equal at
// that delay)?
bool tiedBack(const ZovsTimeNetArcI* arc, const ZovsTimeNetNodeI* node) {
  if (!arc->isFixed()) return false;
  ZovRevPtrStack& back = arc->target->outgoing();
  for (std::int64_t j = 0; j < back.size(); ++j) {
    auto* b = static_cast<ZovsTimeNetArcI*>(back[j]);
    if (b->target == node && b->isFixed() && b->getDelayMin() + arc->getDelayMin() == 0) return true;
  }
  return false;
}

// Would an interval other than x with an arc into x's node push the node past `past`? One of open
// presence would once present: propagation takes the arc into account only then. One whose time
// there is not fixed may yet be placed, or pushed, late enough that the arc asks for more than
// `past`: x could then not have stayed at `past` in any schedule below, and the branch where it
// does proves nothing about this one. An interval put off at its earliest time waits for those
// decisions, which may yet come. The arcs between x's own start and end say nothing of that.
bool awaitsAPush(const ZovsIntervalVarI* x, ZovsTimeNetNodeI* node, std::int64_t past) {
  ZovRevPtrStack& in = node->incoming();
  for (std::int64_t k = 0; k < in.size(); ++k) {
    auto* arc = static_cast<ZovsTimeNetArcI*>(in[k]);
    ZovsIntervalVarI* q = intervalOf(arc->source);
    if (!q || q == x || q->isAbsent()) continue;
    if (!q->isStatusFixed() && arc->source->getMin() + arc->getDelayMin() > past) return true;
    if (arc->source->getMin() != arc->source->getMax() && arc->source->getMax() + arc->getDelayMax() > past)
      return true;
  }
  return false;
}

// Does x, put off at its earliest start (or end), wait for a decision that pushes it? An interval
// put off at its start is pushed on by an arc into its end too, once that arc asks for an end
// later than the latest end x has at its least start.
bool awaitsAPush(const ZovsIntervalVarI* x, bool onStart) {
  ZovsTimeNetNodeI* end = x->getEndNode();
  if (!onStart) return awaitsAPush(x, end, end->getMin());
  auto* start = static_cast<ZovsTimeNetNodeI*>(x->getStartNode());
  const std::int64_t latestEnd = x->getStartMin() + std::min(x->getLengthMax(), end->getMax() - x->getStartMin());
  return awaitsAPush(x, start, start->getMin()) || awaitsAPush(x, end, latestEnd);
}

// The latest end x may yet be held to at its least start: an arc into its end from an interval whose
// time there is not fixed (or whose presence is open) may still ask for an end past the least one.
// x's length is open then, and the longer x may collide with what is placed after its least end: the
// resource pushes x on, though no arc pushes it past the latest end it has at its least start.
std::int64_t endMayBeHeldTo(const ZovsIntervalVarI* x) {
  ZovsTimeNetNodeI* end = x->getEndNode();
  std::int64_t reach = end->getMin();
  ZovRevPtrStack& in = end->incoming();
  for (std::int64_t k = 0; k < in.size(); ++k) {
    auto* arc = static_cast<ZovsTimeNetArcI*>(in[k]);
    const ZovsIntervalVarI* q = intervalOf(arc->source);
    if (!q || q == x || q->isAbsent()) continue;
    if (!q->isStatusFixed() || arc->source->getMin() != arc->source->getMax())
      reach = std::max(reach, arc->source->getMax() + arc->getDelayMax());
  }
  return reach;
}

// A zeroed array on the manager's heap, released when the search backtracks past its making.
template <class T>
T* settimesDataHeapArray(ZovManagerI* m, std::int64_t n) {
  auto* p = static_cast<T*>(m->alloc(static_cast<std::uint64_t>(std::max<std::int64_t>(n, 1)) * sizeof(T)));
  std::memset(static_cast<void*>(p), 0, static_cast<std::size_t>(std::max<std::int64_t>(n, 1)) * sizeof(T));
  return p;
}

// A zeroed array that outlives backtracking: arrays that a state grows during its search.
template <class T>
T* lastingArray(ZovManagerI* m, std::int64_t n) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(n, 1)) * sizeof(T);
  auto* p = static_cast<T*>(m->getGeneralHeap()->allocate(bytes));
  std::memset(static_cast<void*>(p), 0, bytes);
  return p;
}

// Do two of the intervals, at least one of them among the first `apart`, have a key in common (a
// resource, a tie class)? `keysOf(x, add)` calls add(key) for each key of x; an interval listed
// twice does not meet itself.
template <class Key, class KeysOf>
bool twoMeet(const std::vector<ZovsIntervalVarI*>& intervals, std::size_t apart, KeysOf keysOf) {
  std::unordered_map<Key, std::size_t> first;
  bool met = false;
  for (std::size_t i = 0; i < intervals.size() && !met; ++i)
    keysOf(intervals[i], [&](Key key) {
      const auto [at, added] = first.emplace(key, i);
      met = met || (!added && intervals[at->second] != intervals[i] && (at->second < apart || i < apart));
    });
  return met;
}

// The resources of x's demands, each given to add.
constexpr auto resourcesOf = [](ZovsIntervalVarI* x, auto add) {
  ZovRevPtrStack* list = x->getAttachedList();
  for (std::int64_t a = 0; a < list->size(); ++a)
    if (const ZovsResourceI* r = static_cast<ZovsDemandI*>((*list)[a])->getResource()) add(r);
};

// Do two of the intervals (one of them among the first `apart`) meet on a resource?
bool shareAResource(const std::vector<ZovsIntervalVarI*>& intervals, std::size_t apart) {
  return twoMeet<const ZovsResourceI*>(intervals, apart, resourcesOf);
}

// The span's owner, then its members.
std::vector<ZovsIntervalVarI*> spanIntervals(const ZovsSpanGroup* span) {
  std::vector<ZovsIntervalVarI*> all{span->getOwner()};
  for (std::int64_t k = 0; k < span->getMemberCount(); ++k) all.push_back(span->getMember(k));
  return all;
}

// Does a member of the span share a resource with the owner? On a no-overlap with its owner a
// member lies at one of the owner's ends, of length zero: the set-times search, which puts the member
// off at its earliest start, waits there for a push that never comes.
bool spanSharesAResource(const ZovsSpanGroup* span) { return shareAResource(spanIntervals(span), 1); }

// Do the arc and an arc back from its target cancel at a constant delay, whatever the presences
// (the two times equal at that delay whenever both intervals are present)?
bool tiedWhenPresent(const ZovsTimeNetArcI* arc, const ZovsTimeNetNodeI* node) {
  if (arc->getDelayMin() != arc->getDelayMax()) return false;
  ZovRevPtrStack& back = arc->target->outgoing();
  for (std::int64_t j = 0; j < back.size(); ++j) {
    auto* b = static_cast<ZovsTimeNetArcI*>(back[j]);
    if (b->target == node && b->getDelayMin() == b->getDelayMax() && b->getDelayMin() + arc->getDelayMin() == 0)
      return true;
  }
  return false;
}

// The classes of time points tied together whenever their intervals are present, through any chain
// of intervals (x's start equal to y's end at a constant delay, and y's end to z's start, put x's
// start and z's start in one class; an alternative's master and its only member, or a precedence
// both ways, tie): the class of each time point of an interval that is not absent. One walk over
// the network, so that a state made at each restart takes time in proportion to it.
class TieClasses {
public:
  explicit TieClasses(const ZovsSchedulerI* scheduler) {
    std::vector<ZovsTimeNetNodeI*> open;
    for (std::int64_t i = 0; i < scheduler->getNumberOfIntervals(); ++i) {
      const ZovsIntervalVarI* x = scheduler->getInterval(i);
      if (x->isAbsent()) continue;
      for (ZovsTimeNetNodeI* start : points(x)) {
        if (!start || classes_.count(start)) continue;
        const std::int64_t id = count_++;
        classes_[start] = id;
        open.push_back(start);
        while (!open.empty()) {
          ZovsTimeNetNodeI* node = open.back();
          open.pop_back();
          ZovRevPtrStack& out = node->outgoing();
          for (std::int64_t a = 0; a < out.size(); ++a) {
            auto* arc = static_cast<ZovsTimeNetArcI*>(out[a]);
            const ZovsIntervalVarI* o = intervalOf(arc->target);
            if (!o || o->isAbsent() || classes_.count(arc->target) || !tiedWhenPresent(arc, node)) continue;
            classes_[arc->target] = id;
            open.push_back(arc->target);
          }
        }
      }
    }
  }
  // The classes of x's start and end (-1 for a time point without one).
  std::array<std::int64_t, 2> of(const ZovsIntervalVarI* x) const {
    std::array<std::int64_t, 2> ids{-1, -1};
    const std::array<ZovsTimeNetNodeI*, 2> p = points(x);
    for (std::size_t k = 0; k < 2; ++k) {
      const auto found = p[k] ? classes_.find(p[k]) : classes_.end();
      if (found != classes_.end()) ids[k] = found->second;
    }
    return ids;
  }

private:
  static std::array<ZovsTimeNetNodeI*, 2> points(const ZovsIntervalVarI* x) {
    return {static_cast<ZovsTimeNetNodeI*>(x->getStartNode()), static_cast<ZovsTimeNetNodeI*>(x->getEndNode())};
  }
  std::unordered_map<const ZovsTimeNetNodeI*, std::int64_t> classes_;
  std::int64_t count_ = 0;
};

// Are two intervals of the span tied, a time of one equal to a time of the other (an alternative's
// master and its only member, say), directly or through other intervals? The span counts two tied
// members as two that may end (start) the owner where one placement moves both: when the two alone
// may end it, neither is pushed to the owner's end, and the set-times search, which puts them off
// at their earliest start, waits for a push that never comes. A member tied to the owner, its end
// before the owner's end at a fixed delay, say, can never end it: the span still counts it as one
// that may, and pushes no other member to the owner's end either.
bool spanHasTiedMembers(const ZovsSpanGroup* span, const TieClasses& ties) {
  const std::vector<ZovsIntervalVarI*> all = spanIntervals(span);
  return twoMeet<std::int64_t>(all, all.size(), [&](const ZovsIntervalVarI* q, auto add) {
    for (std::int64_t id : ties.of(q))
      if (id >= 0) add(id);
  });
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Scopes

ZovsSetTimesScopeI::ZovsSetTimesScopeI(ZovManagerI* manager, ZovsIntervalVarI* const* items, std::int64_t n,
                                       std::int64_t windowBound)
    : items_(settimesDataHeapArray<ZovsIntervalVarI*>(manager, n)),
      size_(ZovRevCell::make(manager, n)),
      initialSize_(n),
      windowBound_(windowBound) {
  std::copy(items, items + n, items_);
}

void ZovsSetTimesScopeI::removeAt(ZovManagerI* manager, std::int64_t i) {
  std::int64_t last = size() - 1;
  std::swap(items_[i], items_[last]);
  size_.setValue(manager, last);
}

// ---------------------------------------------------------------------------------------------
// Construction

ZovsSetTimesDataI::ZovsSetTimesDataI(ZovsSchedulerI* scheduler, ZovsIntervalVarI* const* intervals, std::int64_t count,
                                     KivRandomBaseI* random, const ZovsSetTimesTIChooserI* chooser, KivsOracleI* oracle,
                                     std::int32_t oracleKind, double leftFirst)
    : manager_(scheduler->getManager()),
      scheduler_(scheduler),
      chooser_(chooser),
      random_(random ? random : ZovMakeRandom(scheduler->getManager(), 23)),
      oracle_(oracle),
      leftFirst_(leftFirst) {
  if (KivCPI* cp = manager_->getSolver()) dominanceOn_ = cp->testSearchConfiguration(0x2) ? 0 : 1;
  const std::int64_t n = scheduler_->getNumberOfIntervals();
  recordCount_ = n;
  records_ = settimesDataHeapArray<settimesDataRecord>(manager_, n);
  for (std::int64_t i = 0; i < n; ++i) {
    settimesDataRecord& r = records_[i];
    r.postponedStart = NeverPostponed;
    r.postponedEnd = NeverPostponed;
  }

  // 1-2. Targets and flags of the intervals of the search.
  std::int64_t live = 0;
  auto* members = settimesDataHeapArray<ZovsIntervalVarI*>(manager_, count);
  for (std::int64_t i = 0; i < count; ++i) {
    ZovsIntervalVarI* x = intervals[i];
    if (x->isAbsent()) continue;
    members[live++] = x;
    settimesDataRecord& r = record(x);
    const bool startOpen = x->getStartMin() != x->getStartMax();
    const bool endOpen = x->getEndMin() != x->getEndMax();
    if (oracle_ && startOpen) {
      r.startEstimateMin = roundHalfAway(oracle_->getStartMin(x));
      r.startEstimateMax = roundHalfAway(oracle_->getStartMax(x));
    } else {
      r.startEstimateMin = x->getStartMin();
      r.startEstimateMax = x->getStartMax();
    }
    if (oracle_ && endOpen) {
      r.endEstimateMin = roundHalfAway(oracle_->getEndMin(x));
      r.endEstimateMax = roundHalfAway(oracle_->getEndMax(x));
    } else {
      r.endEstimateMin = x->getEndMin();
      r.endEstimateMax = oracle_ ? x->getEndMin() : x->getEndMax();
    }
    if (x->isPresent())
      r.presenceProbability = 1.0;
    else if (oracle_)
      r.presenceProbability = std::clamp((oracle_->getPresenceMax(x) + oracle_->getPresenceMin(x)) * 0.5, 0.0, 1.0);
    else
      r.presenceProbability = 0.5;
    if (r.startEstimateMin > x->getStartMin() || r.endEstimateMin > x->getEndMin() ||
        r.startEstimateMax < x->getStartMax() || r.endEstimateMax < x->getEndMax())
      oracleNeutral_ = 0;
    setFlags(x);
  }
  if (oracleKind == 2) oracleNeutral_ = 1;

  // 3. Tie keys.
  for (std::int64_t i = 0; i < n; ++i) records_[i].tieKey = random_->getInt(INT64_MAX);

  // 4. The basic scope, classified; intervals outside it decide nothing.
  basic_ = manager_->make<ZovsSetTimesScopeI>(manager_, members, live, settimesDataInfinity);
  refresh(basic_, false);
  for (std::int64_t i = 0; i < basic_->size(); ++i) record(basic_->at(i)).flags |= settimesDataRecord::InScope;
  for (std::int64_t i = 0; i < n; ++i)
    if (!(records_[i].flags & settimesDataRecord::InScope))
      records_[i].flags &= ~(settimesDataRecord::StartToDecide | settimesDataRecord::EndToDecide);

  // 6. Rigid links, then the scope classified again.
  followers_ = settimesDataHeapArray<ZovsIntervalVarI*>(manager_, basic_->size());
  for (std::int64_t i = 0; i < basic_->size(); ++i) {
    ZovsIntervalVarI* x = basic_->at(i);
    markRigidLinks(x);
    if (record(x).flags & settimesDataRecord::StartFollowsALink) followers_[followerCount_++] = x;
  }
  markTiesToReadTimes();
  refresh(basic_, false);

  // 7. The postponed buffer and the first window.
  postponed_ = settimesDataHeapArray<ZovsIntervalVarI*>(manager_, n);
  windowsLeft_ = roundHalfAway(std::sqrt(static_cast<double>(basic_->size())));
  openWindow(-settimesDataInfinity);

  // 8-9. The presence-shaving manager, the delays of the successor test.
  shave_ = manager_->make<ZovsPresenceShaveManager>(manager_);
  ensureNodeArrays();
}

ZovsSetTimesTIExtensionI& ZovsSetTimesDataI::record(const ZovsIntervalVarI* x) {
  std::int64_t i = x->getRegistryIndex();
  if (i >= recordCount_) {
    // An interval made during search: the array grows (the old one stays on the heap).
    std::int64_t capacity = std::max(i + 1, 2 * recordCount_);
    settimesDataRecord* grown = lastingArray<settimesDataRecord>(manager_, capacity);
    std::copy(records_, records_ + recordCount_, grown);
    for (std::int64_t k = recordCount_; k < capacity; ++k) {
      grown[k].postponedStart = NeverPostponed;
      grown[k].postponedEnd = NeverPostponed;
    }
    records_ = grown;
    recordCount_ = capacity;
  }
  return records_[i];
}

const ZovsSetTimesTIExtensionI& ZovsSetTimesDataI::record(const ZovsIntervalVarI* x) const {
  return const_cast<ZovsSetTimesDataI*>(this)->record(x);
}

bool ZovsSetTimesDataI::hasOpenDemand(const ZovsIntervalVarI* x) const {
  ZovRevPtrStack* attached = const_cast<ZovsIntervalVarI*>(x)->getAttachedList();
  for (std::int64_t k = 0; k < attached->size(); ++k) {
    auto* d = static_cast<ZovsDemandI*>((*attached)[k]);
    if ((d->getFlags() & ZovsDemandI::RangedHeight) && !d->isNull() && d->getValueMin() != d->getValueMax())
      return true;
  }
  return false;
}

namespace {

// Calls f(demand, resource, transition times, direct) for each transition of each resource of the
// interval's demands, while f returns false; true when one returned true.
template <class F>
bool settimesDataAnyTransition(const ZovsIntervalVarI* x, F f) {
  ZovRevPtrStack* attached = const_cast<ZovsIntervalVarI*>(x)->getAttachedList();
  for (std::int64_t k = 0; k < attached->size(); ++k) {
    auto* d = static_cast<ZovsDemandI*>((*attached)[k]);
    ZovsResourceI* r = d->getResource();
    if (!r) continue;
    for (bool direct : {true, false})
      if (void* t = direct ? r->getDirectTransition() : r->getAnySuccessorTransition())
        if (f(d, r, static_cast<const ZovsTransitionTimeI*>(t), direct)) return true;
  }
  return false;
}

}  // namespace

std::int64_t ZovsSetTimesDataI::transitionTail(const ZovsIntervalVarI* x) const {
  std::int64_t tail = 0;
  settimesDataAnyTransition(x, [&](const ZovsDemandI* d, ZovsResourceI*, const ZovsTransitionTimeI* t, bool) {
    tail = std::max(tail, t->getMaxOut(d));
    return false;
  });
  return tail;
}

bool ZovsSetTimesDataI::directDistancesBreakTriangle(const ZovsIntervalVarI* x) const {
  return settimesDataAnyTransition(x, [](const ZovsDemandI*, ZovsResourceI*, const ZovsTransitionTimeI* t,
                                         bool direct) { return direct && !t->satisfiesTriangle(); });
}

bool ZovsSetTimesDataI::transitionMayPush(const ZovsIntervalVarI* x, std::int64_t from, std::int64_t cap,
                                          std::int64_t h) const {
  return settimesDataAnyTransition(
      x, [&](const ZovsDemandI* d, ZovsResourceI* r, const ZovsTransitionTimeI* t, bool direct) {
        if (std::min(cap, from + t->getMaxOut(d)) < h) return false;
        // The longest distance out of x stands for every pair where the distance of a pair is not the
        // whole story: a state transition's is a least one over the states still open, and a direct
        // distance that breaks the triangle lets an interval in between bring two closer.
        const auto* typed = dynamic_cast<const ZovsNoOverlapTransitionTimeI*>(t);
        if (!typed || (direct && !typed->satisfiesTriangle())) return true;
        // Each other interval of the sequence by the distance from x's type to its own. One that is
        // present with its start fixed moves no more (what it rules out is ruled out now); any other
        // starts at its least start or later, and at h or later when something else pushes it there.
        const ZovRevPtrStack& demands = r->getIntervalDemands();
        for (std::int64_t j = 0; j < demands.size(); ++j) {
          auto* e = static_cast<ZovsDemandI*>(demands[j]);
          const ZovsIntervalVarI* z = e->getInterval();
          if (z == x || z->isAbsent() || (z->isPresent() && z->getStartMin() == z->getStartMax())) continue;
          const std::int64_t reach = std::max(h, z->getStartMin() + (z->getLengthMin() > 0 ? 1 : 0));
          if (std::min(cap, from + typed->getDistance(d, e)) >= reach) return true;
        }
        return false;
      });
}

bool ZovsSetTimesDataI::timesRead(const ZovsIntervalVarI* x) const {
  return x->areTimesRead() ||
         (record(x).flags & (settimesDataRecord::TiedToReadTimes | settimesDataRecord::InShortSpan |
                             settimesDataRecord::OnBrokenTriangle | settimesDataRecord::TiedOnAResource)) != 0;
}

void ZovsSetTimesDataI::setFlags(ZovsIntervalVarI* x) {
  settimesDataRecord& r = record(x);
  r.flags = settimesDataRecord::StartToDecide;
  if (x->getLengthMin() != x->getLengthMax()) r.flags |= settimesDataRecord::EndToDecide;
  if (hasOpenDemand(x)) r.flags |= settimesDataRecord::VariableDemand;
  if (ZovsOpenMapLink(x)) r.flags |= settimesDataRecord::MappedChoice;
  r.tailDelay = transitionTail(x);
  if (directDistancesBreakTriangle(x)) r.flags |= settimesDataRecord::OnBrokenTriangle;
}

void ZovsSetTimesDataI::markRigidLinks(ZovsIntervalVarI* x) {
  settimesDataRecord& r = record(x);
  for (int side = 0; side < 2; ++side) {
    const bool startSide = side == 1;
    ZovsTimeNetNodeI* node = startSide ? static_cast<ZovsTimeNetNodeI*>(x->getStartNode()) : x->getEndNode();
    ZovRevPtrStack& out = node->outgoing();
    for (std::int64_t k = 0; k < out.size(); ++k) {
      auto* arc = static_cast<ZovsTimeNetArcI*>(out[k]);
      ZovsIntervalVarI* o = intervalOf(arc->target);
      if (!o || o == x) continue;
      const settimesDataRecord& ro = record(o);
      const bool toStart = arc->target == o->getStartNode();
      const bool needs = toStart
                             ? (ro.flags & settimesDataRecord::StartToDecide) != 0
                             : (ro.flags & (settimesDataRecord::StartToDecide | settimesDataRecord::EndToDecide)) != 0;
      if (!needs) continue;
      r.flags |= settimesDataRecord::Linked;
      if (!arc->isFixed()) continue;
      // x's side can follow the other's only when the other decides that side itself: an end left
      // to a link of its own, with the length still open, is fixed by no decision once x's side
      // follows it in turn.
      const bool decidedThere =
          toStart || (ro.flags & settimesDataRecord::EndToDecide) || o->getLengthMin() == o->getLengthMax();
      if (!decidedThere) continue;
      const std::int64_t d = arc->getDelayMin();
      const bool otherSideNeeds = startSide ? toStart && (ro.flags & settimesDataRecord::StartToDecide)
                                            : toStart || (ro.flags & settimesDataRecord::EndToDecide);
      if (!(d > 0 || (d == 0 && otherSideNeeds))) continue;
      if (!scheduler_->impliesPresence(o, x)) continue;
      if (startSide && !scheduler_->impliesPresence(x, o)) continue;
      if (!tiedBack(arc, node)) continue;
      r.flags &= ~(startSide ? settimesDataRecord::StartToDecide : settimesDataRecord::EndToDecide);
      if (startSide) r.flags |= settimesDataRecord::StartFollowsALink;
      break;
    }
  }
}

// Marks the masters and slaves of a multi-span map with a master shorter than its slaves' hull or
// with a slave that still has a choice of master. Which master a slave goes to, and which slaves
// start and end which master, rule times out that the map never pushes an interval past: two
// masters at [1, 3) over slaves at [1, 2), [1, 3) and [1, 2) or [2, 3), the last one put off at 1
// would wait for a push, though it is the only slave left to end a master.
void ZovsSetTimesDataI::markShortMultiSpan(const ZovsMultiSpanI* map) {
  bool marked = false;
  for (std::int64_t k = 0; k < map->getNbSlaves() && !marked; ++k) marked = map->getMappingCount(k, false) > 1;
  if (!marked) {
    ZovsWindowHull hull;
    for (std::int64_t k = 0; k < map->getNbSlaves(); ++k) hull.add(map->getSlave(k));
    for (std::int64_t k = 0; k < map->getNbMasters() && !marked; ++k) marked = hull.isLongerThan(map->getMaster(k));
  }
  if (!marked) return;
  for (std::int64_t k = 0; k < map->getNbMasters(); ++k)
    record(map->getMaster(k)).flags |= settimesDataRecord::InShortSpan;
  for (std::int64_t k = 0; k < map->getNbSlaves(); ++k)
    record(map->getSlave(k)).flags |= settimesDataRecord::InShortSpan;
}

// Marks the owners and members of the spans shorter than their members' hull, sharing a resource
// with a member or with tied members, then the intervals of the scope with a time tied to a time of
// an interval whose times are read, directly or through other intervals (in the scope or not).
void ZovsSetTimesDataI::markTiesToReadTimes() {
  const TieClasses ties(scheduler_);
  const ZovRevPtrStack& spans = scheduler_->getRegistry(ZovsSchedulerI::Spans);
  for (std::int64_t i = 0; i < spans.size(); ++i) {
    const auto* span = static_cast<const ZovsSpanGroup*>(spans[i]);
    if (!span->isShorterThanMembersHull() && !spanSharesAResource(span) && !spanHasTiedMembers(span, ties)) continue;
    record(span->getOwner()).flags |= settimesDataRecord::InShortSpan;
    for (std::int64_t k = 0; k < span->getMemberCount(); ++k)
      record(span->getMember(k)).flags |= settimesDataRecord::InShortSpan;
  }
  // Every multi-span map, those whose slaves each have a single candidate master included (they
  // have no mapping links to reach them by).
  const ZovRevPtrStack& maps = scheduler_->getRegistry(ZovsSchedulerI::MultiSpans);
  for (std::int64_t i = 0; i < maps.size(); ++i) markShortMultiSpan(static_cast<const ZovsMultiSpanI*>(maps[i]));
  // Intervals of one class on one resource: x at its earliest start places y too, and where the
  // two overload the resource together (each alone fitting there) the failure pushes neither on:
  // put off, x would wait for nothing. Both take the times after their earliest start instead.
  std::unordered_map<std::int64_t, std::vector<ZovsIntervalVarI*>> members;
  for (std::int64_t i = 0; i < scheduler_->getNumberOfIntervals(); ++i) {
    ZovsIntervalVarI* o = scheduler_->getInterval(i);
    if (o->isAbsent()) continue;
    const std::array<std::int64_t, 2> ids = ties.of(o);
    for (std::size_t k = 0; k < 2; ++k)
      if (ids[k] >= 0 && (k == 0 || ids[1] != ids[0])) members[ids[k]].push_back(o);
  }
  for (const auto& [id, tied] : members) {
    if (tied.size() < 2 || !shareAResource(tied, tied.size())) continue;
    for (const ZovsIntervalVarI* o : tied) record(o).flags |= settimesDataRecord::TiedOnAResource;
  }
  // The classes that hold a time of an interval whose times are read; the marks of this pass add
  // none, the classes covering every chain.
  std::unordered_set<std::int64_t> read;
  for (std::int64_t i = 0; i < scheduler_->getNumberOfIntervals(); ++i) {
    const ZovsIntervalVarI* o = scheduler_->getInterval(i);
    if (!o->isAbsent() && timesRead(o))
      for (std::int64_t id : ties.of(o))
        if (id >= 0) read.insert(id);
  }
  for (std::int64_t i = 0; i < basic_->size(); ++i) {
    ZovsIntervalVarI* x = basic_->at(i);
    if (timesRead(x)) continue;
    for (std::int64_t id : ties.of(x))
      if (id >= 0 && read.count(id)) record(x).flags |= settimesDataRecord::TiedToReadTimes;
  }
}

void ZovsSetTimesDataI::ensureNodeArrays() {
  // At least one node: the first arrays are made with the state (at its search node), even where
  // the time network has no node yet.
  const std::int64_t nodes = std::max<std::int64_t>(scheduler_->getTimeNet()->getNodeCount(), 1);
  if (nodes <= nodeCapacity_) return;
  std::int64_t capacity = std::max(nodes, 2 * nodeCapacity_);
  // The arrays lie on the manager's heap with the state: the first ones are made with it, larger
  // ones replace them reversibly, and a backtrack past a replacement gives the larger ones back and
  // restores the smaller. (Arrays kept across backtracks were never released before the next
  // search: a state made at each restart or dive of a long search took more memory every time.)
  const bool first = nodeCapacity_ == 0;
  auto replace = [&](auto*& field, auto* array) {
    if (first)
      field = array;
    else
      manager_->setReversible(field, array);
  };
  replace(nodeDelay_, settimesDataHeapArray<std::int64_t>(manager_, capacity));
  replace(nodeMark_, settimesDataHeapArray<unsigned char>(manager_, capacity));
  replace(walkStack_, settimesDataHeapArray<ZovsTimeNetNodeI*>(manager_, capacity));
  replace(walkSeen_, settimesDataHeapArray<ZovsTimeNetNodeI*>(manager_, capacity));
  if (first)
    nodeCapacity_ = capacity;
  else
    manager_->setReversible(nodeCapacity_, capacity);
  for (std::int64_t i = 0; i < scheduler_->getNumberOfIntervals(); ++i) {
    ZovsIntervalVarI* x = scheduler_->getInterval(i);
    if (x->getEndNode() && x->getEndNode()->index >= 0 && x->getEndNode()->index < capacity)
      nodeDelay_[x->getEndNode()->index] = record(x).tailDelay;
  }
}

void ZovsSetTimesDataI::clearMarks() { std::fill(nodeMark_, nodeMark_ + nodeCapacity_, 0); }

// ---------------------------------------------------------------------------------------------
// Classification and windows

bool ZovsSetTimesDataI::classify(ZovsIntervalVarI* x, bool quick, std::int64_t windowBound) {
  settimesDataRecord& r = record(x);
  r.flags &= ~static_cast<std::uint64_t>(settimesDataRecord::StatusBits);
  if (x->isAbsent() || (quick && x->getStartMin() > windowBound)) return false;
  if (inRange(r.postponedStart, x->getStartMin(), x->getStartMax())) {
    r.flags |= settimesDataRecord::PostponedOnStart;
    if (quick) postponed_[postponedCount_++] = x;
    return true;
  }
  if (inRange(r.postponedEnd, x->getEndMin(), x->getEndMax())) {
    r.flags |= settimesDataRecord::PostponedOnEnd;
    if (quick) postponed_[postponedCount_++] = x;
    return true;
  }
  if (!x->isPresent()) {
    r.flags |= settimesDataRecord::SelectableStart;
    return true;
  }
  if ((r.flags & settimesDataRecord::StartToDecide) && x->getStartMin() != x->getStartMax()) {
    r.flags |= settimesDataRecord::SelectableStart;
    return true;
  }
  if ((r.flags & (settimesDataRecord::VariableDemand | settimesDataRecord::MappedChoice)) &&
      (hasOpenDemand(x) || ZovsOpenMapLink(x))) {
    r.flags |= settimesDataRecord::SelectableStart;
    return true;
  }
  if ((r.flags & settimesDataRecord::EndToDecide) && x->getEndMin() != x->getEndMax() &&
      (!quick || x->getEndMin() <= windowBound)) {
    r.flags |= settimesDataRecord::SelectableEnd;
    return true;
  }
  return false;
}

void ZovsSetTimesDataI::refresh(ZovsSetTimesScopeI* scope, bool quick) {
  if (quick) postponedCount_ = 0;
  for (std::int64_t i = 0; i < scope->size();) {
    if (classify(scope->at(i), quick, scope->getWindowBound()))
      ++i;
    else
      scope->removeAt(manager_, i);
  }
}

void ZovsSetTimesDataI::openWindow(std::int64_t b) {
  std::int64_t bound = chooser_->getWindowBound(this, b);
  auto* window = manager_->make<ZovsSetTimesScopeI>(manager_, basic_->items(), basic_->size(), bound);
  manager_->setReversible(quick_, window);
  refresh(quick_, true);
  manager_->setReversible(windowsLeft_, windowsLeft_ - 1);
}

// ---------------------------------------------------------------------------------------------
// Dominance over postponed intervals

bool ZovsSetTimesDataI::postponedAsSeenFrom(const ZovsIntervalVarI* q, bool fromStart) const {
  const settimesDataRecord& r = record(q);
  const bool onEnd = inRange(r.postponedEnd, q->getEndMin(), q->getEndMax());
  const bool onStart = inRange(r.postponedStart, q->getStartMin(), q->getStartMax());
  const bool rigid = q->getLengthMin() == q->getLengthMax() || q->getSizeMin() == q->getSizeMax();
  const bool fromEnd = onEnd || (onStart && rigid);
  if (!fromStart) return fromEnd;
  return fromEnd || onStart || (onEnd && rigid);
}

// A depth-first walk over the successors of a time point: succeeds when it reaches a time point
// that can still take the postponed interval's place after h.
bool ZovsSetTimesDataI::successorTest(ZovsIntervalVarI* x, ZovsTimeNetNodeI* from, std::int64_t h) {
  ensureNodeArrays();
  std::int64_t top = 0, seen = 0;
  walkStack_[top++] = from;
  walkSeen_[seen++] = from;
  nodeMark_[from->index] |= 1;
  bool found = false;
  while (top > 0 && !found) {
    ZovsTimeNetNodeI* n = walkStack_[--top];
    const std::int64_t t = oracleNeutral_ ? n->getMin() : n->getMax();
    if ((nodeMark_[n->index] & 2) || t + nodeDelay_[n->index] >= h) {
      ZovsIntervalVarI* q = intervalOf(n);
      if (nodeMark_[n->index] & 2) {
        found = true;
      } else if (q && !q->isAbsent()) {
        found = oracleNeutral_
                    ? q->getStartMax() >= h
                    : q != x && !postponedAsSeenFrom(q, n == static_cast<ZovsTimeNetNodeI*>(q->getStartNode()));
      }
      if (found) break;
    }
    if (n->getMin() == n->getMax()) continue;
    nodeMark_[n->index] |= 4;
    ZovRevPtrStack& out = n->outgoing();
    for (std::int64_t k = 0; k < out.size(); ++k) {
      auto* arc = static_cast<ZovsTimeNetArcI*>(out[k]);
      ZovsTimeNetNodeI* s = arc->target;
      if (s->isAbsent() || (s->getStatus() & ZovsTimeNetNodeI::Absent) || (nodeMark_[s->index] & 1)) continue;
      if (n->getMin() < arc->getDelayMin() + s->getMax()) {
        nodeMark_[s->index] |= 1;
        walkStack_[top++] = s;
        walkSeen_[seen++] = s;
      }
    }
  }
  // The nodes this walk expanded: marked as leading to a place when it succeeded.
  for (std::int64_t k = 0; k < seen; ++k) {
    unsigned char& mark = nodeMark_[walkSeen_[k]->index];
    if (found && (mark & 4)) mark |= 2;
    mark &= static_cast<unsigned char>(~5u);
  }
  return found;
}

bool ZovsSetTimesDataI::checkPostponed() {
  for (;;) {
    refresh(quick_, true);
    if (postponedCount_ == 0) return true;
    std::int64_t h = settimesDataInfinity;
    bool selectable = false;
    for (std::int64_t i = 0; i < quick_->size(); ++i) {
      ZovsIntervalVarI* x = quick_->at(i);
      const settimesDataRecord& r = record(x);
      if (r.flags & settimesDataRecord::SelectableStart) {
        // An interval that may have length 0 can end, and push its successors, at its start.
        h = std::min(h, x->getStartMin() + (x->getLengthMin() > 0 ? 1 : 0));
        selectable = true;
      } else if (r.flags & settimesDataRecord::SelectableEnd) {
        h = std::min(h, x->getEndMin());
        selectable = true;
      }
    }
    if (!selectable && quick_->getWindowBound() != settimesDataInfinity) {
      refresh(basic_, false);
      if (basic_->size() == 0) return false;
      openWindow(quick_->getWindowBound() + 1);
      continue;
    }
    // An interval whose start follows a rigid link is placed with the interval it is tied to, at
    // the link's lead before it: from its least start on, it may still push a put-off interval.
    for (std::int64_t i = 0; i < followerCount_; ++i) {
      const ZovsIntervalVarI* x = followers_[i];
      if (!x->isAbsent() && x->getStartMin() != x->getStartMax())
        h = std::min(h, x->getStartMin() + (x->getLengthMin() > 0 ? 1 : 0));
    }
    ensureNodeArrays();
    clearMarks();
    bool again = false;
    // A present interval that no longer stays fails the branch, but only once no interval of open
    // presence is set absent by the same check: that absence may push the present one past the
    // time it was put off at (the owner of a span then ends with the one member left to end it).
    ZovsIntervalVarI* stranded = nullptr;
    manager_->getQueue()->freeze();
    // Kept apart: the buffer is refilled by a refresh while the queue propagates.
    const std::int64_t n = postponedCount_;
    for (std::int64_t i = 0; i < n; ++i) {
      ZovsIntervalVarI* x = postponed_[i];
      if (x->isAbsent()) continue;
      const settimesDataRecord& r = record(x);
      bool stays = false;
      // The place x was put off at is ruled out by what starts before `from` (x's end), not after
      // `cap`, or by what may start within a transition distance after it.
      auto ruledOutLater = [&](std::int64_t from, std::int64_t cap) {
        return std::min(cap, from) >= h || (r.tailDelay > 0 && transitionMayPush(x, from, cap, h));
      };
      if (r.flags & settimesDataRecord::PostponedOnStart) {
        const bool early = oracleNeutral_ || x->getStartMin() >= r.startEstimateMin;
        stays = x->getStartMin() != x->getStartMax() &&
                ((early ? ruledOutLater(endMayBeHeldTo(x), x->getStartMax())
                        : ruledOutLater(x->getEndMax(), settimesDataInfinity)) ||
                 ((r.flags & settimesDataRecord::Linked) && successorTest(x, x->getStartNode(), h)));
      } else if (r.flags & settimesDataRecord::PostponedOnEnd) {
        stays = x->getEndMin() != x->getEndMax() &&
                (ruledOutLater(x->getEndMax(), settimesDataInfinity) ||
                 ((r.flags & settimesDataRecord::Linked) && successorTest(x, x->getEndNode(), h)));
      }
      if (stays) continue;
      if (awaitsAPush(x, (r.flags & settimesDataRecord::PostponedOnStart) != 0)) continue;
      if (x->isPresent()) {
        if (!stranded) stranded = x;
        continue;
      }
      again = true;
      scheduler_->applyDecision(ZovsDecideSetAbsent, x, nullptr, 0);
    }
    if (stranded && !again) {
      clearMarks();
      scheduler_->applyDecision(ZovsDecideSetAbsent, stranded, nullptr, 0);
    }
    clearMarks();
    manager_->getQueue()->unfreeze();
    if (!again) return true;
  }
}

// Intervals put off that wait for one another's pushes (an arc back from an interval placed after
// the other, as a start held within a delay of another's end) may all wait at once: no placement is
// left to push any of them, though a schedule places each past the time it was put off at. The
// branch then proves nothing by the dominance rule; each such interval takes the times on the far
// side of the one it was put off at, which is what its branch left it.
bool ZovsSetTimesDataI::releaseAwaitingPushes() {
  refresh(quick_, true);
  const std::int64_t n = postponedCount_;
  bool released = false;
  manager_->getQueue()->freeze();
  for (std::int64_t i = 0; i < n; ++i) {
    ZovsIntervalVarI* x = postponed_[i];
    if (x->isAbsent()) continue;
    const settimesDataRecord& r = record(x);
    const bool onStart = (r.flags & settimesDataRecord::PostponedOnStart) != 0;
    if (!awaitsAPush(x, onStart)) continue;
    const std::int64_t v = onStart ? r.postponedStart : r.postponedEnd;
    const std::int64_t lo = onStart ? x->getStartMin() : x->getEndMin();
    const std::int64_t hi = onStart ? x->getStartMax() : x->getEndMax();
    if (v == lo)
      scheduler_->applyDecision(onStart ? ZovsDecideSetStartMin : ZovsDecideSetEndMin, x, nullptr, v + 1);
    else if (v == hi)
      scheduler_->applyDecision(onStart ? ZovsDecideSetStartMax : ZovsDecideSetEndMax, x, nullptr, v - 1);
    else
      continue;
    released = true;
  }
  manager_->getQueue()->unfreeze();
  return released;
}

// ---------------------------------------------------------------------------------------------
// The main loop

bool ZovsSetTimesDataI::aligns(ZovsIntervalVarI* p, bool isStart, std::int64_t x) const {
  if (p->isAbsent()) return false;
  ZovsTimeNetNodeI* node;
  if (isStart) {
    if (p->getStartMin() == p->getStartMax() || p->getStartMin() != x) return false;
    node = p->getStartNode();
  } else {
    if (p->getEndMin() != x) return false;
    node = p->getEndNode();
  }
  ZovRevPtrStack& in = node->incoming();
  for (std::int64_t k = 0; k < in.size(); ++k) {
    auto* arc = static_cast<ZovsTimeNetArcI*>(in[k]);
    ZovsIntervalVarI* q = intervalOf(arc->source);
    if (!q || q == p || !scheduler_->impliesPresence(q, p)) continue;
    const settimesDataRecord& rq = record(q);
    std::int64_t d = x - arc->getDelayMin();
    if (arc->source == static_cast<ZovsTimeNetNodeI*>(q->getEndNode())) {
      if (rq.postponedEnd == d && q->getEndMin() == d) return true;
      d -= q->getLengthMin();
    }
    if (rq.postponedStart == d && q->getStartMin() == d) return true;
  }
  return false;
}

ZovKSRGoalI* ZovsSetTimesDataI::next() {
  for (;;) {
    bool more = true;
    if (completionMode_ == 1 || !dominanceOn_)
      refresh(quick_, true);
    else
      more = checkPostponed();
    if (more) {
      ZovsSetTimesChoice c;
      chooser_->choose(this, c);
      if (c.goal) return c.goal;
      if (c.interval) {
        settimesDataRecord& r = record(c.interval);
        if (completionMode_ == 0 && (r.flags & settimesDataRecord::Linked) && !timesRead(c.interval) &&
            aligns(c.interval, c.isStart, c.value2)) {
          if (c.isStart)
            scheduler_->applyDecision(ZovsDecidePostponeStart, c.interval, &r.postponedStart, c.value2);
          else
            scheduler_->applyDecision(ZovsDecidePostponeEnd, c.interval, &r.postponedEnd, c.value2);
          continue;
        }
        r.tieKey = random_->getInt(INT64_MAX);
        if (completionMode_ == 1)
          return c.isStart ? makeStartEnumeration(c.interval, c.value, c.value2)
                           : makeEndEnumeration(c.interval, c.value, c.value2);
        return c.isStart ? makeStartDecision(c.interval, c.value, c.value2)
                         : makeEndDecision(c.interval, c.value, c.value2);
      }
      if (quick_->getWindowBound() != settimesDataInfinity) {
        refresh(basic_, false);
        if (basic_->size() > 0) {
          openWindow(quick_->getWindowBound() + 1);
          continue;
        }
      }
    }
    // Nothing more: what is left postponed cannot be placed. The intervals of open presence go
    // first; when one was set absent, what its absence pushes is looked at again before a present
    // interval fails the branch.
    if (completionMode_ == 0 && releaseAwaitingPushes()) continue;
    if (completionMode_ == 0) {
      bool opened = false;
      ZovsIntervalVarI* stranded = nullptr;
      manager_->getQueue()->freeze();
      for (std::int64_t i = 0; i < quick_->size(); ++i) {
        ZovsIntervalVarI* x = quick_->at(i);
        if (!(record(x).flags & settimesDataRecord::StatusBits) || x->isAbsent()) continue;
        if (x->isPresent()) {
          if (!stranded) stranded = x;
          continue;
        }
        opened = true;
        scheduler_->applyDecision(ZovsDecideSetAbsent, x, nullptr, 0);
      }
      if (stranded && !opened) scheduler_->applyDecision(ZovsDecideSetAbsent, stranded, nullptr, 0);
      manager_->getQueue()->unfreeze();
      if (opened) continue;
    }
    exhausted_ = 1;
    return nullptr;
  }
}

bool ZovsSetTimesDataI::isLeftFirst() {
  if (leftFirst_ == 1.0) return true;
  return random_->nextDouble() < leftFirst_;
}

// ---------------------------------------------------------------------------------------------
// Presence shaving

ZovsPresenceShaveManager::ZovsPresenceShaveManager(ZovManagerI* manager) : manager_(manager) {}

template <class T>
void ZovsPresenceShaveManager::push(Array<T>& a, const T& t) {
  if (a.count == a.capacity) {
    std::int64_t capacity = std::max<std::int64_t>(a.capacity == 0 ? 5 : 2 * a.capacity, a.count + 1);
    T* grown = lastingArray<T>(manager_, capacity);
    std::copy(a.items, a.items + a.count, grown);
    a.items = grown;
    a.capacity = capacity;
  }
  a.items[a.count++] = t;
}

void ZovsPresenceShaveManager::dropDeeper(bool includeCurrent) {
  const std::int64_t depth = manager_->getSearchDepth();
  while (deductions_.count > 0) {
    std::int64_t d = deductions_.items[deductions_.count - 1].depth;
    if (d > depth || (includeCurrent && d == depth))
      --deductions_.count;
    else
      break;
  }
}

namespace {
// The eight bounds of the snapshot, in the order of the deduction kinds 1 to 8.
void readBounds(const ZovsIntervalVarI* x, std::int64_t* b) {
  b[0] = x->getStartMin();
  b[1] = x->getStartMax();
  b[2] = x->getEndMin();
  b[3] = x->getEndMax();
  b[4] = x->getLengthMin();
  b[5] = x->getLengthMax();
  b[6] = x->getSizeMin();
  b[7] = x->getSizeMax();
}
// Kinds of the deduction stack, and the decision that replays each.
constexpr std::int32_t ReplayOf[11] = {ZovsDecideSetAbsent, ZovsDecideSetStartMin, ZovsDecideSetStartMax,
                                       ZovsDecideSetEndMin, ZovsDecideSetEndMax,   ZovsDecideLengthMin,
                                       ZovsDecideLengthMax, ZovsDecideSizeMin,     ZovsDecideSizeMax,
                                       ZovsDecideDemandMin, ZovsDecideDemandMax};
}  // namespace

void ZovsPresenceShaveManager::trial(ZovsIntervalVarI* p) {
  dropDeeper(true);
  presenceFailed_ = 1;
  intervals_.count = 0;
  demands_.count = 0;
  IntervalEntry e{p, {}};
  readBounds(p, e.b);
  push(intervals_, e);
  ZovRevPtrStack* attached = p->getAttachedList();
  for (std::int64_t k = 0; k < attached->size(); ++k) {
    auto* d = static_cast<ZovsDemandI*>((*attached)[k]);
    if ((d->getFlags() & ZovsDemandI::RangedHeight) && d->getValueMin() != d->getValueMax())
      push(demands_, DemandEntry{d, d->getValueMin(), d->getValueMax()});
  }
  p->getScheduler()->applyDecision(ZovsDecideSetPresent, p, nullptr, 0);
  presenceFailed_ = 0;
  const std::int64_t depth = manager_->getSearchDepth();
  for (std::int64_t i = 0; i < intervals_.count; ++i) {
    const IntervalEntry& s = intervals_.items[i];
    ZovsIntervalVarI* x = s.interval;
    if (x->isAbsent()) {
      push(deductions_, Deduction{depth, 0, x, 0});
      continue;
    }
    // Ends and lengths only when the length was open, sizes only with a size of their own.
    const bool lengthFixed = s.b[4] == s.b[5];
    std::int64_t now[8];
    readBounds(x, now);
    for (int k = 0; k < 8; ++k) {
      if (k >= 2 && k < 6 && lengthFixed) continue;
      if (k >= 6 && !x->getSizeRange()) continue;
      if (now[k] != s.b[k]) push(deductions_, Deduction{depth, k + 1, x, now[k]});
    }
  }
  for (std::int64_t i = 0; i < demands_.count; ++i) {
    const DemandEntry& s = demands_.items[i];
    if (s.demand->getValueMin() != s.min) push(deductions_, Deduction{depth, 9, s.demand, s.demand->getValueMin()});
    if (s.demand->getValueMax() != s.max) push(deductions_, Deduction{depth, 10, s.demand, s.demand->getValueMax()});
  }
}

void ZovsPresenceShaveManager::shave(ZovsIntervalVarI* p) {
  ZovsSchedulerI* scheduler = p->getScheduler();
  if (presenceFailed_) {
    presenceFailed_ = 0;
    scheduler->applyDecision(ZovsDecideSetAbsent, p, nullptr, 0);
    return;
  }
  dropDeeper(false);
  const std::int64_t depth = manager_->getSearchDepth();
  manager_->getQueue()->freeze();
  while (deductions_.count > 0 && deductions_.items[deductions_.count - 1].depth == depth) {
    Deduction d = deductions_.items[--deductions_.count];
    scheduler->applyDecision(ReplayOf[d.kind], d.object, nullptr, d.value);
  }
  manager_->getQueue()->unfreeze();
}

void ZovsPresenceShaveManager::pushAbsent(ZovsIntervalVarI* p) {
  push(deductions_, Deduction{manager_->getSearchDepth(), 0, p, 0});
}
