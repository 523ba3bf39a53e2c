// Holds a clean-up until the object it guards is handed over: the clean-up runs when the guard
// ends still holding it (an exception on the way), never after release.
#pragma once

#include <utility>

template <class CleanUp>
class KivKSROwningGuard {
public:
  explicit KivKSROwningGuard(CleanUp cleanUp) : cleanUp_(std::move(cleanUp)) {}
  KivKSROwningGuard(const KivKSROwningGuard&) = delete;
  KivKSROwningGuard& operator=(const KivKSROwningGuard&) = delete;
  ~KivKSROwningGuard() {
    if (held_) cleanUp_();
  }
  // The object is handed over: nothing to clean up.
  void release() { held_ = false; }

private:
  CleanUp cleanUp_;
  bool held_ = true;
};
