// Advanced timetabling on a discrete resource: the profile of the compulsory parts, and for each
// task G with slack the stretch of the profile that G would cover from its start min, together with
// the tasks whose windows are nearly fixed and that therefore cannot avoid overlapping G there; from
// them, how far G must be shifted right. The mirrored pass shifts end maxes left.
#include <algorithm>

#include "zovp/kernel/manager.h"
#include "zovp/sched/ef_task_table.h"

namespace {

constexpr std::int64_t kPlus = ZovsEFTaskTableI::kPlusInfinity;
constexpr std::int64_t kMinus = ZovsEFTaskTableI::kMinusInfinity;
constexpr std::int64_t kTime = ZovsEFTaskTableI::kTimeMax;

std::int64_t saturatedAdd(std::int64_t a, std::int64_t b) {
  std::int64_t s;
  return __builtin_add_overflow(a, b, &s) ? (b > 0 ? kPlus : kMinus) : s;
}

// The compulsory-part profile: steps (time, height), the first at minus infinity.
struct AdvancedTTProfile {
  std::int64_t* time;
  std::int64_t* height;
  std::int64_t size = 0;
  void append(std::int64_t t, std::int64_t h) {
    time[size] = t;
    height[size] = h;
    ++size;
  }
  // The step that holds time t.
  std::int64_t stepAt(std::int64_t t) const {
    std::int64_t k = 0;
    while (k + 1 < size && time[k + 1] <= t) ++k;
    return k;
  }
  std::int64_t end(std::int64_t k) const { return k + 1 < size ? time[k + 1] : kPlus; }
};

// Intervals (start, +demand, end, -demand) swept as events sorted by time.
struct AdvancedTTEvents {
  std::int64_t* time;
  std::int64_t* delta;
  std::int64_t size = 0;
  void addInterval(std::int64_t s, std::int64_t w, std::int64_t e) {
    time[size] = s;
    delta[size] = w;
    ++size;
    time[size] = e;
    delta[size] = -w;
    ++size;
  }
  std::int64_t intervals() const { return size / 2; }
  // A selection sort: the first minimum found is swapped in only when strictly smaller.
  void sort() {
    for (std::int64_t a = 0; a < size; ++a) {
      std::int64_t best = a;
      for (std::int64_t b = a + 1; b < size; ++b)
        if (time[b] < time[best]) best = b;
      if (best != a && time[best] < time[a]) {
        std::swap(time[a], time[best]);
        std::swap(delta[a], delta[best]);
      }
    }
  }
};

}  // namespace

void ZovsEFTaskTableI::runAdvancedTimetabling() {
  sortByCompletionAndLatestStart();
  advancedTimetabling();
  mirror();
  advancedTimetabling();
}

