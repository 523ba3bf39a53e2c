// The tuple iterator: walks the positions of a tuple set, all of them in order (sorted order for a
// sorted set) or only the rows a request selects. The tuple object `current` moves along the set;
// a generator reads it after every step.
#pragma once

#include "kiv/array_handles.h"
#include "kiv/data_iterator.h"

class KivTupleI;
class KivTupleRequestI;
class KivTupleSchemaI;
class KivTupleSetI;

class KivTupleIterator : public KivAnyDataIterator {
public:
  // No set, no tuple.
  explicit KivTupleIterator(KivGenAlloc* allocator);
  // Over the set (null: none): a tuple at position 0, then reset.
  KivTupleIterator(KivGenAlloc* allocator, KivTupleSetI* set);
  explicit KivTupleIterator(KivTupleSetI* set);
  // Destroys the tuple and the rows it owns.
  ~KivTupleIterator() override;

  // Binds the set (a request attached is rebound to it, the set's select indexes switched on).
  void setCollection(KivDiscreteDataCollectionI* collection) override;
  bool next() override;
  void reset() override;
  // Stands on the tuple at position p (p given as the tuple object's index) so that the next step
  // ends the walk.
  void positionAt(KivAny tuple) override;
  KivTupleSchemaI* getSchema() const;

  KivTupleI* getTuple() const { return current_; }
  KivTupleI* operator*() const { return current_; }
  KivTupleSetI* getTupleSet() const;
  KivTupleRequestI* getRequest() const { return request_; }
  // Attaches a request (not owned); with selectNow the rows are selected at once.
  void setRequest(KivTupleRequestI* request, bool selectNow);
  // Deletes the rows when owned; returns 0.
  KivInt releaseRows();
  KivInt getCounter() const { return counter_; }
  const KivIntArray& getRequestRows() const { return requestRows_; }

private:
  void select();
  void moveTo(KivInt position);

  KivTupleI* current_ = nullptr;
  KivTupleRequestI* request_ = nullptr;
  KivIntArray requestRows_;
  KivBool ownsRows_ = 0;
  KivInt counter_ = 0;
};
