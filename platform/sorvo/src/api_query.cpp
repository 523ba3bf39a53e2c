// Entry points that read a problem back.
#include "problem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using sorvo::countOn;
using sorvo::Entry;
using sorvo::onProblem;

namespace {

// Copies entries [begin, end] of a problem vector into the caller's array. The upper limit is the
// size of the vector itself, so a vector shorter than the row or column count narrows the accepted
// range. The code argument lets column and row getters report their own range error through the
// same copy.
template <class T, class V>
int copyRange(const V& from, T* to, int begin, int end, int code) {
  return sorvo::copyEntries(from, to, begin, end, static_cast<int>(from.size()), code);
}

// Name of an unnamed entry: the prefix and the 1-based index.
std::string defaultName(char prefix, int k) {
  // Builds the 1-based default, so prefix 'x' and k = 0 give "x1", and k = 11 gives "x12".
  std::string s(1, prefix);
  s += std::to_string(k + 1);
  return s;
}

// Single rule for the name of a column or row: the stored text if there is one, otherwise the
// default. SVOLgetcolindex and SVOLgetrowindex use it as well as getNames, so a name handed out by
// a name getter can be looked up again.
std::string nameOf(const std::vector<std::string>& names, int k, char prefix) {
  // The name vector may be shorter than the number of entries, or empty when nothing was named, so
  // the size is tested before the element is read.
  if (static_cast<size_t>(k) < names.size() && !names[static_cast<size_t>(k)].empty())
    return names[static_cast<size_t>(k)];
  return defaultName(prefix, k);
}

// Fills name pointers into namestore for entries [begin, end].
int getNames(int count, const std::vector<std::string>* names, const std::vector<sorvo::SosSet>* sets, char prefix,
             char** name, char* namestore, int storespace, int* surplus_p, int begin, int end) {
  // The surplus is the channel for the size answer, so without it no request can be served, not
  // even a pure size query.
  if (!surplus_p) return SVOERR_NULL_POINTER;
  if (sorvo::badRange(begin, end, count)) return SVOERR_INDEX_RANGE;
  if (storespace < 0) return SVOERR_BAD_ARGUMENT;
  // Names are gathered and measured before anything is written. A store that is too small
  // therefore leaves name and namestore untouched. The sum is kept in long long because many long
  // names could exceed an int.
  long long needed = 0;
  std::vector<std::string> texts;
  for (int k = begin; k <= end; ++k) {
    // The caller passes either names or sets and leaves the other null; sets is dereferenced
    // whenever names is null. Special ordered sets keep the name inside each set, which is why
    // they need the second branch.
    std::string s = names ? nameOf(*names, k, prefix)
                          : ((*sets)[static_cast<size_t>(k)].name.empty() ? defaultName(prefix, k)
                                                                          : (*sets)[static_cast<size_t>(k)].name);
    // The extra 1 is the terminating zero of each string.
    needed += static_cast<long long>(s.size()) + 1;
    texts.push_back(std::move(s));
  }
  // The shortfall is reported as a negative surplus. With the names "x1" and "x2" needed is 6, so
  // a storespace of 4 gives -2, and the caller can retry with storespace minus surplus, 4 + 2 = 6.
  if (needed > storespace) {
    // The shortfall is clamped, since it must fit the int behind surplus_p; beyond that limit the
    // reported value is only a lower bound on the space missing.
    long long missing = needed - storespace;
    *surplus_p = missing > 2147483647LL ? -2147483647 : -static_cast<int>(missing);
    return SVOERR_NEGATIVE_SURPLUS;
  }
  // Tested after the space check on purpose: a size query with storespace 0 and null arrays gets
  // its negative surplus rather than a null pointer error. A range with begin > end writes
  // nothing, so it needs no arrays either.
  if (begin <= end && (!name || !namestore)) return SVOERR_NULL_POINTER;
  char* at = namestore;
  for (size_t k = 0; k < texts.size(); ++k) {
    // Each pointer refers into the caller's namestore, so the names stay valid as long as that
    // buffer does and do not depend on the problem.
    name[k] = at;
    std::memcpy(at, texts[k].c_str(), texts[k].size() + 1);
    at += texts[k].size() + 1;
  }
  *surplus_p = static_cast<int>(storespace - needed);
  return 0;
}

// Single-string counterpart of getNames, used for the problem and objective names. The size test
// comes before the buffer test, so a null buf with bufspace 0 is a valid size query: for "obj" it
// needs 4 bytes and reports a surplus of -4.
int getText(const std::string& text, char* buf, int bufspace, int* surplus_p) {
  if (!surplus_p) return SVOERR_NULL_POINTER;
  int needed = static_cast<int>(text.size()) + 1;
  if (bufspace < needed) {
    *surplus_p = bufspace - needed;
    return SVOERR_NEGATIVE_SURPLUS;
  }
  if (!buf) return SVOERR_NULL_POINTER;
  std::memcpy(buf, text.c_str(), text.size() + 1);
  *surplus_p = bufspace - needed;
  return 0;
}

// Copies vectors [begin, end] of a per-vector entry store into begin/index/value arrays.
template <class Get>
int getVectors(int count, Get&& get, SVOSIZE* nzcnt_p, SVOSIZE* beg, int* ind, double* val, SVOSIZE space,
               SVOSIZE* surplus_p, int begin, int end, int code) {
  // The count and the surplus are written on both the success and the too-small path, so both
  // pointers are mandatory even for a size query.
  if (!nzcnt_p || !surplus_p) return SVOERR_NULL_POINTER;
  if (sorvo::badRange(begin, end, count)) return code;
  if (space < 0) return SVOERR_BAD_ARGUMENT;
  // First pass only adds up lengths, so that a request that does not fit leaves beg, ind and val
  // unwritten.
  long long needed = 0;
  for (int k = begin; k <= end; ++k) needed += static_cast<long long>(get(k).size());
  // For 5 entries and a space of 3 the count becomes 0 and the surplus -2. This precedes the array
  // checks so that callers can ask for the size with null arrays.
  if (needed > space) {
    *nzcnt_p = 0;
    *surplus_p = space - needed;
    return SVOERR_NEGATIVE_SURPLUS;
  }
  if (begin <= end && !beg) return SVOERR_NULL_POINTER;
  // Vectors without entries never touch ind and val, so these may be null when the whole range is
  // empty; beg is still required because it gets one value per vector.
  if (needed > 0 && (!ind || !val)) return SVOERR_NULL_POINTER;
  long long at = 0;
  for (int k = begin; k <= end; ++k) {
    // Only starts are stored. Vectors of lengths 2, 0 and 3 give beg = 0, 2, 2 and a count of 5;
    // the end of the last vector has to be taken from the count, as beg has no closing element.
    beg[k - begin] = at;
    // get may return a reference or a temporary vector; the range-for binds either one and keeps a
    // temporary alive until the inner loop ends.
    for (const Entry& e : get(k)) {
      ind[at] = e.ind;
      val[at] = e.val;
      ++at;
    }
  }
  *nzcnt_p = needed;
  *surplus_p = space - needed;
  return 0;
}

}  // namespace

