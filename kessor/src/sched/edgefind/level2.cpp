// The level-2 edge finder of a unary resource: for each group Omega of regular tasks sharing a
// latest end F (every regular task with lct <= F), each task M starting before F is raised to the
// completion of the tasks of Omega that must be processed before it: either M and the tasks of
// Omega that cannot complete before est_M do not fit before F, or the short tasks that could
// precede M cannot all be placed after it. Quadratic; the mirrored pass lowers latest ends.
#include <algorithm>

#include "zovp/kernel/manager.h"
#include "zovp/sched/ef_task_table.h"

namespace {

constexpr std::int64_t kLevel2Plus = ZovsEFTaskTableI::kPlusInfinity;
constexpr std::int64_t kLevel2Minus = ZovsEFTaskTableI::kMinusInfinity;
// Minus infinity of the chain completion, low enough to lose every comparison and high enough to
// take a few sums of durations without overflow.
constexpr std::int64_t kChainMinus = -(std::int64_t{1} << 60);

// The durations of the tasks of Omega known to be completable before the current task, ascending,
// with their tasks beside them.
struct Level2Shorts {
  std::int64_t* duration;
  std::int64_t* task;
  std::int64_t size = 0;
  void clear() { size = 0; }
  void insert(std::int64_t p, std::int64_t i) {
    std::int64_t k = size++;
    for (; k > 0 && duration[k - 1] > p; --k) {
      duration[k] = duration[k - 1];
      task[k] = task[k - 1];
    }
    duration[k] = p;
    task[k] = i;
  }
};

// The bound search: how far the tasks of Sd that must precede M push it. Answers minus infinity
// when there is no bound.
std::int64_t level2Bound(const ZovsEFTaskTableI* t, std::int64_t M, std::int64_t F, std::int64_t c, std::int64_t d,
                         std::int64_t e, std::int64_t f, std::int64_t g, const Level2Shorts& sd, bool* forced) {
  std::int64_t a = t->est(M);
  std::int64_t m = sd.size;
  const std::int64_t* D = sd.duration;
  std::int64_t s = 0;
  std::int64_t i = -1;
  for (std::int64_t k = 0; k < m; ++k) {
    forced[k] = t->lst(sd.task[k]) < t->ect(M);
    if (forced[k])
      s += D[k];
    else if (i < 0)
      i = k;
  }
  if (a < c + s) return c + s;
  f -= s;
  auto lower = [&](std::int64_t k) {
    for (--k; k >= 0 && forced[k]; --k) {
    }
    return k;
  };
  auto upper = [&](std::int64_t k) {
    for (++k; k < m && forced[k]; ++k) {
    }
    return k;
  };
  std::int64_t l = i < 0 ? -1 : lower(m);
  while (i >= 0 && l >= i) {
    std::int64_t q = D[l];
    if (F >= g + q && (l == i || F >= g + q + D[i] || a >= d - q)) {
      std::int64_t w = l;
      while (w >= i) {
        std::int64_t o = D[w];
        std::int64_t u = c + s + o;
        bool stop;
        if (w == i) {
          stop = a >= u || F >= f + g;
        } else {
          u += D[i];
          stop = a >= u || F >= f - o + g;
        }
        if (stop) break;
        f -= o;
        e = std::min(e, u);
        g += o;
        d -= o;
        w = lower(w);
      }
      if (w == l) break;
      l = w;
      continue;
    }
    if (F >= g + q) e = std::min(e, d - q);
    f -= q;
    s += q;
    l = lower(l);
  }
  c += s;
  if (F < g) return a >= c ? e : std::min(c, e);
  if (a >= c) {
    if (i < 0) return kLevel2Minus;
    g += D[i];
    while (i >= 0 && l > i && a < d) {
      if (F < g) return std::min(d, e);
      d -= D[l];
      l = lower(l);
      i = upper(i);
      if (i >= m) break;
      g += D[i];
    }
    return kLevel2Minus;
  }
  return std::min(c, e);
}

}  // namespace

