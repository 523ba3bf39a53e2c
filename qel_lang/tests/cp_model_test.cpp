// The model object bound to the CP solver object: engine checks, the pretty printer it installs,
// the solution getter, run configurations that make CP solvers, and the abort of a CP search.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cp_model_support.h"
#include "kivqel/message_keys.h"
#include "kivqel/model_exceptions.h"
#include "kivqel/private/solver_bound_model.h"
#include "kivqel/project.h"
#include "kivqel/solution_getter.h"
#include "live_extractables.h"

namespace {

class CpModelObject : public CpModelTest {
protected:
  // What the environment holds once a model and its solver object ended: its live extractables and
  // its bytes in use; the display name of the model object (interned, it stays).
  struct Holding {
    KivInt live;
    KivInt bytes;
    std::string name;
  };
  // The model generated and solved six times on the environment, each time with a new model object
  // and a new solver object (1, 2 and 4 workers in turn): what the environment holds after each.
  std::vector<Holding> holdingsAfterEachModel(const std::string& text, const std::string& data) {
    const KivInt workers[] = {1, 2, 4};
    std::vector<Holding> holdings;
    for (int round = 0; round < 6; ++round) {
      renewSolver();
      cp_.setParameterValue(WorkersParameter, static_cast<KivNum>(workers[round % 3]));
      if (!generate(text, data)) {
        ADD_FAILURE() << out_.str();
        break;
      }
      EXPECT_TRUE(cp_.solve());
      const std::string name = model_->getDisplayName();
      renewSolver();
      holdings.push_back({liveCount(env_.getImpl()), env_.getImpl()->getMemoryUsage(), name});
    }
    return holdings;
  }
};

// The bodies of models generated one after another over x[R] in 0..n: what their comparisons,
// arithmetic, objectives and functions make on the way (constants of data, expressions of a
// forall's body, filters, strict comparisons of integers and of floats, products by constants,
// products and powers in an objective, the arrays of minl and maxl).
const char* const SuccessiveModelBodies[] = {
    "subject to { forall(i in R) x[i] <= 3; }\n",
    "subject to { forall(i in R: i < n) x[i+1] >= 1; }\n",
    "subject to { forall(i in R) x[i] <= n + (i mod 2); }\n",
    "subject to { forall(i in R) x[i] < i + 2; x[1] == 2; }\n",
    "subject to { forall(i in R) x[i] != i; forall(i in R) 1 <= x[i] <= 3; }\n",
    "subject to { abs(x[1] - 2) >= 1; x[1] == 2 => x[2] == 3; }\n",
    "int w[i in R] = i + 1;\nmaximize sum(i in R) w[i] * x[i];\nsubject to { sum(i in R) x[i] <= 2 * n; }\n",
    "subject to { 2.5 > x[1] + 1; forall(i in R) x[i] + i < n + 0.5; }\n",
    "subject to { forall(i in R) 2 * x[i] + 0 * x[1] >= i; }\n",
    "minimize x[1] * x[2] + x[3] ^ 2 - 3 * x[4];\nsubject to { x[1] >= 1; }\n",
    "maximize x[1] * x[2];\nsubject to { x[1] + x[2] <= 5; }\n",
    "maximize maxl(x[1], x[2] - 1) + minl(x[3], 2);\nsubject to { x[1] <= 2; }\n",
};

// Constraints over a decision fixed at maxint whose linear terms collect a constant beyond the
// limits that the inline call brings back: each holds exactly, on one, two and four workers.
TEST_F(CpModelObject, DifferencesAroundAFoldedConstantHoldExactly) {
  const std::string model = R"(using CP;
int di0 = ...;
dvar int v in 0..maxint;
subject to {
  v == di0;
  v - (intValue("maxint") - 4503599627370496) == 4503599627370496;
  (4503599627370496 - intValue("maxint")) + v == 4503599627370496;
  v + (4503599627370496 - intValue("maxint")) - 4503599627370496 == 0;
  (-v) - (4503599627370496 - intValue("maxint")) == -4503599627370496;
  v - (intValue("maxint") - (intValue("maxint") - 4503599627370496)) == 4503599627370495;
}
)";
  for (const KivInt workers : {1, 2, 4}) {
    SCOPED_TRACE(workers);
    renewSolver();
    cp_.setParameterValue(WorkersParameter, static_cast<KivNum>(workers));
    ASSERT_TRUE(generate(model, "di0 = maxint;")) << out_.str();
    EXPECT_TRUE(cp_.solve()) << out_.str();
  }
}

