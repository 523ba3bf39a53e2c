/*
 * Keeps the point (x, y) on one of several convex pieces and the index variable on the numbers of
 * the pieces still possible. Propagation first drops pieces lying wholly beyond a side of the
 * current box, then narrows x and y to the extremes of those left. Four sorted orders of the
 * pieces, with cursors remembered between runs, let both steps stop early. A piece's excluded flag
 * is shared by all of them, and the index demon sets it when a number is removed elsewhere. Pieces
 * must be added before the orders are built, and both come before posting.
 */
#include "zovp/constraints/float/convex_union.h"

#include <algorithm>
#include <limits>
#include <ostream>
#include <vector>

#include "zovp/kernel/manager.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_var.h"

namespace {
constexpr double convexUnionInf = std::numeric_limits<double>::infinity();

// Marks the pieces whose numbers left the index variable, then queues the union at the lowest
// priority, so that several removals lead to one propagation.
class ConvexUnionIndexDemonI final : public ZovKSRDemonI {
public:
  explicit ConvexUnionIndexDemonI(ZovKSRConvexUnionConstraintI* u) : ZovKSRDemonI(u->getManager()), u_(u) {}
  void propagate() override {
    // The iterator is built in this stack buffer, so it is ended by calling its destructor and not
    // by delete.
    alignas(16) unsigned char memory[4 * ZovDeltaIteratorI::Slot];
    ZovDeltaIteratorI* it = u_->getIndex()->makeDeltaIterator(memory);
    // A removed value may number no piece; unfiltered, it would index outside the piece array.
    for (std::int64_t v; it->next(v);)
      if (v >= 0 && v < u_->getCount()) u_->markExcluded(v);
    it->~ZovDeltaIteratorI();
    u_->pushLowPriority();
  }
  void display(std::ostream& os) const override { os << (getName() ? getName() : "ZovKSRConvexUnionIndexDemonI"); }

private:
  ZovKSRConvexUnionConstraintI* u_;
};
}  // namespace

ZovKSRConvexUnionConstraintI::ZovKSRConvexUnionConstraintI(ZovManagerI* manager, std::int64_t n, ZovKSRFloatExpI* x,
                                                           ZovKSRFloatExpI* y, ZovKSRIntVarI* index)
    : ZovKSRConstraintI(manager),
      count_(0),
      n_(n),
      segments_(static_cast<ZovKSRConvexSetI**>(manager->alloc((n ? n : 1) * sizeof(ZovKSRConvexSetI*)))),
      byMinX_(manager, n, std::int64_t{0}),
      byMaxX_(manager, n, std::int64_t{0}),
      byMinY_(manager, n, std::int64_t{0}),
      byMaxY_(manager, n, std::int64_t{0}),
      x_(x),
      y_(y),
      index_(index),
      integerX_(x->getIntVar() != nullptr) {
  for (ZovRevCell& c : cursors_) c.clear();
  // With n = 0 this asks for the empty range [0, -1].
  index->setRange(0, n - 1);
}

// The number of a piece is its rank of arrival, and the array has room for n, so at most n calls
// are allowed. The pointer is kept: the piece must live as long as the constraint.
void ZovKSRConvexUnionConstraintI::addPiece(ZovKSRConvexSetI* piece) {
  piece->index = count_;
  segments_[count_++] = piece;
}

void ZovKSRConvexUnionConstraintI::buildOrders() {
  struct Record {
    std::int64_t piece;
    double key;
    bool flag;
  };
  std::vector<Record> records(static_cast<std::size_t>(count_));
  // Increasing keys; on equal keys the records whose flag is trueFirst come first. Unordered keys
  // (NaN) compare equal, which the merge sort tolerates.
  auto fill = [&](const ZovKSRIntArray& order, double (ZovKSRConvexSetI::*key)() const,
                  bool (ZovKSRConvexSetI::*flag)() const, bool trueFirst) {
    for (std::int64_t i = 0; i < count_; ++i) records[i] = {i, (segments_[i]->*key)(), (segments_[i]->*flag)()};
    std::stable_sort(records.begin(), records.end(), [trueFirst](const Record& a, const Record& b) {
      if (a.key < b.key) return true;
      if (b.key < a.key || a.key != b.key) return false;
      // With trueFirst false, pieces 0 (flag true) and 1 (flag false) sharing a key come out as 1,
      // 0. When the flags agree too, the stable sort keeps them by number.
      return a.flag == trueFirst && b.flag != trueFirst;
    });
    for (std::int64_t i = 0; i < count_; ++i) order[i] = records[i].piece;
  };
  fill(byMinX_, &ZovKSRConvexSetI::getMinX, &ZovKSRConvexSetI::minXTieFlag, false);
  fill(byMaxX_, &ZovKSRConvexSetI::getMaxX, &ZovKSRConvexSetI::maxXTieFlag, true);
  fill(byMinY_, &ZovKSRConvexSetI::getMinY, &ZovKSRConvexSetI::isDecreasing, false);
  fill(byMaxY_, &ZovKSRConvexSetI::getMaxY, &ZovKSRConvexSetI::isIncreasing, true);
  const std::int64_t last = count_ - 1;
  // One start per cursor, in the order of the Cursor enumeration: 0 for those that step up, last
  // for those that step down. Without pieces last is -1 and each walk ends at once.
  const std::int64_t starts[CursorCount] = {0, last, last, 0, 0, last, last, 0};
  for (int c = 0; c < CursorCount; ++c) setCursor(static_cast<Cursor>(c), starts[c]);
}

void ZovKSRConvexUnionConstraintI::markExcluded(std::int64_t number) {
  segments_[number]->excluded.setValue(manager_, 1);
}

