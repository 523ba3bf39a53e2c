// The compact column store: growth, moves and compaction.
#include "column_store.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace sorvo {

namespace {

// A column that has to grow gets at least this much room, and twice its length beyond it, so that
// entries appended one at a time cost linear time.
constexpr size_t kMinRoom = 4;

// The three arrays of entries being put in place.
struct PlacedArrays {
  int* rows;
  int* places;
  double* values;
  size_t place(size_t k) const { return static_cast<size_t>(places[k]); }
  void swap(size_t a, size_t b) const {
    std::swap(rows[a], rows[b]);
    std::swap(places[a], places[b]);
    std::swap(values[a], values[b]);
  }
};

constexpr unsigned kMaxRadixBits = 8;
// Blocks larger than this are put in place by following their cycles (no copy of them is made).
constexpr unsigned kMaxBlockBits = 16;

// Room for a copy of the rows and values of one block; empty when memory is short (the caller then
// does without). Memory of KivBigMemory: pages that blocks given back earlier have left (and that
// the next ones take), rather than fresh ones.
struct ScratchBlock {
  int* rows;
  double* values;
  explicit ScratchBlock(size_t count)
      : rows(static_cast<int*>(KivBigMemory::allocate(count * sizeof(int)))),
        values(static_cast<double*>(KivBigMemory::allocate(count * sizeof(double)))) {}
  ~ScratchBlock() {
    KivBigMemory::release(rows);
    KivBigMemory::release(values);
  }
  ScratchBlock(const ScratchBlock&) = delete;
  ScratchBlock& operator=(const ScratchBlock&) = delete;
  explicit operator bool() const { return rows != nullptr && values != nullptr; }
};

// The first position from `at` on whose place lies outside bucket t (place >> shift == t).
[[gnu::noinline]] size_t firstOutside(const int* places, size_t at, size_t t, unsigned shift) {
  while ((static_cast<size_t>(places[at]) >> shift) == t) ++at;
  return at;
}

// Brings each entry of [begin, end), whose places are the positions begin .. end-1, into its bucket
// of 2^shift positions (begin is a multiple of 2^shift). Every bucket is filled from its start in
// turn: an entry found there that belongs elsewhere is carried, in registers, to the next free
// position of its own bucket, and the entry found there is carried on in the same way until one
// that belongs to the bucket being filled comes up. Each entry moved is read and written once, and
// the writes go to a few hundred places that move forward and stay in the cache.
void partitionByPlace(const PlacedArrays& a, size_t begin, size_t end, unsigned shift) {
  size_t heads[size_t{1} << kMaxRadixBits], ends[size_t{1} << kMaxRadixBits];
  // Buckets are numbered as place >> shift; heads[t - first] and ends[t - first] belong to bucket t.
  const size_t first = begin >> shift, last = (end - 1) >> shift;
  for (size_t t = first; t <= last; ++t) {
    heads[t - first] = t << shift;
    ends[t - first] = std::min(end, (t << shift) + (size_t{1} << shift));
  }
  int* const rows = a.rows;
  int* const places = a.places;
  double* const values = a.values;
  // An entry being carried to bucket `bucket`.
  struct Carried {
    int row, place;
    double value;
    size_t bucket;
  };
  // Puts `in` at the next free position of its bucket and takes up the entry found there as `out`.
  // Entries already in the bucket are passed over: the bucket has room for the carried one, so a
  // free position comes before its end. The place found is read once: it tells both whether to
  // pass over and where the entry found goes next.
  const auto carry = [&](const Carried& in, Carried& out) {
    size_t& at = heads[in.bucket - first];
    size_t to = at;
    out.place = places[to];
    out.bucket = static_cast<size_t>(out.place) >> shift;
    if (out.bucket == in.bucket) [[unlikely]] {
      to = firstOutside(places, to + 1, in.bucket, shift);
      out.place = places[to];
      out.bucket = static_cast<size_t>(out.place) >> shift;
    }
    at = to + 1;
    out.row = rows[to];
    out.value = values[to];
    rows[to] = in.row;
    places[to] = in.place;
    values[to] = in.value;
  };
  const auto put = [&](size_t at, const Carried& entry) {
    rows[at] = entry.row;
    places[at] = entry.place;
    values[at] = entry.value;
  };
  for (size_t b = first; b <= last; ++b) {
    const size_t stop = ends[b - first];
    for (size_t head = heads[b - first]; head < stop; ++head) {
      Carried x{0, places[head], 0.0, 0}, y{};
      x.bucket = static_cast<size_t>(x.place) >> shift;
      if (x.bucket == b) continue;
      x.row = rows[head];
      x.value = values[head];
      // The position at head stays stale until the carried entry belongs there: only bucket b,
      // which no step below visits, holds it. Two entries take turns being carried.
      for (;;) {
        carry(x, y);
        if (y.bucket == b) {
          put(head, y);
          break;
        }
        carry(y, x);
        if (x.bucket == b) {
          put(head, x);
          break;
        }
      }
    }
  }
}

}  // namespace

