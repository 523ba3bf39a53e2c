/*
 * Builds the nodes for accesses to map elements, where an access such as m[i][j] is a chain of
 * links: a root for the first index and a sub link for each further one. A root's node holds the
 * map, a sub link's node holds its parent's node, and the link whose level equals the number of
 * dimensions is marked as the last. A constant key into a one-dimensional map can bypass this and
 * yield the item's own node. Tuple maps use a similar chain with a row expression per level.
 */
#include "sub_map_extractors.h"

#include <type_traits>

#include "../eval_nodes.h"
#include "../nodes/cumul_composite_nodes.h"
#include "../nodes/piecewise_function_nodes.h"
#include "../nodes/sched_sub_map_nodes.h"
#include "../nodes/state_function_nodes.h"
#include "../nodes/sub_map_nodes.h"
#include "../nodes/tuple_sub_map_nodes.h"
#include "extractor_entries.h"
#include "kiv/exception.h"
#include "kiv/map.h"
#include "kiv/map_index.h"
#include "kiv/scheduling/sched_sub_maps.h"
#include "kiv/sub_map_expr.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_sub_map_expr.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// The node of this link's index expression (extracted first); none for a constant key.
KivEvalIndexExprI* indexNodeOf(KivQelModelEvaluatorI* evaluator, KivMapExtractIndexI* key,
                               KivExtractableI* extractable) {
  // A null result therefore means a constant key, not a failure; an expression that yields no
  // index node throws instead. The link extractors pass the key object on beside this node, so the
  // constant stays within reach.
  if (!key->isExtractableIndex()) return nullptr;
  KivExtractableI* expression = key->getExtractable();
  evaluator->extractOne(expression);
  KivEvalIndexExprI* index = KivEvalAsIndex(evaluator->getEvalExpr(expression));
  if (index == nullptr) throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  return index;
}

// The slice's map; a slice without one is refused.
KivMapI* mapOf(KivMapI* map) {
  // Has to run before the dimension count is read, which both link extractors do to tell whether
  // they are at the last level.
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getNbDim");
  return map;
}

// ---- constant keys of one-dimensional maps --------------------------------------------------------

// The item a key node selects in a one-dimensional map when the node is a symbol, float or integer
// constant (tested in that order); the empty value for any other node.
KivQelObject constantKeyItem(KivMapI* map, KivEvalExprI* key) {
  KivQelObject value;
  if (key->isType(KivEvalSymbolConstI::GetTypeInfo())) {
    value = KivQelObject(static_cast<KivSymbolI*>(static_cast<KivEvalAnyExprI*>(key)->getValue()));
  } else if (key->isType(KivEvalFloatConstI::GetTypeInfo())) {
    // A constant's minimum is its value, so reading one bound is enough here and in the integer
    // case.
    value = KivQelObject(static_cast<KivEvalNumExprI*>(key)->getMin());
  } else if (key->isType(KivEvalIntConstI::GetTypeInfo())) {
    value = KivQelObject(static_cast<KivEvalIntExprI*>(key)->getIntMin());
  } else {
    // The empty value makes the foldings return null, and extractRoot then builds an ordinary
    // node.
    return KivQelObject();
  }
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::get/set/at");
  // One key reaches a single item only in a map of one dimension. The key is then translated into
  // its position in the map's index, and the item is read at that position.
  if (map->getNbDim() != 1) throw KivWrongUsage("KivMap::get/set/at the map is not uni-dimensional.");
  return map->getAtAbsoluteIndex(map->getPosition(value));
}

// What a non-empty item folds into, by the map's item kind: a shared constant, or the node of the
// item's expression. None for an empty or zero item, and for the kinds that do not fold.
struct NoFolding {
  // Besides folding nothing, this type is what extractRoot compares against at compile time to
  // leave the key lookup out.
  static KivEvalExprI* fold(KivQelModelEvaluatorI*, const KivQelObject&) { return nullptr; }
};
struct IntFolding {
  static KivEvalExprI* fold(KivQelModelEvaluatorI* evaluator, const KivQelObject& item) {
    // An item of 7 gives the constant 7. An item of 0 gives null, and the access keeps its
    // ordinary last-dimension node.
    return item.getTag() == KivTagInt && item.getWord() != 0 ? evaluator->makeIntConst(item.getWord()) : nullptr;
  }
};
struct NumFolding {
  static KivEvalExprI* fold(KivQelModelEvaluatorI* evaluator, const KivQelObject& item) {
    // The tag must be exactly the float one, so an integer item does not fold here. -0.0 compares
    // equal to 0.0 and does not fold either.
    if (item.getTag() != KivTagNum || item.getNumWord() == 0.0) return nullptr;
    return evaluator->makeFloatConst(item.getNumWord());
  }
};
struct SymbolFolding {
  static KivEvalExprI* fold(KivQelModelEvaluatorI* evaluator, const KivQelObject& item) {
    // The tag alone is not enough: a symbol item may hold a null pointer, which must not reach
    // makeSymbolConst.
    if (item.getTag() != KivTagSymbol || item.getPointer() == nullptr) return nullptr;
    return evaluator->makeSymbolConst(static_cast<KivSymbolI*>(item.getPointer()));
  }
};
struct ExprFolding {
  static KivEvalExprI* fold(KivQelModelEvaluatorI* evaluator, const KivQelObject& item) {
    // The pointer is tested before the item is extracted. The result is the node of the item's own
    // expression; if extraction leaves none, the null sends extractRoot to the ordinary node.
    if (!item.holdsExtractable() || item.getPointer() == nullptr) return nullptr;
    auto* expression = static_cast<KivExtractableI*>(item.getPointer());
    evaluator->extractOne(expression);
    return evaluator->getEvalExpr(expression);
  }
};

