// Evaluation nodes: the model evaluator's object for one extractable. A node knows its evaluator,
// the extractable it stands for (its source) and the current substitution of that extractable: a
// range for integer and float expressions (fixed when both ends meet), one value object for symbol
// and tuple expressions, a collection for collection expressions, a truth range inside 0..1 for
// constraints. A node recomputes its substitution at most once per evaluation stamp, and tells the
// nodes that depend on it when its substitution changes.
#pragma once

#include <iosfwd>
#include <memory>

#include "kiv/qel_object.h"
#include "kiv/rtti.h"
#include "kiv/types.h"

class KivAbstractMapI;
class KivAdvModelEvaluatorI;
class KivAnyCollectionI;
class KivAnyDataIterator;
class KivDataIterator;
class KivIntDataIterator;
class KivMapI;
class KivNumDataIterator;
class KivTupleI;
class KivTupleIterator;
class KivEvalComprehensionI;
class KivEvalConstraintPushable;
class KivEvalExprVisitor;
class KivEvalNormalizer;
class KivExtractableI;
class KivIntCollectionI;
class KivNumCollectionI;
class KivTupleCellArrayI;
class KivTupleSetI;

// Integer values of the evaluator stay within -(2^53-1)..2^53-1.
inline constexpr KivInt KivEvalIntMax = 9007199254740991;

// Root of every node.
class KivEvalObjectI : public KivRtti {
  KIV_RTTI_DECLARE(KivEvalObjectI)
public:
  explicit KivEvalObjectI(KivAdvModelEvaluatorI* evaluator) : evaluator_(evaluator) {}
  ~KivEvalObjectI() override;
  KivEvalObjectI(const KivEvalObjectI&) = delete;
  KivEvalObjectI& operator=(const KivEvalObjectI&) = delete;

  // "(no display)".
  virtual void display(std::ostream& os) const;
  // Generator nodes point `indexLink` at their generator's index; null elsewhere.
  virtual void initIndexLink();

  KivAdvModelEvaluatorI* getEvaluator() const { return evaluator_; }
  KivExtractableI* getIndexLink() const { return indexLink_; }

protected:
  KivAdvModelEvaluatorI* evaluator_;
  KivExtractableI* indexLink_ = nullptr;
};

// A cell of a node list (dependents, iterators).
struct KivEvalNodeCell {
  KivEvalNodeCell* next;
  void* item;
};

// The members of a long dependents list, kept beside it (eval_node.cpp).
class KivEvalDependentIndex;
struct KivEvalDependentIndexDelete {
  void operator()(KivEvalDependentIndex* index) const;
};

