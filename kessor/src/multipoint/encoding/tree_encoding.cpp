// The tree encoding: the model-side encoding with its parameter and saved tree, and its engine twin.
#include "zovp/multipoint/encoding/tree_encoding.h"

#include <new>
#include <ostream>

#include "kiv/array.h"
#include "kiv/exception.h"
#include "kiv/saved_vars.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/solution.h"
#include "kiv/variables.h"
#include "zovp/kernel/allocators.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/multipoint/alleles/allele_factories.h"
#include "zovp/multipoint/base/owning_guard.h"
#include "zovp/multipoint/genomes/genome_execution.h"
#include "zovp/multipoint/genomes/tree_operators.h"
#include "zovp/multipoint/processors/engine_pool_operators.h"
#include "zovp/multipoint/solver/ea_solver.h"
#include "zovp/search/model_goals.h"
#include "zovp/solver/allocators.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

// Ties a modelling-side encoding of integer variables, intervals and sequences to an engine twin
// that holds the genome factory and the current genome. The encoding's extract builds the twin,
// and code that runs during the search finds it again through the evolutionary solver, so those
// calls throw before extraction. An operator looks up its row by kind, reads parent genomes from
// the input solutions where it needs them, and writes a new genome into the twin's holder,
// directly or through the goal it returns. The saved tree's store then takes that genome into a
// solution, where later operators, size queries and display read it back without the twin.
KIV_RTTI_DEFINE(KivEAGenomeParamI, KivEAStoredParamI)
KIV_RTTI_DEFINE(KivEAGenomeSizeParamI, KivEAGenomeParamI)
KIV_RTTI_DEFINE(KivEATreeEncodingI, KivEAEvolvableEncodingI)
KIV_RTTI_DEFINE(KivEATreeOperatorI, KivKSRPoolOperatorI)

namespace {

// The engine twin of the encoding in the evolutionary solver (NotExtractedException without one).
ZovEATreeEncodingI* treeEncodingTwin(const KivKSREASolverI* eaSolver, const KivEATreeEncodingI* encoding) {
  if (!eaSolver) throw KivEAConstants::NotExtractedException();
  // The cast is unchecked. It relies on the component kept for a tree encoding being the twin that
  // its extract returned.
  return static_cast<ZovEATreeEncodingI*>(eaSolver->getComponent(encoding));
}

// Null means either that the solution carries no evolutionary data or that the data holds nothing
// for this encoding; callers treat both alike.
const KivEASavedTreeI* treeEncodingSaved(const KivSolutionI* solution, const KivEATreeEncodingI* encoding) {
  const KivKSREASolutionDataI* data = KivKSREASolutionDataI::get(solution);
  return data ? static_cast<const KivEASavedTreeI*>(data->find(const_cast<KivEATreeEncodingI*>(encoding))) : nullptr;
}

// A missing genome counts as zero leaves, so size queries on a solution without a saved tree give
// 0 instead of failing.
std::int64_t treeEncodingLeaves(const KivGenomeI* genome) { return genome ? genome->getNumberOfLeaves() : 0; }

// With a count of 0 nothing is read, so the source pointer may be null for an empty list.
template <class T>
void treeEncodingCopy(ZovEADoublingArray<T>& to, const T* from, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) to.push(from[i]);
}

// The goal of the modelling layer that replays the current genome of an engine tree encoding.
class KivEAExecuteTreeGoalI final : public KivKSRGoalI {
public:
  KivEAExecuteTreeGoalI(KivEnvI* env, KivCPI* solver, ZovEATreeEncodingI* engine)
      : KivKSRGoalI(env), solver_(solver), engine_(engine) {}
  ZovKSRGoalI* makeEngineGoal(ZovManagerI*) const override {
    // The holder is fetched when the engine goal is made, not when this object is built, so one
    // goal object can serve successive genomes of the same twin.
    return ZovEAExecuteGenome(solver_, engine_->getCurrentGenomeHolder());
  }

private:
  KivCPI* solver_;
  ZovEATreeEncodingI* engine_;
};

}  // namespace

// ---- parameter and saved tree ----------------------------------------------------------------

KivEAGenomeParamI::~KivEAGenomeParamI() = default;
KivEAGenomeSizeParamI::~KivEAGenomeSizeParamI() = default;

