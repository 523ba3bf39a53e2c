/*
 * Measures how a decoding went, either live from the solver or from the record kept with a
 * solution. Both sources fill the same set of counts, and a feature applies its one rule to
 * whichever it is given, so live and stored values agree in meaning. A count that is not known is
 * NaN and passes through the rules as NaN. The evaluators and the comparator read solutions for
 * feasibility, completion and objective values, and the extraction part pairs model components
 * with their solver twins.
 */
#include "zovp/multipoint/decoders/ea_features.h"

#include <limits>

#include "kiv/array.h"
#include "kiv/objective.h"
#include "kiv/solution.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/objective.h"
#include "zovp/multipoint/model/ea_solution_data.h"
#include "zovp/multipoint/solver/ea_decoder.h"
#include "zovp/multipoint/solver/ea_settings.h"
#include "zovp/multipoint/solver/ea_solver.h"
#include "zovp/sched/scheduler.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

KIV_RTTI_DEFINE(KivEADecodingFeatureI, KivEAStoredParamI)
KIV_RTTI_DEFINE(KivEANumberOfBoundVarsFeatureI, KivEADecodingFeatureI)
KIV_RTTI_DEFINE(KivEANumberOfUnboundVarsFeatureI, KivEADecodingFeatureI)
KIV_RTTI_DEFINE(KivEAFeasibleFeatureI, KivEADecodingFeatureI)
KIV_RTTI_DEFINE(KivEANumberOfFailsFeatureI, KivEADecodingFeatureI)
KIV_RTTI_DEFINE(KivEANumberOfIntronGenesFeatureI, KivEADecodingFeatureI)
KIV_RTTI_DEFINE(KivEANumberOfFailingGenesFeatureI, KivEADecodingFeatureI)
KIV_RTTI_DEFINE(KivEANumberOfReducingGenesFeatureI, KivEADecodingFeatureI)
KIV_RTTI_DEFINE(KivEALogSearchSpaceReductionI, KivEADecodingFeatureI)
KIV_RTTI_DEFINE(KivEAObjectiveFeatureI, KivEAStoredParamI)
KIV_RTTI_DEFINE_NAMED(KivEACompletionEvaluatorI, KivKSREvaluatorI<KivSolution>, "KivEACompletionEvaluatorI")
KIV_RTTI_DEFINE_NAMED(KivEAFeasibilityEvaluatorI, KivKSREvaluatorI<KivSolution>, "KivEAFeasibilityEvaluatorI")
KIV_RTTI_DEFINE_NAMED(KivEASolutionObjectiveEvaluatorI, KivKSREvaluatorI<KivSolution>,
                      "KivEASolutionObjectiveEvaluatorI")
KIV_RTTI_DEFINE_NAMED(KivEASolutionObjectiveSpanComparatorI, KivKSRComparatorI<KivSolution>,
                      "KivEASolutionObjectiveSpanComparatorI")
KIV_RTTI_DEFINE_NAMED(KivEAEncodingGetNumberOfGenesI, KivKSREvaluatorI<KivCP>, "KivEAEncodingGetNumberOfGenesI")

namespace ea_features {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Total that the three gene ratios divide by. With no genes at all they become 0 / 0, which is
// NaN.
double genes(const KivEADecodingCounts& c) { return c.intronGenes + c.failingGenes + c.reducingGenes; }

// The rules of the features, one per class.
double completion(const KivEADecodingCounts& c) { return c.bound / (c.unbound + c.bound); }
// Complement of completion: 30 bound and 10 unbound variables give 0.75 and 0.25. With no
// variables both are NaN.
double unbound(const KivEADecodingCounts& c) { return c.unbound / (c.unbound + c.bound); }
double feasible(const KivEADecodingCounts& c) { return c.feasible; }
double fails(const KivEADecodingCounts& c) { return c.fails; }
double intron(const KivEADecodingCounts& c) { return c.intronGenes / genes(c); }
double failing(const KivEADecodingCounts& c) { return c.failingGenes / genes(c); }
double reducing(const KivEADecodingCounts& c) { return c.reducingGenes / genes(c); }
double searchSpace(const KivEADecodingCounts& c) { return c.searchSpaceReduction; }

// Adds the scheduler's share when the solver has a converter with a scheduler, so both readings
// that live() subtracts must be taken in this way.
double logSearchSpace(KivCPI* solver) {
  ZovsSchedulerI* scheduler = solver->getConverter() ? solver->getConverter()->getScheduler() : nullptr;
  return solver->getLogSearchSpace() + (scheduler ? scheduler->getLogSearchSpace() : 0.0);
}

double d(std::int64_t v) { return static_cast<double>(v); }

}  // namespace ea_features

