/*
 * Turns collection, symbol, tuple and map index expressions into evaluation nodes. A table ties
 * the type index of a source class to an extractor, usually a template instantiated with that
 * class and the node class to make. An operator's extractor gets its operands through operandNode,
 * which extracts an operand and checks the class of its node; the first operand that gives null
 * ends the work, and null goes back to the caller. Once the operands are there, the evaluator
 * makes the node over them. Conditionals over integer and float sets are reached through a
 * function of their own instead of the table.
 */
#include "collection_extractors.h"

#include "../nodes/aggregate_set_nodes.h"
#include "../nodes/collection_nodes.h"
#include "../nodes/collection_reader_nodes.h"
#include "../nodes/conditional_object_nodes.h"
#include "../nodes/float_set_nodes.h"
#include "../nodes/int_range_set_nodes.h"
#include "../nodes/membership_nodes.h"
#include "../nodes/set_by_extension_nodes.h"
#include "../nodes/string_nodes.h"
#include "../nodes/tuple_cell_nodes.h"
#include "extractor_entries.h"
#include "kiv/collection_expr.h"
#include "kiv/collection_item_expr.h"
#include "kiv/collection_operators.h"
#include "kiv/conditional_expr.h"
#include "kiv/exception.h"
#include "kiv/map_index.h"
#include "kiv/range_expr.h"
#include "kiv/set_aggregate.h"
#include "kiv/set_by_extension.h"
#include "kiv/set_comprehension.h"
#include "kiv/symbol_const.h"
#include "kiv/symbol_functions.h"
#include "kiv/tuple.h"
#include "kiv/tuple_expr.h"
#include "kiv/tuple_set_const.h"
#include "kiv/tuple_set_expr.h"
#include "kiv/tuple_set_operators.h"
#include "kivqel/eval/model_evaluator.h"
#include "var_finder.h"

namespace {

// The node of an operand, extracted first, when it is of class Node; null otherwise (the
// extraction of the caller then fails). A set-valued field of a tuple stands as an integer, float
// or symbol set operand through a set node over its cell.
template <class Node>
Node* operandNode(KivQelModelEvaluatorI* evaluator, KivExtractableI* operand) {
  // An absent operand gives null here, so callers pass the result of a getter straight in. Where
  // absence is legal, as for the index of an item or the step of a navigation, the caller has to
  // test the getter itself, because null from here means failure.
  if (operand == nullptr) return nullptr;
  evaluator->extractOne(operand);
  KivEvalExprI* node = evaluator->getEvalExpr(operand);
  // Extraction can end without a node for the operand, so this test has to come before the
  // predicates below, which are called on the node.
  if (node == nullptr) return nullptr;
  // The branch is chosen at compile time by the class asked for. Integer, numeric and
  // KivEvalAnyExprI operands are recognised by predicates of the node, other classes by their type
  // info, so an extractor asking for a new class needs a branch here only if type info does not
  // settle it.
  if constexpr (std::is_same_v<Node, KivEvalIntExprI>) {
    return node->isInt() ? static_cast<Node*>(node) : nullptr;
  } else if constexpr (std::is_same_v<Node, KivEvalNumExprI>) {
    return node->isNum() ? static_cast<Node*>(node) : nullptr;
  } else if constexpr (std::is_same_v<Node, KivEvalAnyExprI>) {
    return node->isAny() ? static_cast<Node*>(node) : nullptr;
  } else {
    // A node that is already a set of the wanted class is used as it is; the set node over a tuple
    // cell is tried only after this test fails. Tuple sets are not among the three classes with
    // that second chance, so an operand failing the test as KivEvalTupleSetExprI gives null.
    if (node->isType(Node::GetTypeInfo())) return static_cast<Node*>(node);
    if constexpr (std::is_same_v<Node, KivEvalIntCollectionExprI> ||
                  std::is_same_v<Node, KivEvalFloatCollectionExprI> ||
                  std::is_same_v<Node, KivEvalSymbolCollectionExprI>)
      return KivEvalCellAsSet<Node>(evaluator, node);
    else
      return nullptr;
  }
}

// ---- sets -----------------------------------------------------------------------------------------

template <class Class, class Node>
KivEvalExprI* extractConstant(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // The tuple set constant hands out its content through getSet, the other constants through
  // getCollection. The choice must stay an `if constexpr`: in a template the branch not taken is
  // not instantiated, so a class needs just the getter it has.
  auto* constant = static_cast<Class*>(extractable);
  if constexpr (std::is_same_v<Class, KivTupleSetConstI>)
    return evaluator->makeNode<Node>(evaluator, extractable, constant->getSet());
  else
    return evaluator->makeNode<Node>(evaluator, extractable, constant->getCollection());
}

// Symbol and tuple constants: the evaluator's shared nodes.
KivEvalExprI* extractKivSymbolConstI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // The node is made from the symbol alone and the source expression is not passed on, unlike with
  // makeNode, so the node cannot tell which expression asked for it. Tuple constants below work
  // the same way.
  return evaluator->makeSymbolConst(static_cast<KivSymbolConstI*>(extractable)->getSymbol());
}

