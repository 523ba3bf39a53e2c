/*
 * Gives tuple collections one stateless handler per kind of storage column, looked up by data type
 * in a constant table. A collection asks for the handler of a column, then calls it with that
 * column and a cell position; the number of cells it answers moves the position on to the next
 * column. checkCells writes nothing, so a row can be refused before appendCells stores it, while
 * runs of plain cells can go through acceptedRows and then appendRows. Nested collections are
 * handed back to the tuple collection's own steps, and the base class supplies the behaviour for
 * columns of other types.
 */
#include "tuple_column_kind.h"

#include <type_traits>

#include "kiv/collection_column.h"
#include "kiv/data_column.h"
#include "kiv/exception.h"
#include "kiv/owned.h"
#include "kiv/tuple_cell_hash.h"
#include "kiv/tuple_collection.h"

namespace {

// Also true for types derived from the object column, such as collection columns. The defaults
// below use it as the guard before casting to KivAnyDataColumnI.
bool isObjectColumn(const KivDiscreteDataCollectionI* column) {
  return column->isType(KivAnyDataColumnI::GetTypeInfo());
}

// Being noreturn, it lets methods that must answer a KivInt end with this call and no return
// statement.
[[noreturn]] void unknownCommitColumn() { throw KivWrongUsage("KivTupleSetI::commit: unknown column type"); }

// The integer, number and object data columns: one value per row, read and written as one cell.
template <class Column>
struct ColumnKindValues {
  static Column* of(KivDiscreteDataCollectionI* column) { return static_cast<Column*>(column); }
  // The reading used row by row, where a cell of another kind may need a conversion. Bulk appends
  // use plainValue instead.
  static auto value(const KivTupleCell& cell) {
    if constexpr (std::is_same_v<Column, KivNumDataColumnI>)
      return cell.getNumValue();
    else if constexpr (std::is_same_v<Column, KivIntDataColumnI>)
      return cell.getIntValue();
    else
      return cell.getObject();
  }
  // The value of a cell that isPlain, read without a kind test that cannot fail.
  static auto plainValue(const KivTupleCell& cell) {
    // A number column also takes integer cells: an integer cell 3 is stored as the KivNum 3. The
    // isNum test has to come first, since the word of a number cell is not its numeric value.
    if constexpr (std::is_same_v<Column, KivNumDataColumnI>)
      return cell.isNum() ? cell.getNum() : static_cast<KivNum>(cell.getWord());
    else if constexpr (std::is_same_v<Column, KivIntDataColumnI>)
      return cell.getWord();
    else
      return cell.getObject();
  }
  // Whether the cell holds the column's value as it is (no conversion that could fail).
  static bool isPlain(const KivTupleCell& cell) {
    // Must stay in step with plainValue, which relies on this answer. Number columns accept two
    // kinds of cell, the other columns only their own, so a number cell offered to an integer
    // column ends the bulk run and goes through checkCells.
    if constexpr (std::is_same_v<Column, KivNumDataColumnI>)
      return cell.isNum() || cell.isInt();
    else if constexpr (std::is_same_v<Column, KivIntDataColumnI>)
      return cell.isInt();
    else
      return cell.isAny();
  }
  static KivTupleCell cell(KivDiscreteDataCollectionI* column, KivInt row) {
    auto value = of(column)->getValueOfRow(row);
    if constexpr (std::is_same_v<Column, KivNumDataColumnI>)
      return KivTupleCell::makeNum(value);
    else if constexpr (std::is_same_v<Column, KivIntDataColumnI>)
      return KivTupleCell::makeInt(value);
    else
      return KivTupleCell::makeAny(value);
  }
};

// HashClass is a template argument because it is the one answer that cannot be had from the column
// type's own operations; the derived kinds below override hashClass with theirs.
template <class Column, int HashClass>
class tupleColumnValueKind : public KivTupleColumnKind {
public:
  using V = ColumnKindValues<Column>;
  KivTupleCell cellOfRow(KivDiscreteDataCollectionI* column, KivInt row) const override { return V::cell(column, row); }
  // Compares the stored values directly with ==, without building two cells as the base class
  // does.
  bool sameRows(KivDiscreteDataCollectionI* column, KivInt a, KivInt b) const override {
    Column* c = V::of(column);
    return c->getValueOfRow(a) == c->getValueOfRow(b);
  }
  KivInt checkCells(KivTupleCollectionI*, KivDiscreteDataCollectionI* column, const KivTupleCellArrayI* cells,
                    KivInt a) const override {
    const KivTupleCell& cell = (*cells)[a];
    if constexpr (std::is_same_v<Column, KivAnyDataColumnI>) {
      // An integer or a number word read as an object would be followed later (display, copies).
      if (!cell.isAny()) throw KivWrongUsage("KivAnyDataColumnI: the value is not an object");
    }
    // Reading the value comes first, so a cell that cannot be converted is refused here, before
    // anything is appended. The reference check then sees the value in the form in which
    // appendCells will store it.
    V::of(column)->checkReference(V::value(cell));
    return 1;
  }
  KivInt appendCells(KivTupleCollectionI*, KivDiscreteDataCollectionI* column, KivTupleCellArrayI* cells,
                     KivInt a) const override {
    V::of(column)->add(V::value((*cells)[a]));
    return 1;
  }
  KivInt acceptedRows(const KivDiscreteDataCollectionI* column, const KivTupleCellArrayI* cells, KivInt a, KivInt width,
                      KivInt count) const override {
    // A column that does more than store its values needs the check of each row, so no row is
    // accepted in bulk.
    if (!static_cast<const Column*>(column)->storesPlainValues()) return 0;
    const KivTupleCell* at = cells->getCells() + a;
    KivInt k = 0;
    while (k < count && V::isPlain(at[k * width])) ++k;
    // Counts only the leading run and stops at the first cell that is not plain. With a = 2, width
    // = 5 and count = 3, the cells read are 2, 7 and 12; if cell 12 is not plain the answer is 2,
    // and the third row is left to the row by row path.
    return k;
  }
  // Precondition: count is at most what acceptedRows answered for the same cells, a and width.
  // plainValue does no checking of its own, and no reference is checked here.
  void appendRows(KivDiscreteDataCollectionI* column, const KivTupleCellArrayI* cells, KivInt a, KivInt width,
                  KivInt count) const override {
    const KivTupleCell* at = cells->getCells() + a;
    V::of(column)->appendPlainValues(count, [&](KivInt k) { return V::plainValue(at[k * width]); });
  }
  KivInt writeCells(KivTupleCollectionI*, KivDiscreteDataCollectionI* column, KivInt row, KivTupleCellArrayI* cells,
                    KivInt a) const override {
    writeCell(column, row, (*cells)[a]);
    return 1;
  }
  // Overwrites without the kind and reference checks of checkCells, so a caller that needs them
  // must make them first.
  void writeCell(KivDiscreteDataCollectionI* column, KivInt row, const KivTupleCell& cell) const override {
    if constexpr (std::is_same_v<Column, KivAnyDataColumnI>)
      V::of(column)->setAt(row, cell.getObject());
    else
      V::of(column)->setAt(row, V::value(cell));
  }
  void clearPositionIndex(KivDiscreteDataCollectionI* column) const override { V::of(column)->clearPositionIndex(); }
  void dropPositionIndex(KivDiscreteDataCollectionI* column) const override { V::of(column)->dropPositionIndex(); }
  void enablePositionIndex(KivDiscreteDataCollectionI* column) const override { V::of(column)->makePositionIndex(); }
  void removeRow(KivDiscreteDataCollectionI* column, KivInt row) const override { V::of(column)->removeAt(row); }
  bool hasPositionIndex(const KivDiscreteDataCollectionI* column) const override {
    return static_cast<const Column*>(column)->hasPositionIndex();
  }
  void clear(KivDiscreteDataCollectionI* column) const override { V::of(column)->clearColumn(); }
  void checkDefaultReference(KivDiscreteDataCollectionI* column) const override {
    Column* c = V::of(column);
    KivDiscreteDataCollectionI* referenced = c->getReferencedCollection();
    // Checking all the stored values is done only when the default value is missing from the
    // referenced collection (getIndex answers -1). A column without a referenced collection has
    // nothing to check.
    if (referenced && referenced->getIndex(c->getDefaultValue()) == -1) c->checkReferences();
  }
  int hashClass(const KivDiscreteDataCollectionI*) const override { return HashClass; }
};

using IntKind = tupleColumnValueKind<KivIntDataColumnI, KivCellColumnIntClass>;
using NumKind = tupleColumnValueKind<KivNumDataColumnI, KivCellColumnNumClass>;
using ObjectKind = tupleColumnValueKind<KivAnyDataColumnI, KivCellColumnObjectClass>;

// Collection-valued columns: object columns whose values are collections, released when cleared.
class CollectionKind : public ObjectKind {
public:
  KivInt checkCells(KivTupleCollectionI*, KivDiscreteDataCollectionI* column, const KivTupleCellArrayI* cells,
                    KivInt a) const override {
    const KivTupleCell& cell = (*cells)[a];
    // The kind is tested before the object is looked at: KivCellCollection follows the pointer to
    // read its type, which an integer or number word would not survive.
    if (!cell.isAny()) throw KivWrongUsage("KivCollectionColumnI: the value is not a collection");
    void* object = cell.getObject();
    KivDiscreteDataCollectionI* collection = KivCellCollection(object);
    // A null object is accepted as an empty value and skips checkValue; only a non-null object
    // that is not a collection is refused.
    if (object && !collection) throw KivWrongUsage("KivCollectionColumnI: the value is not a collection");
    if (collection) static_cast<KivCollectionColumnI*>(column)->checkValue(collection);
    return 1;
  }
  // Every collection is checked (and referenced) row by row.
  KivInt acceptedRows(const KivDiscreteDataCollectionI*, const KivTupleCellArrayI*, KivInt, KivInt,
                      KivInt) const override {
    return 0;
  }
  void clear(KivDiscreteDataCollectionI* column) const override {
    // The release has to come first, while the column still holds the pointers to the collections;
    // clearColumn then empties it.
    static_cast<KivCollectionColumnI*>(column)->releaseValues();
    ObjectKind::clear(column);
  }
  void checkDefaultReference(KivDiscreteDataCollectionI*) const override {}
  int hashClass(const KivDiscreteDataCollectionI*) const override { return KivCellColumnCollectionClass; }
};

// Tuple-reference columns: integer columns holding the position of a tuple of the referenced set,
// written from the cells of that tuple.
class ReferenceKind : public IntKind {
  // Hands the w cells of the referenced tuple from position a (in the owner's scratch cells) to
  // `use`; when it answers false no tuple matches them. Answers w.
  template <class Use>
  static KivInt withReferencedCells(KivTupleCollectionI* owner, KivDiscreteDataCollectionI* column,
                                    const KivTupleCellArrayI* cells, KivInt a, Use use) {
    // Shared by the check, the append and the overwrite, which differ only in what they do with
    // the slice. With a = 1 and a referenced width of 2, cells 1 and 2 are copied and the next
    // column starts at cell 3.
    auto* reference = static_cast<KivTupleRefDataColumnI*>(column);
    KivInt w = reference->getReferencedWidth();
    // The scratch cells belong to the owner and are overwritten by the next reference column, so
    // `use` must not keep the slice after it returns.
    KivTupleCellArrayI* slice = owner->getCellsScratch();
    KivTupleCellArray::copySlice(*cells, slice, a, w);
    // The exception receives the whole array given by the caller, not the slice, and makes its own
    // copy of it.
    if (!use(reference, slice)) throw KivTupleCollection::UnknownReference(owner, reference->getReferencedSet(), cells);
    return w;
  }

public:
  // Only looks the tuple up; a negative position means that the referenced set has no such tuple.
  KivInt checkCells(KivTupleCollectionI* owner, KivDiscreteDataCollectionI* column, const KivTupleCellArrayI* cells,
                    KivInt a) const override {
    return withReferencedCells(owner, column, cells, a, [](KivTupleRefDataColumnI* r, KivTupleCellArrayI* slice) {
      return r->findReferencedPosition(slice) >= 0;
    });
  }
  // The slice is matched again here, and commit stores the position found; a negative answer
  // becomes the same UnknownReference as in the check.
  KivInt appendCells(KivTupleCollectionI* owner, KivDiscreteDataCollectionI* column, KivTupleCellArrayI* cells,
                     KivInt a) const override {
    return withReferencedCells(owner, column, cells, a, [](KivTupleRefDataColumnI* r, KivTupleCellArrayI* slice) {
      return r->commit(slice) >= 0;
    });
  }
  KivInt writeCells(KivTupleCollectionI* owner, KivDiscreteDataCollectionI* column, KivInt row,
                    KivTupleCellArrayI* cells, KivInt a) const override {
    return withReferencedCells(owner, column, cells, a, [row](KivTupleRefDataColumnI* r, KivTupleCellArrayI* slice) {
      return r->setLine(row, slice);
    });
  }
  // The referenced tuple is found row by row.
  KivInt acceptedRows(const KivDiscreteDataCollectionI*, const KivTupleCellArrayI*, KivInt, KivInt,
                      KivInt) const override {
    return 0;
  }
  // Switches off the test inherited from IntKind, which looks up the default value as an element
  // of the referenced collection; the integers here are positions.
  void checkDefaultReference(KivDiscreteDataCollectionI*) const override {}
  int hashClass(const KivDiscreteDataCollectionI*) const override { return KivCellColumnOtherClass; }
};

// Sub-tuple columns: nested tuple collections taking their flat width of cells.
class NestedKind : public KivTupleColumnKind {
public:
  static KivTupleCollectionI* of(KivDiscreteDataCollectionI* column) {
    return static_cast<KivTupleCollectionI*>(column);
  }
  // The nested collection reads the parent's array directly from position a, with no slice. The
  // flat width counts the cells of its inner columns: with a = 2 and a flat width of 3, the parent
  // goes on at cell 5.
  KivInt checkCells(KivTupleCollectionI*, KivDiscreteDataCollectionI* column, const KivTupleCellArrayI* cells,
                    KivInt a) const override {
    checkNested(of(column), cells, a);
    return of(column)->getFlatWidth();
  }
  KivInt appendCells(KivTupleCollectionI*, KivDiscreteDataCollectionI* column, KivTupleCellArrayI* cells,
                     KivInt a) const override {
    appendNested(of(column), cells, a);
    return of(column)->getFlatWidth();
  }
  KivInt writeCells(KivTupleCollectionI* owner, KivDiscreteDataCollectionI* column, KivInt row,
                    KivTupleCellArrayI* cells, KivInt a) const override {
    KivTupleCollectionI* nested = of(column);
    KivInt w = nested->getFlatWidth();
    // setLine takes no starting position, so the nested cells must be moved to an array of their
    // own that begins at 0. The array is new rather than the owner's scratch, and KivOwned frees
    // it even when setLine throws.
    KivOwned<KivTupleCellArrayI> slice(newCells(owner));
    KivTupleCellArray::copySlice(*cells, slice.get(), a, w);
    nested->setLine(row, slice.get());
    return w;
  }
  void clearPositionIndex(KivDiscreteDataCollectionI* column) const override { clearNestedIndexes(of(column)); }
  void dropPositionIndex(KivDiscreteDataCollectionI* column) const override { dropNestedIndexes(of(column)); }
  void enablePositionIndex(KivDiscreteDataCollectionI* column) const override { enableNestedIndexes(of(column)); }
  // Goes through removeRowStorage, the same step for the nested columns, rather than the default,
  // which accepts object columns only.
  void removeRow(KivDiscreteDataCollectionI* column, KivInt row) const override { removeNestedRow(of(column), row); }
  bool hasPositionIndex(const KivDiscreteDataCollectionI* column) const override {
    return nestedIndexesEnabled(static_cast<const KivTupleCollectionI*>(column));
  }
  // Asks the nested collection to check itself instead of looking only at the column's immutable
  // flag, as the default does.
  void checkClearable(KivDiscreteDataCollectionI* column) const override { checkNestedClearable(of(column)); }
  void clear(KivDiscreteDataCollectionI* column) const override { of(column)->clear(); }
};

// Any other collection used as a column: read as objects, refused by the commits.
class OtherKind : public KivTupleColumnKind {
public:
  // Commits are refused at the check already. Other operations keep the base class defaults, which
  // still serve a column that proves to be an object column.
  KivInt checkCells(KivTupleCollectionI*, KivDiscreteDataCollectionI*, const KivTupleCellArrayI*,
                    KivInt) const override {
    unknownCommitColumn();
  }
  KivInt appendCells(KivTupleCollectionI*, KivDiscreteDataCollectionI*, KivTupleCellArrayI*, KivInt) const override {
    unknownCommitColumn();
  }
};

// The kinds have no data members, so one constant instance of each serves the columns of all
// collections, and the column is passed to every call.
const IntKind intKind;
const NumKind numKind;
const ObjectKind objectKind;
const CollectionKind collectionKind;
const ReferenceKind referenceKind;
const NestedKind nestedKind;
const OtherKind otherKind;

// The kinds by data type; the data types not listed are other collections.
struct KindTable {
  // The entries start as null, which KivTupleColumnKind::of reads as another collection. The array
  // ends at the tuple-reference type, so a kind for a data type with a higher value needs both
  // this size and the bound in that function raised.
  const KivTupleColumnKind* kinds[KivDataTypeTupleRefDataColumn + 1] = {};
  KindTable() {
    kinds[KivDataTypeIntDataColumn] = &intKind;
    kinds[KivDataTypeNumDataColumn] = &numKind;
    kinds[KivDataTypeAnyDataColumn] = &objectKind;
    kinds[KivDataTypeTupleCollection] = &nestedKind;
    // The three collection column types share one kind, because their values are handled as
    // collections whatever the elements are.
    kinds[KivDataTypeIntCollectionColumn] = &collectionKind;
    kinds[KivDataTypeNumCollectionColumn] = &collectionKind;
    kinds[KivDataTypeAnyCollectionColumn] = &collectionKind;
    kinds[KivDataTypeTupleRefDataColumn] = &referenceKind;
  }
};

// Filled during static initialization, whose order between source files C++ leaves open, so static
// initializers elsewhere must not depend on KivTupleColumnKind::of.
const KindTable kindTable;

}  // namespace

