// Upper bounds on the work a task may bring: for every set of tasks that must run inside a window
// (the tasks with lct <= c that start at or after a given task in the est order), the work of the
// set cannot exceed what the window offers, so each member may add at most its own work plus the
// set's slack. Unary tables bound durations, cumulative tables energies; one pass, no mirroring.
#include <algorithm>

#include "zovp/kernel/manager.h"
#include "zovp/sched/ef_task_table.h"
#include "zovp/sched/ef_trees.h"

namespace {

constexpr std::int64_t kEnergyMaxPlus = ZovsEFTaskTableI::kPlusInfinity;
constexpr std::int64_t kEmpty = ZovsEFEnergyMinusInfinity;

// a - b, where a may be plus infinity (no bound yet).
std::int64_t lessOf(std::int64_t a, std::int64_t b) { return a == kEnergyMaxPlus ? kEnergyMaxPlus : a - b; }

// The tree of the energy-max passes: leaves in est order, per node the earliest completion or
// envelope W of the inserted tasks below it, their work S, and a pending pair (L, K) not yet pushed
// to the children: L the window end minus the work of the set's tasks right of the subtree, K a
// bound on the work of one task of the subtree from sets that start left of it.
class ZovsEFEnergyMaxTree {
public:
  ZovsEFEnergyMaxTree(std::int64_t* words, std::int64_t n, const std::int64_t* estRank)
      : words_(words), layout_(ZovsEFTreeLayoutFor(n)), estRank_(estRank) {
    for (std::int64_t k = 1; k < 2 * layout_.leaves; ++k) {
      std::int64_t* v = node(k);
      v[0] = kEmpty;
      v[1] = 0;
      v[2] = kEnergyMaxPlus;
      v[3] = kEnergyMaxPlus;
    }
  }
  // Unary: task i with W = est + duration, then the window ending at its lct.
  void insert(std::int64_t i, std::int64_t est, std::int64_t work, std::int64_t lct) { place(i, est, work, lct); }
  // Discrete: W = C x est + energy, the window's end C x lct.
  void insertScaled(std::int64_t i, std::int64_t C, std::int64_t est, std::int64_t work, std::int64_t lct) {
    place(i, C * est, work, C * lct);
  }
  // Every pending pair down to the leaves.
  void flush() {
    for (std::int64_t k = 1; k < layout_.leaves; ++k)
      if (node(k)[2] != kEnergyMaxPlus) pushDown(k);
  }
  // The bound at task i's leaf, its value start x scale given.
  std::int64_t bound(std::int64_t i, std::int64_t start) const {
    const std::int64_t* v = node(layout_.leaves + estRank_[i]);
    return std::min(lessOf(v[2], start), v[3]);
  }
  const ZovsEFTreeLayout& layout() const { return layout_; }

private:
  // Inserts task i with the value start + work, then opens the window ending at end.
  void place(std::int64_t i, std::int64_t start, std::int64_t work, std::int64_t end) {
    std::int64_t leaf = layout_.leaves + estRank_[i];
    // The pending pairs on the path go down before the path's sums change.
    for (std::int64_t level = layout_.depth - 1; level >= 0; --level) {
      std::int64_t k = leaf >> (level + 1);
      if (node(k)[2] == kEnergyMaxPlus) break;
      pushDown(k);
    }
    std::int64_t* v = node(leaf);
    v[0] = start + work;
    v[1] = work;
    v[2] = kEnergyMaxPlus;
    v[3] = kEnergyMaxPlus;
    for (std::int64_t k = leaf / 2; k >= 1; k /= 2) {
      const std::int64_t* l = node(2 * k);
      const std::int64_t* r = node(2 * k + 1);
      node(k)[0] = std::max(r[0], l[0] + r[1]);
      node(k)[1] = l[1] + r[1];
    }
    node(1)[2] = std::min(node(1)[2], end);
  }
  std::int64_t* node(std::int64_t k) { return words_ + 4 * k; }
  const std::int64_t* node(std::int64_t k) const { return words_ + 4 * k; }
  void pushDown(std::int64_t k) {
    std::int64_t* v = node(k);
    std::int64_t* l = node(2 * k);
    std::int64_t* r = node(2 * k + 1);
    std::int64_t L = v[2];
    std::int64_t K = v[3];
    r[2] = std::min(r[2], L);
    r[3] = std::min({r[3], L - l[0], lessOf(K, l[1])});
    l[2] = std::min(l[2], L - r[1]);
    l[3] = std::min(l[3], lessOf(K, r[1]));
    v[2] = kEnergyMaxPlus;
    v[3] = kEnergyMaxPlus;
  }

  std::int64_t* words_;
  ZovsEFTreeLayout layout_;
  const std::int64_t* estRank_;
};

}  // namespace

void ZovsEFTaskTableI::runEnergyMaxN2() { energyMaxN2(); }

void ZovsEFTaskTableI::runEnergyMaxNLogN() {
  computeRanks();
  energyMaxNLogN();
}

void ZovsEFTaskTableI::runDiscreteEnergyMaxN2() { discreteEnergyMaxN2(); }

void ZovsEFTaskTableI::runDiscreteEnergyMaxNLogN() {
  computeRanks();
  discreteEnergyMaxNLogN();
}

