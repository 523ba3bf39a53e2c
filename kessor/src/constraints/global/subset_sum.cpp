/*
 * Answers questions about sums of chosen items. The solver's run() uses bitsets in which bit s
 * stands for sum s: a forward pass collects the reachable sums item by item, then a backward pass
 * from those inside the window finds which items can be in or out. Separately, a quick test proves
 * that no sum falls in a window, and a bound gives the least number of bins a packing needs.
 */
#include "zovp/constraints/global/subset_sum.h"

#include <algorithm>
#include <climits>

#include "zovp/kernel/manager.h"

namespace {

using Word = std::uint64_t;

// out = in shifted up by s bits, limited to n words.
void shiftUp(const Word* in, Word* out, std::int64_t n, std::int64_t s) {
  // For s = 70, words is 1 and bits is 6, so out[2] joins in[1] << 6 and in[0] >> 58. With bits at
  // 0 the second part must be skipped, since shifting a 64-bit word by 64 is undefined.
  std::int64_t words = s >> 6, bits = s & 63;
  for (std::int64_t i = n - 1; i >= 0; --i) {
    std::int64_t src = i - words;
    Word v = 0;
    if (src >= 0) {
      v = in[src] << bits;
      if (bits && src >= 1) v |= in[src - 1] >> (64 - bits);
    }
    out[i] = v;
  }
}

// out = in shifted down by s bits.
void shiftDown(const Word* in, Word* out, std::int64_t n, std::int64_t s) {
  std::int64_t words = s >> 6, bits = s & 63;
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t src = i + words;
    Word v = 0;
    if (src < n) {
      v = in[src] >> bits;
      if (bits && src + 1 < n) v |= in[src + 1] << (64 - bits);
    }
    out[i] = v;
  }
}

bool intersects(const Word* a, const Word* b, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i)
    if (a[i] & b[i]) return true;
  return false;
}

template <class T>
T* subsetSumAllocate(ZovManagerI* m, std::int64_t n) {
  return static_cast<T*>(m->alloc(static_cast<std::uint64_t>(std::max<std::int64_t>(n, 1)) * sizeof(T)));
}

}  // namespace

ZovKSRKnapsackSolver::ZovKSRKnapsackSolver(ZovManagerI* manager, std::int64_t words, std::int64_t maxItems)
    : words_(words),
      maxItems_(maxItems),
      used_(0),
      forward_(subsetSumAllocate<Word>(manager, words * maxItems)),
      backward_(subsetSumAllocate<Word>(manager, words)),
      mask_(subsetSumAllocate<Word>(manager, words)),
      scratch_(subsetSumAllocate<Word>(manager, words)),
      scaled_(subsetSumAllocate<std::int64_t>(manager, maxItems)),
      flags_(subsetSumAllocate<std::int64_t>(manager, maxItems)),
      shift_(0),
      errorUp_(0),
      errorDown_(0),
      largest_(0),
      smallest_(0) {}

