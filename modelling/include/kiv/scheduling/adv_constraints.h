// The interval and sequence constraints that the language's scheduling functions build over
// arguments only the language runtime knows: collected maps of intervals, sequences given as
// expressions and integer expressions evaluated later ("alternative", "span", "synchronize",
// "noOverlap", "sameSequence", "before", "first", "last", "prev", "typeOfNext" and the other
// neighbour values, "isomorphism", "multipleSpan", "forbidStart", "forbidEnd", "forbidExtent").
//
// Each object records the arguments of one call and computes nothing: the model evaluator and the
// CP extraction find it by its type index and read its arguments. Expressions and tuple sets are
// counted (released when the object goes); intervals, sequences, collected maps and functions are
// only referred to. Every class refuses direct extraction and removal (empty class hooks), copies
// itself over the target environment's copies of its arguments and ends when one of its arguments
// ends. The display is a debugging dump: arguments are written as addresses.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/constraint.h"
#include "kiv/expr.h"
#include "kiv/operand_ref.h"

class KivAdvPiecewiseFunctionExprI;
class KivExtractableCollectedMapI;
class KivIntervalSequenceExprI;
class KivIntervalExprI;
class KivNumCollectedMapI;
class KivTupleSetExprI;

// The evaluation hook of an expression of this family: its value under the algorithm's solution.
using KivAdvEvalHook = KivNum (*)(KivAlgorithmI* algorithm, KivExtractableI* expression);

// ==== a master interval and a collected map of slaves ============================================

template <class Derived>
class KivAdvMasterSlavesI : public KivConstraintI {
public:
  KivIntervalExprI* getMaster() const { return master_; }
  KivExtractableCollectedMapI* getSlaves() const { return slaves_; }

  // Over the copies of master and slaves (and of the cardinality), with the same name.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // The master, the slaves, the cardinality when there is one.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // Header, then "_master", "_slaves" (and "_cardinality", written also when there is none).
  void display(std::ostream& os) const override;

protected:
  KivAdvMasterSlavesI(KivEnvI* env, KivIntervalExprI* master, KivExtractableCollectedMapI* slaves,
                      KivIntExprI* cardinality, const char* name)
      : KivConstraintI(env, name), master_(master), slaves_(slaves), cardinality_(cardinality) {}

  KivIntervalExprI* master_;
  KivExtractableCollectedMapI* slaves_;
  // Not counted.
  KivIntExprI* cardinality_;
};

class KivAdvAlternativeI : public KivAdvMasterSlavesI<KivAdvAlternativeI> {
  KIV_RTTI_DECLARE(KivAdvAlternativeI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  static constexpr bool HasCardinality = true;
  // cardinality may be null.
  KivAdvAlternativeI(KivEnvI* env, KivIntervalExprI* master, KivExtractableCollectedMapI* slaves,
                     KivIntExprI* cardinality, const char* name = nullptr)
      : KivAdvMasterSlavesI(env, master, slaves, cardinality, name) {}
  ~KivAdvAlternativeI() override;
  KivIntExprI* getCardinality() const { return cardinality_; }
};

class KivAdvSpanI : public KivAdvMasterSlavesI<KivAdvSpanI> {
  KIV_RTTI_DECLARE(KivAdvSpanI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  static constexpr bool HasCardinality = false;
  KivAdvSpanI(KivEnvI* env, KivIntervalExprI* master, KivExtractableCollectedMapI* slaves, const char* name = nullptr)
      : KivAdvMasterSlavesI(env, master, slaves, nullptr, name) {}
  ~KivAdvSpanI() override;
};

class KivAdvSynchronizeI : public KivAdvMasterSlavesI<KivAdvSynchronizeI> {
  KIV_RTTI_DECLARE(KivAdvSynchronizeI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  static constexpr bool HasCardinality = false;
  KivAdvSynchronizeI(KivEnvI* env, KivIntervalExprI* master, KivExtractableCollectedMapI* slaves,
                     const char* name = nullptr)
      : KivAdvMasterSlavesI(env, master, slaves, nullptr, name) {}
  ~KivAdvSynchronizeI() override;
};

// ==== no overlap ==================================================================================

// Over a collected map of intervals, or over a sequence with optional transition distances (an
// integer tuple set, counted) and an optional flag telling that they apply between direct
// successors only (counted). Exactly one of the two forms is set.
class KivAdvNoOverlapI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivAdvNoOverlapI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAdvNoOverlapI(KivEnvI* env, KivExtractableCollectedMapI* intervals, const char* name = nullptr);
  KivAdvNoOverlapI(KivEnvI* env, KivIntervalSequenceExprI* sequence, KivTupleSetExprI* distances, KivIntExprI* direct,
                   const char* name = nullptr);
  ~KivAdvNoOverlapI() override;

