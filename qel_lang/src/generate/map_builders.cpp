// The model factory's builders of the maps of every item kind, of tuple schemas, of map access
// objects, and the sort order a set expression carries.
#include <utility>

#include "kiv/array_handles.h"
#include "kiv/collection_handles.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable.h"
#include "kiv/map.h"
#include "kiv/ordered_set.h"
#include "kiv/properties.h"
#include "kiv/qel_object.h"
#include "kiv/sort_kind.h"
#include "kiv/symbol_set.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_schema.h"
#include "kiv/tuple_set_const.h"
#include "kivqel/exception.h"
#include "kivqel/private/loader_exceptions.h"
#include "kivqel/private/madrigo_factory.h"

namespace {

constexpr const char* mapBuildersFactoryUnit = "include/kivqel/private/factory";

// Every leaf cell of a map, in row order.
template <class Visit>
void forEachCell(KivMapI* map, Visit&& visit) {
  const bool nested = map->getLevelTag() == KivTagMap;
  for (KivInt position = 0; position < map->getSize(); ++position) {
    if (nested) {
      forEachCell(static_cast<KivMapI*>(map->getAtAbsoluteIndex(position).getPointer()), visit);
    } else {
      visit(map, position);
    }
  }
}

}  // namespace

KivRttiEnvObjectI* KivQelMadrigoFactory::adopt(KivRttiEnvObjectI* object) {
  if (adopter_ && object != nullptr) adopter_(object);
  return object;
}

KivMapI* KivQelMadrigoFactory::finishMap(KivMapI* map, const char* name, bool subMaps) {
  adopt(map);
  KivQelMapHelper::setMapName(map, name, bigMapThreshold_, subMaps);
  return map;
}

KivMapI* KivQelMadrigoFactory::makeConstraintMap(const char* name, const KivArray& indexers) {
  return finishMap(KivMapI::makeConstraintsFromIndexSets(env_, indexers), name, names_);
}

KivMapI* KivQelMadrigoFactory::makeExtractableMap(const char* name, const KivArray& indexers) {
  return finishMap(KivMapI::makeFromIndexSets(env_, indexers), name, names_);
}

KivMapI* KivQelMadrigoFactory::makeIntMap(const char* name, const KivArray& indexers) {
  return finishMap(KivMapI::makeFromIndexSets(env_, indexers, KivTagInt), name, names_);
}

KivMapI* KivQelMadrigoFactory::makeNumMap(const char* name, const KivArray& indexers) {
  return finishMap(KivMapI::makeFromIndexSets(env_, indexers, KivTagNum), name, names_);
}

KivMapI* KivQelMadrigoFactory::makeSymbolMap(const char* name, const KivArray& indexers) {
  KivMapI* map = finishMap(KivMapI::makeFromIndexSets(env_, indexers, KivTagSymbol), name, names_);
  const KivQelObject empty(env_->makeSymbol(""));
  forEachCell(map, [&](KivMapI* level, KivInt position) { level->setAt(position, empty); });
  return map;
}

template <class Make>
KivMapI* KivQelMadrigoFactory::makeSetMap(const char* name, const KivArray& indexers, std::int32_t tag, Make&& make) {
  KivMapI* map = finishMap(KivMapI::makeFromIndexSets(env_, indexers, tag), name, names_);
  forEachCell(map, [&](KivMapI* level, KivInt position) {
    KivDiscreteDataCollectionI* set = make();
    adopt(set);
    level->setAt(position, KivQelObject(KivDiscreteDataCollection(set)));
  });
  return map;
}

KivMapI* KivQelMadrigoFactory::makeIntSetMap(const char* name, const KivArray& indexers, std::int32_t sortKind) {
  return makeSetMap(name, indexers, KivTagIntCollection,
                    [&]() -> KivDiscreteDataCollectionI* { return KivIntSet(KivEnv(env_), sortKind).getImpl(); });
}

