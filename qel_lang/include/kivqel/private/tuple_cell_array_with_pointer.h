// A tuple written as a flat array of cells on its way into a tuple collection: a new tuple that is
// added when finished, or the tuple at a fixed line (an item of a map of tuples) that is replaced.
#pragma once

#include <iosfwd>

#include "kiv/rtti.h"
#include "kiv/types.h"

class KivTupleCellArrayI;
class KivTupleCollectionI;
class KivTupleI;

class KivQelTupleCellArrayWithPointerI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelTupleCellArrayWithPointerI)
public:
  // A new tuple of the collection, added when finished (duplicate keys refused with keyCheck).
  // bulk: a tuple set without keys takes it into its key index only; its storage columns are
  // written later, in one pass (KivTupleSetI::fillColumns).
  KivQelTupleCellArrayWithPointerI(KivEnvI* env, KivTupleCollectionI* collection, bool keyCheck, bool bulk = false);
  // The tuple at the line of position in the collection, replaced when finished.
  KivQelTupleCellArrayWithPointerI(KivEnvI* env, KivTupleCollectionI* collection, KivInt position);
  ~KivQelTupleCellArrayWithPointerI() override;
  KivQelTupleCellArrayWithPointerI(const KivQelTupleCellArrayWithPointerI&) = delete;
  KivQelTupleCellArrayWithPointerI& operator=(const KivQelTupleCellArrayWithPointerI&) = delete;

  // One cell per flat column of the collection.
  KivTupleCellArrayI* getCells() const { return cells_; }
  KivTupleCollectionI* getCollection() const { return collection_; }
  // The position of the finished (or found) tuple; -1 before.
  KivInt getPosition() const { return position_; }
  // Whether a bulk tuple went into the key index only.
  bool isBulk() const { return bulk_; }
  // Every cell back to zero, for the next tuple (the position of a new tuple back to -1).
  void reset();
  // Adds the tuple, or replaces the line at the fixed position; returns the tuple's position.
  KivInt finish();
  // The position of a tuple of these cells in the collection, -1 when absent (kept).
  KivInt find();
  // A tuple bound to the collection at the position found or finished (owned by the caller).
  KivTupleI* makeTuple() const;
  // Replaces the line at the position with the cells.
  void setLine(KivInt position);
  // The cells' values in column order joined by dots (1.a.2.5), for messages about a row.
  void printDotted(std::ostream& os) const;

private:
  KivTupleCellArrayI* cells_;
  KivTupleCollectionI* collection_;
  KivInt fixedPosition_;
  KivInt position_ = -1;
  bool keyCheck_;
  bool bulk_;
};
