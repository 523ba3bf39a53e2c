// What the modelling layer asks of the language runtime's model evaluator: the evaluation nodes of
// extracted objects, the aggregate evaluation over a comprehension, the substitutions of indexes
// and the iteration over the combinations of a comprehension. The evaluator itself (its extractors,
// node families, stacks and trail) is built with the language runtime, which installs it as the
// environment's evaluator factory; the node base classes are in kiv/eval_node.h.
#pragma once

#include <iosfwd>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kiv/composed_message_exception.h"
#include "kiv/eval_node.h"
#include "kiv/model_evaluator.h"
#include "kiv/qel_object.h"
#include "kiv/types.h"

class KivComprehensionI;
class KivEvalHomomorphismOperatorI;
class KivEvalIteratorI;
class KivExtractableI;
class KivAnyCollectionI;
class KivDiscreteDataCollectionI;
class KivIntCollectionI;
class KivIntIndexI;
class KivNumCollectionI;
class KivNumIndexI;
class KivTupleCellArrayI;
class KivTupleI;
class KivTuplePatternI;
class KivTupleSchemaI;
class KivTupleSetI;
class KivTupleCollectionI;

// The evaluation of an operator over every combination of a comprehension: the aggregates' nodes
// embed one, iterators are one.
class KivEvalHomomorphismI : public KivEvalExprI {
  KIV_RTTI_DECLARE(KivEvalHomomorphismI)
public:
  // Without body: a pushable homomorphism whose push walks every combination.
  KivEvalHomomorphismI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* comprehensionSource,
                       KivEvalComprehensionI* comprehension);
  KivEvalHomomorphismI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* comprehensionSource,
                       KivEvalComprehensionI* comprehension, KivExtractableI* source, KivExtractableI* body);
  ~KivEvalHomomorphismI() override;

  // Walks every combination once.
  void push() override;

  // Runs the operator over every combination (op's begin, one apply per combination, end; an
  // early stop when the operator's stop flag is set); without an operator the combinations are
  // only walked. withValues: apply gets the body's node for the combination. Answers 1 when every
  // combination was applied, 0 when a failure was swallowed by the environment's error handler
  // (the node is then marked failed); other failures propagate.
  static KivInt evaluate(KivEvalHomomorphismI* h, KivEvalHomomorphismOperatorI* op, bool withValues);

  KivExtractableI* getAggregateSource() const { return aggregateSource_; }
  KivEvalComprehensionI* getComprehension() const { return comprehension_; }
  KivExtractableI* getBody() const { return body_; }
  bool hasFailed() const { return failed_ != 0; }
  bool isRunning() const { return running_ != 0; }
  void setFailed(bool failed) { failed_ = failed ? 1 : 0; }
  void setRunning(bool running) { running_ = running ? 1 : 0; }
  KivInt* getSavedFrame() { return savedFrame_; }
  // Whether the body has been normalised in the scope of the comprehension (done once).
  bool isBodyNormalized() const { return bodyNormalized_ != 0; }
  void setBodyNormalized() { bodyNormalized_ = 1; }

protected:
  KivExtractableI* aggregateSource_;
  KivEvalComprehensionI* comprehension_;
  KivExtractableI* body_ = nullptr;
  KivInt failed_ = 0;
  KivInt running_ = 0;
  KivInt savedFrame_[3] = {0, 0, 0};
  KivInt bodyNormalized_ = 0;
};

// The node of a piecewise-linear function over a comprehension: its value at a point. It is a
// numeric node without a range of its own: its forms answer the range operations (isBound, the
// range and its narrowing) through the function node they build.
class KivEvalAggregatePwlI : public KivEvalNumExprI {
  KIV_RTTI_DECLARE(KivEvalAggregatePwlI)
public:
  using KivEvalNumExprI::KivEvalNumExprI;
  ~KivEvalAggregatePwlI() override;
  virtual KivNum valueAt(KivNum x) = 0;
  // The function the node builds from its generators: n breakpoints, n + 1 slopes and the anchor
  // point. A node that builds none answers no breakpoint.
  virtual KivInt getNbBreakpoints() { return 0; }
  virtual const KivNum* getBreakpoints() { return nullptr; }
  virtual const KivNum* getSlopes() { return nullptr; }
  virtual KivNum getAnchorX() { return 0; }
  virtual KivNum getAnchorY() { return 0; }
};

