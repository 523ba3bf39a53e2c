// The model factory's ordered filters: "ordered i, j in S" keeps the pairs whose first item comes
// before the second in S, through a filter on the second generator.
#include "kiv/collection_handles.h"
#include "kiv/collection_operators.h"
#include "kiv/comparison.h"
#include "kiv/data_collection.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/ord_value.h"
#include "kiv/ordered_set.h"
#include "kiv/ranges.h"
#include "kiv/symbol_set.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_set_expr.h"
#include "kiv/tuple_set_operators.h"
#include "kivqel/exception.h"
#include "kivqel/private/madrigo_factory.h"

namespace {

// Unit name handed to each check and raise in this file, so that a failure points at the factory.
constexpr const char* FactoryUnit = "src/factory";

// Adds the filter to the generator and records both.
KivGeneratorI* filtered(KivQelMadrigoFactory& factory, KivGeneratorI* generator, const KivConstraint& filter) {
  // Both pointers are checked before anything is changed, so a null generator or an empty
  // constraint handle leaves the factory and the generator as they were.
  KIV_QEL_ASSERT(generator != nullptr && filter.getImpl() != nullptr, FactoryUnit, __LINE__);
  // The implementation object is what the generator and the factory keep; the handle itself may be
  // a temporary of the caller that ends with the call.
  generator->addFilter(filter.getImpl());
  factory.track(filter.getImpl());
  return factory.addGenerator(generator);
}

}  // namespace

// Picks the cheapest test that gives the order of the collection. An integer range is ordered by
// value, so a plain comparison is enough; a set has an order of its own, which has to be asked of
// the set.
KivGeneratorI* KivQelMadrigoFactory::makeOrderedIntFilter(KivRtti* collection, KivGeneratorI* generator,
                                                          KivIntExprI* first, KivIntExprI* second) {
  const KivIntExprArg i(first);
  const KivIntExprArg j(second);
  // For 1..3 the comparison keeps (1,2), (1,3) and (2,3).
  if (dynamic_cast<KivIntRangeI*>(collection) != nullptr) return filtered(*this, generator, i < j);
  auto* set = dynamic_cast<KivIntSetI*>(collection);
  // A null collection fails both casts as well and ends here, before a filter is made.
  if (set == nullptr) throw KivQelAssertFailed(FactoryUnit, 106);
  // Position decides here, not value: if 3 comes before 1 in the set, (3,1) is kept and (1,3) is
  // dropped.
  return filtered(*this, generator, KivOrdered(KivIntSet(set), i, j));
}

KivGeneratorI* KivQelMadrigoFactory::makeOrderedNumFilter(KivRtti* collection, KivGeneratorI* generator,
                                                          KivNumExprI* first, KivNumExprI* second) {
  const KivNumExprArg i(first);
  const KivNumExprArg j(second);
  // The range case has to come before the set cast, since a collection that is no set raises
  // below.
  if (dynamic_cast<KivNumRangeI*>(collection) != nullptr) return filtered(*this, generator, makeNumLess(i, j));
  auto* set = dynamic_cast<KivNumSetI*>(collection);
  if (set == nullptr) throw KivQelAssertFailed(FactoryUnit, 129);
  return filtered(*this, generator, KivOrdered(KivNumSet(set), i, j));
}

KivGeneratorI* KivQelMadrigoFactory::makeOrderedSymbolFilter(KivRtti* collection, KivGeneratorI* generator,
                                                             KivSymbolExprI* first, KivSymbolExprI* second) {
  // The cast checks the class of the collection and not its items: the caller must pass a set of
  // symbols.
  auto* set = dynamic_cast<KivAnySetI*>(collection);
  KIV_QEL_ASSERT(set != nullptr, FactoryUnit, __LINE__);
  // The symbol-set handle marks the collection as one of symbols.
  return filtered(*this, generator, KivOrdered(KivSymbolSet(set), KivSymbolExprArg(first), KivSymbolExprArg(second)));
}

KivGeneratorI* KivQelMadrigoFactory::makeOrderedTupleFilter(KivRtti* collection, KivGeneratorI* generator,
                                                            KivTupleExprI* first, KivTupleExprI* second) {
  auto* set = dynamic_cast<KivTupleSetI*>(collection);
  // Tuples have no range form, so a set is the one collection accepted.
  KIV_QEL_ASSERT(set != nullptr, FactoryUnit, __LINE__);
  return filtered(*this, generator, KivOrdered(KivTupleSet(set), KivTupleExprArg(first), KivTupleExprArg(second)));
}

// The collection is itself an expression here, so no class is tested and no range shortcut is
// taken: KivOrdered receives the collection as an argument next to the two items.
KivGeneratorI* KivQelMadrigoFactory::makeOrderedIntExprFilter(KivIntExprI* collection, KivGeneratorI* generator,
                                                              KivIntExprI* first, KivIntExprI* second) {
  return filtered(*this, generator,
                  KivOrdered(KivIntCollectionExprArg(collection), KivIntExprArg(first), KivIntExprArg(second)));
}

KivGeneratorI* KivQelMadrigoFactory::makeOrderedNumExprFilter(KivNumExprI* collection, KivGeneratorI* generator,
                                                              KivNumExprI* first, KivNumExprI* second) {
  return filtered(*this, generator,
                  KivOrdered(KivNumCollectionExprArg(collection), KivNumExprArg(first), KivNumExprArg(second)));
}

KivGeneratorI* KivQelMadrigoFactory::makeOrderedSymbolExprFilter(KivSymbolCollectionExprI* collection,
                                                                 KivGeneratorI* generator, KivSymbolExprI* first,
                                                                 KivSymbolExprI* second) {
  // The argument order carries the meaning: collection, then the item that must come first, then
  // the later one.
  return filtered(
      *this, generator,
      KivOrdered(KivSymbolCollectionExprArg(collection), KivSymbolExprArg(first), KivSymbolExprArg(second)));
}

KivGeneratorI* KivQelMadrigoFactory::makeOrderedTupleExprFilter(KivTupleSetExprI* collection, KivGeneratorI* generator,
                                                                KivTupleExprI* first, KivTupleExprI* second) {
  return filtered(*this, generator,
                  KivOrdered(KivTupleSetExprArg(collection), KivTupleExprArg(first), KivTupleExprArg(second)));
}