// Tells whether a subset sums into [lo, hi]; flags_[i] gets 1 if a solution can omit item i, plus
// 2 if one can use it. Weights 3 and 5 with window 5 to 8 give flags 3 and 2: the 5 is needed, the
// 3 is optional. After scaling, false still rules out every subset, but true may be due to
// rounding, and largest_ and smallest_ are in scaled units.
bool ZovKSRKnapsackSolver::run(const std::int64_t* weights, std::int64_t n, std::int64_t lo, std::int64_t hi) {
  shift_ = errorUp_ = errorDown_ = 0;
  if (lo < 0) lo = 0;
  if (hi < lo || n > maxItems_) return false;
  std::int64_t e = hi;
  for (std::int64_t i = 0; i < n; ++i) e = std::max(e, weights[i]);
  std::int64_t capacityBits = 64 * words_;
  if (e < capacityBits) {
    for (std::int64_t i = 0; i < n; ++i) scaled_[i] = weights[i];
  } else {
    // Rounding up can add half a unit per item to hi; this margin keeps the scaled hi below
    // capacityBits.
    std::int64_t limit = capacityBits - (n + 1) / 2 - 1;
    while ((e >> shift_) > limit) ++shift_;
    // shift_ is at least 1 here, as e exceeds limit. With shift_ 2, weight 7 becomes 2 units
    // (errorUp_ grows by 1) and weight 5 becomes 1 unit (errorDown_ grows by 1).
    std::int64_t half = std::int64_t{1} << (shift_ - 1);
    for (std::int64_t i = 0; i < n; ++i) {
      std::int64_t w = weights[i];
      std::int64_t r = (w >> shift_) + (((w & ((half << 1) - 1)) >= half) ? 1 : 0);
      std::int64_t back = r << shift_;
      if (back >= w)
        errorUp_ += back - w;
      else
        errorDown_ += w - back;
      scaled_[i] = r;
    }
    std::int64_t unit = std::int64_t{1} << shift_;
    // The window widens by the summed rounding errors, so a subset that hit it before scaling
    // still does.
    hi = (hi + errorUp_) >> shift_;
    std::int64_t low = lo - errorDown_;
    lo = low <= 0 ? 0 : (low + unit - 1) / unit;
  }
  if (hi < lo || n == 0) {
    if (hi < lo) return false;
  }
  used_ = std::min(words_, hi / 64 + 1);
  std::int64_t topBit = std::min(hi, 64 * used_ - 1);
  std::fill(mask_, mask_ + used_, 0);
  for (std::int64_t b = lo; b <= topBit; ++b) mask_[b >> 6] |= Word{1} << (b & 63);

  // Forward sets of reachable sums.
  Word* prev = nullptr;
  for (std::int64_t i = 0; i < n; ++i) {
    Word* f = forward_ + i * words_;
    if (!prev) {
      std::fill(f, f + used_, 0);
      f[0] = 1;
    } else {
      std::copy(prev, prev + used_, f);
    }
    shiftUp(f, scratch_, used_, scaled_[i]);
    for (std::int64_t w = 0; w < used_; ++w) f[w] |= scratch_[w];
    prev = f;
  }
  if (n == 0) {
    if (!(mask_[0] & 1)) return false;
    largest_ = smallest_ = 0;
    return true;
  }
  // Solutions: reachable sums inside the window.
  const Word* last = forward_ + (n - 1) * words_;
  bool any = false;
  for (std::int64_t w = 0; w < used_; ++w) {
    backward_[w] = last[w] & mask_[w];
    if (backward_[w]) any = true;
  }
  if (!any) return false;
  largest_ = smallest_ = -1;
  for (std::int64_t w = used_ - 1; w >= 0 && largest_ < 0; --w)
    if (backward_[w]) largest_ = w * 64 + 63 - __builtin_clzll(backward_[w]);
  for (std::int64_t w = 0; w < used_ && smallest_ < 0; ++w)
    if (backward_[w]) smallest_ = w * 64 + __builtin_ctzll(backward_[w]);
  // Backwards: B holds the partial sums that the remaining items can complete into the window.
  for (std::int64_t i = n - 1; i >= 1; --i) {
    // Item i can be left out if some sum of the earlier items is in B, and used if such a sum plus
    // its weight is.
    const Word* f = forward_ + (i - 1) * words_;
    std::int64_t flag = 0;
    if (intersects(f, backward_, used_)) flag |= 1;
    shiftUp(f, scratch_, used_, scaled_[i]);
    if (intersects(scratch_, backward_, used_)) flag |= 2;
    flags_[i] = flag;
    shiftDown(backward_, scratch_, used_, scaled_[i]);
    for (std::int64_t w = 0; w < used_; ++w) backward_[w] |= scratch_[w];
  }
  // Before item 0 the only sum is 0, so two single bits decide its flag.
  std::int64_t flag = 0;
  if (backward_[0] & 1) flag |= 1;
  if (scaled_[0] < 64 * used_ && ((backward_[scaled_[0] >> 6] >> (scaled_[0] & 63)) & 1)) flag |= 2;
  flags_[0] = flag;
  return true;
}

