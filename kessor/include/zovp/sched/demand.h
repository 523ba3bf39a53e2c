// A resource demand of an interval as the interval constraints read and narrow it: its flag word,
// its interval and its height range. Resources extend it with the rest of their demand records.
#pragma once

#include <cstdint>

class ZovsIntervalVarI;
class ZovsSchedVarRangeI;

class ZovsDemandI {
public:
  enum Flags : std::uint64_t {
    Skipped = 0x2,
    AtEnd = 0x80,
    AtStart = 0x100,
    UntilEnd = 0x400,
    RangedHeight = 0x1000,
    Null = 0x8000
  };
  // A demand built with flags 0 is inactive: it is left alone by every narrowing.
  ZovsDemandI(ZovsIntervalVarI* interval, std::uint64_t flags, ZovsSchedVarRangeI* height)
      : flags_(flags), interval_(interval), height_(height) {}
  std::uint64_t getFlags() const { return flags_; }
  ZovsIntervalVarI* getInterval() const { return interval_; }
  ZovsSchedVarRangeI* getHeightRange() const { return height_; }
  std::int64_t getHeightMin() const;
  std::int64_t getHeightMax() const;
  bool isActive() const { return flags_ != 0; }
  bool isNull() const { return (flags_ & Null) != 0; }
  // Narrow the height with cause codes; an empty height makes the interval absent (or fails it).
  void setValueMax(std::int64_t v, std::int32_t kind, std::int32_t origin);
  void setValueRange(std::int64_t lo, std::int64_t hi, std::int32_t kind, std::int32_t origin);

private:
  std::uint64_t flags_;
  ZovsIntervalVarI* interval_;
  ZovsSchedVarRangeI* height_;
};
