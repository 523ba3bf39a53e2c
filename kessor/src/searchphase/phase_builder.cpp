/*
 * Turns search phases held as La objects into engine filters, choosers and goals, and assembles
 * the setup of the default search. KivCPPrepareDefaultSearch drives this: it releases the arrays
 * of the previous preparation, has the preparer produce the phase list, converts each phase by its
 * kind and hands the setup over. Integer phases pass through makeEnginePhase, which maps the La
 * variables to engine variables and to a modelling array with the same positions, so that one
 * index means the same variable to engine and user callbacks. Adapters and choosers come from the
 * solver's manager, whereas the builder owns the modelling arrays until release().
 */
#include "zovp/searchphase/phase_builder.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "kiv/array.h"
#include "kiv/env.h"
#include "kiv/scheduling/sequence_var.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/manager.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_extractor.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/la/la_search.h"
#include "zovp/presolve/transformer.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/sequence.h"
#include "zovp/search/explicit_filters.h"
#include "zovp/search/phase_goals.h"
#include "zovp/searchphase/eval_list.h"
#include "zovp/searchphase/phase_preparer.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {
// The user's custom objects seen by the engine: the phase's modelling variables are the array the
// user's callbacks receive, the variable under choice one of its elements.
const KivIntVarArray modelArray(const void* modelVars) {
  // The untyped pointer must be an array made by getModelVars, since nothing here can verify its
  // type.
  return KivIntVarArray(const_cast<KivArrayI*>(static_cast<const KivArrayI*>(modelVars)));
}

// Passes an engine call on to a user evaluator, turning the index into the modelling variable at
// that position. The adapter does not own the user object, which must stay alive as long as the
// search can call it.
class UserVarEval final : public ZovCustomVarEvalI {
public:
  explicit UserVarEval(KivIntVarEvalI* user) : user_(user) {}
  double eval(KivCPI* solver, const void* modelVars, std::int64_t index) override {
    return user_->eval(KivCP(solver), modelArray(modelVars)[index]);
  }

private:
  KivIntVarEvalI* user_;
};

class UserValueEval final : public ZovCustomValueEvalI {
public:
  explicit UserValueEval(KivIntValueEvalI* user) : user_(user) {}
  double eval(KivCPI* solver, const void* modelVars, std::int64_t index, std::int64_t value) override {
    return user_->eval(KivCP(solver), modelArray(modelVars)[index], value);
  }

private:
  KivIntValueEvalI* user_;
};

// The index the user returns goes back to the engine unchanged, so it counts positions in the
// phase's modelling array.
class UserVarChooser final : public ZovCustomVarChooserI {
public:
  explicit UserVarChooser(KivIntVarChooserI* user) : user_(user) {}
  std::int64_t choose(KivCPI* solver, const void* modelVars) override {
    return user_->choose(KivCP(solver), modelArray(modelVars));
  }

private:
  KivIntVarChooserI* user_;
};

// Unlike the evaluators, the user's chooser receives the whole array and the index, not the
// selected variable itself.
class UserValueChooser final : public ZovCustomValueChooserI {
public:
  explicit UserValueChooser(KivIntValueChooserI* user) : user_(user) {}
  std::int64_t choose(KivCPI* solver, const void* modelVars, std::int64_t index) override {
    return user_->choose(KivCP(solver), modelArray(modelVars), index);
  }

private:
  KivIntValueChooserI* user_;
};

// Copies a vector that is about to be destroyed into the manager's memory. An empty vector still
// asks for one element, so the request is never for zero bytes. No length is stored with the copy,
// and the elements are assigned into raw memory, so T should be a plain type such as double.
template <class T>
T* heapCopy(ZovManagerI* m, const std::vector<T>& values) {
  auto* copy = static_cast<T*>(m->alloc(sizeof(T) * (values.empty() ? 1 : values.size())));
  std::copy(values.begin(), values.end(), copy);
  return copy;
}

// The solver must already have an evaluation list, because the pointer is dereferenced here
// without a test.
ZovEvalList& evalListOf(KivCPI* solver) { return *solver->getEvalList(); }

