// Comparison constraints and the comparison operators. A comparison with a constant on one side
// becomes a range over the other side (strict comparisons, only on integer expressions, become
// ranges shifted by one); a comparison between two non-constant expressions becomes a
// two-operand comparison constraint holding both expressions, and so does one between integer data
// and an integer constant beyond +-(2^53-1), which a range's float bounds would round.
#pragma once

#include <iosfwd>

#include "kiv/constraint.h"
#include "kiv/exception.h"
#include "kiv/operand_ref.h"
#include "kiv/range_constraint.h"
#include "kiv/types.h"

class KivModelEvaluatorI;

// "Strict Inequality is defined only on Integer Expressions"
class KivInvalidInequalityException : public KivException {
public:
  KivInvalidInequalityException();
  KivInvalidInequalityException(const KivInvalidInequalityException&) = default;
  KivInvalidInequalityException& operator=(const KivInvalidInequalityException&) = default;
  ~KivInvalidInequalityException() override;
};

// Base of the two-operand comparisons. An operand that is not a decision variable is replaced by
// its linear form (flag 1 for the left, 2 for the right), except an integer linear expression whose
// constant lies beyond +-(2^53-1) (a constant alone only where compared with integer data), which
// keeps its integer form (the flag is set all the same: readers that need the float form convert
// it); each kept operand is held by one
// operand reference (a linear form ends with the comparison; a decision variable's release step
// leaves it as it is). A failed construction leaves no linear form behind.
class KivBinaryNumConstraintI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivBinaryNumConstraintI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivBinaryNumConstraintI(KivEnvI* env, KivNumExprI* left, KivNumExprI* right, const char* name = nullptr);

  // KivNotImplemented "This code should never be called" for the bare base.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void display(std::ostream& os) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // The operands' values (by the evaluator's numeric evaluation) shown as a comparison's bounds;
  // -infinity / +infinity when the evaluation fails.
  virtual KivNum getLBValue(KivModelEvaluatorI* evaluator) = 0;
  virtual KivNum getUBValue(KivModelEvaluatorI* evaluator) = 0;

  KivNumExprI* getLeft() const { return left_.get(); }
  KivNumExprI* getRight() const { return right_.get(); }
  KivInt getConversionFlags() const { return flags_; }

protected:
  // With `wide`, an integer constant beyond +-(2^53-1) is kept as it is.
  KivBinaryNumConstraintI(KivEnvI* env, KivNumExprI* left, KivNumExprI* right, bool wide, const char* name);
  // Takes the kept operands over.
  KivBinaryNumConstraintI(KivEnvI* env, KivOperandRef<KivNumExprI>&& left, KivOperandRef<KivNumExprI>&& right,
                          const char* name);
  KivNum valueOf(KivModelEvaluatorI* evaluator, KivNumExprI* operand, KivNum onFailure) const;

  // The operands as compared: the linear forms, or the decision variables themselves.
  KivOperandRef<KivNumExprI> left_;
  KivOperandRef<KivNumExprI> right_;
  KivInt flags_;
};

#define KIV_COMPARISON_CLASS(Class)                                                        \
  class Class : public KivBinaryNumConstraintI {                                           \
    KIV_RTTI_DECLARE(Class)                                                                \
    KIV_EXTRACTABLE_HOOKS_DECLARE()                                                        \
  public:                                                                                  \
    Class(KivEnvI* env, KivNumExprI* left, KivNumExprI* right, const char* name = nullptr) \
        : KivBinaryNumConstraintI(env, left, right, name) {}                               \
    static void InitTypeIndex() { (void)GetTypeIndex(); }                                  \
    KivExtractableI* makeClone(KivEnvI* env) const override;                               \
    void display(std::ostream& os) const override;                                         \
    KivNum eval(KivAlgorithmI* algorithm) override;                                        \
    KivNum getLBValue(KivModelEvaluatorI* evaluator) override;                             \
    KivNum getUBValue(KivModelEvaluatorI* evaluator) override;                             \
  };

