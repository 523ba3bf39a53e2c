/*
 * Keeps a piecewise linear function as a sorted skip list of segments, each running from its key
 * to the key of the next. The list head is a segment too: it comes from minus infinity and so
 * holds its value at its end, while the others hold theirs at their start. Edits clip the piece to
 * the definition interval, split segments at the borders of the piece, change what lies between
 * and merge neighbours that lie on one line. Queries first refresh values that are not up to date
 * and then look the segment up by key. Cursors point straight at these nodes.
 */
#include "kiv/scheduling/segmented_function.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "kiv/env.h"
#include "kiv/random.h"

namespace {

constexpr double segmentedFunctionInfinity = std::numeric_limits<double>::infinity();
constexpr double Tolerance = 1e-6;
constexpr KivInt SegmentLevels = 20;

// Relies on the head being the one node with key minus infinity: setValue and addValue use the
// head itself for a piece that starts there and split at finite points only.
bool isHead(const KivSegment* seg) { return seg->key == -segmentedFunctionInfinity; }

// A line through (px, py) with slope d.
struct Line {
  double px;
  double py;
  double d;
  // The flat case is split off because 0 times an infinite distance would give NaN.
  double at(double x) const { return d == 0 ? py : py + d * (x - px); }
};

// Whether the segment lies on the line (tolerance 1e-6).
bool canMerge(const Line& line, const KivSegment* seg) {
  double c = line.py;
  double v = seg->value;
  // Equal infinities are settled first: their difference is NaN and would fail the tolerance tests
  // below.
  if ((c == segmentedFunctionInfinity && v == segmentedFunctionInfinity) ||
      (c == -segmentedFunctionInfinity && v == -segmentedFunctionInfinity))
    return true;
  double e = seg->slope;
  if (std::fabs(e) <= Tolerance && std::fabs(line.d) <= Tolerance) return std::fabs(c - v) <= Tolerance;
  if (std::fabs(e - line.d) > Tolerance) return false;
  // The slopes agree here, so one point decides. A line through (10, 20) with slope 2 fits a
  // segment with key 0, value 0 and slope 2, whose value at 10 is also 20.
  return std::fabs(c - KivSegmentedFunctionI::GetValueAt(seg, line.px)) <= Tolerance;
}

// The line of a segment, through its reference point.
Line lineOf(const KivSegment* seg) {
  return {isHead(seg) ? KivSegmentedFunctionI::GetEnd(seg) : seg->key, seg->value, seg->slope};
}

}  // namespace

KivSegmentedFunctionI::KivSegmentedFunctionI(KivEnvI* env, double xmin, double xmax, double initialValue,
                                             const char* name)
    : KivSkipListI(env->getAllocator(), env->getRandom(), name), env_(env), xmin_(xmin), xmax_(xmax) {
  // Called from this constructor and not from the base one, so that head and tail are built by
  // this class's newNode and have room for value and slope.
  init(SegmentLevels);
  getFirstSegment()->value = initialValue;
}

KivSegmentedFunctionI::~KivSegmentedFunctionI() {
  delete owned_;
  // Must run here and not be left to the base destructor: freeNode asks nodeBytes for the size,
  // and from the base destructor that call would give the size of a plain node.
  releaseStorage();
}

KivSegmentedFunctionI* KivSegmentedFunctionI::Make(KivEnvI* env, double xmin, double xmax, double initialValue,
                                                   const char* name) {
  return new (env->getAllocator()) KivSegmentedFunctionI(env, xmin, xmax, initialValue, name);
}

std::size_t KivSegmentedFunctionI::nodeBytes() const { return sizeof(KivSegment); }

KivSkipNode* KivSegmentedFunctionI::newNode(int sort, KivInt level) {
  auto* seg = static_cast<KivSegment*>(KivSkipListI::newNode(sort, level));
  // Reached for freshly allocated nodes. takeNode hands out removed nodes with their old value and
  // slope, so whoever inserts a node must set both fields.
  seg->value = 0.0;
  seg->slope = 0.0;
  return seg;
}

// ---- segments ---------------------------------------------------------------------------------------

double KivSegmentedFunctionI::GetValueAt(const KivSegment* seg, double x) {
  // The early return also keeps an infinite x or an infinite end out of the product.
  if (seg->slope == 0) return seg->value;
  return seg->value + seg->slope * (x - (isHead(seg) ? GetEnd(seg) : seg->key));
}

