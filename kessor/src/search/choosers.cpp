#include "zovp/search/choosers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>

#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/search/chooser_index.h"
#include "zovp/search/default_search.h"
#include "zovp/search/prober.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/binary_var.h"

ZovCustomVarEvalI::~ZovCustomVarEvalI() = default;
ZovCustomValueEvalI::~ZovCustomValueEvalI() = default;
ZovCustomVarChooserI::~ZovCustomVarChooserI() = default;
ZovCustomValueChooserI::~ZovCustomValueChooserI() = default;
ZovKSRVarFilterI::~ZovKSRVarFilterI() = default;
ZovKSRValueFilterI::~ZovKSRValueFilterI() = default;
ZovVarFirstFilterI::~ZovVarFirstFilterI() = default;
ZovVarChooserI::~ZovVarChooserI() = default;
ZovValueChooserI::~ZovValueChooserI() = default;

namespace {
ZovDefaultSearch* searchOf(KivCPI* solver) { return solver->getDefaultSearch(); }
ZovKSRRandomI* randomOf(KivCPI* solver) { return solver->getManager()->getRandom(); }

// Moves every candidate scoring at most the threshold to the front, in order.
std::int64_t keepAtMost(std::int64_t* c, const double* s, std::int64_t m, double threshold) {
  std::int64_t kept = 0;
  for (std::int64_t i = 0; i < m; ++i)
    if (s[i] <= threshold) std::swap(c[kept++], c[i]);
  return kept;
}

// Orders the candidates of [lo, hi) by increasing score, ties in their current order.
void sortRange(std::int64_t* c, double* s, std::int64_t lo, std::int64_t hi) {
  std::vector<std::pair<double, std::int64_t>> pairs;
  for (std::int64_t i = lo; i < hi; ++i) pairs.emplace_back(s[i], c[i]);
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::int64_t i = lo; i < hi; ++i) {
    s[i] = pairs[static_cast<std::size_t>(i - lo)].first;
    c[i] = pairs[static_cast<std::size_t>(i - lo)].second;
  }
}
}  // namespace

// Each round splits the range at a pivot estimated from the mean and continues on the side that
// holds the boundary; the answer is the count asked for (or the range size when smaller).
std::int64_t ZovSelectCount(std::int64_t* c, double* s, std::int64_t lo, std::int64_t hi, std::int64_t k) {
  if (k >= hi - lo) return hi - lo;
  if (k <= 0) return 0;
  const std::int64_t answer = k;
  for (;;) {
    const std::int64_t n = hi - lo;
    if (k >= n) return answer;
    if (k == 1) {
      std::int64_t best = lo;
      for (std::int64_t i = lo + 1; i < hi; ++i)
        if (s[i] < s[best]) best = i;
      std::swap(c[lo], c[best]);
      std::swap(s[lo], s[best]);
      return answer;
    }
    if (k == n - 1) {
      std::int64_t worst = lo;
      for (std::int64_t i = lo + 1; i < hi; ++i)
        if (s[i] > s[worst]) worst = i;
      std::swap(c[hi - 1], c[worst]);
      std::swap(s[hi - 1], s[worst]);
      return answer;
    }
    double mn = s[lo], mx = s[lo], sum = 0;
    for (std::int64_t i = lo + 1; i < hi; ++i) {
      mn = std::min(mn, s[i]);
      mx = std::max(mx, s[i]);
      sum += s[i];
    }
    if (mx == mn) return answer;
    const double mu = sum / static_cast<double>(n);
    const double e = static_cast<double>(k) / static_cast<double>(n);
    const double p = e > 0.5 ? (mx - mu) * e + mu : (mu - mn) * e + mn;
    std::int64_t f = lo;
    for (std::int64_t i = lo; i < hi; ++i)
      if (s[i] <= p) {
        std::swap(c[f], c[i]);
        std::swap(s[f], s[i]);
        ++f;
      }
    if (f - lo == k) return answer;
    if (f <= lo || f >= hi) {
      // The pivot split nothing off (the mean leaves out the first score): order the range instead.
      sortRange(c, s, lo, hi);
      return answer;
    }
    if (f - lo < k) {
      k -= f - lo;
      lo = f;
    } else {
      hi = f;
    }
  }
}

