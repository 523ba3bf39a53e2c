// The object extractors of the KSR set, registered by KivLaKSRExtractorSet::registerAll, and the
// small tools they share.
#pragma once

#include "zovp/extraction/la_extractor.h"
#include "zovp/la/la_array.h"

class KivExtractableI;

// Variables, linear and quadratic expressions, arithmetic, comparisons, logical constraints, the
// objective and the model.
void KivRegisterExpressionExtractors(KivLaExtractorSet& set);
// Element and membership expressions, aggregates over arrays and the global constraints.
void KivRegisterArrayExtractors(KivLaExtractorSet& set);
// Interval variables, their expressions, precedences and the interval constraints.
void KivRegisterSchedulingExtractors(KivLaExtractorSet& set);
// Cumul atoms, their sums and negations, and the level constraints on cumul functions.
void KivRegisterCumulExtractors(KivLaExtractorSet& set);
// The level window constraint (KivAlwaysInIntervalI) over the La cumul expression that cumulOf
// gives for its function; its bounds must be known at extraction.
class KivCumulFunctionExprI;
ZovLaObject* KivLaExtractAlwaysInWindow(KivLaExtractorI& extractor, KivExtractableI* constraint,
                                        ZovLaObject* (*cumulOf)(KivLaExtractorI&, KivCumulFunctionExprI*));
// Overlap lengths of intervals, functions evaluated at intervals, forbidden times.
void KivRegisterOverlapExtractors(KivLaExtractorSet& set);
// Alternatives, spans and synchronizations.
void KivRegisterAlternativeExtractors(KivLaExtractorSet& set);
// Sequence variables, the constraints over sequences and the neighbour expressions.
void KivRegisterSequenceExtractors(KivLaExtractorSet& set);
// The La order of two intervals of a sequence, for the modelling layer's and the language's
// classes: both given, before (next false) or directly next; next with the first only: it is the
// last; with the second only: it is the first. Null for any other case.
ZovLaObject* KivLaSequenceOrder(ZovLaModel* model, bool next, ZovLaObject* sequence, ZovLaObject* first,
                                ZovLaObject* second, const char* name);
// The same order (same non-zero) or a common subsequence (0) of two La sequences, over the two La
// interval arrays when both are given.
ZovLaObject* KivLaSameSequence(ZovLaModel* model, KivInt same, ZovLaObject* first, ZovLaObject* second,
                               ZovLaObject* intervals1, ZovLaObject* intervals2, const char* name);

// A custom constraint (KivKSRCPConstraintI): a La custom constraint over the array of its variables.
ZovLaObject* KivLaExtractCustomConstraint(KivLaExtractorI& extractor, KivExtractableI* constraint);

// A La maker's result: KivMemoryException when the model gave no memory.
template <class T>
T* KivLaMade(T* object) {
  if (!object) ZovLaThrowNoMemory();
  return object;
}
