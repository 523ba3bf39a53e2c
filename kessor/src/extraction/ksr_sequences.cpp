// Object extractors of the modelling layer's sequence variables and of the no-overlap constraint
// over a sequence, with the transition matrix of its distance.
#include <vector>

#include "extraction/ksr_extractors.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/transition_distance.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"

namespace {

using Extractor = KivLaExtractorI;

// The intervals as a La interval-variable array, and the types when the sequence has them (-1 for
// a position past the given types).
ZovLaObject* extractSequenceVar(Extractor& x, KivExtractableI* e) {
  auto* s = static_cast<KivIntervalSequenceVarI*>(e);
  KivInt n = s->getSize();
  std::vector<ZovLaObject*> items;
  for (KivInt i = 0; i < n; ++i) items.push_back(x.extractOperand(s->getInterval(i)));
  ZovLaObject* intervals =
      KivLaMade(ZovLaIntervalVarArray::make(x.getModel(), static_cast<std::int64_t>(items.size()), items.data()));
  ZovLaObject* types = nullptr;
  const KivIntArray& given = s->getTypes();
  if (!given.isEmpty() && given.getSize() > 0) {
    std::vector<std::int64_t> values;
    for (KivInt i = 0; i < n; ++i) values.push_back(i < given.getSize() ? given[i] : -1);
    types = KivLaMade(ZovLaIntArray::make(x.getModel(), n, values.data()));
  }
  return KivLaMade(ZovLaSequenceVar::make(x.getModel(), intervals, types, 0, e->getName()));
}

ZovLaObject* transitionMatrixOf(Extractor& x, const KivTransitionDistanceI* distance) {
  ZovLaTransitionMatrix* matrix = KivLaMade(ZovLaTransitionMatrix::make(x.getModel()));
  ZovTransitionMatrixI* m = matrix->getFunction();
  for (KivInt i = 0; i < distance->getSize(); ++i)
    for (KivInt j = 0; j < distance->getSize(); ++j) m->setValue(i, j, distance->getValue(i, j));
  return matrix;
}

ZovLaObject* extractNoOverlap(Extractor& x, KivExtractableI* e) {
  auto* c = static_cast<KivNoOverlapI*>(e);
  ZovLaObject* sequence = x.extractOperand(c->getSequence());
  ZovLaObject* matrix = c->getDistance() ? transitionMatrixOf(x, c->getDistance()) : nullptr;
  return KivLaMade(ZovLaNoOverlap::make(x.getModel(), sequence, matrix, c->getDirect() != 0 ? 1 : 0, e->getName()));
}

}  // namespace

void KivRegisterSequenceExtractors(KivLaExtractorSet& set) {
  set.registerFunction<&extractSequenceVar>(KivIntervalSequenceVarI::GetTypeIndex());
  set.registerFunction<&extractNoOverlap>(KivNoOverlapI::GetTypeIndex());
}
