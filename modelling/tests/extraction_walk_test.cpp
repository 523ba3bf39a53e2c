// The walk that precedes an extraction: every extractable below the root is checked for its
// environment once, and every linear term below it is normalized, however many identities the
// walk meets and however they collide with another environment's.
#include <gtest/gtest.h>

#include <vector>

#include "expr_test_support.h"
#include "kiv/modelling.h"

namespace {

KivInt CellCount(KivNumExprI* e) {
  auto* term = static_cast<KivNumLinTermI*>(e);
  KivInt n = 0;
  for (KivTermCell* c = term->getFirstTerm(); c != nullptr; c = c->next) ++n;
  return n;
}

class ExtractionWalkTest : public ::testing::Test {
protected:
  void TearDown() override { env.end(); }
  KivEnv env;
};

TEST_F(ExtractionWalkTest, AStrangerWithTheIdentityOfAMemberIsStillRefused) {
  KivEnv other;
  KivNumVar x(env, 0, 10, "x");
  // Both tables hand out identities from the same start: find the stranger sharing x's identity.
  std::vector<KivNumVar> strangers;
  for (KivInt i = 0; i <= x.getId() + 1; ++i) strangers.emplace_back(other, 0, 10);
  KivNumVar* twin = nullptr;
  for (auto& s : strangers)
    if (s.getId() == x.getId()) twin = &s;
  ASSERT_NE(twin, nullptr);
  for (bool xFirst : {true, false}) {
    KivModel model(env);
    if (xFirst) model.add(x);
    model.getImpl()->getMembers().add(twin->getImpl());  // the model itself refuses a stranger
    if (!xFirst) model.add(x);
    RecordingAlgorithm alg(env.getImpl());
    try {
      alg.extract(model.getImpl());
      FAIL() << "expected KivWrongUsage";
    } catch (const KivWrongUsage& e) {
      EXPECT_STREQ(e.getMessage(), "mixing mismatch environments");
    }
    EXPECT_FALSE(alg.isExtracted(x.getImpl()));
    model.end();
  }
  other.end();
}

TEST_F(ExtractionWalkTest, SharedAndLateTermsAreNormalizedAndRefusalsNormalizeNothing) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumExpr shared = x + y + x;
  KivModel model(env);
  model.add(shared <= 3);
  model.add(shared >= 1);
  // A term made after the model's members, so with an identity above theirs.
  KivNumExpr late = y + x + y + y;
  model.add(late <= 8);
  ASSERT_EQ(CellCount(shared.getImpl()), 3);
  ASSERT_EQ(CellCount(late.getImpl()), 4);

  // A stranger anywhere in the model: nothing is normalized.
  KivEnv other;
  KivNumVar stranger(other, 0, 1, "s");
  KivModel bad(env);
  bad.add(shared <= 3);
  bad.getImpl()->getMembers().add(stranger.getImpl());  // the model itself refuses a stranger
  {
    RecordingAlgorithm alg(env.getImpl());
    EXPECT_THROW(alg.extract(bad.getImpl()), KivWrongUsage);
  }
  EXPECT_EQ(CellCount(shared.getImpl()), 3);

  RecordingAlgorithm alg(env.getImpl());
  alg.extract(model.getImpl());
  EXPECT_EQ(CellCount(shared.getImpl()), 2);
  EXPECT_EQ(CellCount(late.getImpl()), 2);
  EXPECT_TRUE(alg.isExtracted(late.getImpl()));
  bad.end();
  other.end();
}

TEST_F(ExtractionWalkTest, AWideModelIsWalkedWhole) {
  const KivInt n = 2000;
  std::vector<KivNumVar> vars;
  for (KivInt i = 0; i < n; ++i) vars.emplace_back(env, 0, 1);
  KivModel model(env);
  std::vector<KivNumExpr> sums;
  for (KivInt i = 0; i + 1 < n; ++i) {
    sums.push_back(vars[i] + vars[i + 1] + vars[i]);
    model.add(sums.back() <= 1);
  }
  RecordingAlgorithm alg(env.getImpl());
  alg.extract(model.getImpl());
  for (auto& s : sums) EXPECT_EQ(CellCount(s.getImpl()), 2);
  for (auto& v : vars) EXPECT_TRUE(alg.isExtracted(v.getImpl()));
}

}  // namespace
