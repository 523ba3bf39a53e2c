// Iterators over the current value of evaluated set expressions. The set iterators fetch, at every
// reset, setBounds and positionAt, the collection the evaluator holds for the expression (through
// the node itself, an index or the expression's node) and walk it in place; a fetch that raises a
// KivException leaves the iterator on nothing when quiet and passes the exception on otherwise.
// The range iterators evaluate the range's two bounds and count from one to the other.
#pragma once

#include <limits>
#include <utility>

#include "kiv/adv_model_evaluator.h"
#include "kiv/data_iterator.h"
#include "kiv/types.h"

class KivIntRangeExprI;
class KivNumRangeExprI;

// Where the current collection comes from.
enum class KivSetSource {
  Node,        // the evaluation node: its value when its collection is bound, else none
  Index,       // a collection index: the evaluator's collection of the index ("can not extract")
  Expression,  // a tuple cell or a sub-map: the node the evaluator gives for the expression
};

// Element kinds: the iterator base (constructed on an allocator, without collection) and the
// node's value of that kind.
struct KivIntSetIteration {
  class Base : public KivIntDefaultDataIterator {
  public:
    explicit Base(KivGenAlloc* allocator) : KivIntDefaultDataIterator(allocator, nullptr, -KivIntMax, KivIntMax) {}
  };
  using Value = KivInt;
  static constexpr bool DefaultBoundsNeedEvaluation = true;
  static constexpr KivInt Max = KivIntMax;
  static KivDiscreteDataCollectionI* valueOf(KivEvalExprI* node);
  static KivDiscreteDataCollectionI* indexValue(KivAdvModelEvaluatorI* evaluator, KivExtractableI* index);
};
struct KivNumSetIteration {
  class Base : public KivNumDefaultDataIterator {
  public:
    explicit Base(KivGenAlloc* allocator) : KivNumDefaultDataIterator(allocator, nullptr) {}
  };
  using Value = KivNum;
  static constexpr bool DefaultBoundsNeedEvaluation = false;
  static constexpr KivNum Max = std::numeric_limits<KivNum>::infinity();
  static KivDiscreteDataCollectionI* valueOf(KivEvalExprI* node);
  static KivDiscreteDataCollectionI* indexValue(KivAdvModelEvaluatorI* evaluator, KivExtractableI* index);
};
struct KivAnySetIteration {
  class Base : public KivAnyDefaultDataIterator {
  public:
    explicit Base(KivGenAlloc* allocator) : KivAnyDefaultDataIterator(allocator, nullptr) {}
  };
  static KivDiscreteDataCollectionI* valueOf(KivEvalExprI* node);
  static KivDiscreteDataCollectionI* indexValue(KivAdvModelEvaluatorI* evaluator, KivExtractableI* index);
};

// The fetch shared by the set iterators of every kind.
template <class Kind, KivSetSource Source>
class KivSetFetch {
public:
  // source: the node (Node) or the extractable (Index, Expression).
  KivSetFetch(void* source, KivAdvModelEvaluatorI* evaluator) : source_(source), evaluator_(evaluator) {}
  KivAdvModelEvaluatorI* getEvaluator() const { return evaluator_; }
  KivExtractableI* getExpression() const {
    return Source == KivSetSource::Node ? nullptr : static_cast<KivExtractableI*>(source_);
  }
  // The node behind the set (null when the evaluator has none).
  KivEvalExprI* getNode() const {
    if constexpr (Source == KivSetSource::Node)
      return static_cast<KivEvalExprI*>(source_);
    else
      return evaluator_->getEvalExpr(static_cast<KivExtractableI*>(source_));
  }
  // The current collection (null for none).
  KivDiscreteDataCollectionI* fetch() const {
    if constexpr (Source == KivSetSource::Index) {
      return Kind::indexValue(evaluator_, static_cast<KivExtractableI*>(source_));
    } else {
      KivEvalExprI* node = getNode();
      return node != nullptr && node->isCollectionBound() ? Kind::valueOf(node) : nullptr;
    }
  }

private:
  void* source_;
  KivAdvModelEvaluatorI* evaluator_;
};

// Installs the fetched collection in the iterator; on a KivException the collection is cleared and
// the exception passed on unless quiet. False when a quiet fetch failed.
bool KivRefreshSetIterator(KivDataIterator* iterator, bool quiet, KivDiscreteDataCollectionI* (*fetch)(const void*),
                           const void* fetcher);

// Integer and float set iterators.
template <class Kind, KivSetSource Source>
class KivNumericSetExprIterator : public Kind::Base, public KivSetFetch<Kind, Source> {
  using Fetch = KivSetFetch<Kind, Source>;
  using V = typename Kind::Value;

public:
  // Ends with a quiet reset.
  KivNumericSetExprIterator(KivGenAlloc* allocator, void* source, KivAdvModelEvaluatorI* evaluator = nullptr)
      : Kind::Base(allocator), Fetch(source, evaluator) {
    reset(true);
  }
  void reset() override { reset(false); }
  void reset(bool quiet) {
    if (refresh(quiet)) Kind::Base::reset();
  }
  void setBounds(V l, V u) override { setBounds(l, u, false); }
  // Fetches, then replaces the window by [l, u] (within the no-bound values), the current value on
  // its lower bound, and resets with the same quiet flag.
  void setBounds(V l, V u, bool quiet) {
    refresh(quiet);
    this->lb_ = l < -Kind::Max ? -Kind::Max : l;
    this->ub_ = u > Kind::Max ? Kind::Max : u;
    this->current_ = this->lb_;
    this->ok_ = this->lb_ <= this->ub_ ? 1 : 0;
    reset(quiet);
  }
  // Integer iterators over a node never evaluated answer the no-bound values.
  V getMin() const override {
    if (stampless()) return -Kind::Max;
    return Kind::Base::getMin();
  }
  V getMax() const override {
    if (stampless()) return Kind::Max;
    return Kind::Base::getMax();
  }

private:
  bool refresh(bool quiet) { return KivRefreshSetIterator(this, quiet, &fetchThunk, static_cast<const Fetch*>(this)); }
  static KivDiscreteDataCollectionI* fetchThunk(const void* fetcher) {
    return static_cast<const Fetch*>(fetcher)->fetch();
  }
  bool stampless() const {
    if constexpr (!Kind::DefaultBoundsNeedEvaluation) {
      return false;
    } else {
      if (this->collection_ == nullptr) return false;
      KivEvalExprI* node = this->getNode();
      return node == nullptr || node->getStamp() == 0;
    }
  }
};

