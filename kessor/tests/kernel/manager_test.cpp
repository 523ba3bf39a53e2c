/*
 * Exercises the manager from construction to reset: settings and rounding modes, filing and
 * running constraints, failures, error reports, scratch and interned arrays, and shared constants.
 * In edit mode an added constraint only waits in a list chosen by its priority; solve then
 * prepares and posts what waits, and the journal of LoggingConstraint shows the order. Outside
 * edit mode an added constraint can fail at once. Tests of reversible state push a state, make the
 * change, then pop and look for the earlier situation.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// A constraint that logs its life cycle into a shared journal.
struct LoggingConstraint : ZovKSRConstraintI {
  // The journal is shared by pointer and not owned, so it has to outlive the solve calls that
  // write to it.
  LoggingConstraint(ZovManagerI* m, std::vector<std::string>* log, std::string name, int priority)
      : ZovKSRConstraintI(m), log(log), tag(std::move(name)), priority(priority) {}
  void prePost() override { log->push_back("prepare " + tag); }
  void post() override { log->push_back("post " + tag); }
  void propagate() override { log->push_back("propagate " + tag); }
  int getPriority() const override { return priority; }
  std::vector<std::string>* log;
  std::string tag;
  int priority;
};

TEST(ManagerTest, CreateAndEndManyManagersGivesEverythingBack) {
  // Run under the sanitizers: every heap, stack and allocator block must be released.
  for (int i = 0; i < 20; ++i) {
    ZovManagerI m;
    ZovManagerI* p = &m;
    for (int k = 0; k < 5000; ++k) p->alloc(24);
    ASSERT_NE(m.getOwnEnv(), nullptr);
    m.getFastAllocator().allocate(300);
    m.getFastAllocator().allocate(30);
  }
}

TEST(ManagerTest, ConstantsAndSettings) {
  ZovManagerI m;
  EXPECT_EQ(ZovSquareBound(), 94906265);
  // The bound is the largest integer whose square still fits under ZovIntMax: its own square
  // passes this check and the square of the next integer fails it.
  EXPECT_LE(ZovSquareBound() * ZovSquareBound(), ZovIntMax);
  EXPECT_GT((ZovSquareBound() + 1) * (ZovSquareBound() + 1), ZovIntMax);
  m.setPrecision(1e-12);
  // A request of 1e-12 is not taken as it stands: the precision reads back as 2e-11, and the
  // propagation step is a tenth of that.
  EXPECT_DOUBLE_EQ(m.getPrecision(), 2e-11);
  EXPECT_DOUBLE_EQ(m.getPropagationStep(), 2e-12);
  EXPECT_EQ(m.getAbortKind(), ZovManagerI::Idle);
  EXPECT_TRUE(m.isInEditMode());
  std::ostringstream os;
  ZovPrintIntBound(os, ZovIntMax);
  os << " ";
  ZovPrintIntBound(os, -ZovIntMax);
  os << " ";
  ZovPrintIntBound(os, 7);
  EXPECT_EQ(os.str(), "+IntMax -IntMax 7");
  int saved = ZovGetFpuRoundingMode();
  ZovSetFpuRoundingMode(2);
  EXPECT_EQ(ZovGetFpuRoundingMode(), 2);
  // 9 is not a mode code, so the call changes nothing and the 2 set before stays in force.
  ZovSetFpuRoundingMode(9);
  EXPECT_EQ(ZovGetFpuRoundingMode(), 2);
  // The rounding mode belongs to the thread, not to the manager, so it would leak into later tests
  // if it were not put back.
  ZovSetFpuRoundingMode(saved);
}

// Every mode the C library sets reads back as its engine code, and every code set reads back.
TEST(ManagerTest, RoundingModeCodesFollowTheLibrary) {
  const int saved = ZovGetFpuRoundingMode();
  const struct { int mode, code; } cases[] = {{FE_UPWARD, 2}, {FE_TOWARDZERO, 0}, {FE_DOWNWARD, 3}, {FE_TONEAREST, 1}};
  for (const auto& c : cases) {
    // Sets the mode through the C library, not the engine's setter, so that the reading function
    // is checked on its own.
    std::fesetround(c.mode);
    EXPECT_EQ(ZovGetFpuRoundingMode(), c.code) << c.mode;
  }
  for (int code : {3, 1, 2}) {
    ZovSetFpuRoundingMode(code);
    EXPECT_EQ(ZovGetFpuRoundingMode(), code);
    EXPECT_EQ(std::fegetround(), code == 1 ? FE_TONEAREST : code == 2 ? FE_UPWARD : FE_DOWNWARD);
  }
  std::fesetround(FE_TONEAREST);
  ZovSetFpuRoundingMode(saved);
}

TEST(ManagerTest, StoredConstraintsArePreparedThenExecutedByPriority) {
  ZovManagerI m;
  std::vector<std::string> log;
  auto* a = m.make<LoggingConstraint>(&m, &log, "a", 2);
  auto* b = m.make<LoggingConstraint>(&m, &log, "b", 0);
  auto* c = m.make<LoggingConstraint>(&m, &log, "c", 7);
  auto* d = m.make<LoggingConstraint>(&m, &log, "d", 2);
  for (auto* k : {a, b, c, d, a}) m.add(k);
  EXPECT_EQ(m.getFirstPending(4), c);  // priority 7 files with 4
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(m.solve(ZovGoalTrue(&m), false));
  // Every waiting constraint is prepared before the first one is posted, and each is propagated
  // right after its post. Lists run from the lowest priority number up; a and d share priority 2
  // and keep the order in which they were added. The second add of a leaves no trace.
  std::vector<std::string> expected = {"prepare b", "prepare a",   "prepare d", "prepare c",   "post b", "propagate b",
                                       "post a",    "propagate a", "post d",    "propagate d", "post c", "propagate c"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(m.getNumberOfConstraints(), 4);  // the end of the last search keeps what it did
}

// A constraint already waiting, last of its list or inside it, is not filed again; one removed is.
TEST(ManagerTest, ConstraintWaitingInEditModeIsFiledOnce) {
  ZovManagerI m;
  std::vector<std::string> log;
  auto* a = m.make<LoggingConstraint>(&m, &log, "a", 1);
  auto* b = m.make<LoggingConstraint>(&m, &log, "b", 1);
  for (auto* k : {a, b, b, a}) m.add(k);
  // Taking b out of the list makes it eligible again, so the next add files it and the one after
  // finds it waiting. It appears once in the journal, behind a.
  m.remove(b);
  m.add(b);
  m.add(b);
  EXPECT_TRUE(m.solve(ZovGoalTrue(&m), false));
  EXPECT_EQ(log,
            (std::vector<std::string>{"prepare a", "prepare b", "post a", "propagate a", "post b", "propagate b"}));
}

TEST(ManagerTest, RemoveUnlinksInEditModeOnly) {
  ZovManagerI m;
  std::vector<std::string> log;
  auto* a = m.make<LoggingConstraint>(&m, &log, "a", 1);
  auto* b = m.make<LoggingConstraint>(&m, &log, "b", 1);
  m.add(a);
  m.add(b);
  m.remove(a);
  EXPECT_EQ(m.getFirstPending(1), b);
  m.remove(a);  // not in the list: left alone
  EXPECT_TRUE(m.solve(ZovGoalTrue(&m), false));
  EXPECT_EQ(log, (std::vector<std::string>{"prepare b", "post b", "propagate b"}));
}

TEST(ManagerTest, FailureOutsideSearchThrows) {
  ZovManagerI m;
  EXPECT_THROW(m.fail(), ZovKSRFailException);
  EXPECT_EQ(m.getNumberOfFails(), 1);
  TestIntVar x(&m, 0, 3);
  // The domain 0..3 and the range 5..6 have no value in common, so the domain would become empty,
  // which is a failure.
  EXPECT_THROW(x.setRange(5, 6), ZovKSRFailException);
  auto* falseConstraint = m.getTrueConstraint()->getOpposite();
  // Needed for the next check: in edit mode add would only file the constraint, and the failure
  // would not show before a solve.
  m.leaveEditMode();
  EXPECT_THROW(m.add(falseConstraint), ZovKSRFailException);
}

TEST(ManagerTest, ResetKeepsCountersAndRandomState) {
  ZovManagerI m;
  m.solve(m.make<TreeGoal>(&m, 3), false);
  std::int64_t branches = m.getNumberOfBranches();
  // Leaves an abort request pending, so that the checks below show reset clearing it while the
  // branch counter survives.
  m.requestStop();
  m.reset();
  EXPECT_EQ(m.getAbortKind(), ZovManagerI::Idle);
  EXPECT_FALSE(m.isAborting());
  EXPECT_EQ(m.getSolveDepth(), 0);
  EXPECT_TRUE(m.isInEditMode());
  EXPECT_EQ(m.getNumberOfBranches(), branches);
  // Four binary levels give 2^4 = 16 leaves, which shows that a full search works again after the
  // reset.
  EXPECT_EQ(countSolutions(m, m.make<TreeGoal>(&m, 4)), 16);
  m.resetCounters();
  EXPECT_EQ(m.getNumberOfBranches(), 0);
}

TEST(ManagerTest, DisplayWritesTheCounters) {
  ZovManagerI m;
  std::ostringstream os;
  m.display(os);
  EXPECT_EQ(os.str(),
            "ZovManagerI: constraints: 0 editMode: 1 freezableOptim: 1 fails: 0 propagations: 0 branches: 0 "
            "numGoals: 0 solveDepth: 0 stateDetpth:0\n");
}

TEST(ManagerDeathTest, EmptyHandleEndsTheProcess) {
  ZovManager empty;
  // EXPECT_DEATH runs its statement in a child process and matches the text against what that
  // child writes to stderr, so several fatal calls can follow each other here.
  EXPECT_DEATH(empty.getHeap(), "Kessor Error : empty manager : ZovManager::getHeap");
  EXPECT_DEATH(empty.fail(), "Kessor Error : empty manager : \n");
  ZovKSRSearch search;
  EXPECT_DEATH(search.next(), "Kessor Error : empty ZovKSRSearch : ZovKSRSearch::next");
}

TEST(ManagerTest, NullConstraintIsReportedToTheCaller) {
  ZovManagerI m;
  // Capturing starts before the call because the error is both written to stderr and thrown; the
  // text is read back after the handler.
  testing::internal::CaptureStderr();
  try {
    m.add(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const KivCP::SolverErrorException& e) {
    EXPECT_EQ(e.getNumber(), 39);
    EXPECT_STREQ(e.getContext(), "empty handle");
    EXPECT_STREQ(e.getMessage(), "add ZovConstraint");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kessor Error : empty handle : add ZovConstraint\n");
}

TEST(ErrorReporterTest, MessagesAndWarnings) {
  ZovManagerI m;
  ThrowingReporter reporter;
  TestIntVar x(&m, 1, 2);
  x.setName("x");
  struct Case {
    std::function<void()> report;
    std::string text;
  };
  // With a null first expression the second one follows the text after a comma; with both given, a
  // colon comes before the pair. An expression prints as its name and domain, here x[1..2].
  std::vector<Case> cases = {
      {[&] { reporter.reportExpr(25, "t1", "t2", nullptr); }, "Kessor Error : t1 : t2\n"},
      {[&] { reporter.reportExprs(25, "t1", "t2", nullptr, &x); }, "Kessor Error : t1 : t2, x[1..2]\n"},
      {[&] { reporter.reportExprs(25, "t1", "t2", &x, &x); }, "Kessor Error : t1 : t2 : x[1..2], x[1..2]\n"},
      {[&] { reporter.reportRange(25, "t1", "t2", -3, 4); }, "Kessor Error : t1 : t2 : -3..4\n"},
      {[&] { reporter.reportInt(67, "setFilterLevel", "Unknown Constraint", 12); },
       "Kessor Error : setFilterLevel : Unknown Constraint : 12\n"},
      {[&] { reporter.reportNum(25, "t1", "t2", 0.5); }, "Kessor Error : t1 : t2 : 0.5\n"},
  };
  for (auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_THROW(c.report(), ReportedError);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.text);
  }
  testing::internal::CaptureStderr();
  reporter.warnExpr(1, "w1", "w2", &x);  // returns
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kessor Error : w1 : w2 : x[1..2]\n");
}

TEST(ErrorReporterTest, ReplacementIsUndoneOnBacktrack) {
  ZovManagerI m;
  ZovKSRErrorReporter* base = m.getErrorReporter();
  ThrowingReporter reporter;
  m.pushState();
  m.setErrorReporter(&reporter);
  EXPECT_EQ(m.getErrorReporter(), &reporter);
  m.popState();
  EXPECT_EQ(m.getErrorReporter(), base);
}

TEST(ManagerTest, GlobalAndPooledScratchArrays) {
  ZovManagerI m;
  ThrowingReporter reporter;
  m.setErrorReporter(&reporter);
  // The lock and the pooled arrays are tied to this state, so the pop releases them without
  // explicit calls.
  m.pushState();
  std::int64_t* g = m.lockGlobalArray(5000);
  g[4999] = 1;
  // The global array has a single holder: asking again while it is locked is reported as an error,
  // even for a smaller size.
  EXPECT_THROW(m.lockGlobalArray(10), ReportedError);
  std::int64_t* p1 = m.getPooledArray(10);
  std::int64_t* p2 = m.getPooledArray(2000);
  EXPECT_NE(p1, p2);
  m.popState();  // releases the lock and both arrays
  EXPECT_NE(m.lockGlobalArray(10), nullptr);
  m.unlockGlobalArray();
  EXPECT_EQ(m.getPooledArray(10), p2);  // the newest node is at the head
}

TEST(ManagerTest, InternedArraysAreShared) {
  ZovManagerI m;
  std::int64_t a[] = {3, 1, 4, 1, 5};
  // Same contents at another address, so a shared result can only come from comparing the
  // elements.
  std::int64_t b[] = {3, 1, 4, 1, 5};
  const std::int64_t* x = m.internIntArray(5, a);
  EXPECT_EQ(x, m.internIntArray(5, b));
  // The length is stored in the word just before the first element.
  EXPECT_EQ(x[-1], 5);
  EXPECT_NE(x, m.internIntArray(4, a));
  EXPECT_EQ(m.internIntArray(0, a), nullptr);
}

}  // namespace

namespace {

TEST(ManagerTest, SharedIntegerConstantsAreMadeReversibly) {
  ZovManagerI m;
  ZovManager handle(&m);
  // Without trailing, the pop would not forget the constants made inside the state.
  m.getTrail()->setTrailing(true);
  m.pushState();
  ZovKSRIntVarI* zero = handle.getNullIntConst();
  EXPECT_EQ(zero, m.getNullIntConst());
  EXPECT_EQ(zero->getValue(), 0);
  EXPECT_EQ(handle.getOneIntConst()->getValue(), 1);
  EXPECT_THROW(zero->setMin(1), ZovKSRFailException);
  EXPECT_THROW(m.getOneIntConst()->removeValue(1), ZovKSRFailException);
  // The range contains the value 1, so nothing changes and nothing fails, unlike the two calls
  // above that would empty the domain.
  m.getOneIntConst()->setRange(0, 5);
  std::ostringstream os;
  os << *zero;
  EXPECT_EQ(os.str(), "[0]");
  m.popState();
  // From here on zero points into heap space given up by the pop and must not be used.
  std::uint64_t heap = m.getHeapI()->getIndex();
  m.getNullIntConst();  // the first one went with the backtrack: made again
  EXPECT_GT(m.getHeapI()->getIndex(), heap);
}

}  // namespace