KivEvalExprI* extractKivTupleConstI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  return evaluator->makeTupleConst(static_cast<KivTupleConstI*>(extractable)->getTuple());
}

// lb..ub over integers; without a solution getter, bounds holding a decision variable are
// refused. The range used as a set makes no such check.
template <bool CheckVariables>
KivEvalExprI* extractIntRange(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // Both instantiations read the source as KivIntRangeExprI, while the table registers the
  // unchecked one for KivIntRangeAsIntSetExprI. That class therefore has to stay derived from
  // KivIntRangeExprI for the cast to hold.
  auto* range = static_cast<KivIntRangeExprI*>(extractable);
  if constexpr (CheckVariables) {
    // The cheap test for a solution getter comes first, so the bounds are searched for variables
    // only when there is none. The refusal happens before either bound is extracted, and it is an
    // exception with its own message, not the null that stands for an unusable operand.
    if (evaluator->getSolutionGetter() == nullptr &&
        (KivHasRangeVariable(range->getLB()) || KivHasRangeVariable(range->getUB())))
      throw KivWrongUsage("Variables are not supported in ranges when not fixed");
  }
  KivEvalIntExprI* lb = operandNode<KivEvalIntExprI>(evaluator, range->getLB());
  // The operands are chained: the upper bound is extracted only if the lower one gave an integer
  // node, and a failed lower bound makes ub null too. The single test of ub below thus covers both
  // bounds. The other extractors with several operands follow the same pattern, so their last
  // pointer stands for the whole chain.
  KivEvalIntExprI* ub = lb == nullptr ? nullptr : operandNode<KivEvalIntExprI>(evaluator, range->getUB());
  if (ub == nullptr) return nullptr;
  // The same two bounds go into a different node class depending on the use: the unchecked form
  // becomes a set node, the checked one a range node.
  if constexpr (!CheckVariables)
    return evaluator->makeNode<KivEvalIntRangeAsIntSetExprI>(evaluator, extractable, lb, ub);
  else
    return evaluator->makeNode<KivEvalIntRangeExprI>(evaluator, extractable, lb, ub);
}

KivEvalExprI* extractKivNumRangeExprI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* range = static_cast<KivNumRangeExprI*>(extractable);
  // The bounds may be any numeric nodes here, where the integer range insists on integer ones.
  // There is also no search for decision variables, so this range is not refused for holding them.
  KivEvalNumExprI* lb = operandNode<KivEvalNumExprI>(evaluator, range->getLB());
  KivEvalNumExprI* ub = lb == nullptr ? nullptr : operandNode<KivEvalNumExprI>(evaluator, range->getUB());
  if (ub == nullptr) return nullptr;
  return evaluator->makeNode<KivEvalNumRangeExprI>(evaluator, extractable, lb, ub);
}

KivEvalExprI* extractKivIntCollectionAsNumCollectionI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // The operand has to be an integer set, or a tuple cell that can stand as one. Nothing is
  // converted at this point: the new node keeps the integer set node and presents it as a numeric
  // collection.
  auto* set = operandNode<KivEvalIntCollectionExprI>(
      evaluator, static_cast<KivIntCollectionAsNumCollectionI*>(extractable)->getExpr());
  if (set == nullptr) return nullptr;
  return evaluator->makeNode<KivEvalIntCollectionAsNumCollectionI>(evaluator, extractable, set);
}

// Sets by extension: the expression items are extracted in list order (the tuple-set form also
// takes every item with the pattern bit); plain items get no node. The node reads the items
// through its source.
template <class Class, class Node>
KivEvalExprI* extractSetByExtension(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  const KivQelObjectArray& items = static_cast<Class*>(extractable)->getItems();
  // The size is read once, and only when the list is not empty. An empty list skips the loop and
  // still gets its node below, so an empty set is an ordinary result and not a failure.
  for (KivInt i = 0, n = items.isEmpty() ? 0 : items.getSize(); i < n; ++i) {
    const KivQelObject item = items.get(i);
    bool expression = item.isExtractable();
    if constexpr (std::is_same_v<Class, KivTupleSetByExtensionExprI>)
      expression = expression || (item.getTag() & KivTagTuplePattern) != 0;
    // The node of the item is not looked up afterwards, unlike in operandNode. An item that ends
    // up without a node therefore does not make this extractor return null. The extraction still
    // has to come before makeNode, since the new node is given no item nodes and finds the items
    // through its source.
    if (expression) evaluator->extractOne(item.getExtractable());
  }
  return evaluator->makeNode<Node>(evaluator, extractable);
}

