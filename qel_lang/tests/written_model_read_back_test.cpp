// Generated models written back as QEL and read again: memberships that read the fields of a
// forall's tuples (in implications, disjunctions, negations, filters, set operations and nested
// foralls), memberships of tuples and in named sets, and constraints with infinite sides. The
// written text parses and solves to the optimum of the case (worked out by hand from the data and
// confirmed with glpsol on the same models stated in GMPL), and so does the text written from the
// model read back, which reads back to itself.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "kiv/collection_operators.h"
#include "kiv/linear_expr.h"
#include "kiv/modelling.h"
#include "kiv/range_expr.h"
#include "kiv/sorvo.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/model_writer.h"
#include "kivqel/settings.h"

namespace {

// A model text generated and solved on an environment of its own; its messages are kept as text.
class SolvedText {
public:
  explicit SolvedText(const std::string& text) {
    KivEnvI* env = env_.getImpl();
    auto* handler = new (env) KivQelDefaultErrorHandlerI(env, messages_);
    auto* source = new (env) KivQelModelSourceI(env, "written.mod");
    source->setStream(new std::istringstream(text));
    definition_ = new (env) KivQelModelDefinitionI(source, new (env) KivQelSettingsI(env, handler));
    model_ = KivQelModel(KivQelModelDefinition(definition_), sorvo_).getImpl();
    try {
      model_->generate();
      solved_ = sorvo_.solve();
    } catch (const KivException& e) {
      messages_ << "raised: " << e.getMessage() << "\n";
    }
  }
  ~SolvedText() {
    delete model_;
    delete definition_;
    env_.end();
  }
  SolvedText(const SolvedText&) = delete;
  SolvedText& operator=(const SolvedText&) = delete;

