// Print routines of the data side: sets and tuple sets by name (or a short anonymous form), stored
// tuples column by column from their tuple set's schema, and detached tuple buffers (made from a
// cell array, position -1) from their cells, sub-tuples nested.
#include "collection_printer.h"

#include <memory>
#include <ostream>

#include "kiv/data_collection.h"
#include "kiv/ordered_set.h"
#include "kiv/sorted_set.h"
#include "kiv/sorted_tuple_set.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_path_buffer.h"
#include "kiv/tuple_schema.h"
#include "kivqel/printer.h"

namespace {

// A stored tuple: "<", the columns' values separated by ",", ">"; an unbound tuple as
// "<UNKNOWN> in " and its tuple set.
void printStoredTuple(KivQelPrinterI* printer, const KivTupleI* tuple) {
  std::ostream& os = printer->out();
  if (tuple->getIndex() == -1) {
    os << "<UNKNOWN> in ";
    printer->dispatch(tuple->getCollection());
    return;
  }
  const KivTupleSchemaI* schema = tuple->getSchema();
  os << '<';
  const KivInt columns = schema != nullptr ? schema->getNbColumns() : 0;
  for (KivInt i = 0; i < columns; ++i) {
    if (i > 0) os << ',';
    switch (schema->getColumn(i)->getType()) {
      case KivColumnInt:
        printer->printNumber(static_cast<KivNum>(tuple->getIntValue(i)));
        break;
      case KivColumnNum:
        printer->printNumber(tuple->getNumValue(i));
        break;
      case KivColumnSymbol:
        KivQelPrintText(os, tuple->getStringValue(i));
        break;
      case KivColumnIntCollection:
        printer->dispatch(tuple->getIntCollectionValue(i));
        break;
      case KivColumnNumCollection:
        printer->dispatch(tuple->getNumCollectionValue(i));
        break;
      case KivColumnSymbolCollection:
        printer->dispatch(tuple->getAnyCollectionValue(i));
        break;
      default:
        if (schema->isTupleColumn(i)) {
          std::unique_ptr<KivTupleI> sub(tuple->makeTupleValue(i));
          printer->dispatch(sub.get());
        }
    }
  }
  os << '>';
}

// One cell of a detached buffer at its column path.
void printCell(KivQelPrinterI* printer, const KivTupleSchemaI* schema, const KivTuplePath& path) {
  std::ostream& os = printer->out();
  const KivTupleCell& cell = path.getCell();
  if (cell.kind == KivColumnInt) {
    printer->printNumber(static_cast<KivNum>(cell.getWord()));
  } else if (cell.kind == KivColumnNum) {
    printer->printNumber(cell.getNum());
  } else if (schema != nullptr && schema->isSymbolColumnByPath(path.getPositions())) {
    const auto* symbol = static_cast<const KivSymbolI*>(cell.getObject());
    KivQelPrintText(os, symbol != nullptr ? symbol->getText() : "");
  } else if (cell.kind == KivColumnAny) {
    printer->dispatch(static_cast<const KivRttiEnvObjectI*>(cell.getObject()));
  } else {
    os << '?';
  }
}

// Whether the enclosing sub-tuple of two paths of the same depth d > 1 differs.
bool otherParent(const KivIntArray& p, const KivIntArray& q, KivInt d) { return p[d - 2] != q[d - 2]; }

// A detached buffer: its cells in order, "<" and ">" opened and closed as the paths go down and up,
// separated by ", ".
void printDetachedBuffer(KivQelPrinterI* printer, const KivTupleBufferI* buffer) {
  std::ostream& os = printer->out();
  const KivTupleSchemaI* schema = buffer->getSchema();
  const KivTuplePathBufferI* paths = buffer->getPathBuffer();
  const KivInt count = paths != nullptr ? paths->getSize() : 0;
  const KivIntArray* previous = nullptr;
  KivInt e = 0;
  for (KivInt i = 0; i < count; ++i) {
    const KivTuplePath& path = *paths->getPath(i);
    const KivIntArray& p = path.getPositions();
    const KivInt d = p.getSize();
    const bool sibling = previous != nullptr && e > 1 && d == e && otherParent(p, *previous, d);
    if (d < e) {
      for (KivInt k = 0; k < e - d; ++k) os << '>';
    } else if (sibling) {
      os << '>';
    }
    if (i > 0) os << ", ";
    if (e < d) {
      for (KivInt k = 0; k < d - e; ++k) os << '<';
    } else if (sibling) {
      os << '<';
    }
    printCell(printer, schema, path);
    previous = &p;
    e = d;
  }
  for (KivInt k = 0; k < e; ++k) os << '>';
}

void printTuple(KivQelPrinterI* printer, const KivRttiEnvObjectI* object) {
  printStoredTuple(printer, static_cast<const KivTupleI*>(object));
}

void printTupleBuffer(KivQelPrinterI* printer, const KivRttiEnvObjectI* object) {
  const auto* buffer = static_cast<const KivTupleBufferI*>(object);
  if (buffer->getIndex() >= 0) {
    printStoredTuple(printer, buffer);
  } else {
    printDetachedBuffer(printer, buffer);
  }
}

// Writes the collection's name and answers true when it has one.
bool printNamed(KivQelPrinterI* printer, const KivDataCollectionI* collection) {
  const char* name = collection->getName();
  if (name == nullptr) return false;
  KivQelPrintName(printer->out(), name);
  return true;
}

void printSortOrder(KivQelPrinterI* printer, const KivDiscreteDataCollectionI* collection) {
  if (collection->isAscSorted()) {
    printer->out() << "sorted ";
  } else if (collection->isDescSorted()) {
    printer->out() << "reversed ";
  }
}

// A set of integers or symbols: its name, else its order and "{*}" (the elements are not listed).
void printDiscreteSet(KivQelPrinterI* printer, const KivRttiEnvObjectI* object) {
  const auto* set = static_cast<const KivDiscreteDataCollectionI*>(object);
  if (printNamed(printer, set)) return;
  printSortOrder(printer, set);
  printer->out() << "{*}";
}

// A set of numbers: its name, else its order and its elements with the stream's own output.
void printNumSet(KivQelPrinterI* printer, const KivRttiEnvObjectI* object) {
  const auto* set = static_cast<const KivNumCollectionI*>(object);
  if (printNamed(printer, set)) return;
  std::ostream& os = printer->out();
  printSortOrder(printer, set);
  os << '{';
  for (KivInt i = 0; i < set->getSize(); ++i) {
    if (i > 0) os << ", ";
    os << set->getValue(i);
  }
  os << '}';
}

// A tuple set: its name, else its order and its tuples, each by its own display.
void printTupleSet(KivQelPrinterI* printer, const KivRttiEnvObjectI* object) {
  auto* set = const_cast<KivTupleCollectionI*>(static_cast<const KivTupleCollectionI*>(object));
  if (printNamed(printer, set)) return;
  std::ostream& os = printer->out();
  printSortOrder(printer, set);
  os << '{';
  for (KivInt i = 0; i < set->getSize(); ++i) {
    std::unique_ptr<KivTupleI> tuple(set->makeTuple(i));
    if (i > 0) os << ", ";
    tuple->display(os);
  }
  os << '}';
}

// Any other tuple collection: its name, else "[*]".
void printTupleCollection(KivQelPrinterI* printer, const KivRttiEnvObjectI* object) {
  if (!printNamed(printer, static_cast<const KivTupleCollectionI*>(object))) printer->out() << "[*]";
}

}  // namespace

