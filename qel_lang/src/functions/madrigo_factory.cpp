/*
 * Builds the modelling-layer objects that the built-in calls ask for: conversions from KivQelValue
 * to expressions, constants, arithmetic, constraints, comprehensions, aggregates, collected maps
 * and conditionals. A builder typically converts its operands first, where a value of the wrong
 * kind throws KivWrongUsage and a null object passes through some conversions as null, and then
 * allocates the result in the factory's environment. Constraints and collected maps are mostly
 * handed to track() as they are made, while expressions are returned untracked. makeAnd and makeOr
 * may extend an operand in place instead of building a new object, so an operand can be changed by
 * the call.
 */
#include "kivqel/private/madrigo_factory.h"

#include <cmath>

#include "kiv/aggregate.h"
#include "kiv/array_handles.h"
#include "kiv/collected_map.h"
#include "kiv/collection_expr.h"
#include "kiv/collection_operators.h"
#include "kiv/comparison.h"
#include "kiv/comprehension.h"
#include "kiv/conditional_expr.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/forall.h"
#include "kiv/generator.h"
#include "kiv/light_expr_map.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/map.h"
#include "kiv/map_as_collection.h"
#include "kiv/numeric_functions.h"
#include "kiv/operators.h"
#include "kiv/owned.h"
#include "kiv/random.h"
#include "kiv/random_expr.h"
#include "kiv/range_constraint.h"
#include "kiv/range_expr.h"
#include "kiv/range_with_expr_bounds.h"
#include "kiv/ranges.h"
#include "kiv/set_aggregate.h"
#include "kiv/set_comprehension.h"
#include "kiv/sos.h"
#include "kiv/symbol_const.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_expr.h"
#include "kiv/tuple_set_const.h"
#include "kiv/tuple_set_expr.h"
#include "kiv/tuple_set_operators.h"
#include "kivqel/private/expander.h"
#include "kivqel/private/function.h"
#include "kivqel/private/type.h"

namespace {

// Integers are widened to KivNum; any other kind goes straight to getNum, without a check of the
// kind here.
KivNum numberOf(const KivQelValue& value) {
  return value.getKind() == KivQelValue::Integer ? static_cast<KivNum>(value.getInt()) : value.getNum();
}

// A constant linear term without variables: its value.
bool constantOf(KivNumExprI* expression, KivNum* value) {
  // isConstant is tested as well as the type, because a linear term may still contain variables.
  // On false the output is left untouched, so it must not be read then.
  if (auto* term = dynamic_cast<KivIntLinTermI*>(expression); term != nullptr && term->isConstant()) {
    *value = term->getConstant();
    return true;
  }
  if (auto* term = dynamic_cast<KivNumLinTermI*>(expression); term != nullptr && term->isConstant()) {
    *value = term->getConstant();
    return true;
  }
  return false;
}

template <class T>
T* expectObject(const KivQelValue& value, const char* operation) {
  // The cast starts from the KivRtti pointer that objectOf returns, and a failure carries the
  // operation name as its message. A value that is no object, or is null, has already thrown
  // inside objectOf with another message.
  auto* object = dynamic_cast<T*>(KivQelMadrigoFactory::objectOf(value));
  if (object == nullptr) throw KivWrongUsage(operation);
  return object;
}

// The null object: the conversions answer null for it.
bool isNullObject(const KivQelValue& value) {
  return value.getKind() == KivQelValue::Object && value.getObject() == nullptr;
}

template <class T>
T* asObject(const KivQelValue& value) {
  // The soft form of expectObject: null tells that the value is no object or is of another type. A
  // null object still throws, from objectOf, so the conversions that accept null test isNullObject
  // first.
  return value.getKind() == KivQelValue::Object ? dynamic_cast<T*>(KivQelMadrigoFactory::objectOf(value)) : nullptr;
}

}  // namespace

// Holds one reference for the lifetime of this object; a null expression is accepted and counts
// nothing.
KivQelHeldExpression::KivQelHeldExpression(KivNumExprI* expression) : expression_(expression) {
  if (expression_ != nullptr) expression_->incrementReferenceCount();
}

KivQelHeldExpression::~KivQelHeldExpression() {
  if (expression_ != nullptr) expression_->decrementReferenceCount();
}

void KivQelMadrigoFactory::reseed(KivInt seed) { getRandom()->reSeed(seed); }

KivIntExprArg KivQelMadrigoFactory::makeRandomInt(const KivIntExprArg& bound) {
  return KivIntExprArg(new (env_) KivIntRandomExprI(env_, getRandom(), bound.getImpl()));
}

KivIntExprArg KivQelMadrigoFactory::makeRandomInt() {
  return makeRandomInt(KivIntExprArg(new (env_) KivIntLinTermI(env_, KivIntMax)));
}

KivIntCollectionI* KivQelMadrigoFactory::makeIntMapAsCollection(KivEnvI* env, KivMapI* map) {
  return new (env) KivIntMapAsCollectionI(env, map);
}

KivNumCollectionI* KivQelMadrigoFactory::makeNumMapAsCollection(KivEnvI* env, KivMapI* map) {
  return new (env) KivNumMapAsCollectionI(env, map);
}

// --- Conversions ----------------------------------------------------------------------------------

