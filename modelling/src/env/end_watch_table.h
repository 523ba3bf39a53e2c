// The environment's table of end watches (kiv/end_watch.h): watched extractable to watchers.
#pragma once

#include <unordered_map>

class KivEndWatcher;
class KivEnvI;
class KivExtractableI;

class KivEndWatchTable {
public:
  void watch(KivExtractableI* referent, KivEndWatcher* watcher);
  void unwatch(KivExtractableI* referent, KivEndWatcher* watcher);
  // Drops the referent's watches, then tells each of its watchers.
  void ended(KivExtractableI* referent);
  // Drops every watch, then tells each watcher that the environment ends.
  void envEnded(KivEnvI* env);

private:
  std::unordered_multimap<KivExtractableI*, KivEndWatcher*> watches_;
};