// The open iteration behind a KivAdvModelEvaluator::Iterator: a homomorphism walked one
// combination at a time.
class KivEvalIteratorI : public KivEvalHomomorphismI {
  KIV_RTTI_DECLARE(KivEvalIteratorI)
public:
  using KivEvalHomomorphismI::KivEvalHomomorphismI;
  ~KivEvalIteratorI() override;
  // Whether a combination is current.
  virtual bool ok() const = 0;
  // Moves to the next combination (KivEnv::AbortException when the environment is asked to
  // abort); at the end the iteration closes itself.
  virtual void next() = 0;
  // Closes the iteration when it is still open and restores the generators' state.
  virtual void close() = 0;
  // Number of generators it holds open.
  virtual KivInt getGeneratorCount() const = 0;
};

namespace KivAdvModelEvaluator {
class Iterator;
}

// What the environment decides when one evaluation of an aggregate fails or overflows; installed
// on the environment by the language runtime's error reporting. Both answer true here: the failure
// is swallowed (the node is marked failed), the overflow report is taken.
class KivHomomorphismErrorHandlerI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivHomomorphismErrorHandlerI)
public:
  explicit KivHomomorphismErrorHandlerI(KivEnvI* env) : KivRttiEnvObjectI(env) {}
  ~KivHomomorphismErrorHandlerI() override;
  // The failure of the current evaluation of the homomorphism, raised for the algorithm: true to
  // swallow it, false to let it pass. Called while the evaluator handles the failure (the handler
  // may rethrow it to classify it).
  virtual bool handleExecuteException(KivEvalHomomorphismI* homomorphism, KivAlgorithmI* algorithm);
  // An overflow was met while iterating: true when it has been reported (else the evaluator writes
  // "Overflow occurred").
  virtual bool handleOverflow(KivEvalHomomorphismI* homomorphism, KivAlgorithmI* algorithm);

  // The environment's handler (not owned by the environment), or null.
  static KivHomomorphismErrorHandlerI* Of(KivEnvI* env);
  // Installs the handler (null removes it).
  static void Install(KivEnvI* env, KivHomomorphismErrorHandlerI* handler);
};

// The language runtime's model evaluator, as far as the modelling objects use it.
class KivAdvModelEvaluatorI : public KivModelEvaluatorI {
public:
  explicit KivAdvModelEvaluatorI(KivEnvI* env);
  // Ends the iterators still open.
  ~KivAdvModelEvaluatorI() override;

