// A model with two counts compared beside constraints that cut values from their variables in the
// same propagation, and an objective over the counted variables: its text and its enumeration.
#pragma once

#include <algorithm>
#include <cstdint>

// The optimum 29 of enumeration (x = 6, _, -4, -3).
inline const char* const CountTermsModel = R"(using CP;
int xLo[1..4] = [-6,2,-6,-3]; int xHi[1..4] = [6,6,6,5];
dvar int x[i in 1..4] in xLo[i]..xHi[i];
maximize 5*x[1] - 2*x[3] + 3*x[4];
subject to {
  count(all(i in {1,3}) x[i], -3) != count(x, -3);
  (!(x[3] in {-4,0,3})) => (((x[2] + -3) != x[4]) => (x[3] in {0,3}));
}
)";

// Whether x[1..4] (x[0] to x[3] here) satisfies the constraints.
template <class Values>
bool countTermsHolds(const Values& x) {
  const int counted = (x[0] == -3) + (x[2] == -3);
  const int all = counted + (x[1] == -3) + (x[3] == -3);
  const bool in1 = x[2] == -4 || x[2] == 0 || x[2] == 3;
  const bool in2 = x[2] == 0 || x[2] == 3;
  return counted != all && (in1 || x[1] - 3 == x[3] || in2);
}

template <class Values>
std::int64_t countTermsValue(const Values& x) {
  return 5 * x[0] - 2 * x[2] + 3 * x[3];
}

// The largest objective value over every assignment of the domains.
inline std::int64_t countTermsOptimum() {
  std::int64_t best = -1000;
  std::int64_t x[4];
  for (x[0] = -6; x[0] <= 6; ++x[0])
    for (x[1] = 2; x[1] <= 6; ++x[1])
      for (x[2] = -6; x[2] <= 6; ++x[2])
        for (x[3] = -3; x[3] <= 5; ++x[3])
          if (countTermsHolds(x)) best = std::max(best, countTermsValue(x));
  return best;
}
