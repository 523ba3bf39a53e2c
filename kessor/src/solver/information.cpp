// The information table and the solver's statistics behind it: search counters, model sizes,
// presolve counters, workers, clocks, memory and the effective optimality tolerance.
#include "zovp/solver/information.h"
#include "zovp/kernel/parameter_ids.h"

#include <cmath>
#include <limits>

#include "zovp/convert/converter.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/presolve/transformer.h"
#include "zovp/sched/scheduler.h"
#include "zovp/solver/solver.h"

namespace {

// Climbs the chain of masters to the solver that has none, which is the argument itself outside a
// parallel search. The argument must not be null.
const KivCPI* rootOf(const KivCPI* solver) {
  while (solver->getMaster()) solver = solver->getMaster();
  return solver;
}

// Table values all travel as double, whatever their kind; whole numbers stay exact up to 2 to the
// power 53.
double count(std::int64_t n) { return static_cast<double>(n); }

// The items in table order: id, name, kind, reader class and the value.
struct InfoRow {
  // The id is also the slot in the manager's record vector, so it must be non-negative and unique:
  // a second row with the same id would replace the first.
  KivInt id;
  const char* name;
  // Tells users of a record whether the value is meant as an integer or a float; the value
  // function returns a double in both cases.
  std::int32_t kind;
  const char* reader;
  ZovInfoManager::Reader::Function value;
};

constexpr std::int32_t Int = ZovInfoManager::Integer;
constexpr std::int32_t Float = ZovInfoManager::Float;

// Integer items have ids 1 to 23 and Float items 1001 to 1009. Rows that call ZovGetParallelInfo
// take figures of the parallel search, while the others ask the given solver or its manager
// directly.
const InfoRow infoRows[] = {
    {1, "NumberOfChoicePoints", Int, "ZovNumberOfChoicePointsReader",
     [](const KivCPI* s) { return ZovGetParallelInfo(s, ZovParallelInfo::ChoicePoints); }},
    {2, "NumberOfFails", Int, "ZovNumberOfFailsReader",
     [](const KivCPI* s) { return ZovGetParallelInfo(s, ZovParallelInfo::Fails); }},
    {3, "NumberOfBranches", Int, "ZovNumberOfBranchesReader",
     [](const KivCPI* s) { return ZovGetParallelInfo(s, ZovParallelInfo::Branches); }},
    {4, "NumberOfModelVariables", Int, "ZovNumberOfModelVariablesReader",
     [](const KivCPI* s) { return count(s->getNumberOfModelVariables()); }},
    {5, "NumberOfAuxiliaryVariables", Int, "ZovNumberOfAuxiliaryVariablesReader",
     [](const KivCPI* s) {
       // The two counts come from different places and the model can count more variables than the
       // engine holds, so the difference is cut off at zero: 15 engine and 12 model variables give
       // 3, while 10 and 12 give 0.
       std::int64_t n = s->getManager()->getNumberOfVariables() - s->getNumberOfModelVariables();
       return count(n > 0 ? n : 0);
     }},
    {6, "NumberOfVariables", Int, "ZovNumberOfVariablesReader",
     [](const KivCPI* s) { return count(s->getManager()->getNumberOfVariables()); }},
    {7, "NumberOfConstraints", Int, "ZovNumberOfConstraintsReader",
     [](const KivCPI* s) { return count(s->getExtractedConstraintCount()); }},
    {8, "MemoryUsage", Int, "ZovMemoryUsageReader",
     [](const KivCPI* s) {
       // getMemoryUsage() covers this solver alone, so the figure of the parallel search is added
       // to it.
       return static_cast<double>(s->getMemoryUsage()) + ZovGetParallelInfo(s, ZovParallelInfo::Memory);
     }},
    {9, "NumberOfConstraintsAggregated", Int, "ZovNumberOfConstraintsAggregatedReader",
     [](const KivCPI* s) { return count(s->getPresolveCounter(2)); }},
    {10, "NumberOfConstraintsGenerated", Int, "ZovNumberOfConstraintsGeneratedReader",
     [](const KivCPI* s) { return count(s->getPresolveCounter(3)); }},
    {11, "FailStatus", Int, "ZovFailStatusReader", [](const KivCPI* s) { return count(s->getFailStatus()); }},
    {12, "NumberOfIntegerVariables", Int, "ZovNumberOfIntegerVariablesReader",
     [](const KivCPI* s) { return count(s->getNumberOfIntegerVariables()); }},
    {13, "NumberOfIntervalVariables", Int, "ZovNumberOfIntervalVariablesReader",
     [](const KivCPI* s) { return count(s->getNumberOfIntervalVariables()); }},
    {14, "NumberOfSequenceVariables", Int, "ZovNumberOfIntervalSequenceVariablesReader",
     [](const KivCPI* s) { return count(s->getNumberOfIntervalSequenceVariables()); }},
    {15, "NumberOfSolutions", Int, "ZovNumberOfSolutionsReader",
     [](const KivCPI* s) { return count(s->getSolutionCount()); }},
    {16, "EffectiveWorkers", Int, "ZovEffectiveWorkersReader",
     [](const KivCPI* s) { return count(s->getEffectiveWorkers()); }},
    {17, "EffectiveDepthFirstWorkers", Int, "ZovEffectiveDepthFirstWorkersReader",
     [](const KivCPI* s) { return ZovGetParallelInfo(s, ZovParallelInfo::DepthFirstWorkers); }},
    {18, "EffectiveMultiPointWorkers", Int, "ZovEffectiveMultiPointWorkersReader",
     [](const KivCPI* s) { return ZovGetParallelInfo(s, ZovParallelInfo::MultiPointWorkers); }},
    {19, "EffectiveRestartWorkers", Int, "ZovEffectiveRestartWorkersReader",
     [](const KivCPI* s) { return ZovGetParallelInfo(s, ZovParallelInfo::RestartWorkers); }},
    {20, "NumberOfPresolveTransformations", Int, "ZovNumberOfPresolveTransformationsReader",
     [](const KivCPI* s) {
       // Sums presolve counters 0 to 4. The first four also have rows of their own (added,
       // removed, aggregated, generated); counter 4 shows up just in this total.
       std::int64_t sum = 0;
       for (int i = 0; i < 5; ++i) sum += s->getPresolveCounter(i);
       return count(sum);
     }},
    {21, "NumberOfConstraintsAdded", Int, "ZovNumberOfConstraintsAddedReader",
     [](const KivCPI* s) { return count(s->getPresolveCounter(0)); }},
    {22, "NumberOfConstraintsRemoved", Int, "ZovNumberOfConstraintsRemovedReader",
     [](const KivCPI* s) { return count(s->getPresolveCounter(1)); }},
    {23, "NumberOfCriteria", Int, "ZovNumberOfCriteriaReader",
     [](const KivCPI* s) { return count(s->getObjective() ? s->getObjective()->getCount() : 0); }},
    {1001, "SolveTime", Float, "ZovSolveTimeReader", [](const KivCPI* s) { return s->getRootSolveTime(); }},
    {1002, "ExtractionTime", Float, "ZovExtractionTimeReader",
     [](const KivCPI* s) { return s->getRootExtractionTime(); }},
    {1003, "TotalTime", Float, "ZovTotalTimeReader", [](const KivCPI* s) { return s->getRootTotalTime(); }},
    {1004, "EffectiveOptimalityTolerance", Float, "ZovEffectiveOptimalityToleranceReader",
     [](const KivCPI* s) { return s->getEffectiveOptimalityTolerance(); }},
    {1005, "DepthFirstIdleTime", Float, "ZovDepthFirstIdleTimeReader",
     [](const KivCPI* s) { return ZovGetParallelInfo(s, ZovParallelInfo::DepthFirstIdleTime); }},
    {1006, "RestartIdleTime", Float, "ZovRestartIdleTimeReader",
     [](const KivCPI* s) { return ZovGetParallelInfo(s, ZovParallelInfo::RestartIdleTime); }},
    {1007, "MultiPointIdleTime", Float, "ZovMultiPointIdleTimeReader",
     [](const KivCPI* s) { return ZovGetParallelInfo(s, ZovParallelInfo::MultiPointIdleTime); }},
    {1008, "NumberOfWorkerSynchronizations", Float, "ZovNumberOfWorkerSynchronizationsReader",
     [](const KivCPI* s) { return ZovGetParallelInfo(s, ZovParallelInfo::Synchronizations); }},
    {1009, "PresolveTime", Float, "ZovPresolveTimeReader", [](const KivCPI* s) { return s->getRootPresolveTime(); }},
};
}  // namespace

