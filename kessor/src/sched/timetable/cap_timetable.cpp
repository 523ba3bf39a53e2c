/*
 * Holds the level of a resource as a chain of cells over time and keeps a cell's two level bounds
 * and two slacks consistent when one of them moves. The maximum less the positive slack is the
 * lowest level the contributions allow, and the minimum plus the negative slack is the highest.
 * While contributions are being added the slacks are mere sums that may go below zero;
 * closeSlacks() turns them into limits, after which a negative slack fails. Changes are applied by
 * modifiers over a stretch of cells and recorded in windows, which flushChanges() flushes.
 */
#include "zovp/sched/cap_timetable.h"

#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/unsgn_timetable.h"
#include "zovp/vars/int_expr.h"

// ---------------------------------------------------------------------------------------------
// Allocators of the cell classes

template <class Cell>
ZovsTTCellAllocatorOf<Cell>::ZovsTTCellAllocatorOf(ZovManagerI* manager)
    : ZovsTTCellAllocator(manager, manager->make<Cell>()) {}

// Links a new block of cells behind current and returns its last cell, from which the chain can be
// continued. The count must be at least 1, as the result is the address of the last cell. The
// memory comes raw from the manager, so the cells are constructed in place.
template <class Cell>
ZovsTTCell* ZovsTTCellAllocatorOf<Cell>::allocateBlock(ZovsTimetableI*, std::int64_t count, ZovsTTCell* current) {
  auto* block = static_cast<Cell*>(manager_->alloc(sizeof(Cell) * static_cast<std::uint64_t>(count)));
  for (std::int64_t i = 0; i < count; ++i) new (block + i) Cell();
  for (std::int64_t i = 0; i + 1 < count; ++i) block[i].next = block + i + 1;
  current->next = block;
  return block + count - 1;
}

// The template bodies are in this source file, so another cell class needs a line of its own here
// to link.
template class ZovsTTCellAllocatorOf<ZovsCapTTCell>;
template class ZovsTTCellAllocatorOf<ZovsUnsgnTTCell>;

// Made on first request, which may come during search: the pointer is trailed, so that an
// allocator made in a branch that is abandoned is not used after it.
ZovsTTCellAllocator* ZovsSchedulerI::getCapCellAllocator() {
  // Made during search on the solver heap: the pointer goes back with the trail.
  if (!capCells_)
    manager_->setReversible(capCells_,
                            static_cast<ZovsTTCellAllocator*>(manager_->make<ZovsCapTTCellAllocator>(manager_)));
  return capCells_;
}

// Kept apart from the capacity cells because a block is laid out for the size of one cell class.
ZovsTTCellAllocator* ZovsSchedulerI::getUnsgnCellAllocator() {
  if (!unsgnCells_)
    manager_->setReversible(unsgnCells_,
                            static_cast<ZovsTTCellAllocator*>(manager_->make<ZovsUnsgnTTCellAllocator>(manager_)));
  return unsgnCells_;
}

// ---------------------------------------------------------------------------------------------
// Cells

void ZovsCapTTCell::display(std::ostream& os) const {
  displayTimes(os);
  os << ":height=";
  ZovsPrintSymbolic(os, getMin());
  if (getMax() != getMin()) {
    os << "..";
    ZovsPrintSymbolic(os, getMax());
  }
  os << ":slacks: (+)=" << getPosSlack() << " (-)= " << getNegSlack();
}

// Copies the values and not the reversible cells that hold them, so the two cells can change
// independently afterwards. Position and link stay as they are.
void ZovsCapTTCell::copyFrom(ZovsTimetableI* tt, const ZovsTTCell* other) {
  auto* o = static_cast<const ZovsCapTTCell*>(other);
  ZovManagerI* m = tt->getManager();
  min.setValue(m, o->getMin());
  max.setValue(m, o->getMax());
  posSlack.setValue(m, o->getPosSlack());
  negSlack.setValue(m, o->getNegSlack());
}

// Compares the slacks as well as the bounds: two cells at the same level can still differ in how
// much room they leave.
bool ZovsCapTTCell::sameAs(ZovsTimetableI*, const ZovsTTCell* other) const {
  auto* o = static_cast<const ZovsCapTTCell*>(other);
  return getMin() == o->getMin() && getMax() == o->getMax() && getPosSlack() == o->getPosSlack() &&
         getNegSlack() == o->getNegSlack();
}