std::int64_t ZovSelectByRule(KivCPI* solver, std::int64_t* c, double* s, std::int64_t m, double number,
                             std::int32_t kind) {
  if (m <= 0) return 0;
  if (kind == ZovAbsoluteTolerance || kind == ZovRelativeTolerance) {
    const double b = *std::min_element(s, s + m);
    double threshold = b + number;
    if (kind == ZovRelativeTolerance) threshold = b > 0 ? (1 + number) * b : (1 - number) * b;
    return keepAtMost(c, s, m, threshold);
  }
  if (kind == ZovCount) {
    std::int64_t k = static_cast<std::int64_t>(std::floor(number));
    const double f = number - std::floor(number);
    if (f != 0 && f >= randomOf(solver)->getFloat()) ++k;
    return ZovSelectCount(c, s, 0, m, k);
  }
  if (kind == ZovFraction)
    return ZovSelectCount(c, s, 0, m, static_cast<std::int64_t>(std::ceil(static_cast<double>(m) * number)));
  return 0;
}

// ---- evaluator tables ------------------------------------------------------------------------------

namespace {
double domainSize(KivCPI*, ZovKSRIntVarI* x, std::int64_t) { return static_cast<double>(x->getSize()); }
double domainMin(KivCPI*, ZovKSRIntVarI* x, std::int64_t) { return static_cast<double>(x->getMin()); }
double domainMax(KivCPI*, ZovKSRIntVarI* x, std::int64_t) { return static_cast<double>(x->getMax()); }
double degree(KivCPI* s, ZovKSRIntVarI* x, std::int64_t) { return static_cast<double>(searchOf(s)->getDegree(x)); }
double sizeOverDegree(KivCPI* s, ZovKSRIntVarI* x, std::int64_t) {
  return static_cast<double>(x->getSize()) / static_cast<double>(searchOf(s)->getDegree(x));
}
double regretOnMin(KivCPI*, ZovKSRIntVarI* x, std::int64_t) {
  return static_cast<double>(x->getNextValue(x->getMin()) - x->getMin());
}
double regretOnMax(KivCPI*, ZovKSRIntVarI* x, std::int64_t) {
  return static_cast<double>(x->getMax() - x->getPreviousValue(x->getMax()));
}
double varImpact(KivCPI* s, ZovKSRIntVarI* x, std::int64_t) { return searchOf(s)->varImpact(x); }
double varLocalImpact(KivCPI* s, ZovKSRIntVarI* x, std::int64_t p) { return searchOf(s)->varLocalImpact(x, p); }
double varSuccessRate(KivCPI* s, ZovKSRIntVarI* x, std::int64_t) { return searchOf(s)->varSuccessRate(x); }
double varLowerObj(KivCPI* s, ZovKSRIntVarI* x, std::int64_t) { return searchOf(s)->varLowerObjVariation(x); }
double varUpperObj(KivCPI* s, ZovKSRIntVarI* x, std::int64_t) { return searchOf(s)->varUpperObjVariation(x); }
double varLastBranch(KivCPI* s, ZovKSRIntVarI* x, std::int64_t) { return searchOf(s)->varImpactOfLastBranch(x); }
double maxSize(KivCPI*, ZovKSRIntVarI* x, std::int64_t p) { return x->getSize() > p ? 1.0 : 0.0; }

const ZovVarEvaluatorRow VarEvaluators[] = {
    {"DomainSize", &domainSize, false},
    {"DomainMin", &domainMin, false},
    {"DomainMax", &domainMax, false},
    {"Degree", &degree, false},
    {"SizeOverDegree", &sizeOverDegree, false},
    {"RegretOnMin", &regretOnMin, false},
    {"RegretOnMax", &regretOnMax, false},
    {"VarImpact", &varImpact, true},
    {"VarLocalImpact", &varLocalImpact, true},
    {"VarSuccessRate", &varSuccessRate, false},
    {"VarLowerObjVariation", &varLowerObj, true},
    {"VarUpperObjVariation", &varUpperObj, true},
    {"VarImpactOfLastBranch", &varLastBranch, false},
    {"MaxSizeVarEvaluator", &maxSize, false},
    {"ValuePruning", &ZovValuePruningScore, false},
    {"BoundPruning", &ZovBoundPruningScore, false},
    {"Dichotomy", &ZovDichotomyScore, false},
};

double valueItself(KivCPI*, ZovKSRIntVarI*, std::int64_t v) { return static_cast<double>(v); }
double valueImpact(KivCPI* s, ZovKSRIntVarI* x, std::int64_t v) { return searchOf(s)->valueImpact(x, v); }
double valueLocalImpact(KivCPI* s, ZovKSRIntVarI* x, std::int64_t v) { return searchOf(s)->valueLocalImpact(x, v); }
double valueSuccessRate(KivCPI* s, ZovKSRIntVarI* x, std::int64_t v) { return searchOf(s)->valueSuccessRate(x, v); }
double valueLowerObj(KivCPI* s, ZovKSRIntVarI* x, std::int64_t v) { return searchOf(s)->valueLowerObjVariation(x, v); }
double valueUpperObj(KivCPI* s, ZovKSRIntVarI* x, std::int64_t v) { return searchOf(s)->valueUpperObjVariation(x, v); }

const ZovValueEvaluatorRow ValueEvaluators[] = {
    {"ValueItself", &valueItself, false},
    {"ValueImpact", &valueImpact, true},
    {"ValueLocalImpact", &valueLocalImpact, false},
    {"ValueSuccessRate", &valueSuccessRate, false},
    {"ValueLowerObjVariation", &valueLowerObj, true},
    {"ValueUpperObjVariation", &valueUpperObj, true},
};

template <class Row, std::size_t N>
const Row* findRow(const Row (&rows)[N], const char* name) {
  for (const Row& r : rows)
    if (std::strcmp(r.name, name) == 0) return &r;
  return nullptr;
}

// Whether a selection rule keeps every candidate that scores the same as the best: a tolerance,
// absolute or relative, that is not negative.
bool keepsEqualScores(double number, std::int32_t kind) {
  return number >= 0 && (kind == ZovAbsoluteTolerance || kind == ZovRelativeTolerance);
}

// Scores the candidates into the solver's score buffer, negated when the filter keeps the largest,
// then keeps the best by the filter's rule. Candidates that all score the same are all within a
// tolerance of the best, in their order: the rule is not run for them.
template <class Filter, class Score>
std::int64_t scoreAndSelect(Filter* f, std::int64_t* c, std::int64_t m, Score score) {
  std::vector<double>& s = searchOf(f->solver)->scoreBuffer;
  s.resize(static_cast<std::size_t>(m));
  bool same = true;
  for (std::int64_t i = 0; i < m; ++i) {
    s[static_cast<std::size_t>(i)] = score(c[i]);
    same = same && s[static_cast<std::size_t>(i)] == s[0];
  }
  if (same && keepsEqualScores(f->number, f->kind)) return m;
  if (!f->minimize)
    for (double& x : s) x = -x;
  return ZovSelectByRule(f->solver, c, s.data(), m, f->number, f->kind);
}

std::int64_t drawOne(KivCPI* solver, std::int64_t* c, std::int64_t m) {
  if (m <= 0) return 0;
  std::swap(c[0], c[randomOf(solver)->getInt(m)]);
  return 1;
}

bool allBinaryVars(ZovIntVarPtrArray vars) {
  for (std::int64_t i = 0; i < ZovArraySize(vars); ++i)
    if (!ZovIsA<ZovBinaryVarI>(vars[i])) return false;
  return true;
}

class BuiltinVarFilter final : public ZovKSRVarFilterI {
public:
  BuiltinVarFilter(KivCPI* s, const ZovVarEvaluatorRow* row, bool minimize, double number, std::int32_t kind,
                   std::int64_t p)
      : ZovKSRVarFilterI(s, minimize, number, kind, row->name),
        row_(row),
        keepsOpenBinaries_(row->score == &domainSize && keepsEqualScores(number, kind)) {
    parameter = p;
  }
  double evaluate(ZovKSRIntVarI* x) override { return row_->score(solver, x, parameter); }
  // The scores straight from the row, without the evaluation hook per candidate.
  std::int64_t filter(std::int64_t* c, std::int64_t m, ZovVarChooserI* chooser) override {
    ZovDefaultSearch* search = searchOf(solver);
    const auto score = row_->score;
    const ZovIntVarPtrArray vars = chooser->vars;
    if (keepsOpenBinaries_ && m > 0 &&
        (chooser->openBinaryCandidates || allOpenBinaries(vars, c, m, chooser->binaryOnly))) {
      // Every candidate has two values: all of them are within the tolerance of the best size.
      search->currentVarIndex = c[m - 1];
      return m;
    }
    return scoreAndSelect(this, c, m, [&](std::int64_t i) {
      search->currentVarIndex = i;
      return score(solver, vars[i], parameter);
    });
  }
  bool needsImpacts() const override { return row_->needsImpacts; }
  const ZovVarEvaluatorRow* getRow() const { return row_; }
  // Whether the filter keeps every open 0-1 candidate as it is.
  bool keepsOpenBinaries() const { return keepsOpenBinaries_; }

private:
  // Whether the candidates are all open 0-1 variables.
  static bool allOpenBinaries(ZovIntVarPtrArray vars, const std::int64_t* c, std::int64_t m, bool binaryOnly) {
    for (std::int64_t i = 0; i < m; ++i) {
      const ZovKSRIntVarI* x = vars[c[i]];
      if ((!binaryOnly && !ZovIsA<ZovBinaryVarI>(x)) || static_cast<const ZovBinaryVarI*>(x)->isFixed()) return false;
    }
    return true;
  }
  const ZovVarEvaluatorRow* row_;
  // A domain-size rule with a tolerance keeps every open 0-1 variable.
  bool keepsOpenBinaries_;
};

class BuiltinValueFilter final : public ZovKSRValueFilterI {
public:
  BuiltinValueFilter(KivCPI* s, const ZovValueEvaluatorRow* row, bool minimize, double number, std::int32_t kind)
      : ZovKSRValueFilterI(s, minimize, number, kind, row->name), row_(row) {}
  double evaluate(ZovKSRIntVarI* x, std::int64_t v) override { return row_->score(solver, x, v); }
  bool needsImpacts() const override { return row_->needsImpacts; }
  // Values of magnitude at most 2^52 are exact and a unit apart as scores: a threshold below the
  // smallest plus one half keeps that value alone (or none, below it).
  bool keepsSmallestAlone() const override {
    return row_->score == &valueItself && minimize != 0 && !evaluator && !(randomProportion > 0) &&
           kind == ZovAbsoluteTolerance && !(number >= 0.5);
  }

private:
  const ZovValueEvaluatorRow* row_;
};

class RandomVarFilter final : public ZovKSRVarFilterI {
public:
  explicit RandomVarFilter(KivCPI* s) : ZovKSRVarFilterI(s, true, 0, 0, nullptr) {}
  std::int64_t filter(std::int64_t* c, std::int64_t m, ZovVarChooserI*) override { return drawOne(solver, c, m); }
};
class RandomValueFilter final : public ZovKSRValueFilterI {
public:
  explicit RandomValueFilter(KivCPI* s) : ZovKSRValueFilterI(s, true, 0, 0, nullptr) {}
  std::int64_t filter(std::int64_t* c, std::int64_t m, ZovValueChooserI*) override { return drawOne(solver, c, m); }
};

class FixedFirstFilter final : public ZovVarFirstFilterI {
public:
  FixedFirstFilter(ZovManagerI* m, ZovIntVarPtrArray vars)
      : manager_(m), vars_(vars), n_(ZovArraySize(vars)), binaryOnly_(allBinaryVars(vars)) {
    order_ = words(n_);
    std::iota(order_, order_ + n_, std::int64_t{0});
    active_ = n_;
  }
  bool listsOpenOnly() const override { return true; }
  std::int64_t firstCandidates(std::int64_t* out) override {
    const std::int64_t a = moveFixedOut();
    std::copy(order_, order_ + a, out);
    return a;
  }
  // The pass of firstCandidates without the copy: the unfixed variables are then activeAt(0) to
  // activeAt(count - 1), in the order firstCandidates lists them; their count.
  std::int64_t moveFixedOut() {
    const std::int64_t a = binaryOnly_ ? moveFixedLast<ZovBinaryVarI>() : moveFixedLast<ZovKSRIntVarI>();
    if (a != active_) manager_->setReversible(active_, a);
    if (position_) {
      pending_ = 0;
      rescan_ = false;
    }
    return a;
  }
  void reset() override {
    std::iota(order_, order_ + n_, std::int64_t{0});
    if (position_) {
      std::iota(position_, position_ + n_, std::int64_t{0});
      rescan_ = true;
    }
  }

