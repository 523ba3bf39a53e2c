// Genome crossover and the engine work of the five tree operators.
#include "zovp/multipoint/genomes/tree_operators.h"

#include "kiv/random.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/word_stack.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/solver/solver.h"

// ---------------------------------------------------------------------------------------------
// Crossover

namespace {
// The parent with the genome at `target` replaced; a null parent gives the replacement, a null
// replacement leaves the parent as it is.
KivGenomeI* treeOpsReplaced(KivCPI* solver, KivGenomeHolder* parent, KivGenomeHolder* target, KivGenomeI* replacement) {
  if (!parent->get()) return replacement;
  // With the null cases handled first, the replacer is only run when both the parent and the
  // replacement exist.
  if (!replacement) return parent->get();
  KivGenomeReplacer replacer(solver);
  return replacer.replace(parent, target, replacement);
}
}  // namespace

// Breeds two children by drawing one location in each parent and exchanging what the two hold. The
// work is done on local holders, so parentA and parentB may be the same genome, and the output
// holders are written only after both children have been made.
void KivGenomeFactoryI::crossover(KivGenomeI* parentA, KivGenomeI* parentB, KivGenomeHolder* childA,
                                  KivGenomeHolder* childB, bool mutateParents) {
  KivCPI* solver = getSolver();
  KivGenomeHolder a(parentA);
  KivGenomeHolder b(parentB);
  // Mutation comes before the locations are collected, so the exchange works on the mutated
  // genomes. Reassigning a or b after the collection would leave locations that belong to the
  // earlier genomes. Null parents are skipped.
  if (mutateParents && mutationProbability_ != 0.0) {
    KivGenomeMutator mutator(solver);
    if (a) a = mutator.mutate(a.get());
    if (b) b = mutator.mutate(b.get());
  }
  KivGenomeLocations locationsA(solver, workAllocator_);
  KivGenomeLocations locationsB(solver, workAllocator_);
  const ZovEADoublingArray<KivGenomeHolder*>& la = locationsA.collect(&a);
  const ZovEADoublingArray<KivGenomeHolder*>& lb = locationsB.collect(&b);
  // The two indices are independent, so the exchanged parts may sit at different places and differ
  // in size. The draw for A comes first; changing that order changes the children obtained from a
  // given random sequence.
  const std::int64_t i = solver->getRandom()->getInt(la.getSize());
  const std::int64_t j = solver->getRandom()->getInt(lb.getSize());
  KivGenomeHolder* atA = la.at(i);
  KivGenomeHolder* atB = lb.at(j);
  // The exchanged subtrees stay alive while the children are built.
  KivGenomeHolder subA(atA->get());
  KivGenomeHolder subB(atB->get());
  // Either part may be null. If atA holds nothing and atB holds a subtree, madeA receives that
  // subtree, while a non-null b is returned unchanged as madeB.
  KivGenomeHolder madeA(treeOpsReplaced(solver, &a, atA, subB.get()));
  KivGenomeHolder madeB(treeOpsReplaced(solver, &b, atB, subA.get()));
  *childA = madeA.get();
  *childB = madeB.get();
}

// ---------------------------------------------------------------------------------------------
// Goals

ZovSetCurrentGenomeI::ZovSetCurrentGenomeI(ZovManagerI* manager, KivGenomeHolder* current, KivGenomeI* genome)
    : ZovKSRGoalI(manager), current_(current), genome_(genome) {}

ZovKSRGoalI* ZovSetCurrentGenomeI::execute() {
  *current_ = genome_;
  // No subgoal follows; the assignment is the whole work of this goal.
  return nullptr;
}

ZovKSRGoalI* ZovSetCurrentGenome(KivCPI* solver, KivGenomeHolder* current, KivGenomeI* genome) {
  // The goal is placed on the solver's heap by placement new, so the size requested here must be
  // that of the class constructed below.
  void* memory = ZovHeapAlloc(sizeof(ZovSetCurrentGenomeI), solver->getHeap());
  return new (memory) ZovSetCurrentGenomeI(solver->getManager(), current, genome);
}

DestroyGoalI<KivTreePair>::DestroyGoalI(ZovManagerI* manager) : ZovKSRGoalI(manager) {}

