// The evaluator's node families: shared constants, generator indexes, generators and
// comprehensions, integer and float aggregates, foralls, and the expressions and constraints whose
// value the modelling object computes itself from the current substitutions.
#pragma once

#include <bit>
#include <type_traits>

#include "kiv/adv_model_evaluator.h"
#include "kivqel/eval/aggregate_operators.h"
#include "kivqel/eval/model_evaluator.h"
#include "nodes/int_subscript.h"
#include "nodes/tuple_expr_nodes.h"

class KivDiscreteDataCollectionI;
class KivEvalIntGeneratorI;
class KivEvalTupleGeneratorI;
class KivGeneratorI;

// Constants: one value, never narrowed.
template <class Base, class Value>
class KivEvalConstNode : public Base {
public:
  KivEvalConstNode(KivAdvModelEvaluatorI* evaluator, Value value) : Base(evaluator, nullptr, value, value) {}
  void computeRange() override {}
  void setRangeInternal(Value, Value) override {}
  bool isConstant() const override { return true; }
};

class KivEvalIntConstI : public KivEvalConstNode<KivEvalIntExprI, KivInt> {
  KIV_RTTI_DECLARE(KivEvalIntConstI)
public:
  using KivEvalConstNode::KivEvalConstNode;
};

class KivEvalFloatConstI : public KivEvalConstNode<KivEvalFloatExprI, KivNum> {
  KIV_RTTI_DECLARE(KivEvalFloatConstI)
public:
  using KivEvalConstNode::KivEvalConstNode;
};

// Symbol and tuple constants (Base KivEvalAnyExprI or KivEvalTupleExprI): one value object, never
// changed.
template <class Base>
class KivEvalAnyConstNode : public Base {
public:
  KivEvalAnyConstNode(KivAdvModelEvaluatorI* evaluator, void* value) : Base(evaluator, nullptr) {
    this->value_ = value;
  }
  void computeValue() override {}
  void setValueInternal(void*) override {}
  bool isSymbol() const override { return std::is_same_v<Base, KivEvalAnyExprI>; }
  bool isConstant() const override { return true; }
};

class KivEvalSymbolConstI : public KivEvalAnyConstNode<KivEvalAnyExprI> {
  KIV_RTTI_DECLARE(KivEvalSymbolConstI)
public:
  using KivEvalAnyConstNode::KivEvalAnyConstNode;
};

class KivEvalTupleConstI : public KivEvalAnyConstNode<KivEvalTupleExprI> {
  KIV_RTTI_DECLARE(KivEvalTupleConstI)
public:
  using KivEvalAnyConstNode::KivEvalAnyConstNode;
};

// The evaluator's combination count, as an integer node: [count, count]. It has no run-time type
// of its own (it answers as an integer node).
class KivEvalCountExprI : public KivEvalIntExprI {
public:
  KivEvalCountExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source) : KivEvalIntExprI(evaluator, source) {}
  void computeRange() override;
  void setRangeInternal(KivInt, KivInt) override {}
};

// Integer and float nodes whose narrowing only stores the range.
template <class Base, class Value>
class KivEvalStoredRange : public Base {
public:
  using Base::Base;
  void setRangeInternal(Value lo, Value hi) override;

protected:
  // One value, or the full range without one.
  void storeValue(bool known, Value value);
};

