// Conflict refinement and feasibility relaxation on copies of the solver object's problem.
#include "sorvo_refine.h"

#include <algorithm>

#include "kiv/lp_extractor_manager.h"
#include "kiv/sorvo.h"
#include "sorvo/sorvo.h"

namespace {

constexpr double Infinity = SVO_INFBOUND;

// Raises the solver error of a failed library call.
void check(KivSorvoI* solver, int code) {
  if (code != 0) solver->check(code);
}

// The problem of the solver object as plain arrays.
struct ProblemData {
  int columns = 0;
  int rows = 0;
  std::vector<double> lb;
  std::vector<double> ub;
  std::vector<char> types;
  bool integer = false;
  std::vector<SVOSIZE> begin;
  std::vector<int> index;
  std::vector<double> value;
  std::vector<char> sense;
  std::vector<double> rhs;
  std::vector<double> range;

  explicit ProblemData(KivSorvoI* solver) {
    solver->refreshStatus(true);
    SVOENV env = solver->getSorvoEnv();
    SVOPROB lp = solver->getSorvoProblem();
    columns = SVOLgetnumcols(env, lp);
    rows = SVOLgetnumrows(env, lp);
    lb.resize(columns);
    ub.resize(columns);
    types.assign(columns, 'C');
    if (columns > 0) {
      check(solver, SVOLgetlb(env, lp, lb.data(), 0, columns - 1));
      check(solver, SVOLgetub(env, lp, ub.data(), 0, columns - 1));
      if (SVOLgetctype(env, lp, types.data(), 0, columns - 1) != 0) types.assign(columns, 'C');
    }
    integer = std::any_of(types.begin(), types.end(), [](char t) { return t != 'C'; });
    sense.resize(rows);
    rhs.resize(rows);
    range.assign(rows, 0.0);
    begin.assign(rows + 1, 0);
    if (rows == 0) return;
    check(solver, SVOLgetsense(env, lp, sense.data(), 0, rows - 1));
    check(solver, SVOLgetrhs(env, lp, rhs.data(), 0, rows - 1));
    SVOLgetrngval(env, lp, range.data(), 0, rows - 1);
    SVOSIZE count = 0;
    SVOSIZE surplus = 0;
    SVOLgetrows(env, lp, &count, begin.data(), nullptr, nullptr, 0, &surplus, 0, rows - 1);
    index.resize(static_cast<size_t>(-surplus));
    value.resize(static_cast<size_t>(-surplus));
    check(solver,
          SVOLgetrows(env, lp, &count, begin.data(), index.data(), value.data(), -surplus, &surplus, 0, rows - 1));
    begin[rows] = count;
  }
};

// The bounds of a row of that sense, right-hand side and range.
void senseBounds(char sense, double rhs, double range, double& low, double& high) {
  switch (sense) {
    case 'L':
      low = -Infinity;
      high = rhs;
      return;
    case 'G':
      low = rhs;
      high = Infinity;
      return;
    case 'R':
      low = std::min(rhs, rhs + range);
      high = std::max(rhs, rhs + range);
      return;
    default:
      low = high = rhs;
  }
}

// A problem of the library's environment, freed with the scope.
class ScratchProblem {
public:
  explicit ScratchProblem(KivSorvoI* solver) : solver_(solver), env_(solver->getSorvoEnv()) {
    int status = 0;
    lp_ = SVOLcreateprob(env_, &status, "refine");
    check(solver_, status);
  }
  ~ScratchProblem() { SVOLfreeprob(env_, &lp_); }
  ScratchProblem(const ScratchProblem&) = delete;
  ScratchProblem& operator=(const ScratchProblem&) = delete;

