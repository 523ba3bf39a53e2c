// Auxiliary constraints of the LP/MIP binding. They exist only inside an extraction: the column
// extractor makes them to tie a fresh variable to an expression that has no column of its own
// (an absolute value, a maximum, a comparison used as a 0-1 value, ...), and the logical
// extractor turns them into rows and general constraints of the library. A reference below is the
// slot of a solver column (the cell that always holds the column's current position).
#pragma once

#include <iosfwd>

#include "kiv/constraint.h"
#include "kiv/extractable.h"
#include "kiv/operand_ref.h"
#include "kiv/piecewise_linear.h"
#include "kiv/types.h"

class KivBinaryNumConstraintI;
class KivExprPiecewiseLinearI;

// Common part: the reference of the column the constraint is about, and the display frame (class
// name, name or id, then one "  label value" line per field).
class KivAuxConstraintI : public KivConstraintI {
public:
  int* getReference() const { return reference_; }

protected:
  KivAuxConstraintI(KivEnvI* env, int* reference, const char* name)
      : KivConstraintI(env, name), reference_(reference) {}
  void displayHeader(std::ostream& os, const char* className) const;
  static void displayLine(std::ostream& os, const char* label);
  // The environment's copy of an extractable field (null stays null).
  static KivExtractableI* copyOf(KivEnvI* env, KivExtractableI* extractable);

  int* reference_;
};

// The result column equals |argument|.
class KivAbsConI : public KivAuxConstraintI {
  KIV_RTTI_DECLARE(KivAbsConI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAbsConI(KivEnvI* env, int* result, KivNumExprI* argument, const char* name = nullptr)
      : KivAuxConstraintI(env, result, name), argument_(argument) {}
  ~KivAbsConI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;
  KivNumExprI* getArgument() const { return argument_; }

private:
  KivNumExprI* argument_;
};

// The result column equals the expression.
class KivExprConI : public KivAuxConstraintI {
  KIV_RTTI_DECLARE(KivExprConI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivExprConI(KivEnvI* env, int* result, KivNumExprI* expr, const char* name = nullptr)
      : KivAuxConstraintI(env, result, name), expr_(expr) {}
  ~KivExprConI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;
  KivNumExprI* getExpr() const { return expr_; }

private:
  KivNumExprI* expr_;
};

// The result column equals the maximum (minimum) of the arguments and the constant. The
// constraint owns its copy of the argument array.
class KivExtremumConI : public KivAuxConstraintI {
public:
  ~KivExtremumConI() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  const KivExtractableArray& getArguments() const { return arguments_; }
  KivNum getConstant() const override { return constant_; }

protected:
  KivExtremumConI(KivEnvI* env, int* result, const KivExtractableArray& arguments, KivNum constant, const char* name);
  void displayFields(std::ostream& os, const char* className, const char* label) const;

  KivExtractableArray arguments_;
  KivNum constant_;
};

class KivMaxConI : public KivExtremumConI {
  KIV_RTTI_DECLARE(KivMaxConI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivMaxConI(KivEnvI* env, int* result, const KivExtractableArray& arguments, KivNum constant,
             const char* name = nullptr)
      : KivExtremumConI(env, result, arguments, constant, name) {}
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void display(std::ostream& os) const override;
};

class KivMinConI : public KivExtremumConI {
  KIV_RTTI_DECLARE(KivMinConI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivMinConI(KivEnvI* env, int* result, const KivExtractableArray& arguments, KivNum constant,
             const char* name = nullptr)
      : KivExtremumConI(env, result, arguments, constant, name) {}
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void display(std::ostream& os) const override;
};

// The result column equals the piecewise-linear function at its argument.
class KivPWLconI : public KivAuxConstraintI {
  KIV_RTTI_DECLARE(KivPWLconI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Holds one reference on the function.
  KivPWLconI(KivEnvI* env, int* result, KivExprPiecewiseLinearI* pwl, const char* name = nullptr)
      : KivAuxConstraintI(env, result, name), pwl_(pwl) {}
  ~KivPWLconI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;
  KivExprPiecewiseLinearI* getPiecewiseLinear() const { return pwl_.get(); }

private:
  KivOperandRef<KivExprPiecewiseLinearI> pwl_;
};

// The indicator column set to 1 forces the comparison (==, >= or <= by the class).
class KivComparisonIndicatorI : public KivAuxConstraintI {
public:
  ~KivComparisonIndicatorI() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  KivBinaryNumConstraintI* getComparison() const { return comparison_; }

protected:
  KivComparisonIndicatorI(KivEnvI* env, int* indicator, KivBinaryNumConstraintI* comparison, const char* name)
      : KivAuxConstraintI(env, indicator, name), comparison_(comparison) {}
  void displayFields(std::ostream& os, const char* className) const;

