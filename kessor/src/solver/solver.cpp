/*
 * Builds and tears down the solver object and forwards the calls of its user-facing handle. The
 * handle's forwarding methods pass through checked(), which rejects an empty handle before KivCPI
 * is reached. construct() makes the manager, then the heaps on it, then the converter, parameters
 * and search parts, and the destructor releases those parts while the allocators and heaps still
 * stand. enterActivity() and leaveActivity() bracket work on the solver: they set the rounding
 * mode and run its clock. Shared by the whole process are the engine mutex, a clock origin
 * recorded under it, and a CPU quota kept for a second.
 */
#include "zovp/solver/solver.h"

#include <sched.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "kiv/env.h"
#include "kiv/mutex.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/variables.h"
#include "zovp/convert/converter.h"
#include "zovp/diagnostics/messages.h"
#include "zovp/kernel/error_reporter.h"
#include "zovp/kernel/manager.h"
#include "zovp/la/la_extractor.h"
#include "zovp/presolve/transformer.h"
#include "zovp/sched/scheduler.h"
#include "zovp/solver/error_reporter.h"
#include "zovp/solver/propagation_trace.h"
#include "zovp/solver/search_log.h"
#include "zovp/solver/solver_parts.h"
#include "zovp/solver/stage_entries.h"

KivSolutionRestoreGoalI::~KivSolutionRestoreGoalI() = default;
KivCPProfilerI::~KivCPProfilerI() = default;
KivCPOwnedObjectI::~KivCPOwnedObjectI() = default;

// The processor time of the process (user plus system) and a monotonic elapsed time.
double ZovCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  // Seconds and nanoseconds are joined into one number: 2 s and 500000000 ns give 2.5.
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The epoch of a steady clock is arbitrary, so only the difference of two readings has a meaning,
// and a change of the system date does not disturb it.
double ZovElapsedSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------------------------------------
// Process-wide state: the engine mutex and the clock origin recorded once under it.

namespace {
// Null until ensureEngineMutex() publishes the mutex; it is then left in place, so a pointer read
// here stays usable.
std::atomic<pthread_mutex_t*> solverEngineMutex{nullptr};
// Guarded, with clockOrigin, by the engine mutex while construct() tests and sets it.
bool clockOriginRecorded = false;
double clockOrigin = 0;
// One-shot request, consumed by the next makeMutex() call.
std::atomic<bool> failLockCreation{false};

// A mutex made with pthread_mutex_init; a failure is the solver's exception, not the end of the
// process.
void makeMutex(pthread_mutex_t* mutex, const char* message, bool recursive = false) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  if (recursive) pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  // The exchange clears the request as it reads it, so just one creation fails. In that case
  // pthread_mutex_init is not called, and there is no mutex to destroy.
  const bool failed = failLockCreation.exchange(false) || pthread_mutex_init(mutex, &attributes) != 0;
  // The attributes are released before the throw, so the failing path does not leak them.
  pthread_mutexattr_destroy(&attributes);
  if (failed) throw KivCP::Exception(message);
}

// Double-checked creation: the first load is the cheap path once the mutex exists, and the second,
// under the environment's mutex, stops two threads that both saw null from making two.
void ensureEngineMutex() {
  if (solverEngineMutex.load(std::memory_order_acquire)) return;
  initThreadSupport();
  KivEnvMutexLock guard(KivGetGlobalEnvMutex());
  if (solverEngineMutex.load(std::memory_order_relaxed)) return;
  // Held by a unique_ptr so that the memory is freed if makeMutex() throws; the pointer then stays
  // null and a later solver tries again.
  auto made = std::make_unique<pthread_mutex_t>();
  // Recursive: the thread that holds it takes it again while it writes the search log.
  makeMutex(made.get(), "The engine mutex cannot be created", true);
  // The release store pairs with the acquire loads: a thread that sees the pointer also sees the
  // initialised mutex behind it.
  solverEngineMutex.store(made.release(), std::memory_order_release);
}

// The environment variable wins only if its whole text is a number from 1 to 64. "8" gives 8,
// while "8x", "0" and "65" are ignored and the processors are counted instead.
KivInt readMachineCores() {
  if (const char* text = std::getenv("ZOVKSR_MACHINE_CORES")) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && v >= 1 && v <= 64) return v;
  }
  return ZovAvailableProcessors();
}

// A file that cannot be opened gives an empty string, which the quota readers below treat as no
// quota.
std::string readSmallFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return text.str();
}

