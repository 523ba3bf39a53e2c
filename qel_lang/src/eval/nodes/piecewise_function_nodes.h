// The model evaluator's nodes of piecewise-linear and step functions as objects (not applied to an
// argument): a function given by data, a function whose pieces are expressions or are produced by
// generators, the function a condition chooses and the element of an array of functions. A node's
// value is a modelling function (KivAdvPiecewiseFunctionI): the source itself for a function given
// by data, otherwise a function the node builds from the current values of its operands. A built
// function belongs to the node until the next computation replaces it, or until the caller takes
// it over.
#pragma once

#include <vector>

#include "sched_sub_map_nodes.h"

class KivAdvPiecewiseFunctionI;
class KivAdvPiecewiseFunctionExprI;
class KivEvalComprehensionI;

// A node that stands for a piecewise-linear or step function.
class KivEvalAdvPiecewiseFunctionExprI : public KivEvalExprI {
  KIV_RTTI_DECLARE(KivEvalAdvPiecewiseFunctionExprI)
public:
  using KivEvalExprI::KivEvalExprI;
  // The modelling function equal to the node's value (valid until the node computes again);
  // KivModelEvaluator::Unbound, or KivWrongUsage naming the operation, when an operand it needs is
  // not bound.
  virtual KivAdvPiecewiseFunctionI* getSubstitutionAsQelPiecewiseFunction() = 0;
  // The same, handed over: made is set when the caller now owns a newly built function.
  virtual KivAdvPiecewiseFunctionI* takeSubstitution(bool& made);
  // Drops the built function without deleting it.
  virtual void forgetFunction() {}
  // The function is known and can be handed on (false for a false flag where operands decide).
  virtual bool isDecisionExpr(bool flag) = 0;
  // Functions over generators: normalises the bodies and the class's own operands in the scope
  // of the generators; nothing here.
  virtual void normalizeBody(KivEvalNormalizer*) {}
};

// A function given by data: the source itself.
class KivEvalAdvPiecewiseFunctionI : public KivEvalAdvPiecewiseFunctionExprI {
  KIV_RTTI_DECLARE(KivEvalAdvPiecewiseFunctionI)
public:
  using KivEvalAdvPiecewiseFunctionExprI::KivEvalAdvPiecewiseFunctionExprI;
  KivAdvPiecewiseFunctionI* getSubstitutionAsQelPiecewiseFunction() override;
  bool isDecisionExpr(bool) override { return true; }
  void normalize(KivEvalNormalizer*) override {}
  void accept(KivEvalExprVisitor* visitor) override;
};

// The function a node builds, deleted when replaced and with the node.
class KivEvalBuiltFunction {
public:
  KivEvalBuiltFunction() = default;
  ~KivEvalBuiltFunction() { reset(nullptr); }
  KivEvalBuiltFunction(const KivEvalBuiltFunction&) = delete;
  KivEvalBuiltFunction& operator=(const KivEvalBuiltFunction&) = delete;
  KivAdvPiecewiseFunctionI* get() const { return function_; }
  // Deletes the function held, keeps the new one.
  KivAdvPiecewiseFunctionI* reset(KivAdvPiecewiseFunctionI* function);
  void forget() { function_ = nullptr; }

private:
  KivAdvPiecewiseFunctionI* function_ = nullptr;
};

// A function whose pieces are expressions: points (breakpoints, or the x values of a step
// function) and slopes (or values), and an origin for a piecewise-linear function; without origin x
// the function is a step function.
class KivEvalAdvPiecewiseExprFunctionI : public KivEvalAdvPiecewiseFunctionI {
  KIV_RTTI_DECLARE(KivEvalAdvPiecewiseExprFunctionI)
public:
  // originX and originY may be null.
  KivEvalAdvPiecewiseExprFunctionI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                   std::vector<KivEvalNumExprI*> points, std::vector<KivEvalNumExprI*> slopes,
                                   KivEvalNumExprI* originX, KivEvalNumExprI* originY);
  KivAdvPiecewiseFunctionI* getSubstitutionAsQelPiecewiseFunction() override;
  KivAdvPiecewiseFunctionI* takeSubstitution(bool& made) override;
  void forgetFunction() override { built_.forget(); }
  bool isDecisionExpr(bool flag) override;
  void normalize(KivEvalNormalizer* normalizer) override;
  void accept(KivEvalExprVisitor* visitor) override;

