// The type checker: expressions, operator and function resolution, aggregates, collections and
// constraint labels.
#include <cstring>
#include <string>
#include <vector>

#include "check/check_support.h"
#include "kiv/env.h"
#include "kivqel/model_definition.h"
#include "kivqel/private/analysis_visitors.h"
#include "kivqel/private/check_listener.h"
#include "kivqel/private/element_definition_table.h"
#include "kivqel/private/function.h"
#include "kivqel/private/function_context.h"
#include "kivqel/private/function_table.h"
#include "kivqel/private/operator.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/signature.h"
#include "kivqel/private/type.h"
#include "kivqel/private/type_checker.h"

namespace {

// Operators share the function table with ordinary functions, under names built here: the operator
// text "+" gives "operator+".
std::string operatorName(const KivQelOperator* op) { return std::string("operator") + op->getText(); }

// The cast is unchecked, so callers may pass only nodes that really are operator expressions.
KivQelOperatorExpression& asOperator(KivQelExpression& e) { return static_cast<KivQelOperatorExpression&>(e); }

}  // namespace

// ---- shared operations ----------------------------------------------------------------------------

const KivQelType* KivQelTypeChecker::getCurrentType() const {
  // Visits hand their result back through currentType_. Reading it before a visit has set it is a
  // programming error, not a type error.
  KIV_QEL_ASSERT(currentType_ != nullptr, "private/typechecker", 256);
  return currentType_;
}

void KivQelTypeChecker::checkNode(KivQelNode* node) { node->accept(static_cast<KivQelAstVisitor&>(*this)); }

// Going through the AST node leads to visitExpression, which fills in a missing type and gives
// errors a location. Code that calls accept on an expression directly has to do without that or
// repeat it.
void KivQelTypeChecker::checkOperand(KivQelExpression* e) { checkNode(e->getAstNode()); }

void KivQelTypeChecker::visitExpression(KivQelExpressionNode& node) {
  pendingAbort();
  KivQelExpression* e = node.getExpression();
  try {
    e->accept(static_cast<KivQelExpressionVisitor&>(*this));
    // Some visits, such as visitStepwise, set only currentType_, and their type is stored here. A
    // type the visit stored itself is kept, even where it differs from currentType_, as it can
    // after visitRangeCt.
    if (e->findType() == nullptr) e->setType(currentType_);
  } catch (TypeError& error) {
    // The error passes through the enclosing expressions on its way out. The innermost one sets
    // the location first, so the message points at the smallest expression that failed.
    error.setLocationIfUnknown(node.getLocation());
    throw;
  }
}

// Tells a function that does not exist from one the current context refuses. Callers look the
// function up first, so an unknown name gets its own message.
void KivQelTypeChecker::checkAvailable(const KivQelFunctionId& id) {
  KivQelFunctionContext* context = currentContext();
  if (context->accepts(id)) return;
  throw TypeError(KivQelKeyId::GENERATE_022_CHECKER_FUNCTION_NOT_AVAILABLE).arg(context->getName()).arg(id.toString());
}

// A signature can match while the actual types still give no result, which the function reports
// with the error type. The message then lists the operand types, separated by commas.
const KivQelType* KivQelTypeChecker::checkResultType(const KivQelFunction* f, const KivQelTypeList& types) {
  const KivQelType* result = f->getResultType(types);
  if (!KivQelSameType(result, &KivQelTypeError)) return result;
  std::string names;
  for (KivInt i = 0; i < types.getCount(); ++i) {
    if (i > 0) names += ", ";
    names += types.getType(i)->getName();
  }
  throw TypeError(KivQelKeyId::GENERATE_028_CHECKER_FUNCTION_ARGS).arg(f->toString()).arg(names);
}

// Common last step for unary, binary, n-ary and conditional operators: look up, check the context,
// compute the result type, then store both on the node and in currentType_. Callers prepare
// noOperator themselves because its arguments differ, and pass false for available to skip the
// context check.
const KivQelFunction* KivQelTypeChecker::resolveOperator(KivQelOperatorExpression& e, const KivQelSignature& signature,
                                                         const KivQelTypeList& types, TypeError& noOperator,
                                                         bool available) {
  KivQelFunctionId id(operatorName(e.getOperator()).c_str(), signature);
  const KivQelFunction* f = functionTable_->find(id);
  if (f == nullptr) throw noOperator;
  if (available) checkAvailable(id);
  const KivQelType* result = checkResultType(f, types);
  e.setFunctionAndType(f, result);
  currentType_ = result;
  return f;
}

// Flags the model when an operator makes it nonlinear, and only in the engine's context. With
// decision variables x and y, x times y is marked and x times 2 is not. A power with a decision
// base is marked whatever its exponent.
void KivQelTypeChecker::markNonLinear(const KivQelOperator* op, const KivQelType* left, const KivQelType* right) {
  if (currentContext() != engineContext() || modelSummary_ == nullptr) return;
  bool product = op == &KivQelOpTimes && left->isDecisionVariable() && right->isDecisionVariable();
  bool power = op == &KivQelOpPower && left->isDecisionVariable();
  if (product || power) markNotLinear();
}

// Needs a model summary, which both callers test for beforehand. A decision expression being
// checked at the time is flagged too.
void KivQelTypeChecker::markNotLinear() {
  modelSummary_->getHeader().notLinear = 1;
  if (checkedDexpr_ != nullptr) checkedDexpr_->asDecisionExpr()->setInheritedFlag(true);
}

// ---- names ----------------------------------------------------------------------------------------

