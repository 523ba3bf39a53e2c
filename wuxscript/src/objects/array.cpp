/*
 * Implements the script array as a sparse table: elements that were set have an entry, entries
 * stay in ascending index order, and length_ is held apart. The free slots form one gap at gap_,
 * so inserting or removing near the last change moves few entries. at(i) reads the i-th entry
 * across the gap, while code that uses entries_ directly has to place the gap first. Item
 * operations go through byKey, which sends index keys to the table and other keys to the named
 * properties. The VM is charged kSlotSize bytes for each slot of capacity.
 */
#include "wuxscript/array.h"

#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "wuxscript/config.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"
#include "wuxscript/vm.h"

namespace {
constexpr long long kSlotSize = 16;
}  // namespace

WuxHArray::WuxHArray(WuxVM* vm, int initialCapacity, double growth)
    : WuxHStdObject(vm, *vm->prototypeRef(WuxVM::P_ARRAY)),
      entries_(initialCapacity > 0 ? new Entry[initialCapacity] : nullptr),
      capacity_(initialCapacity > 0 ? initialCapacity : 0),
      growth_(growth) {
  vm->allocate(capacity_ * kSlotSize);
}

WuxHArray::~WuxHArray() {
  // Gives back what the constructor and grow charged for the current capacity.
  if (getVM()) getVM()->release(capacity_ * kSlotSize);
  delete[] entries_;
}

void WuxHArray::markReferences(WuxRefVisitor& visitor) {
  WuxHStdObject::markReferences(visitor);
  for (int i = 0; i < count_; ++i) visitor.visit(at(i).value);
}

// A key is an index when it converts to a whole number from 0 to 4294967294. The value 4294967295
// is left out so that index + 1 still fits the unsigned length. The range test is negated so that
// NaN fails it too.
bool WuxHArray::indexOf(WuxHValue* key, unsigned& index) {
  double x = 0;
  if (key->convertNumber(x) != WUX_STAT_OK) return false;
  if (!(x >= 0 && x < 4294967295.0) || x != std::floor(x)) return false;
  index = static_cast<unsigned>(x);
  return true;
}

// Binary search for the first entry whose index is not below the wanted one. When found is false
// the result is the place to insert: with entries at 2, 5 and 9, index 6 gives 2.
int WuxHArray::search(unsigned index, bool& found) const {
  int lo = 0, hi = count_;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (at(mid).index < index) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  found = lo < count_ && at(lo).index == index;
  return lo;
}

// With capacity 8, 5 entries and the gap at 5, moving it to 2 sends slots 4, 3, 2 to 7, 6, 5. The
// loop directions matter, as source and target slots may overlap. In a full table gap_ alone
// changes.
void WuxHArray::moveGap(int position) {
  const int free = capacity_ - count_;
  if (free > 0) {
    for (int k = gap_ - 1; k >= position; --k) entries_[k + free] = std::move(entries_[k]);
    for (int k = gap_; k < position; ++k) entries_[k] = std::move(entries_[k + free]);
  }
  gap_ = position;
}

WuxStatus WuxHArray::grow() {
  // The copy below reads slots 0 to count_ - 1, so the gap has to be at the end.
  closeGap();
  const long long most = getVM()->getMaxValueBytes() / kSlotSize;
  if (capacity_ >= most) return getVM()->raiseNoMemory();
  // Capacity 10 with growth 1.5 gives 16; the + 1 lets a capacity of 0 grow.
  auto capacity = static_cast<long long>(capacity_ * growth_ + 1);
  if (capacity > most) capacity = most;
  if (capacity <= count_) capacity = count_ + 1;
  // A failed allocation becomes a script error while the old table is still in place.
  Entry* entries = new (std::nothrow) Entry[static_cast<std::size_t>(capacity)];
  if (entries == nullptr) return getVM()->raiseNoMemory();
  for (int i = 0; i < count_; ++i) entries[i] = std::move(entries_[i]);
  delete[] entries_;
  getVM()->allocate((capacity - capacity_) * kSlotSize);
  entries_ = entries;
  capacity_ = static_cast<int>(capacity);
  return WUX_STAT_OK;
}

