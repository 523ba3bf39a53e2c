// Integer and float expressions over texts: the length of a text, the position of a text inside
// another, and a text read as an integer or a float. Each holds one reference on every operand.
// They have no evaluation of their own: only the model evaluator computes them, and eval raises
// KivWrongUsage "<class>::eval".
#pragma once

#include <iosfwd>

#include "kiv/any_expr.h"
#include "kiv/expr_node.h"
#include "kiv/set_expr.h"

class KivQelMultiByteHelper;

// length(text): characters through the environment's multi-byte helper when the current locale
// has characters of more than one byte (the helper is made at construction), bytes otherwise.
class KivSymbolExprLengthI : public KivUnaryNodeI<KivSymbolExprLengthI, KivIntExprI, KivSymbolExprI> {
  KIV_SET_EXPR_DECLARE(KivSymbolExprLengthI)
public:
  KivSymbolExprLengthI(KivEnvI* env, KivSymbolExprI* text);
  ~KivSymbolExprLengthI() override;
  // "length(" text ")".
  void display(std::ostream& os) const override;
  KivNum eval(KivAlgorithmI* algorithm) override;
  const KivQelMultiByteHelper* getStringHelper() const { return helper_; }

private:
  KivQelMultiByteHelper* helper_;
};

// intValue(text).
class KivSymbolExprToIntValueI : public KivUnaryNodeI<KivSymbolExprToIntValueI, KivIntExprI, KivSymbolExprI> {
  KIV_SET_EXPR_DECLARE(KivSymbolExprToIntValueI)
public:
  KivSymbolExprToIntValueI(KivEnvI* env, KivSymbolExprI* text) : KivUnaryNodeI(env, text) {}
  ~KivSymbolExprToIntValueI() override;
  // "intValue(" text ")".
  void display(std::ostream& os) const override;
  KivNum eval(KivAlgorithmI* algorithm) override;
};

// floatValue(text).
class KivSymbolExprToFloatValueI : public KivUnaryNodeI<KivSymbolExprToFloatValueI, KivNumExprI, KivSymbolExprI> {
  KIV_SET_EXPR_DECLARE(KivSymbolExprToFloatValueI)
public:
  KivSymbolExprToFloatValueI(KivEnvI* env, KivSymbolExprI* text) : KivUnaryNodeI(env, text) {}
  ~KivSymbolExprToFloatValueI() override;
  // "floatValue(" text ")".
  void display(std::ostream& os) const override;
  KivNum eval(KivAlgorithmI* algorithm) override;
};

// matchAt(text, pattern): the position of the first occurrence of the pattern in the text, -1
// when there is none; in characters when the helper is there.
class KivSymbolExprMatchAtI
    : public KivBinaryNodeI<KivSymbolExprMatchAtI, KivIntExprI, KivSymbolExprI, KivSymbolExprI> {
  KIV_SET_EXPR_DECLARE(KivSymbolExprMatchAtI)
public:
  KivSymbolExprMatchAtI(KivEnvI* env, KivSymbolExprI* text, KivSymbolExprI* pattern);
  ~KivSymbolExprMatchAtI() override;
  // "matchAt(" text ", " pattern ")".
  void display(std::ostream& os) const override;
  KivNum eval(KivAlgorithmI* algorithm) override;
  const KivQelMultiByteHelper* getStringHelper() const { return helper_; }

private:
  KivQelMultiByteHelper* helper_;
};
