// Long written-out operator chains and deep nesting in model texts: a chain of any length is parsed,
// checked, loaded, extracted and freed without one level of recursion per term; nesting beyond the
// parser's stacks ends in "memory exhausted", nesting within them loads or, where the walking
// thread's stack runs out, ends in the named error; a syntax error that leaves half-built
// expressions is reported and the discarded parts are freed once.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <tuple>

#include "kivqel/data_serializer.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/expression.h"
#include "kivqel/private/nesting_guard.h"
#include "qel_tree_dump.h"
#include "small_model_test_support.h"
#include "stack_thread_test_support.h"

namespace {

// "first op item(0) op item(1) ... op item(count - 1)".
template <class Item>
std::string Chain(const std::string& first, const std::string& op, int count, Item item) {
  std::string text = first;
  for (int i = 0; i < count; ++i) text += op + item(i);
  return text;
}

// Enough terms to overflow the stack with one frame per term under the sanitizers;
// bench/long_chains_bench runs the same models with four times as many terms.
constexpr int Terms = 50000;

class LongExpressionTest : public SmallModelTest {
protected:
  // Generates tuples of types nested `depth` levels deep on the main stack and writes them on a
  // thread of `stackBytes`.
  void writesDeepTuples(int depth, std::size_t stackBytes);
};

// z[1..3] with upper bounds 1, 2, 3 given by one long conjunction; the objective and a constraint
// are long sums of the variables, a data element a long sum of ones. The optimum is every variable
// at its bound, weighed by how often the objective names it.
TEST_F(LongExpressionTest, LongChainsGenerateAndSolve) {
  auto var = [](int i) { return "z[" + std::to_string(i % 3 + 1) + "]"; };
  auto bound = [](int i) { return "z[" + std::to_string(i % 3 + 1) + "] <= " + std::to_string(i % 3 + 1); };
  auto one = [](int) { return std::string("1"); };
  // Over many lines as well: each term on a line of its own.
  const std::string text = "dvar float+ z[1..3];\nfloat c = " + Chain("1", " +\n", Terms - 1, one) + ";\nmaximize " +
                           Chain(var(0), " + ", Terms - 1, [&](int i) { return var(i + 1); }) + ";\nsubject to {\n  " +
                           Chain(bound(0), " && ", Terms - 1, [&](int i) { return bound(i + 1); }) + ";\n  " +
                           Chain(var(0), " - ", Terms - 1, [&](int i) { return var(i + 1); }) + " <= 1e9;\n}\n";
  ASSERT_TRUE(generate(text)) << out_.str();
  EXPECT_EQ(out_.str().find("ERROR"), std::string::npos) << out_.str();
  KivNum expected = 0;
  for (int i = 0; i < Terms; ++i) expected += i % 3 + 1;
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), expected, 1e-6 * expected);
  EXPECT_EQ(model_->getElement("c")->asNum(), Terms);
}

// Long written-out products and quotients: over data they fold to one number, a variable times
// or divided by constants folds link by link into one linear term, and a product of decision
// variables becomes one product node per link, which the generation builds and the LP/MIP binding
// refuses with its named error; the model ends cleanly either way.
TEST_F(LongExpressionTest, LongProductChains) {
  auto factor = [](int i) { return std::string(i % 2 == 0 ? "2" : "0.5"); };
  const std::string linear =
      "dvar float+ z[1..3];\nfloat p = " + Chain("1", " * ", Terms, factor) + ";\nmaximize " +
      Chain("z[1]", " * ", Terms, factor) + " + " +
      Chain("z[2]", " / ", Terms, [](int i) { return std::string(i % 2 == 0 ? "2.0" : "0.5"); }) +
      ";\nsubject to {\n  z[1] <= 3;\n  z[2] <= 4;\n}\n";
  ASSERT_TRUE(generate(linear)) << out_.str().substr(0, 2000);
  EXPECT_EQ(out_.str().find("ERROR"), std::string::npos) << out_.str().substr(0, 2000);
  EXPECT_EQ(model_->getElement("p")->asNum(), 1.0);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 7.0, 1e-9);

  auto var = [](int i) { return "z[" + std::to_string(i % 3 + 1) + "]"; };
  const std::string product =
      "dvar float+ z[1..3];\nsubject to {\n  z[1] <= 1;\n  " + Chain("z[1]", " * ", Terms, var) + " <= 1;\n}\n";
  EXPECT_FALSE(generate(product));
  EXPECT_NE(out_.str().find("Expression nested too deeply to extract"), std::string::npos)
      << out_.str().substr(0, 2000);
}