void placeEntries(int* rows, int* places, double* values, size_t count, unsigned blockBits, unsigned radixBits,
                  PlacesAfter placesAfter) {
  if (count < 2) return;
  radixBits = std::clamp(radixBits, 1u, kMaxRadixBits);
  const PlacedArrays a{rows, places, values};
  // Each pass splits the segments of 2^outer positions into up to 2^radixBits buckets.
  for (unsigned outer = static_cast<unsigned>(std::bit_width(count - 1)); outer > blockBits;) {
    const unsigned shift = std::max(blockBits, outer > radixBits ? outer - radixBits : 0u);
    for (size_t begin = 0; begin < count; begin += size_t{1} << outer)
      partitionByPlace(a, begin, std::min(count, begin + (size_t{1} << outer)), shift);
    outer = shift;
  }
  // Each cycle now lies within a block. A block is copied aside and each entry written to its place
  // from there (a copy and a store an entry, where following the cycles takes a swap of the three
  // arrays an entry); without room for the copy, each swap puts one entry in its place.
  const size_t block = blockBits <= kMaxBlockBits ? std::min(count, size_t{1} << blockBits) : 0;
  const ScratchBlock scratch(block);
  if (block == 0 || !scratch) {
    for (size_t k = 0; k < count; ++k)
      while (a.place(k) != k) a.swap(k, a.place(k));
    return;
  }
  for (size_t begin = 0; begin < count; begin += block) {
    const size_t n = std::min(block, count - begin);
    std::memcpy(scratch.rows, rows + begin, n * sizeof(int));
    std::memcpy(scratch.values, values + begin, n * sizeof(double));
#pragma GCC unroll 4
    for (size_t k = 0; k < n; ++k) {
      const size_t to = static_cast<size_t>(places[begin + k]);
      rows[to] = scratch.rows[k];
      values[to] = scratch.values[k];
    }
    if (placesAfter == PlacesAfter::Identity)
      for (size_t k = 0; k < n; ++k) places[begin + k] = static_cast<int>(begin + k);
  }
}

void ColumnStore::clear() { *this = ColumnStore(); }

void ColumnStore::addColumns(size_t count) {
  if (count == 0) return;
  const size_t n = len_.size() + count;
  auto grow = [n](auto& v) {
    if (n > v.capacity()) v.reserve(std::max(n, 2 * v.capacity()));
  };
  // A store without begins gets none: its new columns, like the others, have no entries.
  const bool begins = !begin_.empty();
  if (begins) grow(begin_);
  grow(len_);
  if (!cap_.empty()) grow(cap_);
  if (begins) {
    const size_t old = begin_.size();
    begin_.resize(n);
    std::fill(begin_.begin() + old, begin_.end(), static_cast<Start>(ind_.size()));
  }
  len_.resize(n, 0);
  if (!cap_.empty()) cap_.resize(n, 0);
}

void ColumnStore::knowRooms() {
  if (cap_.empty() && !len_.empty()) {
    ColumnArray<int> cap;
    cap.reserve(len_.capacity());
    cap.assign(len_.begin(), len_.end());
    cap_.swap(cap);
  }
}