const KivTupleColumnKind& KivTupleColumnKind::of(const KivDiscreteDataCollectionI* column) {
  std::int32_t type = column->getDataType();
  // Both bounds are tested before the table is indexed. A type outside them and a type with a null
  // entry both end at otherKind, so a kind is found for every column.
  if (type >= 0 && type <= KivDataTypeTupleRefDataColumn && kindTable.kinds[type]) return *kindTable.kinds[type];
  return otherKind;
}

// The pointer is cast from void* without adjustment, so it must have been stored as the address of
// the object's KivRtti part. The type is read through it, hence the null test first.
KivDiscreteDataCollectionI* KivCellCollection(void* object) {
  if (!object) return nullptr;
  auto* rtti = static_cast<KivRtti*>(object);
  return rtti->isType(KivDiscreteDataCollectionI::GetTypeInfo()) ? static_cast<KivDiscreteDataCollectionI*>(rtti)
                                                                 : nullptr;
}

// ---- what another collection does (the defaults) -------------------------------------------------

KivTupleCell KivTupleColumnKind::cellOfRow(KivDiscreteDataCollectionI* column, KivInt row) const {
  // Object columns are read directly, and other collections through the generic getAnyValue.
  // Nested collections use this default as well, since NestedKind does not override it.
  if (isObjectColumn(column)) return KivTupleCell::makeAny(static_cast<KivAnyDataColumnI*>(column)->getValueOfRow(row));
  return KivTupleCell::makeAny(column->getAnyValue(row));
}

