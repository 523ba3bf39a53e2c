// The assembly of the evolutionary solver: the templates of its solutions, the extraction of the
// model, the comparators, the pools, the pool-operator chains that make offspring and the goals the
// run loop executes; the Pareto survivor selection; the import of the solution shared by parallel
// workers; and what happens when a solution reaches the population.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "kiv/objective.h"
#include "kiv/saved_vars.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/variables.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/kernel_goals.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/search.h"
#include "zovp/la/la_extractor.h"
#include "zovp/multipoint/base/quick_sort.h"
#include "zovp/multipoint/decoders/ea_features.h"
#include "zovp/multipoint/evaluators/evaluators.h"
#include "zovp/multipoint/evaluators/rank_evaluators.h"
#include "zovp/multipoint/evaluators/selectors.h"
#include "zovp/multipoint/model/ea_solution_data.h"
#include "zovp/multipoint/processors/engine_pool_procs.h"
#include "zovp/multipoint/processors/sandbox_goals.h"
#include "zovp/multipoint/solver/ea_decoder.h"
#include "zovp/multipoint/solver/ea_loop.h"
#include "zovp/multipoint/solver/ea_pool_operators.h"
#include "zovp/multipoint/solver/ea_solver.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/search/default_search.h"
#include "zovp/search/incumbent_receiver.h"
#include "zovp/search/lns/neighbourhoods.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/search_log.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_var.h"

