// Values after a solve: the solution getter's evaluator bridge shared by nested evaluations, the
// warning about variables the solver never received, the refused slacks and duals, and the
// element table's values of scalar elements.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kiv/algorithm.h"
#include "kiv/comparison.h"
#include "kiv/map.h"
#include "kiv/model_evaluator.h"
#include "kiv/number.h"
#include "kiv/sorvo.h"
#include "kiv/variables.h"
#include "kivqel/data_serializer.h"
#include "kivqel/element.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/solution_getter_bridge.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"
#include "small_model_test_support.h"
#include "sorvo/sorvo.h"

namespace {

// Solves small models and checks what can be read back afterwards: expression values, objectives,
// slacks and duals through the solution getter, scalars and arrays through the element table, and
// arrays written as data. Every test goes through solved(), which fills the model, settings and
// handler that the other helpers and the teardown rely on. The evaluator should hold the getter's
// bridge only while an evaluation runs or an acquireBridge is outstanding, so several tests check
// that installed() is null again. Solution maps cached in the element table last until the model
// changes, a new solve is announced or the cache is cleared.
class SolutionValuesTest : public ::testing::Test {
protected:
  void TearDown() override {
    // Has to come before the deletes, because it prints the generated model reached through
    // model_. A test that deletes the model itself must set model_ to null, which turns both this
    // check and the delete below into no-ops.
    if (!HasFailure()) ExpectSolvedModelRoundTrip(model_, sorvo_);
    // The model goes before the definition it was made from, and both go before the environment
    // they were allocated in is ended.
    delete model_;
    model_ = nullptr;
    delete definition_;
    definition_ = nullptr;
    env_.end();
  }

  // Generates the model on the fixture's solver and solves it.
  KivQelModelI* solved(const std::string& text) {
    ExpectRoundTripBeforeNextModel(model_, sorvo_);
    KivEnvI* env = env_.getImpl();
    // The handler and settings are kept in the fixture so that a test can change the warning
    // switches and limits, or request an abort, after the model has been solved.
    handler_ = new (env) KivQelDefaultErrorHandlerI(env, out_);
    settings_ = new (env) KivQelSettingsI(env, handler_);
    auto* source = new (env) KivQelModelSourceI(env, "m.mod");
    source->setStream(new std::istringstream(text));
    definition_ = new (env) KivQelModelDefinitionI(source, settings_);
    model_ = KivQelModel(KivQelModelDefinition(definition_), sorvo_).getImpl();
    // An exception from generate is not caught here and ends the test. A solve that finds nothing
    // is only recorded as a failure, and the model is still returned.
    model_->generate();
    EXPECT_TRUE(sorvo_.solve());
    return model_;
  }

  // Needs a model from solved() and the name of an element whose value is a numeric expression, as
  // the cast is unchecked. Callers that need an integer expression cast the result once more, as
  // for y.
  KivNumExprI* element(const char* name) {
    return static_cast<KivNumExprI*>(model_->getElement(name)->getValue().getObject());
  }

  // Null can mean that there is no default evaluator or that the evaluator has no getter. The
  // first test therefore asserts that the evaluator exists before it relies on a null answer.
  KivModelEvaluatorSolutionGetterBaseI* installed() {
    KivModelEvaluatorI* evaluator = KivQelDefaultModelEvaluator(env_.getImpl());
    return evaluator != nullptr ? evaluator->getSolutionGetter() : nullptr;
  }