// Sets the flag directly as well as removing the number, so that the rest of this propagation
// skips the piece whenever the index demon runs.
void ZovKSRConvexUnionConstraintI::exclude(ZovKSRConvexSetI* piece) {
  index_->removeValue(piece->index);
  markExcluded(piece->index);
}

void ZovKSRConvexUnionConstraintI::post() {
  // Numbers the index lost before posting are read from its domain, since the demon is attached
  // only afterwards.
  for (std::int64_t i = 0; i < count_; ++i)
    if (!index_->isInDomain(i)) markExcluded(i);
  index_->whenDomain(manager_->make<ConvexUnionIndexDemonI>(this));
  x_->whenRange(this);
  y_->whenRange(this);
}

// Drops pieces from one end of an order while out holds. The order is sorted by the bound that out
// tests, so the first piece kept ends the walk. If the first two of three go, an upward cursor
// moves from 0 to 2 and the next run resumes there.
template <class Out>
void ZovKSRConvexUnionConstraintI::cut(Cursor c, const ZovKSRIntArray& order, int step, Out out) {
  std::int64_t i = cursors_[c].getValue();
  for (; i >= 0 && i < count_; i += step) {
    ZovKSRConvexSetI* p = at(order, i);
    if (!p->isExcluded() && !out(p)) break;
    exclude(p);
  }
  setCursor(c, i);
}

// Finds the least or greatest extreme over the remaining pieces; sign = -1 turns a maximum into a
// minimum. With maxima 9, 7, 4 and extremes in the box 5 and 6 for the first two, best goes -5,
// -6, the third is not evaluated as -6 <= -4, and 6 is returned. If no piece is left the result is
// sign times infinity.
double ZovKSRConvexUnionConstraintI::bound(Cursor c, const ZovKSRIntArray& order, int step, double sign,
                                           double (ZovKSRConvexSetI::*key)() const,
                                           double (ZovKSRConvexSetI::*extreme)(const ZovKSRConvexSetI::Box&) const,
                                           const ZovKSRConvexSetI::Box& b, double boxBound) {
  std::int64_t i = cursors_[c].getValue();
  while (i >= 0 && i < count_ && at(order, i)->isExcluded()) i += step;
  // Only the excluded run at the start is stored; the scan below also passes live pieces, which
  // the next run must see again.
  setCursor(c, i);
  double best = convexUnionInf;
  for (; i >= 0 && i < count_; i += step) {
    ZovKSRConvexSetI* p = at(order, i);
    if (p->isExcluded()) continue;
    if (best <= sign * (p->*key)()) break;
    double v = sign * (p->*extreme)(b);
    // A piece reaching the box's own bound settles the matter, as no narrowing is possible.
    if (v <= sign * boxBound) return boxBound;
    if (v < best) best = v;
    if (v == convexUnionInf) exclude(p);
  }
  return sign * best;
}

void ZovKSRConvexUnionConstraintI::propagate() {
  using Set = ZovKSRConvexSetI;
  // The box is read once: the cuts and the four scans all use these bounds, even after x or y has
  // been narrowed below.
  const Set::Box b{x_->getMin(), y_->getMin(), x_->getMax(), y_->getMax()};
  cut(XMinCut, byMaxX_, 1, [&](Set* p) { return p->endsBy(b.xMin); });
  cut(XMaxCut, byMinX_, -1, [&](Set* p) { return p->startsAfter(b.xMax); });
  cut(YMaxCut, byMinY_, -1, [&](Set* p) { return p->isAbove(b.yMax); });
  cut(YMinCut, byMaxY_, 1, [&](Set* p) { return p->isBelow(b.yMin); });
  // Over an integer x the pre-image of a piece rounds inward: the hull of the pieces' pre-images
  // held integers where none of them did, and a search splitting y went on without end.
  x_->setRange(bound(XMinScan, byMinX_, 1, 1.0, &Set::getMinX,
                     integerX_ ? &Set::getLowestIntegerXIn : &Set::getLowestXIn, b, b.xMin),
               convexUnionInf);
  x_->setRange(-convexUnionInf, bound(XMaxScan, byMaxX_, -1, -1.0, &Set::getMaxX,
                                      integerX_ ? &Set::getHighestIntegerXIn : &Set::getHighestXIn, b, b.xMax));
  y_->setRange(-convexUnionInf, bound(YMaxScan, byMaxY_, -1, -1.0, &Set::getMaxY, &Set::getHighestYIn, b, b.yMax));
  y_->setRange(bound(YMinScan, byMinY_, 1, 1.0, &Set::getMinY, &Set::getLowestYIn, b, b.yMin), convexUnionInf);
}

void ZovKSRConvexUnionConstraintI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "ZovKSRConvexUnionConstraintI(" << *x_ << ", " << *y_ << ", " << count_ << " pieces)";
}

// Numbering writes into the pieces themselves, and so does exclusion, so a piece can serve one
// union only. The pieces array is not kept, only the pointers in it.
ZovKSRConstraintI* ZovKSRMakeConvexUnion(ZovManagerI* manager, std::int64_t n, ZovKSRConvexSetI** pieces,
                                         ZovKSRFloatExpI* x, ZovKSRFloatExpI* y, ZovKSRIntVarI* index) {
  auto* c = manager->make<ZovKSRConvexUnionConstraintI>(manager, n, x, y, index);
  for (std::int64_t i = 0; i < n; ++i) c->addPiece(pieces[i]);
  // Needs the full count: it sorts the pieces added so far and places the downward cursors on the
  // last one.
  c->buildOrders();
  return c;
}
