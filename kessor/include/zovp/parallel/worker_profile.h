// The profile of a solve from which the parallel search chooses each worker's search type.
#pragma once

#include <cstdint>

#include "kiv/types.h"

class KivCPI;

class KivKSRProfile {
public:
  virtual std::int64_t getNbWorkers() const = 0;
  virtual bool hasScheduling() const = 0;
  virtual std::int64_t getModelCount(std::int64_t kind) const = 0;
  virtual KivInt getIntParameter(KivInt id) const = 0;
  virtual double getFloatParameter(KivInt id) const = 0;
  virtual ~KivKSRProfile();
  // The search type of worker i (0 for the first): 24 depth first, 25 restart, 26 multi-point; -1
  // for an index beyond the workers.
  std::int64_t getWorkerSearchType(std::int64_t i) const;
};

// The profile of a solver object in its current state.
class KivKSRCurrentProfile : public KivKSRProfile {
public:
  explicit KivKSRCurrentProfile(const KivCPI* solver) : solver_(solver) {}
  std::int64_t getNbWorkers() const override;
  bool hasScheduling() const override;
  std::int64_t getModelCount(std::int64_t kind) const override;
  KivInt getIntParameter(KivInt id) const override;
  double getFloatParameter(KivInt id) const override;
  virtual bool isIntParameter(KivInt id, KivInt value) const { return getIntParameter(id) == value; }
  virtual bool isFloatParameter(KivInt id, double value) const { return getFloatParameter(id) == value; }
  virtual std::int64_t getSearchType() const;

private:
  const KivCPI* solver_;
};