void ZovsEFTaskTableI::runEdgeFinderLevel2() {
  edgeFinderLevel2();
  mirror();
  edgeFinderLevel2();
}

void ZovsEFTaskTableI::edgeFinderLevel2() {
  WorkMeter meter(this, 30, 2);
  std::int64_t n = taskCount_;
  std::int64_t* bl = scratch_;
  Level2Shorts sd{bl + n, bl + 2 * n};
  bool* forced = reinterpret_cast<bool*>(bl + 3 * n);
  std::int64_t P = 0;
  for (std::int64_t k = 0; k < n; ++k) P = std::max(P, duration_[estOrder_[k]]);
  std::int64_t count = 0;
  std::int64_t sum = 0;
  std::int64_t u = 0;
  std::int64_t previousLct = 0;
  for (std::int64_t g0 = n - 1; g0 >= 0; --g0) {
    std::int64_t j = lctOrder_[g0];
    if (!isRegular(j)) continue;
    meter.count();
    // Bl: ascending ect, a new task before the earlier ones of equal ect.
    std::int64_t k = count++;
    for (; k > 0 && ect(bl[k - 1]) >= ect(j); --k) bl[k] = bl[k - 1];
    bl[k] = j;
    sum += duration_[j];
    std::int64_t F = lct(j);
    u = count == 1 ? F - est_[j] - duration_[j] : F - duration_[j] + std::min(-est_[j], u - previousLct);
    previousLct = F;
    std::int64_t next = g0 - 1;
    while (next >= 0 && !isRegular(lctOrder_[next])) --next;
    if (next >= 0 && lct(lctOrder_[next]) == F) continue;
    if (u > 2 * P) continue;
    // The group of lct F.
    std::int64_t l = 0;
    std::int64_t H = sum;
    std::int64_t I = -kTimeMax;
    std::int64_t J = kChainMinus;
    std::int64_t K = sum;
    std::int64_t L = sum;
    sd.clear();
    for (std::int64_t a = 0; a < n; ++a) {
      std::int64_t M = estOrder_[a];
      if (est_[M] >= F) break;
      if (isNoPush(M) || ect(M) >= F) continue;
      meter.count();
      while (l < count && ect(bl[l]) <= est_[M]) {
        sd.insert(duration_[bl[l]], bl[l]);
        H -= duration_[bl[l]];
        ++l;
      }
      std::int64_t h, g, f;
      if (!isRegular(M) || lct(M) > F) {
        h = J + L - H;
        g = ect(M) + H;
        f = F - duration_[M] - I - K;
      } else {
        std::int64_t R;
        if (est_[M] < J) {
          R = J + duration_[M];
        } else {
          K = H;
          sd.clear();
          I = est_[M];
          R = ect(M);
        }
        L -= duration_[M];
        h = R + L - H;
        g = est_[M] + H;
        f = F - I - K;
        J = R;
      }
      // Rule 1: M and the tasks that cannot complete before est_M do not fit before F.
      if (g > F) {
        std::int64_t U = g;
        std::int64_t last = -1;
        for (std::int64_t b = l; b < count && U > F; ++b) {
          if (bl[b] == M) continue;
          U -= duration_[bl[b]];
          last = bl[b];
        }
        if (last >= 0 && ect(last) > est_[M]) raiseEst(M, ect(last));
      }
      // Rule 2: the short tasks that could precede M cannot all follow it.
      if (est_[M] < h) {
        std::int64_t e = l < count ? ect(bl[l]) : kLevel2Plus;
        if (sd.size == 0 || F < g + sd.duration[0]) {
          std::int64_t v = std::min(e, h);
          if (v > est_[M]) raiseEst(M, v);
        } else if (sd.size >= 2 && f < sd.duration[sd.size - 1]) {
          std::int64_t v = level2Bound(this, M, F, I, h, e, K - H, g, sd, forced);
          if (v > est_[M]) raiseEst(M, v);
        }
      }
    }
  }
}
