// What storing a solution reads from the solver object, and MIP starts kept with its problem.
#include <gtest/gtest.h>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "kiv/solution.h"
#include "kiv/solution_manager.h"
#include "lpmip_test_support.h"
#include "problem.h"

namespace {

class SorvoSolutionOpsTest : public SorvoEnvTest {
protected:
  // max 3x + 2y + z with x + y + z <= 4, integers in 0..3.
  void build() {
    x = KivIntVar(env_, 0, 3, "x");
    y = KivIntVar(env_, 0, 3, "y");
    z = KivIntVar(env_, 0, 3, "z");
    objective = KivMaximize(env_, 3 * x + 2 * y + z);
    model = KivModel(env_);
    model.add(x + y + z <= 4);
    model.add(objective);
  }

  KivIntVar x, y, z;
  KivObjective objective;
  KivModel model;
};

TEST_F(SorvoSolutionOpsTest, MipStartsAreNumberedNamedReadBackAndDeleted) {
  build();
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  EXPECT_EQ(s->addMIPStart(vars<KivIntVar>({x, z}), numbers({3, 1}), 2, "first"), 0);
  EXPECT_EQ(s->addMIPStart(vars<KivIntVar>({y}), numbers({1})), 1);
  EXPECT_EQ(s->addMIPStart(vars<KivIntVar>({x, y, z}), numbers({0, 0, 0})), 2);
  EXPECT_EQ(s->getNMIPStarts(), 3);
  EXPECT_EQ(s->getMIPStartIndex("first"), 0);
  EXPECT_STREQ(s->getMIPStartName(1), "m2");
  EXPECT_THROW(s->getMIPStartIndex("none"), KivSorvo::Exception);

  // Only x and z are set by the first start.
  KivNumArray values(env_, 0);
  KivIntArray flags(env_, 0);
  EXPECT_EQ(s->getMIPStart(0, vars<KivIntVar>({x, y, z}), values, flags), 2);
  ASSERT_EQ(values.getSize(), 3);
  EXPECT_EQ(values[0], 3.0);
  EXPECT_EQ(values[1], 0.0);
  EXPECT_EQ(values[2], 1.0);
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 0);
  EXPECT_EQ(flags[2], 1);
  EXPECT_EQ(s->getMIPStart(0, KivExtractableArray(), values, flags), 2);

  // A change keeps the effort level unless one is given.
  s->changeMIPStart(0, vars<KivIntVar>({y}), numbers({2}));
  EXPECT_EQ(s->getMIPStart(0, vars<KivIntVar>({x, y}), values, flags), 2);
  EXPECT_EQ(values[1], 2.0);
  EXPECT_EQ(flags[0], 0);
  s->changeMIPStart(0, vars<KivIntVar>({y}), numbers({2}), 5);
  EXPECT_EQ(s->getMIPStart(0, KivExtractableArray(), values, flags), 5);

  // Deleting from 1 onwards stops at the last start.
  s->deleteMIPStarts(1, 100);
  EXPECT_EQ(s->getNMIPStarts(), 1);

  // A variable the solver object does not hold is refused before the library sees the start.
  KivIntVar outside(env_, 0, 1, "outside");
  EXPECT_THROW(s->addMIPStart(vars<KivIntVar>({outside}), numbers({1})), KivAlgorithm::NotExtractedException);
  EXPECT_EQ(s->getNMIPStarts(), 1);

  // The starts are hints: the optimum is the same.
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 3 * 3 + 2 * 1, 1e-9);
  values.end();
  flags.end();
}