// The node of the root's map index: the key's expression, or the shared constant of a constant key.
KivEvalExprI* keyNodeOf(KivQelModelEvaluatorI* evaluator, KivMapExtractIndexI* key) {
  // Extracts the key object itself, whereas indexNodeOf extracts the expression inside it and
  // returns null for a constant key. This is how a constant key gets a node that constantKeyItem
  // can test.
  evaluator->extractOne(key);
  return evaluator->getEvalExpr(key);
}

// A root link: the last-dimension class when the map has one dimension only; there, a constant key
// of a map that folds reads the item once.
template <class Source, class Node, class Root, class RootLastDim, class Folding = NoFolding>
KivEvalExprI* extractRoot(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* root = static_cast<Source*>(extractable);
  KivEvalIndexExprI* index = indexNodeOf(evaluator, root->getIndex(), extractable);
  KivMapI* map = mapOf(root->getMap());
  // With one dimension, a root at level 1 enters this block; with two, it goes on to the Root
  // class below and the link at level 2 is the last one.
  if (root->getLevel() == map->getNbDim()) {
    // For kinds without folding the branch is discarded at compile time, so the key object is not
    // extracted and no item is looked up.
    if constexpr (!std::is_same_v<Folding, NoFolding>) {
      KivEvalExprI* key = keyNodeOf(evaluator, root->getIndex());
      if (key != nullptr) {
        // The folded node stands for the whole access, and no link node is made. A null fold is
        // not an error: it falls through to the ordinary node.
        if (KivEvalExprI* folded = Folding::fold(evaluator, constantKeyItem(map, key))) return folded;
      }
    }
    // A root's node gets the map and a null parent; extractSub does the reverse. The last argument
    // states whether this is the final dimension, which matters for kinds that use the same class
    // for Root and RootLastDim.
    return evaluator->makeNode<RootLastDim>(evaluator, extractable, root->getIndex(), index, map, nullptr, true);
  }
  return evaluator->makeNode<Root>(evaluator, extractable, root->getIndex(), index, map, nullptr, false);
}

// A deeper link over the node of its parent expression.
template <class Source, class Node, class Sub, class SubLastDim>
KivEvalExprI* extractSub(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* sub = static_cast<Source*>(extractable);
  // The parent comes first because the node made here points to the parent's node. A parent may be
  // a deeper link itself, so a chain is built from the root down.
  evaluator->extractOne(sub->getParent());
  KivEvalExprI* parentNode = evaluator->getEvalExpr(sub->getParent());
  // Node is the family's common class, and the test backs the static_cast below. Folding does not
  // get in the way: it happens only at a map's last level, which has no deeper link.
  if (parentNode == nullptr || !parentNode->isType(Node::GetTypeInfo()))
    throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  auto* parent = static_cast<Node*>(parentNode);
  KivEvalIndexExprI* index = indexNodeOf(evaluator, sub->getIndex(), extractable);
  // The map is consulted only for its number of dimensions and is not handed to the node. In a map
  // of three dimensions, level 2 makes a Sub and level 3 a SubLastDim.
  bool last = sub->getLevel() == mapOf(sub->getMap())->getNbDim();
  if (last)
    return evaluator->makeNode<SubLastDim>(evaluator, extractable, sub->getIndex(), index, nullptr, parent, true);
  return evaluator->makeNode<Sub>(evaluator, extractable, sub->getIndex(), index, nullptr, parent, false);
}

// ---- maps of tuples -------------------------------------------------------------------------------