// The least quota of a cgroup directory and its ancestors up to the mount point; 0 for none. The
// reader gives the quota of one directory (0 when it sets none).
template <class Reader>
KivInt leastQuota(const std::string& mount, std::string path, Reader read) {
  // 0 doubles as "none found yet", hence the separate test for it; a plain minimum would keep 0
  // for good.
  KivInt least = 0;
  for (;;) {
    // For the path "/a/b" the directories read are mount/a/b, mount/a and the mount itself.
    // Ancestors count because a group is also bound by the limits of the groups above it.
    const KivInt q = read(mount + path);
    if (q > 0 && (least == 0 || q < least)) least = q;
    if (path.empty() || path == "/") break;
    const std::size_t slash = path.rfind('/');
    // A slash at position 0 means a top-level group, whose parent is the mount point, written as
    // the empty path. That path is still read before the loop ends.
    path = slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
  }
  return least;
}

// The processors the CPU quota of the process's control groups allows; 0 when none is set.
KivInt cgroupProcessors() {
  std::istringstream lines(readSmallFile("/proc/self/cgroup"));
  KivInt least = 0;
  const auto keep = [&least](KivInt q) {
    if (q > 0 && (least == 0 || q < least)) least = q;
  };
  for (std::string line; std::getline(lines, line);) {
    // Each line has the form id:controllers:path. The path is what follows the second colon, so
    // further colons in it are kept; a line with fewer than two is skipped.
    const std::size_t a = line.find(':');
    const std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    const std::string controllers = line.substr(a + 1, b - a - 1);
    const std::string path = line.substr(b + 1);
    // The unified hierarchy (version 2) lists no controllers, as in "0::/user.slice", and keeps
    // quota and period together in cpu.max.
    if (controllers.empty()) {
      keep(leastQuota("/sys/fs/cgroup", path,
                      [](const std::string& dir) { return ZovQuotaFromCpuMax(readSmallFile(dir + "/cpu.max")); }));
      continue;
    }
    std::istringstream names(controllers);
    for (std::string name; std::getline(names, name, ',');)
      if (name == "cpu") {
        // In version 1 the cpu controller may be mounted alone or together with cpuacct. Both
        // places are tried, and one that does not exist reads as no quota.
        for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"})
          keep(leastQuota(mount, path, [](const std::string& dir) {
            const std::string quota = readSmallFile(dir + "/cpu.cfs_quota_us");
            const std::string period = readSmallFile(dir + "/cpu.cfs_period_us");
            return quota.empty() || period.empty()
                       ? 0
                       : ZovQuotaProcessors(std::atof(quota.c_str()), std::atof(period.c_str()));
          }));
        // The path is the same for the other controllers of this line, so there is nothing more to
        // learn from them.
        break;
      }
  }
  return least;
}

// The base-2 logs of 0 to 512, computed once for the process under the solver's rounding mode.
const double* log2Table() {
  static const std::array<double, 513> table = [] {
    std::array<double, 513> t{};
    // Set by hand, since the loop starts at 1. The other entries scale the natural log: for 8,
    // 2.0794 times 1.4427 gives 3.
    t[0] = -std::numeric_limits<double>::infinity();
    for (int i = 1; i <= 512; ++i)
      t[static_cast<std::size_t>(i)] = std::log(static_cast<double>(i)) * 1.4426950408889634;
    return t;
  }();
  return table.data();
}

// The quota read at most once a second: every solver object reads the processors it may use when
// it is made, a parallel search makes one for each worker, and the reading opens a file for each
// level of the control group.
KivInt recentCgroupProcessors() {
  using Clock = std::chrono::steady_clock;
  static std::mutex lock;
  static Clock::time_point readAt;
  static bool read = false;
  static KivInt quota = 0;
  // Held while the files are read, so threads that arrive together wait for one reading and then
  // share it.
  const std::lock_guard<std::mutex> guard(lock);
  // Taken after the lock is obtained, so that it cannot be earlier than the readAt another thread
  // has just stored.
  const Clock::time_point now = Clock::now();
  // The flag forces the first reading; after it, a call 0.4 s later returns the kept quota, and
  // one 1 s later reads again.
  if (!read || now - readAt >= std::chrono::seconds(1)) {
    quota = cgroupProcessors();
    readAt = now;
    read = true;
  }
  return quota;
}
}  // namespace

// Rounds up, so a part of a processor counts as a whole one: 150000 over 100000 gives 2, and 50000
// over 100000 gives 1. A quota of -1, which version 1 control groups use for no limit, gives 0.
KivInt ZovQuotaProcessors(double quota, double period) {
  // Written as negations so that a NaN also ends here rather than reaching the cast.
  if (!(quota > 0) || !(period > 0)) return 0;
  const double n = std::ceil(quota / period);
  // The upper bound keeps a huge or infinite ratio from overflowing the cast to an integer.
  return n < 1 ? 1 : n > 1e6 ? 1000000 : static_cast<KivInt>(n);
}

