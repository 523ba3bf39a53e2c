// The engine kernel's inner loop: trail pushes and restores per second, choice points per second
// over a binary search tree of 10^7 nodes with no constraint, decisions along one branch 10^5 and
// 10^6 deep (the cost of a decision must not grow with the depth) and constraints added at the root
// and in edit mode (both linear in their count).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "zovp/kessor.h"

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Node k of a binary tree in heap numbering (children 2k and 2k + 1 up to the node count). Leaves
// fail, so one next() walks the whole tree.
struct TreeNode : ZovKSRGoalI {
  TreeNode(ZovManagerI* m, std::int64_t k, std::int64_t n, std::int64_t* visited)
      : ZovKSRGoalI(m), k(k), n(n), visited(visited) {}
  ZovKSRGoalI* execute() override {
    ++*visited;
    std::int64_t left = 2 * k, right = 2 * k + 1;
    if (left > n) manager_->fail();
    if (right > n) return manager_->make<TreeNode>(manager_, left, n, visited);
    return ZovOrWithLabel(manager_->make<TreeNode>(manager_, left, n, visited),
                          manager_->make<TreeNode>(manager_, right, n, visited), nullptr);
  }
  std::int64_t k, n;
  std::int64_t* visited;
};

// One decision per level down to the given depth (the left branch always), then success.
struct ChainNode : ZovKSRGoalI {
  ChainNode(ZovManagerI* m, std::int64_t level, std::int64_t depth) : ZovKSRGoalI(m), level(level), depth(depth) {}
  ZovKSRGoalI* execute() override {
    if (level == depth) return nullptr;
    ZovKSRGoalI* next = manager_->make<ChainNode>(manager_, level + 1, depth);
    return ZovOrWithLabel(next, ZovGoalFail(manager_), nullptr);
  }
  std::int64_t level, depth;
};

// A constraint that does nothing, so that only the cost of adding it is measured.
struct IdleConstraint : ZovKSRConstraintI {
  using ZovKSRConstraintI::ZovKSRConstraintI;
  void post() override {}
  void propagate() override {}
};

}  // namespace

