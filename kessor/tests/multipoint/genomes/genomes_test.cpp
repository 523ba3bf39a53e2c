#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "multipoint/base/multipoint_test_support.h"
#include "multipoint/genomes/genome_test_support.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/multipoint/genomes/genomes.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

class GenomeTestFactory;

// An allele holding a number; mutation adds the factory's step (0: the same allele).
class GenomeTestAllele : public KivAlleleI {
public:
  GenomeTestAllele(KivAlleleFactoryI* factory, int value, int* alive)
      : KivAlleleI(factory), value(value), alive(alive) {
    ++*alive;
  }
  ~GenomeTestAllele() override { --*alive; }
  void display(std::ostream& os) const override { os << value; }
  KivAlleleI* mutate() override;
  int execute(int) override { return 1; }
  bool holds(KivSolutionI*) const override { return true; }
  const int value;
  int* alive;
};

class GenomeTestFactory : public KivAlleleFactoryI {
public:
  GenomeTestFactory(KivGenomeFactoryI* genomes, std::uint64_t size, int base)
      : KivAlleleFactoryI(genomes->getMemoryManagerImpl(), genomes->getSolver()),
        genomes(genomes),
        size(size),
        next(base) {}
  KivGenomeFactoryI* getGenomeFactory() const override { return genomes; }
  KivAlleleI* makeRandomAllele() override { return make(next++); }
  void encode(void*, ZovEADoublingArray<KivGenomeI*>*, std::int64_t) override {}
  void synthesize(KivSolutionI*, ZovEADoublingArray<KivGenomeI*>*, std::int64_t, std::int64_t) override {}
  std::uint64_t getSize() const override { return size; }
  GenomeTestAllele* make(int value) { return new (this) GenomeTestAllele(this, value, &alive); }
  KivGenomeFactoryI* genomes;
  std::uint64_t size;
  int next;
  int step = 0;
  int alive = 0;
};

KivAlleleI* GenomeTestAllele::mutate() {
  auto* factory = static_cast<GenomeTestFactory*>(getFactory());
  return factory->step ? factory->make(value + factory->step) : this;
}

std::string genomeText(const KivGenomeI* genome) {
  std::ostringstream os;
  genome->display(os);
  return os.str();
}

struct GenomeTestSolver {
  MpEnv guard;
  KivCP cp{guard.env};
  KivCPI* solver = cp.getImpl();
  ZovWorkMemoryManagerI work{solver};
  KivGenomeFactoryI* genomes = nullptr;
  GenomeTestFactory* alleles = nullptr;
  GenomeTestSolver() {
    genomes = new (solver->getSolveAlloc()) KivGenomeFactoryI(solver->getSolveAlloc(), solver, &work);
    alleles = new (solver->getSolveAlloc()) GenomeTestFactory(genomes, 10, 0);
    genomes->addAlleleFactory(alleles);
  }
  ~GenomeTestSolver() { cp.end(); }
  KivKSREALeafI* leaf(int value) { return genomes->makeLeaf(0, alleles->make(value)); }
  KivKSREANodeI* node(KivGenomeI* l, KivGenomeI* r) { return genomes->makeNode(l, r); }
  void flush() { KivSharedObjectMemoryManagerI::get(solver)->flush(); }
};

// The alleles a genome carries, every occurrence, left to right.
std::vector<int> genomeLeaves(const KivGenomeI* g) {
  std::vector<int> out;
  mpForEachLeaf(g, [&](const KivKSREALeafI* leaf) {
    out.push_back(static_cast<const GenomeTestAllele*>(leaf->getAllele())->value);
  });
  return out;
}

