/*
 * Scores variables and integer values from tables supplied by the caller, and picks the next
 * variables to branch on from a caller-given order. The variable and value filters each copy their
 * lists into a sorted ScoreTable once, at construction, and answer every evaluation by binary
 * search in it. The first-candidates filter sorts variable indexes instead and walks them with a
 * position that moves forward past fixed variables and is changed through the manager's reversible
 * store. The three factory functions at the end build the filters through the solver's manager,
 * the same manager that supplies their arrays.
 */
#include "zovp/search/explicit_filters.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

#include "zovp/kernel/manager.h"
#include "zovp/solver/solver.h"

namespace {
template <class T>
T* explicitFiltersHeapArray(ZovManagerI* m, std::int64_t n) {
  // An empty list still asks for one element, so the allocator is never called with size zero.
  return static_cast<T*>(m->alloc(sizeof(T) * static_cast<std::uint64_t>(n > 0 ? n : 1)));
}

// Keys with their scores, sorted by key on the manager heap; the first score of a key listed
// twice is the one kept.
template <class Key>
class ScoreTable {
public:
  ScoreTable(ZovManagerI* m, const Key* keys, const double* scores, std::int64_t n) {
    std::vector<std::int64_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), std::int64_t{0});
    // Stability is what makes the first listed score win: equal keys stay in input order. Keys {7,
    // 3, 7} with scores {1, 2, 9} are visited as 3, 7, 7 and stored as {3, 7} with {2, 1}.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::int64_t a, std::int64_t b) { return less(keys[a], keys[b]); });
    // Both arrays have room for n entries, the case without duplicates; size_ counts those really
    // filled.
    keys_ = explicitFiltersHeapArray<Key>(m, n);
    scores_ = explicitFiltersHeapArray<double>(m, n);
    for (std::int64_t i : order) {
      // The input arrives in ascending order, so "last stored key not less than this one" means
      // the two are equal.
      if (size_ > 0 && !less(keys_[size_ - 1], keys[i])) continue;
      keys_[size_] = keys[i];
      scores_[size_++] = scores[i];
    }
  }
  double find(Key key, double absent) const {
    const Key* begin = keys_;
    const Key* end = keys_ + size_;
    const Key* at = std::lower_bound(begin, end, key, &ScoreTable::less);
    // lower_bound gives the first key not less than the wanted one, so one more comparison is
    // needed to tell a match from the next larger key. An empty table gives at == end and
    // therefore the absent score.
    return at != end && !less(key, *at) ? scores_[at - keys_] : absent;
  }

private:
  // std::less is used because the keys may be pointers to unrelated objects, for which the
  // built-in < promises no consistent order. Sorting, duplicate removal and lookup must all share
  // this one order.
  static bool less(Key a, Key b) { return std::less<Key>()(a, b); }
  Key* keys_ = nullptr;
  double* scores_ = nullptr;
  std::int64_t size_ = 0;
};

class ExplicitVarFilter final : public ZovKSRVarFilterI {
public:
  ExplicitVarFilter(KivCPI* s, ZovKSRIntVarI* const* keys, const double* scores, std::int64_t n, bool minimize,
                    double number, std::int32_t kind)
      : ZovKSRVarFilterI(s, minimize, number, kind, "ExplicitVarEval"), table_(s->getManager(), keys, scores, n) {}
  // A variable that was not listed scores 0, so it ranks among the listed ones as if it had been
  // given that score.
  double evaluate(ZovKSRIntVarI* x) override { return table_.find(x, 0); }

private:
  ScoreTable<ZovKSRIntVarI*> table_;
};

