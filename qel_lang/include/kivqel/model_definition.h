// Model definitions: a model source compiled on demand, stage by stage, under run settings.
#pragma once

#include <cstdint>

#include "kiv/rtti.h"
#include "kivqel/exception.h"

class KivQelCheckListener;
class KivQelAst;
class KivQelElementDefinitionI;
class KivQelElementDefinitionTable;
class KivQelElementDefinitionIteratorI;
class KivQelErrorHandlerI;
class KivQelModelI;
class KivQelModelSourceI;
class KivQelNode;
class KivQelSettingsI;

// Algorithm codes of the model header.
enum KivQelAlgorithm : std::int32_t {
  KivQelAlgorithmQel = 0,
  KivQelAlgorithmSorvoDefault = 1,
  KivQelAlgorithmSorvo = 2,
  KivQelAlgorithmCP = 3,
};
// "QEL", "SORVO(default)", "SORVO" or "CP".
const char* KivQelAlgorithmName(std::int32_t code);
// Equal codes, or the two LP/MIP codes.
bool KivQelIsCompatibleAlgorithm(std::int32_t a, std::int32_t b);

class KivQelModelDefinitionI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelModelDefinitionI)
public:
  // "INTERFACE_001-MODEL_CANNOT_PARSE", "INTERFACE_002-MODEL_CANNOT_CHECK",
  // "INTERFACE_008-MODEL_CANNOT_REFLECT".
  class CannotParse : public KivQelExceptionImpl {
  public:
    CannotParse() : KivQelExceptionImpl(KivQelKeyId::INTERFACE_001_MODEL_CANNOT_PARSE) {}
    CannotParse(const CannotParse&) = default;
    ~CannotParse() override;
  };
  class CannotCheck : public KivQelExceptionImpl {
  public:
    CannotCheck() : KivQelExceptionImpl(KivQelKeyId::INTERFACE_002_MODEL_CANNOT_CHECK) {}
    CannotCheck(const CannotCheck&) = default;
    ~CannotCheck() override;
  };
  class CannotReflect : public KivQelExceptionImpl {
  public:
    CannotReflect() : KivQelExceptionImpl(KivQelKeyId::INTERFACE_008_MODEL_CANNOT_REFLECT) {}
    CannotReflect(const CannotReflect&) = default;
    ~CannotReflect() override;
  };

  KivQelModelDefinitionI(KivQelModelSourceI* source, KivQelSettingsI* settings);
  // Releases the retained locations and the owned syntax tree.
  ~KivQelModelDefinitionI() override;

  virtual KivQelModelSourceI* getModelSource() const;
  // The source's file name without folder and extension.
  virtual const char* getName() const;
  // Parses and checks when not done yet; true when both went without errors.
  virtual bool compile();
  virtual void parse();
  virtual void check();

  KivQelSettingsI* getSettings() const { return settings_; }
  KivQelErrorHandlerI* getErrorHandler() const { return errorHandler_; }
  // The check hook: a listener that follows the check (not owned; null: a plain check).
  void setCheckListener(KivQelCheckListener* listener) { checkListener_ = listener; }
  // The syntax tree (parsing first when there is none).
  KivQelAst* getAst();
  // KivQelAssertFailed before the check ran.
  KivQelElementDefinitionTable* getElementDefinitionTable() const;
  // A new iterator over the element definitions in declaration order (compiling first); the
  // caller deletes it. CannotReflect when the model did not compile.
  KivQelElementDefinitionIteratorI* makeElementDefinitionIterator();

  std::int32_t getAlgorithm();
  const char* getAlgorithmName();
  bool isUsingCP();
  bool isUsingSorvo();
  KivInt hasMain();
  std::int32_t getObjectiveKind();
  KivInt getNonLinearity();
  // The model's algorithm when compatible with the requested one; "-MODEL_ALGORITHM_MISMATCH"
  // otherwise.
  std::int32_t checkAlgorithm(std::int32_t requested);
  // CannotReflect when the model did not compile.
  KivQelElementDefinitionI* getElementDefinition(const char* name);

protected:
  // A definition over an already checked tree, without source (templates).
  KivQelModelDefinitionI(KivEnvI* env, KivQelSettingsI* settings, KivQelErrorHandlerI* errorHandler, KivQelAst* ast,
                         KivQelElementDefinitionTable* elementDefinitions);

private:
  KivQelModelSourceI* source_;
  const char* retainedFile_ = nullptr;
  KivQelSettingsI* settings_;
  KivQelErrorHandlerI* errorHandler_;
  KivQelAst* ownedAst_ = nullptr;
  KivQelAst* ast_ = nullptr;
  bool checked_ = false;
  bool ok_ = false;
  KivQelElementDefinitionTable* elementDefinitions_ = nullptr;
  KivQelCheckListener* checkListener_ = nullptr;
};

// The definition of a template declared inside a model: it shares the settings and the error handler
// of the model object's definition and wraps the template's part of the checked tree.
class KivQelTemplateDefinitionI : public KivQelModelDefinitionI {
  KIV_RTTI_DECLARE(KivQelTemplateDefinitionI)
public:
  KivQelTemplateDefinitionI(KivQelModelI* model, const char* templateName, KivQelNode* templateNode);
  ~KivQelTemplateDefinitionI() override;

  // The source-level operations are refused ("wrong template method").
  KivQelModelSourceI* getModelSource() const override;
  void parse() override;
  void check() override;
  // The model's name, ".", the template's name.
  const char* getName() const override;
  // The tree was checked with its parent.
  bool compile() override;

  KivQelModelI* getModel() const { return model_; }
  const char* getTemplateName() const { return templateName_; }

private:
  KivQelModelI* model_;
  const char* templateName_;
  KivQelAst* view_;
};

// Handle of a model definition.
class KivQelModelDefinition {
public:
  KivQelModelDefinition(KivQelModelDefinitionI* impl = nullptr) : impl_(impl) {}
  // Makes a definition for the source on the source's environment; a null source or null
  // settings raise a language exception.
  KivQelModelDefinition(KivQelModelSourceI* source, KivQelSettingsI* settings);

  KivQelModelDefinitionI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }

private:
  KivQelModelDefinitionI* impl_;
};