// left == right, left <= right, left >= right, left < right, left > right.
KIV_COMPARISON_CLASS(KivNumEqI)
KIV_COMPARISON_CLASS(KivNumLeI)
KIV_COMPARISON_CLASS(KivNumGeI)
KIV_COMPARISON_CLASS(KivNumLTI)
KIV_COMPARISON_CLASS(KivNumGTI)

#undef KIV_COMPARISON_CLASS

// c <= e waiting for an upper bound: the range [c, +infinity] over e and the constant the
// range's constructor removed from e. (c <= e) <= u gives the range [c - k, u - k].
class KivHalfRange : public KivRange {
public:
  KivHalfRange(KivRangeI* range, KivNum constant, KivNum constantError = 0.0)
      : KivRange(range), constant_(constant), constantError_(constantError) {}
  KivNum getConstant() const { return constant_; }
  // What folding the constant rounded away (see KivNumLinTermI::getConstantError).
  KivNum getConstantError() const { return constantError_; }

private:
  KivNum constant_;
  KivNum constantError_;
};

KivConstraint operator==(const KivNumExprArg& a, const KivNumExprArg& b);
KivRange operator==(const KivNumExprArg& e, KivNum c);
KivRange operator==(KivNum c, const KivNumExprArg& e);
KivConstraint operator<=(const KivNumExprArg& a, const KivNumExprArg& b);
KivRange operator<=(const KivNumExprArg& e, KivNum c);
KivHalfRange operator<=(KivNum c, const KivNumExprArg& e);
KivRange operator<=(const KivHalfRange& h, KivNum u);
KivConstraint operator>=(const KivNumExprArg& a, const KivNumExprArg& b);
KivRange operator>=(KivNum c, const KivNumExprArg& e);
KivRange operator>=(const KivNumExprArg& e, KivNum c);
KivConstraint operator<(const KivIntExprArg& a, const KivIntExprArg& b);
KivConstraint operator<(const KivNumExprArg& a, const KivNumExprArg& b);
KivRange operator<(KivNum c, const KivNumExprArg& e);
KivRange operator<(const KivNumExprArg& e, KivNum c);
KivRange operator<(const KivIntExprArg& e, KivInt k);
KivConstraint operator>(const KivIntExprArg& a, const KivIntExprArg& b);
KivRange operator>(KivInt k, const KivIntExprArg& e);
KivRange operator>(const KivIntExprArg& e, KivInt k);
// Strict comparisons of a numeric expression with a number, by the same rule as operator<
// (the expression must be integer valued and the number an exact integer).
KivRange operator>(const KivNumExprArg& e, KivNum c);
KivRange operator>(KivNum c, const KivNumExprArg& e);

// Integer expressions with int literals and with numbers resolve without ambiguity: an int goes
// to the integer forms, a number to the checked numeric forms.
inline KivRange operator<(const KivIntExprArg& e, int k) { return e < static_cast<KivInt>(k); }
inline KivRange operator<(int k, const KivIntExprArg& e) { return e > static_cast<KivInt>(k); }
inline KivRange operator<(KivInt k, const KivIntExprArg& e) { return e > k; }
inline KivRange operator<(const KivIntExprArg& e, KivNum c) { return static_cast<const KivNumExprArg&>(e) < c; }
inline KivRange operator<(KivNum c, const KivIntExprArg& e) { return c < static_cast<const KivNumExprArg&>(e); }
inline KivRange operator>(const KivIntExprArg& e, int k) { return e > static_cast<KivInt>(k); }
inline KivRange operator>(int k, const KivIntExprArg& e) { return static_cast<KivInt>(k) > e; }
inline KivRange operator>(const KivIntExprArg& e, KivNum c) { return static_cast<const KivNumExprArg&>(e) > c; }
inline KivRange operator>(KivNum c, const KivIntExprArg& e) { return c > static_cast<const KivNumExprArg&>(e); }
