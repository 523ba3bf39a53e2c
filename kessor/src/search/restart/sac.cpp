/*
 * Shrinks domains by trial assignments at the root: a value whose trial fails is removed, and so
 * is a value of some variable that survives no trial of another one. The probes share a table of
 * variable and value pairs and mark in it what their assignment leaves possible. The sweep reads
 * the marks after each probed variable, resets them, and goes on until a full round removes
 * nothing.
 */
#include <vector>

#include "zovp/search/default_search.h"
#include "zovp/search/restart/restart_goals.h"
#include "zovp/search/restart/restart_search.h"

namespace {

// A pair {1-based variable position, value}; a negative position marks the pair.
struct SacPair {
  std::int64_t var;
  std::int64_t value;
};

// Tries one value: the variable takes it, then every unmarked pair whose value is still in its
// variable's domain is marked as supported.
class ProbeGoalI final : public ZovKSRGoalI {
public:
  ProbeGoalI(ZovManagerI* m, ZovKSRIntVarI* const* vars, SacPair* pairs, std::int64_t count)
      : ZovKSRGoalI(m), vars_(vars), pairs_(pairs), count_(count) {}
  ZovKSRGoalI* execute() override {
    vars_[variable]->setValue(value);
    // The marks are plain writes, so they add up over the trials of one variable.
    for (std::int64_t k = 0; k < count_; ++k) {
      SacPair& p = pairs_[k];
      if (p.var > 0 && vars_[p.var - 1]->isInDomain(p.value)) p.var = -p.var;
    }
    return nullptr;
  }
  std::int64_t variable = 0;
  std::int64_t value = 0;

private:
  ZovKSRIntVarI* const* vars_;
  SacPair* pairs_;
  std::int64_t count_;
};

template <class F>
void forEachValue(ZovKSRIntVarI* v, F f) {
  for (std::int64_t c = v->getMin();;) {
    f(c);
    if (v->getSize() == 0 || c >= v->getMax()) break;
    const std::int64_t next = v->getNextValue(c);
    if (next == c) break;
    c = next;
  }
}

class PerformSACI final : public ZovKSRGoalI {
public:
  PerformSACI(ZovManagerI* m, ZovRestartSearch* s, std::int64_t limit) : ZovKSRGoalI(m), search_(s), limit_(limit) {}
  // Runs at the root, where a removal may fail: the scratch arrays live on the manager heap and the
  // frame holds nothing to destroy.
  ZovKSRGoalI* execute() override {
    const std::vector<ZovKSRIntVarI*>& list = search_->getDefaultSearch()->getDecisionVars();
    ZovKSRIntVarI* const* vars = list.data();
    const auto n = static_cast<std::int64_t>(list.size());
    std::int64_t count = 0;
    for (std::int64_t p = 0; p < n; ++p)
      if (vars[p]->getSize() <= limit_) count += vars[p]->getSize();
    auto* pairs = static_cast<SacPair*>(manager_->alloc(sizeof(SacPair) * static_cast<std::uint64_t>(count + 1)));
    std::int64_t filled = 0;
    for (std::int64_t p = 0; p < n; ++p)
      if (vars[p]->getSize() <= limit_) forEachValue(vars[p], [&](std::int64_t c) { pairs[filled++] = {p + 1, c}; });
    auto* values =
        static_cast<std::int64_t*>(manager_->alloc(sizeof(std::int64_t) * static_cast<std::uint64_t>(limit_ + 1)));
    auto* probe = manager_->make<ProbeGoalI>(manager_, vars, pairs, filled);
    std::int64_t i = 0, q = 0;
    // q counts the visits since the last removal. With three variables and a removal at the
    // second, three more visits without a removal end the loop, the last of them at the second
    // again.
    while (q < n) {
      ZovKSRIntVarI* v = vars[i];
      q += 1;
      // The size is read afresh: a variable too wide at the start has no pairs, but is probed once
      // its domain has shrunk to the limit.
      if (v->getSize() != 1 && v->getSize() <= limit_) {
        std::int64_t k = 0;
        // Copied first, since the removals below change the domain being walked.
        forEachValue(v, [&](std::int64_t c) { values[k++] = c; });
        for (std::int64_t t = 0; t < k; ++t) {
          const std::int64_t c = values[t];
          if (!v->isInDomain(c)) continue;
          probe->variable = i;
          probe->value = c;
          if (!manager_->solve(probe, true)) {
            manager_->failCountDown();
            v->removeValue(c);
            q = 0;
          }
        }
        // The variable must take one of its values, so a pair that no trial marked belongs to no
        // solution.
        for (std::int64_t t = 0; t < filled; ++t) {
          const SacPair& p = pairs[t];
          if (p.var <= 0) continue;
          ZovKSRIntVarI* w = vars[p.var - 1];
          if (w->isInDomain(p.value)) {
            w->removeValue(p.value);
            q = 0;
          }
        }
        // A pair still in its domain is marked by now, and the flip unmarks it. Pairs out of their
        // domain alternate in sign, which the domain tests make harmless.
        for (std::int64_t t = 0; t < filled; ++t) pairs[t].var = -pairs[t].var;
      }
      i = i + 1 == n ? 0 : i + 1;
    }
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovPerformSAC"; }

private:
  ZovRestartSearch* search_;
  std::int64_t limit_;
};
}  // namespace

ZovKSRGoalI* ZovPerformSAC(ZovManagerI* m, ZovRestartSearch* s, std::int64_t limit) {
  return m->make<PerformSACI>(m, s, limit);
}
