// Chains of elements, each defined by the one before it: an element is resolved inside the
// evaluation of the initializer that names it, so that resolving the last element of a chain nests
// as deep as the chain is long. A chain that fits the stack resolves to its value; a longer one ends
// in its named error at the element where the stack ran short, never in a stack overflow.
#include <string>

#include "small_model_test_support.h"

namespace {

struct ChainCase {
  const char* name;
  // The declaration of link 0 and of link i (from link i - 1), and the objective and constraints
  // over the last link; "#" stands for the link's number, "@" for the previous one's.
  const char* first;
  const char* link;
  const char* tail;
  // The optimum with a chain of n links.
  KivNum (*optimum)(int n);
};

std::string substitute(std::string text, int link) {
  for (std::size_t at = text.find('#'); at != std::string::npos; at = text.find('#')) {
    text.replace(at, 1, std::to_string(link));
  }
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) {
    text.replace(at, 1, std::to_string(link - 1));
  }
  return text;
}

std::string chainModel(const ChainCase& c, int links) {
  std::string text = "dvar float+ z[1..2];\n" + substitute(c.first, 0);
  for (int i = 1; i < links; ++i) text += substitute(c.link, i);
  return text + substitute(c.tail, links - 1);
}

const ChainCase Chains[] = {
    // a# = a@ + 1: the last link is the chain's length.
    {"numbers", "float a# = 1;\n", "float a# = a@ + 1;\n",
     "maximize z[1] + z[2];\nsubject to {\n  z[1] <= a#;\n  z[2] <= 1;\n}\n", [](int n) { return n + 1.0; }},
    // e# = e@ + 1 over z[1] <= 1: the last link is z[1] + n - 1.
    {"decisionExpressions", "dexpr float e# = z[1];\n", "dexpr float e# = e@ + 1;\n",
     "maximize e# + z[2];\nsubject to {\n  z[1] <= 1;\n  z[2] <= 1;\n}\n", [](int n) { return n + 1.0; }},
    // s# = s@ union {#}: the last link holds 0 .. n - 1.
    {"sets", "{int} s# = {0};\n", "{int} s# = s@ union {#};\n",
     "float q = card(s#);\nmaximize z[1] + z[2];\nsubject to {\n  z[1] <= q;\n  z[2] <= 1;\n}\n",
     [](int n) { return n + 1.0; }},
    // r# = r@: every link is the range 1..3.
    {"ranges", "range r# = 1..3;\n", "range r# = r@;\n",
     "dvar float+ x[r#];\nmaximize z[1] + z[2] + sum(i in r#) x[i];\n"
     "subject to {\n  z[1] <= 1;\n  z[2] <= 1;\n  forall(i in r#) x[i] <= i;\n}\n",
     [](int) { return 8.0; }},
};

class DeepElementChainTest : public SmallModelTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(DeepElementChainTest, ShortChainResolvesToItsValue) {
  const ChainCase& c = GetParam();
  constexpr int Links = 300;
  ASSERT_TRUE(generate(chainModel(c, Links))) << out_.str().substr(0, 2000);
  EXPECT_EQ(out_.str(), "");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), c.optimum(Links), 1e-9);
}

// Far beyond what any stack holds: the resolution that finds the stack short reports its element,
// the outermost element cannot be initialised, and nothing in between reports.
TEST_P(DeepElementChainTest, LongChainEndsInItsNamedError) {
  const ChainCase& c = GetParam();
  constexpr int Links = 20000;
  EXPECT_FALSE(generate(chainModel(c, Links)));
  const std::string out = out_.str();
  const std::string tooDeep = "is defined through a chain of elements too deep to be resolved.\n";
  const std::size_t deep = out.find(tooDeep);
  ASSERT_NE(deep, std::string::npos) << out.substr(0, 2000);
  EXPECT_EQ(out.find("*** ERROR at "), 0u) << out.substr(0, 2000);
  EXPECT_EQ(out.find(tooDeep, deep + 1), std::string::npos) << out.substr(0, 2000);
  const std::size_t initFailures = [&] {
    std::size_t count = 0;
    for (std::size_t at = out.find("GENERATE_209"); at != std::string::npos; at = out.find("GENERATE_209", at + 1)) {
      ++count;
    }
    return count;
  }();
  EXPECT_EQ(initFailures, 1u) << out.substr(0, 2000);
  EXPECT_LT(out.size(), 2000u) << out.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeepElementChainTest, ::testing::ValuesIn(Chains),
                         [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

}  // namespace
