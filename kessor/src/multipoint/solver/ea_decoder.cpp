/*
 * Turns a genome into a solution by chaining search goals: the genome is decoded first, then a
 * nested, limited search tries to complete what is left unbound. During that search a monitor
 * copies the engine's state into the solver's partial-solution pool, which it keeps at one
 * solution, replaced when a better one turns up. The goals share the solver's feasible flag, which
 * selects between the partial and the complete record, so the order in which they reset and set it
 * matters. A completion that fails still counts as a decode if the pool holds a partial solution.
 */
#include "zovp/multipoint/solver/ea_decoder.h"

#include <limits>

#include "zovp/convert/converter.h"
#include "zovp/kernel/kernel_goals.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/multipoint/alleles/allele_rules.h"
#include "zovp/multipoint/base/owning_guard.h"
#include "zovp/multipoint/model/ea_solution_data.h"
#include "zovp/multipoint/solver/ea_solver.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/restart/restart_search.h"
#include "zovp/solver/allocators.h"
#include "zovp/solver/model_goal.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

KIV_RTTI_DEFINE(KivEAIncompleteDecoderI, KivEAComponentI)

namespace ea_decoder {

// Null when the engine has no converter yet, so callers must test the result.
ZovsSchedulerI* schedulerOf(KivCPI* solver) {
  return solver->getConverter() ? solver->getConverter()->getScheduler() : nullptr;
}

// A goal of the decode chain: its display text and the action it runs.
template <class Action>
ZovKSRGoalI* makeGoal(KivCPI* solver, const char* text, Action action) {
  // The action is captured by value because the goal runs after the function that built it has
  // returned. A null result means there is no follow-up goal.
  return ZovMakeActionGoal(solver->getManager(), text, [action](ZovManagerI*) { return action(); });
}

}  // namespace ea_decoder

std::int64_t KivEAModelSize(KivCPI* solver) { return KivAlleleModelSize(solver); }

// The limit is the factor times the model size, and -1 means that no limit gets installed. With a
// scheduler present, a factor of -1 becomes 30, so a model of size 200 gets 6000; without one, -1
// stays unlimited.
std::int64_t KivEACompletionPropagationLimit(KivCPI* solver) {
  std::int64_t factor = ZovIntParameterValue(solver, ZovParamMultiPointPropagationLimitFactor);
  if (factor == -1 && ea_decoder::schedulerOf(solver)) factor = 30;
  if (factor < 0) return -1;
  const double product = static_cast<double>(factor) * static_cast<double>(KivEAModelSize(solver));
  // 9007199254740991 is 2^53 - 1, up to which a double holds integers exactly. Larger products
  // become unlimited, which also keeps the cast below in range.
  if (product >= 9007199254740991.0) return -1;
  return static_cast<std::int64_t>(product);
}

// ---- the decoders -------------------------------------------------------------------------------

KivEAIncompleteDecoderI::KivEAIncompleteDecoderI(KivGenAlloc* memoryManager, KivEAEncodingI* encoding,
                                                 KivKSREASettings* settings)
    : KivEAComponentI(memoryManager, "KivEADecoderI"),
      settings_(settings),
      encoding_(encoding),
      features_(memoryManager, settings) {}

KivEAIncompleteDecoderI::~KivEAIncompleteDecoderI() = default;

ZovEAComponentI* KivEAIncompleteDecoderI::extract(KivKSREASolverI* eaSolver) {
  // The encoding has to be extracted before a decode goal uses it; the lookup keeps one that is
  // already registered from being extracted twice.
  if (!eaSolver->findComponent(encoding_)) eaSolver->setComponent(encoding_, encoding_->extract(eaSolver));
  return eaSolver->getSolver()->getManager()->make<ZovEAIncompleteDecoderI>(eaSolver, this);
}

std::int64_t KivEAIncompleteDecoderI::isFeasible(const KivSolutionI* solution) const {
  const KivKSREASolutionDataI* data = KivKSREASolutionDataI::get(solution);
  return data && data->feasible ? 1 : 0;
}

std::int64_t KivEAIncompleteDecoderI::getCompletion(const KivSolutionI* solution) const {
  const KivKSREASolutionDataI* data = KivKSREASolutionDataI::get(solution);
  return data ? data->boundVarCount : 0;
}