  // From now on the variables found fixed are told (noteFixed), so that catchUp can do what the
  // pass of firstCandidates does by visiting only them.
  void track() {
    position_ = words(n_);
    std::iota(position_, position_ + n_, std::int64_t{0});
    pendingList_ = words(n_);
    heap_ = words(n_);
    fixedMark_ = static_cast<unsigned char*>(manager_->alloc(static_cast<std::uint64_t>(n_ > 0 ? n_ : 1)));
    std::fill(fixedMark_, fixedMark_ + (n_ > 0 ? n_ : 1), static_cast<unsigned char>(0));
    rescan_ = true;
  }
  static void noteFixed(void* self, std::int64_t index) {
    auto* f = static_cast<FixedFirstFilter*>(self);
    if (f->rescan_) return;
    if (f->pending_ == f->n_) {
      f->rescan_ = true;
      return;
    }
    f->pendingList_[f->pending_++] = index;
  }
  // The pass of firstCandidates over the fixed variables only: it visits the positions below the
  // active count in increasing order and moves each fixed variable met there to the end (the one
  // that takes its place is looked at next), so taking the smallest position holding a fixed
  // variable each time gives the same permutation and count.
  void catchUp() {
    if (rescan_) {
      firstCandidates(heap_);
      return;
    }
    std::int64_t a = active_;
    std::int64_t* heapEnd = heap_;
    auto push = [&](std::int64_t p) {
      *heapEnd++ = p;
      std::push_heap(heap_, heapEnd, std::greater<>());
    };
    // The variables below the active count that are fixed are the ones told: they are marked, so
    // that a variable moved down from the end is tested by its mark, not by a look at it.
    for (std::int64_t k = 0; k < pending_; ++k) {
      const std::int64_t index = pendingList_[k];
      if (!vars_[index]->isFixed()) continue;
      fixedMark_[index] = 1;
      if (position_[index] < a) push(position_[index]);
    }
    while (heapEnd != heap_) {
      std::pop_heap(heap_, heapEnd, std::greater<>());
      const std::int64_t p = *--heapEnd;
      if (p >= a || !fixedMark_[order_[p]]) continue;
      exchange(p, --a);
      if (p < a && fixedMark_[order_[p]]) push(p);
    }
    for (std::int64_t k = 0; k < pending_; ++k) fixedMark_[pendingList_[k]] = 0;
    pending_ = 0;
    if (a != active_) manager_->setReversible(active_, a);
  }
  std::int64_t countActive() const { return active_; }
  std::int64_t activeAt(std::int64_t p) const { return order_[p]; }
  // The variable at position p as the choice: once it is fixed, catchUp reads its position, which
  // is fetched now.
  std::int64_t chosenAt(std::int64_t p) const {
    const std::int64_t index = order_[p];
    if (position_) __builtin_prefetch(position_ + index);
    return index;
  }
  // Orders variable indexes as the first filter lists them.
  void sortByPosition(std::int64_t* c, std::int64_t m) const {
    std::sort(c, c + m, [this](std::int64_t a, std::int64_t b) { return position_[a] < position_[b]; });
  }
  // The unfixed variables as firstCandidates lists them, once catchUp has run.
  std::int64_t listActive(std::int64_t* out) const {
    std::copy(order_, order_ + active_, out);
    return active_;
  }

private:
  std::int64_t* words(std::int64_t n) {
    return static_cast<std::int64_t*>(
        manager_->alloc(sizeof(std::int64_t) * static_cast<std::uint64_t>(n > 0 ? n : 1)));
  }
  // Moves the fixed variables below the active count behind the open ones; the new count. Over
  // 0-1 variables alone the test is the variable class's own, without a virtual call.
  template <class Var>
  std::int64_t moveFixedLast() {
    std::int64_t a = active_;
    for (std::int64_t i = 0; i < a;) {
      if (static_cast<const Var*>(vars_[order_[i]])->isFixed())
        exchange(i, --a);
      else
        ++i;
    }
    return a;
  }
  void exchange(std::int64_t i, std::int64_t j) {
    std::swap(order_[i], order_[j]);
    if (position_) {
      position_[order_[i]] = i;
      position_[order_[j]] = j;
    }
  }

