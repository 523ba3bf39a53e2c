// The model evaluator's nodes of interval variables and of what is built on them: the start, end,
// length or size of an interval, its presence, and the precedences between two intervals. An
// interval node holds the bounds of its start, end, size and length and what is known of its
// presence; the expression and constraint nodes decide from them, without narrowing them.
#pragma once

#include <initializer_list>
#include <vector>

#include "../eval_nodes.h"
#include "kivqel/eval/model_evaluator.h"

class KivIntervalSequenceVarI;
class KivIntervalVarI;
class KivModelEvaluatorSolutionGetterI;

// The time limits of intervals: starts and ends lie within -IntervalMax .. IntervalMax.
constexpr KivInt KivEvalIntervalMax = 4503599627370494;  // 2^52 - 2

// The evaluator's solution getter when it is active and holds a schedule, else null.
KivModelEvaluatorSolutionGetterI* KivEvalScheduleGetter(KivAdvModelEvaluatorI* evaluator);

// An interval-valued node: the bounds of the interval and its presence, recomputed once per stamp.
class KivEvalIntervalExprI : public KivEvalExprI {
  KIV_RTTI_DECLARE(KivEvalIntervalExprI)
public:
  using KivEvalExprI::KivEvalExprI;
  // Refreshes; the interval is absent, or present with every bound fixed.
  bool isBound();
  // Recomputes the bounds when the evaluator's stamp moved.
  void refresh();
  KivInt getStartMin() const { return sMin_; }
  KivInt getStartMax() const { return sMax_; }
  KivInt getEndMin() const { return eMin_; }
  KivInt getEndMax() const { return eMax_; }
  KivInt getSizeMin() const { return zMin_; }
  KivInt getSizeMax() const { return zMax_; }
  KivInt getLengthMin() const { return lMin_; }
  KivInt getLengthMax() const { return lMax_; }
  bool isPresent() const { return present_; }
  bool isAbsent() const { return !possible_; }
  // Refreshes; then, when the interval is not bound, fixes it for the current stamp at the
  // earliest placement its declaration allows (used where a single value is required without a
  // solution). Here the refresh only.
  virtual void fixToEarliest() { refresh(); }
  // The interval variable the node stands for; null while it stands for none (an element of an
  // array whose keys are not bound yet).
  virtual KivIntervalVarI* getSubstitution() { return nullptr; }
  bool hasSubstitution() { return getSubstitution() != nullptr; }

protected:
  virtual void computeBounds() = 0;
  // The bounds and presence of another interval node (refreshed first).
  void takeBounds(KivEvalIntervalExprI& other);
  // The widest bounds and an undecided presence.
  void widen();

  KivInt sMin_ = -KivEvalIntervalMax;
  KivInt sMax_ = KivEvalIntervalMax;
  KivInt eMin_ = -KivEvalIntervalMax;
  KivInt eMax_ = KivEvalIntervalMax;
  KivInt zMin_ = 0;
  KivInt zMax_ = KivEvalIntervalMax;
  KivInt lMin_ = 0;
  KivInt lMax_ = KivEvalIntervalMax;
  bool present_ = false;
  bool possible_ = true;
};

// An interval variable: the bounds and presence its declaration gives, or its values in the
// schedule of a solution (start, end and size fixed, the length end - start).
class KivEvalIntervalVarI : public KivEvalIntervalExprI {
  KIV_RTTI_DECLARE(KivEvalIntervalVarI)
public:
  KivEvalIntervalVarI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source);
  KivIntervalVarI* getSubstitution() override;
  // A variable marked absent becomes absent; any other becomes present at its earliest start,
  // ending at its earliest end, with its smallest size as size and length.
  void fixToEarliest() override;

protected:
  void computeBounds() override;
};