void ZovsEFTaskTableI::advancedTimetabling() {
  WorkMeter start(this, 104.925231692, 4.44277984646);
  std::int64_t n = taskCount_;
  std::int64_t C = capacity_;
  AdvancedTTProfile profile{scratch_, scratch_ + 2 * n + 2};
  std::int64_t* candidates = scratch_ + 4 * n + 4;
  AdvancedTTEvents t1{candidates + n, candidates + 3 * n + 2};
  AdvancedTTEvents t2{candidates + 5 * n + 4, candidates + 7 * n + 6};
  auto compulsory = [this](std::int64_t i) { return isRegular(i) && lst(i) < ect(i); };
  // 1. The profile of the compulsory parts: start maxes ascending and end mins ascending.
  profile.append(kMinus, 0);
  {
    std::int64_t a = n - 1;  // lst order from its end
    std::int64_t b = 0;      // ect order from its start
    std::int64_t h = 0;
    for (;;) {
      while (a >= 0 && !compulsory(lstOrder_[a])) --a;
      while (b < n && !compulsory(ectOrder_[b])) ++b;
      if (a < 0 && b >= n) break;
      std::int64_t t = std::min(a >= 0 ? lst(lstOrder_[a]) : kPlus, b < n ? ect(ectOrder_[b]) : kPlus);
      for (; a >= 0; --a) {
        std::int64_t i = lstOrder_[a];
        if (!compulsory(i)) continue;
        if (lst(i) != t) break;
        h += height(i);
      }
      for (; b < n; ++b) {
        std::int64_t i = ectOrder_[b];
        if (!compulsory(i)) continue;
        if (ect(i) != t) break;
        h -= height(i);
      }
      start.count();
      if (h != profile.height[profile.size - 1]) profile.append(t, h);
    }
  }
  // 2. The candidates: regular tasks in ascending lct that are not fixed and whose lct is below
  // est + 3 p + Pmax.
  std::int64_t pMax = 0;
  for (std::int64_t k = 0; k < n; ++k) pMax = std::max(pMax, duration_[estOrder_[k]]);
  std::int64_t nc = 0;
  for (std::int64_t k = n - 1; k >= 0; --k) {
    std::int64_t i = lctOrder_[k];
    start.count();
    if (!isRegular(i) || est_[i] + duration_[i] == lct(i)) continue;
    if (lct(i) < est_[i] + 3 * duration_[i] + pMax) candidates[nc++] = i;
  }
  if (nc == 0) return;
  start.flush();
  WorkMeter meter(this, 20, 2);
  std::int64_t cursor = 0;
  // 3. Each task G with slack.
  for (std::int64_t kg = 0; kg < n; ++kg) {
    std::int64_t G = estOrder_[kg];
    if (isNoPush(G) || est_[G] == lst(G)) continue;
    std::int64_t cG = height(G);
    std::int64_t e = est_[G];
    bool hasPart = compulsory(G);
    // a. The end of G's free part.
    std::int64_t Gend = hasPart ? lst(G) : ect(G);
    if (Gend <= e) continue;
    // b. The profile over [e, G'): the highest height J on its longest stretch [M, L), the lowest K.
    std::int64_t first = profile.stepAt(e);
    std::int64_t J = kMinus, K = kPlus, M = e, L = e;
    std::int64_t k = first;
    for (; k < profile.size && profile.time[k] < Gend; ++k) {
      std::int64_t from = std::max(profile.time[k], e);
      std::int64_t to = std::min(profile.end(k), Gend);
      std::int64_t hk = profile.height[k];
      meter.count();
      if (hk > J || (hk == J && to - from >= L - M)) {
        J = hk;
        M = from;
        L = to;
      }
      K = std::min(K, hk);
    }
    // c. The region [h, l).
    std::int64_t l = Gend;
    if (k < profile.size && profile.time[k] == Gend) {
      if (L == Gend) {
        for (; k < profile.size && profile.height[k] >= cG + J; ++k) L = profile.end(k);
      }
      std::int64_t s = k;
      while (s < profile.size && profile.height[s] >= cG + K) ++s;
      l = s < profile.size ? profile.time[s] : kTime;
      if (L > l) L = l;
    }
    std::int64_t h = e;
    if (profile.time[first] == e) {
      std::int64_t s = first;
      if (e == M) {
        for (; s > 0 && profile.height[s - 1] >= cG + J; --s) M = profile.time[s - 1];
      }
      for (; s > 0 && profile.height[s - 1] >= cG + K; --s) h = profile.time[s - 1];
      if (h == kMinus) h = -kTime;
    }
    // d. The candidates that G cannot avoid.
    while (cursor < nc && lct(candidates[cursor]) <= e) ++cursor;
    if (cursor >= nc) return;
    std::int64_t A = l, R = L, O = 0, P = 0, g = 0;
    bool F4 = false, F2 = false, F3 = false, G1 = false, G2 = false;
    std::int64_t Zd = kPlus, Q = kPlus, Ze = kPlus, S = kPlus, f = kPlus;
    t1.size = 0;
    t2.size = 0;
    std::int64_t limit = saturatedAdd(l, 2 * pMax);
    for (std::int64_t c = cursor; c < nc; ++c) {
      std::int64_t U = candidates[c];
      if (lct(U) >= limit) break;
      std::int64_t w = height(U);
      if (U == G || w <= C - cG - J) continue;
      meter.count();
      std::int64_t x = est_[U], q = duration_[U], V = lct(U);
      std::int64_t m = std::min(q, lst(U) - x);
      std::int64_t Z = x + m - e;
      std::int64_t lo = std::min(ect(U), lst(U)), hi = std::max(ect(U), lst(U));
      std::int64_t m2 = std::min(S, Ze);
      std::int64_t Y = R + q;
      bool inside = V <= l;
      auto ruleX = [&] {
        if (V < A + P) {
          F4 = F4 && g >= m2;
          g = std::max(g, m2);
        }
      };
      if (x < l && w > C - cG - K) {
        // Case A: U cannot run beside G anywhere in the region.
        if (h >= x + m) {
          if (V - m < l && h < x + 2 * q) t1.addInterval(std::max(x, h - q), w, lo);
          continue;
        }
        if (V - m < l) {
          if (Z > g) {
            g = Z;
            F4 = false;
          }
          continue;
        }
        if (V < l + 2 * q) {
          t2.addInterval(hi, w, std::min(l + q, V));
          f = std::min(f, Z);
        }
        if (2 * w < C) continue;
        std::int64_t q2 = q - std::max<std::int64_t>(0, l + q - V);
        if (2 * w == C) {
          if (q2 > O) {
            O = q2;
            Zd = Z;
          }
          if (q2 > P) {
            P = q2;
            Ze = Z;
          }
        } else {
          A += q2;
          Q = std::min(Q, Z);
          R += q2;
          S = std::min(S, Z);
        }
        Y = R;
        if (!inside && V < A + P && g < std::min(S, Ze)) {
          g = std::min(S, Ze);
          F4 = false;
        }
      } else if (x < l && x < L) {
        // Case B: U fits beside G outside the highest stretch only.
        if (M >= V) continue;
        if (M >= x + m) {
          if (V - m < L && M < x + 2 * q) {
            t1.addInterval(std::max(x, M - q), w, lo);
            F2 = true;
            G1 = G1 || e < lo;
          }
          continue;
        }
        if (V - m < L) {
          if (Z > g) {
            g = Z;
            F4 = true;
          }
          continue;
        }
        if (V < L + 2 * q) {
          t2.addInterval(hi, w, std::min(L + q, V));
          if (hi < Gend) G2 = true;
          f = std::min(f, Z);
          F3 = true;
        }
        if (2 * w < C) continue;
        std::int64_t q2 = q - std::max<std::int64_t>(0, L + q - V);
        if (2 * w > C) {
          R += q2;
          Q = std::min(Q, Z);
        } else if (q2 > O) {
          O = q2;
          Zd = Z;
        }
        Y = R;
        if (!inside && V < A + P && g < m2) {
          g = m2;
          F4 = false;
        }
      } else if (x < l) {
        // Case C: U starts after the highest stretch, inside the region.
        if (2 * w < C) continue;
        if (2 * w == C) {
          O = std::max(O, q);
          Y = R;
        }
        if (!inside)
          ruleX();
        else
          R = Y;
      } else {
        // Case D: U starts after the region.
        if (2 * w < C) continue;
        if (2 * w == C) {
          O = std::max(O, q);
          P = std::max(P, q);
          Y = R;
        } else {
          A += q;
        }
        if (!inside) ruleX();
      }
      if (V < O + Y && g < std::min(Q, Zd)) {
        g = std::min(Q, Zd);
        R = Y;
        F4 = true;
      } else {
        R = Y;
      }
    }
    if (G1) t1.addInterval(e, cG, Gend);
    if (G2) t2.addInterval(e, cG, Gend);
    // e. The tasks before the region, swept backwards with the profile.
    if (t1.intervals() >= 2) {
      t1.sort();
      std::int64_t ev = t1.size - 1;
      std::int64_t st = profile.stepAt(M);
      std::int64_t D = 0;
      while (ev >= 0) {
        std::int64_t at = std::max(t1.time[ev], profile.time[st]);
        if (at == profile.time[st] && st > 0) --st;
        if (at == t1.time[ev]) {
          for (; ev >= 0 && t1.time[ev] == at; --ev) D -= t1.delta[ev];
        }
        meter.count();
        if (ev < 0) break;
        if (D + profile.height[st] > C) {
          std::int64_t shift = at - t1.time[ev];
          if (shift > g) {
            g = shift;
            F4 = F2;
          }
        }
      }
    }
    // f. The tasks after the region, swept forwards with the profile.
    if (t2.intervals() >= 2) {
      t2.sort();
      std::int64_t ev = 0;
      std::int64_t st = profile.stepAt(e);
      std::int64_t D = 0;
      std::int64_t hNow = 0;
      while (ev < t2.size) {
        std::int64_t nextStep = profile.end(st);
        std::int64_t at = std::min(nextStep, t2.time[ev]);
        if (at == nextStep) {
          ++st;
          hNow = profile.height[st];
        }
        if (at == t2.time[ev]) {
          for (; ev < t2.size && t2.time[ev] == at; ++ev) D += t2.delta[ev];
        }
        meter.count();
        if (hNow + D > C) {
          if (f > g) F4 = F3;
          g = std::max(g, f);
          break;
        }
      }
    }
    // g. The shift, capped at the end of the blocking stretch (or G's own lst).
    if (g <= 0) continue;
    std::int64_t cap;
    if (!hasPart) {
      cap = F4 ? L : l;
      std::int64_t bar = F4 ? J : K;
      std::int64_t s = profile.stepAt(cap);
      while (s < profile.size && profile.height[s] >= bar) {
        ++s;
        cap = s < profile.size ? profile.time[s] : kTime;
      }
    } else {
      cap = F4 && lst(G) >= L ? L : lst(G);
    }
    std::int64_t v = std::min(saturatedAdd(e, g), cap);
    if (v > est_[G]) raiseEst(G, v);
  }
}