// A decision expression that selects a tuple must be fixed when the access is extracted.
void refuseUnboundDecision(KivQelModelEvaluatorI* evaluator, KivExtractableI* expression) {
  // Returns at once for a null expression or one without a decision variable, so callers cannot
  // count on this check having extracted anything.
  if (expression == nullptr || !expression->hasDecisionVar()) return;
  evaluator->extractOne(expression);
  KivEvalIndexExprI* node = KivEvalAsIndex(evaluator->getEvalExpr(expression));
  // Boundness can be asked only of a node, hence the extraction before it. An expression that has
  // no index node is refused in the same way as one that is still open.
  if (node == nullptr || !node->isBound())
    throw KivNotSupportedOperation("This construction with decision expr is not supported");
}

// One level of a tuple access over the node of its row expression.
template <class Level, class LastLevel>
KivEvalExprI* tupleLevel(KivQelModelEvaluatorI* evaluator, KivTupleSubMapExprI* level,
                         KivEvalTupleSubMapExprI* parent) {
  // The row expression is an integer sub-map access of its own; its node has to exist first,
  // because the tuple level is built on it.
  KivIntSubMapExprI* rowExpr = level->getRowExpr();
  evaluator->extractOne(rowExpr);
  KivEvalNumExprI* row = KivEvalAsNum(evaluator->getEvalExpr(rowExpr));
  // The isInt test must precede the static_cast to an integer node further down, which relies on
  // it.
  if (row == nullptr || !row->isInt()) throw KivAlgorithm::ExtractFailure(level->getClassName());
  KivTupleMapI* map = level->getMap();
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getNbDim");
  auto* rowNode = static_cast<KivEvalIntExprI*>(row);
  // The level is read from the row expression, not from the tuple access. Unlike the other kinds,
  // a tuple level passes its map to the node at every depth, next to the parent.
  if (rowExpr->getLevel() == map->getNbDim())
    return evaluator->makeNode<LastLevel>(evaluator, level, map, rowNode, parent, true);
  return evaluator->makeNode<Level>(evaluator, level, map, rowNode, parent, false);
}

KivEvalExprI* extractTupleRoot(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* root = static_cast<KivTupleSubMapRootI*>(extractable);
  KivMapExtractIndexI* index = root->getLevelIndex();
  // Only a key given by an expression can hold a decision variable; for a constant key or a
  // missing index the argument is null, which the check accepts.
  refuseUnboundDecision(evaluator, index != nullptr && index->isExtractableIndex() ? index->getExtractable() : nullptr);
  return tupleLevel<KivEvalTupleSubMapRootI, KivEvalTupleSubMapRootLastDimI>(evaluator, root, nullptr);
}

KivEvalExprI* extractTupleSub(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* sub = static_cast<KivTupleSubMapSubI*>(extractable);
  refuseUnboundDecision(evaluator, sub->getParent());
  // Still needed after the check above, which returns early, without extracting, when the parent
  // holds no decision variable.
  evaluator->extractOne(sub->getParent());
  KivEvalExprI* parent = evaluator->getEvalExpr(sub->getParent());
  // Only a node from the tuple family can serve as a parent, and the cast in the return statement
  // depends on that.
  if (parent == nullptr || !parent->isType(KivEvalTupleSubMapExprI::GetTypeInfo()))
    throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  return tupleLevel<KivEvalTupleSubMapSubI, KivEvalTupleSubMapSubLastDimI>(
      evaluator, sub, static_cast<KivEvalTupleSubMapExprI*>(parent));
}

