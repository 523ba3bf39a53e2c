/*
 * Keeps an owner interval stretched over its member intervals, so that it starts with the earliest
 * and ends with the latest. Adding a member ties the two presences together and puts zero-delay
 * arcs into the time net; closing the group lets propagation bound the owner's start and end from
 * the members as well. Later changes arrive as bound or presence events on one interval, which
 * finds its groups through the lists in its span record. A closed group watches the members that
 * supply its outer start, outer end and smallest length. Watches, lists and the closed mark change
 * through the manager, so they can be undone together.
 */
#include <algorithm>
#include <ostream>

#include "sched/alternative/link_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/alternative.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/span.h"
#include "zovp/sched/time_net.h"

using namespace ZovsLinks;

namespace {

constexpr std::int32_t spanGroupsTag = ZovsSpanGroup::Tag;
// Start values of the scans: beyond every time, so that a group without members empties its owner.
constexpr std::int64_t ScanMin = 4503599627370495LL;
constexpr std::int64_t ScanMax = -4503599627370495LL;
// One above ScanMax: marks that no member gave a length bound. It is tested for and not handed to
// narrowTo.
constexpr std::int64_t NoLength = -4503599627370494LL;

ZovRevPtrStack* links(ZovsIntervalVarI* x) { return x->getSpanRecord(); }
ZovsSpanGroup* group(ZovRevPtrStack& list, std::int64_t i) { return static_cast<ZovsSpanGroup*>(list[i]); }

// The presence of o implies the presence of q: at once when a status decides, else an implication.
void linkOwnerTo(ZovsIntervalVarI* o, ZovsIntervalVarI* q) {
  // The cases left over, o absent or q already present, satisfy the implication, so nothing is
  // done for them.
  if (o->isPresent()) {
    makePresent(q, spanGroupsTag);
  } else if (q->isAbsent()) {
    makeAbsent(o, spanGroupsTag);
  } else if (!o->isStatusFixed() && !q->isStatusFixed()) {
    o->addPresenceImplication(q);
  }
}

void narrowTo(ZovsIntervalVarI* x, int k, std::int64_t v) { tighten(x, k, v, spanGroupsTag); }

}  // namespace

ZovsSpanGroup::ZovsSpanGroup(ZovsIntervalVarI* owner, std::int64_t n)
    : manager_(owner->getScheduler()->getManager()), owner_(owner) {
  members_.init(manager_, std::max<std::int64_t>(n, 2));
  for (ZovRevPtrStack& list : inside_) list.init(manager_, 2);
  links(owner)[Owned].push(manager_, this);
  owner->getScheduler()->addSpan(this);
}

void ZovsSpanGroup::display(std::ostream& os) const { os << "ZovsSpanGroup(" << members_.size() << " members)"; }

void ZovsSpanGroup::addMember(ZovsIntervalVarI* p) {
  if (p->isAbsent()) return;
  // Before the scheduler is initialized a status is set as initial data; afterwards it goes
  // through setPresence with the group's tag.
  bool running = owner_->getScheduler()->isInitialized();
  auto setStatus = [running](ZovsIntervalVarI* x, bool present) {
    if (running)
      x->setPresence(present, 10, spanGroupsTag);
    else
      x->setInitialPresence(present);
  };
  // A closed group takes no more members: the interval is made absent and is not stored.
  if (closed_) {
    setStatus(p, false);
    return;
  }
  // Both directions are recorded before any status changes, so a presence event raised below can
  // find this group.
  members_.push(manager_, p);
  links(p)[MemberOf].push(manager_, this);
  ZovsIntervalVarI* o = owner_;
  // An absent owner rules out an optional member, and a present member forces its owner to be
  // present. While both are open, only the implication from member to owner is stored.
  if (!p->isPresent()) {
    if (o->isAbsent()) {
      setStatus(p, false);
    } else if (!p->isStatusFixed() && !o->isStatusFixed()) {
      p->addPresenceImplication(o);
    }
  } else if (!o->isPresent()) {
    setStatus(o, true);
  }
  // The status step above may have made p absent. Arcs also need two distinct intervals that both
  // have nodes.
  if (p->isAbsent() || p == o || !o->getStartNode() || !p->getStartNode()) return;
  bool full = o->getScheduler()->impliesPresence(p, o);
  auto arc = [&]() -> ZovsTimeNetArcI* {
    if (full) return manager_->make<ZovsTimeNetNullDelayFullArcI>(0);
    return manager_->make<ZovsTimeNetNullDelayCondArcI>(0);
  };
  ZovsTimeNetI* net = o->getScheduler()->getTimeNet();
  // With zero delay these arcs state start(owner) <= start(member) and end(member) <= end(owner).
  // They hold for open groups too, since further members can only widen the span.
  net->addArc(o->getStartNode(), p->getStartNode(), arc());
  net->addArc(p->getEndNode(), o->getEndNode(), arc());
}

