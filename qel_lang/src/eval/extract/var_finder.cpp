/*
 * Searches an expression for decision variables or for slices of maps of expressions and stops at
 * the first hit. The two public functions run a fresh finder over the expression and read its
 * found flag, which beginVisit sets and the array and child steps test before going deeper.
 */
#include "var_finder.h"

#include "kiv/expr.h"
#include "kiv/extractable.h"
#include "kiv/sub_map_expr.h"

void KivMyVarFinder2::beginVisit(KivExtractableI* object) {
  if (object == nullptr) return;
  if (object->isDecisionVar() || object->isType(KivIntExprSubMapExprI::GetTypeInfo()) ||
      object->isType(KivNumExprSubMapExprI::GetTypeInfo()))
    found = 1;
}

void KivMyVarFinder2::visitArray(KivExtractableI* parent, const KivExtractableArray& array) {
  if (found != 0 || array.isEmpty()) return;
  KivInt n = array.getSize();
  // The flag is tested on each round, so elements after the first hit are not visited.
  for (KivInt i = 0; i < n && found == 0; ++i)
    if (KivExtractableI* element = array.getPointer(i)) visitChild(parent, element);
}

void KivMyVarFinder2::visitChild(KivExtractableI*, KivExtractableI* child) {
  if (found != 0 || child == nullptr) return;
  descend(child);
}

void KivMyVarFinder::beginVisit(KivExtractableI* object) {
  if (object == nullptr) return;
  // Float decision variables do not count here. The type test guards the downcast.
  const bool integerVariable = object->isDecisionVar() && object->isType(KivNumExprI::GetTypeInfo()) &&
                               static_cast<KivNumExprI*>(object)->isIntegerValued();
  if (integerVariable || object->isType(KivIntExprSubMapExprI::GetTypeInfo()) ||
      object->isType(KivNumExprSubMapExprI::GetTypeInfo()))
    found = 1;
}

namespace {

template <class Finder>
bool finds(KivExtractableI* expression) {
  if (expression == nullptr) return false;
  Finder finder;
  expression->visitSubExtractables(&finder);
  return finder.isFound();
}

}  // namespace

bool KivHasRangeVariable(KivExtractableI* expression) { return finds<KivMyVarFinder2>(expression); }

bool KivHasIntegerDecision(KivExtractableI* expression) { return finds<KivMyVarFinder>(expression); }
