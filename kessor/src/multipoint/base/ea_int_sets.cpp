/*
 * Stores sets of integers either as flat bitsets or as ZovBits::SetI trees, and offers both behind
 * one handle. The makers choose by the spread between the smallest and largest value: up to the
 * solver's threshold a flat set, above it a tree. Internally both kinds work on positions counted
 * from 0, and the public calls translate between values and positions. A flat set covers either an
 * unbroken range, shifted by an offset, or a sorted table of values with an index. Its bits must
 * be set up by fill() before a member can be stored.
 */
#include "zovp/multipoint/base/ea_int_sets.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/word_stack.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {

constexpr std::int64_t defaultThreshold = 300000;

// Compares instead of subtracting, because the difference of two 64-bit values can overflow.
int compareInts(const void* a, const void* b) {
  std::int64_t x = *static_cast<const std::int64_t*>(a), y = *static_cast<const std::int64_t*>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// The rule of the uniform member draws: rejection over [lo, hi] when the set fills at least 1/count
// of it, else the k-th member from the smallest.
template <class Contains, class After>
std::int64_t drawMember(std::int64_t count, std::int64_t lo, std::int64_t hi, KivRandomBaseI* generator,
                        Contains contains, After after) {
  // The width is computed in doubles, as hi - lo may not fit in 64 bits.
  const double d = static_cast<double>(hi) - static_cast<double>(lo) + 1.0;
  // Rejection needs d/count tries on average, which this test keeps at count or below. 100 members
  // in a width of 10000 pass, since 100 * 100 reaches 10000; 99 members do not and are walked
  // instead.
  if (static_cast<double>(count) * static_cast<double>(count) >= d) {
    for (;;) {
      std::int64_t v = lo + static_cast<std::int64_t>(std::floor(generator->nextDouble() * d));
      if (contains(v)) return v;
    }
  }
  return after(lo, generator->getInt(count));
}

}  // namespace

// ---- flat set ---------------------------------------------------------------------------------

ZovEAIntSet::ZovEAIntSet(ZovManagerI* manager, std::int64_t size, std::int64_t offset)
    : manager_(manager),
      size_(size < 0 ? 0 : size),
      bits_(nullptr),
      count_(0),
      values_(nullptr),
      index_(nullptr),
      offset_(offset) {}

// Allocates the bits for size_ positions, all clear or all set. A full fill needs a size_ of at
// least 1, because it writes the last word.
void ZovEAIntSet::fill(bool full) {
  const std::int64_t words = (size_ + 63) / 64;
  bits_ = static_cast<std::uint64_t*>(ZovManagerAlloc(static_cast<std::uint64_t>(words) * 8, manager_));
  std::memset(bits_, 0, static_cast<std::size_t>(words) * 8);
  if (!full) return;
  for (std::int64_t w = 0; w + 1 < words; ++w) bits_[w] = ~std::uint64_t{0};
  // For a size_ of 130 there are 3 words and the last one holds 130 - 128 = 2 bits, mask 3. A full
  // last word is a separate case because a shift by 64 is undefined. Bits past size_ must stay 0,
  // or the position scans would return positions outside the set.
  const std::int64_t lastBits = size_ - 64 * (words - 1);
  bits_[words - 1] = lastBits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << lastBits) - 1;
  count_ = size_;
}

