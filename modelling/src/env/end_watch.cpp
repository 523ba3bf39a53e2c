#include "kiv/end_watch.h"

#include <unordered_map>
#include <vector>

#include "env/end_watch_table.h"
#include "kiv/env.h"
#include "kiv/extractable.h"

void KivEndWatcher::watchedEnvEnded(KivEnvI*) {}

void KivEndWatchTable::watch(KivExtractableI* referent, KivEndWatcher* watcher) { watches_.emplace(referent, watcher); }

void KivEndWatchTable::unwatch(KivExtractableI* referent, KivEndWatcher* watcher) {
  auto [first, last] = watches_.equal_range(referent);
  for (auto it = first; it != last; ++it) {
    if (it->second == watcher) {
      watches_.erase(it);
      return;
    }
  }
}

void KivEndWatchTable::ended(KivExtractableI* referent) {
  auto [first, last] = watches_.equal_range(referent);
  if (first == last) return;
  std::vector<KivEndWatcher*> watchers;
  for (auto it = first; it != last; ++it) watchers.push_back(it->second);
  watches_.erase(first, last);
  for (KivEndWatcher* watcher : watchers) watcher->referentEnded(referent);
}

void KivEndWatchTable::envEnded(KivEnvI* env) {
  std::unordered_multimap<KivExtractableI*, KivEndWatcher*> watches;
  watches.swap(watches_);
  for (auto& [referent, watcher] : watches) watcher->watchedEnvEnded(env);
}

void KivWatchEnd(KivExtractableI* referent, KivEndWatcher* watcher) {
  if (referent == nullptr) return;
  KivEnvI* env = referent->getEnv();
  if (env->isEnding()) return;
  if (env->endWatches == nullptr) env->endWatches = new KivEndWatchTable();
  env->endWatches->watch(referent, watcher);
}

void KivUnwatchEnd(KivEnvI* env, KivExtractableI* referent, KivEndWatcher* watcher) {
  if (referent == nullptr || env == nullptr) return;
  if (env->endWatches != nullptr) env->endWatches->unwatch(referent, watcher);
}

void KivEnvI::endEndWatches() {
  KivEndWatchTable* table = endWatches;
  endWatches = nullptr;
  if (table == nullptr) return;
  table->envEnded(this);
  delete table;
}