// Drops the two genome references held by the pair. treeOpsOffspring pushes this goal as a
// reversible one, so the offspring stay referenced until the search undoes that step.
ZovKSRGoalI* DestroyGoalI<KivTreePair>::execute() {
  pair_.second = nullptr;
  pair_.first = nullptr;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Operators

void ZovTreeRandomGenome(KivGenomeFactoryI* factory, KivGenomeHolder* current) {
  // The mutation probability is state of the factory and outlasts one operator; resetting it keeps
  // a value set by an earlier breeding from still being in force.
  factory->setMutationProbability(0.0);
  *current = factory->makeRandomGenome();
}

namespace {
// Builds a genome from what `fill` appends to a forest for each allele factory, stores it as the
// current genome and answers whether there was one (no engine failure here).
template <class Fill>
bool treeOpsBuildCurrent(KivGenomeFactoryI* factory, KivGenomeHolder* current, const Fill& fill) {
  *current = nullptr;
  KivGenomeForest forest(factory);
  // The locus both selects the allele factory and is handed to `fill`, so the genomes are appended
  // in ascending locus order before join() turns them into one.
  for (std::int64_t locus = 0; locus < factory->getAlleleFactoryCount(); ++locus)
    fill(factory->getAlleleFactory(locus), &forest.getGenomes(), locus);
  *current = forest.join();
  return current->get() != nullptr;
}
}  // namespace

void ZovTreeSynthesizeGenome(KivCPI* solver, KivGenomeFactoryI* factory, KivGenomeHolder* current,
                             KivKSRAnyPoolI* synthesizePool) {
  factory->setMutationProbability(0.0);
  // The check has to precede the draw, which needs at least one solution to choose from; the lines
  // below rely on fail() not returning.
  if (synthesizePool->getSize() == 0) solver->getManager()->fail();
  const std::int64_t index = solver->getRandom()->getInt(synthesizePool->getSize());
  // The pool type does not say what it contains and the cast is unchecked, so the caller must pass
  // a pool of solutions.
  auto* solution = static_cast<KivSolutionI*>(synthesizePool->get(index));
  const bool made =
      treeOpsBuildCurrent(factory, current,
                          [solution](KivAlleleFactoryI* alleles, ZovEADoublingArray<KivGenomeI*>* forest,
                                     std::int64_t locus) { alleles->synthesize(solution, forest, 1, locus); });
  if (!made) solver->getManager()->fail();
}

// Builds the genome by letting each allele factory encode `inputPool`, which is passed through
// untouched as an opaque pointer.
void ZovTreeLamarckGenome(KivCPI* solver, KivGenomeFactoryI* factory, KivGenomeHolder* current, void* inputPool) {
  factory->setMutationProbability(0.0);
  const bool made = treeOpsBuildCurrent(factory, current,
                                        [inputPool](KivAlleleFactoryI* alleles, ZovEADoublingArray<KivGenomeI*>* forest,
                                                    std::int64_t locus) { alleles->encode(inputPool, forest, locus); });
  if (!made) solver->getManager()->fail();
}

namespace {
// Breeds the pair (released on backtrack) and answers the choice between the two offspring; fails
// when `same` says the offspring are no news.
template <class Same>
ZovKSRGoalI* treeOpsOffspring(KivCPI* solver, KivGenomeFactoryI* factory, KivGenomeHolder* current, KivGenomeI* parent0,
                              KivGenomeI* parent1, double mutationProbability, const Same& same) {
  factory->setMutationProbability(mutationProbability);
  void* memory = ZovHeapAlloc(sizeof(DestroyGoalI<KivTreePair>), solver->getHeap());
  auto* destroy = new (memory) DestroyGoalI<KivTreePair>(solver->getManager());
  // Pushed before the breeding, so that the genomes put into the pair are already covered by the
  // release when the fail below backtracks.
  solver->getManager()->pushReversibleGoal(destroy);
  KivTreePair& pair = destroy->getPair();
  factory->crossover(parent0, parent1, &pair.first, &pair.second, true);
  if (same(pair.first.get(), pair.second.get())) solver->getManager()->fail();
  // The first offspring is tried first and the second on backtracking; the pair keeps both
  // referenced in the meantime.
  return ZovOr(ZovSetCurrentGenome(solver, current, pair.first.get()),
               ZovSetCurrentGenome(solver, current, pair.second.get()));
}
}  // namespace

// Crosses the parent with itself, each side being mutated on its own. One offspring that is the
// parent object itself is enough to fail. The test compares pointers, so a rebuilt genome with
// equal content counts as new.
ZovKSRGoalI* ZovTreeMutationOffspring(KivCPI* solver, KivGenomeFactoryI* factory, KivGenomeHolder* current,
                                      KivGenomeI* parent, double mutationProbability) {
  return treeOpsOffspring(
      solver, factory, current, parent, parent, mutationProbability,
      [parent](KivGenomeI* first, KivGenomeI* second) { return first == parent || second == parent; });
}

// Fails only when both parents come back, in either order. If first is parent0 but second is a new
// genome, the choice is still offered, unlike in the mutation operator.
ZovKSRGoalI* ZovTreeXoverOffspring(KivCPI* solver, KivGenomeFactoryI* factory, KivGenomeHolder* current,
                                   KivGenomeI* parent0, KivGenomeI* parent1, double mutationProbability) {
  return treeOpsOffspring(solver, factory, current, parent0, parent1, mutationProbability,
                          [parent0, parent1](KivGenomeI* first, KivGenomeI* second) {
                            return (first == parent0 && second == parent1) || (first == parent1 && second == parent0);
                          });
}
