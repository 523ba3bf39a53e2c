// Objective alleles: one objective expression is to be at most, or at least, a value of the range
// it had when the search began; the range is divided into steps of the optimality tolerance and
// the allele's code selects a step. The cut goal posts the bound.
#pragma once

#include <cstdint>

#include "zovp/multipoint/genomes/genomes.h"

struct KivAlleleFactoryArgs;
class KivObjectiveAlleleFactoryI;
class ZovKSRFloatExpI;
class ZovKSRGoalI;
class ZovKSRObjective;

class KivObjectiveAlleleI : public KivAlleleI {
public:
  enum Direction : std::int64_t { AtLeast = 0, AtMost = 1 };
  KivObjectiveAlleleI(KivObjectiveAlleleFactoryI* factory, std::int64_t objective, std::uint64_t code,
                      std::int64_t direction);
  ~KivObjectiveAlleleI() override;
  // "objective(", k, ", ", the value truncated, ")@", the phase.
  void display(std::ostream& os) const override;
  KivAlleleI* mutate() override;
  int execute(int restore) override;
  bool holds(KivSolutionI*) const override { return true; }
  std::int64_t getPhase() const override { return 0; }
  std::int64_t getObjective() const { return objective_; }
  std::uint64_t getCode() const { return code_; }
  std::int64_t getDirection() const { return direction_; }
  // lo + (hi - lo) x the code's fraction of the range.
  double getValue() const;
  KivObjectiveAlleleFactoryI* objectiveFactory() const;

private:
  std::int64_t objective_;
  std::uint64_t code_;
  std::int64_t direction_;
};

class KivObjectiveAlleleFactoryI : public KivAlleleFactoryI {
public:
  // The objective's expressions up to the first one whose bounds are equal (none without an
  // objective); the solutions' values are those of their own objective.
  KivObjectiveAlleleFactoryI(KivGenAlloc* memoryManager, KivCPI* solver, ZovEATreeEncodingI* encoding,
                             const ZovKSRObjective* objective);
  ~KivObjectiveAlleleFactoryI() override;

  KivAlleleI* makeRandomAllele() override;
  void encode(void* pool, ZovEADoublingArray<KivGenomeI*>* forest, std::int64_t locus) override;
  void synthesize(KivSolutionI* solution, ZovEADoublingArray<KivGenomeI*>* forests, std::int64_t count,
                  std::int64_t locus) override;
  std::uint64_t getSize() const override { return static_cast<std::uint64_t>(count_); }

  KivAlleleI* makeAllele(std::int64_t objective, std::uint64_t code, std::int64_t direction);
  // The number of steps of expression k's range.
  std::uint64_t stepsOf(std::int64_t k) const;
  double fractionOf(std::int64_t k, std::uint64_t code) const;
  std::uint64_t codeOf(std::int64_t k, double t) const;
  double getLow(std::int64_t k) const { return lows_.at(k); }
  double getHigh(std::int64_t k) const { return highs_.at(k); }
  ZovKSRFloatExpI* getExpression(std::int64_t k) const { return expressions_.at(k); }
  void generate(void* pool, ZovEADoublingArray<KivGenomeI*>* forests, std::int64_t count, std::int64_t locus);

private:
  const ZovKSRObjective* objective_;
  std::int64_t count_;
  ZovEADoublingArray<ZovKSRFloatExpI*> expressions_;
  ZovEADoublingArray<double> lows_;
  ZovEADoublingArray<double> highs_;
  double tolerance_;
};

// The maker of the tree encoding: over the solver's objective.
KivAlleleFactoryI* KivMakeObjectiveFactory(const KivAlleleFactoryArgs& args);

// The goal that cuts the allele's objective expression at the allele's value.
ZovKSRGoalI* ZovObjectiveCutGoal(KivCPI* solver, KivObjectiveAlleleI* allele);
