#include "kiv/array_sort.h"

#include <utility>

#include "kiv/exception.h"

namespace {

// One partition step of the slice first .. last around the value at the middle position. Every
// exchange is applied to the companion too. On return, i .. last and first .. j are the two parts
// still to sort.
template <class T, class Before>
void partition(KivArrayI* a, KivInt first, KivInt last, KivArrayI* companion, Before before, KivInt& iOut,
               KivInt& jOut) {
  const T pivot = a->get<T>((first + last) / 2);
  KivInt i = first;
  KivInt j = last;
  do {
    if (i < last)
      while (before(a->get<T>(i), pivot)) {
        if (++i == last) break;
      }
    if (j > first)
      while (before(pivot, a->get<T>(j))) {
        if (--j == first) break;
      }
    if (i > j) break;
    std::swap(a->get<T>(i), a->get<T>(j));
    if (companion) std::swap(companion->get<KivInt>(i), companion->get<KivInt>(j));
    ++i;
    --j;
  } while (i <= j);
  iOut = i;
  jOut = j;
}

// Sorts first .. last. The two parts of a partition are disjoint, so sorting them in either order
// makes the same exchanges on the same elements and gives the same result; the smaller part is
// sorted by a recursive call and the larger one by the loop, which bounds the depth by log2(n).
template <class T, class Before>
void quickSort(KivArrayI* a, KivInt first, KivInt last, KivArrayI* companion, Before before) {
  while (first < last) {
    KivInt i = 0;
    KivInt j = 0;
    partition<T>(a, first, last, companion, before, i, j);
    if (last - i < j - first) {
      quickSort<T>(a, i, last, companion, before);
      last = j;
    } else {
      quickSort<T>(a, first, j, companion, before);
      first = i;
    }
  }
}

// Comparisons with a NaN are false, so a scan stops at a NaN.
template <class T>
bool less(T a, T b) {
  return a < b;
}
template <class T>
bool greater(T a, T b) {
  return a > b;
}

// Sorts a slice after checking that it lies in the array and that the companion reaches its end.
template <class T, class Array, class Before>
void sortSlice(const Array& array, KivInt first, KivInt last, KivArrayI* companion, Before before) {
  if (first >= last) return;
  if (first < 0 || last >= array.getSize()) throw KivWrongUsage("Sort slice is out of the array bounds");
  if (companion && last >= companion->getSize()) throw KivWrongUsage("Sort companion array is shorter than the slice");
  quickSort<T>(array.getImpl(), first, last, companion, before);
}

}  // namespace

void KivSortAscending(const KivIntArray& array, KivInt first, KivInt last, KivArrayI* companion) {
  sortSlice<KivInt>(array, first, last, companion, &less<KivInt>);
}

void KivSortAscending(const KivNumArray& array, KivInt first, KivInt last, KivArrayI* companion) {
  sortSlice<KivNum>(array, first, last, companion, &less<KivNum>);
}

void KivSortDescending(const KivIntArray& array, KivInt first, KivInt last, KivArrayI* companion) {
  sortSlice<KivInt>(array, first, last, companion, &greater<KivInt>);
}

void KivSortDescending(const KivNumArray& array, KivInt first, KivInt last, KivArrayI* companion) {
  sortSlice<KivNum>(array, first, last, companion, &greater<KivNum>);
}

void KivSortAscending(const KivIntArray& array) { KivSortAscending(array, 0, array.getSize() - 1); }
void KivSortAscending(const KivNumArray& array) { KivSortAscending(array, 0, array.getSize() - 1); }
void KivSortDescending(const KivIntArray& array) { KivSortDescending(array, 0, array.getSize() - 1); }
void KivSortDescending(const KivNumArray& array) { KivSortDescending(array, 0, array.getSize() - 1); }
