// The default search over the phases of a scheduling model: per phase, the goals of the scheduling
// search (set-times goals for interval phases, rank goals for sequence phases, strategy goals for
// integer phases) in numbered completion slots, and the strategy goals that walk the slots.
#include <algorithm>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/default_search.h"
#include "zovp/search/lp_relaxation.h"
#include "zovp/search/rank_search.h"
#include "zovp/search/self_adapting_goals.h"
#include "zovp/search/settimes.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {

constexpr std::uint64_t StartingPointSlots = 0x3;
constexpr std::uint64_t RelaxationSlot = 0x4;
constexpr std::uint64_t PlainSlots = 0x38;
constexpr int SlotCount = 6;

// The aids of the temporal relaxation a completion may use. The scheduler grants them only while
// its relaxation's first solve stands on no limit: when an aid can apply at all (an objective and a
// positive relaxation level), the relaxation is made and solved first.
struct RelaxationAids {
  bool useRelaxation = false;
  bool optionA = false;
  bool optionB = false;
  bool any() const { return useRelaxation || optionA || optionB; }
};
RelaxationAids relaxationAidsOf(KivCPI* solver, ZovsSchedulerI* s) {
  RelaxationAids aids;
  if (!solver->getObjective() || solver->getTemporalRelaxationLevel() <= 0) return aids;
  const bool possible = s->linearizerStatus() == 0 || s->linearizerOptionA() || s->linearizerOptionB();
  if (!possible) return aids;
  ZovsGetTemporalRelaxation(s, false);
  s->getRelaxationOptions(aids.useRelaxation, aids.optionA, aids.optionB);
  return aids;
}

// The oracle kind of a set-times or rank goal of a slot: relaxation 1, plain 0, starting point 3
// (warm start) and 4 (warm-start relaxation).
constexpr std::int32_t SlotOracleKind[SlotCount] = {3, 4, 1, 0, 0, 0};

// The status of the presence goal in front of an interval phase's goal of the slot mask.
std::int32_t statusOfMask(std::uint64_t mask) {
  if (mask == 1) return 3;
  if (mask == 2) return 4;
  if (mask == 4) return 1;
  return 0;
}

// Whether plain set-times search can miss every solution of a resource: when it keeps a signed level
// (subtracted atoms, or a level range with a positive minimum: its signed timetable), when a step
// of an interval adds to the level beyond the interval's end, or when a height is still to be
// chosen. Plain set-times search postpones an interval instead of trying its later times and drops
// a postponed interval once it could have ended before the next candidate starts; that rule holds
// only when an interval's usage ends with it and is known, so that a later start never helps. It
// fails too when the resource holds demands of an alternative's master and of a member: the two
// move together, and where only their sum is over the capacity no propagation of the level pushes
// either of them past the interval that blocks them.
bool needsCompleteSetTimes(const ZovsSchedulerI* s) {
  const ZovRevPtrStack& resources = s->getRegistry(ZovsSchedulerI::Resources);
  for (std::int64_t r = 0; r < resources.size(); ++r) {
    const auto* resource = static_cast<const ZovsResourceI*>(resources[r]);
    if (resource->getFlags() & ZovsResourceI::SignedTimetable) return true;
    const ZovRevPtrStack& demands = resource->getIntervalDemands();
    bool master = false, member = false;
    for (std::int64_t k = 0; k < demands.size(); ++k) {
      const auto* d = static_cast<const ZovsDemandI*>(demands[k]);
      if (d->isNull() || d->getInterval()->isAbsent() || d->getValueMax() <= 0) continue;
      if (d->isContribution() && !d->isPulse()) return true;
      if ((d->getFlags() & ZovsDemandI::RangedHeight) && d->getValueMin() != d->getValueMax()) return true;
      master = master || d->getInterval()->hasLinkedItems();
      member = member || d->getInterval()->isAlternativeMember();
      if (master && member) return true;
    }
  }
  return false;
}

// Whether more than one interval phase shares the intervals out.
bool splitOverIntervalPhases(const std::vector<ZovSchedulingPhase>& list) {
  return std::count_if(list.begin(), list.end(),
                       [](const ZovSchedulingPhase& p) { return p.kind == ZovSchedulingPhase::Interval; }) > 1;
}

bool hasOpenPresence(const ZovsSchedulerI* s) {
  for (std::int64_t i = 0; i < s->getNumberOfIntervals(); ++i)
    if (!s->getInterval(i)->isStatusFixed()) return true;
  return false;
}

}  // namespace

