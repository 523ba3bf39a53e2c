// The sweeps of a discrete (cumulative) resource of capacity C: edge finding in a quadratic form
// and over the energy Theta-Lambda tree, not-first/not-last in a cubic form and with an energy tree
// per candidate, and the simple timetable edge finder, whose timetable holds the fixed tasks only.
// Each pass raises start mins; the table runs it again mirrored for the end maxes.
#include <algorithm>

#include "zovp/kernel/manager.h"
#include "zovp/sched/ef_discrete.h"
#include "zovp/sched/ef_task_table.h"
#include "zovp/sched/ef_trees.h"

namespace {

using Table = ZovsEFTaskTableI;
// Negated, this serves as minus infinity in the envelopes. It is finite, so energies can still be
// added to it, and a node that holds no task then loses every max as long as the real values stay
// far above it.
constexpr std::int64_t discreteEfM = Table::kTimeMax;
constexpr std::int64_t kDiscreteEfPlus = Table::kPlusInfinity;

// The table is mirrored once and not turned back here, so on return it is still in the mirrored
// orientation.
template <class Pass>
void discreteBothWays(Table* t, Pass pass) {
  (t->*pass)();
  t->mirror();
  (t->*pass)();
}

// The per-demand tree of the adjustment phase: per node the energy e of the tasks inserted below
// it, their envelope Env (C x est) and the same envelope Env^c with C - c in place of C.
class DiscreteAdjustmentTree {
public:
  static constexpr std::int64_t kWords = 3;
  // Nodes are numbered from 1 (the root) to lastNode, so one extra, unused node 0 is paid for to
  // keep the child arithmetic 2k and 2k + 1.
  static std::int64_t wordsFor(std::int64_t n) { return (ZovsEFTreeLayoutFor(n).lastNode + 1) * kWords; }
  DiscreteAdjustmentTree(std::int64_t* words, std::int64_t n) : w_(words), layout_(ZovsEFTreeLayoutFor(n)) {}
  // Energy 0 and envelope minus infinity are neutral in both the sums and the maxima, so leaves
  // without a task do not disturb their parents.
  void reset() {
    for (std::int64_t k = 1; k <= layout_.lastNode; ++k) {
      node(k)[0] = 0;
      node(k)[1] = -discreteEfM;
      node(k)[2] = -discreteEfM;
    }
  }
  // The values of the node just written go up in registers (reading them back right after the
  // stores stalls the next level's loads).
  void insert(std::int64_t position, std::int64_t e, std::int64_t env, std::int64_t envC) {
    std::int64_t k = layout_.leaves + position;
    node(k)[0] = e;
    node(k)[1] = env;
    node(k)[2] = envC;
    for (; k > 1; k /= 2) {
      // k ^ 1 is the sibling. Left children have even numbers, so the low bit tells on which side
      // the carried values belong; the order matters because the envelope rule is not symmetric.
      const std::int64_t* s = node(k ^ 1);
      const bool right = (k & 1) != 0;
      const std::int64_t l0 = right ? s[0] : e;
      const std::int64_t l1 = right ? s[1] : env;
      const std::int64_t l2 = right ? s[2] : envC;
      const std::int64_t r0 = right ? e : s[0];
      const std::int64_t r1 = right ? env : s[1];
      const std::int64_t r2 = right ? envC : s[2];
      e = l0 + r0;
      // A window that starts in the left half also takes in all the energy of the right half. With
      // left envelope 4 and right energy 2 and envelope 8, the parent gets max(8, 4 + 2) = 8.
      env = std::max(r1, l1 + r0);
      envC = std::max(r2, l2 + r0);
      std::int64_t* v = node(k / 2);
      v[0] = e;
      v[1] = env;
      v[2] = envC;
    }
  }
  std::int64_t env() const { return node(1)[1]; }
  std::int64_t envC() const { return node(1)[2]; }
  // The largest Env over the window starts at or left of the rightmost one whose Env^c exceeds b.
  std::int64_t bestEnvelope(std::int64_t b) const {
    std::int64_t a = -discreteEfM;
    std::int64_t s = 0;
    std::int64_t k = 1;
    while (k < layout_.leaves) {
      const std::int64_t* l = node(2 * k);
      const std::int64_t* r = node(2 * k + 1);
      // If the right child's Env^c exceeds b, the rightmost qualifying start lies there, so every
      // start in the left child is to its left and can be taken whole. Otherwise the right child's
      // energy belongs to every window still open: it is taken off the threshold b and kept in s
      // for the result. The caller must make sure that envC() exceeds b, or the leaf reached does
      // not qualify.
      if (b < r[2]) {
        a = std::max(a, l[1] + r[0] + s);
        k = 2 * k + 1;
      } else {
        b -= r[0];
        s += r[0];
        k = 2 * k;
      }
    }
    return std::max(a, s + node(k)[1]);
  }
  std::int64_t depth() const { return layout_.depth; }

private:
  std::int64_t* node(std::int64_t k) { return w_ + k * kWords; }
  const std::int64_t* node(std::int64_t k) const { return w_ + k * kWords; }
  std::int64_t* w_;
  ZovsEFTreeLayout layout_;
};

// The envelope tree of the not-first pass: per node the energy sum and the envelope.
class DiscreteNotFirstTree {
public:
  static constexpr std::int64_t kWords = 2;
  static std::int64_t wordsFor(std::int64_t n) { return (ZovsEFTreeLayoutFor(n).lastNode + 1) * kWords; }
  DiscreteNotFirstTree(std::int64_t* words, std::int64_t n) : w_(words), layout_(ZovsEFTreeLayoutFor(n)) {}
  void reset() {
    for (std::int64_t k = 1; k <= layout_.lastNode; ++k) {
      node(k)[0] = 0;
      node(k)[1] = -discreteEfM;
    }
  }
  void insert(std::int64_t position, std::int64_t e, std::int64_t env) {
    std::int64_t k = layout_.leaves + position;
    node(k)[0] = e;
    node(k)[1] = env;
    // Both children are read again at each level up to the root, so leaves may be inserted in any
    // order and env() is valid after each insertion.
    for (k /= 2; k >= 1; k /= 2) {
      const std::int64_t* l = node(2 * k);
      const std::int64_t* r = node(2 * k + 1);
      node(k)[0] = l[0] + r[0];
      node(k)[1] = std::max(r[1], l[1] + r[0]);
    }
  }
  std::int64_t env() const { return node(1)[1]; }
  std::int64_t lastNode() const { return layout_.lastNode; }
  std::int64_t depth() const { return layout_.depth; }

private:
  std::int64_t* node(std::int64_t k) { return w_ + k * kWords; }
  const std::int64_t* node(std::int64_t k) const { return w_ + k * kWords; }
  std::int64_t* w_;
  ZovsEFTreeLayout layout_;
};

}  // namespace

