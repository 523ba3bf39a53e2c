/*
 * Turns a copy of the incumbent solution into the fragment that one move of the large
 * neighbourhood search restores. The base class drives the move in apply: it copies and indexes
 * the solution, marks nearly everything as kept, lets the kind select what to free, and then
 * completes the fragment. The kinds differ mainly in how they select: by independent draws, by
 * weight, by a window over a sorted list, or by loosening time bounds. Most free intervals through
 * relaxInterval, which also updates the orders, atoms and masters that depend on them. The indexes
 * and pointers it uses hold for the current move only.
 */
#include "zovp/search/lns/neighbourhoods.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "kiv/number.h"
#include "kiv/random.h"
#include "kiv/saved_vars.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/solution.h"
#include "zovp/kernel/int_expr.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/alternative.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/span.h"
#include "zovp/sched/time_net.h"
#include "zovp/search/restart/restart_goals.h"
#include "zovp/solver/solver.h"

namespace {

// Round-to-nearest while a kind computes with doubles; the caller's mode comes back afterwards.
class NearestRounding {
public:
  // The mode is switched only if it differs from 1, and the destructor makes the same test, so the
  // two always pair up.
  NearestRounding() : mode_(ZovGetFpuRoundingMode()) {
    if (mode_ != 1) ZovSetFpuRoundingMode(1);
  }
  ~NearestRounding() {
    if (mode_ != 1) ZovSetFpuRoundingMode(mode_);
  }
  // A copy would restore the mode a second time, possibly in the middle of another computation.
  NearestRounding(const NearestRounding&) = delete;
  NearestRounding& operator=(const NearestRounding&) = delete;

private:
  int mode_;
};

// The component indexes of the temporal network, computed when they are stale.
void ensureComponents(ZovsSchedulerI* scheduler) {
  ZovsTimeNetI* net = scheduler->getTimeNet();
  if (!net) return;
  // A count of zero or less means the components were never computed. Weak and strong ones are
  // refreshed together because temporal correlation uses both.
  if ((net->getFlags() & ZovsTimeNetI::ComponentsStale) != 0 || net->getWeakComponentCount() <= 0) {
    net->computeWeakComponents();
    net->computeStrongComponents();
  }
}

std::int64_t componentOf(const ZovsIntervalVarI* x) {
  ZovsIntervalStartNodeI* node = x->getStartNode();
  // The result -1 stands for an interval without a start node, and the selections that ask for a
  // component leave it out.
  return node ? static_cast<ZovsTimeNetNodeI*>(node)->component : -1;
}

}  // namespace

KivExtractableI* ZovsSavedAtomOf(const ZovsDemandI* d) {
  // One comparison checks two flags: RangedHeight must be set and ConstraintDemand must be clear.
  if ((d->getFlags() & (ZovsDemandI::ConstraintDemand | ZovsDemandI::RangedHeight)) != ZovsDemandI::RangedHeight)
    return nullptr;
  const ZovsResourceI* r = d->getResource();
  return r && (r->isDefault() || r->getCumulFunction()) ? d->getModelObject() : nullptr;
}

ZovsSimpleLNHoodI::ZovsSimpleLNHoodI(ZovManagerI* manager, const char* name) : manager_(manager), name_(name) {}

ZovsSchedulerI* ZovsSimpleLNHoodI::scheduler(KivCPI* solver) const { return solver->makeScheduler(); }

KivSavedIntervalI* ZovsSimpleLNHoodI::savedOf(const ZovsIntervalVarI* interval) const {
  // An index outside the table gives null, as does an engine interval with no saved counterpart;
  // relaxInterval accepts null, so callers may pass the result straight on.
  const std::int64_t i = interval->getRegistryIndex();
  return i >= 0 && i < static_cast<std::int64_t>(savedByIndex_.size()) ? savedByIndex_[i] : nullptr;
}

// With the same-class flag, an interval whose class list exists and is empty is left to the head
// of its class.
bool ZovsSimpleLNHoodI::passesClassFilter(const ZovsIntervalVarI* interval) const {
  if (sameClass_ == 0) return true;
  // An interval without a list belongs to no class and is chosen on its own.
  const ZovRevPtrStack* members = interval->findSameSequenceList();
  return !members || members->size() > 0;
}