const KivQelType* KivQelTypeChecker::getVariableType(const char* name) {
  const KivQelType* type = nullptr;
  bool found = currentScope_->lookup(name, type);
  bool declaring = false;
  // Looks for a scope that is still declaring this name and does not own it yet, which means the
  // name is used in its own definition. Once that scope owns the name, this loop lets it through.
  for (const Scope* s = currentScope_; s != nullptr && !declaring; s = s->parent)
    declaring = s->declaringName != nullptr && std::strcmp(s->declaringName, name) == 0 && s->hasOwn(name) == false;
  // The innermost scope is stricter: a name it is declaring counts as circular even if the scope
  // already owns it.
  if (currentScope_->declaringName != nullptr && std::strcmp(currentScope_->declaringName, name) == 0) declaring = true;
  if (!found || type == nullptr || declaring)
    throw TypeError(KivQelKeyId::GENERATE_035_CHECKER_CIRCULAR_DEPENDENCY).arg(name);
  // An array counts by its innermost items, so naming a whole array of decision variables is
  // refused in the same contexts as naming a single one.
  bool decision = type->isDecisionVariable() || KivQelInnermostType(type)->isDecisionVariable();
  if (decision && !currentContext()->allowsDecisionUse())
    throw TypeError(KivQelKeyId::GENERATE_010_CHECKER_DECISIONVAR_ILLEGAL_USE).arg(name);
  // Items of an array extension may use names of the outermost scope only, not generator variables
  // or other local names.
  if (flagHolds(&Scope::inArrayExtension) && !isRootScopeName(name))
    throw TypeError(KivQelKeyId::GENERATE_039_CHECKER_FORMALPARAM_NOT_SUPPORTED).arg(name);
  return type;
}

// Resolves a name in one of two ways. With a pattern type set, the name stands in a generator's
// pattern and may declare a new variable. Otherwise it must already be known in the scope chain.
const KivQelType* KivQelTypeChecker::resolveName(const char* text) {
  const char* name = env_->intern(text);
  const KivQelType* p = currentScope_->patternType;
  const KivQelType* known = nullptr;
  bool chainKnows = currentScope_->lookup(name, known);
  if (p != nullptr) {
    bool tuplePattern = currentScope_->tuplePattern != 0;
    bool own = currentScope_->hasOwn(name);
    // A plain pattern cannot reuse a variable its own scope already has. In a tuple pattern a
    // repeated name is allowed and refers to the existing variable.
    if (own && !tuplePattern) throw TypeError(KivQelKeyId::GENERATE_040_CHECKER_NO_SLICING).arg(name);
    bool inForall = flagHolds(&Scope::inForall);
    // An unknown name is declared. A plain pattern also hides an outermost name, and inside a
    // forall a name from any outer scope. In a tuple pattern a known name is declared anew only if
    // its component is itself a tuple. So in a pattern of i and j with int components, a known i
    // keeps its old meaning and j, if unknown, becomes new.
    bool declare = !chainKnows || (!tuplePattern && isRootScopeName(name) && !inForall) ||
                   (tuplePattern && !own && p->isTuple()) || (!tuplePattern && !own && inForall);
    if (declare) {
      // The declaration has to come before getVariableType below, which throws for a name it
      // cannot find.
      currentScope_->declare(name, p);
      recordGeneratorVariable(name, p);
    }
    const KivQelType* type = getVariableType(name);
    if (type->isDecisionVariable())
      throw TypeError(KivQelKeyId::GENERATE_010_CHECKER_DECISIONVAR_ILLEGAL_USE).arg(name);
    // Pattern variables stand for single values, so schemas, sets and void are refused even when
    // the name itself resolved.
    if (type->isSchema() || type->isSet() || KivQelSameType(type, &KivQelTypeVoid))
      throw TypeError(KivQelKeyId::GENERATE_037_CHECKER_NO_FORMAL_PARAMETER).arg(name).arg(type->getName());
    return type;
  }
  if (chainKnows) {
    const KivQelType* type = getVariableType(name);
    if (KivQelSameType(type, &KivQelTypeVoid)) throw TypeError(KivQelKeyId::GENERATE_014_CHECKER_NO_VARIABLE).arg(name);
    return type;
  }
  throw TypeError(KivQelKeyId::GENERATE_006_CHECKER_NAME_UNKNOWN).arg(name);
}

void KivQelTypeChecker::visitLocation(KivQelExpression& e) {
  const KivQelType* type = resolveName(e.getName());
  e.setType(type);
  currentType_ = type;
  // The rest concerns decision variables only, and those must have a definition in the table. For
  // other types the name's type is all that is needed.
  if (!type->isDecisionVariable()) return;
  const char* name = env_->intern(e.getName());
  KivQelElementDefinitionI* definition = elementDefinitions_->find(name);
  if (definition == nullptr) throw TypeError(KivQelKeyId::GENERATE_006_CHECKER_NAME_UNKNOWN).arg(name);
  if (definition->getKind() == KivQelDefArray || !definition->isDecisionExpression()) return;
  // A decision expression named while an objective is being checked is marked as referenced. If a
  // caller is collecting references, it is added to that list as well.
  if (checkingObjective_ != 0) definition->asDecisionExpr()->markReferenced();
  if (referencedDexprs_ != nullptr) referencedDexprs_->push_back(definition);
}

// The second operand is the tuple and the node's own name is the component. The tuple is checked
// first because its type decides which component names exist.
void KivQelTypeChecker::visitTupleLocation(KivQelExpression& e) {
  checkOperand(e.getSecondOperand());
  const KivQelType* t = getCurrentType();
  if (!t->isTuple()) throw TypeError(KivQelKeyId::GENERATE_026_CHECKER_NO_TUPLE).arg(t->getName());
  const KivQelTupleType* tuple = t->asTuple();
  KivInt i = tuple->findComponent(e.getName());
  if (i < 0) throw TypeError(KivQelKeyId::GENERATE_027_CHECKER_NO_TUPLE_COMPONENT).arg(t->getName()).arg(e.getName());
  currentType_ = tuple->getComponentType(i);
  e.setType(currentType_);
}

// ---- operators ------------------------------------------------------------------------------------