extern "C" {

int SVOLgetnumcols(SVOENV env, SVOPROB lp) {
  return countOn(env, lp, 0, [](SvoProblem& p) { return p.ncols(); });
}

int SVOLgetnumrows(SVOENV env, SVOPROB lp) {
  return countOn(env, lp, 0, [](SvoProblem& p) { return p.nrows(); });
}

int SVOgetnumcols(SVOENV env, SVOPROB lp) { return SVOLgetnumcols(env, lp); }
int SVOgetnumrows(SVOENV env, SVOPROB lp) { return SVOLgetnumrows(env, lp); }

SVOSIZE SVOLgetnumnz(SVOENV env, SVOPROB lp) {
  return countOn(env, lp, SVOSIZE{0}, [](SvoProblem& p) { return p.nonzeros(); });
}

namespace {
// Counts the columns whose type letter occurs in types. It scans ctype on every call, so the
// result follows type changes without a counter to maintain.
int countTypes(SVOENV env, SVOPROB lp, const char* types) {
  return countOn(env, lp, 0, [&](SvoProblem& p) {
    int n = 0;
    for (char t : p.ctype)
      if (std::strchr(types, t)) ++n;
    return n;
  });
}
}  // namespace

int SVOLgetnumint(SVOENV env, SVOPROB lp) { return countTypes(env, lp, "I"); }
int SVOLgetnumbin(SVOENV env, SVOPROB lp) { return countTypes(env, lp, "B"); }
int SVOLgetnumsemicont(SVOENV env, SVOPROB lp) { return countTypes(env, lp, "S"); }
int SVOLgetnumsemiint(SVOENV env, SVOPROB lp) { return countTypes(env, lp, "N"); }

int SVOLgetnumsos(SVOENV env, SVOPROB lp) {
  return countOn(env, lp, 0, [](SvoProblem& p) { return static_cast<int>(p.sos.size()); });
}

// Goes through countOn although the answer is constant, so the handles are treated as in the other
// counters.
int SVOLgetnumqconstrs(SVOENV env, SVOPROB lp) {
  return countOn(env, lp, 0, [](SvoProblem&) { return 0; });
}

int SVOLgetnumindconstrs(SVOENV env, SVOPROB lp) {
  return countOn(env, lp, 0, [](SvoProblem& p) { return static_cast<int>(p.general[sorvo::IndicatorKind].size()); });
}

// Counts columns that hold at least one quadratic entry, not the entries themselves: a column with
// three entries adds 1. An empty q gives 0.
int SVOLgetnumquad(SVOENV env, SVOPROB lp) {
  return countOn(env, lp, 0, [](SvoProblem& p) {
    int n = 0;
    for (const auto& column : p.q)
      if (!column.empty()) ++n;
    return n;
  });
}

int SVOLgetnumusercuts(SVOENV env, SVOPROB lp) {
  return countOn(env, lp, 0, [](SvoProblem& p) { return static_cast<int>(p.userCuts.size()); });
}

int SVOLgetnumlazyconstraints(SVOENV env, SVOPROB lp) {
  return countOn(env, lp, 0, [](SvoProblem& p) { return static_cast<int>(p.lazy.size()); });
}

int SVOLgetprobtype(SVOENV env, SVOPROB lp) {
  return countOn(env, lp, -1, [](SvoProblem& p) { return p.probtype; });
}

int SVOLgetobjsen(SVOENV env, SVOPROB lp) {
  return countOn(env, lp, 0, [](SvoProblem& p) { return p.objsen; });
}

int SVOLgetobjoffset(SVOENV env, SVOPROB lp, double* offset_p) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!offset_p) return SVOERR_NULL_POINTER;
    *offset_p = p.objoffset;
    return 0;
  });
}

