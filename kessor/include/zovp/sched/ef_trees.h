// The balanced trees of the edge finders: a set Theta of tasks (and a set Lambda of candidates) kept
// in a complete binary tree whose leaves are the tasks in est order, so that the earliest completion
// of Theta (unary) or its energy envelope (discrete), with or without one candidate, is read at the
// root. Nodes are stored flat in a caller's scratch area (node k at words k x W .. k x W + W - 1,
// node 1 the root, children 2k and 2k+1); nothing is allocated.
//
// A tree is told the number n of tasks, each task's position in the est order (its leaf is L plus
// that position) and the est order itself (position to task).
#pragma once

#include <cstdint>
#include <limits>

// Minus infinity of the unary trees and of the energy trees.
inline constexpr std::int64_t ZovsEFUnaryMinusInfinity = -std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t ZovsEFEnergyMinusInfinity = -((std::int64_t{1} << 52) - 2);

// The shape of a balanced binary tree with n used leaves: its leaf count (the smallest power of two
// at least n and at least 2), its node count (n + leaf count - 1) and its depth (log2 of the leaf
// count).
struct ZovsEFTreeShape {
  std::uint64_t nodeCount;
  std::uint64_t leafCount;
  std::uint64_t depth;
  explicit ZovsEFTreeShape(std::int64_t n);
};

// The layout of a tree over n tasks: L leaves (the smallest power of two at least n and at least 2),
// its depth log2 L, and the last node that a reset clears (n + L, one past the last used leaf).
struct ZovsEFTreeLayout {
  std::int64_t leaves;
  std::int64_t depth;
  std::int64_t lastNode;
};
ZovsEFTreeLayout ZovsEFTreeLayoutFor(std::int64_t n);

// The unary Theta tree: per node the ect of the Theta tasks below it and the sum of their durations.
class ZovsThetaTree {
public:
  static constexpr std::int64_t kWordsPerNode = 2;
  // The scratch words a tree over n tasks needs.
  static std::int64_t wordsFor(std::int64_t n);

  ZovsThetaTree(std::int64_t* scratch, std::int64_t n, const std::int64_t* est, const std::int64_t* duration,
                const std::int64_t* estRank);

  // Empties Theta.
  void reset();
  // Adds task i to Theta.
  void insert(std::int64_t i);
  bool contains(std::int64_t i) const;
  std::int64_t ect() const { return node(1)[0]; }
  std::int64_t sumP() const { return node(1)[1]; }
  // The ect of Theta without task i (the root ect when i is not in Theta).
  std::int64_t ectWithout(std::int64_t i) const;
  const ZovsEFTreeLayout& layout() const { return layout_; }

private:
  std::int64_t* node(std::int64_t k) { return words_ + k * kWordsPerNode; }
  const std::int64_t* node(std::int64_t k) const { return words_ + k * kWordsPerNode; }

  std::int64_t* words_;
  ZovsEFTreeLayout layout_;
  const std::int64_t* est_;
  const std::int64_t* duration_;
  const std::int64_t* estRank_;
};

// The Theta-Lambda algebra shared by the unary and the energy trees. Per node: the value of Theta
// (ect or envelope), its amount (duration or energy sum), and the same two with at most one Lambda
// task (the "bar" values). A leaf's value is the task's own ect (envelope); minus infinity is the
// empty value.
template <std::int64_t MinusInfinity>
class ZovsThetaLambdaTreeOf {
public:
  static constexpr std::int64_t kWordsPerNode = 4;
  static constexpr std::int64_t kMinusInfinity = MinusInfinity;
  static std::int64_t wordsFor(std::int64_t n);

  ZovsThetaLambdaTreeOf(std::int64_t* scratch, std::int64_t n, const std::int64_t* estRank,
                        const std::int64_t* estOrder);