void ZovDefaultSearch::prepareScheduling(const ZovSearchSetup& setup) {
  ZovManagerI* m = solver->getManager();
  const RelaxationAids aids = relaxationAidsOf(solver, scheduler);
  // A depth-first search runs the first strategy goal alone: led by the relaxation's answers of
  // the root, its set-times goals place intervals at the relaxation's times and enumerate many more
  // placements than the plain goals, so that depth-first searches keep the plain slots.
  const bool advised = aids.any() && getSearchType() != ZovDepthFirst;
  slotMask = (advised ? RelaxationSlot : 0) | PlainSlots;
  relaxedSlotMask = slotMask;
  const bool config16 =
      (static_cast<std::uint64_t>(ZovIntParameterValue(solver, ZovParamSearchConfiguration)) & 16) != 0;
  if (advised && (aids.useRelaxation || (config16 && aids.optionB))) relaxedSlotMask &= ~std::uint64_t{0x18};
  relaxedSlotMask &= ~std::uint64_t{0x20};
  if (startingPoint && getSearchType() != ZovDepthFirst) {
    slotMask |= 1;
    if (slotMask & RelaxationSlot) slotMask |= 2;
  }
  // The phases: those handed over, else the integer phases and one interval phase over all.
  std::vector<ZovSchedulingPhase> list = setup.schedulingPhases;
  std::int64_t intervalPosition = setup.intervalPosition;
  std::int64_t sequencePosition = setup.sequencePosition;
  if (list.empty()) {
    ZovSchedulingPhase all;
    all.kind = ZovSchedulingPhase::Interval;
    intervalPosition = 0;
    list.push_back(all);
    for (std::size_t i = 0; i < phases.size(); ++i) {
      ZovSchedulingPhase p;
      p.intPhase = static_cast<std::int64_t>(i);
      list.push_back(p);
    }
  }
  // The objective may miss its optimum under plain set-times search, and some resources their
  // solutions (needsCompleteSetTimes): set-times search is made complete. (The linearizer's question
  // whether the objective grows with the times is answered by the analysis of the criteria that the
  // solver hands over.) So is it when the intervals are split over several interval phases: the
  // dominance rule drops a postponed interval once no interval of its own phase can push it, while
  // an interval of a later phase placed before it would.
  const bool objectiveCondition = (objective && (completeSetTimes || scheduler->usesSearchConfiguration40000())) ||
                                  needsCompleteSetTimes(scheduler) || splitOverIntervalPhases(list);
  const ZovsSetTimesTIChooserI* choosers[SlotCount] = {
      nullptr, nullptr, nullptr, nullptr, ZovsMakeSetTimesDefaultTIChooser2(m), ZovsMakeSetTimesDefaultTIChooser3(m)};
  for (std::size_t k = 0; k < list.size(); ++k) {
    const ZovSchedulingPhase& phase = list[k];
    std::vector<ZovSchedulingEntry> entries;
    std::vector<KivSelfAdaptingI*> adapting;
    switch (phase.kind) {
      case ZovSchedulingPhase::Integer: {
        if (phase.intPhase < 0 || phase.intPhase >= static_cast<std::int64_t>(phases.size())) break;
        const ZovEnginePhase& p = phases[static_cast<std::size_t>(phase.intPhase)];
        for (ZovKSRGoalI* g : makePhaseGoals(p)) {
          entries.push_back({g, slotMask & ~StartingPointSlots});
          adapting.push_back(ZovsWrapGoalToSelfAdapting(solver, g));
        }
        if ((slotMask & 1) && startingPoint)
          entries.push_back({makeStartingPointGoal(p), slotMask & StartingPointSlots});
        break;
      }
      case ZovSchedulingPhase::Interval: {
        const std::int64_t n = static_cast<std::int64_t>(phase.intervals.size());
        for (int b = 0; b < SlotCount; ++b) {
          const std::uint64_t bit = std::uint64_t{1} << b;
          if (!(slotMask & bit)) continue;
          ZovsSchedStrategy made = ZovsMakeSetTimesStrategy(solver, scheduler, SlotOracleKind[b],
                                                            phase.intervals.data(), n, choosers[b], objectiveCondition);
          entries.push_back({made.goal, bit});
          if (b >= 2 && (relaxedSlotMask & bit)) adapting.push_back(made.selfAdapting);
        }
        if (static_cast<std::int64_t>(k) == intervalPosition && hasOpenPresence(scheduler)) {
          const std::size_t plain = entries.size();
          for (std::size_t e = 0; e < plain; ++e) {
            ZovKSRGoalI* statuses = ZovsStartSetStatuses(scheduler, nullptr, 0, statusOfMask(entries[e].slotMask));
            entries.push_back({ZovAnd(statuses, entries[e].goal), entries[e].slotMask});
          }
        }
        break;
      }
      case ZovSchedulingPhase::Sequence: {
        const std::int64_t n = static_cast<std::int64_t>(phase.resources.size());
        auto rank = [&](std::int32_t kind) {
          return ZovsMakeRankStrategy(solver, scheduler, kind, phase.resources.data(), n, nullptr, nullptr);
        };
        if (static_cast<std::int64_t>(k) == sequencePosition) {
          ZovsWrapGoalToSelfAdaptingII* g = rank(0);
          entries.push_back({g->getWrappedGoal(), ~std::uint64_t{0}});
          adapting.push_back(g);
          break;
        }
        // Slot 2, the plain slots together, then the starting-point slots.
        const std::uint64_t masks[] = {RelaxationSlot, PlainSlots, 1, 2};
        const std::int32_t kinds[] = {1, 0, 3, 4};
        for (int j = 0; j < 4; ++j) {
          if (!(slotMask & masks[j])) continue;
          ZovsWrapGoalToSelfAdaptingII* g = rank(kinds[j]);
          entries.push_back({g->getWrappedGoal(), masks[j]});
          if ((masks[j] == RelaxationSlot || masks[j] == PlainSlots) && (relaxedSlotMask & masks[j]))
            adapting.push_back(g);
        }
        break;
      }
      default:
        break;
    }
    if (entries.empty()) continue;
    schedulingEntries.push_back(std::move(entries));
    selfAdaptingArrays.push_back(std::move(adapting));
  }
  // The state functions are settled after every phase, in every slot.
  if (ZovKSRGoalI* segments = ZovsMakeEnumerateSegmentsForwardGoal(scheduler)) {
    schedulingEntries.push_back({{segments, ~std::uint64_t{0}}});
    selfAdaptingArrays.push_back({ZovsWrapGoalToSelfAdapting(solver, segments)});
  }
  // The relaxation slot's goals read the scheduler's relaxation: it exists before they run. The
  // scheduler then examines the phases in force (the interval phases handed over; this solver has
  // no set-up word and no auxiliary phases) and its resources.
  if (slotMask & RelaxationSlot) {
    ZovsGetTemporalRelaxation(scheduler, false);
    ZovsPhaseSummary summary;
    for (const ZovSchedulingPhase& phase : setup.schedulingPhases)
      if (phase.kind == ZovSchedulingPhase::Interval) ++summary.intervalPhases;
    scheduler->collectPhaseVariables(summary);
    scheduler->updateActiveFlag();
  }
}