  // The node made for the extractable, or null ("Model has been changed" when the model changed
  // since extraction).
  virtual KivEvalExprI* getEvalExpr(KivExtractableI* extractable) = 0;
  KivEvalExprI* getEvalObject(KivExtractableI* extractable) { return getEvalExpr(extractable); }
  // The node, extracted first when it has none (a use count left without a node is reset).
  virtual KivEvalExprI* getOrExtractEvalExpr(KivExtractableI* extractable);
  // KivAlgorithm::NotExtractedException when there is no node.
  KivEvalExprI* getEvalExprChecked(KivExtractableI* extractable);
  // KivAlgorithm::Exception "Not an integer." when the node is not an integer node.
  KivEvalIntExprI* getIntEvalExpr(KivExtractableI* extractable);
  // The homomorphism embedded in the node of an integer or float aggregate expression, or of an
  // aggregate constraint or forall; null when the node has none.
  virtual KivEvalHomomorphismI* getExprHomomorphism(KivExtractableI* aggregate) = 0;
  virtual KivEvalHomomorphismI* getConstraintHomomorphism(KivExtractableI* constraint);
  // The current substitution of an index; KivWrongUsage "can not extract" when the index has no
  // node, KivIndex::NotSubstituted when it has no value.
  virtual KivInt getIntIndexValue(KivIntIndexI* index);
  virtual KivNum getNumIndexValue(KivNumIndexI* index);
  // Opens an iteration over the combinations of a comprehension (extracted first when needed);
  // the caller is the KivAdvModelEvaluator::Iterator that holds it.
  virtual KivEvalIteratorI* openIteration(KivComprehensionI* comprehension) = 0;
  // The homomorphism protocol (KivEvalHomomorphismI::evaluate).
  virtual KivInt evaluateHomomorphism(KivEvalHomomorphismI* h, KivEvalHomomorphismOperatorI* op, bool withValues) = 0;
  // The object the algorithm makes for the extractable under the evaluator's current substitution
  // (the evaluator itself: the node). Objects made meanwhile for terms that depend on the
  // substituted indexes belong to the current substitution frame. KivAlgorithm::ExtractFailure
  // passes. Here: the algorithm's plain extraction.
  virtual void* extractUnderSubstitution(KivAlgorithmI* algorithm, KivExtractableI* extractable);
  // The expression a numeric expression currently stands for (the element an expression map's
  // access selects, the variable of a variable), extracted first; null when it stands for no
  // object or has no value now.
  KivExtractableI* getSelectedExpression(KivExtractableI* expression);
  // Fails the running evaluation: back to the running solve or protected binding when one is
  // armed, else KivWongJump "Unsupported use case.".
  [[noreturn]] virtual void abortEvaluation();
  // Appends a constraint to the propagation queue (run at once when the queue is idle).
  virtual void pushConstraint(KivEvalConstraintPushable* entry);
  // Whether propagation is under way (a protected binding or a queue run).
  virtual bool isPropagating() const;
  // A constraint node found false reports its label (the labelled constraint) to the label
  // callback the evaluator carries; answers the callback's answer (0 here, where there is none).
  virtual KivInt reportViolation(KivEvalConstraintI* node, KivExtractableI* label);
  // Records a word that an iteration restores when it ends (nothing when the trail is off).
  virtual void recordTrail(void** address);
  // The recording flag of nested extractions (a collected map extracting its value while a
  // comprehension is walked): while it is set, the node state the evaluator changes is recorded
  // so that the iteration can restore it.
  virtual void setNestedExtraction() { nestedExtraction_ = 1; }
  virtual void clearNestedExtraction() { nestedExtraction_ = 0; }
  bool isNestedExtraction() const { return nestedExtraction_ != 0; }
  // The fast-fail point of a tuple membership test: while it is armed, a tuple lookup that finds
  // nothing throws KivTupleLookupMiss back to the test instead of KivAdvModelEvaluator::NotFoundTuple.
  void setTupleFastFail(bool armed) { tupleFastFail_ = armed ? 1 : 0; }
  bool isTupleFastFail() const { return tupleFastFail_ != 0; }
  // Re-evaluates the node of an extractable under the bindings of the open iterations; the base
  // refreshes a numeric node's range.
  virtual void refreshInContext(KivExtractableI* extractable);
  // Whether the node of an interval-valued expression designates an object now, and that object;
  // the base has no interval nodes.
  virtual bool hasNodeObject(KivExtractableI* extractable);
  virtual KivExtractableI* getNodeObject(KivExtractableI* extractable);
  // Memory for nodes and their list cells, released in one piece when the evaluator clears.
  void* allocateNodeMemory(std::size_t size);
  KivEvalNodeCell* makeCell(void* item, KivEvalNodeCell* next);
  // An object (a node, an iterator made on a node) constructed in the node memory; destroyed when
  // the evaluator clears or ends, never one by one.
  template <class Object, class... Args>
  Object* makeNode(Args&&... args) {
    Object* object = ::new (allocateNodeMemory(sizeof(Object))) Object(std::forward<Args>(args)...);
    owned_.push_back({object, [](void* p) { static_cast<Object*>(p)->~Object(); }});
    return object;
  }

  // The evaluation stamp (starts at 1) and the combination count.
  KivInt getStamp() const { return stamp_; }
  KivInt advanceStamp() { return ++stamp_; }
  KivInt getCombinationCount() const { return combinationCount_; }
  void advanceCombinationCount() { ++combinationCount_; }
  bool hasOverflow() const { return overflow_ != 0; }
  void setOverflow(bool overflow) { overflow_ = overflow ? 1 : 0; }

