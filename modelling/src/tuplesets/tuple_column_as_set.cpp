// A column of a tuple collection read as a set of its values.
#include "kiv/collection_column.h"
#include "kiv/data_column.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/sort_kind.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"

namespace {

// Compares the type tokens for identity, where isType also accepts derived types. A
// tuple-reference column, itself an integer column, thus falls through to its own branch instead
// of giving a set of bare positions.
bool isExactly(const KivDiscreteDataCollectionI* column, KivTypeToken type) { return column->getTypeInfo() == type; }

// A new tuple set (by sort kind) over the schema holding the given rows of `source`, in order,
// each added with the key check on.
template <class RowOf>
KivTupleSetI* tupleSetOfRows(KivEnvI* env, KivTupleCollectionI* source, std::int32_t sortKind, KivInt count,
                             RowOf rowOf) {
  // The set stays owned until release, so it is freed if adding a row throws; after that it
  // belongs to the caller.
  KivOwned<KivTupleSetI> set(KivMakeTupleSet(KivEnv(env), KivTupleSchema(source->getSchema()), sortKind).getImpl());
  for (KivInt i = 0; i < count; ++i) set->addCells(source->getTupleCellsCached(rowOf(i)), 1);
  return set.release();
}

}  // namespace

KivDiscreteDataCollectionI* KivTupleCollectionI::getColumnAsSet(KivInt a) {
  if (a == -1) throw KivWrongUsage("can not get negative column of tupleSet");
  KivDiscreteDataCollectionI* column = getColumn(a);
  if (isExactly(column, KivIntDataColumnI::GetTypeInfo()))
    return new (env_) KivIntSetI(env_, static_cast<KivIntDataColumnI*>(column)->getValues(), true);
  if (isExactly(column, KivNumDataColumnI::GetTypeInfo()))
    return new (env_) KivNumSetI(env_, static_cast<KivNumDataColumnI*>(column)->getValues(), true);
  // Must come before the object test below: collection columns are object columns too and would be
  // accepted there.
  if (column->isType(KivCollectionColumnI::GetTypeInfo()))
    throw KivWrongUsage("can not call KivTupleCollectionI::makeColumnAsSet on collection Column");
  if (column->isType(KivAnyDataColumnI::GetTypeInfo())) {
    auto* set = new (env_) KivAnySetI(env_, static_cast<KivAnyDataColumnI*>(column)->getValues(), true);
    set->setElementKind(KivDataTypeSymbolSet);
    return set;
  }
  if (column->getDataType() == KivDataTypeTupleCollection) {
    auto* nested = static_cast<KivTupleCollectionI*>(column);
    // The rows of a nested collection are taken as they are, so the row function is the identity.
    return tupleSetOfRows(env_, nested, KivSortKindPlain, nested->getSize(), [](KivInt r) { return r; });
  }
  if (column->isTupleRefDataColumn()) {
    auto* reference = static_cast<KivTupleRefDataColumnI*>(column);
    KivTupleCollectionI* referenced = reference->getReferencedSet();
    const KivIntArray& positions = reference->getValues();
    // The column stores positions in the referenced set, not rows. With values 3 and 0, the rows
    // added are positionToRow(3), then positionToRow(0). The sort kind is the column's own, unlike
    // the plain order used for nested collections.
    return tupleSetOfRows(env_, referenced, getSortKind(column), positions.getSize(),
                          [&](KivInt i) { return referenced->positionToRow(positions[i]); });
  }
  throw KivWrongUsage("KivTupleSetI::getColumnAsSet : Unknown type for the column in the tupleset");
}