  ZovManagerI* manager_;
  ZovIntVarPtrArray vars_;
  std::int64_t n_;
  bool binaryOnly_;
  std::int64_t* order_;
  std::int64_t active_;
  // Kept only once tracked: the position of each variable in the order, the variables told fixed
  // since the last look, room for the heap of their positions, and their marks.
  std::int64_t* position_ = nullptr;
  std::int64_t* pendingList_ = nullptr;
  std::int64_t pending_ = 0;
  std::int64_t* heap_ = nullptr;
  // Set, during catchUp only, for the told variables found fixed.
  unsigned char* fixedMark_ = nullptr;
  bool rescan_ = true;
};
}  // namespace

const ZovVarEvaluatorRow* ZovFindVarEvaluator(const char* name) { return findRow(VarEvaluators, name); }
const ZovValueEvaluatorRow* ZovFindValueEvaluator(const char* name) { return findRow(ValueEvaluators, name); }

std::int64_t ZovKSRVarFilterI::filter(std::int64_t* c, std::int64_t m, ZovVarChooserI* chooser) {
  ZovDefaultSearch* search = searchOf(solver);
  return scoreAndSelect(this, c, m, [&](std::int64_t i) {
    search->currentVarIndex = i;
    return evaluator ? evaluator->eval(solver, chooser->modelVars, i) : evaluate(chooser->vars[i]);
  });
}

