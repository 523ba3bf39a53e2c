// Callback registration, the queries and actions of a callback call, and the pools of lazy
// constraints and user cuts.
#include "callbacks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using sorvo::onEnv;
using sorvo::onProblem;

namespace sorvo {

namespace {
// Connects the solver to the user's callback functions. A run object builds a record of the
// present state, makes it the thread's current call and passes its address to the user's function
// as cbdata. Queries and actions made from inside that function come back through onCall, which
// accepts the address only while the call is running, and then read the record or add cuts and
// children to it. A non-zero return from the user's function sets the run's aborted flag. Lazy
// constraints and user cuts can also be stored in pools on the problem, which cutsAt checks before
// it asks a callback.
thread_local CallbackCall* current = nullptr;
}

// Remembers the call it replaces, so that a callback which itself starts a solve on the same
// thread gets its own call back when the inner one ends. The objects must be destroyed in reverse
// order of creation, as locals are.
CurrentCall::CurrentCall(CallbackCall* call) : previous_(current) { current = call; }
CurrentCall::~CurrentCall() { current = previous_; }
// Compares addresses only and never reads through cbdata, so a pointer kept from a finished call
// is refused unless a new call happens to occupy the same address. Just the innermost call of the
// calling thread matches.
CallbackCall* CurrentCall::check(void* cbdata) { return cbdata != nullptr && cbdata == current ? current : nullptr; }

// Sums the row at `x`, which must have a value for each column index in the row. An empty row has
// activity 0, so it is violated by every point or by none, depending on its side.
bool CutRow::violatedBy(const double* x, double tol) const {
  double a = 0, size = 0;
  for (size_t k = 0; k < ind.size(); ++k) {
    const double term = val[k] * x[static_cast<size_t>(ind[k])];
    a += term;
    size += std::fabs(term);
  }
  // With terms far larger than the side, the activity is known only to the rounding of their sum:
  // 2 y - 3 z = -33.4473102 at y near -1e10 misses by 1.2e-6 at the nearest doubles, and a side
  // that no point can keep closer is not violated.
  tol += static_cast<double>(ind.size()) * std::numeric_limits<double>::epsilon() * size;
  // A row must miss its side by more than the tolerance: 'L' with side 4 and tolerance 1e-6
  // accepts 4.0000005 and rejects 4.00001. Any sense but 'L' and 'G' is treated as an equality and
  // tested both ways.
  switch (sense) {
    case 'L':
      return a > rhs + tol;
    case 'G':
      return a < rhs - tol;
    default:
      return std::fabs(a - rhs) > tol;
  }
}

// Returns copies in pool order, so cutsAt can let a callback append to the list without changing
// the pool.
std::vector<CutRow> violatedRows(const std::vector<CutRow>& rows, const double* x, double tol) {
  std::vector<CutRow> out;
  for (const CutRow& r : rows)
    if (r.violatedBy(x, tol)) out.push_back(r);
  return out;
}

// Builds the record for a call at `x`, or at no point when `x` is null. The point is not copied,
// so it must outlive the call. Lists such as cuts are left for the caller to fill in.
CallbackCall CallbackRun::call(const double* x) const {
  CallbackCall c;
  c.problem = p;
  c.search = search;
  c.dir = dir;
  c.x = x;
  if (x != nullptr) c.objval = p->objectiveAt(x, false);
  if (nodeLp != nullptr) {
    // Tells the node problem that a new call begins before the record can hand it out through
    // SVOLgetcallbacknodelp.
    nodeLp->newCall();
    c.nodeLp = nodeLp;
  }
  return c;
}

void CallbackRun::afterNode() { afterCuts(SVO_CALLBACK_MIP); }

// Runs the info callback, then the MIP callback, on one record, so both receive the same cbdata.
// The record has no point, which is why queries for node values are refused during these calls.
void CallbackRun::afterCuts(int wherefrom) {
  const CallbackTable& t = table();
  // Leaves before the record is built, so nodeLp is not told of a call that nobody will receive.
  if (t.info == nullptr && t.mip == nullptr) return;
  CallbackCall c = call(nullptr);
  CurrentCall current(&c);
  if (t.info != nullptr && t.info(env, &c, wherefrom, t.infoHandle) != 0) aborted = true;
  // Skipped once the info callback has asked to stop.
  if (!aborted && t.mip != nullptr && t.mip(env, &c, wherefrom, t.mipHandle) != 0) aborted = true;
}

// Reports progress of an LP solve. After a non-zero return the aborted flag keeps further reports
// from reaching the user.
void LpCallbackRun::call(int wherefrom, const LpProgress& progress) {
  const CallbackTable& t = env->callbacks;
  if (t.lp == nullptr || aborted) return;
  CallbackCall c;
  c.problem = p;
  c.dir = dir;
  // A set lp pointer is what makes SVOLgetcallbackinfo answer from the LP figures instead of the
  // search. It points to the caller's progress, valid only during this call.
  c.lp = &progress;
  c.objval = progress.objective;
  CurrentCall current(&c);
  if (t.lp(env, &c, wherefrom, t.lpHandle) != 0) aborted = true;
}

// Collects the rows to add at `x`: first the violated ones of the chosen pool, then those the
// callback supplies. The pool is checked at any point, but the lazy callback is asked only at
// integral ones, while the user cut callback is asked at either kind.
std::vector<CutRow> CallbackRun::cutsAt(const double* x, bool lazy, bool integral) {
  std::vector<CutRow> rows = violatedRows(lazy ? p->lazy : p->userCuts, x, tolerance);
  SVOCONTROLCALLBACKFUNC* f = lazy ? table().lazy : table().userCut;
  if (f == nullptr || (lazy && !integral) || aborted) return rows;
  CallbackCall c = call(x);
  // SVOLcutcallbackadd appends to this list, so the callback's rows follow the pool's and are
  // returned with them. They are not tested against `x` again.
  c.cuts = &rows;
  CurrentCall current(&c);
  int action = 0;
  // Marks where the callback's rows begin. If the pool gave 2 rows and the callback adds 1, stored
  // is 2 and only the third row goes to lazyAdded; the pool's rows are already kept by the
  // problem.
  const size_t stored = rows.size();
  if (f(env, &c, lazy ? SVO_CALLBACK_MIP_CUT_FEAS : SVO_CALLBACK_MIP_CUT_LOOP,
        lazy ? table().lazyHandle : table().userCutHandle, &action) != 0)
    aborted = true;
  if (lazy) lazyAdded.insert(lazyAdded.end(), rows.begin() + static_cast<std::ptrdiff_t>(stored), rows.end());
  // Remembers a copy of a point at which neither the pool nor the lazy callback gave a row, for
  // lazyPassedAt to recognise. Reached only if the callback was asked; the early return above
  // records nothing.
  if (lazy && rows.empty()) lazyPassed.emplace_back(x, x + p->ncols());
  return rows;
}

// Looks for `x` among the points recorded by cutsAt. Each coordinate may differ by up to 1e-9, so
// a recomputed copy of a point still matches. `x` needs as many values as the recorded points,
// since the comparison runs over their length.
bool CallbackRun::lazyPassedAt(const std::vector<double>& x) const {
  return std::any_of(lazyPassed.begin(), lazyPassed.end(), [&](const std::vector<double>& y) {
    return std::equal(y.begin(), y.end(), x.begin(), [](double a, double b) { return std::fabs(a - b) <= 1e-9; });
  });
}

// Checks the columns of type 'I', 'B' and 'N' and ignores the others. With a tolerance of 1e-5 the
// value 2.999995 counts as integral, being 5e-6 from 3, and 2.9 does not. A problem without such
// columns is integral at every point.
bool CallbackRun::integralAt(const double* x) const {
  for (int j = 0; j < p->ncols(); ++j) {
    char t = p->ctype[static_cast<size_t>(j)];
    if ((t == 'I' || t == 'B' || t == 'N') && std::fabs(x[j] - std::round(x[j])) > integerTolerance) return false;
  }
  return true;
}

}  // namespace sorvo

