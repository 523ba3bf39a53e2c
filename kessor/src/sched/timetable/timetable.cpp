/*
 * Keeps a resource's profile as a doubly linked list of cells over internal times, from a first
 * cell at 0 to a sentinel at ZovsTTEnd; a cell stops where its successor starts. Edits split,
 * stretch and merge cells, and save starts and links in the manager so that a backtrack restores
 * the list. New cells come from an allocator's free list and may wait in one spare slot until they
 * are linked. notifyChange drops the segment numbering and pushes the Pusher, whose propagation
 * flushes the changes. ZovsFunctionI reads the cells as numbered segments, which its
 * getSegmentCount prepares first.
 */
#include "zovp/sched/timetable.h"

#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/sched/scheduler.h"

// Internal time 0 stands for -ZovsHorizon, so internal 5 is -ZovsHorizon + 5. Whatever lies before
// 0 collapses to one value, a unit before the horizon.
std::int64_t ZovsTTStartTime(std::int64_t x) { return x < 0 ? -(ZovsHorizon + 1) : x - ZovsHorizon; }
// Turns an inclusive last time into an exclusive end, one more than ZovsTTStartTime gives:
// internal 5 becomes -ZovsHorizon + 6.
std::int64_t ZovsTTEndTime(std::int64_t x) { return x < 0 ? -ZovsHorizon : x - (ZovsHorizon - 1); }

// ---------------------------------------------------------------------------------------------
// Cells and allocator

ZovsTTCell::~ZovsTTCell() = default;

// Has to run before a write to start, next or prev. The three values are recorded once per stamp;
// later writes under the same stamp need no new record.
void ZovsTTCell::save(ZovManagerI* manager) {
  if (stamp == manager->getStamp()) return;
  manager->saveValue(&start);
  manager->saveValue(&next);
  manager->saveValue(&prev);
  stamp = manager->getStamp();
}

void ZovsTTCell::displayTimes(std::ostream& os) const {
  os << "[";
  if (!next) {
    os << start << " @]";
    return;
  }
  ZovsPrintSymbolic(os, start);
  if (next->start != start + 1) {
    os << "..";
    ZovsPrintSymbolic(os, next->start - 1);
  }
  os << "]";
}

void ZovsTTDeadEndCell::display(std::ostream& os) const { os << "ZovsTTDeadEndCell"; }

ZovsTTModifier::~ZovsTTModifier() = default;

// The chain begins with one cell that is both its head and its end, so the first getCell allocates
// a block behind it.
ZovsTTCellAllocator::ZovsTTCellAllocator(ZovManagerI* manager, ZovsTTCell* firstFree)
    : manager_(manager), blockEnd_(firstFree) {
  freeCells_.init(firstFree);
}

ZovsTTCellAllocator::~ZovsTTCellAllocator() = default;

// Chains the cell through its own next field, so code that walks the list must read cell->next
// before releasing. A backtrack restores the links and the list head together.
void ZovsTTCellAllocator::release(ZovsTimetableI*, ZovsTTCell* cell) {
  cell->save(manager_);
  cell->next = freeCells_.get();
  cell->prev = nullptr;
  freeCells_.set(manager_, cell);
}

ZovsTTCell* ZovsTTCellAllocator::getCell(ZovsTimetableI* timetable, std::int64_t start) {
  ZovsTTCell* cell = freeCells_.get();
  // The chain ends at the last cell of the last block (its successor may have been restored to
  // none by a backtrack): a new block is chained after it.
  if (cell == blockEnd_ || !cell->next) {
    ZovsTTCell* end = allocateBlock(timetable, 1024, cell);
    allocated_ += 1024;
    if (cell == blockEnd_) blockEnd_ = end;
  }
  // The head moves on before cell->next is cleared. The cell leaves detached, and the caller has
  // to link it.
  freeCells_.set(manager_, cell->next);
  cell->save(manager_);
  cell->start = start;
  cell->next = nullptr;
  cell->prev = nullptr;
  return cell;
}

// ---------------------------------------------------------------------------------------------
// Changed windows

void ZovsTTWindow::init(ZovManagerI* manager) {
  stamp = manager->getStamp();
  from = INT64_MAX;
  to = -INT64_MAX;
  demons.init();
}