// Base of every expression node.
class KivEvalExprI : public KivEvalObjectI {
  KIV_RTTI_DECLARE(KivEvalExprI)
public:
  KivEvalExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source)
      : KivEvalObjectI(evaluator), source_(source) {}
  ~KivEvalExprI() override;

  // The source's display, "?" without a source.
  void display(std::ostream& os) const override;
  // Pushable nodes (constraints, homomorphisms without a body) take part in propagation again.
  virtual void push();
  virtual bool isNum() const;
  virtual bool isInt() const;
  virtual bool isSymbol() const;
  virtual bool isAny() const;
  virtual bool isConstraint() const;
  virtual bool isModel() const;
  virtual bool isIndexCell() const;
  // Writes the node's value at `position` of the cells and advances the position by the number of
  // cells written; KivNotImplemented "KivEvalExprI::exportSubstitutionAsTupleCellArray" here.
  virtual void exportSubstitutionAsTupleCellArray(KivInt& position, KivTupleCellArrayI* cells);
  // Tuple-valued nodes: the cell array their value is exported into (made on first use; null
  // here).
  virtual KivTupleCellArrayI* getTupleCellArray();
  // Prepares the node for evaluation in the scope of the open iterations: here, the operands the
  // node's accept hands over (visitChild with this node as parent) are normalised in that order.
  virtual void normalize(KivEvalNormalizer* normalizer);
  // Registers a node to invalidate when this node's substitution changes.
  virtual void addDependent(KivEvalExprI* dependent);
  // Visits the node (and what it holds); an index node is visited through visitIndex.
  virtual void accept(KivEvalExprVisitor* visitor);
  // Whether a collection built from this node over the comprehension's combinations can meet a
  // value twice: 0 when no generator iterates, or when the node is the index of the only iterating
  // generator and that generator's source says its values cannot repeat; else 1.
  virtual KivInt checkGeneratorDependency(KivEvalComprehensionI* comprehension);
  // Generators that never iterate (a dummy generator) do not count in the dependency test.
  virtual bool isDummyGenerator() const;
  // Collection nodes: whether the collection is known in the current evaluation.
  virtual bool isCollectionBound();
  virtual KivInt getSize();
  // A copy of the node's value that the caller owns.
  virtual KivRtti* getFreeCopyOfValue();
  // Binds the node to the item at `position` of a tuple (integer, float or object column);
  // KivNotImplemented "KivEvalExprI::substituteTo" here.
  virtual void substituteTo(KivTupleI* holder, KivInt position);
  // Collection nodes: a fresh iterator over the node's collection for a caller, made in the
  // evaluator's node memory (never deleted by the caller) and recorded in the node's iterator
  // list; KivWrongUsage naming the operation here.
  virtual KivIntDataIterator* makeIntCollectionIterator();
  virtual KivNumDataIterator* makeNumCollectionIterator();
  virtual KivAnyDataIterator* makeAnyCollectionIterator();
  virtual KivTupleIterator* makeTupleCollectionIterator();
  // The node's one shared iterator, made on first use, then pointed at the node's current
  // collection (none when the node is unbound) and rewound at every call.
  virtual KivIntDataIterator* getIntCollectionIterator();
  virtual KivNumDataIterator* getNumCollectionIterator();
  virtual KivAnyDataIterator* getAnyCollectionIterator();
  virtual KivAnyDataIterator* getTupleCollectionIterator();
  // Points every recorded iterator and the shared one at no collection.
  virtual void resetIterators();
  // Empties the iterator list, then resets (only the shared iterator is detached).
  virtual void forgetIterators();
  virtual KivIntCollectionI* getSubstitutionAsIntCollection();
  virtual KivNumCollectionI* getSubstitutionAsNumCollection();
  virtual KivAnyCollectionI* getSubstitutionAsAnyCollection();
  // Tuple-set nodes: their current tuple set; KivWrongUsage "KivEvalTupleSetExprI: not bound"
  // when none ("KivEvalExprI::getSubstitutionAsTupleSet" for other nodes).
  virtual KivTupleSetI* getSubstitutionAsTupleSet();
  virtual bool isCollectionConst() const;
  virtual bool isCollectionCell() const;
  virtual bool isLastDimSubMap() const;
  virtual bool isConstant() const;
  virtual bool isConstantRange() const;
  // stamp := the evaluator's stamp.
  virtual void markEvaluated();
  virtual KivInt getLeafCount() const;
  // Number of tuple cells the node's value fills.
  virtual KivInt getArity() const;

  // Clears the stamp, re-pushes a pushable node and invalidates the dependents.
  void touch();
  // Clears the stamps of every dependent, transitively, re-pushing pushable ones.
  void invalidateDependents();
  // Clears the stamp of the node and of its dependents, transitively, without pushing.
  void clearStampDeep();
  // Constant time once the list is long (a membership index is kept beside it from then on).
  bool hasDependent(const KivEvalExprI* node) const;
  void removeDependent(const KivEvalExprI* node);
  // Whether the node's substitution was computed at the evaluator's current stamp.
  bool isFresh() const;

  KivExtractableI* getSource() const { return source_; }
  KivInt getStamp() const { return stamp_; }
  void clearStamp() { stamp_ = 0; }
  // Records an iterator made on the node (the old list head goes to the undo trail).
  void recordIterator(KivDataIterator* iterator);
  KivEvalNodeCell* getIterators() const { return iterators_; }
  KivDataIterator* getSharedIterator() const { return static_cast<KivDataIterator*>(sharedIterator_); }
  bool isPushable() const { return pushable_ != 0; }
  bool isIndexNode() const { return isIndexNode_ != 0; }
  std::int32_t getValueKind() const { return valueKind_; }
  bool isSetNode() const { return isSetNode_ != 0; }
  KivEvalNodeCell* getDependents() const { return dependents_; }
  std::int32_t getGroundTest() const { return groundTest_; }
  void setGroundTest(std::int32_t value) { groundTest_ = value; }
  std::int32_t getDecisionTest() const { return decisionTest_; }
  void setDecisionTest(std::int32_t value) { decisionTest_ = value; }

protected:
  KivInt pushable_ = 0;
  KivInt isIndexNode_ = 0;
  std::int32_t valueKind_ = 2;
  KivInt isSetNode_ = 0;
  KivInt stamp_ = 0;
  KivEvalNodeCell* dependents_ = nullptr;
  KivExtractableI* source_;
  void* sharedIterator_ = nullptr;
  std::int32_t groundTest_ = 2;
  std::int32_t decisionTest_ = 2;
  KivEvalNodeCell* iterators_ = nullptr;

