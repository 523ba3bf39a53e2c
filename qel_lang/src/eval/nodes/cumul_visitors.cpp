/*
 * Walks a ground cumul expression by handing each of its atoms, with a sign, to the visitor's own
 * visit overload. The overloads look up the atom's evaluator node through atomNode, then collect
 * it, sum its height or add it to a step function. Nothing resets the running total or the bound
 * flag, so a height visitor serves one walk.
 */
#include "cumul_visitors.h"

#include "cumul_nodes.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/exception.h"
#include "kiv/scheduling/segmented_function.h"

namespace {

[[noreturn]] void refuseNonGround() {
  throw KivWrongUsage("KivEvalCumulGroundAtomVisitor can visit only ground atoms");
}

}  // namespace

// For an interval from 3 to 8, a pulse and a start step count at the start, both steps at the end.
// With start and end both 5, the pulse is empty and the end step already counts at the start.
bool KivEvalCumulHeightCounts(KivInt kind, bool atStart, KivEvalIntervalExprI* interval) {
  switch (kind) {
    case 0:
      return atStart && interval->getStartMin() < interval->getEndMax();
    case -1:
      return true;
    case 1:
      return !atStart || interval->getStartMin() == interval->getEndMax();
    default:
      throw KivWrongUsage("ASSERT FAILED: ");
  }
}

void KivEvalCumulGroundAtomVisitor::visit(KivConditionalCumulFunctionExprI*, KivInt) { refuseNonGround(); }
void KivEvalCumulGroundAtomVisitor::visit(KivCumulFunctionExprSubMapExprI*, KivInt) { refuseNonGround(); }
void KivEvalCumulGroundAtomVisitor::visit(KivAggregateCumulExprI*, KivInt) { refuseNonGround(); }
void KivEvalCumulGroundAtomVisitor::visit(KivAdvCumulAtomI*, KivInt) { refuseNonGround(); }

void KivEvalCumulGroundAtomVisitor::walk(KivCumulFunctionExprI* expression) {
  KivInt factor = 1;
  expression->visitAtoms(*this, factor);
}

KivEvalCumulAtomI* KivEvalCumulGroundAtomVisitor::atomNode(KivCumulAtomI* atom) const {
  auto* node = dynamic_cast<KivEvalCumulAtomI*>(evaluator_->getOrExtractEvalExpr(atom));
  if (node == nullptr) throw KivAlgorithm::NotExtractedException(evaluator_, atom);
  return node;
}

void KivEvalExtractGroundCumulFunctionVisitor::visit(KivCumulAtomI* atom, KivInt factor) {
  terms_.push_back({atomNode(atom), factor});
}

void KivEvalGroundCumulFunctionVisitor::visit(KivCumulAtomI* atom, KivInt factor) {
  interval_->refresh();
  if (!interval_->isPresent()) throw KivWrongUsage("ASSERT FAILED: ");
  // Atoms at fixed times are skipped too, so the total holds only this interval's own
  // contributions.
  if (atom->getInterval() == nullptr || atom->getInterval() != interval_->getSubstitution()) return;
  KivEvalCumulAtomI* node = atomNode(atom);
  if (!node->isBound()) {
    // The walk goes on, leaving a partial total; read isBound() before getTotal().
    bound_ = 0;
    return;
  }
  if (KivEvalCumulHeightCounts(KivEvalCumulAtomKind(atom), atStart_, interval_))
    total_ += node->getHeightMin() * factor;
}

void KivNumToNumStepFunctionVisitor::visit(KivCumulAtomI* atom, KivInt factor) {
  KivInt s = atom->getStart();
  KivInt e = atom->getEnd();
  KivInt h = atom->getHeightMin();
  if (atom->getInterval() != nullptr) {
    KivEvalCumulAtomI* node = atomNode(atom);
    if (!node->isBound()) throw KivWrongUsage("KivNumToNumStepFunctionVisitor::visit atom is not bound!");
    KivEvalIntervalExprI* interval = node->getInterval();
    interval->refresh();
    if (!interval->isPresent()) return;
    s = interval->getStartMin();
    e = interval->getEndMin();
    h = node->getHeightMin();
  }
  const KivInt kind = KivEvalCumulAtomKind(atom);
  // The start must take e before the next line overwrites it. Height 2, factor -1, interval 3 to
  // 8: an end step adds -2 from 8 onwards.
  if (kind == 1) s = e;
  if (kind != 0) e = KivEvalIntervalMax;
  if (function_ == nullptr) throw KivWrongUsage("ASSERT FAILED: Using empty handle step function");
  function_->addValue(static_cast<double>(s), static_cast<double>(e), static_cast<double>(h * factor), 0.0);
}
