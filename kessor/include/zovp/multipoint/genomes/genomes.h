// Genomes of the evolutionary search: immutable binary trees whose leaves carry alleles, shared
// between genomes under the reference protocol of the shared objects; the walkers that scan,
// collect, mutate and replace in them with explicit stacks; the genome allocator with its random
// primitives, and the genome factory that makes random leaves, trees and genomes and restructures
// nodes while a genome is mutated.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/memory.h"
#include "kiv/rtti.h"
#include "zovp/kernel/basic_hash_table.h"
#include "zovp/multipoint/alleles/allele_rules.h"
#include "zovp/multipoint/base/cacheable.h"
#include "zovp/multipoint/base/ea_containers.h"
#include "zovp/multipoint/base/shared_objects.h"

class KivCPI;
class KivSolutionI;
class KivAlleleI;
class KivAlleleFactoryI;
class KivGenomeFactoryI;
class KivGenomeVisitorI;
class KivGenomeI;
class KivKSREALeafI;
class KivKSREANodeI;
class ZovEATreeEncodingI;

// A place that holds a genome: a root holder, or the left or right field of a node.
using KivGenomeHolder = KivSharedObjectHolder<KivGenomeI>;

// The maker of leaves and nodes, and the random primitives with which alleles and operators mutate
// values. Leaves and nodes record the genome factory, whichever allocator made them.
class KivGenomeAllocatorI : public KivMemoryManagerObjectI, public KivSharedObjectMakerI {
public:
  KivGenomeAllocatorI(KivGenAlloc* memoryManager, KivCPI* solver)
      : KivMemoryManagerObjectI(memoryManager), solver_(solver) {}
  ~KivGenomeAllocatorI() override;
  KivCPI* getSolver() const override { return solver_; }
  // The genome factory whose leaves and nodes this allocator makes.
  virtual KivGenomeFactoryI* getGenomeFactory() const = 0;

  KivKSREALeafI* makeLeaf(std::int64_t locus, KivAlleleI* allele) const;
  KivKSREANodeI* makeNode(KivGenomeI* left, KivGenomeI* right) const;

  // A uniform draw in [0, 1) below 0.5.
  bool coin() const;
  // An event of probability p: always when p is exactly 1 (no draw), else when p exceeds a draw.
  bool happens(double p) const;
  // a, or with probability p a uniformly chosen other value of [0, b).
  std::uint64_t mutateIndex(std::uint64_t a, double p, std::uint64_t b) const;
  // a, or with probability p a uniform value of [0, 2^31 - 1).
  std::uint64_t mutateRandom(std::uint64_t a, double p) const;
  // x with each bit below the bit length of c flipped with probability p.
  std::uint64_t flipBits(std::uint64_t x, double p, std::uint64_t c) const;
  // x converted from coding `from` to coding `to` (0 index, 1 bit pattern, 2 Gray code), then
  // mutated in the target coding; another target raises UnknownValueType.
  std::uint64_t mutateUnsigned(int from, int to, std::uint64_t x, double p, std::uint64_t c) const;
  static std::uint64_t grayEncode(std::uint64_t x) { return x ^ (x >> 1); }
  static std::uint64_t grayDecode(std::uint64_t x);

  class UnknownValueType : public KivException {
  public:
    UnknownValueType() : KivException("MultiPoint: Unknown mutated value type") {}
  };

private:
  KivCPI* solver_;
};

class KivGenomeVisitorI {
public:
  virtual void visitLeaf(KivKSREALeafI* leaf) = 0;
  virtual void visitNode(KivKSREANodeI* node) = 0;
  virtual ~KivGenomeVisitorI();
};

// One partial decision about a solution that can be replayed in the engine; the kinds are the
// allele factories' own. Every allele answers the run-time type of this class.
class KivAlleleI : public KivSharedObjectI {
  KIV_RTTI_DECLARE(KivAlleleI)
public:
  explicit KivAlleleI(KivAlleleFactoryI* factory);
  ~KivAlleleI() override;
  KivAlleleFactoryI* getFactory() const { return factory_; }
  // This allele when nothing changed, else a new one of the same class and factory.
  virtual KivAlleleI* mutate() = 0;
  // Applies the allele in the engine; non-zero on success.
  virtual int execute(int restore) = 0;
  virtual bool holds(KivSolutionI* solution) const = 0;
  virtual int getAlleleFlag() const { return 1; }
  // The search phase in which the allele runs; here the number of search phases, the last pass.
  virtual std::int64_t getPhase() const;

private:
  KivAlleleFactoryI* factory_;
};