// Integer and float generator indexes: the value the generator substitutes (a NaN float value
// too), the full range otherwise. A substitution is kept in the node and recorded in the
// evaluator's substitution tables (value or float table) for the current frame.
template <class Base, class Value>
class KivEvalScalarIndex : public KivEvalStoredRange<Base, Value> {
public:
  KivEvalScalarIndex(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source);
  void computeRange() override;
  bool isBound() override;
  using Base::substituteTo;
  // Inline: a generator substitutes its index at every combination.
  void substituteTo(Value value) {
    substituted_ = 1;
    value_ = value;
    this->stamp_ = 0;
    // The substitution is also recorded in the evaluator's scoped tables, for the current frame.
    KivSubstitutionManager& substitutions =
        static_cast<KivQelModelEvaluatorI*>(this->evaluator_)->getSubstitutionManager();
    if constexpr (std::is_same_v<Value, KivInt>)
      substitutions.setIntValue(this, value);
    else
      substitutions.setNumValue(this, value);
  }
  // substituteTo with the value written into the substitution entry it would update (`entry`: the
  // index's newest entry in the value or float table, found by the caller).
  void substituteInto(Value value, KivSubstitutionTable::Entry* entry) {
    substituted_ = 1;
    value_ = value;
    this->stamp_ = 0;
    if constexpr (std::is_same_v<Value, KivInt>)
      entry->value = value;
    else
      entry->value = std::bit_cast<KivInt>(value);
  }
  void unsubstitute();
  // An unbound index tells the normaliser that the expression uses it.
  void normalize(KivEvalNormalizer* normalizer) override;
  // The substitution read in place, without refreshing the node: whether there is one, and its
  // value (what isBound and the range give once refreshed).
  bool isSubstituted() const { return substituted_ != 0; }
  Value getSubstitutedValue() const { return value_; }

private:
  KivInt substituted_ = 0;
  Value value_{};
};

class KivEvalIntIndexI : public KivEvalScalarIndex<KivEvalIntExprI, KivInt> {
  KIV_RTTI_DECLARE(KivEvalIntIndexI)
public:
  using KivEvalScalarIndex::KivEvalScalarIndex;
};

class KivEvalNumIndexI : public KivEvalScalarIndex<KivEvalFloatExprI, KivNum> {
  KIV_RTTI_DECLARE(KivEvalNumIndexI)
public:
  using KivEvalScalarIndex::KivEvalScalarIndex;
};

// Indexes whose value is an object (a symbol, a tuple, or a set for the set indexes): the value
// the generator substitutes, none otherwise; a substitution is also recorded in the evaluator's
// value table.
template <class Base>
class KivEvalObjectIndex : public Base {
public:
  KivEvalObjectIndex(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source);
  void computeValue() override;
  using Base::substituteTo;
  void substituteTo(void* value);
  // substituteTo with the value written into the value table's entry it would update (`entry`: the
  // index's newest entry there, found by the caller).
  void substituteInto(void* value, KivSubstitutionTable::Entry* entry) {
    substitution_ = value;
    this->stamp_ = 0;
    entry->value = KivSubstitutionManager::keyOf(value);
  }
  void unsubstitute();
  // An unbound index tells the normaliser that the expression uses it.
  void normalize(KivEvalNormalizer* normalizer) override;
  // The value when the index is bound, else KivIndex::NotSubstituted with the index's extractable
  // (getValueChecked for the tuple index).
  void* getIndexValue();
  void* getValueChecked() { return getIndexValue(); }
  // The value the generator substituted, read in place (null without one).
  void* getSubstitution() const { return substitution_; }

private:
  void* substitution_ = nullptr;
};

class KivEvalSymbolIndexI : public KivEvalObjectIndex<KivEvalAnyExprI> {
  KIV_RTTI_DECLARE(KivEvalSymbolIndexI)
public:
  using KivEvalObjectIndex::KivEvalObjectIndex;
};

// The index of a tuple generator; the tuple patterns derive from it. A generator walking a tuple set
// binds the index to a row (the set and the tuple's position there) without making the tuple
// object: the object (the set's getValueAt) is made, once per binding, when the index's value is
// first asked for, and recorded in the value table then. Readers that only take the tuple apart
// (its cells, its own position) read the row in place and make no object.
class KivEvalTupleIndexI : public KivEvalObjectIndex<KivEvalTupleExprI> {
  KIV_RTTI_DECLARE(KivEvalTupleIndexI)
public:
  using KivEvalObjectIndex::KivEvalObjectIndex;
  // The row binding; the value table records the index in the current frame (its object once made).
  void substituteRow(KivTupleCollectionI* set, KivInt position);
  // substituteRow with the value table's entry it would update written in place (`entry`: the
  // index's newest entry there, found by the caller).
  void substituteRowInto(KivTupleCollectionI* set, KivInt position, KivSubstitutionTable::Entry* entry) {
    substituteInto(nullptr, entry);
    rowSet_ = set;
    rowPosition_ = position;
  }
  // A tuple object (or none) replaces any row binding.
  void substituteTo(void* value);
  void unsubstitute();
  void computeValue() override;
  // The arity of a row binding's set when the node has no indexer (the value held may not be made).
  KivInt getArity() const override;
  void normalize(KivEvalNormalizer* normalizer) override;
  // The substituted tuple (the row's object, made now when it is not yet).
  void* getSubstitution();
  // The set and the position of a row binding (null set without one).
  KivTupleCollectionI* getRowSet() const { return rowSet_; }
  KivInt getRowPosition() const { return rowPosition_; }

private:
  // Makes the row's tuple object when the binding has none yet.
  void makeRowObject();