// Builds the universe from a list that may be unsorted and hold duplicates, but must have at least
// one value. full decides whether the listed values start as members or the set starts empty. With
// exact, values outside the list can never be added later; without it, gaps inside a range can be.
void ZovEAIntSet::initFromValues(const std::int64_t* values, std::int64_t count, bool full, bool exact) {
  std::int64_t* scratch = manager_->getPooledArray(count);
  std::memcpy(scratch, values, static_cast<std::size_t>(count) * sizeof(std::int64_t));
  ZovSortArray(scratch, count, sizeof(std::int64_t), &compareInts);
  std::int64_t k = 0;
  // Squeezes out duplicates in the sorted copy: 5, 3, 5 becomes 3, 5 with k = 2.
  for (std::int64_t i = 0; i < count; ++i)
    if (k == 0 || scratch[i] != scratch[k - 1]) scratch[k++] = scratch[i];
  const std::int64_t m = scratch[0], M = scratch[k - 1];
  const double span = static_cast<double>(M) - static_cast<double>(m);
  // A table is used when the values are sparse. For 0, 10, 1000 the span 1000 exceeds 100 * 3, so
  // three positions are kept; for 0, 10, 100 the set covers the whole range of 101 positions.
  if ((exact && span + 1.0 != static_cast<double>(k)) || span > 100.0 * static_cast<double>(k)) {
    values_ = static_cast<std::int64_t*>(ZovManagerAlloc(static_cast<std::uint64_t>(k) * 8, manager_));
    std::memcpy(values_, scratch, static_cast<std::size_t>(k) * sizeof(std::int64_t));
    index_ = manager_->make<ZovIntHashTable>(manager_, k, values_);
    size_ = k;
    offset_ = 0;
    fill(full);
  } else {
    offset_ = m;
    size_ = M - m + 1;
    fill(full);
    // The full range was set above, so the gaps between listed values are taken out again. For 3,
    // 5, 6 the value 4 is removed, and remove() brings count_ from 4 to 3.
    if (full)
      for (std::int64_t i = 0; i + 1 < k; ++i)
        for (std::int64_t v = scratch[i] + 1; v < scratch[i + 1]; ++v) remove(v);
  }
  manager_->releasePooledArray(scratch);
}

std::int64_t ZovEAIntSet::positionOf(std::int64_t value) const {
  if (index_) return index_->find(value);
  // Unsigned arithmetic lets one comparison catch both sides: with offset 10, the value 9 wraps to
  // a huge number and fails the test just as a value beyond the end does.
  std::uint64_t p = static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(offset_);
  return p < static_cast<std::uint64_t>(size_) ? static_cast<std::int64_t>(p) : -1;
}

// Returns true when the set changed; a value outside the universe or already present gives false.
bool ZovEAIntSet::add(std::int64_t value) {
  std::int64_t p = positionOf(value);
  if (p < 0 || isMember(p)) return false;
  // Position 70 is bit 6 of word 1.
  bits_[p >> 6] |= std::uint64_t{1} << (p & 63);
  ++count_;
  return true;
}

bool ZovEAIntSet::remove(std::int64_t value) {
  std::int64_t p = positionOf(value);
  if (p < 0 || !isMember(p)) return false;
  bits_[p >> 6] &= ~(std::uint64_t{1} << (p & 63));
  --count_;
  return true;
}

bool ZovEAIntSet::contains(std::int64_t value) const {
  std::int64_t p = positionOf(value);
  return p >= 0 && isMember(p);
}

// Position of the next member after p, or p itself if there is none, which is how callers
// recognise the end.
std::int64_t ZovEAIntSet::nextPosition(std::int64_t p) const {
  std::int64_t q = p + 1;
  if (q >= size_ || q < 0) return p;
  std::int64_t w = q >> 6;
  // The shift puts position q at bit 0, so the trailing zeros are the distance to the next member.
  // With p = 4 and the next member at 9, four zeros follow from q = 5.
  std::uint64_t word = bits_[w] >> (q & 63);
  if (word) return q + std::countr_zero(word);
  const std::int64_t words = (size_ + 63) / 64;
  for (++w; w < words; ++w)
    if (bits_[w]) return 64 * w + std::countr_zero(bits_[w]);
  return p;
}

// Mirror of nextPosition(): p comes back when no member lies before it.
std::int64_t ZovEAIntSet::previousPosition(std::int64_t p) const {
  std::int64_t q = p - 1;
  if (q < 0 || q >= size_) return p;
  std::int64_t w = q >> 6;
  // Moves position q to the top bit and pushes the higher positions out, so the leading zeros
  // count downwards from q.
  std::uint64_t word = bits_[w] << (63 - (q & 63));
  if (word) return q - std::countl_zero(word);
  for (--w; w >= 0; --w)
    if (bits_[w]) return 64 * w + 63 - std::countl_zero(bits_[w]);
  return p;
}

