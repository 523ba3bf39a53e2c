// The negation of truth-valued La objects, shared by the simplifier and the simple rewriter.
#include "pass_support.h"

namespace zov_presolve {

ZovLaObject* negationOf(ZovLaModel& model, ZovLaObject* x, bool deep) {
  ZovLaModel* m = &model;
  auto a = [x](std::int64_t i) { return x->getArgument(i); };
  switch (x->getOpCode()) {
    case ZovLaOp_Equal:
      return ZovLaDiff::make(m, a(0), a(1));
    case ZovLaOp_Diff:
      return deep ? ZovLaEqual::make(m, a(0), a(1)) : nullptr;
    case ZovLaOp_GreaterOrEqual:
      return ZovLaLess::make(m, a(0), a(1));
    case ZovLaOp_LessOrEqual:
      return ZovLaGreater::make(m, a(0), a(1));
    case ZovLaOp_Greater:
      return ZovLaLessOrEqual::make(m, a(0), a(1));
    case ZovLaOp_Less:
      return ZovLaGreaterOrEqual::make(m, a(0), a(1));
    case ZovLaOp_Not:
      return a(0);
    case ZovLaOp_IntMember:
      return ZovLaNotMember::make(m, a(0), a(1));
    case ZovLaOp_NotMember:
      return ZovLaIntMember::make(m, a(0), a(1));
    case ZovLaOp_AllowedAssignments:
      return ZovLaForbiddenAssignments::make(m, a(0), a(1));
    case ZovLaOp_ForbiddenAssignments:
      return ZovLaAllowedAssignments::make(m, a(0), a(1));
    default:
      break;
  }
  if (!deep) return nullptr;
  switch (x->getOpCode()) {
    case ZovLaOp_Or:
    case ZovLaOp_And: {
      // The negated parts are made in operand order.
      ZovLaObject* p = ZovLaNot::make(m, a(0));
      ZovLaObject* q = ZovLaNot::make(m, a(1));
      if (x->getOpCode() == ZovLaOp_Or) return ZovLaAnd::make(m, p, q);
      return ZovLaOr::make(m, p, q);
    }
    case ZovLaOp_True:
      return ZovLaFalse::make(m);
    case ZovLaOp_False:
      return ZovLaTrue::make(m);
    case ZovLaOp_Range: {
      const auto* r = static_cast<const ZovLaRangeBase*>(x);
      return ZovLaNotRange::make(m, a(0), r->getLower(), r->getUpper());
    }
    case ZovLaOp_NotRange: {
      const auto* r = static_cast<const ZovLaRangeBase*>(x);
      return ZovLaRange::make(m, a(0), r->getLower(), r->getUpper());
    }
    default:
      return nullptr;
  }
}

}  // namespace zov_presolve
