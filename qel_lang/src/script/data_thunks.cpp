// The scripts of data files: "prepare" blocks and "invoke" statements run in the model's embedding.
#include <string>

#include "kivqel/custom_data_handler.h"
#include "kivqel/data_source.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/private/data_loader.h"
#include "kivqel/script/scripting.h"

namespace {

// Runs the script parts of a data file while it is loaded. A prepare block is evaluated once and
// kept on its data source; an invoke statement goes to the handler of a preceding custom
// statement, or else to the model's scripting. Where no scripting is there to answer, the default
// loader takes over.
constexpr const char* dataThunksUnit = "src/script/data_thunks";

// Never returns null: a missing source or location gives the shared unknown location.
const KivQelLocationI* sourceLocation(KivQelDataSourceI* source) {
  const KivQelLocationI* location = source != nullptr ? source->getLocation() : nullptr;
  return location != nullptr ? location : &KivQelUnknownLocation;
}

}  // namespace

void KivQelDataElementLoader::invoke(const char* element, const char* function) {
  KivQelScripting* scripting = store_->getScripting();
  KivQelCustomDataHandler* custom = pendingCustom_;
  // Cleared before any call, so the handler answers one invoke at most, even if that call throws.
  pendingCustom_ = nullptr;
  if (element == nullptr || (scripting == nullptr && custom == nullptr)) {
    KivQelDataDefaultLoader::invoke(element, function);
    return;
  }
  // After a custom statement its handler answers.
  if (custom != nullptr ? KivQelInvokeCustom(*custom, *this, element, function)
                        : scripting->invoke(element, function, sourceLocation(source_)) != 0)
    return;
  // Reached when the handler or the scripting reports failure; a null function name is shown as
  // "".
  KivQelExceptionImpl error(KivQelKeyId::DATA_LOADER_INVOKE_FAILED);
  error.addStringArgument(element).addStringArgument(function != nullptr ? function : "");
  throw error;
}

void KivQelDataElementLoader::executePrepare(const char* script) {
  KivQelScripting* scripting = store_->getScripting();
  if (scripting == nullptr) {
    KivQelDataDefaultLoader::executePrepare(script);
    return;
  }
  // A source takes one prepare block; a second one is an internal error.
  if (source_ == nullptr || source_->hasPrepare())
    throw KivQelInternal("KivQelDataDefaultLoader::executePrepare", dataThunksUnit, __LINE__);
  auto* thunk = new (env_) KivQelScriptThunkI(env_, "prepare", script, sourceLocation(source_));
  // Attached before it is evaluated, so the source has its prepare thunk while the script runs.
  source_->setPrepare(thunk);
  WuxHValuePtr result;
  scripting->evalThunk(thunk, result);
}