// ---------------------------------------------------------------------------------------------
// The table

ZovInfoManager::Reader::~Reader() = default;

// The id is ignored because each reader holds the function of a single item.
double ZovInfoManager::Reader::getValue(const KivCPI* solver, KivInt) const { return function_(solver); }

ZovInfoManager::ZovInfoManager(KivCPI* owner) : owner_(owner) {}

ZovInfoManager::~ZovInfoManager() = default;

// Lookups by id or name find the standard items only after this has run. Running it again replaces
// the records, which ends the life of the old ones.
void ZovInfoManager::defineInfos() {
  for (const InfoRow& row : infoRows)
    addInfo(row.id, row.name, row.kind, std::make_unique<Reader>(row.reader, row.value));
}

// Stores the record at index id and grows the vector when needed, leaving null in the slots
// between. Going from id 23 to 1001 makes the size 1002 with slots 24 to 1000 empty, so every walk
// over records_ has to skip nulls.
void ZovInfoManager::addInfo(KivInt id, const char* name, std::int32_t kind, std::unique_ptr<Reader> reader) {
  if (static_cast<KivInt>(records_.size()) < id + 1) records_.resize(static_cast<std::size_t>(id + 1));
  // Each record is allocated separately, so growing the vector moves just the owning pointers and
  // record addresses handed out earlier stay valid. Adding an id that exists deletes its old
  // record.
  records_[static_cast<std::size_t>(id)].reset(new Record{owner_, id, name, kind, std::move(reader)});
}

