// Goals that complete what an interval's fixing leaves open: the heights of its demands on
// resources of variable capacity, the interval-map entries that still have several candidates, and
// precedences posted by other searches.
#include <algorithm>

#include "zovp/kernel/manager.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_map.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/settimes.h"

namespace {

// A height is open when it is ranged, its demand is not null and its bounds differ: 2..5 is open,
// 3..3 is not.
bool openHeight(const ZovsDemandI* d) {
  return (d->getFlags() & ZovsDemandI::RangedHeight) && !d->isNull() && d->getValueMin() != d->getValueMax();
}

// Null means that nothing is left to do, so the other goal is returned alone and no conjunction is
// built around a null.
ZovKSRGoalI* conj(ZovKSRGoalI* a, ZovKSRGoalI* b) {
  if (!a) return b;
  if (!b) return a;
  return ZovAnd(a, b);
}

// One class serves the goals on one demand: the kind selects what execute does.
class ZovsCapacityGoalI : public ZovKSRGoalI {
public:
  ZovsCapacityGoalI(ZovManagerI* m, ZovsCapacityGoalKind kind, ZovsDemandI* d, std::int64_t v)
      : ZovKSRGoalI(m), kind_(kind), d_(d), v_(v) {}
  ZovKSRGoalI* execute() override {
    ZovsSchedulerI* s = d_->getInterval()->getScheduler();
    // The bound is read at each execution, not stored at construction, because a goal that comes
    // back after a refutation must work on the reduced range.
    const std::int64_t top = d_->getValueMax();
    switch (kind_) {
      case ZovsCapacityGoalKind::EnumerateCapacity:
        if (d_->getValueMin() == top) return nullptr;
        // Tries the largest height first and walks down. With 2..4 the left branch raises the
        // minimum to 4; the right one lowers the maximum to 3 and runs this goal again, which then
        // tries 3, then leaves 2. The range shrinks at each refutation, so the recursion ends when
        // the bounds meet.
        return ZovOrWithLabel(
            ZovsMakeCapacityGoal(manager_, ZovsCapacityGoalKind::SetCapacityMin, d_, top),
            conj(ZovsMakeCapacityGoal(manager_, ZovsCapacityGoalKind::SetCapacityMax, d_, top - 1), this), nullptr);
      case ZovsCapacityGoalKind::FixCapacity:
        if (d_->getValueMin() == top) return nullptr;
        // Only two heights are tried, unlike the enumeration: the top, then whatever minimum holds
        // when the right branch runs. With 2..5 these are 5 and 2, while 3 and 4 are not visited.
        return ZovOrWithLabel(ZovsMakeCapacityGoal(manager_, ZovsCapacityGoalKind::SetCapacityMin, d_, top),
                              ZovsMakeCapacityGoal(manager_, ZovsCapacityGoalKind::SetCapacityALAP, d_, top), nullptr);
      case ZovsCapacityGoalKind::SetCapacityMin:
        s->applyDecision(ZovsDecideDemandMin, d_, nullptr, v_);
        return nullptr;
      case ZovsCapacityGoalKind::SetCapacityMax:
        s->applyDecision(ZovsDecideDemandMax, d_, nullptr, v_);
        return nullptr;
      case ZovsCapacityGoalKind::SetCapacityALAP:
        // Here v_ is the top that the left branch has tried. If propagation has raised the minimum
        // to it, lowering the maximum to the minimum would only repeat that height, so the branch
        // fails. Otherwise the height is fixed at its present minimum.
        if (d_->getValueMin() >= v_)
          s->applyDecision(ZovsDecideFail, nullptr, nullptr, 0);
        else
          s->applyDecision(ZovsDecideDemandMax, d_, nullptr, d_->getValueMin());
        return nullptr;
    }
    return nullptr;
  }
  void display(std::ostream& os) const override;

private:
  ZovsCapacityGoalKind kind_;
  ZovsDemandI* d_;
  std::int64_t v_;
};

// Indexed by the numeric value of the kind, so the order must follow that of the
// ZovsCapacityGoalKind enumerators.
constexpr const char* CapacityGoalNames[] = {"ZovsEnumerateCapacity", "ZovsFixCapacity", "ZovsSetCapacityMin",
                                             "ZovsSetCapacityMax", "ZovsSetCapacityALAP"};

void ZovsCapacityGoalI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << CapacityGoalNames[static_cast<int>(kind_)];
}