// Needs x sorted from largest to smallest; false means only that nothing was proved. sumA holds
// the k largest items, sumC the kk smallest, sumB the k + 1 smallest outside sumC. A subset with
// at most k items outside sumC stays within sumA + sumC < alpha; one with more reaches at least
// sumB > beta. Items 6, 6, 2 with window 9 to 11 give below 8 and above 12.
bool ZovKSRNoSum(const std::int64_t* x, std::int64_t n, std::int64_t alpha, std::int64_t beta, std::int64_t& below,
                 std::int64_t& above) {
  if (alpha <= 0 || n == 0) return false;
  std::int64_t total = 0;
  for (std::int64_t i = 0; i < n; ++i) total += x[i];
  if (beta >= total) return false;
  // x[0] heaviest; the k largest items and the kk smallest ones.
  std::int64_t sumA = 0, sumB = 0, sumC = 0, k = 0, kk = 0;
  while (kk < n && sumC + x[n - 1 - kk] < alpha) {
    sumC += x[n - 1 - kk];
    ++kk;
  }
  if (kk >= n) return false;
  sumB = x[n - 1 - kk];
  while (sumA < alpha && sumB <= beta) {
    if (k >= n) return false;
    sumA += x[k];
    ++k;
    if (sumA < alpha) {
      --kk;
      if (kk < 0) return false;
      sumB += x[n - 1 - kk];
      sumC -= x[n - 1 - kk];
      while (sumA + sumC >= alpha) {
        --kk;
        if (kk < 0 || n - 1 - kk - k - 1 < 0) return false;
        sumC -= x[n - 1 - kk];
        sumB += x[n - 1 - kk] - x[n - 1 - kk - k - 1];
      }
    }
  }
  if (sumA >= alpha) return false;
  below = sumA + sumC;
  above = sumB;
  return true;
}

// Needs items sorted from largest to smallest. No two big items share a bin, so big bins are
// certain; small items of size K or more that overflow the room beside the N2 items need extra
// ones. For c = 10 and items 7, 6, 4, 4, 3 the result is 3, with residual 4.
std::int64_t ZovKSRLowerBoundL2(const std::int64_t* items, std::int64_t n, std::int64_t c, std::int64_t& residual) {
  residual = 0;
  if (n == 0 || items[0] == 0) return 0;
  if (c <= 0) return LLONG_MAX;
  // Items above half a bin (2w > c) come first.
  std::int64_t big = 0;
  while (big < n && 2 * static_cast<__int128>(items[big]) > c) ++big;
  if (big == n) {
    residual = items[n - 1];
    return n;
  }
  if (big == 0) {
    __int128 total = 0;
    for (std::int64_t i = 0; i < n; ++i) total += items[i];
    auto bound = static_cast<std::int64_t>((total + c - 1) / c);
    residual = static_cast<std::int64_t>(total - static_cast<__int128>(c) * (bound - 1));
    return bound;
  }
  std::int64_t best = -1;
  std::int64_t q = big;  // N1 = items[0, q): above c - K
  __int128 sumN2 = 0;    // items[q, big)
  __int128 sumN3 = 0;
  auto evaluate = [&](__int128 d) {
    std::int64_t extra = d > 0 ? static_cast<std::int64_t>((d + c - 1) / c) : 0;
    std::int64_t value = big + extra;
    std::int64_t o = q > 0 ? items[q - 1] : c;
    std::int64_t t;
    if (d >= 0) {
      t = static_cast<std::int64_t>(d % c);
      if (t == 0) t = c;
    } else if (big > q) {
      t = std::max<std::int64_t>(items[big - 1], static_cast<std::int64_t>(d + c));
    } else {
      t = c;
    }
    std::int64_t m = std::min(o, t);
    if (value > best) {
      best = value;
      residual = m;
    } else if (value == best) {
      residual = std::max(residual, m);
    }
  };
  for (std::int64_t j = big; j < n; ++j) {
    std::int64_t kValue = items[j];
    sumN3 += kValue;
    // K does not grow with j, so c - K never falls and big items move only from N1 to N2.
    while (q > 0 && items[q - 1] <= c - kValue) {
      --q;
      sumN2 += items[q];
    }
    if (q == 0) {
      // With every big item in N2, a smaller K can only raise d, so adding all remaining items at
      // once gives the best value.
      for (std::int64_t r = j + 1; r < n; ++r) sumN3 += items[r];
      evaluate(sumN3 - (static_cast<__int128>(big) * c - sumN2));
      break;
    }
    evaluate(sumN3 - (static_cast<__int128>(big - q) * c - sumN2));
  }
  return best;
}
