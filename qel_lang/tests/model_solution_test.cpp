// The model object after a solve: solution getters, solution printing, data exports, display
// names and post-processing; and the data serializer's layout, numbers and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "kiv/map.h"
#include "kiv/modelling.h"
#include "kiv/ranges.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_index_set.h"
#include "kivqel/conflict_iterators.h"
#include "kivqel/data_serializer.h"
#include "kivqel/data_source.h"
#include "kivqel/element.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_exceptions.h"
#include "kivqel/model_source.h"
#include "kivqel/printer.h"
#include "kivqel/private/element_table.h"
#include "kivqel/result_publisher.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"
#include "small_model_test_support.h"
#include "sorvo/sorvo.h"

namespace {

// 9007199254740991 is 2^53 - 1, the end of the range in which a double holds each whole number
// exactly. The serializer test relies on this value being written as "maxint", and its negation as
// "-maxint", when it arrives as a floating number.
constexpr KivNum MaxInt = 9007199254740991.0;

// Holds one environment, one solver and the models a test makes on that solver. A test usually
// calls generated(), solves sorvo_ and then questions the model. The solver is shared, so a solve
// concerns the model generated last, and generating another one takes the solution away from the
// model before it.
class ModelSolutionTest : public ::testing::Test {
protected:
  // The order of the steps matters. The round trip needs the last model and its solver alive, the
  // models go before the definitions they were built on, and the environment ends last because the
  // objects were allocated in it. A test that already failed skips the round trip, so its own
  // message is not buried under follow-up failures.
  void TearDown() override {
    if (!HasFailure() && !models_.empty()) ExpectSolvedModelRoundTrip(models_.back(), sorvo_);
    for (KivQelModelI* model : models_) delete model;
    for (KivQelModelDefinitionI* definition : definitions_) delete definition;
    env_.end();
  }

  // Handler and settings are made on first use and then shared by all models of the test.
  // Everything the handler reports therefore gathers in out_, and an error reported for one model
  // is still on the handler when the next one loads.
  KivQelSettingsI* settings() {
    if (settings_ == nullptr) {
      KivEnvI* env = env_.getImpl();
      handler_ = new (env) KivQelDefaultErrorHandlerI(env, out_);
      settings_ = new (env) KivQelSettingsI(env, handler_);
    }
    return settings_;
  }

  // A model object over the text on the fixture's solver (not generated).
  KivQelModelI* makeModel(const std::string& text) {
    // The previous model is checked here, before the new one can take the solver from it. A test
    // that makes several models must leave each in a state that passes this check before it asks
    // for the next.
    if (!models_.empty()) ExpectRoundTripBeforeNextModel(models_.back(), sorvo_);
    KivEnvI* env = env_.getImpl();
    // The name "m.mod" is not arbitrary: it comes back in the locations that conflicts and
    // relaxations print, and as the "m-" prefix of the display name.
    auto* source = new (env) KivQelModelSourceI(env, "m.mod");
    source->setStream(new std::istringstream(text));
    definitions_.push_back(new (env) KivQelModelDefinitionI(source, settings()));
    // The two handles are temporaries. The model object behind them outlives them, and the raw
    // pointer kept in models_ is what TearDown deletes later.
    models_.push_back(KivQelModel(KivQelModelDefinition(definitions_.back()), sorvo_).getImpl());
    return models_.back();
  }

  // Makes the model and generates it on the solver. A failure is recorded together with the
  // handler's diagnostics and then raised again, so the test body stops instead of working with a
  // model that was not generated.
  KivQelModelI* generated(const std::string& text) {
    KivQelModelI* model = makeModel(text);
    try {
      model->generate();
    } catch (const KivException& e) {
      ADD_FAILURE() << e.getMessage() << "\n" << out_.str();
      throw;
    }
    return model;
  }

  std::string printed(KivQelModelI* model) {
    std::ostringstream os;
    model->printSolution(os);
    return os.str();
  }

  // Turns the outcome of an action into text. Tests often call it twice, once on the code under
  // test and once on a lambda throwing the expected exception, so that the comparison does not
  // depend on the wording of the message. An exception that is not a KivException passes through.
  static std::string messageOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const KivException& e) {
      return e.getMessage();
    }
    return "(nothing raised)";
  }

  // env_ must stay declared ahead of sorvo_, because members are initialised in the order of
  // declaration and the solver is built from the environment.
  KivEnv env_;
  KivSorvo sorvo_{env_};
  // Collects what the error handler writes, warnings included. Tests empty it with str("") just
  // before the step whose output they want to see alone.
  std::ostringstream out_;
  KivQelErrorHandlerI* handler_ = nullptr;
  KivQelSettingsI* settings_ = nullptr;
  // The two vectors own their objects through raw pointers. Definitions are stored here separately
  // because they have to outlive the models.
  std::vector<KivQelModelDefinitionI*> definitions_;
  std::vector<KivQelModelI*> models_;
};

// With y whole, the best point is y = 4 and x = 0.5, which gives 2 * 0.5 + 3 * 4 = 13. With y
// continuous it is y = 4.5 and x = 0, which gives 13.5. Several tests tell the integer model from
// its relaxation by these two objectives. "unused" occurs in no constraint and not in the
// objective, and the second constraint carries no label.
const char* const SmallLp =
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

// The header is written as comment lines, followed by the decision variables in the order of their
// declaration. "unused" is printed although nothing refers to it, while the decision expression c
// is not printed and has to be read through its element.
TEST_F(ModelSolutionTest, PrintSolutionWritesTheHeaderAndEveryDecisionVariable) {
  KivQelModelI* model = generated(SmallLp);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_EQ(printed(model),
            "// solution (integer optimal solution) with objective 13\n"
            "// Quality Max. bound infeasibility   = 0\n"
            "// Max. row infeasibility     = 0\n"
            "// Max. integrality violation = 0\n"
            "\n"
            "x = 0.5;\n"
            "y = 4;\n"
            "unused = 0;\n");

  // Element handles read decision expressions through the getter.
  KivQelElementI* c = model->getElement("c");
  EXPECT_EQ(c->asNum(), 13.0);

  // The first statement after the header uses the whole line width.
  std::ostringstream wide;
  // The stream already holds a line when the solution is printed, so the layout must not count
  // earlier text. The objective is 30 * 1000 + (1 + ... + 30) = 30465. The first row ends at 79
  // characters and the second at 78; another " 1016" or " 1030" would take either past 80.
  wide << "OBJECTIVE 13\n";
  // Generating this model moves the solver over to it, so the solve below is for the array model.
  // It has no integer variables, which is why its header says "optimal" and has no integrality
  // line.
  KivQelModelI* array = generated(
      "dvar float+ a[1..30];\nminimize sum(i in 1..30) a[i];\nsubject to {\n"
      "  forall(i in 1..30) a[i] >= 1000 + i;\n}\n");
  ASSERT_TRUE(sorvo_.solve());
  array->printSolution(wide);
  EXPECT_EQ(wide.str(),
            "OBJECTIVE 13\n// solution (optimal) with objective 30465\n"
            "// Quality Max. bound infeasibility   = 0\n"
            "// Max. row infeasibility     = 0\n\n"
            "a = [1001 1002 1003 1004 1005 1006 1007 1008 1009 1010 1011 1012 1013 1014 1015\n"
            "         1016 1017 1018 1019 1020 1021 1022 1023 1024 1025 1026 1027 1028 1029\n"
            "         1030];\n");
}

