/*
 * Imposes precedences between pairs of intervals and lets the evolutionary search draw, mutate and
 * learn such pairs. An allele holds two positions, and its factory maps them to engine intervals,
 * phases and models. A pair travels through the factory as the single number first + second * n,
 * and the members of the optional candidate set use the same code. That set is built once, at
 * construction, by removing pairs that the time network or the resources show to be pointless;
 * random draws and mutation then consult it. Encoding and synthesis instead compare interval times
 * in solutions. The candidate storage is a template parameter, so the same logic serves a flat set
 * and a tree set.
 */
#include "zovp/multipoint/alleles/precedence_alleles.h"

#include <cstdlib>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "kiv/scheduling/interval_var.h"
#include "kiv/solution.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/startup.h"
#include "zovp/multipoint/alleles/allele_factories.h"
#include "zovp/multipoint/alleles/allele_rules.h"
#include "zovp/multipoint/alleles/sequence_support.h"
#include "zovp/multipoint/base/random_draws.h"
#include "zovp/multipoint/encoding/tree_encoding.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/multipoint/solver/ea_solver.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/time_net.h"
#include "zovp/search/settimes.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace precedence_alleles {

std::int64_t modulo(std::int64_t x, std::int64_t n) {
  // The remainder takes the sign of x in C++, so a negative one is shifted up by n. For x = -1 and
  // n = 5 the result is 4, a usable position.
  const std::int64_t r = x % n;
  return r < 0 ? r + n : r;
}

// An ordered pair of interval positions, hashed by its 16 bytes.
struct Pair {
  std::int64_t first;
  std::int64_t second;
  bool operator==(const Pair& o) const { return first == o.first && second == o.second; }
};

// Pairs kept once each, drawn uniformly and removed: the pairs seen, the pairs by slot and the set
// of occupied slots. A pool lives on the stack of one draw: the pairs seen are kept in memory that
// no backtrack restores (a table on the solver's reversible allocator would put words of this
// object on the trail, and a later backtrack would write them into a dead stack frame).
class PairPool {
public:
  // Slots run from 0 to capacity - 1 and start unoccupied. The capacity must cover the number of
  // distinct pairs added; generate passes its number of draws, which cannot be exceeded.
  PairPool(KivCPI* solver, std::int64_t capacity)
      : pairs_(solver->getGeneralAllocator()), occupied_(makeRange(solver->getManager(), 0, capacity - 1, false)) {}
  void add(const Pair& p) {
    // The record of seen pairs is not reduced by take, so a pair that was already taken cannot be
    // added again.
    if (!seen_.insert({p.first, p.second}).second) return;
    // Read before the push, so that the slot is the index the new pair is about to get.
    const std::int64_t slot = pairs_.getSize();
    pairs_.push(p);
    occupied_.add(slot);
  }
  std::int64_t size() const { return occupied_.getCount(); }
  // Needs size() above zero. Only the slot is released; the pair stays in the array, so the other
  // slots keep their meaning.
  Pair take(KivCPI* solver) {
    const std::int64_t slot = occupied_.randomMember(KivEAGenerator(solver));
    occupied_.remove(slot);
    return pairs_.at(slot);
  }

private:
  std::set<std::pair<std::int64_t, std::int64_t>> seen_;
  ZovEADoublingArray<Pair> pairs_;
  ZovEAAnyIntSet occupied_;
};

// Compares the resources of two demand lists by pointer, stopping at the first match. Each entry
// must be a demand, since the cast is unchecked. An empty list shares nothing.
bool sharesResource(ZovRevPtrStack* a, ZovRevPtrStack* b) {
  for (std::int64_t x = 0; x < a->size(); ++x)
    for (std::int64_t y = 0; y < b->size(); ++y)
      if (static_cast<ZovsDemandI*>((*a)[x])->getResource() == static_cast<ZovsDemandI*>((*b)[y])->getResource())
        return true;
  return false;
}

}  // namespace precedence_alleles

// Read with the other switches at start-up: setting or clearing the variable later changes nothing.
bool KivPrecedenceSquareSampleSize() { return ZovGetStartupSwitches().squarePrecSampleSize != 0; }

// ---------------------------------------------------------------------------------------------
// Alleles

template <class Store>
KivPrecedenceAlleleI<Store>::~KivPrecedenceAlleleI() = default;