void ColumnStore::shorten(size_t j, size_t count) {
  const size_t length = static_cast<size_t>(len_[j]);
  if (cap_.empty()) unused_ += length - count;
  nonzeros_ -= static_cast<long long>(length - count);
  len_[j] = static_cast<int>(count);
}

void ColumnStore::dropColumnsFrom(size_t count) {
  for (size_t j = count; j < len_.size(); ++j) {
    unused_ += room(j);
    nonzeros_ -= len_[j];
  }
  if (!begin_.empty()) begin_.resize(count);
  len_.resize(count);
  if (!cap_.empty()) cap_.resize(count);
}

size_t ColumnStore::bytes() const {
  return begin_.capacity() * sizeof(Start) + (len_.capacity() + cap_.capacity() + ind_.capacity()) * sizeof(int) +
         val_.capacity() * sizeof(double);
}

void ColumnStore::releaseEntries() {
  released_ = true;
  SlotArray<Start>().swap(begin_);
  ColumnArray<int>().swap(cap_);
  SlotArray<int>().swap(ind_);
  SlotArray<double>().swap(val_);
}

void ColumnStore::dropEntries() {
  const size_t n = len_.size();
  clear();
  addColumns(n);
}

unsigned long long ColumnStore::digest() const {
  // A multiply-xorshift mix of the columns' lengths, rows and value bits, a word at a time.
  unsigned long long h = 1469598103934665603ull;
  auto mix = [&h](unsigned long long v) {
    h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  };
  for (size_t j = 0; j < len_.size(); ++j) {
    const ColumnView column = (*this)[j];
    mix(column.size());
    for (size_t k = 0; k < column.size(); ++k) {
      unsigned long long bits = 0;
      const double v = column.values()[k];
      std::memcpy(&bits, &v, sizeof bits);
      mix(static_cast<unsigned long long>(static_cast<unsigned>(column.rows()[k])));
      mix(bits);
    }
  }
  return h;
}

bool ColumnStore::packed() const {
  if (unused_ > 0) return false;
  size_t at = 0;
  for (size_t j = 0; j < len_.size(); ++j) {
    if (startOf(j) != at || room(j) != static_cast<size_t>(len_[j])) return false;
    at += static_cast<size_t>(len_[j]);
  }
  return at == ind_.size();
}

void ColumnStore::rebuild(const std::vector<int>* extra) {
  const size_t n = len_.size();
  size_t total = 0;
  for (size_t j = 0; j < n; ++j) {
    const size_t room = static_cast<size_t>(len_[j]) + (extra ? static_cast<size_t>((*extra)[j]) : 0);
    if (room > static_cast<size_t>(INT_MAX)) throw std::bad_alloc();
    total += room;
  }
  if (total > MaxSlots) throw std::bad_alloc();
  makeBegins();
  SlotArray<int> ind;
  SlotArray<double> val;
  ind.resize(total);
  val.resize(total);
  // Without extra room every column's room is its length, and no rooms are kept.
  ColumnArray<int> cap;
  if (extra) cap.resize(n);
  size_t at = 0;
  for (size_t j = 0; j < n; ++j) {
    const size_t from = static_cast<size_t>(begin_[j]), count = static_cast<size_t>(len_[j]);
    if (count > 0) {
      std::memcpy(ind.data() + at, ind_.data() + from, count * sizeof(int));
      std::memcpy(val.data() + at, val_.data() + from, count * sizeof(double));
    }
    begin_[j] = static_cast<Start>(at);
    at += count;
    if (extra) {
      cap[j] = len_[j] + (*extra)[j];
      at += static_cast<size_t>((*extra)[j]);
    }
  }
  ind_.swap(ind);
  val_.swap(val);
  cap_.swap(cap);
  unused_ = 0;
}

void ColumnStore::reserveMore(const std::vector<int>& extra) {
  bool lacking = false;
  for (size_t j = 0; j < len_.size() && !lacking; ++j)
    lacking = room(j) - static_cast<size_t>(len_[j]) < static_cast<size_t>(extra[j]);
  if (lacking) rebuild(&extra);
}