namespace ea_assembly {

// Crowding given to the two ends of a front. It doubles as a marker that later sums must leave
// unchanged.
constexpr double largestDouble = std::numeric_limits<double>::max();
// Compared by equality in assemble, so the first-solution message appears at this verbosity and no
// other.
constexpr std::int64_t verboseLog = 23;

// True only on the thread whose current worker runs this very solver; a worker that belongs to
// another solver does not count.
bool isParallelWorker(const KivCPI* solver) {
  const ZovWorkerThread* worker = ZovCurrentWorker();
  return worker && worker->getSolver() == solver;
}

// The solver's extractor when it extracted the model itself, else null: a worker of a parallel
// search extracted nothing, its La model is a copy of its master's and it answers for the
// master's modelling objects.
const KivLaExtractorI* ownExtractor(const KivCPI* solver) {
  // An extractor with an empty index table is treated like none, which sends callers to the
  // solver's own object list.
  const KivLaExtractorI* extractor = solver->getLaExtractor();
  return extractor && extractor->getLaIndexTableSize() > 0 ? extractor : nullptr;
}

// The modelling objects behind the solver's engine, in the order of their La objects when the
// solver extracted them itself.
std::vector<KivExtractableI*> modelObjects(const KivCPI* solver) {
  const KivLaExtractorI* extractor = ownExtractor(solver);
  if (!extractor) return solver->getModelObjects();
  std::vector<KivExtractableI*> objects;
  // Indices without a modelling object give null and are skipped, so positions in the result need
  // not equal La indices.
  for (std::int64_t i = 0; i < extractor->getLaIndexTableSize(); ++i)
    if (KivExtractableI* e = extractor->getExtractableOf(i)) objects.push_back(e);
  return objects;
}

// The model objective the solver extracted, or null.
KivObjectiveI* modelObjective(const KivCPI* solver) {
  // When the solver has its own extractor, that answer is final even if null; the scan below
  // serves only solvers that extracted nothing.
  if (const KivLaExtractorI* extractor = ownExtractor(solver)) return extractor->getObjective();
  for (KivExtractableI* e : solver->getModelObjects())
    if (auto* objective = dynamic_cast<KivObjectiveI*>(e)) return objective;
  return nullptr;
}

// Whether the model's objective is a list of criteria.
bool hasCriterionList(const KivCPI* solver) {
  const KivObjectiveI* objective = modelObjective(solver);
  if (objective) return objective->isMultiCriterion();
  // Without a modelling objective the engine's decides, and more than one criterion counts as a
  // list. No objective at all gives false.
  const ZovKSRObjective* engine = solver->getObjective();
  return engine && engine->getCount() > 1;
}

// Null stands for "no goal" and is neutral: joining two nulls gives null, and a single goal comes
// back without a wrapper.
ZovKSRGoalI* join(ZovKSRGoalI* first, ZovKSRGoalI* second) {
  if (!first) return second;
  if (!second) return first;
  return ZovAnd(first, second);
}

// A selection processor's marker: any non-zero selection size asks for selection without
// replacement.
const void* replacementMarker(std::int64_t selectionSize) {
  return reinterpret_cast<const void*>(static_cast<std::intptr_t>(selectionSize));
}

// The array object itself lives in the memory manager's storage through placement new, so it must
// not be released with a plain delete.
template <class T>
ZovEADoublingArray<T>* makeArray(KivGenAlloc* memoryManager) {
  void* memory = memoryManager->alloc(sizeof(ZovEADoublingArray<T>));
  if (!memory) throw KivMemoryException();
  return ::new (memory) ZovEADoublingArray<T>(memoryManager);
}

// A variable saved with integer bounds, or with the bounds of its type when it is a float.
void addVariable(KivSolutionI* solution, KivNumVarI* var) {
  // Null and variables already present are ignored, so callers can pass the result of a lookup
  // unchecked and may meet the same variable twice.
  if (!var || solution->findElement(var)) return;
  if (var->getType() == 2)
    solution->addNumVar(var);
  else
    solution->addIntVar(var);
}

// The objective of the model, with the criteria that are variables (or its single expression's
// variable).
void addObjective(KivSolutionI* solution, KivObjectiveI* objective) {
  if (!objective) return;
  if (objective->isMultiCriterion()) {
    const KivMultiCriterionExprI* criteria = objective->getCriteria();
    for (KivInt i = 0; i < criteria->getSize(); ++i) {
      // A criterion that is a compound expression has no variable of its own to save and is passed
      // over; the objective itself is still added below.
      KivNumExprI* criterion = criteria->getCriterion(i);
      if (criterion && criterion->isType(KivNumVarI::GetTypeInfo()))
        addVariable(solution, static_cast<KivNumVarI*>(criterion));
    }
  } else {
    addVariable(solution, KivSolution::getObjectiveVariable(objective));
  }
  if (!solution->findElement(objective)) solution->addObjective(objective);
}

// Every variable the solver extracted from the model: integer and float variables, intervals and
// interval sequences, each once.
void addModelVariables(KivSolutionI* solution, KivCPI* solver) {
  const KivSolution handle(solution);
  for (KivExtractableI* e : modelObjects(solver)) {
    // Needed because atoms added for an interval may turn up again later in this same list of
    // model objects.
    if (solution->findElement(e)) continue;
    if (e->isType(KivNumVarI::GetTypeInfo())) {
      addVariable(solution, static_cast<KivNumVarI*>(e));
    } else if (e->isType(KivIntervalVarI::GetTypeInfo())) {
      handle.addIntervalVar(KivIntervalVar(static_cast<KivIntervalVarI*>(e)), 4095);
      // The heights the completion chose for the interval's atoms of variable height.
      if (const ZovsIntervalVarI* x = solver->findEngineInterval(e))
        if (const ZovRevPtrStack* attached = x->findAttachedList())
          for (std::int64_t k = 0; k < attached->size(); ++k)
            if (KivExtractableI* atom = ZovsSavedAtomOf(static_cast<const ZovsDemandI*>((*attached)[k])))
              if (!solution->findElement(atom)) handle.addAtom(KivExtractable(atom), KivSavedIntervalI::AllParts);
    } else if (e->isType(KivIntervalSequenceVarI::GetTypeInfo())) {
      handle.addSequenceVar(KivIntervalSequenceVar(static_cast<KivIntervalSequenceVarI*>(e)), 4095);
    } else if (auto* function = dynamic_cast<KivStateFunctionI*>(e)) {
      // The segments the completion settled.
      if (ZovsConvertsToStateFunction(solver, function))
        handle.addStateFunction(KivExtractable(function), ZovsStateSegmentsRestoreBit);
    }
  }
}

// The engine integer variable of a modelling variable, or null.
ZovKSRIntVarI* engineIntVar(KivCPI* solver, const KivExtractableI* var) {
  // All three conditions matter: a modelling object can have no La object, the solver can have no
  // converter, and a La object can exist without having been converted. Each case gives null
  // rather than a failing lookup.
  ZovLaObject* la = solver->getLaObject(var);
  ZovLaCPConverter* converter = solver->getConverter();
  return la && converter && converter->isConverted(la) ? converter->getIntVar(la) : nullptr;
}

// The encoding's operators, restricted when the encoding is evolvable.
KivEAEvolvableEncodingI* evolvable(KivEAEncodingI* encoding) {
  return encoding->isType(KivEAEvolvableEncodingI::GetTypeInfo()) ? static_cast<KivEAEvolvableEncodingI*>(encoding)
                                                                  : nullptr;
}

// Adapts an engine goal to the model-level operator type, so that goals such as decoding can be
// combined with makeAnd.
KivKSRPoolOperator invoking(KivGenAlloc* m, ZovKSRGoalI* goal) {
  return KivKSRPoolOperator(new (m) KivKSRIIMKivInvokeZovGoalOperatorI(m, goal));
}

// The engine goal that runs one pass of a model chain.
ZovKSRGoalI* executed(KivCPI* solver, const KivKSRPoolProc& chain) {
  return ZovExecuteProcessor(KivKSRIIM::get(solver).extract(chain), nullptr);
}

KivKSRPoolProc chain3(const KivKSRPoolProc& a, const KivKSRPoolProc& b, const KivKSRPoolProc& c) {
  return makeChain(makeChain(a, b, nullptr), c, nullptr);
}

// The name of the CP solver in learner trace files: this system's solvers carry none.
const char* solverName(const KivCPI*) { return "cp"; }

// Fills a solution from the values of the decision variables and the objective vector (in the
// engine's minimisation form) that the parallel workers share.
class SharedSolutionReceiver final : public ZovIncumbentReceiverI {
public:
  SharedSolutionReceiver(KivKSREASolverI* eaSolver, KivSolutionI* solution)
      : eaSolver_(eaSolver), solution_(solution) {}
  // The two vectors are matched by position, values[i] being the value of decision variable i, so
  // the worker that shared them must have the same decisions in the same order. Modelling
  // variables without a matching engine variable keep whatever the solution held before.
  void acceptIncumbent(const std::vector<std::int64_t>& values, const std::vector<double>& objective) override {
    KivCPI* solver = eaSolver_->getSolver();
    const std::vector<ZovKSRIntVarI*>& decisions = solver->getDecisionVariables();
    std::unordered_map<const ZovKSRIntVarI*, std::int64_t> valueOf;
    // Stops at the shorter of the two lists. Going through the engine variable as key lets several
    // modelling variables that share one engine variable all receive its value.
    for (std::size_t i = 0; i < decisions.size() && i < values.size(); ++i) valueOf[decisions[i]] = values[i];
    for (KivSolutionElementListI* node = solution_->getFirst(); node; node = node->next) {
      KivExtractableI* e = node->element->getExtractable();
      if (!e || !e->isType(KivNumVarI::GetTypeInfo())) continue;
      ZovKSRIntVarI* engine = engineIntVar(solver, e);
      auto found = engine ? valueOf.find(engine) : valueOf.end();
      if (found != valueOf.end()) solution_->setValue(static_cast<KivNumVarI*>(e), found->second);
    }
    // The shared vector is in minimisation form, so a maximised objective is negated back: a
    // shared -50 becomes 50. A list of criteria is left alone because only one value could be set
    // here.
    KivObjectiveI* own = solution_->getObjective();
    const ZovKSRObjective* engineObjective = solver->getObjective();
    if (own && engineObjective && !own->isMultiCriterion() && !objective.empty())
      solution_->setObjectiveValue(own, engineObjective->getSense() == -1 ? -objective[0] : objective[0]);
    if (KivKSREASolutionDataI* data = KivKSREASolutionDataI::get(solution_)) data->feasible = true;
    // Tells importSharedSolution that the solution really was filled and may enter a pool.
    filled = true;
  }
  bool filled = false;

private:
  KivKSREASolverI* eaSolver_;
  KivSolutionI* solution_;
};

// Deletes the solver with the solutions its assembly made (the templates and the prototype of
// offspring), which watch the end of the model's variables.
void release(KivKSREASolverI* eaSolver) {
  // Both templates may be the same object, which must be deleted once. If assembly stopped before
  // making them they are null, and deleting null does nothing.
  if (eaSolver->completeTemplate != eaSolver->partialTemplate) delete eaSolver->completeTemplate;
  delete eaSolver->partialTemplate;
  eaSolver->partialTemplate = eaSolver->completeTemplate = nullptr;
  if (eaSolver->poolOperatorFactory) {
    // The factory only points at the prototype; clearing the pointer afterwards keeps it from
    // referring to a deleted solution.
    delete eaSolver->poolOperatorFactory->prototype;
    eaSolver->poolOperatorFactory->prototype = nullptr;
  }
  // Must come last, since the steps above read the solver's fields.
  delete eaSolver;
}

}  // namespace ea_assembly