// Keeps one enclosing range, not a list: widening 10..20 by 30..35 gives 10..35, the untouched gap
// included. A range from another stamp, or an empty one (from > to), is replaced instead of
// extended.
void ZovsTTWindow::widen(ZovManagerI* manager, std::int64_t a, std::int64_t b) {
  if (stamp == manager->getStamp() && from <= to) {
    if (a < from) from = a;
    if (b > to) to = b;
    return;
  }
  stamp = manager->getStamp();
  from = a;
  to = b;
}

void ZovsTTWindow::flush(ZovManagerI* manager) {
  bool run = stamp == manager->getStamp() && from <= to && !demons.empty();
  // While the demons run, the flushed range stays readable in flushFrom and flushTo, as from and
  // to may already be collecting new changes.
  flushFrom = from;
  flushTo = to;
  // Emptied before the demons run, so that what they change is kept for the next flush.
  from = INT64_MAX;
  to = -INT64_MAX;
  if (!run) return;
  for (std::int64_t i = 0; i < demons.size(); ++i) demons.begin()[i]->run();
}

// The stamp is saved along with the pair, so after a backtrack it matches the restored values and
// the next change is recorded again.
void ZovsTracker::set(ZovManagerI* manager, std::int64_t v, ZovsDemandI* h) {
  if (v == value && h == holder) return;
  if (stamp != manager->getStamp()) {
    manager->saveValue(&holder);
    manager->saveValue(&value);
    manager->saveValue(&stamp);
    stamp = manager->getStamp();
  }
  value = v;
  holder = h;
}

// ---------------------------------------------------------------------------------------------
// Timetable

ZovsTimetableI::ZovsTimetableI(ZovsTTCellAllocator* allocator, ZovsTTCell* firstCell)
    : manager_(allocator->getManager()),
      stamp_(allocator->getManager()->getStamp()),
      walk_(firstCell),
      pusher_(allocator->getManager(), this) {
  // The timetable starts as one cell over 0 .. ZovsTTEnd - 1. The sentinel behind it holds the end
  // time and points back to the last cell, which findCell reads without a walk.
  cells_.allocator = allocator;
  cells_.sentinel.start = ZovsTTEnd;
  cells_.sentinel.prev = firstCell;
  cells_.first.init(firstCell);
  cells_.cursor.init(firstCell);
  firstCell->start = 0;
  firstCell->next = &cells_.sentinel;
  firstCell->prev = nullptr;
}

ZovsTimetableI::~ZovsTimetableI() = default;

void ZovsTimetableI::Pusher::propagate() { timetable_->flushChanges(); }
void ZovsTimetableI::Pusher::display(std::ostream& os) const {
  os << "Pusher:";
  timetable_->display(os);
}

std::int64_t ZovsTimetableI::countCells() const {
  std::int64_t n = 0;
  for (const ZovsTTCell* c = getFirst(); !isSentinel(c); c = c->next) ++n;
  return n;
}

// The first and last cells are answered directly; other times are walked to from the cursor, which
// is short when successive searches are close. Since t is then below the last cell's start, the
// forward walk stops before the sentinel.
ZovsTTCell* ZovsTimetableI::findCell(std::int64_t t) const {
  ZovsTTCell* first = getFirst();
  if (t < first->next->start) return first;
  ZovsTTCell* last = cells_.sentinel.prev;
  if (t >= last->start) return last;
  ZovsTTCell* c = getCursor();
  while (t < c->start) c = c->prev;
  while (c->next->start <= t) c = c->next;
  return c;
}

// The cursor is reversible but walk_ is a plain field: after a backtrack it may name a cell that
// is no longer in the list, so place it again before use.
void ZovsTimetableI::placeWalk(std::int64_t t) {
  walk_ = findCell(t);
  cells_.cursor.set(manager_, walk_);
}

// Returns a detached copy of model. Until it is linked it stays in the spare slot and the next
// call hands out the same cell, so link one copy before asking for another. A copy that turns out
// unnecessary can simply be left there.
ZovsTTCell* ZovsTimetableI::newCellFrom(ZovsTTCell* model, std::int64_t start) {
  ZovsTTCell* n = cells_.spare.get();
  if (n) {
    n->save(manager_);
    n->start = start;
  } else {
    n = cells_.allocator->getCell(this, start);
    cells_.spare.set(manager_, n);
  }
  n->copyFrom(this, model);
  return n;
}

