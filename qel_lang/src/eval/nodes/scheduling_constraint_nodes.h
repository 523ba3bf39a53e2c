// The model evaluator's nodes of the scheduling constraints that relate an interval to an array of
// intervals ("span", "synchronize", "alternative"), intervals to each other ("noOverlap",
// "isomorphism", "multipleSpan"), an interval to forbidden times, and the intervals of a sequence
// ("first", "last", "prev", "before", "sameSequence", "sameCommonSubsequence", "noOverlap" over a
// sequence). Like the nodes of the collected-map constraints they check and do not narrow: a node
// stays undecided until the operands it reads are bound, then it is true or false; posted, a
// violated constraint fails the evaluation. One node class serves them all, the check of the
// modelling class deciding.
//
// The order of a sequence is read from the schedule of a solution only: without one every check
// over a sequence stays undecided.
#pragma once

#include <array>
#include <vector>

#include "global_constraint_nodes.h"
#include "interval_nodes.h"

class KivExtractableCollectedMapI;

// The operand nodes of a scheduling constraint in the order of the modelling object's fields;
// an optional operand that is not given is null.
class KivEvalSchedulingOperands {
public:
  KivEvalSchedulingOperands(KivEvalExprI* owner, std::vector<KivEvalExprI*> nodes);

  KivEvalIntervalExprI* interval(std::size_t i) const { return static_cast<KivEvalIntervalExprI*>(nodes_.at(i)); }
  KivEvalIntervalSequenceExprI* sequence(std::size_t i) const {
    return static_cast<KivEvalIntervalSequenceExprI*>(nodes_.at(i));
  }
  KivEvalIntExprI* scalar(std::size_t i) const { return static_cast<KivEvalIntExprI*>(nodes_.at(i)); }
  const std::vector<KivEvalExprI*>& getNodes() const { return nodes_; }
  // The nodes of the intervals of an array in key order (extracted on first use, with the owner
  // made their dependent), each refreshed.
  std::vector<KivEvalIntervalExprI*> intervalsOf(KivExtractableCollectedMapI* map) const;
  // The node of an interval variable (extracted on first use, with the owner made its dependent),
  // refreshed.
  KivEvalIntervalExprI* intervalNode(KivExtractableI* interval) const;

private:
  KivEvalExprI* owner_;
  std::vector<KivEvalExprI*> nodes_;
};

using KivEvalSchedulingCheck = KivEvalVerdict (*)(KivExtractableI* source, const KivEvalSchedulingOperands& operands);

class KivEvalSchedulingCtI : public KivEvalConstraintI {
  KIV_RTTI_DECLARE(KivEvalSchedulingCtI)
public:
  // Registers the node as a dependent of every operand given.
  KivEvalSchedulingCtI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalSchedulingCheck check,
                       std::vector<KivEvalExprI*> operands);
  void computeRange() override;
  // A violated constraint fails the evaluation; an undecided one waits.
  void post() override;
  // visit, then visitChild with every operand given, in order.
  void accept(KivEvalExprVisitor* visitor) override;
  void normalize(KivEvalNormalizer* normalizer) override;

private:
  KivEvalSchedulingCheck check_;
  KivEvalSchedulingOperands operands_;
};

// The checks, one per modelling class (noOverlap in both its forms).
KivEvalVerdict KivEvalSpanCheck(KivExtractableI* source, const KivEvalSchedulingOperands& operands);
KivEvalVerdict KivEvalSynchronizeCheck(KivExtractableI* source, const KivEvalSchedulingOperands& operands);
KivEvalVerdict KivEvalAlternativeCheck(KivExtractableI* source, const KivEvalSchedulingOperands& operands);
KivEvalVerdict KivEvalNoOverlapCheck(KivExtractableI* source, const KivEvalSchedulingOperands& operands);
KivEvalVerdict KivEvalForbidTimesCheck(KivExtractableI* source, const KivEvalSchedulingOperands& operands);
KivEvalVerdict KivEvalIntervalMapCheck(KivExtractableI* source, const KivEvalSchedulingOperands& operands);
// The orders of a sequence, decided on a known order only (read from the schedule of a solution):
// before (operands: sequence, predecessor, successor), first, last and prev (sequence, previous,
// next; either may be null), sameSequence and sameCommonSubsequence (the two sequences).
KivEvalVerdict KivEvalSequenceBeforeCheck(KivExtractableI* source, const KivEvalSchedulingOperands& operands);
KivEvalVerdict KivEvalSequenceNextCheck(KivExtractableI* source, const KivEvalSchedulingOperands& operands);
KivEvalVerdict KivEvalSameSequenceCheck(KivExtractableI* source, const KivEvalSchedulingOperands& operands);

// The type, start, end, size or length of the interval that follows (kinds 0-4) or precedes (5-9)
// an interval in a sequence: the widest range of the kind until the sequence's order is known; the
// absent value for an absent interval; the last value when there is no such neighbour; KivWrongUsage
// "KivSequenceExpr: the interval is not in the sequence" for a present interval outside the order.
class KivEvalAdvSequenceExprI : public KivEvalIntExprI {
  KIV_RTTI_DECLARE(KivEvalAdvSequenceExprI)
public:
  // absent may be null.
  KivEvalAdvSequenceExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                          KivEvalIntervalSequenceExprI* sequence, KivEvalIntervalExprI* interval, KivEvalIntExprI* last,
                          KivEvalIntExprI* absent);
  void computeRange() override;
  // Nothing: the operands are not narrowed.
  void setRangeInternal(KivInt, KivInt) override {}
  void accept(KivEvalExprVisitor* visitor) override;
  void normalize(KivEvalNormalizer* normalizer) override;

private:
  // The operands in order, absent ones null.
  std::array<KivEvalExprI*, 4> operands() const;

  KivEvalIntervalSequenceExprI* sequence_;
  KivEvalIntervalExprI* interval_;
  KivEvalIntExprI* last_;
  KivEvalIntExprI* absent_;
};
