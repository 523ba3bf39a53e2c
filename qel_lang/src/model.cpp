#include "kivqel/model.h"

#include <string>

#include "kiv/env.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model_definition.h"
#include "kivqel/settings.h"

KIV_RTTI_DEFINE(KivQelModelI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivQelSorvoModelI, KivQelModelI)

KivQelModelI::KivQelModelI(KivEnvI* env, KivQelModelDefinitionI* definition)
    : KivRttiEnvObjectI(env), definition_(definition), settings_(definition->getSettings()) {
  if (settings_ != nullptr) settings_->incUseCount();
}

KivQelModelI::~KivQelModelI() = default;

void KivQelModelI::addDataSource(KivQelDataSourceI* source) {
  if (source == nullptr) KivQelThrowText("KivQelModel::addDataSource: no data source");
  for (SourceLink* link = sources_; link != nullptr; link = link->next) {
    if (link->source == source) {
      KivQelErrorHandlerI* handler = settings_ != nullptr ? settings_->getErrorHandler() : nullptr;
      if (handler != nullptr) {
        KivQelMessageImpl message(KivQelKeyId::INTERFACE_061_MODEL_DUPLICATE_DATA_SOURCE);
        message.addStringArgument(source->getName());
        handler->reportWarning(message, nullptr);
      }
      return;
    }
  }
  SourceLink* link = new (env_) SourceLink{source, nullptr};
  if (lastSource_ == nullptr) {
    sources_ = link;
  } else {
    lastSource_->next = link;
  }
  lastSource_ = link;
  ++sourceCount_;
}

void KivQelModelI::generate() {
  // The LP/MIP model object asks the definition for its engine, which compiles the model.
  definition_->checkAlgorithm(KivQelAlgorithmSorvo);
  std::string text = std::string("Cannot generate model \"") + definition_->getName() +
                     "\": the QEL model generator is not available in this build.";
  KivQelThrowText(text.c_str());
}

void KivQelModelI::checkGenerated(const char* operation) const {
  if (!generated_) {
    std::string text = std::string(operation) + ": the model has not been generated.";
    KivQelThrowText(text.c_str());
  }
}

void KivQelModelI::postProcess() { checkGenerated("KivQelModel::postProcess"); }

KivQelElementI* KivQelModelI::getElement(const char* name) {
  std::string text = std::string("Element \"") + (name != nullptr ? name : "") + "\" is not defined.";
  KivQelThrowText(text.c_str());
}

void KivQelModelI::printSolution(std::ostream&) { checkGenerated("KivQelModel::printSolution"); }

KivQelSorvoModelI::KivQelSorvoModelI(KivEnvI* env, KivQelModelDefinitionI* definition, const KivSorvo& sorvo)
    : KivQelModelI(env, definition), sorvo_(sorvo) {}

KivQelSorvoModelI::~KivQelSorvoModelI() = default;

KivQelModel::KivQelModel(const KivQelModelDefinition& definition, const KivSorvo& sorvo) : impl_(nullptr) {
  KivQelModelDefinitionI* def = definition.getImpl();
  if (def == nullptr) KivQelThrowText("KivQelModel: empty model definition");
  impl_ = new (def->getEnv()) KivQelSorvoModelI(def->getEnv(), def, sorvo);
}
