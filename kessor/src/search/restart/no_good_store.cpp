/*
 * Stores no-goods, sets of variable-value pairs that must not all hold together, and propagates
 * them. Each stored no-good is watched through two of its pairs, so the fixing of a variable
 * touches only the no-goods watching it. Once a single pair is left open its value is removed, and
 * if all pairs hold the search fails. Registering variables empties the store; after that the
 * pending pairs are collected, turned into a no-good by addNoGood and dropped by clearPending. Old
 * no-goods are purged when the store outgrows its limit.
 */
#include "zovp/search/restart/no_good_store.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var.h"

namespace {
constexpr std::int64_t LargestExact = 9007199254740991;

}  // namespace

ZovNoGoodStore::ZovNoGoodStore(KivCPI* solver) : solver_(solver), manager_(solver->getManager()) {}

// A literal without a variable is never true, which is what makes the sentinel stop a scan.
bool ZovNoGoodStore::isTrue(const Pair& p) {
  const ZovKSRIntVarI* v = p.literal->var;
  return v && v->isFixed() && v->getValue() == p.value;
}

// The new generation number marks literal pointers handed out earlier as stale. The watch lists
// need no unlinking, as the literals that head them go too.
void ZovNoGoodStore::release() {
  ++generation_;
  noGoods_.clear();
  literals_.clear();
  literalOf_.clear();
  order_.clear();
  units_.clear();
  positives_.clear();
  negatives_.clear();
  visited_.clear();
  toApply_.clear();
  propagations_ = unitChecks_ = conflicts_ = 0;
  limit_ = std::numeric_limits<std::int64_t>::max();
}

// Each variable has one literal, held by its own allocation so that the pointer survives growth of
// literals_. The number in order_ is the order of first use, which describe() sorts by.
ZovNoGoodStore::Literal* ZovNoGoodStore::literalOf(ZovKSRIntVarI* var) {
  auto found = literalOf_.find(var);
  if (found != literalOf_.end()) return found->second;
  literals_.push_back(std::make_unique<Literal>());
  Literal* l = literals_.back().get();
  l->var = var;
  literalOf_.emplace(var, l);
  order_.emplace(l, static_cast<std::int64_t>(order_.size()));
  return l;
}

void ZovNoGoodStore::registerVariables(const std::vector<ZovKSRIntVarI*>& vars) {
  release();
  const double conflictLimit = ZovParameterValue(solver_, ZovParamConflictLimit);
  const double factor = ZovParameterValue(solver_, ZovParamRestartNoGoodsPurgeLimitFactor);
  for (ZovKSRIntVarI* v : vars) literalOf(v);
  // The smaller bound counts: 200 variables with a factor of 3 and a conflict limit of 1000 give
  // 600.
  limit_ = static_cast<std::int64_t>(std::min(conflictLimit, static_cast<double>(vars.size()) * factor));
}

void ZovNoGoodStore::addPositive(ZovKSRIntVarI* var, std::int64_t value) {
  positives_.push_back({literalOf(var), value});
}
void ZovNoGoodStore::addNegative(ZovKSRIntVarI* var, std::int64_t value) {
  negatives_.push_back({literalOf(var), value});
}

// addNoGood sets marks on the positive pairs and does not reset them, not even when it gives up
// early. Without this call a leftover mark would let a later negative pair pass its test.
void ZovNoGoodStore::clearPending() {
  for (const Pair& p : positives_) p.literal->mark = 0;
  positives_.clear();
  negatives_.clear();
}

// The list number is also the position of the watched pair in pairs, 0 or 1. The value is copied
// into the no-good so that propagateLiteral can compare it without opening pairs.
void ZovNoGoodStore::link(NoGood* g, int list, Literal* l) {
  g->watched[list] = g->pairs[static_cast<std::size_t>(list)].value;
  g->prev[list] = nullptr;
  g->next[list] = l->watch[list];
  if (l->watch[list]) l->watch[list]->prev[list] = g;
  l->watch[list] = g;
}

void ZovNoGoodStore::unlink(NoGood* g, int list, Literal* l) {
  if (g->prev[list])
    g->prev[list]->next[list] = g->next[list];
  else
    l->watch[list] = g->next[list];
  if (g->next[list]) g->next[list]->prev[list] = g->prev[list];
  g->prev[list] = g->next[list] = nullptr;
}

