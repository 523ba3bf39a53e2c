// Tuple cells, tuple paths and cell arrays.
#include "kiv/tuple_cell.h"

#include <cstring>
#include <ostream>

#include "kiv/collection_handles.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/linear_expr.h"
#include "kiv/ranges.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_collection.h"

namespace {

// Holds tagged cells (an integer, a number or an object pointer), paths that pair one cell with a
// list of positions, and the cell arrays that carry tuple rows. Arrays take their storage from a
// memory manager and copy cells as raw bytes, so a copied object cell points to the same object.
// Equality is recursive: comparing arrays can lead to comparing collections, and comparing tuple
// collections leads back to arrays of cells. Bad indexes, empty paths and wrong cell kinds end in
// exceptions.
[[noreturn]] void negativeIndex() {
  throw KivWrongUsage("ASSERT FAILED: Index out of bounds operation: negative index");
}

[[noreturn]] void indexBeyondSize() {
  throw KivWrongUsage(
      "ASSERT FAILED: X& KivArray::operator[] (KivInt i) : Out of bounds operation: index superior to size of "
      "array");
}

// A void pointer can only be cast back to the type it was made from, so an object cell must hold
// the address of a KivRtti.
const KivRtti* asRtti(const void* object) { return static_cast<const KivRtti*>(object); }

const KivSymbolI* asSymbol(const void* object) {
  if (!object) return nullptr;
  const KivRtti* rtti = asRtti(object);
  return rtti->isType(KivSymbolI::GetTypeInfo()) ? static_cast<const KivSymbolI*>(rtti) : nullptr;
}

const KivDiscreteDataCollectionI* asCollection(const void* object) {
  if (!object) return nullptr;
  const KivRtti* rtti = asRtti(object);
  return rtti->isType(KivDiscreteDataCollectionI::GetTypeInfo()) ? static_cast<const KivDiscreteDataCollectionI*>(rtti)
                                                                 : nullptr;
}

// Two integer collections: ranges by their bounds, others element by element.
bool equalIntCollections(const KivIntCollectionI* a, const KivIntCollectionI* b) {
  // The caller has already found the sizes equal. Two ranges such as 1..1000000 are settled by
  // their bounds alone; the range 1..3 against a plain {1, 2, 3} takes the loop and is still
  // equal.
  if (a->isIntRange() && b->isIntRange()) {
    auto* ra = static_cast<const KivIntRangeI*>(a);
    auto* rb = static_cast<const KivIntRangeI*>(b);
    return ra->getLB() == rb->getLB() && ra->getUB() == rb->getUB();
  }
  KivInt n = a->getSize();
  for (KivInt i = 0; i < n; ++i)
    if (a->getIntValue(i) != b->getIntValue(i)) return false;
  return true;
}

}  // namespace

// ---- cells ---------------------------------------------------------------------------------------

KivInt KivTuplePath::KivTupleCell::getIntValue() const {
  if (kind == KivCellInt) return value;
  if (kind == KivCellNum) {
    KivNum x = getNum();
    // 3.0 comes back as 3, while 3.5 falls through to the exception, so no fraction is dropped
    // silently.
    if (KivIsExactInteger(x)) return static_cast<KivInt>(x);
  }
  throw KivWrongUsage("KivTuplePath::KivTupleCell::getIntValue() type not int nor num");
}

KivNum KivTuplePath::KivTupleCell::getNumValue() const {
  if (kind == KivCellNum) return getNum();
  if (kind == KivCellInt) return static_cast<KivNum>(value);
  throw KivWrongUsage("KivTuplePath::KivTupleCell::getNumValue() type not num nor int");
}

// ---- tuple paths ---------------------------------------------------------------------------------

namespace {
// Runs inside the member initializers, so an empty handle stops construction and the other methods
// can rely on positions_ being set.
const KivIntArray& checkedPositions(const KivIntArray& positions) {
  if (positions.isEmpty()) throw KivEmptyHandleException("KivTuplePath: path is empty");
  return positions;
}
}  // namespace

KivTuplePath::KivTuplePath(KivEnvI* env, const KivIntArray& positions, KivInt value, std::int32_t comparison)
    : KivEnvObjectI(env),
      cell_(KivTupleCell::makeInt(value)),
      positions_(checkedPositions(positions)),
      comparison_(comparison) {}

