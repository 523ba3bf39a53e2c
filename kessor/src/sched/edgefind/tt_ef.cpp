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
constexpr std::int64_t M = Table::kTimeMax;
constexpr std::int64_t kPlus = Table::kPlusInfinity;

// The length of task i's compulsory part [lst, ect), 0 without one; only regular tasks have one.
std::int64_t ttCompulsoryLength(const Table* t, std::int64_t i) {
  if (!t->isRegular(i)) return 0;
  std::int64_t q = t->est(i) + 2 * t->duration(i) - t->lct(i);
  return q > 0 ? q : 0;
}

std::int64_t ttKeyA(const Table* t, std::int64_t i) { return std::min(t->ect(i), t->lst(i)); }
std::int64_t ttKeyB(const Table* t, std::int64_t i) { return std::max(t->ect(i), t->lst(i)); }

// Both orientations swap AE and AL into the energies before each time of the forward orientation.
void ttMirrorEnergies(const Table* t, std::int64_t total, std::int64_t* ae, std::int64_t* al) {
  const std::int64_t* order = t->estOrder();
  for (std::int64_t k = 0; k < t->getTaskCount(); ++k) {
    std::int64_t i = order[k];
    std::int64_t a = ae[i];
    ae[i] = total - al[i];
    al[i] = total - a;
  }
}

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
  ttMirrorEnergies(this, total, ae, al);
  if (timetableEdgeFindingN2(fe, ae, al, listB, listA, area)) out = true;
}

bool ZovsEFTaskTableI::timetableEdgeFindingN2(const std::int64_t* fe, const std::int64_t* ae, const std::int64_t* al,
                                              const std::int64_t*, const std::int64_t* listB, std::int64_t* area) {
  WorkMeter meter(this, 10, 1);
  const std::int64_t n = taskCount_;
  const std::int64_t C = capacity_;
  bool detection = false;
  // The records, in est order, of the tasks with free energy.
  std::int64_t* rTask = area;
  std::int64_t* rLct = rTask + n;
  std::int64_t* rKeyA = rLct + n;
  std::int64_t* rKeyB = rKeyA + n;
  std::int64_t* rS = rKeyB + n;
  std::int64_t* rLow = rS + n;
  std::int64_t* rD = rLow + n;
  std::int64_t* rL = rD + n;
  // The end list: tasks with free energy that may be bounded from above, in ascending keyB.
  std::int64_t* eTask = rL + n;
  std::int64_t nr = 0;
  std::int64_t G = 0;
  std::int64_t kc = 0;  // the first task with a compulsory part in the ect order whose ect exceeds the est
  for (std::int64_t k = 0; k < n; ++k) {
    std::int64_t i = estOrder_[k];
    if (fe[i] <= 0) continue;
    const bool regular = isRegular(i);
    if (!regular) G = std::max(G, fe[i]);
    rTask[nr] = i;
    rLct[nr] = regular ? lct(i) : kPlus;
    rKeyA[nr] = ttKeyA(this, i);
    rKeyB[nr] = regular ? ttKeyB(this, i) : M;
    rS[nr] = !regular && (taskFlags_[i] & TaskClippedEst) ? -M : C * est_[i] + ae[i];
    while (kc < n && (ect(ectOrder_[kc]) <= est_[i] || ttCompulsoryLength(this, ectOrder_[kc]) == 0)) ++kc;
    rLow[nr] = kc < n ? std::min(ect(i), ect(ectOrder_[kc])) : ect(i);
    ++nr;
  }
  std::int64_t ne = 0;
  for (std::int64_t k = n - 1; k >= 0; --k) {
    std::int64_t i = listB[k];
    if (fe[i] > 0 && !isNoPushOther(i)) eTask[ne++] = i;
  }
  std::int64_t t = kPlus;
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
    while (top > 0 && est_[rTask[top - 1]] >= c) --top;
    if (top == 0) break;
    if (t < kPlus - G && v >= t + G) continue;
    t = -M;
    std::int64_t sum = 0;
    std::int64_t D = kPlus;
    std::int64_t E = 0;
    std::int64_t K = -1;
    std::int64_t F = 0;
    std::int64_t I = -1;
    std::int64_t J = -1;
    std::int64_t ep = ne - 1;
    for (std::int64_t a = top - 1; a >= 0; --a) {
      const std::int64_t h = rTask[a];
      const std::int64_t b = est_[h];
      const std::int64_t ch = height(h);
      ++windows;
      meter.count();
      D = std::min(D, rLow[a]);
      rD[a] = D;
      for (; ep >= 0 && ttKeyB(this, eTask[ep]) >= b; --ep) {
        std::int64_t x = eTask[ep];
        if (lct(x) > c) {
          std::int64_t energyAfter = (c - ttKeyB(this, x)) * height(x);
          if (energyAfter > F) {
            F = energyAfter;
            I = x;
          }
        }
      }
      if (rLct[a] > c) {
        std::int64_t part = ch * std::max<std::int64_t>(0, c - rKeyB[a]);
        sum += part;
        if (h == I && part > 0) {
          F = 0;
          I = -1;
        }
        if (!isNoPush(h)) {
          std::int64_t candidate = (std::min(rKeyA[a], c) - b) * ch - part;
          if (candidate > E) {
            E = candidate;
            K = a;
          }
          if (rKeyA[a] > c) J = a;
        }
      } else {
        sum += fe[h];
      }
      const std::int64_t L = sum + rS[a];
      rL[a] = L;
      if (v < L) fail(b, c);
      if (K >= 0 && v < E + L) {
        const std::int64_t m = rTask[K];
        const std::int64_t cm = height(m);
        std::int64_t bound;
        if (ect(m) < c) {
          std::int64_t Q = cm * std::max<std::int64_t>(0, c - rKeyB[K]) + v - L;
          bound = c - Q / cm - ttCompulsoryLength(this, m);
        } else {
          bound = est_[m] + ZovsEFCeilDiv(E + L - v, cm);
        }
        bound = std::max(bound, D);
        if (bound > est_[m]) raiseEst(m, bound);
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
        const std::int64_t h = rTask[a];
        meter.count();
        if (rLct[a] <= c) {
          if (P < 0) continue;
          std::int64_t Q = (c - est_[h]) * largest + rL[a];
          if (v < Q) {
            std::int64_t bound = std::max(est_[h] + ZovsEFCeilDiv(Q - v, largest), rD[a]);
            if (bound > est_[rTask[P]]) raiseEst(rTask[P], bound);
            detection = true;
          }
        } else if (!isNoPush(h) && rKeyA[a] > c && height(h) > largest) {
          largest = height(h);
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
  ttMirrorEnergies(this, total, ae, al);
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
      if (v < tree.env()) fail(-M, lj);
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
        std::int64_t bound = ttCompulsoryLength(this, x) == 0
                                 ? lj - R
                                 : std::max<std::int64_t>(0, lj - ect(x)) + lst(x) - R;
        if (bound > est_[x]) raiseEst(x, bound);
        tree.removeGray(x);
        inLambda[x] = 0;
      }
      if (!isNoPush(j)) {
        tree.makeGray(j);
        inLambda[j] = 1;
      } else {
        tree.makeGray(j);
        tree.removeGray(j);
      }
    }
  }
  (void)listB;
}