// Null stands both for an id out of range and for an empty slot inside it.
const ZovInfoManager::Record* ZovInfoManager::getInfo(KivInt id) const {
  if (id < 0 || id >= getLength()) return nullptr;
  return records_[static_cast<std::size_t>(id)].get();
}

// Unlike getInfo(), an unknown id is an error here and throws.
double ZovInfoManager::getValue(KivInt id) const {
  const Record* r = getInfo(id);
  if (!r) throw KivCP::Exception("Unknown information");
  return r->reader->getValue(owner_, id);
}

// Scans in id order and ignores case, so of two names that differ only in case the lower id wins.
const ZovInfoManager::Record* ZovInfoManager::getInfoByName(const char* name) const {
  for (const auto& r : records_)
    if (r && KivStringEqualNoCase(r->name, name)) return r.get();
  return nullptr;
}

// Steps over the empty slots, which lets a caller list the items: start with -1 to get 1, go from
// 23 straight to 1001, and stop at the -1 that follows 1009. An id below -1 would index before the
// first slot.
KivInt ZovInfoManager::nextId(KivInt id) const {
  for (KivInt i = id + 1; i < getLength(); ++i)
    if (records_[static_cast<std::size_t>(i)]) return i;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// The solver's statistics

double KivCPI::getInfoValue(KivInt id) const { return information_->getValue(id); }

// These three read this solver's own manager. The table items of the same names go through
// ZovGetParallelInfo instead.
std::int64_t KivCPI::getNumberOfBranches() const { return manager_->getNumberOfBranches(); }
std::int64_t KivCPI::getNumberOfFails() const { return manager_->getNumberOfFails(); }
std::int64_t KivCPI::getNumberOfChoicePoints() const { return manager_->getNumberOfChoicePoints(); }

std::int64_t KivCPI::getNumberOfIntegerVariables() const { return static_cast<std::int64_t>(decisionIntVars_.size()); }

namespace {
// Null when there is no converter yet or it has no scheduler; the interval and sequence counts
// below then report 0.
const ZovsSchedulerI* schedulerOf(const KivCPI* solver) {
  const ZovLaCPConverter* converter = solver->getConverter();
  return converter ? converter->getScheduler() : nullptr;
}
}  // namespace

std::int64_t KivCPI::getNumberOfIntervalVariables() const {
  const ZovsSchedulerI* scheduler = schedulerOf(this);
  return scheduler ? scheduler->getNumberOfIntervals() : 0;
}

std::int64_t KivCPI::getNumberOfIntervalSequenceVariables() const {
  const ZovsSchedulerI* scheduler = schedulerOf(this);
  return scheduler ? scheduler->getRegistry(ZovsSchedulerI::Sequences).size() : 0;
}

// The auxiliary variable item subtracts this sum from the manager's total, so a kind of variable
// left out here would be counted as auxiliary there.
std::int64_t KivCPI::getNumberOfModelVariables() const {
  return getNumberOfIntegerVariables() + getNumberOfIntervalVariables() + getNumberOfIntervalSequenceVariables();
}

// Reads 0 while there are no presolve results. The index is not checked; the table uses 0 to 4.
std::int64_t KivCPI::getPresolveCounter(int i) const { return presolveResults_ ? presolveResults_->counters[i] : 0; }

// A user goal or an enumeration forces one worker whatever the parameter says. Otherwise Auto
// becomes the number of cores before the lower limit of 1 is applied: Auto on 8 cores gives 8, and
// an unknown core count of 0 still gives 1.
std::int64_t KivCPI::getEffectiveWorkers() const {
  if (!noUserGoal_ || enumerating_) return 1;
  KivInt workers = static_cast<KivInt>(parameters_->getParameter(ZovParamWorkers)->value);
  if (workers == ZovValueAuto) workers = machineCores_;
  return workers > 0 ? workers : 1;
}

// One effective worker is not enough to make this false: the single-worker parameter must also be
// exactly 1.
bool KivCPI::isParallel() const {
  return parameters_->getParameter(ZovParamParallelOptimizeSingleWorker)->value != 1 || getEffectiveWorkers() > 1;
}

double KivCPI::getRootExtractionTime() const { return getExtractionTime(); }
double KivCPI::getRootPresolveTime() const { return getPresolveTime(); }
// The clock is read at the root, so a worker reports the time of the whole solve.
double KivCPI::getRootTotalTime() const { return rootOf(this)->solverClock_.read(); }

// Without an objective the tolerance is 0. With one, it is infinite until an objective value
// exists, and for any objective that is not Simple. Otherwise the larger of the relative and
// absolute tolerance counts.
double KivCPI::getEffectiveOptimalityTolerance() const {
  if (!objective_) return 0;
  // This test also protects the read of objectiveValue_[0] below.
  if (objectiveValue_.getCount() == 0) return std::numeric_limits<double>::infinity();
  if (objective_->getKind() != ZovKSRObjective::Simple) return std::numeric_limits<double>::infinity();
  const double relative = parameters_->getParameter(ZovParamRelativeOptimalityTolerance)->value;
  const double absolute = parameters_->getParameter(ZovParamOptimalityTolerance)->value;
  // The relative tolerance scales with the size of the first criterion; fabs keeps it positive for
  // negative objectives, so -250 at 0.01 gives 2.5.
  const double t = std::fabs(objectiveValue_[0] * relative);
  // Integer objectives differ by whole steps, so a gap of at most 2.5 means a gap of at most 2.
  // With t at 2.5 and an absolute tolerance of 0.5 the result is 2 here and 2.5 for a float
  // criterion.
  if (objective_->isIntegerCriterion(0)) return std::max(std::floor(t), std::floor(absolute));
  return std::max(t, absolute);
}

// Adds up the manager's heaps, the solver's own heaps, the propagation queue and the two
// allocators' current use. Workers are not included.
std::uint64_t KivCPI::getMemoryUsage() const {
  std::uint64_t sum = manager_->getHeapI()->getMemoryInUse() + manager_->getGeneralHeap()->getMemoryInUse() +
                      manager_->getSearchHeap()->getMemoryInUse() + manager_->getReversibleHeap()->getMemoryInUse();
  // These heaps can be absent, so null entries are skipped; a new solver heap has to join this
  // list to be counted.
  for (const ZovSolverHeap* heap : {extractionHeap_, solveHeap_, changeHeap_, solveHeap2_})
    if (heap) sum += heap->getMemoryInUse();
  if (manager_->getQueue()) sum += static_cast<std::uint64_t>(manager_->getQueue()->getMemoryUsage());
  sum += fastAllocator_.getCurrentUsage() + meteredAllocators_.getCurrentUsage();
  return sum;
}