void ZovsTimetableI::linkCell(ZovsTTCell* fresh) {
  if (cells_.spare.get() == fresh) cells_.spare.set(manager_, nullptr);
}

// When cell is the last one, the successor is the sentinel, and its prev must move to fresh for
// findCell to keep finding the last cell.
void ZovsTimetableI::insertAfter(ZovsTTCell* cell, ZovsTTCell* fresh) {
  ZovsTTCell* s = cell->next;
  cell->save(manager_);
  s->save(manager_);
  fresh->save(manager_);
  fresh->prev = cell;
  fresh->next = s;
  cell->next = fresh;
  s->prev = fresh;
  linkCell(fresh);
}

// cell->start is left alone, so the caller must raise it itself: applyModifier does so before the
// call, makeSingleCell after it.
void ZovsTimetableI::insertBefore(ZovsTTCell* cell, ZovsTTCell* fresh) {
  ZovsTTCell* p = cell->prev;
  cell->save(manager_);
  fresh->save(manager_);
  if (p) {
    p->save(manager_);
    p->next = fresh;
  } else {
    cells_.first.set(manager_, fresh);
  }
  fresh->prev = p;
  fresh->next = cell;
  cell->prev = fresh;
  linkCell(fresh);
}

// The removed range goes to the predecessor, whose end is now the successor's start, or to the
// successor when the first cell goes. The only cell must not be unlinked: the sentinel would take
// its start.
void ZovsTimetableI::unlink(ZovsTTCell* cell) {
  ZovsTTCell* p = cell->prev;
  ZovsTTCell* s = cell->next;
  s->save(manager_);
  s->prev = p;
  if (p) {
    p->save(manager_);
    p->next = s;
  } else {
    // The first cell goes: its successor starts where it started.
    s->start = cell->start;
    cells_.first.set(manager_, s);
  }
}

// Cursor and walk leave the cell while its links still hold.
void ZovsTimetableI::removeCell(ZovsTTCell* cell) {
  if (getCursor() == cell) cells_.cursor.set(manager_, cell->prev ? cell->prev : cell->next);
  if (walk_ == cell) walk_ = cell->prev ? cell->prev : cell->next;
  unlink(cell);
  releaseCell(cell);
}

// The contents of other survive and those of cell are lost, so extendStart and extendEnd copy them
// across first. Replacing 10..19 by its predecessor 0..9 leaves one cell 0..19.
void ZovsTimetableI::replaceCell(ZovsTTCell* cell, ZovsTTCell* other) {
  // other is a neighbour of cell: other takes cell's place and range.
  if (other == cell->prev) {
    ZovsTTCell* s = cell->next;
    other->save(manager_);
    s->save(manager_);
    other->next = s;
    s->prev = other;
  } else {
    ZovsTTCell* p = cell->prev;
    other->save(manager_);
    other->start = cell->start;
    other->prev = p;
    if (p) {
      p->save(manager_);
      p->next = other;
    } else {
      cells_.first.set(manager_, other);
    }
  }
  if (getCursor() == cell) cells_.cursor.set(manager_, other);
  if (walk_ == cell) walk_ = other;
  releaseCell(cell);
}