namespace {

template <class F>
int registration(SVOENV env, F* callback, void* handle, F* sorvo::CallbackTable::*func,
                 void* sorvo::CallbackTable::*slot) {
  // The member pointers choose which pair of the table is set. As `F` is deduced from the callback
  // and from the table's field alike, pairing a callback with a field of another signature does
  // not compile. A null callback removes the registration and drops its handle.
  return onEnv(env, [&](SvoEnvironment& e) {
    e.callbacks.*func = callback;
    e.callbacks.*slot = callback ? handle : nullptr;
    return 0;
  });
}

// Registrations of the families branch and bound does not call back from.
template <class F>
int unsupportedRegistration(SVOENV env, F* callback) {
  // Clearing such a callback still succeeds, so a program that resets all its callbacks gets no
  // error; only an attempt to set one is refused.
  return onEnv(env, [&](SvoEnvironment&) { return callback ? SVOERR_CALLBACK_NOT_SUPPORTED : 0; });
}

// Validates the rows of a pool addition and appends them.
int addPoolRows(SVOENV env, SVOPROB lp, int rcnt, SVOSIZE nzcnt, const double* rhs, const char* sense,
                const SVOSIZE* beg, const int* ind, const double* val, const char* const* names, bool lazy) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (rcnt < 0 || nzcnt < 0) return SVOERR_BAD_ARGUMENT;
    // Adding no rows succeeds before any pointer is looked at and without marking the problem
    // changed.
    if (rcnt == 0) return 0;
    if (!rhs || !sense || !beg || (nzcnt > 0 && (!ind || !val))) return SVOERR_NULL_POINTER;
    // Rows are built apart and appended to the pool only when all have passed, so an error in the
    // last row leaves the pool as it was.
    std::vector<sorvo::CutRow> rows(static_cast<size_t>(rcnt));
    for (int i = 0; i < rcnt; ++i) {
      // A row ends where the next begins, and the last ends at nzcnt. With beginnings 0 and 2 and
      // nzcnt 5, row 0 takes entries 0 to 1 and row 1 takes 2 to 4. Equal beginnings give an empty
      // row.
      SVOSIZE b = beg[i], e = i + 1 < rcnt ? beg[i + 1] : nzcnt;
      if (b < 0 || e < b || e > nzcnt) return SVOERR_BAD_ARGUMENT;
      if (sense[i] != 'L' && sense[i] != 'G' && sense[i] != 'E') return SVOERR_BAD_SENSE;
      if (!sorvo::isFinite(rhs[i])) return SVOERR_NAN;
      sorvo::CutRow& r = rows[static_cast<size_t>(i)];
      r.sense = sense[i];
      r.rhs = rhs[i];
      for (SVOSIZE k = b; k < e; ++k) {
        if (ind[k] < 0 || ind[k] >= p.ncols()) return SVOERR_COL_INDEX_RANGE;
        if (!sorvo::isFinite(val[k])) return SVOERR_NAN;
        // A column given twice in a row is kept twice; CutRow::violatedBy adds both terms.
        r.ind.push_back(ind[k]);
        r.val.push_back(val[k]);
      }
      if (names && names[i]) r.name = names[i];
    }
    std::vector<sorvo::CutRow>& pool = lazy ? p.lazy : p.userCuts;
    pool.insert(pool.end(), rows.begin(), rows.end());
    p.changed();
    return 0;
  });
}

