// What the modelling layer asks of the language runtime's model evaluator: the evaluation nodes of
// extracted objects, the aggregate evaluation over a comprehension, the substitutions of indexes
// and the iteration over the combinations of a comprehension. The evaluator itself (its nodes and
// their computation) is built with the language runtime; these are the operations the modelling
// objects call.
#pragma once

#include <iosfwd>

#include "kiv/composed_message_exception.h"
#include "kiv/model_evaluator.h"
#include "kiv/qel_object.h"
#include "kiv/types.h"

class KivComprehensionI;
class KivEvalHomomorphismOperatorI;
class KivExtractableI;
class KivAnyCollectionI;
class KivDiscreteDataCollectionI;
class KivIntCollectionI;
class KivIntIndexI;
class KivNumCollectionI;
class KivNumIndexI;
class KivTupleCellArrayI;
class KivTupleSetI;

// The evaluation node of an extracted object.
class KivEvalExprI {
public:
  virtual ~KivEvalExprI();
  // Whether the node has a value (an index outside an iteration has none).
  virtual bool isBound() = 0;
  virtual KivInt getIntValue() = 0;
  // The range of a numeric node, refreshed first; both are the value when the node is bound.
  virtual KivNum getNumMin() = 0;
  virtual KivNum getNumMax() = 0;
  // The value of a symbol or tuple node; KivModelEvaluator::Unbound when there is none.
  virtual KivObjectBase getValueObject() = 0;
  virtual bool isConstant() = 0;
  // Whether a set built from this node over the comprehension's combinations must drop repeated
  // values: false when no generator iterates or when the node is the index of the only iterating
  // generator and that generator's values cannot repeat; true otherwise.
  virtual bool needsDuplicateCheck(KivEvalExprI* comprehensionNode) = 0;
  // Tuple nodes: their cell array (one cell per column, made on first use), the export of the
  // current tuple into it and the collection being built from them.
  virtual KivTupleCellArrayI* getTupleCells();
  virtual void exportTuple();
  virtual void setTargetCollection(KivTupleSetI* collection);
  // Set nodes: whether the collection value is known in the current evaluation (false here), and
  // that value as an integer, float or any-value collection or as a tuple set (KivWrongUsage "not a
  // collection node" here). The value belongs to the node.
  virtual bool isCollectionBound();
  virtual KivIntCollectionI* getSubstitutionAsIntCollection();
  virtual KivNumCollectionI* getSubstitutionAsNumCollection();
  virtual KivAnyCollectionI* getSubstitutionAsAnyCollection();
  virtual KivTupleSetI* getSubstitutionAsTupleSet();
  // The evaluation stamp: 0 until the node is first evaluated (0 here).
  virtual KivInt getEvalStamp();
};

// The node of a piecewise-linear function over a comprehension: its value at a point.
class KivEvalAggregateSlopesPwlI : public KivEvalExprI {
public:
  virtual KivNum getValueAt(KivNum x) = 0;
};

// The aggregate-evaluation object of an aggregate's node: drives an operator over the
// combinations of the aggregate's comprehension (begin, apply per combination, end).
class KivEvalHomomorphismI {
public:
  virtual ~KivEvalHomomorphismI();
  virtual void evaluate(KivEvalHomomorphismOperatorI* op) = 0;
};

// An open iteration over the combinations of a comprehension.
class KivEvalIterationI {
public:
  virtual ~KivEvalIterationI();
  // Whether a combination is current.
  virtual bool ok() = 0;
  // Moves to the next combination; KivEnv::AbortException when the environment was asked to abort.
  virtual void next() = 0;
  // Closes the iteration and restores the generators' state.
  virtual void close() = 0;
};

// The language runtime's model evaluator, as far as the modelling objects use it.
class KivAdvModelEvaluatorI : public KivModelEvaluatorI {
public:
  explicit KivAdvModelEvaluatorI(KivEnvI* env) : KivModelEvaluatorI(env) {}
  ~KivAdvModelEvaluatorI() override;

  // The node made for the extractable, or null ("Model has been changed" when the model changed
  // since extraction).
  virtual KivEvalExprI* getEvalExpr(KivExtractableI* extractable) = 0;
  // The aggregate-evaluation object of an aggregate's node.
  virtual KivEvalHomomorphismI* getExprHomomorphism(KivExtractableI* aggregate) = 0;
  // The current substitution of an index; "can not extract" when the index has no node.
  virtual KivInt getIntIndexValue(KivIntIndexI* index) = 0;
  virtual KivNum getNumIndexValue(KivNumIndexI* index) = 0;
  // Opens an iteration over the combinations of an extracted comprehension (owned by the caller,
  // which closes and deletes it).
  virtual KivEvalIterationI* openIteration(KivComprehensionI* comprehension) = 0;

  // Values through the nodes, extracting the object first when it has no node yet;
  // KivModelEvaluator::Unbound when the value is not fixed.
  KivEvalExprI* getNode(KivExtractableI* extractable);
  KivInt getIntValueOf(KivExtractableI* expression);
  KivNum getNumValueOf(KivExtractableI* expression);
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

  // The environment's default evaluator when it is a language-runtime evaluator, else null.
  static KivAdvModelEvaluatorI* DefaultOf(KivEnvI* env);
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

class KivAdvModelEvaluator {
public:
  // An expression overflowed during an evaluation: "Evaluator had expression overflow.".
  class Overflow : public KivException {
  public:
    Overflow();
    Overflow(const Overflow&) = default;
    Overflow& operator=(const Overflow&) = default;
    ~Overflow() override;
  };

  // Iteration over the combinations of a comprehension: ok tells whether a combination is current,
  // ++ moves on, end closes the iteration (also done on destruction).
  class Iterator {
  public:
    Iterator(KivAdvModelEvaluatorI* evaluator, KivComprehensionI* comprehension);
    ~Iterator();
    Iterator(const Iterator&) = delete;
    Iterator& operator=(const Iterator&) = delete;
    bool ok() const { return iteration_ != nullptr && iteration_->ok(); }
    Iterator& operator++();
    void end();

  private:
    KivEvalIterationI* iteration_;
  };
};