// Tokens far longer than the scanner's buffer (a comment, a string literal, an identifier) are read
// whole across its refills: the string keeps every character and the identifier stays one name.
TEST_F(LongExpressionTest, LongTokensAreReadWhole) {
  const std::size_t length = 3 * 1000 * 1000 + 17;
  std::string text = "string s = \"" + std::string(length, 'a') + "b\";\n// " + std::string(length, 'x') + "\n";
  const std::string name = "v" + std::string(length, 'w');
  text += "float " + name + " = 2;\nfloat c = " + name + " + 1;\ndvar float+ z[1..3];\n";
  ASSERT_TRUE(generate(text)) << out_.str().substr(0, 2000);
  EXPECT_EQ(out_.str().find("ERROR"), std::string::npos) << out_.str().substr(0, 2000);
  EXPECT_EQ(model_->getElement("c")->asNum(), 3);
  const std::string s = model_->getElement("s")->asString();
  EXPECT_EQ(s.size(), length + 1);
  EXPECT_EQ(s.find_first_not_of('a'), length);
}

struct NestingCase {
  const char* name;
  std::string open;
  const char* inner;
  std::string close;
  int depth;
  bool refused;  // the parser's stacks are too small for it
};

class DeepNestingTest : public SmallModelTest, public ::testing::WithParamInterface<NestingCase> {};

