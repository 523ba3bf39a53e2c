// Callback registration and the constraint kinds this version does not build yet (quadratic,
// indicator and general constraints, lazy constraints, user cuts). Their entry points check the
// handles and arguments like every other one and then answer SVOERR_NOT_SUPPORTED.
#include "problem.h"

using sorvo::onEnv;
using sorvo::onProblem;

namespace {

// A registration succeeds only when it removes the callback.
template <class F>
int registration(SVOENV env, F* callback) {
  return onEnv(env, [&](SvoEnvironment&) { return callback ? SVOERR_CALLBACK_NOT_SUPPORTED : 0; });
}

int unsupported(SVOENV env, SVOPROB lp) {
  return onProblem(env, lp, [](SvoProblem&) { return SVOERR_NOT_SUPPORTED; });
}

int emptyRangeOnly(SVOENV env, SVOPROB lp, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem&) { return sorvo::badRange(begin, end, 0) ? SVOERR_INDEX_RANGE : 0; });
}

}  // namespace

extern "C" {

int SVOLsetlpcallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void*) { return registration(env, callback); }
int SVOLsetnetcallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void*) { return registration(env, callback); }
int SVOLsettuningcallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void*) { return registration(env, callback); }
int SVOLsetmipcallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void*) { return registration(env, callback); }
int SVOLsetinfocallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void*) { return registration(env, callback); }
int SVOLsetbranchcallbackfunc(SVOENV env, SVOBRANCHCALLBACKFUNC* callback, void*) {
  return registration(env, callback);
}
int SVOLsetbranchnosolncallbackfunc(SVOENV env, SVOBRANCHCALLBACKFUNC* callback, void*) {
  return registration(env, callback);
}
int SVOSsetnodecallbackfunc(SVOENV env, SVONODECALLBACKFUNC* callback, void*) { return registration(env, callback); }
int SVOLsetheuristiccallbackfunc(SVOENV env, SVOHEURISTICCALLBACKFUNC* callback, void*) {
  return registration(env, callback);
}
int SVOLsetincumbentcallbackfunc(SVOENV env, SVOINCUMBENTCALLBACKFUNC* callback, void*) {
  return registration(env, callback);
}
int SVOLsetsolvecallbackfunc(SVOENV env, SVOCONTROLCALLBACKFUNC* callback, void*) {
  return registration(env, callback);
}
int SVOLsetusercutcallbackfunc(SVOENV env, SVOCONTROLCALLBACKFUNC* callback, void*) {
  return registration(env, callback);
}
int SVOLsetlazyconstraintcallbackfunc(SVOENV env, SVOCONTROLCALLBACKFUNC* callback, void*) {
  return registration(env, callback);
}
int SVOSsetdeletenodecallbackfunc(SVOENV env, SVODELETENODECALLBACKFUNC* callback, void*) {
  return registration(env, callback);
}

int SVOLgetcallbackinfo(SVOENV env, void*, int, int, void*) {
  // No callback can run in this version, so there is never a callback context.
  return onEnv(env, [](SvoEnvironment&) { return SVOERR_BAD_ARGUMENT; });
}

int SVOLgetcallbacknodelp(SVOENV env, void*, int, SVOPROB* nodelp_p) {
  if (nodelp_p) *nodelp_p = nullptr;
  return onEnv(env, [](SvoEnvironment&) { return SVOERR_BAD_ARGUMENT; });
}

int SVOEgetThreadNumber(SVOENV, void*, int, void*) { return 0; }

int SVOEgetmaxthreads(SVOENV env) {
  // Optimisations run on the calling thread.
  return sorvo::isLiveEnv(env) ? 1 : 0;
}

int SVOEhasvmconfig(SVOENV env, int* hasvmconfig_p) {
  return onEnv(env, [&](SvoEnvironment&) {
    if (!hasvmconfig_p) return SVOERR_NULL_POINTER;
    *hasvmconfig_p = 0;
    return 0;
  });
}

int SVOLaddqconstr(SVOENV env, SVOPROB lp, int, int, double, int, const int*, const double*, const int*, const int*,
                   const double*, const char*) {
  return unsupported(env, lp);
}

int SVOLdelqconstrs(SVOENV env, SVOPROB lp, int begin, int end) { return emptyRangeOnly(env, lp, begin, end); }

int SVOEchgqcname(SVOENV env, SVOPROB lp, int cnt, const int*, const char* const*) {
  return onProblem(env, lp,
                   [&](SvoProblem&) { return cnt < 0 ? SVOERR_BAD_ARGUMENT : (cnt == 0 ? 0 : SVOERR_INDEX_RANGE); });
}

int SVOreadcopyvmconfig(SVOENV env, const char* filename) {
  return onEnv(env, [&](SvoEnvironment&) { return filename ? SVOERR_NOT_SUPPORTED : SVOERR_NULL_POINTER; });
}

int SVOcopyvmconfig(SVOENV env, const char* config) {
  return onEnv(env, [&](SvoEnvironment&) { return config ? SVOERR_NOT_SUPPORTED : SVOERR_NULL_POINTER; });
}

int SVOdelvmconfig(SVOENV env) {
  return onEnv(env, [](SvoEnvironment&) { return 0; });
}

int SVOdistmipopt(SVOENV env, SVOPROB lp) { return unsupported(env, lp); }

int SVOLaddlazyconstraints(SVOENV env, SVOPROB lp, int, SVOSIZE, const double*, const char*, const SVOSIZE*, const int*,
                           const double*, const char* const*) {
  return unsupported(env, lp);
}

int SVOLaddusercuts(SVOENV env, SVOPROB lp, int, SVOSIZE, const double*, const char*, const SVOSIZE*, const int*,
                    const double*, const char* const*) {
  return unsupported(env, lp);
}

int SVOLfreelazyconstraints(SVOENV env, SVOPROB lp) {
  return onProblem(env, lp, [](SvoProblem&) { return 0; });
}

int SVOLfreeusercuts(SVOENV env, SVOPROB lp) {
  return onProblem(env, lp, [](SvoProblem&) { return 0; });
}

}  // extern "C"