template <class Store>
void KivPrecedenceAlleleI<Store>::display(std::ostream& os) const {
  // Stored positions may lie outside 0 to n - 1 and are reduced wherever they are used, here as
  // well as in execute and getPhase.
  const std::int64_t n = static_cast<std::int64_t>(precedenceFactory()->getSize());
  os << "startsAfterEnd(" << precedence_alleles::modulo(first_, n) << "," << precedence_alleles::modulo(second_, n)
     << ")";
}

template <class Store>
KivAlleleI* KivPrecedenceAlleleI<Store>::mutate() {
  KivPrecedenceAlleleFactoryI<Store>* factory = precedenceFactory();
  const auto [i, j] = factory->mutatePair(first_, second_, factory->mutationProbability());
  // The comparison uses the stored positions, and mutatePair hands back an unchanged half exactly
  // as stored, so an untouched pair is recognised even if it was out of range.
  if (i == first_ && j == second_) return this;
  return factory->makeAllele(i, j);
}

template <class Store>
int KivPrecedenceAlleleI<Store>::execute(int restore) {
  KivPrecedenceAlleleFactoryI<Store>* factory = precedenceFactory();
  const std::int64_t n = static_cast<std::int64_t>(factory->getSize());
  ZovKSRGoalI* goal = ZovsAddPrecedence(factory->getInterval(precedence_alleles::modulo(first_, n)),
                                        factory->getInterval(precedence_alleles::modulo(second_, n)));
  return KivAlleleExecuteUnderLimit(factory->alleleContext(), goal, restore);
}

template <class Store>
std::int64_t KivPrecedenceAlleleI<Store>::getPhase() const {
  KivPrecedenceAlleleFactoryI<Store>* factory = precedenceFactory();
  const std::int64_t n = static_cast<std::int64_t>(factory->getSize());
  const std::int64_t a = factory->getIntervalPhase(precedence_alleles::modulo(first_, n));
  const std::int64_t b = factory->getIntervalPhase(precedence_alleles::modulo(second_, n));
  // The pair belongs to the earlier phase of its two intervals.
  return a < b ? a : b;
}

// ---------------------------------------------------------------------------------------------
// Factory

template <class Store>
KivPrecedenceAlleleFactoryI<Store>::KivPrecedenceAlleleFactoryI(KivGenAlloc* memoryManager, KivCPI* solver,
                                                                ZovEATreeEncodingI* encoding,
                                                                const KivEAEncodedInterval* intervals,
                                                                const std::int64_t* phases, std::int64_t count,
                                                                bool precedenceFromEnd)
    : KivAlleleFactoryI(memoryManager, solver, encoding),
      n_(count),
      intervals_(memoryManager),
      phases_(memoryManager),
      models_(memoryManager),
      hasCandidates_(false),
      fromEnd_(precedenceFromEnd),
      index_(KivMemoryManager(memoryManager), 1031, 2.0) {
  // The three arrays are filled in step, so one position addresses the engine interval, its phase
  // and its model. An interval without a model is not indexed, and if a model occurs twice the
  // later position wins.
  for (std::int64_t k = 0; k < count; ++k) {
    intervals_.push(intervals[k].engine);
    phases_.push(phases ? phases[k] : 0);
    models_.push(intervals[k].model);
    if (intervals[k].model) index_.findOrInsert(intervals[k].model, true)->value = k;
  }
  const double reduce = ZovParameterValue(solver, ZovParamMultiPointReduceIntervalPrecedences, 0);
  const double autoLimit = ZovParameterValue(solver, ZovParamMultiPointIntervalPrecedenceReductionAutoLimit, 500);
  // With -1 the size decides: under a limit of 500, 499 intervals are reduced and 500 are not. Any
  // other non-zero setting forces the reduction, and 0 turns it off. The candidate set covers n *
  // n pairs, so its cost grows with the square of the interval count.
  const bool made = reduce == -1.0 ? static_cast<double>(n_) < autoLimit : reduce != 0.0;
  // Has to come last, because the reduction reads the arrays filled above.
  if (made && n_ > 0) reduceCandidates();
}

template <class Store>
KivPrecedenceAlleleFactoryI<Store>::~KivPrecedenceAlleleFactoryI() = default;

template <class Store>
std::int64_t KivPrecedenceAlleleFactoryI<Store>::positionOf(const KivIntervalVarI* model) const {
  // Gives -1 for a model that is not among this factory's intervals.
  return index_.contains(model) ? index_.find(model) : -1;
}