// ---- counts and features -------------------------------------------------------------------------

KivEADecodingCounts KivEADecodingCounts::live(KivCPI* solver) {
  using ea_features::d;
  const double n = d(KivEAModelSize(solver));
  const double u = d(solver->getCurrentSearchSize());
  // Bound variables are the model size less those still to be searched. The other counts begin as
  // NaN and stay so when no EA solver is current.
  KivEADecodingCounts c{
      n - u,           u, ea_features::NaN, ea_features::NaN, ea_features::NaN, ea_features::NaN, ea_features::NaN,
      ea_features::NaN};
  if (const KivKSREASolverI* s = KivCurrentEASolver(solver)) {
    c.feasible = s->feasible != 0 ? 1.0 : 0.0;
    // The solver's fail counter keeps running, so the value at the start of the completion is
    // subtracted.
    c.fails = d(solver->getNumberOfFails() - s->failsAtCompletionStart);
    c.intronGenes = d(s->getIntronGeneCount());
    c.failingGenes = d(s->getFailingGeneCount());
    c.reducingGenes = d(s->getReducingGeneCount());
    // A difference of logarithms, hence the logarithm of the factor by which decoding shrank the
    // space: 50 before and 20 now gives 30.
    c.searchSpaceReduction = s->logSearchSpaceAtDecode - ea_features::logSearchSpace(solver);
  }
  return c;
}

// Reads the counts recorded with a solution. Without a solution or without a record all of them
// are NaN, so no feature mistakes missing data for a zero.
KivEADecodingCounts KivEADecodingCounts::stored(const KivSolutionI* solution) {
  using ea_features::d;
  const KivKSREASolutionDataI* r = solution ? KivKSREASolutionDataI::get(solution) : nullptr;
  if (!r)
    return KivEADecodingCounts{ea_features::NaN, ea_features::NaN, ea_features::NaN, ea_features::NaN,
                               ea_features::NaN, ea_features::NaN, ea_features::NaN, ea_features::NaN};
  return KivEADecodingCounts{d(r->boundVarCount),     d(r->unboundVarCount),     r->feasible ? 1.0 : 0.0,
                             d(r->failCount),         d(r->intronGeneCount),     d(r->failingGeneCount),
                             d(r->reducingGeneCount), r->logSearchSpaceReduction};
}

KivEADecodingFeatureI::~KivEADecodingFeatureI() = default;

// Live value, taken from the solver's present state; getStoredValue() applies the same rule to the
// recorded counts.
double KivEADecodingFeatureI::evaluate(const KivCP& solver) const {
  return rule_(KivEADecodingCounts::live(solver.getImpl()));
}

double KivEADecodingFeatureI::getStoredValue(KivSolutionI* solution) const {
  return rule_(KivEADecodingCounts::stored(solution));
}

// Generates the constructor and destructor of a feature class. The constructor hands the base the
// feature's name and the address of its rule, which is all that distinguishes these classes here.
#define KIV_EA_DECODING_FEATURE_DEFINE(Class, Name, Rule)                                                      \
  Class::Class(KivGenAlloc* memoryManager) : KivEADecodingFeatureI(memoryManager, Name, &ea_features::Rule) {} \
  Class::~Class() = default;
KIV_EA_DECODING_FEATURE_DEFINE(KivEANumberOfBoundVarsFeatureI, "completion", completion)
KIV_EA_DECODING_FEATURE_DEFINE(KivEANumberOfUnboundVarsFeatureI, "unbound", unbound)
KIV_EA_DECODING_FEATURE_DEFINE(KivEAFeasibleFeatureI, "feasible", feasible)
KIV_EA_DECODING_FEATURE_DEFINE(KivEANumberOfFailsFeatureI, "failCount", fails)
KIV_EA_DECODING_FEATURE_DEFINE(KivEANumberOfIntronGenesFeatureI, "intronGenes", intron)
KIV_EA_DECODING_FEATURE_DEFINE(KivEANumberOfFailingGenesFeatureI, "failingGenes", failing)
KIV_EA_DECODING_FEATURE_DEFINE(KivEANumberOfReducingGenesFeatureI, "reducingGenes", reducing)
KIV_EA_DECODING_FEATURE_DEFINE(KivEALogSearchSpaceReductionI, "searchSpace", searchSpace)
#undef KIV_EA_DECODING_FEATURE_DEFINE

