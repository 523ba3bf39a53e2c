// Timetable edge finding on a discrete resource: the energy of a window [est, lct) is the free
// energy of the tasks inside it (their energy outside their compulsory parts) plus the timetable
// energy of every compulsory part in the window. A quadratic pass and a pass over trees; both fall
// back to edge finding over the energy tree when no task has a compulsory part.
#include <algorithm>

#include "zovp/kernel/manager.h"
#include "zovp/sched/ef_discrete.h"
#include "zovp/sched/ef_task_table.h"
#include "zovp/sched/ef_trees.h"

namespace {

using Table = ZovsEFTaskTableI;
constexpr std::int64_t ttEfM = Table::kTimeMax;
constexpr std::int64_t kTtEfPlus = Table::kPlusInfinity;

// The length of task i's compulsory part [lst, ect), 0 without one; only regular tasks have one.
std::int64_t ttCompulsoryLength(const Table* t, std::int64_t i) {
  if (!t->isRegular(i)) return 0;
  std::int64_t q = t->est(i) + 2 * t->duration(i) - t->lct(i);
  return q > 0 ? q : 0;
}

std::int64_t ttKeyA(const Table* t, std::int64_t i) { return std::min(t->ect(i), t->lst(i)); }
std::int64_t ttKeyB(const Table* t, std::int64_t i) { return std::max(t->ect(i), t->lst(i)); }

// The tree of the update phase of timetable edge finding with trees, six values per node: e (the
// free energy of Theta), Env (its envelope with C x est + AE), w2, Env^c (the envelope with C - c in
// place of C), w4 and w5. A candidate x is a leaf out of Theta with w5 = -c x est_x; w2 is the
// largest Env of a Theta suffix starting left of a candidate plus that candidate's w5, w4 the
// largest Env^c of a Theta suffix starting right of a candidate.
class ZovsTimetableThetaLambdaTree {
public:
  static constexpr std::int64_t kWords = 6;
  static constexpr std::int64_t kMinus = -Table::kPlusInfinity;
  static std::int64_t wordsFor(std::int64_t n) { return (ZovsEFTreeLayoutFor(n).lastNode + 1) * kWords; }
  ZovsTimetableThetaLambdaTree(std::int64_t* words, std::int64_t n, const std::int64_t* estRank)
      : w_(words), n_(n), layout_(ZovsEFTreeLayoutFor(n)), estRank_(estRank) {}
  void reset() {
    for (std::int64_t k = 1; k <= layout_.lastNode; ++k) setEmpty(node(k));
  }
  void setTheta(std::int64_t i, std::int64_t e, std::int64_t env, std::int64_t envC) {
    std::int64_t* v = node(leafOf(i));
    setEmpty(v);
    v[E] = e;
    v[Env] = env;
    v[EnvC] = envC;
  }
  // Computes the internal nodes bottom-up once the leaves are filled.
  void build() {
    std::int64_t lo = layout_.leaves;
    std::int64_t hi = layout_.leaves + n_ - 1;
    while (lo > 1) {
      lo /= 2;
      hi /= 2;
      for (std::int64_t k = hi; k >= lo; --k) combine(k);
    }
  }
  void removeTheta(std::int64_t i) {
    std::int64_t* v = node(leafOf(i));
    v[E] = 0;
    v[Env] = -ttEfM;
    v[EnvC] = kMinus;
    update(leafOf(i));
  }
  void makeCandidate(std::int64_t i, std::int64_t w5) {
    node(leafOf(i))[W5] = w5;
    update(leafOf(i));
  }
  void removeCandidate(std::int64_t i) {
    node(leafOf(i))[W5] = -ttEfM;
    update(leafOf(i));
  }
  std::int64_t w2() const { return node(1)[W2]; }
  std::int64_t w4() const { return node(1)[W4]; }
  // The candidate (position in the est order) that the root's w2 names.
  std::int64_t w2Candidate() const {
    std::int64_t k = 1;
    while (k < layout_.leaves) {
      const std::int64_t* v = node(k);
      const std::int64_t* l = node(2 * k);
      const std::int64_t* r = node(2 * k + 1);
      if (v[W2] == r[W2]) {
        k = 2 * k + 1;
      } else if (v[W2] == l[Env] + r[E] + r[W5]) {
        return largestW5(2 * k + 1);
      } else {
        k = 2 * k;
      }
    }
    return k - layout_.leaves;
  }
  // The candidate and the Theta suffix start (positions in the est order) that the root's w4 names.
  void w4Pair(std::int64_t& candidate, std::int64_t& start) const {
    std::int64_t k = 1;
    while (k < layout_.leaves) {
      const std::int64_t* v = node(k);
      const std::int64_t* l = node(2 * k);
      const std::int64_t* r = node(2 * k + 1);
      if (l[W5] == -ttEfM) {
        k = 2 * k + 1;
      } else if (v[W4] == r[EnvC]) {
        candidate = largestW5(2 * k);
        std::int64_t g = 2 * k + 1;
        while (g < layout_.leaves) g = node(g)[EnvC] == node(2 * g + 1)[EnvC] ? 2 * g + 1 : 2 * g;
        start = g - layout_.leaves;
        return;
      } else {
        k = 2 * k;
      }
    }
    candidate = start = k - layout_.leaves;
  }
  std::int64_t depth() const { return layout_.depth; }

private:
  enum Word : std::int64_t { E = 0, Env = 1, W2 = 2, EnvC = 3, W4 = 4, W5 = 5 };
  static void setEmpty(std::int64_t* v) {
    v[E] = 0;
    v[Env] = -ttEfM;
    v[W2] = kMinus;
    v[EnvC] = kMinus;
    v[W4] = kMinus;
    v[W5] = -ttEfM;
  }
  std::int64_t* node(std::int64_t k) { return w_ + k * kWords; }
  const std::int64_t* node(std::int64_t k) const { return w_ + k * kWords; }
  std::int64_t leafOf(std::int64_t i) const { return layout_.leaves + estRank_[i]; }
  void combine(std::int64_t k) {
    const std::int64_t* l = node(2 * k);
    const std::int64_t* r = node(2 * k + 1);
    std::int64_t* v = node(k);
    v[E] = l[E] + r[E];
    v[Env] = std::max(r[Env], l[Env] + r[E]);
    v[EnvC] = std::max(r[EnvC], l[EnvC] + r[E]);
    v[W5] = std::max(l[W5], r[W5]);
    v[W2] = std::max({r[W2], r[W5] == -ttEfM ? kMinus : l[Env] + r[E] + r[W5], l[W2] + r[E]});
    v[W4] = l[W5] == -ttEfM ? r[W4] : std::max(r[EnvC], l[W4] + r[E]);
  }
  void update(std::int64_t k) {
    for (k /= 2; k >= 1; k /= 2) combine(k);
  }
  std::int64_t largestW5(std::int64_t k) const {
    while (k < layout_.leaves) k = node(2 * k + 1)[W5] == node(k)[W5] ? 2 * k + 1 : 2 * k;
    return k - layout_.leaves;
  }

