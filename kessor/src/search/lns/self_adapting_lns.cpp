/*
 * Runs a self-adapting large neighbourhood search as a goal of the engine. Execution first builds
 * the portfolio, then tries three branches in turn: an initial search under growing fail limits, a
 * lower-bound computation that ends in a fail, and a loop of steps. Each step spends its effort on
 * a neighbourhood move, a depth-first run or a failure-directed run, chosen from the work booked
 * so far. Sub-searches leave their best solution in the reference solution, which is restored and
 * then stored into the working solution that later moves start from. The incumbent value, the
 * lower bound and the exhausted and finished flags are shared by all phases, and a fail that
 * carries a label ends a whole phase or the search.
 */
#include "zovp/search/lns/self_adapting_lns.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

#include "kiv/env.h"
#include "kiv/objective.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/solution.h"
#include "kiv/variables.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/kernel_goals.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/la/la_codes.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/sequence.h"
#include "zovp/search/default_search.h"
#include "zovp/search/fds/failure_directed_search.h"
#include "zovp/search/fds/fds_lns_step.h"
#include "zovp/search/incumbent_receiver.h"
#include "zovp/search/lns/neighbourhoods.h"
#include "zovp/search/lp_relaxation.h"
#include "zovp/search/rank_search.h"
#include "zovp/search/self_adapting_goals.h"
#include "zovp/solver/parameters.h"

namespace {

// Read each time startImpactSearch tries to create a step. A null maker, or one that returns null,
// leaves the loop with moves and depth-first steps only.
ZovsLNSFailureDirectedMaker failureDirectedMaker = &ZovsMakeFailureDirectedLNSStep;

constexpr std::int64_t NoFailLimit = ZovsFailLimitI::Unlimited;

// Notes a failure caused by a propagation cap: the queue's mark is cleared by the next
// propagation, so the sub-search's monitor keeps it.
class LNSPropagationCapWatch final : public ZovKSRSearchMonitorI {
public:
  explicit LNSPropagationCapWatch(ZovManagerI* m) : manager_(m) {}
  void onFail() override {
    // The mark goes one way, so each sub-search gets a fresh watch; a reused one would report an
    // old cap as its own.
    if (manager_->getPropagationLimitFlag() != 0) hit = true;
  }
  std::uint32_t getHooks() const override { return OnFail; }
  bool hit = false;

private:
  ZovManagerI* manager_;
};

// The goals of the search: a display name and one action.
template <class Action>
ZovKSRGoalI* lnsGoal(ZovManagerI* m, const char* text, Action action) {
  // The action returns the goal to run next, or null when nothing is left to do. It runs when the
  // engine reaches the goal, not when the goal is built, so captured pointers must still be valid
  // then and fields read inside it have their values of that later moment.
  return ZovMakeActionGoal(m, text, action);
}

// Without a label the search resumes at the latest open choice point. A label such as searchLabel_
// instead cuts back to the ZovOrWithLabel that carries it, dropping the alternatives in between.
[[noreturn]] void failQuietly(ZovManagerI* m) { m->failUncounted(nullptr); }

// The constraint as a goal that adds it.
ZovKSRGoalI* addConstraintGoal(ZovManagerI* m, ZovKSRConstraintI* c) {
  return lnsGoal(m, "ZovsAddConstraint", [c](ZovManagerI* mgr) -> ZovKSRGoalI* {
    // A null constraint is accepted and simply makes the goal succeed.
    if (c) mgr->add(c);
    return nullptr;
  });
}

// What a search that adds the constraint at the current node, and is undone, found: a solution, and
// whether a propagation cap cut it short.
struct LNSProbe {
  bool ok;
  bool capped;
};
LNSProbe probeConstraint(ZovManagerI* m, ZovKSRConstraintI* c) {
  // A mark left by earlier propagation would otherwise be read below as a cap hit by this probe.
  m->clearPropagationLimitFlag();
  auto* watch = m->make<LNSPropagationCapWatch>(m);
  ZovKSRSearchI* s = m->startNewSearch(addConstraintGoal(m, c));
  s->addMonitor(watch);
  const bool ok = s->next();
  // Both sources are needed: the watch remembers a cap that ended in a fail, the flag shows one
  // still marked when the search stopped. They are read before restart and end, which may
  // propagate again.
  const bool capped = watch->hit || m->getPropagationLimitFlag() != 0;
  // After a success the engine stands on the probed node, so restart takes the constraint back
  // before the search is closed. After a failure there is nothing left to undo.
  if (ok) s->restart();
  s->end();
  return {ok, capped};
}

// Whether improving on the value fails by propagation alone at the current node, in a search that is
// undone, neither cut short by a propagation cap nor stopped: no better solution exists below it.
bool lnsImprovementRefuted(ZovManagerI* m, const ZovKSRObjective* objective, const ZovKSRObjectiveValue& value) {
  const LNSProbe probe = probeConstraint(m, objective->makeImprovementConstraint(value));
  return !probe.ok && !probe.capped && !m->isAborting();
}

}  // namespace

// Takes effect at the next startImpactSearch; a step that already exists is kept.
void ZovsSetLNSFailureDirectedMaker(ZovsLNSFailureDirectedMaker maker) { failureDirectedMaker = maker; }

// ---- construction ---------------------------------------------------------------------------------

ZovsSelfAdaptingLNSI::ZovsSelfAdaptingLNSI(KivCPI* solver)
    : ZovKSRGoalI(solver->getManager()),
      solver_(solver),
      objective_(solver->getObjective()),
      random_(solver->getManager()->getRandom()),
      caps_(solver->getManager()) {
  // With minimised values, the bound starts below and the incumbent above everything, so the first
  // real value improves on both. Without an objective these three stay unset, which is why their
  // users test objective_ first.
  if (objective_) {
    keep(lowerBound_, objective_->makeMinusInfiniteValue());
    keep(bestValue_, objective_->makeInfiniteValue());
    keep(storedValue_, objective_->makeInfiniteValue());
  }
  timeMeasurement_ = ZovIntParameterValue(solver, ZovParamRestartTimeMeasurement);
  const std::int64_t masterWorkers = solver->getParallelWorkerCount();
  share_ = ZovsDecideFailureDirectedShare(ZovParameterValue(solver, ZovParamFailureDirectedSearchEmphasis),
                                          ZovIntParameterValue(solver, ZovParamFailureDirectedSearch) == 0,
                                          solver->getWorkerNumber(), masterWorkers);
  // Later only dropImpactSearch writes this flag, and it sets it to true, so a failure-directed
  // search that is turned off stays off.
  impactSearchDisabled_ = share_.disabled;
}

ZovsSelfAdaptingLNSI::~ZovsSelfAdaptingLNSI() {
  pool_.reset();
  for (KivSolutionI* s : solutions_) KivSolution(s).end();
}

// Each solution is recorded in solutions_ and ended by the destructor, so callers must not end
// what they get. The handle made here goes out of scope, but its implementation lives on until
// then.
KivSolutionI* ZovsSelfAdaptingLNSI::newSolution() {
  KivSolution s(KivEnv(solver_->getEnv()));
  solutions_.push_back(s.getImpl());
  return s.getImpl();
}

namespace {
// Whether the modelling sequence became an engine sequence.
bool lnsConvertsToSequence(KivCPI* solver, KivIntervalSequenceVarI* sequence) {
  ZovLaObject* object = solver->getLaObject(sequence);
  ZovLaCPConverter* converter = solver->getConverter();
  // Three things can be absent here: the extracted object, the converter and the record. Any of
  // them missing means the sequence has no engine counterpart and must not enter the saved
  // solutions.
  const ZovLaCPConverter::Conversion* record = object && converter ? converter->getConversion(object) : nullptr;
  return record && record->type == ZovLaType_SequenceVar && record->getPointer() != nullptr;
}
}  // namespace

// Answers from the converter's record, so a function that was not extracted, or has no record,
// gives false. Unlike the test for sequences, the type of the record is enough.
bool ZovsConvertsToStateFunction(KivCPI* solver, KivStateFunctionI* function) {
  ZovLaObject* object = solver->getLaObject(function);
  ZovLaCPConverter* converter = solver->getConverter();
  const ZovLaCPConverter::Conversion* record = object && converter ? converter->getConversion(object) : nullptr;
  return record && record->type == ZovLaType_StateFunction;
}

