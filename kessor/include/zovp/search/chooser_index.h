// The best variables of a chooser kept up to date as domains change, so that a choice costs the
// logarithm of the number of variables instead of a pass over all of them. It serves the choosers
// whose one filter scores a variable by its domain alone (size, smallest or largest value) under a
// tolerance rule: what such a filter keeps is the set of unfixed variables whose score is within
// the tolerance of the best, which a tree of smallest and largest scores finds by descents.
#pragma once

#include <cstdint>

#include "zovp/kernel/constraint.h"
#include "zovp/search/search_goals.h"

class KivCPI;

// Below this many variables a pass over them is as cheap as keeping the tree.
constexpr std::int64_t ZovChooserIndexMinSize = 256;

// The variables in blocks of Block; the tree's leaves are the blocks, each holding the smallest and
// the largest score of its unfixed variables (scores negated when the filter keeps the largest;
// +infinity and -infinity when all are fixed), an inner node the smallest and largest of its two
// children. One demon a variable marks its block when its domain changes; the marked blocks are
// scored again when a choice is asked. Every change of a node above the CachedLevels lowest
// levels goes on the trail, so backtracking restores those nodes with the domains (a block marked
// and then restored by backtracking is scored again to the same values). The lowest levels, nodes
// over 64 variables at most, are kept off the trail: each one holds the fail stamp it was scored
// at and is scored again from its variables when it is read after a backtrack. A dive that
// narrows every variable at each branch (an all-different's value removals) thus records an
// eighth of the nodes, about half a byte a variable a branch instead of four, beside the 16 of
// the variable's own bound. The demons also tell the chooser's first filter which variables were
// fixed, so that it can keep its list of unfixed variables without looking at all of them.
class ZovChooserScoreIndexI final : public ZovKSRConstraintI {
public:
  using Score = double (*)(KivCPI* solver, ZovKSRIntVarI* x, std::int64_t parameter);
  // Told of every variable found fixed (while posting, then by the demons).
  using FixedListener = void (*)(void* context, std::int64_t index);
  static constexpr std::int64_t Block = 16;
  // Levels kept off the trail, the blocks' included: a node of them covers Block x 2^(levels - 1)
  // variables at most.
  static constexpr int CachedLevels = 3;
  // Range: the score moves only with the bounds (the demons then listen to range events). Binary:
  // the variables are all 0-1 variables, so that every unfixed one has the same domain and score.
  ZovChooserScoreIndexI(KivCPI* solver, ZovIntVarPtrArray vars, Score score, std::int64_t parameter, bool range,
                        bool binary, bool minimize, double number, std::int32_t kind, FixedListener listener,
                        void* context);
  void post() override;
  void propagate() override {}
  int getPriority() const override { return 0; }
  // The variable's domain changed.
  void touched(std::int64_t index);
  // True once posted (and while the posting holds): the queries below may be asked.
  bool isReady() const { return isPosted(); }
  // The variables that the filter's rule keeps, in increasing index, into out: their number, or
  // limit + 1 when there are more than limit (out then holds limit + 1 of them). None when every
  // variable is fixed or the rule keeps none.
  std::int64_t kept(std::int64_t* out, std::int64_t limit);
  // True when the rule keeps every unfixed variable (and one is unfixed).
  bool keepsAll();

private:
  double leafScore(std::int64_t index) const;
  // Scores the marked blocks again and carries the changes up the tree.
  void refresh();
  void scoreBlock(std::int64_t block);
  // Node k of the lowest levels, which are not trailed; the first of them.
  bool isCached(std::int64_t k) const { return (k << (CachedLevels - 1)) >= width_; }
  std::int64_t firstCached() const { return width_ >> (CachedLevels - 1); }
  // Scores node k of the lowest levels from its variables (a leaf) or its children.
  void scoreCached(std::int64_t k);
  // Node k brought up to date: a node of the lowest levels scored at an earlier fail stamp is
  // scored again.
  void validate(std::int64_t k);
  // The threshold of the rule: scores at most this are kept.
  double threshold() const;
  // Appends the variables below node k scoring at most t, lowest index first, while count <= limit.
  void collect(std::int64_t k, double t, std::int64_t* out, std::int64_t& count, std::int64_t limit);

  KivCPI* solver_;
  ZovIntVarPtrArray vars_;
  std::int64_t n_;
  std::int64_t blocks_;
  std::int64_t width_;
  Score score_;
  std::int64_t parameter_;
  bool range_;
  bool binary_;
  bool minimize_;
  double number_;
  std::int32_t kind_;
  FixedListener listener_;
  void* context_;
  // Smallest and largest scores, node k at k (the root at 1, block b at width + b).
  double* low_;
  double* high_;
  // The fail stamp at which each node of the lowest levels was scored, node k at k - firstCached().
  std::uint64_t* scoredAt_;
  // The blocks marked since the last refresh (not trailed), and a mark per block.
  std::int64_t* marked_;
  std::int64_t markedCount_;
  unsigned char* isMarked_;
  // Over 0-1 variables: the unfixed variables of each block, counted when its leaf is scored from
  // its variables and lowered by the demons while the leaf's fail stamp holds, so that a leaf of
  // the current stamp is scored without a look at its variables; the score of an unfixed one.
  std::int32_t* open_ = nullptr;
  double openScore_ = 0;
};