// The live value: leaves of the twin's current genome, which changes as operators run. It needs a
// running evolutionary solver, unlike getStoredValue, which reads the solution alone.
double KivEAGenomeSizeParamI::evaluate(const KivCP& solver) const {
  const ZovEATreeEncodingI* twin = treeEncodingTwin(KivCurrentEASolver(solver.getImpl()), getEncoding());
  return static_cast<double>(treeEncodingLeaves(twin->getCurrentGenome()));
}

double KivEAGenomeSizeParamI::getStoredValue(KivSolutionI* solution) const {
  const KivEASavedTreeI* saved = treeEncodingSaved(solution, getEncoding());
  return static_cast<double>(treeEncodingLeaves(saved ? saved->getGenome() : nullptr));
}

KivEASavedTreeI::~KivEASavedTreeI() = default;

KivEASavedElementI* KivEASavedTreeI::makeClone(KivGenAlloc* memoryManager, KivEAObjectI*) const {
  auto* clone = new (memoryManager) KivEASavedTreeI(memoryManager);
  clone->setGenome(genome_.get());
  return clone;
}

// Takes whatever genome is current at the moment of the call, so it has to run before another
// operator replaces it. The object must be a tree encoding, since the cast does not check.
void KivEASavedTreeI::store(KivKSREASolverI* eaSolver, KivEAObjectI* object) {
  const auto* encoding = static_cast<const KivEATreeEncodingI*>(object);
  genome_ = treeEncodingTwin(eaSolver, encoding)->getCurrentGenome();
}

// ---- the model encoding ----------------------------------------------------------------------

KivEATreeEncodingI::KivEATreeEncodingI(KivCPI* solver, KivGenAlloc* allocator, const char* name,
                                       const KivEAEncodedIntVar* intVars, const std::int64_t* intVarPhases,
                                       std::int64_t intVarCount, const KivEAEncodedInterval* intervals,
                                       const std::int64_t* intervalPhases, std::int64_t intervalCount,
                                       const KivEAEncodedSequence* sequences, std::int64_t sequenceCount)
    : KivEAEvolvableEncodingI(allocator, name),
      solver_(solver),
      intVars_(allocator),
      intVarPhases_(allocator),
      intervals_(allocator),
      intervalPhases_(allocator),
      sequences_(allocator),
      owned_(allocator),
      initialDomains_(allocator),
      genomeSize_(nullptr) {
  // The entries are copied, so the caller's lists may go away after construction; the
  // variable-encoding factory passes lists that are local to one call. The engine and model
  // pointers inside the entries are still shared and must stay valid.
  treeEncodingCopy(intVars_, intVars, intVarCount);
  // Phases are optional. Without them the phase array stays empty rather than being filled with
  // zeros, so test for phases before indexing it.
  if (intVarPhases) treeEncodingCopy(intVarPhases_, intVarPhases, intVarCount);
  treeEncodingCopy(intervals_, intervals, intervalCount);
  if (intervalPhases) treeEncodingCopy(intervalPhases_, intervalPhases, intervalCount);
  treeEncodingCopy(sequences_, sequences, sequenceCount);
  // One empty slot per integer variable, because extract assigns the initial domains by index and
  // does not grow the array.
  for (std::int64_t i = 0; i < intVarCount; ++i) initialDomains_.push(nullptr);
  // Owned by the encoding and deleted in the destructor, even after collectParameters has put the
  // pointer in an array.
  genomeSize_ = new (allocator) KivEAGenomeSizeParamI(allocator, "genomeSize", this);
}

KivEATreeEncodingI::~KivEATreeEncodingI() {
  while (!owned_.isEmpty()) delete owned_.pop();
  delete genomeSize_;
}

// The new element holds no genome yet; store fills it later from the twin.
KivEASavedElementI* KivEATreeEncodingI::makeSavedElement(KivGenAlloc* memoryManager) {
  return new (memoryManager) KivEASavedTreeI(memoryManager);
}

