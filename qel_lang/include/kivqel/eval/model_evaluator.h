// The language runtime's model evaluator: extracts modelling objects into evaluation nodes through
// its extractor tables (indexed by run-time type index) and computes their values, ranges and
// truth values; iterates comprehensions in substitution frames and runs aggregate operators over
// their combinations. Node memory comes from the evaluator's node heap and is released in one
// piece when the extraction is cleared. Failure inside an evaluation (an empty range) is the
// exception KivWongJump, caught by the running solve, propagation or protected binding.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kivqel/eval/eval_stacks.h"
#include "kivqel/eval/normalizer.h"
#include "kivqel/eval/substitution.h"

class KivChange;
class KivEnvI;
class KivEvalSymbolIndexI;
class KivEvalTupleIndexI;
class KivEvalNumIndexI;
class KivEvalIntIndexI;
class KivEvalExtendedComprehensionI;
class KivEvalGeneratorI;
class KivModelEvaluatorExtractor;
class KivQelModelEvaluatorI;
class KivSymbolI;
class KivTupleBufferI;
class KivTupleCellArrayI;
class KivTupleI;
class KivTuplePatternHash;
class KivTuplePatternI;
class KivTupleSchemaI;
class KivTupleSetI;

// Builds the node of one modelling class.
class KivModelEvaluatorInnerExtractor {
public:
  virtual ~KivModelEvaluatorInnerExtractor();
  // The node of the extractable (its children extracted first); null when it cannot be built.
  virtual KivEvalExprI* extract(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) = 0;
};

// A dispatch table of inner objects indexed by the modelling classes' (or change records') run-time
// type indexes: `InitialCount` entries at first, doubled until an index fits; a later
// registration for a class replaces the earlier. The table owns the inner objects registered with
// registerHandler; those of registerShared (objects of static storage that every table takes, made
// once per process rather than once per evaluator) are only pointed to.
template <class Inner, KivInt InitialCount>
class KivModelEvaluatorAbstractExtractor {
public:
  KivModelEvaluatorAbstractExtractor() : table_(new Inner*[InitialCount]()), owned_(new bool[InitialCount]()) {}
  virtual ~KivModelEvaluatorAbstractExtractor() {
    for (KivInt i = 0; i < count_; ++i)
      if (owned_[i]) delete table_[i];
    delete[] table_;
    delete[] owned_;
  }
  KivModelEvaluatorAbstractExtractor(const KivModelEvaluatorAbstractExtractor&) = delete;
  KivModelEvaluatorAbstractExtractor& operator=(const KivModelEvaluatorAbstractExtractor&) = delete;

  // Doubles the entry count until it is at least `size`.
  void growTable(KivInt size) {
    KivInt count = count_;
    while (count < size) count *= 2;
    if (count == count_) return;
    auto** table = new Inner*[static_cast<std::size_t>(count)]();
    auto* owned = new bool[static_cast<std::size_t>(count)]();
    std::copy(table_, table_ + count_, table);
    std::copy(owned_, owned_ + count_, owned);
    delete[] table_;
    delete[] owned_;
    table_ = table;
    owned_ = owned;
    count_ = count;
  }
  // Whether the index is below the entry count and has an inner object (never grows).
  bool hasHandler(KivInt typeIndex) const {
    return typeIndex >= 0 && typeIndex < count_ && table_[typeIndex] != nullptr;
  }
  Inner* getHandler(KivInt typeIndex) const { return table_[typeIndex]; }
  // Stores the inner object (owned) at the index.
  void registerHandler(KivInt typeIndex, Inner* inner) { store(typeIndex, inner, true); }
  // Stores the inner object at the index without owning it: it outlives the table.
  void registerShared(KivInt typeIndex, Inner* inner) { store(typeIndex, inner, false); }
  KivInt getEntryCount() const { return count_; }
  virtual void registerAll() = 0;

private:
  void store(KivInt typeIndex, Inner* inner, bool owned) {
    if (typeIndex >= count_) growTable(typeIndex + 1);
    if (owned_[typeIndex]) delete table_[typeIndex];
    table_[typeIndex] = inner;
    owned_[typeIndex] = owned;
  }

