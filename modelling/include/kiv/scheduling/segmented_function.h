// Segmented functions: a function of time made of segments (start, value, slope) kept in a skip
// list, on a definition interval [xmin, xmax). The first segment (the list's head, start
// -infinity) holds its value at its end; every other segment holds its value at its start. Step
// functions, piecewise-linear functions and intensity functions all use this representation.
#pragma once

#include <iosfwd>
#include <vector>

#include "kiv/array_handles.h"
#include "kiv/scheduling/skip_list.h"

class KivEnvI;

struct KivSegment : KivSkipNode {
  double value;
  double slope;
};

class KivSegmentedFunctionI : public KivSkipListI {
public:
  // The constant initialValue on [xmin, xmax), on the environment's allocator.
  KivSegmentedFunctionI(KivEnvI* env, double xmin, double xmax, double initialValue, const char* name);
  // Destroys the owned object, then gives the segments back.
  ~KivSegmentedFunctionI() override;

  // A new function on the environment's allocator.
  static KivSegmentedFunctionI* Make(KivEnvI* env, double xmin, double xmax, double initialValue,
                                     const char* name = nullptr);

  double getXMin() const { return xmin_; }
  double getXMax() const { return xmax_; }
  double getReferenceX() const { return refX_; }
  double getReferenceY() const { return refY_; }
  KivSegment* getFirstSegment() const { return static_cast<KivSegment*>(getHead()); }
  KivSegment* getLastSegment() const { return static_cast<KivSegment*>(getLast()); }
  // The segment following seg (the tail after the last).
  static KivSegment* Next(const KivSegment* seg) { return static_cast<KivSegment*>(seg->next[0]); }
  bool isTail(const KivSegment* seg) const { return seg == getTail(); }
  // An object destroyed with the function (a parameter), or null.
  void setOwnedObject(KivParameterI* object) { owned_ = object; }

  // ---- segments ------------------------------------------------------------------------------
  static double GetEnd(const KivSegment* seg) { return seg->next[0]->key; }
  static double GetValueAt(const KivSegment* seg, double x);
  static double GetStartValue(const KivSegment* seg);
  static double GetEndValue(const KivSegment* seg);
  static double GetMax(const KivSegment* seg);
  static double GetMin(const KivSegment* seg);

  // ---- copies --------------------------------------------------------------------------------
  // A copy on the same allocator.
  KivParameterI* copy() const override;
  // A copy on another environment's allocator.
  KivSegmentedFunctionI* copyInto(KivEnvI* env) const;
  // Becomes a copy of the other function (its users are notified).
  void copyFrom(const KivSegmentedFunctionI& other);

  // ---- editing -------------------------------------------------------------------------------
  // Afterwards the function is c + d * (x - a) on [a, b) (with a = -infinity, c is the value at
  // b). Returns whether the function changed. Users are not notified (except when the whole line
  // is set, which clears the function).
  KivBool setValue(double a, double b, double c, double d);
  // Adds c + d * (x - a) on [a, b); returns whether the function changed.
  KivBool addValue(double a, double b, double c, double d);
  // addValue, and notifyUsers when the function changed.
  KivBool addValueAndNotify(double a, double b, double c, double d);
  // Steps: v[0] before x[0], v[i] on [x[i-1], x[i]), the last value from the last x on; x values
  // that do not increase (or lie at or after xmax) are skipped with their value.
  void setSteps(const KivNumArray& x, const KivNumArray& v);
  // slopes[0] before points[0], slopes[i] between points[i-1] and points[i], the last after the
  // last point, through (x0, y0); a point repeated k times makes a jump of the sum of the slopes
  // between its copies. Decreasing points raise KivParameterI::Exception.
  void setSlopes(const KivNumArray& points, const KivNumArray& slopes, double x0, double y0);

  // ---- queries -------------------------------------------------------------------------------
  double getValue(double x);
  // "Bad argument for getValue on step function" when x lies outside [xmin, xmax).
  double getValueChecked(double x);
  // The largest / smallest value on [a, b] (both ends count).
  double getMax(double a, double b);
  double getMin(double a, double b);
  // The same, with "Bad argument for getMax on step function" / "... getMin ..." when a < xmin or
  // b > xmax.
  double getMaxOn(double a, double b);
  double getMinOn(double a, double b);
  // The segment holding x (the last segment for x = +infinity).
  KivSegment* getSegment(double x);
  KivSegment* getCursorSegment() const { return cursor_; }

  // name " " (or "KivNumToNumSegmentedFunctionI(" address ") "), "<" xmin "> ", the segments
  // "[" start ".." end "):" start value and "(" slope ")" when sloped, separated by ",", " <" xmax ">".
  void display(std::ostream& os) const override;

protected:
  KivSkipNode* newNode(int sort, KivInt level) override;
  std::size_t nodeBytes() const override;

private:
  template <class F>
  void keepingHeadLine(F step);
  KivSegment* breakAt(double x);
  void removeSegment(KivSegment* seg);
  void refreshValues();
  // Values of every segment from the line through (x0, y0), with jumps[i] at the start of segment i.
  void propagateValues(double x0, double y0, const std::vector<double>& jumps);
  template <class Extreme>
  double extreme(double a, double b, Extreme pick, double (*segExtreme)(const KivSegment*));
  KivEnvI* env_;
  double xmin_;
  double xmax_;
  double refX_ = 0.0;
  double refY_ = 0.0;
  KivBool valuesFresh_ = 1;
  KivSegment* cursor_ = nullptr;
  KivParameterI* owned_ = nullptr;
};

// A position on a segmented function; walk on with Next until the tail.
class KivSegmentedFunctionCursor {
public:
  // At the segment holding xmin.
  explicit KivSegmentedFunctionCursor(KivSegmentedFunctionI* function);
  // At the segment holding x; "Cannot create cursor out of function definition interval" when x
  // lies outside [xmin, xmax).
  KivSegmentedFunctionCursor(KivSegmentedFunctionI* function, double x);
  // "Cannot create cursor outside of function definition interval" under the same condition.
  void seek(double x);
  bool ok() const { return !function_->isTail(segment_); }
  void next() { segment_ = KivSegmentedFunctionI::Next(segment_); }
  KivSegment* getSegment() const { return segment_; }
  double getStart() const { return segment_->key; }
  double getEnd() const { return KivSegmentedFunctionI::GetEnd(segment_); }
  double getValue() const { return segment_->value; }
  double getSlope() const { return segment_->slope; }

private:
  KivSegmentedFunctionI* function_;
  KivSegment* segment_;
};