// The maker of one kind of alleles over a fixed list of encoded items. A factory made by an engine
// tree encoding reads from it the genome factory (and its mutation probability), the model-side
// encoding (encoding ratio, per-variable and phase tables) and the learning ratio.
class KivAlleleFactoryI : public KivGenomeAllocatorI {
public:
  using KivGenomeAllocatorI::KivGenomeAllocatorI;
  KivAlleleFactoryI(KivGenAlloc* memoryManager, KivCPI* solver, ZovEATreeEncodingI* treeEncoding)
      : KivGenomeAllocatorI(memoryManager, solver), treeEncoding_(treeEncoding) {}
  ~KivAlleleFactoryI() override;
  // The tree encoding's genome factory (a factory made without one must override this).
  KivGenomeFactoryI* getGenomeFactory() const override;
  ZovEATreeEncodingI* getTreeEncoding() const { return treeEncoding_; }
  // The genome factory's mutation probability.
  double mutationProbability() const;
  // The model encoding's encoding ratio (a uniform draw when it has none).
  double encodingRatio() const;
  // The learning ratio of synthesize: the tree encoding's (-1 read as 1) over the running EA
  // solver's population size.
  double synthesizeLearningRatio() const;
  // The tree encoding's learning ratio with -1 read as 1.
  double learningRatio() const;
  // The solver with the gene counters of its running evolutionary search.
  KivAlleleContext alleleContext() const;
  virtual KivAlleleI* makeRandomAllele() = 0;
  // Appends to the forest one leaf per allele the pool's solutions agree on.
  virtual void encode(void* pool, ZovEADoublingArray<KivGenomeI*>* forest, std::int64_t locus) = 0;
  // Appends to each of `count` forests leaves read from one solution.
  virtual void synthesize(KivSolutionI* solution, ZovEADoublingArray<KivGenomeI*>* forests, std::int64_t count,
                          std::int64_t locus) = 0;
  // The number of encoded items; a factory of size 0 is not kept.
  virtual std::uint64_t getSize() const = 0;

private:
  ZovEATreeEncodingI* treeEncoding_ = nullptr;
};

class KivGenomeI : public KivSharedObjectI {
  KIV_RTTI_DECLARE(KivGenomeI)
public:
  explicit KivGenomeI(KivGenomeFactoryI* factory);
  ~KivGenomeI() override;
  // The number of leaves, " leaves ", ", branches " and the number of branches.
  void display(std::ostream& os) const override;
  virtual void accept(KivGenomeVisitorI* visitor) = 0;
  virtual KivGenomeI* mutate() = 0;
  // A deep copy.
  virtual KivGenomeI* copy() const = 0;
  virtual std::int64_t getNumberOfLeaves() const = 0;
  virtual std::int64_t getNumberOfBranches() const = 0;
  KivGenomeFactoryI* getGenomeFactory() const;
};

class KivKSREALeafI : public KivGenomeI {
  KIV_RTTI_DECLARE(KivKSREALeafI)
public:
  KivKSREALeafI(KivGenomeFactoryI* factory, std::int64_t locus, KivAlleleI* allele);
  ~KivKSREALeafI() override;
  void display(std::ostream& os) const override;
  void accept(KivGenomeVisitorI* visitor) override { visitor->visitLeaf(this); }
  // The leaf itself when the allele mutates to itself; else a new leaf.
  KivGenomeI* mutate() override;
  KivGenomeI* copy() const override;
  std::int64_t getNumberOfLeaves() const override { return 1; }
  std::int64_t getNumberOfBranches() const override { return 0; }
  std::int64_t getLocus() const { return locus_; }
  KivAlleleI* getAllele() const { return allele_.get(); }

private:
  std::int64_t locus_;
  KivSharedObjectHolder<KivAlleleI> allele_;
};

