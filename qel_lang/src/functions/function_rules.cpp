// Result types of the built-in overloads, one rule per family, dispatched through one table.
#include <cstring>

#include "kiv/exception.h"
#include "kivqel/private/function.h"
#include "kivqel/private/function_table.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/signature.h"
#include "kivqel/private/type.h"

namespace {

using Rule = const KivQelType* (*)(const KivQelBuiltinFunction& f, const KivQelTypeList& t);

const KivQelType* declared(const KivQelBuiltinFunction& f, const KivQelTypeList&) { return f.getDeclaredResultType(); }

// Promoted is the decision expression type given back when one operand at least is a decision.
// With KivQelTypeDexprInt, int and dvar int give dexpr int, while int and int give the declared
// type. An overload that does not yield decision expressions keeps its declared type whatever the
// operands.
template <const KivQelDecisionVarType& Promoted>
const KivQelType* binary(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  if (!f.yieldsDecisionExpression()) return f.getDeclaredResultType();
  if (t.getType(0)->isDecisionVariable() || t.getType(1)->isDecisionVariable()) return &Promoted;
  return f.getDeclaredResultType();
}

// As in binary, but the first argument alone decides.
template <const KivQelDecisionVarType& Promoted>
const KivQelType* unary(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  if (f.yieldsDecisionExpression() && t.getType(0)->isDecisionVariable()) return &Promoted;
  return f.getDeclaredResultType();
}

// The body is the second argument; the first is not looked at. A decision body makes the aggregate
// a dexpr int or dexpr float, and any other body leaves the declared type.
const KivQelType* aggregate(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  const KivQelType* body = t.getType(1);
  if (body->isDecisionVariable() && body->isInt()) return &KivQelTypeDexprInt;
  if (body->isDecisionVariable() && body->isFloat()) return &KivQelTypeDexprFloat;
  return f.getDeclaredResultType();
}

// Two tuple types can be compared as soon as one of them accepts the other, in either direction.
const KivQelType* tupleCompare(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  const KivQelType* a = t.getType(0);
  const KivQelType* b = t.getType(1);
  return a->isAssignableFrom(b) || b->isAssignableFrom(a) ? f.getDeclaredResultType() : &KivQelTypeError;
}

const KivQelType* arrayComprehension(const KivQelBuiltinFunction&, const KivQelTypeList& t) {
  const KivQelType* bound = t.getType(0);
  const KivQelType* body = t.getType(1);
  // isRange has to come before asRange. A body that is a decision expression is refused here, so
  // the branches below see data or plain decision variables.
  if (!bound->isRange() || !bound->asRange()->getBaseType()->isInt() || body->isDecisionExpression())
    return &KivQelTypeError;
  // An int body gives "int[]", a dvar int body "dvar int[ ]"; the float case below works the same
  // way, and a body of any other type is an error.
  if (body->isInt()) return body->isDecisionVariable() ? &KivQelTypeDvarIntArrayAnyDim : &KivQelTypeIntArray;
  if (body->isFloat())
    return body->isDecisionVariable() ? static_cast<const KivQelType*>(&KivQelTypeDvarFloatArrayAnyDim)
                                      : &KivQelTypeFloatArray;
  return &KivQelTypeError;
}

// The type that the other accepts, preferring the then-branch.
const KivQelType* conditional(const KivQelBuiltinFunction&, const KivQelTypeList& t) {
  // The condition at position 0 is not examined.
  const KivQelType* a = t.getType(1);
  const KivQelType* b = t.getType(2);
  // The result is the accepted type, not the accepting one, which is the reverse of
  // tupleSetOperator. When each branch accepts the other, this first test settles it for the
  // then-branch.
  if (b->isAssignableFrom(a)) return a;
  if (a->isAssignableFrom(b)) return b;
  return &KivQelTypeError;
}

// The type that accepts the other, preferring the left operand.
const KivQelType* tupleSetOperator(const KivQelBuiltinFunction&, const KivQelTypeList& t) {
  const KivQelType* a = t.getType(0);
  const KivQelType* b = t.getType(1);
  // Here the wider type is the result, since it has to hold the items of both operands.
  if (a->isAssignableFrom(b)) return a;
  if (b->isAssignableFrom(a)) return b;
  return &KivQelTypeError;
}

// The result is the type of the body itself, so a set of tuples keeps its own tuple type.
const KivQelType* setAggregate(const KivQelBuiltinFunction&, const KivQelTypeList& t) {
  const KivQelType* body = t.getType(1);
  return body->isSet() ? body : &KivQelTypeError;
}

// Whether the items of the set type accept the tuple type, directly or by key.
bool setAcceptsTuple(const KivQelType* setType, const KivQelType* tuple, bool byKey) {
  // Tested before asSet, so callers may pass a type that is not a set; they get false.
  if (!setType->isSet()) return false;
  const KivQelSetType* set = setType->asSet();
  if (set->getItemType()->isAssignableFrom(tuple)) return true;
  // Reached when the item type does not accept the tuple directly: with byKey, a tuple that the
  // set takes as an index is enough.
  return byKey && tuple->isTuple() && set->acceptsTupleIndex(tuple->asTuple());
}

// The tuple comes first and the set second, the reverse of setItemTuple and ordTuple.
const KivQelType* inTuple(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  return setAcceptsTuple(t.getType(1), t.getType(0), true) ? f.getDeclaredResultType() : &KivQelTypeError;
}

// The result is the item type of the set, not the type of the argument: a lookup by key gives the
// full tuple. asSet is reached just after setAcceptsTuple has confirmed that the first argument is
// a set.
const KivQelType* setItemTuple(const KivQelBuiltinFunction&, const KivQelTypeList& t) {
  return setAcceptsTuple(t.getType(0), t.getType(1), true) ? t.getType(0)->asSet()->getItemType() : &KivQelTypeError;
}

// Differs from setItemTuple in passing false: a tuple that matches by key alone is an error here.
const KivQelType* setItemNTuple(const KivQelBuiltinFunction&, const KivQelTypeList& t) {
  return setAcceptsTuple(t.getType(0), t.getType(1), false) ? t.getType(0)->asSet()->getItemType() : &KivQelTypeError;
}

const KivQelType* ordTuple(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  return setAcceptsTuple(t.getType(0), t.getType(1), true) ? f.getDeclaredResultType() : &KivQelTypeError;
}

// An argument that is not a set is no error; it leaves the declared type. The rule fills two
// neighbouring places of Rules.
const KivQelType* setItemType(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  const KivQelType* set = t.getType(0);
  return set->isSet() ? set->asSet()->getItemType() : f.getDeclaredResultType();
}

const KivQelType* itemKeyTuple(const KivQelBuiltinFunction&, const KivQelTypeList& t) {
  const KivQelType* set = t.getType(0);
  const KivQelType* key = t.getType(1);
  // Each test protects the conversion that follows it: first the set, then its tuple items, then
  // the key as a tuple.
  if (!set->isSet() || !set->asSet()->getItemType()->isTuple() || !key->isTuple()) return &KivQelTypeError;
  const KivQelTupleType* item = set->asSet()->getItemType()->asTuple();
  // For a tuple type without a key tuple of its own this is the item type itself, so the argument
  // is then matched against the whole tuple.
  const KivQelTupleType* keys = item->getKeyTupleOrSelf();
  if (keys->isKeyCompatible(key->asTuple()) || keys->isAssignableFrom(key)) return item;
  return &KivQelTypeError;
}

// A type that is not an array comes back unchanged, so callers need not test for arrays first.
const KivQelType* innermostItem(const KivQelType* arrayType) {
  return arrayType->isArray() ? arrayType->asArray()->getInnermostItemType() : arrayType;
}

// Looks through all dimensions of the array. Items that are int or float pass, plain decision
// variables included, and the result keeps their type; decision expressions and other items are
// errors.
const KivQelType* element(const KivQelBuiltinFunction&, const KivQelTypeList& t) {
  const KivQelType* e = innermostItem(t.getType(0));
  return (e->isInt() || e->isFloat()) && !e->isDecisionExpression() ? e : &KivQelTypeError;
}

// Each later argument must have a type that accepts the first one's, and the first alone chooses
// between "dvar int[ ]" and "int[]". With a single argument the loop does not run and nothing is
// compared.
const KivQelType* appendScalars(const KivQelBuiltinFunction&, const KivQelTypeList& t) {
  const KivQelType* first = t.getType(0);
  for (KivInt i = 1; i < t.getCount(); ++i)
    if (!t.getType(i)->isAssignableFrom(first)) return &KivQelTypeError;
  return first->isDecisionVariable() ? static_cast<const KivQelType*>(&KivQelTypeDvarIntArrayAnyDim)
                                     : &KivQelTypeIntArray;
}

// Appending to an array of decision variables takes plain decision variables only, neither data
// nor expressions. For an array of data the scalars are not examined by this rule. The result is
// the array's own type.
const KivQelType* appendArrayScalars(const KivQelBuiltinFunction&, const KivQelTypeList& t) {
  const KivQelType* first = t.getType(0);
  if (innermostItem(first)->isDecisionVariable()) {
    for (KivInt i = 1; i < t.getCount(); ++i) {
      const KivQelType* s = t.getType(i);
      if (!s->isDecisionVariable() || s->isDecisionExpression()) return &KivQelTypeError;
    }
  }
  return first;
}

const KivQelType* firstArgument(const KivQelBuiltinFunction&, const KivQelTypeList& t) { return t.getType(0); }

// The guard of the rules that read argument types by position.
void checkArgumentCount(const KivQelTypeList& t, KivInt count) {
  // The count is a minimum, and extra arguments pass. Too few throw KivWrongUsage instead of
  // giving the error type, unlike a mismatch of types.
  if (t.getCount() < count)
    throw KivWrongUsage(
        "ASSERT FAILED: X& KivArray::operator[] (KivInt i) : Out of bounds operation: index superior to size of array");
}

// The matrix is the second argument. It is measured against the transition set type held by the
// function table of this function's environment, which must accept it.
const KivQelType* transitionMatrix(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  checkArgumentCount(t, 2);
  const KivQelType* matrix = t.getType(1);
  const KivQelType* transitions = KivQelGetFunctionTable(f.getEnv())->getTransitionSetType();
  return transitions->isAssignableFrom(matrix) ? f.getDeclaredResultType() : &KivQelTypeError;
}

// An array argument that is one dimension of a larger array cannot be taken whole.
const KivQelType* wholeArrays(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  for (KivInt i = 0; i < t.getCount(); ++i) {
    const KivQelType* a = t.getType(i);
    if (a->isArray() && a->asArray()->getOuterArray() != nullptr) return &KivQelTypeError;
  }
  return f.getDeclaredResultType();
}

// The array argument at the position, and whether it is one dimension of a larger array.
const KivQelArrayType* arrayArgument(const KivQelTypeList& t, KivInt i) { return t.getType(i)->asArray(); }
bool isNested(const KivQelArrayType* array) { return array->getOuterArray() != nullptr; }

// An indexer that is a set must hold integers (ranges and other indexers pass).
bool indexedByIntegers(const KivQelArrayType* array) {
  const KivQelType* indexer = array->getIndexerType();
  return !indexer->isSet() || indexer->asSet()->getItemType()->isInt();
}

// isomorphism and multipleSpan: the arrays the overload reads (two, or three with the index array)
// are whole arrays; with an index array, the first array is indexed by integers.
const KivQelType* intervalMaps(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  // Taken from the declared signature, not from the call. An overload with four arguments reads
  // three arrays and leaves out the last, the absent index, which is not an array.
  const KivInt read = f.getSignature().getCount() > 2 ? 3 : 2;
  checkArgumentCount(t, read);
  for (KivInt i = 0; i < read; ++i)
    if (isNested(arrayArgument(t, i))) return &KivQelTypeError;
  if (read == 3 && !indexedByIntegers(arrayArgument(t, 0))) return &KivQelTypeError;
  return f.getDeclaredResultType();
}

// The two arrays are not treated alike: the first must be a whole array, while the second may be
// one dimension of a larger one. Both need integer indexes.
const KivQelType* inverse(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  const KivQelArrayType* first = arrayArgument(t, 0);
  const KivQelArrayType* second = arrayArgument(t, 1);
  if (isNested(first) || !indexedByIntegers(first)) return &KivQelTypeError;
  return indexedByIntegers(second) ? f.getDeclaredResultType() : &KivQelTypeError;
}

const KivQelType* lex(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  const KivQelArrayType* first = arrayArgument(t, 0);
  const KivQelArrayType* second = arrayArgument(t, 1);
  if (isNested(first) || isNested(second)) return &KivQelTypeError;
  // The test goes one way: the indexer of the first array must accept that of the second.
  return first->getIndexerType()->isAssignableFrom(second->getIndexerType()) ? f.getDeclaredResultType()
                                                                             : &KivQelTypeError;
}

// The weights are data or expressions: an array of plain decision variables is refused.
const KivQelType* pack(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  const KivQelArrayType* load = arrayArgument(t, 0);
  const KivQelArrayType* where = arrayArgument(t, 1);
  const KivQelArrayType* weight = arrayArgument(t, 2);
  if (isNested(load) || isNested(where) || isNested(weight) || !indexedByIntegers(load)) return &KivQelTypeError;
  const KivQelType* weights = weight->getInnermostItemType();
  // Both tests are needed, because decision expressions also count as decision variables and are
  // welcome as weights.
  if (weights->isDecisionVariable() && !weights->isDecisionExpression()) return &KivQelTypeError;
  return f.getDeclaredResultType();
}

const KivQelType* table(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  const KivQelType* tuples = t.getType(0);
  if (!tuples->isSet() || !tuples->asSet()->getItemType()->isTuple()) return &KivQelTypeError;
  const KivInt columns = tuples->asSet()->getItemType()->asTuple()->getComponentCount();
  // The set itself is one argument and each component of its tuples needs another: tuples of 3
  // components require exactly 4 arguments.
  return t.getCount() == columns + 1 ? f.getDeclaredResultType() : &KivQelTypeError;
}

bool isFunctionOfData(const KivQelType* type) { return type->isStepFunction() || type->isPwlFunction(); }

const KivQelType* pwlFunction(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  return isFunctionOfData(t.getType(0)) ? f.getDeclaredResultType() : &KivQelTypeError;
}

// Both branches must be functions of one type: the same type object or the same type name.
const KivQelType* conditionalPwl(const KivQelBuiltinFunction&, const KivQelTypeList& t) {
  const KivQelType* thenType = t.getType(1);
  const KivQelType* elseType = t.getType(2);
  // Testing the then-branch is enough, since the else-branch must have the same type or type name
  // to pass below.
  if (!isFunctionOfData(thenType)) return &KivQelTypeError;
  if (thenType == elseType || thenType->getName() == elseType->getName()) return thenType;
  // strcmp needs two non-null names.
  if (thenType->getName() != nullptr && elseType->getName() != nullptr &&
      std::strcmp(thenType->getName(), elseType->getName()) == 0)
    return thenType;
  return &KivQelTypeError;
}

bool isTimeFunction(const KivQelType* type) { return type->isCumulFunction() || type->isStateFunction(); }

// No argument at a position declared "int" may be a decision type.
bool intArgumentsAreData(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  const KivQelSignature& declared = f.getSignature();
  // Guards the loop, which reads the given types by declared position. Arguments beyond the
  // declared ones, as in a variadic call, are not examined.
  checkArgumentCount(t, declared.getCount());
  // The declared type is compared by address, so just the positions written "int" are held to
  // data. With int declared, a dvar int argument fails; a position declared "dexpr int" is passed
  // over.
  for (KivInt i = 0; i < declared.getCount(); ++i)
    if (declared.getType(i) == &KivQelTypeInt && t.getType(i)->isDecisionVariable()) return false;
  return true;
}

const KivQelType* timeFunction(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  checkArgumentCount(t, 1);
  return isTimeFunction(t.getType(0)) ? f.getDeclaredResultType() : &KivQelTypeError;
}

// The first argument is tested before the int positions, so a wrong one gives the error type
// before intArgumentsAreData can throw for a short argument list.
const KivQelType* timeFunctionOverData(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  checkArgumentCount(t, 1);
  return isTimeFunction(t.getType(0)) && intArgumentsAreData(f, t) ? f.getDeclaredResultType() : &KivQelTypeError;
}

// Like timeFunctionOverData, but without any demand on the first argument beyond its declared
// "int", if it has one.
const KivQelType* overData(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  return intArgumentsAreData(f, t) ? f.getDeclaredResultType() : &KivQelTypeError;
}

// A function of three data arguments: a decision argument makes the call an error.
const KivQelType* dataOnly(const KivQelBuiltinFunction& f, const KivQelTypeList& t) {
  checkArgumentCount(t, 3);
  for (KivInt i = 0; i < 3; ++i)
    if (t.getType(i)->isDecisionVariable()) return &KivQelTypeError;
  return f.getDeclaredResultType();
}

// Indexed by KivQelResultRule.
const Rule Rules[] = {
    declared,
    binary<KivQelTypeDexprInt>,
    binary<KivQelTypeDexprFloat>,
    unary<KivQelTypeDexprInt>,
    unary<KivQelTypeDexprFloat>,
    aggregate,
    tupleCompare,
    arrayComprehension,
    conditional,
    tupleSetOperator,
    setAggregate,
    inTuple,
    setItemTuple,
    setItemNTuple,
    ordTuple,
    setItemType,
    setItemType,
    itemKeyTuple,
    element,
    appendScalars,
    appendArrayScalars,
    firstArgument,
    transitionMatrix,
    wholeArrays,
    intervalMaps,
    pwlFunction,
    conditionalPwl,
    inverse,
    lex,
    pack,
    table,
    dataOnly,
    timeFunction,
    timeFunctionOverData,
    overData,
};
// Catches a missing or extra rule, not a swapped pair: the order of Rules has to follow the
// enumeration by hand, with OverData as its last member. A rule that serves two members must stand
// in the table twice.
static_assert(sizeof(Rules) / sizeof(Rules[0]) == static_cast<int>(KivQelResultRule::OverData) + 1);

}  // namespace

// The rule stored in the row picks the function. Arguments that do not fit mostly come back as the
// address of KivQelTypeError, so the caller has to compare with it; a short argument list can
// throw instead.
const KivQelType* KivQelBuiltinFunction::getResultType(const KivQelTypeList& types) const {
  return Rules[static_cast<int>(row_->rule)](*this, types);
}
