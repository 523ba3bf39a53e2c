#include "kiv/sorted_set.h"

#include <cstring>
#include <new>
#include <utility>

#include "collections/named_copy.h"
#include "kiv/array_sort.h"
#include "kiv/collection_exceptions.h"
#include "kiv/env.h"
#include "kiv/owned.h"

KIV_RTTI_DEFINE(KivSortedIntSetI, KivIntSetI)
KIV_RTTI_DEFINE(KivAscSortedIntSetI, KivSortedIntSetI)
KIV_RTTI_DEFINE(KivDescSortedIntSetI, KivSortedIntSetI)
KIV_RTTI_DEFINE(KivSortedNumSetI, KivNumSetI)
KIV_RTTI_DEFINE(KivAscSortedNumSetI, KivSortedNumSetI)
KIV_RTTI_DEFINE(KivDescSortedNumSetI, KivSortedNumSetI)
KIV_RTTI_DEFINE(KivSortedSymbolSetI, KivAnySetI)
KIV_RTTI_DEFINE(KivAscSortedSymbolSetI, KivSortedSymbolSetI)
KIV_RTTI_DEFINE(KivDescSortedSymbolSetI, KivSortedSymbolSetI)

namespace {

constexpr KivInt TemporaryBuckets = 31;

// Replaces the contents of an element array by those of another array.
template <class A>
void replaceContents(const A& elements, const A& values) {
  elements.clear();
  if (values.getSize() > 0) elements.add(values);
}

void sortArray(const KivIntArray& a, bool ascending, KivArrayI* companion) {
  if (ascending)
    KivSortAscending(a, 0, a.getSize() - 1, companion);
  else
    KivSortDescending(a, 0, a.getSize() - 1, companion);
}

void sortArray(const KivNumArray& a, bool ascending, KivArrayI* companion) {
  if (ascending)
    KivSortAscending(a, 0, a.getSize() - 1, companion);
  else
    KivSortDescending(a, 0, a.getSize() - 1, companion);
}

// Position tables of the temporary intersections, by element type.
template <class T>
struct TemporaryTable;
template <>
struct TemporaryTable<KivInt> {
  using Type = KivInt2IndexHashTable;
};
template <>
struct TemporaryTable<KivNum> {
  using Type = KivNum2IndexHashTable;
};

}  // namespace

// ==== comparators and records =====================================================================

KivElementComparator::~KivElementComparator() = default;
KivSymbolElementComparator::~KivSymbolElementComparator() = default;

KivNum KivSymbolElementComparator::compare(const KivElementComparator* other) const {
  return compareValue(static_cast<const KivSymbolElementComparator*>(other)->symbol_);
}

KivNum KivSymbolElementComparator::compareValue(KivSymbol symbol) const {
  const char* mine = symbol_.getName();
  const char* theirs = symbol.getName();
  return static_cast<KivNum>(std::strcoll(mine, theirs));
}

KivSortRecords::KivSortRecords(KivEnvI* env, KivInt n, KivInt k)
    : env_(env), n_(n), k_(k), records_(nullptr), slots_(nullptr) {
  if (n_ <= 0) return;
  KivOwnedBlock<KivSortRecord> records(env_, n_);
  if (k_ > 0) {
    slots_ = static_cast<KivElementComparator**>(
        env_->alloc(sizeof(KivElementComparator*) * static_cast<std::size_t>(n_ * k_)));
    for (KivInt s = 0; s < n_ * k_; ++s) slots_[s] = nullptr;
  }
  records_ = records.release();
  for (KivInt i = 0; i < n_; ++i) records_[i] = KivSortRecord{k_ > 0 ? slots_ + i * k_ : nullptr, k_, i};
}

KivSortRecords::~KivSortRecords() {
  if (!records_) return;
  for (KivInt i = 0; i < n_; ++i) releaseComparators(i);
  if (slots_) env_->free(slots_, sizeof(KivElementComparator*) * static_cast<std::size_t>(n_ * k_));
  env_->free(records_, sizeof(KivSortRecord) * static_cast<std::size_t>(n_));
}

void KivSortRecords::setComparator(KivInt i, KivInt key, KivElementComparator* comparator) {
  KivElementComparator*& slot = slots_[i * k_ + key];
  delete slot;
  slot = comparator;
}

void KivSortRecords::releaseComparators(KivInt i) {
  KivSortRecord& record = records_[i];
  for (KivInt k = 0; k < record.keyCount; ++k) {
    delete record.comparators[k];
    record.comparators[k] = nullptr;
  }
}

void KivSortRecords::sort() {
  if (n_ > 1) KivSortRecordRange(records_, 0, n_ - 1);
}

