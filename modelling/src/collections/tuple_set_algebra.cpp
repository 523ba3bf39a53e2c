// Difference, intersection, symmetric difference and union of tuple sets in the three sort kinds,
// with and without reference columns for the result.
#include "kiv/data_collection.h"
#include "kiv/exception.h"
#include "kiv/owned.h"
#include "kiv/sort_kind.h"
#include "kiv/sorted_tuple_set.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_collection_errors.h"

namespace {

enum class TupleOp { Exclude, Inter, SymExclude, Union };

// Reference columns handed to the result before it is filled; none for the plain forms.
struct References {
  // Both pointers are set or neither: applyTo tests only this one before it dereferences columns.
  // They borrow the caller's arrays, which must last for the call.
  const KivArray* referenced = nullptr;
  const KivIntArray* columns = nullptr;
  void applyTo(KivTupleSetI* result) const {
    if (referenced) result->setTupleReferences(*columns, *referenced);
  }
};

// Null and a collection that is not a tuple set raise the same exception; the isTupleSet test is
// what justifies the static_cast.
KivTupleSetI* tupleOperand(KivDiscreteDataCollectionI* c) {
  if (!c || !c->isTupleSet()) throw KivEmptyHandleException("KivTupleSet: Using empty handle");
  return static_cast<KivTupleSetI*>(c);
}

// Adds every tuple of `from` (in position order) that `other` holds (or lacks) to the result, its
// cells adapted to the result's schema unless they are taken unchanged.
void addTuples(KivTupleSetI* result, KivTupleSetI* from, KivTupleSetI* other, bool wanted, KivBool check,
               bool adapt = true) {
  for (KivInt i = 0, n = from->getSize(); i < n; ++i) {
    KivTupleCellArrayI* cells = from->getTupleCellsCached(from->positionToRow(i));
    // Without other the filter is off. Otherwise find gives -1 for a tuple that other lacks: with
    // from {a, b}, other {b, c} and wanted false, a passes and b is skipped; with wanted true it
    // is the reverse. The search comes before adaptCells, so it sees the cells as from holds them.
    if (other && (other->find(cells) != -1) != wanted) continue;
    if (adapt) result->adaptCells(cells, from->getSchema());
    result->commit(cells, check);
  }
}

KivTupleSetI* plainResult(TupleOp op, KivTupleSetI* l, KivTupleSetI* r, const References& refs) {
  KivTupleSchemaI* schema = l->getSchema();
  // Outside a union, when just one operand has keys the result takes the schema of the one
  // without: a keyed left and an unkeyed right give the right's schema. In the other cases the
  // left's schema serves.
  if (op != TupleOp::Union && (l->hasKeys() != 0) != (r->hasKeys() != 0))
    schema = l->hasKeys() ? r->getSchema() : l->getSchema();
  KivEnvI* env = l->getEnv();
  KivOwned<KivTupleSetI> result(new (env) KivTupleSetI(env, schema));
  refs.applyTo(result.get());
  switch (op) {
    case TupleOp::Exclude:
      addTuples(result.get(), l, r, false, 0);
      break;
    case TupleOp::Inter:
      addTuples(result.get(), l, r, true, 0);
      break;
    case TupleOp::SymExclude:
      // The left's own tuples come first, then the right's. No tuple passes twice, since the first
      // pass takes those the right lacks and the second those it holds: {1, 2} and {2, 3} give 1,
      // then 3.
      addTuples(result.get(), l, r, false, 0);
      addTuples(result.get(), r, l, false, 0);
      break;
    case TupleOp::Union:
      try {
        // A union always has the left's schema, so the left's cells go in unadapted, while the
        // right's are adapted by default. The left is committed with check 0 unless there are
        // references, the right always with check 1, as its tuples may meet ones already there.
        addTuples(result.get(), l, nullptr, true, refs.referenced ? 1 : 0, false);
        addTuples(result.get(), r, nullptr, true, 1);
      } catch (const KivTupleCollection::DuplicatedKey& e) {
        // The result made so far is freed as the error leaves: the error names the left operand,
        // which holds the key and outlives it.
        throw KivTupleCollection::DuplicatedKey(l, e.getCells(), e.getIndex());
      }
      break;
  }
  return result.release();
}

KivTupleSetI* tupleOperation(TupleOp op, KivDiscreteDataCollectionI* left, KivDiscreteDataCollectionI* right,
                             int sortKind, const References& refs) {
  KivTupleSetI* l = tupleOperand(left);
  KivTupleSetI* r = tupleOperand(right);
  // The plain kind is finished here; the sorted kinds use the plain result as a temporary, which
  // is freed on return.
  if (sortKind == KivSortKindPlain) return plainResult(op, l, r, refs);
  KivOwned<KivTupleSetI> plain(plainResult(op, l, r, refs));
  // Cleared only once plainResult has filled the set, so the commits of a union ran with the flag
  // untouched.
  plain->setKeyColumnsFlag(0);
  KivEnvI* env = l->getEnv();
  KivOwned<KivSortedTupleSetI> result;
  // Any kind that is neither plain nor ascending ends up descending.
  if (sortKind == KivSortKindAscending)
    result.reset(new (env) KivAscSortedTupleSetI(env, l->getSchema()));
  else
    result.reset(new (env) KivDescSortedTupleSetI(env, l->getSchema()));
  refs.applyTo(result.get());
  for (KivInt i = 0, n = plain->getSize(); i < n; ++i)
    result->commitWithoutSort(plain->getTupleCellsCached(plain->positionToRow(i)), 0);
  // The tuples went in by commitWithoutSort, so a single sort after the last of them orders the
  // whole set.
  result->sort(true);
  return result.release();
}

}  // namespace

