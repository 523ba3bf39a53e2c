/*
 * Small visitors that each answer one question about an expression, such as its name, its kind, or
 * whether a goal has a simple form, and one that pushes a type down into an expression. The
 * finders leave their answer in member fields, which the caller reads after accept. Binary
 * expressions are mostly walked with the polish walker or an explicit stack, so long chains do not
 * deepen the call stack. Operators are compared by address, as each is a single shared object.
 */
#include "kivqel/private/analysis_visitors.h"

#include <cstring>

#include "kivqel/private/ast.h"
#include "kivqel/private/function.h"
#include "kivqel/private/operator.h"
#include "kivqel/private/type.h"
#include "kivqel/private/type_checker.h"

namespace {

// The cast is unchecked, so this may only be called on expressions derived from
// KivQelOperatorExpression.
const KivQelOperator* operatorOf(const KivQelExpression& e) {
  return static_cast<const KivQelOperatorExpression&>(e).getOperator();
}

bool isOperator(const KivQelExpression& e, const KivQelOperator& op) { return operatorOf(e) == &op; }

}  // namespace

KivQelNode* KivQelChildOrNull(const KivQelExpression& e, KivInt i) {
  KivQelExpressionNode* node = e.getAstNode();
  return node->getChildCount() > i ? node->child(i) : nullptr;
}

// Anything that is not a composite list, null included, gives an empty vector. Children that are
// not expression nodes are skipped, so the result can be shorter than the list and its positions
// need not match the child indexes.
std::vector<KivQelExpression*> KivQelListExpressions(KivQelNode* list) {
  std::vector<KivQelExpression*> items;
  auto* composite = dynamic_cast<KivQelFixedCompositeNode*>(list);
  if (composite == nullptr) return items;
  for (KivInt i = 0; i < composite->getChildCount(); ++i)
    if (auto* node = dynamic_cast<KivQelExpressionNode*>(composite->child(i))) items.push_back(node->getExpression());
  return items;
}

ConstraintKindFinder::~ConstraintKindFinder() = default;

// The four logical operators give kind 4 and every other binary operator gives 2. The operands are
// not visited, so only the outermost operator counts.
void ConstraintKindFinder::visitBinary(KivQelExpression& e) {
  const KivQelOperator* op = operatorOf(e);
  bool logical = op == &KivQelOpAnd || op == &KivQelOpAggAnd || op == &KivQelOpOr || op == &KivQelOpAggOr;
  kind = logical ? 4 : 2;
}

void ConstraintKindFinder::visitAggregate(KivQelExpression& e) {
  // Other aggregates leave kind as it was.
  if (isOperator(e, KivQelOpForall)) kind = 3;
}

void ConstraintKindFinder::visitRangeCt(KivQelExpression&) { kind = 1; }

NameFinder::~NameFinder() = default;
void NameFinder::visitLocation(KivQelExpression& e) { name = e.getName(); }
void NameFinder::visitArraySlot(KivQelExpression& e) {
  // With followSlots_ set, a[i][j] is followed through its first operands down to a, and the
  // indexes are ignored. Without it, a slot yields no name.
  if (followSlots_) e.getFirstOperand()->accept(*this);
}

ConstraintNameFinder::~ConstraintNameFinder() = default;

// Works on a fresh finder, so no name or forall state carries over from an earlier search.
const char* ConstraintNameFinder::find(KivQelExpression& e) {
  ConstraintNameFinder finder;
  e.accept(finder);
  return finder.name;
}

void ConstraintNameFinder::visitLabeled(KivQelExpression& e) {
  name = static_cast<KivQelLabeledExpression&>(e).getLabelName();
}

void ConstraintNameFinder::visitLocation(KivQelExpression& e) { name = e.getName(); }

void ConstraintNameFinder::visitArraySlot(KivQelExpression& e) {
  // A slot gives a name only inside a forall assignment, where it is the name of the array being
  // indexed.
  if (inForall_) e.getFirstOperand()->accept(*this);
}

void ConstraintNameFinder::visitAggregate(KivQelExpression& e) {
  if (isOperator(e, KivQelOpForall) && e.hasOperand(1)) e.getSecondOperand()->accept(*this);
}

