// The impact estimator: for every decision variable and value tried on it, how much the binding
// shrank the search space, whether it failed, and how it moved the objective's bounds.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>
#include <vector>

class ZovDefaultSearch;
class ZovKSRIntVarI;

// The probes per variable when none is asked: 1 up to 5 values, 2 up to 100, else 3.
std::int64_t ZovDefaultProbeCount(std::int64_t domainSize);

class ZovKSRImpactEstimatorI {
public:
  struct ValueRecord {
    double ratioSum = 0;
    std::int64_t tries = 0;
    std::int64_t successes = 0;
    double lowGain = 0;
    double highGain = 0;
  };
  struct VarRecord {
    std::map<std::int64_t, ValueRecord> values;
    double defaultRatio = 1e-11;
  };

  explicit ZovKSRImpactEstimatorI(ZovDefaultSearch* owner) : owner_(owner) {}
  virtual ~ZovKSRImpactEstimatorI();

  void registerVariables(const std::vector<ZovKSRIntVarI*>& vars);
  void resetStatistics();
  void beforeBranch(ZovKSRIntVarI* x, std::int64_t v);
  void afterBranch(ZovKSRIntVarI* x, std::int64_t v);
  void onDomainChange(ZovKSRIntVarI* x);
  // The last-branch record of a registered variable, or null; valid while getGeneration() keeps
  // the value it had when the record was handed out (each registration takes a new one).
  struct LastBranch {
    std::int64_t stamp = -1;
    double sizeBefore = 0;
  };
  LastBranch* lastBranchOf(ZovKSRIntVarI* x);
  std::uint64_t getGeneration() const { return generation_; }
  void onDomainChange(LastBranch& record, ZovKSRIntVarI* x);
  // Probes p values of every open variable at the root (p < 0: the default count), then removes
  // the values whose probe failed.
  void initializeImpacts(const std::vector<ZovKSRIntVarI*>& vars, std::int64_t probes);

  double varImpact(ZovKSRIntVarI* x);
  double valueImpact(ZovKSRIntVarI* x, std::int64_t v, bool overTries);
  double valueLocalImpact(ZovKSRIntVarI* x, std::int64_t v);
  double varLocalImpact(ZovKSRIntVarI* x, std::int64_t depth);
  double varLowerObjVariation(ZovKSRIntVarI* x);
  double valueLowerObjVariation(ZovKSRIntVarI* x, std::int64_t v);
  double varUpperObjVariation(ZovKSRIntVarI* x);
  double valueUpperObjVariation(ZovKSRIntVarI* x, std::int64_t v);
  double varSuccessRate(ZovKSRIntVarI* x);
  double valueSuccessRate(ZovKSRIntVarI* x, std::int64_t v);
  double varImpactOfLastBranch(ZovKSRIntVarI* x);
  // The sum of the expected remaining ratios over the current domain.
  double estimate(ZovKSRIntVarI* x);
  VarRecord& record(ZovKSRIntVarI* x) { return records_[x]; }

private:
  const ValueRecord* find(ZovKSRIntVarI* x, std::int64_t v);
  void probe(ZovKSRIntVarI* x, std::int64_t probes);
  void computeDefaultRatio(VarRecord& r);
  template <class Gain>
  double varObjVariation(ZovKSRIntVarI* x, Gain gain);
  double spaceRatio() const;

  ZovDefaultSearch* owner_;
  std::unordered_map<ZovKSRIntVarI*, VarRecord> records_;
  std::unordered_map<ZovKSRIntVarI*, LastBranch> lastBranch_;
  double sizeBefore_ = 0;
  double objLowBefore_ = -std::numeric_limits<double>::infinity();
  double objHighBefore_ = std::numeric_limits<double>::infinity();
  std::uint64_t generation_ = 0;
};