// The goals over every open height of an interval: enumerated, or fixed once its start is.
class ZovsIntervalCapacitiesGoalI : public ZovKSRGoalI {
public:
  ZovsIntervalCapacitiesGoalI(ZovManagerI* m, ZovsIntervalVarI* x, bool enumerate)
      : ZovKSRGoalI(m), x_(x), enumerate_(enumerate) {}
  ZovKSRGoalI* execute() override {
    // With an open start the fixing variant succeeds at once and does not come back, so it has to
    // be placed after the goal that fixes the start.
    if (!enumerate_ && x_->getStartMin() != x_->getStartMax()) return nullptr;
    ZovKSRGoalI* all = nullptr;
    ZovRevPtrStack* attached = x_->getAttachedList();
    for (std::int64_t k = 0; k < attached->size(); ++k) {
      auto* d = static_cast<ZovsDemandI*>((*attached)[k]);
      if (!openHeight(d)) continue;
      // The goals are chained in the order of the attached list, and each reads its demand's
      // bounds again when its turn comes. A height closed in the meantime by an earlier goal then
      // costs nothing. The value 0 is a filler: neither of these two kinds reads it.
      all = conj(all,
                 ZovsMakeCapacityGoal(
                     manager_, enumerate_ ? ZovsCapacityGoalKind::EnumerateCapacity : ZovsCapacityGoalKind::FixCapacity,
                     d, 0));
    }
    return all;
  }

protected:
  const char* getClassText() const override { return enumerate_ ? "ZovsEnumerateCapacities" : "ZovsFixCapacities"; }

private:
  ZovsIntervalVarI* x_;
  bool enumerate_;
};

// One class serves the goals on interval maps: the kind selects what execute does. The record is
// one of the interval's open mapping records (map, index, side), the value a candidate partner.
constexpr const char* MappingGoalNames[] = {"ZovsFixItvMappings", "ZovFixItvMapping", "ZovsTryIntervalMapping",
                                            "ZovsSetIntervalMapping", "ZovsRemoveIntervalMapping"};

class ZovsMappingGoalI : public ZovKSRGoalI {
public:
  ZovsMappingGoalI(ZovManagerI* m, ZovsMappingGoalKind kind, ZovsIntervalVarI* x, ZovsIntervalVarI::MapLink* r,
                   std::int64_t k)
      : ZovKSRGoalI(m), kind_(kind), x_(x), r_(r), k_(k) {}
  ZovKSRGoalI* execute() override {
    switch (kind_) {
      case ZovsMappingGoalKind::FixItvMappings: {
        // As for the heights, an interval whose start is still open is left alone and the goal
        // succeeds.
        if (x_->getStartMin() != x_->getStartMax()) return nullptr;
        ZovsIntervalVarI::MapLink* r = ZovsOpenMapLink(x_);
        if (!r) return nullptr;
        // One record is treated per round, then this goal runs again and searches from the head of
        // the list, since a decision may have closed other records or left this one with several
        // candidates.
        return conj(ZovsMakeMappingGoal(manager_, ZovsMappingGoalKind::FixItvMapping, r), this);
      }
      case ZovsMappingGoalKind::FixItvMapping: {
        const std::int64_t k = ZovsChooseMapCandidate(r_);
        // The record may have been settled between the creation of this goal and its execution;
        // there is then nothing to branch on.
        if (k < 0) return nullptr;
        return ZovsMakeMappingGoal(manager_, ZovsMappingGoalKind::TryIntervalMapping, r_, k);
      }
      case ZovsMappingGoalKind::TryIntervalMapping:
        // Both branches bear on the same candidate, so they split the space without overlap. With
        // candidates 4, 7 and 9 and 7 chosen, the left branch maps to 7 and the right one leaves 4
        // and 9 for the next round of the enclosing goal.
        return ZovOrWithLabel(ZovsMakeMappingGoal(manager_, ZovsMappingGoalKind::SetIntervalMapping, r_, k_),
                              ZovsMakeMappingGoal(manager_, ZovsMappingGoalKind::RemoveIntervalMapping, r_, k_),
                              nullptr);
      case ZovsMappingGoalKind::SetIntervalMapping:
        // The scheduler is reached through the record, not through x_, which only FixItvMappings
        // reads.
        r_->interval->getScheduler()->applyDecision(ZovsDecideSetMapping, r_, nullptr, k_);
        return nullptr;
      case ZovsMappingGoalKind::RemoveIntervalMapping:
        r_->interval->getScheduler()->applyDecision(ZovsDecideRemoveMapping, r_, nullptr, k_);
        return nullptr;
    }
    return nullptr;
  }

protected:
  const char* getClassText() const override { return MappingGoalNames[static_cast<int>(kind_)]; }

private:
  ZovsMappingGoalKind kind_;
  ZovsIntervalVarI* x_;
  ZovsIntervalVarI::MapLink* r_;
  std::int64_t k_;
};

