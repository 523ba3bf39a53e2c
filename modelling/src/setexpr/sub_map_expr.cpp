#include "kiv/sub_map_expr.h"

#include <ostream>

#include "kiv/adv_model_evaluator.h"
#include "kiv/env.h"
#include "kiv/index_expr.h"
#include "kiv/map_exceptions.h"
#include "kiv/set_expr.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_schema.h"

// ---- map index expressions -----------------------------------------------------------------------

KIV_SET_EXPR_DEFINE(KivMapExtractableIndexI, KivExtractableI)
KivMapExtractableIndexI::~KivMapExtractableIndexI() = default;
void KivMapExtractableIndexI::display(std::ostream& os) const { KivSetDisplay(os) << getExpression(); }

KIV_SET_EXPR_DEFINE(KivMapIntExprIndexI, KivMapExtractableIndexI)
KivMapIntExprIndexI::~KivMapIntExprIndexI() = default;
KivInt KivMapIntExprIndexI::evalAbsoluteIndex(KivAdvModelEvaluatorI* evaluator, KivMapI* map) {
  return map->getPositionForEvaluator(KivQelObject(evaluator->getIntValueOf(expression_)));
}

KIV_SET_EXPR_DEFINE(KivMapNumExprIndexI, KivMapExtractableIndexI)
KivMapNumExprIndexI::~KivMapNumExprIndexI() = default;
KivInt KivMapNumExprIndexI::evalAbsoluteIndex(KivAdvModelEvaluatorI* evaluator, KivMapI* map) {
  return map->getPositionForEvaluator(KivQelObject(evaluator->getNumValueOf(expression_)));
}

KIV_SET_EXPR_DEFINE(KivMapAnyExprIndexI, KivMapExtractableIndexI)
KivMapAnyExprIndexI::~KivMapAnyExprIndexI() = default;
KivInt KivMapAnyExprIndexI::evalAbsoluteIndex(KivAdvModelEvaluatorI* evaluator, KivMapI* map) {
  KivEvalAnyExprI* node = KivEvalAsAny(evaluator->getNode(expression_));
  if (node == nullptr || !node->isBound())
    throw KivWrongUsage("KivMapAnyExprIndexI::evalAbsoluteIndex index not bound");
  // A symbol node's value is a symbol, a tuple node's a tuple.
  void* value = node->getValue();
  if (node->getValueKind() >= 2) return map->getPositionForEvaluator(KivQelObject(static_cast<KivSymbolI*>(value)));
  return map->getPositionForEvaluator(
      KivQelObject(KivTagTuple, static_cast<KivInt>(reinterpret_cast<std::intptr_t>(value))));
}

KIV_SET_EXPR_DEFINE(KivMapIntIndexI, KivMapExtractableIndexI)
KivMapIntIndexI::~KivMapIntIndexI() = default;
KIV_SET_EXPR_DEFINE(KivMapNumIndexI, KivMapExtractableIndexI)
KivMapNumIndexI::~KivMapNumIndexI() = default;
KIV_SET_EXPR_DEFINE(KivMapAnyIndexI, KivMapExtractableIndexI)
KivMapAnyIndexI::~KivMapAnyIndexI() = default;

KIV_SET_EXPR_DEFINE(KivMapSymbolIndexI, KivMapAnyIndexI)
KivMapSymbolIndexI::~KivMapSymbolIndexI() = default;
KivExtractableI* KivMapSymbolIndexI::makeClone(KivEnvI* env) const {
  return new (env) KivMapSymbolIndexI(env, KivQelObject(env->makeSymbol(getValue().getSymbol()->getName())));
}
KIV_SET_EXPR_DEFINE(KivMapTupleIndexI, KivMapAnyIndexI)
KivMapTupleIndexI::~KivMapTupleIndexI() = default;
KivExtractableI* KivMapTupleIndexI::makeClone(KivEnvI* env) const {
  return new (env) KivMapTupleIndexI(env, getValue());
}