// Goes from the integer model to the relaxation and back. Each change needs a new solve before
// values are read: 13 with y whole, 13.5 with y = 4.5, then 13 again.
TEST_F(ModelSolutionTest, IntegerRelaxationConvertsTheIntegerVariablesOnce) {
  KivQelModelI* model = generated(SmallLp);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 13.0, 1e-9);
  model->convertAllIntVars();
  KivModelI* relaxation = model->getIntegerRelaxation();
  ASSERT_NE(relaxation, nullptr);
  // A second conversion must keep the existing relaxation. The pointer comparison below would
  // notice a relaxation that had been built anew.
  model->convertAllIntVars();
  EXPECT_EQ(model->getIntegerRelaxation(), relaxation);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 13.5, 1e-9);
  const std::string text = printed(model);
  // The relaxation is continuous: its quality report has no integrality line.
  EXPECT_EQ(text.substr(text.find('\n') + 1),
            "// Quality Max. bound infeasibility   = 0\n"
            "// Max. row infeasibility     = 0\n\n"
            "/* all integer decision variables converted to float */\n"
            "x = 0;\n"
            "y = 4.5;\n"
            "unused = 0;\n");
  // Dropping the relaxation hands the integer model back to the solver. The conversion note must
  // also be gone from the text printed after the next solve.
  model->removeIntegerRelaxation();
  EXPECT_EQ(model->getIntegerRelaxation(), nullptr);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 13.0, 1e-9);
  EXPECT_EQ(printed(model).find("converted"), std::string::npos);
}

// With the integer variables converted to floats, an element of a decision-expression array over
// integer variables has no value to read in post-processing; one over float variables reads the
// relaxation's.
TEST_F(ModelSolutionTest, ConvertedIntegerVariablesRefuseDecisionExpressionsOverThem) {
  // Output of the script's writeln goes to the environment's stream. Sending it to out_ lets the
  // test read what the execute block printed.
  env_.getImpl()->setOutputStream(out_);
  // Builds the same model each time with a different element read by v. Per index the integer
  // optimum is y = 4 and x = 0.5, so d[1] = 16 and e[1] = 1.5. In the relaxation y = 4.5 and x =
  // 0, so e[1] = 0, and d[1] is refused.
  const auto text = [](const char* read) {
    return std::string(
               "dvar int y[1..2] in 0..10;\n"
               "dvar float+ x[1..2];\n"
               "dexpr float d[i in 1..2] = 4 * y[i];\n"
               "dexpr float e[i in 1..2] = 3 * x[i];\n"
               "maximize sum(i in 1..2) (d[i] + e[i]);\n"
               "subject to { forall(i in 1..2) x[i] + y[i] <= 4.5; }\n"
               "float v = ") +
           read + ";\nexecute { writeln(\"v=\", v); }\n";
  };
  const struct {
    const char* read;
    bool relaxed;
    const char* expected;
  } cases[] = {
      {"d[1]", false, "v=16\n"},
      {"e[1]", false, "v=1.5\n"},
      {"e[1]", true, "v=0\n"},
      {"d[1]", true, "convertAllIntVars() is not supported for this dexpr element"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.read) + (c.relaxed ? " relaxed" : ""));
    // The text of the previous case has to go, otherwise the search below could find a match that
    // this case did not produce.
    out_.str("");
    KivQelModelI* model = generated(text(c.read));
    if (c.relaxed) model->convertAllIntVars();
    ASSERT_TRUE(sorvo_.solve());
    const std::string raised = messageOf([&] { model->postProcess(); });
    // Script output and exception message are searched as one string, so the same check serves the
    // cases that print a value and the one that is refused.
    EXPECT_NE((out_.str() + raised).find(c.expected), std::string::npos) << out_.str() << raised;
    // The model checked against its written text is the integer one.
    if (c.relaxed) {
      // The integer model is put back and solved because the check on this model comes later: in
      // makeModel for the next case, or in TearDown after the last one.
      model->removeIntegerRelaxation();
      ASSERT_TRUE(sorvo_.solve());
    }
  }
}

TEST_F(ModelSolutionTest, WithoutSolutionNothingIsPrinted) {
  // This model is made but not generated. Printing must raise before the first character is
  // written, which the empty stream confirms.
  KivQelModelI* fresh = makeModel(SmallLp);
  const std::string noSolution = "No solution is available.";
  std::ostringstream os;
  EXPECT_EQ(messageOf([&] { fresh->printSolution(os); }),
            messageOf([] { throw KivQelExceptionImpl(KivQelKeyId::INTERFACE_005_MODEL_NO_SOLUTION_AVAILABLE); }));
  EXPECT_EQ(os.str(), "");

  // Here the solver did run and found the bounds 2 and 1 contradictory. Having been solved is not
  // enough: without a feasible point, both printing and post-processing refuse.
  KivQelModelI* infeasible = generated("dvar float x;\nminimize x;\nsubject to { x >= 2; x <= 1; }\n");
  EXPECT_FALSE(sorvo_.solve());
  EXPECT_FALSE(infeasible->getSolutionGetter()->hasSolution());
  EXPECT_THROW(infeasible->printSolution(os), KivQelException);
  EXPECT_THROW(infeasible->postProcess(), KivQelException);
  EXPECT_EQ(os.str(), "");
}

// Both models sit on the fixture's one solver. The first has a solution until the second is
// generated, and from then on its getter must deny having one instead of reporting the values of
// the other model.
TEST_F(ModelSolutionTest, AModelWhoseSolverTookAnotherModelHasNoSolution) {
  KivQelModelI* first = generated(SmallLp);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_TRUE(first->getSolutionGetter()->hasSolution());
  KivQelModelI* second = generated("dvar float+ z;\nminimize z;\nsubject to { z >= 1; }\n");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_TRUE(second->getSolutionGetter()->hasSolution());
  EXPECT_FALSE(first->getSolutionGetter()->hasSolution());
  std::ostringstream header;
  // The qualified name calls the base class's printHeader directly, past any override. The false
  // argument asks for the header without the quality lines.
  first->getSolutionGetter()->KivQelSolutionGetterI::printHeader(header, false);
  EXPECT_EQ(header.str(), "no solution");
}

TEST_F(ModelSolutionTest, PoolSelectionAndRefusedQueries) {
  KivQelModelI* model = generated(SmallLp);
  ASSERT_TRUE(sorvo_.solve());
  KivQelSolutionGetterI* defaultGetter = model->getSolutionGetter();
  // Index -1 stands for the default getter, and selecting it while it is already active changes
  // nothing.
  EXPECT_TRUE(model->selectPoolSolution(-1));
  EXPECT_EQ(model->getSolutionGetter(), defaultGetter);
  // The size of the pool is asked from the solver itself, since the number of solutions kept may
  // vary. Valid indexes run from 0 to poolSize - 1, so poolSize is the first one to be refused,
  // and a refusal leaves the current getter in place.
  const KivInt poolSize = SVOLgetsolnpoolnumsolns(sorvo_.getImpl()->getSorvoEnv(), sorvo_.getImpl()->getSorvoProblem());
  EXPECT_FALSE(model->selectPoolSolution(poolSize));
  EXPECT_EQ(model->getSolutionGetter(), defaultGetter);
  // The pool may be empty, in which case there is nothing to select and the block is skipped.
  if (poolSize > 0) {
    EXPECT_TRUE(model->selectPoolSolution(0));
    std::ostringstream header;
    model->getSolutionGetter()->printHeader(header, false);
    // rfind with start position 0 is a test for a prefix. The objective after it is left open
    // because a pool solution need not be pinned to one value.
    EXPECT_EQ(header.str().rfind("pool solution #0 with objective ", 0), 0u) << header.str();
    EXPECT_EQ(header.str().find('\n'), std::string::npos) << header.str();
    // The pool's solutions are integral and feasible: x + y <= 4.5, x <= 2 and y in 0..10 hold.
    std::ostringstream withQuality;
    model->getSolutionGetter()->printHeader(withQuality, true);
    // The header with quality begins with the very text of the header without it. Cutting off that
    // length leaves the quality lines alone for the comparison.
    EXPECT_EQ(withQuality.str().substr(header.str().size()),
              "\nQuality Max. bound infeasibility   = 0\nMax. row infeasibility     = 0\n"
              "Max. integrality violation = 0\n")
        << withQuality.str();
    // Back to the default getter, so that what follows, TearDown included, does not look at the
    // model through a pool solution.
    EXPECT_TRUE(model->selectPoolSolution(-1));
  }
  EXPECT_EQ(messageOf([&] { defaultGetter->getObjValue(1); }),
            "getObjValue(KivInt index) is not available for this engine.");
}

