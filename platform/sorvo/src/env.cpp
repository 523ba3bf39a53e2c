// Environments, problems' lifetime, message channels, error and status texts, terminate flag.
#include "env.h"

#include "params.h"
#include "problem.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace sorvo {
namespace {

// Keeps a process-wide, mutex-guarded set of live environment handles and the entry points that
// open, configure and close environments. An entry point first looks its handle up in that set,
// and most go through onEnv, which runs the body, turns exceptions into codes and passes the
// result to report. report looks up the text and emit sends it to the error channel's own stream
// and registered functions. An environment owns the problems made on it, so closing it deletes
// those still left.
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}

// Being function-local, the set and its mutex are constructed on first use, so they are ready even
// if another file's static initialiser opens an environment.
std::unordered_set<SvoEnvironment*>& registry() {
  static std::unordered_set<SvoEnvironment*> live;
  return live;
}

struct CodeText {
  int code;
  const char* text;
};

// The rows are not in code order (1264 comes before 1232), so lookups have to scan the table.
const CodeText kErrors[] = {
    {SVOERR_NO_MEMORY, "Error 1001: Out of memory."},
    {SVOERR_NO_ENVIRONMENT, "Error 1002: No environment exists."},
    {SVOERR_BAD_ARGUMENT, "Error 1003: Bad argument."},
    {SVOERR_NULL_POINTER, "Error 1004: Null pointer for a required argument."},
    {SVOERR_CALLBACK, "Error 1006: Failure in a callback."},
    {SVOERR_NO_PROBLEM, "Error 1009: No problem exists."},
    {SVOERR_BAD_PARAM_NUM, "Error 1013: Bad parameter number."},
    {SVOERR_PARAM_TOO_SMALL, "Error 1014: Parameter value too small."},
    {SVOERR_PARAM_TOO_BIG, "Error 1015: Parameter value too big."},
    {SVOERR_NOT_SUPPORTED, "Error 1017: Not supported by this version of the library."},
    {SVOERR_NOT_FOR_PROBTYPE, "Error 1018: Not available for this problem type."},
    {SVOERR_STR_PARAM_TOO_LONG, "Error 1026: String parameter value too long."},
    {SVOERR_NOT_FOR_QCP, "Error 1031: Not available for quadratic constraints."},
    {SVOERR_TERMINATED, "Error 1040: Optimisation terminated before it started."},
    {SVOERR_BAD_PARAM_TYPE, "Error 1045: Parameter has another type."},
    {SVOERR_INDEX_RANGE, "Error 1200: Index is outside its range."},
    {SVOERR_COL_INDEX_RANGE, "Error 1201: Column index is outside its range."},
    {SVOERR_ROW_INDEX_RANGE, "Error 1203: Row index is outside its range."},
    {SVOERR_NEGATIVE_SURPLUS, "Error 1207: Insufficient array space."},
    {SVOERR_NO_SOLUTION, "Error 1217: No solution exists."},
    {SVOERR_NO_NAMES, "Error 1219: No names exist."},
    {SVOERR_BAD_SENSE, "Error 1221: Bad row sense."},
    {SVOERR_BAD_CTYPE, "Error 1222: Bad column type."},
    {SVOERR_NAN, "Error 1225: Numeric entry is not a number (NaN) or, for a coefficient, infinite."},
    {SVOERR_BAD_LUB, "Error 1226: Bad bound type."},
    {SVOERR_NAME_NOT_FOUND, "Error 1227: Name not found."},
    {SVOERR_TOO_MANY_NONZEROS, "Error 1228: Too many non-zero coefficients."},
    {SVOERR_BAD_SOS_TYPE, "Error 1230: Bad special ordered set type."},
    {SVOERR_SEMICONT_NO_UB, "Error 1262: Semi-continuous column without a finite upper bound."},
    {SVOERR_GC_INFINITE_BOUND, "Error 1263: General constraint over a column without finite bounds."},
    {SVOERR_INTEGER_RANGE, "Error 1264: Integer values beyond 2^52 cannot be handled by the MIP solver."},
    {SVOERR_NOT_MIP, "Error 1232: Not available for a continuous problem."},
    {SVOERR_FILE_OPEN, "Error 1422: Could not open the file."},
    {SVOERR_FILE_READ, "Error 1423: Could not read the file."},
    {SVOERR_BAD_FILE_TYPE, "Error 1424: Unknown problem file type."},
    {SVOERR_FILE_WRITE, "Error 1425: Could not write the file."},
    {SVOERR_DISTRIBUTED, "Error 1811: Distributed optimisation is not available."},
    {SVOERR_SOLVER_FAILED, "Error 1850: The optimiser failed."},
    {SVOERR_CALLBACK_NOT_SUPPORTED,
     "Error 1860: Callbacks are not supported by this version of "
     "the library."},
    {SVOERR_Q_NOT_CONVEX, "Error 5002: Quadratic objective is not convex."},
    {SVOERR_Q_NOT_SYMMETRIC, "Error 5012: Quadratic objective matrix is not symmetric."},
};

