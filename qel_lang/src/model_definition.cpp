/*
 * Holds a model source with its settings and, when asked to compile, ends in an error whose text
 * depends on whether the source can be opened.
 */
#include "kivqel/model_definition.h"

#include <sstream>
#include <string>

#include "kivqel/exception.h"
#include "kivqel/model_source.h"

KIV_RTTI_DEFINE(KivQelModelDefinitionI, KivRttiEnvObjectI)

KivQelModelDefinitionI::KivQelModelDefinitionI(KivEnvI* env, KivQelModelSourceI* source, KivQelSettingsI* settings)
    : KivRttiEnvObjectI(env), source_(source), settings_(settings) {}

KivQelModelDefinitionI::~KivQelModelDefinitionI() = default;

// Does not return normally: both branches only choose the text that is thrown, so callers must be
// ready for the exception even when the model file exists.
void KivQelModelDefinitionI::compile() {
  std::ostringstream text;
  if (!source_->canOpen()) {
    text << "Cannot open model file \"" << source_->getName() << "\".";
  } else {
    text << "Cannot compile model \"" << source_->getName()
         << "\": the QEL language front end is not available in this build.";
  }
  KivQelThrowText(text.str().c_str());
}

// The null checks come first because the environment is taken from the source.
KivQelModelDefinition::KivQelModelDefinition(KivQelModelSourceI* source, KivQelSettingsI* settings) : impl_(nullptr) {
  if (source == nullptr) KivQelThrowText("KivQelModelDefinition: no model source");
  if (settings == nullptr) KivQelThrowText("KivQelModelDefinition: no settings");
  impl_ = new (source->getEnv()) KivQelModelDefinitionI(source->getEnv(), source, settings);
}