  std::int64_t* w_;
  std::int64_t n_;
  ZovsEFTreeLayout layout_;
  const std::int64_t* estRank_;
};

// The four-value variant of the last phase: e, Env (the envelope with C - K in place of C), w2 and
// w3. A candidate x is a leaf out of Theta with w3 = K x keyA_x; w2 is the largest w3 of a
// candidate plus the Env of a Theta suffix starting right of it.
class ZovsTimetableLastTree {
public:
  static constexpr std::int64_t kWords = 4;
  static constexpr std::int64_t kMinus = -Table::kPlusInfinity;
  ZovsTimetableLastTree(std::int64_t* words, std::int64_t n, const std::int64_t* estRank)
      : w_(words), n_(n), layout_(ZovsEFTreeLayoutFor(n)), estRank_(estRank) {}
  void reset() {
    for (std::int64_t k = 1; k <= layout_.lastNode; ++k) setEmpty(node(k));
  }
  void setTheta(std::int64_t i, std::int64_t e, std::int64_t env) {
    std::int64_t* v = node(leafOf(i));
    setEmpty(v);
    v[E] = e;
    v[Env] = env;
  }
  void setCandidate(std::int64_t i, std::int64_t w3) {
    std::int64_t* v = node(leafOf(i));
    setEmpty(v);
    v[W3] = w3;
  }
  void buildLast() {
    std::int64_t lo = layout_.leaves;
    std::int64_t hi = layout_.leaves + n_ - 1;
    while (lo > 1) {
      lo /= 2;
      hi /= 2;
      for (std::int64_t k = hi; k >= lo; --k) combine(k);
    }
  }
  // Task i leaves Theta, and becomes a candidate of value w3 unless w3 is -(2^52-2).
  void leaveTheta(std::int64_t i, std::int64_t w3) {
    setCandidate(i, w3);
    update(leafOf(i));
  }
  void removeCandidate(std::int64_t i) {
    node(leafOf(i))[W3] = -ttEfM;
    update(leafOf(i));
  }
  std::int64_t w2() const { return node(1)[W2]; }
  // The candidate and the Theta suffix start (positions in the est order) that the root's w2
  // names; false when the descent meets no node that combines them.
  bool w2Pair(std::int64_t& candidate, std::int64_t& start) const {
    std::int64_t k = 1;
    while (k < layout_.leaves) {
      const std::int64_t* v = node(k);
      const std::int64_t* l = node(2 * k);
      const std::int64_t* r = node(2 * k + 1);
      if (v[W2] == r[W2]) {
        k = 2 * k + 1;
      } else if (v[W2] == l[W2] + r[E]) {
        k = 2 * k;
      } else {
        std::int64_t g = 2 * k;
        while (g < layout_.leaves) g = node(2 * g + 1)[W3] == node(g)[W3] ? 2 * g + 1 : 2 * g;
        candidate = g - layout_.leaves;
        g = 2 * k + 1;
        while (g < layout_.leaves) g = node(g)[Env] == node(2 * g + 1)[Env] ? 2 * g + 1 : 2 * g;
        start = g - layout_.leaves;
        return true;
      }
    }
    return false;
  }
  std::int64_t depth() const { return layout_.depth; }

private:
  enum Word : std::int64_t { E = 0, Env = 1, W2 = 2, W3 = 3 };
  static void setEmpty(std::int64_t* v) {
    v[E] = 0;
    v[Env] = -ttEfM;
    v[W2] = kMinus;
    v[W3] = -ttEfM;
  }
  std::int64_t* node(std::int64_t k) { return w_ + k * kWords; }
  const std::int64_t* node(std::int64_t k) const { return w_ + k * kWords; }
  std::int64_t leafOf(std::int64_t i) const { return layout_.leaves + estRank_[i]; }
  void combine(std::int64_t k) {
    const std::int64_t* l = node(2 * k);
    const std::int64_t* r = node(2 * k + 1);
    std::int64_t* v = node(k);
    v[E] = l[E] + r[E];
    v[Env] = std::max(r[Env], l[Env] + r[E]);
    v[W3] = std::max(l[W3], r[W3]);
    v[W2] = l[W3] == -ttEfM ? r[W2] : std::max({r[W2], l[W2] + r[E], l[W3] + r[Env]});
  }
  void update(std::int64_t k) {
    for (k /= 2; k >= 1; k /= 2) combine(k);
  }

