// Precedence energy: each task is bounded by the work of all its predecessors (start min) and of
// all its successors (end max), the precedences being those recorded on the resource's precedence
// graph and those that the windows imply. The unary body sums durations, the discrete body energies
// against the capacity. Both directions in one run, no mirroring.
#include <algorithm>

#include "zovp/kernel/manager.h"
#include "zovp/sched/ef_task_table.h"
#include "zovp/sched/precgraph.h"

namespace {

constexpr std::int64_t kPrecEnergyMinus = ZovsEFTaskTableI::kMinusInfinity;
constexpr std::int64_t kPrecEnergyPlus = ZovsEFTaskTableI::kPlusInfinity;
constexpr std::int64_t kPrecEnergyTime = ZovsEFTaskTableI::kTimeMax;

// What the graph records about the nodes of the tasks.
struct PrecEnergyGraph {
  const ZovsPrecGraphI* graph;
  const std::int64_t* nodes;
  bool valid(std::int64_t x) const { return graph && x > 1 && x < graph->getNodeCount() + 2; }
  // The node of task i refers to some predecessor (before) or successor.
  bool hasReference(std::int64_t i, bool before) const {
    std::int64_t x = nodes[i];
    if (!valid(x)) return false;
    if (graph->isDense()) {
      const ZovsPrecGraphRow* row = graph->row(x);
      int explicitList = before ? ZovsPrecGraphRow::ExplicitPredecessors : ZovsPrecGraphRow::ExplicitSuccessors;
      int impliedList = before ? ZovsPrecGraphRow::ImpliedPredecessors : ZovsPrecGraphRow::ImpliedSuccessors;
      auto none = static_cast<std::int64_t>(ZovsPrecGraphRow::None);
      return row->head(explicitList) != none || row->head(impliedList) != none;
    }
    const ZovsPrecGraphNode* n = graph->node(x);
    return before ? !n->predecessors.empty() : !n->successors.empty();
  }
  // Task j is recorded as preceding task i (before) or as following it.
  bool records(std::int64_t i, std::int64_t j, bool before) const {
    std::int64_t x = nodes[i];
    std::int64_t y = nodes[j];
    if (!valid(x) || !valid(y)) return false;
    if (graph->isDense()) return before ? graph->row(x)->precedes(y) : graph->row(x)->follows(y);
    const ZovsPrecGraphNode* n = graph->node(x);
    return before ? n->predecessors.contains(y) : n->successors.contains(y);
  }
};

std::int64_t precEnergyCeilDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) == (b < 0))) ? q + 1 : q;
}

}  // namespace

namespace {

// The run shared by both bodies: forward over the est order, then backward over the lct order.
// A predecessor of i (before it in the est order) either is recorded on the graph as preceding i
// or cannot overlap it and cannot follow it (lst_j < ect_i); on a cumulative table two tasks can
// overlap unless their demands exceed the capacity together. Only regular tasks count: a task
// whose demand may be zero need not take its place on the resource.
template <bool Discrete>
void precedenceEnergy(ZovsEFTaskTableI* t, std::int64_t* nodes) {
  std::int64_t n = t->getTaskCount();
  if (n < 3) return;
  t->getNodeIndices(nodes);
  PrecEnergyGraph g{static_cast<const ZovsPrecGraphI*>(t->getPrecedenceGraph()), nodes};
  std::int64_t C = std::max<std::int64_t>(t->getCapacity(), 1);
  const std::int64_t* estOrder = t->estOrder();
  const std::int64_t* lctOrder = t->lctOrder();
  ZovsEFTaskTableI::WorkMeter meter(t, 30, 2);
  auto disjoint = [&](std::int64_t i, std::int64_t j) {
    return !Discrete || t->isUnary() || t->height(i) + t->height(j) > C;
  };
  auto work = [&](std::int64_t j) { return Discrete ? t->energy(j) : t->duration(j); };
  // Start mins.
  for (std::int64_t k = n - 1; k >= 2; --k) {
    std::int64_t i = estOrder[k];
    if (t->isNoPush(i) || !g.hasReference(i, true)) continue;
    std::int64_t sum = 0;
    std::int64_t d = Discrete ? -kPrecEnergyTime : kPrecEnergyMinus;
    for (std::int64_t a = k - 1; a >= 0; --a) {
      std::int64_t j = estOrder[a];
      meter.count();
      if (!t->isRegular(j)) continue;
      if (!((t->lst(j) < t->ect(i) && disjoint(i, j)) || g.records(i, j, true))) continue;
      sum += work(j);
      d = std::max(d, (Discrete ? C * t->est(j) : t->est(j)) + sum);
    }
    if (sum == 0) continue;
    std::int64_t v = Discrete ? precEnergyCeilDiv(d + t->height(i) - C, C) : d;
    if (v > t->est(i)) t->raiseEst(i, v);
  }
  // End maxes.
  for (std::int64_t k = n - 1; k >= 2; --k) {
    std::int64_t i = lctOrder[k];
    if (t->isNoPushOther(i) || !g.hasReference(i, false)) continue;
    std::int64_t sum = 0;
    std::int64_t d = Discrete ? kPrecEnergyTime : kPrecEnergyPlus;
    for (std::int64_t a = k - 1; a >= 0; --a) {
      std::int64_t j = lctOrder[a];
      meter.count();
      if (!t->isRegular(j)) continue;
      if (!((t->lst(i) < t->ect(j) && disjoint(i, j)) || g.records(i, j, false))) continue;
      d = std::min(d, (Discrete ? C * t->lct(j) : t->lct(j)) - (sum + work(j)));
      sum += work(j);
    }
    if (sum == 0) continue;
    std::int64_t v = Discrete ? -precEnergyCeilDiv(t->height(i) - d - C, C) : d;
    if (v < t->lct(i)) t->lowerLct(i, v);
  }
}

}  // namespace

void ZovsEFTaskTableI::runUnaryPrecedenceEnergy() { precedenceEnergy<false>(this, scratch_); }

void ZovsEFTaskTableI::runDiscretePrecedenceEnergy() { precedenceEnergy<true>(this, scratch_); }
