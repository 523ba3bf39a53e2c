/*
 * Computes what one interval itself contributes to a cumul function at its start or end in the
 * current solution. KivCPEvalCumulHeight settles the interval's presence, then sends a visitor
 * over the function's atoms, which adds up the signed heights of those on that interval.
 */
#include "zovp/extraction/cp_cumul_height.h"

#include "kiv/algorithm.h"
#include "kiv/exception.h"
#include "kiv/scheduling/interval_var.h"
#include "zovp/convert/converter.h"
#include "zovp/extraction/cp_eval_helper.h"
#include "zovp/kernel/cp_exceptions.h"
#include "zovp/la/la_codes.h"
#include "zovp/la/la_object.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

// Whether an atom of the kind counts at the interval's start (atStart) or end.
bool countsAt(KivInt flags, bool atStart, const ZovsIntervalVarI* v) {
  // A pulse covers [start, end), so it counts at the start unless the interval is empty, and no
  // longer at the end. A step at the end counts at the start only for an empty interval, such as
  // one from 5 to 5.
  if (flags & KivCumulAtomI::Pulse) return atStart && v->getStartTime() < v->getEndTime();
  if (flags & KivCumulAtomI::StepAtStart) return true;
  if (flags & KivCumulAtomI::StepAtEnd) return !atStart || v->getStartTime() == v->getEndTime();
  return false;
}

}  // namespace

KivCPEvalCumulHeightVisitor::~KivCPEvalCumulHeightVisitor() = default;

void KivCPEvalCumulHeightVisitor::visit(KivConditionalCumulFunctionExprI*, KivInt) {
  throw KivWrongUsage("KivConditionalCumulFunctionExprI can be used only in QEL context!");
}

void KivCPEvalCumulHeightVisitor::visit(KivCumulFunctionExprSubMapExprI*, KivInt) {
  throw KivWrongUsage("KivCumulFunctionExprSubMapExprI can be used only in QEL context!");
}

void KivCPEvalCumulHeightVisitor::visit(KivAggregateCumulExprI*, KivInt) {
  throw KivCP::UnimplementedFeature(
      -1, "Please Implement me : KivCPEvalCumulHeightVisitor::visit(KivAggregateCumulExprI* aggr,KivInt sgn)");
}

void KivCPEvalCumulHeightVisitor::visit(KivAdvCumulAtomI*, KivInt) {
  throw KivWrongUsage("KivAdvCumulAtomI can be used only in QEL context!");
}

// An atom with an undecided height makes the whole total invalid, and the atoms after it are
// skipped.
void KivCPEvalCumulHeightVisitor::visit(KivCumulAtomI* atom, KivInt sign) {
  if (!valid_ || atom->isFixed()) return;
  ZovsDemandI* d = solver_->getEngineAtom(atom);
  if (d->getInterval() != interval_) return;
  if (!d->isInstantiated()) {
    valid_ = 0;
    return;
  }
  // The demand is instantiated here, so its minimum is its value.
  if (countsAt(atom->getFlags(), atStart_ != 0, interval_)) total_ += sign * d->getValueMin();
}

KivInt KivCPEvalCumulHeight(KivCPI* solver, KivCumulFunctionExprI* function, KivIntervalExprI* interval, bool atStart,
                            KivInt defaultValue) {
  KivExtractableI* model = interval;
  if (interval && !interval->isType(KivIntervalVarI::GetTypeInfo()) && solver->getEvalHelper())
    model = solver->getEvalHelper()->resolveInterval(interval);
  ZovsIntervalVarI* v = solver->getEngineInterval(model);
  if (v->isAbsent()) return defaultValue;
  // Neither absent nor present means undecided, which raises an error instead of giving the
  // default.
  if (!v->isPresent())
    KivsNotInstantiatedTIException("Interval is not instantiated", v, ZovsDisplayInterval, "src/kivcpeval",
                                   "KivCPEvalKivCumulHeightExprI", __LINE__)
        .raise();
  KivCPEvalCumulHeightVisitor visitor(solver, atStart, v);
  KivInt sign = 1;
  function->visitAtoms(visitor, sign);
  // An undecided height gives the same default as an absent interval.
  return visitor.isValid() ? visitor.getTotal() : defaultValue;
}
