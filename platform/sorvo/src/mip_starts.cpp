// Starts of a problem: MIP starts (named sets of column values with an effort level), a starting
// basis and a starting point.
#include "problem.h"

#include <cstring>
#include <string>
#include <vector>

using sorvo::countOn;
using sorvo::Entry;
using sorvo::MipStart;
using sorvo::onProblem;

namespace {

// The entries of start k of a begin-array list of mcnt starts over nzcnt entries; a column out of
// range or a value that is not a number (while the data check is on) refuses the whole call.
int readEntries(const SvoProblem& p, int mcnt, SVOSIZE nzcnt, const SVOSIZE* beg, const int* varindices,
                const double* values, std::vector<std::vector<Entry>>& out) {
  if (mcnt < 0 || nzcnt < 0) return SVOERR_BAD_ARGUMENT;
  // The arrays are demanded only when something will be read from them, so a call with no starts
  // and no entries may pass null for all three.
  if (mcnt > 0 && !beg) return SVOERR_NULL_POINTER;
  if (nzcnt > 0 && (!varindices || !values)) return SVOERR_NULL_POINTER;
  for (int k = 0; k < mcnt; ++k) {
    SVOSIZE first = beg[k];
    // A start runs up to the next start's begin, and the last one up to nzcnt. With mcnt 2, nzcnt
    // 5 and beg {0, 3}, start 0 takes entries 0 to 2 and start 1 takes 3 and 4. Equal begins give
    // a start without entries; decreasing ones are refused.
    SVOSIZE last = k + 1 < mcnt ? beg[k + 1] : nzcnt;
    if (first < 0 || first > last || last > nzcnt) return SVOERR_BAD_ARGUMENT;
    std::vector<Entry> entries;
    for (SVOSIZE i = first; i < last; ++i) {
      // A column listed twice within a start is kept twice, in the order given.
      if (varindices[i] < 0 || varindices[i] >= p.ncols()) return SVOERR_COL_INDEX_RANGE;
      if (sorvo::checksData(p) && sorvo::isNan(values[i])) return SVOERR_NAN;
      entries.push_back(Entry{varindices[i], values[i]});
    }
    out.push_back(std::move(entries));
  }
  return 0;
}

}  // namespace

int SVOLgetnummipstarts(SVOENV env, SVOPROB lp) {
  return countOn(env, lp, 0, [](SvoProblem& p) { return static_cast<int>(p.mipstarts.size()); });
}

int SVOLaddmipstarts(SVOENV env, SVOPROB lp, int mcnt, SVOSIZE nzcnt, const SVOSIZE* beg, const int* varindices,
                     const double* values, const int* effortlevel, char** mipstartname) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    std::vector<std::vector<Entry>> lists;
    // All lists are read before the first start is appended, so a refused call leaves the
    // problem's starts as they were.
    if (int rc = readEntries(p, mcnt, nzcnt, beg, varindices, values, lists)) return rc;
    for (int k = 0; k < mcnt; ++k) {
      MipStart start;
      const char* name = mipstartname != nullptr ? mipstartname[k] : nullptr;
      // A null or empty name is replaced by "m" and the position the start is about to take. The
      // list grows within the loop, so two unnamed starts added after two existing ones become m3
      // and m4.
      start.name = name != nullptr && *name != '\0' ? std::string(name) : "m" + std::to_string(p.mipstarts.size() + 1);
      start.effort = effortlevel != nullptr ? effortlevel[k] : 0;
      start.entries = std::move(lists[static_cast<size_t>(k)]);
      p.mipstarts.push_back(std::move(start));
    }
    return 0;
  });
}

int SVOLchgmipstarts(SVOENV env, SVOPROB lp, int mcnt, const int* mipstartindices, SVOSIZE nzcnt, const SVOSIZE* beg,
                     const int* varindices, const double* values, const int* effortlevel) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (mcnt > 0 && !mipstartindices) return SVOERR_NULL_POINTER;
    // Every index is checked before any start changes. An index may occur more than once; the
    // later list then replaces the earlier one.
    for (int k = 0; k < mcnt; ++k)
      if (mipstartindices[k] < 0 || mipstartindices[k] >= static_cast<int>(p.mipstarts.size()))
        return SVOERR_INDEX_RANGE;
    std::vector<std::vector<Entry>> lists;
    if (int rc = readEntries(p, mcnt, nzcnt, beg, varindices, values, lists)) return rc;
    for (int k = 0; k < mcnt; ++k) {
      MipStart& start = p.mipstarts[static_cast<size_t>(mipstartindices[k])];
      // The new entries replace the old ones as a whole, with no merging by column. The name
      // stays, and so does the effort when no effort array is given.
      start.entries = std::move(lists[static_cast<size_t>(k)]);
      if (effortlevel != nullptr) start.effort = effortlevel[k];
    }
    return 0;
  });
}

int SVOLdelmipstarts(SVOENV env, SVOPROB lp, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (sorvo::badRange(begin, end, static_cast<int>(p.mipstarts.size()))) return SVOERR_INDEX_RANGE;
    // An empty range that passed the check deletes nothing; past this point both ends are
    // inclusive, hence the + 1 in the erase.
    if (begin > end) return 0;
    p.mipstarts.erase(p.mipstarts.begin() + begin, p.mipstarts.begin() + end + 1);
    return 0;
  });
}