const CodeText kStatuses[] = {
    {SVO_STAT_OPTIMAL, "optimal"},
    {SVO_STAT_UNBOUNDED, "unbounded"},
    {SVO_STAT_INFEASIBLE, "infeasible"},
    {SVO_STAT_INForUNBD, "infeasible or unbounded"},
    {SVO_STAT_OPTIMAL_INFEAS, "optimal with unscaled infeasibilities"},
    {6, "non-optimal solution after numerical difficulties"},
    {SVO_STAT_ABORT_IT_LIM, "iteration limit exceeded"},
    {SVO_STAT_ABORT_TIME_LIM, "time limit exceeded"},
    {SVO_STAT_ABORT_USER, "aborted by the terminate flag"},
    {SVO_STAT_OPTIMAL_RELAXED_SUM, "optimal relaxation (sum of violations)"},
    {SVO_STAT_CONFLICT_FEASIBLE, "the problem is feasible: no conflict"},
    {SVO_STAT_CONFLICT_MINIMAL, "minimal conflict"},
    {SVO_MIP_OPTIMAL, "integer optimal solution"},
    {SVO_MIP_OPTIMAL_TOL, "integer optimal, tolerance"},
    {SVO_MIP_INFEASIBLE, "integer infeasible"},
    {SVO_MIP_SOL_LIM, "solution limit exceeded"},
    {SVO_MIP_NODE_LIM_FEAS, "node limit exceeded, integer solution exists"},
    {SVO_MIP_NODE_LIM_INFEAS, "node limit exceeded, no integer solution"},
    {SVO_MIP_TIME_LIM_FEAS, "time limit exceeded, integer solution exists"},
    {SVO_MIP_TIME_LIM_INFEAS, "time limit exceeded, no integer solution"},
    {SVO_MIP_FAIL_FEAS, "optimiser failed, integer solution exists"},
    {SVO_MIP_FAIL_INFEAS, "optimiser failed, no integer solution"},
    {SVO_MIP_ABORT_FEAS, "aborted, integer solution exists"},
    {SVO_MIP_ABORT_INFEAS, "aborted, no integer solution"},
    {SVO_MIP_UNBOUNDED, "integer unbounded"},
    {SVO_MIP_INForUNBD, "integer infeasible or unbounded"},
};

// Linear scan in which the first match wins. The pointer returned is to a string literal, so
// callers never free it and it stays valid after an environment closes.
const char* findText(const CodeText* table, size_t n, int code) {
  for (size_t i = 0; i < n; ++i)
    if (table[i].code == code) return table[i].text;
  return nullptr;
}

}  // namespace

// Looks the handle up by pointer value and never dereferences it, so a null or already closed
// handle can be tested. The lock is released on return, before the caller goes on to use the
// environment.
bool isLiveEnv(SVOENV env) {
  if (!env) return false;
  std::lock_guard<std::mutex> lock(registryMutex());
  return registry().count(env) != 0;
}

void registerEnv(SVOENV env) {
  std::lock_guard<std::mutex> lock(registryMutex());
  registry().insert(env);
}

void unregisterEnv(SVOENV env) {
  std::lock_guard<std::mutex> lock(registryMutex());
  registry().erase(env);
}

// The row count comes from sizeof, so a row added to the table is found without another change.
const char* errorText(int code) { return findText(kErrors, sizeof(kErrors) / sizeof(kErrors[0]), code); }

const char* statusText(int stat) { return findText(kStatuses, sizeof(kStatuses) / sizeof(kStatuses[0]), stat); }

// The library's own output needs both the channel's own switch and a non-zero screen parameter;
// registered destinations get the message regardless of either.
void emit(SvoEnvironment* env, ChannelKind kind, const std::string& message) {
  SvoChannel& channel = env->channels[kind];
  if (channel.own && env->params->getInt(SVO_PARAM_SCREEN) != 0) {
    FILE* out = (kind == kWarning || kind == kError) ? stderr : stdout;
    std::fputs(message.c_str(), out);
    // The error texts in the table have no line end, so one is added for the stream. Destinations
    // get the text without it, and messages on other channels must bring their own.
    if (kind == kError) std::fputc('\n', out);
    std::fflush(out);
  }
  // A destination may remove itself while it runs: walk a copy.
  std::vector<std::pair<void*, SVOMSGFUNC*>> dests = channel.dests;
  for (auto& d : dests) {
    // Nothing thrown by a destination may cross the library's C interface.
    try {
      d.second(d.first, message.c_str());
    } catch (...) {
    }
  }
}

