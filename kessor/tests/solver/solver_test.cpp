// The solver object: construction and end, roles, process-wide state, rounding, the manager link,
// the machine cores, the logarithm table, the error reporter and the kernel's reads through it.
#include <gtest/gtest.h>
#include <sched.h>

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <thread>

#include "zovp/kessor.h"

namespace {

// The destructor ends the environment after the test body has run, so a test must end its solvers
// and delete any worker itself before it returns.
struct EnvFixture : ::testing::Test {
  KivEnv env;
  ~EnvFixture() override { env.end(); }
};

using SolverObject = EnvFixture;

TEST_F(SolverObject, MadeThroughTheHandleStartsEmptyWithUnboundedLimits) {
  KivCP cp(env);
  KivCPI* s = cp.getImpl();
  EXPECT_EQ(s->getStage(), 0);
  EXPECT_EQ(cp.getStatus(), 0);
  EXPECT_EQ(s->getWorkerNumber(), 0);
  // A null master and worker number 0 mark a solver that stands on its own. A worker gets a
  // positive number and its master's pointer from the constructor.
  EXPECT_EQ(s->getMaster(), nullptr);
  EXPECT_EQ(s->getFailLimit(), 9007199254740991);
  EXPECT_EQ(s->getChoicePointLimit(), 9007199254740991);
  EXPECT_EQ(s->getBranchLimit(), 9007199254740991);
  EXPECT_EQ(s->getSolutionLimit(), 9007199254740991);
  EXPECT_EQ(s->getTimeLimit(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(s->getObjectiveLimit(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(s->getLogPeriod(), 1000);
  EXPECT_EQ(s->getStrictDivision(), 1);
  EXPECT_EQ(s->getActivityDepth(), 0);
  // No manager was passed in, so the solver made its own and must delete it. The link runs both
  // ways, and the manager must lead back to this solver.
  EXPECT_TRUE(s->ownsManager());
  EXPECT_EQ(s->getManager()->getSolver(), s);
  EXPECT_NE(s->getPhaseExtractor(), nullptr);
  EXPECT_NE(s->getPhasePreparer(), nullptr);
  EXPECT_NE(s->getConflictRefiner(), nullptr);
  EXPECT_NE(s->getSolutionRestoreGoal(), nullptr);
  EXPECT_EQ(s->getSearchPhaseAllocator(), env.getImpl()->getAllocator());
  cp.end();
  EXPECT_TRUE(cp.isEmpty());
  // The first end empties the handle, and ending it again must do nothing. This differs from the
  // reading calls, which raise EmptyHandle on an empty handle.
  cp.end();
}

TEST_F(SolverObject, EmptyHandleIsRefused) {
  KivCP cp;
  try {
    cp.getStatus();
    FAIL();
  } catch (const KivCP::EmptyHandle& e) {
    EXPECT_STREQ(e.getMessage(), "KivCP is an empty handle");
  }
  EXPECT_THROW(cp.getParameterValue(9), KivCP::EmptyHandle);
}

TEST_F(SolverObject, EngineMutexAndClockOriginAreMadeOnce) {
  KivCP first(env);
  // Both are read while the first solver is alive and compared after it has ended and a second one
  // exists. They therefore belong to the process, and no solver's end may destroy or reset them.
  pthread_mutex_t* mutex = ZovGetEngineMutex();
  double origin = ZovGetProcessClockOrigin();
  ASSERT_NE(mutex, nullptr);
  first.end();
  // Time passes between the two constructions, so a second recording would move the origin.
  volatile double sink = 0;
  // The sink is volatile so that the compiler cannot drop a loop whose result nobody reads.
  for (int i = 0; i < 2000000; ++i) sink = sink + std::sqrt(static_cast<double>(i));
  KivCP second(env);
  EXPECT_EQ(ZovGetEngineMutex(), mutex);
  EXPECT_EQ(ZovGetProcessClockOrigin(), origin);
  second.end();
}

TEST_F(SolverObject, WorkerSharesItsMastersMemoryAndGoal) {
  KivCP master(env);
  KivCPI* m = master.getImpl();
  // A worker is built directly, with a null manager, its number and its master. It borrows the
  // master's restore goal and shared allocator, so it must be deleted before the master ends.
  auto* w = new KivCPI(env.getImpl(), nullptr, 1, m);
  EXPECT_EQ(w->getWorkerNumber(), 1);
  EXPECT_EQ(w->getMaster(), m);
  EXPECT_EQ(w->getSolutionRestoreGoal(), m->getSolutionRestoreGoal());
  EXPECT_EQ(w->getSearchPhaseAllocator(), m->getParallelSharedAllocator());
  // The two phase arrays are separate: one element added to the first gives sizes 1 and 0.
  w->getSearchPhases()->add(KivInt{5});
  EXPECT_EQ(w->getSearchPhases()->getSize(), 1);
  EXPECT_EQ(w->getSearchPhasesAlt()->getSize(), 0);
  // These three helpers exist in a solver without a master but are null in a worker, so code that
  // may run on a worker has to reach them through the master or test for null.
  EXPECT_EQ(w->getPhaseExtractor(), nullptr);
  EXPECT_EQ(w->getPhasePreparer(), nullptr);
  EXPECT_EQ(w->getConflictRefiner(), nullptr);
  KivSolutionRestoreGoalI* goal = m->getSolutionRestoreGoal();
  delete w;
  // The master's goal is still its own (the sanitizers see a double delete otherwise).
  EXPECT_EQ(m->getSolutionRestoreGoal(), goal);
  master.end();
}

TEST_F(SolverObject, GivenManagerIsLinkedAndLeftToItsCreator) {
  auto* manager = new ZovManagerI();
  // The reporter is noted before the solver is made, because construction puts the solver's own
  // reporter in its place and the solver's destructor must put this one back.
  ZovKSRErrorReporter* before = manager->getErrorReporter();
  auto* s = new KivCPI(env.getImpl(), manager, 0, nullptr);
  EXPECT_EQ(manager->getSolver(), s);
  EXPECT_FALSE(s->ownsManager());
  EXPECT_EQ(ZovManager(manager).getCP().getImpl(), s);
  EXPECT_NE(manager->getErrorReporter(), before);
  delete s;
  // The manager lives on, without the solver and with its own reporter again.
  EXPECT_EQ(manager->getSolver(), nullptr);
  EXPECT_EQ(manager->getErrorReporter(), before);
  // Creating a variable shows that the manager still works after its solver is gone. The test made
  // the manager, so the test deletes it.
  ZovKSRIntVar x(manager, 0, 3);
  EXPECT_EQ(x.getImpl()->getMax(), 3);
  delete manager;
}

TEST_F(SolverObject, GetCPAnswersTheOwningSolver) {
  KivCP cp(env);
  EXPECT_EQ(ZovManager(cp.getManagerI()).getCP().getImpl(), cp.getImpl());
  // A manager that was never linked to a solver answers with an empty handle and does not raise.
  ZovManagerI bare;
  EXPECT_TRUE(ZovManager(&bare).getCP().isEmpty());
  cp.end();
}

TEST_F(SolverObject, CallersRoundingModeSurvivesConstruction) {
  std::fesetround(FE_UPWARD);
  KivCP cp(env);
  int after = std::fegetround();
  // The mode is captured first and set back to nearest before the checks, so that neither they nor
  // later tests run with upward rounding.
  std::fesetround(FE_TONEAREST);
  EXPECT_EQ(after, FE_UPWARD);
  EXPECT_EQ(cp.getImpl()->getSavedRounding(), 2);
  // During an activity the engine rounds to nearest; the caller's mode comes back after it.
  std::fesetround(FE_DOWNWARD);
  // The solver was built under upward rounding but the activity is entered under downward. Getting
  // downward back shows that the mode is saved at each entry, not once at construction.
  cp.getImpl()->enterActivity();
  int during = std::fegetround();
  cp.getImpl()->leaveActivity();
  int restored = std::fegetround();
  std::fesetround(FE_TONEAREST);
  EXPECT_EQ(during, FE_TONEAREST);
  EXPECT_EQ(restored, FE_DOWNWARD);
  cp.end();
}

TEST_F(SolverObject, MachineCoresFromTheEnvironment) {
  // Without the variable the count is that of the processors the process may use.
  const KivInt processors = ZovAvailableProcessors();
  struct Case {
    const char* text;
    KivInt cores;
  };
  // Whole numbers from 1 to 64 are taken. 0 and 65 fall just outside that range, and "8x" is
  // refused as a whole instead of being read as 8. Every refused text falls back to the processor
  // count.
  for (const Case& c : {Case{"0", processors}, Case{"65", processors}, Case{"abc", processors}, Case{"8", 8},
                        Case{"64", 64}, Case{"1", 1}, Case{"8x", processors}}) {
    setenv("ZOVKSR_MACHINE_CORES", c.text, 1);
    KivCP cp(env);
    EXPECT_EQ(cp.getImpl()->getMachineCores(), c.cores) << c.text;
    cp.end();
  }
  // The variable belongs to the whole process, so leaving it set would change the core count of
  // solvers made in later tests.
  unsetenv("ZOVKSR_MACHINE_CORES");
}

TEST(AvailableProcessors, ACpuQuotaAllowsItsProcessorsRoundedUp) {
  struct Case {
    const char* cpuMax;
    // Quota divided by period, rounded up: 150000 / 100000 is 1.5 and gives 2, and 1000 / 100000
    // still gives 1. 0 means no limit, which is also the answer for malformed text, a missing
    // period or a zero period.
    KivInt processors;
  };
  for (const Case& c : {Case{"max 100000", 0}, Case{"400000 100000\n", 4}, Case{"150000 100000", 2},
                        Case{"50000 100000", 1}, Case{"1000 100000", 1}, Case{"", 0}, Case{"abc 100000", 0},
                        Case{"100000 0", 0}, Case{"-1 100000", 0}, Case{"200000", 0}}) {
    SCOPED_TRACE(c.cpuMax);
    EXPECT_EQ(ZovQuotaFromCpuMax(c.cpuMax), c.processors);
  }
  // The first control-group version's files: -1 is no quota.
  EXPECT_EQ(ZovQuotaProcessors(-1, 100000), 0);
  EXPECT_EQ(ZovQuotaProcessors(250000, 100000), 3);
}

// The affinity mask of the thread that makes the solver bounds its core count (and so Workers Auto).
TEST(AvailableProcessors, TheAffinityMaskBoundsTheCoreCountAndAutoWorkers) {
  // A value left in the variable would override the count that the mask is meant to bound.
  unsetenv("ZOVKSR_MACHINE_CORES");
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  const int allowed = CPU_COUNT(&saved);
  EXPECT_GE(ZovAvailableProcessors(), 1);
  // This is an upper bound and not an equality, because a CPU quota can allow fewer processors
  // than the mask.
  EXPECT_LE(ZovAvailableProcessors(), allowed);
  if (allowed < 2) GTEST_SKIP() << "one processor only";
  cpu_set_t two;
  CPU_ZERO(&two);
  int taken = 0;
  // The two processors come from the saved mask, since the numbers a process may use need not
  // start at 0: a mask of {4, 5, 6} yields {4, 5}.
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  const KivInt processors = ZovAvailableProcessors();
  {
    KivEnv env;
    KivCP cp(env);
    cp.setParameterValue(25, -1);
    // The results are copied out and the solver ended before the saved mask is restored, and the
    // comparisons come last, so a failed one cannot leave the thread confined to two processors.
    const KivInt cores = cp.getImpl()->getMachineCores();
    const auto workers = cp.getImpl()->getEffectiveWorkers();
    cp.end();
    env.end();
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_LE(processors, 2);
    EXPECT_EQ(cores, processors);
    EXPECT_EQ(workers, processors);
  }
}

TEST_F(SolverObject, Log2Table) {
  KivCP cp(env);
  const double* t = cp.getImpl()->getLog2Table();
  EXPECT_EQ(t[0], -std::numeric_limits<double>::infinity());
  EXPECT_EQ(t[1], 0.0);
  EXPECT_EQ(t[2], 1.0);
  EXPECT_EQ(t[512], 9.0);
  // This is the double just below 3, so the entry is not what std::log2(8) returns. The exact
  // comparison pins the table's own values, while the loop below only asks for closeness within
  // 1e-12.
  EXPECT_EQ(t[8], 2.9999999999999996);
  for (int i = 1; i <= 512; ++i) EXPECT_NEAR(t[i], std::log2(i), 1e-12) << i;
  cp.end();
}

TEST_F(SolverObject, LockCreationFailureRaisesInsteadOfExiting) {
  // The engine mutex exists after the first solver; the failure then hits the solver's own lock.
  KivCP first(env);
  first.end();
  // The failure is armed on the class because the constructor itself has to fail, before any
  // object exists. It is used up by one construction, so the solver made at the end of the test
  // succeeds.
  KivCPI::failNextLockCreation();
  try {
    KivCP cp(env);
    cp.end();
    FAIL() << "no exception";
  } catch (const KivCP::Exception& e) {
    EXPECT_STREQ(e.getMessage(), "The solver lock cannot be created");
  }
  // Nothing is left behind and the next solver is made normally.
  KivCP cp(env);
  EXPECT_EQ(cp.getStatus(), 0);
  cp.end();
}

TEST_F(SolverObject, EngineReportsReachTheCallerAsSolverErrors) {
  KivCP cp(env);
  ZovManagerI* m = cp.getManagerI();
  try {
    m->getErrorReporter()->reportRange(40, "ZovKSRVarElement", "cannot state", 2, 7);
    FAIL();
  } catch (const KivCP::SolverErrorExceptionIntInt& e) {
    std::ostringstream os;
    e.print(os);
    EXPECT_EQ(os.str(), "Kessor Error : (40) ZovKSRVarElement cannot state 2..7\n");
    // The code stays -1 although error 40 was reported. The reported number appears in the printed
    // text and is read with getNumber.
    EXPECT_EQ(e.getCode(), -1);
  }
  EXPECT_THROW(m->getErrorReporter()->reportInt(1, "a", "b", 3), KivCP::SolverErrorExceptionInt);
  EXPECT_THROW(m->getErrorReporter()->reportNum(1, "a", "b", 3.5), KivCP::SolverErrorExceptionFloat);
  EXPECT_THROW(m->getErrorReporter()->reportPointer(1, "a", "b", m), KivCP::SolverErrorExceptionAny);
  // Null expressions are valid arguments here: the report must carry them into the exception
  // without following them.
  EXPECT_THROW(m->getErrorReporter()->reportExpr(1, "a", "b", nullptr), KivCP::SolverErrorExceptionExprI);
  EXPECT_THROW(m->getErrorReporter()->reportExprs(1, "a", "b", nullptr, nullptr), KivCP::SolverErrorExceptionExprsI);
  // An unknown constraint kind of the filter-level table is error 67.
  try {
    cp.getImpl()->getFilterLevelTable()->getLevel(9);
    FAIL();
  } catch (const KivCP::SolverErrorExceptionInt& e) {
    EXPECT_EQ(e.getNumber(), 67);
    EXPECT_STREQ(e.getContext(), "setFilterLevel");
    EXPECT_STREQ(e.getMessage(), "Unknown Constraint");
    EXPECT_EQ(e.getValue(), 9);
  }
  cp.end();
}

TEST_F(SolverObject, MeteredAllocatorsMadeForTheSolverAreListed) {
  KivCP cp(env);
  KivCPI* s = cp.getImpl();
  // The manager's fast allocator counts for its solver.
  ZovMeteredAllocator* head = s->getMeteredAllocators().getHead();
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head, &s->getManager()->getFastAllocator());
  {
    // New allocators go to the head of the list and point to the previous head. The destructor
    // unlinks this one at the end of the scope, so it has to go before the solver does.
    ZovFastAllocator extra(s, "extra");
    EXPECT_EQ(s->getMeteredAllocators().getHead(), &extra);
    EXPECT_EQ(extra.getNext(), head);
    // Both listed allocators count, and each holds at least one block, hence two blocks as the
    // lower bound.
    EXPECT_GE(s->getMeteredAllocators().getCurrentUsage(), 2 * ZovFastAllocator::BlockBytes);
  }
  EXPECT_EQ(s->getMeteredAllocators().getHead(), head);
  cp.end();
}

TEST_F(SolverObject, ObjectiveValueForTheSolver) {
  KivCP cp(env);
  KivCPI* s = cp.getImpl();
  ZovKSRObjectiveValue none;
  // With no objective set on the solver the value has no entries, so this must run before
  // setObjective.
  none.initForSolver(s);
  EXPECT_EQ(none.getCount(), 0);
  ZovManagerI* m = s->getManager();
  ZovKSRIntVar a(m, 0, 5), b(m, 0, 5);
  ZovKSRIntExpI* criteria[] = {a.getImpl(), b.getImpl()};
  auto* objective = m->make<ZovKSRObjective>(m, ZovKSRObjective::StaticLex, 1, 2, criteria, nullptr);
  s->setObjective(objective);
  ZovKSRObjectiveValue value;
  // The value takes its size from the solver's current objective, one entry for each of the two
  // criteria, and its storage from the solver's objective allocator.
  value.initForSolver(s);
  ASSERT_EQ(value.getCount(), 2);
  EXPECT_EQ(value[0], 0.0);
  EXPECT_EQ(value[1], 0.0);
  EXPECT_EQ(value.getObjective(), objective);
  EXPECT_EQ(value.getAllocator(), s->getObjectiveAllocator());
  // The storage goes back while the solver, which supplied the allocator, still exists; after the
  // end it would be too late.
  value.release();
  cp.end();
}

}  // namespace