KivMapI* KivQelMadrigoFactory::makeNumSetMap(const char* name, const KivArray& indexers, std::int32_t sortKind) {
  return makeSetMap(name, indexers, KivTagNumCollection,
                    [&]() -> KivDiscreteDataCollectionI* { return KivNumSet(KivEnv(env_), sortKind).getImpl(); });
}

KivMapI* KivQelMadrigoFactory::makeSymbolSetMap(const char* name, const KivArray& indexers) {
  return makeSetMap(name, indexers, KivTagAnyCollection, [&]() -> KivDiscreteDataCollectionI* {
    return KivSymbolSet(KivEnv(env_), KivSortKindPlain).getImpl();
  });
}

KivMapI* KivQelMadrigoFactory::makeTupleSetMap(const char* name, const KivArray& indexers, KivTupleSchemaI* schema,
                                               std::int32_t sortKind) {
  KIV_QEL_ASSERT(schema != nullptr, mapBuildersFactoryUnit, __LINE__);
  return makeSetMap(name, indexers, KivTagTupleCollection, [&]() -> KivDiscreteDataCollectionI* {
    return KivMakeTupleSet(KivEnv(env_), KivTupleSchema(schema), sortKind).getImpl();
  });
}

KivTupleMapI* KivQelMadrigoFactory::makeTupleMap(const char* name, const KivArray& indexers, KivTupleSchemaI* schema) {
  KIV_QEL_ASSERT(schema != nullptr, mapBuildersFactoryUnit, __LINE__);
  // The row map is taken over by the tuple map.
  KivMapI* rows = KivMapI::makeFromIndexSets(env_, indexers, KivTagInt);
  auto* map = new (env_) KivTupleMapI(env_, rows, schema);
  adopt(map);
  if (name != nullptr) map->setName(name);
  return map;
}

KivTupleSchemaI* KivQelMadrigoFactory::makeTupleSchema(const char* name) {
  auto* schema = new (env_) KivTupleSchemaI(env_, name);
  adopt(schema);
  return schema;
}

KivTupleSchemaI* KivQelMadrigoFactory::makeIntervalSolutionSchema(const char* name) {
  KivTupleSchemaI* schema = makeTupleSchema(name);
  for (const char* column : {"present", "start", "end", "size"}) schema->addIntColumn(column);
  return schema;
}

KivTupleSchemaI* KivQelMadrigoFactory::makeSequenceSolutionSchema(const char* name) {
  KivTupleSchemaI* schema = makeTupleSchema(name);
  schema->addSymbolColumn("name");
  for (const char* column : {"position", "declaredPosition", "type", "start", "end", "size"})
    schema->addIntColumn(column);
  return schema;
}

KivQelMapHelper::AbsoluteAccessI* KivQelMadrigoFactory::makeAbsoluteAccess(KivAbstractMapI* map) {
  return new (env_) KivQelMapHelper::AbsoluteAccessI(env_, map);
}

KivQelMapHelper::AbsoluteAccessI* KivQelMadrigoFactory::makeSubAccess(const KivQelMapHelper::AbsoluteAccessI& parent,
                                                                      KivInt position) {
  return new (env_) KivQelMapHelper::AbsoluteAccessI(parent, position);
}

KivQelMapHelper::AccessI* KivQelMadrigoFactory::makeKeyAccess(KivAbstractMapI* map) {
  return new (env_) KivQelMapHelper::AccessI(env_, map);
}

KivQelMapHelper::AccessI* KivQelMadrigoFactory::makeSubKeyAccess(const KivQelMapHelper::AccessI& parent,
                                                                 const KivQelObject& key) {
  return new (env_) KivQelMapHelper::AccessI(parent, key);
}

void KivQelMadrigoFactory::setSortOrder(KivExtractableI* collection, KivInt sortValue) {
  KIV_QEL_ASSERT(collection != nullptr, mapBuildersFactoryUnit, __LINE__);
  KivQelSetSortOrder(collection, static_cast<std::int32_t>(sortValue));
}
