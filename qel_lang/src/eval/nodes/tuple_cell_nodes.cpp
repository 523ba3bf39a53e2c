/*
 * Reads a named column of a tuple, as in a.b, for the evaluator: integer and float cells give a
 * range, symbol, collection and sub-tuple cells a pointer value. A cell takes one of two ways to
 * its value. When its tuple is a generator's index that has a row set, scalar and symbol cells
 * read the set's column at the current row without asking for a tuple object; otherwise the tuple
 * node must be bound and its tuple is asked by column position. Both ways resolve the column name
 * through a position cached per schema. Narrowing a bound cell checks the request against the
 * value read and aborts the evaluation on a mismatch. Collection cells are also wrapped as set
 * nodes, which borrow the collection from the cell.
 */
#include "tuple_cell_nodes.h"

#include "../eval_nodes.h"

#include <memory>

#include "kiv/adv_model_evaluator.h"
#include "kiv/array.h"
#include "kiv/data_column.h"
#include "kiv/exception.h"
#include "kiv/sorted_tuple_set.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"

KIV_RTTI_DEFINE(KivEvalIntTupleCellExprI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalNumTupleCellExprI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalAnyTupleCellExprI, KivEvalAnyExprI)
KIV_RTTI_DEFINE(KivEvalSymbolTupleCellExprI, KivEvalAnyTupleCellExprI)
KIV_RTTI_DEFINE(KivEvalIntCollectionTupleCellExprI, KivEvalAnyTupleCellExprI)
KIV_RTTI_DEFINE(KivEvalNumCollectionTupleCellExprI, KivEvalAnyTupleCellExprI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionTupleCellExprI, KivEvalAnyTupleCellExprI)

KivTupleI* KivEvalTupleOf(void* value) { return static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(value)); }

// Goes through the tuple's schema, so tuples that share a schema share the cached position.
KivInt KivEvalTupleColumn::positionIn(KivTupleI* tuple, KivExtractableI* source) {
  return positionIn(tuple->getSchema(), source);
}

// Looks the name up again only when the schema differs from the last one asked, so rows of one set
// cost a single lookup. A missing column is cached as -1 too, and throws on each call, not just on
// the first; source is used for that report alone.
KivInt KivEvalTupleColumn::findIn(KivTupleSchemaI* schema, KivExtractableI* source) {
  if (schema != schema_) {
    schema_ = schema;
    position_ = schema == nullptr ? -1 : schema->getColumnIndex(name_);
  }
  if (position_ < 0) throw KivInvalidExpression(source, KivQelObject(name_), KivQelObject(position_), 5);
  return position_;
}

// ---- the cell link ------------------------------------------------------------------------------

KivEvalTupleCellLink::KivEvalTupleCellLink(KivEvalAnyExprI* tuple, KivSymbolI* column)
    : tuple_(tuple),
      column_(column),
      rowIndex_(tuple->getTypeInfo() == KivEvalTupleIndexI::GetTypeInfo() ? static_cast<KivEvalTupleIndexI*>(tuple)
                                                                          : nullptr) {}

KivEvalTupleCellLink::~KivEvalTupleCellLink() = default;

// Used by the cells of this file only, where it is inlined into the hot row reads.
inline bool KivEvalTupleCellLink::boundRowColumn(KivExtractableI* source, KivDiscreteDataCollectionI*& column,
                                                 KivInt& row) {
  // False means that there is no row to read in place, and leaves column and row untouched; the
  // caller then goes through the tuple object.
  KivTupleCollectionI* set = rowIndex_ != nullptr ? rowIndex_->getRowSet() : nullptr;
  if (set == nullptr) return false;
  // What the row's tuple object would read: the column found in the set's schema, at the row.
  column = set->getColumn(column_.positionIn(set->getSchema(), source));
  // The generator's position is not used as a row directly: the set translates it, and the column
  // is indexed by the result.
  row = set->getRowOfIndex(rowIndex_->getRowPosition());
  return true;
}

