// The point (x, y) of two float expressions lies in at least one of n convex pieces; an integer index
// variable holds the numbers of the pieces still possible. Pieces that cannot meet the box of x and
// y are excluded, and the bounds of x and y narrow to what the remaining pieces allow inside the
// box. Four sort orders of the pieces and eight trailed cursors make each scan resume where the
// previous one stopped along a branch. When x is the float image of an integer expression, its
// bounds come from the integers each piece allows, and a piece that allows none is excluded.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/constraints/float/convex_set.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/word_stack.h"

class ZovKSRFloatExpI;
class ZovKSRIntVarI;

class ZovKSRConvexUnionConstraintI final : public ZovKSRConstraintI {
public:
  // Narrows the index variable to [0, n-1]; the pieces are then added in number order.
  ZovKSRConvexUnionConstraintI(ZovManagerI* manager, std::int64_t n, ZovKSRFloatExpI* x, ZovKSRFloatExpI* y,
                               ZovKSRIntVarI* index);
  // Adds the next piece (its number is the count of pieces before it).
  void addPiece(ZovKSRConvexSetI* piece);
  // Fills the four orders and sets every cursor back to its start.
  void buildOrders();
  void post() override;
  void propagate() override;
  void display(std::ostream& os) const override;
  // Removes the piece's number from the index variable and marks it excluded.
  void exclude(ZovKSRConvexSetI* piece);
  // Marks a piece excluded (trailed); the index demon calls it for each removed number.
  void markExcluded(std::int64_t number);
  std::int64_t getCount() const { return count_; }
  ZovKSRConvexSetI* getPiece(std::int64_t i) const { return segments_[i]; }
  ZovKSRIntVarI* getIndex() const { return index_; }

private:
  enum Cursor { XMinCut, XMaxCut, YMaxCut, YMinCut, XMinScan, XMaxScan, YMaxScan, YMinScan, CursorCount };
  ZovKSRConvexSetI* at(const ZovKSRIntArray& order, std::int64_t i) const { return segments_[order[i]]; }
  void setCursor(Cursor c, std::int64_t v) { cursors_[c].setValue(manager_, v); }
  // Exclusion scan from a cursor in one direction, passing the pieces the test says are out.
  template <class Out>
  void cut(Cursor c, const ZovKSRIntArray& order, int step, Out out);
  // Bound search from a cursor over the pieces in order: the smallest of sign times the piece's
  // extreme in the box (sign 1 for a lower bound, -1 for an upper bound), stopping at the first piece
  // whose key cannot improve it or once the box's own bound is reached.
  double bound(Cursor c, const ZovKSRIntArray& order, int step, double sign, double (ZovKSRConvexSetI::*key)() const,
               double (ZovKSRConvexSetI::*extreme)(const ZovKSRConvexSetI::Box&) const, const ZovKSRConvexSetI::Box& b,
               double boxBound);

  std::int64_t count_;
  std::int64_t n_;
  ZovKSRConvexSetI** segments_;
  ZovKSRIntArray byMinX_, byMaxX_, byMinY_, byMaxY_;
  ZovRevCell cursors_[CursorCount];
  ZovKSRFloatExpI* x_;
  ZovKSRFloatExpI* y_;
  ZovKSRIntVarI* index_;
  // Whether x takes integer values only.
  bool integerX_;
};

// The union constraint of n pieces numbered 0 .. n-1 in order, its orders built; returned unposted.
ZovKSRConstraintI* ZovKSRMakeConvexUnion(ZovManagerI* manager, std::int64_t n, ZovKSRConvexSetI** pieces,
                                         ZovKSRFloatExpI* x, ZovKSRFloatExpI* y, ZovKSRIntVarI* index);
