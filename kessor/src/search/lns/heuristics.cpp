/*
 * Builds a full solution in one pass, either by fixing the model step by step or by restoring a
 * starting point. The constructive kinds settle the intervals, rank the sequences, set the open
 * integer variables to their minimum and end with a goal for state functions and, in some kinds,
 * the objective. A step that cannot succeed leaves the run by a failure instead of returning a
 * status. The goal at the end of the code wraps such a run: it clears a done flag, registers a
 * goal for backtracking, runs the heuristic and sets the flag.
 */
#include "zovp/search/lns/heuristics.h"

#include <algorithm>
#include <span>
#include <vector>

#include "kiv/solution.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/sequence.h"
#include "zovp/search/default_search.h"
#include "zovp/search/lns/greedy_scheduler.h"
#include "zovp/search/settimes.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var.h"

// Restoring a starting point works without a scheduler, so that kind gets a null one;
// rankSequences tests for this before it reads the registry.
ZovsHeuristicI::ZovsHeuristicI(KivCPI* solver, const char* name, std::int64_t kind)
    : solver_(solver),
      name_(name),
      kind_(kind),
      scheduler_(kind == StartingPoint ? nullptr : solver->makeScheduler()) {}

// A failure leaves these loops without unwinding: their lists live on the manager's heap.
void ZovsHeuristicI::fixIntegerVariables(bool sorted, bool counted) {
  // Sorting puts the smallest domains first, and the stable sort leaves equal sizes in decision
  // order, so that runs are repeatable.
  const std::vector<ZovKSRIntVarI*>& decisions = solver_->getDecisionVariables();
  // At least one pointer is requested, so a model without decision variables does not ask for zero
  // bytes.
  auto** open = static_cast<ZovKSRIntVarI**>(
      solver_->getManager()->alloc(sizeof(ZovKSRIntVarI*) * std::max<std::size_t>(decisions.size(), 1)));
  std::size_t n = 0;
  for (ZovKSRIntVarI* x : decisions)
    if (!x->isFixed()) open[n++] = x;
  if (sorted)
    std::stable_sort(open, open + n,
                     [](const ZovKSRIntVarI* a, const ZovKSRIntVarI* b) { return a->getSize() < b->getSize(); });
  for (ZovKSRIntVarI* x : std::span(open, n)) {
    // Fixing an earlier variable can fix this one by propagation; it is then skipped and not
    // counted as a decision.
    if (x->isFixed()) continue;
    // Cutting the maximum down to the minimum fixes the variable: a domain of 3, 5 and 9 becomes
    // 3.
    x->setMax(x->getMin());
    if (counted) ++decisions_;
  }
}

void ZovsHeuristicI::rankSequences(bool sorted) {
  if (!scheduler_) return;
  const ZovRevPtrStack& sequences = scheduler_->getRegistry(ZovsSchedulerI::Sequences);
  for (std::int64_t k = 0; k < sequences.size(); ++k) {
    ZovsResourceI* resource = static_cast<ZovsSequenceI*>(sequences[k])->getResource();
    if (!resource || ZovsIsFullyRanked(resource)) continue;
    // One pass counts the demands and a second fills the array, because its size must be known
    // when it is allocated.
    std::size_t n = 0;
    for (ZovsPrecGraphNodeIterator it = ZovsPrecGraphNodeIterator::init(resource); it.ok(); it.next())
      n += it.demand() ? 1 : 0;
    auto** nodes =
        static_cast<ZovsDemandI**>(solver_->getManager()->alloc(sizeof(ZovsDemandI*) * std::max<std::size_t>(n, 1)));
    n = 0;
    for (ZovsPrecGraphNodeIterator it = ZovsPrecGraphNodeIterator::init(resource); it.ok(); it.next())
      if (ZovsDemandI* d = it.demand()) nodes[n++] = d;
    if (sorted)
      std::stable_sort(nodes, nodes + n, [](const ZovsDemandI* a, const ZovsDemandI* b) {
        return a->getInterval()->getStartMin() < b->getInterval()->getStartMin();
      });
    // Presence and rank are tested right before each decision, not when the list is built, since
    // an earlier decision may have changed them.
    for (ZovsDemandI* d : std::span(nodes, n))
      if (!d->getInterval()->isAbsent() && !ZovsIsRanked(d))
        scheduler_->applyDecision(ZovsDecideRankFirst, d, nullptr, ZovsGetGraphCounter(resource));
  }
}

// With neither state functions nor an objective to settle there is no goal, and the method simply
// returns.
void ZovsHeuristicI::runFinalGoal(bool withObjective) {
  const ZovKSRObjective* objective = solver_->getObjective();
  // The state functions are settled first.
  ZovKSRGoalI* goal = ZovsMakeEnumerateSegmentsForwardGoal(scheduler_);
  if (ZovKSRGoalI* o = withObjective && objective ? objective->makeGoal() : nullptr) goal = goal ? ZovAnd(goal, o) : o;
  // A nested solve that fails is turned into a failure of the whole heuristic.
  if (goal && !solver_->getManager()->solve(goal, false)) solver_->getManager()->failUncounted(nullptr);
}

// ---- the kinds --------------------------------------------------------------------------------------

ZovsRestoreStartingPointHeuristicI::ZovsRestoreStartingPointHeuristicI(KivCPI* solver)
    : ZovsHeuristicI(solver, "Starting point restoration", StartingPoint) {}

