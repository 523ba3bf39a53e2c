// The calls of the operator functions: arithmetic, comparisons and logical connectives build their
// modelling-layer object from the converted operands.
#include <cstring>

#include "kiv/aggregate.h"
#include "kiv/array_functions.h"
#include "kiv/comparison.h"
#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "kiv/generator.h"
#include "kiv/logical_constraints.h"
#include "kiv/numeric_functions.h"
#include "kiv/operators.h"
#include "kiv/range_constraint.h"
#include "kiv/range_with_expr_bounds.h"
#include "kiv/sos.h"
#include "kivqel/private/function.h"
#include "kivqel/private/madrigo_factory.h"

namespace {

KivQelValue& objectResult(KivQelValue& result, KivExtractableI* object) {
  result = KivQelValue();
  result.setObject(object);
  return result;
}

KivQelValue& tracked(KivQelValue& result, KivQelMadrigoFactory& factory, KivExtractableI* object) {
  return objectResult(result, factory.track(object));
}

// Two integer or two numeric operands, one operation; the result is not recorded.
template <KivIntExprArg (*Op)(const KivIntExprArg&, const KivIntExprArg&)>
KivQelValue& intArithmetic(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                           const KivQelValueList& args) {
  return objectResult(result, Op(factory.toIntExpr(args.get(0)), factory.toIntExpr(args.get(1))).getImpl());
}

template <KivNumExprArg (*Op)(const KivNumExprArg&, const KivNumExprArg&)>
KivQelValue& numArithmetic(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                           const KivQelValueList& args) {
  return objectResult(result, Op(factory.toNumExpr(args.get(0)), factory.toNumExpr(args.get(1))).getImpl());
}

// Comparisons are recorded.
template <class Arg, Arg (KivQelMadrigoFactory::*Convert)(const KivQelValue&) const,
          KivConstraint (*Op)(const Arg&, const Arg&)>
KivQelValue& comparison(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                        const KivQelValueList& args) {
  Arg left = (factory.*Convert)(args.get(0));
  Arg right = (factory.*Convert)(args.get(1));
  return tracked(result, factory, Op(left, right).getImpl());
}

using Factory = KivQelMadrigoFactory;

// A new object of class Made over the two converted operands, recorded.
template <class Arg, Arg (KivQelMadrigoFactory::*Convert)(const KivQelValue&) const, class Made>
KivQelValue& made(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                  const KivQelValueList& args) {
  Arg left = (factory.*Convert)(args.get(0));
  Arg right = (factory.*Convert)(args.get(1));
  return tracked(result, factory, new (factory.getEnv()) Made(factory.getEnv(), left.getImpl(), right.getImpl()));
}

// A negated datum stays a datum; a negated expression is the expression times -1.
KivQelValue& negateInt(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                       const KivQelValueList& args) {
  KivQelValue operand = args.get(0);
  if (operand.getKind() == KivQelValue::Object)
    return objectResult(result, (factory.toIntExpr(operand) * KivInt{-1}).getImpl());
  KivInt value = operand.getKind() == KivQelValue::Integer ? operand.getInt() : static_cast<KivInt>(operand.getNum());
  result = KivQelValue();
  result.setInt(-value);
  return result;
}

KivQelValue& negateNum(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                       const KivQelValueList& args) {
  KivQelValue operand = args.get(0);
  if (operand.getKind() == KivQelValue::Object)
    return objectResult(result, (factory.toNumExpr(operand) * KivNum{-1.0}).getImpl());
  KivNum value = operand.getKind() == KivQelValue::Integer ? static_cast<KivNum>(operand.getInt()) : operand.getNum();
  result = KivQelValue();
  result.setNum(-value);
  return result;
}

KivQelValue& conjunction(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                         const KivQelValueList& args) {
  KivConstraint both =
      factory.makeAnd(factory.getLiteralConstraint(args.get(0)), factory.getLiteralConstraint(args.get(1)));
  return objectResult(result, both.getImpl());
}

// A disjunction merges into an existing one, the left operand tested first.
KivQelValue& disjunction(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                         const KivQelValueList& args) {
  KivConstraint left = factory.getLiteralConstraint(args.get(0));
  KivConstraint right = factory.getLiteralConstraint(args.get(1));
  if (auto* either = dynamic_cast<KivOrI*>(left.getImpl())) {
    either->add(right.getImpl());
    return objectResult(result, either);
  }
  if (auto* either = dynamic_cast<KivOrI*>(right.getImpl())) {
    either->add(left.getImpl());
    return objectResult(result, either);
  }
  return tracked(result, factory, (left || right).getImpl());
}

KivQelValue& negation(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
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
    objectResult(result, both.getImpl());
  }
  return result;
}