// ---------------------------------------------------------------------------------------------
// Modifiers

namespace {

using Cap = ZovsCapTimetableI;
constexpr const char* kCapTimetableFile = "src/zovscaptimetablei";

Cap* capOf(ZovsTimetableI* tt) { return static_cast<Cap*>(tt); }

// Whether x - y overflows.
bool subOverflows(std::int64_t x, std::int64_t y) {
  std::int64_t r;
  return __builtin_sub_overflow(x, y, &r);
}
bool addOverflows(std::int64_t x, std::int64_t y) {
  std::int64_t r;
  return __builtin_add_overflow(x, y, &r);
}

// Reports a slack sum that no longer fits 64 bits. The exact bounds and stretch are given only if
// the resource has a cumul function; otherwise the widest ranges are.
[[noreturn]] void overflow(Cap* tt, std::int64_t s, std::int64_t w, const char* method, int line) {
  std::int64_t lo = 0, hi = ZovsHorizon, from = -ZovsHorizon, to = ZovsHorizon;
  ZovsResourceI* r = tt->getResource();
  if (r && r->getCumulFunction()) {
    lo = tt->getGlobalMin();
    hi = tt->getGlobalMax();
    // Shifts positions back by the horizon. The last position w is inclusive while the reported
    // end is exclusive, hence one less is taken off.
    from = s - ZovsHorizon;
    to = w - (ZovsHorizon - 1);
  }
  throw KivsFunctionOverflow(lo, hi, from, to, kCapTimetableFile, method, line);
}

// Raises a cell's minimum to p and takes the same amount from the negative slack, so that their
// sum, the highest level possible, stays put. With minimum 2, negative slack 5 and p = 4, the
// result is 4 and 3, and the sum is still 7.
struct MinModifier : ZovsTTModifier {
  void apply(ZovsTimetableI* t, std::int64_t p, ZovsTTCell* cell, std::int64_t w) override {
    Cap* tt = capOf(t);
    auto* c = Cap::cell(cell);
    std::int64_t s = c->start, d = p - c->getMin();
    if (d <= 0) return;
    if (c->getMax() < p) tt->fail(17, s, w);
    // Less slack than the raise means p lies above what the contributions can reach. While the
    // side is open more may be added, so the slack is allowed to go negative.
    if (tt->isNegClosed() && c->getNegSlack() < d) tt->fail(20, s, w);
    tt->setCellMin(c, p);
    tt->setCellNegSlack(c, c->getNegSlack() - d);
    if (tt->isNegClosed()) tt->record(tt->getNegSlackWindow(), s, w);
    tt->record(tt->getBoundsWindow(), s, w);
    if (p == c->getMax()) tt->record(tt->getFixedWindow(), s, w);
  }
};

// Mirror of MinModifier: maximum and positive slack fall together, so their difference, the lowest
// level possible, does not move. Lowering a maximum of 9 to 6 with a positive slack of 5 leaves a
// slack of 2, and the difference stays 4.
struct MaxModifier : ZovsTTModifier {
  void apply(ZovsTimetableI* t, std::int64_t p, ZovsTTCell* cell, std::int64_t w) override {
    Cap* tt = capOf(t);
    auto* c = Cap::cell(cell);
    std::int64_t s = c->start, d = c->getMax() - p;
    if (d <= 0) return;
    if (p < c->getMin()) tt->fail(18, s, w);
    if (tt->isPosClosed() && c->getPosSlack() < d) tt->fail(19, s, w);
    tt->setCellMax(c, p);
    tt->setCellPosSlack(c, c->getPosSlack() - d);
    if (tt->isPosClosed()) tt->record(tt->getPosSlackWindow(), s, w);
    tt->record(tt->getBoundsWindow(), s, w);
    if (p == c->getMin()) tt->record(tt->getFixedWindow(), s, w);
  }
};

// Takes an amount from the positive slack. While that side is open this is only a sum, and a
// negative amount adds to it; once closed, a smaller slack means a higher guaranteed level, which
// is passed on to the minimum.
struct DecreasePosModifier : ZovsTTModifier {
  void apply(ZovsTimetableI* t, std::int64_t amount, ZovsTTCell* cell, std::int64_t w) override {
    Cap* tt = capOf(t);
    auto* c = Cap::cell(cell);
    std::int64_t s = c->start, old = c->getPosSlack();
    if (!tt->isPosClosed()) {
      if (subOverflows(old, amount)) overflow(tt, s, w, "ZovsDecreasePosModifier::modify", 361);
      tt->setCellPosSlack(c, old - amount);
      return;
    }
    std::int64_t n = old - amount;
    if (n < 0) tt->fail(19, s, w);
    tt->setCellPosSlack(c, n);
    // The guaranteed level computed next would not fit 64 bits, so this is handled as a failure
    // before the subtraction.
    if (subOverflows(c->getMax(), n)) tt->fail(17, s, w);
    // With bounds 0..10 and a slack of 10 reduced by 4, n is 6 and the guaranteed level 10 - 6 =
    // 4. The minimum rises by g = 4, and the negative slack pays the same 4.
    std::int64_t lmin = c->getMax() - n, g = lmin - c->getMin();
    if (g < 1) return;
    if (tt->isNegClosed() && c->getNegSlack() < g) tt->fail(20, s, w);
    tt->setCellMin(c, lmin);
    tt->setCellNegSlack(c, c->getNegSlack() - g);
    if (tt->isNegClosed()) tt->record(tt->getNegSlackWindow(), s, w);
    tt->record(tt->getBoundsWindow(), s, w);
    // The slack is used up, so the new minimum equals the maximum and the level is fixed.
    if (amount == old) tt->record(tt->getFixedWindow(), s, w);
  }
};

// Mirror of DecreasePosModifier: a smaller negative slack lowers the highest level possible, which
// is passed on to the maximum.
struct DecreaseNegModifier : ZovsTTModifier {
  void apply(ZovsTimetableI* t, std::int64_t amount, ZovsTTCell* cell, std::int64_t w) override {
    Cap* tt = capOf(t);
    auto* c = Cap::cell(cell);
    std::int64_t s = c->start, old = c->getNegSlack();
    if (!tt->isNegClosed()) {
      if (subOverflows(old, amount)) overflow(tt, s, w, "ZovsDecreaseNegModifier::modify", 415);
      tt->setCellNegSlack(c, old - amount);
      return;
    }
    std::int64_t n = old - amount;
    if (n < 0) tt->fail(20, s, w);
    tt->setCellNegSlack(c, n);
    if (addOverflows(c->getMin(), n)) tt->fail(18, s, w);
    // With bounds 2..9 and a negative slack of 8 reduced by 3, n is 5 and the highest level 2 + 5
    // = 7. The maximum falls by g = 2, and the positive slack pays the same 2.
    std::int64_t lmax = c->getMin() + n, g = c->getMax() - lmax;
    if (g < 1) return;
    if (tt->isPosClosed() && c->getPosSlack() < g) tt->fail(19, s, w);
    tt->setCellMax(c, lmax);
    tt->setCellPosSlack(c, c->getPosSlack() - g);
    if (tt->isPosClosed()) tt->record(tt->getPosSlackWindow(), s, w);
    tt->record(tt->getBoundsWindow(), s, w);
    if (amount == old) tt->record(tt->getFixedWindow(), s, w);
  }
};

// Applied once per cell when the positive side closes: lowers the maximum to the highest level the
// summed contributions can reach. With minimum 0, negative slack 6, and maximum and positive slack
// both 10, the last two become 6.
struct ClosePosSlackModifier : ZovsTTModifier {
  void apply(ZovsTimetableI* t, std::int64_t, ZovsTTCell* cell, std::int64_t w) override {
    Cap* tt = capOf(t);
    auto* c = Cap::cell(cell);
    std::int64_t s = c->start, l = c->getMin() + c->getNegSlack();
    if (l < c->getMax()) {
      tt->setCellPosSlack(c, c->getPosSlack() - (c->getMax() - l));
      tt->setCellMax(c, l);
    }
    // Tested here because the sum was free to go below zero while the side was open.
    if (c->getPosSlack() < 0) tt->fail(19, s, w);
    tt->record(tt->getBoundsWindow(), s, w);
    if (l == c->getMin()) tt->record(tt->getFixedWindow(), s, w);
  }
};

// The counterpart for the minimum, raised to the level the contributions guarantee. With maximum
// 6, positive slack 2, minimum 0 and negative slack 6, the minimum becomes 4 and the negative
// slack 2.
struct CloseNegSlackModifier : ZovsTTModifier {
  void apply(ZovsTimetableI* t, std::int64_t, ZovsTTCell* cell, std::int64_t w) override {
    Cap* tt = capOf(t);
    auto* c = Cap::cell(cell);
    std::int64_t s = c->start, l = c->getMax() - c->getPosSlack();
    if (c->getMin() < l) {
      tt->setCellNegSlack(c, c->getNegSlack() - (l - c->getMin()));
      tt->setCellMin(c, l);
    }
    if (c->getNegSlack() < 0) tt->fail(20, s, w);
    tt->record(tt->getBoundsWindow(), s, w);
    if (l == c->getMax()) tt->record(tt->getFixedWindow(), s, w);
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Timetable

ZovsCapTimetableI::ZovsCapTimetableI(ZovsTTCellAllocator* allocator, ZovsTTCell* firstCell, std::int64_t levelMin,
                                     std::int64_t levelMax)
    : ZovsTimetableI(allocator, firstCell),
      globalMin_(ZovRevCell::make(manager_, levelMin)),
      globalMax_(ZovRevCell::make(manager_, levelMax)),
      prevGlobalMin_(ZovRevCell::make(manager_, levelMin)),
      prevGlobalMax_(ZovRevCell::make(manager_, levelMax)) {
  for (ZovsTTWindow* w : {&fixedWindow_, &boundsWindow_, &posSlackWindow_, &negSlackWindow_}) w->init(manager_);
  auto* c = cell(firstCell);
  // With no contributions yet, the lowest and the highest possible level must both come out as 0.
  // That is why the positive slack starts at the maximum and the negative one at minus the
  // minimum.
  c->min = ZovRevCell::make(manager_, levelMin);
  c->max = ZovRevCell::make(manager_, levelMax);
  c->posSlack = ZovRevCell::make(manager_, levelMax);
  c->negSlack = ZovRevCell::make(manager_, -levelMin);
}

void ZovsCapTimetableI::display(std::ostream& os) const {
  os << "ZovsCapTimetableI[height=";
  ZovsPrintSymbolicRange(os, getGlobalMin(), getGlobalMax());
  os << "]";
}

// Cuts a stretch to the valid positions and returns false if nothing is left. Callers rely on this
// and pass stretches such as R.first..C.first - 1 without testing whether they are empty.
bool ZovsCapTimetableI::clampWindow(std::int64_t& a, std::int64_t& b) const {
  if (b >= ZovsTTEnd) b = ZovsTTLast;
  if (a < 0) a = 0;
  return b >= a;
}

// Changes the slack that a demand's greatest height feeds: the negative one for an added demand,
// the positive one for a subtracted demand. A negative amount enters a height and a positive one
// takes it out.
void ZovsCapTimetableI::decreaseFarSlack(std::int64_t a, std::int64_t b, std::int64_t amount, bool positive) {
  if (amount == 0 || !clampWindow(a, b)) return;
  if (positive) {
    DecreaseNegModifier m;
    applyModifier(m, amount, a, b, true);
    // The modifier records the bounds it moves but not the slack it was given, so that slack's
    // window is widened here. An open side has nothing to announce yet.
    if (isNegClosed()) {
      negSlackWindow_.widen(manager_, a, b);
      notifyChange();
    }
  } else {
    DecreasePosModifier m;
    applyModifier(m, amount, a, b, true);
    if (isPosClosed()) {
      posSlackWindow_.widen(manager_, a, b);
      notifyChange();
    }
  }
}

// A certain height counts against the opposite slack, which is the far slack of a demand with the
// other sign.
void ZovsCapTimetableI::decreaseNearSlack(std::int64_t a, std::int64_t b, std::int64_t amount, bool positive) {
  decreaseFarSlack(a, b, amount, !positive);
}

std::int64_t ZovsCapTimetableI::walkSlack(bool positive) const {
  return positive ? cell(walk_)->getPosSlack() : cell(walk_)->getNegSlack();
}

// The first (last) position of a .. b over a cell whose bound passes v; a cell whose other bound
// passes v fails over its part of the window.
std::int64_t ZovsCapTimetableI::findFirstMaxAbove(std::int64_t a, std::int64_t b, std::int64_t v) {
  return scanFirst(
      a, b, [v](const ZovsTTCell* c) { return cell(c)->getMax() > v; },
      [v](const ZovsTTCell* c) { return cell(c)->getMin() > v; }, 18);
}

std::int64_t ZovsCapTimetableI::findLastMaxAbove(std::int64_t a, std::int64_t b, std::int64_t v) {
  return scanLast(
      a, b, [v](const ZovsTTCell* c) { return cell(c)->getMax() > v; },
      [v](const ZovsTTCell* c) { return cell(c)->getMin() > v; }, 18);
}

std::int64_t ZovsCapTimetableI::findFirstMinBelow(std::int64_t a, std::int64_t b, std::int64_t v) {
  return scanFirst(
      a, b, [v](const ZovsTTCell* c) { return cell(c)->getMin() < v; },
      [v](const ZovsTTCell* c) { return cell(c)->getMax() < v; }, 17);
}

std::int64_t ZovsCapTimetableI::findLastMinBelow(std::int64_t a, std::int64_t b, std::int64_t v) {
  return scanLast(
      a, b, [v](const ZovsTTCell* c) { return cell(c)->getMin() < v; },
      [v](const ZovsTTCell* c) { return cell(c)->getMax() < v; }, 17);
}

// Lowers the maximum to v over a..b. Cells already at or below v are left out of the stretch, and
// a cell whose minimum is above v fails.
void ZovsCapTimetableI::setLevelMax(std::int64_t a, std::int64_t b, std::int64_t v) {
  if (v >= getGlobalMax() || !clampWindow(a, b)) return;
  // A bound over the whole horizon also becomes the global one, and the former value is kept for
  // later comparison. If v is below the global minimum the global bounds stay as they are, and the
  // search below fails on the cells.
  if (a <= 0 && b >= ZovsTTLast && v >= getGlobalMin()) {
    prevGlobalMax_.setValue(manager_, getGlobalMax());
    globalMax_.setValue(manager_, v);
  }
  std::int64_t first = findFirstMaxAbove(a, b, v);
  if (first > b) return;
  // When first is already at b there is no other position to look for, so the second search is
  // skipped.
  std::int64_t last = first < b ? findLastMaxAbove(first, b, v) : b;
  MaxModifier m;
  applyModifier(m, v, first, last, false);
  notifyChange();
}

// Mirror of setLevelMax(): raises the minimum to v, skips cells already there, and fails on a cell
// whose maximum is below v.
void ZovsCapTimetableI::setLevelMin(std::int64_t a, std::int64_t b, std::int64_t v) {
  if (v <= getGlobalMin() || !clampWindow(a, b)) return;
  if (a <= 0 && b >= ZovsTTLast && getGlobalMax() >= v) {
    prevGlobalMin_.setValue(manager_, getGlobalMin());
    globalMin_.setValue(manager_, v);
  }
  std::int64_t first = findFirstMinBelow(a, b, v);
  if (first > b) return;
  std::int64_t last = first < b ? findLastMinBelow(first, b, v) : b;
  MinModifier m;
  applyModifier(m, v, first, last, false);
  notifyChange();
}

// Turns the two sums into limits. The first pass lowers maximums using the negative slack and the
// second raises minimums using the positive one. The first leaves the maximum less the positive
// slack unchanged, so the second starts from the right guaranteed level.
void ZovsCapTimetableI::closeSlacks() {
  if (!posClosed_) {
    // Set before the pass and trailed, so backtracking past this point opens the side again.
    manager_->setReversible(posClosed_, std::int64_t{1});
    ClosePosSlackModifier m;
    applyModifier(m, 0, 0, ZovsTTLast, false);
  }
  if (!negClosed_) {
    manager_->setReversible(negClosed_, std::int64_t{1});
    CloseNegSlackModifier m;
    applyModifier(m, 0, 0, ZovsTTLast, false);
  }
  // The passes record bounds but not slacks, so both windows are widened over the whole horizon
  // and the first propagation looks at each cell.
  negSlackWindow_.widen(manager_, 0, ZovsTTLast);
  posSlackWindow_.widen(manager_, 0, ZovsTTLast);
  notifyChange();
}

void ZovsCapTimetableI::flushChanges() {
  fixedWindow_.flush(manager_);
  boundsWindow_.flush(manager_);
  // An open side holds an unfinished sum, on which no demand may be pushed, so its window is not
  // flushed.
  if (isPosClosed()) posSlackWindow_.flush(manager_);
  if (isNegClosed()) negSlackWindow_.flush(manager_);
}

// Counts the cells and finds where the first one with an open level starts, in a single walk. A
// count above 0 means this is already known; if the cells are all fixed, the position is
// ZovsTTEnd.
void ZovsCapTimetableI::prepareAccess() {
  if (getSegmentCount() > 0) return;
  std::int64_t count = 0, firstOpen = ZovsTTEnd;
  for (const ZovsTTCell* c = getFirst(); !isSentinel(c); c = c->next) {
    ++count;
    if (firstOpen == ZovsTTEnd && cell(c)->getMax() != cell(c)->getMin()) firstOpen = c->start;
  }
  setAccessInfo(firstOpen, count);
}

void ZovsCapTimetableI::moveSegmentCursor(std::int64_t index) { stepSegmentCursor(index); }

// Narrows lo..hi to the span from the first to the last cell where a height h could be too much,
// and gives the smallest slack among them. Cells with enough slack may lie in between. When it
// returns false, minSlack is INT64_MAX and the stretch should not be used.
bool ZovsCapTimetableI::findSlackWindow(std::int64_t& lo, std::int64_t& hi, std::int64_t h, std::int64_t& minSlack,
                                        bool positive) {
  minSlack = INT64_MAX;
  if (h == 0) return false;
  placeWalk(lo);
  std::int64_t x = lo, first = ZovsTTEnd, last = -1, best = h;
  while (hasCursor() && x <= hi) {
    auto* c = cell(walk_);
    std::int64_t slack = positive ? c->getPosSlack() : c->getNegSlack();
    std::int64_t other = positive ? c->getNegSlack() : c->getPosSlack();
    // Low slack matters only if the contributions can still pass the bound. For h = 3 and a cell
    // at 2..5 with positive slack 1, a negative slack of 3 gives a highest level of 5, so the cell
    // is passed over; with 4 the level could reach 6 and the cell counts.
    if (slack < h && c->getMax() - c->getMin() < other) {
      // Takes x because the first cell may start before lo; for later cells x is their start.
      if (first == ZovsTTEnd) first = x;
      last = c->getLast();
      if (slack < best) best = slack;
    }
    walk_ = c->next;
    x = walk_->start;
  }
  if (first == ZovsTTEnd) return false;
  lo = first;
  hi = std::min(hi, last);
  if (hi < lo) return false;
  minSlack = best;
  return true;
}

bool ZovsCapTimetableI::findPosSlackWindow(std::int64_t& lo, std::int64_t& hi, std::int64_t h, std::int64_t& minSlack) {
  return findSlackWindow(lo, hi, h, minSlack, true);
}

bool ZovsCapTimetableI::findNegSlackWindow(std::int64_t& lo, std::int64_t& hi, std::int64_t h, std::int64_t& minSlack) {
  return findSlackWindow(lo, hi, h, minSlack, false);
}

// Passes a changed bound expression on to the levels over the whole horizon. Side 0 is the lower
// bound; otherwise the upper bound moves, and the resource, if set, is told of it too.
void ZovsCapTimetableI::onBoundChanged(ZovKSRIntExpI* expr, int side) {
  if (side == 0) {
    setLevelMin(0, ZovsTTLast, expr->getMin());
    return;
  }
  std::int64_t v = expr->getMax();
  setLevelMax(0, ZovsTTLast, v);
  if (resource_) resource_->setLevelMax(v, 23);
}

// The upper expression can be no less than the largest cell minimum, and the lower one no more
// than the smallest cell maximum. With cells at 2..6 and 4..9, the upper one becomes at least 4
// and the lower one at most 6.
void ZovsCapTimetableI::narrowBoundExprs(ZovKSRIntExpI* low, ZovKSRIntExpI* high, std::int64_t a, std::int64_t b) {
  placeWalk(a);
  std::int64_t maxMin = 0, minMax = INT64_MAX;
  while (hasCursor() && walk_->start <= b) {
    auto* c = cell(walk_);
    if (high) {
      maxMin = std::max(maxMin, c->getMin());
      // The walk ends early once neither result can tighten further: a cell's minimum does not
      // pass the global maximum, nor its maximum fall below the global minimum. An expression that
      // is null does not hold it up.
      if (maxMin >= getGlobalMax() && (!low || minMax <= getGlobalMin())) break;
    }
    if (low) {
      minMax = std::min(minMax, c->getMax());
      if (minMax <= getGlobalMin() && (!high || maxMin >= getGlobalMax())) break;
    }
    walk_ = c->next;
  }
  // Written after the walk, because narrowing an expression may trigger demons that change the
  // cells or move the walk.
  if (high && high->getMin() < maxMin) high->setMin(maxMin);
  if (low && low->getMax() > minMax) low->setMax(minMax);
}
