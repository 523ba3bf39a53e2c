// The model evaluator's nodes of cumul functions and of what reads them. A cumul function node,
// once bound, lays out its value as pieces (a height added over a window of time); the readers
// (the height at an interval's start or end, the segments and the value at a point, alwaysIn)
// add the pieces up into a step function over the scheduling horizon and read it.
#pragma once

#include <map>
#include <vector>

#include "interval_nodes.h"

class KivCumulAtomI;

// A height added over [start, end) (a step ends with the horizon); an atom of an interval names
// the interval variable and its kind (0 pulse, -1 step at start, 1 step at end). Only present
// intervals lay out pieces.
struct KivEvalCumulPiece {
  KivInt start;
  KivInt end;
  KivInt height;
  KivIntervalVarI* interval;
  KivInt kind;
};

class KivEvalCumulFunctionExprI : public KivEvalExprI {
  KIV_RTTI_DECLARE(KivEvalCumulFunctionExprI)
public:
  using KivEvalExprI::KivEvalExprI;
  // The function is fully known.
  virtual bool isBound() = 0;
  // Appends the pieces of the bound function, heights multiplied by sign.
  virtual void addPieces(std::vector<KivEvalCumulPiece>& pieces, KivInt sign) = 0;
  // The nodes it is built on, in the order of the modelling object's fields (absent ones null).
  virtual std::vector<KivEvalExprI*> operands() const = 0;
  void accept(KivEvalExprVisitor* visitor) override;
  void normalize(KivEvalNormalizer* normalizer) override;

protected:
  // Registers the node as a dependent of its operands; called by each constructor.
  void registerOperands();
};

// A plain atom of the modelling layer: fixed heights on an interval or on fixed times.
class KivEvalCumulAtomI : public KivEvalCumulFunctionExprI {
  KIV_RTTI_DECLARE(KivEvalCumulAtomI)
public:
  // interval is null for an atom with fixed times.
  KivEvalCumulAtomI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntervalExprI* interval);
  // Without an interval; else the interval is bound and the height is a single value.
  bool isBound() override;
  void addPieces(std::vector<KivEvalCumulPiece>& pieces, KivInt sign) override;
  std::vector<KivEvalExprI*> operands() const override { return {interval_}; }
  KivEvalIntervalExprI* getInterval() const { return interval_; }
  // The atom's heights; an atom of an interval with a height range takes its height in the
  // solution when the evaluator reads one. Without a source: 0 and 2^53 - 1.
  KivInt getHeightMin();
  KivInt getHeightMax();

private:
  // Reads the heights again when the evaluator's stamp moved.
  void refreshHeights();

  KivEvalIntervalExprI* interval_;
  KivInt heightStamp_ = -1;
  KivInt heightMin_ = 0;
  KivInt heightMax_ = 0;
};

// The kind of a plain atom: 0 pulse, -1 step at start, 1 step at end; KivWrongUsage "ASSERT
// FAILED: " for an atom of none of them.
KivInt KivEvalCumulAtomKind(const KivCumulAtomI* atom);

// A pulse or a step at fixed times given by expressions, of a height given by an expression.
class KivEvalAdvCumulConstAtomI : public KivEvalCumulFunctionExprI {
  KIV_RTTI_DECLARE(KivEvalAdvCumulConstAtomI)
public:
  // end is null for a step.
  KivEvalAdvCumulConstAtomI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* height,
                            KivEvalIntExprI* start, KivEvalIntExprI* end);
  bool isBound() override;
  // Unbound, or KivInvalidExpression of kind 10 (negative height), 9 (time outside the horizon) or
  // 8 (end before start).
  void addPieces(std::vector<KivEvalCumulPiece>& pieces, KivInt sign) override;
  std::vector<KivEvalExprI*> operands() const override { return {height_, start_, end_}; }

private:
  KivEvalIntExprI* height_;
  KivEvalIntExprI* start_;
  KivEvalIntExprI* end_;
};

