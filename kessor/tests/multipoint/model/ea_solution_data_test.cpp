/*
 * Checks what is stored for an evolutionary solution: a table from model objects to saved elements
 * with counters and flags, saved copies of variable domains, and partial solutions taken from a
 * solver. The first test follows ownership through cloning and deletion, using an element class
 * that counts its live instances. The second compares saved domains, index by index, with the
 * variables they were made from. The third stores a solution while one variable is still unfixed
 * and expects its range to be kept.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kiv/modelling.h"
#include "kiv/saved_vars.h"
#include "kiv/variables.h"
#include "multipoint/base/multipoint_test_support.h"
#include "zovp/multipoint/model/ea_objects.h"
#include "zovp/multipoint/model/ea_solution_data.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_handles.h"

namespace {

// A saved element holding a number; clones and deletions are counted.
class EaSolutionDataTestElement : public KivEASavedElementI {
public:
  // A clone gets the same alive pointer, so the counter covers originals and copies together. The
  // int it points to must outlive them.
  EaSolutionDataTestElement(KivGenAlloc* m, int value, int* alive) : KivEASavedElementI(m), value(value), alive(alive) {
    ++*alive;
  }
  ~EaSolutionDataTestElement() override { --*alive; }
  KivEASavedElementI* makeClone(KivGenAlloc* m, KivEAObjectI*) const override {
    return new (m) EaSolutionDataTestElement(m, value, alive);
  }
  void store(KivKSREASolverI*, KivEAObjectI*) override {}
  int value;
  int* alive;
};

class EaSolutionDataTestObject : public KivEAObjectI {
public:
  explicit EaSolutionDataTestObject(KivGenAlloc* m) : KivEAObjectI(m, nullptr) {}
  void accept(KivEAVisitorI*) override {}
};

TEST(MultipointEaSolutionDataTest, NewRecordsClonesAndRegistration) {
  MpEnv guard;
  KivGenAlloc* m = guard.alloc();
  int alive = 0;
  EaSolutionDataTestObject encoding(m), decoder(m);
  KivSolutionI* solution = KivKSREASolutionDataI::makeSolution(m);
  KivKSREASolutionDataI* data = KivKSREASolutionDataI::get(solution);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->unboundVarCount, 9007199254740991);
  EXPECT_EQ(data->boundVarCount + data->failCount + data->intronGeneCount + data->failingGeneCount +
                data->reducingGeneCount + data->referenceCount,
            0);
  EXPECT_FALSE(data->feasible || data->improving);
  EXPECT_EQ(data->crowdingDistance, 0.0);
  EXPECT_EQ(data->logSearchSpaceReduction, 0.0);

  data->addEmpty(&encoding);
  // find gives null for a registered object that has no element yet. The key is in the table all
  // the same, which is why adding it again throws.
  EXPECT_EQ(data->find(&encoding), nullptr);
  try {
    data->addEmpty(&encoding);
    ADD_FAILURE();
  } catch (const KivEASolutionConstants::AlreadyPresentException& e) {
    EXPECT_STREQ(e.getMessage(), "KivEASolutionDataI: AlreadyPresentException");
  }
  data->setSavedElement(&encoding, new (m) EaSolutionDataTestElement(m, 7, &alive));
  data->addEmpty(&decoder);
  data->failCount = 12;
  data->crowdingDistance = 2.5;
  data->unboundVarCount = 3;
  data->referenceCount = 4;
  data->feasible = true;

  KivSolutionI* clone = KivKSREASolutionDataI::cloneSolution(solution, m);
  KivKSREASolutionDataI* copy = KivKSREASolutionDataI::get(clone);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, data);
  EXPECT_EQ(copy->failCount, 12);
  EXPECT_EQ(copy->crowdingDistance, 2.5);
  EXPECT_EQ(copy->unboundVarCount, 3);
  EXPECT_TRUE(copy->feasible);
  // The original's count was set to 4, but the clone starts at 0: fail count, distance and the
  // feasible flag are copied, references are not.
  EXPECT_EQ(copy->referenceCount, 0);
  EXPECT_EQ(copy->solutionFactory, nullptr);
  auto* cloned = static_cast<EaSolutionDataTestElement*>(copy->find(&encoding));
  ASSERT_NE(cloned, nullptr);
  // The element is copied, not shared, so deleting one solution leaves the other's element alone.
  EXPECT_NE(cloned, data->find(&encoding));
  EXPECT_EQ(cloned->value, 7);
  EXPECT_EQ(copy->find(&decoder), nullptr);
  EXPECT_EQ(copy->getTable().getSize(), 2);
  EXPECT_EQ(alive, 2);
  // Another solution registers the same object without complaint.
  KivSolutionI* other = KivKSREASolutionDataI::makeSolution(m);
  KivKSREASolutionDataI::get(other)->addEmpty(&encoding);
  delete other;
  delete clone;
  // A solution deletes its saved elements with it: alive falls from 2 to 1 here and to 0 with the
  // original.
  EXPECT_EQ(alive, 1);
  delete solution;
  EXPECT_EQ(alive, 0);
}

// Each saved domain against the variable's own enumeration.
TEST(MultipointEaSolutionDataTest, SavedDomainsEnumerateTheInitialValues) {
  MpEnv guard;
  KivCP cp(guard.env);
  ZovManagerI* manager = cp.getImpl()->getManager();
  const std::int64_t listed[] = {-4, 1, 3, 7, 20};
  // The variables cover a plain range, a listed set, a 0-1 pair, a single value and a wide range
  // of 61001 values that then loses two.
  std::vector<ZovKSRIntVar> vars = {ZovKSRIntVar(manager, 2, 9), ZovKSRIntVar(manager, ZovIntValues{listed, 5}),
                                    ZovKSRIntVar(manager, 0, 1), ZovKSRIntVar(manager, 5, 5),
                                    ZovKSRIntVar(manager, -1000, 60000)};
  vars[4].removeValue(17);
  vars[4].removeValue(-3);
  std::vector<ZovKSRIntVarI*> impls;
  for (auto& v : vars) impls.push_back(v.getImpl());
  std::vector<KivEASavedIntVarDomainI*> domains(impls.size());
  KivEASavedIntVarDomainI::makeAll(cp.getImpl(), impls.data(), static_cast<std::int64_t>(impls.size()), domains.data());
  for (std::size_t k = 0; k < impls.size(); ++k) {
    ZovKSRIntVarI* v = impls[k];
    KivEASavedIntVarDomainI* d = domains[k];
    ASSERT_EQ(d->getSize(), v->getSize()) << k;
    EXPECT_EQ(d->getValue(0), v->getMin()) << k;
    EXPECT_EQ(d->getValue(d->getSize() - 1), v->getMax()) << k;
    std::int64_t value = v->getMin();
    // The first 3000 values are enough to pass both gaps of the wide variable: with -3 gone, index
    // 997 must give -2, and with 17 gone as well, index 1016 must give 18.
    const std::int64_t checked = std::min<std::int64_t>(d->getSize(), 3000);
    for (std::int64_t i = 0; i < checked; ++i, value = v->getNextValue(value)) ASSERT_EQ(d->getValue(i), value) << k;
  }
  EXPECT_EQ(domains[1]->getValue(3), 7);
  cp.end();
}

TEST(MultipointEaSolutionDataTest, PartialSolutionsKeepUnfixedVariablesAsRanges) {
  MpEnv guard;
  KivModel model(guard.env);
  KivIntVar x(guard.env, 3, 10, "x"), y(guard.env, 4, 4, "y");
  // The constraint holds for all values, since the sum is at least 3 + 4 = 7. It brings both
  // variables into the model without narrowing x, so the bounds below must still be 3 and 10.
  model.add(x + y >= 0);
  KivCP cp(guard.env);
  cp.getImpl()->extract(model.getImpl());
  KivSolution solution(guard.env);
  solution.add(x);
  solution.add(y);
  try {
    KivKSREASolutionDataI::storePartialSolution(solution.getImpl(), cp);
  } catch (const KivException& e) {
    FAIL() << e.getMessage();
  }
  // x was added before y, so it is the first element of the solution.
  auto* savedX = dynamic_cast<KivSavedNumVarI*>(solution.getImpl()->getFirst()->element);
  ASSERT_NE(savedX, nullptr);
  EXPECT_EQ(savedX->getMin(), cp.getMin(x));
  EXPECT_EQ(savedX->getMax(), cp.getMax(x));
  EXPECT_EQ(savedX->getMin(), 3);
  EXPECT_EQ(savedX->getMax(), 10);
  EXPECT_EQ(solution.getValue(y), 4);
  cp.end();
}

}  // namespace
