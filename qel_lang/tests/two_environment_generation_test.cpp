// Generating a model whose solver object lives on another environment than the model object: the
// generated objects are made on the solver's environment, the data and symbols stay on the model's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "kiv/adv_model_evaluator.h"
#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/map.h"
#include "kiv/model.h"
#include "kiv/ordered_set.h"
#include "kiv/sorvo.h"
#include "kivqel/data_source.h"
#include "kivqel/element.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_exceptions.h"
#include "kivqel/model_source.h"
#include "kivqel/private/loader.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"
#include "live_extractables.h"
#include "small_model_test_support.h"

namespace {

const char* const TwoEnvironmentGenerationTransportModel =
    "tuple Route { key string p; key string d; float cost; }\n"
    "{string} Plants = ...;\n"
    "{string} Depots = ...;\n"
    "float supply[Plants] = ...;\n"
    "float demand[Depots] = ...;\n"
    "{Route} Routes = ...;\n"
    "dvar float+ ship[Routes];\n"
    "dexpr float totalCost = sum(r in Routes) r.cost * ship[r];\n"
    "minimize totalCost;\n"
    "subject to {\n"
    "  forall(p in Plants) ctSupply: sum(r in Routes: r.p == p) ship[r] <= supply[p];\n"
    "  forall(d in Depots) ctDemand: sum(r in Routes: r.d == d) ship[r] >= demand[d];\n"
    "}\n";

const char* const TransportData =
    "Plants = {\"A\", \"B\"};\n"
    "Depots = {\"X\", \"Y\", \"Z\"};\n"
    "supply = [50, 40];\n"
    "demand = [20, 30, 25];\n"
    "Routes = {<\"A\", \"X\", 2>, <\"A\", \"Y\", 4>, <\"A\", \"Z\", 5>,\n"
    "          <\"B\", \"X\", 3>, <\"B\", \"Y\", 1>, <\"B\", \"Z\", 7>};\n";

std::string transportWith(const char* rest);

// One run of the transport model: a model object on the model environment bound to a solver
// object of its own environment (separate) or of the model's, the data file as data source.
class TransportRun {
public:
  TransportRun(const std::filesystem::path& data, bool separate, bool mainNewEngineEnv,
               const char* text = TwoEnvironmentGenerationTransportModel)
      : separate_(separate) {
    sorvo_ = KivSorvo(separate_ ? engineEnv_ : modelEnv_);
    // What scripts write goes with the messages.
    modelEnv_.getImpl()->setOutputStream(out_);
    baseline_ = liveCount(engineEnv());
    KivEnvI* env = modelEnv_.getImpl();
    handler_ = new (env) KivQelDefaultErrorHandlerI(env, out_);
    settings_ = new (env) KivQelSettingsI(env, handler_);
    settings_->getTable()->setBool(settings_->getTable()->indexOf("mainNewEngineEnv"), mainNewEngineEnv);
    auto* source = new (env) KivQelModelSourceI(env, "transport.mod");
    source->setStream(new std::istringstream(text));
    definition_ = new (env) KivQelModelDefinitionI(source, settings_);
    model_ = KivQelModel(KivQelModelDefinition(definition_), sorvo_).getImpl();
    model_->addDataSource(new (env) KivQelDataFileReaderI(env, data.string().c_str()));
  }
  ~TransportRun() {
    endModel();
    // The solver's environment ends after the model object.
    engineEnv_.end();
    modelEnv_.end();
  }
  TransportRun(const TransportRun&) = delete;
  TransportRun& operator=(const TransportRun&) = delete;

  // The model object ends, and with it everything its generation made.
  void endModel() {
    delete model_;
    model_ = nullptr;
    delete definition_;
    definition_ = nullptr;
  }

  // The solver object's environment ends now (the model object may outlive it).
  void endEngineEnv() { engineEnv_.end(); }
  // The model's environment ends now, and the model object with it.
  void endModelEnv() {
    modelEnv_.end();
    model_ = nullptr;
    definition_ = nullptr;
  }

  KivEnvI* modelEnv() const { return modelEnv_.getImpl(); }
  // The solver object's environment.
  KivEnvI* engineEnv() const { return separate_ ? engineEnv_.getImpl() : modelEnv_.getImpl(); }
  KivQelModelI* model() const { return model_; }
  KivSorvo& sorvo() { return sorvo_; }
  std::string messages() const { return out_.str(); }
  KivInt baseline() const { return baseline_; }

