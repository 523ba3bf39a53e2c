// Execution alleles, their factory, and the decision goal of the interval alleles.
#include "zovp/multipoint/alleles/execution_alleles.h"

#include <ostream>

#include "kiv/scheduling/saved_schedule.h"
#include "kiv/solution.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/alleles/allele_factories.h"
#include "zovp/multipoint/alleles/allele_rules.h"
#include "zovp/multipoint/alleles/sequence_support.h"
#include "zovp/multipoint/base/ea_int_sets.h"
#include "zovp/multipoint/base/random_draws.h"
#include "zovp/multipoint/encoding/tree_encoding.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/solver/solver.h"

namespace {

// Ties a decision to the text its goal reports. A new enumerator needs a row in the table as well;
// without one, getClassText falls back to the general name at its end.
struct ExecutionDecisionRow {
  ZovsEADecision decision;
  const char* text;
};
const ExecutionDecisionRow executionDecisionRows[] = {
    {ZovsEADecision::SetPresent, "ZovsSetPresent"},     {ZovsEADecision::SetAbsent, "ZovsSetAbsent"},
    {ZovsEADecision::SetStartMin, "ZovsEASetStartMin"}, {ZovsEADecision::SetStartMax, "ZovsEASetStartMax"},
    {ZovsEADecision::SetEndMin, "ZovsEASetEndMin"},     {ZovsEADecision::SetEndMax, "ZovsEASetEndMax"},
};

// Goal that applies one decision to one interval at the moment the search executes it, not when it
// is created. It keeps a raw pointer, so the interval must outlive the goal.
class ZovsEADecisionGoalI final : public ZovKSRGoalI {
public:
  ZovsEADecisionGoalI(ZovManagerI* manager, ZovsEADecision decision, ZovsIntervalVarI* interval, std::int64_t value)
      : ZovKSRGoalI(manager), decision_(decision), interval_(interval), value_(value) {}
  ZovKSRGoalI* execute() override {
    // The enumerator is passed on as a plain number, so the values of ZovsEADecision have to agree
    // with the codes that applyDecision understands.
    interval_->getScheduler()->applyDecision(static_cast<std::int32_t>(decision_), interval_, nullptr, value_);
    // The decision is complete after the call, so no further goal is handed back.
    return nullptr;
  }

protected:
  const char* getClassText() const override {
    for (const ExecutionDecisionRow& row : executionDecisionRows)
      if (row.decision == decision_) return row.text;
    return "ZovsEADecision";
  }

private:
  ZovsEADecision decision_;
  ZovsIntervalVarI* interval_;
  std::int64_t value_;
};

// Intervals a solution has present (1), absent (2), or neither (0).
int executionStatusIn(const KivSolutionI* solution, const KivEAEncodedInterval& interval) {
  const KivSavedIntervalI* saved = KivEASavedIntervalOf(solution, interval);
  // An interval without a saved entry gets the same code as one that is saved with its presence
  // still undecided.
  if (!saved) return 0;
  // The codes also serve as indexes into the three counters of encode, so they must stay within 0
  // to 2.
  return saved->isPresent() ? 1 : saved->isAbsent() ? 2 : 0;
}

ZovEAAnyIntSet executionSet(ZovManagerI* manager, const ZovEADoublingArray<std::int64_t>& values) {
  // An empty array has no first element whose address could be taken, so it is turned into the
  // empty range from 0 to -1 instead.
  if (values.isEmpty()) return makeRange(manager, 0, -1, false);
  return makeFromValues(manager, values.getSize(), &values.at(0), true);
}

}  // namespace

ZovKSRGoalI* ZovsEADecisionGoal(KivCPI* solver, ZovsEADecision decision, ZovsIntervalVarI* interval,
                                std::int64_t value) {
  // The goal is constructed in memory taken from the solver's heap. Callers receive a plain
  // pointer, and nothing here deletes it.
  void* memory = ZovHeapAlloc(sizeof(ZovsEADecisionGoalI), solver->getHeap());
  return new (memory) ZovsEADecisionGoalI(solver->getManager(), decision, interval, value);
}
ZovKSRGoalI* ZovsEASetStartMin(KivCPI* solver, ZovsIntervalVarI* interval, std::int64_t value) {
  return ZovsEADecisionGoal(solver, ZovsEADecision::SetStartMin, interval, value);
}
ZovKSRGoalI* ZovsEASetStartMax(KivCPI* solver, ZovsIntervalVarI* interval, std::int64_t value) {
  return ZovsEADecisionGoal(solver, ZovsEADecision::SetStartMax, interval, value);
}
ZovKSRGoalI* ZovsEASetEndMin(KivCPI* solver, ZovsIntervalVarI* interval, std::int64_t value) {
  return ZovsEADecisionGoal(solver, ZovsEADecision::SetEndMin, interval, value);
}
ZovKSRGoalI* ZovsEASetEndMax(KivCPI* solver, ZovsIntervalVarI* interval, std::int64_t value) {
  return ZovsEADecisionGoal(solver, ZovsEADecision::SetEndMax, interval, value);
}

