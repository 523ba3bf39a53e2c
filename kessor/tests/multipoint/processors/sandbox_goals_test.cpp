/*
 * Checks goals that run a subgoal and then put the search state back, and the goal that empties a
 * pool. The contrast under test is between search state and pools: a variable's domain returns to
 * what it was, while the additions and removals a subgoal makes in a pool stay. A helper goal
 * writes to both kinds of state, and a listener turns pool events into text lines so that their
 * order and count can be compared.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../../modelling_runs.h"
#include "multipoint/base/multipoint_test_support.h"
#include "test_support.h"
#include "zovp/multipoint/base/iim_exceptions.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/multipoint/processors/sandbox_goals.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var_goals.h"

namespace {

// Fixes the variable, then adds the element to the pool, then succeeds or fails.
class SandboxGoalsWork : public ZovKSRGoalI {
public:
  SandboxGoalsWork(ZovManagerI* m, ZovKSRIntVarI* x, KivKSRAnyPoolI* pool, void* element, bool succeed)
      : ZovKSRGoalI(m), x_(x), pool_(pool), element_(element), succeed_(succeed) {}
  ZovKSRGoalI* execute() override {
    // The add comes before the possible failure, so both outcomes leave the element in the pool.
    // The variable is bound by the returned goal, which the failing case does not reach.
    pool_->add(element_);
    if (!succeed_) manager_->fail();
    return ZovKSRSetValue(x_, 4);
  }

private:
  ZovKSRIntVarI* x_;
  KivKSRAnyPoolI* pool_;
  void* element_;
  bool succeed_;
};

// Records every event of a pool as a line of text.
class SandboxGoalsRecorder : public KivKSRListenerI {
public:
  using KivKSRListenerI::KivKSRListenerI;
  void handleEvent(const KivKSREvent& event) override {
    if (auto* removed = dynamic_cast<const KivKSRAnyPool::RemovedEvent*>(&event))
      lines.push_back("removed " + std::to_string(reinterpret_cast<std::intptr_t>(removed->getElement())));
    else if (auto* added = dynamic_cast<const KivKSRAnyPool::AddedEvent*>(&event))
      lines.push_back("added " + std::to_string(reinterpret_cast<std::intptr_t>(added->getElement())));
    else
      lines.push_back("other");
  }
  std::vector<std::string> lines;
};

// Small integers are passed as element pointers; the tests compare them or cast them back, and
// never dereference them.
void* sandboxGoalsElement(std::intptr_t i) { return reinterpret_cast<void*>(i); }

TEST(MultipointSandboxGoalsTest, StateIsUndoneAndPoolsKeepWhatWasAdded) {
  MpEnv guard;
  struct Case {
    bool backtrack;  // ZovKSRBacktrack, else ZovKSRBacktrackAndIgnoreFail
    bool succeed;
    bool expected;
  };
  // The two goals differ when the subgoal fails: ZovKSRBacktrack fails with it,
  // ZovKSRBacktrackAndIgnoreFail still succeeds.
  const std::vector<Case> cases = {{true, true, true}, {true, false, false}, {false, true, true}, {false, false, true}};
  for (const Case& c : cases) {
    ZovManagerI m;
    TestIntVar x(&m, 0, 9);
    KivKSRAnyPoolI pool(guard.alloc());
    auto* work = m.make<SandboxGoalsWork>(&m, &x, &pool, sandboxGoalsElement(7), c.succeed);
    ZovKSRGoalI* goal = c.backtrack ? ZovKSRBacktrack(work) : ZovKSRBacktrackAndIgnoreFail(work);
    EXPECT_EQ(m.solve(goal, false), c.expected) << c.backtrack << c.succeed;
    // The domain 0..9 has its ten values again, even after a run that set x to 4.
    EXPECT_EQ(x.getSize(), 10) << c.backtrack << c.succeed;
    ASSERT_EQ(pool.getSize(), 1);
    EXPECT_EQ(pool.get(0), sandboxGoalsElement(7));
  }
}

TEST(MultipointSandboxGoalsTest, BacktrackSucceedsOncePerRun) {
  ZovManagerI m;
  TestIntVar x(&m, 0, 9);
  // A goal with two solutions counts once; the state after it is as before.
  ZovKSRGoalI* two = ZovOr(ZovKSRSetValue(&x, 1), ZovKSRSetValue(&x, 2));
  ZovKSRSearchI* s = m.startNewSearch(ZovKSRBacktrack(two));
  int solutions = 0;
  // If the choice point of ZovOr stayed open, next() would deliver the second alternative too and
  // the count would reach 2.
  while (s->next()) {
    ++solutions;
    EXPECT_EQ(x.getSize(), 10);
  }
  s->end();
  EXPECT_EQ(solutions, 1);
}

TEST(MultipointSandboxGoalsTest, GoalsDisplayTheirClassNames) {
  ZovManagerI m;
  struct Case {
    ZovKSRGoalI* goal;
    const char* text;
  };
  const std::vector<Case> cases = {{ZovKSRBacktrack(ZovGoalTrue(&m)), "ZovKSRBacktrack"},
                                   {ZovKSRBacktrackAndIgnoreFail(ZovGoalTrue(&m)), "ZovKSRBacktrackAndIgnoreFail"}};
  for (const Case& c : cases) {
    std::ostringstream os;
    c.goal->display(os);
    EXPECT_EQ(os.str(), c.text);
  }
}

TEST(MultipointSandboxGoalsTest, EmptyPoolRemovesLastFirstAndStaysEmpty) {
  MpEnv guard;
  modelling_runs::ModelRun r;
  (void)r.array(1, 0, 1);
  r.cp.getImpl()->extract(r.model.getImpl());
  KivCPI* solver = r.cp.getImpl();
  KivKSRAnyPoolI pool(guard.alloc());
  // Added before the listener is attached, so no "added" line is recorded. The second 1 is an
  // entry of its own and gives its own removal.
  for (std::intptr_t i : {1, 2, 1}) pool.add(sandboxGoalsElement(i));
  SandboxGoalsRecorder recorder(guard.alloc());
  pool.addListener(&recorder);
  ZovManagerI* m = solver->getManager();
  EXPECT_TRUE(m->solve(ZovKSRBacktrack(ZovEmptyPool(solver, &pool)), false));
  EXPECT_EQ(pool.getSize(), 0);
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"removed 1", "removed 2", "removed 1"}));
  // Locals are destroyed in reverse order, so the recorder goes before the pool; without this call
  // the pool would be left with a pointer to a destroyed listener.
  pool.removeListener(&recorder);
  struct Case {
    KivCPI* solver;
    KivKSRAnyPoolI* pool;
    const char* message;
  };
  for (const Case& c :
       {Case{nullptr, &pool, "KivCP: using empty handle"}, Case{solver, nullptr, "KivAnyPool: using empty handle"}}) {
    try {
      // The exception is expected while the goal is being built, before any solve.
      ZovEmptyPool(c.solver, c.pool);
      ADD_FAILURE() << c.message;
    } catch (const KivKSRIIMEmptyHandleException& e) {
      EXPECT_STREQ(e.getMessage(), c.message);
    }
  }
}

}  // namespace
