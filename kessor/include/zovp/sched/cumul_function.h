// Cumul functions: the handle of a cumulative resource through which the solver activates the
// resource's timetable and, once a solution is fixed, reads the level at a time or on a segment of
// the timetable. The level lives in the resource's timetable (a capacity timetable reads the cell's
// max, an unsigned one its capacity); the function adds no propagation of its own.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/sched/sched_exceptions.h"
#include "zovp/sched/timetable.h"

// The accessors of functions that find the level not fixed, or a segment index out of range.
ZOV_OBJECT_VALUE_EXCEPTION(KivsFunctionAccessorValue);
ZOV_OBJECT_VALUE_EXCEPTION(KivsFunctionSegment);
ZOV_OBJECT_VALUE_EXCEPTION(KivsFunctionSegmentValue);

class ZovsCumulFunctionI : public ZovsFunctionI {
public:
  // Registers itself as the resource's cumul function and with the scheduler.
  explicit ZovsCumulFunctionI(ZovsResourceI* resource);
  void display(std::ostream& os) const override;
  const char* getClassText() const override { return "ZovsCumulFunction"; }
  ~ZovsCumulFunctionI() override;
  void activate() override { activate(false); }
  // signedNeeded: the resource needs the full signed (capacity) timetable.
  void activate(bool signedNeeded);
  // The resource's timetable constraint built an unsigned (on) or another timetable for the
  // function (trailed).
  void markUnsignedLevel(bool on);
  bool hasUnsignedLevel() const { return unsignedLevel_ != 0; }
  // The function's demands changed: the cached segments of its timetable are computed again.
  void invalidate();
  // The level at engine time t, and on segment i of the timetable, once fixed.
  std::int64_t getValue(std::int64_t t);
  std::int64_t getSegmentValue(std::int64_t i);

private:
  std::int64_t levelOf(const ZovsTTCell* cell) const;
  bool isFixed(const ZovsTTCell* cell) const;
  std::int64_t unsignedLevel_ = 0;
};
