// The calls of the operator functions: arithmetic, comparisons and logical connectives build their
// modelling-layer object from the converted operands.
#include <cstring>

#include "kiv/comparison.h"
#include "kiv/env.h"
#include "kiv/logical_constraints.h"
#include "kiv/operators.h"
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
KivConstraint ltNum(const KivNumExprArg& a, const KivNumExprArg& b) { return a < b; }
KivConstraint gtNum(const KivNumExprArg& a, const KivNumExprArg& b) { return b < a; }
KivConstraint ltInt(const KivIntExprArg& a, const KivIntExprArg& b) { return a < b; }
KivConstraint gtInt(const KivIntExprArg& a, const KivIntExprArg& b) { return a > b; }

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
    {"LtNum", comparison<KivNumExprArg, &Factory::toNumExpr, ltNum>},
    {"GtNum", comparison<KivNumExprArg, &Factory::toNumExpr, gtNum>},
    {"NeNum", made<KivNumExprArg, &Factory::toNumExpr, KivDiffI>},
    {"AndCt", conjunction},
    {"OrCt", disjunction},
    {"ImplyCt", made<KivConstraint, &Factory::getLiteralConstraint, KivIfThenI>},
    {"NotCt", negation},
    {"BooleanBlock", block},
};

}  // namespace

KivQelCall KivQelFindCall(const char* className) {
  for (const CallEntry& entry : Calls)
    if (std::strcmp(entry.className, className) == 0) return entry.call;
  return nullptr;
}
