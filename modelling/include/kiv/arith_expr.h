// Product and quotient nodes that the arithmetic operators build when a result is neither linear
// nor quadratic: products and quotients of two expressions, an expression times or divided by a
// constant, a constant divided by an expression, and the integer remainder. Each node holds one
// reference on each operand. Displays use the modelling-layer form when the environment's display
// style bit (0x20) is set, else the modelling-language form.
#pragma once

#include <iosfwd>

#include "kiv/expr.h"
#include "kiv/types.h"

#define KIV_ARITH_NODE_COMMON()                                       \
  KIV_EXTRACTABLE_HOOKS_DECLARE()                                     \
public:                                                               \
  static void InitTypeIndex() { (void)GetTypeIndex(); }               \
  KivExtractableI* makeClone(KivEnvI* env) const override;            \
  void visitSubExtractables(KivExtractableVisitor* visitor) override; \
  void display(std::ostream& os) const override;                      \
  KivNum eval(KivAlgorithmI* algorithm) override;

// Two numeric operands.
class KivNumTimesI : public KivNumExprI {
  KIV_RTTI_DECLARE(KivNumTimesI)
  KIV_ARITH_NODE_COMMON()
public:
  KivNumTimesI(KivEnvI* env, KivNumExprI* left, KivNumExprI* right);
  ~KivNumTimesI() override;
  bool isIntegerValued() const override;
  KivNumExprI* getLeft() const { return left_; }
  KivNumExprI* getRight() const { return right_; }

private:
  KivNumExprI* left_;
  KivNumExprI* right_;
};

class KivNumDivI : public KivNumExprI {
  KIV_RTTI_DECLARE(KivNumDivI)
  KIV_ARITH_NODE_COMMON()
public:
  KivNumDivI(KivEnvI* env, KivNumExprI* left, KivNumExprI* right);
  ~KivNumDivI() override;
  KivNumExprI* getLeft() const { return left_; }
  KivNumExprI* getRight() const { return right_; }

private:
  KivNumExprI* left_;
  KivNumExprI* right_;
};

// value x expr.
class KivNumTimesCstI : public KivNumExprI {
  KIV_RTTI_DECLARE(KivNumTimesCstI)
  KIV_ARITH_NODE_COMMON()
public:
  KivNumTimesCstI(KivEnvI* env, KivNumExprI* expr, KivNum value);
  ~KivNumTimesCstI() override;
  bool isIntegerValued() const override;
  KivNumExprI* getExpr() const { return expr_; }
  KivNum getValue() const { return value_; }

private:
  KivNumExprI* expr_;
  KivNum value_;
};

// expr / value.
class KivNumDivCstI : public KivNumExprI {
  KIV_RTTI_DECLARE(KivNumDivCstI)
  KIV_ARITH_NODE_COMMON()
public:
  KivNumDivCstI(KivEnvI* env, KivNumExprI* expr, KivNum value);
  ~KivNumDivCstI() override;
  KivNumExprI* getExpr() const { return expr_; }
  KivNum getValue() const { return value_; }

private:
  KivNumExprI* expr_;
  KivNum value_;
};

// value / expr.
class KivNumRecDivCstI : public KivNumExprI {
  KIV_RTTI_DECLARE(KivNumRecDivCstI)
  KIV_ARITH_NODE_COMMON()
public:
  KivNumRecDivCstI(KivEnvI* env, KivNumExprI* expr, KivNum value);
  ~KivNumRecDivCstI() override;
  KivNumExprI* getExpr() const { return expr_; }
  KivNum getValue() const { return value_; }

private:
  KivNumExprI* expr_;
  KivNum value_;
};

// Two integer operands.
class KivIntTimesI : public KivIntExprI {
  KIV_RTTI_DECLARE(KivIntTimesI)
  KIV_ARITH_NODE_COMMON()
public:
  KivIntTimesI(KivEnvI* env, KivIntExprI* left, KivIntExprI* right);
  ~KivIntTimesI() override;
  KivIntExprI* getLeft() const { return left_; }
  KivIntExprI* getRight() const { return right_; }

private:
  KivIntExprI* left_;
  KivIntExprI* right_;
};

// Remainder of the truncated integer division (sign of the dividend).
class KivIntModuloI : public KivIntExprI {
  KIV_RTTI_DECLARE(KivIntModuloI)
  KIV_ARITH_NODE_COMMON()
public:
  KivIntModuloI(KivEnvI* env, KivIntExprI* left, KivIntExprI* right);
  ~KivIntModuloI() override;
  KivIntExprI* getLeft() const { return left_; }
  KivIntExprI* getRight() const { return right_; }

private:
  KivIntExprI* left_;
  KivIntExprI* right_;
};

// value x expr for integers.
class KivIntTimesCstI : public KivIntExprI {
  KIV_RTTI_DECLARE(KivIntTimesCstI)
  KIV_ARITH_NODE_COMMON()
public:
  KivIntTimesCstI(KivEnvI* env, KivIntExprI* expr, KivInt value);
  ~KivIntTimesCstI() override;
  KivIntExprI* getExpr() const { return expr_; }
  KivInt getValue() const { return value_; }

private:
  KivIntExprI* expr_;
  KivInt value_;
};

#undef KIV_ARITH_NODE_COMMON
