// The model's settings files: each read once for the solver's category and once for the language and
// run categories.
#include <istream>
#include <memory>
#include <string>

#include "kiv/sorvo.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/private/settings_reader.h"
#include "kivqel/script/context.h"
#include "kivqel/settings.h"
#include "zovp/solver/solver.h"

namespace {

// Reads the file named so (resolved against the base file's folder) and applies the handlers to it.
void applyFile(KivQelSettingsI* settings, const char* base, const std::string& name,
               std::initializer_list<XmlSettingsConstI::Handler*> handlers) {
  KivEnvI* env = settings->getEnv();
  XmlSettingsConstI reader(env, name.c_str());
  {
    std::unique_ptr<std::istream> in(settings->getResourceResolver()->openInputStream(base, name.c_str()));
    if (in == nullptr) {
      KivQelExceptionImpl error(KivQelKeyId::INTERFACE_000_SOURCE_NOFILE);
      error.addStringArgument(name);
      throw error;
    }
    reader.readDocument(*in);
  }
  for (XmlSettingsConstI::Handler* handler : handlers)
    if (handler != nullptr) reader.applySettings(*handler);
}

// The solver's handler: the LP/MIP solver's of a model bound to it, the CP solver's of a model that
// declares the CP engine, else none.
std::unique_ptr<XmlSettingsConstI::Handler> engineHandler(KivQelModelI& model) {
  KivQelModelDefinitionI* definition = model.getModelDefinition();
  if (definition == nullptr) return nullptr;
  if (!definition->isUsingSorvo()) {
    auto* cp = dynamic_cast<KivCPI*>(model.getCP());
    return cp != nullptr ? std::make_unique<SettingsHandlerCP>(cp) : nullptr;
  }
  if (!model.isSorvoModel()) return nullptr;
  KivSorvoI* sorvo = model.getSorvo().getImpl();
  if (sorvo == nullptr) return nullptr;
  return std::make_unique<SettingsHandlerSorvo>(sorvo);
}

// The error limits that the run settings give the error handler.
void applyErrorLimits(KivQelSettingsI* settings) {
  KivQelSettingTable* table = settings->getTable();
  KivQelErrorHandlerI* handler = settings->getErrorHandler();
  if (handler == nullptr) return;
  if (!table->isDefault(KivQelSettingRunMaxErrors))
    handler->setMaxErrors(table->getRecord(KivQelSettingRunMaxErrors).current.i);
  if (!table->isDefault(KivQelSettingRunMaxWarnings))
    handler->setMaxWarnings(table->getRecord(KivQelSettingRunMaxWarnings).current.i);
}

void applyFiles(KivQelModelI& model, const char* base, const std::vector<std::string>& files) {
  KivQelSettingsI* settings = model.getSettings();
  std::unique_ptr<XmlSettingsConstI::Handler> engine = engineHandler(model);
  for (const std::string& name : files) applyFile(settings, base, name, {engine.get()});
  SettingsHandlerQel language(settings->getTable());
  RunSettingsHandlerQel run(settings->getTable());
  for (const std::string& name : files) applyFile(settings, base, name, {&language, &run});
  applyErrorLimits(settings);
}

}  // namespace

void KivQelModelI::applySettingsFiles(const char* directory) {
  std::string base = directory != nullptr ? directory : "";
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
  applyFiles(*this, base.c_str(), settingsFiles_);
}

void KivQelModelI::applyOpsSettings(const char* file, const char* name) {
  if (name == nullptr) return;
  appliedSettingsNames_.assign(1, name);
  applyFiles(*this, KivQelScriptBaseFile(this), {file != nullptr ? file : ""});
}