KivNum KivCompareSortRecords(const KivSortRecord& a, const KivSortRecord& b) {
  KivNum result = 0;
  for (KivInt k = 0; k < a.keyCount; ++k) {
    const KivElementComparator* mine = a.comparators[k];
    if (!mine) break;
    const KivElementComparator* theirs = k < b.keyCount ? b.comparators[k] : nullptr;
    // A record without a comparator at this key has nothing more to compare.
    if (!theirs) break;
    result = mine->compare(theirs);
    if (!(result == 0)) break;
  }
  return result;
}

void KivSortRecordRange(KivSortRecord* records, KivInt lo, KivInt hi) {
  // The array sort's steps on records; the smaller part recurses, the larger one loops (the two
  // parts are disjoint, so the order in which they are sorted does not change the result).
  while (lo < hi) {
    const KivSortRecord pivot = records[(lo + hi) / 2];
    KivInt i = lo;
    KivInt j = hi;
    do {
      if (i < hi)
        while (KivCompareSortRecords(records[i], pivot) < 0) {
          if (++i == hi) break;
        }
      if (j > lo)
        while (KivCompareSortRecords(records[j], pivot) > 0) {
          if (--j == lo) break;
        }
      if (i > j) break;
      std::swap(records[i], records[j]);
      ++i;
      --j;
    } while (i <= j);
    if (hi - i < j - lo) {
      KivSortRecordRange(records, i, hi);
      hi = j;
    } else {
      KivSortRecordRange(records, lo, j);
      lo = i;
    }
  }
}

// ==== sorted integer and float sets ===============================================================

template <class Base, class T>
KivSortedNumberSetBase<Base, T>::~KivSortedNumberSetBase() {
  sortedIndexes_.end();
}

template <class Base, class T>
void KivSortedNumberSetBase<Base, T>::resumeSorting(bool rebuildSortedIndexes) {
  sorting_ = 1;
  if (rebuildSortedIndexes) {
    if (sortedIndexes_.isEmpty()) sortedIndexes_ = KivIntArray(KivEnv(this->env_), 0);
    KivInt n = this->getSize();
    sortedIndexes_.setSize(n);
    for (KivInt k = 0; k < n; ++k) sortedIndexes_[k] = k;
  }
  sort(true);
}

template <class Base, class T>
void KivSortedNumberSetBase<Base, T>::dropSortedIndexes() {
  sortedIndexes_.end();
}

template <class Base, class T>
void KivSortedNumberSetBase<Base, T>::sortElements(KivArrayI* companion) {
  sortArray(this->getArray(), this->isAscSorted(), companion);
}

template <class Base, class T>
void KivSortedNumberSetBase<Base, T>::sort(bool rebuildIndex) {
  if (!sorting_) return;
  KivArrayI* companion = nullptr;
  if (!sortedIndexes_.isEmpty()) {
    // Elements added since the indexes were started have no entry yet: each gets its own
    // position, so that the companion always covers the whole element array.
    KivInt n = this->getSize();
    for (KivInt k = sortedIndexes_.getSize(); k < n; ++k) sortedIndexes_.add(k);
    companion = sortedIndexes_.getImpl();
  }
  sortElements(companion);
  if (rebuildIndex) this->refreshIndexHash();
}

template <class Base, class T>
T KivSortedNumberSetBase<Base, T>::getMin() const {
  return this->isAscSorted() ? this->getFirst() : this->getLast();
}

template <class Base, class T>
T KivSortedNumberSetBase<Base, T>::getMax() const {
  return this->isAscSorted() ? this->getLast() : this->getFirst();
}

template <class Base, class T>
void KivSortedNumberSetBase<Base, T>::appendInOrder(T value) {
  this->appendElement(value);
  if (auto* table = this->getIndexHashIfAny()) table->add(value, this->getSize() - 1);
}

template <class Base, class T>
void KivSortedNumberSetBase<Base, T>::add(T value) {
  this->checkMutable();
  KivInt n = this->getSize();
  // While sorting is suspended the last element is no bound: the value is looked up.
  if (n > 0 && (!sorting_ || !after(value, this->getLast()))) {
    Base::add(value);
    sort(true);
  } else {
    appendInOrder(value);
  }
}

template <class Base, class T>
void KivSortedNumberSetBase<Base, T>::addElement(T value) {
  Base::add(value);
}

template <class Base, class T>
void KivSortedNumberSetBase<Base, T>::addAll(const Base* other) {
  this->checkMutable();
  if (!other || other->getSize() == 0) return;
  auto values = other->getArray();
  KivInt m = other->getSize();
  if (sameOrder(other) && (this->getSize() == 0 || after(other->getFirst(), this->getLast()))) {
    for (KivInt i = 0; i < m; ++i) appendInOrder(values[i]);
  } else if (this->getSize() == 0) {
    Base::addAll(other);
  } else {
    // The new elements are appended (each once), then the whole set is sorted once.
    bool inOrder = true;
    for (KivInt i = 0; i < m; ++i) {
      const T last = this->getLast();
      const KivInt before = this->getSize();
      Base::add(values[i]);
      if (this->getSize() > before && !after(values[i], last)) inOrder = false;
    }
    if (!inOrder) sort(true);
  }
}

