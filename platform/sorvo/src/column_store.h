// The coefficient matrix of a problem, column by column, in one compact store: all row indices in
// one array and all values in another, each column a slice of them with room to grow. The slices
// are laid out as COIN's column-ordered matrices with gaps are (start, length), so that the store is
// handed to the optimiser as it is, without a copy of its own. A column's start is 32 bits: a store
// holds at most 2^32 - 1 slots (a growth beyond fails as when memory runs out).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

#include "kiv/big_memory.h"

namespace sorvo {

// A test's way to run the stores out of memory: when set and answering true, a growth of a store's
// arrays fails (std::bad_alloc) as if the allocator had refused it.
inline bool (*slotGrowthFails)() = nullptr;

// A growable array of plain values in memory of KivBigMemory, so that it can take over an array
// that the change cache filled (adopt) and grow or shrink in place. New slots are zero.
template <class T>
class SlotArray {
public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  SlotArray() = default;
  SlotArray(const SlotArray& other) { *this = other; }
  SlotArray(SlotArray&& other) noexcept { swap(other); }
  ~SlotArray() { KivBigMemory::release(data_); }
  SlotArray& operator=(const SlotArray& other) {
    if (this != &other) {
      SlotArray copy;
      copy.reserve(other.size_);
      if (other.size_) std::memcpy(copy.data_, other.data_, other.size_ * sizeof(T));
      copy.size_ = other.size_;
      swap(copy);
    }
    return *this;
  }
  SlotArray& operator=(SlotArray&& other) noexcept {
    SlotArray moved(std::move(other));
    swap(moved);
    return *this;
  }
  void swap(SlotArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  T& operator[](size_t k) { return data_[k]; }
  const T& operator[](size_t k) const { return data_[k]; }
  bool empty() const { return size_ == 0; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  // Empties the array; the room stays.
  void clear() { size_ = 0; }
  // Makes the array a copy of the n values at `from` (std::bad_alloc when there is no room; the
  // array is unchanged then).
  void assign(const T* from, size_t n) {
    reserve(n);
    if (n) std::memcpy(static_cast<void*>(data_), from, n * sizeof(T));
    size_ = n;
  }
  friend bool operator==(const SlotArray& a, const SlotArray& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

  // Room for n slots (std::bad_alloc when there is none; the array is unchanged then).
  void reserve(size_t n) {
    if (n <= capacity_) return;
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    if (slotGrowthFails && slotGrowthFails()) throw std::bad_alloc();
    void* p = KivBigMemory::reallocate(data_, n * sizeof(T));
    if (!p) throw std::bad_alloc();
    data_ = static_cast<T*>(p);
    capacity_ = n;
  }
  void resize(size_t n) {
    reserve(n);
    if (n > size_) std::memset(static_cast<void*>(data_ + size_), 0, (n - size_) * sizeof(T));
    size_ = n;
  }
  // Takes over `data` (from KivBigMemory, `capacity` slots of which the first `size` are used).
  void adopt(T* data, size_t size, size_t capacity) {
    KivBigMemory::release(data_);
    data_ = data;
    size_ = size;
    capacity_ = capacity;
  }

private:
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

struct Entry {
  int ind;
  double val;
};

// The entries of one column, in storage order (ascending rows once normalised).
class ColumnView {
public:
  class iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Entry;

    iterator(const int* ind, const double* val) : ind_(ind), val_(val) {}
    Entry operator*() const { return Entry{*ind_, *val_}; }
    iterator& operator++() {
      ++ind_;
      ++val_;
      return *this;
    }
    bool operator!=(const iterator& other) const { return ind_ != other.ind_; }
    bool operator==(const iterator& other) const { return ind_ == other.ind_; }

  private:
    const int* ind_;
    const double* val_;
  };

  ColumnView(const int* ind, const double* val, size_t size) : ind_(ind), val_(val), size_(size) {}
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Entry operator[](size_t k) const { return Entry{ind_[k], val_[k]}; }
  const int* rows() const { return ind_; }
  const double* values() const { return val_; }
  iterator begin() const { return iterator(ind_, val_); }
  iterator end() const { return iterator(ind_ + size_, val_ + size_); }

private:
  const int* ind_;
  const double* val_;
  size_t size_;
};

// Moves entry k of the three arrays to position places[k], for each of the `count` entries (places
// holds each of 0 .. count-1 once, and ends as 0, 1, 2, ... unless `placesAfter` is Unused: the
// caller reads it no more). In place: radix passes of up to `radixBits` (at most 8) bits of the
// places bring every entry into its block of 2^blockBits positions, a block small enough to stay in
// the processor's cache, where each entry is written to its place from a copy of the block (one
// block's rows and values are all that is allocated; without that memory, or for blocks beyond 2^16
// positions, the cycles of the permutation are followed).
enum class PlacesAfter { Identity, Unused };
inline constexpr unsigned PlaceBlockBits = 13, PlaceRadixBits = 8;
void placeEntries(int* rows, int* places, double* values, size_t count, unsigned blockBits = PlaceBlockBits,
                  unsigned radixBits = PlaceRadixBits, PlacesAfter placesAfter = PlacesAfter::Identity);

// The arrays of a store's columns (one entry per column).
template <class T>
using ColumnArray = std::vector<T, KivBigAllocator<T>>;

class ColumnStore {
public:
  // The start of a column in the entry arrays.
  using Start = std::uint32_t;
  static constexpr size_t MaxSlots = UINT32_MAX;

  size_t size() const { return len_.size(); }
  bool empty() const { return len_.empty(); }
  ColumnView operator[](size_t j) const {
    return ColumnView(ind_.data() + startOf(j), val_.data() + startOf(j), static_cast<size_t>(len_[j]));
  }
  // Mutable entries of column j (length of the column).
  int* rowsOf(size_t j) { return ind_.data() + startOf(j); }
  double* valuesOf(size_t j) { return val_.data() + startOf(j); }
  size_t length(size_t j) const { return static_cast<size_t>(len_[j]); }

  void clear();
  // Appends `count` empty columns.
  void addColumns(size_t count);
  // Removes the columns from `count` on, without allocating (their room stays unused).
  void dropColumnsFrom(size_t count);
  // Room for `extra[j]` more entries in each column j (one pass over the store when some column
  // lacks it), so that a large batch of entries is appended without moving a column twice.
  void reserveMore(const std::vector<int>& extra);
  // Appends an entry to column j (no check of order or duplicates).
  void append(size_t j, int row, double val);
  // Inserts an entry at position k of column j, or removes the entry there.
  void insert(size_t j, size_t k, int row, double val);
  void erase(size_t j, size_t k);
  // Shortens column j to `count` entries.
  void truncate(size_t j, size_t count);
  // Replaces column j by the entries given.
  void assign(size_t j, const Entry* entries, size_t count);
  // Counts entries into the lengths of a store without entries (columns[k] < size() for each of the
  // `count` entries); longestColumn tells the longest then, clearLengths empties the columns again.
  // In between nothing but adopt may use the store.
  void countEntries(const int* columns, size_t count);
  size_t longestColumn() const;
  void clearLengths();
  // Takes over the arrays of the entries countEntries counted (from KivBigMemory, `capacity`
  // slots each) as the whole store: they are put in column order in place, each column's in the
  // order given (`inColumnOrder`: the columns already ascend, and the entries stay where they are).
  // `columns` is taken too: a store without the columns' begins keeps them in its memory (cut to
  // one word per column), another gives it back. Nothing fails for want of memory (count is at
  // most INT_MAX) but the making of the begins of a store without them and with fewer entries than
  // columns (see makeBegins); the ordering's scratch is done without when it is short.
  void adopt(int* rows, int* columns, double* values, size_t count, size_t capacity, bool inColumnOrder = false);
  // Whether the store keeps the columns' begins (a store that never had entries keeps none: every
  // column begins at 0).
  bool hasBegins() const { return !begin_.empty() || len_.empty(); }
  // Makes the begins of a store without them (std::bad_alloc, store unchanged, without memory).
  void makeBegins();

  // Keeps the columns whose map entry is not negative, in order.
  void keepColumns(const int* map);
  // Drops the entries of rows whose map entry is negative and renumbers the others.
  void remapRows(const int* map);

  long long nonzeros() const { return nonzeros_; }
  // COIN's column-ordered form with gaps: column j holds entries begin(j) .. + lengths()[j].
  Start begin(size_t j) const { return static_cast<Start>(startOf(j)); }
  const int* lengths() const { return len_.data(); }
  const int* rowIndices() const { return ind_.data(); }
  const double* values() const { return val_.data(); }
  // Slots of the index and value arrays, with the room between columns.
  size_t slots() const { return ind_.size(); }
  // Whether the columns follow one another with no room between them.
  bool packed() const;
  // Removes the room between columns.
  void pack() {
    if (!packed()) rebuild(nullptr);
  }
  // Bytes held (capacity of every array).
  size_t bytes() const;

  // Gives back the memory of the entries while another copy of them is held, and that of the
  // columns' places: the columns keep their lengths, and nothing reads or changes the entries until
  // restoreEntries.
  void releaseEntries();
  bool entriesReleased() const { return released_; }
  // Takes the entries back, the columns packed one after another: fill(j, rows, values) writes the
  // length(j) entries of column j.
  template <class Fill>
  void restoreEntries(Fill fill) {
    const size_t n = len_.size();
    SlotArray<Start> begin;
    begin.resize(n);
    size_t at = 0;
    for (size_t j = 0; j < n; ++j) {
      begin[j] = static_cast<Start>(at);
      at += static_cast<size_t>(len_[j]);
    }
    SlotArray<int> ind;
    SlotArray<double> val;
    ind.resize(at);
    val.resize(at);
    begin_.swap(begin);
    ColumnArray<int>().swap(cap_);
    ind_.swap(ind);
    val_.swap(val);
    unused_ = 0;
    released_ = false;
    for (size_t j = 0; j < n; ++j) fill(j, rowsOf(j), valuesOf(j));
  }
  // Empties every column, the entries being lost (a store whose entries cannot be taken back).
  void dropEntries();
  // A digest of the entries, column by column (rows and the bits of the values).
  unsigned long long digest() const;

private:
  // Moves column j to the end of the store with room for `room` entries (std::bad_alloc beyond what
  // a column can hold).
  void relocate(size_t j, size_t room);
  // The room a full column j grows to.
  size_t grownRoom(size_t j) const;
  // Makes both entry arrays n slots long.
  void growSlots(size_t n);
  // Rewrites the store with no room between columns beyond `extra` (none when null).
  void rebuild(const std::vector<int>* extra);

  // Where column j begins (0 in a store without begins).
  size_t startOf(size_t j) const { return begin_.empty() ? 0 : static_cast<size_t>(begin_[j]); }
  // The room of column j, its length when cap_ is empty.
  size_t room(size_t j) const { return static_cast<size_t>(cap_.empty() ? len_[j] : cap_[j]); }
  // Gives every column its room of its own (cap_ from the lengths) before one changes.
  void knowRooms();
  // Column j loses its entries from `count` on: with no rooms of their own, their slots are unused.
  void shorten(size_t j, size_t count);

  // The begins of the columns; none while the store never had entries (a store made for columns
  // whose entries are still to come spends nothing on them).
  SlotArray<Start> begin_;
  // Lengths and rooms of the columns; the rooms are kept only once some column has more room than
  // entries (a store filled in one go, or new columns without entries, has none).
  ColumnArray<int> len_, cap_;
  SlotArray<int> ind_;
  SlotArray<double> val_;
  long long nonzeros_ = 0;
  // Entries of the store that belong to no column (left behind by moved columns, or cut off columns
  // that have no rooms of their own).
  size_t unused_ = 0;
  // Whether the entries are given back (releaseEntries).
  bool released_ = false;
};

}  // namespace sorvo
