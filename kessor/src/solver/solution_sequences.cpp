// Interval sequence variables in the CP solver's solutions: the first and last intervals of the
// order and the neighbours of an interval, read from the engine sequence the variable became and
// answered as the modelling intervals that became those engine intervals.
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "solution_support.h"
#include "zovp/convert/converter.h"
#include "zovp/la/la_codes.h"
#include "zovp/sched/sequence.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

struct SolutionSequence {
  KivCPI* solver;
  const KivIntervalSequenceVarI* model;
  ZovsSequenceI* engine;
};

const KivIntervalSequenceVarI* checkedSequence(const KivIntervalSequenceVar& seq, const char* signature) {
  if (!seq.getImpl()) throw KivCP::EmptyHandle(signature);
  return seq.getImpl();
}

SolutionSequence engineSequence(KivCPI* solver, const KivIntervalSequenceVar& seq, const char* signature) {
  const KivIntervalSequenceVarI* model = checkedSequence(seq, signature);
  auto* engine = zov_solution::convertedObject<ZovsSequenceI>(solver, model, ZovLaType_SequenceVar);
  if (!engine) throw KivAlgorithm::NotExtractedException(solver, const_cast<KivIntervalSequenceVarI*>(model));
  return {solver, model, engine};
}

// The modelling interval of the sequence that became the engine interval (an empty handle for none).
KivIntervalVar modelInterval(const SolutionSequence& s, const ZovsIntervalVarI* interval) {
  if (!interval) return KivIntervalVar();
  for (KivInt i = 0; i < s.model->getSize(); ++i)
    if (zov_solution::sequenceEngineInterval(s.solver, s.model, s.model->getInterval(i)) == interval)
      return KivIntervalVar(static_cast<KivIntervalVarI*>(s.model->getInterval(i)));
  return KivIntervalVar();
}

ZovsIntervalVarI* engineInterval(KivCPI* solver, const KivIntervalVar& a, const char* signature) {
  if (!a.getImpl()) throw KivCP::EmptyHandle(signature);
  return solver->getEngineInterval(a.getImpl());
}

}  // namespace

KivIntervalVar KivCP::_getFirst(const KivIntervalSequenceVar& seq) const {
  SolutionSequence s = engineSequence(checked(), seq, "KivCP::_getFirst(const KivIntervalSequenceVar seq) const");
  return modelInterval(s, s.engine->getOrderFirst());
}

KivIntervalVar KivCP::_getLast(const KivIntervalSequenceVar& seq) const {
  SolutionSequence s = engineSequence(checked(), seq, "KivCP::_getLast(const KivIntervalSequenceVar seq) const");
  return modelInterval(s, s.engine->getOrderLast());
}

KivIntervalVar KivCP::_getNext(const KivIntervalSequenceVar& seq, const KivIntervalVar& a) const {
  constexpr const char* signature = "KivCP::_getNext(const KivIntervalSequenceVar seq, const KivIntervalVar a) const";
  SolutionSequence s = engineSequence(checked(), seq, signature);
  return modelInterval(s, s.engine->getNext(engineInterval(checked(), a, signature)));
}

KivIntervalVar KivCP::_getPrev(const KivIntervalSequenceVar& seq, const KivIntervalVar& a) const {
  constexpr const char* signature = "KivCP::_getPrev(const KivIntervalSequenceVar seq, const KivIntervalVar a) const";
  SolutionSequence s = engineSequence(checked(), seq, signature);
  return modelInterval(s, s.engine->getPrev(engineInterval(checked(), a, signature)));
}