KivRtti* KivQelMadrigoFactory::objectOf(const KivQelValue& value) {
  // The kind is checked before the pointer, and both failures raise the same error, so a returned
  // pointer is never null.
  if (value.getKind() != KivQelValue::Object || value.getObject() == nullptr)
    throw KivWrongUsage("KivQelValue::getObject");
  return static_cast<KivRtti*>(value.getObject());
}

KivIntExprArg KivQelMadrigoFactory::toIntExpr(const KivQelValue& value) const {
  if (value.getKind() == KivQelValue::Object)
    return KivIntExprArg(
        expectObject<KivIntExprI>(value, "KivQelMadrigoFactory::toIntExpr: not an integer expression"));
  // Float values are cut towards zero, not rounded: 2.7 gives 2 and -2.7 gives -2. Integers skip
  // that path, since passing through KivNum could lose digits of large values.
  return makeIntConstant(value.getKind() == KivQelValue::Integer ? value.getInt()
                                                                 : static_cast<KivInt>(std::trunc(numberOf(value))));
}

KivNumExprArg KivQelMadrigoFactory::toNumExpr(const KivQelValue& value) const {
  if (value.getKind() == KivQelValue::Object)
    return KivNumExprArg(expectObject<KivNumExprI>(value, "KivQelMadrigoFactory::toNumExpr: not a numeric expression"));
  // An integer stays an integer constant here, so its exact value survives in the numeric
  // expression.
  if (value.getKind() == KivQelValue::Integer) return makeIntConstant(value.getInt());
  return makeNumConstant(numberOf(value));
}

KivSymbolExprI* KivQelMadrigoFactory::toSymbolExpr(const KivQelValue& value) const {
  if (value.getKind() == KivQelValue::Text) {
    // Only text with a null pointer is refused; an empty text still becomes a symbol constant.
    if (value.getText() == nullptr) throw KivWrongUsage("Using empty handle");
    return makeSymbolConst(value.getText());
  }
  if (isNullObject(value)) return nullptr;
  return expectObject<KivSymbolExprI>(value, "KivQelMadrigoFactory::toSymbolExpr: not a symbol expression");
}

KivTupleExprI* KivQelMadrigoFactory::toTupleExpr(const KivQelValue& value) const {
  if (isNullObject(value)) return nullptr;
  if (auto* tuple = asObject<KivTupleI>(value)) {
    // A tuple of data: a constant over its row (the constant keeps a tuple of its own).
    KivOwned<KivEvalTupleI> row(new (env_) KivEvalTupleI(env_, tuple->getCollection(), tuple->getIndex()));
    return new (env_) KivTupleConstI(env_, row.get());
  }
  return expectObject<KivTupleExprI>(value, "KivQelMadrigoFactory::toTupleExpr: not a tuple expression");
}

KivIntExprArg KivQelMadrigoFactory::toIntCollectionExpr(const KivQelValue& value) const {
  if (isNullObject(value)) return KivIntExprArg();
  if (auto* collection = asObject<KivIntCollectionI>(value)) {
    // A range becomes the range expression between its bounds.
    if (auto* range = dynamic_cast<KivIntRangeI*>(collection); range != nullptr && range->isIntRange())
      return KivIntExprArg(new (env_) KivIntRangeExprI(env_, new (env_) KivIntLinTermI(env_, range->getLB()),
                                                       new (env_) KivIntLinTermI(env_, range->getUB())));
    // Collections that are not plain integer ranges become a constant over the collection itself,
    // which also takes over its name.
    return makeIntCollectionConst(collection);
  }
  return KivIntExprArg(expectObject<KivIntExprI>(value, "KivQelMadrigoFactory::toIntCollectionExpr"));
}

KivNumExprArg KivQelMadrigoFactory::toNumCollectionExpr(const KivQelValue& value) const {
  if (isNullObject(value)) return KivNumExprArg();
  if (auto* collection = asObject<KivNumCollectionI>(value)) return makeNumCollectionConst(collection);
  return KivNumExprArg(expectObject<KivNumExprI>(value, "KivQelMadrigoFactory::toNumCollectionExpr"));
}

KivSymbolCollectionExprI* KivQelMadrigoFactory::toSymbolCollectionExpr(const KivQelValue& value) const {
  if (isNullObject(value)) return nullptr;
  // A KivAnyCollectionI may also be a tuple collection; such a one must not become a symbol
  // constant and is left to the check below.
  if (auto* collection = asObject<KivAnyCollectionI>(value);
      collection != nullptr && dynamic_cast<KivTupleCollectionI*>(collection) == nullptr)
    return makeSymbolCollectionConst(collection);
  return expectObject<KivSymbolCollectionExprI>(value, "KivQelMadrigoFactory::toSymbolCollectionExpr");
}

KivTupleSetExprI* KivQelMadrigoFactory::toTupleSetExpr(const KivQelValue& value) const {
  if (isNullObject(value)) return nullptr;
  if (auto* set = asObject<KivTupleSetI>(value)) return makeTupleSetConst(set);
  return expectObject<KivTupleSetExprI>(value, "KivQelMadrigoFactory::toTupleSetExpr");
}

KivIntExprArg KivQelMadrigoFactory::toIntRangeExpr(const KivQelValue& value) const {
  // expectObject throws for a null object, so unlike in the set conversions an absent range is an
  // error here.
  return KivIntExprArg(makeIntRangeExpr(
      expectObject<KivIntRangeI>(value, "KivQelMadrigoFactory::toIntRangeExpr: not an integer range")));
}