// Data declared with a value in the model text counts as internal. This model has no data source,
// so the external export is empty. Decision variables and the decision expression are left out of
// both.
TEST_F(ModelSolutionTest, ExportsSelectExternalAndInternalData) {
  KivQelModelI* model = generated(SmallLp);
  ASSERT_TRUE(sorvo_.solve());
  std::ostringstream internal;
  model->exportInternalData(internal, nullptr);
  // The label "cap" is an element holding its constraint.
  EXPECT_EQ(internal.str(),
            "Id = 7;\n"
            "weight = 1.5;\n"
            "// CONSTRAINT cap\n");
  std::ostringstream external;
  model->exportExternalData(external, nullptr);
  EXPECT_EQ(external.str(), "");
}

TEST_F(ModelSolutionTest, ElementsAnswerTheirSelectionsAndWriteTheirData) {
  KivQelModelI* model = makeModel(SmallLp);
  EXPECT_EQ(model->makeElementIterator(true), nullptr);  // not generated
  model = generated(SmallLp);
  ASSERT_TRUE(sorvo_.solve());
  // The iterator walks the elements resolved so far.
  for (const char* name : {"Id", "weight"}) model->getElement(name);
  // The caller owns the iterator, hence the unique_ptr.
  std::unique_ptr<KivQelElementIteratorI> elements(model->makeElementIterator(true));
  ASSERT_NE(elements, nullptr);
  EXPECT_TRUE(elements->isType(KivQelElementIteratorI::GetTypeInfo()));
  EXPECT_TRUE(elements->isType(KivDestroyableI::GetTypeInfo()));
  EXPECT_FALSE(elements->isType(KivQelElementI::GetTypeInfo()));
  // Records per element name which of the four questions it answers with yes: v for a variable, e
  // for a decision expression, i for internal and x for external data. The variable x gives "vi",
  // so the kinds are not exclusive.
  std::map<std::string, std::string> selections;
  std::ostringstream data;
  for (; elements->ok(); elements->next()) {
    KivQelElementI* element = elements->get();
    EXPECT_TRUE(element->isType(KivQelElementI::GetTypeInfo()));
    EXPECT_FALSE(element->isType(KivQelElementIteratorI::GetTypeInfo()));
    selections[element->getName()] = std::string(element->isDecisionVariableElement() ? "v" : "") +
                                     (element->isDecisionExpressionElement() ? "e" : "") +
                                     (element->isInternalData() ? "i" : "") + (element->isExternalData() ? "x" : "");
    // Being internal data does not mean that an element is written here: variables and decision
    // expressions say yes to that too, so they have to be left out by their own tests.
    if (!element->isDecisionVariableElement() && !element->isDecisionExpressionElement()) {
      KivQelDataSerializerI serializer(env_.getImpl(), settings(), data, nullptr);
      element->serialize(serializer);
    }
  }
  EXPECT_EQ(selections["x"], "vi");
  EXPECT_EQ(selections["c"], "ei");
  EXPECT_EQ(selections["Id"], "i");
  EXPECT_EQ(data.str(), "// CONSTRAINT cap\nId = 7;\nweight = 1.5;\n");  // resolution order
  // The type index must be the same on each call for one class and differ between classes.
  EXPECT_EQ(KivQelElementI::GetTypeIndex(), KivQelElementI::GetTypeIndex());
  EXPECT_NE(KivQelElementI::GetTypeIndex(), KivQelElementIteratorI::GetTypeIndex());
}

TEST_F(ModelSolutionTest, ModelServicesLocationsHandlersAndExternalData) {
  // Variables are named after their elements ("names" on), which finds their locations.
  settings()->getTable()->setBool(settings()->getTable()->indexOf("names"), true);
  KivQelModelI* model = generated(SmallLp);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_TRUE(model->checkSolution());
  // No custom data handler is ever registered.
  EXPECT_FALSE(model->hasCustomDataHandler("h"));
  std::vector<const char*> names;
  model->listCustomDataHandlers(names);
  EXPECT_TRUE(names.empty());
  // The expected message is made from the same key and argument, so the test checks which error is
  // raised and not how it is worded.
  EXPECT_EQ(messageOf([&] { model->findCustomDataHandler("h"); }), messageOf([] {
              KivQelExceptionImpl error(KivQelKeyId::MODEL_CUSTOM_HANDLER_NOT_FOUND);
              error.addStringArgument("h");
              throw error;
            }));
  // Variables find the location of the element they are named after.
  KivQelElementI* x = model->getElement("x");
  const KivQelLocationI* location = model->getLocationOf(x->asNumVar().getImpl());
  ASSERT_NE(location, nullptr);
  // The declaration of x is the third line of SmallLp, and lines are counted from 1.
  EXPECT_EQ(location->getStartLine(), 3);
  EXPECT_EQ(model->getLocationOf(nullptr), nullptr);
  // A model without data sources has no external data.
  std::unique_ptr<KivQelDataElementsI> external(model->makeDataElements());
  EXPECT_TRUE(external->getNames().empty());
}

// b and c allow x + y to reach at most 3 + 4 = 7, while a wants 10. These three form the conflict.
// d does not take part, as x - y cannot exceed 3 anyway.
const char* const Infeasible =
    "dvar float+ x;\n"
    "dvar float+ y;\n"
    "minimize x + y;\n"
    "subject to {\n"
    "  a: x + y >= 10;\n"
    "  b: x <= 3;\n"
    "  c: y <= 4;\n"
    "  d: x - y <= 100;\n"
    "}\n";

TEST_F(ModelSolutionTest, ConflictsAreRefinedPrintedAndExcludedInTurn) {
  KivQelModelI* notYet = makeModel(Infeasible);
  std::ostringstream none;
  EXPECT_EQ(messageOf([&] { notYet->printConflict(none); }),
            messageOf([] { throw KivQelExceptionImpl(KivQelKeyId::INTERFACE_007_MODEL_NEED_GENERATE); }));

  KivQelModelI* model = generated(Infeasible);
  ASSERT_FALSE(sorvo_.solve());
  std::ostringstream first;
  EXPECT_EQ(model->printConflict(first), 3);
  EXPECT_EQ(first.str(),
            "a at 5:3-18 m.mod\n  The model is in conflict.\n"
            "b at 6:3-13 m.mod\n  The model is in conflict.\n"
            "c at 7:3-13 m.mod\n  The model is in conflict.\n");
  KivQelConflictIteratorI* conflicts = model->getConflictIterator();
  // Printing has already moved the iterator along, so it is started again before a conflict is
  // refined by hand.
  conflicts->start();
  ASSERT_TRUE(conflicts->ok());
  EXPECT_TRUE(conflicts->refine());
  EXPECT_EQ(conflicts->getStatus(), 2);
  // Without its members the model has no other conflict.
  EXPECT_TRUE(conflicts->excludeConflict());
  // With a, b and c excluded, only d is left, which is feasible alone. The iterator is then at its
  // end, where ok() is false and next() is an assertion failure instead of a quiet no-op.
  std::ostringstream second;
  EXPECT_EQ(model->printConflict(second), 0);
  EXPECT_EQ(second.str(), "  No conflict was found.\n");
  EXPECT_FALSE(conflicts->ok());
  EXPECT_THROW(conflicts->next(), KivQelAssertFailed);
}

