// Conflict refinement and feasibility relaxation over the problem of an LP/MIP solver object,
// done by the solver object's own refinement and relaxation (the library's, over everything the
// solve sees). A relaxation leaves the relaxed point as the solver's solution.
#pragma once

#include <cstdint>
#include <vector>

#include "kiv/types.h"

class KivExtractableI;
class KivNumVarI;
class KivSorvoI;

// The library's conflict statuses of a refinement: excluded, possible member, member.
constexpr std::int32_t KivQelConflictExcluded = -1;
constexpr std::int32_t KivQelConflictPossibleMember = 0;
constexpr std::int32_t KivQelConflictMember = 3;

// Whether a constraint became any solver entity (row, bound, set or general constraint).
bool KivQelSorvoHasEntities(KivSorvoI* solver, KivExtractableI* constraint);
// The row of a constraint in the solver's problem, or -1 when it has none.
int KivQelSorvoRowOf(KivSorvoI* solver, const KivExtractableI* constraint);
// The column of a variable, or -1.
int KivQelSorvoColumnOf(KivSorvoI* solver, const KivExtractableI* variable);
// The bounds of a row (infinite sides as +-1e20 and beyond).
void KivQelSorvoRowBounds(KivSorvoI* solver, int row, KivNum& lb, KivNum& ub);

// Refines a conflict among the candidate constraints: a candidate with a negative preference is
// left out of the problem; the others are dropped one by one, the lowest preference first, as
// long as the rest stays infeasible. The constraints not listed and the variables' bounds stay in
// the problem throughout. Answers whether the problem with every
// candidate is infeasible (a conflict found); statuses get one status per candidate.
bool KivQelSorvoRefineConflict(KivSorvoI* solver, const std::vector<KivExtractableI*>& candidates,
                               const std::vector<KivNum>& preferences, std::vector<std::int32_t>& statuses);

// A feasibility relaxation: the constraints and variable bounds given with a positive preference
// may move, at the cost of their move divided by the preference; the least costly relaxation is
// sought.
struct KivQelSorvoRelaxation {
  // Constraints, their rows (-1 without one) and their preferences.
  std::vector<KivExtractableI*> constraints;
  std::vector<int> rows;
  std::vector<KivNum> rowPreferences;
  // Variables and their columns, with the preferences of their lower and upper bounds.
  std::vector<KivNumVarI*> variables;
  std::vector<int> columns;
  std::vector<KivNum> lowerPreferences;
  std::vector<KivNum> upperPreferences;
  // Results: whether a relaxation exists, the columns' values and the rows' activities in it.
  bool feasible = false;
  std::vector<KivNum> values;
  std::vector<KivNum> activities;
};
void KivQelSorvoRelax(KivSorvoI* solver, KivQelSorvoRelaxation& relaxation);
