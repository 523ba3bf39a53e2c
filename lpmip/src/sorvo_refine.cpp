// Conflict refinement and feasibility relaxation of the solver object: each runs in a handle of
// its own; the library refines and relaxes the problem it holds, over groups made of the entities
// each constraint became, or over preference arrays by row and column.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kiv/sorvo.h"
#include "kiv/sorvo_cache.h"
#include "kiv/sorvo_run.h"
#include "sort_by_key.h"
#include "sorvo/sorvo.h"

namespace {

// Groups of solver entities in the library's form.
struct EntityGroups {
  // Group g starts at begin[g] in index and kind and ends where the next group starts; the last
  // ends at the end of index. Groups of two entities and one entity give begin = {0, 2} with three
  // entries in index. The vectors begin and preference must stay equally long, and so must index
  // and kind.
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
  // The start is recorded before the entities are added, so it is the offset of the first of them.
  // A constraint with no entities still gets a group, an empty one, which keeps group numbers in
  // step with the constraints added.
  groups.begin.push_back(static_cast<SVOSIZE>(groups.index.size()));
  groups.preference.push_back(preference);
  for (KivInt k = 0; k < indices.getCount(); ++k) {
    groups.index.push_back(indices[k]);
    groups.kind.push_back(kinds[k]);
  }
}

// The count of a list of objects as the library takes it.
size_t clampedCount(size_t n) { return std::min<size_t>(n, std::numeric_limits<int>::max()); }

// An empty list means that this side was not given and is accepted. Surplus preferences are
// accepted too; only a non-empty list that is too short is refused, before it could be read past
// its end.
void checkPreferences(const std::vector<KivNum>& preferences, size_t count) {
  if (!preferences.empty() && preferences.size() < count)
    throw KivWrongUsage("feasOpt: fewer preferences than objects");
}

}  // namespace

// ---- conflict refinement ------------------------------------------------------------------------------

KivRefineConflict::~KivRefineConflict() = default;

void KivRefineConflict::start(const std::vector<KivExtractableI*>& constraints,
                              const std::vector<KivNum>& preferences) {
  // Positions are sorted instead of the constraints themselves, so each constraint still finds its
  // preference by its original index. Null entries are left out.
  solver_->refreshStatus(true);
  std::vector<size_t> positions;
  for (size_t i = 0; i < constraints.size(); ++i)
    if (constraints[i] != nullptr) positions.push_back(i);
  // Group g is the constraint with the g-th smallest id.
  KivSortByKey(positions, [&](size_t i) { return constraints[i]->getId(); });
  // The ids are kept in the solver because the handle is gone by the time statuses are asked for.
  // They are stored in ascending order, in step with the groups: ids 9, 4 and 7 become 4, 7 and 9,
  // so the constraint with id 9 is group 2.
  std::vector<KivInt>& ids = solver_->getConflictIds();
  ids.clear();
  EntityGroups groups;
  for (size_t i : positions) {
    ids.push_back(constraints[i]->getId());
    // A constraint beyond the end of the preferences gets 1.0, so a short or empty list is allowed
    // here, unlike in the relaxation.
    addGroup(solver_, constraints[i], i < preferences.size() ? preferences[i] : 1.0, true, groups);
  }
  saveState(CallbacksInstalled);
  // The status is only stored. Raising an error here would skip the restoreState call in finish.
  status_ = SVOLrefineconflictext(solver_->getSorvoEnv(), solver_->getSorvoProblem(), groups.count(),
                                  static_cast<SVOSIZE>(groups.index.size()), groups.preference.data(),
                                  groups.begin.data(), groups.index.data(), groups.kind.data());
}

KivBool KivRefineConflict::finish() {
  // The saved state goes back before any error is raised, so a failed refinement does not leave
  // the solver in the state set up for the run.
  restoreState();
  if (status_ != 0) solver_->raiseError(status_);
  // The result is 1 for every final status except the one saying that the problem is feasible and
  // has no conflict.
  result_ = SVOLgetstat(solver_->getSorvoEnv(), solver_->getSorvoProblem()) != SVO_STAT_CONFLICT_FEASIBLE ? 1 : 0;
  return result_;
}

