// Entry points that build and change a problem.
#include "problem.h"

#include <algorithm>
#include <cmath>
#include <vector>

using sorvo::AdditionGuard;
using sorvo::Entry;
using sorvo::isNan;
using sorvo::onProblem;
using sorvo::validCtype;
using sorvo::validSense;

namespace {

int checkValues(const SvoProblem& p, long long n, const double* v) {
  if (!v || !sorvo::checksData(p)) return 0;
  for (long long k = 0; k < n; ++k)
    if (isNan(v[k])) return SVOERR_NAN;
  return 0;
}

}  // namespace

int sorvo::checkCoefficients(long long n, const double* v) {
  if (!v) return 0;
  for (long long k = 0; k < n; ++k)
    if (!isFinite(v[k])) return SVOERR_NAN;
  return 0;
}

namespace {

using sorvo::checkCoefficients;

int checkIndices(long long n, const int* idx, int count, int code) {
  for (long long k = 0; k < n; ++k)
    if (idx[k] < 0 || idx[k] >= count) return code;
  return 0;
}

int checkCtypes(int n, const char* t) {
  if (!t) return 0;
  for (int k = 0; k < n; ++k)
    if (!validCtype(t[k])) return SVOERR_BAD_CTYPE;
  return 0;
}

int checkSenses(int n, const char* s) {
  if (!s) return 0;
  for (int k = 0; k < n; ++k)
    if (!validSense(s[k])) return SVOERR_BAD_SENSE;
  return 0;
}

// A continuous problem type turns mixed-integer when it gets integer data.
void makeMixedInteger(SvoProblem& p) {
  if (p.probtype == SVO_PROB_LP)
    p.probtype = SVO_PROB_MILP;
  else if (p.probtype == SVO_PROB_QP)
    p.probtype = SVO_PROB_MIQP;
  else if (p.probtype == SVO_PROB_QCP)
    p.probtype = SVO_PROB_MIQCP;
}

// A linear problem type turns quadratic when it gets a quadratic objective.
void makeQuadratic(SvoProblem& p) {
  if (p.probtype == SVO_PROB_LP)
    p.probtype = SVO_PROB_QP;
  else if (p.probtype == SVO_PROB_MILP)
    p.probtype = SVO_PROB_MIQP;
}

// Answer of startListChange when the change may proceed.
constexpr int kGoOn = -1;

// The checks every change by an index list starts with, in this order: a negative count is
// refused, an empty list changes nothing (0), missing arrays are refused and every index must lie
// in [0, limit) (else `rangeCode`). Answers kGoOn when the change may proceed.
int startListChange(long long cnt, bool arraysGiven, const int* indices, int limit, int rangeCode) {
  if (cnt < 0) return SVOERR_BAD_ARGUMENT;
  if (cnt == 0) return 0;
  if (!arraysGiven) return SVOERR_NULL_POINTER;
  int rc = checkIndices(cnt, indices, limit, rangeCode);
  return rc ? rc : kGoOn;
}

// Sets listed entries of one per-column (rows false) or per-row vector of values, bounded to the
// library's infinity.
template <class Values>
int changeValues(SVOENV env, SVOPROB lp, int cnt, const int* indices, const double* values, Values SvoProblem::*target,
                 bool rows) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    int limit = rows ? p.nrows() : p.ncols();
    int code = rows ? SVOERR_ROW_INDEX_RANGE : SVOERR_COL_INDEX_RANGE;
    int rc = startListChange(cnt, indices && values, indices, limit, code);
    if (rc != kGoOn) return rc;
    rc = checkValues(p, cnt, values);
    if (rc) return rc;
    Values& v = p.*target;
    for (int k = 0; k < cnt; ++k) v[static_cast<size_t>(indices[k])] = sorvo::clampInf(values[k]);
    p.changed();
    return 0;
  });
}

// For each entry of a block of n vectors given by their beginnings, the index of its vector:
// first + k for the entries of vector k.
std::vector<int> vectorOfEntries(int n, long long nzcnt, const SVOSIZE* beg, int first) {
  std::vector<int> owner(static_cast<size_t>(nzcnt));
  for (int k = 0; k < n; ++k) {
    long long e = k + 1 < n ? beg[k + 1] : nzcnt;
    for (long long t = beg[k]; t < e; ++t) owner[static_cast<size_t>(t)] = first + k;
  }
  return owner;
}