// Builds the chain from the inside out, so the last wrapper added runs first. At run time the
// order is decode, nested search, reset of measures, fail limit, optional filter level, completion
// goal. Without a completion goal, a goal that always succeeds takes its place.
ZovKSRGoalI* KivEAIncompleteDecoderI::makeDecodeGoal(KivKSREASolverI* eaSolver) {
  KivCPI* cp = eaSolver->getSolver();
  ZovKSRGoalI* g = settings_->completionGoal ? settings_->completionGoal : ZovGoalTrue(cp->getManager());
  if (settings_->filterLevel)
    g = ZovInvokeWithFilterLevel(cp, g, settings_->filterLevel, settings_->filterLevelConstraints);
  // One monitor serves both the fail limit and the nested search, so the two wrappers must be
  // given the same object.
  auto* monitor = cp->getManager()->make<ZovKSRIncompleteSearchMonitorI>(eaSolver, this);
  g = ZovInvokeWithFailLimit(cp, g, settings_->failLimit, monitor);
  g = ZovAnd(ZovEAResetCompletionMeasures(cp, eaSolver), g);
  g = ZovKSRIncompleteSearch(cp, eaSolver, g, monitor);
  g = ZovAnd(ZovEAIncompleteDecoderDecode(cp, eaSolver, this), g);
  return ZovAllowStrongInferenceAndExecute(g);
}

ZovEAIncompleteDecoderI::ZovEAIncompleteDecoderI(KivKSREASolverI* eaSolver, KivEAIncompleteDecoderI* decoder)
    : ZovEADecoderI(eaSolver->getSolver()->getManager(), decoder), eaSolver_(eaSolver), decoder_(decoder) {}

// ---- the monitor ---------------------------------------------------------------------------------

ZovKSRIncompleteSearchMonitorI::ZovKSRIncompleteSearchMonitorI(KivKSREASolverI* eaSolver,
                                                               KivEAIncompleteDecoderI* decoder)
    : eaSolver_(eaSolver), flags_(eaSolver->getSettings().getMonitorBits()), decoder_(decoder), comparator_(nullptr) {
  KivKSRSolutionPoolI* pool = eaSolver->getPartialSolutions();
  comparator_ = pool->comparator ? pool->comparator : pool->getDefaultComparator();
}

// Snapshots the current state and offers it to the pool; returns 1 if the pool took it, 0 if not.
// A rejected snapshot stays in its slot and is overwritten by the next record of the same kind,
// which saves a new clone.
int ZovKSRIncompleteSearchMonitorI::record() {
  KivCPI* cp = eaSolver_->getSolver();
  KivSolutionI*& held = eaSolver_->feasible ? heldComplete_ : heldPartial_;
  if (!held) {
    KivSolutionI* model = eaSolver_->feasible ? eaSolver_->completeTemplate : eaSolver_->partialTemplate;
    held = model ? KivKSREASolutionDataI::cloneSolution(model, cp->getSolveAlloc())
                 : KivKSREASolutionDataI::makeSolution(cp->getSolveAlloc());
    // The record keeps the completion's measures.
    if (!KivKSREASolutionDataI::get(held)) KivKSREASolutionDataI::attach(held);
  }
  KivKSREASolutionDataI::storePartialSolution(held, KivCP(cp));
  KivKSRSolutionPoolI* pool = eaSolver_->getPartialSolutions();
  if (pool->getSize() > 0) {
    KivSolutionI* first = static_cast<KivSolutionI*>(pool->get(0));
    // A negative result means the new snapshot ranks ahead of the pooled one. On a tie the older
    // solution stays.
    if (comparator_->compare(&held, &first, eaSolver_->comparisonContext, nullptr) < 0) {
      eaSolver_->emptyPool(pool);
      eaSolver_->flushLifeMonitor();
    }
  }
  if (pool->getSize() > 0) return 0;
  pool->add(held);
  // The pool now holds this solution, so the slot is cleared; otherwise releaseHeld would delete
  // it under the pool.
  held = nullptr;
  return 1;
}