// The modelling objects behind the engine: the state functions and sequences the solver converted, the intervals that
// became engine intervals with the atoms of their searched heights, the integer variables that became decision
// variables, the objective, and the environment's scheduling extractable, whose saved precedences keep the order of the
// intervals on every resource.
void ZovsSelfAdaptingLNSI::fillSolutions() {
  // The fragment solution is only created here; each move fills it, either through its
  // neighbourhood or by copying the working solution.
  workingSolution_ = newSolution();
  fragmentSolution_ = newSolution();
  fullSolution_ = newSolution();
  boundsSolution_ = newSolution();
  referenceSolution_ = newSolution();
  const std::vector<ZovKSRIntVarI*>& decisions = solver_->getDecisionVariables();
  std::vector<KivNumVarI*> intVars;
  std::vector<KivIntervalVarI*> intervals;
  std::vector<KivStateFunctionI*> functions;
  std::vector<KivIntervalSequenceVarI*> sequences;
  KivObjectiveI* objective = nullptr;
  for (KivExtractableI* e : solver_->getModelObjects()) {
    if (auto* interval = dynamic_cast<KivIntervalVarI*>(e)) {
      if (solver_->findEngineInterval(interval)) intervals.push_back(interval);
    } else if (auto* function = dynamic_cast<KivStateFunctionI*>(e)) {
      if (ZovsConvertsToStateFunction(solver_, function)) functions.push_back(function);
    } else if (auto* sequence = dynamic_cast<KivIntervalSequenceVarI*>(e)) {
      if (lnsConvertsToSequence(solver_, sequence)) sequences.push_back(sequence);
    } else if (auto* var = dynamic_cast<KivNumVarI*>(e)) {
      if (!solver_->getLaObject(var)) continue;
      ZovKSRIntVarI* engine = nullptr;
      // Asking for the engine variable can throw for a model variable that has none; such a
      // variable is skipped rather than ending the set-up.
      try {
        engine = solver_->getIntVar(var);
      } catch (const KivException&) {
        engine = nullptr;
      }
      // Only decision variables are saved. Other integer variables are left to follow from
      // propagation when a solution is restored.
      if (engine && std::find(decisions.begin(), decisions.end(), engine) != decisions.end()) intVars.push_back(var);
    } else if (auto* o = dynamic_cast<KivObjectiveI*>(e)) {
      objective = o;
    }
  }
  for (KivSolutionI* s : {fullSolution_, referenceSolution_}) {
    if (objective && objective_) {
      s->addObjective(objective);
      // The objective stays active in the reference solution, which brings back the result of a
      // sub-search. It is inactive in the full solution, from which the working solution is
      // copied, because a move adds its own constraint on the objective.
      if (s == fullSolution_) s->deactivate(objective);
    }
    for (KivIntervalVarI* x : intervals) KivSolution(s).addIntervalVar(KivIntervalVar(x), KivSavedIntervalI::AllParts);
    // The atoms whose heights are searched: moves keep or relax them with their intervals.
    for (KivIntervalVarI* x : intervals)
      if (const ZovRevPtrStack* attached = solver_->findEngineInterval(x)->findAttachedList())
        for (std::int64_t k = 0; k < attached->size(); ++k)
          if (KivExtractableI* atom = ZovsSavedAtomOf(static_cast<const ZovsDemandI*>((*attached)[k])))
            if (!s->findElement(atom)) KivSolution(s).addAtom(KivExtractable(atom), KivSavedIntervalI::AllParts);
  }
  // Copied at this point on purpose: the bounds solution gets the objective, intervals and atoms,
  // but not the integer variables, state functions, sequences and schedule added below.
  boundsSolution_->copy(fullSolution_);
  for (KivSolutionI* s : {fullSolution_, referenceSolution_})
    for (KivNumVarI* v : intVars) s->addIntVar(v);
  // The solution a sub-search reports holds the state functions' segments too, so that restoring it
  // leaves every function settled.
  for (KivStateFunctionI* f : functions)
    KivSolution(referenceSolution_).addStateFunction(KivExtractable(f), ZovsStateSegmentsRestoreBit);
  // Both hold the orders of the sequences; moves restore the arcs between the intervals they keep.
  for (KivSolutionI* s : {fullSolution_, referenceSolution_})
    for (KivIntervalSequenceVarI* q : sequences)
      KivSolution(s).addSequenceVar(KivIntervalSequenceVar(q), KivSavedIntervalI::AllParts);
  if (KivSchedGlobalExtractableI* global = KivSchedGlobalExtractableI::Get(solver_->getModelEnv()))
    if (!intervals.empty()) KivSolution(fullSolution_).addSchedule(KivExtractable(global), KivSavedIntervalI::AllParts);
  // Must come after the last addition, since an element added to the full solution later would be
  // absent from the working solution and so from the moves.
  workingSolution_->copy(fullSolution_);
}

void ZovsSelfAdaptingLNSI::setUp() {
  KivCPI* s = solver_;
  ZovManagerI* m = manager_;
  poolCapacity_ = ZovIntParameterValue(s, ZovParamIntervalSolutionPoolCapacity);
  importListenerSolutions_ = !s->testSearchConfiguration(64);
  leaveAtFirstSolution_ = s->testSearchConfiguration(0x8000);
  fillSolutions();
  // The store's values live on the solve allocator, which ends before the search: moves start
  // from the working solution.
  poolCapacity_ = 1;
  goals_.clear();
  neighbourhoods_.clear();
  buildPortfolio(s);
  // The address serves only as a unique label. makeInitialSearch puts it on its choice point and
  // jump fails with it to leave the initial search.
  initialSearchLabel_ = &goals_;
  // Learns whether demanding a strict improvement pays off: lnsMove draws 0 or 1 from it and
  // rewards the draw after the move.
  improvementLearner_ = KivReinforcementLearner(s, {0, 1}, 0.1, 5.0, 0.1).getImpl();
  std::vector<KivSelfAdaptingI*> hoods(neighbourhoods_.begin(), neighbourhoods_.end());
  // With no neighbourhood the chooser is null; lnsMove then passes a null neighbourhood and the
  // move restores the whole working solution.
  neighbourhoodChooser_ = hoods.empty() ? nullptr : ZovsSelfAdaptingChoice(s, hoods);
  ZovsSchedulerI* scheduler = s->makeScheduler();
  intervalCount_ = scheduler ? scheduler->getNumberOfIntervals() : 0;
  // Size used to scale the propagation caps: 40 decision variables, 100 intervals and 5 sequences
  // give 145. An empty model counts as 1, so the caps are not scaled by zero.
  modelSize_ =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(s->getDecisionVariables().size()) + intervalCount_ +
                                    (scheduler ? scheduler->getRegistry(ZovsSchedulerI::Sequences).size() : 0));
  caps_.setUp(modelSize_, ZovParameterValue(s, ZovParamRestartPropagationLimitFactor));
  // The demon keeps a pointer to caps_, so this search object has to outlive the propagation
  // queue's use of it, and caps_ is set up first.
  m->getQueue()->addThresholdDemon(m->make<ZovsThresholdLimitDemonI>(m, &caps_));
  layer_ = 0;
  failLimitGrowth_ = ZovsLNSFailLimitGrowth(ZovParameterValue(s, ZovParamRestartGrowthFactor));
  // This order matters: startImpactSearch sets the depth-first share to 0 when it gets a step, and
  // a reset after it would turn the interleaved depth-first runs back on.
  resetDepthFirstShare();
  startImpactSearch();
  setUpDone_ = true;
}

void ZovsDefaultSelfAdaptingLNSI::buildPortfolio(KivCPI* solver) {
  // Round to nearest while the portfolio is built; the mode in force comes back however the user's
  // callback ends.
  struct NearestRounding {
    int previous = ZovGetFpuRoundingMode();
    NearestRounding() {
      if (previous != 1) ZovSetFpuRoundingMode(1);
    }
    ~NearestRounding() {
      if (previous != 1) ZovSetFpuRoundingMode(previous);
    }
    NearestRounding(const NearestRounding&) = delete;
    NearestRounding& operator=(const NearestRounding&) = delete;
  } rounding;
  ZovsSchedulerI* scheduler = solver->makeScheduler();
  // Comes before the user's callback and the portfolio, both of which then work with a time net
  // whose components are maintained.
  scheduler->setTimeNetComponentMaintenance(true);
  solver->runSchedulingSearchCallback();
  // Looked up only after the callback has run, because the callback is what may fill the
  // extension. It can be null, hence the tests below.
  const KivCPSchedulingSearchExtensionI* extension = solver->findSchedulingSearchExtension();
  ZovDefaultSearch* ds = solver->getDefaultSearch();
  // The order of insertion is the order in which heuristicIteration tries the heuristics: the
  // user's starting point first, then the built-in ones, then those of the extension.
  if (ds->getStartingPoint()) addHeuristic(std::make_unique<ZovsRestoreStartingPointHeuristicI>(solver));
  if (!solver->testSearchConfiguration(4)) {
    if (solver->testSearchConfiguration(0x1000)) {
      addHeuristic(std::make_unique<ZovsGreedyHeuristic126I>(solver));
    } else {
      addHeuristic(std::make_unique<ZovsSTNHeuristicI>(solver));
      addHeuristic(std::make_unique<ZovsGreedyHeuristicI>(solver));
    }
  }
  if (extension)
    for (ZovsHeuristicI* h : extension->getHeuristics()) heuristics_.push_back(h);
  // Goals of the extension go first and the default strategy follows, so each pass of the initial
  // search tries the user's goals before the built-in ones.
  if (extension) goals_ = extension->getGoals();
  const std::vector<ZovKSRGoalI*> strategy = ds->makeStrategy(true);
  goals_.insert(goals_.end(), strategy.begin(), strategy.end());
  goalChooser_ = ds->makeSelfAdaptingGoal(true);
  // The moves need a goal that can take rewards. When the default search offers none, its first
  // strategy goal is wrapped, so the strategy must not be empty.
  if (!goalChooser_) goalChooser_ = ZovsWrapGoalToSelfAdapting(solver, strategy.front());
  if (extension && !extension->getGoalAlternatives().empty())
    goalChooser_ =
        ZovsSelfAdaptingChoiceOfTwo(solver, ZovSelfAdaptingOr(extension->getGoalAlternatives(), solver), goalChooser_);
  // The goal's address doubles as the label of the whole search. It has to be final before execute
  // builds its tree, since a fail with any other pointer would not find that choice point.
  searchLabel_ = goalChooser_;
  // The ladder lists the fail limits a move may run with; the learner picks one per move and is
  // paid by the reward of that move.
  ladder_ = ZovsLNSFailLimitLadder(scheduler->getNumberOfIntervals(), solver->testSearchConfiguration(0x200));
  failLimitLearner_ = KivReinforcementLearner(solver, ladder_, 0.1, 5.0, 0.1).getImpl();
  // The extension's neighbourhoods replace the list, so the built-in ones must be appended after
  // this line.
  if (extension) neighbourhoods_ = extension->getNeighbourhoods();
  const ZovsLNSPortfolioFacts facts = ZovsLNSReadPortfolioFacts(scheduler);
  for (ZovsLNHoodKind kind : ZovsLNSWrapperKinds(facts))
    neighbourhoods_.push_back(ZovsMakeSelfAdaptingLNHood(solver, kind, facts, random_));
}