// ---- sorting and ranking ------------------------------------------------------------------------

void KivEAIndexQuickSort(std::int64_t* indices, std::int64_t lo, std::int64_t hi,
                         const KivKSRComparatorI<long long>* comparator, void* context) {
  // Sorts in place with both bounds inclusive, so n indices need the range 0 to n - 1. The
  // comparator's negative result means "comes first"; zero counts as not less, which a strict
  // ordering requires.
  KivKSRPivotQuickSort(
      lo, hi, [indices](std::int64_t i) -> std::int64_t& { return indices[i]; },
      [comparator, context](long long a, long long b) { return comparator->compare(a, b, context, nullptr) < 0; });
}

namespace ea_assembly {

// The fronts in order, each in the order its members joined it.
std::vector<std::vector<std::int64_t>> fronts(std::int64_t n,
                                              const std::function<bool(std::int64_t, std::int64_t)>& dominates,
                                              std::vector<std::int64_t>& rank) {
  // Counts for each element how many others dominate it, then peels off the elements whose count
  // is zero, front by front. If 0 dominates 1 and 2, and 1 dominates 2, the counts are 0, 1 and 2,
  // and the fronts {0}, {1}, {2} get ranks 0, 1 and 2. The rank vector must already hold n
  // entries. The number of comparisons grows with the square of n.
  const auto size = static_cast<std::size_t>(n);
  std::vector<std::vector<std::int64_t>> dominated(size);
  std::vector<std::int64_t> count(size, 0);
  // Every ordered pair is visited, so element i records whom it dominates and how often it is
  // dominated itself in its own pass; a count raised for j here as well would be counted twice.
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j < n; ++j) {
      if (i == j) continue;
      if (dominates(i, j))
        dominated[static_cast<std::size_t>(i)].push_back(j);
      else if (dominates(j, i))
        ++count[static_cast<std::size_t>(i)];
    }
  std::vector<std::vector<std::int64_t>> result;
  std::vector<std::int64_t> current;
  for (std::int64_t i = 0; i < n; ++i)
    if (count[static_cast<std::size_t>(i)] == 0) {
      rank[static_cast<std::size_t>(i)] = 0;
      current.push_back(i);
    }
  std::int64_t r = 0;
  // Relies on dominance having no cycles: the members of a cycle would never reach count zero and
  // would be absent from the fronts.
  while (!current.empty()) {
    std::vector<std::int64_t> next;
    for (std::int64_t p : current)
      for (std::int64_t q : dominated[static_cast<std::size_t>(p)])
        if (--count[static_cast<std::size_t>(q)] == 0) {
          // The count reaches zero once, when the last dominator has been placed, so an element
          // joins exactly one front, directly after that dominator's.
          rank[static_cast<std::size_t>(q)] = r + 1;
          next.push_back(q);
        }
    result.push_back(std::move(current));
    current = std::move(next);
    ++r;
  }
  return result;
}

// Adds the crowding of one objective to the members of one front.
void crowd(std::vector<std::int64_t> members, const KivKSREvaluatorI<long long>* objective, bool normalized,
           std::vector<double>& crowding) {
  // The member list is taken by value because it is reordered for each objective; the caller's
  // front keeps its own order.
  const auto c = static_cast<std::int64_t>(members.size());
  if (c == 0) return;
  KivKSRLessThanComparatorI<long long> byValue(objective);
  KivEAIndexQuickSort(members.data(), 0, c - 1, &byValue, nullptr);
  auto value = [&](std::int64_t k) {
    const long long index = members[static_cast<std::size_t>(k)];
    return objective->evaluate(index, nullptr, nullptr);
  };
  // Translates a position in the sorted front into the element's slot in the crowding vector,
  // which is indexed by element and shared by all fronts.
  auto at = [&](std::int64_t k) -> double& {
    return crowding[static_cast<std::size_t>(members[static_cast<std::size_t>(k)])];
  };
  // Equal values are 0 apart (two infinities included).
  auto spread = [&](std::int64_t k) {
    // Subtracting two equal infinities would give NaN and spoil the later sums, hence the equality
    // test before the subtraction.
    const double before = value(k - 1), after = value(k + 1);
    return after == before ? 0.0 : after - before;
  };
  // Assigned rather than added: being an end for one objective overrides what earlier objectives
  // contributed. In a front of one member both lines write the same slot.
  at(0) = largestDouble;
  at(c - 1) = largestDouble;
  if (c - 3 < 1) return;
  if (normalized) {
    // Rescales the gaps of this objective to the range 0 to 1, so that objectives with large
    // values do not outweigh the others. Gaps of 2, 4 and 6 contribute 0, 0.5 and 1.
    double smallest = spread(1), largest = smallest;
    for (std::int64_t k = 1; k <= c - 3; ++k) {
      const double d = spread(k);
      smallest = std::min(smallest, d);
      largest = std::max(largest, d);
    }
    // When all gaps are equal there is nothing to tell apart; skipping the step also avoids a
    // division by zero. An element already at the largest double stays there, since adding at most
    // 1 is lost in rounding.
    if (largest - smallest > 0)
      for (std::int64_t k = 1; k <= c - 3; ++k) at(k) += (spread(k) - smallest) / (largest - smallest);
  } else {
    for (std::int64_t k = 1; k <= c - 3; ++k)
      if (at(k) != largestDouble) at(k) += spread(k);
  }
}

}  // namespace ea_assembly

// Ranks come from dominance alone, while crowding sums over the objectives within each front. With
// no objectives the crowding stays 0 throughout and only the rank separates elements.
KivEAParetoRanking KivEAParetoRank(std::int64_t n, const std::function<bool(std::int64_t, std::int64_t)>& dominates,
                                   const std::vector<const KivKSREvaluatorI<long long>*>& objectives,
                                   bool normalizedCrowding, KivGenAlloc*) {
  KivEAParetoRanking result;
  result.rank.assign(static_cast<std::size_t>(n), 0);
  result.crowding.assign(static_cast<std::size_t>(n), 0.0);
  for (const std::vector<std::int64_t>& front : ea_assembly::fronts(n, dominates, result.rank))
    for (const KivKSREvaluatorI<long long>* objective : objectives)
      ea_assembly::crowd(front, objective, normalizedCrowding, result.crowding);
  return result;
}