// Expects "quota period": "200000 100000" gives 2 and "max 100000" gives 0. Empty text, a missing
// period or a quota that is not wholly a number also gives 0, so unreadable input never limits the
// count.
KivInt ZovQuotaFromCpuMax(const std::string& text) {
  std::istringstream in(text);
  std::string quota;
  double period = 0;
  if (!(in >> quota >> period) || quota == "max") return 0;
  char* end = nullptr;
  const double q = std::strtod(quota.c_str(), &end);
  if (end == quota.c_str() || *end != '\0') return 0;
  return ZovQuotaProcessors(q, period);
}

// The least of what the affinity mask and the CPU quota allow, and at least 1. With 16 processors
// in the mask and a quota of 4 the result is 4; a quota of 0 means none and leaves 16.
KivInt ZovAvailableProcessors() {
  KivInt n = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
  // The machine's count (read from a file) only when the mask says nothing.
  if (n <= 0) {
    // The standard library may answer 0 when it cannot tell, and then one processor is assumed.
    const unsigned hardware = std::thread::hardware_concurrency();
    n = hardware ? static_cast<KivInt>(hardware) : 1;
  }
  const KivInt quota = recentCgroupProcessors();
  if (quota > 0 && quota < n) n = quota;
  return n;
}

// Null before the first solver has been constructed; the lock and unlock functions below then do
// nothing.
pthread_mutex_t* ZovGetEngineMutex() { return solverEngineMutex.load(std::memory_order_acquire); }
void ZovGlobalMutexLock() {
  if (pthread_mutex_t* m = ZovGetEngineMutex()) pthread_mutex_lock(m);
}
void ZovGlobalMutexUnlock() {
  if (pthread_mutex_t* m = ZovGetEngineMutex()) pthread_mutex_unlock(m);
}
// Stays 0 until the first solver of the process records it; later solvers leave it alone.
double ZovGetProcessClockOrigin() { return clockOrigin; }

// The failure falls on whichever mutex is made next: the engine mutex if it does not exist yet,
// otherwise the lock of the next solver.
void KivCPI::failNextLockCreation() { failLockCreation.store(true); }

// ---------------------------------------------------------------------------------------------
// Filter levels

KivInt ZovFilterLevelTable::getParameterId(std::int32_t kind) {
  // all-different, cardinality (distribute, count-different), sequence, all-min-distance, count,
  // precedence, interval sequence, no-overlap, cumul function.
  static const KivInt ids[Size] = {
      ZovParamAllDiffInferenceLevel,          ZovParamDistributeInferenceLevel, ZovParamSequenceInferenceLevel,
      ZovParamAllMinDistanceInferenceLevel,   ZovParamCountInferenceLevel,      ZovParamPrecedenceInferenceLevel,
      ZovParamIntervalSequenceInferenceLevel, ZovParamNoOverlapInferenceLevel,  ZovParamCumulFunctionInferenceLevel};
  // The kind is the index into the table, so the order of the ids must follow the numbering of the
  // kinds. An unknown kind gives -1.
  return kind >= 0 && kind < Size ? ids[kind] : -1;
}

// The level is read from the solver's parameters at each call rather than kept here, so a changed
// parameter shows at once. An unknown kind is reported first.
std::int32_t ZovFilterLevelTable::getLevel(std::int32_t kind) const {
  if (kind < 0 || kind >= Size) {
    solver_->getManager()->getErrorReporter()->reportInt(67, "setFilterLevel", "Unknown Constraint", kind);
    return 0;
  }
  return solver_->getInferenceLevel(getParameterId(kind));
}

// Null for a manager that has no solver, which includes one whose solver has been destroyed.
const ZovFilterLevelTable* ZovManagerI::getFilterLevelTable() const {
  return solver_ ? solver_->getFilterLevelTable() : nullptr;
}

KivCP ZovManager::getCP() const { return KivCP(check("ZovManager::getCP")->getSolver()); }

