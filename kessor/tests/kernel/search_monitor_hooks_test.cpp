// The hooks a search tells its monitors of: a monitor that declares its hooks is told of those, a
// monitor that declares nothing (a user's subclass of a monitor that does, included) of every one;
// the counts are checked against an enumeration of the searched tree.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

#include "test_support.h"

namespace {

using Hook = ZovKSRSearchMonitorI::Hook;
constexpr int searchHooksCount = 14;
constexpr std::array<Hook, searchHooksCount> searchHooksAll = {ZovKSRSearchMonitorI::OnSolution,
                                                               ZovKSRSearchMonitorI::OnChoicePoint,
                                                               ZovKSRSearchMonitorI::OnBranch,
                                                               ZovKSRSearchMonitorI::OnFail,
                                                               ZovKSRSearchMonitorI::OnBacktrackEnd,
                                                               ZovKSRSearchMonitorI::OnRestart,
                                                               ZovKSRSearchMonitorI::OnGoalLoopStart,
                                                               ZovKSRSearchMonitorI::OnNext,
                                                               ZovKSRSearchMonitorI::OnSearchEnd,
                                                               ZovKSRSearchMonitorI::BeforeInitialPropagation,
                                                               ZovKSRSearchMonitorI::AfterInitialPropagation,
                                                               ZovKSRSearchMonitorI::OnChoicePointUndone,
                                                               ZovKSRSearchMonitorI::BeforeGoal,
                                                               ZovKSRSearchMonitorI::AfterGoal};
using HookCounts = std::array<std::int64_t, searchHooksCount>;

int hookIndex(Hook h) {
  for (int i = 0; i < searchHooksCount; ++i)
    if (searchHooksAll[i] == h) return i;
  return -1;
}

// Counts every hook it is told of, then runs the hook of the class it extends.
template <class Base>
struct Recording : Base {
  template <class... A>
  explicit Recording(A... a) : Base(a...) {}
  void onSolution() override {
    note(ZovKSRSearchMonitorI::OnSolution);
    Base::onSolution();
  }
  void onChoicePoint() override {
    note(ZovKSRSearchMonitorI::OnChoicePoint);
    Base::onChoicePoint();
  }
  void onBranch(int d) override {
    note(ZovKSRSearchMonitorI::OnBranch);
    Base::onBranch(d);
  }
  void onFail() override {
    note(ZovKSRSearchMonitorI::OnFail);
    Base::onFail();
  }
  void onBacktrackEnd() override {
    note(ZovKSRSearchMonitorI::OnBacktrackEnd);
    Base::onBacktrackEnd();
  }
  void onRestart() override {
    note(ZovKSRSearchMonitorI::OnRestart);
    Base::onRestart();
  }
  void onGoalLoopStart() override {
    note(ZovKSRSearchMonitorI::OnGoalLoopStart);
    Base::onGoalLoopStart();
  }
  void onNext(bool f) override {
    note(ZovKSRSearchMonitorI::OnNext);
    Base::onNext(f);
  }
  void onSearchEnd() override {
    note(ZovKSRSearchMonitorI::OnSearchEnd);
    Base::onSearchEnd();
  }
  void beforeInitialPropagation() override {
    note(ZovKSRSearchMonitorI::BeforeInitialPropagation);
    Base::beforeInitialPropagation();
  }
  void afterInitialPropagation() override {
    note(ZovKSRSearchMonitorI::AfterInitialPropagation);
    Base::afterInitialPropagation();
  }
  void onChoicePointUndone(void* s) override {
    note(ZovKSRSearchMonitorI::OnChoicePointUndone);
    Base::onChoicePointUndone(s);
  }
  void beforeGoal(ZovKSRGoalI* g) override {
    note(ZovKSRSearchMonitorI::BeforeGoal);
    Base::beforeGoal(g);
  }
  void afterGoal(ZovKSRGoalI* g) override {
    note(ZovKSRSearchMonitorI::AfterGoal);
    Base::afterGoal(g);
  }
  void note(Hook h) { ++counts[hookIndex(h)]; }
  HookCounts counts{};
};

// A monitor of the user's that declares nothing.
using PlainMonitor = Recording<ZovKSRSearchMonitorI>;

// A monitor that declares some hooks (and is told of those only, though it overrides all).
struct DeclaringMonitor : Recording<ZovKSRSearchMonitorI> {
  explicit DeclaringMonitor(std::uint32_t hooks) : hooks(hooks) {}
  std::uint32_t getHooks() const override { return hooks; }
  std::uint32_t hooks;
};

// Subclasses of the engine's limits, which declare their own hooks: the user's subclass is told of all.
using LimitSubclass = Recording<ZovSolverLimitI>;
struct PlainLimit : ZovKSRSearchLimitI {
  using ZovKSRSearchLimitI::ZovKSRSearchLimitI;
};
using LimitBaseSubclass = Recording<PlainLimit>;

// A full binary tree whose leaves fail when their path is 1 modulo 3.
struct FailingLeavesTree : ZovKSRGoalI {
  FailingLeavesTree(ZovManagerI* m, int depth, std::uint64_t path) : ZovKSRGoalI(m), depth(depth), path(path) {}
  ZovKSRGoalI* execute() override {
    if (depth == 0) {
      if (path % 3 == 1) manager_->fail();
      return nullptr;
    }
    return ZovOrWithLabel(manager_->make<FailingLeavesTree>(manager_, depth - 1, path * 2),
                          manager_->make<FailingLeavesTree>(manager_, depth - 1, path * 2 + 1), nullptr);
  }
  int depth;
  std::uint64_t path;
};

// What a monitor told of everything sees over `runs` enumerations of the tree (a restart between
// them), counted from the tree's leaves: every inner node is one or-choice with two branches, one
// choice point undone and one backtrack that ends in its right branch; every leaf is a solution or a
// failure, each followed by a backtrack; a goal runs at every node and every or-choice.
HookCounts expectedCounts(int depth, int runs) {
  std::int64_t leaves = std::int64_t{1} << depth, solutions = 0;
  for (std::int64_t p = 0; p < leaves; ++p) solutions += p % 3 != 1;
  std::int64_t inner = leaves - 1, failures = leaves - solutions, goals = (2 * leaves - 1) + inner;
  HookCounts c{};
  auto set = [&](Hook h, std::int64_t n) { c[hookIndex(h)] = n * runs; };
  set(ZovKSRSearchMonitorI::OnSolution, solutions);
  set(ZovKSRSearchMonitorI::OnChoicePoint, inner);
  set(ZovKSRSearchMonitorI::OnBranch, 2 * inner);
  set(ZovKSRSearchMonitorI::OnFail, leaves);
  set(ZovKSRSearchMonitorI::OnBacktrackEnd, inner);
  set(ZovKSRSearchMonitorI::OnGoalLoopStart, 1 + inner);
  set(ZovKSRSearchMonitorI::OnNext, solutions + 1);
  set(ZovKSRSearchMonitorI::BeforeInitialPropagation, 1);
  set(ZovKSRSearchMonitorI::AfterInitialPropagation, 1);
  set(ZovKSRSearchMonitorI::OnChoicePointUndone, inner);
  set(ZovKSRSearchMonitorI::BeforeGoal, goals);
  set(ZovKSRSearchMonitorI::AfterGoal, goals - failures);
  c[hookIndex(ZovKSRSearchMonitorI::OnRestart)] = runs - 1;
  c[hookIndex(ZovKSRSearchMonitorI::OnSearchEnd)] = 1;
  return c;
}

HookCounts masked(const HookCounts& all, std::uint32_t hooks) {
  HookCounts c{};
  for (int i = 0; i < searchHooksCount; ++i) c[i] = (hooks & searchHooksAll[i]) ? all[i] : 0;
  return c;
}

TEST(SearchMonitorHooksTest, EveryMonitorIsToldOfTheHooksItUses) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const std::uint32_t declaredSets[] = {
      0u,
      ZovKSRSearchMonitorI::BeforeGoal,
      ZovKSRSearchMonitorI::AfterGoal | ZovKSRSearchMonitorI::OnFail,
      ZovKSRSearchMonitorI::OnChoicePoint | ZovKSRSearchMonitorI::OnBranch | ZovKSRSearchMonitorI::OnSolution,
      ZovKSRSearchMonitorI::OnNext | ZovKSRSearchMonitorI::OnRestart | ZovKSRSearchMonitorI::OnSearchEnd |
          ZovKSRSearchMonitorI::BeforeInitialPropagation | ZovKSRSearchMonitorI::AfterInitialPropagation,
      ZovKSRSearchMonitorI::OnBacktrackEnd | ZovKSRSearchMonitorI::OnChoicePointUndone |
          ZovKSRSearchMonitorI::OnGoalLoopStart,
      ZovKSRSearchMonitorI::AllHooks};
  for (int depth : {0, 1, 4, 7}) {
    for (std::uint32_t declared : declaredSets) {
      ZovManagerI m;
      // Alone, or behind and before monitors of the other kinds: the list's order does not matter.
      for (int alone = 0; alone < 2; ++alone) {
        ZovKSRSearchI* s = m.startNewSearch(m.make<FailingLeavesTree>(&m, depth, 0));
        auto* declaring = m.make<DeclaringMonitor>(declared);
        PlainMonitor* plain = nullptr;
        LimitSubclass* limit = nullptr;
        LimitBaseSubclass* limitBase = nullptr;
        if (alone) {
          s->addMonitor(declaring);
        } else {
          plain = m.make<PlainMonitor>();
          limit = m.make<LimitSubclass>(&m, inf, ZovIntMax, ZovIntMax, ZovIntMax, ZovIntMax, inf);
          limitBase = m.make<LimitBaseSubclass>(&m);
          s->addMonitor(plain);
          s->addMonitor(declaring);
          s->addMonitor(limit);
          s->addMonitor(limitBase);
        }
        for (int run = 0; run < 2; ++run) {
          if (run) s->restart();
          while (s->next()) {
          }
        }
        s->end();
        HookCounts all = expectedCounts(depth, 2);
        EXPECT_EQ(declaring->counts, masked(all, declared)) << depth << " " << declared << " " << alone;
        if (alone) continue;
        EXPECT_EQ(plain->counts, all) << depth << " " << declared;
        EXPECT_EQ(limit->counts, all) << depth << " " << declared;
        EXPECT_EQ(limitBase->counts, all) << depth << " " << declared;
      }
    }
  }
}

