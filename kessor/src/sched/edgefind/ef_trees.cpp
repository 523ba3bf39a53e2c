/*
 * Keeps sets of tasks in binary trees stored in flat arrays, so that the earliest completion or
 * envelope of a set is read at the root and updated along one leaf-to-root path. Leaves follow the
 * est rank, node 1 is the root and node k has the children 2k and 2k + 1. One tree holds a plain
 * set; the other also tracks the best result with one extra gray candidate. Both write into the
 * caller's scratch memory, which reset must fill before other calls.
 */
#include "zovp/sched/ef_trees.h"

#include <algorithm>

// The leaf count is the smallest power of two that holds n, and at least 2. For n = 5 it goes 2,
// 4, 8, which gives depth 3 and nodeCount 5 + 8 - 1 = 12.
ZovsEFTreeShape::ZovsEFTreeShape(std::int64_t n) : leafCount(2), depth(1) {
  while (leafCount < static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0))) {
    leafCount *= 2;
    ++depth;
  }
  nodeCount = static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0)) + leafCount - 1;
}

ZovsEFTreeLayout ZovsEFTreeLayoutFor(std::int64_t n) {
  ZovsEFTreeShape shape(n);
  auto leaves = static_cast<std::int64_t>(shape.leafCount);
  // The last node lies one past the last used leaf. For n = 5 the used leaves are 8 to 12, and
  // node 13 is read as the right child of node 6, so it needs a reset value too.
  return {leaves, static_cast<std::int64_t>(shape.depth), leaves + std::max<std::int64_t>(n, 0)};
}

// The extra node is index 0, which the tree leaves unused.
std::int64_t ZovsThetaTree::wordsFor(std::int64_t n) { return (ZovsEFTreeLayoutFor(n).lastNode + 1) * kWordsPerNode; }

ZovsThetaTree::ZovsThetaTree(std::int64_t* scratch, std::int64_t n, const std::int64_t* est,
                             const std::int64_t* duration, const std::int64_t* estRank)
    : words_(scratch), layout_(ZovsEFTreeLayoutFor(n)), est_(est), duration_(duration), estRank_(estRank) {}

void ZovsThetaTree::reset() {
  for (std::int64_t k = 1; k <= layout_.lastNode; ++k) {
    node(k)[0] = ZovsEFUnaryMinusInfinity;
    node(k)[1] = 0;
  }
}

// Task i must not be in the tree yet, because the sums on its path grow by p and a second call
// would count it twice. Two sibling leaves with est 0, duration 3 and est 2, duration 4 give
// max(6, 3 + 4) = 7.
void ZovsThetaTree::insert(std::int64_t i) {
  std::int64_t m = layout_.leaves + estRank_[i];
  std::int64_t p = duration_[i];
  node(m)[0] = est_[i] + p;
  node(m)[1] = p;
  for (m /= 2; m >= 1; m /= 2) {
    const std::int64_t* l = node(2 * m);
    const std::int64_t* r = node(2 * m + 1);
    node(m)[0] = std::max(r[0], l[0] + r[1]);
    node(m)[1] += p;
  }
}

bool ZovsThetaTree::contains(std::int64_t i) const {
  // Only a leaf can be tested this way, since an inner node may hold the sentinel plus a sum.
  return node(layout_.leaves + estRank_[i])[0] != ZovsEFUnaryMinusInfinity;
}

// Computes the root value as if i were absent, without changing the tree: o carries the value of
// the subtree less i upwards. In the two-task example, leaving out the second gives 3 + 4 - 4 = 3.
// If i is not in the tree, the root value is returned.
std::int64_t ZovsThetaTree::ectWithout(std::int64_t i) const {
  std::int64_t m = layout_.leaves + estRank_[i];
  if (node(m)[0] == ZovsEFUnaryMinusInfinity) return ect();
  std::int64_t p = node(m)[1];
  std::int64_t o = ZovsEFUnaryMinusInfinity;
  for (; m > 1; m /= 2) {
    std::int64_t k = m / 2;
    const std::int64_t* l = node(2 * k);
    const std::int64_t* r = node(2 * k + 1);
    if (m & 1)
      o = std::max(o, l[0] + r[1] - p);
    else
      o = std::max(o + r[1], r[0]);
  }
  return o;
}

template <std::int64_t MinusInfinity>
std::int64_t ZovsThetaLambdaTreeOf<MinusInfinity>::wordsFor(std::int64_t n) {
  return (ZovsEFTreeLayoutFor(n).lastNode + 1) * kWordsPerNode;
}

