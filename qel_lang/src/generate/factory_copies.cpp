// The model factory's symbols and copies: what generation evaluates is kept in the model
// environment; when the generated objects live in another environment and the setting
// "mainNewEngineEnv" is on, evaluated collections, maps and tuples are copied into the model
// environment and symbols interned there.
#include "kiv/copy_table.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/map.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/sort_kind.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kivqel/private/madrigo_factory.h"
#include "kivqel/refcount.h"

KivSymbolI* KivQelMadrigoFactory::makeSymbol(const char* text) const { return modelEnv_->makeSymbol(text); }

const char* KivQelMadrigoFactory::intern(const char* text) const { return makeSymbol(text)->getName(); }

void KivQelMadrigoFactory::registerCounted(KivRttiEnvObjectI* object) {
  if (object == nullptr || object->getEnv()->getSlot(KivEnvSlotRefCountManager) == nullptr) return;
  KivQelRegisterRef(object);
  // A tuple collection keeps the collections its tuples hold.
  auto* tuples = dynamic_cast<KivTupleCollectionI*>(object);
  const KivIntArray* columns = tuples != nullptr ? &tuples->getSchema()->getCollectionColumns() : nullptr;
  if (columns == nullptr || columns->isEmpty()) return;
  for (KivInt position = 0; position < tuples->getSize(); ++position) {
    KivOwned<KivTupleCellArrayI> cells(tuples->getTupleCells(tuples->getRowOfIndex(position)));
    for (KivInt k = 0; k < columns->getSize(); ++k) {
      auto* held = static_cast<KivRttiEnvObjectI*>(static_cast<KivRtti*>((*cells)[(*columns)[k]].getObject()));
      if (held != nullptr) KivQelAddDependency(tuples, held);
    }
  }
}

namespace {

// A map registered with the sets that index it.
void registerMap(KivMapI* map) {
  if (map->getEnv()->getSlot(KivEnvSlotRefCountManager) == nullptr) return;
  std::vector<KivRttiEnvObjectI*> indexers;
  for (KivInt d = 0; d < map->getNbDim(); ++d) indexers.push_back(map->getIndexer(d));
  KivQelRegisterRefWithDependents(map, indexers.data(), static_cast<KivInt>(indexers.size()));
}

template <class T>
T* cloneInto(KivEnvI* env, T* object) {
  return static_cast<T*>(KivMakeQelClone(env, object));
}

// A collection of symbols rebuilt in the environment: its symbols in the same order, its name.
KivAnySetI* rebuildSymbols(KivEnvI* env, KivAnyCollectionI* symbols) {
  auto* set = dynamic_cast<KivAnySetI*>(symbols);
  KivOwned<KivAnySetI> copy(new (env) KivAnySetI(env, set == nullptr || set->hasIndex()));
  for (KivInt i = 0; i < symbols->getSize(); ++i) {
    auto* symbol = static_cast<KivSymbolI*>(symbols->getValue(i));
    copy->add(env->makeSymbol(symbol->getName()));
  }
  copy->setElementKind(KivDataTypeSymbolSet);
  if (symbols->getName() != nullptr) copy->setName(symbols->getName());
  return copy.release();
}

}  // namespace

KivDataCollectionI* KivQelMadrigoFactory::copyCollection(KivDataCollectionI* collection) {
  KivDataCollectionI* copy =
      copyAcross_ && collection->getEnv() != modelEnv_ ? cloneInto(modelEnv_, collection) : collection->makeClone();
  registerCounted(copy);
  return copy;
}

KivMapI* KivQelMadrigoFactory::copyMap(KivMapI* map) {
  KivMapI* copy = copyAcross_ && map->getEnv() != modelEnv_ ? cloneInto(modelEnv_, map) : map->makeClone();
  registerMap(copy);
  return copy;
}

KivMapI* KivQelMadrigoFactory::cloneMap(KivMapI* map) {
  KivMapI* copy = map->makeClone();
  registerMap(copy);
  return copy;
}

KivTupleI* KivQelMadrigoFactory::copyTuple(KivTupleI* tuple) {
  if (copyAcross_ && tuple->getEnv() != modelEnv_) return cloneInto(modelEnv_, tuple);
  if (tuple->isBuffer() != 0 && tuple->getIndex() == -1) {
    // A buffer standing for a tuple of no row: its cells.
    KivOwned<KivTupleCellArrayI> cells(tuple->getCells());
    return new (env_) KivTupleBufferI(env_, tuple->getCollection(), cells.get());
  }
  return new (env_) KivTupleI(env_, tuple->getCollection(), tuple->getIndex());
}

KivDiscreteDataCollectionI* KivQelMadrigoFactory::copyCollectionAcross(KivDiscreteDataCollectionI* collection,
                                                                       std::int32_t order) {
  KivDiscreteDataCollectionI* copy = nullptr;
  if (!copyAcross_ || collection->getEnv() == modelEnv_) {
    copy = collection->isMapAsCollection() ? static_cast<KivDiscreteDataCollectionI*>(collection->makeClone())
                                           : copyWithOrder(collection, order);
  } else if (!collection->isAnyCollection() || collection->isTupleSet()) {
    copy = cloneInto(modelEnv_, collection);
  } else if (collection->isSymbolSet()) {
    // Symbols belong to their environment's symbol table: they are never shared.
    copy = rebuildSymbols(modelEnv_, static_cast<KivAnyCollectionI*>(collection));
  } else {
    copy = cloneInto(modelEnv_, collection);
  }
  registerCounted(copy);
  return copy;
}
