// Generator nodes: one generator of a comprehension, walking the values of its collection and
// binding its index to each value its filters accept. The collection is the current value of a
// collection node (recomputed for every start, so that a generator may range over a set that
// depends on the outer indexes) or a constant collection. Before any value is tried the filters are
// propagated once with the index unbound: a filter that cannot hold empties the generator, and the
// index's narrowed range restricts the walk (i in 1..10 : i >= 5 walks 5..10 only). Each value is
// then substituted into the index and the filters are propagated; a failure rejects the value and
// moves the evaluation stamp, so that every cached range is recomputed.
#pragma once

#include <iosfwd>
#include <type_traits>

#include "../eval_nodes.h"
#include "kiv/data_collection.h"
#include "kiv/data_iterator.h"

class KivDiscreteDataCollectionI;
class KivEvalConstraintI;
class KivEvalSlicerI;
class KivGeneratorI;
class KivTupleI;
class KivTupleIterator;
class KivTuplePath;
class KivTupleRequestI;
class KivTupleSchemaI;
class KivTupleSetI;

// The common part of the generators; the value kinds supply the walk. It has no run-time type of
// its own: the generator kinds answer with KivEvalGeneratorI as their parent.
class KivEvalWalkingGenerator : public KivEvalGeneratorI {
public:
  // KivWrongUsage "KivEvalGeneratorI::KivEvalGeneratorI" without a source or an index; the
  // generator's filters are read from the modelling generator (conjunctions give their members).
  KivEvalWalkingGenerator(KivQelModelEvaluatorI* evaluator, KivGeneratorI* source, KivEvalExprI* index);

  // The comprehension's walk: start then seek (true when a value is bound), step then seek, finish.
  bool start() override;
  bool advance() override;
  void reset() override;

  // A change of the collection restarts the walk at the next start and clears the index's stamps.
  void push() override;
  void normalize(KivEvalNormalizer* normalizer) override;
  // The filters leave the generator while its comprehension is normalised; each comes back to the
  // innermost generator whose index it uses (appended after that generator's filters).
  KivEvalNodeCell* detachFilters() override;
  void appendFilter(KivEvalConstraintI* filter) override;
  // The generator, its index and its filters.
  void accept(KivEvalExprVisitor* visitor) override;
  bool isDummyGenerator() const override { return false; }

  // The collection node (the generator becomes its dependent); null for a constant collection.
  void setCollectionNode(KivEvalExprI* node);
  void setConstantCollection(KivDiscreteDataCollectionI* collection) { constant_ = collection; }
  KivEvalExprI* getCollectionNode() const { return collectionNode_; }
  // Each filter registers the node with its operands; the node is kept, so that the filters given
  // to the generator later (normalisation moves them) register it too.
  void addDependentToFilters(KivEvalExprI* node) override;
  KivEvalExprI* getIndexNode() const { return index_; }
  KivInt getFilterCount() const;
  KivEvalConstraintI* getFilter(KivInt i) const;

  // Slicers select columns of a tuple request: KivNotImplemented "Slicer for non-tuple generators."
  // for the other kinds.
  virtual void addSlicer(KivEvalSlicerI* slicer);
  virtual bool isIntGenerator() const { return false; }
  virtual bool isNumGenerator() const { return false; }
  virtual bool isSymbolGenerator() const { return false; }
  virtual bool isTupleGenerator() const { return false; }
  virtual bool hasPattern() const { return false; }
  // The index's name, " = " and its value ("???" when the index is unbound).
  virtual void printCurrent(std::ostream& os);
  // The last value bound to the index.
  virtual const KivQelObject& getCurrent() { return current_; }

protected:
  // Points the walk at the current collection and puts it on its first value inside the index's
  // range (kinds that know no range ignore it).
  virtual void restartWalk(KivDiscreteDataCollectionI* collection) = 0;
  virtual bool hasValue() const = 0;
  virtual void stepWalk() = 0;
  // Binds the index to the walk's value and records it as the current value; false when the value
  // cannot be the index's (a tuple whose cells differ from the bound items of a pattern).
  virtual bool bindValue() = 0;
  virtual void unbindIndex() = 0;
  virtual void printValue(std::ostream& os) = 0;
  // The collection of the collection node, or the constant one.
  virtual KivDiscreteDataCollectionI* currentCollection();