void ColumnStore::growSlots(size_t n) {
  // Room in both arrays first (a failure changes nothing), then the sizes, which cannot fail.
  if (n > MaxSlots) throw std::bad_alloc();
  if (n > ind_.capacity()) ind_.reserve(std::max(n, 2 * ind_.capacity()));
  if (n > val_.capacity()) val_.reserve(std::max(n, 2 * val_.capacity()));
  ind_.resize(n);
  val_.resize(n);
}

void ColumnStore::relocate(size_t j, size_t room) {
  // A column's length and room are ints: a column cannot hold more entries.
  if (room > static_cast<size_t>(INT_MAX)) throw std::bad_alloc();
  makeBegins();
  knowRooms();
  const size_t from = static_cast<size_t>(begin_[j]), count = static_cast<size_t>(len_[j]);
  const size_t at = ind_.size();
  if (from + static_cast<size_t>(cap_[j]) == at) {
    // The last column grows in place.
    growSlots(from + room);
    cap_[j] = static_cast<int>(room);
    return;
  }
  growSlots(at + room);
  if (count > 0) {
    std::memcpy(ind_.data() + at, ind_.data() + from, count * sizeof(int));
    std::memcpy(val_.data() + at, val_.data() + from, count * sizeof(double));
  }
  unused_ += static_cast<size_t>(cap_[j]);
  begin_[j] = static_cast<Start>(at);
  cap_[j] = static_cast<int>(room);
  // Moved columns leave their old room behind; once it is half the store, the store is rewritten.
  if (unused_ > kMinRoom * 1024 && unused_ > ind_.size() / 2) {
    std::vector<int> keep(len_.size(), 0);
    keep[j] = static_cast<int>(room) - len_[j];
    rebuild(&keep);
  }
}

size_t ColumnStore::grownRoom(size_t j) const {
  const size_t length = static_cast<size_t>(len_[j]);
  return std::min(std::max(kMinRoom, 2 * length), std::max(length + 1, static_cast<size_t>(INT_MAX)));
}

void ColumnStore::append(size_t j, int row, double val) {
  if (static_cast<size_t>(len_[j]) == room(j)) relocate(j, grownRoom(j));
  const size_t at = startOf(j) + static_cast<size_t>(len_[j]);
  ind_[at] = row;
  val_[at] = val;
  ++len_[j];
  ++nonzeros_;
}

void ColumnStore::insert(size_t j, size_t k, int row, double val) {
  if (static_cast<size_t>(len_[j]) == room(j)) relocate(j, grownRoom(j));
  const size_t at = startOf(j);
  const size_t count = static_cast<size_t>(len_[j]);
  std::memmove(ind_.data() + at + k + 1, ind_.data() + at + k, (count - k) * sizeof(int));
  std::memmove(val_.data() + at + k + 1, val_.data() + at + k, (count - k) * sizeof(double));
  ind_[at + k] = row;
  val_[at + k] = val;
  ++len_[j];
  ++nonzeros_;
}

void ColumnStore::erase(size_t j, size_t k) {
  const size_t at = startOf(j);
  const size_t count = static_cast<size_t>(len_[j]);
  std::memmove(ind_.data() + at + k, ind_.data() + at + k + 1, (count - k - 1) * sizeof(int));
  std::memmove(val_.data() + at + k, val_.data() + at + k + 1, (count - k - 1) * sizeof(double));
  shorten(j, count - 1);
}

void ColumnStore::truncate(size_t j, size_t count) { shorten(j, count); }

void ColumnStore::assign(size_t j, const Entry* entries, size_t count) {
  if (count > room(j)) relocate(j, count);
  const size_t at = startOf(j);
  for (size_t k = 0; k < count; ++k) {
    ind_[at + k] = entries[k].ind;
    val_[at + k] = entries[k].val;
  }
  if (count < static_cast<size_t>(len_[j])) {
    shorten(j, count);
    return;
  }
  nonzeros_ += static_cast<long long>(count) - len_[j];
  len_[j] = static_cast<int>(count);
}

void ColumnStore::countEntries(const int* columns, size_t count) {
  int* const len = len_.data();
#pragma GCC unroll 4
  for (size_t k = 0; k < count; ++k) ++len[static_cast<size_t>(columns[k])];
}

