// The goal that replays a tree encoding's current genome: the distinct alleles, phase by phase.
#pragma once

#include <cstdint>

#include "zovp/kernel/search.h"
#include "zovp/multipoint/genomes/genomes.h"

class KivCPI;

class ZovEAExecuteGenomeI : public ZovKSRGoalI {
public:
  ZovEAExecuteGenomeI(KivCPI* solver, KivGenomeHolder* current);
  ZovKSRGoalI* execute() override;

protected:
  const char* getClassText() const override { return "ZovEAExecuteGenome"; }
  // The number of search phases of the model, as converted for the engine.
  virtual std::int64_t getPhaseCount() const;
  KivCPI* solver_;

private:
  KivGenomeHolder* current_;
};

// Made on the solver's heap; `current` is the encoding's current-genome holder.
ZovKSRGoalI* ZovEAExecuteGenome(KivCPI* solver, KivGenomeHolder* current);
