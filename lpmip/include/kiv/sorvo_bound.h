// A constraint that stands for one bound of a variable. It is never extracted itself: listings of
// the solver entities behind a constraint turn it into the variable's column.
#pragma once

#include <iosfwd>

#include "kiv/constraint.h"
#include "kiv/types.h"

class KivNumVarI;

class KivBoundI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivBoundI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  static constexpr int Upper = 1;
  static constexpr int Lower = 0;

  // side 1: the upper bound; any other side: the lower bound. Named after the variable.
  KivBoundI(KivNumVarI* var, int side);
  ~KivBoundI() override;

  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // The variable's name (or "?"), then " <= " and its upper bound, or " >= " and its lower bound.
  void display(std::ostream& os) const override;

  KivNumVarI* getVar() const { return var_; }
  int getSide() const { return side_; }

private:
  KivNumVarI* var_;
  int side_;
};