private:
  // The index brought in line with the list (whose head an iteration may have moved back); null
  // while the list is short.
  KivEvalDependentIndex* syncedDependentIndex() const;

  // Made when the list grows long; a cache of the list, hence mutable.
  mutable std::unique_ptr<KivEvalDependentIndex, KivEvalDependentIndexDelete> dependentIndex_;
};

// Nodes that can be generator indexes, map keys or slice keys.
class KivEvalIndexExprI : public KivEvalExprI {
  KIV_RTTI_DECLARE(KivEvalIndexExprI)
public:
  using KivEvalExprI::KivEvalExprI;
  ~KivEvalIndexExprI() override;
  // Refreshes first; whether the substitution is one value.
  virtual bool isBound() = 0;
  // Tuple nodes remember the tuple set their value is to be found in (the tuple hook); nothing
  // here.
  virtual void useIndexer(KivTupleSetI* tupleSet);
  // Tuple nodes: the tuple set of their value; none here.
  virtual KivTupleSetI* getValueTupleSet();
  // Refreshes, then the position of the node's value in the first indexer of the map; the map's
  // KivMapOutOfBoundException when the value is not a key.
  virtual KivInt getMapIndex(KivMapI* map);
  // The position of the value in the indexer of a tuple-indexed map; KivWrongUsage "Using
  // KivTupleMap without indexer" when it has none.
  virtual KivInt getTupleMapIndex(KivAbstractMapI* map);
  bool isBoundAlias() { return isBound(); }
};

// Numeric nodes.
class KivEvalNumExprI : public KivEvalIndexExprI {
  KIV_RTTI_DECLARE(KivEvalNumExprI)
public:
  using KivEvalIndexExprI::KivEvalIndexExprI;
  ~KivEvalNumExprI() override;
  bool isNum() const override;
  // The range, refreshed first.
  virtual void getRange(KivNum& lb, KivNum& ub) = 0;
  virtual KivNum getMin() = 0;
  virtual KivNum getMax() = 0;
  virtual KivNum getMinNoRefresh();
  virtual KivNum getMaxNoRefresh();
  // Narrowing; an empty result fails the evaluation.
  virtual void setMin(KivNum value) = 0;
  virtual void setMax(KivNum value) = 0;
  virtual void setRange(KivNum lb, KivNum ub) = 0;
  // The value when bound, else KivWrongUsage "No substitution as num for this expression".
  virtual KivNum getSubstitutionAsNum();
  // The object standing for the node's current value: the selected element of an expression map,
  // the variable of a variable node; null here (a computed number stands for no object).
  virtual KivExtractableI* getSubstitutionAsValue();
  // Whether the node stands for a decision expression chosen by data (the last-dimension sub-map
  // nodes of expression maps); false here.
  virtual bool isDecisionExpr() const;
  // The value (getMin) as a float key.
  KivInt getMapIndex(KivMapI* map) override;
  KivInt getTupleMapIndex(KivAbstractMapI* map) override;
  // setRange(v, v) with the float at the position.
  void substituteTo(KivTupleI* holder, KivInt position) override;

protected:
  // The value as a map key (a float here).
  virtual KivQelObject getKey(KivMapI* map);
};

// Integer nodes: the range min..max.
class KivEvalIntExprI : public KivEvalNumExprI {
  KIV_RTTI_DECLARE(KivEvalIntExprI)
public:
  KivEvalIntExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source) : KivEvalNumExprI(evaluator, source) {}
  KivEvalIntExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivInt min, KivInt max)
      : KivEvalNumExprI(evaluator, source), min_(min), max_(max) {}
  ~KivEvalIntExprI() override;

  bool isInt() const override;
  void exportSubstitutionAsTupleCellArray(KivInt& position, KivTupleCellArrayI* cells) override;
  bool isBound() override;
  void getRange(KivNum& lb, KivNum& ub) override;
  KivNum getMin() override;
  KivNum getMax() override;
  KivNum getMinNoRefresh() override;
  KivNum getMaxNoRefresh() override;
  // Rounded inward and clamped to the integer limits.
  void setMin(KivNum value) override;
  void setMax(KivNum value) override;
  void setRange(KivNum lb, KivNum ub) override;
  KivNum getSubstitutionAsNum() override;
  // makeValue.
  KivExtractableI* getSubstitutionAsValue() override;
  // setRange(v, v) with the integer at the position.
  void substituteTo(KivTupleI* holder, KivInt position) override;

  // Computes min and max from what the node depends on.
  virtual void computeRange() = 0;
  // computeRange when the stamp is not the evaluator's, then takes the stamp.
  virtual void refreshRange();
  // Stores a narrowed range (the bounds are inside the current range and not empty).
  virtual void setRangeInternal(KivInt min, KivInt max) = 0;
  // The value when bound, else KivWrongUsage "No substitution as int for this expression".
  virtual KivInt getSubstitutionAsInt();
  // Constraints report themselves to the label callback when violated; nothing here.
  virtual void reportIfViolated(KivExtractableI* label);
  // The variable object of a decision-variable node; null here.
  virtual KivExtractableI* makeValue();

  KivInt getIntMin();
  KivInt getIntMax();
  void setIntMin(KivInt value);
  void setIntMax(KivInt value);
  void setIntRange(KivInt lo, KivInt hi);
  // Cuts a..b off the range where it touches an end.
  void removeRange(KivInt a, KivInt b);

