/*
 * Builds the evaluation nodes for integer and float sets and maps kept in tuple fields and read at
 * a key. One template serves the four classes: it extracts the container, turns the stored key
 * into an index node plus a kind, checks both nodes and then makes the slot's node. The key may be
 * an expression, which is extracted, or a literal, which becomes a constant node; the tag of the
 * stored value decides which.
 */
#include "slot_in_tuple_extractors.h"

#include <type_traits>

#include "../eval_nodes.h"
#include "../nodes/slot_in_tuple_nodes.h"
#include "extractor_entries.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/slot_in_tuple_expr.h"
#include "kiv/tuple.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// The node gives the key's value and the kind tells the slot node which sort of key it is. The
// node can be null when extraction left none, so extractSlotInTuple tests it before use.
struct SlotKey {
  KivEvalExprI* node;
  KivEvalSlotKeyKind kind;
};

KivEvalExprI* extractedNode(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  evaluator->extractOne(extractable);
  return evaluator->getEvalExpr(extractable);
}

// Being noreturn, it can end keyOf without a return statement after it.
[[noreturn]] void unsupportedKey() { throw KivWrongUsage("unsupported map index expression"); }

// The key node of a symbol key: the one of the integer map reads the symbol again by its text (a
// text with the symbol bit as well), the others take the symbol or the text as they are.
SlotKey symbolKey(KivQelModelEvaluatorI* evaluator, const KivQelObject& key, bool intMap) {
  const std::int32_t tag = key.getTag();
  KivEnvI* env = evaluator->getEnv();
  // For the integer map, text alone is refused and a plain symbol passes; a symbol bit mixed with
  // other bits passes only if the text bit is among them.
  if (intMap) {
    if ((tag & KivTagSymbol) == 0) unsupportedKey();
    if ((tag & KivTagString) == 0 && tag != KivTagSymbol)
      throw KivWrongUsage("ASSERT FAILED: Map Item is not a symbol.");
  }
  if ((tag & KivTagSymbol) != 0 && !intMap)
    return {evaluator->makeSymbolConst(key.getSymbol()), KivEvalSlotKeyKind::Symbol};
  // Reached by the keys of the integer map and by plain text elsewhere: the text is turned into a
  // symbol of the evaluator's environment, so this route ends in a symbol constant like the one
  // above.
  return {evaluator->makeSymbolConst(env->makeSymbol(key.getString())), KivEvalSlotKeyKind::Symbol};
}

// The key node and its kind, by the tag of the stored key.
SlotKey keyOf(KivQelModelEvaluatorI* evaluator, const KivQelObject& key, bool intMap) {
  const std::int32_t tag = key.getTag();
  // Whole tags are compared first, because these stand for expressions and patterns whose nodes
  // have to be extracted. What remains is mostly tested by single bits below, where the order of
  // the tests counts.
  switch (tag) {
    case KivTagIntExpr:
    case KivTagIntIndex:
      return {extractedNode(evaluator, key.getExtractable()), KivEvalSlotKeyKind::Int};
    case KivTagNumExpr:
    case KivTagNumIndex:
      return {extractedNode(evaluator, key.getExtractable()), KivEvalSlotKeyKind::Num};
    case KivTagAnyExpr:
    case KivTagSymbolIndex:
      return {extractedNode(evaluator, key.getExtractable()), KivEvalSlotKeyKind::Symbol};
    case KivTagTupleExpr:
    case KivTagTupleIndex:
    case KivTagVarTuplePattern:
      return {extractedNode(evaluator, key.getExtractable()), KivEvalSlotKeyKind::Tuple};
    default:
      break;
  }
  // An integer bit mixed with other bits is an error; it does not fall through to the float test
  // below.
  if ((tag & KivTagInt) != 0) {
    if (tag != KivTagInt) throw KivWrongUsage("ASSERT FAILED: Map Item is not an integer.");
    return {evaluator->makeIntConst(key.getInt()), KivEvalSlotKeyKind::Int};
  }
  if ((tag & KivTagNum) != 0) return {evaluator->makeFloatConst(key.getNum()), KivEvalSlotKeyKind::Num};
  if ((tag & (KivTagSymbol | KivTagString)) != 0) return symbolKey(evaluator, key, intMap);
  // A stored tuple becomes a constant directly, whereas a tuple pattern is itself an extractable
  // and goes through extraction.
  if (tag == KivTagTuple)
    return {evaluator->makeTupleConst(static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(key.getPointer()))),
            KivEvalSlotKeyKind::Tuple};
  if (tag == KivTagTuplePattern)
    return {extractedNode(evaluator, static_cast<KivExtractableI*>(key.getPointer())), KivEvalSlotKeyKind::Tuple};
  unsupportedKey();
}

// The node over the container's node and the key's node; an operand without a node is an
// extraction failure of the class.
template <class Source, class Node>
KivEvalExprI* extractSlotInTuple(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* slot = static_cast<Source*>(extractable);
  KivEvalExprI* container = extractedNode(evaluator, slot->getContainer());
  // Settled at compile time for each instance; only the integer map takes the stricter path in
  // symbolKey.
  constexpr bool intMap = std::is_same_v<Source, KivEvaluableIntMapSlotInTuple>;
  SlotKey key = keyOf(evaluator, slot->getSlotValue(), intMap);
  // Tested after the key is converted, so an unsupported key is reported even when the container
  // has no node. The index type test also backs the static_cast below.
  if (container == nullptr || key.node == nullptr || !key.node->isType(KivEvalIndexExprI::GetTypeInfo()))
    throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  return evaluator->makeNode<Node>(evaluator, extractable, container, key.kind,
                                   static_cast<KivEvalIndexExprI*>(key.node));
}

// The type index and the Source argument of an entry must name the same class, since the template
// casts to Source unchecked.
constinit const KivExtractorEntry SlotInTupleEntries[] = {
    {&KivEvaluableNumMapSlotInTuple::GetTypeIndex,
     &extractSlotInTuple<KivEvaluableNumMapSlotInTuple, KivEvalNumMapSlotInTuple>},
    {&KivEvaluableNumCollectionSlotInTuple::GetTypeIndex,
     &extractSlotInTuple<KivEvaluableNumCollectionSlotInTuple, KivEvalNumCollectionSlotInTuple>},
    {&KivEvaluableIntMapSlotInTuple::GetTypeIndex,
     &extractSlotInTuple<KivEvaluableIntMapSlotInTuple, KivEvalIntMapSlotInTuple>},
    {&KivEvaluableIntCollectionSlotInTuple::GetTypeIndex,
     &extractSlotInTuple<KivEvaluableIntCollectionSlotInTuple, KivEvalIntCollectionSlotInTuple>},
};

}  // namespace

void KivRegisterSlotInTupleExtractors(KivModelEvaluatorExtractor* extractor) {
  KivRegisterExtractorEntries(extractor, SlotInTupleEntries);
}