// Applies m over the inclusive window from .. to. Cells wholly inside are modified in place; where
// the window cuts a cell, a copy is modified and, unless keepSplit is set, linked only if it
// differs from its source. Neighbours that become equal are merged along the way.
void ZovsTimetableI::applyModifier(ZovsTTModifier& m, std::int64_t v, std::int64_t from, std::int64_t to,
                                   bool keepSplit) {
  ZovsTTCell* c = findCell(from);
  std::int64_t e = c->getLast();
  if (e < to) {
    // The window goes past c.
    if (from == c->start) {
      applyTo(m, v, c, e);
      if (c->prev && same(c, c->prev)) {
        ZovsTTCell* p = c->prev;
        removeCell(c);
        c = p;
      }
    } else {
      ZovsTTCell* n = newCellFrom(c, from);
      applyTo(m, v, n, e);
      if (keepSplit || !same(c, n)) {
        insertAfter(c, n);
        c = n;
      }
    }
    c = c->next;
    while (to >= c->getLast()) {
      applyTo(m, v, c, c->getLast());
      // Read before the merge, since removeCell may release c.
      ZovsTTCell* next = c->next;
      if (same(c, c->prev)) removeCell(c);
      if (isSentinel(next)) return;
      c = next;
    }
    ZovsTTCell* n = nullptr;
    if (to >= c->start) {
      n = newCellFrom(c, c->start);
      applyTo(m, v, n, to);
    }
    // The window ended on a cell border, or its tail changed nothing. c keeps its range, but the
    // cells before it were modified, so c may now equal its predecessor.
    if (!n || (!keepSplit && same(c, n))) {
      if (!isSentinel(c) && c->prev && same(c->prev, c)) removeCell(c);
      return;
    }
    c->save(manager_);
    c->start = to + 1;
    // Raising c->start has already stretched the predecessor up to the window's end, so an equal n
    // needs no cell of its own.
    if (c->prev && same(n, c->prev)) return;
    insertBefore(c, n);
    return;
  }
  if (from == c->start) {
    if (to == e) {
      applyTo(m, v, c, e);
      if (c->prev && same(c, c->prev)) {
        ZovsTTCell* p = c->prev;
        removeCell(c);
        c = p;
      }
      ZovsTTCell* s = c->next;
      if (!isSentinel(s) && same(s, c)) removeCell(s);
      return;
    }
    ZovsTTCell* n = newCellFrom(c, from);
    applyTo(m, v, n, to);
    if (!keepSplit && same(c, n)) return;
    c->save(manager_);
    c->start = to + 1;
    if (c->prev && same(c->prev, n)) return;
    insertBefore(c, n);
    return;
  }
  ZovsTTCell* n = newCellFrom(c, from);
  applyTo(m, v, n, to);
  if (!keepSplit && same(c, n)) return;
  if (to == e) {
    ZovsTTCell* s = c->next;
    // An equal successor takes the window by starting at from, which also ends c just before it.
    if (!isSentinel(s) && same(s, n)) {
      s->save(manager_);
      s->start = from;
      return;
    }
    insertAfter(c, n);
    return;
  }
  // The window lies inside c and leaves three pieces: 0..99 with window 20..39 becomes 0..19,
  // 20..39 and 40..99. n is linked before the second copy is requested, or newCellFrom would
  // return n again.
  insertAfter(c, n);
  insertAfter(n, newCellFrom(c, to + 1));
}

// ---------------------------------------------------------------------------------------------
// Reshaping cells

ZovsTTCell* ZovsTimetableI::extendStart(ZovsTTCell* c, std::int64_t t) {
  // Cells starting after t are swallowed and the one holding t is shortened: with 0..9, 10..19 and
  // c at 20..29, t = 5 leaves 0..4 and c from 5.
  if (t >= c->start) return c;
  while (c->prev && c->prev->start >= t) {
    ZovsTTCell* p = c->prev;
    if (p->start == t) {
      // p already starts at t, so it takes c's contents and c is released; callers go on with the
      // returned cell.
      p->copyFrom(this, c);
      replaceCell(c, p);
      return p;
    }
    if (getCursor() == p) cells_.cursor.set(manager_, c);
    if (walk_ == p) walk_ = c;
    std::int64_t start = p->start;
    unlink(p);
    if (!c->prev) {
      c->save(manager_);
      c->start = start;
    }
    releaseCell(p);
  }
  c->save(manager_);
  c->start = t;
  return c;
}

// Mirror of extendStart. When a later cell ends exactly at t, that cell survives with c's
// contents, so the result may differ from c.
ZovsTTCell* ZovsTimetableI::extendEnd(ZovsTTCell* c, std::int64_t t) {
  if (t <= c->getLast()) return c;
  while (!isSentinel(c->next)) {
    ZovsTTCell* s = c->next;
    std::int64_t e = s->getLast();
    if (e > t) {
      s->save(manager_);
      s->start = t + 1;
      return c;
    }
    if (e == t) {
      s->copyFrom(this, c);
      replaceCell(c, s);
      return s;
    }
    if (getCursor() == s) cells_.cursor.set(manager_, c);
    if (walk_ == s) walk_ = c;
    unlink(s);
    releaseCell(s);
  }
  return c;
}

ZovsTTCell* ZovsTimetableI::setCellRange(ZovsTTCell* c, std::int64_t from, std::int64_t to) {
  return extendEnd(extendStart(c, from), to);
}

