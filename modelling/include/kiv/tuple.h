// Tuples: one row of a tuple collection or tuple set seen as an object of its own. A tuple holds no
// values, only its collection and its index there, and reads every value from the collection's
// columns when asked (through the collection's index-to-row mapping, which sorted tuple sets use
// to present their rows in key order).
//
// Values are read by column path (a KivIntArray of positions descending through sub-tuple
// columns), by top-level column position, or by column name (a symbol resolved through the
// schema). KivTupleI is the ordinary tuple, registered with (and owned by) its collection;
// KivEvalTupleI is the evaluator's short-lived tuple, which its collection does not own; the
// tuple buffers (kiv/tuple_buffer.h) share the interface. KivTuple is the checked handle.
#pragma once

#include <iosfwd>

#include "kiv/any_array.h"
#include "kiv/array_handles.h"
#include "kiv/collection_handles.h"
#include "kiv/qel_object.h"
#include "kiv/rtti.h"
#include "kiv/symbol_table.h"
#include "kiv/types.h"

class KivAnyCollectionI;
class KivIntCollectionI;
class KivNumCollectionI;
class KivTupleBufferI;
class KivTupleCellArrayI;
class KivTupleCollectionI;
class KivTupleSchemaI;

class KivTupleI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivTupleI)
public:
  // Stores the fields and registers the tuple with the collection (when there is one).
  KivTupleI(KivEnvI* env, KivTupleCollectionI* collection, KivInt index);
  // Unregisters the tuple from its collection unless the environment is ending; the index
  // becomes -2.
  ~KivTupleI() override;
  KivTupleI(const KivTupleI&) = delete;
  KivTupleI& operator=(const KivTupleI&) = delete;

  // Tuples are not data the language runtime counts.
  bool isDataCollection() const override;
  // makeClone(env).
  KivRttiEnvObjectI* makeQelClone(KivEnvI* env) override;
  // Nothing.
  void endContents() override;

  // 1: the collection owns the tuple (0 for evaluation tuples).
  virtual KivBool isCollectionOwned() const;
  // Getters by path, by column position and by column name. By path the value is read through
  // getMapIndex; by name the name is resolved by the schema (-1 for an unknown name, which the
  // getter by position refuses). Position -1 is refused with "can not get negative column of
  // tupleSet"; a tuple without row (index -1) read by path with "Tuple not found".
  virtual KivInt getIntValue(const KivIntArray& path) const;
  virtual KivInt getIntValue(KivInt position) const;
  virtual KivInt getIntValue(KivSymbol name) const;
  virtual KivNum getNumValue(const KivIntArray& path) const;
  virtual KivNum getNumValue(KivInt position) const;
  virtual KivNum getNumValue(KivSymbol name) const;
  virtual KivAny getAnyValue(const KivIntArray& path) const;
  virtual KivAny getAnyValue(KivInt position) const;
  virtual KivAny getAnyValue(KivSymbol name) const;
  virtual KivSymbol getSymbolValue(const KivIntArray& path) const;
  virtual KivSymbol getSymbolValue(KivInt position) const;
  virtual KivSymbol getSymbolValue(KivSymbol name) const;
  virtual const char* getStringValue(const KivIntArray& path) const;
  virtual const char* getStringValue(KivInt position) const;
  virtual const char* getStringValue(KivSymbol name) const;
  // A new tuple over a sub-tuple column (registered with its own collection; the caller ends it).
  // By path: refused ("KivTupleI::makeTupleValue: not implemented"); by an unknown name: "Column
  // does not exist".
  virtual KivTupleI* makeTupleValue(const KivIntArray& path) const;
  virtual KivTupleI* makeTupleValue(KivInt position) const;
  virtual KivTupleI* makeTupleValue(KivSymbol name) const;
  virtual KivIntCollectionI* getIntCollectionValue(const KivIntArray& path) const;
  virtual KivIntCollectionI* getIntCollectionValue(KivInt position) const;
  virtual KivIntCollectionI* getIntCollectionValue(KivSymbol name) const;
  virtual KivNumCollectionI* getNumCollectionValue(const KivIntArray& path) const;
  virtual KivNumCollectionI* getNumCollectionValue(KivInt position) const;
  virtual KivNumCollectionI* getNumCollectionValue(KivSymbol name) const;
  virtual KivAnyCollectionI* getAnyCollectionValue(const KivIntArray& path) const;
  virtual KivAnyCollectionI* getAnyCollectionValue(KivInt position) const;
  virtual KivAnyCollectionI* getAnyCollectionValue(KivSymbol name) const;
  // The row's cells, written as a cell array (the collection's cached cells are replaced).
  virtual void display(std::ostream& os) const;
  // 0 (tuple buffers: 1).
  virtual KivBool isBuffer() const;
  // The value at a path as a tagged value.
  virtual KivQelObject getMapIndex(const KivIntArray& path) const;
  // A new cell array holding the cells of the tuple's row (owned by the caller).
  virtual KivTupleCellArrayI* getCells() const;
  // A new tuple on env over the same collection and index.
  virtual KivTupleI* makeClone(KivEnvI* env) const;
  // Nothing (tuple buffers empty their entries).
  virtual void clear();

  KivTupleCollectionI* getCollection() const { return collection_; }
  // The environment of the tuple's collection (the tuple's own when it has none).
  KivEnvI* getCollectionEnv() const;
  KivInt getIndex() const { return index_; }
  // An index below -1 is refused with "ASSERT FAILED: KivTupleI::setIndex: out of bound
  // operation\n".
  void setIndex(KivInt index);
  // Moves the tuple to another collection, re-registering it when asked.
  void setCollection(KivTupleCollectionI* collection, bool registerTuple);
  KivTupleSchemaI* getSchema() const;
  // The row the index maps to in the collection.
  KivInt getRow() const;
  // A new tuple buffer over the same collection and index.
  KivTupleBufferI* makeTupleBuffer() const;
  // Tuple equality: the same row, equal key cells of key-compatible collections, else equal cells.
  bool isEqual(const KivTupleI* other) const;