class KivKSREANodeI : public KivGenomeI {
  KIV_RTTI_DECLARE(KivKSREANodeI)
public:
  KivKSREANodeI(KivGenomeFactoryI* factory, KivGenomeI* left, KivGenomeI* right);
  ~KivKSREANodeI() override;
  // "(", left, " . ", right, ")", a null child as "nil".
  void display(std::ostream& os) const override;
  void accept(KivGenomeVisitorI* visitor) override { visitor->visitNode(this); }
  KivGenomeI* mutate() override { return this; }
  KivGenomeI* copy() const override;
  std::int64_t getNumberOfLeaves() const override { return leaves_; }
  std::int64_t getNumberOfBranches() const override { return branches_; }
  KivGenomeI* getLeft() const { return left_.get(); }
  KivGenomeI* getRight() const { return right_.get(); }
  // The child fields, as locations.
  KivGenomeHolder* getLeftField() { return &left_; }
  KivGenomeHolder* getRightField() { return &right_; }

private:
  std::int64_t leaves_;
  std::int64_t branches_;
  KivGenomeHolder left_;
  KivGenomeHolder right_;
};

// Holds when the location holds a genome. The genome factory keeps one.
class NonNullLocusPredicateI : public KivKSRPredicateI<KivGenomeHolder*> {
  KIV_RTTI_DECLARE(NonNullLocusPredicateI)
public:
  explicit NonNullLocusPredicateI(KivGenAlloc* memoryManager) : KivKSRPredicateI<KivGenomeHolder*>(memoryManager) {}
  ~NonNullLocusPredicateI() override;
  using KivKSRPredicateI<KivGenomeHolder*>::test;
  bool test(KivGenomeHolder* const& location, void*, KivKSRCacheSet*) const override {
    return location && location->get();
  }
  KivKSRClonableObjectI* makeClone(KivGenAlloc* memoryManager) const override;
};

// Writes each distinct allele of a genome once, shared leaves included, into a caller's array.
// The walk keeps nothing alive: what it visits stays held by the genome given.
class KivGenomeAlleleScanner : public KivGenomeVisitorI {
public:
  KivGenomeAlleleScanner(KivCPI* solver, KivAlleleI** output);
  ~KivGenomeAlleleScanner() override;
  // The end of the written part of the output.
  KivAlleleI** scan(KivGenomeI* genome);
  void visitLeaf(KivKSREALeafI* leaf) override;
  void visitNode(KivKSREANodeI* node) override;

private:
  bool firstVisit(const KivGenomeI* genome);
  ZovEADoublingArray<KivGenomeI*> stack_;
  KivAlleleI** cursor_;
  KivBasicHashTable<const KivGenomeI*, std::int64_t> seen_;
};

// The root holder followed by the child fields of every reachable node, each address once.
class KivGenomeLocations : public KivGenomeVisitorI {
public:
  KivGenomeLocations(KivCPI* solver, KivGenAlloc* memoryManager);
  ~KivGenomeLocations() override;
  const ZovEADoublingArray<KivGenomeHolder*>& collect(KivGenomeHolder* root);
  void visitLeaf(KivKSREALeafI*) override {}
  void visitNode(KivKSREANodeI* node) override;
  virtual void addLocation(KivGenomeHolder* location);
  const ZovEADoublingArray<KivGenomeHolder*>& getLocations() const { return list_; }
  // The position of a collected location, -1 when it was not collected.
  std::int64_t indexOf(KivGenomeHolder* location) const;

private:
  KivCPI* solver_;
  ZovEADoublingArray<KivGenomeHolder*> list_;
  KivBasicHashTable<KivGenomeHolder*, std::int64_t> index_;
  ZovEADoublingArray<KivGenomeHolder*> work_;
};

// Mutates every leaf occurrence and rebuilds the nodes bottom-up.
class KivGenomeMutator : public KivGenomeVisitorI {
public:
  enum class Code : std::int32_t { Expand = 0, MutateLeaf = 1, Rebuild = 2 };
  explicit KivGenomeMutator(KivCPI* solver);
  ~KivGenomeMutator() override;
  // The same object when nothing changed.
  KivGenomeI* mutate(KivGenomeI* genome);
  void visitLeaf(KivKSREALeafI* leaf) override;
  void visitNode(KivKSREANodeI* node) override;

private:
  ZovEADoublingArray<Code> codes_;
  ZovEADoublingArray<KivGenomeI*> genomes_;
  ZovEADoublingArray<KivGenomeI*> results_;
};