// Overwrites from .. to with n's contents. Go on with the returned cell: when from is the start of
// a cell, that cell receives the contents and n is released.
ZovsTTCell* ZovsTimetableI::placeCell(ZovsTTCell* n, std::int64_t from, std::int64_t to) {
  n->save(manager_);
  n->start = from;
  ZovsTTCell* c = findCell(from);
  ZovsTTCell* s = c->next;
  ZovsTTCell* result = n;
  if (from > c->start) {
    insertAfter(c, n);
    if (to < s->start - 1) insertBefore(s, newCellFrom(c, to + 1));
  } else {
    if (to < s->start - 1) insertAfter(c, newCellFrom(c, to + 1));
    c->copyFrom(this, n);
    releaseCell(n);
    result = c;
  }
  if (to < result->next->start) return result;
  return extendEnd(result, to);
}

// Leaves one cell over exactly from .. to with the contents found at from; those of later cells in
// the range are lost. With 0..9, 10..19 and 20..29, the range 5..24 gives 0..4, 5..24 and 25..29.
ZovsTTCell* ZovsTimetableI::makeSingleCell(std::int64_t from, std::int64_t to) {
  ZovsTTCell* c = findCell(from);
  if (c->start < from) {
    ZovsTTCell* head = newCellFrom(c, c->start);
    insertBefore(c, head);
    c->save(manager_);
    c->start = from;
  }
  ZovsTTCell* d = findCell(to);
  if (to < d->getLast()) {
    if (d == c) {
      insertAfter(c, newCellFrom(c, to + 1));
    } else {
      d->save(manager_);
      d->start = to + 1;
      // d now starts after the range; its predecessor is the last cell to absorb, possibly c
      // itself.
      d = d->prev;
    }
  }
  if (d != c) {
    ZovsTTCell* stop = d->next;
    while (c->next != stop) {
      ZovsTTCell* x = c->next;
      if (getCursor() == x) cells_.cursor.set(manager_, c);
      if (walk_ == x) walk_ = c;
      unlink(x);
      releaseCell(x);
    }
  }
  return c;
}

// Merging backwards keeps the earlier cell, so c may be released and the returned cell must be
// used.
ZovsTTCell* ZovsTimetableI::coalesce(ZovsTTCell* c) {
  while (c->prev && same(c->prev, c)) {
    ZovsTTCell* p = c->prev;
    replaceCell(c, p);
    c = p;
  }
  while (!isSentinel(c->next) && same(c->next, c)) removeCell(c->next);
  return c;
}

// ---------------------------------------------------------------------------------------------
// Access

void ZovsTimetableI::notifyChange() {
  // The segment cursor may point at a cell that the change released, so count and cursor are
  // dropped together until setAccessInfo sets them again.
  if (segmentCount_.getValue() > 0) {
    segmentCount_.setValue(manager_, 0);
    setSegmentCursor(-1, nullptr);
  }
  pusher_.push(1);
}

// Completeness is recorded once firstOpen reaches ZovsTTLast, and a backtrack undoes it. Segment 0
// is the first cell.
void ZovsTimetableI::setAccessInfo(std::int64_t firstOpen, std::int64_t count) {
  if (!complete_ && firstOpen > ZovsTTLast - 1) manager_->setReversible(complete_, std::int64_t{1});
  segmentCount_.setValue(manager_, count);
  if (count > 0) {
    setSegmentCursor(0, getFirst());
  } else {
    setSegmentCursor(-1, nullptr);
  }
}

void ZovsTimetableI::setSegmentCursor(std::int64_t index, ZovsTTCell* cell) {
  if (index == segmentCursor_.index && cell == segmentCursor_.cell) return;
  if (segmentCursor_.stamp != manager_->getStamp()) {
    manager_->saveValue(&segmentCursor_.index);
    manager_->saveValue(&segmentCursor_.cell);
    manager_->saveValue(&segmentCursor_.stamp);
    segmentCursor_.stamp = manager_->getStamp();
  }
  segmentCursor_.index = index;
  segmentCursor_.cell = cell;
}

// Follows one link per index of distance, so reading segments in order is cheap. The cursor must
// already hold a cell.
void ZovsTimetableI::stepSegmentCursor(std::int64_t index) {
  ZovsTTCell* c = segmentCursor_.cell;
  std::int64_t d = index - segmentCursor_.index;
  for (; d > 0; --d) c = c->next;
  for (; d < 0; ++d) c = c->prev;
  setSegmentCursor(index, c);
}