KivEAObjectiveFeatureI::KivEAObjectiveFeatureI(KivGenAlloc* memoryManager, const KivKSREASettings* settings)
    : KivEAStoredParamI(memoryManager, "objective"), settings_(settings) {}

KivEAObjectiveFeatureI::~KivEAObjectiveFeatureI() = default;

// Reads the solver's current objective value directly; the evaluator from the settings is
// consulted for stored solutions, not here.
double KivEAObjectiveFeatureI::evaluate(const KivCP& solver) const {
  return static_cast<double>(solver.getImpl()->getObjValue());
}

double KivEAObjectiveFeatureI::getStoredValue(KivSolutionI* solution) const {
  // An evaluator in the settings takes precedence over the value saved in the solution.
  if (settings_ && settings_->objectiveValueEvaluator)
    return settings_->objectiveValueEvaluator->evaluate(KivSolution(solution), nullptr, nullptr);
  return static_cast<double>(solution->getObjectiveValue(solution->getObjective()));
}

// ---- the decoder's features ------------------------------------------------------------------------

KivEADecoderFeatures::KivEADecoderFeatures(KivGenAlloc* m, const KivKSREASettings* settings) {
  // Each feature is held by the array as soon as it is made, so a failing allocation leaves the
  // ones made to the destructor.
  struct Deleter {
    // Deletes the features made so far if a later one throws, since the destructor of a half-built
    // object does not run. This relies on the slots not yet filled being null.
    KivEAStoredParamI** features;
    bool done = false;
    ~Deleter() {
      if (!done)
        for (int i = 0; i < Count; ++i) delete features[i];
    }
  } guard{features_};
  features_[0] = new (m) KivEANumberOfBoundVarsFeatureI(m);
  features_[1] = new (m) KivEANumberOfUnboundVarsFeatureI(m);
  features_[2] = new (m) KivEAFeasibleFeatureI(m);
  features_[3] = new (m) KivEANumberOfFailsFeatureI(m);
  // The objective feature exists just when the settings name a solver with an objective. Otherwise
  // its slot stays empty, and the users of the array must expect that.
  if (settings && settings->cp && settings->cp->getObjective())
    features_[ObjectiveIndex] = new (m) KivEAObjectiveFeatureI(m, settings);
  features_[5] = new (m) KivEANumberOfIntronGenesFeatureI(m);
  features_[6] = new (m) KivEANumberOfFailingGenesFeatureI(m);
  features_[7] = new (m) KivEANumberOfReducingGenesFeatureI(m);
  features_[8] = new (m) KivEALogSearchSpaceReductionI(m);
  // Set last: from here on the destructor of KivEADecoderFeatures is responsible for the features.
  guard.done = true;
}

KivEADecoderFeatures::~KivEADecoderFeatures() {
  // Deleting the empty objective slot does nothing, so no test is needed.
  for (KivEAStoredParamI* feature : features_) delete feature;
}

// Hands out plain pointers while the features remain owned here, so the array must not be used for
// them after this object is gone.
void KivEADecoderFeatures::collect(KivArrayI* parameters) const {
  for (KivEAStoredParamI* feature : features_)
    if (feature) parameters->add(static_cast<void*>(feature));
}

// ---- extraction ----------------------------------------------------------------------------------

KivEAExtractVisitorI::~KivEAExtractVisitorI() = default;

// Makes the solver twin of an encoding or an incomplete decoder by its own extract(). Any other
// kind of component gives null.
ZovEAComponentI* KivEAExtractComponent(KivEAComponentI* component, KivKSREASolverI* eaSolver) {
  if (component->isType(KivEAEncodingI::GetTypeInfo()))
    return static_cast<KivEAEncodingI*>(component)->extract(eaSolver);
  if (component->isType(KivEAIncompleteDecoderI::GetTypeInfo()))
    return static_cast<KivEAIncompleteDecoderI*>(component)->extract(eaSolver);
  return nullptr;
}

void KivEAExtractVisitorI::visitComponent(KivEAComponentI* component) {
  // A component reached a second time keeps the twin it already has, so shared components are
  // extracted once.
  if (eaSolver_->findComponent(component)) return;
  ZovEAComponentI* twin = KivEAExtractComponent(component, eaSolver_);
  // A component without a twin is not registered, so the next visit to it tries the extraction
  // again.
  if (twin) eaSolver_->setComponent(component, twin);
}

// ---- evaluators ----------------------------------------------------------------------------------

