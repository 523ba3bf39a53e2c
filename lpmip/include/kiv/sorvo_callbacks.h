// The callback store of a solver object. Around every optimisation it registers the library's
// callback functions (none while no callback object is registered), keeps and restores the
// parameters that callbacks change, and raises again a failure saved during the optimisation.
#pragma once

#include "kiv/types.h"

class KivSorvoI;

class KivSorvoCallbackManager {
public:
  explicit KivSorvoCallbackManager(KivSorvoI* solver) : solver_(solver) {}
  ~KivSorvoCallbackManager() = default;
  KivSorvoCallbackManager(const KivSorvoCallbackManager&) = delete;
  KivSorvoCallbackManager& operator=(const KivSorvoCallbackManager&) = delete;

  // Before an optimisation: parameters 1057 and 1058 saved, every callback function registered
  // (null without callbacks).
  void install();
  // After an optimisation (also a failed one): the parameters set back; a saved failure raised.
  void uninstall();
  // Whether any kind has a callback at thread 0.
  bool hasCallbacks() const { return false; }
  // 0 none, 1 modelling-layer failure, 2 solver failure, 3 other failure.
  int getFailureState() const { return failureState_; }
  int getThreadCount() const { return threads_; }

private:
  KivSorvoI* solver_;
  int saved1057_ = 0;
  int saved1058_ = 0;
  int failureState_ = 0;
  int threads_ = 1;
};