// Lays a pool out in the problem's view of it and hands the view out.
int getPoolRows(SVOENV env, SVOPROB lp, std::vector<sorvo::CutRow> SvoProblem::*poolOf,
                sorvo::FlatPool SvoProblem::*viewOf, int* format_p, void* rcnt_p, SVOSIZE* nzcnt_p,
                const double** rhs_p, const char** sense_p, const void** beg_p, const void** ind_p,
                const double** val_p) {
  // The pointers handed out lead into the view stored in the problem, so the caller must not free
  // them, and the next call for the same pool replaces what they point to. Lazy constraints and
  // user cuts have separate views and do not disturb each other.
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!format_p || !rcnt_p || !nzcnt_p || !rhs_p || !sense_p || !beg_p || !ind_p || !val_p)
      return SVOERR_NULL_POINTER;
    const std::vector<sorvo::CutRow>& pool = p.*poolOf;
    sorvo::FlatPool& view = p.*viewOf;
    // Starts from an empty view, since the loop below appends and would otherwise add to the rows
    // of the previous call.
    view = sorvo::FlatPool{};
    long long nonzeros = 0;
    for (const sorvo::CutRow& row : pool) nonzeros += static_cast<long long>(row.ind.size());
    // The beginnings are laid out as int unless the number of entries does not fit one. The format
    // value written below tells the caller which it is: 14 goes with 64-bit beginnings and 10 with
    // int. Only one of the two arrays is filled.
    const bool wide = nonzeros > INT_MAX;
    view.rhs.reserve(pool.size());
    view.sense.reserve(pool.size());
    view.ind.reserve(static_cast<size_t>(nonzeros));
    view.val.reserve(static_cast<size_t>(nonzeros));
    long long at = 0;
    for (const sorvo::CutRow& row : pool) {
      view.rhs.push_back(row.rhs);
      view.sense.push_back(row.sense);
      if (wide) {
        view.beg64.push_back(at);
      } else {
        view.beg32.push_back(static_cast<int>(at));
      }
      view.ind.insert(view.ind.end(), row.ind.begin(), row.ind.end());
      view.val.insert(view.val.end(), row.val.begin(), row.val.end());
      at += static_cast<long long>(row.ind.size());
    }
    // Closes the list with the total, so row i always spans beg[i] to beg[i + 1]. Rows of 2 and 3
    // entries give 0, 2, 5, and an empty pool gives the single beginning 0.
    if (wide) {
      view.beg64.push_back(at);
    } else {
      view.beg32.push_back(static_cast<int>(at));
    }
    *format_p = wide ? 14 : 10;
    *static_cast<int*>(rcnt_p) = static_cast<int>(pool.size());
    *nzcnt_p = nonzeros;
    *rhs_p = view.rhs.data();
    *sense_p = view.sense.data();
    *beg_p = wide ? static_cast<const void*>(view.beg64.data()) : static_cast<const void*>(view.beg32.data());
    *ind_p = view.ind.data();
    *val_p = view.val.data();
    return 0;
  });
}

