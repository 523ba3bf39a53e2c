// Print routines of ranges, range expressions, constant symbols and collections, maps, sub-maps
// and map indices.
#include "data_printer.h"

#include <ostream>

#include "kiv/collection_expr.h"
#include "kiv/data_collection.h"
#include "kiv/map.h"
#include "kiv/map_index.h"
#include "kiv/range_expr.h"
#include "kiv/ranges.h"
#include "kiv/scheduling/sched_sub_maps.h"
#include "kiv/sub_map_expr.h"
#include "kiv/symbol_const.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_sub_map_expr.h"
#include "kivqel/printer.h"

namespace {

using Printer = KivQelPrinterI;
using Object = KivRttiEnvObjectI;

// The cast is not checked at run time, so a routine that uses it may only be registered under type
// indices whose objects really derive from T.
template <class T>
const T& as(const Object* object) {
  return *static_cast<const T*>(object);
}

// A data collection's name, when it has one and ranges are not written by their bounds.
bool printCollectionName(Printer* p, const KivDataCollectionI& collection) {
  // A true answer means the name is already written, so callers return at once. A nonzero
  // getRangeByBounds makes even a named range fall through to its bounds.
  const char* name = collection.getName();
  if (p->getRangeByBounds() != 0 || name == nullptr) return false;
  KivQelPrintName(p->out(), name);
  return true;
}

void printIntRange(Printer* p, const Object* object) {
  const auto& range = as<KivIntRangeI>(object);
  if (printCollectionName(p, range)) return;
  p->printNumber(static_cast<KivNum>(range.getLB()));
  p->out() << "..";
  // An upper bound equal to -KivIntMax is written as a star instead of a number, so a range from 1
  // with that bound reads 1..* in the output.
  if (range.getUB() == -KivIntMax) {
    p->out() << '*';
  } else {
    p->printNumber(static_cast<KivNum>(range.getUB()));
  }
}

// Unlike the integer range, this one has no star form: both bounds go through printNumber whatever
// their values.
void printNumRange(Printer* p, const Object* object) {
  const auto& range = as<KivNumRangeI>(object);
  if (printCollectionName(p, range)) return;
  p->printNumber(range.getLB());
  p->out() << "..";
  p->printNumber(range.getUB());
}

void printIntRangeExpr(Printer* p, const Object* object) {
  const auto& range = as<KivIntRangeExprI>(object);
  // A named range expression stops here. This test does not consult getRangeByBounds, as the one
  // for the constant ranges does.
  if (p->printNamed(&range)) return;
  p->dispatch(range.getLB());
  p->out() << "..";
  const KivBool saved = p->getOpenBound();
  // The flag is raised only after the lower bound is written, so it affects the printing of the
  // upper bound and not that of the lower one.
  p->setOpenBound(1);
  p->dispatch(range.getUB());
  p->setOpenBound(saved);
  p->setOpenBound(0);
}

void printRangeAsSet(Printer* p, const Object* object) {
  const auto& range = as<KivIntRangeAsIntSetExprI>(object);
  p->printFunctionForm("asSet", range.getRange() != nullptr ? static_cast<const Object*>(range.getRange())
                                                            : static_cast<const Object*>(&range));
}

void printSymbolConst(Printer* p, const Object* object) {
  const auto& constant = as<KivSymbolConstI>(object);
  if (p->printNamed(&constant)) return;
  // A constant without a symbol is written as an empty text, which keeps the null pointer from
  // being dereferenced.
  const KivSymbolI* symbol = constant.getSymbol();
  KivQelPrintText(p->out(), symbol != nullptr ? symbol->getText() : "");
}

// The constant adds no text of its own: the output is whatever the routine of the held collection
// writes, such as its name. The integer, number and symbol constants share this template.
template <class Const>
void printCollectionConst(Printer* p, const Object* object) {
  p->dispatch(as<Const>(object).getCollection());
}

void printAbstractMap(Printer* p, const Object* object) {
  const auto& map = as<KivAbstractMapI>(object);
  // Only a null name leads to the anonymous form here; an empty but non-null name is still passed
  // to KivQelPrintName.
  const char* name = map.getName();
  if (name != nullptr) {
    KivQelPrintName(p->out(), name);
  } else {
    p->printAnonymous(&map);
  }
}

// The head of a sub-map: the map's name, else its anonymous form.
void printMapHead(Printer* p, const KivAbstractMapI* map) {
  // A null map is treated like a map without a name, so getName is not called on it.
  const char* name = map != nullptr ? map->getName() : nullptr;
  if (name != nullptr) {
    KivQelPrintName(p->out(), name);
  } else {
    p->printAnonymous(map);
  }
}

// The outermost level of a sub-map: the map's head followed by the first index in brackets. Deeper
// levels reach this text by dispatching up through their parents.
template <class Root>
void printSubMapRoot(Printer* p, const Object* object) {
  const auto& root = as<Root>(object);
  printMapHead(p, root.getMap());
  p->out() << '[';
  p->dispatch(root.getIndex());
  p->out() << ']';
}

// A deeper level prints its parent first and then its own index, so the recursion puts the
// outermost index leftmost. With a map named cost, root index 1 and index 2 below it, the parent
// writes cost[1] and this level adds [2], giving cost[1][2].
template <class Sub>
void printSubMapSub(Printer* p, const Object* object) {
  const auto& sub = as<Sub>(object);
  // Without a parent the level stands directly on the map, and the output has the same shape as
  // that of a root.
  if (sub.getParent() != nullptr) {
    p->dispatch(sub.getParent());
  } else {
    printMapHead(p, sub.getMap());
  }
  p->out() << '[';
  p->dispatch(sub.getIndex());
  p->out() << ']';
}

// A sub-map of tuples: the level's index under the enclosing level, or the map at the root.
void printTupleSubMap(Printer* p, const Object* object) {
  const auto& node = as<KivTupleSubMapExprI>(object);
  // The routine is registered for both the root and the sub class, so the type is tested before
  // the cast: only a KivTupleSubMapSubI is asked for its parent. A root keeps null here and starts
  // from the map's head.
  const KivTupleSubMapExprI* parent =
      node.isType(KivTupleSubMapSubI::GetTypeInfo()) ? as<KivTupleSubMapSubI>(object).getParent() : nullptr;
  if (parent != nullptr) {
    p->dispatch(parent);
  } else {
    printMapHead(p, node.getMap());
  }
  p->out() << '[';
  p->dispatch(node.getLevelIndex());
  p->out() << ']';
}

// Registered for KivIntervalVarSubMapExprI itself, while its root and sub classes have printing
// entries of their own. Reaching this routine is treated as misuse and raises an exception instead
// of writing text.
void printIntervalSubMapFamily(Printer*, const Object*) { throw KivWrongUsage("Should not get here"); }

void printMapIntIndex(Printer* p, const Object* object) {
  p->printNumber(static_cast<KivNum>(as<KivMapIntIndexI>(object).getIntIndex()));
}

void printMapNumIndex(Printer* p, const Object* object) { p->printNumber(as<KivMapNumIndexI>(object).getNumIndex()); }

// The index arrives through the general getAnyIndex accessor and is cast to a symbol, which relies
// on the index class holding nothing else. A null symbol is written as an empty text.
void printMapSymbolIndex(Printer* p, const Object* object) {
  const auto* symbol = static_cast<const KivSymbolI*>(as<KivMapSymbolIndexI>(object).getAnyIndex());
  KivQelPrintText(p->out(), symbol != nullptr ? symbol->getText() : "");
}

// The cast fixes the static type of the index; the dispatch then picks the routine registered for
// the tuple's own type.
void printMapTupleIndex(Printer* p, const Object* object) {
  p->dispatch(static_cast<const KivTupleI*>(as<KivMapTupleIndexI>(object).getAnyIndex()));
}

// Shared by the index classes that wrap an expression of any, integer or number type. The index is
// written as that expression, with no marks around it.
void printMapExprIndex(Printer* p, const Object* object) {
  p->dispatch(as<KivMapExtractableIndexI>(object).getExpression());
}

void printMapAnyIndex(Printer*, const Object*) { throw KivWrongUsage("can not call printer for KivMapAnyIndexI"); }

}  // namespace

