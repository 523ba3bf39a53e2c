// A search (a parallel worker's) that takes the master's incumbent when it asks for it: the worker
// hands it the values of the interval variables (three words each, in the scheduler's order), then
// those of the decision variables, in the solver's order, and the objective value.
#pragma once

#include <cstdint>
#include <vector>

class ZovIncumbentReceiverI {
public:
  ZovIncumbentReceiverI() = default;
  ZovIncumbentReceiverI(const ZovIncumbentReceiverI&) = delete;
  ZovIncumbentReceiverI& operator=(const ZovIncumbentReceiverI&) = delete;
  virtual ~ZovIncumbentReceiverI();
  // Nothing here: the searches over decision variables only ignore the intervals.
  virtual void acceptIntervals(const std::vector<std::int64_t>& words);
  virtual void acceptIncumbent(const std::vector<std::int64_t>& values, const std::vector<double>& objective) = 0;
};