  // Clears the stamps of the generator and of its index with their dependents.
  void clearStamps();
  // Whether the filters hold with the index unbound; an overflow ignores the filter, and a map,
  // unbound-value or invalid-expression error ends the test as passed.
  bool staticFiltersHold();
  // Binds the walk's value and propagates the filters: false (the stamp moved) when they fail.
  bool trySubstitute();
  // From the walk's value on: the first value the filters accept, bound; false at the end.
  bool seekAccepted();
  // advance for a walk of the kind Walk: without filters, the next value that binds is accepted
  // at once (the walk's calls resolved at compile time); else the acceptance search.
  template <class Walk>
  static bool advanceWalk(Walk* walk);

  KivQelModelEvaluatorI* qel_;
  KivEvalExprI* index_;
  KivEvalNodeCell* filters_ = nullptr;
  KivEvalExprI* collectionNode_ = nullptr;
  KivDiscreteDataCollectionI* constant_ = nullptr;
  KivQelObject current_;
  bool restart_ = true;
  // The nodes registered through addDependentToFilters.
  KivEvalNodeCell* filterDependents_ = nullptr;
};

// Integer, float and symbol generators: the walk is a data iterator over the collection. Integer
// and float walks are restricted to the index's range; an index already fixed (by propagation)
// puts a symbol walk on that symbol.
template <class Value>
class KivEvalDataGenerator : public KivEvalWalkingGenerator {
public:
  KivEvalDataGenerator(KivQelModelEvaluatorI* evaluator, KivGeneratorI* source, KivEvalExprI* index);
  bool advance() override;
  // advance for an integer walk that counts a range without filters, while a value is left: the
  // next value bound as advance binds it. False, with nothing done, in every other case (the last
  // value reached, another walk or kind): advance does the work then.
  bool advanceCounted() {
    if constexpr (IsInt) {
      if (!canAdvanceCounted()) return false;
      ++next_;
      qel_->restampGenerators(this);
      return bindValue();
    }
    return false;
  }
  // Whether advanceCounted would take the next step (a value is left to the count).
  bool canAdvanceCounted() const {
    if constexpr (IsInt) return counted_ && !restart_ && filters_ == nullptr && next_ < last_;
    return false;
  }
  // advanceCounted past its check (canAdvanceCounted), the index's value written into `entry`: the
  // index's newest entry in the substitution table (the entry its substitution updates, found once
  // for a run of steps). Alone: the generator steps alone (KivQelModelEvaluatorI::stepsAlone), a
  // new stamp is all the evaluator is told.
  template <bool Alone>
  void advanceCountedInto(KivSubstitutionTable::Entry* entry) {
    if constexpr (IsInt) {
      ++next_;
      if constexpr (Alone)
        qel_->advanceStamp();
      else
        qel_->restampGenerators(this);
      static_cast<Index*>(index_)->substituteInto(next_, entry);
      current_ = KivQelObject(next_);
    }
  }

protected:
  friend class KivEvalWalkingGenerator;
  void restartWalk(KivDiscreteDataCollectionI* collection) override;
  bool hasValue() const final;
  void stepWalk() final;
  bool bindValue() final {
    Value v;
    if constexpr (IsInt)
      v = counted_ ? next_ : iterator_->getCurrent();
    else
      v = iterator_->getCurrent();
    static_cast<Index*>(index_)->substituteTo(v);
    if constexpr (IsSymbol)
      current_ = KivQelObject(static_cast<KivSymbolI*>(v));
    else
      current_ = KivQelObject(v);
    return true;
  }
  void unbindIndex() final;
  void printValue(std::ostream& os) override;
  KivDiscreteDataCollectionI* currentCollection() override;

private:
  static constexpr bool IsInt = std::is_same_v<Value, KivInt>;
  static constexpr bool IsSymbol = std::is_same_v<Value, void*>;
  using Iterator = std::conditional_t<IsInt, KivIntDataIterator,
                                      std::conditional_t<IsSymbol, KivAnyDefaultDataIterator, KivNumDataIterator>>;
  using Index =
      std::conditional_t<IsInt, KivEvalIntIndexI, std::conditional_t<IsSymbol, KivEvalSymbolIndexI, KivEvalNumIndexI>>;
  // The walk of the current collection: an integer range's own iterator (which starts on the
  // window's lower bound), else the default iterator.
  Iterator* iterator_ = nullptr;
  Iterator* default_;
  Iterator* range_ = nullptr;
  // The symbol the filters fixed, the only one a symbol walk visits.
  void* fixed_ = nullptr;
  // An integer range is walked by counting from next_ to last_ (the values the range's iterator
  // would give, without a call per value); counted_ says the walk is such a count.
  bool counted_ = false;
  KivInt next_ = 0;
  KivInt last_ = -1;
};

