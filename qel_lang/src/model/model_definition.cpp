/*
 * Takes a model from its source to a checked syntax tree and answers questions about it, such as
 * its algorithm or its element definitions. Work is done on demand: compile() runs parse() and
 * then check(), and the queries call it first. The flags checked_ and ok_ record how far this got,
 * so that neither step is repeated, and the error handler's state decides whether a step
 * succeeded. A template definition reuses the class over a part of the tree of a model, with the
 * parsing steps shut off.
 */
#include "kivqel/model_definition.h"

#include <cstring>

#include "kiv/env.h"
#include "kivqel/error_handler.h"
#include "kivqel/globals.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/model_source.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/ast_builder.h"
#include "kivqel/private/element_definition.h"
#include "kivqel/private/element_definition_table.h"
#include "kivqel/private/expression.h"
#include "kivqel/private/operator.h"
#include "kivqel/private/parser.h"
#include "kivqel/private/type_checker.h"
#include "kivqel/settings.h"

KIV_RTTI_DEFINE(KivQelModelDefinitionI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivQelTemplateDefinitionI, KivQelModelDefinitionI)

namespace {

constexpr const char* DefinitionModule = "kivqelmodeldefinition";

}  // namespace

// An unknown code gives an empty text, not null, so the result can go straight into a message
// argument.
const char* KivQelAlgorithmName(std::int32_t code) {
  switch (code) {
    case KivQelAlgorithmQel:
      return "QEL";
    case KivQelAlgorithmSorvoDefault:
      return "SORVO(default)";
    case KivQelAlgorithmSorvo:
      return "SORVO";
    case KivQelAlgorithmCP:
      return "CP";
    default:
      return "";
  }
}

// The two SORVO codes stand for each other; the QEL and CP codes match only themselves.
bool KivQelIsCompatibleAlgorithm(std::int32_t a, std::int32_t b) {
  auto lpmip = [](std::int32_t c) { return c == KivQelAlgorithmSorvoDefault || c == KivQelAlgorithmSorvo; };
  return a == b || (lpmip(a) && lpmip(b));
}

KivQelModelDefinitionI::CannotParse::~CannotParse() = default;
KivQelModelDefinitionI::CannotCheck::~CannotCheck() = default;
KivQelModelDefinitionI::CannotReflect::~CannotReflect() = default;

KivQelModelDefinitionI::KivQelModelDefinitionI(KivQelModelSourceI* source, KivQelSettingsI* settings)
    : KivRttiEnvObjectI(source->getEnv()),
      source_(source),
      settings_(settings),
      errorHandler_(settings->getErrorHandler()) {}

// Takes a tree that is already parsed and checked. Both flags start as true, so compile() does no
// work and the null source is not touched by it. The tree is not stored in ownedAst_, so it stays
// with whoever passed it.
KivQelModelDefinitionI::KivQelModelDefinitionI(KivEnvI* env, KivQelSettingsI* settings,
                                               KivQelErrorHandlerI* errorHandler, KivQelAst* ast,
                                               KivQelElementDefinitionTable* elementDefinitions)
    : KivRttiEnvObjectI(env),
      source_(nullptr),
      settings_(settings),
      errorHandler_(errorHandler),
      ast_(ast),
      checked_(true),
      ok_(true),
      elementDefinitions_(elementDefinitions) {}

// Gives back the locations that parse() retained under the file name, and deletes only a tree that
// parse() made.
KivQelModelDefinitionI::~KivQelModelDefinitionI() {
  KivQelReleaseLocations(env_, retainedFile_);
  delete ownedAst_;
}

KivQelModelSourceI* KivQelModelDefinitionI::getModelSource() const { return source_; }

const char* KivQelModelDefinitionI::getName() const { return KivQelGetFileStem(env_, source_->getName()); }

// Runs once. A later call returns at once if all went well so far and throws CannotParse if not.
void KivQelModelDefinitionI::parse() {
  if (ast_ != nullptr) {
    if (!ok_) throw CannotParse();
    return;
  }
  // Set before any work, so that an exception out of the parser leaves the definition marked as
  // failed.
  ok_ = false;
  auto* table = new (env_) KivQelElementDefinitionTable(env_);
  ownedAst_ = new (env_) KivQelAst(env_, table);
  ast_ = ownedAst_;
  // Must come before the parser asks for the stream, because opening a compiled source builds its
  // cipher from this key.
  source_->setCompileKey(settings_->getCompiledModelKey());
  KivQelAstBuilder builder(ast_);
  KivQelParser parser(&builder, this, errorHandler_);
  parser.parse(source_);
  retainedFile_ = source_->getName();
  KivQelRetainLocations(env_, retainedFile_);
  source_->close();
  ok_ = errorHandler_->ok() != 0;
}

// After a failed parse this returns with checked_ still false: that compile() answers false, and
// the next one reaches parse() again, which throws CannotParse. After a failed check checked_ is
// true, so further compile() calls just answer false, while a direct call throws CannotCheck.
void KivQelModelDefinitionI::check() {
  if (checked_) {
    if (!ok_) throw CannotCheck();
    return;
  }
  if (!ok_) return;
  KIV_QEL_ASSERT(ast_ != nullptr, DefinitionModule, 269);
  checked_ = true;
  ok_ = false;
  // Set before the checker runs and kept if the check fails; until then
  // getElementDefinitionTable() trips its assertion.
  elementDefinitions_ = ast_->getElementDefinitions();
  // A text nested deeper than the stack lets the checker walk ends the check with that error.
  try {
    KivQelTypeChecker checker(this);
    if (checkListener_ != nullptr)
      checker.checkWithListener(checkListener_);
    else
      checker.check();
  } catch (const KivQelNestingTooDeep& error) {
    // Reported instead of passed on, so that it counts in the verdict below like other errors of
    // the text.
    errorHandler_->reportError(*error.getQelMessage(), error.getLocation());
  }
  ok_ = errorHandler_->ok() != 0;
}