const KivSavedIntervalI* KivEASavedIntervalOf(const KivSolutionI* solution, const KivEAEncodedInterval& interval) {
  if (!interval.model) return nullptr;
  const KivSolutionElementListI* node = solution->findElement(interval.model);
  // The cast yields null for an element of another kind. One null test by the caller therefore
  // covers an interval without a model, a model the solution does not hold and an element that is
  // not a saved interval.
  return node ? dynamic_cast<const KivSavedIntervalI*>(node->element) : nullptr;
}

// ---- the allele ------------------------------------------------------------------------------

KivExecutionAlleleI::KivExecutionAlleleI(KivExecutionFactoryI* factory, std::int64_t index, std::int64_t value)
    : KivAlleleI(factory), index_(index), value_(value) {}

KivExecutionAlleleI::~KivExecutionAlleleI() = default;

KivExecutionFactoryI* KivExecutionAlleleI::executions() const {
  // The cast holds because the constructor accepts nothing but an execution factory.
  return static_cast<KivExecutionFactoryI*>(getFactory());
}

void KivExecutionAlleleI::display(std::ostream& os) const { os << "exec(" << index_ << ") = " << value_; }

// The position and the value are drawn independently with the same probability, so a call may
// change both, one or neither.
KivAlleleI* KivExecutionAlleleI::mutate() {
  KivExecutionFactoryI* f = executions();
  const double p = f->mutationProbability();
  const auto index = static_cast<std::int64_t>(
      f->mutateIndex(static_cast<std::uint64_t>(index_), p, static_cast<std::uint64_t>(f->getSize())));
  // The value is 1 or 0, so subtracting it from 1 switches between present and absent.
  const std::int64_t value = f->happens(p) ? 1 - value_ : value_;
  // With nothing changed the allele itself is returned and no new one is allocated, so a caller
  // can recognise an unchanged allele by its pointer.
  if (index == index_ && value == value_) return this;
  return new (f) KivExecutionAlleleI(f, index, value);
}

int KivExecutionAlleleI::execute(int restore) {
  KivExecutionFactoryI* f = executions();
  ZovsIntervalVarI* interval = f->getInterval(index_).engine;
  // Value 1 selects presence and any other value absence. The last argument is 0 because a
  // presence decision has no time to pass along.
  ZovKSRGoalI* goal = ZovsEADecisionGoal(
      f->getSolver(), value_ == 1 ? ZovsEADecision::SetPresent : ZovsEADecision::SetAbsent, interval, 0);
  return KivAlleleExecuteUnderLimit(f->alleleContext(), goal, restore);
}

bool KivExecutionAlleleI::holds(KivSolutionI*) const {
  // The live engine interval is read here, not the solution passed in. The Finished bit is
  // required first, since a cleared Present bit alone would make an undecided interval look like a
  // match for value 0.
  const std::uint64_t status = executions()->getInterval(index_).engine->getStatus();
  return (status & ZovsIntervalVarI::Finished) != 0 &&
         static_cast<std::int64_t>(status & ZovsIntervalVarI::Present) == value_;
}

std::int64_t KivExecutionAlleleI::getPhase() const { return executions()->getPhaseOf(index_); }

// ---- the factory -----------------------------------------------------------------------------

KivExecutionFactoryI::KivExecutionFactoryI(KivGenAlloc* memoryManager, KivCPI* solver, ZovEATreeEncodingI* encoding,
                                           const KivEAEncodedInterval* intervals, const std::int64_t* phases,
                                           std::int64_t count)
    : KivAlleleFactoryI(memoryManager, solver, encoding), intervals_(memoryManager), phases_(memoryManager) {
  // Intervals whose presence is already settled are left out, so positions in this factory differ
  // from positions in the caller's array. With three inputs of which the second is already
  // present, positions 0 and 1 stand for inputs 0 and 2. Alleles store these compacted positions.
  for (std::int64_t i = 0; i < count; ++i) {
    if ((intervals[i].engine->getStatus() & (ZovsIntervalVarI::Present | ZovsIntervalVarI::Absent)) != 0) continue;
    intervals_.push(intervals[i]);
    // Pushed in step with the interval so that one position indexes both arrays. Without a phase
    // array, phase 0 is used.
    phases_.push(phases ? phases[i] : 0);
  }
}

KivExecutionFactoryI::~KivExecutionFactoryI() = default;

KivAlleleI* KivExecutionFactoryI::makeRandomAllele() {
  KivCPI* solver = getSolver();
  // This draw decides the value, with even odds for present and absent; the position comes from a
  // separate draw.
  const double u = solver->getRandom()->nextDouble();
  const std::int64_t index = KivAlleleRandom(solver, intervals_.getSize());
  return new (this) KivExecutionAlleleI(this, index, u < 0.5 ? 1 : 0);
}

