#include "kivqel/error_handler.h"

#include <iostream>

#include "kiv/adv_model_evaluator.h"
#include "kiv/qel_object.h"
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

// Installed on the handler's environment as its homomorphism error handler: reports the overflows
// met while evaluating aggregates for the target environment through the handler. Removing it puts
// back the handler it replaced.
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

  // The failure goes on as if no bridge were installed: the evaluator lets it pass.
  bool handleError(KivEvalHomomorphismI*, KivAlgorithmI*) override { return false; }

  bool handleOverflow(KivEvalHomomorphismI*, KivAlgorithmI*) override {
    handler_->reportWarning(KivQelKeyId::GENERATE_106_LOADER_OVERFLOW_OCCURRED, &KivQelUnknownLocation);
    return true;
  }

private:
  KivQelErrorHandlerI* handler_;
  KivEnvI* target_;
  EnvBridge* older_;
  KivHomomorphismErrorHandlerI* next_;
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
  if (maxErrors_ - errors_ < 0) return;
  ++errors_;
  if (errors_ < maxErrors_) return;
  KivQelMessageImpl tooMany(KivQelKeyId::GENERAL_005_TOO_MANY_ERRORS);
  tooMany.addIntArgument(static_cast<std::int32_t>(errors_));
  reportFatal(tooMany, location);
}

void KivQelErrorHandlerI::reportWarning(KivQelMessage& message, const KivQelLocationI* location) {
  checkAbort();
  location = orUnknown(location);
  if (maxWarnings_ - warnings_ < 0) return;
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