TEST_F(ModelSolutionTest, ConflictPreferencesComeFromPairs) {
  KivQelModelI* model = generated(Infeasible);
  ASSERT_FALSE(sorvo_.solve());
  KivQelConflictIteratorI* conflicts = model->getConflictIterator();
  // Preferences are given for the constraint object and not for its label, so the name is first
  // resolved through the model's element.
  auto constraint = [&](const char* name) { return model->getElement(name)->asConstraint().getImpl(); };
  // b is left out: a and c alone are feasible.
  conflicts->addPreference(constraint("a"), 1.0);
  // The negative preference is what keeps b out. With x free to grow, x = 6 and y = 4 satisfy a
  // and c, and d holds with 6 - 4 = 2, so there is no conflict to refine.
  conflicts->addPreference(constraint("b"), -1.0);
  conflicts->addPreference(constraint("c"), 2.0);
  EXPECT_FALSE(conflicts->refine());
  std::ostringstream os;
  EXPECT_EQ(model->printConflict(os), 0);
  EXPECT_EQ(os.str(), "  No conflict was found.\n");
}

// Since a is the one constraint with a preference, b and c stay as they are. x + y can then reach
// 7, so the lower bound of a moves from 10 to 7 and its infinite upper bound remains.
TEST_F(ModelSolutionTest, RelaxationsMoveThePreferredBounds) {
  KivQelModelI* model = generated(Infeasible);
  ASSERT_FALSE(sorvo_.solve());
  KivQelRelaxationIteratorI* relaxation = model->getRelaxationIterator();
  ASSERT_NE(relaxation, nullptr);
  KivQelElementI* a = model->getElement("a");
  relaxation->addPreference(a->asConstraint().getImpl(), 1.0);
  const std::string expected = "a at 5:3-18 m.mod\n    relax [10,Infinity] to [7,Infinity] value is 7\n";
  // Printing twice must give the same text, which shows that each call begins a fresh pass and
  // leaves no relaxed bound behind in the model.
  for (int twice = 0; twice < 2; ++twice) {
    std::ostringstream os;
    EXPECT_EQ(model->printRelaxation(os), 1);
    EXPECT_EQ(os.str(), expected);
  }
  // The same relaxation is now walked by hand. After the single entry, refine() finds no further
  // one and next() fails its assertion.
  EXPECT_TRUE(relaxation->start());
  EXPECT_EQ(relaxation->isBoundRelaxation(), 1);
  EXPECT_EQ(relaxation->getValue(), 7.0);
  relaxation->next();
  EXPECT_FALSE(relaxation->refine());
  EXPECT_THROW(relaxation->next(), KivQelAssertFailed);
}

// The gap is 10 - 7 = 3 units. Moving a down to 7, b up to 6 or c up to 7 would each close it
// alone, so the test demands one moved element but does not say which.
TEST_F(ModelSolutionTest, DefaultRelaxationOverEveryConstraint) {
  KivQelModelI* model = generated(Infeasible);
  ASSERT_FALSE(sorvo_.solve());
  std::ostringstream os;
  // Three units must move; one element moves them all.
  EXPECT_EQ(model->printRelaxation(os), 1) << os.str();
  EXPECT_NE(os.str().find("    relax ["), std::string::npos) << os.str();
}

// x <= 2 or x >= 8 against 3 <= x <= 7: the conflict and the relaxation go through the
// disjunction, which the solver states with binaries and indicators.
const char* const InfeasibleDisjunction =
    "dvar float+ x;\n"
    "dvar float+ y;\n"
    "minimize x + y;\n"
    "subject to {\n"
    "  a: x <= 2 || x >= 8;\n"
    "  b: x >= 3;\n"
    "  c: x <= 7;\n"
    "  d: y <= 100;\n"
    "}\n";

// b and c keep x within 3 to 7, where neither side of a can hold, so all three are needed for the
// conflict. The report names the labelled constraints and not the rows and binaries the solver
// uses for the disjunction. How many elements a relaxation moves is left open.
TEST_F(ModelSolutionTest, ConflictsAndRelaxationsTakeLogicalConstraints) {
  KivQelModelI* model = generated(InfeasibleDisjunction);
  ASSERT_FALSE(sorvo_.solve());
  std::ostringstream conflict;
  EXPECT_EQ(model->printConflict(conflict), 3) << conflict.str();
  EXPECT_EQ(conflict.str(),
            "a at 5:3-23 m.mod\n  The model is in conflict.\n"
            "b at 6:3-13 m.mod\n  The model is in conflict.\n"
            "c at 7:3-13 m.mod\n  The model is in conflict.\n");
  std::ostringstream relaxation;
  EXPECT_GE(model->printRelaxation(relaxation), 1) << relaxation.str();
  EXPECT_EQ(relaxation.str().find("No relaxation"), std::string::npos) << relaxation.str();
}

// y = |x - 5| (an absolute-value constraint of the solver) with y >= 3 leaves x <= 2 or x >= 8,
// which 4 <= x <= 6 forbids; z = max(x, y) (a maximum constraint) and z >= 1 take no part. The
// only minimal conflict is a, b, c and d: without any one of them the model is feasible.
const char* const InfeasibleFunctions =
    "dvar float x in 0..10;\n"
    "dvar float y in 0..10;\n"
    "dvar float z in 0..10;\n"
    "minimize x + z;\n"
    "subject to {\n"
    "  a: y == abs(x - 5);\n"
    "  b: y >= 3;\n"
    "  c: x >= 4;\n"
    "  d: x <= 6;\n"
    "  e: z == maxl(x, y);\n"
    "  f: z >= 1;\n"
    "}\n";

TEST_F(ModelSolutionTest, ConflictsAndRelaxationsTakeGeneralConstraints) {
  KivQelModelI* model = generated(InfeasibleFunctions);
  ASSERT_FALSE(sorvo_.solve());
  // The solver holds the functions as general constraints, not as rows of their own.
  KivSorvoI* solver = sorvo_.getImpl();
  // Each of the two functions must show up once as a general constraint. Were they rewritten as
  // plain rows, the conflict and relaxation below would no longer exercise this path.
  EXPECT_EQ(solver->getGeneralSet(9)->getCount(), 1);
  EXPECT_EQ(solver->getGeneralSet(8)->getCount(), 1);
  std::ostringstream conflict;
  EXPECT_EQ(model->printConflict(conflict), 4) << conflict.str();
  EXPECT_EQ(conflict.str(),
            "a at 6:3-22 m.mod\n  The model is in conflict.\n"
            "b at 7:3-13 m.mod\n  The model is in conflict.\n"
            "c at 8:3-13 m.mod\n  The model is in conflict.\n"
            "d at 9:3-13 m.mod\n  The model is in conflict.\n");
  // Only b may move: to y >= 1 (x = 4 or 6), which the absolute value allows at least.
  KivQelRelaxationIteratorI* relaxation = model->getRelaxationIterator();
  ASSERT_NE(relaxation, nullptr);
  // c and d keep x between 4 and 6, so |x - 5| is at most 1. That is why the new bound of b is 1
  // and not something lower.
  relaxation->addPreference(model->getElement("b")->asConstraint().getImpl(), 1.0);
  std::ostringstream relaxed;
  EXPECT_EQ(model->printRelaxation(relaxed), 1) << relaxed.str();
  EXPECT_EQ(relaxed.str(), "b at 7:3-13 m.mod\n    relax [3,Infinity] to [1,Infinity] value is 1\n");
}

// The two constraints contradict each other, but they have no labels and so are no candidates. The
// message differs from "No conflict was found.", which is for models that have candidates but no
// conflict among them.
TEST_F(ModelSolutionTest, WithoutLabelledConstraintsNothingCanConflictOrRelax) {
  KivQelModelI* model = generated("dvar float+ x;\nminimize x;\nsubject to {\n  x >= 1;\n  x <= 0;\n}\n");
  ASSERT_FALSE(sorvo_.solve());
  std::ostringstream conflict;
  EXPECT_EQ(model->printConflict(conflict), 0);
  EXPECT_EQ(conflict.str(), "  No constraint can take part in a conflict.\n");
  EXPECT_FALSE(model->getConflictIterator()->hasCandidates());
  // Only the variable's bounds may move, which does not help.
  std::ostringstream relaxation;
  EXPECT_EQ(model->printRelaxation(relaxation), 0);
  EXPECT_EQ(relaxation.str(), "  No constraint can be relaxed.\n");
}

