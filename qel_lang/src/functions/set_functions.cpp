// The calls of the set, collection and tuple functions and of the ordered-set navigation: set
// algebra, aggregate union and intersection, membership, "card", conditional sets, "asSet",
// "keySet", "element", "append", and "first", "last", "next", "prev", "nextc", "prevc", "ord" and "item". None computes
// a set or a value itself: each converts its arguments through the model factory and builds the
// modelling object that stands for the call; the model evaluator computes it later.
#include <cstring>

#include "kiv/collected_map.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/collection_expr.h"
#include "kiv/collection_item_expr.h"
#include "kiv/collection_operators.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/logical_constraints.h"
#include "kiv/range_expr.h"
#include "kiv/tuple_set_expr.h"
#include "kiv/tuple_set_operators.h"
#include "kivqel/exception.h"
#include "kivqel/private/function_calls.h"
#include "kivqel/private/madrigo_factory.h"

namespace {

using Factory = KivQelMadrigoFactory;
using Args = KivQelValueList;

KivQelValue& objectResult(KivQelValue& result, KivExtractableI* object) {
  result = KivQelValue();
  result.setObject(object);
  return result;
}

// ---- element kinds: the set and element conversions of each family --------------------------------

struct IntSets {
  using Set = KivIntCollectionExprArg;
  using Element = KivIntExprArg;
  using Item = KivIntCollectionExprItemI;
  static constexpr KivQelSetKind Kind = KivQelSetKind::Int;
  static Set set(const Factory& f, const KivQelValue& v) { return Set(f.toIntCollectionExpr(v).getImpl()); }
  static Element element(const Factory& f, const KivQelValue& v) { return f.toIntExpr(v); }
};

struct NumSets {
  using Set = KivNumCollectionExprArg;
  using Element = KivNumExprArg;
  using Item = KivNumCollectionExprItemI;
  static constexpr KivQelSetKind Kind = KivQelSetKind::Num;
  static Set set(const Factory& f, const KivQelValue& v) { return Set(f.toNumCollectionExpr(v).getImpl()); }
  static Element element(const Factory& f, const KivQelValue& v) { return f.toNumExpr(v); }
};

struct SymbolSets {
  using Set = KivSymbolCollectionExprArg;
  using Element = KivSymbolExprArg;
  using Item = KivSymbolCollectionExprItemI;
  static constexpr KivQelSetKind Kind = KivQelSetKind::Symbol;
  static Set set(const Factory& f, const KivQelValue& v) { return Set(f.toSymbolCollectionExpr(v)); }
  static Element element(const Factory& f, const KivQelValue& v) { return Element(f.toSymbolExpr(v)); }
};

struct TupleSets {
  using Set = KivTupleSetExprArg;
  using Element = KivTupleExprArg;
  using Item = KivTupleSetExprItemI;
  static constexpr KivQelSetKind Kind = KivQelSetKind::Tuple;
  static Set set(const Factory& f, const KivQelValue& v) { return Set(f.toTupleSetExpr(v)); }
  static Element element(const Factory& f, const KivQelValue& v) { return Element(f.toTupleExpr(v)); }
};

// A tuple expression without a schema takes the set's.
template <class K>
void adoptSchema(const typename K::Element& element, const typename K::Set& set) {
  if constexpr (std::is_same_v<K, TupleSets>) {
    if (element.getImpl() != nullptr && element.getImpl()->getSchema() == nullptr && set.getImpl() != nullptr)
      element.getImpl()->setSchema(set.getImpl()->getSchema());
  }
}

// ---- set algebra and aggregates -------------------------------------------------------------------

enum class Algebra { Union, Inter, Exclude, SymExclude };

template <class K, Algebra Op>
KivQelValue& setOperation(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  typename K::Set left = K::set(factory, args.get(0));
  typename K::Set right = K::set(factory, args.get(1));
  if constexpr (Op == Algebra::Union) return objectResult(result, KivUnion(left, right).getImpl());
  if constexpr (Op == Algebra::Inter) return objectResult(result, KivInter(left, right).getImpl());
  if constexpr (Op == Algebra::Exclude) return objectResult(result, KivExclude(left, right).getImpl());
  if constexpr (Op == Algebra::SymExclude) return objectResult(result, KivSymExclude(left, right).getImpl());
}

template <class K, bool Union>
KivQelValue& setAggregate(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivQelValue generator = args.get(0);
  typename K::Set body = K::set(factory, args.get(1));
  return objectResult(result, factory.makeSetAggregate(Union, K::Kind, generator, body.getImpl()));
}

// ---- membership -----------------------------------------------------------------------------------

template <class K, bool Not>
KivQelValue& membership(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  typename K::Element element = K::element(factory, args.get(0));
  typename K::Set set = K::set(factory, args.get(1));
  KivEnvI* env = factory.getEnv();
  KivConstraint member;
  if constexpr (std::is_same_v<K, TupleSets>) {
    if (element.getImpl() == nullptr) throw KivEmptyHandleException("Using empty KivTupleExprArg handle.");
    if (set.getImpl() == nullptr) throw KivEmptyHandleException("Using empty KivTupleSet handle.");
    adoptSchema<K>(element, set);
    member = KivConstraint(new (env) KivTupleSetExprMemberI(env, element.getImpl(), set.getImpl()));
  } else {
    member = KivMember(KivEnv(env), element, set);
  }
  if constexpr (Not) member = !member;
  return objectResult(result, factory.track(member.getImpl()));
}

// ---- card -----------------------------------------------------------------------------------------

// By the kind of the argument: a data collection by its element kind, else the expression's class.
KivQelValue& card(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivQelValue value = args.get(0);
  KivRtti* object = Factory::objectOf(value);
  KivQelSetKind kind;
  if (auto* collection = dynamic_cast<KivDiscreteDataCollectionI*>(object)) {
    kind = collection->isIntCollection()   ? KivQelSetKind::Int
           : collection->isNumCollection() ? KivQelSetKind::Num
                                           : KivQelSetKind::Symbol;
  } else if (dynamic_cast<KivIntExprI*>(object) != nullptr) {
    kind = KivQelSetKind::Int;
  } else if (dynamic_cast<KivNumExprI*>(object) != nullptr) {
    kind = KivQelSetKind::Num;
  } else if (dynamic_cast<KivSymbolCollectionExprI*>(object) != nullptr) {
    kind = KivQelSetKind::Symbol;
  } else {
    throw KivQelInternal("unexpected collection expression", "../../../src/function", 2652);
  }
  return objectResult(result, factory.makeCard(kind, value).getImpl());
}

KivQelValue& cardRange(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  return objectResult(result, KivCard(KivIntCollectionExprArg(factory.toIntSetExpr(args.get(0)).getImpl())).getImpl());
}

KivQelValue& cardTuple(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  return objectResult(result, factory.makeCard(KivQelSetKind::Tuple, args.get(0)).getImpl());
}

// ---- conditional sets, asSet, keySet --------------------------------------------------------------

template <class K>
KivQelValue& conditionalSet(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivConstraint condition = factory.getLiteralConstraint(args.get(0));
  typename K::Set thenSet = K::set(factory, args.get(1));
  typename K::Set elseSet = K::set(factory, args.get(2));
  if constexpr (std::is_same_v<K, IntSets>)
    return objectResult(result, factory.makeConditionalIntSetExpr(condition, thenSet, elseSet).getImpl());
  if constexpr (std::is_same_v<K, NumSets>)
    return objectResult(result, factory.makeConditionalNumSetExpr(condition, thenSet, elseSet).getImpl());
  if constexpr (std::is_same_v<K, SymbolSets>)
    return objectResult(result, factory.makeConditionalSymbolSetExpr(condition, thenSet.getImpl(), elseSet.getImpl()));
  if constexpr (std::is_same_v<K, TupleSets>)
    return objectResult(result, factory.makeConditionalTupleSetExpr(condition, thenSet.getImpl(), elseSet.getImpl()));
}

// A range seen as a set; a range that is already one passes.
KivQelValue& asSet(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntExprI* set = factory.toIntSetExpr(args.get(0)).getImpl();
  if (set->isType(KivIntRangeExprI::GetTypeInfo()) && !set->isType(KivIntRangeAsIntSetExprI::GetTypeInfo())) {
    KivEnvI* env = factory.getEnv();
    return objectResult(result, new (env) KivIntRangeAsIntSetExprI(env, static_cast<KivIntRangeExprI*>(set)));
  }
  return objectResult(result, set);
}

KivQelValue& keySet(const KivQelBuiltinFunction&, KivQelValue&, Factory& factory, const Args& args) {
  factory.toTupleSetExpr(args.get(0));
  throw KivQelNotYet("keySet() for expression", "../../../src/private/factory", 1563);
}

// ---- ordered-set navigation -----------------------------------------------------------------------

enum class Step { Next, NextC, Prev, PrevC };

template <class K, Step S>
typename K::Element navigate(const typename K::Set& set, const typename K::Element& value, const KivIntExprArg* count) {
  if constexpr (S == Step::Next) return count ? KivNext(set, value, *count) : KivNext(set, value);
  if constexpr (S == Step::NextC) return count ? KivNextC(set, value, *count) : KivNextC(set, value);
  if constexpr (S == Step::Prev) return count ? KivPrevious(set, value, *count) : KivPrevious(set, value);
  if constexpr (S == Step::PrevC) return count ? KivPreviousC(set, value, *count) : KivPreviousC(set, value);
}

// next, nextc, prev, prevc, with (Stepped) or without a step; a step that converts to no
// expression means one step.
template <class K, Step S, bool Stepped>
KivQelValue& navigation(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  typename K::Set set = K::set(factory, args.get(0));
  typename K::Element value = K::element(factory, args.get(1));
  adoptSchema<K>(value, set);
  KivIntExprArg count;
  if constexpr (Stepped) count = factory.toIntExpr(args.get(2));
  const KivIntExprArg* step = count.getImpl() != nullptr ? &count : nullptr;
  return objectResult(result, navigate<K, S>(set, value, step).getImpl());
}

template <class K, bool Last>
KivQelValue& firstLast(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  typename K::Set set = K::set(factory, args.get(0));
  return objectResult(result, (Last ? KivLast(set) : KivFirst(set)).getImpl());
}

template <class K>
KivQelValue& ord(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  typename K::Set set = K::set(factory, args.get(0));
  typename K::Element value = K::element(factory, args.get(1));
  adoptSchema<K>(value, set);
  return objectResult(result, KivOrd(set, value).getImpl());
}

// item(set, index): the index first, then the set; no check of the operands.
template <class K>
KivQelValue& item(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntExprArg index = factory.toIntExpr(args.get(1));
  typename K::Set set = K::set(factory, args.get(0));
  KivEnvI* env = factory.getEnv();
  return objectResult(result, new (env) typename K::Item(env, set.getImpl(), index.getImpl()));
}

KivQelValue& itemByKey(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivTupleExprArg key(factory.toTupleExpr(args.get(1)));
  KivTupleSetExprArg set(factory.toTupleSetExpr(args.get(0)));
  return objectResult(result, KivItem(set, key).getImpl());
}

// ---- arrays: element and append ---------------------------------------------------------------------

// The item of a numeric array at an integer index: an integer element for items of integers or
// integer expressions, a float element otherwise; not recorded.
KivQelValue& element(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivNumCollectedMapI* map = factory.expectNumCollectedMap(args.get(0));
  KivIntExprArg index = factory.toIntExpr(args.get(1));
  KivEnvI* env = factory.getEnv();
  const std::int32_t type = map->getType();
  if (type == KivNumCollectedMap::IntVars || type == KivNumCollectedMap::IntValues)
    return objectResult(result, new (env) KivElementCollectedMapIntExprI(env, map, index.getImpl(), 0));
  return objectResult(result, new (env) KivElementCollectedMapNumExprI(env, map, index.getImpl(), 0));
}

// The arrays "append" joins: numeric collected maps, or extractable collected maps (of intervals),
// with the factory's conversions of a whole array, of a run of arguments and of a join.
template <class Map, Map* (Factory::*Whole)(const KivQelValue&), Map* (Factory::*Run)(const Args&, KivInt, KivInt),
          Map* (Factory::*Join)(Map*, Map*)>
struct AppendedArrays {
  // Scalars, or an array followed by scalars: the first argument's array, then one array of the
  // other arguments, joined; every array and the join recorded.
  template <bool ArrayFirst>
  static KivQelValue& scalars(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
    Map* head = ArrayFirst ? (factory.*Whole)(args.get(0)) : (factory.*Run)(args, 0, 1);
    Map* tail = (factory.*Run)(args, 1, args.getCount() - 1);
    return objectResult(result, (factory.*Join)(head, tail));
  }