// Nesting of other kinds than a chain (parentheses, unary operators, calls) is bounded by the
// parser's stacks: below the bound it loads, beyond it the parse ends in "memory exhausted".
TEST_P(DeepNestingTest, LoadsOrEndsInMemoryExhausted) {
  const NestingCase& c = GetParam();
  std::string expression;
  for (int i = 0; i < c.depth; ++i) expression += c.open;
  expression += c.inner;
  for (int i = 0; i < c.depth; ++i) expression += c.close;
  const bool generated = generate("dvar float+ z;\nmaximize " + expression + ";\nsubject to { z <= 1; }\n");
  EXPECT_EQ(out_.str().find("memory exhausted") != std::string::npos, c.refused) << out_.str().substr(0, 300);
  EXPECT_EQ(generated, !c.refused);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeepNestingTest,
                         ::testing::Values(NestingCase{"parentheses", "(", "z + 1", ")", 9000, false},
                                           NestingCase{"negations", "-", "z", "", 9000, false},
                                           NestingCase{"rightNestedSums", "(z + ", "1", ")", 3000, false},
                                           NestingCase{"calls", "abs(", "1", ")", 4000, false},
                                           // Written-out conditionals take five places of the
                                           // stacks a level: about 2,000 levels fit.
                                           NestingCase{"conditionals", "(1 == 2 ? z * 2 : ", "z", ")", 1900, false},
                                           NestingCase{"deepConditionals", "(1 == 2 ? z * 2 : ", "z", ")", 2100, true},
                                           NestingCase{"veryDeepConditionals", "(1 == 2 ? z * 2 : ", "z", ")", 100000,
                                                       true},
                                           NestingCase{"deepParentheses", "(", "z + 1", ")", 20000, true},
                                           NestingCase{"deepNegations", "-", "z", "", 100000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Nested shapes just under the parser's bounds, generated and ended on the main thread and on a
// thread with a small stack. The walks of the tree recurse once per level: each text loads, or the
// walk that reaches the end of the stack stops with its named error; a text the checker refuses
// (a set of sets for a set of integers) is refused with a message. Nothing overflows the stack.
struct StackNestingCase {
  const char* name;
  std::string before;
  std::string open;
  const char* inner;
  std::string close;
  const char* after;
  int depth;
  bool valid;  // the text loads where the stack is large enough
};

class LongExpressionsStackTest : public SmallModelTest,
                                 public ::testing::WithParamInterface<std::tuple<StackNestingCase, std::size_t>> {};

TEST_P(LongExpressionsStackTest, LoadsOrEndsInTheNamedError) {
  const auto& [c, stackBytes] = GetParam();
  roundTrip_ = false;
  std::string text = c.before;
  for (int i = 0; i < c.depth; ++i) text += c.open;
  text += c.inner;
  for (int i = 0; i < c.depth; ++i) text += c.close;
  text += c.after;
  bool generated = false;
  // The model and its tree end on the same stack.
  KivRunOnStack(stackBytes, [&] {
    generated = generate(text);
    delete model_;
    model_ = nullptr;
    delete definition_;
    definition_ = nullptr;
  });
  const std::string messages = out_.str();
  const bool named = messages.find("Expression nested too deeply to compile.") != std::string::npos;
  EXPECT_EQ(messages.find("memory exhausted"), std::string::npos) << messages.substr(0, 300);
  if (c.valid) {
    EXPECT_NE(generated, named) << messages.substr(0, 300);
    if (generated) {
      EXPECT_EQ(messages.find("ERROR"), std::string::npos) << messages.substr(0, 300);
    }
  } else {
    EXPECT_FALSE(generated);
    EXPECT_NE(messages.find("ERROR"), std::string::npos) << messages.substr(0, 300);
  }
}

// A chain of tuple types named chain0 to chain<depth>, each declared over the one before
// ("tuple T2 { T1 a; }"), the component a key one where keyed says so.
std::string LongExpressionsTupleChain(const std::string& chain, int depth, bool keyed = false) {
  std::string text = "tuple " + chain + "0 { int a; }\n";
  for (int i = 1; i <= depth; ++i)
    text += "tuple " + chain + std::to_string(i) + " { " + (keyed ? "key " : "") + chain + std::to_string(i - 1) +
            " a; }\n";
  return text;
}

// Two chains of tuple types, and a set of the last of one chain assigned to a set of the last of
// the other: their comparison and the schema of their tuples are as deep as the chains.
std::string LongExpressionsTupleChains(int depth) {
  const std::string text = LongExpressionsTupleChain("T", depth) + LongExpressionsTupleChain("S", depth);
  const std::string last = std::to_string(depth);
  return text + "{T" + last + "} X = {};\n{S" + last +
         "} Y = X;\ndvar float+ z;\nmaximize z;\nsubject to { z <= card(Y) + 1; }\n";
}

const char LongExpressionsObjective[] = "dvar float+ z;\nmaximize ";
const char LongExpressionsConstraints[] = ";\nsubject to { z <= 1; }\n";

INSTANTIATE_TEST_SUITE_P(
    Shapes, LongExpressionsStackTest,
    ::testing::Combine(
        ::testing::Values(StackNestingCase{"parentheses", LongExpressionsObjective, "(", "z + 1", ")",
                                           LongExpressionsConstraints, 9000, true},
                          StackNestingCase{"negations", LongExpressionsObjective, "-", "z", "",
                                           LongExpressionsConstraints, 9000, true},
                          StackNestingCase{"rightNestedSums", LongExpressionsObjective, "(z + ", "1", ")",
                                           LongExpressionsConstraints, 3000, true},
                          StackNestingCase{"calls", LongExpressionsObjective, "abs(", "1", ")",
                                           LongExpressionsConstraints, 4000, true},
                          StackNestingCase{"conditionals", LongExpressionsObjective, "(1 == 2 ? z * 2 : ", "z", ")",
                                           LongExpressionsConstraints, 1900, true},
                          StackNestingCase{"dataParentheses", "int x = ", "(", "1", ")", ";\n", 9000, true},
                          StackNestingCase{"dataNegations", "int x = ", "-", "1", "", ";\n", 9000, true},
                          StackNestingCase{"setExtensions", "{int} s = ", "{", "1", "}", ";\n", 9990, false},
                          StackNestingCase{"arrayLiterals", "int a[1..1] = ", "[", "1", "]", ";\n", 9990, false},
                          // Two arrays of 9000 dimensions, one assigned to the other: the type is as
                          // deep as the list of dimensions, which the walks of the tree do not nest.
                          StackNestingCase{"declaredDimensions", "int a", "[1..1]", " = ...;\nint b", "[1..1]",
                                           " = a;\n", 9000, false},
                          StackNestingCase{"tuples", "tuple T { int a; }\nT t = ", "<", "1", ">", ";\n", 9000, false},
                          StackNestingCase{"tupleDeclarations", LongExpressionsTupleChains(2000), "", "", "", "", 0,
                                           true}),
        ::testing::Values(std::size_t{0}, std::size_t{256} << 10)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == 0 ? "OnTheMainStack" : "OnASmallStack");
    });

// Tuple types nest at most KivQelTupleNestingLimit levels, as deep as the parser lets expressions
// nest: a chain whose last type nests one level more ends in the named error at the component of
// that declaration; the chain one level shorter loads.
TEST_F(LongExpressionTest, TupleTypesNestUpToTheLimit) {
  roundTrip_ = false;
  const int limit = static_cast<int>(KivQelTupleNestingLimit);
  const std::string rest =
      "{T" + std::to_string(limit - 1) + "} X = {};\n" + LongExpressionsObjective + "z" + LongExpressionsConstraints;
  ASSERT_TRUE(generate(LongExpressionsTupleChain("T", limit - 1) + rest)) << out_.str().substr(0, 300);
  EXPECT_EQ(out_.str(), "");
  out_.str("");
  EXPECT_FALSE(generate(LongExpressionsTupleChain("T", limit) + rest));
  const std::string declaration = "*** ERROR at " + std::to_string(limit + 1) + ":";
  EXPECT_EQ(out_.str().rfind(declaration + "16-24 m.mod: Expression nested too deeply to compile.\n", 0), 0U)
      << out_.str().substr(0, 300);
  EXPECT_EQ(out_.str().find("INTERNAL"), std::string::npos) << out_.str().substr(0, 300);
}

// Tuples of types nested `depth` levels deep (a zero tuple, sets of them with and without keys, an
// array of them and its copy), generated on the main stack, written in data syntax on a thread
// with a small stack: the writer enters the tuples of tuple columns without a call a level, and
// making the array's tuples of each level, their collection and its flat columns take none either.
void LongExpressionTest::writesDeepTuples(int depth, std::size_t stackBytes) {
  roundTrip_ = false;
  const std::string last = std::to_string(depth);
  const std::string text = LongExpressionsTupleChain("T", depth) + LongExpressionsTupleChain("K", depth, true) + "T" +
                           last + " x;\n{T" + last + "} X = {x, x};\nK" + last + " y;\n{K" + last + "} Y = {y, y};\nT" +
                           last + " m[1..2];\nT" + last + " c[1..2] = m;\n" + "int n = card(X) + 10 * card(Y);\n" +
                           LongExpressionsObjective + "z" + LongExpressionsConstraints;
  ASSERT_TRUE(generate(text)) << out_.str().substr(0, 300);
  EXPECT_EQ(model_->getElement("n")->asInt(), 11);
  const std::string tuple = std::string(depth + 1, '<') + "0" + std::string(depth + 1, '>');
  const struct {
    const char* element;
    std::string written;
  } cases[] = {{"x", tuple}, {"X", "{" + tuple + "}"}, {"Y", "{" + tuple + "}"}, {"c", "[" + tuple + tuple + "]"}};
  for (const auto& c : cases) {
    std::string written;
    KivRunOnStack(stackBytes, [&] {
      KivQelDataSerializerI serializer(env_.getImpl(), -1);
      serializer.printElementValue(*model_->getElement(c.element));
      // The writer breaks long lines: the text without its blanks.
      for (char ch : serializer.getText())
        if (ch != ' ' && ch != '\n') written += ch;
    });
    EXPECT_EQ(written, c.written) << c.element << ": " << written.substr(0, 300);
  }
}

// 500 levels on 256 KiB.
TEST_F(LongExpressionTest, DeepTuplesAreWrittenOnASmallStack) { writesDeepTuples(500, std::size_t{256} << 10); }

// 1,000 levels on 128 KiB: the array's copy makes a collection of every level of its tuples.
TEST_F(LongExpressionTest, DeeperTuplesAreWrittenOnASmallerStack) { writesDeepTuples(1000, std::size_t{128} << 10); }

}  // namespace