  void addColumns(const std::vector<double>& objective, const std::vector<double>& lb, const std::vector<double>& ub) {
    if (objective.empty()) return;
    check(solver_, SVOLnewcols(env_, lp_, static_cast<int>(objective.size()), objective.data(), lb.data(), ub.data(),
                               nullptr, nullptr));
  }
  // One row: its entries, its sense, right-hand side and range.
  void addRow(const std::vector<int>& index, const std::vector<double>& value, char sense, double rhs, double range) {
    const SVOSIZE begin = 0;
    check(solver_, SVOLaddrows(env_, lp_, 0, 1, static_cast<SVOSIZE>(index.size()), &rhs, &sense, &begin, index.data(),
                               value.data(), nullptr, nullptr));
    if (sense == 'R') {
      const int row = SVOLgetnumrows(env_, lp_) - 1;
      check(solver_, SVOchgrngval(env_, lp_, 1, &row, &range));
    }
  }
  void setTypes(const std::vector<char>& types) { check(solver_, SVOLcopyctype(env_, lp_, types.data())); }

  // Minimises; whether an optimal (or, without objective, feasible) point was found.
  bool solve(bool integer) {
    SVOLchgobjsen(env_, lp_, SVO_MIN);
    const int code = integer ? SVOLmipopt(env_, lp_) : SVOLlpopt(env_, lp_);
    if (code != 0) return false;
    const int status = SVOLgetstat(env_, lp_);
    return status == SVO_STAT_OPTIMAL || status == SVO_MIP_OPTIMAL || status == SVO_MIP_OPTIMAL_TOL;
  }
  std::vector<double> values(int count) {
    std::vector<double> x(count);
    if (count > 0) check(solver_, SVOLgetx(env_, lp_, x.data(), 0, count - 1));
    return x;
  }
  std::vector<double> activities(int count) {
    std::vector<double> ax(count);
    if (count > 0) check(solver_, SVOLgetax(env_, lp_, ax.data(), 0, count - 1));
    return ax;
  }

private:
  KivSorvoI* solver_;
  SVOENV env_;
  SVOPROB lp_ = nullptr;
};

std::vector<int> rowIndexes(const ProblemData& data, int row) {
  return {data.index.begin() + data.begin[row], data.index.begin() + data.begin[row + 1]};
}
std::vector<double> rowValues(const ProblemData& data, int row) {
  return {data.value.begin() + data.begin[row], data.value.begin() + data.begin[row + 1]};
}

// Whether the problem restricted to the kept rows has a feasible point.
bool isFeasible(KivSorvoI* solver, const ProblemData& data, const std::vector<bool>& kept) {
  ScratchProblem problem(solver);
  problem.addColumns(std::vector<double>(data.columns, 0.0), data.lb, data.ub);
  if (data.integer) problem.setTypes(data.types);
  for (int row = 0; row < data.rows; ++row) {
    if (kept[row])
      problem.addRow(rowIndexes(data, row), rowValues(data, row), data.sense[row], data.rhs[row], data.range[row]);
  }
  return problem.solve(data.integer);
}

}  // namespace

int KivQelSorvoRowOf(KivSorvoI* solver, const KivExtractableI* constraint) {
  if (constraint == nullptr) return -1;
  int* slot = solver->getManager()->getRowSlot(constraint);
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
  SVOLgetrngval(env, lp, &range, row, row);
  senseBounds(sense, rhs, range, lb, ub);
}

bool KivQelSorvoRefineConflict(KivSorvoI* solver, const std::vector<KivExtractableI*>& candidates,
                               const std::vector<KivNum>& preferences, std::vector<std::int32_t>& statuses) {
  const ProblemData data(solver);
  std::vector<bool> kept(data.rows, true);
  std::vector<int> rows(candidates.size(), -1);
  statuses.assign(candidates.size(), KivQelConflictExcluded);
  std::vector<size_t> order;
  for (size_t i = 0; i < candidates.size(); ++i) {
    rows[i] = KivQelSorvoRowOf(solver, candidates[i]);
    if (rows[i] < 0) continue;
    if (preferences[i] < 0) {
      kept[rows[i]] = false;
    } else {
      order.push_back(i);
    }
  }
  if (isFeasible(solver, data, kept)) return false;
  // The least preferred candidates leave first.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return preferences[a] < preferences[b]; });
  for (size_t i : order) {
    kept[rows[i]] = false;
    if (isFeasible(solver, data, kept)) {
      kept[rows[i]] = true;
      statuses[i] = KivQelConflictMember;
    }
  }
  return true;
}