std::int64_t ZovKSRValueFilterI::filter(std::int64_t* c, std::int64_t m, ZovValueChooserI* chooser) {
  if (randomProportion > 0 && randomOf(solver)->getFloat() <= randomProportion) return drawOne(solver, c, m);
  const std::int64_t index = searchOf(solver)->currentVarIndex;
  ZovKSRIntVarI* x = chooser->vars[index];
  return scoreAndSelect(this, c, m, [&](std::int64_t v) {
    return evaluator ? evaluator->eval(solver, chooser->modelVars, index, v) : evaluate(x, v);
  });
}

ZovKSRVarFilterI* ZovMakeVarFilter(KivCPI* solver, const char* name, bool minimize, double number, std::int32_t kind,
                                   std::int64_t parameter) {
  const ZovVarEvaluatorRow* row = ZovFindVarEvaluator(name);
  if (!row) return nullptr;
  return solver->getManager()->make<BuiltinVarFilter>(solver, row, minimize, number, kind, parameter);
}
ZovKSRValueFilterI* ZovMakeValueFilter(KivCPI* solver, const char* name, bool minimize, double number,
                                       std::int32_t kind) {
  const ZovValueEvaluatorRow* row = ZovFindValueEvaluator(name);
  if (!row) return nullptr;
  return solver->getManager()->make<BuiltinValueFilter>(solver, row, minimize, number, kind);
}
ZovKSRVarFilterI* ZovMakeCustomVarFilter(KivCPI* solver, ZovCustomVarEvalI* eval, bool minimize, double number,
                                         std::int32_t kind) {
  auto* f = solver->getManager()->make<ZovKSRVarFilterI>(solver, minimize, number, kind, nullptr);
  f->evaluator = eval;
  return f;
}
ZovKSRValueFilterI* ZovMakeCustomValueFilter(KivCPI* solver, ZovCustomValueEvalI* eval, bool minimize, double number,
                                             std::int32_t kind) {
  auto* f = solver->getManager()->make<ZovKSRValueFilterI>(solver, minimize, number, kind, nullptr);
  f->evaluator = eval;
  return f;
}
ZovKSRVarFilterI* ZovMakeRandomVarFilter(KivCPI* solver) { return solver->getManager()->make<RandomVarFilter>(solver); }
ZovKSRValueFilterI* ZovMakeRandomValueFilter(KivCPI* solver) {
  return solver->getManager()->make<RandomValueFilter>(solver);
}
ZovVarFirstFilterI* ZovMakeFixedFirstFilter(KivCPI* solver, ZovIntVarPtrArray vars) {
  return solver->getManager()->make<FixedFirstFilter>(solver->getManager(), vars);
}