KivTuplePath::KivTuplePath(KivEnvI* env, const KivIntArray& positions, KivNum value, std::int32_t comparison)
    : KivEnvObjectI(env),
      cell_(KivTupleCell::makeNum(value)),
      positions_(checkedPositions(positions)),
      comparison_(comparison) {}

KivTuplePath::KivTuplePath(KivEnvI* env, const KivIntArray& positions, void* object, std::int32_t comparison)
    : KivEnvObjectI(env),
      cell_(KivTupleCell::makeAny(object)),
      positions_(checkedPositions(positions)),
      comparison_(comparison) {}

KivTuplePath::KivTuplePath(KivEnvI* env, const KivIntArray& positions, const KivTupleCell& cell,
                           std::int32_t comparison)
    : KivEnvObjectI(env), cell_(cell), positions_(checkedPositions(positions)), comparison_(comparison) {}

KivTuplePath::~KivTuplePath() {
  if (env_ && env_->isEnding()) return;
  positions_.end();
}

bool KivTuplePath::hasPositions(const KivIntArray& positions) const {
  if (positions.getImpl() == positions_.getImpl()) return true;
  // An empty handle must be turned away before getSize is called on it. After that the order of
  // positions counts: {0, 1} does not match {1, 0}.
  if (positions.isEmpty()) return false;
  KivInt n = positions_.getSize();
  if (positions.getSize() != n) return false;
  for (KivInt i = 0; i < n; ++i)
    if (positions[i] != positions_[i]) return false;
  return true;
}

// ---- cell arrays ---------------------------------------------------------------------------------

KivTupleCellArrayI::KivTupleCellArrayI(KivGenAlloc* memoryManager, KivInt n)
    : KivMemoryManagerObjectI(memoryManager), length_(0), cells_(nullptr) {
  if (memoryManager == nullptr) throw KivEmptyHandleException("KivTupleCellArrayI: no memory manager");
  if (n < 0) negativeIndex();
  cells_ = newCells(n);
  // Set only once the block exists, so length_ and cells_ describe the same allocation.
  length_ = n;
}

KivTupleCellArrayI::KivTupleCellArrayI(KivGenAlloc* memoryManager, const KivTupleCellArrayI& other)
    : KivMemoryManagerObjectI(memoryManager), length_(0), cells_(nullptr) {
  if (memoryManager == nullptr) throw KivEmptyHandleException("KivTupleCellArrayI: no memory manager");
  cells_ = newCells(other.length_);
  length_ = other.length_;
  if (length_ > 0)
    std::memcpy(static_cast<void*>(cells_), other.cells_, sizeof(Cell) * static_cast<std::size_t>(length_));
}

KivTupleCellArrayI::~KivTupleCellArrayI() { freeCells(cells_, length_); }

KivTupleCellArrayI* KivTupleCellArrayI::makeCopy() const {
  KivGenAlloc* memory = getMemoryManagerImpl();
  return new (memory) KivTupleCellArrayI(memory, *this);
}

KivTupleCellArrayI* KivMakeTupleCellArray(KivGenAlloc* memoryManager, KivInt n) {
  // Tested here as well as in the constructor, because operator new uses the manager before the
  // constructor runs.
  if (memoryManager == nullptr) throw KivEmptyHandleException("KivTupleCellArrayI: no memory manager");
  return new (memoryManager) KivTupleCellArrayI(memoryManager, n);
}

KivTupleCellArrayI::Cell* KivTupleCellArrayI::newCells(KivInt n) {
  if (n <= 0) return nullptr;
  std::size_t bytes = sizeof(Cell) * static_cast<std::size_t>(n);
  void* p = memoryManager_->alloc(bytes);
  std::memset(p, 0, bytes);
  return static_cast<Cell*>(p);
}

// The manager is told the size of the block, so n must be the count it was allocated with; the
// callers pass length_ before changing it.
void KivTupleCellArrayI::freeCells(Cell* cells, KivInt n) {
  if (cells && n > 0) memoryManager_->free(cells, sizeof(Cell) * static_cast<std::size_t>(n));
}

// Expects an index that has already failed its range test: a negative one gets its own message,
// and any other is reported as too large without a look at the size.
void KivTupleCellArrayI::badIndex(KivInt i) {
  if (i < 0) negativeIndex();
  indexBeyondSize();
}