  KivInt count_ = InitialCount;
  Inner** table_;
  bool* owned_;
};

// Extractor tables: 256 entries at first.
class KivModelEvaluatorExtractor : public KivModelEvaluatorAbstractExtractor<KivModelEvaluatorInnerExtractor, 256> {};

// Brings the nodes up to date with one kind of model change.
class KivModelEvaluatorInnerChanger {
public:
  virtual ~KivModelEvaluatorInnerChanger();
  // `slot` is the caller's copy of the changed extractable's extracted entry, cleared when the
  // evaluator is to forget that node; false when the change could not be applied.
  virtual bool apply(KivQelModelEvaluatorI* evaluator, KivChange* change, void*& slot) = 0;
};

// Changer tables, indexed by the change records' run-time type indexes: 64 entries at first.
class KivModelEvaluatorChanger : public KivModelEvaluatorAbstractExtractor<KivModelEvaluatorInnerChanger, 64> {};

// The evaluator's own changers (extract/model_changers.h).
class KivModelEvaluatorCommonChanger : public KivModelEvaluatorChanger {
public:
  void registerAll() override;
};

// The evaluator's own node builders: constants, variables, indexes, generators, comprehensions,
// aggregates, foralls, and the expressions and constraints computed through their own evaluation.
class KivModelEvaluatorCommonExtractor : public KivModelEvaluatorExtractor {
public:
  void registerAll() override;
};

// The nodes of the global constraints and statistics over collected maps ("allDifferent",
// "pack", "count", ...); appended after the common extractor by the environment's hook.
class KivModelEvaluatorCPExtractor : public KivModelEvaluatorExtractor {
public:
  void registerAll() override;
};

// The nodes of interval variables, of their start, end, length and size, of presence and of
// precedences; appended after the collected-map table.
class KivModelEvaluatorSchedulingExtractor : public KivModelEvaluatorExtractor {
public:
  void registerAll() override;
};

// The environment hook of the language runtime: appends its further extractor tables (the
// collected-map table, then the scheduling table) to a new evaluator.
void KivQelAppendLanguageExtractors(KivAlgorithmI* evaluator);

class KivQelModelEvaluatorI : public KivAdvModelEvaluatorI {
public:
  // Status codes.
  enum Status : KivInt { Unknown = 0, Feasible = 1, Infeasible = 3, Error = 6 };

  // Installs its extractors (installExtractors).
  explicit KivQelModelEvaluatorI(KivEnvI* env);
  // Appends the common extractor and the common changer, then calls the environment's
  // evaluator-extractor hook.
  void installExtractors() override;
  ~KivQelModelEvaluatorI() override;