template <class F>
void ZovFilterList<F>::append(ZovManagerI* m, F* f) {
  if (size == capacity) {
    std::int64_t want = 1;
    while (want < size + 1) want *= 2;
    auto** grown = static_cast<F**>(m->alloc(sizeof(F*) * static_cast<std::uint64_t>(want)));
    std::copy(items, items + size, grown);
    items = grown;
    capacity = want;
  }
  items[size++] = f;
}
template struct ZovFilterList<ZovKSRVarFilterI>;
template struct ZovFilterList<ZovKSRValueFilterI>;

// ---- choosers --------------------------------------------------------------------------------------

namespace {
// Sets the choice context for the duration of one choice.
class ChoiceScope {
public:
  ChoiceScope(KivCPI* solver, const void* modelVars, std::int64_t index) : search_(searchOf(solver)) {
    search_->currentPhaseVars = modelVars;
    search_->currentVarIndex = index;
  }
  ~ChoiceScope() {
    search_->currentPhaseVars = nullptr;
    search_->currentVarIndex = -1;
  }

private:
  ZovDefaultSearch* search_;
};

bool anyUnfixed(ZovIntVarPtrArray vars) {
  for (std::int64_t i = 0; i < ZovArraySize(vars); ++i)
    if (!vars[i]->isFixed()) return true;
  return false;
}

template <class F>
bool anyNeedsImpacts(const ZovFilterList<F>& list) {
  for (std::int64_t i = 0; i < list.size; ++i)
    if (list.items[i]->needsImpacts()) return true;
  return false;
}
template <class F>
bool anyCustomEvaluator(const ZovFilterList<F>& list) {
  for (std::int64_t i = 0; i < list.size; ++i)
    if (list.items[i]->evaluator) return true;
  return false;
}
// Up to this many kept candidates are drawn from without listing every unfixed variable.
constexpr std::int64_t FewKept = 32;

// The evaluators whose score a domain alone gives, and whether its bounds alone do.
struct DomainScore {
  const char* name;
  bool range;
};
constexpr DomainScore DomainScores[] = {{"DomainSize", false}, {"DomainMin", true}, {"DomainMax", true}};

// A score index for a chooser over many variables whose first filter lists the unfixed variables
// and whose one filter is a domain score under a tolerance rule (then perhaps the random filter);
// null otherwise.
ZovChooserScoreIndexI* makeScoreIndex(KivCPI* s, ZovIntVarPtrArray v, bool binaryOnly, ZovVarFirstFilterI* first,
                                      const ZovFilterList<ZovKSRVarFilterI>& list) {
  if (ZovArraySize(v) < ZovChooserIndexMinSize) return nullptr;
  auto* fixedFirst = dynamic_cast<FixedFirstFilter*>(first);
  if (!fixedFirst || list.size < 1 || list.size > 2) return nullptr;
  if (list.size == 2 && !dynamic_cast<const RandomVarFilter*>(list.items[1])) return nullptr;
  const auto* f = dynamic_cast<const BuiltinVarFilter*>(list.items[0]);
  if (!f || (f->kind != ZovAbsoluteTolerance && f->kind != ZovRelativeTolerance)) return nullptr;
  for (const DomainScore& d : DomainScores) {
    if (std::strcmp(d.name, f->getRow()->name) != 0) continue;
    fixedFirst->track();
    auto* index = s->getManager()->make<ZovChooserScoreIndexI>(s, v, f->getRow()->score, f->parameter, d.range,
                                                               binaryOnly, f->minimize != 0, f->number, f->kind,
                                                               &FixedFirstFilter::noteFixed, fixedFirst);
    s->getManager()->addUncounted(index);
    return index;
  }
  return nullptr;
}
}  // namespace