  // Values through the nodes, extracting the object first when it has no node yet;
  // KivModelEvaluator::Unbound when the value is not fixed.
  KivEvalExprI* getNode(KivExtractableI* extractable);
  KivInt getIntValueOf(KivExtractableI* expression);
  KivNum getNumValueOf(KivExtractableI* expression);
  // KivModelEvaluator::Unbound for the expression, out of the readers' lines.
  [[noreturn]] static void ThrowUnbound(KivExtractableI* expression);
  // getNumValueOf once the expression's node is found (a numeric node). Inline: a sum reads an
  // item this way at each of its terms.
  static KivNum NumValueOfNode(KivEvalNumExprI* node, KivExtractableI* expression) {
    if (!node->isBound()) [[unlikely]]
      ThrowUnbound(expression);
    return node->getSubstitutionAsNum();
  }
  // For a caller that reads one expression again and again (an item of data in the body of a sum):
  // the numeric node getNode finds for an expression already extracted (null when it has none, its
  // node is not numeric or not the expression's own, or nodes cannot be read directly now), and
  // getNumValueOf read through that node without looking the expression up. The node serves while
  // the node epoch stays the same; getNodeNumValue leaves `answered` false (and gives 0) while the
  // evaluator cannot read nodes directly or the node is not the expression's, and the caller then
  // asks getNumValueOf. The base reads no node directly: null, and never answered.
  virtual KivEvalNumExprI* getNumNode(KivExtractableI* expression);
  virtual KivNum getNodeNumValue(KivEvalNumExprI* node, KivExtractableI* expression, bool& answered);
  const char* getSymbolTextOf(KivExtractableI* expression);
  KivObjectBase getTupleValueOf(KivExtractableI* expression);
  // The current collection of a collection index through its node; KivWrongUsage "can not extract"
  // when the index has no node.
  virtual KivIntCollectionI* getIndexIntCollection(KivExtractableI* index);
  virtual KivNumCollectionI* getIndexNumCollection(KivExtractableI* index);
  virtual KivAnyCollectionI* getIndexAnyCollection(KivExtractableI* index);
  // The value of an integer, float or symbol collection expression, or of a tuple-set expression,
  // as a new copy that the caller owns: a constant gives a copy of the collection it holds; any
  // other expression a copy of its node's current value (extracted first when needed);
  // KivModelEvaluator::Unbound when the value is not known.
  KivDiscreteDataCollectionI* evaluateCollectionCopy(KivExtractableI* expression);

  // The value of a language value: plain integers, floats, symbols and tuples are copied;
  // integer, float, symbol and tuple expressions give their current values (a symbol as the
  // environment's symbol of its text); collection and tuple-set expressions a copy of their value
  // that the caller owns. A tuple pattern gives, with a tuple set, its tuple in that set (a tuple
  // value), else a new constant pattern of its evaluated items (evaluateMapIndexItems). With a
  // tuple set the value must be a pattern, a tuple index or a tuple expression: KivWrongUsage
  // "KivAdvModelEvaluator::evaluate: mapIndex is not a TuplePattern" otherwise. KivWrongUsage
  // "ASSERT FAILED: Map Item is not a symbol." for a plain symbol carrying further tags, "ASSERT
  // FAILED: Map Item is not an anyexpression." for a symbol expression tagged as a constraint,
  // "evaluate KivMapIndex: item is not supported" for anything else; KivModelEvaluator::Unbound
  // when a value is not known.
  KivQelObject evaluate(const KivQelObject& value, KivTupleSetI* tupleSet = nullptr);
  // The items of a tuple pattern evaluated, as a new constant pattern in the environment: plain
  // symbols, integers, floats and tuples copied, texts as symbols, expressions evaluated (symbol
  // expressions as their symbols), nested patterns evaluated the same way. KivWrongUsage "ASSERT
  // FAILED: accessing KivExtractable through 0 handle" without a pattern, "ASSERT FAILED: Map Item
  // is not a symbol." / "ASSERT FAILED: Map Item is not an integer." for a plain item carrying
  // further tags, "unknown element to evalute" for any other item.
  KivTuplePatternI* evaluateMapIndexItems(KivTuplePatternI* pattern);
  // The tuple a tuple expression stands for, found in the tuple set when one is given;
  // KivModelEvaluator::Unbound when it is not known. Here: the node's value, the set aside.
  virtual KivTupleI* evaluateTuple(KivExtractableI* expression, KivTupleSetI* tupleSet);
  // The environment in which result tuples and tuple schemas are made (the evaluator's own when
  // none is set).
  KivEnvI* getResultEnv() const { return resultEnv_ != nullptr ? resultEnv_ : env_; }
  void setResultEnv(KivEnvI* env) { resultEnv_ = env; }
  // Whether tuple sets answer repeated requests from their request caches: on when the evaluator
  // is made, then as the model factory's settings say.
  bool getSlicingCache() const { return slicingCache_ != 0; }
  void setSlicingCache(bool on) { slicingCache_ = on ? 1 : 0; }
  // The flag of the environment's default evaluator; on when that is no language-runtime evaluator.
  static bool SlicingCacheOf(KivEnvI* env);