int SVOLgetobj(SVOENV env, SVOPROB lp, double* obj, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) { return copyRange(p.obj, obj, begin, end, SVOERR_COL_INDEX_RANGE); });
}

int SVOLgetlb(SVOENV env, SVOPROB lp, double* lb, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) { return copyRange(p.lb, lb, begin, end, SVOERR_COL_INDEX_RANGE); });
}

int SVOLgetub(SVOENV env, SVOPROB lp, double* ub, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) { return copyRange(p.ub, ub, begin, end, SVOERR_COL_INDEX_RANGE); });
}

int SVOLgetctype(SVOENV env, SVOPROB lp, char* xctype, int begin, int end) {
  return onProblem(env, lp,
                   [&](SvoProblem& p) { return copyRange(p.ctype, xctype, begin, end, SVOERR_COL_INDEX_RANGE); });
}

int SVOLgetrhs(SVOENV env, SVOPROB lp, double* rhs, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) { return copyRange(p.rhs, rhs, begin, end, SVOERR_ROW_INDEX_RANGE); });
}

int SVOLgetsense(SVOENV env, SVOPROB lp, char* sense, int begin, int end) {
  return onProblem(env, lp,
                   [&](SvoProblem& p) { return copyRange(p.sense, sense, begin, end, SVOERR_ROW_INDEX_RANGE); });
}

int SVOLgetrngval(SVOENV env, SVOPROB lp, double* rngval, int begin, int end) {
  return onProblem(env, lp,
                   [&](SvoProblem& p) { return copyRange(p.rng, rngval, begin, end, SVOERR_ROW_INDEX_RANGE); });
}

// Besides matrix coefficients this reads the vectors around the matrix through special indices:
// row -1 is the objective, column -1 the right-hand side and column -2 the range value.
int SVOLgetcoef(SVOENV env, SVOPROB lp, int i, int j, double* coef_p) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!coef_p) return SVOERR_NULL_POINTER;
    // The objective row has only real columns, so i = -1 combined with j = -1 or -2 is a column
    // range error.
    if (i == -1) {
      if (j < 0 || j >= p.ncols()) return SVOERR_COL_INDEX_RANGE;
      *coef_p = p.obj[static_cast<size_t>(j)];
      return 0;
    }
    if (i < 0 || i >= p.nrows()) return SVOERR_ROW_INDEX_RANGE;
    if (j == -1) {
      *coef_p = p.rhs[static_cast<size_t>(i)];
    } else if (j == -2) {
      *coef_p = p.rng[static_cast<size_t>(i)];
    } else {
      // Reached with j below -2 or j >= 0, since -1 and -2 were handled above.
      if (j < 0 || j >= p.ncols()) return SVOERR_COL_INDEX_RANGE;
      *coef_p = p.coef(i, j);
    }
    return 0;
  });
}