void KivQelSorvoRelax(KivSorvoI* solver, KivQelSorvoRelaxation& relaxation) {
  const ProblemData data(solver);
  // Columns: the problem's, then one pair (up, down) per relaxable row and one column per
  // relaxable bound.
  std::vector<double> objective(data.columns, 0.0);
  std::vector<double> lb = data.lb;
  std::vector<double> ub = data.ub;
  auto addSlack = [&](double cost) {
    objective.push_back(cost);
    lb.push_back(0.0);
    ub.push_back(Infinity);
    return static_cast<int>(objective.size()) - 1;
  };
  std::vector<std::vector<int>> rowSlacks(data.rows);
  for (size_t k = 0; k < relaxation.rows.size(); ++k) {
    const int row = relaxation.rows[k];
    const KivNum preference = relaxation.rowPreferences[k];
    if (row < 0 || row >= data.rows || preference <= 0 || !rowSlacks[row].empty()) continue;
    rowSlacks[row] = {addSlack(1.0 / preference), addSlack(1.0 / preference)};
  }
  // A relaxable bound becomes a row of its own with a slack; the column's bound opens.
  struct BoundRow {
    int column;
    bool lower;
    double bound;
    int slack;
  };
  std::vector<BoundRow> boundRows;
  for (size_t k = 0; k < relaxation.columns.size(); ++k) {
    const int column = relaxation.columns[k];
    if (column < 0 || column >= data.columns) continue;
    if (relaxation.lowerPreferences[k] > 0 && data.lb[column] > -Infinity) {
      boundRows.push_back({column, true, data.lb[column], addSlack(1.0 / relaxation.lowerPreferences[k])});
      lb[column] = -Infinity;
    }
    if (relaxation.upperPreferences[k] > 0 && data.ub[column] < Infinity) {
      boundRows.push_back({column, false, data.ub[column], addSlack(1.0 / relaxation.upperPreferences[k])});
      ub[column] = Infinity;
    }
  }
  ScratchProblem problem(solver);
  problem.addColumns(objective, lb, ub);
  if (data.integer) {
    std::vector<char> types = data.types;
    types.resize(objective.size(), 'C');
    problem.setTypes(types);
  }
  for (int row = 0; row < data.rows; ++row) {
    std::vector<int> index = rowIndexes(data, row);
    std::vector<double> value = rowValues(data, row);
    if (!rowSlacks[row].empty()) {
      index.insert(index.end(), {rowSlacks[row][0], rowSlacks[row][1]});
      value.insert(value.end(), {1.0, -1.0});
    }
    problem.addRow(index, value, data.sense[row], data.rhs[row], data.range[row]);
  }
  for (const BoundRow& bound : boundRows) {
    // lower: x + s >= lb; upper: x - s <= ub.
    problem.addRow({bound.column, bound.slack}, {1.0, bound.lower ? 1.0 : -1.0}, bound.lower ? 'G' : 'L', bound.bound,
                   0.0);
  }
  relaxation.feasible = problem.solve(data.integer);
  relaxation.values.clear();
  relaxation.activities.clear();
  if (!relaxation.feasible) return;
  relaxation.values = problem.values(data.columns);
  relaxation.activities = problem.activities(data.rows);
  // The activities of the original rows, without the slacks.
  const std::vector<double> all = problem.values(static_cast<int>(objective.size()));
  for (int row = 0; row < data.rows; ++row) {
    if (!rowSlacks[row].empty()) relaxation.activities[row] -= all[rowSlacks[row][0]] - all[rowSlacks[row][1]];
  }
}