bool KivTupleColumnKind::sameRows(KivDiscreteDataCollectionI* column, KivInt a, KivInt b) const {
  // Compares the words of the two cells and does not look into the objects they may point to.
  return cellOfRow(column, a).getWord() == cellOfRow(column, b).getWord();
}

KivInt KivTupleColumnKind::writeCells(KivTupleCollectionI*, KivDiscreteDataCollectionI* column, KivInt row,
                                      KivTupleCellArrayI* cells, KivInt a) const {
  // Has to precede writeCell, which casts to an object column without testing.
  if (!isObjectColumn(column)) throw KivWrongUsage("KivTupleCollectionI::setLine: unknown column type");
  writeCell(column, row, (*cells)[a]);
  return 1;
}

// Precondition: the column is an object column, or the kind overrides this method.
void KivTupleColumnKind::writeCell(KivDiscreteDataCollectionI* column, KivInt row, const KivTupleCell& cell) const {
  static_cast<KivAnyDataColumnI*>(column)->setAt(row, cell.getObject());
}

void KivTupleColumnKind::clearPositionIndex(KivDiscreteDataCollectionI* column) const {
  if (!isObjectColumn(column))
    throw KivWrongUsage("KivTupleSetI::clearSelectIndexes : Unknown type for the column in the tupleset");
  static_cast<KivAnyDataColumnI*>(column)->clearPositionIndex();
}

