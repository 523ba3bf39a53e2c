// Restoring state when a scope is left: KivAtScopeExit runs its action however the scope is left,
// KivOnUnwind only when an exception leaves it (a step to undo unless the work completed). A
// failure of the undo step itself is dropped: the failure that started the unwinding is the one
// the caller sees.
//
//   KivOnUnwind undo([&] { --useCounts_[i]; });
//   ok = extractImpl(e, object);  // a failure gives the count back
#pragma once

#include <exception>
#include <utility>

template <class Action>
class KivAtScopeExit {
public:
  explicit KivAtScopeExit(Action action) : action_(std::move(action)) {}
  ~KivAtScopeExit() { action_(); }
  KivAtScopeExit(const KivAtScopeExit&) = delete;
  KivAtScopeExit& operator=(const KivAtScopeExit&) = delete;

private:
  Action action_;
};

template <class Action>
class KivOnUnwind {
public:
  explicit KivOnUnwind(Action action) : action_(std::move(action)), exceptions_(std::uncaught_exceptions()) {}
  ~KivOnUnwind() {
    if (std::uncaught_exceptions() <= exceptions_) return;
    try {
      action_();
    } catch (...) {
    }
  }
  KivOnUnwind(const KivOnUnwind&) = delete;
  KivOnUnwind& operator=(const KivOnUnwind&) = delete;

private:
  Action action_;
  int exceptions_;
};
