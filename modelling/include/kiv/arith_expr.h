// Product and quotient nodes that the arithmetic operators build when a result is neither linear
// nor quadratic: products and quotients of two expressions, an expression times or divided by a
// constant, a constant divided by an expression, and the integer remainder. Each node holds one
// reference on each operand. Displays use the modelling-layer form when the environment's display
// style bit (0x20) is set, else the modelling-language form.
#pragma once

#include <iosfwd>

#include "kiv/expr.h"
#include "kiv/expr_node.h"
#include "kiv/types.h"

#define KIV_ARITH_NODE_COMMON()                         \
  KIV_EXTRACTABLE_HOOKS_DECLARE()                       \
public:                                                 \
  static void InitTypeIndex() { (void)GetTypeIndex(); } \
  void display(std::ostream& os) const override;        \
  KivNum eval(KivAlgorithmI* algorithm) override;

// Two numeric operands.
class KivNumTimesI : public KivBinaryNodeI<KivNumTimesI, KivNumExprI> {
  KIV_RTTI_DECLARE(KivNumTimesI)
  KIV_ARITH_NODE_COMMON()
public:
  KivNumTimesI(KivEnvI* env, KivNumExprI* left, KivNumExprI* right) : KivBinaryNodeI(env, left, right) {}
  KivExtractableI* makeClone(KivEnvI* env) const override;
  bool isIntegerValued() const override;
};

class KivNumDivI : public KivBinaryNodeI<KivNumDivI, KivNumExprI> {
  KIV_RTTI_DECLARE(KivNumDivI)
  KIV_ARITH_NODE_COMMON()
public:
  KivNumDivI(KivEnvI* env, KivNumExprI* left, KivNumExprI* right) : KivBinaryNodeI(env, left, right) {}
  KivExtractableI* makeClone(KivEnvI* env) const override;
};

// value x expr.
class KivNumTimesCstI : public KivUnaryNodeI<KivNumTimesCstI, KivNumExprI, KivNumExprI, KivNum> {
  KIV_RTTI_DECLARE(KivNumTimesCstI)
  KIV_ARITH_NODE_COMMON()
public:
  KivNumTimesCstI(KivEnvI* env, KivNumExprI* expr, KivNum value) : KivUnaryNodeI(env, expr, value) {}
  KivExtractableI* makeClone(KivEnvI* env) const override;
  bool isIntegerValued() const override;
};

// expr / value.
class KivNumDivCstI : public KivUnaryNodeI<KivNumDivCstI, KivNumExprI, KivNumExprI, KivNum> {
  KIV_RTTI_DECLARE(KivNumDivCstI)
  KIV_ARITH_NODE_COMMON()
public:
  KivNumDivCstI(KivEnvI* env, KivNumExprI* expr, KivNum value) : KivUnaryNodeI(env, expr, value) {}
  KivExtractableI* makeClone(KivEnvI* env) const override;
};

// value / expr.
class KivNumRecDivCstI : public KivUnaryNodeI<KivNumRecDivCstI, KivNumExprI, KivNumExprI, KivNum> {
  KIV_RTTI_DECLARE(KivNumRecDivCstI)
  KIV_ARITH_NODE_COMMON()
public:
  KivNumRecDivCstI(KivEnvI* env, KivNumExprI* expr, KivNum value) : KivUnaryNodeI(env, expr, value) {}
};

// Two integer operands.
class KivIntTimesI : public KivBinaryNodeI<KivIntTimesI, KivIntExprI, KivIntExprI> {
  KIV_RTTI_DECLARE(KivIntTimesI)
  KIV_ARITH_NODE_COMMON()
public:
  KivIntTimesI(KivEnvI* env, KivIntExprI* left, KivIntExprI* right) : KivBinaryNodeI(env, left, right) {}
  KivExtractableI* makeClone(KivEnvI* env) const override;
};

// Remainder of the truncated integer division (sign of the dividend).
class KivIntModuloI : public KivBinaryNodeI<KivIntModuloI, KivIntExprI, KivIntExprI> {
  KIV_RTTI_DECLARE(KivIntModuloI)
  KIV_ARITH_NODE_COMMON()
public:
  KivIntModuloI(KivEnvI* env, KivIntExprI* left, KivIntExprI* right) : KivBinaryNodeI(env, left, right) {}
};

// value x expr for integers.
class KivIntTimesCstI : public KivUnaryNodeI<KivIntTimesCstI, KivIntExprI, KivIntExprI, KivInt> {
  KIV_RTTI_DECLARE(KivIntTimesCstI)
  KIV_ARITH_NODE_COMMON()
public:
  KivIntTimesCstI(KivEnvI* env, KivIntExprI* expr, KivInt value) : KivUnaryNodeI(env, expr, value) {}
};

#undef KIV_ARITH_NODE_COMMON