ZovKSRGoalI* ZovsMakeDefaultSelfAdaptingLNS(KivCPI* solver) {
  auto* search = new ZovsDefaultSelfAdaptingLNSI(solver);
  // The solver takes ownership, so the goal is not deleted here.
  solver->addOwnedObject(search);
  // The objective filter starts switched off because each kind of step switches it on around its
  // own sub-search and off again afterwards.
  return ZovAnd(ZovDeactivateObjectiveFilter(solver->getManager()), search);
}

// ---- values and work --------------------------------------------------------------------------------

bool ZovsSelfAdaptingLNSI::improves(const ZovKSRObjectiveValue& v, const ZovKSRObjectiveValue& w) const {
  // The engine's isGreater(a, b) is used as "b is greater than a", so with minimised values
  // improves(8, 10) is true and equal values do not improve. The same argument order holds in the
  // lower-bound code.
  return objective_ && objective_->isGreater(v, w);
}

bool ZovsSelfAdaptingLNSI::cannotImprove(const ZovKSRObjectiveValue& w, const ZovKSRObjectiveValue& bound) const {
  // True when even a solution at the bound would not beat the incumbent w, which is the test that
  // lets the search stop as optimal.
  return objective_ && objective_->failsToImprove(bound, w);
}

// Gain per 10000 units of work: going from 100 to 90 with 20000 units gives 10 / 2 = 5. A worse
// value counts as 0, and the floor under the divisor keeps a move with no measured work from
// dividing by zero.
double ZovsSelfAdaptingLNSI::MoveReward(double cur, double now, double work) {
  return std::max(0.0, cur - now) / std::max(work / 10000, 0.000001);
}

// The unit depends on the parameter, so a reading only has meaning as a difference to another one,
// taken through workSince. Mode 3 measures nothing and returns 0.
double ZovsSelfAdaptingLNSI::readWork() const {
  switch (timeMeasurement_) {
    case 0:
      return solver_->getTime();
    case 2:
      return static_cast<double>(manager_->getNumberOfBranches());
    case 3:
      return 0;
    case 4:
      return static_cast<double>(manager_->getQueue()->getStamp()) + std::trunc(manager_->getWork() / 1213);
    default:
      return static_cast<double>(manager_->getQueue()->getStamp());
  }
}

double ZovsSelfAdaptingLNSI::workSince(double reading) const {
  // In mode 3 each measured stretch costs the same 1000, so the split between kinds of step
  // follows their number and not the speed of the machine.
  return timeMeasurement_ == 3 ? 1000.0 : readWork() - reading;
}

// ---- the search goal --------------------------------------------------------------------------------

ZovKSRGoalI* ZovsSelfAdaptingLNSI::execute() {
  ZovManagerI* m = manager_;
  // A replay skips the set-up and all adaptive steps and just runs the first strategy goal.
  if (solver_->isReplaying()) return solver_->getDefaultSearch()->makeStrategy(true).front();
  setUp();
  ZovKSRGoalI* initial = ZovsDFSInitialSolution(this);
  // Backtracking drives the phases. When the initial search fails, the bound is computed; that
  // goal fails too, which undoes its constraints and leads to the loop. A fail with searchLabel_
  // from anywhere inside lands on the closing fail goal and ends the search.
  if (objective_)
    return ZovOrWithLabel(ZovOr(ZovOr(initial, ZovsSelfAdaptingLNSComputeLB(this)),
                                ZovAnd(ZovsRestoreBounds(this), ZovsSelfAdaptingLNSRun(this))),
                          ZovGoalFail(m), searchLabel_);
  // Without an objective there is no bound or loop. Once the initial search is left, the last goal
  // runs again with no fail limit, so further requests can produce more solutions.
  return ZovOrWithLabel(initial, ZovsRerunLastGoal(this), searchLabel_);
}

// The cut is built from bestValue_ as it is now, so callers make it only when the step is about to
// start. The goals around it put the propagation limit on for the posting alone and set the given
// phase afterwards.
ZovKSRGoalI* ZovsSelfAdaptingLNSI::makeCut(std::int32_t phase) {
  ZovManagerI* m = manager_;
  ZovKSRGoalI* cut = objective_
                         ? ZovOrWithLabel(addConstraintGoal(m, objective_->makeImprovementConstraint(bestValue_)),
                                          ZovGoalFail(m), ZovSilentLabel())
                         : ZovGoalTrue(m);
  return ZovAnd3(ZovsBeforeObjectiveCut(this), cut, ZovsAfterObjectiveCut(this, phase));
}

ZovKSRGoalI* ZovsSelfAdaptingLNSI::makeStoreGoal(KivSolutionI* solution) {
  ZovKSRGoalI* store = ZovsDoStoreTMP(solver_, solution);
  return poolCapacity_ > 1 ? ZovAnd(store, ZovsAddInPool(this, solution)) : store;
}

// The iterations are wrapped in goals so that each is built when it is reached and sees the
// solutions found before it. Only the goal part carries initialSearchLabel_; heuristics come
// before it and are left by plain backtracking.
ZovKSRGoalI* ZovsSelfAdaptingLNSI::makeInitialSearch() {
  ZovManagerI* m = manager_;
  ZovKSRGoalI* goals = ZovOrWithLabel(
      lnsGoal(m, "ZovsSearchWithGoal", [this](ZovManagerI*) -> ZovKSRGoalI* { return goalIteration(0); }),
      ZovGoalFail(m), initialSearchLabel_);
  if (heuristics_.empty()) return goals;
  return ZovOr(
      lnsGoal(m, "ZovsSearchWithHeuristic", [this](ZovManagerI*) -> ZovKSRGoalI* { return heuristicIteration(0); }),
      goals);
}

// Runs one heuristic with a fail limit of 1. On success the goal succeeds and the outer search can
// report the solution; backtracking into it, or a failure, moves on to the next heuristic, and
// after the last one to the goals.
ZovKSRGoalI* ZovsSelfAdaptingLNSI::heuristicIteration(std::int64_t i) {
  ZovManagerI* m = manager_;
  setPhase(ZovsLNSPhase::Heuristic);
  ZovKSRGoalI* run =
      ZovAnd3(ZovsSetPropagationLimit(this), ZovsMakeHeuristicGoal(heuristics_[static_cast<std::size_t>(i)]),
              ZovsClearPropagationLimit(this));
  // Once a value is known, the next heuristic has to beat it; before that, or without an
  // objective, there is nothing to cut.
  if (hasSolution() && objective_) run = ZovAnd(makeCut(ZovsLNSPhase::Heuristic), run);
  run = ZovsMinimizeWithSolution(ZovAnd(run, ZovsStoreSolution(this, false)), referenceSolution_, this, 1);
  const std::int64_t next = i + 1;
  if (next == static_cast<std::int64_t>(heuristics_.size())) return run;
  return ZovOr(run, lnsGoal(m, "ZovsSearchIterationWithHeuristic",
                            [this, next](ZovManagerI*) { return heuristicIteration(next); }));
}

// Runs goal i, then lets jump decide whether to stop, then goes on with goal i + 1. With two
// goals, layer 1 runs goals 0 and 1, and index 2 wraps to goal 0 of layer 2 with a larger fail
// limit.
ZovKSRGoalI* ZovsSelfAdaptingLNSI::goalIteration(std::int64_t i) {
  ZovManagerI* m = manager_;
  const auto a = static_cast<std::int64_t>(goals_.size());
  if (i == a) {
    // After more than five full passes without a solution, the failure-directed search gets one
    // run before the next pass. This branch returns before goalIndex_ and layer_ change; the
    // nested call to goalIteration(0) updates them.
    if (impactSearch_ && layer_ > 5 && !hasSolution())
      return ZovOr(
          ZovAnd(ZovsImpactSearchMinimizeWithSolution(this, referenceSolution_), ZovsStoreSolution(this, true)),
          ZovOr(ZovsJump(this),
                lnsGoal(m, "ZovsSearchIterationWithGoal", [this](ZovManagerI*) { return goalIteration(0); })));
    i = 0;
  }
  setPhase(ZovsLNSPhase::InitialGoal);
  goalIndex_ = i;
  if (i == 0) {
    ++layer_;
    growFailLimit();
  }
  ZovKSRGoalI* g = goals_[static_cast<std::size_t>(i)];
  // Kept for ZovsRerunLastGoal, which runs it again without the cut, the propagation limit and the
  // fail limit added below.
  lastGoal_ = g;
  ZovKSRGoalI* run = ZovAnd3(ZovsSetPropagationLimit(this), g, ZovsClearPropagationLimit(this));
  if (hasSolution() && objective_) run = ZovAnd(makeCut(ZovsLNSPhase::InitialGoal), run);
  run = ZovsMinimizeWithSolution(ZovAnd(run, ZovsStoreSolution(this, false)), referenceSolution_, this, failLimit_);
  const std::int64_t next = i + 1;
  return ZovOr(run, ZovOr(ZovsJump(this), lnsGoal(m, "ZovsSearchIterationWithGoal",
                                                  [this, next](ZovManagerI*) { return goalIteration(next); })));
}

// The initial passes and the depth-first steps share this limit, so a depth-first step goes on
// from the size the initial search had reached.
void ZovsSelfAdaptingLNSI::growFailLimit() {
  failLimit_ =
      ZovsLNSGrowFailLimit(failLimit_, ZovIntParameterValue(solver_, ZovParamRestartFailLimit), failLimitGrowth_);
}

