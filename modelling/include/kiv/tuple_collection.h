// Tuple collections and tuple sets: containers of tuples over one schema, stored column by column
// (one storage column per top-level schema column; a sub-tuple column is a nested collection whose
// rows run parallel to the parent's). Rows are numbered from 0 in insertion order. A tuple set
// holds each key once and keeps a key index from key cells to rows; a plain collection may hold
// equal tuples and keeps a lookup index from whole cells to the rows holding them. Tuples enter and
// leave as cell arrays (kiv/tuple_cell.h): full layout (one cell per flat column) or key layout
// (one cell per flat key index).
//
// A collection reuses a handful of scratch cell arrays between calls: a result handed out in one of
// them is valid until the collection's next operation. Concurrent use of one collection is unsafe.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kiv/any_array.h"
#include "kiv/any_fixed_array.h"
#include "kiv/array_handles.h"
#include "kiv/data_collection.h"
#include "kiv/int_fixed_array.h"
#include "kiv/owned.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_cell_hash.h"
#include "kiv/tuple_collection_errors.h"
#include "kiv/tuple_schema.h"

class KivAbstractTupleChangeListenerI;
class KivMemoryManagerObjectI;
class KivRequestKeyPool;
class KivRequestSignatureI;
class KivTuplePath;
class KivTupleRequestI;
class KivVBHash;
class KivTupleCollectionChangeNotifierI;
class KivTuplePathBufferI;
class KivQelObject;
class KivTuple;
class KivTupleBuffer;
class KivTupleBufferI;
class KivTupleI;
class KivTuplePatternI;
class KivTupleSetChangeListenerI;
class KivTupleSetI;
class KivTupleRefDataColumnI;

class KivTupleCollectionI : public KivAnyCollectionI {
  KIV_RTTI_DECLARE(KivTupleCollectionI)
  // The column kinds run the collection's own steps on nested collections.
  friend class KivTupleColumnKind;

public:
  // A collection of `size` default rows over the schema (the schema's collection tables are built
  // when missing; the schema is referenced through the end-collection callback when there is one).
  KivTupleCollectionI(KivEnvI* env, KivTupleSchemaI* schema, KivInt size = 0);
  // A copy of other in env: its storage columns copied, the schema imported when the environments
  // differ; the name is not copied.
  KivTupleCollectionI(KivEnvI* env, KivTupleCollectionI* other);
  ~KivTupleCollectionI() override;

  // ---- data collection operations -------------------------------------------------------------
  KivTupleCollectionI* makeQelClone(KivEnvI* env) override;
  // Every 500th registration: the registered tuple buffers release their path buffers.
  void endContents() override;
  KivTupleCollectionI* makeClone() override;
  KivTupleCollectionI* makeCopy(KivEnvI* env) override;
  std::int32_t getDataType() const override;
  bool isTupleCollection() const override;
  // The tuples as a table: one cell printout per position.
  void display(std::ostream& os) const override;
  KivInt getSize() const final { return size_; }
  KivObjectBase getValueAt(KivInt position) const override;
  // KivNotImplemented "KivTupleCollectionI::iter: NOT IMPLEMENTED".
  KivDataIterator* iterator(KivGenAlloc* allocator) override;
  using KivAnyCollectionI::getIndex;
  // The tagged value's object, looked up by the KivAny form.
  KivInt getIndex(KivObjectBase value) const override;
  // KivNotImplemented "KivTupleCollectionI::getIndex is not implemented".
  KivInt getIndex(KivAny value) const override;
  bool isArrayLike() const override;
  // KivNotImplemented "KivTupleCollectionI::getArray is not implemented" (and contains, getValue).
  KivAnyArray getArray() const override;
  bool contains(KivAny value) const override;
  KivAny getValue(KivInt position) const override;

  // ---- virtual operations of tuple collections ----------------------------------------------------
  // Whether rows of this collection refer to tuples of other sets, through a reference column of its
  // own or of a collection nested in it: its flat columns are then not all read at the row.
  bool hasReferenceColumns() const { return hasReferenceColumns_ != 0; }
  // Brings rowTuples up to date (one cell array per row: the key of its index entry).
  virtual void buildRowTuples();
  // The change notifier (a tuple set makes one on first request).
  virtual KivTupleCollectionChangeNotifierI* getChangeNotifier();
  // 0 here; a tuple set: 1 when some cell is not part of the key.
  virtual KivBool hasKeys() const;
  // Writes a tuple object's values back (plain collection: into its row; tuple set: add or write).
  virtual KivInt commitTuple(KivTupleI* tuple);
  // Appends a tuple given as cells (a tuple set adds it with the key check on); returns its row.
  virtual KivInt addCells(KivTupleCellArrayI* cells);
  // 1 when the rows are equal (a tuple set: only when a == b).
  virtual bool rowsEqual(KivInt a, KivInt b);
  // Rows and positions: the identity here.
  virtual KivInt rowToPosition(KivInt row) const;
  virtual KivInt positionToRow(KivInt position) const;
  KivInt getRowOfIndex(KivInt position) const { return positionToRow(position); }
  KivInt getIndexOfRow(KivInt row) const { return rowToPosition(row); }
  // Clears every storage column and the select indexes; the size becomes 0. Immutable error when
  // the collection is referenced.
  virtual void clear();
  // Drops the lookup index (a tuple set empties its key index); returns this collection.
  virtual KivTupleCollectionI* dropIndexes();