int report(SVOENV env, int code) {
  // isLiveEnv has let go of the registry lock by the time emit runs. This matters because the
  // mutex is not recursive and a destination may call back into the library.
  if (code != 0 && code != SVOERR_NEGATIVE_SURPLUS && isLiveEnv(env)) {
    const char* text = errorText(code);
    // A code missing from the table still yields a message: 9999 would give "Error 9999."
    std::string message = text ? text : "Error " + std::to_string(code) + ".";
    emit(env, kError, message);
  }
  return code;
}

bool terminateRequested(const SvoEnvironment* env) {
  volatile int* flag = env->terminate;
  // With no flag registered, termination is never requested.
  if (!flag) return false;
  return __atomic_load_n(flag, __ATOMIC_ACQUIRE) != 0;
}

}  // namespace sorvo

SvoEnvironment::SvoEnvironment()
    : params(std::make_unique<sorvo::ParamValues>()), opened(std::chrono::steady_clock::now()) {
  // Array position and kind must agree, since emit and SVOLgetchannels index the array by kind: k
  // = 2 gives channels[2] the kind kError.
  for (int k = 0; k < 4; ++k) {
    channels[k].env = this;
    channels[k].kind = static_cast<sorvo::ChannelKind>(k);
  }
  version = "1.0.0";
}

SvoEnvironment::~SvoEnvironment() {
  // Handles to problems that were not freed earlier become invalid here.
  for (SvoProblem* p : problems) delete p;
}

using sorvo::onEnv;

