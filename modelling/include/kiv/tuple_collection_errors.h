// The handle of tuple collections and the errors of tuple collections and tuple sets: a key already
// present with other values, a tuple already present as a whole, a reference that names no tuple of
// the referenced set. Each error carries the collection, a row or the referenced set, and a private
// copy of the offending cells, and prints a readable description of them.
#pragma once

#include <iosfwd>
#include <string>

#include "kiv/collection_handles.h"
#include "kiv/exception.h"
#include "kiv/types.h"

class KivTupleCellArrayI;
class KivTupleCollectionI;
class KivTupleSchemaI;

class KivTupleCollection : public KivAnyCollection {
public:
  // Base of the two duplicate errors.
  class DuplicatedException : public KivException {
  public:
    // The message is not copied; the cells are copied from their own allocator; the collection then
    // releases the tuple it was normalizing.
    DuplicatedException(const char* message, KivTupleCollectionI* collection, const KivTupleCellArrayI* cells,
                        KivInt index);
    DuplicatedException(const DuplicatedException& other);
    DuplicatedException& operator=(const DuplicatedException&) = delete;
    // Destroys the cells.
    ~DuplicatedException() override;

    // The message when there is one, else the printout.
    const char* getMessage() const override;
    // "Duplicate in:", then " " and the name or "unamed set with schema:" and the schema, then
    // " index=" and the row, then "  tuple = " and the cell printout.
    void print(std::ostream& os) const override;

    KivTupleCollectionI* getCollection() const { return collection_; }
    KivInt getIndex() const { return index_; }
    const KivTupleCellArrayI* getCells() const { return cells_; }

  private:
    KivTupleCollectionI* collection_;
    KivInt index_;
    KivTupleCellArrayI* cells_;
    mutable std::string text_;
  };

  // "Duplicated key for set of tuple": carries the key cells of the new tuple.
  class DuplicatedKey : public DuplicatedException {
  public:
    DuplicatedKey(KivTupleCollectionI* collection, const KivTupleCellArrayI* cells, KivInt index);
    DuplicatedKey(const DuplicatedKey&) = default;
    ~DuplicatedKey() override;
  };

  // "Duplicated tuple for set of tuple": carries all cells of the new tuple.
  class DuplicatedTuple : public DuplicatedException {
  public:
    DuplicatedTuple(KivTupleCollectionI* collection, const KivTupleCellArrayI* cells, KivInt index);
    DuplicatedTuple(const DuplicatedTuple&) = default;
    ~DuplicatedTuple() override;
  };

  // Cells of a reference column that match no tuple of the referenced set.
  class UnknownReference : public KivException {
  public:
    UnknownReference(KivTupleCollectionI* collection, KivTupleCollectionI* referencedCollection,
                     const KivTupleCellArrayI* cells);
    UnknownReference(const UnknownReference& other);
    UnknownReference& operator=(const UnknownReference&) = delete;
    ~UnknownReference() override;

    // Always the printout.
    const char* getMessage() const override;
    // "Unknown reference in:" and the collection's name or schema, " refering to" and the
    // referenced set's name or schema, " reference = " and the cell printout.
    void print(std::ostream& os) const override;

    KivTupleCollectionI* getCollection() const { return collection_; }
    KivTupleCollectionI* getReferencedCollection() const { return referencedCollection_; }
    const KivTupleCellArrayI* getCells() const { return cells_; }

  private:
    KivTupleCollectionI* collection_;
    KivTupleCollectionI* referencedCollection_;
    KivTupleCellArrayI* cells_;
    mutable std::string text_;
  };

  KivTupleCollection(KivTupleCollectionI* impl = nullptr);
  KivTupleCollectionI* getImpl() const;
};