TEST(MultipointGenomesTest, CountsDisplaysAndSharedLeaves) {
  GenomeTestSolver s;
  KivKSREALeafI* shared = s.leaf(7);
  KivGenomeHolder twice(s.node(shared, shared));
  EXPECT_EQ(twice->getNumberOfLeaves(), 2);
  EXPECT_EQ(twice->getNumberOfBranches(), 2);
  EXPECT_EQ(genomeText(twice.get()), "(7 . 7)");
  KivGenomeHolder three(s.node(s.node(s.leaf(1), s.leaf(2)), s.leaf(3)));
  EXPECT_EQ(three->getNumberOfLeaves(), 3);
  EXPECT_EQ(three->getNumberOfBranches(), 4);
  EXPECT_EQ(genomeText(three.get()), "((1 . 2) . 3)");
  std::ostringstream counts;
  three->KivGenomeI::display(counts);
  EXPECT_EQ(counts.str(), "3 leaves , branches 4");
  KivGenomeHolder withNil(s.node(s.leaf(4), nullptr));
  EXPECT_EQ(genomeText(withNil.get()), "(4 . nil)");

  // The scanner writes a shared leaf's allele once; the right child is visited first.
  std::vector<KivAlleleI*> out(8, nullptr);
  KivGenomeAlleleScanner scanner(s.solver, out.data());
  EXPECT_EQ(scanner.scan(twice.get()) - out.data(), 1);
  KivGenomeAlleleScanner scanner3(s.solver, out.data());
  ASSERT_EQ(scanner3.scan(three.get()) - out.data(), 3);
  EXPECT_EQ(static_cast<GenomeTestAllele*>(out[0])->value, 3);

  // A deep copy carries the same alleles in new objects.
  KivGenomeHolder copy(three->copy());
  EXPECT_NE(copy.get(), three.get());
  EXPECT_EQ(genomeText(copy.get()), "((1 . 2) . 3)");
  EXPECT_NE(static_cast<KivKSREANodeI*>(copy.get())->getRight(), static_cast<KivKSREANodeI*>(three.get())->getRight());
}

TEST(MultipointGenomesTest, LocationsListTheRootThenEveryChildFieldOnce) {
  GenomeTestSolver s;
  KivGenomeHolder single(s.leaf(1));
  KivGenomeLocations one(s.solver, &s.work);
  ASSERT_EQ(one.collect(&single).getSize(), 1);
  EXPECT_EQ(one.getLocations().at(0), &single);

  KivKSREANodeI* inner = s.node(s.leaf(1), s.leaf(2));
  KivGenomeHolder root(s.node(inner, inner));
  KivGenomeLocations many(s.solver, &s.work);
  const auto& list = many.collect(&root);
  // Root, the root's two fields, the shared inner node's two fields once.
  ASSERT_EQ(list.getSize(), 5);
  EXPECT_EQ(list.at(0), &root);
  std::set<KivGenomeHolder*> distinct;
  for (std::int64_t i = 0; i < list.getSize(); ++i) distinct.insert(list.at(i));
  EXPECT_EQ(distinct.size(), 5u);
  EXPECT_EQ(many.indexOf(inner->getLeftField()) >= 3, true);
  EXPECT_EQ(many.indexOf(nullptr), -1);
}

TEST(MultipointGenomesTest, MutationWalks) {
  GenomeTestSolver s;
  KivGenomeHolder root(s.node(s.node(s.leaf(1), s.leaf(2)), s.node(s.leaf(3), s.node(s.leaf(4), s.leaf(5)))));
  // Nothing changes: the very same root comes back, whatever the probability (-1: never set).
  for (double p : {-1.0, 0.0}) {
    s.genomes->setMutationProbability(p);
    KivGenomeMutator mutator(s.solver);
    EXPECT_EQ(mutator.mutate(root.get()), root.get()) << p;
  }
  // Every leaf occurrence mutates; with probability 0 the shape stays.
  s.alleles->step = 10;
  s.genomes->setMutationProbability(0.0);
  KivGenomeMutator mutator(s.solver);
  KivGenomeHolder mutated(mutator.mutate(root.get()));
  EXPECT_EQ(genomeText(mutated.get()), "((11 . 12) . (13 . (14 . 15)))");
  EXPECT_EQ(genomeText(root.get()), "((1 . 2) . (3 . (4 . 5)))");
  // With probability 1 the tree is restructured, but every leaf it keeps is a mutated one, each
  // at most once per occurrence of the original.
  s.genomes->setMutationProbability(1.0);
  for (int round = 0; round < 20; ++round) {
    KivGenomeMutator restructuring(s.solver);
    KivGenomeHolder r(restructuring.mutate(root.get()));
    std::multiset<int> leaves;
    for (int v : genomeLeaves(r.get())) leaves.insert(v);
    EXPECT_GE(leaves.size(), 1u);
    for (int v : leaves) {
      EXPECT_GE(v, 11);
      EXPECT_LE(v, 15);
      EXPECT_EQ(leaves.count(v), 1u);
    }
    EXPECT_EQ(r->getNumberOfLeaves(), static_cast<std::int64_t>(leaves.size()));
  }
}

