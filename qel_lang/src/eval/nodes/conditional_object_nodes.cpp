/*
 * Chooses between two branch nodes by the value of a condition node, for symbols, tuples and sets.
 * Constructors refuse missing operands and register the new node as a dependent of the condition
 * and both branches. Symbol, tuple, symbol set and tuple set conditionals pass on the selected
 * branch's own object through selected(), with null standing for an unbound result. Integer and
 * float set conditionals instead take ownership of a copy of the chosen collection.
 */
#include "conditional_object_nodes.h"

#include "kiv/data_collection.h"
#include "kiv/exception.h"

// The conditionals over symbols, tuples, symbol sets and tuple sets have no run-time type of their
// own: they answer as their value class (its token, index and class name).

template <class Base, class Branch>
KivEvalConditionalExpr<Base, Branch>::KivEvalConditionalExpr(KivAdvModelEvaluatorI* evaluator,
                                                             KivEvalIntExprI* condition, Branch* thenNode,
                                                             Branch* elseNode, KivExtractableI* source)
    : Base(evaluator, source), condition_(condition), then_(thenNode), else_(elseNode) {
  // The operands are dereferenced just below, so a null one must be refused first.
  if (condition == nullptr || thenNode == nullptr || elseNode == nullptr || source == nullptr)
    throw KivWrongUsage("KivEvalConditionalExpr::KivEvalConditionalExpr");
  // Both branches are registered, not just the selected one, because the selection can change with
  // the condition.
  condition_->addDependent(this);
  then_->addDependent(this);
  else_->addDependent(this);
}

template <class Base, class Branch>
Branch* KivEvalConditionalExpr<Base, Branch>::selected() {
  if (!condition_->isBound()) return nullptr;
  // A bound condition has a single value, so reading the lower bound is enough: 1 picks then_,
  // while 0 or 2 picks else_.
  return condition_->getIntMin() == 1 ? then_ : else_;
}

template <class Base, class Branch>
bool KivEvalConditionalExpr<Base, Branch>::isBound() {
  if (!condition_->isBound()) return false;
  // Chosen at compile time, so the set bases need no value_ member and the value bases no
  // getCollection().
  if constexpr (std::is_same_v<Base, KivEvalAnyExprI> || std::is_same_v<Base, KivEvalTupleExprI>) {
    // value_ is read directly on the next line, so it has to be brought up to date first.
    this->refresh();
    return this->value_ != nullptr;
  } else {
    return this->getCollection() != nullptr;
  }
}

// The value object is compared by identity, without a refresh.
template <class Base, class Branch>
void KivEvalConditionalExpr<Base, Branch>::setValueInternal(void* value) {
  // While value_ is null, every non-null imposed value aborts the evaluation.
  if (value != this->value_) this->evaluator_->abortEvaluation();
}

namespace {

// The branch's value object once it answers bound.
void* branchValue(KivEvalAnyExprI* branch) {
  // Null covers both an unbound condition, for which selected() gives no branch, and an unbound
  // branch. getValue() is called only after the branch has answered bound.
  return branch != nullptr && branch->isBound() ? branch->getValue() : nullptr;
}

}  // namespace

void KivEvalConditionalSymbolExprI::computeValue() { value_ = branchValue(selected()); }

void KivEvalConditionalTupleExprI::computeValue() { value_ = branchValue(selected()); }

template <class Root>
bool KivEvalConditionalSetExpr<Root>::isCollectionBound() {
  // Stricter than computeCollection(), which asks only the selected branch: with one branch
  // unknown this is false whatever the condition says.
  return this->then_->isCollectionBound() && this->else_->isCollectionBound();
}

template <class Root>
void KivEvalConditionalSetExpr<Root>::computeCollection() {
  Root* branch = this->selected();
  // Assigned on both paths, so an unbound condition clears the collection borrowed from an earlier
  // selection.
  this->current_ = branch != nullptr ? branch->getCollection() : nullptr;
}

bool KivEvalConditionalSymbolSetExprI::isBound() { return condition_->isBound() && isCollectionBound(); }

// The template bodies live in this source file, so each base and branch pair used elsewhere needs
// an explicit instantiation here.
template class KivEvalConditionalExpr<KivEvalAnyExprI, KivEvalAnyExprI>;
template class KivEvalConditionalExpr<KivEvalTupleExprI, KivEvalTupleExprI>;
template class KivEvalConditionalExpr<KivEvalSymbolCollectionExprI, KivEvalSymbolCollectionExprI>;
template class KivEvalConditionalExpr<KivEvalTupleSetExprI, KivEvalTupleSetExprI>;
template class KivEvalConditionalSetExpr<KivEvalSymbolCollectionExprI>;
template class KivEvalConditionalSetExpr<KivEvalTupleSetExprI>;

// ---- integer and float set conditionals ------------------------------------------------------------

KIV_RTTI_DEFINE(KivEvalConditionalIntSetExprI, KivEvalIntCollectionExprI)
KIV_RTTI_DEFINE(KivEvalConditionalNumSetExprI, KivEvalFloatCollectionExprI)

template <class Root>
KivEvalConditionalCopiedSet<Root>::KivEvalConditionalCopiedSet(KivAdvModelEvaluatorI* evaluator,
                                                               KivEvalIntExprI* condition, Root* thenNode,
                                                               Root* elseNode, KivExtractableI* source)
    : Root(evaluator, source), condition_(condition), then_(thenNode), else_(elseNode) {
  if (condition == nullptr || thenNode == nullptr || elseNode == nullptr || source == nullptr)
    throw KivWrongUsage("KivEvalConditionalExpr::KivEvalConditionalExpr");
  condition_->addDependent(this);
  then_->addDependent(this);
  else_->addDependent(this);
}

template <class Root>
bool KivEvalConditionalCopiedSet<Root>::isCollectionBound() {
  return then_->isCollectionBound() && else_->isCollectionBound();
}

template <class Root>
bool KivEvalConditionalCopiedSet<Root>::isBound() {
  return condition_->isBound() && isCollectionBound();
}

template <class Root>
void KivEvalConditionalCopiedSet<Root>::computeCollection() {
  if (!condition_->isBound()) return;
  // With condition 1, an unbound then-set and an else-set {4, 5}, the result is a copy of {4, 5}.
  // With condition 0 the then-set is not even asked.
  Root* branch = condition_->getIntMin() == 1 && then_->isCollectionBound() ? then_ : else_;
  // The else-set may have been taken as a fallback without a check, so the chosen branch is tested
  // before its collection is fetched.
  auto* collection = branch->isCollectionBound() ? branch->getCollection() : nullptr;
  if (collection == nullptr) return;
  using Collection = std::remove_pointer_t<decltype(collection)>;
  // The copy is made in the source collection's own environment and handed to the node. The cast
  // restores the concrete collection type deduced above, which lets one body serve both integer
  // and float sets.
  this->own(static_cast<Collection*>(collection->makeCopy(collection->getEnv())));
}

template <class Root>
void KivEvalConditionalCopiedSet<Root>::refuseNarrowing() const {
  // Both paths throw, as the noreturn declaration requires; only the message depends on the root.
  if constexpr (std::is_same_v<Root, KivEvalIntCollectionExprI>)
    throw KivWrongUsage("Can not call KivEvalConditionalIntSetExprI::setRangeInternal");
  else
    throw KivWrongUsage("can not call KivEvalConditionalNumSetExprI::setRangeInternal");
}

template class KivEvalConditionalCopiedSet<KivEvalIntCollectionExprI>;
template class KivEvalConditionalCopiedSet<KivEvalFloatCollectionExprI>;
