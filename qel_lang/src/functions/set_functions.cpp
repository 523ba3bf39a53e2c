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

// ---- element kinds: the set and element conversions of each family --------------------------------

struct IntSets {
  using Set = KivIntCollectionExprArg;
  using Element = KivIntExprArg;
  using Item = KivIntCollectionExprItemI;
  // setAggregate hands this value to factory.makeSetAggregate, the one place where the templates
  // pass the family as a runtime value; everywhere else the overloads are picked by the handle
  // types Set and Element.
  static constexpr KivQelSetKind Kind = KivQelSetKind::Int;
  // The factory returns a handle of its own type here, so the implementation is taken out and
  // wrapped again as Set. That gives every family the same shape, and the templates below can call
  // K::set without knowing the family.
  static Set set(const Factory& f, const KivQelValue& v) { return Set(f.toIntCollectionExpr(v).getImpl()); }
  static Element element(const Factory& f, const KivQelValue& v) { return f.toIntExpr(v); }
};

// Same members as IntSets, with the numeric conversions. The templates reach the family only
// through these names, so a new family must supply all six: Set, Element, Item, Kind, set and
// element.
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
  // Set and element conversions are wrapped directly here, without the getImpl() step that IntSets
  // and NumSets need for their sets.
  static Element element(const Factory& f, const KivQelValue& v) { return Element(f.toSymbolExpr(v)); }
};

// The family that needs special treatment: adoptSchema, membership and conditionalSet test for
// this type by name, because a tuple element has to agree with its set on a schema.
struct TupleSets {
  using Set = KivTupleSetExprArg;
  using Element = KivTupleExprArg;
  using Item = KivTupleSetExprItemI;
  static constexpr KivQelSetKind Kind = KivQelSetKind::Tuple;
  static Set set(const Factory& f, const KivQelValue& v) { return Set(f.toTupleSetExpr(v)); }
  // The expression may come back without a schema. Callers that combine it with a set therefore
  // run adoptSchema before they build the node.
  static Element element(const Factory& f, const KivQelValue& v) { return Element(f.toTupleExpr(v)); }
};

// A tuple expression without a schema takes the set's.
template <class K>
void adoptSchema(const typename K::Element& element, const typename K::Set& set) {
  // For the other families the body is discarded at instantiation, so their element types need no
  // getSchema or setSchema and the call does nothing.
  if constexpr (std::is_same_v<K, TupleSets>) {
    // The schema is written into the element's own expression object, so it stays there after the
    // call. An element that already has a schema keeps it, without comparison to the set's. An
    // empty element or set is passed over silently; a caller that must refuse one has to check for
    // itself, as membership does.
    if (element.getImpl() != nullptr && element.getImpl()->getSchema() == nullptr && set.getImpl() != nullptr)
      element.getImpl()->setSchema(set.getImpl()->getSchema());
  }
}

// ---- set algebra and aggregates -------------------------------------------------------------------

enum class Algebra { Union, Inter, Exclude, SymExclude };

// Both operands go through the conversions of one family K, so mixed families never meet here. The
// result is stored without factory.track, unlike a membership constraint.
template <class K, Algebra Op>
KivQelValue& setOperation(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  // The operand order carries through to the operator and matters for Exclude: with {1,2,3} on the
  // left and {2,3,4} on the right, the difference is {1} and the symmetric difference is {1,4}.
  typename K::Set left = K::set(factory, args.get(0));
  typename K::Set right = K::set(factory, args.get(1));
  // Exactly one of these returns survives in each instantiation. A new Algebra value needs its own
  // branch, otherwise control would run off the end of a function that returns a reference.
  if constexpr (Op == Algebra::Union) return KivQelObjectResult(result, KivUnion(left, right).getImpl());
  if constexpr (Op == Algebra::Inter) return KivQelObjectResult(result, KivInter(left, right).getImpl());
  if constexpr (Op == Algebra::Exclude) return KivQelObjectResult(result, KivExclude(left, right).getImpl());
  if constexpr (Op == Algebra::SymExclude) return KivQelObjectResult(result, KivSymExclude(left, right).getImpl());
}

