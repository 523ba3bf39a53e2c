// The pool of value records of the restart search: complete solutions and the deepest partial
// assignments of its dives, kept sorted from the most promising to the least, recycled through a
// free list.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class ZovKSRRandomI;

constexpr std::int64_t ZovNoValue = std::numeric_limits<std::int64_t>::min();

class ZovRestartSolutionPool;

struct ZovRestartSolution {
  ZovRestartSolutionPool* pool = nullptr;
  // Entries left without value (0 for a solution); smaller is better.
  std::int64_t unfixed = 0;
  // The objective value, one entry per criterion (empty without objective).
  std::vector<double> objective;
  std::int64_t useCount = 0;
  // One value per search variable; ZovNoValue for an entry without value.
  std::vector<std::int64_t> values;
  std::int64_t fresh = 0;
  ZovRestartSolution* parent = nullptr;
  ZovRestartSolution* prev = nullptr;
  ZovRestartSolution* next = nullptr;
};

// What the pool reads of its owner: the number of entries of a record, whether the model has an
// objective, the pool's size bound, the tournament parameters and the random generator.
struct ZovRestartPoolSettings {
  std::int64_t entries = 0;
  bool hasObjective = false;
  std::int64_t maxSize = 100;
  std::int64_t tournamentSteps = 5;
  double tournamentProportion = 0.33;
  ZovKSRRandomI* random = nullptr;
};

class ZovRestartSolutionPool {
public:
  explicit ZovRestartSolutionPool(const ZovRestartPoolSettings& settings) : settings_(settings) {}
  ZovRestartSolutionPool(const ZovRestartSolutionPool&) = delete;
  ZovRestartSolutionPool& operator=(const ZovRestartSolutionPool&) = delete;

  // A record in use, every value unset, with the given objective value; not yet sorted in.
  ZovRestartSolution* newRecord(const std::vector<double>& objective);
  void release(ZovRestartSolution* r);
  std::int64_t position(const ZovRestartSolution* r) const;
  void insert(ZovRestartSolution* r);
  void remove(ZovRestartSolution* r);
  ZovRestartSolution* best() const;
  ZovRestartSolution* pickByTournament() const;
  void trim();
  void thin();
  void dropPartial();
  bool sameRecord(const ZovRestartSolution* a, const ZovRestartSolution* b) const;

  std::int64_t size() const { return static_cast<std::int64_t>(records_.size()); }
  bool empty() const { return records_.empty(); }
  ZovRestartSolution* at(std::int64_t i) const { return records_[static_cast<std::size_t>(i)]; }
  std::int64_t inUseCount() const;
  ZovRestartPoolSettings& settings() { return settings_; }

  // Lexicographic comparison of two objective values (an empty one compares as neither).
  static bool isLess(const std::vector<double>& a, const std::vector<double>& b);

private:
  void releaseFrom(std::size_t keep);
  ZovRestartPoolSettings settings_;
  std::vector<std::unique_ptr<ZovRestartSolution>> storage_;
  ZovRestartSolution* freeList_ = nullptr;
  ZovRestartSolution* inUse_ = nullptr;
  std::vector<ZovRestartSolution*> records_;
};