void KivTupleCellArrayI::clear() {
  freeCells(cells_, length_);
  cells_ = nullptr;
  length_ = 0;
}

// Storage is exactly n cells with no spare room, so every change of length moves the cells and
// makes earlier pointers into them stale. Growing from 3 to 5 keeps 3 cells and adds 2 zeroed
// ones; shrinking from 5 to 3 keeps the first 3.
void KivTupleCellArrayI::resize(KivInt n) {
  if (n < 0) negativeIndex();
  if (n == length_) return;
  // The new block comes first because the old one is still the source of the copy, and if
  // allocation throws the array is unchanged.
  Cell* cells = newCells(n);
  KivInt common = n < length_ ? n : length_;
  if (common > 0) std::memcpy(static_cast<void*>(cells), cells_, sizeof(Cell) * static_cast<std::size_t>(common));
  freeCells(cells_, length_);
  cells_ = cells;
  length_ = n;
}

void KivTupleCellArrayI::add(const Cell& cell) {
  Cell copy = cell;  // the cell may live in this array
  resize(length_ + 1);
  cells_[length_ - 1] = copy;
}

void KivTupleCellArrayI::append(const KivTupleCellArrayI& other) {
  // Read before resizing, since appending an array to itself changes other.length_ too. With 3
  // cells, n and old are both 3, the array grows to 6, and cells 0 to 2 are copied to 3 to 5.
  KivInt n = other.length_;
  if (n == 0) return;
  KivInt old = length_;
  if (&other == this) {
    resize(old + n);
    std::memcpy(static_cast<void*>(cells_ + old), cells_, sizeof(Cell) * static_cast<std::size_t>(n));
    return;
  }
  resize(old + n);
  std::memcpy(static_cast<void*>(cells_ + old), other.cells_, sizeof(Cell) * static_cast<std::size_t>(n));
}

void KivTupleCellArrayI::copyFrom(const KivTupleCellArrayI& other) {
  // Copying onto itself would hand memcpy overlapping blocks, which it does not allow.
  if (&other == this) return;
  resize(other.length_);
  if (length_ > 0)
    std::memcpy(static_cast<void*>(cells_), other.cells_, sizeof(Cell) * static_cast<std::size_t>(length_));
}

// The kind of this array's cell alone picks the comparison, so both arrays should have the same
// kinds in the same places. Numbers compare by value, which makes 0.0 equal to -0.0 although their
// bits differ. The loop follows this array's length only, so a caller that needs equal lengths
// compares the sizes first.
bool KivTupleCellArrayI::isEqual(const KivTupleCellArrayI& other) const {
  if (&other == this) return true;
  for (KivInt i = 0; i < length_; ++i) {
    const Cell& a = cells_[i];
    const Cell& b = other[i];
    switch (a.kind) {
      case KivCellInt:
        if (a.value != b.value) return false;
        break;
      case KivCellNum:
        if (!(a.getNum() == b.getNum())) return false;
        break;
      case KivCellAny:
        if (!KivEqualCellObjects(a.getObject(), b.getObject())) return false;
        break;
      default:
        if (a.value != b.value) return false;
        break;
    }
  }
  return true;
}

void KivTupleCellArrayI::printValue(std::ostream& os, KivInt i) const {
  const Cell& c = cells_[i];
  if (c.kind == KivCellInt) {
    os << c.value;
  } else if (c.kind == KivCellNum) {
    os << c.getNum();
  } else if (c.kind == KivCellAny) {
    void* object = c.getObject();
    if (const KivSymbolI* symbol = asSymbol(object))
      os << symbol->getText();
    else if (const KivDiscreteDataCollectionI* collection = asCollection(object))
      os << KivDiscreteDataCollection(const_cast<KivDiscreteDataCollectionI*>(collection));
  }
}

void KivTupleCellArrayI::display(std::ostream& os) const {
  static constexpr const char* Prefixes[] = {"int:", "num:", "any:"};
  os << "{";
  for (KivInt i = 0; i < length_; ++i) {
    const std::int32_t kind = cells_[i].kind;
    // The kind indexes the prefix table below, so this guard has to come first, and the int, num
    // and any kinds must keep consecutive values in that order.
    if (kind < KivCellInt || kind > KivCellAny) {
      os << "unknown...";
      continue;
    }
    os << Prefixes[kind - KivCellInt];
    printValue(os, i);
    os << " ";
  }
  os << "}" << std::endl;
}

