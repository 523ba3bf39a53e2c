// Objects that keep a plain pointer to an extractable they do not own (an indicator variable's
// constraint, a forall range's owner, a solution's stored variables) watch its end: when the
// extractable is destroyed they hear of it and drop or update what pointed to it, so that nothing
// reads the freed object later. Watches live in the extractable's environment.
#pragma once

class KivEnvI;
class KivExtractableI;

class KivEndWatcher {
public:
  // The watched extractable is being destroyed (the watch is already gone).
  virtual void referentEnded(KivExtractableI* referent) = 0;
  // The environment ends: every watch on it is gone; nothing here.
  virtual void watchedEnvEnded(KivEnvI* env);
  // A watcher that stops other threads' use of the referents (a parallel search stopping its
  // workers) is told first, while the other watchers still watch, and is told of the end of the
  // environment before any other watcher; false here.
  virtual bool isToldFirst() const;

protected:
  KivEndWatcher() = default;
  KivEndWatcher(const KivEndWatcher&) = default;
  KivEndWatcher& operator=(const KivEndWatcher&) = default;
  ~KivEndWatcher() = default;
};

// Starts a watch on a live referent (nothing for a null one or while its environment ends).
void KivWatchEnd(KivExtractableI* referent, KivEndWatcher* watcher);
// Stops a watch; env is the referent's environment, so that the referent itself is not read.
// Nothing when the watch is not there (the referent ended, or its environment did).
void KivUnwatchEnd(KivEnvI* env, KivExtractableI* referent, KivEndWatcher* watcher);
