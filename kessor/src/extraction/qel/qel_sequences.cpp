// The elements of maps of sequences, no-overlap over a sequence with its transition distances or
// over a collected map of intervals, and the orders first, last, previous and before, as La
// objects.
#include "zovp/extraction/qel/qel_sequences.h"

#include <vector>

#include "extraction/ksr_extractors.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/sched_sub_maps.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/tuple_collection.h"
#include "zovp/extraction/qel/qel_extractor.h"
#include "zovp/extraction/qel/qel_maps.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/solver/solver.h"

namespace {

// Turns modelling constraints and expressions over interval sequences into La objects of the
// extractor's model. The registration function at the end ties each extractor to a type index. An
// extractor casts the object it is given, obtains its sequence and intervals through
// extractOperand, and evaluates plain integers on the spot. Maps of intervals are first collected
// into a list and then packed by the array helper here. Input that cannot be turned into a La
// object this way raises ExtractFailure.
ZovLaObject* intervalArrayOf(KivLaQelExtractorI& x, const std::vector<ZovLaObject*>& items) {
  return KivLaMade(ZovLaIntervalVarArray::make(x.getModel(), static_cast<std::int64_t>(items.size()),
                                               const_cast<ZovLaObject* const*>(items.data())));
}

// A sequence of a map selected by indexes known at extraction is that sequence.
ZovLaObject* extractSequenceElement(KivLaQelExtractorI& x, KivExtractableI* e) {
  auto* evaluator = dynamic_cast<KivAdvModelEvaluatorI*>(x.getSolver()->getModelEvaluator());
  if (!evaluator) return nullptr;
  auto* level = static_cast<KivIntervalSequenceVarSubMapExprI*>(e);
  // An index that depends on a decision variable picks no single sequence yet, so the result is
  // null, as it is without an evaluator of the expected class. Only past this point does a missing
  // result count as a failure.
  if (KivLaQelMaps::subMapHasDecisionIndex<KivIntervalSequenceVarSubMapExprI, KivIntervalSequenceVarSubMapSubI>(
          evaluator, level))
    return nullptr;
  // Evaluation has to come first, because the two checks below read the object it records for this
  // node.
  evaluator->getOrExtractEvalExpr(e);
  if (!evaluator->hasNodeObject(e)) throw KivAlgorithm::ExtractFailure();
  KivExtractableI* selected = evaluator->getNodeObject(e);
  if (!selected) throw KivAlgorithm::ExtractFailure();
  return x.extractOperand(selected);
}

// The distances as a matrix over the types: one tuple <from, to, distance> an entry.
ZovLaObject* transitionMatrixOf(KivLaQelExtractorI& x, KivExtractableI* distances) {
  KivTupleSetI* tuples = x.evaluateIntTupleSet(distances);
  // Columns 0, 1 and 2 are read below, so a narrower tuple set is refused before any entry is
  // written. Further columns are ignored.
  if (tuples->getSchema()->getColumnCount() < 3) throw KivAlgorithm::ExtractFailure();
  ZovLaTransitionMatrix* matrix = KivLaMade(ZovLaTransitionMatrix::make(x.getModel()));
  ZovTransitionMatrixI* m = matrix->getFunction();
  // A row <2, 5, 7> sets the entry from type 2 to type 5 to 7; the opposite direction needs a row
  // of its own.
  for (KivInt row = 0; row < tuples->getSize(); ++row)
    m->setValue(tuples->getColumn(0)->getIntValue(row), tuples->getColumn(1)->getIntValue(row),
                tuples->getColumn(2)->getIntValue(row));
  return matrix;
}

ZovLaObject* extractNoOverlap(KivLaQelExtractorI& x, KivExtractableI* e) {
  auto* c = static_cast<KivAdvNoOverlapI*>(e);
  // A given map decides the form: the sequence, the distances and the direct flag are then not
  // looked at.
  if (KivExtractableCollectedMapI* map = c->getIntervals()) {
    ZovLaPtrArray items(&x.getAllocator());
    KivLaQelMaps::collectExtractableItems(x, items, map, e);
    std::vector<ZovLaObject*> intervals(items.begin(), items.end());
    return KivLaMade(x.getModel()->makeNoOverlapOfIntervals(intervalArrayOf(x, intervals), e->getName()));
  }
  ZovLaObject* sequence = x.extractOperand(c->getSequence());
  ZovLaObject* matrix = c->getDistances() ? transitionMatrixOf(x, c->getDistances()) : nullptr;
  // A missing flag counts as 0, and a nonzero value is passed on as 1, so 5 becomes 1.
  std::int64_t direct = c->getDirect() ? x.evalInt(c->getDirect()) : 0;
  return KivLaMade(ZovLaNoOverlap::make(x.getModel(), sequence, matrix, direct != 0 ? 1 : 0, e->getName()));
}

// first: no predecessor; last: no successor; previous: both. Before: both.
template <class Order, bool Next, KivIntervalExprI* (Order::*First)() const, KivIntervalExprI* (Order::*Second)() const>
ZovLaObject* extractSequenceOrder(KivLaQelExtractorI& x, KivExtractableI* e) {
  auto* c = static_cast<Order*>(e);
  ZovLaObject* sequence = x.extractOperand(c->getSequence());
  // An interval that was not given stays null, and with Next true this is what tells the forms
  // apart: a null first operand means first, a null second one means last.
  ZovLaObject* first = (c->*First)() ? x.extractOperand((c->*First)()) : nullptr;
  ZovLaObject* second = (c->*Second)() ? x.extractOperand((c->*Second)()) : nullptr;
  return KivLaSequenceOrder(x.getModel(), Next, sequence, first, second, e->getName());
}

// typeOfNext ... lengthOfPrev: the kind is the record's sub-kind; the edge and absent values are
// known at extraction.
ZovLaObject* extractSequenceExpr(KivLaQelExtractorI& x, KivExtractableI* e) {
  auto* v = static_cast<KivAdvSequenceExprI*>(e);
  ZovLaObject* sequence = x.extractOperand(v->getSequence());
  ZovLaObject* interval = x.extractOperand(v->getInterval());
  // Both values are optional and fall back to 0, so an explicit 0 and an omitted value give the
  // same expression.
  std::int64_t edge = v->getLastValue() ? x.evalInt(v->getLastValue()) : 0;
  std::int64_t absent = v->getAbsentValue() ? x.evalInt(v->getAbsentValue()) : 0;
  return KivLaMade(ZovLaSequenceExpr::make(x.getModel(), v->getKind(), sequence, interval, edge, absent, e->getName()));
}

// sameSequence (same 1) and sameCommonSubsequence (0), with the interval maps when given.
ZovLaObject* extractSameSequence(KivLaQelExtractorI& x, KivExtractableI* e) {
  auto* c = static_cast<KivAdvSameSequenceI*>(e);
  ZovLaObject* first = x.extractOperand(c->getSequence1());
  ZovLaObject* second = x.extractOperand(c->getSequence2());
  // The maps count only as a pair: if either is missing, both arrays are passed as null.
  if (!c->getMap1() || !c->getMap2())
    return KivLaSameSequence(x.getModel(), c->getSame(), first, second, nullptr, nullptr, e->getName());
  ZovLaObject* arrays[2] = {nullptr, nullptr};
  KivExtractableCollectedMapI* maps[2] = {c->getMap1(), c->getMap2()};
  for (int k = 0; k < 2; ++k) {
    // The list is created anew in each round, so the intervals of the first map do not run into
    // the array of the second.
    ZovLaPtrArray items(&x.getAllocator());
    KivLaQelMaps::collectExtractableItems(x, items, maps[k], e);
    arrays[k] = intervalArrayOf(x, std::vector<ZovLaObject*>(items.begin(), items.end()));
  }
  return KivLaSameSequence(x.getModel(), c->getSame(), first, second, arrays[0], arrays[1], e->getName());
}

}  // namespace