const char* laNameOf(const ZovLaObject* object) {
  ZovLaModel* model = object->getModel();
  return model ? model->getName(*object) : nullptr;
}
}  // namespace

ZovPhaseBuilder::ZovPhaseBuilder(KivCPI* solver) : solver_(solver) {}
ZovPhaseBuilder::~ZovPhaseBuilder() { release(); }

// Phases built earlier still point to these arrays as their modelVars, so they must not run after
// this call. Clearing the list makes a second call, such as the destructor's, harmless.
void ZovPhaseBuilder::release() {
  for (KivArrayI* a : modelArrays_) delete a;
  modelArrays_.clear();
}

// Gives one engine variable for each La variable, in the same order. An element that is null, not
// converted or without an integer variable throws instead of being skipped, because a gap would
// shift all later positions against the modelling array. A null laVars gives an empty array.
ZovIntVarPtrArray ZovPhaseBuilder::getEngineVars(const ZovLaObject* laVars) {
  ZovLaCPConverter* converter = solver_->getConverter();
  std::vector<ZovKSRIntVarI*> engine;
  for (std::int64_t i = 0; laVars && i < laVars->getArgumentCount(); ++i) {
    const ZovLaObject* v = laVars->getArgument(i);
    ZovKSRIntVarI* x = v && converter->isConverted(v) ? converter->getIntVar(v) : nullptr;
    if (!x)
      throw KivCP::ObjectNotExtracted(
          "Extractable not found for search phase (a variable is present in a search phase but not in the model?)");
    engine.push_back(x);
  }
  return ZovMakeIntVarArray(solver_->getManager(), static_cast<std::int64_t>(engine.size()), engine.data());
}

// Builds the modelling counterpart of getEngineVars, element by element. The elements are
// dereferenced without a null test, so getEngineVars must have accepted the same list first.
const KivArrayI* ZovPhaseBuilder::getModelVars(const ZovLaObject* laVars) {
  KivLaExtractorI* extractor = solver_->getLaExtractor();
  auto* array = new (solver_->getEnv()->getAllocator()) KivArrayI(solver_->getEnv()->getAllocator(), 0, sizeof(void*));
  // Recorded before it is filled, so that release() still finds the array if the loop below
  // throws.
  modelArrays_.push_back(array);
  for (std::int64_t i = 0; laVars && i < laVars->getArgumentCount(); ++i)
    array->add(static_cast<void*>(extractor->getExtractableOf(laVars->getArgument(i)->getIndex())));
  return array;
}

// Builds the engine filter for one variable selector from its description in the evaluation list.
// A null result means that the selector contributes no filter, and makeVarChooser then leaves it
// out.
ZovKSRVarFilterI* ZovPhaseBuilder::makeVarFilter(const ZovLaObject* selector, const ZovLaObject* laVars) {
  const ZovFilterSpec spec = evalListOf(solver_).describeVarFilter(selector, laVars);
  switch (spec.kind) {
    case ZovFilterSpec::Random:
      return ZovMakeRandomVarFilter(solver_);
    case ZovFilterSpec::Builtin:
    case ZovFilterSpec::LocalImpact:
      return ZovMakeVarFilter(solver_, spec.name, spec.minimize, spec.number, spec.mode, spec.parameter);
    case ZovFilterSpec::Explicit: {
      ZovIntVarPtrArray vars = getEngineVars(laVars);
      // The count is the smaller of the two lengths, so neither array is read past its end: 5
      // variables with 3 evaluations give a count of 3.
      return ZovMakeExplicitVarFilter(solver_, vars, spec.evaluations.data(),
                                      std::min<std::int64_t>(ZovArraySize(vars), spec.evaluations.size()),
                                      spec.minimize, spec.number, spec.mode);
    }
    case ZovFilterSpec::Custom:
      if (!spec.custom) return nullptr;
      return ZovMakeCustomVarFilter(solver_,
                                    solver_->getManager()->make<UserVarEval>(static_cast<KivIntVarEvalI*>(spec.custom)),
                                    spec.minimize, spec.number, spec.mode);
    default:
      return nullptr;
  }
}

