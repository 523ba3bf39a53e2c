// Sort kinds: the order of a set of the modelling language, 10 plain (insertion order), 11
// ascending, 12 descending. The operations below read 10 as plain, 11 as ascending and any other
// value as descending. The set constructors by sort kind are KivIntSet(env, sortKind),
// KivNumSet(env, sortKind) and KivSymbolSet(env, sortKind).
#pragma once

#include <cstdint>

class KivDiscreteDataCollection;
class KivDiscreteDataCollectionI;
class KivEnv;
class KivTupleSet;
class KivTupleSchema;

enum KivSortKind : std::int32_t {
  KivSortKindPlain = 10,
  KivSortKindAscending = 11,
  KivSortKindDescending = 12,
};

// 11 when the collection is ascending (sorted sets, integer ranges), 12 when it is descending,
// else 10.
std::int32_t getSortKind(const KivDiscreteDataCollectionI* collection);

// A new set (in the collection's environment, owned by the caller) holding the collection's
// elements in the requested order; sort kind 10 gives the collection's own clone. Integer, float,
// symbol (any) and tuple sets only: any other collection is refused with KivWrongUsage "Mixing sets
// and arrays in tuples.".
KivDiscreteDataCollectionI* copyWithOrder(KivDiscreteDataCollectionI* collection, std::int32_t sortKind);

// A new empty tuple set over the schema by sort kind: 10 a plain tuple set, 11 an ascending sorted
// tuple set, any other value a descending one.
KivTupleSet KivMakeTupleSet(const KivEnv& env, const KivTupleSchema& schema, std::int32_t sortKind);
// The collection as a tuple set handle sharing it; KivWrongUsage "Collection is not of the correct
// type" when it is not a tuple set (or the handle is empty).
KivTupleSet KivToTupleSet(const KivDiscreteDataCollection& collection);
