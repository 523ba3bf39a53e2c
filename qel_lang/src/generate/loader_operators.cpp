// The loader's expressions of operators: binary and unary operators, range constraints, function
// calls and conditionals, folded over data or made by the function table's objects; literals, and
// the labels of constraints whose top comparison keeps its operands.
#include "kivqel/private/loader.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "kiv/adv_model_evaluator.h"
#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/map_exceptions.h"
#include "kiv/operators.h"
#include "kiv/qel_object.h"
#include "kiv/scope_guard.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/private/analysis_visitors.h"
#include "kivqel/private/bounded_arithmetic.h"
#include "kivqel/private/data_loader.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/forall_label_callback.h"
#include "kivqel/private/function.h"
#include "kivqel/private/generation_data_store.h"
#include "kivqel/private/initializer.h"
#include "kivqel/private/loader_exceptions.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/private/operator.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/private/type.h"
#include "kivqel/profiler.h"
#include "kivqel/script/scripting.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"
#include "loader_support.h"

using namespace KivQelLoaderSupport;

namespace {

// The comparison an operator of data stands for, or null for another operator.
const KivCompare* comparisonOf(const KivQelOperator* op) {
  static constexpr KivCompare Comparisons[] = {KivCompare::Le, KivCompare::LT, KivCompare::Ge,
                                               KivCompare::GT, KivCompare::Eq, KivCompare::Neq};
  static const KivQelOperator* const Operators[] = {&KivQelOpLe, &KivQelOpLt, &KivQelOpGe,
                                                    &KivQelOpGt, &KivQelOpEq, &KivQelOpNe};
  for (std::size_t k = 0; k < std::size(Operators); ++k)
    if (Operators[k] == op) return &Comparisons[k];
  return nullptr;
}

// Folds an operator over two data values through the evaluator's checked arithmetic and
// comparisons; false when the operator is not one of data. Integer values fold as integers only
// when the operands are typed integers: an integer value of a float-typed operand (the result of
// "trunc") takes part in float arithmetic; a truth value counts as an integer.
bool foldData(const KivQelOperator* op, const KivQelValue& a, const KivQelValue& b, KivQelValue& out,
              bool integerTyped = true) {
  const KivCompare* comparison = comparisonOf(op);
  if (a.getKind() == KivQelValue::Text && b.getKind() == KivQelValue::Text &&
      (op == &KivQelOpEq || op == &KivQelOpNe)) {
    out = KivQelValue();
    out.setInt(KivCompareHolds(*comparison, std::strcmp(a.getText(), b.getText()), 0) ? 1 : 0);
    return true;
  }
  if (a.getKind() > KivQelValue::Number || b.getKind() > KivQelValue::Number) return false;
  // Integers compare as integers (exactly, whatever their size); an overflow of their arithmetic is
  // the evaluator's.
  const bool ints = integerTyped && a.getKind() == KivQelValue::Integer && b.getKind() == KivQelValue::Integer;
  const KivNum x = numberOf(a);
  const KivNum y = numberOf(b);
  out = KivQelValue();
  if (comparison != nullptr) {
    out.setInt((ints ? KivCompareHolds(*comparison, a.getInt(), b.getInt()) : KivCompareHolds(*comparison, x, y)) ? 1
                                                                                                                  : 0);
    return true;
  }
  auto number = [&](KivInt (*checked)(KivInt, KivInt), KivNum n) {
    if (ints) {
      out.setInt(checked(a.getInt(), b.getInt()));
    } else {
      out.setNum(n);
    }
  };
  if (op == &KivQelOpPlus) {
    number(KivBoundedAdd, x + y);
  } else if (op == &KivQelOpMinus) {
    number(KivBoundedSub, x - y);
  } else if (op == &KivQelOpTimes) {
    number(KivBoundedMul, x * y);
  } else if (op == &KivQelOpDivide) {
    out.setNum(x / y);
  } else {
    return false;
  }
  return true;
}

}  // namespace

namespace {

bool isNumericType(const KivQelType* type) { return type != nullptr && (type->isInt() || type->isFloat()); }

// The operands of a labelled comparison as numeric expressions, one reference each for the
// constraint's operand marks; the references go back unless the marks take them.
class MarkedOperands {
public:
  MarkedOperands() = default;
  ~MarkedOperands() {
    for (KivExtractableI* operand : operands_)
      if (operand != nullptr) operand->getEnv()->releaseExpr(operand);
  }
  MarkedOperands(const MarkedOperands&) = delete;
  MarkedOperands& operator=(const MarkedOperands&) = delete;