void KivQelTypeChecker::visitBinary(KivQelExpression& root) {
  // The walker yields operands before the operator that uses them, so a stack of types replaces
  // recursion and a long chain of operators does not deepen the call stack. For a + b * c the
  // types of a, b and c are pushed, the product replaces the top two, and the sum replaces the
  // remaining two.
  std::vector<const KivQelType*> stack;
  KivQelPolishExpressionWalker walker;
  walker.start(&root);
  while (walker.next()) {
    if (!walker.isAtExpression()) {
      KivQelExpression* leaf = walker.getOperand();
      // Leaves are visited directly instead of through checkOperand, so storing a missing type is
      // repeated here.
      leaf->accept(static_cast<KivQelExpressionVisitor&>(*this));
      if (leaf->findType() == nullptr) leaf->setType(currentType_);
      pushType(stack, getCurrentType());
      continue;
    }
    resolveBinary(asOperator(*walker.getExpression()), stack);
  }
  currentType_ = stack.back();
}

// The visits that recurse once per level leave the growth of their vectors, the signatures, type
// lists and prepared errors to these helpers, out of the visit's frame.
void KivQelTypeChecker::pushType(std::vector<const KivQelType*>& types, const KivQelType* t) { types.push_back(t); }

void KivQelTypeChecker::resolveBinary(KivQelOperatorExpression& e, std::vector<const KivQelType*>& stack) {
  // The right operand was pushed last and so comes off first. Swapping the two pops would look up
  // the operator with its operands reversed.
  const KivQelType* right = stack.back();
  stack.pop_back();
  const KivQelType* left = stack.back();
  stack.pop_back();
  KivQelSignature signature(env_, left, right);
  KivQelTypeList types(env_, left, right);
  TypeError noOperator(KivQelKeyId::GENERATE_002_CHECKER_NO_BINARY_OP);
  noOperator.arg(e.getOperator()->getText()).arg(left->getName()).arg(right->getName());
  resolveOperator(e, signature, types, noOperator, true);
  markNonLinear(e.getOperator(), left, right);
  // resolveOperator left the result in currentType_. Pushing it makes this expression an operand
  // of the one around it.
  stack.push_back(currentType_);
}

void KivQelTypeChecker::resolveUnary(KivQelOperatorExpression& e, const KivQelType* t) {
  KivQelSignature signature(env_, t);
  KivQelTypeList types(env_);
  types.add(t);
  TypeError noOperator(KivQelKeyId::GENERATE_003_CHECKER_NO_UNARY_OP);
  noOperator.arg(e.getOperator()->getText()).arg(t->getName());
  resolveOperator(e, signature, types, noOperator, true);
}

void KivQelTypeChecker::resolveConditional(KivQelOperatorExpression& e, const KivQelType* c, const KivQelType* a,
                                           const KivQelType* b) {
  // The lookup uses plain boolean for the condition, so the condition's own type cannot affect
  // which function is found. The type list for the result keeps the real one.
  KivQelSignature signature(env_, &KivQelTypeBoolean, a, b);
  KivQelTypeList types(env_, c, a, b);
  TypeError noOperator(KivQelKeyId::GENERATE_002_CHECKER_NO_BINARY_OP);
  noOperator.arg(e.getOperator()->getText()).arg(a->getName()).arg(b->getName());
  resolveOperator(e, signature, types, noOperator, true);
}

void KivQelTypeChecker::visitUnary(KivQelExpression& e) {
  checkOperand(e.getFirstOperand());
  resolveUnary(asOperator(e), getCurrentType());
}

void KivQelTypeChecker::visitNary(KivQelExpression& e) {
  KivQelCheckScope inner(*this);
  auto& nary = static_cast<KivQelNaryExpression&>(e);
  KivQelTypeList types(env_);
  const KivQelType* first = nullptr;
  for (KivInt i = 0; i < nary.getOperandCount(); ++i) {
    KivQelExpression* operand = nary.getNaryOperand(i);
    checkOperand(operand);
    const KivQelType* t = getCurrentType();
    // The first operand sets the type for the rest. The test runs one way only, so the order of
    // operands can decide whether the expression is accepted.
    if (first == nullptr) {
      first = t;
    } else if (!first->isAssignableFrom(t)) {
      throw TypeError(KivQelKeyId::GENERATE_001_CHECKER_ASSIGN_TYPE).arg(first->getName()).arg(t->getName());
    }
    types.add(t);
  }
  auto& op = asOperator(e);
  // Without operands there is no type to look an operator up with. The expression is boolean and
  // gets no function.
  if (first == nullptr) {
    e.setType(&KivQelTypeBoolean);
    currentType_ = &KivQelTypeBoolean;
    return;
  }
  KivQelSignature signature(env_, first);
  // One variadic parameter of the first operand's type covers any number of operands. The type
  // list still holds them all for the result type.
  signature.setVariadic(true);
  TypeError noOperator(KivQelKeyId::GENERATE_004_CHECKER_NO_NARY_OP);
  noOperator.arg(op.getOperator()->getText()).arg(first->getName());
  // A conjunction of a single operand skips the context check, so it is accepted even where the
  // context does not offer the operator.
  bool single = op.getOperator() == &KivQelOpAnd && nary.getOperandCount() == 1;
  resolveOperator(op, signature, types, noOperator, !single);
}

void KivQelTypeChecker::visitConditional(KivQelExpression& e) {
  const KivQelType* c;
  {
    // The condition gets a scope of its own because its function context is replaced. The branches
    // are checked after that scope closes, in the surrounding context.
    KivQelCheckScope condition(*this);
    // With the CP engine the condition is checked under CP rules. With other engines it has to
    // pass in the evaluation context.
    if (engineContext() == functionTable_->getCpContext()) {
      currentScope_->functionContext = functionTable_->getCpContext();
    } else {
      useEvaluationContext();
    }
    checkOperand(e.getFirstOperand());
    c = getCurrentType();
  }
  checkAssignment(&KivQelTypeBoolean, c, e.getFirstOperand()->getAstNode());
  checkOperand(e.getSecondOperand());
  const KivQelType* a = getCurrentType();
  // Without an else branch the first branch's type is used twice, so the same three-type lookup
  // serves both forms.
  const KivQelType* b = a;
  if (e.hasThirdOperand()) {
    checkOperand(e.getThirdOperand());
    b = getCurrentType();
  }
  resolveConditional(asOperator(e), c, a, b);
}