void WuxHArray::getAt(unsigned index, WuxHValuePtr& result) {
  bool found = false;
  int i = search(index, found);
  // A hole reads as null, and so does an index past the end.
  result = found ? at(i).value : getVM()->nullValue();
}

WuxStatus WuxHArray::setAt(unsigned index, const WuxHValuePtr& value) {
  bool found = false;
  int i = search(index, found);
  if (found) {
    at(i).value = value;
  } else {
    // Growing comes before moveGap because grow closes the gap. The position i counts entries, not
    // slots, so it stays valid.
    if (count_ == capacity_ && grow() != WUX_STAT_OK) return WUX_STAT_ERROR;
    moveGap(i);
    entries_[gap_].index = index;
    entries_[gap_].value = value;
    ++gap_;
    ++count_;
  }
  // Setting index 7 in an empty array gives length 8 with a single entry.
  if (index >= length_) length_ = index + 1;
  return WUX_STAT_OK;
}

WuxStatus WuxHArray::setLength(WuxHValue* value) {
  double x = 0;
  if (value->convertNumber(x) != WUX_STAT_OK || !(x >= 0 && x <= 4294967295.0) || x != std::floor(x)) {
    // A value that is no valid length is ignored, and the script goes on without an error.
    return WUX_STAT_OK;
  }
  const auto n = static_cast<unsigned>(x);
  if (n < length_) {
    closeGap();
    bool found = false;
    int first = search(n, found);
    // The cut entries fall outside count_, where markReferences does not visit them, so their
    // values are cleared here.
    for (int k = first; k < count_; ++k) entries_[k].value.clear();
    count_ = first;
    gap_ = count_;
  }
  length_ = n;
  return WUX_STAT_OK;
}

void WuxHArray::removeAt(unsigned index) {
  bool found = false;
  int i = search(index, found);
  if (!found) return;
  // Puts the doomed entry in the slot just before the gap, so moving gap_ back by one drops it.
  moveGap(i + 1);
  WuxHValuePtr doomed = std::move(entries_[i].value);  // released after the table is consistent
  gap_ = i;
  --count_;
  length_ = count_ > 0 ? at(count_ - 1).index + 1 : 0;
}

WuxStatus WuxHArray::join(const WuxHValuePtr& separator, WuxHValuePtr& result) {
  WuxVM* vm = getVM();
  const WuxStrRef& sep = separator.as<WuxHString>()->getRep();
  // The text is counted before it is made: an array whose length would make an enormous text is refused.
  // The string conversions may run script code that changes the array: each step reads it afresh.
  WuxHValuePtr keep(this);
  std::vector<std::pair<unsigned, WuxStrRef>> pieces;
  // Holes count too: a length of n takes n - 1 separators however few elements are set.
  long long bytes = length_ > 1 ? static_cast<long long>(length_ - 1) * sep->byteLength() : 0;
  for (int i = 0; i < count_ && bytes <= vm->getMaxValueBytes(); ++i) {
    WuxHValuePtr text, value = at(i).value;
    const unsigned index = at(i).index;
    if (value->toStringValue(text) != WUX_STAT_OK) return WUX_STAT_ERROR;
    pieces.emplace_back(index, text.as<WuxHString>()->getRep());
    bytes += pieces.back().second->byteLength();
  }
  if (bytes > vm->getMaxValueBytes()) return vm->raiseNoMemory();
  std::vector<WuxStrRef> parts;
  const bool withSeparators = sep->byteLength() > 0;
  unsigned next = 0;  // the first index not yet passed
  // Adds the separators owed before the indexes up to last. With length 4, a at 0, b at 3 and a
  // comma, the first call adds none and the second adds three, giving "a,,,b". As last is at most
  // length_ - 1, next cannot wrap around.
  auto separatorsUpTo = [&](unsigned last) {
    for (; next <= last; ++next) {
      if (next > 0 && withSeparators) parts.push_back(sep);
      if (!withSeparators) next = last;  // an empty separator adds nothing: skip the gap
    }
  };
  for (const auto& [index, piece] : pieces) {
    // The conversions may have shortened the array or left the pieces out of order; pieces that no
    // longer fit are dropped.
    if (length_ > 0 && index >= next && index < length_) {
      separatorsUpTo(index);
      parts.push_back(piece);
    }
  }
  if (length_ > 0) separatorsUpTo(length_ - 1);
  return vm->makeConcatString(parts.data(), static_cast<int>(parts.size()), result);
}

