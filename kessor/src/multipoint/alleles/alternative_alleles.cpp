/*
 * Encodes the choice of one candidate interval in an alternative constraint as a pair of indices,
 * and executes it by making that candidate present. The factory's constructor collects the
 * undecided alternatives into parallel arrays, and an allele stores only positions in them, so it
 * depends on its factory and on the arrays keeping their order. Alleles come from random draws,
 * from mutation, from what a pool of solutions agrees on, or from the candidates present in a
 * single solution. Execution goes through the shared limited solve unless the interval's status is
 * already finished.
 */
#include "zovp/multipoint/alleles/alternative_alleles.h"

#include <new>
#include <ostream>

#include "kiv/solution.h"
#include "zovp/multipoint/alleles/allele_factories.h"
#include "zovp/multipoint/alleles/allele_rules.h"
#include "zovp/multipoint/base/random_draws.h"
#include "zovp/multipoint/encoding/tree_encoding.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/sched/alternative.h"
#include "zovp/sched/interval_var.h"
#include "zovp/search/settimes.h"
#include "zovp/solver/solver.h"

KivAlleleFactoryI* KivMakeAlternativeFactory(const KivAlleleFactoryArgs& args) {
  return new (args.memoryManager) KivAlternativeFactoryI(args.memoryManager, args.solver, args.encoding, args.intervals,
                                                         args.intervalPhases, args.intervalCount);
}

KivAlternativeAlleleI::KivAlternativeAlleleI(KivAlternativeFactoryI* factory, std::int64_t constraint,
                                             std::int64_t candidate)
    : KivAlleleI(factory), constraint_(constraint), candidate_(candidate) {}

KivAlternativeAlleleI::~KivAlternativeAlleleI() = default;

KivAlternativeFactoryI* KivAlternativeAlleleI::alternativeFactory() const {
  return static_cast<KivAlternativeFactoryI*>(getFactory());
}

void KivAlternativeAlleleI::display(std::ostream& os) const {
  os << "alternative(" << constraint_ << "," << candidate_ << ")";
}

ZovsIntervalVarI* KivAlternativeAlleleI::getCandidateInterval() const {
  return alternativeFactory()->getCandidates(constraint_).at(candidate_);
}

KivAlleleI* KivAlternativeAlleleI::mutate() {
  KivAlternativeFactoryI* factory = alternativeFactory();
  const double p = factory->mutationProbability();
  const auto constraints = static_cast<std::uint64_t>(factory->getSize());
  const auto c =
      static_cast<std::int64_t>(factory->mutateIndex(static_cast<std::uint64_t>(constraint_), p, constraints));
  std::int64_t k;
  // A candidate index has meaning only within its own constraint's list. If the constraint is
  // kept, the index is mutated with probability p; if it changed, the old index might lie past the
  // end of the new list, so a fresh one is drawn from that list's size.
  if (c == constraint_)
    k = static_cast<std::int64_t>(factory->mutateIndex(
        static_cast<std::uint64_t>(candidate_), p, static_cast<std::uint64_t>(factory->getCandidates(c).getSize())));
  else
    k = KivAlleleRandom(factory->getSolver(), factory->getCandidates(c).getSize());
  // An unchanged result returns this same object, so a caller must not assume that it received a
  // new allele.
  if (c == constraint_ && k == candidate_) return this;
  return factory->makeAllele(c, k);
}

int KivAlternativeAlleleI::execute(int restore) {
  ZovsIntervalVarI* x = getCandidateInterval();
  // A finished interval needs no goal: the answer is read from its presence, and the execution
  // counters are left untouched on this path.
  if (x->getStatus() & ZovsIntervalVarI::Finished) return x->isPresent() ? 1 : 0;
  return KivAlleleExecuteUnderLimit(getFactory()->alleleContext(), ZovsMakeStatusGoal(x, true), restore);
}

bool KivAlternativeAlleleI::holds(KivSolutionI*) const { return getCandidateInterval()->isPresent(); }

std::int64_t KivAlternativeAlleleI::getPhase() const { return alternativeFactory()->getPhase(constraint_); }