// Replaces the genome at one location, rebuilding (and restructuring) the nodes expanded before
// the target is found.
class KivGenomeReplacer : public KivGenomeVisitorI {
public:
  enum class Code : std::int32_t { Node = 0, Leaf = 1, RebuildLeftLast = 2, RebuildRightLast = 3 };
  explicit KivGenomeReplacer(KivCPI* solver);
  ~KivGenomeReplacer() override;
  // The new root.
  KivGenomeI* replace(KivGenomeHolder* root, KivGenomeHolder* target, KivGenomeI* replacement);
  void visitLeaf(KivKSREALeafI* leaf) override;
  void visitNode(KivKSREANodeI* node) override;

private:
  KivCPI* solver_;
  ZovEADoublingArray<Code> codes_;
  ZovEADoublingArray<KivGenomeHolder*> locations_;
  ZovEADoublingArray<KivGenomeI*> results_;
};

// The genome factory of one tree encoding: its allele factories (a leaf's locus indexes them),
// random leaves, trees and genomes, and node restructuring under the mutation probability.
class KivGenomeFactoryI : public KivGenomeAllocatorI {
public:
  // Reads "MultiPointWeightAlleleFactories" from the solver.
  KivGenomeFactoryI(KivGenAlloc* memoryManager, KivCPI* solver, KivGenAlloc* workAllocator);
  ~KivGenomeFactoryI() override;
  KivGenomeFactoryI* getGenomeFactory() const override { return const_cast<KivGenomeFactoryI*>(this); }

  void addAlleleFactory(KivAlleleFactoryI* factory);
  std::int64_t getAlleleFactoryCount() const { return factories_.getSize(); }
  KivAlleleFactoryI* getAlleleFactory(std::int64_t locus) const { return factories_.at(locus); }
  std::uint64_t getTotalSize() const { return totalSize_; }
  KivGenAlloc* getWorkAllocator() const { return workAllocator_; }
  const NonNullLocusPredicateI* getNonNullLocusPredicate() const { return predicate_; }
  // -1 until an operator sets it.
  double getMutationProbability() const { return mutationProbability_; }
  void setMutationProbability(double p) { mutationProbability_ = p; }
  std::int64_t getMinDepth() const { return minDepth_; }
  std::int64_t getMaxDepth() const { return maxDepth_; }
  void setDepths(std::int64_t minDepth, std::int64_t maxDepth) {
    minDepth_ = minDepth;
    maxDepth_ = maxDepth;
  }
  bool weightsLoci() const { return weightedLoci_ != 0; }

  std::int64_t randomLocus() const;
  KivKSREALeafI* makeRandomLeaf() const;
  // Always a node; with depths 1 and 3, of 4 to 8 leaves.
  KivGenomeI* randomTree(std::int64_t depth) const;
  // The Random operator's genome (sets the mutation probability to 0 first).
  KivGenomeI* makeRandomGenome();
  // Random removal of a level, rotation and swap of the two children, each with the mutation
  // probability.
  void restructure(KivGenomeI*& left, KivGenomeI*& right) const;
  // The node itself when its children are unchanged, else a new node.
  KivGenomeI* rebuildNode(KivKSREANodeI* node, KivGenomeI* left, KivGenomeI* right) const;
  // Two children of the parents: each has one random subtree replaced by a random subtree of the
  // other (the parents are mutated first when asked and the mutation probability is not 0).
  void crossover(KivGenomeI* parentA, KivGenomeI* parentB, KivGenomeHolder* childA, KivGenomeHolder* childB,
                 bool mutateParents);

private:
  KivGenAlloc* workAllocator_;
  ZovEADoublingArray<KivAlleleFactoryI*> factories_;
  std::int64_t minDepth_;
  std::int64_t maxDepth_;
  NonNullLocusPredicateI* predicate_;
  double mutationProbability_;
  std::uint64_t totalSize_;
  std::int64_t weightedLoci_;
};

// Leaves under construction; `join` makes one tree of them.
class KivGenomeForest {
public:
  explicit KivGenomeForest(KivGenomeFactoryI* factory);
  ~KivGenomeForest();
  KivGenomeForest(const KivGenomeForest&) = delete;
  KivGenomeForest& operator=(const KivGenomeForest&) = delete;
  // Retains the genome for the forest.
  void push(KivGenomeI* genome);
  ZovEADoublingArray<KivGenomeI*>& getGenomes() { return genomes_; }
  // The tree, or null for an empty forest; the forest is then empty.
  KivGenomeI* join();

private:
  KivGenomeFactoryI* factory_;
  ZovEADoublingArray<KivGenomeI*> genomes_;
};
