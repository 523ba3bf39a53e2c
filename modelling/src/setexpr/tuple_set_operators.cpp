/*
 * Provides operators over tuple sets: cardinality, position, first and last, set algebra, access
 * by key and navigation to neighbours. The builder functions check their handles, then allocate a
 * node in the environment of the set, or of the left set when there are two. The nodes describe a
 * computation rather than perform it: integer ones pass eval() to the environment's default
 * evaluator, while those that yield a tuple or a set refuse a numeric eval(). KivOrdered()
 * combines two position nodes into a constraint.
 */
#include "kiv/tuple_set_operators.h"

#include <memory>
#include <ostream>

#include "kiv/adv_model_evaluator.h"
#include "kiv/collection_operators.h"
#include "kiv/comparison.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_set_const.h"

// Without a second operand the comma is left out as well: first(S) against union(A, B). Both forms
// end with a space.
void KivDisplayTupleOperator(std::ostream& os, const char* name, const KivExtractableI* a, const KivExtractableI* b) {
  KivSetDisplay out(os);
  out << name << "(" << a;
  if (b) out << ", " << b;
  out << ") ";
}

KIV_SET_EXPR_DEFINE(KivTupleCollectionCardI, KivIntExprI)
KivTupleCollectionCardI::~KivTupleCollectionCardI() = default;
void KivTupleCollectionCardI::display(std::ostream& os) const { KivSetDisplay(os) << "card( " << expr_ << ") "; }
// The algorithm argument is ignored: the value comes from the default evaluator, and a
// KivWrongUsage naming this class is thrown if there is no model evaluator.
KivNum KivTupleCollectionCardI::eval(KivAlgorithmI*) {
  return KivEvalIntByDefaultEvaluator(this, "KivTupleCollectionCardI");
}

KIV_SET_EXPR_DEFINE(KivTupleSetOrdI, KivIntExprI)
KivTupleSetOrdI::~KivTupleSetOrdI() = default;
void KivTupleSetOrdI::visitSubExtractables(KivExtractableVisitor* visitor) {
  // The right operand is visited before the left, the reverse of the display order below.
  KivSetExprOperands::visit(visitor, this, {right_, left_});
}
void KivTupleSetOrdI::display(std::ostream& os) const {
  if (KivSetExprOperands::apiDisplay(env_))
    KivSetDisplay(os) << "ord( " << left_ << ", " << right_ << ") ";
  else
    KivSetDisplay(os) << left_ << " ordtupleSet " << right_;
}
KivNum KivTupleSetOrdI::eval(KivAlgorithmI*) { return KivEvalIntByDefaultEvaluator(this, "KivTupleSetOrdI"); }

namespace {

template <class Node>
void displayNode(std::ostream& os, const char* name, const Node* node) {
  // The form is chosen at compile time by whether the node has getRight(). The discarded branch is
  // not instantiated, so unary nodes need no getLeft() or getRight() and binary ones no getExpr().
  if constexpr (requires { node->getRight(); })
    KivDisplayTupleOperator(os, name, node->getLeft(), node->getRight());
  else
    KivDisplayTupleOperator(os, name, node->getExpr());
}

}  // namespace

