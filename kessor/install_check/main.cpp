// Counts the leaves of a binary search tree of depth 3 with the installed engine kernel.
#include <cstdio>

#include <zovp/kessor.h>

namespace {
struct Tree : ZovKSRGoalI {
  Tree(ZovManagerI* m, int depth) : ZovKSRGoalI(m), depth(depth) {}
  ZovKSRGoalI* execute() override {
    if (depth == 0) return nullptr;
    return ZovOr(manager_->make<Tree>(manager_, depth - 1), manager_->make<Tree>(manager_, depth - 1));
  }
  int depth;
};
}  // namespace

int main() {
  ZovManagerI manager;
  ZovKSRSearchI* search = manager.startNewSearch(manager.make<Tree>(&manager, 3));
  int solutions = 0;
  while (search->next()) ++solutions;
  search->end();
  std::printf("solutions %d\n", solutions);
  return solutions == 8 ? 0 : 1;
}
