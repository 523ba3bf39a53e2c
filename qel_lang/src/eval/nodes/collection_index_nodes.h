// Generator indexes whose values are sets (of integers, floats or symbols): the set the iteration
// gives the index, none otherwise.
#pragma once

#include "../eval_nodes.h"

class KivIntCollectionI;
class KivNumCollectionI;
class KivAnyCollectionI;

template <class Collection>
class KivEvalCollectionIndexNode : public KivEvalObjectIndex<KivEvalAnyExprI> {
public:
  KivEvalCollectionIndexNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source)
      : KivEvalObjectIndex(evaluator, source) {}
  bool isCollectionBound() override { return isBound(); }
  // The set given to the index; KivModelEvaluator::Unbound without one.
  Collection* getCollection() { return static_cast<Collection*>(getValue()); }
};

class KivEvalIntCollectionIndexI : public KivEvalCollectionIndexNode<KivIntCollectionI> {
  KIV_RTTI_DECLARE(KivEvalIntCollectionIndexI)
public:
  using KivEvalCollectionIndexNode::KivEvalCollectionIndexNode;
  KivIntCollectionI* getSubstitutionAsIntCollection() override { return getCollection(); }
};

class KivEvalNumCollectionIndexI : public KivEvalCollectionIndexNode<KivNumCollectionI> {
  KIV_RTTI_DECLARE(KivEvalNumCollectionIndexI)
public:
  using KivEvalCollectionIndexNode::KivEvalCollectionIndexNode;
  KivNumCollectionI* getSubstitutionAsNumCollection() override { return getCollection(); }
};

class KivEvalSymbolCollectionIndexI : public KivEvalCollectionIndexNode<KivAnyCollectionI> {
  KIV_RTTI_DECLARE(KivEvalSymbolCollectionIndexI)
public:
  using KivEvalCollectionIndexNode::KivEvalCollectionIndexNode;
  KivAnyCollectionI* getSubstitutionAsAnyCollection() override { return getCollection(); }
};