// Three scalar decisions pairwise different in 1..3, data read from the data file: the 3! orders
// of a depth-first enumeration, each read through the model's elements and checked.
TEST_F(CpModelObject, EnumerationThroughTheModelObject) {
  ASSERT_TRUE(generate(R"(using CP;
int m = ...;
dvar int a in 1..m;
dvar int b in 1..m;
dvar int c in 1..m;
subject to { a != b; b != c; a != c; a + b + c == m * (m + 1) div 2; }
)",
                       "m = 3;"))
      << out_.str();
  std::set<std::vector<KivInt>> seen;
  const KivInt count = countSolutions([&] {
    // The elements follow the solution the search moved to.
    model_->clearCaches(false);
    std::vector<KivInt> v{model_->getElement("a")->asInt(), model_->getElement("b")->asInt(),
                          model_->getElement("c")->asInt()};
    std::vector<KivInt> direct{cp_.getValue(KivIntExpr(model_->getElement("a")->asIntVar())),
                               cp_.getValue(KivIntExpr(model_->getElement("b")->asIntVar())),
                               cp_.getValue(KivIntExpr(model_->getElement("c")->asIntVar()))};
    EXPECT_EQ(v, direct);
    std::vector<KivInt> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<KivInt>{1, 2, 3}));
    EXPECT_TRUE(seen.insert(v).second);
  });
  EXPECT_EQ(count, 6);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(CpModelObject, EngineChecks) {
  // A model without "using": the CP model object refuses it with the declared default engine, also
  // when it is generated.
  model_ = KivQelModel(KivQelModelDefinition(define("dvar int x in 0..3;\nsubject to { x >= 1; }\n")), cp_).getImpl();
  for (auto call : {+[](KivQelModelI* m) { m->getCP(); }, +[](KivQelModelI* m) { m->generate(); }}) {
    try {
      call(model_);
      ADD_FAILURE() << "accepted";
    } catch (const KivQelExceptionImpl& e) {
      EXPECT_EQ(e.getMessageImpl().getArguments(), (std::vector<std::string>{"CP", "SORVO(default)"}));
    }
  }
  delete model_;
  model_ = KivQelModel(KivQelModelDefinition(define(QueensModel)), cp_).getImpl();
  EXPECT_EQ(model_->getCP(), cp_.getImpl());
  EXPECT_TRUE(model_->isCPModel());
  EXPECT_FALSE(model_->isSorvoModel());
  EXPECT_THROW(model_->getSorvo(), KivQelAlgorithmMismatch);

  // A CP model given to the LP/MIP model object.
  KivSorvo sorvo(env_);
  KivQelModelI* lp = KivQelModel(KivQelModelDefinition(define(QueensModel)), sorvo).getImpl();
  try {
    lp->getSorvo();
    ADD_FAILURE() << "accepted";
  } catch (const KivQelExceptionImpl& e) {
    EXPECT_EQ(e.getMessageImpl().getArguments(), (std::vector<std::string>{"SORVO", "CP"}));
  }
  EXPECT_THROW(lp->getCP(), KivQelAlgorithmMismatch);
  delete lp;
  sorvo.end();
}

TEST_F(CpModelObject, OnePrettyPrinterPerSolverAndReleasedBeforeTheSolverEnds) {
  KivQelModelDefinitionI* firstDefinition = define(QueensModel);
  KivQelCpModelI first(env_.getImpl(), firstDefinition, cp_, firstDefinition->getSettings());
  ASSERT_NE(first.getPrettyPrinter(), nullptr);
  EXPECT_TRUE(cp_.getImpl()->hasProperty(KivQelCPPrettyPrintProperty));
  {
    KivQelModelDefinitionI* secondDefinition = define(QueensModel);
    KivQelCpModelI second(env_.getImpl(), secondDefinition, cp_, secondDefinition->getSettings());
    EXPECT_EQ(second.getPrettyPrinter(), nullptr);
  }
  // The second one's end leaves the first one's printer installed.
  EXPECT_TRUE(cp_.getImpl()->hasProperty(KivQelCPPrettyPrintProperty));
  // The printer writes the model's names.
  KivIntVar x(env_, 0, 3, "x");
  std::ostringstream text;
  first.getPrettyPrinter()->printName(text, x.getImpl(), false);
  EXPECT_EQ(text.str(), "x");
  // The solver object ends first: the printer goes before it, the model object forgets it.
  first.algorithmEnded(cp_.getImpl());
  EXPECT_EQ(first.getPrettyPrinter(), nullptr);
  EXPECT_EQ(first.getCP(), nullptr);
}