int main() {
  std::printf("%-44s %14s %10s %16s\n", "measure", "count", "seconds", "per second");

  // Trail: pushes of one word plus an address, then undo of all of them, several rounds; once with
  // a trail that stays in cache and once with a trail of 2 x 10^7 entries (320 MB). The first round
  // of the large trail obtains its chunks from the system and is reported on its own; later rounds
  // reuse the chunks, as a search does.
  struct TrailRun {
    const char* name;
    std::int64_t perRound, rounds;
  };
  for (TrailRun run : {TrailRun{"trail 10^5 entries", 100000, 1000}, TrailRun{"trail 2x10^7 entries", 20000000, 6}}) {
    ZovManagerI m;
    m.getTrail()->setTrailing(true);
    std::vector<std::uint64_t> words(4096, 0);
    double pushTime = 0, restoreTime = 0, firstPush = 0;
    for (std::int64_t r = 0; r < run.rounds; ++r) {
      auto t0 = std::chrono::steady_clock::now();
      for (std::int64_t i = 0; i < run.perRound; ++i) {
        std::uint64_t* w = &words[(i * 7) & 4095];
        m.saveValue(w);
        *w = static_cast<std::uint64_t>(i);
      }
      double t = seconds(t0);
      if (r == 0)
        firstPush = t;
      else
        pushTime += t;
      auto t1 = std::chrono::steady_clock::now();
      m.getTrail()->restoreTo(0);
      restoreTime += seconds(t1);
    }
    double first = static_cast<double>(run.perRound);
    double n = static_cast<double>(run.perRound * (run.rounds - 1));
    double all = static_cast<double>(run.perRound * run.rounds);
    std::printf("%-24s%-20s %14.0f %10.3f %16.3e\n", run.name, ": pushes, 1st round", first, firstPush,
                first / firstPush);
    std::printf("%-24s%-20s %14.0f %10.3f %16.3e\n", run.name, ": pushes, later", n, pushTime, n / pushTime);
    std::printf("%-24s%-20s %14.0f %10.3f %16.3e\n", run.name, ": entries restored", all, restoreTime,
                all / restoreTime);
  }

  // Reversible cells: one trail entry per cell per choice point.
  {
    ZovManagerI m;
    m.getTrail()->setTrailing(true);
    std::vector<ZovRevCell> cells(1024, ZovRevCell{0, 0});
    const std::int64_t n = 50000000;
    auto t0 = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < n; ++i) {
      if ((i & 1023) == 0) m.pushState();
      cells[(i * 13) & 1023].setValue(&m, i);
      if ((i & 1023) == 1023) m.popState();
    }
    double t = seconds(t0);
    std::printf("%-44s %14lld %10.3f %16.3e\n", "reversible cell updates", static_cast<long long>(n), t, n / t);
  }

  // Search: a binary tree of 10^7 nodes, no constraint.
  {
    ZovManagerI m;
    const std::int64_t nodes = 10000000;
    std::int64_t visited = 0;
    auto t0 = std::chrono::steady_clock::now();
    ZovKSRSearchI* s = m.startNewSearch(m.make<TreeNode>(&m, 1, nodes, &visited));
    bool found = s->next();
    s->end();
    double t = seconds(t0);
    std::int64_t cps = m.getNumberOfChoicePoints();
    std::printf("%-44s %14lld %10.3f %16.3e\n", "tree nodes (goals executed)", static_cast<long long>(visited), t,
                visited / t);
    std::printf("%-44s %14lld %10.3f %16.3e\n", "choice points", static_cast<long long>(cps), t, cps / t);
    std::printf("%-44s %14lld %10.3f %16.3e\n", "failures (backtracks)", static_cast<long long>(m.getNumberOfFails()),
                t, m.getNumberOfFails() / t);
    std::printf("%-44s %14lld %10.3f %16.3e\n", "branches", static_cast<long long>(m.getNumberOfBranches()), t,
                m.getNumberOfBranches() / t);
    if (found || visited != nodes) {
      std::printf("unexpected: found %d, visited %lld\n", found, static_cast<long long>(visited));
      return 1;
    }
  }
  // Decisions along one branch: time per decision at two depths, and the end of the search.
  for (std::int64_t depth : {std::int64_t{100000}, std::int64_t{1000000}}) {
    ZovManagerI m;
    auto t0 = std::chrono::steady_clock::now();
    ZovKSRSearchI* s = m.startNewSearch(m.make<ChainNode>(&m, 0, depth));
    bool found = s->next();
    double t = seconds(t0);
    auto t1 = std::chrono::steady_clock::now();
    s->end();
    double e = seconds(t1);
    char name[64];
    std::snprintf(name, sizeof name, "decisions at depth %lld", static_cast<long long>(depth));
    std::printf("%-44s %14lld %10.3f %16.3e\n", name, static_cast<long long>(depth), t, depth / t);
    std::snprintf(name, sizeof name, "end of the search at depth %lld", static_cast<long long>(depth));
    std::printf("%-44s %14d %10.3f %16.3e\n", name, 1, e, 1 / e);
    if (!found) return 1;
  }

  // Labelling 0-1 variables in input order, every left branch a solution: decisions at two depths.
  for (std::int64_t depth : {std::int64_t{100000}, std::int64_t{1000000}}) {
    ZovManagerI m;
    m.leaveEditMode();
    std::vector<ZovKSRIntVarI*> vars;
    for (std::int64_t i = 0; i < depth; ++i) vars.push_back(ZovKSRIntVar(&m, 0, 1).getImpl());
    auto t0 = std::chrono::steady_clock::now();
    ZovKSRSearchI* s = m.startNewSearch(ZovKSRGenerate(ZovMakeIntVarArray(&m, depth, vars.data())));
    bool found = s->next();
    double t = seconds(t0);
    auto t1 = std::chrono::steady_clock::now();
    s->end();
    double e = seconds(t1);
    char name[64];
    std::snprintf(name, sizeof name, "labelling decisions at depth %lld", static_cast<long long>(depth));
    std::printf("%-44s %14lld %10.3f %16.3e\n", name, static_cast<long long>(depth), t, depth / t);
    std::snprintf(name, sizeof name, "end of the labelling at depth %lld", static_cast<long long>(depth));
    std::printf("%-44s %14d %10.3f %16.3e\n", name, 1, e, 1 / e);
    if (!found) return 1;
  }

  // Constraints added at the root and in edit mode.
  for (bool editMode : {false, true}) {
    ZovManagerI m;
    if (!editMode) m.leaveEditMode();
    const std::int64_t n = 100000;
    auto t0 = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < n; ++i) m.add(m.make<IdleConstraint>(&m));
    double t = seconds(t0);
    std::printf("%-44s %14lld %10.3f %16.3e\n",
                editMode ? "constraints added in edit mode" : "constraints added at the root",
                static_cast<long long>(n), t, n / t);
    if (editMode) m.leaveEditMode();
  }
  return 0;
}
