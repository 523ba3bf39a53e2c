// The analysis of a resource when its demand sets close: the range of levels its constraint demands
// allow, the room left to its variable contributions, the signs of those contributions and whether
// no two of them can overlap; and the choice of the algorithms that propagate it, at close time, for
// the failure-directed search and for the lower-bound phase of the neighbourhood search.
#include <algorithm>
#include <vector>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/solver_link.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"

namespace {

constexpr std::uint64_t kSubtracted = ZovsDemandFlags::Subtracted;
constexpr std::uint64_t kAdded = ZovsDemandFlags::Added;
constexpr std::uint64_t kUntilEnd = ZovsDemandFlags::UntilEnd;
constexpr std::uint64_t kZeroHeight = ZovsDemandFlags::ZeroHeight;
constexpr std::uint64_t kAtStart = ZovsDemandFlags::AtStart;
constexpr std::uint64_t kStateDemand = ZovsDemandFlags::StateDemand;

// The search configuration bits the choice reads.
constexpr std::int64_t kUseDisjunctive = 0x1;
constexpr std::int64_t kNoAdvancedTimetable = 0x20;

// The edge-finding sequence requested for a tight resource; the close-time and lower-bound choices
// end it with 0x40000, the search choice does not.
constexpr std::uint64_t kTightSequence[] = {0x800, 0x8000, 0x20000, 0x2000, 0x40000};

std::int64_t capped(std::int64_t v) { return std::min(v, ZovsIntMax); }

// Two step profiles on the persistent allocator, given back when the computation ends.
struct ResourceAnalysisProfiles {
  ZovsStepProfile lower;
  ZovsStepProfile upper;
  explicit ResourceAnalysisProfiles(ZovManagerI* m) {
    lower.init(ZovsPersistentAllocator(m));
    upper.init(ZovsPersistentAllocator(m));
  }
  ~ResourceAnalysisProfiles() {
    lower.free();
    upper.free();
  }
  ResourceAnalysisProfiles(const ResourceAnalysisProfiles&) = delete;
  ResourceAnalysisProfiles& operator=(const ResourceAnalysisProfiles&) = delete;
};

// The active fixed-time constraint demands as envelope items.
struct ResourceAnalysisItems {
  std::vector<std::int64_t> starts, ends, mins, maxs;
  std::int64_t size() const { return static_cast<std::int64_t>(starts.size()); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Parameters

ZovsResourceI::AnalysisParameters ZovsResourceI::readAnalysisParameters() const {
  AnalysisParameters p;
  ZovKernelSolverI* solver = getManager()->getKernelSolver();
  if (!solver) return p;
  double v = 0;
  if (solver->kernelParameterValue(ZovParamTTEF, v)) p.ttef = static_cast<std::int64_t>(v);
  if (solver->kernelParameterValue(ZovParamLowerBoundEffort, v)) p.lowerBoundEffort = v;
  p.useDisjunctive = solver->kernelSearchConfiguration(kUseDisjunctive);
  p.noAdvancedTimetable = solver->kernelSearchConfiguration(kNoAdvancedTimetable);
  return p;
}

ZovsResourceI::AnalysisParameters ZovsResourceI::analysisParameters() const {
  return parameterQuery_ ? parameterQuery_(this) : readAnalysisParameters();
}

ZovsResourceI::AnalysisParameterQuery ZovsResourceI::parameterQuery_ = nullptr;

void ZovsResourceI::setAnalysisParameterQuery(AnalysisParameterQuery query) { parameterQuery_ = query; }

// ---------------------------------------------------------------------------------------------
// Shared pieces

void ZovsResourceI::variableWindow(std::int64_t& s, std::int64_t& e) const {
  s = ZovsIntMax;
  e = -ZovsIntMax;
  for (std::int64_t i = 0; i < intervalContributions_.size(); ++i) {
    auto* d = static_cast<const ZovsDemandI*>(intervalContributions_[i]);
    const ZovsIntervalVarI* x = d->getInterval();
    if (x->isAbsent()) continue;
    s = std::min(s, (d->getFlags() & kAtStart) ? x->getStartMin() : x->getEndMin());
    e = std::max(e, (d->getFlags() & kUntilEnd) ? x->getEndMax() : ZovsTimeMax);
  }
  if (s >= e) {
    s = ZovsTimeMin;
    e = ZovsTimeMax;
  }
}

void ZovsResourceI::buildLevelProfiles(ZovsStepProfile& lower, ZovsStepProfile& upper, std::int64_t s, std::int64_t e) {
  ResourceAnalysisItems items;
  for (std::int64_t i = 0; i < constConstraintDemands_.size(); ++i) {
    auto* d = static_cast<const ZovsConstDemandI*>(constConstraintDemands_[i]);
    if (!d->isActive()) continue;
    items.starts.push_back(d->getStart());
    items.ends.push_back(d->getEnd());
    items.mins.push_back(d->getValueMin());
    items.maxs.push_back(d->getValueMax());
  }
  lower.buildUpperEnvelope(items.size(), items.starts.data(), items.ends.data(), items.mins.data(), levelMin_);
  upper.buildLowerEnvelope(items.size(), items.starts.data(), items.ends.data(), items.maxs.data(), levelMax_);
  levelMin_ = lower.minOver(s, e);
  levelMax_ = upper.maxOver(s, e);
}

void ZovsResourceI::addFixedContributions(ZovsStepProfile& lower, ZovsStepProfile& upper) {
  ZovManagerI* m = getManager();
  for (std::int64_t i = 0; i < constContributions_.size(); ++i) {
    auto* d = static_cast<const ZovsConstDemandI*>(constContributions_[i]);
    if (!d->isActive()) continue;
    std::int64_t mn = d->getValueMin();
    std::int64_t mx = d->getValueMax();
    bool added = (d->getFlags() & kAdded) != 0;
    std::int64_t toLower = added ? -mx : mn;
    std::int64_t toUpper = added ? -mn : mx;
    if (d->getFlags() & kZeroHeight) {
      // Only the step at its end.
      std::int64_t t[1] = {d->getEnd()};
      std::int64_t dl[1] = {toLower};
      std::int64_t du[1] = {toUpper};
      lower.addSteps(m, 1, t, dl);
      upper.addSteps(m, 1, t, du);
      continue;
    }
    std::int64_t t[2] = {d->getStart(), d->getEnd()};
    std::int64_t dl[2] = {toLower, -toLower};
    std::int64_t du[2] = {toUpper, -toUpper};
    lower.addSteps(m, 2, t, dl);
    upper.addSteps(m, 2, t, du);
  }
}

std::int64_t ZovsResourceI::closedContributionCount() const {
  if (!contributionDemandSet_.isClosed()) return 0;
  return std::min(contributionDemandSet_.getSize(), contributionDemandSet_.getLimit());
}

bool ZovsResourceI::hasVaryingPulse() const {
  for (std::int64_t i = 0; i < intervalContributions_.size(); ++i) {
    auto* d = static_cast<const ZovsDemandI*>(intervalContributions_[i]);
    if (!d->isPulse()) continue;
    const ZovsIntervalVarI* x = d->getInterval();
    if (x->getSizeMin() != x->getSizeMax()) return true;
  }
  return false;
}

void ZovsResourceI::setPrecGraphPropagates() {
  if (auto* ct = static_cast<ZovsPrecGraphCtI*>(getPrecGraphCt(false))) ct->setGraphOnly(false);
}

void ZovsResourceI::useEach(const std::uint64_t* bits, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) use(bits[i]);
}

// ---------------------------------------------------------------------------------------------
// The analysis

void ZovsResourceI::analyse() {
  if ((flags_ & Analysed) || !contributionDemandSet_.isClosed()) return;
  bool nonPulse = false;
  bool added = false;
  bool subtracted = false;
  std::uint64_t smallest = static_cast<std::uint64_t>(ZovsIntMax);
  std::uint64_t secondSmallest = static_cast<std::uint64_t>(ZovsIntMax);
  auto offer = [&](std::uint64_t h) {
    if (h < smallest) {
      secondSmallest = smallest;
      smallest = h;
    } else if (h < secondSmallest) {
      secondSmallest = h;
    }
  };
  bool anyVariable = intervalContributions_.size() > 0;
  for (std::int64_t i = 0; i < intervalContributions_.size(); ++i) {
    auto* d = static_cast<const ZovsDemandI*>(intervalContributions_[i]);
    if (!(d->getFlags() & kUntilEnd)) nonPulse = true;
    const ZovsIntervalVarI* x = d->getInterval();
    if (x->isAbsent()) continue;
    if (!d->isActive()) {
      smallest = secondSmallest = 0;
      continue;
    }
    if (d->getFlags() & kSubtracted)
      subtracted = true;
    else
      added = true;
    if (d->getFlags() & kZeroHeight) {
      smallest = secondSmallest = 0;
      continue;
    }
    offer(d->isPulse() && x->getLengthMin() == 0 ? 0 : static_cast<std::uint64_t>(d->getValueMin()));
  }
  if (!anyVariable) added = true;
  bool mixed = added && subtracted;

  bool positiveRequirement = false;
  bool state = (flags_ & StateResource) != 0;
  bool richState = false;
  for (std::int64_t i = 0; i < constConstraintDemands_.size(); ++i) {
    auto* d = static_cast<const ZovsConstDemandI*>(constConstraintDemands_[i]);
    if (d->getFlags() & kStateDemand) state = true;
    if (d->isActive() && d->getValueMin() > 0) positiveRequirement = true;
  }
  for (std::int64_t i = 0; i < intervalConstraintDemands_.size(); ++i) {
    auto* d = static_cast<const ZovsDemandI*>(intervalConstraintDemands_[i]);
    if (d->getInterval()->isAbsent()) continue;
    if (d->isStateDemand()) {
      state = true;
      if (!(d->getRequirement().getFlags() & ZovsFlaggedRange::MustMeet)) richState = true;
    } else if (d->getValueMin() > 0) {
      positiveRequirement = true;
    }
  }

  std::int64_t s = 0;
  std::int64_t e = 0;
  variableWindow(s, e);
  ResourceAnalysisProfiles profiles(getManager());
  buildLevelProfiles(profiles.lower, profiles.upper, s, e);
  if (!mixed) addFixedContributions(profiles.lower, profiles.upper);
  std::int64_t a = profiles.lower.minOver(s, e);
  std::int64_t u = profiles.upper.maxOver(s, e);

  std::uint64_t f = flags_;
  if (!state && (added || subtracted)) {
    f |= HasActiveDemand;
    if (positiveRequirement) f |= PositiveMinimum;
  }
  if (f & HasActiveDemand) {
    if (!subtracted) {
      setCapacity(capped(u));
      f |= AllAdded;
    } else if (!added) {
      setCapacity(capped(-a));
      f |= AllSubtracted;
    } else {
      setCapacity(capped(u));
    }
  }
  if (sequence_ ||
      (!nonPulse && !mixed && anyVariable && static_cast<std::uint64_t>(capacity_) - smallest < secondSmallest))
    f |= Unary;
  if (state) {
    f |= StateResource;
    if (richState) f |= NonConstantState;
  }
  setFlags(f | Analysed);
}

void ZovsResourceI::recomputeLevelBounds() {
  if (!(flags_ & NoZeroHeight) || !contributionDemandSet_.isClosed()) return;
  std::int64_t s = 0;
  std::int64_t e = 0;
  variableWindow(s, e);
  ResourceAnalysisProfiles profiles(getManager());
  buildLevelProfiles(profiles.lower, profiles.upper, s, e);
  addFixedContributions(profiles.lower, profiles.upper);
  if (flags_ & HasActiveDemand) setCapacity(capped(profiles.upper.maxOver(s, e)));
}

// ---------------------------------------------------------------------------------------------
// The algorithm choices

ZovsResourceI::Strength ZovsResourceI::strength(const AnalysisParameters& p) const {
  Strength k;
  k.unary = (flags_ & Unary) != 0;
  k.bounded = (flags_ & (AllAdded | AllSubtracted)) != 0 && levelMax_ != 0;
  // A level bounded by 1 makes the demands exclusive only when the capacity is 1 too (a resource of
  // subtracted demands keeps its capacity from its lower bound): the tight algorithms include unary
  // ones, which the edge-finding table refuses on a resource it does not take for unary.
  k.tight = k.bounded && (k.unary || (levelMax_ == 1 && capacity_ == 1));
  if (closedContributionCount() == 0) {
    k.unary = k.bounded = k.tight = false;
    k.advanced = false;
    return k;
  }
  if (sequence_) k.unary = k.bounded = k.tight = true;
  k.advanced = k.bounded && !p.noAdvancedTimetable;
  return k;
}

void ZovsResourceI::useDisjunctiveChoice(const AnalysisParameters& p) {
  if (!p.useDisjunctive)
    use(0x200);
  else if (flags_ & Unary)
    use(0x40);
}

void ZovsResourceI::chooseAlgorithms() {
  if (!(flags_ & InferenceLevelSet)) return;
  if ((flags_ & StateResource) && !sequence_) return;
  AnalysisParameters p = analysisParameters();
  Strength k = strength(p);
  if (k.unary) {
    use(0x4);
    setPrecGraphPropagates();
  }
  switch (inferenceLevel_) {
    case 0:
    case 1:
      use(0x2);
      return;
    case 2:
      if (!p.useDisjunctive)
        use(0x200);
      else if (flags_ & Unary)
        use(0x40);
      else if (k.bounded)
        use(0x800);
      return;
    case 3:
      break;
    default:
      return;
  }
  if (k.unary) {
    use(0x4);
    setPrecGraphPropagates();
  }
  bool simple = !anySuccessorTransition_ && !hasVaryingPulse();
  if (simple && k.tight) {
    useEach(kTightSequence, 5);
    return;
  }
  if (!(simple && k.advanced)) {
    useDisjunctiveChoice(p);
    if (k.tight) {
      useEach(kTightSequence, 5);
      return;
    }
  }
  if (!k.bounded) return;
  use(0x2000);
  if (p.ttef == 1) {
    use(0x4000000);
  } else {
    use(0x800);
    use(0x400000);
  }
  if (k.advanced) use(0x10000000);
}

void ZovsResourceI::chooseSearchAlgorithms() {
  savedAlgorithms_ = getAlgorithmsInUse();
  AnalysisParameters p = analysisParameters();
  if (flags_ & StateResource) {
    if (!p.useDisjunctive) use(0x200);
    return;
  }
  if (!(flags_ & HasActiveDemand)) return;
  Strength k = strength(p);
  bool simple = !anySuccessorTransition_ && !hasVaryingPulse();
  if (simple && k.tight) {
    useEach(kTightSequence, 4);
    return;
  }
  if (!(simple && k.advanced)) {
    useDisjunctiveChoice(p);
    if (k.tight) {
      useEach(kTightSequence, 4);
      return;
    }
  }
  if (!k.bounded) return;
  use(0x2000);
  use(0x4000000);
  if (k.advanced) use(0x10000000);
}

void ZovsResourceI::chooseLowerBoundAlgorithms() {
  AnalysisParameters p = analysisParameters();
  double x = p.lowerBoundEffort;
  auto n = static_cast<double>(getIntervalDemandCount());
  if (n > 1000 * x) return;
  if (flags_ & StateResource) {
    if (!p.useDisjunctive) use(0x200);
    return;
  }
  if (!(flags_ & HasActiveDemand)) return;
  Strength k = strength(p);
  k.advanced = k.bounded && !p.noAdvancedTimetable && 100 * x >= n;
  bool simple = !anySuccessorTransition_ && !hasVaryingPulse();
  bool tightDone = false;
  if (simple && k.tight) {
    useEach(kTightSequence, 5);
    tightDone = true;
  } else if (!(simple && k.advanced)) {
    useDisjunctiveChoice(p);
    if (k.tight) {
      useEach(kTightSequence, 5);
      tightDone = true;
    }
  }
  if (!tightDone && k.bounded) {
    use(0x2000);
    if (100 * x >= n && p.ttef == 1)
      use(0x4000000);
    else
      use(0x800);
  }
  if (k.advanced) use(0x10000000);
  if (k.unary && 200 * x >= n) {
    use(0x8);
    setPrecGraphPropagates();
  }
}

void ZovsResourceI::chooseStateAlgorithms(int level) {
  if ((level == 2 || level == 3) && !analysisParameters().useDisjunctive) use(0x200);
}