KivBool KivSorvoI::refineConflict(const std::vector<KivExtractableI*>& constraints,
                                  const std::vector<KivNum>& preferences) {
  KivRefineConflict handle(this);
  handle.start(constraints, preferences);
  return handle.finish();
}

int KivSorvoI::getConflictStatus(KivExtractableI* constraint) {
  int group = 0;
  if (!conflictIds_.empty()) {
    // The binary search relies on the ascending order built by KivRefineConflict::start; the
    // position found is the group number. An id that took no part in the refinement raises the
    // exception.
    auto found = std::lower_bound(conflictIds_.begin(), conflictIds_.end(), constraint->getId());
    if (found == conflictIds_.end() || *found != constraint->getId())
      throw KivSorvo::UnknownExtractableException(constraint);
    group = static_cast<int>(found - conflictIds_.begin());
  }
  int status = 0;
  check(SVOLgetconflictext(svoEnv_, svoLp_, &status, group, group));
  // The library's codes are folded into three answers: 0 to 2 become 0, 3 to 5 become 3, and
  // anything else -1.
  if (status < 0 || status > 5) return -1;
  return status < 3 ? 0 : 3;
}

std::vector<int> KivSorvoI::getConflictStatuses(const std::vector<KivExtractableI*>& constraints) {
  std::vector<int> statuses;
  statuses.reserve(constraints.size());
  for (KivExtractableI* constraint : constraints) statuses.push_back(getConflictStatus(constraint));
  return statuses;
}

// ---- feasibility relaxation ----------------------------------------------------------------------------

bool KivSorvoIsFeasOptSuccess(int status) {
  // A status missing from this list counts as failure, so a new successful status has to be added
  // here. The search is linear and does not depend on the order.
  static constexpr int kSuccess[] = {1,   5,   6,   12,  14,  15,  16,  17,  18,  19,  23,  101, 102, 105, 107,
                                     109, 111, 113, 115, 116, 120, 121, 122, 123, 124, 125, 126, 127, 131};
  return std::find(std::begin(kSuccess), std::end(kSuccess), status) != std::end(kSuccess);
}

KivFeasOptExt::~KivFeasOptExt() = default;

void KivFeasOptExt::start(const std::vector<KivExtractableI*>& constraints, const std::vector<KivNum>& preferences) {
  saveState(ScopeEntered);
  solver_->invalidateResults();
  solver_->refreshStatus(true);
  const size_t n = clampedCount(constraints.size());
  // Each constraint needs its own preference here; there is no default as in the refinement.
  if (preferences.size() < n) throw KivWrongUsage("feasOpt: fewer preferences than constraints");
  EntityGroups groups;
  // Null constraints are skipped together with their preferences. Three entries with a null in the
  // middle and preferences 1, 2, 3 give two groups, with preferences 1 and 3.
  for (size_t i = 0; i < n; ++i)
    if (constraints[i] != nullptr) addGroup(solver_, constraints[i], preferences[i], false, groups);
  saveState(CallbacksInstalled | GoalSearchBegun);
  status_ = SVOLfeasoptext(solver_->getSorvoEnv(), solver_->getSorvoProblem(), groups.count(),
                           static_cast<SVOSIZE>(groups.index.size()), groups.preference.data(), groups.begin.data(),
                           groups.index.data(), groups.kind.data());
}

KivBool KivFeasOptExt::finish() {
  // The result says whether the relaxation ended with one of the listed statuses; finishRun turns
  // the stored return code into that status.
  result_ = KivSorvoIsFeasOptSuccess(finishRun(status_)) ? 1 : 0;
  return result_;
}

KivBool KivSorvoI::feasOpt(const std::vector<KivExtractableI*>& constraints, const std::vector<KivNum>& preferences) {
  KivFeasOptExt handle(this);
  handle.start(constraints, preferences);
  return handle.finish();
}

KivEFeasOpt::~KivEFeasOpt() = default;

