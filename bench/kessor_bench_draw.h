// The draw the scheduling benchmarks generate their instances with: a linear congruential
// generator whose call gives a number in [0, m).
#pragma once

#include <cstdint>

struct KivBenchDraw {
  std::uint64_t x;
  std::int64_t operator()(std::int64_t m) {
    x = (1103515245ULL * x + 12345ULL) % 2147483648ULL;
    return static_cast<std::int64_t>((x >> 16) % static_cast<std::uint64_t>(m));
  }
};