// The order of the steps matters: the indexes must exist before anything is relaxed, prepare must
// set the default masks before select changes them, and complete needs the final choice.
void ZovsSimpleLNHoodI::apply(KivCPI* solver, KivSolutionI* incumbent, KivSolutionI* fragment) {
  incumbent_ = incumbent;
  fragment_ = fragment;
  relaxedCount_ = 0;
  fragment->copy(incumbent);
  ZovsSchedulerI* s = scheduler(solver);
  // The table is refilled with null on each move, so no pointer into an earlier fragment survives.
  savedByIndex_.assign(static_cast<std::size_t>(s ? s->getNumberOfIntervals() : 0), nullptr);
  for (KivSavedIntervalIterator it{KivSolution(fragment)}; it.ok(); ++it) {
    ZovsIntervalVarI* x = solver->findEngineInterval(*it);
    if (!x) continue;
    const std::int64_t i = x->getRegistryIndex();
    if (i >= 0 && i < static_cast<std::int64_t>(savedByIndex_.size())) savedByIndex_[i] = it.getElement();
  }
  indexPrecedences(solver);
  prepare(solver);
  select(solver);
  complete(solver);
  // The fragment belongs to the caller, so the pointers into it are dropped once the move is
  // built.
  fragment_ = nullptr;
  schedule_ = nullptr;
  sequencesOf_.clear();
}