  // ---- schema and storage ---------------------------------------------------------------------------
  // A number that no other collection made by the process has: a collection made later at the same
  // address has another one.
  std::uint64_t getSerial() const { return serial_; }
  KivTupleSchemaI* getSchema() const { return schema_; }
  // Replaces the schema pointer and nothing else.
  void setSchema(KivTupleSchemaI* schema) { schema_ = schema; }
  // Creates the storage columns (once): "TupleSet has already been initialized" otherwise.
  void init(KivEnvI* env, KivTupleSchemaI* schema, KivInt size);
  // Sets the row count, in nested collections too.
  void setSize(KivInt size);
  KivInt getColumnCount() const { return columns_.getSize(); }
  // Storage column i.
  KivDiscreteDataCollectionI* getColumn(KivInt i) const {
    if (i < 0 || i >= columns_.getSize()) [[unlikely]]
      columnOutOfBounds(i);
    return static_cast<KivDiscreteDataCollectionI*>(columns_[i]);
  }
  // Stores the flag word on the storage of every key column of the schema (nothing when the
  // schema has no key list).
  void setKeyColumnsFlag(KivInt flag);
  // The leaf storage columns in full-layout order.
  KivAnyFixedArrayI* getFlatDataColumns() const { return flatDataColumns_; }
  KivDiscreteDataCollectionI* getFlatDataColumn(KivInt f) const;
  // Number of cells of the full layout.
  KivInt getFlatWidth() const;
  // Number of cells of the key layout.
  KivInt getKeyWidth() const { return schema_->getFlatKeySize(); }
  // A new array of the leaf storage columns (owned by the caller).
  KivAnyFixedArrayI* buildFlatDataColumns() const;
  void buildReferenceTables();
  KivIntFixedArrayI* getCellToReferenceColumn() const { return cellToReferenceColumn_; }
  KivIntFixedArrayI* getStoredCellPositions() const { return storedCellPositions_; }
  // The row, in the collection owning the flat column f, that holds the value of row r; -1 beyond a
  // reference column.
  KivInt resolveRow(KivInt f, KivInt r) const;
  KivInt getFlatRow(KivInt f, KivInt r) const { return resolveRow(f, r); }
  // The collection behind a sub-tuple or reference column: "can not get negative column of
  // tupleSet" for -1, "Bad Column type : Not TupleColumn." for another column.
  KivTupleCollectionI* getTupleColumn(KivInt i) const;
  KivTupleCollectionI* getTupleColumnAtPath(KivInt n, const KivInt* positions) const;
  // A new cell array of the default values (owned by the caller); "KivTupleCollectionI::
  // makeDefaultValue has reference" with reference columns.
  KivTupleCellArrayI* makeDefaultValue() const;
  KivInt getCellPosition(const KivTupleCellArrayI* cells, KivInt column) const;
  KivIntArray getFlatPath(KivInt f) const { return schema_->getFlatPath(f); }
  KivTupleCellArrayI* getSchemaScratchCells() const { return schema_->getScratchCells(); }
  // Declares reference columns: each column index of `columns` refers to the collection at the same
  // place of `referenced` (a tuple set turns a sub-tuple column into a reference column, another
  // collection becomes the referenced collection of a data column). A nested collection that gets
  // reference columns has the collections it is nested in rebuild their flat views.
  void setTupleReferences(const KivIntArray& columns, const KivArray& referenced);
  // After a bulk fill: every reference column's rows that still hold the default position must
  // name a tuple of the referenced set, and every data column's values must belong to its
  // referenced collection (the column's UnknownReference, or KivTupleCollection::UnknownReference).
  void checkReferences();
  KivBool hasNestedReferences() const { return hasNestedReferences_; }

  // ---- rows as cells ------------------------------------------------------------------------------
  // Appends the cells of a row (references followed) to the array.
  void appendRowCells(KivTupleCellArrayI* cells, KivInt row) const;
  // A new array holding the cells of the row (owned by the caller).
  KivTupleCellArrayI* getTupleCells(KivInt row) const;
  // The cells of the row in currentCells, which replaces the previous content.
  KivTupleCellArrayI* getTupleCellsCached(KivInt row);
  KivTupleCellArrayI* getCurrentCells() const { return currentCells_; }
  // currentCells sized to the flat width (made when absent).
  KivTupleCellArrayI* getSizedCurrentCells();

  // The row's W cells (references followed) into the target from the offset on.
  void copyCellsTo(KivTupleCellArrayI* target, KivInt row, KivInt offset);
  // The row's key cells into the target from the offset on.
  void copyKeyCellsTo(KivTupleCellArrayI* target, KivInt row, KivInt offset);
  // One path per flat column set to the row's value; KivWrongUsage "ASSERT FAILED:
  // KivTuplePathBuffer: Using empty handle" for a null buffer.
  void fillPathBuffer(KivTuplePathBufferI* buffer, KivInt row);
  // The cell of flat column f at the row (references followed).
  KivTupleCell flatCellOfRow(KivInt f, KivInt row) const;