// A sequence-valued node: the sequence variable it stands for (null while it stands for none).
// The order of its present intervals is read from the schedule of a solution only: without one it
// is never known.
class KivEvalIntervalSequenceExprI : public KivEvalExprI {
  KIV_RTTI_DECLARE(KivEvalIntervalSequenceExprI)
public:
  using KivEvalExprI::KivEvalExprI;
  virtual KivIntervalSequenceVarI* getSubstitution() = 0;
  bool hasSubstitution() { return getSubstitution() != nullptr; }
  // Reads the order again when the evaluator's stamp moved.
  void refresh();
  // The order is known (refreshed first).
  bool isBound();
  // The order tests over interval variables; KivWrongUsage "ASSERT FAILED:
  // KivEvalIntervalSequenceVarI::isPrevious: the sequence var is not bound" (isFirst, isLast,
  // isBefore likewise) while the order is not known. b comes right after a; the first, the last
  // interval; a comes before b.
  bool isPrevious(KivIntervalVarI* a, KivIntervalVarI* b);
  bool isFirst(KivIntervalVarI* a);
  bool isLast(KivIntervalVarI* a);
  bool isBefore(KivIntervalVarI* a, KivIntervalVarI* b);
  // The present intervals in their order (empty while the order is not known).
  const std::vector<KivIntervalVarI*>& getIntervals();
  // The sequence variable's type of an interval (-1 without types), and its position among the
  // sequence's distinct types in order of first occurrence (-1 when not there; the type itself
  // when the sequence has no types).
  KivInt getType(KivIntervalVarI* interval);
  KivInt getTypePosition(KivIntervalVarI* interval);
  // The distinct types of the sequence variable in order of first occurrence.
  const std::vector<KivInt>& getTypeList();

private:
  // The position of an interval in the order, -1 when it is not there; checks that the order is
  // known (KivWrongUsage naming the test).
  KivInt positionOf(KivIntervalVarI* interval, const char* test);

  KivInt orderStamp_ = -1;
  bool ordered_ = false;
  std::vector<KivIntervalVarI*> order_;
  std::vector<KivInt> types_;
};

// A sequence variable.
class KivEvalIntervalSequenceVarI : public KivEvalIntervalSequenceExprI {
  KIV_RTTI_DECLARE(KivEvalIntervalSequenceVarI)
public:
  using KivEvalIntervalSequenceExprI::KivEvalIntervalSequenceExprI;
  KivIntervalSequenceVarI* getSubstitution() override;
};

// The start (kind 0), end (1), length (2) or size (3) of an interval; the absent value's range
// when the interval is absent, the union of both while its presence is undecided.
class KivEvalIntervalVarIntExprI : public KivEvalIntExprI {
  KIV_RTTI_DECLARE(KivEvalIntervalVarIntExprI)
public:
  KivEvalIntervalVarIntExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivInt kind,
                             KivEvalIntervalExprI* interval, KivEvalIntExprI* absent);
  // computeWithMode(0).
  void computeRange() override;
  // The range with the interval refreshed (mode 0) or fixed at its earliest placement (mode 1);
  // in mode 1 a range of more than one value raises KivWrongUsage "ASSERT FAILED:
  // KivEvalIntervalVarIntExprI::computeRange: not bound Expression".
  void computeWithMode(KivInt mode);
  // The single value of mode 1.
  KivInt computeFixed();
  // Fails the evaluation when the range wanted misses the current one, else stores it.
  void setRangeInternal(KivInt lo, KivInt hi) override;
  void normalize(KivEvalNormalizer* normalizer) override;
  void accept(KivEvalExprVisitor* visitor) override;

private:
  // The range from the bounds the interval has now.
  void timeRange();

  KivInt kind_;
  KivEvalIntervalExprI* interval_;
  KivEvalIntExprI* absent_;
};

// Brings interval nodes up to date for a range computation: refreshed (mode 0) or fixed at their
// earliest placements (mode 1).
void KivEvalBringIntervals(KivInt mode, std::initializer_list<KivEvalIntervalExprI*> intervals);

// The interval is present (flag 1) or absent (flag 0).
class KivEvalExecuteI : public KivEvalConstraintI {
  KIV_RTTI_DECLARE(KivEvalExecuteI)
public:
  KivEvalExecuteI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntervalExprI* interval,
                  KivInt present);
  void computeRange() override;
  // Fails the evaluation when the presence is known to be the other.
  void post() override;
  KivEvalConstraintI* makeOpposite() override;
  void accept(KivEvalExprVisitor* visitor) override;

private:
  KivEvalIntervalExprI* interval_;
  KivInt present_;
};

// A point of a (its start or end) plus the delay before (or at) a point of b; true when either
// interval is absent.
class KivEvalPrecedenceI : public KivEvalConstraintI {
  KIV_RTTI_DECLARE(KivEvalPrecedenceI)
public:
  KivEvalPrecedenceI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntervalExprI* a,
                     KivEvalIntervalExprI* b, KivEvalIntExprI* delay, KivInt kind);
  void computeRange() override;
  // Fails the evaluation when the precedence is known to be violated.
  void post() override;
  void normalize(KivEvalNormalizer* normalizer) override;
  void accept(KivEvalExprVisitor* visitor) override;

private:
  KivEvalIntervalExprI* a_;
  KivEvalIntervalExprI* b_;
  KivEvalIntExprI* delay_;
  KivInt kind_;
};