template <std::int64_t MinusInfinity>
ZovsThetaLambdaTreeOf<MinusInfinity>::ZovsThetaLambdaTreeOf(std::int64_t* scratch, std::int64_t n,
                                                            const std::int64_t* estRank, const std::int64_t* estOrder)
    : words_(scratch), n_(n), layout_(ZovsEFTreeLayoutFor(n)), estRank_(estRank), estOrder_(estOrder) {}

template <std::int64_t MinusInfinity>
void ZovsThetaLambdaTreeOf<MinusInfinity>::reset() {
  for (std::int64_t k = 1; k <= layout_.lastNode; ++k) {
    std::int64_t* v = node(k);
    v[0] = MinusInfinity;
    v[1] = 0;
    v[2] = MinusInfinity;
    v[3] = 0;
  }
}

template <std::int64_t MinusInfinity>
void ZovsThetaLambdaTreeOf<MinusInfinity>::setLeaf(std::int64_t i, std::int64_t value, std::int64_t amount,
                                                   std::int64_t valueBar, std::int64_t amountBar) {
  std::int64_t* v = node(leafOf(i));
  v[0] = value;
  v[1] = amount;
  v[2] = valueBar;
  v[3] = amountBar;
}

// The general combination of node k's children.
template <std::int64_t MinusInfinity>
void ZovsThetaLambdaTreeOf<MinusInfinity>::combine(std::int64_t k) {
  const std::int64_t* l = node(2 * k);
  const std::int64_t* r = node(2 * k + 1);
  std::int64_t* v = node(k);
  v[1] = l[1] + r[1];
  v[0] = std::max(r[0], l[0] + r[1]);
  v[3] = std::max(l[3] + r[1], l[1] + r[3]);
  // Equal amounts mean that no candidate adds work, so the bar value is the plain one. Otherwise
  // the candidate sits on the right (r[2], or l[0] + r[3] when the set starts on the left) or on
  // the left (l[2] + r[1]).
  v[2] = v[1] == v[3] ? v[0] : std::max({r[2], l[0] + r[3], l[2] + r[1]});
}

template <std::int64_t MinusInfinity>
void ZovsThetaLambdaTreeOf<MinusInfinity>::combineWhite(std::int64_t k) {
  const std::int64_t* l = node(2 * k);
  const std::int64_t* r = node(2 * k + 1);
  std::int64_t* v = node(k);
  v[1] = l[1] + r[1];
  v[0] = std::max(r[0], l[0] + r[1]);
  v[2] = v[0];
  v[3] = v[1];
}

// Only the gray values, from the children.
template <std::int64_t MinusInfinity>
void ZovsThetaLambdaTreeOf<MinusInfinity>::combineGray(std::int64_t k) {
  const std::int64_t* l = node(2 * k);
  const std::int64_t* r = node(2 * k + 1);
  std::int64_t* v = node(k);
  // The plain pair is not recomputed, so it must already be right.
  v[3] = std::max(l[3] + r[1], l[1] + r[3]);
  v[2] = std::max({r[2], l[0] + r[3], l[2] + r[1]});
}

// One bottom-up pass over the internal nodes that have a used leaf below them; the others keep the
// empty value of the reset.
template <std::int64_t MinusInfinity>
template <typename Combine>
void ZovsThetaLambdaTreeOf<MinusInfinity>::sweep(Combine step) {
  // Children are done before their parents. For n = 5 the steps visit nodes 6 to 4, then 3 and 2,
  // then 1; node 7 is skipped.
  std::int64_t lo = layout_.leaves;
  std::int64_t hi = layout_.leaves + n_ - 1;
  while (lo > 1) {
    lo /= 2;
    hi /= 2;
    for (std::int64_t k = hi; k >= lo; --k) step(k);
  }
}

template <std::int64_t MinusInfinity>
void ZovsThetaLambdaTreeOf<MinusInfinity>::build() {
  sweep([this](std::int64_t k) { combine(k); });
}

template <std::int64_t MinusInfinity>
void ZovsThetaLambdaTreeOf<MinusInfinity>::buildWhite() {
  sweep([this](std::int64_t k) { combineWhite(k); });
}