double KivSegmentedFunctionI::GetStartValue(const KivSegment* seg) {
  // A sloped head has no finite start, so the limit of its line is returned: minus infinity if it
  // rises, plus infinity if it falls.
  if (isHead(seg) && seg->slope != 0) return seg->slope > 0 ? -segmentedFunctionInfinity : segmentedFunctionInfinity;
  return seg->value;
}

double KivSegmentedFunctionI::GetEndValue(const KivSegment* seg) {
  // The result is the limit from the left; the function itself may jump at that point, where the
  // next segment takes over. For a sloped last segment it is infinite.
  if (!isHead(seg) && seg->slope != 0) return seg->value + seg->slope * (GetEnd(seg) - seg->key);
  return seg->value;
}

double KivSegmentedFunctionI::GetMax(const KivSegment* seg) {
  if (seg->slope > 0) return GetEndValue(seg);
  if (seg->slope < 0) return GetStartValue(seg);
  return seg->value;
}

double KivSegmentedFunctionI::GetMin(const KivSegment* seg) {
  if (seg->slope > 0) return GetStartValue(seg);
  if (seg->slope < 0) return GetEndValue(seg);
  return seg->value;
}

KivSegment* KivSegmentedFunctionI::getSegment(double x) {
  KivSkipNode* node = search(x);
  // The tail is found for x = plus infinity and is no segment, so the last real one answers.
  if (node == getTail()) node = getLast();
  return static_cast<KivSegment*>(node);
}

// ---- structural steps that keep every line, the head's included ----------------------------------

// The head holds its value at its end: when a step moves that end, the value follows the line.
template <class F>
void KivSegmentedFunctionI::keepingHeadLine(F step) {
  KivSegment* head = getFirstSegment();
  double oldEnd = GetEnd(head);
  step();
  double newEnd = GetEnd(head);
  // A head with slope 2 and value 20 at its end 10 gets 20 + 2 * (4 - 10) = 8 when the end moves
  // to 4. If either end is infinite there is no finite shift, and the value stays.
  if (head->slope != 0 && newEnd != oldEnd && std::isfinite(oldEnd) && std::isfinite(newEnd))
    head->value += head->slope * (newEnd - oldEnd);
}

KivSegment* KivSegmentedFunctionI::breakAt(double x) {
  KivSegment* holder = static_cast<KivSegment*>(search(x));
  if (holder->key == x) return holder;
  // Value and slope are read before the insertion, which moves the end of the holder and, for a
  // sloped head, its stored value as well.
  double value = GetValueAt(holder, x);
  double slope = holder->slope;
  KivSegment* seg = nullptr;
  // Uses the path left by the search above, so no other search or edit may come in between.
  keepingHeadLine([&] { seg = static_cast<KivSegment*>(insertAfterPath(x)); });
  seg->value = value;
  seg->slope = slope;
  return seg;
}

void KivSegmentedFunctionI::removeSegment(KivSegment* seg) {
  // A sloped head holds its value at its end: it keeps a finite end, so that its line stays known.
  KivSegment* head = getFirstSegment();
  if (head->slope != 0 && Next(head) == seg && isTail(Next(seg))) return;
  // The node goes to the free list and may return as a different segment, so the cursor must let
  // go of it.
  if (cursor_ == seg) cursor_ = nullptr;
  keepingHeadLine([&] { removeKey(seg->key); });
}

// ---- copies -----------------------------------------------------------------------------------------

KivParameterI* KivSegmentedFunctionI::copy() const { return copyInto(env_); }

KivSegmentedFunctionI* KivSegmentedFunctionI::copyInto(KivEnvI* env) const {
  KivSegmentedFunctionI* result = Make(env, xmin_, xmax_, getFirstSegment()->value, getName());
  result->copyFrom(*this);
  return result;
}

void KivSegmentedFunctionI::copyFrom(const KivSegmentedFunctionI& other) {
  // clear leaves the value and slope of the head as they were, hence the two assignments to it
  // below.
  clear();
  cursor_ = nullptr;
  xmin_ = other.xmin_;
  xmax_ = other.xmax_;
  KivSegment* head = getFirstSegment();
  head->value = other.getFirstSegment()->value;
  head->slope = other.getFirstSegment()->slope;
  for (KivSegment* seg = Next(other.getFirstSegment()); !other.isTail(seg); seg = Next(seg)) {
    // append does no search; it fits here because the source is walked in ascending key order.
    auto* mine = static_cast<KivSegment*>(append(seg->key));
    mine->value = seg->value;
    mine->slope = seg->slope;
  }
  refX_ = other.refX_;
  refY_ = other.refY_;
  valuesFresh_ = other.valuesFresh_;
}

