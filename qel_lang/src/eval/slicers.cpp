/*
 * Turns the bound value of an expression node into cells of the tuple paths used as slice keys.
 * The scalar slicers pass through boundKey, which throws for an unbound node, and then write one
 * cell into path_. The tuple slicer instead looks up the row its tuple stands for and spreads that
 * row's cells over several paths.
 */
#include "kivqel/eval/slicers.h"

#include "kiv/adv_model_evaluator.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"

KIV_RTTI_DEFINE(KivEvalSlicerI, KivRtti)
KIV_RTTI_DEFINE(KivEvalIntSlicerI, KivEvalSlicerI)
KIV_RTTI_DEFINE(KivEvalNumSlicerI, KivEvalSlicerI)
KIV_RTTI_DEFINE(KivEvalAnySlicerI, KivEvalSlicerI)
KIV_RTTI_DEFINE(KivEvalSymbolSlicerI, KivEvalAnySlicerI)
KIV_RTTI_DEFINE(KivEvalTupleSlicerI, KivEvalAnySlicerI)

KivEvalSlicerI::~KivEvalSlicerI() = default;
KivEvalNodeSlicerI::~KivEvalNodeSlicerI() = default;
KivEvalIntSlicerI::~KivEvalIntSlicerI() = default;
KivEvalNumSlicerI::~KivEvalNumSlicerI() = default;
KivEvalAnySlicerI::~KivEvalAnySlicerI() = default;
KivEvalSymbolSlicerI::~KivEvalSymbolSlicerI() = default;
KivEvalTupleSlicerI::~KivEvalTupleSlicerI() = default;

namespace {

// The sliced node, refreshed and required bound.
KivEvalIndexExprI* boundKey(KivEvalExprI* node) {
  KivEvalIndexExprI* key = KivEvalAsIndex(node);
  // A node that has no index form is reported in the same way as an unbound one.
  if (key == nullptr || !key->isBound()) throw KivAdvModelEvaluator::UnboundSlicer(node->getSource());
  return key;
}

}  // namespace

void KivEvalNodeSlicerI::accept(KivEvalExprVisitor* visitor) { visitor->visit(node_); }

bool KivEvalNodeSlicerI::matches(const KivEvalExprI* node, const KivIntArray& positions) const {
  return node == node_ && path_ != nullptr && path_->hasPositions(positions);
}

void KivEvalNodeSlicerI::addDependent(KivEvalExprI* node) { node_->addDependent(node); }

void KivEvalIntSlicerI::setSliceKey() {
  auto* key = static_cast<KivEvalNumExprI*>(boundKey(node_));
  // A float key is truncated toward zero: 2.9 becomes 2 and -2.9 becomes -2.
  KivInt value = key->isInt() ? static_cast<KivEvalIntExprI*>(key)->getSubstitutionAsInt()
                              : static_cast<KivInt>(key->getSubstitutionAsNum());
  path_->setCell(KivTupleCell::makeInt(value));
}

void KivEvalNumSlicerI::setSliceKey() {
  auto* key = static_cast<KivEvalNumExprI*>(boundKey(node_));
  path_->setCell(KivTupleCell::makeNum(key->getSubstitutionAsNum()));
}

void KivEvalAnySlicerI::setSliceKey() {
  auto* key = static_cast<KivEvalAnyExprI*>(boundKey(node_));
  path_->setCell(KivTupleCell::makeAny(key->getValueOrNull()));
}

// Only the pointer to the keys array is kept, so the array must outlive the slicer.
KivEvalTupleSlicerI::KivEvalTupleSlicerI(KivEvalExprI* node, KivInt count, KivTuplePath* const* keys)
    : KivEvalAnySlicerI(nullptr, node), count_(count), keys_(keys) {}

void KivEvalTupleSlicerI::setSliceKey() {
  KivEvalAnyExprI* key = KivEvalAsAny(node_);
  if (key == nullptr) throw KivModelEvaluator::Unbound(node_->getSource());
  auto* tuple = static_cast<KivTupleI*>(key->getValue());
  // Without a collection there is no row to read cells from, so the tuple counts as unbound.
  if (tuple->getCollection() == nullptr) throw KivModelEvaluator::Unbound(node_->getSource());
  KivTupleCellArrayI* cells = tuple->getCollection()->getTupleCellsCached(tuple->getRow());
  KivInt n = cells->getSize() < count_ ? cells->getSize() : count_;
  // Stops at the shorter of the two: five cells with a count of 3 fill at most three paths. A null
  // entry marks a column that receives no key.
  for (KivInt i = 0; i < n; ++i)
    if (keys_[i] != nullptr) keys_[i]->setCell((*cells)[i]);
}

// A search by node and positions never selects a tuple slicer.
bool KivEvalTupleSlicerI::matches(const KivEvalExprI*, const KivIntArray&) const { return false; }
