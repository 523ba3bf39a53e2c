// Set algebra helpers beside the twelve operations of the discrete collections (makeIntUnion and
// the rest, declared with KivDiscreteDataCollectionI): the merge kernel of the sorted
// intersections and collection equality.
#pragma once

#include "kiv/any_array.h"
#include "kiv/array_handles.h"

class KivDiscreteDataCollection;
class KivEnvI;

// The common elements of two arrays sorted ascending (or descending), in that order, in a new
// array of the environment (owned by the caller); an empty handle when there are none or an
// argument is empty. The elements come from the larger array. Symbol arrays are ordered by the
// texts' collation. When the larger array holds more than 100 times as many elements as the
// smaller and starts before it, its prefix is skipped by binary search.
KivIntArray intersectSortedArrays(KivEnvI* env, KivIntArray a, KivIntArray b, bool descending);
KivNumArray intersectSortedArrays(KivEnvI* env, KivNumArray a, KivNumArray b, bool descending);
KivAnyArray intersectSortedArrays(KivEnvI* env, KivAnyArray a, KivAnyArray b, bool descending);

// Equality of two collections, order included: the same collection; else equal sizes and equal
// elements position by position (an integer range on the left equals any integer collection with
// its bounds; floats are equal only when neither is NaN; tuple sets compare their cells, other
// object collections their element pointers). Collections of different element kinds differ.
bool KivCollectionsEqual(const KivDiscreteDataCollection& a, const KivDiscreteDataCollection& b);