// Settled means a full layer began without a newer solution, five layers passed since the first
// one, or ten solutions were found. With the first in layer 2 and the last in layer 3, layer 4
// settles it; if each layer keeps improving, layer 7 does.
bool ZovsSelfAdaptingLNSI::isInitialSearchSettled() const {
  if (!hasSolution()) return false;
  return lastSolutionLayer_ < layer_ || layer_ >= firstSolutionLayer_ + 5 || solutionCount_ > 9;
}

// Ends in a fail on each path; the label decides where the search goes on. An exhausted run ends
// the whole search, a settled one ends the initial search, and a plain fail leads to the next
// goal.
void ZovsSelfAdaptingLNSI::jump() {
  ZovManagerI* m = manager_;
  if (exhausted_) m->failUncounted(searchLabel_);
  if (!hasSolution()) {
    if (importListenerSolutions_) importListenerSolution(true);
    failQuietly(m);
  }
  const auto a = static_cast<std::int64_t>(goals_.size());
  // Leaving waits for the end of a pass: with three goals only index 2 passes the modulo test, so
  // each goal gets its turn in the layer. The max keeps the divisor at 1 or more.
  if (leaveAtFirstSolution_ || ((goalIndex_ + 1) % std::max<std::int64_t>(a, 1) == 0 && isInitialSearchSettled()))
    m->failUncounted(initialSearchLabel_);
  failQuietly(m);
}

namespace {
// The incumbent a parallel worker hands in.
struct LNSIncumbent final : ZovIncumbentReceiverI {
  std::vector<std::int64_t> intervals, values;
  std::vector<double> objective;
  // Set only by acceptIncumbent, so interval values that arrive alone do not count as an
  // incumbent.
  bool received = false;
  void acceptIntervals(const std::vector<std::int64_t>& words) override { intervals = words; }
  void acceptIncumbent(const std::vector<std::int64_t>& v, const std::vector<double>& o) override {
    values = v;
    objective = o;
    received = true;
  }
};
}  // namespace

// With install the values become the working solution; without it only the objective value is
// taken over, as a stronger cut. Returns false, leaving the fields untouched, when nothing was
// sent or the offer is not better.
bool ZovsSelfAdaptingLNSI::importListenerSolution(bool install) {
  LNSIncumbent in;
  if (!solver_->notifyListener(&in) || !in.received) return false;
  ZovKSRObjectiveValue value;
  if (objective_) {
    // A value with another number of criteria cannot be compared, so it is refused before any
    // element is read.
    if (static_cast<std::int64_t>(in.objective.size()) != objective_->getCount()) return false;
    value = objective_->makeInfiniteValue();
    for (std::int64_t i = 0; i < value.getCount(); ++i) value[i] = in.objective[static_cast<std::size_t>(i)];
    if (hasSolution() && !improves(value, bestValue_)) return false;
  } else if (hasSolution()) {
    return false;
  }
  if (install) {
    // The incumbent's values, completed by the default search's strategy, become the working
    // solution; the engine comes back to this node.
    ZovManagerI* m = manager_;
    KivCPI* s = solver_;
    // The lambda may refer to the local incumbent because the solve below runs it before this
    // method returns.
    ZovKSRGoalI* restore = lnsGoal(m, "ZovsRestoreIncumbent", [s, &in](ZovManagerI* mgr) -> ZovKSRGoalI* {
      ZovPropagationQueue* q = mgr->getQueue();
      // Propagation waits until all values are set; otherwise the first ones could prune against a
      // half-restored assignment.
      q->freeze();
      const std::vector<ZovKSRIntVarI*>& vars = s->getDecisionVariables();
      for (std::size_t i = 0; i < vars.size() && i < in.values.size(); ++i) vars[i]->setValue(in.values[i]);
      if (ZovsSchedulerI* scheduler = s->makeScheduler()) scheduler->restoreIntervalValues(in.intervals);
      q->unfreeze();
      return nullptr;
    });
    // The storing goal runs at the leaf, before the engine backtracks, which is how the solution
    // gets out of the sub-search. If the values do not lead to a solution, the method returns
    // before any counter or bound has changed.
    if (!m->solve(
            ZovAnd3(restore, s->getDefaultSearch()->makeStrategy(true).front(), ZovsDoStoreTMP(s, workingSolution_)),
            true))
      return false;
    const std::int64_t n = std::max<std::int64_t>(layer_, 1);
    if (solutionCount_ == 0) firstSolutionLayer_ = n;
    lastSolutionLayer_ = n;
    ++solutionCount_;
  }
  if (objective_) keep(bestValue_, value);
  if (impactSearch_)
    impactSearchBoundPending_ = true;
  else if (!impactSearchDisabled_)
    impactSearchStartPending_ = true;
  return true;
}

// Only flags the work. The loop's entry performs it when the next iteration starts, back at the
// loop's node.
void ZovsSelfAdaptingLNSI::noteImprovement() {
  if (impactSearch_) {
    raiseImpactSearchCredit(5);
    impactSearchBoundPending_ = true;
  } else if (!impactSearchDisabled_) {
    impactSearchStartPending_ = true;
  }
}

void ZovsSelfAdaptingLNSI::storeSolution(bool byFailureDirectedSearch) {
  workingSolution_->store(solver_);
  if (objective_) {
    // This goal runs before the objective is fixed, so its two ends may differ: the upper end
    // becomes the value to beat, the lower end is what later moves are measured against.
    keep(bestValue_, objective_->getUpperBounds());
    keep(storedValue_, objective_->getLowerBounds());
    if (poolCapacity_ > 1) pool_->add(workingSolution_);
  }
  // Heuristics run while layer_ is still 0; their solutions are booked under layer 1 so that the
  // settling test compares like with like.
  const std::int64_t n = std::max<std::int64_t>(layer_, 1);
  if (solutionCount_ == 0) firstSolutionLayer_ = n;
  lastSolutionLayer_ = n;
  ++solutionCount_;
  if (impactSearch_) {
    // A solution found by the failure-directed search itself neither delays its next step nor asks
    // for a new bound.
    if (!byFailureDirectedSearch) {
      raiseImpactSearchCredit(5);
      impactSearchBoundPending_ = true;
    }
  } else if (!impactSearchDisabled_) {
    impactSearchStartPending_ = true;
  }
}

// ---- lower bound ----------------------------------------------------------------------------------

// A better bound is kept here and shared: the solver's objective bound (its master's, for a
// worker) takes its first criterion when that is larger.
void ZovsSelfAdaptingLNSI::raiseLowerBound(const ZovKSRObjectiveValue& v) {
  if (!objective_ || !objective_->isGreater(lowerBound_, v)) return;
  keep(lowerBound_, v);
  // The shared holder takes a single number, so of a multi-criteria bound only the leading
  // criterion is passed on.
  if (v.getCount() > 0) solver_->getSharedBoundHolder()->raiseLowBound(v[0]);
}

// The LP temporal relaxation bounds a single or lexicographic objective from below on its first
// criterion; an infeasible relaxation leaves nothing to improve.
void ZovsSelfAdaptingLNSI::raiseLowerBoundByRelaxation() {
  const std::uint32_t kind = objective_->getKind();
  if (kind != ZovKSRObjective::Simple && kind != ZovKSRObjective::StaticLex) return;
  // Skips the relaxation when the bound has already reached the incumbent, as a higher bound could
  // add nothing.
  if (!objective_->isGreater(lowerBound_, bestValue_) || solver_->getTemporalRelaxationLevel() <= 1) return;
  ZovsSchedulerI* scheduler = solver_->makeScheduler();
  KivsLPTemporalRelaxationI* relaxation = scheduler ? ZovsGetTemporalRelaxation(scheduler, true) : nullptr;
  if (!relaxation || relaxation->isLimitReached()) return;
  const std::int64_t status = relaxation->update(scheduler, nullptr, 0, 0);
  if (status == 0) {
    if (!relaxation->hasObjectiveValue()) return;
    // Values are kept in minimised form, so the relaxed value of a maximised objective changes
    // sign: 120 becomes a lower bound of -120.
    const double x = objective_->getSense() == -1 ? -relaxation->getObjective() : relaxation->getObjective();
    raiseLowerBound(objective_->makeLeadingValue(x, lowerBound_));
  } else if (status == 1) {
    // An infinite bound makes cannotImprove true for the incumbent, so computeLowerBound ends the
    // search right after.
    lowerBound_.setInfinite();
  }
}

