// Object extractors of the modelling layer's sequence variables, of the constraints over sequences
// (no overlap with the transition matrix of its distance, before, next, first, last, same
// sequence) and of the neighbour expressions; the La forms of the orders and of the same sequence
// serve the language's classes too.
#include <vector>

#include "extraction/ksr_extractors.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/transition_distance.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"

namespace ksr_sequences {

using Extractor = KivLaExtractorI;

// The intervals as a La interval-variable array, each extracted.
ZovLaObject* intervalArrayOf(Extractor& x, const KivExtractableArray& array) {
  std::vector<ZovLaObject*> items;
  for (KivInt i = 0; !array.isEmpty() && i < array.getSize(); ++i)
    items.push_back(x.extractOperand(array.getPointer(i)));
  return KivLaMade(ZovLaIntervalVarArray::make(x.getModel(), static_cast<std::int64_t>(items.size()), items.data()));
}

// The intervals as a La interval-variable array, and the types when the sequence has them (-1 for
// a position past the given types).
ZovLaObject* extractSequenceVar(Extractor& x, KivExtractableI* e) {
  auto* s = static_cast<KivIntervalSequenceVarI*>(e);
  KivInt n = s->getSize();
  ZovLaObject* intervals = intervalArrayOf(x, s->getIntervals());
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

// The given intervals of an order constraint, each extracted after the sequence.
template <bool Next>
ZovLaObject* extractOrder(Extractor& x, KivExtractableI* e) {
  auto* c = static_cast<KivSequenceOrderI*>(e);
  ZovLaObject* sequence = x.extractOperand(c->getSequence());
  ZovLaObject* first = c->getFirst() ? x.extractOperand(c->getFirst()) : nullptr;
  ZovLaObject* second = c->getSecond() ? x.extractOperand(c->getSecond()) : nullptr;
  return KivLaSequenceOrder(x.getModel(), Next, sequence, first, second, e->getName());
}

ZovLaObject* extractSameSequence(Extractor& x, KivExtractableI* e) {
  auto* c = static_cast<KivSameSequenceI*>(e);
  ZovLaObject* first = x.extractOperand(c->getFirst());
  ZovLaObject* second = x.extractOperand(c->getSecond());
  ZovLaObject* arrays[2] = {nullptr, nullptr};
  if (c->hasArrays()) {
    arrays[0] = intervalArrayOf(x, c->getIntervals1());
    arrays[1] = intervalArrayOf(x, c->getIntervals2());
  }
  return KivLaSameSequence(x.getModel(), c->getSame(), first, second, arrays[0], arrays[1], e->getName());
}

// The interval is extracted before the sequence; a kind outside 0..9 has no La form.
ZovLaObject* extractSequenceExpr(Extractor& x, KivExtractableI* e) {
  auto* v = static_cast<KivSequenceExprI*>(e);
  if (v->getKind() < 0 || v->getKind() > 9) return nullptr;
  ZovLaObject* interval = x.extractOperand(v->getInterval());
  ZovLaObject* sequence = x.extractOperand(v->getSequence());
  return KivLaMade(ZovLaSequenceExpr::make(x.getModel(), static_cast<int>(v->getKind()), sequence, interval,
                                           v->getLastValue(), v->getAbsentValue(), e->getName()));
}

}  // namespace ksr_sequences

ZovLaObject* KivLaSequenceOrder(ZovLaModel* model, bool next, ZovLaObject* sequence, ZovLaObject* first,
                                ZovLaObject* second, const char* name) {
  if (first && second) return KivLaMade(ZovLaSequencePrec::make(model, next ? 1 : 0, sequence, first, second, name));
  if (!next) return nullptr;
  if (first) return KivLaMade(ZovLaSequenceFirstLast::make(model, 0, sequence, first, name));
  if (second) return KivLaMade(ZovLaSequenceFirstLast::make(model, 1, sequence, second, name));
  return nullptr;
}

ZovLaObject* KivLaSameSequence(ZovLaModel* model, KivInt same, ZovLaObject* first, ZovLaObject* second,
                               ZovLaObject* intervals1, ZovLaObject* intervals2, const char* name) {
  const int kind = same != 0 ? 1 : 0;
  if (!intervals1 || !intervals2)
    return KivLaMade(ZovLaSameSequence::makeForSequences(model, kind, first, second, name));
  return KivLaMade(ZovLaSameSequence::make(model, kind, first, second, intervals1, intervals2, name));
}

void KivRegisterSequenceExtractors(KivLaExtractorSet& set) {
  using namespace ksr_sequences;
  set.registerFunction<&extractSequenceVar>(KivIntervalSequenceVarI::GetTypeIndex());
  set.registerFunction<&extractSequenceExpr>(KivSequenceExprI::GetTypeIndex());
  set.registerFunction<&extractNoOverlap>(KivNoOverlapI::GetTypeIndex());
  set.registerFunction<&extractSameSequence>(KivSameSequenceI::GetTypeIndex());
  set.registerFunction<&extractOrder<true>>(KivSequenceNextConstraintI::GetTypeIndex());
  set.registerFunction<&extractOrder<false>>(KivSequenceBeforeConstraintI::GetTypeIndex());
}
