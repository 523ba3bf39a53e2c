// The pools, selectors and genomes of the multi-point search, for three sizes a factor 4 apart:
// insertion and sorting of n solutions in a pool against std::vector and std::sort on the same
// order, insertion of one solution into a sorted pool against std::vector::insert at the same
// position, the three selection rules per operation, and the mutation of one leaf of a balanced
// genome: the genome objects it makes, counted against the length of the changed path, and its
// time beside a deep copy of the genome (what a genome without shared parts would allocate).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <unordered_set>
#include <vector>

#include "kiv/env.h"
#include "kiv/solution.h"
#include "zovp/multipoint/evaluators/evaluators.h"
#include "zovp/multipoint/evaluators/selectors.h"
#include "zovp/multipoint/genomes/genomes.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Solution values from a table indexed by the solution's place in a side vector.
class BenchValues : public KivKSREvaluatorI<KivSolution> {
public:
  explicit BenchValues(KivGenAlloc* m) : KivKSREvaluatorI<KivSolution>(m) {}
  using KivKSREvaluatorI<KivSolution>::compute;
  double compute(const KivSolution& s, void*, KivKSRCacheSet*) const override { return values.at(s.getImpl()); }
  std::map<KivSolutionI*, double> values;
};

void run(std::int64_t n) {
  KivEnv env;
  KivGenAlloc* m = env.getImpl()->getAllocator();
  env.getImpl()->getRandom()->reSeed(130);
  std::vector<KivSolution> solutions;
  {
    BenchValues values(m);
    for (std::int64_t i = 0; i < n; ++i) {
      solutions.emplace_back(env);
      values.values[solutions.back().getImpl()] = static_cast<double>((i * 7919) % n);
    }
    KivKSRLessThanComparatorI<KivSolution> order(&values);

    auto start = std::chrono::steady_clock::now();
    KivKSRSolutionPoolI pool(m);
    for (const KivSolution& s : solutions) pool.add(s);
    double poolAdd = secondsSince(start);
    start = std::chrono::steady_clock::now();
    std::vector<KivSolutionI*> vec;
    for (const KivSolution& s : solutions) vec.push_back(s.getImpl());
    double vectorAdd = secondsSince(start);

    KivKSRSolutionPoolI uncached(m);
    for (const KivSolution& s : solutions) uncached.add(s);
    start = std::chrono::steady_clock::now();
    uncached.sort(&order, nullptr);
    double poolSortUncached = secondsSince(start);
    uncached.clear();
    KivKSRCacheSet cacheSet(m);
    cacheSet.addCache(&values, values.makeCache(m, 0));
    start = std::chrono::steady_clock::now();
    pool.sort(&order, &cacheSet);
    double poolSort = secondsSince(start);
    start = std::chrono::steady_clock::now();
    std::sort(vec.begin(), vec.end(), [&](KivSolutionI* a, KivSolutionI* b) {
      KivSolution x(a), y(b);
      return order.isBetterThan(&x, &y, nullptr, &cacheSet);
    });
    double vectorSort = secondsSince(start);

    const int selections = 200;
    KivKSRSolutionPool handle(&pool);
    KivRandomSelectorI<KivSolution, KivKSRSolutionPool> random(m, nullptr);
    KivRouletteWheelSelectorI<KivSolution, KivKSRSolutionPool> roulette(m, &values, nullptr);
    KivConstantSolutionPoolEvaluatorI size(m, 4.0);
    KivDynamicTournamentSelectorI<KivSolution, KivKSRSolutionPool> tournament(m, &size, &order, nullptr);
    double perRule[3];
    const KivSelectorI<KivSolution, KivKSRSolutionPool>* rules[3] = {&random, &roulette, &tournament};
    for (int r = 0; r < 3; ++r) {
      KivSolution out;
      start = std::chrono::steady_clock::now();
      for (int i = 0; i < selections; ++i) rules[r]->select(out, handle, nullptr, nullptr);
      perRule[r] = secondsSince(start) / selections;
    }
    std::printf(
        "n=%-7lld add: pool %8.1f ns  vector %8.1f ns | sort: pool %8.1f ns  std::sort %8.1f ns (per element)\n",
        static_cast<long long>(n), 1e9 * poolAdd / n, 1e9 * vectorAdd / n, 1e9 * poolSort / n, 1e9 * vectorSort / n);
    std::printf("           sort without a cache set: pool %8.1f ns per element\n", 1e9 * poolSortUncached / n);
    std::printf("           select (per operation): random %9.1f us  roulette %9.1f us  tournament(4) %9.1f us\n",
                1e6 * perRule[0], 1e6 * perRule[1], 1e6 * perRule[2]);
    pool.clear();
  }
  for (KivSolution& s : solutions) s.end();
  env.end();
}