// ---- editing ----------------------------------------------------------------------------------------

namespace {
// Restricts [a, b) to [xmin, xmax), moving c so that the line stays.
void clip(double& a, double& b, double& c, double d, double xmin, double xmax) {
  if (a < xmin) {
    // For a finite a, c is the value at a and moves with it: with xmin 0, a -5, c 1 and d 2 it
    // becomes 1 + 5 * 2 = 11.
    if (d != 0 && std::isfinite(a)) c += (xmin - a) * d;
    a = xmin;
  }
  if (b > xmax) {
    // With a at minus infinity, c is the value at b and follows b instead.
    if (d != 0 && a == -segmentedFunctionInfinity && std::isfinite(b)) c += (xmax - b) * d;
    b = xmax;
  }
}
}  // namespace

// Replaces the function on [a, b) by a line of slope d, where c is the value at a, or at b if a is
// minus infinity. Returns 0 if the piece is empty or already lies on a single segment.
KivBool KivSegmentedFunctionI::setValue(double a, double b, double c, double d) {
  clip(a, b, c, d, xmin_, xmax_);
  // Written as a negation so that a NaN bound is turned away too.
  if (!(a < b)) return 0;
  refreshValues();
  KivSegment* head = getFirstSegment();
  if (a == -segmentedFunctionInfinity && b == segmentedFunctionInfinity) {
    clear();
    cursor_ = nullptr;
    head->value = c;
    head->slope = d;
    return 1;
  }
  const Line line{std::isfinite(a) ? a : b, c, d};
  KivSegment* holder = getSegment(a);
  if (canMerge(line, holder) && b <= GetEnd(holder)) return 0;
  // The part from b on keeps its line, except when the piece runs from inside the last segment to
  // the end of the definition interval.
  const bool keepB = std::isfinite(b) && (b < xmax_ || holder != getLastSegment());
  // Both splits must come before the new value is written, so that the part from b on copies the
  // old line.
  KivSegment* atB = keepB ? breakAt(b) : nullptr;
  cursor_ = nullptr;
  // The start of the piece is placed before the segments inside are removed, so that the head
  // never loses its end.
  KivSegment* atA = a != -segmentedFunctionInfinity ? breakAt(a) : head;
  // Drops the starts strictly between a and b; those at a and b themselves stay.
  keepingHeadLine([&] { removeBetween(a, b); });
  atA->value = c;
  atA->slope = d;
  // If [0, 10) holds 5 and [10, 20) has just been set to 5, the segment at 10 goes and the one at
  // 0 reaches to 20.
  if (atA != head && canMerge(line, static_cast<KivSegment*>(atA->prev))) {
    removeSegment(atA);
  }
  if (atB != nullptr && canMerge(line, atB)) removeSegment(atB);
  return 1;
}

// Adds a line to what is already there, with c and d read as in setValue. It does not tell the
// users; addValueAndNotify does.
KivBool KivSegmentedFunctionI::addValue(double a, double b, double c, double d) {
  clip(a, b, c, d, xmin_, xmax_);
  if (!(a < b) || (c == 0 && d == 0)) return 0;
  refreshValues();
  const Line piece{std::isfinite(a) ? a : b, c, d};
  KivSegment* head = getFirstSegment();
  // Recorded before the splits, which create starts of their own. Merging is tried just at starts
  // that existed earlier, as the addition may have made them needless.
  const bool aWasStart = std::isfinite(a) && search(a)->key == a;
  const bool bWasStart = std::isfinite(b) && search(b)->key == b;
  KivSegment* atA = std::isfinite(a) ? breakAt(a) : head;
  KivSegment* atB = std::isfinite(b) ? breakAt(b) : static_cast<KivSegment*>(getTail());
  for (KivSegment* seg = atA; seg != atB; seg = Next(seg)) {
    double at = isHead(seg) ? GetEnd(seg) : seg->key;
    // Each segment takes the value of the piece at its own reference point, so its stored value
    // and its slope stay consistent.
    seg->value += std::isfinite(at) ? piece.at(at) : c;
    seg->slope += d;
  }
  if (aWasStart && atA != head && atA->prev != head) {
    auto* before = static_cast<KivSegment*>(atA->prev);
    // With 3 on [0, 10) and 5 on [10, 20), adding -2 on [10, 20) makes both 3, and the start at 10
    // disappears.
    if (canMerge(lineOf(atA), before)) removeSegment(atA);
  }
  if (bWasStart && !isTail(atB)) {
    auto* raised = static_cast<KivSegment*>(atB->prev);
    if (canMerge(lineOf(atB), raised)) removeSegment(atB);
  }
  return 1;
}

