/*
 * Builds and varies genomes, binary trees whose leaves pair a locus with an allele. The factory
 * keeps one allele factory per locus, so these must be added before random genomes are made.
 * Variation does not edit a tree in place: it makes new leaves and nodes and shares the parts that
 * stay the same. Random choices draw from the solver's generator, so adding, dropping or
 * reordering a draw changes the results that follow. Genomes are reference counted, and a newly
 * made one is left for its receiver to retain.
 */
#include "zovp/multipoint/genomes/genomes.h"

#include <ostream>

#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/solver/solver.h"

KIV_RTTI_DEFINE(KivAlleleI, KivSharedObjectI)
KIV_RTTI_DEFINE(KivGenomeI, KivSharedObjectI)
KIV_RTTI_DEFINE(KivKSREALeafI, KivGenomeI)
KIV_RTTI_DEFINE(KivKSREANodeI, KivGenomeI)
KIV_RTTI_DEFINE(NonNullLocusPredicateI, KivKSRPredicateI<KivGenomeHolder*>)

// ---------------------------------------------------------------------------------------------
// The genome allocator and its random primitives

KivGenomeAllocatorI::~KivGenomeAllocatorI() = default;

// The factory serves both as the allocator of the leaf and as its maker, which getGenomeFactory
// relies on later.
KivKSREALeafI* KivGenomeAllocatorI::makeLeaf(std::int64_t locus, KivAlleleI* allele) const {
  KivGenomeFactoryI* factory = getGenomeFactory();
  return new (factory) KivKSREALeafI(factory, locus, allele);
}

KivKSREANodeI* KivGenomeAllocatorI::makeNode(KivGenomeI* left, KivGenomeI* right) const {
  KivGenomeFactoryI* factory = getGenomeFactory();
  return new (factory) KivKSREANodeI(factory, left, right);
}

bool KivGenomeAllocatorI::coin() const { return solver_->getRandom()->nextDouble() < 0.5; }

// A probability of 1 succeeds without a draw. Zero and negative values fail but still consume one
// number from the stream.
bool KivGenomeAllocatorI::happens(double p) const { return p == 1.0 || p > solver_->getRandom()->nextDouble(); }

// Moves to a different index in the range 0 to b - 1, given a below b. The shift lies between 1
// and b - 1, so the result cannot be a again: a = 2, b = 5 and a step of 3 give (3 + 2 + 1) % 5 =
// 1. b must be at least 2.
std::uint64_t KivGenomeAllocatorI::mutateIndex(std::uint64_t a, double p, std::uint64_t b) const {
  if (!happens(p)) return a;
  const auto step = static_cast<std::uint64_t>(solver_->getRandom()->getInt(static_cast<KivInt>(b - 1)));
  return (step + a + 1) % b;
}

// The old value matters only when no mutation happens; otherwise the draw replaces it entirely.
std::uint64_t KivGenomeAllocatorI::mutateRandom(std::uint64_t a, double p) const {
  if (!happens(p)) return a;
  return static_cast<std::uint64_t>(solver_->getRandom()->getInt(2147483647));
}

// c sets how many low bits may flip, through its bit length, and each is decided on its own: c = 5
// (101) exposes bits 0 to 2.
std::uint64_t KivGenomeAllocatorI::flipBits(std::uint64_t x, double p, std::uint64_t c) const {
  if (!(p > 0) || c == 0) return x;
  for (int bit = 0; c != 0 && bit < 64; ++bit, c >>= 1)
    if (happens(p)) x ^= std::uint64_t{1} << bit;
  return x;
}

// Undoes Gray coding with a prefix XOR in doubling shifts. For 6 (110), shift 1 gives 5 (101),
// then shift 2 gives 4 (100).
std::uint64_t KivGenomeAllocatorI::grayDecode(std::uint64_t x) {
  for (int shift = 1; shift <= 32; shift *= 2) {
    const std::uint64_t t = x >> shift;
    x ^= t;
    // Once the shifted value is 0 or 1, the next doubled shift would give 0, so further rounds
    // change nothing.
    if (t <= 1) break;
  }
  return x;
}

std::uint64_t KivGenomeAllocatorI::mutateUnsigned(int from, int to, std::uint64_t x, double p, std::uint64_t c) const {
  // Only encoding 2 is Gray coded; 0 and 1 both hold the plain number, so changing between them
  // needs no conversion.
  if (from != to) {
    if (from == 2)
      x = grayDecode(x);
    else if (to == 2)
      x = grayEncode(x);
  }
  switch (to) {
    case 0:
      return mutateIndex(x, p, c);
    case 1:
      return flipBits(x, p, c);
    case 2:
      // The limit follows x, so at most one bit above its highest set bit can flip: x = 5 gives 10
      // (1010), hence bits 0 to 3. With x = 0 the limit is 0 and nothing flips.
      return flipBits(x, p, std::min(c, 2 * x));
    default:
      throw UnknownValueType();
  }
}

