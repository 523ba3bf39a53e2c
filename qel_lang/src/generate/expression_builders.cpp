// The model factory's builders of decision expressions.
#include "kiv/env.h"
#include "kiv/map_item_expr.h"
#include "kivqel/private/madrigo_factory.h"

namespace {

template <class DExpr, class Expression>
DExpr* makeDExpr(KivEnvI* env, Expression* expression, const char* name) {
  auto* made = new (env) DExpr(env, expression, name);
  made->incrementReferenceCount();
  return made;
}

}  // namespace

KivIntDExprI* KivQelMadrigoFactory::makeIntDExpr(KivIntExprI* expression, const char* name) {
  auto* made = makeDExpr<KivIntDExprI>(env_, expression, name);
  track(made);
  return made;
}

KivNumDExprI* KivQelMadrigoFactory::makeNumDExpr(KivNumExprI* expression, const char* name) {
  auto* made = makeDExpr<KivNumDExprI>(env_, expression, name);
  track(made);
  return made;
}
