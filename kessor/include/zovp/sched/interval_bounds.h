// The bounds of a set of intervals summarised in one pass: for each of eight bounds the extreme value,
// the runner-up and the holder through which the extreme came, so that the extreme over all members
// but one is read in constant time.
#pragma once

#include <cstdint>

class ZovsIntervalVarI;

class ZovsIntervalBoundsI {
public:
  struct Group {
    std::int64_t best;
    std::int64_t second;
    void* holder;
  };
  enum Index : int { StartMin = 0, StartMax, EndMin, EndMax, SizeMin, SizeMax, LengthMin, LengthMax, Count };
  ZovsIntervalBoundsI() { reset(); }
  virtual ~ZovsIntervalBoundsI();
  void reset();
  void add(const ZovsIntervalVarI* interval, void* holder);
  // Moves the end-minimum (start-maximum) group to a bound derived for the whole set.
  void raiseEndMin(std::int64_t v);
  void lowerStartMax(std::int64_t v);
  const Group& get(Index i) const { return groups_[i]; }
  // The extreme of a bound over every member but the one given.
  std::int64_t without(Index i, const void* member) const {
    return groups_[i].holder == member ? groups_[i].second : groups_[i].best;
  }

private:
  Group groups_[Count];
};
