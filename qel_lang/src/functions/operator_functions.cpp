// The calls of the operator functions: arithmetic, comparisons of numbers, strings and tuples,
// logical connectives, chained comparisons, aggregates and foralls build their modelling-layer
// object from the operands converted through the model factory.
#include "kiv/any_expr.h"
#include "kiv/arith_expr.h"
#include "kiv/array_functions.h"
#include "kiv/collected_map.h"
#include "kiv/comparison.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/numeric_functions.h"
#include "kiv/operators.h"
#include "kiv/scope_guard.h"
#include "kiv/symbol_comparison.h"
#include "kivqel/exception.h"
#include "kivqel/private/function.h"
#include "kivqel/private/function_calls.h"
#include "kivqel/private/madrigo_factory.h"
#include "kivqel/private/type.h"

namespace {

using Factory = KivQelMadrigoFactory;

KivQelValue& tracked(KivQelValue& result, KivQelMadrigoFactory& factory, KivExtractableI* object) {
  return KivQelObjectResult(result, factory.track(object));
}

// An operand of a numeric built-in is a temporary: the modelling layer's builders read an operand
// and may keep only its value (of a constant), its linear form (a comparison) or a new product (a
// multiplication by a constant), so an operand that nothing holds in the end (the constant of a
// datum, an expression of a forall's body) ends with the model; what something holds ends with its
// user.
template <class Arg>
Arg temporary(KivQelMadrigoFactory& factory, Arg operand) {
  factory.trackTemporary(operand.getImpl());
  return operand;
}

// The two operands of a numeric built-in, converted in argument order, temporaries.
template <class Arg>
struct OperandPair {
  Arg left;
  Arg right;
};
template <class Arg, Arg (KivQelMadrigoFactory::*Convert)(const KivQelValue&) const>
OperandPair<Arg> temporaryOperands(KivQelMadrigoFactory& factory, const KivQelValueList& args) {
  return {temporary(factory, (factory.*Convert)(args.get(0))), temporary(factory, (factory.*Convert)(args.get(1)))};
}

// Two integer or two numeric operands, one operation; the result is not recorded.
template <class Arg, Arg (KivQelMadrigoFactory::*Convert)(const KivQelValue&) const, Arg (*Op)(const Arg&, const Arg&)>
KivQelValue& arithmetic(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                        const KivQelValueList& args) {
  const OperandPair<Arg> operands = temporaryOperands<Arg, Convert>(factory, args);
  return KivQelObjectResult(result, Op(operands.left, operands.right).getImpl());
}

// A numeric comparison, recorded; each operand is held for one reference while it is built.
template <class Arg, Arg (KivQelMadrigoFactory::*Convert)(const KivQelValue&) const, class Make>
KivQelValue& compared(KivQelValue& result, KivQelMadrigoFactory& factory, const KivQelValueList& args,
                      const Make& make) {
  const OperandPair<Arg> operands = temporaryOperands<Arg, Convert>(factory, args);
  KivQelHeldExpression holdLeft(operands.left.getImpl());
  KivQelHeldExpression holdRight(operands.right.getImpl());
  return tracked(result, factory, make(operands.left, operands.right).getImpl());
}

template <class Arg, Arg (KivQelMadrigoFactory::*Convert)(const KivQelValue&) const,
          KivConstraint (*Op)(const Arg&, const Arg&)>
KivQelValue& comparison(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                        const KivQelValueList& args) {
  return compared<Arg, Convert>(result, factory, args, Op);
}

// The strict float comparisons as their comparison objects.
template <KivConstraint (KivQelMadrigoFactory::*Make)(const KivNumExprArg&, const KivNumExprArg&) const>
KivQelValue& strictComparison(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                              const KivQelValueList& args) {
  return compared<KivNumExprArg, &Factory::toNumExpr>(
      result, factory, args,
      [&factory](const KivNumExprArg& left, const KivNumExprArg& right) { return (factory.*Make)(left, right); });
}

KivQelValue& difference(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                        const KivQelValueList& args) {
  KivNumExprArg left = factory.toNumExpr(args.get(0));
  KivNumExprArg right = factory.toNumExpr(args.get(1));
  return KivQelObjectResult(result, factory.makeDifference(left, right).getImpl());
}

// String comparisons: the comparison object of two symbol expressions, recorded.
template <class Made>
KivQelValue& symbolComparison(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                              const KivQelValueList& args) {
  KivSymbolExprI* left = factory.toSymbolExpr(args.get(0));
  KivSymbolExprI* right = factory.toSymbolExpr(args.get(1));
  return tracked(result, factory, new (factory.getEnv()) Made(factory.getEnv(), left, right));
}

// Tuple comparisons: a side without schema takes the other side's, then the comparison, recorded.
template <class Made>
KivQelValue& tupleComparison(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                             const KivQelValueList& args) {
  KivTupleExprI* left = factory.toTupleExpr(args.get(0));
  KivTupleExprI* right = factory.toTupleExpr(args.get(1));
  if (left->getSchema() == nullptr)
    left->setSchema(right->getSchema());
  else if (right->getSchema() == nullptr)
    right->setSchema(left->getSchema());
  return tracked(result, factory, new (factory.getEnv()) Made(factory.getEnv(), left, right));
}

// The power of two floats; a data exponent is a numeric constant, so that the constant exponents 1
// and 2 give the base and its square.
KivQelValue& power(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                   const KivQelValueList& args) {
  KivNumExprArg base = temporary(factory, factory.toNumExpr(args.get(0)));
  KivQelValue exponentValue = args.get(1);
  KivNumExprArg exponent = temporary(factory, exponentValue.getKind() == KivQelValue::Integer
                                                  ? KivNumExprArg(new (factory.getEnv()) KivNumLinTermI(
                                                        factory.getEnv(), static_cast<KivNum>(exponentValue.getInt())))
                                                  : factory.toNumExpr(exponentValue));
  return KivQelObjectResult(result, KivPower(base, exponent).getImpl());
}

// A negated datum stays a datum; a negated expression is the expression times -1.
void negatedInt(KivQelValue& result, KivQelMadrigoFactory&, KivInt datum) { result.setInt(-datum); }
void negatedNum(KivQelValue& result, KivQelMadrigoFactory&, KivNum datum) { result.setNum(-datum); }
void negatedIntExpr(KivQelValue& result, KivQelMadrigoFactory& factory, const KivQelValue& operand) {
  result.setObject(factory.negate(factory.toIntExpr(operand)).getImpl());
}
void negatedNumExpr(KivQelValue& result, KivQelMadrigoFactory& factory, const KivQelValue& operand) {
  result.setObject(factory.negate(factory.toNumExpr(operand)).getImpl());
}

// Conjunction and disjunction merge into an existing one, the left operand tested first.
template <KivConstraint (KivQelMadrigoFactory::*Make)(const KivConstraint&, const KivConstraint&)>
KivQelValue& connective(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                        const KivQelValueList& args) {
  KivConstraint left = factory.getLiteralConstraint(args.get(0));
  KivConstraint right = factory.getLiteralConstraint(args.get(1));
  return KivQelObjectResult(result, (factory.*Make)(left, right).getImpl());
}

KivQelValue& implication(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                         const KivQelValueList& args) {
  KivConstraint left = factory.getLiteralConstraint(args.get(0));
  KivConstraint right = factory.getLiteralConstraint(args.get(1));
  return tracked(result, factory, new (factory.getEnv()) KivIfThenI(factory.getEnv(), left.getImpl(), right.getImpl()));
}

KivQelValue& operatorFunctionsNegation(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                                       const KivQelValueList& args) {
  KivConstraint operand = factory.getLiteralConstraint(args.get(0));
  if (operand.getImpl() == nullptr) throw KivWrongUsage("ASSERT FAILED: using empty handle KivConstrain");
  return tracked(result, factory, (!operand).getImpl());
}

// The conjunction of a constraint block, left to right; one argument is returned unchanged.
KivQelValue& block(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                   const KivQelValueList& args) {
  result = args.get(0);
  for (KivInt i = 1; i < args.getCount(); ++i) {
    KivConstraint both =
        factory.makeAnd(factory.getLiteralConstraint(result), factory.getLiteralConstraint(args.get(i)));
    KivQelObjectResult(result, both.getImpl());
  }
  return result;
}

// "minl" and "maxl": every argument converted into one expression array.
template <class Array, class Arg, Arg (KivQelMadrigoFactory::*Convert)(const KivQelValue&) const,
          Arg (*Op)(const Array&)>
KivQelValue& extremum(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                      const KivQelValueList& args) {
  // The operation copies the array, which ends here.
  Array expressions(KivEnv(factory.getEnv()), args.getCount());
  KivAtScopeExit end([&expressions] { expressions.end(); });
  for (KivInt i = 0; i < args.getCount(); ++i) expressions[i] = (factory.*Convert)(args.get(i));
  return KivQelObjectResult(result, Op(expressions).getImpl());
}

// a op1 b op2 c through the factory's range builder; the three operands are temporaries, as those
// of a comparison.
template <KivQelRangeChain C, bool Integers>
KivQelValue& rangeConstraint(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                             const KivQelValueList& args) {
  auto convert = [&factory](const KivQelValue& v) {
    return temporary(factory, Integers ? KivNumExprArg(factory.toIntExpr(v)) : factory.toNumExpr(v));
  };
  KivNumExprArg a = convert(args.get(0));
  KivNumExprArg b = convert(args.get(1));
  KivNumExprArg c = convert(args.get(2));
  return KivQelObjectResult(result, factory.makeRange(C, Integers, a, b, c).getImpl());
}

// The body of an aggregate: a number or an object as a float expression, otherwise an integer one.
KivNumExprArg aggregateBody(KivQelMadrigoFactory& factory, const KivQelValue& body) {
  bool numeric = body.getKind() == KivQelValue::Number || body.getKind() == KivQelValue::Object;
  return numeric ? factory.toNumExpr(body) : KivNumExprArg(factory.toIntExpr(body));
}

// Sum, product, minimum and maximum: codes 0 to 3 over the generator; not recorded.
template <bool Integers, std::int32_t Code>
KivQelValue& aggregate(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                       const KivQelValueList& args) {
  KivNumExprArg body = aggregateBody(factory, args.get(1));
  KivExtractableI* made =
      Integers ? static_cast<KivExtractableI*>(factory.makeIntAggregate(Code, args.get(0), body).getImpl())
               : factory.makeNumAggregate(Code, args.get(0), body).getImpl();
  return KivQelObjectResult(result, made);
}

// "and" and "or" over generators: codes 5 and 4, recorded.
template <std::int32_t Code>
KivQelValue& logicalAggregate(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                              const KivQelValueList& args) {
  KivConstraint body = factory.getLiteralConstraint(args.get(1));
  return KivQelObjectResult(result, factory.makeAggregateConstraint(Code, args.get(0), body).getImpl());
}

// A forall over the generator, recorded; a number body is an internal error.
KivQelValue& forall(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                    const KivQelValueList& args) {
  KivQelValue bodyValue = args.get(1);
  if (bodyValue.getKind() == KivQelValue::Number) {
    KivQelInternal error(KivQelKeyId::INTERNAL_001_INTERNAL_ERROR);
    error.addStringArgument("forall with KivNum");
    throw error;
  }
  KivConstraint body = factory.getLiteralConstraint(bodyValue);
  return KivQelObjectResult(result, factory.makeForAll(args.get(0), body).getImpl());
}

// "all": the array comprehension of the body over the generator, keyed from the lower bound of the
// index set (argument 1); the body's type gives the element kind: 3 decision integers, 2 decision
// floats, 1 integers, 0 floats (a body without type: its value decides). Recorded.
KivQelValue& arrayComprehension(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                                const KivQelValueList& args) {
  const KivQelValue body = args.get(2);
  const KivQelType* type = body.getType();
  bool decision = false;
  bool integer = false;
  if (type != nullptr) {
    decision = type->isDecisionVariable();
    integer = type->isInt();
  } else if (body.getKind() == KivQelValue::Object) {
    decision = true;
    integer = dynamic_cast<KivIntExprI*>(KivQelMadrigoFactory::objectOf(body)) != nullptr;
  } else {
    integer = body.getKind() == KivQelValue::Integer;
  }
  if (decision && integer)
    return KivQelObjectResult(result, factory.makeIntCollectedMap(args.get(0), args.get(1), factory.toIntExpr(body)));
  if (decision)
    return KivQelObjectResult(result, factory.makeNumCollectedMap(args.get(0), args.get(1), factory.toNumExpr(body)));
  KivNumExprArg value = integer ? KivNumExprArg(factory.toIntExpr(body)) : factory.toNumExpr(body);
  return KivQelObjectResult(result, factory.makeArrayComprehension(args.get(0), args.get(1), value, integer ? 1 : 0));
}

// "all" over other modelling objects (intervals): their collected map, recorded.
KivQelValue& objectArrayComprehension(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                                      const KivQelValueList& args) {
  auto* body = dynamic_cast<KivExtractableI*>(KivQelMadrigoFactory::objectOf(args.get(2)));
  return KivQelObjectResult(result, factory.makeExtractableCollectedMap(args.get(0), args.get(1), body));
}

KivIntExprArg plusInt(const KivIntExprArg& a, const KivIntExprArg& b) { return a + b; }
KivIntExprArg minusInt(const KivIntExprArg& a, const KivIntExprArg& b) { return a - b; }
KivIntExprArg multInt(const KivIntExprArg& a, const KivIntExprArg& b) { return a * b; }
KivIntExprArg modInt(const KivIntExprArg& a, const KivIntExprArg& b) { return a % b; }
KivNumExprArg plusNum(const KivNumExprArg& a, const KivNumExprArg& b) { return a + b; }
KivNumExprArg minusNum(const KivNumExprArg& a, const KivNumExprArg& b) { return a - b; }
KivNumExprArg multNum(const KivNumExprArg& a, const KivNumExprArg& b) { return a * b; }
KivNumExprArg divNum(const KivNumExprArg& a, const KivNumExprArg& b) { return a / b; }
KivConstraint eqNum(const KivNumExprArg& a, const KivNumExprArg& b) { return a == b; }
KivConstraint leNum(const KivNumExprArg& a, const KivNumExprArg& b) { return a <= b; }
KivConstraint geNum(const KivNumExprArg& a, const KivNumExprArg& b) { return a >= b; }
KivConstraint ltInt(const KivIntExprArg& a, const KivIntExprArg& b) { return a < b; }
KivConstraint gtInt(const KivIntExprArg& a, const KivIntExprArg& b) { return a > b; }
KivIntExprArg divInt(const KivIntExprArg& a, const KivIntExprArg& b) { return KivDiv(a, b); }
KivIntExprArg maxInts(const KivIntExprArray& e) { return KivMax(e); }
KivIntExprArg minInts(const KivIntExprArray& e) { return KivMin(e); }
KivNumExprArg maxNums(const KivNumExprArray& e) { return KivMax(e); }
KivNumExprArg minNums(const KivNumExprArray& e) { return KivMin(e); }

using Chain = KivQelRangeChain;

}  // namespace

