// Print routines of set and collection expressions: set operators, membership, card, first, last,
// ord, item, next and previous, set aggregates, sets by extension, tuple cells, symbol functions,
// tuple constants, patterns and schemas, maps seen as collections or collected maps, slots of maps
// in tuples, element reads of collected maps and the sub-maps of tuples and scheduling objects.
#include "set_expr_printer.h"

#include <ostream>
#include <type_traits>

#include "kiv/collected_map.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/collection_item_expr.h"
#include "kiv/collection_operators.h"
#include "kiv/data_collection.h"
#include "kiv/map.h"
#include "kiv/map_as_collection.h"
#include "kiv/set_aggregate.h"
#include "kiv/set_by_extension.h"
#include "kiv/slot_in_tuple_expr.h"
#include "kiv/symbol_functions.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell_expr.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_expr.h"
#include "kiv/tuple_pattern.h"
#include "kiv/tuple_schema.h"
#include "kiv/tuple_set_const.h"
#include "kiv/tuple_set_expr.h"
#include "kiv/tuple_set_operators.h"
#include "kivqel/printer.h"

namespace {

using Printer = KivQelPrinterI;
using Object = KivRttiEnvObjectI;

// Operator ids of the operator table.
enum : std::int32_t {
  // Each value is a template argument of printSetOperator or printSetAggregate and reaches the
  // printer unchanged. It has to match the row of the printer's operator table for that operator,
  // since a wrong number would still compile and select another row.
  OpInter = 6,
  // The two ids ending in Of go to printPrefixOperator with a comprehension and a body; the other
  // five go to printBinaryOperator with a left and a right operand.
  OpUnionOf = 10,
  OpInterOf = 11,
  OpUnion = 16,
  OpDiff = 17,
  OpSymDiff = 18,
  OpIsIn = 19,
};

// The cast is unchecked. It holds because the table in KivQelRegisterSetExprPrinters pairs each
// type index with a routine instantiated for the same class, so a routine must not be registered
// under the index of an unrelated class.
template <class T>
const T& setExprAs(const Object* object) {
  return *static_cast<const T*>(object);
}

// ---- operators over collections ----------------------------------------------------------------

template <class Node, std::int32_t Op>
void printSetOperator(Printer* p, const Object* object) {
  const auto& node = setExprAs<Node>(object);
  // The operands are handed over unprinted, so the printer can decide how to write them around the
  // operator; nothing is written to the stream here.
  p->printBinaryOperator(Op, node.getLeft(), node.getRight());
}

// The primary template only declares the name. A node class used with printUnaryFunction therefore
// needs its own definition further down, and forgetting it gives a link error instead of a wrong
// text. The specialisations must also stand before the registration table, which is what first
// instantiates their use.
template <class Node>
struct setExprFunctionName {
  static const char* name;
};

// One body serves card, first, last and the symbol functions, because the node class selects the
// name at compile time: KivIntCollectionCardI passes "card" with its single operand,
// KivSymbolExprLengthI passes "length".
template <class Node>
void printUnaryFunction(Printer* p, const Object* object) {
  p->printFunctionForm(setExprFunctionName<Node>::name, setExprAs<Node>(object).getExpr());
}

// The call form over the two operands in their stored order.
template <class Node, const char* Name>
void printPairCall(Printer* p, const Object* object) {
  const auto& node = setExprAs<Node>(object);
  p->printCallForm(Name, {node.getLeft(), node.getRight()});
}

// A string literal cannot be a template argument, but a named array with static storage can, which
// is why the names given to printPairCall are declared as constants.
constexpr char Ord[] = "ord";
constexpr char MatchAt[] = "matchAt";

// Tuple sets read by index and tuple sets read by key both come through here, so the two kinds of
// access print in the same "item" form and differ only in what getIndex returns.
template <class Node>
void printItem(Printer* p, const Object* object) {
  const auto& node = setExprAs<Node>(object);
  p->printCallForm("item", {node.getCollection(), node.getIndex()});
}

// "nextc", "prevc", "next" or "prev" over the collection and the value, then the step when present.
template <class Node>
void printNavigation(Printer* p, const Object* object) {
  const auto& node = setExprAs<Node>(object);
  // The two flags are independent and give four names: next and circular gives "nextc", next alone
  // "next", circular alone "prevc", and neither gives "prev".
  const bool circular = node.isCircular() != 0;
  const char* name = node.isNext() != 0 ? (circular ? "nextc" : "next") : (circular ? "prevc" : "prev");
  // A missing step is left out of the argument list rather than printed as a default value, so the
  // call has two arguments instead of three.
  if (node.getStep() != nullptr) {
    p->printCallForm(name, {node.getCollection(), node.getValue(), node.getStep()});
  } else {
    p->printCallForm(name, {node.getCollection(), node.getValue()});
  }
}

// "{", the body, "|", the comprehension, "}".
template <class Node>
void printSetOfBodies(Printer* p, const Object* object) {
  // The delimiters go straight to the stream while the parts go through dispatch, so the order of
  // these statements is the order of the text. The body comes before the comprehension, the
  // opposite of the argument order in printSetAggregate.
  const auto& node = setExprAs<Node>(object);
  p->out() << '{';
  p->dispatch(node.getBody());
  p->out() << '|';
  p->dispatch(node.getComprehension());
  p->out() << '}';
}

// Unions and intersections over a comprehension share this routine and differ only in the id,
// OpUnionOf or OpInterOf. The comprehension is passed first and the body second; swapping them
// would still compile if both are expressions.
template <class Node, std::int32_t Op>
void printSetAggregate(Printer* p, const Object* object) {
  const auto& node = setExprAs<Node>(object);
  p->printPrefixOperator(Op, node.getComprehension(), node.getBody());
}

// "{", the listed values, separated by ",", "}".
template <class Node>
void printByExtension(Printer* p, const Object* object) {
  // The array is bound by reference and stays owned by the node; it is only read here.
  const KivQelObjectArray& items = setExprAs<Node>(object).getItems();
  p->out() << '{';
  // The comma is written before each item but the first, so there is no trailing one: three items
  // give "{a,b,c}" and an empty array gives "{}".
  for (KivInt i = 0; i < items.getSize(); ++i) {
    if (i > 0) p->out() << ',';
    p->printValue(items.get(i));
  }
  p->out() << '}';
}

// The tuple expression, ".", the column name.
template <class Node>
void printTupleCell(Printer* p, const Object* object) {
  // A tuple expression that prints as t with a column whose text is a comes out as "t.a". The
  // tuple expression is dispatched, so it may itself be a nested cell and give "t.b.a".
  const auto& node = setExprAs<Node>(object);
  p->dispatch(node.getTupleExpr());
  p->out() << '.';
  const KivSymbolI* column = node.getColumn();
  // The column symbol can be null; the text then ends after the dot, and no null pointer is read.
  if (column != nullptr) p->out() << column->getText();
}

// ---- tuples, patterns and schemas ---------------------------------------------------------------

void printTupleConst(Printer* p, const Object* object) { p->dispatch(setExprAs<KivTupleConstI>(object).getTuple()); }

// Writes a short stand-for form of the set and not its tuples, so the length of the output does
// not depend on how many there are. A set that is null, or unnamed and unsorted, gives plain
// "{*}".
void printTupleSetConst(Printer* p, const Object* object) {
  const KivTupleSetI* set = setExprAs<KivTupleSetConstI>(object).getSet();
  if (set != nullptr) {
    // A name is enough to identify the set, so the routine returns at once and the sort order of a
    // named set is not shown.
    if (set->getName() != nullptr) {
      KivQelPrintName(p->out(), set->getName());
      return;
    }
    // Ascending order is tested first and at most one prefix is written: an unnamed ascending set
    // gives "sorted {*}", a descending one "reversed {*}".
    if (set->isAscSorted()) {
      p->out() << "sorted ";
    } else if (set->isDescSorted()) {
      p->out() << "reversed ";
    }
  }
  p->out() << "{*}";
}

// Same separator scheme as printByExtension, with angle brackets: two items give "<a,b>" and a
// pattern without items gives "<>".
void printTuplePattern(Printer* p, const Object* object) {
  const auto& pattern = setExprAs<KivTuplePatternI>(object);
  p->out() << '<';
  for (KivInt i = 0; i < pattern.getItemCount(); ++i) {
    if (i > 0) p->out() << ',';
    p->printValue(pattern.getItem(i));
  }
  p->out() << '>';
}

// An indexing set of an array column: its name, else its order and "{*}".
void printIndexingSet(std::ostream& os, const KivDiscreteDataCollectionI* set) {
  // Unlike printTupleSetConst, which writes "{*}" for a null set, a null dimension is shown as
  // "?", so that a missing indexing set can be told from an unnamed one.
  if (set == nullptr) {
    os << '?';
  } else if (set->getName() != nullptr) {
    KivQelPrintName(os, set->getName());
  } else {
    // The chosen prefix may be the empty text, which leaves just "{*}" for an unnamed set that is
    // sorted neither way.
    os << (set->isAscSorted() ? "sorted " : set->isDescSorted() ? "reversed " : "") << "{*}";
  }
}

// Writes the key mark, the type, the name and then the dimensions. An integer collection column a
// with two unnamed, unsorted dimensions gives "int a[{*}][{*}]"; without dimensions the same
// column type gives "{int} a".
void printColumnDeclaration(std::ostream& os, const KivColumnDefinitionI& column) {
  if (column.isKey() != 0) os << "key ";
  const KivArray& dimensions = column.getDimensions();
  // The implementation is tested first, so that the size is asked only of an array that has one.
  // An array with no entries counts as not indexed.
  const bool indexed = dimensions.getImpl() != nullptr && dimensions.getSize() > 0;
  switch (column.getType()) {
    case KivColumnInt:
      os << "int ";
      break;
    case KivColumnNum:
      os << "float ";
      break;
    case KivColumnSymbol:
      os << "string ";
      break;
    case KivColumnIntCollection:
      // One column type covers both a set of integers and an array of integers. The dimensions
      // tell them apart: with them the element type alone is written and the brackets follow the
      // name.
      os << (indexed ? "int " : "{int} ");
      break;
    case KivColumnNumCollection:
      os << (indexed ? "float " : "{float} ");
      break;
    case KivColumnSymbolCollection:
      // The dimensions are not consulted for strings: this column is written as a set in either
      // case, and the array test below leaves it out as well, so that no brackets follow.
      os << "{string} ";
      break;
    default:
      // Any column type without a case still prints, with a question mark in its type, so one
      // unknown column does not stop the rest of the schema from being written.
      os << (column.isTupleColumn() ? "tuple? " : "? ");
  }
  const char* name = column.getNameText();
  // Streaming a null character pointer is undefined, hence the replacement text for a column
  // without a name.
  os << (name != nullptr ? name : "?");
  const bool array = column.getType() == KivColumnIntCollection || column.getType() == KivColumnNumCollection;
  // Brackets are written only for integer and float collection columns that have dimensions; a
  // plain column returns here even when it carries some.
  if (!array || !indexed) return;
  for (KivInt i = 0; i < dimensions.getSize(); ++i) {
    os << '[';
    // Entries are taken as discrete collections without a check. A null entry is allowed, as
    // printIndexingSet handles it.
    printIndexingSet(os, static_cast<const KivDiscreteDataCollectionI*>(dimensions[i]));
    os << ']';
  }
}

void printTupleSchema(Printer* p, const Object* object) {
  const auto& schema = setExprAs<KivTupleSchemaI>(object);
  std::ostream& os = p->out();
  // A schema without columns prints a fixed text and its name is not looked at, so even a named
  // one gives "tuple ? {?}".
  if (schema.getNbColumns() == 0) {
    os << "tuple ? {?}";
    return;
  }
  // A schema T with an integer key column a and a float column b gives "tuple T { key int a; float
  // b; }".
  os << "tuple " << (schema.getName() != nullptr ? schema.getName() : "?") << " { ";
  for (KivInt i = 0; i < schema.getNbColumns(); ++i) {
    printColumnDeclaration(os, *schema.getColumn(i));
    // The separator follows each column, the last one included, so no first-item test is needed as
    // in the comma lists.
    os << "; ";
  }
  os << '}';
}

// ---- maps -----------------------------------------------------------------------------------------

// A map seen as a collection or a collected map: its name, else "[*]".
template <class Node>
void printMapAsCollection(Printer* p, const Object* object) {
  // A missing map and a map without a name end in the same "[*]", because a null map is turned
  // into a null name before the test.
  const KivMapI* map = setExprAs<Node>(object).getMap();
  const char* name = map != nullptr ? map->getName() : nullptr;
  if (name != nullptr) {
    KivQelPrintName(p->out(), name);
  } else {
    p->out() << "[*]";
  }
}

// Integer and float slots share this form: a container printing as t with slot value 3 gives
// "t[3]". The container is a node and is dispatched; the slot value goes through printValue.
template <class Node>
void printSlotInTuple(Printer* p, const Object* object) {
  const auto& node = setExprAs<Node>(object);
  p->dispatch(node.getContainer());
  p->out() << '[';
  p->printValue(node.getSlotValue());
  p->out() << ']';
}

// An element read is written as a call named "element", not with the brackets printSlotInTuple
// uses.
template <class Node>
void printElementOfCollectedMap(Printer* p, const Object* object) {
  const auto& node = setExprAs<Node>(object);
  p->printCallForm("element", {node.getCollectedMap(), node.getIndex()});
}

// Has the signature of a print routine, so a type that must not be printed can sit in the same
// table. Dispatching such an object then raises KivWrongUsage with the message; the printer and
// the object are not used.
template <const char* Message>
void refuse(Printer*, const Object*) {
  throw KivWrongUsage(Message);
}

// Named for the same reason as Ord and MatchAt: refuse takes its message as a template argument.
constexpr char CollectedMapRefusal[] = "should not get there";

}  // namespace