TEST_F(ModelSolutionTest, TuplesTupleSetsAndTupleKeysAreWrittenAsData) {
  // One file per process: the test executables run side by side.
  const std::string data = ::testing::TempDir() + "model_solution_tuples_" + std::to_string(::getpid()) + ".dat";
  // The stream is a temporary that is destroyed at the end of this statement. The file is thus
  // flushed and closed before the model reads it.
  std::ofstream(data) << "Arcs = {<\"a\", \"b\", 1.5>, <\"b\", \"c\", 2>};\n";
  // makeModel is used in place of generated(), because the data source has to be added between
  // making the model and generating it.
  KivQelModelI* model = makeModel(
      "tuple Arc { key string orig; key string dest; float cost; }\n"
      "{Arc} Arcs = ...;\n"
      "float w[a in Arcs] = 2 * a.cost;\n"
      "dvar float+ x;\nminimize x;\n");
  model->addDataSource(new (env_.getImpl()) KivQelDataFileReaderI(env_.getImpl(), data.c_str()));
  model->generate();
  // The data was read during generation, so the file can go before the checks, and no later
  // failure leaves it behind.
  std::remove(data.c_str());
  ASSERT_TRUE(sorvo_.solve());
  settings()->getTable()->setBool(settings()->getTable()->find("displayIndex"), true);
  std::ostringstream external;
  model->exportExternalData(external, nullptr);
  // The tuples come from the data file and are written with spaces between fields and items,
  // though the file used commas. Showing indexes changes nothing here, as a set has no keys.
  EXPECT_EQ(external.str(), "Arcs = {<\"a\" \"b\" 1.5> <\"b\" \"c\" 2>};\n");
  std::ostringstream internal;
  model->exportInternalData(internal, nullptr);
  // A key is written with the key fields of the tuple only, so cost does not appear in it. The
  // values are 2 * 1.5 = 3 and 2 * 2 = 4.
  EXPECT_EQ(internal.str(), "w = [<\"a\" \"b\">: 3 <\"b\" \"c\">: 4];\n");
  settings()->getTable()->setBool(settings()->getTable()->find("displayIndex"), false);
  // With component names on, all fields of a tuple are labelled, key or not, and the brackets
  // change to "#<" and ">#".
  settings()->getTable()->setBool(settings()->getTable()->find("displayComponentName"), true);
  std::ostringstream named;
  model->exportExternalData(named, nullptr);
  EXPECT_EQ(named.str(), "Arcs = {#<orig:\"a\" dest:\"b\" cost:1.5># #<orig:\"b\" dest:\"c\" cost:2>#};\n");
}

// A range has no form as data, so it is written as a comment line. The surrounding text keeps its
// data syntax and h still follows as an ordinary statement.
TEST_F(ModelSolutionTest, ElementsWithoutDataFormAreNamedInComments) {
  KivQelModelI* model = generated("range R = 1..3;\nfloat h = 0.5;\ndvar float+ x;\nminimize x;\n");
  ASSERT_TRUE(sorvo_.solve());
  std::ostringstream os;
  model->exportInternalData(os, nullptr);
  EXPECT_EQ(os.str(), "// RANGE_INT R [1 ,3]\nh = 0.5;\n");
}

TEST_F(ModelSolutionTest, DisplayNamesDifferBetweenModelObjects) {
  KivQelModelI* first = makeModel(SmallLp);
  KivQelModelI* second = makeModel(SmallLp);
  const std::string a = first->getDisplayName();
  const std::string b = second->getDisplayName();
  EXPECT_NE(a, b);
  // Both names share the part before the first hyphen, which comes from the source name, so the
  // difference lies in what follows it.
  EXPECT_EQ(a.substr(0, a.find('-')), b.substr(0, b.find('-')));
  EXPECT_EQ(first->getDisplayName(), first->getDisplayName());
  first->setModelName("named");
  EXPECT_EQ(std::string(first->getDisplayName()), a);  // computed once
  EXPECT_EQ(std::string(makeModel(SmallLp)->getDisplayName()).rfind("m-", 0), 0u);
}

// Writes its name and the value of "Id" to a log that belongs to the test. Several publishers
// share one log, which shows their order.
class RecordingPublisher : public KivQelResultPublisherI {
public:
  RecordingPublisher(KivEnvI* env, const char* name, std::vector<std::string>& log)
      : KivQelResultPublisherI(env), name_(name), log_(log) {}
  void publish() override {
    // The lookup has a side effect the test needs: it counts as a use of "Id", so no warning about
    // that element follows.
    KivQelElementI* id = getElement("Id");
    log_.push_back(std::string(name_) + ":" + std::to_string(id->asNum()));
  }
  const char* getName() const override { return name_; }

private:
  const char* name_;
  std::vector<std::string>& log_;
};

TEST_F(ModelSolutionTest, PostProcessingPublishesInOrderAndWarnsAboutUnusedElements) {
  KivQelModelI* model = generated(SmallLp);
  ASSERT_TRUE(sorvo_.solve());
  std::vector<std::string> log;
  RecordingPublisher first(env_.getImpl(), "first", log);
  RecordingPublisher second(env_.getImpl(), "second", log);
  model->addResultPublisher(&first);
  model->addResultPublisher(&second);
  // Generation may have written to out_ as well, so it is emptied to leave just the warnings of
  // post-processing.
  out_.str("");
  model->postProcess();
  // The publishers run in the order they were added. std::to_string prints a double with six
  // decimals, hence "7.000000" for 7.
  EXPECT_EQ(log, (std::vector<std::string>{"first:7.000000", "second:7.000000"}));
  // The publishers looked "Id" up; the other elements nothing used are reported once each.
  const std::string warnings = out_.str();
  EXPECT_EQ(warnings.find("Element \"Id\" is never used."), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("Element \"weight\" is never used."), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("Element \"unused\" is never used."), std::string::npos) << warnings;

  out_.str("");
  // A null publisher is a simple way to make post-processing fail: it raises an assertion when its
  // turn comes.
  model->addResultPublisher(nullptr);
  EXPECT_THROW(model->postProcess(), KivQelAssertFailed);
  EXPECT_EQ(out_.str(), "");  // warned once only
}

// Keeps the calls as words in one string, so that both their order and an absent "ended" can be
// seen.
class RecordingListener : public KivQelPostProcessListenerI {
public:
  void postProcessingBegins(KivQelModelI*) override { log += "begins "; }
  void postProcessingEnded(KivQelModelI*) override { log += "ended "; }
  std::string log;
};

// An element declared after the constraints is computed when post-processing reads it, and again
// after the next solve; elements of the declarations keep their value.
TEST_F(ModelSolutionTest, PostProcessingElementsAreComputedAgainAfterEachSolve) {
  // k and unused stand after the constraints, which makes them elements of post-processing,
  // whereas n belongs to the declarations. k is 3 + 1 = 4.
  KivQelModelI* model =
      generated("int n = 3;\ndvar float+ x;\nminimize x;\nsubject to { x >= n; }\nint k = n + 1;\nint unused = 2;\n");
  KivQelElementTable* table = model->getElementTable();
  EXPECT_TRUE(table->isPostProcessing("k"));
  EXPECT_FALSE(table->isPostProcessing("n"));
  class Reader : public KivQelResultPublisherI {
  public:
    Reader(KivEnvI* env, std::vector<std::string>& log) : KivQelResultPublisherI(env), log_(log) {}
    void publish() override {
      KivQelElementTable* table = getModel()->getElementTable();
      // The state has to be asked before get(), because get() itself resolves the element. The
      // other way round, the entry would read "resolved" in each run.
      std::string entry = table->isResolved("k") ? "resolved " : "pending ";
      entry += std::to_string(table->get("k").getInt());
      if (table->isResolved("n")) entry += " n";
      log_.push_back(entry);
    }
    const char* getName() const override { return "reader"; }

  private:
    std::vector<std::string>& log_;
  };
  std::vector<std::string> log;
  Reader reader(env_.getImpl(), log);
  model->addResultPublisher(&reader);
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(sorvo_.solve());
    model->postProcess();
  }
  // The second "pending" is the point of the test: the value of k from the first run was dropped.
  // Had it been kept, the entry would be "resolved 4 n". n stays resolved throughout.
  EXPECT_EQ(log, (std::vector<std::string>{"pending 4 n", "pending 4 n"}));
  EXPECT_NE(out_.str().find("\"unused\" is never used"), std::string::npos) << out_.str();
}

