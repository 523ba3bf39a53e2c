// The environment's table of end watches (kiv/end_watch.h): watched extractable to watchers.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kiv/env.h"

class KivEndWatcher;
class KivExtractableI;

// The solutions of the workers of a parallel search, each on its own thread, watch the modelling
// objects of the master's environment: every solution made or dropped starts or stops a watch on
// each of its variables, the same variables on every thread. So the table is cut into shards, one
// for each thread as a rule (threads take them in turn as they first watch), each under a lock of
// its own: a thread starts its watches in its own shard and finds them there when it stops them,
// and waits for nobody (one lock for all the threads held the workers of a multi-point search off
// their processors). A watch stopped on another thread is looked for in the other shards that hold
// watches; the end of a referent, and of the environment, visit them all. The watchers are told
// outside the locks (a watcher may stop its other watches).
class KivEndWatchTable {
public:
  // Guards the making and the dropping of an environment's table, not the watches.
  static std::mutex& lock();
  // The environment's table, or none; read without the lock.
  static KivEndWatchTable* of(KivEnvI* env) {
    return std::atomic_ref<KivEndWatchTable*>(env->endWatches).load(std::memory_order_acquire);
  }
  static void set(KivEnvI* env, KivEndWatchTable* table) {
    std::atomic_ref<KivEndWatchTable*>(env->endWatches).store(table, std::memory_order_release);
  }
  void watch(KivExtractableI* referent, KivEndWatcher* watcher);
  void unwatch(KivExtractableI* referent, KivEndWatcher* watcher);
  // Tells the watchers told first (their watch dropped), then drops the referent's other watches
  // and tells each of those watchers.
  void ended(KivExtractableI* referent);
  // Tells the watchers told first that the environment ends; the watches stay.
  void tellFirstOfEnvEnd(KivEnvI* env);
  // Drops every watch, then tells each other watcher that the environment ends.
  void envEnded(KivEnvI* env);

  static constexpr std::size_t ShardCount = 16;

private:
  // The watchers of each watched extractable, a watcher as many times as it watches it: a watch
  // stops in constant time however many watchers the extractable has (the instances of a forall
  // all watch the forall).
  using Watchers = std::unordered_multiset<KivEndWatcher*>;
  using Watches = std::unordered_map<KivExtractableI*, Watchers>;
  struct alignas(64) Shard {
    std::mutex lock;
    Watches watches;
    // The watches held, read without the lock to pass over an empty shard.
    std::atomic<std::size_t> count{0};
  };
  // The calling thread's shard.
  static std::size_t ownShard();
  // Drops one watch of the watcher on the referent from the shard; false when it holds none.
  static bool dropFrom(Shard& shard, KivExtractableI* referent, KivEndWatcher* watcher);
  Shard shards_[ShardCount];
};
