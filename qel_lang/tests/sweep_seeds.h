// The seeds a random sweep draws: its own range, or the one that KIV_SWEEP_SEEDS names as
// "first:count", to run seeds past the sweep's own.
#pragma once

#include <algorithm>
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

// A sweep that runs its seeds in blocks (one test each, so that they spread over the shards): its
// own `ownBlocks` blocks, or as many blocks of `perBlock` as the named range needs.
inline int sweepBlockCount(int ownBlocks, std::uint32_t perBlock) {
  const std::optional<SweepSeeds> named = namedSweepSeeds();
  if (!named) return ownBlocks;
  return static_cast<int>((named->count + perBlock - 1) / perBlock);
}

// The seeds [begin, end) of block `block`: its own, `perBlock` from `ownBegin`; or the block's part
// of the named range.
struct SweepBlock {
  std::uint32_t begin;
  std::uint32_t end;
};
inline SweepBlock sweepBlock(int block, std::uint32_t ownBegin, std::uint32_t perBlock) {
  const std::optional<SweepSeeds> named = namedSweepSeeds();
  if (!named) return SweepBlock{ownBegin, ownBegin + perBlock};
  const std::uint32_t begin = named->first + static_cast<std::uint32_t>(block) * perBlock;
  return SweepBlock{begin, std::min(begin + perBlock, named->first + named->count)};
}