KivIntExprArg KivQelMadrigoFactory::toIntSetExpr(const KivQelValue& value) const {
  if (isNullObject(value)) return KivIntExprArg();
  KivIntRangeExprI* range = nullptr;
  // A data range and a range expression both end up wrapped as an integer set. The static_cast
  // holds because toIntRangeExpr returns what makeIntRangeExpr built.
  if (asObject<KivIntRangeI>(value) != nullptr)
    range = static_cast<KivIntRangeExprI*>(toIntRangeExpr(value).getImpl());
  else if (auto* expression = asObject<KivIntRangeExprI>(value);
           expression != nullptr && dynamic_cast<KivIntRangeAsIntSetExprI*>(expression) == nullptr)
    range = expression;
  // An expression that is already a KivIntRangeAsIntSetExprI left range null above, so it is not
  // wrapped twice; like other sets it goes through toIntCollectionExpr.
  if (range != nullptr) return KivIntExprArg(new (env_) KivIntRangeAsIntSetExprI(env_, range));
  return toIntCollectionExpr(value);
}

// Turns a value used as a condition into a constraint. A constraint object is passed on as it is,
// a null object gives an empty handle, an integer or a constant linear term gives a tracked
// literal, and other values throw, plain float values among them.
KivConstraint KivQelMadrigoFactory::getLiteralConstraint(const KivQelValue& value) {
  if (value.getKind() == KivQelValue::Object) {
    if (value.getObject() == nullptr) return KivConstraint();
    KivRtti* object = objectOf(value);
    if (auto* constraint = dynamic_cast<KivConstraintI*>(object)) return KivConstraint(constraint);
    if (auto* term = dynamic_cast<KivNumExprI*>(object);
        term != nullptr && (dynamic_cast<KivIntLinTermI*>(term) || dynamic_cast<KivNumLinTermI*>(term))) {
      // The output is meaningful only after constantOf returns true; a term with variables has no
      // fixed truth value and throws.
      KivNum constant = 0;
      if (!constantOf(term, &constant)) throw KivWrongUsage("Problem with IntLinTerm");
      // The constant is cut towards zero before it is tested, so 0.5 becomes 0 and yields the
      // literal 0, while 1.9 becomes 1.
      return makeLiteralConstraint(static_cast<KivInt>(std::trunc(constant)));
    }
  } else if (value.getKind() == KivQelValue::Integer) {
    return makeLiteralConstraint(value.getInt());
  }
  throw KivWrongUsage("KivQelMadrigoFactory::getLiteralConstraint");
}

KivConstraint KivQelMadrigoFactory::makeLiteralConstraint(KivInt flag) {
  // Any non-zero flag is stored as 1: both -3 and 7 give 1.
  auto* literal = new (env_) KivConstConstraintI(env_, flag != 0 ? 1 : 0);
  track(literal);
  return KivConstraint(literal);
}

KivIntExprArg KivQelMadrigoFactory::makeIntConstant(KivInt value) const {
  return KivIntExprArg(new (env_) KivIntLinTermI(env_, value));
}

KivNumExprArg KivQelMadrigoFactory::makeNumConstant(KivNum value) const {
  return KivNumExprArg(new (env_) KivNumLinTermI(env_, value));
}

namespace {

// A constant of a named collection (a set element of the model) carries its name, so that errors
// about the set name it.
template <class Constant, class Collection>
Constant* namedLike(Constant* constant, const Collection* collection) {
  const char* name = collection != nullptr ? collection->getName() : nullptr;
  // An unnamed collection leaves the constant unnamed: a null or empty name is not set.
  if (name != nullptr && *name != '\0') constant->setName(name);
  return constant;
}

}  // namespace

KivIntExprArg KivQelMadrigoFactory::makeIntCollectionConst(KivIntCollectionI* collection) const {
  return KivIntExprArg(namedLike(new (env_) KivIntCollectionConstI(env_, collection), collection));
}

KivNumExprArg KivQelMadrigoFactory::makeNumCollectionConst(KivNumCollectionI* collection) const {
  return KivNumExprArg(namedLike(new (env_) KivNumCollectionConstI(env_, collection), collection));
}

KivSymbolCollectionExprI* KivQelMadrigoFactory::makeSymbolCollectionConst(KivAnyCollectionI* collection) const {
  return namedLike(new (env_) KivSymbolCollectionConstI(env_, collection), collection);
}

KivTupleSetExprI* KivQelMadrigoFactory::makeTupleSetConst(KivTupleSetI* set) const {
  return namedLike(new (env_) KivTupleSetConstI(env_, set), set);
}

KivSymbolExprI* KivQelMadrigoFactory::makeSymbolConst(const char* text) const {
  return new (env_) KivSymbolConstI(env_, makeSymbol(text));
}

KivIntRangeExprI* KivQelMadrigoFactory::makeIntRangeExpr(KivIntRangeI* range) const {
  // The bounds are read once, when the expression is built, so it holds two constants rather than
  // a link to the range.
  auto* expression = new (env_) KivIntRangeExprI(env_, new (env_) KivIntLinTermI(env_, range->getLB()),
                                                 new (env_) KivIntLinTermI(env_, range->getUB()));
  if (range->getName() != nullptr) expression->setName(range->getName());
  return expression;
}