  std::int64_t* w_;
  std::int64_t n_;
  ZovsEFTreeLayout layout_;
  const std::int64_t* estRank_;
};

}  // namespace

std::int64_t ZovsEFTaskTableI::timetableEnergies(std::int64_t* fe, std::int64_t* ae, std::int64_t* al) const {
  const std::int64_t n = taskCount_;
  for (std::int64_t k = 0; k < n; ++k) {
    std::int64_t i = estOrder_[k];
    fe[i] = energy(i) - ttCompulsoryLength(this, i) * height(i);
  }
  // Right to left over the end maxes, the end mins and start maxes of the compulsory parts and the
  // start mins: energy after each time, heights changing at the parts' ends.
  std::int64_t kl = 0;
  std::int64_t kc = n - 1;
  std::int64_t ks = 0;
  std::int64_t ke = n - 1;
  auto skipPlain = [&]() {
    while (kc >= 0 && ttCompulsoryLength(this, ectOrder_[kc]) == 0) --kc;
    while (ks < n && ttCompulsoryLength(this, lstOrder_[ks]) == 0) ++ks;
  };
  skipPlain();
  std::int64_t h = 0;
  std::int64_t previous = 0;
  std::int64_t S = 0;
  while (ke >= 0) {
    std::int64_t time = est_[estOrder_[ke]];
    if (kl < n) time = std::max(time, lct(lctOrder_[kl]));
    if (kc >= 0) time = std::max(time, ect(ectOrder_[kc]));
    if (ks < n) time = std::max(time, lst(lstOrder_[ks]));
    if (h != 0) S += (previous - time) * h;
    previous = time;
    for (; kl < n && lct(lctOrder_[kl]) == time; ++kl) al[lctOrder_[kl]] = S;
    for (; kc >= 0 && ect(ectOrder_[kc]) == time; skipPlain()) h += height(ectOrder_[kc--]);
    for (; ks < n && lst(lstOrder_[ks]) == time; skipPlain()) h -= height(lstOrder_[ks++]);
    for (; ke >= 0 && est_[estOrder_[ke]] == time; --ke) ae[estOrder_[ke]] = S;
  }
  return S;
}