  // ---- adding ---------------------------------------------------------------------------------
  // Writes the cells from offset on into the storage columns, one value each (every column is
  // checked first, so a refusal writes nothing); the size is not changed.
  void commit(KivTupleCellArrayI* cells, KivInt offset);
  // Replaces, in ordered collection columns, the collections whose order differs from the column's.
  void prepareCollectionCells(KivTupleCellArrayI* cells);
  // Overwrites the row with the cells.
  void setLine(KivInt row, KivTupleCellArrayI* cells);

  // ---- adapting and normalizing --------------------------------------------------------------------
  // Makes cells built for sourceSchema (null: unknown) fit this collection's schema: numbers in int
  // positions truncated, integers in float positions converted, symbols re-interned here.
  void adaptCells(KivTupleCellArrayI* cells, const KivTupleSchemaI* sourceSchema = nullptr) const;
  static void adaptCells(KivTupleCellArrayI* cells, const KivTupleCollectionI* collection,
                         const KivTupleSchemaI* sourceSchema);
  // Re-interns the symbols of a full or key cell array in env.
  void adaptSymbolCells(KivTupleCellArrayI* cells, KivEnvI* env) const;
  // adaptSymbolCells on rows first .. first + count - 1 of full rows laid one after another.
  void adaptSymbolRows(KivTupleCellArrayI* rows, KivInt first, KivInt count, KivEnvI* env) const;
  KivTupleCellArrayI* normalizeCells(KivTupleCellArrayI* cells);
  KivTupleCellArrayI* normalizeProbe(KivTupleCellArrayI* cells);
  void releaseNormalizedCells(KivTupleCellArrayI* cells);
  KivTupleCellArrayI* getNormalizedCells() const { return normalizedCells_; }
  KivTupleCellArrayI* getCellsScratch();
  // keyCellsScratch sized to the flat key count (made when absent).
  KivTupleCellArrayI* getSizedKeyCellsScratch();
  KivTupleCellArrayI* getKeyCellsOf(KivTupleCellArrayI* cells);
  // New arrays owned by the caller (the environment's allocator when none is given). makeKeyCellsOf
  // takes full cells, key cells (copied) or, with reference columns of its own, cells giving them by
  // the keys of the tuples they refer to.
  KivTupleCellArrayI* makeKeyCellsOf(const KivTupleCellArrayI* cells, KivGenAlloc* allocator = nullptr) const;
  KivTupleCellArrayI* makeKeyCells(KivInt row, KivGenAlloc* allocator = nullptr) const;
  // Writes the key cells of the row into cells (sized to the key width).
  void writeKeyCells(KivInt row, KivTupleCellArrayI* cells) const;
  // Cells from a path buffer: pathCellsScratch (sized to the buffer), currentCells (adapted), a new
  // array (adapted, owned by the caller).
  KivTupleCellArrayI* getPathCells(KivTuplePathBufferI* buffer);
  KivTupleCellArrayI* getCellsOfPathBuffer(KivTuplePathBufferI* buffer);
  KivTupleCellArrayI* makeCellsOfPathBuffer(KivTuplePathBufferI* buffer);

  // ---- removing -------------------------------------------------------------------------------------
  // Removes the tuple (every row holding it in a plain collection); nothing when absent.
  virtual void removeCells(KivTupleCellArrayI* cells);
  // Removes the tuple at the row; KivIndexOutOfBoundsException outside the rows. The plain form
  // refuses tuple sets ("KivTupleCollectionI::remove called on TupleSet").
  virtual void removeRow(KivInt row);
  // Removes the row from every storage column (later rows move down) and counts one row less.
  void removeRowStorage(KivInt row);

  // ---- finding -------------------------------------------------------------------------------------
  // The row of the tuple given by full or key cells, -1 when absent.
  KivInt find(KivTupleCellArrayI* cells);
  // find's answer, read from row `guess` without the key index when a set (no reference columns)
  // holds the key cells there: a caller that walks a set in a regular order guesses each row from
  // the last ones.
  KivInt findNear(KivTupleCellArrayI* cells, KivInt guess);
  // The position of a tuple object's tuple here, -1 when absent.
  KivInt getIndexOfTuple(KivTupleI* tuple);
  // The position of a handle's tuple here, -1 when absent (or the handle empty).
  KivInt getIndexOfTuple(const KivTuple& tuple);
  // A new tuple object over the row of the buffer's tuple, or null; refused with reference columns.
  KivTupleI* findTuple(KivTuplePathBufferI* buffer);
  // The same through a tuple buffer's path buffer, or through a handle: its tuple buffer, or the
  // tuple it designates (KivEmptyHandleException "Using empty KivTuple handle" for an empty one).
  KivTupleI* findTuple(KivTupleBufferI* buffer);
  KivTupleI* findTuple(const KivTuple& tuple);
  // 1 when the buffer's (or the handle's) tuple is here; refused with reference columns.
  KivBool isIn(KivTuplePathBufferI* buffer);
  KivBool isIn(const KivTuple& tuple);
  // A new tuple object bound to this collection at the position.
  KivTupleI* makeTuple(KivInt position);
  // The row of the tuple a pattern designates, -1 when absent: a constant pattern through its
  // cells, any other through the tuple the default evaluator gives for it.
  KivInt getIndexOfTupleExpr(KivTuplePatternI* pattern);
  // The position a tagged value used as a slot index designates; KivWrongUsage "not Implemented"
  // on a plain collection.
  virtual KivInt getSlotIndex(const KivQelObject& value);

