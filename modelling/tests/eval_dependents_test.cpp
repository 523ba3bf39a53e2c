// The dependents of evaluation nodes: duplicates refused also on very long lists, the list as an
// iteration's undo trail leaves it, removal, and the order and reach of invalidation, also over
// long lists and long chains of dependents.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "fake_evaluator.h"

namespace {

using lang_test::FakeEvaluator;

// A float node that only keeps its range; when pushable, it logs its pushes.
class PlainNode : public KivEvalFloatExprI {
public:
  PlainNode(KivAdvModelEvaluatorI* evaluator, std::vector<const PlainNode*>* pushes = nullptr)
      : KivEvalFloatExprI(evaluator, nullptr), pushes_(pushes) {
    lb_ = -INFINITY;
    ub_ = INFINITY;
    if (pushes != nullptr) pushable_ = 1;
  }
  void computeRange() override {}
  bool isBound() override { return lb_ == ub_; }
  void setRangeInternal(KivNum lb, KivNum ub) override {
    lb_ = lb;
    ub_ = ub;
  }
  void push() override { pushes_->push_back(this); }
  void setStamp(KivInt stamp) { stamp_ = stamp; }

private:
  std::vector<const PlainNode*>* pushes_;
};

// An evaluator whose undo trail records the words it is given and writes them back on request.
class TrailEvaluator : public FakeEvaluator {
public:
  using FakeEvaluator::FakeEvaluator;
  void recordTrail(void** address) override { trail_.emplace_back(address, *address); }
  std::size_t mark() const { return trail_.size(); }
  void restore(std::size_t mark) {
    while (trail_.size() > mark) {
      *trail_.back().first = trail_.back().second;
      trail_.pop_back();
    }
  }

private:
  std::vector<std::pair<void**, void*>> trail_;
};

std::vector<const KivEvalExprI*> listOf(const KivEvalExprI* node) {
  std::vector<const KivEvalExprI*> items;
  for (KivEvalNodeCell* c = node->getDependents(); c != nullptr; c = c->next)
    items.push_back(static_cast<const KivEvalExprI*>(c->item));
  return items;
}

class EvalDependents : public ::testing::Test {
protected:
  ~EvalDependents() override { env.end(); }

  template <class Evaluator = FakeEvaluator>
  Evaluator* install() {
    return FakeEvaluator::Install<Evaluator>(env.getImpl());
  }
  PlainNode* node(KivAdvModelEvaluatorI* evaluator, std::vector<const PlainNode*>* pushes = nullptr) {
    return evaluator->makeNode<PlainNode>(evaluator, pushes);
  }