// Gives the matrix builder external linkage, since the original sits in the unnamed namespace;
// state functions in tuple set form get their distances through it, with the same check on the
// columns.
ZovLaObject* KivLaQelTransitionMatrixOf(KivLaQelExtractorI& x, KivExtractableI* distances) {
  return transitionMatrixOf(x, distances);
}

void KivLaQelRegisterSequenceExtractors(KivLaQelExtractorSet& set) {
  set.registerQelFunction<&extractSequenceExpr>(KivAdvSequenceExprI::GetTypeIndex());
  set.registerQelFunction<&extractSameSequence>(KivAdvSameSequenceI::GetTypeIndex());
  // Root and nested sub-maps share one extractor, which casts to the sub-map expression class and
  // not to either registered class.
  set.registerQelFunction<&extractSequenceElement>(KivIntervalSequenceVarSubMapRootI::GetTypeIndex());
  set.registerQelFunction<&extractSequenceElement>(KivIntervalSequenceVarSubMapSubI::GetTypeIndex());
  set.registerQelFunction<&extractNoOverlap>(KivAdvNoOverlapI::GetTypeIndex());
  using Next = KivAdvSequenceNextConstraintI;
  using Before = KivAdvSequenceBeforeConstraintI;
  // The order of the accessors matters: the predecessor's comes first and the successor's second,
  // and swapping them would reverse the order that is extracted.
  set.registerQelFunction<&extractSequenceOrder<Next, true, &Next::getPrev, &Next::getNext>>(Next::GetTypeIndex());
  set.registerQelFunction<&extractSequenceOrder<Before, false, &Before::getPred, &Before::getSucc>>(
      Before::GetTypeIndex());
}