// Union, intersection, difference and symmetric difference share this body. Root is the node class
// both operands must have: KivIntCollectionUnionI, for example, asks for KivEvalIntCollectionExprI
// on the left and on the right, and null on either side gives null for the union.
template <class Class, class Node, class Root>
KivEvalExprI* extractSetOperator(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* op = static_cast<Class*>(extractable);
  Root* left = operandNode<Root>(evaluator, op->getLeft());
  Root* right = left == nullptr ? nullptr : operandNode<Root>(evaluator, op->getRight());
  if (right == nullptr) return nullptr;
  return evaluator->makeNode<Node>(evaluator, extractable, left, right);
}

// Set comprehensions over their extracted comprehension.
template <class Class, class Node>
KivEvalExprI* extractAggregateSet(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // The comprehension is held in a local because it is used three times: extracted, looked up and
  // handed to the node together with its own evaluation node. Only the presence of that node is
  // tested, not its class, so the node class must accept whatever the comprehension was extracted
  // to.
  KivExtendedComprehensionI* comprehension = static_cast<Class*>(extractable)->getComprehension();
  evaluator->extractOne(comprehension);
  KivEvalExprI* node = evaluator->getEvalExpr(comprehension);
  if (node == nullptr) return nullptr;
  return evaluator->makeNode<Node>(evaluator, extractable, comprehension, node);
}

// cond ? then : else over symbols, tuples and their sets: condition, then, else; never folded.
template <class Class, class Node, class Branch>
KivEvalExprI* extractConditional(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* conditional = static_cast<Class*>(extractable);
  auto* condition = operandNode<KivEvalIntExprI>(evaluator, conditional->getCondition());
  // Both branches are required even when the condition is constant. With a condition fixed to 1,
  // an else branch whose node is not of class Branch still makes the whole conditional give null.
  auto* thenNode = condition == nullptr ? nullptr : operandNode<Branch>(evaluator, conditional->getThen());
  auto* elseNode = thenNode == nullptr ? nullptr : operandNode<Branch>(evaluator, conditional->getElse());
  if (elseNode == nullptr) return nullptr;
  // The source expression comes last here, while the other makeNode calls of these extractors pass
  // it right after the evaluator. Keep this order when adding a conditional node class to the
  // table.
  return evaluator->makeNode<Node>(evaluator, condition, thenNode, elseNode, extractable);
}

// This wrapper and the next one fix the template arguments for the integer and float set
// conditionals. They are called from KivExtractConditionalSet and have no row in the table below.
KivEvalExprI* extractConditionalIntSet(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  return extractConditional<KivConditionalIntSetExprI, KivEvalConditionalIntSetExprI, KivEvalIntCollectionExprI>(
      evaluator, extractable);
}

KivEvalExprI* extractConditionalNumSet(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  return extractConditional<KivConditionalNumSetExprI, KivEvalConditionalNumSetExprI, KivEvalFloatCollectionExprI>(
      evaluator, extractable);
}

// ---- readers --------------------------------------------------------------------------------------

// card, first, last: one set operand.
template <class Class, class Node, class Kind>
KivEvalExprI* extractSetReader(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // Kind is a traits class that ties an element type to its node classes: Kind::Set is the class
  // of the set, and Kind::Operand, used by the extractors further down, the class of a single
  // value. Passing the wrong Kind in a table row would make operandNode test for the wrong class
  // and return null for good operands.
  auto* set = operandNode<typename Kind::Set>(evaluator, static_cast<Class*>(extractable)->getExpr());
  if (set == nullptr) return nullptr;
  return evaluator->makeNode<Node>(evaluator, extractable, set);
}

// ord: the set, then the value (the symbol and tuple forms hold them in that order too).
template <class Class, class Node, class Kind>
KivEvalExprI* extractOrd(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* ord = static_cast<Class*>(extractable);
  // The set is the left operand here, whereas in a membership test the left operand is the
  // element. The two extractors look alike but their getters cannot be swapped.
  auto* set = operandNode<typename Kind::Set>(evaluator, ord->getLeft());
  auto* value = set == nullptr ? nullptr : operandNode<typename Kind::Operand>(evaluator, ord->getRight());
  if (value == nullptr) return nullptr;
  return evaluator->makeNode<Node>(evaluator, extractable, set, value);
}

// Reads an item of a set by position. The position is optional, and null tells the node that there
// is none. A missing index and the constant index 0 both give null; the constant 2 is kept as a
// node; an index that is not constant is kept too, even if it later evaluates to 0, because only
// constants are looked at here.
template <class Class, class Node, class Kind>
KivEvalExprI* extractItem(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* item = static_cast<Class*>(extractable);
  auto* set = operandNode<typename Kind::Set>(evaluator, item->getCollection());
  if (set == nullptr) return nullptr;
  KivEvalIntExprI* position = nullptr;
  // The getter is tested before operandNode is called, since operandNode gives null both for an
  // absent operand and for an unusable one. An absent index is fine and leaves position null,
  // while an index that is present without an integer node fails the extraction.
  if (item->getIndex() != nullptr) {
    position = operandNode<KivEvalIntExprI>(evaluator, item->getIndex());
    if (position == nullptr) return nullptr;
    // The constant position 0 reads as no position.
    if (position->isConstant() && position->getIntMin() == 0) position = nullptr;
  }
  return evaluator->makeNode<Node>(evaluator, extractable, set, position);
}