extern "C" {

// A failure here has no environment to report on, so it shows only in the status and the null
// result.
SVOENV SVOLopenSORVO(int* status_p) {
  SvoEnvironment* env = nullptr;
  int rc = sorvo::guarded([&] {
    env = new SvoEnvironment();
    sorvo::registerEnv(env);
    return 0;
  });
  if (rc) {
    // If the constructor threw, env is still null and the delete does nothing; if registering
    // threw, this frees the finished environment.
    delete env;
    env = nullptr;
  }
  if (status_p) *status_p = rc;
  return env;
}

// Does not go through onEnv, so failures come back as a code without a message.
int SVOLcloseSORVO(SVOENV* env_p) {
  if (!env_p) return SVOERR_NULL_POINTER;
  SVOENV env = *env_p;
  if (!sorvo::isLiveEnv(env)) return SVOERR_NO_ENVIRONMENT;
  // Unregistered before it is deleted, so the registry never lists an environment that is being
  // destroyed.
  sorvo::unregisterEnv(env);
  delete env;
  *env_p = nullptr;
  return 0;
}

const char* SVOLversion(SVOENV env) {
  if (!sorvo::isLiveEnv(env)) return nullptr;
  // The text belongs to the environment and is valid only until that is closed.
  return env->version.c_str();
}

SVOPROB SVOLcreateprob(SVOENV env, int* status_p, const char* probname) {
  SvoProblem* lp = nullptr;
  // Stays as the answer when the handle is not live; no message is sent then.
  int rc = SVOERR_NO_ENVIRONMENT;
  if (sorvo::isLiveEnv(env)) {
    rc = sorvo::report(env, sorvo::guarded([&] {
                         if (!probname) return SVOERR_NULL_POINTER;
                         auto p = std::make_unique<SvoProblem>(env);
                         p->name = probname;
                         // The unique_ptr keeps ownership until the insert has succeeded, so an
                         // exception there frees the problem and leaves lp null.
                         env->problems.insert(p.get());
                         lp = p.release();
                         return 0;
                       }));
  }
  if (status_p) *status_p = rc;
  return lp;
}

int SVOLfreeprob(SVOENV env, SVOPROB* lp_p) {
  return onEnv(env, [&](SvoEnvironment& e) {
    if (!lp_p) return SVOERR_NULL_POINTER;
    if (!sorvo::isLiveProblem(env, *lp_p)) return SVOERR_NO_PROBLEM;
    // Taken out of the set before the delete; otherwise the environment's destructor would delete
    // it a second time.
    e.problems.erase(*lp_p);
    delete *lp_p;
    *lp_p = nullptr;
    return 0;
  });
}

// The environment is ignored, so null will do. The buffer must hold SVO_MESSAGEBUFSIZE characters.
// An unknown code returns null but still fills the buffer with a fallback text.
const char* SVOLgeterrorstring(SVOENV, int errcode, char* buffer) {
  if (!buffer) return nullptr;
  const char* text = sorvo::errorText(errcode);
  if (text) {
    std::snprintf(buffer, SVO_MESSAGEBUFSIZE, "%s", text);
    return buffer;
  }
  std::snprintf(buffer, SVO_MESSAGEBUFSIZE, "Error %d: Unknown error code.", errcode);
  return nullptr;
}

const char* SVOgetstatstring(SVOENV, int statind, char* buffer) {
  if (!buffer) return nullptr;
  const char* text = sorvo::statusText(statind);
  if (!text) {
    std::snprintf(buffer, SVO_MESSAGEBUFSIZE, "unknown status %d", statind);
    return nullptr;
  }
  std::snprintf(buffer, SVO_MESSAGEBUFSIZE, "%s", text);
  return buffer;
}

// Each output pointer may be null. The channels handed out are elements of the environment's own
// array: callers must not free them or use them after closing.
int SVOLgetchannels(SVOENV env, SVOCHANNEL* results_p, SVOCHANNEL* warning_p, SVOCHANNEL* error_p, SVOCHANNEL* log_p) {
  return onEnv(env, [&](SvoEnvironment& e) {
    if (results_p) *results_p = &e.channels[sorvo::kResults];
    if (warning_p) *warning_p = &e.channels[sorvo::kWarning];
    if (error_p) *error_p = &e.channels[sorvo::kError];
    if (log_p) *log_p = &e.channels[sorvo::kLog];
    return 0;
  });
}

namespace {
// Compares addresses only, so a null pointer or another environment's channel is refused without
// being read.
bool ownsChannel(const SvoEnvironment& e, SVOCHANNEL channel) {
  for (const SvoChannel& c : e.channels)
    if (&c == channel) return true;
  return false;
}
}  // namespace

// Silences the channel entirely. On the error channel this also silences the messages of report,
// while the codes are still returned.
int SVOLdisconnectchannel(SVOENV env, SVOCHANNEL channel) {
  return onEnv(env, [&](SvoEnvironment& e) {
    if (!ownsChannel(e, channel)) return SVOERR_BAD_ARGUMENT;
    channel->own = false;
    channel->dests.clear();
    return 0;
  });
}

// Restores only the library's own output; functions dropped by a disconnect have to be added
// again.
int SVOLconnectchannel(SVOENV env, SVOCHANNEL channel) {
  return onEnv(env, [&](SvoEnvironment& e) {
    if (!ownsChannel(e, channel)) return SVOERR_BAD_ARGUMENT;
    channel->own = true;
    return 0;
  });
}

int SVOLaddfuncdest(SVOENV env, SVOCHANNEL channel, void* handle, SVOMSGFUNC* msgfunc) {
  return onEnv(env, [&](SvoEnvironment& e) {
    if (!ownsChannel(e, channel)) return SVOERR_BAD_ARGUMENT;
    if (!msgfunc) return SVOERR_NULL_POINTER;
    // Duplicates are kept: a pair added twice is called twice for each message, in the order
    // added, and needs two removals.
    channel->dests.emplace_back(handle, msgfunc);
    return 0;
  });
}

int SVOLdelfuncdest(SVOENV env, SVOCHANNEL channel, void* handle, SVOMSGFUNC* msgfunc) {
  return onEnv(env, [&](SvoEnvironment& e) {
    if (!ownsChannel(e, channel)) return SVOERR_BAD_ARGUMENT;
    auto& d = channel->dests;
    for (auto it = d.begin(); it != d.end(); ++it) {
      if (it->first == handle && it->second == msgfunc) {
        // The erase invalidates the iterator, so the loop ends here with just the first match
        // removed.
        d.erase(it);
        return 0;
      }
    }
    return SVOERR_BAD_ARGUMENT;
  });
}

int SVOLsetterminate(SVOENV env, volatile int* terminate_p) {
  return onEnv(env, [&](SvoEnvironment& e) {
    // Stores the address, not the value, so the caller's int must outlive its use here. Passing
    // null removes the flag.
    e.terminate = terminate_p;
    return 0;
  });
}

// Seconds since the environment was opened, on a steady clock that changes to the system time do
// not affect.
int SVOLgettime(SVOENV env, double* time_p) {
  return onEnv(env, [&](SvoEnvironment& e) {
    if (!time_p) return SVOERR_NULL_POINTER;
    *time_p = std::chrono::duration<double>(std::chrono::steady_clock::now() - e.opened).count();
    return 0;
  });
}

int SVOLgetdettime(SVOENV env, double* ticks_p) {
  return onEnv(env, [&](SvoEnvironment& e) {
    if (!ticks_p) return SVOERR_NULL_POINTER;
    *ticks_p = e.ticks;
    return 0;
  });
}

int SVOLgetnumcores(SVOENV env, int* cores_p) {
  return onEnv(env, [&](SvoEnvironment&) {
    if (!cores_p) return SVOERR_NULL_POINTER;
    // The standard lets this return 0 when the count is unknown; the caller then gets 1.
    unsigned n = std::thread::hardware_concurrency();
    *cores_p = n ? static_cast<int>(n) : 1;
    return 0;
  });
}

}  // extern "C"