int getPoolRowName(SVOENV env, SVOPROB lp, std::vector<sorvo::CutRow> SvoProblem::*poolOf, char* buf, int bufspace,
                   int* surplus_p, int which) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!surplus_p || bufspace < 0 || (bufspace > 0 && !buf)) return SVOERR_NULL_POINTER;
    const std::vector<sorvo::CutRow>& pool = p.*poolOf;
    if (which < 0 || static_cast<size_t>(which) >= pool.size()) return SVOERR_INDEX_RANGE;
    const std::string& name = pool[static_cast<size_t>(which)].name;
    // An unnamed row is an error of its own rather than an empty string, and the surplus is then
    // left unwritten.
    if (name.empty()) return SVOERR_NO_NAMES;
    // The terminating zero counts. For the name "cut1" and a buffer of 0, needed is 5 and the
    // surplus is -5, so a first call without a buffer tells the caller how much room to provide.
    // The surplus is therefore written before the size test.
    const int needed = static_cast<int>(name.size()) + 1;
    *surplus_p = bufspace - needed;
    if (bufspace < needed) return SVOERR_NEGATIVE_SURPLUS;
    std::memcpy(buf, name.c_str(), static_cast<size_t>(needed));
    return 0;
  });
}

// Runs f on the current call that cbdata names.
template <class F>
int onCall(SVOENV env, void* cbdata, F&& f) {
  return onEnv(env, [&](SvoEnvironment&) {
    // The function receives the record found by the check, not the raw cbdata, so each query or
    // action below fails with SVOERR_BAD_ARGUMENT when made outside a running callback or from
    // another thread.
    sorvo::CallbackCall* call = sorvo::CurrentCall::check(cbdata);
    return call ? f(*call) : SVOERR_BAD_ARGUMENT;
  });
}

}  // namespace