// Here the index is a key of class KivEvalAnyExprI, not an integer position, and it is mandatory:
// a null index comes back from operandNode as null and ends the extraction. No constant key is
// treated specially.
KivEvalExprI* extractKivTupleSetExprItemByKeyI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* item = static_cast<KivTupleSetExprItemByKeyI*>(extractable);
  auto* set = operandNode<KivEvalTupleSetExprI>(evaluator, item->getCollection());
  auto* key = set == nullptr ? nullptr : operandNode<KivEvalAnyExprI>(evaluator, item->getIndex());
  if (key == nullptr) return nullptr;
  return evaluator->makeNode<KivEvalTupleSetExprItemByKeyI>(evaluator, extractable, set, key);
}

// Moves from a value to a neighbour in a set. The direction and the wrap-around are flags of the
// source, so a single node class per kind of element serves the forward, backward and circular
// forms.
template <class Class, class Node, class Kind>
KivEvalExprI* extractNavigation(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* op = static_cast<Class*>(extractable);
  // The value is extracted before the set, although the node takes the set first. The order of
  // extraction and the order of the arguments are separate matters, so changing one does not call
  // for changing the other.
  auto* value = operandNode<typename Kind::Operand>(evaluator, op->getValue());
  auto* set = value == nullptr ? nullptr : operandNode<typename Kind::Set>(evaluator, op->getCollection());
  if (set == nullptr) return nullptr;
  KivEvalIntExprI* step = nullptr;
  // As with the index of an item, an absent step is legal and reaches the node as null, while a
  // step that is present but not an integer node fails. A constant step of 0 is passed on as a
  // node, without the special reading that position 0 gets.
  if (op->getStep() != nullptr) {
    step = operandNode<KivEvalIntExprI>(evaluator, op->getStep());
    if (step == nullptr) return nullptr;
  }
  // The source gives its flags as numbers, and the comparison with 0 turns any nonzero value into
  // true before the node receives it.
  return evaluator->makeNode<Node>(evaluator, extractable, set, value, step, op->isNext() != 0, op->isCircular() != 0);
}

// subset and subseteq: the first set, then the second, and the source's equality flag.
template <class Class, class Node, class Kind>
KivEvalExprI* extractSubset(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* subset = static_cast<Class*>(extractable);
  auto* first = operandNode<typename Kind::Set>(evaluator, subset->getLeft());
  auto* second = first == nullptr ? nullptr : operandNode<typename Kind::Set>(evaluator, subset->getRight());
  if (second == nullptr) return nullptr;
  // Strict and non-strict inclusion share one node class; this flag is what tells them apart, and
  // it is read once, when the node is made.
  return evaluator->makeNode<Node>(evaluator, extractable, first, second, subset->allowsEqual());
}

// ---- texts ----------------------------------------------------------------------------------------

// length, intValue, floatValue: the symbol operand.
template <class Class, class Node>
KivEvalExprI* extractTextFunction(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // The operand is asked for as KivEvalAnyExprI, so the check is the isAny predicate of its node.
  // An integer or float operand that does not answer to it gives null, and no text is made out of
  // a number here.
  auto* text = operandNode<KivEvalAnyExprI>(evaluator, static_cast<Class*>(extractable)->getExpr());
  if (text == nullptr) return nullptr;
  return evaluator->makeNode<Node>(evaluator, extractable, text);
}

// matchAt: the text, then the pattern.
KivEvalExprI* extractKivSymbolExprMatchAtI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* match = static_cast<KivSymbolExprMatchAtI*>(extractable);
  auto* text = operandNode<KivEvalAnyExprI>(evaluator, match->getLeft());
  // The pattern is an operand like the text, with a node of its own, so it may be a computed
  // expression as well as a constant. It is extracted only once the text has its node.
  auto* pattern = text == nullptr ? nullptr : operandNode<KivEvalAnyExprI>(evaluator, match->getRight());
  if (pattern == nullptr) return nullptr;
  return evaluator->makeNode<KivEvalSymbolExprMatchAtI>(evaluator, extractable, text, pattern);
}

// ---- map indexes: the node of the key they stand for -----------------------------------------------

KivEvalExprI* extractKivMapIntIndexI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // The key is already a plain value in the index object, so nothing has to be extracted: the
  // evaluator is asked for a constant node of that value. The float index below does the same with
  // a float constant.
  return evaluator->makeIntConst(static_cast<KivMapIntIndexI*>(extractable)->getIntIndex());
}

KivEvalExprI* extractKivMapNumIndexI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  return evaluator->makeFloatConst(static_cast<KivMapNumIndexI*>(extractable)->getNumIndex());
}