void ConstraintNameFinder::visitForallAssign(KivQelExpression& e) {
  // The old value is put back afterwards, so an expression visited after a nested forall
  // assignment is treated according to its own surroundings.
  const bool outer = inForall_;
  inForall_ = true;
  if (e.hasOperand(2)) e.getThirdOperand()->accept(*this);
  inForall_ = outer;
}

void ConstraintNameFinder::visitNary(KivQelExpression& e) {
  auto& nary = static_cast<KivQelNaryExpression&>(e);
  auto* items = nary.getOperandCount() > 0 ? static_cast<KivQelCompositeNode*>(nary.getChild(0)) : nullptr;
  // Stops at the first operand that yields a name. Null entries are skipped before getNaryOperand,
  // which would unwrap them unchecked.
  for (KivInt i = 0; name == nullptr && items != nullptr && i < items->getChildCount(); ++i)
    if (items->child(i) != nullptr) nary.getNaryOperand(i)->accept(*this);
}

MultiObjectiveFunctionFinder::~MultiObjectiveFunctionFinder() = default;
void MultiObjectiveFunctionFinder::visitFunctionCall(KivQelExpression& e) {
  const KivQelFunction* f = static_cast<KivQelFunctionCallExpression&>(e).getFunction();
  // found is set but not cleared here, and the arguments of the call are not searched.
  if (std::strcmp(f->getName(), "staticLex") == 0) found = true;
}

ExpandableGoalFinder::~ExpandableGoalFinder() = default;

void ExpandableGoalFinder::visitAggregate(KivQelExpression&) { result = true; }

// Evaluates the expression in postfix order with one flag per operand, true if it holds an
// aggregate that can be expanded. Only products with exactly one such side pass: 2 * sum gives
// false and true, hence true, while sum * sum gives true twice and ends the search with false.
void ExpandableGoalFinder::visitBinary(KivQelExpression& e) {
  std::vector<bool> stack;
  KivQelPolishExpressionWalker walker;
  walker.start(&e);
  while (walker.next()) {
    if (!walker.isAtExpression()) {
      // Reset for each operand, because visits that find nothing leave result untouched and the
      // value of the previous operand would show through.
      result = false;
      walker.getOperand()->accept(*this);
      stack.push_back(result);
      continue;
    }
    // The right operand was pushed last, so it comes off first.
    bool right = stack.back();
    stack.pop_back();
    bool left = stack.back();
    stack.pop_back();
    if (!isOperator(*walker.getExpression(), KivQelOpTimes) || left == right) {
      result = false;
      return;
    }
    stack.push_back(true);
  }
  result = !stack.empty() && stack.back();
}

namespace {
// What an operand of a simple goal's sum is: a binary expression, a parenthesis, or something else.
enum { SimpleGoalOther, SimpleGoalBinary, SimpleGoalParenthesis };
// Overrides visitParenthesis so that a parenthesis is reported as such and not passed through to
// its content.
struct SimpleGoalShape : KivQelNopExpressionVisitor {
  int shape = SimpleGoalOther;
  void visitBinary(KivQelExpression&) override { shape = SimpleGoalBinary; }
  void visitParenthesis(KivQelExpression&) override { shape = SimpleGoalParenthesis; }
};
int simpleGoalShapeOf(KivQelExpression* e) {
  if (e == nullptr) return SimpleGoalOther;
  SimpleGoalShape shape;
  e->accept(shape);
  return shape.shape;
}
}  // namespace

SimpleGoalFinder::~SimpleGoalFinder() = default;

void SimpleGoalFinder::visitLiteral(KivQelExpression& e) {
  // A term without a name is a bare constant. A decision expression, in visitLocation, is the
  // reverse: a name without a coefficient.
  positive.push_back({true, static_cast<KivQelLiteralExpression&>(e).getText(), nullptr});
}

void SimpleGoalFinder::visitLocation(KivQelExpression& e) {
  // Names that are not decision expressions add no term.
  if (isDecisionExpression_(context_, e.getName())) positive.push_back({false, "", e.getName()});
}