template <class Store>
void KivPrecedenceAlleleFactoryI<Store>::reduceCandidates() {
  KivCPI* solver = getSolver();
  ZovManagerI* manager = solver->getManager();
  const std::int64_t n = n_;
  const std::int64_t last = n * n - 1;
  // Both kinds of set start out full, so the passes below only ever remove pairs.
  if constexpr (Store::Tree)
    candidates_ = ZovEAAnyIntSet(manager->make<ZovBits::SetI>(manager, manager->getBitStore(), 0, last, true));
  else {
    auto* flat = manager->make<ZovEAIntSet>(manager, n * n, 0);
    flat->fill(true);
    candidates_ = ZovEAAnyIntSet(flat);
  }
  hasCandidates_ = true;
  // The code of a pair (i, i) is i + i * n, which equals i * (n + 1). For n = 4 and i = 2 that is
  // 10.
  for (std::int64_t i = 0; i < n; ++i) candidates_.remove(i * (n + 1));
  // A single interval has just lost its only pair, so the set is empty, and randomPair has to cope
  // with that.
  if (n < 2) return;
  ZovsTimeNetI* net = intervals_.at(0)->getScheduler()->getTimeNet();
  // The network's intervals in its order, with their positions.
  KivBasicHashTable<const ZovsIntervalVarI*, std::int64_t> position(getMemoryManager(), 1, 2.0);
  for (std::int64_t k = 0; k < n; ++k) position.findOrInsert(intervals_.at(k), true)->value = k;
  struct Member {
    ZovsIntervalVarI* interval;
    std::int64_t position;
  };
  std::vector<Member> members;
  for (std::int64_t k = 0; k < net->getNodeCount(); ++k) {
    ZovsTimeNetNodeI* node = net->getNode(k);
    if (!node || !node->isIntervalNode()) continue;
    ZovsIntervalVarI* x = static_cast<ZovsIntervalTNodeI*>(node)->getInterval();
    // Only the start node is accepted, so that an interval is listed once and not again for its
    // end node.
    if (x->getStartNode() != node) continue;
    // The network may hold intervals this factory does not handle, and they are left out.
    if (position.contains(x)) members.push_back({x, position.find(x)});
  }
  std::vector<std::int64_t> distance;
  // Overwrites the one shared distance array, so the lookups through at refer to the latest
  // source. A new source must be computed before its distances are read.
  auto distancesFrom = [&](ZovsTimeNetNodeI* source) {
    distance.assign(static_cast<std::size_t>(net->getNodeCount()), 0);
    net->computeDistancesFrom(source, distance.data());
  };
  auto at = [&](ZovsTimeNetNodeI* node) { return distance[static_cast<std::size_t>(node->index)]; };
  const std::uint64_t fixed = ZovsIntervalVarI::Finished;
  // The precedence is implied already, or both intervals are fixed.
  for (std::int64_t i = 0; i < n; ++i) {
    ZovsIntervalVarI* x = intervals_.at(i);
    // The flag decides whether the precedence is measured from the end or the start of the first
    // interval. The next pass and generate make the same choice.
    distancesFrom(fromEnd_ ? static_cast<ZovsTimeNetNodeI*>(x->getEndNode()) : x->getStartNode());
    for (const Member& o : members) {
      const bool bothFixed = (x->getStatus() & fixed) && (o.interval->getStatus() & fixed);
      // x is the first interval of the pair here. A distance of 0 or more from it to the other's
      // start already guarantees the order, so the allele would add nothing.
      if (bothFixed || at(o.interval->getStartNode()) >= 0) candidates_.remove(i + o.position * n);
    }
  }
  // The other interval cannot end before this one starts.
  for (std::int64_t i = 0; i < n; ++i) {
    ZovsIntervalVarI* x = intervals_.at(i);
    distancesFrom(x->getStartNode());
    for (const Member& o : members) {
      // The roles are swapped: the other interval comes first and x second. One distance
      // computation from the start of x can then judge all its predecessors.
      const std::int64_t pair = o.position + i * n;
      if (!candidates_.contains(pair)) continue;
      const std::int64_t d =
          at(fromEnd_ ? static_cast<ZovsTimeNetNodeI*>(o.interval->getEndNode()) : o.interval->getStartNode());
      // At a distance of 0 the two moments may still coincide, which satisfies the precedence, so
      // only a positive distance rules the pair out.
      if (d > 0) candidates_.remove(pair);
    }
  }
  // The two intervals share no resource.
  for (std::int64_t i = 0; i < n; ++i) {
    ZovRevPtrStack* mine = intervals_.at(i)->findAttachedList();
    // Without an attached list there is no evidence about resources, so the pairs are kept. A list
    // that exists but is empty does count as sharing nothing.
    if (!mine) continue;
    for (const Member& o : members) {
      ZovRevPtrStack* theirs = o.interval->findAttachedList();
      const std::int64_t pair = o.position + i * n;
      if (!theirs || !candidates_.contains(pair)) continue;
      if (!precedence_alleles::sharesResource(mine, theirs)) candidates_.remove(pair);
    }
  }
}