void ZovNoGoodStore::addNoGood() {
  if (ZovParameterValue(solver_, ZovParamConflictLimit) == 0) return;
  for (const Pair& p : positives_) p.literal->mark = 1;
  // A negative pair whose variable has no positive pair here makes the whole no-good unusable, and
  // it is dropped.
  for (const Pair& n : negatives_)
    if (!n.literal->mark) return;
  const auto count = static_cast<std::int64_t>(noGoods_.size());
  // The margin lets the store overshoot, so that not every addition purges: with a limit of 1000,
  // a purge at 1500 stored asks for 500 to go.
  if (static_cast<double>(count) > static_cast<double>(limit_) * 1.41 &&
      ZovParameterValue(solver_, ZovParamRestartNoGoodsPurge) == 1)
    purge(count - limit_);
  auto g = std::make_unique<NoGood>();
  const auto k = static_cast<std::int64_t>(positives_.size());
  std::vector<Pair>& pairs = g->pairs;
  pairs = positives_;
  ZovKSRRandomI* random = manager_->getRandom();
  for (std::int64_t j = 0; j < k; ++j)
    std::swap(pairs[static_cast<std::size_t>(j)], pairs[static_cast<std::size_t>(j + random->getInt(k - j))]);
  // The sentinel ends the scans of notTrue without a bounds test. It is not counted in size.
  pairs.push_back({&sentinel_, 1});
  g->created = g->lastUsed = propagations_;
  g->size = k;
  bool unit = k <= 1;
  if (!unit) {
    auto notTrue = [&](std::size_t from) {
      std::size_t i = from;
      while (isTrue(pairs[i])) ++i;
      return i;
    };
    // The two watched positions must hold pairs that are not true yet. If fewer than two exist,
    // the no-good is reduced to its first pair and the others are forgotten, which is valid only
    // where those hold for good, as at a root.
    const std::size_t first = notTrue(0);
    if (first == static_cast<std::size_t>(k)) {
      unit = true;
    } else {
      std::swap(pairs[0], pairs[first]);
      const std::size_t second = notTrue(1);
      if (second == static_cast<std::size_t>(k)) {
        unit = true;
      } else {
        std::swap(pairs[1], pairs[second]);
        link(g.get(), 0, pairs[0].literal);
        link(g.get(), 1, pairs[1].literal);
        noGoods_.push_back(std::move(g));
        return;
      }
    }
  }
  if (k == 0) return;
  // A unit no-good is not kept: its first pair is removed now and at every restart root.
  const Pair first = pairs[0];
  units_.push_back(first);
  // The no-good is freed before the removal, which may fail. The pair was copied and stored in
  // units_ beforehand, so neither depends on it.
  g.reset();
  if (first.literal->var->isInDomain(first.value)) first.literal->var->removeValue(first.value);
}

void ZovNoGoodStore::applyUnits() {
  for (const Pair& p : units_)
    if (p.literal->var->isInDomain(p.value)) p.literal->var->removeValue(p.value);
}

// Called when the watched pair at position list has become true. Take three pairs with A and B
// watched and A now true: if C is not true it takes A's place, and if C holds as well, B is the
// last one open and its value is to be removed.
void ZovNoGoodStore::watchFailed(NoGood* g, int list) {
  std::vector<Pair>& pairs = g->pairs;
  const int other = 1 - list;
  std::size_t i = 2;
  while (i < static_cast<std::size_t>(g->size) && isTrue(pairs[i])) ++i;
  if (i < static_cast<std::size_t>(g->size)) {
    // Unlinking needs the literal of the old pair, so it comes before the swap, and linking after
    // it.
    unlink(g, list, pairs[static_cast<std::size_t>(list)].literal);
    std::swap(pairs[static_cast<std::size_t>(list)], pairs[i]);
    link(g, list, pairs[static_cast<std::size_t>(list)].literal);
    return;
  }
  // No replacement: the other watched pair is the candidate.
  const Pair& c = pairs[static_cast<std::size_t>(other)];
  if (isTrue(c)) {
    ++conflicts_;
    g->lastUsed = propagations_;
    manager_->fail();
  }
  ++unitChecks_;
  // If the variable is fixed here it has another value, so the no-good can no longer be violated.
  if (!c.literal->var->isFixed()) {
    g->lastUsed = propagations_;
    toApply_.push_back(c);
  }
}

void ZovNoGoodStore::onVariableFixed(ZovKSRIntVarI* var) {
  auto found = literalOf_.find(var);
  if (found != literalOf_.end()) propagateLiteral(found->second);
}

// The literal may be gone if the store was released since, so it is used only when the generation
// matches. Otherwise it is looked up by variable.
void ZovNoGoodStore::onLiteralFixed(Literal* literal, std::uint64_t generation, ZovKSRIntVarI* var) {
  if (generation == generation_)
    propagateLiteral(literal);
  else
    onVariableFixed(var);
}