// A monitor that stands more than once in a list is told once of a hook it declares repeat-free
// where no other monitor uses that hook between its places, and at each place otherwise; hooks not
// declared repeat-free reach it at each place.
TEST(SearchMonitorHooksTest, AMonitorTwiceInARowIsToldOnceOfItsRepeatFreeHooks) {
  struct RepeatFreeMonitor : DeclaringMonitor {
    RepeatFreeMonitor(std::uint32_t hooks, std::uint32_t repeatFree)
        : DeclaringMonitor(hooks), repeatFree(repeatFree) {}
    std::uint32_t getRepeatFreeHooks() const override { return repeatFree; }
    std::uint32_t repeatFree;
  };
  constexpr std::uint32_t cp = ZovKSRSearchMonitorI::OnChoicePoint, bt = ZovKSRSearchMonitorI::OnBacktrackEnd,
                          ag = ZovKSRSearchMonitorI::AfterGoal, so = ZovKSRSearchMonitorI::OnSolution,
                          br = ZovKSRSearchMonitorI::OnBranch;
  struct Case {
    const char* name;
    std::uint32_t repeatFree;
    // The list: 'A' the repeat-free monitor, 'B' a monitor using `between`.
    const char* order;
    std::uint32_t between;
    // The number of calls A gets per event of each of its hooks cp, bt, ag, so, br.
    std::array<int, 5> expected;
  };
  const Case cases[] = {
      {"twice in a row", cp | bt | ag | so, "AA", 0, {1, 1, 1, 1, 2}},
      {"three times in a row", cp | bt | ag | so, "AAA", 0, {1, 1, 1, 1, 3}},
      {"none repeat-free", 0, "AA", 0, {2, 2, 2, 2, 2}},
      {"a user of some between", cp | bt | ag | so, "ABA", cp | so, {2, 1, 1, 2, 2}},
      {"a user of none between", cp | bt | ag | so, "ABA", br, {1, 1, 1, 1, 2}},
      {"a user between the first two only", cp | bt | ag | so, "ABAA", bt, {1, 2, 1, 1, 3}},
      {"a user after both", cp | bt | ag | so, "AAB", cp | bt | ag | so, {1, 1, 1, 1, 2}},
      {"a user before both", cp | bt | ag | so, "BAA", cp | bt | ag | so, {1, 1, 1, 1, 2}},
      {"apart twice", cp | bt | ag | so, "ABABA", cp, {3, 1, 1, 1, 3}},
  };
  const std::uint32_t hooks = cp | bt | ag | so | br;
  const std::uint32_t perEvent[] = {cp, bt, ag, so, br};
  for (const Case& c : cases) {
    for (int depth : {1, 4, 6}) {
      ZovManagerI m;
      ZovKSRSearchI* s = m.startNewSearch(m.make<FailingLeavesTree>(&m, depth, 0));
      auto* a = m.make<RepeatFreeMonitor>(hooks, c.repeatFree);
      auto* b = m.make<DeclaringMonitor>(c.between);
      for (const char* p = c.order; *p; ++p) s->addMonitor(*p == 'A' ? static_cast<ZovKSRSearchMonitorI*>(a) : b);
      while (s->next()) {
      }
      s->end();
      const HookCounts all = expectedCounts(depth, 1);
      for (int k = 0; k < 5; ++k) {
        const int i = hookIndex(static_cast<Hook>(perEvent[k]));
        EXPECT_EQ(a->counts[i], c.expected[k] * all[i]) << c.name << " depth " << depth << " hook " << k;
      }
    }
  }
}

