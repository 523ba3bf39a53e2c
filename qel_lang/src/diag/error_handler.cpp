#include "kivqel/error_handler.h"

#include <algorithm>
#include <array>
#include <exception>
#include <iostream>
#include <string>

#include "kiv/adv_model_evaluator.h"
#include "kiv/env.h"
#include "kiv/qel_object.h"
#include "kivqel/error_reports.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/location.h"

KIV_RTTI_DEFINE(KivQelErrorHandlerI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivQelDefaultErrorHandlerI, KivQelErrorHandlerI)

namespace {

const KivQelLocationI* orUnknown(const KivQelLocationI* location) {
  return location != nullptr ? location : &KivQelUnknownLocation;
}

}  // namespace

KivQelErrorHandlerI::KivQelErrorHandlerI(KivEnvI* env) : KivRttiEnvObjectI(env) {}

namespace {

// The objects of a failing aggregate that cannot be extracted, in the order they are reported: its
// body, then the comprehension it iterates (null entries are skipped).
void reportAggregateObjects(KivQelErrorHandlerI& handler, KivEvalHomomorphismI* homomorphism, KivAlgorithmI* algorithm,
                            bool warning) {
  const char* name = KivQelErrorReports::AlgorithmName(algorithm);
  KivQelErrorReports::reportCannotExtract(handler, homomorphism->getBody(), name, warning);
  KivQelErrorReports::reportCannotExtract(handler, homomorphism->getAggregateSource(), name, warning);
}

// Installed on the handler's environment as its homomorphism error handler: reports the failures
// and overflows met while evaluating aggregates for the target environment through the handler.
// Removing it puts back the handler it replaced.
class EnvBridge : public KivHomomorphismErrorHandlerI {
public:
  EnvBridge(KivEnvI* env, KivQelErrorHandlerI* handler, KivEnvI* target, EnvBridge* older)
      : KivHomomorphismErrorHandlerI(env), handler_(handler), target_(target), older_(older), next_(Of(env)) {
    Install(env, this);
  }
  ~EnvBridge() override {
    if (Of(getEnv()) == this) Install(getEnv(), next_);
  }

  KivEnvI* getTarget() const { return target_; }
  EnvBridge* getOlder() const { return older_; }

  // Whether the failure of the aggregate's evaluation has been reported.
  bool hasReported(const KivExtractableI* aggregate) const {
    return aggregate != nullptr && std::find(failed_.begin(), failed_.end(), aggregate) != failed_.end();
  }

  // Reports the failure being handled by its class at the aggregate, then the aggregate's objects
  // as not extractable; the expander's failures are warnings (its caller fails the extraction).
  // The failure is swallowed: the evaluator marks the aggregate failed. The same aggregate failing
  // again with nothing reported since (an extractor trying the aggregate another way) is the same
  // failure and is not reported twice.
  bool handleExecuteException(KivEvalHomomorphismI* homomorphism, KivAlgorithmI* algorithm) override {
    class MyTryCatchAction : public KivQelErrorHandlerI::TryCatchAction {
    public:
      MyTryCatchAction(KivEnvI* env, KivEvalHomomorphismI* homomorphism, KivAlgorithmI* algorithm, bool warning,
                       bool namesRefused)
          : TryCatchAction(env),
            homomorphism_(homomorphism),
            algorithm_(algorithm),
            warning_(warning),
            namesRefused_(namesRefused) {}
      // The failure being handled, so that the guarded runner classifies it; nothing outside a
      // failure.
      void execute() override {
        if (std::current_exception() != nullptr) throw;
      }
      // A refusal that names the objects the algorithm cannot extract is reported through them
      // alone: the aggregate's body and generators are not what was refused.
      void conclude(KivQelErrorHandlerI* handler) override {
        if (hasError() != 0 && homomorphism_ != nullptr && !namesRefused_)
          reportAggregateObjects(*handler, homomorphism_, algorithm_, warning_);
      }
      KivBool isWarning() const override { return warning_ ? 1 : 0; }
      // Where the comprehension was written, else where the aggregate was.
      const KivQelLocationI* getLocation() const override {
        if (homomorphism_ == nullptr) return &KivQelUnknownLocation;
        const KivQelLocationI* location = KivQelGetLocation(homomorphism_->getAggregateSource());
        return location->isUnknown() ? KivQelGetLocation(homomorphism_->getSource()) : location;
      }

    private:
      KivEvalHomomorphismI* homomorphism_;
      KivAlgorithmI* algorithm_;
      bool warning_;
      bool namesRefused_;
    };
    const KivExtractableI* aggregate = homomorphism != nullptr ? homomorphism->getSource() : nullptr;
    if (aggregate != nullptr && aggregate == lastFailed_ && reportCount() == reportsAfterLast_) return true;
    const bool warning = algorithm != nullptr && algorithm == getEnv()->getExpander();
    if (aggregate != nullptr) failed_[nextFailed_++ % failed_.size()] = aggregate;
    lastFailed_ = nullptr;
    handler_->tryCatch(new (getEnv())
                           MyTryCatchAction(getEnv(), homomorphism, algorithm, warning, namesRefusedObjects()));
    lastFailed_ = aggregate;
    reportsAfterLast_ = reportCount();
    return true;
  }