void ZovsSpanGroup::close() {
  // Set through the manager, so backtracking past this point opens the group again. A second call
  // leaves the mark alone but may still propagate.
  if (!closed_) manager_->setReversible(closed_, std::int64_t{1});
  if (owner_->getScheduler()->isInitialized()) propagate();
}

void ZovsWindowHull::add(const ZovsIntervalVarI* x) {
  if (x->isAbsent()) return;
  earliest = std::min(earliest, x->getStartMin());
  latest = std::max(latest, x->getEndMax());
}

// Compares the widest span the members could take with the longest the owner can be. With starts
// from 3 and ends up to 20 the hull is 17, so an owner limited to 10 gives true. An absent owner
// or an inverted hull gives false.
bool ZovsWindowHull::isLongerThan(const ZovsIntervalVarI* owner) const {
  return !owner->isAbsent() && earliest <= latest &&
         std::min(owner->getSizeMax(), owner->getLengthMax()) < latest - earliest;
}

bool ZovsSpanGroup::isShorterThanMembersHull() const {
  ZovsWindowHull hull;
  for (std::int64_t i = 0; i < members_.size(); ++i) hull.add(getMember(i));
  return hull.isLongerThan(owner_);
}

// Changes the watch and the watcher lists of both intervals together, as events are delivered
// through the lists. A null q leaves the watch empty. Adding w to StartWatchers relies on the
// lists standing in the same order as the watches.
void ZovsSpanGroup::moveWatch(int w, ZovsIntervalVarI* q) {
  ZovsIntervalVarI* old = watches_[w];
  if (old == q) return;
  if (old) links(old)[StartWatchers + w].remove(manager_, this);
  manager_->setReversible(watches_[w], q);
  if (q) links(q)[StartWatchers + w].push(manager_, this);
}

// Members recorded in inside_[side] are known not to supply the owner's bound on that side, so the
// scans pass over them.
bool ZovsSpanGroup::mayBound(int side, const ZovsIntervalVarI* q) const {
  const ZovRevPtrStack& inside = inside_[side];
  for (std::int64_t i = 0; i < inside.size(); ++i)
    if (inside[i] == q) return false;
  return true;
}

void ZovsSpanGroup::memberInside(ZovsIntervalVarI* member, ZovsIntervalVarI* owner, bool atStart) {
  ZovRevPtrStack& of = links(member)[MemberOf];
  const int side = atStart ? StartWatch : EndWatch;
  for (std::int64_t i = 0; i < of.size(); ++i) {
    ZovsSpanGroup* g = group(of, i);
    // Asking mayBound first keeps a member from being recorded twice. Watches stay as they are
    // here; a later scan moves them.
    if (g->owner_ == owner && g->mayBound(side, member)) g->inside_[side].push(g->manager_, member);
  }
}

