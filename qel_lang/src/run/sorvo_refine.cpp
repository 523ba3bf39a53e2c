// Conflict refinement and feasibility relaxation through the solver object.
#include "sorvo_refine.h"

#include <algorithm>

#include "kiv/lp_extractor_manager.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_bound.h"
#include "kiv/variables.h"
#include "sorvo/sorvo.h"

namespace {

// Looks up what a constraint or variable became in a solver object's problem, and runs that
// object's conflict refinement and feasibility relaxation. Rows and columns come from the slots of
// the solver's manager, while row bounds and the relaxed point are read from the library through
// the solver's environment and problem handles.
constexpr double sorvoRefineInfinity = SVO_INFBOUND;

// Raises the solver error of a failed library call.
void check(KivSorvoI* solver, int code) {
  if (code != 0) solver->check(code);
}

// The bounds of a row of that sense, right-hand side and range.
void senseBounds(char sense, double rhs, double range, double& low, double& high) {
  switch (sense) {
    case 'L':
      low = -sorvoRefineInfinity;
      high = rhs;
      return;
    case 'G':
      low = rhs;
      high = sorvoRefineInfinity;
      return;
    case 'R':
      // The range may have either sign: right-hand side 10 with range -4 gives 6 to 10, with range
      // 4 it gives 10 to 14.
      low = std::min(rhs, rhs + range);
      high = std::max(rhs, rhs + range);
      return;
    default:
      low = high = rhs;
  }
}

}  // namespace

bool KivQelSorvoHasEntities(KivSorvoI* solver, KivExtractableI* constraint) {
  if (constraint == nullptr) return false;
  KivSorvoBuffer<int> indices;
  KivSorvoBuffer<char> kinds;
  solver->listEntities(constraint, indices, kinds, true);
  return indices.getCount() > 0;
}

int KivQelSorvoRowOf(KivSorvoI* solver, const KivExtractableI* constraint) {
  if (constraint == nullptr) return -1;
  int* slot = solver->getManager()->getRowSlot(constraint);
  // A slot can exist and still hold a negative number; both cases come back as -1.
  return slot != nullptr && *slot >= 0 ? *slot : -1;
}

int KivQelSorvoColumnOf(KivSorvoI* solver, const KivExtractableI* variable) {
  if (variable == nullptr) return -1;
  int* slot = solver->getManager()->getColumnSlot(variable);
  return slot != nullptr && *slot >= 0 ? *slot : -1;
}

void KivQelSorvoRowBounds(KivSorvoI* solver, int row, KivNum& lb, KivNum& ub) {
  SVOENV env = solver->getSorvoEnv();
  SVOPROB lp = solver->getSorvoProblem();
  char sense = 'E';
  double rhs = 0.0;
  double range = 0.0;
  check(solver, SVOLgetsense(env, lp, &sense, row, row));
  check(solver, SVOLgetrhs(env, lp, &rhs, row, row));
  // The range matters to a row of sense 'R' alone; senseBounds ignores it for the others.
  SVOLgetrngval(env, lp, &range, row, row);
  senseBounds(sense, rhs, range, lb, ub);
}

bool KivQelSorvoRefineConflict(KivSorvoI* solver, const std::vector<KivExtractableI*>& candidates,
                               const std::vector<KivNum>& preferences, std::vector<std::int32_t>& statuses) {
  // Filled before the refinement runs, so statuses matches candidates in length and order even
  // when no conflict is found or an entry is null.
  statuses.assign(candidates.size(), KivQelConflictExcluded);
  if (!solver->refineConflict(candidates, preferences)) return false;
  for (size_t i = 0; i < candidates.size(); ++i)
    if (candidates[i] != nullptr) statuses[i] = solver->getConflictStatus(candidates[i]);
  return true;
}

void KivQelSorvoRelax(KivSorvoI* solver, KivQelSorvoRelaxation& relaxation) {
  std::vector<KivExtractableI*> groups;
  std::vector<KivNum> preferences;
  for (size_t k = 0; k < relaxation.constraints.size(); ++k) {
    groups.push_back(relaxation.constraints[k]);
    // groups and preferences run in parallel: each push to one needs its push to the other.
    preferences.push_back(relaxation.rowPreferences[k]);
  }
  // A variable's bound takes part as the bound constraint of its side.
  for (size_t k = 0; k < relaxation.variables.size(); ++k) {
    KivNumVarI* variable = relaxation.variables[k];
    if (variable == nullptr) continue;
    KivEnvI* env = variable->getEnv();
    for (int side : {KivBoundI::Lower, KivBoundI::Upper}) {
      const KivNum preference =
          side == KivBoundI::Lower ? relaxation.lowerPreferences[k] : relaxation.upperPreferences[k];
      // A variable can add two groups, one or none, depending on which of its sides has a positive
      // preference.
      if (preference <= 0) continue;
      groups.push_back(new (env) KivBoundI(variable, side));
      preferences.push_back(preference);
    }
  }
  relaxation.feasible = solver->feasOpt(groups, preferences);
  // Cleared before the test below, so an infeasible outcome leaves no values of an earlier run
  // behind.
  relaxation.values.clear();
  relaxation.activities.clear();
  if (!relaxation.feasible) return;
  SVOENV env = solver->getSorvoEnv();
  SVOPROB lp = solver->getSorvoProblem();
  const int columns = SVOLgetnumcols(env, lp);
  const int rows = SVOLgetnumrows(env, lp);
  relaxation.values.resize(static_cast<size_t>(columns));
  relaxation.activities.resize(static_cast<size_t>(rows));
  // The library takes first and last index, both included. Without columns the last would be -1,
  // so the call is skipped.
  if (columns > 0) check(solver, SVOLgetx(env, lp, relaxation.values.data(), 0, columns - 1));
  if (rows > 0) check(solver, SVOLgetax(env, lp, relaxation.activities.data(), 0, rows - 1));
}