// The text is repeated for each collection kind because the name is looked up by node class; the
// integer, float, symbol and tuple variants are unrelated specialisations.
template <>
const char* setExprFunctionName<KivIntCollectionCardI>::name = "card";
template <>
const char* setExprFunctionName<KivNumCollectionCardI>::name = "card";
template <>
const char* setExprFunctionName<KivSymbolCollectionCardI>::name = "card";
template <>
const char* setExprFunctionName<KivTupleCollectionCardI>::name = "card";
template <>
const char* setExprFunctionName<KivIntCollectionFirstI>::name = "first";
template <>
const char* setExprFunctionName<KivNumCollectionFirstI>::name = "first";
template <>
const char* setExprFunctionName<KivSymbolCollectionFirstI>::name = "first";
template <>
const char* setExprFunctionName<KivTupleCollectionFirstI>::name = "first";
template <>
const char* setExprFunctionName<KivIntCollectionLastI>::name = "last";
template <>
const char* setExprFunctionName<KivNumCollectionLastI>::name = "last";
template <>
const char* setExprFunctionName<KivSymbolCollectionLastI>::name = "last";
template <>
const char* setExprFunctionName<KivTupleCollectionLastI>::name = "last";
// The functions on symbols have one node class each, so here each class has its own text.
template <>
const char* setExprFunctionName<KivSymbolExprLengthI>::name = "length";
template <>
const char* setExprFunctionName<KivSymbolExprToFloatValueI>::name = "floatValue";
template <>
const char* setExprFunctionName<KivSymbolExprToIntValueI>::name = "intValue";

