/*
 * Evaluates piecewise-linear functions held as breakpoints, slopes and an anchor point.
 * KivEvalPwlExprI computes values and ranges from these arrays; KivEvalAggregateSlopesPwlI fills
 * them by walking its generators and forwards its value and range calls to one such node. The
 * aggregate rebuilds the arrays when the evaluator's stamp has moved on or when push has dropped
 * them. The slopes number one more than the breakpoints, and the evaluation relies on it.
 */
#include "pwl_nodes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "kiv/aggregate_pwl.h"
#include "kiv/exception.h"
#include "kivqel/eval/model_evaluator.h"

KIV_RTTI_DEFINE(KivEvalPwlExprI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalAggregateSlopesPwlI, KivEvalAggregatePwlI)

KivEvalPwlData KivEvalPwlData::FromPoints(KivNum before, const std::vector<KivNum>& x, const std::vector<KivNum>& y,
                                          KivNum after) {
  // y must be at least as long as x. For n points, n at least 1, this gives n + 1 slopes: before,
  // one per gap, after.
  KivEvalPwlData data;
  data.breakpoints = x;
  data.slopes.reserve(x.size() + 1);
  data.slopes.push_back(before);
  for (std::size_t i = 1; i < x.size(); ++i) {
    KivNum rise = y[i] - y[i - 1];
    // Equal x values mean a jump, stored as its height: points (0,0), (10,20), (10,25) give 2 for
    // the first gap and 5 for the second. valueFrom makes the same distinction when it adds the
    // pieces.
    data.slopes.push_back(x[i] != x[i - 1] ? rise / (x[i] - x[i - 1]) : rise);
  }
  data.slopes.push_back(after);
  if (!x.empty()) {
    data.anchorX = x[0];
    data.anchorY = y[0];
  }
  return data;
}

// ---- the function node --------------------------------------------------------------------------

KivEvalPwlExprI::KivEvalPwlExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                 KivEvalAggregateSlopesPwlI* aggregate, KivEvalNumExprI* argument, KivEvalPwlData data)
    : KivEvalFloatExprI(evaluator, source), aggregate_(aggregate), argument_(argument), data_(std::move(data)) {
  argument_->addDependent(this);
  resetReference();
}

void KivEvalPwlExprI::reset(KivEvalPwlData data) {
  data_ = std::move(data);
  resetReference();
  // The stamp goes back to 0 so that a range computed from the former pieces is not taken as
  // current.
  stamp_ = 0;
}

void KivEvalPwlExprI::dropArrays() {
  // Clearing alone would keep the capacity; shrink_to_fit asks for the memory back. The empty
  // slopes are what ensureArrays later recognises.
  data_.breakpoints.clear();
  data_.breakpoints.shrink_to_fit();
  data_.slopes.clear();
  data_.slopes.shrink_to_fit();
  stamp_ = 0;
}

void KivEvalPwlExprI::resetReference() {
  referenceX_ = data_.breakpoints.empty() ? 0 : data_.breakpoints[0];
  // valueFrom reads referenceY_, so it must be 0 while the offset is measured. Breakpoints 10 and
  // 20, slopes 1, 2, 0 and anchor (0,0): valueFrom(0) is -10, so referenceY_ becomes 10, the value
  // at x = 10.
  referenceY_ = 0;
  if (!data_.slopes.empty()) referenceY_ = data_.anchorY - valueFrom(data_.anchorX);
}

void KivEvalPwlExprI::ensureArrays() {
  // Without an aggregate there is nothing to rebuild from, and the data stay as they are.
  if (!data_.slopes.empty() || aggregate_ == nullptr) return;
  aggregate_->refreshPwl();
}

