#include "kiv/end_watch.h"

#include <unordered_map>
#include <utility>

#include "env/end_watch_table.h"
#include "kiv/env.h"
#include "kiv/extractable.h"

void KivEndWatcher::watchedEnvEnded(KivEnvI*) {}

void KivEndWatchTable::watch(KivExtractableI* referent, KivEndWatcher* watcher) { watches_[referent].insert(watcher); }

void KivEndWatchTable::unwatch(KivExtractableI* referent, KivEndWatcher* watcher) {
  auto watched = watches_.find(referent);
  if (watched == watches_.end()) return;
  Watchers& watchers = watched->second;
  auto it = watchers.find(watcher);
  if (it == watchers.end()) return;
  watchers.erase(it);
  if (watchers.empty()) watches_.erase(watched);
}

void KivEndWatchTable::ended(KivExtractableI* referent) {
  auto watched = watches_.find(referent);
  if (watched == watches_.end()) return;
  const Watchers watchers = std::move(watched->second);
  watches_.erase(watched);
  for (KivEndWatcher* watcher : watchers) watcher->referentEnded(referent);
}

void KivEndWatchTable::envEnded(KivEnvI* env) {
  std::unordered_map<KivExtractableI*, Watchers> watches;
  watches.swap(watches_);
  for (auto& [referent, watchers] : watches)
    for (KivEndWatcher* watcher : watchers) watcher->watchedEnvEnded(env);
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
