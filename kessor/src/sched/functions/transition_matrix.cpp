/*
 * Stores distances between pairs of integer types and answers questions about them: triangle
 * inequality, semi-convexity, identical types, merging and comparison. A type is first mapped to
 * an index, directly while the matrix is contiguous and otherwise through a binary trie in nodes_,
 * and the index pair then selects a cell of table_. The table has either a growing layout or a
 * static row-major one; expand() turns the first into the second and cell() hides the difference.
 * Compaction and remapping fill a new table from the old one first and only then rewrite the map.
 * Computed properties are cached behind bits of flags_.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

#include "zovp/kernel/allocators.h"
#include "zovp/sched/functions.h"

namespace {
constexpr std::int64_t InitialNodes = 16;
// applyMinimalLengths uses this as the length of an index for which no length was given.
constexpr std::int64_t transitionMatrixHorizon = 4503599627370494LL;

// Comparing instead of subtracting keeps the sign right for values whose difference would not fit
// in an int.
int transitionMatrixCompareUnsigned(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }
int transitionMatrixCompareSigned(std::int64_t a, std::int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Storage

std::int64_t* ZovTransitionMatrixI::allocateEntries(std::int64_t count) {
  // A count of zero gives a null table, which freeTable skips. The block is zeroed so that pairs
  // nobody has set read as distance 0.
  if (count <= 0) return nullptr;
  auto* block = static_cast<std::int64_t*>(allocator_->allocate(static_cast<std::uint64_t>(count) * 8));
  std::memset(block, 0, static_cast<std::size_t>(count) * 8);
  return block;
}

// Both table sizes are computed from capacity_, so this has to run before capacity_ changes. The
// pointers are cleared so that rebuildRows allocates a row array of the new size.
void ZovTransitionMatrixI::freeTable() {
  if (table_) allocator_->free(table_, static_cast<std::uint64_t>(capacity_ * capacity_) * 8);
  if (rows_) allocator_->free(rows_, static_cast<std::uint64_t>(capacity_) * sizeof(std::int64_t*));
  table_ = nullptr;
  rows_ = nullptr;
}

// In the growing layout index m owns the shell of cells m*m to m*m + 2m, and rows_[m] points at
// its middle, m*(m + 1). Shell 2 is cells 4 to 8 with its pointer at 6. In the static layout
// rows_[m] is the start of row m. An existing row array is reused, so it must already have
// capacity_ entries.
void ZovTransitionMatrixI::rebuildRows() {
  if (capacity_ <= 0) return;
  if (!rows_)
    rows_ = static_cast<std::int64_t**>(
        allocator_->allocate(static_cast<std::uint64_t>(capacity_) * sizeof(std::int64_t*)));
  // assign can leave a static table with more capacity than indices; the surplus row pointers are
  // simply parked at table_.
  std::int64_t used = isStatic() ? std::min(capacity_, n_) : capacity_;
  for (std::int64_t m = 0; m < capacity_; ++m)
    rows_[m] = m < used ? table_ + (isStatic() ? m * n_ : m * (m + 1)) : table_;
}

// Starts in the growing layout with room for 8 types. The node made here is the trie root and must
// be number 0, since findSlot begins there.
ZovTransitionMatrixI::ZovTransitionMatrixI(ZovAllocator* allocator) : allocator_(allocator) {
  capacity_ = 8;
  table_ = allocateEntries(capacity_ * capacity_);
  rebuildRows();
  flags_ = FreshFlag;
  nodes_ = static_cast<Node*>(allocator_->allocate(InitialNodes * sizeof(Node)));
  nodeCapacity_ = InitialNodes;
  newNode();
}

// Types 0 to n - 1 are their own indices here, so no map entries are needed. CompactedFlag is set
// although the cells are all equal: compact() then returns at once, and the numbering stays as it
// is while values are filled in.
ZovTransitionMatrixI::ZovTransitionMatrixI(ZovAllocator* allocator, std::int64_t n) : allocator_(allocator) {
  n_ = n;
  capacity_ = n;
  flags_ = ContiguousFlag | StaticFlag | CompactedFlag | FreshFlag;
  table_ = allocateEntries(n * n);
  rebuildRows();
  nodes_ = static_cast<Node*>(allocator_->allocate(InitialNodes * sizeof(Node)));
  nodeCapacity_ = InitialNodes;
  newNode();
}

ZovTransitionMatrixI::~ZovTransitionMatrixI() {
  if (nodes_) allocator_->free(nodes_, static_cast<std::uint64_t>(nodeCapacity_) * sizeof(Node));
  if (types_) allocator_->free(types_, static_cast<std::uint64_t>(typeCapacity_) * 8);
  freeTable();
}

// Valid only for the growing layout: the first capacity_ * capacity_ cells keep their positions
// there, so one memcpy moves the old entries. Each step multiplies the capacity by about 1.414,
// which roughly doubles the cell count: 8 becomes 12, then 17. Zero needs its own case, as
// multiplying would leave it at 0.
void ZovTransitionMatrixI::growTo(std::int64_t size) {
  if (size <= capacity_) return;
  std::int64_t capacity = capacity_;
  while (capacity < size)
    capacity = capacity == 0 ? 2 : static_cast<std::int64_t>(std::ceil(1.414 * static_cast<double>(capacity)));
  std::int64_t* table = allocateEntries(capacity * capacity);
  if (table_) std::memcpy(table, table_, static_cast<std::size_t>(capacity_ * capacity_) * 8);
  freeTable();
  table_ = table;
  capacity_ = capacity;
  rebuildRows();
}

// value(a, b) may read the current table through entry(), so the old table, n_ and the layout flag
// stay untouched until the new cells are all written. The result is static with exactly size *
// size cells. Callers renumber the type map themselves.
template <class F>
void ZovTransitionMatrixI::replaceTable(std::int64_t size, F value) {
  std::int64_t* table = allocateEntries(size * size);
  for (std::int64_t a = 0; a < size; ++a)
    for (std::int64_t b = 0; b < size; ++b) table[a * size + b] = value(a, b);
  freeTable();
  table_ = table;
  n_ = size;
  capacity_ = size;
  flags_ |= StaticFlag;
  rebuildRows();
}

// In the growing layout a pair lies in the shell of its larger index, at the signed offset j - i
// from the middle. Cell (1, 2) is rows_[2][1], table position 7, and (2, 1) is rows_[2][-1],
// position 5. The reference dies with the table, so take it after any call that may add an index.
std::int64_t& ZovTransitionMatrixI::cell(std::int64_t i, std::int64_t j) {
  if (isStatic()) return table_[i * n_ + j];
  return rows_[std::max(i, j)][j - i];
}

std::int64_t ZovTransitionMatrixI::entry(std::int64_t i, std::int64_t j) const {
  return const_cast<ZovTransitionMatrixI*>(this)->cell(i, j);
}

// ---------------------------------------------------------------------------------------------
// Type map and type list

std::int64_t ZovTransitionMatrixI::newNode() {
  // Growing moves the node array, so pointers into it do not survive this call; children are
  // stored as node numbers, which stay valid.
  if (nodeCount_ == nodeCapacity_) {
    std::int64_t capacity = nodeCapacity_ * 2;
    auto* nodes = static_cast<Node*>(allocator_->allocate(static_cast<std::uint64_t>(capacity) * sizeof(Node)));
    std::memcpy(nodes, nodes_, static_cast<std::size_t>(nodeCount_) * sizeof(Node));
    allocator_->free(nodes_, static_cast<std::uint64_t>(nodeCapacity_) * sizeof(Node));
    nodes_ = nodes;
    nodeCapacity_ = capacity;
  }
  // -1 marks both a missing child and a node whose type has no index.
  nodes_[nodeCount_] = {-1, -1, -1};
  return nodeCount_++;
}

// Walks the bits of type below its leading 1 bit, right for 1 and left for 0. Type 1 is the root
// itself, and type 5 (binary 101) is left, then right. Types of different bit length end at
// different depths, so no two share a node. Without create, a missing child gives null. The
// pointer holds only until the next node is made.
std::int64_t* ZovTransitionMatrixI::findSlot(std::int64_t type, bool create) {
  // Zero has no leading 1 bit, so the scan below would run past bit 0; it gets a slot of its own.
  if (type == 0) return &zeroTypeIndex_;
  int top = 63;
  while (((static_cast<std::uint64_t>(type) >> top) & 1u) == 0) --top;
  std::int64_t node = 0;
  for (int bit = top - 1; bit >= 0; --bit) {
    bool right = ((static_cast<std::uint64_t>(type) >> bit) & 1u) != 0;
    std::int64_t next = right ? nodes_[node].right : nodes_[node].left;
    if (next < 0) {
      if (!create) return nullptr;
      next = newNode();
      // newNode may have moved nodes_, so the parent is addressed by its number again.
      if (right)
        nodes_[node].right = next;
      else
        nodes_[node].left = next;
    }
    node = next;
  }
  return &nodes_[node].value;
}

// Gives -1 for a type without an index. A node that exists only as a step towards a longer type
// still holds -1: after adding type 5, a lookup of type 2 finds a node and yet reports it as
// unknown.
std::int64_t ZovTransitionMatrixI::getIndex(std::int64_t type) const {
  if (type < 0) return -1;
  if (isContiguous()) return type < n_ ? type : -1;
  const std::int64_t* slot = const_cast<ZovTransitionMatrixI*>(this)->findSlot(type, false);
  return slot ? *slot : -1;
}

void ZovTransitionMatrixI::setIndex(std::int64_t type, std::int64_t index) { *findSlot(type, true) = index; }

// Callers push a type only if it is not in the list yet. compact relies on this, as it renumbers
// once per list entry.
void ZovTransitionMatrixI::pushType(std::int64_t type) {
  if (typeCount_ == typeCapacity_) {
    std::int64_t capacity = typeCapacity_ == 0 ? 8 : typeCapacity_ * 2;
    auto* types = static_cast<std::int64_t*>(allocator_->allocate(static_cast<std::uint64_t>(capacity) * 8));
    if (types_) {
      std::memcpy(types, types_, static_cast<std::size_t>(typeCount_) * 8);
      allocator_->free(types_, static_cast<std::uint64_t>(typeCapacity_) * 8);
    }
    types_ = types;
    typeCapacity_ = capacity;
  }
  types_[typeCount_++] = type;
}

// Keeps the allocated arrays and resets only the counts. The root has to be made again at once,
// because findSlot reads node 0 without checking.
void ZovTransitionMatrixI::clearMap() {
  zeroTypeIndex_ = -1;
  nodeCount_ = 0;
  newNode();
  typeCount_ = 0;
}

// Several types can share an index after compact(); the one earliest in the list is returned.
std::int64_t ZovTransitionMatrixI::typeOfIndex(std::int64_t index) const {
  if (isContiguous()) return index;
  for (std::int64_t k = 0; k < typeCount_; ++k)
    if (getIndex(types_[k]) == index) return types_[k];
  return index;
}

// Writes the implicit identity map out in full. It must run while n_ still counts only the
// existing types, so getOrAddIndex calls it before raising n_.
void ZovTransitionMatrixI::makeNonContiguous() {
  if (!isContiguous()) return;
  flags_ &= ~ContiguousFlag;
  clearMap();
  for (std::int64_t t = 0; t < n_; ++t) {
    setIndex(t, t);
    pushType(t);
  }
}

// Gives an unknown type the next index, n_. The indices of the other types do not change, but the
// table may move.
std::int64_t ZovTransitionMatrixI::getOrAddIndex(std::int64_t type) {
  std::int64_t index = getIndex(type);
  if (index >= 0) return index;
  makeNonContiguous();
  if (isStatic()) {
    // A row-major table moves its rows when it grows: rebuild it one index larger.
    std::int64_t old = n_;
    std::int64_t* table = allocateEntries((old + 1) * (old + 1));
    for (std::int64_t i = 0; i < old; ++i)
      for (std::int64_t j = 0; j < old; ++j) table[i * (old + 1) + j] = table_[i * old + j];
    freeTable();
    table_ = table;
    capacity_ = old + 1;
    n_ = old + 1;
    rebuildRows();
  } else {
    // Old cells keep their place in this layout, so nothing is copied until the spare capacity
    // runs out.
    growTo(n_ + 1);
    ++n_;
  }
  setIndex(type, n_ - 1);
  pushType(type);
  // A new type at distance 0 may break the triangle inequality or the semi-convexity.
  flags_ &= ~(LMinKnownFlag | SemiConvexKnownFlag | SemiConvexFlag);
  return n_ - 1;
}

// A growing matrix adds unknown types on the way. A static one does not, so there both types must
// already have an index, as cell() does not check for -1.
void ZovTransitionMatrixI::setValue(std::int64_t fromType, std::int64_t toType, std::int64_t value) {
  if (!isStatic()) {
    // Both indices are obtained before the cell is taken, because adding the second type can
    // replace the table.
    std::int64_t i = getOrAddIndex(fromType);
    std::int64_t j = getOrAddIndex(toType);
    cell(i, j) = value;
  } else {
    cell(getIndex(fromType), getIndex(toType)) = value;
  }
}

// Both types must be known; entry() does not check for the index -1.
std::int64_t ZovTransitionMatrixI::getValue(std::int64_t fromType, std::int64_t toType) const {
  return entry(getIndex(fromType), getIndex(toType));
}

// The wildcard gets a type number one above the largest in use, or 0 when there are no types, so
// it cannot coincide with another. Being new, it also gets the last index, which computeProperties
// depends on. A second call does nothing.
void ZovTransitionMatrixI::addWildcard() {
  if (wildcard_ >= 0) return;
  std::int64_t largest = -1;
  for (std::int64_t k = 0; k < getNbTypes(); ++k) largest = std::max(largest, getType(k));
  wildcard_ = getOrAddIndex(largest + 1);
}

// The cells are read through cell() in the old layout, so StaticFlag may be set only once the copy
// is complete.
void ZovTransitionMatrixI::expand() {
  if (isStatic()) return;
  std::int64_t n = n_;
  std::int64_t* table = allocateEntries(n * n);
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j < n; ++j) table[i * n + j] = cell(i, j);
  freeTable();
  table_ = table;
  capacity_ = n;
  flags_ |= StaticFlag;
  rebuildRows();
}

// ---------------------------------------------------------------------------------------------
// Properties

bool ZovTransitionMatrixI::isSemiConvex() {
  // Along row i and column i the values must not rise on the way to the diagonal nor fall after
  // it. With i = 1 the row 4, 0, 3 passes; with i = 0 the row 0, 5, 3 fails because 5 > 3. The
  // answer depends on how the types are numbered, hence adding an index discards it.
  if (flags_ & SemiConvexKnownFlag) return (flags_ & SemiConvexFlag) != 0;
  expand();
  bool convex = true;
  std::int64_t n = n_;
  for (std::int64_t i = 0; i < n && convex; ++i) {
    for (std::int64_t j = 0; j < i && convex; ++j)
      convex = entry(i, j) >= entry(i, j + 1) && entry(j, i) >= entry(j + 1, i);
    for (std::int64_t k = i; k < n - 1 && convex; ++k)
      convex = entry(i, k) <= entry(i, k + 1) && entry(k, i) <= entry(k + 1, i);
  }
  flags_ |= SemiConvexKnownFlag;
  if (convex) flags_ |= SemiConvexFlag;
  flags_ &= ~FreshFlag;
  return convex;
}

// Finds the smallest length L >= 0 for which d(i, j) + L + d(j, k) >= d(i, k) holds for all
// indices except the wildcard. With d(i, k) = 10, d(i, j) = 2 and d(j, k) = 3 the result is at
// least 5. The search skips pairs on the assumption that distances are not negative.
std::int64_t ZovTransitionMatrixI::computeProperties() {
  if (flags_ & LMinKnownFlag) return lMin_;
  expand();
  std::int64_t m = n_;
  // With wildcard distances of 0 a detour through it costs only its own length, so the length
  // needed is the largest distance between the other types. The loops stop before index n_ - 1 and
  // so take the wildcard to be the last index.
  if (wildcard_ >= 0) {
    lMinWildcard_ = 0;
    for (std::int64_t i = 0; i + 1 < n_; ++i)
      for (std::int64_t j = 0; j + 1 < n_; ++j) lMinWildcard_ = std::max(lMinWildcard_, entry(i, j));
    m = n_ - 1;
  }
  std::int64_t result = 0;
  if (m > 1) {
    bool symmetric = true;
    for (std::int64_t i = 0; i < m && symmetric; ++i)
      for (std::int64_t j = i + 1; j < m && symmetric; ++j) symmetric = entry(i, j) == entry(j, i);
    std::vector<std::pair<std::int64_t, std::int64_t>> sorted(static_cast<std::size_t>(m));
    for (std::int64_t i = 0; i < m; ++i) {
      for (std::int64_t j = 0; j < m; ++j) sorted[static_cast<std::size_t>(j)] = {entry(i, j), j};
      // With row i sorted by distance, only an intermediate type that stands earlier can leave a
      // positive gap: a later one is at least as far from i as the target.
      std::sort(sorted.begin(), sorted.end());
      if (symmetric) {
        for (std::int64_t p = m - 1; p >= 1; --p) {
          auto [vk, k] = sorted[static_cast<std::size_t>(p)];
          // In a symmetric matrix (i, k) and (k, i) give the same gap, so one of them is enough.
          if (k < i) continue;
          std::int64_t best = INT64_MAX;
          for (std::int64_t q = 0; q < p; ++q) {
            auto [vl, l] = sorted[static_cast<std::size_t>(q)];
            best = std::min(best, vl + entry(k, l));
          }
          result = std::max(result, vk - best);
        }
      } else {
        for (std::int64_t a = 0; a < m; ++a)
          for (std::int64_t b = a + 1; b < m; ++b) {
            auto [va, ia] = sorted[static_cast<std::size_t>(a)];
            auto [vb, ib] = sorted[static_cast<std::size_t>(b)];
            result = std::max(result, vb - entry(ia, ib) - va);
          }
      }
    }
  }
  lMin_ = result;
  flags_ |= LMinKnownFlag;
  flags_ &= ~FreshFlag;
  return result;
}

// Lowers distances that a chain through other types, each with its minimal length, can undercut.
// types may be null, in which case k is itself the type. computeProperties also makes the table
// static, and its result shows when there is nothing to lower.
void ZovTransitionMatrixI::applyMinimalLengths(std::int64_t count, const std::int64_t* types,
                                               const std::int64_t* minLengths) {
  std::int64_t length = computeProperties();
  if (length == 0 && wildcard_ < 0) return;
  // Types that share an index contribute the smallest of their lengths. An index without a listed
  // type keeps the horizon, so a detour through it costs at least that much.
  std::vector<std::int64_t> q(static_cast<std::size_t>(n_), transitionMatrixHorizon);
  std::int64_t smallest = transitionMatrixHorizon;
  bool allKnown = true;
  for (std::int64_t k = 0; k < count; ++k) {
    std::int64_t index = getIndex(types ? types[k] : k);
    if (index < 0) {
      allKnown = false;
      continue;
    }
    q[static_cast<std::size_t>(index)] = std::min(q[static_cast<std::size_t>(index)], minLengths[k]);
    smallest = std::min(smallest, minLengths[k]);
  }
  // The wildcard's index takes part only if some listed type was unknown.
  std::int64_t size = wildcard_ >= 0 && allKnown ? n_ - 1 : n_;
  if (smallest < length) {
    // Shortest paths with the intermediate index j outermost; that order makes one pass enough,
    // since paths through earlier j are already included. With cell(i, j) = 2, q[j] = 1 and
    // cell(j, k) = 3 an entry of 10 drops to 6. k == i is not skipped, so diagonal entries can
    // drop too.
    for (std::int64_t j = 0; j < size; ++j)
      for (std::int64_t i = 0; i < size; ++i) {
        if (i == j) continue;
        for (std::int64_t k = 0; k < size; ++k) {
          if (k == j) continue;
          std::int64_t via = cell(i, j) + q[static_cast<std::size_t>(j)] + cell(j, k);
          if (via < cell(i, k)) cell(i, k) = via;
        }
      }
  }
  // Entries may have changed, so the next computeProperties has to measure again.
  lMin_ = 0;
  flags_ &= ~LMinKnownFlag;
}

// Reports the first triple found, as types rather than indices: going through via with a stay of
// length is shorter than the direct distance. The outputs are left untouched when it returns
// false.
bool ZovTransitionMatrixI::findTriangleViolation(std::int64_t& from, std::int64_t& to, std::int64_t& via,
                                                 std::int64_t length) {
  for (std::int64_t i = 0; i < n_; ++i)
    for (std::int64_t j = 0; j < n_; ++j) {
      if (j == i) continue;
      for (std::int64_t k = 0; k < n_; ++k) {
        if (k == i) continue;
        if (entry(j, i) + length + entry(i, k) < entry(j, k)) {
          from = typeOfIndex(j);
          to = typeOfIndex(k);
          via = typeOfIndex(i);
          return true;
        }
      }
    }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Compaction, merge, unification and remapping

void ZovTransitionMatrixI::compact() {
  // Indices are merged when their whole rows and columns agree. For the rows 0 5 0, 5 0 5, 0 5 0
  // indices 0 and 2 are equal: classOf becomes 0, 1, 0 and the new table is 0 5, 5 0. Classes are
  // numbered in the order of their first members.
  if (flags_ & CompactedFlag) return;
  expand();
  std::int64_t n = n_;
  std::vector<std::uint64_t> hashes(static_cast<std::size_t>(n));
  std::vector<std::int64_t> classOf(static_cast<std::size_t>(n));
  std::vector<std::int64_t> representatives;
  for (std::int64_t j = 0; j < n; ++j) {
    ZovFnvHash hash;
    for (std::int64_t i = 0; i < n; ++i) {
      hash.add(entry(j, i));
      hash.add(entry(i, j));
    }
    hashes[static_cast<std::size_t>(j)] = hash.get();
    std::int64_t found = -1;
    for (std::size_t c = 0; c < representatives.size() && found < 0; ++c) {
      std::int64_t r = representatives[c];
      // The hash only rules candidates out; equal hashes are still compared cell by cell.
      if (hashes[static_cast<std::size_t>(r)] != hash.get()) continue;
      bool same = true;
      for (std::int64_t l = 0; l < n && same; ++l) same = entry(l, r) == entry(l, j) && entry(r, l) == entry(j, l);
      if (same) found = static_cast<std::int64_t>(c);
    }
    if (found < 0) {
      found = static_cast<std::int64_t>(representatives.size());
      representatives.push_back(j);
    }
    classOf[static_cast<std::size_t>(j)] = found;
  }
  auto classes = static_cast<std::int64_t>(representatives.size());
  if (classes < n) {
    replaceTable(classes, [&](std::int64_t a, std::int64_t b) {
      return entry(representatives[static_cast<std::size_t>(a)], representatives[static_cast<std::size_t>(b)]);
    });
    // replaceTable has already set n_ to the class count, so the old count n drives the loop over
    // the types.
    if (isContiguous()) {
      flags_ &= ~ContiguousFlag;
      clearMap();
      for (std::int64_t k = 0; k < n; ++k) {
        setIndex(k, classOf[static_cast<std::size_t>(k)]);
        pushType(k);
      }
    } else {
      for (std::int64_t k = 0; k < typeCount_; ++k) {
        std::int64_t old = getIndex(types_[k]);
        setIndex(types_[k], classOf[static_cast<std::size_t>(old)]);
      }
    }
    // The wildcard follows its class, which may now contain ordinary types as well.
    if (wildcard_ >= 0) wildcard_ = classOf[static_cast<std::size_t>(wildcard_)];
  }
  flags_ |= CompactedFlag;
  flags_ &= ~FreshFlag;
}

namespace {
// The classes of two matrices' types: (type, class) pairs and, per class, its index in each matrix.
struct ClassNumbering {
  std::vector<std::int64_t> types;
  std::vector<std::int64_t> classes;
  std::vector<std::int64_t> here;
  std::vector<std::int64_t> there;

  // Two types fall into one class exactly when they share an index in both matrices, with -1 for
  // unknown. If types 3 and 4 share index 1 here but have 1 and 2 there, the pairs (1, 1) and (1,
  // 2) make two classes. Types known only to other are appended last.
  void build(const ZovTransitionMatrixI& self, const ZovTransitionMatrixI& other) {
    auto classFor = [&](std::int64_t a, std::int64_t b) {
      for (std::size_t c = 0; c < here.size(); ++c)
        if (here[c] == a && there[c] == b) return static_cast<std::int64_t>(c);
      here.push_back(a);
      there.push_back(b);
      return static_cast<std::int64_t>(here.size() - 1);
    };
    for (std::int64_t k = 0; k < self.getNbTypes(); ++k) {
      std::int64_t type = self.getType(k);
      types.push_back(type);
      classes.push_back(classFor(self.getIndex(type), other.getIndex(type)));
    }
    for (std::int64_t k = 0; k < other.getNbTypes(); ++k) {
      std::int64_t type = other.getType(k);
      if (self.isKnownType(type)) continue;
      types.push_back(type);
      classes.push_back(classFor(-1, other.getIndex(type)));
    }
  }
};

// Only the types of other are checked, so callers compare the number of types first; with equal
// numbers the two maps then agree completely.
bool sameIndexes(const ZovTransitionMatrixI& self, const ZovTransitionMatrixI& other) {
  for (std::int64_t k = 0; k < other.getNbTypes(); ++k) {
    std::int64_t type = other.getType(k);
    if (self.getIndex(type) != other.getIndex(type)) return false;
  }
  return true;
}
}  // namespace

// Takes the larger of the two distances for each pair, where a pair missing from one matrix counts
// as 0 there. other keeps its distances but is switched to the static layout.
void ZovTransitionMatrixI::mergeMax(ZovTransitionMatrixI& other) {
  if (this == &other) return;
  expand();
  other.expand();
  // A larger contiguous matrix can absorb a smaller one in place: the shared types have the same
  // indices, and the remaining entries are not touched.
  bool aligned = (isContiguous() && other.isContiguous() && n_ >= other.n_) ||
                 (getNbTypes() == other.getNbTypes() && sameIndexes(*this, other));
  if (aligned) {
    for (std::int64_t i = 0; i < other.n_; ++i)
      for (std::int64_t j = 0; j < other.n_; ++j) cell(i, j) = std::max(cell(i, j), other.entry(i, j));
  } else {
    // Has to come before replaceTable: the identity map is written from the old n_, and getIndex
    // would ignore the later setIndex calls while the matrix still counted as contiguous.
    makeNonContiguous();
    ClassNumbering numbering;
    numbering.build(*this, other);
    auto size = static_cast<std::int64_t>(numbering.here.size());
    replaceTable(size, [&](std::int64_t a, std::int64_t b) {
      std::int64_t ha = numbering.here[static_cast<std::size_t>(a)];
      std::int64_t hb = numbering.here[static_cast<std::size_t>(b)];
      std::int64_t ta = numbering.there[static_cast<std::size_t>(a)];
      std::int64_t tb = numbering.there[static_cast<std::size_t>(b)];
      std::int64_t mine = ha >= 0 && hb >= 0 ? entry(ha, hb) : 0;
      std::int64_t theirs = ta >= 0 && tb >= 0 ? other.entry(ta, tb) : 0;
      return std::max(mine, theirs);
    });
    std::int64_t oldWildcard = wildcard_;
    for (std::size_t k = 0; k < numbering.types.size(); ++k) {
      std::int64_t type = numbering.types[k];
      // The old index must be read before setIndex overwrites it, both to recognise the wildcard
      // and to tell whether the type is new to the list.
      bool known = isKnownType(type);
      if (known && getIndex(type) == oldWildcard) wildcard_ = numbering.classes[k];
      setIndex(type, numbering.classes[k]);
      if (!known) pushType(type);
    }
  }
  flags_ &= ~(CompactedFlag | SemiConvexKnownFlag | SemiConvexFlag | LMinKnownFlag);
  compact();
}

void ZovTransitionMatrixI::unifyMappings(ZovTransitionMatrixI& other) {
  if (getNbTypes() == other.getNbTypes() && ((isContiguous() && other.isContiguous()) || sameIndexes(*this, other)))
    return;
  // The numbering is finished before either matrix is remapped, as it refers to the old indices of
  // both. Afterwards both know the same types under the same indices.
  ClassNumbering numbering;
  numbering.build(*this, other);
  auto count = static_cast<std::int64_t>(numbering.types.size());
  remap(count, numbering.types.data(), numbering.classes.data());
  other.remap(count, numbering.types.data(), numbering.classes.data());
}

// Gives types[k] the index newIndices[k], which must not be negative. The list has to cover the
// types already known, since one left out would keep its old index. For types 4 and 9 with new
// indices 1 and 0, old[1] is the old index of 4 and old[0] that of 9.
void ZovTransitionMatrixI::remap(std::int64_t count, const std::int64_t* types, const std::int64_t* newIndices) {
  makeNonContiguous();
  expand();
  std::int64_t size = 0;
  for (std::int64_t k = 0; k < count; ++k) size = std::max(size, newIndices[k] + 1);
  std::vector<std::int64_t> old(static_cast<std::size_t>(size), -1);
  for (std::int64_t k = 0; k < count; ++k) {
    auto& slot = old[static_cast<std::size_t>(newIndices[k])];
    // If several types share a new index, the first known one supplies its row and column. An
    // index with only unknown types stays at -1 and reads as 0.
    if (slot < 0) slot = getIndex(types[k]);
  }
  std::int64_t oldWildcard = wildcard_;
  replaceTable(size, [&](std::int64_t a, std::int64_t b) {
    std::int64_t oa = old[static_cast<std::size_t>(a)];
    std::int64_t ob = old[static_cast<std::size_t>(b)];
    return oa >= 0 && ob >= 0 ? entry(oa, ob) : 0;
  });
  for (std::int64_t k = 0; k < count; ++k) {
    bool known = isKnownType(types[k]);
    if (known && oldWildcard >= 0 && getIndex(types[k]) == oldWildcard) wildcard_ = newIndices[k];
    setIndex(types[k], newIndices[k]);
    if (!known) pushType(types[k]);
  }
  // The cached properties described the old table.
  flags_ &= ~(CompactedFlag | SemiConvexKnownFlag | SemiConvexFlag | LMinKnownFlag);
}

// Copies contents and layout but keeps its own allocations where they are large enough.
// Self-assignment must stop early, because typeCount_ is reset before the list is copied.
void ZovTransitionMatrixI::assign(const ZovTransitionMatrixI& other) {
  if (this == &other) return;
  if (nodeCapacity_ < other.nodeCount_) {
    allocator_->free(nodes_, static_cast<std::uint64_t>(nodeCapacity_) * sizeof(Node));
    nodeCapacity_ = other.nodeCapacity_;
    nodes_ = static_cast<Node*>(allocator_->allocate(static_cast<std::uint64_t>(nodeCapacity_) * sizeof(Node)));
  }
  // The trie links are node numbers, so a plain byte copy gives a working tree.
  std::memcpy(nodes_, other.nodes_, static_cast<std::size_t>(other.nodeCount_) * sizeof(Node));
  nodeCount_ = other.nodeCount_;
  zeroTypeIndex_ = other.zeroTypeIndex_;
  flags_ = other.flags_;
  lMin_ = other.lMin_;
  lMinWildcard_ = other.lMinWildcard_;
  wildcard_ = other.wildcard_;
  typeCount_ = 0;
  for (std::int64_t k = 0; k < other.typeCount_; ++k) pushType(other.types_[k]);
  // Both branches release the row array while capacity_ still has the value it was allocated with.
  if (capacity_ < other.n_) {
    freeTable();
    capacity_ = other.n_;
    table_ = allocateEntries(capacity_ * capacity_);
  } else if (rows_) {
    allocator_->free(rows_, static_cast<std::uint64_t>(capacity_) * sizeof(std::int64_t*));
    rows_ = nullptr;
  }
  n_ = other.n_;
  if (isStatic()) {
    std::memcpy(table_, other.table_, static_cast<std::size_t>(n_ * n_) * 8);
  } else {
    // In the growing layout too, the first n_ indices occupy exactly the first n_ * n_ cells.
    for (std::int64_t k = 0; k < n_ * n_; ++k) table_[k] = other.table_[k];
  }
  rebuildRows();
}

// ---------------------------------------------------------------------------------------------
// Hash, order and printout

std::uint64_t ZovTransitionMatrixI::hashData() const {
  ZovFnvHash hash;
  hash.add(flags_);
  if (!isContiguous())
    for (std::int64_t k = 0; k < typeCount_; ++k) {
      hash.add(types_[k]);
      hash.add(getIndex(types_[k]));
    }
  // Cells are hashed in memory order, which depends on the layout; the flags hashed above include
  // it.
  for (std::int64_t k = 0; k < n_ * n_; ++k) hash.add(table_[k]);
  return hash.get();
}

int ZovTransitionMatrixI::compareData(const ZovTransitionMatrixI& other) const {
  // Flags come first so that raw cells are compared only between tables of the same layout. A
  // result of 0 therefore also means equal property flags, not just equal distances.
  if (int c = transitionMatrixCompareUnsigned(flags_, other.flags_)) return c;
  if (int c = transitionMatrixCompareUnsigned(static_cast<std::uint64_t>(getNbTypes()),
                                              static_cast<std::uint64_t>(other.getNbTypes())))
    return c;
  if (int c = transitionMatrixCompareUnsigned(static_cast<std::uint64_t>(n_), static_cast<std::uint64_t>(other.n_)))
    return c;
  if (!isContiguous())
    for (std::int64_t k = 0; k < typeCount_; ++k) {
      if (int c = transitionMatrixCompareUnsigned(static_cast<std::uint64_t>(types_[k]),
                                                  static_cast<std::uint64_t>(other.types_[k])))
        return c;
      if (int c = transitionMatrixCompareUnsigned(static_cast<std::uint64_t>(getIndex(types_[k])),
                                                  static_cast<std::uint64_t>(other.getIndex(other.types_[k]))))
        return c;
    }
  for (std::int64_t k = 0; k < n_ * n_; ++k)
    if (int c = transitionMatrixCompareSigned(table_[k], other.table_[k])) return c;
  return 0;
}

void ZovTransitionMatrixI::print(std::ostream& os, bool brief) const {
  // The 13 spaces match the width of the label before the first row; that row is indented only
  // when the label is absent.
  auto rows = [&](bool firstIndented) {
    for (std::int64_t i = 0; i < n_; ++i) {
      if (i > 0) os << ",\n";
      if (i > 0 || firstIndented) os << "             ";
      for (std::int64_t j = 0; j < n_; ++j) {
        if (j > 0) os << ", ";
        os << entry(i, j);
      }
    }
  };
  // The short form prints the distances alone, so it is used only when there is no map, wildcard
  // or computed property to lose.
  bool briefForm = brief && (flags_ & CompactedFlag) && isContiguous() &&
                   !(flags_ & (SemiConvexKnownFlag | LMinKnownFlag)) && wildcard_ < 0;
  os << "transitionMatrix(\n";
  if (briefForm) {
    rows(true);
    os << ")";
    return;
  }
  os << "  matrixSize             = " << n_ << ",\n";
  os << "  compacted              = " << ((flags_ & CompactedFlag) ? "yes" : "no") << ",\n";
  if (flags_ & SemiConvexKnownFlag)
    os << "  semiConvex             = " << ((flags_ & SemiConvexFlag) ? "yes" : "no") << ",\n";
  if (flags_ & LMinKnownFlag) os << "  lMinForTI              = " << lMin_ << ", \n";
  if (wildcard_ >= 0) {
    os << "  wildcardIndex          = " << wildcard_ << ", \n";
    if (flags_ & LMinKnownFlag) os << "  lMinForTIUsingWildcard = " << lMinWildcard_ << ", \n";
  }
  if (!isContiguous()) {
    os << "  mapping  = [ ";
    for (std::int64_t k = 0; k < typeCount_; ++k) {
      if (k > 0) os << ", ";
      os << "(" << types_[k] << ", " << getIndex(types_[k]) << ")";
    }
    os << " ],\n";
  }
  os << "  matrix = [ ";
  rows(false);
  os << " ]\n";
  os << "  // contiguous: " << (isContiguous() ? 1 : 0) << "\n";
  os << "  // static:     " << (isStatic() ? 1 : 0) << "\n";
  os << ")";
}