// One use expands to two table entries, the root and the deeper link of a family, with the class
// names pasted together from the family name. The optional argument is the folding: __VA_OPT__
// drops the comma along with it, so that extractRoot falls back to NoFolding.
#define KIV_SUB_MAP_ENTRIES(Family, ...)                                                                \
  {&Kiv##Family##SubMapRootI::GetTypeIndex,                                                             \
   &extractRoot<Kiv##Family##SubMapRootI, KivEval##Family##SubMapExprI, KivEval##Family##SubMapRootI,   \
                KivEval##Family##SubMapRootLastDimI __VA_OPT__(, ) __VA_ARGS__>},                       \
  {                                                                                                     \
    &Kiv##Family##SubMapSubI::GetTypeIndex,                                                             \
        &extractSub<Kiv##Family##SubMapSubI, KivEval##Family##SubMapExprI, KivEval##Family##SubMapSubI, \
                    KivEval##Family##SubMapSubLastDimI>                                                 \
  }

// The collection and tuple set families name no folding, so a constant key gets an ordinary node
// there. Tuple maps are listed by hand because their extractors are plain functions and not
// instances of extractRoot and extractSub.
constinit const KivExtractorEntry SubMapEntries[] = {
    KIV_SUB_MAP_ENTRIES(Int, IntFolding),
    KIV_SUB_MAP_ENTRIES(Num, NumFolding),
    KIV_SUB_MAP_ENTRIES(IntExpr, ExprFolding),
    KIV_SUB_MAP_ENTRIES(NumExpr, ExprFolding),
    KIV_SUB_MAP_ENTRIES(Symbol, SymbolFolding),
    KIV_SUB_MAP_ENTRIES(IntCollection),
    KIV_SUB_MAP_ENTRIES(NumCollection),
    KIV_SUB_MAP_ENTRIES(SymbolCollection),
    KIV_SUB_MAP_ENTRIES(TupleSet),
    {&KivTupleSubMapRootI::GetTypeIndex, &extractTupleRoot},
    {&KivTupleSubMapSubI::GetTypeIndex, &extractTupleSub},
};

#undef KIV_SUB_MAP_ENTRIES

// The elements of arrays of intervals, sequences, state functions and piecewise functions: one link
// class at every dimension.
// The elements of arrays of intervals, of sequences and of cumul functions: one link class at every
// dimension.
constinit const KivExtractorEntry SchedulingSubMapEntries[] = {
    {&KivIntervalVarSubMapRootI::GetTypeIndex, &extractRoot<KivIntervalVarSubMapRootI, KivEvalIntervalSubMapExprI,
                                                            KivEvalIntervalSubMapRootI, KivEvalIntervalSubMapRootI>},
    {&KivIntervalVarSubMapSubI::GetTypeIndex, &extractSub<KivIntervalVarSubMapSubI, KivEvalIntervalSubMapExprI,
                                                          KivEvalIntervalSubMapSubI, KivEvalIntervalSubMapSubI>},
    {&KivIntervalSequenceVarSubMapRootI::GetTypeIndex,
     &extractRoot<KivIntervalSequenceVarSubMapRootI, KivEvalIntervalSequenceVarSubMapExprI,
                  KivEvalIntervalSequenceVarSubMapRootI, KivEvalIntervalSequenceVarSubMapRootI>},
    {&KivIntervalSequenceVarSubMapSubI::GetTypeIndex,
     &extractSub<KivIntervalSequenceVarSubMapSubI, KivEvalIntervalSequenceVarSubMapExprI,
                 KivEvalIntervalSequenceVarSubMapSubI, KivEvalIntervalSequenceVarSubMapSubI>},
    {&KivStateFunctionExprSubMapRootI::GetTypeIndex,
     &extractRoot<KivStateFunctionExprSubMapRootI, KivEvalStateFunctionExprSubMapExprI,
                  KivEvalStateFunctionExprSubMapRootI, KivEvalStateFunctionExprSubMapRootI>},
    {&KivStateFunctionExprSubMapSubI::GetTypeIndex,
     &extractSub<KivStateFunctionExprSubMapSubI, KivEvalStateFunctionExprSubMapExprI,
                 KivEvalStateFunctionExprSubMapSubI, KivEvalStateFunctionExprSubMapSubI>},
    {&KivAdvPiecewiseFunctionSubMapRootI::GetTypeIndex,
     &extractRoot<KivAdvPiecewiseFunctionSubMapRootI, KivEvalAdvPiecewiseFunctionSubMapExprI,
                  KivEvalAdvPiecewiseFunctionSubMapRootI, KivEvalAdvPiecewiseFunctionSubMapRootI>},
    {&KivAdvPiecewiseFunctionSubMapSubI::GetTypeIndex,
     &extractSub<KivAdvPiecewiseFunctionSubMapSubI, KivEvalAdvPiecewiseFunctionSubMapExprI,
                 KivEvalAdvPiecewiseFunctionSubMapSubI, KivEvalAdvPiecewiseFunctionSubMapSubI>},
    {&KivCumulFunctionExprSubMapRootI::GetTypeIndex,
     &extractRoot<KivCumulFunctionExprSubMapRootI, KivEvalCumulFunctionExprSubMapExprI,
                  KivEvalCumulFunctionExprSubMapRootI, KivEvalCumulFunctionExprSubMapRootI>},
    {&KivCumulFunctionExprSubMapSubI::GetTypeIndex,
     &extractSub<KivCumulFunctionExprSubMapSubI, KivEvalCumulFunctionExprSubMapExprI,
                 KivEvalCumulFunctionExprSubMapSubI, KivEvalCumulFunctionExprSubMapSubI>},
};

}  // namespace

// Covers the maps of values, expressions, collections and tuples; the scheduling kinds are added
// by the separate call below, so an evaluator that handles both needs both calls.
void KivRegisterSubMapExtractors(KivModelEvaluatorExtractor* extractor) {
  KivRegisterExtractorEntries(extractor, SubMapEntries);
}

// The kinds in this table give one class for inner and last dimensions alike, so the flag passed
// to makeNode is what tells the two apart. None of them names a folding, so a constant key still
// gets a link node.
void KivRegisterSchedulingSubMapExtractors(KivModelEvaluatorExtractor* extractor) {
  KivRegisterExtractorEntries(extractor, SchedulingSubMapEntries);
}
