// Cumul function expressions: functions of time built by adding pulses and steps, each placed on
// an interval variable or on fixed bounds with a height or a height range. The modelling layer
// keeps them as trees (atoms at the leaves, sums and negations inside); consumers walk the leaves
// with an atom visitor that receives the sign under which each leaf contributes.
#pragma once

#include <iosfwd>

#include "kiv/expr.h"
#include "kiv/extractable.h"
#include "kiv/operand_ref.h"

class KivAdvCumulAtomI;
class KivAggregateCumulExprI;
class KivConditionalCumulFunctionExprI;
class KivCumulAtomI;
class KivCumulFunctionExprSubMapExprI;
class KivIntervalVarI;

// The root of cumul function expressions.
class KivCumulFunctionExprI : public KivExtractableI {
  KIV_RTTI_DECLARE(KivCumulFunctionExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // What walks the leaves of a tree; each leaf kind reaches its own step with the current sign.
  class AtomVisitor {
  public:
    AtomVisitor() = default;
    virtual ~AtomVisitor();
    virtual void visit(KivConditionalCumulFunctionExprI* expr, KivInt sign) = 0;
    virtual void visit(KivCumulFunctionExprSubMapExprI* expr, KivInt sign) = 0;
    virtual void visit(KivAggregateCumulExprI* expr, KivInt sign) = 0;
    virtual void visit(KivAdvCumulAtomI* atom, KivInt sign) = 0;
    virtual void visit(KivCumulAtomI* atom, KivInt sign) = 0;
  };

  explicit KivCumulFunctionExprI(KivEnvI* env, const char* name = nullptr) : KivExtractableI(env, name) {}
  ~KivCumulFunctionExprI() override;

  virtual bool isAtom() const = 0;
  // True only for a fixed atom of height 0.
  virtual bool isZero() const;
  // Walks the leaves left to right; sign (1 for the first caller) holds its first value again
  // when the walk returns.
  virtual void visitAtoms(AtomVisitor& visitor, KivInt& sign) = 0;
  // No operands here.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
};

// An elementary pulse or step of the modelling layer.
class KivCumulAtomI : public KivCumulFunctionExprI {
  KIV_RTTI_DECLARE(KivCumulAtomI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Flag bits.
  static constexpr KivInt Fixed = 0x1;
  static constexpr KivInt Condition = 0x2;
  static constexpr KivInt StepAtEnd = 0x80;
  static constexpr KivInt StepAtStart = 0x100;
  static constexpr KivInt Pulse = 0x400;
  static constexpr KivInt Ramp = 0x800;
  static constexpr KivInt Cumul = 0x1000;
  // State atoms: bit 24, then the alignment (25 start, 26 end, 27 aligned), range (28) and
  // no-state (29) bits.
  static constexpr KivInt State = KivInt(1) << 24;
  static constexpr KivInt AlignStart = KivInt(1) << 25;
  static constexpr KivInt AlignEnd = KivInt(1) << 26;
  static constexpr KivInt Align = KivInt(1) << 27;
  static constexpr KivInt Range = KivInt(1) << 28;
  static constexpr KivInt NoState = KivInt(1) << 29;
  // The end position of an interval atom: -(2^53 - 1).
  static constexpr KivInt NoEnd = -KivIntMax;

  // On an interval: a pulse, or a step at its start or end. A null interval gives a fixed atom
  // whose start and end are 0.
  KivCumulAtomI(KivEnvI* env, KivIntervalVarI* interval, KivInt heightMin, KivInt heightMax, bool isStep, bool atStart,
                const char* name = nullptr);
  // On fixed bounds with a fixed height; a step takes effect at the start.
  KivCumulAtomI(KivEnvI* env, KivInt start, KivInt end, KivInt height, bool isStep, bool atStart,
                const char* name = nullptr);
  // The general form: on the interval when there is one, else on start..end; the flags as given.
  KivCumulAtomI(KivEnvI* env, KivIntervalVarI* interval, KivInt start, KivInt end, KivInt heightMin, KivInt heightMax,
                KivInt flags, const char* name = nullptr);
  ~KivCumulAtomI() override;

  // Null for a fixed atom.
  KivIntervalVarI* getInterval() const { return interval_; }
  // Position A of a fixed atom (0 for an interval atom).
  KivInt getStart() const { return start_; }
  // Position B: the end of a fixed atom, NoEnd for an interval atom.
  KivInt getEnd() const { return end_; }
  KivInt getHeightMin() const { return heightMin_; }
  KivInt getHeightMax() const { return heightMax_; }
  KivInt getFlags() const { return flags_; }
  bool isFixed() const { return (flags_ & Fixed) != 0; }
  bool isPulse() const { return (flags_ & Pulse) != 0; }
  bool isStepAtStart() const { return (flags_ & StepAtStart) != 0; }
  bool isStepAtEnd() const { return (flags_ & StepAtEnd) != 0; }

  bool isAtom() const override;
  bool isZero() const override;
  // The visitor's atom step, unless the atom is zero.
  void visitAtoms(AtomVisitor& visitor, KivInt& sign) override;
  bool hasDecisionVar() override;
  // An interval atom over the copy of its interval; heights, flags and name carried over.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // An interval atom ends with its interval; a fixed atom never ends this way.
  void endIfUsingMarked() override;
  // The interval of an interval atom.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // name (or "KivCumulAtom(" id ")") "[" body "]"; see the implementation for the body.
  void display(std::ostream& os) const override;

private:
  KivIntervalVarI* interval_;
  KivInt start_;
  KivInt end_;
  KivInt heightMin_;
  KivInt heightMax_;
  KivInt flags_;
};

// The sum of two cumul function expressions, in the left operand's environment.
class KivAddCumulFunctionsI : public KivCumulFunctionExprI {
  KIV_RTTI_DECLARE(KivAddCumulFunctionsI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAddCumulFunctionsI(KivCumulFunctionExprI* left, KivCumulFunctionExprI* right);
  ~KivAddCumulFunctionsI() override;

  KivCumulFunctionExprI* getLeft() const { return left_; }
  KivCumulFunctionExprI* getRight() const { return right_; }

  bool isAtom() const override;
  // The left operand's leaves, then the right operand's.
  void visitAtoms(AtomVisitor& visitor, KivInt& sign) override;
  bool hasDecisionVar() override;
  // Over the copies of both operands (the right one fetched first).
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "[" left " + " right "]"; a deep operand reads "( ... + ...)".
  void display(std::ostream& os) const override;

private:
  KivCumulFunctionExprI* left_;
  KivCumulFunctionExprI* right_;
};

// The negation of a cumul function expression, in the operand's environment.
class KivNegateCumulFunctionI : public KivCumulFunctionExprI {
  KIV_RTTI_DECLARE(KivNegateCumulFunctionI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivNegateCumulFunctionI(KivCumulFunctionExprI* operand);
  ~KivNegateCumulFunctionI() override;

  KivCumulFunctionExprI* getOperand() const { return operand_; }

  bool isAtom() const override;
  // The operand's leaves under the opposite sign.
  void visitAtoms(AtomVisitor& visitor, KivInt& sign) override;
  bool hasDecisionVar() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "[- " operand by name or display "]".
  void display(std::ostream& os) const override;

private:
  KivCumulFunctionExprI* operand_;
};

// The base of the language runtime's atoms: a height given by a counted numeric expression.
class KivAdvCumulAtomI : public KivCumulFunctionExprI {
  KIV_RTTI_DECLARE(KivAdvCumulAtomI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAdvCumulAtomI(KivEnvI* env, KivNumExprI* height, const char* name = nullptr);
  ~KivAdvCumulAtomI() override;

  virtual bool isPulse() const = 0;
  virtual bool isStep() const = 0;
  virtual KivNumExprArg getHeight() const = 0;

  bool isAtom() const override;
  void visitAtoms(AtomVisitor& visitor, KivInt& sign) override;
  bool hasDecisionVar() override;
  // The height expression only: the derived atoms call it between their own beginVisit and
  // endVisit.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;

protected:
  KivNumExprI* getHeightExpr() const { return height_; }

private:
  KivOperandRef<KivNumExprI> height_;
};

// The smallest (min flag non-zero) or largest value of a cumul function over the window
// [start, end] of time; each end of the window is an expression or, without one, a number.
class KivCumulMinMaxExprI : public KivIntExprI {
  KIV_RTTI_DECLARE(KivCumulMinMaxExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  using EvalHook = KivNum (*)(KivAlgorithmI* algorithm, KivCumulMinMaxExprI* expression);
  static EvalHook Evaluator;

  // Both ends expressions (counted); the numbers 0.
  KivCumulMinMaxExprI(KivEnvI* env, KivInt isMin, KivCumulFunctionExprI* function, KivIntExprI* start, KivIntExprI* end,
                      const char* name = nullptr);
  // Both ends numbers.
  KivCumulMinMaxExprI(KivEnvI* env, KivInt isMin, KivCumulFunctionExprI* function, KivInt start, KivInt end,
                      const char* name = nullptr);
  ~KivCumulMinMaxExprI() override;

  KivInt getMinFlag() const { return isMin_; }
  KivCumulFunctionExprI* getFunction() const { return function_; }
  // The ends as expressions (null when given as numbers) and as numbers.
  KivIntExprI* getStartExpr() const { return startExpr_; }
  KivIntExprI* getEndExpr() const { return endExpr_; }
  KivInt getStartValue() const { return startValue_; }
  KivInt getEndValue() const { return endValue_; }

  // Through the installed hook, else the environment's model evaluator, else KivNotImplemented
  // "KivCumulMinMaxExprI::eval(const KivAlgorithm) const not implemented".
  KivNum eval(KivAlgorithmI* algorithm) override;
  bool hasDecisionVar() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // name (or "KivCumulMin(" id ")" / "KivCumulMax(" id ")") "[" function ":" start ".." end "]".
  void display(std::ostream& os) const override;

private:
  KivInt isMin_;
  KivCumulFunctionExprI* function_;
  KivOperandRef<KivIntExprI> startExpr_;
  KivOperandRef<KivIntExprI> endExpr_;
  KivInt startValue_ = 0;
  KivInt endValue_ = 0;
};

// Run-time type identity on which the evaluator's and the CP extraction's tables are keyed; no
// object of it is made.
class KivCumulHeightExprI : public KivIntExprI {
  KIV_RTTI_DECLARE(KivCumulHeightExprI)
public:
  using KivIntExprI::KivIntExprI;
};

// Handle of a cumul function expression.
class KivCumulFunctionExpr : public KivExtractable {
public:
  KivCumulFunctionExpr(KivCumulFunctionExprI* impl = nullptr) : KivExtractable(impl) {}
  // The empty cumul function: a fixed pulse of height 0 over the whole time line.
  explicit KivCumulFunctionExpr(const KivEnv& env, const char* name = nullptr);
  KivCumulFunctionExprI* getImpl() const { return static_cast<KivCumulFunctionExprI*>(impl_); }
};

// Sums and negations; the operands are expected to be non-empty.
KivCumulFunctionExpr operator+(const KivCumulFunctionExpr& left, const KivCumulFunctionExpr& right);
KivCumulFunctionExpr operator-(const KivCumulFunctionExpr& operand);
// left + (-right): the negation is made first.
KivCumulFunctionExpr operator-(const KivCumulFunctionExpr& left, const KivCumulFunctionExpr& right);
