// Thread and distributed-configuration queries and the constraint kinds this version does not
// build yet (quadratic constraints). Their entry points check the handles and arguments like every
// other one and then answer SVOERR_NOT_SUPPORTED.
#include "problem.h"

using sorvo::onEnv;
using sorvo::onProblem;

namespace {

int unsupported(SVOENV env, SVOPROB lp) {
  return onProblem(env, lp, [](SvoProblem&) { return SVOERR_NOT_SUPPORTED; });
}

int emptyRangeOnly(SVOENV env, SVOPROB lp, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem&) { return sorvo::badRange(begin, end, 0) ? SVOERR_INDEX_RANGE : 0; });
}

}  // namespace

extern "C" {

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

}  // extern "C"