void ZovsEFTaskTableI::splitByCompulsoryPart(std::int64_t* listA, std::int64_t* listB) const {
  const std::int64_t n = taskCount_;
  std::copy_n(estOrder_, n, listA);
  std::copy_n(estOrder_, n, listB);
  // On equal keys the end-min event comes first: list A holds the end min of a task without a
  // compulsory part, list B the end min of a task with one.
  std::sort(listA, listA + n, [this](std::int64_t a, std::int64_t b) {
    std::int64_t ka = ttKeyA(this, a);
    std::int64_t kb = ttKeyA(this, b);
    if (ka != kb) return ka < kb;
    return (ttCompulsoryLength(this, a) > 0) < (ttCompulsoryLength(this, b) > 0);
  });
  std::sort(listB, listB + n, [this](std::int64_t a, std::int64_t b) {
    std::int64_t ka = ttKeyB(this, a);
    std::int64_t kb = ttKeyB(this, b);
    if (ka != kb) return ka > kb;
    return (ttCompulsoryLength(this, a) > 0) > (ttCompulsoryLength(this, b) > 0);
  });
}

// ---------------------------------------------------------------------------------------------
// The quadratic pass

void ZovsEFTaskTableI::runTimetableEdgeFindingN2Sweep() {
  bool out = false;
  runTimetableEdgeFindingN2(out);
  requeueAsked_ = out;
}

bool ZovsEFTaskTableI::takeRequeueRequest(bool tableUnchanged) {
  bool again = requeueAsked_ && !(tableUnchanged && requeued_);
  requeueAsked_ = false;
  requeued_ = again;
  return again;
}

void ZovsEFTaskTableI::runTimetableEdgeFindingN2(bool& out) {
  out = false;
  requeueAsked_ = false;
  sortByCompletionAndLatestStart();
  computeRanks();
  std::int64_t* fe = scratch_;
  std::int64_t* ae = fe + slotCount_;
  std::int64_t* al = ae + slotCount_;
  std::int64_t* area = al + slotCount_;
  std::fill_n(fe, 3 * slotCount_, 0);
  WorkMeter setUp(this, 196.256652062 + 189.978547301, 38.1961810858);
  setUp.count(taskCount_);
  std::int64_t total = timetableEnergies(fe, ae, al);
  setUp.flush();
  if (total == 0) {
    discreteEdgeFindingCNLogN();
    mirror();
    discreteEdgeFindingCNLogN();
    return;
  }
  std::int64_t* listA = area;
  std::int64_t* listB = listA + taskCount_;
  splitByCompulsoryPart(listA, listB);
  area = listB + taskCount_;
  if (timetableEdgeFindingN2(fe, ae, al, listA, listB, area)) out = true;
  mirror();
  ZovsEFMirrorTimetable(this, total, ae, al);
  if (timetableEdgeFindingN2(fe, ae, al, listB, listA, area)) out = true;
}