void ZovsSpanGroup::propagate() {
  ZovsIntervalVarI* o = owner_;
  ZovsSchedulerI* s = o->getScheduler();
  // The owner is at least as long as the longest member for which impliesPresence holds. This
  // needs no closed group, because a later member cannot lower it.
  std::int64_t a = NoLength;
  for (std::int64_t i = 0; i < members_.size(); ++i) {
    ZovsIntervalVarI* q = getMember(i);
    if (!q->isAbsent() && s->impliesPresence(q, o)) a = std::max(a, q->getLengthMin());
  }
  if (closed_) {
    ZovsIntervalVarI *ms = nullptr, *me = nullptr, *ml = nullptr;
    std::int64_t sMin = ScanMin, eMax = ScanMax, lMin = ScanMin, starters = 0, enders = 0;
    for (std::int64_t i = 0; i < members_.size(); ++i) {
      ZovsIntervalVarI* q = getMember(i);
      if (q->isAbsent()) continue;
      if (q->getLengthMin() < lMin) lMin = q->getLengthMin(), ml = q;
      // A starter is a member that can still begin by the owner's latest start. With start max 10
      // and members from 4 and 12, only the first counts.
      if (mayBound(StartWatch, q)) {
        if (q->getStartMin() < sMin) sMin = q->getStartMin(), ms = q;
        if (q->getStartMin() <= o->getStartMax()) ++starters;
      }
      if (mayBound(EndWatch, q)) {
        if (q->getEndMax() > eMax) eMax = q->getEndMax(), me = q;
        if (q->getEndMax() >= o->getEndMin()) ++enders;
      }
    }
    // ms has the smallest start min, so if there is just one starter it is ms. It must then begin
    // by the owner's start max and be present whenever the owner is.
    if (starters == 1) {
      tighten(ms, ZovsAltStartMax, o->getStartMax(), spanGroupsTag);
      linkOwnerTo(o, ms);
    }
    if (enders == 1) {
      tighten(me, ZovsAltEndMin, o->getEndMin(), spanGroupsTag);
      linkOwnerTo(o, me);
    }
    // Whichever members turn out present, the owner is no shorter than the shortest of them.
    narrowTo(o, ZovsAltLengthMin, lMin);
    narrowTo(o, ZovsAltStartMin, sMin);
    narrowTo(o, ZovsAltEndMax, eMax);
    // A single member coincides with the owner: their lengths are equal too.
    if (members_.size() == 1 && ms) {
      narrowTo(o, ZovsAltLengthMax, ms->getLengthMax());
      narrowTo(ms, ZovsAltLengthMax, o->getLengthMax());
      narrowTo(ms, ZovsAltLengthMin, o->getLengthMin());
    }
    moveWatch(StartWatch, ms);
    moveWatch(EndWatch, me);
    // A length watch is needed only when no member gave the stronger bound in a; for lengths 5 and
    // 8 that bound is 8, not 5.
    if (a == NoLength) {
      moveWatch(LengthWatch, ml);
      return;
    }
  }
  if (a != NoLength) narrowTo(o, ZovsAltLengthMin, a);
}

// Rescans after the watched start min has risen. If p goes from 3 to 9 while another member is at
// 5, the owner's start min becomes 5 and the watch moves there; if p only reaches 4, it still
// holds the minimum and the watch stays.
void ZovsSpanGroup::runStartWatch(ZovsIntervalVarI* p) {
  ZovsIntervalVarI* s = nullptr;
  std::int64_t c = ScanMin;
  for (std::int64_t i = 0; i < members_.size(); ++i) {
    ZovsIntervalVarI* q = getMember(i);
    if (!q->isAbsent() && q->getStartMin() < c && mayBound(StartWatch, q)) c = q->getStartMin(), s = q;
  }
  narrowTo(owner_, ZovsAltStartMin, c);
  bool stays = (!p->isAbsent() || !s) && c >= p->getStartMin() && mayBound(StartWatch, p);
  if (!stays) moveWatch(StartWatch, s);
}

void ZovsSpanGroup::runEndWatch(ZovsIntervalVarI* p) {
  ZovsIntervalVarI* s = nullptr;
  std::int64_t c = ScanMax;
  for (std::int64_t i = 0; i < members_.size(); ++i) {
    ZovsIntervalVarI* q = getMember(i);
    if (!q->isAbsent() && q->getEndMax() > c && mayBound(EndWatch, q)) c = q->getEndMax(), s = q;
  }
  narrowTo(owner_, ZovsAltEndMax, c);
  // An absent p keeps the watch only if no candidate is left to take it.
  bool stays = (!p->isAbsent() || !s) && p->getEndMax() >= c && mayBound(EndWatch, p);
  if (!stays) moveWatch(EndWatch, s);
}

void ZovsSpanGroup::runLengthWatch(ZovsIntervalVarI* p) {
  ZovsSchedulerI* sched = owner_->getScheduler();
  bool implied = false;
  ZovsIntervalVarI* s = nullptr;
  std::int64_t d = ScanMin;
  for (std::int64_t i = 0; i < members_.size(); ++i) {
    ZovsIntervalVarI* q = getMember(i);
    if (q->isAbsent()) continue;
    if (sched->impliesPresence(q, owner_)) implied = true;
    if (q->getLengthMin() < d) d = q->getLengthMin(), s = q;
  }
  narrowTo(owner_, ZovsAltLengthMin, d);
  // Members for which impliesPresence holds pass their length on directly in boundsChanged, so the
  // watch on the shortest one is dropped.
  if (implied) {
    moveWatch(LengthWatch, nullptr);
  } else if ((p->isAbsent() && s) || d < p->getLengthMin()) {
    moveWatch(LengthWatch, s);
  }
}

