// The custom connectors of data files: statements "<name>Connection", "<name>Read" and
// "<name>Publish" reach the data handler registered in the model under that name.
#include <exception>
#include <vector>

#include "kivqel/custom_data_handler.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/private/data_loader.h"
#include "kivqel/private/db_connector.h"

namespace {

// Looks up the handler a custom statement names. A store without a model raises the "not found"
// error with that name; otherwise the lookup's result is dereferenced at once, so the name has to
// be one registered in the model.
KivQelCustomDataHandler& handlerOf(KivQelDataElementStoreI* store, const char* name) {
  KivQelModelI* model = store->getModel();
  if (model == nullptr) {
    KivQelExceptionImpl error(KivQelKeyId::MODEL_CUSTOM_HANDLER_NOT_FOUND);
    error.addStringArgument(name);
    throw error;
  }
  return *model->findCustomDataHandler(name);
}

// Called first in each of the three statements, so a refusal that throws comes before any handler
// is looked up or any text is resolved.
void refuse(const char* operation) {
  KivQelRefuseInCloudMode(operation, KivQelKeyId::CLOUD_UNSUPPORTED_CUSTOM_DATA_OP0,
                          KivQelKeyId::CLOUD_UNSUPPORTED_CUSTOM_DATA_OP1);
}

// The handler knows the loader for the length of a call.
class LoaderScope {
public:
  LoaderScope(KivQelCustomDataHandler& handler, KivQelDataElementLoader& loader) : handler_(handler) {
    handler_.setLoader(&loader);
  }
  // Runs also when the handler throws, so no handler keeps a pointer to a loader that may be gone
  // by its next call. It sets null, not the previous loader.
  ~LoaderScope() { handler_.setLoader(nullptr); }
  LoaderScope(const LoaderScope&) = delete;
  LoaderScope& operator=(const LoaderScope&) = delete;

private:
  KivQelCustomDataHandler& handler_;
};

}  // namespace

KivQelCustomDataHandler::~KivQelCustomDataHandler() = default;

// A handler can record a failure instead of throwing it; the statements below call this after the
// handler returns. Flag and text are reset before the throw, so the next statement does not raise
// the same failure again.
void KivQelCustomDataHandler::throwPendingError() {
  if (!hasError_) return;
  KivQelExceptionImpl error(KivQelKeyId::CUSTOM_HANDLER_ERROR);
  error.addStringArgument(name_).addStringArgument(error_);
  error_.clear();
  hasError_ = false;
  throw error;
}

bool KivQelInvokeCustom(KivQelCustomDataHandler& handler, KivQelDataElementLoader& loader, const char* element,
                        const char* function) {
  LoaderScope scope(handler, loader);
  return handler.invoke(element, function);
}

// The scanner asks this with the keyword's prefix: for "myRead" and a suffix of four characters
// the name is "my". Without a model the answer is false, and the word is no custom keyword.
bool KivQelDataElementLoader::handlesCustom(const char* name) {
  KivQelModelI* model = store_->getModel();
  return model != nullptr && model->hasCustomDataHandler(name);
}

void KivQelDataElementLoader::customConnection(const char* name, const char* first, const char* second,
                                               const char* custom) {
  refuse("customConnection");
  KivQelCustomDataHandler& handler = handlerOf(store_, custom);
  // A handler that wants raw strings gets a reference with its mark; the others get the text of
  // the string element it names.
  if (!handler.wantsRawStrings()) second = resolveStringArgument(second);
  handler.connect(name, first, second);
  handler.throwPendingError();
  // Set last, so a connection that fails leaves the previous value in place.
  pendingCustom_ = &handler;
}

void KivQelDataElementLoader::customRead(const char* element, const char* connection, const char* text,
                                         const char* custom) {
  refuse("customRead");
  KivQelCustomDataHandler& handler = handlerOf(store_, custom);
  if (!handler.wantsRawStrings()) text = resolveStringArgument(text);
  {
    // The handler can reach the loader only during the read; the scope closes before a pending
    // error is raised.
    LoaderScope scope(handler, *this);
    handler.read(connection, element, text);
  }
  handler.throwPendingError();
  pendingCustom_ = &handler;
}

void KivQelDataElementLoader::customPublish(const char* element, const char* connection, const char* text,
                                            const char* custom) {
  refuse("customPublish");
  KivQelCustomDataHandler& handler = handlerOf(store_, custom);
  if (!handler.wantsRawStrings()) text = resolveStringArgument(text);
  // The statement names the element first, the handler takes the connection first.
  handler.publish(connection, element, text);
  handler.throwPendingError();
  pendingCustom_ = &handler;
}

// Ends each handler listed by the model, used or not. Being noexcept, it needs end() to throw
// nothing but KivQelException: any other type would terminate the program.
void KivQelDataElementLoader::endCustomHandlers() noexcept {
  KivQelModelI* model = store_->getModel();
  if (model == nullptr) return;
  std::vector<const char*> names;
  model->listCustomDataHandlers(names);
  for (const char* name : names) {
    // A handler's failure at the end has no statement left to stop: it is reported.
    try {
      model->findCustomDataHandler(name)->end();
    } catch (const KivQelException& e) {
      // Without an error handler the failure is dropped, and the next handler is still ended.
      if (errorHandler_ == nullptr) continue;
      try {
        errorHandler_->reportError(*e.getQelMessage(), nullptr);
      } catch (...) {
        // An abort of the error handler: the loader is ending anyway.
      }
    }
  }
}