// A monitor added inside the search goes on backtrack, with its hooks: after the search leaves the
// branch that added it, no event reaches it, and a search that had no monitor using a hook has none
// again.
TEST(SearchMonitorHooksTest, AMonitorAddedInABranchHearsOnlyThatBranch) {
  struct AddMonitor : ZovKSRGoalI {
    AddMonitor(ZovManagerI* m, ZovKSRSearchMonitorI* monitor, ZovKSRGoalI* then)
        : ZovKSRGoalI(m), monitor(monitor), then(then) {}
    ZovKSRGoalI* execute() override {
      manager_->getCurrentSearch()->addMonitor(monitor);
      return then;
    }
    ZovKSRSearchMonitorI* monitor;
    ZovKSRGoalI* then;
  };
  for (int depth : {1, 3, 6}) {
    for (bool withPlain : {false, true}) {
      ZovManagerI m;
      auto* branchOnly = m.make<DeclaringMonitor>(ZovKSRSearchMonitorI::OnBranch | ZovKSRSearchMonitorI::BeforeGoal);
      auto* plain = m.make<PlainMonitor>();
      // The root's left branch adds the monitor, then searches a tree of depth - 1; the right branch
      // searches the same tree without it.
      auto* tree = ZovOrWithLabel(m.make<AddMonitor>(&m, branchOnly, m.make<FailingLeavesTree>(&m, depth - 1, 0)),
                                  m.make<FailingLeavesTree>(&m, depth - 1, 0), nullptr);
      ZovKSRSearchI* s = m.startNewSearch(tree);
      if (withPlain) s->addMonitor(plain);
      while (s->next()) {
      }
      s->end();
      HookCounts sub = expectedCounts(depth - 1, 1);
      HookCounts seen = branchOnly->counts;
      EXPECT_EQ(seen[hookIndex(ZovKSRSearchMonitorI::OnBranch)], sub[hookIndex(ZovKSRSearchMonitorI::OnBranch)])
          << depth;
      EXPECT_EQ(seen[hookIndex(ZovKSRSearchMonitorI::BeforeGoal)], sub[hookIndex(ZovKSRSearchMonitorI::BeforeGoal)])
          << depth;
      std::int64_t others = 0;
      for (int i = 0; i < searchHooksCount; ++i)
        if (!(branchOnly->hooks & searchHooksAll[i])) others += seen[i];
      EXPECT_EQ(others, 0) << depth;
      if (withPlain) {
        // The whole tree: the root's or-choice, the adding goal and both subtrees.
        HookCounts whole = expectedCounts(depth - 1, 1);
        EXPECT_EQ(plain->counts[hookIndex(ZovKSRSearchMonitorI::OnBranch)],
                  2 + 2 * whole[hookIndex(ZovKSRSearchMonitorI::OnBranch)])
            << depth;
      }
    }
  }
}

