#include "kivqel/private/madrigo_factory.h"

#include <cmath>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"

namespace {

KivExtractableI* objectOf(const KivQelValue& value) { return static_cast<KivExtractableI*>(value.getObject()); }

KivNum numberOf(const KivQelValue& value) {
  return value.getKind() == KivQelValue::Integer ? static_cast<KivNum>(value.getInt()) : value.getNum();
}

}  // namespace

KivIntExprArg KivQelMadrigoFactory::toIntExpr(const KivQelValue& value) const {
  if (value.getKind() == KivQelValue::Object) {
    auto* expression = dynamic_cast<KivIntExprI*>(objectOf(value));
    if (expression == nullptr) throw KivWrongUsage("KivQelMadrigoFactory::toIntExpr: not an integer expression");
    return KivIntExprArg(expression);
  }
  KivInt constant =
      value.getKind() == KivQelValue::Integer ? value.getInt() : static_cast<KivInt>(std::trunc(numberOf(value)));
  return KivIntExprArg(new (env_) KivIntLinTermI(env_, constant));
}

KivNumExprArg KivQelMadrigoFactory::toNumExpr(const KivQelValue& value) const {
  if (value.getKind() == KivQelValue::Object) {
    auto* expression = dynamic_cast<KivNumExprI*>(objectOf(value));
    if (expression == nullptr) throw KivWrongUsage("KivQelMadrigoFactory::toNumExpr: not a numeric expression");
    return KivNumExprArg(expression);
  }
  if (value.getKind() == KivQelValue::Integer) return KivIntExprArg(new (env_) KivIntLinTermI(env_, value.getInt()));
  return KivNumExprArg(new (env_) KivNumLinTermI(env_, numberOf(value)));
}

KivConstraint KivQelMadrigoFactory::getLiteralConstraint(const KivQelValue& value) const {
  if (value.getKind() == KivQelValue::Object) {
    if (auto* constraint = dynamic_cast<KivConstraintI*>(objectOf(value))) return KivConstraint(constraint);
  } else if (value.getKind() == KivQelValue::Integer) {
    return value.getInt() != 0 ? KivTrueConstraint(KivEnv(env_)) : KivFalseConstraint(KivEnv(env_));
  }
  throw KivWrongUsage("KivQelMadrigoFactory::getLiteralConstraint");
}

KivExtractableI* KivQelMadrigoFactory::track(KivExtractableI* object) {
  tracked_.push_back(object);
  return object;
}

KivConstraint KivQelMadrigoFactory::makeAnd(const KivConstraint& left, const KivConstraint& right) {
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