namespace B = KivQelBuiltins;

KIV_QEL_BUILTIN_CALL(B::PlusInt, arithmetic<KivIntExprArg, &Factory::toIntExpr, plusInt>);
KIV_QEL_BUILTIN_CALL(B::MinusInt, arithmetic<KivIntExprArg, &Factory::toIntExpr, minusInt>);
KIV_QEL_BUILTIN_CALL(B::MultInt, arithmetic<KivIntExprArg, &Factory::toIntExpr, multInt>);
KIV_QEL_BUILTIN_CALL(B::DivInt, arithmetic<KivIntExprArg, &Factory::toIntExpr, divInt>);
KIV_QEL_BUILTIN_CALL(B::ModInt, arithmetic<KivIntExprArg, &Factory::toIntExpr, modInt>);
KIV_QEL_BUILTIN_CALL(B::PlusNum, arithmetic<KivNumExprArg, &Factory::toNumExpr, plusNum>);
KIV_QEL_BUILTIN_CALL(B::MinusNum, arithmetic<KivNumExprArg, &Factory::toNumExpr, minusNum>);
KIV_QEL_BUILTIN_CALL(B::MultNum, arithmetic<KivNumExprArg, &Factory::toNumExpr, multNum>);
KIV_QEL_BUILTIN_CALL(B::DivNum, arithmetic<KivNumExprArg, &Factory::toNumExpr, divNum>);
KIV_QEL_BUILTIN_CALL(B::PowNum, power);
KIV_QEL_BUILTIN_CALL(B::NegInt, KivQelUnaryNumericCall<KivInt, negatedInt, negatedIntExpr>);
KIV_QEL_BUILTIN_CALL(B::NegNum, KivQelUnaryNumericCall<KivNum, negatedNum, negatedNumExpr>);
KIV_QEL_BUILTIN_CALL(B::EqInt, comparison<KivNumExprArg, &Factory::toNumExpr, eqNum>);
KIV_QEL_BUILTIN_CALL(B::EqNum, comparison<KivNumExprArg, &Factory::toNumExpr, eqNum>);
KIV_QEL_BUILTIN_CALL(B::LtInt, comparison<KivIntExprArg, &Factory::toIntExpr, ltInt>);
KIV_QEL_BUILTIN_CALL(B::GtInt, comparison<KivIntExprArg, &Factory::toIntExpr, gtInt>);
KIV_QEL_BUILTIN_CALL(B::LeNum, comparison<KivNumExprArg, &Factory::toNumExpr, leNum>);
KIV_QEL_BUILTIN_CALL(B::GeNum, comparison<KivNumExprArg, &Factory::toNumExpr, geNum>);
KIV_QEL_BUILTIN_CALL(B::LtNum, strictComparison<&Factory::makeNumLess>);
KIV_QEL_BUILTIN_CALL(B::GtNum, strictComparison<&Factory::makeNumGreater>);
KIV_QEL_BUILTIN_CALL(B::NeNum, difference);
KIV_QEL_BUILTIN_CALL(B::EqSymbol, symbolComparison<KivAnyEqI>);
KIV_QEL_BUILTIN_CALL(B::NeSymbol, symbolComparison<KivAnyNeqI>);
KIV_QEL_BUILTIN_CALL(B::LtSymbol, symbolComparison<KivSymbolLTI>);
KIV_QEL_BUILTIN_CALL(B::GtSymbol, symbolComparison<KivSymbolGTI>);
KIV_QEL_BUILTIN_CALL(B::LeSymbol, symbolComparison<KivSymbolLeI>);
KIV_QEL_BUILTIN_CALL(B::GeSymbol, symbolComparison<KivSymbolGeI>);
KIV_QEL_BUILTIN_CALL(B::EqTuple, tupleComparison<KivAnyEqI>);
KIV_QEL_BUILTIN_CALL(B::NeTuple, tupleComparison<KivAnyNeqI>);
KIV_QEL_BUILTIN_CALL(B::AndCt, connective<&Factory::makeAnd>);
KIV_QEL_BUILTIN_CALL(B::OrCt, connective<&Factory::makeOr>);
KIV_QEL_BUILTIN_CALL(B::ImplyCt, implication);
KIV_QEL_BUILTIN_CALL(B::NotCt, operatorFunctionsNegation);
KIV_QEL_BUILTIN_CALL(B::BooleanBlock, block);
KIV_QEL_BUILTIN_CALL(B::SumInt, aggregate<true, 0>);
KIV_QEL_BUILTIN_CALL(B::ProdInt, aggregate<true, 1>);
KIV_QEL_BUILTIN_CALL(B::MinInt, aggregate<true, 2>);
KIV_QEL_BUILTIN_CALL(B::MaxInt, aggregate<true, 3>);
KIV_QEL_BUILTIN_CALL(B::SumNum, aggregate<false, 0>);
KIV_QEL_BUILTIN_CALL(B::ProdNum, aggregate<false, 1>);
KIV_QEL_BUILTIN_CALL(B::MinNum, aggregate<false, 2>);
KIV_QEL_BUILTIN_CALL(B::MaxNum, aggregate<false, 3>);
KIV_QEL_BUILTIN_CALL(B::AggOrCt, logicalAggregate<4>);
KIV_QEL_BUILTIN_CALL(B::AggAndCt, logicalAggregate<5>);
KIV_QEL_BUILTIN_CALL(B::ForAll, forall);
KIV_QEL_BUILTIN_CALL(B::All, arrayComprehension);
KIV_QEL_BUILTIN_CALL(B::AllInterval, objectArrayComprehension);
KIV_QEL_BUILTIN_CALL(B::MaxlInt, extremum<KivIntExprArray, KivIntExprArg, &Factory::toIntExpr, maxInts>);
KIV_QEL_BUILTIN_CALL(B::MinlInt, extremum<KivIntExprArray, KivIntExprArg, &Factory::toIntExpr, minInts>);
KIV_QEL_BUILTIN_CALL(B::MaxlNum, extremum<KivNumExprArray, KivNumExprArg, &Factory::toNumExpr, maxNums>);
KIV_QEL_BUILTIN_CALL(B::MinlNum, extremum<KivNumExprArray, KivNumExprArg, &Factory::toNumExpr, minNums>);
KIV_QEL_BUILTIN_CALL(B::RangeCtLELEInt, rangeConstraint<Chain::LeLe, true>);
KIV_QEL_BUILTIN_CALL(B::RangeCtLELENum, rangeConstraint<Chain::LeLe, false>);
KIV_QEL_BUILTIN_CALL(B::RangeCtLTLEInt, rangeConstraint<Chain::LtLe, true>);
KIV_QEL_BUILTIN_CALL(B::RangeCtLTLENum, rangeConstraint<Chain::LtLe, false>);
KIV_QEL_BUILTIN_CALL(B::RangeCtLELTInt, rangeConstraint<Chain::LeLt, true>);
KIV_QEL_BUILTIN_CALL(B::RangeCtLELTNum, rangeConstraint<Chain::LeLt, false>);
KIV_QEL_BUILTIN_CALL(B::RangeCtLTLTInt, rangeConstraint<Chain::LtLt, true>);
KIV_QEL_BUILTIN_CALL(B::RangeCtLTLTNum, rangeConstraint<Chain::LtLt, false>);
KIV_QEL_BUILTIN_CALL(B::RangeCtGEGEInt, rangeConstraint<Chain::GeGe, true>);
KIV_QEL_BUILTIN_CALL(B::RangeCtGEGENum, rangeConstraint<Chain::GeGe, false>);
KIV_QEL_BUILTIN_CALL(B::RangeCtGTGEInt, rangeConstraint<Chain::GtGe, true>);
KIV_QEL_BUILTIN_CALL(B::RangeCtGTGENum, rangeConstraint<Chain::GtGe, false>);
KIV_QEL_BUILTIN_CALL(B::RangeCtGEGTInt, rangeConstraint<Chain::GeGt, true>);
KIV_QEL_BUILTIN_CALL(B::RangeCtGEGTNum, rangeConstraint<Chain::GeGt, false>);
KIV_QEL_BUILTIN_CALL(B::RangeCtGTGTInt, rangeConstraint<Chain::GtGt, true>);
KIV_QEL_BUILTIN_CALL(B::RangeCtGTGTNum, rangeConstraint<Chain::GtGt, false>);