extern "C" {

// The handle is stored beside the function and passed back untouched as its last argument.
// Registering again replaces both.
int SVOLsetmipcallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void* handle) {
  return registration(env, callback, handle, &sorvo::CallbackTable::mip, &sorvo::CallbackTable::mipHandle);
}
int SVOLsetinfocallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void* handle) {
  return registration(env, callback, handle, &sorvo::CallbackTable::info, &sorvo::CallbackTable::infoHandle);
}
int SVOLsetusercutcallbackfunc(SVOENV env, SVOCONTROLCALLBACKFUNC* callback, void* handle) {
  return registration(env, callback, handle, &sorvo::CallbackTable::userCut, &sorvo::CallbackTable::userCutHandle);
}
// Called from cutsAt at integral points only. Rows added by it are also kept in lazyAdded, unlike
// those of the user cut callback.
int SVOLsetlazyconstraintcallbackfunc(SVOENV env, SVOCONTROLCALLBACKFUNC* callback, void* handle) {
  return registration(env, callback, handle, &sorvo::CallbackTable::lazy, &sorvo::CallbackTable::lazyHandle);
}
// Called from LpCallbackRun with LP progress, so its queries are answered from a different set
// than those of the MIP and info callbacks.
int SVOLsetlpcallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void* handle) {
  return registration(env, callback, handle, &sorvo::CallbackTable::lp, &sorvo::CallbackTable::lpHandle);
}
// The handle is left unnamed because nothing is registered and so nothing could hand it back.
int SVOLsetnetcallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void*) {
  return unsupportedRegistration(env, callback);
}
int SVOLsettuningcallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void*) {
  return unsupportedRegistration(env, callback);
}
int SVOLsetbranchcallbackfunc(SVOENV env, SVOBRANCHCALLBACKFUNC* callback, void* handle) {
  return registration(env, callback, handle, &sorvo::CallbackTable::branch, &sorvo::CallbackTable::branchHandle);
}
int SVOLsetbranchnosolncallbackfunc(SVOENV env, SVOBRANCHCALLBACKFUNC* callback, void* handle) {
  return registration(env, callback, handle, &sorvo::CallbackTable::branchNoSolution,
                      &sorvo::CallbackTable::branchNoSolutionHandle);
}
int SVOSsetnodecallbackfunc(SVOENV env, SVONODECALLBACKFUNC* callback, void* handle) {
  return registration(env, callback, handle, &sorvo::CallbackTable::node, &sorvo::CallbackTable::nodeHandle);
}
int SVOLsetheuristiccallbackfunc(SVOENV env, SVOHEURISTICCALLBACKFUNC* callback, void* handle) {
  return registration(env, callback, handle, &sorvo::CallbackTable::heuristic, &sorvo::CallbackTable::heuristicHandle);
}
int SVOLsetincumbentcallbackfunc(SVOENV env, SVOINCUMBENTCALLBACKFUNC* callback, void* handle) {
  return registration(env, callback, handle, &sorvo::CallbackTable::incumbent, &sorvo::CallbackTable::incumbentHandle);
}
int SVOLsetsolvecallbackfunc(SVOENV env, SVOCONTROLCALLBACKFUNC* callback, void* handle) {
  return registration(env, callback, handle, &sorvo::CallbackTable::solve, &sorvo::CallbackTable::solveHandle);
}
int SVOSsetdeletenodecallbackfunc(SVOENV env, SVODELETENODECALLBACKFUNC* callback, void* handle) {
  return registration(env, callback, handle, &sorvo::CallbackTable::deleteNode,
                      &sorvo::CallbackTable::deleteNodeHandle);
}