void KivQelTypeChecker::visitRangeCt(KivQelExpression& e) {
  auto& range = static_cast<KivQelRangeCtExpression&>(e);
  // This operator value marks a pair of comparisons that cannot form a range constraint. It is
  // refused before the operands are looked at.
  if (range.getOperator() == &KivQelOpNoRange)
    throw TypeError(KivQelKeyId::CHECKER_NO_SUPPORTED_RANGE_OP)
        .arg(range.getFirstOperator()->getText())
        .arg(range.getSecondOperator()->getText());
  const KivQelType* l;
  const KivQelType* u;
  {
    // The bounds are checked in the evaluation context, while the middle expression is checked
    // later in the surrounding one. The types are then passed in written order: lower, middle,
    // upper.
    KivQelCheckScope bounds(*this);
    useEvaluationContext();
    checkOperand(e.getFirstOperand());
    l = getCurrentType();
    checkOperand(e.getThirdOperand());
    u = getCurrentType();
  }
  checkOperand(e.getSecondOperand());
  const KivQelType* m = getCurrentType();
  KivQelSignature signature(env_, l, m, u);
  KivQelTypeList types(env_, l, m, u);
  KivQelFunctionId id(operatorName(range.getOperator()).c_str(), signature);
  const KivQelFunction* f = functionTable_->find(id);
  if (f == nullptr)
    throw TypeError(KivQelKeyId::GENERATE_050_CHECKER_NO_RANGE_OP)
        .arg(id.toString())
        .arg(l->getName())
        .arg(m->getName())
        .arg(u->getName());
  const KivQelType* result = checkResultType(f, types);
  // The node stores the function's declared result type, while currentType_ gets the one computed
  // for these operands.
  range.setFunctionAndType(f, f->getDeclaredResultType());
  checkAvailable(id);
  currentType_ = result;
}

void KivQelTypeChecker::visitLiteral(KivQelExpression& e) { currentType_ = e.getType(); }

void KivQelTypeChecker::visitParenthesis(KivQelExpression& e) {
  checkOperand(e.getFirstOperand());
  e.setType(currentType_);
}

void KivQelTypeChecker::visitError(KivQelExpression&) {
  throw KivQelInternal("error expression", "src/typechecker", 1990);
}

// Two int bounds give an int range, and an int lower bound alone gives an open range. If at least
// one bound is float and the other is numeric, the result is a float range. Anything else is a
// mismatch.
void KivQelTypeChecker::visitRange(KivQelExpression& e) {
  checkOperand(e.getFirstOperand());
  const KivQelType* lower = getCurrentType();
  const KivQelType* upper = lower;
  bool hasUpper = e.hasSecondOperand();
  if (hasUpper) {
    checkOperand(e.getSecondOperand());
    upper = getCurrentType();
  }
  const KivQelType* result;
  if (lower->isInt() && upper->isInt()) {
    result = hasUpper ? &KivQelTypeRange : &KivQelTypeOpenRange;
  } else if ((!lower->isInt() && !lower->isFloat()) || (!upper->isInt() && !upper->isFloat())) {
    throw TypeError(KivQelKeyId::GENERATE_009_CHECKER_RANGE_MISMATCH).arg(lower->getName()).arg(upper->getName());
  } else {
    // A float range needs both bounds. A missing upper bound took the lower one's type above, so a
    // lone float bound ends up here.
    KIV_QEL_ASSERT(hasUpper, "src/typechecker", 1872);
    result = &KivQelTypeFloatRange;
  }
  e.setType(result);
  currentType_ = result;
}

void KivQelTypeChecker::visitArraySlot(KivQelExpression& e) {
  checkOperand(e.getFirstOperand());
  const KivQelType* a = getCurrentType();
  if (!a->isArray()) throw TypeError(KivQelKeyId::GENERATE_011_CHECKER_NO_ARRAY);
  const KivQelArrayType* array = a->asArray();
  KivQelExpression* index = e.getSecondOperand();
  checkOperand(index);
  const KivQelType* i = getCurrentType();
  const KivQelType* indexer = array->getIndexerType();
  // A tuple used as index into a set-indexed array is compared by the set itself, since a tuple
  // written in place has a freshly built type. Other indexes need only be assignable to the index
  // type.
  if (indexer->isSet() && i->isTuple()) {
    const KivQelSetType* set = indexer->asSet();
    if (!set->acceptsTupleIndex(i->asTuple()))
      throw TypeError(KivQelKeyId::GENERATE_048_CHECKER_INDEXING_TYPE).arg(indexer->getName()).arg(i->getName());
    const KivQelType* item = set->getItemType();
    if (item->isTuple() || item->isSet() || item->isArray()) {
      // The index expression takes over the set's item type, inside and at the top, so that it no
      // longer carries the type visitTuple built for it. The index type is read again after this.
      ReplaceTypeVisitor replace(item);
      index->accept(replace);
      index->replaceType(item);
    }
    i = index->getType();
  } else {
    const KivQelType* indexType = indexer->getIndexType();
    if (!indexType->isAssignableFrom(i))
      throw TypeError(KivQelKeyId::GENERATE_001_CHECKER_ASSIGN_TYPE).arg(indexType->getName()).arg(i->getName());
  }
  const KivQelType* r = array->getItemType();
  // The array's name is needed only for the messages below. If the base has no name, they get an
  // empty text.
  NameFinder names(true);
  e.getFirstOperand()->accept(names);
  const char* base = names.name != nullptr ? names.name : "";
  // Indexing one dimension of a two-dimensional array still gives an array, so this test takes
  // effect at the index that reaches a decision variable.
  if (!currentContext()->allowsDecisionUse() && r->isDecisionVariable())
    throw TypeError(KivQelKeyId::GENERATE_010_CHECKER_DECISIONVAR_ILLEGAL_USE).arg(base);
  if (!currentContext()->allowsArrayIndex(a, i))
    throw TypeError(KivQelKeyId::CHECKER_ARRAY_SLOT).arg(base).arg(i->getName());
  e.setType(r);
  currentType_ = r;
}