template <class Store>
KivAlleleI* KivPrecedenceAlleleFactoryI<Store>::makeAllele(std::int64_t first, std::int64_t second) {
  return new (this) KivPrecedenceAlleleI<Store>(this, first, second);
}

// Returns a coded pair whichever way it was drawn. With n = 4, first 1 and second 3 give 1 + 3 * 4
// = 13.
template <class Store>
std::int64_t KivPrecedenceAlleleFactoryI<Store>::randomPair() {
  KivCPI* solver = getSolver();
  // A reduction that left no pair draws as without a candidate set.
  if (hasCandidates_ && candidates_.getCount() > 0) return candidates_.randomMember(KivEAGenerator(solver));
  const std::int64_t i = KivAlleleRandom(solver, n_);
  std::int64_t j = KivAlleleRandom(solver, n_);
  // One interval has no pair of two different intervals.
  while (j == i && n_ > 1) j = KivAlleleRandom(solver, n_);
  return i + j * n_;
}

template <class Store>
KivAlleleI* KivPrecedenceAlleleFactoryI<Store>::makeRandomAllele() {
  const std::int64_t a = randomPair();
  // Undoes the coding: for n = 4, pair 13 gives 13 % 4 = 1 and 13 / 4 = 3.
  return makeAllele(a % n_, a / n_);
}

template <class Store>
std::pair<std::int64_t, std::int64_t> KivPrecedenceAlleleFactoryI<Store>::mutatePair(std::int64_t first,
                                                                                     std::int64_t second, double p) {
  KivCPI* solver = getSolver();
  if (!KivAlleleHappens(solver, p)) return {first, second};
  const std::int64_t n = n_;
  const std::int64_t i = precedence_alleles::modulo(first, n);
  const std::int64_t j = precedence_alleles::modulo(second, n);
  // Kind 1 replaces the first interval, kind 2 the second, and kind 3 draws a whole new pair.
  std::int64_t kind = KivAlleleRandom(solver, 3) + 1;
  ZovEADoublingArray<std::int64_t> choices(getGenomeFactory()->getWorkAllocator());
  auto pick = [&]() { return choices.at(KivAlleleRandom(solver, choices.getSize())); };
  // Collects the positions that differ from the current one and still form an allowed pair. For n
  // = 3 without a candidate set, the pair (0, 2) can only become (1, 2). For n = 2 the pair (0, 1)
  // has no replacement, so the whole pair is drawn anew.
  if (kind == 1) {
    for (std::int64_t k = 0; k < n; ++k)
      if (k != i && (hasCandidates_ ? candidates_.contains(k + j * n) : k != j)) choices.push(k);
    if (!choices.isEmpty()) return {pick(), second};
    kind = 3;
  } else if (kind == 2) {
    for (std::int64_t k = 0; k < n; ++k)
      if (k != j && (hasCandidates_ ? candidates_.contains(i + k * n) : k != i)) choices.push(k);
    if (!choices.isEmpty()) return {first, pick()};
    kind = 3;
  }
  // The new draw may hit the old pair again, in which case mutate can still return the unchanged
  // allele.
  const std::int64_t a = randomPair();
  return {a % n, a / n};
}

