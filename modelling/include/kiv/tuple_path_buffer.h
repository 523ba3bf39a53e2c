// Path buffers: the values given to the columns of a tuple being built, each as a tuple path (the
// column positions down to a leaf column and the cell assigned there). A path buffer finds paths
// by positions, merges the paths of another buffer and orders its paths by flat column position
// before the tuple is turned into cells.
#pragma once

#include <iosfwd>

#include "kiv/tuple_cell.h"

class KivTupleCollectionI;

// A counted list of path pointers; the paths are not owned by the list.
class KivTuplePathListI : public KivEnvObjectI {
public:
  explicit KivTuplePathListI(KivEnvI* env) : KivEnvObjectI(env) {}
  // A list sharing the other list's paths.
  KivTuplePathListI(KivEnvI* env, const KivTuplePathListI& other);
  KivTuplePathListI(const KivTuplePathListI&) = delete;
  KivTuplePathListI& operator=(const KivTuplePathListI&) = delete;
  // Frees the item array only.
  ~KivTuplePathListI() override;

  KivInt getSize() const { return count_; }
  // Path i, bounds tested with the array access messages.
  KivTuplePath* get(KivInt i) const;
  void set(KivInt i, KivTuplePath* path);
  // Appends a path: the item array grows by exactly one slot.
  void add(KivTuplePath* path);
  // Replaces the item array by n null slots; the caller fills them.
  void setSize(KivInt n);
  // Frees the item array; the count becomes 0.
  void clearItems();

private:
  KivInt count_ = 0;
  KivTuplePath** items_ = nullptr;
};

class KivTuplePathBufferI : public KivEnvObjectI {
public:
  explicit KivTuplePathBufferI(KivEnvI* env);
  KivTuplePathBufferI(const KivTuplePathBufferI&) = delete;
  KivTuplePathBufferI& operator=(const KivTuplePathBufferI&) = delete;
  // Deletes every path, then the list.
  ~KivTuplePathBufferI() override;

  // " And " between paths, each "column(" positions ")" " = " value " ".
  virtual void display(std::ostream& os) const;

  KivInt getSize() const { return paths_->getSize(); }
  KivTuplePath* getPath(KivInt i) const { return paths_->get(i); }
  KivTuplePathListI* getPaths() const { return paths_; }
  // 1 when the paths are known to be in flat column order (the complete flag of tuple buffers).
  KivInt isSorted() const { return sorted_; }
  void setSorted(KivInt sorted) { sorted_ = sorted; }

  // A new path of kind 7, 8 or 9 that adopts the positions, appended without lookup.
  KivTuplePath* addIntPath(const KivIntArray& positions, KivInt value);
  KivTuplePath* addNumPath(const KivIntArray& positions, KivNum value);
  KivTuplePath* addAnyPath(const KivIntArray& positions, void* object);
  KivTuplePath* addPath(const KivIntArray& positions, const KivTupleCell& cell);

  // The path with these positions takes the value; when owned the positions are deleted and the
  // handle emptied. Without such a path a new one is appended, with the given positions when owned,
  // else with a copy of them made in their own allocator.
  KivTuplePath* setIntValue(KivIntArray& positions, bool owned, KivInt value);
  KivTuplePath* setNumValue(KivIntArray& positions, bool owned, KivNum value);
  KivTuplePath* setAnyValue(KivIntArray& positions, bool owned, void* object);
  KivTuplePath* setCellValue(KivIntArray& positions, bool owned, const KivTupleCell& cell);
  // The same for the one-element path of a top-level column.
  KivTuplePath* setIntValue(KivInt column, KivInt value);
  KivTuplePath* setNumValue(KivInt column, KivNum value);
  KivTuplePath* setAnyValue(KivInt column, void* object);

  // The first path whose positions are the array or equal it element by element; null when none.
  KivTuplePath* find(const KivIntArray& positions) const;
  // The first path of exactly one position equal to column; null when none.
  KivTuplePath* findColumn(KivInt column) const;
  // Deletes every path; the count and the sorted flag become 0.
  void clear();
  // Brings in the paths of another buffer. Prefix -1: by path (an equal path takes the other's
  // cell, a new path gets a copy of the positions). A column position: every path is appended
  // under that column, without lookup. The sorted flag is not changed.
  void merge(const KivTuplePathBufferI& other, KivInt prefix);
  // Orders the paths by flat column position in the collection's schema; sets the sorted flag.
  void sortByColumn(KivTupleCollectionI* collection);
  // A new cell array of the collection's flat width from the paths, ordered first when needed and
  // adapted to the collection (owned by the caller).
  KivTupleCellArrayI* makeCells(KivTupleCollectionI* collection);

private:
  KivInt sorted_ = 0;
  KivTuplePathListI* paths_;
};

std::ostream& operator<<(std::ostream& os, const KivTuplePathBufferI& buffer);