KivNum KivEvalPwlExprI::valueFrom(KivNum x) const {
  const std::vector<KivNum>& b = data_.breakpoints;
  const std::vector<KivNum>& s = data_.slopes;
  if (s.empty()) return referenceY_;
  // Up to the first breakpoint, or with none at all, the first slope alone gives the value.
  if (b.empty() || x <= b[0]) return (x - referenceX_) * s[0] + referenceY_;
  // c carries the value reached at the left end of the current segment. With the reference
  // (10,10), breakpoints 10 and 20 and slopes 1, 2, 0, x = 15 gives 5 * 2 + 10 = 20, while x = 25
  // passes the loop with c = 30 and ends at 5 * 0 + 30.
  KivNum c = (b[0] - referenceX_) * s[0] + referenceY_;
  std::size_t n = s.size();
  for (std::size_t i = 1; i + 1 < n; ++i) {
    if (b[i] > x) return (x - b[i - 1]) * s[i] + c;
    c += b[i] == b[i - 1] ? s[i] : (b[i] - b[i - 1]) * s[i];
  }
  return (x - b[n - 2]) * s[n - 1] + c;
}

KivNum KivEvalPwlExprI::valueAt(KivNum x) {
  ensureArrays();
  return valueFrom(x);
}

void KivEvalPwlExprI::computeRange() {
  ensureArrays();
  KivNum xl = 0;
  KivNum xu = 0;
  argument_->getRange(xl, xu);
  lb_ = valueFrom(xl);
  // A bound argument needs no search through the breakpoints.
  if (xl == xu) {
    ub_ = lb_;
    return;
  }
  ub_ = valueFrom(xu);
  const std::vector<KivNum>& b = data_.breakpoints;
  auto last = static_cast<KivInt>(b.size());
  // From the last breakpoint at or below xl to the first at or above xu.
  KivInt i0 = -1;
  while (i0 + 1 < last && b[static_cast<std::size_t>(i0 + 1)] <= xl) ++i0;
  KivInt j0 = last;
  for (KivInt j = 0; j < last; ++j) {
    if (b[static_cast<std::size_t>(j)] >= xu) {
      j0 = j;
      break;
    }
  }
  // A linear piece takes its extremes at its ends, so trying breakpoints is enough. Index -1
  // stands for xl and index last for xu: breakpoints 10 and 20 with an argument from 5 to 20 give
  // i0 = -1 and j0 = 1, trying 5, 10 and 20.
  for (KivInt i = i0; i <= j0; ++i) {
    KivNum p = i < 0 ? xl : i >= last ? xu : b[static_cast<std::size_t>(i)];
    KivNum v = valueFrom(p);
    lb_ = std::min(lb_, v);
    ub_ = std::max(ub_, v);
  }
}

void KivEvalPwlExprI::normalize(KivEvalNormalizer* normalizer) { argument_->normalize(normalizer); }

void KivEvalPwlExprI::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  visitor->visitChild(this, argument_);
}

// ---- the aggregate over generators --------------------------------------------------------------

KivEvalAggregateSlopesPwlI::KivEvalAggregateSlopesPwlI(KivQelModelEvaluatorI* evaluator,
                                                       KivAggregateSlopesPwlExprI* source, KivEvalNumExprI* argument,
                                                       KivEvalExtendedComprehensionI* comprehension)
    : KivEvalAggregatePwlI(evaluator, source), qel_(evaluator), argument_(argument), comprehension_(comprehension) {
  pushable_ = 1;
  argument_->addDependent(this);
  comprehension_->addDependent(this);
  comprehension_->addDependentToGenerators(this);
  // Only nodes that already exist are registered; nothing is extracted here.
  for (KivExtractableI* e : std::initializer_list<KivExtractableI*>{source->getBreakpoint(), source->getSlope()})
    if (KivEvalExprI* node = evaluator->getEvalExpr(e)) node->addDependent(this);
}

// checkEnds selects the exception: KivWrongUsage for the anchor and the final slope, Unbound for
// what is read per combination.
KivNum KivEvalAggregateSlopesPwlI::boundValue(KivExtractableI* expression, bool checkEnds) {
  KivEvalNumExprI* node = KivEvalAsNum(qel_->getOrExtractEvalExpr(expression));
  if (node == nullptr || !node->isBound()) {
    if (checkEnds) throw KivWrongUsage("KivEvalAggregateSlopesPwlI::makePwl");
    throw KivModelEvaluator::Unbound(expression);
  }
  return node->getMin();
}