private:
  std::vector<KivEvalExprI*> operands() const;

  std::vector<KivEvalNumExprI*> points_;
  std::vector<KivEvalNumExprI*> slopes_;
  KivEvalNumExprI* originX_;
  KivEvalNumExprI* originY_;
  KivEvalBuiltFunction built_;
};

// A function whose pieces are produced by generators: per combination a first body (a breakpoint,
// or the x value of a step) and a second body (the slope before it, or the value before it).
class KivEvalAggregateSegmentedFunctionI : public KivEvalAdvPiecewiseFunctionExprI {
  KIV_RTTI_DECLARE(KivEvalAggregateSegmentedFunctionI)
public:
  // The values of both bodies over the combinations, in order.
  struct Points {
    std::vector<KivNum> first;
    std::vector<KivNum> second;
  };

  KivEvalAggregateSegmentedFunctionI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                     KivEvalComprehensionI* generators, KivEvalNumExprI* first,
                                     KivEvalNumExprI* second);
  KivAdvPiecewiseFunctionI* takeSubstitution(bool& made) override;
  void forgetFunction() override { built_.forget(); }
  bool isDecisionExpr(bool) override { return true; }
  // normalizeBody with the generators in scope, free indexes tolerated and every element of the
  // arrays met normalised; the normaliser's flags are given back after.
  void normalize(KivEvalNormalizer* normalizer) override;
  void normalizeBody(KivEvalNormalizer* normalizer) override;
  // The node, the bodies and the class's own operands (not the generators).
  void accept(KivEvalExprVisitor* visitor) override;

protected:
  // Both bodies at every combination (KivModelEvaluator::Unbound naming an unbound body).
  Points readPoints();
  // The bound value of one of the class's own operands; KivWrongUsage
  // "KivEvalAggregateSlopesPwlI::makeSegmentedFunction" when it is not bound.
  static KivNum ownValue(KivEvalNumExprI* node);
  // The class's own operands, in field order.
  virtual std::vector<KivEvalExprI*> ownOperands() const = 0;

  KivEvalComprehensionI* generators_;
  KivEvalNumExprI* first_;
  KivEvalNumExprI* second_;
  KivEvalBuiltFunction built_;
};

// A piecewise-linear function over generators with its last slope and its origin.
class KivEvalAggregatePiecewiseFunctionI : public KivEvalAggregateSegmentedFunctionI {
  KIV_RTTI_DECLARE(KivEvalAggregatePiecewiseFunctionI)
public:
  KivEvalAggregatePiecewiseFunctionI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                     KivEvalComprehensionI* generators, KivEvalNumExprI* point, KivEvalNumExprI* slope,
                                     KivEvalNumExprI* lastSlope, KivEvalNumExprI* originX, KivEvalNumExprI* originY);
  KivAdvPiecewiseFunctionI* getSubstitutionAsQelPiecewiseFunction() override;
  // "pwlFunction { " the pieces "; " the last slope " }(" origin x "," origin y ");" and a line end.
  void display(std::ostream& os) const override;

protected:
  std::vector<KivEvalExprI*> ownOperands() const override { return {lastSlope_, originX_, originY_}; }

private:
  KivEvalNumExprI* lastSlope_;
  KivEvalNumExprI* originX_;
  KivEvalNumExprI* originY_;
};

// A step function over generators with its value after the last step.
class KivEvalAggregateStepFunctionI : public KivEvalAggregateSegmentedFunctionI {
  KIV_RTTI_DECLARE(KivEvalAggregateStepFunctionI)
public:
  KivEvalAggregateStepFunctionI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                KivEvalComprehensionI* generators, KivEvalNumExprI* x, KivEvalNumExprI* value,
                                KivEvalNumExprI* lastValue);
  KivAdvPiecewiseFunctionI* getSubstitutionAsQelPiecewiseFunction() override;
  // "stepFunction { " the pieces "; " the last value " };".
  void display(std::ostream& os) const override;

