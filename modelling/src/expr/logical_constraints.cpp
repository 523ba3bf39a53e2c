/*
 * Builds constraints out of other constraints: conjunctions, disjunctions, negations, implications
 * and if-then-else nodes. The user-facing handles and operators check their arguments, allocate a
 * node in the environment and pass list edits on to it. Both list classes share one base that
 * stores, shows, copies and evaluates members, while a macro supplies what differs between them.
 * Each edit through add or remove changes the list first and then announces a change record, which
 * replays the affected constraints to a receiver. The evaluations defined here return 1.0 for a
 * constraint that holds and 0.0 for one that does not.
 */
#include "kiv/logical_constraints.h"

#include <ostream>
#include <vector>

#include "expr/operand_display.h"
#include "expr/operator_chain.h"
#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/expr_node.h"
#include "kiv/extractable_visitor.h"

namespace {

using kiv_detail::displayFieldLabel;
using kiv_detail::displayHeading;

KivNum valueOf(KivExtractableI* member, KivAlgorithmI* algorithm) { return kiv_detail::evalOperand(member, algorithm); }

// Used by operator! and KivIfThen, which report an empty constraint as KivWrongUsage. The list
// handles go through memberOf instead, which throws KivEmptyHandleException, so swapping the two
// helpers changes what callers have to catch.
KivConstraintI* checkedConstraint(const KivConstraint& c) {
  if (c.isEmpty()) throw KivWrongUsage("Using empty handle");
  return c.getImpl();
}

}  // namespace

// ---- conjunctions and disjunctions -------------------------------------------------------------------

KivLogicalListConstraintI::~KivLogicalListConstraintI() { members_.clear(); }

// The change record works on arrays, so the single constraint is wrapped in a temporary one of
// size 1. The trailing 1 hands that array to the record, whose destructor ends it once the
// notification has returned.
void KivLogicalListConstraintI::add(KivConstraintI* constraint) {
  members_.add(constraint);
  announceAdd(KivConstraintArray(KivEnv(env_), 1, KivConstraint(constraint)), 1);
}

// An empty handle is an error, but an array of size 0 is a silent no-op that announces nothing.
// The 0 passed to announceAdd marks the array as the caller's, so the change record leaves it
// alive.
void KivLogicalListConstraintI::add(const KivConstraintArray& array) {
  if (array.isEmpty()) throw KivWrongUsage("Using empty handle");
  if (array.getSize() == 0) return;
  members_.addArray(array);
  announceAdd(array, 0);
}

// The temporary array needs no ownership flag here: announceRemove passes 1 to its record itself,
// so an array given to it is ended with the record. Do not hand it an array that must survive.
void KivLogicalListConstraintI::remove(KivConstraintI* constraint) {
  members_.remove(constraint);
  announceRemove(KivConstraintArray(KivEnv(env_), 1, KivConstraint(constraint)));
}

// Drops ended members in one sweep without a change record, unlike the overload below, which goes
// through remove and therefore announces.
void KivLogicalListConstraintI::endIfUsingMarked() { members_.removeEnded(); }

// The downcast relies on members being constraints, which holds because both add overloads accept
// nothing else.
void KivLogicalListConstraintI::endIfUsingMarked(KivExtractableI* member) {
  remove(static_cast<KivConstraintI*>(member));
}

// The visitor may stop the walk after a child through isDone, but endVisit still runs, so
// beginVisit and endVisit stay paired.
void KivLogicalListConstraintI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  for (const KivExtractableList::Node* n = members_.getFirst(); n != nullptr; n = n->next) {
    visitor->visitChild(this, n->member);
    if (visitor->isDone()) break;
  }
  visitor->endVisit(this);
}