// The fragment's saved schedule, and its saved sequences by the registry index of each of their engine intervals.
void ZovsSimpleLNHoodI::indexPrecedences(KivCPI* solver) {
  schedule_ = nullptr;
  sequencesOf_.clear();
  for (KivSolutionElementListI* n = fragment_->getFirst(); n; n = n->next) {
    if (auto* schedule = dynamic_cast<KivSavedScheduleI*>(n->element)) {
      // If the fragment held several schedules, the last would be the one used.
      schedule_ = schedule;
      continue;
    }
    auto* sequence = dynamic_cast<KivSavedSequenceI*>(n->element);
    if (!sequence) continue;
    const auto* model = static_cast<const KivIntervalSequenceVarI*>(sequence->getExtractable());
    // An interval that occurs in two sequences gets two entries, so relaxing it reaches both.
    for (KivInt i = 0; i < model->getSize(); ++i)
      if (ZovsIntervalVarI* x = solver->findEngineInterval(model->getInterval(i)))
        sequencesOf_.emplace_back(x->getRegistryIndex(), sequence);
  }
  // relaxInterval searches this list with equal_range and needs it sorted. Entries (4, S), (2, S),
  // (4, T) become (2, S), (4, S), (4, T), and index 4 finds S and T.
  std::stable_sort(sequencesOf_.begin(), sequencesOf_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Block marks on the arcs of a sequence with interval types: an arc inside a block of one type is
// marked as a next arc; an arc between two blocks, when the caller keeps it (one draw per arc), as a
// precedence.
template <class KeepBetween>
void ZovsSimpleLNHoodI::markBlocks(KivSavedSequenceI* sequence, KeepBetween keepBetween) {
  KivSavedPrecGraphI* graph = sequence->getGraph();
  const auto* model = static_cast<const KivIntervalSequenceVarI*>(sequence->getExtractable());
  // Without types there are no blocks, so the sequence gets no marks.
  if (!graph || model->getTypes().isEmpty()) return;
  for (KivInt n = 0; n < graph->getNodeCount(); ++n) {
    KivSavedPrecGraphI::NodeI* t = graph->getNodeAt(n);
    for (KivInt k = 0; k < t->getOutArcCount(); ++k) {
      KivSavedPrecGraphI::NodeI* a = t->getOutArc(k)->target;
      // With types A, A, B the first arc lies inside a block and the second between two blocks.
      // Marks are added with OR, because a node can be the target of one arc and the source of the
      // next.
      if (model->getTypeOf(t->interval) == model->getTypeOf(a->interval)) {
        t->value |= BlockSourceMark;
        a->value |= BlockTargetMark;
      } else if (keepBetween()) {
        t->value |= ArcSourceMark;
        a->value |= ArcTargetMark;
      }
    }
  }
}

void ZovsSimpleLNHoodI::prepare(KivCPI*) {
  for (KivSolutionElementListI* n = fragment_->getFirst(); n; n = n->next) {
    KivSolutionElementI* e = n->element;
    if (auto* saved = dynamic_cast<KivSavedIntervalI*>(e)) {
      // Everything starts out as kept; select later takes the mask away from the intervals it
      // frees.
      saved->setMask(keptMask_);
    } else if (auto* atom = dynamic_cast<KivSavedAtomI*>(e)) {
      atom->setMask(keptMask_);
    } else if (auto* sequence = dynamic_cast<KivSavedSequenceI*>(e)) {
      // The graph value is set before the blocks are marked, since markBlocks adds its bits to the
      // node values and they would be overwritten the other way round.
      sequence->setGraphValue(keptMask_);
      if (keepSequenceBlocks_ != 0) markBlocks(sequence, [] { return false; });
    } else if (auto* schedule = dynamic_cast<KivSavedScheduleI*>(e)) {
      schedule->setGraphValue(keptMask_);
    } else if (auto* var = dynamic_cast<KivSavedNumVarI*>(e); var && !var->isFloatTyped()) {
      // Integer variables are left out for now, and complete brings back those tied to a kept
      // interval. Float variables stay active.
      e->deactivate();
    }
  }
}

// Reverses the default of the base class: times, heights and positions are freed, and what remains
// is the presence of intervals and the order inside and between blocks.
void ZovsSequenceBlockLNHoodI::prepare(KivCPI*) {
  for (KivSolutionElementListI* n = fragment_->getFirst(); n; n = n->next) {
    KivSolutionElementI* e = n->element;
    if (auto* saved = dynamic_cast<KivSavedIntervalI*>(e)) {
      saved->setMask((saved->getMask() & RelaxMark) | KivSavedIntervalI::PresenceBit);
    } else if (auto* atom = dynamic_cast<KivSavedAtomI*>(e)) {
      atom->setMask(relaxedMask_);
    } else if (auto* sequence = dynamic_cast<KivSavedSequenceI*>(e)) {
      // The nodes start from zero, so the marks set by markBlocks are the only arcs kept.
      sequence->setGraphValue(0);
      sequence->setMask(relaxedMask_);
      // With interBlock_ at 0.3, about seven in ten arcs between blocks are kept as precedences.
      if (keepSequenceBlocks_ != 0) markBlocks(sequence, [this] { return random_->nextDouble() > interBlock_; });
    } else if (auto* schedule = dynamic_cast<KivSavedScheduleI*>(e)) {
      schedule->setGraphValue(relaxedMask_);
    } else if (auto* var = dynamic_cast<KivSavedNumVarI*>(e); var && !var->isFloatTyped()) {
      e->deactivate();
    }
  }
}

void ZovsSimpleLNHoodI::relaxInterval(KivCPI* solver, KivSavedIntervalI* saved) {
  // The mark makes a second call harmless. It also ends the recursion through the masters below,
  // even when two paths lead to the same interval, and keeps relaxedCount_ exact.
  if (!saved || (saved->getMask() & RelaxMark) != 0) return;
  saved->setMask(relaxedMask_ | RelaxMark);
  ++relaxedCount_;
  // Its nodes restore none of their arcs and leave the orders, which keep what they implied.
  auto release = [&](KivSavedPrecedencesI* precedences) {
    KivSavedPrecGraphI* graph = precedences->getGraph();
    if (KivSavedPrecGraphI::NodeI* node = graph ? graph->findNode(saved->getInterval()) : nullptr) {
      node->value = relaxedMask_;
      // Marking lets the later contract take the node out while its neighbours stay ordered:
      // relaxing B in A, B, C still leaves A before C.
      graph->mark(node);
    }
  };
  if (schedule_) release(schedule_);
  ZovsIntervalVarI* x = solver->findEngineInterval(saved->getInterval());
  // An interval the engine does not hold is relaxed in the fragment, but has no sequences, atoms
  // or masters to follow up.
  if (!x) return;
  // The null second half of the key is never looked at, because the comparison uses the index
  // alone.
  const auto [from, to] =
      std::equal_range(sequencesOf_.begin(), sequencesOf_.end(), std::make_pair(x->getRegistryIndex(), nullptr),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto it = from; it != to; ++it) release(it->second);
  // The heights of its atoms are searched again with it.
  if (const ZovRevPtrStack* attached = x->findAttachedList())
    for (std::int64_t k = 0; k < attached->size(); ++k)
      if (KivExtractableI* atom = ZovsSavedAtomOf(static_cast<const ZovsDemandI*>((*attached)[k])))
        if (KivSolutionElementListI* node = fragment_->findElement(atom))
          if (auto* savedAtom = dynamic_cast<KivSavedAtomI*>(node->element)) savedAtom->setMask(relaxedMask_);
  // The masters of the records the interval is a member of follow it.
  if (x->isAlternativeMember()) {
    // A master that kept its saved times would hold the member in place as well. The reverse does
    // not apply: relaxing a master leaves its members as they are.
    ZovRevPtrStack& members = x->getAlternativeRecord()[1];
    for (std::int64_t k = 0; k < members.size(); ++k)
      if (ZovsIntervalVarI* master = static_cast<ZovsAlternativeI*>(members[k])->getMaster())
        relaxInterval(solver, savedOf(master));
  }
  // The recursion climbs any number of levels, so freeing a task within a phase within a project
  // frees all three.
  if (x->isSpanMember()) {
    ZovRevPtrStack& groups = x->getSpanRecord()[1];
    for (std::int64_t k = 0; k < groups.size(); ++k)
      if (ZovsIntervalVarI* owner = static_cast<ZovsSpanGroup*>(groups[k])->getOwner())
        relaxInterval(solver, savedOf(owner));
  }
}

// The class members are freed along with the interval, because passesClassFilter leaves them out
// of the selection and relies on this call to reach them. An interval that appears in its own list
// is caught by the mark.
void ZovsSimpleLNHoodI::relaxWithClass(KivCPI* solver, ZovsIntervalVarI* interval) {
  relaxInterval(solver, savedOf(interval));
  const ZovRevPtrStack* members = sameClass_ != 0 ? interval->findSameSequenceList() : nullptr;
  for (std::int64_t k = 0; members && k < members->size(); ++k)
    relaxInterval(solver, savedOf(static_cast<ZovsIntervalVarI*>((*members)[k])));
}

// The integer variables that prepare deactivated come back when the interval they are tied to is
// kept: restoring one of a relaxed interval would fix what the move frees.
void ZovsSimpleLNHoodI::reactivateLinkedVariables(KivCPI* solver) {
  ZovsSchedulerI* s = scheduler(solver);
  const ZovRevPtrStack* links = s ? &s->getLinkedVariables() : nullptr;
  if (!links || links->size() == 0) return;
  std::vector<std::pair<const ZovKSRIntVarI*, KivSolutionElementI*>> elements;
  for (KivSolutionElementListI* n = fragment_->getFirst(); n; n = n->next) {
    auto* var = dynamic_cast<KivSavedNumVarI*>(n->element);
    // Only integer variables that the solver knows are collected, as the links refer to engine
    // variables.
    if (!var || var->isFloatTyped() || !var->getExtractable() || !solver->getLaObject(var->getExtractable())) continue;
    try {
      elements.emplace_back(solver->getIntVar(var->getExtractable()), n->element);
    } catch (const KivException&) {
      // A variable the engine does not hold is tied to nothing.
    }
  }
  if (elements.empty()) return;
  // The order by address has no meaning of its own; it groups equal variables for the equal_range
  // below.
  std::stable_sort(elements.begin(), elements.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::int64_t k = 0; k < links->size(); ++k) {
    const auto* link = static_cast<const ZovsLinkedVariable*>((*links)[k]);
    const KivSavedIntervalI* interval = savedOf(link->interval);
    // A link whose interval was freed, or has no saved form, activates nothing.
    if (!interval || (interval->getMask() & RelaxMark) != 0) continue;
    const auto [from, to] = std::equal_range(elements.begin(), elements.end(),
                                             std::make_pair(static_cast<const ZovKSRIntVarI*>(link->variable), nullptr),
                                             [](const auto& a, const auto& b) { return a.first < b.first; });
    // One kept interval is enough: a variable tied to a freed and a kept interval becomes active
    // again.
    for (auto it = from; it != to; ++it) it->second->activate();
  }
}

// Must run after select, since both steps read what was relaxed: the first looks at the interval
// masks, the second at the marked graph nodes.
void ZovsSimpleLNHoodI::complete(KivCPI* solver) {
  // When this configuration bit is set, all integer variables deactivated by prepare stay out of
  // the fragment.
  if (!solver->testSearchConfiguration(0x200000)) reactivateLinkedVariables(solver);
  // Contracting once at the end removes all marked nodes together instead of after each single
  // relaxation.
  for (KivSolutionElementListI* n = fragment_->getFirst(); n; n = n->next)
    if (auto* precedences = dynamic_cast<KivSavedPrecedencesI*>(n->element)) precedences->contract();
}

// Skips the class filter and draws no random numbers, because each interval is judged by accept
// alone.
template <class Accept>
void ZovsSimpleLNHoodI::relaxAll(KivCPI* solver, Accept accept) {
  ZovsSchedulerI* s = scheduler(solver);
  for (std::int64_t i = 0; i < s->getNumberOfIntervals(); ++i) {
    ZovsIntervalVarI* x = s->getInterval(i);
    if (accept(x)) relaxInterval(solver, savedOf(x));
  }
}

// ---- randomized ----------------------------------------------------------------------------------

ZovsRandomizedLNHoodI::ZovsRandomizedLNHoodI(ZovManagerI* manager, KivRandomBaseI* random, double probability,
                                             const char* name)
    : ZovsSimpleLNHoodI(manager, name), random_(random), probability_(probability) {}

void ZovsRandomizedLNHoodI::select(KivCPI* solver) {
  ZovsSchedulerI* s = scheduler(solver);
  // At full probability nothing is drawn; every interval with a place in the temporal network is
  // freed.
  if (probability_ >= 1.0) {
    ensureComponents(s);
    relaxAll(solver, [](const ZovsIntervalVarI* x) { return componentOf(x) >= 0; });
    return;
  }
  for (std::int64_t i = 0; i < s->getNumberOfIntervals(); ++i) {
    ZovsIntervalVarI* x = s->getInterval(i);
    if (!passesClassFilter(x)) continue;
    // One number is drawn for each interval that passes the filter, so a class is freed or kept as
    // a whole. With a probability of 0.2, a draw of 0.15 frees and 0.35 keeps.
    if (random_->nextDouble() <= probability_) relaxWithClass(solver, x);
  }
}

// ---- sequence blocks -----------------------------------------------------------------------------

ZovsSequenceBlockLNHoodI::ZovsSequenceBlockLNHoodI(ZovManagerI* manager, KivRandomBaseI* random, double interBlock,
                                                   const char* name)
    : ZovsSimpleLNHoodI(manager, name), random_(random), interBlock_(interBlock) {
  // prepare marks blocks only when this is set, and the settings table has no flags for this kind
  // that could set it.
  keepSequenceBlocks_ = 1;
}

// ---- weighted draw -------------------------------------------------------------------------------

ZovsIndependentWeightLNHoodI::ZovsIndependentWeightLNHoodI(ZovManagerI* manager, KivRandomBaseI* random, double size,
                                                           double bias, const char* name)
    : ZovsSimpleLNHoodI(manager, name), random_(random), size_(size), bias_(bias) {}

// Frees a fixed share of the weighted intervals: each weight is scaled by a random number and the
// largest results win.
void ZovsIndependentWeightLNHoodI::select(KivCPI* solver) {
  if (size_ >= 1.0) {
    relaxAll(solver, [](const ZovsIntervalVarI* x) { return !x->isAbsent(); });
    return;
  }
  weights_.clear();
  // If the weights cannot be computed, nothing is freed and the fragment keeps the whole solution.
  if (computeWeights(solver) && !weights_.empty()) {
    NearestRounding nearest;
    const auto n = static_cast<double>(weights_.size());
    // A size of 0.2 over 50 weighted intervals frees 10, plus any class members and masters that
    // follow.
    const KivInt take = KivClampToInt(n * size_);
    double sum = 0;
    for (const Weight& w : weights_) sum += w.weight;
    for (Weight& w : weights_) {
      const double u = random_->nextDouble();
      // The bias mixes the normalised weight with an equal share. Weights 3 and 1 with a bias of
      // 0.5 give 0.625 and 0.375 before the random factor. If all weights sum to zero, the draw is
      // uniform.
      w.weight = sum != 0 ? u * (w.weight / sum * (1 - bias_) + bias_ / n) : u / n;
    }
    std::stable_sort(weights_.begin(), weights_.end(),
                     [](const Weight& a, const Weight& b) { return a.weight > b.weight; });
    for (KivInt j = 0; j < take && j < static_cast<KivInt>(weights_.size()); ++j) {
      KivSavedIntervalI* saved = weights_[static_cast<std::size_t>(j)].interval;
      // Without an engine interval there is no class to look up, so only the saved interval is
      // freed.
      if (ZovsIntervalVarI* x = solver->findEngineInterval(saved->getInterval()))
        relaxWithClass(solver, x);
      else
        relaxInterval(solver, saved);
    }
  }
  // The memory is given back too, since the weights point into a fragment that belongs to this
  // move.
  weights_.clear();
  weights_.shrink_to_fit();
}

bool ZovsSlackBasedLNHoodI::computeWeights(KivCPI* solver) {
  ZovManagerI* m = solver->getManager();
  // The slacks are read by a goal inside a search scope of its own, and a search that finds
  // nothing makes select skip the relaxation.
  ZovSearchScope search(m, m->make<ZovsComputeSlacksI>(m, solver, this));
  return search->next();
}

void ZovsSlackBasedLNHoodI::fillSlackWeights(KivCPI* solver) {
  NearestRounding nearest;
  ZovsSchedulerI* s = scheduler(solver);
  double least = std::numeric_limits<double>::infinity();
  std::vector<std::pair<double, KivSavedIntervalI*>> slacks;
  for (std::int64_t i = 0; i < s->getNumberOfIntervals(); ++i) {
    ZovsIntervalVarI* x = s->getInterval(i);
    if (!passesClassFilter(x)) continue;
    // The slack is the mean of the start and end ranges: starts from 4 to 10 and ends from 9 to 19
    // give 8.
    const double d =
        static_cast<double>((x->getEndMax() - x->getEndMin()) + (x->getStartMax() - x->getStartMin())) * 0.5;
    // The minimum covers every filtered interval, including those without a saved form that get no
    // weight below.
    least = std::min(least, d);
    slacks.emplace_back(d, savedOf(x));
  }
  weights_.clear();
  // Subtracting the least slack keeps the divisor at 1 or more, so it cannot be zero. With a least
  // slack of 2, a slack of 2 weighs 1 and a slack of 5 weighs 0.25; tight intervals are thus freed
  // more often.
  for (const auto& [d, saved] : slacks)
    if (saved) weights_.push_back({1.0 / (d + 1.0 - least), saved});
}

ZovKSRGoalI* ZovsComputeSlacksI::execute() {
  hood_->fillSlackWeights(solver_);
  return nullptr;
}

// ---- time window ---------------------------------------------------------------------------------

ZovsTimeWindowLNHoodI::ZovsTimeWindowLNHoodI(ZovManagerI* manager, KivRandomBaseI* random, double size, double position,
                                             double jitter, const char* name)
    : ZovsSimpleLNHoodI(manager, name), random_(random), size_(size), position_(position), jitter_(jitter) {}

// Frees intervals that lie next to each other in the incumbent, by sorting them on their saved
// start and taking a contiguous run.
void ZovsTimeWindowLNHoodI::select(KivCPI* solver) {
  if (size_ >= 1.0) {
    relaxAll(solver, [](const ZovsIntervalVarI* x) { return !x->isAbsent(); });
    return;
  }
  ZovsSchedulerI* s = scheduler(solver);
  std::vector<std::pair<KivSavedIntervalI*, ZovsIntervalVarI*>> chosen;
  for (std::int64_t i = 0; i < s->getNumberOfIntervals(); ++i) {
    ZovsIntervalVarI* x = s->getInterval(i);
    if (x->isAbsent() || !passesClassFilter(x)) continue;
    if (KivSavedIntervalI* saved = savedOf(x)) chosen.emplace_back(saved, x);
  }
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const auto& a, const auto& b) { return a.first->getStartMin() < b.first->getStartMin(); });
  NearestRounding nearest;
  const auto n = static_cast<std::int64_t>(chosen.size());
  const double u = random_->nextDouble();
  // The jitter shifts the window a little on each move. For 50 intervals, position 0.3, jitter 0.1
  // and a draw of 0.5 the start is 17.5, rounded down to 17.
  const KivInt first = KivClampToInt(std::floor((u * jitter_ + position_) * static_cast<double>(n)));
  const auto width = static_cast<std::int64_t>(std::floor(static_cast<double>(n) * size_));
  // Both ends are included, so a width of 0 still frees one interval; with a start of 17 and a
  // width of 5, indexes 17 to 22 are freed. A window that runs past the end is cut off.
  for (std::int64_t j = first; j >= 0 && j <= first + width && j < n; ++j)
    relaxWithClass(solver, chosen[static_cast<std::size_t>(j)].second);
}