  // The value as a numeric expression holding one more reference.
  void take(KivQelMadrigoFactory& factory, KivQelValue& value, int slot) {
    KivNumExprI* expression = factory.toNumExpr(value).getImpl();
    const KivQelType* type = value.getType();
    const KivQelLocationI* location = value.getLocation();
    value = KivQelValue();
    value.setObject(static_cast<KivExtractableI*>(expression));
    value.setType(type);
    value.setLocation(location);
    KivQelAddReferences(slot == 0 ? expression : nullptr, slot == 1 ? expression : nullptr,
                        slot == 2 ? expression : nullptr);
    operands_[slot] = expression;
  }
  // The result becomes a constraint (a constant one for a truth value, recorded) whose marks take
  // the references.
  void mark(KivQelMadrigoFactory& factory, KivQelValue& out) {
    if (out.getKind() != KivQelValue::Object) {
      KIV_QEL_ASSERT(out.getKind() == KivQelValue::Integer, "src/loader", __LINE__);
      KivConstraint constant = factory.makeLiteralConstraint(out.getInt());
      const KivQelType* type = out.getType();
      out = KivQelValue();
      out.setObject(constant.getImpl());
      out.setType(type);
    }
    auto* constraint =
        out.getObject() != nullptr ? dynamic_cast<KivConstraintI*>(KivQelMadrigoFactory::objectOf(out)) : nullptr;
    if (constraint == nullptr) return;
    KivQelSetOperands(constraint, operands_[0], operands_[1], operands_[2]);
    operands_[0] = operands_[1] = operands_[2] = nullptr;
  }

private:
  KivExtractableI* operands_[3] = {nullptr, nullptr, nullptr};
};

}  // namespace

// A chain of binary operators (a long written-out sum) is walked with the walker's explicit
// stacks: the operands in source order, each operator once both of its operands are done.
void KivQelLoader::visitBinary(KivQelExpression& e) {
  // The operands are no top of a labelled constraint.
  const bool labelled = labelPending_;
  labelPending_ = false;
  std::vector<KivQelValue> values;
  KivQelPolishExpressionWalker walker;
  walker.start(&e);
  while (walker.next()) {
    if (!walker.isAtExpression()) {
      values.push_back(evaluate(*walker.getOperand(), visibleCount_));
      continue;
    }
    KivQelExpression& step = *walker.getExpression();
    KivQelValue right = std::move(values.back());
    values.pop_back();
    KivQelValue left = std::move(values.back());
    values.pop_back();
    const bool top = &step == &e;
    if (top) labelPending_ = labelled;
    KivQelValue out = applyBinary(step, left, right, top && labelled);
    if (!top && attachLocations_) attachLocation(out, step);
    values.push_back(std::move(out));
  }
  result_ = values.back();
}

KivQelValue KivQelLoader::applyBinary(KivQelExpression& e, KivQelValue& left, KivQelValue& right, bool labelled) {
  auto& binary = static_cast<KivQelOperatorExpression&>(e);
  const bool marked =
      labelled && isNumericType(e.getFirstOperand()->findType()) && isNumericType(e.getSecondOperand()->findType());
  MarkedOperands operands;
  KivQelValue out;
  // A truth value (a comparison's 0 or 1) is an integer operand: -1 * (1 > 2) is the integer 0.
  auto typedInt = [](const KivQelType* type) { return type == nullptr || type->isInt() || type->isBoolean(); };
  const bool folded = foldData(binary.getOperator(), left, right, out,
                               typedInt(e.getFirstOperand()->findType()) && typedInt(e.getSecondOperand()->findType()));
  if (marked) {
    operands.take(factory_, left, 0);
    operands.take(factory_, right, 2);
  }
  if (!folded) {
    if (binary.getFunction() == nullptr) notSupported("no function for the operator", binary.getOperator()->getText());
    out = call(binary.getFunction(), {left, right});
  }
  if (marked) operands.mark(factory_, out);
  out.setType(e.findType());
  return out;
}

void KivQelLoader::visitRangeCt(KivQelExpression& e) {
  // lo <= e <= hi (and its strict and descending forms) over data folds to its truth value; with
  // an expression among the three, the range builder of the two comparisons makes the constraint.
  auto& range = static_cast<KivQelRangeCtExpression&>(e);
  const bool labelled = labelPending_;
  labelPending_ = false;
  KivQelValue lo = evaluate(*e.getFirstOperand(), visibleCount_);
  KivQelValue mid = evaluate(*e.getSecondOperand(), visibleCount_);
  KivQelValue hi = evaluate(*e.getThirdOperand(), visibleCount_);
  KivQelValue first;
  KivQelValue second;
  KivQelValue out;
  const bool folded =
      foldData(range.getFirstOperator(), lo, mid, first) && foldData(range.getSecondOperator(), mid, hi, second);
  MarkedOperands operands;
  if (labelled) {
    operands.take(factory_, lo, 0);
    operands.take(factory_, mid, 1);
    operands.take(factory_, hi, 2);
  }
  if (folded) {
    out.setInt(first.getInt() != 0 && second.getInt() != 0 ? 1 : 0);
  } else {
    if (range.getFunction() == nullptr) notSupported("no function for the operator", range.getOperator()->getText());
    out = call(range.getFunction(), {lo, mid, hi});
  }
  if (labelled) operands.mark(factory_, out);
  out.setType(e.findType());
  result_ = out;
}

