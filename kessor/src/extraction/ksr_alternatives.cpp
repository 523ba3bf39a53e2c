// Object extractors of the modelling layer's constraints between a master interval and an array of
// intervals: alternatives, spans and synchronizations.
#include <vector>

#include "extraction/ksr_extractors.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_var.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"

namespace {

using Extractor = KivLaExtractorI;

// The La interval-variable array of the constraint's intervals, each extracted.
ZovLaObject* intervalsOf(Extractor& x, const KivMasterIntervalsI* c) {
  std::vector<ZovLaObject*> items;
  // Position i of the La array is interval i of the constraint. With no intervals the loop does
  // not run and an array of length 0 is requested.
  for (KivInt i = 0; i < c->getSize(); ++i) items.push_back(x.extractOperand(c->getIntervals().getPointer(i)));
  return KivLaMade(ZovLaIntervalVarArray::make(x.getModel(), static_cast<std::int64_t>(items.size()), items.data()));
}

ZovLaObject* extractAlternative(Extractor& x, KivExtractableI* e) {
  auto* c = static_cast<KivAlternativeI*>(e);
  ZovLaObject* master = x.extractOperand(c->getMaster());
  ZovLaObject* items = intervalsOf(x, c);
  // Null stands for the default cardinality of 1. An expression takes precedence and is extracted.
  // Otherwise a fixed value other than 1 becomes a constant, so 2 gives the constant 2.0 and 1
  // leaves the operand null.
  ZovLaObject* cardinality = nullptr;
  if (c->getCardinalityExpr())
    cardinality = x.extractOperand(c->getCardinalityExpr());
  else if (c->getCardinalityValue() != 1)
    cardinality = KivLaMade(ZovLaConstant::make(x.getModel(), static_cast<double>(c->getCardinalityValue())));
  return KivLaMade(ZovLaAlternative::make(x.getModel(), master, items, cardinality, e->getName()));
}

template <class La>
ZovLaObject* extractMasterIntervals(Extractor& x, KivExtractableI* e) {
  // The cast goes to the base class that spans and synchronizations share, so one body serves both
  // and the La template argument alone decides what is made.
  auto* c = static_cast<KivMasterIntervalsI*>(e);
  // Extracted in a statement of its own so that the master comes before the intervals. Inside the
  // argument list below, C++ would leave that order open.
  ZovLaObject* master = x.extractOperand(c->getMaster());
  return KivLaMade(La::make(x.getModel(), master, intervalsOf(x, c), e->getName()));
}

// Does the work of intervalsOf for a bare array, because a map constraint has two interval arrays
// and no master.
ZovLaObject* alternativesIntervalArray(Extractor& x, const KivExtractableArray& array) {
  std::vector<ZovLaObject*> items;
  for (KivInt i = 0; i < array.getSize(); ++i) items.push_back(x.extractOperand(array.getPointer(i)));
  return KivLaMade(ZovLaIntervalVarArray::make(x.getModel(), static_cast<std::int64_t>(items.size()), items.data()));
}

// Isomorphism (kind 1) or multi-span (kind 0) between the two arrays, with the map of the second
// array's intervals when given.
ZovLaObject* extractIntervalMap(Extractor& x, KivExtractableI* e) {
  auto* c = static_cast<KivIntervalMapConstraintI*>(e);
  ZovLaObject* first = alternativesIntervalArray(x, c->getIntervals1());
  ZovLaObject* second = alternativesIntervalArray(x, c->getIntervals2());
  // hasMap() governs both the map and the value: without a map the La constraint gets null and 0,
  // and getMap() and getValue() are not called.
  ZovLaObject* map = c->hasMap() ? x.getObjectArray(c->getMap().getImpl()) : nullptr;
  return KivLaMade(ZovLaIntervalMapConstraint::make(x.getModel(), c->getKind(), first, second, map,
                                                    c->hasMap() ? c->getValue() : 0, e->getName()));
}

}  // namespace

// The extractors cast without a check, so each function must be registered under a type whose
// objects really have the class it casts to. The two instances of extractMasterIntervals differ
// only in their La class, and swapping them would still compile.
void KivRegisterAlternativeExtractors(KivLaExtractorSet& set) {
  set.registerFunction<&extractAlternative>(KivAlternativeI::GetTypeIndex());
  set.registerFunction<&extractMasterIntervals<ZovLaSpan>>(KivSpanI::GetTypeIndex());
  set.registerFunction<&extractMasterIntervals<ZovLaSynchronize>>(KivSynchronizeI::GetTypeIndex());
  set.registerFunction<&extractIntervalMap>(KivIntervalMapConstraintI::GetTypeIndex());
}