// Union true builds the aggregate union, false the aggregate intersection; the bindings at the end
// of the file choose.
template <class K, bool Union>
KivQelValue& setAggregate(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  // The generator stays an unconverted value and is interpreted by the factory. Only the body, the
  // set contributed by each iteration, is converted here.
  KivQelValue generator = args.get(0);
  typename K::Set body = K::set(factory, args.get(1));
  // K::Kind tells the factory which family the body belongs to.
  return KivQelObjectResult(result, factory.makeSetAggregate(Union, K::Kind, generator, body.getImpl()));
}

// ---- membership -----------------------------------------------------------------------------------

template <class K, bool Not>
KivQelValue& membership(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  // The element is argument 0 and the set argument 1, the reverse of navigation and ord, where the
  // set comes first.
  typename K::Element element = K::element(factory, args.get(0));
  typename K::Set set = K::set(factory, args.get(1));
  KivEnvI* env = factory.getEnv();
  // Stays empty until one of the two branches below fills it; the negation and the tracking then
  // work the same for every family.
  KivConstraint member;
  if constexpr (std::is_same_v<K, TupleSets>) {
    // The tuple node is built directly from the two implementations rather than through KivMember,
    // so empty operands are refused here first. The element is tested before the set: if both are
    // empty, the tuple message is the one reported. adoptSchema would not catch either case, since
    // it skips empty handles.
    if (element.getImpl() == nullptr) throw KivEmptyHandleException("Using empty KivTupleExprArg handle.");
    if (set.getImpl() == nullptr) throw KivEmptyHandleException("Using empty KivTupleSet handle.");
    // Must come before the node is built, so that the node receives an element that already
    // carries a schema.
    adoptSchema<K>(element, set);
    member = KivConstraint(new (env) KivTupleSetExprMemberI(env, element.getImpl(), set.getImpl()));
  } else {
    member = KivMember(KivEnv(env), element, set);
  }
  // Negated before tracking, so that for "not in" the factory records the negated constraint and
  // not the plain membership inside it.
  if constexpr (Not) member = !member;
  return KivQelObjectResult(result, factory.track(member.getImpl()));
}

// ---- card -----------------------------------------------------------------------------------------

// By the kind of the argument: a data collection by its element kind, else the expression's class.
KivQelValue& card(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivQelValue value = args.get(0);
  // May be null. A dynamic_cast of a null pointer gives null, so such a value falls through every
  // test below and ends in the throw.
  KivRtti* object = Factory::objectOf(value);
  KivQelSetKind kind;
  if (auto* collection = dynamic_cast<KivDiscreteDataCollectionI*>(object)) {
    // Symbol is the fallback: a data collection that reports neither integers nor numbers is taken
    // as symbols without a further test.
    kind = collection->isIntCollection()   ? KivQelSetKind::Int
           : collection->isNumCollection() ? KivQelSetKind::Num
                                           : KivQelSetKind::Symbol;
  } else if (dynamic_cast<KivIntExprI*>(object) != nullptr) {
    // Tested before the numeric class, so an object that is both an integer and a numeric
    // expression counts as an integer set.
    kind = KivQelSetKind::Int;
  } else if (dynamic_cast<KivNumExprI*>(object) != nullptr) {
    kind = KivQelSetKind::Num;
  } else if (dynamic_cast<KivSymbolCollectionExprI*>(object) != nullptr) {
    kind = KivQelSetKind::Symbol;
  } else {
    // Tuple sets are not looked for in this chain, because they have their own built-in, served by
    // cardTuple.
    throw KivQelInternal("unexpected collection expression", "../../../src/function", 2652);
  }
  // The original value is passed on, not the cast object. The casts above serve only to find the
  // kind; the conversion is left to makeCard.
  return KivQelObjectResult(result, factory.makeCard(kind, value).getImpl());
}

// Bypasses makeCard and its kind: the argument is converted to an integer set expression,
// rewrapped as a collection handle and given to KivCard.
KivQelValue& cardRange(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  return KivQelObjectResult(result,
                            KivCard(KivIntCollectionExprArg(factory.toIntSetExpr(args.get(0)).getImpl())).getImpl());
}