template <class Base, class T>
void KivSortedNumberSetBase<Base, T>::setIntersection(const Base* other) {
  this->checkMutable();
  KivInt n = this->getSize();
  if (n == 0) return;
  auto elements = this->getArray();
  KivInt m = other ? other->getSize() : 0;
  // The sorted indexes no longer describe the elements after an intersection.
  sortedIndexes_.end();
  bool disjoint = m == 0;
  if (!disjoint && sameOrder(other)) {
    if (this->isAscSorted())
      disjoint = this->getLast() < other->getFirst() || other->getLast() < this->getFirst();
    else
      disjoint = other->getFirst() < this->getLast() || this->getFirst() < other->getLast();
  }
  if (disjoint) {
    elements.clear();
    if (auto* table = this->getIndexHashIfAny()) table->clear();
    return;
  }
  using Table = typename TemporaryTable<T>::Type;
  KivEnvI* env = this->env_;
  KivOwned<Table> present(new (env->getAllocator()) Table(env, TemporaryBuckets));
  for (KivInt i = 0; i < n; ++i) present->add(elements[i], i);
  decltype(elements) kept(KivEnv(env), 0);
  KivOwned<KivArrayI> keptArray(kept.getImpl());
  auto values = other->getArray();
  for (KivInt i = 0; i < m; ++i)
    if (present->contains(values[i])) kept.add(values[i]);
  replaceContents(elements, kept);
  keptArray.reset();
  present.reset();
  sortElements(nullptr);
  this->refreshIndexHash();
}

template class KivSortedNumberSetBase<KivIntSetI, KivInt>;
template class KivSortedNumberSetBase<KivNumSetI, KivNum>;

KivSortedIntSetI::~KivSortedIntSetI() = default;

KivIntArray KivSortedIntSetI::getSortedIndexes() { return sortedIndexes_; }

KivAscSortedIntSetI::~KivAscSortedIntSetI() = default;
KivAscSortedIntSetI* KivAscSortedIntSetI::makeClone() { return makeCopy(env_); }
KivAscSortedIntSetI* KivAscSortedIntSetI::makeCopy(KivEnvI* env) {
  return KivNamedLike(new (env) KivAscSortedIntSetI(env, *this), getName());
}
bool KivAscSortedIntSetI::isAscSorted() const { return true; }

KivDescSortedIntSetI::~KivDescSortedIntSetI() = default;
KivDescSortedIntSetI* KivDescSortedIntSetI::makeClone() { return makeCopy(env_); }
KivDescSortedIntSetI* KivDescSortedIntSetI::makeCopy(KivEnvI* env) {
  return KivNamedLike(new (env) KivDescSortedIntSetI(env, *this), getName());
}
bool KivDescSortedIntSetI::isDescSorted() const { return true; }

KivSortedNumSetI::~KivSortedNumSetI() = default;

KivAscSortedNumSetI::~KivAscSortedNumSetI() = default;
KivAscSortedNumSetI* KivAscSortedNumSetI::makeClone() { return makeCopy(env_); }
KivAscSortedNumSetI* KivAscSortedNumSetI::makeCopy(KivEnvI* env) {
  return KivNamedLike(new (env) KivAscSortedNumSetI(env, *this), getName());
}
bool KivAscSortedNumSetI::isAscSorted() const { return true; }

KivDescSortedNumSetI::~KivDescSortedNumSetI() = default;
KivDescSortedNumSetI* KivDescSortedNumSetI::makeClone() { return makeCopy(env_); }
KivDescSortedNumSetI* KivDescSortedNumSetI::makeCopy(KivEnvI* env) {
  return KivNamedLike(new (env) KivDescSortedNumSetI(env, *this), getName());
}
bool KivDescSortedNumSetI::isDescSorted() const { return true; }

// ==== sorted symbol sets ==========================================================================

KivSortedSymbolSetI::KivSortedSymbolSetI(KivEnvI* env) : KivAnySetI(env, true) { setElementKind(KivDataTypeSymbolSet); }

KivSortedSymbolSetI::KivSortedSymbolSetI(KivEnvI* env, const KivAnySetI& other) : KivAnySetI(env, other) {
  setElementKind(KivDataTypeSymbolSet);
}

KivSortedSymbolSetI::~KivSortedSymbolSetI() = default;

void KivSortedSymbolSetI::suspendSorting() { sorting_ = 0; }

void KivSortedSymbolSetI::resumeSorting(bool) {
  sorting_ = 1;
  sort(true);
}

