#include "kiv/sort_kind.h"

#include "kiv/collection_handles.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/sorted_set.h"
#include "kiv/sorted_tuple_set.h"
#include "kiv/tuple_schema.h"

std::int32_t getSortKind(const KivDiscreteDataCollectionI* collection) {
  if (collection->isAscSorted()) return KivSortKindAscending;
  if (collection->isDescSorted()) return KivSortKindDescending;
  return KivSortKindPlain;
}

namespace {

// A new sorted set of the requested direction holding the source's elements; sorted unless the
// source already has that order.
template <class Asc, class Desc, class Source>
KivDiscreteDataCollectionI* sortedCopy(Source* source, std::int32_t sortKind) {
  KivEnvI* env = source->getEnv();
  if (sortKind == KivSortKindAscending) {
    KivOwned<Asc> copy(new (env) Asc(env));
    copy->addAll(source);
    if (!source->isAscSorted()) copy->sort(true);
    return copy.release();
  }
  KivOwned<Desc> copy(new (env) Desc(env));
  copy->addAll(source);
  if (!source->isDescSorted()) copy->sort(true);
  return copy.release();
}

// Sorted copies of any sets order symbols by their texts: a set holding anything else is refused
// before anything is made.
void checkSymbols(const KivAnySetI* set) {
  for (KivInt i = 0, n = set->getSize(); i < n; ++i) {
    auto* element = static_cast<KivQelBaseObjectI*>(set->getAnyValue(i));
    if (!element || !element->isSymbol()) throw KivWrongUsage("Only a set of symbols can be sorted");
  }
}

}  // namespace

KivDiscreteDataCollectionI* copyWithOrder(KivDiscreteDataCollectionI* collection, std::int32_t sortKind) {
  if (collection->isIntSet()) {
    if (sortKind == KivSortKindPlain) return static_cast<KivDiscreteDataCollectionI*>(collection->makeClone());
    return sortedCopy<KivAscSortedIntSetI, KivDescSortedIntSetI>(static_cast<KivIntSetI*>(collection), sortKind);
  }
  if (collection->isNumSet()) {
    if (sortKind == KivSortKindPlain) return static_cast<KivDiscreteDataCollectionI*>(collection->makeClone());
    return sortedCopy<KivAscSortedNumSetI, KivDescSortedNumSetI>(static_cast<KivNumSetI*>(collection), sortKind);
  }
  if (collection->isTupleSet()) {
    if (sortKind == KivSortKindPlain) return static_cast<KivDiscreteDataCollectionI*>(collection->makeClone());
    return KivSortedTupleSetI::CopyWithOrder(static_cast<KivTupleSetI*>(collection), sortKind);
  }
  if (collection->isAnySet()) {
    if (sortKind == KivSortKindPlain) return static_cast<KivDiscreteDataCollectionI*>(collection->makeClone());
    checkSymbols(static_cast<KivAnySetI*>(collection));
    return sortedCopy<KivAscSortedSymbolSetI, KivDescSortedSymbolSetI>(static_cast<KivAnySetI*>(collection), sortKind);
  }
  throw KivWrongUsage("Mixing sets and arrays in tuples.");
}

// ==== set handles by sort kind ====================================================================

static KivIntSetI* newIntSet(KivEnvI* env, std::int32_t sortKind) {
  if (sortKind == KivSortKindPlain) return new (env) KivIntSetI(env, true);
  if (sortKind == KivSortKindAscending) return new (env) KivAscSortedIntSetI(env);
  return new (env) KivDescSortedIntSetI(env);
}

static KivNumSetI* newNumSet(KivEnvI* env, std::int32_t sortKind) {
  if (sortKind == KivSortKindPlain) return new (env) KivNumSetI(env, true);
  if (sortKind == KivSortKindAscending) return new (env) KivAscSortedNumSetI(env);
  return new (env) KivDescSortedNumSetI(env);
}

KivIntSet::KivIntSet(const KivEnv& env, std::int32_t sortKind) : KivIntCollection(newIntSet(env.getImpl(), sortKind)) {}

KivNumSet::KivNumSet(const KivEnv& env, std::int32_t sortKind) : KivNumCollection(newNumSet(env.getImpl(), sortKind)) {}

// ==== tuple sets by sort kind =====================================================================

KivTupleSet KivMakeTupleSet(const KivEnv& env, const KivTupleSchema& schema, std::int32_t sortKind) {
  KivEnvI* impl = env.getImpl();
  if (!schema.getImpl()) throw KivEmptyHandleException("Using empty KivTupleSchema handle.");
  if (sortKind == KivSortKindPlain) return KivTupleSet(new (impl) KivTupleSetI(impl, schema.getImpl()));
  if (sortKind == KivSortKindAscending) return KivTupleSet(new (impl) KivAscSortedTupleSetI(impl, schema.getImpl()));
  return KivTupleSet(new (impl) KivDescSortedTupleSetI(impl, schema.getImpl()));
}

KivTupleSet KivToTupleSet(const KivDiscreteDataCollection& collection) { return KivTupleSet(collection); }
