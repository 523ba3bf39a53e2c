// The calendar of an interval variable: an intensity over time with a granularity, which makes the
// interval's size (the work it performs) differ from its length, and three lists of forbidden
// windows restricting where it may start, where it may end and what it may overlap. Whenever the
// interval's bounds or its size range change, the calendar propagates between start, end, length
// and size.
#pragma once

#include <cstdint>

class ZovManagerI;
class ZovsIntervalArrayI;
class ZovsIntervalVarI;
class ZovsSchedulerI;
class ZovsSchedVarRangeI;
class ZovsStepFunctionI;

// A non-negative rate that is constant on steps: step i covers [x[i], x[i+1]) with rate v[i], and
// c[i] is the integral from x[0] to the end of step i. The intensity of a calendar in either form:
// the step function itself, or the rate 1 outside breaks and 0 inside them.
struct ZovsCalendarRates {
  const std::int64_t* x = nullptr;
  const std::int64_t* v = nullptr;
  const std::int64_t* c = nullptr;
  std::int64_t n = 0;

  // The step holding time t (the first one for times before it).
  std::int64_t stepOf(std::int64_t t) const;
  // The integral before the step.
  std::int64_t before(std::int64_t i) const { return i > 0 ? c[i - 1] : 0; }
  // The integral from x[0] to t.
  std::int64_t integral(std::int64_t t) const;
  // The last time of step i.
  std::int64_t lastTime(std::int64_t i) const;
  // The latest time whose integral is at most w (w at least 0); past the horizon when the total
  // integral is at most w.
  std::int64_t timeAtIntegralFloor(std::int64_t w) const;
  // The earliest time whose integral is at least w; the largest 64-bit value when the total
  // integral stays below w.
  std::int64_t timeAtIntegralCeil(std::int64_t w) const;
};

// The work coordinate of an interval whose intensity is full outside its breaks and 0 inside
// them: a time minus the break time before it. Function A is the breaks array, whose records are
// the segments (first, second, third) = (break start, break end, break time up to the break end);
// function B is a second coordinate that no calendar of this engine defines (always null). The
// cursors into the functions are found by binary search at each use.
struct ZovsIntensityProjection {
  const ZovsIntervalArrayI* functionA = nullptr;
  const ZovsIntervalArrayI* functionB = nullptr;
};

class ZovsCalendarExtI {
public:
  // With an intensity: KivExtractionException "The granularity must be strictly positive" when
  // granularity < 1, "The intensity integral overflows" when the total integral plus
  // granularity - 1 leaves the 64-bit range. A calendar with breaks and no intensity works with a
  // granularity of 1 whatever is given; without either it only holds forbidden windows.
  ZovsCalendarExtI(ZovsIntervalVarI* interval, ZovsStepFunctionI* intensity, const ZovsIntervalArrayI* breaks,
                   std::int64_t granularity);
  ZovsCalendarExtI(const ZovsCalendarExtI&) = delete;
  ZovsCalendarExtI& operator=(const ZovsCalendarExtI&) = delete;

  void setSizeRange(ZovsSchedVarRangeI* range) { sizeRange_ = range; }
  ZovsSchedVarRangeI* getSizeRange() const { return sizeRange_; }
  const ZovsStepFunctionI* getIntensity() const { return intensity_; }
  const ZovsIntervalArrayI* getBreaks() const { return breaks_; }
  std::int64_t getGranularity() const { return g_; }
  const ZovsCalendarRates& getRates() const { return rates_; }
  // The work coordinate of a calendar made of breaks, else null.
  const ZovsIntensityProjection* getProjection() const { return projection_.functionA ? &projection_ : nullptr; }
  bool hasRates() const { return rates_.n > 0; }

  // Trailed setters of the forbidden windows (sorted, disjoint [start, end) windows).
  void setForbidStart(const ZovsIntervalArrayI* windows);
  void setForbidEnd(const ZovsIntervalArrayI* windows);
  void setForbidExtent(const ZovsIntervalArrayI* windows);
  const ZovsIntervalArrayI* getForbidStart() const { return forbidStart_; }
  const ZovsIntervalArrayI* getForbidEnd() const { return forbidEnd_; }
  const ZovsIntervalArrayI* getForbidExtent() const { return forbidExtent_; }

  // The interval's first propagation (a full one); later changes of its bounds or size range.
  void initialize(ZovsIntervalVarI* interval) { propagate(interval, true); }
  void update(ZovsIntervalVarI* interval) { propagate(interval, false); }
  // full adds the sweeps over the breaks.
  void propagate(ZovsIntervalVarI* interval, bool full);

  struct Window {
    std::int64_t s0, s1, e0, e1, lMin, lMax, sMin, sMax, iMin, iMax;
  };

private:
  bool tightenLatest(Window& w) const;
  void tightenEarliest(Window& w) const;
  void boundLengthAndSize(Window& w) const;
  void sweepBreaks(Window& w) const;
  bool breakMode() const { return breaks_ && !intensity_; }
  void setWindows(const ZovsIntervalArrayI*& field, const ZovsIntervalArrayI* windows);

  ZovsSchedulerI* scheduler_;
  std::uint64_t stamp_;
  ZovsSchedVarRangeI* sizeRange_ = nullptr;
  ZovsStepFunctionI* intensity_;
  std::int64_t g_;
  const ZovsIntervalArrayI* breaks_;
  const ZovsIntervalArrayI* forbidStart_ = nullptr;
  const ZovsIntervalArrayI* forbidEnd_ = nullptr;
  const ZovsIntervalArrayI* forbidExtent_ = nullptr;
  ZovsCalendarRates rates_;
  ZovsIntensityProjection projection_;
  ZovsIntervalVarI* interval_;
  ZovManagerI* manager_;
};