  std::string solution() const {
    std::ostringstream os;
    model_->printSolution(os);
    return os.str();
  }

  // The slack of each constraint of the array of labelled constraints, in key order.
  std::vector<KivNum> slacks(const char* name) const {
    auto* map = static_cast<KivMapI*>(model_->getElement(name)->asConstraintMap().getImpl());
    std::vector<KivNum> out;
    for (KivInt i = 0; i < map->getSize(); ++i) {
      auto* constraint =
          static_cast<KivConstraintI*>(static_cast<KivExtractableI*>(map->getAtAbsoluteIndex(i).getPointer()));
      out.push_back(model_->getSolutionGetter()->getSlack(constraint));
    }
    return out;
  }

private:
  bool separate_;
  KivEnv modelEnv_;
  // Made in every run, used only when separate.
  KivEnv engineEnv_;
  KivSorvo sorvo_;
  KivInt baseline_ = 0;
  std::ostringstream out_;
  KivQelErrorHandlerI* handler_ = nullptr;
  KivQelSettingsI* settings_ = nullptr;
  KivQelModelDefinitionI* definition_ = nullptr;
  KivQelModelI* model_ = nullptr;
};

class TwoEnvironmentGenerationTest : public ::testing::Test {
protected:
  void SetUp() override {
    dataFile_ = std::filesystem::temp_directory_path() /
                ("qel_two_env_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat");
    std::ofstream(dataFile_) << TransportData;
  }
  void TearDown() override { std::filesystem::remove(dataFile_); }