KivGenomeVisitorI::~KivGenomeVisitorI() = default;

// ---------------------------------------------------------------------------------------------
// Alleles and their factories (the kinds are their own classes)

KivAlleleI::KivAlleleI(KivAlleleFactoryI* factory) : KivSharedObjectI(factory), factory_(factory) {}

KivAlleleI::~KivAlleleI() = default;

// One past the last phase index, so an allele with this value is applied in the final pass of
// ZovEAExecuteGenomeI::execute.
std::int64_t KivAlleleI::getPhase() const {
  return static_cast<std::int64_t>(factory_->getSolver()->getPhaseList().size);
}

KivAlleleFactoryI::~KivAlleleFactoryI() = default;

// ---------------------------------------------------------------------------------------------
// Genomes

KivGenomeI::KivGenomeI(KivGenomeFactoryI* factory) : KivSharedObjectI(factory) {}

KivGenomeI::~KivGenomeI() = default;

// The cast is unchecked and holds because the constructor accepts only a KivGenomeFactoryI as
// maker.
KivGenomeFactoryI* KivGenomeI::getGenomeFactory() const { return static_cast<KivGenomeFactoryI*>(getMaker()); }

void KivGenomeI::display(std::ostream& os) const {
  os << getNumberOfLeaves() << " leaves "
     << ", branches " << getNumberOfBranches();
}

KivKSREALeafI::KivKSREALeafI(KivGenomeFactoryI* factory, std::int64_t locus, KivAlleleI* allele)
    : KivGenomeI(factory), locus_(locus), allele_(allele) {}

KivKSREALeafI::~KivKSREALeafI() = default;

void KivKSREALeafI::display(std::ostream& os) const { allele_->display(os); }

// Either moves to another locus with a fresh random allele or stays and mutates the allele it has.
// Returning this when the allele is unchanged lets rebuildNode see that nothing happened and keep
// the parent.
KivGenomeI* KivKSREALeafI::mutate() {
  KivGenomeFactoryI* factory = getGenomeFactory();
  const std::int64_t count = factory->getAlleleFactoryCount();
  std::int64_t locus = locus_;
  // With a single allele factory there is no other locus to move to, and mutateIndex would have an
  // empty range to draw from.
  if (count > 1)
    locus = static_cast<std::int64_t>(factory->mutateIndex(
        static_cast<std::uint64_t>(locus_), factory->getMutationProbability(), static_cast<std::uint64_t>(count)));
  KivAlleleI* allele = locus == locus_ ? allele_->mutate() : factory->getAlleleFactory(locus)->makeRandomAllele();
  if (allele == allele_.get()) return this;
  return factory->makeLeaf(locus, allele);
}

// The new leaf refers to the same allele, so copying a tree duplicates its structure but not its
// alleles.
KivGenomeI* KivKSREALeafI::copy() const { return getGenomeFactory()->makeLeaf(locus_, allele_.get()); }

// Both counts are fixed here from the children given. A nil child adds no leaves, yet the node
// still adds two branches, and a subtree used on both sides is counted twice.
KivKSREANodeI::KivKSREANodeI(KivGenomeFactoryI* factory, KivGenomeI* left, KivGenomeI* right)
    : KivGenomeI(factory),
      leaves_((left ? left->getNumberOfLeaves() : 0) + (right ? right->getNumberOfLeaves() : 0)),
      branches_((left ? left->getNumberOfBranches() : 0) + (right ? right->getNumberOfBranches() : 0) + 2),
      left_(left),
      right_(right) {}

KivKSREANodeI::~KivKSREANodeI() = default;

void KivKSREANodeI::display(std::ostream& os) const {
  os << "(";
  if (left_)
    left_->display(os);
  else
    os << "nil";
  os << " . ";
  if (right_)
    right_->display(os);
  else
    os << "nil";
  os << ")";
}

