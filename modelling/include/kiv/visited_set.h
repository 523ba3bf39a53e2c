// The extractables a walk or a pass over a list has met. Those of one environment are marked by
// identity in a bit table (an identity belongs to one live extractable of its environment), which
// costs one bit per identity and no allocation per object; any other (another environment's, or one
// without an identity) goes to a hash set.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "kiv/extractable.h"

class KivVisitedSet {
public:
  explicit KivVisitedSet(KivEnvI* env) : env_(env) {}

  // True when `e` had not been met before.
  bool insert(KivExtractableI* e) {
    KivInt id = e->getId();
    if (id < 0 || e->getEnv() != env_) return others_.insert(e).second;
    auto word = static_cast<std::size_t>(id) / 64;
    std::uint64_t bit = std::uint64_t{1} << (static_cast<std::size_t>(id) % 64);
    if (word >= bits_.size()) bits_.resize(std::max(word + 1, 2 * bits_.size()), 0);
    if ((bits_[word] & bit) != 0) return false;
    bits_[word] |= bit;
    return true;
  }

private:
  KivEnvI* env_;
  std::vector<std::uint64_t> bits_;
  std::unordered_set<KivExtractableI*> others_;
};