void KivQelTypeChecker::visitTuple(KivQelExpression& e) {
  std::vector<KivQelExpression*> items = KivQelListExpressions(KivQelChildOrNull(e, 0));
  const KivQelType* p = currentScope_->patternType;
  // With a pattern type set, the tuple is a generator's pattern and its items are matched against
  // the components by position. Two items against a type with three components are refused before
  // any name is declared.
  if (p != nullptr) {
    if (!p->isTuple()) throw TypeError(KivQelKeyId::GENERATE_019_CHECKER_TUPLE_PATTERN_TYPE).arg(p->getName());
    const KivQelTupleType* tuple = p->asTuple();
    if (static_cast<KivInt>(items.size()) != tuple->getComponentCount()) {
      TypeError error(KivQelKeyId::GENERATE_020_CHECKER_TUPLE_PATTERN_MISMATCH);
      error.arg(p->getName()).addIntArgument(static_cast<std::int32_t>(items.size()));
      throw error;
    }
    for (std::size_t k = 0; k < items.size(); ++k) {
      const KivQelType* component = tuple->getComponentType(static_cast<KivInt>(k));
      // Each item is resolved against its own component's type. This is set anew on every pass
      // because a nested tuple pattern changes it too.
      currentScope_->patternType = component;
      checkOperand(items[k]);
      checkAssignment(component, getCurrentType(), items[k]->getAstNode());
    }
    e.setType(p);
    currentType_ = p;
    return;
  }
  auto* tuple = new (env_) KivQelTupleType(env_);
  // The expression takes the new type before the items are checked, so the type already has an
  // owner if one of them throws. It is closed after the last component is added.
  e.setOwnedType(tuple);
  for (KivQelExpression* item : items) {
    checkOperand(item);
    tuple->addComponent(getCurrentType(), "", false);
  }
  tuple->close();
  currentType_ = tuple;
}

void KivQelTypeChecker::visitFunctionCall(KivQelExpression& e) {
  KivQelCheckScope inner(*this);
  auto& call = static_cast<KivQelFunctionCallExpression&>(e);
  const KivQelType* callee = nullptr;
  KivQelNode* nameNode = KivQelChildOrNull(e, 0);
  const char* name = nameNode != nullptr ? env_->intern(static_cast<KivQelIdNode*>(nameNode)->getName()) : nullptr;
  const KivQelType* declared = nullptr;
  // The callee is either an expression, a name in scope that holds a function value, or just a
  // function name. In the last case callee stays null and the function table alone decides.
  if (e.hasThirdOperand()) {
    e.getThirdOperand()->accept(static_cast<KivQelExpressionVisitor&>(*this));
    callee = getCurrentType();
  } else if (name != nullptr && currentScope_->lookup(name, declared)) {
    callee = getVariableType(name);
  }
  // The callee's type first when there is one, then the arguments' types.
  std::vector<const KivQelType*> operandTypes;
  if (callee != nullptr) {
    name = calleeFunctionName(callee, name);
    // A function value is passed as the first operand of the function that invokes it. Calling
    // such a value f with an int looks up a function that takes f's type and then int.
    pushType(operandTypes, callee);
  }
  for (KivInt i = 0; i < call.getArgumentCount(); ++i) {
    checkOperand(call.getArgument(i));
    pushType(operandTypes, getCurrentType());
  }
  resolveCall(call, name, operandTypes);
}

// Picks the name to look up when a value is called. The name given by the callee's function type
// wins over the one written in the call, which serves only when the type gives none.
const char* KivQelTypeChecker::calleeFunctionName(const KivQelType* callee, const char* name) {
  if (!KivQelTypeUserFunction.isAssignableFrom(callee))
    throw TypeError(KivQelKeyId::GENERATE_001_CHECKER_ASSIGN_TYPE)
        .arg(KivQelTypeUserFunction.getName())
        .arg(callee->getName());
  const char* invoke = callee->isFunction() ? callee->asFunction()->getInvokeName() : nullptr;
  if (invoke != nullptr) return invoke;
  // A function value without a function of its own to call (a user, cumul or state function).
  if (name == nullptr) throw TypeError(KivQelKeyId::CHECKER_NOT_CALLABLE).arg(callee->getName());
  return name;
}

void KivQelTypeChecker::resolveCall(KivQelFunctionCallExpression& call, const char* name,
                                    const std::vector<const KivQelType*>& operandTypes) {
  KivQelSignature signature(env_);
  KivQelTypeList types(env_);
  for (const KivQelType* t : operandTypes) {
    signature.addType(t);
    types.add(t);
  }
  // A call without operands is looked up as one taking void. The type list used for the result
  // stays empty.
  if (signature.getCount() == 0) signature.addType(&KivQelTypeVoid);
  KivQelFunctionId id(name, signature);
  const KivQelFunction* f = functionTable_->find(id);
  if (f == nullptr) throw TypeError(KivQelKeyId::GENERATE_024_CHECKER_NO_FUNCTION).arg(id.toString());
  checkAvailable(id);
  const KivQelType* result = checkResultType(f, types);
  call.setFunction(f);
  call.setType(result);
  currentType_ = result;
}

// ---- aggregates, collections and labels -----------------------------------------------------------

void KivQelTypeChecker::refuseAggregateHere(const char* construct) {
  // The filter is tested first, so a construct that is inside both a filter and a qualifier is
  // reported as being in the filter.
  if (flagHolds(&Scope::inFilter))
    throw TypeError(KivQelKeyId::GENERATE_033_CHECKER_AGGREGATE_IN_FILTER).arg(construct);
  if (flagHolds(&Scope::inQualifier))
    throw TypeError(KivQelKeyId::GENERATE_034_CHECKER_AGGREGATE_IN_QUALIFIER).arg(construct);
}