protected:
  std::vector<KivEvalExprI*> ownOperands() const override { return {lastValue_}; }

private:
  KivEvalNumExprI* lastValue_;
};

// The then-function when the condition is 1, the else-function for any other value.
class KivEvalConditionalPiecewiseFunctionExprI : public KivEvalAdvPiecewiseFunctionExprI {
  KIV_RTTI_DECLARE(KivEvalConditionalPiecewiseFunctionExprI)
public:
  KivEvalConditionalPiecewiseFunctionExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                           KivEvalIntExprI* condition, KivEvalAdvPiecewiseFunctionExprI* thenNode,
                                           KivEvalAdvPiecewiseFunctionExprI* elseNode);
  // KivWrongUsage "KivEvalConditionalPiecewiseFunctionExprI::getSubstitutionAsQelPiecewiseFunction"
  // while the condition is not bound.
  KivAdvPiecewiseFunctionI* getSubstitutionAsQelPiecewiseFunction() override;
  KivAdvPiecewiseFunctionI* takeSubstitution(bool& made) override;
  bool isDecisionExpr(bool flag) override;
  void normalize(KivEvalNormalizer* normalizer) override;
  void accept(KivEvalExprVisitor* visitor) override;

private:
  // The branch the bound condition chooses; null while it is not bound.
  KivEvalAdvPiecewiseFunctionExprI* chosen();

  KivEvalIntExprI* condition_;
  KivEvalAdvPiecewiseFunctionExprI* then_;
  KivEvalAdvPiecewiseFunctionExprI* else_;
};

// The element of an array of functions chosen by keys known only when evaluated.
class KivEvalAdvPiecewiseFunctionSubMapExprI : public KivEvalSubMapNode<KivEvalAdvPiecewiseFunctionExprI> {
  KIV_RTTI_DECLARE(KivEvalAdvPiecewiseFunctionSubMapExprI)
public:
  using KivEvalSubMapNode::KivEvalSubMapNode;
  // The selected element's function; KivModelEvaluator::Unbound while no element is selected.
  KivAdvPiecewiseFunctionI* getSubstitutionAsQelPiecewiseFunction() override;
  KivAdvPiecewiseFunctionI* takeSubstitution(bool& made) override;
  bool isDecisionExpr(bool) override { return isLastDimension() && indicesBound(); }
  // An element has no body: KivWrongUsage "KivEvalAdvPiecewiseFunctionSubMapExprI::computeRange()
  // should not be invoked".
  void normalizeBody(KivEvalNormalizer* normalizer) override;

private:
  // The node of the selected element (extracted on demand).
  KivEvalAdvPiecewiseFunctionExprI* elementNode();
};

class KivEvalAdvPiecewiseFunctionSubMapRootI : public KivEvalAdvPiecewiseFunctionSubMapExprI {
  KIV_RTTI_DECLARE(KivEvalAdvPiecewiseFunctionSubMapRootI)
public:
  using KivEvalAdvPiecewiseFunctionSubMapExprI::KivEvalAdvPiecewiseFunctionSubMapExprI;
  // The index; when the normaliser asks for every element, each function of the array is also
  // extracted, in the array's order, and its node normalised.
  void normalize(KivEvalNormalizer* normalizer) override;
};

class KivEvalAdvPiecewiseFunctionSubMapSubI : public KivEvalAdvPiecewiseFunctionSubMapExprI {
  KIV_RTTI_DECLARE(KivEvalAdvPiecewiseFunctionSubMapSubI)
public:
  // A null parent raises KivWrongUsage with the constructor's name.
  KivEvalAdvPiecewiseFunctionSubMapSubI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                        KivMapExtractIndexI* key, KivEvalIndexExprI* index, KivMapI* map,
                                        KivEvalAdvPiecewiseFunctionSubMapExprI* parent, bool lastDimension)
      : KivEvalAdvPiecewiseFunctionSubMapExprI(
            evaluator, source, key, index, map,
            KivEvalRequireParent(parent,
                                 "KivEvalAdvPiecewiseFunctionSubMapSubI::KivEvalAdvPiecewiseFunctionSubMapSubI"),
            lastDimension) {}
};
