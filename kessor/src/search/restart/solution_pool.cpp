/*
 * Keeps restart records sorted by open variables first and objective second, and recycles their
 * memory. The storage owns the records, while each one sits either on the in-use list or on the
 * free list. The sorted array only refers to records in use, so a record can be in use without
 * being in the array. Cutting or thinning the array hands the dropped records to the free list,
 * from which the next new record is taken.
 */
#include "zovp/search/restart/solution_pool.h"

#include <algorithm>

#include "zovp/kernel/callback_list.h"

bool ZovRestartSolutionPool::isLess(const std::vector<double>& a, const std::vector<double>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i];
  return false;
}

ZovRestartSolution* ZovRestartSolutionPool::newRecord(const std::vector<double>& objective) {
  ZovRestartSolution* r = freeList_;
  if (r) {
    freeList_ = r->next;
  } else {
    storage_.push_back(std::make_unique<ZovRestartSolution>());
    r = storage_.back().get();
    r->pool = this;
  }
  // A recycled record still holds its old contents, so each field that a former use may have set
  // is reset here.
  r->values.assign(static_cast<std::size_t>(settings_.entries), ZovNoValue);
  r->objective = objective;
  r->unfixed = 0;
  r->useCount = 0;
  r->fresh = 0;
  r->parent = nullptr;
  r->prev = nullptr;
  r->next = inUse_;
  if (inUse_) inUse_->prev = r;
  inUse_ = r;
  return r;
}

// The record must be on the in-use list. Its memory stays with the storage and its contents last
// until it is reused, so a pointer kept past this call may later show another record.
void ZovRestartSolutionPool::release(ZovRestartSolution* r) {
  if (r->prev)
    r->prev->next = r->next;
  else
    inUse_ = r->next;
  if (r->next) r->next->prev = r->prev;
  r->prev = nullptr;
  r->next = freeList_;
  freeList_ = r;
}

std::int64_t ZovRestartSolutionPool::inUseCount() const {
  std::int64_t n = 0;
  for (ZovRestartSolution* u = inUse_; u; u = u->next) ++n;
  return n;
}

// Binary search for the last record whose key is not above that of r, or -1 if there is none. For
// complete records with objectives 3, 5, 5, 8 and a new 5, the probes at 1, 2 and 3 give 2, so the
// new one goes in at 3, behind its equals. Records with open variables are ordered by their number
// alone.
std::int64_t ZovRestartSolutionPool::position(const ZovRestartSolution* r) const {
  std::int64_t lo = -1, hi = size();
  while (hi - lo > 1) {
    const std::int64_t mid = (lo + hi) / 2;
    const ZovRestartSolution* e = at(mid);
    if (e->unfixed < r->unfixed) {
      lo = mid;
    } else if (e->unfixed > r->unfixed) {
      hi = mid;
    } else if (r->unfixed > 0 || !settings_.hasObjective || isLess(e->objective, r->objective)) {
      lo = mid;
    } else if (isLess(r->objective, e->objective)) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return lo;
}

bool ZovRestartSolutionPool::sameRecord(const ZovRestartSolution* a, const ZovRestartSolution* b) const {
  if (a == b) return true;
  if (a->unfixed != b->unfixed) return false;
  if (settings_.hasObjective && a->objective != b->objective) return false;
  return a->values == b->values;
}

void ZovRestartSolutionPool::insert(ZovRestartSolution* r) {
  const std::int64_t k = position(r);
  // Equal keys sit at k and before it: a copy of the record among them is not inserted twice.
  for (std::int64_t i = k; i >= 0; --i) {
    const ZovRestartSolution* e = at(i);
    if (e->unfixed != r->unfixed || (settings_.hasObjective && e->objective != r->objective)) break;
    if (sameRecord(e, r)) return;
  }
  records_.insert(records_.begin() + (k + 1), r);
  // The cut takes the end of the order, so the records with the most open variables or the largest
  // objective go first. A negative setting counts as 0.
  const auto maxSize = static_cast<std::size_t>(std::max<std::int64_t>(settings_.maxSize, 0));
  if (records_.size() > maxSize) releaseFrom(maxSize);
}

// Leaves the record on the in-use list, so its holder can go on using it.
void ZovRestartSolutionPool::remove(ZovRestartSolution* r) {
  const std::int64_t k = position(r);
  if (k >= 0 && at(k) == r) records_.erase(records_.begin() + k);
}

// Needs keep to be at most the current size, as the resize would otherwise append null entries.
void ZovRestartSolutionPool::releaseFrom(std::size_t keep) {
  for (std::size_t i = keep; i < records_.size(); ++i) release(records_[i]);
  records_.resize(keep);
}

ZovRestartSolution* ZovRestartSolutionPool::best() const {
  if (records_.empty()) return nullptr;
  ZovRestartSolution* first = records_.front();
  if (first->objective.empty()) return first;
  // Among the leading records with equal keys the least used one is returned, and the earliest of
  // them on a tie.
  ZovRestartSolution* chosen = first;
  for (ZovRestartSolution* e : records_) {
    if (e->objective != first->objective || e->unfixed != first->unfixed) break;
    if (e->useCount < chosen->useCount) chosen = e;
  }
  return chosen;
}

ZovRestartSolution* ZovRestartSolutionPool::pickByTournament() const {
  if (records_.empty()) return nullptr;
  if (records_.size() == 1) return records_.front();
  const std::int64_t steps = settings_.tournamentSteps;
  // The first record is left out of the draw. With 11 records, 3 steps, proportion 0.5 and a draw
  // of 0.9, m is 10 and r is the larger of 3 and 4, so candidates come from positions 1 to 4.
  const std::int64_t m = size() - 1;
  std::int64_t r = std::min(m, steps);
  const double u = settings_.random->getFloat();
  r = std::max(r, static_cast<std::int64_t>(u * static_cast<double>(m) * settings_.tournamentProportion));
  ZovRestartSolution* chosen = at(1 + settings_.random->getInt(r));
  for (std::int64_t i = 0; i < steps; ++i) {
    ZovRestartSolution* c = at(1 + settings_.random->getInt(r));
    bool better = c->useCount < chosen->useCount;
    if (c->useCount == chosen->useCount) {
      better = c->unfixed < chosen->unfixed;
      if (c->unfixed == chosen->unfixed) better = isLess(c->objective, chosen->objective);
    }
    if (better) chosen = c;
  }
  return chosen;
}

void ZovRestartSolutionPool::trim() {
  // After a cut to 90, 21 further records are needed before the next one.
  if (records_.size() > 110) releaseFrom(90);
}

// Unlike a cut of the tail, each round drops a record with even odds wherever it stands, the first
// included. The survivors keep their order, which the binary search relies on.
void ZovRestartSolutionPool::thin() {
  if (records_.size() <= 110) return;
  while (records_.size() > 90) {
    std::vector<ZovRestartSolution*> kept;
    for (ZovRestartSolution* e : records_) {
      if (settings_.random->getFloat() < 0.5)
        kept.push_back(e);
      else
        release(e);
    }
    records_.swap(kept);
  }
}

void ZovRestartSolutionPool::dropPartial() {
  std::vector<ZovRestartSolution*> kept;
  for (ZovRestartSolution* e : records_) {
    if (e->unfixed > 0)
      release(e);
    else
      kept.push_back(e);
  }
  records_.swap(kept);
}
