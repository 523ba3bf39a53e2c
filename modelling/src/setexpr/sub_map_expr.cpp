/*
 * Builds and evaluates expressions that index into a map one dimension at a time. A root node
 * applies the first index to the map, and each sub node applies a further index to its parent, one
 * level deeper. Families differ in what the map holds: numbers, symbols, collections, tuple sets
 * or pointers to modelling expressions. Numeric evaluation goes through the base template's
 * getItem(), which needs as many indexes as the map has dimensions. The last part creates the maps
 * themselves from index sets, tagging them with the item type that the matching family reads.
 */
#include "kiv/sub_map_expr.h"

#include <ostream>

#include "kiv/adv_model_evaluator.h"
#include "kiv/env.h"
#include "kiv/index_expr.h"
#include "kiv/map_exceptions.h"
#include "kiv/set_expr.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_schema.h"
#include "sub_map_expr_members.h"

// ---- sub-map expressions ------------------------------------------------------------------------

template class KivSubMapExprBase<KivIntExprI, true>;
// The template's members are defined in a header included by selected source files, so these
// explicit instantiations provide the code for the rest. The flag set to true adds getSubMap()'s
// demand for at least two dimensions; integer and float roots are instantiated with both settings.
template class KivSubMapExprBase<KivNumExprI, true>;
template class KivSubMapExprBase<KivSymbolCollectionExprI, false>;
template class KivSubMapExprBase<KivTupleSetExprI, false>;
template class KivSubMapExprBase<KivSymbolExprI, false>;
template class KivSubMapExprBase<KivIntExprI, false>;
template class KivSubMapExprBase<KivNumExprI, false>;

namespace {

// Returns its argument so that the test can run inside a constructor's initializer list, before
// the map is handed to the base class.
KivMapI* checkedTupleSetMap(KivMapI* map) {
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: KivTupleSetMap::getSchema using empty handle");
  return map;
}

// Allocates the sub node in the parent's environment and sets its level to the parent's plus one.
// isLastDim() compares that level with the map's dimension count, so a chain of indexes must be
// built from parent to child without skipping a step.
template <class Sub, class Family>
Sub* subOf(Family* parent, KivMapExtractIndexI* index) {
  KivEnvI* env = parent->getEnv();
  return new (env) Sub(env, index, parent, parent->getLevel() + 1);
}

}  // namespace

// Generates what is identical across families: destructors, makeSub(), the root maker and four sub
// makers. The sub makers differ in index type (integer, float, symbol, tuple), which
// KivMakeMapIndex turns into an index node before subOf() attaches it. The root maker takes its
// environment from the index, so the index must not be null. Root constructors are written out by
// hand, since the tuple-set one does extra work.
#define KIV_SUB_MAP_FAMILY_DEFINE(Name, Family, RootClass, SubClass, Root)                       \
  KIV_SET_EXPR_DEFINE(Family, Root)                                                              \
  Family::~Family() = default;                                                                   \
  SubClass* Family::makeSub(KivMapExtractIndexI* index) { return subOf<SubClass>(this, index); } \
  KIV_SET_EXPR_DEFINE(RootClass, Family)                                                         \
  RootClass::~RootClass() = default;                                                             \
  KIV_SET_EXPR_DEFINE(SubClass, Family)                                                          \
  SubClass::~SubClass() = default;                                                               \
  RootClass* make##Name##SubMapRoot(KivMapI* map, KivMapExtractIndexI* index) {                  \
    return new (index->getEnv()) RootClass(index->getEnv(), index, map);                         \
  }                                                                                              \
  SubClass* make##Name##SubMapSub(Family* parent, const KivIntExprArg& index) {                  \
    return subOf<SubClass>(parent, KivMakeMapIndex(index));                                      \
  }                                                                                              \
  SubClass* make##Name##SubMapSub(Family* parent, const KivNumExprArg& index) {                  \
    return subOf<SubClass>(parent, KivMakeMapIndex(index));                                      \
  }                                                                                              \
  SubClass* make##Name##SubMapSub(Family* parent, const KivSymbolExprArg& index) {               \
    return subOf<SubClass>(parent, KivMakeMapIndex(index));                                      \
  }                                                                                              \
  SubClass* make##Name##SubMapSub(Family* parent, const KivTupleExprArg& index) {                \
    return subOf<SubClass>(parent, KivMakeMapIndex(index));                                      \
  }

