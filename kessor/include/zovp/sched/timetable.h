// The timetable base: a reversible, piecewise-constant function of time held as a doubly linked list
// of cells over the horizon, in timetable time (engine time plus the horizon, so that the horizon's
// start is 0 and its end 2^53 - 4). Cells come in blocks from an allocator shared by the timetables
// of one kind; a modifier applied over a window splits the cells at the window's ends and merges
// the cells it leaves equal to a neighbour. Every link change is trailed once per choice point.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/kernel_tables.h"
#include "zovp/kernel/word_stack.h"
#include "zovp/sched/resource.h"

class ZovsTimetableI;

// Timetable time: the end sentinel's start and the last time of the horizon.
inline constexpr std::int64_t ZovsTTEnd = 9007199254740988LL;
inline constexpr std::int64_t ZovsTTLast = ZovsTTEnd - 1;
// Engine start time of a timetable time, and the exclusive engine end after it.
std::int64_t ZovsTTStartTime(std::int64_t x);
std::int64_t ZovsTTEndTime(std::int64_t x);

// A reversible pointer: trailed once per choice point.
template <class T>
struct ZovsRevPtr {
  ZovRevCell cell{0, 0};
  T* get() const { return reinterpret_cast<T*>(static_cast<std::uintptr_t>(cell.value)); }
  void set(ZovManagerI* manager, T* p) {
    cell.setValue(manager, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(p)));
  }
  void init(T* p) { cell.value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); }
};

class ZovsTTCell {
public:
  virtual ~ZovsTTCell();
  virtual void display(std::ostream& os) const = 0;
  virtual void copyFrom(ZovsTimetableI* timetable, const ZovsTTCell* other) = 0;
  virtual bool sameAs(ZovsTimetableI* timetable, const ZovsTTCell* other) const = 0;
  // Records start, next and prev once per stamp.
  void save(ZovManagerI* manager);
  std::int64_t getStart() const { return start; }
  // The last time of the cell.
  std::int64_t getLast() const { return next->start - 1; }
  ZovsTTCell* getNext() const { return next; }
  ZovsTTCell* getPrev() const { return prev; }
  // "[" the cell's times "]": its start and, when it spans more than one time, ".." and its last
  // time, by their symbolic bounds; the end sentinel (no next cell) as its start and " @".
  void displayTimes(std::ostream& os) const;

  std::uint64_t stamp = 0;
  std::int64_t start = 0;
  ZovsTTCell* next = nullptr;
  ZovsTTCell* prev = nullptr;
};

class ZovsTTDeadEndCell : public ZovsTTCell {
public:
  void display(std::ostream& os) const override;
  void copyFrom(ZovsTimetableI*, const ZovsTTCell*) override {}
  bool sameAs(ZovsTimetableI*, const ZovsTTCell*) const override { return false; }
};

class ZovsTTCellAllocator {
public:
  ZovsTTCellAllocator(ZovManagerI* manager, ZovsTTCell* firstFree);
  // Chains count fresh cells after current and answers the last of them.
  virtual ZovsTTCell* allocateBlock(ZovsTimetableI* timetable, std::int64_t count, ZovsTTCell* current) = 0;
  virtual ~ZovsTTCellAllocator();
  virtual void release(ZovsTimetableI* timetable, ZovsTTCell* cell);
  ZovsTTCell* getCell(ZovsTimetableI* timetable, std::int64_t start);
  ZovManagerI* getManager() const { return manager_; }
  // Cells of the blocks allocated so far (a measure of the allocator's growth).
  std::int64_t getAllocatedCount() const { return allocated_; }

protected:
  ZovManagerI* manager_;
  ZovsRevPtr<ZovsTTCell> freeCells_;
  ZovsTTCell* blockEnd_;
  std::int64_t allocated_ = 0;
};

// The allocator of one cell class: blocks of 1024 cells on the manager heap.
template <class Cell>
class ZovsTTCellAllocatorOf : public ZovsTTCellAllocator {
public:
  explicit ZovsTTCellAllocatorOf(ZovManagerI* manager);
  ZovsTTCell* allocateBlock(ZovsTimetableI* timetable, std::int64_t count, ZovsTTCell* current) override;
};

class ZovsTTModifier {
public:
  // Changes the cell's contents over its part of the window, which ends at last.
  virtual void apply(ZovsTimetableI* timetable, std::int64_t value, ZovsTTCell* cell, std::int64_t last) = 0;
  virtual ~ZovsTTModifier();
};