// Samples positions on whose status the whole pool agrees, and appends one leaf for each sampled
// position. Agreement on present or absent fixes the value of the leaf, while agreement on
// undecided leaves the value to a coin toss.
void KivExecutionFactoryI::encode(void* poolAddress, ZovEADoublingArray<KivGenomeI*>* forest, std::int64_t locus) {
  const auto* pool = static_cast<const KivKSRAnyPoolI*>(poolAddress);
  const std::int64_t s = pool ? pool->getSize() : 0;
  KivCPI* solver = getSolver();
  ZovManagerI* manager = solver->getManager();
  KivGenAlloc* work = solver->getSolveAlloc();
  ZovEADoublingArray<std::int64_t> present(work);
  ZovEADoublingArray<std::int64_t> absent(work);
  ZovEADoublingArray<std::int64_t> open(work);
  for (std::int64_t i = 0; i < intervals_.getSize(); ++i) {
    std::int64_t counts[3] = {0, 0, 0};
    for (std::int64_t k = 0; k < s; ++k)
      ++counts[executionStatusIn(static_cast<const KivSolutionI*>(pool->get(k)), intervals_.at(i))];
    // A list is chosen only when one status was counted in all s solutions. With s = 3 and
    // statuses present, present, absent, the counters are 0, 2 and 1; none equals 3, so the
    // interval is skipped.
    if (counts[1] == s)
      present.push(i);
    else if (counts[2] == s)
      absent.push(i);
    else if (counts[0] == s)
      open.push(i);
  }
  const ZovEAAnyIntSet presentSet = executionSet(manager, present);
  const ZovEAAnyIntSet absentSet = executionSet(manager, absent);
  const ZovEAAnyIntSet openSet = executionSet(manager, open);
  // The number of leaves is a binomial draw over the agreed positions, so it varies between calls
  // but cannot exceed their number.
  const std::int64_t n = randomBinomial(solver, encodingRatio(), present.getSize() + absent.getSize() + open.getSize());
  // From here d counts the decided positions left, k the absent ones among them and u the open
  // ones. With two present, one absent and one open, they start at d = 3, k = 1 and u = 1. They
  // must be lowered in step with the sets, because they ensure that the set chosen below still has
  // a member.
  std::int64_t d = present.getSize() + absent.getSize();
  std::int64_t k = absent.getSize();
  std::int64_t u = open.getSize();
  KivRandomBaseI* generator = solver->getRandom();
  for (std::int64_t step = 0; step < n && d + u > 0; ++step) {
    const std::int64_t r = KivAlleleRandom(solver, d + u);
    const ZovEAAnyIntSet* set = nullptr;
    std::int64_t value = 0;
    if (u > 0 && (d == 0 || r > u)) {
      value = generator->nextDouble() < 0.5 ? 1 : 0;
      --u;
      set = &openSet;
    } else {
      const std::int64_t r2 = KivAlleleRandom(solver, d);
      --d;
      if (k > 0 && r2 <= k) {
        --k;
        set = &absentSet;
      } else {
        value = 1;
        set = &presentSet;
      }
    }
    const std::int64_t index = set->randomMember(generator);
    // Removing the position makes this sampling without replacement, so one call cannot encode the
    // same interval twice.
    set->remove(index);
    KivEAAppendLeaf(this, forest, locus, new (this) KivExecutionAlleleI(this, index, value));
  }
}

void KivExecutionFactoryI::synthesize(KivSolutionI* solution, ZovEADoublingArray<KivGenomeI*>* forests,
                                      std::int64_t count, std::int64_t locus) {
  KivCPI* solver = getSolver();
  KivGenAlloc* work = solver->getSolveAlloc();
  // Only intervals the solution has present or absent can be drawn; undecided ones offer no value
  // to copy.
  ZovEADoublingArray<std::int64_t> decided(work);
  for (std::int64_t i = 0; i < intervals_.getSize(); ++i)
    if (executionStatusIn(solution, intervals_.at(i)) != 0) decided.push(i);
  const ZovEAAnyIntSet available = executionSet(solver->getManager(), decided);
  KivEASynthesizeItems(this, solver, available, forests, count, static_cast<std::int64_t>(getSize()),
                       [&](std::int64_t index, ZovEADoublingArray<KivGenomeI*>* forest) {
                         // The position comes from the decided ones, so a status other than 1
                         // means absent here.
                         const std::int64_t value = executionStatusIn(solution, intervals_.at(index)) == 1 ? 1 : 0;
                         KivEAAppendLeaf(this, forest, locus, new (this) KivExecutionAlleleI(this, index, value));
                       });
}

KivAlleleFactoryI* KivMakeExecutionFactory(const KivAlleleFactoryArgs& args) {
  // The factory is placed in the same memory manager that it then uses for its own arrays.
  return new (args.memoryManager) KivExecutionFactoryI(args.memoryManager, args.solver, args.encoding, args.intervals,
                                                       args.intervalPhases, args.intervalCount);
}