KivIntRangeExprI* KivQelMadrigoFactory::makeIntRangeExprFromBounds(KivInt first, KivInt last) const {
  // Reversed bounds mean an empty range and are brought to one form: 5..3 becomes 0..-1, while
  // 3..3 keeps its single value.
  if (first > last) {
    first = 0;
    last = -1;
  }
  return new (env_)
      KivIntRangeExprI(env_, new (env_) KivIntLinTermI(env_, first), new (env_) KivIntLinTermI(env_, last));
}

// --- Arithmetic -----------------------------------------------------------------------------------

KivIntExprArg KivQelMadrigoFactory::plus(const KivIntExprArg& a, const KivIntExprArg& b) const { return a + b; }
KivIntExprArg KivQelMadrigoFactory::minus(const KivIntExprArg& a, const KivIntExprArg& b) const { return a - b; }
KivIntExprArg KivQelMadrigoFactory::times(const KivIntExprArg& a, const KivIntExprArg& b) const { return a * b; }
KivIntExprArg KivQelMadrigoFactory::intDiv(const KivIntExprArg& a, const KivIntExprArg& b) const {
  return KivDiv(a, b);
}
// Multiplying by a KivInt keeps the result an integer expression; the float overload below uses a
// KivNum factor.
KivIntExprArg KivQelMadrigoFactory::negate(const KivIntExprArg& a) const { return a * KivInt{-1}; }
KivNumExprArg KivQelMadrigoFactory::plus(const KivNumExprArg& a, const KivNumExprArg& b) const { return a + b; }
KivNumExprArg KivQelMadrigoFactory::minus(const KivNumExprArg& a, const KivNumExprArg& b) const { return a - b; }
KivNumExprArg KivQelMadrigoFactory::times(const KivNumExprArg& a, const KivNumExprArg& b) const { return a * b; }
KivNumExprArg KivQelMadrigoFactory::divide(const KivNumExprArg& a, const KivNumExprArg& b) const { return a / b; }
KivNumExprArg KivQelMadrigoFactory::negate(const KivNumExprArg& a) const { return a * KivNum{-1.0}; }

KivNumExprArg KivQelMadrigoFactory::makeSqrt(const KivNumExprArg& a) const {
  // The square root is the power 0.5 of the argument: 9 gives 3.
  return KivPower(a, KivNumExprArg(new (env_) KivNumLinTermI(env_, 0.5)));
}

// --- Constraints ----------------------------------------------------------------------------------

KivConstraint KivQelMadrigoFactory::makeAnd(const KivConstraint& left, const KivConstraint& right) {
  // An existing conjunction takes the other operand in place and is returned: with a and b already
  // joined, adding c gives one conjunction of three parts. Other holders of that object see the
  // change too. If both sides are conjunctions, the left one is extended and receives the right
  // one as an operand. Only a conjunction newly made at the end is tracked here; an extended one
  // is not entered again.
  if (auto* conjunction = dynamic_cast<KivAndI*>(left.getImpl())) {
    conjunction->add(right.getImpl());
    return left;
  }
  if (auto* conjunction = dynamic_cast<KivAndI*>(right.getImpl())) {
    conjunction->add(left.getImpl());
    return right;
  }
  KivConstraint both = left && right;
  track(both.getImpl());
  return both;
}

KivConstraint KivQelMadrigoFactory::makeOr(const KivConstraint& left, const KivConstraint& right) {
  // The type is compared exactly, where makeAnd uses dynamic_cast, so an object of a class derived
  // from KivOrI is not extended but treated as a plain operand.
  auto exactlyOr = [](KivConstraintI* c) {
    return c != nullptr && c->getTypeInfo() == KivOrI::GetTypeInfo() ? static_cast<KivOrI*>(c) : nullptr;
  };
  if (KivOrI* either = exactlyOr(left.getImpl())) {
    either->add(right.getImpl());
    return left;
  }
  if (KivOrI* either = exactlyOr(right.getImpl())) {
    either->add(left.getImpl());
    return right;
  }
  KivConstraint any = left || right;
  track(any.getImpl());
  return any;
}

// Built directly rather than through an operator, and left untracked: makeRange tracks the
// comparison it gets from here.
KivConstraint KivQelMadrigoFactory::makeNumLess(const KivNumExprArg& left, const KivNumExprArg& right) const {
  return KivConstraint(new (env_) KivNumLTI(env_, left.getImpl(), right.getImpl()));
}

KivConstraint KivQelMadrigoFactory::makeNumGreater(const KivNumExprArg& left, const KivNumExprArg& right) const {
  return KivConstraint(new (env_) KivNumGTI(env_, left.getImpl(), right.getImpl()));
}

