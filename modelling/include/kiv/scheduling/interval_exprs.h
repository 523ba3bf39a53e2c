// Expressions over interval variables: a time of an interval (start, end, length, size) as an
// integer, a function evaluated at such a time, and the overlap length of an interval with another
// interval or with a fixed range. Each has a value for the case where the interval is absent,
// given as a number or as a counted expression.
#pragma once

#include <iosfwd>

#include "kiv/expr.h"
#include "kiv/operand_ref.h"

class KivAdvPiecewiseFunctionExprI;
class KivIntervalExprI;
class KivParameterI;

// Kinds of the times of an interval (bits 0-4 of a kind word); bit 6 tells that the absent value is
// an expression.
enum KivIntervalTimeKind : KivInt { KivStartTime = 0, KivEndTime = 1, KivLengthTime = 2, KivSizeTime = 3 };
inline constexpr KivInt KivAbsentIsExpr = 0x40;

// A time of an interval as an integer expression.
class KivIntervalVarExprI : public KivIntExprI {
  KIV_RTTI_DECLARE(KivIntervalVarExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  using EvalHook = KivNum (*)(KivAlgorithmI* algorithm, KivIntervalVarExprI* expression);
  static EvalHook Evaluator;

  // The absent value is the expression (counted) when one is given, else 0.
  KivIntervalVarExprI(KivEnvI* env, KivIntervalExprI* interval, KivInt kind, KivNumExprI* absentExpr);
  KivIntervalVarExprI(KivEnvI* env, KivIntervalExprI* interval, KivInt kind, KivInt absentValue);
  ~KivIntervalVarExprI() override;

  KivIntervalExprI* getInterval() const { return interval_; }
  KivInt getKindWord() const { return kindWord_; }
  KivInt getKind() const { return kindWord_ & 0x1f; }
  KivNumExprI* getAbsentExpr() const { return absentExpr_; }
  KivInt getAbsentValue() const { return absentValue_; }

  KivNum eval(KivAlgorithmI* algorithm) override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // Ends the expression when its interval is gone (leaving the interval's cache first).
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // name or "KivStartOf(" id ")" (KivEndOf, KivLengthOf, KivSizeOf), "[" interval ":" absent "]".
  void display(std::ostream& os) const override;

private:
  KivIntervalExprI* interval_;
  KivInt kindWord_;
  KivOperandRef<KivNumExprI> absentExpr_;
  KivInt absentValue_ = 0;
};

// A function evaluated at a time of an interval.
class KivIntervalVarEvalI : public KivNumExprI {
  KIV_RTTI_DECLARE(KivIntervalVarEvalI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  using EvalHook = KivNum (*)(KivAlgorithmI* algorithm, KivIntervalVarEvalI* expression);
  static EvalHook Evaluator;

  // A function expression; the absent value is the expression (counted) when given, else 0.
  KivIntervalVarEvalI(KivEnvI* env, KivIntervalExprI* interval, KivInt kind, KivAdvPiecewiseFunctionExprI* function,
                      KivNumExprI* absentExpr);
  // A function object (not owned) and an absent number.
  KivIntervalVarEvalI(KivEnvI* env, KivIntervalExprI* interval, KivInt kind, KivParameterI* function,
                      KivNum absentValue);
  ~KivIntervalVarEvalI() override;

  KivIntervalExprI* getInterval() const { return interval_; }
  KivInt getKindWord() const { return kindWord_; }
  KivInt getKind() const { return kindWord_ & 0x1f; }
  KivParameterI* getFunctionObject() const { return functionObject_; }
  KivAdvPiecewiseFunctionExprI* getFunctionExpr() const { return functionExpr_; }
  KivNumExprI* getAbsentExpr() const { return absentExpr_; }
  KivNum getAbsentValue() const { return absentValue_; }

  KivNum eval(KivAlgorithmI* algorithm) override;
  bool hasDecisionVar() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // name or "KivStartEval(" id ")" ..., "[" interval ":" function object or "-" ":" absent "]".
  void display(std::ostream& os) const override;

private:
  KivIntervalExprI* interval_;
  KivParameterI* functionObject_ = nullptr;
  KivInt kindWord_;
  KivOperandRef<KivNumExprI> absentExpr_;
  KivNum absentValue_ = 0;
  KivAdvPiecewiseFunctionExprI* functionExpr_ = nullptr;
};

// The common part of overlap lengths.
class KivOverlapExprI : public KivIntExprI {
  KIV_RTTI_DECLARE(KivOverlapExprI)
public:
  KivOverlapExprI(KivEnvI* env, KivIntervalExprI* interval, KivNumExprI* absentExpr, KivInt absentValue);
  ~KivOverlapExprI() override;

  KivIntervalExprI* getInterval() const { return interval_; }
  KivNumExprI* getAbsentExpr() const { return absentExpr_; }
  KivInt getAbsentValue() const { return absentValue_; }
  bool hasDecisionVar() override;

protected:
  // ":" and the absent expression, or ":" and the absent number when it is not 0; then "]".
  void displayAbsentPart(std::ostream& os) const;
  // The name, or "KivOverlapLength(" id ")", then "[" and the interval.
  void displayHead(std::ostream& os) const;

  KivIntervalExprI* interval_;
  KivOperandRef<KivNumExprI> absentExpr_;
  KivInt absentValue_;
};

// The overlap length of two intervals.
class KivOverlapVarExprI : public KivOverlapExprI {
  KIV_RTTI_DECLARE(KivOverlapVarExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  using EvalHook = KivNum (*)(KivAlgorithmI* algorithm, KivOverlapVarExprI* expression);
  static EvalHook Evaluator;

  KivOverlapVarExprI(KivEnvI* env, KivIntervalExprI* a, KivIntervalExprI* b, KivNumExprI* absentExpr);
  KivOverlapVarExprI(KivEnvI* env, KivIntervalExprI* a, KivIntervalExprI* b, KivInt absentValue);
  ~KivOverlapVarExprI() override;

  KivIntervalExprI* getSecond() const { return second_; }
  KivNum eval(KivAlgorithmI* algorithm) override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // head ":" second, then the absent part.
  void display(std::ostream& os) const override;

private:
  KivIntervalExprI* second_;
};

// The overlap length of an interval with a range given by two expressions or two numbers.
class KivOverlapConstExprI : public KivOverlapExprI {
  KIV_RTTI_DECLARE(KivOverlapConstExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  using EvalHook = KivNum (*)(KivAlgorithmI* algorithm, KivOverlapConstExprI* expression);
  static EvalHook Evaluator;

  // All three expressions counted; start and end values 0.
  KivOverlapConstExprI(KivEnvI* env, KivIntervalExprI* a, KivNumExprI* start, KivNumExprI* end,
                       KivNumExprI* absentExpr);
  KivOverlapConstExprI(KivEnvI* env, KivIntervalExprI* a, KivInt start, KivInt end, KivInt absentValue);
  ~KivOverlapConstExprI() override;

  KivNumExprI* getStartExpr() const { return startExpr_; }
  KivNumExprI* getEndExpr() const { return endExpr_; }
  KivInt getStartValue() const { return startValue_; }
  KivInt getEndValue() const { return endValue_; }

  KivNum eval(KivAlgorithmI* algorithm) override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // head ":" "[" start ", " end ")" then the absent part.
  void display(std::ostream& os) const override;

private:
  KivOperandRef<KivNumExprI> startExpr_;
  KivOperandRef<KivNumExprI> endExpr_;
  KivInt startValue_ = 0;
  KivInt endValue_ = 0;
};
