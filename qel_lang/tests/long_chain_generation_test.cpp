// Long operator chains whose operands depend on indexes: the model evaluator computes them for
// data elements and the expander copies them into each instance of a constraint, so the chains reach
// the evaluator's extractors and the expander's copies rather than folding while the model loads.
// Each chain is written out in the model text with as many links as the model asks, and its value or
// the optimum it leads to is computed here by a direct formula.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "evaluator_fixture.h"
#include "kiv/arith_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/variables.h"
#include "small_model_test_support.h"

namespace {

// Enough links to overflow the stack with one frame per link under the sanitizers (a frame there
// takes hundreds of bytes); bench/long_chains_bench runs the same chains four times as long.
constexpr int Links = 50000;

// "first op item(0) op item(1) ... op item(count - 1)".
std::string GeneratedChain(const std::string& first, const std::string& op, int count,
                           const std::function<std::string(int)>& item) {
  std::string text = first;
  text.reserve(text.size() + static_cast<std::size_t>(count) * (op.size() + 8));
  for (int k = 0; k < count; ++k) text += op + item(k);
  return text;
}

// The factors g[i] and h[i] multiply to exactly 1 (powers of two), so that a chain of them in turn
// keeps the value it starts with.
const char* const Factors = "float g[1..2] = [2.0, 4.0];\nfloat h[1..2] = [0.5, 0.25];\n";
std::string GH(int k) { return k % 2 == 0 ? "g[i]" : "h[i]"; }

struct ChainCase {
  const char* name;
  // The model text made for a number of links.
  std::function<std::string(int)> model;
  KivNum objective;
  int links = Links;
};

class LongChainGenerationTest : public SmallModelTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(LongChainGenerationTest, GeneratesAndSolves) {
  const ChainCase& c = GetParam();
  ASSERT_TRUE(generate(c.model(c.links))) << out_.str().substr(0, 2000);
  EXPECT_EQ(out_.str().find("ERROR"), std::string::npos) << out_.str().substr(0, 2000);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), c.objective, 1e-9 * (1 + c.objective));
}

// z[i] bounded through a chain over i: the optimum is 1 + 2 when each chain keeps z[i]'s value.
std::string DecisionModel(const std::string& declarations, const std::string& constraint) {
  return std::string(Factors) + "dvar float+ z[1..2] in 0..10;\n" + declarations +
         "\nmaximize sum(i in 1..2) z[i];\nsubject to {\n  forall(i in 1..2) " + constraint + ";\n}\n";
}

// A data element p computed over i by a chain; the optimum is p[1] + p[2].
std::string longChainDataModel(const std::string& chain) {
  return std::string(Factors) + "float p[i in 1..2] = " + chain +
         ";\ndvar float+ y in 0..100;\nmaximize y;\nsubject to {\n  y <= p[1] + p[2];\n}\n";
}

// Sums of the factors alternately added and taken away.
std::string PlusMinus(const std::string& first, int n) {
  return GeneratedChain(first, "", n, [](int k) { return (k % 2 == 0 ? " + " : " - ") + GH(k / 2); });
}

// z[i] * g[i] + z[i] * h[i] - z[i] * g[i] - z[i] * h[i] ... + z[i]: z[i] once.
std::string TermsPlusMinus(int n) {
  return GeneratedChain("z[i]", "", n,
                        [](int k) { return std::string(k % 4 < 2 ? " + " : " - ") + "z[i] * " + GH(k % 2); });
}

// The products and quotients in decision positions are copied link by link by the expander (the
// instances of the forall written back as QEL when the test ends, the items of the dexpr); their
// length is bounded by the LP binding, which refuses longer chains of products with its named error
// (see ProductChainsBeyondTheBindingEndInItsError).
constexpr int DecisionLinks = 3000;
// Sums in decision positions cost far more per link than data chains (each term is a product of a
// variable by data), so they run at half the length: still many times what one frame per link fits.
constexpr int DecisionSumLinks = Links / 2;