  // ---- patterns and columns as sets -------------------------------------------------------------
  // The pattern as cells of this collection, in currentCells (valid until the next read of a row);
  // expression components are evaluated by the default evaluator. Refused with reference columns.
  KivTupleCellArrayI* getOrMakeSharedTupleCells(KivTuplePatternI* pattern);
  // Adds the pattern's cells (a tuple set refuses).
  virtual KivInt commitPattern(KivTuplePatternI* pattern);
  // A new set (owned by the caller) of the values of top-level column a: integer, float or symbol
  // set, or a tuple set for a sub-tuple or reference column; refused for a collection column.
  KivDiscreteDataCollectionI* getColumnAsSet(KivInt a);

  // ---- access and navigation ------------------------------------------------------------------------
  // The column of that name, -1 when the environment has no such symbol (none is made).
  KivInt getColumnIndex(const char* name) const;
  KivInt getFlatIndexOfPath(const KivIntArray& path) const;
  // ownsValues of every collection column (collections shared with another set are not released).
  void setCollectionColumnsOwnValues(KivBool owns);
  // Locks (on) or unlocks the collection and its flat columns; KivWrongUsage "ASSERT FAILED: lock
  // cannot be negative" below 0.
  void setReferencedBy(KivDataCollectionI* by) override;
  // A new empty cell array from the memory manager.
  KivTupleCellArrayI* makeEmptyCells(KivGenAlloc* allocator) const;

  // ---- select indexes ------------------------------------------------------------------------------
  // Gives every storage column a position index (nested collections: theirs).
  void enableSelectIndexesOnColumn();
  // Whether the first storage column has a position index (1 without columns).
  bool isSelectIndexEnabled() const;

  // ---- indexes -------------------------------------------------------------------------------------
  void buildLookupIndex();
  void indexRows();
  void dropLookupIndex();
  KivTupleCells2ArrayIndexHash* getLookupIndex() const { return lookupIndex_; }
  // rowTuples entry of a row (built by buildRowTuples).
  KivTupleCellArrayI* getRowTuple(KivInt row) const;
  KivInt getRowTupleCount() const { return rowTuples_.isEmpty() ? 0 : rowTuples_.getSize(); }
  bool hasRowTuples() const { return !rowTuples_.isEmpty(); }

  // Makes the change listener of a tuple set (target) for this collection, stores it as the own
  // listener and registers it at this collection's notifier (made when missing); nested
  // collections get theirs too, with the same target.
  void attachOwnListener(KivTupleSetI* target);

