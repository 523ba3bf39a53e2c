#include "kivqel/private/loader.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "kiv/env.h"
#include "kiv/model.h"
#include "kiv/objective.h"
#include "kiv/symbol_table.h"
#include "kiv/var_domain.h"
#include "kiv/variables.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/function.h"
#include "kivqel/private/initializer.h"
#include "kivqel/private/operator.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"
#include "kivqel/settings.h"

namespace {

[[noreturn]] void notSupported(const char* what, const char* detail) {
  KivQelExceptionImpl error(KivQelKeyId::INTERNAL_005_INTERNAL_ERROR1_LOC);
  error.addStringArgument(what).addStringArgument(detail).addStringArgument("src/loader").addStringArgument("0");
  throw error;
}

KivNum numberOf(const KivQelValue& value) {
  return value.getKind() == KivQelValue::Integer ? static_cast<KivNum>(value.getInt()) : value.getNum();
}

// An initializer of the loader: the declaration's name, the node it evaluates and how many
// declarations it sees (those before it).
class LoaderInitializer : public KivQelInitializer {
public:
  LoaderInitializer(KivQelLoader& loader, const KivQelType* type, const char* name, KivQelNode* node,
                    const KivQelLocationI* location, std::ptrdiff_t visible)
      : KivQelInitializer(loader.getFactory().getEnv(), type, location),
        loader_(loader),
        name_(name),
        node_(node),
        visible_(visible) {}
  ~LoaderInitializer() override;

protected:
  // The value with the declared type and location.
  void store(KivQelValue& out, const KivQelValue& value) {
    const KivQelType* type = out.getType();
    out = value;
    out.setType(type);
    KivQelInitializer::initialize(out);
  }

  KivQelLoader& loader_;
  const char* name_;
  KivQelNode* node_;
  std::ptrdiff_t visible_;
};
LoaderInitializer::~LoaderInitializer() = default;

// A declared element whose value is the declaration's expression, evaluated on first use.
class ValueInitializer : public LoaderInitializer {
public:
  ValueInitializer(KivQelLoader& loader, const KivQelType* type, const char* name, KivQelNode* valueNode,
                   std::ptrdiff_t visible)
      : LoaderInitializer(loader, type, name, valueNode, valueNode->getLocation(), visible) {}
  ~ValueInitializer() override;

  void initialize(KivQelValue& out) override {
    auto* holder = dynamic_cast<KivQelExpressionNode*>(node_);
    if (holder == nullptr) notSupported("no initializer", type_->getName());
    KivQelValue value = loader_.evaluate(*holder->getExpression(), visible_);
    if (type_->isInt() && !type_->isDecisionVariable() && value.getKind() == KivQelValue::Number) {
      // A fractional value for an integer is not truncated silently.
      KivNum n = value.getNum();
      if (n != std::trunc(n)) {
        KivQelMessageImpl message(KivQelKeyId::LOADER_FRACTION_TRUNCATED);
        message.addStringArgument(name_).addStringArgument(std::to_string(n));
        loader_.getErrorHandler()->reportWarning(message, location_);
      }
      value.setInt(static_cast<KivInt>(std::trunc(n)));
    } else if (type_->isFloat() && !type_->isDecisionVariable() && value.getKind() == KivQelValue::Integer) {
      value.setNum(static_cast<KivNum>(value.getInt()));
    }
    store(out, value);
  }
};
ValueInitializer::~ValueInitializer() = default;

// A scalar decision variable over its type's domain, narrowed by the declaration's range.
class DecisionVariableInitializer : public LoaderInitializer {
public:
  DecisionVariableInitializer(KivQelLoader& loader, const KivQelType* type, const char* name, KivQelNode* domain,
                              const KivQelLocationI* location, std::ptrdiff_t visible)
      : LoaderInitializer(loader, type, name, domain, location, visible) {}
  ~DecisionVariableInitializer() override;