KivBool KivSegmentedFunctionI::addValueAndNotify(double a, double b, double c, double d) {
  KivBool changed = addValue(a, b, c, d);
  if (changed) notifyUsers();
  return changed;
}

// Needs one more value than points. With xmin_ 0, xmax_ 10, x = {3, 7} and v = {1, 2, 3} the
// result is 1 on [0, 3), 2 on [3, 7) and 3 on [7, 10).
void KivSegmentedFunctionI::setSteps(const KivNumArray& x, const KivNumArray& v) {
  clear();
  cursor_ = nullptr;
  double a = xmin_;
  const KivInt n = x.getSize();
  for (KivInt i = 0; i < n; ++i) {
    // A point that does not advance, or lies outside the interval, is skipped together with its
    // value.
    if (x[i] > a && x[i] < xmax_) {
      setValue(a, x[i], v[i], 0);
      a = x[i];
    }
  }
  if (a < xmax_) setValue(a, xmax_, v[n], 0);
  notifyUsers();
}

// Takes points in non-decreasing order and one more slope than points; (x0, y0) fixes the height.
// The order is checked before anything changes, so a throw leaves the old function in place.
void KivSegmentedFunctionI::setSlopes(const KivNumArray& points, const KivNumArray& slopes, double x0, double y0) {
  const KivInt n = points.getSize();
  for (KivInt i = 1; i < n; ++i)
    if (points[i] < points[i - 1]) throw Exception("Breakpoints of a segment function must not decrease");
  clear();
  cursor_ = nullptr;
  valuesFresh_ = 0;
  KivSegment* head = getFirstSegment();
  head->slope = slopes[0];
  // One segment per distinct point, with the jump at its start: the slopes between the copies.
  std::vector<double> jumps(1, 0.0);
  KivInt runStart = 0;
  for (KivInt i = 1; i <= n; ++i) {
    if (i < n && !(points[i - 1] < points[i])) continue;
    double jump = 0.0;
    // Points {5, 5} with slopes {1, 3, 2} give slope 1 up to 5, a jump of 3 at 5 and slope 2 after
    // it.
    for (KivInt j = runStart + 1; j < i; ++j) jump += slopes[j];
    auto* seg = static_cast<KivSegment*>(append(points[i - 1]));
    seg->slope = slopes[i];
    seg->value = 0.0;
    jumps.push_back(jump);
    runStart = i;
  }
  propagateValues(x0, y0, jumps);
  refX_ = x0;
  refY_ = y0;
  notifyUsers();
  valuesFresh_ = 1;
  notifyUsers();
}

void KivSegmentedFunctionI::refreshValues() {
  if (valuesFresh_) return;
  // Entry 0 stands for the head, which getSize does not count, hence the extra element.
  propagateValues(refX_, refY_, std::vector<double>(static_cast<std::size_t>(getSize()) + 1, 0.0));
  valuesFresh_ = 1;
}

// Derives the stored values from the slopes: it fixes the segment that contains x0, then works
// outwards in both directions. jumps[i] is the step at the start of segment i, added on the way
// right and subtracted on the way left.
void KivSegmentedFunctionI::propagateValues(double x0, double y0, const std::vector<double>& jumps) {
  std::vector<KivSegment*> segments;
  for (KivSegment* seg = getFirstSegment(); !isTail(seg); seg = Next(seg)) segments.push_back(seg);
  KivSegment* through = getSegment(x0);
  std::size_t k = 0;
  while (segments[k] != through) ++k;
  through->value = y0;
  // Moves y0 to the reference point. For a head with end 5 and slope 1, the point (0, 0) gives 0 -
  // (0 - 5) * 1 = 5.
  if (through->slope != 0) through->value -= (x0 - lineOf(through).px) * through->slope;
  for (std::size_t i = k + 1; i < segments.size(); ++i) segments[i]->value = GetEndValue(segments[i - 1]) + jumps[i];
  for (std::size_t i = k; i-- > 0;) {
    KivSegment* seg = segments[i];
    KivSegment* next = segments[i + 1];
    if (isHead(seg))
      seg->value = GetStartValue(next) - jumps[i + 1];
    else
      seg->value = next->value - seg->slope * (next->key - seg->key) - jumps[i + 1];
  }
}