KivEvalPwlData KivEvalAggregateSlopesPwlI::readData() {
  auto* source = static_cast<KivAggregateSlopesPwlExprI*>(source_);
  KivEvalPwlData data;
  {
    // The inner block ends the iterator before the anchor and the final slope are read, as these
    // are taken once, outside the generators.
    KivAdvModelEvaluator::Iterator it(qel_, source->getComprehension());
    for (; it.ok(); ++it) {
      data.breakpoints.push_back(boundValue(source->getBreakpoint(), false));
      data.slopes.push_back(boundValue(source->getSlope(), false));
    }
  }
  data.anchorX = boundValue(source->getAnchorX(), true);
  data.anchorY = boundValue(source->getAnchorY(), true);
  data.slopes.push_back(boundValue(source->getFinalSlope(), true));
  return data;
}

void KivEvalAggregateSlopesPwlI::refreshPwl() {
  // Reading comes first, so an unbound operand throws before function_ or the stamp changes. An
  // existing node is refilled and not replaced, which keeps pointers to it valid.
  KivEvalPwlData data = readData();
  if (function_ == nullptr)
    function_ = qel_->makeNode<KivEvalPwlExprI>(qel_, source_, this, argument_, std::move(data));
  else
    function_->reset(std::move(data));
  stamp_ = evaluator_->getStamp();
}

KivEvalPwlExprI* KivEvalAggregateSlopesPwlI::getPwlExpr() {
  // Zero segments covers the case where push dropped the arrays while the stamp stayed the same.
  if (function_ == nullptr || stamp_ != evaluator_->getStamp() || function_->getNbSegments() == 0) refreshPwl();
  return function_;
}

KivNum KivEvalAggregateSlopesPwlI::valueAt(KivNum x) { return getPwlExpr()->valueAt(x); }

bool KivEvalAggregateSlopesPwlI::isBound() {
  auto* source = static_cast<KivAggregateSlopesPwlExprI*>(source_);
  bool any = false;
  try {
    {
      KivAdvModelEvaluator::Iterator it(qel_, source->getComprehension());
      for (; it.ok(); ++it) {
        any = true;
        boundValue(source->getBreakpoint(), false);
        boundValue(source->getSlope(), false);
      }
    }
    // No combination at all counts as not bound. Otherwise all operands are tested before
    // getPwlExpr, which would throw on an unbound one, and the last answer comes from the function
    // node.
    if (!any) return false;
    for (KivExtractableI* e :
         std::initializer_list<KivExtractableI*>{source->getFinalSlope(), source->getAnchorX(), source->getAnchorY()})
      boundValue(e, true);
  } catch (const KivModelEvaluator::Unbound&) {
    return false;
  } catch (const KivWrongUsage&) {
    return false;
  }
  return getPwlExpr()->isBound();
}

// The range is kept in the function node, so reads and changes all go there, after a rebuild if
// one is due.
void KivEvalAggregateSlopesPwlI::getRange(KivNum& lb, KivNum& ub) { getPwlExpr()->getRange(lb, ub); }
KivNum KivEvalAggregateSlopesPwlI::getMin() { return getPwlExpr()->getMin(); }
KivNum KivEvalAggregateSlopesPwlI::getMax() { return getPwlExpr()->getMax(); }
void KivEvalAggregateSlopesPwlI::setMin(KivNum value) { getPwlExpr()->setMin(value); }
void KivEvalAggregateSlopesPwlI::setMax(KivNum value) { getPwlExpr()->setMax(value); }
void KivEvalAggregateSlopesPwlI::setRange(KivNum lb, KivNum ub) { getPwlExpr()->setRange(lb, ub); }

void KivEvalAggregateSlopesPwlI::push() {
  // The node itself stays and only its arrays go; the next use fills them again through
  // refreshPwl.
  if (function_ != nullptr) function_->dropArrays();
}

void KivEvalAggregateSlopesPwlI::normalize(KivEvalNormalizer* normalizer) { argument_->normalize(normalizer); }

void KivEvalAggregateSlopesPwlI::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  visitor->visitChild(this, argument_);
  visitor->visitChild(this, comprehension_);
}