void KivEFeasOpt::start(const KivSorvoI::FeasOptSides& ranges, const KivSorvoI::FeasOptSides& variables) {
  saveState(ScopeEntered);
  solver_->invalidateResults();
  solver_->refreshStatus(true);
  SVOENV env = solver_->getSorvoEnv();
  SVOPROB lp = solver_->getSorvoProblem();
  const size_t nRanges = clampedCount(ranges.objects.size());
  checkPreferences(ranges.lower, nRanges);
  checkPreferences(ranges.upper, nRanges);
  std::vector<double> rhsPrefs, rangePrefs, qcPrefs, lowerPrefs, upperPrefs;
  // Without preferences on either side the rows are left alone, and the three row arrays reach the
  // library as null.
  if (nRanges > 0 && (!ranges.lower.empty() || !ranges.upper.empty())) {
    const int rows = SVOLgetnumrows(env, lp);
    std::vector<char> senses(static_cast<size_t>(rows));
    if (rows > 0) solver_->check(SVOLgetsense(env, lp, senses.data(), 0, rows - 1));
    // A ranged row keeps its right-hand side at the end of smaller magnitude: with a negative
    // range value that is the upper end, and the two sides swap their arrays.
    std::vector<double> widths(static_cast<size_t>(rows), 0.0);
    if (std::find(senses.begin(), senses.end(), 'R') != senses.end())
      solver_->check(SVOLgetrngval(env, lp, widths.data(), 0, rows - 1));
    auto rhsIsLower = [&](int row) {
      // Rows without a range have their right-hand side treated as the lower end, as does a range
      // of width zero.
      return senses[static_cast<size_t>(row)] != 'R' || !(widths[static_cast<size_t>(row)] < 0.0);
    };
    auto rangePreference = [&](int row) -> double& {
      // Created on first use, so that the library gets null when no row needs a preference for its
      // range end.
      if (rangePrefs.empty()) rangePrefs.assign(static_cast<size_t>(rows), 0.0);
      return rangePrefs[static_cast<size_t>(row)];
    };
    // The extra element keeps the array non-empty even without rows, so dataOf passes a pointer
    // for it and not null.
    rhsPrefs.assign(static_cast<size_t>(rows) + 1, 0.0);
    const int nQCs = static_cast<int>(solver_->getNQCs());
    if (nQCs > 0) qcPrefs.assign(static_cast<size_t>(nQCs), 0.0);
    std::vector<int> converted;
    // An equality row becomes a range of width zero, so that each side can move on its own.
    auto convert = [&](int row) {
      // After the first conversion the sense is 'R', so the second loop, or an object listed
      // twice, does not add the row to converted again.
      if (senses[static_cast<size_t>(row)] != 'E') return;
      senses[static_cast<size_t>(row)] = 'R';
      widths[static_cast<size_t>(row)] = 0.0;
      converted.push_back(row);
    };
    auto quadraticSense = [&](int position) {
      // No room is offered for the terms, since only the sense is wanted. The return code is
      // dropped, and 'L' stands if the call does not write a sense.
      int linCount = 0, quadCount = 0, linSurplus = 0, quadSurplus = 0;
      double rhs = 0;
      char sense = 'L';
      (void)SVOLgetqconstr(env, lp, &linCount, &quadCount, &rhs, &sense, nullptr, nullptr, 0, &linSurplus, nullptr,
                           nullptr, nullptr, 0, &quadSurplus, position);
      return sense;
    };
    if (!ranges.lower.empty()) {
      for (size_t i = 0; i < nRanges; ++i) {
        const int p = solver_->getRowIndex(ranges.objects[i]);
        if (solver_->isQuadraticPosition(p, ranges.objects[i])) {
          // A quadratic constraint relaxes the side its sense names; without the upper preferences
          // a 'L' constraint stays exact.
          if (quadraticSense(p) == 'G')
            qcPrefs[static_cast<size_t>(p)] = ranges.lower[i];
          else if (!ranges.upper.empty())
            qcPrefs[static_cast<size_t>(p)] = ranges.upper[i];
          continue;
        }
        // A 'L' row has no lower side to relax. An equality row with preferences 1 below and 2
        // above is converted here, gets 1 in rhsPrefs, and gets 2 in rangePrefs from the loop over
        // the upper side.
        if (senses[static_cast<size_t>(p)] == 'L') continue;
        convert(p);
        (rhsIsLower(p) ? rhsPrefs[static_cast<size_t>(p)] : rangePreference(p)) = ranges.lower[i];
      }
    }
    if (!ranges.upper.empty()) {
      for (size_t i = 0; i < nRanges; ++i) {
        const int p = solver_->getRowIndex(ranges.objects[i]);
        // Quadratic constraints have one side and were dealt with in the loop above.
        if (solver_->isQuadraticPosition(p, ranges.objects[i])) continue;
        const char sense = senses[static_cast<size_t>(p)];
        if (sense == 'G') continue;
        if (sense == 'L') {
          rhsPrefs[static_cast<size_t>(p)] = ranges.upper[i];
          continue;
        }
        convert(p);
        (rhsIsLower(p) ? rangePreference(p) : rhsPrefs[static_cast<size_t>(p)]) = ranges.upper[i];
      }
    }
    // The conversions were noted only in the local copies so far. The problem itself must get them
    // before the run, because the preferences were laid out for ranged rows.
    if (!converted.empty()) {
      const int count = static_cast<int>(converted.size());
      const std::vector<char> rangedSenses(converted.size(), 'R');
      const std::vector<double> zeroWidths(converted.size(), 0.0);
      SVOcache* cache = solver_->getCache();
      solver_->check(KivSorvoCache::changeSenseList(cache, env, lp, count, converted.data(), rangedSenses.data()));
      solver_->check(KivSorvoCache::changeRangeList(cache, env, lp, count, converted.data(), zeroWidths.data()));
      solver_->refreshStatus(true);
    }
  }
  const size_t nVars = clampedCount(variables.objects.size());
  checkPreferences(variables.lower, nVars);
  checkPreferences(variables.upper, nVars);
  if (nVars > 0) {
    const size_t cols = static_cast<size_t>(SVOLgetnumcols(env, lp));
    auto fill = [&](const std::vector<KivNum>& preferences, std::vector<double>& out) {
      // A side that was not given leaves its array empty, and so null for the library. Otherwise
      // columns not listed keep 0, and a variable listed twice takes its last preference.
      if (preferences.empty()) return;
      out.assign(cols, 0.0);
      for (size_t k = 0; k < nVars; ++k)
        out[static_cast<size_t>(solver_->getColumnIndex(variables.objects[k]))] = preferences[k];
    };
    fill(variables.lower, lowerPrefs);
    fill(variables.upper, upperPrefs);
  }
  saveState(CallbacksInstalled | GoalSearchBegun);
  auto dataOf = [](const std::vector<double>& v) { return v.empty() ? nullptr : v.data(); };
  status_ = SVOEfeasopt(env, lp, dataOf(rhsPrefs), dataOf(rangePrefs), dataOf(qcPrefs), dataOf(lowerPrefs),
                        dataOf(upperPrefs));
}