KivAlternativeFactoryI::KivAlternativeFactoryI(KivGenAlloc* memoryManager, KivCPI* solver, ZovEATreeEncodingI* encoding,
                                               const KivEAEncodedInterval* intervals, const std::int64_t* phases,
                                               std::int64_t count)
    : KivAlleleFactoryI(memoryManager, solver, encoding),
      constraints_(memoryManager),
      candidates_(memoryManager),
      phases_(memoryManager),
      lists_(memoryManager),
      models_(memoryManager, intervals, count) {
  for (std::int64_t i = 0; i < count; ++i) {
    ZovsIntervalVarI* master = intervals[i].engine;
    // An absent master leaves no candidate to choose, so its alternatives never enter the arrays.
    if (!master->hasLinkedItems() || master->isAbsent()) continue;
    void* block = memoryManager->alloc(sizeof(CandidateList));
    auto* list = new (block) CandidateList(memoryManager);
    // lists_ records each list once for its release. One list can appear several times in
    // candidates_, because all alternatives of the same master point to it.
    lists_.push(list);
    const ZovRevPtrStack& linked = master->getAlternativeRecord()[0];
    for (std::int64_t a = 0; a < linked.size(); ++a) {
      auto* alternative = static_cast<ZovsAlternativeI*>(linked[a]);
      bool decided = false;
      for (std::int64_t k = 0; k < alternative->getMemberCount() && !decided; ++k) {
        ZovsIntervalVarI* candidate = alternative->getMember(k);
        // A member that is already present settles the alternative, so the scan stops and the
        // constraint is skipped below; absent members are simply not offered as candidates.
        if (candidate->isPresent())
          decided = true;
        else if (!candidate->isAbsent())
          list->push(candidate);
      }
      if (decided) continue;
      // These three pushes belong together: index c must name the same alternative in
      // constraints_, candidates_ and phases_. The phase is that of the master interval, or 0 when
      // no phases were given.
      constraints_.push(alternative);
      candidates_.push(list);
      phases_.push(phases ? phases[i] : 0);
    }
  }
}

KivAlternativeFactoryI::~KivAlternativeFactoryI() {
  // The lists were built by placement new in blocks from the memory manager, so they need an
  // explicit destructor call and a free with the same size. Walking candidates_ instead could free
  // a shared list twice.
  for (std::int64_t i = 0; i < lists_.getSize(); ++i) {
    CandidateList* list = lists_.at(i);
    list->~CandidateList();
    memoryManager_->free(list, sizeof(CandidateList));
  }
}

KivAlleleI* KivAlternativeFactoryI::makeAllele(std::int64_t constraint, std::int64_t candidate) {
  return new (this) KivAlternativeAlleleI(this, constraint, candidate);
}

KivAlleleI* KivAlternativeFactoryI::makeRandomAllele() {
  KivCPI* solver = getSolver();
  // The constraint is drawn first and the candidate second, so candidates are not equally likely
  // overall. With two constraints of 2 and 8 candidates and uniform draws, a candidate of the
  // first has a chance of 1/4, one of the second 1/16.
  const std::int64_t c = KivAlleleRandom(solver, constraints_.getSize());
  const std::int64_t k = KivAlleleRandom(solver, candidates_.at(c)->getSize());
  return makeAllele(c, k);
}

int KivAlternativeFactoryI::presenceIn(const KivSolution& solution, std::int64_t c, std::int64_t j) const {
  return KivEAPresenceIn(solution, models_.find(candidates_.at(c)->at(j)));
}