std::int64_t ZovEAIntSet::firstPosition() const {
  if (count_ == 0) return -1;
  // Position 0 is tested by itself because nextPosition() starts looking at p + 1.
  return isMember(0) ? 0 : nextPosition(0);
}

std::int64_t ZovEAIntSet::getMin() const {
  if (count_ == 0) ZovRaiseEmptySetError(manager_, "getMin");
  return valueAt(firstPosition());
}

std::int64_t ZovEAIntSet::getMax() const {
  if (count_ == 0) ZovRaiseEmptySetError(manager_, "getMax");
  std::int64_t last = size_ - 1;
  return valueAt(isMember(last) ? last : previousPosition(last));
}

// Goes k members up from value. Steps beyond the last member leave the position where it is.
std::int64_t ZovEAIntSet::memberAfter(std::int64_t value, std::int64_t k) const {
  std::int64_t p = positionOf(value);
  // A value missing from the table starts at the next larger entry: among 10, 20, 30 the value 15
  // starts at position 1.
  if (p < 0 && values_) p = std::lower_bound(values_, values_ + size_, value) - values_;
  for (std::int64_t i = 0; i < k; ++i) p = nextPosition(p);
  return valueAt(p);
}

// An empty set raises its error in getMin() or getMax() before anything is drawn.
std::int64_t ZovEAIntSet::randomMember(KivRandomBaseI* generator) const {
  return drawMember(
      count_, getMin(), getMax(), generator, [this](std::int64_t v) { return contains(v); },
      [this](std::int64_t lo, std::int64_t k) { return memberAfter(lo, k); });
}

// ---- either kind ------------------------------------------------------------------------------

bool ZovEAAnyIntSet::add(std::int64_t value) const {
  // The tree works on indices, so the value is translated first; the flat set does this itself.
  if (ZovBits::SetI* tree = getTree()) return tree->add(tree->indexOf(value));
  return getFlat()->add(value);
}

bool ZovEAAnyIntSet::remove(std::int64_t value) const {
  if (ZovBits::SetI* tree = getTree()) return tree->remove(tree->indexOf(value));
  return getFlat()->remove(value);
}

bool ZovEAAnyIntSet::contains(std::int64_t value) const {
  if (ZovBits::SetI* tree = getTree()) return tree->contains(tree->indexOf(value));
  return getFlat()->contains(value);
}

std::int64_t ZovEAAnyIntSet::getCount() const {
  if (ZovBits::SetI* tree = getTree()) return tree->getSize();
  return getFlat()->getCount();
}

std::int64_t ZovEAAnyIntSet::getMin() const {
  if (ZovBits::SetI* tree = getTree()) return tree->getUniverseMin() + tree->getMinIndex();
  return getFlat()->getMin();
}

std::int64_t ZovEAAnyIntSet::memberAfter(std::int64_t value, std::int64_t k) const {
  if (ZovBits::SetI* tree = getTree()) {
    // findFrom() moves a start value that is not a member on to the next one, so k = 0 then gives
    // that member.
    std::int64_t p = tree->findFrom(tree->indexOf(value));
    for (std::int64_t i = 0; i < k; ++i) p = tree->findFrom(p + 1);
    return tree->getUniverseMin() + p;
  }
  return getFlat()->memberAfter(value, k);
}

std::int64_t ZovEAAnyIntSet::randomMember(KivRandomBaseI* generator) const {
  ZovBits::SetI* tree = getTree();
  if (!tree) return getFlat()->randomMember(generator);
  const std::int64_t base = tree->getUniverseMin();
  return drawMember(
      tree->getSize(), base + tree->findFrom(0), base + tree->getMaxIndex(), generator,
      [tree](std::int64_t v) { return tree->contains(tree->indexOf(v)); },
      [this](std::int64_t lo, std::int64_t k) { return memberAfter(lo, k); });
}