// Checks a begin/count matrix block of `n` vectors whose indices must lie in [0, limit).
int checkBlock(int n, long long nzcnt, const SVOSIZE* beg, const int* cnt, const int* ind, const double* val, int limit,
               int code) {
  if (nzcnt < 0) return SVOERR_BAD_ARGUMENT;
  if (nzcnt == 0) return 0;
  if (!beg || !ind || !val) return SVOERR_NULL_POINTER;
  for (int k = 0; k < n; ++k) {
    long long b = beg[k];
    long long e = cnt ? b + cnt[k] : (k + 1 < n ? beg[k + 1] : nzcnt);
    if (b < 0 || e < b || e > nzcnt) return SVOERR_BAD_ARGUMENT;
    for (long long t = b; t < e; ++t)
      if (ind[t] < 0 || ind[t] >= limit) return code;
  }
  return 0;
}

int setNames(std::vector<std::string>& names, int count, int cnt, const int* indices, const char* const* newname) {
  int rc = startListChange(cnt, indices && newname, indices, count, SVOERR_INDEX_RANGE);
  if (rc != kGoOn) return rc;
  if (names.empty()) names.resize(static_cast<size_t>(count));
  for (int k = 0; k < cnt; ++k) names[static_cast<size_t>(indices[k])] = newname[k] ? newname[k] : "";
  return 0;
}

int deleteRange(SvoProblem& p, bool rows, int begin, int end) {
  int count = rows ? p.nrows() : p.ncols();
  if (sorvo::badRange(begin, end, count)) return rows ? SVOERR_ROW_INDEX_RANGE : SVOERR_COL_INDEX_RANGE;
  if (begin > end) return 0;
  std::vector<int> flags(static_cast<size_t>(count), 0);
  for (int k = begin; k <= end; ++k) flags[static_cast<size_t>(k)] = 1;
  if (rows)
    p.deleteRows(flags.data());
  else
    p.deleteCols(flags.data());
  p.changed();
  return 0;
}

int deleteSet(SvoProblem& p, bool rows, int* delstat) {
  if (!delstat) return SVOERR_NULL_POINTER;
  if (rows)
    p.deleteRows(delstat);
  else
    p.deleteCols(delstat);
  p.changed();
  return 0;
}

// Adds a quadratic-objective coefficient to the lazily sized per-column store.
void setQ(SvoProblem& p, int i, int j, double v) {
  if (p.q.empty()) {
    if (v == 0.0) return;
    p.q.resize(static_cast<size_t>(p.ncols()));
  }
  std::vector<Entry>& column = p.q[static_cast<size_t>(j)];
  auto it = std::lower_bound(column.begin(), column.end(), i, [](const Entry& e, int r) { return e.ind < r; });
  if (it != column.end() && it->ind == i) {
    if (v == 0.0)
      column.erase(it);
    else
      it->val = v;
  } else if (v != 0.0) {
    column.insert(it, Entry{i, v});
  }
}

}  // namespace