// Symbol set iterators.
template <KivSetSource Source>
class KivAnySetExprIterator : public KivAnySetIteration::Base, public KivSetFetch<KivAnySetIteration, Source> {
  using Fetch = KivSetFetch<KivAnySetIteration, Source>;

public:
  KivAnySetExprIterator(KivGenAlloc* allocator, void* source, KivAdvModelEvaluatorI* evaluator = nullptr)
      : KivAnySetIteration::Base(allocator), Fetch(source, evaluator) {
    reset(true);
  }
  void reset() override { reset(false); }
  void reset(bool quiet) {
    if (refresh(quiet)) KivAnyDefaultDataIterator::reset();
  }
  void positionAt(KivAny element) override { positionAt(element, false); }
  void positionAt(KivAny element, bool quiet) {
    refresh(quiet);
    KivAnyDefaultDataIterator::positionAt(element);
  }

private:
  bool refresh(bool quiet) { return KivRefreshSetIterator(this, quiet, &fetchThunk, static_cast<const Fetch*>(this)); }
  static KivDiscreteDataCollectionI* fetchThunk(const void* fetcher) {
    return static_cast<const Fetch*>(fetcher)->fetch();
  }
};

using KivEvalIntCollectionExprIIterator = KivNumericSetExprIterator<KivIntSetIteration, KivSetSource::Node>;
using KivIntCollectionIndexIIterator = KivNumericSetExprIterator<KivIntSetIteration, KivSetSource::Index>;
using KivIntCollectionTupleCellExprIIterator = KivNumericSetExprIterator<KivIntSetIteration, KivSetSource::Expression>;
using KivIntCollectionSubMapExprIIterator = KivNumericSetExprIterator<KivIntSetIteration, KivSetSource::Expression>;
using KivEvalNumCollectionExprIIterator = KivNumericSetExprIterator<KivNumSetIteration, KivSetSource::Node>;
using KivNumCollectionIndexIIterator = KivNumericSetExprIterator<KivNumSetIteration, KivSetSource::Index>;
using KivNumCollectionTupleCellExprIIterator = KivNumericSetExprIterator<KivNumSetIteration, KivSetSource::Expression>;
using KivNumCollectionSubMapExprIIterator = KivNumericSetExprIterator<KivNumSetIteration, KivSetSource::Expression>;
using KivEvalSymbolCollectionExprIIterator = KivAnySetExprIterator<KivSetSource::Node>;
using KivSymbolCollectionIndexIIterator = KivAnySetExprIterator<KivSetSource::Index>;
using KivSymbolCollectionTupleCellExprIIterator = KivAnySetExprIterator<KivSetSource::Expression>;
using KivSymbolCollectionSubMapExprIIterator = KivAnySetExprIterator<KivSetSource::Expression>;

// ---- range iterators -------------------------------------------------------------------------------

// Counts from the range's evaluated lower bound to its upper bound; holds no collection.
class KivIntRangeExprIIterator : public KivIntDataIterator {
public:
  KivIntRangeExprIIterator(KivGenAlloc* allocator, KivIntRangeExprI* range, KivAdvModelEvaluatorI* evaluator);
  ~KivIntRangeExprIIterator() override;
  bool next() override;
  void reset() override { reset(false); }
  void reset(bool quiet);
  void setBounds(KivInt l, KivInt u) override { setBounds(l, u, false); }
  void setBounds(KivInt l, KivInt u, bool quiet);
  // The evaluated bounds; the no-bound values when the range's node is not bound.
  KivInt getMin() const override;
  KivInt getMax() const override;

private:
  // The bounds from the evaluator (no-bound values while the node is not bound; an overflow keeps
  // what was reached).
  void evalBounds(KivInt& lb, KivInt& ub) const;
  std::pair<KivInt, KivInt> evaluatedBounds() const;
  // The evaluated bounds; false when a quiet evaluation failed (a loud one passes the error on).
  bool tryBounds(bool quiet, std::pair<KivInt, KivInt>& bounds) const;

  KivIntRangeExprI* range_;
  KivAdvModelEvaluatorI* evaluator_;
};

class KivNumRangeExprIIterator : public KivNumDataIterator {
public:
  KivNumRangeExprIIterator(KivGenAlloc* allocator, KivNumRangeExprI* range, KivAdvModelEvaluatorI* evaluator);
  ~KivNumRangeExprIIterator() override;
  bool next() override;
  void reset() override { reset(false); }
  void reset(bool quiet);
  void setBounds(KivNum l, KivNum u) override { setBounds(l, u, false); }
  void setBounds(KivNum l, KivNum u, bool quiet);
  // Minus infinity, or the evaluated lower bound when the range's node is bound (an overflow gives
  // minus infinity); evalUB likewise with plus infinity.
  KivNum evalLB() const;
  KivNum evalUB() const;

private:
  KivNumRangeExprI* range_;
  KivAdvModelEvaluatorI* evaluator_;
};
