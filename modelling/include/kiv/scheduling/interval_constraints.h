// Constraints over arrays of interval variables built through the modelling API: a master interval
// with its alternatives (one, or a cardinality of them, is executed with it), the span of an array
// and its synchronisation with the master, the forbidden times of an interval given by a step
// function, and the isomorphism of two interval arrays.
//
// Each object holds its own copies of the arrays (the elements are only referred to) and ends when
// one of the intervals or functions it refers to ends. Expressions are counted.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/constraint.h"
#include "kiv/expr.h"
#include "kiv/extractable.h"
#include "kiv/operand_ref.h"

class KivAdvPiecewiseFunctionExprI;
class KivIntervalExprI;
class KivIntervalSequenceVarI;
class KivTransitionDistanceI;

// ==== a master interval and an array of intervals ================================================

// The master and the array (interval variables; an element may be null) shared by alternative,
// span and synchronize.
class KivMasterIntervalsI : public KivConstraintI {
public:
  KivIntervalExprI* getMaster() const { return master_; }
  const KivExtractableArray& getIntervals() const { return intervals_; }
  KivInt getSize() const { return intervals_.isEmpty() ? 0 : intervals_.getSize(); }
  KivExtractableI* getInterval(KivInt i) const { return intervals_.getPointer(i); }

  bool hasDecisionVar() override;
  // Ends the constraint once the master or one of the intervals is gone.
  void endIfUsingMarked() override;
  // The master, then the array.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // name or the class word "(" id ")", "[" master ":" "{" intervals by name or display, ", " "}" "]".
  void display(std::ostream& os) const override;

protected:
  KivMasterIntervalsI(KivEnvI* env, KivIntervalExprI* master, const KivExtractableArray& intervals, const char* name);
  ~KivMasterIntervalsI() override;
  // A new array on env of the copies of the intervals (the caller ends it).
  KivExtractableArray copiedIntervals(KivEnvI* env) const;
  virtual const char* displayWord() const = 0;

  KivIntervalExprI* master_;
  KivExtractableArray intervals_;
};

// The master is executed exactly when one of the alternatives is (or the cardinality of them, an
// expression or a stored integer, 1 by default); the executed ones coincide with the master.
class KivAlternativeI : public KivMasterIntervalsI {
  KIV_RTTI_DECLARE(KivAlternativeI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAlternativeI(KivEnvI* env, KivIntervalExprI* master, const KivExtractableArray& alternatives,
                  KivInt cardinality = 1, const char* name = nullptr);
  // The cardinality expression is counted.
  KivAlternativeI(KivEnvI* env, KivIntervalExprI* master, const KivExtractableArray& alternatives,
                  KivIntExprI* cardinality, const char* name = nullptr);
  ~KivAlternativeI() override;

  // Null when the cardinality is a stored integer.
  KivIntExprI* getCardinalityExpr() const { return cardinalityExpr_.get(); }
  KivInt getCardinalityValue() const { return cardinalityValue_; }

  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  // The master, the array, then the cardinality expression when there is one.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // As for the other master constraints, then ":" the cardinality when it is not the stored 1.
  void display(std::ostream& os) const override;

protected:
  const char* displayWord() const override { return "KivAlternative"; }

private:
  KivOperandRef<KivIntExprI> cardinalityExpr_;
  KivInt cardinalityValue_ = 1;
};

// The master covers exactly the executed intervals of the array.
class KivSpanI : public KivMasterIntervalsI {
  KIV_RTTI_DECLARE(KivSpanI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivSpanI(KivEnvI* env, KivIntervalExprI* master, const KivExtractableArray& intervals, const char* name = nullptr);
  ~KivSpanI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;

protected:
  const char* displayWord() const override { return "KivSpan"; }
};

// The executed intervals of the array start and end with the master.
class KivSynchronizeI : public KivMasterIntervalsI {
  KIV_RTTI_DECLARE(KivSynchronizeI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivSynchronizeI(KivEnvI* env, KivIntervalExprI* master, const KivExtractableArray& intervals,
                  const char* name = nullptr);
  ~KivSynchronizeI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;

protected:
  const char* displayWord() const override { return "KivSynchronize"; }
};

// ==== forbidden times =============================================================================

// Kind 0: the interval may not start, 1: end, 2: extend over a point where the step function is 0.
enum KivForbidTimesKind : std::int32_t { KivForbiddenStart = 0, KivForbiddenEnd = 1, KivForbiddenExtent = 2 };

class KivForbidTimesI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivForbidTimesI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivForbidTimesI(KivEnvI* env, std::int32_t kind, KivIntervalExprI* interval, KivAdvPiecewiseFunctionExprI* function,
                  const char* name = nullptr);
  ~KivForbidTimesI() override;