// The built-in already fixes the family, so no class test is needed as in card.
KivQelValue& cardTuple(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  return KivQelObjectResult(result, factory.makeCard(KivQelSetKind::Tuple, args.get(0)).getImpl());
}

// ---- conditional sets, asSet, keySet --------------------------------------------------------------

template <class K>
KivQelValue& conditionalSet(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  // The condition is converted first, then both sets, whatever the condition is. The choice
  // between them belongs to the expression being built, so both branches must be convertible to
  // the same family K.
  KivConstraint condition = factory.getLiteralConstraint(args.get(0));
  typename K::Set thenSet = K::set(factory, args.get(1));
  typename K::Set elseSet = K::set(factory, args.get(2));
  // The four branches differ because the integer and numeric factory methods take handles and
  // return one, while the symbol and tuple methods take implementations and return a result that
  // is stored as it is. Each instantiation keeps one branch.
  if constexpr (std::is_same_v<K, IntSets>)
    return KivQelObjectResult(result, factory.makeConditionalIntSetExpr(condition, thenSet, elseSet).getImpl());
  if constexpr (std::is_same_v<K, NumSets>)
    return KivQelObjectResult(result, factory.makeConditionalNumSetExpr(condition, thenSet, elseSet).getImpl());
  if constexpr (std::is_same_v<K, SymbolSets>)
    return KivQelObjectResult(result,
                              factory.makeConditionalSymbolSetExpr(condition, thenSet.getImpl(), elseSet.getImpl()));
  if constexpr (std::is_same_v<K, TupleSets>)
    return KivQelObjectResult(result,
                              factory.makeConditionalTupleSetExpr(condition, thenSet.getImpl(), elseSet.getImpl()));
}

// A range seen as a set; a range that is already one passes.
KivQelValue& asSet(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntExprI* set = factory.toIntSetExpr(args.get(0)).getImpl();
  // The second test stops an expression that reports both types from being wrapped twice. So
  // asSet(1..5) gets a wrapper, while asSet(asSet(1..5)) returns the wrapper it was given.
  if (set->isType(KivIntRangeExprI::GetTypeInfo()) && !set->isType(KivIntRangeAsIntSetExprI::GetTypeInfo())) {
    KivEnvI* env = factory.getEnv();
    // The static_cast relies on the isType test just above; it must not be moved out of this
    // branch.
    return KivQelObjectResult(result, new (env) KivIntRangeAsIntSetExprI(env, static_cast<KivIntRangeExprI*>(set)));
  }
  // Any other integer set is returned as the same object, without a copy or a new node.
  return KivQelObjectResult(result, set);
}

KivQelValue& keySet(const KivQelBuiltinFunction&, KivQelValue&, Factory& factory, const Args& args) {
  factory.toTupleSetExpr(args.get(0));
  throw KivQelNotYet("keySet() for expression", "../../../src/private/factory", 1563);
}

// ---- ordered-set navigation -----------------------------------------------------------------------

enum class Step { Next, NextC, Prev, PrevC };

// A null count selects the two-argument form of the operator, and *count is evaluated only when
// the pointer is set. As in setOperation, each Step value needs its own branch.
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
  // Conversion order is set, value, then step. With several bad arguments, the first conversion to
  // throw in that order decides the error.
  typename K::Set set = K::set(factory, args.get(0));
  typename K::Element value = K::element(factory, args.get(1));
  // The value takes the set's schema before navigate hands both to the operator; this has an
  // effect for tuples only.
  adoptSchema<K>(value, set);
  KivIntExprArg count;
  // Without Stepped, argument 2 is never read and count keeps its default state, which the next
  // line treats as no step.
  if constexpr (Stepped) count = factory.toIntExpr(args.get(2));
  // Points at the local count, so it is valid only until this function returns; navigate
  // dereferences it at once and does not keep it. For example, next(s, v, 2) becomes KivNext(s, v,
  // 2), and next(s, v) becomes KivNext(s, v).
  const KivIntExprArg* step = count.getImpl() != nullptr ? &count : nullptr;
  return KivQelObjectResult(result, navigate<K, S>(set, value, step).getImpl());
}