bool KivQelModelDefinitionI::compile() {
  if (!checked_) {
    parse();
    check();
  }
  return ok_;
}

// Parses if needed but does not check, so the tree may still hold errors.
KivQelAst* KivQelModelDefinitionI::getAst() {
  if (ast_ == nullptr) parse();
  return ast_;
}

KivQelElementDefinitionTable* KivQelModelDefinitionI::getElementDefinitionTable() const {
  KIV_QEL_ASSERT(elementDefinitions_ != nullptr, DefinitionModule, 304);
  return elementDefinitions_;
}

// The result of compile() is ignored: a model that failed its check still answers from its tree.
std::int32_t KivQelModelDefinitionI::getAlgorithm() {
  compile();
  return ast_ != nullptr ? ast_->getAlgorithm() : KivQelAlgorithmSorvoDefault;
}

const char* KivQelModelDefinitionI::getAlgorithmName() { return KivQelAlgorithmName(getAlgorithm()); }
bool KivQelModelDefinitionI::isUsingCP() { return getAlgorithm() == KivQelAlgorithmCP; }
bool KivQelModelDefinitionI::isUsingSorvo() {
  std::int32_t code = getAlgorithm();
  return code == KivQelAlgorithmSorvoDefault || code == KivQelAlgorithmSorvo;
}

KivInt KivQelModelDefinitionI::hasMain() {
  compile();
  return ast_ != nullptr ? ast_->hasMain() : 0;
}

std::int32_t KivQelModelDefinitionI::getObjectiveKind() {
  compile();
  return ast_ != nullptr ? ast_->getObjectiveKind() : 0;
}

KivInt KivQelModelDefinitionI::getNonLinearity() {
  compile();
  return ast_ != nullptr ? ast_->getNonLinearity() : 0;
}

// Returns the model's own code, not the requested one: asking for SORVO on a model with the
// SORVO(default) code gives the latter. Codes that don't match throw, with the requested name
// first in the message.
std::int32_t KivQelModelDefinitionI::checkAlgorithm(std::int32_t requested) {
  std::int32_t actual = getAlgorithm();
  if (KivQelIsCompatibleAlgorithm(requested, actual)) return actual;
  actual = getAlgorithm();
  KivQelExceptionImpl error(KivQelKeyId::MODEL_ALGORITHM_MISMATCH);
  error.addStringArgument(KivQelAlgorithmName(requested)).addStringArgument(KivQelAlgorithmName(actual));
  throw error;
}

KivQelElementDefinitionIteratorI* KivQelModelDefinitionI::makeElementDefinitionIterator() {
  if (!compile()) throw CannotReflect();
  return new (getEnv()) KivQelElementDefinitionIteratorI(getElementDefinitionTable());
}

KivQelElementDefinitionI* KivQelModelDefinitionI::getElementDefinition(const char* name) {
  if (!compile()) throw CannotReflect();
  return getElementDefinitionTable()->getDefinition(name);
}

namespace {

// Makes a tree whose top is the template's node. It has no element table, so the definitions are
// handed to the constructor separately.
KivQelAst* templateView(KivEnvI* env, KivQelNode* templateNode) {
  auto* view = new (env) KivQelAst(env, nullptr);
  view->setTop(templateNode);
  return view;
}

[[noreturn]] void wrongTemplateMethod(int line) {
  throw KivQelInternal("wrong template method", DefinitionModule, line);
}

}  // namespace

// Settings, error handler and element definitions are those of the enclosing model, whose
// definition must therefore outlive this one. Here getAst() just returns the view passed to the
// base, as it is not null.
KivQelTemplateDefinitionI::KivQelTemplateDefinitionI(KivQelModelI* model, const char* templateName,
                                                     KivQelNode* templateNode)
    : KivQelModelDefinitionI(
          model->getEnv(), model->getModelDefinition()->getSettings(), model->getModelDefinition()->getErrorHandler(),
          templateView(model->getEnv(), templateNode), model->getModelDefinition()->getAst()->getElementDefinitions()),
      model_(model),
      templateName_(model->getEnv()->intern(templateName)),
      view_(getAst()) {}

// The base class does not delete a tree it was given, so the view has to go here.
KivQelTemplateDefinitionI::~KivQelTemplateDefinitionI() { delete view_; }

KivQelModelSourceI* KivQelTemplateDefinitionI::getModelSource() const { wrongTemplateMethod(515); }
void KivQelTemplateDefinitionI::parse() { wrongTemplateMethod(525); }
void KivQelTemplateDefinitionI::check() { wrongTemplateMethod(529); }
// The inherited queries call this first; answering true lets them go on to the view.
bool KivQelTemplateDefinitionI::compile() { return true; }

// Joins both names with a dot, as in "model.part". Interning keeps the characters alive after the
// local string is gone.
const char* KivQelTemplateDefinitionI::getName() const {
  std::string name = std::string(model_->getModelDefinition()->getName()) + "." + templateName_;
  return env_->intern(name.c_str());
}

// Both pointers are checked first because the next steps read the environment from the source and
// the error handler from the settings.
KivQelModelDefinition::KivQelModelDefinition(KivQelModelSourceI* source, KivQelSettingsI* settings) : impl_(nullptr) {
  if (source == nullptr) KivQelThrowText("KivQelModelDefinition: no model source");
  if (settings == nullptr) KivQelThrowText("KivQelModelDefinition: no settings");
  impl_ = new (source->getEnv()) KivQelModelDefinitionI(source, settings);
}
