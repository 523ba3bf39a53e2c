// A search (a parallel worker's) that takes the master's incumbent when it asks for it: the worker
// hands it the values of the decision variables, in the solver's order, and the objective value.
#pragma once

#include <cstdint>
#include <vector>

class ZovIncumbentReceiverI {
public:
  ZovIncumbentReceiverI() = default;
  ZovIncumbentReceiverI(const ZovIncumbentReceiverI&) = delete;
  ZovIncumbentReceiverI& operator=(const ZovIncumbentReceiverI&) = delete;
  virtual ~ZovIncumbentReceiverI();
  virtual void acceptIncumbent(const std::vector<std::int64_t>& values, const std::vector<double>& objective) = 0;
};