  // ---- algorithm ---------------------------------------------------------------------------------
  bool extractImpl(KivExtractableI* extractable, void*& object) override;
  // Clears the whole evaluator when the extractable has a node.
  bool removeImpl(KivExtractableI* extractable, void* object) override;
  // Brings the nodes up to date with the change: the first changer table with an entry for the
  // change's type index applies it (false when that raises); without one the model is marked
  // changed. KivAlgorithm::Exception "KivModelEvaluator: cannot change model during substitution"
  // while another evaluator's substitution is installed as the override map.
  bool changeImpl(KivChange* change, void*& object, KivExtractableI* extractable) override;
  // With an extracted model: later lookups raise "Model has been changed" until the model is
  // extracted again or the evaluator cleared; without one, the extraction is cleared.
  void markModelChanged();
  // Posts every constraint of the extracted model; false (status Infeasible) when one fails,
  // (status Error) on overflow.
  bool solve() override;
  KivInt getStatus() const override { return status_; }
  void clearExtracted() override;
  // "Constraint not evaluated." / "Variable not evaluated." when not fixed;
  // KivAlgorithm::NotExtractedException when not extracted.
  KivNum getValue(KivConstraintI* constraint) override;
  KivNum getValue(KivNumExprI* expression) override;
  using KivModelEvaluatorI::getValue;
  // The value of an expression through its node (extracted on first use, a use counted later);
  // KivModelEvaluator::Unbound when not fixed.
  KivNum evaluate(KivNumExprI* expression) override;
  KivInt evaluate(KivIntExprI* expression) override;
  using KivAdvModelEvaluatorI::evaluate;
  // A numeric variable answers true; else the node's source is asked once and the answer kept in
  // the node (true without a source); the extractable is extracted first when needed.
  bool hasNongroundTerm(KivExtractableI* extractable) override;
  // As hasNongroundTerm with the source's decision-variable test (false without a source).
  bool hasDecisionVar(KivExtractableI* extractable) override;
  // Extracts (or counts a use) and answers the node's isBound; false when the extraction failed,
  // or for an extractable that is not a numeric expression and had to be extracted; such an
  // extractable already extracted raises KivWrongUsage "can not call KivAdvModelEvaluatorI::isBound".
  bool isBound(KivExtractableI* extractable) override;
  // The object the node's value stands for (extracted first); null when none.
  KivExtractableI* getValueObject(KivExtractableI* expression) override;
  // Whether the node (extracted first) is a decision-variable node: a variable's node, or a
  // last-dimension sub-map node of an expression map.
  bool hasVariableNode(KivExtractableI* expression) override;
  // The two above on one lookup of the node.
  KivExtractableI* getVariableValueObject(KivExtractableI* expression) override;
  // The same for a node extracted already, without extracting: null when there is none, or while
  // the model has changed since the nodes were made.
  KivExtractableI* getExtractedValueObject(KivExtractableI* expression, bool& plain) override;
  // The node of an extracted expression that has a value object, and its value object read from
  // the node; neither while the model has changed or an override map stands for the nodes (the
  // node of an expression may then differ from one combination to the next).
  const void* getValueNode(KivExtractableI* expression) override;
  KivExtractableI* getNodeValueObject(const void* node, KivExtractableI* expression, bool& answered) override;
  // The node (extracted first) normalised again under the bindings of the open iterations, then its
  // range refreshed.
  void refreshInContext(KivExtractableI* extractable) override;
  // For an interval-valued node: whether it stands for an interval variable now, and that variable.
  bool hasNodeObject(KivExtractableI* extractable) override;
  KivExtractableI* getNodeObject(KivExtractableI* extractable) override;
  // The recording flag of nested extractions is the trail's recording flag.
  void setNestedExtraction() override;
  void clearNestedExtraction() override;
  // The tuple of a tuple expression (extracted first, or a use counted): a tuple constant answers
  // its own; else the node, given the tuple set to look its tuple up in, must be bound
  // (KivModelEvaluator::Unbound otherwise). A tuple of another environment than the result
  // environment is copied there.
  KivTupleI* evaluateTuple(KivExtractableI* expression, KivTupleSetI* tupleSet) override;
  // The cells a tuple expression stands for, as a new buffer on the tuple set (the caller owns
  // it): a tuple pattern exports its components' cells, as the key of the set when it is a key
  // pattern (KivWrongUsage "not enough keys in pattern3" when their count is not the set's key
  // width) or as a full or key tuple of a keyed set (else KivWrongUsage
  // "KivAdvModelEvaluator::evaluateAsBuffer: problem of arity"); another tuple expression gives the
  // cells of its tuple. KivModelEvaluator::Unbound when the tuple is not known.
  KivTupleBufferI* evaluateAsBuffer(KivExtractableI* expression, KivTupleSetI* tupleSet);
  // The cells of the tuple evaluateAsBuffer makes, in the set's flat column order (a new array).
  KivTupleCellArrayI* evaluateAsCells(KivExtractableI* expression, KivTupleSetI* tupleSet);
  // The same cells written over `cells` (the caller's array, reused from one tuple to the next)
  // when the expression is a pattern that gives every column of a set without sub-tuple columns in
  // this environment; false, with `cells` left unspecified, for any other expression (the caller
  // then asks evaluateAsCells). Errors as evaluateAsCells.
  bool evaluateCellsInto(KivExtractableI* expression, KivTupleSetI* tupleSet, KivTupleCellArrayI* cells);
  // The expression the node's value stands for when it is one (the selected element of an
  // expression map), else a new constant of the node's value; null when the value is not known.
  // KivWrongUsage "ASSERT FAILED: accessing KivExtractable through 0 handle" without an expression.
  KivNumExprI* evaluateAsNumExpr(KivNumExprI* expression) override;

