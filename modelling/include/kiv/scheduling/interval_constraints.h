// Constraints over arrays of interval variables built through the modelling API: a master interval
// with its alternatives (one, or a cardinality of them, is executed with it), the span of an array
// and its synchronisation with the master, the forbidden times of an interval given by a step
// function, the isomorphism of two interval arrays, and over sequences of intervals: no overlap,
// the order of two intervals, the same order in two sequences, and the times and types of the
// neighbours of an interval as integer expressions.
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

// ==== orders in a sequence ========================================================================

// Two intervals of a sequence (either may be null), shared by the before and next constraints.
class KivSequenceOrderI : public KivConstraintI {
public:
  KivIntervalSequenceVarI* getSequence() const { return sequence_; }
  // Null when not given.
  KivIntervalExprI* getFirst() const { return first_; }
  KivIntervalExprI* getSecond() const { return second_; }

  bool hasDecisionVar() override;
  // Ends the constraint once the sequence or one of the intervals is gone.
  void endIfUsingMarked() override;
  // The sequence, then the intervals that are given.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // name or the class word "(" id ")", "[" sequence ":" first ":" second "]" (a missing interval
  // writes nothing).
  void display(std::ostream& os) const override;

protected:
  KivSequenceOrderI(KivEnvI* env, KivIntervalSequenceVarI* sequence, KivIntervalExprI* first, KivIntervalExprI* second,
                    const char* name);
  ~KivSequenceOrderI() override;
  virtual const char* displayWord() const = 0;

  KivIntervalSequenceVarI* sequence_;
  KivIntervalExprI* first_;
  KivIntervalExprI* second_;
};

// When both are present, the first interval comes before the second in the sequence.
class KivSequenceBeforeConstraintI : public KivSequenceOrderI {
  KIV_RTTI_DECLARE(KivSequenceBeforeConstraintI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivSequenceBeforeConstraintI(KivEnvI* env, KivIntervalSequenceVarI* sequence, KivIntervalExprI* first,
                               KivIntervalExprI* second, const char* name = nullptr);
  ~KivSequenceBeforeConstraintI() override;
  // Over the copies of the sequence and the intervals, with the same name.
  KivExtractableI* makeClone(KivEnvI* env) const override;

protected:
  const char* displayWord() const override { return "KivSequenceBefore"; }
};

// The second interval directly follows the first in the sequence; without a first interval the
// second is the first of the sequence, without a second interval the first is its last.
class KivSequenceNextConstraintI : public KivSequenceOrderI {
  KIV_RTTI_DECLARE(KivSequenceNextConstraintI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivSequenceNextConstraintI(KivEnvI* env, KivIntervalSequenceVarI* sequence, KivIntervalExprI* first,
                             KivIntervalExprI* second, const char* name = nullptr);
  ~KivSequenceNextConstraintI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;

protected:
  const char* displayWord() const override { return "KivSequenceNext"; }
};

// ==== the same order in two sequences =============================================================

// Same 1: the two sequences order their intervals alike, position for position of the two interval
// arrays when they are given (else of the sequences); same 0: the intervals present in both keep
// the same order (a common subsequence).
class KivSameSequenceI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivSameSequenceI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivSameSequenceI(KivEnvI* env, KivIntervalSequenceVarI* first, KivIntervalSequenceVarI* second, KivInt same = 1,
                   const char* name = nullptr);
  // Own copies of the arrays (the intervals are only referred to); empty handles: no arrays.
  KivSameSequenceI(KivEnvI* env, KivIntervalSequenceVarI* first, KivIntervalSequenceVarI* second,
                   const KivExtractableArray& intervals1, const KivExtractableArray& intervals2, KivInt same = 1,
                   const char* name = nullptr);
  ~KivSameSequenceI() override;

  KivInt getSame() const { return same_; }
  KivIntervalSequenceVarI* getFirst() const { return first_; }
  KivIntervalSequenceVarI* getSecond() const { return second_; }
  // Empty handles when not given.
  const KivExtractableArray& getIntervals1() const { return intervals1_; }
  const KivExtractableArray& getIntervals2() const { return intervals2_; }
  bool hasArrays() const { return !intervals1_.isEmpty() && !intervals2_.isEmpty(); }

  bool hasDecisionVar() override;
  // Over the copies of the sequences and of the arrays' intervals, with the same flag and name.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // Ends the constraint once a sequence or an interval of the arrays is gone.
  void endIfUsingMarked() override;
  // The two sequences, then the arrays.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // name or "KivSameSequence(" id ")" (same 0: "KivSameCommonSubsequence"), "[" first ":" second,
  // then ":{" first array "}:{" second array "}" when there are arrays, "]".
  void display(std::ostream& os) const override;

private:
  KivInt same_;
  KivIntervalSequenceVarI* first_;
  KivIntervalSequenceVarI* second_;
  KivExtractableArray intervals1_;
  KivExtractableArray intervals2_;
};

// ==== the neighbours of an interval in a sequence =================================================

// Kinds 0-4: the type, start, end, size and length of the interval that follows the given one in
// the sequence; 5-9: the same of the interval before it. The last value is taken when there is no
// such interval, the absent value when the given interval is absent.
class KivSequenceExprI : public KivIntExprI {
  KIV_RTTI_DECLARE(KivSequenceExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  using EvalHook = KivNum (*)(KivAlgorithmI* algorithm, KivSequenceExprI* expression);
  static EvalHook Evaluator;

  KivSequenceExprI(KivEnvI* env, KivInt kind, KivIntervalSequenceVarI* sequence, KivIntervalExprI* interval,
                   KivInt lastValue = 0, KivInt absentValue = 0, const char* name = nullptr);
  ~KivSequenceExprI() override;

  KivInt getKind() const { return kind_; }
  KivIntervalSequenceVarI* getSequence() const { return sequence_; }
  KivIntervalExprI* getInterval() const { return interval_; }
  KivInt getLastValue() const { return lastValue_; }
  KivInt getAbsentValue() const { return absentValue_; }

  // Through the installed hook, else the environment's model evaluator.
  KivNum eval(KivAlgorithmI* algorithm) override;
  bool hasDecisionVar() override;
  // Over the copies of the sequence and the interval, with the same kind, values and name.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // Ends the expression once its sequence or interval is gone.
  void endIfUsingMarked() override;
  // The sequence, then the interval.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // name or "KivStartOfNext(" id ")" (the kind's word, "?" for an unknown kind), "[" sequence ":"
  // interval ":" last value ":" absent value "]".
  void display(std::ostream& os) const override;

private:
  KivInt kind_;
  KivIntervalSequenceVarI* sequence_;
  KivIntervalExprI* interval_;
  KivInt lastValue_;
  KivInt absentValue_;
};
