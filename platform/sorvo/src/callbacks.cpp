// Callback registration, the queries and actions of a callback call, and the pools of lazy
// constraints and user cuts.
#include "callbacks.h"

#include <CbcModel.hpp>
#include <CbcTree.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

using sorvo::onEnv;
using sorvo::onProblem;

namespace sorvo {

namespace {
thread_local CallbackCall* current = nullptr;
}

CurrentCall::CurrentCall(CallbackCall* call) : previous_(current) { current = call; }
CurrentCall::~CurrentCall() { current = previous_; }
CallbackCall* CurrentCall::check(void* cbdata) { return cbdata != nullptr && cbdata == current ? current : nullptr; }

bool CutRow::violatedBy(const double* x, double tol) const {
  double a = 0;
  for (size_t k = 0; k < ind.size(); ++k) a += val[k] * x[static_cast<size_t>(ind[k])];
  switch (sense) {
    case 'L':
      return a > rhs + tol;
    case 'G':
      return a < rhs - tol;
    default:
      return std::fabs(a - rhs) > tol;
  }
}

std::vector<CutRow> violatedRows(const std::vector<CutRow>& rows, const double* x, double tol) {
  std::vector<CutRow> out;
  for (const CutRow& r : rows)
    if (r.violatedBy(x, tol)) out.push_back(r);
  return out;
}

}  // namespace sorvo

namespace {

template <class F>
int registration(SVOENV env, F* callback, void* handle, F* sorvo::CallbackTable::*func,
                 void* sorvo::CallbackTable::*slot) {
  return onEnv(env, [&](SvoEnvironment& e) {
    e.callbacks.*func = callback;
    e.callbacks.*slot = callback ? handle : nullptr;
    return 0;
  });
}

// Registrations of the families branch and bound does not call back from.
template <class F>
int unsupportedRegistration(SVOENV env, F* callback) {
  return onEnv(env, [&](SvoEnvironment&) { return callback ? SVOERR_CALLBACK_NOT_SUPPORTED : 0; });
}

// Validates the rows of a pool addition and appends them.
int addPoolRows(SVOENV env, SVOPROB lp, int rcnt, SVOSIZE nzcnt, const double* rhs, const char* sense,
                const SVOSIZE* beg, const int* ind, const double* val, const char* const* names, bool lazy) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (rcnt < 0 || nzcnt < 0) return SVOERR_BAD_ARGUMENT;
    if (rcnt == 0) return 0;
    if (!rhs || !sense || !beg || (nzcnt > 0 && (!ind || !val))) return SVOERR_NULL_POINTER;
    std::vector<sorvo::CutRow> rows(static_cast<size_t>(rcnt));
    for (int i = 0; i < rcnt; ++i) {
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

// Runs f on the current call that cbdata names.
template <class F>
int onCall(SVOENV env, void* cbdata, F&& f) {
  return onEnv(env, [&](SvoEnvironment&) {
    sorvo::CallbackCall* call = sorvo::CurrentCall::check(cbdata);
    return call ? f(*call) : SVOERR_BAD_ARGUMENT;
  });
}

}  // namespace

extern "C" {

int SVOLsetmipcallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void* handle) {
  return registration(env, callback, handle, &sorvo::CallbackTable::mip, &sorvo::CallbackTable::mipHandle);
}
int SVOLsetinfocallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void* handle) {
  return registration(env, callback, handle, &sorvo::CallbackTable::info, &sorvo::CallbackTable::infoHandle);
}
int SVOLsetusercutcallbackfunc(SVOENV env, SVOCONTROLCALLBACKFUNC* callback, void* handle) {
  return registration(env, callback, handle, &sorvo::CallbackTable::userCut, &sorvo::CallbackTable::userCutHandle);
}
int SVOLsetlazyconstraintcallbackfunc(SVOENV env, SVOCONTROLCALLBACKFUNC* callback, void* handle) {
  return registration(env, callback, handle, &sorvo::CallbackTable::lazy, &sorvo::CallbackTable::lazyHandle);
}
int SVOLsetlpcallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void*) {
  return unsupportedRegistration(env, callback);
}
int SVOLsetnetcallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void*) {
  return unsupportedRegistration(env, callback);
}
int SVOLsettuningcallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void*) {
  return unsupportedRegistration(env, callback);
}
int SVOLsetbranchcallbackfunc(SVOENV env, SVOBRANCHCALLBACKFUNC* callback, void*) {
  return unsupportedRegistration(env, callback);
}
int SVOLsetbranchnosolncallbackfunc(SVOENV env, SVOBRANCHCALLBACKFUNC* callback, void*) {
  return unsupportedRegistration(env, callback);
}
int SVOSsetnodecallbackfunc(SVOENV env, SVONODECALLBACKFUNC* callback, void*) {
  return unsupportedRegistration(env, callback);
}
int SVOLsetheuristiccallbackfunc(SVOENV env, SVOHEURISTICCALLBACKFUNC* callback, void*) {
  return unsupportedRegistration(env, callback);
}
int SVOLsetincumbentcallbackfunc(SVOENV env, SVOINCUMBENTCALLBACKFUNC* callback, void*) {
  return unsupportedRegistration(env, callback);
}
int SVOLsetsolvecallbackfunc(SVOENV env, SVOCONTROLCALLBACKFUNC* callback, void*) {
  return unsupportedRegistration(env, callback);
}
int SVOSsetdeletenodecallbackfunc(SVOENV env, SVODELETENODECALLBACKFUNC*, void*) {
  // Accepted and never called: no node carries user data in this version.
  return onEnv(env, [](SvoEnvironment&) { return 0; });
}