void WuxHArray::reverse() {
  closeGap();
  for (int i = 0, j = count_ - 1; i < j; ++i, --j) std::swap(entries_[i], entries_[j]);
  // Mirroring turns the index order around, which is why the entries were swapped first. With
  // length 5, entries at 0 and 3 end up at 1 and 4, ascending as search needs.
  for (int i = 0; i < count_; ++i) entries_[i].index = length_ - 1 - entries_[i].index;
}

// Without a compare function the values are compared as strings, so 10 sorts before 9. A compare
// function must return a number, or the sort fails with RT_SORT_FN_BAD_RETURN.
WuxStatus WuxHArray::compareForSort(const WuxHValuePtr& a, const WuxHValuePtr& b, const WuxHValuePtr& compareFunction,
                                    double& answer) {
  WuxVM* vm = getVM();
  if (compareFunction) {
    WuxHValuePtr argv[2] = {a, b};
    WuxHValuePtr r;
    if (compareFunction->call(vm->undefinedValue(), 2, argv, r) != WUX_STAT_OK) return WUX_STAT_ERROR;
    if (r->getType() != WUX_TYPE_NUMBER) return vm->raise(RT_SORT_FN_BAD_RETURN, r);
    return r->toNumber(answer) == WUX_STAT_OK ? WUX_STAT_OK : vm->raise(RT_SORT_FN_BAD_RETURN, r);
  }
  WuxHValuePtr x, y;
  if (a->toStringValue(x) != WUX_STAT_OK || b->toStringValue(y) != WUX_STAT_OK) return WUX_STAT_ERROR;
  answer = x.as<WuxHString>()->getRep()->compare(*y.as<WuxHString>()->getRep());
  return WUX_STAT_OK;
}

namespace {
// The quicksort of the library over the values of the present elements.
class Sorter {
public:
  Sorter(WuxHArray* array, std::vector<WuxHValuePtr>& values, const WuxHValuePtr& f)
      : array_(array), v_(values), f_(f) {}
  WuxStatus sort(int lo, int hi);

private:
  WuxStatus compare(int k, const WuxHValuePtr& pivot, double& c) {
    WuxHValuePtr value = v_[k];
    return array_->compareForSort(value, pivot, f_, c);
  }
  WuxHArray* array_;
  std::vector<WuxHValuePtr>& v_;
  const WuxHValuePtr& f_;
};

// Partitions around the last value. For 3, 1, 2 the pivot is 2: 3 and 1 are swapped, the scans
// then cross, and the pivot takes the place of 3, giving 1, 2, 3.
WuxStatus Sorter::sort(int lo, int hi) {
  while (hi > lo) {
    WuxHValuePtr pivot = v_[hi];
    int i = lo, j = hi - 1;
    double c = 0;
    for (;;) {
      while (i < hi) {
        if (compare(i, pivot, c) != WUX_STAT_OK) return WUX_STAT_ERROR;
        // A NaN answer fails both this test and the one for j, so it counts as equal.
        if (!(c < 0)) break;
        ++i;
      }
      while (j > 0) {
        if (compare(j, pivot, c) != WUX_STAT_OK) return WUX_STAT_ERROR;
        if (!(c > 0)) break;
        --j;
      }
      std::swap(v_[i], v_[j]);
      if (i >= j) break;
      ++i;
      --j;
    }
    // The loop leaves after one swap too many. This undoes it, and the next line puts the pivot at
    // i, its final place.
    std::swap(v_[i], v_[j]);
    std::swap(v_[i], v_[hi]);
    // The smaller side recursively, the larger one in this loop: the native stack stays logarithmic.
    if (i - lo < hi - i) {
      if (sort(lo, i - 1) != WUX_STAT_OK) return WUX_STAT_ERROR;
      lo = i + 1;
    } else {
      if (sort(i + 1, hi) != WUX_STAT_OK) return WUX_STAT_ERROR;
      hi = i - 1;
    }
  }
  return WUX_STAT_OK;
}
}  // namespace

