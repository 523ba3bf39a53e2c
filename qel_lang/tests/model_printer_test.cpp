// The outline of a generated model object: header, definition, data sources, objective,
// constraints and active elements; a model that is not generated; a model of the modelling layer.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "kiv/model.h"
#include "kiv/number.h"
#include "kiv/operators.h"
#include "kiv/range_constraint.h"
#include "kiv/variables.h"
#include "kivqel/printer.h"
#include "kivqel/private/element_definition.h"
#include "kivqel/private/element_definition_table.h"
#include "small_model_test_support.h"

namespace {

using ModelPrinterTest = SmallModelTest;

// Shared by GeneratedModelOutline and ModelNotGenerated, so changing it moves the expectations of
// both. S holds two strings, which is where the outline's "#2 items" comes from.
constexpr const char* Text =
    "int count = 10;\n"
    "range r = 1..3;\n"
    "range float f = 0..1.5;\n"
    "{string} S = {\"a\", \"b\"};\n"
    "dvar float x[r] in 0..5;\n"
    "dvar int n in 0..4;\n"
    "maximize sum(i in r) x[i] + n;\n"
    "subject to {\n"
    "  ct: x[1] + n <= count - 8;\n"
    "  forall(s in S) x[2] <= card(S) + 0.5;\n"
    "}\n";

// Takes the common base type, so one helper prints whole models as well as single element
// definitions. A new printer per call keeps printer settings from carrying over between calls.
std::string printed(KivEnvI* env, const KivRttiEnvObjectI* object) {
  KivQelPrinterI printer(env);
  std::ostringstream os;
  printer.print(os, object);
  return os.str();
}

TEST_F(ModelPrinterTest, GeneratedModelOutline) {
  // Fatal on purpose: the lines below need the model that generate leaves in model_. The messages
  // collected in out_ explain a failure.
  ASSERT_TRUE(generate(Text)) << out_.str();
  const std::string text = printed(env_.getImpl(), model_);
  // The searches are independent of one another, so the order of the sections in the outline is
  // not checked here.
  for (const char* line : {
           "// MODEL \"m\"\n",
           "// MODEL DEFINITION\n",
           "// has simple objective\n",
           "// is linear\n",
           "// MODEL SOURCE m.mod\n",
           "int count;\n",
           "range r; /* simple range */\n",
           "range float f; /* simple range */\n",
           "ordered {string} S;\n",
           "dvar float x[r];\n",
           "// OBJECTIVE\n",
           "// CONSTRAINTS\nsubject to {\n",
           "// ACTIVE ELEMENTS\n",
           "int count10; /* internal data */\n",
           "range r = 1..3; /* internal data */\n",
           "int count10; /* internal data */\n",
           "forall(s in S) ",
           "{string} S; /* #2 items */ /* internal data */\n",
           "dvar int n;\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // The index range r appears as its value 1..3. The sum also closes the statement, although the
  // source text puts n after it.
  EXPECT_NE(text.find("+sum(i in 1..3) x[i];\n"), std::string::npos) << text;
}

// What the analysis found of decision expressions and constraints, written after their
// declarations in the model definition.
TEST_F(ModelPrinterTest, AnalysisNotesOfDefinitions) {
  // The objective is chosen for its signs: in 3 * cost - both, cost has coefficient 3 and both has
  // -1. The product y * y makes square nonlinear, and that passes through both to the objective.
  ASSERT_TRUE(
      generate("range R = 1..3;\n"
               "dvar float x[R] in 0..5;\n"
               "dvar float y in 0..5;\n"
               "dexpr float cost = sum(i in R) x[i];\n"
               "dexpr float square = y * y;\n"
               "dexpr float both = cost + square;\n"
               "dexpr float twice[i in R] = 2 * x[i];\n"
               "dexpr float unused = y;\n"
               "constraint lim[R];\n"
               "minimize 3 * cost - both;\n"
               "subject to {\n"
               "  ct: x[1] + y <= 4;\n"
               "  rg: 1 <= x[2] <= 3;\n"
               "  forall(i in R) lim[i]: x[i] <= 5;\n"
               "  conj: x[1] <= 1 && y <= 2;\n"
               "}\n"))
      << out_.str();
  const std::string text = printed(env_.getImpl(), model_);
  // Coefficient 3 gives "minimize 3", while -1 turns the goal into "maximize" with no number,
  // hence the two spaces. Only direct use in the objective is noted: square enters through both,
  // so its line ends after the linearity note. The one-sided ct has bounds, the two-sided rg has
  // mid and bounds, and the logical conj has no note.
  for (const char* line : {
           "// has simple objective\n",
           "// is not linear\n",
           "dexpr float cost; /* used in objective */ /* simple goal minimize 3 */"
           " /* expand indices: i:int in R */\n",
           "dexpr float square; /* not linear */\n",
           "dexpr float both; /* not linear */ /* used in objective */ /* simple goal maximize  */"
           " /* used dexpr: cost, square */\n",
           "dexpr float twice[R];\n",
           "dexpr float unused;\n",
           "constraint ct; /* has bounds */ \n",
           "constraint rg; /* has mid and bounds */ \n",
           "constraint conj;\n",
           "constraint lim[R];\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // An array of constraints writes no notes; its item definition, printed alone, does.
  KivQelElementDefinitionI* lim = definition_->getElementDefinitionTable()->find(env_.getImpl()->intern("lim"));
  // Must be fatal, since the next statement dereferences lim.
  ASSERT_NE(lim, nullptr);
  // The item definition prints "?" in place of a name. Its active index i comes from the forall
  // that labels lim[i].
  EXPECT_EQ(printed(env_.getImpl(), lim->asArray()->getItemDefinition()),
            "constraint ?; /* has bounds */  /* active indices: i:int in R */\n");
}

// An analysis entry without its type definition is refused by name.
TEST_F(ModelPrinterTest, AnalysisEntriesWithoutTypeDefinition) {
  KivEnvI* env = env_.getImpl();
  for (bool constraint : {true, false}) {
    auto* names = new (env) KivQelNameArray(env);
    names->add("i");
    auto* types = new (env) KivQelDefinitionArray(env);
    // The null type under the name "i" is the entry that the expected messages complain about.
    types->add(nullptr);
    auto* collections = new (env) KivQelDefinitionArray(env);
    collections->add(nullptr);
    std::unique_ptr<KivQelElementDefinitionI> definition;
    if (constraint) {
      auto* c = new (env) KivQelConstraintDefinitionI(env, "c", nullptr);
      // The unique_ptr owns the definition through its base type and releases it when printing
      // throws; c keeps the derived type for setIterations.
      definition.reset(c);
      c->setIterations(names, types, collections);
    } else {
      auto* e = new (env) KivQelDecisionExprDefinitionI(env, "e", KivQelDefFloat, nullptr, 0);
      definition.reset(e);
      e->setIterations(names, types, collections);
    }
    try {
      printed(env, definition.get());
      // Reached only when printing does not throw, so a silent success fails the test.
      ADD_FAILURE() << constraint;
    } catch (const KivWrongUsage& e) {
      EXPECT_STREQ(e.getMessage(), constraint ? "no index type available" : "no expand index type available");
    }
  }
}

TEST_F(ModelPrinterTest, ModelNotGenerated) {
  KivEnvI* env = env_.getImpl();
  auto* handler = new (env) KivQelDefaultErrorHandlerI(env, out_);
  auto* source = new (env) KivQelModelSourceI(env, "m.mod");
  source->setStream(new std::istringstream(Text));
  // Assembled by hand, without calling generate, so that the printer meets a model with a
  // definition but no generated content.
  definition_ = new (env) KivQelModelDefinitionI(source, new (env) KivQelSettingsI(env, handler));
  model_ = KivQelModel(KivQelModelDefinition(definition_), sorvo_).getImpl();
  const std::string text = printed(env, model_);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test:
  // nothing may come before the model header.
  EXPECT_EQ(text.rfind("// MODEL \"m\"\n// MODEL DEFINITION\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n// not generated\n\n"), std::string::npos) << text;
}

TEST_F(ModelPrinterTest, ModelsOfTheModellingLayer) {
  KivNumVar x(env_, 0, 10, 2, "x");
  KivModel unnamed(env_);
  // An infinite side is left out of the printed row, giving x <= 3 here and 0 <= x in the named
  // model below.
  unnamed.add(KivRange(env_, -KivInfinity, KivNumExprArg(x), 3));
  // Equal bounds print as one equality, and x + x is merged into 2*x.
  unnamed.add(KivRange(env_, 1, KivNumExprArg(x) + KivNumExprArg(x), 1));
  EXPECT_EQ(printed(env_.getImpl(), unnamed.getImpl()), "x <= 3;\n2*x == 1;\n");
  KivModel named(env_, "m");
  named.add(KivRange(env_, 0, KivNumExprArg(x), KivInfinity));
  // The name adds the "model m { }" wrapper; the unnamed model above prints its bare rows.
  EXPECT_EQ(printed(env_.getImpl(), named.getImpl()), "model m {\n0 <= x;\n}\n");
}

}  // namespace
