// The recycle bin of an environment: collects the extractables of one destruction, lets their
// users end themselves, tells the algorithms and deletes the batch.
#pragma once

#include <cstdint>
#include <exception>

#include "kiv/env_hash_table.h"
#include "kiv/extractable.h"
#include "kiv/memory.h"
#include "kiv/types.h"

class KivChangeRefusal;
class KivUsersIndex;

class KivRecycleBinI : public KivEnvObjectI {
public:
  static constexpr KivInt DestroyedBuckets = 31;

  // The algorithms' refusals during one destruction: the first one is raised once the destruction
  // is complete, with the extractables of the later ones merged into it.
  class Refusals {
  public:
    // Called in the handler of a refusal.
    void keep(KivChangeRefusal& refusal);
    void raiseIfAny();

  private:
    std::exception_ptr first_;
    KivChangeRefusal* refusal_ = nullptr;
  };

  explicit KivRecycleBinI(KivEnvI* env);
  ~KivRecycleBinI() override;
  KivRecycleBinI(const KivRecycleBinI&) = delete;
  KivRecycleBinI& operator=(const KivRecycleBinI&) = delete;

  // Schedules the extractable: ignored when its slot is free, its identity is -1 or its slot
  // already holds the end marker; while a batch is deleted it goes to `later`, otherwise its slot
  // receives the end marker and it joins `pending`.
  void add(KivExtractableI* extractable);
  // The same for every element.
  void addArray(const KivExtractableArray& array);
  // Every live extractable that uses a marked one ends itself, until nothing new joins; then a
  // KivRemoveFromAllChange carrying `pending` is broadcast. An algorithm's refusal is kept and
  // does not stop the destruction.
  void notifyUsers(Refusals& refusals);
  // Deletes `pending` round after round (each round broadcast as a KivDestroyExtractableArray,
  // then deleted from the last to the first), until nothing was added meanwhile. Refusals as above.
  void deletePending(Refusals& refusals);
  // `pending` becomes a copy of `later` (each marked); `later` is emptied; `deleting` cleared.
  void promoteLater();
  // Empties both arrays and `destroyed`, clears `deleting`.
  void reset();
  // Gives up the running destruction: the pending extractables get their identity slots back
  // (they stay alive), then reset.
  void abandon();

  // Whether the running destruction already deleted this reference-counted expression.
  bool isDestroyed(KivExtractableI* extractable) const;
  // Records a reference-counted expression deleted by the running destruction.
  void addDestroyed(KivExtractableI* extractable);

  // An identity given back, for the index of users that the sweep keeps from its first run on
  // (identities handed out again reach it through the identity table's hook). Whoever still holds
  // the object reads it as ended without having seen it marked by a sweep: such releases are
  // counted (see getUnsweptReleases).
  void noteReleased(KivInt id);
  // Gives back the identity of an object that is deleted right after; `uncounted` when its users
  // were swept (or nobody may hold it).
  void releaseDeleted(KivExtractableI* extractable, bool uncounted);
  // Releases counted since the bin was made: every release but those of a batch whose users were
  // swept, of objects ended at once (KivEnvI::endExtractableNow without keeping the memory) and of
  // objects of the last removal from all users when no list took a member since it completed.
  std::uint64_t getUnsweptReleases() const { return unsweptReleases_; }
  // A removal from all users completed: every list was asked with these marks set (the ones that
  // were live are remembered, when they are few).
  void noteRemoved(const KivExtractableArray& marked);
  // A list is about to take a member; `holder` is the model that owns the list (null for other
  // lists), whose users' index links it to the member.
  void noteListAddition(KivExtractableI* holder, KivExtractableI* member);

  // While the sweep of users runs: the marked extractables (`pending`), else null. Whoever holds
  // members may look only at those marked since it last looked, in the same sweep (see the serial).
  const KivExtractableArray* getSweepMarks() const { return sweeping_ ? &pending_ : nullptr; }
  // Counts the sweeps of users.
  KivInt getSweepSerial() const { return sweepSerial_; }
  // Marks that are not in `pending` are set meanwhile (the environment's removal from all users):
  // the sweep's marks are not offered until the returned value is handed back to resumeSweep.
  bool suspendSweep() {
    const bool was = sweeping_;
    sweeping_ = false;
    return was;
  }
  void resumeSweep(bool was) { sweeping_ = was; }
  // Null before the first sweep.
  const KivUsersIndex* getUsersIndex() const { return users_; }
  // The index of users, made on first use.
  KivUsersIndex* usersIndex();

  const KivExtractableArray& getPending() const { return pending_; }
  const KivExtractableArray& getLater() const { return later_; }
  bool isDeleting() const { return deleting_ != 0; }

private:
  // Releases the identity, remembers a referenced expression in `destroyed`, deletes the object.
  void deleteOne(KivExtractableI* extractable);

  KivExtractableArray pending_;
  KivExtractableArray later_;
  KivInt deleting_ = 0;
  KivAny2AnyHashTable* destroyed_ = nullptr;
  KivUsersIndex* users_ = nullptr;
  std::uint64_t unsweptReleases_ = 0;
  KivInt sweepSerial_ = 0;
  bool sweeping_ = false;
  // The users of `pending` were swept (cleared when `later` is promoted).
  bool swept_ = false;
  bool uncountedRelease_ = false;
  // The identity given back is one of a batch whose users were swept.
  bool sweptRelease_ = false;
  // The identities of the last removal from all users not given back since, and the count of
  // list additions when it completed.
  static constexpr KivInt RemovedRemembered = 8;
  KivInt removed_[RemovedRemembered] = {};
  KivInt removedCount_ = 0;
  std::uint64_t listAdditions_ = 0;
  std::uint64_t additionsAtRemoval_ = 0;
  // The index of users' count of links made when that removal completed.
  std::uint64_t linksAtRemoval_ = 0;
};