// A cast across to another base of the node, hence dynamic_cast: it gives null for a node that is
// no cell, and for a null node.
KivEvalTupleCellLink* KivEvalAsTupleCell(KivEvalExprI* node) { return dynamic_cast<KivEvalTupleCellLink*>(node); }

// Walks inwards through nested cells: a.b.c is an index path when a is an index node, and is none
// when the innermost tuple is neither an index node nor a cell.
bool KivEvalTupleCellLink::isIndexPath() const {
  if (tuple_->isIndexNode()) return true;
  KivEvalTupleCellLink* inner = KivEvalAsTupleCell(tuple_);
  return inner != nullptr && inner->isIndexPath();
}

// For a.b.c this is the node of a: each cell hands the question to its tuple until that is no
// cell.
KivEvalAnyExprI* KivEvalTupleCellLink::getRootNode() const {
  KivEvalTupleCellLink* inner = KivEvalAsTupleCell(tuple_);
  return inner != nullptr ? inner->getRootNode() : tuple_;
}

// Fills path with the column positions from the root outwards and returns the schema of the column
// reached, or null when it is no tuple column. The recursion reaches the root first, where the
// path gets its size, and the entries are written on the way back. For a.b.c asked at depth 0, the
// link of b runs at depth 1 and sizes the path to 2; b then writes entry 2-1-1 = 0 and c entry
// 2-0-1 = 1.
KivTupleSchemaI* KivEvalTupleCellLink::makeTuplePath(KivInt depth, KivTupleSchemaI* rootSchema,
                                                     std::vector<KivInt>& path) const {
  KivTupleSchemaI* schema = rootSchema;
  if (KivEvalTupleCellLink* inner = KivEvalAsTupleCell(tuple_))
    schema = inner->makeTuplePath(depth + 1, rootSchema, path);
  else
    path.assign(static_cast<std::size_t>(depth + 1), -1);
  const KivInt entry = static_cast<KivInt>(path.size()) - depth - 1;
  if (entry < 0 || entry >= static_cast<KivInt>(path.size()))
    throw KivWrongUsage("ASSERT FAILED: Index out of bounds.");
  // Once a column is missing or holds no tuple, the schema is null for the links further out, so
  // their entries become -1 instead of failing.
  const KivInt position = schema != nullptr ? schema->getColumnIndex(getColumnName()) : -1;
  path[static_cast<std::size_t>(entry)] = position;
  return position >= 0 && schema->isTupleColumn(position) ? schema->getSubSchema(position) : nullptr;
}

// ---- integer and float cells --------------------------------------------------------------------

template <class Value>
KivEvalScalarTupleCell<Value>::KivEvalScalarTupleCell(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                      KivEvalAnyExprI* tuple, KivSymbolI* column)
    : KivEvalRangeNode<Value>(evaluator, source), KivEvalTupleCellLink(tuple, column) {
  // Registers the cell with the tuple node that its value is derived from.
  tuple_->addDependent(this);
}

// Refreshes what rowValue keeps between rows. The column is resolved before any field is assigned,
// so a missing column throws with the former set, serial and column still consistent with each
// other.
template <class Value>
void KivEvalScalarTupleCell<Value>::findRowColumn(KivTupleCollectionI* set) {
  KivDiscreteDataCollectionI* column = set->getColumn(column_.positionIn(set->getSchema(), this->source_));
  // Stays null for a column of another kind than Value; rowValue then asks the column itself for
  // each row.
  const KivArrayI* values = nullptr;
  if constexpr (std::is_same_v<Value, KivInt>) {
    if (column->isIntDataColumn()) values = static_cast<KivIntDataColumnI*>(column)->getValues().getImpl();
  } else {
    if (column->isNumDataColumn()) values = static_cast<KivNumDataColumnI*>(column)->getValues().getImpl();
  }
  rowSet_ = set;
  // Kept beside the pointer because rowValue reuses the column only while set, serial and schema
  // all match; leaving one out would let a changed set be read through the old array.
  rowSetSerial_ = set->getSerial();
  rowSchema_ = set->getSchema();
  rowColumn_ = column;
  rowValues_ = values;
  // Null for a sorted set even when rowValues_ is not, so a null here does not tell that the
  // column is of another kind.
  keptValues_ = set->isType(KivSortedTupleSetI::GetTypeInfo()) ? nullptr : values;
}