TEST_F(SorvoSolutionOpsTest, StoringASolutionReadsTheSolverObjectsValues) {
  build();
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvo second(env_);
  // One add-on of each class whatever the number of solver objects.
  KivPlugInRegistry* registry = env_.getImpl()->getPlugInRegistry();
  KivInt addOns = 0;
  for (KivPlugInAddon* a = registry->getAddOns(KivSorvoI::SolutionManagerName); a != nullptr; a = a->getNextAddOn())
    ++addOns;
  EXPECT_EQ(addOns, 2);

  ASSERT_TRUE(sorvo.solve());
  KivIntVar outside(env_, 0, 9, "outside");
  KivSolution solution(env_);
  solution.add(x);
  solution.add(z);
  solution.add(outside);
  solution.add(objective);
  solution.getSavedNumVar(outside)->setValue(static_cast<KivInt>(7));
  solution.store(sorvo.getImpl());
  EXPECT_EQ(solution.getIntValue(x), 3);
  EXPECT_EQ(solution.getIntValue(z), 0);
  EXPECT_NEAR(solution.getObjectiveValue(objective), 11.0, 1e-9);
  // An element the solver object did not extract keeps its value unless its store bit is set.
  EXPECT_EQ(solution.getIntValue(outside), 7);
  EXPECT_THROW(solution.restore(sorvo.getImpl()), KivSolution::OperationNotSupportedException);
  EXPECT_THROW(solution.isFeasible(sorvo.getImpl()), KivSolution::OperationNotSupportedException);
  KivSolutionManagerI* manager = sorvo.getImpl()->getSolutionManager();
  manager->setStoreUnextracted(KivNumVarI::GetTypeIndex());
  EXPECT_THROW(solution.store(sorvo.getImpl()), KivAlgorithm::NotExtractedException);
  solution.end();
  second.end();
}

// An LP: max x + y with x + y <= 4, x - y <= 2 (rows r1, r2), x, y in 0..10.
TEST_F(SorvoSolutionOpsTest, BasesAndStartsReachTheLibraryWithTheirDefaults) {
  KivNumVar a(env_, 0.0, 10.0, "a");
  KivNumVar b(env_, 0.0, 10.0, "b");
  KivRange r1 = a + b <= 4.0;
  KivRange r2 = a - b <= 2.0;
  KivModel lp(env_);
  lp.add(r1);
  lp.add(r2);
  lp.add(KivMaximize(env_, a + b));
  KivSorvo sorvo(env_);
  sorvo.extract(lp);
  KivSorvoI* s = sorvo.getImpl();
  SVOPROB svoLp = s->getSorvoProblem();
  KivExtractableArray columns(env_, 0);
  columns.add(a);
  columns.add(b);
  KivExtractableArray rows(env_, 0);
  rows.add(r1);
  rows.add(r2);
  KivExtractableArray none(env_, 0);
  KivNumArray empty;

  // Before any solve: no basis to start from, so all rows 1 and columns 0 except those given.
  KivIntArray columnStatuses(env_, 0);
  columnStatuses.add(1);
  columnStatuses.add(0);
  KivIntArray rowStatuses(env_, 0);
  s->setBasis(columnStatuses, columns, rowStatuses, none);
  EXPECT_EQ(svoLp->startCstat, (std::vector<int>{1, 0}));
  EXPECT_EQ(svoLp->startRstat, (std::vector<int>{1, 1}));

  // A primal start before any solve: the given values, 0 elsewhere; no duals.
  KivExtractableArray first(env_, 0);
  first.add(a);
  s->setStart(numbers({3.0}), empty, first, empty, empty, none);
  EXPECT_EQ(svoLp->startX, (std::vector<double>{3.0, 0.0}));
  EXPECT_TRUE(svoLp->startPi.empty());
  // A full start before any solve: columns without a value start at 1.
  s->setStart(numbers({3.0}), empty, first, numbers({0.5, 0.25}), empty, rows);
  EXPECT_EQ(svoLp->startX, (std::vector<double>{3.0, 1.0}));
  EXPECT_EQ(svoLp->startSlack, (std::vector<double>{0.5, 0.25}));
  // A dual start passes only duals (and reduced costs when given).
  s->setStart(empty, empty, none, empty, numbers({1.0, 0.0}), rows);
  EXPECT_TRUE(svoLp->startX.empty());
  EXPECT_EQ(svoLp->startPi, (std::vector<double>{1.0, 0.0}));

  // The hints change no result; after the solve the library's basis is the starting one.
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 4.0, 1e-9);
  s->setBasis(columnStatuses, none, rowStatuses, none);
  KivIntArray current(env_, 0);
  s->getBasisStatuses(current, columns);
  EXPECT_EQ(svoLp->startCstat, (std::vector<int>{static_cast<int>(current[0]), static_cast<int>(current[1])}));
  current.end();
  columnStatuses.end();
  rowStatuses.end();
}

}  // namespace
