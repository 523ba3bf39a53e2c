// The restore-solution goal: a stored solution applied inside a search, as a branch that fails when
// the stored values do not fit.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "kiv/solution.h"
#include "kiv/solution_manager.h"
#include "kiv/variables.h"
#include "test_support.h"

namespace {

// The stored value of one engine variable, standing for a modelling variable.
class EngineValueElement : public KivSolutionElementI {
public:
  EngineValueElement(KivGenAlloc* alloc, KivExtractableI* extractable, ZovKSRIntVarI* var, std::int64_t value)
      : KivSolutionElementI(alloc, extractable), var_(var), value_(value) {}
  void copyFrom(const KivSolutionElementI* other) override {
    value_ = static_cast<const EngineValueElement*>(other)->value_;
  }
  bool isEqual(const KivSolutionElementI* other) const override {
    return value_ == static_cast<const EngineValueElement*>(other)->value_;
  }
  KivSolutionElementI* makeClone(KivGenAlloc* alloc) const override {
    return new (alloc) EngineValueElement(alloc, extractable_, var_, value_);
  }
  void restore(KivAlgorithmI*) override {
    // Under the goal's freeze nothing propagates until every value is set.
    EXPECT_TRUE(var_->getManager()->getQueue()->isFrozen());
    var_->setValue(value_);
  }

private:
  ZovKSRIntVarI* var_;
  std::int64_t value_;
};

struct RestoreSolutionTest : ::testing::Test {
  KivEnv env;
  ~RestoreSolutionTest() override { env.end(); }
  KivGenAlloc* alloc() const { return env.getImpl()->getAllocator(); }
  // A solution of the values for the variables.
  KivSolutionI* solution(std::vector<ZovKSRIntVarI*> vars, std::vector<std::int64_t> values) {
    auto* s = new (alloc()) KivSolutionI(alloc(), "stored");
    for (std::size_t i = 0; i < vars.size(); ++i) {
      KivIntVar model(env, 0, 100);
      s->addElement(new (alloc()) EngineValueElement(alloc(), model.getImpl(), vars[i], values[i]));
    }
    return s;
  }
};

TEST_F(RestoreSolutionTest, RestoresAStoredSolutionInASearch) {
  KivCP cp(env);
  KivCPI* solver = cp.getImpl();
  if (solver->getSolutionManager() == nullptr) KivSolutionManagerI::InstallSolutionManager(solver, "CPSolution");
  ZovManagerI* m = solver->getManager();
  TestIntVar x(m, 0, 9), y(m, 0, 9);
  KivOwned<KivSolutionI> good(solution({&x, &y}, {3, 7}));
  KivOwned<KivSolutionI> outside(solution({&x, &y}, {4, 12}));

  ZovKSRGoalI* restore = ZovKSRRestoreSolution(solver, good.get());
  std::ostringstream os;
  os << *restore;
  EXPECT_EQ(os.str(), "Restoring solution (stored[ KivSolutionElement KivSolutionElement ]) ");

  // The branch of the value outside the domain fails; the other gives the stored values.
  ZovKSRIntVarI* vars[] = {&x, &y};
  ZovKSRGoalI* goal = ZovAnd(ZovOr(ZovKSRRestoreSolution(solver, outside.get()), restore),
                             ZovKSRGenerate(ZovMakeIntVarArray(m, 2, vars)));
  std::vector<std::vector<std::int64_t>> found;
  ZovKSRSearchI* search = m->startNewSearch(goal);
  while (search->next()) found.push_back({x.getValue(), y.getValue()});
  search->end();
  EXPECT_EQ(found, (std::vector<std::vector<std::int64_t>>{{3, 7}}));
  EXPECT_FALSE(m->getQueue()->isFrozen());
  EXPECT_FALSE(x.isFixed());
}

}  // namespace