// Needs a row index with a row set and throws KivWrongUsage otherwise; cellValue tests both before
// it calls.
template <class Value>
Value KivEvalScalarTupleCell<Value>::rowValue() {
  KivTupleCollectionI* set = rowIndex_ != nullptr ? rowIndex_->getRowSet() : nullptr;
  if (set == nullptr) throw KivWrongUsage("ASSERT FAILED: tuple cell without a row");
  // What the row's tuple object would read: the column found in the set's schema, at the row.
  if (set != rowSet_ || set->getSerial() != rowSetSerial_ || set->getSchema() != rowSchema_) findRowColumn(set);
  // Read anew at each call, as the generator moves on while the column stays the same.
  const KivInt row = set->getRowOfIndex(rowIndex_->getRowPosition());
  // A column of this kind's values is read in place (a row outside it is reported by the column).
  if (rowValues_ != nullptr && row >= 0 && row < rowValues_->getSize()) return rowValues_->template get<Value>(row);
  // Reached for a column of another kind as well as for a row outside the array.
  if constexpr (std::is_same_v<Value, KivInt>)
    return rowColumn_->getIntValue(row);
  else
    return rowColumn_->getNumValue(row);
}

// Gives the value and true, or false with value left untouched while the tuple is unbound. The row
// way comes first since it needs no tuple object.
template <class Value>
bool KivEvalScalarTupleCell<Value>::cellValue(Value& value) {
  if (rowIndex_ != nullptr && rowIndex_->getRowSet() != nullptr) {
    value = rowValue();
    return true;
  }
  if (!tuple_->isBound()) return false;
  // KivEvalTupleOf goes from void* through KivRttiEnvObjectI* to the tuple; a direct cast would
  // skip the pointer adjustment that a base at another offset needs.
  KivTupleI* tuple = KivEvalTupleOf(tuple_->getValue());
  KivInt position = column_.positionIn(tuple, this->source_);
  if constexpr (std::is_same_v<Value, KivInt>)
    value = tuple->getIntValue(position);
  else
    value = tuple->getNumValue(position);
  return true;
}

// A cell that reads 7 has the range [7, 7]; one without a tuple has the full range, from -Full to
// Full.
template <class Value>
void KivEvalScalarTupleCell<Value>::computeRange() {
  Value v;
  if (cellValue(v))
    this->store(v, v);
  else
    this->store(-KivEvalRangeTraits<Value>::Full, KivEvalRangeTraits<Value>::Full);
}

// While the cell has no value the narrowing is just stored. With a value v it can only confirm it:
// for v = 5, the request [1, 9] leaves [5, 5], and [6, 9] aborts the evaluation.
template <class Value>
void KivEvalScalarTupleCell<Value>::setRangeInternal(Value lo, Value hi) {
  Value v;
  if (!cellValue(v)) {
    this->store(lo, hi);
    return;
  }
  // Written as a negated conjunction so that a NaN in a float cell or bound, for which each
  // comparison is false, aborts as well.
  if (!(lo <= v && v <= hi)) this->evaluator_->abortEvaluation();
  this->store(v, v);
}

// The visitor meets the cell before the tuple it reads.
template <class Value>
void KivEvalScalarTupleCell<Value>::accept(KivEvalExprVisitor* visitor) {
  visitor->visitIndex(this);
  visitor->visitChild(this, tuple_);
}

// The member templates are defined in this source file, so other sources link against these
// instantiations; a further value type needs its own line.
template class KivEvalScalarTupleCell<KivInt>;
template class KivEvalScalarTupleCell<KivNum>;

// ---- integer subscripts -------------------------------------------------------------------------

