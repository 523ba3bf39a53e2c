// Subset-sum reasoning of the packing constraints: the bit-set solver of reachable sums in a window
// (with weights scaled down when the window is wider than its table, the rounding errors kept so
// that every deduction stays valid), the test that no subset sums into a window, and the L2 lower
// bound on the number of bins.
#pragma once

#include <cstdint>

class ZovManagerI;

// Its tables live on the manager's heap.
class ZovKSRKnapsackSolver {
public:
  // A table of the given number of 64-bit words, for up to maxItems items.
  ZovKSRKnapsackSolver(ZovManagerI* manager, std::int64_t words, std::int64_t maxItems);

  // Reachable sums of subsets of the weights (non-negative) within [lo, hi]. False when none.
  bool run(const std::int64_t* weights, std::int64_t n, std::int64_t lo, std::int64_t hi);
  // After a successful run: whether some solution leaves item i out, or takes it.
  bool canLeaveOut(std::int64_t i) const { return (flags_[i] & 1) != 0; }
  bool canTake(std::int64_t i) const { return (flags_[i] & 2) != 0; }
  // Bounds on the true sums of the solutions (scaled back, rounding errors included).
  std::int64_t getLargestSum() const { return (largest_ << shift_) + errorDown_; }
  std::int64_t getSmallestSum() const { return (smallest_ << shift_) - errorUp_; }
  std::int64_t getShift() const { return shift_; }
  std::int64_t getWords() const { return words_; }

private:
  std::int64_t words_;
  std::int64_t maxItems_;
  std::int64_t used_;
  // Forward sets F_1..F_n, words_ words each; the backward set and the target mask.
  std::uint64_t* forward_;
  std::uint64_t* backward_;
  std::uint64_t* mask_;
  std::uint64_t* scratch_;
  std::int64_t* scaled_;
  std::int64_t* flags_;
  std::int64_t shift_;
  std::int64_t errorUp_;
  std::int64_t errorDown_;
  std::int64_t largest_;
  std::int64_t smallest_;
};

// True when no subset of the weights (sorted heaviest first, totalling at least alpha) sums into
// [alpha, beta]; then below is a reachable sum under alpha and above one over beta.
bool ZovKSRNoSum(const std::int64_t* weights, std::int64_t n, std::int64_t alpha, std::int64_t beta,
                 std::int64_t& below, std::int64_t& above);

// The L2 lower bound on the number of bins of capacity c for the items (sorted heaviest first), and
// the smallest content every bin has when that many bins are used (the residual).
std::int64_t ZovKSRLowerBoundL2(const std::int64_t* items, std::int64_t n, std::int64_t c, std::int64_t& residual);
