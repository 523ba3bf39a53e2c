// The best variable of a chooser kept up to date as domains change, so that a choice costs the
// logarithm of the number of variables instead of a pass over all of them. It serves the choosers
// whose one filter scores a variable by its domain alone (size, smallest or largest value) under a
// tolerance rule: the answer of such a chooser is the lowest index among the unfixed variables whose
// score is within the tolerance of the best, which a tree of minimum scores finds by one descent.
#pragma once

#include <cstdint>

#include "zovp/kernel/constraint.h"
#include "zovp/search/search_goals.h"

class KivCPI;

// Below this many variables a pass over them is as cheap as keeping the tree.
constexpr std::int64_t ZovChooserIndexMinSize = 256;

// A tree over the variables' scores: leaf i holds the score of variable i (negated when the filter
// keeps the largest), +infinity once the variable is fixed; an inner node holds the smaller of its
// two children; a second array holds the largest score of every inner node, so that a rule which
// keeps every unfixed variable is seen at once. The tree is built when the constraint is posted, one demon a variable
// keeps it, and every change of a node goes on the trail, so backtracking restores it with the domains. The same demons
// tell the chooser's first filter which variables were fixed, so that it can keep its list of unfixed variables without
// looking at all of them.
class ZovChooserScoreIndexI final : public ZovKSRConstraintI {
public:
  using Score = double (*)(KivCPI* solver, ZovKSRIntVarI* x, std::int64_t parameter);
  // Range: the score moves only with the bounds (the demons then listen to range events).
  // Told of every variable found fixed (while posting, then by the demons).
  using FixedListener = void (*)(void* context, std::int64_t index);
  ZovChooserScoreIndexI(KivCPI* solver, ZovIntVarPtrArray vars, Score score, std::int64_t parameter, bool range,
                        bool minimize, double number, std::int32_t kind, FixedListener listener, void* context);
  void post() override;
  void propagate() override {}
  int getPriority() const override { return 0; }
  // The variable's leaf and the nodes above it, after a change of its domain.
  void update(std::int64_t index);
  // True once posted (and while the posting holds): choose may be asked.
  bool isReady() const { return isPosted(); }
  // The variables that the filter's rule keeps, in increasing index, into out: their number, or
  // limit + 1 when there are more than limit (out then holds limit + 1 of them). None when every
  // variable is fixed or the rule keeps none.
  std::int64_t kept(std::int64_t* out, std::int64_t limit) const;
  // True when the rule keeps every unfixed variable (and one is unfixed).
  bool keepsAll() const;

private:
  double leafScore(std::int64_t index) const;
  // The threshold of the rule: scores at most this are kept.
  double threshold() const;
  // The largest score of an unfixed variable below node k, -infinity when none.
  double largest(std::int64_t k) const;
  // Appends the leaves of the subtree at node k scoring at most t, left first, while count <= limit.
  void collect(std::int64_t k, double t, std::int64_t* out, std::int64_t& count, std::int64_t limit) const;

  KivCPI* solver_;
  ZovIntVarPtrArray vars_;
  std::int64_t n_;
  std::int64_t width_;
  Score score_;
  std::int64_t parameter_;
  bool range_;
  bool minimize_;
  double number_;
  std::int32_t kind_;
  FixedListener listener_;
  void* context_;
  double* tree_;
  // The largest scores of the inner nodes (1 .. width - 1), over unfixed variables.
  double* top_;
};
