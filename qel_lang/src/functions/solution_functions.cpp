// The calls of the solution getters "dual", "slack" and "reducedCost", which build expressions
// whose value is read from a solution, of the static lexicographic objective "staticLex" over one
// to four criteria, a list of them or an array, and of the application and the conditional choice
// of piecewise-linear and step functions.
#include "kiv/adv_multi_criterion.h"
#include "kiv/collected_map.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/objective.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/solution_value_expr.h"
#include "kivqel/private/function_calls.h"
#include "kivqel/private/madrigo_factory.h"

namespace {

using Factory = KivQelMadrigoFactory;
using Args = KivQelValueList;

// The argument as an expression of class Operand; another object counts as empty.
template <class Operand>
Operand* operandOf(const KivQelValue& value) {
  auto* operand = dynamic_cast<Operand*>(Factory::objectOf(value));
  if (operand == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivExtractable through 0 handle");
  return operand;
}

// dual and slack of a constraint (every constraint is an integer expression), the reduced cost of
// a variable; not recorded.
template <class Getter, class Operand>
KivQelValue& solutionGetter(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  Operand* operand = operandOf<Operand>(args.get(0));
  KivEnvI* env = factory.getEnv();
  return KivQelObjectResult(result, new (env) Getter(env, operand));
}

// staticLex over the arguments in order, each a numeric expression; criteria kind 0.
KivQelValue& staticLex(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivNumExprArray criteria(KivEnv(factory.getEnv()), 0);
  for (KivInt i = 0; i < args.getCount(); ++i) criteria.add(factory.toNumExpr(args.get(i)));
  return KivQelObjectResult(result, KivMultiCriterionExpr(KivEnv(factory.getEnv()), criteria, 0).getImpl());
}

// staticLex over an array of decision expressions: the criteria are read from the array's collected
// map when the objective is used; not recorded.
KivQelValue& staticLexOfArray(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivNumCollectedMapI* criteria = factory.expectNumCollectedMap(args.get(0));
  KivEnvI* env = factory.getEnv();
  return KivQelObjectResult(result,
                            new (env) KivAdvMultiCriterionExprI(env, criteria, KivMultiCriterionExprI::StaticLex));
}

// A piecewise-linear or step function applied to a numeric expression; not recorded.
KivQelValue& invokePwlFunction(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  auto* function = operandOf<KivAdvPiecewiseFunctionExprI>(args.get(0));
  KivNumExprArg x = factory.toNumExpr(args.get(1));
  KivEnvI* env = factory.getEnv();
  return KivQelObjectResult(result, new (env) KivAdvExprPiecewiseLinearI(env, x.getImpl(), function));
}

// condition ? f : g over two functions of one kind; not recorded.
KivQelValue& conditionalPwlFunction(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory,
                                    const Args& args) {
  KivConstraint condition = factory.getLiteralConstraint(args.get(0));
  auto* thenFunction = operandOf<KivAdvPiecewiseFunctionExprI>(args.get(1));
  auto* elseFunction = operandOf<KivAdvPiecewiseFunctionExprI>(args.get(2));
  KivEnvI* env = factory.getEnv();
  return KivQelObjectResult(
      result, new (env) KivConditionalPiecewiseFunctionExprI(env, condition.getImpl(), thenFunction, elseFunction));
}

}  // namespace

namespace B = KivQelBuiltins;

KIV_QEL_BUILTIN_CALL(B::Dual, solutionGetter<KivDualExprI, KivIntExprI>);
KIV_QEL_BUILTIN_CALL(B::Slack, solutionGetter<KivSlackExprI, KivIntExprI>);
KIV_QEL_BUILTIN_CALL(B::ReducedCost, solutionGetter<KivReducedCostExprI, KivNumExprI>);
KIV_QEL_BUILTIN_CALL(B::StaticLex1MC, staticLex);
KIV_QEL_BUILTIN_CALL(B::StaticLex2MC, staticLex);
KIV_QEL_BUILTIN_CALL(B::StaticLex3MC, staticLex);
KIV_QEL_BUILTIN_CALL(B::StaticLex4MC, staticLex);
KIV_QEL_BUILTIN_CALL(B::StaticLexNumListMC, staticLex);
KIV_QEL_BUILTIN_CALL(B::StaticLexAllMC, staticLexOfArray);
KIV_QEL_BUILTIN_CALL(B::InvokePwlFunction, invokePwlFunction);
KIV_QEL_BUILTIN_CALL(B::ConditionalPwlFunction, conditionalPwlFunction);