  // Arrays joined in argument order, each join recorded: ((a1 ++ a2) ++ a3) ++ ...
  static KivQelValue& arrays(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
    Map* joined = (factory.*Whole)(args.get(0));
    for (KivInt i = 1; i < args.getCount(); ++i) joined = (factory.*Join)(joined, (factory.*Whole)(args.get(i)));
    return objectResult(result, joined);
  }
};

using NumArrays = AppendedArrays<KivNumCollectedMapI, &Factory::expectNumCollectedMap, &Factory::makeNumArray,
                                 &Factory::appendNumArrays>;
using IntervalArrays = AppendedArrays<KivExtractableCollectedMapI, &Factory::toExtractableCollectedMap,
                                      &Factory::makeExtractableArray, &Factory::appendExtractableArrays>;

namespace B = KivQelBuiltins;

const KivQelCallEntry Calls[] = {
    {KivQelClassKeyOf<B::UnionIntSet>, setOperation<IntSets, Algebra::Union>},
    {KivQelClassKeyOf<B::InterIntSet>, setOperation<IntSets, Algebra::Inter>},
    {KivQelClassKeyOf<B::DiffIntSet>, setOperation<IntSets, Algebra::Exclude>},
    {KivQelClassKeyOf<B::SymDiffIntSet>, setOperation<IntSets, Algebra::SymExclude>},
    {KivQelClassKeyOf<B::UnionNumSet>, setOperation<NumSets, Algebra::Union>},
    {KivQelClassKeyOf<B::InterNumSet>, setOperation<NumSets, Algebra::Inter>},
    {KivQelClassKeyOf<B::DiffNumSet>, setOperation<NumSets, Algebra::Exclude>},
    {KivQelClassKeyOf<B::SymDiffNumSet>, setOperation<NumSets, Algebra::SymExclude>},
    {KivQelClassKeyOf<B::UnionSymbolSet>, setOperation<SymbolSets, Algebra::Union>},
    {KivQelClassKeyOf<B::InterSymbolSet>, setOperation<SymbolSets, Algebra::Inter>},
    {KivQelClassKeyOf<B::DiffSymbolSet>, setOperation<SymbolSets, Algebra::Exclude>},
    {KivQelClassKeyOf<B::SymDiffSymbolSet>, setOperation<SymbolSets, Algebra::SymExclude>},
    {KivQelClassKeyOf<B::UnionTupleSet>, setOperation<TupleSets, Algebra::Union>},
    {KivQelClassKeyOf<B::InterTupleSet>, setOperation<TupleSets, Algebra::Inter>},
    {KivQelClassKeyOf<B::DiffTupleSet>, setOperation<TupleSets, Algebra::Exclude>},
    {KivQelClassKeyOf<B::SymDiffTupleSet>, setOperation<TupleSets, Algebra::SymExclude>},
    {KivQelClassKeyOf<B::AggUnionIntSet>, setAggregate<IntSets, true>},
    {KivQelClassKeyOf<B::AggUnionNumSet>, setAggregate<NumSets, true>},
    {KivQelClassKeyOf<B::AggUnionStringSet>, setAggregate<SymbolSets, true>},
    {KivQelClassKeyOf<B::AggUnionTupleSet>, setAggregate<TupleSets, true>},
    {KivQelClassKeyOf<B::AggInterIntSet>, setAggregate<IntSets, false>},
    {KivQelClassKeyOf<B::AggInterNumSet>, setAggregate<NumSets, false>},
    {KivQelClassKeyOf<B::AggInterStringSet>, setAggregate<SymbolSets, false>},
    {KivQelClassKeyOf<B::AggInterTupleSet>, setAggregate<TupleSets, false>},
    {KivQelClassKeyOf<B::InInt>, membership<IntSets, false>},
    {KivQelClassKeyOf<B::InRangeInt>, membership<IntSets, false>},
    {KivQelClassKeyOf<B::NotInInt>, membership<IntSets, true>},
    {KivQelClassKeyOf<B::NotInRangeInt>, membership<IntSets, true>},
    {KivQelClassKeyOf<B::InNum>, membership<NumSets, false>},
    {KivQelClassKeyOf<B::NotInNum>, membership<NumSets, true>},
    {KivQelClassKeyOf<B::InSymbol>, membership<SymbolSets, false>},
    {KivQelClassKeyOf<B::NotInSymbol>, membership<SymbolSets, true>},
    {KivQelClassKeyOf<B::InTuple>, membership<TupleSets, false>},
    {KivQelClassKeyOf<B::NotInTuple>, membership<TupleSets, true>},
    {KivQelClassKeyOf<B::Card>, card},
    {KivQelClassKeyOf<B::CardRange>, cardRange},
    {KivQelClassKeyOf<B::CardTuple>, cardTuple},
    {KivQelClassKeyOf<B::ConditionalIntSet>, conditionalSet<IntSets>},
    {KivQelClassKeyOf<B::ConditionalNumSet>, conditionalSet<NumSets>},
    {KivQelClassKeyOf<B::ConditionalStringSet>, conditionalSet<SymbolSets>},
    {KivQelClassKeyOf<B::ConditionalTupleSet>, conditionalSet<TupleSets>},
    {KivQelClassKeyOf<B::AsSet>, asSet},
    {KivQelClassKeyOf<B::KeySet>, keySet},
    {KivQelClassKeyOf<B::NextInt>, navigation<IntSets, Step::Next, false>},
    {KivQelClassKeyOf<B::NextNInt>, navigation<IntSets, Step::Next, true>},
    {KivQelClassKeyOf<B::NextCInt>, navigation<IntSets, Step::NextC, false>},
    {KivQelClassKeyOf<B::NextCNInt>, navigation<IntSets, Step::NextC, true>},
    {KivQelClassKeyOf<B::PrevInt>, navigation<IntSets, Step::Prev, false>},
    {KivQelClassKeyOf<B::PrevNInt>, navigation<IntSets, Step::Prev, true>},
    {KivQelClassKeyOf<B::PrevCInt>, navigation<IntSets, Step::PrevC, false>},
    {KivQelClassKeyOf<B::PrevCNInt>, navigation<IntSets, Step::PrevC, true>},
    {KivQelClassKeyOf<B::FirstInt>, firstLast<IntSets, false>},
    {KivQelClassKeyOf<B::LastInt>, firstLast<IntSets, true>},
    {KivQelClassKeyOf<B::OrdInt>, ord<IntSets>},
    {KivQelClassKeyOf<B::NextNum>, navigation<NumSets, Step::Next, false>},
    {KivQelClassKeyOf<B::NextNNum>, navigation<NumSets, Step::Next, true>},
    {KivQelClassKeyOf<B::NextCNum>, navigation<NumSets, Step::NextC, false>},
    {KivQelClassKeyOf<B::NextCNNum>, navigation<NumSets, Step::NextC, true>},
    {KivQelClassKeyOf<B::PrevNum>, navigation<NumSets, Step::Prev, false>},
    {KivQelClassKeyOf<B::PrevNNum>, navigation<NumSets, Step::Prev, true>},
    {KivQelClassKeyOf<B::PrevCNum>, navigation<NumSets, Step::PrevC, false>},
    {KivQelClassKeyOf<B::PrevCNNum>, navigation<NumSets, Step::PrevC, true>},
    {KivQelClassKeyOf<B::FirstNum>, firstLast<NumSets, false>},
    {KivQelClassKeyOf<B::LastNum>, firstLast<NumSets, true>},
    {KivQelClassKeyOf<B::OrdNum>, ord<NumSets>},
    {KivQelClassKeyOf<B::NextSymbol>, navigation<SymbolSets, Step::Next, false>},
    {KivQelClassKeyOf<B::NextNSymbol>, navigation<SymbolSets, Step::Next, true>},
    {KivQelClassKeyOf<B::NextCSymbol>, navigation<SymbolSets, Step::NextC, false>},
    {KivQelClassKeyOf<B::NextCNSymbol>, navigation<SymbolSets, Step::NextC, true>},
    {KivQelClassKeyOf<B::PrevSymbol>, navigation<SymbolSets, Step::Prev, false>},
    {KivQelClassKeyOf<B::PrevNSymbol>, navigation<SymbolSets, Step::Prev, true>},
    {KivQelClassKeyOf<B::PrevCSymbol>, navigation<SymbolSets, Step::PrevC, false>},
    {KivQelClassKeyOf<B::PrevCNSymbol>, navigation<SymbolSets, Step::PrevC, true>},
    {KivQelClassKeyOf<B::FirstSymbol>, firstLast<SymbolSets, false>},
    {KivQelClassKeyOf<B::LastSymbol>, firstLast<SymbolSets, true>},
    {KivQelClassKeyOf<B::OrdSymbol>, ord<SymbolSets>},
    {KivQelClassKeyOf<B::NextTuple>, navigation<TupleSets, Step::Next, false>},
    {KivQelClassKeyOf<B::NextNTuple>, navigation<TupleSets, Step::Next, true>},
    {KivQelClassKeyOf<B::NextCTuple>, navigation<TupleSets, Step::NextC, false>},
    {KivQelClassKeyOf<B::NextCNTuple>, navigation<TupleSets, Step::NextC, true>},
    {KivQelClassKeyOf<B::PrevTuple>, navigation<TupleSets, Step::Prev, false>},
    {KivQelClassKeyOf<B::PrevNTuple>, navigation<TupleSets, Step::Prev, true>},
    {KivQelClassKeyOf<B::PrevCTuple>, navigation<TupleSets, Step::PrevC, false>},
    {KivQelClassKeyOf<B::PrevCNTuple>, navigation<TupleSets, Step::PrevC, true>},
    {KivQelClassKeyOf<B::FirstTuple>, firstLast<TupleSets, false>},
    {KivQelClassKeyOf<B::LastTuple>, firstLast<TupleSets, true>},
    {KivQelClassKeyOf<B::OrdTuple>, ord<TupleSets>},
    {KivQelClassKeyOf<B::ItemInt>, item<IntSets>},
    {KivQelClassKeyOf<B::ItemNum>, item<NumSets>},
    {KivQelClassKeyOf<B::ItemString>, item<SymbolSets>},
    {KivQelClassKeyOf<B::ItemTuple>, item<TupleSets>},
    {KivQelClassKeyOf<B::ItemKeyTuple>, itemByKey},
    {KivQelClassKeyOf<B::ElementFunction>, element},
    {KivQelClassKeyOf<B::AppendScal>, NumArrays::scalars<false>},
    {KivQelClassKeyOf<B::AppendArrayScal>, NumArrays::scalars<true>},
    {KivQelClassKeyOf<B::AppendArray>, NumArrays::arrays},
    {KivQelClassKeyOf<B::AppendIntervalScalScal>, IntervalArrays::scalars<false>},
    {KivQelClassKeyOf<B::AppendIntervalArrayScal>, IntervalArrays::scalars<true>},
    {KivQelClassKeyOf<B::AppendIntervalArrayArray>, IntervalArrays::arrays},
};

}  // namespace

std::span<const KivQelCallEntry> KivQelSetCalls() { return Calls; }