extern "C" {

int SVOLcopylp(SVOENV env, SVOPROB lp, int numcols, int numrows, int objsense, const double* obj, const double* rhs,
               const char* sense, const SVOSIZE* matbeg, const int* matcnt, const int* matind, const double* matval,
               const double* lb, const double* ub, const double* rngval) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (numcols < 0 || numrows < 0) return SVOERR_BAD_ARGUMENT;
    if (objsense != SVO_MIN && objsense != SVO_MAX) return SVOERR_BAD_ARGUMENT;
    long long nz = 0;
    if (numcols > 0 && matcnt) {
      if (!matbeg) return SVOERR_NULL_POINTER;
      for (int j = 0; j < numcols; ++j) nz = std::max(nz, matbeg[j] + matcnt[j]);
    }
    int rc = matcnt ? checkBlock(numcols, nz, matbeg, matcnt, matind, matval, numrows, SVOERR_ROW_INDEX_RANGE) : 0;
    if (!rc) rc = checkSenses(numrows, sense);
    if (!rc) rc = checkValues(p, numcols, obj);
    if (!rc) rc = checkValues(p, numcols, lb);
    if (!rc) rc = checkValues(p, numcols, ub);
    if (!rc) rc = checkValues(p, numrows, rhs);
    if (!rc) rc = checkValues(p, numrows, rngval);
    if (!rc) rc = checkCoefficients(numcols, obj);
    if (!rc) rc = checkCoefficients(nz, matval);
    if (rc) return rc;
    std::string name = p.name;
    SvoEnvironment* owner = p.env;
    // Replace the whole content, keeping the problem's name and cache.
    p.obj.clear();
    p.lb.clear();
    p.ub.clear();
    p.ctype.clear();
    p.colname.clear();
    p.cols.clear();
    p.rhs.clear();
    p.rng.clear();
    p.sense.clear();
    p.rowname.clear();
    p.q.clear();
    p.sos.clear();
    p.priority.clear();
    p.direction.clear();
    p.protectedCols.clear();
    p.objname.clear();
    p.objoffset = 0;
    p.probtype = SVO_PROB_LP;
    p.objsen = objsense;
    p.env = owner;
    p.name = name;
    p.addCols(numcols, obj, lb, ub, nullptr, nullptr);
    p.addRows(numrows, rhs, sense, rngval, nullptr);
    if (matcnt) {
      p.cols.reserveMore(std::vector<int>(matcnt, matcnt + numcols));
      for (int j = 0; j < numcols; ++j) {
        const size_t jj = static_cast<size_t>(j);
        for (long long t = matbeg[j]; t < matbeg[j] + matcnt[j]; ++t) p.cols.append(jj, matind[t], matval[t]);
      }
      for (int j = 0; j < numcols; ++j) p.normalizeColumn(j);
    }
    p.changed();
    return 0;
  });
}

int SVOLnewcols(SVOENV env, SVOPROB lp, int ccnt, const double* obj, const double* lb, const double* ub,
                const char* xctype, const char* const* colname) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (ccnt < 0) return SVOERR_BAD_ARGUMENT;
    int rc = checkCtypes(ccnt, xctype);
    if (!rc) rc = checkValues(p, ccnt, obj);
    if (!rc) rc = checkValues(p, ccnt, lb);
    if (!rc) rc = checkValues(p, ccnt, ub);
    if (rc) return rc;
    p.addCols(ccnt, obj, lb, ub, xctype, colname);
    if (xctype) {
      for (int k = 0; k < ccnt; ++k)
        if (xctype[k] != 'C') {
          makeMixedInteger(p);
          break;
        }
    }
    p.changed();
    return 0;
  });
}

int SVOLnewrows(SVOENV env, SVOPROB lp, int rcnt, const double* rhs, const char* sense, const double* rngval,
                const char* const* rowname) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (rcnt < 0) return SVOERR_BAD_ARGUMENT;
    int rc = checkSenses(rcnt, sense);
    if (!rc) rc = checkValues(p, rcnt, rhs);
    if (!rc) rc = checkValues(p, rcnt, rngval);
    if (rc) return rc;
    p.addRows(rcnt, rhs, sense, rngval, rowname);
    p.changed();
    return 0;
  });
}

int SVOLaddcols(SVOENV env, SVOPROB lp, int ccnt, SVOSIZE nzcnt, const double* obj, const SVOSIZE* cmatbeg,
                const int* cmatind, const double* cmatval, const double* lb, const double* ub,
                const char* const* colname) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (ccnt < 0) return SVOERR_BAD_ARGUMENT;
    int rc = checkBlock(ccnt, nzcnt, cmatbeg, nullptr, cmatind, cmatval, p.nrows(), SVOERR_ROW_INDEX_RANGE);
    if (!rc) rc = checkValues(p, ccnt, obj);
    if (!rc) rc = checkValues(p, ccnt, lb);
    if (!rc) rc = checkValues(p, ccnt, ub);
    if (!rc) rc = checkCoefficients(ccnt, obj);
    if (!rc) rc = checkCoefficients(nzcnt, cmatval);
    if (rc) return rc;
    int first = p.ncols();
    std::vector<int> colIdx = nzcnt > 0 ? vectorOfEntries(ccnt, nzcnt, cmatbeg, first) : std::vector<int>();
    AdditionGuard guard(p);
    p.addCols(ccnt, obj, lb, ub, nullptr, colname);
    p.setCoefs(nzcnt, cmatind, colIdx.data(), cmatval);
    guard.keep();
    p.changed();
    return 0;
  });
}