TEST_F(ModelSolutionTest, PostProcessingListenerAndFailures) {
  KivQelModelI* model = generated(SmallLp);
  RecordingListener listener;
  model->setPostProcessListener(&listener);
  // Without a solution the listener hears the beginning only.
  EXPECT_THROW(model->postProcess(), KivQelNoSolutionAvailable);
  EXPECT_EQ(listener.log, "begins ");
  ASSERT_TRUE(sorvo_.solve());
  listener.log.clear();
  model->postProcess();
  EXPECT_EQ(listener.log, "begins ended ");
  // The listener is a local of the test and dies before the model does, so it is taken off here.
  model->setPostProcessListener(nullptr);

  EXPECT_FALSE(model->isReleased());
  model->releaseFromEnvironment();
  EXPECT_TRUE(model->isReleased());
  EXPECT_FALSE(KivQelModelI::isCloudMode());
}

// The lack of a main block is noticed after loading. The model therefore keeps a filled element
// table and a good load status, although it was neither extracted nor generated.
TEST_F(ModelSolutionTest, RunMainWithoutMainBlock) {
  KivQelModelI* model = makeModel(SmallLp);
  EXPECT_EQ(messageOf([&] { model->runMain(); }),
            messageOf([] { throw KivQelExceptionImpl(KivQelKeyId::INTERFACE_006_MODEL_NO_MAIN); }));
  // The model was loaded first, not extracted.
  EXPECT_NE(model->getElementTable(), nullptr);
  EXPECT_TRUE(model->isGenerationOk());
  EXPECT_FALSE(model->isExtracted());
  EXPECT_FALSE(model->isGenerated());
}

// Records the notifications of the model's steps and the profiler sections they open.
class RecordingController : public KivQelExecutionControllerI, public KivQelProfilerI {
public:
  explicit RecordingController(KivEnvI* env) : KivQelExecutionControllerI(env) {}
  std::ostream& getOutputStream() override { return std::cout; }
  bool executeScript(const char*) override { return false; }
  bool executeMain(KivInt*) override { return false; }
  void notifyAlgorithmCreated(KivAlgorithmI*) override {}
  void notifyModelCreated(KivQelModelI*) override {}
  void notifyAlgorithmEnded(KivAlgorithmI*) override {}
  void notifyModelEnded(KivQelModelI*) override {}
  void beginSolve(KivAlgorithmI*) override {}
  void beginModelRun(KivQelModelI*) override { log += "run "; }
  void endSolve(KivAlgorithmI*, KivInt) override {}
  void endModelRun(KivQelModelI*, KivInt verdict) override { log += "end:" + std::to_string(verdict) + " "; }
  void setAbortEnabled(bool) override {}
  void abort() override {}
  void beginSection(int kind, const char*) override {
    // Only kinds up to 1 and kind 7 are recorded. Other sections may open during the same steps
    // and would make the expected text depend on them. closeSection must use the same filter, or
    // the pairs would not match.
    if (kind <= 1 || kind == 7) log += "<" + std::to_string(kind) + " ";
  }
  void* query(int) override { return nullptr; }
  void enterElement(const char*, KivExtractableI*) override {}
  void enterName(const char*) override {}
  void enterScript(const char*, KivInt, KivInt) override {}
  void enterScriptBlock(const char*) override {}
  void setLocation(const KivQelLocationI*) override {}
  void closeSection(int kind) override {
    if (kind <= 1 || kind == 7) log += std::to_string(kind) + "> ";
  }
  std::string log;
};

TEST_F(ModelSolutionTest, LoadingExtractionAndPostProcessingTellTheControllerAndTheProfiler) {
  RecordingController controller(env_.getImpl());
  settings()->setExecutionController(&controller);
  settings()->setProfiler(&controller);
  KivQelModelI* model = makeModel(SmallLp);
  model->load();
  model->load();  // the work is done once
  // On loading, the run encloses sections 0 and 1, which follow each other without nesting, and
  // the verdict 1 reports success. The second load() adds nothing to the log.
  EXPECT_EQ(controller.log, "run <0 0> <1 1> end:1 ");
  EXPECT_FALSE(model->isExtracted());
  controller.log.clear();
  model->generate();
  EXPECT_TRUE(model->isExtracted());
  EXPECT_EQ(controller.log, "");  // loaded already
  ASSERT_TRUE(sorvo_.solve());
  model->postProcess();
  // In post-processing the nesting is the other way round: section 7 opens before the run begins
  // and closes after it has ended.
  EXPECT_EQ(controller.log, "<7 run end:1 7> ");

  // A publisher that fails: the controller hears the end with 0 and the section still closes.
  controller.log.clear();
  model->addResultPublisher(nullptr);
  EXPECT_THROW(model->postProcess(), KivQelAssertFailed);
  EXPECT_EQ(controller.log, "<7 run end:0 7> ");
  // The controller is a local, while the settings live on into TearDown, where the model is still
  // used. Both pointers are therefore taken back.
  settings()->setExecutionController(nullptr);
  settings()->setProfiler(nullptr);
}

TEST_F(ModelSolutionTest, ALoadThatFailedIsNotRetried) {
  // n expects its value from a data source, and none is added. The first load() reports this
  // through the handler and returns normally, so a caller has to ask isGenerationOk(). A further
  // load() raises.
  KivQelModelI* failing = makeModel("int n = ...;\ndvar float+ x;\nminimize x + n;\n");
  failing->load();
  EXPECT_FALSE(failing->isGenerationOk());
  EXPECT_THROW(failing->load(), KivQelCannotLoad);
  // Errors reported already refuse the loading of another model on the same handler.
  KivQelModelI* other = makeModel(SmallLp);
  EXPECT_THROW(other->load(), KivQelCannotLoad);
  // The refusal comes before anything is built, hence the null table.
  EXPECT_EQ(other->getElementTable(), nullptr);
}

// The calls walk through the checks one at a time: first the solver handle, then the constraint
// handle, then the array, and last whether the constraint was extracted. Each call passes the
// checks before the one it is meant to trip.
TEST_F(ModelSolutionTest, SolverHandleForwardersCheckTheirHandles) {
  KivSorvo none;
  KivExtractableArray ranges(env_, 0);
  EXPECT_EQ(messageOf([&] { none.getPoolObjValue(0); }), "ASSERT FAILED: accessing KivSorvo through 0 handle");
  EXPECT_EQ(messageOf([&] { none.getForAllRanges(KivConstraint(), ranges); }),
            "ASSERT FAILED: accessing KivSorvo through 0 handle");
  EXPECT_EQ(messageOf([&] { sorvo_.getForAllRanges(KivConstraint(), ranges); }),
            "ASSERT FAILED: accessing KivForAll through 0 handle");
  KivExtractableArray missing;
  // A real constraint that is in no model on the solver. It passes the handle check and so lets
  // the array check, and after it the extraction check, come into play.
  KivConstraint some = KivNumVar(env_, 0.0, 1.0) <= 1.0;
  EXPECT_EQ(messageOf([&] { sorvo_.getForAllRanges(some, missing); }), "ASSERT FAILED: array not initialized");
  EXPECT_THROW(sorvo_.getForAllRanges(some, ranges), KivAlgorithm::NotExtractedException);
  ranges.end();
}