protected:
  // Only for evaluation tuples: the fields without registration.
  KivTupleI(KivEnvI* env, KivTupleCollectionI* collection, KivInt index, bool registerTuple);
  // The column position of a name, -1 when the schema has none.
  KivInt columnOf(KivSymbol name) const;
  // Refuses position -1 ("can not get negative column of tupleSet") and a position that is not a
  // column of the schema.
  void checkColumn(KivInt position) const;
  // The storage column of a top-level column.
  KivDiscreteDataCollectionI* columnAt(KivInt position) const;
  void registerWith(KivTupleCollectionI* collection);
  void unregisterFrom(KivTupleCollectionI* collection);

  KivTupleCollectionI* collection_;
  KivInt index_;
};

// The model evaluator's tuple: the same fields, never registered with its collection (its maker
// owns it); it answers the run-time type operations as KivTupleI.
class KivEvalTupleI : public KivTupleI {
public:
  KivEvalTupleI(KivEnvI* env, KivTupleCollectionI* collection, KivInt index);
  ~KivEvalTupleI() override;
  KivBool isCollectionOwned() const override;
};

// Tuple cell equality: an integer against an integer by value, else as floats; a symbol by
// identity; another object as a collection (collection equality); a float as a float (a NaN equals
// nothing).
bool KivTupleCellsEqual(std::int32_t kind, KivInt word, std::int32_t otherKind, KivInt otherWord);

// The tuple's display (nothing for null) and the environment of its collection, for callers that
// only hold a pointer.
void KivDisplayTuple(std::ostream& os, const KivTupleI* tuple);
// The tuple as key text: "<", its columns joined by the separator, ">"; numbers as they print,
// texts between double quotes when asked (a null text as nothing), nested tuples the same way,
// other columns "?".
void KivWriteTupleText(std::ostream& os, const KivTupleI* tuple, const char* separator, bool quoteTexts);
KivEnvI* KivTupleCollectionEnv(const KivTupleI* tuple);
// The position of a tuple in a tuple-collection indexer (-1 when absent); KivWrongUsage when the
// indexer holds no tuples.
KivInt KivTuplePositionIn(KivDiscreteDataCollectionI* indexer, const KivTupleI* tuple);
// The position in a tuple-collection indexer of the tuple whose components (integers, floats,
// symbols; all its flat columns or its key) are the keys, -1 when absent; KivWrongUsage when the
// indexer holds no tuples or a key is of another kind.
KivInt KivTupleComponentsPosition(KivDiscreteDataCollectionI* indexer, const KivQelObjectArray& keys);

// Handle of a tuple: one pointer, null for an empty handle. Copying shares the tuple.
class KivTuple {
public:
  KivTuple(KivTupleI* impl = nullptr) : impl_(impl) {}
  virtual ~KivTuple();

  KivTupleI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }

  // KivEmptyHandleException "Using empty KivTuple handle" on an empty handle.
  KivInt getIndex() const;
  void setIndex(KivInt index) const;
  KivInt getIntValue(KivSymbol name) const;

  // Checked getters by column position: the handle ("Using empty tuple handle"), the position
  // ("can not get negative column of tupleSet"), the column kind ("Column is not int", ...), the
  // index against the column's size ("Out of the bounds Index"), then the tuple's getter.
  KivInt getIntValue(KivInt position) const;
  KivNum getNumValue(KivInt position) const;
  KivSymbol getSymbolValue(KivInt position) const;
  KivIntCollection getIntCollectionValue(KivInt position) const;
  KivNumCollection getNumCollectionValue(KivInt position) const;
  KivAnyCollection getAnyCollectionValue(KivInt position) const;
  KivTuple makeTupleValue(KivInt position) const;

  bool operator==(const KivTuple& other) const { return impl_ == other.impl_; }

protected:
  KivTupleI* impl_;

private:
  KivTupleI* checked(KivInt position, std::int32_t kind, const char* kindMessage) const;
};

// Writes the tuple; an empty handle raises KivWrongUsage "ASSERT FAILED: Use empty handle.".
std::ostream& operator<<(std::ostream& os, const KivTuple& tuple);
