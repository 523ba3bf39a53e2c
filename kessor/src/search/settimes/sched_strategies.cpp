// The self-adapting objects of the scheduling search and the makers through which the default
// search builds its set-times and rank strategies.
#include <algorithm>
#include <memory>

#include "zovp/kernel/manager.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/default_search.h"
#include "zovp/search/rank_search.h"
#include "zovp/search/settimes.h"
#include "zovp/solver/solver.h"

namespace {

template <class T>
T* schedStrategiesOwnedBy(KivCPI* solver, std::unique_ptr<T> object) {
  // Registered while the unique_ptr still holds the object: if the registration throws, the
  // pointer frees it. After the release the solver is the owner, and the returned pointer must not
  // be deleted by the caller.
  solver->addOwnedObject(object.get());
  return object.release();
}

// The engine's generator, none for the multi-point search.
KivRandomBaseI* strategyRandom(KivCPI* solver) {
  // The set-times and set-statuses states make a generator of their own when they are given null.
  if (solver->getSearchType() == ZovMultiPoint) return nullptr;
  return solver->getManager()->getRandom();
}

}  // namespace

// The interval list is copied, so the caller's array may go away after the call. The generator,
// the chooser and the learner set are kept as pointers and must outlive this object.
ZovsSelfAdaptingSetTimesI::ZovsSelfAdaptingSetTimesI(KivLearnerSetI* learners, KivCPI* solver,
                                                     ZovsSchedulerI* scheduler, ZovsIntervalVarI* const* intervals,
                                                     std::int64_t count, KivRandomBaseI* random,
                                                     const ZovsSetTimesTIChooserI* chooser)
    : KivSelfAdaptingBasicI(learners, solver),
      scheduler_(scheduler),
      intervals_(static_cast<ZovsIntervalVarI**>(scheduler->getManager()->alloc(
          sizeof(ZovsIntervalVarI*) * static_cast<std::uint64_t>(std::max<std::int64_t>(count, 1))))),
      count_(count),
      random_(random),
      chooser_(chooser),
      learners_(learners) {
  std::copy(intervals, intervals + count, intervals_);
}

// Builds a new goal at each call, with oracle kind 0 and a fixed left-first value of 0.0, so
// nothing is learned here.
ZovKSRGoalI* ZovsSelfAdaptingSetTimesI::makeGoal() {
  lastLeftFirst_ = 0.0;
  current_ = ZovsSetTimes(scheduler_, intervals_, count_, 0, random_, chooser_, lastLeftFirst_);
  return current_;
}

ZovsSelfAdaptingOracleSetTimesI::ZovsSelfAdaptingOracleSetTimesI(KivLearnerSetI* learners, KivCPI* solver,
                                                                 ZovsSchedulerI* scheduler,
                                                                 ZovsIntervalVarI* const* intervals, std::int64_t count,
                                                                 std::int32_t oracleKind, KivRandomBaseI* random,
                                                                 const ZovsSetTimesTIChooserI* chooser)
    : ZovsSelfAdaptingSetTimesI(learners, solver, scheduler, intervals, count, random, chooser),
      oracleKind_(oracleKind) {}

// Takes the left-first value for this goal from the learner named "FirstLeft". That learner must
// be in the set before the first call, which ZovsMakeSetTimesStrategy sees to.
ZovKSRGoalI* ZovsSelfAdaptingOracleSetTimesI::makeGoal() {
  lastLeftFirst_ = KivLearnerSet(learners_).next("FirstLeft");
  current_ = ZovsSetTimes(scheduler_, intervals_, count_, oracleKind_, random_, chooser_, lastLeftFirst_);
  return current_;
}

// Returns two ways into the same search: a goal to run directly, and an object owned by the solver
// that makes a new goal on demand. Only the direct goal gets the ZovsTurnOnCompleteSetTimes step
// in front; makeGoal returns the set-times goal without it.
ZovsSchedStrategy ZovsMakeSetTimesStrategy(KivCPI* solver, ZovsSchedulerI* scheduler, std::int32_t oracleKind,
                                           ZovsIntervalVarI* const* intervals, std::int64_t count,
                                           const ZovsSetTimesTIChooserI* chooser, bool objectiveCondition) {
  KivRandomBaseI* random = strategyRandom(solver);
  KivLearnerSetI* learners = KivLearnerSet(solver).getImpl();
  ZovsSchedStrategy made;
  // The direct goal has no learner behind it and uses a constant 0.5, the middle one of the
  // learner's three candidate values below.
  made.goal = ZovsSetTimes(scheduler, intervals, count, oracleKind, random, chooser, 0.5);
  if (oracleKind != 0) {
    KivReinforcementLearner learner(solver, {0.0, 0.5, 1.0}, 0.1, 5.0, 0.05);
    // The name must match the one that makeGoal asks for.
    KivLearnerSet(learners).add("FirstLeft", learner);
    made.selfAdapting =
        schedStrategiesOwnedBy(solver, std::make_unique<ZovsSelfAdaptingOracleSetTimesI>(
                                           learners, solver, scheduler, intervals, count, oracleKind, random, chooser));
    // With an oracle the completing step is added whatever objectiveCondition says; without one,
    // objectiveCondition decides.
    made.goal = ZovAnd(ZovsTurnOnCompleteSetTimes(scheduler), made.goal);
    return made;
  }
  made.selfAdapting = schedStrategiesOwnedBy(
      solver,
      std::make_unique<ZovsSelfAdaptingSetTimesI>(learners, solver, scheduler, intervals, count, random, chooser));
  if (objectiveCondition) made.goal = ZovAnd(ZovsTurnOnCompleteSetTimes(scheduler), made.goal);
  return made;
}

ZovsWrapGoalToSelfAdaptingII* ZovsWrapGoalToSelfAdapting(KivCPI* solver, ZovKSRGoalI* goal) {
  KivLearnerSetI* learners = KivLearnerSet(solver).getImpl();
  return schedStrategiesOwnedBy(solver, std::make_unique<ZovsWrapGoalToSelfAdaptingII>(learners, solver, goal));
}

// The goal stored through startGoal is the very one that the returned object wraps, not a copy.
// Callers that do not need it may pass null for startGoal.
ZovsWrapGoalToSelfAdaptingII* ZovsMakeRankStrategy(KivCPI* solver, ZovsSchedulerI* scheduler, std::int32_t oracleKind,
                                                   ZovsResourceI* const* resources, std::int64_t count,
                                                   const ZovsRankDemandChooserI* demandChooser,
                                                   const ZovsRankSequenceChooserI* sequenceChooser,
                                                   ZovKSRGoalI** startGoal) {
  ZovKSRGoalI* start = ZovsStartRankSearch(scheduler, resources, count, demandChooser, sequenceChooser, true,
                                           oracleKind, strategyRandom(solver), false);
  if (startGoal) *startGoal = start;
  return ZovsWrapGoalToSelfAdapting(solver, start);
}

// This chooser finds the first deadline among the candidates and takes the one with the least
// slack that can still be placed before it.
const ZovsSetTimesTIChooserI* ZovsMakeSetTimesDefaultTIChooser2(ZovManagerI* manager) {
  return manager->make<ZovsSetTimesDefaultTIChooser2I>();
}

// This chooser takes the candidate whose side has the least maximum, whatever its earliest time.
const ZovsSetTimesTIChooserI* ZovsMakeSetTimesDefaultTIChooser3(ZovManagerI* manager) {
  return manager->make<ZovsSetTimesDefaultTIChooser3I>();
}
