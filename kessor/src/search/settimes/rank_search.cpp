// Rank search: the state, its choosers, its goals and its start goal; and the record arrays of the
// scheduling searches.
#include "zovp/search/rank_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kiv/number.h"
#include "kiv/random.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/alternative.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/sequence.h"
#include "zovp/search/sched_oracle.h"
#include "zovp/search/settimes.h"

// ---- record arrays ---------------------------------------------------------------------------------

ZovsBaseExtensionManagerI::~ZovsBaseExtensionManagerI() = default;

// Sets the number of records to n and returns the previous number, so that the caller knows where
// the new records begin. Nothing is initialised here: the records from the returned index up to n
// hold whatever the allocation gave. The count, the array and its capacity all go back to their
// former values on backtracking.
std::int64_t ZovsBaseExtensionManagerI::grow(ZovManagerI* manager, std::int64_t n, std::uint64_t size) {
  const std::int64_t old = count_;
  // Saved before the plain assignment further down; saving afterwards would record the new value.
  manager->saveValue(&count_);
  if (capacity_ < n) {
    // The first allocation is exact, later ones double the request: growing to 10 allocates 10,
    // and growing from there to 12 allocates 24.
    const std::int64_t capacity = records_ ? 2 * n : n;
    void* fresh = manager->alloc(size * static_cast<std::uint64_t>(capacity));
    // The records are copied as raw bytes, so their type must be trivially copyable.
    if (records_) std::memcpy(fresh, records_, size * static_cast<std::uint64_t>(old));
    // The array may be replaced below a choice point: backtracking gives the previous one back.
    manager->setReversible(records_, fresh);
    manager->setReversible(capacity_, capacity);
  }
  count_ = n;
  return old;
}

// ---- choosers --------------------------------------------------------------------------------------

ZovsRankSequenceChooserI::~ZovsRankSequenceChooserI() = default;
ZovsRankDemandChooserI::~ZovsRankDemandChooserI() = default;

// Picks the resource with the least ranking slack among those not fully ranked. On equal slack the
// later one wins: slacks 4, 2, 2 give the third. Null tells the caller that no resource is left to
// rank.
ZovsResourceI* ZovsRankDefaultSequenceChooserI::choose(ZovsRankSearchDataI* data) const {
  ZovsResourceI* best = nullptr;
  std::int64_t least = 0;
  for (std::int64_t i = 0; i < data->getResourceCount(); ++i) {
    ZovsResourceI* r = data->getResource(i);
    if (ZovsIsFullyRanked(r)) continue;
    const std::int64_t slack = ZovsGetRankingSlack(r);
    if (!best || slack <= least) {
      best = r;
      least = slack;
    }
  }
  return best;
}

namespace {

// The demands of a resource that may be ranked next: unranked, possibly first, not absent.
template <class Visit>
void forEachRankable(ZovsResourceI* resource, Visit visit) {
  for (ZovsPrecGraphNodeIterator it = ZovsPrecGraphNodeIterator::initPossibleFirsts(resource); it.ok(); it.next()) {
    ZovsDemandI* d = it.demand();
    // The iterator may give nodes without a demand, and its candidates are tested again here
    // before the visitor sees them.
    if (!d || d->getInterval()->isAbsent() || ZovsIsRanked(d) || !ZovsIsPossiblyFirst(d)) continue;
    visit(d);
  }
}

}  // namespace

// Takes the earliest possible start, then the smaller rank key, then the demand visited last. For
// (start, key) pairs (5, 1), (3, 7), (3, 2) the third is chosen. Null means that no demand can
// come next, which the search state handles by dropping the resource.
ZovsDemandI* ZovsRankDefaultDemandChooserI::choose(ZovsResourceI* resource, ZovsRankSearchDataI* data) const {
  ZovsDemandI* best = nullptr;
  std::int64_t bestStart = 0, bestKey = 0;
  forEachRankable(resource, [&](ZovsDemandI* d) {
    const std::int64_t start = d->getInterval()->getStartMin();
    const std::int64_t key = data->record(d->getInterval()).rankKey;
    if (!best || start < bestStart || (start == bestStart && key <= bestKey)) {
      best = d;
      bestStart = start;
      bestKey = key;
    }
  });
  return best;
}