// "minl" and "maxl": every argument converted into one expression array.
template <class Array, class Arg, Arg (KivQelMadrigoFactory::*Convert)(const KivQelValue&) const,
          Arg (*Op)(const Array&)>
KivQelValue& extremum(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                      const KivQelValueList& args) {
  Array expressions(KivEnv(factory.getEnv()), args.getCount());
  for (KivInt i = 0; i < args.getCount(); ++i) expressions[i] = (factory.*Convert)(args.get(i));
  return objectResult(result, Op(expressions).getImpl());
}

// The kinds of range constraint a <op1> b <op2> c.
enum class Chain { LeLe, LtLe, LeLt, LtLt, GeGe, GtGe, GeGt, GtGt };

// One comparison of a chain: a strict integer comparison through the integer operator, a strict
// float comparison as its comparison object.
KivConstraint compare(const KivNumExprArg& a, const KivNumExprArg& b, bool strict, bool ascending, bool integers) {
  if (!strict) return ascending ? a <= b : a >= b;
  if (integers) {
    KivIntExprArg x(static_cast<KivIntExprI*>(a.getImpl()));
    KivIntExprArg y(static_cast<KivIntExprI*>(b.getImpl()));
    return ascending ? x < y : x > y;
  }
  KivEnvI* env = a.getImpl()->getEnv();
  if (ascending) return KivConstraint(new (env) KivNumLTI(env, a.getImpl(), b.getImpl()));
  return KivConstraint(new (env) KivNumGTI(env, a.getImpl(), b.getImpl()));
}

template <Chain C, bool Integers>
KivQelValue& rangeConstraint(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                             const KivQelValueList& args) {
  KivEnvI* env = factory.getEnv();
  KivQelValue av = args.get(0);
  KivQelValue cv = args.get(2);
  KivNumExprArg a = Integers ? KivNumExprArg(factory.toIntExpr(av)) : factory.toNumExpr(av);
  KivNumExprArg c = Integers ? KivNumExprArg(factory.toIntExpr(cv)) : factory.toNumExpr(cv);
  // The middle operand takes part in two comparisons: a reference is held meanwhile.
  KivNumExpr b(Integers ? KivNumExprArg(factory.toIntExpr(args.get(1))) : factory.toNumExpr(args.get(1)));
  if (C == Chain::LeLe) {
    bool constants = av.getKind() != KivQelValue::Object && cv.getKind() != KivQelValue::Object;
    if (constants) {
      KivNum lower = av.getKind() == KivQelValue::Integer ? static_cast<KivNum>(av.getInt()) : av.getNum();
      KivNum upper = cv.getKind() == KivQelValue::Integer ? static_cast<KivNum>(cv.getInt()) : cv.getNum();
      return tracked(result, factory, new (env) KivRangeI(env, lower, b.getImpl(), upper));
    }
    return tracked(result, factory, new (env) KivRangeWithExprBoundsI(env, a.getImpl(), b.getImpl(), c.getImpl()));
  }
  if (C == Chain::GeGe)
    return tracked(result, factory, new (env) KivRangeWithExprBoundsI(env, c.getImpl(), b.getImpl(), a.getImpl()));
  bool ascending = C == Chain::LtLe || C == Chain::LeLt || C == Chain::LtLt;
  bool firstStrict = C == Chain::LtLe || C == Chain::LtLt || C == Chain::GtGe || C == Chain::GtGt;
  bool secondStrict = C == Chain::LeLt || C == Chain::LtLt || C == Chain::GeGt || C == Chain::GtGt;
  KivConstraint first = compare(a, b, firstStrict, ascending, Integers);
  factory.track(first.getImpl());
  KivConstraint second = compare(b, c, secondStrict, ascending, Integers);
  factory.track(second.getImpl());
  return objectResult(result, factory.makeAnd(first, second).getImpl());
}