void ZovsSelfAdaptingLNSI::computeLowerBound() {
  ZovManagerI* m = manager_;
  if (!objective_) return;
  setPhase(ZovsLNSPhase::LowerBound);
  const ZovKSRObjectiveValue u0 = objective_->getUpperBounds();
  const ZovKSRObjectiveValue l0 = objective_->getLowerBounds();
  // A negative effort takes the bound propagation already gives at this node and skips bisection
  // and relaxation.
  if (ZovParameterValue(solver_, ZovParamLowerBoundEffort) < 0) {
    raiseLowerBound(l0);
  } else {
    // The bounds with the incumbent's value as an upper bound.
    ZovPropagationQueue* q = m->getQueue();
    q->freeze();
    m->add(objective_->makeUpperBoundConstraint(bestValue_));
    q->unfreeze();
    // The tightened domains are saved because this branch is about to fail and lose them;
    // restoreBounds puts them back for the loop.
    boundsSolution_->store(solver_);
    boundsStored_ = true;
    // A fail that leaves this goal (a stop seen while the relaxation below propagates) skips the
    // destructors of its frame: the bisection's values come from the engine's allocator, which
    // takes them back with the engine, and are given up before the relaxation runs.
    {
      ZovKSRObjectiveValue lo = l0;
      ZovKSRObjectiveValue hi(bestValue_, objective_->getDefaultAllocator());
      // Bisects on what propagation can refute. With lo 0 and hi 100 it probes "at most 50": a
      // refutation moves lo just past 50, otherwise hi becomes 50. Everything below lo has been
      // refuted, so lo is a valid bound even if the 33 rounds end before the two meet.
      for (int round = 0; round < 33 && objective_->isGreater(lo, hi); ++round) {
        ZovKSRObjectiveValue mid = objective_->combineValues(lo, hi, false);
        applyPropagationLimit();
        const LNSProbe probe = probeConstraint(m, objective_->makeUpperBoundConstraint(mid));
        liftPropagationLimit();
        // A probe stopped by an abort says nothing about the model, so it must not move either
        // end.
        if (m->isAborting()) break;
        // A capped probe counts as feasible: propagation that was cut short has refuted nothing,
        // and raising lo on it could skip real solutions.
        if (probe.ok || probe.capped)
          hi = mid;
        else
          lo = objective_->nextValue(mid);
      }
      raiseLowerBound(lo);
    }
    raiseLowerBoundByRelaxation();
  }
  (void)u0;
  if (ZovDefaultSearch* ds = solver_->getDefaultSearch()) ds->setBestObjective(lowerBound_);
  // When the bound meets the incumbent, for example both 100, optimality is proved and the label
  // skips the loop altogether.
  if (cannotImprove(bestValue_, lowerBound_)) {
    finished_ = true;
    m->failUncounted(searchLabel_);
  }
}

void ZovsSelfAdaptingLNSI::restoreBounds() {
  ZovManagerI* m = manager_;
  setPhase(ZovsLNSPhase::RestoreBounds);
  // Bounds never stored (no lower-bound run) hold nothing to restore.
  if (boundsStored_) {
    ZovPropagationQueue* q = m->getQueue();
    q->freeze();
    boundsSolution_->restore(solver_);
    q->unfreeze();
  }
  // Stores the working solution again as the engine sees it after restoring and propagating it;
  // the sub-search is then undone. If the restore fails, the store is not reached and the old
  // content stays.
  m->solve(ZovsRestoreAndStoreWithPOS(solver_, workingSolution_, workingSolution_), true);
}

// ---- the loop ---------------------------------------------------------------------------------------

void ZovsSelfAdaptingLNSI::runLoopEntry() {
  // The loop improves an existing solution and cannot start without one.
  if (!hasSolution()) failQuietly(manager_);
  if (impactSearchDisabled_) return;
  if (impactSearchStartPending_) {
    // A newly made search is built with the cut from the current incumbent, so a pending bound
    // update is settled along with the start.
    startImpactSearch();
    impactSearchStartPending_ = impactSearchBoundPending_ = false;
  } else if (impactSearchBoundPending_) {
    updateImpactSearchBound();
    impactSearchBoundPending_ = false;
  }
}

// Picks the kind of step by booked work and returns true when there is a solution to report; false
// makes the loop try again.
bool ZovsSelfAdaptingLNSI::step() {
  ++stepCount_;
  // Runs depth-first when its share is behind, counting the expected cost of the next run. With
  // share 0.05, 1000 units of moves and 10 units over 100 fails so far, a limit of 200 gives 0.95
  // * 3 * 10 = 28.5, and 50 is more, so it runs. A share of 0 does not pass the test.
  if (depthFirstShare_ * lnsTime_ >
      (1 - depthFirstShare_) * static_cast<double>(failLimit_ / std::max<std::int64_t>(depthFirstFails_, 1) + 1) *
          depthFirstTime_)
    return depthFirstStep();
  if (impactSearch_) {
    const double k = impactSearchTime_;
    // Expected total after one more run: past time plus the fail limit at the average cost of a
    // fail. With 200 units over 50 fails and a limit of 100, that is 200 + 400 = 600. At share
    // 0.5, 1000 units of moves and no credit, 500 >= 300 starts the step, which gets the 400 as
    // its time credit.
    const double mm = k + static_cast<double>(impactSearch_->getFailLimit()) * k /
                              static_cast<double>(std::max<std::int64_t>(impactSearchFails_, 1));
    const double q = share_.share;
    if (q * lnsTime_ >= (1 - q) * (static_cast<double>(impactSearchCredit_) + mm)) return impactSearchStep(mm - k);
  }
  return lnsMove();
}

// One move: draw a neighbourhood, a fail limit and the kind of objective constraint, search the
// fragment, then pay the learners by gain per work. Returns true only for a solution that counts
// as an improvement.
bool ZovsSelfAdaptingLNSI::lnsMove() {
  ZovManagerI* m = manager_;
  ++moveCount_;
  ZovsSimpleLNHoodI* hood = neighbourhoodChooser_ ? ZovsPickNeighbourhood(neighbourhoodChooser_) : nullptr;
  const int rounding = ZovGetFpuRoundingMode();
  if (rounding != 1) ZovSetFpuRoundingMode(1);
  const auto limit = static_cast<std::int64_t>(failLimitLearner_->next());
  // Done before the incumbent is read below, so this move already starts from a solution another
  // worker has handed in.
  if (poolCapacity_ <= 1) importListenerSolution(true);
  ZovKSRObjectiveValue cur = bestValue_;
  if (poolCapacity_ > 1 && pool_->getSize() > 0)
    cur = random_->nextDouble() <= 0.8 ? pool_->pickNearBest(workingSolution_) : pool_->pickAny(workingSolution_);
  ZovKSRGoalI* sub = ZovsMinimizeWithSolution(goalChooser_->makeGoal(), referenceSolution_, this, limit);
  ZovKSRConstraintI* constraint = nullptr;
  if (objective_ && improvementLearner_->next() >= 0.5) {
    // A random part of the tolerances is demanded as improvement: with r = 0.5 and a relative
    // tolerance of 0.0001, the constraint asks for 0.00005.
    const double r = random_->nextDouble();
    constraint = objective_->makeImprovingConstraint(cur, r * objective_->getRelativeTolerance(),
                                                     r * objective_->getAbsoluteTolerance());
  }
  // The test above does not draw without an objective, so the draw is made here; the reward at the
  // end then belongs to a draw of this move.
  if (!objective_) improvementLearner_->next();
  if (constraint && impactSearch_ && !impactSearch_->isIncomplete()) sub = ZovAnd(ZovsTurnOnNoGoods(solver_), sub);
  // Without the strict demand the move may return an equal value, which lets the search drift
  // along a plateau instead of failing.
  if (!constraint && objective_) constraint = objective_->makeUpperBoundConstraint(cur);
  if (rounding != 1) ZovSetFpuRoundingMode(rounding);
  ZovKSRGoalI* move = ZovAnd3(ZovActivateObjectiveFilter(m), ZovsSingleMove(this, hood, sub, constraint),
                              ZovDeactivateObjectiveFilter(m));
  const double w0 = readWork();
  // With false the engine stays on the solution found, so the objective can be read below and the
  // loop's leaf can report it.
  const bool solved = m->solve(move, false);
  const double d = workSince(w0);
  lnsTime_ += d;
  double t = 0;
  bool improving = false;
  if (solved) {
    const ZovKSRObjectiveValue now = objective_ ? objective_->getUpperBounds() : ZovKSRObjectiveValue();
    if (objective_) {
      if (objective_->getCount() == 1)
        t = MoveReward(cur[0], now[0], d);
      else
        t = improves(now, cur) ? 1 / std::max(d / 10000, 0.000001) : 0;
      if (improves(now, bestValue_)) {
        keep(bestValue_, now);
        // Two thresholds apply when the objective is known only as a range. If the best is 10 with
        // stored lower end 9, a value of 9.5 tightens the best but is not an improvement to
        // report; 8.5 is both.
        if (improves(now, storedValue_)) {
          keep(storedValue_, objective_->getLowerBounds());
          improving = true;
        }
      }
    } else {
      improving = true;
    }
    ++solutionCount_;
    if (cannotImprove(bestValue_, lowerBound_)) {
      finished_ = true;
      return true;
    }
    if (improving) noteImprovement();
  }
  // Failed moves reach this point too, with a reward of 0, so choices that waste work lose weight
  // in all the learners.
  goalChooser_->notify(t, 0);
  if (neighbourhoodChooser_) neighbourhoodChooser_->notify(t, 0);
  improvementLearner_->reward(t);
  failLimitLearner_->reward(t);
  return improving;
}

// Searches the whole problem below the objective cut with the default strategy, under the shared
// fail limit. The limit grows after each run that does not finish, so repeated runs get ever
// closer to a full proof.
bool ZovsSelfAdaptingLNSI::depthFirstStep() {
  ZovManagerI* m = manager_;
  ++depthFirstSteps_;
  // A stale mark of an earlier sub-search must not read as this step's proof.
  exhausted_ = false;
  // The default search's strategy goal (its main goal would start this search again).
  ZovKSRGoalI* goal = ZovAnd(solver_->getDefaultSearch()->makeStrategy(true).front(), makeStoreGoal(workingSolution_));
  ZovKSRGoalI* run =
      ZovAnd4(ZovActivateObjectiveFilter(m), makeCut(ZovsLNSPhase::DepthFirst),
              ZovsMinimizeWithSolution(goal, referenceSolution_, this, failLimit_), ZovDeactivateObjectiveFilter(m));
  const double w0 = readWork();
  const std::int64_t f0 = m->getNumberOfFails();
  setPhase(ZovsLNSPhase::DepthFirst);
  const bool solved = m->solve(run, false);
  // Booked for failed runs as well, since step derives the cost of the next run from time per
  // fail.
  depthFirstFails_ += m->getNumberOfFails() - f0;
  depthFirstTime_ += workSince(w0);
  if (solved) {
    if (objective_) keep(bestValue_, objective_->getUpperBounds());
    ++solutionCount_;
    // A run that searched its whole tree returned the best solution below the cut, so this one is
    // optimal and still has to be reported before the search ends.
    if (exhausted_ || cannotImprove(bestValue_, lowerBound_)) {
      finished_ = true;
      return true;
    }
    noteImprovement();
  } else if (exhausted_) {
    finished_ = true;
    // The whole tree holds nothing better than the incumbent. It was reported earlier, so the
    // search can end without another leaf.
    m->failUncounted(searchLabel_);
  }
  growFailLimit();
  return solved;
}

