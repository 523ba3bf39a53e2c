// The small services of the search: allocator handles of arrays and allocator objects, the size of
// an empty engine array handle, the all-fixed test of a variable array, the comparison of objective
// values, and the destroy action undone with the search.
#include <gtest/gtest.h>

#include <vector>

#include "../solver/search_support.h"
#include "kiv/array.h"
#include "kiv/variables.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/objective.h"
#include "zovp/search/search_services.h"

namespace {

TEST(SearchServices, MemoryManagersOfAnArrayAndOfAnAllocatorObject) {
  KivEnv env;
  KivIntVarArray vars(env, 3, 0, 4);
  KivMemoryManager m = ZovMakeArrayMemoryManager(vars.getImpl());
  EXPECT_EQ(m.getImpl(), vars.getImpl()->getMemoryManagerImpl());
  EXPECT_EQ(m.getEnv(), env.getImpl());
  EXPECT_EQ(ZovMakePersistentMemoryManager(vars.getImpl()), m);
  vars.end();
  env.end();
}

TEST(SearchServices, ArraySizesAndTheAllFixedTest) {
  KivEnv env;
  KivCP cp(env);
  ZovManagerI* manager = cp.getImpl()->getManager();
  EXPECT_EQ(ZovKSRIntVarArray().getSize(), 0);
  EXPECT_EQ(ZovKSRIntArray().getSize(), 0);
  EXPECT_TRUE(ZovKSRIntVarArray().allFixed());
  ZovKSRIntVarArray vars(manager, 3, 0, 2);
  EXPECT_EQ(vars.getSize(), 3);
  // Fixed in an order other than the array's: only the last one fixed completes it.
  const int order[] = {2, 0, 1};
  for (int k = 0; k < 3; ++k) {
    EXPECT_FALSE(vars.allFixed());
    static_cast<ZovKSRIntVarI*>(vars[order[k]])->setValue(order[k]);
  }
  EXPECT_TRUE(vars.allFixed());
  cp.end();
  env.end();
}

TEST(SearchServices, ObjectiveValuesCompareByValueThenCriterionByCriterion) {
  KivEnv env;
  KivCP cp(env);
  ZovManagerI* manager = cp.getImpl()->getManager();
  ZovKSRIntVarArray criteria(manager, 3, 0, 9);
  struct Case {
    std::vector<double> a, b;
    bool above;
  };
  const Case cases[] = {
      {{3}, {2}, true},
      {{2}, {3}, false},
      {{2}, {2}, false},
      {{1, 9}, {1, 8}, true},
      {{1, 8}, {1, 9}, false},
      {{2, 0}, {1, 9}, true},
      {{1, 5, 5}, {1, 5, 5}, false},
      {{0, 9, 9}, {1, 0, 0}, false},
      {{1, 0, 1}, {1, 0, 0}, true},
  };
  for (const Case& c : cases) {
    const auto n = static_cast<std::int64_t>(c.a.size());
    ZovKSRObjective objective(manager, n == 1 ? ZovKSRObjective::Simple : ZovKSRObjective::StaticLex, 1, n,
                              criteria.getImpl(), nullptr);
    ZovKSRObjectiveValue a, b;
    a.initForObjective(&objective);
    b.initForObjective(&objective);
    for (std::int64_t i = 0; i < n; ++i) {
      a[i] = c.a[static_cast<std::size_t>(i)];
      b[i] = c.b[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(ZovKSRObjectiveValue::isAbove(a, b), c.above) << a << " / " << b;
  }
  cp.end();
  env.end();
}

// Counts its destructions.
struct SearchServicesTracked {
  explicit SearchServicesTracked(int* destroyed) : destroyed_(destroyed) {}
  ~SearchServicesTracked() { ++*destroyed_; }
  int* destroyed_;
};

// Pushes a destroy action, then fails or succeeds.
class DestroyGoal final : public KivKSRGoalI {
public:
  DestroyGoal(KivEnvI* env, KivCPI* solver, int* destroyed, bool fail)
      : KivKSRGoalI(env), solver_(solver), destroyed_(destroyed), fail_(fail) {}
  ZovKSRGoalI* makeEngineGoal(ZovManagerI* manager) const override {
    return manager->make<Push>(manager, solver_, destroyed_, fail_);
  }

private:
  class Push final : public ZovKSRGoalI {
  public:
    Push(ZovManagerI* manager, KivCPI* solver, int* destroyed, bool fail)
        : ZovKSRGoalI(manager), solver_(solver), destroyed_(destroyed), fail_(fail) {}
    ZovKSRGoalI* execute() override {
      solver_->addDestroyAction(new SearchServicesTracked(destroyed_));
      if (fail_) manager_->fail();
      return nullptr;
    }

  private:
    KivCPI* solver_;
    int* destroyed_;
    bool fail_;
  };
  KivCPI* solver_;
  int* destroyed_;
  bool fail_;
};

TEST(SearchServices, TheDestroyActionDestroysItsObjectWhenTheSearchBacktracks) {
  for (bool fail : {true, false}) {
    SCOPED_TRACE(fail);
    LaSolver h;
    h.free(1, 0, 2);
    h.install();
    int destroyed = 0;
    h.cp.startNewSearch(new (h.env.getImpl()) DestroyGoal(h.env.getImpl(), h.solver, &destroyed, fail));
    EXPECT_EQ(h.cp.next(), !fail);
    // A failure backtracks over the action at once; a solution keeps the object until the search ends.
    EXPECT_EQ(destroyed, fail ? 1 : 0);
    // Looking for another solution backtracks over it.
    if (!fail) {
      EXPECT_FALSE(h.cp.next());
    }
    EXPECT_EQ(destroyed, 1);
    h.cp.endSearch();
  }
}

}  // namespace