  // Reports the aggregate's objects and the object it was made for as not extractable, then the
  // overflow, all as warnings.
  bool handleOverflow(KivEvalHomomorphismI* homomorphism, KivAlgorithmI* algorithm) override {
    if (homomorphism != nullptr) {
      reportAggregateObjects(*handler_, homomorphism, algorithm, true);
      KivQelErrorReports::reportCannotExtract(*handler_, homomorphism->getSource(),
                                              KivQelErrorReports::AlgorithmName(algorithm), true);
    }
    handler_->reportWarning(KivQelKeyId::GENERATE_106_LOADER_OVERFLOW_OCCURRED, &KivQelUnknownLocation);
    return true;
  }

private:
  KivInt reportCount() const { return handler_->getErrorCount() + handler_->getWarningCount(); }
  // Whether the failure being handled is a refusal by the CP solver, which names the objects it
  // refuses.
  static bool namesRefusedObjects() {
    if (std::current_exception() == nullptr) return false;
    try {
      throw;
    } catch (const KivAlgorithm::CannotExtractException& x) {
      const KivExtractableArray& list = x.getExtractables();
      const char* name = KivQelErrorReports::AlgorithmName(x.getAlgorithm());
      return name != nullptr && std::string(name) == "CP" && !list.isEmpty() && list.getSize() > 0;
    } catch (...) {
      return false;
    }
  }

  KivQelErrorHandlerI* handler_;
  KivEnvI* target_;
  EnvBridge* older_;
  KivHomomorphismErrorHandlerI* next_;
  // The latest aggregates whose failure was reported (the invalid expressions raised for them
  // follow at once, through the aggregates around them), the last one and the handler's count of
  // reports right after it.
  std::array<const KivExtractableI*, 8> failed_{};
  std::size_t nextFailed_ = 0;
  const KivExtractableI* lastFailed_ = nullptr;
  KivInt reportsAfterLast_ = 0;
};

}  // namespace

KivQelErrorHandlerI::~KivQelErrorHandlerI() {
  // The newest bridge is the environment's head: ending the newest first puts back each one's
  // predecessor in turn.
  for (auto* bridge = static_cast<EnvBridge*>(newestBridge_); bridge != nullptr;) {
    EnvBridge* older = bridge->getOlder();
    delete bridge;
    bridge = older;
  }
}

void KivQelErrorHandlerI::attachEnvironment(KivEnvI* env) {
  auto* newest = static_cast<EnvBridge*>(newestBridge_);
  for (EnvBridge* bridge = newest; bridge != nullptr; bridge = bridge->getOlder())
    if (bridge->getTarget() == env) return;
  newestBridge_ = new (getEnv()) EnvBridge(getEnv(), this, env, newest);
}

bool KivQelErrorHandlerI::hasReportedAggregateFailure(const KivExtractableI* aggregate) const {
  for (auto* bridge = static_cast<const EnvBridge*>(newestBridge_); bridge != nullptr; bridge = bridge->getOlder())
    if (bridge->hasReported(aggregate)) return true;
  return false;
}

bool KivQelErrorHandlerI::repeatsNotExtractable(const KivExtractableI* object) {
  const KivInt reports = errors_ + warnings_;
  if (object == lastNotExtractable_ && reports == reportsAfterNotExtractable_) return true;
  lastNotExtractable_ = object;
  reportsAfterNotExtractable_ = reports + 1;
  return false;
}

void KivQelErrorHandlerI::checkAbort() {
  if (abortState_.load() > 0) raiseAbort();
}

KivBool KivQelErrorHandlerI::ok() {
  checkAbort();
  return errors_ == 0 ? 1 : 0;
}

void KivQelErrorHandlerI::requestAbort() { abortState_.fetch_add(1); }

void KivQelErrorHandlerI::reportError(KivQelMessage& message, const KivQelLocationI* location) {
  checkAbort();
  location = orUnknown(location);
  if (error(message, location) == 0) {
    KivQelMessageImpl unhandled(KivQelKeyId::GENERAL_006_HANDLER_UNHANDLED);
    reportFatal(unhandled, location);
  }
  // Compared, not subtracted: a limit may be any 64-bit value a setting gives.
  if (errors_ > maxErrors_) return;
  ++errors_;
  if (errors_ < maxErrors_) return;
  KivQelMessageImpl tooMany(KivQelKeyId::GENERAL_005_TOO_MANY_ERRORS);
  tooMany.addIntArgument(static_cast<std::int32_t>(errors_));
  reportFatal(tooMany, location);
}