  // ---- nodes -------------------------------------------------------------------------------------
  KivEvalExprI* getEvalExpr(KivExtractableI* extractable) override;
  // Nodes are read directly while the model is unchanged and no extracted-object store is set.
  KivEvalNumExprI* getNumNode(KivExtractableI* expression) override;
  KivNum getNodeNumValue(KivEvalNumExprI* node, KivExtractableI* expression, bool& answered) override;
  // The node, extracted first when it has none; a new node is normalised (normalizeExtracted).
  KivEvalExprI* getOrExtractEvalExpr(KivExtractableI* extractable) override;
  KivEvalHomomorphismI* getExprHomomorphism(KivExtractableI* aggregate) override;
  KivEvalIteratorI* openIteration(KivComprehensionI* comprehension) override;
  // Walks the combinations of the homomorphism's comprehension in a substitution frame. Without an
  // operator the combinations are only walked. An operator of this evaluator gets the body's node
  // at every combination; an operator of another algorithm gets, with values, the object that
  // algorithm extracts for the body under the substitution (else none, and what was extracted
  // for the combination is dropped after it). ExtractFailure, the environment's abort and a failed
  // evaluation (KivWongJump) pass after the state is restored; another KivException is offered to
  // the environment's homomorphism error handler: swallowed, the node is marked failed and the
  // answer is 0; else it passes. An overflow inside an operator of this evaluator passes when the
  // evaluator is the environment's default evaluator.
  KivInt evaluateHomomorphism(KivEvalHomomorphismI* h, KivEvalHomomorphismOperatorI* op, bool withValues) override;
  // This evaluator: its own extraction. Another algorithm extracts with the evaluator's override
  // map installed (restored afterwards, also on failure); the object is taken from the node table,
  // whose entries of the current frame are then dropped.
  void* extractUnderSubstitution(KivAlgorithmI* algorithm, KivExtractableI* extractable) override;
  [[noreturn]] void abortEvaluation() override;
  void pushConstraint(KivEvalConstraintPushable* entry) override;
  bool isPropagating() const override { return ring_.getDepth() > 0; }
  void recordTrail(void** address) override { trail_.record(address); }
  // Without an any-property "__ForAll_Callback": 0. A true constraint: 1. A constraint without a
  // "__QEL_label" string property reports its violated parts; else the callback is told the label.
  KivInt reportViolation(KivEvalConstraintI* node, KivExtractableI* label) override;