// A symbol, a tuple, or an object that is either (a tuple by its exact class).
KivEvalExprI* extractObjectIndex(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // The table sends three index classes here, and each is read as KivMapAnyIndexI, so they all
  // have to derive from it. The stored object is then cast down to KivRtti, because its type info
  // decides between the two kinds of constant.
  auto* object =
      static_cast<KivRtti*>(static_cast<KivRttiEnvObjectI*>(static_cast<KivMapAnyIndexI*>(extractable)->getAnyIndex()));
  // The null test guards the call to getTypeInfo. Whatever is not recognised as a tuple on this
  // line is handed on as a symbol, a null object included.
  if (object != nullptr && object->getTypeInfo() == KivTupleI::GetTypeInfo())
    return evaluator->makeTupleConst(static_cast<KivTupleI*>(object));
  return evaluator->makeSymbolConst(static_cast<KivSymbolI*>(object));
}

KivEvalExprI* extractKivMapAnyExprIndexI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  KivExtractableI* expression = static_cast<KivMapAnyExprIndexI*>(extractable)->getExpression();
  // No node is made for the index itself: the result is the node of the wrapped expression, so the
  // index and the expression share one node. If the expression has no node, that null is returned
  // as it is.
  evaluator->extractOne(expression);
  return evaluator->getEvalExpr(expression);
}

// The expression behind an integer or float subscript, without a linear wrapper holding it alone.
KivEvalExprI* extractExprIndex(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // Integer and float subscripts both arrive here and are read as KivMapNumExprIndexI, which the
  // integer class must therefore derive from. The simplified expression is kept in a local so that
  // the object extracted and the object looked up are the same one.
  KivExtractableI* expression = static_cast<KivMapNumExprIndexI*>(extractable)->getSimplifiedExpr();
  evaluator->extractOne(expression);
  return evaluator->getEvalExpr(expression);
}

// ---- membership -----------------------------------------------------------------------------------

template <class Class, class Node, class Kind>
KivEvalExprI* extractMember(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* member = static_cast<Class*>(extractable);
  // The element is extracted first and the set second, and the node takes them in that order too.
  // For integers Kind is Int, so the element has to fit Kind::Operand and the set Kind::Set of
  // that kind.
  auto* element = operandNode<typename Kind::Operand>(evaluator, member->getLeft());
  auto* set = element == nullptr ? nullptr : operandNode<typename Kind::Set>(evaluator, member->getRight());
  if (set == nullptr) return nullptr;
  return evaluator->makeNode<Node>(evaluator, extractable, element, set);
}

using Int = KivEvalIntKind;
using Num = KivEvalNumKind;
using Sym = KivEvalSymbolKind;
using Tup = KivEvalTupleKind;