TEST(MultipointGenomesTest, ReplacementKeepsEverythingElse) {
  GenomeTestSolver s;
  s.genomes->setMutationProbability(0.0);
  KivKSREANodeI* right = s.node(s.leaf(3), s.leaf(4));
  KivGenomeHolder root(s.node(s.node(s.leaf(1), s.leaf(2)), right));
  KivGenomeHolder replacement(s.leaf(9));
  {
    KivGenomeReplacer replacer(s.solver);
    EXPECT_EQ(replacer.replace(&root, &root, replacement.get()), replacement.get());
  }
  // Each location in turn: the result is the tree with that subtree replaced, checked against the
  // texts written by hand.
  KivGenomeLocations locations(s.solver, &s.work);
  const auto& list = locations.collect(&root);
  ASSERT_EQ(list.getSize(), 7);
  std::set<std::string> results;
  for (std::int64_t i = 1; i < list.getSize(); ++i) {
    KivGenomeReplacer replacer(s.solver);
    KivGenomeHolder r(replacer.replace(&root, list.at(i), replacement.get()));
    results.insert(genomeText(r.get()));
  }
  const std::set<std::string> expected = {"(9 . (3 . 4))",       "((1 . 2) . 9)",       "((9 . 2) . (3 . 4))",
                                          "((1 . 9) . (3 . 4))", "((1 . 2) . (9 . 4))", "((1 . 2) . (3 . 9))"};
  EXPECT_EQ(results, expected);
  // A target outside the tree rebuilds every node, unchanged at probability 0.
  KivGenomeHolder outside;
  KivGenomeReplacer replacer(s.solver);
  EXPECT_EQ(replacer.replace(&root, &outside, replacement.get()), root.get());
}

TEST(MultipointGenomesTest, LeafMutationChangesLocusOnlyWithTheProbability) {
  GenomeTestSolver s;
  auto* second = new (s.solver->getSolveAlloc()) GenomeTestFactory(s.genomes, 5, 100);
  s.genomes->addAlleleFactory(second);
  EXPECT_EQ(s.genomes->getTotalSize(), 15u);
  KivGenomeHolder leaf(s.leaf(1));
  // Never set (-1) or 0: the locus stays and the allele's own mutation decides.
  for (double p : {-1.0, 0.0}) {
    s.genomes->setMutationProbability(p);
    EXPECT_EQ(leaf->mutate(), leaf.get());
  }
  s.genomes->setMutationProbability(1.0);
  KivGenomeHolder moved(leaf->mutate());
  auto* m = static_cast<KivKSREALeafI*>(moved.get());
  EXPECT_EQ(m->getLocus(), 1);
  EXPECT_GE(static_cast<GenomeTestAllele*>(m->getAllele())->value, 100);
}

TEST(MultipointGenomesTest, RandomTreesAndGenomes) {
  GenomeTestSolver s;
  std::set<std::int64_t> sizes;
  for (int i = 0; i < 200; ++i) {
    KivGenomeHolder tree(s.genomes->randomTree(0));
    ASSERT_TRUE(tree->isType(KivKSREANodeI::GetTypeInfo()));
    sizes.insert(tree->getNumberOfLeaves());
    EXPECT_GE(tree->getNumberOfLeaves(), 4);
    EXPECT_LE(tree->getNumberOfLeaves(), 8);
  }
  EXPECT_GT(sizes.size(), 2u);
  // Factor 0: a random tree, and the mutation probability set to 0.
  s.solver->setParameter(ZovParamMultiPointRandomOperatorEncodingFactor, 0, true);
  KivGenomeHolder g(s.genomes->makeRandomGenome());
  EXPECT_EQ(s.genomes->getMutationProbability(), 0.0);
  EXPECT_GE(g->getNumberOfLeaves(), 4);
  EXPECT_LE(g->getNumberOfLeaves(), 8);
  // Factor 1: between 1 and the total size (10) leaves, joined into one tree holding each once.
  s.solver->setParameter(ZovParamMultiPointRandomOperatorEncodingFactor, 1, true);
  for (int i = 0; i < 50; ++i) {
    KivGenomeHolder joined(s.genomes->makeRandomGenome());
    std::vector<int> leaves = genomeLeaves(joined.get());
    EXPECT_GE(leaves.size(), 1u);
    EXPECT_LE(leaves.size(), 10u);
    EXPECT_EQ(std::set<int>(leaves.begin(), leaves.end()).size(), leaves.size());
  }
  KivGenomeForest empty(s.genomes);
  EXPECT_EQ(empty.join(), nullptr);
}