// Ignores the current start bounds and follows the rank keys alone. With an oracle these are the
// midpoints of its start ranges, so demands are ranked in the order the oracle suggests: keys 12,
// 8, 20 give the second.
ZovsDemandI* ZovsRankDefaultOracleDemandChooserI::choose(ZovsResourceI* resource, ZovsRankSearchDataI* data) const {
  ZovsDemandI* best = nullptr;
  std::int64_t bestKey = 0;
  forEachRankable(resource, [&](ZovsDemandI* d) {
    const std::int64_t key = data->record(d->getInterval()).rankKey;
    if (!best || key <= bestKey) {
      best = d;
      bestKey = key;
    }
  });
  return best;
}

// ---- goals -----------------------------------------------------------------------------------------

std::int64_t ZovsGetRankingPosition(const ZovsResourceI* resource) {
  const ZovsPrecGraphCtI* ct = ZovsPrecGraphCtOf(resource);
  // Gives 0 when the resource has no precedence graph constraint or that has no graph yet. A
  // position read at two moments tells whether something was ranked first in between.
  return ct && ct->getGraph() ? ct->nextFreeFirstPosition() : 0;
}

namespace {

using RankKind = ZovsRankGoalKind;

// Indexed by the numeric value of the kind, so the order must match the enumerators of
// ZovsRankGoalKind.
constexpr const char* RankGoalNames[] = {"ZovsTryRankFirst", "ZovsRankFirst", "ZovsRankNotFirst",
                                         "ZovsRankOptionalNotFirst", "ZovsRankFirstAfterSetPresent"};

// The presence trial of d ranked demands of open presence first from position c on (the only
// demand that could come first is ranked so), and d after them or last: d still comes next after
// the demands ranked before c, as the branch asks, when every demand now placed between is absent.
// Those are the demands ranked first from c on and before d; when d is ranked last, also the
// unranked ones and those ranked last before it. Each is set absent (which fails on a present
// one), and d, if still unranked, is ranked first after them.
void rankFirstPastOpenPresences(ZovsSchedulerI* s, const ZovsPrecGraphCtI* ct, ZovsDemandI* d, std::int64_t c) {
  const ZovRevPtrStack& demands = d->getResource()->getIntervalDemands();
  for (;;) {
    // Positions are read again in each round, because setting an interval absent may move or rank
    // other demands, d included.
    const std::int64_t at = ct->positionOf(d->getNodeIndex());
    ZovsDemandI* between = nullptr;
    for (std::int64_t j = 0; j < demands.size() && !between; ++j) {
      auto* e = static_cast<ZovsDemandI*>(demands[j]);
      // Skipping absent demands also makes the loop end: one that was set absent is not picked
      // again.
      if (e == d || e->getNodeIndex() < 0 || e->getInterval()->isAbsent()) continue;
      const std::int64_t p = ct->positionOf(e->getNodeIndex());
      // Positions are positive from the front, negative from the end and 0 when unranked. With c =
      // 3 and d at 5, those at 3 and 4 are between. With d at -2, those at 3, 0 and -4 are
      // between, but not those at 2 or -1. With d unranked, only positions from c on count.
      if (at > 0 ? c <= p && p < at : (p >= c || (at < 0 && (p == 0 || p < at)))) between = e;
    }
    if (!between) break;
    s->applyDecision(ZovsDecideSetAbsent, between->getInterval(), nullptr, 0);
  }
  // The absences may already have ranked d through propagation. If not, it takes the position that
  // is free now, which need not be c.
  if (ct->positionOf(d->getNodeIndex()) == 0)
    s->applyDecision(ZovsDecideRankFirst, d, nullptr, ct->nextFreeFirstPosition());
}

// One class serves the rank decisions: the kind selects what execute does.
class ZovsRankStepGoalI : public ZovKSRGoalI {
public:
  ZovsRankStepGoalI(ZovManagerI* m, RankKind kind, ZovsDemandI* d, std::int64_t c, ZovsPresenceShaveManager* shave)
      : ZovKSRGoalI(m), kind_(kind), d_(d), c_(c), shave_(shave) {}
  ZovKSRGoalI* execute() override {
    ZovsSchedulerI* s = d_->getInterval()->getScheduler();
    switch (kind_) {
      case RankKind::TryRankFirst: {
        // The position is read once and given to both branches, so that the refutation denies
        // exactly the rank that the left branch tried.
        const std::int64_t c = ZovsGetRankingPosition(d_->getResource());
        return ZovOrWithLabel(ZovsMakeRankGoal(manager_, RankKind::RankFirst, d_, c),
                              ZovsMakeRankGoal(manager_, RankKind::RankNotFirst, d_, c), nullptr);
      }
      case RankKind::RankFirst:
        s->applyDecision(ZovsDecideRankFirst, d_, nullptr, c_);
        return nullptr;
      case RankKind::RankNotFirst:
        s->applyDecision(ZovsDecideRankNotFirst, d_, nullptr, c_);
        return nullptr;
      case RankKind::RankOptionalNotFirst:
        // An absent interval no longer takes part in the order, so there is nothing to deny for
        // it.
        if (!d_->getInterval()->isAbsent()) s->applyDecision(ZovsDecideRankNotFirst, d_, nullptr, c_);
        return nullptr;
      // Setting d present may have ranked demands since c was read, so four cases are told apart.
      // The free position is still c: d is ranked there. d itself already stands at c: no decision
      // is needed and its interval goes to the shave manager. The free position has passed c:
      // other demands took it, and those of open presence are removed. In all other cases the
      // branch fails.
      case RankKind::RankFirstAfterSetPresent: {
        const ZovsPrecGraphCtI* ct = ZovsPrecGraphCtOf(d_->getResource());
        if (ZovsGetRankingPosition(d_->getResource()) == c_)
          s->applyDecision(ZovsDecideRankFirst, d_, nullptr, c_);
        else if (ct && ct->getGraph() && ct->positionOf(d_->getNodeIndex()) == c_)
          shave_->pushAbsent(d_->getInterval());
        else if (ct && ct->getGraph() && c_ < ct->nextFreeFirstPosition())
          rankFirstPastOpenPresences(s, ct, d_, c_);
        else
          s->applyDecision(ZovsDecideFail, nullptr, nullptr, 0);
        return nullptr;
      }
    }
    return nullptr;
  }
  void display(std::ostream& os) const override {
    if (getName())
      os << getName();
    else
      os << RankGoalNames[static_cast<int>(kind_)];
  }

private:
  RankKind kind_;
  ZovsDemandI* d_;
  std::int64_t c_;
  ZovsPresenceShaveManager* shave_;
};

// Drives the search: each execution asks the state for one step and puts itself behind it, so the
// next step is chosen only after the previous one has been propagated. It succeeds when the state
// has no step left.
class ZovsRankSearchMainGoalI : public ZovKSRGoalI {
public:
  ZovsRankSearchMainGoalI(ZovManagerI* m, ZovsRankSearchDataI* data) : ZovKSRGoalI(m), data_(data) {}
  ZovKSRGoalI* execute() override {
    ZovKSRGoalI* g = data_->next();
    return g ? ZovAnd(g, this) : nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovsRankSearchMainGoal"; }

private:
  ZovsRankSearchDataI* data_;
};

class ZovsStartRankSearchI : public ZovKSRGoalI {
public:
  ZovsStartRankSearchI(ZovManagerI* m, ZovsSchedulerI* s, ZovsResourceI* const* resources, std::int64_t count,
                       const ZovsRankDemandChooserI* demandChooser, const ZovsRankSequenceChooserI* sequenceChooser,
                       bool keepResource, std::int32_t oracleKind, KivRandomBaseI* random, bool skipSequenced)
      : ZovKSRGoalI(m),
        scheduler_(s),
        resources_(static_cast<ZovsResourceI**>(
            m->alloc(sizeof(ZovsResourceI*) * static_cast<std::uint64_t>(std::max<std::int64_t>(count, 1))))),
        count_(count),
        demandChooser_(demandChooser),
        sequenceChooser_(sequenceChooser),
        keepResource_(keepResource),
        oracleKind_(oracleKind),
        random_(random),
        skipSequenced_(skipSequenced) {
    // The caller's array is copied, so it need not outlive this call. With count 0 nothing is read
    // and the pointer may be null.
    std::copy(resources, resources + count, resources_);
  }
  ZovKSRGoalI* execute() override {
    KivCPI* cp = manager_->getSolver();
    // A replay runs without the oracle, whatever kind was asked for; the keys and the default
    // demand chooser then are those of a search without guide.
    const std::int32_t kind = cp && cp->isReplaying() ? 0 : oracleKind_;
    KivsOracleI* oracle = kind == 0 ? nullptr : ZovsRequestOracle(scheduler_, kind);
    // The state is built at execution, so resources that earlier goals of the chain have fully
    // ranked are left out of it.
    auto* data = manager_->make<ZovsRankSearchDataI>(scheduler_, resources_, count_, demandChooser_, sequenceChooser_,
                                                     keepResource_, oracle, random_, skipSequenced_);
    if (data->isEmpty()) return nullptr;
    return manager_->make<ZovsRankSearchMainGoalI>(manager_, data);
  }

protected:
  const char* getClassText() const override { return "ZovsStartRankSearch"; }

private:
  ZovsSchedulerI* scheduler_;
  ZovsResourceI** resources_;
  std::int64_t count_;
  const ZovsRankDemandChooserI* demandChooser_;
  const ZovsRankSequenceChooserI* sequenceChooser_;
  bool keepResource_;
  std::int32_t oracleKind_;
  KivRandomBaseI* random_;
  bool skipSequenced_;
};

// The resources that carry a non-empty sequence variable.
bool carriesSequence(const ZovsSchedulerI* s, const ZovsResourceI* r) {
  const ZovRevPtrStack& sequences = s->getRegistry(ZovsSchedulerI::Sequences);
  for (std::int64_t i = 0; i < sequences.size(); ++i) {
    auto* q = static_cast<const ZovsSequenceI*>(sequences[i]);
    // The match is on the resource itself, and a sequence without elements does not count as
    // carrying it.
    if (q->getResource() == r && q->getCount() > 0) return true;
  }
  return false;
}

}  // namespace

ZovKSRGoalI* ZovsMakeRankGoal(ZovManagerI* manager, ZovsRankGoalKind kind, ZovsDemandI* d, std::int64_t c,
                              ZovsPresenceShaveManager* shave) {
  // Only RankFirstAfterSetPresent uses the shave manager, and it needs a non-null one; the other
  // kinds ignore it. TryRankFirst also ignores c, as it reads the position itself.
  return manager->make<ZovsRankStepGoalI>(manager, kind, d, c, shave);
}

ZovKSRGoalI* ZovsStartRankSearch(ZovsSchedulerI* scheduler, ZovsResourceI* const* resources, std::int64_t count,
                                 const ZovsRankDemandChooserI* demandChooser,
                                 const ZovsRankSequenceChooserI* sequenceChooser, bool keepResource,
                                 std::int32_t oracleKind, KivRandomBaseI* random, bool skipSequenced) {
  ZovManagerI* m = scheduler->getManager();
  return m->make<ZovsStartRankSearchI>(m, scheduler, resources, count, demandChooser, sequenceChooser, keepResource,
                                       oracleKind, random, skipSequenced);
}

// ---- the state -------------------------------------------------------------------------------------

ZovsRankSearchDataI::ZovsRankSearchDataI(ZovsSchedulerI* scheduler, ZovsResourceI* const* resources, std::int64_t count,
                                         const ZovsRankDemandChooserI* demandChooser,
                                         const ZovsRankSequenceChooserI* sequenceChooser, bool keepResource,
                                         KivsOracleI* oracle, KivRandomBaseI* random, bool skipSequenced)
    : manager_(scheduler->getManager()),
      scheduler_(scheduler),
      demandChooser_(demandChooser),
      sequenceChooser_(sequenceChooser),
      resourceCount_(ZovRevCell::make(scheduler->getManager(), 0)),
      random_(random ? random : ZovMakeRandom(scheduler->getManager(), 45)),
      shave_(nullptr) {
  const std::int64_t n = scheduler->getNumberOfIntervals();
  // Makes room for one record per interval before the loop below writes to them.
  ensureSize(manager_, n);
  // The resources to rank: the given ones, else every resource whose graph is not fully ranked.
  const ZovRevPtrStack& all = scheduler->getRegistry(ZovsSchedulerI::Resources);
  // An upper bound for the number of resources kept, used to size the array before the filter
  // runs.
  const std::int64_t most = count > 0 ? count : all.size();
  resources_ = static_cast<ZovsResourceI**>(
      manager_->alloc(sizeof(ZovsResourceI*) * static_cast<std::uint64_t>(std::max<std::int64_t>(most, 1))));
  std::int64_t live = 0;
  for (std::int64_t i = 0; i < most; ++i) {
    ZovsResourceI* r = count > 0 ? resources[i] : static_cast<ZovsResourceI*>(all[i]);
    if (!r || !r->getPrecGraph() || ZovsIsFullyRanked(r)) continue;
    // The sequence test applies only when all resources are taken; one that the caller lists by
    // name is ranked even if it carries a sequence.
    if (count <= 0 && skipSequenced && carriesSequence(scheduler, r)) continue;
    resources_[live++] = r;
  }
  resourceCount_.setValue(manager_, live);
  for (std::int64_t i = 0; i < n; ++i) {
    const ZovsIntervalVarI* x = scheduler->getInterval(i);
    Record& r = recordAt(i);
    // With an oracle the key is the middle of its start range, halves being rounded away from
    // zero: 10 and 15 give 12.5, hence 13. Without one, or for an absent interval, the key is
    // random and serves to break ties.
    if (oracle && !x->isAbsent())
      r.rankKey = static_cast<std::int64_t>(KivRoundHalfAway((oracle->getStartMin(x) + oracle->getStartMax(x)) * 0.5));
    else
      r.rankKey = random_->getInt(INT64_MAX);
    // A settled presence gives 1 or 0 whatever the oracle says. For an open one the oracle's
    // bounds are averaged, 0.2 and 0.6 giving 0.4, and without an oracle both outcomes are equally
    // likely.
    if (x->isPresent())
      r.presenceProbability = 1.0;
    else if (x->isAbsent())
      r.presenceProbability = 0.0;
    else if (oracle)
      r.presenceProbability = std::clamp((oracle->getPresenceMin(x) + oracle->getPresenceMax(x)) * 0.5, 0.0, 1.0);
    else
      r.presenceProbability = 0.5;
  }
  mode_ = (oracle ? std::uint64_t{WithOracle} : 0) | (keepResource ? std::uint64_t{KeepResource} : 0);
  if (!sequenceChooser_) sequenceChooser_ = manager_->make<ZovsRankDefaultSequenceChooserI>();
  // The default follows the oracle, because only then do the keys carry start times worth ranking
  // by; a chooser given by the caller takes precedence.
  if (!demandChooser_)
    demandChooser_ =
        oracle ? static_cast<const ZovsRankDemandChooserI*>(manager_->make<ZovsRankDefaultOracleDemandChooserI>())
               : manager_->make<ZovsRankDefaultDemandChooserI>();
  shave_ = manager_->make<ZovsPresenceShaveManager>(manager_);
}

// Records are found through the registry index of the interval, so the constructor's numbering and
// that index must agree.
ZovsRankSearchTIExtensionI& ZovsRankSearchDataI::record(const ZovsIntervalVarI* x) const {
  return recordAt(x->getRegistryIndex());
}

// Fully ranked resources are swapped behind the live part instead of being erased. Restoring the
// count on backtracking therefore brings the same set back, though possibly in another order.
void ZovsRankSearchDataI::dropRanked() {
  std::int64_t live = getResourceCount();
  for (std::int64_t i = 0; i < live;) {
    if (ZovsIsFullyRanked(resources_[i])) {
      // The index stays where it is, since the resource swapped in has not been tested yet.
      std::swap(resources_[i], resources_[live - 1]);
      --live;
    } else {
      ++i;
    }
  }
  if (live != getResourceCount()) resourceCount_.setValue(manager_, live);
}

// Scales the presence probability of a member of an alternative by the sum over the members still
// undecided. With 0.3, 0.6 and 0.3 the sum is 1.2, so the first gets 0.25. Intervals outside any
// alternative, and those with probability 0, keep their value.
double ZovsRankSearchDataI::normalizedPresence(const ZovsIntervalVarI* x) const {
  const double p = record(x).presenceProbability;
  if (p == 0.0 || !x->isAlternativeMember()) return p;
  const ZovRevPtrStack& groups = const_cast<ZovsIntervalVarI*>(x)->getAlternativeRecord()[1];
  const ZovsAlternativeI* chosen = nullptr;
  std::int64_t largest = 0;
  for (std::int64_t i = 0; i < groups.size(); ++i) {
    auto* a = static_cast<const ZovsAlternativeI*>(groups[i]);
    const std::int64_t key = record(a->getMaster()).rankKey;
    // An interval may be a member of several alternatives; the one whose master has the largest
    // rank key is used, the first one on a tie.
    if (!chosen || key > largest) {
      chosen = a;
      largest = key;
    }
  }
  double sum = 0;
  for (std::int64_t i = 0; chosen && i < chosen->getMemberCount(); ++i) {
    const ZovsIntervalVarI* member = chosen->getMember(i);
    if (!member->isStatusFixed()) sum += record(member).presenceProbability;
  }
  // If no undecided member contributes anything, the division is avoided and the raw value is
  // kept.
  return sum > 0 ? p / sum : p;
}

// Handles a resource whose order cannot be seen in the solution. Null means that the normal
// ranking goes on. The ProvingOrder flag stops the nested search below from entering here again
// and nesting without end.
ZovKSRGoalI* ZovsRankSearchDataI::settleUnseenOrder() {
  if ((mode_ & ProvingOrder) || !ZovsIsOrderUnseen(current_)) return nullptr;
  ZovsIntervalVarI* open = nullptr;
  const ZovRevPtrStack& contributions = current_->getIntervalContributions();
  for (std::int64_t i = 0; i < contributions.size(); ++i) {
    ZovsIntervalVarI* x = static_cast<ZovsDemandI*>(contributions[i])->getInterval();
    if (x->isAbsent()) continue;
    // The shortcut holds only when the start and end of all non-absent intervals are fixed; one
    // open bound sends the resource back to the normal ranking.
    if (x->getStartMin() != x->getStartMax() || x->getEndMin() != x->getEndMax()) return nullptr;
    if (!open && !x->isPresent()) open = x;
  }
  // Open presences are settled first, one per call: the order can be proved only for a known set
  // of intervals.
  if (open) return ZovOrWithLabel(ZovsMakeStatusGoal(open, true), ZovsMakeStatusGoal(open, false), nullptr);
  // Every order of the resource gives the same solution: the first one that the rank search finds
  // on the resource alone is kept.
  auto* proof = manager_->make<ZovsRankSearchDataI>(scheduler_, &current_, 1, demandChooser_, sequenceChooser_, true,
                                                    nullptr, random_, false);
  // Set after construction because the constructor assigns the mode; it must be in place before
  // the goal runs.
  proof->mode_ |= ProvingOrder;
  // ZovOnce drops the choice points of the nested search after its first success, so backtracking
  // does not enumerate equivalent orders. If no order exists it fails, as the ranking would.
  return ZovOnce(manager_->make<ZovsRankSearchMainGoalI>(manager_, proof));
}

// Returns the goal for one decision, or null when no resource is left. It settles on a resource,
// deals with an unseen order, picks a demand and then branches on its rank or its presence. It
// loops only when a resource turns out to have no demand that may come next.
ZovKSRGoalI* ZovsRankSearchDataI::next() {
  for (;;) {
    const bool keep = (mode_ & KeepResource) != 0;
    if (!keep || !current_ || ZovsIsFullyRanked(current_)) {
      dropRanked();
      ZovsResourceI* chosen = sequenceChooser_->choose(this);
      // A kept resource is carried from one call to the next, so backtracking must restore it.
      // Without keeping, it is chosen afresh in each call and a plain assignment is enough.
      if (keep)
        manager_->setReversible(current_, chosen);
      else
        current_ = chosen;
    }
    if (!current_) return nullptr;
    if (ZovKSRGoalI* g = settleUnseenOrder()) return g;
    ZovsDemandI* d = demandChooser_->choose(current_, this);
    if (!d) {
      // Nothing may come next although the graph is not ranked: the resource leaves the list.
      for (std::int64_t i = 0; i < getResourceCount(); ++i)
        if (resources_[i] == current_) {
          // Moved behind the live part and cut off by the reversible count, so the resource is
          // back in the list after backtracking.
          std::swap(resources_[i], resources_[getResourceCount() - 1]);
          resourceCount_.setValue(manager_, getResourceCount() - 1);
          break;
        }
      // Clearing the current resource makes the next round choose another one, even in keeping
      // mode.
      if (keep)
        manager_->setReversible(current_, static_cast<ZovsResourceI*>(nullptr));
      else
        current_ = nullptr;
      continue;
    }
    ZovsIntervalVarI* x = d->getInterval();
    // A new draw each time the demand is picked, so that ties on the start are not always broken
    // the same way.
    if (!(mode_ & WithOracle)) record(x).rankKey = random_->getInt(INT64_MAX);
    if (x->isPresent()) return ZovsMakeRankGoal(manager_, RankKind::TryRankFirst, d);
    if (mode_ & WithOracle) {
      ZovKSRGoalI* present = ZovsMakeStatusGoal(x, true);
      ZovKSRGoalI* absent = ZovsMakeStatusGoal(x, false);
      // Only the presence is decided here; the ranking follows in a later call, once the interval
      // is present. A value of 0.7 against a draw of 0.4 tries presence first, against 0.9 absence
      // first. The draw changes the order of the branches, not the space they cover.
      if (normalizedPresence(x) >= random_->nextDouble()) return ZovOrWithLabel(present, absent, nullptr);
      return ZovOrWithLabel(absent, present, nullptr);
    }
    // Read before the presence trial, which may itself rank demands. Both branches keep this
    // position, and RankFirstAfterSetPresent compares it with the one found after the trial.
    const std::int64_t c = ZovsGetRankingPosition(current_);
    return ZovOrWithLabel(
        ZovsMakePresenceShaveGoal(manager_, true, x, shave_,
                                  ZovsMakeRankGoal(manager_, RankKind::RankFirstAfterSetPresent, d, c, shave_)),
        ZovsMakePresenceShaveGoal(manager_, false, x, shave_,
                                  ZovsMakeRankGoal(manager_, RankKind::RankOptionalNotFirst, d, c)),
        nullptr);
  }
}