// The comprehension over the generator that the loader hands an aggregate as argument 0.
KivComprehensionI* comprehensionOf(KivQelMadrigoFactory& factory, const KivQelValue& generatorValue) {
  auto* generator = generatorValue.getKind() == KivQelValue::Object
                        ? dynamic_cast<KivGeneratorI*>(static_cast<KivExtractableI*>(generatorValue.getObject()))
                        : nullptr;
  if (generator == nullptr) throw KivWrongUsage("aggregate without generator");
  KivEnvI* env = factory.getEnv();
  auto** block = static_cast<KivGeneratorI**>(env->alloc(sizeof(KivGeneratorI*)));
  block[0] = generator;
  return new (env) KivComprehensionI(env, 1, block);
}

// Sum, product, minimum and maximum: codes 0 to 3; the body as a float expression when it is a
// number or an object, as an integer expression otherwise. The expression is not recorded.
template <class Aggregate, std::int32_t Code>
KivQelValue& aggregate(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                       const KivQelValueList& args) {
  KivQelValue bodyValue = args.get(1);
  bool numeric = bodyValue.getKind() == KivQelValue::Number || bodyValue.getKind() == KivQelValue::Object;
  KivNumExprArg body = numeric ? factory.toNumExpr(bodyValue) : KivNumExprArg(factory.toIntExpr(bodyValue));
  KivComprehensionI* comprehension = comprehensionOf(factory, args.get(0));
  return objectResult(result, new (factory.getEnv()) Aggregate(factory.getEnv(), comprehension, Code, body.getImpl()));
}

// "and" and "or" over generators: codes 5 and 4, recorded.
template <std::int32_t Code>
KivQelValue& logicalAggregate(const KivQelBuiltinFunction&, KivQelValue& result, KivQelMadrigoFactory& factory,
                              const KivQelValueList& args) {
  KivConstraint body = factory.getLiteralConstraint(args.get(1));
  KivComprehensionI* comprehension = comprehensionOf(factory, args.get(0));
  return tracked(result, factory,
                 new (factory.getEnv()) KivAggregateConstraintI(factory.getEnv(), comprehension, body.getImpl(), Code));
}

struct CallEntry {
  const char* className;
  KivQelCall call;
};

KivIntExprArg plusInt(const KivIntExprArg& a, const KivIntExprArg& b) { return a + b; }
KivIntExprArg minusInt(const KivIntExprArg& a, const KivIntExprArg& b) { return a - b; }
KivIntExprArg multInt(const KivIntExprArg& a, const KivIntExprArg& b) { return a * b; }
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