KivConstraint KivQelMadrigoFactory::makeDifference(const KivNumExprArg& left, const KivNumExprArg& right) {
  // Checked before the allocation, because the constructor below is given the bare pointer.
  if (left.getImpl() == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivExtractable through 0 handle");
  auto* difference = new (env_) KivDiffI(env_, left.getImpl(), right.getImpl());
  track(difference);
  return KivConstraint(difference);
}

namespace {

// One comparison of a chain: strict integer comparisons through the integer operators, strict float
// comparisons as their comparison objects.
KivConstraint chainComparison(const KivQelMadrigoFactory& factory, const KivNumExprArg& a, const KivNumExprArg& b,
                              bool strict, bool ascending, bool integers) {
  // Non-strict comparisons use the numeric operators whatever integers says; the flag matters only
  // for strict ones.
  if (!strict) return ascending ? a <= b : a >= b;
  if (integers) {
    // The casts are unchecked: integers may be true only if both operands really are KivIntExprI.
    KivIntExprArg x(static_cast<KivIntExprI*>(a.getImpl()));
    KivIntExprArg y(static_cast<KivIntExprI*>(b.getImpl()));
    return ascending ? x < y : x > y;
  }
  return ascending ? factory.makeNumLess(a, b) : factory.makeNumGreater(a, b);
}

}  // namespace

KivConstraint KivQelMadrigoFactory::makeRange(KivQelRangeChain chain, bool integers, const KivNumExprArg& a,
                                              const KivNumExprArg& b, const KivNumExprArg& c) {
  using Chain = KivQelRangeChain;
  // The middle operand takes part in two comparisons: a reference is held meanwhile.
  KivQelHeldExpression hold(b.getImpl());
  // a <= b <= c becomes one range object, with fixed numeric bounds if both ends are constants and
  // with expression bounds otherwise.
  if (chain == Chain::LeLe) {
    KivNum lower = 0;
    KivNum upper = 0;
    // Integer bounds beyond +-(2^53-1) over data stay integer expressions: float bounds would
    // round them.
    const bool wide =
        (KivIsWideIntConstant(a.getImpl()) || KivIsWideIntConstant(c.getImpl())) && !b.getImpl()->hasDecisionVar();
    // constantOf fills lower and upper only when it succeeds, and the order of the conditions
    // keeps them from being used otherwise. For 1 <= x <= 10 the result is a KivRangeI from 1 to
    // 10; if either end holds variables, the expressions themselves become the bounds. The wide
    // test comes first because an end of 9007199254740993 would turn into 9007199254740992 as a
    // KivNum.
    if (!wide && constantOf(a.getImpl(), &lower) && constantOf(c.getImpl(), &upper))
      return KivConstraint(static_cast<KivConstraintI*>(track(new (env_) KivRangeI(env_, lower, b.getImpl(), upper))));
    return KivConstraint(static_cast<KivConstraintI*>(
        track(new (env_) KivRangeWithExprBoundsI(env_, a.getImpl(), b.getImpl(), c.getImpl()))));
  }
  // a >= b >= c is the same statement as c <= b <= a, so the ends are swapped; constant ends are
  // not singled out here.
  if (chain == Chain::GeGe)
    return KivConstraint(static_cast<KivConstraintI*>(
        track(new (env_) KivRangeWithExprBoundsI(env_, c.getImpl(), b.getImpl(), a.getImpl()))));
  // The chains with a strict part split into two comparisons that share one direction. For a < b
  // <= c (LtLe) ascending and firstStrict are true and secondStrict is false, giving a < b and b
  // <= c.
  bool ascending = chain == Chain::LtLe || chain == Chain::LeLt || chain == Chain::LtLt;
  bool firstStrict = chain == Chain::LtLe || chain == Chain::LtLt || chain == Chain::GtGe || chain == Chain::GtGt;
  bool secondStrict = chain == Chain::LeLt || chain == Chain::LtLt || chain == Chain::GeGt || chain == Chain::GtGt;
  KivConstraint second = chainComparison(*this, b, c, secondStrict, ascending, integers);
  // Each half is tracked on its own before makeAnd joins them; makeAnd itself tracks only a
  // conjunction it newly creates.
  track(second.getImpl());
  KivConstraint first = chainComparison(*this, a, b, firstStrict, ascending, integers);
  track(first.getImpl());
  return makeAnd(first, second);
}

// --- Comprehensions and aggregates ----------------------------------------------------------------

KivComprehensionI* KivQelMadrigoFactory::makeComprehension(const KivQelValue& generators) {
  // A comprehension is returned as it is, and a single generator is wrapped as a comprehension of
  // one. asObject gives null for other types, which is then reported as a missing generator.
  if (auto* comprehension = asObject<KivComprehensionI>(generators)) return comprehension;
  auto* generator = asObject<KivGeneratorI>(generators);
  if (generator == nullptr) throw KivWrongUsage("aggregate without generator");
  auto** block = static_cast<KivGeneratorI**>(env_->alloc(sizeof(KivGeneratorI*)));
  block[0] = generator;
  return new (env_) KivComprehensionI(env_, 1, block);
}

KivIntExprArg KivQelMadrigoFactory::makeIntAggregate(std::int32_t code, const KivQelValue& generators,
                                                     const KivNumExprArg& body) {
  KivComprehensionI* comprehension = makeComprehension(generators);
  // The operator code is passed on without interpretation, and the aggregate, being an expression,
  // is not tracked; makeAggregateConstraint below does track its object.
  return KivIntExprArg(new (env_) KivIntAggregateExprI(env_, comprehension, code, body.getImpl()));
}

KivNumExprArg KivQelMadrigoFactory::makeNumAggregate(std::int32_t code, const KivQelValue& generators,
                                                     const KivNumExprArg& body) {
  KivComprehensionI* comprehension = makeComprehension(generators);
  return KivNumExprArg(new (env_) KivNumAggregateExprI(env_, comprehension, code, body.getImpl()));
}

KivConstraint KivQelMadrigoFactory::makeAggregateConstraint(std::int32_t code, const KivQelValue& generators,
                                                            const KivConstraint& body) {
  // The comprehension is made first, so a missing generator throws before the constraint is
  // allocated or tracked.
  KivComprehensionI* comprehension = makeComprehension(generators);
  auto* aggregate = new (env_) KivAggregateConstraintI(env_, comprehension, body.getImpl(), code);
  track(aggregate);
  return KivConstraint(aggregate);
}

KivConstraint KivQelMadrigoFactory::makeForAll(const KivQelValue& generators, const KivConstraint& body) {
  KivComprehensionI* comprehension = makeComprehension(generators);
  auto* forall = new (env_) KivForAllI(env_, comprehension, body.getImpl());
  track(forall);
  return KivConstraint(forall);
}

namespace {

template <class Union, class Inter>
KivExtractableI* setAggregate(bool union_, KivExtendedComprehensionI* comprehension) {
  if (union_) return new (comprehension->getEnv()) Union(comprehension);
  return new (comprehension->getEnv()) Inter(comprehension);
}

}  // namespace

KivExtendedComprehensionI* KivQelMadrigoFactory::makeExtendedComprehension(const KivQelValue& generators,
                                                                           KivExtractableI* body) {
  // Unlike in makeComprehension, the given comprehension is not reused: its generator pointers are
  // copied into a new array, in the same order, and joined with the body in an extended
  // comprehension.
  if (auto* comprehension = asObject<KivComprehensionI>(generators)) {
    // The generators of the qualifiers, outermost first.
    const KivInt n = comprehension->getGeneratorCount();
    auto** block = static_cast<KivGeneratorI**>(env_->alloc(sizeof(KivGeneratorI*) * static_cast<std::size_t>(n)));
    for (KivInt i = 0; i < n; ++i) block[i] = comprehension->getGenerator(i);
    auto* extended = new (env_) KivExtendedComprehensionI(env_, n, block, body);
    // The source comprehension is ended only if nobody holds a reference to it, and only after its
    // generators have been copied and handed to the extended one.
    if (comprehension->getReferenceCount() <= 0) comprehension->end();
    return extended;
  }
  auto* single = expectObject<KivGeneratorI>(generators, "aggregate without generator");
  auto** block = static_cast<KivGeneratorI**>(env_->alloc(sizeof(KivGeneratorI*)));
  block[0] = single;
  return new (env_) KivExtendedComprehensionI(env_, 1, block, body);
}

KivExtractableI* KivQelMadrigoFactory::makeSetAggregate(bool union_, KivQelSetKind kind, const KivQelValue& generator,
                                                        KivExtractableI* body) {
  KivExtendedComprehensionI* comprehension = makeExtendedComprehension(generator, body);
  // The kind picks a pair of classes and union_ picks within the pair, so a new KivQelSetKind
  // needs a case here; without one the call returns null.
  switch (kind) {
    case KivQelSetKind::Int:
      return setAggregate<KivIntAggregateUnionSetExprI, KivIntAggregateInterSetExprI>(union_, comprehension);
    case KivQelSetKind::Num:
      return setAggregate<KivNumAggregateUnionSetExprI, KivNumAggregateInterSetExprI>(union_, comprehension);
    case KivQelSetKind::Symbol:
      return setAggregate<KivSymbolAggregateUnionSetExprI, KivSymbolAggregateInterSetExprI>(union_, comprehension);
    case KivQelSetKind::Tuple:
      return setAggregate<KivTupleAggregateUnionSetExprI, KivTupleAggregateInterSetExprI>(union_, comprehension);
  }
  return nullptr;
}

// --- Collected maps -------------------------------------------------------------------------------

namespace {

// A one-dimensional map over 0..count-1 whose leaves carry the tag, to be filled by position.
KivMapI* argumentMap(KivEnvI* env, KivInt count, std::int32_t leafTag) {
  // A count of 0 gives the range 0..-1, which is empty; a count of 3 gives 0..2. The index array
  // is a temporary of this function and is ended once the map has been made from it.
  KivArray indexers(KivEnv(env), 0);
  indexers.add(new (env) KivIntRangeI(env, 0, count - 1));
  KivMapI* map = KivMapI::makeFromIndexSets(env, indexers, leafTag);
  indexers.end();
  return map;
}

// A decision type, or an array whose innermost item type is one.
bool madrigoFactoryIsDecisionType(const KivQelType* type) {
  // One unwrapping step is enough, as getInnermostItemType goes through nested arrays; if it
  // yields null, the type counts as not a decision type.
  if (type != nullptr && type->isArray()) type = type->asArray()->getInnermostItemType();
  return type != nullptr && type->isDecisionVariable();
}

}  // namespace

// Returns KivRtti because an object that is neither a map nor a light expression map is passed
// back unexamined; expectNumCollectedMap adds the type check. A map gets a new tracked wrapper on
// each call, so converting one array twice gives two wrappers.
KivRtti* KivQelMadrigoFactory::toNumCollectedMap(const KivQelValue& value) {
  KivRtti* object = objectOf(value);
  if (auto* map = dynamic_cast<KivMapI*>(object))
    return track(new (env_) KivMapAsNumCollectedMapI(env_, map, KivMapAsNumCollectedMapI::KindOfMap(map)));
  // Light expression maps are refused here, before the last line would return them as they are.
  if (dynamic_cast<KivIntExprMapLightI*>(object) != nullptr || dynamic_cast<KivNumExprMapLightI*>(object) != nullptr)
    throw KivWrongUsage("Cannot use dexpr maps");
  return object;
}

KivExtractableCollectedMapI* KivQelMadrigoFactory::toExtractableCollectedMap(const KivQelValue& value) {
  // An object that is a collected map already is returned without a new wrapper or a track call.
  if (KivExtractableCollectedMapI* collected = KivAsExtractableCollectedMap(objectOf(value))) return collected;
  auto* map = expectObject<KivMapI>(value, "KivQelMadrigoFactory::toExtractableCollectedMap: not an array");
  auto* wrapper = new (env_) KivMapAsExtractableCollectedMapI(env_, map, 0);
  track(wrapper);
  return wrapper;
}

KivNumCollectedMapI* KivQelMadrigoFactory::makeNumArray(const KivQelValueList& args, KivInt first, KivInt count) {
  KivMapI* map = argumentMap(env_, count, KivTagIntExpr);
  // Argument first + i lands at position i: with first 2 and count 3 the arguments 2, 3 and 4 fill
  // positions 0, 1 and 2. That window has to lie inside args.
  for (KivInt i = 0; i < count; ++i) map->setAt(i, KivQelObject(toIntExpr(args.get(first + i))));
  // The type of argument 0 alone decides between variables and values, whatever first is; an empty
  // list counts as values.
  const bool decision = args.getCount() > 0 && madrigoFactoryIsDecisionType(args.get(0).getType());
  auto* collected = new (env_)
      KivMapExprAsNumCollectedMapI(env_, map, decision ? KivNumCollectedMap::IntVars : KivNumCollectedMap::IntValues);
  track(collected);
  return collected;
}

KivExtractableCollectedMapI* KivQelMadrigoFactory::makeExtractableArray(const KivQelValueList& args, KivInt first,
                                                                        KivInt count) {
  KivMapI* map = argumentMap(env_, count, KivTagObject);
  for (KivInt i = 0; i < count; ++i) {
    auto* object = expectObject<KivExtractableI>(args.get(first + i),
                                                 "KivQelMadrigoFactory::makeExtractableArray: not a modelling object");
    // The pointer is stored as an integer under KivTagObject, the leaf tag the map was made with.
    // It is a KivExtractableI pointer that is converted, so reading it back must use that same
    // type.
    map->setAt(i, KivQelObject(KivTagObject, reinterpret_cast<KivInt>(object)));
  }
  auto* collected = new (env_) KivMapExprAsExtractableCollectedMapI(env_, map, 0);
  track(collected);
  return collected;
}

KivNumCollectedMapI* KivQelMadrigoFactory::appendNumArrays(KivNumCollectedMapI* left, KivNumCollectedMapI* right) {
  auto* appended = new (env_) KivAppendedNumCollectedMapI(env_, left, right);
  track(appended);
  return appended;
}

KivExtractableCollectedMapI* KivQelMadrigoFactory::appendExtractableArrays(KivExtractableCollectedMapI* left,
                                                                           KivExtractableCollectedMapI* right) {
  auto* appended = new (env_) KivAppendedExtractableCollectedMapI(env_, left, right);
  track(appended);
  return appended;
}

KivIntRangeExprI* KivQelMadrigoFactory::toCollectedMapRange(const KivQelValue& indexSet) const {
  // Without an index set the items are keyed by their numbers.
  const bool keyed = indexSet.getKind() != KivQelValue::Object || indexSet.getObject() != nullptr;
  // toIntSetExpr also accepts sets that are no ranges; for those the cast gives null, and the next
  // line tells that failure apart from the permitted case of no index set.
  auto* range = keyed ? dynamic_cast<KivIntRangeExprI*>(toIntSetExpr(indexSet).getImpl()) : nullptr;
  if (keyed && range == nullptr) throw KivWrongUsage("KivQelMadrigoFactory::toIntRangeExpr: not an integer range");
  return range;
}

KivNumCollectedMapI* KivQelMadrigoFactory::makeArrayComprehension(const KivQelValue& generators,
                                                                  const KivQelValue& indexSet,
                                                                  const KivNumExprArg& body, std::int32_t kind) {
  // The index set is checked first, so an unusable one throws before a comprehension is made. A
  // null range is passed on and stands for keying by number.
  KivIntRangeExprI* range = toCollectedMapRange(indexSet);
  KivComprehensionI* comprehension = makeComprehension(generators);
  // kind is cast to the enumeration without a test, so it must be a KivNumCollectedMap::Type
  // value.
  auto* collected = new (env_)
      KivRealNumCollectedMapI(env_, comprehension, range, body.getImpl(), static_cast<KivNumCollectedMap::Type>(kind));
  track(collected);
  return collected;
}

// --- Sets, tuples and conditionals ----------------------------------------------------------------

KivIntExprArg KivQelMadrigoFactory::makeCard(KivQelSetKind kind, const KivQelValue& collection) const {
  // The kind selects the conversion and the handle type, and so the KivCard overload that is
  // called. A null collection passes through the conversion as an empty handle.
  switch (kind) {
    case KivQelSetKind::Int:
      return KivCard(KivIntCollectionExprArg(toIntCollectionExpr(collection).getImpl()));
    case KivQelSetKind::Num:
      return KivCard(KivNumCollectionExprArg(toNumCollectionExpr(collection).getImpl()));
    case KivQelSetKind::Symbol:
      return KivCard(KivSymbolCollectionExprArg(toSymbolCollectionExpr(collection)));
    case KivQelSetKind::Tuple:
      return KivCard(KivTupleSetExprArg(toTupleSetExpr(collection)));
  }
  return KivIntExprArg();
}

KivTupleExprI* KivQelMadrigoFactory::makeTupleNavigation(KivQelNavigation navigation, KivTupleSetExprI* set,
                                                         KivTupleExprI* tuple, const KivIntExprArg& count) const {
  KivTupleSetExprArg s(set);
  KivTupleExprArg t(tuple);
  // An empty count handle means a call without a step argument. The count is not set to 1 here;
  // the step is left to the shorter overloads.
  bool stepped = count.getImpl() != nullptr;
  KivTupleExprArg result;
  switch (navigation) {
    case KivQelNavigation::Next:
      result = stepped ? KivNext(s, t, count) : KivNext(s, t);
      break;
    case KivQelNavigation::NextC:
      result = stepped ? KivNextC(s, t, count) : KivNextC(s, t);
      break;
    case KivQelNavigation::Prev:
      result = stepped ? KivPrevious(s, t, count) : KivPrevious(s, t);
      break;
    case KivQelNavigation::PrevC:
      result = stepped ? KivPreviousC(s, t, count) : KivPreviousC(s, t);
      break;
  }
  return result.getImpl();
}

KivIntExprArg KivQelMadrigoFactory::makeConditionalIntExpr(const KivConstraint& condition,
                                                           const KivIntExprArg& thenExpr,
                                                           const KivIntExprArg& elseExpr) const {
  // Both branches are handed over as expressions, so no choice is made here even when the
  // condition is a literal. Like the other conditional builders below, this one does not track its
  // result.
  return KivIntExprArg(new (env_)
                           KivConditionalIntExprI(env_, condition.getImpl(), thenExpr.getImpl(), elseExpr.getImpl()));
}

KivNumExprArg KivQelMadrigoFactory::makeConditionalNumExpr(const KivConstraint& condition,
                                                           const KivNumExprArg& thenExpr,
                                                           const KivNumExprArg& elseExpr) const {
  return KivNumExprArg(new (env_)
                           KivConditionalNumExprI(env_, condition.getImpl(), thenExpr.getImpl(), elseExpr.getImpl()));
}

KivSymbolExprI* KivQelMadrigoFactory::makeConditionalSymbolExpr(const KivConstraint& condition,
                                                                KivSymbolExprI* thenExpr,
                                                                KivSymbolExprI* elseExpr) const {
  return new (env_) KivConditionalSymbolExprI(env_, condition.getImpl(), thenExpr, elseExpr);
}

KivTupleExprI* KivQelMadrigoFactory::makeConditionalTupleExpr(const KivConstraint& condition, KivTupleExprI* thenExpr,
                                                              KivTupleExprI* elseExpr) const {
  return new (env_) KivConditionalTupleExprI(env_, condition.getImpl(), thenExpr, elseExpr);
}

KivIntExprArg KivQelMadrigoFactory::makeConditionalIntSetExpr(const KivConstraint& condition,
                                                              const KivIntExprArg& thenSet,
                                                              const KivIntExprArg& elseSet) const {
  // An integer set travels as a KivIntExprArg, as it does from toIntSetExpr, so the class built
  // here and not the handle type marks the result as a set.
  return KivIntExprArg(new (env_)
                           KivConditionalIntSetExprI(env_, condition.getImpl(), thenSet.getImpl(), elseSet.getImpl()));
}

KivNumExprArg KivQelMadrigoFactory::makeConditionalNumSetExpr(const KivConstraint& condition,
                                                              const KivNumExprArg& thenSet,
                                                              const KivNumExprArg& elseSet) const {
  return KivNumExprArg(new (env_)
                           KivConditionalNumSetExprI(env_, condition.getImpl(), thenSet.getImpl(), elseSet.getImpl()));
}

KivSymbolCollectionExprI* KivQelMadrigoFactory::makeConditionalSymbolSetExpr(const KivConstraint& condition,
                                                                             KivSymbolCollectionExprI* thenSet,
                                                                             KivSymbolCollectionExprI* elseSet) const {
  return new (env_) KivConditionalSymbolSetExprI(env_, condition.getImpl(), thenSet, elseSet);
}

KivTupleSetExprI* KivQelMadrigoFactory::makeConditionalTupleSetExpr(const KivConstraint& condition,
                                                                    KivTupleSetExprI* thenSet,
                                                                    KivTupleSetExprI* elseSet) const {
  return new (env_) KivConditionalTupleSetExprI(env_, condition.getImpl(), thenSet, elseSet);
}

// ---- arrays as collected maps ------------------------------------------------------------------------

KivNumCollectedMapI* KivQelMadrigoFactory::expectNumCollectedMap(const KivQelValue& value) {
  KivRtti* object = toNumCollectedMap(value);
  // toNumCollectedMap passes objects it does not recognise straight back, so the type has to be
  // proved before the static_cast. A value holding no object has already thrown in objectOf.
  if (object == nullptr || !object->isType(KivNumCollectedMapI::GetTypeInfo()))
    throw KivWrongUsage("ASSERT FAILED: Using empty KivNumCollectedMap handle");
  return static_cast<KivNumCollectedMapI*>(object);
}
