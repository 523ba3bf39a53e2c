// The tree encoding of the evolutionary search: the model-side encoding of a model's decision
// variables (integer, interval and sequence variables, each with the search phase it came from) as
// genomes, with its genome-size parameter and the saved tree a solution keeps; and its engine twin,
// which owns the genome factory with the allele factories the solver's parameters choose and the
// current genome the execute-genome goal replays.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/multipoint/base/ea_containers.h"
#include "zovp/multipoint/encoding/encoded_variables.h"
#include "zovp/multipoint/genomes/genomes.h"
#include "zovp/multipoint/model/ea_objects.h"
#include "zovp/multipoint/model/ea_solution_data.h"
#include "zovp/multipoint/processors/pool_processors.h"

class KivCPI;
class ZovEATreeEncodingI;
class KivEATreeEncodingI;

// A stored parameter bound to a tree encoding.
class KivEAGenomeParamI : public KivEAStoredParamI {
  KIV_RTTI_DECLARE(KivEAGenomeParamI)
public:
  KivEAGenomeParamI(KivGenAlloc* memoryManager, const char* name, KivEATreeEncodingI* encoding)
      : KivEAStoredParamI(memoryManager, name), encoding_(encoding) {}
  ~KivEAGenomeParamI() override;
  KivEATreeEncodingI* getEncoding() const { return encoding_; }

private:
  KivEATreeEncodingI* encoding_;
};

// "genomeSize": the number of leaves of the engine twin's current genome, or of the genome a
// solution saved for the encoding.
class KivEAGenomeSizeParamI : public KivEAGenomeParamI {
  KIV_RTTI_DECLARE(KivEAGenomeSizeParamI)
public:
  using KivEAGenomeParamI::KivEAGenomeParamI;
  ~KivEAGenomeSizeParamI() override;
  double evaluate(const KivCP& solver) const override;
  double getStoredValue(KivSolutionI* solution) const override;
};

// What a tree encoding keeps in a solution: the genome that produced it (retained).
class KivEASavedTreeI : public KivEASavedElementI {
public:
  explicit KivEASavedTreeI(KivGenAlloc* memoryManager) : KivEASavedElementI(memoryManager) {}
  ~KivEASavedTreeI() override;
  // A new saved tree sharing the genome.
  KivEASavedElementI* makeClone(KivGenAlloc* memoryManager, KivEAObjectI* object) const override;
  // The engine encoding's current genome.
  void store(KivKSREASolverI* eaSolver, KivEAObjectI* object) override;
  KivGenomeI* getGenome() const { return genome_.get(); }
  void setGenome(KivGenomeI* genome) { genome_ = genome; }

private:
  KivGenomeHolder genome_;
};

class KivEATreeEncodingI : public KivEAEvolvableEncodingI {
  KIV_RTTI_DECLARE(KivEATreeEncodingI)
public:
  // The arrays are copied. Allocation failure raises KivMemoryException.
  KivEATreeEncodingI(KivCPI* solver, KivGenAlloc* allocator, const char* name, const KivEAEncodedIntVar* intVars,
                     const std::int64_t* intVarPhases, std::int64_t intVarCount, const KivEAEncodedInterval* intervals,
                     const std::int64_t* intervalPhases, std::int64_t intervalCount,
                     const KivEAEncodedSequence* sequences, std::int64_t sequenceCount);
  ~KivEATreeEncodingI() override;

  KivEASavedElementI* makeSavedElement(KivGenAlloc* memoryManager) override;
  // Saves the initial domains of the integer variables, then builds the engine twin on the
  // solver's general allocator.
  ZovEAEncodingI* extract(KivKSREASolverI* eaSolver) override;
  KivKSRPoolOperator makeRandomOperator(KivGenAlloc* memoryManager) override;
  KivKSRPoolOperator makeMutationOperator(KivGenAlloc* memoryManager) override;
  KivKSRPoolOperator makeCrossoverOperator(KivGenAlloc* memoryManager) override;
  KivKSRPoolOperator makeLamarckOperator(KivGenAlloc* memoryManager) override;
  KivKSRPoolOperator makeSynthesizeOperator(KivGenAlloc* memoryManager, std::int64_t index) override;
  // Appends the genome size parameter.
  void collectParameters(KivArrayI* parameters) override;
  void prepareSolution(KivKSREASolverI* eaSolver, KivSolutionI* solution, bool addVariables) override;
  KivKSRGoalI* makeExecuteGoal(KivKSREASolverI* eaSolver) override;
  void displaySolution(std::ostream& os, KivSolutionI* solution) const override;
  std::int64_t getNumberOfGenes(KivKSREASolverI* eaSolver) const override;
  double distance(KivSolutionI* a, KivSolutionI* b) const override;
  std::int64_t getGenomeSize(KivSolutionI* solution) const override;

