// Change notification of tuple sets. A tuple set owns a change notifier; every party that keeps data
// derived from the set's tuples registers a listener with it. The notifier forwards five events;
// listeners are told from the most recently added to the oldest.
#pragma once

#include "kiv/data_change_notifier.h"
#include "kiv/types.h"

class KivTupleCellArrayI;
class KivTupleCollectionI;
class KivTupleSetI;

// A listener of tuple collections: the five events, all abstract.
class KivAbstractTupleChangeListenerI : public KivDataChangeListenerI {
  KIV_RTTI_DECLARE(KivAbstractTupleChangeListenerI)
public:
  explicit KivAbstractTupleChangeListenerI(KivEnvI* env) : KivDataChangeListenerI(env) {}
  ~KivAbstractTupleChangeListenerI() override;

  // The notification of data collections is the general change.
  void dataChanged() override;
  virtual void change() = 0;
  // The row was overwritten; oldKeyCells are the key cells it had before (owned by the sender).
  virtual void lineChanged(KivInt row, KivTupleCellArrayI* oldKeyCells) = 0;
  virtual void tupleAdded(KivInt row) = 0;
  // Rows first .. first + count - 1 were appended together: tupleAdded for each, in order, unless
  // the listener takes them at once.
  virtual void tuplesAdded(KivInt first, KivInt count);
  virtual void tupleRemoved(KivInt row) = 0;
  virtual void collectionEnded(KivTupleCollectionI* collection) = 0;
};

// The notifier of a tuple collection: forwards every event to each of its listeners (those that are
// tuple listeners).
class KivTupleCollectionChangeNotifierI : public KivDataChangeNotifierI {
  KIV_RTTI_DECLARE(KivTupleCollectionChangeNotifierI)
public:
  KivTupleCollectionChangeNotifierI(KivEnvI* env, KivTupleCollectionI* owner)
      : KivDataChangeNotifierI(env), owner_(owner) {}
  ~KivTupleCollectionChangeNotifierI() override;

  KivTupleCollectionI* getOwner() const { return owner_; }
  void change();
  void lineChanged(KivInt row, KivTupleCellArrayI* oldKeyCells);
  void tupleAdded(KivInt row);
  void tuplesAdded(KivInt first, KivInt count);
  void tupleRemoved(KivInt row);
  void collectionEnded(KivTupleCollectionI* collection);

private:
  KivTupleCollectionI* owner_;
};

// The listener through which a tuple set keeps its own derived data (request tables, lookup
// indexes of nested collections, key index) in step with its rows.
class KivTupleSetChangeListenerI : public KivAbstractTupleChangeListenerI {
  KIV_RTTI_DECLARE(KivTupleSetChangeListenerI)
public:
  // A listener for target, registered by the caller with a notifier.
  KivTupleSetChangeListenerI(KivEnvI* env, KivTupleSetI* target, KivTupleCollectionChangeNotifierI* notifier)
      : KivAbstractTupleChangeListenerI(env), target_(target), notifier_(notifier) {}
  // Unlinks the listener from the notifier it was registered with.
  ~KivTupleSetChangeListenerI() override;

  // Drops the target's request tables and the lookup indexes of its nested collections.
  void change() override;
  // Re-keys the row in the target's key index; DuplicatedTuple / DuplicatedKey when another row
  // holds the key with other cells.
  void lineChanged(KivInt row, KivTupleCellArrayI* oldKeyCells) override;
  void tupleAdded(KivInt row) override;
  // One change for the rows appended together.
  void tuplesAdded(KivInt first, KivInt count) override;
  void tupleRemoved(KivInt row) override;
  void collectionEnded(KivTupleCollectionI* collection) override;

  KivTupleSetI* getTarget() const { return target_; }
  // Forgets the notifier (its collection ends before the listener).
  void detach() { notifier_ = nullptr; }

private:
  KivTupleSetI* target_;
  KivTupleCollectionChangeNotifierI* notifier_;
};