void KivSortedSymbolSetI::sort(bool rebuildIndex) {
  if (!sorting_) return;
  KivInt n = getSize();
  KivSortRecords records(env_, n, 1);
  KivAnyArray elements = getArray();
  for (KivInt i = 0; i < n; ++i)
    records.setComparator(
        i, 0, new (env_) KivSymbolElementComparator(env_, KivSymbol(static_cast<KivSymbolI*>(elements[i]))));
  records.sort();
  makeSortedIndexes(records);
  if (rebuildIndex) refreshIndexHash();
}

void KivSortedSymbolSetI::makeSortedIndexes(KivSortRecords&) {
  throw KivWrongUsage("Can not call KivSortedSymbolSetI::makeSortedIndexes");
}

void KivSortedSymbolSetI::rebuildFromRecords(KivSortRecords& records, bool reverse) {
  KivAnyArray elements = getArray();
  KivInt n = records.getSize();
  KivAnyArray ordered(KivEnv(env_), n);
  KivOwned<KivArrayI> orderedArray(ordered.getImpl());
  for (KivInt k = 0; k < n; ++k) {
    KivInt r = reverse ? n - 1 - k : k;
    ordered[k] = elements[records[r].position];
    records.releaseComparators(r);
  }
  replaceContents(elements, ordered);
}

void KivSortedSymbolSetI::add(KivAny element) {
  KivAnySetI::add(element);
  sort(true);
}

void KivSortedSymbolSetI::addElement(KivAny element) { KivAnySetI::add(element); }

void KivSortedSymbolSetI::addEntry(KivAny element) { addElement(element); }

void KivSortedSymbolSetI::addAll(const KivAnySetI* other) {
  checkMutable();
  if (!other || other->getSize() == 0) return;
  KivAnyArray values = other->getArray();
  KivInt m = other->getSize();
  bool same = isAscSorted() ? other->isAscSorted() : other->isDescSorted();
  if (same && getSize() == 0) {
    for (KivInt i = 0; i < m; ++i) {
      appendElement(values[i]);
      if (KivAny2IndexHashTable* table = getIndexHashIfAny()) table->add(values[i], getSize() - 1);
    }
  } else if (getSize() == 0) {
    KivAnySetI::addAll(other);
  } else {
    // The new elements are appended (each once), then the whole set is sorted once.
    const KivInt before = getSize();
    for (KivInt i = 0; i < m; ++i) KivAnySetI::add(values[i]);
    if (getSize() > before) sort(true);
  }
}

void KivSortedSymbolSetI::setIntersection(const KivAnySetI* other) {
  checkMutable();
  KivInt n = getSize();
  if (n == 0) return;
  KivAnyArray elements = getArray();
  KivOwned<KivSymbol2IndexHashTable> present(new (env_->getAllocator())
                                                 KivSymbol2IndexHashTable(env_, TemporaryBuckets));
  for (KivInt i = 0; i < n; ++i) present->add(KivSymbol(static_cast<KivSymbolI*>(elements[i])), i);
  KivAnyArray kept(KivEnv(env_), 0);
  KivOwned<KivArrayI> keptArray(kept.getImpl());
  KivInt m = other ? other->getSize() : 0;
  KivAnyArray values = m > 0 ? other->getArray() : KivAnyArray();
  for (KivInt i = 0; i < m; ++i)
    if (present->contains(KivSymbol(static_cast<KivSymbolI*>(values[i])))) kept.add(values[i]);
  replaceContents(elements, kept);
  keptArray.reset();
  present.reset();
  sort(true);
}

KivAscSortedSymbolSetI::~KivAscSortedSymbolSetI() = default;
KivAscSortedSymbolSetI* KivAscSortedSymbolSetI::makeClone() { return makeCopy(env_); }
KivAscSortedSymbolSetI* KivAscSortedSymbolSetI::makeCopy(KivEnvI* env) {
  return KivNamedLike(new (env) KivAscSortedSymbolSetI(env, *this), getName());
}
bool KivAscSortedSymbolSetI::isAscSorted() const { return true; }
void KivAscSortedSymbolSetI::makeSortedIndexes(KivSortRecords& records) { rebuildFromRecords(records, false); }

KivDescSortedSymbolSetI::~KivDescSortedSymbolSetI() = default;
KivDescSortedSymbolSetI* KivDescSortedSymbolSetI::makeClone() { return makeCopy(env_); }
KivDescSortedSymbolSetI* KivDescSortedSymbolSetI::makeCopy(KivEnvI* env) {
  return KivNamedLike(new (env) KivDescSortedSymbolSetI(env, *this), getName());
}
bool KivDescSortedSymbolSetI::isDescSorted() const { return true; }
void KivDescSortedSymbolSetI::makeSortedIndexes(KivSortRecords& records) { rebuildFromRecords(records, true); }