TEST_F(CpModelObject, SolutionGetterAnswersTheObjective) {
  ASSERT_TRUE(generate(R"(using CP;
dvar int x in 0..5;
dvar int y in 0..5;
maximize x + 2 * y;
subject to { x + y <= 4; }
)")) << out_.str();
  bool solved = false;
  try {
    solved = cp_.solve();
  } catch (const KivException& e) {
    ADD_FAILURE() << e.getMessage();
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  ASSERT_TRUE(solved);
  EXPECT_EQ(cp_.getStatus(), KivAlgorithm::Optimal);
  KivQelSolutionGetterI* getter = model_->getSolutionGetter();
  EXPECT_EQ(getter->getTypeInfo(), KivQelCpSolutionGetterI::GetTypeInfo());
  EXPECT_TRUE(getter->hasSolution());
  EXPECT_FALSE(getter->isIntermediate());
  EXPECT_TRUE(getter->hasObjective());
  EXPECT_EQ(getter->getObjValue(), 8);
  EXPECT_EQ(model_->getElement("y")->asInt(), 4);
  EXPECT_EQ(model_->getElement("x")->asInt(), 0);
  std::ostringstream printed;
  model_->printSolution(printed);
  EXPECT_NE(printed.str().find("y = 4;"), std::string::npos) << printed.str();
  EXPECT_NE(printed.str().find("x = 0;"), std::string::npos) << printed.str();
}

// The errors of the solver reach the model's user. Extracted at once (the setting
// "delayExtraction" 0), a refused constraint stops the generation with the solver's message; by
// default the solver object extracts the model when it first searches, and the search raises it.
TEST_F(CpModelObject, SolverErrorsReachTheUser) {
  const char* text = R"(using CP;
dvar int load[1..2] in 0..10;
dvar int where[1..3] in 1..2;
int weight[1..3] = [2, -1, 3];
subject to { pack(load, where, weight); }
)";
  delayExtraction_ = 0;
  EXPECT_FALSE(generate(text));
  EXPECT_NE(out_.str().find("Negative weights are not supported by ZovPack"), std::string::npos) << out_.str();
  out_.str("");
  delayExtraction_ = -1;
  ASSERT_TRUE(generate(text)) << out_.str();
  EXPECT_FALSE(cp_.getImpl()->isExtracted(model_->getGeneratedModel()));
  try {
    cp_.solve();
    ADD_FAILURE() << "solved";
  } catch (const KivException& e) {
    EXPECT_STREQ(e.getMessage(), "Negative weights are not supported by ZovPack");
  }
}

// A conditional constraint c ? c1 : c2 whose condition is a decision expression is refused with what
// is not supported (and the model's line at the top level; a forall's instances carry none), whether
// the model object extracts the model or the solver object does when it first searches. In a forall
// one instance whose condition the bounds leave open is enough (x[1] <= 5 is decided, x[2] <= 1 not),
// also over two indexes.
TEST_F(CpModelObject, AConditionalConstraintOverADecisionIsRefusedAtItsLine) {
  const char* const texts[] = {R"(using CP;
dvar int x in 0..3;
dvar int y in 0..3;
subject to {
  x >= 0;
  (x == 1) ? (y == 2) : (y == 3);
}
)",
                               R"(using CP;
dvar int x[1..2] in 0..3;
dvar int y[1..2] in 0..3;
subject to {
  x[1] >= 0;
  forall(i in 1..2) (x[i] == 1) ? (y[i] == 2) : (y[i] == 3);
}
)",
                               R"(using CP;
dvar int x[1..2] in 0..3;
dvar int y[1..2] in 0..3;
int t[1..2] = [5, 1];
subject to {
  forall(i in 1..2) (x[i] <= t[i]) ? (y[i] == 2) : (y[i] == 3);
}
)",
                               R"(using CP;