void KivQelErrorHandlerI::reportWarning(KivQelMessage& message, const KivQelLocationI* location) {
  checkAbort();
  location = orUnknown(location);
  if (warnings_ > maxWarnings_) return;
  if (warning(message, location) == 0) {
    KivQelMessageImpl unhandled(KivQelKeyId::GENERAL_006_HANDLER_UNHANDLED);
    reportFatal(unhandled, location);
  }
  ++warnings_;
  if (warnings_ < maxWarnings_) return;
  KivQelMessageImpl tooMany(KivQelKeyId::GENERAL_008_TOO_MANY_WARNINGS);
  tooMany.addIntArgument(static_cast<std::int32_t>(warnings_));
  warning(tooMany, location);
}

KivInt KivQelErrorHandlerI::reportFatal(KivQelMessage& message, const KivQelLocationI* location) {
  checkAbort();
  ++errors_;
  const KivInt taken = fatal(message, orUnknown(location));
  if (taken != 0) return taken;
  throw KivQelUnhandledError();
}

void KivQelErrorHandlerI::reportError(KivQelKeyId key, const KivQelLocationI* location) {
  KivQelMessageImpl message(key);
  reportError(message, location);
}

void KivQelErrorHandlerI::reportWarning(KivQelKeyId key, const KivQelLocationI* location) {
  KivQelMessageImpl message(key);
  reportWarning(message, location);
}

void KivQelErrorHandlerI::reportAssertFailed(const char* label, const char* const* names, const KivQelObject* values,
                                             KivInt count, const KivQelLocationI* location) {
  checkAbort();
  if (assertFailed(label, names, values, count, orUnknown(location)) != 0) return;
  KivQelMessageImpl unhandled(KivQelKeyId::GENERAL_006_HANDLER_UNHANDLED);
  reportFatal(unhandled, location);
}

// ---- default handler -------------------------------------------------------------------------

KivQelDefaultErrorHandlerI::KivQelDefaultErrorHandlerI(KivEnvI* env) : KivQelErrorHandlerI(env), os_(&std::cout) {}

KivQelDefaultErrorHandlerI::KivQelDefaultErrorHandlerI(KivEnvI* env, std::ostream& os)
    : KivQelErrorHandlerI(env), os_(&os) {}

KivQelDefaultErrorHandlerI::~KivQelDefaultErrorHandlerI() = default;

KivInt KivQelDefaultErrorHandlerI::fatal(KivQelMessage& message, const KivQelLocationI* location) {
  report(Fatal, message, location);
  return 0;
}

KivInt KivQelDefaultErrorHandlerI::error(KivQelMessage& message, const KivQelLocationI* location) {
  report(Error, message, location);
  return 1;
}

KivInt KivQelDefaultErrorHandlerI::warning(KivQelMessage& message, const KivQelLocationI* location) {
  report(Warning, message, location);
  return 1;
}

void KivQelDefaultErrorHandlerI::report(int kind, KivQelMessage& message, const KivQelLocationI* location) {
  const char* word = kind == Warning ? "WARNING" : kind == Fatal ? "FATAL" : "ERROR";
  // The text first: formatting takes the catalogue, which shares the lock.
  const char* text = message.getText();
  const char* code = message.getCode();
  KivQelGlobalLock lock;
  std::ostream& os = *os_;
  os << "*** " << word;
  if (code != nullptr) os << '[' << code << ']';
  if (location != nullptr && !location->isUnknown()) {
    os << " at ";
    location->print(os);
  }
  os << ": " << text << std::endl;
}

// ---- message handlers --------------------------------------------------------------------------

KivQelMessageHandler::~KivQelMessageHandler() = default;

void KivQelErrorHandlerMHAdapter::reportInfo(const char* key, const char* first, const char* second) {
  report(0, key, first, second);
}

void KivQelErrorHandlerMHAdapter::reportWarning(const char* key, const char* first, const char* second) {
  report(1, key, first, second);
}

void KivQelErrorHandlerMHAdapter::reportError(const char* key, const char* first, const char* second) {
  report(2, key, first, second);
}

void KivQelErrorHandlerMHAdapter::reportFatal(const char* key, const char* first, const char* second) {
  report(3, key, first, second);
}

void KivQelErrorHandlerMHAdapter::report(int kind, const char* key, const char* first, const char* second) {
  const std::string fullKey = std::string("-") + (key != nullptr ? key : "");
  const KivQelMessageKey entry = KivQelMessages::GetKey(fullKey.c_str());
  KivQelMessageImpl message(&entry);
  if (first != nullptr) {
    message.addStringArgument(first);
    if (second != nullptr) message.addStringArgument(second);
  }
  const KivQelLocationI* location = location_ != nullptr ? location_ : &KivQelUnknownLocation;
  if (kind <= 1) {
    handler_->reportWarning(message, location);
  } else if (kind == 2) {
    handler_->reportError(message, location);
  } else {
    handler_->reportFatal(message, location);
  }
}