  // ---- registered tuple objects ----------------------------------------------------------------------
  void registerTuple(KivTupleI* tuple);
  void unregisterTuple(KivTupleI* tuple);
  KivInt getRegisteredTupleCount() const { return dependents_.isEmpty() ? 0 : dependents_.getSize(); }

protected:
  // Construction without storage (the set's copy fills its rows itself).
  struct NoStorage {};
  KivTupleCollectionI(KivEnvI* env, KivTupleSchemaI* schema, NoStorage);
  void finishConstruction(KivEnvI* env);
  // Adds one storage column per column of the schema; a nested collection is added with no storage
  // and appended to `nested` to be given its own.
  void addStorageColumns(KivEnvI* env, KivInt size, std::vector<KivTupleCollectionI*>& nested);
  // Gives this collection, made with no storage, copies of the source's columns; a nested
  // collection is added with no storage and appended to `nested` with its source to be given its own.
  void copyStorageColumns(KivEnvI* env, KivTupleCollectionI* source,
                          std::vector<std::pair<KivTupleCollectionI*, KivTupleCollectionI*>>& nested);
  // The storage column as a nested collection (not a reference column), or null.
  static KivTupleCollectionI* nestedLevel(KivDiscreteDataCollectionI* column);
  // Points the reference columns made for the first declaration (null where a column stays) at the
  // tuples that the rows present hold in the columns they replace: KivTupleCollection::
  // UnknownReference, nothing written here, for a sub-tuple that the referenced set does not hold.
  void referToRowsPresent(const KivIntArray& columns, const std::vector<KivOwned<KivTupleRefDataColumnI>>& made);
  // Whether a storage column of this collection itself is a reference column.
  bool hasOwnReferenceColumns() const;
  // Whether cells shorter than the full layout may give this collection's own reference columns by
  // the keys of the tuples they refer to (a nested collection expands its own).
  bool givesReferencesByKey() const { return hasReferenceColumns_ != 0 && hasOwnReferenceColumns(); }
  // After reference columns replaced storage columns of this collection: each collection it is
  // nested in, from the nearest up, has reference columns below, its flat view built again, its
  // reference tables built when it first learns of them, and its lookup index dropped, as this
  // one's.
  void tellOwnersOfReferences();
  // Visits this collection and every collection nested in it, parents before their nested ones,
  // with a stack of its own instead of a call per level; with `referenced`, also every set a
  // reference column names, and the collections nested in or named by it.
  void forEachLevel(const std::function<void(KivTupleCollectionI*)>& visit, bool referenced = false);
  // Drops this collection's lookup index alone.
  void dropOwnLookupIndex();
  void checkNotLocked() const;
  // This collection and every column, those of sub-tuples included, may be cleared.
  void checkClearable() const;
  // Every column accepts cells from offset on (no write).
  void checkCommit(const KivTupleCellArrayI* cells, KivInt offset) const;
  void writeCommit(KivTupleCellArrayI* cells, KivInt offset);
  // Writes normalized cells over a row of the storage columns (no check, no notification of this
  // collection). With reference columns, each nested collection is overwritten as its own setLine
  // does, through the walk of the nested columns (no call per level).
  void writeLine(KivInt row, KivTupleCellArrayI* cells);
  // The commit check of this level alone: not locked, and cells enough from offset on.
  void checkCommitLevel(const KivTupleCellArrayI* cells, KivInt offset) const;
  // fillPathBuffer's steps on this collection alone: the row checked and, without reference
  // columns, the paths filled; answers whether the columns (with reference columns) are to walk.
  bool startPathBuffer(KivTuplePathBufferI* buffer, KivInt row);
  // The next collection serial.
  static std::uint64_t nextSerial();
  // Throws the message of a storage column index outside the columns.
  [[noreturn]] static void columnOutOfBounds(KivInt i);
  // The shared walk of the line write and the bulk append: each storage column in order with its
  // kind and its first cell position (from offset); `step` answers the number of cells the column
  // took.
  template <class Step>
  void forEachColumnCells(KivInt offset, Step step) const;
  // The walk of the commit check, the commit, the line write and the row read: each storage column of this collection
  // and of the collections nested in it, in the order of their cells, with the collection that holds it, its kind and
  // its first cell position (from offset), on a stack of its own instead of a call per level. `enter` sees each nested
  // collection and its first cell position before its columns, `leave` sees it after them; `step` answers the number of
  // cells the column took. `follow` may answer, for a reference column, the referenced collection, whose columns are
  // then walked in place of the column (and `leave` sees it after them); null leaves the column to `step`.
  template <class Enter, class Step, class Leave = void (*)(const KivTupleCollectionI*),
            class Follow = const KivTupleCollectionI* (*)(KivTupleRefDataColumnI*)>
  void forEachNestedColumnCells(
      KivInt offset, Enter enter, Step step, Leave leave = [](const KivTupleCollectionI*) {},
      Follow follow = [](KivTupleRefDataColumnI*) -> const KivTupleCollectionI* { return nullptr; }) const;
  // The storage columns of this collection and of every collection nested in it, the nested
  // collections themselves left out, with their kinds, through forEachLevel (no call per level):
  // the walk of the operations each level does on its own columns.
  template <class Visit>
  void forEachLevelColumn(Visit visit);
  void addCollectionReferences(const KivTupleCellArrayI* cells) const;
  KivTupleCellArrayI* newCells(KivInt n) const;
  void appendPatternCells(KivTuplePatternI* pattern, KivTupleCellArrayI* out);
  void replaceCells(KivTupleCellArrayI*& slot, KivTupleCellArrayI* cells);
  KivInt columnFlatWidth(KivInt i) const;
  KivTupleCellArrayI* expandReferences(KivTupleCellArrayI* cells, bool probe);
  void clearSelectIndexes();
  void dropSelectIndexes();
  void chooseFunctions(bool keyColumns, KivCellHashFunction& hash, KivCellEqualFunction& equal) const;
  void emptyRowTuples();

  // Releases the normalized tuple on every exit of an operation.
  class NormalizedGuard {
  public:
    // Only the operation that started the normalization releases it.
    NormalizedGuard(KivTupleCollectionI* collection, KivTupleCellArrayI* cells)
        : collection_(collection), cells_(cells), owner_(collection->normalizedCells_ == nullptr) {}
    ~NormalizedGuard() {
      if (owner_) collection_->releaseNormalizedCells(cells_);
    }
    NormalizedGuard(const NormalizedGuard&) = delete;
    NormalizedGuard& operator=(const NormalizedGuard&) = delete;

  private:
    KivTupleCollectionI* collection_;
    KivTupleCellArrayI* cells_;
    bool owner_;
  };

