// The goal of one search phase (a variable chooser and a value chooser over an array, binary choice
// points until every variable is fixed) and the goals built around phases: the portfolio of
// strategies under growing fail limits, the starting-point assignment and the float check.
#pragma once

#include <cstdint>

#include "zovp/search/choosers.h"

class KivCPI;
class ZovKSRFloatExpI;
class ZovStrongInferencerList;

class ZovSearchPhaseGoalI : public ZovKSRGoalI {
public:
  ZovSearchPhaseGoalI(KivCPI* solver, ZovIntVarPtrArray vars, ZovVarChooserI* varChooser,
                      ZovValueChooserI* valueChooser);
  ZovKSRGoalI* execute() override;
  ZovVarChooserI* getVarChooser() const { return varChooser_; }
  ZovValueChooserI* getValueChooser() const { return valueChooser_; }
  ZovIntVarPtrArray getVars() const { return vars_; }
  KivCPI* getSolver() const { return solver_; }
  // The phase's strong inferencers, null when it has none.
  ZovStrongInferencerList* getInferencers() const { return inferencers_; }

private:
  KivCPI* solver_;
  ZovIntVarPtrArray vars_;
  ZovVarChooserI* varChooser_;
  ZovValueChooserI* valueChooser_;
  ZovStrongInferencerList* inferencers_;
};

// Runs the members in turn, member n under a fail limit; the limit grows by the factor after each
// cycle. Fails when a run ended below its limit (the cell then holds 0) or when no cycle is left.
ZovKSRGoalI* ZovMakePortfolio(ZovManagerI* manager, ZovKSRGoalI* const* members, std::int64_t count, std::int64_t limit,
                              double growth, std::int64_t cycles, std::int64_t* limitHit);
ZovKSRGoalI* ZovMakePortfolio(ZovManagerI* manager, ZovKSRGoalI* const* members, std::int64_t count, std::int64_t limit,
                              double growth, std::int64_t cycles);

// Instantiates the variables, smallest domain first, preferring the given values (INT64_MIN: none).
ZovKSRGoalI* ZovMakeRestartAssignmentGoal(KivCPI* solver, ZovIntVarPtrArray vars, const std::int64_t* preferred);

// Raises "There is at least one non-fixed floating-point variable" when a variable is open.
ZovKSRGoalI* ZovMakeCheckFloatGoal(ZovManagerI* manager, ZovKSRFloatExpI* const* vars, std::int64_t count);