bool ZovsEFTaskTableI::timetableEdgeFindingN2(const std::int64_t* fe, const std::int64_t* ae, const std::int64_t* al,
                                              const std::int64_t*, const std::int64_t* listB, std::int64_t* area) {
  WorkMeter meter(this, 10, 1);
  const std::int64_t n = taskCount_;
  const std::int64_t C = capacity_;
  bool detection = false;
  // The records, in est order, of the tasks with free energy, with what the window walk reads of
  // their tasks, and the end list: tasks with free energy that may be bounded from above, in
  // ascending keyB. Both are laid out record by record in the scratch area.
  struct Record {
    std::int64_t task, lct, keyA, keyB, S, low, D, L, est, c, fe, push;  // push: 1 when it may be pushed
  };
  struct EndEntry {
    std::int64_t keyB, lct, c, task;
  };
  static_assert(sizeof(Record) == 12 * sizeof(std::int64_t) && sizeof(EndEntry) == 4 * sizeof(std::int64_t));
  auto* rec = reinterpret_cast<Record*>(area);
  auto* end = reinterpret_cast<EndEntry*>(area + 12 * n);
  std::int64_t nr = 0;
  std::int64_t G = 0;
  std::int64_t kc = 0;  // the first task with a compulsory part in the ect order whose ect exceeds the est
  for (std::int64_t k = 0; k < n; ++k) {
    std::int64_t i = estOrder_[k];
    if (fe[i] <= 0) continue;
    const bool regular = isRegular(i);
    if (!regular) G = std::max(G, fe[i]);
    Record& r = rec[nr++];
    r.task = i;
    r.lct = regular ? lct(i) : kTtEfPlus;
    r.keyA = ttKeyA(this, i);
    r.keyB = regular ? ttKeyB(this, i) : ttEfM;
    r.S = !regular && (taskFlags_[i] & TaskClippedEst) ? -ttEfM : C * est_[i] + ae[i];
    while (kc < n && (ect(ectOrder_[kc]) <= est_[i] || ttCompulsoryLength(this, ectOrder_[kc]) == 0)) ++kc;
    r.low = kc < n ? std::min(ect(i), ect(ectOrder_[kc])) : ect(i);
    r.D = 0;
    r.L = 0;
    r.est = est_[i];
    r.c = height(i);
    r.fe = fe[i];
    r.push = isNoPush(i) ? 0 : 1;
  }
  std::int64_t ne = 0;
  for (std::int64_t k = n - 1; k >= 0; --k) {
    std::int64_t i = listB[k];
    if (fe[i] > 0 && !isNoPushOther(i)) end[ne++] = EndEntry{ttKeyB(this, i), lct(i), height(i), i};
  }
  std::int64_t t = kTtEfPlus;
  bool grouped = false;
  std::int64_t groupLct = 0;
  std::int64_t top = nr;  // the records below it have est < the window end
  std::int64_t windows = 0;
  for (std::int64_t kj = 0; kj < n; ++kj) {
    std::int64_t j = lctOrder_[kj];
    G = std::max(G, fe[j]);
    if (!isRegular(j) || fe[j] <= 0) continue;
    const std::int64_t c = lct(j);
    if (grouped && c == groupLct) continue;
    grouped = true;
    groupLct = c;
    const std::int64_t v = C * c + al[j];
    while (top > 0 && rec[top - 1].est >= c) --top;
    if (top == 0) break;
    if (t < kTtEfPlus - G && v >= t + G) continue;
    t = -ttEfM;
    std::int64_t sum = 0;
    std::int64_t D = kTtEfPlus;
    std::int64_t E = 0;
    std::int64_t K = -1;
    std::int64_t F = 0;
    std::int64_t I = -1;
    std::int64_t J = -1;
    std::int64_t ep = ne - 1;
    windows += top;
    for (std::int64_t a = top - 1; a >= 0; --a) {
      const std::int64_t b = rec[a].est;
      meter.count();
      const std::int64_t ch = rec[a].c;
      D = std::min(D, rec[a].low);
      rec[a].D = D;
      // Without branches on the data: the windows' tests go either way at random.
      for (; ep >= 0 && end[ep].keyB >= b; --ep) {
        const std::int64_t energyAfter = (c - end[ep].keyB) * end[ep].c;
        const bool better = end[ep].lct > c && energyAfter > F;
        F = better ? energyAfter : F;
        I = better ? end[ep].task : I;
      }
      const bool crossing = rec[a].lct > c;  // the task crosses the window end
      const std::int64_t part = crossing ? ch * std::max<std::int64_t>(0, c - rec[a].keyB) : 0;
      sum += crossing ? part : rec[a].fe;
      if (part > 0 && I >= 0 && rec[a].task == I) {
        F = 0;
        I = -1;
      }
      const bool pushable = crossing && rec[a].push != 0;
      const std::int64_t candidate = (std::min(rec[a].keyA, c) - b) * ch - part;
      const bool larger = pushable && candidate > E;
      E = larger ? candidate : E;
      K = larger ? a : K;
      J = pushable && rec[a].keyA > c ? a : J;
      const std::int64_t L = sum + rec[a].S;
      rec[a].L = L;
      if (v < L) fail(b, c);
      if (K >= 0 && v < E + L) {
        const std::int64_t m = rec[K].task;
        const std::int64_t cm = rec[K].c;
        std::int64_t bound;
        if (ect(m) < c) {
          std::int64_t Q = cm * std::max<std::int64_t>(0, c - rec[K].keyB) + v - L;
          bound = c - Q / cm - ttCompulsoryLength(this, m);
        } else {
          bound = rec[K].est + ZovsEFCeilDiv(E + L - v, cm);
        }
        bound = std::max(bound, D);
        if (bound > rec[K].est) raiseEst(m, bound);
        detection = true;
      }
      if (I >= 0 && v < L + F) {
        const std::int64_t m = I;
        const std::int64_t N = (v - L) / height(m);
        std::int64_t bound = ttCompulsoryLength(this, m) == 0
                                 ? b + N
                                 : est_[m] + duration_[m] + N - std::max<std::int64_t>(0, lct(m) - duration_[m] - b);
        if (bound < lct(m)) lowerLct(m, bound);
        detection = true;
      }
      t = std::max(t, L);
    }
    if (J >= 0) {
      std::int64_t largest = 0;
      std::int64_t P = -1;
      for (std::int64_t a = J; a < top; ++a) {
        meter.count();
        if (rec[a].lct <= c) {
          if (P < 0) continue;
          std::int64_t Q = (c - rec[a].est) * largest + rec[a].L;
          if (v < Q) {
            std::int64_t bound = std::max(rec[a].est + ZovsEFCeilDiv(Q - v, largest), rec[a].D);
            if (bound > rec[P].est) raiseEst(rec[P].task, bound);
            detection = true;
          }
        } else if (rec[a].push && rec[a].keyA > c && rec[a].c > largest) {
          largest = rec[a].c;
          P = a;
        }
      }
    }
  }
  ttWindows_ += static_cast<double>(windows) / 100;
  return detection;
}