KivBool KivEFeasOpt::finish() {
  result_ = KivSorvoIsFeasOptSuccess(finishRun(status_)) ? 1 : 0;
  return result_;
}

KivBool KivSorvoI::feasOpt(const FeasOptSides& ranges, const FeasOptSides& variables, const FeasOptSides* further) {
  KivEFeasOpt handle(this);
  if (further == nullptr || further->objects.empty()) {
    handle.start(ranges, variables);
  } else {
    // The further constraints join the ranges, their preferences the ranges' preferences (zeros
    // stand for the side of the list that gave none).
    const size_t n = ranges.objects.size(), m = further->objects.size();
    auto join = [&](const std::vector<KivNum>& first, const std::vector<KivNum>& second) {
      std::vector<KivNum> joined;
      // Two missing sides stay missing instead of becoming zeros, because start handles an empty
      // list differently. With lower preferences {1, 1} for two ranges and none for one further
      // constraint, the joined list is {1, 1, 0}.
      if (first.empty() && second.empty()) return joined;
      checkPreferences(first, n);
      checkPreferences(second, m);
      joined.assign(n + m, 0.0);
      if (!first.empty()) std::copy_n(first.begin(), n, joined.begin());
      if (!second.empty()) std::copy_n(second.begin(), m, joined.begin() + static_cast<std::ptrdiff_t>(n));
      return joined;
    };
    FeasOptSides all{ranges.objects, join(ranges.lower, further->lower), join(ranges.upper, further->upper)};
    // The further objects go after the ranges, the same order in which join laid out the
    // preferences.
    all.objects.insert(all.objects.end(), further->objects.begin(), further->objects.end());
    handle.start(all, variables);
  }
  return handle.finish();
}