// One newcomer into a sorted pool of n: the pool appends and sorts again (it has no positional
// insertion); the vector inserts at the newcomer's place, found by binary search under the same
// comparator. Both compare without a cache set (the evaluator's table is the cache), so that the
// figures are those of the containers. The newcomer leaves both after each round. True when the
// pool costs at most twice the vector.
bool runSortedInsertion(std::int64_t n) {
  KivEnv env;
  KivGenAlloc* m = env.getImpl()->getAllocator();
  std::vector<KivSolution> solutions;
  double poolInsert = 0, vectorInsert = 0;
  {
    BenchValues values(m);
    for (std::int64_t i = 0; i < n; ++i) {
      solutions.emplace_back(env);
      values.values[solutions.back().getImpl()] = static_cast<double>((i * 7919) % n);
    }
    KivSolution newcomer(env);
    values.values[newcomer.getImpl()] = static_cast<double>(n / 2) + 0.5;
    KivKSRLessThanComparatorI<KivSolution> order(&values);
    auto better = [&](KivSolutionI* a, KivSolutionI* b) {
      KivSolution x(a), y(b);
      return order.isBetterThan(&x, &y, nullptr, nullptr);
    };
    KivKSRSolutionPoolI pool(m);
    for (const KivSolution& s : solutions) pool.add(s);
    pool.sort(&order, nullptr);
    std::vector<KivSolutionI*> vec;
    for (std::int64_t i = 0; i < pool.getSize(); ++i) vec.push_back(pool.getSolution(i).getImpl());
    const int rounds = 3;
    for (int r = 0; r < rounds; ++r) {
      auto start = std::chrono::steady_clock::now();
      pool.add(newcomer);
      pool.sort(&order, nullptr);
      poolInsert += secondsSince(start);
      pool.removeAt(pool.lastIndexOf(newcomer.getImpl()));
      start = std::chrono::steady_clock::now();
      vec.insert(std::lower_bound(vec.begin(), vec.end(), newcomer.getImpl(), better), newcomer.getImpl());
      vectorInsert += secondsSince(start);
      vec.erase(std::find(vec.begin(), vec.end(), newcomer.getImpl()));
    }
    poolInsert /= rounds;
    vectorInsert /= rounds;
    pool.clear();
    newcomer.end();
  }
  for (KivSolution& s : solutions) s.end();
  env.end();
  std::printf(
      "n=%-7lld insert one into the sorted pool: pool (add + sort) %12.1f us  vector insert %8.2f us"
      "  ratio %.0f\n",
      static_cast<long long>(n), 1e6 * poolInsert, 1e6 * vectorInsert, poolInsert / vectorInsert);
  return poolInsert <= 2 * vectorInsert;
}

class BenchAlleleFactory;

// An allele holding a number; it mutates (to a new allele) only when it holds the factory's target.
class BenchAllele : public KivAlleleI {
public:
  BenchAllele(KivAlleleFactoryI* factory, std::int64_t value) : KivAlleleI(factory), value(value) {}
  void display(std::ostream& os) const override { os << value; }
  KivAlleleI* mutate() override;
  int execute(int) override { return 1; }
  bool holds(KivSolutionI*) const override { return true; }
  const std::int64_t value;
};

class BenchAlleleFactory : public KivAlleleFactoryI {
public:
  BenchAlleleFactory(KivGenomeFactoryI* genomes, std::uint64_t size)
      : KivAlleleFactoryI(genomes->getMemoryManagerImpl(), genomes->getSolver()), genomes_(genomes), size_(size) {}
  KivGenomeFactoryI* getGenomeFactory() const override { return genomes_; }
  KivAlleleI* makeRandomAllele() override { return make(0); }
  void encode(void*, ZovEADoublingArray<KivGenomeI*>*, std::int64_t) override {}
  void synthesize(KivSolutionI*, ZovEADoublingArray<KivGenomeI*>*, std::int64_t, std::int64_t) override {}
  std::uint64_t getSize() const override { return size_; }
  BenchAllele* make(std::int64_t value) {
    ++made;
    return new (this) BenchAllele(this, value);
  }
  std::int64_t target = -1;
  std::int64_t made = 0;

private:
  KivGenomeFactoryI* genomes_;
  std::uint64_t size_;
};

KivAlleleI* BenchAllele::mutate() {
  auto* factory = static_cast<BenchAlleleFactory*>(getFactory());
  return value == factory->target ? factory->make(-value - 1) : this;
}

// A balanced genome of leaves first..last-1; depths[v] is the depth of the leaf holding v.
KivGenomeI* benchBalancedGenome(KivGenomeFactoryI* genomes, BenchAlleleFactory* alleles, std::int64_t first,
                                std::int64_t last, std::int64_t depth, std::vector<std::int64_t>& depths) {
  if (last - first == 1) {
    depths[static_cast<std::size_t>(first)] = depth;
    return genomes->makeLeaf(0, alleles->make(first));
  }
  const std::int64_t middle = first + (last - first) / 2;
  KivGenomeI* left = benchBalancedGenome(genomes, alleles, first, middle, depth + 1, depths);
  KivGenomeI* right = benchBalancedGenome(genomes, alleles, middle, last, depth + 1, depths);
  return genomes->makeNode(left, right);
}

