/*
 * Runs an action and turns what it throws into reports, an error mark on the action, or an
 * exception for the caller. tryCatch owns the action it is given, reads its severity and location
 * first, then executes it and sorts the exceptions by class. Handlers are tried in order, so the
 * specific ones stand before the general ones. An abort goes through abortState_, which raiseAbort
 * and tryCatch share.
 */
#include <cstring>
#include <memory>

#include "kivqel/error_handler.h"
#include "kivqel/error_reports.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/location.h"

KivQelErrorHandlerI::TryCatchAction::~TryCatchAction() = default;

void KivQelErrorHandlerI::TryCatchAction::execute() {}

void KivQelErrorHandlerI::TryCatchAction::conclude(KivQelErrorHandlerI*) {}

KivBool KivQelErrorHandlerI::TryCatchAction::isWarning() const { return 0; }

KivBool KivQelErrorHandlerI::TryCatchAction::isFatal() const { return 0; }

const KivQelLocationI* KivQelErrorHandlerI::TryCatchAction::getLocation() const { return &KivQelUnknownLocation; }

void KivQelErrorHandlerI::raiseAbort() {
  if (abortState_.load() >= AbortRaised) return;
  // Set before the report, so that a raiseAbort reached from within reportError returns at once
  // instead of reporting again.
  abortState_.store(AbortRaised);
  reportError(KivQelAbort::SharedMessage(), &KivQelUnknownLocation);
  throw KivQelAbort();
}

namespace {

// Deletes the action however tryCatch is left.
struct ActionDeleter {
  void operator()(KivQelErrorHandlerI::TryCatchAction* action) const { delete action; }
};

}  // namespace

KivBool KivQelErrorHandlerI::tryCatch(TryCatchAction* actionPtr) {
  // A null action gives 0, the same answer as an action that ended with an error.
  if (actionPtr == nullptr) return 0;
  std::unique_ptr<TryCatchAction, ActionDeleter> action(actionPtr);
  const bool warn = action->isWarning() != 0;
  const KivQelLocationI* location = action->getLocation();
  auto reportMessage = [&](KivQelMessage& message, const KivQelLocationI* at) {
    if (warn) {
      reportWarning(message, at);
    } else {
      reportError(message, at);
    }
  };
  try {
    action->execute();
  } catch (const KivQelHandledError&) {
    action->setError();
  } catch (const KivQelUnhandledError&) {
    action->setError();
    action->conclude(this);
    throw;
  } catch (const KivQelAbort&) {
    // A state already at AbortRaised or beyond is kept; only a lower one becomes AbortPassed.
    if (abortState_.load() < AbortRaised) abortState_.store(AbortPassed);
    action->setError();
    action->conclude(this);
    throw;
  } catch (const KivQelException& e) {
    reportMessage(*e.getQelMessage(), e.getLocation()->orIfUnknown(location));
    action->setError();
  } catch (const KivException& e) {
    // The reported classes of the modelling layer and the solvers; a conversion error; anything
    // else of the modelling layer is reported with its text and goes on.
    if (KivQelErrorReports::report(*this, e, location, warn)) {
      action->setError();
    } else if (dynamic_cast<const KivBadConversion*>(&e) != nullptr) {
      KivQelMessageImpl message(e);
      reportMessage(message, location);
      action->setError();
    } else {
      if (std::strcmp(e.getMessage(), "__FORWARD") == 0) {
        // A failure inside a call into the Java virtual machine.
        KivQelMessageImpl message(KivQelKeyId::SCRIPTING_EXCEPTION_IN_JAVA_CALL);
        message.addStringArgument(KivQelGetJavaExceptionText());
        reportError(message, location);
      } else {
        KivQelMessageImpl message(e);
        reportMessage(message, location);
      }
      action->setError();
      if (action->isFatal() == 0) throw;
    }
  } catch (...) {
    action->setError();
    action->conclude(this);
    throw;
  }
  action->conclude(this);
  // The error mark is read after conclude, so an error set there counts too. An enclosing tryCatch
  // catches this exception, marks and concludes its own action, and passes it on without a report.
  if (action->hasError() != 0 && action->isFatal() != 0) throw KivQelUnhandledError();
  return action->hasError() == 0 ? 1 : 0;
}
