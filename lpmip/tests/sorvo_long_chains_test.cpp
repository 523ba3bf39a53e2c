// Long left-nested chains of operators over decision variables: a product of variables and a chain
// of implications as long as a generated model may write them. The checks below them (decision
// variables, ground terms, environments) walk them without recursion; extracting them, which nests
// one level of calls per operator, ends in the binding's named error once the stack runs short,
// and the environment ends cleanly after it. A short chain still extracts and solves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "lpmip_test_support.h"

namespace {

// Enough operators to overflow any stack with one frame per operator under the sanitizers.
constexpr int Terms = 100000;

class SorvoLongChainsTest : public SorvoEnvTest {
protected:
  // Extracts the model; the message of the binding's error, or "" when the extraction succeeded.
  std::string extractionError(const KivModel& model) {
    sorvo_ = KivSorvo(env_);
    try {
      sorvo_.extract(model);
    } catch (const KivSorvo::Exception& e) {
      return e.getMessage();
    }
    return "";
  }

  KivSorvo sorvo_;
};

TEST_F(SorvoLongChainsTest, LongProductOfVariables) {
  KivNumVarArray x(env_, Terms, 0.0, 1.0);
  KivNumExpr product = x[0];
  for (int i = 1; i < Terms; ++i) product = product * x[i];
  EXPECT_TRUE(product.getImpl()->hasDecisionVar());
  EXPECT_TRUE(product.getImpl()->isGround());
  KivModel model(env_);
  model.add(product <= 1.0);
  EXPECT_EQ(extractionError(model), "Expression nested too deeply to extract");
}

TEST_F(SorvoLongChainsTest, LongChainOfImplications) {
  KivBoolVarArray b(env_, 0);
  for (int i = 0; i < Terms; ++i) b.add(KivBoolVar(env_));
  KivConstraint chain = b[0] == 1.0;
  for (int i = 1; i < Terms; ++i) chain = KivIfThen(env_, chain, b[i] == 1.0);
  EXPECT_TRUE(chain.getImpl()->hasDecisionVar());
  KivModel model(env_);
  model.add(chain);
  EXPECT_EQ(extractionError(model), "Expression nested too deeply to extract");
}

// ((b0 => b1) => b2) => ... => b20 with b20 = 0 and the largest sum of the b: the optimum is the one
// found by enumerating every assignment of b0..b19.
TEST_F(SorvoLongChainsTest, ShortChainOfImplicationsSolves) {
  constexpr int n = 21;
  // Enumeration of the best sum with b[n-1] = 0.
  int best = -1;
  for (long mask = 0; mask < (1L << (n - 1)); ++mask) {
    bool value = (mask & 1) != 0;
    for (int i = 1; i < n; ++i) value = !value || (i < n - 1 && ((mask >> i) & 1) != 0);
    if (value) best = std::max(best, __builtin_popcountl(mask));
  }
  KivBoolVarArray b(env_, 0);
  for (int i = 0; i < n; ++i) b.add(KivBoolVar(env_));
  KivConstraint chain = b[0] == 1.0;
  for (int i = 1; i < n; ++i) chain = KivIfThen(env_, chain, b[i] == 1.0);
  KivModel model(env_);
  model.add(chain);
  model.add(b[n - 1] == 0.0);
  KivNumExpr sum = b[0];
  for (int i = 1; i < n; ++i) sum += b[i];
  model.add(KivMaximize(env_, sum));
  EXPECT_EQ(extractionError(model), "");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), best, 1e-6);
}

}  // namespace