// The value counterpart of makeVarFilter. It needs no variable list, since explicit evaluations
// are tied to values and not to positions. A LocalImpact description has no case here and ends in
// the default, without a filter.
ZovKSRValueFilterI* ZovPhaseBuilder::makeValueFilter(const ZovLaObject* selector) {
  const ZovFilterSpec spec = evalListOf(solver_).describeValueFilter(selector);
  switch (spec.kind) {
    case ZovFilterSpec::Random:
      return ZovMakeRandomValueFilter(solver_);
    case ZovFilterSpec::Builtin:
      return ZovMakeValueFilter(solver_, spec.name, spec.minimize, spec.number, spec.mode);
    case ZovFilterSpec::Explicit:
      // Values and evaluations are parallel arrays with a single count, taken from the values, so
      // there must be at least as many evaluations as values.
      return ZovMakeExplicitValueFilter(solver_, spec.values.data(), spec.evaluations.data(),
                                        static_cast<std::int64_t>(spec.values.size()), spec.defaultEvaluation,
                                        spec.minimize, spec.number, spec.mode);
    case ZovFilterSpec::Custom:
      if (!spec.custom) return nullptr;
      return ZovMakeCustomValueFilter(
          solver_, solver_->getManager()->make<UserValueEval>(static_cast<KivIntValueEvalI*>(spec.custom)),
          spec.minimize, spec.number, spec.mode);
    default:
      return nullptr;
  }
}

// Returns null when the description does not ask for an explicit first filter, which tells
// makeVarChooser to fall back on the fixed one. The evaluations are copied because spec is
// destroyed on return.
ZovVarFirstFilterI* ZovPhaseBuilder::makeExplicitFirstFilter(const ZovLaObject* selector, const ZovLaObject* laVars) {
  const ZovChooserSpec spec = evalListOf(solver_).describeVarChooser(selector, laVars);
  if (!spec.explicitFirst) return nullptr;
  return ZovMakeExplicitFirstFilter(solver_, getEngineVars(laVars),
                                    heapCopy(solver_->getManager(), spec.firstEvaluations));
}

// A custom chooser replaces the whole filter chain by the user's object. Otherwise the chooser
// gets one first filter and a list of further filters. With three selectors of which the first is
// explicit, selector 0 becomes the first filter and the list is built from 1 and 2; if it is not,
// a fixed first filter is added and the list is built from 0, 1 and 2.
ZovVarChooserI* ZovPhaseBuilder::makeVarChooser(const ZovLaObject* chooser, const ZovLaObject* laVars,
                                                const KivArrayI* modelVars) {
  ZovManagerI* m = solver_->getManager();
  ZovIntVarPtrArray vars = getEngineVars(laVars);
  if (chooser->getOpCode() == ZovLaOp_CustomVarChooser) {
    auto* user = static_cast<KivIntVarChooserI*>(static_cast<const ZovLaCustomVarChooser*>(chooser)->getSupplied());
    return m->make<ZovVarChooserI>(solver_, modelVars, vars, m->make<UserVarChooser>(user));
  }
  std::vector<const ZovLaObject*> selectors = ZovLaSelectorsOf(chooser);
  std::size_t next = 0;
  // Only selector 0 can become the first filter; an explicit selector further back goes through
  // makeVarFilter like the others.
  ZovVarFirstFilterI* first = selectors.empty() ? nullptr : makeExplicitFirstFilter(selectors[0], laVars);
  if (first)
    next = 1;
  else
    first = ZovMakeFixedFirstFilter(solver_, vars);
  ZovFilterList<ZovKSRVarFilterI> filters;
  // Filters are appended in selector order, which is the order of the user's criteria.
  for (; next < selectors.size(); ++next)
    if (ZovKSRVarFilterI* f = makeVarFilter(selectors[next], laVars)) filters.append(m, f);
  return m->make<ZovVarChooserI>(solver_, modelVars, vars, first, filters);
}