// ---------------------------------------------------------------------------------------------
// The pass over trees

void ZovsEFTaskTableI::runTimetableEdgeFindingCNLogN() {
  sortByCompletionAndLatestStart();
  computeRanks();
  std::int64_t* fe = scratch_;
  std::int64_t* ae = fe + slotCount_;
  std::int64_t* al = ae + slotCount_;
  std::int64_t* area = al + slotCount_;
  std::fill_n(fe, 3 * slotCount_, 0);
  std::int64_t total = timetableEnergies(fe, ae, al);
  if (total == 0) {
    discreteEdgeFindingCNLogN();
    mirror();
    discreteEdgeFindingCNLogN();
    return;
  }
  std::int64_t* listA = area;
  std::int64_t* listB = listA + taskCount_;
  splitByCompulsoryPart(listA, listB);
  area = listB + taskCount_;
  timetableEdgeFindingCNLogN(fe, ae, al, listA, listB, area);
  mirror();
  ZovsEFMirrorTimetable(this, total, ae, al);
  timetableEdgeFindingCNLogN(fe, ae, al, listB, listA, area);
}

void ZovsEFTaskTableI::timetableEdgeFindingCNLogN(const std::int64_t* fe, const std::int64_t* ae,
                                                  const std::int64_t* al, const std::int64_t* listA,
                                                  const std::int64_t* listB, std::int64_t* area) {
  const std::int64_t n = taskCount_;
  const std::int64_t C = capacity_;
  // Detection: a candidate whose whole free energy cannot join a window is pushed by what does not
  // fit; it leaves Lambda for good once a window end falls below its keyA.
  {
    WorkMeter setUp(this, 428.011584931, 8.89761680119);
    ZovsEnergyThetaLambdaTree tree(area, n, fe, estRank_, estOrder_);
    tree.reset();
    bool gray = false;
    for (std::int64_t k = 0; k < n; ++k) {
      std::int64_t i = estOrder_[k];
      if (isNoPush(i)) continue;
      std::int64_t envelope = C * est_[i] + ae[i] + fe[i];
      if (isGrayOnly(i)) {
        tree.fillGray(i, envelope);
        gray = true;
      } else {
        tree.fillWhite(i, envelope);
      }
    }
    setUp.count(tree.layout().lastNode);
    if (gray)
      tree.build();
    else
      tree.buildWhite();
    setUp.flush();
    WorkMeter steps(this, 0, 1);
    // Tasks out of Theta and still candidates hold a gray leaf.
    std::int64_t* inLambda = area + ZovsEnergyThetaLambdaTree::wordsFor(n);
    for (std::int64_t k = 0; k < n; ++k) inLambda[estOrder_[k]] = !isNoPush(estOrder_[k]) && isGrayOnly(estOrder_[k]);
    std::int64_t cursor = n - 1;
    for (std::int64_t kj = 0; kj < n; ++kj) {
      std::int64_t j = lctOrder_[kj];
      if (!isRegular(j)) continue;
      steps.count();
      const std::int64_t lj = lct(j);
      const std::int64_t v = C * lj + al[j];
      if (v < tree.env()) fail(-ttEfM, lj);
      for (; cursor >= 0 && ttKeyA(this, listA[cursor]) > lj; --cursor) {
        std::int64_t x = listA[cursor];
        if (inLambda[x]) {
          tree.removeGray(x);
          inLambda[x] = 0;
        }
      }
      for (std::int64_t guard = n; guard > 0 && v < tree.envBar(); --guard) {
        std::int64_t x = tree.responsibleGray();
        steps.count();
        std::int64_t R = (fe[x] + v - tree.envBar()) / height(x);
        std::int64_t bound =
            ttCompulsoryLength(this, x) == 0 ? lj - R : std::max<std::int64_t>(0, lj - ect(x)) + lst(x) - R;
        if (bound > est_[x]) raiseEst(x, bound);
        tree.removeGray(x);
        inLambda[x] = 0;
      }
      // A regular task always passes the no-push masks.
      tree.makeGray(j);
      inLambda[j] = 1;
    }
  }
  // Update, one demand at a time: a candidate x of demand c (keyA_x above the window end lct_j, so
  // it ends after the window and starts inside it) cannot keep what exceeds (C - c) x lct_j + AL_j.
  const std::int64_t* ascending = area;  // the lct of the regular tasks with free energy, ascending
  std::int64_t na = 0;
  for (std::int64_t k = n - 1; k >= 0; --k)
    if (isRegular(lctOrder_[k]) && fe[lctOrder_[k]] > 0) area[na++] = lct(lctOrder_[k]);
  std::int64_t* pushable = area + n;
  std::int64_t* inClass = pushable + slotCount_;
  std::int64_t* words = inClass + slotCount_;
  for (std::int64_t k = 0; k < n; ++k) {
    std::int64_t x = estOrder_[k];
    inClass[x] = 0;
    const std::int64_t* above = std::upper_bound(ascending, ascending + na, est_[x]);
    pushable[x] = !isNoPush(x) && !(above == ascending + na || *above >= ttKeyA(this, x));
  }
  ZovsTimetableThetaLambdaTree tree(words, n, estRank_);
  WorkMeter demand(this, 261.518636006 + 194.491899373, 7.5297612009);
  WorkMeter levels(this, 0, 14.782918461);
  for (std::int64_t ka = n - 1; ka >= 0; --ka) {
    const std::int64_t lead = listA[ka];
    if (!pushable[lead]) continue;
    const std::int64_t c = height(lead);
    const std::int64_t key = ttKeyA(this, lead);
    std::int64_t P = kTtEfPlus;
    for (std::int64_t k = 0; k < n; ++k) {
      std::int64_t x = estOrder_[k];
      inClass[x] = pushable[x] && height(x) == c;
      if (inClass[x]) {
        pushable[x] = 0;
        P = std::min(P, est_[x]);
      }
    }
    std::int64_t s0 = 1;
    for (; s0 < n; ++s0) {
      std::int64_t j = lctOrder_[s0];
      if (isRegular(j) && fe[j] > 0 && lct(j) < key) break;
    }
    if (s0 >= n) continue;
    const std::int64_t first = lct(lctOrder_[s0]);
    tree.reset();
    for (std::int64_t k = 0; k < n; ++k) {
      std::int64_t i = estOrder_[k];
      demand.count();
      if (ttKeyA(this, i) > key || !isRegular(i) || fe[i] <= 0 || lct(i) > first) continue;
      tree.setTheta(i, fe[i], C * est_[i] + ae[i] + fe[i], (C - c) * est_[i] + ae[i] + fe[i]);
    }
    tree.build();
    std::int64_t cursor = ka;
    for (std::int64_t kj = s0; kj < n; ++kj) {
      const std::int64_t j = lctOrder_[kj];
      if (!isRegular(j) || fe[j] <= 0) continue;
      const std::int64_t lj = lct(j);
      if (lj <= P) break;
      for (; cursor >= 0 && ttKeyA(this, listA[cursor]) > lj; --cursor) {
        std::int64_t x = listA[cursor];
        if (inClass[x] && !isNoPush(x) && est_[x] < lj) {
          tree.makeCandidate(x, -c * est_[x]);
          levels.count(tree.depth());
        }
      }
      const std::int64_t J = (C - c) * lj + al[j];
      for (std::int64_t guard = n; guard > 0 && J < tree.w2(); --guard) {
        std::int64_t x = estOrder_[tree.w2Candidate()];
        raiseEst(x, est_[x] + ZovsEFCeilDiv(tree.w2() - J, c));
        tree.removeCandidate(x);
        levels.count(tree.depth());
      }
      for (std::int64_t guard = n; guard > 0 && J < tree.w4(); --guard) {
        std::int64_t cx = 0;
        std::int64_t cu = 0;
        tree.w4Pair(cx, cu);
        std::int64_t x = estOrder_[cx];
        std::int64_t bound = est_[estOrder_[cu]] + ZovsEFCeilDiv(tree.w4() - J, c);
        if (bound > est_[x]) raiseEst(x, bound);
        tree.removeCandidate(x);
        levels.count(tree.depth());
      }
      tree.removeTheta(j);
      levels.count(tree.depth());
    }
  }
  // Last phase: a candidate x of demand K whose keyA lies inside a window [est_g, lct_m) keeps at
  // least keyA_x - est_g of its time there; what exceeds the room pushes it past lct_m.
  std::int64_t* handled = inClass;
  for (std::int64_t k = 0; k < n; ++k) {
    std::int64_t x = estOrder_[k];
    handled[x] = 0;
    std::int64_t next = kTtEfPlus;  // the start min of the next regular task with free energy starting after x
    for (std::int64_t q = k + 1; q < n; ++q) {
      std::int64_t y = estOrder_[q];
      if (est_[y] > est_[x] && isRegular(y) && fe[y] > 0) {
        next = est_[y];
        break;
      }
    }
    pushable[x] = !isNoPush(x) && next < ttKeyA(this, x);
  }
  ZovsTimetableLastTree lastTree(words, n, estRank_);
  for (std::int64_t k0 = 0; k0 < n; ++k0) {
    const std::int64_t x0 = estOrder_[k0];
    if (!pushable[x0] || handled[x0]) continue;
    const std::int64_t K = height(x0);
    auto inClassOf = [&](std::int64_t x) { return pushable[x] && height(x) == K && estRank_[x] >= k0; };
    std::int64_t S = kTtEfPlus;
    std::int64_t A = -ttEfM;
    for (std::int64_t k = k0; k < n; ++k) {
      std::int64_t x = estOrder_[k];
      if (!inClassOf(x)) continue;
      S = std::min(S, ttKeyA(this, x));
      A = std::max(A, ttKeyA(this, x));
    }
    std::int64_t p1 = 0;
    while (p1 < n && !inClassOf(lctOrder_[p1])) ++p1;
    std::int64_t q = p1;
    while (q < n && lct(lctOrder_[q]) == lct(lctOrder_[p1])) ++q;
    std::int64_t w = q;
    for (; w < n; ++w) {
      std::int64_t y = lctOrder_[w];
      if (isRegular(y) && fe[y] > 0 && estRank_[y] >= k0 && est_[y] < A) break;
    }
    if (w >= n) continue;
    lastTree.reset();
    for (std::int64_t k = k0; k < n; ++k) {
      std::int64_t i = estOrder_[k];
      demand.count();
      const bool early = !isRegular(i) || lctRank_[i] < w;
      if (inClassOf(i)) {
        handled[i] = 1;
        if (early)
          lastTree.setCandidate(i, K * ttKeyA(this, i));
        else
          lastTree.setTheta(i, fe[i], (C - K) * est_[i] + ae[i] + fe[i]);
      } else if (!early && fe[i] > 0) {
        lastTree.setTheta(i, fe[i], (C - K) * est_[i] + ae[i] + fe[i]);
      }
    }
    lastTree.buildLast();
    std::int64_t cursor = n - 1;
    for (std::int64_t km = w; km < n; ++km) {
      const std::int64_t m = lctOrder_[km];
      if (!isRegular(m) || fe[m] <= 0 || estRank_[m] < k0) continue;
      const std::int64_t lm = lct(m);
      if (lm < S) break;
      for (; cursor >= 0 && ttKeyA(this, listA[cursor]) > lm; --cursor) {
        std::int64_t x = listA[cursor];
        if (estRank_[x] >= k0) lastTree.removeCandidate(x);
      }
      const std::int64_t V = C * lm + al[m];
      for (std::int64_t guard = n; guard > 0 && V < lastTree.w2(); --guard) {
        std::int64_t cx = 0;
        std::int64_t cg = 0;
        if (!lastTree.w2Pair(cx, cg)) break;
        const std::int64_t x = estOrder_[cx];
        const std::int64_t g = estOrder_[cg];
        const std::int64_t b = (V - K * (est_[g] - ttKeyA(this, x)) - lastTree.w2()) / K;
        const std::int64_t Y = ttCompulsoryLength(this, x) == 0 ? lm : std::max<std::int64_t>(0, lm - ect(x)) + lst(x);
        if (Y - b > est_[x]) raiseEst(x, Y - b);
        lastTree.removeCandidate(x);
        levels.count(lastTree.depth());
      }
      lastTree.leaveTheta(m, height(m) == K ? K * ttKeyA(this, m) : -ttEfM);
      levels.count(lastTree.depth());
    }
  }
  (void)listB;
}