  // An overwrite of a line of one collection under way: setLine's steps before the columns are
  // written (lock and bounds checks, lookup index dropped, old key kept for the notifier, cells
  // normalized, prepared and checked) and after them (normalized cells released, notifier told).
  // writeLine runs one for each nested collection it overwrites.
  class LineUpdate {
  public:
    // `nested`: the line of a collection that this one is nested in is under way, and dropped the
    // lookup indexes of every collection below it: only this collection's own is dropped here.
    LineUpdate(KivTupleCollectionI* collection, KivInt row, KivTupleCellArrayI* cells, bool nested = false);
    LineUpdate(const LineUpdate&) = delete;
    LineUpdate& operator=(const LineUpdate&) = delete;
    // The normalized cells to write.
    KivTupleCellArrayI* getCells() const { return cells_; }
    void finish();

  private:
    KivInt row_;
    KivTupleCollectionChangeNotifierI* notifier_ = nullptr;
    KivOwned<KivTupleCellArrayI> oldKey_;
    std::optional<NormalizedGuard> guard_;
    KivTupleCellArrayI* cells_ = nullptr;
  };

  KivArray rowTuples_;
  KivBool hasNestedReferences_ = 0;
  KivArray dependents_;
  KivInt size_ = 0;
  KivArray columns_;
  KivTupleSchemaI* schema_;
  KivTupleCellArrayI* currentCells_ = nullptr;
  KivTupleCellArrayI* keyCellsScratch_ = nullptr;
  KivTupleCellArrayI* cellsScratch_ = nullptr;
  KivTupleCellArrayI* pathCellsScratch_ = nullptr;
  KivTupleCellArrayI* existingCells_ = nullptr;
  KivTupleCellArrayI* normalizedCells_ = nullptr;
  KivTupleCells2ArrayIndexHash* lookupIndex_ = nullptr;
  // Rows entered into the lookup index (one past the highest row it holds).
  KivInt lookupIndexedRows_ = 0;
  KivAnyFixedArrayI* flatDataColumns_ = nullptr;
  // Set by a reference column of this collection or of a collection nested in it, at any depth.
  KivBool hasReferenceColumns_ = 0;
  // The collection this one is a sub-tuple column of (null at the top); it ends this one.
  KivTupleCollectionI* owner_ = nullptr;
  KivIntFixedArrayI* cellToReferenceColumn_ = nullptr;
  KivIntFixedArrayI* storedCellPositions_ = nullptr;
  // Whether a collection nested in this one, at any depth, has reference columns: resolveRow then
  // enters the nested collections (set with the reference tables).
  bool resolvesNestedRows_ = false;
  KivTupleCollectionChangeNotifierI* changeNotifier_ = nullptr;
  KivAbstractTupleChangeListenerI* ownListener_ = nullptr;
  std::uint64_t serial_ = nextSerial();

  friend class KivTupleSetChangeListenerI;
};

class KivTupleSetI : public KivTupleCollectionI {
  KIV_RTTI_DECLARE(KivTupleSetI)
public:
  // An empty set over the schema, with its own change listener (and one per nested collection).
  KivTupleSetI(KivEnvI* env, KivTupleSchemaI* schema);
  // A copy of other in env: every row re-added in order without the key check, symbols re-interned
  // and collections copied into env; the name is not copied.
  KivTupleSetI(KivEnvI* env, KivTupleSetI* other);
  ~KivTupleSetI() override;

  KivTupleSetI* makeClone() override;
  KivTupleSetI* makeCopy(KivEnvI* env) override;
  std::int32_t getDataType() const override;
  bool isTupleSet() const override;
  // clear.
  void empty() override;
  using KivTupleCollectionI::getIndex;
  // The position of a tuple object, -1 for another object.
  KivInt getIndex(KivAny value) const override;
  bool isArrayLike() const override;

  void buildRowTuples() override;
  KivTupleCollectionChangeNotifierI* getChangeNotifier() override;
  // The notifier, made with `owner` when there is none.
  KivTupleCollectionChangeNotifierI* getChangeNotifierFor(KivTupleCollectionI* owner);
  KivBool hasKeys() const override;
  KivInt commitTuple(KivTupleI* tuple) override;
  // addCells(cells, 1).
  KivInt addCells(KivTupleCellArrayI* cells) override;
  bool rowsEqual(KivInt a, KivInt b) override;
  void clear() override;
  KivTupleCollectionI* dropIndexes() override;