// In this method and the seven below, this is the left operand and the caller takes ownership of
// the released result. Empty braces mean no reference columns.
KivTupleSetI* KivDiscreteDataCollectionI::makeTupleExclude(KivDiscreteDataCollectionI* right, int sortKind) {
  return tupleOperation(TupleOp::Exclude, this, right, sortKind, {});
}
KivTupleSetI* KivDiscreteDataCollectionI::makeTupleInter(KivDiscreteDataCollectionI* right, int sortKind) {
  return tupleOperation(TupleOp::Inter, this, right, sortKind, {});
}
KivTupleSetI* KivDiscreteDataCollectionI::makeTupleSymExclude(KivDiscreteDataCollectionI* right, int sortKind) {
  return tupleOperation(TupleOp::SymExclude, this, right, sortKind, {});
}
KivTupleSetI* KivDiscreteDataCollectionI::makeTupleUnion(KivDiscreteDataCollectionI* right, int sortKind) {
  return tupleOperation(TupleOp::Union, this, right, sortKind, {});
}
KivTupleSetI* KivDiscreteDataCollectionI::makeTupleExcludeWithReferences(KivDiscreteDataCollectionI* right,
                                                                         const KivArray& referenced,
                                                                         const KivIntArray& references, int sortKind) {
  return tupleOperation(TupleOp::Exclude, this, right, sortKind, {&referenced, &references});
}
KivTupleSetI* KivDiscreteDataCollectionI::makeTupleInterWithReferences(KivDiscreteDataCollectionI* right,
                                                                       const KivArray& referenced,
                                                                       const KivIntArray& references, int sortKind) {
  return tupleOperation(TupleOp::Inter, this, right, sortKind, {&referenced, &references});
}
KivTupleSetI* KivDiscreteDataCollectionI::makeTupleSymExcludeWithReferences(KivDiscreteDataCollectionI* right,
                                                                            const KivArray& referenced,
                                                                            const KivIntArray& references,
                                                                            int sortKind) {
  return tupleOperation(TupleOp::SymExclude, this, right, sortKind, {&referenced, &references});
}
KivTupleSetI* KivDiscreteDataCollectionI::makeTupleUnionWithReferences(KivDiscreteDataCollectionI* right,
                                                                       const KivArray& referenced,
                                                                       const KivIntArray& references, int sortKind) {
  return tupleOperation(TupleOp::Union, this, right, sortKind, {&referenced, &references});
}
