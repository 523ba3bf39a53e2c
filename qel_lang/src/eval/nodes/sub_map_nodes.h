// Sub-map nodes: the links of a chain m[i1][i2]...[ik] over a map. A root applies its index to the
// map, a sub to the slice its parent selects; a link at the map's last dimension yields the
// element. Each link selects its slice at most once per evaluator stamp. One template serves the
// element types; the integer links are range nodes, the symbol links value nodes.
#pragma once

#include "kiv/qel_object.h"
#include "range_nodes.h"

class KivMapI;
class KivMapExtractIndexI;

// The links of one element type over the node base Base.
template <class Base>
class KivEvalSubMapNode : public Base {
public:
  // A root (parent null) over the map, or a sub over its parent link; index: the node of this
  // dimension's index expression (null for a constant key).
  KivEvalSubMapNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivMapExtractIndexI* key,
                    KivEvalIndexExprI* index, KivMapI* map, KivEvalSubMapNode* parent, bool lastDimension);
  // This link's index is bound, and so are its parents'.
  bool indicesBound();
  // The map this link indexes: the root's map, or the parent's slice.
  KivMapI* getMap();
  // The element at this link's key, selected once per evaluator stamp (KivMapOutOfBoundException
  // for a key the dimension does not hold).
  const KivQelObject& getSubMap();
  bool isLastDimension() const { return lastDimension_ != 0; }
  bool isLastDimSubMap() const override { return isLastDimension(); }
  KivEvalSubMapNode* getParent() const { return parent_; }

protected:
  KivMapExtractIndexI* key_;
  KivEvalIndexExprI* index_;
  KivMapI* map_;
  KivEvalSubMapNode* parent_;
  KivInt lastDimension_;
  KivInt sliceStamp_ = 0;
  KivQelObject slice_;
};

// Maps of integer values: the last dimension has [v, v] once every index is bound; a narrowing of
// a bound element fails unless it holds v; other links have the full range and store a narrowing.
class KivEvalIntSubMapExprI : public KivEvalSubMapNode<KivEvalRangeNode<KivInt>> {
  KIV_RTTI_DECLARE(KivEvalIntSubMapExprI)
public:
  using KivEvalSubMapNode::KivEvalSubMapNode;
  void computeRange() override;
  void setRangeInternal(KivInt lo, KivInt hi) override;
  // The integer at the key, read from the map; KivWrongUsage "Cannot get substitution of an other
  // than the last dimension" for a link that holds slices.
  KivInt getSubstitutionAsInt() override;
};

// Maps of symbols: the symbol at the key once every index is bound at the last dimension.
class KivEvalSymbolSubMapExprI : public KivEvalSubMapNode<KivEvalAnyExprI> {
  KIV_RTTI_DECLARE(KivEvalSymbolSubMapExprI)
public:
  using KivEvalSubMapNode::KivEvalSubMapNode;
  void computeValue() override;
};

// The four links of a family: root and sub, and their last-dimension variants.
#define KIV_EVAL_SUB_MAP_LINK(Class, Parent) \
  class Class : public Parent {              \
    KIV_RTTI_DECLARE(Class)                  \
  public:                                    \
    using Parent::Parent;                    \
  };

KIV_EVAL_SUB_MAP_LINK(KivEvalIntSubMapRootI, KivEvalIntSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalIntSubMapSubI, KivEvalIntSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalIntSubMapRootLastDimI, KivEvalIntSubMapRootI)
KIV_EVAL_SUB_MAP_LINK(KivEvalIntSubMapSubLastDimI, KivEvalIntSubMapSubI)
KIV_EVAL_SUB_MAP_LINK(KivEvalSymbolSubMapRootI, KivEvalSymbolSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalSymbolSubMapSubI, KivEvalSymbolSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalSymbolSubMapRootLastDimI, KivEvalSymbolSubMapRootI)
KIV_EVAL_SUB_MAP_LINK(KivEvalSymbolSubMapSubLastDimI, KivEvalSymbolSubMapSubI)

#undef KIV_EVAL_SUB_MAP_LINK
