// Time alleles and their factory.
#include "zovp/multipoint/alleles/time_alleles.h"

#include <ostream>

#include "kiv/scheduling/saved_schedule.h"
#include "kiv/solution.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/alleles/allele_factories.h"
#include "zovp/multipoint/alleles/allele_rules.h"
#include "zovp/multipoint/alleles/execution_alleles.h"
#include "zovp/multipoint/base/ea_int_sets.h"
#include "zovp/multipoint/base/random_draws.h"
#include "zovp/multipoint/encoding/tree_encoding.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/sched/interval_var.h"
#include "zovp/solver/solver.h"

namespace {

constexpr std::int64_t timeCodeDraw = 2147483647;
constexpr std::int64_t timeCodeLimit = 9223372036854775807;

// The decision of (part, bound), in the order start/set_min, start/set_max, end/set_min, end/set_max.
const ZovsEADecision timeDecisions[] = {ZovsEADecision::SetStartMin, ZovsEADecision::SetStartMax,
                                        ZovsEADecision::SetEndMin, ZovsEADecision::SetEndMax};

std::int64_t timeWidth(const KivTimeAlleleFactoryI::Window& w) { return w.max - w.min + 1; }

std::int64_t timeModulo(std::int64_t code, std::int64_t width) {
  const std::int64_t r = code % width;
  return r < 0 ? r + width : r;
}

}  // namespace

// ---- the allele ------------------------------------------------------------------------------

KivTimeAlleleI::KivTimeAlleleI(KivTimeAlleleFactoryI* factory, std::int64_t index, std::int32_t part,
                               std::int32_t bound, std::int64_t valueCode)
    : KivAlleleI(factory), index_(index), part_(part), bound_(bound), valueCode_(valueCode) {}

KivTimeAlleleI::~KivTimeAlleleI() = default;

KivTimeAlleleFactoryI* KivTimeAlleleI::times() const { return static_cast<KivTimeAlleleFactoryI*>(getFactory()); }

std::int64_t KivTimeAlleleI::getValue() const {
  const KivTimeAlleleFactoryI::Window& w = times()->getWindow(index_, part_);
  return w.min + timeModulo(valueCode_, timeWidth(w));
}

void KivTimeAlleleI::display(std::ostream& os) const {
  os << (bound_ == SetMin ? "set_min" : "set_max") << "_" << (part_ == Start ? "start" : "end") << "("
     << static_cast<std::uint64_t>(index_) << ", " << static_cast<std::uint64_t>(getValue()) << ")@" << getPhase()
     << std::endl;
}

KivAlleleI* KivTimeAlleleI::mutate() {
  KivTimeAlleleFactoryI* f = times();
  KivCPI* solver = f->getSolver();
  const double p = f->mutationProbability();
  const std::int64_t count = f->getCount();
  const KivTimeAlleleFactoryI::Window& w = f->getWindow(index_, part_);
  const std::int64_t width = timeWidth(w);
  const std::int64_t offset = timeModulo(valueCode_, width);
  std::int64_t index = index_;
  if (f->happens(p) && count > 1) index = (KivAlleleRandom(solver, count - 1) + index_ + 1) % count;
  std::int32_t part = part_;
  if (index == index_)
    part = f->happens(p) ? 1 - part_ : part_;
  else
    part = static_cast<std::int32_t>(KivAlleleRandom(solver, 2));
  const std::int32_t bound = f->happens(p) ? 1 - bound_ : bound_;
  std::int64_t code = valueCode_;
  bool valueChanged = false;
  if (index == index_ && part == part_) {
    if (f->happens(p) && w.max > w.min) {
      const std::int64_t value = w.min + timeModulo(KivAlleleRandom(solver, w.max - w.min) + offset + 1, width);
      code = f->codeOf(index, part, value);
      valueChanged = true;
    }
  } else {
    code = KivAlleleRandom(solver, timeCodeDraw);
    valueChanged = true;
  }
  if (index == index_ && part == part_ && bound == bound_ && !valueChanged) return this;
  return new (f) KivTimeAlleleI(f, index, part, bound, code);
}

int KivTimeAlleleI::execute(int restore) {
  KivTimeAlleleFactoryI* f = times();
  KivCPI* solver = f->getSolver();
  ZovsIntervalVarI* interval = f->getInterval(index_).engine;
  ZovKSRGoalI* goal = nullptr;
  if (interval->isAbsent())
    goal = ZovGoalTrue(solver->getManager());
  else
    goal = ZovsEADecisionGoal(solver, timeDecisions[2 * part_ + bound_], interval, getValue());
  return KivAlleleExecuteUnderLimit(f->alleleContext(), goal, restore);
}

std::int64_t KivTimeAlleleI::getPhase() const { return times()->getPhaseOf(index_); }

// ---- the factory -----------------------------------------------------------------------------

KivTimeAlleleFactoryI::KivTimeAlleleFactoryI(KivGenAlloc* memoryManager, KivCPI* solver, ZovEATreeEncodingI* encoding,
                                             const KivEAEncodedInterval* intervals, const std::int64_t* phases,
                                             std::int64_t count)
    : KivAlleleFactoryI(memoryManager, solver, encoding),
      count_(count),
      intervals_(intervals),
      phases_(phases),
      windows_(memoryManager) {
  for (std::int64_t i = 0; i < count; ++i) {
    const ZovsIntervalVarI* x = intervals[i].engine;
    windows_.push(Window{x->getStartMin(), x->getStartMax()});
    windows_.push(Window{x->getEndMin(), x->getEndMax()});
  }
}

KivTimeAlleleFactoryI::~KivTimeAlleleFactoryI() = default;

