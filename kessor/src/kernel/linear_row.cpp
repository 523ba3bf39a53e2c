#include "zovp/kernel/linear_row.h"

#include <algorithm>

#include "zovp/kernel/int_expr.h"

namespace {
// Factors and constants beyond these are not compared: every product and sum below stays far from
// the ends of 128 bits.
constexpr __int128 largestFactor = static_cast<__int128>(1) << 62;
constexpr __int128 largestConstant = static_cast<__int128>(1) << 100;
// The multipliers of a combination of two inequalities stay below this.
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

namespace {
// sum of k_i t_i <= bound, the terms ordered by address, no factor 0.
struct Inequality {
  std::vector<std::pair<const ZovKSRIntExpI*, __int128>> terms;
  __int128 bound = 0;
};

// The factors divided by their greatest common divisor and the bound rounded down (the terms take
// integer values); false when a factor or the bound is too large to combine further.
bool reduce(Inequality& q) {
  __int128 g = 0;
  for (const auto& t : q.terms) g = gcd(magnitude(t.second), g);
  if (g > 1) {
    for (auto& t : q.terms) t.second /= g;
    q.bound = floorDiv(q.bound, g);
  }
  for (const auto& t : q.terms)
    if (magnitude(t.second) > largestFactor) return false;
  return magnitude(q.bound) <= largestConstant;
}

// The factor of e in q, 0 when q does not hold it.
__int128 factorOf(const Inequality& q, const ZovKSRIntExpI* e) {
  auto it =
      std::lower_bound(q.terms.begin(), q.terms.end(), e, [](const auto& t, const auto* x) { return t.first < x; });
  return it != q.terms.end() && it->first == e ? it->second : __int128{0};
}

// |b|·p + a·n for a = the factor of e in p (positive) and b its factor in n (negative): e cancels.
bool combine(const Inequality& p, const Inequality& n, const ZovKSRIntExpI* e, Inequality& out) {
  __int128 a = factorOf(p, e), b = -factorOf(n, e);
  const __int128 g = gcd(a, b);
  a /= g;
  b /= g;
  if (a > largestMultiplier || b > largestMultiplier) return false;
  out.terms.clear();
  std::size_t i = 0, j = 0;
  while (i < p.terms.size() || j < n.terms.size()) {
    if (j == n.terms.size() || (i < p.terms.size() && p.terms[i].first < n.terms[j].first)) {
      out.terms.emplace_back(p.terms[i].first, b * p.terms[i].second);
      ++i;
    } else if (i == p.terms.size() || n.terms[j].first < p.terms[i].first) {
      out.terms.emplace_back(n.terms[j].first, a * n.terms[j].second);
      ++j;
    } else {
      const __int128 k = b * p.terms[i].second + a * n.terms[j].second;
      if (k != 0) out.terms.emplace_back(p.terms[i].first, k);
      ++i;
      ++j;
    }
  }
  out.bound = b * p.bound + a * n.bound;
  return reduce(out);
}

// The inequalities kept at once: past this, combinations are left out. A system over more terms
// than the last is not examined (its elimination would cost too much for a test made in the middle
// of a propagation).
constexpr std::size_t largestSystem = 512;
constexpr std::size_t largestTermCount = 32;
}  // namespace

bool ZovLinearRow::contradict(const std::vector<ZovLinearRow>& rows) {
  std::vector<Inequality> system;
  std::vector<const ZovKSRIntExpI*> terms;
  for (const ZovLinearRow& r : rows) {
    if (!r.valid_) continue;
    if (r.isEmpty()) return true;
    for (const auto& t : r.terms_) terms.push_back(t.first);
    // lo <= s <= hi as s <= hi and -s <= -lo.
    for (int side = 0; side < 2; ++side) {
      if (side == 0 ? !r.hasHi_ : !r.hasLo_) continue;
      Inequality q;
      q.terms = r.terms_;
      q.bound = side == 0 ? r.hi_ : -r.lo_;
      if (side == 1)
        for (auto& t : q.terms) t.second = -t.second;
      system.push_back(std::move(q));
    }
  }
  std::sort(terms.begin(), terms.end());
  terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
  if (terms.size() > largestTermCount) return false;
  // The box: t <= max and -t <= -min for each bounded end.
  for (const ZovKSRIntExpI* e : terms) {
    const Span b = boundsOf(e);
    if (b.hasHi) system.push_back({{{e, 1}}, b.hi});
    if (b.hasLo) system.push_back({{{e, -1}}, -b.lo});
  }
  std::vector<Inequality> next;
  Inequality combined;
  while (!terms.empty()) {
    // The term whose elimination makes the fewest combinations.
    std::size_t best = 0;
    std::size_t bestCount = SIZE_MAX;
    for (std::size_t k = 0; k < terms.size(); ++k) {
      std::size_t pos = 0, neg = 0;
      for (const Inequality& q : system) {
        const __int128 f = factorOf(q, terms[k]);
        pos += f > 0;
        neg += f < 0;
      }
      if (pos * neg < bestCount) {
        best = k;
        bestCount = pos * neg;
      }
    }
    const ZovKSRIntExpI* e = terms[best];
    terms.erase(terms.begin() + static_cast<std::ptrdiff_t>(best));
    next.clear();
    for (const Inequality& q : system)
      if (factorOf(q, e) == 0) next.push_back(q);
    for (const Inequality& p : system) {
      if (factorOf(p, e) <= 0) continue;
      for (const Inequality& n : system) {
        if (factorOf(n, e) >= 0 || next.size() >= largestSystem) continue;
        if (!combine(p, n, e, combined)) continue;
        if (combined.terms.empty()) {
          if (combined.bound < 0) return true;
          continue;
        }
        next.push_back(combined);
      }
    }
    system.swap(next);
  }
  return false;
}
