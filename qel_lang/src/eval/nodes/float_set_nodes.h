// Float set nodes that are not operators over other float sets: the float range lb..ub between two
// float nodes, and an integer set node seen as a float set.
#pragma once

#include "collection_nodes.h"

class KivNumRangeI;

// lb..ub: once both bounds are bound, a new float range from the lower bound's minimum to the
// upper bound's maximum (the empty range 0..-1 when they cross), owned by the node. The range is
// continuous: the node holds no discrete collection, its element bounds are the span of the two
// bound nodes (-inf..+inf while both bounds are constant) and it is never a constant set.
class KivEvalNumRangeExprI : public KivEvalFloatCollectionExprI {
  KIV_RTTI_DECLARE(KivEvalNumRangeExprI)
public:
  KivEvalNumRangeExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalNumExprI* lb,
                       KivEvalNumExprI* ub);
  ~KivEvalNumRangeExprI() override;
  // Both bounds constant, or both bound.
  bool isCollectionBound() override;
  bool isConstant() const override { return false; }
  bool isCollectionConst() const override { return false; }
  void computeRange() override;
  // The range of the current stamp, null while a bound is unknown.
  KivNumRangeI* getRangeValue();
  // A copy of the range the caller owns; KivModelEvaluator::Unbound without one.
  KivRtti* getFreeCopyOfValue() override;
  KivEvalNumExprI* getLowerBound() const { return lower_; }
  KivEvalNumExprI* getUpperBound() const { return upper_; }

protected:
  void computeCollection() override {}

private:
  KivEvalNumExprI* lower_;
  KivEvalNumExprI* upper_;
  KivNumRangeI* range_ = nullptr;
  bool constantBounds_;
};

// The bounds of a float range node: true with lo..hi when the node is one and its range is known.
bool KivEvalFloatRangeBounds(KivEvalExprI* node, KivNum& lo, KivNum& hi);

// An integer set node's collection as a float set: the integers as floats in the operand's order,
// a new set of the node's sort kind owned by the node; known when the operand's set is.
class KivEvalIntCollectionAsNumCollectionI : public KivEvalFloatCollectionExprI {
  KIV_RTTI_DECLARE(KivEvalIntCollectionAsNumCollectionI)
public:
  KivEvalIntCollectionAsNumCollectionI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                       KivEvalIntCollectionExprI* set);
  bool isCollectionBound() override { return set_->isCollectionBound(); }
  KivInt getSize() override { return set_->getSize(); }
  KivEvalIntCollectionExprI* getOperand() const { return set_; }

protected:
  void computeCollection() override;

private:
  KivEvalIntCollectionExprI* set_;
};