ZovVarChooserI::ZovVarChooserI(KivCPI* s, const void* mv, ZovIntVarPtrArray v, ZovCustomVarChooserI* c)
    : solver(s), modelVars(mv), vars(v), custom(c) {}

ZovVarChooserI::ZovVarChooserI(KivCPI* s, const void* mv, ZovIntVarPtrArray v, ZovVarFirstFilterI* f,
                               const ZovFilterList<ZovKSRVarFilterI>& list)
    : solver(s),
      modelVars(mv),
      vars(v),
      first(f),
      filters(list),
      binaryOnly(allBinaryVars(v)),
      openBinaryCandidates(binaryOnly && f && f->listsOpenOnly()) {
  const std::int64_t n = ZovArraySize(v);
  candidates = static_cast<std::int64_t*>(
      s->getManager()->alloc(sizeof(std::int64_t) * static_cast<std::uint64_t>(n > 0 ? n : 1)));
  // The default rule over open 0-1 variables: the first filter lists them, the size filter keeps
  // them all, and the random filter draws one.
  const auto* size = list.size == 2 ? dynamic_cast<const BuiltinVarFilter*>(list.items[0]) : nullptr;
  drawsAmongOpen = openBinaryCandidates && dynamic_cast<FixedFirstFilter*>(f) && size && size->keepsOpenBinaries() &&
                   !size->evaluator && dynamic_cast<const RandomVarFilter*>(list.items[1]);
}

void ZovVarChooserI::keepScoreIndex() {
  if (!scoreIndex) scoreIndex = makeScoreIndex(solver, vars, binaryOnly, first, filters);
}

void ZovVarChooserI::reset(std::int64_t) {
  if (first) first->reset();
}

bool ZovVarChooserI::isCustom() const { return custom != nullptr || anyCustomEvaluator(filters); }
bool ZovVarChooserI::needsImpacts() const { return anyNeedsImpacts(filters); }