  void initialize(KivQelValue& out) override {
    const KivQelDecisionVarType* dvar = type_->asDecisionVariable();
    if (dvar == nullptr) notSupported("no dvar initializer", type_->getName());
    const KivQelType* base = dvar->getBaseType();
    const KivNum inf = std::numeric_limits<KivNum>::infinity();
    KivNum lb = -inf;
    KivNum ub = inf;
    KivInt kind = KivVarTypeFloat;
    if (base == &KivQelTypeFloatPlus || base == &KivQelTypeIntPlus) lb = 0;
    if (base == &KivQelTypeBoolean) {
      lb = 0;
      ub = 1;
      kind = KivVarTypeBool;
    } else if (dvar->getNormalizedBase() == &KivQelTypeInt) {
      kind = KivVarTypeInt;
      if (lb == -inf) lb = -static_cast<KivNum>(std::numeric_limits<std::int32_t>::max());
      ub = static_cast<KivNum>(std::numeric_limits<std::int32_t>::max());
    }
    if (node_ != nullptr) {
      auto* holder = dynamic_cast<KivQelExpressionNode*>(node_);
      auto* range = holder != nullptr ? dynamic_cast<KivQelRangeExpression*>(holder->getExpression()) : nullptr;
      if (range == nullptr || !range->hasUpperBound()) notSupported("unsupported domain", name_);
      lb = numberOf(loader_.evaluate(*range->getFirstOperand(), visible_));
      ub = numberOf(loader_.evaluate(*range->getSecondOperand(), visible_));
    }
    KivEnvI* env = loader_.getFactory().getEnv();
    auto* variable = new (env) KivNumVarI(env, lb, ub, kind, name_);
    loader_.getFactory().track(variable);
    KivQelValue value;
    value.setObject(variable);
    store(out, value);
  }
};
DecisionVariableInitializer::~DecisionVariableInitializer() = default;

// An element whose value comes from outside (a data source or a script): zero until then.
class ZeroInitializer : public KivQelInitializer {
public:
  using KivQelInitializer::KivQelInitializer;
  ~ZeroInitializer() override;
  void initialize(KivQelValue& out) override {
    if (type_->isFloat()) {
      out.setNum(0);
    } else if (type_->isInt()) {
      out.setInt(0);
    } else {
      notSupported("no zero initializer", type_->getName());
    }
    KivQelInitializer::initialize(out);
  }
};
ZeroInitializer::~ZeroInitializer() = default;

// A constraint of the model: failures are reported at the constraint and the walk goes on.
class ConstraintAction : public KivQelErrorHandlerI::TryCatchAction {
public:
  ConstraintAction(KivEnvI* env, KivQelLoader& loader, KivQelConstraintNode& node)
      : TryCatchAction(env), loader_(loader), node_(node) {}
  ~ConstraintAction() override;
  void execute() override { loader_.generateConstraint(node_); }
  void conclude(KivQelErrorHandlerI* handler) override {
    if (hasError() == 0) return;
    KivQelMessageImpl message(KivQelKeyId::GENERATE_101_LOADER_CONSTRAINT_FAIL);
    message.addStringArgument("");
    handler->reportError(message, node_.getLocation());
  }
  const KivQelLocationI* getLocation() const override { return node_.getLocation(); }

private:
  KivQelLoader& loader_;
  KivQelConstraintNode& node_;
};
ConstraintAction::~ConstraintAction() = default;

// Folds an operator over two data values; false when the operator is not one of data.
bool foldData(const KivQelOperator* op, const KivQelValue& a, const KivQelValue& b, KivQelValue& out) {
  if (a.getKind() > KivQelValue::Number || b.getKind() > KivQelValue::Number) return false;
  const bool ints = a.getKind() == KivQelValue::Integer && b.getKind() == KivQelValue::Integer;
  const KivNum x = numberOf(a);
  const KivNum y = numberOf(b);
  out = KivQelValue();
  auto number = [&](KivNum n) {
    if (ints) {
      out.setInt(static_cast<KivInt>(n));
    } else {
      out.setNum(n);
    }
  };
  if (op == &KivQelOpPlus) {
    number(x + y);
  } else if (op == &KivQelOpMinus) {
    number(x - y);
  } else if (op == &KivQelOpTimes) {
    number(x * y);
  } else if (op == &KivQelOpDivide) {
    out.setNum(x / y);
  } else if (op == &KivQelOpLe) {
    out.setInt(x <= y);
  } else if (op == &KivQelOpLt) {
    out.setInt(x < y);
  } else if (op == &KivQelOpGe) {
    out.setInt(x >= y);
  } else if (op == &KivQelOpGt) {
    out.setInt(x > y);
  } else if (op == &KivQelOpEq) {
    out.setInt(x == y);
  } else if (op == &KivQelOpNe) {
    out.setInt(x != y);
  } else {
    return false;
  }
  return true;
}

}  // namespace