// Connects the routines above to the printer: it builds a table of type index and routine, then
// registers the entries in order. A new node class needs an entry here, and one in
// setExprFunctionName if it uses printUnaryFunction.
void KivQelRegisterSetExprPrinters(KivQelPrinterI& printer) {
  struct Entry {
    KivInt type;
    KivQelPrinterI::Routine routine;
  };
  // The class that gives the index and the class in the routine's template argument must be the
  // same in each line, as the compiler cannot notice a mismatch and setExprAs would then read the
  // wrong type. The array is local because the indexes come from calls made at run time.
  const Entry entries[] = {
      // set operators and membership
      {KivIntCollectionUnionI::GetTypeIndex(), printSetOperator<KivIntCollectionUnionI, OpUnion>},
      {KivNumCollectionUnionI::GetTypeIndex(), printSetOperator<KivNumCollectionUnionI, OpUnion>},
      {KivSymbolCollectionUnionI::GetTypeIndex(), printSetOperator<KivSymbolCollectionUnionI, OpUnion>},
      {KivTupleCollectionUnionI::GetTypeIndex(), printSetOperator<KivTupleCollectionUnionI, OpUnion>},
      {KivIntCollectionExcludeI::GetTypeIndex(), printSetOperator<KivIntCollectionExcludeI, OpDiff>},
      {KivNumCollectionExcludeI::GetTypeIndex(), printSetOperator<KivNumCollectionExcludeI, OpDiff>},
      {KivSymbolCollectionExcludeI::GetTypeIndex(), printSetOperator<KivSymbolCollectionExcludeI, OpDiff>},
      {KivTupleCollectionExcludeI::GetTypeIndex(), printSetOperator<KivTupleCollectionExcludeI, OpDiff>},
      {KivIntCollectionInterI::GetTypeIndex(), printSetOperator<KivIntCollectionInterI, OpInter>},
      {KivNumCollectionInterI::GetTypeIndex(), printSetOperator<KivNumCollectionInterI, OpInter>},
      {KivSymbolCollectionInterI::GetTypeIndex(), printSetOperator<KivSymbolCollectionInterI, OpInter>},
      {KivTupleCollectionInterI::GetTypeIndex(), printSetOperator<KivTupleCollectionInterI, OpInter>},
      {KivIntCollectionSymExcludeI::GetTypeIndex(), printSetOperator<KivIntCollectionSymExcludeI, OpSymDiff>},
      {KivNumCollectionSymExcludeI::GetTypeIndex(), printSetOperator<KivNumCollectionSymExcludeI, OpSymDiff>},
      {KivSymbolCollectionSymExcludeI::GetTypeIndex(), printSetOperator<KivSymbolCollectionSymExcludeI, OpSymDiff>},
      {KivTupleCollectionSymExcludeI::GetTypeIndex(), printSetOperator<KivTupleCollectionSymExcludeI, OpSymDiff>},
      {KivIntCollectionExprMemberI::GetTypeIndex(), printSetOperator<KivIntCollectionExprMemberI, OpIsIn>},
      {KivNumCollectionExprMemberI::GetTypeIndex(), printSetOperator<KivNumCollectionExprMemberI, OpIsIn>},
      {KivSymbolCollectionExprMemberI::GetTypeIndex(), printSetOperator<KivSymbolCollectionExprMemberI, OpIsIn>},
      {KivTupleSetExprMemberI::GetTypeIndex(), printSetOperator<KivTupleSetExprMemberI, OpIsIn>},
      // card, first, last, ord, item, next and previous
      {KivIntCollectionCardI::GetTypeIndex(), printUnaryFunction<KivIntCollectionCardI>},
      {KivNumCollectionCardI::GetTypeIndex(), printUnaryFunction<KivNumCollectionCardI>},
      {KivSymbolCollectionCardI::GetTypeIndex(), printUnaryFunction<KivSymbolCollectionCardI>},
      {KivTupleCollectionCardI::GetTypeIndex(), printUnaryFunction<KivTupleCollectionCardI>},
      {KivIntCollectionFirstI::GetTypeIndex(), printUnaryFunction<KivIntCollectionFirstI>},
      {KivNumCollectionFirstI::GetTypeIndex(), printUnaryFunction<KivNumCollectionFirstI>},
      {KivSymbolCollectionFirstI::GetTypeIndex(), printUnaryFunction<KivSymbolCollectionFirstI>},
      {KivTupleCollectionFirstI::GetTypeIndex(), printUnaryFunction<KivTupleCollectionFirstI>},
      {KivIntCollectionLastI::GetTypeIndex(), printUnaryFunction<KivIntCollectionLastI>},
      {KivNumCollectionLastI::GetTypeIndex(), printUnaryFunction<KivNumCollectionLastI>},
      {KivSymbolCollectionLastI::GetTypeIndex(), printUnaryFunction<KivSymbolCollectionLastI>},
      {KivTupleCollectionLastI::GetTypeIndex(), printUnaryFunction<KivTupleCollectionLastI>},
      {KivIntCollectionOrdI::GetTypeIndex(), printPairCall<KivIntCollectionOrdI, Ord>},
      {KivNumCollectionOrdI::GetTypeIndex(), printPairCall<KivNumCollectionOrdI, Ord>},
      {KivSymbolCollectionOrdI::GetTypeIndex(), printPairCall<KivSymbolCollectionOrdI, Ord>},
      {KivTupleSetOrdI::GetTypeIndex(), printPairCall<KivTupleSetOrdI, Ord>},
      {KivIntCollectionExprItemI::GetTypeIndex(), printItem<KivIntCollectionExprItemI>},
      {KivNumCollectionExprItemI::GetTypeIndex(), printItem<KivNumCollectionExprItemI>},
      {KivSymbolCollectionExprItemI::GetTypeIndex(), printItem<KivSymbolCollectionExprItemI>},
      {KivTupleSetExprItemI::GetTypeIndex(), printItem<KivTupleSetExprItemI>},
      {KivTupleSetExprItemByKeyI::GetTypeIndex(), printItem<KivTupleSetExprItemByKeyI>},
      {KivIntCollectionExprOperatorI::GetTypeIndex(), printNavigation<KivIntCollectionExprOperatorI>},
      {KivNumCollectionExprOperatorI::GetTypeIndex(), printNavigation<KivNumCollectionExprOperatorI>},
      {KivSymbolCollectionExprOperatorI::GetTypeIndex(), printNavigation<KivSymbolCollectionExprOperatorI>},
      {KivTupleSetExprOperatorI::GetTypeIndex(), printNavigation<KivTupleSetExprOperatorI>},
      // set aggregates and sets by extension
      {KivIntAggregateSetExprI::GetTypeIndex(), printSetOfBodies<KivIntAggregateSetExprI>},
      {KivNumAggregateSetExprI::GetTypeIndex(), printSetOfBodies<KivNumAggregateSetExprI>},
      {KivSymbolAggregateSetExprI::GetTypeIndex(), printSetOfBodies<KivSymbolAggregateSetExprI>},
      {KivTupleAggregateSetExprI::GetTypeIndex(), printSetOfBodies<KivTupleAggregateSetExprI>},
      {KivIntAggregateUnionSetExprI::GetTypeIndex(), printSetAggregate<KivIntAggregateUnionSetExprI, OpUnionOf>},
      {KivNumAggregateUnionSetExprI::GetTypeIndex(), printSetAggregate<KivNumAggregateUnionSetExprI, OpUnionOf>},
      {KivSymbolAggregateUnionSetExprI::GetTypeIndex(), printSetAggregate<KivSymbolAggregateUnionSetExprI, OpUnionOf>},
      {KivTupleAggregateUnionSetExprI::GetTypeIndex(), printSetAggregate<KivTupleAggregateUnionSetExprI, OpUnionOf>},
      {KivIntAggregateInterSetExprI::GetTypeIndex(), printSetAggregate<KivIntAggregateInterSetExprI, OpInterOf>},
      {KivNumAggregateInterSetExprI::GetTypeIndex(), printSetAggregate<KivNumAggregateInterSetExprI, OpInterOf>},
      {KivSymbolAggregateInterSetExprI::GetTypeIndex(), printSetAggregate<KivSymbolAggregateInterSetExprI, OpInterOf>},
      {KivTupleAggregateInterSetExprI::GetTypeIndex(), printSetAggregate<KivTupleAggregateInterSetExprI, OpInterOf>},
      {KivIntSetByExtensionExprI::GetTypeIndex(), printByExtension<KivIntSetByExtensionExprI>},
      {KivNumSetByExtensionExprI::GetTypeIndex(), printByExtension<KivNumSetByExtensionExprI>},
      {KivSymbolSetByExtensionExprI::GetTypeIndex(), printByExtension<KivSymbolSetByExtensionExprI>},
      {KivTupleSetByExtensionExprI::GetTypeIndex(), printByExtension<KivTupleSetByExtensionExprI>},
      // tuple cells and symbol functions
      {KivIntCollectionTupleCellExprI::GetTypeIndex(), printTupleCell<KivIntCollectionTupleCellExprI>},
      {KivNumCollectionTupleCellExprI::GetTypeIndex(), printTupleCell<KivNumCollectionTupleCellExprI>},
      {KivSymbolCollectionTupleCellExprI::GetTypeIndex(), printTupleCell<KivSymbolCollectionTupleCellExprI>},
      {KivIntTupleCellExprI::GetTypeIndex(), printTupleCell<KivIntTupleCellExprI>},
      {KivNumTupleCellExprI::GetTypeIndex(), printTupleCell<KivNumTupleCellExprI>},
      {KivSymbolTupleCellExprI::GetTypeIndex(), printTupleCell<KivSymbolTupleCellExprI>},
      {KivTupleTupleCellExprI::GetTypeIndex(), printTupleCell<KivTupleTupleCellExprI>},
      {KivSymbolExprLengthI::GetTypeIndex(), printUnaryFunction<KivSymbolExprLengthI>},
      {KivSymbolExprToFloatValueI::GetTypeIndex(), printUnaryFunction<KivSymbolExprToFloatValueI>},
      {KivSymbolExprToIntValueI::GetTypeIndex(), printUnaryFunction<KivSymbolExprToIntValueI>},
      {KivSymbolExprMatchAtI::GetTypeIndex(), printPairCall<KivSymbolExprMatchAtI, MatchAt>},
      // tuples, patterns and schemas
      {KivTupleConstI::GetTypeIndex(), printTupleConst},
      {KivTupleSetConstI::GetTypeIndex(), printTupleSetConst},
      {KivTuplePatternI::GetTypeIndex(), printTuplePattern},
      {KivTupleSchemaI::GetTypeIndex(), printTupleSchema},
      // maps
      {KivMapAsExtractableCollectedMapI::GetTypeIndex(), printMapAsCollection<KivMapAsExtractableCollectedMapI>},
      {KivMapAsNumCollectedMapI::GetTypeIndex(), printMapAsCollection<KivMapAsNumCollectedMapI>},
      {KivIntMapAsCollectionI::GetTypeIndex(), printMapAsCollection<KivIntMapAsCollectionI>},
      {KivNumMapAsCollectionI::GetTypeIndex(), printMapAsCollection<KivNumMapAsCollectionI>},
      {KivEvaluableIntMapSlotInTuple::GetTypeIndex(), printSlotInTuple<KivEvaluableIntMapSlotInTuple>},
      {KivEvaluableNumMapSlotInTuple::GetTypeIndex(), printSlotInTuple<KivEvaluableNumMapSlotInTuple>},
      {KivElementCollectedMapIntExprI::GetTypeIndex(), printElementOfCollectedMap<KivElementCollectedMapIntExprI>},
      {KivElementCollectedMapNumExprI::GetTypeIndex(), printElementOfCollectedMap<KivElementCollectedMapNumExprI>},
      {KivExtractableCollectedMapI::GetTypeIndex(), refuse<CollectedMapRefusal>},
  };
  // The printer receives the index and the routine pointer by themselves, so the table may go out
  // of scope after the loop.
  for (const Entry& entry : entries) printer.registerPrinter(entry.type, entry.routine);
}