// Saves the initial domains of the integer variables before building the twin. A further
// extraction overwrites the domains kept from the previous one.
ZovEAEncodingI* KivEATreeEncodingI::extract(KivKSREASolverI* eaSolver) {
  // The evolutionary solver's own solver takes precedence; the one given at construction is the
  // fallback.
  KivCPI* solver = eaSolver && eaSolver->getSolver() ? eaSolver->getSolver() : solver_;
  const std::int64_t n = intVars_.getSize();
  // With no integer variable there is no element 0 whose address could be taken below.
  if (n > 0) {
    ZovEADoublingArray<ZovKSRIntVarI*> engines(solver->getSolveAlloc());
    ZovEADoublingArray<KivEASavedIntVarDomainI*> domains(solver->getSolveAlloc());
    for (std::int64_t i = 0; i < n; ++i) {
      engines.push(intVars_.at(i).engine);
      // A placeholder: makeAll gets the address of the first element and a count, so the n slots
      // have to exist beforehand.
      domains.push(nullptr);
    }
    KivEASavedIntVarDomainI::makeAll(solver, &engines.at(0), n, &domains.at(0));
    for (std::int64_t i = 0; i < n; ++i) initialDomains_.at(i) = domains.at(i);
  }
  void* memory = solver->getGeneralAllocator()->alloc(sizeof(ZovEATreeEncodingI));
  if (!memory) throw KivMemoryException();
  return new (memory) ZovEATreeEncodingI(solver, this);
}

// The five makers differ only in the kind they pass on, which later selects the row of
// treeOperatorRows that does the work.
KivKSRPoolOperator KivEATreeEncodingI::makeRandomOperator(KivGenAlloc* memoryManager) {
  return KivEATreeOperator::make(memoryManager, KivEATreeOperator::Random, this);
}
KivKSRPoolOperator KivEATreeEncodingI::makeMutationOperator(KivGenAlloc* memoryManager) {
  return KivEATreeOperator::make(memoryManager, KivEATreeOperator::Mutation, this);
}
KivKSRPoolOperator KivEATreeEncodingI::makeCrossoverOperator(KivGenAlloc* memoryManager) {
  return KivEATreeOperator::make(memoryManager, KivEATreeOperator::Crossover, this);
}
KivKSRPoolOperator KivEATreeEncodingI::makeLamarckOperator(KivGenAlloc* memoryManager) {
  return KivEATreeOperator::make(memoryManager, KivEATreeOperator::Lamarck, this);
}
// The integer argument is ignored. What to synthesize from is read from the evolutionary solver
// when the operator runs.
KivKSRPoolOperator KivEATreeEncodingI::makeSynthesizeOperator(KivGenAlloc* memoryManager, std::int64_t) {
  return KivEATreeOperator::make(memoryManager, KivEATreeOperator::Synthesize, this);
}

void KivEATreeEncodingI::collectParameters(KivArrayI* parameters) { parameters->add(static_cast<void*>(genomeSize_)); }

// Adds the encoded variables on request, leaving alone those the solution already contains, and in
// either case gives the solution an empty entry for this encoding.
void KivEATreeEncodingI::prepareSolution(KivKSREASolverI*, KivSolutionI* solution, bool addVariables) {
  if (addVariables) {
    const KivSolution handle(solution);
    for (std::int64_t i = 0; i < intVars_.getSize(); ++i) {
      KivNumVarI* x = intVars_.at(i).model;
      if (x && !solution->findElement(x)) solution->addIntVar(x);
    }
    for (std::int64_t i = 0; i < intervals_.getSize(); ++i) {
      KivIntervalVarI* x = intervals_.at(i).model;
      // The model pointer can be null: an interval reached through a sequence is encoded even when
      // no modelling interval was found for it.
      if (x && !solution->findElement(x)) handle.addIntervalVar(KivIntervalVar(x), 4095);
    }
    for (std::int64_t i = 0; i < sequences_.getSize(); ++i) {
      KivIntervalSequenceVarI* x = sequences_.at(i).model;
      if (x && !solution->findElement(x)) handle.addSequenceVar(KivIntervalSequenceVar(x), 4095);
    }
  }
  KivKSREASolutionDataI* data = KivKSREASolutionDataI::get(solution);
  // Several encodings can share one solution's data, so it is attached only when absent.
  if (!data) data = KivKSREASolutionDataI::attach(solution);
  data->addEmpty(this);
}

// The goal is built on the first call and kept on the twin, so later calls return the same object.
KivKSRGoalI* KivEATreeEncodingI::makeExecuteGoal(KivKSREASolverI* eaSolver) {
  ZovEATreeEncodingI* twin = treeEncodingTwin(eaSolver, this);
  KivCPI* solver = twin->getSolver();
  if (!twin->executeGoal)
    twin->executeGoal = new (solver->getEnv()) KivEAExecuteTreeGoalI(solver->getEnv(), solver, twin);
  return twin->executeGoal;
}

void KivEATreeEncodingI::displaySolution(std::ostream& os, KivSolutionI* solution) const {
  const KivEASavedTreeI* saved = treeEncodingSaved(solution, this);
  if (saved && saved->getGenome()) saved->getGenome()->display(os);
  // The line end is written even when there is no genome to show.
  os << std::endl;
}