// A no-good is in a list of the literal only by the pair of that list, so the fixed value alone
// tells which of them became true: the others are left without reading a variable. A no-good's
// other watched pair that holds too (its variable fixed in the same step) is seen when that
// variable's own demon runs; the fixpoint is the same.
void ZovNoGoodStore::propagateLiteral(Literal* l) {
  ++propagations_;
  // Nothing watches the literal: nothing to propagate.
  if ((!l->watch[0] && !l->watch[1]) || !l->var->isFixed()) return;
  const std::int64_t value = l->var->getValue();
  // Matches are gathered first because watchFailed moves no-goods between lists and changes the
  // next pointers being followed.
  visited_.clear();
  for (int list = 0; list < 2; ++list)
    for (NoGood* g = l->watch[list]; g; g = g->next[list])
      if (g->watched[list] == value) visited_.push_back({g, list});
  // A failure can leave this list filled from an earlier call, so it is emptied before use as well
  // as after.
  toApply_.clear();
  for (const Visit& v : visited_) watchFailed(v.noGood, v.list);
  for (const Pair& p : toApply_)
    if (p.literal->var->isInDomain(p.value)) p.literal->var->removeValue(p.value);
  toApply_.clear();
}

void ZovNoGoodStore::remove(const std::vector<bool>& drop) {
  std::vector<std::unique_ptr<NoGood>> kept;
  for (std::size_t i = 0; i < noGoods_.size(); ++i) {
    NoGood* g = noGoods_[i].get();
    if (!drop[i]) {
      kept.push_back(std::move(noGoods_[i]));
      continue;
    }
    // The lists hold plain pointers, so a no-good must leave both before it is destroyed at the
    // end of this method.
    unlink(g, 0, g->pairs[0].literal);
    unlink(g, 1, g->pairs[1].literal);
  }
  noGoods_.swap(kept);
}

void ZovNoGoodStore::purge(std::int64_t n) {
  if (noGoods_.empty() || n <= 0) return;
  const bool byUse = ZovParameterValue(solver_, ZovParamRestartNoGoodsPurgeOldestPropagation) == 1;
  std::int64_t oldest = LargestExact, smallest = LargestExact, largest = 0;
  for (const auto& g : noGoods_) {
    oldest = std::min(oldest, byUse ? g->lastUsed : g->created);
    smallest = std::min(smallest, g->size);
    largest = std::max(largest, g->size);
  }
  std::vector<bool> drop(noGoods_.size(), false);
  std::int64_t buckets[10] = {};
  // Age decides if the oldest stamp lies before the present count. Otherwise size does, and if the
  // sizes are equal too, chance.
  if (oldest != propagations_) {
    const std::int64_t w = std::max<std::int64_t>(1, (propagations_ - oldest + 1 + 9) / 10);
    auto stamp = [&](const NoGood& g) { return byUse ? g.lastUsed : g.created; };
    for (const auto& g : noGoods_) buckets[std::min<std::int64_t>((stamp(*g) - oldest) / w, 9)] += 1;
    // Whole buckets are dropped, oldest first, while the total stays below n; the first goes in
    // any case. With stamps from 1 to 100, ten per bucket and n = 25, t ends at 21 and 20 no-goods
    // go.
    std::int64_t t = oldest + w, running = buckets[0];
    for (int b = 1; b < 10 && running < n; ++b) {
      running += buckets[b];
      if (running < n) t += w;
    }
    for (std::size_t i = 0; i < noGoods_.size(); ++i) drop[i] = stamp(*noGoods_[i]) < t;
    remove(drop);
    for (const auto& g : noGoods_) g->created -= t;
    return;
  }
  if (smallest < largest) {
    const std::int64_t w = std::max<std::int64_t>(1, (largest - smallest + 1 + 9) / 10);
    for (const auto& g : noGoods_) buckets[std::min<std::int64_t>((g->size - smallest) / w, 9)] += 1;
    std::int64_t t = largest + w, running = buckets[0];
    for (int b = 9; b >= 1 && running < n; --b) {
      running += buckets[b];
      if (running < n) t -= w;
    }
    for (std::size_t i = 0; i < noGoods_.size(); ++i) drop[i] = noGoods_[i]->size > t;
    remove(drop);
    return;
  }
  // Each no-good is drawn separately: for 50 out of 200 the chance is 0.25, so about 50 go, not
  // exactly 50.
  const double p = static_cast<double>(n) / static_cast<double>(noGoods_.size());
  for (std::size_t i = 0; i < noGoods_.size(); ++i) drop[i] = p > manager_->getRandom()->getFloat();
  remove(drop);
}

// Sorting a copy undoes the random order given by addNoGood and leaves the watched positions
// alone. The copy ends before the sentinel, which has no entry in order_.
std::vector<std::pair<ZovKSRIntVarI*, std::int64_t>> ZovNoGoodStore::describe(std::int64_t i) const {
  const NoGood* g = getNoGood(i);
  std::vector<std::pair<ZovKSRIntVarI*, std::int64_t>> r;
  std::vector<Pair> pairs(g->pairs.begin(), g->pairs.begin() + g->size);
  std::sort(pairs.begin(), pairs.end(),
            [&](const Pair& a, const Pair& b) { return order_.at(a.literal) < order_.at(b.literal); });
  for (const Pair& p : pairs) r.emplace_back(p.literal->var, p.value);
  return r;
}
