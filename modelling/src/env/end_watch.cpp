/*
 * Tells watchers when an extractable they watch, or its whole environment, comes to an end. The
 * table is made at an environment's first watch and holds the watches in locked shards; unwatching
 * tries the calling thread's shard before the others. Both kinds of ending tell the told-first
 * watchers before the rest, gathering them under the locks and calling them after release.
 * endEndWatches has to unhook the table before it deletes it.
 */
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

std::size_t KivEndWatchTable::ownShard() {
  static std::atomic<std::size_t> next{0};
  // Fixed at a thread's first use and the same for every environment's table: the first 16 threads
  // get shards 0 to 15, and the 17th shares shard 0.
  thread_local const std::size_t shard = next.fetch_add(1, std::memory_order_relaxed) % ShardCount;
  return shard;
}

void KivEndWatchTable::watch(KivExtractableI* referent, KivEndWatcher* watcher) {
  Shard& shard = shards_[ownShard()];
  const std::lock_guard<std::mutex> guard(shard.lock);
  shard.watches[referent].insert(watcher);
  shard.count.fetch_add(1, std::memory_order_relaxed);
}

bool KivEndWatchTable::dropFrom(Shard& shard, KivExtractableI* referent, KivEndWatcher* watcher) {
  const std::lock_guard<std::mutex> guard(shard.lock);
  auto watched = shard.watches.find(referent);
  if (watched == shard.watches.end()) return false;
  Watchers& watchers = watched->second;
  auto it = watchers.find(watcher);
  if (it == watchers.end()) return false;
  // Erasing by iterator drops a single watch; erasing by value would drop all of this watcher's
  // watches on the referent.
  watchers.erase(it);
  if (watchers.empty()) shard.watches.erase(watched);
  shard.count.fetch_sub(1, std::memory_order_relaxed);
  return true;
}

void KivEndWatchTable::unwatch(KivExtractableI* referent, KivEndWatcher* watcher) {
  const std::size_t own = ownShard();
  // At most one watch goes per call. The other shards matter when the watch was started on another
  // thread.
  if (dropFrom(shards_[own], referent, watcher)) return;
  for (std::size_t k = 0; k < ShardCount; ++k)
    if (k != own && shards_[k].count.load(std::memory_order_relaxed) > 0 && dropFrom(shards_[k], referent, watcher))
      return;
}

void KivEndWatchTable::ended(KivExtractableI* referent) {
  std::vector<KivEndWatcher*> first;
  bool watched = false;
  for (Shard& shard : shards_) {
    if (shard.count.load(std::memory_order_relaxed) == 0) continue;
    const std::lock_guard<std::mutex> guard(shard.lock);
    auto found = shard.watches.find(referent);
    if (found == shard.watches.end()) continue;
    watched = true;
    endWatchAddFirst(found->second, first);
  }
  if (!watched) return;
  for (KivEndWatcher* watcher : first) {
    unwatch(referent, watcher);
    watcher->referentEnded(referent);
  }
  // Gathered afresh after the first calls, since those watchers may have stopped other watches; a
  // watch stopped by then is not told.
  std::vector<KivEndWatcher*> others;
  for (Shard& shard : shards_) {
    if (shard.count.load(std::memory_order_relaxed) == 0) continue;
    const std::lock_guard<std::mutex> guard(shard.lock);
    auto found = shard.watches.find(referent);
    if (found == shard.watches.end()) continue;
    others.insert(others.end(), found->second.begin(), found->second.end());
    // The count falls by the number of watches, not of referents: a referent with 3 watches in
    // this shard takes 3 off.
    shard.count.fetch_sub(found->second.size(), std::memory_order_relaxed);
    shard.watches.erase(found);
  }
  for (KivEndWatcher* watcher : others) watcher->referentEnded(referent);
}

void KivEndWatchTable::tellFirstOfEnvEnd(KivEnvI* env) {
  std::vector<KivEndWatcher*> first;
  for (Shard& shard : shards_) {
    const std::lock_guard<std::mutex> guard(shard.lock);
    for (const auto& [referent, watchers] : shard.watches) endWatchAddFirst(watchers, first);
  }
  for (KivEndWatcher* watcher : first) watcher->watchedEnvEnded(env);
}

void KivEndWatchTable::envEnded(KivEnvI* env) {
  std::vector<Watches> dropped(ShardCount);
  for (std::size_t k = 0; k < ShardCount; ++k) {
    const std::lock_guard<std::mutex> guard(shards_[k].lock);
    // Swapping empties the shard under its lock and leaves the watches in a local that the calls
    // below can walk without one.
    dropped[k].swap(shards_[k].watches);
    shards_[k].count.store(0, std::memory_order_relaxed);
  }
  for (const Watches& watches : dropped)
    for (const auto& [referent, watchers] : watches)
      for (KivEndWatcher* watcher : watchers)
        if (!watcher->isToldFirst()) watcher->watchedEnvEnded(env);
}

void KivWatchEnd(KivExtractableI* referent, KivEndWatcher* watcher) {
  if (referent == nullptr) return;
  KivEnvI* env = referent->getEnv();
  if (env->isEnding()) return;
  KivEndWatchTable* table = KivEndWatchTable::of(env);
  if (table == nullptr) {
    const std::lock_guard<std::mutex> guard(KivEndWatchTable::lock());
    // Looked up again under the lock: another thread may have made the table since the first look,
    // and a second table would displace it together with its watches.
    table = KivEndWatchTable::of(env);
    if (table == nullptr) {
      table = new KivEndWatchTable();
      KivEndWatchTable::set(env, table);
    }
  }
  table->watch(referent, watcher);
}

void KivUnwatchEnd(KivEnvI* env, KivExtractableI* referent, KivEndWatcher* watcher) {
  if (referent == nullptr || env == nullptr) return;
  if (KivEndWatchTable* table = KivEndWatchTable::of(env)) table->unwatch(referent, watcher);
}

void KivEnvI::endEndWatches() {
  KivEndWatchTable* table = KivEndWatchTable::of(this);
  if (table == nullptr) return;
  // Told while the table is in place: what they stop may still end its own watches.
  table->tellFirstOfEnvEnd(this);
  {
    // Once the table is unhooked, a KivUnwatchEnd made by a watcher that envEnded tells no longer
    // reaches it, so the sets being walked stay as they are.
    const std::lock_guard<std::mutex> guard(KivEndWatchTable::lock());
    KivEndWatchTable::set(this, nullptr);
  }
  table->envEnded(this);
  delete table;
}
