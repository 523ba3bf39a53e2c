// Sets written out element by element: the integer, float and symbol sets by extension. Their items
// are tagged values in the order written, plain values or expressions; each expression item is held
// with one reference. The set owns its item array.
#pragma once

#include <iosfwd>

#include "kiv/collection_expr.h"
#include "kiv/qel_object.h"

// A new item array in the environment with, in order, one item per item of the source: the copy of
// an expression item (KivEnvI::getCopy, tagged by the copy's class), every other item as it is.
KivQelObjectArray KivCloneValueArray(KivEnvI* env, const KivQelObjectArray& items);
// "{ ", the items separated by ", ", " }".
void KivDisplayItems(std::ostream& os, const KivQelObjectArray& items);
// beginVisit, every expression item in array order, endVisit.
void KivVisitExpressionItems(KivExtractableVisitor* visitor, KivExtractableI* self, const KivQelObjectArray& items);
// Gives back the item references and deletes the array, unless the environment is ending.
void KivEndItems(KivEnvI* env, KivQelObjectArray& items);

template <class Derived, class Root>
class KivSetByExtensionBase : public Root {
public:
  const KivQelObjectArray& getItems() const { return items_; }
  KivExtractableI* makeClone(KivEnvI* env) const override {
    return new (env) Derived(env, KivCloneValueArray(env, items_));
  }
  void visitSubExtractables(KivExtractableVisitor* visitor) override { KivVisitExpressionItems(visitor, this, items_); }
  void display(std::ostream& os) const override { KivDisplayItems(os, items_); }

protected:
  // Keeps the array and takes one reference on each expression item.
  KivSetByExtensionBase(KivEnvI* env, const KivQelObjectArray& items) : Root(env), items_(items) {
    if (!items_.isEmpty()) items_.addReferences();
  }
  ~KivSetByExtensionBase() override { KivEndItems(this->env_, items_); }

  KivQelObjectArray items_;
};

class KivIntSetByExtensionExprI : public KivSetByExtensionBase<KivIntSetByExtensionExprI, KivIntExprI> {
  KIV_SET_EXPR_DECLARE(KivIntSetByExtensionExprI)
public:
  KivIntSetByExtensionExprI(KivEnvI* env, const KivQelObjectArray& items) : KivSetByExtensionBase(env, items) {}
  ~KivIntSetByExtensionExprI() override;
  KivNum eval(KivAlgorithmI* algorithm) override;
};

class KivNumSetByExtensionExprI : public KivSetByExtensionBase<KivNumSetByExtensionExprI, KivNumExprI> {
  KIV_SET_EXPR_DECLARE(KivNumSetByExtensionExprI)
public:
  KivNumSetByExtensionExprI(KivEnvI* env, const KivQelObjectArray& items) : KivSetByExtensionBase(env, items) {}
  ~KivNumSetByExtensionExprI() override;
  KivNum eval(KivAlgorithmI* algorithm) override;
};

class KivSymbolSetByExtensionExprI
    : public KivSetByExtensionBase<KivSymbolSetByExtensionExprI, KivSymbolCollectionExprI> {
  KIV_SET_EXPR_DECLARE(KivSymbolSetByExtensionExprI)
public:
  KivSymbolSetByExtensionExprI(KivEnvI* env, const KivQelObjectArray& items) : KivSetByExtensionBase(env, items) {}
  ~KivSymbolSetByExtensionExprI() override;
};