  KivBinaryNumConstraintI* comparison_;
};

#define KIV_COMPARISON_INDICATOR(Class)                                                                  \
  class Class : public KivComparisonIndicatorI {                                                         \
    KIV_RTTI_DECLARE(Class)                                                                              \
    KIV_EXTRACTABLE_HOOKS_DECLARE()                                                                      \
  public:                                                                                                \
    Class(KivEnvI* env, int* indicator, KivBinaryNumConstraintI* comparison, const char* name = nullptr) \
        : KivComparisonIndicatorI(env, indicator, comparison, name) {}                                   \
    KivExtractableI* makeClone(KivEnvI* env) const override;                                             \
    void display(std::ostream& os) const override;                                                       \
  };

KIV_COMPARISON_INDICATOR(KivNumEqIndicatorI)
KIV_COMPARISON_INDICATOR(KivNumGeIndicatorI)
KIV_COMPARISON_INDICATOR(KivNumLeIndicatorI)

#undef KIV_COMPARISON_INDICATOR

// The indicator column set to 1 forces lb <= expression <= ub. Holds one reference on its
// expression, given back through the environment when it is destroyed.
class KivRangeIndicatorI : public KivAuxConstraintI {
  KIV_RTTI_DECLARE(KivRangeIndicatorI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Made from the expression's environment; the expression is taken as a linear expression.
  static KivRangeIndicatorI* Create(int* indicator, KivExtractableI* indicatorVar, KivNum lb, KivNumExprI* expr,
                                    KivNum ub, const char* name = nullptr);
  ~KivRangeIndicatorI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;

  KivExtractableI* getIndicatorVar() const { return indicatorVar_; }
  KivNum getLB() const { return lb_; }
  KivNumExprI* getExpr() const { return expr_; }
  KivNum getUB() const { return ub_; }

protected:
  // Takes one reference on expr.
  KivRangeIndicatorI(KivEnvI* env, int* indicator, KivExtractableI* indicatorVar, KivNum lb, KivNumExprI* expr,
                     KivNum ub, const char* name);
  void displayFields(std::ostream& os, const char* className) const;

  KivExtractableI* indicatorVar_;
  KivNum lb_;
  KivNumExprI* expr_;
  KivNum ub_;
};

// The converse of a range indicator: the indicator column set to 0 forces the expression outside
// [lb, ub] (below lb or above ub). With the range indicator of the same column and bounds it makes
// the column equal to the truth value of the range. Strictness: 1 (or the gcd of the coefficients)
// over an integer expression, the feasibility tolerance otherwise.
class KivRangeConverseI : public KivRangeIndicatorI {
  KIV_RTTI_DECLARE(KivRangeConverseI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  static KivRangeConverseI* Create(int* indicator, KivExtractableI* indicatorVar, KivNum lb, KivNumExprI* expr,
                                   KivNum ub, const char* name = nullptr);
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void display(std::ostream& os) const override;

private:
  KivRangeConverseI(KivEnvI* env, int* indicator, KivExtractableI* indicatorVar, KivNum lb, KivNumExprI* expr,
                    KivNum ub, const char* name)
      : KivRangeIndicatorI(env, indicator, indicatorVar, lb, expr, ub, name) {}
};

// Never extracted: it ties the lifetime of the object it holds to the extraction that generated
// it, and ends that object when it is destroyed itself.
class KivNoExtractI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivNoExtractI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivNoExtractI(KivEnvI* env, KivExtractableI* object, const char* name = nullptr)
      : KivConstraintI(env, name), object_(object) {}
  ~KivNoExtractI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;
  KivExtractableI* getObject() const { return object_; }

private:
  KivExtractableI* object_;
};
