// The recycle bin of an environment: collects the extractables of one destruction, lets their
// users end themselves, tells the algorithms and deletes the batch.
#pragma once

#include "kiv/env_hash_table.h"
#include "kiv/extractable.h"
#include "kiv/memory.h"
#include "kiv/types.h"

class KivRecycleBinI : public KivEnvObjectI {
public:
  static constexpr KivInt DestroyedBuckets = 31;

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
  // KivRemoveFromAllChange carrying `pending` is broadcast.
  void notifyUsers();
  // Deletes `pending` round after round (each round broadcast as a KivDestroyExtractableArray,
  // then deleted from the last to the first), until nothing was added meanwhile.
  void deletePending();
  // `pending` becomes a copy of `later` (each marked); `later` is emptied; `deleting` cleared.
  void promoteLater();
  // Empties both arrays and `destroyed`, clears `deleting`.
  void reset();

  // Whether the running destruction already deleted this reference-counted expression.
  bool isDestroyed(KivExtractableI* extractable) const;
  // Records a reference-counted expression deleted by the running destruction.
  void addDestroyed(KivExtractableI* extractable);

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
};