// Verbose display gives each member its own operand between braces, nested lists included. Plain
// display joins members with the separator and flattens lists of the same class: an And holding a
// and an And of b and c reads "(a) && (b) && (c)". In both modes direct writes to os come before
// the first call on form, and all later text goes through form; the other form methods here keep
// that order too.
void KivLogicalListConstraintI::listForm(std::ostream& os, kiv_detail::DisplayForm& form, const char* word,
                                         const char* fallback, const char* separator) const {
  // With the word "KivAnd ", an unnamed list with id 12 is headed "KivAnd and12 : {", and one
  // named cap "KivAnd cap : {".
  if (env_->isVerboseDisplay()) {
    os << word;
    if (getName() != nullptr)
      os << getName();
    else
      os << fallback << id_;
    os << " : {\n";
    for (const KivExtractableList::Node* n = members_.getFirst(); n != nullptr; n = n->next) form.operand(n->member);
    form.text("}\n");
    return;
  }
  // Only the outermost list shows its name; a nested list that is flattened into it loses its own
  // in this output.
  if (getName() != nullptr) os << getName() << ": ";
  // Members of the same class are written in place of their list, however deep lists of lists
  // nest: the lists being written wait on a stack, each at its next member.
  std::vector<const KivExtractableList::Node*> lists{members_.getFirst()};
  // The separator goes before every written member but the first, not after each list. An empty
  // nested list therefore leaves no stray separator.
  bool first = true;
  while (!lists.empty()) {
    const KivExtractableList::Node* n = lists.back();
    if (n == nullptr) {
      lists.pop_back();
      continue;
    }
    // Must happen before the push below: the parent has to resume after this member, and once a
    // nested list is pushed, back() names that list instead.
    lists.back() = n->next;
    const KivExtractableI* m = n->member;
    // Compares with the runtime class of this list, so an Or inside an And is not flattened and
    // stays one parenthesised operand. The match is also what makes the cast to the list base
    // valid.
    if (m != nullptr && m->isType(getTypeInfo())) {
      lists.push_back(static_cast<const KivLogicalListConstraintI*>(m)->members_.getFirst());
      continue;
    }
    if (!first) form.text(separator);
    first = false;
    form.text("(");
    form.operand(m);
    form.text(")");
  }
}

// Members are copied in list order and go in through add, so the target announces each of them
// separately.
void KivLogicalListConstraintI::cloneMembersInto(KivEnvI* env, KivLogicalListConstraintI* target) const {
  KivCopyOperatorChainAhead(env, this);
  for (const KivExtractableList::Node* n = members_.getFirst(); n != nullptr; n = n->next)
    target->add(KivCopyOperand(env, static_cast<KivConstraintI*>(n->member)));
}

// ---- KivAndI, KivOrI -----------------------------------------------------------------------------

KivNum KivLogicalListConstraintI::evalUntil(KivAlgorithmI* algorithm, KivNum decisive) const {
  // Stops at the first member equal to the decisive value, leaving later ones unevaluated. With no
  // such member the result is the opposite, so an empty And gives 1.0 and an empty Or 0.0. The
  // comparison is exact and presumes members that yield 0.0 or 1.0.
  for (const KivExtractableList::Node* n = members_.getFirst(); n != nullptr; n = n->next)
    if (valueOf(n->member, algorithm) == decisive) return decisive;
  return 1.0 - decisive;
}

// Word and fallback of the modelling-layer display, separator of the plain display, the member
// value that decides the list's value, and the change records announcing additions and removals.
#define KIV_LOGICAL_LIST_DEFINE(Class, Word, Fallback, Separator, Decisive, AddChange, RemoveChange) \
  KIV_RTTI_DEFINE(Class, KivConstraintI)                                                             \
  KIV_EXTRACTABLE_HOOKS_DEFINE(Class)                                                                \
  Class::~Class() = default;                                                                         \
  KivExtractableI* Class::makeClone(KivEnvI* env) const { return cloneAs<Class>(env); }              \
  void Class::display(std::ostream& os) const { kiv_detail::displayExpressionTree(os, this); }       \
  void Class::form(std::ostream& os, kiv_detail::DisplayForm& form) const {                          \
    listForm(os, form, Word, Fallback, Separator);                                                   \
  }                                                                                                  \
  KivNum Class::eval(KivAlgorithmI* algorithm) { return evalUntil(algorithm, Decisive); }            \
  void Class::announceAdd(const KivConstraintArray& array, KivInt ownsArray) {                       \
    AddChange change(this, array, ownsArray);                                                        \
    notifyChange(&change);                                                                           \
  }                                                                                                  \
  void Class::announceRemove(const KivConstraintArray& array) {                                      \
    RemoveChange change(this, array, 1);                                                             \
    notifyChange(&change);                                                                           \
  }

// For member values 1, 0, 1 the And stops at the second and returns 0.0, while the Or stops at the
// first and returns 1.0.
KIV_LOGICAL_LIST_DEFINE(KivAndI, "KivAnd ", "and", " && ", 0.0, KivAddToAnd, KivRemoveFromAnd)
KIV_LOGICAL_LIST_DEFINE(KivOrI, "KivOr ", "or", " || ", 1.0, KivAddToOr, KivRemoveFromOr)

#undef KIV_LOGICAL_LIST_DEFINE

// ---- KivNotI -----------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNotI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNotI)

void KivNotI::display(std::ostream& os) const { kiv_detail::displayExpressionTree(os, this); }