// Generates the members these operators have in common. The class name is turned into text for the
// error raised by eval(), and Name is the word shown by display(); Root is the kind of expression
// the node yields, a tuple or a set.
#define KIV_TUPLE_OPERATOR_DEFINE(Class, Root, Name)                \
  KIV_SET_EXPR_DEFINE(Class, Root)                                  \
  Class::~Class() = default;                                        \
  KivNum Class::eval(KivAlgorithmI*) { KivRefuseItemEval(#Class); } \
  void Class::display(std::ostream& os) const { displayNode(os, Name, this); }

KIV_TUPLE_OPERATOR_DEFINE(KivTupleCollectionFirstI, KivTupleExprI, "first")
KIV_TUPLE_OPERATOR_DEFINE(KivTupleCollectionLastI, KivTupleExprI, "last")
KIV_TUPLE_OPERATOR_DEFINE(KivTupleCollectionUnionI, KivTupleSetExprI, "union")
KIV_TUPLE_OPERATOR_DEFINE(KivTupleCollectionInterI, KivTupleSetExprI, "inter")
KIV_TUPLE_OPERATOR_DEFINE(KivTupleCollectionExcludeI, KivTupleSetExprI, "exclude")
KIV_TUPLE_OPERATOR_DEFINE(KivTupleCollectionSymExcludeI, KivTupleSetExprI, "symExclude")

#define KIV_TUPLE_ITEM_DEFINE(Class)        \
  KIV_SET_EXPR_DEFINE(Class, KivTupleExprI) \
  Class::~Class() = default;                \
  KivNum Class::eval(KivAlgorithmI*) { KivRefuseItemEval(#Class); }

KIV_TUPLE_ITEM_DEFINE(KivTupleSetExprItemI)
KIV_TUPLE_ITEM_DEFINE(KivTupleSetExprItemByKeyI)
KIV_TUPLE_ITEM_DEFINE(KivTupleSetExprOperatorI)

// ---- builders ------------------------------------------------------------------------------------

namespace {

// The downcast relies on Arg being a handle type for tuple sets; KivCheckedOperand() rejects an
// empty handle before the pointer is used.
template <class Node, class Arg>
Node* unaryOver(const Arg& set) {
  auto* s = static_cast<KivTupleSetExprI*>(KivCheckedOperand(set));
  return new (s->getEnv()) Node(s->getEnv(), s);
}

template <class Node>
Node* binaryOver(const KivTupleSetExprArg& l, const KivTupleSetExprArg& r) {
  // Both handles are checked before anything is allocated, so an empty right operand leaves no
  // half-built node behind.
  auto* left = static_cast<KivTupleSetExprI*>(KivCheckedOperand(l));
  auto* right = static_cast<KivTupleSetExprI*>(KivCheckedOperand(r));
  return new (left->getEnv()) Node(left->getEnv(), left, right);
}

KivTupleSetOrdI* ordOver(KivTupleSetExprI* set, KivTupleExprI* tuple) {
  return new (set->getEnv()) KivTupleSetOrdI(set->getEnv(), set, tuple);
}

// A constant over a copy of the set's current value, owning it; null when it cannot be computed.
KivTupleSetExprI* constantCopyOf(KivTupleSetExprI* set) {
  try {
    KivAdvModelEvaluatorI* evaluator = KivAdvModelEvaluatorI::DefaultOf(set->getEnv());
    if (!evaluator) return nullptr;
    // The copy stays in the unique_ptr until the constant exists, so it is freed if the allocation
    // or the constructor throws. release() comes afterwards, because from then on the constant
    // owns the value and a second owner would delete it twice.
    std::unique_ptr<KivDataCollectionI> value(evaluator->evaluateCollectionCopy(set));
    auto* constant = new (set->getEnv()) KivTupleSetConstI(set->getEnv(), static_cast<KivTupleSetI*>(value.get()), 1);
    value.release();
    return constant;
  } catch (...) {
    // Not computable now: the constraint is stated over the expression itself.
    return nullptr;
  }
}

}  // namespace

KivIntExprArg KivCard(const KivTupleSetExprArg& set) {
  // Tested ahead of unaryOver() so that the error names KivCard instead of giving the general
  // handle message.
  if (set.isEmpty()) throw KivWrongUsage("KivCard: using empty handle");
  return unaryOver<KivTupleCollectionCardI>(set);
}
KivTupleExprArg KivFirst(const KivTupleSetExprArg& set) { return unaryOver<KivTupleCollectionFirstI>(set); }
KivTupleExprArg KivLast(const KivTupleSetExprArg& set) { return unaryOver<KivTupleCollectionLastI>(set); }
KivTupleSetExprArg KivUnion(const KivTupleSetExprArg& l, const KivTupleSetExprArg& r) {
  return binaryOver<KivTupleCollectionUnionI>(l, r);
}
KivTupleSetExprArg KivInter(const KivTupleSetExprArg& l, const KivTupleSetExprArg& r) {
  return binaryOver<KivTupleCollectionInterI>(l, r);
}
KivTupleSetExprArg KivExclude(const KivTupleSetExprArg& l, const KivTupleSetExprArg& r) {
  return binaryOver<KivTupleCollectionExcludeI>(l, r);
}
KivTupleSetExprArg KivSymExclude(const KivTupleSetExprArg& l, const KivTupleSetExprArg& r) {
  return binaryOver<KivTupleCollectionSymExcludeI>(l, r);
}

KivIntExprArg KivOrd(const KivTupleSetExprArg& set, const KivTupleExprArg& tuple) {
  auto* s = static_cast<KivTupleSetExprI*>(KivCheckedOperand(set));
  auto* t = static_cast<KivTupleExprI*>(KivCheckedOperand(tuple));
  // Runs after both handles are known to be non-empty, as the comparison dereferences the two
  // operands.
  KivCheckSameEnv(s, t, "KivOrd: mixing envs");
  return ordOver(s, t);
}

KivTupleExprArg KivItem(const KivTupleSetExprArg& set, const KivTupleExprArg& key) {
  // These checks throw KivEmptyHandleException, unlike KivCheckedOperand(), which throws
  // KivWrongUsage; code that catches a specific type must allow for both.
  KivCheckHandle(set, "KivItem: Using empty set");
  KivCheckHandle(key, "KivItem: Using empty key");
  KivEnvI* env = set.getImpl()->getEnv();
  return new (env) KivTupleSetExprItemByKeyI(env, set.getImpl(), key.getImpl());
}

// Defines two overloads per name. The one without a count passes a null pointer, which lets
// KivMakeNavigation tell an omitted count from a given one. The two flags set direction and
// wrapping.
#define KIV_TUPLE_NAVIGATION_BUILDERS(Name, IsNext, Circular)                                                 \
  KivTupleExprArg Name(const KivTupleSetExprArg& set, const KivTupleExprArg& tuple) {                         \
    return KivMakeNavigation<KivTupleSetExprOperatorI>(#Name, set, tuple, nullptr, IsNext, Circular);         \
  }                                                                                                           \
  KivTupleExprArg Name(const KivTupleSetExprArg& set, const KivTupleExprArg& tuple, const KivIntExprArg& n) { \
    return KivMakeNavigation<KivTupleSetExprOperatorI>(#Name, set, tuple, &n, IsNext, Circular);              \
  }

// The C variants differ from the plain ones only in the circular flag; KivNextC, for example, is
// 1, 1 where KivNext is 1, 0.
KIV_TUPLE_NAVIGATION_BUILDERS(KivNext, 1, 0)
KIV_TUPLE_NAVIGATION_BUILDERS(KivNextC, 1, 1)
KIV_TUPLE_NAVIGATION_BUILDERS(KivPrevious, 0, 0)
KIV_TUPLE_NAVIGATION_BUILDERS(KivPreviousC, 0, 1)

KivConstraint KivOrdered(const KivTupleSetExprArg& set, const KivTupleExprArg& a, const KivTupleExprArg& b) {
  auto* s = static_cast<KivTupleSetExprI*>(KivCheckedOperand(set));
  auto* first = static_cast<KivTupleExprI*>(KivCheckedOperand(a));
  auto* second = static_cast<KivTupleExprI*>(KivCheckedOperand(b));
  // Uses a constant holding the set's present value when that can be computed, and the expression
  // itself otherwise. With the constant, the constraint keeps the order the set had at this
  // moment.
  KivTupleSetExprI* over = s;
  if (KivTupleSetExprI* constant = constantCopyOf(s)) over = constant;
  // Both positions are taken over the same set node, so they are comparable; the constraint then
  // requires the first tuple's position to be strictly smaller, which rules out equal positions.
  KivIntExprArg p = ordOver(over, first);
  KivIntExprArg q = ordOver(over, second);
  // The comparison returns a general constraint handle, so its implementation is cast to
  // KivConstraintI to build the returned handle.
  return KivConstraint(static_cast<KivConstraintI*>((p < q).getImpl()));
}