KivGenomeI* KivKSREANodeI::copy() const {
  // A deep copy, the right child first, by an explicit stack so that deep trees copy too: each
  // node is expanded, then rebuilt from its children's copies.
  struct Frame {
    const KivGenomeI* genome;
    bool expanded;
  };
  KivGenomeFactoryI* factory = getGenomeFactory();
  KivCPI* solver = factory->getSolver();
  ZovEADoublingArray<Frame> frames(solver->getSolveAlloc());
  ZovEADoublingArray<KivGenomeI*> copies(solver->getSolveAlloc());
  frames.push({this, false});
  while (!frames.isEmpty()) {
    Frame frame = frames.pop();
    const KivGenomeI* genome = frame.genome;
    if (!genome) {
      // A nil child must still leave an entry, because rebuilding a node always pops two.
      copies.push(nullptr);
      continue;
    }
    if (!genome->isType(KivKSREANodeI::GetTypeInfo())) {
      // Does not recurse, since nodes have been sorted out above and a leaf copies only itself.
      copies.push(genome->copy());
      continue;
    }
    const auto* node = static_cast<const KivKSREANodeI*>(genome);
    if (frame.expanded) {
      KivGenomeI* left = copies.pop();
      KivGenomeI* right = copies.pop();
      copies.push(factory->makeNode(left, right));
      continue;
    }
    frames.push({node, true});
    // The left copy is made last, so it is on top when the node is rebuilt.
    frames.push({node->getLeft(), false});
    frames.push({node->getRight(), false});
  }
  // For (A . B), B is copied first, then A, and the rebuild replaces both with one node, so a
  // single entry is left.
  return copies.pop();
}

NonNullLocusPredicateI::~NonNullLocusPredicateI() = default;

KivKSRClonableObjectI* NonNullLocusPredicateI::makeClone(KivGenAlloc* memoryManager) const {
  return new (memoryManager) NonNullLocusPredicateI(memoryManager);
}

// ---------------------------------------------------------------------------------------------
// The genome factory

KivGenomeFactoryI::KivGenomeFactoryI(KivGenAlloc* memoryManager, KivCPI* solver, KivGenAlloc* workAllocator)
    : KivGenomeAllocatorI(memoryManager, solver),
      workAllocator_(workAllocator),
      factories_(memoryManager),
      minDepth_(1),
      maxDepth_(3),
      predicate_(new (memoryManager) NonNullLocusPredicateI(memoryManager)),
      mutationProbability_(-1.0),
      totalSize_(0),
      weightedLoci_(static_cast<std::int64_t>(solver->getParameterValue(ZovParamMultiPointWeightAlleleFactories))) {}

// The allele factories, the predicate and the work allocator stay in their allocators.
KivGenomeFactoryI::~KivGenomeFactoryI() = default;

// A locus is the position in factories_, so the order of these calls decides which allele factory
// a leaf's locus refers to.
void KivGenomeFactoryI::addAlleleFactory(KivAlleleFactoryI* factory) {
  factories_.push(factory);
  totalSize_ += factory->getSize();
}

std::int64_t KivGenomeFactoryI::randomLocus() const {
  const std::int64_t count = factories_.getSize();
  // Without weighting, each locus is drawn with equal chance whatever the size of its factory.
  if (!weightsLoci()) return getSolver()->getRandom()->getInt(count);
  const auto r = static_cast<std::uint64_t>(getSolver()->getRandom()->getInt(static_cast<KivInt>(totalSize_)));
  std::uint64_t sum = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    sum += factories_.at(i)->getSize();
    if (sum >= r) return i;
  }
  return count - 1;
}

KivKSREALeafI* KivGenomeFactoryI::makeRandomLeaf() const {
  const std::int64_t locus = randomLocus();
  return makeLeaf(locus, factories_.at(locus)->makeRandomAllele());
}

// Nodes above the minimum depth get two subtrees; further down, a coin decides for each side
// between a subtree and a leaf. With depths 1 and 3, the root has two subtrees, their children are
// nodes or leaves, and at depth 2 both sides are leaves, which gives 4 to 8 leaves.
KivGenomeI* KivGenomeFactoryI::randomTree(std::int64_t depth) const {
  // Bounded by the maximum depth: at most maxDepth nested calls.
  auto subtree = [&]() -> KivGenomeI* {
    if (depth + 1 < maxDepth_) return randomTree(depth + 1);
    return makeRandomLeaf();
  };
  KivGenomeI* left;
  if (depth < minDepth_ || coin()) {
    left = subtree();
    if (depth < minDepth_) return makeNode(left, subtree());
  } else {
    left = makeRandomLeaf();
  }
  if (coin()) return makeNode(left, subtree());
  return makeNode(left, makeRandomLeaf());
}

