/*
 * Sets up the neighbourhoods that a self-adapting search picks from, along with the numbers that
 * steer its effort. Facts read from the scheduler decide which kinds are worth having, and each
 * kind registers one learner per setting. On each pick the learners supply values, a new
 * neighbourhood is built from them, and ZovsPickNeighbourhood hands it out. A table with one row
 * per kind ties names, settings and constructors together, so registration and drawing follow the
 * same list.
 */
#include "zovp/search/lns/lns_portfolio.h"

#include <algorithm>
#include <cmath>

#include "zovp/kernel/manager.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/time_net.h"
#include "zovp/search/lns/neighbourhoods.h"
#include "zovp/solver/solver.h"

ZovsLNSFailureDirectedShare ZovsDecideFailureDirectedShare(double emphasis, bool off, std::int64_t worker,
                                                           std::int64_t masterWorkers) {
  ZovsLNSFailureDirectedShare d;
  // Worker 0 is treated as worker 1.
  const std::int64_t w = worker == 0 ? 1 : worker;
  if (emphasis == 0 || off) {
    d.disabled = true;
  } else if (emphasis == -1) {
    // With an emphasis of -1 only the first worker stays enabled, and its share grows with
    // masterWorkers; below two the default share stands.
    d.disabled = w > 1;
    if (masterWorkers >= 4)
      d.share = 0.95;
    else if (masterWorkers == 3)
      d.share = 0.9;
    else if (masterWorkers == 2)
      d.share = 0.85;
  } else {
    // The emphasis is spent one whole worker at a time. An emphasis of 2.5 gives workers 1 and 2 a
    // full share after clamping, worker 3 gets 0.5, and worker 4 comes to -0.5 and is disabled.
    d.share = emphasis - static_cast<double>(w - 1);
    if (d.share <= 0) {
      d.share = 0;
      d.disabled = true;
    } else if (d.share > 1) {
      d.share = 1;
    }
  }
  return d;
}

// Stretches the part of the factor above 1: 1.15 becomes about 2.24, while 1 stays 1 and means no
// growth.
double ZovsLNSFailLimitGrowth(double restartGrowthFactor) { return (restartGrowthFactor - 1) * 8.28427125 + 1; }

std::int64_t ZovsLNSGrowFailLimit(std::int64_t failLimit, std::int64_t restartFailLimit, double growth) {
  if (failLimit < 0) failLimit = 0;
  // Zero times any growth would stay zero, so the first step comes from the restart limit. With a
  // restart limit of 100 the sequence starts 0, 200 and, at growth 2.24264, 449.
  if (failLimit == 0) return 2 * restartFailLimit;
  return static_cast<std::int64_t>(std::ceil(static_cast<double>(failLimit) * growth));
}

std::vector<double> ZovsLNSFailLimitLadder(std::int64_t intervalCount, bool linear) {
  const auto n = static_cast<double>(intervalCount);
  if (linear) {
    // The maximum in the divisor keeps an empty model from dividing by zero. For 100 intervals f
    // is 150 and the ladder is 0, 5, 10, 20, 50, 150.
    const double f = n * std::min(1.5 * n, 1000.0) / std::max(n, 1.0);
    std::vector<double> ladder{0, 0.05 * f / 1.5, 0.1 * f / 1.5, 0.2 * f / 1.5, 0.5 * f / 1.5, f};
    // Holds from about 60000 intervals on, where f has levelled off at 1000 and would no longer
    // follow the model size.
    if (0.05 * n >= 3000) ladder.push_back(0.05 * n);
    return ladder;
  }
  // Grows roughly with the cube root of the interval count. One interval gives d = 60 and the
  // ladder 0, 2, 4, 8, 15, 30, 60.
  const double d = 60 * std::pow(std::max(n, 1.0), 0.3333);
  std::vector<double> ladder{0};
  double previous = std::ceil(d / 32);
  if (previous > 0) ladder.push_back(previous);
  for (double divisor : {16.0, 8.0, 4.0, 2.0, 1.0}) {
    const double candidate = std::ceil(d / divisor);
    // A step is added only when it rises, so rounding up cannot put the same limit in twice.
    if (candidate > previous) ladder.push_back(candidate);
    previous = candidate;
  }
  return ladder;
}