// ---- queries ----------------------------------------------------------------------------------------

double KivSegmentedFunctionI::getValue(double x) {
  refreshValues();
  return GetValueAt(getSegment(x), x);
}

double KivSegmentedFunctionI::getValueChecked(double x) {
  // The interval is half open, so xmax_ itself is refused.
  if (x < xmin_ || x >= xmax_) throw Exception("Bad argument for getValue on step function");
  return getValue(x);
}

// Combines the values at both ends of the range with the extremes of the segments between them.
// The range is read up to b from the left: with 1 on [0, 10) and 9 from 10 on, getMax(0, 10) is 1.
template <class Extreme>
double KivSegmentedFunctionI::extreme(double a, double b, Extreme pick, double (*segExtreme)(const KivSegment*)) {
  if (a > b) std::swap(a, b);
  refreshValues();
  KivSegment* seg = getSegment(a);
  cursor_ = seg;
  double result = GetValueAt(seg, a);
  if (b <= GetEnd(seg)) return pick(result, GetValueAt(seg, b));
  result = pick(result, GetEndValue(seg));
  for (seg = Next(seg); !isTail(seg) && GetEnd(seg) < b; seg = Next(seg)) result = pick(result, segExtreme(seg));
  if (!isTail(seg)) {
    // The last segment is covered just up to b, so its start and its value at b replace its full
    // extreme.
    result = pick(result, GetStartValue(seg));
    result = pick(result, GetValueAt(seg, b));
  }
  return result;
}

double KivSegmentedFunctionI::getMax(double a, double b) {
  return extreme(
      a, b, [](double x, double y) { return x < y ? y : x; }, &GetMax);
}

double KivSegmentedFunctionI::getMin(double a, double b) {
  return extreme(
      a, b, [](double x, double y) { return y < x ? y : x; }, &GetMin);
}

double KivSegmentedFunctionI::getMaxOn(double a, double b) {
  // Here b may equal xmax_, because extreme reads the end of a range as a limit from the left.
  if (a < xmin_ || b > xmax_) throw Exception("Bad argument for getMax on step function");
  return getMax(a, b);
}

double KivSegmentedFunctionI::getMinOn(double a, double b) {
  if (a < xmin_ || b > xmax_) throw Exception("Bad argument for getMin on step function");
  return getMin(a, b);
}

void KivSegmentedFunctionI::display(std::ostream& os) const {
  if (getName() != nullptr)
    os << getName() << " ";
  else
    os << "KivNumToNumSegmentedFunctionI(" << static_cast<const void*>(this) << ") ";
  os << "<" << xmin_ << "> ";
  for (KivSegment* seg = getFirstSegment(); !isTail(seg); seg = Next(seg)) {
    if (seg != getFirstSegment()) os << ",";
    double start = GetStartValue(seg);
    os << "[" << seg->key << ".." << GetEnd(seg) << "):" << start;
    // The slope is left out when the start value is infinite, as it is for a sloped head.
    if (seg->slope != 0 && std::isfinite(start)) os << "(" << seg->slope << ")";
  }
  os << " <" << xmax_ << ">";
}

// ---- cursors ----------------------------------------------------------------------------------------

KivSegmentedFunctionCursor::KivSegmentedFunctionCursor(KivSegmentedFunctionI* function)
    : function_(function), segment_(function->getSegment(function->getXMin())) {}

KivSegmentedFunctionCursor::KivSegmentedFunctionCursor(KivSegmentedFunctionI* function, double x)
    : function_(function), segment_(nullptr) {
  // segment_ stays null until the check has passed.
  if (x < function->getXMin() || x >= function->getXMax())
    throw KivParameterI::Exception("Cannot create cursor out of function definition interval");
  segment_ = function->getSegment(x);
}

void KivSegmentedFunctionCursor::seek(double x) {
  if (x < function_->getXMin() || x >= function_->getXMax())
    throw KivParameterI::Exception("Cannot create cursor outside of function definition interval");
  // A refused x throws before this line, so the cursor then keeps its former segment.
  segment_ = function_->getSegment(x);
}