  KivTupleCollectionI* rowSet_ = nullptr;
  KivInt rowPosition_ = -1;
};

// The reads of KivEvalIntSubscript (nodes/int_subscript.h), here where the generator's indexes are
// complete. A row field without a row binding (its tuple index bound to a tuple object) is the
// node's own.
inline bool KivEvalIntSubscript::isBound() const {
  if (kind_ == Kind::GeneratorIndex) return static_cast<KivEvalIntIndexI*>(node_)->isSubstituted();
  if (kind_ == Kind::RowField && rowIndex_->getRowSet() != nullptr) return true;
  return node_->isBound();
}

inline KivEvalIntIndexI* KivEvalIntSubscript::getGeneratorIndex() const {
  return kind_ == Kind::GeneratorIndex ? static_cast<KivEvalIntIndexI*>(node_) : nullptr;
}

inline KivInt KivEvalIntSubscript::getValue() const {
  if (kind_ == Kind::GeneratorIndex) return static_cast<KivEvalIntIndexI*>(node_)->getSubstitutedValue();
  if (kind_ == Kind::RowField && rowIndex_->getRowSet() != nullptr) return rowFieldValue();
  return node_->getIntMin();
}

// The substitution of an object index (a symbol, tuple or set index; not a tuple pattern).
void KivEvalSubstituteObjectIndex(KivEvalExprI* index, void* value);
void KivEvalUnsubstituteObjectIndex(KivEvalExprI* index);

// Expressions and constraints whose value the modelling object computes from the current
// substitutions (its own evaluation with the evaluator as algorithm): fixed at that value, or
// unbounded while it cannot be computed. The evaluator's fallback for operands that have no node
// of the expected kind; these nodes have no run-time type of their own and answer as their value
// class.
template <class Base, class Value>
class KivEvalComputedNode : public KivEvalStoredRange<Base, Value> {
public:
  using KivEvalStoredRange<Base, Value>::KivEvalStoredRange;
  void computeRange() override;
};

class KivEvalComputedInt : public KivEvalComputedNode<KivEvalIntExprI, KivInt> {
public:
  using KivEvalComputedNode::KivEvalComputedNode;
};

class KivEvalComputedFloat : public KivEvalComputedNode<KivEvalFloatExprI, KivNum> {
public:
  using KivEvalComputedNode::KivEvalComputedNode;
};

class KivEvalComputedConstraint : public KivEvalConstraintI {
public:
  using KivEvalConstraintI::KivEvalConstraintI;
  void computeRange() override;
  // Fails the evaluation when the constraint is surely false.
  void post() override;
};

// A generator: walks the values of its collection, binding its index to each value that passes the
// generator's filters.
class KivEvalGeneratorI : public KivEvalExprI {
  KIV_RTTI_DECLARE(KivEvalGeneratorI)
public:
  void initIndexLink() override;
  // Run when an iteration pushes the generator; the generator kinds keep their filters themselves.
  virtual void initialise() {}
  // From the first value: whether one binds.
  virtual bool start() = 0;
  // From the value after the current one: whether one binds.
  virtual bool advance() = 0;
  // The index loses its value.
  virtual void reset() = 0;