int SVOLgetmipstarts(SVOENV env, SVOPROB lp, SVOSIZE* nzcnt_p, SVOSIZE* beg, int* varindices, double* values,
                     int* effortlevel, SVOSIZE startspace, SVOSIZE* surplus_p, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!nzcnt_p || !surplus_p) return SVOERR_NULL_POINTER;
    if (sorvo::badRange(begin, end, static_cast<int>(p.mipstarts.size()))) return SVOERR_INDEX_RANGE;
    if (startspace < 0) return SVOERR_BAD_ARGUMENT;
    SVOSIZE needed = 0;
    for (int k = begin; k <= end; ++k)
      needed += static_cast<SVOSIZE>(p.mipstarts[static_cast<size_t>(k)].entries.size());
    if (begin <= end && (!beg || !effortlevel)) return SVOERR_NULL_POINTER;
    // The entry arrays are demanded only when they will be written, so a caller can ask for the
    // size first with startspace 0 and null arrays.
    if (needed > 0 && needed <= startspace && (!varindices || !values)) return SVOERR_NULL_POINTER;
    SVOSIZE at = 0;
    for (int k = begin; k <= end; ++k) {
      const MipStart& start = p.mipstarts[static_cast<size_t>(k)];
      beg[k - begin] = at;
      effortlevel[k - begin] = start.effort;
      // When the entries do not fit, none are copied, but the loop goes on to give the efforts.
      // The begins then all stay 0, because `at` never advances.
      if (needed > startspace) continue;
      for (const Entry& e : start.entries) {
        varindices[at] = e.ind;
        values[at] = e.val;
        ++at;
      }
    }
    *surplus_p = startspace - needed;
    // The surplus is set before this refusal and tells how much is lacking: 7 entries into a
    // startspace of 5 give -2, with a count of 0.
    if (needed > startspace) {
      *nzcnt_p = 0;
      return SVOERR_NEGATIVE_SURPLUS;
    }
    *nzcnt_p = needed;
    return 0;
  });
}

int SVOLgetmipstartindex(SVOENV env, SVOPROB lp, const char* lname_str, int* index_p) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!lname_str || !index_p) return SVOERR_NULL_POINTER;
    // Names are compared exactly, case included, and the lowest index wins when several starts
    // share one. *index_p is left alone when none matches.
    for (size_t k = 0; k < p.mipstarts.size(); ++k)
      if (p.mipstarts[k].name == lname_str) {
        *index_p = static_cast<int>(k);
        return 0;
      }
    return SVOERR_NAME_NOT_FOUND;
  });
}

// ---- basis and starting point -------------------------------------------------------------------

namespace {

// Replaces a stored vector by a copy of n values, or empties it for a null pointer, so that an
// empty vector stands for "not given".
template <class T>
void keep(std::vector<T>& into, const T* from, int n) {
  if (from == nullptr) {
    into.clear();
    return;
  }
  into.assign(from, from + n);
}

}  // namespace

int SVOEcangetbase(SVOENV env, SVOPROB lp) {
  return countOn(env, lp, 0, [](SvoProblem& p) { return p.sol.hasbase && !p.sol.mip ? 1 : 0; });
}

int SVOLcopybase(SVOENV env, SVOPROB lp, const int* cstat, const int* rstat) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if ((p.ncols() > 0 && !cstat) || (p.nrows() > 0 && !rstat)) return SVOERR_NULL_POINTER;
    // Both status arrays are checked in full before either is stored, so a refusal keeps the
    // previous starting basis.
    for (int j = 0; j < p.ncols(); ++j)
      if (cstat[j] < 0 || cstat[j] > 3) return SVOERR_BAD_ARGUMENT;
    for (int i = 0; i < p.nrows(); ++i)
      if (rstat[i] < 0 || rstat[i] > 2) return SVOERR_BAD_ARGUMENT;
    keep(p.startCstat, cstat, p.ncols());
    keep(p.startRstat, rstat, p.nrows());
    return 0;
  });
}

int SVOLcopystart(SVOENV env, SVOPROB lp, const int* cstat, const int* rstat, const double* cprim, const double* rprim,
                  const double* cdual, const double* rdual) {
  // A basis goes through SVOLcopybase, which wants both arrays unless the problem has no columns
  // or no rows, and its refusal ends the call before the point is touched. With both arrays null,
  // the stored basis stays.
  if (cstat != nullptr || rstat != nullptr) {
    if (int rc = SVOLcopybase(env, lp, cstat, rstat)) return rc;
  }
  return onProblem(env, lp, [&](SvoProblem& p) {
    // Unlike the basis, each of these four vectors is replaced on every call: a null one clears
    // what an earlier call stored.
    keep(p.startX, cprim, p.ncols());
    keep(p.startSlack, rprim, p.nrows());
    keep(p.startDj, cdual, p.ncols());
    keep(p.startPi, rdual, p.nrows());
    return 0;
  });
}