// A monitor added while the search tells its monitors of a hook hears that same event when it uses
// the hook, wherever the monitor that adds it stands in the list and whoever else uses the hook.
TEST(SearchMonitorHooksTest, AMonitorAddedWhileAHookIsToldHearsThatEvent) {
  struct AddingMonitor : DeclaringMonitor {
    AddingMonitor(ZovManagerI* m, std::uint32_t hooks, ZovKSRSearchMonitorI* added)
        : DeclaringMonitor(hooks), manager(m), added(added) {}
    void beforeGoal(ZovKSRGoalI* g) override {
      DeclaringMonitor::beforeGoal(g);
      if (!added) return;
      ZovKSRSearchMonitorI* a = added;
      added = nullptr;
      manager->getCurrentSearch()->addMonitor(a);
    }
    ZovManagerI* manager;
    ZovKSRSearchMonitorI* added;
  };
  constexpr Hook bg = ZovKSRSearchMonitorI::BeforeGoal, br = ZovKSRSearchMonitorI::OnBranch;
  struct Case {
    const char* name;
    // 'A' the monitor that adds, 'B' another one using `other`.
    const char* order;
    std::uint32_t other;
  };
  const Case cases[] = {
      {"alone", "A", 0},
      {"before a user of the hook", "AB", bg},
      {"after a user of the hook", "BA", bg},
      {"before a user of another hook", "AB", br},
      {"between users of the hook", "BAB", bg},
  };
  for (const Case& c : cases) {
    for (int depth : {0, 3, 5}) {
      ZovManagerI m;
      ZovKSRSearchI* s = m.startNewSearch(m.make<FailingLeavesTree>(&m, depth, 0));
      auto* added = m.make<DeclaringMonitor>(std::uint32_t{bg} | br);
      auto* adding = m.make<AddingMonitor>(&m, bg, added);
      auto* other = m.make<DeclaringMonitor>(c.other);
      for (const char* p = c.order; *p; ++p)
        s->addMonitor(*p == 'A' ? static_cast<ZovKSRSearchMonitorI*>(adding) : other);
      while (s->next()) {
      }
      s->end();
      const HookCounts all = expectedCounts(depth, 1);
      EXPECT_EQ(adding->counts[hookIndex(bg)], all[hookIndex(bg)]) << c.name << " depth " << depth;
      EXPECT_EQ(added->counts[hookIndex(bg)], all[hookIndex(bg)]) << c.name << " depth " << depth;
      EXPECT_EQ(added->counts[hookIndex(br)], all[hookIndex(br)]) << c.name << " depth " << depth;
    }
  }
}

}  // namespace
