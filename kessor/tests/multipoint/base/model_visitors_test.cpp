#include <gtest/gtest.h>

#include <vector>

#include "multipoint/base/multipoint_test_support.h"
#include "zovp/multipoint/base/visitors.h"

namespace {

// Answers needsMore from a script (false once it runs out) and keeps what it is given.
template <class T>
struct ModelVisitorsTestDriver : KivKSRAnyVisitorDriver {
  explicit ModelVisitorsTestDriver(std::vector<bool> answers) : answers(std::move(answers)) {}
  bool apply(void* element, void*, void*) override {
    seen.push_back(*static_cast<T*>(element));
    return true;
  }
  bool needsMore() override {
    std::size_t i = asks++;
    return i < answers.size() && answers[i];
  }
  std::vector<bool> answers;
  std::size_t asks = 0;
  std::vector<T> seen;
};

TEST(MultipointModelVisitorsTest, DriversDecideHowManyElementsTheyReceive) {
  MpEnv guard;
  KivIntArray values(guard.env, 10);
  for (KivInt i = 0; i < 10; ++i) values[i] = 100 + i;
  struct Row {
    std::vector<bool> answers;
    std::vector<KivInt> expected;
    std::size_t asks;
  } rows[] = {{{true, true, false}, {100, 101}, 3},
              {{false}, {}, 1},
              {std::vector<bool>(10, true), {100, 101, 102, 103, 104, 105, 106, 107, 108, 109}, 10}};
  for (const Row& r : rows) {
    ModelVisitorsTestDriver<KivInt> driver(r.answers);
    KivKSRDefaultModelIntArrayVisitor.visit(&driver, values);
    EXPECT_EQ(driver.seen, r.expected);
    EXPECT_EQ(driver.asks, r.asks);
  }
  // An empty array (and an empty handle) never asks the driver.
  KivIntArray empty(guard.env, 0);
  ModelVisitorsTestDriver<KivInt> idle({true});
  KivKSRDefaultModelIntArrayVisitor.visit(&idle, empty);
  KivKSRDefaultModelIntArrayVisitor.visit(&idle, KivIntArray());
  EXPECT_EQ(idle.asks, 0u);

  KivNumArray numbers(guard.env, 3);
  numbers[0] = 0.5;
  numbers[2] = -1.5;
  ModelVisitorsTestDriver<KivNum> numberDriver(std::vector<bool>(3, true));
  KivKSRDefaultModelNumArrayVisitor.visit(&numberDriver, numbers);
  EXPECT_EQ(numberDriver.seen, (std::vector<KivNum>{0.5, 0.0, -1.5}));
}

TEST(MultipointModelVisitorsTest, VariableArraysOfferHandleCopiesInOrder) {
  MpEnv guard;
  KivIntVarArray ints(guard.env, 4, 0, 9);
  ModelVisitorsTestDriver<KivIntVar> intDriver(std::vector<bool>(4, true));
  KivKSRDefaultModelIntVarArrayVisitor.visit(&intDriver, ints);
  ASSERT_EQ(intDriver.seen.size(), 4u);
  for (KivInt i = 0; i < 4; ++i) EXPECT_EQ(intDriver.seen[static_cast<std::size_t>(i)].getImpl(), ints[i].getImpl());

  KivNumVarArray nums(guard.env, 2, 0.0, 1.0);
  ModelVisitorsTestDriver<KivNumVar> numDriver({true, true});
  KivKSRDefaultModelNumVarArrayVisitor.visit(&numDriver, nums);
  ASSERT_EQ(numDriver.seen.size(), 2u);
  EXPECT_EQ(numDriver.seen[1].getImpl(), nums[1].getImpl());

  KivBoolVarArray bools(guard.env, 1);
  KivBoolVar flag(guard.env);
  bools.addPointer(flag.getImpl());
  ModelVisitorsTestDriver<KivBoolVar> boolDriver({true, true});
  KivKSRDefaultModelBoolVarArrayVisitor.visit(&boolDriver, bools);
  ASSERT_EQ(boolDriver.seen.size(), 2u);
  EXPECT_EQ(boolDriver.seen[0].getImpl(), nullptr);
  EXPECT_EQ(boolDriver.seen[1].getImpl(), flag.getImpl());
}

TEST(MultipointModelVisitorsTest, TypedVisitorsHaveNeitherWalkNorClone) {
  MpCountingAlloc m;
  auto* typed = new (&m) KivKSRVisitorI<KivInt, KivIntArray>(&m);
  EXPECT_STREQ(typed->getClassName(), "KivKSRVisitorI<KivObject,KivCollection>");
  EXPECT_STREQ(KivKSRDefaultModelIntArrayVisitor.getClassName(), "KivKSRDefaultVisitorI<KivObject,KivContainer>");
  EXPECT_EQ(KivKSRDefaultModelIntArrayVisitor.getParentTypeInfo(), typed->getTypeInfo());
  ModelVisitorsTestDriver<KivInt> driver({true});
  KivIntArray none;
  try {
    typed->visit(&driver, none);
    FAIL();
  } catch (const KivKSRUndefinedVisitorException& e) {
    EXPECT_STREQ(e.getMessage(), "Undefined visitor, use the KIVVISITORi macros to define one");
  }
  EXPECT_EQ(driver.asks, 0u);
  EXPECT_THROW(typed->makeClone(&m), KivKSRCloneMethodNotImplementedException);
  delete typed;
  EXPECT_EQ(m.held, 0);
}

}  // namespace
