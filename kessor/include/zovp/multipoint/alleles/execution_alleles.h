// The genes of optional intervals: an execution allele makes its interval present (value 1) or
// absent (value 0); its factory lists the optional intervals still open when it is made. Also the
// goal through which the interval alleles apply a scheduling decision at once.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/multipoint/encoding/encoded_variables.h"
#include "zovp/multipoint/genomes/genomes.h"

class KivSolutionI;
class KivSavedIntervalI;
class KivKSRAnyPoolI;
class ZovKSRGoalI;
class ZovsIntervalVarI;

// The decisions the interval alleles apply (kinds of the scheduling search).
enum class ZovsEADecision : std::int32_t {
  SetPresent = 0,
  SetAbsent = 1,
  SetStartMin = 3,
  SetStartMax = 4,
  SetEndMin = 6,
  SetEndMax = 7
};
// A goal on the solver's heap that applies the decision to the interval through its scheduler and
// ends. Its display is its name, else "ZovsSetPresent", "ZovsSetAbsent", "ZovsEASetStartMin",
// "ZovsEASetStartMax", "ZovsEASetEndMin" or "ZovsEASetEndMax".
ZovKSRGoalI* ZovsEADecisionGoal(KivCPI* solver, ZovsEADecision decision, ZovsIntervalVarI* interval,
                                std::int64_t value);
ZovKSRGoalI* ZovsEASetStartMin(KivCPI* solver, ZovsIntervalVarI* interval, std::int64_t value);
ZovKSRGoalI* ZovsEASetStartMax(KivCPI* solver, ZovsIntervalVarI* interval, std::int64_t value);
ZovKSRGoalI* ZovsEASetEndMin(KivCPI* solver, ZovsIntervalVarI* interval, std::int64_t value);
ZovKSRGoalI* ZovsEASetEndMax(KivCPI* solver, ZovsIntervalVarI* interval, std::int64_t value);

// The saved interval of the model interval in the solution, or null.
const KivSavedIntervalI* KivEASavedIntervalOf(const KivSolutionI* solution, const KivEAEncodedInterval& interval);

class KivExecutionFactoryI;

class KivExecutionAlleleI : public KivAlleleI {
public:
  KivExecutionAlleleI(KivExecutionFactoryI* factory, std::int64_t index, std::int64_t value);
  ~KivExecutionAlleleI() override;
  // "exec(", the index, ") = ", the value.
  void display(std::ostream& os) const override;
  KivAlleleI* mutate() override;
  int execute(int restore) override;
  // The interval is fixed with the presence of the allele's value (engine state).
  bool holds(KivSolutionI* solution) const override;
  std::int64_t getPhase() const override;
  std::int64_t getIndex() const { return index_; }
  std::int64_t getValue() const { return value_; }

private:
  KivExecutionFactoryI* executions() const;
  std::int64_t index_;
  std::int64_t value_;
};

class KivExecutionFactoryI : public KivAlleleFactoryI {
public:
  // Lists the intervals whose presence is open, with their phases.
  KivExecutionFactoryI(KivGenAlloc* memoryManager, KivCPI* solver, ZovEATreeEncodingI* encoding,
                       const KivEAEncodedInterval* intervals, const std::int64_t* phases, std::int64_t count);
  ~KivExecutionFactoryI() override;
  KivAlleleI* makeRandomAllele() override;
  void encode(void* pool, ZovEADoublingArray<KivGenomeI*>* forest, std::int64_t locus) override;
  void synthesize(KivSolutionI* solution, ZovEADoublingArray<KivGenomeI*>* forests, std::int64_t count,
                  std::int64_t locus) override;
  std::uint64_t getSize() const override { return static_cast<std::uint64_t>(intervals_.getSize()); }
  // Entry i of the list (OutOfBoundOperation outside it).
  const KivEAEncodedInterval& getInterval(std::int64_t i) const { return intervals_.at(i); }
  std::int64_t getPhaseOf(std::int64_t i) const { return phases_.at(i); }

private:
  ZovEADoublingArray<KivEAEncodedInterval> intervals_;
  ZovEADoublingArray<std::int64_t> phases_;
};