protected:
  // min as an integer key, or as a float key when the map's first indexer holds floats.
  KivQelObject getKey(KivMapI* map) override;
  KivInt min_ = -KivEvalIntMax;
  KivInt max_ = KivEvalIntMax;
};

// Float nodes: the range lb..ub.
class KivEvalFloatExprI : public KivEvalNumExprI {
  KIV_RTTI_DECLARE(KivEvalFloatExprI)
public:
  KivEvalFloatExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source);
  // KivInvalidExpression of kind 11 for a NaN bound (the lower one checked first).
  KivEvalFloatExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivNum lb, KivNum ub);
  ~KivEvalFloatExprI() override;

  void exportSubstitutionAsTupleCellArray(KivInt& position, KivTupleCellArrayI* cells) override;
  bool isBound() override;
  void getRange(KivNum& lb, KivNum& ub) override;
  KivNum getMin() override;
  KivNum getMax() override;
  KivNum getMinNoRefresh() override;
  KivNum getMaxNoRefresh() override;
  void setMin(KivNum value) override;
  void setMax(KivNum value) override;
  void setRange(KivNum lb, KivNum ub) override;

  virtual void computeRange() = 0;
  virtual void setRangeInternal(KivNum lb, KivNum ub) = 0;
  // makeValue.
  KivExtractableI* getSubstitutionAsValue() override;
  // The object standing for the node's value (the variable of a decision-variable node, the
  // selected element of an expression map); null here.
  virtual KivExtractableI* makeValue();

protected:
  void refresh();
  KivNum lb_;
  KivNum ub_;

private:
  // refresh, expanded in the readers of the range (eval_node.cpp).
  inline void refreshHere();
};

// Symbol- and tuple-valued nodes: one value object (a symbol or a tuple), null when none.
class KivEvalAnyExprI : public KivEvalIndexExprI {
  KIV_RTTI_DECLARE(KivEvalAnyExprI)
public:
  using KivEvalIndexExprI::KivEvalIndexExprI;
  ~KivEvalAnyExprI() override;

  bool isAny() const override;
  void exportSubstitutionAsTupleCellArray(KivInt& position, KivTupleCellArrayI* cells) override;
  bool isBound() override;
  virtual void computeValue() = 0;
  virtual void setValueInternal(void* value);
  // Fails the evaluation when the node holds another value.
  virtual void setValue(void* value);
  // Fails the evaluation when the node holds this value.
  virtual void removeValue(void* value);
  // The value as a symbol key (valueKind 2 or more) or a tuple key; KivModelEvaluator::Unbound
  // without a value.
  KivInt getMapIndex(KivMapI* map) override;
  // "ASSERT FAILED: Using KivTupleMap/KivTupleMap without indexer" without an indexer.
  KivInt getTupleMapIndex(KivAbstractMapI* map) override;
  // setValue with the object at the position.
  void substituteTo(KivTupleI* holder, KivInt position) override;
  // A copy of the value object that the caller owns, null without a value.
  KivRtti* getFreeCopyOfValue() override;

  // Refreshes, then the value; KivModelEvaluator::Unbound with the source when there is none.
  void* getValue();
  // The value without the check (null when none).
  void* getValueOrNull();

protected:
  void refresh();
  void* value_ = nullptr;
};

