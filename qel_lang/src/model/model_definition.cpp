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
#include "kivqel/private/element_definition_table.h"
#include "kivqel/private/expression.h"
#include "kivqel/private/operator.h"
#include "kivqel/private/parser.h"
#include "kivqel/settings.h"

KIV_RTTI_DEFINE(KivQelModelDefinitionI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivQelTemplateDefinitionI, KivQelModelDefinitionI)

namespace {

constexpr const char* DefinitionModule = "kivqelmodeldefinition";

// Until the type checker runs here, the check stage records the engine clause of the model and
// refuses the chained comparisons that point in opposite directions. Binary chains are walked with
// the explicit stacks of the walker, so long sums do not deepen the recursion.
class FrontEndCheck : public KivQelDefaultAstVisitor {
public:
  explicit FrontEndCheck(KivQelErrorHandlerI* handler) : handler_(handler) {}

  std::int32_t algorithm = KivQelAlgorithmSorvoDefault;

  void visitUsing(KivQelUsingNode& node) override {
    algorithm = std::strcmp(node.getAlgorithm(), "CP") == 0 ? KivQelAlgorithmCP : KivQelAlgorithmSorvo;
  }

  void visitExpression(KivQelExpressionNode& node) override {
    KivQelExpression* e = node.getExpression();
    if (auto* labelled = dynamic_cast<KivQelLabeledExpression*>(e)) e = labelled->getInner();
    if (dynamic_cast<KivQelBinaryExpression*>(e) == nullptr) {
      checkRange(node, e);
      visitComposite(node);
      return;
    }
    KivQelPolishExpressionWalker walker;
    walker.start(e);
    while (walker.next()) {
      if (!walker.isAtExpression()) walker.getOperand()->getAstNode()->accept(*this);
    }
  }

private:
  void checkRange(KivQelExpressionNode& node, KivQelExpression* e) {
    auto* range = dynamic_cast<KivQelRangeCtExpression*>(e);
    if (range == nullptr || range->getOperator() != &KivQelOpNoRange) return;
    KivQelMessageImpl message(KivQelKeyId::CHECKER_NO_SUPPORTED_RANGE_OP);
    message.addStringArgument(range->getFirstOperator()->getText())
        .addStringArgument(range->getSecondOperator()->getText());
    handler_->reportError(message, node.getLocation());
  }

  KivQelErrorHandlerI* handler_;
};

}  // namespace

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

KivQelModelDefinitionI::~KivQelModelDefinitionI() {
  KivQelReleaseLocations(env_, retainedFile_);
  delete ownedAst_;
}

KivQelModelSourceI* KivQelModelDefinitionI::getModelSource() const { return source_; }

const char* KivQelModelDefinitionI::getName() const { return KivQelGetFileStem(env_, source_->getName()); }

void KivQelModelDefinitionI::parse() {
  if (ast_ != nullptr) {
    if (!ok_) throw CannotParse();
    return;
  }
  ok_ = false;
  auto* table = new (env_) KivQelElementDefinitionTable(env_);
  ownedAst_ = new (env_) KivQelAst(env_, table);
  ast_ = ownedAst_;
  source_->setCompileKey(settings_->getCompiledModelKey());
  KivQelAstBuilder builder(ast_);
  KivQelParser parser(&builder, this, errorHandler_);
  parser.parse(source_);
  retainedFile_ = source_->getName();
  KivQelRetainLocations(env_, retainedFile_);
  source_->close();
  ok_ = errorHandler_->ok() != 0;
}

void KivQelModelDefinitionI::check() {
  if (checked_) {
    if (!ok_) throw CannotCheck();
    return;
  }
  if (!ok_) return;
  KIV_QEL_ASSERT(ast_ != nullptr, DefinitionModule, 269);
  checked_ = true;
  ok_ = false;
  elementDefinitions_ = ast_->getElementDefinitions();
  FrontEndCheck frontEnd(errorHandler_);
  ast_->accept(frontEnd);
  if (ast_->getRoot() != nullptr) ast_->getRoot()->getHeader().algorithm = frontEnd.algorithm;
  ok_ = errorHandler_->ok() != 0;
}

bool KivQelModelDefinitionI::compile() {
  if (!checked_) {
    parse();
    check();
  }
  return ok_;
}

KivQelAst* KivQelModelDefinitionI::getAst() {
  if (ast_ == nullptr) parse();
  return ast_;
}

KivQelElementDefinitionTable* KivQelModelDefinitionI::getElementDefinitionTable() const {
  KIV_QEL_ASSERT(elementDefinitions_ != nullptr, DefinitionModule, 304);
  return elementDefinitions_;
}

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

std::int32_t KivQelModelDefinitionI::checkAlgorithm(std::int32_t requested) {
  std::int32_t actual = getAlgorithm();
  if (KivQelIsCompatibleAlgorithm(requested, actual)) return actual;
  actual = getAlgorithm();
  KivQelExceptionImpl error(KivQelKeyId::MODEL_ALGORITHM_MISMATCH);
  error.addStringArgument(KivQelAlgorithmName(requested)).addStringArgument(KivQelAlgorithmName(actual));
  throw error;
}

KivQelElementDefinitionI* KivQelModelDefinitionI::getElementDefinition(const char* name) {
  if (!compile()) throw CannotReflect();
  return getElementDefinitionTable()->getDefinition(name);
}

namespace {

KivQelAst* templateView(KivEnvI* env, KivQelNode* templateNode) {
  auto* view = new (env) KivQelAst(env, nullptr);
  view->setTop(templateNode);
  return view;
}

[[noreturn]] void wrongTemplateMethod(int line) {
  throw KivQelInternal("wrong template method", DefinitionModule, line);
}

}  // namespace

KivQelTemplateDefinitionI::KivQelTemplateDefinitionI(KivQelModelI* model, const char* templateName,
                                                     KivQelNode* templateNode)
    : KivQelModelDefinitionI(
          model->getEnv(), model->getModelDefinition()->getSettings(), model->getModelDefinition()->getErrorHandler(),
          templateView(model->getEnv(), templateNode), model->getModelDefinition()->getAst()->getElementDefinitions()),
      model_(model),
      templateName_(model->getEnv()->intern(templateName)),
      view_(getAst()) {}

KivQelTemplateDefinitionI::~KivQelTemplateDefinitionI() { delete view_; }

KivQelModelSourceI* KivQelTemplateDefinitionI::getModelSource() const { wrongTemplateMethod(515); }
void KivQelTemplateDefinitionI::parse() { wrongTemplateMethod(525); }
void KivQelTemplateDefinitionI::check() { wrongTemplateMethod(529); }
bool KivQelTemplateDefinitionI::compile() { return true; }

const char* KivQelTemplateDefinitionI::getName() const {
  std::string name = std::string(model_->getModelDefinition()->getName()) + "." + templateName_;
  return env_->intern(name.c_str());
}

KivQelModelDefinition::KivQelModelDefinition(KivQelModelSourceI* source, KivQelSettingsI* settings) : impl_(nullptr) {
  if (source == nullptr) KivQelThrowText("KivQelModelDefinition: no model source");
  if (settings == nullptr) KivQelThrowText("KivQelModelDefinition: no settings");
  impl_ = new (source->getEnv()) KivQelModelDefinitionI(source, settings);
}