void KivQelLoader::visitUnary(KivQelExpression& e) { applyUnary(e, evaluate(*e.getFirstOperand(), visibleCount_)); }

// The visits that recurse once per level of nesting leave the values they compute from their
// operands, and the growth of their operand lists, to these, out of the visit's frame.
void KivQelLoader::applyUnary(KivQelExpression& e, const KivQelValue& operand) {
  auto& unary = static_cast<KivQelOperatorExpression&>(e);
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

void KivQelLoader::visitLabeled(KivQelExpression& e) {
  // The label of a constraint statement is stored by the statement.
  auto& labeled = static_cast<KivQelLabeledExpression&>(e);
  // The top comparison of the constraint keeps its operands (not in an assert's expression).
  labelPending_ = !labellingAssert_;
  {
    KivAtScopeExit clear([this] { labelPending_ = false; });
    result_ = evaluate(*labeled.getInner(), visibleCount_);
  }
  if (!labellingAssert_) return;
  // In an assert the label names the failing combinations: the value becomes a constraint that
  // carries it (of a constant, only 0 is false).
  if (result_.getKind() == KivQelValue::Integer) {
    const KivQelType* type = result_.getType();
    KivQelValue truth;
    truth.setInt(result_.getInt() != 0 ? 1 : 0);
    KivConstraint constant = factory_.getLiteralConstraint(truth);
    factory_.track(constant.getImpl());
    result_.setObject(constant.getImpl());
    result_.setType(type);
  }
  auto* constraint = result_.getKind() == KivQelValue::Object && result_.getObject() != nullptr
                         ? dynamic_cast<KivConstraintI*>(KivQelMadrigoFactory::objectOf(result_))
                         : nullptr;
  if (constraint != nullptr) KivQelSetLabel(constraint, labeled.getLabelName());
}

void KivQelLoader::visitFunctionCall(KivQelExpression& e) {
  labelPending_ = false;
  auto& callExpression = static_cast<KivQelFunctionCallExpression&>(e);
  const KivQelFunction* function = callExpression.getFunction();
  std::vector<KivQelValue> args;
  // A call of a function value (the checker called its invocation instead of the name written)
  // takes that value first.
  if (callExpression.hasThirdOperand()) {
    pushValue(args, evaluate(*callExpression.getThirdOperand(), visibleCount_));
  } else if (KivQelNode* name = callExpression.getChild(0);
             name != nullptr && std::strcmp(function->getName(), e.getName()) != 0) {
    visitLocation(e);
    pushValue(args, result_);
  }
  for (KivInt i = 0; i < callExpression.getArgumentCount(); ++i)
    pushValue(args, evaluate(*callExpression.getArgument(i), visibleCount_));
  applyCall(e, function, args);
}

void KivQelLoader::pushValue(std::vector<KivQelValue>& values, const KivQelValue& value) { values.push_back(value); }

void KivQelLoader::applyCall(KivQelExpression& e, const KivQelFunction* function,
                             const std::vector<KivQelValue>& args) {
  if (std::strcmp(function->getName(), "card") == 0 && args.size() == 1 && args[0].getKind() == KivQelValue::Object &&
      dynamic_cast<KivExtractableI*>(KivQelMadrigoFactory::objectOf(args[0])) == nullptr) {
    // The size of a set or range of data; a set expression (a cell of an array of sets read at a
    // generator's index) goes through the function. A range whose upper bound is below its lower
    // bound holds nothing, whatever its size says.
    KivQelValue out;
    out.setInt(std::max<KivInt>(0, collectionOf(args[0])->getSize()));
    out.setType(e.findType());
    result_ = out;
    return;
  }
  KivQelValue out = call(function, args);
  out.setType(e.findType());
  result_ = out;
}

void KivQelLoader::visitConditional(KivQelExpression& e) {
  labelPending_ = false;
  auto& conditional = static_cast<KivQelConditionalExpression&>(e);
  KivQelValue condition = evaluate(*e.getFirstOperand(), visibleCount_);
  if (condition.getKind() == KivQelValue::Object) {
    // A condition over indexes or decision variables: the conditional object over both branches.
    KivQelValue thenValue = evaluate(*e.getSecondOperand(), visibleCount_);
    KivQelValue elseValue;
    if (conditional.hasElse()) {
      elseValue = evaluate(*conditional.getElse(), visibleCount_);
    } else {
      elseValue.setInt(1);
    }
    if (conditional.getFunction() == nullptr) notSupported("no function for the conditional", "");
    KivQelValue out = call(conditional.getFunction(), {condition, thenValue, elseValue});
    out.setType(e.findType());
    result_ = out;
    return;
  }
  if (condition.getInt() != 0) {
    result_ = evaluate(*e.getSecondOperand(), visibleCount_);
  } else if (conditional.hasElse()) {
    result_ = evaluate(*conditional.getElse(), visibleCount_);
  } else {
    result_ = KivQelValue();
    result_.setInt(1);
  }
}