void ZovKSRIncompleteSearchMonitorI::recordWhenDeeper() {
  KivCPI* cp = eaSolver_->getSolver();
  // Depth is the part of the model no longer left to search: size 100 with 40 remaining gives 60.
  // Only a strictly greater depth than before is recorded.
  const std::int64_t depth = KivEAModelSize(cp) - cp->getCurrentSearchSize();
  if (depth > deepest_) {
    deepest_ = depth;
    record();
  }
}

void ZovKSRIncompleteSearchMonitorI::onSolution() {
  if (flags_ & 32) record();
}

void ZovKSRIncompleteSearchMonitorI::onBranch(int) {
  if (flags_ & 16) recordWhenDeeper();
  lastEvent_ = 4;
}

void ZovKSRIncompleteSearchMonitorI::onFail() {
  if (lastEvent_ == 4) lastEvent_ = 3;
}

// Bit 8 records at every backtrack. Otherwise the last event decides: 3 after a branch that
// failed, matching bits 1 and 2, or 4 after a branch with no fail since. Setting 8 afterwards
// means a run of backtracks without a new branch matches just once.
void ZovKSRIncompleteSearchMonitorI::onBacktrackEnd() {
  if ((flags_ & 8) || (flags_ & lastEvent_)) recordWhenDeeper();
  lastEvent_ = 8;
}

void ZovKSRIncompleteSearchMonitorI::releaseHeld() {
  delete heldPartial_;
  delete heldComplete_;
  heldPartial_ = heldComplete_ = nullptr;
}

void ZovKSRIncompleteSearchMonitorI::startSearch() {
  deepest_ = -1;
  eaSolver_->emptyPool(eaSolver_->getPartialSolutions());
  lastEvent_ = 4;
  // Records the state left by decoding before any completion step, so the pool has a solution even
  // if the search fails at once.
  record();
}

// ---- the goals of the chain ------------------------------------------------------------------------

ZovKSRGoalI* ZovEAIncompleteDecoderDecode(KivCPI* solver, KivKSREASolverI* eaSolver, KivEAIncompleteDecoderI* decoder) {
  return ea_decoder::makeGoal(solver, "ZovEAIncompleteDecoderDecode", [solver, eaSolver, decoder]() -> ZovKSRGoalI* {
    KivKSRGoalI* execute = decoder->getEncoding()->makeExecuteGoal(eaSolver);
    ZovKSRGoalI* genome = execute ? execute->makeEngineGoal(solver->getManager()) : ZovGoalTrue(solver->getManager());
    // The counters must be cleared before the genome goal starts to run, hence this order.
    return ZovAnd(ZovEAInitGeneDecoding(solver, eaSolver), genome);
  });
}

ZovKSRGoalI* ZovEAInitGeneDecoding(KivCPI* solver, KivKSREASolverI* eaSolver) {
  return ea_decoder::makeGoal(solver, "ZovEAInitGeneDecoding", [solver, eaSolver]() -> ZovKSRGoalI* {
    eaSolver->clearGeneCounters();
    // startSearch records before the completion measures are reset, so a flag left at 1 by an
    // earlier decode would put that first snapshot in the complete slot.
    eaSolver->feasible = 0;
    ZovsSchedulerI* scheduler = ea_decoder::schedulerOf(solver);
    // Logarithms add where sizes multiply, so this sum measures the combined space of engine and
    // scheduler, taken before the genes are applied.
    eaSolver->logSearchSpaceAtDecode = solver->getLogSearchSpace() + (scheduler ? scheduler->getLogSearchSpace() : 0.0);
    return nullptr;
  });
}

ZovKSRGoalI* ZovEAResetCompletionMeasures(KivCPI* solver, KivKSREASolverI* eaSolver) {
  return ea_decoder::makeGoal(solver, "ZovEAResetCompletionMeasures", [solver, eaSolver]() -> ZovKSRGoalI* {
    // Runs inside the nested search, so fails from decoding the genome fall before this baseline.
    eaSolver->failsAtCompletionStart = solver->getNumberOfFails();
    eaSolver->feasible = 0;
    return nullptr;
  });
}

