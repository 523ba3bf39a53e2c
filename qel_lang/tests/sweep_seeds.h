// The seeds a random sweep draws: its own range, or the one that KIV_SWEEP_SEEDS names as
// "first:count", to run seeds past the sweep's own.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>

struct SweepSeeds {
  std::uint32_t first;
  std::uint32_t count;
};

// The range KIV_SWEEP_SEEDS names, if it names one.
inline std::optional<SweepSeeds> namedSweepSeeds() {
  const char* named = std::getenv("KIV_SWEEP_SEEDS");
  if (named == nullptr) return std::nullopt;
  char* end = nullptr;
  const unsigned long from = std::strtoul(named, &end, 10);
  if (end == named || *end != ':') return std::nullopt;
  return SweepSeeds{static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(std::strtoul(end + 1, nullptr, 10))};
}

inline SweepSeeds sweepSeeds(std::uint32_t first, std::uint32_t count) {
  return namedSweepSeeds().value_or(SweepSeeds{first, count});
}

// The number of blocks of perBlock seeds that hold the sweep's seeds, its own count of them or the
// count KIV_SWEEP_SEEDS names (block b then starts at the sweep's first seed + b * perBlock).
inline int sweepBlocks(std::uint32_t ownCount, std::uint32_t perBlock) {
  return static_cast<int>((sweepSeeds(0, ownCount).count + perBlock - 1) / perBlock);
}
