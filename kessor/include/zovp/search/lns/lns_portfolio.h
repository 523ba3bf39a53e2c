// The choices the self-adapting large-neighbourhood search makes once at its set-up: the share of
// the failure-directed search, the growth of the initial search's fail limit, the ladder of fail
// limits that the moves learn from, and the portfolio of self-adapting neighbourhood wrappers,
// each of which builds a fresh neighbourhood from the values its learners propose.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zovp/search/restart/learners.h"

class KivRandomBaseI;
class ZovManagerI;
class ZovsSchedulerI;
class ZovsSimpleLNHoodI;

struct ZovsLNSFailureDirectedShare {
  double share = 0.75;
  bool disabled = false;
};
// emphasis: FailureDirectedSearchEmphasis (-1 automatic); off: FailureDirectedSearch is Off;
// worker: the worker number (0 reads as 1); masterWorkers: the master's effective workers when the
// solver is a parallel worker, else 0.
ZovsLNSFailureDirectedShare ZovsDecideFailureDirectedShare(double emphasis, bool off, std::int64_t worker,
                                                           std::int64_t masterWorkers);
// (RestartGrowthFactor - 1) x 8.28427125 + 1.
double ZovsLNSFailLimitGrowth(double restartGrowthFactor);
// The initial search's next fail limit: negative reads as 0, 0 becomes twice the restart fail
// limit, any other value v becomes ceil(v x growth).
std::int64_t ZovsLNSGrowFailLimit(std::int64_t failLimit, std::int64_t restartFailLimit, double growth);
// The fail limits the moves learn from, for the number of intervals; linear for search
// configuration bit 0x200.
std::vector<double> ZovsLNSFailLimitLadder(std::int64_t intervalCount, bool linear);
// A learned flag setting: on from 0.5.
inline bool ZovsLNSFlagOf(double value) { return value >= 0.5; }

// The kinds of neighbourhood, in portfolio order.
enum class ZovsLNHoodKind : int { Randomized, TimeWindow, TemporalCorrelation, SlackBased, SequenceBlock, TimeSlack };

// What the portfolio depends on.
struct ZovsLNSPortfolioFacts {
  std::int64_t sequences = 0;
  std::int64_t cumulFunctions = 0;
  std::int64_t stateFunctions = 0;
  bool sequenceCreated = false;
  bool sameSequence = false;
  std::int64_t weakComponents = 0;
  std::int64_t strongComponents = 0;
  std::int64_t intervals = 0;
};
ZovsLNSPortfolioFacts ZovsLNSReadPortfolioFacts(ZovsSchedulerI* scheduler);
std::vector<ZovsLNHoodKind> ZovsLNSWrapperKinds(const ZovsLNSPortfolioFacts& facts);

// A self-adapting neighbourhood: each makeGoal builds a fresh neighbourhood with the values its
// learners propose and keeps it as its product; the goal it answers is null (the search reads the
// product). The reward of the move reaches every learner.
class KivsSelfAdaptingLNHoodI final : public KivSelfAdaptingBasicI {
public:
  KivsSelfAdaptingLNHoodI(ZovsLNHoodKind kind, KivLearnerSetI* learners, KivCPI* solver, ZovManagerI* manager,
                          KivRandomBaseI* random);
  ~KivsSelfAdaptingLNHoodI() override;
  // "KivsSelfAdaptingRandomizedLNHoodI" and the like.
  const char* getClassName() const override;
  // "KivSelfAdaptingRandomizedLNHood" and the like: the name given to each neighbourhood.
  const char* getName() const;
  ZovKSRGoalI* makeGoal() override;
  ZovsSimpleLNHoodI* getProduct() const { return product_.get(); }
  ZovsLNHoodKind getKind() const { return kind_; }
  KivLearnerSetI* getLearners() const { return learners_; }

private:
  ZovsLNHoodKind kind_;
  std::unique_ptr<ZovsSimpleLNHoodI> product_;
  ZovManagerI* manager_;
  KivRandomBaseI* random_;
  KivLearnerSetI* learners_;
};

// Builds the wrapper of the kind with its learners (registered in a new learner set).
KivsSelfAdaptingLNHoodI* ZovsMakeSelfAdaptingLNHood(KivCPI* solver, ZovsLNHoodKind kind,
                                                    const ZovsLNSPortfolioFacts& facts, KivRandomBaseI* random);
// One alternative itself, else a self-adapting choice over all of them.
KivSelfAdaptingI* ZovsSelfAdaptingChoice(KivCPI* solver, const std::vector<KivSelfAdaptingI*>& alternatives);
// A new choice over a and b, in that order, where a choice among them contributes its alternatives
// instead of itself.
KivSelfAdaptingI* ZovsSelfAdaptingChoiceOfTwo(KivCPI* solver, KivSelfAdaptingI* a, KivSelfAdaptingI* b);
// Picks a wrapper through the chooser and answers the neighbourhood it built.
ZovsSimpleLNHoodI* ZovsPickNeighbourhood(KivSelfAdaptingI* chooser);