  KivExtractableCollectedMapI* getIntervals() const { return intervals_; }
  KivIntervalSequenceExprI* getSequence() const { return sequence_; }
  KivTupleSetExprI* getDistances() const { return distances_.get(); }
  KivIntExprI* getDirect() const { return direct_.get(); }

  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  // Map form: the intervals. Sequence form: sequence, distances, direct (when present).
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;

private:
  KivExtractableCollectedMapI* intervals_ = nullptr;
  KivIntervalSequenceExprI* sequence_ = nullptr;
  KivOperandRef<KivTupleSetExprI> distances_;
  KivOperandRef<KivIntExprI> direct_;
};

// ==== same sequence ===============================================================================

// same 1: "sameSequence", 0: "sameCommonSubsequence". The maps are optional (given together).
class KivAdvSameSequenceI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivAdvSameSequenceI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAdvSameSequenceI(KivEnvI* env, KivIntervalSequenceExprI* sequence1, KivIntervalSequenceExprI* sequence2,
                      KivExtractableCollectedMapI* map1, KivExtractableCollectedMapI* map2, KivInt same,
                      const char* name = nullptr);
  ~KivAdvSameSequenceI() override;

  KivIntervalSequenceExprI* getSequence1() const { return sequence1_; }
  KivIntervalSequenceExprI* getSequence2() const { return sequence2_; }
  KivExtractableCollectedMapI* getMap1() const { return map1_; }
  KivExtractableCollectedMapI* getMap2() const { return map2_; }
  KivInt getSame() const { return same_; }

  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;

private:
  KivIntervalSequenceExprI* sequence1_;
  KivIntervalSequenceExprI* sequence2_;
  KivExtractableCollectedMapI* map1_;
  KivExtractableCollectedMapI* map2_;
  KivInt same_;
};

// ==== orders in a sequence ========================================================================

// A sequence and two intervals, each interval optional. Unnamed. Derived gives the labels of the
// two intervals in the display (FirstLabel, SecondLabel).
template <class Derived>
class KivAdvSequenceOrderI : public KivConstraintI {
public:
  KivIntervalSequenceExprI* getSequence() const { return sequence_; }

  KivExtractableI* makeClone(KivEnvI* env) const override;
  // The sequence, then the intervals that are present.
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // Header, then "_seq" and the two intervals' lines (written also for an absent one).
  void display(std::ostream& os) const override;

protected:
  KivAdvSequenceOrderI(KivEnvI* env, KivIntervalSequenceExprI* sequence, KivIntervalExprI* first,
                       KivIntervalExprI* second)
      : KivConstraintI(env), sequence_(sequence), first_(first), second_(second) {}