KivMapExtractableIndexI* KivMakeMapIndex(KivEnvI* env, const KivQelObject& key) {
  const std::int32_t tag = key.getTag();
  if (!(tag & KivTagObject)) {
    if (tag == KivTagInt) return new (env) KivMapIntIndexI(env, key);
    if (tag == KivTagNum) return new (env) KivMapNumIndexI(env, key);
    if (tag == KivTagSymbol) return new (env) KivMapSymbolIndexI(env, key);
    if (tag == KivTagTuple) return new (env) KivMapTupleIndexI(env, key);
    if (tag == KivTagString) throw KivWrongUsage("ASSERT FAILED: Map Item is not a symbol.");
    return new (env) KivMapAnyIndexI(env, key);
  }
  KivExtractableI* expression = key.getExtractable();
  if (expression == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivExtractable through 0 handle");
  if (tag & KivTagInt) return new (env) KivMapIntExprIndexI(env, static_cast<KivIntExprI*>(expression));
  if (tag & KivTagNum) return new (env) KivMapNumExprIndexI(env, static_cast<KivNumExprI*>(expression));
  if (tag & KivTagConstraint) throw KivWrongUsage("KivMap wrong index type.");
  return new (env) KivMapAnyExprIndexI(env, key.getAnyExpr());
}

namespace {

template <class Index, class Expression>
KivMapExtractableIndexI* mapIndexOf(const KivExtractable& handle) {
  auto* expression = static_cast<Expression*>(KivCheckedOperand(handle));
  return new (expression->getEnv()) Index(expression->getEnv(), expression);
}

}  // namespace

KivMapExtractableIndexI* KivMakeMapIndex(const KivIntExprArg& index) {
  return mapIndexOf<KivMapIntExprIndexI, KivIntExprI>(index);
}
KivMapExtractableIndexI* KivMakeMapIndex(const KivNumExprArg& index) {
  return mapIndexOf<KivMapNumExprIndexI, KivNumExprI>(index);
}
KivMapExtractableIndexI* KivMakeMapIndex(const KivSymbolExprArg& index) {
  return mapIndexOf<KivMapAnyExprIndexI, KivAnyExprI>(index);
}
KivMapExtractableIndexI* KivMakeMapIndex(const KivTupleExprArg& index) {
  return mapIndexOf<KivMapAnyExprIndexI, KivAnyExprI>(index);
}

// ---- sub-map expressions ------------------------------------------------------------------------

template <class Root, bool CheckDimension>
KivSubMapExprBase<Root, CheckDimension>::~KivSubMapExprBase() {
  if (index_ != nullptr && !this->env_->isEnding()) index_->end();
  index_ = nullptr;
}

template <class Root, bool CheckDimension>
KivQelObject KivSubMapExprBase<Root, CheckDimension>::getSubMap(KivAdvModelEvaluatorI* evaluator) {
  KivMapI* map = getParentMap(evaluator);
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getAtAbsoluteIndex");
  const KivInt position = index_->evalAbsoluteIndex(evaluator, map);
  if (CheckDimension && map->getNbDim() < 2) throw KivWrongUsage("Wrong dimension");
  return map->getAtAbsoluteIndex(position);
}

template <class Root, bool CheckDimension>
void KivSubMapExprBase<Root, CheckDimension>::displayRoot(std::ostream& os, const char* prefix,
                                                          const char* apiName) const {
  if (KivSetExprOperands::apiDisplay(this->env_)) {
    KivSetDisplay(os) << apiName << "(" << index_ << ", ";
    os << static_cast<const void*>(map_) << ") ";
    return;
  }
  KivSetDisplay(os) << prefix << index_ << "]";
}

template <class Root, bool CheckDimension>
void KivSubMapExprBase<Root, CheckDimension>::displaySub(std::ostream& os, const KivExtractableI* parent,
                                                         const char* apiName) const {
  if (KivSetExprOperands::apiDisplay(this->env_))
    KivSetDisplay(os) << apiName << "(" << index_ << ", " << parent << ") ";
  else
    KivSetDisplay(os) << parent << "[" << index_ << "]";
}

template class KivSubMapExprBase<KivIntExprI, true>;
template class KivSubMapExprBase<KivNumExprI, true>;
template class KivSubMapExprBase<KivSymbolCollectionExprI, false>;
template class KivSubMapExprBase<KivTupleSetExprI, false>;
template class KivSubMapExprBase<KivSymbolExprI, false>;
template class KivSubMapExprBase<KivIntExprI, false>;

namespace {

KivMapI* checkedTupleSetMap(KivMapI* map) {
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: KivTupleSetMap::getSchema using empty handle");
  return map;
}

template <class Sub, class Family>
Sub* subOf(Family* parent, KivMapExtractableIndexI* index) {
  KivEnvI* env = parent->getEnv();
  return new (env) Sub(env, index, parent, parent->getLevel() + 1);
}

}  // namespace

#define KIV_SUB_MAP_FAMILY_DEFINE(Name, Family, RootClass, SubClass, Root)                           \
  KIV_SET_EXPR_DEFINE(Family, Root)                                                                  \
  Family::~Family() = default;                                                                       \
  SubClass* Family::makeSub(KivMapExtractableIndexI* index) { return subOf<SubClass>(this, index); } \
  KIV_SET_EXPR_DEFINE(RootClass, Family)                                                             \
  RootClass::~RootClass() = default;                                                                 \
  KIV_SET_EXPR_DEFINE(SubClass, Family)                                                              \
  SubClass::~SubClass() = default;                                                                   \
  RootClass* make##Name##SubMapRoot(KivMapI* map, KivMapExtractableIndexI* index) {                  \
    return new (index->getEnv()) RootClass(index->getEnv(), index, map);                             \
  }                                                                                                  \
  SubClass* make##Name##SubMapSub(Family* parent, const KivIntExprArg& index) {                      \
    return subOf<SubClass>(parent, KivMakeMapIndex(index));                                          \
  }                                                                                                  \
  SubClass* make##Name##SubMapSub(Family* parent, const KivNumExprArg& index) {                      \
    return subOf<SubClass>(parent, KivMakeMapIndex(index));                                          \
  }                                                                                                  \
  SubClass* make##Name##SubMapSub(Family* parent, const KivSymbolExprArg& index) {                   \
    return subOf<SubClass>(parent, KivMakeMapIndex(index));                                          \
  }                                                                                                  \
  SubClass* make##Name##SubMapSub(Family* parent, const KivTupleExprArg& index) {                    \
    return subOf<SubClass>(parent, KivMakeMapIndex(index));                                          \
  }

