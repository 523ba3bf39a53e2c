// The linear relaxation of the linearizer's interval terms, over the columns the relaxation made
// for each interval; the rows of an optional interval hold with its absent defaults when its
// presence column is 0.
#include <algorithm>
#include <cmath>
#include <vector>

#include "zovp/sched/interval_float_eval.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/lp/linearizer.h"
#include "zovp/sched/lp/linearizer_nodes.h"
#include "zovp/sched/lp/lp_subproblem.h"
#include "zovp/sched/overlap_length.h"

using L = ZovsLinearizerI;
using Ctx = ZovsLinearizerContextI;

void L::ExecuteI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  u = nullptr;
  if (interval->isPresent()) {
    c = 1;
  } else if (interval->isAbsent()) {
    c = 0;
  } else {
    c = 0;
    u = context->getIntervalKey(interval, Ctx::Presence);
  }
}

void L::StartExpI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  u = nullptr;
  c = 0;
  if (interval->isAbsent()) {
    c = absentValue;
    return;
  }
  int kind = attribute();
  double lo, hi;
  switch (kind) {
    case 0:
      lo = static_cast<double>(interval->getStartMin());
      hi = static_cast<double>(interval->getStartMax());
      break;
    case 1:
      lo = static_cast<double>(interval->getEndMin());
      hi = static_cast<double>(interval->getEndMax());
      break;
    default:
      lo = static_cast<double>(interval->getLengthMin());
      hi = static_cast<double>(interval->getLengthMax());
      break;
  }
  const void* key = context->getIntervalKey(interval, static_cast<Ctx::ColumnKind>(kind));
  if (interval->isPresent()) {
    if (lo != hi)
      u = key;
    else
      c = lo;
    return;
  }
  ZovsLPSubProblemI* lp = context->getSubProblem();
  const void* presence = context->getIntervalKey(interval, Ctx::Presence);
  double v = absentValue;
  lp->addColumn(this, std::min(lo, v), std::max(hi, v));
  if (lo != hi) {
    double defaultValue =
        kind == 2 ? context->getAbsentDefault(interval, Ctx::End) - context->getAbsentDefault(interval, Ctx::Start)
                  : context->getAbsentDefault(interval, static_cast<Ctx::ColumnKind>(kind));
    double d = v - defaultValue;
    lp->addEq3(this, key, presence, 1, -1, d, d);
  } else {
    lp->addEq2(this, presence, 1, v - lo, v);
  }
  u = this;
}

void L::AlternativeExprI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  c = 0;
  u = nullptr;
  std::vector<double> coefs;
  std::vector<const void*> keys;
  for (std::int64_t i = 0; i < count; ++i) {
    auto* x = static_cast<ZovsIntervalVarI*>(const_cast<void*>(intervals[i]->datum));
    if (x->isAbsent()) continue;
    if (x->isPresent()) {
      c += values[i];
      continue;
    }
    coefs.push_back(values[i]);
    keys.push_back(context->getIntervalKey(x, Ctx::Presence));
  }
  if (keys.empty()) return;
  ZovsLPSubProblemI* lp = context->getSubProblem();
  lp->addColumn(this, -1e20, 1e20);
  lp->addDefine(static_cast<double>(keys.size()), coefs.data(), keys.data(), this);
  u = this;
}

// ---- function evaluations and overlap lengths: a column over the term's current bounds

double L::IntervalVarEvalI::getAbsentValue(ZovsLinContext* context) {
  ZovsIntervalVarI* x = expr->getInterval();
  switch (attribute()) {
    case 0:
      return context->getAbsentDefault(x, Ctx::Start);
    case 1:
      return context->getAbsentDefault(x, Ctx::End);
    default:
      return context->getAbsentDefault(x, Ctx::End) - context->getAbsentDefault(x, Ctx::Start);
  }
}

const void* L::IntervalVarEvalI::getArgumentKey(ZovsLinContext* context) {
  return context->getIntervalKey(expr->getInterval(), static_cast<Ctx::ColumnKind>(attribute()));
}

void L::IntervalVarEvalI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  ZovsIntervalVarI* x = expr->getInterval();
  double v = expr->getAbsentValue();
  c = 0;
  u = nullptr;
  if (x->isAbsent()) {
    c = v;
    return;
  }
  double lo = expr->getMin();
  double hi = expr->getMax();
  if (!x->isPresent()) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (lo == hi) {
    c = lo;
    return;
  }
  context->getSubProblem()->addColumn(this, std::isinf(lo) ? -1e20 : lo, std::isinf(hi) ? 1e20 : hi);
  u = this;
}

void L::OverlapLengthExpI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  double lo = static_cast<double>(expr->getMin());
  double hi = static_cast<double>(expr->getMax());
  c = 0;
  u = nullptr;
  if (lo == hi) {
    c = lo;
    return;
  }
  context->getSubProblem()->addColumn(expr, lo, hi);
  u = expr;
}
