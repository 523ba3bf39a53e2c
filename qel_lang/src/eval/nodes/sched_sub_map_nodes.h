// The elements of arrays of intervals and of sequences chosen by keys known only when evaluated:
// the links of the sub-map chains over interval and sequence nodes. A link at the array's last
// dimension stands for the variable its keys select once they are bound; before, an interval link
// has the widest bounds and an undecided presence, and a sequence link stands for no sequence.
#pragma once

#include "interval_nodes.h"
#include "sub_map_nodes.h"

class KivEvalIntervalSubMapExprI : public KivEvalSubMapNode<KivEvalIntervalExprI> {
  KIV_RTTI_DECLARE(KivEvalIntervalSubMapExprI)
public:
  using KivEvalSubMapNode::KivEvalSubMapNode;
  KivIntervalVarI* getSubstitution() override;
  // Fixes the selected interval's node and takes its bounds; nothing more while none is selected.
  void fixToEarliest() override;

protected:
  // The bounds of the selected interval's node (extracted on demand), or the widest.
  void computeBounds() override;

private:
  // The node of the selected interval (extracted on demand), null while none is selected.
  KivEvalIntervalExprI* selectedNode();
};

class KivEvalIntervalSequenceVarSubMapExprI : public KivEvalSubMapNode<KivEvalIntervalSequenceExprI> {
  KIV_RTTI_DECLARE(KivEvalIntervalSequenceVarSubMapExprI)
public:
  using KivEvalSubMapNode::KivEvalSubMapNode;
  KivIntervalSequenceVarI* getSubstitution() override;
};

// The parent of a deeper link; none raises KivWrongUsage with the constructor's name.
template <class Parent>
Parent* KivEvalRequireParent(Parent* parent, const char* constructor) {
  if (parent == nullptr) throw KivWrongUsage(constructor);
  return parent;
}

// The root and the deeper link of a family; a deeper link needs its parent. Every family of
// scheduling objects (intervals, sequences, state and piecewise functions) declares its links so.
#define KIV_EVAL_SCHED_SUB_MAP_LINKS(Root, Sub, Family)                                                                \
  class Root : public Family {                                                                                         \
    KIV_RTTI_DECLARE(Root)                                                                                             \
  public:                                                                                                              \
    using Family::Family;                                                                                              \
  };                                                                                                                   \
  class Sub : public Family {                                                                                          \
    KIV_RTTI_DECLARE(Sub)                                                                                              \
  public:                                                                                                              \
    Sub(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivMapExtractIndexI* key, KivEvalIndexExprI* index, \
        KivMapI* map, Family* parent, bool lastDimension)                                                              \
        : Family(evaluator, source, key, index, map, KivEvalRequireParent(parent, #Sub "::" #Sub), lastDimension) {}   \
  };

KIV_EVAL_SCHED_SUB_MAP_LINKS(KivEvalIntervalSubMapRootI, KivEvalIntervalSubMapSubI, KivEvalIntervalSubMapExprI)
KIV_EVAL_SCHED_SUB_MAP_LINKS(KivEvalIntervalSequenceVarSubMapRootI, KivEvalIntervalSequenceVarSubMapSubI,
                             KivEvalIntervalSequenceVarSubMapExprI)
