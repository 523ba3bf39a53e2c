/*
 * Shrinks a list of candidates that conflicts together with a background to a subset that still
 * conflicts, asking the checker about one subset at a time. Both run methods take it as given that
 * background plus all candidates is a conflict. Candidates found necessary are appended to
 * background and the number of checks is returned. After a stop the undecided candidates go to
 * rest, so background plus rest is still a conflict. begin has to run first, because the probes
 * read the candidates and checker it stores.
 */
#include "zovp/refiner/minimal_set.h"

#include <algorithm>
#include <array>

void ZovMinimalSetAlgo::begin(Indices& candidates, SubsetChecker& checker) {
  candidates_ = &candidates;
  checker_ = &checker;
  n_ = static_cast<std::int64_t>(candidates.size());
  checks_ = 0;
}

// With k equal to n_ the probe is the background alone.
bool ZovMinimalSetAlgo::isSuffixFeasible(const Indices& background, std::int64_t k) {
  probe_.assign(background.begin(), background.end());
  probe_.insert(probe_.end(), candidates_->begin() + k, candidates_->end());
  ++checks_;
  return !checker_->isConflict(probe_);
}

// Bisects for the smallest l such that background plus remaining[0..l] is a conflict, which relies
// on a conflict staying one when elements are added. With five entries it probes up to index 2; if
// that is feasible it probes up to 3, and if that conflicts it returns 3. A single entry is
// returned without a check.
std::int64_t ZovMinimalSetAlgoD::findShortestPrefix(const Indices& background, const Indices& remaining) {
  std::int64_t lo = 0;
  std::int64_t hi = static_cast<std::int64_t>(remaining.size()) - 1;
  std::int64_t mid = hi / 2;
  Indices probe(background);
  std::size_t base = probe.size();
  probe.insert(probe.end(), remaining.begin(), remaining.begin() + mid + 1);
  while (lo != hi) {
    ++checks_;
    bool conflict = checker_->isConflict(probe);
    // After a stop the index means nothing, so the caller tests isStopped before using it.
    if (isStopped()) return lo;
    if (conflict) {
      hi = mid;
      mid = (lo + mid) / 2;
      probe.resize(base + mid + 1);
    } else {
      lo = mid + 1;
      mid = (lo + hi) / 2;
      if (mid >= lo) probe.insert(probe.end(), remaining.begin() + lo, remaining.begin() + mid + 1);
    }
  }
  return lo;
}

std::int64_t ZovMinimalSetAlgoD::run(Indices& candidates, SubsetChecker& checker, Indices& background, Indices& rest) {
  begin(candidates, checker);
  if (n_ == 0) return 0;
  // The candidates that come last in the caller's order are tried first.
  std::reverse(candidates.begin(), candidates.end());
  Indices remaining(candidates);
  while (!remaining.empty()) {
    if (!background.empty()) {
      ++checks_;
      bool conflict = checker.isConflict(background);
      if (isStopped()) break;
      if (conflict) return checks_;
    }
    std::int64_t l = findShortestPrefix(background, remaining);
    if (isStopped()) break;
    background.push_back(remaining[static_cast<std::size_t>(l)]);
    // Entry l is now in the background, and the entries after it are not needed for the conflict.
    remaining.resize(static_cast<std::size_t>(l));
  }
  rest.insert(rest.end(), remaining.begin(), remaining.end());
  return checks_;
}

namespace {

std::int64_t floorLog2(std::int64_t n) {
  std::int64_t r = 0;
  while (n > 1) {
    n /= 2;
    ++r;
  }
  return r;
}

}  // namespace

std::int64_t ZovMinimalSetAlgoTransitions::run(Indices& candidates, SubsetChecker& checker, Indices& background,
                                               Indices& rest) {
  begin(candidates, checker);
  if (n_ == 0) return 0;
  const std::int64_t n = n_;
  // Limits how often the background is checked alone after a find: 8 candidates give 3 + 1 = 4
  // checks.
  budget_ = limited_ ? floorLog2(n) + 1 : 0;
  // S(a) = B ∪ {u(a) ...} is a conflict throughout.
  std::int64_t a = 0;
  std::int64_t d = adaptive_ ? std::max<std::int64_t>(1, n / 2) : 1;
  std::int64_t gapSum = 0, transitions = 0, previous = 0;
  auto stopped = [&] {
    if (!isStopped()) return false;
    rest.insert(rest.end(), candidates.begin() + a, candidates.end());
    return true;
  };
  // Each round seeks a t where S(t) conflicts and S(t + 1) does not, which makes u(t) necessary.
  // With n = 8 and d = 4: S(4) conflicts, so d = 2; S(6) does not, so d = 1; S(5) conflicts and 5
  // is b - 1, so t = 5.
  for (;;) {
    bool bisecting = false;
    std::int64_t b = n;
    std::int64_t t = a;
    for (;;) {
      std::int64_t e = a + d;
      bool conflict = false;
      if (e < n) {
        conflict = !isSuffixFeasible(background, e);
        if (stopped()) return checks_;
      } else if (limited_ && budget_ < 0) {
        // Past the end the probe is B alone, known not to be a conflict only while it was checked.
        conflict = !isSuffixFeasible(background, n);
        if (stopped()) return checks_;
        if (conflict) return checks_;
      }
      if (!conflict) {
        bisecting = true;
        b = e;
        if (d > 1) {
          d /= 2;
          continue;
        }
        t = a;
        break;
      }
      a = e;
      if (!bisecting) {
        d = std::max<std::int64_t>(1, std::min(2 * d, (n - e) / 2));
      } else if (e == b - 1) {
        t = e;
        break;
      } else {
        d = std::max<std::int64_t>(1, (b - e) / 2);
      }
    }
    background.push_back(candidates[static_cast<std::size_t>(t)]);
    a = t + 1;
    bool checked = !limited_ || --budget_ >= 0;
    if (checked) {
      bool conflict = !isSuffixFeasible(background, n);
      if (stopped()) return checks_;
      if (conflict) return checks_;
    }
    if (a >= n) return checks_;
    if (checked && t == n - 2) {
      // B ∪ {u(n-1)} is a conflict and B is not: the last candidate is needed.
      background.push_back(candidates[static_cast<std::size_t>(n - 1)]);
      return checks_;
    }
    if (adaptive_) {
      gapSum += t - previous;
      previous = t;
      ++transitions;
      // The next step is the mean gap so far: finds at 4 and 10 give (4 + 6) / 2 = 5, capped at
      // half the distance to the end.
      d = std::max<std::int64_t>(1, std::min(gapSum / transitions, (n - t) / 2));
    } else {
      d = 1;
    }
  }
}

std::unique_ptr<ZovMinimalSetAlgo> ZovMakeMinimalSetAlgo(std::int64_t kind) {
  using Maker = std::unique_ptr<ZovMinimalSetAlgo> (*)();
  static constexpr std::array<Maker, 4> makers = {
      [] { return std::unique_ptr<ZovMinimalSetAlgo>(new ZovMinimalSetAlgoD); },
      [] { return std::unique_ptr<ZovMinimalSetAlgo>(new ZovMinimalSetAlgoAD); },
      [] { return std::unique_ptr<ZovMinimalSetAlgo>(new ZovMinimalSetAlgoSAAD); },
      [] { return std::unique_ptr<ZovMinimalSetAlgo>(new ZovMinimalSetAlgoLSAAD); },
  };
  // The kind is the index into makers, so reordering the table changes what callers get.
  if (kind < 0 || kind >= static_cast<std::int64_t>(makers.size())) return nullptr;
  return makers[static_cast<std::size_t>(kind)]();
}