  std::int32_t getKind() const { return kind_; }
  KivIntervalExprI* getInterval() const { return interval_; }
  KivAdvPiecewiseFunctionExprI* getFunction() const { return function_; }

  bool hasDecisionVar() override;
  // Over the copies of the interval and the function, with the same kind and name.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // name or "KivForbidTimes(" id ")", "[" the kind's word ":" interval ":" function "]".
  void display(std::ostream& os) const override;

private:
  std::int32_t kind_;
  KivIntervalExprI* interval_;
  KivAdvPiecewiseFunctionExprI* function_;
};

// ==== two arrays of intervals =====================================================================

// The isomorphism of two interval arrays (kind 1; kind 0: every interval of the second array spans
// some of the first), with an optional array of integer expressions (counted) mapping the second
// array's intervals to positions of the first, and a stored integer that goes with that map.
class KivIntervalMapConstraintI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivIntervalMapConstraintI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // An empty map handle: no map (the value is then not used).
  KivIntervalMapConstraintI(KivEnvI* env, KivInt kind, const KivExtractableArray& intervals1,
                            const KivExtractableArray& intervals2, const KivIntExprArray& map, KivInt value,
                            const char* name = nullptr);
  ~KivIntervalMapConstraintI() override;

  KivInt getKind() const { return kind_; }
  KivInt getValue() const { return value_; }
  const KivExtractableArray& getIntervals1() const { return intervals1_; }
  const KivExtractableArray& getIntervals2() const { return intervals2_; }
  bool hasMap() const { return !map_.isEmpty(); }
  // An empty handle when there is no map.
  const KivIntExprArray& getMap() const { return map_; }

  bool hasDecisionVar() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // Ends the constraint once one of the intervals or map expressions is gone.
  void endIfUsingMarked() override;
  // The first array, the second, then the map.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // name or "KivIsomorphism(" id ")" (kind 0: "KivMultipleSpan"), "[{" first array "}:{" second
  // array "}", then ":{" map "}:" value when there is a map, "]".
  void display(std::ostream& os) const override;

private:
  KivInt kind_;
  KivInt value_;
  KivExtractableArray intervals1_;
  KivExtractableArray intervals2_;
  KivIntExprArray map_;
};

// ==== no overlap ==================================================================================

// The present intervals of the sequence do not overlap; with a transition distance, the distance
// between the types of two intervals separates them: between direct successors only when the flag
// is set, between any two ordered ones otherwise. The distance is referred to, not owned.
class KivNoOverlapI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivNoOverlapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivNoOverlapI(KivEnvI* env, KivIntervalSequenceVarI* sequence, KivTransitionDistanceI* distance = nullptr,
                KivInt direct = 0, const char* name = nullptr);
  ~KivNoOverlapI() override;

  KivIntervalSequenceVarI* getSequence() const { return sequence_; }
  // Null when there is none.
  KivTransitionDistanceI* getDistance() const { return distance_; }
  KivInt getDirect() const { return direct_; }

  bool hasDecisionVar() override;
  // Over the copy of the sequence, with the same distance, flag and name.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // Ends the constraint once the sequence is gone.
  void endIfUsingMarked() override;
  // The sequence.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // name or "KivNoOverlap(" id ")", "[" sequence, then ":" distance and ":" flag when there is a
  // distance, "]".
  void display(std::ostream& os) const override;

private:
  KivIntervalSequenceVarI* sequence_;
  KivTransitionDistanceI* distance_;
  KivInt direct_;
};
