#include "var_finder.h"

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
  for (KivInt i = 0; i < n && found == 0; ++i)
    if (KivExtractableI* element = array.getPointer(i)) visitChild(parent, element);
}

void KivMyVarFinder2::visitChild(KivExtractableI*, KivExtractableI* child) {
  if (found != 0 || child == nullptr) return;
  descend(child);
}

bool KivHasRangeVariable(KivExtractableI* expression) {
  if (expression == nullptr) return false;
  KivMyVarFinder2 finder;
  expression->visitSubExtractables(&finder);
  return finder.isFound();
}