dvar int x[1..2] in 0..3;
dvar int y[1..2] in 0..3;
subject to {
  x[1] >= 0;
  forall(i in 1..2, j in 1..2 : i < j) (x[i] + x[j] >= 1) ? (y[i] == 2) : (y[j] == 3);
}
)"};
  const std::string refusal =
      "A conditional constraint c ? c1 : c2 whose condition c depends on decision variables is not implemented yet.";
  for (const char* text : texts) {
    const bool topLevel = text == texts[0];
    for (KivInt delay : {0, 1}) {
      delayExtraction_ = delay;
      out_.str("");
      std::string seen;
      if (generate(text)) {
        try {
          cp_.solve();
        } catch (const KivException& e) {
          seen = e.getMessage();
        }
      }
      seen += out_.str();
      // The solver's text ("m.mod:6: ...") or the language's report ("... at 6:3-34 m.mod: ...").
      const bool atLine = seen.find("m.mod:6: " + refusal) != std::string::npos ||
                          (seen.find(" at 6:") != std::string::npos && seen.find(refusal) != std::string::npos);
      EXPECT_TRUE(topLevel ? atLine : seen.find(refusal) != std::string::npos) << "delay " << delay << ": " << seen;
    }
  }
  delayExtraction_ = -1;
}

// By default a CP model is handed to the solver object, which extracts it when it first searches;
// the extract callback gives the labelled constraints their names for that extraction only. With
// "delayExtraction" 0 the model object extracts at once. Both find the optimum of enumeration.
TEST_F(CpModelObject, TheSolverObjectExtractsTheModelWhenItFirstSearches) {
  const char* text = R"(using CP;
dvar int x in 0..5;
dvar int y in 0..5;
maximize 3 * x + 2 * y;
subject to { cap: x + y <= 4; lim: x <= 3; }
)";
  KivInt best = -1;
  for (KivInt x = 0; x <= 5; ++x)
    for (KivInt y = 0; y <= 5; ++y)
      if (x + y <= 4 && x <= 3) best = std::max(best, 3 * x + 2 * y);
  for (KivInt delayed : {1, 0}) {
    SCOPED_TRACE(delayed);
    delayExtraction_ = delayed;
    ASSERT_TRUE(generate(text)) << out_.str();
    KivCPI* cp = cp_.getImpl();
    KivModelI* generated = model_->getGeneratedModel();
    EXPECT_TRUE(model_->isExtracted());
    EXPECT_EQ(model_->isExtractionDelayed(), delayed != 0);
    EXPECT_EQ(cp->isExtracted(generated), delayed == 0);
    EXPECT_EQ(cp->getModel(), generated);
    EXPECT_EQ(cp->getExtractCallback() != nullptr, delayed != 0);
    EXPECT_EQ(model_->getLabelCallback(), nullptr);
    ASSERT_TRUE(cp_.solve());
    EXPECT_TRUE(cp->isExtracted(generated));
    EXPECT_EQ(model_->getLabelCallback(), nullptr);
    EXPECT_FALSE(cp->hasProperty("__ForAll_Callback"));
    EXPECT_EQ(cp_.getObjValue(), best);
    // The labels name the constraints the solver object extracted.
    for (const char* label : {"cap", "lim"}) {
      KivExtractableI* constraint = model_->getElement(label)->asConstraint().getImpl();
      ASSERT_NE(constraint, nullptr) << label;
      EXPECT_TRUE(cp->isExtracted(constraint)) << label;
    }
  }
  // The model object's end makes the solver object forget its extract callback.
  delayExtraction_ = 1;
  ASSERT_TRUE(generate(text)) << out_.str();
  ASSERT_NE(cp_.getImpl()->getExtractCallback(), nullptr);
  delete model_;
  model_ = nullptr;
  EXPECT_EQ(cp_.getImpl()->getExtractCallback(), nullptr);
}