void ZovsEFTaskTableI::energyMaxN2() {
  WorkMeter meter(this, 40, 1.5);
  // Per position of the est order: the task's contribution and its bound.
  std::int64_t* work = scratch_;
  std::int64_t* bound = work + taskCount_;
  for (std::int64_t k = 0; k < taskCount_; ++k) {
    std::int64_t i = estOrder_[k];
    work[k] = isRegular(i) ? duration_[i] : 0;
    bound[k] = kEnergyMaxPlus;
  }
  std::int64_t total = 0;
  for (std::int64_t g = taskCount_ - 1; g >= 0; --g) {
    std::int64_t j = lctOrder_[g];
    total += isRegular(j) ? duration_[j] : 0;
    std::int64_t c = lct(j);
    if (g > 0 && lct(lctOrder_[g - 1]) == c) continue;
    std::int64_t r = total;
    std::int64_t d = kEnergyMaxPlus;
    for (std::int64_t k = 0; k < taskCount_; ++k) {
      std::int64_t i = estOrder_[k];
      meter.count();
      if (lct(i) > c) continue;
      d = std::min(d, c - est_[i] - r);
      bound[k] = std::min(bound[k], work[k] + d);
      r -= work[k];
    }
  }
  for (std::int64_t k = taskCount_ - 1; k >= 0; --k) {
    std::int64_t i = estOrder_[k];
    if ((taskFlags_[i] & TaskCutByPrefix) || bound[k] == kEnergyMaxPlus) continue;
    pushDurationMax(i, bound[k]);
  }
}

void ZovsEFTaskTableI::energyMaxNLogN() {
  WorkMeter meter(this, 40, 4);
  ZovsEFEnergyMaxTree tree(scratch_, taskCount_, estRank_);
  for (std::int64_t g = taskCount_ - 1; g >= 0; --g) {
    std::int64_t i = lctOrder_[g];
    meter.count(tree.layout().depth);
    tree.insert(i, est_[i], isRegular(i) ? duration_[i] : 0, lct(i));
  }
  tree.flush();
  meter.count(taskCount_);
  for (std::int64_t k = taskCount_ - 1; k >= 0; --k) {
    std::int64_t i = estOrder_[k];
    if (taskFlags_[i] & TaskCutByPrefix) continue;
    std::int64_t b = tree.bound(i, est_[i]);
    if (b != kEnergyMaxPlus) pushDurationMax(i, b);
  }
}

void ZovsEFTaskTableI::discreteEnergyMaxN2() {
  WorkMeter meter(this, 40, 1.5);
  constexpr std::uint64_t clipped = TaskClippedEst | TaskClippedLct;
  std::int64_t C = capacity_;
  std::int64_t* work = scratch_;
  std::int64_t* slack = work + taskCount_;
  for (std::int64_t k = 0; k < taskCount_; ++k) {
    std::int64_t i = estOrder_[k];
    work[k] = isRegular(i) ? energy(i) : 0;
    slack[k] = kEnergyMaxPlus - work[k];
  }
  std::int64_t total = 0;
  for (std::int64_t g = taskCount_ - 1; g >= 0; --g) {
    std::int64_t j = lctOrder_[g];
    std::int64_t c = lct(j);
    if (c > horizon_) break;
    if (!(taskFlags_[j] & clipped) && isRegular(j)) total += energy(j);
    if (g > 0 && lct(lctOrder_[g - 1]) == c) continue;
    std::int64_t r = total;
    std::int64_t d = kEnergyMaxPlus;
    for (std::int64_t k = 0; k < taskCount_; ++k) {
      std::int64_t i = estOrder_[k];
      meter.count();
      if (lct(i) > c || (taskFlags_[i] & clipped)) continue;
      d = std::min(d, C * (c - est_[i]) - r);
      slack[k] = std::min(slack[k], d);
      r -= work[k];
    }
  }
  for (std::int64_t k = taskCount_ - 1; k >= 0; --k) {
    std::int64_t i = estOrder_[k];
    if ((taskFlags_[i] & (TaskCutByPrefix | clipped)) || slack[k] == kEnergyMaxPlus - work[k]) continue;
    pushEnergyMax(i, work[k] + slack[k]);
  }
}

void ZovsEFTaskTableI::discreteEnergyMaxNLogN() {
  WorkMeter meter(this, 40, 4);
  constexpr std::uint64_t clipped = TaskClippedEst | TaskClippedLct;
  std::int64_t C = capacity_;
  ZovsEFEnergyMaxTree tree(scratch_, taskCount_, estRank_);
  for (std::int64_t g = taskCount_ - 1; g >= 0; --g) {
    std::int64_t i = lctOrder_[g];
    if (lct(i) > horizon_) break;
    if (taskFlags_[i] & clipped) continue;
    meter.count(tree.layout().depth);
    tree.insertScaled(i, C, est_[i], isRegular(i) ? energy(i) : 0, lct(i));
  }
  tree.flush();
  meter.count(taskCount_);
  for (std::int64_t k = taskCount_ - 1; k >= 0; --k) {
    std::int64_t i = estOrder_[k];
    if (taskFlags_[i] & (TaskCutByPrefix | clipped)) continue;
    std::int64_t b = tree.bound(i, C * est_[i]);
    if (b != kEnergyMaxPlus) pushEnergyMax(i, b);
  }
}