  // Clone caches of an environment's default evaluator: a collection or a tuple schema of another
  // environment is cloned into this one once. A cached collection is referenced through the
  // environment's end-collection callback and given back when the evaluator clears;
  // removeClonedSchema takes an ending schema out of the cache, as key or as clone.
  KivDiscreteDataCollectionI* findClonedCollection(KivDiscreteDataCollectionI* original) const;
  void addClonedCollection(KivDiscreteDataCollectionI* original, KivDiscreteDataCollectionI* clone);
  KivTupleSchemaI* findClonedSchema(KivTupleSchemaI* original) const;
  void addClonedSchema(KivTupleSchemaI* original, KivTupleSchemaI* clone);
  void removeClonedSchema(KivTupleSchemaI* schema);
  // Gives back every cached collection and empties the collection cache.
  void releaseClonedCollections();
  using KivModelEvaluatorI::evaluate;
  // One language value per generator of the open iterations, from the outermost: the generator's
  // index as an integer, float, symbol or tuple index; none here.
  virtual std::vector<KivQelObject> makeMapIndexArray();

  // The iterators not yet ended, and the number of generators they hold open.
  const std::vector<KivAdvModelEvaluator::Iterator*>& getOpenIterators() const { return openIterators_; }
  KivInt getOpenGeneratorCount() const { return openGeneratorCount_; }
  void registerIterator(KivAdvModelEvaluator::Iterator* iterator, KivInt generatorCount);
  void unregisterIterator(KivAdvModelEvaluator::Iterator* iterator, KivInt generatorCount);
  // Ends every open iterator (clearing and destruction).
  void endOpenIterators();

  // The environment's default evaluator when it is a language-runtime evaluator, else null.
  static KivAdvModelEvaluatorI* DefaultOf(KivEnvI* env);

protected:
  // Destroys what makeNode made, the latest first.
  void destroyNodes();

  KivInt stamp_ = 1;
  KivInt combinationCount_ = 1;
  std::int32_t overflow_ = 0;
  KivInt openGeneratorCount_ = 0;
  KivInt nestedExtraction_ = 0;
  KivInt tupleFastFail_ = 0;
  std::vector<KivAdvModelEvaluator::Iterator*> openIterators_;
  std::vector<std::pair<void*, void (*)(void*)>> owned_;
  KivEnvI* resultEnv_ = nullptr;
  KivInt slicingCache_ = 1;
  std::unordered_map<KivDiscreteDataCollectionI*, KivDiscreteDataCollectionI*> clonedCollections_;
  std::unordered_map<KivTupleSchemaI*, KivTupleSchemaI*> clonedSchemas_;
};

class KivModelEvaluator {
public:
  // The value of an expression is not fixed: "Access unbound expression: " and the expression.
  class Unbound : public KivComposedMessageException {
  public:
    explicit Unbound(KivExtractableI* expression);
    Unbound(const Unbound&) = default;
    Unbound& operator=(const Unbound&) = default;
    ~Unbound() override;
    void print(std::ostream& os) const override;
    KivExtractableI* getExpression() const { return expression_; }

  private:
    KivExtractableI* expression_;
  };
};

// An evaluation failed where no protected binding waits for it: "Unsupported use case.".
// The jump of a tuple lookup that missed while a membership test armed the fast-fail point; no
// error, the test reads it as "not a member".
struct KivTupleLookupMiss {};

class KivWongJump : public KivException {
public:
  KivWongJump();
  KivWongJump(const KivWongJump&) = default;
  KivWongJump& operator=(const KivWongJump&) = default;
  ~KivWongJump() override;
};

// A data error of an evaluation: "Invalid expression", with the source, two values and a kind
// (0 modulo by zero, 1 division by zero, 2 power of a negative number, 3 logarithm of a negative
// number, 4 other, 5 invalid index, 6 value not found by ord, 7 empty collection, 8 empty range,
// 9 interval value out of range, 10 negative cumul value, 11 NaN, 12 invalid domain).
class KivInvalidExpression : public KivException {
public:
  KivInvalidExpression(KivExtractableI* source, const KivQelObject& value1, const KivQelObject& value2,
                       std::int32_t kind);
  KivInvalidExpression(const KivInvalidExpression&) = default;
  KivInvalidExpression& operator=(const KivInvalidExpression&) = default;
  ~KivInvalidExpression() override;
  KivExtractableI* getSource() const { return source_; }
  const KivQelObject& getValue1() const { return value1_; }
  const KivQelObject& getValue2() const { return value2_; }
  std::int32_t getKind() const { return kind_; }

private:
  KivExtractableI* source_;
  KivQelObject value1_;
  KivQelObject value2_;
  std::int32_t kind_;
};