int SVOLaddrows(SVOENV env, SVOPROB lp, int ccnt, int rcnt, SVOSIZE nzcnt, const double* rhs, const char* sense,
                const SVOSIZE* rmatbeg, const int* rmatind, const double* rmatval, const char* const* colname,
                const char* const* rowname) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (ccnt < 0 || rcnt < 0) return SVOERR_BAD_ARGUMENT;
    int rc = checkBlock(rcnt, nzcnt, rmatbeg, nullptr, rmatind, rmatval, p.ncols() + ccnt, SVOERR_COL_INDEX_RANGE);
    if (!rc) rc = checkSenses(rcnt, sense);
    if (!rc) rc = checkValues(p, rcnt, rhs);
    if (!rc) rc = checkCoefficients(nzcnt, rmatval);
    if (rc) return rc;
    int first = p.nrows();
    std::vector<int> rowIdx = nzcnt > 0 ? vectorOfEntries(rcnt, nzcnt, rmatbeg, first) : std::vector<int>();
    AdditionGuard guard(p);
    p.addCols(ccnt, nullptr, nullptr, nullptr, nullptr, colname);
    p.addRows(rcnt, rhs, sense, nullptr, rowname);
    p.setCoefs(nzcnt, rowIdx.data(), rmatind, rmatval);
    guard.keep();
    p.changed();
    return 0;
  });
}

int SVOLchgcoef(SVOENV env, SVOPROB lp, int i, int j, double newvalue) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (sorvo::checksData(p) && isNan(newvalue)) return SVOERR_NAN;
    if ((i == -1 || j >= 0) && !sorvo::isFinite(newvalue)) return SVOERR_NAN;
    if (i == -1) {
      if (j < 0 || j >= p.ncols()) return SVOERR_COL_INDEX_RANGE;
      p.obj[static_cast<size_t>(j)] = sorvo::clampInf(newvalue);
    } else {
      if (i < 0 || i >= p.nrows()) return SVOERR_ROW_INDEX_RANGE;
      if (j == -1) {
        p.rhs[static_cast<size_t>(i)] = sorvo::clampInf(newvalue);
      } else if (j == -2) {
        p.rng[static_cast<size_t>(i)] = sorvo::clampInf(newvalue);
      } else {
        if (j < 0 || j >= p.ncols()) return SVOERR_COL_INDEX_RANGE;
        p.setCoefs(1, &i, &j, &newvalue);
      }
    }
    p.changed();
    return 0;
  });
}

int SVOLchgcoeflist(SVOENV env, SVOPROB lp, SVOSIZE numcoefs, const int* rowlist, const int* collist,
                    const double* vallist) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    int rc = startListChange(numcoefs, rowlist && collist && vallist, rowlist, p.nrows(), SVOERR_ROW_INDEX_RANGE);
    if (rc != kGoOn) return rc;
    rc = checkIndices(numcoefs, collist, p.ncols(), SVOERR_COL_INDEX_RANGE);
    if (!rc) rc = checkCoefficients(numcoefs, vallist);
    if (rc) return rc;
    p.setCoefs(numcoefs, rowlist, collist, vallist);
    p.changed();
    return 0;
  });
}

int SVOchgbds(SVOENV env, SVOPROB lp, int cnt, const int* indices, const char* lu, const double* bd) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    int rc = startListChange(cnt, indices && lu && bd, indices, p.ncols(), SVOERR_COL_INDEX_RANGE);
    if (rc != kGoOn) return rc;
    rc = checkValues(p, cnt, bd);
    if (rc) return rc;
    for (int k = 0; k < cnt; ++k)
      if (lu[k] != 'L' && lu[k] != 'U' && lu[k] != 'B') return SVOERR_BAD_LUB;
    for (int k = 0; k < cnt; ++k) {
      size_t j = static_cast<size_t>(indices[k]);
      double v = sorvo::clampInf(bd[k]);
      if (lu[k] != 'U') p.lb[j] = v;
      if (lu[k] != 'L') p.ub[j] = v;
    }
    p.changed();
    return 0;
  });
}