TEST_F(ModelSolutionTest, ForceUsageResolvesEveryElementWhileLoading) {
  // Without this option, elements that nothing refers to stay unresolved after loading. It has to
  // be set before load(), which does the resolving.
  settings()->getTable()->setBool(settings()->getTable()->find("forceUsage"), true);
  KivQelModelI* model = makeModel(SmallLp);
  model->load();
  ASSERT_TRUE(model->isGenerationOk());
  for (const char* name : {"Id", "weight", "unused"}) EXPECT_TRUE(model->getElementTable()->isResolved(name)) << name;
  // The end of the solver object: the model no longer generates for it.
  model->algorithmEnded(nullptr);
  EXPECT_EQ(model->getAlgorithm(), sorvo_.getImpl());
  model->algorithmEnded(sorvo_.getImpl());
  EXPECT_EQ(model->getAlgorithm(), nullptr);
  EXPECT_THROW(model->extract(), KivQelAssertFailed);
}

// ---- the data serializer ----------------------------------------------------------------------------

class DataSerializerTest : public ModelSolutionTest {
protected:
  // The actions run from the last to the first, so a map goes before the ranges it is indexed by.
  // They must come before the base TearDown, which ends the environment the objects live in.
  void TearDown() override {
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) (*it)();
    ModelSolutionTest::TearDown();
  }

  KivIntRangeI* range(KivInt lb, KivInt ub) {
    auto* r = new (env_.getImpl()) KivIntRangeI(env_.getImpl(), lb, ub);
    owned_.push_back([r] { delete r; });
    return r;
  }

  // Builds an integer map over the given index sets, one dimension for each, and fills it row by
  // row. The index sets are created as arguments, so their clean-up is registered ahead of the
  // map's and therefore runs after it.
  KivMapI* intMap(std::initializer_list<KivDiscreteDataCollectionI*> indexers, std::initializer_list<KivInt> values) {
    KivArray array(env_, 0);
    for (auto* indexer : indexers) array.add(indexer);
    KivMapI* map = KivMapI::makeFromIndexSets(env_.getImpl(), array, KivTagInt);
    array.end();
    owned_.push_back([map] { delete map; });
    fill(map, values.begin(), values.end());
    return map;
  }

  // Returns the position of the first value not yet used, which lets each row go on where the last
  // one stopped. With {1, 2, 3, 4} over two rows of two, the first row takes 1 and 2 and returns
  // the place of 3. If the values run out, the remaining cells keep what they had.
  static const KivInt* fill(KivMapI* map, const KivInt* begin, const KivInt* end) {
    for (KivInt i = 0; i < map->getSize() && begin != end; ++i) {
      if (map->getNbDim() > 1) {
        // The cell of an outer dimension holds the inner map as an abstract map, the same type the
        // tests use to wrap a map in a value. The pointer is taken as that type first and then
        // narrowed.
        begin = fill(static_cast<KivMapI*>(static_cast<KivAbstractMapI*>(map->getAtAbsoluteIndex(i).getPointer())),
                     begin, end);
      } else {
        map->setAt(i, KivQelObject(*begin++));
      }
    }
    return begin;
  }

  std::vector<std::function<void()>> owned_;
};

TEST_F(DataSerializerTest, MultiDimensionalArraysStartEachRowOnANewLine) {
  KivMapI* map = intMap({range(1, 2), range(1, 2)}, {1, 2, 3, 4});
  std::ostringstream os;
  {
    // The serializer lives in an inner block, so it is gone by the time the text is compared.
    KivQelDataSerializerI serializer(env_.getImpl(), settings(), os, nullptr);
    serializer.startElement("a", false);
    serializer.printValue(KivQelObject(static_cast<KivAbstractMapI*>(map)));
    serializer.endElement();
  }
  EXPECT_EQ(os.str(), "a = [[1 2]\n             [3 4]];\n");
}

TEST_F(DataSerializerTest, KeysWithDisplayIndex) {
  KivMapI* map = intMap({range(1, 3)}, {10, 20, 30});
  settings()->getTable()->setBool(settings()->getTable()->find("displayIndex"), true);
  std::ostringstream os;
  {
    KivQelDataSerializerI serializer(env_.getImpl(), settings(), os, nullptr);
    serializer.startElement("b", false);
    serializer.printValue(KivQelObject(static_cast<KivAbstractMapI*>(map)));
    serializer.endElement();
  }
  EXPECT_EQ(os.str(), "b = [1:10 2:20 3:30];\n");
}

TEST_F(DataSerializerTest, NumbersTextsAndSpecialValues) {
  std::ostringstream os;
  {
    KivQelDataSerializerI serializer(env_.getImpl(), settings(), os, nullptr);
    serializer.startElement("v", false);
    serializer.startArray();
    // Numbers are written with five significant digits: 1234567 becomes 1.2346e+6 and 123.456
    // becomes 123.46. The two ends of the exact integer range and the infinities have names of
    // their own.
    for (KivNum x : {2.0, 0.1, -MaxInt, MaxInt, -HUGE_VAL, HUGE_VAL, std::nan(""), 1234567.0, 123.456})
      serializer.addNum(x);
    // The same value that addNum writes as "maxint" is written in digits when added as an integer.
    // The text after it holds a quote, a backslash and a tab, each of which must come out escaped.
    serializer.addInt(9007199254740991);
    serializer.addString("q\"\\\t");
    serializer.endArray();
    serializer.endElement();
    serializer.startElement("s", false);
    serializer.startSet();
    serializer.endSet();
    serializer.endElement();
    serializer.startElement("e", false);
    serializer.startArray();
    serializer.endArray();
    serializer.endElement();
  }
  EXPECT_EQ(os.str(),
            "v = [2 0.1 -maxint maxint -Infinity Infinity NaN 1.2346e+6 123.46 9007199254740991\n"
            "         \"q\\\"\\\\\\t\"];\n"
            "s = {};\n"
            "e = [];\n");
}

TEST_F(DataSerializerTest, OutputLimitStopsAtTheFirstSeparator) {
  std::ostringstream os;
  KivQelDataSerializerI serializer(env_.getImpl(), settings(), os, nullptr);
  // The limit is tested when a separator is due. Even with a limit of 0 the first item is written,
  // and the second raises before its space, so the text stops at "v = [1".
  serializer.setOutputLimit(0);
  serializer.startElement("v", false);
  serializer.startArray();
  serializer.addInt(1);  // first item after the opening token: no separator test
  EXPECT_EQ(messageOf([&] { serializer.addInt(2); }), messageOf([] {
              KivQelExceptionImpl error(KivQelKeyId::INTERFACE_018_SERIALIZER_OUTPUT_LIMIT);
              error.addLongArgument(0);
              throw error;
            }));
  EXPECT_EQ(os.str(), "v = [1");
  // A limit of -1 turns the test off. The refused item left the serializer's state untouched, so
  // adding it again continues the same array.
  serializer.setOutputLimit(-1);
  serializer.addInt(2);
  EXPECT_EQ(os.str(), "v = [1 2");
}

TEST_F(DataSerializerTest, OwnTextBufferAndEventsWithoutData) {
  // Built without a stream, the serializer collects the text in a buffer of its own, which
  // getText() returns.
  KivQelDataSerializerI own(env_.getImpl(), 4);
  own.addName("f");
  own.addNum(1.0 / 3.0);
  own.invoke(nullptr, "fn");
  own.executePrepare("x = 1;");
  EXPECT_EQ(own.getText(), " f:0.33333// invoke fn\nprepare {\nx = 1;\n}");
  std::ostringstream os;
  KivQelDataSerializerI other(env_.getImpl(), os, nullptr);
  // This one writes to a stream of the caller. It refuses getStream() with an assertion, and
  // getElement() raises for a name it cannot look up.
  EXPECT_THROW(other.getStream(), KivQelAssertFailed);
  EXPECT_THROW(other.getElement("x"), KivQelException);
  std::ostringstream interval;
  KivQelDataSerializerI::printNumInterval(interval, -HUGE_VAL, 2.5, 4);
  EXPECT_EQ(interval.str(), "[-Infinity,2.5]");
}

