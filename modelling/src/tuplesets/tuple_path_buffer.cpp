// Path lists and path buffers.
#include "kiv/tuple_path_buffer.h"

#include <cstring>
#include <ostream>

#include "kiv/collection_handles.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"

namespace {

// Stores cell values under column paths, in a growable array of path pointers and a path buffer
// built on it that sets, merges, sorts and prints them. A column path is an array of positions:
// one entry names a column, further entries lead into nested tuple columns. The list owns just its
// pointer array, while the buffer owns the paths and deletes them in clear. The set methods end in
// setCellValue, which overwrites the cell of an equal path or appends a new path. Sorting asks a
// collection's schema for flat column numbers, so it needs the collection the paths refer to.
[[noreturn]] void tuplePathNegativeIndex() {
  throw KivWrongUsage("ASSERT FAILED: Index out of bounds operation: negative index");
}

[[noreturn]] void tuplePathIndexBeyondSize() {
  throw KivWrongUsage(
      "ASSERT FAILED: X& KivArray::operator[] (KivInt i) : Out of bounds operation: index superior to size of "
      "array");
}

// A copy of a position array in that array's own allocator.
KivIntArray copyPositions(const KivIntArray& positions) {
  KivGenAlloc* alloc = positions.getImpl()->getMemoryManagerImpl();
  return KivIntArray(new (alloc) KivArrayI(alloc, *positions.getImpl()));
}

}  // namespace

// ---- path lists ----------------------------------------------------------------------------------

KivTuplePathListI::KivTuplePathListI(KivEnvI* env, const KivTuplePathListI& other) : KivEnvObjectI(env) {
  // Copies pointers, not paths: both lists then refer to the same KivTuplePath objects, and
  // neither list deletes them.
  setSize(other.count_);
  for (KivInt i = 0; i < count_; ++i) items_[i] = other.items_[i];
}

KivTuplePathListI::~KivTuplePathListI() {
  if (env_ && env_->isEnding()) return;
  clearItems();
}

KivTuplePath* KivTuplePathListI::get(KivInt i) const {
  if (i < 0) tuplePathNegativeIndex();
  if (i >= count_) tuplePathIndexBeyondSize();
  return items_[i];
}

void KivTuplePathListI::set(KivInt i, KivTuplePath* path) {
  if (i < 0) tuplePathNegativeIndex();
  if (i >= count_) tuplePathIndexBeyondSize();
  items_[i] = path;
}

void KivTuplePathListI::add(KivTuplePath* path) {
  KivInt count = count_;
  // The array grows by one entry per call, so adding 100 paths one by one copies 4950 pointers.
  // The new array is filled before clearItems runs, because that frees the old one and sets count_
  // to 0; the local count keeps the size for the last line.
  auto** items = static_cast<KivTuplePath**>(env_->alloc(sizeof(KivTuplePath*) * static_cast<std::size_t>(count + 1)));
  for (KivInt i = 0; i < count; ++i) items[i] = items_[i];
  items[count] = path;
  clearItems();
  items_ = items;
  count_ = count + 1;
}

// Resizing does not keep the old entries: the list afterwards holds n null pointers, or no array
// at all for 0.
void KivTuplePathListI::setSize(KivInt n) {
  if (n < 0) tuplePathNegativeIndex();
  KivTuplePath** items = nullptr;
  if (n > 0) {
    items = static_cast<KivTuplePath**>(env_->alloc(sizeof(KivTuplePath*) * static_cast<std::size_t>(n)));
    for (KivInt i = 0; i < n; ++i) items[i] = nullptr;
  }
  clearItems();
  items_ = items;
  count_ = n;
}

void KivTuplePathListI::clearItems() {
  // free is told the size of the block, so count_ must still match the allocated length here and
  // may be reset just afterwards.
  if (items_) env_->free(items_, sizeof(KivTuplePath*) * static_cast<std::size_t>(count_));
  items_ = nullptr;
  count_ = 0;
}

// ---- path buffers --------------------------------------------------------------------------------

KivTuplePathBufferI::KivTuplePathBufferI(KivEnvI* env) : KivEnvObjectI(env), paths_(new (env) KivTuplePathListI(env)) {}

KivTuplePathBufferI::~KivTuplePathBufferI() {
  if (env_ && env_->isEnding()) return;
  // The paths must go before the list, whose destructor frees the pointer array alone.
  clear();
  delete paths_;
}

