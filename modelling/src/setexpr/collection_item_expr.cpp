/*
 * Builds and displays the expressions that take one element out of a collection, either by index
 * or by moving from a given value. The navigation builders pass their set, value and optional step
 * to KivMakeNavigation, which returns the handle of an operator node. Neither node family can be
 * evaluated directly: each eval ends in KivRefuseItemEval, which throws. The numeric nodes also
 * report whether their result is integer valued, by asking their operands.
 */
#include "kiv/collection_item_expr.h"

#include <ostream>
#include <string>

// A null index means that none was given, and the comma goes with it: the text is "item(c, i) "
// with an index and "item(c) " without. The trailing space is part of both forms.
void KivDisplayItemExpr(std::ostream& os, const KivExtractableI* collection, const KivExtractableI* index) {
  KivSetDisplay out(os);
  out << "item"
      << "(" << collection;
  if (index) out << ", " << index;
  out << ") ";
}

// The name is put together from the two flags: isNext false with circular true gives "previousC(c,
// v) ", and a non-null step s makes it "previousC(c, v, s) ".
void KivDisplayNavigationExpr(std::ostream& os, bool isNext, bool circular, const KivExtractableI* collection,
                              const KivExtractableI* value, const KivExtractableI* step) {
  KivSetDisplay out(os);
  out << (isNext ? "next" : "previous");
  if (circular) out << "C";
  out << "(" << collection << ", " << value;
  if (step) out << ", " << step;
  out << ") ";
}

// Must not return normally: the eval bodies generated below have a KivNum result but no return
// statement, so they rely on this throw.
void KivRefuseItemEval(const char* className) {
  std::string message = className;
  message += "::eval";
  throw KivWrongUsage(message.c_str(), 1);
}

// The class name is turned into a string by #Class, so the error for the first class below reads
// "KivIntCollectionExprItemI::eval".
#define KIV_ITEM_DEFINE(Class, Root) \
  KIV_SET_EXPR_DEFINE(Class, Root)   \
  Class::~Class() = default;         \
  KivNum Class::eval(KivAlgorithmI*) { KivRefuseItemEval(#Class); }

KIV_ITEM_DEFINE(KivIntCollectionExprItemI, KivIntExprI)
KIV_ITEM_DEFINE(KivNumCollectionExprItemI, KivNumExprI)
KIV_ITEM_DEFINE(KivSymbolCollectionExprItemI, KivSymbolExprI)
KIV_ITEM_DEFINE(KivIntCollectionExprOperatorI, KivIntExprI)
KIV_ITEM_DEFINE(KivNumCollectionExprOperatorI, KivNumExprI)
KIV_ITEM_DEFINE(KivSymbolCollectionExprOperatorI, KivSymbolExprI)

bool KivNumCollectionExprItemI::isIntegerValued() const { return collection_->isIntegerValued(); }

// One operand that may be fractional is enough to make the answer false. The step is not asked.
bool KivNumCollectionExprOperatorI::isIntegerValued() const {
  return value_->isIntegerValued() && collection_->isIntegerValued();
}

// Each use defines six overloads: integer, numeric and symbol, each with and without a step. The
// step travels as a pointer to the caller's handle, with nullptr for no step, and is an integer
// expression even for numeric and symbol sets. #Name passes on the builder's own name.
#define KIV_NAVIGATION_BUILDERS(Name, IsNext, Circular)                                                        \
  KivIntExprArg Name(const KivIntCollectionExprArg& set, const KivIntExprArg& value) {                         \
    return KivMakeNavigation<KivIntCollectionExprOperatorI>(#Name, set, value, nullptr, IsNext, Circular);     \
  }                                                                                                            \
  KivIntExprArg Name(const KivIntCollectionExprArg& set, const KivIntExprArg& value, const KivIntExprArg& n) { \
    return KivMakeNavigation<KivIntCollectionExprOperatorI>(#Name, set, value, &n, IsNext, Circular);          \
  }                                                                                                            \
  KivNumExprArg Name(const KivNumCollectionExprArg& set, const KivNumExprArg& value) {                         \
    return KivMakeNavigation<KivNumCollectionExprOperatorI>(#Name, set, value, nullptr, IsNext, Circular);     \
  }                                                                                                            \
  KivNumExprArg Name(const KivNumCollectionExprArg& set, const KivNumExprArg& value, const KivIntExprArg& n) { \
    return KivMakeNavigation<KivNumCollectionExprOperatorI>(#Name, set, value, &n, IsNext, Circular);          \
  }                                                                                                            \
  KivSymbolExprArg Name(const KivSymbolCollectionExprArg& set, const KivSymbolExprArg& value) {                \
    return KivMakeNavigation<KivSymbolCollectionExprOperatorI>(#Name, set, value, nullptr, IsNext, Circular);  \
  }                                                                                                            \
  KivSymbolExprArg Name(const KivSymbolCollectionExprArg& set, const KivSymbolExprArg& value,                  \
                        const KivIntExprArg& n) {                                                              \
    return KivMakeNavigation<KivSymbolCollectionExprOperatorI>(#Name, set, value, &n, IsNext, Circular);       \
  }

// The flags are direction, then wrap form, and must agree with the function name: KivPreviousC is
// 0, 1.
KIV_NAVIGATION_BUILDERS(KivNext, 1, 0)
KIV_NAVIGATION_BUILDERS(KivNextC, 1, 1)
KIV_NAVIGATION_BUILDERS(KivPrevious, 0, 0)
KIV_NAVIGATION_BUILDERS(KivPreviousC, 0, 1)
