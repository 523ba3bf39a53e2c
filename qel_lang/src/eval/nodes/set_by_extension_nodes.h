// Sets written out item by item ({1, x, 3}) as set nodes, over integers, floats, symbols and
// tuples. The node has no operands of its own: it reads the items through its source, a plain
// item as it is and an expression item through that item's node (extracted before the set). The
// set is known once every expression item is bound; it is then a new set of the node's sort kind
// holding the items in list order (a value met twice is kept once), owned by the node. A set whose
// items are all constant is constant.
#pragma once

#include "collection_nodes.h"

template <class Root>
class KivEvalSetByExtension : public Root {
public:
  // Registers with the node of every expression item that is not constant.
  KivEvalSetByExtension(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source);
  // Constant, or every expression item's node bound.
  bool isCollectionBound() override;

protected:
  void computeCollection() override;
};

// Integer and float sets: while the set is unknown its element bounds are the span of the
// items' ranges (an empty list gives the inverted full range); once known, its smallest and
// largest element.
class KivEvalIntSetByExtensionExprI : public KivEvalSetByExtension<KivEvalIntCollectionExprI> {
  KIV_RTTI_DECLARE(KivEvalIntSetByExtensionExprI)
public:
  using KivEvalSetByExtension::KivEvalSetByExtension;
  void computeRange() override;
};

class KivEvalFloatSetByExtensionExprI : public KivEvalSetByExtension<KivEvalFloatCollectionExprI> {
  KIV_RTTI_DECLARE(KivEvalFloatSetByExtensionExprI)
public:
  using KivEvalSetByExtension::KivEvalSetByExtension;
  void computeRange() override;
};

class KivEvalSymbolSetByExtensionExprI : public KivEvalSetByExtension<KivEvalSymbolCollectionExprI> {
  KIV_RTTI_DECLARE(KivEvalSymbolSetByExtensionExprI)
public:
  using KivEvalSetByExtension::KivEvalSetByExtension;
};

class KivEvalTupleSetByExtensionExprI : public KivEvalSetByExtension<KivEvalTupleSetExprI> {
  KIV_RTTI_DECLARE(KivEvalTupleSetByExtensionExprI)
public:
  using KivEvalSetByExtension::KivEvalSetByExtension;
};