  // Normalisation hooks (KivEvalNormalizer); the generator kinds that keep filters, tuple patterns
  // and tuple requests give them bodies. The filters taken away while the comprehension is
  // normalised (null here: the generator keeps its filters).
  virtual KivEvalNodeCell* detachFilters();
  // A filter given back to the innermost generator it uses; KivNotImplemented
  // "KivEvalGeneratorI::appendFilter" here.
  virtual void appendFilter(KivEvalConstraintI* filter);
  // Records the names of the generator's tuple pattern in the normaliser's pattern stack (nothing
  // here).
  virtual void registerPatternItems(KivEvalNormalizer* normalizer);
  // Turns the constant items and the names bound by earlier generators of the generator's tuple
  // pattern into selections of its tuple request (nothing here).
  virtual void slicePattern(KivEvalNormalizer* normalizer);
  // Resets the tuple request on its current collection after normalisation (nothing here).
  virtual void refreshRequest();
  // A node walking the generator's comprehension becomes a dependent of what its filters read
  // (and of the keys of its slicers), now and for the filters and slicers normalisation gives it
  // later (nothing here).
  virtual void addDependentToFilters(KivEvalExprI* node);

protected:
  // The generator kinds keep their own walk (nodes/generator_nodes.h); the owner link is theirs to
  // set.
  KivEvalGeneratorI(KivQelModelEvaluatorI* evaluator, KivExtractableI* source) : KivEvalExprI(evaluator, source) {}
};

// Registers the node with every generator of a comprehension node (addDependentToFilters).
void KivEvalAddDependentToGenerators(KivEvalComprehensionI* comprehension, KivEvalExprI* node);

// A comprehension: enumerates the combinations of its generators by backtracking.
class KivEvalExtendedComprehensionI : public KivEvalComprehensionI {
  KIV_RTTI_DECLARE(KivEvalExtendedComprehensionI)
public:
  KivEvalExtendedComprehensionI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivInt count,
                                KivEvalExprI** generators);
  // Advances level a (when b = a) or starts level b, and walks on; 1 while a combination exists.
  // next(-1, 0) finds the first combination, next(n-1, n-1) the following ones.
  bool next(KivInt a, KivInt b);
  // next(n-1, n-1): the combination after the current one. An innermost integer generator that
  // counts a range without filters takes the step itself while its range lasts. Inline, with the
  // generators (nodes/generator_nodes.h): it runs once per combination.
  inline bool nextCombination();
  // The innermost generator when it is an integer one (its counted values make runs), else null.
  KivEvalIntGeneratorI* getInnermostInt() const { return innermostInt_; }
  // The innermost generator when it is a tuple one (the rows it counts make runs), else null.
  KivEvalTupleGeneratorI* getInnermostTuple() const { return innermostTuple_; }
  // Resets the generators, last first.
  void resetGenerators();
  // Registers the node with every generator (addDependentToFilters).
  void addDependentToGenerators(KivEvalExprI* node);
  // A new comprehension node over this one's generators followed by those of `other` (the nodes
  // of both stay as they are).
  KivEvalExtendedComprehensionI* appended(KivEvalComprehensionI* other);
  // The extent of a set comprehension first (KivWrongUsage "KivEvalExtendedComprehensionI::normalize
  // : _extent is null" for a set comprehension without one), in the scope of the generators with
  // free indexes tolerated; then declares every generator in the normaliser (an index declared
  // twice is refused), gives the filters back to the innermost generators they use, and refreshes
  // each generator's request.
  void normalize(KivEvalNormalizer* normalizer) override;
  // Registers the dependent with every generator and with the extent.
  void addDependent(KivEvalExprI* dependent) override;
  // The node, each generator, then the extent.
  void accept(KivEvalExprVisitor* visitor) override;
  KivEvalGeneratorI* generatorAt(KivInt i) const { return static_cast<KivEvalGeneratorI*>(generators_[i]); }
  // The node of a set comprehension's body (null for the comprehension of an aggregate).
  KivEvalExprI* getExtent() const { return extent_; }
  void setExtent(KivEvalExprI* extent) { extent_ = extent; }

private:
  KivEvalExprI* extent_ = nullptr;
  // The innermost generator when it is an integer one, else null; the same for a tuple one.
  KivEvalIntGeneratorI* innermostInt_ = nullptr;
  KivEvalTupleGeneratorI* innermostTuple_ = nullptr;
};