// Appends without looking for an equal path. The new path takes over the positions array, so a
// caller that wants to keep its own array has to pass a copy.
KivTuplePath* KivTuplePathBufferI::addPath(const KivIntArray& positions, const KivTupleCell& cell) {
  auto* path = new (env_) KivTuplePath(env_, positions, cell);
  paths_->add(path);
  return path;
}

KivTuplePath* KivTuplePathBufferI::addIntPath(const KivIntArray& positions, KivInt value) {
  return addPath(positions, KivTupleCell::makeInt(value));
}

KivTuplePath* KivTuplePathBufferI::addNumPath(const KivIntArray& positions, KivNum value) {
  return addPath(positions, KivTupleCell::makeNum(value));
}

KivTuplePath* KivTuplePathBufferI::addAnyPath(const KivIntArray& positions, void* object) {
  return addPath(positions, KivTupleCell::makeAny(object));
}

// With owned set, the array passes to the buffer: it is ended when an equal path exists, since
// that path has its own, and otherwise goes into the new path. Without owned the caller keeps its
// array and a new path gets a copy. The throw for an empty handle comes before either, so the
// array is then still the caller's.
KivTuplePath* KivTuplePathBufferI::setCellValue(KivIntArray& positions, bool owned, const KivTupleCell& cell) {
  if (positions.isEmpty()) throw KivEmptyHandleException("KivTuplePath: path is empty");
  if (KivTuplePath* path = find(positions)) {
    path->setCell(cell);
    if (owned) positions.end();
    return path;
  }
  if (owned) {
    KivTuplePath* path = addPath(positions, cell);
    return path;
  }
  return addPath(copyPositions(positions), cell);
}

KivTuplePath* KivTuplePathBufferI::setIntValue(KivIntArray& positions, bool owned, KivInt value) {
  return setCellValue(positions, owned, KivTupleCell::makeInt(value));
}

KivTuplePath* KivTuplePathBufferI::setNumValue(KivIntArray& positions, bool owned, KivNum value) {
  return setCellValue(positions, owned, KivTupleCell::makeNum(value));
}

KivTuplePath* KivTuplePathBufferI::setAnyValue(KivIntArray& positions, bool owned, void* object) {
  return setCellValue(positions, owned, KivTupleCell::makeAny(object));
}

KivTuplePath* KivTuplePathBufferI::setIntValue(KivInt column, KivInt value) {
  // Column 4 becomes the one-entry path [4]. It is passed as owned, so setCellValue either stores
  // this array or ends it.
  KivIntArray positions(KivEnv(env_), 1, column);
  return setCellValue(positions, true, KivTupleCell::makeInt(value));
}

KivTuplePath* KivTuplePathBufferI::setNumValue(KivInt column, KivNum value) {
  KivIntArray positions(KivEnv(env_), 1, column);
  return setCellValue(positions, true, KivTupleCell::makeNum(value));
}

KivTuplePath* KivTuplePathBufferI::setAnyValue(KivInt column, void* object) {
  KivIntArray positions(KivEnv(env_), 1, column);
  return setCellValue(positions, true, KivTupleCell::makeAny(object));
}

KivTuplePath* KivTuplePathBufferI::find(const KivIntArray& positions) const {
  KivInt n = paths_->getSize();
  for (KivInt i = 0; i < n; ++i) {
    KivTuplePath* path = paths_->get(i);
    if (path->hasPositions(positions)) return path;
  }
  return nullptr;
}

KivTuplePath* KivTuplePathBufferI::findColumn(KivInt column) const {
  KivInt n = paths_->getSize();
  for (KivInt i = 0; i < n; ++i) {
    KivTuplePath* path = paths_->get(i);
    const KivIntArray& positions = path->getPositions();
    // A path that leads into a tuple column does not count: [3, 0] is no match for column 3.
    if (positions.getSize() == 1 && positions[0] == column) return path;
  }
  return nullptr;
}

void KivTuplePathBufferI::clear() {
  KivInt n = paths_->getSize();
  for (KivInt i = 0; i < n; ++i) delete paths_->get(i);
  paths_->clearItems();
  sorted_ = 0;
}