// Every genome object reachable from the root (an explicit stack).
std::unordered_set<const KivGenomeI*> benchGenomeObjects(const KivGenomeI* root) {
  std::unordered_set<const KivGenomeI*> seen;
  std::vector<const KivGenomeI*> stack{root};
  while (!stack.empty()) {
    const KivGenomeI* g = stack.back();
    stack.pop_back();
    if (!g || !seen.insert(g).second) continue;
    if (g->isType(KivKSREANodeI::GetTypeInfo())) {
      stack.push_back(static_cast<const KivKSREANodeI*>(g)->getLeft());
      stack.push_back(static_cast<const KivKSREANodeI*>(g)->getRight());
    }
  }
  return seen;
}

// Mutations of one leaf each (the leaves in turn, spread over the genome) at mutation probability
// 0, so that the shape stays. True when no mutation made a genome object off its changed path.
bool runGenomeMutations(std::int64_t leaves) {
  KivEnv env;
  bool met = true;
  {
    KivCP cp(env);
    KivCPI* solver = cp.getImpl();
    ZovWorkMemoryManagerI work(solver);
    auto* genomes = new (solver->getSolveAlloc()) KivGenomeFactoryI(solver->getSolveAlloc(), solver, &work);
    auto* alleles = new (solver->getSolveAlloc()) BenchAlleleFactory(genomes, 1);
    genomes->addAlleleFactory(alleles);
    genomes->setMutationProbability(0.0);
    std::vector<std::int64_t> depths(static_cast<std::size_t>(leaves));
    {
      KivGenomeHolder root(benchBalancedGenome(genomes, alleles, 0, leaves, 0, depths));
      const std::unordered_set<const KivGenomeI*> original = benchGenomeObjects(root.get());
      const int mutations = 64;
      double mutateTime = 0;
      std::int64_t made = 0, pathLength = 0, maxExcess = 0;
      for (int i = 0; i < mutations; ++i) {
        alleles->target = (i * 7919) % leaves;
        const std::int64_t allelesBefore = alleles->made;
        auto start = std::chrono::steady_clock::now();
        KivGenomeMutator mutator(solver);
        KivGenomeHolder mutated(mutator.mutate(root.get()));
        mutateTime += secondsSince(start);
        // The changed path: the nodes from the root down to the leaf, and the leaf.
        const std::int64_t path = depths[static_cast<std::size_t>(alleles->target)] + 1;
        std::int64_t fresh = 0;
        for (const KivGenomeI* g : benchGenomeObjects(mutated.get()))
          if (!original.count(g)) ++fresh;
        made += fresh;
        pathLength += path;
        maxExcess = std::max(maxExcess, fresh - path);
        if (fresh > path || alleles->made - allelesBefore != 1) met = false;
      }
      double copyTime = 0;
      const int copies = 8;
      for (int i = 0; i < copies; ++i) {
        auto start = std::chrono::steady_clock::now();
        KivGenomeHolder copy(root->copy());
        copyTime += secondsSince(start);
      }
      std::printf(
          "leaves=%-6lld mutate one leaf: %6.2f genome objects made per mutation (changed path %6.2f, "
          "largest excess %lld) %8.1f us | deep copy: %lld objects %8.1f us\n",
          static_cast<long long>(leaves), static_cast<double>(made) / mutations,
          static_cast<double>(pathLength) / mutations, static_cast<long long>(maxExcess), 1e6 * mutateTime / mutations,
          static_cast<long long>(original.size()), 1e6 * copyTime / copies);
    }
    KivSharedObjectMemoryManagerI::get(solver)->flush();
    cp.end();
  }
  env.end();
  return met;
}

void printGoal(const char* goal, bool met) { std::printf("goal: %s: %s\n", goal, met ? "met" : "not met"); }

}  // namespace

int main() {
  std::printf("multi-point pools and selectors (ours beside std::vector / std::sort)\n");
  for (std::int64_t n : {6250, 25000, 100000}) run(n);
  std::printf("insertion into a sorted pool (ours beside std::vector::insert at the same position)\n");
  bool insertMet = false;
  for (std::int64_t n : {625, 2500, 10000}) {
    const bool met = runSortedInsertion(n);
    if (n == 10000) insertMet = met;
  }
  std::printf("genome mutations (ours beside a deep copy)\n");
  bool mutationMet = false;
  for (std::int64_t leaves : {625, 2500, 10000}) {
    const bool met = runGenomeMutations(leaves);
    if (leaves == 10000) mutationMet = met;
  }
  printGoal("a mutation of a 10^4-leaf genome allocates only along its changed path", mutationMet);
  printGoal("an insertion into a sorted pool of 10^4 costs at most 2 times std::vector insertion", insertMet);
  return 0;
}