  KivEnv env;
};

// 100,000 dependents on one node, each offered twice: a list search per offer would take minutes.
TEST_F(EvalDependents, LongListsRefuseDuplicatesInLinearTime) {
  FakeEvaluator* evaluator = install();
  PlainNode* shared = node(evaluator);
  constexpr int N = 100000;
  std::vector<PlainNode*> dependents;
  dependents.reserve(N);
  for (int i = 0; i < N; ++i) {
    dependents.push_back(node(evaluator));
    shared->addDependent(dependents.back());
    shared->addDependent(dependents.back());
    // The language runtime's own guard before adding.
    if (!shared->hasDependent(dependents[i / 2])) shared->addDependent(dependents[i / 2]);
  }
  std::vector<const KivEvalExprI*> items = listOf(shared);
  ASSERT_EQ(items.size(), static_cast<std::size_t>(N));
  // Newest first.
  for (int i = 0; i < N; ++i) EXPECT_EQ(items[static_cast<std::size_t>(i)], dependents[N - 1 - i]);
  EXPECT_FALSE(shared->hasDependent(shared));
  EXPECT_FALSE(shared->hasDependent(node(evaluator)));

  // Removal keeps the others in order; a removed node may come back (in front).
  for (int i = 0; i < N; i += 3) shared->removeDependent(dependents[i]);
  shared->removeDependent(dependents[0]);
  for (int i = 0; i < N; ++i) EXPECT_EQ(shared->hasDependent(dependents[i]), i % 3 != 0) << i;
  shared->addDependent(dependents[0]);
  items = listOf(shared);
  ASSERT_EQ(items.size(), static_cast<std::size_t>(N - (N + 2) / 3 + 1));
  EXPECT_EQ(items.front(), dependents[0]);
  EXPECT_EQ(items[1], dependents[N - 2]);  // N - 1 is a multiple of 3

  // Invalidation reaches every one of them (the walk costs no call depth per dependent).
  for (PlainNode* d : dependents) d->setStamp(7);
  shared->invalidateDependents();
  for (int i = 0; i < N; ++i) EXPECT_EQ(dependents[i]->getStamp(), i % 3 != 0 || i == 0 ? 0 : 7) << i;
}

// A chain of 200,000 nodes, each the dependent of the one before: invalidation goes to the end of
// it without recursing per node; clearStampDeep clears the node itself too.
TEST_F(EvalDependents, LongChainsAreInvalidatedToTheirEnd) {
  FakeEvaluator* evaluator = install();
  constexpr int N = 200000;
  std::vector<PlainNode*> chain;
  chain.reserve(N);
  chain.push_back(node(evaluator));
  for (int i = 1; i < N; ++i) {
    chain.push_back(node(evaluator));
    chain[i - 1]->addDependent(chain[i]);
  }
  for (PlainNode* n : chain) n->setStamp(3);
  chain[0]->invalidateDependents();
  EXPECT_EQ(chain[0]->getStamp(), 3);
  for (int i = 1; i < N; ++i) ASSERT_EQ(chain[i]->getStamp(), 0) << i;
  for (PlainNode* n : chain) n->setStamp(3);
  chain[0]->clearStampDeep();
  for (int i = 0; i < N; ++i) ASSERT_EQ(chain[i]->getStamp(), 0) << i;
}

// clearStampDeep clears exactly what lies below the node, on random layered graphs whose wide lists
// of nodes with dependents of their own leave hundreds of lists waiting at once (more than the
// walk keeps beside it); nodes outside keep their stamps.
TEST_F(EvalDependents, ClearingReachesExactlyTheNodesBelow) {
  FakeEvaluator* evaluator = install();
  std::mt19937 random(4647);
  for (int round = 0; round < 10; ++round) {
    // The walk handles a node once per path to it: few layers keep the paths countable.
    const int layers = 3 + round % 2;
    const int width = 40 + 20 * round;
    std::vector<std::vector<PlainNode*>> layer(static_cast<std::size_t>(layers));
    for (auto& nodes : layer)
      for (int i = 0; i < width; ++i) nodes.push_back(node(evaluator));
    PlainNode* root = layer[0][0];
    // Edges go from one layer to the next: no cycles, many nodes met along several paths.
    for (int l = 0; l + 1 < layers; ++l)
      for (PlainNode* from : layer[static_cast<std::size_t>(l)])
        for (PlainNode* to : layer[static_cast<std::size_t>(l) + 1])
          if ((from == root && random() % 2 == 0) || random() % 9 == 0) from->addDependent(to);
    std::set<const KivEvalExprI*> below{root};
    std::vector<const KivEvalExprI*> work{root};
    while (!work.empty()) {
      const KivEvalExprI* n = work.back();
      work.pop_back();
      for (const KivEvalExprI* d : listOf(n))
        if (below.insert(d).second) work.push_back(d);
    }
    for (auto& nodes : layer)
      for (PlainNode* n : nodes) n->setStamp(5);
    root->clearStampDeep();
    for (auto& nodes : layer)
      for (PlainNode* n : nodes) ASSERT_EQ(n->getStamp(), below.count(n) != 0 ? 0 : 5) << "round " << round;
  }
}

// The order of invalidation: each list from its last cell to its first, every node followed by its
// own dependents, nodes met along several paths handled on each; checked against that walk
// written as a recursion, on random graphs of pushable nodes (long lists among them).
TEST_F(EvalDependents, InvalidationOrderIsTheRecursiveWalks) {
  FakeEvaluator* evaluator = install();
  std::mt19937 random(46);
  std::function<void(KivEvalNodeCell*, std::vector<const PlainNode*>&)> reference =
      [&](KivEvalNodeCell* cell, std::vector<const PlainNode*>& out) {
        if (cell == nullptr) return;
        reference(cell->next, out);
        auto* n = static_cast<const PlainNode*>(cell->item);
        out.push_back(n);
        reference(n->getDependents(), out);
      };
  for (int round = 0; round < 20; ++round) {
    std::vector<const PlainNode*> pushes;
    const int count = 8 + round;
    std::vector<PlainNode*> nodes;
    for (int i = 0; i < count; ++i) nodes.push_back(node(evaluator, &pushes));
    // Edges go from lower to higher positions only: no cycles. The first node gets many.
    for (int i = 0; i < count; ++i)
      for (int j = i + 1; j < count; ++j)
        if (i == 0 || random() % 3 == 0) nodes[i]->addDependent(nodes[j]);
    std::vector<const PlainNode*> expected;
    reference(nodes[0]->getDependents(), expected);
    nodes[0]->touch();
    // The touched node pushes itself first.
    ASSERT_FALSE(pushes.empty());
    EXPECT_EQ(pushes.front(), nodes[0]);
    pushes.erase(pushes.begin());
    EXPECT_EQ(pushes, expected) << "round " << round;
  }
}

// A node pushed during an invalidation may start one of its own: the outer walk goes on where it
// was once the inner one is done.
TEST_F(EvalDependents, InvalidationStartedByAPushedNode) {
  FakeEvaluator* evaluator = install();
  std::vector<const PlainNode*> pushes;
  PlainNode* root = node(evaluator, &pushes);
  PlainNode* other = node(evaluator, &pushes);
  class Nesting : public PlainNode {
  public:
    Nesting(KivAdvModelEvaluatorI* e, std::vector<const PlainNode*>* p, PlainNode* inner)
        : PlainNode(e, p), inner_(inner) {}
    void push() override {
      PlainNode::push();
      inner_->invalidateDependents();
    }

  private:
    PlainNode* inner_;
  };
  auto* nesting = evaluator->makeNode<Nesting>(evaluator, &pushes, other);
  PlainNode* a = node(evaluator, &pushes);
  PlainNode* b = node(evaluator, &pushes);
  PlainNode* c = node(evaluator, &pushes);
  root->addDependent(a);
  root->addDependent(nesting);
  root->addDependent(b);
  other->addDependent(c);
  root->invalidateDependents();
  std::vector<const PlainNode*> expected = {a, nesting, c, b};
  EXPECT_EQ(pushes, expected);
}

// Random additions, removals and trail restores (which move a list's head back to an older cell,
// behind the index's back) against the list itself: hasDependent always answers what a search of
// the list would, and no node is ever listed twice.
TEST_F(EvalDependents, MembershipFollowsTheUndoTrail) {
  auto* evaluator = install<TrailEvaluator>();
  std::mt19937 random(4646);
  PlainNode* shared = node(evaluator);
  std::vector<PlainNode*> pool;
  for (int i = 0; i < 120; ++i) pool.push_back(node(evaluator));
  std::vector<std::size_t> marks;
  for (int step = 0; step < 6000; ++step) {
    PlainNode* candidate = pool[random() % pool.size()];
    switch (random() % 8) {
      case 0:
        marks.push_back(evaluator->mark());
        break;
      case 1:
        if (!marks.empty()) {
          evaluator->restore(marks.back());
          marks.pop_back();
        }
        break;
      case 2:
        shared->removeDependent(candidate);
        break;
      default:
        shared->addDependent(candidate);
        break;
    }
    std::vector<const KivEvalExprI*> items = listOf(shared);
    std::set<const KivEvalExprI*> listed(items.begin(), items.end());
    ASSERT_EQ(listed.size(), items.size()) << "step " << step;
    for (PlainNode* x : pool) ASSERT_EQ(shared->hasDependent(x), listed.count(x) != 0) << "step " << step;
  }
}

}  // namespace