// Returns element indices, best first: lower rank wins, and larger crowding decides within a rank.
// Ranks {1, 0, 0} with crowding {9, 2, 5} give the order 2, 1, 0.
std::vector<std::int64_t> KivEAParetoOrder(const KivEAParetoRanking& ranking, KivGenAlloc* memoryManager) {
  const auto n = static_cast<std::int64_t>(ranking.rank.size());
  std::vector<std::int64_t> order(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  if (n == 0) return order;
  ZovKSRIntArrayEvaluatorI ranks(memoryManager, ranking.rank.data());
  ZovKSRFloatArrayEvaluatorI distances(memoryManager, ranking.crowding.data());
  KivKSRLessThanComparatorI<long long> byRank(&ranks);
  KivKSRGreaterThanComparatorI<long long> byDistance(&distances);
  KivKSRLexicographicComparatorI<long long> order2(memoryManager);
  // The order of these two calls sets the priority; swapped, an isolated solution of a poor front
  // would precede the first front.
  order2.add(&byRank);
  order2.add(&byDistance);
  KivEAIndexQuickSort(order.data(), 0, n - 1, &order2, nullptr);
  return order;
}

// Survivor selection for Pareto mode: population and archive compete together, the best go back
// into the archive, and the population ends empty. When both pools are empty the loops do nothing.
void KivKSREASolverI::paretoSelect() {
  KivGenAlloc* m = getMemoryManagerImpl();
  KivCPI* cp = settings_.cp;
  // Temporary pools without listeners: nobody is told of their contents.
  KivKSRSolutionPoolI merged(m, "merged");
  KivKSRSolutionPoolI shuffled(m, "shuffled");
  merged.addAll(*population);
  merged.addAll(*archive);
  while (merged.getSize() > 0) {
    // Draws without replacement until the merged pool is empty. Solutions that tie on rank and
    // crowding then have no fixed advantage from having stood in the population or the archive.
    const std::int64_t index = cp->getRandom()->getInt(merged.getSize());
    shuffled.add(merged.get(index));
    merged.removeAt(index);
  }
  const std::int64_t n = shuffled.getSize();
  // Lets comparators and evaluators that work on solutions be used with plain positions in the
  // shuffled pool. That pool must therefore keep its order until the survivors have been copied
  // out.
  KivIndexingTranslatorI translator(m, KivKSRSolutionPool(&shuffled));
  std::vector<std::unique_ptr<KivKSRTransEvaluatorI>> translated;
  std::vector<const KivKSREvaluatorI<long long>*> objectives;
  const std::int64_t count = objectiveEvaluators ? objectiveEvaluators->getSize() : 0;
  for (std::int64_t i = 0; i < count; ++i) {
    KivKSREvaluatorI<KivSolution>* inner = objectiveEvaluators->at(i);
    // The unique_ptr list owns these wrappers while the second list only borrows them. The
    // translator is declared earlier and so outlives them.
    translated.emplace_back(new (inner->getMemoryManagerImpl()) KivKSRTransEvaluatorI(&translator, inner));
    objectives.push_back(translated.back().get());
  }
  void* context = comparisonContext;
  const KivKSRComparatorI<KivSolution>* order = ranking;
  auto dominates = [&](std::int64_t i, std::int64_t j) {
    const KivSolution a = shuffled.getSolution(i), b = shuffled.getSolution(j);
    return order->isBetterThan(a, b, context, nullptr);
  };
  const KivEAParetoRanking ranked = KivEAParetoRank(n, dominates, objectives, settings_.normalizedCrowding != 0, m);
  const std::vector<std::int64_t> survivors = KivEAParetoOrder(ranked, m);
  // Safe to empty only now: the ranking is finished, and the shuffled pool still refers to the
  // former archive members that may return.
  emptyPool(archive);
  // Takes survivors in order until the archive is full; with 50 candidates and a population size
  // of 30 the last 20 are dropped.
  for (std::int64_t k = 0; k < n && archive->getSize() < settings_.populationSize; ++k) {
    const std::int64_t index = survivors[static_cast<std::size_t>(k)];
    KivSolutionI* solution = shuffled.getSolution(index).getImpl();
    archive->add(solution);
    // Kept with the solution because the next selection of parents from the archive may run its
    // tournament on this distance.
    if (settings_.useCrowding)
      if (KivKSRSolutionDataSlots* slots = KivKSRSolutionDataSlotsOf(solution))
        slots->crowdingDistance = ranked.crowding[static_cast<std::size_t>(index)];
  }
  shuffled.clear();
  emptyPool(population);
  ++paretoSorts;
}

// ---- parent selection ---------------------------------------------------------------------------

namespace ea_assembly {

// Three outcomes: the default selection when tournaments are off, a tournament for a non-zero
// tournament size, and a roulette wheel for size zero. Only the roulette wheel extends the goal
// behind the last argument, so the caller must run that goal before the chain or the ranks are
// never refreshed.
KivKSRPoolProc selectParents(KivKSREASolverI* ea, std::int64_t selectionSize, const KivKSRPoolProc& defaultSelection,
                             KivKSRSolutionPoolI* pool, ZovKSRGoalI** goal, bool byCrowding) {
  const KivKSREASettings& settings = ea->getSettings();
  if (!settings.useTournament) return defaultSelection;
  KivGenAlloc* m = ea->getMemoryManagerImpl();
  const KivKSRComparatorI<KivSolution>* order = ea->ranking;
  // Replaces the ranking entirely, so the larger stored crowding distance wins whatever the
  // objective value is.
  if (byCrowding) order = new (m) KivKSRGreaterThanComparatorI<KivSolution>(ZovKSRCrowdingDistanceEvaluator::create(m));
  const KivKSRAnySelectorI* selector = nullptr;
  if (settings.tournamentSize) {
    selector = new (m)
        KivDynamicTournamentSelectorI<KivSolution, KivKSRSolutionPool>(m, settings.tournamentSize, order, nullptr);
  } else {
    auto* ranks = new (m) KivKSRRankEvaluatorI(m, order);
    // Joined after a goal already present, so earlier updates are kept and run first.
    ZovManagerI* manager = ea->getSolver()->getManager();
    *goal = join(*goal, manager->make<ZovUpdateMultiEvalGoalI>(manager, ranks, KivKSRSolutionPool(pool)));
    selector = new (m) KivRouletteWheelSelectorI<KivSolution, KivKSRSolutionPool>(m, ranks, nullptr);
  }
  return makeSelectSolutions(KivMemoryManager(m), selector, replacementMarker(selectionSize));
}

}  // namespace ea_assembly

KivKSRPoolProc KivKSREASolverI::selectParentsFromPopulation(std::int64_t selectionSize,
                                                            const KivKSRPoolProc& defaultSelection,
                                                            KivKSRSolutionPoolI* pool, ZovKSRGoalI** goal) {
  return ea_assembly::selectParents(this, selectionSize, defaultSelection, pool, goal, false);
}

KivKSRPoolProc KivKSREASolverI::selectParentsFromArchive(std::int64_t selectionSize,
                                                         const KivKSRPoolProc& defaultSelection,
                                                         KivKSRSolutionPoolI* pool, ZovKSRGoalI** goal) {
  // Outside Pareto mode paretoSelect does not store crowding distances for the archive, so the
  // ordinary ranking is used there.
  return ea_assembly::selectParents(this, selectionSize, defaultSelection, pool, goal,
                                    isParetoMode() && settings_.useCrowding != 0);
}

// Creates both arrays on first use and pushes to them together, so that an evaluator and its name
// share one index. The name pointer is stored as given and must stay valid; the calls in assemble
// pass literals.
void KivKSREASolverI::addObjectiveEvaluator(KivKSREvaluatorI<KivSolution>* evaluator, const char* name) {
  KivGenAlloc* m = getMemoryManagerImpl();
  if (!objectiveEvaluators) objectiveEvaluators = ea_assembly::makeArray<KivKSREvaluatorI<KivSolution>*>(m);
  if (!objectiveEvaluatorNames) objectiveEvaluatorNames = ea_assembly::makeArray<const char*>(m);
  objectiveEvaluators->push(evaluator);
  objectiveEvaluatorNames->push(name);
}

// ---- objective values ---------------------------------------------------------------------------

double KivKSREASolverI::getObjectiveValue(KivSolutionI* solution) const {
  return KivEASolutionObjectiveValue(this, solution);
}

// The bound itself is acceptable. With a bound of 100, minimising accepts 100 and rejects 101,
// while maximising accepts 101 and rejects 99. Without an objective the comparison is made as for
// minimising.
bool KivKSREASolverI::isAcceptableValue(double value) const {
  const ZovKSRObjective* objective = settings_.cp->getObjective();
  const int sense = objective ? objective->getSense() : 1;
  return sense == 1 ? value <= acceptableObjectiveValue : value >= acceptableObjectiveValue;
}

// Objectives with several criteria, and models without an objective, keep the setting unchanged,
// because a single number cannot be checked against them here.
void KivKSREASolverI::setUpAcceptableObjectiveValue() {
  double value = settings_.acceptableObjectiveValue;
  const ZovKSRObjective* objective = settings_.cp->getObjective();
  if (objective && objective->getCount() <= 1) {
    const bool minimising = objective->getSense() == 1;
    // The criterion is the expression times the sense.
    if (value == std::numeric_limits<double>::infinity() && objective->getCount() == 1) {
      // Infinity means that no value was given, and the best value the bounds allow is taken. For
      // a maximised expression of at most 50 the criterion's minimum is -50, and negating it gives
      // 50 again.
      const double criterionMin = objective->getCriterion(0)->getMin();
      value = minimising ? criterionMin : -criterionMin;
    }
    const double bound = minimising ? settings_.minAcceptableObjectiveValue : settings_.maxAcceptableObjectiveValue;
    // Clamps only on the side that asks for too much: when minimising, a target of 3 with a bound
    // of 10 becomes 10, while a target of 12 stays.
    if (minimising ? value < bound : value > bound) {
      std::cout << "WARNING: Acceptable objective value  " << value << " clamped to " << bound << std::endl;
      value = bound;
    }
  }
  acceptableObjectiveValue = value;
}

// ---- new solutions ------------------------------------------------------------------------------

void KivKSREASolverI::onNewSolution(KivSolutionI* solution) {
  ++newSolutionCount;
  // Before the assembly there is no set of best solutions to keep.
  if (!bestSolutions) return;
  // The result tells how the insertion went; 3 is the one that leads to the handling of a new best
  // solution below.
  const int inserted = insertBestSolution(solution);
  // Learners are left out while the population is being initialised, since those solutions do not
  // come from the operator choice being learned.
  const bool marked = delayedLearnerSet && !initializing;
  // Runs for each solution of the evolving phase, not just for improving ones, and before the
  // reward, so the learners see the elapsed effort first.
  if (marked) delayedLearnerSet->markElapsed(settings_.cp);
  if (inserted != 3) return;
  onNewBestSolution(solution);
  if (marked) delayedLearnerSet->reward(settings_.cp, settings_.operatorReward);
}

// Feasibility decides whether the solution counts as an improvement, but the stagnation counters
// at the end are reset in either case, so progress among infeasible solutions also postpones a
// reaction to stagnation.
void KivKSREASolverI::onNewBestSolution(KivSolutionI* solution) {
  ++newBestCount;
  const KivKSREASolutionDataI* data = KivKSREASolutionDataI::get(solution);
  improved = data && data->feasible ? 1 : 0;
  if (improved) {
    ++improvementsSinceRestart;
    ++improvementCount;
    KivCPI* cp = settings_.cp;
    // Three ways into the acceptable pool: any feasible solution when there is no objective, one
    // marked as improving, or one whose single objective value meets the acceptable bound. A list
    // of criteria can enter only through the mark.
    if (!cp->getObjective()) {
      acceptable->add(solution);
    } else if (data->improving) {
      acceptable->add(solution);
    } else if (!ea_assembly::hasCriterionList(cp) && isAcceptableValue(getObjectiveValue(solution))) {
      acceptable->add(solution);
    }
  }
  generationsSinceImprovement = 0;
  evolvingTime = 0.0;
}

// Asks the parallel search for its shared solution and puts it in the synthesize pool, refilling
// the one already there when possible, so repeated imports do not pile up solutions.
void KivKSREASolverI::importSharedSolution() {
  KivGenAlloc* m = getMemoryManagerImpl();
  // Only a pool of exactly one is reused, and that may be the first solution given in the
  // settings, whose values are then overwritten.
  KivSolutionI* reused = synthesize->getSize() == 1 ? synthesize->getSolution(0).getImpl() : nullptr;
  KivSolutionI* solution = reused;
  if (!solution) {
    solution = completeTemplate ? completeTemplate->makeClone(m) : new (m) KivSolutionI(m);
    KivKSREASolutionDataI::attach(solution);
  }
  ea_assembly::SharedSolutionReceiver receiver(this, solution);
  // Both the return value and the filled flag are checked, because a solution that received no
  // values must not enter the pool.
  const bool offered = settings_.cp->notifyListener(&receiver);
  if (offered && receiver.filled) {
    // A reused solution goes to the end: out first (it keeps a reference in the live pool).
    if (reused) synthesize->remove(reused);
    synthesize->add(solution);
  } else if (!reused) {
    // Deletes only the solution made in this call; a reused one still stands in the pool.
    delete solution;
  }
}

// ---- the assembly -------------------------------------------------------------------------------

ZovKSRGoalI* KivKSREASolverI::assemble() {
  // Builds everything the run needs in a fixed order, since later steps use what earlier ones
  // made, and returns the goal that drives the search. Throws when there is no decoder, or when
  // the decoder or its encoding was not extracted.
  KivCPI* cp = settings_.cp;
  ZovManagerI* manager = cp->getManager();
  KivGenAlloc* m = getMemoryManagerImpl();
  KivEAIncompleteDecoderI* decoder = settings_.decoder;
  if (!decoder) throw NotExtractedException();
  KivEAEncodingI* encoding = decoder->getEncoding();
  const ZovKSRObjective* objective = cp->getObjective();
  // The run ends when the search backtracks past this point: the solver and the solutions it holds
  // (which watch the model's variables) are released then.
  manager->addReversibleGoal(ZovMakeActionGoal(manager, "KivKSREASolverRelease", [this](ZovManagerI*) -> ZovKSRGoalI* {
    ea_assembly::release(this);
    return nullptr;
  }));

  // 1. The objective bounds.
  if (objective) {
    ZovDefaultSearch* search = cp->getDefaultSearch();
    if (search && search->hasObjective()) {
      search->improveObjectiveBound(objectiveBounds[0], objectiveBounds[1]);
    } else {
      objectiveBounds[0] = objective->getLowerBounds();
      objectiveBounds[1] = objective->makeInfiniteValue();
    }
    // This flag later selects the ranking of the pools and decides whether the decode step is
    // preceded by the goal that demands an improvement.
    objectiveOpen = objective->isGreater(objectiveBounds[0], objectiveBounds[1]) ? 1 : 0;
  }

  // 2. The templates of partial and complete solutions.
  KivObjectiveI* ownObjective = ea_assembly::modelObjective(cp);
  // The partial template carries only what the decoder puts in, whereas the complete one below
  // starts from every model variable. The later additions skip elements already present, so the
  // overlap does no harm.
  partialTemplate = KivKSREASolutionDataI::makeSolution(m);
  decoder->prepareSolution(this, partialTemplate, true);
  if (objective) ea_assembly::addObjective(partialTemplate, ownObjective);
  completeTemplate = KivKSREASolutionDataI::makeSolution(m);
  ea_assembly::addModelVariables(completeTemplate, cp);
  if (objective) ea_assembly::addObjective(completeTemplate, ownObjective);
  decoder->prepareSolution(this, completeTemplate, true);

  // 3. The extraction.
  KivEAExtractVisitorI extractor(this);
  // The visit makes the engine components that the lookups below expect; a null lookup means that
  // some part could not be extracted. Only after that check is the decoder added to the manager.
  decoder->accept(&extractor);
  ZovEAComponentI* engineDecoder = findComponent(decoder);
  if (!engineDecoder || !findComponent(encoding)) throw NotExtractedException();
  manager->add(engineDecoder);

  // 4. The timer and the statistics.
  timer.start();
  newSolutionCount = 0;
  paretoSurvivorSelections = 0;
  learnerUpdates = 0;
  improvementsSinceRestart = 0;
  generation = -1;
  restartCount = -1;

  // 5, 6. The acceptable value and the learners.
  setUpAcceptableObjectiveValue();
  // The delayed learner set is created on demand, here or for the operator learner further down.
  // Without either it can stay null, which is why onNewSolution tests it.
  if (settings_.learners) getOrMakeDelayedLearnerSet()->getLearnerSet().addAll(*settings_.learners);

  // 7. The life monitor, the evaluators and the comparators.
  lifeMonitor = new (m) KivKSRSolutionLifeMonitorI(m, "KivKSRSolutionLifeMonitor");
  completionEvaluator = KivEACompletionEvaluator::create(m, decoder);
  completionComparator = new (m) KivKSRGreaterThanComparatorI<KivSolution>(completionEvaluator);
  KivKSREvaluatorI<KivSolution>* feasibility = KivEAFeasibilityEvaluator::create(m);
  auto* feasibilityComparator = new (m) KivKSRGreaterThanComparatorI<KivSolution>(feasibility);
  if (objective) {
    objectiveEvaluator = KivEASolutionObjectiveEvaluator::create(m, this);
    // Chooses the direction once: a sense of 1 prefers the smaller value, any other sense the
    // larger one.
    auto byCriterion = [&](KivKSREvaluatorI<KivSolution>* evaluator) -> KivKSRComparatorI<KivSolution>* {
      if (objective->getSense() == 1) return new (m) KivKSRLessThanComparatorI<KivSolution>(evaluator);
      return new (m) KivKSRGreaterThanComparatorI<KivSolution>(evaluator);
    };
    objectiveComparator = byCriterion(objectiveEvaluator);
    // A lexicographic objective ranks by its criteria in order: ranked by the first alone, a
    // solution worse on a later one replaced the best, was proved within the tolerances (which
    // compare criterion by criterion) and ended the search, while the solution the parallel
    // workers had shared, better but not proved, was reported optimal.
    if (objective->getKind() == ZovKSRObjective::StaticLex && objective->getCount() > 1 &&
        !settings_.objectiveValueEvaluator) {
      // Compares the first criterion and goes on only while values tie: when minimising, (10, 5)
      // beats (10, 7), and (9, 99) beats both. The loop starts at 1 because the comparator for the
      // first criterion has just been added.
      auto* criteria = new (m) KivKSRLexicographicComparatorI<KivSolution>(m);
      criteria->add(objectiveComparator);
      for (std::int64_t i = 1; i < objective->getCount(); ++i)
        criteria->add(byCriterion(KivEASolutionObjectiveEvaluator::create(m, this, i)));
      objectiveComparator = criteria;
    }
  }
  // The order of the add calls sets the priority: feasibility first, then completeness, then the
  // objective. A feasible solution thus beats an infeasible one however good the latter's
  // objective is.
  auto* lexicographic = new (m) KivKSRLexicographicComparatorI<KivSolution>(m);
  lexicographic->add(feasibilityComparator);
  lexicographic->add(completionComparator);
  // The fitness (and with it the set of best solutions) compares the objective by the criteria's
  // spans: a solution that only reached the best value again is no better.
  if (objectiveComparator && settings_.objectiveValueEvaluator)
    lexicographic->add(objectiveComparator);
  else if (objectiveComparator)
    lexicographic->add(new (m) KivEASolutionObjectiveSpanComparatorI(
        m, objectiveComparator, objective->getKind() == ZovKSRObjective::StaticLex ? objective->getCount() : 1));
  fitness = lexicographic;

  // 8. The ranking of the pools.
  if (!objectiveOpen) {
    // With the flag clear, feasibility is no part of the ranking: the objective alone decides, or
    // completeness when there is no objective comparator.
    ranking = objectiveComparator ? objectiveComparator : completionComparator;
  } else if (isParetoMode()) {
    auto* pareto = new (m) KivKSRParetoComparatorI<KivSolution>(m);
    pareto->add(objectiveComparator);
    pareto->add(completionComparator);
    // Registers the same two measures that the dominance test uses, so that paretoSelect computes
    // its crowding along them.
    addObjectiveEvaluator(objectiveEvaluator, "objective");
    addObjectiveEvaluator(completionEvaluator, "completion");
    ranking = pareto;
  } else {
    ranking = fitness;
  }
  // Derived from the final ranking, so it must follow the choice above.
  invertedRanking = static_cast<KivKSRComparatorI<KivSolution>*>(ranking->makeInverted());

  // 9. The pools, in their order.
  struct NamedPool {
    KivKSRSolutionPoolI** pool;
    const char* name;
  };
  const NamedPool pools[] = {{&population, "population"},
                             {&archive, "archive"},
                             {&acceptable, "acceptable"},
                             {&bestSolutions, "bestSolutions"},
                             {&previousBestSolutions, "previousBestSolutions"},
                             {&partialSolutions, "partialSolutions"},
                             {&deads, "deads"},
                             {&parents, "parents"},
                             {&synthesize, "synthesize"},
                             {&birthingPool, "birthingPool"}};
  for (const NamedPool& p : pools) {
    // A pool that already exists is kept and only attached to the life monitor; the rest are made
    // by it. Either way the monitor follows all ten pools.
    if (*p.pool)
      lifeMonitor->attach(*p.pool);
    else
      *p.pool = lifeMonitor->makePool(m, p.name).getImpl();
    (*p.pool)->comparator = ranking;
  }
  // Overrides the ranking set by the loop, so it has to come after it: partial solutions are
  // compared by fitness in every mode, Pareto mode included.
  partialSolutions->comparator = fitness;
  population->addListener(populationListener);
  importShared =
      ZovIntParameterValue(cp, ZovParamParallelCommunicateSolutions) != 0 && ea_assembly::isParallelWorker(cp) ? 1 : 0;

  // 10, 11. The pool-operator factory: the improvement prefix, the prototype and the completion
  // suffix.
  poolOperatorFactory = makePoolOperatorFactory(KivMemoryManager(m));
  // Stays unset without an improvement goal; make in the factory then starts directly with the
  // operator.
  if (settings_.improveGoal) poolOperatorFactory->prefix = ea_assembly::invoking(m, settings_.improveGoal).getImpl();
  KivSolutionI* prototype = KivKSREASolutionDataI::makeSolution(m);
  void* factoryMemory = m->alloc(sizeof(KivEAPartialSolutionFactoryI));
  if (!factoryMemory) throw KivMemoryException();
  setSolutionFactory(KivSolution(prototype), ::new (factoryMemory) KivEAPartialSolutionFactoryI(this));
  poolOperatorFactory->prototype = prototype;
  // The suffix grows from its end towards its front. With every part present an offspring passes
  // through the factory's prefix, the operator, the unless-initializing goal, the improvement goal
  // and finally decoding. The bounds must be tightened before decoding for the latter to profit
  // from them.
  KivKSRPoolOperator suffix = ea_assembly::invoking(m, decoder->makeDecodeGoal(this));
  if (objectiveOpen) suffix = makeAnd(ea_assembly::invoking(m, ZovKSREASolverImproveOn(cp, this)), suffix);
  if (settings_.unlessInitializingGoal)
    suffix = makeAnd(
        ea_assembly::invoking(m, ZovKSREASolverUnlessInitializing(cp, this, settings_.unlessInitializingGoal)), suffix);
  poolOperatorFactory->suffix = suffix.getImpl();

  // 12. The parent selection chains.
  const std::int64_t selectionSize = settings_.selectionSize;
  auto* anyParent = new (m) KivRandomSelectorI<KivSolution, KivKSRSolutionPool>(m, nullptr);
  const KivKSRPoolProc defaultSelection =
      makeSelectSolutions(KivMemoryManager(m), anyParent, ea_assembly::replacementMarker(selectionSize));
  // These stay null unless a roulette wheel is chosen, in which case they refresh its ranks. Only
  // the one that belongs to the chain in use is joined to it below.
  ZovKSRGoalI* archiveUpdate = nullptr;
  ZovKSRGoalI* populationUpdate = nullptr;
  // Both chains feed the chosen parents into the parents pool through the closing tee, where the
  // survival step and the final clean-up can reach them. This one serves Pareto mode.
  const KivKSRPoolProc chainA = ea_assembly::chain3(
      KivKSRTee(archive), selectParentsFromArchive(selectionSize, defaultSelection, archive, &archiveUpdate),
      KivKSRTee(parents));
  const KivKSRPoolProc chainB = ea_assembly::chain3(
      KivKSRTee(population),
      selectParentsFromPopulation(selectionSize, defaultSelection, population, &populationUpdate), KivKSRTee(parents));

  // 13. Birth.
  KivEAEvolvableEncodingI* evolving = ea_assembly::evolvable(encoding);
  // An evolvable encoding supplies its own restricted operators; other encodings use the general
  // ones. The same choice is repeated for each operator below.
  const KivKSRPoolOperator random = evolving ? evolving->makeRandom(m) : encoding->makeRandomOperator(m);
  const KivKSRPoolProc born = poolOperatorFactory->make(random, nullptr).getImpl()->toProcessor();
  // Asks for at least one new solution for each run of the goal, collected in the birthing pool.
  birthGoal = ea_assembly::executed(cp, makeChain(born.getImpl()->atLeast(1), KivKSRTee(birthingPool), nullptr));

  // 14. The operators.
  KivKSRPoolProcArray processors(KivMemoryManager(m), 0);
  operatorNames = ea_assembly::makeArray<const char*>(m);
  // Adds the processor and its name together, so that index i means the same operator in both
  // lists. The learner and the synthesize operator rely on this.
  auto addOperator = [&](const char* name, const KivKSRPoolOperator& op) {
    processors.add(poolOperatorFactory->make(op, name).getImpl()->toProcessor());
    operatorNames->push(name);
  };
  if (settings_.useMutation)
    addOperator("mutation", evolving ? evolving->makeMutation(m) : encoding->makeMutationOperator(m));
  if (settings_.useXover)
    addOperator("xover", evolving ? evolving->makeCrossover(m) : encoding->makeCrossoverOperator(m));
  if (settings_.useLearn && ZovIntParameterValue(cp, ZovParamMultiPointDisableLamarckism) != 1)
    addOperator("learn", evolving ? evolving->makeLamarck(m) : encoding->makeLamarckOperator(m));
  const bool shared =
      ZovIntParameterValue(cp, ZovParamParallelCommunicateSolutions) != 0 && ea_assembly::isParallelWorker(cp);
  // Synthesis needs a non-zero learning ratio and a source to learn from, which is either
  // solutions shared by parallel workers or a first solution in the settings.
  if (ZovParameterValue(cp, ZovParamMultiPointLearningRatio) != 0 && (shared || settings_.firstSolution)) {
    // Taken before addOperator pushes, so it is the position the operator is about to get: 3 when
    // mutation, crossover and learning are all present, 0 when none is.
    const std::int64_t index = operatorNames->getSize();
    synthOperatorIndex = index;
    addOperator("synth", evolving ? evolving->makeSynthesize(m, index) : encoding->makeSynthesizeOperator(m, index));
  }

  // 15 - 19. The operator choice, the offspring count and the evolution chain. Without any operator
  // there is nothing to choose from: the chain produces nothing and every evolving generation fails.
  const std::int64_t operatorCount = operatorNames->getSize();
  // Rounds down but never below one: a population of 30 at 85 percent gives 25.5 and so 25
  // offspring, while 5 at 10 percent gives 0.5, which is raised to 1.
  offspringCount =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(static_cast<double>(settings_.populationSize) *
                                                                     settings_.offspringPercentage / 100.0)));
  ZovKSRGoalI* chainGoal = nullptr;
  if (operatorCount > 0) {
    const KivKSRAnySelectorI* selector = nullptr;
    // A positive reward makes the choice of operator learned; otherwise each step picks one at
    // random. The reward is paid in onNewSolution when a new best solution appears.
    if (settings_.operatorReward > 0) {
      std::vector<double> alternatives;
      std::vector<std::string> names;
      for (std::int64_t i = 0; i < operatorCount; ++i) {
        // The alternatives are the operator positions themselves, stored as doubles, so the
        // learned value can be read as an index.
        alternatives.push_back(static_cast<double>(i));
        names.emplace_back(operatorNames->at(i));
      }
      operatorLearner = new KivOperatorLearnerI(cp, alternatives, 0.1, 5.0, 1e-20);
      cp->addOwnedObject(operatorLearner);
      operatorLearner->setNames(names);
      getOrMakeDelayedLearnerSet()->getLearnerSet().add("operator", operatorLearner);
      selector = KivEASolverSelectLearnedOperator::create(m, this);
    } else {
      selector = new (m) KivRandomSelectorI<KivKSRPoolProc, KivKSRPoolProcArray>(m, nullptr);
    }
    const KivKSRPoolProc step = makeSelectProcessor(KivMemoryManager(m), processors, selector, nullptr);
    // The select processor applies one operator at a time, and the width requirement asks it for
    // the whole generation's offspring.
    const KivKSRPoolProc offspring = step.getImpl()->atLeast(offspringCount);
    // Pareto mode: parents from the archive, every offspring joins the population; otherwise
    // parents from the population, each offspring replacing one of them.
    const bool pareto = isParetoMode();
    const KivEASolutionSelector* survival =
        pareto ? static_cast<const KivEASolutionSelector*>(new (m) KivKSRAddOffspringToPopulationI(m, this))
               : new (m) KivKSREASolverReplaceParentI(m, this);
    // The stages run from parents through offspring to the survival selector, and what that
    // selector passes on ends in the pool of the dead.
    const KivKSRPoolProc chain =
        ea_assembly::chain3(makeChain(pareto ? chainA : chainB, offspring, nullptr),
                            makeSelectSolutions(KivMemoryManager(m), survival, nullptr), KivKSRTee(deads));
    // The rank update is placed before the chain because the roulette wheel reads the ranks during
    // selection.
    chainGoal = ea_assembly::join(pareto ? archiveUpdate : populationUpdate, ea_assembly::executed(cp, chain));
  } else {
    chainGoal = ZovGoalFail(manager);
  }
  // Comes after the operator learner has been added, so the trace covers it as well. The name
  // format yields cp.learners.csv.
  if (settings_.traceLearners && delayedLearnerSet) {
    char pattern[512];
    std::snprintf(pattern, sizeof pattern, "%s.learners.csv", ea_assembly::solverName(cp));
    delayedLearnerSet->getLearnerSet().setTraceFiles(pattern);
  }
  // The three working pools are emptied after the chain has succeeded, so that the next generation
  // does not see this one's parents, partial solutions or dead ones.
  evolutionGoal = ZovAnd(
      chainGoal, ZovAnd3(ZovEmptyPool(cp, parents), ZovEmptyPool(cp, partialSolutions), ZovEmptyPool(cp, deads)));

  // 20. The first restart removes nothing.
  restart();
  timer.stop();

  // 21. The loop, unless the encoding encodes nothing.
  if (encoding->getNumberOfGenes(this) == 0) return settings_.completionGoal;
  if (KivSolutionI* first = settings_.firstSolution) {
    // A solution supplied from outside may lack the evolutionary data that the rest of the solver
    // looks up, so it is attached before the solution enters the pool. Data already present is
    // kept.
    if (!KivKSREASolutionDataI::get(first)) KivKSREASolutionDataI::attach(first);
    synthesize->add(first);
    if (ZovIntParameterValue(cp, ZovParamLogVerbosity) == ea_assembly::verboseLog) {
      // Held until the end of the block so that the message is not mixed with output of other
      // workers.
      ZovSharedOutputLock lock(cp);
      std::ostream& os = cp->out();
      os << " ! multi point search uses first solution";
      if (objective) os << " of cost " << getObjectiveValue(first);
      os << std::endl;
    }
  }
  return ZovKSREASolverGoal(cp, this);
}
