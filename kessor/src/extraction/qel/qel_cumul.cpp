// The language's cumul function expressions as La cumul expressions: atoms whose interval and
// heights the model evaluator gives, sums over the combinations of a comprehension, and the
// elements of arrays of cumul functions selected by keys known at extraction. The expression is
// rebuilt under the current values of the generators each time, since its parts stand for
// different objects at different combinations.
#include "extraction/ksr_extractors.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/comprehension.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/cumul_conditional_aggregate.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sched_sub_maps.h"
#include "kiv/scheduling/state_function.h"
#include "zovp/extraction/qel/qel_extractor.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/solver/solver.h"

namespace {

using X = KivLaQelExtractorI;
KivExtractableI* selectedObject(X& x, KivExtractableI* e);
}  // namespace

// The La interval of an interval operand: an interval variable itself, or the interval that an
// element of a map of intervals stands for at the current values of the generators.
ZovLaObject* KivLaQelIntervalOperand(KivLaQelExtractorI& x, KivIntervalExprI* interval) {
  KivExtractableI* v = interval;
  if (!interval->isType(KivIntervalVarI::GetTypeInfo())) v = selectedObject(x, interval);
  return x.extractOperand(v);
}

namespace {

template <class T>
T* made(T* object) {
  if (!object) ZovLaThrowNoMemory();
  return object;
}

// The interval a sub-map element of intervals stands for now.
KivExtractableI* selectedObject(X& x, KivExtractableI* e) {
  KivAdvModelEvaluatorI* evaluator = x.getLanguageEvaluator();
  evaluator->getOrExtractEvalExpr(e);
  if (!evaluator->hasNodeObject(e)) throw KivAlgorithm::ExtractFailure();
  KivExtractableI* selected = evaluator->getNodeObject(e);
  if (!selected) throw KivAlgorithm::ExtractFailure();
  return selected;
}

ZovLaObject* laInterval(X& x, KivIntervalExprI* interval) { return KivLaQelIntervalOperand(x, interval); }

ZovLaObject* groundCumul(X& x, KivCumulFunctionExprI* f);

ZovLaObject* plus(X& x, ZovLaObject* sum, ZovLaObject* term) {
  if (!term) return sum;
  return sum ? made(ZovLaPlus::make(x.getModel(), sum, term)) : term;
}

// An atom whose height is a range is grounded as a modelling atom of its own on the interval it
// stands for now, so that the solutions of the search can save and restore that height.
ZovLaObject* varAtom(X& x, KivAdvCumulVarAtomI* atom) {
  static constexpr int Forms[] = {ZovLaVarCumulAtom::StepAtStart, ZovLaVarCumulAtom::Pulse,
                                  ZovLaVarCumulAtom::StepAtEnd};
  const std::int64_t lo = x.evalInt(atom->getMinHeight());
  const std::int64_t hi = atom->getMaxHeight() ? x.evalInt(atom->getMaxHeight()) : lo;
  if (lo < hi) {
    KivExtractableI* v = atom->getInterval();
    if (!atom->getInterval()->isType(KivIntervalVarI::GetTypeInfo())) v = selectedObject(x, atom->getInterval());
    if (auto* interval = dynamic_cast<KivIntervalVarI*>(v)) {
      const X::GroundAtomKey key{atom, interval, atom->getKind(), lo, hi};
      KivCumulAtomI* ground = x.findGroundAtom(key);
      if (!ground) {
        KivEnvI* env = atom->getEnv();
        ground =
            new (env) KivCumulAtomI(env, interval, lo, hi, !atom->isPulse(), atom->isStepAtStart(), atom->getName());
        x.keepGroundAtom(key, ground);
      }
      return x.extractOperand(ground);
    }
  }
  return made(ZovLaVarCumulAtom::make(x.getModel(), Forms[atom->getKind() + 1], laInterval(x, atom->getInterval()), lo,
                                      hi, atom->getName()));
}

ZovLaObject* constAtom(X& x, KivAdvCumulConstAtomI* atom) {
  const std::int64_t h = x.evalInt(atom->getHeight().getImpl());
  if (atom->isPulse())
    return made(ZovLaConstCumulAtom::make(x.getModel(), x.evalInt(atom->getStart()), x.evalInt(atom->getEnd()), h,
                                          atom->getName()));
  return made(ZovLaConstCumulAtom::makeWithTwoValues(x.getModel(), x.evalInt(atom->getStart()), h, atom->getName()));
}

// The sum of the body at every combination of the comprehension, which must not depend on
// decision variables.
ZovLaObject* aggregate(X& x, KivAggregateCumulExprI* e) {
  KivComprehensionI* comprehension = e->getComprehension();
  if (comprehension && x.dependsOnVariables(comprehension)) throw KivAlgorithm::ExtractFailure();
  ZovLaObject* sum = nullptr;
  KivAdvModelEvaluator::Iterator combinations(x.getLanguageEvaluator(), comprehension);
  for (; combinations.ok(); ++combinations) sum = plus(x, sum, groundCumul(x, e->getBody()));
  combinations.end();
  // An empty sum is the zero function.
  return sum ? sum : made(ZovLaConstCumulAtom::make(x.getModel(), 0, 0, 0));
}

ZovLaObject* groundCumul(X& x, KivCumulFunctionExprI* f) {
  if (auto* a = dynamic_cast<KivAdvCumulVarAtomI*>(f)) return varAtom(x, a);
  if (auto* a = dynamic_cast<KivAdvCumulConstAtomI*>(f)) return constAtom(x, a);
  if (auto* a = dynamic_cast<KivAggregateCumulExprI*>(f)) return aggregate(x, a);
  if (auto* s = dynamic_cast<KivAddCumulFunctionsI*>(f))
    return made(ZovLaPlus::make(x.getModel(), groundCumul(x, s->getLeft()), groundCumul(x, s->getRight())));
  if (auto* n = dynamic_cast<KivNegateCumulFunctionI*>(f))
    return made(ZovLaUnaryMinus::make(x.getModel(), groundCumul(x, n->getOperand())));
  if (auto* level = dynamic_cast<KivCumulFunctionExprSubMapExprI*>(f)) {
    // The element the keys select now.
    auto* selected = static_cast<KivExtractableI*>(level->getItem(x.getLanguageEvaluator()).getPointer());
    if (!selected || !selected->isType(KivCumulFunctionExprI::GetTypeInfo())) throw KivAlgorithm::ExtractFailure();
    return groundCumul(x, static_cast<KivCumulFunctionExprI*>(selected));
  }
  if (f->isType(KivCumulAtomI::GetTypeInfo())) return x.extractOperand(f);
  throw KivAlgorithm::CannotExtractException(x.getSolver(), f);
}

ZovLaObject* extractCumul(X& x, KivExtractableI* e) { return groundCumul(x, static_cast<KivCumulFunctionExprI*>(e)); }

// The level window: the function is rebuilt for the current values of the generators (the
// constraint may be the body of a forall).
ZovLaObject* groundedCumul(KivLaExtractorI& x, KivCumulFunctionExprI* f) { return groundCumul(static_cast<X&>(x), f); }

ZovLaObject* extractAlwaysInWindow(X& x, KivExtractableI* e) {
  return KivLaExtractAlwaysInWindow(x, e, &groundedCumul);
}

// The level within [level1, level2] (level1 alone: that value) while an interval executes.
ZovLaObject* extractAlwaysInInterval(X& x, KivExtractableI* e) {
  auto* k = static_cast<KivAlwaysInIntervalVarI*>(e);
  KivNumExprI* high = k->hasLevel2() ? k->getLevel2() : k->getLevel1();
  for (KivNumExprI* bound : {k->getLevel1(), high})
    if (!bound || !x.canEvaluate(bound)) throw KivAlgorithm::ExtractFailure();
  ZovLaObject* cumul = groundCumul(x, k->getFunction());
  return made(ZovLaCumulAlwaysIn::make(x.getModel(), cumul, laInterval(x, k->getInterval()), x.evalInt(k->getLevel1()),
                                       x.evalInt(high), e->getName()));
}

// The height of a cumul expression at an interval's start (sub-kind 1) or end (0).
ZovLaObject* extractHeight(X& x, KivExtractableI* e) {
  auto* h = static_cast<KivAdvCumulHeightExprI*>(e);
  if (h->getAbsentValue() && !x.canEvaluate(h->getAbsentValue())) throw KivAlgorithm::ExtractFailure();
  const std::int64_t absent = h->getAbsentValue() ? x.evalInt(h->getAbsentValue()) : 0;
  ZovLaObject* interval = laInterval(x, h->getInterval());
  return made(ZovLaCumulHeight::make(x.getModel(), h->getAtStart() ? 1 : 0, interval, groundCumul(x, h->getFunction()),
                                     absent, e->getName()));
}

}  // namespace

void KivLaQelRegisterCumulExtractors(KivLaQelExtractorSet& set) {
  set.registerQelFunction<&extractCumul>(KivAdvCumulVarAtomI::GetTypeIndex());
  set.registerQelFunction<&extractCumul>(KivAdvCumulConstAtomI::GetTypeIndex());
  set.registerQelFunction<&extractCumul>(KivAggregateCumulExprI::GetTypeIndex());
  set.registerQelFunction<&extractCumul>(KivCumulFunctionExprSubMapExprI::GetTypeIndex());
  set.registerQelFunction<&extractCumul>(KivCumulFunctionExprSubMapRootI::GetTypeIndex());
  set.registerQelFunction<&extractCumul>(KivCumulFunctionExprSubMapSubI::GetTypeIndex());
  set.registerQelFunction<&extractAlwaysInWindow>(KivAlwaysInIntervalI::GetTypeIndex());
  set.registerQelFunction<&extractAlwaysInInterval>(KivAlwaysInIntervalVarI::GetTypeIndex());
  set.registerQelFunction<&extractHeight>(KivAdvCumulHeightExprI::GetTypeIndex());
}
