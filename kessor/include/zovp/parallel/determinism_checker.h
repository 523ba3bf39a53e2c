// A diagnostic of the parallel search: the master's view of the whole search at every p-th master
// check point is reduced to an MD5 digest; the digests of the first parallel search run on the
// solver are kept and every later run is compared with them, a determinism error being written at
// the first difference.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class ZovParallelStrategy;

class ZovDeterminismChecker {
public:
  explicit ZovDeterminismChecker(std::int64_t period = 1);
  // Nothing when active is false. A worker's check point (index > 0) names the worker's state
  // with the location and its rounding mode; a master's (index 0) digests the strategy's dump.
  void checkPoint(ZovParallelStrategy* strategy, std::int64_t workerIndex, const char* location, bool active);
  // A master check point over the given text; errors go to the log.
  void masterCheckPoint(const std::string& text, std::ostream& log);
  void startRun() { counter = 0; }
  void newRun() { ++runs; }

  using Digest = std::array<unsigned char, 16>;
  std::vector<Digest> digests;
  std::int64_t runs = 0;
  std::int64_t counter = 0;
  std::int64_t period;
  std::int64_t errors = 0;
};