KIV_SUB_MAP_FAMILY_DEFINE(IntCollection, KivIntCollectionSubMapExprI, KivIntCollectionSubMapRootI,
                          KivIntCollectionSubMapSubI, KivIntExprI)
KIV_SUB_MAP_FAMILY_DEFINE(NumCollection, KivNumCollectionSubMapExprI, KivNumCollectionSubMapRootI,
                          KivNumCollectionSubMapSubI, KivNumExprI)
KIV_SUB_MAP_FAMILY_DEFINE(SymbolCollection, KivSymbolCollectionSubMapExprI, KivSymbolCollectionSubMapRootI,
                          KivSymbolCollectionSubMapSubI, KivSymbolCollectionExprI)
KIV_SUB_MAP_FAMILY_DEFINE(TupleSet, KivTupleSetSubMapExprI, KivTupleSetSubMapRootI, KivTupleSetSubMapSubI,
                          KivTupleSetExprI)
KIV_SUB_MAP_FAMILY_DEFINE(Symbol, KivSymbolSubMapExprI, KivSymbolSubMapRootI, KivSymbolSubMapSubI, KivSymbolExprI)

KIV_SET_EXPR_DEFINE(KivIntSubMapExprI, KivIntExprI)
KivIntSubMapExprI::~KivIntSubMapExprI() = default;
KivIntSubMapSubI* KivIntSubMapExprI::makeSub(KivMapExtractableIndexI* index) {
  return subOf<KivIntSubMapSubI>(this, index);
}
KIV_SET_EXPR_DEFINE(KivIntSubMapRootI, KivIntSubMapExprI)
KivIntSubMapRootI::~KivIntSubMapRootI() = default;
KIV_SET_EXPR_DEFINE(KivIntSubMapSubI, KivIntSubMapExprI)
KivIntSubMapSubI::~KivIntSubMapSubI() = default;
KivIntSubMapRootI::KivIntSubMapRootI(KivEnvI* env, KivMapExtractableIndexI* index, KivMapI* map)
    : KivSubMapRootBase(env, index, map) {}