// Works like makeVarChooser, but has no first filter: each value selector that yields a filter
// goes into the list, in order.
ZovValueChooserI* ZovPhaseBuilder::makeValueChooser(const ZovLaObject* chooser, const ZovLaObject* laVars,
                                                    const KivArrayI* modelVars) {
  ZovManagerI* m = solver_->getManager();
  ZovIntVarPtrArray vars = getEngineVars(laVars);
  if (chooser->getOpCode() == ZovLaOp_CustomValueChooser) {
    auto* user = static_cast<KivIntValueChooserI*>(static_cast<const ZovLaCustomValueChooser*>(chooser)->getSupplied());
    return m->make<ZovValueChooserI>(solver_, modelVars, vars, m->make<UserValueChooser>(user));
  }
  ZovFilterList<ZovKSRValueFilterI> filters;
  for (const ZovLaObject* selector : ZovLaSelectorsOf(chooser))
    if (ZovKSRValueFilterI* f = makeValueFilter(selector)) filters.append(m, f);
  return m->make<ZovValueChooserI>(solver_, modelVars, vars, filters);
}

// Both choosers and the phase share a single modelling array, so a callback sees the same
// variables from either side. A missing chooser leaves its field as ZovEnginePhase initialises it.
ZovEnginePhase ZovPhaseBuilder::makeEnginePhase(const ZovLaSearchPhase* phase) {
  const ZovLaObject* laVars = ZovLaPhaseVariables(phase);
  const ZovLaObject* varChooser = ZovLaPhaseChooser(phase, 0);
  const ZovLaObject* valueChooser = ZovLaPhaseChooser(phase, 1);
  ZovEnginePhase p;
  // Must precede getModelVars, which relies on the elements having been validated here.
  p.vars = getEngineVars(laVars);
  const KivArrayI* modelVars = getModelVars(laVars);
  p.modelVars = modelVars;
  if (varChooser) p.varChooser = makeVarChooser(varChooser, laVars, modelVars);
  if (valueChooser) p.valueChooser = makeValueChooser(valueChooser, laVars, modelVars);
  p.name = laNameOf(phase);
  return p;
}

// Each call builds a new engine phase and so adds a modelling array to the builder. These
// accumulate until release(), and the goals are usable only up to then.
std::vector<ZovKSRGoalI*> ZovPhaseBuilder::makePhaseGoals(const ZovLaSearchPhase* phase,
                                                          const StrategyList& strategies) {
  return ZovMakePhaseGoals(solver_, makeEnginePhase(phase), strategies);
}

ZovKSRGoalI* ZovPhaseBuilder::makePhaseGoal(const ZovLaSearchPhase* phase, ZovCompletionStrategy* strategy) {
  return ZovMakePhaseGoal(solver_, makeEnginePhase(phase), strategy);
}

// ---- the search start ------------------------------------------------------------------------------