// Counts the genes the twin's allele factories offer in total, not the leaves of a particular tree
// as getGenomeSize does, and therefore needs an extracted twin.
std::int64_t KivEATreeEncodingI::getNumberOfGenes(KivKSREASolverI* eaSolver) const {
  return treeEncodingTwin(eaSolver, this)->getNumberOfGenes();
}

// Sum of squared differences of the saved bounds, with no square root; intervals and sequences do
// not count. For one variable saved as 0..5 in one solution and 3..9 in the other, dmax is -4 and
// dmin is -3, which gives 16 + 9 = 25.
double KivEATreeEncodingI::distance(KivSolutionI* a, KivSolutionI* b) const {
  double sum = 0.0;
  for (std::int64_t i = 0; i < intVars_.getSize(); ++i) {
    const KivNumVarI* x = intVars_.at(i).model;
    const KivSavedNumVarI* sa = x ? a->getSavedNumVar(x) : nullptr;
    const KivSavedNumVarI* sb = x ? b->getSavedNumVar(x) : nullptr;
    // A variable missing from either solution adds nothing, so two solutions with no saved
    // variable in common are at distance 0.
    if (!sa || !sb) continue;
    const double dmax = sa->getMax() - sb->getMax();
    const double dmin = sa->getMin() - sb->getMin();
    sum += dmax * dmax + dmin * dmin;
  }
  return sum;
}

std::int64_t KivEATreeEncodingI::getGenomeSize(KivSolutionI* solution) const {
  const KivEASavedTreeI* saved = treeEncodingSaved(solution, this);
  return treeEncodingLeaves(saved ? saved->getGenome() : nullptr);
}

// Without a configured evaluator each call draws a fresh number, so repeated calls can differ and
// also advance the solver's random sequence.
double KivEATreeEncodingI::encodingRatio() const {
  if (learningRate) return learningRate->compute(KivCP(solver_), nullptr, nullptr);
  return solver_->getRandom()->nextDouble();
}

KivEATreeEncodingI* KivEATreeEncoding::create(KivGenAlloc* allocator, KivCPI* solver, const KivEAEncodedIntVar* intVars,
                                              const std::int64_t* intVarPhases, std::int64_t intVarCount,
                                              const KivEAEncodedInterval* intervals, const std::int64_t* intervalPhases,
                                              std::int64_t intervalCount, const KivEAEncodedSequence* sequences,
                                              std::int64_t sequenceCount) {
  void* memory = allocator->alloc(sizeof(KivEATreeEncodingI));
  // Exhausted memory is reported by a null result here, whereas extract throws; callers have to
  // test the pointer.
  if (!memory) return nullptr;
  // Gives the raw memory back if the constructor throws. It is released once the object is
  // complete, since the block then belongs to the encoding.
  KivKSROwningGuard guard([&] { allocator->free(memory, sizeof(KivEATreeEncodingI)); });
  auto* encoding =
      ::new (memory) KivEATreeEncodingI(solver, allocator, "vars", intVars, intVarPhases, intVarCount, intervals,
                                        intervalPhases, intervalCount, sequences, sequenceCount);
  guard.release();
  return encoding;
}

// ---- the engine encoding ---------------------------------------------------------------------