// Last is tested with an ordinary conditional operator, so both KivLast and KivFirst must compile
// for every family and give a common type. No test for an empty set is made here.
template <class K, bool Last>
KivQelValue& firstLast(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  typename K::Set set = K::set(factory, args.get(0));
  return KivQelObjectResult(result, (Last ? KivLast(set) : KivFirst(set)).getImpl());
}

// Builds the expression for the position of a value in a set. Like navigation, it lends the set's
// schema to a tuple that has none before the operator sees it.
template <class K>
KivQelValue& ord(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  typename K::Set set = K::set(factory, args.get(0));
  typename K::Element value = K::element(factory, args.get(1));
  adoptSchema<K>(value, set);
  return KivQelObjectResult(result, KivOrd(set, value).getImpl());
}

// item(set, index): the index first, then the set; no check of the operands.
template <class K>
KivQelValue& item(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntExprArg index = factory.toIntExpr(args.get(1));
  typename K::Set set = K::set(factory, args.get(0));
  KivEnvI* env = factory.getEnv();
  // The node takes the set before the index, although they were converted the other way round.
  // Swapping the two conversions would change which error is seen when both fail.
  return KivQelObjectResult(result, new (env) typename K::Item(env, set.getImpl(), index.getImpl()));
}

// Looks up by a key tuple instead of a position. The key is converted before the set, as in item,
// but it goes in with whatever schema it has: adoptSchema is not called here.
KivQelValue& itemByKey(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivTupleExprArg key(factory.toTupleExpr(args.get(1)));
  KivTupleSetExprArg set(factory.toTupleSetExpr(args.get(0)));
  return KivQelObjectResult(result, KivItem(set, key).getImpl());
}

// ---- arrays: element and append ---------------------------------------------------------------------

// The item of a numeric array at an integer index: an integer element for items of integers or
// integer expressions, a float element otherwise; not recorded.
KivQelValue& element(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivNumCollectedMapI* map = factory.expectNumCollectedMap(args.get(0));
  // The index is an expression and is not compared with the size of the array at this point.
  KivIntExprArg index = factory.toIntExpr(args.get(1));
  KivEnvI* env = factory.getEnv();
  const std::int32_t type = map->getType();
  // The result class is fixed when the node is built, from the type of the whole map and not from
  // the item that the index will select. An array of float type gives a float element even if the
  // selected item happens to be a whole number.
  if (type == KivNumCollectedMap::IntVars || type == KivNumCollectedMap::IntValues)
    return KivQelObjectResult(result, new (env) KivElementCollectedMapIntExprI(env, map, index.getImpl(), 0));
  return KivQelObjectResult(result, new (env) KivElementCollectedMapNumExprI(env, map, index.getImpl(), 0));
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
    // Run takes a start position and a count. When the first argument is a scalar, (args, 0, 1)
    // turns it into an array of one item, so that both cases go on with two arrays.
    Map* head = ArrayFirst ? (factory.*Whole)(args.get(0)) : (factory.*Run)(args, 0, 1);
    // Everything after the first argument. For append(a, 5, 7) with an array a, getCount() is 3,
    // so two items are taken from position 1, giving [5, 7], and the join is a ++ [5, 7]. For
    // append(3, 5, 7), the head is [3] and the tail is the same.
    Map* tail = (factory.*Run)(args, 1, args.getCount() - 1);
    return KivQelObjectResult(result, (factory.*Join)(head, tail));
  }

  // Arrays joined in argument order, each join recorded: ((a1 ++ a2) ++ a3) ++ ...
  static KivQelValue& arrays(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
    // With a single argument the loop does not run and this array's own map is the result, with no
    // join made.
    Map* joined = (factory.*Whole)(args.get(0));
    // The next array is converted just before it is joined, so conversions and joins alternate.
    // Three arrays take two joins: a1 ++ a2 at i = 1, then that result ++ a3 at i = 2.
    for (KivInt i = 1; i < args.getCount(); ++i) joined = (factory.*Join)(joined, (factory.*Whole)(args.get(i)));
    return KivQelObjectResult(result, joined);
  }
};

using NumArrays = AppendedArrays<KivNumCollectedMapI, &Factory::expectNumCollectedMap, &Factory::makeNumArray,
                                 &Factory::appendNumArrays>;
