/*
 * Implements expression nodes over symbol operands: length, conversion to an integer or a floating
 * value, and a match of one symbol expression against another. The nodes can be displayed, but
 * evaluating them directly always throws KivWrongUsage. The length and match nodes each own a
 * multi-byte helper from construction to destruction.
 */
#include "kiv/symbol_functions.h"

#include <ostream>

#include "kiv/escaped_string.h"
#include "kiv/exception.h"

KIV_SET_EXPR_DEFINE(KivSymbolExprLengthI, KivIntExprI)
KIV_SET_EXPR_DEFINE(KivSymbolExprToIntValueI, KivIntExprI)
KIV_SET_EXPR_DEFINE(KivSymbolExprToFloatValueI, KivNumExprI)
KIV_SET_EXPR_DEFINE(KivSymbolExprMatchAtI, KivIntExprI)

KivSymbolExprLengthI::KivSymbolExprLengthI(KivEnvI* env, KivSymbolExprI* text)
    : KivUnaryNodeI(env, text), helper_(KivQelMultiByteHelper::create(env)) {}

// The helper is handed back together with env_, the environment it was created with, so this must
// run while that environment is still usable.
KivSymbolExprLengthI::~KivSymbolExprLengthI() {
  if (helper_ != nullptr) KivQelMultiByteHelper::Destroy(env_, helper_);
}

// Operands go through KivSetDisplay as pointers; a bare standard stream would by default print a
// pointer as an address.
void KivSymbolExprLengthI::display(std::ostream& os) const { KivSetDisplay(os) << "length(" << expr_.get() << ")"; }

KivNum KivSymbolExprLengthI::eval(KivAlgorithmI*) { throw KivWrongUsage("KivSymbolExprLengthI::eval"); }

KivSymbolExprToIntValueI::~KivSymbolExprToIntValueI() = default;

void KivSymbolExprToIntValueI::display(std::ostream& os) const {
  KivSetDisplay(os) << "intValue(" << expr_.get() << ")";
}

// The conversions and the match share the refusal's text.
KivNum KivSymbolExprToIntValueI::eval(KivAlgorithmI*) { throw KivWrongUsage("KivSymbolExprToIntValueI::eval"); }

KivSymbolExprToFloatValueI::~KivSymbolExprToFloatValueI() = default;

void KivSymbolExprToFloatValueI::display(std::ostream& os) const {
  KivSetDisplay(os) << "floatValue(" << expr_.get() << ")";
}

KivNum KivSymbolExprToFloatValueI::eval(KivAlgorithmI*) { throw KivWrongUsage("KivSymbolExprToIntValueI::eval"); }

// The text is the left operand and the pattern the right one, an order display relies on.
KivSymbolExprMatchAtI::KivSymbolExprMatchAtI(KivEnvI* env, KivSymbolExprI* text, KivSymbolExprI* pattern)
    : KivBinaryNodeI(env, text, pattern), helper_(KivQelMultiByteHelper::create(env)) {}

KivSymbolExprMatchAtI::~KivSymbolExprMatchAtI() {
  if (helper_ != nullptr) KivQelMultiByteHelper::Destroy(env_, helper_);
}

void KivSymbolExprMatchAtI::display(std::ostream& os) const {
  KivSetDisplay(os) << "matchAt(" << left_.get() << ", " << right_.get() << ")";
}

KivNum KivSymbolExprMatchAtI::eval(KivAlgorithmI*) { throw KivWrongUsage("KivSymbolExprToIntValueI::eval"); }