double KivEASolutionObjectiveValue(const KivKSREASolverI* eaSolver, KivSolutionI* solution, std::int64_t criterion) {
  const KivKSREASettings& settings = eaSolver->getSettings();
  // A custom evaluator replaces the model's objective altogether, and criterion then plays no
  // part.
  if (settings.objectiveValueEvaluator)
    return settings.objectiveValueEvaluator->evaluate(KivSolution(solution), eaSolver->comparisonContext, nullptr);
  // The objective's value vector holds the saved values times the sense; undoing the sense gives the
  // value as the model states it, which the objective comparator orders by the sense.
  const ZovKSRObjective* objective = eaSolver->getSolver() ? eaSolver->getSolver()->getObjective() : nullptr;
  // NaN marks a value that cannot be had: no objective in the model, none in the solution, or a
  // criterion past the last one.
  if (!objective || !solution->getObjective()) return ea_features::NaN;
  const ZovKSRObjectiveValue values =
      objective->getValueOfSolution(KivSolution(solution), KivObjective(solution->getObjective()));
  if (values.getCount() <= criterion) return ea_features::NaN;
  // With sense -1 the vector holds the negated value, so a saved 42 arrives as -42 and is turned
  // back into 42.
  return objective->getSense() == -1 ? -values[criterion] : values[criterion];
}

double KivEACompletionEvaluatorI::compute(const KivSolution& solution, void*, KivKSRCacheSet*) const {
  return static_cast<double>(decoder_->getCompletion(solution.getImpl()));
}

double KivEAFeasibilityEvaluatorI::compute(const KivSolution& solution, void*, KivKSRCacheSet*) const {
  // A solution without a record counts as infeasible and gives 0, unlike the stored feature, which
  // gives NaN.
  const KivKSREASolutionDataI* record = KivKSREASolutionDataI::get(solution.getImpl());
  return record && record->feasible ? 1.0 : 0.0;
}

double KivEASolutionObjectiveEvaluatorI::compute(const KivSolution& solution, void*, KivKSRCacheSet*) const {
  return KivEASolutionObjectiveValue(eaSolver_, solution.getImpl(), criterion_);
}

// Orders two solutions by the spans of their objective values, criterion by criterion; the first
// one that differs decides, and 0 means that none did.
int KivEASolutionObjectiveSpanComparatorI::compare(const KivSolution& a, const KivSolution& b, void* context,
                                                   KivKSRCacheSet* cacheSet) const {
  const KivKSREASolutionDataI* x = KivKSREASolutionDataI::get(a.getImpl());
  const KivKSREASolutionDataI* y = KivKSREASolutionDataI::get(b.getImpl());
  const auto count = static_cast<std::size_t>(count_);
  // Spans are used if both solutions have recorded them for all criteria. Otherwise the whole
  // comparison goes by value, so spans and plain values are never mixed.
  if (!x || !y || x->objectiveLow.size() < count || y->objectiveLow.size() < count)
    return byValue_->compare(a, b, context, cacheSet);
  for (std::size_t i = 0; i < count; ++i)
    if (const int c = ZovKSRObjective::compareSpans(x->objectiveLow[i], x->objectiveHigh[i], y->objectiveLow[i],
                                                    y->objectiveHigh[i]))
      return c;
  return 0;
}

// Asks the encoding for its gene count under the EA solver that is current in the given solver, so
// the result depends on which one is running.
double KivEAEncodingGetNumberOfGenesI::compute(const KivCP& solver, void*, KivKSRCacheSet*) const {
  return static_cast<double>(encoding_->getNumberOfGenes(KivCurrentEASolver(solver.getImpl())));
}

KivEACompletionEvaluatorI* KivEACompletionEvaluator::create(KivGenAlloc* m, const KivEAIncompleteDecoderI* decoder) {
  return new (m) KivEACompletionEvaluatorI(m, decoder);
}

KivEAFeasibilityEvaluatorI* KivEAFeasibilityEvaluator::create(KivGenAlloc* m) {
  return new (m) KivEAFeasibilityEvaluatorI(m);
}

// criterion is the index into the objective's value vector, counted from 0; an index past its end
// makes the evaluator return NaN unless the settings supply their own evaluator.
KivEASolutionObjectiveEvaluatorI* KivEASolutionObjectiveEvaluator::create(KivGenAlloc* m,
                                                                          const KivKSREASolverI* eaSolver,
                                                                          std::int64_t criterion) {
  return new (m) KivEASolutionObjectiveEvaluatorI(m, eaSolver, criterion);
}

KivEAEncodingGetNumberOfGenesI* KivEAEncodingGetNumberOfGenes::create(KivGenAlloc* m, const KivEAEncodingI* encoding) {
  return new (m) KivEAEncodingGetNumberOfGenesI(m, encoding);
}
