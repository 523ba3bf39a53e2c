// Tuple buffers: tuples whose values are set one by one before the tuple is stored. A buffer keeps
// its values in a path buffer, an ordered list of entries (a column path and one cell each), and is
// bound to a collection and an index like any tuple: -1 while it describes a tuple that is not
// stored, a row's index when it was made from a stored tuple. commit() stores it in its collection.
#pragma once

#include <iosfwd>

#include "kiv/tuple.h"
#include "kiv/tuple_cell.h"

class KivTuplePathBufferI;

class KivTupleBufferI : public KivTupleI {
  KIV_RTTI_DECLARE(KivTupleBufferI)
public:
  // A buffer bound to the index; for an index of 0 or more its entries are filled from that row
  // (one per flat column, in flat order) and marked complete.
  KivTupleBufferI(KivEnvI* env, KivTupleCollectionI* collection, KivInt index);
  // A buffer with index -1 whose entries come from a cell array: one per flat column when the array
  // is as wide as the schema's flat columns, else one per key position (the cells being the key).
  KivTupleBufferI(KivEnvI* env, KivTupleCollectionI* collection, const KivTupleCellArrayI* cells);
  // Destroys the path buffer, then ends as a tuple.
  ~KivTupleBufferI() override;

  // Getters by path read the buffer's entries ("KivTupleBufferI::getIntValue: buffer does not
  // contains this path" for a path without entry); getters by position read the entry of the
  // one-step path when there is one, else the row the buffer is bound to.
  KivInt getIntValue(const KivIntArray& path) const override;
  KivInt getIntValue(KivInt position) const override;
  KivNum getNumValue(const KivIntArray& path) const override;
  KivNum getNumValue(KivInt position) const override;
  KivAny getAnyValue(const KivIntArray& path) const override;
  KivAny getAnyValue(KivInt position) const override;
  KivSymbol getSymbolValue(const KivIntArray& path) const override;
  KivSymbol getSymbolValue(KivInt position) const override;
  const char* getStringValue(const KivIntArray& path) const override;
  const char* getStringValue(KivInt position) const override;
  // Refused by path ("KivTupleBufferI::makeTupleValue is not implemented"); position -1 (also an
  // unknown name) refused with "KivTupleBufferI::makeTupleValue: tuple not valid".
  KivTupleI* makeTupleValue(const KivIntArray& path) const override;
  KivTupleI* makeTupleValue(KivInt position) const override;
  KivTupleI* makeTupleValue(KivSymbol name) const override;
  KivIntCollectionI* getIntCollectionValue(const KivIntArray& path) const override;
  KivIntCollectionI* getIntCollectionValue(KivInt position) const override;
  KivNumCollectionI* getNumCollectionValue(const KivIntArray& path) const override;
  KivNumCollectionI* getNumCollectionValue(KivInt position) const override;
  KivAnyCollectionI* getAnyCollectionValue(const KivIntArray& path) const override;
  KivAnyCollectionI* getAnyCollectionValue(KivInt position) const override;
  using KivTupleI::getAnyCollectionValue;
  using KivTupleI::getAnyValue;
  using KivTupleI::getIntCollectionValue;
  using KivTupleI::getIntValue;
  using KivTupleI::getNumCollectionValue;
  using KivTupleI::getNumValue;
  using KivTupleI::getStringValue;
  using KivTupleI::getSymbolValue;
  // The entries, joined by " And "; a buffer without path buffer: "ASSERT FAILED:
  // KivTuplePathBuffer: Using empty handle".
  void display(std::ostream& os) const override;
  KivBool isBuffer() const override;
  // Refused: "KivTupleBufferI::getMapIndex : not implemented".
  KivQelObject getMapIndex(const KivIntArray& path) const override;
  // Index -1: the cells made from the entries (flat order, adapted to the collection); otherwise
  // the cells of the bound row.
  KivTupleCellArrayI* getCells() const override;
  // A new buffer on env with index -1 and the same entries (collections of collection-valued
  // columns cloned into env).
  KivTupleI* makeClone(KivEnvI* env) const override;
  // Destroys every entry and clears the complete flag; the index is kept.
  void clear() override;

  // Entries from a plain or evaluation tuple's row, or from another buffer's entries.
  void copyFrom(const KivTupleI* tuple);
  // The entry of the path takes the value (a new entry with a copy of the path when there is none).
  void setIntValue(const KivIntArray& path, KivInt value);
  void setNumValue(const KivIntArray& path, KivNum value);
  void setAnyValue(const KivIntArray& path, KivAny object);
  // The same for the one-step path of a top-level column.
  void setIntValue(KivInt position, KivInt value);
  void setNumValue(KivInt position, KivNum value);
  void setAnyValue(KivInt position, KivAny object);
  // Stores the buffer's tuple in its collection; the index of the stored tuple.
  KivInt commit();
  // Replaces the values by those of a row of the buffer's collection and takes the row as index.
  void readRow(KivInt row);

  KivTuplePathBufferI* getPathBuffer() const { return pathBuffer_; }
  // Whether the entries hold one cell per flat column in flat order.
  bool isComplete() const;
  // Destroys the path buffer (the next set makes a new one).
  void releasePathBuffer();

private:
  KivTuplePathBufferI* ensurePathBuffer();
  const KivTupleCell& entryCell(const KivIntArray& path) const;
  // The cell of the one-step path [position], or null.
  const KivTupleCell* columnCell(KivInt position) const;
  void fillFromRow(KivTupleCollectionI* collection, KivInt row);

  KivTuplePathBufferI* pathBuffer_;
};

class KivTupleBuffer : public KivTuple {
public:
  KivTupleBuffer(KivTupleBufferI* impl = nullptr) : KivTuple(impl) {}
  ~KivTupleBuffer() override;
  KivTupleBufferI* getImpl() const { return static_cast<KivTupleBufferI*>(impl_); }
  // KivEmptyHandleException "Using empty KivTupleBuffer handle" on an empty handle.
  KivTuplePathBufferI* getPathBuffer() const;
};