int SVOLgetrows(SVOENV env, SVOPROB lp, SVOSIZE* nzcnt_p, SVOSIZE* rmatbeg, int* rmatind, double* rmatval,
                SVOSIZE rmatspace, SVOSIZE* surplus_p, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    // getVectors repeats this test, but it has to pass here first: end - begin + 1 sizes the
    // vector below, and a bad range would turn into a huge or wrong size.
    if (sorvo::badRange(begin, end, p.nrows())) return SVOERR_ROW_INDEX_RANGE;
    // Row-wise copy of the rows asked for.
    std::vector<std::vector<Entry>> rows(static_cast<size_t>(end - begin + 1));
    // The matrix is stored by column, so every column is scanned even for a single row. Going
    // through j in ascending order leaves each row's entries sorted by column index.
    for (int j = 0; j < p.ncols(); ++j)
      for (const Entry& e : p.cols[static_cast<size_t>(j)])
        if (e.ind >= begin && e.ind <= end) rows[static_cast<size_t>(e.ind - begin)].push_back(Entry{j, e.val});
    // The gathered rows are numbered from 0 while getVectors counts from begin, hence the i -
    // begin. With begin = 4, row 6 is found in rows[2].
    return getVectors(
        p.nrows(), [&](int i) -> const std::vector<Entry>& { return rows[static_cast<size_t>(i - begin)]; }, nzcnt_p,
        rmatbeg, rmatind, rmatval, rmatspace, surplus_p, begin, end, SVOERR_ROW_INDEX_RANGE);
  });
}

int SVOLgetcols(SVOENV env, SVOPROB lp, SVOSIZE* nzcnt_p, SVOSIZE* cmatbeg, int* cmatind, double* cmatval,
                SVOSIZE cmatspace, SVOSIZE* surplus_p, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    // No regrouping is needed here because columns are the native storage. The lambda has no
    // reference return type, so each call yields a copy of the column.
    return getVectors(
        p.ncols(), [&](int j) { return p.cols[static_cast<size_t>(j)]; }, nzcnt_p, cmatbeg, cmatind, cmatval, cmatspace,
        surplus_p, begin, end, SVOERR_COL_INDEX_RANGE);
  });
}

int SVOLgetquad(SVOENV env, SVOPROB lp, SVOSIZE* nzcnt_p, SVOSIZE* qmatbeg, int* qmatind, double* qmatval,
                SVOSIZE qmatspace, SVOSIZE* surplus_p, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    static const std::vector<Entry> none;
    return getVectors(
        p.ncols(), [&](int j) -> const std::vector<Entry>& { return p.q.empty() ? none : p.q[static_cast<size_t>(j)]; },
        nzcnt_p, qmatbeg, qmatind, qmatval, qmatspace, surplus_p, begin, end, SVOERR_COL_INDEX_RANGE);
  });
}

int SVOLgetsos(SVOENV env, SVOPROB lp, SVOSIZE* numsosnz_p, char* sostype, SVOSIZE* sosbeg, int* sosind, double* soswt,
               SVOSIZE sosspace, SVOSIZE* surplus_p, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    int n = static_cast<int>(p.sos.size());
    // p.sos is indexed directly in the loop below, so the range must hold before getVectors gets
    // to test it.
    if (sorvo::badRange(begin, end, n)) return SVOERR_INDEX_RANGE;
    std::vector<std::vector<Entry>> sets;
    for (int k = begin; k <= end; ++k) {
      const sorvo::SosSet& s = p.sos[static_cast<size_t>(k)];
      std::vector<Entry> members;
      // Turns the parallel ind and wt arrays of a set into entries, so the weights travel in the
      // value slot and getVectors can serve sets unchanged.
      for (size_t t = 0; t < s.ind.size(); ++t) members.push_back(Entry{s.ind[t], s.wt[t]});
      sets.push_back(std::move(members));
    }
    int rc = getVectors(
        n, [&](int k) -> const std::vector<Entry>& { return sets[static_cast<size_t>(k - begin)]; }, numsosnz_p, sosbeg,
        sosind, soswt, sosspace, surplus_p, begin, end, SVOERR_INDEX_RANGE);
    // The types are optional and are written only after the copy succeeded, so a size query leaves
    // sostype alone.
    if (rc == 0 && sostype)
      for (int k = begin; k <= end; ++k) sostype[k - begin] = p.sos[static_cast<size_t>(k)].type;
    return rc;
  });
}