// The last argument is the expression type that the family's nodes stand for. Int and IntExpr both
// use KivIntExprI, as Num and NumExpr both use KivNumExprI; they are separate families because one
// reads a number from the map and the other a pointer to an expression.
KIV_SUB_MAP_FAMILY_DEFINE(IntCollection, KivIntCollectionSubMapExprI, KivIntCollectionSubMapRootI,
                          KivIntCollectionSubMapSubI, KivIntExprI)
KIV_SUB_MAP_FAMILY_DEFINE(NumCollection, KivNumCollectionSubMapExprI, KivNumCollectionSubMapRootI,
                          KivNumCollectionSubMapSubI, KivNumExprI)
KIV_SUB_MAP_FAMILY_DEFINE(SymbolCollection, KivSymbolCollectionSubMapExprI, KivSymbolCollectionSubMapRootI,
                          KivSymbolCollectionSubMapSubI, KivSymbolCollectionExprI)
KIV_SUB_MAP_FAMILY_DEFINE(TupleSet, KivTupleSetSubMapExprI, KivTupleSetSubMapRootI, KivTupleSetSubMapSubI,
                          KivTupleSetExprI)
KIV_SUB_MAP_FAMILY_DEFINE(Symbol, KivSymbolSubMapExprI, KivSymbolSubMapRootI, KivSymbolSubMapSubI, KivSymbolExprI)

KIV_SUB_MAP_FAMILY_DEFINE(Int, KivIntSubMapExprI, KivIntSubMapRootI, KivIntSubMapSubI, KivIntExprI)
KIV_SUB_MAP_FAMILY_DEFINE(Num, KivNumSubMapExprI, KivNumSubMapRootI, KivNumSubMapSubI, KivNumExprI)
KIV_SUB_MAP_FAMILY_DEFINE(IntExpr, KivIntExprSubMapExprI, KivIntExprSubMapRootI, KivIntExprSubMapSubI, KivIntExprI)
KIV_SUB_MAP_FAMILY_DEFINE(NumExpr, KivNumExprSubMapExprI, KivNumExprSubMapRootI, KivNumExprSubMapSubI, KivNumExprI)

KivIntSubMapRootI::KivIntSubMapRootI(KivEnvI* env, KivMapExtractIndexI* index, KivMapI* map)
    : KivSubMapRootBase(env, index, map) {}
KivNumSubMapRootI::KivNumSubMapRootI(KivEnvI* env, KivMapExtractIndexI* index, KivMapI* map)
    : KivSubMapRootBase(env, index, map) {}
KivIntExprSubMapRootI::KivIntExprSubMapRootI(KivEnvI* env, KivMapExtractIndexI* index, KivMapI* map)
    : KivSubMapRootBase(env, index, map) {}
KivNumExprSubMapRootI::KivNumExprSubMapRootI(KivEnvI* env, KivMapExtractIndexI* index, KivMapI* map)
    : KivSubMapRootBase(env, index, map) {}

namespace {

// The language runtime's evaluator values index expressions when no algorithm is given.
KivAlgorithmI* valuingAlgorithm(KivEnvI* env, KivAlgorithmI* algorithm) {
  return algorithm != nullptr ? algorithm : env->getDefaultEvaluator();
}

// The modelling object an item of a map of expressions holds, evaluated.
KivNum evalExpressionItem(const KivQelObject& item, KivAlgorithmI* algorithm) {
  // The item is an untyped pointer, so the cast relies on the map holding numeric expressions. An
  // entry without an expression holds null and is reported instead of being dereferenced.
  auto* expression = static_cast<KivNumExprI*>(item.getPointer());
  if (expression == nullptr) throw KivWrongUsage("eval: using an empty handle");
  return expression->eval(algorithm);
}

}  // namespace

// getItem() throws unless the last dimension has been reached: in a two-dimensional map, m[1][2]
// has a value but m[1] does not.
KivNum KivIntSubMapExprI::eval(KivAlgorithmI* algorithm) {
  return static_cast<KivNum>(getItem(valuingAlgorithm(env_, algorithm)).getInt());
}
KivNum KivNumSubMapExprI::eval(KivAlgorithmI* algorithm) { return getItem(valuingAlgorithm(env_, algorithm)).getNum(); }
KivNum KivIntExprSubMapExprI::eval(KivAlgorithmI* algorithm) {
  // The algorithm is settled once because it is used twice: to value the indexes that locate the
  // item, then to evaluate the expression stored there. Both must see the same solution. The float
  // version below follows the same steps.
  algorithm = valuingAlgorithm(env_, algorithm);
  return evalExpressionItem(getItem(algorithm), algorithm);
}
KivNum KivNumExprSubMapExprI::eval(KivAlgorithmI* algorithm) {
  algorithm = valuingAlgorithm(env_, algorithm);
  return evalExpressionItem(getItem(algorithm), algorithm);
}