ZovKSRGoalI* ZovInvokeWithFailLimit(KivCPI* solver, ZovKSRGoalI* goal, const KivKSREvaluatorI<KivCP>* failLimit,
                                    ZovKSRIncompleteSearchMonitorI* monitor) {
  return ea_decoder::makeGoal(solver, "ZovInvokeWithFailLimit", [solver, goal, failLimit, monitor]() -> ZovKSRGoalI* {
    // Evaluated when the goal runs, so the evaluator sees the decoded state. The default is 30
    // fails, and a fraction is cut off: 12.9 becomes 12.
    const auto limit =
        static_cast<std::int64_t>(failLimit ? failLimit->evaluate(KivCP(solver), nullptr, nullptr) : 30.0);
    monitor->setFailLimit(limit);
    return ZovLimitSearch(goal, ZovKSRSingleCountLimit(solver->getManager(), limit));
  });
}

ZovKSRGoalI* ZovInvokeWithFilterLevel(KivCPI* solver, ZovKSRGoalI* goal, const KivKSREvaluatorI<KivCP>* filterLevel,
                                      const ZovEADoublingArray<KivConstraintI*>* constraints) {
  return ea_decoder::makeGoal(solver, "ZovInvokeWithFilterLevel",
                              [solver, goal, filterLevel, constraints]() -> ZovKSRGoalI* {
                                filterLevel->evaluate(KivCP(solver), nullptr, nullptr);
                                // The engine keeps filter levels per constraint kind only: a level
                                // learned for single constraints cannot be applied.
                                if (constraints && !constraints->isEmpty())
                                  throw KivException("ZovInvokeWithFilterLevel: constraints have no filter level");
                                return goal;
                              });
}

ZovKSRGoalI* ZovKSRIncompleteSearch(KivCPI* solver, KivKSREASolverI* eaSolver, ZovKSRGoalI* goal,
                                    ZovKSRIncompleteSearchMonitorI* monitor) {
  return ea_decoder::makeGoal(solver, "ZovKSRIncompleteSearch", [solver, eaSolver, goal, monitor]() -> ZovKSRGoalI* {
    ++eaSolver->incompleteSearchCount;
    monitor->startSearch();
    ZovPropagationQueue* queue = solver->getManager()->getQueue();
    const std::int64_t oldLimit = queue->getLimit();
    const std::int64_t limit = KivEACompletionPropagationLimit(solver);
    // A limit of 0 is installed too; just the negative value leaves the queue's own limit in
    // place.
    if (limit >= 0) queue->setLimit(limit, false);
    // The limit goes back and the held solutions go whether the search ends or an error leaves it.
    auto restore = [queue, oldLimit, monitor] {
      queue->setLimit(oldLimit, false);
      monitor->releaseHeld();
    };
    KivKSROwningGuard guard(restore);
    ZovKSRGoalI* run =
        ZovAnd3(KivKSREASolverSetMonitor(solver, monitor), goal, KivEASolverSetFeasible(solver, eaSolver));
    const bool found = solver->getManager()->solve(run, true);
    // The guard is released first because restore is called directly on the next line; it covers
    // the case where solve throws.
    guard.release();
    restore();
    // Fails the outer search only when there is neither a completion nor a pooled partial
    // solution.
    if (!found && eaSolver->getPartialSolutions()->getSize() == 0) solver->fail();
    return nullptr;
  });
}

ZovKSRGoalI* KivKSREASolverSetMonitor(KivCPI* solver, ZovKSRIncompleteSearchMonitorI* monitor) {
  return ea_decoder::makeGoal(solver, "KivKSREASolverSetMonitor", [solver, monitor]() -> ZovKSRGoalI* {
    // Must run inside the nested solve, since the monitor attaches to whichever search is current
    // at that moment.
    if (ZovKSRSearchI* search = solver->getManager()->getCurrentSearch()) search->addMonitor(monitor);
    return nullptr;
  });
}

ZovKSRGoalI* KivEASolverSetFeasible(KivCPI* solver, KivKSREASolverI* eaSolver) {
  return ea_decoder::makeGoal(solver, "KivEASolverSetFeasible", [eaSolver]() -> ZovKSRGoalI* {
    eaSolver->feasible = 1;
    return nullptr;
  });
}
