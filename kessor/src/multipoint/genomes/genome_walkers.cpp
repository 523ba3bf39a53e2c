// The walkers over genomes. Each runs with explicit stacks, so trees of any depth are walked at a
// constant call depth. Nothing on their stacks is retained: what they visit stays held by the
// genome they were given, and what they make (count 0) is released by nobody before the caller
// retains the result, so no object on a stack can be destroyed during a walk.
#include "zovp/kernel/callback_list.h"
#include "zovp/multipoint/genomes/genomes.h"
#include "zovp/solver/solver.h"

// ---------------------------------------------------------------------------------------------
// Allele scanner

KivGenomeAlleleScanner::KivGenomeAlleleScanner(KivCPI* solver, KivAlleleI** output)
    : stack_(solver->getSolveAlloc()), cursor_(output), seen_(KivMemoryManager(solver->getSolveAlloc()), 1031, 2.0) {}

KivGenomeAlleleScanner::~KivGenomeAlleleScanner() = default;

// Looks up and records in one step, so a second call for the same genome returns false. Identity
// is the pointer: two equal but separate genomes both count as new.
bool KivGenomeAlleleScanner::firstVisit(const KivGenomeI* genome) {
  KivBasicHashTable<const KivGenomeI*, std::int64_t>::Entry** link = nullptr;
  return !seen_.findOrInsert(genome, link, true);
}

// Returns the position after the last allele written, from which the caller gets the count by
// subtracting the start of its buffer. A null genome writes nothing.
KivAlleleI** KivGenomeAlleleScanner::scan(KivGenomeI* genome) {
  if (genome) genome->accept(this);
  // Nil children are pushed like others and dropped by the null test here.
  while (!stack_.isEmpty())
    if (KivGenomeI* g = stack_.pop()) g->accept(this);
  return cursor_;
}

void KivGenomeAlleleScanner::visitLeaf(KivKSREALeafI* leaf) {
  // The test is on the leaf object, so two leaves holding the same allele both write it. The
  // output buffer has no bound check and must have room for every distinct leaf.
  if (!firstVisit(leaf)) return;
  *cursor_++ = leaf->getAllele();
}

void KivGenomeAlleleScanner::visitNode(KivKSREANodeI* node) {
  if (!firstVisit(node)) return;
  // The right child is pushed last and popped first, so alleles come out from right to left: ((A .
  // B) . C) gives C, B, A.
  stack_.push(node->getLeft());
  stack_.push(node->getRight());
}

// ---------------------------------------------------------------------------------------------
// Location collector

KivGenomeLocations::KivGenomeLocations(KivCPI* solver, KivGenAlloc* memoryManager)
    : solver_(solver), list_(memoryManager), index_(KivMemoryManager(memoryManager)), work_(memoryManager) {}

KivGenomeLocations::~KivGenomeLocations() = default;

// Lists every field that can hold a genome, starting with the root at index 0. For ((A . B) . C)
// the order is root, left field, right field, then the fields of A and B. The returned list
// belongs to this object and lives no longer than it does.
const ZovEADoublingArray<KivGenomeHolder*>& KivGenomeLocations::collect(KivGenomeHolder* root) {
  addLocation(root);
  while (!work_.isEmpty()) {
    KivGenomeHolder* location = work_.pop();
    if (KivGenomeI* genome = location->get()) genome->accept(this);
  }
  return list_;
}

void KivGenomeLocations::visitNode(KivKSREANodeI* node) {
  addLocation(node->getLeftField());
  addLocation(node->getRightField());
}

void KivGenomeLocations::addLocation(KivGenomeHolder* location) {
  KivBasicHashTable<KivGenomeHolder*, std::int64_t>::Entry** link = nullptr;
  // Keys are field addresses, so a node shared by two parents has its own fields listed once,
  // while each parent's field pointing to it is a separate location.
  if (index_.findOrInsert(location, link, true)) return;
  (*link)->value = list_.getSize();
  // The stored value was read before this push, so it is the index the location now receives:
  // after three entries it is 3.
  list_.push(location);
  // An empty field is a valid location but has nothing below it to walk.
  if (location->get()) work_.push(location);
}

// Gives -1 for a location that collect has not listed.
std::int64_t KivGenomeLocations::indexOf(KivGenomeHolder* location) const {
  return index_.contains(location) ? index_.get(location) : -1;
}

// ---------------------------------------------------------------------------------------------
// Mutator

KivGenomeMutator::KivGenomeMutator(KivCPI* solver)
    : codes_(solver->getSolveAlloc()), genomes_(solver->getSolveAlloc()), results_(solver->getSolveAlloc()) {}

KivGenomeMutator::~KivGenomeMutator() = default;

// Genomes and codes are pushed in pairs; Expand and MutateLeaf each take one genome, and Rebuild
// takes none.
void KivGenomeMutator::visitLeaf(KivKSREALeafI* leaf) {
  genomes_.push(leaf);
  codes_.push(Code::MutateLeaf);
}