// The caller's result_p must point to the type written for the chosen query, an int, an SVOSIZE or
// a double; it arrives as void* and cannot be checked.
int SVOLgetcallbackinfo(SVOENV env, void* cbdata, int, int whichinfo, void* result_p) {
  return onCall(env, cbdata, [&](sorvo::CallbackCall& call) {
    if (!result_p) return SVOERR_NULL_POINTER;
    // Each case here returns, so a call that reports LP progress never reaches the search queries
    // below, and asking one of them gives SVOERR_BAD_ARGUMENT.
    if (call.lp != nullptr) {
      const sorvo::LpProgress& lp = *call.lp;
      switch (whichinfo) {
        // The count is capped to fit an int: 3000000000 iterations are given as 2147483647. The
        // long query below gives the full number.
        case SVO_CBINFO_ITCOUNT:
          *static_cast<int*>(result_p) = static_cast<int>(std::min<long long>(lp.iterations, INT_MAX));
          return 0;
        case SVO_CBINFO_ITCOUNT_LONG:
          *static_cast<SVOSIZE*>(result_p) = lp.iterations;
          return 0;
        case SVO_CBINFO_PRIMAL_OBJ:
          *static_cast<double*>(result_p) = lp.objective;
          return 0;
        case SVO_CBINFO_PRIMAL_INFMEAS:
          *static_cast<double*>(result_p) = lp.primalInfeasibility;
          return 0;
        case SVO_CBINFO_DUAL_INFMEAS:
          *static_cast<double*>(result_p) = lp.dualInfeasibility;
          return 0;
        case SVO_CBINFO_PRIMAL_FEAS:
          *static_cast<int*>(result_p) = lp.primalFeasible ? 1 : 0;
          return 0;
        case SVO_CBINFO_DUAL_FEAS:
          *static_cast<int*>(result_p) = lp.dualFeasible ? 1 : 0;
          return 0;
        case SVO_CBINFO_THREAD_NUM:
          *static_cast<int*>(result_p) = 0;
          return 0;
        default:
          return SVOERR_BAD_ARGUMENT;
      }
    }
    const sorvo::SearchView* m = call.search;
    const SvoProblem& p = *call.problem;
    // There may be no search view, or one without an incumbent yet. Both count as having none, and
    // the value then becomes 1e75 times dir, the worst possible objective.
    const bool hasIncumbent = m != nullptr && m->hasIncumbent();
    // Multiplying by dir turns the search's value into the problem's own sense, and the offset is
    // added after that. With dir -1, a search value of -42 and an offset of 2 give 44.
    const double incumbent = hasIncumbent ? call.dir * m->incumbent() + p.objoffset : call.dir * 1e75;
    double bound = call.dir * -1e75;
    // A bound of magnitude 1e50 or more is taken as no bound yet and stays at the -1e75
    // placeholder, to which no offset is added.
    if (m != nullptr && std::fabs(m->bound()) < 1e50) bound = call.dir * m->bound() + p.objoffset;
    const long long open = m != nullptr ? m->openCount() : 0;
    switch (whichinfo) {
      case SVO_CBINFO_BEST_INTEGER:
        *static_cast<double*>(result_p) = incumbent;
        return 0;
      // The bound is never shown beyond the incumbent: with dir 1, incumbent 10 and bound 10.3,
      // the answer is 10.
      case SVO_CBINFO_BEST_REMAINING:
        *static_cast<double*>(result_p) = hasIncumbent && call.dir * bound > call.dir * incumbent ? incumbent : bound;
        return 0;
      case SVO_CBINFO_NODE_COUNT:
        *static_cast<SVOSIZE*>(result_p) = m != nullptr ? m->nodeCount() : 0;
        return 0;
      case SVO_CBINFO_NODES_LEFT:
      case SVO_CBINFO_NODE_COUNT_LONG:
        *static_cast<SVOSIZE*>(result_p) = open;
        return 0;
      case SVO_CBINFO_MIP_ITERATIONS:
        *static_cast<SVOSIZE*>(result_p) = m != nullptr ? m->iterations() : 0;
        return 0;
      case SVO_CBINFO_MIP_FEAS:
        *static_cast<int*>(result_p) = hasIncumbent ? 1 : 0;
        return 0;
      // Relative to the incumbent: incumbent 100 and bound 90 with dir 1 give 0.1. A bound past
      // the incumbent gives 0 rather than a negative gap, and the 1e-10 prevents division by zero
      // for an incumbent of 0. Without an incumbent or a usable bound the gap is 1e75.
      case SVO_CBINFO_MIP_REL_GAP:
        *static_cast<double*>(result_p) =
            hasIncumbent && std::fabs(bound) < 1e50
                ? std::max(0.0, call.dir * (incumbent - bound)) / (1e-10 + std::fabs(incumbent))
                : 1e75;
        return 0;
      case SVO_CBINFO_THREAD_NUM:
        *static_cast<int*>(result_p) = 0;
        return 0;
      default:
        return SVOERR_BAD_ARGUMENT;
    }
  });
}

int SVOLgetcallbacknodelp(SVOENV env, void* cbdata, int, SVOPROB* nodelp_p) {
  // Cleared before anything is checked, so the caller's pointer is null after every failure.
  // Success can also leave it null, so callers must test the pointer and not just the result code.
  if (nodelp_p) *nodelp_p = nullptr;
  return onCall(env, cbdata, [&](sorvo::CallbackCall& call) {
    if (!nodelp_p) return SVOERR_NULL_POINTER;
    // A call made at no node of the library's own tree has no node problem to hand out.
    if (!call.nodeLp) return 0;
    *nodelp_p = call.nodeLp->nodeLp();
    return *nodelp_p ? 0 : SVOERR_NO_MEMORY;
  });
}

int SVOLcutcallbackadd(SVOENV env, void* cbdata, int, int nzcnt, double rhs, int sense, const int* cutind,
                       const double* cutval, int) {
  return onCall(env, cbdata, [&](sorvo::CallbackCall& call) {
    // Cuts are accepted only in calls that carry a list for them, as those made by cutsAt do; a
    // progress callback is refused.
    if (!call.cuts) return SVOERR_BAD_ARGUMENT;
    if (nzcnt < 0) return SVOERR_BAD_ARGUMENT;
    if (nzcnt > 0 && (!cutind || !cutval)) return SVOERR_NULL_POINTER;
    if (sense != 'L' && sense != 'G' && sense != 'E') return SVOERR_BAD_SENSE;
    if (!sorvo::isFinite(rhs)) return SVOERR_NAN;
    sorvo::CutRow r;
    r.sense = static_cast<char>(sense);
    r.rhs = rhs;
    for (int k = 0; k < nzcnt; ++k) {
      if (cutind[k] < 0 || cutind[k] >= call.problem->ncols()) return SVOERR_COL_INDEX_RANGE;
      if (!sorvo::isFinite(cutval[k])) return SVOERR_NAN;
      r.ind.push_back(cutind[k]);
      r.val.push_back(cutval[k]);
    }
    // Appended only once the entire row has passed, so a refused cut leaves no partial row for
    // cutsAt to return.
    call.cuts->push_back(std::move(r));
    return 0;
  });
}