bool ZovsSelfAdaptingLNSI::impactSearchStep(double credit) {
  ZovManagerI* m = manager_;
  exhausted_ = false;
  // Only the value is taken over, which tightens the cut of this run; the working solution stays
  // the one found here.
  if ((emphasisApplied_ && share_.share >= 0.5) || impactSearch_->getFailLimit() > 4999) importListenerSolution(false);
  if (!emphasisApplied_ && ZovParameterValue(solver_, ZovParamFailureDirectedSearchEmphasis) != -1) {
    emphasisApplied_ = true;
    // Counts as time already used, so the failure-directed search starts level instead of catching
    // up on all past moves. With share 0.75 and 1000 units of moves that is 3 * 1000 = 3000; a
    // share of 1 would divide by zero and gets 0.
    impactSearchCredit_ =
        share_.share != 1 ? static_cast<std::int64_t>(std::floor(share_.share / (1 - share_.share) * lnsTime_)) : 0;
  }
  ZovsLNSFailureDirectedStepI* f = impactSearch_;
  f->setTimeCredit(credit);
  exchangeWorkerNoGoods();
  ZovKSRGoalI* cut = objective_
                         ? ZovOrWithLabel(addConstraintGoal(m, objective_->makeImprovementConstraint(bestValue_)),
                                          ZovGoalFail(m), ZovSilentLabel())
                         : ZovGoalTrue(m);
  bool cutHeld = false;
  // Reached only if the cut was posted without a fail, which tells a cut that failed at once from
  // a run that started and found nothing.
  cut = ZovAnd(cut, lnsGoal(m, "ZovsCutHeld", [&cutHeld](ZovManagerI*) -> ZovKSRGoalI* {
                 cutHeld = true;
                 return nullptr;
               }));
  ZovKSRGoalI* run =
      ZovAnd5(ZovActivateObjectiveFilter(m), cut, ZovsImpactSearchMinimizeWithSolution(this, referenceSolution_),
              makeStoreGoal(workingSolution_), ZovDeactivateObjectiveFilter(m));
  const bool solved = m->solve(run, false);
  // A cut that fails before the run starts leaves nothing for the failure-directed search to
  // exhaust: when the improvement fails by itself at the loop node (not by a better bound of another
  // worker that the objective filter posts), the incumbent is optimal.
  if (!solved && !cutHeld && objective_ && !m->isAborting()) {
    const ZovKSRObjectiveValue* shared = m->getCurrentSearch()->getExternalBound();
    // The objective filter may post a better value from another worker. If that is what failed,
    // our incumbent is not proved optimal, so the conclusion is drawn only when no such value
    // exists and the improvement alone is refuted.
    if ((!shared || !objective_->isGreater(*shared, bestValue_)) && lnsImprovementRefuted(m, objective_, bestValue_)) {
      raiseLowerBound(bestValue_);
      finished_ = true;
      m->failUncounted(searchLabel_);
    }
  }
  // A ratio below 1 delays the next run: at 0.25 the credit is raised with a factor of 4.
  if (impactSearch_ && impactSearch_->getSpeedRatio() < 1) raiseImpactSearchCredit(1 / impactSearch_->getSpeedRatio());
  const bool proves = impactSearch_ && !impactSearch_->isIncomplete();
  if (solved) {
    if (objective_) keep(bestValue_, objective_->getUpperBounds());
    ++solutionCount_;
    if (cannotImprove(bestValue_, lowerBound_) || (exhausted_ && proves)) {
      finished_ = true;
      return true;
    }
    if (!impactSearch_ && !impactSearchDisabled_) impactSearchStartPending_ = true;
  }
  if (exhausted_) {
    if (proves) {
      finished_ = true;
      m->failUncounted(searchLabel_);
    }
    // Exhausting an incomplete search proves nothing, and running it again would not either, so it
    // is dropped and the depth-first steps can take over the proof.
    dropImpactSearch();
  }
  return solved;
}

// In a worker of a parallel search the failure-directed search sends the no-goods it records
// through the sender the parallel search installed on the scheduler, and takes in, before each of
// its steps, those the other workers sent (the scheduler's message list, filled from the master's
// thread).
void ZovsSelfAdaptingLNSI::exchangeWorkerNoGoods() {
  ZovsSchedulerI* scheduler = solver_->makeScheduler();
  // Only a worker's scheduler has a sender.
  auto* search = scheduler && scheduler->getNoGoodSender()
                     ? static_cast<ZovsImpactSearchI*>(scheduler->getImpactSearch())
                     : nullptr;
  if (!search) return;
  search->setNoGoodSender(scheduler->getNoGoodSender(), scheduler->getNoGoodSenderData());
  for (std::int64_t* node = scheduler->takeNoGoodMessages(); node;) {
    // Read before the node is freed, since the link is part of the message.
    std::int64_t* next = ZovsSchedulerI::nextNoGoodMessage(node);
    search->addReceivedNoGood(node);
    ZovsSchedulerI::freeNoGoodMessage(node);
    node = next;
  }
}

void ZovsSelfAdaptingLNSI::dropImpactSearch() {
  impactSearch_ = nullptr;
  // Set before the share is reset, because resetDepthFirstShare reads the flag to decide whether
  // depth-first steps must carry the proof.
  impactSearchDisabled_ = true;
  resetDepthFirstShare();
}

// Does nothing if a step exists, the search is disabled or no maker is set, so it may be called at
// each chance.
void ZovsSelfAdaptingLNSI::startImpactSearch() {
  if (impactSearch_ || impactSearchDisabled_ || !failureDirectedMaker) return;
  ZovKSRConstraintI* cut = objective_ && hasSolution() ? objective_->makeImprovementConstraint(bestValue_) : nullptr;
  impactSearch_ = failureDirectedMaker(solver_, cut);
  if (!impactSearch_) return;
  // The failure-directed search now takes care of completeness, so the interleaved depth-first
  // runs get no share of the time.
  depthFirstShare_ = 0;
  impactSearchBoundPending_ = false;
  impactSearchCredit_ =
      share_.share != 1 ? static_cast<std::int64_t>(std::floor(share_.share / (1 - share_.share) * lnsTime_)) : 0;
}

// In restart mode the search is asked to restart; otherwise the new improvement constraint is
// handed to it directly.
void ZovsSelfAdaptingLNSI::updateImpactSearchBound() {
  if (!impactSearch_) return;
  if (impactSearch_->isInRestartMode()) {
    impactSearch_->requestRestart();
  } else if (objective_) {
    impactSearch_->setObjectiveCut(objective_->makeImprovementConstraint(bestValue_));
  }
}

// Credit counts as time used, so raising it holds back the next failure-directed step and gives
// moves more room. With x = 5, a limit of 100, 2 units per fail, share 0.5, 1000 units of moves
// and 300 spent here, it becomes 1000 + 1000 - 300 = 1700. The step then waits until moves reach
// 1700 + 300 + 200 = 2200 units.
void ZovsSelfAdaptingLNSI::raiseImpactSearchCredit(double x) {
  if (emphasisApplied_ || !impactSearch_ || share_.share >= 1) return;
  const double a = static_cast<double>(impactSearch_->usesRestartFailLimit()
                                           ? ZovIntParameterValue(solver_, ZovParamRestartFailLimit)
                                           : impactSearch_->getFailLimit());
  const double q = share_.share / (1 - share_.share);
  const auto credit = static_cast<std::int64_t>(
      std::trunc(x * a * (impactSearchTime_ / static_cast<double>(std::max<std::int64_t>(impactSearchFails_, 1))) * q +
                 q * lnsTime_ - impactSearchTime_));
  // Taking the maximum means a later call with a smaller factor cannot bring the next step
  // forward.
  impactSearchCredit_ = std::max(impactSearchCredit_, credit);
}

// Without a failure-directed search (turned off or dropped) the interleaved depth-first steps are the
// only complete search left once the initial search has settled: on the sole or first worker they
// keep a share of the time (at least that of the default proof emphasis), else a model whose initial
// search settled before it was exhausted was searched by moves without end.
void ZovsSelfAdaptingLNSI::resetDepthFirstShare() {
  const double emphasis = ZovParameterValue(solver_, ZovParamRestartProofEmphasis);
  depthFirstShare_ =
      ZovIntParameterValue(solver_, ZovParamSchedulingInterleavedDepthFirst) == 1 ? std::pow(emphasis, 2.488) : 0;
  if (impactSearchDisabled_ && solver_->getWorkerNumber() <= 1)
    depthFirstShare_ = std::max(depthFirstShare_, std::pow(0.3, 2.488));
}

// ---- goals ------------------------------------------------------------------------------------------

