// The neutral-element pass and the Boolean minimum and maximum pass.
#include <limits>

#include "pass_support.h"
#include "zovp/presolve/passes.h"

using namespace zov_presolve;

void ZovLaNeutralElementTransformer::visit(ZovLaObject* o) {
  constexpr double Infinity = std::numeric_limits<double>::infinity();
  int op = o->getOpCode();
  // For ZovLaOp_ScalProd emptiness is judged on argument 1, for the other operations on argument
  // 0. The count test further down must precede getArgument.
  std::int64_t arrayPosition = op == ZovLaOp_ScalProd ? 1 : 0;
  if (op != ZovLaOp_Min && op != ZovLaOp_Max && op != ZovLaOp_Sum && op != ZovLaOp_ScalProd) return;
  if (o->getArgumentCount() <= arrayPosition) return;
  const ZovLaObject* array = o->getArgument(arrayPosition);
  if (array->getArgumentCount() != 0) return;
  int type = array->getTypeCode();
  bool integers = type == ZovLaType_IntExprArray || type == ZovLaType_IntVarArray;
  // The value an empty operation leaves unchanged: 0 for sums and scalar products, the largest
  // value for a minimum and its negative for a maximum. Integer arrays use IntMax in place of
  // infinity.
  double value = 0;
  if (op == ZovLaOp_Min) value = integers ? static_cast<double>(IntMax) : Infinity;
  if (op == ZovLaOp_Max) value = integers ? -static_cast<double>(IntMax) : -Infinity;
  ZovLaModel& model = *o->getModel();
  ZovLaConstant* constant = ZovLaConstant::make(&model, value);
  model.replace(o, constant);
  notifyReplaced(o, constant);
}

namespace {
// True only when the term is proven to take no value but 0 and 1; unknown operations answer false,
// which merely skips the rewrite.
bool isZeroOneTerm(const ZovLaObject* o) {
  // The chain of 1 - t ends at a term that is not a subtraction.
  for (;;) {
    if (o->getTypeCode() == ZovLaType_BoolExpr) return true;
    switch (o->getOpCode()) {
      case ZovLaOp_IntVar: {
        const auto* v = static_cast<const ZovLaIntVar*>(o);
        return v->getMin() >= 0 && v->getMax() <= 1;
      }
      case ZovLaOp_Constant: {
        double c = static_cast<const ZovLaConstant*>(o)->getValue();
        return c == 0 || c == 1;
      }
      case ZovLaOp_True:
      case ZovLaOp_False:
      case ZovLaOp_IntervalPresence:
        return true;
      case ZovLaOp_Minus: {
        // 1 - t swaps 0 and 1, so the question passes to t. Any other constant on the left ends
        // the search.
        const ZovLaConstant* one = asConstant(o->getArgument(0));
        if (!one || one->getValue() != 1) return false;
        o = o->getArgument(1);
        continue;
      }
      default:
        return false;
    }
  }
}

void rewriteBooleanExtremum(ZovLaModel& model, ZovLaObject* o) {
  ZovLaObject* array = o->getArgument(0);
  std::int64_t n = array->getArgumentCount();
  if (n < 10) return;
  for (std::int64_t i = 0; i < n; ++i)
    if (!isZeroOneTerm(array->getArgument(i))) return;
  ZovLaIntVar* b = ZovLaIntVar::make(&model, 0, 1);
  // The replacement comes first because some users may refuse b. If none takes it, no constraints
  // are posted.
  model.replaceWhereAccepted(o, b, nullptr);
  if (b->getUserCount() == 0) return;
  ZovLaObject* sum = ZovLaSum::make(&model, array);
  ZovLaObject* count = ZovLaConstant::make(&model, static_cast<double>(n));
  ZovLaObject* scaled = ZovLaTimes::make(&model, count, b);
  // For a maximum, sum >= b forces b to 0 when all terms are 0, and sum <= n * b forces it to 1
  // otherwise.
  if (o->getOpCode() == ZovLaOp_Max) {
    post(model, ZovLaGreaterOrEqual::make(&model, sum, b));
    post(model, ZovLaLessOrEqual::make(&model, sum, scaled));
  } else {
    // For a minimum with n = 10, a sum of 10 needs 10 < b + 10, so b = 1; a sum of 9 needs 9 >= 10
    // * b, so b = 0.
    post(model, ZovLaLess::make(&model, sum, ZovLaPlus::make(&model, b, count)));
    post(model, ZovLaGreaterOrEqual::make(&model, sum, scaled));
  }
}
}  // namespace

void ZovLaBooleanTransformer::transform(ZovLaModel& model) {
  ZovAllocator* own = &getAllocator();
  ZovLaPtrArray stack(own);
  ZovLaArray<std::uint8_t> visited(own);
  // The table is sized before any rewrite, and the added objects are all stacked before the rule
  // can post new ones.
  visited.growTo(model.getNextIndex(), 0);
  for (ZovLaModel::AddedObjectIterator it(model); it.ok(); ++it) stack.push(*it);
  // Objects made by the rule lie beyond the table and are not walked.
  auto seen = [&](const ZovLaObject* o) { return o->getIndex() >= visited.size || visited[o->getIndex()] != 0; };
  while (!stack.empty()) {
    ZovLaObject* o = stack.pop();
    // An object can be stacked several times before its first visit, so the mark is tested again
    // on popping.
    if (seen(o)) continue;
    for (std::int64_t k = 0; k < o->getArgumentCount(); ++k)
      if (!seen(o->getArgument(k))) stack.push(o->getArgument(k));
    visited[o->getIndex()] = 1;
    if ((o->getOpCode() == ZovLaOp_Max || o->getOpCode() == ZovLaOp_Min) && o->getArgumentCount() == 1)
      rewriteBooleanExtremum(model, o);
  }
}