// Yields two table rows with a comma between them but none at the end, so each use supplies its
// own trailing comma. Pairing the classes keeps a root from being registered without its sub
// level.
#define KIV_SUB_MAP_ENTRIES(Root, Sub) \
  {Root::GetTypeIndex(), printSubMapRoot<Root>}, { Sub::GetTypeIndex(), printSubMapSub<Sub> }

void KivQelRegisterDataPrinters(KivQelPrinterI& printer) {
  struct Entry {
    KivInt type;
    KivQelPrinterI::Routine routine;
  };
  // The template argument in a row must fit the type index of the same row, because the routines
  // cast without a check. The table is built when this function is called, so the type indices are
  // asked for at that moment.
  const Entry entries[] = {
      {KivIntRangeI::GetTypeIndex(), printIntRange},
      {KivNumRangeI::GetTypeIndex(), printNumRange},
      {KivIntRangeExprI::GetTypeIndex(), printIntRangeExpr},
      {KivIntRangeAsIntSetExprI::GetTypeIndex(), printRangeAsSet},
      {KivSymbolConstI::GetTypeIndex(), printSymbolConst},
      {KivIntCollectionConstI::GetTypeIndex(), printCollectionConst<KivIntCollectionConstI>},
      {KivNumCollectionConstI::GetTypeIndex(), printCollectionConst<KivNumCollectionConstI>},
      {KivSymbolCollectionConstI::GetTypeIndex(), printCollectionConst<KivSymbolCollectionConstI>},
      {KivAbstractMapI::GetTypeIndex(), printAbstractMap},
      KIV_SUB_MAP_ENTRIES(KivIntCollectionSubMapRootI, KivIntCollectionSubMapSubI),
      KIV_SUB_MAP_ENTRIES(KivNumCollectionSubMapRootI, KivNumCollectionSubMapSubI),
      KIV_SUB_MAP_ENTRIES(KivSymbolCollectionSubMapRootI, KivSymbolCollectionSubMapSubI),
      KIV_SUB_MAP_ENTRIES(KivTupleSetSubMapRootI, KivTupleSetSubMapSubI),
      KIV_SUB_MAP_ENTRIES(KivSymbolSubMapRootI, KivSymbolSubMapSubI),
      KIV_SUB_MAP_ENTRIES(KivIntSubMapRootI, KivIntSubMapSubI),
      KIV_SUB_MAP_ENTRIES(KivNumSubMapRootI, KivNumSubMapSubI),
      KIV_SUB_MAP_ENTRIES(KivIntExprSubMapRootI, KivIntExprSubMapSubI),
      KIV_SUB_MAP_ENTRIES(KivNumExprSubMapRootI, KivNumExprSubMapSubI),
      KIV_SUB_MAP_ENTRIES(KivIntervalVarSubMapRootI, KivIntervalVarSubMapSubI),
      KIV_SUB_MAP_ENTRIES(KivIntervalSequenceVarSubMapRootI, KivIntervalSequenceVarSubMapSubI),
      KIV_SUB_MAP_ENTRIES(KivCumulFunctionExprSubMapRootI, KivCumulFunctionExprSubMapSubI),
      KIV_SUB_MAP_ENTRIES(KivStateFunctionExprSubMapRootI, KivStateFunctionExprSubMapSubI),
      KIV_SUB_MAP_ENTRIES(KivAdvPiecewiseFunctionSubMapRootI, KivAdvPiecewiseFunctionSubMapSubI),
      {KivIntervalVarSubMapExprI::GetTypeIndex(), printIntervalSubMapFamily},
      {KivTupleSubMapRootI::GetTypeIndex(), printTupleSubMap},
      {KivTupleSubMapSubI::GetTypeIndex(), printTupleSubMap},
      {KivMapIntIndexI::GetTypeIndex(), printMapIntIndex},
      {KivMapNumIndexI::GetTypeIndex(), printMapNumIndex},
      {KivMapSymbolIndexI::GetTypeIndex(), printMapSymbolIndex},
      {KivMapTupleIndexI::GetTypeIndex(), printMapTupleIndex},
      {KivMapAnyExprIndexI::GetTypeIndex(), printMapExprIndex},
      {KivMapIntExprIndexI::GetTypeIndex(), printMapExprIndex},
      {KivMapNumExprIndexI::GetTypeIndex(), printMapExprIndex},
      {KivMapAnyIndexI::GetTypeIndex(), printMapAnyIndex},
  };
  for (const Entry& entry : entries) printer.registerPrinter(entry.type, entry.routine);
}
#undef KIV_SUB_MAP_ENTRIES
