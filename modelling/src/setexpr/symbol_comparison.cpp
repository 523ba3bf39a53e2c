/*
 * Orders symbols by their text and turns the comparison operators on symbol expressions into
 * constraint nodes. The operators share one builder, which checks the handles and allocates the
 * node in the first operand's environment.
 */
#include "kiv/symbol_comparison.h"

#include <cstring>

int KivCompareSymbolTexts(const char* a, const char* b) {
  // Null is treated as empty text. Bytes are compared unsigned, so those above 127 sort after
  // ASCII on every platform. The result's sign carries the order, not a fixed -1 or 1: "ab"
  // against "abc" gives 0 - 99 = -99.
  const auto* x = reinterpret_cast<const unsigned char*>(a ? a : "");
  const auto* y = reinterpret_cast<const unsigned char*>(b ? b : "");
  for (; *x != 0 && *x == *y; ++x, ++y) {
  }
  return static_cast<int>(*x) - static_cast<int>(*y);
}

#define KIV_SYMBOL_COMPARISON_DEFINE(Class)  \
  KIV_SET_EXPR_DEFINE(Class, KivConstraintI) \
  Class::~Class() = default;

KIV_SYMBOL_COMPARISON_DEFINE(KivSymbolLTI)
KIV_SYMBOL_COMPARISON_DEFINE(KivSymbolLeI)
KIV_SYMBOL_COMPARISON_DEFINE(KivSymbolGTI)
KIV_SYMBOL_COMPARISON_DEFINE(KivSymbolGeI)

namespace {

template <class Node>
KivConstraint compare(const KivSymbolExprArg& a, const KivSymbolExprArg& b) {
  if (a.isEmpty() || b.isEmpty()) throw KivWrongUsage("Using empty handle");
  KivEnvI* env = a.getImpl()->getEnv();
  return new (env) Node(env, a.getImpl(), b.getImpl());
}

}  // namespace

KivConstraint operator<(const KivSymbolExprArg a, const KivSymbolExprArg b) { return compare<KivSymbolLTI>(a, b); }
KivConstraint operator<=(const KivSymbolExprArg a, const KivSymbolExprArg b) { return compare<KivSymbolLeI>(a, b); }
KivConstraint operator>(const KivSymbolExprArg a, const KivSymbolExprArg b) { return compare<KivSymbolGTI>(a, b); }
KivConstraint operator>=(const KivSymbolExprArg a, const KivSymbolExprArg b) { return compare<KivSymbolGeI>(a, b); }
// Equality and inequality use the general KivAnyEqI and KivAnyNeqI nodes, since they need no text
// order.
KivConstraint operator==(const KivSymbolExprArg a, const KivSymbolExprArg b) { return compare<KivAnyEqI>(a, b); }
KivConstraint operator!=(const KivSymbolExprArg a, const KivSymbolExprArg b) { return compare<KivAnyNeqI>(a, b); }