int SVOLgetorder(SVOENV env, SVOPROB lp, int* cnt_p, int* indices, int* priority, int* direction, int ordspace,
                 int* surplus_p) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!cnt_p || !surplus_p) return SVOERR_NULL_POINTER;
    std::vector<int> listed;
    // A column is listed if its priority or its direction is non-zero. Priorities {0, 5, 0} with
    // directions {0, 0, 1} list columns 1 and 2; column 0 has only default values and is left out.
    for (size_t j = 0; j < p.priority.size(); ++j)
      if (p.priority[j] != 0 || p.direction[j] != 0) listed.push_back(static_cast<int>(j));
    int needed = static_cast<int>(listed.size());
    if (needed > ordspace) {
      *cnt_p = 0;
      *surplus_p = ordspace - needed;
      return SVOERR_NEGATIVE_SURPLUS;
    }
    for (int k = 0; k < needed; ++k) {
      size_t j = static_cast<size_t>(listed[static_cast<size_t>(k)]);
      // Each output array may be null on its own, so a caller can fetch just the indices or just
      // the priorities.
      if (indices) indices[k] = listed[static_cast<size_t>(k)];
      if (priority) priority[k] = p.priority[j];
      if (direction) direction[k] = p.direction[j];
    }
    *cnt_p = needed;
    *surplus_p = ordspace - needed;
    return 0;
  });
}

int SVOLgetqconstr(SVOENV env, SVOPROB lp, int*, int*, double*, char*, int*, double*, int, int*, int*, int*, double*,
                   int, int*, int) {
  // No quadratic constraint can exist in this version: every index is out of range.
  return onProblem(env, lp, [&](SvoProblem&) { return SVOERR_INDEX_RANGE; });
}

int SVOLgetcolname(SVOENV env, SVOPROB lp, char** name, char* namestore, int storespace, int* surplus_p, int begin,
                   int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    return getNames(p.ncols(), &p.colname, nullptr, 'x', name, namestore, storespace, surplus_p, begin, end);
  });
}

int SVOLgetrowname(SVOENV env, SVOPROB lp, char** name, char* namestore, int storespace, int* surplus_p, int begin,
                   int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    return getNames(p.nrows(), &p.rowname, nullptr, 'c', name, namestore, storespace, surplus_p, begin, end);
  });
}

int SVOLgetsosname(SVOENV env, SVOPROB lp, char** name, char* namestore, int storespace, int* surplus_p, int begin,
                   int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    return getNames(static_cast<int>(p.sos.size()), nullptr, &p.sos, 's', name, namestore, storespace, surplus_p, begin,
                    end);
  });
}

int SVOLgetmipstartname(SVOENV env, SVOPROB lp, char** name, char* store, int storesz, int* surplus_p, int begin,
                        int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    // The names sit inside the start records, so they are collected in a local vector first. That
    // is sound because getNames copies the text into store and keeps no pointer to this vector.
    std::vector<std::string> names;
    for (const sorvo::MipStart& start : p.mipstarts) names.push_back(start.name);
    return getNames(static_cast<int>(names.size()), &names, nullptr, 'm', name, store, storesz, surplus_p, begin, end);
  });
}

int SVOLgetqconstrname(SVOENV env, SVOPROB lp, char*, int, int*, int) {
  return onProblem(env, lp, [&](SvoProblem&) { return SVOERR_INDEX_RANGE; });
}

int SVOLgetprobname(SVOENV env, SVOPROB lp, char* buf, int bufspace, int* surplus_p) {
  return onProblem(env, lp, [&](SvoProblem& p) { return getText(p.name, buf, bufspace, surplus_p); });
}

int SVOLgetobjname(SVOENV env, SVOPROB lp, char* buf, int bufspace, int* surplus_p) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    // An unnamed objective reads back as "obj", and the surplus is computed for that text too.
    return getText(p.objname.empty() ? std::string("obj") : p.objname, buf, bufspace, surplus_p);
  });
}

// Linear search that builds each column's effective name, so the cost grows with the number of
// columns. Default names match as well: "x3" finds index 2 if that column is unnamed. With
// duplicates the lowest index wins, and index_p is left unchanged when nothing matches.
int SVOLgetcolindex(SVOENV env, SVOPROB lp, const char* name, int* index_p) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!name || !index_p) return SVOERR_NULL_POINTER;
    for (int j = 0; j < p.ncols(); ++j)
      if (nameOf(p.colname, j, 'x') == name) {
        *index_p = j;
        return 0;
      }
    return SVOERR_NAME_NOT_FOUND;
  });
}

int SVOLgetrowindex(SVOENV env, SVOPROB lp, const char* name, int* index_p) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!name || !index_p) return SVOERR_NULL_POINTER;
    for (int i = 0; i < p.nrows(); ++i)
      if (nameOf(p.rowname, i, 'c') == name) {
        *index_p = i;
        return 0;
      }
    return SVOERR_NAME_NOT_FOUND;
  });
}

}  // extern "C"