int SVOchgobj(SVOENV env, SVOPROB lp, int cnt, const int* indices, const double* values) {
  return changeValues(env, lp, cnt, indices, values, &SvoProblem::obj, false);
}

int SVOchgrhs(SVOENV env, SVOPROB lp, int cnt, const int* indices, const double* values) {
  return changeValues(env, lp, cnt, indices, values, &SvoProblem::rhs, true);
}

int SVOchgrngval(SVOENV env, SVOPROB lp, int cnt, const int* indices, const double* values) {
  return changeValues(env, lp, cnt, indices, values, &SvoProblem::rng, true);
}

int SVOLchgsense(SVOENV env, SVOPROB lp, int cnt, const int* indices, const char* sense) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    int rc = startListChange(cnt, indices && sense, indices, p.nrows(), SVOERR_ROW_INDEX_RANGE);
    if (rc != kGoOn) return rc;
    rc = checkSenses(cnt, sense);
    if (rc) return rc;
    for (int k = 0; k < cnt; ++k) p.sense[static_cast<size_t>(indices[k])] = sense[k];
    p.changed();
    return 0;
  });
}

int SVOchgsense(SVOENV env, SVOPROB lp, int cnt, const int* indices, const char* sense) {
  return SVOLchgsense(env, lp, cnt, indices, sense);
}

int SVOLchgobjsen(SVOENV env, SVOPROB lp, int maxormin) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (maxormin != SVO_MIN && maxormin != SVO_MAX) return SVOERR_BAD_ARGUMENT;
    if (p.objsen != maxormin) {
      p.objsen = maxormin;
      p.changed();
    }
    return 0;
  });
}

int SVOLchgobjoffset(SVOENV env, SVOPROB lp, double offset) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (sorvo::checksData(p) && isNan(offset)) return SVOERR_NAN;
    p.objoffset = offset;
    p.changed();
    return 0;
  });
}

int SVOLcopyobjname(SVOENV env, SVOPROB lp, const char* objname) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    p.objname = objname ? objname : "";
    return 0;
  });
}

int SVOLchgprobname(SVOENV env, SVOPROB lp, const char* probname) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!probname) return SVOERR_NULL_POINTER;
    p.name = probname;
    return 0;
  });
}

int SVOLchgprobtype(SVOENV env, SVOPROB lp, int type) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    switch (type) {
      case SVO_PROB_LP:
      case SVO_PROB_MILP:
      case SVO_PROB_QP:
      case SVO_PROB_MIQP:
      case SVO_PROB_QCP:
      case SVO_PROB_MIQCP:
        break;
      case SVO_PROB_FIXEDMILP:
      case SVO_PROB_FIXEDMIQP:
        return SVOERR_NOT_SUPPORTED;
      default:
        return SVOERR_BAD_ARGUMENT;
    }
    if (p.probtype != type) {
      p.probtype = type;
      p.changed();
    }
    return 0;
  });
}

int SVOLcopyctype(SVOENV env, SVOPROB lp, const char* xctype) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!xctype && p.ncols() > 0) return SVOERR_NULL_POINTER;
    int rc = checkCtypes(p.ncols(), xctype);
    if (rc) return rc;
    bool same = p.isMipType();
    for (int j = 0; j < p.ncols() && same; ++j) same = p.ctype[static_cast<size_t>(j)] == xctype[j];
    if (same) return 0;
    for (int j = 0; j < p.ncols(); ++j) p.ctype[static_cast<size_t>(j)] = xctype[j];
    makeMixedInteger(p);
    p.changed();
    return 0;
  });
}

int SVOLchgctype(SVOENV env, SVOPROB lp, int cnt, const int* indices, const char* xctype) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    int rc = startListChange(cnt, indices && xctype, indices, p.ncols(), SVOERR_COL_INDEX_RANGE);
    if (rc != kGoOn) return rc;
    rc = checkCtypes(cnt, xctype);
    if (rc) return rc;
    for (int k = 0; k < cnt; ++k) p.ctype[static_cast<size_t>(indices[k])] = xctype[k];
    makeMixedInteger(p);
    p.changed();
    return 0;
  });
}