void KivNotI::form(std::ostream& os, kiv_detail::DisplayForm& form) const {
  displayHeading(os, "KivNotI", this);
  displayFieldLabel(os, "constraint");
  form.operand(expr_.get());
  form.text("\n");
}

// Any nonzero value counts as true: 0.0 becomes 1.0, and both 1.0 and 2.5 become 0.0.
KivNum KivNotI::eval(KivAlgorithmI* algorithm) {
  return kiv_detail::evalOperand(expr_.get(), algorithm) == 0.0 ? 1.0 : 0.0;
}

// ---- KivIfThenI --------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIfThenI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIfThenI)

void KivIfThenI::display(std::ostream& os) const { kiv_detail::displayExpressionTree(os, this); }

void KivIfThenI::form(std::ostream& os, kiv_detail::DisplayForm& form) const {
  displayHeading(os, "KivIfThenI", this);
  displayFieldLabel(os, "left");
  form.operand(left_.get());
  form.text("\n  right ");
  form.operand(right_.get());
  form.text("\n");
}

// The right side is evaluated first, and when it holds the left is not evaluated at all. The
// result is 0.0 in one case only: left nonzero and right zero.
KivNum KivIfThenI::eval(KivAlgorithmI* algorithm) {
  if (kiv_detail::evalOperand(right_, algorithm) != 0.0) return 1.0;
  return kiv_detail::evalOperand(left_, algorithm) == 0.0 ? 1.0 : 0.0;
}

// ---- KivConditionalConstraintI -----------------------------------------------------------------------

KIV_RTTI_DEFINE(KivConditionalConstraintI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivConditionalConstraintI)

KivExtractableI* KivConditionalConstraintI::makeClone(KivEnvI* env) const {
  KivCopyOperatorChainAhead(env, this);
  KivConstraintI* elseCopy = KivCopyOperand(env, else_);
  KivConstraintI* thenCopy = KivCopyOperand(env, then_);
  // Held until the new node has its own reference, then lowered again without ending it (the
  // environment's copy table still names it).
  KivOperandRef<KivNumExprI> conditionCopy(KivCopyOperand(env, condition_.get()));
  KivExtractableI* node = new (env) KivConditionalConstraintI(env, conditionCopy, thenCopy, elseCopy);
  conditionCopy.letGo();
  return node;
}

void KivConditionalConstraintI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitChild(this, condition_);
  visitor->visitChild(this, then_);
  visitor->visitChild(this, else_);
  visitor->endVisit(this);
}

void KivConditionalConstraintI::display(std::ostream& os) const { kiv_detail::displayExpressionTree(os, this); }

// Reads "if (x) then (a) else (b)", the same in verbose and plain display, since the flag is not
// consulted here.
void KivConditionalConstraintI::form(std::ostream& os, kiv_detail::DisplayForm& form) const {
  os << "if (";
  form.operand(condition_.get());
  form.text(") then (");
  form.operand(then_);
  form.text(") else (");
  form.operand(else_);
  form.text(")");
}

// ---- handles and builders ----------------------------------------------------------------------------