  KivIntervalSequenceExprI* sequence_;
  KivIntervalExprI* first_;
  KivIntervalExprI* second_;
};

// pred comes before succ in the sequence.
class KivAdvSequenceBeforeConstraintI : public KivAdvSequenceOrderI<KivAdvSequenceBeforeConstraintI> {
  KIV_RTTI_DECLARE(KivAdvSequenceBeforeConstraintI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  static constexpr const char* FirstLabel = "_pred";
  static constexpr const char* SecondLabel = "_succ";
  KivAdvSequenceBeforeConstraintI(KivEnvI* env, KivIntervalSequenceExprI* sequence, KivIntervalExprI* pred,
                                  KivIntervalExprI* succ)
      : KivAdvSequenceOrderI(env, sequence, pred, succ) {}
  ~KivAdvSequenceBeforeConstraintI() override;

  KivIntervalExprI* getPred() const { return first_; }
  KivIntervalExprI* getSucc() const { return second_; }
};

// "first"(s, a): prev null, next a; "last"(s, a): prev a, next null; "prev"(s, a, b): prev a, next
// b.
class KivAdvSequenceNextConstraintI : public KivAdvSequenceOrderI<KivAdvSequenceNextConstraintI> {
  KIV_RTTI_DECLARE(KivAdvSequenceNextConstraintI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  static constexpr const char* FirstLabel = "_prev";
  static constexpr const char* SecondLabel = "_next";
  KivAdvSequenceNextConstraintI(KivEnvI* env, KivIntervalSequenceExprI* sequence, KivIntervalExprI* prev,
                                KivIntervalExprI* next)
      : KivAdvSequenceOrderI(env, sequence, prev, next) {}
  ~KivAdvSequenceNextConstraintI() override;

  KivIntervalExprI* getPrev() const { return first_; }
  KivIntervalExprI* getNext() const { return second_; }
};

// ==== a value of the neighbour of an interval in a sequence =======================================

// Kinds 0-4: type, start, end, size, length of the next interval; 5-9: the same of the previous one.
enum KivAdvSequenceExprKind : std::int32_t {
  KivTypeOfNext = 0,
  KivStartOfNext = 1,
  KivEndOfNext = 2,
  KivSizeOfNext = 3,
  KivLengthOfNext = 4,
  KivTypeOfPrevious = 5,
  KivStartOfPrevious = 6,
  KivEndOfPrevious = 7,
  KivSizeOfPrevious = 8,
  KivLengthOfPrevious = 9,
};

class KivAdvSequenceExprI : public KivIntExprI {
  KIV_RTTI_DECLARE(KivAdvSequenceExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Installed by the CP extraction: the value in the CP solver's solution.
  static KivAdvEvalHook EvalHook;

  // lastValue (required) and absentValue (may be null) are counted.
  KivAdvSequenceExprI(KivEnvI* env, std::int32_t kind, KivIntervalSequenceExprI* sequence, KivIntervalExprI* interval,
                      KivIntExprI* lastValue, KivIntExprI* absentValue, const char* name = nullptr);
  ~KivAdvSequenceExprI() override;

  std::int32_t getKind() const { return kind_; }
  KivIntervalSequenceExprI* getSequence() const { return sequence_; }
  KivIntervalExprI* getInterval() const { return interval_; }
  KivIntExprI* getLastValue() const { return lastValue_.get(); }
  KivIntExprI* getAbsentValue() const { return absentValue_.get(); }

  // Through EvalHook; on any failure (KivNotImplemented "KivAdvSequenceExprI::eval(const
  // KivAlgorithm) const" without a hook) the environment's default evaluator when it has a solution
  // getter, else the failure.
  KivNum eval(KivAlgorithmI* algorithm) override;
  // Only into its own environment: KivWrongUsage "ASSERT FAILED: " for any other.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // The kind's name " (" name or id "):  [" sequence ":" interval ":" lastValue (":" absentValue) "]";
  // KivWrongUsage "ASSERT FAILED: " for a kind outside 0..9, before anything is written.
  void display(std::ostream& os) const override;

private:
  std::int32_t kind_;
  KivIntervalSequenceExprI* sequence_;
  KivIntervalExprI* interval_;
  KivOperandRef<KivIntExprI> lastValue_;
  KivOperandRef<KivIntExprI> absentValue_;
};

// ==== two collected maps of intervals =============================================================

// isomorphism 1: "isomorphism", 0: "multipleSpan". indexMap and value are optional; value is counted.
class KivAdvIntervalMapConstraintI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivAdvIntervalMapConstraintI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAdvIntervalMapConstraintI(KivEnvI* env, KivExtractableCollectedMapI* map1, KivExtractableCollectedMapI* map2,
                               KivNumCollectedMapI* indexMap, KivIntExprI* value, KivInt isomorphism,
                               const char* name = nullptr);
  ~KivAdvIntervalMapConstraintI() override;

  KivExtractableCollectedMapI* getMap1() const { return map1_; }
  KivExtractableCollectedMapI* getMap2() const { return map2_; }
  KivNumCollectedMapI* getIndexMap() const { return indexMap_; }
  KivIntExprI* getValue() const { return value_.get(); }
  KivInt isIsomorphism() const { return isomorphism_; }

  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;

private:
  KivExtractableCollectedMapI* map1_;
  KivExtractableCollectedMapI* map2_;
  KivNumCollectedMapI* indexMap_;
  KivOperandRef<KivIntExprI> value_;
  KivInt isomorphism_;
};

// The builders of "isomorphism" and "multipleSpan" (indexMap and value may be null).
KivAdvIntervalMapConstraintI* KivIsomorphism(KivEnvI* env, KivExtractableCollectedMapI* map1,
                                             KivExtractableCollectedMapI* map2, KivNumCollectedMapI* indexMap = nullptr,
                                             KivIntExprI* value = nullptr, const char* name = nullptr);
KivAdvIntervalMapConstraintI* KivMultipleSpan(KivEnvI* env, KivExtractableCollectedMapI* map1,
                                              KivExtractableCollectedMapI* map2,
                                              KivNumCollectedMapI* indexMap = nullptr, KivIntExprI* value = nullptr,
                                              const char* name = nullptr);

// ==== forbidden times =============================================================================

enum KivAdvForbidKind : std::int32_t { KivForbidStart = 0, KivForbidEnd = 1, KivForbidExtent = 2 };

// The interval may not start, end or extend over the points where the step function is 0. Unnamed.
class KivAdvForbidTimesI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivAdvForbidTimesI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAdvForbidTimesI(KivEnvI* env, KivIntervalExprI* interval, std::int32_t type,
                     KivAdvPiecewiseFunctionExprI* function);
  ~KivAdvForbidTimesI() override;

  KivIntervalExprI* getInterval() const { return interval_; }
  std::int32_t getType() const { return type_; }
  KivAdvPiecewiseFunctionExprI* getFunction() const { return function_; }

  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;

private:
  KivIntervalExprI* interval_;
  std::int32_t type_;
  KivAdvPiecewiseFunctionExprI* function_;
};