KivEvalIntSubscript::KivEvalIntSubscript(KivEvalIntExprI* node) : node_(node) {
  // A null node keeps the default kind.
  if (node == nullptr) return;
  // Compares the exact type, so a class derived from the generator's index is not taken for one
  // and keeps the default kind.
  if (node->getTypeInfo() == KivEvalIntIndexI::GetTypeInfo()) {
    kind_ = Kind::GeneratorIndex;
  } else if (node->getTypeInfo() == KivEvalIntTupleCellExprI::GetTypeInfo()) {
    // A cell is a row field only when its tuple is itself a generator's index. For a.b.c the tuple
    // of c is another cell, so the row index is null and the kind stays the default; rowValue
    // would throw for it.
    rowIndex_ = static_cast<KivEvalIntTupleCellExprI*>(node)->getRowIndex();
    if (rowIndex_ != nullptr) kind_ = Kind::RowField;
  }
}

// Only for kind RowField: the cast is unchecked and relies on the type test in the constructor.
KivInt KivEvalIntSubscript::rowFieldValue() const { return static_cast<KivEvalIntTupleCellExprI*>(node_)->rowValue(); }

// ---- symbol and collection cells ----------------------------------------------------------------

template <KivEvalCellKind Kind>
KivEvalAnyTupleCell<Kind>::KivEvalAnyTupleCell(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                               KivEvalAnyExprI* tuple, KivSymbolI* column)
    : KivEvalAnyTupleCellExprI(evaluator, source), KivEvalTupleCellLink(tuple, column) {
  tuple_->addDependent(this);
}

// Null while the tuple is unbound. The pointer is returned as void*, so each reader has to cast it
// back to the type that belongs to Kind.
template <KivEvalCellKind Kind>
void* KivEvalAnyTupleCell<Kind>::cellValue() {
  // Only symbols are read straight from the row's column; the collection kinds always go through
  // the tuple object.
  if constexpr (Kind == KivEvalCellKind::Symbol) {
    KivDiscreteDataCollectionI* column = nullptr;
    KivInt row = 0;
    if (boundRowColumn(this->source_, column, row)) return column->getAnyValue(row);
  }
  if (!tuple_->isBound()) return nullptr;
  KivTupleI* tuple = KivEvalTupleOf(tuple_->getValue());
  KivInt position = column_.positionIn(tuple, this->source_);
  if constexpr (Kind == KivEvalCellKind::Symbol)
    return tuple->getSymbolValue(position).getImpl();
  else if constexpr (Kind == KivEvalCellKind::IntCollection)
    return tuple->getIntCollectionValue(position);
  else if constexpr (Kind == KivEvalCellKind::NumCollection)
    return tuple->getNumCollectionValue(position);
  else
    return tuple->getAnyCollectionValue(position);
}

// An unbound tuple sets the value to null, which replaces the one of an earlier binding.
template <KivEvalCellKind Kind>
void KivEvalAnyTupleCell<Kind>::computeValue() {
  value_ = cellValue();
}

template <KivEvalCellKind Kind>
void KivEvalAnyTupleCell<Kind>::setValueInternal(void* value) {
  // Unlike a scalar cell, which stores the narrowing, an unbound cell here drops the requested
  // value.
  if (!tuple_->isBound()) return;
  value_ = cellValue();
  // Compares addresses: an equal collection held in another object counts as a mismatch.
  if (value_ != value) evaluator_->abortEvaluation();
}

// A collection cell is bound as soon as its tuple is; the collection itself is not read to answer
// this.
template <KivEvalCellKind Kind>
bool KivEvalAnyTupleCell<Kind>::isCollectionBound() {
  if constexpr (Kind == KivEvalCellKind::Symbol)
    return KivEvalAnyExprI::isCollectionBound();
  else
    return tuple_->isBound();
}

// Only the cell kind that matches casts its own value; for the others the base class answers. The
// same holds for the two getters below.
template <KivEvalCellKind Kind>
KivIntCollectionI* KivEvalAnyTupleCell<Kind>::getSubstitutionAsIntCollection() {
  if constexpr (Kind != KivEvalCellKind::IntCollection) return KivEvalAnyExprI::getSubstitutionAsIntCollection();
  return static_cast<KivIntCollectionI*>(getValue());
}

