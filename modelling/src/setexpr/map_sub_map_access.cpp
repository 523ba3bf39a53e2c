// A map read with an expression key: the rest of the access becomes the chain of sub-map
// expressions of the map's item kind, one level per remaining key.
#include <cstdint>
#include <cstring>

#include "kiv/env.h"
#include "kiv/expr_tags.h"
#include "kiv/map.h"
#include "kiv/sub_map_expr.h"

namespace {

// The root over the level at key a, then one deeper sub-map per further key.
template <class Family, class RootClass>
KivExtractableI* chainOf(KivEnvI* env, KivMapI* map, const KivQelObjectArray& keys, KivInt a) {
  Family* expression = new (env) RootClass(env, env->makeMapIndex(keys.get(a)), map);
  for (KivInt k = a + 1; k < keys.getSize(); ++k) expression = expression->makeSub(env->makeMapIndex(keys.get(k)));
  return expression;
}

// The item kinds that have a sub-map family, with the tag the result carries (0: the tag of the
// expression's class) and whether the map must (1), must not (-1) or may (0) have an item schema.
struct SubMapKind {
  std::int32_t itemTag;
  KivExtractableI* (*build)(KivEnvI*, KivMapI*, const KivQelObjectArray&, KivInt);
  std::int32_t resultTag;
  int schema;
  const char* schemaMismatch;
};

const SubMapKind subMapKinds[] = {
    {KivTagInt, chainOf<KivIntSubMapExprI, KivIntSubMapRootI>, KivTagIntExpr, 0, nullptr},
    {KivTagNum, chainOf<KivNumSubMapExprI, KivNumSubMapRootI>, KivTagNumExpr, 0, nullptr},
    {KivTagIntExpr, chainOf<KivIntExprSubMapExprI, KivIntExprSubMapRootI>, KivTagIntExpr, 0, nullptr},
    {KivTagNumExpr, chainOf<KivNumExprSubMapExprI, KivNumExprSubMapRootI>, KivTagNumExpr, 0, nullptr},
    {KivTagSymbol, chainOf<KivSymbolSubMapExprI, KivSymbolSubMapRootI>, KivTagAnyExpr, 0, nullptr},
    {KivTagIntCollection, chainOf<KivIntCollectionSubMapExprI, KivIntCollectionSubMapRootI>, KivTagIntCollectionExpr, 0,
     nullptr},
    {KivTagNumCollection, chainOf<KivNumCollectionSubMapExprI, KivNumCollectionSubMapRootI>, KivTagNumCollectionExpr, 0,
     nullptr},
    {KivTagAnyCollection, chainOf<KivSymbolCollectionSubMapExprI, KivSymbolCollectionSubMapRootI>,
     KivTagAnyCollectionExpr, -1, "KivMapI::getSubMapExpr : mismatch between symbol and tupleSet arrays"},
    {KivTagTupleCollection, chainOf<KivTupleSetSubMapExprI, KivTupleSetSubMapRootI>, 0, 1,
     "KivMapI::getSubMapExpr : mismatch between tupleSet and symbol arrays"},
};

// The environment of the result: that of the first expression key (or tuple pattern), else the
// map's.
KivEnvI* resultEnv(KivMapI* map, const KivQelObjectArray& keys) {
  for (KivInt k = 0; k < keys.getSize(); ++k) {
    const KivQelObject key = keys.get(k);
    if (!key.isExtractable()) continue;
    KivExtractableI* object = key.getExtractable();
    if (object == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivExtractable through 0 handle");
    return object->getEnv();
  }
  return map->getEnv();
}

}  // namespace

KivQelObject KivMapI::getSubMapExpr(const KivQelObjectArray& keys, KivInt a) {
  const KivInt n = keys.isEmpty() ? 0 : keys.getSize();
  KivEnvI* env = resultEnv(this, keys);
  if (a < 0 || a >= n) throw KivWrongUsage("KivMapI::getSubMapExpr index out of bounds.");
  const std::int32_t kind = nbDim_ < 2 ? itemTag_ : getItemType();
  for (const SubMapKind& entry : subMapKinds) {
    if (entry.itemTag != kind) continue;
    if ((entry.schema > 0 && itemSchema_ == nullptr) || (entry.schema < 0 && itemSchema_ != nullptr))
      throw KivWrongUsage(entry.schemaMismatch);
    KivExtractableI* expression = entry.build(env, this, keys, a);
    if (entry.resultTag == 0) return KivQelObject(expression);
    return KivQelObject(KivExprOrIndexTag(expression, entry.resultTag), reinterpret_cast<KivInt>(expression));
  }
  // Items without a sub-map family: only a complete access from the first key is read, its keys
  // taken as constants.
  if (a != 0 || n != nbDim_) throw KivNotImplemented("getAt(...,X,...) is not implemented for this Map");
  KivMapI* level = this;
  for (KivInt k = 0; k + 1 < n; ++k) {
    KivQelObject item = level->getAtAbsoluteIndex(level->getPosition(keys.get(k)));
    level = static_cast<KivMapI*>(item.getPointer());
  }
  return level->getAtAbsoluteIndex(level->getPosition(keys.get(n - 1)));
}