int SVOLgetcallbacknodex(SVOENV env, void* cbdata, int, double* x, int begin, int end) {
  return onCall(env, cbdata, [&](sorvo::CallbackCall& call) {
    // Calls such as those of afterCuts are made without a point and have no values to give.
    if (!call.x) return SVOERR_BAD_ARGUMENT;
    const int n = call.problem->ncols();
    if (sorvo::badRange(begin, end, n)) return SVOERR_INDEX_RANGE;
    if (begin > end) return 0;
    if (!x) return SVOERR_NULL_POINTER;
    // `end` is inclusive, hence the + 1, and the output starts at x[0]: begin 2 and end 4 copy
    // three values to x[0] through x[2].
    std::copy(call.x + begin, call.x + end + 1, x);
    return 0;
  });
}

int SVOLgetcallbacknodeobjval(SVOENV env, void* cbdata, int, double* objval_p) {
  return onCall(env, cbdata, [&](sorvo::CallbackCall& call) {
    if (!objval_p) return SVOERR_NULL_POINTER;
    // CallbackRun::call computes the objective only along with a point, so without one there is no
    // value that belongs to a node.
    if (!call.x) return SVOERR_BAD_ARGUMENT;
    *objval_p = call.objval;
    return 0;
  });
}

int SVOSgetcallbacknodeinfo(SVOENV env, void* cbdata, int, SVOSIZE nodeindex, int whichinfo, void* result_p) {
  return onCall(env, cbdata, [&](sorvo::CallbackCall& call) {
    // Only calls that carry a node list can be asked. `nodeindex` is a position in that list, not
    // a sequence number; the sequence number is one of the things to query.
    if (!call.nodes) return SVOERR_BAD_ARGUMENT;
    if (nodeindex < 0 || nodeindex >= static_cast<SVOSIZE>(call.nodes->size())) return SVOERR_INDEX_RANGE;
    if (!result_p) return SVOERR_NULL_POINTER;
    const sorvo::NodeView& node = *(*call.nodes)[static_cast<size_t>(nodeindex)];
    switch (whichinfo) {
      case SVO_NODEINFO_USERHANDLE:
        *static_cast<void**>(result_p) = node.data;
        return 0;
      case SVO_NODEINFO_SEQNUM:
        *static_cast<SVOSIZE*>(result_p) = node.seqnum;
        return 0;
      case SVO_NODEINFO_DEPTH:
        *static_cast<SVOSIZE*>(result_p) = node.depth;
        return 0;
      default:
        return SVOERR_BAD_ARGUMENT;
    }
  });
}

