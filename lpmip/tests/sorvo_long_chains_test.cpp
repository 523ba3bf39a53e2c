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

// A variable times and divided by constants, link after link, folds into one linear term as it is
// built: the chain of any length extracts and solves, and the coefficient is the product of the
// factors taken in order.
TEST_F(SorvoLongChainsTest, LongLinearProductsAndQuotientsSolve) {
  KivNumVar x(env_, 0.0, 3.0, "x");
  KivNumVar y(env_, 0.0, 4.0, "y");
  KivNumExpr scaled = x;
  KivNumExpr divided = y;
  KivNum coefficient = 1.0;  // of the factors in the loop
  KivNum divisor = 1.0;
  for (int i = 0; i < Terms; ++i) {
    const KivNum factor = i % 4 == 0 ? 2.0 : (i % 4 == 1 ? 0.5 : -1.0);
    scaled = scaled * factor;
    divided = divided / factor;
    coefficient *= factor;
    divisor *= factor;
  }
  scaled = scaled * 3.0;
  divided = divided / 0.25;
  EXPECT_EQ(scaled.getImpl()->getTypeInfo(), KivNumLinTermI::GetTypeInfo());
  KivModel model(env_);
  model.add(KivMaximize(env_, scaled + divided));
  EXPECT_EQ(extractionError(model), "");
  ASSERT_TRUE(sorvo_.solve());
  ASSERT_EQ(coefficient, 1.0);
  ASSERT_EQ(divisor, 1.0);
  EXPECT_NEAR(sorvo_.getObjValue(), 3.0 * 3.0 + 4.0 / 0.25, 1e-9);
}

// A chain of scaling nodes that did not fold as it was built (nodes made directly, a quotient by an
// integer constant): the parser descends it in a loop and applies its factors from the innermost
// outward.
TEST_F(SorvoLongChainsTest, LongChainsOfScalingNodesSolve) {
  KivNumVar x(env_, 0.0, 3.0, "x");
  KivEnvI* env = env_.getImpl();
  KivNumExpr chain = x;
  KivNum coefficient = 1.0;
  for (int i = 0; i < Terms; ++i) {
    KivNumExprI* e = chain.getImpl();
    if (i % 3 == 0) {
      chain = KivNumExprArg(new (env) KivNumTimesCstI(env, e, -4.0));
      coefficient = -4.0 * coefficient;
    } else if (i % 3 == 1) {
      chain = KivNumExprArg(new (env) KivNumDivCstI(env, e, 2.0));
      coefficient = 0.5 * coefficient;
    } else {
      chain = KivNumExprArg(new (env) KivNumDivI(env, e, new (env) KivIntLinTermI(env, -2)));
      coefficient = -0.5 * coefficient;
    }
  }
  // (-4 x 1/2 x -1/2)^33333 x -4: the last link is a product.
  ASSERT_EQ(coefficient, -4.0);
  KivModel model(env_);
  model.add(KivMinimize(env_, chain + 1.0));
  EXPECT_EQ(extractionError(model), "");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 3.0 * coefficient + 1.0, 1e-9);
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