KivGenomeI* KivGenomeFactoryI::makeRandomGenome() {
  // This setting stays on the factory after the call, so later calls to rebuildNode skip
  // restructuring until the probability is changed.
  mutationProbability_ = 0.0;
  KivCPI* solver = getSolver();
  const auto f = static_cast<std::int64_t>(solver->getParameterValue(ZovParamMultiPointRandomOperatorEncodingFactor));
  // A factor of 0 selects the depth-limited tree; any other value selects a forest of random
  // leaves that are joined at random.
  if (f == 0) return maxDepth_ >= 1 ? randomTree(0) : makeRandomLeaf();
  std::uint64_t bound;
  if (f == -1) {
    const auto limit =
        static_cast<std::uint64_t>(solver->getParameterValue(ZovParamMultiPointRandomOperatorEncodingAutoLimit));
    bound = std::min(limit, totalSize_);
  } else {
    bound = static_cast<std::uint64_t>(static_cast<double>(totalSize_) * static_cast<double>(f));
  }
  // The loop below runs to k inclusive, so a genome has at least one leaf, even when the bound is
  // 0. A bound of 10 gives 1 to 10 leaves.
  const std::int64_t k = bound ? solver->getRandom()->getInt(static_cast<KivInt>(bound)) : 0;
  KivGenomeForest forest(const_cast<KivGenomeFactoryI*>(this));
  for (std::int64_t i = 0; i <= k; ++i) forest.push(makeRandomLeaf());
  return forest.join();
}

// Reshapes a pair of children in place through the references, in up to three steps that each see
// the result of the one before. A right side made into a node by the first step can thus be taken
// apart by the second.
void KivGenomeFactoryI::restructure(KivGenomeI*& left, KivGenomeI*& right) const {
  const double p = mutationProbability_;
  auto asNode = [](KivGenomeI* g) -> KivKSREANodeI* {
    return g && g->isType(KivKSREANodeI::GetTypeInfo()) ? static_cast<KivKSREANodeI*>(g) : nullptr;
  };
  if (KivKSREANodeI* node = asNode(left); node && happens(p)) {
    if (coin()) {
      // Promotes one grandchild and drops the other, so the genome loses leaves here.
      left = coin() ? node->getLeft() : node->getRight();
    } else {
      // Rotates without losing leaves or changing their order: ((A . B) . C) becomes (A . (B .
      // C)).
      left = node->getLeft();
      right = makeNode(node->getRight(), right);
    }
  }
  if (KivKSREANodeI* node = asNode(right); node && happens(p)) {
    if (coin()) {
      right = coin() ? node->getLeft() : node->getRight();
    } else {
      // The mirrored rotation: (A . (B . C)) becomes ((A . B) . C).
      left = makeNode(left, node->getLeft());
      right = node->getRight();
    }
  }
  if (happens(p)) std::swap(left, right);
}

KivGenomeI* KivGenomeFactoryI::rebuildNode(KivKSREANodeI* node, KivGenomeI* left, KivGenomeI* right) const {
  // The test for 0 also avoids the draws in restructure, which would otherwise use up random
  // numbers without effect.
  if (mutationProbability_ != 0.0) restructure(left, right);
  // Keeping the old node when both children are the same objects lets unchanged subtrees be
  // shared, and passes the lack of change up to the parent.
  if (left == node->getLeft() && right == node->getRight()) return node;
  return makeNode(left, right);
}

// ---------------------------------------------------------------------------------------------
// Forests

KivGenomeForest::KivGenomeForest(KivGenomeFactoryI* factory)
    : factory_(factory), genomes_(factory->getSolver()->getSolveAlloc()) {}

KivGenomeForest::~KivGenomeForest() {
  while (!genomes_.isEmpty()) KivSharedObjectI::release(genomes_.pop());
}

// The forest holds a reference to each entry until join or the destructor gives it up.
void KivGenomeForest::push(KivGenomeI* genome) {
  KivSharedObjectI::retain(genome);
  genomes_.push(genome);
}

// Merges the last genome with a random other entry until one is left, so n genomes take n - 1 new
// nodes and every leaf is kept. An empty forest gives null.
KivGenomeI* KivGenomeForest::join() {
  while (!genomes_.isEmpty()) {
    KivGenomeI* top = genomes_.pop();
    if (genomes_.isEmpty()) {
      // Handed to the caller, who retains it.
      KivSharedObjectI::disown(top);
      return top;
    }
    const std::int64_t i = factory_->getSolver()->getRandom()->getInt(genomes_.getSize());
    KivGenomeI*& entry = genomes_.at(i);
    // The coin picks the side, so neither genome is favoured as the left child.
    KivGenomeI* node = factory_->coin() ? factory_->makeNode(entry, top) : factory_->makeNode(top, entry);
    // The node must exist and be retained before the two references below are given up; releasing
    // first could destroy a child the node is about to use.
    KivSharedObjectI::retain(node);
    KivSharedObjectI::release(entry);
    KivSharedObjectI::release(top);
    entry = node;
  }
  return nullptr;
}