void KivTuplePathBufferI::merge(const KivTuplePathBufferI& other, KivInt prefix) {
  if (&other == this && prefix == -1) return;
  // The count is taken before the loop, so that a buffer merged into itself under a prefix does
  // not pick up the paths it has just appended.
  KivInt n = other.getSize();
  for (KivInt i = 0; i < n; ++i) {
    KivTuplePath* path = other.getPath(i);
    const KivTupleCell& cell = path->getCell();
    const KivIntArray& positions = path->getPositions();
    if (prefix == -1) {
      if (KivTuplePath* existing = find(positions)) {
        // An integer, number or object cell replaces the existing one; a cell of another kind
        // leaves it unchanged.
        if (cell.kind == KivCellInt || cell.kind == KivCellNum || cell.kind == KivCellAny) existing->setCell(cell);
      } else {
        addPath(copyPositions(positions), cell);
      }
    } else {
      KivInt m = positions.getSize();
      KivIntArray longer(KivEnv(env_), m + 1);
      // With prefix 2 the path [0, 1] becomes [2, 0, 1]. This branch appends without a search, so
      // an equal path already present is not replaced.
      longer[0] = prefix;
      for (KivInt k = 0; k < m; ++k) longer[k + 1] = positions[k];
      addPath(longer, cell);
    }
  }
}

void KivTuplePathBufferI::sortByColumn(KivTupleCollectionI* collection) {
  KivInt n = paths_->getSize();
  if (n > 1) {
    KivTupleSchemaI* schema = collection->getSchema();
    KivIntArray keys(KivEnv(env_), n);
    bool ordered = true;
    KivInt previous = -1;
    for (KivInt i = 0; i < n; ++i) {
      keys[i] = schema->getFlatIndexOfPath(paths_->get(i)->getPositions());
      if (keys[i] < previous) ordered = false;
      previous = keys[i];
    }
    if (!ordered) {
      // Stable reorder: each path goes to the place of its key among the sorted keys.
      KivTuplePathListI copy(env_, *paths_);
      KivIntArray sortedKeys(KivEnv(env_), n);
      for (KivInt i = 0; i < n; ++i) sortedKeys[i] = keys[i];
      for (KivInt i = 1; i < n; ++i) {
        KivInt v = sortedKeys[i];
        KivInt j = i - 1;
        while (j >= 0 && sortedKeys[j] > v) {
          sortedKeys[j + 1] = sortedKeys[j];
          --j;
        }
        sortedKeys[j + 1] = v;
      }
      for (KivInt i = 0; i < n; ++i) {
        // A path that has been placed is nulled in the copy, which keeps equal keys in their old
        // order. Keys 5, 2, 5 sort to 2, 5, 5: place 0 gets path 1, place 1 gets path 0, and place
        // 2 skips the nulled path 0 and gets path 2.
        for (KivInt j = 0; j < n; ++j) {
          if (copy.get(j) && keys[j] == sortedKeys[i]) {
            paths_->set(i, copy.get(j));
            copy.set(j, nullptr);
            break;
          }
        }
      }
      sortedKeys.end();
    }
    keys.end();
  }
  sorted_ = 1;
}

KivTupleCellArrayI* KivTuplePathBufferI::makeCells(KivTupleCollectionI* collection) {
  return collection->makeCellsOfPathBuffer(this);
}

void KivTuplePathBufferI::display(std::ostream& os) const {
  // An integer 7 prints as "column(2) = 7 " under the path [2] and as "column(2.0.) = 7 " under
  // [2, 0], with a dot after each position of a longer path.
  KivInt n = paths_->getSize();
  for (KivInt i = 0; i < n; ++i) {
    KivTuplePath* path = paths_->get(i);
    if (i > 0) os << " And ";
    os << "column(";
    const KivIntArray& positions = path->getPositions();
    KivInt m = positions.getSize();
    if (m == 1) {
      os << positions[0];
    } else {
      for (KivInt k = 0; k < m; ++k) os << positions[k] << ".";
    }
    os << ")";
    os << " = ";
    const KivTupleCell& cell = path->getCell();
    switch (cell.kind) {
      case KivCellInt:
        os << cell.value << " ";
        break;
      case KivCellNum:
        os << cell.getNum() << " ";
        break;
      case KivCellAny: {
        void* object = cell.getObject();
        // A null object leaves the text after the equals sign empty.
        if (!object) break;
        auto* rtti = static_cast<KivRtti*>(object);
        if (rtti->isType(KivSymbolI::GetTypeInfo())) {
          os << static_cast<KivSymbolI*>(rtti)->getText() << " ";
        } else if (rtti->isType(KivIntCollectionI::GetTypeInfo()) || rtti->isType(KivNumCollectionI::GetTypeInfo()) ||
                   rtti->isType(KivAnyCollectionI::GetTypeInfo())) {
          os << KivDiscreteDataCollection(static_cast<KivDiscreteDataCollectionI*>(rtti)) << " ";
        }
        break;
      }
      default:
        break;
    }
  }
}

std::ostream& operator<<(std::ostream& os, const KivTuplePathBufferI& buffer) {
  buffer.display(os);
  return os;
}
