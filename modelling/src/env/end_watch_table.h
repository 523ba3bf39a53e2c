// The environment's table of end watches (kiv/end_watch.h): watched extractable to watchers.
#pragma once

#include <mutex>
#include <unordered_map>
#include <unordered_set>

class KivEndWatcher;
class KivEnvI;
class KivExtractableI;

// The watches of every environment are kept under one lock: the solutions of the workers of a
// parallel search, each on its own thread, hold the modelling objects of the master's environment.
// The watchers are told outside the lock (a watcher may stop its other watches).
class KivEndWatchTable {
public:
  static std::mutex& lock();
  void watch(KivExtractableI* referent, KivEndWatcher* watcher);
  void unwatch(KivExtractableI* referent, KivEndWatcher* watcher);
  // Tells the watchers told first (their watch dropped), then drops the referent's other watches
  // and tells each of those watchers.
  void ended(KivExtractableI* referent);
  // Tells the watchers told first that the environment ends; the watches stay.
  void tellFirstOfEnvEnd(KivEnvI* env);
  // Drops every watch, then tells each other watcher that the environment ends.
  void envEnded(KivEnvI* env);

private:
  // The watchers of each watched extractable, a watcher as many times as it watches it: a watch
  // stops in constant time however many watchers the extractable has (the instances of a forall
  // all watch the forall).
  using Watchers = std::unordered_multiset<KivEndWatcher*>;
  std::unordered_map<KivExtractableI*, Watchers> watches_;
};