// Expects the generators to have been checked, since the body uses their variables. It returns the
// function because visitForallAssign still needs its declared result type.
const KivQelFunction* KivQelTypeChecker::checkAggregateBody(KivQelExpression& e) {
  auto& op = asOperator(e);
  checkOperand(e.getSecondOperand());
  const KivQelType* body = getCurrentType();
  KivQelSignature signature(env_, body);
  KivQelFunctionId id(operatorName(op.getOperator()).c_str(), signature);
  const KivQelFunction* f = functionTable_->find(id);
  if (f == nullptr)
    throw TypeError(KivQelKeyId::GENERATE_012_CHECKER_NO_AGGREGATE_OP)
        .arg(op.getOperator()->getText())
        .arg(body->getName());
  checkAvailable(id);
  // The first place holds void because these aggregates have no range operand. visitAll puts its
  // range type there.
  KivQelTypeList types(env_, &KivQelTypeVoid, body);
  const KivQelType* result = f->getResultType(types);
  op.setFunctionAndType(f, result);
  currentType_ = result;
  return f;
}

void KivQelTypeChecker::visitAggregate(KivQelExpression& e) {
  KivQelCheckScope inner(*this);
  auto& op = asOperator(e);
  refuseAggregateHere(op.getOperator()->getText());
  // Must be set before the generators are checked, because resolveName treats pattern names
  // differently inside a forall.
  if (op.getOperator() == &KivQelOpForall && !flagHolds(&Scope::inForall)) currentScope_->inForall = 1;
  std::size_t saved = beginGenerators();
  // Remembered once, so that the increment and the decrement in the clean-up match even if
  // expandedName_ changes in between.
  bool expanding = expandedName_ != nullptr;
  if (expanding) ++generatorDepth_;
  bool isSum = op.getOperator() == &KivQelOpSum;
  // Runs on normal exit and when a check throws. The sum's generators are recorded first, because
  // endGenerators closes them.
  KivQelFinally end([&] {
    if (expanding) recordSumGenerators(isSum);
    endGenerators(saved);
  });
  checkNode(e.getChild(0));
  checkAggregateBody(e);
  // A product over decision variables is not linear even though no binary operator appears, so
  // markNonLinear would not see it.
  if (currentContext() == engineContext() && op.getOperator() == &KivQelOpProd && e.getType()->isDecisionVariable() &&
      modelSummary_ != nullptr)
    markNotLinear();
  currentType_ = e.getType();
}

// Gives two different errors: one for a type that is not a range at all, and one for a range that
// an open range cannot accept.
void KivQelTypeChecker::checkRangeBound(const KivQelType* t, const KivQelNode* node) {
  if (!t->isRange()) {
    TypeError error(KivQelKeyId::GENERATE_007_CHECKER_NO_RANGE);
    error.setLocationIfUnknown(node->getLocation());
    throw error;
  }
  if (!KivQelTypeOpenRange.isAssignableFrom(t)) {
    TypeError error(KivQelKeyId::GENERATE_008_CHECKER_DOMAIN_TYPE);
    error.arg(t->getName()).arg(KivQelTypeOpenRange.getName()).setLocationIfUnknown(node->getLocation());
    throw error;
  }
}

void KivQelTypeChecker::visitAll(KivQelExpression& e) {
  KivQelCheckScope inner(*this);
  refuseAggregateHere("ALL");
  // Without an explicit range the operand counts as an open range.
  const KivQelType* k = &KivQelTypeOpenRange;
  if (e.hasSecondOperand()) {
    checkOperand(e.getSecondOperand());
    k = getCurrentType();
    checkRangeBound(k, e.getAstNode());
  }
  checkNode(e.getChild(0));
  checkOperand(e.getThirdOperand());
  const KivQelType* b = getCurrentType();
  auto& op = asOperator(e);
  KivQelSignature signature(env_, b);
  KivQelFunctionId id(operatorName(op.getOperator()).c_str(), signature);
  const KivQelFunction* f = functionTable_->find(id);
  if (f == nullptr)
    throw TypeError(KivQelKeyId::GENERATE_012_CHECKER_NO_AGGREGATE_OP)
        .arg(op.getOperator()->getText())
        .arg(b->getName());
  // The lookup used the body's type alone. The range type matters only here, where the result type
  // is worked out.
  KivQelTypeList types(env_, k, b);
  const KivQelType* result = checkResultType(f, types);
  op.setFunctionAndType(f, result);
  currentType_ = result;
}

// Checks the items in order and folds their types into one that accepts them all. An empty list
// gives null, and the callers then keep void as item type.
const KivQelType* KivQelTypeChecker::getCommonItemType(KivQelNode* items, bool forSet) {
  const KivQelType* r = nullptr;
  for (KivQelExpression* item : KivQelListExpressions(items)) {
    checkOperand(item);
    const KivQelType* t = getCurrentType();
    if (forSet) {
      checkSetItemType(t, items);
    } else {
      checkArrayItemType(t, items);
    }
    r = r == nullptr ? t : commonItemType(r, t);
  }
  return r;
}

// Whichever type can take the other wins, so the common type may widen from item to item. If float
// accepts int, the items int, float, int give int, then float, then float.
const KivQelType* KivQelTypeChecker::commonItemType(const KivQelType* r, const KivQelType* t) {
  if (r->isAssignableFrom(t)) return r;
  if (t->isAssignableFrom(r)) return t;
  throw TypeError(KivQelKeyId::GENERATE_018_CHECKER_COLLECTION_ITEM_TYPE).arg(r->getName()).arg(t->getName());
}

void KivQelTypeChecker::visitSetComprehension(KivQelExpression& e) {
  KivQelCheckScope inner(*this);
  refuseAggregateHere("set");
  // The generators come first because they declare the variables that the item expression uses.
  checkNode(e.getChild(0));
  checkOperand(e.getSecondOperand());
  const KivQelType* t = getCurrentType();
  checkSetItemType(t, e.getSecondOperand()->getAstNode());
  auto* set = new (env_) KivQelSetType(env_, t);
  e.setOwnedType(set);
  currentType_ = set;
}