const CallEntry Calls[] = {
    {"PlusInt", intArithmetic<plusInt>},
    {"MinusInt", intArithmetic<minusInt>},
    {"MultInt", intArithmetic<multInt>},
    {"PlusNum", numArithmetic<plusNum>},
    {"MinusNum", numArithmetic<minusNum>},
    {"MultNum", numArithmetic<multNum>},
    {"DivNum", numArithmetic<divNum>},
    {"NegInt", negateInt},
    {"NegNum", negateNum},
    {"EqInt", comparison<KivNumExprArg, &Factory::toNumExpr, eqNum>},
    {"EqNum", comparison<KivNumExprArg, &Factory::toNumExpr, eqNum>},
    {"LtInt", comparison<KivIntExprArg, &Factory::toIntExpr, ltInt>},
    {"GtInt", comparison<KivIntExprArg, &Factory::toIntExpr, gtInt>},
    {"LeNum", comparison<KivNumExprArg, &Factory::toNumExpr, leNum>},
    {"GeNum", comparison<KivNumExprArg, &Factory::toNumExpr, geNum>},
    {"LtNum", made<KivNumExprArg, &Factory::toNumExpr, KivNumLTI>},
    {"GtNum", made<KivNumExprArg, &Factory::toNumExpr, KivNumGTI>},
    {"NeNum", made<KivNumExprArg, &Factory::toNumExpr, KivDiffI>},
    {"AndCt", conjunction},
    {"OrCt", disjunction},
    {"ImplyCt", made<KivConstraint, &Factory::getLiteralConstraint, KivIfThenI>},
    {"NotCt", negation},
    {"BooleanBlock", block},
    {"DivInt", intArithmetic<divInt>},
    {"SumInt", aggregate<KivIntAggregateExprI, 0>},
    {"ProdInt", aggregate<KivIntAggregateExprI, 1>},
    {"MinInt", aggregate<KivIntAggregateExprI, 2>},
    {"MaxInt", aggregate<KivIntAggregateExprI, 3>},
    {"SumNum", aggregate<KivNumAggregateExprI, 0>},
    {"ProdNum", aggregate<KivNumAggregateExprI, 1>},
    {"MinNum", aggregate<KivNumAggregateExprI, 2>},
    {"MaxNum", aggregate<KivNumAggregateExprI, 3>},
    {"AggOrCt", logicalAggregate<4>},
    {"AggAndCt", logicalAggregate<5>},
    {"MaxlInt", extremum<KivIntExprArray, KivIntExprArg, &Factory::toIntExpr, maxInts>},
    {"MinlInt", extremum<KivIntExprArray, KivIntExprArg, &Factory::toIntExpr, minInts>},
    {"MaxlNum", extremum<KivNumExprArray, KivNumExprArg, &Factory::toNumExpr, maxNums>},
    {"MinlNum", extremum<KivNumExprArray, KivNumExprArg, &Factory::toNumExpr, minNums>},
    {"RangeCtLELEInt", rangeConstraint<Chain::LeLe, true>},
    {"RangeCtLELENum", rangeConstraint<Chain::LeLe, false>},
    {"RangeCtLTLEInt", rangeConstraint<Chain::LtLe, true>},
    {"RangeCtLTLENum", rangeConstraint<Chain::LtLe, false>},
    {"RangeCtLELTInt", rangeConstraint<Chain::LeLt, true>},
    {"RangeCtLELTNum", rangeConstraint<Chain::LeLt, false>},
    {"RangeCtLTLTInt", rangeConstraint<Chain::LtLt, true>},
    {"RangeCtLTLTNum", rangeConstraint<Chain::LtLt, false>},
    {"RangeCtGEGEInt", rangeConstraint<Chain::GeGe, true>},
    {"RangeCtGEGENum", rangeConstraint<Chain::GeGe, false>},
    {"RangeCtGTGEInt", rangeConstraint<Chain::GtGe, true>},
    {"RangeCtGTGENum", rangeConstraint<Chain::GtGe, false>},
    {"RangeCtGEGTInt", rangeConstraint<Chain::GeGt, true>},
    {"RangeCtGEGTNum", rangeConstraint<Chain::GeGt, false>},
    {"RangeCtGTGTInt", rangeConstraint<Chain::GtGt, true>},
    {"RangeCtGTGTNum", rangeConstraint<Chain::GtGt, false>},
};

}  // namespace

KivQelCall KivQelFindCall(const char* className) {
  for (const CallEntry& entry : Calls)
    if (std::strcmp(entry.className, className) == 0) return entry.call;
  return nullptr;
}