// The changed-window record: the range changed under the current stamp and the demons to run.
struct ZovsTTWindow {
  std::uint64_t stamp = 0;
  std::int64_t from = INT64_MAX;
  std::int64_t to = -INT64_MAX;
  ZovDemonList demons;
  // The range handed to the demons of the flush being run.
  std::int64_t flushFrom = INT64_MAX;
  std::int64_t flushTo = -INT64_MAX;
  void init(ZovManagerI* manager);
  void widen(ZovManagerI* manager, std::int64_t a, std::int64_t b);
  void flush(ZovManagerI* manager);
  bool isEmpty() const { return from > to; }
};

struct ZovsTTCellList {
  ZovsTTCellAllocator* allocator = nullptr;
  ZovsRevPtr<ZovsTTCell> first;
  ZovsTTDeadEndCell sentinel;
  ZovsRevPtr<ZovsTTCell> spare;
  ZovsRevPtr<ZovsTTCell> cursor;
};

class ZovsTimetableI {
public:
  class Pusher : public ZovKSRConstraintI {
  public:
    Pusher(ZovManagerI* manager, ZovsTimetableI* timetable) : ZovKSRConstraintI(manager), timetable_(timetable) {}
    void post() override {}
    void propagate() override;
    void display(std::ostream& os) const override;

  private:
    ZovsTimetableI* timetable_;
  };

  ZovsTimetableI(ZovsTTCellAllocator* allocator, ZovsTTCell* firstCell);
  virtual ~ZovsTimetableI();
  virtual void display(std::ostream& os) const = 0;
  virtual void flushChanges() = 0;
  virtual void prepareAccess() = 0;
  virtual void moveSegmentCursor(std::int64_t index) = 0;

  ZovManagerI* getManager() const { return manager_; }
  ZovsResourceI* getResource() const { return resource_; }
  void setResource(ZovsResourceI* resource) { resource_ = resource; }
  ZovsResourceGlobalConstraintI* getConstraint() const { return constraint_; }
  void setConstraint(ZovsResourceGlobalConstraintI* constraint) { constraint_ = constraint; }
  std::uint64_t getStamp() const { return stamp_; }

  // --- cells
  ZovsTTCell* getFirst() const { return cells_.first.get(); }
  const ZovsTTCell* getSentinel() const { return &cells_.sentinel; }
  ZovsTTCell* getSentinel() { return &cells_.sentinel; }
  bool isSentinel(const ZovsTTCell* c) const { return c == &cells_.sentinel; }
  ZovsTTCell* getCursor() const { return cells_.cursor.get(); }
  std::int64_t countCells() const;
  ZovsTTCell* findCell(std::int64_t t) const;
  // walk and the list's cursor at the cell of t.
  void placeWalk(std::int64_t t);
  bool hasCursor() const { return walk_ && !isSentinel(walk_); }
  ZovsTTCell* walk() const { return walk_; }
  void setWalk(ZovsTTCell* c) { walk_ = c; }
  ZovsTTCell* newCellFrom(ZovsTTCell* model, std::int64_t start);
  void insertAfter(ZovsTTCell* cell, ZovsTTCell* fresh);
  void insertBefore(ZovsTTCell* cell, ZovsTTCell* fresh);
  void removeCell(ZovsTTCell* cell);
  void applyModifier(ZovsTTModifier& modifier, std::int64_t value, std::int64_t from, std::int64_t to, bool keepSplit);
  ZovsTTCell* extendStart(ZovsTTCell* cell, std::int64_t t);
  ZovsTTCell* extendEnd(ZovsTTCell* cell, std::int64_t t);
  ZovsTTCell* setCellRange(ZovsTTCell* cell, std::int64_t from, std::int64_t to);
  ZovsTTCell* placeCell(ZovsTTCell* fresh, std::int64_t from, std::int64_t to);
  ZovsTTCell* makeSingleCell(std::int64_t from, std::int64_t to);
  ZovsTTCell* coalesce(ZovsTTCell* cell);

  // --- access for the functions' accessors
  void notifyChange();
  void setAccessInfo(std::int64_t firstOpen, std::int64_t count);
  void setSegmentCursor(std::int64_t index, ZovsTTCell* cell);
  std::int64_t getSegmentCount() const { return segmentCount_.getValue(); }
  std::int64_t getSegmentCursorIndex() const { return segmentCursor_.index; }
  ZovsTTCell* getSegmentCursorCell() const { return segmentCursor_.cell; }
  bool isComplete() const { return complete_ != 0; }
  // Moves the segment cursor by steps from its cell (the subclasses' moveSegmentCursor).
  void stepSegmentCursor(std::int64_t index);
  ZovKSRConstraintI* getPusher() { return &pusher_; }

  // Records the failure on the resource (when there is one) over [from, to], then fails.
  [[noreturn]] void fail(std::int32_t cause, std::int64_t from, std::int64_t to);