ZovsLNSPortfolioFacts ZovsLNSReadPortfolioFacts(ZovsSchedulerI* scheduler) {
  ZovsLNSPortfolioFacts f;
  f.sequences = scheduler->getRegistry(ZovsSchedulerI::Sequences).size();
  f.cumulFunctions = scheduler->getRegistry(ZovsSchedulerI::CumulFunctions).size();
  f.stateFunctions = scheduler->getRegistry(ZovsSchedulerI::StateFunctions).size();
  f.sequenceCreated = f.sequences > 0;
  f.sameSequence = scheduler->getRegistry(ZovsSchedulerI::SameSequences).size() > 0;
  // Without a time network the component counts keep their defaults.
  if (ZovsTimeNetI* net = scheduler->getTimeNet()) {
    f.weakComponents = net->getWeakComponentCount();
    f.strongComponents = net->getStrongComponentCount();
  }
  f.intervals = scheduler->getNumberOfIntervals();
  return f;
}

std::vector<ZovsLNHoodKind> ZovsLNSWrapperKinds(const ZovsLNSPortfolioFacts& f) {
  // With no resource of these three sorts, only the kind that works on time bounds is offered.
  if (f.sequences == 0 && f.cumulFunctions == 0 && f.stateFunctions == 0) return {ZovsLNHoodKind::TimeSlack};
  std::vector<ZovsLNHoodKind> kinds{ZovsLNHoodKind::Randomized, ZovsLNHoodKind::TimeWindow};
  // Components are useful only if they really group intervals. Of 10 intervals, 3 components
  // qualify, but 1 holds everything together and 10 group nothing.
  auto splits = [&](std::int64_t c) { return 1 < c && c < f.intervals; };
  if (splits(f.weakComponents) || splits(f.strongComponents)) kinds.push_back(ZovsLNHoodKind::TemporalCorrelation);
  kinds.push_back(ZovsLNHoodKind::SlackBased);
  if (f.sequenceCreated) kinds.push_back(ZovsLNHoodKind::SequenceBlock);
  return kinds;
}

