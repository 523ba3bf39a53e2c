/*
 * Checks the tree operators (crossover, mutation, random, synthesize and Lamarck) on genomes whose
 * alleles are plain integers, so that the numbers at the leaves tell where each part of a child
 * came from. TreeOpsSolver sets up one solver with its factories and builds the parent trees.
 * Operators that can fail run through treeOpsRun, inside a search, and its answer tells success
 * from failure. What a test wants to see afterwards is copied during the search into plain vectors
 * and flags outside it, since the genomes themselves live on the solver's heap.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "multipoint/base/multipoint_test_support.h"
#include "multipoint/genomes/genome_test_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/multipoint/genomes/genomes.h"
#include "zovp/multipoint/genomes/tree_operators.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

// An allele holding a number; it mutates to itself.
class TreeOpsAllele : public KivAlleleI {
public:
  TreeOpsAllele(KivAlleleFactoryI* factory, int value) : KivAlleleI(factory), value(value) {}
  void display(std::ostream& os) const override { os << value; }
  // Returning the same object means no change, so mutation can drop or rearrange leaves but cannot
  // alter a value. The tests rely on this to match the leaves of a child with those of its
  // parents.
  KivAlleleI* mutate() override { return this; }
  int execute(int) override { return 1; }
  bool holds(KivSolutionI*) const override { return true; }
  const int value;
};

// Numbers its random alleles; encode and synthesize append `leaves` leaves of values
// 100 * locus + 1, 2, ... and record what they were given.
class TreeOpsFactory : public KivAlleleFactoryI {
public:
  // The base class is initialised before the fields, so it has to read the parameter genomes, not
  // the field of the same name.
  TreeOpsFactory(KivGenomeFactoryI* genomes, int leaves)
      : KivAlleleFactoryI(genomes->getMemoryManagerImpl(), genomes->getSolver()), genomes(genomes), leaves(leaves) {}
  KivGenomeFactoryI* getGenomeFactory() const override { return genomes; }
  KivAlleleI* makeRandomAllele() override { return new (this) TreeOpsAllele(this, next++); }
  void encode(void* pool, ZovEADoublingArray<KivGenomeI*>* forest, std::int64_t locus) override {
    encoded = pool;
    append(forest, locus);
  }
  void synthesize(KivSolutionI* solution, ZovEADoublingArray<KivGenomeI*>* forests, std::int64_t count,
                  std::int64_t locus) override {
    synthesized = solution;
    forestCount = count;
    append(forests, locus);
  }
  std::uint64_t getSize() const override { return 1; }
  // With leaves = 2, locus 0 gives 1 and 2, and locus 1 gives 101 and 102. With leaves = 0 the
  // forest stays as it was, which the last test uses to provoke a failure.
  void append(ZovEADoublingArray<KivGenomeI*>* forest, std::int64_t locus) {
    for (int i = 1; i <= leaves; ++i) {
      KivGenomeI* leaf = genomes->makeLeaf(locus, new (this) TreeOpsAllele(this, static_cast<int>(100 * locus) + i));
      // The array holds raw pointers, so the reference for its entry is taken by hand.
      KivSharedObjectI::retain(leaf);
      forest->push(leaf);
    }
  }
  KivGenomeFactoryI* genomes;
  int leaves;
  int next = 1;
  void* encoded = nullptr;
  KivSolutionI* synthesized = nullptr;
  std::int64_t forestCount = 0;
};

// The order of the fields matters: cp is built from guard, solver comes from cp, and work is built
// on solver.
struct TreeOpsSolver {
  MpEnv guard;
  KivCP cp{guard.env};
  KivCPI* solver = cp.getImpl();
  ZovWorkMemoryManagerI work{solver};
  KivGenomeFactoryI* genomes = nullptr;
  std::vector<TreeOpsFactory*> alleles;
  explicit TreeOpsSolver(int factories = 1, int leaves = 1) {
    // The factories outlive the searches the tests run (a search renews the solve allocator).
    genomes = new (guard.alloc()) KivGenomeFactoryI(guard.alloc(), solver, &work);
    // The order of registration gives the locus: alleles[f] is expected to be called with locus f.
    for (int i = 0; i < factories; ++i) {
      alleles.push_back(new (guard.alloc()) TreeOpsFactory(genomes, leaves));
      genomes->addAlleleFactory(alleles.back());
    }
  }
  // Runs before the fields are destroyed, while work, cp and guard still exist.
  ~TreeOpsSolver() { cp.end(); }
  KivKSREALeafI* leaf(int value) { return genomes->makeLeaf(0, new (alleles[0]) TreeOpsAllele(alleles[0], value)); }
  // A random tree of the given number of leaves, values first, first + 1, ...
  KivGenomeI* tree(int leaves, int first) {
    // Needs at least one leaf, as parts[0] is returned at the end. Only neighbours are joined, so
    // the shape is random but the values still read first, first + 1, ... from left to right.
    std::vector<KivGenomeI*> parts;
    for (int i = 0; i < leaves; ++i) parts.push_back(leaf(first + i));
    while (parts.size() > 1) {
      // The bound is one less than the number of parts because i + 1 must exist too: with 3 parts,
      // i is 0 or 1.
      const std::size_t i =
          static_cast<std::size_t>(solver->getRandom()->getInt(static_cast<KivInt>(parts.size() - 1)));
      KivGenomeI* joined = genomes->makeNode(parts[i], parts[i + 1]);
      // Two parts go and one comes in, so n leaves take n - 1 joins.
      parts.erase(parts.begin() + static_cast<long>(i), parts.begin() + static_cast<long>(i) + 2);
      parts.insert(parts.begin() + static_cast<long>(i), joined);
    }
    return parts[0];
  }
  ZovManagerI* manager() const { return solver->getManager(); }
};

// Every leaf occurrence, left to right.
std::vector<int> treeOpsLeaves(const KivGenomeI* g) {
  std::vector<int> out;
  mpForEachLeaf(g, [&](const KivKSREALeafI* leaf) {
    out.push_back(static_cast<const TreeOpsAllele*>(leaf->getAllele())->value);
  });
  return out;
}

// Takes a by value, so the caller's vector is left alone. Sorting makes the comparison independent
// of which child holds a leaf, and std::binary_search needs it as well.
std::vector<int> treeOpsSorted(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  return a;
}

// A null genome gives an empty text, so absent children can be compared too.
std::string treeOpsText(const KivGenomeI* g) {
  std::ostringstream os;
  if (g) g->display(os);
  return os.str();
}

// Runs the work as a goal; answers whether it succeeded.
template <class Work>
class TreeOpsGoal : public ZovKSRGoalI {
public:
  TreeOpsGoal(ZovManagerI* m, Work work) : ZovKSRGoalI(m), work_(work) {}
  // A goal returned by the work is executed next; nullptr means there is nothing more to do and
  // the goal has succeeded.
  ZovKSRGoalI* execute() override { return work_(); }

private:
  Work work_;
};

template <class Work>
bool treeOpsRun(TreeOpsSolver& s, Work work) {
  auto* goal = s.manager()->make<TreeOpsGoal<Work>>(s.manager(), work);
  return s.manager()->solve(goal, false);
}

TEST(MultipointTreeOperatorsTest, CrossoverExchangesSubtreesOfTheParents) {
  // Without mutation the children hold exactly the parents' leaves between them.
  TreeOpsSolver s;
  s.genomes->setMutationProbability(0.0);
  // The parents' values do not overlap: {6, 4} gives 1 to 6 and 50 to 53, and the two children
  // must hold these ten values, each once.
  const std::vector<std::pair<int, int>> sizes = {{1, 1}, {1, 5}, {4, 1}, {3, 3}, {6, 4}, {7, 7}};
  for (int round = 0; round < 3; ++round) {
    for (auto [na, nb] : sizes) {
      KivGenomeHolder a(s.tree(na, 1));
      KivGenomeHolder b(s.tree(nb, 50));
      KivGenomeHolder childA, childB;
      s.genomes->crossover(a.get(), b.get(), &childA, &childB, true);
      ASSERT_TRUE(childA && childB);
      EXPECT_EQ(treeOpsSorted(treeOpsLeaves(childA.get()), treeOpsLeaves(childB.get())),
                treeOpsSorted(treeOpsLeaves(a.get()), treeOpsLeaves(b.get())));
      EXPECT_EQ(childA->getNumberOfLeaves() + childB->getNumberOfLeaves(), na + nb);
      // Compares the count the root reports with a real walk of the tree.
      EXPECT_EQ(static_cast<std::int64_t>(treeOpsLeaves(childA.get()).size()), childA->getNumberOfLeaves());
      // The parents are unchanged.
      EXPECT_EQ(a->getNumberOfLeaves(), na);
      EXPECT_EQ(b->getNumberOfLeaves(), nb);
    }
  }
  // With mutation (restructuring may drop subtrees) every leaf of a child still comes from a parent.
  s.genomes->setMutationProbability(0.5);
  for (auto [na, nb] : sizes) {
    KivGenomeHolder a(s.tree(na, 1));
    KivGenomeHolder b(s.tree(nb, 50));
    KivGenomeHolder childA, childB;
    s.genomes->crossover(a.get(), b.get(), &childA, &childB, true);
    std::vector<int> parents = treeOpsSorted(treeOpsLeaves(a.get()), treeOpsLeaves(b.get()));
    for (int v : treeOpsSorted(treeOpsLeaves(childA.get()), treeOpsLeaves(childB.get())))
      EXPECT_TRUE(std::binary_search(parents.begin(), parents.end(), v)) << v;
  }
}

TEST(MultipointTreeOperatorsTest, CrossoverIsRepeatableAndHandlesNullParents) {
  // Each call builds a new solver, so both runs start from the same random state. A second run on
  // the same solver would go on with the sequence and give other trees.
  auto run = []() {
    TreeOpsSolver s;
    s.genomes->setMutationProbability(0.3);
    std::string text;
    for (int i = 0; i < 5; ++i) {
      KivGenomeHolder a(s.tree(5, 1));
      KivGenomeHolder b(s.tree(4, 20));
      KivGenomeHolder childA, childB;
      s.genomes->crossover(a.get(), b.get(), &childA, &childB, true);
      text += treeOpsText(childA.get()) + "|" + treeOpsText(childB.get()) + ";";
    }
    return text;
  };
  const std::string first = run();
  EXPECT_EQ(run(), first);

  // A null parent is exchanged as a whole: the other child is the null parent's replacement.
  TreeOpsSolver s;
  s.genomes->setMutationProbability(0.0);
  KivGenomeHolder a(s.leaf(3));
  KivGenomeHolder childA, childB;
  s.genomes->crossover(a.get(), nullptr, &childA, &childB, true);
  // Pointers are compared, not texts: at probability 0, with alleles that mutate to themselves,
  // the leaf is passed on without being rebuilt.
  EXPECT_EQ(childA.get(), a.get());
  EXPECT_EQ(childB.get(), a.get());
}

// At probability 0 each of these cases can only give back the parents themselves, and that does
// not count as offspring, so the search has to fail.
TEST(MultipointTreeOperatorsTest, MutationAndCrossoverFailWithoutNewOffspring) {
  struct Case {
    const char* what;
    bool mutation;
    int leavesA;  // 0: the parents share A
    int leavesB;
  };
  const std::vector<Case> cases = {
      {"mutation of one leaf", true, 1, 0},
      {"crossover of one shared leaf", false, 1, 0},
      {"crossover of two single leaves (a swap)", false, 1, 1},
  };
  for (const Case& c : cases) {
    for (int round = 0; round < 4; ++round) {
      TreeOpsSolver s;
      // Genomes are made inside the search: a search starts on a fresh solver heap.
      const bool ok = treeOpsRun(s, [&]() -> ZovKSRGoalI* {
        // The holders are made by the manager because the returned goal runs after this lambda has
        // ended; local holders would be gone by then.
        auto* a = s.manager()->make<KivGenomeHolder>(s.tree(c.leavesA, 1));
        auto* b = s.manager()->make<KivGenomeHolder>(c.leavesB ? s.tree(c.leavesB, 10) : a->get());
        auto* current = s.manager()->make<KivGenomeHolder>();
        return c.mutation ? ZovTreeMutationOffspring(s.solver, s.genomes, current, a->get(), 0.0)
                          : ZovTreeXoverOffspring(s.solver, s.genomes, current, a->get(), b->get(), 0.0);
      });
      EXPECT_FALSE(ok) << c.what;
      EXPECT_EQ(s.genomes->getMutationProbability(), 0.0);
    }
  }
}

TEST(MultipointTreeOperatorsTest, MutationOffersOffspringOfTheParent) {
  int successes = 0, failures = 0;
  for (int round = 0; round < 12; ++round) {
    // One search per solver; the rounds differ by the parent's shape.
    TreeOpsSolver s;
    // New solvers start from the same random state, so without these discarded draws all twelve
    // rounds would build the same parent.
    for (int i = 0; i < round; ++i) s.solver->getRandom()->nextDouble();
    std::vector<int> leaves, got, parentAfter;
    bool stored = false, differs = false;
    const bool ok = treeOpsRun(s, [&]() -> ZovKSRGoalI* {
      auto* parent = s.manager()->make<KivGenomeHolder>(s.tree(6, 1));
      auto* current = s.manager()->make<KivGenomeHolder>();
      leaves = treeOpsLeaves(parent->get());
      ZovKSRGoalI* offspring = ZovTreeMutationOffspring(s.solver, s.genomes, current, parent->get(), 0.0);
      // The pointers parent and current are captured by value, as they are locals of the outer
      // lambda, which has returned when check runs. The results are captured by reference and
      // belong to the round.
      auto check = [&, parent, current]() -> ZovKSRGoalI* {
        stored = static_cast<bool>(*current);
        differs = current->get() != parent->get();
        if (stored) got = treeOpsLeaves(current->get());
        parentAfter = treeOpsLeaves(parent->get());
        return nullptr;
      };
      // The order matters: check reads current, so it must come after the goal that stores the
      // offspring.
      return ZovAnd(offspring, s.manager()->make<TreeOpsGoal<decltype(check)>>(s.manager(), check));
    });
    // A round may fail when the mutation finds nothing new. Then check has not run and there are
    // no results to compare; the test only asks for at least one success overall.
    if (!ok) {
      ++failures;
      continue;
    }
    ++successes;
    // The first offspring was stored; it is another genome made of the parent's leaves.
    EXPECT_TRUE(stored);
    EXPECT_TRUE(differs);
    // Only membership is tested, not the number of leaves, because restructuring may drop
    // subtrees.
    for (int v : got) EXPECT_TRUE(std::count(leaves.begin(), leaves.end(), v) > 0) << v;
    EXPECT_EQ(parentAfter, leaves);
  }
  EXPECT_GT(successes, 0);
  EXPECT_EQ(successes + failures, 12);
}

TEST(MultipointTreeOperatorsTest, CurrentGenomeGoalsAndThePairRelease) {
  TreeOpsSolver s;
  KivGenomeHolder g(s.leaf(4));
  KivGenomeHolder current(s.leaf(5));
  ZovKSRGoalI* set = ZovSetCurrentGenome(s.solver, &current, g.get());
  std::ostringstream os;
  set->display(os);
  EXPECT_EQ(os.str(), "ZovSetCurrentGenome");
  EXPECT_EQ(set->execute(), nullptr);
  EXPECT_EQ(current.get(), g.get());

  auto* destroy = s.manager()->make<DestroyGoalI<KivTreePair>>(s.manager());
  EXPECT_FALSE(destroy->getPair().first);
  EXPECT_FALSE(destroy->getPair().second);
  destroy->getPair().first = g.get();
  // This leaf is held by the pair alone, while g is also held by g and current, so the release
  // covers both a last reference and a shared one.
  destroy->getPair().second = s.leaf(6);
  EXPECT_EQ(destroy->execute(), nullptr);
  EXPECT_FALSE(destroy->getPair().first);
  EXPECT_FALSE(destroy->getPair().second);
}

TEST(MultipointTreeOperatorsTest, RandomSynthesizeAndLamarckSetTheCurrentGenome) {
  {
    // Random with parameter 1015 at 0 and depths 1 and 3: 4 to 8 leaves.
    TreeOpsSolver s;
    s.solver->setParameterValue(ZovParamMultiPointRandomOperatorEncodingFactor, 0);
    s.genomes->setDepths(1, 3);
    // A value other than 0, so that the check in the first pass shows that the call resets it.
    s.genomes->setMutationProbability(0.7);
    // Starts with a single leaf, which would miss the lower bound of 4 if it were not replaced.
    KivGenomeHolder current(s.leaf(9));
    for (int i = 0; i < 6; ++i) {
      ZovTreeRandomGenome(s.genomes, &current);
      ASSERT_TRUE(current);
      EXPECT_GE(current->getNumberOfLeaves(), 4);
      EXPECT_LE(current->getNumberOfLeaves(), 8);
      EXPECT_EQ(s.genomes->getMutationProbability(), 0.0);
    }
  }
  struct Case {
    bool synthesize;
    int factories;
    int leaves;  // per factory
    int poolSize;
    bool expected;
  };
  // Synthesizing fails on an empty pool, as there is no solution to draw. Lamarck succeeds on one
  // here, because this factory's encode only records the pool. Without leaves there is nothing to
  // join, and both fail.
  const std::vector<Case> cases = {
      {true, 2, 2, 3, true},  {true, 1, 1, 1, true},  {true, 2, 2, 0, false},
      {true, 2, 0, 2, false}, {false, 2, 3, 0, true}, {false, 1, 0, 2, false},
  };
  for (const Case& c : cases) {
    TreeOpsSolver s(c.factories, c.leaves);
    // The pool gets an environment of its own, so that a search renewing the solve allocator does
    // not touch it.
    MpEnv poolEnv;
    KivKSRAnyPoolI pool(poolEnv.alloc());
    // The entries are made-up addresses, 16, 32 and 48 for a pool of 3. They are only compared, so
    // they must not be dereferenced.
    for (std::intptr_t i = 1; i <= c.poolSize; ++i) pool.add(reinterpret_cast<void*>(i * 16));
    s.genomes->setMutationProbability(0.5);
    std::vector<int> got;
    bool had = false;
    const bool ok = treeOpsRun(s, [&]() -> ZovKSRGoalI* {
      // The value 9 is in no expected list, so a genome left in place would show up in the
      // comparison.
      auto* current = s.manager()->make<KivGenomeHolder>(s.leaf(9));
      auto check = [&, current]() -> ZovKSRGoalI* {
        had = static_cast<bool>(*current);
        if (had) got = treeOpsLeaves(current->get());
        return nullptr;
      };
      // Both calls act at once and return no goal to run. As check itself succeeds, a failed
      // search can only come from them.
      if (c.synthesize)
        ZovTreeSynthesizeGenome(s.solver, s.genomes, current, &pool);
      else
        ZovTreeLamarckGenome(s.solver, s.genomes, current, &pool);
      return s.manager()->make<TreeOpsGoal<decltype(check)>>(s.manager(), check);
    });
    EXPECT_EQ(ok, c.expected) << c.synthesize << c.factories << c.leaves << c.poolSize;
    // Checked before the failing cases are skipped: the probability is 0 after a failure too.
    EXPECT_EQ(s.genomes->getMutationProbability(), 0.0);
    if (!c.expected) continue;
    EXPECT_TRUE(had);
    std::vector<int> expected;
    // Two factories with two leaves give 1, 2, 101, 102, already in ascending order. Only got has
    // to be sorted, as the shape of the joined tree is left open.
    for (int f = 0; f < c.factories; ++f)
      for (int i = 1; i <= c.leaves; ++i) expected.push_back(100 * f + i);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    for (TreeOpsFactory* f : s.alleles) {
      if (c.synthesize) {
        EXPECT_EQ(f->forestCount, 1);
        const auto drawn = reinterpret_cast<std::intptr_t>(f->synthesized);
        // For a pool of 3 the solution must be 16, 32 or 48. Each factory is checked by itself, so
        // the test does not require them to receive the same one.
        EXPECT_TRUE(drawn % 16 == 0 && drawn >= 16 && drawn <= 16 * c.poolSize) << drawn;
      } else {
        EXPECT_EQ(f->encoded, &pool);
      }
    }
  }
}

}  // namespace
