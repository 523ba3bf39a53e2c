#include "kiv/end_watch.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "env/end_watch_table.h"
#include "kiv/env.h"
#include "kiv/extractable.h"

void KivEndWatcher::watchedEnvEnded(KivEnvI*) {}
bool KivEndWatcher::isToldFirst() const { return false; }

namespace {
// Adds the watchers of a set that are told first, each once (a watcher may watch many referents).
template <class Watchers>
void endWatchAddFirst(const Watchers& watchers, std::vector<KivEndWatcher*>& first) {
  for (KivEndWatcher* watcher : watchers)
    if (watcher->isToldFirst() && std::find(first.begin(), first.end(), watcher) == first.end())
      first.push_back(watcher);
}
}  // namespace

std::mutex& KivEndWatchTable::lock() {
  static std::mutex watchesLock;
  return watchesLock;
}

void KivEndWatchTable::watch(KivExtractableI* referent, KivEndWatcher* watcher) {
  const std::lock_guard<std::mutex> guard(lock());
  watches_[referent].insert(watcher);
}

void KivEndWatchTable::unwatch(KivExtractableI* referent, KivEndWatcher* watcher) {
  const std::lock_guard<std::mutex> guard(lock());
  auto watched = watches_.find(referent);
  if (watched == watches_.end()) return;
  Watchers& watchers = watched->second;
  auto it = watchers.find(watcher);
  if (it == watchers.end()) return;
  watchers.erase(it);
  if (watchers.empty()) watches_.erase(watched);
}

void KivEndWatchTable::ended(KivExtractableI* referent) {
  std::vector<KivEndWatcher*> first;
  {
    const std::lock_guard<std::mutex> guard(lock());
    auto watched = watches_.find(referent);
    if (watched == watches_.end()) return;
    endWatchAddFirst(watched->second, first);
  }
  for (KivEndWatcher* watcher : first) {
    unwatch(referent, watcher);
    watcher->referentEnded(referent);
  }
  Watchers watchers;
  {
    const std::lock_guard<std::mutex> guard(lock());
    auto watched = watches_.find(referent);
    if (watched == watches_.end()) return;
    watchers = std::move(watched->second);
    watches_.erase(watched);
  }
  for (KivEndWatcher* watcher : watchers) watcher->referentEnded(referent);
}

void KivEndWatchTable::tellFirstOfEnvEnd(KivEnvI* env) {
  std::vector<KivEndWatcher*> first;
  {
    const std::lock_guard<std::mutex> guard(lock());
    for (const auto& [referent, watchers] : watches_) endWatchAddFirst(watchers, first);
  }
  for (KivEndWatcher* watcher : first) watcher->watchedEnvEnded(env);
}

void KivEndWatchTable::envEnded(KivEnvI* env) {
  std::unordered_map<KivExtractableI*, Watchers> watches;
  {
    const std::lock_guard<std::mutex> guard(lock());
    watches.swap(watches_);
  }
  for (auto& [referent, watchers] : watches)
    for (KivEndWatcher* watcher : watchers)
      if (!watcher->isToldFirst()) watcher->watchedEnvEnded(env);
}

void KivWatchEnd(KivExtractableI* referent, KivEndWatcher* watcher) {
  if (referent == nullptr) return;
  KivEnvI* env = referent->getEnv();
  if (env->isEnding()) return;
  KivEndWatchTable* table;
  {
    const std::lock_guard<std::mutex> guard(KivEndWatchTable::lock());
    if (env->endWatches == nullptr) env->endWatches = new KivEndWatchTable();
    table = env->endWatches;
  }
  table->watch(referent, watcher);
}

void KivUnwatchEnd(KivEnvI* env, KivExtractableI* referent, KivEndWatcher* watcher) {
  if (referent == nullptr || env == nullptr) return;
  KivEndWatchTable* table;
  {
    const std::lock_guard<std::mutex> guard(KivEndWatchTable::lock());
    table = env->endWatches;
  }
  if (table != nullptr) table->unwatch(referent, watcher);
}

void KivEnvI::endEndWatches() {
  KivEndWatchTable* table;
  {
    const std::lock_guard<std::mutex> guard(KivEndWatchTable::lock());
    table = endWatches;
  }
  if (table == nullptr) return;
  // Told while the table is in place: what they stop may still end its own watches.
  table->tellFirstOfEnvEnd(this);
  {
    const std::lock_guard<std::mutex> guard(KivEndWatchTable::lock());
    endWatches = nullptr;
  }
  table->envEnded(this);
  delete table;
}
