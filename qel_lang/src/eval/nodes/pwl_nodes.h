// Piecewise-linear nodes. A function node holds the function as flat arrays: breakpoints b[0..n-2]
// and slopes s[0..n-1] (slope s[0] up to b[0], s[i] between b[i-1] and b[i], s[n-1] after b[n-2];
// two equal consecutive breakpoints make a jump of height s[i]), passing through an anchor point.
// Its range is the function's range over its argument's range. The aggregate over generators (a
// breakpoint and a slope per combination, a last slope and an anchor) builds its function node on
// first use and rebuilds the arrays when the evaluation stamp moved or a dependency changed.
#pragma once

#include <vector>

#include "../eval_nodes.h"

class KivAggregateSlopesPwlExprI;
class KivEvalAggregateSlopesPwlI;

// The arrays of a function in the slopes form.
struct KivEvalPwlData {
  std::vector<KivNum> breakpoints;
  std::vector<KivNum> slopes;
  KivNum anchorX = 0;
  KivNum anchorY = 0;
  // The slopes form of a function given by points (x[i], y[i]) with the slopes before and after
  // them: b[i] = x[i], s[i] = (y[i] - y[i-1]) / (x[i] - x[i-1]), or the jump y[i] - y[i-1] at a
  // repeated abscissa; the anchor is the first point.
  static KivEvalPwlData FromPoints(KivNum before, const std::vector<KivNum>& x, const std::vector<KivNum>& y,
                                   KivNum after);
};

class KivEvalPwlExprI : public KivEvalFloatExprI {
  KIV_RTTI_DECLARE(KivEvalPwlExprI)
public:
  // aggregate: the aggregate that rebuilds the arrays (null for a function given directly).
  KivEvalPwlExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalAggregateSlopesPwlI* aggregate,
                  KivEvalNumExprI* argument, KivEvalPwlData data);
  // The function's bounds over the argument's range.
  void computeRange() override;
  // The function is not narrowed.
  void setRangeInternal(KivNum, KivNum) override {}
  void normalize(KivEvalNormalizer* normalizer) override;
  void accept(KivEvalExprVisitor* visitor) override;
  // The function's value at x (after a jump at a breakpoint other than the first).
  KivNum valueAt(KivNum x);
  // New arrays and anchor; the reference point follows.
  void reset(KivEvalPwlData data);
  // Frees both arrays: the aggregate rebuilds them at the next use.
  void dropArrays();

  KivNum getAnchorX() const { return data_.anchorX; }
  KivNum getAnchorY() const { return data_.anchorY; }
  KivInt getNbBreakpoints() const { return static_cast<KivInt>(data_.breakpoints.size()); }
  KivInt getNbSegments() const { return static_cast<KivInt>(data_.slopes.size()); }
  const KivNum* getBreakpoints() const { return data_.breakpoints.data(); }
  const KivNum* getSlopes() const { return data_.slopes.data(); }

private:
  void ensureArrays();
  void resetReference();
  KivNum valueFrom(KivNum x) const;

  KivEvalAggregateSlopesPwlI* aggregate_;
  KivEvalNumExprI* argument_;
  KivEvalPwlData data_;
  KivNum referenceX_ = 0;
  KivNum referenceY_ = 0;
};

// The function over generators in the slopes form.
class KivEvalAggregateSlopesPwlI : public KivEvalAggregatePwlI {
  KIV_RTTI_DECLARE(KivEvalAggregateSlopesPwlI)
public:
  // The node is pushable and a dependent of the argument, of the comprehension (so of every
  // generator) and of the breakpoint and slope expressions.
  KivEvalAggregateSlopesPwlI(KivQelModelEvaluatorI* evaluator, KivAggregateSlopesPwlExprI* source,
                             KivEvalNumExprI* argument, KivEvalExtendedComprehensionI* comprehension);

  KivNum valueAt(KivNum x) override;
  // The data are bound (at least one combination, each breakpoint and slope, the last slope and the
  // anchor) and the function node is.
  bool isBound() override;
  // The range and its narrowing are the function node's (built or refreshed first).
  void getRange(KivNum& lb, KivNum& ub) override;
  KivNum getMin() override;
  KivNum getMax() override;
  void setMin(KivNum value) override;
  void setMax(KivNum value) override;
  void setRange(KivNum lb, KivNum ub) override;
  // A change of a dependency drops the function node's arrays.
  void push() override;
  void normalize(KivEvalNormalizer* normalizer) override;
  void accept(KivEvalExprVisitor* visitor) override;

  // The function node, built or refreshed first.
  KivEvalPwlExprI* getPwlExpr();
  KivNum getAnchorX() override { return getPwlExpr()->getAnchorX(); }
  KivNum getAnchorY() override { return getPwlExpr()->getAnchorY(); }
  KivInt getNbBreakpoints() override { return getPwlExpr()->getNbBreakpoints(); }
  KivInt getNbSegments() { return getPwlExpr()->getNbSegments(); }
  const KivNum* getBreakpoints() override { return getPwlExpr()->getBreakpoints(); }
  const KivNum* getSlopes() override { return getPwlExpr()->getSlopes(); }
  // Rebuilds the arrays of the function node from the data.
  void refreshPwl();

private:
  // A breakpoint and a slope per combination, then the last slope and the anchor;
  // KivModelEvaluator::Unbound for an unbound breakpoint or slope, KivWrongUsage
  // "KivEvalAggregateSlopesPwlI::makePwl" for an unbound last slope or anchor.
  KivEvalPwlData readData();
  KivNum boundValue(KivExtractableI* expression, bool checkEnds);

  KivQelModelEvaluatorI* qel_;
  KivEvalNumExprI* argument_;
  KivEvalExtendedComprehensionI* comprehension_;
  KivEvalPwlExprI* function_ = nullptr;
};