// from and to are inclusive internal times; the + 1 makes the reported end exclusive, so 5..5 is
// one unit long.
void ZovsTimetableI::fail(std::int32_t cause, std::int64_t from, std::int64_t to) {
  if (resource_) resource_->failOnTimetable(cause, this, ZovsTTStartTime(from), ZovsTTStartTime(to) + 1);
  manager_->fail();
}

void ZovsResourceI::failOnTimetable(std::int32_t cause, const ZovsTimetableI* timetable, std::int64_t from,
                                    std::int64_t to) {
  scheduler_->setResourceCause(this, creationStamp_, const_cast<ZovsTimetableI*>(timetable), timetable->getStamp(),
                               from, to, 23, cause);
  getManager()->fail();
}

// ---------------------------------------------------------------------------------------------
// Constraint and function bases

ZovsTimetableConstraintI::ZovsTimetableConstraintI(ZovsResourceI* resource) : ZovsResourceGlobalConstraintI(resource) {
  lists_[0].init(resource->getManager(), 4);
  lists_[1].init(resource->getManager(), 4);
}

std::ostream& ZovsTimetableConstraintI::displayAs(std::ostream& os, const char* text) const {
  os << text;
  resource_->display(os);
  os << ":";
  if (timetable_) timetable_->display(os);
  return os << "]";
}

ZovsFunctionI::ZovsFunctionI(ZovsResourceI* resource)
    : stamp_(resource->getManager()->getStamp()), resource_(resource) {}

ZovsFunctionI::~ZovsFunctionI() = default;

void ZovsFunctionI::display(std::ostream& os) const {
  os << (getName() ? getName() : getClassText()) << "[";
  if (timetable_) timetable_->display(os);
  os << ":";
  resource_->display(os);
  os << "]";
}

void ZovsFunctionI::setName(const char* text) { ZovSetObjectName(resource_->getManager(), &name_, text); }

// Reversible because makeInner replaces the pair when a resource is handed over to a capacity
// timetable; a backtrack brings the former pair back.
void ZovsFunctionI::setTimetable(ZovsResourceGlobalConstraintI* constraint, ZovsTimetableI* timetable) {
  ZovManagerI* m = resource_->getManager();
  m->setReversible(timetableCt_, constraint);
  m->setReversible(timetable_, timetable);
}

// Does not prepare the access itself, and notifyChange resets the count to 0. After a change, call
// getSegmentCount again first, or an index that was valid before throws.
std::int64_t ZovsFunctionI::getSegmentStart(std::int64_t i) {
  if (!timetable_ || i < 0 || i >= timetable_->getSegmentCount())
    throw KivsFunctionAccessor("Abscissa not in function definition", this, ZovsDisplayFunctionObject, i,
                               "src/zovstimetablei", "ZovsFunctionI::getSegmentStart", 1);
  timetable_->moveSegmentCursor(i);
  return ZovsTTStartTime(timetable_->getSegmentCursorCell()->start);
}

// The end is exclusive: the start of the following segment, or the sentinel's time for the last
// cell.
std::int64_t ZovsFunctionI::getSegmentEnd(std::int64_t i) {
  if (!timetable_ || i < 0 || i >= timetable_->getSegmentCount())
    throw KivsFunctionAccessor("Abscissa not in function definition", this, ZovsDisplayFunctionObject, i,
                               "src/zovstimetablei", "ZovsFunctionI::getSegmentEnd", 1);
  timetable_->moveSegmentCursor(i);
  return ZovsTTStartTime(timetable_->getSegmentCursorCell()->next->start);
}

std::int64_t ZovsFunctionI::getSegmentCount() {
  if (!timetable_) return 0;
  timetable_->prepareAccess();
  return timetable_->getSegmentCount();
}

bool ZovsFunctionI::isComplete() {
  if (!timetable_) return false;
  if (!timetable_->isComplete()) timetable_->prepareAccess();
  return timetable_->isComplete();
}

// The object arrives as an untyped pointer and must point to a ZovsFunctionI. The qualified call
// bypasses overrides of display.
void ZovsDisplayFunctionObject(std::ostream& os, const void* function) {
  static_cast<const ZovsFunctionI*>(function)->ZovsFunctionI::display(os);
}