namespace {

// The run of the loop: each execution starts the next step, and itself again when that fails.
class SelfAdaptingLNSRunI final : public ZovKSRGoalI {
public:
  // The alternative of the step is this same goal, so one object serves all iterations. The loop
  // ends only through a fail with a label or when the outer search asks for no more solutions.
  SelfAdaptingLNSRunI(ZovManagerI* m, ZovsSelfAdaptingLNSI* search)
      : ZovKSRGoalI(m), loop_(ZovOr(ZovsSelfAdaptingLNSStep(search), this)), search_(search) {}
  ZovKSRGoalI* execute() override {
    search_->runLoopEntry();
    return loop_;
  }

protected:
  const char* getClassText() const override { return "ZovsSelfAdaptingLNSRun"; }

private:
  ZovKSRGoalI* loop_;
  ZovsSelfAdaptingLNSI* search_;
};

// Runs a goal in a sub-search, every solution (one without objective), and answers whether one was
// found and whether the run was cut short (its fail limit, a propagation cap, or a stop).
struct LNSSubSearchRun {
  bool found = false;
  bool interrupted = false;
};

// With an objective the filter makes each further solution better, so the loop runs until it fails
// and the last one stored is the best. The goal must store its solutions itself, as nothing of the
// search remains in the engine afterwards.
LNSSubSearchRun runSubSearch(ZovManagerI* m, const ZovKSRObjective* objective, ZovKSRGoalI* goal,
                             const ZovsFailLimitI* limit) {
  LNSSubSearchRun r;
  auto* watch = m->make<LNSPropagationCapWatch>(m);
  m->clearPropagationLimitFlag();
  ZovKSRSearchI* s = m->startNewSearch(goal);
  s->addMonitor(watch);
  if (objective) s->addObjectiveFilter(const_cast<ZovKSRObjective*>(objective));
  if (objective) {
    while (s->next()) r.found = true;
  } else {
    r.found = s->next();
  }
  r.interrupted = (limit && limit->wasReached()) || watch->hit || m->getPropagationLimitFlag() != 0 || m->isAborting();
  // Only the case without an objective stops on a solution and needs undoing; the loop above ends
  // on a failure, already back at the start.
  if (r.found && !objective) s->restart();
  s->end();
  return r;
}

// Restores the solution in a sub-search that keeps it: the engine then stands on it.
bool restoreKept(ZovManagerI* m, KivCPI* solver, KivSolutionI* solution) {
  ZovKSRSearchI* s = m->startNewSearch(ZovsDoRestore(solver, solution));
  const std::int64_t saved = s->setRevValue(0);
  // There is no restart before end, unlike in the probes: that is what leaves the engine on the
  // restored solution. The changed setting is put back in between, whether or not the restore
  // worked.
  const bool ok = s->next();
  s->setRevValue(saved);
  s->end();
  return ok;
}

// Finds the best solution of a goal within a fail limit, then leaves the engine standing on it;
// the goal fails if there is none. The exhausted flag tells callers whether the tree was searched
// to its end.
class MinimizeWithSolutionI final : public ZovKSRGoalI {
public:
  MinimizeWithSolutionI(ZovManagerI* m, ZovKSRGoalI* goal, KivSolutionI* solution, ZovsSelfAdaptingLNSI* search,
                        std::int64_t failLimit)
      : ZovKSRGoalI(m), goal_(goal), solution_(solution), search_(search), failLimit_(failLimit) {}
  ZovKSRGoalI* execute() override {
    ZovManagerI* m = manager_;
    KivCPI* solver = search_->getSolver();
    search_->setExhausted(false);
    m->clearPropagationLimitFlag();
    ZovsFailLimitI* limit = nullptr;
    // Values below the unlimited mark get a limit object, raised to at least 1 so that a zero
    // limit still lets the goal start.
    if (failLimit_ <= NoFailLimit - 1) {
      limit = m->make<ZovsFailLimitI>(m, std::max<std::int64_t>(failLimit_, 1));
      goal_ = ZovLimitSearch(goal_, limit);
    }
    // The objective is fixed before storing, so the saved solution holds one value rather than a
    // range.
    ZovKSRGoalI* sub = ZovAnd(ZovAnd(goal_, ZovsFixObjective(solver)), ZovsDoStore(solver, solution_));
    const LNSSubSearchRun run = runSubSearch(m, search_->getObjective(), sub, limit);
    if (!run.found && !run.interrupted) search_->setExhausted(true);
    if (run.found) {
      search_->setPhase(ZovsLNSPhase::RestoreBest);
      if (restoreKept(m, solver, solution_)) {
        // The run went to its end, so the solution now restored is the best of the tree. Without
        // an objective the first solution is enough for this.
        if (!run.interrupted) search_->setExhausted(true);
        return nullptr;
      }
    }
    m->failUncounted(nullptr);
  }
  ZovsFailLimitI* lastLimit = nullptr;

protected:
  const char* getClassText() const override { return "ZovsMinimizeWithSolution"; }

private:
  ZovKSRGoalI* goal_;
  KivSolutionI* solution_;
  ZovsSelfAdaptingLNSI* search_;
  std::int64_t failLimit_;
};

// Performs one move: builds the fragment, restores it, adds the objective constraint, then returns
// the search goal followed by a store into the working solution.
class SingleMoveI final : public ZovKSRGoalI {
public:
  SingleMoveI(ZovManagerI* m, ZovsSelfAdaptingLNSI* search, ZovsSimpleLNHoodI* hood, ZovKSRGoalI* goal,
              ZovKSRConstraintI* constraint)
      : ZovKSRGoalI(m), search_(search), hood_(hood), goal_(goal), constraint_(constraint) {}
  ZovKSRGoalI* execute() override {
    ZovManagerI* m = manager_;
    KivCPI* solver = search_->getSolver();
    search_->setPhase(ZovsLNSPhase::MoveStart);
    KivSolutionI* fragment = search_->getFragmentSolution();
    if (hood_) {
      hood_->apply(solver, search_->getWorkingSolution(), fragment);
    } else {
      fragment->copy(search_->getWorkingSolution());
    }
    search_->setPhase(ZovsLNSPhase::MoveRestore);
    ZovPropagationQueue* q = m->getQueue();
    // The fragment's parts are restored together and propagated once at unfreeze, so a conflict is
    // judged on the whole fragment.
    q->freeze();
    fragment->restore(solver);
    q->unfreeze();
    search_->setPhase(ZovsLNSPhase::ObjectiveCut);
    // The limit covers the propagation of the constraint alone; the search that follows sets and
    // clears its own.
    search_->applyPropagationLimit();
    if (search_->getObjective() && constraint_) m->add(constraint_);
    search_->liftPropagationLimit();
    search_->setPhase(ZovsLNSPhase::MoveSearch);
    ZovKSRGoalI* store = ZovsDoStoreTMP(solver, search_->getWorkingSolution());
    if (search_->getPoolCapacity() > 1) store = ZovAnd(store, ZovsAddInPool(search_, search_->getWorkingSolution()));
    goal_ = ZovAnd(ZovAnd(ZovsSetPropagationLimit(search_), goal_), ZovsClearPropagationLimit(search_));
    // The store comes last because the sub-search has by then put the engine on its best solution.
    // A move that finds nothing does not reach it, so the working solution is unchanged.
    return ZovAnd(goal_, store);
  }

protected:
  const char* getClassText() const override { return "ZovsSingleMove"; }

private:
  ZovsSelfAdaptingLNSI* search_;
  ZovsSimpleLNHoodI* hood_;
  ZovKSRGoalI* goal_;
  ZovKSRConstraintI* constraint_;
};

}  // namespace

// Counterpart of the goal above for the failure-directed search, whose own limit ends the run. It
// also books the time and fails from which step plans the next one.
class ZovsImpactSearchMinimizeWithSolutionI final : public ZovKSRGoalI {
public:
  ZovsImpactSearchMinimizeWithSolutionI(ZovManagerI* m, ZovsSelfAdaptingLNSI* search, KivSolutionI* solution)
      : ZovKSRGoalI(m), search_(search), solution_(solution) {}
  ZovKSRGoalI* execute() override {
    ZovManagerI* m = manager_;
    ZovsSelfAdaptingLNSI* l = search_;
    KivCPI* solver = l->getSolver();
    ZovsLNSFailureDirectedStepI* f = l->impactSearch_;
    l->setExhausted(false);
    if (!f) m->failUncounted(nullptr);
    const double w0 = l->readWork();
    const std::int64_t f0 = m->getNumberOfFails();
    // Read before the run: only runs that start from an incumbent are booked, so the time balance
    // with the moves leaves out the initial search.
    const bool existed = l->hasSolution();
    ZovKSRGoalI* sub = ZovAnd(ZovAnd(f->getMainGoal(), ZovsFixObjective(solver)), ZovsDoStore(solver, solution_));
    const LNSSubSearchRun run = runSubSearch(m, l->getObjective(), sub, nullptr);
    bool exhaustive = false;
    if (!f->isLimitReached() && !m->isAborting()) {
      // The step is told how the run ended, complete or at its limit. A run hit by a propagation
      // cap is complete for the step but does not count as exhaustive.
      f->onComplete();
      exhaustive = !run.interrupted;
    } else if (!m->isAborting()) {
      f->onLimit();
    }
    if (existed) {
      l->setExhausted(exhaustive);
      l->impactSearchTime_ += l->workSince(w0);
      l->impactSearchFails_ += m->getNumberOfFails() - f0;
    } else if (exhaustive) {
      // Before any solution exists, an exhaustive but incomplete run shows nothing, so the search
      // is dropped; a complete one proves that there is no solution.
      if (f->isIncomplete())
        l->dropImpactSearch();
      else
        l->setExhausted(true);
    }
    if (run.found && restoreKept(m, solver, solution_)) return nullptr;
    m->failUncounted(nullptr);
  }

protected:
  const char* getClassText() const override { return "ZovsImpactSearchMinimizeWithSolution"; }

private:
  ZovsSelfAdaptingLNSI* search_;
  KivSolutionI* solution_;
};