namespace {

using Values = std::vector<double>;
const Values SizeValues{0.02, 0.05, 0.1, 0.15, 0.2, 0.5};
const Values PositionValues{0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};

// One row per kind: its texts, its settings in the order the neighbourhood takes them, and whether
// it carries the two flag settings.
using LNHoodMaker = std::unique_ptr<ZovsSimpleLNHoodI> (*)(ZovManagerI*, KivRandomBaseI*, const Values&, const char*);

// The order of settings is a contract: makeGoal draws the values in this order and the makers read
// them as v[0] and v[1].
struct LNHoodRow {
  const char* className;
  const char* name;
  std::vector<std::pair<const char*, Values>> settings;
  bool flags;
  LNHoodMaker make;
};

// These templates wrap the constructors as plain functions of one signature, so that a row can
// store a pointer to them.
template <class Hood>
std::unique_ptr<ZovsSimpleLNHoodI> makeOneValue(ZovManagerI* m, KivRandomBaseI* r, const Values& v, const char* n) {
  return std::make_unique<Hood>(m, r, v[0], n);
}
template <class Hood>
std::unique_ptr<ZovsSimpleLNHoodI> makeTwoValues(ZovManagerI* m, KivRandomBaseI* r, const Values& v, const char* n) {
  return std::make_unique<Hood>(m, r, v[0], v[1], n);
}
// The window kinds take a jitter of 0.1 after their size and position.
template <class Hood>
std::unique_ptr<ZovsSimpleLNHoodI> makeWindow(ZovManagerI* m, KivRandomBaseI* r, const Values& v, const char* n) {
  return std::make_unique<Hood>(m, r, v[0], v[1], 0.1, n);
}

const std::vector<LNHoodRow>& lnhoodRows() {
  // rowOf indexes the rows by the enum value, so their order must match that of ZovsLNHoodKind.
  static const std::vector<LNHoodRow> rows{
      {"KivsSelfAdaptingRandomizedLNHoodI",
       "KivSelfAdaptingRandomizedLNHood",
       {{"RelaxProbability", {0.02, 0.05, 0.1, 0.15, 0.2, 0.5, 1.0}}},
       true,
       &makeOneValue<ZovsRandomizedLNHoodI>},
      {"KivsSelfAdaptingTimeWindowLNHoodI",
       "KivSelfAdaptingTimeWindowLNHood",
       {{"WindowSize", SizeValues}, {"WindowPosition", PositionValues}},
       true,
       &makeWindow<ZovsTimeWindowLNHoodI>},
      {"KivsSelfAdaptingTemporalCorrelationLNHoodI",
       "KivSelfAdaptingTemporalCorrelationLNHood",
       {{"WindowSizeTC", SizeValues}, {"WindowPositionTC", PositionValues}},
       true,
       &makeWindow<ZovsTemporalCorrelationLNHoodI>},
      {"KivsSelfAdaptingSlackBasedLNHoodI",
       "KivSelfAdaptingSlackBasedLNHood",
       {{"Size", SizeValues}, {"Bias", {0, 0.5}}},
       true,
       &makeTwoValues<ZovsSlackBasedLNHoodI>},
      {"KivsSelfAdaptingSequenceBlockLNHoodI",
       "KivSelfAdaptingSequenceBlockLNHood",
       {{"RelaxInterBlockProba", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}}},
       false,
       &makeOneValue<ZovsSequenceBlockLNHoodI>},
      {"KivsSelfAdaptingTimeSlackLNHoodI",
       "KivSelfAdaptingTimeSlackLNHood",
       {{"BetaTimeSlack", {0.2, 0.4, 0.6, 0.8}}, {"GammaTimeSlack", {0, 0.5, 1.0}}},
       false,
       &makeTwoValues<ZovsTimeSlackLNHoodI>},
  };
  return rows;
}

const LNHoodRow& rowOf(ZovsLNHoodKind kind) { return lnhoodRows()[static_cast<std::size_t>(kind)]; }

}  // namespace

KivsSelfAdaptingLNHoodI::KivsSelfAdaptingLNHoodI(ZovsLNHoodKind kind, KivLearnerSetI* learners, KivCPI* solver,
                                                 ZovManagerI* manager, KivRandomBaseI* random)
    : KivSelfAdaptingBasicI(learners, solver), kind_(kind), manager_(manager), random_(random), learners_(learners) {}

KivsSelfAdaptingLNHoodI::~KivsSelfAdaptingLNHoodI() = default;

const char* KivsSelfAdaptingLNHoodI::getClassName() const { return rowOf(kind_).className; }
const char* KivsSelfAdaptingLNHoodI::getName() const { return rowOf(kind_).name; }

// The result is not the returned goal, which is null, but the neighbourhood left in product_.
ZovKSRGoalI* KivsSelfAdaptingLNHoodI::makeGoal() {
  const LNHoodRow& row = rowOf(kind_);
  std::vector<double> v;
  for (const auto& setting : row.settings) v.push_back(learners_->next(setting.first));
  std::unique_ptr<ZovsSimpleLNHoodI> made = row.make(manager_, random_, v, row.name);
  // Only rows with flags have learners under these two names, so the others must not ask for them.
  if (row.flags) {
    made->setKeepSequenceBlocks(ZovsLNSFlagOf(learners_->next("KeepSequenceBlocks")));
    made->setHandleSameSequenceClasses(ZovsLNSFlagOf(learners_->next("HandleSameSequenceClasses")));
  }
  // This replaces the neighbourhood of the previous draw; a pointer got earlier from getProduct
  // must not be used afterwards.
  product_ = std::move(made);
  return nullptr;
}

