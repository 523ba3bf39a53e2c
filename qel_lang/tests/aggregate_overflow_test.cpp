// The error handler's environment bridge: the loader installs it for the settings' handler, once
// per environment; it reports the failures of aggregate evaluations by their class and swallows
// them, reports overflows as warnings, and ends with the handler, putting back the environment's
// previous homomorphism error handler.
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "evaluator_fixture.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/aggregate.h"
#include "kiv/algorithm.h"
#include "kiv/operators.h"
#include "kivqel/location.h"
#include "kivqel/private/source_marks.h"
#include "script_test_support.h"

namespace {

class AggregateOverflowTest : public KivQelScriptTest {};

TEST_F(AggregateOverflowTest, TheLoaderAttachesTheSettingsHandler) {
  EXPECT_EQ(KivHomomorphismErrorHandlerI::Of(env_.getImpl()), nullptr);
  run("int n = 2;\n", false);
  KivHomomorphismErrorHandlerI* bridge = KivHomomorphismErrorHandlerI::Of(env_.getImpl());
  ASSERT_NE(bridge, nullptr);
  // A second model of the same settings and environment keeps the one bridge.
  KivQelSettingsI* settings = settings_;
  makeModel("int m = 3;\n")->generate();
  EXPECT_EQ(settings_, settings);
  EXPECT_EQ(KivHomomorphismErrorHandlerI::Of(env_.getImpl()), bridge);
  EXPECT_TRUE(bridge->handleOverflow(nullptr, nullptr));
  EXPECT_NE(out_.str().find("*** WARNING[GENERATE_106]: "), std::string::npos) << out_.str();
}

TEST_F(AggregateOverflowTest, OneBridgePerEnvironmentEndingWithTheHandler) {
  KivEnvI* env = env_.getImpl();
  KivHomomorphismErrorHandlerI previous(env);
  KivHomomorphismErrorHandlerI::Install(env, &previous);
  std::ostringstream os;
  auto* handler = new (env) KivQelDefaultErrorHandlerI(env, os);
  handler->attachEnvironment(env);
  KivHomomorphismErrorHandlerI* bridge = KivHomomorphismErrorHandlerI::Of(env);
  ASSERT_NE(bridge, &previous);
  ASSERT_NE(bridge, nullptr);
  handler->attachEnvironment(env);
  EXPECT_EQ(KivHomomorphismErrorHandlerI::Of(env), bridge);

  // The overflow is taken and reported; a failure still passes to the evaluator's caller.
  EXPECT_TRUE(bridge->handleOverflow(nullptr, nullptr));
  EXPECT_EQ(os.str(), "*** WARNING[GENERATE_106]: " +
                          std::string(KivQelMessageImpl(KivQelKeyId::GENERATE_106_LOADER_OVERFLOW_OCCURRED).getText()) +
                          "\n");
  EXPECT_EQ(handler->getWarningCount(), 1);
  // Outside a failure there is nothing to report; the answer is still that it was taken.
  EXPECT_TRUE(bridge->handleExecuteException(nullptr, nullptr));
  EXPECT_EQ(handler->getWarningCount(), 1);
  EXPECT_EQ(handler->getErrorCount(), 0);

  delete handler;
  EXPECT_EQ(KivHomomorphismErrorHandlerI::Of(env), &previous);
  KivHomomorphismErrorHandlerI::Install(env, nullptr);
}

// Fails with the exception the test gives at the first combination.
class FailingOp : public KivEvalHomomorphismOperatorI {
public:
  FailingOp(KivAlgorithmI* algorithm, std::function<void(KivExtractableI*)> fail)
      : KivEvalHomomorphismOperatorI(algorithm), fail_(std::move(fail)) {}
  void begin() override {}
  void end() override {}
  void apply(KivEvalExprI*, KivExtractableI* body, KivExtractableI*) override { fail_(body); }

private:
  std::function<void(KivExtractableI*)> fail_;
};

// Runs a failing piece of work under the handler.
class AggregateOverflowFailingAction : public KivQelErrorHandlerI::TryCatchAction {
public:
  AggregateOverflowFailingAction(KivEnvI* env, std::function<void()> fail)
      : TryCatchAction(env), fail_(std::move(fail)) {}
  void execute() override { fail_(); }

private:
  std::function<void()> fail_;
};

class EnvBridgeTest : public EvaluatorTest {
protected:
  EnvBridgeTest() {
    handler = new (env()) KivQelDefaultErrorHandlerI(env(), out);
    handler->attachEnvironment(env());
    aggregate = KivIntAggregate(KivAggregateSum, over({generator(i, {1, 2, 3})}), i + 0);
    evaluator->extractOne(aggregate.getImpl());
    h = evaluator->getExprHomomorphism(aggregate.getImpl());
  }
  ~EnvBridgeTest() override { delete handler; }

  const KivQelLocationI* at(std::int32_t line) { return KivQelMakeLocation(env(), line, 1, line, 9, "t.mod"); }
  // The report lines so far, each cut before its text: the kind, the code and the location.
  std::vector<std::string> heads() {
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find(": ")));
    return lines;
  }
  KivInt evaluateFailing(KivAlgorithmI* algorithm) {
    FailingOp op(algorithm, [](KivExtractableI* body) { throw KivModelEvaluator::Unbound(body); });
    return KivEvalHomomorphismI::evaluate(h, &op, false);
  }

  std::ostringstream out;
  KivQelDefaultErrorHandlerI* handler = nullptr;
  KivIntIndex i{env_, "i"};
  KivIntExprArg aggregate;
  KivEvalHomomorphismI* h = nullptr;
};