// A second model object on the solver object takes it over: the first one's extract callback is
// forgotten (the first model object still owns it, and its end leaves the second one's alone), and
// the solver object searches the second model.
TEST_F(CpModelObject, ASecondModelObjectTakesTheSolverObjectOver) {
  ASSERT_TRUE(generate("using CP;\ndvar int x in 0..5;\nmaximize x;\nsubject to { x <= 2; }\n")) << out_.str();
  KivCPI* cp = cp_.getImpl();
  KivQelModelI* first = model_;
  model_ = nullptr;
  ASSERT_TRUE(generate("using CP;\ndvar int x in 0..5;\nmaximize x;\nsubject to { x <= 4; }\n")) << out_.str();
  KivAlgorithmExtractCallbackI* second = cp->getExtractCallback();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(cp->getModel(), model_->getGeneratedModel());
  delete first;
  EXPECT_EQ(cp->getExtractCallback(), second);
  ASSERT_TRUE(cp_.solve());
  EXPECT_EQ(cp_.getObjValue(), 4);
}

// A run configuration of a model that uses CP makes a CP solver with "LogVerbosity" 22 and the CP
// model object; a definition that does not compile gives no model.
TEST_F(CpModelObject, RunConfigurationsMakeCPSolvers) {
  const std::string folder = ::testing::TempDir();
  const std::string model = folder + "qelcp_run.mod";
  const std::string data = writeData("n = 5;");
  std::ofstream(model) << QueensModel;
  auto* config = new (env_.getImpl())
      KivQelRunConfigurationI(env_.getImpl(), model.c_str(), std::vector<const char*>{data.c_str()});
  KivQelModelI* made = config->getModel();
  ASSERT_TRUE(made->isCPModel());
  KivCPI* cp = config->getCP();
  ASSERT_NE(cp, nullptr);
  EXPECT_EQ(made->getCP(), cp);
  EXPECT_EQ(cp->getParameterValue(11), 22);
  made->generate();
  KivCP handle(cp);
  handle.setParameterValue(SearchTypeParameter, DepthFirst);
  handle.setParameterValue(WorkersParameter, 1);
  handle.startNewSearch();
  KivInt count = 0;
  while (handle.next()) ++count;
  handle.endSearch();
  EXPECT_EQ(count, 10);
  // The LP/MIP solver is refused for it.
  EXPECT_THROW(config->getSorvo(), KivQelExceptionImpl);
  delete config;

  const std::string broken = folder + "qelcp_broken.mod";
  std::ofstream(broken) << "using CP;\ndvar int x in 0..3;\nsubject to { x >= ; }\n";
  auto* bad = new (env_.getImpl()) KivQelRunConfigurationI(env_.getImpl(), broken.c_str());
  bad->setErrorHandler(new (env_.getImpl()) KivQelDefaultErrorHandlerI(env_.getImpl(), out_));
  try {
    bad->getModel();
    ADD_FAILURE() << "made a model";
  } catch (const KivQelExceptionImpl& e) {
    EXPECT_STREQ(e.getMessageImpl().getKey()->key, "INTERFACE_003-MODEL_CANNOT_LOAD");
  }
  delete bad;
}

// The abort registry stops a running search of a CP solver that runs a model of the language.
TEST_F(CpModelObject, AbortStopsACPSearch) {
  ASSERT_TRUE(generate(QueensModel, "n = 10;")) << out_.str();
  auto* controller =
      static_cast<KivQelDefaultExecutionControllerI*>(definition_->getSettings()->getExecutionController());
  controller->setAbortEnabled(true);
  controller->beginSolve(cp_.getImpl());
  EXPECT_EQ(controller->getAbortHelper()->getSolverCount(), 1);
  cp_.setParameterValue(SearchTypeParameter, DepthFirst);
  cp_.startNewSearch();
  ASSERT_TRUE(cp_.next());
  controller->abort();
  KivInt more = 0;
  while (cp_.next()) ++more;
  EXPECT_LT(more, 723);
  EXPECT_TRUE(cp_.getImpl()->isAborted());
  cp_.endSearch();
  EXPECT_EQ(cp_.getImpl()->getFailStatus(), 17);
  controller->endSolve(cp_.getImpl(), 0);
  EXPECT_EQ(controller->getAbortHelper()->getSolverCount(), 0);
  controller->setAbortEnabled(false);
}

}  // namespace