KivsSelfAdaptingLNHoodI* ZovsMakeSelfAdaptingLNHood(KivCPI* solver, ZovsLNHoodKind kind,
                                                    const ZovsLNSPortfolioFacts& facts, KivRandomBaseI* random) {
  const LNHoodRow& row = rowOf(kind);
  KivLearnerSetI* learners = KivLearnerSet(solver).getImpl();
  auto addLearner = [&](const char* name, const std::vector<double>& values) {
    KivLearnerSet(learners).add(name, KivReinforcementLearner(solver, values, 0.1, 5.0, 0.1));
  };
  for (const auto& setting : row.settings) addLearner(setting.first, setting.second);
  if (row.flags) {
    // A learner with a single value is effectively a constant: without sequences the blocks flag
    // stays 0, and the class flag is settled by the facts.
    addLearner("KeepSequenceBlocks", facts.sequenceCreated ? Values{0, 1} : Values{0});
    addLearner("HandleSameSequenceClasses", {facts.sameSequence ? 1.0 : 0.0});
  }
  auto* made = new KivsSelfAdaptingLNHoodI(kind, learners, solver, solver->getManager(), random);
  // The solver takes ownership, so callers get a plain pointer they must not delete.
  solver->addOwnedObject(made);
  return made;
}

KivSelfAdaptingI* ZovsSelfAdaptingChoice(KivCPI* solver, const std::vector<KivSelfAdaptingI*>& alternatives) {
  // A lone alternative is returned without a wrapper, which is why ZovsPickNeighbourhood accepts
  // both forms.
  if (alternatives.size() == 1) return alternatives.front();
  auto* choice = new KivSelfAdaptingOrI(solver);
  solver->addOwnedObject(choice);
  for (KivSelfAdaptingI* a : alternatives) choice->add(a);
  choice->setUp();
  return choice;
}

// A choice passed in is unpacked into its alternatives, so a choice of A and B joined with C
// becomes one of A, B and C. ZovsPickNeighbourhood looks just one level down and would return null
// for a nested choice.
KivSelfAdaptingI* ZovsSelfAdaptingChoiceOfTwo(KivCPI* solver, KivSelfAdaptingI* a, KivSelfAdaptingI* b) {
  auto* choice = new KivSelfAdaptingOrI(solver);
  solver->addOwnedObject(choice);
  for (KivSelfAdaptingI* x : {a, b}) {
    if (auto* inner = dynamic_cast<KivSelfAdaptingOrI*>(x)) {
      // Copied first: the alternatives of a choice are its own.
      const std::vector<KivSelfAdaptingI*> alternatives(inner->getAlternatives().begin(),
                                                        inner->getAlternatives().end());
      for (KivSelfAdaptingI* alternative : alternatives) choice->add(alternative);
    } else {
      choice->add(x);
    }
  }
  choice->setUp();
  return choice;
}

ZovsSimpleLNHoodI* ZovsPickNeighbourhood(KivSelfAdaptingI* chooser) {
  // Called for its effect: it draws the settings and leaves the neighbourhood to be fetched below.
  chooser->makeGoal();
  if (auto* hood = dynamic_cast<KivsSelfAdaptingLNHoodI*>(chooser)) return hood->getProduct();
  auto* choice = dynamic_cast<KivSelfAdaptingOrI*>(chooser);
  if (!choice || !choice->getLearner()) return nullptr;
  // The active value of the learner is used as an index into the alternatives, and one outside the
  // list yields null.
  const std::int64_t i = choice->getLearner()->getActive();
  if (i < 0 || i >= static_cast<std::int64_t>(choice->getAlternatives().size())) return nullptr;
  auto* hood = dynamic_cast<KivsSelfAdaptingLNHoodI*>(choice->getAlternatives()[static_cast<std::size_t>(i)]);
  return hood ? hood->getProduct() : nullptr;
}
