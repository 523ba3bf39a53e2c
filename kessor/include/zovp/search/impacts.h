// The impact estimator: for every decision variable and value tried on it, how much the binding
// shrank the search space, whether it failed, and how it moved the objective's bounds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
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
  // The records of one variable's values in increasing value order, kept in one array: the
  // estimate of a variable walks them at every choice of a variable.
  class ValueTable {
  public:
    using Entry = std::pair<std::int64_t, ValueRecord>;
    using const_iterator = std::vector<Entry>::const_iterator;
    // The record of the value, made empty when there is none.
    ValueRecord& operator[](std::int64_t v) {
      auto it = lowerBound(v);
      if (it == entries_.end() || it->first != v) it = entries_.insert(it, Entry{v, ValueRecord{}});
      return it->second;
    }
    const_iterator find(std::int64_t v) const {
      auto it = lowerBound(v);
      return it != entries_.end() && it->first == v ? const_iterator(it) : end();
    }
    // The first record of a value at least v.
    const_iterator lowerBound(std::int64_t v) const {
      return std::lower_bound(entries_.begin(), entries_.end(), v,
                              [](const Entry& e, std::int64_t value) { return e.first < value; });
    }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::vector<Entry>::iterator begin() { return entries_.begin(); }
    std::vector<Entry>::iterator end() { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

  private:
    std::vector<Entry>::iterator lowerBound(std::int64_t v) {
      return std::lower_bound(entries_.begin(), entries_.end(), v,
                              [](const Entry& e, std::int64_t value) { return e.first < value; });
    }
    std::vector<Entry> entries_;
  };
  struct VarRecord {
    ValueTable values;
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
  // A variable's record, made empty when it has none. The choosers ask for the records of every
  // open variable at each choice: a small table of the variables seen last answers before the map.
  VarRecord& record(ZovKSRIntVarI* x) {
    RecentRecord& recent = recent_[(reinterpret_cast<std::uintptr_t>(x) >> 4) % RecentSlots];
    if (recent.var != x) recent = RecentRecord{x, &records_[x]};
    return *recent.record;
  }

private:
  const ValueRecord* find(ZovKSRIntVarI* x, std::int64_t v);
  void probe(ZovKSRIntVarI* x, std::int64_t probes);
  void computeDefaultRatio(VarRecord& r);
  template <class Gain>
  double varObjVariation(ZovKSRIntVarI* x, Gain gain);
  double spaceRatio() const;

  ZovDefaultSearch* owner_;
  // The map's records stay in place while it grows, so the table below may hold their addresses
  // until the map is cleared.
  std::unordered_map<ZovKSRIntVarI*, VarRecord> records_;
  struct RecentRecord {
    ZovKSRIntVarI* var = nullptr;
    VarRecord* record = nullptr;
  };
  static constexpr std::size_t RecentSlots = 64;
  RecentRecord recent_[RecentSlots];
  // The variable of the branch under way and its record.
  ZovKSRIntVarI* branchVar_ = nullptr;
  VarRecord* branchRecord_ = nullptr;
  // By variable address, built once at each registration (so that the records stay in place): an
  // array of (variable, record) pairs is a third of a hash map's nodes and buckets.
  std::vector<std::pair<ZovKSRIntVarI*, LastBranch>> lastBranch_;
  double sizeBefore_ = 0;
  double objLowBefore_ = -std::numeric_limits<double>::infinity();
  double objHighBefore_ = std::numeric_limits<double>::infinity();
  std::uint64_t generation_ = 0;
};
