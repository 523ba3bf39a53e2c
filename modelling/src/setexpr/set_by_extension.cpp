/*
 * Supports sets written as a list of items, where an item is either a plain value or an
 * expression. The helpers copy, print, visit and release the item array, and treat an empty array
 * handle as having no items.
 */
#include "kiv/set_by_extension.h"

#include <ostream>

#include "kiv/env.h"
#include "kiv/extractable_visitor.h"

// Expressions are replaced by their copies in env, while plain values are added unchanged. Order
// and duplicates are kept.
KivQelObjectArray KivCloneValueArray(KivEnvI* env, const KivQelObjectArray& items) {
  KivQelObjectArray copy(env, 0);
  const KivInt n = items.isEmpty() ? 0 : items.getSize();
  for (KivInt i = 0; i < n; ++i) {
    KivQelObject item = items.get(i);
    if (item.isExtractable())
      copy.add(KivQelObject(env->getCopy(item.getExtractable())));
    else
      copy.add(item);
  }
  return copy;
}

void KivDisplayItems(std::ostream& os, const KivQelObjectArray& items) {
  os << "{ ";
  const KivInt n = items.isEmpty() ? 0 : items.getSize();
  for (KivInt i = 0; i < n; ++i) {
    if (i > 0) os << ", ";
    items.get(i).display(os);
  }
  os << " }";
}

// Plain values are skipped, as they are not extractables, but beginVisit and endVisit are called
// even when no item is visited.
void KivVisitExpressionItems(KivExtractableVisitor* visitor, KivExtractableI* self, const KivQelObjectArray& items) {
  visitor->beginVisit(self);
  const KivInt n = items.isEmpty() ? 0 : items.getSize();
  for (KivInt i = 0; i < n; ++i) {
    KivQelObject item = items.get(i);
    if (item.isExtractable()) visitor->visitChild(self, item.getExtractable());
  }
  visitor->endVisit(self);
}

// Nothing is done while the environment itself is ending. Otherwise the references are released
// first, because end() gives up the array that holds them.
void KivEndItems(KivEnvI* env, KivQelObjectArray& items) {
  if (items.isEmpty() || env->isEnding()) return;
  items.releaseReferences();
  items.end();
}

KIV_SET_EXPR_DEFINE(KivIntSetByExtensionExprI, KivIntExprI)
KIV_SET_EXPR_REFUSE_EVAL(KivIntSetByExtensionExprI)
KivIntSetByExtensionExprI::~KivIntSetByExtensionExprI() = default;

KIV_SET_EXPR_DEFINE(KivNumSetByExtensionExprI, KivNumExprI)
KIV_SET_EXPR_REFUSE_EVAL(KivNumSetByExtensionExprI)
KivNumSetByExtensionExprI::~KivNumSetByExtensionExprI() = default;

KIV_SET_EXPR_DEFINE(KivSymbolSetByExtensionExprI, KivSymbolCollectionExprI)
KivSymbolSetByExtensionExprI::~KivSymbolSetByExtensionExprI() = default;
