// The walkers of ground cumul function expressions (sums and negations of plain atoms): one
// records the node of every atom with its sign, one adds up the heights a function has at the
// start or end of one interval, one adds the function into a step function over the scheduling
// horizon. Each refuses the parts of an expression that are not plain atoms.
#pragma once

#include <vector>

#include "kiv/scheduling/cumul_function.h"
#include "kiv/types.h"

class KivAdvModelEvaluatorI;
class KivEvalCumulAtomI;
class KivEvalIntervalExprI;
class KivSegmentedFunctionI;

// One atom of a ground function: its node and its sign (+1 or -1).
struct KivEvalCumulAtomTerm {
  KivEvalCumulAtomI* atom;
  KivInt factor;
};

// The base of the three walkers: every part that is not a plain atom raises KivWrongUsage
// "KivEvalCumulGroundAtomVisitor can visit only ground atoms".
class KivEvalCumulGroundAtomVisitor : public KivCumulFunctionExprI::AtomVisitor {
public:
  explicit KivEvalCumulGroundAtomVisitor(KivAdvModelEvaluatorI* evaluator) : evaluator_(evaluator) {}
  void visit(KivConditionalCumulFunctionExprI* expr, KivInt factor) override;
  void visit(KivCumulFunctionExprSubMapExprI* expr, KivInt factor) override;
  void visit(KivAggregateCumulExprI* expr, KivInt factor) override;
  void visit(KivAdvCumulAtomI* atom, KivInt factor) override;
  void visit(KivCumulAtomI* atom, KivInt factor) override = 0;

  // Walks the expression from the sign +1.
  void walk(KivCumulFunctionExprI* expression);

protected:
  // The node of the atom, extracted first when it has none.
  KivEvalCumulAtomI* atomNode(KivCumulAtomI* atom) const;

  KivAdvModelEvaluatorI* evaluator_;
};

// Extracts every atom and appends {atom node, factor} to the terms, in the order of the walk.
class KivEvalExtractGroundCumulFunctionVisitor : public KivEvalCumulGroundAtomVisitor {
public:
  KivEvalExtractGroundCumulFunctionVisitor(KivAdvModelEvaluatorI* evaluator, std::vector<KivEvalCumulAtomTerm>& terms)
      : KivEvalCumulGroundAtomVisitor(evaluator), terms_(terms) {}
  using KivEvalCumulGroundAtomVisitor::visit;
  void visit(KivCumulAtomI* atom, KivInt factor) override;

private:
  std::vector<KivEvalCumulAtomTerm>& terms_;
};

// The height of the function at the start (atStart) or at the end of one present interval: the
// signed heights of the atoms of that interval that count there. An atom whose node is not bound
// clears the bound flag and leaves the total as it is.
class KivEvalGroundCumulFunctionVisitor : public KivEvalCumulGroundAtomVisitor {
public:
  KivEvalGroundCumulFunctionVisitor(KivAdvModelEvaluatorI* evaluator, bool atStart, KivEvalIntervalExprI* interval)
      : KivEvalCumulGroundAtomVisitor(evaluator), atStart_(atStart), interval_(interval) {}
  using KivEvalCumulGroundAtomVisitor::visit;
  // The interval must be present (KivWrongUsage "ASSERT FAILED: " otherwise).
  void visit(KivCumulAtomI* atom, KivInt factor) override;
  KivInt getTotal() const { return total_; }
  bool isBound() const { return bound_ != 0; }

private:
  bool atStart_;
  KivEvalIntervalExprI* interval_;
  KivInt total_ = 0;
  KivInt bound_ = 1;
};

// Adds the function into a step function: a pulse over [start, end), a step from its time to the
// end of the horizon; the atoms of intervals that are not present add nothing.
class KivNumToNumStepFunctionVisitor : public KivEvalCumulGroundAtomVisitor {
public:
  // stepFunction null raises KivWrongUsage "ASSERT FAILED: Using empty handle step function" at
  // the first atom.
  KivNumToNumStepFunctionVisitor(KivAdvModelEvaluatorI* evaluator, KivSegmentedFunctionI* stepFunction)
      : KivEvalCumulGroundAtomVisitor(evaluator), function_(stepFunction) {}
  using KivEvalCumulGroundAtomVisitor::visit;
  // KivWrongUsage "KivNumToNumStepFunctionVisitor::visit atom is not bound!" for an atom of an
  // interval whose node is not bound.
  void visit(KivCumulAtomI* atom, KivInt factor) override;

private:
  KivSegmentedFunctionI* function_;
};

// Whether an atom of an interval counts in the height at the interval's start (atStart) or end:
// kind 0 pulse, -1 step at start, 1 step at end; a pulse counts at the start of an interval that
// may have a length, a step at end at the end, or at the start of an interval of length 0.
bool KivEvalCumulHeightCounts(KivInt kind, bool atStart, KivEvalIntervalExprI* interval);