class KivEvalIntGeneratorI : public KivEvalDataGenerator<KivInt> {
  KIV_RTTI_DECLARE(KivEvalIntGeneratorI)
public:
  using KivEvalDataGenerator::KivEvalDataGenerator;
  bool isIntGenerator() const override { return true; }
};

inline bool KivEvalExtendedComprehensionI::nextCombination() {
  if (innermostInt_ != nullptr && innermostInt_->advanceCounted()) {
    static_cast<KivQelModelEvaluatorI*>(evaluator_)->reachCombination();
    return true;
  }
  return next(count_ - 1, count_ - 1);
}

class KivEvalNumGeneratorI : public KivEvalDataGenerator<KivNum> {
  KIV_RTTI_DECLARE(KivEvalNumGeneratorI)
public:
  using KivEvalDataGenerator::KivEvalDataGenerator;
  bool isNumGenerator() const override { return true; }
};

class KivEvalSymbolGeneratorI : public KivEvalDataGenerator<void*> {
  KIV_RTTI_DECLARE(KivEvalSymbolGeneratorI)
public:
  using KivEvalDataGenerator::KivEvalDataGenerator;
  bool isSymbolGenerator() const override { return true; }
};

// Tuple generators: the tuples of the tuple set by position (each position keeps its tuple object,
// so that tuple values compare by identity within the set). A tuple pattern as index binds its
// items to every tuple's cells. Equality filters on tuple fields and the constant or outer-bound
// items of a pattern become conditions of the generator's tuple request (made by the normaliser):
// before each walk the slicers write their keys into the conditions and the walk visits only the
// rows the set selects for the request (an indexed lookup instead of a scan). A collection the
// request cannot be run on (another schema, reference columns) is walked whole with the
// conditions tested tuple by tuple.
class KivEvalTupleGeneratorI : public KivEvalWalkingGenerator {
  KIV_RTTI_DECLARE(KivEvalTupleGeneratorI)
public:
  KivEvalTupleGeneratorI(KivQelModelEvaluatorI* evaluator, KivGeneratorI* source, KivEvalExprI* index);
  // Frees the tuple request.
  ~KivEvalTupleGeneratorI() override;
  bool isTupleGenerator() const override { return true; }
  // The index's extractable is a tuple pattern.
  bool hasPattern() const override;
  // Prepends the slicer (newest first); its key is written before every walk. The nodes registered
  // with the filters become dependents of its key node.
  void addSlicer(KivEvalSlicerI* slicer) override;
  // The index, the filters, then each slicer's node.
  void accept(KivEvalExprVisitor* visitor) override;
  // A request bound to a tuple set drops its caches and is bound again to the set of the walk.
  void refreshRequest() override;
  // The walk ends: the request lets go of the walked set (it is bound again at the next start),
  // since a set may end with its model before the evaluator's nodes do.
  void reset() override;
  // The pattern's constant items and the names bound by earlier generators select rows.
  void slicePattern(KivEvalNormalizer* normalizer) override;

