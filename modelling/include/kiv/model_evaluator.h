// The base model evaluator: an algorithm that computes values of expressions of a model for the
// algorithm it serves. The language runtime's evaluator derives from it and answers for every
// expression; the base answers for fixed variables and integer linear expressions over them.
#pragma once

#include "kiv/algorithm.h"
#include "kiv/allocation_stack.h"
#include "kiv/types.h"

class KivExtractableI;
class KivIntExprI;
class KivNumExprI;
class KivTupleI;
class KivModelEvaluatorSolutionGetterBaseI;

class KivModelEvaluatorI : public KivAlgorithmI {
public:
  // The node heap and the scratch heap start with one block each.
  explicit KivModelEvaluatorI(KivEnvI* env);
  // Tells the served algorithm to forget this evaluator.
  ~KivModelEvaluatorI() override;

  // The numeric value of an expression under the evaluator's current values; KivException when
  // it cannot be evaluated.
  virtual KivNum evaluate(KivNumExprI* expression);
  // The integer value of an integer-valued expression or constraint. The base answers for a
  // variable whose bounds are equal and for an integer linear expression over such variables (a
  // term with a zero coefficient adds nothing, whatever its variable); otherwise KivWrongUsage
  // "can not call KivModelEvaluatorI::evaluate" ("can not call evaluator" for a linear expression
  // with an unfixed term).
  virtual KivInt evaluate(KivIntExprI* expression);
  // The expression that stands for a part when the evaluator can rewrite it, else null: the base
  // extracts the expression and has no rewriting.
  virtual KivNumExprI* evaluateExpr(KivNumExprI* expression);
  // Whether the node of an expression is a decision-variable node (false here), and the value
  // object (the substitution) of that node (null here).
  virtual bool hasVariableNode(KivExtractableI* expression);
  virtual KivExtractableI* getValueObject(KivExtractableI* expression);
  // getValueObject when the expression has a variable node, else null: both questions in one.
  virtual KivExtractableI* getVariableValueObject(KivExtractableI* expression);
  // getVariableValueObject of an expression the evaluator has extracted already; null for one it
  // has not (nothing is extracted). `plain` tells that the expression's node is neither a
  // variable's nor a decision expression's, so that it has no value object at any combination of
  // the indexes while the node epoch stays the same. The base asks isExtracted, then
  // getVariableValueObject, and never answers plain.
  virtual KivExtractableI* getExtractedValueObject(KivExtractableI* expression, bool& plain);
  // For a caller that meets one expression again and again (the body of a sum): the node of an
  // extracted expression that has a value object (a variable's or a decision expression's node),
  // and that node's value object now, read from the node without looking the expression up. The
  // node serves while the node epoch stays the same (the evaluator's nodes live as long), and only
  // while the expression is the node's source; getNodeValueObject leaves
  // `answered` false (and the caller asks getExtractedValueObject) while the evaluator cannot read
  // nodes directly or the node is not the expression's. The base has no nodes: null, and never
  // answered.
  virtual const void* getValueNode(KivExtractableI* expression);
  virtual KivExtractableI* getNodeValueObject(const void* node, KivExtractableI* expression, bool& answered);

  // ---- queries the language runtime's evaluator answers from its nodes ---------------------------
  // Whether the extractable depends on an index being substituted: false here.
  virtual bool hasNongroundTerm(KivExtractableI* extractable);
  // Whether the extractable's value is known now: true here.
  virtual bool isBound(KivExtractableI* extractable);
  // Whether the extractable holds decision variables: its own answer here.
  virtual bool hasDecisionVar(KivExtractableI* extractable);
  // The tuple a tuple expression stands for now: null here.
  virtual KivTupleI* getTupleValue(KivExtractableI* expression);
  // Appends the evaluator's extractor tables: nothing here.
  virtual void installExtractors();
  // The expression standing for the expression's value: KivWrongUsage "can not call evaluator"
  // here.
  virtual KivNumExprI* evaluateAsNumExpr(KivNumExprI* expression);

  // Moves on whenever the evaluator forgets the nodes it made: a caller may keep what it learnt
  // about an extracted expression's node while the epoch stays the same.
  KivInt getNodeEpoch() const { return nodeEpoch_; }

  bool isActive() const { return active_ != 0; }
  void setActive(bool active) { active_ = active ? 1 : 0; }
  // KivWrongUsage "KivModelEvaluatorI::setSolutionGetter() getter already set" for a second one.
  void setSolutionGetter(KivModelEvaluatorSolutionGetterBaseI* getter);
  // KivWrongUsage "KivModelEvaluatorI::removeSolutionGetter() getter mismatch" for a getter other
  // than the one set.
  void removeSolutionGetter(KivModelEvaluatorSolutionGetterBaseI* getter);
  KivModelEvaluatorSolutionGetterBaseI* getSolutionGetter() const { return getter_; }
  bool hasSolutionGetter() const { return getter_ != nullptr; }

  KivAlgorithmI* getServedAlgorithm() const { return served_; }
  void setServedAlgorithm(KivAlgorithmI* algorithm) { served_ = algorithm; }

  // The base keeps no algorithm-side objects.
  bool extractImpl(KivExtractableI* extractable, void*& object) override;
  bool removeImpl(KivExtractableI* extractable, void* object) override;
  bool changeImpl(KivChange* change, void*& object, KivExtractableI* extractable) override;
  // An evaluator has no objective: KivWrongUsage "can not call evaluator".
  KivNum getObjValue() override;
  KivNum getValue(KivObjectiveI* objective) override;
  // The common bound of a fixed variable; KivWrongUsage "Unbound variable" otherwise.
  KivNum getValue(KivNumVarI* var) override;
  using KivAlgorithmI::getValue;

  // Nodes and long-lived records of evaluations (released when the evaluator ends) and scratch
  // records (released when it clears).
  KivAllocationStack& getNodeHeap() { return nodeHeap_; }
  KivAllocationStack& getScratchHeap() { return scratchHeap_; }
  KivStackGenAlloc* getScratchAllocator() { return &scratchAllocator_; }

protected:
  KivAllocationStack nodeHeap_;
  KivAllocationStack scratchHeap_;
  KivStackGenAlloc scratchAllocator_{&scratchHeap_};
  KivInt nodeEpoch_ = 0;

private:
  KivAlgorithmI* served_ = nullptr;
  KivInt active_ = 0;
  KivModelEvaluatorSolutionGetterBaseI* getter_ = nullptr;
};

// The environment's default evaluator factory: a base model evaluator for the algorithm.
KivAlgorithmI* KivMakeModelEvaluator(KivEnvI* env, KivAlgorithmI* algorithm);