ZovEATreeEncodingI::ZovEATreeEncodingI(KivCPI* solver, KivEATreeEncodingI* model)
    : ZovEAEncodingI(solver->getManager(), model),
      solver_(solver),
      model_(model),
      genomeFactory_(nullptr),
      learningRatio_(ZovParameterValue(solver, ZovParamMultiPointLearningRatio)) {
  void* workMemory = solver->getGeneralAllocator()->alloc(sizeof(ZovWorkMemoryManagerI));
  if (!workMemory) throw KivMemoryException();
  auto* work = new (workMemory) ZovWorkMemoryManagerI(solver);
  KivGenAlloc* solve = solver->getSolveAlloc();
  genomeFactory_ = new (solve) KivGenomeFactoryI(solve, solver, work);
  // When a constructor throws, the object's own destructor does not run, so the guard deletes the
  // genome factory if an allele factory below cannot be made. After release, the destructor takes
  // over.
  KivKSROwningGuard guard([&] {
    delete genomeFactory_;
    genomeFactory_ = nullptr;
  });
  KivAlleleFactoryArgs args;
  args.memoryManager = solve;
  args.solver = solver;
  args.encoding = this;
  args.intVarCount = model->getIntVarCount();
  // An empty list is passed as null, because element 0 exists only when the count is positive. The
  // same holds for the intervals, phases and sequences below.
  args.intVars = args.intVarCount ? &model->getIntVar(0) : nullptr;
  args.intervalCount = model->getIntervalCount();
  args.intervals = args.intervalCount ? &model->getInterval(0) : nullptr;
  args.intervalPhases = args.intervalCount && model->hasIntervalPhases() ? &model->getIntervalPhase(0) : nullptr;
  args.sequenceCount = model->getSequenceCount();
  args.sequences = args.sequenceCount ? &model->getSequence(0) : nullptr;
  const KivAlleleFactoryEntry* table = KivAlleleFactoryTable();
  for (std::int64_t k = 0; k < KivAlleleFactoryTableSize(); ++k) {
    const KivAlleleFactoryEntry& entry = table[k];
    // The condition is asked before the maker, so an allele factory is built only where the table
    // says it applies to this model.
    if (!entry.maker || !entry.condition(args)) continue;
    KivAlleleFactoryI* factory = entry.maker(args);
    if (!factory) throw KivMemoryException();
    // A factory without alleles is deleted unless its entry asks to keep it, so empty ones do not
    // reach the genome factory by default.
    if (entry.keptWhenEmpty || factory->getSize() != 0)
      genomeFactory_->addAlleleFactory(factory);
    else
      delete factory;
  }
  guard.release();
}

ZovEATreeEncodingI::~ZovEATreeEncodingI() { delete genomeFactory_; }

std::int64_t ZovEATreeEncodingI::getNumberOfGenes() const {
  return static_cast<std::int64_t>(genomeFactory_->getTotalSize());
}

// ---- the operators ---------------------------------------------------------------------------