  // ---- node builders (shared constants, folding, flat sums, memoised binary nodes) ---------------
  // Shared constants, one node per value (floats compared exactly; symbols and tuples by address).
  KivEvalIntExprI* makeIntConst(KivInt value);
  KivEvalFloatExprI* makeFloatConst(KivNum value);
  KivEvalAnyExprI* makeSymbolConst(KivSymbolI* symbol);
  KivEvalAnyExprI* makeTupleConst(KivTupleI* tuple);
  // The shared true and false constraints.
  KivEvalConstraintI* getTrueConstraint();
  KivEvalConstraintI* getFalseConstraint();
  // The node of the combination count (its source is the extracted model), made once.
  KivEvalIntExprI* getCountNode();
  // A comprehension reached a new combination: the count advances and its node is invalidated.
  void reachCombination() {
    advanceCombinationCount();
    if (countNode_ != nullptr) touchCountNode();
  }
  // x + y: constants folded, a constant 0 dropped, two binary sums merged into one flat sum.
  KivEvalIntExprI* makeIntPlus(KivExtractableI* source, KivEvalIntExprI* x, KivEvalIntExprI* y);
  // The sum of n operands: nested n-ary sums flattened, their constants folded into one.
  KivEvalIntExprI* makeIntSum(KivExtractableI* source, KivInt n, KivEvalIntExprI* const* operands);
  // x * y: a constant 0 gives 0, a constant times a product with a constant factor is folded.
  KivEvalIntExprI* makeIntTimes(KivExtractableI* source, KivEvalIntExprI* x, KivEvalIntExprI* y);
  // x / y truncated; KivInvalidExpression of kind 1 when y is the constant 0 (x not 0).
  KivEvalIntExprI* makeIntDiv(KivExtractableI* source, KivEvalIntExprI* x, KivEvalIntExprI* y);
  // The float family of the same builders (numeric operands, integer ones included; integer sums
  // among the operands of a float sum are flattened into it).
  KivEvalNumExprI* makeNumPlus(KivExtractableI* source, KivEvalNumExprI* x, KivEvalNumExprI* y);
  KivEvalNumExprI* makeNumSum(KivExtractableI* source, KivInt n, KivEvalNumExprI* const* operands);
  KivEvalNumExprI* makeNumTimes(KivExtractableI* source, KivEvalNumExprI* x, KivEvalNumExprI* y);
  KivEvalNumExprI* makeNumDiv(KivExtractableI* source, KivEvalNumExprI* x, KivEvalNumExprI* y);
  // The cheapest constraint node for lb <= expression <= ub (the expression extracted first).
  KivEvalConstraintI* makeRangeConstraint(KivExtractableI* source, KivNum lb, KivNum ub, KivExtractableI* expression);
  // A new tuple schema (in the result environment) with one unnamed column per item of the pattern,
  // by the item's kind: a nested pattern gives a sub-tuple column of its own schema; integers,
  // floats, symbols (texts too) and collections their columns (a collection that is an array
  // records its indexer as the column's dimension); a tuple item the schema of its tuple (a tuple
  // index that of the tuple set its node is looked up in, else of its current tuple). KivWrongUsage
  // "ASSERT FAILED: Map Item is not a tuple index." for a tuple expression that is not an index,
  // "Unknown column type" for any other item.
  KivTupleSchemaI* makeTupleSchema(KivTuplePatternI* pattern);
  // The product truncated to an integer; KivAdvModelEvaluator::Overflow beyond ±(2^53-1).
  static KivInt multiplyChecked(KivNum a, KivNum b);
  // The sum truncated to an integer; KivAdvModelEvaluator::Overflow beyond ±(2^53-1).
  static KivInt checkedAdd(KivNum a, KivNum b);
  // The sum of the operands that are integer constants (Overflow beyond ±(2^53-1)).
  static KivInt sumIntConstants(KivInt n, KivEvalIntExprI* const* operands);
  // The sum of the operands that are integer or float constants.
  static KivNum sumNumConstants(KivInt n, KivEvalNumExprI* const* operands);
  // The memo of binary nodes: the node a builder made for (x, y), or null.
  enum class Builder : std::int32_t { IntPlus, NumPlus, IntTimes, NumTimes, IntDiv, NumDiv };
  KivEvalExprI* findMemo(Builder builder, const KivEvalExprI* x, const KivEvalExprI* y) const;
  void storeMemo(Builder builder, const KivEvalExprI* x, const KivEvalExprI* y, KivEvalExprI* node);
  // Posts one constraint and runs the queue: false (status Infeasible) when it fails.
  bool propagateConstraint(KivEvalConstraintI* constraint);
  // Protected index binding: how a generator tries a value for its index. The index takes the
  // value with the queue held, then the waiting constraints run (overflow tolerated). 1 (status
  // Feasible) when the value holds; 0 (status Infeasible, queue cleared) when the evaluation
  // failed; an overflow gives 1 with status Error, the overflow flag set and the queue cleared.
  KivInt bindIntIndex(KivEvalIntIndexI* index, KivInt value);
  KivInt bindNumIndex(KivEvalNumIndexI* index, KivNum value);
  KivInt bindSymbolIndex(KivEvalSymbolIndexI* index, KivSymbolI* value);
  KivInt bindTupleIndex(KivEvalTupleIndexI* index, KivTupleI* value);
  // Runs the waiting constraints.
  void runQueue(bool allowOverflow);
  void resetQueue() { ring_.reset(); }

