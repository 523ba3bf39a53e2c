// Conflict refinement and feasibility relaxation over the problem as the optimiser sees it: each
// test is an optimisation of a copy of the problem with some entities left out or made elastic,
// general constraints and special ordered sets included.
#include "solver.h"

#include <algorithm>
#include <cmath>
#include <vector>

using sorvo::onProblem;

namespace {

struct EntityRef {
  char kind;
  int index;
};

// Kinds used inside this file only: one side of a row may move (the lower side by a slack that
// adds to the row's activity, the upper side by one that subtracts from it).
constexpr char RowLowerSide = 20;
constexpr char RowUpperSide = 21;

struct Groups {
  std::vector<double> preference;
  std::vector<std::vector<EntityRef>> members;
};

// Reads and checks the groups of a call.
int readGroups(const SvoProblem& p, int grpcnt, SVOSIZE concnt, const double* grppref, const SVOSIZE* grpbeg,
               const int* concind, const char* contype, Groups& groups) {
  if (grpcnt < 0 || concnt < 0) return SVOERR_BAD_ARGUMENT;
  if (grpcnt > 0 && (!grppref || !grpbeg)) return SVOERR_NULL_POINTER;
  if (concnt > 0 && (!concind || !contype)) return SVOERR_NULL_POINTER;
  for (int g = 0; g < grpcnt; ++g) {
    SVOSIZE begin = grpbeg[g];
    SVOSIZE end = g + 1 < grpcnt ? grpbeg[g + 1] : concnt;
    if (begin < 0 || end < begin || end > concnt) return SVOERR_BAD_ARGUMENT;
    if (sorvo::isNan(grppref[g])) return SVOERR_NAN;
    std::vector<EntityRef> members;
    for (SVOSIZE k = begin; k < end; ++k) {
      char kind = contype[k];
      int i = concind[k];
      int count = 0;
      switch (kind) {
        case 1:
        case 2:
          count = p.ncols();
          break;
        case 3:
          count = p.nrows();
          break;
        case 5:
          count = static_cast<int>(p.sos.size());
          break;
        case 6:
        case 7:
        case 8:
        case 9:
          count = static_cast<int>(p.general[static_cast<size_t>(kind)].size());
          break;
        default:
          return SVOERR_BAD_ARGUMENT;
      }
      if (i < 0 || i >= count) return SVOERR_INDEX_RANGE;
      members.push_back(EntityRef{kind, i});
    }
    groups.preference.push_back(grppref[g]);
    groups.members.push_back(std::move(members));
  }
  return 0;
}

// The problem type that takes every part of q into account.
void settleType(SvoProblem& q) {
  bool integral = std::any_of(q.ctype.begin(), q.ctype.end(), [](char t) { return t != 'C'; });
  q.probtype = integral || !q.sos.empty() ? SVO_PROB_MILP : SVO_PROB_LP;
}

// Removes the flagged entries of a list.
template <class T>
void eraseFlagged(std::vector<T>& list, const std::vector<char>& flagged) {
  size_t out = 0;
  for (size_t k = 0; k < list.size(); ++k) {
    if (flagged[k]) continue;
    if (out != k) list[out] = std::move(list[k]);
    ++out;
  }
  list.resize(out);
}

// A copy of p without objective and without the entities of the dropped groups.
void copyWithout(const SvoProblem& p, const Groups& groups, const std::vector<char>& dropped, SvoProblem& q) {
  sorvo::copyProblem(p, q);
  std::fill(q.obj.begin(), q.obj.end(), 0.0);
  q.q.clear();
  q.objoffset = 0;
  std::vector<char> sosOut(p.sos.size(), 0);
  std::vector<std::vector<char>> generalOut(p.general.size());
  for (size_t k = 0; k < p.general.size(); ++k) generalOut[k].assign(p.general[k].size(), 0);
  for (size_t g = 0; g < groups.members.size(); ++g) {
    if (!dropped[g]) continue;
    for (const EntityRef& e : groups.members[g]) {
      size_t i = static_cast<size_t>(e.index);
      switch (e.kind) {
        case 1:
          q.lb[i] = -SVO_INFBOUND;
          break;
        case 2:
          q.ub[i] = SVO_INFBOUND;
          break;
        case 3:
          q.sense[i] = 'L';
          q.rhs[i] = SVO_INFBOUND;
          break;
        case 5:
          sosOut[i] = 1;
          break;
        default:
          generalOut[static_cast<size_t>(e.kind)][i] = 1;
      }
    }
  }
  eraseFlagged(q.sos, sosOut);
  for (size_t k = 0; k < q.general.size(); ++k) eraseFlagged(q.general[k], generalOut[k]);
  settleType(q);
}

enum class Outcome { Feasible, Infeasible, Unknown };

Outcome test(SvoProblem& q, int& rc) {
  rc = sorvo::optimizeMip(q);
  if (rc) return Outcome::Unknown;
  if (q.sol.hasx) return Outcome::Feasible;
  int s = q.sol.stat;
  return s == SVO_STAT_INFEASIBLE || s == SVO_MIP_INFEASIBLE ? Outcome::Infeasible : Outcome::Unknown;
}

// Deletion filter over the groups: least preferred first, a group leaves for good when the rest
// stays infeasible.
int refine(SvoProblem& p, const Groups& groups) {
  size_t n = groups.members.size();
  std::vector<char> dropped(n, 0);
  std::vector<int> status(n, SVO_CONFLICT_EXCLUDED);
  std::vector<size_t> order;
  for (size_t g = 0; g < n; ++g) {
    if (groups.preference[g] < 0)
      dropped[g] = 1;
    else
      order.push_back(g);
  }
  auto infeasible = [&](int& rc) {
    SvoProblem q(p.env);
    copyWithout(p, groups, dropped, q);
    return test(q, rc) == Outcome::Infeasible;
  };
  int rc = 0;
  bool conflict = infeasible(rc);
  if (rc) return rc;
  if (conflict) {
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return groups.preference[a] < groups.preference[b]; });
    for (size_t g : order) {
      dropped[g] = 1;
      if (!infeasible(rc)) {
        if (rc) return rc;
        dropped[g] = 0;
        status[g] = SVO_CONFLICT_MEMBER;
      }
    }
  }
  p.sol = sorvo::Solution{};
  p.sol.stat = conflict ? SVO_STAT_CONFLICT_MINIMAL : SVO_STAT_CONFLICT_FEASIBLE;
  p.conflict = std::move(status);
  return 0;
}