  std::filesystem::path dataFile_;
};

TEST_F(TwoEnvironmentGenerationTest, TheTransportModelSolvesWhereverItsSolverLives) {
  struct Case {
    const char* name;
    bool separate;
    bool mainNewEngineEnv;
  };
  const Case cases[] = {
      {"solver on the model's environment", false, true},
      {"solver on the model's environment, no new engine environment", false, false},
      {"solver on another environment", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransportRun run(dataFile_, c.separate, c.mainNewEngineEnv);
    KivQelModelI* model = run.model();
    EXPECT_EQ(model->getEngineEnvironment(), run.engineEnv());
    try {
      model->generate();
    } catch (const KivException& e) {
      ADD_FAILURE() << e.getMessage() << "\n" << run.messages();
      continue;
    }
    EXPECT_EQ(run.messages(), "");
    EXPECT_EQ(model->getLoader()->getFactory().isCopyAcross(), c.separate);
    // The solver sees a model of its own environment; the data stays with the model object.
    EXPECT_EQ(model->getGeneratedModel()->getEnv(), run.engineEnv());
    EXPECT_EQ(model->getElement("Plants")->asStringSet().getImpl()->getEnv(), run.modelEnv());
    EXPECT_EQ(model->getElement("Routes")->asTupleSet().getImpl()->getEnv(), run.modelEnv());
    auto* ship = static_cast<KivMapI*>(model->getElement("ship")->asNumVarMap().getImpl());
    ASSERT_EQ(ship->getSize(), 6);
    for (KivInt i = 0; i < ship->getSize(); ++i)
      EXPECT_EQ(static_cast<KivExtractableI*>(ship->getAtAbsoluteIndex(i).getPointer())->getEnv(), run.engineEnv());

    ASSERT_TRUE(run.sorvo().solve()) << run.messages();
    EXPECT_NEAR(run.sorvo().getObjValue(), 195.0, 1e-6);
    ExpectPrintedModelReaches(model->getGeneratedModel(), 195.0);
    EXPECT_NEAR(model->getElement("totalCost")->asNum(), 195.0, 1e-6);
    EXPECT_EQ(run.solution(),
              "// solution (optimal) with objective 195\n"
              "// Quality Max. bound infeasibility   = 0\n"
              "// Max. row infeasibility     = 0\n\n"
              "ship = [20 0 25 0 30 0];\n");
    // Plant A ships 45 of its 50, plant B 30 of its 40; every demand is met exactly.
    const std::vector<KivNum> supply = run.slacks("ctSupply");
    ASSERT_EQ(supply.size(), 2u);
    EXPECT_NEAR(supply[0], 5.0, 1e-6);
    EXPECT_NEAR(supply[1], 10.0, 1e-6);
    for (KivNum slack : run.slacks("ctDemand")) EXPECT_NEAR(slack, 0.0, 1e-6);
  }
}

TEST_F(TwoEnvironmentGenerationTest, EndingTheModelEndsWhatItsGenerationMadeOnTheSolversEnvironment) {
  TransportRun run(dataFile_, true, true);
  run.model()->generate();
  ASSERT_TRUE(run.sorvo().solve());
  EXPECT_GT(liveCount(run.engineEnv()), run.baseline());
  run.endModel();
  EXPECT_EQ(liveCount(run.engineEnv()), run.baseline());
  // The solver object keeps working on its environment.
  EXPECT_EQ(run.sorvo().getImpl()->getEnv(), run.engineEnv());
}

TEST_F(TwoEnvironmentGenerationTest, EitherEnvironmentMayEndFirst) {
  {
    // The solver's environment first: the generation ends with it, the model object lives on.
    TransportRun run(dataFile_, true, true);
    KivQelModelI* model = run.model();
    model->generate();
    ASSERT_TRUE(run.sorvo().solve());
    ASSERT_NE(model->getElement("totalCost"), nullptr);
    run.endEngineEnv();
    EXPECT_EQ(model->getGeneratedModel(), nullptr);
    EXPECT_EQ(model->getAlgorithm(), nullptr);
    EXPECT_EQ(model->getElementTable(), nullptr);
    EXPECT_EQ(model->getEngineEnvironment(), run.modelEnv());
    EXPECT_THROW(model->getElement("totalCost"), KivException);
    std::ostringstream os;
    EXPECT_THROW(model->printSolution(os), KivException);
    run.endModel();
  }
  {
    // The model's environment first: what the generation made on the solver's environment ends
    // with the model object, and the solver object forgets the model.
    TransportRun run(dataFile_, true, true);
    run.model()->generate();
    ASSERT_TRUE(run.sorvo().solve());
    run.endModelEnv();
    EXPECT_EQ(liveCount(run.engineEnv()), run.baseline());
    EXPECT_EQ(KivQelGetAttachedModel(run.sorvo().getImpl()), nullptr);
  }
}

TEST_F(TwoEnvironmentGenerationTest, IntegerRelaxationConvertsOnTheSolversEnvironment) {
  const std::string text = transportWith(
      "dvar int+ open[1..3];\n"
      "minimize sum(i in 1..3) i * open[i] + sum(r in Routes) r.cost * ship[r];\n"
      "subject to { 2 * sum(i in 1..3) open[i] >= 3;\n"
      "  forall(d in Depots) sum(r in Routes: r.d == d) ship[r] >= demand[d]; }\n");
  std::string solutions[2];
  for (bool separate : {false, true}) {
    TransportRun run(dataFile_, separate, true, text.c_str());
    KivQelModelI* model = run.model();
    model->generate();
    ASSERT_TRUE(run.sorvo().solve()) << run.messages();
    EXPECT_NEAR(run.sorvo().getObjValue(), 197.0, 1e-6);
    model->convertAllIntVars();
    ASSERT_NE(model->getIntegerRelaxation(), nullptr);
    EXPECT_EQ(model->getIntegerRelaxation()->getEnv(), run.engineEnv());
    ASSERT_TRUE(run.sorvo().solve()) << run.messages();
    EXPECT_NEAR(run.sorvo().getObjValue(), 196.5, 1e-6);
    solutions[separate ? 1 : 0] = run.solution();
    EXPECT_EQ(run.messages(), "");
  }
  EXPECT_EQ(solutions[1], solutions[0]);
  EXPECT_NE(solutions[1].find("converted to float"), std::string::npos) << solutions[1];
}

TEST_F(TwoEnvironmentGenerationTest, TheSolverServesAnotherModelAfterTheFirstEnvironmentEnded) {
  KivEnv engineEnv;
  KivSorvo sorvo(engineEnv);
  std::ostringstream out;
  // The transport model on the environment, bound to the solver object, with the data.
  // (The set of big plants is evaluated into a new set.)
  const std::string text = transportWith(
      "{string} Big = {p | p in Plants: supply[p] > 45};\n"
      "minimize sum(r in Routes: r.p in Big) r.cost * ship[r] + sum(r in Routes: r.p not in Big) r.cost * ship[r];\n"
      "subject to { forall(p in Plants) sum(r in Routes: r.p == p) ship[r] <= supply[p];\n"
      "  forall(d in Depots) sum(r in Routes: r.d == d) ship[r] >= demand[d]; }\n");
  auto make = [&](KivEnvI* env, KivQelModelDefinitionI*& definition) {
    auto* handler = new (env) KivQelDefaultErrorHandlerI(env, out);
    auto* settings = new (env) KivQelSettingsI(env, handler);
    auto* source = new (env) KivQelModelSourceI(env, "transport.mod");
    source->setStream(new std::istringstream(text));
    definition = new (env) KivQelModelDefinitionI(source, settings);
    KivQelModelI* model = KivQelModel(KivQelModelDefinition(definition), sorvo).getImpl();
    model->addDataSource(new (env) KivQelDataFileReaderI(env, dataFile_.string().c_str()));
    return model;
  };
  {
    KivEnv modelEnv;
    KivQelModelDefinitionI* definition = nullptr;
    KivQelModelI* model = make(modelEnv.getImpl(), definition);
    model->generate();
    ASSERT_TRUE(sorvo.solve()) << out.str();
    auto* evaluator = dynamic_cast<KivAdvModelEvaluatorI*>(sorvo.getImpl()->getModelEvaluator());
    ASSERT_NE(evaluator, nullptr);
    EXPECT_EQ(evaluator->getResultEnv(), modelEnv.getImpl());
    delete model;
    // The solver's evaluator no longer builds into the environment that ends next.
    EXPECT_EQ(evaluator->getResultEnv(), engineEnv.getImpl());
    delete definition;
    modelEnv.end();
  }
  // A model of the solver's own environment: what its evaluations build lives there.
  KivQelModelDefinitionI* definition = nullptr;
  KivQelModelI* model = make(engineEnv.getImpl(), definition);
  model->generate();
  EXPECT_EQ(model->getLoader()->getFactory().getEvaluator()->getResultEnv(), engineEnv.getImpl());
  ASSERT_TRUE(sorvo.solve()) << out.str();
  EXPECT_NEAR(sorvo.getObjValue(), 195.0, 1e-6);
  std::ostringstream os;
  model->printSolution(os);
  EXPECT_EQ(os.str(),
            "// solution (optimal) with objective 195\n// Quality Max. bound infeasibility   = 0\n"
            "// Max. row infeasibility     = 0\n\nship = [20 0 25 0 30 0];\n");
  EXPECT_EQ(out.str(), "");
  delete model;
  delete definition;
  engineEnv.end();
}

TEST_F(TwoEnvironmentGenerationTest, TwoModelsOfTwoEnvironmentsTakeTurnsOnOneSolver) {
  // The first model's solver object serves a second model of the solver's own environment while
  // the first lives on; the first gives up its solver-side elements and both end cleanly.
  TransportRun first(dataFile_, true, true);
  first.model()->generate();
  ASSERT_TRUE(first.sorvo().solve());
  KivEnvI* env = first.engineEnv();
  std::ostringstream out;
  auto* handler = new (env) KivQelDefaultErrorHandlerI(env, out);
  auto* settings = new (env) KivQelSettingsI(env, handler);
  auto* source = new (env) KivQelModelSourceI(env, "transport.mod");
  source->setStream(new std::istringstream(TwoEnvironmentGenerationTransportModel));
  auto* definition = new (env) KivQelModelDefinitionI(source, settings);
  KivQelModelI* second = KivQelModel(KivQelModelDefinition(definition), first.sorvo()).getImpl();
  second->addDataSource(new (env) KivQelDataFileReaderI(env, dataFile_.string().c_str()));
  second->generate();
  ASSERT_TRUE(first.sorvo().solve()) << out.str();
  EXPECT_NEAR(second->getElement("totalCost")->asNum(), 195.0, 1e-6);
  EXPECT_EQ(KivQelGetAttachedModel(first.sorvo().getImpl()), second);
  // The first model's data is still there; its decision expressions went with the solver.
  EXPECT_EQ(first.model()->getElement("Plants")->asStringSet().getSize(), 2);
  EXPECT_THROW(first.model()->getElement("totalCost"), KivException);
  first.endModel();
  EXPECT_NEAR(second->getElement("totalCost")->asNum(), 195.0, 1e-6);
  delete second;
  delete definition;
}

TEST_F(TwoEnvironmentGenerationTest, TheSolverObjectMayEndAloneBeforeTheModel) {
  for (bool separate : {false, true}) {
    SCOPED_TRACE(separate ? "solver on another environment" : "solver on the model's environment");
    const std::string text =
        std::string(TwoEnvironmentGenerationTransportModel) + "float total = sum(d in Depots) demand[d];\n";
    TransportRun run(dataFile_, separate, true, text.c_str());
    KivQelModelI* model = run.model();
    model->generate();
    ASSERT_TRUE(run.sorvo().solve());
    run.sorvo().end();
    EXPECT_EQ(model->getAlgorithm(), nullptr);
    if (separate) {
      // The generation was made for a solver of another environment, which has gone.
      EXPECT_THROW(model->getEngineEnvironment(), KivQelAssertFailed);
    } else {
      EXPECT_EQ(model->getEngineEnvironment(), run.modelEnv());
    }
    // The data stays readable, also data evaluated only now; the model object still ends what
    // it generated.
    EXPECT_EQ(model->getElement("Depots")->asStringSet().getSize(), 3);
    EXPECT_EQ(model->getElement("total")->asNum(), 75.0);
    model->clearCaches(true);
    run.endModel();
    EXPECT_EQ(liveCount(run.engineEnv()), run.baseline());
  }
}

TEST_F(TwoEnvironmentGenerationTest, WithoutNewEngineEnvironmentASolverElsewhereRefusesTheModel) {
  TransportRun run(dataFile_, true, false);
  KivQelModelI* model = run.model();
  // The generation stays on the model's environment, which the solver object cannot extract.
  EXPECT_EQ(model->getEngineEnvironment(), run.modelEnv());
  // Reported, then raised on.
  std::string raised;
  try {
    model->generate();
  } catch (const KivException& e) {
    raised = e.getMessage();
  }
  EXPECT_EQ(raised, "mixing mismatch environments");
  EXPECT_NE(run.messages().find("mixing mismatch environments"), std::string::npos) << run.messages();
  EXPECT_FALSE(model->isGenerated());
  EXPECT_EQ(model->getGeneratedModel()->getEnv(), run.modelEnv());
  EXPECT_FALSE(model->getLoader()->getFactory().isCopyAcross());
  EXPECT_THROW(model->generate(), KivQelCannotGenerate);
}

TEST_F(TwoEnvironmentGenerationTest, WithoutSolverTheEngineEnvironmentIsTheModels) {
  KivEnv env;
  auto* handler = new (env.getImpl()) KivQelDefaultErrorHandlerI(env.getImpl(), std::cout);
  auto* settings = new (env.getImpl()) KivQelSettingsI(env.getImpl(), handler);
  auto* source = new (env.getImpl()) KivQelModelSourceI(env.getImpl(), "empty.mod");
  source->setStream(new std::istringstream("int n = 1;\n"));
  auto* definition = new (env.getImpl()) KivQelModelDefinitionI(source, settings);
  {
    KivQelModelI model(env.getImpl(), definition);
    EXPECT_EQ(model.getEngineEnvironment(), env.getImpl());
    model.load();
    EXPECT_EQ(model.getEngineEnvironment(), env.getImpl());
    EXPECT_EQ(model.getGeneratedModel()->getEnv(), env.getImpl());
    // A solver object of an empty handle is no solver either.
    KivQelSorvoModelI unbound(env.getImpl(), definition, KivSorvo());
    EXPECT_EQ(unbound.getEngineEnvironment(), env.getImpl());
  }
  delete definition;
  env.end();
}

// The model text after the transport declarations.
std::string transportWith(const char* rest) {
  return std::string(
             "tuple Route { key string p; key string d; float cost; }\n"
             "{string} Plants = ...;\n{string} Depots = ...;\n"
             "float supply[Plants] = ...;\nfloat demand[Depots] = ...;\n{Route} Routes = ...;\n"
             "dvar float+ ship[Routes];\n") +
         rest;
}

// What a generation and a solve give: the objective and the solution printed, or what was raised
// and reported.
std::string outcome(TransportRun& run) {
  try {
    run.model()->generate();
    if (!run.sorvo().solve()) {
      std::ostringstream os;
      run.model()->printConflict(os);
      run.model()->printRelaxation(os);
      return "no solution\n" + os.str() + run.messages();
    }
    std::ostringstream os;
    os << run.sorvo().getObjValue() << "\n" << run.solution();
    run.model()->postProcess();
    return os.str() + run.messages();
  } catch (const KivException& e) {
    return std::string("raised: ") + e.getMessage() + "\n" + run.messages();
  }
}

// Models over the transport data that use the other roads of generation (decision expressions,
// conditionals, comprehensions, integer and boolean variables, tuple patterns, computed data,
// texts in filters, scripts, two-dimensional arrays, piecewise functions, ordered generators,
// conflicts and relaxations): each gives the same outcome with its solver on another environment
// as with its solver on the model's.
TEST_F(TwoEnvironmentGenerationTest, EveryRoadGivesTheSameOutcomeOnEitherEnvironment) {
  const char* const rests[] = {
      "dexpr float perPlant[p in Plants] = sum(r in Routes: r.p == p) r.cost * ship[r];\n"
      "minimize sum(p in Plants) perPlant[p];\n"
      "subject to { forall(d in Depots) sum(r in Routes: r.d == d) ship[r] >= demand[d];\n"
      "  forall(p in Plants) perPlant[p] <= 1000; }\n",
      "minimize sum(r in Routes) (r.cost > 3 ? 2 : 1) * ship[r];\n"
      "subject to { forall(d in Depots) sum(r in Routes: r.d == d) ship[r] >= demand[d]; }\n",
      "{string} Big = {p | p in Plants: supply[p] > 45};\n"
      "minimize sum(r in Routes: r.p in Big) ship[r] + 2 * sum(r in Routes: r.p not in Big) ship[r];\n"
      "subject to { forall(d in Depots) sum(r in Routes: r.d == d) ship[r] >= demand[d]; }\n",
      "dvar int+ open[1..3];\nminimize sum(i in 1..3) i * open[i] + sum(r in Routes) r.cost * ship[r];\n"
      "subject to { sum(i in 1..3) open[i] >= 2;\n"
      "  forall(d in Depots) sum(r in Routes: r.d == d) ship[r] >= demand[d]; }\n",
      "minimize sum(<p, d, c> in Routes) c * ship[<p, d, c>];\n"
      "subject to { forall(d in Depots) sum(<p, d2, c> in Routes: d2 == d) ship[<p, d2, c>] >= demand[d]; }\n",
      "float w[r in Routes] = 2 * r.cost;\n{string} All = Plants union Depots;\nint n = card(All);\n"
      "minimize sum(r in Routes) w[r] * ship[r] + n;\n"
      "subject to { forall(d in Depots) sum(r in Routes: r.d == d) ship[r] >= demand[d]; }\n",
      "minimize sum(r in Routes: r.p == \"A\") ship[r] + 3 * sum(r in Routes: r.p != \"A\") ship[r];\n"
      "subject to { forall(d in Depots) sum(r in Routes: r.d == d) ship[r] >= demand[d]; }\n",
      "dexpr float cost[r in Routes] = r.cost * ship[r];\nminimize sum(r in Routes) cost[r];\n"
      "subject to { forall(d in Depots) sum(r in Routes: r.d == d) ship[r] >= demand[d]; }\n",
      "dvar float z in 0..1000;\ndvar float b[Routes] in 0..100;\nminimize z + sum(r in Routes) ship[r];\n"
      "subject to { forall(r in Routes) z >= abs(b[r] - 10) - b[r];\n"
      "  forall(d in Depots) sum(r in Routes: r.d == d) ship[r] >= demand[d]; }\n",
      "execute { writeln(\"pre\"); }\n"
      "minimize sum(r in Routes) r.cost * ship[r];\n"
      "subject to { forall(d in Depots) ct: sum(r in Routes: r.d == d) ship[r] >= demand[d]; }\n"
      "execute { var s = 0; for (var r in Routes) s += ship[r]; writeln(\"post \", s); }\n",
      "execute { sorvo.TimeLimit = 100; writeln(\"limit \", sorvo.timelimit); }\n"
      "minimize sum(r in Routes) r.cost * ship[r];\n"
      "subject to { forall(d in Depots) ct: sum(r in Routes: r.d == d) ship[r] >= demand[d]; }\n"
      "execute { writeln(sorvo.getObjValue(), \" \", sorvo.getNrows(), \" \", sorvo.getNcols(), \" \",\n"
      "  ct[\"Y\"].dual);\n"
      "  for (var r in Routes) if (r.d == \"Y\") writeln(r.p, \" \", ship[r].reducedCost, \" \", ship[r].UB); }\n",
      "execute { supply[\"A\"] = 45; }\n"
      "dexpr float load[i in 1..2] = sum(r in Routes: r.cost < 4 && r.p == (i == 1 ? \"A\" : \"B\")) ship[r];\n"
      "minimize sum(r in Routes) r.cost * ship[r];\n"
      "subject to { forall(p in Plants) sum(r in Routes: r.p == p) ship[r] <= supply[p];\n"
      "  forall(d in Depots) sum(r in Routes: r.d == d) ship[r] >= demand[d];\n"
      "  load[1] + load[2] >= 1; }\n",
      "minimize sum(r in Routes) r.cost * ship[r];\n"
      "subject to { forall(p in Plants) sup: sum(r in Routes: r.p == p) ship[r] <= supply[p] - 30;\n"
      "  forall(d in Depots) dem: sum(r in Routes: r.d == d) ship[r] >= demand[d]; }\n",
      "dvar float+ y[Plants][Depots];\nminimize sum(p in Plants, d in Depots) y[p][d];\n"
      "subject to { forall(d in Depots) sum(p in Plants) y[p][d] >= demand[d];\n"
      "  forall(p in Plants) sum(d in Depots) y[p][d] <= supply[p]; }\n",
      "dvar float b[Routes] in 0..100;\n"
      "minimize sum(r in Routes) piecewise{1 -> 10; 2}(0, 0) b[r];\n"
      "subject to { forall(r in Routes) b[r] >= ship[r];\n"
      "  forall(d in Depots) sum(r in Routes: r.d == d) ship[r] >= demand[d]; }\n",
      "dvar boolean use[Plants];\nminimize sum(p in Plants) 100 * use[p] + sum(r in Routes) r.cost * ship[r];\n"
      "subject to { forall(r in Routes) ship[r] <= 100 * use[r.p];\n"
      "  forall(d in Depots) sum(r in Routes: r.d == d) ship[r] >= demand[d]; }\n",
      "{int} Steps = {1, 3};\nint firstIndex = ord(Plants, first(Plants));\n"
      "float most = max(d in Depots) demand[d];\nint many = prod(i in Steps) i;\n"
      "dvar boolean use[Plants];\ndexpr int opened = sum(p in Plants) use[p];\n"
      "minimize sum(r in Routes) r.cost * ship[r] + sum(i in Steps) i * opened;\n"
      "subject to { forall(r in Routes) ship[r] <= 100 * use[r.p];\n"
      "  forall(r in Routes) ship[r] <= most * many;\n"
      "  forall(r in Routes: r.cost > 6) ship[r] == firstIndex;\n"
      "  forall(d in Depots) if (demand[d] > 20) sum(r in Routes: r.d == d) ship[r] >= demand[d];\n"
      "  sum(r in Routes) ship[r] >= 20; }\n",
      "minimize sum(r in Routes) r.cost * ship[r];\n"
      "subject to { forall(ordered p, q in Plants) sum(r in Routes: r.p == p) ship[r] <= "
      "sum(r in Routes: r.p == q) ship[r] + 100;\n"
      "  forall(d in Depots) sum(r in Routes: r.d == d) ship[r] >= demand[d]; }\n",
  };
  for (const char* rest : rests) {
    SCOPED_TRACE(rest);
    const std::string text = transportWith(rest);
    std::string one;
    {
      TransportRun run(dataFile_, false, true, text.c_str());
      one = outcome(run);
    }
    // Every road generates and solves (the infeasible one gives its conflict).
    EXPECT_EQ(one.rfind("no solution", 0) == 0, std::string(rest).find("supply[p] - 30") != std::string::npos) << one;
    EXPECT_EQ(one.find("raised"), std::string::npos) << one;
    EXPECT_EQ(one.find("ERROR"), std::string::npos) << one;
    TransportRun run(dataFile_, true, true, text.c_str());
    EXPECT_EQ(outcome(run), one) << rest;
  }
}

}  // namespace
