// Object extractors of the cumul function expressions of the modelling layer: atoms on an
// interval or at fixed times, sums and negations (the presolve gathers them into one function per
// constrained expression), and the level constraints over a time window.
#include "extraction/ksr_extractors.h"
#include "kiv/algorithm.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/state_function.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"

namespace {

using Extractor = KivLaExtractorI;

// Builds La objects for cumul atoms, for their sums and negations, and for constraints on the
// level over a time window. Sums and negations extract their operands through x, so a tree of
// modelling functions becomes a tree of La objects with atoms at its leaves. The window constraint
// obtains its function through a callback: the registered extractor passes plain extraction, and
// another caller can supply a different way. It raises ExtractFailure when the window or the
// levels have no La form.
ZovLaObject* extractCumulAtom(Extractor& x, KivExtractableI* e) {
  auto* atom = static_cast<KivCumulAtomI*>(e);
  ZovLaModel* model = x.getModel();
  if (KivIntervalVarI* interval = atom->getInterval()) {
    // An interval atom that is neither a pulse nor a step at the start is taken as a step at the
    // end.
    const int form = atom->isPulse()         ? ZovLaVarCumulAtom::Pulse
                     : atom->isStepAtStart() ? ZovLaVarCumulAtom::StepAtStart
                                             : ZovLaVarCumulAtom::StepAtEnd;
    return KivLaMade(ZovLaVarCumulAtom::make(model, form, x.extractOperand(interval), atom->getHeightMin(),
                                             atom->getHeightMax(), e->getName()));
  }
  // Without an interval the times are fixed numbers. A pulse uses the start, the end and the
  // minimum height, whereas a step uses only the start and the minimum height.
  if (atom->isPulse())
    return KivLaMade(
        ZovLaConstCumulAtom::make(model, atom->getStart(), atom->getEnd(), atom->getHeightMin(), e->getName()));
  return KivLaMade(ZovLaConstCumulAtom::makeWithTwoValues(model, atom->getStart(), atom->getHeightMin(), e->getName()));
}

ZovLaObject* extractCumulSum(Extractor& x, KivExtractableI* e) {
  auto* sum = static_cast<KivAddCumulFunctionsI*>(e);
  return KivLaMade(ZovLaPlus::make(x.getModel(), x.extractOperand(sum->getLeft()), x.extractOperand(sum->getRight())));
}

ZovLaObject* extractCumulNegation(Extractor& x, KivExtractableI* e) {
  auto* negation = static_cast<KivNegateCumulFunctionI*>(e);
  return KivLaMade(ZovLaUnaryMinus::make(x.getModel(), x.extractOperand(negation->getOperand())));
}

// Has the signature KivLaExtractAlwaysInWindow expects of its callback and does no more than
// extract the function as an ordinary operand.
ZovLaObject* extractedCumul(Extractor& x, KivCumulFunctionExprI* f) { return x.extractOperand(f); }

ZovLaObject* extractAlwaysInWindow(Extractor& x, KivExtractableI* e) {
  return KivLaExtractAlwaysInWindow(x, e, &extractedCumul);
}

}  // namespace

ZovLaObject* KivLaExtractAlwaysInWindow(KivLaExtractorI& x, KivExtractableI* e,
                                        ZovLaObject* (*cumulOf)(KivLaExtractorI&, KivCumulFunctionExprI*)) {
  auto* k = static_cast<KivAlwaysInIntervalI*>(e);
  // Both ends of the window must be present and computable now, because they are passed on as
  // plain integers. The test comes before the cumul function is extracted, so a refusal here
  // creates no object for it.
  for (KivNumExprI* bound : {k->getStart(), k->getEnd()})
    if (!bound || !x.canEvaluate(bound)) throw KivAlgorithm::ExtractFailure();
  KivNumExprI* low = k->getLevel1();
  KivNumExprI* high = k->getLevel2();
  // Both levels must exist, but unlike the window ends they may depend on decision variables.
  if (!low || !high) throw KivAlgorithm::ExtractFailure();
  const std::int64_t start = x.evalInt(k->getStart());
  const std::int64_t end = x.evalInt(k->getEnd());
  const bool lowKnown = x.canEvaluate(low);
  const bool highKnown = x.canEvaluate(high);
  ZovLaObject* cumul = cumulOf(x, k->getFunction());
  ZovLaModel* model = x.getModel();
  // With both levels known, any window can be expressed and all four numbers go in directly, for
  // example the levels 2 to 5 over the times 0 to 10.
  if (lowKnown && highKnown)
    return KivLaMade(
        ZovLaCumulAlwaysIn::makeForRange(model, cumul, start, end, x.evalInt(low), x.evalInt(high), e->getName()));
  // A level bound that depends on decision variables: a range over the whole horizon, where a known
  // bound that does not restrict the level is left out.
  if (start > KivIntervalMin || end < KivIntervalMax) throw KivAlgorithm::ExtractFailure();
  // Gives the La operand for one level, or null for no restriction on that side. A known lower
  // level of 0 gives null and one of 2 gives the constant 2.0; a known upper level gives null from
  // KivIntervalMax on.
  auto bound = [&](KivNumExprI* level, bool known, bool lower) -> ZovLaObject* {
    if (!known) return x.extractOperand(level);
    const std::int64_t v = x.evalInt(level);
    if (lower ? v <= 0 : v >= KivIntervalMax) return nullptr;
    return KivLaMade(ZovLaConstant::make(model, static_cast<double>(v)));
  };
  // At least one level is not known at this point, so at least one of the two operands comes from
  // extracting an expression and not from the null case.
  ZovLaObject* lower = bound(low, lowKnown, true);
  ZovLaObject* upper = bound(high, highKnown, false);
  return KivLaMade(ZovLaCumulRange::make(model, cumul, lower, upper, e->getName()));
}

// The entry for KivAlwaysInIntervalI uses the wrapper, since a registered function takes only the
// extractor and the node and has no place for the callback.
void KivRegisterCumulExtractors(KivLaExtractorSet& set) {
  set.registerFunction<&extractCumulAtom>(KivCumulAtomI::GetTypeIndex());
  set.registerFunction<&extractCumulSum>(KivAddCumulFunctionsI::GetTypeIndex());
  set.registerFunction<&extractCumulNegation>(KivNegateCumulFunctionI::GetTypeIndex());
  set.registerFunction<&extractAlwaysInWindow>(KivAlwaysInIntervalI::GetTypeIndex());
}
