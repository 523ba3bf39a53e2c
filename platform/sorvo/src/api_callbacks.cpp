// Thread queries, the distributed-optimisation configuration (whose optimiser runs on the calling
// machine) and the constraint kinds this version does not build yet (quadratic constraints), whose
// entry points check the handles and arguments like every other one and then answer
// SVOERR_NOT_SUPPORTED.
#include <fstream>
#include <sstream>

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
  return onEnv(env, [&](SvoEnvironment& e) {
    if (!hasvmconfig_p) return SVOERR_NULL_POINTER;
    *hasvmconfig_p = e.hasvmconfig ? 1 : 0;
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
  return onEnv(env, [&](SvoEnvironment& e) {
    if (!filename) return SVOERR_NULL_POINTER;
    std::ifstream in(filename, std::ios::binary);
    if (!in) return SVOERR_FILE_OPEN;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return SVOERR_FILE_READ;
    e.vmconfig = text.str();
    e.hasvmconfig = true;
    return 0;
  });
}

int SVOcopyvmconfig(SVOENV env, const char* config) {
  return onEnv(env, [&](SvoEnvironment& e) {
    if (!config) return SVOERR_NULL_POINTER;
    e.vmconfig = config;
    e.hasvmconfig = true;
    return 0;
  });
}

int SVOdelvmconfig(SVOENV env) {
  return onEnv(env, [](SvoEnvironment& e) {
    e.vmconfig.clear();
    e.hasvmconfig = false;
    return 0;
  });
}

int SVOdistmipopt(SVOENV env, SVOPROB lp) {
  bool configured = false;
  int rc = onEnv(env, [&](SvoEnvironment& e) {
    configured = e.hasvmconfig;
    return 0;
  });
  if (rc) return rc;
  // The machines of a configuration are this one: the optimisation runs here.
  return configured ? SVOLmipopt(env, lp) : unsupported(env, lp);
}

}  // extern "C"