ZovMeteredAllocatorList* ZovSolverMeteredList(KivCPI* solver) {
  return solver ? &solver->getMeteredAllocators() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Construction and end

KivCPI::KivCPI(KivEnvI* env, KivInt workerNumber, KivCPI* master, EmptyFields)
    : KivAlgorithmI(env),
      timeLimit_(std::numeric_limits<double>::infinity()),
      failLimit_(KivIntMax),
      choicePointLimit_(KivIntMax),
      branchLimit_(KivIntMax),
      solutionLimit_(KivIntMax),
      objectiveLimit_(std::numeric_limits<double>::infinity()),
      filterLevels_(this),
      master_(master),
      workerNumber_(workerNumber) {
  // Elapsed time is the default for the four clocks. enterActivity() may later switch the solver
  // clock to processor time.
  for (ZovSolverClock* c : {&solverClock_, &solveClock_, &extractionClock_, &auxClock_}) c->now = &ZovElapsedSeconds;
}

// The delegated constructor has completed, so a throw below runs the destructor, which releases
// whatever was built.
KivCPI::KivCPI(KivEnvI* env, ZovManagerI* manager, KivInt workerNumber, KivCPI* master)
    : KivCPI(env, workerNumber, master, EmptyFields{}) {
  construct(manager);
}

// Fills an object whose fields hold their empty values. The destructor may run after a throw at
// any step here, so a step that adds something to release must leave a state the destructor can
// recognise.
void KivCPI::construct(ZovManagerI* manager) {
  machineCores_ = readMachineCores();
  savedRounding_ = ZovGetFpuRoundingMode();
  ZovSetFpuRoundingMode(1);
  ownProfiler_ = profiler_ = new KivEmptyCPProfilerI;
  // A worker borrows the master's shared allocator and restore goal; a solver without a master
  // makes its own goal, and the destructor deletes it under the same condition.
  if (master_) {
    searchPhaseAlloc_ = master_->getParallelSharedAllocator();
    solutionRestoreGoal_ = master_->getSolutionRestoreGoal();
  } else {
    searchPhaseAlloc_ = env_->getAllocator();
    solutionRestoreGoal_ = new KivSolutionRestoreGoalI;
  }
  searchPhases_ = new (searchPhaseAlloc_) KivArrayI(searchPhaseAlloc_, 0, sizeof(void*));
  searchPhasesAlt_ = new (searchPhaseAlloc_) KivArrayI(searchPhaseAlloc_, 0, sizeof(void*));
  ensureEngineMutex();
  makeMutex(&lock_, "The solver lock cannot be created");
  // Tells the destructor that there is a lock to destroy, which a throw from makeMutex() leaves
  // untrue.
  lockMade_ = true;
  // Solvers may be constructed in several threads, and the first to get here fixes the origin for
  // them all.
  ZovGlobalMutexLock();
  if (!clockOriginRecorded) {
    clockOrigin = ZovElapsedSeconds();
    clockOriginRecorded = true;
  }
  ZovGlobalMutexUnlock();
  // Opens the activity by hand: enterActivity() reads the time mode from parameters_, which does
  // not exist yet. The leaveActivity() at the end closes it and restores the rounding mode saved
  // above.
  activityDepth_ = 1;
  solverClock_.begin();

  if (manager) {
    manager_ = manager;
    manager_->setSolver(this, this);
  } else {
    manager_ = new ZovManagerI(this, this);
    // Decides the end of the manager: an own one is deleted with the solver, a given one is only
    // detached.
    ownsManager_ = true;
  }
  // Long sums of the models converted here are variables tied by a sum constraint, whose bounds
  // follow the summands' changes, rather than expressions that rescan their terms at every read.
  manager_->setSumMode(true);
  ZovSolverHeap::Mode mode = ZovNoMemoryManager() ? ZovSolverHeap::SeparateBlocks : ZovSolverHeap::Bump;
  extractionHeap_ = new ZovSolverHeap(manager_, mode);
  solveHeap_ = new ZovSolverHeap(manager_, mode);
  persistentAlloc_ = new ZovPersistentAlloc(this);
  messages_ = new ZovMessageManager(this, 0);
  converter_ = std::make_unique<ZovLaCPConverter>(this);
  laExtractor_ = std::make_unique<KivLaExtractorI>(this);
  // The phase extractor and preparer, like the conflict refiner below, are made for worker 0 or a
  // solver without a master; in other workers the pointers stay null.
  if (workerNumber_ == 0 || !master_) {
    phaseExtractor_.reset(ZovMakeSolverPart<KivCPSearchPhaseExtractor>(this));
    phasePreparer_.reset(ZovMakeSolverPart<KivCPSearchPhasePreparer>(this));
  }
  parameters_ = new ZovParamManager(this);
  parameters_->defineParameters();
  information_ = std::make_unique<ZovInfoManager>(this);
  information_->defineInfos();
  evalList_.reset(ZovMakeSolverPart<ZovEvalList>(this));
  searchDecomposition_.reset(ZovMakeSolverPart<KivCPSearchDecomposition>(this));
  defaultSearch_.reset(ZovMakeSolverPart<ZovDefaultSearch>(this));
  // The manager now points into the default search, so the destructor must clear this record
  // before it destroys that part.
  manager_->setDecisionRecord(ZovGetLastDecision(defaultSearch_.get()));
  ZovSetFpuRoundingMode(1);

  // Placed in the extraction heap, so it has no delete of its own and its memory goes with that
  // heap.
  errorReporter_ = new (extractionHeap_->allocate(sizeof(KivKSRSolverErrorReporter))) KivKSRSolverErrorReporter;
  // Kept because a manager given by the creator gets this reporter back at the end.
  previousReporter_ = manager_->getErrorReporter();
  manager_->setErrorReporter(errorReporter_);

  changeHeap_ = new ZovSolverHeap(manager_, ZovSolverHeap::Bump);
  solveHeap2_ = new ZovSolverHeap(manager_, mode);
  solveAlloc2_ = new ZovSolveAlloc(this, solveHeap2_);
  solveAlloc_ = new ZovSolveAlloc(this);
  // Each solver has its own copy of the table, which is computed on first use, here with the
  // solver's rounding mode in force.
  std::memcpy(log2Table_, log2Table(), sizeof log2Table_);
  if (workerNumber_ == 0 || !master_) conflictRefiner_.reset(ZovMakeSolverPart<ZovConflictRefiner>(this));
  inferenceExplanation_.reset(ZovMakeSolverPart<ZovInferenceExplanationMonitor>(this));
  installSolutionOperations();
  extractorManager_ = KivCPAttachExtractorManager(this);
  leaveActivity();
}

// Also runs on a half-built solver, hence the tests of pointers and flags. The order matters:
// users go before what they use.
KivCPI::~KivCPI() {
  // Comes first, while the allocator shared with the workers and the other parts of this solver
  // still exist.
  releaseParallelSearch();
  if (ZovsSchedulerI* scheduler = converter_ ? converter_->getScheduler() : nullptr) scheduler->freeNoGoodMessages();
  // The LP problems go before the environment that holds them.
  for (const LpOwner& o : lpOwners_) o.end(o.owner);
  lpOwners_.clear();
  // What the stages below own goes first, then the allocators, the manager and the heaps.
  if (manager_ && persistentAlloc_) {
    if (manager_->getCurrentSearch() && manager_->getSearchNesting() == 0) endCurrentSearch(1);
    goToAfterExtraction();
    releasePresolvedModel();
    resetLaModel();
  }
  removeSolutionOperations();
  objectiveValue_.release();
  releaseReplayObjective();
  searchLog_.reset();
  if (manager_) {
    // The record lies inside the default search destroyed below; the manager must not keep a
    // pointer to it.
    manager_->setDecisionRecord(nullptr);
    // The manager's monitor is cleared only if it is this solver's trace, so a listener installed
    // by someone else stays.
    if (propagationTrace_ && manager_->getPropagationListener() == propagationTrace_.get())
      manager_->setQueueMonitor(nullptr);
  }
  propagationTrace_.reset();
  defaultSearch_.reset();
  searchDecomposition_.reset();
  evalList_.reset();
  information_.reset();
  conflictRefiner_.reset();
  inferenceExplanation_.reset();
  // The arrays were built in searchPhaseAlloc_, which for a worker is the master's shared
  // allocator, so they go while that allocator is alive.
  delete searchPhases_;
  delete searchPhasesAlt_;
  if (!master_) delete solutionRestoreGoal_;
  phaseExtractor_.reset();
  phasePreparer_.reset();
  laExtractor_.reset();
  converter_.reset();
  if (extractorManager_) {
    KivCPDetachExtractorManager(this, extractorManager_);
    // While the environment ends, its registry deletes what is still filed.
    if (!env_->isEnding()) ZovDeleteSolverPart(extractorManager_);
    extractorManager_ = nullptr;
  }
  evalHelper_.reset();
  delete parameters_;
  delete messages_;
  delete solveAlloc2_;
  delete solveAlloc_;
  parallelSharedAlloc_.reset();
  delete persistentAlloc_;
  if (manager_ && !ownsManager_) {
    // A manager given by its creator outlives the solver: it gets its reporter back and forgets
    // the solver.
    if (errorReporter_ && manager_->getErrorReporter() == errorReporter_) manager_->setErrorReporter(previousReporter_);
    manager_->setSolver(nullptr, nullptr);
  }
  delete solveHeap2_;
  delete changeHeap_;
  delete solveHeap_;
  delete extractionHeap_;
  // The heaps were made on this manager, so it goes after them.
  if (ownsManager_) delete manager_;
  delete ownProfiler_;
  for (KivCPOwnedObjectI* o = ownedObjects_; o;) {
    // The link is read before the delete, since it is stored in the object itself.
    KivCPOwnedObjectI* next = o->chain;
    delete o;
    o = next;
  }
  if (lockMade_) pthread_mutex_destroy(&lock_);
}

// Takes ownership and destroys the extractor installed before. A null extractor, or one made for
// another solver, is refused and the current one stays.
void KivCPI::setLaExtractor(std::unique_ptr<KivLaExtractorI> extractor) {
  if (!extractor || extractor->getSolver() != this)
    throw KivCP::WrongUsage("A La extractor must be made for the solver that installs it");
  // The new extractor builds into the La model the current one builds into.
  extractor->setModel(laExtractor_->getModel());
  laExtractor_ = std::move(extractor);
}

// Made on first request, since a solver that never has workers does not need it.
KivGenAlloc* KivCPI::getParallelSharedAllocator() {
  if (!parallelSharedAlloc_) parallelSharedAlloc_ = std::make_unique<ZovPersistentAlloc>(this);
  return parallelSharedAlloc_.get();
}

// ---------------------------------------------------------------------------------------------
// Algorithm interface (the rest is with extraction, search control and solution access)

KivInt KivCPI::getStatus() const {
  // A status is given only while a model is extracted or searched and no search is running;
  // otherwise the answer is 0, whatever status_ holds.
  if (stage_ != Extracted && stage_ != Searched) return 0;
  if (manager_->getSearchNesting() > 0) return 0;
  return status_;
}

// ---------------------------------------------------------------------------------------------
// The engine

ZovSolverHeap* KivCPI::getHeap() const { return manager_->getHeapI(); }
ZovReversibleAlloc* KivCPI::getGeneralAllocator() const { return manager_->getGeneralAllocator(); }
ZovKSRRandomI* KivCPI::getRandom() const { return manager_->getRandom(); }

// Hands the object to the solver, which deletes it at the end. The list is linked through the
// objects' own chain field, so an object may be in one list only. The result is null for a new
// object and the object itself for one already filed, which prevents a double delete.
KivCPOwnedObjectI* KivCPI::addOwnedObject(KivCPOwnedObjectI* object) {
  for (KivCPOwnedObjectI* o = ownedObjects_; o; o = o->chain)
    if (o == object) return o;
  object->chain = ownedObjects_;
  ownedObjects_ = object;
  return nullptr;
}

// The copy includes the final zero and lives in the manager's memory, so the caller must not free
// it. A null text gives null.
char* KivCPI::copyString(const char* text) const {
  if (!text) return nullptr;
  std::size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(manager_->alloc(n));
  std::memcpy(copy, text, n);
  return copy;
}

void KivCPI::fail() { manager_->fail(); }

// The allocator is reset last, after the values have been released and the pointers cleared, so
// none of them is used once its memory has been taken back.
void KivCPI::resetSearchState() {
  objectiveValue_.release();
  releaseReplayRecord();
  multiPointState_ = nullptr;
  currentEASolver_ = nullptr;
  solveAlloc_->reset();
}

void KivCPI::setCurrentEASolver(KivKSREASolverI* eaSolver) {
  // Saved before the write, so that backtracking brings the earlier pointer back.
  manager_->saveValue(&currentEASolver_);
  currentEASolver_ = eaSolver;
}

void KivCPI::markForReextraction() {
  // An empty solver has nothing to extract again, and while changes are suspended the solver's own
  // edits do not count.
  if (changesSuspended_ == 0 && stage_ != Empty) stage_ = Reextract;
}

void KivCPI::setFastRestartMode(KivInt mode) {
  // The mode is fixed while a model is loaded, except during a re-extraction. The same rule holds
  // for the sync log mode below.
  if (hasModel() && !reextracting_)
    throw KivCP::WrongContext(-1, "You cannot change the fast restart mode while a model is loaded in the solver");
  fastRestartMode_ = mode;
}

void KivCPI::setSyncLogMode(KivInt mode) {
  if (hasModel() && !reextracting_)
    throw KivCP::WrongContext(-1, "You cannot change the sync log mode while a model is loaded in the solver");
  syncLogMode_ = mode;
}

// ---------------------------------------------------------------------------------------------
// Activities

void KivCPI::enterActivity() {
  savedRounding_ = ZovGetFpuRoundingMode();
  ZovSetFpuRoundingMode(1);
  // Activities nest, and only the outermost one picks and starts the clock. A change of the time
  // mode made inside an activity therefore takes effect at the next outermost one.
  if (++activityDepth_ == 1) {
    const ZovParamRecord* mode = parameters_->getParameter(ZovParamTimeMode);
    solverClock_.now =
        mode && mode->value == static_cast<double>(ZovValueCPUTime) ? &ZovCpuSeconds : &ZovElapsedSeconds;
    solverClock_.begin();
  }
}

// Must match one enterActivity(), or the opening made by hand in construct(); the clock stops when
// the count is back to 0.
void KivCPI::leaveActivity() {
  if (--activityDepth_ == 0) solverClock_.stop();
  if (savedRounding_ != 0) ZovSetFpuRoundingMode(savedRounding_);
}

// ---------------------------------------------------------------------------------------------
// Numbers

KivInt KivCPI::toInteger(double x) {
  constexpr double two63 = 9223372036854775808.0;
  if (x < -two63 || x > two63) throw KivCP::IntegerOverflow("KivNum is out of integer range");
  // A NaN passes the range test above, because its comparisons are false, and is caught here
  // because it differs from itself. So 3.0 gives 3, 2.5 and NaN are not integers, and 1e19 or an
  // infinity is an overflow.
  if (x != std::trunc(x) || x < -static_cast<double>(KivIntMax) || x > static_cast<double>(KivIntMax))
    throw KivCP::NumIsNotInteger("KivNum is not integer");
  return static_cast<KivInt>(x);
}

// ---------------------------------------------------------------------------------------------
// The handle

KivCP::KivCP(const KivEnv& env) : impl_(nullptr) {
  if (env.getImpl() == nullptr) throw KivCP::EmptyHandle("KivCP is an empty handle");
  // Without a manager, worker number or master, the solver makes its own manager and acts as a
  // main solver.
  impl_ = new KivCPI(env.getImpl(), nullptr, 0, nullptr);
}

// Destroys the solver and empties this handle alone; other handles to the same solver must not be
// used afterwards. A second call on this handle does nothing.
void KivCP::end() {
  delete impl_;
  impl_ = nullptr;
}

KivCPI* KivCP::checked() const {
  if (!impl_) throw KivCP::EmptyHandle("KivCP is an empty handle");
  return impl_;
}

ZovManagerI* KivCP::getManagerI() const { return checked()->getManager(); }
ZovSolverHeap* KivCP::getHeap() const { return checked()->getHeap(); }
// Gives the generator both through the argument and as the result.
ZovKSRRandomI* KivCP::getRandom(ZovKSRRandomI*& random) const { return random = checked()->getRandom(); }
KivNum KivCP::getParameterValue(KivInt id) const { return checked()->getParameterValue(id); }
KivNum KivCP::getParameterDefault(KivInt id) const { return checked()->getParameterDefault(id); }
void KivCP::setParameterValue(KivInt id, KivNum value) const { checked()->setParameterValue(id, value); }

namespace {
// A null name is treated like an unknown one; both throw with the name as given.
KivInt parameterIdOf(const KivCPI* solver, const char* name) {
  const ZovParamRecord* record = name ? solver->getParameters()->getParameterByName(name) : nullptr;
  if (!record) throw KivCP::NoSuchParameterException("parameter", name);
  return record->id;
}
}  // namespace

KivNum KivCP::getParameter(const char* name) const {
  KivCPI* solver = checked();
  return solver->getParameterValue(parameterIdOf(solver, name));
}
void KivCP::setParameter(const char* name, KivNum value) const {
  KivCPI* solver = checked();
  solver->setParameterValue(parameterIdOf(solver, name), value);
}
void KivCP::setParameter(const char* name, const char* valueName) const {
  KivCPI* solver = checked();
  // The parameter is looked up before the value, so when both names are unknown the exception is
  // about the parameter. Nothing is set unless both are found.
  const KivInt id = parameterIdOf(solver, name);
  double value = 0;
  if (!valueName || !solver->getParameters()->getValueByName(valueName, value))
    throw KivCP::NoSuchParameterValueException("parameter value", valueName);
  solver->setParameterValue(id, value);
}
KivInt KivCP::getStatus() const { return checked()->getStatus(); }
void KivCP::saveValue(void* address) const { checked()->getManager()->saveValue(address); }
void KivCP::fail() const { checked()->fail(); }
void KivCP::freezePropagation() const { checked()->getManager()->getQueue()->freeze(); }
void KivCP::unfreezePropagation() const { checked()->getManager()->getQueue()->unfreeze(); }
void KivCP::pushReversibleGoal(ZovKSRGoalI* goal) const { checked()->getManager()->pushReversibleGoal(goal); }
KivMemoryManager KivCP::getGeneralMemoryManager() const { return KivMemoryManager(checked()->getGeneralAllocator()); }
KivMemoryManager KivCP::getSolveMemoryManager() const { return KivMemoryManager(checked()->getSolveAlloc()); }

bool KivCP::solve() const { return checked()->solveImpl(nullptr); }
bool KivCP::solve(const KivKSRGoalI* goal) const { return checked()->solveImpl(goal); }
void KivCP::startNewSearch() const { checked()->startNewSearchImpl(nullptr); }
void KivCP::startNewSearch(const KivKSRGoalI* goal) const { checked()->startNewSearchImpl(goal); }

void KivCP::clearSearchPhases() const { checked()->setSearchPhases(nullptr); }
bool KivCP::next() const { return checked()->next(); }
void KivCP::endSearch() const { checked()->endSearch(); }
bool KivCP::solve(ZovKSRGoalI* goal, bool restore) const { return checked()->solveSubSearch(goal, restore); }
ZovKSRSearchI* KivCP::newSearch(ZovKSRGoalI* goal) const { return checked()->newSearch(goal); }
void KivCP::abortSearch() const { checked()->abortSearch(); }
void KivCP::add(ZovKSRConstraintI* constraint) const { checked()->add(constraint); }
void KivCP::setStartingPoint(const KivSolution& solution) const { checked()->setStartingPoint(solution); }
void KivCP::clearStartingPoint() const { checked()->clearStartingPoint(); }
KivNum KivCP::getObjValue() const { return checked()->getObjValue(); }
KivNum KivCP::getObjValue(KivInt criterion) const { return checked()->getObjValue(criterion); }
KivNum KivCP::getValue(const KivNumVar& var) const { return checked()->getValue(var.getImpl()); }
KivNum KivCP::getValue(const KivNumExpr& expr) const {
  return checked()->getValue(static_cast<KivNumExprI*>(expr.getImpl()));
}
KivInt KivCP::getValue(const KivIntExpr& expr) const {
  return checked()->getIntValue(static_cast<KivIntExprI*>(expr.getImpl()));
}
KivNum KivCP::getMin(const KivNumVar& var) const { return checked()->getMin(var.getImpl()); }
KivNum KivCP::getMax(const KivNumVar& var) const { return checked()->getMax(var.getImpl()); }
bool KivCP::isFixed(const KivNumVar& var) const { return checked()->isFixed(var.getImpl()); }
bool KivCP::isSolutionInForce() const { return checked()->isSolutionInForce(); }

namespace {
// The signature of the calling method becomes the message, so the user learns which call received
// the empty expression.
KivCumulFunctionExprI* checkedCumul(const KivCumulFunctionExpr& cumul, const char* signature) {
  if (!cumul.getImpl()) throw KivCP::EmptyHandle(signature);
  return cumul.getImpl();
}
}  // namespace

KivInt KivCP::_getNumberOfSegments(const KivCumulFunctionExpr& cumul) const {
  return checked()->getNumberOfSegments(
      checkedCumul(cumul, "KivCP::_getNumberOfSegments(const KivCumulFunctionExpr cumul) const"));
}
KivInt KivCP::_getSegmentStart(const KivCumulFunctionExpr& cumul, KivInt i) const {
  return checked()->getSegmentStart(
      checkedCumul(cumul, "KivCP::_getSegmentStart(const KivCumulFunctionExpr cumul) const"), i);
}
KivInt KivCP::_getSegmentEnd(const KivCumulFunctionExpr& cumul, KivInt i) const {
  return checked()->getSegmentEnd(checkedCumul(cumul, "KivCP::_getSegmentEnd(const KivCumulFunctionExpr cumul) const"),
                                  i);
}
KivInt KivCP::_getSegmentValue(const KivCumulFunctionExpr& cumul, KivInt i) const {
  return checked()->getSegmentValue(
      checkedCumul(cumul, "KivCP::_getSegmentValue(const KivCumulFunctionExpr cumul) const"), i);
}
KivInt KivCP::_getValue(const KivCumulFunctionExpr& cumul, KivInt t) const {
  return checked()->getCumulValue(checkedCumul(cumul, "KivCP::_getValue(const KivCumulFunctionExpr cumul) const"), t);
}