  KivCPI* getSolver() const { return solver_; }
  std::int64_t getIntVarCount() const { return intVars_.getSize(); }
  const KivEAEncodedIntVar& getIntVar(std::int64_t i) const { return intVars_.at(i); }
  std::int64_t getIntVarPhase(std::int64_t i) const { return intVarPhases_.at(i); }
  // Whether the integer variables carry phase numbers.
  bool hasIntVarPhases() const { return intVarPhases_.getSize() == intVars_.getSize(); }
  bool hasIntervalPhases() const { return intervalPhases_.getSize() == intervals_.getSize(); }
  std::int64_t getIntervalCount() const { return intervals_.getSize(); }
  const KivEAEncodedInterval& getInterval(std::int64_t i) const { return intervals_.at(i); }
  const std::int64_t& getIntervalPhase(std::int64_t i) const { return intervalPhases_.at(i); }
  std::int64_t getSequenceCount() const { return sequences_.getSize(); }
  const KivEAEncodedSequence& getSequence(std::int64_t i) const { return sequences_.at(i); }
  // The initial domain of integer variable i, saved at extraction (null before).
  const KivEASavedIntVarDomainI* getInitialDomain(std::int64_t i) const { return initialDomains_.at(i); }
  KivEAGenomeSizeParamI* getGenomeSizeParam() const { return genomeSize_; }
  // The encoding ratio of the factories' encode: the learning-rate evaluator on the solver when the
  // encoding has one, else a uniform draw of the solver's generator.
  double encodingRatio() const;
  // Objects deleted with the encoding.
  void addOwnedObject(KivMemoryManagerObjectI* object) { owned_.push(object); }

private:
  KivCPI* solver_;
  ZovEADoublingArray<KivEAEncodedIntVar> intVars_;
  ZovEADoublingArray<std::int64_t> intVarPhases_;
  ZovEADoublingArray<KivEAEncodedInterval> intervals_;
  ZovEADoublingArray<std::int64_t> intervalPhases_;
  ZovEADoublingArray<KivEAEncodedSequence> sequences_;
  ZovEADoublingArray<KivMemoryManagerObjectI*> owned_;
  ZovEADoublingArray<KivEASavedIntVarDomainI*> initialDomains_;
  KivEAGenomeSizeParamI* genomeSize_;
};

// The five operators of a tree encoding: each leaves a genome as the current genome of the engine
// twin (Mutation and Crossover as a choice between two offspring).
namespace KivEATreeOperator {
enum Kind : std::int32_t { Random = 0, Synthesize = 1, Lamarck = 2, Mutation = 3, Crossover = 4 };
// "KivTreeRandom", "KivTreeSynthesize", "KivTreeLamarck", "KivTreeMutation", "KivTreeXover".
const char* nameOf(Kind kind);
// The number of input solutions: 0, 0, 2, 1, 2.
std::int64_t inputOf(Kind kind);
// A model-side operator on the memory manager, unnamed, bound to the encoding.
KivKSRPoolOperator make(KivGenAlloc* memoryManager, Kind kind, KivEATreeEncodingI* encoding);
}  // namespace KivEATreeOperator

class KivEATreeOperatorI : public KivKSRPoolOperatorI {
  KIV_RTTI_DECLARE(KivEATreeOperatorI)
public:
  KivEATreeOperatorI(KivGenAlloc* memoryManager, KivEATreeOperator::Kind kind, KivEATreeEncodingI* encoding)
      : KivKSRPoolOperatorI(memoryManager), kind_(kind), encoding_(encoding) {}
  ~KivEATreeOperatorI() override;
  const char* getDefaultName() const override { return KivEATreeOperator::nameOf(kind_); }
  // The engine operator on the solver's heap.
  ZovKSRPoolOperatorI* extract(KivCPI* solver) const override;
  KivEATreeOperator::Kind getKind() const { return kind_; }
  KivEATreeEncodingI* getEncoding() const { return encoding_; }

private:
  KivEATreeOperator::Kind kind_;
  KivEATreeEncodingI* encoding_;
};

namespace KivEATreeEncoding {
// A tree encoding named "vars" with the solver of the settings; null when the allocation yields
// null.
KivEATreeEncodingI* create(KivGenAlloc* allocator, KivCPI* solver, const KivEAEncodedIntVar* intVars,
                           const std::int64_t* intVarPhases, std::int64_t intVarCount,
                           const KivEAEncodedInterval* intervals, const std::int64_t* intervalPhases,
                           std::int64_t intervalCount, const KivEAEncodedSequence* sequences,
                           std::int64_t sequenceCount);
}  // namespace KivEATreeEncoding

// The engine twin: the genome factory with its allele factories, the current genome and the
// learning ratio. Its posting and propagation do nothing.
class ZovEATreeEncodingI : public ZovEAEncodingI {
public:
  // Builds the work allocator, the genome factory and the allele factories the solver's parameters
  // choose, in their fixed order.
  ZovEATreeEncodingI(KivCPI* solver, KivEATreeEncodingI* model);
  // Deletes the genome factory, then releases the current genome.
  ~ZovEATreeEncodingI() override;
  void post() override {}
  void propagate() override {}
  // The genome factory's total size.
  virtual std::int64_t getNumberOfGenes() const;

  KivCPI* getSolver() const { return solver_; }
  KivEATreeEncodingI* getModelEncoding() const { return model_; }
  KivGenomeFactoryI* getGenomeFactory() const { return genomeFactory_; }
  KivGenomeHolder* getCurrentGenomeHolder() { return &current_; }
  KivGenomeI* getCurrentGenome() const { return current_.get(); }
  void setCurrentGenome(KivGenomeI* genome) { current_ = genome; }
  // Parameter 1011 "MultiPointLearningRatio" as read at construction.
  double getLearningRatio() const { return learningRatio_; }
  // The goal that executes the current genome: made on the environment at the first decoding and
  // kept for the next ones (each decoding made one, which the environment kept to its end).
  KivKSRGoalI* executeGoal = nullptr;

private:
  KivCPI* solver_;
  KivEATreeEncodingI* model_;
  KivGenomeFactoryI* genomeFactory_;
  KivGenomeHolder current_;
  double learningRatio_;
};
