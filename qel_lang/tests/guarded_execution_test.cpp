// Guarded execution: each exception class becomes its report, and the runner's verdict.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "kiv/algorithm.h"
#include "kiv/collection_exceptions.h"
#include "kiv/sorvo.h"
#include "kivqel/qel.h"

namespace {

// Runs a function as the work of a guarded action.
class FunctionAction : public KivQelErrorHandlerI::TryCatchAction {
public:
  FunctionAction(KivEnvI* env, std::function<void()> work, bool warning, bool fatal, const KivQelLocationI* location,
                 int* concluded)
      : TryCatchAction(env),
        work_(std::move(work)),
        warning_(warning),
        fatal_(fatal),
        location_(location),
        concluded_(concluded) {}
  void execute() override { work_(); }
  void conclude(KivQelErrorHandlerI*) override { ++*concluded_; }
  KivBool isWarning() const override { return warning_ ? 1 : 0; }
  KivBool isFatal() const override { return fatal_ ? 1 : 0; }
  const KivQelLocationI* getLocation() const override {
    return location_ != nullptr ? location_ : &KivQelUnknownLocation;
  }

private:
  std::function<void()> work_;
  bool warning_;
  bool fatal_;
  const KivQelLocationI* location_;
  int* concluded_;
};

class GuardedExecutionTest : public ::testing::Test {
protected:
  void SetUp() override { handler_ = new (env()) KivQelDefaultErrorHandlerI(env(), out_); }
  void TearDown() override { env_.end(); }
  KivEnvI* env() const { return env_.getImpl(); }

  KivBool run(std::function<void()> work, bool warning = false, bool fatal = false,
              const KivQelLocationI* location = nullptr) {
    return handler_->tryCatch(new (env())
                                  FunctionAction(env(), std::move(work), warning, fatal, location, &concluded_));
  }
  std::string lines() {
    std::string text = out_.str();
    out_.str("");
    return text;
  }

  KivEnv env_;
  std::ostringstream out_;
  KivQelDefaultErrorHandlerI* handler_ = nullptr;
  int concluded_ = 0;
};

TEST_F(GuardedExecutionTest, ReportsByClass) {
  const KivQelLocationI* at = KivQelMakeLocation(env(), 4, 2, 4, 9, "m.mod");
  KivSorvo sorvo(env_);
  KivAlgorithmI* algorithm = sorvo.getImpl();
  struct Case {
    std::function<void()> work;
    const char* line;
  } cases[] = {
      {[] { throw KivSorvo::Exception("Out of memory.\n", 1001); },
       "*** ERROR[ENGINE_002] at 4:2-9 m.mod: SORVO exception: Out of memory\n"
       "*** ERROR[ENGINE_002] at 4:2-9 m.mod: SORVO exception: SORVO status = 1001\n"},
      {[] { throw KivSorvo::Exception("no line break", -1); },
       "*** ERROR[ENGINE_002] at 4:2-9 m.mod: SORVO exception: no line break\n"
       "*** ERROR[ENGINE_002] at 4:2-9 m.mod: SORVO exception: SORVO status = -1\n"},
      {[] { throw KivParsingNumberMismatch("12x", 0); },
       "*** ERROR[GENERATE_113] at 4:2-9 m.mod: Cannot read \"12x\" as an integer.\n"},
      {[] { throw KivEncryptedModelException(); },
       "*** ERROR at 4:2-9 m.mod: The model is encrypted: its text and data cannot be shown.\n"},
      {[] { throw KivCollectionElementNotFoundException(KivObjectBase(KivInt(7)), 1, 1); },
       "*** ERROR[GENERATE_121] at 4:2-9 m.mod: nextc(): element 7 is not in the collection.\n"},
      {[] { throw KivBadConversion(); },
       "*** ERROR[ENGINE_001] at 4:2-9 m.mod: Modelling layer exception: Bad Conversion between an integer object and "
       "a numeric object.\n"},
      {[] { throw KivQelExceptionImpl(KivQelKeyId::INTERFACE_050_RUNCFG_CLOSED); },
       "*** ERROR[INTERFACE_050] at 4:2-9 m.mod: The run configuration is closed.\n"},
      {[] { throw KivQelHandledError(); }, ""},
      {[&] { throw KivAlgorithm::CannotChangeException(algorithm); }, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.work, false, false, at), 0);
    EXPECT_EQ(lines(), c.line);
  }
  EXPECT_EQ(run([] {}), 1);
  EXPECT_EQ(concluded_, static_cast<int>(std::size(cases)) + 1);
}

TEST_F(GuardedExecutionTest, OwnLocationWinsAndWarningsAreWarnings) {
  const KivQelLocationI* action = KivQelMakeLocation(env(), 1, 1, 1, 5, "a.mod");
  const KivQelLocationI* own = KivQelMakeLocation(env(), 2, 1, 2, 5, "b.mod");
  run([&] { throw KivQelExceptionImpl(KivQelKeyId::INTERFACE_050_RUNCFG_CLOSED, own); }, true, false, action);
  run([&] { throw KivQelExceptionImpl(KivQelKeyId::INTERFACE_050_RUNCFG_CLOSED); }, true, false, action);
  EXPECT_EQ(lines(),
            "*** WARNING[INTERFACE_050] at 2:1-5 b.mod: The run configuration is closed.\n"
            "*** WARNING[INTERFACE_050] at 1:1-5 a.mod: The run configuration is closed.\n");
  // With warnings silenced nothing is printed.
  handler_->setMaxWarnings(-1);
  run([] { throw KivParsingNumberMismatch("x", 1); }, true);
  EXPECT_EQ(lines(), "");
}

TEST_F(GuardedExecutionTest, RethrowsAndFatalActions) {
  // A plain modelling-layer exception is printed and still goes on.
  EXPECT_THROW(run([] { throw KivException("plain"); }), KivException);
  EXPECT_EQ(lines(), "*** ERROR[ENGINE_001]: Modelling layer exception: plain\n");
  // A fatal action turns it into the unhandled error instead.
  EXPECT_THROW(run([] { throw KivException("plain"); }, false, true), KivQelUnhandledError);
  EXPECT_THROW(run([] { throw KivQelHandledError(); }, false, true), KivQelUnhandledError);
  // Any other exception goes on after conclude.
  const int before = concluded_;
  EXPECT_THROW(run([] { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_EQ(concluded_, before + 1);
  EXPECT_EQ(handler_->tryCatch(nullptr), 0);
}

TEST_F(GuardedExecutionTest, AbortPassingARunIsNotRaisedAgain) {
  EXPECT_THROW(run([] { throw KivQelAbort(); }), KivQelAbort);
  EXPECT_EQ(handler_->getAbortState(), KivQelErrorHandlerI::AbortPassed);
  handler_->reportWarning(KivQelKeyId::MODEL_ENCRYPTED, nullptr);
  EXPECT_EQ(lines(), "*** WARNING: The model is encrypted: its text and data cannot be shown.\n");
}

}  // namespace