// The elastic form of p in q: the relaxable entities may move at a cost, which q minimises. Rows
// keep their positions; the elastic columns follow p's, the rows of relaxed bounds p's rows.
void makeElastic(const SvoProblem& p, const Groups& groups, SvoProblem& q) {
  std::vector<char> none(groups.members.size(), 0);
  copyWithout(p, groups, none, q);
  std::vector<double> cost, colLb;
  std::vector<int> nzRow, nzCol;
  std::vector<double> nzVal;
  std::vector<double> rowRhs;
  std::vector<char> rowSense;
  auto slack = [&](double c) {
    cost.push_back(c);
    return q.ncols() + static_cast<int>(cost.size()) - 1;
  };
  auto entry = [&](int row, int col, double v) {
    nzRow.push_back(row);
    nzCol.push_back(col);
    nzVal.push_back(v);
  };
  for (size_t g = 0; g < groups.members.size(); ++g) {
    double pref = groups.preference[g];
    if (!(pref > 0)) continue;
    double c = 1.0 / pref;
    for (const EntityRef& e : groups.members[g]) {
      size_t i = static_cast<size_t>(e.index);
      switch (e.kind) {
        case 3:
          entry(e.index, slack(c), 1.0);
          entry(e.index, slack(c), -1.0);
          break;
        case RowLowerSide:
          entry(e.index, slack(c), 1.0);
          break;
        case RowUpperSide:
          entry(e.index, slack(c), -1.0);
          break;
        case 1:
        case 2: {
          // The bound becomes a row of its own: x + s >= lb, or x - s <= ub.
          bool lower = e.kind == 1;
          double bound = lower ? q.lb[i] : q.ub[i];
          if (std::fabs(bound) >= SVO_INFBOUND) break;
          int row = q.nrows() + static_cast<int>(rowRhs.size());
          rowRhs.push_back(bound);
          rowSense.push_back(lower ? 'G' : 'L');
          entry(row, e.index, 1.0);
          entry(row, slack(c), lower ? 1.0 : -1.0);
          (lower ? q.lb[i] : q.ub[i]) = lower ? -SVO_INFBOUND : SVO_INFBOUND;
          break;
        }
        case 6: {
          sorvo::LinearExpr& linear = q.general[6][i].linear;
          for (double sign : {1.0, -1.0}) {
            linear.ind.push_back(slack(c));
            linear.val.push_back(sign);
          }
          break;
        }
        default:
          break;  // sets and functions stay exact
      }
    }
  }
  colLb.assign(cost.size(), 0.0);
  q.addCols(static_cast<int>(cost.size()), cost.data(), colLb.data(), nullptr, nullptr, nullptr);
  q.addRows(static_cast<int>(rowRhs.size()), rowRhs.data(), rowSense.data(), nullptr, nullptr);
  q.setCoefs(static_cast<long long>(nzVal.size()), nzRow.data(), nzCol.data(), nzVal.data());
  q.objsen = SVO_MIN;
}

// The least costly point of the elastic form is the relaxation.
int relax(SvoProblem& p, const Groups& groups) {
  SvoProblem q(p.env);
  makeElastic(p, groups, q);
  int rc = 0;
  Outcome outcome = test(q, rc);
  if (rc) return rc;
  sorvo::Solution s;
  s.mip = q.sol.mip;
  s.method = q.sol.method;
  if (outcome == Outcome::Feasible) {
    s.stat = SVO_STAT_OPTIMAL_RELAXED_SUM;
    s.x.assign(q.sol.x.begin(), q.sol.x.begin() + p.ncols());
    s.hasx = true;
    s.pfeas = true;
    s.type = SVO_PRIMAL_SOLN;
    s.objval = q.sol.objval;
  } else {
    s.stat = q.sol.stat;
  }
  p.sol = std::move(s);
  return 0;
}

