/*
 * Implements a symbol expression that holds one fixed symbol: it clones itself, shows itself to
 * visitors as a leaf and prints its text.
 */
#include "kiv/symbol_const.h"

#include <ostream>

#include "kiv/env.h"
#include "kiv/extractable_visitor.h"
#include "kiv/symbol_table.h"

KIV_RTTI_DEFINE(KivSymbolConstI, KivSymbolExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSymbolConstI)

KivSymbolConstI::~KivSymbolConstI() = default;

KivExtractableI* KivSymbolConstI::makeClone(KivEnvI* env) const {
  // In its own environment the constant is shared, not copied, so cloning there allocates nothing.
  if (env == env_) return const_cast<KivSymbolConstI*>(this);
  return new (env) KivSymbolConstI(env, symbol_, getName());
}

void KivSymbolConstI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->endVisit(this);
}

void KivSymbolConstI::display(std::ostream& os) const {
  if (symbol_ == nullptr || symbol_->getText() == nullptr)
    os << "(null)";
  else
    os << symbol_->getText();
}