void ZovsRestoreStartingPointHeuristicI::run() {
  ZovManagerI* m = solver_->getManager();
  ZovDefaultSearch* ds = solver_->getDefaultSearch();
  const KivSolutionI* start = ds ? ds->getStartingPoint() : nullptr;
  // The code below uses start and ds without another test, so it relies on this failure not
  // returning. A missing default search ends here too, as start is then null.
  if (!start) m->failUncounted(nullptr);
  ZovPropagationQueue* q = m->getQueue();
  // The queue is frozen during the restore so that propagation sees the starting point as a whole,
  // not value by value.
  q->freeze();
  const_cast<KivSolutionI*>(start)->restore(solver_);
  q->unfreeze();
  // The starting point may leave variables open; the first goal of the default strategy completes
  // it under a limit, and the objective's goal follows.
  ZovKSRGoalI* goal = ZovLimitSearch(ds->makeStrategy(true).front(), ZovKSRSingleCountLimit(m, 1));
  if (const ZovKSRObjective* objective = solver_->getObjective())
    if (ZovKSRGoalI* o = objective->makeGoal()) goal = ZovAnd(goal, o);
  if (!m->solve(goal, false)) m->failUncounted(nullptr);
}

ZovsSTNHeuristicI::ZovsSTNHeuristicI(KivCPI* solver) : ZovsHeuristicI(solver, "Simple Temporal Network", TimeNetwork) {}

void ZovsSTNHeuristicI::run() {
  // An open objective is pinned to its lower bounds before anything else: with bounds 40 to 100 it
  // becomes 40, and the later steps must reach that value or fail.
  if (const ZovKSRObjective* objective = solver_->getObjective(); objective && !objective->isFixed()) {
    const ZovKSRObjectiveValue lo = objective->getLowerBounds();
    objective->postBounds(lo, lo);
  }
  if (scheduler_) ZovsGreedyListScheduler(scheduler_).fixIntervalsOnTimeNet();
  rankSequences(false);
  fixIntegerVariables(false, true);
  // No objective goal is needed, since the objective was pinned above or was fixed already.
  runFinalGoal(false);
}

ZovsGreedyHeuristicI::ZovsGreedyHeuristicI(KivCPI* solver) : ZovsHeuristicI(solver, "Greedy", Greedy) {}

void ZovsGreedyHeuristicI::run() {
  if (scheduler_) ZovsGreedyListScheduler(scheduler_).scheduleByTimeNet();
  rankSequences(true);
  fixIntegerVariables(true, true);
  runFinalGoal(true);
}

void ZovsGreedyHeuristicI::cleanup() {
  if (scheduler_) ZovsGreedyListScheduler(scheduler_).clearAllMarks();
}

ZovsGreedyHeuristic126I::ZovsGreedyHeuristic126I(KivCPI* solver) : ZovsHeuristicI(solver, "Greedy126", Greedy) {}

void ZovsGreedyHeuristic126I::run() {
  if (scheduler_) {
    // Only these two configuration bits are passed on, each with its own value.
    std::uint64_t configuration = 0;
    if (solver_->testSearchConfiguration(128)) configuration |= 128;
    if (solver_->testSearchConfiguration(256)) configuration |= 256;
    ZovsGreedyListScheduler(scheduler_).fixIntervalsInOrder(configuration);
    rankSequences(true);
  }
  // Unlike the other constructive kinds, this one does not add its integer variables to
  // decisions_.
  fixIntegerVariables(true, false);
  runFinalGoal(true);
}

void ZovsGreedyHeuristic126I::cleanup() {
  if (scheduler_) ZovsGreedyListScheduler(scheduler_).clearAllMarks();
}

// ---- goals ----------------------------------------------------------------------------------------

namespace {

// Runs when the search backtracks over the heuristic, and cleans up only if the run was left
// halfway.
class HeuristicBacktrackI final : public ZovKSRGoalI {
public:
  HeuristicBacktrackI(ZovManagerI* m, ZovsHeuristicI* h) : ZovKSRGoalI(m), heuristic_(h) {}
  ZovKSRGoalI* execute() override {
    if (!heuristic_->isDone()) heuristic_->cleanup();
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovsHeuristicBacktrackI"; }

private:
  ZovsHeuristicI* heuristic_;
};

class HeuristicGoalI final : public ZovKSRGoalI {
public:
  HeuristicGoalI(ZovManagerI* m, ZovsHeuristicI* h) : ZovKSRGoalI(m), heuristic_(h) {}
  ZovKSRGoalI* execute() override {
    heuristic_->setDone(false);
    // Registered before run, because a failure inside run never reaches the line that sets the
    // flag; done is then still false and backtracking triggers cleanup.
    manager_->addReversibleGoal(manager_->make<HeuristicBacktrackI>(manager_, heuristic_));
    heuristic_->run();
    heuristic_->setDone(true);
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovsHeuristicGoalI"; }

private:
  ZovsHeuristicI* heuristic_;
};

}  // namespace

// The goals keep a plain pointer to the heuristic, which must therefore outlive them.
ZovKSRGoalI* ZovsMakeHeuristicGoal(ZovsHeuristicI* heuristic) {
  ZovManagerI* m = heuristic->getSolver()->getManager();
  return m->make<HeuristicGoalI>(m, heuristic);
}