  // Must stay declared before sorvo_, which is constructed from it; members are initialised in
  // order of declaration.
  KivEnv env_;
  KivSorvo sorvo_{env_};
  std::ostringstream out_;
  KivQelErrorHandlerI* handler_ = nullptr;
  KivQelSettingsI* settings_ = nullptr;
  KivQelModelDefinitionI* definition_ = nullptr;
  KivQelModelI* model_ = nullptr;
};

// The optimum is x = 0.5, y = 4, c = 2 * 0.5 + 3 * 4 = 13. As y is an integer and x is not
// negative, the cap of 4.5 stops y at 4, and x takes the remaining 0.5. With y = 3, x could be
// 1.5, but c would be only 12. The tests that use this text depend on these numbers.
const char* const SolutionValuesSmallLp =
    "int Id = 7;\n"
    "float weight = 1.5;\n"
    "dvar float+ x;\n"
    "dvar int y in 0..10;\n"
    "dvar float+ unused;\n"
    "dexpr float c = 2 * x + 3 * y;\n"
    "maximize c;\n"
    "subject to {\n"
    "  cap: x + y <= 4.5;\n"
    "  x <= 2;\n"
    "}\n";

TEST_F(SolutionValuesTest, NestedEvaluationsShareOneBridgeRemovedByTheLastRelease) {
  solved(SolutionValuesSmallLp);
  KivQelSolutionGetterI* getter = model_->getSolutionGetter();
  ASSERT_NE(KivQelDefaultModelEvaluator(env_.getImpl()), nullptr);
  EXPECT_EQ(installed(), nullptr);

  // Plays the outer evaluation, and must be matched by the releaseBridge below. The evaluations in
  // between leave the user count at 1, so the bridge stays until that release brings it to 0.
  getter->acquireBridge();
  auto* bridge = dynamic_cast<KivQelSolutionGetterBridge*>(installed());
  ASSERT_NE(bridge, nullptr);
  EXPECT_EQ(bridge->getGetter(), getter);
  EXPECT_FALSE(bridge->isRelaxed());
  // The inner evaluation uses the outer one's bridge and leaves it in place.
  EXPECT_DOUBLE_EQ(getter->evalNumExpr(element("c")), 13.0);
  EXPECT_EQ(getter->evalIntExpr(static_cast<KivIntExprI*>(element("y"))), 4);
  EXPECT_EQ(installed(), bridge);
  EXPECT_EQ(getter->getBridgeUsers(), 1);
  getter->releaseBridge();
  EXPECT_EQ(getter->getBridgeUsers(), 0);
  EXPECT_EQ(installed(), nullptr);
  // A null handle is accepted and nothing happens.
  KivQelSolutionGetterI::releaseBridgeHandle(nullptr);

  // Another getter's bridge already installed is put back when ours ends.
  KivQelSolutionGetterBridge outer(env_.getImpl(), getter);
  EXPECT_DOUBLE_EQ(getter->evalNumExpr(element("x")), 0.5);
  EXPECT_EQ(installed(), &outer);
}

TEST_F(SolutionValuesTest, WithoutSolutionTheEvaluationIsRefusedAndTheBridgeReleased) {
  solved("dvar float x;\nminimize x;\nsubject to { x >= 2; }\n");
  KivQelSolutionGetterI* getter = model_->getSolutionGetter();
  // Another model taking the solver leaves this one without solution.
  sorvo_.getImpl()->setAnyProperty("__QEL_attached", nullptr);
  // A refused evaluation must leave no user counted and no getter installed, or the next
  // evaluation would start from a stale bridge.
  EXPECT_THROW(getter->evalNumExpr(element("x")), KivQelException);
  EXPECT_EQ(getter->getBridgeUsers(), 0);
  EXPECT_EQ(installed(), nullptr);
}

TEST_F(SolutionValuesTest, AnUnextractedVariableWarnsOnceAndAnswersItsLowerBound) {
  solved(SolutionValuesSmallLp);
  KivQelSolutionGetterI* getter = model_->getSolutionGetter();
  // Both variables are created after the solve, so the solver has no value for them. The lower
  // bound 2.7 on an integer variable makes 3 its least possible value.
  KivNumVar fractional(env_, 2.7, 10, KivVarTypeInt, "z");
  KivNumVar free(env_, -KivInfinity, KivInfinity, KivVarTypeFloat, "w");
  struct Case {
    bool names, warnings;
    // How many warnings the handler may still issue, counted from those already issued when the
    // row starts.
    KivInt roomLeft;
    int expectedWarnings;
  };
  // The order of the rows matters: a variable is reported once only, so the rows that expect
  // silence must come before the one that reports. The first two each switch one setting off, and
  // the third has both on but room for just one more warning, which is not enough for this one.
  const Case cases[] = {{false, true, 50, 0}, {true, false, 50, 0}, {true, true, 1, 0}, {true, true, 50, 1}};
  for (const Case& c : cases) {
    settings_->getTable()->setBool(KivQelSettingNames, c.names);
    settings_->getTable()->setBool(KivQelSettingWarnings, c.warnings);
    handler_->setMaxWarnings(handler_->getWarningCount() + c.roomLeft);
    // Empties the collected text so that the search for "z" below sees only what this row wrote.
    out_.str("");
    const KivInt before = handler_->getWarningCount();
    // The least integer of the domain, twice; a variable without finite bound answers 0.
    EXPECT_DOUBLE_EQ(getter->getNumValue(static_cast<KivNumExprI*>(fractional.getImpl())), 3.0);
    EXPECT_DOUBLE_EQ(getter->getNumValue(static_cast<KivNumExprI*>(fractional.getImpl())), 3.0);
    EXPECT_EQ(handler_->getWarningCount() - before, c.expectedWarnings) << c.names << c.warnings << c.roomLeft;
    if (c.expectedWarnings == 1) {
      EXPECT_NE(out_.str().find("z"), std::string::npos) << out_.str();
    }
  }
  // Once reported, never again.
  const KivInt before = handler_->getWarningCount();
  // The settings and the limit of the last row still hold, so silence about z comes from its
  // having been reported already. The count therefore rises by one, for w.
  getter->getNumValue(static_cast<KivNumExprI*>(fractional.getImpl()));
  EXPECT_DOUBLE_EQ(getter->getNumValue(static_cast<KivNumExprI*>(free.getImpl())), 0.0);
  EXPECT_EQ(handler_->getWarningCount() - before, 1);  // w only
}

TEST_F(SolutionValuesTest, SlacksAndDualsOnlyOfLinearComparisons) {
  solved(SolutionValuesSmallLp);
  KivQelSolutionGetterI* getter = model_->getSolutionGetter();
  KivNumVar a(env_, 0, 1, KivVarTypeFloat, "a");
  KivNumVar b(env_, 0, 1, KivVarTypeFloat, "b");
  KivConstraint equal = a == b;
  KivConstraint lessEqual = a <= b;
  auto* eq = static_cast<KivConstraintI*>(equal.getImpl());
  auto* le = static_cast<KivConstraintI*>(lessEqual.getImpl());
  // The equality of two variables is refused because of its type. The <= has an accepted type, and
  // gets no slack only because the solver has no row for it.
  EXPECT_FALSE(getter->hasSlack(eq));
  EXPECT_FALSE(getter->hasDual(eq));
  // The unary plus turns each lambda into a plain function pointer. Without it the two lambdas
  // would have different types and the braced list could not be deduced.
  for (auto* call : {+[](KivQelSolutionGetterI*g, KivConstraintI*c) { g->getSlack(c); },
                     +[](KivQelSolutionGetterI*g, KivConstraintI*c) { g->getDual(c); }}) {
    try {
      call(getter, eq);
      ADD_FAILURE() << "not refused";
    } catch (const KivException& e) {
      const std::string text = e.getMessage();
      EXPECT_TRUE(text == "No Slack for this type of constraint" || text == "No Dual for this type of constraint")
          << text;
    }
  }
  // A comparison the solver never received has no row.
  EXPECT_FALSE(getter->hasSlack(le));

  // The pool keeps the slacks of ranges only.
  const KivInt poolSize = SVOLgetsolnpoolnumsolns(sorvo_.getImpl()->getSorvoEnv(), sorvo_.getImpl()->getSorvoProblem());
  // Runs only if the solver kept at least one solution in its pool. The getter is fetched again
  // after the selection, and the selection is undone with -1 so that the teardown does not work on
  // a pool solution.
  if (poolSize > 0 && model_->selectPoolSolution(0)) {
    EXPECT_THROW(model_->getSolutionGetter()->getSlack(le), KivQelAssertFailed);
    model_->selectPoolSolution(-1);
  }
}

TEST_F(SolutionValuesTest, ScalarElementsAnswerTheirSolutionValues) {
  solved(SolutionValuesSmallLp);
  KivQelSolutionGetterI* getter = model_->getSolutionGetter();
  KivQelElementTable& table = *model_->getElementTable();
  struct Case {
    const char* name;
    KivNum number;
    // A negative number skips the integer check, as for x and c. For weight the integer reading of
    // 1.5 is 1, so the fraction is dropped.
    KivInt integer;
  };
  for (const Case& c :
       {Case{"Id", 7, 7}, Case{"weight", 1.5, 1}, Case{"x", 0.5, -1}, Case{"y", 4, 4}, Case{"c", 13, -1}}) {
    const KivQelValue value = table.get(c.name);
    EXPECT_DOUBLE_EQ(table.getNumSolutionValue(c.name, value, getter), c.number) << c.name;
    if (c.integer >= 0) {
      EXPECT_EQ(table.getIntSolutionValue(c.name, value, getter), c.integer) << c.name;
    }
  }
  // The bridge ended with each evaluation.
  EXPECT_EQ(installed(), nullptr);
  // A decision element without getter cannot be evaluated; data needs none.
  EXPECT_DOUBLE_EQ(table.getNumSolutionValue("weight", table.get("weight"), nullptr), 1.5);
  try {
    table.getNumSolutionValue("x", table.get("x"), nullptr);
    ADD_FAILURE() << "evaluated";
  } catch (const KivQelException& e) {
    EXPECT_NE(std::string(e.getMessage()).find("x"), std::string::npos) << e.getMessage();
  }
}

TEST_F(SolutionValuesTest, ObjectivesByGetterKindAndTheFirstStepsOfValueRequests) {
  solved(SolutionValuesSmallLp);
  KivQelSolutionGetterI* sorvoGetter = model_->getSolutionGetter();
  EXPECT_DOUBLE_EQ(sorvoGetter->getObjValue(), 13.0);
  KivQelDefaultSolutionGetterI plain(env_.getImpl(), sorvo_.getImpl(), model_);
  // Runs the call and answers the text of the exception it raised. If nothing is raised it answers
  // "not refused", which contains none of the texts searched for, so the check fails. Exceptions
  // of other types pass through and fail the test.
  auto message = [](auto&& call) -> std::string {
    try {
      call();
    } catch (const KivQelException& e) {
      return e.getMessage();
    }
    return "not refused";
  };
  // The plain getter knows no objective; an objective by index is refused by both.
  EXPECT_NE(message([&] { plain.getObjValue(); }).find("pure virtual"), std::string::npos);
  // The cast gives both entries the same pointer type, which the braced list needs.
  for (KivQelSolutionGetterI* getter : {static_cast<KivQelSolutionGetterI*>(&plain), sorvoGetter}) {
    EXPECT_NE(message([&] { getter->getObjValue(0); }).find("getObjValue(KivInt index)"), std::string::npos);
  }
  // Null is enough as the constraint, because the plain getter refuses the request itself.
  EXPECT_NE(message([&] { plain.getDual(nullptr); }).find("getDual()"), std::string::npos);
  EXPECT_DOUBLE_EQ(plain.getNumValue(element("x")), 0.5);
  EXPECT_EQ(plain.getIntValue(static_cast<KivIntExprI*>(element("y"))), 4);

  // A pending abort is raised before the value is read.
  handler_->requestAbort();
  EXPECT_THROW(sorvoGetter->getNumValue(element("x")), KivQelAbort);
  // Clears the pending abort, so that the read below meets only the missing model.
  handler_->setAbortState(0);
  // A getter without model cannot answer.
  KivQelDefaultSolutionGetterI orphan(env_.getImpl(), sorvo_.getImpl(), nullptr);
  EXPECT_THROW(orphan.getNumValue(element("x")), KivQelImplMissing);
}

TEST_F(SolutionValuesTest, PostProcessingBlocksReadTheSolutionThroughTheGettersBridge) {
  const std::string text =
      std::string(SolutionValuesSmallLp) + "execute { writeln(\"seen \", x, \" \", c, \" \", y); }\n";
  std::ostringstream printed;
  env_.getImpl()->setOutputStream(printed);
  solved(text);
  // The execute block runs here and not in solved(), so the text is printed after the solution
  // exists.
  model_->postProcess();
  EXPECT_NE(printed.str().find("seen 0.5 13 4"), std::string::npos) << printed.str() << out_.str();
  // The bridge left every evaluator with its last block.
  EXPECT_EQ(installed(), nullptr);
  EXPECT_EQ(model_->getSolutionGetter()->getBridgeUsers(), 0);
  // The solver may use an evaluator other than the environment's default one, so that one is
  // checked as well. Having none passes too.
  auto* own = dynamic_cast<KivModelEvaluatorI*>(sorvo_.getImpl()->getModelEvaluator());
  EXPECT_TRUE(own == nullptr || own->getSolutionGetter() == nullptr);
}

TEST_F(SolutionValuesTest, SolutionMapsOfDecisionArraysAreBuiltOnceUntilTheCacheIsCleared) {
  // Minimising pushes each variable down to its bound: z becomes 0.5, 1, 1.5, w becomes 2, 3 in
  // the first row and 3, 4 in the second, and d, twice z, becomes 1, 2, 3.
  solved(
      "float data[1..2] = [1.5, 2.5];\n"
      "dvar float+ z[1..3] in 0..10;\n"
      "dvar int w[1..2][1..2] in 0..5;\n"
      "dexpr float d[i in 1..3] = 2 * z[i];\n"
      "minimize sum(i in 1..3) z[i] + sum(i in 1..2, j in 1..2) w[i][j];\n"
      "subject to {\n"
      "  forall(i in 1..3) z[i] >= i / 2;\n"
      "  forall(i in 1..2, j in 1..2) w[i][j] >= i + j;\n"
      "}\n");
  KivQelSolutionGetterI* getter = model_->getSolutionGetter();
  KivQelElementTable& table = *model_->getElementTable();
  const KivQelValue z = table.get("z");
  KivMapI* values = table.getNumSolutionMap("z", z, getter);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(std::string(values->getName()),
            KivQelSolutionNameText(static_cast<KivRttiEnvObjectI*>(z.getObject()),
                                   static_cast<KivMapI*>(static_cast<KivRttiEnvObjectI*>(z.getObject()))->getName()) +
                ".solutionValue");
  // Absolute indices start at 0 while the array's range starts at 1, so index i holds z[i + 1] =
  // (i + 1) / 2.
  for (KivInt i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(values->getAtAbsoluteIndex(i).getNumWord(), (i + 1) / 2.0) << i;
  EXPECT_EQ(table.getNumSolutionMap("z", z, getter), values);
  ASSERT_NE(table.findSolution("z"), nullptr);
  // Without a name nothing is cached: a new map each time, released by the caller.
  KivMapI* unnamed = table.getNumSolutionMap(nullptr, z, getter);
  // Comparing pointers tells a cached map from a new one. Only the unnamed map is released here,
  // since the named one stays with the table.
  EXPECT_NE(unnamed, values);
  KivQelReleaseSolutionCollection(unnamed);

  // Integers of a two-dimensional array, and the values of a decision-expression array.
  KivMapI* ints = table.getIntSolutionMap("w", table.get("w"), getter);
  // A two-dimensional array is a map of maps. Index 1 is its second row, which holds w[2][1] = 3
  // and w[2][2] = 4.
  auto* row = static_cast<KivMapI*>(ints->getAtAbsoluteIndex(1).getPointer());
  EXPECT_EQ(row->getAtAbsoluteIndex(0).getWord(), 3);
  EXPECT_EQ(row->getAtAbsoluteIndex(1).getWord(), 4);
  KivMapI* doubled = table.getNumSolutionMap("d", table.get("d"), getter);
  EXPECT_DOUBLE_EQ(doubled->getAtAbsoluteIndex(2).getNumWord(), 3.0);

  // Data answers its own map; once the cache is cleared, a decision array without getter cannot be
  // evaluated.
  const KivQelValue data = table.get("data");
  // Data is answered with the very map the element holds, not a copy, and no entry is made in the
  // solution cache. A caller must not release it as it would an unnamed solution map.
  EXPECT_EQ(table.getNumSolutionMap("data", data, getter), static_cast<KivRttiEnvObjectI*>(data.getObject()));
  EXPECT_EQ(table.findSolution("data"), nullptr);

  // The maps fetched by name before this point (values, ints and doubled) must not be used after
  // it. The element's value z stays valid and serves to build the map again.
  table.clearSolutionCache();
  EXPECT_EQ(table.findSolution("z"), nullptr);
  EXPECT_THROW(table.getNumSolutionMap("z", z, nullptr), KivQelException);
  KivMapI* again = table.getNumSolutionMap("z", z, getter);
  EXPECT_DOUBLE_EQ(again->getAtAbsoluteIndex(2).getNumWord(), 1.5);
  EXPECT_EQ(installed(), nullptr);
}

TEST_F(SolutionValuesTest, SolutionCollectionsAreDroppedWhenTheModelChangesOrAScriptSolves) {
  solved(
      "dvar float+ z[1..2] in 0..10;\n"
      "dvar float+ spare;\n"
      "minimize sum(i in 1..2) z[i];\n"
      "subject to { forall(i in 1..2) z[i] >= i; }\n");
  KivQelSolutionGetterI* getter = model_->getSolutionGetter();
  KivQelElementTable& table = *model_->getElementTable();
  const KivQelValue z = table.get("z");
  // Builds the map for z, or finds it, and tells whether the table now holds it. It is called
  // again before each event that should drop the map, so that every check starts from a filled
  // cache.
  auto cache = [&] {
    table.getNumSolutionMap("z", z, getter);
    return table.findSolution("z") != nullptr;
  };
  // The first cell of the array, z[1]. Its bound is used below because z is in the objective and
  // the constraints, while spare is in neither.
  auto* first = static_cast<KivNumVarI*>(
      static_cast<KivMapI*>(static_cast<KivRttiEnvObjectI*>(z.getObject()))->getAtAbsoluteIndex(0).getExtractable());
  ASSERT_TRUE(cache());
  // A variable the solver never received changes nothing the model answers for.
  static_cast<KivNumVarI*>(table.get("spare").getObject())->setUB(5);
  EXPECT_NE(table.findSolution("z"), nullptr);
  // A bound of an extracted variable changes the model: the collections of the old solution go.
  first->setUB(8);
  EXPECT_EQ(table.findSolution("z"), nullptr);
  // A solve started from a script.
  ASSERT_TRUE(sorvo_.solve());
  ASSERT_TRUE(cache());
  KivQelResetAttachedModel(sorvo_.getImpl());
  EXPECT_EQ(table.findSolution("z"), nullptr);
  // Once the model object has ended (its variables with it), changes reach it no more.
  ASSERT_TRUE(cache());
  // The model is deleted while a solution map is still cached. The getter, the table, z and first
  // must not be used from here on, and the null pointer keeps the teardown from deleting the model
  // twice.
  delete model_;
  model_ = nullptr;
  // A fresh variable is needed, since the model's own went with it. The bound change and the reset
  // below pass simply by returning without reaching the deleted model.
  auto* other = new (env_.getImpl()) KivNumVarI(env_.getImpl(), 0.0, 10.0, 2);
  other->setUB(9);
  KivQelResetAttachedModel(sorvo_.getImpl());
}

TEST_F(SolutionValuesTest, DecisionArraysAreWrittenAsDataWithTheirSolutionValues) {
  solved(
      "dvar float+ z[1..3] in 0..10;\n"
      "dvar int w[1..2][1..2] in 0..5;\n"
      "minimize sum(i in 1..3) z[i] + sum(i in 1..2, j in 1..2) w[i][j];\n"
      "subject to {\n"
      "  forall(i in 1..3) z[i] >= i / 2;\n"
      "  forall(i in 1..2, j in 1..2) w[i][j] >= i + j;\n"
      "}\n");
  // Makes a new serializer on each call, so the text holds the one element only and shows the
  // state of the solution cache at that moment.
  auto written = [&](const char* name) {
    KivQelDataSerializerI serializer(env_.getImpl(), 6);
    serializer.addElement(model_->getElement(name));
    return serializer.getText();
  };
  EXPECT_NE(written("z").find("[0.5 1 1.5]"), std::string::npos) << written("z");
  const std::string w = written("w");
  EXPECT_NE(w.find("[[2 3]"), std::string::npos) << w;
  EXPECT_NE(w.find("[3 4]]"), std::string::npos) << w;
  // Once the solution map is cached, that map is written.
  KivQelElementTable& table = *model_->getElementTable();
  KivMapI* cached = table.getNumSolutionMap("z", table.get("z"), model_->getSolutionGetter());
  // 7.25 is a value the solver does not hold (z[1] is 0.5). Finding it in the text shows that the
  // cached map was written and the solution was not read again.
  cached->setAt(0, KivQelObject(7.25));
  EXPECT_NE(written("z").find("[7.25 1 1.5]"), std::string::npos) << written("z");
}

}  // namespace

TEST_F(SolutionValuesTest, PostProcessingElementsOverDecisionExpressionsReadTheirSolutionValue) {
  // Both elements depend on decisions, so they can be computed only once a solution exists: late =
  // 13 + 1 = 14 and count = y = 4. The execute block prints them during postProcess.
  const std::string text = std::string(SolutionValuesSmallLp) +
                           "float late = c + 1;\n"
                           "int count = y;\n"
                           "execute { writeln(\"late \", late, \" count \", count); }\n";
  std::ostringstream printed;
  env_.getImpl()->setOutputStream(printed);
  solved(text);
  model_->postProcess();
  EXPECT_NE(printed.str().find("late 14 count 4"), std::string::npos) << printed.str() << out_.str();
}

// Sums over maps of variables read each cell's solution value; the expected values are worked out
// from the variables' own values in the solver.
TEST_F(SolutionValuesTest, SumsOverMapsOfVariablesAnswerTheirValueAtTheSolution) {
  // The sums cover a weighted float and a weighted integer array, an integer sum over two arrays,
  // and a filtered sum that leaves out i = 2. Within a cell x and k have the same weight in the
  // objective, which is why different splits tie.
  solved(
      "range R = 1..3;\n"
      "float w[R] = [1.5, 2, 3];\n"
      "dvar float x[R] in -1..2;\n"
      "dvar int k[R] in 0..5;\n"
      "dvar boolean b[R];\n"
      "dexpr float fx = sum(i in R) w[i] * x[i];\n"
      "dexpr float fk = sum(i in R) w[i] * k[i];\n"
      "dexpr int ik = sum(i in R) (k[i] + b[i]);\n"
      "dexpr float mixed = sum(i in R: i != 2) (x[i] - k[i]);\n"
      "maximize fx + fk + sum(i in R) b[i];\n"
      "subject to {\n"
      "  forall(i in R) x[i] + k[i] <= 3.5 - i;\n"
      "  b[1] + b[2] <= 1;\n"
      "}\n");
  KivQelSolutionGetterI* getter = model_->getSolutionGetter();
  // Reads the variables straight from the solver and not through the getter, so the expected sums
  // do not depend on the code being checked.
  auto values = [&](const char* name) {
    KivNumVarArray vars = model_->getElement(name)->asVarArray();
    KivNumArray got(env_, vars.getSize());
    sorvo_.getValues(vars, got);
    std::vector<KivNum> out;
    for (KivInt i = 0; i < got.getSize(); ++i) out.push_back(got[i]);
    return out;
  };
  const std::vector<KivNum> x = values("x");
  const std::vector<KivNum> k = values("k");
  const std::vector<KivNum> b = values("b");
  // Repeats the model's weights, shifted to start at 0, so w[0] belongs to i = 1.
  const KivNum w[] = {1.5, 2, 3};
  // The optimum splits each x[i] + k[i] = 3.5 - i in more than one way: the expected sums are
  // those of the values the solver holds.
  EXPECT_DOUBLE_EQ(getter->evalNumExpr(element("fx")), w[0] * x[0] + w[1] * x[1] + w[2] * x[2]);
  EXPECT_DOUBLE_EQ(getter->evalNumExpr(element("fk")), w[0] * k[0] + w[1] * k[1] + w[2] * k[2]);
  EXPECT_EQ(getter->evalIntExpr(static_cast<KivIntExprI*>(element("ik"))),
            static_cast<KivInt>(k[0] + k[1] + k[2] + b[0] + b[1] + b[2]));
  // Index 1 is missing because the filter i != 2 drops the second cell.
  EXPECT_DOUBLE_EQ(getter->evalNumExpr(element("mixed")), x[0] - k[0] + x[2] - k[2]);
  // The optimum itself: 1.5 * 2.5 + 2 * 1.5 + 3 * 0.5 + 2 (two of the b's).
  EXPECT_NEAR(sorvo_.getObjValue(), 10.25, 1e-9);
}
