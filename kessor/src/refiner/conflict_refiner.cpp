/*
 * Finds a small set of constraints that explains why a solver's model fails, by testing subsets of
 * it in quiet sub-solvers. A run copies the model twice, wraps its constraints in weighted
 * elements and calls step() until the state machine ends. The minimal-set algorithm works on
 * candidates_, background_ and rest_, which hold positions in elements_, and asks isConflict()
 * about subsets through the checker. The tests draw on common budgets, and a spent budget or an
 * abort sets the stop flag. The outcome stays in elements_ and working_ until the next reset(), so
 * the query and write methods can be called after the run.
 */
#include "zovp/refiner/conflict_refiner.h"
#include "zovp/kernel/parameter_ids.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <limits>
#include <new>
#include <ostream>
#include <random>
#include <set>

#include "kiv/extractable.h"
#include "kiv/logical_constraints.h"
#include "zovp/kernel/error_reporter.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_domains.h"
#include "zovp/la/la_extractor.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/la/model_writer.h"
#include "zovp/solver/search_log.h"

namespace {

// The values of getFailStatus() that interpretSubSolve() tells apart. After a full search without
// a solution, a value other than the first and the last of them counts as inconclusive.
constexpr KivInt FailStatusFailedNormally = 13;
constexpr KivInt FailStatusStoppedByLimit = 14;
constexpr KivInt FailStatusAborted = 17;
// This is 2^53 - 1. Up to this magnitude a double holds integers exactly, so bounds within it
// reach ZovLaRange::make as doubles without rounding.
constexpr std::int64_t conflictRefinerIntMax = 9007199254740991;

// The refiner's own allocator: the model copies come from the heap and go back to it.
class HeapAllocator final : public ZovAllocator {
public:
  // A request for zero bytes gives null, which free() takes as well, since deleting a null pointer
  // does nothing.
  void* allocate(std::uint64_t bytes) override { return bytes ? ::operator new(bytes) : nullptr; }
  void free(void* block, std::uint64_t) override { ::operator delete(block); }
};
// newModel() and freeModel() must both go through this object, because a model has to be deleted
// with the allocator it was cloned with.
HeapAllocator heapAllocator;

// Ends a sub-solver however its test ends.
struct SubSolverGuard {
  KivCP cp;
  ~SubSolverGuard() { cp.end(); }
};

// A model built for a sub-solver until the sub-solver takes it over.
struct SubModelGuard {
  ZovPersistentAllocator& allocator;
  ZovLaModel* model;
  ~SubModelGuard() {
    if (model) ZovDeleteLaModel(allocator, model);
  }
};

bool isTopLevelConstraint(const ZovLaObject* object) {
  return object->getTypeCode() == ZovLaType_BoolExpr || object->getTypeCode() == ZovLaType_Constraint;
}

// With belowTwo set, 0 and 1 take the singular, otherwise 1 alone does. So a count of 0 gives "0
// constraint" in the header, which sets it, and "0 constraints" in the summary, which does not.
const char* plural(std::int64_t n, const char* one, const char* many, bool belowTwo) {
  return (belowTwo ? n < 2 : n == 1) ? one : many;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Checker and abort monitor

bool ZovConflictRefinerCheckerI::isConflict(const ZovMinimalSetAlgo::Indices& subset) {
  return refiner_->isConflict(subset);
}

// An abort of the main solver is passed on by aborting the sub-solver's search, not through the
// return value. The sub-solver then reports the aborted status, from which interpretSubSolve()
// stops the whole refinement instead of recording one inconclusive test.
bool ZovCheckAbortMonitorI::shouldStop() {
  if (main_->isAborted()) sub_->abortSearch();
  return false;
}

// ---------------------------------------------------------------------------------------------
// Life

ZovConflictRefiner::ZovConflictRefiner(KivCPI* solver) : solver_(solver) {
  algorithmKind_ = static_cast<std::int64_t>(solver->getParameterValue(ZovParamConflictRefinerAlgorithm));
  algorithm_ = ZovMakeMinimalSetAlgo(algorithmKind_);
}

ZovConflictRefiner::~ZovConflictRefiner() {
  freeModel(working_);
  freeModel(reference_);
  elements_.clear();
  // The environment is created by the first isConflict() call, so it is null if no subset was ever
  // tested.
  if (env_) env_->end();
}

ZovLaModel* ZovConflictRefiner::newModel(ZovLaModel* source) { return source->clone(heapAllocator); }

void ZovConflictRefiner::freeModel(ZovLaModel*& model) {
  if (model) ZovDeleteLaModel(heapAllocator, model);
  model = nullptr;
}

std::ostream& ZovConflictRefiner::log() const { return solver_->out(); }

// Brings the refiner back to state 0 and reads the parameters again, so changes made between two
// runs take effect. It also drops the previous result: elements_ is emptied first, since its
// entries point at objects of the working copy that is freed at the end.
void ZovConflictRefiner::reset() {
  elements_.clear();
  background_.clear();
  candidates_.clear();
  rest_.clear();
  excluded_.clear();
  checker_.stop = 0;
  conflictFound_ = false;
  backgroundCount_ = 0;
  state_ = 0;
  iterations_ = 0;
  checks_ = 0;
  inconclusive_ = false;
  peakMemory_ = 0;
  writeMode_ = static_cast<std::int32_t>(solver_->getParameterValue(ZovParamConflictRefinerWriteMode));
  definition_ = static_cast<std::int32_t>(solver_->getParameterValue(ZovParamConflictDefinition));
  // Under Hard, state 5 runs the algorithm twice, the second time over the members that the first
  // pass kept. The other definitions get one pass.
  phasesLeft_ = definition_ == Hard ? 2 : 1;
  // The limits are doubles and may exceed the 64-bit integer range, where the cast would be
  // undefined. The cap of 9.2e18 lies just below the largest such integer, about 9.22e18.
  auto budget = [&](KivInt id) { return static_cast<std::int64_t>(std::min(solver_->getParameterValue(id), 9.2e18)); };
  iterationBudget_ = budget(ZovParamConflictRefinerIterationLimit);
  branchBudget_ = budget(ZovParamConflictRefinerBranchLimit);
  failBudget_ = budget(ZovParamConflictRefinerFailLimit);
  timeBudget_ = solver_->getParameterValue(ZovParamConflictRefinerTimeLimit);
  const ZovParamRecord* mode = solver_->getParameters()->getParameter(ZovParamTimeMode);
  clock_ = ZovSolverClock{
      0, -1, mode && mode->value == static_cast<double>(ZovValueCPUTime) ? &ZovCpuSeconds : &ZovElapsedSeconds};
  refineVariables_ = solver_->getParameterValue(ZovParamConflictRefinerOnVariables) == 1;
  verbosity_ = static_cast<std::int32_t>(solver_->getParameterValue(ZovParamLogVerbosity));
  // The algorithm follows the parameter as it is when the refinement starts.
  const auto kind = static_cast<std::int64_t>(solver_->getParameterValue(ZovParamConflictRefinerAlgorithm));
  // An algorithm object of the right kind is kept from run to run and replaced only when the
  // parameter has changed.
  if (kind != algorithmKind_ || !algorithm_) {
    algorithm_ = ZovMakeMinimalSetAlgo(kind);
    algorithmKind_ = kind;
  }
  freeModel(working_);
  freeModel(reference_);
}

// ---------------------------------------------------------------------------------------------
// Refinement run

bool ZovConflictRefiner::refineConflict(const KivConstraintArray* constraints, const KivNumArray* preferences) {
  // A limit of zero or less leaves no room for even one test. The reset still happens, so that an
  // earlier conflict is not mistaken for the result of this call.
  if (solver_->getParameterValue(ZovParamConflictRefinerIterationLimit) <= 0 ||
      solver_->getParameterValue(ZovParamConflictRefinerTimeLimit) <= 0) {
    reset();
    writeNotRun();
    return false;
  }
  explainMode_ = false;
  reset();
  clock_.begin();
  solver_->prepareSearch();
  if (constraints)
    initFromConstraints(*constraints, preferences);
  else
    initFromModel();
  return runSteps();
}

// Runs the state machine to its end. The lists of indices refer to positions in elements_, so the
// order of elements_ must not change inside the loop. Afterwards the elements are sorted back by
// index, the order they were created in, which is the order in which results are listed.
bool ZovConflictRefiner::runSteps() {
  while (step()) {
  }
  if (elements_.size() > 1)
    std::sort(elements_.begin(), elements_.end(), [](const auto& a, const auto& b) { return a->index < b->index; });
  clock_.stop();
  return conflictFound_;
}

bool ZovConflictRefiner::explainFailure() {
  if (solver_->getParameterValue(ZovParamConflictRefinerIterationLimit) <= 0 ||
      solver_->getParameterValue(ZovParamConflictRefinerTimeLimit) <= 0) {
    reset();
    writeNotRun();
    return false;
  }
  explainMode_ = true;
  // Clears the flag when the method is left, also by an exception. A flag left set would make
  // lowerSubLimits() skip the budgets in later runs.
  struct EndExplainMode {
    bool& flag;
    ~EndExplainMode() { flag = false; }
  } ending{explainMode_};
  // reset() must come before the two overrides below, because it loads refineVariables_ and
  // verbosity_ from the parameters and would undo them.
  reset();
  // The explanation runs inside a search: quietly, over the constraints only, and without
  // preparing the model again.
  refineVariables_ = false;
  verbosity_ = ZovValueQuiet;
  clock_.begin();
  initFromModel();
  return runSteps();
}

// Writes the explanation of a search failure in two parts, certain members first and possible ones
// second. Inside a part the constraints of the model come first, then the objective improvement
// constraint, then the branches, told apart by their index. Nothing is written unless a conflict
// was found and the write mode is 1.
void ZovConflictRefiner::writeConflict(std::ostream& os, const std::set<std::int64_t>& branches,
                                       const ZovLaObject* improvement) {
  if (!conflictFound_ || writeMode_ != 1) return;
  // The members, then the possible members, of weight above 0, as objects of the solver's model.
  ZovLaModel* model = solver_->getLaModel();
  std::vector<const ZovLaObject*> sets[2];
  for (const auto& e : elements_) {
    if (e->weight == 0 || e->status == 2) continue;
    std::vector<const ZovLaObject*> objects;
    collectObjects(*e, objects);
    // The collected objects belong to the working copy. The line is written from the solver's own
    // object with the same index, and an object without such a counterpart is left out.
    for (const ZovLaObject* o : objects)
      if (const ZovLaObject* own = model->getObject(o->getIndex())) sets[e->status == 1 ? 0 : 1].push_back(own);
  }
  const std::int64_t improvementIndex = improvement ? improvement->getIndex() : -1;
  ZovKSRModelWriter* writer = model->getWriterContext();
  writer->beginModel(solver_);
  // The writer belongs to the solver's model and outlives this call, so it is reset even if
  // writing throws.
  struct Reset {
    ZovKSRModelWriter* writer;
    ~Reset() { writer->reset(); }
  } resetting{writer};
  auto section = [&](const std::vector<const ZovLaObject*>& set) {
    os << "// Model constraints\n";
    for (const ZovLaObject* o : set)
      if (!branches.count(o->getIndex()) && o->getIndex() != improvementIndex) writer->writeObjectLine(os, o);
    for (const ZovLaObject* o : set)
      if (o->getIndex() == improvementIndex) {
        os << "// Objective improvement constraint\n";
        writer->writeObjectLine(os, o);
      }
    os << "// Branch constraints\n";
    for (const ZovLaObject* o : set)
      if (branches.count(o->getIndex())) writer->writeObjectLine(os, o);
  };
  if (!sets[0].empty()) {
    os << "-- Conflict explaining failure\n";
    section(sets[0]);
  }
  if (!sets[1].empty()) {
    os << "-- Possible conflict explaining failure\n";
    section(sets[1]);
  }
  os.flush();
}

// Takes two copies, the second cloned from the first. Constraints are removed from and domains
// widened in working_ alone, so the solver's model keeps its state during the refinement.
void ZovConflictRefiner::makeCopies() {
  ZovLaModel* model = solver_->getLaModel();
  if (!model) throw KivCP::ModelNotExtracted("Model is not loaded");
  reference_ = newModel(model);
  working_ = newModel(reference_);
}

// Appends an element. A single id is stored in key with ids left empty, while several ids go to
// ids and key holds their number: {7} gives key 7, and {7, 9} gives key 2 with ids {7, 9}.
// appendIds() relies on this layout. The index is the creation position, which orderElements()
// later separates from the place in elements_.
ZovConflictElement* ZovConflictRefiner::makeElement(double weight, std::vector<std::int64_t> ids,
                                                    KivExtractableI* modelObject) {
  auto element = std::make_unique<ZovConflictElement>();
  element->weight = weight;
  element->modelObject = modelObject;
  element->index = static_cast<std::int64_t>(elements_.size());
  if (ids.size() == 1) {
    element->key = ids[0];
    element->object = working_->getObject(ids[0]);
  } else {
    element->key = static_cast<std::int64_t>(ids.size());
    element->ids = std::move(ids);
  }
  elements_.push_back(std::move(element));
  return elements_.back().get();
}

void ZovConflictRefiner::initFromModel() {
  makeCopies();
  KivLaExtractorI* extractor = solver_->getLaExtractor();
  // Each top-level constraint becomes one element of weight 1, so all of them are candidates and
  // the background starts empty. The extractable is looked up so that the result can be given in
  // terms of the user's model, and it is null without an extractor.
  for (ZovLaModel::AddedObjectIterator it(*reference_); it.ok(); ++it)
    if (isTopLevelConstraint(*it))
      makeElement(1.0, {(*it)->getIndex()}, extractor ? extractor->getExtractableOf((*it)->getIndex()) : nullptr);
  countForLog();
  orderElements();
}

// Appends the La indices that stand for a constraint. For a conjunction reduced to a true marker
// the marker's index is taken first and then those of its members, recursively, so the parts are
// tested together as one element. A constraint with no La object that is not a conjunction raises
// an exception.
void ZovConflictRefiner::collectIds(KivExtractableI* constraint, std::vector<std::int64_t>& ids) const {
  const ZovLaObject* object = solver_->getLaObject(constraint);
  const bool conjunction = constraint->getTypeInfo() == KivAndI::GetTypeInfo();
  if (object) ids.push_back(object->getIndex());
  // A conjunction of the model is split into its members, each a constraint of the La model of its
  // own, and keeps only a true marker: it stands for its members.
  if (object && !(conjunction && object->getOpCode() == ZovLaOp_True)) return;
  if (conjunction) {
    for (const KivExtractableList::Node* n = static_cast<KivAndI*>(constraint)->getMembers().getFirst(); n; n = n->next)
      if (n->member) collectIds(n->member, ids);
    return;
  }
  throw KivCP::ConflictRefinerNotAddedCt(constraint);
}

// The ids are thrown away. The call is made for the exception that collectIds() raises when the
// constraint, or a member of a conjunction, is not in the model.
void ZovConflictRefiner::checkAdded(KivExtractableI* constraint) const {
  std::vector<std::int64_t> ids;
  collectIds(constraint, ids);
}

// Builds the elements from the caller's constraints and treats the rest of the model as fixed. The
// sign of a preference decides the role: with {-1, 0, 2} the first constraint is removed from the
// working copy, the second gets weight 0 and is not a candidate, and the third is a candidate of
// weight 2. Without preferences the weights are 1.
void ZovConflictRefiner::initFromConstraints(const KivConstraintArray& constraints, const KivNumArray* preferences) {
  makeCopies();
  const KivInt n = constraints.getSize();
  if (preferences && preferences->getSize() != n)
    throw KivCP::WrongUsage("The preference array must be the size of the constraint array");
  // All ids are collected before anything is removed, so an empty handle or an unknown constraint
  // is reported while the working copy is still whole.
  std::vector<std::vector<std::int64_t>> ids(static_cast<std::size_t>(n));
  for (KivInt i = 0; i < n; ++i) {
    KivConstraintI* c = constraints[i].getImpl();
    if (!c) throw KivCP::EmptyHandle("Using empty handle");
    collectIds(c, ids[static_cast<std::size_t>(i)]);
  }
  auto preference = [&](KivInt i) { return preferences ? (*preferences)[i] : 1.0; };
  for (KivInt i = 0; i < n; ++i)
    if (preference(i) < 0)
      for (std::int64_t id : ids[static_cast<std::size_t>(i)])
        if (ZovLaObject* object = working_->getObject(id)) working_->removeObject(object);
  // Remembers which constraints already belong to an element. Without it the loop over the working
  // copy would add them a second time with weight 0, and they would be present in tests meant to
  // leave them out.
  std::set<std::int64_t> covered;
  for (KivInt i = 0; i < n; ++i) {
    if (preference(i) < 0) continue;
    auto& list = ids[static_cast<std::size_t>(i)];
    covered.insert(list.begin(), list.end());
    makeElement(preference(i), list, constraints[i].getImpl());
  }
  KivLaExtractorI* extractor = solver_->getLaExtractor();
  for (ZovLaModel::AddedObjectIterator it(*working_); it.ok(); ++it) {
    const std::int64_t id = (*it)->getIndex();
    if (isTopLevelConstraint(*it) && !covered.count(id))
      makeElement(0.0, {id}, extractor ? extractor->getExtractableOf(id) : nullptr);
  }
  countForLog();
  orderElements();
}

// Counts on the working copy, after constraints with a negative preference have been removed.
// writeHeader() shows these figures; state 0 then replaces the constraint count with the number of
// elements, since one element may stand for several constraints.
void ZovConflictRefiner::countForLog() {
  constraintCount_ = 0;
  for (ZovLaModel::AddedObjectIterator it(*working_); it.ok(); ++it)
    if (isTopLevelConstraint(*it)) ++constraintCount_;
  variableCount_ = static_cast<std::int64_t>(working_->getOpCodeCount(ZovLaOp_IntVar) +
                                             working_->getOpCodeCount(ZovLaOp_IntervalVar));
}

// Sorts by rising weight and breaks ties by a random key, which varies the order of equal
// constraints with the seed. The generator is seeded anew here, so the same seed and the same
// elements give the same order. Positions in elements_ are final from here until runSteps() sorts
// again.
void ZovConflictRefiner::orderElements() {
  std::mt19937_64 random(static_cast<std::uint64_t>(solver_->getParameterValue(ZovParamRandomSeed)));
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (auto& e : elements_) e->randomKey = uniform(random);
  std::stable_sort(elements_.begin(), elements_.end(), [](const auto& a, const auto& b) {
    return a->weight != b->weight ? a->weight < b->weight : a->randomKey < b->randomKey;
  });
}

// ---------------------------------------------------------------------------------------------
// State machine

void ZovConflictRefiner::runAlgorithm() { checks_ += algorithm_->run(candidates_, checker_, background_, rest_); }

// Prepares another pass over the result of the last one. Members with a positive weight go back to
// the candidates, and those of weight 0 stay in the background because they are never up for
// removal. What the last pass left in rest_ is forgotten.
void ZovConflictRefiner::takeMembersAsCandidates() {
  Indices members, others;
  for (std::int64_t i : background_)
    (elements_[static_cast<std::size_t>(i)]->weight > 0 ? members : others).push_back(i);
  candidates_ = std::move(members);
  background_ = std::move(others);
  rest_.clear();
}

// Turns the index lists into statuses: 2 is outside the conflict, 1 a member and 0 a possible
// member. The background is written after rest_ and so has the last word. Its elements drop to 0
// if they have weight 0, or if some test was inconclusive and membership is therefore not proved.
void ZovConflictRefiner::markElements() {
  for (auto& e : elements_) e->status = 2;
  for (std::int64_t i : rest_) elements_[static_cast<std::size_t>(i)]->status = 0;
  for (std::int64_t i : background_) {
    ZovConflictElement* e = elements_[static_cast<std::size_t>(i)].get();
    e->status = e->weight == 0 || inconclusive_ ? 0 : 1;
  }
  conflictFound_ = true;
}

// Does one state and returns false when the run is over. State 0 sorts elements into roles, 1
// tests the background alone, 2 and 4 test everything by propagation and by search, 3 and 5
// minimize in the same two ways, 6 adds variable domains, 7 marks the result and 8 writes the
// summary. An Infeasible run without fixed constraints may go 0, 2, 3, 5, 7, 8. The state also
// tells interpretSubSolve() which kind of test to make.
bool ZovConflictRefiner::step() {
  switch (state_) {
    case 0: {
      writeHeader();
      constraintCount_ = static_cast<std::int64_t>(elements_.size());
      for (std::size_t i = 0; i < elements_.size(); ++i) {
        const auto index = static_cast<std::int64_t>(i);
        if (elements_[i]->weight > 0) {
          // The indices are pushed in the sorted order of elements_, so the algorithm receives the
          // candidates from the lowest weight to the highest.
          candidates_.push_back(index);
        } else if (definition_ == ComplementaryFeasible) {
          // Under ComplementaryFeasible a subset names what is taken out of the model. An element
          // of weight 0 is never part of one and so is present in each tested model.
          excluded_.push_back(index);
        } else {
          background_.push_back(index);
          ++backgroundCount_;
        }
      }
      if (definition_ == ComplementaryFeasible || !background_.empty())
        state_ = 1;
      else
        state_ = definition_ == Hard ? 4 : 2;
      return true;
    }
    case 1:
      // Only under Infeasible does a propagation-only test decide anything: under Hard a
      // propagation that does not fail would count as a conflict, as a search without a solution.
      if (isConflict(background_))
        state_ = 7;
      else
        state_ = definition_ == Infeasible ? 2 : 4;
      return true;
    case 2:
    case 4: {
      // The full set is tested first. If it is not a conflict by search, no subset is worth trying
      // and the run ends with nothing found.
      Indices all(background_);
      all.insert(all.end(), candidates_.begin(), candidates_.end());
      const bool conflict = isConflict(all);
      if (isStopped()) {
        // The test that used up the budget still counts. Its conflict is kept, but nothing has
        // been minimized, so the candidates go to rest_ and are reported as possible members.
        if (conflict) rest_ = candidates_;
        state_ = conflict ? 7 : 8;
      } else if (state_ == 2) {
        state_ = conflict ? 3 : 4;
      } else {
        state_ = conflict ? 5 : 8;
      }
      return true;
    }
    case 3:
      runAlgorithm();
      if (isStopped()) {
        state_ = 7;
        return true;
      }
      // Propagation has cut the set down cheaply. The search tests of state 5 now try to shrink
      // what is left.
      takeMembersAsCandidates();
      state_ = 5;
      return true;
    case 5:
      // Doubts raised by earlier tests no longer matter, because this pass tests its candidates
      // again. Only the tests of the last pass, and of state 6 after it, decide whether members
      // are certain.
      inconclusive_ = false;
      runAlgorithm();
      --phasesLeft_;
      if (isStopped())
        state_ = 7;
      else if (phasesLeft_ <= 0)
        state_ = refineVariables_ ? 6 : 7;
      else
        takeMembersAsCandidates();
      return true;
    case 6:
      if (logs())
        log() << " ! Focus on refining variables domain, Time = " << ZovTimeText(solver_, elapsed()).getText() << '\n'
              << " !   Iteration      Number of constraints      Number of variables  " << '\n';
      // The domains in the working copy are wide open after this call. If the background is still
      // a conflict, the constraints suffice by themselves and no variable is added; otherwise the
      // algorithm looks for the domains that are needed.
      addVariableElements();
      if (!isConflict(background_)) runAlgorithm();
      state_ = 7;
      return true;
    case 7:
      markElements();
      state_ = 8;
      return true;
    default:
      writeSummary();
      state_ = 0;
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Variable domains

void ZovConflictRefiner::addVariableElements() {
  std::vector<std::int64_t> ids;
  for (std::int64_t i : background_) appendIds(*elements_[static_cast<std::size_t>(i)], ids);
  // Cloning just the conflict's constraints yields the variables they use, so variables that play
  // no part do not become candidates. The clone is needed for this listing alone and is freed on
  // leaving the method.
  ZovLaModel* temporary = working_->cloneSubset(heapAllocator, static_cast<std::int64_t>(ids.size()), ids.data());
  struct Free {
    ZovLaModel* model;
    ~Free() { ZovDeleteLaModel(heapAllocator, model); }
  } freeTemporary{temporary};
  variableCount_ = static_cast<std::int64_t>(temporary->getOpCodeCount(ZovLaOp_IntVar) +
                                             temporary->getOpCodeCount(ZovLaOp_IntervalVar));
  candidates_.clear();
  KivLaExtractorI* extractor = solver_->getLaExtractor();
  // A new candidate for the variable of the working copy with the temporary variable's id.
  auto makeElement = [&](const ZovLaObject* temporaryVar) -> std::pair<ZovConflictElement*, ZovLaObject*> {
    ZovLaObject* var = working_->getObject(temporaryVar->getIndex());
    if (!var) return {nullptr, nullptr};
    auto element = std::make_unique<ZovConflictElement>();
    element->object = var;
    element->isVariable = true;
    element->modelObject = extractor ? extractor->getExtractableOf(var->getIndex()) : nullptr;
    // The new elements are appended after runs over the earlier ones, so here the index equals the
    // position in elements_ and indices already in background_ stay valid.
    element->index = static_cast<std::int64_t>(elements_.size());
    candidates_.push_back(element->index);
    elements_.push_back(std::move(element));
    return {elements_.back().get(), var};
  };
  for (ZovLaModel::ObjectIterator it(*temporary, ZovLaOp_IntVar); it.ok(); ++it)
    if (auto [element, var] = makeElement(*it); element) addIntVarDomain(element, static_cast<ZovLaIntVar*>(var));
  for (ZovLaModel::ObjectIterator it(*temporary, ZovLaOp_IntervalVar); it.ok(); ++it)
    if (auto [element, var] = makeElement(*it); element)
      addIntervalDomain(element, static_cast<ZovLaIntervalVar*>(var));
}

// The constraints must be built before the domain is widened, since they read the bounds and
// values from the variable. A variable with the values {1, 3, 5} gets a range from 1 to 5 and a
// membership constraint, so its key is 2. One that is already as wide as the limits gets none.
void ZovConflictRefiner::addIntVarDomain(ZovConflictElement* element, ZovLaIntVar* var) {
  if (var->getMin() > -conflictRefinerIntMax || var->getMax() < conflictRefinerIntMax) {
    ZovLaObject* range =
        ZovLaRange::make(working_, var, static_cast<double>(var->getMin()), static_cast<double>(var->getMax()));
    working_->addObject(range);
    element->ids.push_back(range->getIndex());
  }
  if (var->getValues()) {
    ZovLaObject* values = ZovLaIntArray::make(working_, var->getValueCount(), var->getValues());
    ZovLaObject* member = ZovLaIntMember::make(working_, var, values, working_->getName(*var));
    working_->addObject(member);
    element->ids.push_back(member->getIndex());
    var->domain().dropValues();
  }
  var->setRange(-conflictRefinerIntMax, conflictRefinerIntMax);
  element->key = static_cast<std::int64_t>(element->ids.size());
}

// Restates an interval's bounds and presence as constraints, then resets its domain. The domain is
// copied into d first, and bounds that restrict nothing are skipped to keep the element small.
void ZovConflictRefiner::addIntervalDomain(ZovConflictElement* element, ZovLaIntervalVar* var) {
  constexpr std::int64_t widest = ZovLaIntervalMax;
  const ZovLaIntervalData d = var->domain();
  auto add = [&](ZovLaObject* constraint) {
    working_->addObject(constraint);
    element->ids.push_back(constraint->getIndex());
  };
  // One constraint per bound, on the interval's expression that takes the bound when the
  // interval is absent.
  auto bound = [&](int kind, std::int64_t value, bool lower) {
    // The side that is not restricted is left open. A startMin of 5 becomes a start expression
    // with the value 5 for absence, held between 5 and the widest integer, so an absent interval
    // satisfies it.
    const auto big = static_cast<double>(conflictRefinerIntMax);
    const auto v = static_cast<double>(value);
    add(ZovLaRange::make(working_, ZovLaIntervalExpr::make(working_, kind, var, value), lower ? v : -big,
                         lower ? big : v));
  };
  // An absent interval has no position to restrict, so its absence is the one fact restated for
  // it.
  if (!var->isAbsent()) {
    auto inside = [&](std::int64_t t) { return t > -widest && t < widest; };
    if (inside(d.startMin)) bound(ZovLaIntervalExpr::Start, d.startMin, true);
    if (inside(d.startMax)) bound(ZovLaIntervalExpr::Start, d.startMax, false);
    if (inside(d.endMin)) bound(ZovLaIntervalExpr::End, d.endMin, true);
    if (inside(d.endMax)) bound(ZovLaIntervalExpr::End, d.endMax, false);
    if (d.sizeMin > 0) bound(ZovLaIntervalExpr::Size, d.sizeMin, true);
    if (d.lengthMin > 0) bound(ZovLaIntervalExpr::Length, d.lengthMin, true);
    if (d.sizeMax < widest) bound(ZovLaIntervalExpr::Size, d.sizeMax, false);
    if (d.lengthMax < widest) bound(ZovLaIntervalExpr::Length, d.lengthMax, false);
  }
  if (var->isPresent())
    add(ZovLaIntervalPresence::make(working_, var));
  else if (var->isAbsent())
    add(ZovLaNot::make(working_, ZovLaIntervalPresence::make(working_, var)));
  var->initDomain();
  element->key = static_cast<std::int64_t>(element->ids.size());
}

// ---------------------------------------------------------------------------------------------
// Subset test

void ZovConflictRefiner::appendIds(const ZovConflictElement& e, std::vector<std::int64_t>& ids) {
  // An element without ids normally keeps its single id in key. For a variable the key is a count,
  // and 0 there means that its domain restricts nothing, so it must not be read as an id.
  if (e.ids.empty() && !e.isVariable)
    ids.push_back(e.key);
  else
    ids.insert(ids.end(), e.ids.begin(), e.ids.end());
}

// Gives the sub-solver the main solver's parameters and then overrides some. It stays quiet, stops
// at the first solution because feasibility is all that is asked, and runs with one worker. The
// overrides must follow the loop, which would otherwise write the user's values over them.
void ZovConflictRefiner::configureSubSolver(KivCPI* sub) const {
  for (ZovParamIterator it(solver_, false); it.ok(); ++it) {
    const ZovParamRecord* r = it.current();
    if (r) sub->restoreParameterValue(r->id, r->value);
  }
  sub->restoreParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  sub->restoreParameterValue(ZovParamSolutionLimit, 1);
  sub->restoreParameterValue(ZovParamWorkers, 1);
  lowerSubLimits(sub);
}

// Caps the sub-solver's limits by what is left for the whole refinement, and never raises one.
// With 200 branches left a limit of 1000 becomes 200, while with 5000 left it stays 1000. Explain
// mode does not apply the budgets here.
void ZovConflictRefiner::lowerSubLimits(KivCPI* sub) const {
  if (explainMode_) return;
  auto lower = [&](KivInt id, double budget) {
    budget = std::max(budget, 0.0);
    if (budget < sub->getParameterValue(id)) sub->restoreParameterValue(id, budget);
  };
  lower(ZovParamBranchLimit, static_cast<double>(branchBudget_));
  lower(ZovParamFailLimit, static_cast<double>(failBudget_));
  lower(ZovParamTimeLimit, timeBudget_);
}

void ZovConflictRefiner::installTimed(KivCPI* sub, ZovLaModel* model) {
  // The time for loading is charged to the budget in the destructor, so it is also counted when
  // installModel() throws because the subset fails at once.
  struct EndActivity {
    KivCPI* sub;
    double& budget;
    ~EndActivity() {
      sub->endSearchActivity();
      budget -= sub->getRootSolveTime();
    }
  };
  sub->beginFreshActivity();
  EndActivity timed{sub, timeBudget_};
  sub->installModel(model);
}

// Tests one subset in a sub-solver made for it, and returns whether the subset counts as a
// conflict under the current definition. It uses one iteration whatever the outcome, and may set
// the stop flag while still returning a valid answer.
bool ZovConflictRefiner::isConflict(const Indices& subset) {
  std::vector<std::int64_t> ids;
  auto collect = [&](const ZovConflictElement& e) { appendIds(e, ids); };
  if (definition_ == ComplementaryFeasible) {
    // Here the model holds the elements outside the subset: with elements 0 to 3 and the subset
    // {1}, it gets 0, 2 and 3. The marks are cleared in the same pass so that the next test starts
    // clean.
    for (std::int64_t i : subset) elements_[static_cast<std::size_t>(i)]->mark = 1;
    for (auto& e : elements_) {
      if (!e->mark) collect(*e);
      e->mark = 0;
    }
  } else {
    for (std::int64_t i : subset) collect(*elements_[static_cast<std::size_t>(i)]);
  }
  // One environment serves all tests and is kept until the refiner is destroyed. Its output and
  // warning streams are silenced so that sub-solver messages do not mix with the refinement log.
  if (!env_) {
    env_ = std::make_unique<KivEnv>();
    KivEnvI* impl = env_->getImpl();
    impl->setOutputStream(impl->getNullStream());
    impl->setWarningStream(impl->getNullStream());
  }
  bool conflict = false;
  {
    SubSolverGuard guard{KivCP(*env_)};
    KivCPI* sub = guard.cp.getImpl();
    configureSubSolver(sub);
    ZovCheckAbortMonitorI abortMonitor(solver_, sub);
    sub->setExternalStop(&abortMonitor);
    // The model is built in the sub-solver's own persistent memory because the sub-solver takes it
    // over. It therefore has to be gone or handed over before guard ends the sub-solver, which the
    // order of declaration ensures.
    ZovPersistentAllocator allocator(sub->getPersistentAlloc());
    void* storage = allocator.allocate(sizeof(ZovLaModel));
    if (!storage) throw std::bad_alloc();
    SubModelGuard model{allocator, ::new (storage) ZovLaModel(sub->getMessageManager(), sub)};
    working_->copySubsetInto(model.model, static_cast<std::int64_t>(ids.size()), ids.data());
    bool loaded = true, refused = false;
    try {
      ZovLaModel* handed = model.model;
      // Ownership is given up before the call, not after it. If installation throws, the guard
      // would otherwise delete a model that has already been passed on.
      model.model = nullptr;
      installTimed(sub, handed);
    } catch (const ZovKSRFailException&) {
      // A subset that fails while it is loaded is already infeasible, so interpretSubSolve() gets
      // loaded as false and runs no search.
      loaded = false;
    } catch (const KivCP::ModelInconsistent&) {
      loaded = false;
    } catch (const KivCP::PresolveException&) {
      // A subset the engine refuses to hold (a widened domain whose expressions may leave its
      // integers, where a value beyond them satisfies a constraint) is not shown infeasible: what
      // it left out stays in the conflict.
      refused = true;
    }
    if (!refused) conflict = interpretSubSolve(sub, loaded);
    // The monitor is a local object, so it is detached before it goes out of scope and the
    // sub-solver is ended.
    sub->setExternalStop(nullptr);
  }
  ++iterations_;
  if (--iterationBudget_ <= 0) setStop();
  if (conflict) {
    const auto size = static_cast<std::int64_t>(subset.size());
    // The counts for the log only go down. During state 6 the subset holds constraints and
    // variables together, so with 3 constraints and a subset of 5 the variable count becomes 2.
    if (state_ == 6)
      variableCount_ = std::min(variableCount_, size - constraintCount_);
    else
      constraintCount_ = std::min(constraintCount_, size);
  }
  if (logs()) {
    // Fixed elements are part of the tested subset but not of what is being reduced, so they are
    // subtracted: a count of 7 with 2 in the background is logged as 5.
    log() << " * " << std::setw(11) << iterations_ << std::setw(27) << constraintCount_ - backgroundCount_;
    if (state_ == 6) log() << std::setw(25) << variableCount_;
    log() << std::setw(0) << '\n';
  }
  return conflict;
}

// Runs the propagation or search if the model could be loaded, charges its cost to the budgets and
// maps the outcome to the current definition. Without loading, the outcome stays infeasible and no
// budget is touched here.
bool ZovConflictRefiner::interpretSubSolve(KivCPI* sub, bool loaded) {
  enum Outcome { Feasible, InfeasibleOutcome, Inconclusive, Aborted };
  Outcome outcome = InfeasibleOutcome;
  if (loaded) {
    const bool propagateOnly = state_ == 2 || state_ == 3;
    if (explainMode_) {
      // No branch in a full test; a propagation-only test is left without the limit, which the
      // engine would otherwise report as a stop before the propagation has decided anything.
      if (!propagateOnly) sub->restoreParameterValue(ZovParamBranchLimit, 0);
      sub->restoreParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    } else {
      // The limits were set before the model was installed, and installation has used up time
      // since then, so they are lowered again to what remains.
      lowerSubLimits(sub);
    }
    bool success = false;
    try {
      success = propagateOnly ? sub->propagate() : sub->solve();
    } catch (const ZovKSRFailException&) {
      success = false;
    } catch (const KivCP::ModelInconsistent&) {
      success = false;
    }
    const KivInt failStatus = sub->getFailStatus();
    if (propagateOnly) {
      // A propagation that a limit stopped (the time limit reached at its start) proves nothing.
      outcome = success || failStatus == FailStatusStoppedByLimit ? Inconclusive
                : failStatus == FailStatusAborted                 ? Aborted
                                                                  : InfeasibleOutcome;
    } else if (success) {
      outcome = Feasible;
    } else {
      // A search without a solution proves infeasibility only if it ended by exhausting its tree.
      // A limit leaves the question open, and inconclusive_ later turns members into possible
      // members.
      outcome = failStatus == FailStatusFailedNormally ? InfeasibleOutcome
                : failStatus == FailStatusAborted      ? Aborted
                                                       : Inconclusive;
    }
    if (outcome == Inconclusive) inconclusive_ = true;
    if (outcome == Aborted) setStop();
    peakMemory_ = std::max<std::uint64_t>(peakMemory_, sub->getMemoryUsage());
    branchBudget_ -= sub->getNumberOfBranches();
    failBudget_ -= sub->getNumberOfFails();
    timeBudget_ -= sub->getRootSolveTime();
    // A spent budget stops the refinement after this test. The outcome below is still returned, so
    // the last test is not wasted.
    if (branchBudget_ < 1 || failBudget_ < 1 || timeBudget_ <= 0) setStop();
  }
  switch (definition_) {
    case Hard:
      // Under Hard a subset that was not solved within the limits counts as a conflict, whether or
      // not it was proved infeasible.
      return outcome != Feasible;
    case ComplementaryFeasible:
      return loaded ? outcome == Feasible : true;
    default:
      // Under the remaining definition an undecided test is not a conflict, so the algorithm keeps
      // a constraint whose removal could not be shown to leave the rest infeasible.
      return outcome == InfeasibleOutcome;
  }
}

// Tells a stop by limit from a stop by abort in the summary, since both set the same flag.
bool ZovConflictRefiner::isLimitExhausted() const {
  return branchBudget_ <= 0 || failBudget_ <= 0 || timeBudget_ <= 0 || iterationBudget_ <= 0;
}

// ---------------------------------------------------------------------------------------------
// Results

void ZovConflictRefiner::getConflict(KivConstraintArray& constraints, KivIntArray& statuses) const {
  constraints.clear();
  statuses.clear();
  if (!conflictFound_) return;
  for (const auto& e : elements_) {
    if (e->status == 2 || e->isVariable || !e->modelObject) continue;
    constraints.addPointer(e->modelObject);
    statuses.add(e->status);
  }
}

// Variable elements are searched as well, so the status of a variable can be asked for. An object
// that was not part of the refinement gets 2, the same as one outside the conflict.
std::int32_t ZovConflictRefiner::getStatus(const KivExtractableI* object) const {
  for (const auto& e : elements_)
    if (e->modelObject == object) return e->status;
  return 2;
}

// ---------------------------------------------------------------------------------------------
// Log

void ZovConflictRefiner::writeParameterLine(std::ostream& os, KivInt id) const {
  const ZovParamRecord* r = solver_->getParameters()->getParameter(id);
  if (!r || r->value == r->defaultValue) return;
  const std::size_t length = std::strlen(r->name);
  os << " ! " << r->name << ' ' << std::string(length < 20 ? 20 - length : 0, ' ') << "= ";
  const char* valueName =
      r->symbolic ? solver_->getParameters()->getName(static_cast<KivInt>(std::trunc(r->value))) : nullptr;
  if (valueName)
    os << valueName;
  else
    os << r->value;
  os << '\n';
}

void ZovConflictRefiner::writeHeader() {
  if (!logs()) return;
  std::ostream& os = log();
  os << ZovSearchLogSeparator << '\n'
     << " ! Conflict refining - " << constraintCount_ << plural(constraintCount_, " constraint", " constraints", true);
  if (refineVariables_) os << ", " << variableCount_ << plural(variableCount_, " variable", " variables", true);
  const std::int64_t phases = solver_->getNumberOfPhases();
  if (phases == 1)
    os << ", 1 phase";
  else if (phases > 1)
    os << ", " << phases << " phases";
  os << '\n';
  for (ZovParamIterator it(solver_, false); it.ok(); ++it)
    if (it.current()->id != ZovParamLogVerbosity && it.current()->id != ZovParamSolutionLimit)
      writeParameterLine(os, it.current()->id);
  os << ZovSearchLogSeparator << '\n' << " !   Iteration      Number of constraints" << '\n';
}

void ZovConflictRefiner::writeSummary() {
  if (!logs()) return;
  std::ostream& os = log();
  os << " ! Conflict refining terminated" << '\n' << ZovSearchLogSeparator << '\n' << " ! Conflict status           : ";
  if (!isStopped())
    os << "Terminated normally, ";
  else if (isLimitExhausted())
    os << "Terminated by limit, ";
  else
    os << "Terminated by abort, ";
  os << (conflictFound_ ? "conflict found" : "no conflict") << '\n';
  if (conflictFound_) {
    const std::int64_t n = constraintCount_ - backgroundCount_;
    os << " ! Conflict size             : " << n << plural(n, " constraint", " constraints", false);
    if (refineVariables_) os << ", " << variableCount_ << plural(variableCount_, " variable", " variables", false);
    os << '\n';
  }
  os << " ! Number of iterations      : " << iterations_ << '\n'
     << " ! Total memory usage        : " << ZovMemoryAmount{peakMemory_, peakMemory_} << '\n'
     << " ! Conflict computation time : " << ZovTimeText(solver_, elapsed()).getText() << '\n'
     << ZovSearchLogSeparator << '\n';
}

void ZovConflictRefiner::writeNotRun() {
  std::ostream& os = log();
  os << ZovSearchLogSeparator << '\n' << " ! Conflict refining not run" << '\n';
  writeParameterLine(os, ZovParamConflictRefinerIterationLimit);
  writeParameterLine(os, ZovParamConflictRefinerTimeLimit);
  os << ZovSearchLogSeparator << '\n'
     << " ! Conflict status           : Terminated by limit, no conflict" << '\n'
     << ZovSearchLogSeparator << '\n';
}

// Counts certain and possible members, including variable elements. The public refineConflict()
// methods return whether this number is above 0, so a conflict that was found but has no elements
// counts as none.
std::int64_t ZovConflictRefiner::getMemberCount() const {
  if (!conflictFound_) return 0;
  return static_cast<std::int64_t>(
      std::count_if(elements_.begin(), elements_.end(), [](const auto& e) { return e->status != 2; }));
}

void ZovConflictRefiner::collectObjects(const ZovConflictElement& e, std::vector<const ZovLaObject*>& objects) const {
  // The working copy keeps the reference copy's indices and also holds the domain constraints of
  // the variable elements.
  auto add = [&](std::int64_t id) {
    if (const ZovLaObject* o = working_ ? working_->getObject(id) : nullptr) objects.push_back(o);
  };
  std::vector<std::int64_t> ids;
  appendIds(e, ids);
  for (std::int64_t id : ids) add(id);
}

void ZovConflictRefiner::writeObjects(std::ostream& os, const std::vector<const ZovLaObject*>& objects) {
  ZovKSRModelWriter* writer = working_->getWriterContext();
  writer->beginModel(solver_);
  struct Reset {
    ZovKSRModelWriter* writer;
    ~Reset() { writer->reset(); }
  } resetting{writer};
  for (const ZovLaObject* o : objects) writer->writeObjectLine(os, o);
}

// Writes the members and possible members from the working copy, which also has the domain
// constraints made for variables. The copy lives until the next reset(), so this can be called
// repeatedly after a run.
void ZovConflictRefiner::writeConflict(std::ostream& os) {
  if (!conflictFound_ || !working_) return;
  std::vector<const ZovLaObject*> objects;
  for (const auto& e : elements_)
    if (e->status != 2) collectObjects(*e, objects);
  writeObjects(os, objects);
  os.flush();
}

// ---------------------------------------------------------------------------------------------
// The solver's operations

namespace {

// Used to start a refinement, where a solver without a refiner is an error. The query methods
// below do not go through it: they report status 2, empty arrays or no output instead.
ZovConflictRefiner* refinerOf(const KivCPI* solver) {
  ZovConflictRefiner* refiner = solver->getConflictRefiner();
  if (!refiner) throw KivCP::WrongContext("The conflict refiner runs on the master solver only");
  return refiner;
}

}  // namespace

std::int64_t KivCPI::refineConflict(const KivConstraintArray* constraints, const KivNumArray* preferences) {
  ZovConflictRefiner* refiner = refinerOf(this);
  return refiner->refineConflict(constraints, preferences) ? refiner->getMemberCount() : 0;
}

std::int32_t KivCPI::getConflictStatus(const KivExtractableI* extractable) const {
  const ZovConflictRefiner* refiner = getConflictRefiner();
  // Statuses are meaningful only after a run that found a conflict, so without one each object is
  // reported as outside it.
  return refiner && refiner->isConflictFound() ? refiner->getStatus(extractable) : 2;
}

void KivCPI::getConflict(KivConstraintArray& constraints, KivIntArray& statuses) const {
  if (const ZovConflictRefiner* refiner = getConflictRefiner()) {
    refiner->getConflict(constraints, statuses);
    return;
  }
  constraints.clear();
  statuses.clear();
}

void KivCPI::writeConflict(std::ostream& os) const {
  if (ZovConflictRefiner* refiner = getConflictRefiner()) refiner->writeConflict(os);
}

bool KivCP::refineConflict() const { return checked()->refineConflict() > 0; }

bool KivCP::refineConflict(const KivConstraintArray& constraints) const {
  if (constraints.getImpl() == nullptr) throw EmptyHandle("KivConstraintArray is an empty handle");
  return checked()->refineConflict(&constraints) > 0;
}

bool KivCP::refineConflict(const KivConstraintArray& constraints, const KivNumArray& preferences) const {
  if (constraints.getImpl() == nullptr) throw EmptyHandle("KivConstraintArray is an empty handle");
  if (preferences.getImpl() == nullptr) throw EmptyHandle("KivNumArray is an empty handle");
  return checked()->refineConflict(&constraints, &preferences) > 0;
}

KivCP::ConflictStatus KivCP::getConflict(const KivExtractable& object) const {
  KivCPI* solver = checked();
  if (object.getImpl() == nullptr) throw EmptyHandle("KivExtractable is an empty handle");
  return static_cast<ConflictStatus>(solver->getConflictStatus(object.getImpl()));
}

// Both arrays must be valid handles, since they are cleared and filled in place. Earlier contents
// are lost even when there is no conflict.
void KivCP::getConflict(KivConstraintArray& constraints, KivIntArray& statuses) const {
  KivCPI* solver = checked();
  if (constraints.getImpl() == nullptr) throw EmptyHandle("KivConstraintArray is an empty handle");
  if (statuses.getImpl() == nullptr) throw EmptyHandle("KivIntArray is an empty handle");
  solver->getConflict(constraints, statuses);
}

void KivCP::writeConflict(std::ostream& os) const { checked()->writeConflict(os); }

void KivCP::writeConflict() const {
  KivCPI* solver = checked();
  solver->writeConflict(solver->out());
}