  // The first (last) position of a .. b on a cell that hits, walking forward from a (backward from
  // b); a cell met that breaks fails with the cause over its part of the window. None: 2^53 - 4
  // forward, -1 backward.
  template <class Hit, class Breaks>
  std::int64_t scanFirst(std::int64_t a, std::int64_t b, Hit hit, Breaks breaks, std::int32_t cause) {
    placeWalk(a);
    for (std::int64_t x = a; hasCursor() && x <= b; x = walk_->start) {
      if (breaks(walk_)) fail(cause, x, walk_->getLast() < b ? walk_->getLast() : b);
      if (hit(walk_)) return x;
      walk_ = walk_->next;
    }
    return ZovsTTEnd;
  }
  template <class Hit, class Breaks>
  std::int64_t scanLast(std::int64_t a, std::int64_t b, Hit hit, Breaks breaks, std::int32_t cause) {
    placeWalk(b);
    std::int64_t x = b;
    while (walk_ && x >= a) {
      if (breaks(walk_)) fail(cause, walk_->start > a ? walk_->start : a, x);
      if (hit(walk_)) return x;
      x = walk_->start - 1;
      walk_ = walk_->prev;
    }
    return -1;
  }

protected:
  bool same(const ZovsTTCell* a, const ZovsTTCell* b) { return a->sameAs(this, b); }
  void applyTo(ZovsTTModifier& m, std::int64_t v, ZovsTTCell* c, std::int64_t last) { m.apply(this, v, c, last); }
  void releaseCell(ZovsTTCell* c) { cells_.allocator->release(this, c); }
  void linkCell(ZovsTTCell* fresh);
  // Replaces cell by other in the list (other takes cell's links); cell is released.
  void replaceCell(ZovsTTCell* cell, ZovsTTCell* other);
  void unlink(ZovsTTCell* cell);

  ZovsResourceI* resource_ = nullptr;
  ZovsResourceGlobalConstraintI* constraint_ = nullptr;
  ZovManagerI* manager_;
  std::uint64_t stamp_;
  ZovsTTCellList cells_;
  ZovsTTCell* walk_;
  Pusher pusher_;
  std::int64_t complete_ = 0;
  ZovRevCell segmentCount_{0, 0};
  struct SegmentCursor {
    std::uint64_t stamp;
    std::int64_t index;
    ZovsTTCell* cell;
  };
  SegmentCursor segmentCursor_{0, -1, nullptr};
};

// Base of the timetable constraints; two reversible demand lists for the subclasses.
class ZovsTimetableConstraintI : public ZovsResourceGlobalConstraintI {
public:
  explicit ZovsTimetableConstraintI(ZovsResourceI* resource);
  const char* getName() const override { return " Timetable Constraint"; }
  virtual std::int64_t getKind() const = 0;
  ZovsTimetableI* getTimetable() const { return timetable_; }
  void setTimetable(ZovsTimetableI* timetable) { timetable_ = timetable; }

protected:
  // The text, the timetable's display, then "]".
  std::ostream& displayAs(std::ostream& os, const char* text) const;
  ZovsTimetableI* timetable_ = nullptr;
  ZovRevPtrStack lists_[2];
};

// A reversible extreme value with the demand that holds it.
struct ZovsTracker {
  std::uint64_t stamp = 0;
  std::int64_t value = 0;
  ZovsDemandI* holder = nullptr;
  void set(ZovManagerI* manager, std::int64_t v, ZovsDemandI* h);
};

// Base of cumul and state functions: the resource and its timetable.
class ZovsFunctionI {
public:
  explicit ZovsFunctionI(ZovsResourceI* resource);
  // The name or the class text; this base form (called qualified) adds "[", the timetable, ":", the
  // resource and "]".
  virtual void display(std::ostream& os) const;
  virtual const char* getClassText() const { return "ZovsFunctionI"; }
  virtual ~ZovsFunctionI();
  virtual void activate() {}
  const char* getName() const { return name_ ? name_->name : nullptr; }
  void setName(const char* text);
  ZovsResourceI* getResource() const { return resource_; }
  ZovsTimetableI* getTimetable() const { return timetable_; }
  ZovsResourceGlobalConstraintI* getTimetableCt() const { return timetableCt_; }
  void setTimetable(ZovsResourceGlobalConstraintI* constraint, ZovsTimetableI* timetable);
  std::int64_t getSegmentStart(std::int64_t i);
  std::int64_t getSegmentEnd(std::int64_t i);
  std::int64_t getSegmentCount();
  bool isComplete();

private:
  ZovKSRObjectName* name_ = nullptr;
  std::uint64_t stamp_;
  ZovsResourceI* resource_;
  ZovsTimetableI* timetable_ = nullptr;
  ZovsResourceGlobalConstraintI* timetableCt_ = nullptr;
};

void ZovsDisplayFunctionObject(std::ostream& os, const void* function);