// Raises an error on an empty set, so the count has to be checked before a loop that may meet one.
void ZovEAAnyIntSet::Iterator::begin() {
  if (ZovBits::SetI* tree = set_.getTree()) {
    if (tree->getSize() == 0) ZovRaiseEmptySetError(tree->getManager(), "ZovBits::SetI::getMinIndex()");
    position_ = tree->findFrom(0);
    ok_ = true;
    return;
  }
  ZovEAIntSet* flat = set_.getFlat();
  if (flat->getCount() == 0) ZovRaiseEmptySetError(flat->getManager(), "getMin");
  position_ = flat->firstPosition();
  ok_ = true;
}

void ZovEAAnyIntSet::Iterator::next() {
  if (ZovBits::SetI* tree = set_.getTree()) {
    // The bound is tested first so that the tree is not searched from an index outside its
    // universe.
    std::int64_t p = position_ + 1 < tree->getUniverseSize() ? tree->findFrom(position_ + 1) : -1;
    ok_ = p >= 0;
    if (ok_) position_ = p;
    return;
  }
  std::int64_t p = set_.getFlat()->nextPosition(position_);
  // nextPosition() returns its argument at the end, so an unchanged position means there are no
  // more members.
  ok_ = p != position_;
  position_ = p;
}

std::int64_t ZovEAAnyIntSet::Iterator::operator*() const {
  if (ZovBits::SetI* tree = set_.getTree()) return tree->getUniverseMin() + position_;
  return set_.getFlat()->valueAt(position_);
}

// ---- makers -----------------------------------------------------------------------------------

std::int64_t ZovEAIntSetThreshold(ZovManagerI* manager) {
  // Without a solver there is no parameter to read, and the default applies as well.
  KivCPI* solver = manager->getSolver();
  // The parameter table keeps 0 for "not set": the default threshold then applies.
  const double value = solver ? ZovParameterValue(solver, ZovParamMultiPointIntSetCompressionThreshold) : 0.0;
  return value > 0 ? static_cast<std::int64_t>(value) : defaultThreshold;
}

// Picks the tree when the range holds more values than the threshold. With 300000, the range 1 to
// 300000 stays flat and 1 to 300001 becomes a tree. The test runs in doubles, so extreme bounds do
// not overflow it.
ZovEAAnyIntSet makeRange(ZovManagerI* manager, std::int64_t a, std::int64_t b, bool full) {
  const std::int64_t t = ZovEAIntSetThreshold(manager);
  if (b >= a && static_cast<double>(t) - 1.0 < static_cast<double>(b) - static_cast<double>(a))
    return ZovEAAnyIntSet(manager->make<ZovBits::SetI>(manager, manager->getBitStore(), a, b, full));
  auto* flat = manager->make<ZovEAIntSet>(manager, b < a ? 0 : b - a + 1, a);
  // An empty range gets no bits at all; lookups still work, since positionOf() finds no position
  // in it.
  if (flat->getSize() != 0) flat->fill(full);
  return ZovEAAnyIntSet(flat);
}

ZovEAAnyIntSet makeFromValues(ZovManagerI* manager, std::int64_t count, const std::int64_t* values, bool full) {
  if (count > 0) {
    const auto [lo, hi] = std::minmax_element(values, values + count);
    const std::int64_t t = ZovEAIntSetThreshold(manager);
    // Same limit as in makeRange(), applied to the spread of the values and not to their number.
    if (static_cast<double>(*hi) - static_cast<double>(*lo) > static_cast<double>(t) - 1.0) {
      // The tree starts empty even when full is asked for, because its universe also holds the
      // values between the listed ones; just the listed ones are added.
      auto* tree = manager->make<ZovBits::SetI>(manager, manager->getBitStore(), *lo, *hi, false);
      if (full)
        for (std::int64_t i = 0; i < count; ++i) tree->add(tree->indexOf(values[i]));
      return ZovEAAnyIntSet(tree);
    }
  }
  auto* flat = manager->make<ZovEAIntSet>(manager, count);
  if (count != 0) flat->initFromValues(values, count, full, false);
  return ZovEAAnyIntSet(flat);
}