void KivGenomeMutator::visitNode(KivKSREANodeI* node) {
  genomes_.push(node);
  codes_.push(Code::Expand);
}

// Works bottom up: both children are finished before their node is rebuilt. The genome and all
// children inside it must be non-null, since accept is called on them without a test.
KivGenomeI* KivGenomeMutator::mutate(KivGenomeI* genome) {
  genome->accept(this);
  while (!codes_.isEmpty()) {
    switch (codes_.pop()) {
      case Code::Expand: {
        auto* node = static_cast<KivKSREANodeI*>(genomes_.pop());
        // Pushed below the children's codes, so it runs after both. The node itself waits on
        // results_ beneath the two child results.
        codes_.push(Code::Rebuild);
        results_.push(node);
        node->getLeft()->accept(this);
        // Visited last, so the right subtree is processed completely before the left one. The left
        // result therefore ends on top, which is the order Rebuild pops them in.
        node->getRight()->accept(this);
        break;
      }
      case Code::MutateLeaf:
        results_.push(genomes_.pop()->mutate());
        break;
      case Code::Rebuild: {
        KivGenomeI* left = results_.pop();
        KivGenomeI* right = results_.pop();
        auto* node = static_cast<KivKSREANodeI*>(results_.pop());
        results_.push(node->getGenomeFactory()->rebuildNode(node, left, right));
        break;
      }
    }
  }
  return results_.at(results_.getSize() - 1);
}

// ---------------------------------------------------------------------------------------------
// Replacer

KivGenomeReplacer::KivGenomeReplacer(KivCPI* solver)
    : solver_(solver),
      codes_(solver->getSolveAlloc()),
      locations_(solver->getSolveAlloc()),
      results_(solver->getSolveAlloc()) {}

KivGenomeReplacer::~KivGenomeReplacer() = default;

void KivGenomeReplacer::visitLeaf(KivKSREALeafI*) { codes_.push(Code::Leaf); }

void KivGenomeReplacer::visitNode(KivKSREANodeI*) { codes_.push(Code::Node); }

// Builds the tree that results from putting the replacement at the target field, leaving the given
// tree unchanged. With mutation probability 0, replacing B by D in ((A . B) . C) makes two new
// nodes and reuses A and C. If the target is not met, that setting returns the original genome.
// The root must hold a genome, and nodes must have no nil child.
KivGenomeI* KivGenomeReplacer::replace(KivGenomeHolder* root, KivGenomeHolder* target, KivGenomeI* replacement) {
  locations_.push(root);
  root->get()->accept(this);
  bool found = false;
  while (!codes_.isEmpty()) {
    const Code code = codes_.pop();
    if (code == Code::Node || code == Code::Leaf) {
      KivGenomeHolder* location = locations_.pop();
      KivGenomeI* genome = location->get();
      // Fields are compared, not genomes. A field inside a shared subtree can be reached by
      // several paths, and the flag limits the replacement to the first one reached.
      if (!found && location == target) {
        found = true;
        KivGenomeI* g = replacement;
        KivGenomeFactoryI* factory = replacement->getGenomeFactory();
        // The incoming genome is mutated here because the walk does not descend into it.
        if (factory->getMutationProbability() != 0.0) {
          KivGenomeMutator mutator(solver_);
          g = mutator.mutate(g);
        }
        results_.push(g);
      } else if (found || code == Code::Leaf) {
        // After the replacement, remaining subtrees are taken whole without being walked.
        results_.push(genome);
      } else {
        auto* node = static_cast<KivKSREANodeI*>(genome);
        results_.push(node);
        // The random order of the children decides which path reaches a shared target first.
        if (solver_->getRandom()->nextDouble() >= 0.5) {
          // The left child is pushed last, so it is walked first and its result lies under the
          // right one. The code records this, because Rebuild must know which result is on top.
          codes_.push(Code::RebuildRightLast);
          locations_.push(node->getRightField());
          node->getRight()->accept(this);
          locations_.push(node->getLeftField());
          node->getLeft()->accept(this);
        } else {
          codes_.push(Code::RebuildLeftLast);
          locations_.push(node->getLeftField());
          node->getLeft()->accept(this);
          locations_.push(node->getRightField());
          node->getRight()->accept(this);
        }
      }
      continue;
    }
    KivGenomeI* left;
    KivGenomeI* right;
    if (code == Code::RebuildLeftLast) {
      left = results_.pop();
      right = results_.pop();
    } else {
      right = results_.pop();
      left = results_.pop();
    }
    auto* node = static_cast<KivKSREANodeI*>(results_.pop());
    // Gives back the same node when neither child changed; with a nonzero mutation probability it
    // may also reshape the node.
    results_.push(node->getGenomeFactory()->rebuildNode(node, left, right));
  }
  return results_.at(results_.getSize() - 1);
}
