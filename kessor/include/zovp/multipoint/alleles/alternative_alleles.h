// Alternative alleles: for an alternative constraint whose choice is open, which of its candidate
// intervals is executed.
#pragma once

#include <cstdint>

#include "zovp/multipoint/alleles/sequence_support.h"
#include "zovp/multipoint/genomes/genomes.h"

class ZovsAlternativeI;
class KivAlternativeFactoryI;
struct KivAlleleFactoryArgs;

// The maker of the tree encoding.
KivAlleleFactoryI* KivMakeAlternativeFactory(const KivAlleleFactoryArgs& args);

class KivAlternativeAlleleI : public KivAlleleI {
public:
  KivAlternativeAlleleI(KivAlternativeFactoryI* factory, std::int64_t constraint, std::int64_t candidate);
  ~KivAlternativeAlleleI() override;
  // "alternative(", c, ",", k, ")".
  void display(std::ostream& os) const override;
  KivAlleleI* mutate() override;
  // A fixed candidate answers its presence without a search; else it is set present.
  int execute(int restore) override;
  // The candidate is present (engine state).
  bool holds(KivSolutionI* solution) const override;
  std::int64_t getPhase() const override;
  std::int64_t getConstraint() const { return constraint_; }
  std::int64_t getCandidate() const { return candidate_; }
  ZovsIntervalVarI* getCandidateInterval() const;

private:
  KivAlternativeFactoryI* alternativeFactory() const;
  std::int64_t constraint_;
  std::int64_t candidate_;
};

class KivAlternativeFactoryI : public KivAlleleFactoryI {
public:
  using CandidateList = ZovEADoublingArray<ZovsIntervalVarI*>;
  // Over the alternatives mastered by the count intervals, with the intervals' phases (null: 0).
  KivAlternativeFactoryI(KivGenAlloc* memoryManager, KivCPI* solver, ZovEATreeEncodingI* encoding,
                         const KivEAEncodedInterval* intervals, const std::int64_t* phases, std::int64_t count);
  ~KivAlternativeFactoryI() override;

  KivAlleleI* makeRandomAllele() override;
  void encode(void* pool, ZovEADoublingArray<KivGenomeI*>* forest, std::int64_t locus) override;
  void synthesize(KivSolutionI* solution, ZovEADoublingArray<KivGenomeI*>* forests, std::int64_t count,
                  std::int64_t locus) override;
  std::uint64_t getSize() const override { return static_cast<std::uint64_t>(constraints_.getSize()); }

  ZovsAlternativeI* getConstraint(std::int64_t c) const { return constraints_.at(c); }
  const CandidateList& getCandidates(std::int64_t c) const { return *candidates_.at(c); }
  std::int64_t getPhase(std::int64_t c) const { return phases_.at(c); }
  KivAlleleI* makeAllele(std::int64_t constraint, std::int64_t candidate);

private:
  // Presence of candidate j of c in a solution (1 present, 0 absent, -1 neither).
  int presenceIn(const KivSolution& solution, std::int64_t c, std::int64_t j) const;
  ZovEADoublingArray<ZovsAlternativeI*> constraints_;
  ZovEADoublingArray<CandidateList*> candidates_;
  ZovEADoublingArray<std::int64_t> phases_;
  // The distinct candidate lists, freed with the factory.
  ZovEADoublingArray<CandidateList*> lists_;
  KivEAModelIntervals models_;
};