// Dropping is the lenient one of the index operations: a column that is not an object column is
// left alone, whereas clearing, enabling and asking for the index throw.
void KivTupleColumnKind::dropPositionIndex(KivDiscreteDataCollectionI* column) const {
  if (isObjectColumn(column)) static_cast<KivAnyDataColumnI*>(column)->dropPositionIndex();
}

void KivTupleColumnKind::enablePositionIndex(KivDiscreteDataCollectionI* column) const {
  if (!isObjectColumn(column))
    throw KivWrongUsage(
        "KivTupleCollectionI::enableSelectIndexesOnColumn : Unknown type for the column in the tupleset");
  static_cast<KivAnyDataColumnI*>(column)->makePositionIndex();
}

bool KivTupleColumnKind::hasPositionIndex(const KivDiscreteDataCollectionI* column) const {
  if (!isObjectColumn(column))
    throw KivWrongUsage("KivTupleSetI::isSelectIndexEnabled : Unknown type for the column in the tupleset");
  return static_cast<const KivAnyDataColumnI*>(column)->hasPositionIndex();
}

void KivTupleColumnKind::removeRow(KivDiscreteDataCollectionI* column, KivInt row) const {
  // The test protects the cast below, and the refusal comes before any value has moved.
  if (!isObjectColumn(column)) throw KivWrongUsage("KivTupleCollectionI::remove: unknown column type");
  static_cast<KivAnyDataColumnI*>(column)->removeAt(row);
}

