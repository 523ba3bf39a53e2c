// Iterators over sets written by extension: they walk the items in the order written (a value
// written twice is met twice), compute each expression item with the evaluator when they reach it
// and, for integers and floats, skip the values outside the iterator's bounds. They make no
// collection and take no reference on the expression.
#pragma once

#include <limits>
#include <utility>

#include "kiv/adv_model_evaluator.h"
#include "kiv/data_iterator.h"
#include "kiv/set_by_extension.h"

// Whether the set's node is bound in the current evaluation (false when it has no node).
bool KivSetByExtensionBound(KivAdvModelEvaluatorI* evaluator, KivExtractableI* set);
// The value of item i: an expression item computed by the evaluator, a plain item of the iterator's
// kind ("ASSERT FAILED: Map Item is not an integer." / the float conversion's error / "ASSERT
// FAILED: Map Item is not a symbol.").
KivInt KivIntItemValue(KivAdvModelEvaluatorI* evaluator, const KivQelObjectArray& items, KivInt i);
KivNum KivNumItemValue(KivAdvModelEvaluatorI* evaluator, const KivQelObjectArray& items, KivInt i);
KivSymbolI* KivSymbolItemValue(KivAdvModelEvaluatorI* evaluator, KivEnvI* env, const KivQelObjectArray& items,
                               KivInt i);

struct KivIntItemKind {
  using Base = KivIntDataIterator;
  using Set = KivIntSetByExtensionExprI;
  using Value = KivInt;
  static constexpr KivInt Max = KivIntMax;
  static KivInt valueAt(KivAdvModelEvaluatorI* evaluator, const KivQelObjectArray& items, KivInt i) {
    return KivIntItemValue(evaluator, items, i);
  }
};
struct KivNumItemKind {
  using Base = KivNumDataIterator;
  using Set = KivNumSetByExtensionExprI;
  using Value = KivNum;
  static constexpr KivNum Max = std::numeric_limits<KivNum>::infinity();
  static KivNum valueAt(KivAdvModelEvaluatorI* evaluator, const KivQelObjectArray& items, KivInt i) {
    return KivNumItemValue(evaluator, items, i);
  }
};

// Integer and float sets by extension.
template <class Kind>
class KivNumericSetByExtensionIterator : public Kind::Base {
  using V = typename Kind::Value;

public:
  // The window starts on the no-bound values; ends with a quiet reset.
  KivNumericSetByExtensionIterator(KivGenAlloc* allocator, typename Kind::Set* expression,
                                   KivAdvModelEvaluatorI* evaluator);
  ~KivNumericSetByExtensionIterator() override = default;

  bool next() override {
    this->ok_ = 0;
    if (!bound()) return false;
    const KivQelObjectArray& items = expression_->getItems();
    const KivInt n = items.isEmpty() ? 0 : items.getSize();
    while (++this->position_ < n) {
      this->current_ = Kind::valueAt(evaluator_, items, this->position_);
      if (this->lb_ <= this->current_ && this->current_ <= this->ub_) {
        this->ok_ = 1;
        return true;
      }
    }
    return false;
  }
  void reset() override { reset(false); }
  void reset(bool quiet) {
    this->position_ = -1;
    try {
      this->ok_ = next() ? 1 : 0;
    } catch (const KivException&) {
      if (!quiet) throw;
    }
  }
  V getMin() const override { return itemRange().first; }
  V getMax() const override { return itemRange().second; }
  void setBounds(V l, V u) override { setBounds(l, u, false); }
  // Restricts the item range to [l, u] (errors of the item range always reach the caller), then a
  // reset with the quiet flag.
  void setBounds(V l, V u, bool quiet) {
    auto [lb, ub] = itemRange();
    this->lb_ = lb > l ? lb : l;
    this->ub_ = ub < u ? ub : u;
    this->current_ = this->lb_;
    this->ok_ = this->lb_ <= this->ub_ ? 1 : 0;
    reset(quiet);
  }

  typename Kind::Set* getExpression() const { return expression_; }
  KivAdvModelEvaluatorI* getEvaluator() const { return evaluator_; }

private:
  bool bound() const { return KivSetByExtensionBound(evaluator_, expression_); }
  // The smallest and largest item values (Max and -Max without items); the no-bound values when
  // the set is not bound.
  std::pair<V, V> itemRange() const {
    if (!bound()) return {-Kind::Max, Kind::Max};
    V lo = Kind::Max;
    V hi = -Kind::Max;
    const KivQelObjectArray& items = expression_->getItems();
    const KivInt n = items.isEmpty() ? 0 : items.getSize();
    for (KivInt i = 0; i < n; ++i) {
      const V v = Kind::valueAt(evaluator_, items, i);
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    return {lo, hi};
  }

  typename Kind::Set* expression_;
  KivAdvModelEvaluatorI* evaluator_;
};

using KivIntSetByExtensionExprIIterator = KivNumericSetByExtensionIterator<KivIntItemKind>;
using KivNumSetByExtensionExprIIterator = KivNumericSetByExtensionIterator<KivNumItemKind>;

template <>
KivNumericSetByExtensionIterator<KivIntItemKind>::KivNumericSetByExtensionIterator(
    KivGenAlloc* allocator, KivIntSetByExtensionExprI* expression, KivAdvModelEvaluatorI* evaluator);
template <>
KivNumericSetByExtensionIterator<KivNumItemKind>::KivNumericSetByExtensionIterator(
    KivGenAlloc* allocator, KivNumSetByExtensionExprI* expression, KivAdvModelEvaluatorI* evaluator);

// Symbol sets by extension: every item qualifies.
class KivSymbolSetByExtensionExprIIterator : public KivAnyDefaultDataIterator {
public:
  // Ends with a quiet reset.
  KivSymbolSetByExtensionExprIIterator(KivGenAlloc* allocator, KivSymbolSetByExtensionExprI* expression,
                                       KivAdvModelEvaluatorI* evaluator);
  ~KivSymbolSetByExtensionExprIIterator() override;
  bool next() override;
  void reset() override { reset(false); }
  void reset(bool quiet);
  void positionAt(KivAny element) override { positionAt(element, false); }
  // Whether the symbol is among the items (ok); a following next ends the walk.
  void positionAt(KivAny element, bool quiet);

private:
  KivSymbolSetByExtensionExprI* expression_;
  KivAdvModelEvaluatorI* evaluator_;
};
