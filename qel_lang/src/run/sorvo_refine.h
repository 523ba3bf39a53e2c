// Conflict refinement and feasibility relaxation over the problem of an LP/MIP solver object.
// Both work on copies of the problem that the library solves for feasibility only; the solver
// object's own problem and solution are left as they are.
#pragma once

#include <cstdint>
#include <vector>

#include "kiv/types.h"

class KivExtractableI;
class KivSorvoI;

// The library's conflict statuses of a refinement: excluded, possible member, member.
constexpr std::int32_t KivQelConflictExcluded = -1;
constexpr std::int32_t KivQelConflictPossibleMember = 0;
constexpr std::int32_t KivQelConflictMember = 3;

// The row of a constraint in the solver's problem, or -1 when it has none.
int KivQelSorvoRowOf(KivSorvoI* solver, const KivExtractableI* constraint);
// The column of a variable, or -1.
int KivQelSorvoColumnOf(KivSorvoI* solver, const KivExtractableI* variable);
// The bounds of a row (infinite sides as +-1e20 and beyond).
void KivQelSorvoRowBounds(KivSorvoI* solver, int row, KivNum& lb, KivNum& ub);

// Refines a conflict among the candidate constraints: a candidate with a negative preference, or
// without a row, is left out of the problem; the others are dropped one by one, the lowest
// preference first, as long as the rest stays infeasible. The constraints not listed and the
// variables' bounds stay in the problem throughout. Answers whether the problem with every
// candidate is infeasible (a conflict found); statuses get one status per candidate.
bool KivQelSorvoRefineConflict(KivSorvoI* solver, const std::vector<KivExtractableI*>& candidates,
                               const std::vector<KivNum>& preferences, std::vector<std::int32_t>& statuses);

// A feasibility relaxation: the rows and variable bounds given with a positive preference may move,
// at the cost of their move divided by the preference; the least costly relaxation is sought.
struct KivQelSorvoRelaxation {
  // Rows and their preferences.
  std::vector<int> rows;
  std::vector<KivNum> rowPreferences;
  // Columns with the preferences of their lower and upper bounds.
  std::vector<int> columns;
  std::vector<KivNum> lowerPreferences;
  std::vector<KivNum> upperPreferences;
  // Results: whether a relaxation exists, the columns' values and the rows' activities in it.
  bool feasible = false;
  std::vector<KivNum> values;
  std::vector<KivNum> activities;
};
void KivQelSorvoRelax(KivSorvoI* solver, KivQelSorvoRelaxation& relaxation);
