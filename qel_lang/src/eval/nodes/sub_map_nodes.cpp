#include "sub_map_nodes.h"

#include "kiv/exception.h"
#include "kiv/map.h"
#include "kiv/map_index.h"
#include "kiv/sub_map_expr.h"

KIV_RTTI_DEFINE(KivEvalIntSubMapExprI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalIntSubMapRootI, KivEvalIntSubMapExprI)
KIV_RTTI_DEFINE(KivEvalIntSubMapSubI, KivEvalIntSubMapExprI)
KIV_RTTI_DEFINE(KivEvalIntSubMapRootLastDimI, KivEvalIntSubMapRootI)
KIV_RTTI_DEFINE(KivEvalIntSubMapSubLastDimI, KivEvalIntSubMapSubI)
KIV_RTTI_DEFINE(KivEvalSymbolSubMapExprI, KivEvalAnyExprI)
KIV_RTTI_DEFINE(KivEvalSymbolSubMapRootI, KivEvalSymbolSubMapExprI)
KIV_RTTI_DEFINE(KivEvalSymbolSubMapSubI, KivEvalSymbolSubMapExprI)
KIV_RTTI_DEFINE(KivEvalSymbolSubMapRootLastDimI, KivEvalSymbolSubMapRootI)
KIV_RTTI_DEFINE(KivEvalSymbolSubMapSubLastDimI, KivEvalSymbolSubMapSubI)

template <class Base>
KivEvalSubMapNode<Base>::KivEvalSubMapNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                           KivMapExtractIndexI* key, KivEvalIndexExprI* index, KivMapI* map,
                                           KivEvalSubMapNode* parent, bool lastDimension)
    : Base(evaluator, source),
      key_(key),
      index_(index),
      map_(map),
      parent_(parent),
      lastDimension_(lastDimension ? 1 : 0) {
  if (index_ != nullptr) index_->addDependent(this);
  if (parent_ != nullptr) parent_->addDependent(this);
}

template <class Base>
bool KivEvalSubMapNode<Base>::indicesBound() {
  if (index_ != nullptr && !index_->isBound()) return false;
  return parent_ == nullptr || parent_->indicesBound();
}

template <class Base>
KivMapI* KivEvalSubMapNode<Base>::getMap() {
  if (parent_ == nullptr) return map_;
  return static_cast<KivMapI*>(parent_->getSubMap().getPointer());
}

template <class Base>
const KivQelObject& KivEvalSubMapNode<Base>::getSubMap() {
  KivInt now = this->evaluator_->getStamp();
  if (sliceStamp_ != now) {
    KivMapI* map = getMap();
    if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getAtAbsoluteIndex");
    KivInt position = key_->evalAbsoluteIndex(this->evaluator_, map);
    slice_ = map->getAtAbsoluteIndex(position);
    sliceStamp_ = now;
  }
  return slice_;
}

template class KivEvalSubMapNode<KivEvalRangeNode<KivInt>>;
template class KivEvalSubMapNode<KivEvalAnyExprI>;

// ---- maps of integers ---------------------------------------------------------------------------

KivInt KivEvalIntSubMapExprI::getSubstitutionAsInt() {
  if (!isLastDimension()) throw KivWrongUsage("Cannot get substitution of an other than the last dimension");
  KivMapI* map = getMap();
  return static_cast<KivInt>(map->getAtAbsoluteIndex(key_->evalAbsoluteIndex(evaluator_, map)).toNum());
}

void KivEvalIntSubMapExprI::computeRange() {
  if (isLastDimension() && indicesBound()) {
    auto v = static_cast<KivInt>(getSubMap().toNum());
    store(v, v);
    return;
  }
  store(-KivEvalIntMax, KivEvalIntMax);
}

void KivEvalIntSubMapExprI::setRangeInternal(KivInt lo, KivInt hi) {
  if (!isLastDimension() || !indicesBound()) {
    store(lo, hi);
    return;
  }
  auto v = static_cast<KivInt>(getSubMap().toNum());
  if (v < lo || v > hi) evaluator_->abortEvaluation();
  store(v, v);
}

// ---- maps of symbols ----------------------------------------------------------------------------

void KivEvalSymbolSubMapExprI::computeValue() {
  value_ = isLastDimension() && indicesBound() ? getSubMap().getPointer() : nullptr;
}