namespace {

KivEnvI* logicalConstraintsCheckedEnv(const KivEnv& env) {
  if (env.isEmpty()) throw KivEmptyHandleException("Using empty KivEnv handle.");
  return env.getImpl();
}

// Guards the list handle itself, which may have no node behind it, before add or remove
// dereferences it.
template <class Impl>
Impl* checkedHolder(Impl* impl) {
  if (impl == nullptr) throw KivEmptyHandleException("Using empty handle.");
  return impl;
}

KivConstraintI* memberOf(const KivConstraint& c) {
  if (c.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  return c.getImpl();
}

}  // namespace

// The environment is checked before the allocation because the node is placed in it through new
// (e).
KivAnd::KivAnd(const KivEnv& env, const char* name) : KivConstraint() {
  KivEnvI* e = logicalConstraintsCheckedEnv(env);
  impl_ = new (e) KivAndI(e, name);
}

void KivAnd::add(const KivConstraint& constraint) const { checkedHolder(getImpl())->add(memberOf(constraint)); }

// The array is not checked here but in the node's add, so an empty array handle raises
// KivWrongUsage, whereas an empty single constraint raises KivEmptyHandleException.
void KivAnd::add(const KivConstraintArray& array) const { checkedHolder(getImpl())->add(array); }

void KivAnd::remove(const KivConstraint& constraint) const { checkedHolder(getImpl())->remove(memberOf(constraint)); }

KivOr::KivOr(const KivEnv& env, const char* name) : KivConstraint() {
  KivEnvI* e = logicalConstraintsCheckedEnv(env);
  impl_ = new (e) KivOrI(e, name);
}

void KivOr::add(const KivConstraint& constraint) const { checkedHolder(getImpl())->add(memberOf(constraint)); }

void KivOr::add(const KivConstraintArray& array) const { checkedHolder(getImpl())->add(array); }

void KivOr::remove(const KivConstraint& constraint) const { checkedHolder(getImpl())->remove(memberOf(constraint)); }

// Makes a new node each time and leaves both operands as they were, even if one is already a
// conjunction. So a && b && c becomes an And holding the And of a and b, followed by c; plain
// display hides that nesting. Being an overloaded operator, it does not short-circuit: both
// operands are built.
KivConstraint operator&&(const KivConstraint& a, const KivConstraint& b) {
  if (a.isEmpty()) throw KivWrongUsage("accessing 0 handle for constraint 1 of &&");
  if (b.isEmpty()) throw KivWrongUsage("accessing 0 handle for constraint 2 of &&");
  KivEnvI* env = a.getImpl()->getEnv();
  // Compared only after both empty checks, as getEnv needs a node behind each handle.
  if (env != b.getImpl()->getEnv()) throw KivWrongUsage("only constraints of the same env may be connected by &&");
  auto* conjunction = new (env) KivAndI(env);
  conjunction->add(a.getImpl());
  conjunction->add(b.getImpl());
  return KivConstraint(conjunction);
}

// Mirrors operator&&. In a && b || c the usual precedence applies, giving an Or whose first member
// is the And.
KivConstraint operator||(const KivConstraint& a, const KivConstraint& b) {
  if (a.isEmpty()) throw KivWrongUsage("accessing 0 handle for constraint 1 of ||");
  if (b.isEmpty()) throw KivWrongUsage("accessing 0 handle for constraint 2 of ||");
  KivEnvI* env = a.getImpl()->getEnv();
  if (env != b.getImpl()->getEnv()) throw KivWrongUsage("only constraints of the same model may be connected by ||");
  auto* disjunction = new (env) KivOrI(env);
  disjunction->add(a.getImpl());
  disjunction->add(b.getImpl());
  return KivConstraint(disjunction);
}

// The new node wraps the operand without simplifying, so a double negation yields two nested
// nodes.
KivConstraint operator!(const KivConstraint& c) {
  KivConstraintI* negated = checkedConstraint(c);
  KivEnvI* env = negated->getEnv();
  return KivConstraint(new (env) KivNotI(env, negated));
}

// The environment comes from the caller here, not from an operand as in the operators, and it is
// checked before the two constraints.
KivConstraint KivIfThen(const KivEnv& env, const KivConstraint& left, const KivConstraint& right, const char* name) {
  KivEnvI* e = logicalConstraintsCheckedEnv(env);
  KivConstraintI* l = checkedConstraint(left);
  KivConstraintI* r = checkedConstraint(right);
  return KivConstraint(new (e) KivIfThenI(e, l, r, name));
}

KivConstraint KivTrueConstraint(const KivEnv& env, const char* name) {
  KivEnvI* e = logicalConstraintsCheckedEnv(env);
  return KivConstraint(new (e) KivConstConstraintI(e, 1, name));
}

// ---- change records ----------------------------------------------------------------------------------

KivLogicalListChange::~KivLogicalListChange() {
  // The flag is 1 for the one-element arrays built by add and remove, and 0 for an array supplied
  // by the caller.
  if (ownsArray_ != 0) array_.end();
}

// The four records differ only in Step, the array method that passes the constraints to the
// receiver, with the changed list as context.
#define KIV_LOGICAL_LIST_CHANGE_DEFINE(Class, Step)                                        \
  KIV_RTTI_DEFINE(Class, KivChange)                                                        \
  KIV_CHANGE_HOOK_DEFINE(Class)                                                            \
  Class::~Class() = default;                                                               \
  void Class::forwardTo(KivEnvI*, KivExtractableI* context, KivChangeReceiver* receiver) { \
    array_.Step(receiver, context);                                                        \
  }

KIV_LOGICAL_LIST_CHANGE_DEFINE(KivAddToAnd, forEachAdd)
KIV_LOGICAL_LIST_CHANGE_DEFINE(KivAddToOr, forEachAdd)
KIV_LOGICAL_LIST_CHANGE_DEFINE(KivRemoveFromAnd, forEachRemove)
KIV_LOGICAL_LIST_CHANGE_DEFINE(KivRemoveFromOr, forEachRemove)

#undef KIV_LOGICAL_LIST_CHANGE_DEFINE