int SVOLbranchcallbackbranchconstraints(SVOENV env, void* cbdata, int, int rcnt, int nzcnt, const double* rhs,
                                        const char* sense, const int* rmatbeg, const int* rmatind,
                                        const double* rmatval, double nodeest, void* userhandle, SVOSIZE* seqnum_p) {
  // Adds one child to the branching in progress. Calling it twice from one callback makes two
  // children, in that order. With rcnt 0 the child has no rows of its own, which is accepted.
  return onCall(env, cbdata, [&](sorvo::CallbackCall& call) {
    if (!call.children || !call.sequence) return SVOERR_BAD_ARGUMENT;
    if (rcnt < 0 || nzcnt < 0) return SVOERR_BAD_ARGUMENT;
    if (rcnt > 0 && (!rhs || !sense || !rmatbeg)) return SVOERR_NULL_POINTER;
    if (nzcnt > 0 && (!rmatind || !rmatval)) return SVOERR_NULL_POINTER;
    // Only NaN is refused as an estimate; an infinite one passes.
    if (nodeest != nodeest) return SVOERR_NAN;
    sorvo::ChildSpec child;
    for (int i = 0; i < rcnt; ++i) {
      // Rows are delimited as in addPoolRows, the last one ending at nzcnt, though here the
      // beginnings are int.
      const int b = rmatbeg[i], e = i + 1 < rcnt ? rmatbeg[i + 1] : nzcnt;
      if (b < 0 || e < b || e > nzcnt) return SVOERR_BAD_ARGUMENT;
      if (sense[i] != 'L' && sense[i] != 'G' && sense[i] != 'E') return SVOERR_BAD_SENSE;
      if (!sorvo::isFinite(rhs[i])) return SVOERR_NAN;
      sorvo::CutRow r;
      r.sense = sense[i];
      r.rhs = rhs[i];
      for (int k = b; k < e; ++k) {
        if (rmatind[k] < 0 || rmatind[k] >= call.problem->ncols()) return SVOERR_COL_INDEX_RANGE;
        if (!sorvo::isFinite(rmatval[k])) return SVOERR_NAN;
        r.ind.push_back(rmatind[k]);
        r.val.push_back(rmatval[k]);
      }
      child.rows.push_back(std::move(r));
    }
    child.estimate = nodeest;
    child.data = userhandle;
    // The shared counter moves only after all checks, so a refused child uses up no number. If it
    // stands at 7, the child gets 8 and the next one 9.
    child.seqnum = ++*call.sequence;
    if (seqnum_p) *seqnum_p = child.seqnum;
    call.children->push_back(std::move(child));
    return 0;
  });
}

int SVOLaddlazyconstraints(SVOENV env, SVOPROB lp, int rcnt, SVOSIZE nzcnt, const double* rhs, const char* sense,
                           const SVOSIZE* beg, const int* ind, const double* val, const char* const* names) {
  // The last argument selects the pool; checks and layout are the same for lazy constraints and
  // user cuts.
  return addPoolRows(env, lp, rcnt, nzcnt, rhs, sense, beg, ind, val, names, true);
}

int SVOLaddusercuts(SVOENV env, SVOPROB lp, int rcnt, SVOSIZE nzcnt, const double* rhs, const char* sense,
                    const SVOSIZE* beg, const int* ind, const double* val, const char* const* names) {
  return addPoolRows(env, lp, rcnt, nzcnt, rhs, sense, beg, ind, val, names, false);
}

int SVOEgetlazyconstraints(SVOENV env, SVOPROB lp, int* format_p, void* rcnt_p, SVOSIZE* nzcnt_p, const double** rhs_p,
                           const char** sense_p, const void** beg_p, const void** ind_p, const double** val_p) {
  return getPoolRows(env, lp, &SvoProblem::lazy, &SvoProblem::lazyView, format_p, rcnt_p, nzcnt_p, rhs_p, sense_p,
                     beg_p, ind_p, val_p);
}

int SVOEgetusercuts(SVOENV env, SVOPROB lp, int* format_p, void* rcnt_p, SVOSIZE* nzcnt_p, const double** rhs_p,
                    const char** sense_p, const void** beg_p, const void** ind_p, const double** val_p) {
  return getPoolRows(env, lp, &SvoProblem::userCuts, &SvoProblem::userCutView, format_p, rcnt_p, nzcnt_p, rhs_p,
                     sense_p, beg_p, ind_p, val_p);
}

int SVOEgetlazyconstraintname(SVOENV env, SVOPROB lp, char* buf, int bufspace, int* surplus_p, int which) {
  return getPoolRowName(env, lp, &SvoProblem::lazy, buf, bufspace, surplus_p, which);
}

int SVOEgetusercutname(SVOENV env, SVOPROB lp, char* buf, int bufspace, int* surplus_p, int which) {
  return getPoolRowName(env, lp, &SvoProblem::userCuts, buf, bufspace, surplus_p, which);
}

int SVOLfreelazyconstraints(SVOENV env, SVOPROB lp) {
  return onProblem(env, lp, [](SvoProblem& p) {
    // Removes the rows together with their names, so indices from SVOEgetlazyconstraintname start
    // again at 0 for rows added later. The problem is marked changed, just as when rows are added.
    p.lazy.clear();
    p.changed();
    return 0;
  });
}

int SVOLfreeusercuts(SVOENV env, SVOPROB lp) {
  return onProblem(env, lp, [](SvoProblem& p) {
    p.userCuts.clear();
    p.changed();
    return 0;
  });
}

}  // extern "C"
