/*
 * Runs the search engine on small goals whose outcome can be counted by hand, then checks
 * solutions, counters, restored state and abort kinds. A goal's execute returns what to do next,
 * and null ends it. State is written only after being saved, so a failure can jump back to the
 * last choice point and undo it. Tests open a search, call next until it is false, and call end
 * before they use the manager for something else. Helper goals and constraints report through int
 * pointers owned by the test, because a failure skips the rest of the method that raised it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

constexpr double SearchInf = std::numeric_limits<double>::infinity();

// A tree of depth d has 2^d leaves and 2^d - 1 inner nodes, and each inner node costs one choice
// point and two branches. Depth 5 thus gives 32 solutions, 31 choice points and 62 branches, while
// depth 0 is a single solution without a choice point.
TEST(SearchTest, BinaryTreeEnumeratesEveryLeaf) {
  ZovManagerI m;
  for (int depth : {0, 1, 5, 10}) {
    // The manager is shared by the four depths, so without a reset the counters would carry the
    // totals of the smaller trees.
    m.resetCounters();
    EXPECT_EQ(countSolutions(m, m.make<TreeGoal>(&m, depth)), std::int64_t{1} << depth) << depth;
    EXPECT_EQ(m.getNumberOfChoicePoints(), (std::int64_t{1} << depth) - 1);
    EXPECT_EQ(m.getNumberOfBranches(), 2 * ((std::int64_t{1} << depth) - 1));
  }
  EXPECT_TRUE(m.isInEditMode());
  EXPECT_EQ(m.getSolveDepth(), 0);
}

// Assigns the words of a vector under choice points and checks, at each leaf, that the words hold
// exactly what an independent replay of the path gives.
struct WordTree : ZovKSRGoalI {
  // The goal borrows the vector: it must be non-empty, since its size is a divisor, and must not
  // be resized during the search, since the saved addresses point at its elements.
  WordTree(ZovManagerI* m, std::vector<std::uint64_t>* words, int depth, std::uint64_t path)
      : ZovKSRGoalI(m), words(words), depth(depth), path(path) {}
  ZovKSRGoalI* execute() override {
    // Each node writes a few words, some twice, reversibly.
    std::uint64_t h = path * 0x9e3779b97f4a7c15ull + depth;
    // The indices and values come from path and depth alone, which is what lets replay compute
    // them again without a search.
    for (int k = 0; k < 3; ++k) {
      // Shifts of 0, 8 and 16 take different bytes of h. With 16 words the index is the low four
      // bits of that byte, so two rounds may hit the same word and the later value, h + k, stays.
      std::size_t i = (h >> (8 * k)) % words->size();
      // The save must come before the write, or backtracking would bring back the new value
      // instead of the old one.
      manager_->saveValue(&(*words)[i]);
      (*words)[i] = h + k;
    }
    if (depth == 0) return nullptr;
    // Going down appends one bit to the path, 0 for left and 1 for right. From root path 1 the
    // right child is 3, and its left child is 6.
    return ZovOrWithLabel(manager_->make<WordTree>(manager_, words, depth - 1, path * 2),
                          manager_->make<WordTree>(manager_, words, depth - 1, path * 2 + 1), nullptr);
  }
  std::vector<std::uint64_t>* words;
  int depth;
  std::uint64_t path;
};

// The vector is taken by value, so the caller's initial words stay untouched from one leaf to the
// next.
std::vector<std::uint64_t> replay(std::vector<std::uint64_t> words, int depth, std::uint64_t leafPath) {
  // Runs from the root down to the leaf, because a deeper node overwrites what its ancestors wrote
  // to the same word.
  for (int d = depth; d >= 0; --d) {
    // Dropping the low d bits gives the ancestor with d levels left. For depth 8 and leaf path 261
    // (binary 100000101), d = 8 gives the root path 1, d = 1 gives 130 and d = 0 the leaf itself.
    std::uint64_t path = leafPath >> d;
    std::uint64_t h = path * 0x9e3779b97f4a7c15ull + d;
    for (int k = 0; k < 3; ++k) words[(h >> (8 * k)) % words.size()] = h + k;
  }
  return words;
}

TEST(SearchTest, FailureRestoresEveryTrailedWord) {
  ZovManagerI m;
  std::vector<std::uint64_t> words(16, 0);
  const std::vector<std::uint64_t> initial = words;
  const int depth = 8;
  ZovKSRSearchI* s = m.startNewSearch(m.make<WordTree>(&m, &words, depth, 1));
  std::uint64_t leaf = 0;
  while (s->next()) {
    // Left branches are explored first, so the running leaf number is also the string of branch
    // bits. The leading one stands for the root path 1 passed to the goal: leaf 5 becomes 256 + 5
    // = 261.
    std::uint64_t path = (std::uint64_t{1} << depth) | leaf;
    ASSERT_EQ(words, replay(initial, depth, path)) << "leaf " << leaf;
    ++leaf;
  }
  EXPECT_EQ(leaf, 256u);
  EXPECT_EQ(words, initial);  // exhausted: back at the root
  s->end();
}

// The second argument of solve decides what remains after a success: with true x has its ten
// values again, with false it stays fixed at 4. The restoring call has to come first, since the
// other one leaves x fixed.
TEST(SearchTest, SolveWithRestoreFlagUndoesTheSolution) {
  ZovManagerI m;
  TestIntVar x(&m, 0, 9);
  auto* goal = ZovKSRSetValue(&x, 4);
  EXPECT_TRUE(m.solve(goal, true));
  EXPECT_EQ(x.getSize(), 10);
  EXPECT_TRUE(m.solve(ZovKSRSetValue(&x, 4), false));
  EXPECT_TRUE(x.isFixed());
  EXPECT_EQ(x.getValue(), 4);
}

// Asking again after the last failure must be harmless: the second next also returns false, and
// the abort kind tells that the tree ran out and was not stopped.
TEST(SearchTest, NextOnExhaustedSearchReturnsFalse) {
  ZovManagerI m;
  ZovKSRSearchI* s = m.startNewSearch(ZovGoalFail(&m));
  EXPECT_FALSE(s->next());
  EXPECT_FALSE(s->next());
  EXPECT_EQ(m.getAbortKind(), ZovManagerI::Exhausted);
  s->end();
}

// Matches the signature of a function goal but is also called directly from a constraint. There is
// no return statement because fail leaves by a jump. The counter must point to an int that
// outlives the search.
ZovKSRGoalI* registerAndFail(ZovManagerI* m, void* counter) {
  // Registered before the failure, so that the backtracking which follows passes over it and runs
  // it.
  m->addReversibleGoal(makeGoal(
      m,
      [](ZovManagerI*, void* c) -> ZovKSRGoalI* {
        ++*static_cast<int*>(c);
        return nullptr;
      },
      counter));
  m->fail();
}

TEST(SearchTest, ReversibleGoalsRunWhenBacktrackingPassesThem) {
  ZovManagerI m;
  int runs = 0;
  // Left branch registers and fails; the right branch succeeds.
  auto* goal = ZovOrWithLabel(makeGoal(&m, &registerAndFail, &runs), ZovGoalTrue(&m), nullptr);
  EXPECT_TRUE(m.solve(goal, false));
  EXPECT_EQ(runs, 1);
}

// Fails from propagation instead of from a goal, after registering the counting goal.
struct PropagationFailure : ZovKSRConstraintI {
  PropagationFailure(ZovManagerI* m, int* runs) : ZovKSRConstraintI(m), runs(runs) {}
  void post() override {}
  void propagate() override { registerAndFail(manager_, runs); }
  int* runs;
};

// Here the failure comes before the search has made any choice point, so there is no branch to go
// back to. The goal registered on the way must still run, once, while next reports false.
TEST(SearchTest, FailureDuringFirstPropagationRunsRegisteredReversibleGoals) {
  ZovManagerI m;
  int runs = 0;
  m.add(m.make<PropagationFailure>(&m, &runs));
  ZovKSRSearchI* s = m.startNewSearch(ZovGoalTrue(&m));
  EXPECT_FALSE(s->next());
  EXPECT_EQ(runs, 1);
  s->end();
}

// Work whose locals own memory, run at a search node through runUnwinding: every way it can end.
enum class WorkEnding { Fails, FailsInPropagation, NestedSearchFails, Succeeds, SucceedsThenNodeFails };

// Counts its living instances through a shared int. A failure that jumped over the destructor
// would leave the count above zero, and the vector makes it a local that really owns memory.
// Copies are not counted, so use it as a plain local.
struct Tracked {
  explicit Tracked(int* live) : live(live), data(64, 7) { ++*live; }
  ~Tracked() { --*live; }
  int* live;
  std::vector<int> data;
};

struct FailingConstraint : ZovKSRConstraintI {
  explicit FailingConstraint(ZovManagerI* m) : ZovKSRConstraintI(m) {}
  void post() override {}
  void propagate() override { manager_->fail(); }
};

// Runs a lambda under runUnwinding and lets it end in the way the case asks for. Two outputs tell
// what happened: live shows whether the locals were destroyed, returned whether control came back
// to execute.
struct UnwindingWork : ZovKSRGoalI {
  UnwindingWork(ZovManagerI* m, WorkEnding ending, int* live, int* returned)
      : ZovKSRGoalI(m), ending(ending), live(live), returned(returned) {}
  ZovKSRGoalI* execute() override {
    ZovKSRGoalI* next = manager_->runUnwinding([this]() -> ZovKSRGoalI* {
      // Created ahead of all the endings, so that each of them has a live local to release.
      Tracked locals(live);
      if (ending == WorkEnding::Fails) manager_->fail();
      // The failure comes from the constraint's propagate, not from a call in this lambda. The
      // test expects returned to stay 0, so it has to take effect before runUnwinding returns.
      if (ending == WorkEnding::FailsInPropagation) manager_->add(manager_->make<FailingConstraint>(manager_));
      // A search started inside fails by its own jump and leaves the work running.
      if (ending == WorkEnding::NestedSearchFails) {
        // The failure belongs to the inner search: solve returns false, the lambda goes on, and
        // the node still succeeds.
        EXPECT_FALSE(manager_->solve(ZovGoalFail(manager_), true));
      }
      return ZovGoalTrue(manager_);
    });
    // Reached only if the work ended without failing its node. The locals must be gone by now, not
    // merely at the end of the search.
    ++*returned;
    EXPECT_EQ(*live, 0);
    // After the work, failures of the node jump as before.
    if (ending == WorkEnding::SucceedsThenNodeFails) manager_->fail();
    return next;
  }
  WorkEnding ending;
  int* live;
  int* returned;
};

// Each case puts the work in the left branch and a plain success in the right one. Two solutions
// mean that the work's node succeeded, one that it failed and only the sibling counted.
// SucceedsThenNodeFails is the mixed case: the work returns, so returned is 1, but the node fails
// afterwards and one solution is left.
TEST(SearchTest, FailuresInsideUnwindingWorkReleaseItsLocalsAndBacktrack) {
  struct Case {
    WorkEnding ending;
    std::int64_t solutions;  // the work's branch, then a sibling that succeeds
    int returned;
  };
  for (const Case& c : {Case{WorkEnding::SucceedsThenNodeFails, 1, 1}, Case{WorkEnding::Fails, 1, 0},
                        Case{WorkEnding::NestedSearchFails, 2, 1}, Case{WorkEnding::FailsInPropagation, 1, 0},
                        Case{WorkEnding::Succeeds, 2, 1}}) {
    SCOPED_TRACE(static_cast<int>(c.ending));
    ZovManagerI m;
    int live = 0;
    int returned = 0;
    const std::int64_t failsBefore = m.getNumberOfFails();
    auto* goal = ZovOrWithLabel(m.make<UnwindingWork>(&m, c.ending, &live, &returned), ZovGoalTrue(&m), nullptr);
    EXPECT_EQ(countSolutions(m, goal), c.solutions);
    EXPECT_EQ(live, 0);
    EXPECT_EQ(returned, c.returned);
    // One solution implies that the left node failed, and that failure must show in the counter
    // even when it unwound the stack. The nested case has two solutions and is left out of this
    // check.
    if (c.solutions == 1) {
      EXPECT_GT(m.getNumberOfFails(), failsBefore);
    }
    // The manager is left as before: a later search fails by jumps.
    EXPECT_EQ(countSolutions(m, m.make<TreeGoal>(&m, 3)), 8);
  }
}

TEST(SearchTest, OnceKeepsTheFirstSolutionOnly) {
  ZovManagerI m;
  TestIntVar x(&m, 0, 5);
  auto* inner = ZovKSRInstantiate(&x);
  // Instantiating x alone would give six solutions, one for each value from 0 to 5.
  EXPECT_EQ(countSolutions(m, ZovOnce(inner)), 1);
  // Inside an enclosing choice: the once goal commits, the enclosing search still backtracks.
  int runs = 0;
  TestIntVar y(&m, 0, 5);
  // The counting goal is registered before y is instantiated, so it lies below the choices that
  // the once goal discards when it commits.
  auto* once = ZovOnce(ZovAnd(makeGoal(
                                  &m,
                                  [](ZovManagerI* mm, void* r) -> ZovKSRGoalI* {
                                    mm->addReversibleGoal(makeGoal(
                                        mm,
                                        [](ZovManagerI*, void* c) -> ZovKSRGoalI* {
                                          ++*static_cast<int*>(c);
                                          return nullptr;
                                        },
                                        r));
                                    return nullptr;
                                  },
                                  &runs),
                              ZovKSRInstantiate(&y)));
  // The left branch succeeds inside the once goal and then fails. Other values of y are not tried,
  // but the commit must not lose what was registered or saved beneath: runs becomes 1, y has its
  // six values again, and the right branch gives the solution.
  auto* goal = ZovOrWithLabel(ZovAnd(once, ZovGoalFail(&m)), ZovGoalTrue(&m), nullptr);
  EXPECT_TRUE(m.solve(goal, false));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(y.getSize(), 6);
}

// A missing goal counts as one with nothing to do. Two missing branches give no goal at all, and a
// missing first part of a conjunction gives back the second goal itself, not a wrapper.
TEST(SearchTest, OrWithMissingGoalsAndAndWithMissingFirst) {
  ZovManagerI m;
  auto* t = ZovGoalTrue(&m);
  EXPECT_EQ(ZovOrWithLabel(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(ZovAnd(nullptr, t), t);
  // The depth 2 tree has four leaves, and the missing right branch succeeds at once as the fifth
  // solution.
  EXPECT_EQ(countSolutions(m, ZovOrWithLabel(m.make<TreeGoal>(&m, 2), nullptr, nullptr)), 5);
}

// Gives the same answer at each decision, so the number of solutions depends on the code alone.
struct FixedFilter : ZovKSRDecisionFilterI {
  explicit FixedFilter(int code) : code(code) {}
  int decide() override { return code; }
  int code;
};

TEST(SearchTest, DecisionFilterCombination) {
  struct Case {
    int a, n, expected;
  };
  // Combining with 0 keeps the other code, two 1s cancel to 0, and 2 with 3 gives 4 in either
  // order. A 1 changes neither 2 nor 3, and 4 stays 4 when combined with 0.
  for (Case c : {Case{0, 3, 3}, Case{1, 1, 0}, Case{1, 0, 1}, Case{2, 3, 4}, Case{3, 1, 3}, Case{2, 1, 2},
                 Case{3, 2, 4}, Case{4, 0, 4}})
    EXPECT_EQ(ZovCombineDecisions(c.a, c.n), c.expected) << c.a << " " << c.n;
  ZovManagerI m;
  struct Run {
    std::vector<int> codes;
    std::int64_t solutions;
  };
  // The tree has four leaves. Code 2 or 3 alone leaves one path and so one solution, the two
  // together leave none, and code 1, once or twice, leaves all four.
  for (const Run& run : {Run{{2}, 1}, Run{{3}, 1}, Run{{2, 3}, 0}, Run{{1, 1}, 4}, Run{{1}, 4}}) {
    std::vector<FixedFilter> filters;
    // The search is given the addresses of the elements, so the vector must not reallocate while
    // filters are added. It is also declared before the search starts, and outlives end.
    filters.reserve(run.codes.size());
    ZovKSRSearchI* s = m.startNewSearch(m.make<TreeGoal>(&m, 2));
    for (int code : run.codes) {
      filters.emplace_back(code);
      s->addDecisionFilter(&filters.back());
    }
    std::int64_t n = 0;
    while (s->next()) ++n;
    s->end();
    EXPECT_EQ(n, run.solutions);
  }
}

// --- limits

ZovKSRSearchLimitI* makeLimit(ZovManagerI& m, double time, std::int64_t fails, std::int64_t choicePoints,
                              std::int64_t branches, std::int64_t solutions) {
  // The tests switch a bound off with ZovIntMax or infinity. The last argument stays infinite
  // here, so just the five parameters vary.
  return m.make<ZovSolverLimitI>(&m, time, fails, choicePoints, branches, solutions, SearchInf);
}

// A limit reached inside ZovLimitSearch fails the limited goal as a whole and not the search
// around it, so the right branch still makes solve return true. Each case bounds one counter and
// leaves the other two open.
TEST(SearchLimitTest, LimitedSearchFailsAsAWholeWithoutCountingAFailure) {
  ZovManagerI m;
  struct Case {
    std::int64_t fails, choicePoints, branches;
  };
  for (Case c : {Case{3, ZovIntMax, ZovIntMax}, Case{ZovIntMax, 5, ZovIntMax}, Case{ZovIntMax, ZovIntMax, 7}}) {
    auto* limit = makeLimit(m, SearchInf, c.fails, c.choicePoints, c.branches, ZovIntMax);
    // A tree that fails at every leaf: only the limit stops it early.
    auto* tree = ZovAnd(m.make<TreeGoal>(&m, 12), ZovGoalFail(&m));
    auto* goal = ZovOrWithLabel(ZovLimitSearch(tree, limit), ZovGoalTrue(&m), nullptr);
    m.resetCounters();
    EXPECT_TRUE(m.solve(goal, false));
    // The full tree would fail at each of its 4096 leaves, so a count under 50 shows that the
    // limit cut it off early.
    EXPECT_LT(m.getNumberOfFails(), 50);
  }
}

TEST(SearchLimitTest, TopLimitStopsTheWholeSearch) {
  ZovManagerI m;
  struct Case {
    double time;
    std::int64_t fails, choicePoints, branches, solutions;
    bool failingLeaves;
    std::int64_t maxSolutions;
  };
  // A binary tree with c choice points has at most c + 1 leaves, so a limit of 20 choice points
  // allows at most 21 solutions; the branch limit of 30 is given the bound 31 in the same way.
  // With failing leaves there can be no solution, and a time limit of zero lets at most one
  // through.
  for (Case c : {Case{SearchInf, 10, ZovIntMax, ZovIntMax, ZovIntMax, true, 0},
                 Case{SearchInf, ZovIntMax, 20, ZovIntMax, ZovIntMax, false, 21},
                 Case{SearchInf, ZovIntMax, ZovIntMax, 30, ZovIntMax, false, 31},
                 Case{SearchInf, ZovIntMax, ZovIntMax, ZovIntMax, 5, false, 5},
                 Case{0.0, ZovIntMax, ZovIntMax, ZovIntMax, ZovIntMax, false, 1}}) {
    auto* limit = makeLimit(m, c.time, c.fails, c.choicePoints, c.branches, c.solutions);
    m.setTopLimit(limit);
    m.resetCounters();
    // Explored in full, depth 16 would take 131070 branches, which makes the bound of 200 below a
    // clear sign of an early stop.
    ZovKSRGoalI* tree = m.make<TreeGoal>(&m, 16);
    if (c.failingLeaves) tree = ZovAnd(tree, ZovGoalFail(&m));
    std::int64_t n = countSolutions(m, tree);
    EXPECT_LE(n, c.maxSolutions);
    EXPECT_LT(m.getNumberOfBranches(), 200);
    EXPECT_EQ(m.getAbortKind(), ZovManagerI::LimitReached);
    // The limit stays installed until it is replaced, and the last count below needs a manager
    // without one.
    m.setTopLimit(nullptr);
  }
  EXPECT_EQ(countSolutions(m, m.make<TreeGoal>(&m, 4)), 16);
}

// What stops the first propagation of a search: the stop is set and the propagation failed, as the
// queue's periodic check does.
struct FirstPropagationStop : ZovKSRConstraintI {
  using Stop = void (*)(ZovManagerI*);
  FirstPropagationStop(ZovManagerI* m, Stop stop) : ZovKSRConstraintI(m), stop(stop) {}
  void post() override {}
  void propagate() override {
    if (!stop) return;
    Stop s = stop;
    // Cleared before the failure, which leaves this method for good. The constraint therefore
    // stops one search and lets later propagations pass, as the final count of the test requires.
    stop = nullptr;
    s(manager_);
    manager_->failUncounted(nullptr);
  }
  Stop stop;
};

// The top limit is told of the failure to the root while the stop is still set, and fails again:
// the search must still end as stopped, leaving the state saved below it in place.
TEST(SearchLimitTest, StopDuringTheFirstPropagationKeepsTheStateBelowTheSearch) {
  struct Case {
    const char* name;
    double time;
    FirstPropagationStop::Stop stop;
    ZovManagerI::AbortKind kind;
  };
  // Only the first case needs the zero time limit, since its stop is the limit's own check. An
  // abort reports the same kind as a reached limit, while a requested stop has its own.
  const Case cases[] = {
      {"limit reached", 0.0, [](ZovManagerI* m) { m->getTopLimit()->check(); }, ZovManagerI::LimitReached},
      {"abort", SearchInf, [](ZovManagerI* m) { m->abortSearch(); }, ZovManagerI::LimitReached},
      {"stop requested", SearchInf, [](ZovManagerI* m) { m->requestStop(); }, ZovManagerI::StopRequested},
  };
  for (const Case& c : cases) {
    ZovManagerI m;
    int saved = 0;
    // A marker below the search. If the stopped search removed one state too many, the marker
    // would be lost; if it left one behind, the depth would not be 1.
    m.pushState(&saved);
    m.add(m.make<FirstPropagationStop>(&m, c.stop));
    m.setTopLimit(makeLimit(m, c.time, ZovIntMax, ZovIntMax, ZovIntMax, ZovIntMax));
    ZovKSRSearchI* s = m.startNewSearch(m.make<TreeGoal>(&m, 3));
    EXPECT_FALSE(s->next()) << c.name;
    EXPECT_EQ(m.getAbortKind(), c.kind) << c.name;
    s->end();
    EXPECT_EQ(m.getStateDepth(), 1) << c.name;
    EXPECT_EQ(m.popState(), &saved) << c.name;
    m.setTopLimit(nullptr);
    // Both the limit and the recorded stop have to go before the manager can search again, as a
    // stop request outlives the search it ended.
    m.clearAbort();
    EXPECT_EQ(countSolutions(m, m.make<TreeGoal>(&m, 3)), 8) << c.name;
  }
}

// The tree has 64 leaves. The fifth solution must still be delivered, and only the attempt to go
// beyond it is refused.
TEST(SearchLimitTest, SolutionLimitAllowsExactlyItsCount) {
  ZovManagerI m;
  m.setTopLimit(makeLimit(m, SearchInf, ZovIntMax, ZovIntMax, ZovIntMax, 5));
  EXPECT_EQ(countSolutions(m, m.make<TreeGoal>(&m, 6)), 5);
}

// A goal that keeps branching forever (until something stops the search).
struct EndlessGoal : ZovKSRGoalI {
  // The left branch is taken first and starts another endless goal before its failure could run,
  // so the search goes ever deeper and reaches neither a solution nor exhaustion.
  explicit EndlessGoal(ZovManagerI* m) : ZovKSRGoalI(m) {}
  ZovKSRGoalI* execute() override {
    return ZovOrWithLabel(ZovAnd(manager_->make<EndlessGoal>(manager_), ZovGoalFail(manager_)),
                          manager_->make<EndlessGoal>(manager_), nullptr);
  }
};

TEST(SearchLimitTest, AbortFromAnotherThreadStopsTheSearch) {
  ZovManagerI m;
  std::atomic<bool> running{false};
  // The thread waits until the search has run its first goal, so the request arrives during the
  // search and not before it. The short sleep then lets the branching get under way.
  std::thread stopper([&] {
    while (!running.load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m.requestStop();
  });
  ZovKSRSearchI* s = m.startNewSearch(ZovAnd(makeGoal(
                                                 &m,
                                                 [](ZovManagerI*, void* r) -> ZovKSRGoalI* {
                                                   static_cast<std::atomic<bool>*>(r)->store(true);
                                                   return nullptr;
                                                 },
                                                 &running),
                                             m.make<EndlessGoal>(&m)));
  // The endless goal has no end of its own, so next can return here only because of the request.
  EXPECT_FALSE(s->next());
  // The thread holds references to locals of this test and must be finished before they go away.
  stopper.join();
  EXPECT_EQ(m.getAbortKind(), ZovManagerI::StopRequested);
  s->end();
  // The next search starts clean only once the stop is cleared... a stop before the start survives.
  m.requestStop();
  ZovKSRSearchI* t = m.startNewSearch(ZovGoalTrue(&m));
  EXPECT_FALSE(t->next());
  t->end();
  // Without this the pending request would stop the last search too, just as it stopped the one
  // above.
  m.clearAbort();
  EXPECT_EQ(countSolutions(m, ZovGoalTrue(&m)), 1);
}

// --- misuse

TEST(SearchUseTest, IncorrectSearchUseIsReported) {
  ZovManagerI m;
  // Turns a reported error into an exception, which lets the test go on after a misuse.
  ThrowingReporter reporter;
  m.setErrorReporter(&reporter);
  ZovKSRSearchI* s = m.startNewSearch(ZovGoalTrue(&m));
  s->end();
  EXPECT_THROW(s->next(), ReportedError);
  EXPECT_THROW(m.popState(), ReportedError);
}

// The first goal of the search tries to end that same search while next is still running. This
// must be reported and otherwise ignored: next goes on to its solution, and the later end, called
// from outside, is accepted.
TEST(SearchUseTest, EndFromInsideItsOwnNextIsReported) {
  ZovManagerI m;
  ThrowingReporter reporter;
  m.setErrorReporter(&reporter);
  ZovKSRSearchI* s = m.startNewSearch(makeGoal(&m, [](ZovManagerI* mm, void*) -> ZovKSRGoalI* {
    testing::internal::CaptureStderr();
    bool reported = false;
    // Caught inside the goal, so that the exception does not travel through the search that is
    // executing it.
    try {
      mm->getCurrentSearch()->end();
    } catch (const ReportedError& e) {
      reported = e.code == 65;
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("You cannot end a search here"), std::string::npos);
    EXPECT_TRUE(reported);
    return nullptr;
  }));
  EXPECT_TRUE(s->next());
  s->end();
}

TEST(SearchTest, NestedSearchesAndRestart) {
  ZovManagerI m;
  ZovKSRSearchI* s = m.startNewSearch(m.make<TreeGoal>(&m, 3));
  EXPECT_TRUE(s->next());
  EXPECT_TRUE(s->next());
  // Two of the eight solutions have been taken. After the restart the count starts from the root
  // again, so it is 8 and not the remaining 6.
  s->restart();
  std::int64_t n = 0;
  while (s->next()) ++n;
  EXPECT_EQ(n, 8);
  s->end();
  // A goal that solves a nested search for every leaf of an outer tree.
  std::int64_t inner = 0;
  // Runs after the outer tree has reached a leaf: four outer leaves times four inner solutions
  // make 16. The outer count of 4 shows that the nested searches leave the enclosing one
  // undisturbed.
  auto* perLeaf = makeGoal(
      &m,
      [](ZovManagerI* mm, void* c) -> ZovKSRGoalI* {
        *static_cast<std::int64_t*>(c) += countSolutions(*mm, mm->make<TreeGoal>(mm, 2));
        return nullptr;
      },
      &inner);
  EXPECT_EQ(countSolutions(m, ZovAnd(m.make<TreeGoal>(&m, 2), perLeaf)), 4);
  EXPECT_EQ(inner, 16);
}

}  // namespace

namespace {

TEST(SearchTest, FullReversibleGoalSeesTheRestoredState) {
  ZovManagerI m;
  struct Probe {
    std::uint64_t word = 1;
    std::uint64_t seen = 0;
  } probe;
  // Left: set the word to 2, push a full reversible goal that reads it, set it to 3 and fail.
  auto* left = makeGoal(
      &m,
      [](ZovManagerI* mm, void* p) -> ZovKSRGoalI* {
        auto* pr = static_cast<Probe*>(p);
        mm->setReversible(pr->word, std::uint64_t{2});
        // Its place among the saved writes matters. Backtracking first undoes 3 to 2, then runs
        // this goal, which reads 2, and only then undoes 2 to 1.
        mm->pushReversibleGoal(makeGoal(
            mm,
            [](ZovManagerI*, void* q) -> ZovKSRGoalI* {
              static_cast<Probe*>(q)->seen = static_cast<Probe*>(q)->word;
              return nullptr;
            },
            pr));
        mm->setReversible(pr->word, std::uint64_t{3});
        mm->fail();
      },
      &probe);
  EXPECT_TRUE(m.solve(ZovOrWithLabel(left, ZovGoalTrue(&m), nullptr), false));
  EXPECT_EQ(probe.seen, 2u);
  EXPECT_EQ(probe.word, 1u);
}

// Adding a reversible goal is not a new search node: the stamp and the number of choice points
// stay as they were. A state pushed on top of it must also pop as usual.
TEST(SearchTest, SaveStampIsUnchangedByALightweightReversibleGoal) {
  ZovManagerI m;
  std::uint64_t stamp = m.getStamp();
  m.addReversibleGoal(ZovGoalTrue(&m));
  EXPECT_EQ(m.getStamp(), stamp);
  EXPECT_EQ(m.getNumberOfChoicePoints(), 0);
  m.pushState(&m);
  EXPECT_EQ(m.popState(), &m);
}

// Tries x from 0 to 9 under an objective on x. While the filter is active, nothing after the first
// solution improves on it, so one solution remains; with the filter off all ten appear.
TEST(SearchTest, ObjectiveFiltersCanBeSwitchedOffAndOn) {
  ZovManagerI m;
  TestIntVar x(&m, 0, 9);
  ZovKSRIntExpI* criteria[] = {&x};
  auto* objective = m.make<ZovKSRObjective>(&m, ZovKSRObjective::Simple, 1, 1, criteria, nullptr);
  ZovKSRIntVarI* vars[] = {&x};
  for (bool active : {true, false}) {
    ZovKSRGoalI* generate = ZovKSRGenerate(ZovMakeIntVarArray(&m, 1, vars));
    // The deactivation is the first part of the conjunction, so it is in force before the first
    // value is tried.
    ZovKSRGoalI* goal = active ? generate : ZovAnd(ZovDeactivateObjectiveFilter(&m), generate);
    ZovKSRSearch s(m.startNewSearch(goal));
    s.addObjectiveFilter(objective);
    std::int64_t n = 0;
    while (s.next()) ++n;
    s.end();
    EXPECT_EQ(n, active ? 1 : 10);  // the first value is already the minimum
  }
}

TEST(SearchTest, BestObjectiveIsACopyOfTheExternalBound) {
  ZovManagerI m;
  TestIntVar x(&m, 0, 9);
  ZovKSRIntExpI* criteria[] = {&x};
  auto* objective = m.make<ZovKSRObjective>(&m, ZovKSRObjective::Simple, 1, 1, criteria, nullptr);
  ZovKSRSearchI* s = m.startNewSearch(ZovGoalTrue(&m));
  // Before any bound is given the search has no best value, which shows as a count of zero.
  EXPECT_EQ(s->getBestObjective().getCount(), 0);
  ZovKSRObjectiveValue v;
  v.initForObjective(objective);
  v[0] = 7;
  s->updateBestObjective(v);
  ZovKSRObjectiveValue best = s->getBestObjective();
  ASSERT_EQ(best.getCount(), 1);
  EXPECT_EQ(best[0], 7);
  v[0] = 3;
  EXPECT_EQ(best[0], 7);  // a copy: it does not follow the value it was made from
  s->end();
}

}  // namespace