  // The tuple request, made on first use over the schema of the generator's tuples (null when no
  // schema is known before the walk: then nothing can be sliced).
  KivTupleRequestI* getTupleRequest();
  // Whether a slicer serves the node on the column path.
  bool hasSlicerFor(const KivEvalExprI* node, KivInt count, const KivInt* path) const;
  KivInt getSlicerCount() const;
  KivEvalSlicerI* getSlicer(KivInt i) const;
  // The filters' registration, and each slicer registers the node as a dependent of its key node.
  void addDependentToFilters(KivEvalExprI* node) override;
  // Whether the generator walks the set (its constant collection, or its collection node's
  // constant value).
  bool walks(const KivTupleSetI* set);
  // The schema of the generator's tuples, when it is known without walking (constant collection,
  // schema of the collection expression or of the index, or a collection node already bound).
  KivTupleSchemaI* getTupleSchema();
  // The tuple of the last row bound (made now when the binding made none).
  const KivQelObject& getCurrent() override;
  bool advance() override;
  // A walk that binds a plain index to the rows of a tuple set without filters or a request counts
  // the set's positions: while a position is left, the run of its rows takes the steps the integer
  // walk's count takes (KivEvalDataGenerator::canAdvanceCounted and advanceCountedInto), the row
  // written into the index's newest entry in the value table.
  bool canAdvanceCounted() const {
    return counted_ && !restart_ && filters_ == nullptr && position_ + 1 < size_ && position_ + 1 < set_->getSize();
  }
  template <bool Alone>
  void advanceCountedInto(KivSubstitutionTable::Entry* entry) {
    ++position_;
    if constexpr (Alone)
      qel_->advanceStamp();
    else
      qel_->restampGenerators(this);
    static_cast<KivEvalTupleIndexI*>(index_)->substituteRowInto(rows_, position_, entry);
    currentRow_ = position_;
  }

protected:
  friend class KivEvalWalkingGenerator;
  void restartWalk(KivDiscreteDataCollectionI* collection) override;
  bool hasValue() const final;
  void stepWalk() final;
  // A plain index over a tuple set is bound to the row (KivEvalTupleIndexI::substituteRow); a
  // pattern, or a collection of another kind, to the tuple object.
  bool bindValue() final;
  void unbindIndex() final;
  void printValue(std::ostream& os) override;
  KivDiscreteDataCollectionI* currentCollection() override;

private:
  // Whether the tuple at the position satisfies every condition of the request.
  bool satisfiesRequest(KivInt position) const;
  // Moves the positional walk to the next tuple satisfying the request (from the current one).
  void skipUnselected();
  bool isSliced() const;

  KivDiscreteDataCollectionI* set_ = nullptr;
  KivInt position_ = 0;
  KivInt size_ = 0;
  KivTupleRequestI* request_ = nullptr;
  KivTupleIterator* iterator_ = nullptr;
  // True while the walk follows the request through the tuple iterator.
  bool selected_ = false;
  KivEvalNodeCell* slicers_ = nullptr;
  // The position of the last row bound without its object (-1 once current_ holds the value).
  KivInt currentRow_ = -1;
  // The set whose rows the walk binds a plain index to (set_ when it is a tuple set walked by a
  // tuple index), else null.
  KivTupleCollectionI* rows_ = nullptr;
  // Whether the walk binds rows position after position (rows bound, nothing selected).
  bool counted_ = false;
};

// Stands for a node that does not iterate (the extent of an extended comprehension): exactly one
// combination per start.
class KivEvalDummyGeneratorI : public KivEvalGeneratorI {
  KIV_RTTI_DECLARE(KivEvalDummyGeneratorI)
public:
  // The replaced node's source and owner link; the generator is pushable.
  KivEvalDummyGeneratorI(KivQelModelEvaluatorI* evaluator, KivEvalExprI* replaced);
  void initIndexLink() override;
  bool isDummyGenerator() const override { return true; }
  // The filters are propagated once (their outcome is not used); then one combination.
  bool start() override;
  // No further combination.
  bool advance() override;
  // The done flag and the replaced node's stamps are cleared.
  void reset() override;
  void push() override;
  void accept(KivEvalExprVisitor* visitor) override;
  void addFilter(KivEvalConstraintI* filter);
  KivEvalExprI* getReplaced() const { return replaced_; }

private:
  KivEvalExprI* replaced_;
  KivEvalNodeCell* filters_ = nullptr;
  bool done_ = false;
};

// Integer iterators of the expander: an open iterator is positioned from outside (it answers true
// to isDummy); a closed one mirrors an underlying iterator.
class KivEvalOpenIntIterator : public KivIntDataIterator {
public:
  explicit KivEvalOpenIntIterator(KivGenAlloc* allocator);
  ~KivEvalOpenIntIterator() override;
  virtual bool isDummy() const { return true; }
  bool next() override;
};

class KivEvalClosedIntIterator : public KivEvalOpenIntIterator {
public:
  // Copies the underlying iterator's state (has-current flag and value).
  KivEvalClosedIntIterator(KivGenAlloc* allocator, KivIntDataIterator* underlying);
  ~KivEvalClosedIntIterator() override;
  bool isDummy() const override { return false; }
  // Advances the underlying iterator and copies its value.
  bool next() override;
  // Resets the underlying iterator and copies its state.
  void reset() override;
  // Positioning does nothing.
  void setBounds(KivInt, KivInt) override {}
  KivIntDataIterator* getUnderlying() const { return underlying_; }

private:
  void copyState();
  KivIntDataIterator* underlying_;
};