WuxStatus WuxHArray::sort(const WuxHValuePtr& compareFunction) {
  // The values are sorted apart from the table, which the compare function may change; what the sort
  // moved is put back in the entries' order whether it ends or fails.
  WuxHValuePtr keep(this);
  std::vector<WuxHValuePtr> values(count_);
  for (int i = 0; i < count_; ++i) values[i] = at(i).value;
  WuxStatus s = Sorter(this, values, compareFunction).sort(0, static_cast<int>(values.size()) - 1);
  // The compare function may have changed count_, so values go back only to positions that exist
  // on both sides.
  const int n = count_ < static_cast<int>(values.size()) ? count_ : static_cast<int>(values.size());
  for (int i = 0; i < n; ++i) at(i).value = values[i];
  if (s != WUX_STAT_OK) return WUX_STAT_ERROR;
  closeGap();
  // Packs the elements at the front and leaves length_ alone: entries at 1 and 4 in an array of
  // length 5 become 0 and 1, with the holes after them.
  for (int i = 0; i < count_; ++i) entries_[i].index = static_cast<unsigned>(i);
  return WUX_STAT_OK;
}

// ---- value operations

namespace {
// An item operation: by index for the keys that are indexes, else by the key's member name.
template <class OnIndex, class OnName>
WuxStatus byKey(WuxHValue* key, OnIndex onIndex, OnName onName) {
  unsigned index = 0;
  if (WuxHArray::indexOf(key, index)) return onIndex(index);
  return WuxHValue::withKeySymbol(key, onName);
}
}  // namespace

WuxStatus WuxHArray::getItem(WuxHValue* key, WuxHValuePtr& result) {
  return byKey(
      key,
      [&](unsigned i) {
        getAt(i, result);
        return WUX_STAT_OK;
      },
      [&](WuxHSymbol* name) { return getNamedProperty(name, result); });
}

WuxStatus WuxHArray::setItem(WuxHValue* key, const WuxHValuePtr& value) {
  return byKey(
      key, [&](unsigned i) { return setAt(i, value); },
      [&](WuxHSymbol* name) { return putNamedProperty(name, value); });
}

WuxStatus WuxHArray::deleteItem(WuxHValue* key) {
  return byKey(
      key,
      [&](unsigned i) {
        removeAt(i);
        return WUX_STAT_OK;
      },
      [&](WuxHSymbol* name) { return deleteNamedProperty(name); });
}

WuxStatus WuxHArray::getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) {
  // The length is computed from length_ and not stored as a property, so the get, set, put and
  // delete functions each catch its symbol before the base class sees it.
  if (name == getVM()->lengthSymbol()) {
    getVM()->makeNumber(length_, result);
    return WUX_STAT_OK;
  }
  return WuxHStdObject::getNamedProperty(name, result);
}

WuxStatus WuxHArray::setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  if (name == getVM()->lengthSymbol()) return setLength(value.val());
  return WuxHStdObject::setNamedProperty(name, value);
}

WuxStatus WuxHArray::putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  if (name == getVM()->lengthSymbol()) return setLength(value.val());
  return WuxHStdObject::putNamedProperty(name, value);
}

WuxStatus WuxHArray::deleteNamedProperty(WuxHSymbol* name) {
  if (name == getVM()->lengthSymbol()) return getVM()->raiseCannotDeleteProperty(name, WuxHValuePtr(this));
  return WuxHStdObject::deleteNamedProperty(name);
}