void KivQelRegisterCollectionPrinters(KivQelPrinterI& printer) {
  for (KivInt type :
       {KivIntSetI::GetTypeIndex(), KivAscSortedIntSetI::GetTypeIndex(), KivDescSortedIntSetI::GetTypeIndex(),
        KivAnySetI::GetTypeIndex(), KivAscSortedSymbolSetI::GetTypeIndex(), KivDescSortedSymbolSetI::GetTypeIndex(),
        KivDiscreteDataCollectionI::GetTypeIndex()}) {
    printer.registerPrinter(type, printDiscreteSet);
  }
  for (KivInt type :
       {KivNumSetI::GetTypeIndex(), KivAscSortedNumSetI::GetTypeIndex(), KivDescSortedNumSetI::GetTypeIndex()}) {
    printer.registerPrinter(type, printNumSet);
  }
  for (KivInt type :
       {KivTupleSetI::GetTypeIndex(), KivAscSortedTupleSetI::GetTypeIndex(), KivDescSortedTupleSetI::GetTypeIndex()}) {
    printer.registerPrinter(type, printTupleSet);
  }
  printer.registerPrinter(KivTupleCollectionI::GetTypeIndex(), printTupleCollection);
  printer.registerPrinter(KivTupleI::GetTypeIndex(), printTuple);
  printer.registerPrinter(KivTupleBufferI::GetTypeIndex(), printTupleBuffer);
}