// Models generated one after another on one environment, each with a new model object and a new
// solver object (solved on 1, 2 and 4 workers in turn): once a model and its solver object ended,
// the environment holds the extractables it held after the first one, whatever the model made on
// the way.
TEST_F(CpModelObject, ModelsGeneratedOneAfterAnotherLeaveNothingBehind) {
  const char* const header = "using CP;\nint n = ...;\nrange R = 1..n;\ndvar int x[R] in 0..n;\n";
  for (const char* body : SuccessiveModelBodies) {
    SCOPED_TRACE(body);
    const std::vector<Holding> holdings = holdingsAfterEachModel(std::string(header) + body, "n = 4;");
    for (std::size_t round = 0; round < holdings.size(); ++round)
      EXPECT_EQ(holdings[round].live, holdings[0].live) << "after model " << round + 1;
  }
}

// The bytes that interning the names takes on a new environment (pooling as the test's does).
KivInt internedNameBytes(const std::set<std::string>& names) {
  KivEnv scratch;
  const KivInt before = scratch.getImpl()->getMemoryUsage();
  for (const std::string& name : names) scratch.getImpl()->makeSymbol(name.c_str());
  const KivInt bytes = scratch.getImpl()->getMemoryUsage() - before;
  scratch.end();
  return bytes;
}

// The same models with their data in the model text: from the second model on, the environment
// holds the bytes it held after the second one (what a model made that is no extractable, such as
// the array of a minl, ends with it, and so do the definitions the test makes; what the first
// models set up once on the environment stays), and the display names of the model objects, which
// are interned. A model object made where an ended one was has its name; without pooling each one
// is somewhere else, so each leaves a name of its own.
TEST_F(CpModelObject, ModelsGeneratedOneAfterAnotherGiveTheirMemoryBack) {
  const char* const header = "using CP;\nint n = 4;\nrange R = 1..n;\ndvar int x[R] in 0..n;\n";
  for (const char* body : SuccessiveModelBodies) {
    SCOPED_TRACE(body);
    const std::vector<Holding> holdings = holdingsAfterEachModel(std::string(header) + body, "");
    ASSERT_EQ(holdings.size(), 6u);
    std::set<std::string> known = {holdings[0].name, holdings[1].name};
    std::set<std::string> added;
    for (std::size_t round = 2; round < holdings.size(); ++round) {
      if (known.insert(holdings[round].name).second) added.insert(holdings[round].name);
      const KivInt expected = holdings[1].bytes + internedNameBytes(added);
      EXPECT_EQ(holdings[round].live, holdings[1].live) << "after model " << round + 1;
      EXPECT_EQ(holdings[round].bytes, expected)
          << "after model " << round + 1 << ": " << holdings[round].bytes << " bytes against " << expected << " ("
          << added.size() << " new names)";
    }
  }
}

// A model object ended gives back its list of data sources (the sources stay with their maker).
TEST_F(CpModelObject, AnEndedModelObjectGivesBackItsListOfDataSources) {
  const std::string path = writeData("n = 5;");
  KivEnvI* env = env_.getImpl();
  auto* first = new (env) KivQelDataFileReaderI(env, path.c_str());
  auto* second = new (env) KivQelDataFileReaderI(env, path.c_str());
  KivQelModelDefinitionI* definition = define(QueensModel);
  KivInt afterFirst = -1;
  for (int round = 0; round < 4; ++round) {
    auto* made = KivQelModel(KivQelModelDefinition(definition), cp_).getImpl();
    made->addDataSource(first);
    made->addDataSource(second);
    // Once only: the second time is a warning.
    made->addDataSource(first);
    EXPECT_EQ(made->getDataSources(), (std::vector<KivQelDataSourceI*>{first, second}));
    delete made;
    const KivInt bytes = env->getMemoryUsage();
    if (round == 0) afterFirst = bytes;
    EXPECT_EQ(bytes, afterFirst) << "after model object " << round + 1;
  }
  EXPECT_NE(out_.str().find("INTERFACE_061"), std::string::npos) << out_.str();
  delete second;
  delete first;
}