// Whole numbers take a short road through the serializer's number writer: every number and
// precision gives the general writer's text, on both sides of the digit limits.
TEST(DataSerializerNumbers, WholeNumbersAreWrittenAsTheGeneralWriterWritesThem) {
  // The values sit on both sides of the powers of ten where a number gains a digit, such as 999999
  // and 1e6 for precision 6, or 1e13 - 1 and 1e13 for precision 13. Negative zero, fractions,
  // infinities and NaN check that the short road leaves them to the general rules.
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           7.0,
                           10.0,
                           99.0,
                           100.0,
                           12345.0,
                           -12345.0,
                           1e5,
                           999999,
                           1e6,
                           1234567,
                           1e13 - 1,
                           1e13,
                           99999999999999.0,
                           1e14,
                           123456789012345.0,
                           1e15,
                           1e16,
                           -1e14,
                           9007199254740991.0,
                           -9007199254740991.0,
                           2.5,
                           -0.5,
                           1e-7,
                           HUGE_VAL,
                           -HUGE_VAL,
                           NAN};
  for (KivInt precision : {-1, -3, 0, 1, 2, 3, 5, 6, 7, 13, 14, 15, 20}) {
    for (double value : values) {
      // Each pair gets fresh streams, so no format state carries over. Comparing texts and not
      // numbers also makes NaN comparable, which is unequal to itself as a number.
      std::ostringstream fast;
      std::ostringstream general;
      KivQelDataSerializerI::printNum(fast, value, precision);
      KivQelPrintNum(general, value, static_cast<int>(precision));
      EXPECT_EQ(fast.str(), general.str()) << value << " at precision " << precision;
    }
  }
  // A field width set on the stream is honoured as the general writer honours it.
  std::ostringstream wide;
  std::ostringstream wideGeneral;
  // A width holds just for the next output on a stream, so it is set on both streams right before
  // the call. A writer that put out single characters would pad the first one only.
  wide << std::setw(6);
  KivQelDataSerializerI::printNum(wide, 42.0, 6);
  wideGeneral << std::setw(6);
  KivQelPrintNum(wideGeneral, 42.0, 6);
  EXPECT_EQ(wide.str(), wideGeneral.str());
}

TEST_F(DataSerializerTest, TupleAndSetValuedElementsAndFunctionItems) {
  // The variables are named ("names" on), so that the displays show their keys.
  settings()->getTable()->setBool(settings()->getTable()->indexOf("names"), true);
  const std::string data = ::testing::TempDir() + "data_serializer_values_" + std::to_string(::getpid()) + ".dat";
  std::ofstream(data) << "t = <1, \"x\">;\ntm = [<1, \"a\">, <2, \"b\">];\nsm = [{1, 2}, {3}];\n";
  KivQelModelI* model = makeModel(
      "tuple P { int a; string b; }\n"
      "P t = ...;\n"
      "P tm[1..2] = ...;\n"
      "{int} sm[1..2] = ...;\n"
      "string names[1..2] = [\"p\", \"q\"];\n"
      "dvar float+ x[1..2];\nminimize sum(i in 1..2) x[i];\n");
  model->addDataSource(new (env_.getImpl()) KivQelDataFileReaderI(env_.getImpl(), data.c_str()));
  model->generate();
  std::remove(data.c_str());
  ASSERT_TRUE(sorvo_.solve());
  std::ostringstream os;
  // addElement() writes the whole statement, name and semicolon included, so no startElement() or
  // endElement() is needed around it. The four serializers append to one stream.
  for (const char* name : {"t", "tm", "sm", "names"}) {
    KivQelElementI* element = model->getElement(name);
    KivQelDataSerializerI serializer(env_.getImpl(), settings(), os, nullptr);
    serializer.addElement(element);
  }
  EXPECT_EQ(os.str(), "t = <1 \"x\">;\ntm = [<1 \"a\"> <2 \"b\">];\nsm = [{1 2} {3}];\nnames = [\"p\" \"q\"];\n");

  // Maps of modelling objects: through an access with the printing serializer, and displayed.
  KivQelElementI* x = model->getElement("x");
  KivExtractableMap vars = x->asNumVarMap();
  std::ostringstream level;
  {
    settings()->getTable()->setBool(settings()->getTable()->find("displayIndex"), true);
    KivQelDataSerializerI serializer(env_.getImpl(), settings(), level, nullptr);
    KivQelPrintingExtractableSerializerI printing(env_.getImpl());
    // printMapLevel() works on an access to the map and writes the cells only. The name and the
    // end of the statement come from the calls around it, and the printing serializer turns each
    // variable into text.
    KivQelMapHelper::AbsoluteAccessI access(env_.getImpl(), vars.getImpl());
    serializer.startElement("x", false);
    serializer.printMapLevel(access, &printing);
    serializer.endElement();
    serializer.startElement("n", false);
    // A null object is written as (null) without quotes, unlike the cells above.
    serializer.printExtractable(nullptr);
    serializer.endElement();
    // The settings are shared by the whole test, so the option is put back before anything else is
    // written with them.
    settings()->getTable()->setBool(settings()->getTable()->find("displayIndex"), false);
  }
  // Each cell is the printed object as a text, right after its key.
  const std::string cells = level.str();
  EXPECT_EQ(cells.rfind("x = [1:\"", 0), 0u) << cells;
  EXPECT_NE(cells.find("x[1]"), std::string::npos) << cells;
  EXPECT_NE(cells.find("\" 2:\""), std::string::npos);
  // The last 16 characters are the closing quote and bracket of the map followed by the complete
  // second statement. How a variable prints in full is not pinned.
  EXPECT_EQ(cells.substr(cells.size() - 16), "\"];\nn = (null);\n");
  std::ostringstream shown;
  shown << vars;
  EXPECT_EQ(shown.str(), "[x(1)[0 .. inf] , x(2)[0 .. inf] ]");
}

TEST_F(DataSerializerTest, MapLevelsAndDisplaysOfHandles) {
  KivMapI* map = intMap({range(1, 2), range(1, 2)}, {1, 2, 3, 4});
  std::ostringstream os;
  {
    KivQelDataSerializerI serializer(env_.getImpl(), settings(), os, nullptr);
    KivQelMapHelper::AbsoluteAccessI access(env_.getImpl(), map);
    serializer.startElement("a", false);
    // No serializer for objects is needed here, since the cells are integers. The text must equal
    // what printValue() gives for the same map.
    serializer.printMapLevel(access, nullptr);
    serializer.endElement();
  }
  EXPECT_EQ(os.str(), "a = [[1 2]\n             [3 4]];\n");
  KivSymbolSet symbols(env_, false);
  symbols.add("u");
  symbols.add("v");
  std::ostringstream plain;
  // Both streams show the same set object. The type of the handle decides the form: the general
  // set handle gives "[ u v ]" and the symbol set gives "[u, v]".
  plain << KivHandleSet<KivSymbol, KivSymbolI>(symbols.getImpl());
  std::ostringstream named;
  named << symbols;
  EXPECT_EQ(plain.str() + named.str(), "[ u v ][u, v]");
  std::ostringstream empty;
  using PlainSymbolSet = KivHandleSet<KivSymbol, KivSymbolI>;
  // An empty handle has no set behind it, so displaying it raises an exception and does not print
  // an empty pair of brackets.
  EXPECT_THROW(empty << PlainSymbolSet(), KivEmptyHandleException);
}

}  // namespace