template <class Store>
void KivPrecedenceAlleleFactoryI<Store>::generate(void* pool, ZovEADoublingArray<KivGenomeI*>* forests,
                                                  std::int64_t count, std::int64_t locus) {
  using precedence_alleles::Pair;
  KivCPI* solver = getSolver();
  auto* solutions = static_cast<KivKSRSolutionPoolI*>(pool);
  const std::int64_t s = solutions ? solutions->getSize() : 0;
  const std::int64_t n = n_;
  const double q = encodingRatio();
  for (std::int64_t f = 0; f < count; ++f) {
    // The number of draws is binomial over n or n * n trials, depending on the start-up switch,
    // and is drawn anew for each forest.
    const std::int64_t m = randomBinomial(solver, q, KivPrecedenceSquareSampleSize() ? n * n : n);
    precedence_alleles::PairPool before(solver, m);
    precedence_alleles::PairPool after(solver, m);
    for (std::int64_t draw = 0; draw < m; ++draw) {
      const std::int64_t i = KivAlleleRandom(solver, n);
      const std::int64_t j = KivAlleleRandom(solver, n);
      // Such a draw is dropped without a replacement, so the pools may receive fewer than m pairs.
      if (i == j) continue;
      KivIntervalVarI* x = models_.at(i);
      KivIntervalVarI* y = models_.at(j);
      std::int64_t beforeCount = 0;
      std::int64_t afterCount = 0;
      // A pair is kept only if all s solutions order it the same way. Leaving the loop early means
      // that at least one solution was not counted, so neither counter can reach s and the pair is
      // discarded.
      for (std::int64_t k = 0; k < s; ++k) {
        const KivSolution solution = solutions->getSolution(k);
        if (KivEAPresenceIn(solution, x) == 0 || KivEAPresenceIn(solution, y) == 0 || !x || !y ||
            !solution.contains(KivIntervalVar(x)) || !solution.contains(KivIntervalVar(y)))
          break;
        const KivInt e = solution.getStartMin(KivIntervalVar(y));
        const KivInt g = fromEnd_ ? solution.getEndMax(KivIntervalVar(x)) : solution.getStartMax(KivIntervalVar(x));
        // Compares the earliest start of y with the latest end or start of x, so equality counts
        // as after. With g = 10, a start of 10 is after and a start of 9 is before.
        if (e < g)
          ++beforeCount;
        else
          ++afterCount;
      }
      if (afterCount == s)
        after.add(Pair{i, j});
      else if (beforeCount == s)
        before.add(Pair{i, j});
    }
    const std::int64_t total = before.size() + after.size();
    for (std::int64_t k = 0; k < total && before.size() > 0 && after.size() > 0; ++k) {
      const std::int64_t r = KivAlleleRandom(solver, before.size() + after.size());
      const Pair p = (r < before.size() ? after : before).take(solver);
      KivEAAppendLeaf(this, &forests[f], locus, makeAllele(p.first, p.second));
    }
  }
}

template <class Store>
void KivPrecedenceAlleleFactoryI<Store>::encode(void* pool, ZovEADoublingArray<KivGenomeI*>* forest,
                                                std::int64_t locus) {
  // The forest is handed over as an array with one entry.
  generate(pool, forest, 1, locus);
}

template <class Store>
void KivPrecedenceAlleleFactoryI<Store>::synthesize(KivSolutionI* solution, ZovEADoublingArray<KivGenomeI*>* forests,
                                                    std::int64_t count, std::int64_t locus) {
  KivKSRSolutionPoolI pool(getMemoryManagerImpl());
  pool.add(KivSolution(solution));
  generate(&pool, forests, count, locus);
  // The pool does not own the solution.
  pool.clear();
}

namespace precedence_alleles {

template <class Store>
KivAlleleFactoryI* make(const KivAlleleFactoryArgs& args) {
  const KivKSREASolverI* eaSolver = KivCurrentEASolver(args.solver);
  // Without a current evolutionary solver there are no settings to read, and precedences are
  // measured from the end of the first interval.
  const bool fromEnd = !eaSolver || eaSolver->getSettings().precedenceFromEnd != 0;
  return new (args.memoryManager) KivPrecedenceAlleleFactoryI<Store>(
      args.memoryManager, args.solver, args.encoding, args.intervals, args.intervalPhases, args.intervalCount, fromEnd);
}

}  // namespace precedence_alleles

KivAlleleFactoryI* KivMakeIntSetPrecedenceFactory(const KivAlleleFactoryArgs& args) {
  return precedence_alleles::make<ZovEAIntSetPrecedences>(args);
}

KivAlleleFactoryI* KivMakeTreePrecedenceFactory(const KivAlleleFactoryArgs& args) {
  return precedence_alleles::make<ZovEATreePrecedences>(args);
}

// The member templates are defined in this source file, so other files can link only against the
// instantiations listed here. A further storage type needs its own pair of lines.
template class KivPrecedenceAlleleI<ZovEAIntSetPrecedences>;
template class KivPrecedenceAlleleI<ZovEATreePrecedences>;
template class KivPrecedenceAlleleFactoryI<ZovEAIntSetPrecedences>;
template class KivPrecedenceAlleleFactoryI<ZovEATreePrecedences>;