void KivQelTypeChecker::visitSetExtension(KivQelExpression& e) {
  // Void stays as the item type of an empty set.
  const KivQelType* item = &KivQelTypeVoid;
  if (KivQelNode* items = KivQelChildOrNull(e, 0)) {
    KivQelCheckScope inner(*this);
    if (const KivQelType* common = getCommonItemType(items, true)) item = common;
  }
  auto* set = new (env_) KivQelSetType(env_, item);
  e.setOwnedType(set);
  currentType_ = set;
}

void KivQelTypeChecker::visitArrayExtension(KivQelExpression& e) {
  const KivQelType* item = &KivQelTypeVoid;
  if (KivQelNode* items = KivQelChildOrNull(e, 0)) {
    KivQelCheckScope inner(*this);
    // Makes getVariableType refuse local names while the items are checked. The flag sits on the
    // inner scope, so it ends with the block.
    currentScope_->inArrayExtension = 1;
    if (const KivQelType* common = getCommonItemType(items, false)) item = common;
  }
  // The items are listed without indexes, so the joker type stands in for the index type.
  auto* array = new (env_) KivQelArrayType(env_, item, &KivQelTypeJoker);
  e.setOwnedType(array);
  currentType_ = array;
}

void KivQelTypeChecker::visitArrayComprehension(KivQelExpression& e) {
  // Declared before the scope, so it runs last, on normal exit and on a throw. The next
  // comprehension then starts with no generators seen.
  KivQelFinally reset([this] { noQualifierSeen_ = 1; });
  KivQelCheckScope inner(*this);
  refuseAggregateHere("array");
  KivQelNode* generators = KivQelChildOrNull(e, 1);
  if (generators != nullptr) checkNode(generators);
  checkOperand(e.getFirstOperand());
  const KivQelType* k = getCurrentType();
  // The indexes are values, so a key that is a decision variable contributes its base type to the
  // index set.
  if (k->isDecisionVariable()) {
    k = k->asDecisionVariable()->getNormalizedBase();
  }
  auto* indexer = new (env_) KivQelSetType(env_, k, 0, true);
  // A comprehension nested in the value raises this counter further. If the outer one gets 1 and
  // the inner one 2, the counter still reads 2 when the outer one resumes, and the checks below
  // then run for the inner one only. That is why the outer value may be an array.
  KivInt depth = ++comprehensionDepth_;
  // Generators on an outer comprehension also serve the ones nested in its value, which may then
  // have none of their own.
  if (noQualifierSeen_ != 0 && generators != nullptr) noQualifierSeen_ = 0;
  checkOperand(e.getThirdOperand());
  const KivQelType* v = getCurrentType();
  if (comprehensionDepth_ == depth) {
    if (noQualifierSeen_ != 0) {
      // The indexer has no owner until the array type takes it below, so it is deleted by hand
      // before this throw and the next.
      delete indexer;
      throw TypeError(KivQelKeyId::GENERATE_038_CHECKER_NEED_QUALIFIERS);
    }
    if (v->isArray()) {
      delete indexer;
      throw TypeError(KivQelKeyId::GENERATE_059_CHECKER_ARRAY_UNSUPPORTED).arg(v->getName());
    }
  }
  auto* array = new (env_) KivQelArrayType(env_, v, indexer);
  array->setOwnedIndexer(indexer);
  e.setOwnedType(array);
  currentType_ = array;
}

// Checks that a label refers to a declared constraint or constraint array and returns its interned
// name for recordConstraintAssignment. The first search finds the base name of an indexed label,
// the second a plain name.
const char* KivQelTypeChecker::checkConstraintName(KivQelExpression* location) {
  NameFinder slots(true);
  location->accept(slots);
  const char* name = slots.name;
  const KivQelType* known = nullptr;
  if (name != nullptr) {
    name = env_->intern(name);
    if (!currentScope_->lookup(name, known))
      throw TypeError(KivQelKeyId::GENERATE_054_CHECKER_INDEXED_CT_NAMING_UNKNOWN).arg(name);
  } else {
    NameFinder plain(false);
    location->accept(plain);
    if (plain.name == nullptr) throw TypeError(KivQelKeyId::CHECKER_CT_NAMING_INVALID);
    name = env_->intern(plain.name);
    // Called for its checks alone: it throws when the name is unknown or still being declared.
    getVariableType(name);
  }
  try {
    // The location is visited directly, so the missing type and the error location are handled
    // here the way visitExpression does it.
    location->accept(static_cast<KivQelExpressionVisitor&>(*this));
    if (location->findType() == nullptr) location->setType(currentType_);
  } catch (TypeError& error) {
    error.setLocationIfUnknown(location->getAstNode()->getLocation());
    throw;
  }
  // The innermost type is compared, so a whole array of constraints passes as well as a single
  // slot.
  checkAssignment(&KivQelTypeConstraint, KivQelInnermostType(location->getType()), location->getAstNode());
  return name;
}

void KivQelTypeChecker::visitForallAssign(KivQelExpression& e) {
  // Tested before this node sets its own flag, otherwise it would refuse itself.
  if (flagHolds(&Scope::inForall)) {
    TypeError error(KivQelKeyId::GENERATE_036_CHECKER_NESTED_FORALL_ASSIGNMENT);
    error.setLocationIfUnknown(e.getAstNode()->getLocation());
    throw error;
  }
  KivQelCheckScope inner(*this);
  auto& op = asOperator(e);
  if (op.getOperator() == &KivQelOpForall) currentScope_->inForall = 1;
  {
    // The generators stay open just long enough for recordConstraintAssignment to copy them. The
    // body is checked after they are closed, but still in the scope that declares their variables.
    std::size_t saved = beginGenerators();
    KivQelFinally end([&] { endGenerators(saved); });
    checkNode(e.getChild(0));
    const char* name = checkConstraintName(e.getThirdOperand());
    recordConstraintAssignment(e.getThirdOperand(), e.getSecondOperand(), name);
  }
  const KivQelFunction* f = checkAggregateBody(e);
  // checkAggregateBody left the computed type in currentType_. The statement as a whole has the
  // function's declared result type.
  currentType_ = f->getDeclaredResultType();
}