  // ---- substitution frames -----------------------------------------------------------------------
  // Opens a frame (the enclosing marks saved in `saved`); popSubstitutionFrame drops what was
  // substituted or extracted inside it and makes the saved marks current again.
  void pushSubstitutionFrame(KivSubstitutionManager::Frame& saved) { substitution_.pushFrame(saved); }
  void popSubstitutionFrame(const KivSubstitutionManager::Frame& saved) { substitution_.popFrame(saved); }
  // Drops the entries of the current frame, which stays open.
  void dropFrameEntries() { substitution_.dropFrameEntries(); }
  KivSubstitutionManager& getSubstitutionManager() { return substitution_; }
  KivSubstitutionDataVectorI* getSubstitutionDataVector() { return &dataVector_; }
  // Whether nested foralls, and nested integer or float aggregates of one operator, are extracted
  // as one aggregate over both comprehensions (on at construction).
  bool isMergingAggregates() const { return mergeAggregates_ != 0; }
  void setMergingAggregates(bool merge) { mergeAggregates_ = merge ? 1 : 0; }

  // ---- normalisation -----------------------------------------------------------------------------
  KivEvalNormalizer& getNormalizer() { return normalizer_; }
  // Normalises the node newly made for the extractable: directly when no iteration is open, else
  // in the scope of the generators of the open iterations.
  void normalizeExtracted(KivExtractableI* extractable);
  // Normalises the homomorphism's body in the scope of its comprehension (the normaliser's nested
  // flag set meanwhile); the scope closes also on failure.
  void normalizeScope(KivEvalHomomorphismI* h, KivEvalNormalizer* normalizer);
  // The normalisation of an aggregate or forall node: inside a homomorphism or an extended scope
  // its body in the current scope (normalizeScope), else the normaliser restarts on the aggregate
  // and normalises its comprehension.
  void normalizeHomomorphism(KivEvalHomomorphismI* h, KivEvalNormalizer* normalizer);
  // The values recorded with a pattern-stack entry of the normaliser, in a buffer of the pool
  // locked for their count (unlocked by the caller); KivWrongUsage "ASSERT FAILED: Index out of
  // bounds." for a position outside the stack.
  KivEvalIntBufferI* collectLevels(KivInt position);

  // ---- iteration ---------------------------------------------------------------------------------
  struct IterationState {
    KivInt mark;
    KivEvalTrail::Position trail;
  };
  // Pushes the comprehension's generators (a new stamp first) with the trail recording and
  // initialises each (a forall among their filters is refused).
  void beginIteration(IterationState& state, KivEvalExtendedComprehensionI* comprehension);
  // Restores the trail and the generator stack.
  void endIteration(const IterationState& state);
  // Whether the comprehension's combinations can be walked now, in a frame of its own: false when
  // it has no node or its first combination reads an unbound expression or slices with an unbound
  // key (the state is restored); other failures pass. True whether or not a combination exists.
  bool canIterate(KivExtractableI* comprehension);
  // A new stamp, given to every generator on the generator stack from the given one up (none
  // when the generator is on top: the innermost one, which moves at nearly every combination).
  void restampGenerators(const KivEvalExprI* generator) {
    advanceStamp();
    const KivInt top = generatorStack_.getTop();
    if (top >= 0 && generatorStack_.at(top).node != generator) markGeneratorsAbove(generator);
  }
  // Whether a step of the generator to its next value needs no more of the evaluator than a new
  // stamp and a combination counted: it is on top of the generator stack and no count node watches
  // the combinations.
  bool stepsAlone(const KivEvalExprI* generator) {
    const KivInt top = generatorStack_.getTop();
    return top >= 0 && generatorStack_.at(top).node == generator && countNode_ == nullptr;
  }
  // One language value per generator on the generator stack, from the bottom: its index as an
  // integer, float, symbol or tuple index; KivWrongUsage "KivAdvModelEvaluatorI::makeMapIndexArray
  // : bad generator type" for a generator of another kind.
  std::vector<KivQelObject> makeMapIndexArray() override;
  // Whether no iteration is open (the generator stack's mark is 0).
  bool isOutsideIteration() const { return generatorStack_.getMark() == 0; }
  // Trail recording around the work of iterators that change words an iteration must restore.
  void enableRecording() { trail_.setRecording(true); }
  void disableRecording() { trail_.setRecording(false); }
  // Whether an iteration is being initialised (a forall attached then is refused).
  bool isInitialisingGenerator() const { return initialisingGenerator_ != 0; }
  KivEvalIndexStack& getGeneratorStack() { return generatorStack_; }
  KivEvalTrail& getTrail() { return trail_; }
  // A buffer of the pool locked for n integers.
  KivEvalIntBufferI* getIntBuffer(KivInt n);