// ---- temporal correlation ------------------------------------------------------------------------

ZovsTemporalCorrelationLNHoodI::ZovsTemporalCorrelationLNHoodI(ZovManagerI* manager, KivRandomBaseI* random,
                                                               double size, double position, double jitter,
                                                               const char* name)
    : ZovsSimpleLNHoodI(manager, name), random_(random), size_(size), position_(position), jitter_(jitter) {}

// Works like the time window, but sorts the intervals by the components of the temporal network
// first, so that intervals linked in time tend to be freed together.
void ZovsTemporalCorrelationLNHoodI::select(KivCPI* solver) {
  ZovsSchedulerI* s = scheduler(solver);
  // The component indexes must be current before the counts below size the arrays.
  ensureComponents(s);
  if (size_ >= 1.0) {
    relaxAll(solver, [](const ZovsIntervalVarI* x) { return componentOf(x) >= 0; });
    return;
  }
  ZovsTimeNetI* net = s->getTimeNet();
  const std::int64_t g1Count = std::max<std::int64_t>(net ? net->getWeakComponentCount() : 0, 0);
  const std::int64_t g2Count = std::max<std::int64_t>(net ? net->getStrongComponentCount() : 0, 0);
  std::vector<double> sum1(static_cast<std::size_t>(g1Count)), sum2(static_cast<std::size_t>(g2Count));
  std::vector<std::int64_t> cnt1(sum1.size()), cnt2(sum2.size());
  std::int64_t lo = std::numeric_limits<std::int64_t>::max(), hi = std::numeric_limits<std::int64_t>::min();
  bool anyPresent = false;
  // Returns false unless both indexes fall within their arrays, which guards the accesses in both
  // passes. Without a network the counts are zero and no interval qualifies.
  auto groups = [&](const ZovsIntervalVarI* x, std::int64_t& g1, std::int64_t& g2) {
    ZovsTimeNetNodeI* node = x->getStartNode();
    g1 = node ? node->component : -1;
    g2 = node ? node->strongComponent : -1;
    return g1 >= 0 && g1 < g1Count && g2 >= 0 && g2 < g2Count;
  };
  // The first pass adds up the saved starts for each component. It ignores the class filter, so
  // the averages include class members that are not selected themselves.
  for (std::int64_t i = 0; i < s->getNumberOfIntervals(); ++i) {
    ZovsIntervalVarI* x = s->getInterval(i);
    std::int64_t g1, g2;
    if (!groups(x, g1, g2)) continue;
    KivSavedIntervalI* saved = savedOf(x);
    if (!saved || !saved->isPresent()) continue;
    const std::int64_t st = saved->getStartMin();
    sum1[g1] += static_cast<double>(st);
    sum2[g2] += static_cast<double>(st);
    ++cnt1[g1];
    ++cnt2[g2];
    lo = std::min(lo, st);
    hi = std::max(hi, st);
    anyPresent = true;
  }
  // Resets the extreme starting values, whose difference would overflow in draw.
  if (!anyPresent) lo = hi = 0;
  auto draw = [&]() { return random_->nextDouble() * static_cast<double>(hi - lo) + static_cast<double>(lo); };
  std::vector<double> avg1(sum1.size()), avg2(sum2.size());
  // A component with starts 10 and 20 averages 15. One without present intervals gets a random
  // place between the earliest and latest start, or 0 when these coincide.
  for (std::size_t g = 0; g < avg1.size(); ++g) avg1[g] = cnt1[g] > 0 ? sum1[g] / cnt1[g] : lo < hi ? draw() : 0;
  for (std::size_t g = 0; g < avg2.size(); ++g) avg2[g] = cnt2[g] > 0 ? sum2[g] / cnt2[g] : lo < hi ? draw() : 0;
  struct Record {
    double avg1;
    std::int64_t cnt1;
    double avg2;
    std::int64_t cnt2;
    std::int64_t start;
    ZovsIntervalVarI* interval;
  };
  std::vector<Record> records;
  for (std::int64_t i = 0; i < s->getNumberOfIntervals(); ++i) {
    ZovsIntervalVarI* x = s->getInterval(i);
    std::int64_t g1, g2;
    if (!groups(x, g1, g2) || !passesClassFilter(x)) continue;
    KivSavedIntervalI* saved = savedOf(x);
    // An absent interval has no start to sort by, so it gets a random one and can still be freed.
    const std::int64_t st = saved && saved->isPresent() ? saved->getStartMin()
                            : lo < hi                   ? static_cast<std::int64_t>(draw())
                                                        : 0;
    records.push_back({avg1[g1], cnt1[g1], avg2[g2], cnt2[g2], st, x});
  }
  // The weak component's average decides first, then the strong one's, and the interval's own
  // start last. With averages 15 and 40, every interval of the first component comes before the
  // second.
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    return std::tie(a.avg1, a.cnt1, a.avg2, a.cnt2, a.start) < std::tie(b.avg1, b.cnt1, b.avg2, b.cnt2, b.start);
  });
  NearestRounding nearest;
  const auto n = static_cast<std::int64_t>(records.size());
  const double u = random_->nextDouble();
  const KivInt first = KivClampToInt(std::floor((u * jitter_ + position_) * static_cast<double>(n)));
  const auto width = static_cast<std::int64_t>(std::floor(static_cast<double>(n) * size_));
  // The same inclusive window as in the time window kind, laid over the sorted records.
  for (std::int64_t j = first; j >= 0 && j <= first + width && j < n; ++j)
    relaxWithClass(solver, records[static_cast<std::size_t>(j)].interval);
}