void KivQelTypeChecker::visitLabeled(KivQelExpression& e) {
  auto& labeled = static_cast<KivQelLabeledExpression&>(e);
  KivQelExpression* inner = labeled.getInner();
  if (labeled.getLabelName() == nullptr || labeled.hasLabelNode()) {
    auto* label = dynamic_cast<KivQelExpressionNode*>(labeled.getCompositeNode());
    // Without a label name the label is itself an expression naming a declared constraint. It is
    // then an assignment, so no new name is declared.
    if (label != nullptr && labeled.getLabelName() == nullptr) {
      const char* name = checkConstraintName(label->getExpression());
      recordConstraintAssignment(label->getExpression(), inner, name);
      inner->accept(static_cast<KivQelExpressionVisitor&>(*this));
      return;
    }
  }
  const char* name = env_->intern(labeled.getLabelName());
  // Labels are declared in the outermost scope however deeply they are nested, so a name must be
  // unique among the outermost names.
  Scope* root = currentScope_;
  while (root->parent != nullptr) root = root->parent;
  if (root->hasOwn(name)) throw TypeError(KivQelKeyId::GENERATE_005_CHECKER_NAME_EXISTS).arg(name);
  const KivQelType* type = &KivQelTypeConstraint;
  if (generatorDepth_ > 0 && !generatorNames_.empty()) {
    for (std::size_t i = generatorNames_.size(); i-- > 0;) {
      const KivQelType* index = generatorIndexTypes_[i] != nullptr ? generatorIndexTypes_[i] : generatorTypes_[i];
      // A generator whose type is neither a range nor a set, such as a plain int variable without
      // an index type, is indexed by an int range.
      if (!index->isRange() && !index->isSet()) index = &KivQelTypeRange;
      type = new (env_) KivQelArrayType(env_, type, index);
    }
    e.setOwnedType(const_cast<KivQelType*>(type));
  } else {
    e.setType(type);
  }
  // Declared before the inner constraint is checked, so a second label of the same name inside it
  // is refused.
  root->declare(name, type);
  // Normal checking creates a definition for the label. In outline mode the listener is told about
  // it instead, and labelSeen_ notes that one was found.
  if (outlineMode_ == 0) {
    defineLabel(name, e.getAstNode()->getLocation(), type, inner);
  } else if (listener_ != nullptr) {
    listener_->assertDeclared(name, e.getAstNode()->getLocation());
    labelSeen_ = 1;
  }
  inner->accept(static_cast<KivQelExpressionVisitor&>(*this));
}

// Positions count from 0, so 2 means the third operand. Callers test hasThirdOperand and its like
// before asking for an optional one.
void KivQelTypeChecker::checkFloatOperand(KivQelExpression& e, KivInt i) {
  KivQelExpression* operand = e.getOperand(i);
  checkOperand(operand);
  checkAssignment(&KivQelTypeFloat, getCurrentType(), operand->getAstNode());
}

// Without a fourth operand the expression is a piecewise linear function. With one, the function
// is applied at that point and the result is a float.
void KivQelTypeChecker::visitPiecewise(KivQelExpression& e) {
  checkNode(e.getChild(0));
  checkFloatOperand(e, 2);
  if (KivQelNode* anchor = KivQelChildOrNull(e, 1)) checkNode(anchor);
  const KivQelType* result = &KivQelTypePwlFunction;
  if (e.hasFourthOperand()) {
    checkFloatOperand(e, 3);
    result = &KivQelTypeFloat;
  }
  e.setType(result);
  currentType_ = result;
}

void KivQelTypeChecker::visitStepwise(KivQelExpression& e) {
  checkNode(e.getChild(0));
  checkFloatOperand(e, 1);
  const KivQelType* result = &KivQelTypeStepFunction;
  if (e.hasThirdOperand()) {
    checkFloatOperand(e, 2);
    result = &KivQelTypeFloat;
  }
  // The type is not stored on the node here. visitExpression takes it from currentType_.
  currentType_ = result;
}

void KivQelTypeChecker::visitPiecewiseAggregate(KivQelExpression& e) {
  {
    // The outer scope puts the whole function definition in the evaluation context. The inner one
    // holds the generator variables, so the operand and anchor checked after it cannot use them.
    KivQelCheckScope outer(*this);
    useEvaluationContext();
    {
      KivQelCheckScope inner(*this);
      checkNode(e.getChild(0));
      checkNode(e.getChild(1));
    }
    checkFloatOperand(e, 3);
    if (KivQelNode* anchor = KivQelChildOrNull(e, 2)) checkNode(anchor);
  }
  const KivQelType* result = &KivQelTypePwlFunction;
  // The point where the function is applied is checked after both scopes close, so it follows the
  // rules of the surrounding context and not those of the evaluation context.
  if (e.hasFifthOperand()) {
    checkFloatOperand(e, 4);
    result = &KivQelTypeFloat;
    e.setType(result);
  }
  currentType_ = result;
}

void KivQelTypeChecker::visitStepwiseAggregate(KivQelExpression& e) {
  {
    // The same nesting as in visitPiecewiseAggregate, without an anchor. The generator variables
    // end with the inner scope, before the operand is checked.
    KivQelCheckScope outer(*this);
    useEvaluationContext();
    {
      KivQelCheckScope inner(*this);
      checkNode(e.getChild(0));
      checkNode(e.getChild(1));
    }
    checkFloatOperand(e, 2);
  }
  const KivQelType* result = &KivQelTypeStepFunction;
  // Checked outside the evaluation context. When present it turns the step function into its float
  // value at that point, and only then is the type stored here.
  if (e.hasFourthOperand()) {
    checkFloatOperand(e, 3);
    result = &KivQelTypeFloat;
    e.setType(result);
  }
  currentType_ = result;
}