KivQelLoader::KivQelLoader(KivEnvI* env, KivQelElementTable* table, KivQelErrorHandlerI* handler,
                           KivQelSettingsI* settings, KivModelI* generatedModel)
    : env_(env),
      table_(table),
      handler_(handler),
      settings_(settings),
      generatedModel_(generatedModel),
      factory_(env) {}

KivQelLoader::~KivQelLoader() = default;

KivQelValue KivQelLoader::evaluate(KivQelExpression& expression, std::ptrdiff_t visibleCount) {
  struct Restore {
    KivQelLoader* loader;
    std::ptrdiff_t saved;
    ~Restore() { loader->visibleCount_ = saved; }
  } restore{this, visibleCount_};
  visibleCount_ = visibleCount;
  result_ = KivQelValue();
  expression.accept(*this);
  KivQelValue value = result_;
  if (value.getType() == nullptr) value.setType(expression.findType());
  return value;
}

KivQelValue KivQelLoader::evaluateNode(KivQelNode* node) {
  auto* holder = dynamic_cast<KivQelExpressionNode*>(node);
  KIV_QEL_ASSERT(holder != nullptr, "src/loader", __LINE__);
  return evaluate(*holder->getExpression(), visibleCount_);
}

void KivQelLoader::visitRoot(KivQelRootNode& node) {
  phase_ = Declaring;
  objective_ = nullptr;
  node.acceptChildren(*this);
  endPreProcessing();
}

void KivQelLoader::visitComposite(KivQelCompositeNode& node) { node.acceptChildren(*this); }

void KivQelLoader::visitVariable(KivQelLocalVarNode& node) {
  KivQelIdNode* id = node.getId();
  const KivQelType* type = node.getType();
  if (id == nullptr || type == nullptr) return;
  const char* name = id->getName();
  const auto visible = static_cast<std::ptrdiff_t>(table_->getDeclaredNames().size());
  if (node.isParameter()) {
    table_->registerExternal(name, new (env_) ZeroInitializer(env_, type, node.getLocation()));
    return;
  }
  if (node.hasInitializer() && node.getInitializer() != nullptr) {
    if (type->isArray() || type->isCollection() || type->isTuple() || type->isString())
      notSupported("no initializer", type->getName());
    table_->registerElement(name, new (env_) ValueInitializer(*this, type, name, node.getInitializer(), visible),
                            node.isDecisionExpr());
    return;
  }
  if (node.isDecision()) {
    if (type->isArray()) notSupported("no dvar initializer", type->getName());
    KivQelNode* domain = node.getChildCount() > 2 ? node.child(2) : nullptr;
    table_->registerElement(
        name, new (env_) DecisionVariableInitializer(*this, type, name, domain, node.getLocation(), visible), false);
    return;
  }
  if (node.isUninitialized()) {
    table_->registerElement(name, new (env_) ZeroInitializer(env_, type, node.getLocation()), false);
  }
}

void KivQelLoader::visitExpression(KivQelExpressionNode& node) {
  KivQelExpression* expression = node.getExpression();
  result_ = evaluate(*expression, visibleCount_);
}

void KivQelLoader::preProcess() {
  if (phase_ != Declaring) return;
  if (settings_ != nullptr && settings_->getUndefinedDataError()) table_->reportUnresolvedExternals();
  phase_ = PreProcessed;
}

void KivQelLoader::endPreProcessing() {
  if (phase_ != Declaring && phase_ != PreProcessed) return;
  preProcess();
  phase_ = PostProcessing;
}

void KivQelLoader::visitObjective(KivQelObjectiveNode& node) {
  preProcess();
  KivQelValue value = evaluateNode(node.getChild(0));
  KivNumExprArg expression = factory_.toNumExpr(value);
  KivObjective objective =
      node.getSense() == 1 ? KivMinimize(KivEnv(env_), expression) : KivMaximize(KivEnv(env_), expression);
  factory_.track(objective.getImpl());
  generatedModel_->add(objective.getImpl());
  objective_ = objective.getImpl();
}

void KivQelLoader::visitConstraints(KivQelConstraintsNode& node) {
  endPreProcessing();
  node.acceptChildren(*this);
}

void KivQelLoader::visitConstraint(KivQelConstraintNode& node) {
  // The error handler takes the action.
  handler_->tryCatch(new (env_) ConstraintAction(env_, *this, node));
}