std::int64_t ZovVarChooserI::choose() {
  ChoiceScope scope(solver, modelVars, -1);
  if (custom) {
    const std::int64_t n = ZovArraySize(vars);
    for (;;) {
      if (!anyUnfixed(vars)) return -1;
      const std::int64_t r = custom->choose(solver, modelVars);
      if (r < -1 || r >= n)
        throw KivCP::Exception("KivInt KivIntVarChooser::choose(...) : index returned is outside of range");
      if (r == -1)
        throw KivCP::Exception(
            "KivInt KivIntVarChooser::choose(...) : unfixed variables remains while the function return -1");
      if (!vars[r]->isFixed()) return r;
    }
  }
  std::int64_t m = 0;
  if (scoreIndex && scoreIndex->isReady()) {
    // The first filter's pass and the first filter's selection read from the index; the literal
    // steps run only when a tie leaves the random filter something to draw from.
    auto* fixedFirst = static_cast<FixedFirstFilter*>(first);
    fixedFirst->catchUp();
    std::int64_t kept[FewKept + 1];
    if (filters.size == 1) return scoreIndex->kept(kept, 0) == 0 ? -1 : kept[0];
    if (scoreIndex->keepsAll()) {
      // Every unfixed variable is kept: the draw picks among them in the first filter's order.
      const std::int64_t a = fixedFirst->countActive();
      return a == 1 ? fixedFirst->chosenAt(0) : fixedFirst->chosenAt(randomOf(solver)->getInt(a));
    }
    const std::int64_t k = scoreIndex->kept(kept, FewKept);
    if (k <= 1) return k == 0 ? -1 : kept[0];
    if (k <= FewKept) {
      // The random filter draws among the kept ones in the first filter's order.
      fixedFirst->sortByPosition(kept, k);
      drawOne(solver, kept, k);
      return kept[0];
    }
    m = fixedFirst->listActive(candidates);
  } else if (drawsAmongOpen) {
    // What the filters would do to the listed candidates, without listing them: the size filter
    // keeps them all and the random filter draws one when there are two or more.
    auto* fixedFirst = static_cast<FixedFirstFilter*>(first);
    const std::int64_t a = fixedFirst->moveFixedOut();
    if (a <= 1) return a == 0 ? -1 : fixedFirst->activeAt(0);
    return fixedFirst->activeAt(randomOf(solver)->getInt(a));
  } else {
    m = first->firstCandidates(candidates);
  }
  if (m == 0) return -1;
  for (std::int64_t i = 0; i < filters.size && m >= 2; ++i) m = filters.items[i]->filter(candidates, m, this);
  if (m == 0) return -1;
  return *std::min_element(candidates, candidates + m);
}

ZovValueChooserI::ZovValueChooserI(KivCPI* s, const void* mv, ZovIntVarPtrArray v, ZovCustomValueChooserI* c)
    : solver(s), modelVars(mv), vars(v), custom(c) {}
ZovValueChooserI::ZovValueChooserI(KivCPI* s, const void* mv, ZovIntVarPtrArray v,
                                   const ZovFilterList<ZovKSRValueFilterI>& list)
    : solver(s), modelVars(mv), vars(v), filters(list) {}

bool ZovValueChooserI::isCustom() const { return custom != nullptr || anyCustomEvaluator(filters); }
bool ZovValueChooserI::needsImpacts() const { return anyNeedsImpacts(filters); }

std::int64_t ZovValueChooserI::chooseValue(std::int64_t index) {
  ZovKSRIntVarI* x = vars[index];
  if (custom) {
    if (x->isFixed()) return x->getValue();
    ChoiceScope scope(solver, modelVars, index);
    const std::int64_t v = custom->choose(solver, modelVars, index);
    if (!x->isInDomain(v))
      throw KivCP::Exception("KivInt KivIntValueChooser::choose(...) : value returned is outside of domain");
    return v;
  }
  if (filters.size == 0) return x->getMin();
  // A domain listed whole starts at its minimum (a sampled one draws random numbers); when the
  // first filter leaves that value alone or none, the later filters do not run and it is the choice.
  constexpr std::int64_t ExactScores = std::int64_t{1} << 52;
  if (x->getSize() <= ZovWholeSampleSize && x->getMin() >= -ExactScores && x->getMax() <= ExactScores &&
      filters.items[0]->keepsSmallestAlone())
    return x->getMin();
  ChoiceScope scope(solver, modelVars, index);
  auto pick = [&](std::int64_t* values, std::int64_t m) {
    for (std::int64_t i = 0; i < filters.size && m >= 2; ++i) m = filters.items[i]->filter(values, m, this);
    return m == 0 ? values[0] : *std::min_element(values, values + m);
  };
  // A small domain is its own sample (every value, upward) and needs no vector.
  constexpr std::int64_t FewValues = 16;
  if (x->getSize() <= FewValues) {
    std::int64_t few[FewValues];
    std::int64_t m = 0;
    for (std::int64_t v = x->getMin();; v = x->getNextValue(v)) {
      few[m++] = v;
      if (v >= x->getMax()) break;
    }
    return pick(few, m);
  }
  std::vector<std::int64_t> values;
  searchOf(solver)->sampleValues(x, values);
  return pick(values.data(), static_cast<std::int64_t>(values.size()));
}

ZovRandomValueChooser::ZovRandomValueChooser(KivCPI* s, ZovIntVarPtrArray v)
    : ZovValueChooserI(s, nullptr, v, ZovFilterList<ZovKSRValueFilterI>{}) {}

std::int64_t ZovRandomValueChooser::chooseValue(std::int64_t index) {
  std::vector<std::int64_t> values;
  searchOf(solver)->sampleValues(vars[index], values);
  return values[static_cast<std::size_t>(randomOf(solver)->getInt(static_cast<std::int64_t>(values.size())))];
}