const KivEAEncodedInterval& KivTimeAlleleFactoryI::getInterval(std::int64_t index) const {
  if (index < 0 || index >= count_) throw ZovEADoublingArray<KivEAEncodedInterval>::OutOfBoundOperation();
  return intervals_[index];
}

std::int64_t KivTimeAlleleFactoryI::getPhaseOf(std::int64_t index) const {
  if (index < 0 || index >= count_) throw ZovEADoublingArray<std::int64_t>::OutOfBoundOperation();
  return phases_ ? phases_[index] : static_cast<std::int64_t>(getSolver()->getPhaseList().size);
}

std::int64_t KivTimeAlleleFactoryI::codeOf(std::int64_t index, std::int32_t part, std::int64_t value) const {
  const Window& w = getWindow(index, part);
  const std::int64_t width = timeWidth(w);
  const std::int64_t offset = value - w.min;
  // The multiple of the width stays below 2^63 so that the code reads back.
  std::int64_t room = (timeCodeLimit - offset) / width;
  if (room > timeCodeDraw) room = timeCodeDraw;
  return offset + width * KivAlleleRandom(getSolver(), room > 0 ? room : 1);
}

KivAlleleI* KivTimeAlleleFactoryI::makeRandomAllele() {
  KivCPI* solver = getSolver();
  const std::int64_t index = KivAlleleRandom(solver, count_);
  const auto part = static_cast<std::int32_t>(KivAlleleRandom(solver, 2));
  const std::int64_t code = KivAlleleRandom(solver, timeCodeDraw);
  const auto bound = static_cast<std::int32_t>(KivAlleleRandom(solver, 2));
  return new (this) KivTimeAlleleI(this, index, part, bound, code);
}

void KivTimeAlleleFactoryI::generate(KivSolutionI* const* solutions, std::int64_t solutionCount,
                                     ZovEADoublingArray<KivGenomeI*>* forests, std::int64_t count, std::int64_t locus) {
  KivCPI* solver = getSolver();
  KivGenAlloc* work = solver->getSolveAlloc();
  ZovEADoublingArray<std::int64_t> survivors(work);
  ZovEADoublingArray<Window> narrowed(work);
  for (std::int64_t k = 0; k < 2 * count_; ++k) {
    const std::int64_t index = k / 2;
    const auto part = static_cast<std::int32_t>(k % 2);
    Window w = getWindow(index, part);
    bool kept = true;
    for (std::int64_t s = 0; s < solutionCount && kept; ++s) {
      const KivSavedIntervalI* saved = KivEASavedIntervalOf(solutions[s], intervals_[index]);
      if (!saved || !saved->isPresent()) {
        kept = false;
        break;
      }
      const std::int64_t lo = part == KivTimeAlleleI::Start ? saved->getStartMin() : saved->getEndMin();
      const std::int64_t hi = part == KivTimeAlleleI::Start ? saved->getStartMax() : saved->getEndMax();
      if (lo > w.min) w.min = lo;
      if (hi < w.max) w.max = hi;
      if (w.max < w.min) kept = false;
    }
    if (!kept) continue;
    survivors.push(k);
    narrowed.push(w);
  }
  if (survivors.isEmpty()) return;
  const double q = encodingRatio() * learningRatio();
  ZovManagerI* manager = solver->getManager();
  KivRandomBaseI* generator = solver->getRandom();
  const std::int64_t n = survivors.getSize();
  for (std::int64_t f = 0; f < count; ++f) {
    const std::int64_t drawn = randomBinomial(solver, q, n);
    const ZovEAAnyIntSet set = makeRange(manager, 0, n - 1, true);
    for (std::int64_t m = drawn > 1 ? drawn : 1; m > 0 && set.getCount() > 0; --m) {
      const std::int64_t j = set.randomMember(generator);
      set.remove(j);
      const std::int64_t k = survivors.at(j);
      const Window& w = narrowed.at(j);
      const auto bound = static_cast<std::int32_t>(KivAlleleRandom(solver, 2));
      const std::int64_t value = w.min + timeModulo(KivAlleleRandom(solver, timeCodeDraw), timeWidth(w));
      const std::int64_t index = k / 2;
      const auto part = static_cast<std::int32_t>(k % 2);
      KivGenomeI* leaf =
          makeLeaf(locus, new (this) KivTimeAlleleI(this, index, part, bound, codeOf(index, part, value)));
      KivSharedObjectI::retain(leaf);
      forests[f].push(leaf);
    }
  }
}

void KivTimeAlleleFactoryI::encode(void* poolAddress, ZovEADoublingArray<KivGenomeI*>* forest, std::int64_t locus) {
  const auto* pool = static_cast<const KivKSRAnyPoolI*>(poolAddress);
  const std::int64_t s = pool ? pool->getSize() : 0;
  ZovEADoublingArray<KivSolutionI*> solutions(getSolver()->getSolveAlloc());
  for (std::int64_t k = 0; k < s; ++k) solutions.push(static_cast<KivSolutionI*>(pool->get(k)));
  generate(s ? &solutions.at(0) : nullptr, s, forest, 1, locus);
}

void KivTimeAlleleFactoryI::synthesize(KivSolutionI* solution, ZovEADoublingArray<KivGenomeI*>* forests,
                                       std::int64_t count, std::int64_t locus) {
  KivSolutionI* const solutions[] = {solution};
  generate(solutions, 1, forests, count, locus);
}

KivAlleleFactoryI* KivMakeTimeFactory(const KivAlleleFactoryArgs& args) {
  return new (args.memoryManager) KivTimeAlleleFactoryI(args.memoryManager, args.solver, args.encoding, args.intervals,
                                                        args.intervalPhases, args.intervalCount);
}
