// The environment's abort request: a word of the environment that is set once the environment has
// been asked to abort, and that long-running operations poll (they then raise
// KivEnv::AbortException). It may be set from any thread.
#pragma once

#include <atomic>

#include "kiv/env.h"

// The bit of the environment's flags word that holds the request.
inline constexpr KivInt KivEnvAbortRequestFlag = KivInt(1) << 40;

inline void KivSetAbortRequested(KivEnvI* env) { std::atomic_ref<KivInt>(env->flags).fetch_or(KivEnvAbortRequestFlag); }

inline void KivClearAbortRequested(KivEnvI* env) {
  std::atomic_ref<KivInt>(env->flags).fetch_and(~KivEnvAbortRequestFlag);
}

inline bool KivIsAbortRequested(KivEnvI* env) {
  return (std::atomic_ref<KivInt>(env->flags).load(std::memory_order_relaxed) & KivEnvAbortRequestFlag) != 0;
}
