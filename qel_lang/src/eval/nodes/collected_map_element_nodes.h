// The model evaluator's nodes of a collected array read at an index: map[index] over an "all" or an
// appended array of integer or float items.
#pragma once

#include <type_traits>

#include "../eval_nodes.h"
#include "kiv/collected_map.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/collected_map_iterators.h"
#include "kiv/exception.h"
#include "kiv/qel_object.h"
#include "kiv/scope_guard.h"
#include "kivqel/eval/model_evaluator.h"
#include "range_nodes.h"

// map[index] over a collected array: once the index is bound, the item whose key is the index
// value (a constant, or the range of the item expression's node, extracted on first use); the full
// range while the index is unbound. A key without item is KivInvalidExpression of kind 5 (invalid
// index). The index itself is never narrowed.
template <class Value, class Source>
class KivEvalCollectedMapElement : public KivEvalRangeNode<Value> {
public:
  KivEvalCollectedMapElement(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* index)
      : KivEvalRangeNode<Value>(evaluator, source), index_(index) {
    index_->addDependent(this);
  }

  void computeRange() override {
    if (!index_->isBound()) {
      this->store(-KivEvalRangeTraits<Value>::Full, KivEvalRangeTraits<Value>::Full);
      return;
    }
    Value lo, hi;
    selected(lo, hi);
    this->store(lo, hi);
  }

  void setRangeInternal(Value lo, Value hi) override {
    if (!index_->isBound()) {
      this->store(lo, hi);
      return;
    }
    Value vlo, vhi;
    KivEvalNumExprI* node = selected(vlo, vhi);
    if (node != nullptr) {
      node->setRange(static_cast<KivNum>(lo), static_cast<KivNum>(hi));
      selected(vlo, vhi);
    } else if (!(lo <= vlo && vhi <= hi)) {
      this->evaluator_->abortEvaluation();
    }
    this->store(vlo, vhi);
  }

  void normalize(KivEvalNormalizer* normalizer) override { index_->normalize(normalizer); }

  // An array of variables or expressions stands for the item the bound index selects.
  bool isDecisionExpr() const override {
    const KivNumCollectedMap::Type kind = static_cast<Source*>(this->source_)->getCollectedMap()->getType();
    return kind == KivNumCollectedMap::IntVars || kind == KivNumCollectedMap::NumVars;
  }

  KivExtractableI* getSubstitutionAsValue() override {
    if (!isDecisionExpr() || !index_->isBound()) return nullptr;
    return item();
  }

  void accept(KivEvalExprVisitor* visitor) override {
    visitor->visit(this);
    visitor->visitChild(this, index_);
  }

private:
  // The expression item at the bound index.
  KivExtractableI* item() {
    auto* element = static_cast<Source*>(this->source_);
    KivNumCollectedMapI* collected = element->getCollectedMap();
    const KivInt key = index_->getIntMin();
    KivNumCollectedMap::Iterator items(collected, this->evaluator_);
    KivAtScopeExit close([&items] { items.end(); });
    for (KivNumCollectedMapIteratorI* it = items.getImpl(); it->ok(); it->next())
      if (it->getKey() == key)
        return collected->getType() == KivNumCollectedMap::IntVars ? items.getIntVar() : items.getNumVar();
    throw KivInvalidExpression(this->source_, KivQelObject(key), KivQelObject(key), 5);
  }

  // The range of the item at the bound index; the item's node when the item is an expression.
  KivEvalNumExprI* selected(Value& lo, Value& hi) {
    auto* element = static_cast<Source*>(this->source_);
    KivNumCollectedMapI* collected = element->getCollectedMap();
    const KivInt key = index_->getIntMin();
    KivNumCollectedMap::Iterator items(collected, this->evaluator_);
    KivAtScopeExit close([&items] { items.end(); });
    for (KivNumCollectedMapIteratorI* it = items.getImpl(); it->ok(); it->next()) {
      if (it->getKey() != key) continue;
      switch (collected->getType()) {
        case KivNumCollectedMap::IntValues:
          lo = hi = static_cast<Value>(it->getIntValue());
          return nullptr;
        case KivNumCollectedMap::NumValues:
          lo = hi = static_cast<Value>(it->getNumValue());
          return nullptr;
        default:
          break;
      }
      KivExtractableI* item =
          collected->getType() == KivNumCollectedMap::IntVars ? items.getIntVar() : items.getNumVar();
      auto* ev = static_cast<KivQelModelEvaluatorI*>(this->evaluator_);
      ev->extractOne(item);
      KivEvalNumExprI* node = KivEvalAsNum(ev->getEvalExpr(item));
      if (node == nullptr) throw KivWrongUsage("KivEvalCollectedMapElement: item is not numeric");
      if (!node->hasDependent(this)) node->addDependent(this);
      if constexpr (std::is_same_v<Value, KivInt>) {
        auto* intNode = static_cast<KivEvalIntExprI*>(node);
        if (!node->isInt()) throw KivWrongUsage("KivEvalCollectedMapElement: item is not an integer");
        lo = intNode->getIntMin();
        hi = intNode->getIntMax();
      } else {
        lo = node->getMin();
        hi = node->getMax();
      }
      return node;
    }
    throw KivInvalidExpression(this->source_, KivQelObject(key), KivQelObject(key), 5);
  }

  KivEvalIntExprI* index_;
};

class KivEvalElementCollectedMapIntExprI : public KivEvalCollectedMapElement<KivInt, KivElementCollectedMapIntExprI> {
  KIV_RTTI_DECLARE(KivEvalElementCollectedMapIntExprI)
public:
  using KivEvalCollectedMapElement::KivEvalCollectedMapElement;
};

class KivEvalElementCollectedMapFloatExprI : public KivEvalCollectedMapElement<KivNum, KivElementCollectedMapNumExprI> {
  KIV_RTTI_DECLARE(KivEvalElementCollectedMapFloatExprI)
public:
  using KivEvalCollectedMapElement::KivEvalCollectedMapElement;
};