  // Adds a tuple given as cells and returns its row: the new row, or the row of the equal tuple
  // already present; with checkKeys, KivTupleCollection::DuplicatedKey for a key present with
  // other cells.
  virtual KivInt addCells(KivTupleCellArrayI* cells, KivBool checkKeys);
  // Forwards its arguments to addCells.
  KivInt commit(KivTupleCellArrayI* cells, KivBool checkKeys) { return addCells(cells, checkKeys); }
  // addCells here; sorted sets add without sorting again.
  virtual KivInt addCellsUnsorted(KivTupleCellArrayI* cells, KivBool checkKeys) { return addCells(cells, checkKeys); }
  // addCells(cells, 1) on cells the set takes over (the caller gives them up): a set whose key is
  // the whole tuple keeps them as the new row's key-index entry instead of a copy.
  KivInt addTakenCells(KivTupleCellArrayI* cells);
  // The same with addCells(cells, checkKeys): a caller that knows the tuple is new (a comprehension
  // whose combinations cannot meet a tuple twice) spares the search of its key, and a set without
  // keys leaves the row out of the key index until a lookup needs it (indexKeys catches up).
  KivInt addTakenCells(KivTupleCellArrayI* cells, KivBool checkKeys);
  // addCells(cells, checkKeys) on cells whose collections stay the caller's (an evaluated value that
  // the next evaluation replaces): the set keeps copies of them. Copies of a tuple the set does not
  // add (an equal tuple present, a refused row) are deleted; the cells hold the copies afterwards.
  KivInt addCellsCopyingCollections(KivTupleCellArrayI* cells, KivBool checkKeys);
  // Whether appendNewRow writes rows straight into this set's columns: an unsorted set without keys
  // whose columns all hold plain values (no sub-tuple or reference column).
  bool appendsNewRows() const;
  // addTakenCells(cells, 0) for a set that appendsNewRows, with cells that stay the caller's (one
  // array can carry every row of a comprehension): a full row adapted to this set, known new, is
  // checked and written into the storage columns and left out of the key index until a lookup
  // needs it. Another set copies the cells and adds them through addTakenCells.
  KivInt appendNewRow(KivTupleCellArrayI* cells);
  // appendNewRow for count full rows laid one after another in rows (the cells stay the caller's),
  // in order, as many calls would: the rows are written column by column and the listeners told
  // once per run of rows; a row a column does not take as it is goes through appendNewRow, so that
  // the rows before a refused one are added and its error is the one appendNewRow gives. Another
  // set takes the rows one by one through appendNewRow.
  void appendNewRows(KivTupleCellArrayI* rows, KivInt count);
  // Enters the tuple into the key index and counts it, without writing the storage columns.
  KivInt addTuple(KivTupleCellArrayI* cells, KivBool checkKeys) { return addTuple(cells, checkKeys, nullptr); }
  // Writes the storage columns of a set loaded with addTuple from its key index, in one pass;
  // KivWrongUsage "Can not call KivTupleSetI::fillColumns on a set with keys".
  void fillColumns();
  // Overwrites the row, keeping the key index consistent; duplicates refused when check is set.
  virtual KivInt setLine(KivInt row, KivTupleCellArrayI* cells, KivBool check);
  // The common step of the tuple commits: overwrite row r (r != -1) or add.
  KivInt commitPathBuffer(KivInt row, KivTuplePathBufferI* buffer, KivBool checkKeys);
  // KivWrongUsage "KivTupleSetI::commit(KivTuplePatternI*) : cannot be called on a tuple set".
  KivInt commitPattern(KivTuplePatternI* pattern) override;
  // Adds the pattern's cells with addCells(cells, checkKeys); refused with reference columns.
  KivInt commitPatternCells(KivTuplePatternI* pattern, KivBool checkKeys);
  // A tuple, a constant pattern (tag 64) or any other object value: its position, -1 when absent.
  KivInt getSlotIndex(const KivQelObject& value) override;
  // Drops the derived data after a change of many rows (notifier, request tables, select indexes,
  // key index).
  void resetDerived();

  void removeCells(KivTupleCellArrayI* cells) override;
  void removeRow(KivInt row) override;
  // Every key-index entry above the removed row moves down by one.
  void renumberKeyIndex(KivInt removed);

  void buildKeyIndex();
  // Enters the rows the key index does not hold yet (those added after it, or all after it was emptied).
  void indexKeys();
  KivTupleCells2IndexHash* getKeyIndex() const { return keyIndex_; }
  // While rows wait outside the key index, a few lookups of whole adapted key cells read the rows in
  // order instead of indexing them all: the row (-1 when absent) in `row` and true; false once the
  // rows read that way reach the set's size (the caller then indexes the keys), so that the reads
  // stay within twice the set's size.
  bool scanForKey(KivTupleCellArrayI* keys, KivInt& row);
  void installOwnListener(KivTupleSetI* target);
  // Unlinks the key-index entry of that key and row and destroys its key cells.
  void removeKeyEntry(KivTupleCellArrayI* key, KivInt row);
  // Drops the request caches and the shared request tables; the key pool is reset.
  void clearRequestTables();

  // ---- navigation (the tuple object given first is filled and returned) ----------------------------
  // KivFirstLastElementNotFoundException for an empty set.
  KivTupleI* getFirst(KivTupleI* result);
  KivTupleI* getLast(KivTupleI* result);
  // The tuple n positions after / before t; KivWrongUsage "KivTupleSetI::getNext: tuple not found"
  // and "KivTupleSetI::getNext: out of bound operation" (getPrevious likewise).
  KivTupleI* getNext(KivTupleI* result, KivTupleI* t, KivInt n);
  KivTupleI* getPrevious(KivTupleI* result, KivTupleI* t, KivInt n);
  // Circular forms.
  KivTupleI* getNextC(KivTupleI* result, KivTupleI* t, KivInt n);
  KivTupleI* getPreviousC(KivTupleI* result, KivTupleI* t, KivInt n);
  // A tuple iterator over the set, from the allocator.
  KivDataIterator* iterator(KivGenAlloc* allocator) override;
  // The key index, built first when absent, with every row entered.
  KivTupleCells2IndexHash* getOrBuildKeyIndex();