// Integer and float aggregates: their range is the compute operator's result over the
// combinations; narrowing it narrows the terms. Each aggregate class embeds its own homomorphism
// (its nested Hom), which the shared part runs.
template <class Base, class Value>
class KivEvalAggregateNode : public KivEvalStoredRange<Base, Value> {
public:
  // `hom` is the derived node's embedded homomorphism; it is only kept here.
  KivEvalAggregateNode(KivQelModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalHomomorphismI* hom,
                       KivEvalExtendedComprehensionI* comprehensionNode, KivEvalExprI* bodyNode, std::int32_t code);
  ~KivEvalAggregateNode() override;
  // KivWrongUsage "Cannot use nested aggregate expressions." during propagation; KivInvalidExpression
  // of kind 4 when the evaluation failed.
  void computeRange() override;
  // Narrows the terms with the modify operator of the aggregate's kind (sum, product, minimum,
  // maximum), then takes the range; KivInvalidExpression of kind 4 for another kind.
  void setRangeInternal(Value lo, Value hi) override;
  KivEvalHomomorphismI* getHomomorphism() { return hom_; }
  std::int32_t getCode() const { return code_; }
  // Inside a homomorphism or an extended scope the body is normalised in the current scope;
  // otherwise the normaliser restarts on the aggregate and normalises its comprehension.
  void normalize(KivEvalNormalizer* normalizer) override;

private:
  KivEvalHomomorphismI* hom_;
  KivEvalRangeOperator<Value>* operator_ = nullptr;
  std::int32_t code_;
};

class KivEvalIntAggregateExprI : public KivEvalAggregateNode<KivEvalIntExprI, KivInt> {
  KIV_RTTI_DECLARE(KivEvalIntAggregateExprI)
public:
  // The homomorphism embedded in an integer aggregate.
  class Hom : public KivEvalHomomorphismI {
    KIV_RTTI_DECLARE(Hom)
  public:
    using KivEvalHomomorphismI::KivEvalHomomorphismI;
  };
  KivEvalIntAggregateExprI(KivQelModelEvaluatorI* evaluator, KivExtractableI* source, KivExtractableI* comprehension,
                           KivEvalExtendedComprehensionI* comprehensionNode, KivExtractableI* body,
                           KivEvalExprI* bodyNode, std::int32_t code);

private:
  Hom hom_;
};

class KivEvalNumAggregateExprI : public KivEvalAggregateNode<KivEvalFloatExprI, KivNum> {
  KIV_RTTI_DECLARE(KivEvalNumAggregateExprI)
public:
  // The homomorphism embedded in a float aggregate.
  class Hom : public KivEvalHomomorphismI {
    KIV_RTTI_DECLARE(Hom)
  public:
    using KivEvalHomomorphismI::KivEvalHomomorphismI;
  };
  KivEvalNumAggregateExprI(KivQelModelEvaluatorI* evaluator, KivExtractableI* source, KivExtractableI* comprehension,
                           KivEvalExtendedComprehensionI* comprehensionNode, KivExtractableI* body,
                           KivEvalExprI* bodyNode, std::int32_t code);

private:
  Hom hom_;
};

// A forall: its truth range combines its combinations' truth values.
class KivEvalForallI : public KivEvalConstraintI {
  KIV_RTTI_DECLARE(KivEvalForallI)
public:
  KivEvalForallI(KivQelModelEvaluatorI* evaluator, KivExtractableI* source, KivExtractableI* comprehension,
                 KivEvalExtendedComprehensionI* comprehensionNode, KivExtractableI* body, KivEvalExprI* bodyNode);
  void computeRange() override;
  // Refused while a generator is being initialised (a forall inside a filter).
  void attach() override;
  // Fails the evaluation when the forall is surely false.
  void post() override;
  // As the aggregates' normalisation.
  void normalize(KivEvalNormalizer* normalizer) override;
  KivEvalHomomorphismI* getHomomorphism() { return &hom_; }

  // The homomorphism embedded in a forall; it has no run-time type of its own.
  class Hom : public KivEvalHomomorphismI {
  public:
    using KivEvalHomomorphismI::KivEvalHomomorphismI;
  };

private:
  Hom hom_;
  KivEvalExprI* bodyNode_;
  KivForAllComputeRangeOp rangeOperator_;
};