int SVOLchgname(SVOENV env, SVOPROB lp, int key, int ij, const char* newname) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    const char* names[1] = {newname};
    switch (key) {
      case 'r':
        return setNames(p.rowname, p.nrows(), 1, &ij, names);
      case 'c':
        return setNames(p.colname, p.ncols(), 1, &ij, names);
      case 'o':
        p.objname = newname ? newname : "";
        return 0;
      case 'p':
        if (!newname) return SVOERR_NULL_POINTER;
        p.name = newname;
        return 0;
      default:
        return SVOERR_BAD_ARGUMENT;
    }
  });
}

int SVOLchgrowname(SVOENV env, SVOPROB lp, int cnt, const int* indices, const char* const* newname) {
  return onProblem(env, lp, [&](SvoProblem& p) { return setNames(p.rowname, p.nrows(), cnt, indices, newname); });
}

int SVOLchgcolname(SVOENV env, SVOPROB lp, int cnt, const int* indices, const char* const* newname) {
  return onProblem(env, lp, [&](SvoProblem& p) { return setNames(p.colname, p.ncols(), cnt, indices, newname); });
}

int SVOLdelrows(SVOENV env, SVOPROB lp, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) { return deleteRange(p, true, begin, end); });
}

int SVOLdelcols(SVOENV env, SVOPROB lp, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) { return deleteRange(p, false, begin, end); });
}

int SVOLdelsetrows(SVOENV env, SVOPROB lp, int* delstat) {
  return onProblem(env, lp, [&](SvoProblem& p) { return deleteSet(p, true, delstat); });
}

int SVOLdelsetcols(SVOENV env, SVOPROB lp, int* delstat) {
  return onProblem(env, lp, [&](SvoProblem& p) { return deleteSet(p, false, delstat); });
}

int SVOLcopyquad(SVOENV env, SVOPROB lp, const SVOSIZE* qmatbeg, const int* qmatcnt, const int* qmatind,
                 const double* qmatval) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    int n = p.ncols();
    if (n > 0 && (!qmatbeg || !qmatcnt)) return SVOERR_NULL_POINTER;
    long long nz = 0;
    for (int j = 0; j < n; ++j) {
      if (qmatcnt[j] < 0 || qmatbeg[j] < 0) return SVOERR_BAD_ARGUMENT;
      nz = std::max(nz, qmatbeg[j] + qmatcnt[j]);
    }
    int rc = checkBlock(n, nz, qmatbeg, qmatcnt, qmatind, qmatval, n, SVOERR_COL_INDEX_RANGE);
    if (!rc) rc = checkCoefficients(nz, qmatval);
    if (rc) return rc;
    std::vector<std::vector<Entry>> q(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
      for (long long t = qmatbeg[j]; t < qmatbeg[j] + qmatcnt[j]; ++t)
        if (qmatval[t] != 0.0) q[static_cast<size_t>(j)].push_back(Entry{qmatind[t], qmatval[t]});
      auto& column = q[static_cast<size_t>(j)];
      std::stable_sort(column.begin(), column.end(), [](const Entry& a, const Entry& b) { return a.ind < b.ind; });
      for (size_t k = 1; k < column.size(); ++k)
        if (column[k - 1].ind == column[k].ind) return SVOERR_BAD_ARGUMENT;
    }
    // Q must be symmetric.
    for (int j = 0; j < n; ++j) {
      for (const Entry& e : q[static_cast<size_t>(j)]) {
        const auto& other = q[static_cast<size_t>(e.ind)];
        auto it = std::lower_bound(other.begin(), other.end(), j, [](const Entry& a, int r) { return a.ind < r; });
        if (it == other.end() || it->ind != j || std::fabs(it->val - e.val) > 1e-10 * std::max(1.0, std::fabs(e.val)))
          return SVOERR_Q_NOT_SYMMETRIC;
      }
    }
    bool any = false;
    for (const auto& column : q) any = any || !column.empty();
    if (any)
      p.q.swap(q);
    else
      p.q.clear();
    if (any) makeQuadratic(p);
    p.changed();
    return 0;
  });
}

int SVOchgqpcoef(SVOENV env, SVOPROB lp, int i, int j, double newvalue) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (i < 0 || i >= p.ncols() || j < 0 || j >= p.ncols()) return SVOERR_COL_INDEX_RANGE;
    if (!sorvo::isFinite(newvalue)) return SVOERR_NAN;
    setQ(p, i, j, newvalue);
    if (i != j) setQ(p, j, i, newvalue);
    if (newvalue != 0.0) makeQuadratic(p);
    if (!p.hasQuad()) p.q.clear();
    p.changed();
    return 0;
  });
}