  // Every node from the root to one past the last leaf becomes empty.
  void reset();
  // Fills task i's leaf as a Theta (white) or Lambda (gray) leaf; build or buildWhite afterwards.
  void setWhite(std::int64_t i, std::int64_t value, std::int64_t amount) {
    setLeaf(i, value, amount, MinusInfinity, 0);
  }
  void setGray(std::int64_t i, std::int64_t value, std::int64_t amount) { setLeaf(i, MinusInfinity, 0, value, amount); }
  // Computes the internal nodes bottom-up: build when some leaf is gray, buildWhite when none is.
  void build();
  void buildWhite();
  // Moves task i from Theta to Lambda.
  void makeGray(std::int64_t i);
  // Takes task i out of Theta without making it a candidate, and stops every leaf to its right from
  // counting (meant for a task whose own value equals the root's).
  void dropTail(std::int64_t i);
  // Takes task i out of Lambda.
  void removeGray(std::int64_t i);
  // The gray task responsible for the root's bar value.
  std::int64_t responsibleGray() const;

  std::int64_t rootValue() const { return node(1)[0]; }
  std::int64_t rootAmount() const { return node(1)[1]; }
  std::int64_t rootValueBar() const { return node(1)[2]; }
  std::int64_t rootAmountBar() const { return node(1)[3]; }
  const ZovsEFTreeLayout& layout() const { return layout_; }

private:
  std::int64_t* node(std::int64_t k) { return words_ + k * kWordsPerNode; }
  const std::int64_t* node(std::int64_t k) const { return words_ + k * kWordsPerNode; }
  std::int64_t leafOf(std::int64_t i) const { return layout_.leaves + estRank_[i]; }
  void setLeaf(std::int64_t i, std::int64_t value, std::int64_t amount, std::int64_t valueBar, std::int64_t amountBar);
  void combine(std::int64_t k);
  void combineWhite(std::int64_t k);
  void combineGray(std::int64_t k);
  template <typename Combine>
  void sweep(Combine step);

  std::int64_t* words_;
  std::int64_t n_;
  ZovsEFTreeLayout layout_;
  const std::int64_t* estRank_;
  const std::int64_t* estOrder_;
};

// The unary Theta-Lambda tree: ect, sumP, ectBar and sumPBar, leaves read from the est and duration
// arrays.
class ZovsThetaLambdaTree : public ZovsThetaLambdaTreeOf<ZovsEFUnaryMinusInfinity> {
public:
  ZovsThetaLambdaTree(std::int64_t* scratch, std::int64_t n, const std::int64_t* est, const std::int64_t* duration,
                      const std::int64_t* estRank, const std::int64_t* estOrder)
      : ZovsThetaLambdaTreeOf(scratch, n, estRank, estOrder), est_(est), duration_(duration) {}

  // Leaf (ect_i, p_i, minus infinity, 0).
  void fillWhite(std::int64_t i) { setWhite(i, est_[i] + duration_[i], duration_[i]); }
  // Leaf (minus infinity, 0, ect_i, p_i).
  void fillGray(std::int64_t i) { setGray(i, est_[i] + duration_[i], duration_[i]); }
  std::int64_t ect() const { return rootValue(); }
  std::int64_t sumP() const { return rootAmount(); }
  std::int64_t ectBar() const { return rootValueBar(); }
  std::int64_t sumPBar() const { return rootAmountBar(); }

private:
  const std::int64_t* est_;
  const std::int64_t* duration_;
};

// The energy Theta-Lambda tree: Env, e, EnvBar and eBar; the leaf envelope is the filling
// algorithm's, the leaf energy the energy array entry.
class ZovsEnergyThetaLambdaTree : public ZovsThetaLambdaTreeOf<ZovsEFEnergyMinusInfinity> {
public:
  ZovsEnergyThetaLambdaTree(std::int64_t* scratch, std::int64_t n, const std::int64_t* energy,
                            const std::int64_t* estRank, const std::int64_t* estOrder)
      : ZovsThetaLambdaTreeOf(scratch, n, estRank, estOrder), energy_(energy) {}

  void fillWhite(std::int64_t i, std::int64_t envelope) { setWhite(i, envelope, energy_[i]); }
  void fillGray(std::int64_t i, std::int64_t envelope) { setGray(i, envelope, energy_[i]); }
  std::int64_t env() const { return rootValue(); }
  std::int64_t e() const { return rootAmount(); }
  std::int64_t envBar() const { return rootValueBar(); }
  std::int64_t eBar() const { return rootAmountBar(); }

private:
  const std::int64_t* energy_;
};

extern template class ZovsThetaLambdaTreeOf<ZovsEFUnaryMinusInfinity>;
extern template class ZovsThetaLambdaTreeOf<ZovsEFEnergyMinusInfinity>;