// The groups of a relaxation given by preference arrays: the side of each row that its
// right-hand side names (both sides of an equality), the other end of a ranged row, and the
// column bounds. Zero and negative preferences keep an entity exact.
int readPreferenceGroups(const SvoProblem& p, const double* rhs, const double* rng, const double* lb, const double* ub,
                         Groups& groups) {
  auto add = [&](double preference, char kind, int index) {
    if (sorvo::isNan(preference)) return false;
    if (preference > 0) {
      groups.preference.push_back(preference);
      groups.members.push_back({EntityRef{kind, index}});
    }
    return true;
  };
  for (int i = 0; i < p.nrows(); ++i) {
    const size_t r = static_cast<size_t>(i);
    const char sense = p.sense[r];
    // The end of a ranged row that its right-hand side is: the lower one for a range of zero or
    // more, the upper one for a negative range.
    const bool rhsIsLower = sense == 'G' || (sense == 'R' && p.rng[r] >= 0);
    if (rhs != nullptr && !add(rhs[i], sense == 'E' ? 3 : (rhsIsLower ? RowLowerSide : RowUpperSide), i))
      return SVOERR_NAN;
    if (rng != nullptr && sense == 'R' && !add(rng[i], rhsIsLower ? RowUpperSide : RowLowerSide, i)) return SVOERR_NAN;
  }
  for (int j = 0; j < p.ncols(); ++j) {
    if (lb != nullptr && !add(lb[j], 1, j)) return SVOERR_NAN;
    if (ub != nullptr && !add(ub[j], 2, j)) return SVOERR_NAN;
  }
  return 0;
}

// A dual Farkas certificate of a continuous linear problem: the row duals of its least total
// violation (every row may move both ways at cost 1), whose value, positive exactly when the rows
// cannot hold together within the column bounds, is the proof.
int dualFarkas(SvoProblem& p, double* y, double* proof) {
  if (p.isMipType() || p.hasQuad() || p.hasGeneral() || !p.sos.empty()) return SVOERR_NOT_FOR_PROBTYPE;
  Groups groups;
  for (int i = 0; i < p.nrows(); ++i) {
    groups.preference.push_back(1.0);
    groups.members.push_back({EntityRef{3, i}});
  }
  SvoProblem q(p.env);
  makeElastic(p, groups, q);
  int rc = sorvo::optimizeContinuous(q, SVO_ALG_AUTOMATIC, false);
  if (rc) return rc;
  if (q.sol.stat != SVO_STAT_OPTIMAL || !q.sol.hasduals) return SVOERR_NO_SOLUTION;
  // A problem whose rows hold has no certificate.
  if (!(q.sol.objval > 1e-9)) return SVOERR_NO_SOLUTION;
  if (y != nullptr) std::copy_n(q.sol.pi.begin(), p.nrows(), y);
  if (proof != nullptr) *proof = q.sol.objval;
  return 0;
}

}  // namespace

extern "C" {

int SVOLdualfarkas(SVOENV env, SVOPROB lp, double* y, double* proof_p) {
  return onProblem(env, lp, [&](SvoProblem& p) { return dualFarkas(p, y, proof_p); });
}

int SVOLrefineconflictext(SVOENV env, SVOPROB lp, int grpcnt, SVOSIZE concnt, const double* grppref,
                          const SVOSIZE* grpbeg, const int* concind, const char* contype) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    Groups groups;
    int rc = readGroups(p, grpcnt, concnt, grppref, grpbeg, concind, contype, groups);
    return rc ? rc : refine(p, groups);
  });
}

int SVOLgetconflictext(SVOENV env, SVOPROB lp, int* grpstat, int beg, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    return sorvo::copyEntries(p.conflict, grpstat, beg, end, static_cast<int>(p.conflict.size()), SVOERR_INDEX_RANGE);
  });
}

int SVOLfeasoptext(SVOENV env, SVOPROB lp, int grpcnt, SVOSIZE concnt, const double* grppref, const SVOSIZE* grpbeg,
                   const int* concind, const char* contype) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    Groups groups;
    int rc = readGroups(p, grpcnt, concnt, grppref, grpbeg, concind, contype, groups);
    return rc ? rc : relax(p, groups);
  });
}

int SVOEfeasopt(SVOENV env, SVOPROB lp, const double* rhs, const double* rng, const double* qrhs, const double* lb,
                const double* ub) {
  // Quadratic constraints are not held by this library, so their preferences have nothing to relax.
  (void)qrhs;
  return onProblem(env, lp, [&](SvoProblem& p) {
    Groups groups;
    int rc = readPreferenceGroups(p, rhs, rng, lb, ub, groups);
    return rc ? rc : relax(p, groups);
  });
}

}  // extern "C"
