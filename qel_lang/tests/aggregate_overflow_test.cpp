// The error handler's environment bridge: the loader installs it for the settings' handler, once
// per environment; it reports overflows of aggregate evaluations as warnings and ends with the
// handler, putting back the environment's previous homomorphism error handler.
#include "kiv/adv_model_evaluator.h"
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
  EXPECT_FALSE(bridge->handleExecuteException(nullptr, nullptr));

  delete handler;
  EXPECT_EQ(KivHomomorphismErrorHandlerI::Of(env), &previous);
  KivHomomorphismErrorHandlerI::Install(env, nullptr);
}

}  // namespace