int SVOLgetcallbackinfo(SVOENV env, void* cbdata, int, int whichinfo, void* result_p) {
  return onCall(env, cbdata, [&](sorvo::CallbackCall& call) {
    if (!result_p) return SVOERR_NULL_POINTER;
    const CbcModel* m = call.model;
    const SvoProblem& p = *call.problem;
    const bool hasIncumbent = m != nullptr && m->bestSolution() != nullptr;
    const double incumbent = hasIncumbent ? call.dir * m->getObjValue() + p.objoffset : call.dir * 1e75;
    double bound = call.dir * -1e75;
    if (m != nullptr && std::fabs(m->getBestPossibleObjValue()) < 1e50)
      bound = call.dir * m->getBestPossibleObjValue() + p.objoffset;
    auto* tree = m != nullptr ? const_cast<CbcModel*>(m)->tree() : nullptr;
    const long long open = tree != nullptr ? tree->size() : 0;
    switch (whichinfo) {
      case SVO_CBINFO_BEST_INTEGER:
        *static_cast<double*>(result_p) = incumbent;
        return 0;
      case SVO_CBINFO_BEST_REMAINING:
        *static_cast<double*>(result_p) = hasIncumbent && call.dir * bound > call.dir * incumbent ? incumbent : bound;
        return 0;
      case SVO_CBINFO_NODE_COUNT:
        *static_cast<SVOSIZE*>(result_p) = m != nullptr ? m->getNodeCount() : 0;
        return 0;
      case SVO_CBINFO_NODES_LEFT:
      case SVO_CBINFO_NODE_COUNT_LONG:
        *static_cast<SVOSIZE*>(result_p) = open;
        return 0;
      case SVO_CBINFO_MIP_ITERATIONS:
        *static_cast<SVOSIZE*>(result_p) = m != nullptr ? m->getIterationCount() : 0;
        return 0;
      case SVO_CBINFO_MIP_FEAS:
        *static_cast<int*>(result_p) = hasIncumbent ? 1 : 0;
        return 0;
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

int SVOLgetcallbacknodelp(SVOENV env, void*, int, SVOPROB* nodelp_p) {
  if (nodelp_p) *nodelp_p = nullptr;
  return onEnv(env, [](SvoEnvironment&) { return SVOERR_BAD_ARGUMENT; });
}

int SVOLcutcallbackadd(SVOENV env, void* cbdata, int, int nzcnt, double rhs, int sense, const int* cutind,
                       const double* cutval, int) {
  return onCall(env, cbdata, [&](sorvo::CallbackCall& call) {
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
    call.cuts->push_back(std::move(r));
    return 0;
  });
}

int SVOLgetcallbacknodex(SVOENV env, void* cbdata, int, double* x, int begin, int end) {
  return onCall(env, cbdata, [&](sorvo::CallbackCall& call) {
    if (!call.x) return SVOERR_BAD_ARGUMENT;
    const int n = call.problem->ncols();
    if (sorvo::badRange(begin, end, n)) return SVOERR_INDEX_RANGE;
    if (begin > end) return 0;
    if (!x) return SVOERR_NULL_POINTER;
    std::copy(call.x + begin, call.x + end + 1, x);
    return 0;
  });
}

int SVOLgetcallbacknodeobjval(SVOENV env, void* cbdata, int, double* objval_p) {
  return onCall(env, cbdata, [&](sorvo::CallbackCall& call) {
    if (!objval_p) return SVOERR_NULL_POINTER;
    if (!call.x) return SVOERR_BAD_ARGUMENT;
    *objval_p = call.objval;
    return 0;
  });
}

int SVOLaddlazyconstraints(SVOENV env, SVOPROB lp, int rcnt, SVOSIZE nzcnt, const double* rhs, const char* sense,
                           const SVOSIZE* beg, const int* ind, const double* val, const char* const* names) {
  return addPoolRows(env, lp, rcnt, nzcnt, rhs, sense, beg, ind, val, names, true);
}

int SVOLaddusercuts(SVOENV env, SVOPROB lp, int rcnt, SVOSIZE nzcnt, const double* rhs, const char* sense,
                    const SVOSIZE* beg, const int* ind, const double* val, const char* const* names) {
  return addPoolRows(env, lp, rcnt, nzcnt, rhs, sense, beg, ind, val, names, false);
}

int SVOLfreelazyconstraints(SVOENV env, SVOPROB lp) {
  return onProblem(env, lp, [](SvoProblem& p) {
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