// The lists are swapped around the visit, so whatever the operand adds as positive ends up
// negative and the other way round. For -x, x lands in negative.
void SimpleGoalFinder::visitUnary(KivQelExpression& e) {
  if (!isOperator(e, KivQelOpNegate)) return;
  positive.swap(negative);
  e.getFirstOperand()->accept(*this);
  positive.swap(negative);
}

void SimpleGoalFinder::visitAggregate(KivQelExpression&) {}
void SimpleGoalFinder::visitFunctionCall(KivQelExpression&) { simple = false; }
void SimpleGoalFinder::visitConditional(KivQelExpression&) { simple = false; }

// Computes the positive and negative terms of a binary expression from those of its operands. For
// 3 * x - y, the product gives the positive term 3 x, and the subtraction then puts y among the
// negative ones. The members positive and negative serve as scratch space for each operand and
// hold the final lists at the end.
void SimpleGoalFinder::visitBinary(KivQelExpression& e) {
  // Sums and differences drop bare constants, so x + 5 keeps only x.
  auto named = [](Terms t) {
    Terms kept;
    for (Term& term : t)
      if (term.name != nullptr) kept.push_back(term);
    return kept;
  };
  auto join = [](Terms a, const Terms& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The product of two lists: one coefficient times one name, nothing for an empty list.
  auto product = [this](const Terms& a, const Terms& b, Terms& out) {
    if (a.empty() || b.empty()) return;
    if (a.size() == 1 && b.size() == 1) {
      const Term& x = a[0];
      const Term& y = b[0];
      if (x.hasCoefficient && x.name == nullptr && y.name != nullptr && !y.hasCoefficient) {
        out.push_back({true, x.coefficient, y.name});
        return;
      }
      if (y.hasCoefficient && y.name == nullptr && x.name != nullptr && !x.hasCoefficient) {
        out.push_back({true, y.coefficient, x.name});
        return;
      }
    }
    // Reached for two constants, two names, a name that already has a coefficient, or a list of
    // several terms, as in 2 * (x + y).
    simple = false;
  };
  // Operands that are sums, differences or products, in parentheses or not, are walked by this loop
  // rather than by a nested visit, so that a deeply parenthesised objective takes no stack.
  struct Step {
    KivQelExpression* binary;
    int operand;
  };
  std::vector<Step> pending{{&e, 0}};
  std::vector<Terms> stack;
  while (!pending.empty()) {
    Step& top = pending.back();
    if (top.operand < 2) {
      // The step is advanced before anything is pushed, because push_back may move the vector and
      // leave top dangling.
      const int operand = top.operand++;
      KivQelExpression* inner = top.binary->hasOperand(operand) ? top.binary->getOperand(operand) : nullptr;
      int shape = simpleGoalShapeOf(inner);
      while (shape == SimpleGoalParenthesis) {
        inner = inner->getFirstOperand();
        shape = simpleGoalShapeOf(inner);
      }
      if (shape == SimpleGoalBinary) {
        pending.push_back({inner, 0});
        continue;
      }
      // Cleared for each operand, as the simple visits append to these lists and would otherwise
      // add to the terms of the operand before.
      positive.clear();
      negative.clear();
      if (inner != nullptr) inner->accept(*this);
      stack.push_back(positive);
      stack.push_back(negative);
      continue;
    }
    // Copied out before pop_back ends the life of the step that top refers to.
    KivQelExpression* binary = top.binary;
    pending.pop_back();
    // Each operand pushed its positive list and then its negative one, so they come off in
    // reverse: right negative, right positive, left negative, left positive.
    Terms rn = stack.back();
    stack.pop_back();
    Terms rp = stack.back();
    stack.pop_back();
    Terms ln = stack.back();
    stack.pop_back();
    Terms lp = stack.back();
    stack.pop_back();
    Terms p;
    Terms n;
    const KivQelOperator* op = operatorOf(*binary);
    if (op == &KivQelOpPlus) {
      p = join(named(lp), named(rp));
      n = join(named(ln), named(rn));
    } else if (op == &KivQelOpMinus) {
      // Subtracting turns the signs of the right side around: its negative terms join the positive
      // list and its positive terms the negative one.
      p = join(named(lp), named(rn));
      n = join(named(ln), named(rp));
    } else if (op == &KivQelOpTimes) {
      // Equal signs multiply to a positive term and unequal signs to a negative one.
      product(lp, rp, p);
      product(ln, rn, p);
      product(lp, rn, n);
      product(ln, rp, n);
    } else {
      simple = false;
    }
    stack.push_back(p);
    stack.push_back(n);
  }
  // The result goes into the members because visitUnary and run read it there.
  negative = stack.back();
  stack.pop_back();
  positive = stack.back();
}

// A name may occur only once across both lists, so x + x and x - x are not simple. Names are
// compared by content, not by pointer. simple is never set back to true here, so a finder serves
// one objective.
bool SimpleGoalFinder::run(KivQelExpression& objective) {
  objective.accept(*this);
  std::vector<const char*> seen;
  for (const Terms* list : {&positive, &negative}) {
    for (const Term& t : *list) {
      if (t.name == nullptr) continue;
      for (const char* s : seen)
        if (std::strcmp(s, t.name) == 0) simple = false;
      seen.push_back(t.name);
    }
  }
  return simple;
}

VariableIndexerSizeFinder::~VariableIndexerSizeFinder() = default;

// Visits up to four operands and skips those that are absent, so it suits expressions with
// optional parts.
void VariableIndexerSizeFinder::visitOperands(KivQelExpression& e) {
  for (KivInt i = 0; i < 4; ++i)
    if (e.hasOperand(i)) e.getOperand(i)->accept(*this);
}

void VariableIndexerSizeFinder::visitBinary(KivQelExpression& e) {
  KivQelPolishExpressionWalker walker;
  walker.start(&e);
  while (walker.next())
    if (!walker.isAtExpression()) walker.getOperand()->accept(*this);
}

void VariableIndexerSizeFinder::visitUnary(KivQelExpression& e) { e.getFirstOperand()->accept(*this); }
void VariableIndexerSizeFinder::visitLocation(KivQelExpression& e) {
  // One name outside the root scope is enough, and later names never clear the flag.
  if (!checker_.isRootScopeName(e.getName())) usesLocalNames = true;
}
// Only the second operand is looked at, not the first.
void VariableIndexerSizeFinder::visitTupleLocation(KivQelExpression& e) { e.getSecondOperand()->accept(*this); }
void VariableIndexerSizeFinder::visitRange(KivQelExpression& e) { visitOperands(e); }
void VariableIndexerSizeFinder::visitArraySlot(KivQelExpression& e) { visitOperands(e); }
// Counts as using local names without its parts being visited.
void VariableIndexerSizeFinder::visitSetComprehension(KivQelExpression&) { usesLocalNames = true; }
void VariableIndexerSizeFinder::visitSetExtension(KivQelExpression& e) {
  for (KivQelExpression* item : KivQelListExpressions(KivQelChildOrNull(e, 0))) item->accept(*this);
}
void VariableIndexerSizeFinder::visitFunctionCall(KivQelExpression& e) {
  if (e.hasThirdOperand()) e.getThirdOperand()->accept(*this);
  auto& call = static_cast<KivQelFunctionCallExpression&>(e);
  for (KivInt i = 0; i < call.getArgumentCount(); ++i) call.getArgument(i)->accept(*this);
}
void VariableIndexerSizeFinder::visitConditional(KivQelExpression& e) { visitOperands(e); }

ReplaceTypeVisitor::~ReplaceTypeVisitor() = default;

// Each subexpression gets a visitor of its own, since the type to apply changes on the way down,
// for example from a set type to its item type. The types are handed on as borrowed pointers and
// must outlive the expressions that receive them.
void ReplaceTypeVisitor::with(const KivQelType* target, KivQelExpression* e) {
  ReplaceTypeVisitor inner(target);
  e->accept(inner);
}

// Passes the target to the operands but leaves the type of the binary expressions themselves
// alone.
void ReplaceTypeVisitor::visitBinary(KivQelExpression& e) {
  KivQelPolishExpressionWalker walker;
  walker.start(&e);
  while (walker.next())
    if (!walker.isAtExpression()) with(target_, walker.getOperand());
}

void ReplaceTypeVisitor::visitUnary(KivQelExpression& e) { with(target_, e.getFirstOperand()); }
void ReplaceTypeVisitor::visitLiteral(KivQelExpression&) {}
void ReplaceTypeVisitor::visitLocation(KivQelExpression&) {}
void ReplaceTypeVisitor::visitTupleLocation(KivQelExpression&) {}
void ReplaceTypeVisitor::visitRange(KivQelExpression&) {}
void ReplaceTypeVisitor::visitArraySlot(KivQelExpression&) {}
void ReplaceTypeVisitor::visitAll(KivQelExpression&) {}
void ReplaceTypeVisitor::visitFunctionCall(KivQelExpression&) {}
void ReplaceTypeVisitor::visitForallAssign(KivQelExpression&) {}
void ReplaceTypeVisitor::visitError(KivQelExpression&) {}

void ReplaceTypeVisitor::visitAggregate(KivQelExpression& e) {
  const KivQelOperator* op = operatorOf(e);
  if (op != &KivQelOpUnion && op != &KivQelOpInter) return;
  e.replaceType(target_);
  with(target_, e.getSecondOperand());
}

void ReplaceTypeVisitor::visitNary(KivQelExpression& e) {
  auto& nary = static_cast<KivQelNaryExpression&>(e);
  for (KivInt i = 0; i < nary.getOperandCount(); ++i) with(target_, nary.getNaryOperand(i));
}

// The first operand is the condition and keeps its type. Only the branches receive the target.
void ReplaceTypeVisitor::visitConditional(KivQelExpression& e) {
  with(target_, e.getSecondOperand());
  if (e.hasThirdOperand()) with(target_, e.getThirdOperand());
}

void ReplaceTypeVisitor::visitSetComprehension(KivQelExpression& e) {
  if (!target_->isSet()) return;
  const KivQelType* item = target_->asSet()->getItemType();
  // Only sets of tuples need the change. For other items the comprehension keeps its type and is
  // not searched further.
  if (!item->isTuple()) return;
  e.replaceType(target_);
  with(item, e.getSecondOperand());
}

void ReplaceTypeVisitor::visitSetExtension(KivQelExpression& e) {
  if (!target_->isSet()) return;
  e.replaceType(target_);
  for (KivQelExpression* item : KivQelListExpressions(KivQelChildOrNull(e, 0)))
    with(target_->asSet()->getItemType(), item);
}

void ReplaceTypeVisitor::visitArrayExtension(KivQelExpression& e) {
  if (!target_->isArray()) return;
  const KivQelType* item = target_->asArray()->getItemType();
  if (item->isTuple()) {
    e.replaceType(target_);
  } else if (!item->isSet() && !item->isArray()) {
    return;
  }
  for (KivQelExpression* i : KivQelListExpressions(KivQelChildOrNull(e, 0))) with(item, i);
}

void ReplaceTypeVisitor::visitTuple(KivQelExpression& e) {
  if (!target_->isTuple()) return;
  const KivQelTupleType* p = target_->asTuple();
  std::vector<KivQelExpression*> items = KivQelListExpressions(KivQelChildOrNull(e, 0));
  // A tuple may be written with just its key. If the type has three components and a key tuple of
  // one, an expression with one item is matched against the key tuple. When neither count fits,
  // the expression is left unchanged.
  if (static_cast<KivInt>(items.size()) != p->getComponentCount() && p->getKeyTuple() != nullptr) p = p->getKeyTuple();
  if (static_cast<KivInt>(items.size()) != p->getComponentCount()) return;
  e.replaceType(p);
  for (std::size_t i = 0; i < items.size(); ++i) with(p->getComponentType(static_cast<KivInt>(i)), items[i]);
}

void ReplaceTypeVisitor::visitArrayComprehension(KivQelExpression& e) {
  if (!target_->isArray()) return;
  const KivQelArrayType* a = target_->asArray();
  const KivQelType* index = a->getIndexerType()->getIndexType();
  // The index type can be null, so it is tested before isTuple is asked.
  if (index != nullptr && index->isTuple()) {
    e.replaceType(target_);
    with(index, e.getFirstOperand());
  }
  const KivQelType* item = a->getItemType();
  if (item->isTuple()) {
    e.replaceType(target_);
  } else if (item->isSet() || item->isArray()) {
    e.replaceType(item);
    with(item, e.getThirdOperand());
  }
}