  // ---- requests and slicing -----------------------------------------------------------------------
  // "Can not slice with nested constraints on subTuples".
  class QEL3213 : public KivException {
  public:
    explicit QEL3213(KivTupleSetI* set);
    QEL3213(const QEL3213&) = default;
    QEL3213& operator=(const QEL3213&) = default;
    ~QEL3213() override;
    const char* getMessage() const override;
    void print(std::ostream& os) const override;
    KivTupleSetI* getTupleSet() const { return set_; }

  private:
    KivTupleSetI* set_;
    mutable std::string text_;
  };

  // The ascending rows the request admits; owned tells whether the caller must delete them. An
  // empty answer is the schema's shared empty list (owned 0). KivWrongUsage "bad slicing" without
  // conditions.
  KivIntArray slice(KivTupleRequestI* request, KivBool& owned);
  KivIntArray selectByRequest(KivTupleRequestI* request, KivBool& owned);
  // The rows of one condition through the column's position index; an empty handle when none.
  KivIntArray selectCondition(KivTuplePath* condition, KivBool& owned);
  // QEL3213 when the path passes into a collection with reference columns of its own.
  void checkSlicingPath(const KivIntArray& path);

  // The registries of request tables, made only while the default evaluator's slicing-cache flag
  // is on (KivAdvModelEvaluatorI::SlicingCacheOf).
  void makeValueHashes();
  // 0 added, 2 an equal signature is registered already.
  KivInt registerNaryTable(KivRequestSignatureI* signature, KivMemoryManagerObjectI* table);
  KivInt registerUnaryTable(KivRequestSignatureI* signature, KivMemoryManagerObjectI* table);
  KivMemoryManagerObjectI* findNaryTable(KivRequestSignatureI* signature) const;
  KivMemoryManagerObjectI* findUnaryTable(KivRequestSignatureI* signature) const;
  KivVBHash* getValueHashA() const { return valueHashA_; }
  KivVBHash* getValueHashB() const { return valueHashB_; }
  // The key pool of the request caches (made on first use).
  KivRequestKeyPool* getLocalPool();

protected:
  void emptyKeyIndex();
  // addCells and addTuple with the cells given up by the caller (null: none); taken as the key
  // when they are it.
  KivInt addCells(KivTupleCellArrayI* cells, KivBool checkKeys, KivOwned<KivTupleCellArrayI>* taken);
  KivInt addTuple(KivTupleCellArrayI* cells, KivBool checkKeys, KivOwned<KivTupleCellArrayI>* taken);
  // Whether the set can keep these cells as their row's key-index entry.
  bool keepsAsKey(const KivTupleCellArrayI* cells) const;
  KivTupleI* fillAt(KivTupleI* result, KivInt position);
  KivInt positionOf(KivTupleI* t, const char* notFound);
  KivIntArray sliceSubTuple(KivTupleRequestI* request, KivBool& owned);
  KivIntArray sliceConjunction(KivTupleRequestI* request, KivBool& owned);
  KivIntArray emptyResult(KivBool& owned) const;

  KivTupleCells2IndexHash* keyIndex_ = nullptr;
  // The rows read by scanForKey so far.
  KivInt keyScanRows_ = 0;
  KivVBHash* valueHashA_ = nullptr;
  KivVBHash* valueHashB_ = nullptr;
  KivRequestKeyPool* localPool_ = nullptr;
};

// Handle of a tuple set: "KivTupleSet: Using empty handle" for an empty handle.
class KivTupleSet : public KivTupleCollection {
public:
  KivTupleSet(KivTupleSetI* impl = nullptr);
  // A new empty set over the schema.
  KivTupleSet(const KivEnv& env, const KivTupleSchema& schema);
  // A new empty set over the schema by sort kind: 10 plain, 11 ascending sorted, any other value
  // descending sorted.
  KivTupleSet(const KivEnv& env, const KivTupleSchema& schema, std::int32_t sortKind);
  // The collection's tuple set, shared; KivWrongUsage "Collection is not of the correct type" when
  // it is not a tuple set (or the handle is empty).
  explicit KivTupleSet(const KivDiscreteDataCollection& collection);
  KivTupleSetI* getImpl() const;
  KivInt getSize() const;
  KivTupleSchemaI* getSchema() const;
  // The set's name, or null.
  const char* getName() const;
  void setName(const char* name) const;
  // Stores the buffer's tuple (the set's commitTuple); the flag is not used.
  KivInt commit(const KivTupleBuffer& buffer, KivBool flag) const;
  // A new tuple object bound to the set at the position (no empty-handle check).
  KivTupleI* makeTuple(KivInt position) const;
  // Ends the set (deletes it); the handle becomes empty.
  void end();
};