// The failure by its class at the comprehension (else at the aggregate), then the body and the
// comprehension as objects that cannot be extracted; warnings for the expander, errors otherwise.
TEST_F(EnvBridgeTest, ReportsTheFailureByItsClassThenTheAggregatesObjects) {
  ASSERT_NE(h, nullptr);
  KivQelSetLocation(aggregate.getImpl(), at(2));
  struct Case {
    const char* name;
    bool expander;
    bool comprehensionLocated;
    std::vector<std::string> heads;
  } cases[] = {
      {"evaluator, located comprehension",
       false,
       true,
       {"*** ERROR[GENERATE_117] at 1:1-9 t.mod", "*** ERROR[GENERATE_103]", "*** ERROR[GENERATE_103] at 1:1-9 t.mod"}},
      {"expander, located comprehension",
       true,
       true,
       {"*** WARNING[GENERATE_117] at 1:1-9 t.mod", "*** WARNING[GENERATE_103]",
        "*** WARNING[GENERATE_103] at 1:1-9 t.mod"}},
      {"evaluator, the aggregate's location",
       false,
       false,
       {"*** ERROR[GENERATE_117] at 2:1-9 t.mod", "*** ERROR[GENERATE_103]", "*** ERROR[GENERATE_103]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out.str("");
    if (c.comprehensionLocated)
      KivQelSetLocation(h->getAggregateSource(), at(1));
    else
      h->getAggregateSource()->removeProperty("__QEL_location");
    KivAlgorithmI* algorithm = c.expander ? env()->getExpander() : evaluator;
    ASSERT_NE(algorithm, nullptr);
    // A report in between: the failure is reported again.
    handler->reportWarning(KivQelKeyId::GENERATE_106_LOADER_OVERFLOW_OCCURRED, nullptr);
    out.str("");
    EXPECT_EQ(evaluateFailing(algorithm), 0);
    EXPECT_TRUE(h->hasFailed());
    EXPECT_EQ(heads(), c.heads) << out.str();
  }
  // The body is printed first, then the comprehension.
  EXPECT_NE(out.str().find("QEL cannot extract i."), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("QEL cannot extract i in "), std::string::npos) << out.str();
}

TEST_F(EnvBridgeTest, TheSameFailureAgainIsReportedOnce) {
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(evaluateFailing(evaluator), 0);
  const std::string first = out.str();
  EXPECT_EQ(handler->getErrorCount(), 3) << first;
  // Another extractor trying the same aggregate right away meets the same failure: nothing more.
  EXPECT_EQ(evaluateFailing(evaluator), 0);
  EXPECT_TRUE(h->hasFailed());
  EXPECT_EQ(out.str(), first);
  // After another report it is a failure of its own.
  handler->reportWarning(KivQelKeyId::GENERATE_106_LOADER_OVERFLOW_OCCURRED, nullptr);
  EXPECT_EQ(evaluateFailing(evaluator), 0);
  EXPECT_EQ(handler->getErrorCount(), 6);
}

// The invalid expression a failed aggregate's node raises is the failure already reported; an
// invalid expression of another source without a reason of its own is reported at no location.
TEST_F(EnvBridgeTest, AnAggregateLeftWithoutValueIsNotReportedAgain) {
  ASSERT_NE(h, nullptr);
  auto invalid = [](KivExtractableI* source, std::int32_t kind) {
    return
        [source, kind] { throw KivInvalidExpression(source, KivQelObject(KivInt{3}), KivQelObject(KivInt{4}), kind); };
  };
  EXPECT_FALSE(handler->tryCatch(new (env()) AggregateOverflowFailingAction(env(), invalid(aggregate.getImpl(), 4))));
  EXPECT_EQ(heads(), std::vector<std::string>{"*** ERROR[GENERATE_112]"}) << out.str();
  EXPECT_NE(out.str().find(": Invalid expression: 3 4.\n"), std::string::npos) << out.str();

  out.str("");
  EXPECT_EQ(evaluateFailing(evaluator), 0);
  out.str("");
  for (std::int32_t kind : {4, 13, -1}) {
    EXPECT_FALSE(
        handler->tryCatch(new (env()) AggregateOverflowFailingAction(env(), invalid(aggregate.getImpl(), kind))));
    EXPECT_EQ(out.str(), "") << kind;
  }
  KivIntExprArg other = i + 1;
  EXPECT_FALSE(handler->tryCatch(new (env()) AggregateOverflowFailingAction(env(), invalid(other.getImpl(), 4))));
  EXPECT_EQ(heads(), std::vector<std::string>{"*** ERROR[GENERATE_112]"}) << out.str();
}

// An overflow: the body, the comprehension and the aggregate as warnings under the algorithm's
// name, then the overflow itself.
TEST_F(EnvBridgeTest, AnOverflowNamesTheAggregatesObjects) {
  ASSERT_NE(h, nullptr);
  KivHomomorphismErrorHandlerI* bridge = KivHomomorphismErrorHandlerI::Of(env());
  evaluator->setIntProperty("__QEL_algorithm", 2);
  EXPECT_TRUE(bridge->handleOverflow(h, evaluator));
  evaluator->removeProperty("__QEL_algorithm");
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> all;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
  }();
  ASSERT_EQ(lines.size(), 4u) << out.str();
  EXPECT_EQ(lines[0], "*** WARNING[GENERATE_103]: SORVO cannot extract i.");
  EXPECT_EQ(lines[1].rfind("*** WARNING[GENERATE_103]: SORVO cannot extract i in ", 0), 0u);
  EXPECT_EQ(lines[2].rfind("*** WARNING[GENERATE_103]: SORVO cannot extract sum(", 0), 0u);
  EXPECT_EQ(lines[3].rfind("*** WARNING[GENERATE_106]: ", 0), 0u);
  EXPECT_EQ(handler->getErrorCount(), 0);
}

}  // namespace