// A pulse (kind 0) or a step at the start (-1) or end (1) of an interval, of a height given by an
// expression; the largest height, when given, must not be below it.
class KivEvalAdvCumulVarAtomI : public KivEvalCumulFunctionExprI {
  KIV_RTTI_DECLARE(KivEvalAdvCumulVarAtomI)
public:
  // largest may be null.
  KivEvalAdvCumulVarAtomI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* height,
                          KivEvalIntervalExprI* interval, KivEvalIntExprI* largest);
  bool isBound() override;
  void addPieces(std::vector<KivEvalCumulPiece>& pieces, KivInt sign) override;
  std::vector<KivEvalExprI*> operands() const override { return {height_, interval_, largest_}; }

private:
  KivEvalIntExprI* height_;
  KivEvalIntervalExprI* interval_;
  KivEvalIntExprI* largest_;
};

// A function under the sign (+1 or -1) it has in a sum.
struct KivEvalCumulTerm {
  KivEvalCumulFunctionExprI* node;
  KivInt sign;
};

// A sum of functions: the operands of an explicit chain of sums and negations, flattened into its
// terms in the order of the expression, each under the sign the negations above it give. A chain
// of any length is one node, so that nothing walks it one level per term.
class KivEvalAddCumulFunctionsI : public KivEvalCumulFunctionExprI {
  KIV_RTTI_DECLARE(KivEvalAddCumulFunctionsI)
public:
  KivEvalAddCumulFunctionsI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                            std::vector<KivEvalCumulTerm> terms);
  // Every term is bound.
  bool isBound() override;
  void addPieces(std::vector<KivEvalCumulPiece>& pieces, KivInt sign) override;
  std::vector<KivEvalExprI*> operands() const override;
  const std::vector<KivEvalCumulTerm>& getTerms() const { return terms_; }

private:
  std::vector<KivEvalCumulTerm> terms_;
};

class KivEvalNegateCumulFunctionI : public KivEvalCumulFunctionExprI {
  KIV_RTTI_DECLARE(KivEvalNegateCumulFunctionI)
public:
  KivEvalNegateCumulFunctionI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                              KivEvalCumulFunctionExprI* operand);
  bool isBound() override { return operand_->isBound(); }
  void addPieces(std::vector<KivEvalCumulPiece>& pieces, KivInt sign) override { operand_->addPieces(pieces, -sign); }
  std::vector<KivEvalExprI*> operands() const override { return {operand_}; }

private:
  KivEvalCumulFunctionExprI* operand_;
};

// The then-function when the condition is 1, the else-function for any other value; unbound while
// the condition is.
class KivEvalConditionalCumulFunctionExprI : public KivEvalCumulFunctionExprI {
  KIV_RTTI_DECLARE(KivEvalConditionalCumulFunctionExprI)
public:
  // A branch is null when it is a zero function.
  KivEvalConditionalCumulFunctionExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                       KivEvalIntExprI* condition, KivEvalCumulFunctionExprI* thenNode,
                                       KivEvalCumulFunctionExprI* elseNode);
  bool isBound() override;
  void addPieces(std::vector<KivEvalCumulPiece>& pieces, KivInt sign) override;
  std::vector<KivEvalExprI*> operands() const override { return {condition_, then_, else_}; }

private:
  // The branch the bound condition chooses (null for a zero function).
  KivEvalCumulFunctionExprI* chosen();

  KivEvalIntExprI* condition_;
  KivEvalCumulFunctionExprI* then_;
  KivEvalCumulFunctionExprI* else_;
};

// The value of a bound cumul function: a step function over [-IntervalMax, IntervalMax), each
// segment [key, next key) holding the value at its key.
class KivEvalCumulSteps {
public:
  // function may be null (the zero function).
  explicit KivEvalCumulSteps(KivEvalCumulFunctionExprI* function);
  KivInt valueAt(KivInt t) const;
  // The smallest and largest value over the points of [from, to] (a single point when equal).
  KivInt minOn(KivInt from, KivInt to) const;
  KivInt maxOn(KivInt from, KivInt to) const;
  const std::map<KivInt, KivInt>& segments() const { return segments_; }

private:
  std::map<KivInt, KivInt> segments_;
};