// In each row the class that supplies GetTypeIndex has to be one the extractor may cast to,
// normally its first template argument: the extractors use static_cast and do not check the source
// again. The rows hold the address of GetTypeIndex, not its result, because type indexes are
// assigned while the process runs, and `constinit` requires a table that is ready without any code
// running at startup.
constinit const KivExtractorEntry CollectionEntries[] = {
    {&KivSymbolExprLengthI::GetTypeIndex, &extractTextFunction<KivSymbolExprLengthI, KivEvalSymbolExprLengthI>},
    {&KivSymbolExprToIntValueI::GetTypeIndex,
     &extractTextFunction<KivSymbolExprToIntValueI, KivEvalSymbolExprToIntValueI>},
    {&KivSymbolExprToFloatValueI::GetTypeIndex,
     &extractTextFunction<KivSymbolExprToFloatValueI, KivEvalSymbolExprToFloatValueI>},
    {&KivSymbolExprMatchAtI::GetTypeIndex, &extractKivSymbolExprMatchAtI},
    {&KivMapIntIndexI::GetTypeIndex, &extractKivMapIntIndexI},
    {&KivMapNumIndexI::GetTypeIndex, &extractKivMapNumIndexI},
    {&KivMapSymbolIndexI::GetTypeIndex, &extractObjectIndex},
    {&KivMapTupleIndexI::GetTypeIndex, &extractObjectIndex},
    {&KivMapAnyIndexI::GetTypeIndex, &extractObjectIndex},
    {&KivMapAnyExprIndexI::GetTypeIndex, &extractKivMapAnyExprIndexI},
    {&KivMapIntExprIndexI::GetTypeIndex, &extractExprIndex},
    {&KivMapNumExprIndexI::GetTypeIndex, &extractExprIndex},
    {&KivIntCollectionConstI::GetTypeIndex, &extractConstant<KivIntCollectionConstI, KivEvalIntCollectionConstI>},
    {&KivNumCollectionConstI::GetTypeIndex, &extractConstant<KivNumCollectionConstI, KivEvalFloatCollectionConstI>},
    {&KivSymbolCollectionConstI::GetTypeIndex,
     &extractConstant<KivSymbolCollectionConstI, KivEvalSymbolCollectionConstI>},
    {&KivTupleSetConstI::GetTypeIndex, &extractConstant<KivTupleSetConstI, KivEvalTupleSetConstI>},
    {&KivSymbolConstI::GetTypeIndex, &extractKivSymbolConstI},
    {&KivTupleConstI::GetTypeIndex, &extractKivTupleConstI},
    {&KivIntRangeExprI::GetTypeIndex, &extractIntRange<true>},
    {&KivIntRangeAsIntSetExprI::GetTypeIndex, &extractIntRange<false>},
    {&KivNumRangeExprI::GetTypeIndex, &extractKivNumRangeExprI},
    {&KivIntCollectionAsNumCollectionI::GetTypeIndex, &extractKivIntCollectionAsNumCollectionI},
    {&KivIntSetByExtensionExprI::GetTypeIndex,
     &extractSetByExtension<KivIntSetByExtensionExprI, KivEvalIntSetByExtensionExprI>},
    {&KivNumSetByExtensionExprI::GetTypeIndex,
     &extractSetByExtension<KivNumSetByExtensionExprI, KivEvalFloatSetByExtensionExprI>},
    {&KivSymbolSetByExtensionExprI::GetTypeIndex,
     &extractSetByExtension<KivSymbolSetByExtensionExprI, KivEvalSymbolSetByExtensionExprI>},
    {&KivTupleSetByExtensionExprI::GetTypeIndex,
     &extractSetByExtension<KivTupleSetByExtensionExprI, KivEvalTupleSetByExtensionExprI>},
    {&KivIntAggregateSetExprI::GetTypeIndex,
     &extractAggregateSet<KivIntAggregateSetExprI, KivEvalIntAggregateSetExprI>},
    {&KivIntAggregateUnionSetExprI::GetTypeIndex,
     &extractAggregateSet<KivIntAggregateUnionSetExprI, KivEvalIntAggregateUnionSetExprI>},
    {&KivIntAggregateInterSetExprI::GetTypeIndex,
     &extractAggregateSet<KivIntAggregateInterSetExprI, KivEvalIntAggregateInterSetExprI>},
    {&KivNumAggregateSetExprI::GetTypeIndex,
     &extractAggregateSet<KivNumAggregateSetExprI, KivEvalFloatAggregateSetExprI>},
    {&KivNumAggregateUnionSetExprI::GetTypeIndex,
     &extractAggregateSet<KivNumAggregateUnionSetExprI, KivEvalFloatAggregateUnionSetExprI>},
    {&KivNumAggregateInterSetExprI::GetTypeIndex,
     &extractAggregateSet<KivNumAggregateInterSetExprI, KivEvalFloatAggregateInterSetExprI>},
    {&KivSymbolAggregateSetExprI::GetTypeIndex,
     &extractAggregateSet<KivSymbolAggregateSetExprI, KivEvalSymbolAggregateSetExprI>},
    {&KivSymbolAggregateUnionSetExprI::GetTypeIndex,
     &extractAggregateSet<KivSymbolAggregateUnionSetExprI, KivEvalSymbolAggregateUnionSetExprI>},
    {&KivSymbolAggregateInterSetExprI::GetTypeIndex,
     &extractAggregateSet<KivSymbolAggregateInterSetExprI, KivEvalSymbolAggregateInterSetExprI>},
    {&KivTupleAggregateSetExprI::GetTypeIndex,
     &extractAggregateSet<KivTupleAggregateSetExprI, KivEvalTupleAggregateSetExprI>},
    {&KivTupleAggregateUnionSetExprI::GetTypeIndex,
     &extractAggregateSet<KivTupleAggregateUnionSetExprI, KivEvalTupleAggregateUnionSetExprI>},
    {&KivTupleAggregateInterSetExprI::GetTypeIndex,
     &extractAggregateSet<KivTupleAggregateInterSetExprI, KivEvalTupleAggregateInterSetExprI>},
    {&KivConditionalSymbolExprI::GetTypeIndex,
     &extractConditional<KivConditionalSymbolExprI, KivEvalConditionalSymbolExprI, KivEvalAnyExprI>},
    {&KivConditionalTupleExprI::GetTypeIndex,
     &extractConditional<KivConditionalTupleExprI, KivEvalConditionalTupleExprI, KivEvalTupleExprI>},
    {&KivConditionalSymbolSetExprI::GetTypeIndex,
     &extractConditional<KivConditionalSymbolSetExprI, KivEvalConditionalSymbolSetExprI, KivEvalSymbolCollectionExprI>},
    {&KivConditionalTupleSetExprI::GetTypeIndex,
     &extractConditional<KivConditionalTupleSetExprI, KivEvalConditionalTupleSetExprI, KivEvalTupleSetExprI>},
    {&KivIntCollectionUnionI::GetTypeIndex,
     &extractSetOperator<KivIntCollectionUnionI, KivEvalIntCollectionUnionI, KivEvalIntCollectionExprI>},
    {&KivIntCollectionInterI::GetTypeIndex,
     &extractSetOperator<KivIntCollectionInterI, KivEvalIntCollectionInterI, KivEvalIntCollectionExprI>},
    {&KivIntCollectionExcludeI::GetTypeIndex,
     &extractSetOperator<KivIntCollectionExcludeI, KivEvalIntCollectionExcludeI, KivEvalIntCollectionExprI>},
    {&KivIntCollectionSymExcludeI::GetTypeIndex,
     &extractSetOperator<KivIntCollectionSymExcludeI, KivEvalIntCollectionSymExcludeI, KivEvalIntCollectionExprI>},
    {&KivNumCollectionUnionI::GetTypeIndex,
     &extractSetOperator<KivNumCollectionUnionI, KivEvalNumCollectionUnionI, KivEvalFloatCollectionExprI>},
    {&KivNumCollectionInterI::GetTypeIndex,
     &extractSetOperator<KivNumCollectionInterI, KivEvalNumCollectionInterI, KivEvalFloatCollectionExprI>},
    {&KivNumCollectionExcludeI::GetTypeIndex,
     &extractSetOperator<KivNumCollectionExcludeI, KivEvalNumCollectionExcludeI, KivEvalFloatCollectionExprI>},
    {&KivNumCollectionSymExcludeI::GetTypeIndex,
     &extractSetOperator<KivNumCollectionSymExcludeI, KivEvalNumCollectionSymExcludeI, KivEvalFloatCollectionExprI>},
    {&KivSymbolCollectionUnionI::GetTypeIndex,
     &extractSetOperator<KivSymbolCollectionUnionI, KivEvalSymbolCollectionUnionI, KivEvalSymbolCollectionExprI>},
    {&KivSymbolCollectionInterI::GetTypeIndex,
     &extractSetOperator<KivSymbolCollectionInterI, KivEvalSymbolCollectionInterI, KivEvalSymbolCollectionExprI>},
    {&KivSymbolCollectionExcludeI::GetTypeIndex,
     &extractSetOperator<KivSymbolCollectionExcludeI, KivEvalSymbolCollectionExcludeI, KivEvalSymbolCollectionExprI>},
    {&KivSymbolCollectionSymExcludeI::GetTypeIndex,
     &extractSetOperator<KivSymbolCollectionSymExcludeI, KivEvalSymbolCollectionSymExcludeI,
                         KivEvalSymbolCollectionExprI>},
    {&KivTupleCollectionUnionI::GetTypeIndex,
     &extractSetOperator<KivTupleCollectionUnionI, KivEvalTupleCollectionUnionI, KivEvalTupleSetExprI>},
    {&KivTupleCollectionInterI::GetTypeIndex,
     &extractSetOperator<KivTupleCollectionInterI, KivEvalTupleCollectionInterI, KivEvalTupleSetExprI>},
    {&KivTupleCollectionExcludeI::GetTypeIndex,
     &extractSetOperator<KivTupleCollectionExcludeI, KivEvalTupleCollectionExcludeI, KivEvalTupleSetExprI>},
    {&KivTupleCollectionSymExcludeI::GetTypeIndex,
     &extractSetOperator<KivTupleCollectionSymExcludeI, KivEvalTupleCollectionSymExcludeI, KivEvalTupleSetExprI>},
    {&KivIntCollectionCardI::GetTypeIndex, &extractSetReader<KivIntCollectionCardI, KivEvalIntCollectionCardI, Int>},
    {&KivNumCollectionCardI::GetTypeIndex, &extractSetReader<KivNumCollectionCardI, KivEvalNumCollectionCardI, Num>},
    {&KivSymbolCollectionCardI::GetTypeIndex,
     &extractSetReader<KivSymbolCollectionCardI, KivEvalSymbolCollectionCardI, Sym>},
    {&KivTupleCollectionCardI::GetTypeIndex,
     &extractSetReader<KivTupleCollectionCardI, KivEvalTupleCollectionCardI, Tup>},
    {&KivIntCollectionFirstI::GetTypeIndex, &extractSetReader<KivIntCollectionFirstI, KivEvalIntCollectionFirstI, Int>},
    {&KivIntCollectionLastI::GetTypeIndex, &extractSetReader<KivIntCollectionLastI, KivEvalIntCollectionLastI, Int>},
    {&KivNumCollectionFirstI::GetTypeIndex, &extractSetReader<KivNumCollectionFirstI, KivEvalNumCollectionFirstI, Num>},
    {&KivNumCollectionLastI::GetTypeIndex, &extractSetReader<KivNumCollectionLastI, KivEvalNumCollectionLastI, Num>},
    {&KivSymbolCollectionFirstI::GetTypeIndex,
     &extractSetReader<KivSymbolCollectionFirstI, KivEvalSymbolCollectionFirstI, Sym>},
    {&KivSymbolCollectionLastI::GetTypeIndex,
     &extractSetReader<KivSymbolCollectionLastI, KivEvalSymbolCollectionLastI, Sym>},
    {&KivTupleCollectionFirstI::GetTypeIndex,
     &extractSetReader<KivTupleCollectionFirstI, KivEvalTupleCollectionFirstI, Tup>},
    {&KivTupleCollectionLastI::GetTypeIndex,
     &extractSetReader<KivTupleCollectionLastI, KivEvalTupleCollectionLastI, Tup>},
    {&KivIntCollectionOrdI::GetTypeIndex, &extractOrd<KivIntCollectionOrdI, KivEvalIntCollectionOrdI, Int>},
    {&KivNumCollectionOrdI::GetTypeIndex, &extractOrd<KivNumCollectionOrdI, KivEvalFloatCollectionOrdI, Num>},
    {&KivSymbolCollectionOrdI::GetTypeIndex, &extractOrd<KivSymbolCollectionOrdI, KivEvalSymbolCollectionOrdI, Sym>},
    {&KivTupleSetOrdI::GetTypeIndex, &extractOrd<KivTupleSetOrdI, KivEvalTupleSetOrdI, Tup>},
    {&KivIntCollectionExprItemI::GetTypeIndex,
     &extractItem<KivIntCollectionExprItemI, KivEvalIntCollectionExprItemI, Int>},
    {&KivNumCollectionExprItemI::GetTypeIndex,
     &extractItem<KivNumCollectionExprItemI, KivEvalFloatCollectionExprItemI, Num>},
    {&KivSymbolCollectionExprItemI::GetTypeIndex,
     &extractItem<KivSymbolCollectionExprItemI, KivEvalSymbolCollectionExprItemI, Sym>},
    {&KivTupleSetExprItemI::GetTypeIndex, &extractItem<KivTupleSetExprItemI, KivEvalTupleSetExprItemI, Tup>},
    {&KivTupleSetExprItemByKeyI::GetTypeIndex, &extractKivTupleSetExprItemByKeyI},
    {&KivIntCollectionExprOperatorI::GetTypeIndex,
     &extractNavigation<KivIntCollectionExprOperatorI, KivEvalIntCollectionExprOperatorI, Int>},
    {&KivNumCollectionExprOperatorI::GetTypeIndex,
     &extractNavigation<KivNumCollectionExprOperatorI, KivEvalFloatCollectionExprOperatorI, Num>},
    {&KivSymbolCollectionExprOperatorI::GetTypeIndex,
     &extractNavigation<KivSymbolCollectionExprOperatorI, KivEvalSymbolCollectionExprOperatorI, Sym>},
    {&KivTupleSetExprOperatorI::GetTypeIndex,
     &extractNavigation<KivTupleSetExprOperatorI, KivEvalTupleSetExprOperatorI, Tup>},
    {&KivIntCollectionExprMemberI::GetTypeIndex,
     &extractMember<KivIntCollectionExprMemberI, KivEvalIntCollectionExprMemberI, Int>},
    {&KivNumCollectionExprMemberI::GetTypeIndex,
     &extractMember<KivNumCollectionExprMemberI, KivEvalFloatCollectionExprMemberI, Num>},
    {&KivSymbolCollectionExprMemberI::GetTypeIndex,
     &extractMember<KivSymbolCollectionExprMemberI, KivEvalSymbolCollectionExprMemberI, Sym>},
    {&KivTupleSetExprMemberI::GetTypeIndex, &extractMember<KivTupleSetExprMemberI, KivEvalTupleSetExprMemberI, Tup>},
    {&KivIntCollectionExprSubsetI::GetTypeIndex,
     &extractSubset<KivIntCollectionExprSubsetI, KivEvalIntCollectionExprSubsetI, Int>},
    {&KivNumCollectionExprSubsetI::GetTypeIndex,
     &extractSubset<KivNumCollectionExprSubsetI, KivEvalFloatCollectionExprSubsetI, Num>},
    {&KivSymbolCollectionExprSubsetI::GetTypeIndex,
     &extractSubset<KivSymbolCollectionExprSubsetI, KivEvalSymbolCollectionExprSubsetI, Sym>},
    {&KivTupleSetExprSubsetI::GetTypeIndex, &extractSubset<KivTupleSetExprSubsetI, KivEvalTupleSetExprSubsetI, Tup>},
};

}  // namespace

// Extracts a conditional over integer or float sets. Only the integer class is tested for;
// anything else is taken as KivConditionalNumSetExprI and cast without a check, so callers must
// pass one of these two classes and no null. The result is null when the condition or a branch has
// no suitable node.
KivEvalExprI* KivExtractConditionalSet(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  if (extractable->isType(KivConditionalIntSetExprI::GetTypeInfo()))
    return extractConditionalIntSet(evaluator, extractable);
  return extractConditionalNumSet(evaluator, extractable);
}

// Hands the whole table to the extractor in one call. A new source class needs just a row above,
// and no change here.
void KivRegisterCollectionExtractors(KivModelEvaluatorExtractor* extractor) {
  KivRegisterExtractorEntries(extractor, CollectionEntries);
}
