/*
 * Stores values under symbols in an array sorted by the address of the key, so lookup is a binary
 * search and keys are compared by identity, not by text. A position returned by find or insert
 * holds only until the next insert or remove. setArray charges a new array to the VM, and the code
 * that drops an array must release its charge.
 */
#include "wuxscript/entrytable.h"

#include <functional>
#include <utility>

#include "wuxscript/symbol.h"
#include "wuxscript/vm.h"

WuxSymbolEntryTable::WuxSymbolEntryTable(WuxVM* vm, int capacity, double growth)
    : vm_(vm), capacity_(capacity), growth_(growth) {
  if (capacity_ > 0) setArray(new Entry[capacity_], capacity_);
}

WuxSymbolEntryTable::WuxSymbolEntryTable(const WuxSymbolEntryTable& other)
    : vm_(other.vm_), capacity_(other.capacity_), count_(other.count_), growth_(other.growth_) {
  if (other.entries_) {
    setArray(new Entry[capacity_], capacity_);
    for (int i = 0; i < count_; ++i) entries_[i] = other.entries_[i];
  }
}

WuxSymbolEntryTable::~WuxSymbolEntryTable() {
  clear();
  if (entries_) {
    if (vm_) vm_->release(kEntrySize * capacity_);
    delete[] entries_;
  }
}

void WuxSymbolEntryTable::setArray(Entry* entries, int capacity) {
  vm_->allocate(kEntrySize * capacity);
  entries_ = entries;
  capacity_ = capacity;
}

int WuxSymbolEntryTable::search(const WuxHSymbol* key, bool& found) const {
  int lo = 0, hi = count_;
  // std::less gives unrelated pointers a total order, which the built-in < does not promise.
  std::less<const void*> before;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    const void* k = entries_[mid].key.get();
    if (k == key) {
      found = true;
      return mid;
    }
    if (before(k, key)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  found = false;
  return lo;
}

int WuxSymbolEntryTable::find(const WuxHSymbol* key) const {
  if (!entries_) return -1;
  bool found = false;
  int i = search(key, found);
  return found ? i : -1;
}

// Returns the position of key. An entry already present is left as it is; a new one has a null
// value for the caller to fill in.
int WuxSymbolEntryTable::insert(WuxHSymbol* key) {
  if (!entries_) setArray(new Entry[1], 1);
  bool found = false;
  int at = search(key, found);
  if (found) return at;
  if (count_ + 1 > capacity_) {
    int capacity = static_cast<int>(capacity_ * growth_ + 1);
    auto* entries = new Entry[capacity];
    // Leaves slot at free for the new key: with at = 1 and 3 entries, 0, 1, 2 go to 0, 2, 3.
    for (int i = 0; i < count_; ++i) entries[i < at ? i : i + 1] = std::move(entries_[i]);
    vm_->release(kEntrySize * capacity_);
    delete[] entries_;
    setArray(entries, capacity);
  } else {
    for (int i = count_; i > at; --i) entries_[i] = std::move(entries_[i - 1]);
  }
  entries_[at].key = key;
  entries_[at].value = nullptr;
  ++count_;
  return at;
}

int WuxSymbolEntryTable::remove(const WuxHSymbol* key) {
  int at = find(key);
  if (at < 0) return 0;
  Entry gone = std::move(entries_[at]);
  for (int i = at; i + 1 < count_; ++i) entries_[i] = std::move(entries_[i + 1]);
  --count_;
  entries_[count_] = Entry{};
  return 1;  // the key and value are released with gone
}

void WuxSymbolEntryTable::clear() {
  int n = count_;
  // Set to zero before the entries are released, so code reached by a release finds an empty
  // table.
  count_ = 0;
  for (int i = 0; i < n; ++i) entries_[i] = Entry{};
}

void WuxSymbolEntryTable::forEach(WuxRefVisitor& visit) {
  for (int i = 0; i < count_; ++i) {
    visit.visit(entries_[i].key);
    visit.visit(entries_[i].value);
  }
}
