// Worker search types, the stop rule, shared solution records, events, the event queue and the
// deferred exceptions, on a strategy of a solver that runs no search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "kiv/modelling.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/parallel/worker_profile.h"
#include "zovp/solver/solver.h"

namespace {

// Exercises the building blocks of the parallel search one by one, with no call to solve. The
// worker search types are read from a table-backed profile, while the record and queue tests share
// a fixture that creates a strategy through the solver and fills solution records by hand. Those
// records and events are reference counted and come from the strategy's shared allocator, so a
// test drops its references before the fixture destroys the strategy. The remaining tests carry
// worker exceptions over to the calling side and read the core count from the environment.
class TableProfile final : public KivKSRProfile {
public:
  std::int64_t workers = 1;
  bool scheduling = false;
  // Both getters look ids up with at(), so reading a parameter that is not in this table throws
  // std::out_of_range instead of quietly giving 0.
  std::map<KivInt, double> values{{13, -1}, {1010, -1}, {1053, 0}};
  std::int64_t getNbWorkers() const override { return workers; }
  bool hasScheduling() const override { return scheduling; }
  // With a count of 0 for every argument, the expected types depend only on the three parameters,
  // the worker count and the scheduling flag.
  std::int64_t getModelCount(std::int64_t) const override { return 0; }
  KivInt getIntParameter(KivInt id) const override { return static_cast<KivInt>(values.at(id)); }
  double getFloatParameter(KivInt id) const override { return values.at(id); }
};

// Runs one position past the last worker on purpose: 3 workers give 4 entries, and the -1 that
// closes every expected list is the answer for that extra position.
std::vector<std::int64_t> typesOf(const TableProfile& p) {
  std::vector<std::int64_t> t;
  for (std::int64_t i = 0; i <= p.workers; ++i) t.push_back(p.getWorkerSearchType(i));
  return t;
}

TEST(WorkerProfile, SearchTypesByPosition) {
  struct Case {
    std::int64_t workers;
    double type, restartProp, depthFirst;
    bool scheduling;
    std::vector<std::int64_t> expected;
  };
  // An explicit type goes to every worker (24, 24). A proportion of 0.5 over 5 workers gives three
  // 25s and two 26s, alternating; a proportion of 0.0 still leaves the first worker at 25. Setting
  // depthFirst puts a 24 in front, and scheduling turns the default mix into 25 throughout.
  const Case cases[] = {
      {3, -1, -1, 0, false, {25, 25, 26, -1}},      {6, -1, -1, 0, false, {25, 25, 26, 25, 26, 26, -1}},
      {3, -1, -1, 1, false, {24, 26, 25, -1}},      {5, -1, 0.5, 0, false, {25, 26, 25, 26, 25, -1}},
      {4, -1, 1.0, 0, false, {25, 25, 25, 25, -1}}, {4, -1, 0.0, 0, false, {25, 26, 26, 26, -1}},
      {3, -1, -1, 0, true, {25, 25, 25, -1}},       {2, 24, -1, 0, false, {24, 24, -1}},
  };
  for (const Case& c : cases) {
    TableProfile p;
    p.workers = c.workers;
    p.scheduling = c.scheduling;
    p.values[13] = c.type;
    p.values[1010] = c.restartProp;
    p.values[1053] = c.depthFirst;
    EXPECT_EQ(typesOf(p), c.expected) << c.workers << " " << c.restartProp << " " << c.depthFirst;
  }
}

// The strategy stays null until a test calls make, so make has to come before record and before
// any use of the strategy.
struct Strategy : ::testing::Test {
  KivEnv env;
  KivCP cp{env};
  ZovOpportunisticStrategy* strategy = nullptr;
  // The parameters are set before the strategy is created from them. The static_cast is not
  // checked at run time: it relies on parameter 70 being 1 by then.
  void make(KivInt workers, KivInt capacity = -1) {
    cp.setParameterValue(25, workers);
    cp.setParameterValue(74, capacity);
    cp.setParameterValue(70, 1);
    strategy = static_cast<ZovOpportunisticStrategy*>(ZovCreateParallelStrategy(cp.getImpl()));
  }
  // The strategy belongs to the solver and is torn down through it, before the solver and then the
  // environment end.
  ~Strategy() override {
    cp.getImpl()->destroyParallelStrategy();
    cp.end();
    env.end();
  }
  // Fills in what a search would have stored. The result is a bare pointer, which callers pass
  // straight to ZovAssignSolution so that a counted reference holds it. No objective value is set,
  // so records differ only in their values.
  ZovSharedSolution* record(std::vector<std::int64_t> values) {
    ZovSharedSolution* r = strategy->getSharedState()->make<ZovSharedSolution>(strategy);
    r->solver = cp.getImpl();
    r->storedSolution = std::move(values);
    r->stored = true;
    return r;
  }
};

TEST_F(Strategy, PoolLimitAndTheFirstStopRequestWins) {
  make(4);
  EXPECT_EQ(strategy->workerCount, 4);
  // A capacity of -1 leaves the default of ten records per worker: 4 workers give 40.
  EXPECT_EQ(strategy->solutionPoolLimit, 40);
  EXPECT_EQ(strategy->stopCode, ZovUnknownFailureStatus);
  // The result tells whether a stop had already been requested: false for the first call, true for
  // the second, whose code 2 is dropped.
  EXPECT_FALSE(strategy->setStop(6));
  EXPECT_TRUE(strategy->setStop(2));
  EXPECT_EQ(strategy->stopCode, 6);
}

TEST_F(Strategy, EquivalentRecordsDoNotImproveWithoutObjective) {
  make(2);
  ASSERT_TRUE(strategy->skipEquivalentSolutions);
  ZovSharedSolution* best = nullptr;
  ZovAssignSolution(best, record({1, 2, 3}));
  ZovSharedSolution* same = nullptr;
  ZovAssignSolution(same, record({1, 2, 3}));
  ZovSharedSolution* other = nullptr;
  ZovAssignSolution(other, record({3, 2, 1}));
  EXPECT_FALSE(same->improves(best));
  EXPECT_TRUE(other->improves(best));
  EXPECT_TRUE(same->improves(nullptr));
  // With the flag off, equal values no longer disqualify a record, so the same pair now gives the
  // opposite answer.
  strategy->skipEquivalentSolutions = false;
  EXPECT_TRUE(same->improves(best));
  EXPECT_TRUE(strategy->isBetterThan(cp.getImpl(), nullptr));
  for (ZovSharedSolution** r : {&best, &same, &other}) ZovAssignSolution(*r, nullptr);
  // Three records released into a pool of 20: all pooled.
  EXPECT_EQ(strategy->freeSolutionCount, 3);
}

TEST_F(Strategy, ARecordReleasedIntoAFullPoolIsFreed) {
  make(1, 1);
  ASSERT_EQ(strategy->solutionPoolLimit, 1);
  ZovParallelAllocator* a = strategy->getSharedState();
  ZovSharedSolution* first = nullptr;
  ZovSharedSolution* second = nullptr;
  ZovAssignSolution(first, record({1}));
  ZovAssignSolution(second, record({2}));
  // Measured while both records are live, so the two releases below can be told apart by their
  // effect on memory.
  const std::uint64_t before = a->getBytesInUse();
  // The pool has room for one: this record is kept for reuse and its bytes stay in use.
  ZovAssignSolution(first, nullptr);
  EXPECT_EQ(strategy->freeSolutionCount, 1);
  EXPECT_EQ(a->getBytesInUse(), before);
  // The pool is now full, so this record goes back to the allocator and the byte count falls.
  ZovAssignSolution(second, nullptr);
  EXPECT_EQ(strategy->freeSolutionCount, 1);
  EXPECT_LT(a->getBytesInUse(), before);
}

TEST_F(Strategy, ReplacedImprovementsLeaveTheNewestAndTheCountsStayExact) {
  make(2);
  ZovParallelEventQueue queue(strategy->getSharedState(), 20, true);
  std::vector<ZovSharedSolution*> records;
  // Pushes {3}, {2}, {1}. As the queue replaces waiting solutions, each push displaces the one
  // before and only {1} remains.
  for (int i = 3; i >= 1; --i) {
    ZovSharedSolution* r = nullptr;
    ZovAssignSolution(r, record({i}));
    records.push_back(r);
    ZovEventRef e(strategy->getSharedState()->make<ZovSolutionEventI>(strategy, nullptr, r));
    queue.pushSolution(e.get());
  }
  EXPECT_EQ(queue.getNodeCount(), 1);
  EXPECT_EQ(queue.getSolutionCount(), 1);
  EXPECT_EQ(queue.getPending(), 1);
  EXPECT_EQ(queue.getLatest(), records.back());
  ZovSharedSolution* taken = queue.takeOldestSolution();
  EXPECT_EQ(taken, records.back());
  // takeOldestSolution hands its reference to the caller, who must release it; the entry in
  // records is a separate reference.
  taken->release();
  EXPECT_EQ(queue.getSolutionCount(), 0);
  EXPECT_EQ(queue.getPending(), 0);
  // Iterates by reference so that the vector's own pointers are released and cleared, not copies
  // of them.
  for (ZovSharedSolution*& r : records) ZovAssignSolution(r, nullptr);
}

TEST_F(Strategy, WithoutReplacementSolutionsQueueInOrderAndAMiddleNodeLeavesItsNeighboursLinked) {
  make(2);
  ZovParallelEventQueue queue(strategy->getSharedState(), 20, false);
  std::vector<ZovSharedSolution*> records;
  for (int i = 0; i < 3; ++i) {
    ZovSharedSolution* r = nullptr;
    ZovAssignSolution(r, record({i}));
    records.push_back(r);
    ZovEventRef e(strategy->getSharedState()->make<ZovSolutionEventI>(strategy, nullptr, r));
    queue.pushSolution(e.get());
  }
  ZovEventRef console(strategy->getSharedState()->make<ZovConsoleEventI>(strategy, nullptr, 0, true));
  queue.push(console.get());
  // push leaves the pending count alone, unlike pushSolution: three solutions plus this call make
  // the 4 expected below.
  queue.addPending();
  EXPECT_EQ(queue.getNodeCount(), 4);
  EXPECT_EQ(queue.getPending(), 4);
  // One reference is held by the local variable, the other by the queue.
  EXPECT_EQ(console.get()->getRefCount(), 2);
  // From oldest to newest the nodes hold records 0, 1, 2 and the console event, so middle is
  // record 1 with a solution on either side.
  ZovParallelEventQueue::Node* middle = queue.getOldestNode()->newer;
  ZovParallelEventQueue::Node* older = middle->older;
  ZovParallelEventQueue::Node* newer = middle->newer;
  // The counts are settled while the node is still linked; remove then unlinks it and puts it on
  // the free list.
  queue.account(middle);
  queue.remove(middle);
  EXPECT_EQ(older->newer, newer);
  EXPECT_EQ(newer->older, older);
  EXPECT_EQ(queue.getFreeNodeCount(), 1);
  ZovEventRef again(strategy->getSharedState()->make<ZovConsoleEventI>(strategy, nullptr, 0, false));
  queue.push(again.get());
  queue.addPending();
  // The freed node is reused for the new event, so the same address comes back as the newest node.
  EXPECT_EQ(queue.getNewestNode(), middle);
  EXPECT_EQ(queue.getFreeNodeCount(), 0);
  ZovSharedSolution* first = queue.takeOldestSolution();
  EXPECT_EQ(first, records[0]);
  first->release();
  queue.clear();
  EXPECT_EQ(queue.getPending(), 0);
  EXPECT_EQ(queue.getSolutionCount(), 0);
  // clear gave up the queue's reference, leaving the local one.
  EXPECT_EQ(console.get()->getRefCount(), 1);
  for (ZovSharedSolution*& r : records) ZovAssignSolution(r, nullptr);
}

TEST_F(Strategy, EventsDisplayAsTheirNameAndAddress) {
  make(1);
  ZovEventRef console(strategy->getSharedState()->make<ZovConsoleEventI>(strategy, nullptr, 0, true));
  ZovEventRef log(strategy->getSharedState()->make<ZovSolverLogEventI>(strategy, nullptr));
  // Built with a null record, so displaying an event must not depend on its solution.
  ZovEventRef solution(strategy->getSharedState()->make<ZovSolutionEventI>(strategy, nullptr, nullptr));
  for (ZovParallelEventI* e : {console.get(), log.get(), solution.get()}) {
    std::ostringstream expected, shown;
    expected << e->getName() << "@" << static_cast<const void*>(e);
    e->display(shown);
    EXPECT_EQ(shown.str(), expected.str());
  }
  EXPECT_STREQ(console.get()->getName(), "CONSOLE");
  EXPECT_STREQ(log.get()->getName(), "LOG");
  EXPECT_STREQ(solution.get()->getName(), "SOLUTION");
}

TEST(DeferredException, ARaisedHolderThrowsTheSameClassWithItsMessageAndName) {
  auto* holder = new KivDeferredException<KivCP::NoSuchParameterException>(
      KivCP::NoSuchParameterException("parameter", "Speed"), 3);
  EXPECT_EQ(holder->getWorker(), 3);
  try {
    // Nothing touches the holder after raise; only the holder that is never raised is deleted by
    // hand, at the end of the test.
    holder->raise();
    FAIL() << "no exception";
  } catch (const KivCP::NoSuchParameterException& e) {
    EXPECT_STREQ(e.getName(), "Speed");
    std::ostringstream os;
    e.print(os);
    std::ostringstream expected;
    KivCP::NoSuchParameterException("parameter", "Speed").print(expected);
    EXPECT_EQ(os.str(), expected.str());
  }
  // The message of a holder outlives the text it was raised with.
  char* text = new char[16];
  std::strcpy(text, "worker message");
  auto* wrong = new KivDeferredException<KivCP::WrongType>(KivCP::WrongType(text), 1);
  // Freed before the raise, so the message can only come from a copy held by the exception or its
  // holder.
  delete[] text;
  try {
    wrong->raise();
  } catch (const KivCP::Exception& e) {
    // Caught through the base class, so the cast shows that the thrown object kept its derived
    // type.
    EXPECT_NE(dynamic_cast<const KivCP::WrongType*>(&e), nullptr);
    EXPECT_STREQ(e.getMessage(), "worker message");
  }
  // A holder never raised frees what it holds.
  delete new KivDeferredException<KivCP::NoSuchXException>(KivCP::NoSuchXException("thing", "name"), 2);
}

TEST(DeferredException, TheLaterOfTwoWorkerExceptionsReplacesTheEarlier) {
  KivEnv env;
  KivCP cp(env);
  cp.setParameterValue(25, 2);
  ZovParallelStrategy* strategy = ZovCreateParallelStrategy(cp.getImpl());
  strategy->onWorkerException(new KivDeferredException<KivCP::WrongUsage>(KivCP::WrongUsage("first"), 1));
  strategy->onWorkerException(new KivDeferredException<KivCP::WrongType>(KivCP::WrongType("second"), 2));
  EXPECT_EQ(strategy->stopCode, ZovSearchStoppedByException);
  cp.getImpl()->keepDeferredException(strategy->workerException);
  // The solver now holds the exception. Clearing the pointer leaves it a single owner when the
  // strategy is destroyed.
  strategy->workerException = nullptr;
  cp.getImpl()->destroyParallelStrategy();
  EXPECT_THROW(cp.getImpl()->takeDeferredException(), KivCP::WrongType);
  // Taking the exception also removes it, so a second call finds nothing to throw.
  EXPECT_NO_THROW(cp.getImpl()->takeDeferredException());
  cp.end();
  env.end();
}

TEST(MachineCores, TheEnvironmentVariableGivesTheCoreCountWhenItHoldsOneToSixtyFour) {
  // Without a valid count the processors the process may use.
  const auto hardware = ZovAvailableProcessors();
  struct Case {
    const char* text;
    KivInt cores;
  };
  for (const Case& c :
       {Case{"3", 3}, Case{"0", static_cast<KivInt>(hardware)}, Case{"65", static_cast<KivInt>(hardware)},
        Case{"abc", static_cast<KivInt>(hardware)}, Case{"64", 64}}) {
    // Set before the solver of this round is created; the last argument makes it overwrite the
    // text of the previous round.
    setenv("ZOVKSR_MACHINE_CORES", c.text, 1);
    KivEnv env;
    KivCP cp(env);
    EXPECT_EQ(cp.getImpl()->getMachineCores(), c.cores) << c.text;
    // A worker count of -1 follows the core count, so the text 3 gives 3 workers.
    cp.setParameterValue(25, -1);
    EXPECT_EQ(cp.getImpl()->getEffectiveWorkers(), c.cores) << c.text;
    cp.end();
    env.end();
  }
  // The variable belongs to the whole process and would otherwise reach tests that run later.
  unsetenv("ZOVKSR_MACHINE_CORES");
}

}  // namespace
