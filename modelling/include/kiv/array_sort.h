// In-place quicksorts of integer and float arrays (a slice first .. last, both included), with a
// middle pivot and two-sided scanning. They are not stable: an optional companion array receives
// exactly the same exchanges, so that a second array (a permutation of rows, say) follows the
// sorted one and the places where equal elements and their companions end are fixed by the
// exchange sequence itself.
#pragma once

#include "kiv/array_handles.h"
#include "kiv/types.h"

class KivArrayI;

// Sorts positions first .. last ascending; the companion (8-byte elements, at least last + 1 of
// them) follows every exchange when given. A slice with first >= last is left as it is.
void KivSortAscending(const KivIntArray& array, KivInt first, KivInt last, KivArrayI* companion = nullptr);
void KivSortAscending(const KivNumArray& array, KivInt first, KivInt last, KivArrayI* companion = nullptr);
// The same, descending.
void KivSortDescending(const KivIntArray& array, KivInt first, KivInt last, KivArrayI* companion = nullptr);
void KivSortDescending(const KivNumArray& array, KivInt first, KivInt last, KivArrayI* companion = nullptr);

// The whole array, without companion.
void KivSortAscending(const KivIntArray& array);
void KivSortAscending(const KivNumArray& array);
void KivSortDescending(const KivIntArray& array);
void KivSortDescending(const KivNumArray& array);
