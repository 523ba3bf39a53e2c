#include "zovp/kernel/linear_row.h"

#include <algorithm>

#include "zovp/kernel/int_expr.h"

namespace {
// Factors and constants beyond these are not compared: every product and sum below stays far from
// the ends of 128 bits.
constexpr __int128 largestFactor = static_cast<__int128>(1) << 62;
constexpr __int128 largestConstant = static_cast<__int128>(1) << 100;
// The multipliers of a combination of two rows, and the factors it scales, stay below this.
constexpr __int128 largestMultiplier = static_cast<__int128>(1) << 20;

__int128 magnitude(__int128 v) { return v < 0 ? -v : v; }

__int128 gcd(__int128 a, __int128 b) {
  while (b != 0) {
    const __int128 r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// Rounded down and up, for d > 0.
__int128 floorDiv(__int128 v, __int128 d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }
__int128 ceilDiv(__int128 v, __int128 d) { return v >= 0 ? (v + d - 1) / d : -(-v / d); }

// An interval whose ends may be missing (unbounded).
struct Span {
  __int128 lo = 0;
  __int128 hi = 0;
  bool hasLo = true;
  bool hasHi = true;
  // k times the span.
  Span scaled(__int128 k) const {
    Span s{k * lo, k * hi, hasLo, hasHi};
    if (k < 0) {
      std::swap(s.lo, s.hi);
      std::swap(s.hasLo, s.hasHi);
    }
    return s;
  }
  void add(const Span& s) {
    lo += s.lo;
    hi += s.hi;
    hasLo = hasLo && s.hasLo;
    hasHi = hasHi && s.hasHi;
  }
  bool meets(const Span& s) const { return !(hasLo && s.hasHi && lo > s.hi) && !(s.hasLo && hasHi && s.lo > hi); }
};

// The bounds of a term; an end of the engine range bounds nothing (a computed term there may stand
// for a value beyond it).
Span boundsOf(const ZovKSRIntExpI* e) {
  const std::int64_t lo = e->getMin(), hi = e->getMax();
  return {lo, hi, lo > -ZovIntMax, hi < ZovIntMax};
}
}  // namespace

void ZovLinearRow::add(const ZovKSRIntExpI* e, __int128 k) {
  if (!valid_) return;
  if (magnitude(k) > largestFactor) {
    valid_ = false;
    return;
  }
  if (e->isFixed())
    addConstant(k * e->getValue());
  else
    e->addLinearTerms(*this, k);
}

void ZovLinearRow::addTerm(const ZovKSRIntExpI* e, __int128 k) {
  if (magnitude(k) > largestFactor) valid_ = false;
  if (valid_) terms_.emplace_back(e, k);
}

void ZovLinearRow::addConstant(__int128 c) {
  if (!valid_) return;
  constant_ += c;
  if (magnitude(constant_) > largestConstant) valid_ = false;
}

bool ZovLinearRow::normalize() {
  if (!valid_) return false;
  std::sort(terms_.begin(), terms_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < terms_.size(); ++i) {
    if (kept > 0 && terms_[kept - 1].first == terms_[i].first)
      terms_[kept - 1].second += terms_[i].second;
    else
      terms_[kept++] = terms_[i];
    if (magnitude(terms_[kept - 1].second) > largestFactor) {
      valid_ = false;
      return false;
    }
  }
  terms_.resize(kept);
  terms_.erase(std::remove_if(terms_.begin(), terms_.end(), [](const auto& t) { return t.second == 0; }), terms_.end());
  __int128 g = 0;
  for (const auto& t : terms_) g = gcd(magnitude(t.second), g);
  if (g == 0) g = 1;
  const bool negate = !terms_.empty() && terms_.front().second < 0;
  for (auto& t : terms_) t.second = (negate ? -t.second : t.second) / g;
  // lo <= s + constant <= hi, then the ends for s, then for s / g (or -s / g).
  __int128 lo = lo_ - constant_, hi = hi_ - constant_;
  bool hasLo = hasLo_, hasHi = hasHi_;
  if (negate) {
    std::swap(lo, hi);
    std::swap(hasLo, hasHi);
    lo = -lo;
    hi = -hi;
  }
  lo_ = hasLo ? ceilDiv(lo, g) : 0;
  hi_ = hasHi ? floorDiv(hi, g) : 0;
  hasLo_ = hasLo;
  hasHi_ = hasHi;
  constant_ = 0;
  return true;
}

bool ZovLinearRow::isEmpty() const {
  if (hasLo_ && hasHi_ && lo_ > hi_) return true;
  return terms_.empty() && ((hasLo_ && lo_ > 0) || (hasHi_ && hi_ < 0));
}

bool ZovLinearRow::contradicts(const ZovLinearRow& other) const { return outweighs(other) || other.outweighs(*this); }

bool ZovLinearRow::outweighs(const ZovLinearRow& b) const {
  if (b.terms_.empty() || b.terms_.size() > terms_.size()) return false;
  // mu·this - nu·b, with mu and nu chosen to cancel b's first term; every term of b must be a term
  // of this row in the same proportion.
  auto find = [&](const ZovKSRIntExpI* e) {
    auto it =
        std::lower_bound(terms_.begin(), terms_.end(), e, [](const auto& t, const auto* x) { return t.first < x; });
    return it != terms_.end() && it->first == e ? it->second : __int128{0};
  };
  const __int128 first = find(b.terms_.front().first);
  if (first == 0) return false;
  const __int128 g = gcd(magnitude(first), magnitude(b.terms_.front().second));
  const __int128 mu = b.terms_.front().second / g, nu = first / g;
  if (magnitude(mu) > largestMultiplier || magnitude(nu) > largestMultiplier) return false;
  for (const auto& [e, k] : b.terms_)
    if (find(e) * mu != k * nu) return false;
  // The combination's range, and the range its remaining terms can take.
  Span range = Span{lo_, hi_, hasLo_, hasHi_}.scaled(mu);
  range.add(Span{b.lo_, b.hi_, b.hasLo_, b.hasHi_}.scaled(-nu));
  Span reach;
  std::size_t j = 0;
  for (const auto& [e, k] : terms_) {
    while (j < b.terms_.size() && b.terms_[j].first < e) ++j;
    if (j < b.terms_.size() && b.terms_[j].first == e) continue;
    if (magnitude(k) > largestMultiplier) return false;
    reach.add(boundsOf(e).scaled(k * mu));
  }
  return !range.meets(reach);
}