void KivQelLoader::generateConstraint(KivQelConstraintNode& node) {
  KivQelValue value = evaluateNode(node.getChild(0));
  KivConstraint constraint = factory_.getLiteralConstraint(value);
  if (value.getKind() != KivQelValue::Object) factory_.track(constraint.getImpl());
  generatedModel_->add(constraint.getImpl());
}

void KivQelLoader::warnTaskNotRun(KivQelNode& node, const char* what) {
  // Script blocks and asserts are not run by this generator; one placed after pre-processing would
  // not run either way, which is said once instead of dropping it silently.
  if (phase_ != PreProcessed || tasksWarned_) return;
  tasksWarned_ = true;
  KivQelMessageImpl message(KivQelKeyId::LOADER_TASK_NOT_RUN);
  message.addStringArgument(what);
  handler_->reportWarning(message, node.getLocation());
}

void KivQelLoader::visitExecute(KivQelExecuteNode& node) { warnTaskNotRun(node, "script block"); }

void KivQelLoader::visitAssert(KivQelAssertNode& node) { warnTaskNotRun(node, "assert"); }

KivQelValue KivQelLoader::call(const KivQelFunction* function, const std::vector<KivQelValue>& args) {
  KivQelValueList list(env_);
  for (const KivQelValue& arg : args) list.add(arg);
  KivQelValue out;
  function->call(out, factory_, list);
  return out;
}

void KivQelLoader::visitBinary(KivQelExpression& e) {
  auto& binary = static_cast<KivQelOperatorExpression&>(e);
  KivQelValue left = evaluate(*e.getFirstOperand(), visibleCount_);
  KivQelValue right = evaluate(*e.getSecondOperand(), visibleCount_);
  KivQelValue out;
  if (!foldData(binary.getOperator(), left, right, out)) out = call(binary.getFunction(), {left, right});
  out.setType(e.findType());
  result_ = out;
}

void KivQelLoader::visitUnary(KivQelExpression& e) {
  auto& unary = static_cast<KivQelOperatorExpression&>(e);
  KivQelValue operand = evaluate(*e.getFirstOperand(), visibleCount_);
  KivQelValue out = operand;
  if (unary.getOperator() == &KivQelOpNegate && operand.getKind() == KivQelValue::Integer) {
    out.setInt(-operand.getInt());
  } else if (unary.getOperator() == &KivQelOpNegate && operand.getKind() == KivQelValue::Number) {
    out.setNum(-operand.getNum());
  } else if (unary.getOperator() == &KivQelOpNot && operand.getKind() == KivQelValue::Integer) {
    out.setInt(operand.getInt() == 0 ? 1 : 0);
  } else {
    out = call(unary.getFunction(), {operand});
  }
  out.setType(e.findType());
  result_ = out;
}

void KivQelLoader::visitLiteral(KivQelExpression& e) {
  auto& literal = static_cast<KivQelLiteralExpression&>(e);
  const KivQelType* type = e.findType();
  if (type != nullptr && type->isFloat()) {
    result_ = KivQelValue::FromNumText(literal.getText());
  } else if (type != nullptr && (type->isInt() || type->isBoolean())) {
    result_ = KivQelValue::FromIntText(literal.getText());
  } else {
    result_ = KivQelValue();
    result_.setText(env_->makeSymbol(literal.getText())->getName());
  }
  result_.setType(type);
}

void KivQelLoader::visitLocation(KivQelExpression& e) {
  const char* name = e.getName();
  if (visibleCount_ >= 0) {
    // An initializer sees the elements declared before it, by declaration position: no copy of the
    // visible names is made per initializer.
    std::ptrdiff_t position = table_->getDeclarationPosition(name);
    if (position < 0 || position >= visibleCount_) {
      KivQelExceptionImpl error(KivQelKeyId::GENERATE_210_ELEMENT_NOT_AVAILABLE);
      error.addStringArgument(name);
      throw error;
    }
  }
  result_ = table_->get(name);
}

void KivQelLoader::visitLabeled(KivQelExpression& e) {
  auto& labeled = static_cast<KivQelLabeledExpression&>(e);
  KivQelValue value = evaluate(*labeled.getInner(), visibleCount_);
  if (value.getKind() == KivQelValue::Object && value.getObject() != nullptr)
    static_cast<KivExtractableI*>(value.getObject())->setName(labeled.getLabelName());
  result_ = value;
}
