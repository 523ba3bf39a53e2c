// Arrays of (address, value) pairs kept in address order (std::less orders any pointers), looked up
// by a binary search: a third of a hash map's memory where the pairs are built once and read often.
#pragma once

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// Sorts the pairs by address and keeps the first pair of each address in the order given.
template <class P, class V>
void ZovSortByAddress(std::vector<std::pair<P, V>>& pairs) {
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
  pairs.erase(std::unique(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              pairs.end());
}

// The value of an address in pairs sorted by address; null when the address is not there.
template <class Pairs, class Q>
auto* ZovFindByAddress(Pairs& pairs, Q key) {
  const auto at =
      std::lower_bound(pairs.begin(), pairs.end(), key, [](const auto& e, Q k) { return std::less<>()(e.first, k); });
  return at != pairs.end() && at->first == key ? &at->second : nullptr;
}