// Every genome made and released is destroyed, shared parts only with their last holder, and a
// tree deeper than any call stack is walked, copied and freed.
TEST(MultipointGenomesTest, DeepTreesAndReleases) {
  GenomeTestSolver s;
  s.genomes->setMutationProbability(0.0);
  {
    KivGenomeHolder deep(s.leaf(0));
    for (int i = 1; i < 100000; ++i) deep = s.node(deep.get(), s.leaf(i));
    EXPECT_EQ(deep->getNumberOfLeaves(), 100000);
    std::vector<KivAlleleI*> out(100000, nullptr);
    KivGenomeAlleleScanner scanner(s.solver, out.data());
    EXPECT_EQ(scanner.scan(deep.get()) - out.data(), 100000);
    KivGenomeMutator mutator(s.solver);
    EXPECT_EQ(mutator.mutate(deep.get()), deep.get());
    KivGenomeHolder copy(deep->copy());
    EXPECT_EQ(copy->getNumberOfLeaves(), 100000);
    KivGenomeLocations locations(s.solver, &s.work);
    EXPECT_EQ(locations.collect(&deep).getSize(), 1 + 2 * 99999);
  }
  s.flush();
  EXPECT_EQ(s.alleles->alive, 0);
  KivKSREALeafI* shared = s.leaf(1);
  KivGenomeHolder a(s.node(shared, s.leaf(2)));
  { KivGenomeHolder b(s.node(s.leaf(3), shared)); }
  s.flush();
  EXPECT_EQ(s.alleles->alive, 2);
  EXPECT_EQ(genomeText(a.get()), "(1 . 2)");
}

// Two solvers with the same seed: a primitive that draws nothing leaves the sequences equal.
TEST(MultipointGenomesTest, AllocatorPrimitives) {
  GenomeTestSolver s, twin;
  auto sameNextDraw = [&] { return s.solver->getRandom()->nextDouble() == twin.solver->getRandom()->nextDouble(); };
  ASSERT_TRUE(sameNextDraw());
  for (std::uint64_t a = 0; a < 5; ++a) {
    EXPECT_NE(s.genomes->mutateIndex(a, 1.0, 5), a);
    twin.genomes->mutateIndex(a, 1.0, 5);
  }
  ASSERT_TRUE(sameNextDraw());
  // p exactly 1 and c = 2^40: bits 0 to 40 flip, no draw.
  EXPECT_EQ(s.genomes->flipBits(0, 1.0, std::uint64_t{1} << 40), (std::uint64_t{1} << 41) - 1);
  EXPECT_TRUE(sameNextDraw());
  // p = 0.5: one draw per bit (41), as 41 draws of the twin.
  s.genomes->flipBits(0, 0.5, std::uint64_t{1} << 40);
  for (int i = 0; i < 41; ++i) twin.solver->getRandom()->nextDouble();
  EXPECT_TRUE(sameNextDraw());
  EXPECT_EQ(s.genomes->flipBits(5, 0.0, 7), 5u);
  EXPECT_EQ(s.genomes->flipBits(5, 1.0, 0), 5u);
  EXPECT_EQ(s.genomes->mutateIndex(3, -1.0, 5), 3u);
  EXPECT_EQ(s.genomes->mutateRandom(3, 0.0), 3u);
  EXPECT_LT(s.genomes->mutateRandom(3, 1.0), 2147483647u);
  EXPECT_EQ(KivGenomeAllocatorI::grayDecode(0b110), 4u);
  EXPECT_EQ(KivGenomeAllocatorI::grayEncode(4), 0b110u);
  for (std::uint64_t x = 0; x < 4096; ++x)
    EXPECT_EQ(KivGenomeAllocatorI::grayDecode(KivGenomeAllocatorI::grayEncode(x)), x);
  EXPECT_EQ(s.genomes->mutateUnsigned(2, 2, 0, 1.0, 1000), 0u);
  // From the index coding into Gray code: 4 becomes 6, then flips below the bit length of min(c, 12).
  EXPECT_EQ(s.genomes->mutateUnsigned(0, 2, 4, 1.0, 3), 6u ^ 3u);
  EXPECT_EQ(s.genomes->mutateUnsigned(2, 0, 6, 0.0, 9), 4u);
  try {
    s.genomes->mutateUnsigned(0, 3, 1, 1.0, 1);
    ADD_FAILURE();
  } catch (const KivGenomeAllocatorI::UnknownValueType& e) {
    EXPECT_STREQ(e.getMessage(), "MultiPoint: Unknown mutated value type");
  }
  const NonNullLocusPredicateI* predicate = s.genomes->getNonNullLocusPredicate();
  KivGenomeHolder held(s.leaf(1)), none;
  KivGenomeHolder* locations[] = {&held, &none};
  EXPECT_TRUE(predicate->test(&locations[0], nullptr, nullptr));
  EXPECT_FALSE(predicate->test(&locations[1], nullptr, nullptr));
  EXPECT_STREQ(predicate->getClassName(), "NonNullLocusPredicateI");
}

}  // namespace
