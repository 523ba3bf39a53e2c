// Optional index of an environment's live extractables by run-time class: one record per class
// with live instances, linked into a tree that mirrors the class hierarchy. Registration only
// queues new extractables; they are filed into their class records when the index is next read
// (during registration an object does not know its final class yet).
#pragma once

#include "kiv/model.h"
#include "kiv/rtti.h"
#include "kiv/types.h"

class KivEnvI;
class KivExtractableI;

class KivClassIndex {
public:
  // The record of one class.
  struct Record {
    KivTypeToken token;
    Record* parent;
    Record* firstChild;
    Record* nextSibling;
    KivExtractableList members;
  };
  // A hash node: class token to record.
  struct Node {
    KivTypeToken key;
    Record* record;
    Node* next;
  };

  // Makes the index of the environment (from its memory) and installs it in its classIndex field;
  // the records are rebuilt from the identity table at the first lookup. Returns the installed
  // index when there is one already.
  static KivClassIndex* Create(KivEnvI* env, KivInt bucketCount = 64);
  // Takes the environment's index out and deletes it (nothing without one).
  static void Destroy(KivEnvI* env);

  // An index whose records are to be rebuilt from the identity table; bucketCount is rounded up
  // to a power of two.
  KivClassIndex(KivEnvI* env, KivInt bucketCount);
  // Gives every record, node and the buckets back to the environment.
  ~KivClassIndex();
  KivClassIndex(const KivClassIndex&) = delete;
  KivClassIndex& operator=(const KivClassIndex&) = delete;

  static void* operator new(std::size_t size, KivEnvI* env);
  static void operator delete(void* p, KivEnvI* env) noexcept;
  static void operator delete(KivClassIndex* p, std::destroying_delete_t, std::size_t size);

  // Registration of an identity: queues the extractable (nothing while a rebuild is pending).
  void add(KivExtractableI* extractable);
  // Release of an identity: takes the extractable out of its record and of the queue (nothing
  // while a rebuild is pending or the environment ends).
  void remove(KivExtractableI* extractable);
  // The record of the class, or null when the class has never had a live instance. Files the
  // queued extractables first; an installed local environment is set aside during the call.
  Record* lookup(KivTypeToken token);
  // Makes the next lookup rebuild the records from the environment's identity table.
  void requestRebuild();

  bool isRebuildPending() const { return rebuildPending_ != nullptr; }
  const KivExtractableList& getPending() const { return pending_; }
  KivInt getBucketCount() const { return bucketCount_; }
  KivInt getEntryCount() const { return entries_; }

private:
  void file();
  Record* recordOf(KivTypeToken token);
  KivInt bucketOf(KivTypeToken token) const;
  bool removeFromSomeRecord(KivExtractableI* extractable);

  KivEnvI* env_;
  void* rebuildPending_;
  KivExtractableList pending_;
  KivEnvI* nodeEnv_;
  Node* lastFound_;
  KivInt bucketCount_;
  Node** buckets_;
  KivInt entries_;
  Node endMarker_;
};