INSTANTIATE_TEST_SUITE_P(
    Kinds, LongChainGenerationTest,
    ::testing::Values(
        ChainCase{"dataProduct", [](int n) { return longChainDataModel(GeneratedChain("i", " * ", n, GH)); }, 3},
        ChainCase{"dataQuotient", [](int n) { return longChainDataModel(GeneratedChain("i", " / ", n, GH)); }, 3},
        ChainCase{"dataSum", [](int n) { return longChainDataModel(PlusMinus("i", n)); }, 3},
        ChainCase{"decisionSumOfData", [](int n) { return DecisionModel("", PlusMinus("z[i]", n) + " <= i"); }, 3,
                  DecisionSumLinks},
        ChainCase{"decisionTermsPlusMinus", [](int n) { return DecisionModel("", TermsPlusMinus(n) + " <= i"); }, 3,
                  DecisionSumLinks},
        ChainCase{"decisionProduct",
                  [](int n) { return DecisionModel("", GeneratedChain("z[i]", " * ", n, GH) + " <= i"); }, 3,
                  DecisionLinks},
        ChainCase{"decisionQuotient",
                  [](int n) { return DecisionModel("", GeneratedChain("z[i]", " / ", n, GH) + " <= i"); }, 3,
                  DecisionLinks},
        ChainCase{"dexprProduct",
                  [](int n) {
                    return DecisionModel("dexpr float d[i in 1..2] = " + GeneratedChain("z[i]", " * ", n, GH) + ";",
                                         "d[i] <= i");
                  },
                  3, DecisionLinks},
        ChainCase{"dexprQuotient",
                  [](int n) {
                    return DecisionModel("dexpr float d[i in 1..2] = " + GeneratedChain("z[i]", " / ", n, GH) + ";",
                                         "d[i] <= i");
                  },
                  3, DecisionLinks},
        ChainCase{"nestedConditionals",
                  [](int n) {
                    // i == 1 ? z[i] : (i == 2 ? z[i] * 1 : (i == 3 ? ... : z[i])) <= i.
                    std::string open;
                    std::string close;
                    for (int k = 0; k < n; ++k) {
                      open += "(i == " + std::to_string(k + 3) + " ? z[i] * 2 : ";
                      close += ")";
                    }
                    return DecisionModel("", open + "z[i]" + close + " <= i");
                  },
                  // As deep as the parser's stacks take written-out nesting.
                  3, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

// Chains of products of a variable by data longer than the LP binding parses end in its named
// error: the evaluator has extracted each instance's chain before (with the stack it had).
TEST_F(LongChainGenerationTest, ProductChainsBeyondTheBindingEndInItsError) {
  for (const char* op : {" * ", " / "}) {
    EXPECT_FALSE(generate(DecisionModel("", GeneratedChain("z[i]", op, Links, GH) + " <= i"))) << op;
    EXPECT_NE(out_.str().find("Expression nested too deeply to extract"), std::string::npos)
        << op << out_.str().substr(0, 2000);
    out_.str("");
  }
}

// The evaluator extracts chains of any length, whatever the stack: the top link gets its numeric
// node.
class LongChainExtractionTest : public EvaluatorTest {};

TEST_F(LongChainExtractionTest, ProductAndQuotientChainsGetTheirNodes) {
  for (bool quotient : {false, true}) {
    auto* x = new (env()) KivNumVarI(env(), 0, 10, 2);
    KivNumExprI* chain = x;
    for (int k = 0; k < Links; ++k) {
      KivNumExprI* factor = new (env()) KivNumLinTermI(env(), k % 2 == 0 ? 2.0 : 0.5);
      chain = quotient ? static_cast<KivNumExprI*>(new (env()) KivNumDivI(env(), chain, factor))
                       : new (env()) KivNumTimesI(env(), chain, factor);
    }
    evaluator->extractOne(chain);
    KivEvalExprI* node = evaluator->getEvalExpr(chain);
    ASSERT_NE(node, nullptr) << quotient;
    EXPECT_NE(KivEvalAsNum(node), nullptr) << quotient;
  }
}

// Whether a link is bound, asked at every link of a chain of products or quotients, costs one walk
// down the chain (not one per link, nor one frame per link). The chain starts from a variable fixed
// at 2 and takes a variable with a range as its factor at one link: the links below it are bound,
// the rest are not; with only fixed factors every link is bound.
TEST_F(LongChainExtractionTest, BoundAskedAtEveryLinkOfALongChain) {
  constexpr int ChainLinks = 100000;
  for (bool quotient : {false, true}) {
    for (int free : {ChainLinks / 3, ChainLinks}) {
      auto* x = new (env()) KivNumVarI(env(), 2, 2, 2);
      std::vector<KivNumExprI*> links;
      links.reserve(ChainLinks);
      KivNumExprI* chain = x;
      for (int k = 0; k < ChainLinks; ++k) {
        KivNumExprI* factor = k == free ? static_cast<KivNumExprI*>(new (env()) KivNumVarI(env(), 1, 4, 2))
                                        : new (env()) KivNumVarI(env(), k % 2 == 0 ? 2 : 0.5, k % 2 == 0 ? 2 : 0.5, 2);
        chain = quotient ? static_cast<KivNumExprI*>(new (env()) KivNumDivI(env(), chain, factor))
                         : new (env()) KivNumTimesI(env(), chain, factor);
        links.push_back(chain);
      }
      evaluator->extractOne(chain);
      // From the top down, so that the first question walks the whole chain.
      int wrong = 0;
      for (int k = ChainLinks - 1; k >= 0; --k) {
        auto* node = dynamic_cast<KivEvalNumExprI*>(evaluator->getEvalExpr(links[static_cast<std::size_t>(k)]));
        ASSERT_NE(node, nullptr) << k;
        if (node->isBound() != (k < free)) ++wrong;
      }
      EXPECT_EQ(wrong, 0) << quotient << " " << free;
      // The fixed links hold the chain's value: the factors cancel in pairs.
      if (free == ChainLinks) {
        auto* top = dynamic_cast<KivEvalNumExprI*>(evaluator->getEvalExpr(chain));
        EXPECT_EQ(top->getMin(), 2.0);
        EXPECT_EQ(top->getMax(), 2.0);
      }
    }
  }
}

}  // namespace