using IntervalArrays = AppendedArrays<KivExtractableCollectedMapI, &Factory::toExtractableCollectedMap,
                                      &Factory::makeExtractableArray, &Factory::appendExtractableArrays>;

}  // namespace

namespace B = KivQelBuiltins;

// Each line ties a built-in to one instance of a template. All handlers share one signature, so a
// wrong family or flag here still compiles and shows only when the function is called.
KIV_QEL_BUILTIN_CALL(B::UnionIntSet, setOperation<IntSets, Algebra::Union>);
KIV_QEL_BUILTIN_CALL(B::InterIntSet, setOperation<IntSets, Algebra::Inter>);
KIV_QEL_BUILTIN_CALL(B::DiffIntSet, setOperation<IntSets, Algebra::Exclude>);
KIV_QEL_BUILTIN_CALL(B::SymDiffIntSet, setOperation<IntSets, Algebra::SymExclude>);
KIV_QEL_BUILTIN_CALL(B::UnionNumSet, setOperation<NumSets, Algebra::Union>);
KIV_QEL_BUILTIN_CALL(B::InterNumSet, setOperation<NumSets, Algebra::Inter>);
KIV_QEL_BUILTIN_CALL(B::DiffNumSet, setOperation<NumSets, Algebra::Exclude>);
KIV_QEL_BUILTIN_CALL(B::SymDiffNumSet, setOperation<NumSets, Algebra::SymExclude>);
KIV_QEL_BUILTIN_CALL(B::UnionSymbolSet, setOperation<SymbolSets, Algebra::Union>);
KIV_QEL_BUILTIN_CALL(B::InterSymbolSet, setOperation<SymbolSets, Algebra::Inter>);
KIV_QEL_BUILTIN_CALL(B::DiffSymbolSet, setOperation<SymbolSets, Algebra::Exclude>);
KIV_QEL_BUILTIN_CALL(B::SymDiffSymbolSet, setOperation<SymbolSets, Algebra::SymExclude>);
KIV_QEL_BUILTIN_CALL(B::UnionTupleSet, setOperation<TupleSets, Algebra::Union>);
KIV_QEL_BUILTIN_CALL(B::InterTupleSet, setOperation<TupleSets, Algebra::Inter>);
KIV_QEL_BUILTIN_CALL(B::DiffTupleSet, setOperation<TupleSets, Algebra::Exclude>);
KIV_QEL_BUILTIN_CALL(B::SymDiffTupleSet, setOperation<TupleSets, Algebra::SymExclude>);
// The flag is true for union and false for intersection. The "String" built-ins here and below use
// the SymbolSets family.
KIV_QEL_BUILTIN_CALL(B::AggUnionIntSet, setAggregate<IntSets, true>);
KIV_QEL_BUILTIN_CALL(B::AggUnionNumSet, setAggregate<NumSets, true>);
KIV_QEL_BUILTIN_CALL(B::AggUnionStringSet, setAggregate<SymbolSets, true>);
KIV_QEL_BUILTIN_CALL(B::AggUnionTupleSet, setAggregate<TupleSets, true>);
KIV_QEL_BUILTIN_CALL(B::AggInterIntSet, setAggregate<IntSets, false>);
KIV_QEL_BUILTIN_CALL(B::AggInterNumSet, setAggregate<NumSets, false>);
KIV_QEL_BUILTIN_CALL(B::AggInterStringSet, setAggregate<SymbolSets, false>);
KIV_QEL_BUILTIN_CALL(B::AggInterTupleSet, setAggregate<TupleSets, false>);
// Sets and ranges share one instance, so the conversion in IntSets::set receives both kinds of
// argument. The flag true on the "NotIn" lines adds the negation.
KIV_QEL_BUILTIN_CALL(B::InInt, membership<IntSets, false>);
KIV_QEL_BUILTIN_CALL(B::InRangeInt, membership<IntSets, false>);
KIV_QEL_BUILTIN_CALL(B::NotInInt, membership<IntSets, true>);
KIV_QEL_BUILTIN_CALL(B::NotInRangeInt, membership<IntSets, true>);
KIV_QEL_BUILTIN_CALL(B::InNum, membership<NumSets, false>);
KIV_QEL_BUILTIN_CALL(B::NotInNum, membership<NumSets, true>);
KIV_QEL_BUILTIN_CALL(B::InSymbol, membership<SymbolSets, false>);
KIV_QEL_BUILTIN_CALL(B::NotInSymbol, membership<SymbolSets, true>);
KIV_QEL_BUILTIN_CALL(B::InTuple, membership<TupleSets, false>);
KIV_QEL_BUILTIN_CALL(B::NotInTuple, membership<TupleSets, true>);
KIV_QEL_BUILTIN_CALL(B::Card, card);
KIV_QEL_BUILTIN_CALL(B::CardRange, cardRange);
KIV_QEL_BUILTIN_CALL(B::CardTuple, cardTuple);
KIV_QEL_BUILTIN_CALL(B::ConditionalIntSet, conditionalSet<IntSets>);
KIV_QEL_BUILTIN_CALL(B::ConditionalNumSet, conditionalSet<NumSets>);
KIV_QEL_BUILTIN_CALL(B::ConditionalStringSet, conditionalSet<SymbolSets>);
KIV_QEL_BUILTIN_CALL(B::ConditionalTupleSet, conditionalSet<TupleSets>);
KIV_QEL_BUILTIN_CALL(B::AsSet, asSet);
KIV_QEL_BUILTIN_CALL(B::KeySet, keySet);
// The last flag must be true exactly for the built-ins that take a step: true reads argument 2,
// while false would ignore a step that was given.
KIV_QEL_BUILTIN_CALL(B::NextInt, navigation<IntSets, Step::Next, false>);
KIV_QEL_BUILTIN_CALL(B::NextNInt, navigation<IntSets, Step::Next, true>);
KIV_QEL_BUILTIN_CALL(B::NextCInt, navigation<IntSets, Step::NextC, false>);
KIV_QEL_BUILTIN_CALL(B::NextCNInt, navigation<IntSets, Step::NextC, true>);
KIV_QEL_BUILTIN_CALL(B::PrevInt, navigation<IntSets, Step::Prev, false>);
KIV_QEL_BUILTIN_CALL(B::PrevNInt, navigation<IntSets, Step::Prev, true>);
KIV_QEL_BUILTIN_CALL(B::PrevCInt, navigation<IntSets, Step::PrevC, false>);
KIV_QEL_BUILTIN_CALL(B::PrevCNInt, navigation<IntSets, Step::PrevC, true>);
// The flag is true for "last" and false for "first", here and for the other families.
KIV_QEL_BUILTIN_CALL(B::FirstInt, firstLast<IntSets, false>);
KIV_QEL_BUILTIN_CALL(B::LastInt, firstLast<IntSets, true>);
KIV_QEL_BUILTIN_CALL(B::OrdInt, ord<IntSets>);
KIV_QEL_BUILTIN_CALL(B::NextNum, navigation<NumSets, Step::Next, false>);
KIV_QEL_BUILTIN_CALL(B::NextNNum, navigation<NumSets, Step::Next, true>);
KIV_QEL_BUILTIN_CALL(B::NextCNum, navigation<NumSets, Step::NextC, false>);
KIV_QEL_BUILTIN_CALL(B::NextCNNum, navigation<NumSets, Step::NextC, true>);
KIV_QEL_BUILTIN_CALL(B::PrevNum, navigation<NumSets, Step::Prev, false>);
KIV_QEL_BUILTIN_CALL(B::PrevNNum, navigation<NumSets, Step::Prev, true>);
KIV_QEL_BUILTIN_CALL(B::PrevCNum, navigation<NumSets, Step::PrevC, false>);
KIV_QEL_BUILTIN_CALL(B::PrevCNNum, navigation<NumSets, Step::PrevC, true>);
KIV_QEL_BUILTIN_CALL(B::FirstNum, firstLast<NumSets, false>);
KIV_QEL_BUILTIN_CALL(B::LastNum, firstLast<NumSets, true>);
KIV_QEL_BUILTIN_CALL(B::OrdNum, ord<NumSets>);
KIV_QEL_BUILTIN_CALL(B::NextSymbol, navigation<SymbolSets, Step::Next, false>);
KIV_QEL_BUILTIN_CALL(B::NextNSymbol, navigation<SymbolSets, Step::Next, true>);
KIV_QEL_BUILTIN_CALL(B::NextCSymbol, navigation<SymbolSets, Step::NextC, false>);
KIV_QEL_BUILTIN_CALL(B::NextCNSymbol, navigation<SymbolSets, Step::NextC, true>);
KIV_QEL_BUILTIN_CALL(B::PrevSymbol, navigation<SymbolSets, Step::Prev, false>);
KIV_QEL_BUILTIN_CALL(B::PrevNSymbol, navigation<SymbolSets, Step::Prev, true>);
KIV_QEL_BUILTIN_CALL(B::PrevCSymbol, navigation<SymbolSets, Step::PrevC, false>);
KIV_QEL_BUILTIN_CALL(B::PrevCNSymbol, navigation<SymbolSets, Step::PrevC, true>);
KIV_QEL_BUILTIN_CALL(B::FirstSymbol, firstLast<SymbolSets, false>);
KIV_QEL_BUILTIN_CALL(B::LastSymbol, firstLast<SymbolSets, true>);
KIV_QEL_BUILTIN_CALL(B::OrdSymbol, ord<SymbolSets>);
// The tuple instances are the ones in which adoptSchema does any work.
KIV_QEL_BUILTIN_CALL(B::NextTuple, navigation<TupleSets, Step::Next, false>);
KIV_QEL_BUILTIN_CALL(B::NextNTuple, navigation<TupleSets, Step::Next, true>);
KIV_QEL_BUILTIN_CALL(B::NextCTuple, navigation<TupleSets, Step::NextC, false>);
KIV_QEL_BUILTIN_CALL(B::NextCNTuple, navigation<TupleSets, Step::NextC, true>);
KIV_QEL_BUILTIN_CALL(B::PrevTuple, navigation<TupleSets, Step::Prev, false>);
KIV_QEL_BUILTIN_CALL(B::PrevNTuple, navigation<TupleSets, Step::Prev, true>);
KIV_QEL_BUILTIN_CALL(B::PrevCTuple, navigation<TupleSets, Step::PrevC, false>);
KIV_QEL_BUILTIN_CALL(B::PrevCNTuple, navigation<TupleSets, Step::PrevC, true>);
KIV_QEL_BUILTIN_CALL(B::FirstTuple, firstLast<TupleSets, false>);
KIV_QEL_BUILTIN_CALL(B::LastTuple, firstLast<TupleSets, true>);
KIV_QEL_BUILTIN_CALL(B::OrdTuple, ord<TupleSets>);
KIV_QEL_BUILTIN_CALL(B::ItemInt, item<IntSets>);
KIV_QEL_BUILTIN_CALL(B::ItemNum, item<NumSets>);
KIV_QEL_BUILTIN_CALL(B::ItemString, item<SymbolSets>);
KIV_QEL_BUILTIN_CALL(B::ItemTuple, item<TupleSets>);
// Kept apart from ItemTuple because argument 1 is a tuple here and an integer position there.
KIV_QEL_BUILTIN_CALL(B::ItemKeyTuple, itemByKey);
KIV_QEL_BUILTIN_CALL(B::ElementFunction, element);
// The flag says whether argument 0 is already an array: false wraps it as a single item, true
// converts it whole.
KIV_QEL_BUILTIN_CALL(B::AppendScal, NumArrays::scalars<false>);
KIV_QEL_BUILTIN_CALL(B::AppendArrayScal, NumArrays::scalars<true>);
KIV_QEL_BUILTIN_CALL(B::AppendArray, NumArrays::arrays);
// Interval arrays run through the same joining code as the numeric ones; only the map class and
// the three factory methods given to AppendedArrays differ.
KIV_QEL_BUILTIN_CALL(B::AppendIntervalScalScal, IntervalArrays::scalars<false>);
KIV_QEL_BUILTIN_CALL(B::AppendIntervalArrayScal, IntervalArrays::scalars<true>);
KIV_QEL_BUILTIN_CALL(B::AppendIntervalArrayArray, IntervalArrays::arrays);
