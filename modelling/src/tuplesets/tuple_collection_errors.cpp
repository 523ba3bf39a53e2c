// Errors of tuple collections.
#include "kiv/tuple_collection_errors.h"

#include <ostream>
#include <sstream>

#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"

namespace {

// Null in gives null out. Otherwise the copy is allocated from the memory manager of the source
// cells, and the caller owns it and must delete it.
KivTupleCellArrayI* copyCells(const KivTupleCellArrayI* cells) {
  if (!cells) return nullptr;
  KivGenAlloc* alloc = cells->getMemoryManagerImpl();
  return new (alloc) KivTupleCellArrayI(alloc, *cells);
}

// A null collection and a collection without a name both take the second branch, and the schema is
// shown only when there is one. The leading space lets callers write their label without a
// trailing blank.
void printCollection(std::ostream& os, const KivTupleCollectionI* collection) {
  const char* name = collection ? collection->getName() : nullptr;
  if (name) {
    os << " " << name;
  } else {
    os << "unamed set with schema:";
    if (collection && collection->getSchema()) collection->getSchema()->display(os);
  }
}

void printCells(std::ostream& os, const KivTupleCellArrayI* cells) {
  if (cells)
    cells->display(os);
  else
    os << std::endl;
}

}  // namespace

// Only the cells are copied, so the caller may reuse or free its own after the throw. The
// collection is kept as a bare pointer and must still exist when print is called.
KivTupleCollection::DuplicatedException::DuplicatedException(const char* message, KivTupleCollectionI* collection,
                                                             const KivTupleCellArrayI* cells, KivInt index)
    : KivException(message, 0), collection_(collection), index_(index), cells_(copyCells(cells)) {}

// The cells are copied again rather than shared, because each exception object deletes its own
// cells_ in the destructor.
KivTupleCollection::DuplicatedException::DuplicatedException(const DuplicatedException& other)
    : KivException(other), collection_(other.collection_), index_(other.index_), cells_(copyCells(other.cells_)) {}

KivTupleCollection::DuplicatedException::~DuplicatedException() {
  delete cells_;
  cells_ = nullptr;
}

// A fixed message wins, so for DuplicatedKey and DuplicatedTuple the collection, index and cells
// appear only through print. Without one, the text is kept in text_ so that the returned pointer
// outlives the local stream.
const char* KivTupleCollection::DuplicatedException::getMessage() const {
  if (message_) return message_;
  std::ostringstream os;
  print(os);
  text_ = os.str();
  return text_.c_str();
}

void KivTupleCollection::DuplicatedException::print(std::ostream& os) const {
  os << "Duplicate in:";
  printCollection(os, collection_);
  os << " index=" << index_;
  os << "  tuple = ";
  printCells(os, cells_);
}

KivTupleCollection::DuplicatedKey::DuplicatedKey(KivTupleCollectionI* collection, const KivTupleCellArrayI* cells,
                                                 KivInt index)
    : DuplicatedException("Duplicated key for set of tuple", collection, cells, index) {}
KivTupleCollection::DuplicatedKey::~DuplicatedKey() = default;

KivTupleCollection::DuplicatedTuple::DuplicatedTuple(KivTupleCollectionI* collection, const KivTupleCellArrayI* cells,
                                                     KivInt index)
    : DuplicatedException("Duplicated tuple for set of tuple", collection, cells, index) {}
KivTupleCollection::DuplicatedTuple::~DuplicatedTuple() = default;

KivTupleCollection::UnknownReference::UnknownReference(KivTupleCollectionI* collection,
                                                       KivTupleCollectionI* referencedCollection,
                                                       const KivTupleCellArrayI* cells)
    : KivException("Unknwon reference in this set of tuples", 0),
      collection_(collection),
      referencedCollection_(referencedCollection),
      cells_(copyCells(cells)) {}

// As with DuplicatedException, a deep copy of the cells keeps the two destructors from deleting
// the same array.
KivTupleCollection::UnknownReference::UnknownReference(const UnknownReference& other)
    : KivException(other),
      collection_(other.collection_),
      referencedCollection_(other.referencedCollection_),
      cells_(copyCells(other.cells_)) {}

KivTupleCollection::UnknownReference::~UnknownReference() {
  delete cells_;
  cells_ = nullptr;
}

// The message given to the base class is not used here: the text is rebuilt from print on each
// call. The pointer returned earlier is therefore no longer to be used after another call on the
// same object, or after its destruction.
const char* KivTupleCollection::UnknownReference::getMessage() const {
  std::ostringstream os;
  print(os);
  text_ = os.str();
  return text_.c_str();
}

void KivTupleCollection::UnknownReference::print(std::ostream& os) const {
  os << "Unknown reference in:";
  printCollection(os, collection_);
  os << " refering to";
  printCollection(os, referencedCollection_);
  os << " reference = ";
  printCells(os, cells_);
}