size_t ColumnStore::longestColumn() const {
  int longest = 0;
  for (int length : len_) longest = std::max(longest, length);
  return static_cast<size_t>(longest);
}

void ColumnStore::clearLengths() { std::fill(len_.begin(), len_.end(), 0); }

void ColumnStore::makeBegins() {
  if (hasBegins()) return;
  SlotArray<Start> begin;
  begin.resize(len_.size());
  begin_.swap(begin);
}

void ColumnStore::adopt(int* rows, int* columns, double* values, size_t count, size_t capacity, bool inColumnOrder) {
  const size_t n = len_.size();
  // Too few places to hold the begins: they are made first (see makeBegins; a caller that must not
  // allocate here makes them before).
  if (count < n) makeBegins();
  int* const len = len_.data();
  size_t at = 0;
  if (inColumnOrder) {
    // The lengths become the ends of the columns, which the entries already fill in turn.
#pragma GCC unroll 4
    for (size_t j = 0; j < n; ++j) {
      at += static_cast<size_t>(len[j]);
      len[j] = static_cast<int>(at);
    }
  } else {
    // The lengths become the begins, then, each the next place of its column while the places
    // overwrite the column indices, the ends.
#pragma GCC unroll 4
    for (size_t j = 0; j < n; ++j) {
      const size_t length = static_cast<size_t>(len[j]);
      len[j] = static_cast<int>(at);
      at += length;
    }
#pragma GCC unroll 4
    for (size_t k = 0; k < count; ++k) columns[k] = len[static_cast<size_t>(columns[k])]++;
    placeEntries(rows, columns, values, count, PlaceBlockBits, PlaceRadixBits, PlacesAfter::Unused);
  }
  ColumnArray<int>().swap(cap_);
  ind_.adopt(rows, count, capacity);
  val_.adopt(values, count, capacity);
  if (begin_.empty() && n > 0) {
    // The places are read no more: their memory, cut to the columns (a failed cut keeps it whole),
    // holds the begins (there are at least as many places as columns).
    size_t room = count;
    if (n < room) {
      if (void* cut = KivBigMemory::reallocate(columns, n * sizeof(int))) {
        columns = static_cast<int*>(cut);
        room = n;
      }
    }
    begin_.adopt(reinterpret_cast<Start*>(columns), n, room);
  } else {
    KivBigMemory::release(columns);
  }
  // Each column begins where the one before ends: from the last column back, each end before is
  // read before it becomes a length (a pass the compiler turns into vector code).
  if (n > 0) {
    Start* const begin = begin_.data();
    for (size_t j = n - 1; j > 0; --j) {
      const int before = len[j - 1];
      begin[j] = static_cast<Start>(before);
      len[j] -= before;
    }
    begin[0] = 0;
  }
  nonzeros_ = static_cast<long long>(count);
  unused_ = 0;
}

void ColumnStore::keepColumns(const int* map) {
  size_t out = 0;
  for (size_t j = 0; j < len_.size(); ++j) {
    if (map[j] < 0) {
      unused_ += room(j);
      nonzeros_ -= len_[j];
      continue;
    }
    if (!begin_.empty()) begin_[out] = begin_[j];
    len_[out] = len_[j];
    if (!cap_.empty()) cap_[out] = cap_[j];
    ++out;
  }
  if (!begin_.empty()) begin_.resize(out);
  len_.resize(out);
  if (!cap_.empty()) cap_.resize(out);
  if (unused_ > ind_.size() / 2) rebuild(nullptr);
}

void ColumnStore::remapRows(const int* map) {
  for (size_t j = 0; j < len_.size(); ++j) {
    const size_t at = startOf(j);
    size_t out = 0;
    for (size_t k = 0; k < static_cast<size_t>(len_[j]); ++k) {
      const int to = map[ind_[at + k]];
      if (to < 0) continue;
      ind_[at + out] = to;
      val_[at + out] = val_[at + k];
      ++out;
    }
    shorten(j, out);
  }
}

}  // namespace sorvo