void KivAlternativeFactoryI::encode(void* pool, ZovEADoublingArray<KivGenomeI*>* forest, std::int64_t locus) {
  auto* solutions = static_cast<KivKSRSolutionPoolI*>(pool);
  const std::int64_t s = solutions ? solutions->getSize() : 0;
  // Without solutions the forest stays as it was. The test also protects the agreement check
  // below, where a present count of 0 would equal s == 0 and make candidate 0 look agreed.
  if (s == 0) return;
  KivCPI* solver = getSolver();
  const std::int64_t constraints = constraints_.getSize();
  ZovEADoublingArray<std::int64_t> agreed(getGenomeFactory()->getWorkAllocator());
  ZovEADoublingArray<std::int64_t> open(getGenomeFactory()->getWorkAllocator());
  // The choice of an agreed constraint: the candidate present in every solution (the scan stops
  // there); -1 for the others.
  ZovEADoublingArray<std::int64_t> agreedChoice(getGenomeFactory()->getWorkAllocator());
  // Sorts constraints into agreed, open or neither. With three solutions, a candidate present in
  // all three makes its constraint agreed. If none is, the constraint is open only when presenceIn
  // gives -1 for all its candidates in all three. A candidate present in two solutions and absent
  // in the third puts it in neither set, and no leaf is made for it.
  for (std::int64_t c = 0; c < constraints; ++c) {
    const std::int64_t size = candidates_.at(c)->getSize();
    std::int64_t choice = -1;
    bool allOpen = true;
    for (std::int64_t j = 0; j < size && choice < 0; ++j) {
      std::int64_t present = 0;
      std::int64_t neither = 0;
      for (std::int64_t k = 0; k < s; ++k) {
        const int presence = presenceIn(solutions->getSolution(k), c, j);
        present += presence == 1;
        neither += presence == -1;
      }
      if (present == s) choice = j;
      if (neither != s) allOpen = false;
    }
    // A choice is pushed for each constraint, including -1, so that agreedChoice can be indexed by
    // constraint number rather than by position in agreed.
    agreedChoice.push(choice);
    if (choice >= 0)
      agreed.push(c);
    else if (allOpen)
      open.push(c);
  }
  ZovManagerI* manager = solver->getManager();
  // An empty array has no element 0 whose address could be taken, hence the null pointer with a
  // count of zero.
  const ZovEAAnyIntSet agreedSet =
      makeFromValues(manager, agreed.getSize(), agreed.getSize() ? &agreed.at(0) : nullptr, true);
  const ZovEAAnyIntSet openSet = makeFromValues(manager, open.getSize(), open.getSize() ? &open.at(0) : nullptr, true);
  const std::int64_t n = randomBinomial(solver, encodingRatio(), agreed.getSize() + open.getSize());
  for (std::int64_t draw = 0; draw < n; ++draw) {
    const std::int64_t a = agreedSet.getCount();
    const std::int64_t o = openSet.getCount();
    if (a + o == 0) break;
    const std::int64_t r = KivAlleleRandom(solver, o + a);
    const bool takeAgreed = o == 0 || (a > 0 && r < o);
    const ZovEAAnyIntSet& from = takeAgreed ? agreedSet : openSet;
    const std::int64_t c = from.randomMember(KivEAGenerator(solver));
    // Removal keeps a constraint from being drawn twice, so one call adds at most one leaf per
    // constraint.
    from.remove(c);
    const std::int64_t candidate =
        takeAgreed ? agreedChoice.at(c) : KivAlleleRandom(solver, candidates_.at(c)->getSize());
    KivEAAppendLeaf(this, forest, locus, makeAllele(c, candidate));
  }
}

void KivAlternativeFactoryI::synthesize(KivSolutionI* solution, ZovEADoublingArray<KivGenomeI*>* forests,
                                        std::int64_t count, std::int64_t locus) {
  KivCPI* solver = getSolver();
  const KivSolution s(solution);
  const std::int64_t constraints = constraints_.getSize();
  ZovEADoublingArray<std::int64_t> choice(getGenomeFactory()->getWorkAllocator());
  ZovEADoublingArray<std::int64_t> items(getGenomeFactory()->getWorkAllocator());
  for (std::int64_t c = 0; c < constraints; ++c) {
    std::int64_t j = 0;
    const std::int64_t size = candidates_.at(c)->getSize();
    while (j < size && presenceIn(s, c, j) != 1) ++j;
    // The first candidate present in the solution is the choice. A constraint without one gets -1
    // to keep the indices aligned, and since it is left out of items, that -1 is not meant to be
    // used as a candidate.
    choice.push(j < size ? j : -1);
    if (j < size) items.push(c);
  }
  const ZovEAAnyIntSet set =
      makeFromValues(solver->getManager(), items.getSize(), items.getSize() ? &items.at(0) : nullptr, true);
  KivEASynthesizeItems(this, solver, set, forests, count, constraints,
                       [&](std::int64_t c, ZovEADoublingArray<KivGenomeI*>* forest) {
                         KivEAAppendLeaf(this, forest, locus, makeAllele(c, choice.at(c)));
                       });
}