// Constraints: an integer node whose range is its truth value (0 false, 1 true, 0..1 unknown).
class KivEvalConstraintI : public KivEvalIntExprI {
  KIV_RTTI_DECLARE(KivEvalConstraintI)
public:
  KivEvalConstraintI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source);
  ~KivEvalConstraintI() override;

  void push() override;
  bool isConstraint() const override;
  void addDependent(KivEvalExprI* dependent) override;
  // Sets the truth value: lo > 0 posts the constraint, hi = 0 posts its negation.
  void setRangeInternal(KivInt min, KivInt max) override;
  // Reports the labelled constraint to the evaluator's label callback when it is false.
  void reportIfViolated(KivExtractableI* label) override;
  // The negation, made once (null when the class has none).
  virtual KivEvalConstraintI* makeOpposite();
  // Runs when the constraint gets a dependent and when the solved model posts it.
  virtual void attach();
  // Registers the node as a dependent of the constraint's operands (an aggregate walking a
  // comprehension that the constraint filters); nothing here.
  virtual void attachFor(KivEvalExprI* node);
  // Enforces the constraint as true.
  virtual void post() = 0;
  // Conjunctions and conditional constraints report their members; nothing here.
  virtual void reportViolatedParts();

  KivEvalConstraintI* getOpposite();
  bool isPosted() const { return posted_ != 0; }
  void setPosted(bool posted) { posted_ = posted ? 1 : 0; }
  bool isAttached() const { return attached_ != 0; }
  void setAttached(bool attached) { attached_ = attached ? 1 : 0; }

protected:
  KivEvalConstraintPushable* pushCell_ = nullptr;
  KivInt posted_ = 0;
  KivEvalConstraintI* opposite_ = nullptr;
  KivInt attached_ = 0;
};

// An entry of the evaluator's propagation queue.
class KivEvalPushable {
public:
  virtual ~KivEvalPushable();
  virtual void reset() = 0;
  virtual void run(bool allowOverflow) = 0;
};

class KivEvalConstraintPushable : public KivEvalPushable {
public:
  enum State : KivInt { Queued = 0, Idle = 1, Running = 2, RunningAgain = 3 };
  explicit KivEvalConstraintPushable(KivEvalConstraintI* constraint) : constraint_(constraint) {}
  ~KivEvalConstraintPushable() override;
  void reset() override { state_ = Idle; }
  // Posts the constraint; an overflow is dropped (and noted) when allowed, else raised again.
  void run(bool allowOverflow) override;
  // Idle: queued on the evaluator; running: asked again.
  void push();
  KivInt getState() const { return state_; }

private:
  KivInt state_ = Idle;
  KivEvalConstraintI* constraint_;
};

// The node of a comprehension: its generator nodes, in order.
class KivEvalComprehensionI : public KivEvalExprI {
  KIV_RTTI_DECLARE(KivEvalComprehensionI)
public:
  KivEvalComprehensionI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivInt count,
                        KivEvalExprI** generators)
      : KivEvalExprI(evaluator, source), count_(count), generators_(generators) {}
  ~KivEvalComprehensionI() override;
  // Registers the dependent with every generator.
  void addDependent(KivEvalExprI* dependent) override;
  void accept(KivEvalExprVisitor* visitor) override;

  KivInt getCount() const { return count_; }
  KivEvalExprI* getGenerator(KivInt i) const { return generators_[i]; }

protected:
  KivInt count_;
  KivEvalExprI** generators_;
};

// Visitor of nodes; the visits do nothing here. Generator indexes and tuple cells are visited
// through visitIndex instead of visit (visit here); a node lets its operands be visited through
// visitChild (the child accepts the visitor here).
class KivEvalExprVisitor {
public:
  virtual ~KivEvalExprVisitor();
  virtual void begin(KivEvalExprI* node);
  virtual void visit(KivEvalExprI* node);
  virtual void end(KivEvalExprI* node);
  virtual void visitIndex(KivEvalExprI* node);
  virtual void visitChild(KivEvalExprI* parent, KivEvalExprI* child);
};

// Checked views of a node: null for a null node or a node of another kind.
inline KivEvalNumExprI* KivEvalAsNum(KivEvalExprI* node) {
  return node != nullptr && node->isNum() ? static_cast<KivEvalNumExprI*>(node) : nullptr;
}
inline KivEvalAnyExprI* KivEvalAsAny(KivEvalExprI* node) {
  return node != nullptr && node->isAny() ? static_cast<KivEvalAnyExprI*>(node) : nullptr;
}
inline KivEvalIndexExprI* KivEvalAsIndex(KivEvalExprI* node) {
  return node != nullptr && (node->isNum() || node->isAny()) ? static_cast<KivEvalIndexExprI*>(node) : nullptr;
}