namespace {
// The degree of every converted integer variable of the converted model, by engine variable.
std::vector<std::int64_t> degreesOf(KivCPI* solver, const std::vector<ZovKSRIntVarI*>& decisionVars) {
  // Parallel to decisionVars. Zero stays for a variable without a known degree, and for all of
  // them when presolve left no statistics.
  std::vector<std::int64_t> degrees(decisionVars.size(), 0);
  const ZovLaPresolveStatistics* statistics = solver->getPresolveResults();
  ZovLaModel* converted = solver->getPresolvedModel();
  if (!statistics || !converted || statistics->valueCount == 0) return degrees;
  ZovLaCPConverter* converter = solver->getConverter();
  // emplace keeps the first entry of a key: if the objects with indexes 4 and 9 lead to the same
  // engine variable, the degree of object 4 counts.
  std::unordered_map<const ZovKSRIntVarI*, std::int64_t> byVar;
  for (std::int64_t i = 0; i < converted->getTableSize(); ++i) {
    const ZovLaObject* object = converted->getObject(i);
    const ZovLaCPConverter::Conversion* c = object ? converter->getConversion(object) : nullptr;
    // The conversion holds an expression, whereas the decision variables are variables, so the key
    // must be the variable behind the expression.
    if (c && c->type == ZovLaType_IntVar)
      byVar.emplace(static_cast<ZovKSRIntExpI*>(c->getPointer())->getIntVar(), statistics->getDegree(i));
  }
  for (std::size_t i = 0; i < decisionVars.size(); ++i)
    if (auto it = byVar.find(decisionVars[i]); it != byVar.end()) degrees[i] = it->second;
  return degrees;
}

// Whether the criterion, optimised in the engine's sense (sign 1 minimised), can only grow with the
// times of intervals: set-times search is complete for such criteria. Variables count as regular:
// the integer strategy decides them completely before set-times search runs. Of an interval's
// accessors only its start and its end grow with its times; its length and its size may shrink
// when it starts later.
bool regularCriterion(const ZovLaObject* e, int sign) {
  // True for an expression without arguments, so an empty sum counts as regular.
  auto all = [&](int s) {
    for (std::int64_t k = 0; k < e->getArgumentCount(); ++k)
      if (!regularCriterion(e->getArgument(k), s)) return false;
    return true;
  };
  switch (e->getOpCode()) {
    case ZovLaOp_Constant:
    case ZovLaOp_IntVar:
    case ZovLaOp_FloatVar:
      return true;
    case ZovLaOp_IntervalExpr:
      // With sign -1 an interval's start or end is to be made late, so no accessor qualifies.
      return sign > 0 && (e->getSubKind() == ZovLaIntervalExpr::Start || e->getSubKind() == ZovLaIntervalExpr::End);
    case ZovLaOp_ObjectArray:
    case ZovLaOp_Plus:
    case ZovLaOp_Sum:
    case ZovLaOp_Max:
    case ZovLaOp_Min:
    case ZovLaOp_BinaryMax:
    case ZovLaOp_BinaryMin:
      // These operators never decrease when an argument grows, so each argument is judged with the
      // same sign.
      return all(sign);
    case ZovLaOp_UnaryMinus:
      return all(-sign);
    case ZovLaOp_Minus:
      // The subtracted part is judged with the opposite sign. Maximising 5 - end(a) starts with
      // -1, passes the constant and tests end(a) with 1, so it is regular; minimising end(a) -
      // start(b) tests start(b) with -1 and is not.
      return e->getArgumentCount() == 2 && regularCriterion(e->getArgument(0), sign) &&
             regularCriterion(e->getArgument(1), -sign);
    case ZovLaOp_Times:
      // Only a product with a constant factor has a known direction. Maximising -2 * end(a) turns
      // -1 into 1 and is regular. A zero factor keeps the sign, so the other factor still decides.
      if (e->getArgumentCount() == 2)
        for (int k = 0; k < 2; ++k)
          if (e->getArgument(k)->getOpCode() == ZovLaOp_Constant) {
            const double c = static_cast<const ZovLaConstant*>(e->getArgument(k))->getValue();
            return regularCriterion(e->getArgument(1 - k), c >= 0 ? sign : -sign);
          }
      return false;
    default:
      // An operator not listed counts as irregular, which makes the caller ask for completion mode
      // instead of relying on plain set-times search.
      return false;
  }
}

// The engine objects of a La array's elements converted to the given type, in order; elements that
// have no such conversion are left out.
template <class T>
std::vector<T*> convertedElements(KivCPI* solver, const ZovLaObject* array, int type) {
  std::vector<T*> out;
  ZovLaCPConverter* converter = solver->getConverter();
  for (std::int64_t i = 0; array && i < array->getArgumentCount(); ++i) {
    // The cast below is valid only if the converter stores a T for this type, so T and type must
    // be changed together at each call. As elements can be left out, positions in the result need
    // not match those in the array.
    const ZovLaCPConverter::Conversion* c = converter->getConversion(array->getArgument(i));
    if (c && c->type == type) out.push_back(static_cast<T*>(c->getPointer()));
  }
  return out;
}

// The user reads the order of a sequence through its modelling variable only: a sequence of the
// scheduler that no modelling sequence variable became (one made for a no-overlap over intervals)
// is unseen.
void markUnseenSequences(KivCPI* solver, ZovsSchedulerI* scheduler) {
  // Sequences are compared by plain address, so a conversion must hold the same pointer as the
  // scheduler's registry.
  std::unordered_set<const void*> seen;
  ZovLaCPConverter* converter = solver->getConverter();
  for (const KivExtractableI* e : solver->getModelObjects()) {
    if (!e->isType(KivIntervalSequenceVarI::GetTypeInfo())) continue;
    const ZovLaObject* la = solver->getLaObject(e);
    const ZovLaCPConverter::Conversion* c = la ? converter->getConversion(la) : nullptr;
    if (c && c->type == ZovLaType_SequenceVar) seen.insert(c->getPointer());
  }
  const ZovRevPtrStack& sequences = scheduler->getRegistry(ZovsSchedulerI::Sequences);
  for (std::int64_t i = 0; i < sequences.size(); ++i) {
    auto* q = static_cast<ZovsSequenceI*>(sequences[i]);
    // Written in both directions, so a mark left by an earlier preparation is also cleared.
    q->setUnseen(seen.count(q) == 0);
  }
}

// The La objects of the objective's criteria in the La model.
std::vector<ZovLaObject*> criteriaOf(KivCPI* solver, ZovLaModel& model) {
  // Stays empty without an objective. A multi-criteria objective is an array and is spread out: an
  // array of two criteria gives two entries, a single expression gives one.
  std::vector<ZovLaObject*> criteria;
  if (!solver->getObjective()) return criteria;
  for (ZovLaModel::AddedObjectIterator it(model, ZovLaOp_Objective); it.ok(); ++it) {
    ZovLaObject* c = (*it)->getArgumentCount() > 0 ? (*it)->getArgument(0) : nullptr;
    if (c && c->getOpCode() == ZovLaOp_ObjectArray)
      for (std::int64_t k = 0; k < c->getArgumentCount(); ++k) criteria.push_back(c->getArgument(k));
    else if (c)
      criteria.push_back(c);
  }
  return criteria;
}
}  // namespace