// Compares p with its previous window and wakes only the groups that the moved bound can affect, p
// being a member in some and the owner in others.
void ZovsSpanGroup::boundsChanged(ZovsIntervalVarI* p) {
  ZovRevPtrStack* r = links(p);
  auto each = [](ZovRevPtrStack& list, auto f) {
    // Backwards: a group whose watch moves leaves the list, the last one filling its place.
    for (std::int64_t i = list.size() - 1; i >= 0; --i)
      if (i < list.size()) f(group(list, i));
  };
  const ZovsIntervalWindow& old = p->getPreviousWindow();
  if (p->getStartMin() > old.startMin) {
    each(r[StartWatchers], [p](ZovsSpanGroup* g) { g->runStartWatch(p); });
    each(r[MemberOf], [p, &old](ZovsSpanGroup* g) {
      std::int64_t t = g->owner_->getStartMax();
      // Propagates only when p stops being a starter, as that can leave a single one. With owner
      // start max 10, a start min going from 8 to 12 qualifies, from 4 to 8 does not.
      if (t >= old.startMin && t < p->getStartMin()) g->propagate();
    });
  }
  if (p->getEndMax() < old.endMax) {
    each(r[EndWatchers], [p](ZovsSpanGroup* g) { g->runEndWatch(p); });
    each(r[MemberOf], [p, &old](ZovsSpanGroup* g) {
      std::int64_t t = g->owner_->getEndMin();
      if (t > p->getEndMax() && t <= old.endMax) g->propagate();
    });
  }
  if (p->getLengthMin() > old.lengthMin) {
    each(r[LengthWatchers], [p](ZovsSpanGroup* g) { g->runLengthWatch(p); });
    each(r[MemberOf], [p](ZovsSpanGroup* g) {
      if (p->getScheduler()->impliesPresence(p, g->owner_)) narrowTo(g->owner_, ZovsAltLengthMin, p->getLengthMin());
    });
    each(r[Owned], [p](ZovsSpanGroup* g) {
      if (g->closed_ && g->members_.size() == 1) narrowTo(g->getMember(0), ZovsAltLengthMin, p->getLengthMin());
    });
  }
  if (p->getLengthMax() < old.lengthMax) {
    each(r[MemberOf], [p](ZovsSpanGroup* g) {
      if (g->closed_ && g->members_.size() == 1) narrowTo(g->owner_, ZovsAltLengthMax, p->getLengthMax());
    });
    each(r[Owned], [p](ZovsSpanGroup* g) {
      if (g->closed_ && g->members_.size() == 1) narrowTo(g->getMember(0), ZovsAltLengthMax, p->getLengthMax());
    });
  }
  // These two owner bounds decide which members count as starters and enders, so a change can
  // leave only one. The other two reach the members through the arcs.
  if (p->getStartMax() < old.startMax || p->getEndMin() > old.endMin)
    each(r[Owned], [](ZovsSpanGroup* g) { g->propagate(); });
}

void ZovsSpanGroup::presenceFixed(ZovsIntervalVarI* p) {
  ZovRevPtrStack* r = links(p);
  if (p->isPresent()) {
    for (std::int64_t i = 0; i < r[Owned].size(); ++i) group(r[Owned], i)->propagate();
    return;
  }
  for (std::int64_t i = 0; i < r[MemberOf].size(); ++i) {
    ZovsSpanGroup* g = group(r[MemberOf], i);
    // Propagation comes first: in a closed group it skips the absent p and moves the start and end
    // watches off it before p leaves the member list.
    g->propagate();
    g->removeMember(p);
  }
  // With the owner absent its bounds no longer matter, so the group is taken off its members'
  // watcher lists and their changes stop waking it.
  for (std::int64_t i = 0; i < r[Owned].size(); ++i) {
    ZovsSpanGroup* g = group(r[Owned], i);
    for (std::int64_t j = 0; j < g->members_.size(); ++j) {
      ZovsIntervalVarI* q = g->getMember(j);
      if (q->isAbsent()) continue;
      for (int w = 0; w < 3; ++w) links(q)[StartWatchers + w].remove(g->manager_, g);
    }
  }
}

void ZovsSpanGroup::removeMember(ZovsIntervalVarI* p) {
  if (!members_.remove(manager_, p)) return;
  // The last member of a closed group coincides with the owner, so presence and the remaining
  // bounds are passed across. An open group could still gain members, so nothing follows there.
  if (!closed_ || members_.size() != 1) return;
  ZovsIntervalVarI* o = owner_;
  ZovsIntervalVarI* q = getMember(0);
  linkOwnerTo(o, q);
  narrowTo(o, ZovsAltLengthMax, q->getLengthMax());
  narrowTo(q, ZovsAltStartMax, o->getStartMax());
  narrowTo(q, ZovsAltEndMin, o->getEndMin());
  narrowTo(q, ZovsAltLengthMin, o->getLengthMin());
}
