// Model definitions: a model source compiled under run settings.
#pragma once

#include "kiv/rtti.h"

class KivQelModelSourceI;
class KivQelSettingsI;

// Implementation of a model definition, allocated from its source's environment.
class KivQelModelDefinitionI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelModelDefinitionI)
public:
  KivQelModelDefinitionI(KivEnvI* env, KivQelModelSourceI* source, KivQelSettingsI* settings);
  ~KivQelModelDefinitionI() override;

  KivQelModelSourceI* getModelSource() const { return source_; }
  KivQelSettingsI* getSettings() const { return settings_; }
  bool isCompiled() const { return false; }

  // Opens and compiles the source. This build has no language front end: compiling raises a
  // KivQelException that says so (or that the model file cannot be opened).
  void compile();

private:
  KivQelModelSourceI* source_;
  KivQelSettingsI* settings_;
};

// Handle of a model definition.
class KivQelModelDefinition {
public:
  KivQelModelDefinition(KivQelModelDefinitionI* impl = nullptr) : impl_(impl) {}
  // Makes a definition for the source on the source's environment; a null source or null
  // settings raise KivQelException.
  KivQelModelDefinition(KivQelModelSourceI* source, KivQelSettingsI* settings);

  KivQelModelDefinitionI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }

private:
  KivQelModelDefinitionI* impl_;
};