KivIntSubMapRootI* KivMakeSubMapExpr(const KivIntMap& map, KivMapExtractIndexI* index) {
  return makeIntSubMapRoot(map.getMapImpl(), index);
}
KivNumSubMapRootI* KivMakeSubMapExpr(const KivNumMap& map, KivMapExtractIndexI* index) {
  return makeNumSubMapRoot(map.getMapImpl(), index);
}
// The static type of the map does not tell which expressions it holds, so the root is picked at
// run time from the item type.
KivExtractableI* KivMakeSubMapExpr(const KivExtractableMap& map, KivMapExtractIndexI* index) {
  KivMapI* impl = map.getMapImpl();
  // The item type is tested as a bit mask, so the float bit may be set along with others. A null
  // map skips the test and takes the integer branch, as does any map without the float bit.
  if (impl != nullptr && (impl->getItemType() & KivTagNum)) return makeNumExprSubMapRoot(impl, index);
  return makeIntExprSubMapRoot(impl, index);
}

// The interface requires a numeric eval(), but an item here is a whole collection; this override
// and the float one refuse the call, whatever the algorithm.
KivNum KivIntCollectionSubMapExprI::eval(KivAlgorithmI*) {
  throw KivNotImplemented("KivIntCollectionSubMapExprI::eval is not implemented");
}
KivNum KivNumCollectionSubMapExprI::eval(KivAlgorithmI*) {
  throw KivNotImplemented("KivNumCollectionSubMapExprI::eval is not implemented");
}

KivIntCollectionSubMapRootI::KivIntCollectionSubMapRootI(KivEnvI* env, KivMapExtractIndexI* index, KivMapI* map)
    : KivSubMapRootBase(env, index, map) {}
KivNumCollectionSubMapRootI::KivNumCollectionSubMapRootI(KivEnvI* env, KivMapExtractIndexI* index, KivMapI* map)
    : KivSubMapRootBase(env, index, map) {}
KivSymbolCollectionSubMapRootI::KivSymbolCollectionSubMapRootI(KivEnvI* env, KivMapExtractIndexI* index, KivMapI* map)
    : KivSubMapRootBase(env, index, map) {}
KivSymbolSubMapRootI::KivSymbolSubMapRootI(KivEnvI* env, KivMapExtractIndexI* index, KivMapI* map)
    : KivSubMapRootBase(env, index, map) {}
// A tuple-set root takes the map's schema.
KivTupleSetSubMapRootI::KivTupleSetSubMapRootI(KivEnvI* env, KivMapExtractIndexI* index, KivMapI* map)
    : KivSubMapRootBase(env, index, checkedTupleSetMap(map)) {
  // Reading the schema from map is valid here because checkedTupleSetMap() has already thrown for
  // a null map in the initializer list.
  schema_ = map->getItemSchema();
}

// ---- maps over index sets -------------------------------------------------------------------------

KivMapI* makeIntCollectionMap(KivEnvI* env, const KivArray& indexSets) {
  // The tag fixes the item type for the whole map. This builder and those below must stay in step
  // with the families above, which read items according to that type.
  return KivMapI::makeFromIndexSets(env, indexSets, KivTagIntCollection);
}
KivMapI* makeNumCollectionMap(KivEnvI* env, const KivArray& indexSets) {
  return KivMapI::makeFromIndexSets(env, indexSets, KivTagNumCollection);
}
KivMapI* makeSymbolCollectionMap(KivEnvI* env, const KivArray& indexSets) {
  // Symbol collections are stored under the tag for collections of any values.
  return KivMapI::makeFromIndexSets(env, indexSets, KivTagAnyCollection);
}
KivMapI* makeTupleSetMap(KivEnvI* env, KivTupleSchemaI* schema, const KivArray& indexSets) {
  KivMapI* map = KivMapI::makeFromIndexSets(env, indexSets, KivTagTupleCollection);
  // The tag says that items are tuple collections but not what their tuples look like, so the
  // schema is attached separately, before the map is returned. KivTupleSetSubMapRootI later reads
  // it back from there.
  map->setItemSchema(schema);
  return map;
}
KivMapI* makeSymbolMap(KivEnvI* env, const KivArray& indexSets) {
  return KivMapI::makeFromIndexSets(env, indexSets, KivTagSymbol);
}
