/*
 * Holds a set of integers between min_ and max_ as one bit per value, packed in 64-bit words
 * counted from min_, beside a member count. Removals write both through the manager, so the two
 * stay in step, and the scans up and down skip empty words whole.
 */
#include "zovp/kernel/rev_bit_set.h"

#include "zovp/kernel/manager.h"

ZovRevBitSet::ZovRevBitSet(ZovManagerI* manager, std::int64_t min, std::int64_t max, bool full)
    : manager_(manager), min_(min), max_(max), wordCount_(max < min ? 0 : (max - min) / 64 + 1), words_(nullptr) {
  const std::int64_t count = max < min ? 0 : max - min + 1;
  size_ = ZovRevCell::make(manager, full ? count : 0);
  if (wordCount_ == 0) return;
  words_ = static_cast<ZovRevCell*>(manager->alloc(sizeof(ZovRevCell) * static_cast<std::uint64_t>(wordCount_)));
  for (std::int64_t k = 0; k < wordCount_; ++k) {
    std::uint64_t bits = full ? ~std::uint64_t{0} : 0;
    // The last word holds only the values up to max.
    const std::int64_t used = count - 64 * k;
    // Bits past max_ must stay clear, since nextMember would return them. For 0 to 69, count is
    // 70, so the second word has 6 used bits and gets 63. A shift by 64 would be undefined.
    if (full && used < 64) bits = (std::uint64_t{1} << used) - 1;
    words_[k] = ZovRevCell{bits, manager->getStamp()};
  }
}

bool ZovRevBitSet::contains(std::int64_t v) const {
  if (v < min_ || v > max_) return false;
  const std::int64_t offset = v - min_;
  return (words_[offset / 64].value >> (offset % 64)) & 1;
}

bool ZovRevBitSet::remove(std::int64_t v) {
  if (!contains(v)) return false;
  const std::int64_t offset = v - min_;
  ZovRevCell& word = words_[offset / 64];
  word.setValue(manager_, static_cast<std::int64_t>(word.value & ~(std::uint64_t{1} << (offset % 64))));
  size_.setValue(manager_, size_.getValue() - 1);
  return true;
}

std::int64_t ZovRevBitSet::nextMember(std::int64_t v) const {
  if (v < min_) v = min_;
  if (v > max_) return max_ + 1;
  std::int64_t offset = v - min_;
  std::int64_t k = offset / 64;
  // Clears the bits below v: offset 70 starts in word 1 at bit 6.
  std::uint64_t bits = words_[k].value & (~std::uint64_t{0} << (offset % 64));
  while (bits == 0) {
    if (++k == wordCount_) return max_ + 1;
    bits = words_[k].value;
  }
  return min_ + 64 * k + __builtin_ctzll(bits);
}

std::int64_t ZovRevBitSet::previousMember(std::int64_t v) const {
  if (v > max_) v = max_;
  if (v < min_) return min_ - 1;
  std::int64_t offset = v - min_;
  std::int64_t k = offset / 64;
  const int shift = 63 - static_cast<int>(offset % 64);
  // Clears the bits above v: offset 5 gives shift 58, which leaves bits 0 to 5.
  std::uint64_t bits = words_[k].value & (~std::uint64_t{0} >> shift);
  while (bits == 0) {
    if (--k < 0) return min_ - 1;
    bits = words_[k].value;
  }
  return min_ + 64 * k + 63 - __builtin_clzll(bits);
}