// The height of a cumul function at the start (flag non-zero) or end of an interval; the absent
// value (0 without one) when the interval is absent.
class KivEvalAdvCumulHeightExprI : public KivEvalIntExprI {
  KIV_RTTI_DECLARE(KivEvalAdvCumulHeightExprI)
public:
  // function null: a zero function; absent may be null.
  KivEvalAdvCumulHeightExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntervalExprI* interval,
                             KivEvalCumulFunctionExprI* function, KivEvalIntExprI* absent);
  void computeRange() override;
  void setRangeInternal(KivInt, KivInt) override {}
  void accept(KivEvalExprVisitor* visitor) override;
  void normalize(KivEvalNormalizer* normalizer) override;

private:
  KivEvalIntervalExprI* interval_;
  KivEvalCumulFunctionExprI* function_;
  KivEvalIntExprI* absent_;
};

// The smallest or largest value of a cumul function over a window [start, end] (the source's min
// flag decides which); the widest range while the function is not bound.
class KivEvalCumulMinMaxExprI : public KivEvalIntExprI {
  KIV_RTTI_DECLARE(KivEvalCumulMinMaxExprI)
public:
  // function null: a zero function.
  KivEvalCumulMinMaxExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                          KivEvalCumulFunctionExprI* function, KivEvalIntExprI* start, KivEvalIntExprI* end);
  // KivModelEvaluator::Unbound for an end that is not bound; KivInvalidExpression of kind 9 for a
  // window outside the horizon, of kind 8 for an end before the start.
  void computeRange() override;
  void setRangeInternal(KivInt, KivInt) override {}
  void accept(KivEvalExprVisitor* visitor) override;
  void normalize(KivEvalNormalizer* normalizer) override;

private:
  KivEvalCumulFunctionExprI* function_;
  KivEvalIntExprI* start_;
  KivEvalIntExprI* end_;
};

// The number of segments, a segment's start, end or value, or the value at a point of a cumul
// function (the even kinds of the segment readings).
class KivEvalCumulFunctionValueExprI : public KivEvalIntExprI {
  KIV_RTTI_DECLARE(KivEvalCumulFunctionValueExprI)
public:
  // argument may be null (number of segments).
  KivEvalCumulFunctionValueExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                 KivEvalCumulFunctionExprI* function, KivEvalIntExprI* argument);
  void computeRange() override;
  void setRangeInternal(KivInt, KivInt) override {}
  void accept(KivEvalExprVisitor* visitor) override;
  void normalize(KivEvalNormalizer* normalizer) override;

private:
  KivEvalCumulFunctionExprI* function_;
  KivEvalIntExprI* argument_;
};

// alwaysIn / alwaysEqual of a cumul function over a fixed window or over an interval.
class KivEvalExprAlwaysInI : public KivEvalConstraintI {
  KIV_RTTI_DECLARE(KivEvalExprAlwaysInI)
public:
  // valueMax may be null (alwaysEqual); start and end null for the interval form, interval null
  // for the fixed form; function null for a zero function.
  KivEvalExprAlwaysInI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalCumulFunctionExprI* function,
                       KivEvalIntExprI* valueMin, KivEvalIntExprI* valueMax, KivEvalIntExprI* start,
                       KivEvalIntExprI* end, KivEvalIntervalExprI* interval);
  void computeRange() override;
  // A violated constraint fails the evaluation.
  void post() override;
  void accept(KivEvalExprVisitor* visitor) override;
  void normalize(KivEvalNormalizer* normalizer) override;

private:
  std::vector<KivEvalExprI*> operands() const;

  KivEvalCumulFunctionExprI* function_;
  KivEvalIntExprI* valueMin_;
  KivEvalIntExprI* valueMax_;
  KivEvalIntExprI* start_;
  KivEvalIntExprI* end_;
  KivEvalIntervalExprI* interval_;
};