std::vector<ZovKSRGoalI*> ZovDefaultSearch::walkSlots(const std::vector<std::vector<ZovSchedulingEntry>>& entries,
                                                      std::uint64_t mask) {
  std::size_t n = 0;
  for (const auto& list : entries) n = std::max(n, list.size());
  std::vector<ZovKSRGoalI*> a, b;
  if (n == 0 || (mask & 0x3F) == 0) return a;
  std::size_t produced = 0;
  for (std::size_t r = 0; produced < n; ++r)
    for (int l = 0; l < SlotCount && produced < n; ++l) {
      const std::uint64_t bit = std::uint64_t{1} << l;
      if (!(mask & bit)) continue;
      ZovKSRGoalI* goal = nullptr;
      for (const auto& list : entries) {
        std::vector<ZovKSRGoalI*> usable;
        for (const ZovSchedulingEntry& e : list)
          if (e.slotMask & bit) usable.push_back(e.goal);
        if (usable.empty()) continue;
        ZovKSRGoalI* picked =
            usable.size() == list.size() ? list[produced % list.size()].goal : usable[r % usable.size()];
        goal = goal ? ZovAnd(goal, picked) : picked;
      }
      (l < 2 ? a : b).push_back(goal);
      ++produced;
    }
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

KivSelfAdaptingI* ZovDefaultSearch::makeSelfAdaptingGoal(bool withCompletion) {
  KivSelfAdaptingI* result = nullptr;
  for (const std::vector<KivSelfAdaptingI*>& array : selfAdaptingArrays) {
    KivSelfAdaptingI* choice = nullptr;
    if (array.size() == 1) {
      choice = array.front();
    } else if (!array.empty()) {
      auto* orChoice = new KivSelfAdaptingOrI(solver);
      solver->addOwnedObject(orChoice);
      for (KivSelfAdaptingI* x : array) orChoice->add(x);
      orChoice->setUp();
      choice = orChoice;
    }
    if (!choice) continue;
    result = result ? ZovSelfAdaptingAnd(result, choice) : choice;
  }
  if (withCompletion && objective && result)
    if (ZovKSRGoalI* completion = makeGoal())
      result = ZovSelfAdaptingAnd(result, ZovsWrapGoalToSelfAdapting(solver, completion));
  return result;
}

std::int64_t ZovDefaultSearch::countCombinations() const {
  std::int64_t n = 1;
  for (const std::vector<KivSelfAdaptingI*>& array : selfAdaptingArrays) n *= static_cast<std::int64_t>(array.size());
  return n;
}