KivNum KivIntSubMapExprI::eval(KivAlgorithmI*) { return KivEvalIntByDefaultEvaluator(this, "KivIntSubMapExprI"); }

KivNum KivIntCollectionSubMapExprI::eval(KivAlgorithmI*) {
  throw KivNotImplemented("KivIntCollectionSubMapExprI::eval is not implemented");
}
KivNum KivNumCollectionSubMapExprI::eval(KivAlgorithmI*) {
  throw KivNotImplemented("KivNumCollectionSubMapExprI::eval is not implemented");
}

KivIntCollectionSubMapRootI::KivIntCollectionSubMapRootI(KivEnvI* env, KivMapExtractableIndexI* index, KivMapI* map)
    : KivSubMapRootBase(env, index, map) {}
KivNumCollectionSubMapRootI::KivNumCollectionSubMapRootI(KivEnvI* env, KivMapExtractableIndexI* index, KivMapI* map)
    : KivSubMapRootBase(env, index, map) {}
KivSymbolCollectionSubMapRootI::KivSymbolCollectionSubMapRootI(KivEnvI* env, KivMapExtractableIndexI* index,
                                                               KivMapI* map)
    : KivSubMapRootBase(env, index, map) {}
KivSymbolSubMapRootI::KivSymbolSubMapRootI(KivEnvI* env, KivMapExtractableIndexI* index, KivMapI* map)
    : KivSubMapRootBase(env, index, map) {}
// A tuple-set root takes the map's schema.
KivTupleSetSubMapRootI::KivTupleSetSubMapRootI(KivEnvI* env, KivMapExtractableIndexI* index, KivMapI* map)
    : KivSubMapRootBase(env, index, checkedTupleSetMap(map)) {
  schema_ = map->getItemSchema();
}

// ---- maps over index sets -------------------------------------------------------------------------

KivMapI* makeIntCollectionMap(KivEnvI* env, const KivArray& indexSets) {
  return KivMapI::makeFromIndexSets(env, indexSets, KivTagIntCollection);
}
KivMapI* makeNumCollectionMap(KivEnvI* env, const KivArray& indexSets) {
  return KivMapI::makeFromIndexSets(env, indexSets, KivTagNumCollection);
}
KivMapI* makeSymbolCollectionMap(KivEnvI* env, const KivArray& indexSets) {
  return KivMapI::makeFromIndexSets(env, indexSets, KivTagAnyCollection);
}
KivMapI* makeTupleSetMap(KivEnvI* env, KivTupleSchemaI* schema, const KivArray& indexSets) {
  KivMapI* map = KivMapI::makeFromIndexSets(env, indexSets, KivTagTupleCollection);
  map->setItemSchema(schema);
  return map;
}
KivMapI* makeSymbolMap(KivEnvI* env, const KivArray& indexSets) {
  return KivMapI::makeFromIndexSets(env, indexSets, KivTagSymbol);
}