int SVOLaddsos(SVOENV env, SVOPROB lp, int numsos, SVOSIZE numsosnz, const char* sostype, const SVOSIZE* sosbeg,
               const int* sosind, const double* soswt, const char* const* sosname) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (numsos < 0 || numsosnz < 0) return SVOERR_BAD_ARGUMENT;
    if (numsos == 0) return 0;
    if (!sostype || !sosbeg) return SVOERR_NULL_POINTER;
    if (numsosnz > 0 && (!sosind || !soswt)) return SVOERR_NULL_POINTER;
    for (int k = 0; k < numsos; ++k)
      if (sostype[k] != '1' && sostype[k] != '2') return SVOERR_BAD_SOS_TYPE;
    int rc = checkBlock(numsos, numsosnz, sosbeg, nullptr, sosind, soswt, p.ncols(), SVOERR_COL_INDEX_RANGE);
    if (!rc) rc = checkValues(p, numsosnz, soswt);
    if (rc) return rc;
    for (int k = 0; k < numsos; ++k) {
      sorvo::SosSet s;
      s.type = sostype[k];
      long long e = k + 1 < numsos ? sosbeg[k + 1] : numsosnz;
      for (long long t = sosbeg[k]; t < e; ++t) {
        s.ind.push_back(sosind[t]);
        s.wt.push_back(soswt[t]);
      }
      if (sosname && sosname[k]) s.name = sosname[k];
      p.sos.push_back(std::move(s));
    }
    makeMixedInteger(p);
    p.changed();
    return 0;
  });
}

int SVOLdelsos(SVOENV env, SVOPROB lp, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    int n = static_cast<int>(p.sos.size());
    if (sorvo::badRange(begin, end, n)) return SVOERR_INDEX_RANGE;
    if (begin > end) return 0;
    p.sos.erase(p.sos.begin() + begin, p.sos.begin() + end + 1);
    p.changed();
    return 0;
  });
}

int SVOEchgsosname(SVOENV env, SVOPROB lp, int cnt, const int* indices, const char* const* newname) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    int rc = startListChange(cnt, indices && newname, indices, static_cast<int>(p.sos.size()), SVOERR_INDEX_RANGE);
    if (rc != kGoOn) return rc;
    for (int k = 0; k < cnt; ++k) p.sos[static_cast<size_t>(indices[k])].name = newname[k] ? newname[k] : "";
    return 0;
  });
}

int SVOLcopyorder(SVOENV env, SVOPROB lp, int cnt, const int* indices, const int* priority, const int* direction) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (cnt < 0) return SVOERR_BAD_ARGUMENT;
    if (cnt > 0 && !indices) return SVOERR_NULL_POINTER;
    int rc = checkIndices(cnt, indices, p.ncols(), SVOERR_COL_INDEX_RANGE);
    if (rc) return rc;
    if (direction)
      for (int k = 0; k < cnt; ++k)
        if (direction[k] < -1 || direction[k] > 1) return SVOERR_BAD_ARGUMENT;
    if (priority)
      for (int k = 0; k < cnt; ++k)
        if (priority[k] < 0) return SVOERR_BAD_ARGUMENT;
    p.priority.assign(static_cast<size_t>(p.ncols()), 0);
    p.direction.assign(static_cast<size_t>(p.ncols()), 0);
    for (int k = 0; k < cnt; ++k) {
      p.priority[static_cast<size_t>(indices[k])] = priority ? priority[k] : 0;
      p.direction[static_cast<size_t>(indices[k])] = direction ? direction[k] : 0;
    }
    return 0;
  });
}

int SVOLcopyprotected(SVOENV env, SVOPROB lp, int cnt, const int* indices) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (cnt < 0) return SVOERR_BAD_ARGUMENT;
    if (cnt > 0 && !indices) return SVOERR_NULL_POINTER;
    int rc = checkIndices(cnt, indices, p.ncols(), SVOERR_COL_INDEX_RANGE);
    if (rc) return rc;
    p.protectedCols.assign(indices, indices + cnt);
    return 0;
  });
}

}  // extern "C"
