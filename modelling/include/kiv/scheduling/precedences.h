// Constraints between interval variables: precedences with a delay, relations between presence
// statuses, and the presence of one interval.
#pragma once

#include <iosfwd>

#include "kiv/constraint.h"
#include "kiv/operand_ref.h"

class KivIntervalExprI;

// The point of a (its start when bit 0, else its end) plus the delay is at most (bit 1: equal to)
// the point of b (its start when bit 2, else its end).
enum KivPrecedenceType : KivInt {
  KivEndBeforeEnd = 0,
  KivStartBeforeEnd = 1,
  KivEndAtEnd = 2,
  KivStartAtEnd = 3,
  KivEndBeforeStart = 4,
  KivStartBeforeStart = 5,
  KivEndAtStart = 6,
  KivStartAtStart = 7,
};

class KivPrecedenceI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivPrecedenceI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Bit 3 of the kind word: the delay is a number.
  static constexpr KivInt DelayIsNumber = 8;

  // The delay expression is counted.
  KivPrecedenceI(KivEnvI* env, KivIntervalExprI* a, KivInt type, KivIntervalExprI* b, KivNumExprI* delay);
  KivPrecedenceI(KivEnvI* env, KivIntervalExprI* a, KivInt type, KivIntervalExprI* b, KivInt delay);
  ~KivPrecedenceI() override;

  KivInt getType() const { return kindWord_ & 7; }
  bool hasNumberDelay() const { return (kindWord_ & DelayIsNumber) != 0; }
  KivIntervalExprI* getFirst() const { return a_; }
  KivIntervalExprI* getSecond() const { return b_; }
  // KivWrongUsage "ASSERT FAILED: getDelayExpr: delay is a number." for a number delay.
  KivNumExprI* getDelayExpr() const;
  KivInt getDelayValue() const { return delayValue_; }

  bool hasDecisionVar() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // name or the type's name "(" id ")", "[" a ":" b, ":" delay (a number only when not 0), "]".
  void display(std::ostream& os) const override;

private:
  KivInt kindWord_;
  KivIntervalExprI* a_;
  KivIntervalExprI* b_;
  KivOperandRef<KivNumExprI> delayExpr_;
  KivInt delayValue_ = 0;
};

// Relations between the presence of two intervals.
enum KivStatusRelationKind : std::int32_t {
  KivImplies = 0,       // the first present: the second present
  KivImpliesNot = 1,    // the first present: the second absent
  KivOrWith = 2,        // at least one present
  KivEquivalentTo = 3,  // both present or both absent
  KivOppositeOf = 4,    // exactly one present
};

class KivStatusRelationI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivStatusRelationI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivStatusRelationI(KivEnvI* env, std::int32_t kind, KivIntervalExprI* first, KivIntervalExprI* second,
                     const char* name = nullptr);
  ~KivStatusRelationI() override;

  std::int32_t getKind() const { return kind_; }
  KivIntervalExprI* getFirst() const { return first_; }
  KivIntervalExprI* getSecond() const { return second_; }

  bool hasDecisionVar() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // name or "KivExtractable(" id ")", "[" first ":" kind word ":" second "]".
  void display(std::ostream& os) const override;

private:
  std::int32_t kind_;
  KivIntervalExprI* first_;
  KivIntervalExprI* second_;
};

// The interval is present.
class KivExecuteI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivExecuteI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivExecuteI(KivEnvI* env, KivIntervalExprI* interval, const char* name = nullptr);
  ~KivExecuteI() override;

  KivIntervalExprI* getInterval() const { return interval_; }

  bool hasDecisionVar() override;
  // The copy takes the source's name.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // name or "KivPresenceOf(" id ")", then "(" interval ")".
  void display(std::ostream& os) const override;

private:
  KivIntervalExprI* interval_;
};
