// Conflict refinement and feasibility relaxation of the solver object: the library refines and
// relaxes the problem it holds, over groups made of the entities each constraint became.
#include <algorithm>
#include <numeric>

#include "kiv/sorvo.h"
#include "sorvo/sorvo.h"

namespace {

// Groups of solver entities in the library's form.
struct EntityGroups {
  std::vector<SVOSIZE> begin;
  std::vector<double> preference;
  std::vector<int> index;
  std::vector<char> kind;
  int count() const { return static_cast<int>(begin.size()); }
};

void addGroup(KivSorvoI* solver, KivExtractableI* constraint, KivNum preference, bool all, EntityGroups& groups) {
  KivSorvoBuffer<int> indices;
  KivSorvoBuffer<char> kinds;
  solver->listEntities(constraint, indices, kinds, all);
  groups.begin.push_back(static_cast<SVOSIZE>(groups.index.size()));
  groups.preference.push_back(preference);
  for (KivInt k = 0; k < indices.getCount(); ++k) {
    groups.index.push_back(indices[k]);
    groups.kind.push_back(kinds[k]);
  }
}

}  // namespace

KivBool KivSorvoI::refineConflict(const std::vector<KivExtractableI*>& constraints,
                                  const std::vector<KivNum>& preferences) {
  refreshStatus(true);
  // Group g is the constraint with the g-th smallest id.
  std::vector<size_t> positions;
  for (size_t i = 0; i < constraints.size(); ++i)
    if (constraints[i] != nullptr) positions.push_back(i);
  std::stable_sort(positions.begin(), positions.end(),
                   [&](size_t a, size_t b) { return constraints[a]->getId() < constraints[b]->getId(); });
  conflictIds_.clear();
  EntityGroups groups;
  for (size_t i : positions) {
    conflictIds_.push_back(constraints[i]->getId());
    addGroup(this, constraints[i], i < preferences.size() ? preferences[i] : 1.0, true, groups);
  }
  check(SVOLrefineconflictext(svoEnv_, svoLp_, groups.count(), static_cast<SVOSIZE>(groups.index.size()),
                              groups.preference.data(), groups.begin.data(), groups.index.data(), groups.kind.data()));
  return SVOLgetstat(svoEnv_, svoLp_) != SVO_STAT_CONFLICT_FEASIBLE ? 1 : 0;
}

int KivSorvoI::getConflictStatus(KivExtractableI* constraint) {
  int group = 0;
  if (!conflictIds_.empty()) {
    auto found = std::lower_bound(conflictIds_.begin(), conflictIds_.end(), constraint->getId());
    if (found == conflictIds_.end() || *found != constraint->getId())
      throw KivSorvo::UnknownExtractableException(constraint);
    group = static_cast<int>(found - conflictIds_.begin());
  }
  int status = 0;
  check(SVOLgetconflictext(svoEnv_, svoLp_, &status, group, group));
  if (status < 0 || status > 5) return -1;
  return status < 3 ? 0 : 3;
}

KivBool KivSorvoI::feasOpt(const std::vector<KivExtractableI*>& constraints, const std::vector<KivNum>& preferences) {
  invalidateResults();
  refreshStatus(true);
  EntityGroups groups;
  for (size_t i = 0; i < constraints.size(); ++i)
    if (constraints[i] != nullptr) addGroup(this, constraints[i], preferences[i], false, groups);
  const int code =
      SVOLfeasoptext(svoEnv_, svoLp_, groups.count(), static_cast<SVOSIZE>(groups.index.size()),
                     groups.preference.data(), groups.begin.data(), groups.index.data(), groups.kind.data());
  storeStatus();
  check(code);
  return SVOLgetstat(svoEnv_, svoLp_) == SVO_STAT_OPTIMAL_RELAXED_SUM ? 1 : 0;
}
