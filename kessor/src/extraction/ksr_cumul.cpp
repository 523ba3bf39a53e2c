// Object extractors of the cumul function expressions of the modelling layer: atoms on an
// interval or at fixed times, sums and negations (the presolve gathers them into one function per
// constrained expression), and the level constraints over a time window.
#include "extraction/ksr_extractors.h"
#include "kiv/algorithm.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/state_function.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"

namespace {

using Extractor = KivLaExtractorI;

ZovLaObject* extractCumulAtom(Extractor& x, KivExtractableI* e) {
  auto* atom = static_cast<KivCumulAtomI*>(e);
  ZovLaModel* model = x.getModel();
  if (KivIntervalVarI* interval = atom->getInterval()) {
    const int form = atom->isPulse()         ? ZovLaVarCumulAtom::Pulse
                     : atom->isStepAtStart() ? ZovLaVarCumulAtom::StepAtStart
                                             : ZovLaVarCumulAtom::StepAtEnd;
    return KivLaMade(ZovLaVarCumulAtom::make(model, form, x.extractOperand(interval), atom->getHeightMin(),
                                             atom->getHeightMax(), e->getName()));
  }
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

ZovLaObject* extractedCumul(Extractor& x, KivCumulFunctionExprI* f) { return x.extractOperand(f); }

ZovLaObject* extractAlwaysInWindow(Extractor& x, KivExtractableI* e) {
  return KivLaExtractAlwaysInWindow(x, e, &extractedCumul);
}

}  // namespace

ZovLaObject* KivLaExtractAlwaysInWindow(KivLaExtractorI& x, KivExtractableI* e,
                                        ZovLaObject* (*cumulOf)(KivLaExtractorI&, KivCumulFunctionExprI*)) {
  auto* k = static_cast<KivAlwaysInIntervalI*>(e);
  for (KivNumExprI* bound : {k->getStart(), k->getEnd(), k->getLevel1(), k->getLevel2()})
    if (!bound || !x.canEvaluate(bound)) throw KivAlgorithm::ExtractFailure();
  ZovLaObject* cumul = cumulOf(x, k->getFunction());
  return KivLaMade(ZovLaCumulAlwaysIn::makeForRange(x.getModel(), cumul, x.evalInt(k->getStart()),
                                                    x.evalInt(k->getEnd()), x.evalInt(k->getLevel1()),
                                                    x.evalInt(k->getLevel2()), e->getName()));
}

void KivRegisterCumulExtractors(KivLaExtractorSet& set) {
  set.registerFunction<&extractCumulAtom>(KivCumulAtomI::GetTypeIndex());
  set.registerFunction<&extractCumulSum>(KivAddCumulFunctionsI::GetTypeIndex());
  set.registerFunction<&extractCumulNegation>(KivNegateCumulFunctionI::GetTypeIndex());
  set.registerFunction<&extractAlwaysInWindow>(KivAlwaysInIntervalI::GetTypeIndex());
}