ZovKSRGoalI* KivCPPrepareDefaultSearch(KivCPI* solver, const std::vector<ZovKSRIntVarI*>& decisionVars,
                                       const std::vector<ZovKSRFloatExpI*>& floatDecisionVars) {
  // The builder belongs to the default search, so the modelling arrays made below outlive this
  // function and are there when the returned goal runs.
  ZovDefaultSearch* search = solver->getDefaultSearch();
  ZovPhaseBuilder& builder = search->getPhaseBuilder();
  // Has to come before any makeEnginePhase call, as it would otherwise delete the arrays of the
  // new phases.
  builder.release();
  ZovSearchSetup setup;
  setup.decisionVars = decisionVars;
  setup.degrees = degreesOf(solver, decisionVars);
  setup.floatDecisionVars = floatDecisionVars;
  ZovLaModel* model = solver->getLaModel();
  KivCPSearchPhasePreparer* preparer = solver->getPhasePreparer();
  if (model && preparer) {
    // The integer variables of the model that the engine knows, in index order.
    std::vector<ZovLaObject*> intVars;
    ZovLaCPConverter* converter = solver->getConverter();
    for (ZovLaModel::ObjectIterator it(*model, ZovLaOp_IntVar); it.ok(); ++it)
      if (converter->isConverted(*it)) intVars.push_back(*it);
    const std::vector<ZovLaObject*> criteria = criteriaOf(solver, *model);
    const ZovLaPtrArray& userPhases = solver->getPhaseList();
    ZovsSchedulerI* scheduler = converter->getScheduler();
    // State functions count here even without intervals, whereas hasSchedulingItems below looks at
    // intervals alone.
    const bool schedulingContent =
        scheduler && (scheduler->getNumberOfIntervals() > 0 || scheduler->getStateFunctionCount() != 0);
    preparer->release(model);
    // The list holds general pointers; the cast is valid only while each entry is a
    // ZovLaSearchPhase.
    preparer->prepare(model, reinterpret_cast<const ZovLaSearchPhase* const*>(userPhases.buffer), userPhases.size,
                      intVars.data(), static_cast<std::int64_t>(intVars.size()), criteria.data(),
                      static_cast<std::int64_t>(criteria.size()), schedulingContent);
    for (std::int64_t i = 0; i < preparer->getPhaseCount(); ++i) {
      const ZovLaSearchPhase* phase = preparer->getPhase(i);
      ZovSchedulingPhase p;
      p.kind = phase->getSubKind();
      if (p.kind == ZovSchedulingPhase::Integer) {
        // setup.phases holds integer phases only. For integer, interval, integer, the two integer
        // phases get intPhase 0 and 1, while schedulingPhases has three entries.
        p.intPhase = static_cast<std::int64_t>(setup.phases.size());
        setup.phases.push_back(builder.makeEnginePhase(phase));
      } else if (p.kind == ZovSchedulingPhase::Interval) {
        p.intervals = convertedElements<ZovsIntervalVarI>(solver, ZovLaPhaseVariables(phase), ZovLaType_IntervalVar);
      } else {
        // A sequence without a resource is dropped, as the setup orders resources and not
        // sequences.
        for (ZovsSequenceI* q :
             convertedElements<ZovsSequenceI>(solver, ZovLaPhaseVariables(phase), ZovLaType_SequenceVar))
          if (q->getResource()) p.resources.push_back(q->getResource());
      }
      // Taken before the push below, so it is the index this phase is about to get. Each pass
      // pushes exactly one entry, which keeps this index equal to i.
      if (i == preparer->getIntervalPosition())
        setup.intervalPosition = static_cast<std::int64_t>(setup.schedulingPhases.size());
      if (i == preparer->getSequencePosition())
        setup.sequencePosition = static_cast<std::int64_t>(setup.schedulingPhases.size());
      setup.schedulingPhases.push_back(std::move(p));
    }
    // The default integer phase runs before the default interval phase: the intervals may follow
    // from the integer variables, and set-times search places intervals only at dominant times, so
    // that an enumeration reaches every solution only with the integers decided first.
    const std::int64_t k = setup.intervalPosition;
    const std::int64_t next = preparer->getIntervalPosition() + 1;
    // Only an integer phase made by the preparer itself is moved; one given by the user keeps its
    // place. As the indexes agree, next being in range also makes k + 1 valid.
    if (k >= 0 && next < preparer->getPhaseCount() && preparer->isMadeHere(next) &&
        setup.schedulingPhases[static_cast<std::size_t>(k + 1)].kind == ZovSchedulingPhase::Integer) {
      std::swap(setup.schedulingPhases[static_cast<std::size_t>(k)],
                setup.schedulingPhases[static_cast<std::size_t>(k + 1)]);
      // The positions follow the swapped entries. With k = 2 the integer phase moves from 3 to 2
      // and the interval phase to 3, so a sequencePosition of 3 becomes 2. The intPhase indexes
      // stay right because setup.phases is not reordered.
      if (setup.sequencePosition == k + 1) setup.sequencePosition = k;
      setup.intervalPosition = k + 1;
    }
  }
  if (ZovsSchedulerI* scheduler = solver->getConverter() ? solver->getConverter()->getScheduler() : nullptr) {
    setup.scheduler = scheduler;
    setup.hasSchedulingItems = scheduler->getNumberOfIntervals() > 0;
    markUnseenSequences(solver, scheduler);
    // Plain set-times search may miss the optimum of other criteria: then, when it fails, the
    // same search runs again in completion mode, which enumerates the times.
    if (setup.hasSchedulingItems && model && solver->getObjective()) {
      // Converts the objective's sense to the convention of regularCriterion, where 1 is minimised
      // and -1 maximised.
      const int sign = solver->getObjective()->getSense() > 0 ? 1 : -1;
      // One irregular criterion is enough to request completion mode.
      for (const ZovLaObject* c : criteriaOf(solver, *model))
        if (!regularCriterion(c, sign)) setup.completeSetTimes = true;
    }
  }
  search->prepare(setup);
  return search->makeDefaultGoal();
}