// Serves all the kinds except nested collections. It changes nothing, so a caller can check
// several columns before clearing the first.
void KivTupleColumnKind::checkClearable(KivDiscreteDataCollectionI* column) const {
  if (column->isImmutable()) throw KivWrongUsage("Can not clear this column as it is referenced by a tier.");
}

void KivTupleColumnKind::clear(KivDiscreteDataCollectionI* column) const {
  // As in CollectionKind, the values are released while the column still holds them.
  if (column->isType(KivCollectionColumnI::GetTypeInfo())) static_cast<KivCollectionColumnI*>(column)->releaseValues();
  static_cast<KivAnyDataColumnI*>(column)->clearColumn();
}

int KivTupleColumnKind::hashClass(const KivDiscreteDataCollectionI* column) const {
  // Collection columns also pass isObjectColumn, so testing them second would give them the object
  // class and the wrong hash and equality functions.
  if (column->isType(KivCollectionColumnI::GetTypeInfo())) return KivCellColumnCollectionClass;
  if (isObjectColumn(column)) return KivCellColumnObjectClass;
  return KivCellColumnOtherClass;
}

// ---- the tuple collection's own steps on nested collections ----------------------------------------

void KivTupleColumnKind::checkNested(KivTupleCollectionI* nested, const KivTupleCellArrayI* cells, KivInt a) {
  // C++ friendship is not inherited: the tuple collection befriends this base class only, so the
  // derived kinds reach its internal steps through these static helpers. A new step on nested
  // collections needs a helper here too.
  nested->checkCommit(cells, a);
}
void KivTupleColumnKind::appendNested(KivTupleCollectionI* nested, KivTupleCellArrayI* cells, KivInt a) {
  nested->writeCommit(cells, a);
}
void KivTupleColumnKind::clearNestedIndexes(KivTupleCollectionI* nested) { nested->clearSelectIndexes(); }
void KivTupleColumnKind::dropNestedIndexes(KivTupleCollectionI* nested) { nested->dropSelectIndexes(); }
void KivTupleColumnKind::removeNestedRow(KivTupleCollectionI* nested, KivInt row) { nested->removeRowStorage(row); }
void KivTupleColumnKind::enableNestedIndexes(KivTupleCollectionI* nested) { nested->enableSelectIndexesOnColumn(); }
bool KivTupleColumnKind::nestedIndexesEnabled(const KivTupleCollectionI* nested) {
  return nested->isSelectIndexEnabled();
}
void KivTupleColumnKind::checkNestedClearable(KivTupleCollectionI* nested) { nested->checkClearable(); }
KivTupleCellArrayI* KivTupleColumnKind::newCells(KivTupleCollectionI* owner) { return owner->newCells(0); }