class ZovsAddPrecedenceI : public ZovKSRGoalI {
public:
  ZovsAddPrecedenceI(ZovManagerI* m, ZovsIntervalVarI* a, ZovsIntervalVarI* b) : ZovKSRGoalI(m), a_(a), b_(b) {}
  ZovKSRGoalI* execute() override {
    a_->getScheduler()->applyDecision(ZovsDecideEndBeforeStart, a_, b_, 0);
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovsAddPrecedence"; }

private:
  ZovsIntervalVarI* a_;
  ZovsIntervalVarI* b_;
};

}  // namespace

ZovKSRGoalI* ZovsMakeCapacityGoal(ZovManagerI* manager, ZovsCapacityGoalKind kind, ZovsDemandI* d, std::int64_t v) {
  return manager->make<ZovsCapacityGoalI>(manager, kind, d, v);
}

ZovKSRGoalI* ZovsEnumerateCapacities(ZovsIntervalVarI* x) {
  ZovManagerI* m = x->getScheduler()->getManager();
  return m->make<ZovsIntervalCapacitiesGoalI>(m, x, true);
}

ZovKSRGoalI* ZovsFixCapacities(ZovsIntervalVarI* x) {
  ZovManagerI* m = x->getScheduler()->getManager();
  return m->make<ZovsIntervalCapacitiesGoalI>(m, x, false);
}

ZovKSRGoalI* ZovsAddPrecedence(ZovsIntervalVarI* a, ZovsIntervalVarI* b) {
  ZovManagerI* m = a->getScheduler()->getManager();
  return m->make<ZovsAddPrecedenceI>(m, a, b);
}

// Walks the chain through its previous links and stops at the first record with more than one
// candidate; null means that no record is open.
ZovsIntervalVarI::MapLink* ZovsOpenMapLink(const ZovsIntervalVarI* x) {
  for (ZovsIntervalVarI::MapLink* r = x->getMapLinks(); r; r = r->previous)
    if (ZovsMapLinkChoices(r) > 1) return r;
  return nullptr;
}

// Bit 0x2 of the flags tells which side of the map the record's value is on, and the count is
// taken for that side.
std::int64_t ZovsMapLinkChoices(const ZovsIntervalVarI::MapLink* r) {
  return static_cast<const ZovsIntervalMapI*>(r->map)->getMappingCount(r->value, (r->flags & 0x2) != 0);
}

// Prefers the candidate that itself has the fewest partners, then the one with the largest
// overlap. For counts 2, 1, 1 and overlaps 9, 4, 6 the third one wins. Returns -1 when at most one
// candidate is left, which callers take as nothing to choose.
std::int64_t ZovsChooseMapCandidate(const ZovsIntervalVarI::MapLink* r) {
  if (ZovsMapLinkChoices(r) <= 1) return -1;
  const auto* map = static_cast<const ZovsIntervalMapI*>(r->map);
  const bool isMaster = (r->flags & 0x2) != 0;
  const std::int64_t s = r->interval->getStartMin();
  const std::int64_t e = r->interval->getEndMax();
  std::int64_t best = -1, bestCount = 0, bestOverlap = 0;
  ZovsMapCandidateIterator it;
  it.start(map, r->value, isMaster);
  for (std::int64_t k; it.next(k);) {
    // The candidate is on the other side of the map from the record, hence the negated side here
    // and in the interval lookup.
    const std::int64_t c = map->getMappingCount(k, !isMaster);
    // Measured from the earliest start of the record's interval to the earlier of the two latest
    // ends: with s = 10, e = 30 and a candidate ending by 25 it is 15. The candidate's own start
    // plays no part, and the result is negative when the candidate must end before s.
    const std::int64_t o = std::min(e, map->getInterval(k, !isMaster)->getEndMax()) - s;
    // Strict comparisons keep the first candidate met on a full tie.
    if (best < 0 || c < bestCount || (c == bestCount && o > bestOverlap)) {
      best = k;
      bestCount = c;
      bestOverlap = o;
    }
  }
  return best;
}

ZovKSRGoalI* ZovsMakeMappingGoal(ZovManagerI* manager, ZovsMappingGoalKind kind, ZovsIntervalVarI::MapLink* r,
                                 std::int64_t k) {
  // With a null record the interval is null as well. FixItvMappings reads the interval and the
  // other kinds read the record, so a record is needed here for every kind; ZovsFixItvMappings
  // builds the goal that starts from an interval alone.
  return manager->make<ZovsMappingGoalI>(manager, kind, r ? r->interval : nullptr, r, k);
}

ZovKSRGoalI* ZovsFixItvMappings(ZovsIntervalVarI* x) {
  ZovManagerI* m = x->getScheduler()->getManager();
  return m->make<ZovsMappingGoalI>(m, ZovsMappingGoalKind::FixItvMappings, x, nullptr, 0);
}
