// Foralls and sums over generators extracted instance by instance through the model evaluator's
// iteration, checked against the same model written out.
#include <gtest/gtest.h>

#include "forall_transport.h"

namespace {

// The same transportation model with every row written out.
KivNum expandedOptimum(KivInt plants, KivInt markets) {
  KivEnv env;
  KivModel model(env);
  std::vector<KivNumVar> x;
  for (KivInt k = 0; k < plants * markets; ++k) x.emplace_back(env, 0.0, KivInfinity);
  KivNumExprArg cost = KivNumExpr(env, 0.0);
  for (KivInt p = 0; p < plants; ++p) {
    KivNumExprArg supply = KivNumExpr(env, 0.0);
    for (KivInt m = 0; m < markets; ++m) {
      supply = supply + x[static_cast<std::size_t>(p * markets + m)];
      cost = cost + lpmip_test::ForallTransport::unitCost(p, m) * x[static_cast<std::size_t>(p * markets + m)];
    }
    model.add(supply <= lpmip_test::ForallTransport::supplyOf(plants, markets));
  }
  for (KivInt m = 0; m < markets; ++m) {
    KivNumExprArg demand = KivNumExpr(env, 0.0);
    for (KivInt p = 0; p < plants; ++p) demand = demand + x[static_cast<std::size_t>(p * markets + m)];
    model.add(demand >= lpmip_test::ForallTransport::demandOf(plants, markets));
  }
  model.add(KivMinimize(env, cost));
  KivSorvo sorvo(env);
  sorvo.extract(model);
  EXPECT_TRUE(sorvo.solve());
  KivNum value = sorvo.getObjValue();
  env.end();
  return value;
}

class SorvoForallTest : public ::testing::Test {
protected:
  void TearDown() override { env_.end(); }
  KivEnv env_;
};

TEST_F(SorvoForallTest, ForallRowsAreOwnedByNumberedRangesAndSolveAsTheExpandedModel) {
  lpmip_test::ForallTransport t(env_, 3, 4);
  KivSorvo sorvo(env_);
  KivSorvoI* s = sorvo.getImpl();
  KivAdvModelEvaluatorI* evaluator = t.prepare(s);
  ASSERT_NE(evaluator, nullptr);
  sorvo.extract(t.model);
  EXPECT_EQ(s->getNrows(), 7);
  EXPECT_EQ(s->getNNZs(), 24);
  // The rows belong to forall ranges 0, 1, 2 of the supply forall, its generated objects.
  KivLPExtractorManager* manager = s->getManager();
  ASSERT_EQ(manager->getGeneratedCount(t.supply->getId()), 3);
  for (KivInt k = 0; k < 3; ++k) {
    auto* handle = static_cast<KivForAllRangeI*>(manager->getGeneratedAt(t.supply->getId(), k));
    ASSERT_TRUE(handle->isType(KivForAllRangeI::GetTypeInfo()));
    EXPECT_EQ(handle->getIndex(), k);
    EXPECT_EQ(handle->getOwner(), t.supply);
    EXPECT_NEAR(s->getRowUpperBound(handle), 40.0, 1e-12);
  }
  EXPECT_TRUE(evaluator->getOpenIterators().empty());
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), expandedOptimum(3, 4), 1e-6);

  // A forall range's bound reaches its row: plant 0 may ship nothing.
  auto* first = static_cast<KivForAllRangeI*>(manager->getGeneratedAt(t.supply->getId(), 0));
  first->setUB(0.0);
  ASSERT_TRUE(sorvo.solve());
  for (KivInt m = 0; m < 4; ++m) EXPECT_NEAR(sorvo.getValue(t.var(0, m)), 0.0, 1e-9);

  // Removing the demand forall removes its four rows; nothing must be shipped any more.
  t.model.remove(KivConstraint(t.demand));
  EXPECT_EQ(s->getNrows(), 3);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 0.0, 1e-9);
}

TEST_F(SorvoForallTest, ForallsOverDecisionsOrNestedAreDeclined) {
  lpmip_test::ForallTransport t(env_, 2, 2);
  KivSorvo sorvo(env_);
  t.prepare(sorvo.getImpl());
  // A forall whose body is a forall is not extracted instance by instance.
  auto* nested = new (env_.getImpl())
      KivForAllI(env_.getImpl(), static_cast<KivComprehensionI*>(t.supply->getComprehension()), t.demand, "nested");
  KivModel model(env_);
  model.add(KivConstraint(nested));
  EXPECT_THROW(sorvo.extract(model), KivAlgorithm::CannotExtractException);
}

}  // namespace