std::int64_t ZovsEFCeilDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // Integer division truncates toward zero, so the quotient is too small only when the exact
  // result is positive and not whole: 7 / 2 gives 3 and becomes 4, while -7 / 2 gives -3 and
  // stays. b must not be zero.
  return (a % b != 0 && ((a < 0) == (b < 0))) ? q + 1 : q;
}

std::int64_t ZovsEFFloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // Here the correction is needed when the signs differ: -7 / 2 gives -3 and becomes -4.
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// ---------------------------------------------------------------------------------------------
// Edge finding, quadratic

void ZovsEFTaskTableI::runDiscreteEdgeFindingN2() { discreteBothWays(this, &ZovsEFTaskTableI::discreteEdgeFindingN2); }

void ZovsEFTaskTableI::discreteEdgeFindingN2() {
  WorkMeter meter(this, 10, 1);
  const std::int64_t n = taskCount_;
  const std::int64_t C = capacity_;
  // The records, in est order: task, lct (plus infinity for a gray-only task), update value and the
  // largest energy of the records up to this one.
  std::int64_t* rTask = scratch_;
  std::int64_t* rLct = rTask + n;
  std::int64_t* rUpdate = rLct + n;
  std::int64_t* rMaxEnergy = rUpdate + n;
  std::int64_t nr = 0;
  std::int64_t largest = 0;
  for (std::int64_t k = 0; k < n; ++k) {
    std::int64_t i = estOrder_[k];
    if (isNoPush(i)) continue;
    rTask[nr] = i;
    // Plus infinity keeps a gray-only task out of each Omega below, while it can still be pushed
    // as a candidate.
    rLct[nr] = isRegular(i) ? lct(i) : kDiscreteEfPlus;
    rUpdate[nr] = -discreteEfM;
    largest = std::max(largest, energy(i));
    // A running maximum rather than a single one: when records are cut off the end, the last entry
    // left is still the largest energy among those that remain.
    rMaxEnergy[nr] = largest;
    ++nr;
  }
  // F is an upper bound on the envelope for the next g. It starts huge so that the first g is not
  // skipped.
  std::int64_t F = discreteEfM;
  bool first = true;
  std::int64_t previous = 0;
  for (std::int64_t kj = 0; kj < n && nr > 0; ++kj) {
    std::int64_t j = lctOrder_[kj];
    if (!isRegular(j)) continue;
    const std::int64_t g = lct(j);
    // Omega depends on g alone, so equal end maxes would repeat the same work. The flag is
    // separate because 0 can be a genuine end max.
    if (!first && g == previous) continue;
    first = false;
    previous = g;
    while (nr > 0 && est_[rTask[nr - 1]] >= g) --nr;
    if (nr == 0) break;
    meter.count();
    // Omega only shrinks as g falls, so the F of an earlier g still bounds the new envelope. If
    // even that leaves room for the largest energy, no record can overflow this window and both
    // sweeps are skipped.
    if (C * g - F >= rMaxEnergy[nr - 1]) continue;
    // The envelope of Omega (the records of lct <= g) and its best suffix (l, m); the candidates
    // get their update from the suffixes that start at or after them.
    F = -discreteEfM;
    std::int64_t sum = 0;
    std::int64_t l = 0;
    std::int64_t m = g;
    bool candidate = false;
    for (std::int64_t a = nr - 1; a >= 0; --a) {
      std::int64_t x = rTask[a];
      meter.count();
      if (rLct[a] <= g) {
        sum += energy(x);
        // The Omega tasks that start at or after est_[x] must all fit into [est_[x], g); more
        // energy than that window offers is a failure.
        if ((g - est_[x]) * C < sum) fail(est_[x], g);
        // The strict comparison keeps the latest start when envelopes are equal.
        if (C * est_[x] + sum > F) {
          F = C * est_[x] + sum;
          l = sum;
          m = est_[x];
        }
      } else {
        candidate = true;
        std::int64_t cx = height(x);
        // t is the energy of the best suffix that does not fit into the C - cx units beside x.
        // With C = 3, cx = 2, m = 0, g = 5 and l = 11, t = 11 - 1 * 5 = 6 and x moves to 0 + 6 / 2
        // = 3. Before any Omega record is met, l = 0 and m = g make t zero, so there is no update.
        std::int64_t t = l - (C - cx) * (g - m);
        rUpdate[a] = t > 0 ? m + ZovsEFCeilDiv(t, cx) : -discreteEfM;
      }
    }
    // An Omega record with positive energy has C * est below F, so the cut below does not take it.
    // What is cut starts no earlier than the envelope's completion bound, and that bound does not
    // rise for the smaller g to come.
    const std::int64_t limit = ZovsEFCeilDiv(F, C);
    while (nr > 0 && est_[rTask[nr - 1]] >= limit) --nr;
    // The earlier test used an old F; now that F is exact, the second sweep may prove needless.
    if (!candidate || nr == 0 || !(C * g - F < rMaxEnergy[nr - 1])) continue;
    std::int64_t o = -discreteEfM;
    for (std::int64_t a = 0; a < nr; ++a) {
      std::int64_t x = rTask[a];
      meter.count();
      if (rLct[a] <= g) {
        // Going forward, sum is the Omega energy from this record on, and o is the best envelope
        // among the starts already passed, those at or before the next candidate's.
        o = std::max(o, sum + C * est_[x]);
        sum -= energy(x);
        continue;
      }
      std::int64_t ex = energy(x);
      if (!(C * g - F < ex)) continue;
      std::int64_t cx = height(x);
      std::int64_t u = -discreteEfM;
      // No earlier window overflows when x is added, so only the window from x's own start min is
      // left to test. An excess t must be run after g at height cx, so x ends at g + ceil(t / cx)
      // or later. With C = 2, cx = 1, est 1, duration 4, g = 5 and sum = 6, t = 4 + 6 - 8 = 2,
      // which gives a start of 5 - 4 + 2 = 3.
      if (C * g >= o + ex) {
        std::int64_t t = ex + sum - (g - est_[x]) * C;
        if (t > 0) u = std::max(rUpdate[a], g - duration_[x] + ZovsEFCeilDiv(t, cx));
      } else {
        // A window that starts at or before x overflows, so x must end after all of Omega. The
        // best suffix of the whole of Omega may then be used, not just the part after x.
        std::int64_t A = l - (C - cx) * (g - m);
        if (A > 0) u = m + ZovsEFCeilDiv(A, cx);
      }
      if (u > est_[x]) raiseEst(x, u);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Edge finding over the energy tree, and the simple timetable edge finder (the same pass with the
// fixed tasks' energies as a timetable)

void ZovsEFTaskTableI::runDiscreteEdgeFindingCNLogN() {
  // The tree leaves are addressed by est rank, so the ranks must exist before the first pass.
  computeRanks();
  discreteBothWays(this, &ZovsEFTaskTableI::discreteEdgeFindingCNLogN);
}

void ZovsEFTaskTableI::discreteEdgeFindingCNLogN() {
  ZovsEFEnergyEdgeFinding(this, nullptr, nullptr, nullptr, scratch_);
}

void ZovsEFEnergyEdgeFinding(ZovsEFTaskTableI* table, const std::int64_t* te, const std::int64_t* ae,
                             const std::int64_t* al, std::int64_t* area) {
  using WorkMeter = ZovsEFTaskTableI::WorkMeter;
  const std::int64_t n = table->getTaskCount();
  const std::int64_t C = table->getCapacity();
  const std::int64_t* estOrder = table->estOrder();
  const std::int64_t* lctOrder = table->lctOrder();
  const std::int64_t* estRank = table->estRanks();
  // With null arrays the pass is plain edge finding: no task counts as fixed and both energy
  // corrections are zero.
  const bool timetable = te != nullptr;
  auto fixed = [&](std::int64_t i) { return timetable && te[i] > 0; };
  auto after = [&](std::int64_t i) { return ae ? ae[i] : 0; };
  auto afterEnd = [&](std::int64_t i) { return al ? al[i] : 0; };
  // Per slot: the detection position (plus infinity: none); per lct position: the update quantity.
  std::int64_t* detected = area;
  std::int64_t* update = detected + table->getSlotCount();
  // The detection tree and the later adjustment tree use these same words in turn, so the first
  // must be finished with before the second is reset. detected and update lie in front and
  // survive.
  std::int64_t* words = update + n;
  std::int64_t smallest = kDiscreteEfPlus;
  {
    WorkMeter setUp(table, 428.011584931, 8.89761680119);
    ZovsEnergyThetaLambdaTree tree(words, n, table->energyArray(), estRank, estOrder);
    tree.reset();
    bool gray = false;
    for (std::int64_t k = 0; k < n; ++k) {
      std::int64_t i = estOrder[k];
      detected[i] = kDiscreteEfPlus;
      if (table->isNoPush(i) || fixed(i)) continue;
      // With the fixed energy after the start added here and the fixed energy after the end added
      // to v below, the comparison leaves just the fixed energy inside the window.
      std::int64_t envelope = C * table->est(i) + after(i) + table->energy(i);
      if (table->isGrayOnly(i)) {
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
    WorkMeter steps(table, 0, 1);
    // End maxes descend: at position j the white tasks are the regular, unfixed ones from j on,
    // and those already passed are gray.
    for (std::int64_t j = 0; j < n; ++j) {
      std::int64_t t = lctOrder[j];
      if (!table->isRegular(t) || fixed(t)) continue;
      steps.count();
      const std::int64_t v = C * table->lct(t) + afterEnd(t);
      if (v < tree.env()) table->fail(-discreteEfM, table->lct(t));
      // Some gray task added to the white ones would overflow the window. It is removed after its
      // test so that the next responsible one can show; the guard limits the rounds to n.
      for (std::int64_t guard = n; guard > 0 && v < tree.envBar(); --guard) {
        std::int64_t x = tree.responsibleGray();
        steps.count();
        if (C * table->est(x) < tree.env() - afterEnd(t) && j < detected[x]) {
          detected[x] = j;
          smallest = std::min(smallest, j);
        }
        tree.removeGray(x);
      }
      if (j == n - 1) break;
      if (C * table->est(t) + table->energy(t) + after(t) == tree.env())
        tree.dropTail(t);
      else
        tree.makeGray(t);
    }
  }
  if (timetable) {
    // A task that ends at or after lct_m' ends after every task whose lct is at most lct_m'.
    const std::int64_t* ectOrder = table->ectOrder();
    // Both the end mins and the end maxes met here ascend, so the cursor moves one way only. x
    // cannot count itself: an unfixed regular task has its end max above its end min.
    std::int64_t cursor = n;  // the positions above it hold the regular tasks of lct <= the current end min
    std::int64_t mark = kDiscreteEfPlus;
    for (std::int64_t k = 0; k < n; ++k) {
      std::int64_t x = ectOrder[k];
      if (table->isNoPush(x) || fixed(x)) continue;
      const std::int64_t ex = table->ect(x);
      while (cursor > 0) {
        std::int64_t r = lctOrder[cursor - 1];
        if (table->isRegular(r)) {
          if (table->lct(r) > ex) break;
          mark = cursor - 1;
        }
        --cursor;
      }
      // A smaller position means a larger end max and so a larger set of tasks that x must
      // outlast.
      if (mark < detected[x]) {
        detected[x] = mark;
        smallest = std::min(smallest, mark);
      }
    }
  }
  if (smallest == kDiscreteEfPlus) return;
  // Adjustment, one tree per distinct demand of the detected tasks.
  DiscreteAdjustmentTree tree(words, n);
  for (std::int64_t kh = n - 1; kh >= 0; --kh) {
    std::int64_t h = estOrder[kh];
    // Detection stores only positions from 0 up, which leaves -1 free to mark a task already
    // adjusted.
    if (detected[h] == kDiscreteEfPlus || detected[h] < 0) continue;
    const std::int64_t c = table->height(h);
    WorkMeter demand(table, 261.518636006 + 194.491899373, 7.5297612009);
    WorkMeter levels(table, 0, 14.782918461);
    tree.reset();
    std::int64_t g = -discreteEfM;
    // Tasks enter by ascending end max, so update[j] covers the set from position j on. Entries of
    // non-regular positions stay unset; they are not read, because detection records only
    // positions of regular tasks.
    for (std::int64_t j = n - 1; j >= smallest; --j) {
      std::int64_t t = lctOrder[j];
      if (!table->isRegular(t)) continue;
      demand.count();
      levels.count(tree.depth());
      // A fixed task's energy is already in the after and afterEnd terms; counting it here as well
      // would double it.
      std::int64_t e = fixed(t) ? 0 : table->energy(t);
      tree.insert(estRank[t], e, e + C * table->est(t) + after(t), e + (C - c) * table->est(t) + after(t));
      std::int64_t bound = (C - c) * table->lct(t) + afterEnd(t);
      // bestEnvelope needs an Env^c above the bound, and its result is at most env(), so the
      // descent is made only when it can improve g. With C = 3, c = 2 and energy 10 in [1, 5), Env
      // = 13 and bound = 5, so g = 8 and the new start min is 8 / 2 = 4.
      if (bound < std::min(tree.env() - g, tree.envC())) g = std::max(g, tree.bestEnvelope(bound) - bound);
      update[j] = g;
    }
    // Tasks of this demand later in est order were handled when kh passed them, so going down from
    // kh reaches the rest, and one tree serves them all.
    for (std::int64_t kx = kh; kx >= 0; --kx) {
      std::int64_t x = estOrder[kx];
      if (detected[x] == kDiscreteEfPlus || detected[x] < 0 || table->height(x) != c) continue;
      std::int64_t q = update[detected[x]];
      detected[x] = -1;  // handled
      if (c * table->est(x) < q) {
        std::int64_t u = ZovsEFCeilDiv(q, c);
        if (u > table->est(x)) table->raiseEst(x, u);
      }
    }
  }
}

// Sets te to the energy of each fixed task (0 for the others), and ae and al to the fixed energy
// to the right of each task's start min and end max; ae - al is then the fixed energy inside the
// window. For a fixed task of height 2 on [3, 5) and a window [0, 4), al = 2 and ae = 4, so 2
// units lie inside. Returns the total, which the mirroring needs.
std::int64_t ZovsEFTaskTableI::fixedTaskEnergies(std::int64_t* te, std::int64_t* ae, std::int64_t* al) const {
  const std::int64_t n = taskCount_;
  for (std::int64_t k = 0; k < n; ++k) {
    std::int64_t i = estOrder_[k];
    te[i] = isRegular(i) && ect(i) >= lct(i) ? duration_[i] * height(i) : 0;
  }
  // Right to left over the end maxes (descending) and the start mins (descending); on a tie the
  // end max comes first.
  std::int64_t kl = 0;
  std::int64_t ke = n - 1;
  std::int64_t h = 0;
  std::int64_t b = 0;
  std::int64_t S = 0;
  while (ke >= 0) {
    // Taking the end first on a tie lets a fixed task add its height before its own start takes it
    // away again.
    if (kl < n && lct(lctOrder_[kl]) >= est_[estOrder_[ke]]) {
      std::int64_t a = lctOrder_[kl++];
      std::int64_t d = lct(a);
      if (h != 0) S += (b - d) * h;
      al[a] = S;
      if (te[a] > 0) h += height(a);
      b = d;
    } else {
      std::int64_t e = estOrder_[ke--];
      std::int64_t f = est_[e];
      if (h != 0) S += (b - f) * h;
      ae[e] = S;
      if (te[e] > 0) h -= height(e);
      b = f;
    }
  }
  return S;
}

void ZovsEFTaskTableI::runSimpleTimetableEdgeFinding() {
  sortByCompletionAndLatestStart();
  computeRanks();
  std::int64_t* te = scratch_;
  std::int64_t* ae = te + slotCount_;
  std::int64_t* al = ae + slotCount_;
  std::int64_t* area = al + slotCount_;
  // The energies are computed once; for the second pass they are converted from the total instead
  // of being swept again.
  std::int64_t total = fixedTaskEnergies(te, ae, al);
  simpleTimetableEdgeFinding(te, ae, al, area);
  mirror();
  ZovsEFMirrorTimetable(this, total, ae, al);
  simpleTimetableEdgeFinding(te, ae, al, area);
}

// What lay before an end max lies after the mirrored start min, and the same holds for the other
// pair. With total 4, ae = 4 and al = 2, the mirrored values are ae = 2 and al = 0. te is
// unaffected by the direction. Applying this twice restores the arrays, so it must go with exactly
// one mirror().
void ZovsEFMirrorTimetable(const ZovsEFTaskTableI* table, std::int64_t total, std::int64_t* ae, std::int64_t* al) {
  const std::int64_t* order = table->estOrder();
  for (std::int64_t k = 0; k < table->getTaskCount(); ++k) {
    std::int64_t i = order[k];
    std::int64_t a = ae[i];
    ae[i] = total - al[i];
    al[i] = total - a;
  }
}

void ZovsEFTaskTableI::simpleTimetableEdgeFinding(const std::int64_t* te, const std::int64_t* ae,
                                                  const std::int64_t* al, std::int64_t* area) {
  ZovsEFEnergyEdgeFinding(this, te, ae, al, area);
}

// ---------------------------------------------------------------------------------------------
// Not-first and not-last

void ZovsEFTaskTableI::runDiscreteNotFirstNotLastN3() {
  discreteBothWays(this, &ZovsEFTaskTableI::discreteNotFirstNotLastN3);
}

void ZovsEFTaskTableI::runDiscreteNotFirstNotLastN2LogN() {
  computeRanks();
  discreteBothWays(this, &ZovsEFTaskTableI::discreteNotFirstNotLastN2LogN);
}

// For each task b, tries the distinct end maxes h in ascending order and grows Omega by descending
// start min. At the first overload b is moved to the smallest end min in Omega, and the search for
// this b stops.
void ZovsEFTaskTableI::discreteNotFirstNotLastN3() {
  WorkMeter meter(this, 10, 1);
  const std::int64_t n = taskCount_;
  const std::int64_t C = capacity_;
  for (std::int64_t kb = n - 1; kb >= 0; --kb) {
    const std::int64_t b = estOrder_[kb];
    if (isNoPush(b)) continue;
    const std::int64_t d = est_[b];
    const std::int64_t eb = ect(b);
    const std::int64_t cb = height(b);
    bool opened = false;
    std::int64_t previous = 0;
    bool done = false;
    for (std::int64_t kg = n - 1; kg >= 0 && !done; --kg) {
      std::int64_t g = lctOrder_[kg];
      if (g == b || !isRegular(g) || d >= ect(g)) continue;
      const std::int64_t h = lct(g);
      if (opened && h == previous) continue;
      opened = true;
      previous = h;
      std::int64_t E = 0;
      std::int64_t smallestEnd = kDiscreteEfPlus;
      for (std::int64_t ko = n - 1; ko >= 0; --ko) {
        std::int64_t o = estOrder_[ko];
        meter.count();
        // Only tasks that cannot end by d count, so b placed at its start min would start before
        // each of them has ended.
        if (!isRegular(o) || o == b || lct(o) > h || ect(o) <= d) continue;
        E += energy(o);
        smallestEnd = std::min(smallestEnd, ect(o));
        const std::int64_t t = est_[o];
        // b is charged from the window start t, not from d, up to h or its own end min. With C =
        // 2, cb = 1, eb = 5, t = 1 and h = 6, 10 - 4 = 6 units are left, so two tasks of energy 4
        // overload the window.
        if (C * (h - t) - cb * (std::min(h, eb) - t) < E) {
          if (smallestEnd > d) raiseEst(b, smallestEnd);
          done = true;
          break;
        }
      }
    }
  }
}

void ZovsEFTaskTableI::discreteNotFirstNotLastN2LogN() {
  const std::int64_t n = taskCount_;
  const std::int64_t C = capacity_;
  // The regular tasks in descending lct order.
  std::int64_t* regular = scratch_;
  std::int64_t nr = 0;
  for (std::int64_t k = 0; k < n; ++k)
    if (isRegular(lctOrder_[k])) regular[nr++] = lctOrder_[k];
  DiscreteNotFirstTree tree(regular + n, n);
  WorkMeter steps(this, 35.3497966773, 1);
  WorkMeter levels(this, 0, 1);
  // Start mins ascend with kb, so a task whose end max is at or below d stays irrelevant for each
  // later b, and r need not go back. When none is left, the whole pass is over.
  std::int64_t r = nr - 1;  // the regular task of the smallest lct not passed
  for (std::int64_t kb = 0; kb < n; ++kb) {
    const std::int64_t b = estOrder_[kb];
    if (isNoPush(b)) continue;
    const std::int64_t d = est_[b];
    while (r >= 0 && lct(regular[r]) <= d) --r;
    if (r < 0) return;
    const std::int64_t cb = height(b);
    tree.reset();
    steps.count(tree.lastNode());
    const std::int64_t f = ect(b);
    std::int64_t g = kDiscreteEfPlus;
    std::int64_t l = d;
    // h grows to cb * min(f, m), the share of b up to the current end max, plus the energy of the
    // tasks that start at or after f. With cb = 2, d = 1 and f = 6, it is 2 + 2 * 3 = 8 at m = 4,
    // and 8 + 2 * 2 = 12 at m = 9.
    std::int64_t h = cb * d;
    std::int64_t m = d;
    for (std::int64_t k = r; k >= 0;) {
      const std::int64_t group = lct(regular[k]);
      bool counted = false;
      for (; k >= 0 && lct(regular[k]) == group; --k) {
        std::int64_t o = regular[k];
        steps.count();
        if (o == b || ect(o) <= d) continue;
        if (est_[o] < f) {
          // The start is weighted with C - cb because b takes cb from the window start on; this
          // turns the window test of the cubic pass into a single comparison with the root.
          tree.insert(estRank_[o], energy(o), energy(o) + (C - cb) * est_[o]);
          levels.count(tree.depth());
        } else {
          h += energy(o);
        }
        // The minimum runs over every task counted so far, including those that start before the
        // window that gives the envelope.
        g = std::min(g, ect(o));
        m = lct(o);
        counted = true;
      }
      // l marks how far b has been charged. A group that counted no task leaves m as it was, so
      // the term is zero and nothing is charged twice.
      if (l < f) h += cb * (std::min(f, m) - l);
      if (!counted) continue;
      // Tested once per group of equal end maxes, when all its tasks are in; if there is no
      // overload, l moves up to m and the next group is added to the same tree.
      if (C * m - h >= tree.env()) {
        if (l < f) l = m;
        continue;
      }
      if (g > d) raiseEst(b, g);
      break;
    }
  }
}