// The values of the node just written go up in registers: reading them back from memory right
// after the stores stalls the loads of the next level.
template <std::int64_t MinusInfinity>
void ZovsThetaLambdaTreeOf<MinusInfinity>::makeGray(std::int64_t i) {
  std::int64_t m = leafOf(i);
  std::int64_t* leaf = node(m);
  // The leaf must still hold its plain pair, which moves to the bar pair here.
  const std::int64_t p = leaf[1];
  std::int64_t c0 = MinusInfinity;
  std::int64_t c1 = 0;
  std::int64_t c2 = leaf[0];
  std::int64_t c3 = p;
  leaf[0] = c0;
  leaf[1] = c1;
  leaf[2] = c2;
  leaf[3] = c3;
  for (; m > 1; m /= 2) {
    const std::int64_t* s = node(m ^ 1);
    const bool right = (m & 1) != 0;
    const std::int64_t l0 = right ? s[0] : c0;
    const std::int64_t l2 = right ? s[2] : c2;
    const std::int64_t r0 = right ? c0 : s[0];
    const std::int64_t r1 = right ? c1 : s[1];
    const std::int64_t r2 = right ? c2 : s[2];
    const std::int64_t r3 = right ? c3 : s[3];
    std::int64_t* v = node(m / 2);
    const std::int64_t oldSum = v[1];
    c0 = std::max(r0, l0 + r1);
    c1 = oldSum - p;
    // Either an earlier candidate stays best, now beside p less work, or i itself is added back,
    // which restores the old sum. With old sum 7, p = 4 and bar amount 12, the new sum is 3 and
    // the bar amount max(8, 7) = 8.
    c3 = std::max(v[3] - p, oldSum);
    c2 = std::max({r2, l0 + r3, l2 + r1});
    v[0] = c0;
    v[1] = c1;
    v[2] = c2;
    v[3] = c3;
  }
}

template <std::int64_t MinusInfinity>
void ZovsThetaLambdaTreeOf<MinusInfinity>::dropTail(std::int64_t i) {
  std::int64_t m = leafOf(i);
  // Only the plain pair is emptied; the leaf's bar pair stays and is carried upwards.
  node(m)[0] = MinusInfinity;
  node(m)[1] = 0;
  for (; m > 1; m /= 2) {
    std::int64_t k = m / 2;
    if (m & 1) {
      combine(k);
    } else {
      // Copying the left child leaves everything to its right out of the parent. The sibling's bar
      // pair is cleared as well, or a later combine would bring it back.
      std::copy_n(node(m), kWordsPerNode, node(k));
      node(m + 1)[2] = MinusInfinity;
      node(m + 1)[3] = 0;
    }
  }
}

template <std::int64_t MinusInfinity>
void ZovsThetaLambdaTreeOf<MinusInfinity>::removeGray(std::int64_t i) {
  // Meant for a leaf whose plain pair is already empty, as makeGray leaves it, so combineGray is
  // enough on the path.
  std::int64_t m = leafOf(i);
  node(m)[2] = MinusInfinity;
  node(m)[3] = 0;
  for (m /= 2; m >= 1; m /= 2) combineGray(m);
}

template <std::int64_t MinusInfinity>
std::int64_t ZovsThetaLambdaTreeOf<MinusInfinity>::responsibleGray() const {
  const std::int64_t leaves = layout_.leaves;
  std::int64_t f = 1;
  while (f < leaves) {
    const std::int64_t* v = node(f);
    const std::int64_t* l = node(2 * f);
    const std::int64_t* r = node(2 * f + 1);
    // Retraces which term of the maximum gave the bar value; ties go right. With l = (3, 3, 3, 3)
    // and a gray right leaf (empty, 0, 6, 5), the bar value 8 matches neither 6 nor 3 + 0, so it
    // came from 3 + 5.
    if (v[2] == r[2]) {
      f = 2 * f + 1;
    } else if (v[2] == l[2] + r[1]) {
      f = 2 * f;
    } else {
      // The bar value is Theta on the left plus the right side's largest amount with one candidate:
      // follow that amount down.
      f = 2 * f + 1;
      while (f < leaves) {
        const std::int64_t* g = node(f);
        f = g[3] == node(2 * f)[1] + node(2 * f + 1)[3] ? 2 * f + 1 : 2 * f;
      }
    }
  }
  return estOrder_[f - leaves];
}

// The member definitions live here, so each sentinel in use needs its own instantiation.
template class ZovsThetaLambdaTreeOf<ZovsEFUnaryMinusInfinity>;
template class ZovsThetaLambdaTreeOf<ZovsEFEnergyMinusInfinity>;