namespace {

struct TreeOperatorRow {
  const char* name;
  // How many parent solutions the operator needs in its input pool.
  std::int64_t input;
  // The goal that leaves the genome as the twin's current genome (null: none needed).
  ZovKSRGoalI* (*operate)(KivCPI* solver, KivKSREASolverI* eaSolver, ZovEATreeEncodingI* twin,
                          ZovKSRSolutionPoolI* input);
};

// The genome the parent solution saved for the encoding (null when it saved none).
KivGenomeI* treeOperatorParent(ZovKSRSolutionPoolI* input, std::int64_t i, const KivEATreeEncodingI* encoding) {
  // A pool that is too short gives null rather than an error: with one solution in the pool, index
  // 1 returns null and crossover fails.
  if (!input || input->getSize() <= i) return nullptr;
  const KivEASavedTreeI* saved = treeEncodingSaved(static_cast<KivSolutionI*>(input->get(i)), encoding);
  return saved ? saved->getGenome() : nullptr;
}

// The mutation probability of the encoding's mutation evaluator (the genome factory's when the
// model has not configured one).
double treeOperatorMutation(KivCPI* solver, ZovEATreeEncodingI* twin) {
  const KivEATreeEncodingI* model = twin->getModelEncoding();
  // The rate is computed anew for each offspring, so an evaluator whose value changes during the
  // search takes effect at once.
  if (model->mutationRate) return model->mutationRate->compute(KivCP(solver), nullptr, nullptr);
  return twin->getGenomeFactory()->getMutationProbability();
}

// Indexed directly by KivEATreeOperator::Kind, so the order of the rows must match the numeric
// values of that enumeration. A new kind needs its row at the same position.
const TreeOperatorRow treeOperatorRows[] = {
    {"KivTreeRandom", 0,
     [](KivCPI*, KivKSREASolverI*, ZovEATreeEncodingI* twin, ZovKSRSolutionPoolI*) -> ZovKSRGoalI* {
       // The genome is written into the holder during the call itself, hence the null goal.
       ZovTreeRandomGenome(twin->getGenomeFactory(), twin->getCurrentGenomeHolder());
       return nullptr;
     }},
    {"KivTreeSynthesize", 0,
     [](KivCPI* solver, KivKSREASolverI* eaSolver, ZovEATreeEncodingI* twin, ZovKSRSolutionPoolI*) -> ZovKSRGoalI* {
       // Synthesis has no parents and depends on what the evolutionary solver holds; without it
       // the operator fails.
       if (!eaSolver->synthesize) solver->getManager()->fail();
       ZovTreeSynthesizeGenome(solver, twin->getGenomeFactory(), twin->getCurrentGenomeHolder(), eaSolver->synthesize);
       return nullptr;
     }},
    {"KivTreeLamarck", 2,
     [](KivCPI* solver, KivKSREASolverI*, ZovEATreeEncodingI* twin, ZovKSRSolutionPoolI* input) -> ZovKSRGoalI* {
       // Receives the whole input pool, unlike mutation and crossover, which first pick the saved
       // genomes out of it.
       ZovTreeLamarckGenome(solver, twin->getGenomeFactory(), twin->getCurrentGenomeHolder(), input);
       return nullptr;
     }},
    {"KivTreeMutation", 1,
     [](KivCPI* solver, KivKSREASolverI*, ZovEATreeEncodingI* twin, ZovKSRSolutionPoolI* input) -> ZovKSRGoalI* {
       KivGenomeI* parent = treeOperatorParent(input, 0, twin->getModelEncoding());
       // A parent solution that saved no tree for this encoding cannot be mutated, so the operator
       // fails instead of producing an offspring.
       if (!parent) solver->getManager()->fail();
       // The offspring comes through a returned goal, so the holder should not be read as the new
       // genome until that goal has run.
       return ZovTreeMutationOffspring(solver, twin->getGenomeFactory(), twin->getCurrentGenomeHolder(), parent,
                                       treeOperatorMutation(solver, twin));
     }},
    {"KivTreeXover", 2,
     [](KivCPI* solver, KivKSREASolverI*, ZovEATreeEncodingI* twin, ZovKSRSolutionPoolI* input) -> ZovKSRGoalI* {
       KivGenomeI* first = treeOperatorParent(input, 0, twin->getModelEncoding());
       KivGenomeI* second = treeOperatorParent(input, 1, twin->getModelEncoding());
       // Both parents must have a saved tree; one alone is not enough.
       if (!first || !second) solver->getManager()->fail();
       return ZovTreeXoverOffspring(solver, twin->getGenomeFactory(), twin->getCurrentGenomeHolder(), first, second,
                                    treeOperatorMutation(solver, twin));
     }},
};

// The engine side of a tree operator. It keeps the modelling encoding rather than the twin, and
// looks the twin up on each run.
class ZovEATreeOperatorI final : public ZovKSRPoolOperatorI {
public:
  ZovEATreeOperatorI(KivCPI* solver, KivEATreeOperator::Kind kind, KivEATreeEncodingI* encoding)
      : ZovKSRPoolOperatorI(solver, nullptr), kind_(kind), encoding_(encoding) {}
  const char* getName() const override { return treeOperatorRows[kind_].name; }
  // The argument is ignored; the number depends on the kind alone.
  std::int64_t getRequiredInput(std::int64_t) const override { return treeOperatorRows[kind_].input; }
  ZovKSRGoalI* operate() override {
    KivCPI* solver = getSolver();
    KivKSREASolverI* eaSolver = KivCurrentEASolver(solver);
    // Throws when no evolutionary solver is current, so the rows can use eaSolver without testing
    // it. This lookup must stay ahead of the call to the row.
    ZovEATreeEncodingI* twin = treeEncodingTwin(eaSolver, encoding_);
    return treeOperatorRows[kind_].operate(solver, eaSolver, twin, getInputPool());
  }

private:
  KivEATreeOperator::Kind kind_;
  KivEATreeEncodingI* encoding_;
};

}  // namespace

// Reads the same table as the engine operator, so both layers report the same name for a kind.
const char* KivEATreeOperator::nameOf(Kind kind) { return treeOperatorRows[kind].name; }

std::int64_t KivEATreeOperator::inputOf(Kind kind) { return treeOperatorRows[kind].input; }

KivKSRPoolOperator KivEATreeOperator::make(KivGenAlloc* memoryManager, Kind kind, KivEATreeEncodingI* encoding) {
  return KivKSRPoolOperator(new (memoryManager) KivEATreeOperatorI(memoryManager, kind, encoding));
}

KivEATreeOperatorI::~KivEATreeOperatorI() = default;

// The engine operator is placed on the solver's heap and keeps the plain encoding pointer, so the
// encoding must outlive it.
ZovKSRPoolOperatorI* KivEATreeOperatorI::extract(KivCPI* solver) const {
  void* memory = ZovHeapAlloc(sizeof(ZovEATreeOperatorI), solver->getHeap());
  return new (memory) ZovEATreeOperatorI(solver, kind_, encoding_);
}