template <KivEvalCellKind Kind>
KivNumCollectionI* KivEvalAnyTupleCell<Kind>::getSubstitutionAsNumCollection() {
  if constexpr (Kind != KivEvalCellKind::NumCollection) return KivEvalAnyExprI::getSubstitutionAsNumCollection();
  return static_cast<KivNumCollectionI*>(getValue());
}

template <KivEvalCellKind Kind>
KivAnyCollectionI* KivEvalAnyTupleCell<Kind>::getSubstitutionAsAnyCollection() {
  if constexpr (Kind != KivEvalCellKind::SymbolCollection) return KivEvalAnyExprI::getSubstitutionAsAnyCollection();
  return static_cast<KivAnyCollectionI*>(getValue());
}

template <KivEvalCellKind Kind>
void KivEvalAnyTupleCell<Kind>::accept(KivEvalExprVisitor* visitor) {
  visitor->visitIndex(this);
  visitor->visitChild(this, tuple_);
}

// One instantiation for each kind that cellValue distinguishes.
template class KivEvalAnyTupleCell<KivEvalCellKind::Symbol>;
template class KivEvalAnyTupleCell<KivEvalCellKind::IntCollection>;
template class KivEvalAnyTupleCell<KivEvalCellKind::NumCollection>;
template class KivEvalAnyTupleCell<KivEvalCellKind::SymbolCollection>;

// ---- collection cells as set nodes ---------------------------------------------------------------

KIV_RTTI_DEFINE(KivEvalIntCellCollectionI, KivEvalIntCollectionExprI)
KIV_RTTI_DEFINE(KivEvalNumCellCollectionI, KivEvalFloatCollectionExprI)
KIV_RTTI_DEFINE(KivEvalSymbolCellCollectionI, KivEvalSymbolCollectionExprI)

template <class Root, class Collection, class Cell>
KivEvalCellCollection<Root, Collection, Cell>::KivEvalCellCollection(KivAdvModelEvaluatorI* evaluator, Cell* cell)
    : Root(evaluator, cell->getSource()), cell_(cell) {
  // The view depends on the cell, which in turn depends on its tuple, so the three form one chain.
  cell_->addDependent(this);
}

template <class Root, class Collection, class Cell>
void KivEvalCellCollection<Root, Collection, Cell>::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  visitor->visitChild(this, cell_);
}

// Borrows the cell's collection without copying it, and leaves current_ as it is while the cell is
// unbound. The cast starts from void*, so Collection must be the very type that the cell's
// cellValue returned; the instantiations below pair them.
template <class Root, class Collection, class Cell>
void KivEvalCellCollection<Root, Collection, Cell>::computeCollection() {
  if (cell_->isCollectionBound()) this->current_ = static_cast<Collection*>(cell_->getValue());
}

template class KivEvalCellCollection<KivEvalIntCollectionExprI, KivIntCollectionI, KivEvalIntCollectionTupleCellExprI>;
template class KivEvalCellCollection<KivEvalFloatCollectionExprI, KivNumCollectionI,
                                     KivEvalNumCollectionTupleCellExprI>;
template class KivEvalCellCollection<KivEvalSymbolCollectionExprI, KivAnyCollectionI,
                                     KivEvalSymbolCollectionTupleCellExprI>;

namespace {

// The cell class and the view class of each set root.
template <class Set>
struct KivEvalCellSetOf;
// The general template has no body, so KivEvalCellAsSet compiles only for the set roots
// specialized here.
template <>
struct KivEvalCellSetOf<KivEvalIntCollectionExprI> {
  using Cell = KivEvalIntCollectionTupleCellExprI;
  using View = KivEvalIntCellCollectionI;
};
template <>
struct KivEvalCellSetOf<KivEvalFloatCollectionExprI> {
  using Cell = KivEvalNumCollectionTupleCellExprI;
  using View = KivEvalNumCellCollectionI;
};
template <>
struct KivEvalCellSetOf<KivEvalSymbolCollectionExprI> {
  using Cell = KivEvalSymbolCollectionTupleCellExprI;
  using View = KivEvalSymbolCellCollectionI;
};

}  // namespace