namespace KivAdvModelEvaluator {

// An expression overflowed during an evaluation: "Evaluator had expression overflow.".
class Overflow : public KivException {
public:
  Overflow();
  Overflow(const Overflow&) = default;
  Overflow& operator=(const Overflow&) = default;
  ~Overflow() override;
};

// A generator filter holds an aggregate: "Aggregate is currently not supported for filter
// expressions..".
class AggregateFilter : public KivException {
public:
  explicit AggregateFilter(KivExtractableI* filter);
  AggregateFilter(const AggregateFilter&) = default;
  AggregateFilter& operator=(const AggregateFilter&) = default;
  ~AggregateFilter() override;
  KivExtractableI* getFilter() const { return filter_; }

private:
  KivExtractableI* filter_;
};

// A filter on the body of an aggregate set: a line end, "Filter on aggregate set body ", the
// body, " in " and the set when there is one, then " cannot be interpreted".
class AggregateSetBody : public KivComposedMessageException {
public:
  AggregateSetBody(KivExtractableI* body, KivExtractableI* set);
  AggregateSetBody(const AggregateSetBody&) = default;
  AggregateSetBody& operator=(const AggregateSetBody&) = default;
  ~AggregateSetBody() override;
  void print(std::ostream& os) const override;

private:
  KivExtractableI* body_;
  KivExtractableI* set_;
};

// Slicing with a key that has no value: "Slicing with an unbound key."; printed "Slicing with
// unbound key: " and the key.
class UnboundSlicer : public KivException {
public:
  explicit UnboundSlicer(KivExtractableI* source);
  UnboundSlicer(const UnboundSlicer&) = default;
  UnboundSlicer& operator=(const UnboundSlicer&) = default;
  ~UnboundSlicer() override;
  void print(std::ostream& os) const override;
  KivExtractableI* getSource() const { return source_; }

private:
  KivExtractableI* source_;
};

// An array of numbers indexed by a non-integer expression: "Indexing an array with a non integer
// expression"; printed as a line end, the array, ": indexing expression ", the index and " is not
// integer".
class ElementNumIndex : public KivException {
public:
  ElementNumIndex(KivExtractableI* array, KivExtractableI* index);
  ElementNumIndex(const ElementNumIndex&) = default;
  ElementNumIndex& operator=(const ElementNumIndex&) = default;
  ~ElementNumIndex() override;
  void print(std::ostream& os) const override;
  KivExtractableI* getArray() const { return array_; }
  KivExtractableI* getIndex() const { return index_; }

private:
  KivExtractableI* array_;
  KivExtractableI* index_;
};

// A tuple pattern's tuple is not in the tuple set it is looked up in: "Tuple not found : " and the
// cells searched for; it also names the collection searched.
class NotFoundTuple : public KivException {
public:
  // Keeps a copy of the cells (shared by the copies of the exception).
  NotFoundTuple(const KivTupleCellArrayI& cells, KivDiscreteDataCollectionI* collection);
  NotFoundTuple(const NotFoundTuple&) = default;
  NotFoundTuple& operator=(const NotFoundTuple&) = default;
  ~NotFoundTuple() override;
  KivDiscreteDataCollectionI* getCollection() const { return collection_; }
  // The cells searched for.
  const KivTupleCellArrayI* getCells() const { return cells_.get(); }

private:
  KivDiscreteDataCollectionI* collection_;
  std::shared_ptr<const KivTupleCellArrayI> cells_;
};

// Iteration over the combinations of a comprehension: ok tells whether a combination is current,
// ++ moves on, end closes the iteration (also done on destruction, and by the evaluator when it
// clears or ends). The iterator is registered with the evaluator while it is open.
class Iterator {
public:
  Iterator(KivAdvModelEvaluatorI* evaluator, KivComprehensionI* comprehension);
  ~Iterator();
  Iterator(const Iterator&) = delete;
  Iterator& operator=(const Iterator&) = delete;
  bool ok() const { return ended_ == 0 && inner_ != nullptr && inner_->ok(); }
  Iterator& operator++();
  void end();
  bool isEnded() const { return ended_ != 0; }

private:
  KivAdvModelEvaluatorI* evaluator_;
  KivInt ended_ = 0;
  KivEvalIteratorI* inner_ = nullptr;
};

}  // namespace KivAdvModelEvaluator