class ExplicitValueFilter final : public ZovKSRValueFilterI {
public:
  ExplicitValueFilter(KivCPI* s, const std::int64_t* values, const double* scores, std::int64_t n, double absent,
                      bool minimize, double number, std::int32_t kind)
      : ZovKSRValueFilterI(s, minimize, number, kind, "ExplicitValueEval"),
        table_(s->getManager(), values, scores, n),
        absent_(absent) {}
  // The score depends on the value alone; the variable is ignored. Values outside the table get
  // the caller's default.
  double evaluate(ZovKSRIntVarI*, std::int64_t v) override { return table_.find(v, absent_); }

private:
  ScoreTable<std::int64_t> table_;
  double absent_;
};

// Returns the group of unfixed variables that share the smallest remaining order value, leaving
// the choice within the group to the caller. indexes_ and values_ are parallel: values_[i] is the
// order value of variable indexes_[i].
class ExplicitFirstFilter final : public ZovVarFirstFilterI {
public:
  ExplicitFirstFilter(ZovManagerI* m, ZovIntVarPtrArray vars, const double* orderValues)
      : manager_(m), vars_(vars), size_(ZovArraySize(vars)) {
    indexes_ = explicitFiltersHeapArray<std::int64_t>(m, size_);
    values_ = explicitFiltersHeapArray<double>(m, size_);
    std::iota(indexes_, indexes_ + size_, std::int64_t{0});
    // Equal order values keep the variables' array order.
    std::stable_sort(indexes_, indexes_ + size_,
                     [&](std::int64_t a, std::int64_t b) { return orderValues[a] < orderValues[b]; });
    // The order values are copied in sorted order, so orderValues is read during construction
    // only. It must hold one entry per variable.
    for (std::int64_t i = 0; i < size_; ++i) values_[i] = orderValues[indexes_[i]];
  }
  // Writes indexes into vars_ and returns their number; out needs room for size_ entries in the
  // worst case. Order values {5, 2, 5, 2} give indexes_ {1, 3, 0, 2}; with variable 1 fixed, the
  // scan starts at position 1 and the result is {3}.
  std::int64_t firstCandidates(std::int64_t* out) override {
    std::int64_t p = position_;
    while (p < size_ && vars_[indexes_[p]]->isFixed()) ++p;
    if (p == size_) return 0;
    // Everything before position_ is fixed, which is true only as long as those fixings stand. The
    // move therefore goes through setReversible, so that it can be undone with them; a plain
    // assignment would skip variables that became free again.
    if (p != position_) manager_->setReversible(position_, p);
    std::int64_t m = 0;
    // The group may contain fixed variables after its first member, since they can be fixed in any
    // order, so each one is tested again.
    for (std::int64_t q = p; q < size_ && values_[q] == values_[p]; ++q)
      if (!vars_[indexes_[q]]->isFixed()) out[m++] = indexes_[q];
    return m;
  }

private:
  ZovManagerI* manager_;
  ZovIntVarPtrArray vars_;
  std::int64_t size_;
  std::int64_t* indexes_;
  double* values_;
  std::int64_t position_ = 0;
};
}  // namespace

ZovKSRVarFilterI* ZovMakeExplicitVarFilter(KivCPI* solver, ZovKSRIntVarI* const* keys, const double* scores,
                                           std::int64_t count, bool minimize, double number, std::int32_t kind) {
  return solver->getManager()->make<ExplicitVarFilter>(solver, keys, scores, count, minimize, number, kind);
}

ZovKSRValueFilterI* ZovMakeExplicitValueFilter(KivCPI* solver, const std::int64_t* values, const double* scores,
                                               std::int64_t count, double defaultScore, bool minimize, double number,
                                               std::int32_t kind) {
  return solver->getManager()->make<ExplicitValueFilter>(solver, values, scores, count, defaultScore, minimize, number,
                                                         kind);
}

// Takes one order value per variable, in the order of the array; smaller values come first.
ZovVarFirstFilterI* ZovMakeExplicitFirstFilter(KivCPI* solver, ZovIntVarPtrArray vars, const double* orderValues) {
  return solver->getManager()->make<ExplicitFirstFilter>(solver->getManager(), vars, orderValues);
}