// Lets a collection cell stand where a set node is expected. Null for a null node or one that is
// no cell of the matching kind: an integer collection cell asked for as a float set gives null,
// not a conversion.
template <class Set>
Set* KivEvalCellAsSet(KivAdvModelEvaluatorI* evaluator, KivEvalExprI* node) {
  using Of = KivEvalCellSetOf<Set>;
  if (node == nullptr || !node->isType(Of::Cell::GetTypeInfo())) return nullptr;
  // The type test above is what makes this downcast valid.
  return evaluator->makeNode<typename Of::View>(evaluator, static_cast<typename Of::Cell*>(node));
}

template KivEvalIntCollectionExprI* KivEvalCellAsSet<KivEvalIntCollectionExprI>(KivAdvModelEvaluatorI*, KivEvalExprI*);
template KivEvalFloatCollectionExprI* KivEvalCellAsSet<KivEvalFloatCollectionExprI>(KivAdvModelEvaluatorI*,
                                                                                    KivEvalExprI*);
template KivEvalSymbolCollectionExprI* KivEvalCellAsSet<KivEvalSymbolCollectionExprI>(KivAdvModelEvaluatorI*,
                                                                                      KivEvalExprI*);

// ---- sub-tuple cells ----------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivEvalTupleTupleCellExprI, KivEvalTupleExprI)

KivEvalTupleTupleCellExprI::KivEvalTupleTupleCellExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                       KivEvalAnyExprI* tuple, KivSymbolI* column)
    : KivEvalTupleExprI(evaluator, source), KivEvalTupleCellLink(tuple, column) {
  tuple_->addDependent(this);
}

// The temporary tuple only supplies the collection and index that identify the row, and is freed
// on return. computeValue stores the makeTupleValue result as the node's value; the callers that
// pass true compare the buffer value or hand it to setValue.
void* KivEvalTupleTupleCellExprI::subTuple(KivTupleI* tuple, KivInt position, bool buffer) {
  // The tuple's own sub-tuple (a reference column names a row of the referenced set).
  std::unique_ptr<KivTupleI> sub(tuple->makeTupleValue(position));
  return buffer ? makeBufferValue(sub->getCollection(), sub->getIndex())
                : makeTupleValue(sub->getCollection(), sub->getIndex());
}

void KivEvalTupleTupleCellExprI::computeValue() {
  // Cleared first, so that an unbound tuple, or a missing column that throws, leaves null and not
  // the previous sub-tuple.
  value_ = nullptr;
  if (!tuple_->isBound()) return;
  KivTupleI* tuple = KivEvalTupleOf(tuple_->getValue());
  value_ = subTuple(tuple, column_.positionIn(tuple, source_), false);
}

// The sub-tuple is built anew here, so it is compared by KivEvalSameTuple and not by address as in
// the other cells. value_ is not assigned, and an unbound tuple ignores the request.
void KivEvalTupleTupleCellExprI::setValueInternal(void* value) {
  if (!tuple_->isBound()) return;
  KivTupleI* tuple = KivEvalTupleOf(tuple_->getValue());
  if (!KivEvalSameTuple(subTuple(tuple, column_.positionIn(tuple, source_), true), value))
    evaluator_->abortEvaluation();
}

// Takes the sub-tuple from the given holder at the given position: neither the cell's own tuple
// node nor its column name is consulted, so the caller must pass a position that is valid in the
// holder's schema.
void KivEvalTupleTupleCellExprI::substituteTo(KivTupleI* holder, KivInt position) {
  setValue(subTuple(holder, position, true));
}

void KivEvalTupleTupleCellExprI::accept(KivEvalExprVisitor* visitor) {
  visitor->visitIndex(this);
  visitor->visitChild(this, tuple_);
}
