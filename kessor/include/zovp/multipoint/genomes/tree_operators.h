// The engine work of the tree operators: each leaves a genome as the current genome of a tree
// encoding (given here as its current-genome holder), Mutation and Crossover as a choice between
// their two offspring; and the goals that store a current genome and release a pair of offspring.
#pragma once

#include "zovp/kernel/search.h"
#include "zovp/multipoint/genomes/genomes.h"

class KivCPI;
class KivKSRAnyPoolI;

// The two offspring of a Mutation or Crossover.
struct KivTreePair {
  KivGenomeHolder first;
  KivGenomeHolder second;
};

// Stores the genome in the holder when executed.
class ZovSetCurrentGenomeI : public ZovKSRGoalI {
public:
  ZovSetCurrentGenomeI(ZovManagerI* manager, KivGenomeHolder* current, KivGenomeI* genome);
  ZovKSRGoalI* execute() override;

protected:
  const char* getClassText() const override { return "ZovSetCurrentGenome"; }

private:
  KivGenomeHolder* current_;
  KivGenomeI* genome_;
};

ZovKSRGoalI* ZovSetCurrentGenome(KivCPI* solver, KivGenomeHolder* current, KivGenomeI* genome);

template <class T>
class DestroyGoalI;

// Releases its pair once, when executed (on backtrack); the destructor frees nothing more.
template <>
class DestroyGoalI<KivTreePair> : public ZovKSRGoalI {
public:
  explicit DestroyGoalI(ZovManagerI* manager);
  ZovKSRGoalI* execute() override;
  KivTreePair& getPair() { return pair_; }

protected:
  const char* getClassText() const override { return "DestroyGoal"; }

private:
  KivTreePair pair_;
};

// Random: the current genome becomes a random genome.
void ZovTreeRandomGenome(KivGenomeFactoryI* factory, KivGenomeHolder* current);
// Synthesize: the current genome is read from a random solution of the pool; fails on an empty
// pool or an empty genome.
void ZovTreeSynthesizeGenome(KivCPI* solver, KivGenomeFactoryI* factory, KivGenomeHolder* current,
                             KivKSRAnyPoolI* synthesizePool);
// Lamarck: the current genome encodes the input pool; fails on an empty genome.
void ZovTreeLamarckGenome(KivCPI* solver, KivGenomeFactoryI* factory, KivGenomeHolder* current, void* inputPool);
// Mutation: the choice between the two offspring of the parent genome, under the mutation
// probability; fails when an offspring is the parent itself.
ZovKSRGoalI* ZovTreeMutationOffspring(KivCPI* solver, KivGenomeFactoryI* factory, KivGenomeHolder* current,
                                      KivGenomeI* parent, double mutationProbability);
// Crossover: the choice between the two offspring of the parents; fails when the offspring are the
// parents, in either order.
ZovKSRGoalI* ZovTreeXoverOffspring(KivCPI* solver, KivGenomeFactoryI* factory, KivGenomeHolder* current,
                                   KivGenomeI* parent0, KivGenomeI* parent1, double mutationProbability);