  // The tuple sets of pattern tuples by schema, made on first use; they live as long as the
  // evaluator.
  KivTuplePatternHash* getTuplePatternHash();

  // The extractor and changer tables (owned), consulted in order.
  void addExtractor(KivModelEvaluatorExtractor* extractor);
  void addChanger(KivModelEvaluatorChanger* changer);
  bool isModelChanged() const { return modelChanged_ != 0; }

private:
  // Runs the posting with the queue held, then the queue: false (status Infeasible) when the
  // evaluation failed, (status Error) on overflow; other exceptions pass (status Error).
  bool runProtected(const std::function<void()>& post);
  template <class Index, class Value>
  KivInt bindIndex(Index* index, Value value);
  void ensureExtracted(KivExtractableI* extractable);
  // The cells a tuple expression gives in the set (a new array): the exported cells of a pattern,
  // whole when they cover every column; else the cells of the evaluated tuple.
  KivTupleCellArrayI* evaluateSourceCells(KivExtractableI* expression, KivTupleSetI* tupleSet, bool& whole);
  KivEvalExprI* nodeForValue(KivExtractableI* expression);
  void postModel(KivExtractableI* model, bool attachOnly);
  KivEvalHomomorphismI* embeddedHomomorphism(KivEvalExprI* node);
  // Marks every generator above the given one on the generator stack as evaluated at the stamp.
  void markGeneratorsAbove(const KivEvalExprI* generator);

  KivInt status_ = Unknown;
  KivInt extractionCount_ = 0;
  KivInt modelChanged_ = 0;
  KivInt initialisingGenerator_ = 0;
  KivInt mergeAggregates_ = 1;
  KivSubstitutionManager substitution_;
  KivSubstitutionDataVectorI dataVector_{&substitution_};
  std::vector<KivModelEvaluatorExtractor*> extractors_;
  std::vector<KivModelEvaluatorChanger*> changers_;
  struct MemoKey {
    Builder builder;
    const KivEvalExprI* x;
    const KivEvalExprI* y;
    bool operator==(const MemoKey&) const = default;
  };
  struct MemoHash {
    std::size_t operator()(const MemoKey& key) const noexcept;
  };
  // The builders' caches, emptied by clearExtracted.
  void clearBuilderCaches();
  // The count node's part of reachCombination.
  void touchCountNode();
  std::unordered_map<KivInt, KivEvalIntExprI*> intConstants_;
  std::unordered_map<KivNum, KivEvalFloatExprI*> floatConstants_;
  std::unordered_map<const void*, KivEvalAnyExprI*> symbolConstants_;
  std::unordered_map<const void*, KivEvalAnyExprI*> tupleConstants_;
  std::unordered_map<MemoKey, KivEvalExprI*, MemoHash> memo_;
  KivEvalConstraintI* trueConstraint_ = nullptr;
  KivEvalConstraintI* falseConstraint_ = nullptr;
  KivEvalIntExprI* countNode_ = nullptr;
  KivEvalIndexStack generatorStack_{this};
  KivEvalNormalizer normalizer_{this};
  KivEvalTrail trail_;
  KivEvalRing ring_;
  std::vector<KivEvalIntBufferI*> intBuffers_;
  KivTuplePatternHash* tuplePatternHash_ = nullptr;
};

// Makes the environment's model evaluators language-runtime evaluators.
void KivQelInstallModelEvaluator(KivEnvI* env);
