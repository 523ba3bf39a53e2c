// The constant symbol expression: a symbol-valued expression that always stands for one symbol.
#pragma once

#include <iosfwd>

#include "kiv/any_expr.h"

class KivSymbolI;

class KivSymbolConstI : public KivSymbolExprI {
  KIV_RTTI_DECLARE(KivSymbolConstI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivSymbolConstI(KivEnvI* env, KivSymbolI* symbol, const char* name = nullptr)
      : KivSymbolExprI(env, name), symbol_(symbol) {}
  ~KivSymbolConstI() override;

  KivSymbolI* getSymbol() const { return symbol_; }
  // The constant itself for its own environment; otherwise a new constant there holding the same
  // symbol and the same name.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // No child.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // The symbol's text; "(null)" without one.
  void display(std::ostream& os) const override;

private:
  KivSymbolI* symbol_;
};
