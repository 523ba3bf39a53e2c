// The solver's information table: 32 read-only quantities about the model, the search, the
// presolve, the workers, the times and the memory, addressed by id (integer items 1 to 23, float
// items 1001 to 1009) and computed on demand by one reader per item.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kiv/types.h"

class KivCPI;

class ZovInfoManager {
public:
  enum Kind : std::int32_t { Integer = 0, Float = 1 };
  static constexpr KivInt Length = 1010;

  // Computes one item's value from the solver.
  class Reader {
  public:
    using Function = double (*)(const KivCPI* solver);
    Reader(const char* name, Function function) : name_(name), function_(function) {}
    virtual ~Reader();
    virtual double getValue(const KivCPI* solver, KivInt id) const;
    // The reader's class name.
    virtual const char* getName() const { return name_; }

  private:
    const char* name_;
    Function function_;
  };

  struct Record {
    KivCPI* owner;
    KivInt id;
    const char* name;
    std::int32_t kind;
    std::unique_ptr<Reader> reader;
  };

  explicit ZovInfoManager(KivCPI* owner);
  ZovInfoManager(const ZovInfoManager&) = delete;
  ZovInfoManager& operator=(const ZovInfoManager&) = delete;
  ~ZovInfoManager();

  // Adds every item in table order.
  void defineInfos();
  void addInfo(KivInt id, const char* name, std::int32_t kind, std::unique_ptr<Reader> reader);
  // The record, or null for an id that is negative, too large or undefined.
  const Record* getInfo(KivInt id) const;
  // KivCP::Exception "Unknown information" for an undefined id.
  double getValue(KivInt id) const;
  // The item of a name (case-insensitive), or null.
  const Record* getInfoByName(const char* name) const;
  KivInt getLength() const { return static_cast<KivInt>(records_.size()); }
  // The lowest defined id, and the defined id after an id; -1 when there is none.
  KivInt firstId() const { return nextId(-1); }
  KivInt nextId(KivInt id) const;

private:
  KivCPI* owner_;
  std::vector<std::unique_ptr<Record>> records_;
};

// The counters and information values of a solver: from the kept snapshot, else from the live
// sums while a strategy exists, else from the solver's own engine (defined with the parallel
// search, zovp/parallel/parallel_stats.h).
enum class ZovParallelInfo : std::int32_t {
  Branches,
  Fails,
  ChoicePoints,
  Memory,
  DepthFirstWorkers,
  RestartWorkers,
  MultiPointWorkers,
  DepthFirstIdleTime,
  RestartIdleTime,
  MultiPointIdleTime,
  Synchronizations
};
double ZovGetParallelInfo(const KivCPI* solver, ZovParallelInfo which);