std::ostream& operator<<(std::ostream& os, const KivTupleCellArrayI& cells) {
  cells.display(os);
  return os;
}

// The target may be the source itself. With start 2 and count 3, testing cells 2 and 4 also covers
// cell 3. A count of 0 tests nothing, whatever start is, and leaves the target empty.
KivTupleCellArrayI* KivTupleCellArray::copySlice(const KivTupleCellArrayI& source, KivTupleCellArrayI* target,
                                                 KivInt start, KivInt count) {
  if (count < 0) negativeIndex();
  // Every source cell is tested before the target changes.
  if (count > 0) {
    (void)source[start];
    (void)source[start + count - 1];
  }
  if (target == &source) {
    // A slice of the array itself: move the cells down first.
    for (KivInt i = 0; i < count; ++i) source.getCells()[i] = source.getCells()[start + i];
    // Shrinking has to follow the move, because resize keeps only the leading cells and frees the
    // rest.
    target->resize(count);
    return target;
  }
  target->resize(count);
  for (KivInt i = 0; i < count; ++i) target->getCells()[i] = source.getCells()[start + i];
  return target;
}

// ---- object equality ----------------------------------------------------------------------------

bool KivIsAtomicCellObject(const void* object) { return object == nullptr || asCollection(object) == nullptr; }

bool KivEqualCellObjects(const void* a, const void* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  if (const KivSymbolI* sa = asSymbol(a)) {
    const KivSymbolI* sb = asSymbol(b);
    if (!sb) return false;
    // Symbols are interned per environment, so two addresses in one environment mean two different
    // symbols and no text needs comparing.
    if (sa->getEnv() == sb->getEnv()) return false;
    // Symbols of different environments: the other's text interned in this symbol's environment.
    return sa->getEnv()->makeSymbol(sb->getText()) == sa;
  }
  const KivDiscreteDataCollectionI* ca = asCollection(a);
  const KivDiscreteDataCollectionI* cb = asCollection(b);
  if (!ca || !cb) return false;
  return KivEqualCollections(ca, cb);
}

// Elements are compared in iteration order, so {1, 2} and {2, 1} differ. Both sides must be of the
// same family: an integer collection never equals a number collection, even with matching values.
// Two null pointers count as equal.
bool KivEqualCollections(const KivDiscreteDataCollectionI* a, const KivDiscreteDataCollectionI* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  if (a->getSize() != b->getSize()) return false;
  if (a->isIntCollection() && b->isIntCollection())
    return equalIntCollections(static_cast<const KivIntCollectionI*>(a), static_cast<const KivIntCollectionI*>(b));
  if (a->isNumCollection() && b->isNumCollection()) {
    KivInt n = a->getSize();
    for (KivInt i = 0; i < n; ++i)
      if (!(a->getNumValue(i) == b->getNumValue(i))) return false;
    return true;
  }
  if (a->isAnyCollection() && b->isAnyCollection()) {
    if (a->isTupleCollection() && b->isTupleCollection()) {
      auto* ta = const_cast<KivTupleCollectionI*>(static_cast<const KivTupleCollectionI*>(a));
      auto* tb = const_cast<KivTupleCollectionI*>(static_cast<const KivTupleCollectionI*>(b));
      KivInt n = ta->getSize();
      for (KivInt i = 0; i < n; ++i) {
        // Rows are paired by position, which positionToRow turns into each collection's own row
        // number. Both arrays belong to this loop and are deleted before the early return, so a
        // mismatch leaks nothing.
        KivTupleCellArrayI* ra = ta->getTupleCells(ta->positionToRow(i));
        KivTupleCellArrayI* rb = tb->getTupleCells(tb->positionToRow(i));
        bool equal = ra->getSize() == rb->getSize() && ra->isEqual(*rb);
        delete ra;
        delete rb;
        if (!equal) return false;
      }
      return true;
    }
    if (a->isTupleCollection() || b->isTupleCollection()) return false;
    KivInt n = a->getSize();
    // Elements are compared directly, not through KivEqualCellObjects, so symbol texts and nested
    // collections are not looked into here.
    for (KivInt i = 0; i < n; ++i)
      if (a->getAnyValue(i) != b->getAnyValue(i)) return false;
    return true;
  }
  return false;
}