ZovKSRGoalI* ZovsSelfAdaptingLNSRun(ZovsSelfAdaptingLNSI* s) {
  ZovManagerI* m = s->getManager();
  return m->make<SelfAdaptingLNSRunI>(m, s);
}

ZovKSRGoalI* ZovsSelfAdaptingLNSStep(ZovsSelfAdaptingLNSI* s) {
  return lnsGoal(s->getManager(), "ZovsSelfAdaptingLNSStep", [s](ZovManagerI* m) -> ZovKSRGoalI* {
    // A step without a result fails, which brings up the loop goal again; otherwise this is a leaf
    // and the outer search reports the solution.
    if (!s->step()) failQuietly(m);
    return s->isFinished() ? ZovsLastSearchLeaf(s) : nullptr;
  });
}

ZovKSRGoalI* ZovsSelfAdaptingLNSComputeLB(ZovsSelfAdaptingLNSI* s) {
  return lnsGoal(s->getManager(), "ZovsSelfAdaptingLNSComputeLB", [s](ZovManagerI* m) -> ZovKSRGoalI* {
    if (s->hasSolution()) s->computeLowerBound();
    // Fails even after success: constraints added for the bound are undone, and only what the
    // search object keeps, the bound and the saved domains, reaches the loop.
    failQuietly(m);
  });
}

ZovKSRGoalI* ZovsDFSInitialSolution(ZovsSelfAdaptingLNSI* s) {
  return lnsGoal(s->getManager(), "ZovsDFSInitialSolution",
                 [s](ZovManagerI*) -> ZovKSRGoalI* { return s->makeInitialSearch(); });
}

ZovKSRGoalI* ZovsJump(ZovsSelfAdaptingLNSI* s) {
  return lnsGoal(s->getManager(), "ZovsJump", [s](ZovManagerI*) -> ZovKSRGoalI* {
    s->jump();
    return nullptr;
  });
}

ZovKSRGoalI* ZovsRerunLastGoal(ZovsSelfAdaptingLNSI* s) {
  return lnsGoal(s->getManager(), "ZovsRerunLastGoal", [s](ZovManagerI* m) -> ZovKSRGoalI* {
    // With no solution at this point the initial search has ended without result, and running the
    // goal again is pointless.
    if (!s->hasSolution() || !s->getLastGoal()) failQuietly(m);
    return s->getLastGoal();
  });
}

ZovKSRGoalI* ZovsRestoreBounds(ZovsSelfAdaptingLNSI* s) {
  return lnsGoal(s->getManager(), "ZovsRestoreBounds", [s](ZovManagerI*) -> ZovKSRGoalI* {
    s->restoreBounds();
    return nullptr;
  });
}

ZovKSRGoalI* ZovsLastSearchLeaf(ZovsSelfAdaptingLNSI* s) {
  return lnsGoal(s->getManager(), "ZovsLastSearchLeaf", [s](ZovManagerI* m) -> ZovKSRGoalI* {
    // Succeeds once so that the final solution is reported; when the outer search asks for the
    // next one, the second branch ends the search.
    return ZovOrWithLabel(ZovGoalTrue(m), ZovsFinishSearch(s), nullptr);
  });
}

ZovKSRGoalI* ZovsFinishSearch(ZovsSelfAdaptingLNSI* s) {
  return lnsGoal(s->getManager(), "ZovsFinishSearch",
                 [s](ZovManagerI* m) -> ZovKSRGoalI* { m->failUncounted(s->getSearchLabel()); });
}

ZovKSRGoalI* ZovsSingleMove(ZovsSelfAdaptingLNSI* s, ZovsSimpleLNHoodI* hood, ZovKSRGoalI* goal,
                            ZovKSRConstraintI* constraint) {
  ZovManagerI* m = s->getManager();
  return m->make<SingleMoveI>(m, s, hood, goal, constraint);
}

ZovKSRGoalI* ZovsMinimizeWithSolution(ZovKSRGoalI* goal, KivSolutionI* solution, ZovsSelfAdaptingLNSI* s,
                                      std::int64_t failLimit) {
  ZovManagerI* m = s->getManager();
  return m->make<MinimizeWithSolutionI>(m, goal, solution, s, failLimit);
}

ZovKSRGoalI* ZovsImpactSearchMinimizeWithSolution(ZovsSelfAdaptingLNSI* s, KivSolutionI* solution) {
  ZovManagerI* m = s->getManager();
  return m->make<ZovsImpactSearchMinimizeWithSolutionI>(m, s, solution);
}

ZovKSRGoalI* ZovsStoreSolution(ZovsSelfAdaptingLNSI* s, bool byFailureDirectedSearch) {
  return lnsGoal(s->getManager(), "ZovsStoreSolution", [s, byFailureDirectedSearch](ZovManagerI*) -> ZovKSRGoalI* {
    s->storeSolution(byFailureDirectedSearch);
    return nullptr;
  });
}

ZovKSRGoalI* ZovsDoStore(KivCPI* solver, KivSolutionI* solution) {
  return lnsGoal(solver->getManager(), "ZovsDoStore", [solver, solution](ZovManagerI*) -> ZovKSRGoalI* {
    solution->store(solver);
    return nullptr;
  });
}

ZovKSRGoalI* ZovsDoStoreTMP(KivCPI* solver, KivSolutionI* solution) {
  // Does the same as ZovsDoStore under another display name; here it is used for the working
  // solution, while ZovsDoStore fills the reference solution.
  return lnsGoal(solver->getManager(), "ZovsDoStoreTMP", [solver, solution](ZovManagerI*) -> ZovKSRGoalI* {
    solution->store(solver);
    return nullptr;
  });
}

ZovKSRGoalI* ZovsDoRestore(KivCPI* solver, KivSolutionI* solution) {
  return lnsGoal(solver->getManager(), "ZovsDoRestore", [solver, solution](ZovManagerI* m) -> ZovKSRGoalI* {
    ZovPropagationQueue* q = m->getQueue();
    q->freeze();
    solution->restore(solver);
    q->unfreeze();
    // The restored objective may still be a range, so fixing it is left as the next goal after
    // propagation has run.
    return ZovsFixObjective(solver);
  });
}

ZovKSRGoalI* ZovsRestoreAndStoreWithPOS(KivCPI* solver, KivSolutionI* source, KivSolutionI* target) {
  return lnsGoal(solver->getManager(), "ZovsRestoreAndStoreWithPOS",
                 [solver, source, target](ZovManagerI* m) -> ZovKSRGoalI* {
                   ZovPropagationQueue* q = m->getQueue();
                   q->freeze();
                   source->restore(solver);
                   q->unfreeze();
                   // Source and target may be the same object, as in restoreBounds, because the
                   // source has been fully read before the target is written.
                   target->store(solver);
                   return nullptr;
                 });
}

ZovKSRGoalI* ZovsFixObjective(KivCPI* solver) {
  return lnsGoal(solver->getManager(), "ZovsFixObjective", [solver](ZovManagerI*) -> ZovKSRGoalI* {
    const ZovKSRObjective* o = solver->getObjective();
    // Without an objective there is nothing to fix and the goal just succeeds.
    return o ? o->makeGoal() : nullptr;
  });
}

ZovKSRGoalI* ZovsAddInPool(ZovsSelfAdaptingLNSI* s, KivSolutionI* solution) {
  return lnsGoal(s->getManager(), "ZovsAddInPool", [s, solution](ZovManagerI*) -> ZovKSRGoalI* {
    s->getPool()->add(solution);
    return nullptr;
  });
}

ZovKSRGoalI* ZovsSetPropagationLimit(ZovsSelfAdaptingLNSI* s) {
  return lnsGoal(s->getManager(), "ZovsSetPropagationLimit", [s](ZovManagerI*) -> ZovKSRGoalI* {
    s->applyPropagationLimit();
    return nullptr;
  });
}

ZovKSRGoalI* ZovsClearPropagationLimit(ZovsSelfAdaptingLNSI* s) {
  return lnsGoal(s->getManager(), "ZovsClearPropagationLimit", [s](ZovManagerI*) -> ZovKSRGoalI* {
    s->liftPropagationLimit();
    return nullptr;
  });
}

ZovKSRGoalI* ZovsBeforeObjectiveCut(ZovsSelfAdaptingLNSI* s) {
  return lnsGoal(s->getManager(), "ZovsBeforeObjectiveCut", [s](ZovManagerI*) -> ZovKSRGoalI* {
    s->setPhase(ZovsLNSPhase::ObjectiveCut);
    // Pairs with the lift in ZovsAfterObjectiveCut, so makeCut has to keep the two goals on either
    // side of the constraint.
    s->applyPropagationLimit();
    return nullptr;
  });
}

ZovKSRGoalI* ZovsAfterObjectiveCut(ZovsSelfAdaptingLNSI* s, std::int32_t phase) {
  return lnsGoal(s->getManager(), "ZovsAfterObjectiveCut", [s, phase](ZovManagerI*) -> ZovKSRGoalI* {
    s->liftPropagationLimit();
    s->setPhase(phase);
    return nullptr;
  });
}

ZovKSRGoalI* ZovsTurnOnNoGoods(KivCPI* solver) {
  return lnsGoal(solver->getManager(), "ZovsTurnOnNoGoods", [solver](ZovManagerI*) -> ZovKSRGoalI* {
    // The failure-directed search the scheduler holds, when there is one.
    ZovsSchedulerI* scheduler = solver->makeScheduler();
    // Without a scheduler, or before it holds such a search, the goal does nothing and the move
    // runs without no-goods.
    if (void* search = scheduler ? scheduler->getImpactSearch() : nullptr)
      static_cast<ZovsImpactSearchI*>(search)->turnOnNoGoods();
    return nullptr;
  });
}