// ---- time slack ----------------------------------------------------------------------------------

ZovsTimeSlackLNHoodI::ZovsTimeSlackLNHoodI(ZovManagerI* manager, KivRandomBaseI* random, double beta, double gamma,
                                           const char* name)
    : ZovsSimpleLNHoodI(manager, name), random_(random), beta_(beta), gamma_(gamma) {
  // Setting this in the constructor is enough, as the inherited prepare reads it on each move.
  keptMask_ = TimeSlackKeptMask;
}

// No interval is relaxed here; each keeps its place in the fragment but gets a range around its
// saved start and end.
void ZovsTimeSlackLNHoodI::select(KivCPI* solver) {
  NearestRounding nearest;
  ZovsSchedulerI* s = scheduler(solver);
  // The factor in widen runs from beta_ up to beta_ plus g. With beta_ 0.4 and gamma_ 0.5, g is
  // 0.3 and the factor lies between 0.4 and 0.7.
  const double g = (1 - beta_) * gamma_;
  auto widen = [&](std::int64_t gap) {
    const double u = random_->nextDouble();
    // Rounding up keeps some room for small gaps: a gap of 10 with a factor of 0.55 gives 6, and a
    // gap of 1 stays 1.
    return static_cast<std::int64_t>(std::ceil(static_cast<double>(gap) * (u * g + beta_)));
  };
  for (std::int64_t i = 0; i < s->getNumberOfIntervals(); ++i) {
    ZovsIntervalVarI* x = s->getInterval(i);
    KivSavedIntervalI* saved = savedOf(x);
    if (!saved) continue;
    const std::int64_t st = saved->getStartMin();
    const std::int64_t en = saved->getEndMin();
    // Each side has its own random draw, so the range need not be symmetric. A saved start of 20
    // with an engine minimum of 10 and a factor of 0.55 gives 14, between the saved value and the
    // engine's bound.
    const std::int64_t a = st - widen(st - x->getStartMin());
    const std::int64_t b = st + widen(x->getStartMax() - st);
    const std::int64_t c = en - widen(en - x->getEndMin());
    const std::int64_t d = en + widen(x->getEndMax() - en);
    saved->setStartMin(a);
    saved->setStartMax(b);
    saved->setEndMin(c);
    saved->setEndMax(d);
  }
}