  bool solved() const { return solved_; }
  KivNum objective() { return sorvo_.getObjValue(); }
  std::string messages() const { return messages_.str(); }
  std::string written() const {
    std::ostringstream text;
    KivQelWriteModel(text, model_->getGeneratedModel());
    return text.str();
  }

private:
  KivEnv env_;
  KivSorvo sorvo_{env_};
  std::ostringstream messages_;
  KivQelModelDefinitionI* definition_ = nullptr;
  KivQelModelI* model_ = nullptr;
  bool solved_ = false;
};

struct ReadBackCase {
  const char* name;
  const char* model;
  KivNum objective;
  // Lines the written text holds, separated by "\n".
  const char* written;
};

// Three tuples whose integer sets the memberships read; x[t.a] is the variable of tuple t.
#define TUPLES_HEAD                                \
  "tuple T { int a; {int} s; }\n"                  \
  "{T} ts = {<1, {1,2}>, <2, {3}>, <3, {2,5}>};\n" \
  "dvar float+ x[1..3] in 0..10;\n"                \
  "minimize sum(i in 1..3) x[i];\n"

const ReadBackCase ReadBackCases[] = {
    // 2 is in the sets of tuples 1 and 3: x1 >= 1, x3 >= 1.
    {"MembershipInTupleFieldImplies", TUPLES_HEAD "subject to { forall(t in ts) (2 in t.s) => x[t.a] >= 1; }\n", 2.0,
     "  true => 1 <= v1;\n  false => 1 <= v2;\n  true => 1 <= v3;\n"},
    // Only tuple 2 holds 3: x1 >= 2, x3 >= 2.
    {"MembershipInTupleFieldOr", TUPLES_HEAD "subject to { forall(t in ts) (x[t.a] >= 2) || (3 in t.s); }\n", 4.0,
     "  2 <= v1 || false;\n  2 <= v2 || true;\n"},
    // Not in and negated membership: x2 >= 2 (2 not in {3}); x1 >= 1, x2 >= 1 (5 in neither).
    {"NotInAndNegatedMembership",
     TUPLES_HEAD "subject to { forall(t in ts) (2 not in t.s) => x[t.a] >= 2;\n"
                 "  forall(t in ts) !(5 in t.s) => x[t.a] >= 1; }\n",
     3.0, "  !(true) => 2 <= v1;\n  !(false) => 2 <= v2;\n"},
    // Memberships in a union, an intersection, a difference and a symmetric difference with a
    // tuple's set: x1 >= 1, x3 >= 1; x1 >= 3; x3 >= 4; x1 >= 0.5, x2 >= 0.5.
    {"MembershipInSetOperations",
     TUPLES_HEAD "subject to { forall(t in ts) (2 in (t.s union {3})) => x[t.a] >= 1;\n"
                 "  forall(t in ts) (1 in (t.s inter {1,3})) => x[t.a] >= 3;\n"
                 "  forall(t in ts) (5 in (t.s diff {1})) => x[t.a] >= 4;\n"
                 "  forall(t in ts) (5 in (t.s symdiff {5})) => x[t.a] >= 0.5; }\n",
     3.0 + 0.5 + 4.0, "  true => 3 <= v1;\n  false => 3 <= v2;\n"},
    // Filters with in and not in over a tuple's set: x1 >= 1, x3 >= 1, x2 >= 0.5.
    {"MembershipInFilters",
     TUPLES_HEAD "subject to { forall(t in ts : 2 in t.s) x[t.a] >= 1;\n"
                 "  forall(t in ts : 2 not in t.s) x[t.a] >= 0.5; }\n",
     2.5, "  1 <= v1;\n  1 <= v3;\n  0.5 <= v2;\n"},
    // The inner forall reads the outer forall's tuple: x1 >= 1, x2 >= 1 (tuple 1); x3 >= 2 (tuple
    // 2); x2 >= 3 (tuple 3).
    {"MembershipInNestedForall",
     TUPLES_HEAD "subject to { forall(t in ts) forall(i in 1..3) (i in t.s) => x[i] >= t.a; }\n", 6.0,
     "  true => v1 >= 1;\n  false => v3 >= 1;\n  true => v3 >= 2;\n  true => v2 >= 3;\n"},
    // A tuple's set as a generator beside a membership in it: x1 >= 1, x3 >= 1 and x1, x2, x3, x2
    // >= 0.5.
    {"MembershipBesideGeneratorOverTupleField",
     TUPLES_HEAD
     "subject to { forall(t in ts) { (2 in t.s) => x[t.a] >= 1; forall(i in t.s : i <= 3) x[i] >= 0.5; } }\n",
     2.5, "  true => 1 <= v1;\n  0.5 <= v1;\n"},
    // Tuples made at each instance in a named set of tuples: <1,2> and <2,3> are in it.
    {"TupleMembershipInNamedSet",
     "tuple P { int i; int j; }\n{P} pairs = {<1,2>, <2,3>};\ndvar float+ x[1..3] in 0..10;\n"
     "minimize sum(i in 1..3) x[i];\nsubject to { forall(i in 1..3) (<i, i+1> in pairs) => x[i] >= 1; }\n",
     2.0, "  true => 1 <= v1;\n  true => 1 <= v2;\n  false => 1 <= v3;\n"},
    // Data and indexes in a named set: x1 >= 2 (3 in S), x1 >= 1, x3 >= 1, x2 >= 0.25.
    {"MembershipInNamedSet",
     "{int} S = {1, 3};\nint k = 3;\ndvar float+ x[1..3] in 0..10;\nminimize sum(i in 1..3) x[i];\n"
     "subject to { (k in S) => x[1] >= 2; (2 in S) => x[2] >= 2; forall(i in 1..3) (i in S) => x[i] >= 1;\n"
     "  forall(i in 1..3) (i not in S) => x[i] >= 0.25; }\n",
     3.25, "  true => 2 <= v1;\n  false => 2 <= v2;\n  !(false) => 0.25 <= v2;\n"},
    // Memberships as a number, in a condition, in string and float sets, of whole tuples of a
    // nested forall and in the filter of a sum: x1 >= 2, x2 >= 5, x3 >= 7, y >= 3.
    {"MembershipsOfOtherKinds",
     "tuple T { int a; {int} s; {string} n; {float} f; }\n"
     "{T} ts = {<1, {1,2}, {\"a\"}, {0.5}>, <2, {3}, {\"b\",\"c\"}, {}>, <3, {2,5}, {}, {1.5, 2.5}>};\n"
     "{T} some = {t | t in ts : t.a != 2};\n"
     "dvar float+ x[1..3] in 0..10;\ndvar float+ y in 0..10;\nminimize sum(i in 1..3) x[i] + y;\n"
     "subject to {\n"
     "  forall(t in ts) x[t.a] >= 2 * (2 in t.s);\n"
     "  forall(t in ts) x[t.a] >= ((3 in t.s) ? 4 : 0);\n"
     "  forall(t in ts) (\"b\" in t.n) => x[t.a] >= 5;\n"
     "  forall(t in ts) (2.5 in t.f) => x[t.a] >= 6;\n"
     "  forall(t in ts) forall(u in ts : u.a < t.a) (t in some) && (u not in some) => x[t.a] >= 7;\n"
     "  y >= sum(t in ts : 5 in t.s) t.a;\n"
     "  forall(t in ts) (\"a\" not in t.n) || x[t.a] >= 1;\n"
     "}\n",
     2.0 + 5.0 + 7.0 + 3.0, "  v2 >= true*2;\n  true && !(false) => 7 <= v4;\n  !(true) || 1 <= v2;\n"},
    // A side at minus infinity: the constraint always holds and stays one.
    {"LowerSideAtMinusInfinity",
     "dvar float f;\ndvar float+ x in 0..5;\nmaximize x;\nsubject to { f >= -infinity; x <= 3; }\n", 3.0,
     "dvar float v2 in -infinity..infinity;\n  -Infinity <= v2;\n  v1 <= 3;\n"},
    // Infinite sides on either side, ranges with an infinite end and one open at both ends, of
    // variables and of sums: x + g at most 3 + 5.
    {"InfiniteSidesAndRanges",
     "dvar float f;\ndvar float g in -5..5;\ndvar float+ x in 0..5;\ndvar int k in -4..4;\nmaximize x + g + k;\n"
     "subject to {\n  f <= infinity;\n  -infinity <= f <= 5;\n  -infinity <= g <= infinity;\n"
     "  g >= -infinity;\n  x + f >= -infinity;\n  -infinity <= x - g <= 3;\n  1 <= x + g <= infinity;\n"
     "  x <= 3;\n  k <= maxint;\n  -maxint <= k + x <= infinity;\n}\n",
     3.0 + 5.0 + 4.0,
     "  -Infinity <= v4;\n  v4 <= 5;\n  -Infinity <= v2;\n  -Infinity <= v1+v4;\n  v1+(-1)*v2 <= 3;\n"
     "  1 <= v1+v2;\n"},
};

// The text read back solves to the optimum of the case; answers what it writes in turn.
std::string expectReadsBack(const std::string& text, KivNum objective) {
  SolvedText read(text);
  EXPECT_TRUE(read.solved()) << read.messages() << text;
  if (!read.solved()) return "";
  EXPECT_EQ(read.messages(), "") << text;
  EXPECT_NEAR(read.objective(), objective, 1e-6) << text;
  return read.written();
}

class WrittenModelReadBackTest : public ::testing::TestWithParam<ReadBackCase> {};

// The first text is written from the model as the case states it; the model read back from it is
// stated as the writer states models (parentheses, constants folded by the reading), so the text
// it writes is the writer's own form, which reads back to itself.
TEST_P(WrittenModelReadBackTest, ReadsBackToTheOptimumAndToTheSameTextOnceWrittenAgain) {
  const ReadBackCase& c = GetParam();
  SolvedText original(c.model);
  ASSERT_TRUE(original.solved()) << original.messages();
  EXPECT_EQ(original.messages(), "");
  EXPECT_NEAR(original.objective(), c.objective, 1e-6);
  const std::string text = original.written();
  // The display's word for membership is no part of the language.
  EXPECT_EQ(text.find(" is in "), std::string::npos) << text;
  std::istringstream lines(c.written);
  for (std::string line; std::getline(lines, line);)
    EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
  const std::string again = expectReadsBack(text, c.objective);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(expectReadsBack(again, c.objective), again);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrittenModelReadBackTest, ::testing::ValuesIn(ReadBackCases),
                         [](const ::testing::TestParamInfo<ReadBackCase>& info) { return info.param.name; });

// A membership that the data does not decide (of a variable, stated through the modelling API) is
// written with the language's "in": the text reads and checks, and its only refusal is the LP/MIP
// context's, which has no membership of a variable.
TEST(WrittenMembershipOfVariable, IsWrittenWithTheLanguagesIn) {
  KivEnv env;
  KivEnvI* impl = env.getImpl();
  KivIntVar k(env, 0, 5);
  auto* range =
      new (impl) KivIntRangeExprI(impl, new (impl) KivIntLinTermI(impl, 1), new (impl) KivIntLinTermI(impl, 3));
  KivModel model(env);
  model.add(KivMinimize(env, k));
  model.add(KivMember(env, k, KivIntCollectionExprArg(new (impl) KivIntRangeAsIntSetExprI(impl, range))));
  std::ostringstream written;
  KivQelWriteModel(written, model.getImpl());
  EXPECT_EQ(written.str(), "dvar int v1 in 0..5;\nminimize v1;\nsubject to {\n  v1 in asSet(1..3);\n}\n");
  SolvedText read(written.str());
  EXPECT_FALSE(read.solved());
  EXPECT_EQ(read.messages().find("PARSE"), std::string::npos) << read.messages();
  EXPECT_NE(read.messages().find("operatorIN(dvar int,"), std::string::npos) << read.messages();
  env.end();
}

}  // namespace
