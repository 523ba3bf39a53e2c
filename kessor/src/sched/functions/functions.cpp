/*
 * Holds the data behind three kinds of time function: sorted break intervals, integer step
 * functions and piecewise linear functions over doubles. Each owns flat arrays taken from a
 * ZovArrayAllocator, reuses its buffer when an assignment fits, and offers a content hash and a
 * three-way comparison. The break array converts between real and working time through running
 * sums of break lengths, with a cursor that the caller carries from call to call. Step functions
 * derive their value flags on construction and fill their integral on demand.
 */
#include <cstring>
#include <limits>
#include <ostream>

#include "kiv/scheduling/segmented_function.h"
#include "zovp/kernel/word_stack.h"
#include "zovp/sched/functions.h"

namespace {
constexpr std::int64_t functionsHorizon = 4503599627370494LL;
constexpr double functionsInfinity = std::numeric_limits<double>::infinity();
// This is 2^53 - 1. Up to this bound a double holds each integer exactly.
constexpr double functionsMaxIntegral = 9007199254740991.0;
// A request for 2^61 elements or more asks for the largest size, which fails.
constexpr std::int64_t LargestRequest = std::int64_t{1} << 61;
constexpr const char* FunctionsFile = "../../../src/zovsfunci";

// The element types are all 8 bytes wide. Below 2^61 the product stays under 2^64, and a negative
// count takes the same failing path as an oversized one.
std::size_t bytesFor(std::int64_t n) {
  if (n < 0 || n >= LargestRequest) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(n) * 8;
}

template <class T>
T* newArray(std::int64_t n) {
  return static_cast<T*>(::operator new[](bytesFor(n)));
}

int compareUnsigned(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }
int compareSigned(std::int64_t a, std::int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }
int compareDoubles(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }
}  // namespace

KivExtractionException::~KivExtractionException() = default;
// The throw copies the static type, so a subclass overrides raise to be thrown as itself and not
// cut down to this class.
void KivExtractionException::raise() const { throw KivExtractionException(*this); }

KivsMetaConstraintNotAllowed::KivsMetaConstraintNotAllowed(const char* file, const char* method, KivInt line)
    : KivExtractionException(
          "Except for 'KivPresenceOf', constraints on intervals and on interval sequence variables "
          "cannot be used in meta-constraints.",
          file, method, line) {}
KivsMetaConstraintNotAllowed::~KivsMetaConstraintNotAllowed() = default;
void KivsMetaConstraintNotAllowed::raise() const { throw KivsMetaConstraintNotAllowed(*this); }

void ZovFnvHash::add(double d) {
  std::uint64_t word;
  std::memcpy(&word, &d, 8);
  add(word);
}

// ---------------------------------------------------------------------------------------------
// Array allocators

ZovArrayAllocator::~ZovArrayAllocator() = default;

std::int64_t* ZovArrayAllocatorCPP::allocateInts(std::int64_t n) { return newArray<std::int64_t>(n); }
std::uint64_t* ZovArrayAllocatorCPP::allocateWords(std::int64_t n) { return newArray<std::uint64_t>(n); }
double* ZovArrayAllocatorCPP::allocateDoubles(std::int64_t n) { return newArray<double>(n); }
void ZovArrayAllocatorCPP::freeInts(std::int64_t* block) { ::operator delete[](block); }
void ZovArrayAllocatorCPP::freeWords(std::uint64_t* block) { ::operator delete[](block); }
void ZovArrayAllocatorCPP::freeDoubles(double* block) { ::operator delete[](block); }

std::int64_t* ZovArrayAllocatorSolverHeap::allocateInts(std::int64_t n) {
  return static_cast<std::int64_t*>(ZovManagerAlloc(bytesFor(n), manager_));
}
std::uint64_t* ZovArrayAllocatorSolverHeap::allocateWords(std::int64_t n) {
  return static_cast<std::uint64_t*>(ZovManagerAlloc(bytesFor(n), manager_));
}
double* ZovArrayAllocatorSolverHeap::allocateDoubles(std::int64_t n) {
  return static_cast<double*>(ZovManagerAlloc(bytesFor(n), manager_));
}

// ---------------------------------------------------------------------------------------------
// Interval arrays

ZovsIntervalArrayI::ZovsIntervalArrayI(ZovArrayAllocator* allocator, std::int64_t n, const std::int64_t* pairs)
    : allocator_(allocator) {
  if (n <= 0) return;
  records_ = reinterpret_cast<Record*>(allocator_->allocateInts(3 * n));
  capacity_ = n;
  count_ = n;
  constexpr const char* method = "ZovsIntervalArrayI::ZovsIntervalArrayI";
  constexpr const char* message =
      "Breaks and forbidden times intervals cannot exceed interval [KivIntervalMin, KivIntervalMax].";
  // Pairs are expected in increasing order, so the first start and the last end bound them all.
  if (pairs[0] < -functionsHorizon || pairs[2 * n - 1] > functionsHorizon) {
    KivExtractionException error(message, FunctionsFile, method, pairs[0] < -functionsHorizon ? 803 : 806);
    // The destructor does not run when a constructor throws, so the records are handed back here.
    release();
    throw error;
  }
  // Each record keeps the total break length up to its own end. For breaks [10,15) and [20,30) the
  // sums are 5 and 15, and end - sum gives the working time at which each break sits: 10 and 15.
  // The conversions below rest on this.
  std::int64_t sum = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    sum += pairs[2 * i + 1] - pairs[2 * i];
    records_[i] = {pairs[2 * i], pairs[2 * i + 1], sum};
  }
}

ZovsIntervalArrayI::~ZovsIntervalArrayI() { release(); }

void ZovsIntervalArrayI::release() {
  if (records_) allocator_->freeInts(reinterpret_cast<std::int64_t*>(records_));
  records_ = nullptr;
  count_ = 0;
  capacity_ = 0;
}

// Keeps this object's own allocator. The old records are released before the new request, so if
// that fails the array is left empty.
void ZovsIntervalArrayI::assign(const ZovsIntervalArrayI& other) {
  if (this == &other) return;
  if (capacity_ < other.count_) {
    release();
    records_ = reinterpret_cast<Record*>(allocator_->allocateInts(3 * other.count_));
    capacity_ = other.count_;
  }
  count_ = other.count_;
  for (std::int64_t i = 0; i < count_; ++i) records_[i] = other.records_[i];
}

// Maps working to real time, choosing the break's end when the time falls on a break. With [10,15)
// and [20,30), working 12 gives 17, 15 gives 30 and 16 gives 31. The cursor only moves back, so
// calls sharing one need non-increasing working times; null starts from the last break.
void ZovsIntervalArrayI::latestRealTime(const Record*& cursor, std::int64_t& real, std::int64_t working) const {
  if (count_ == 0) {
    real = working;
    return;
  }
  const Record* last = records_ + count_ - 1;
  if (!cursor && last->end < working + last->sum) {
    real = working + last->sum;
    return;
  }
  const Record* q = cursor ? cursor : last;
  // Back to the record whose predecessor's working position is at or below the working time.
  while (q > records_ && (q - 1)->end - (q - 1)->sum > working) --q;
  real = working + (q > records_ ? (q - 1)->sum : 0);
  if (real == q->start) real = q->end;
  cursor = q;
}

// The forward counterpart of latestRealTime, for non-decreasing working times. A time that falls
// on a break gives the break's start, so with the same breaks 15 gives 20, not 30.
void ZovsIntervalArrayI::earliestRealTime(const Record*& cursor, std::int64_t& real, std::int64_t working) const {
  if (count_ == 0 || (!cursor && working <= records_[0].start)) {
    real = working;
    return;
  }
  const Record* q = cursor ? cursor : records_;
  const Record* last = records_ + count_ - 1;
  // Forward while the next record's working position is below the working time.
  while (q < last && (q + 1)->end - (q + 1)->sum < working) ++q;
  real = working + q->sum;
  if (real == q->end) real = q->start;
  cursor = q;
}

// Maps real to working time; a time inside a break counts as that break's working position. With
// [10,15) and [20,30), 12 gives 10, and 17 lies 3 before the second break, so 15 - 3 = 12. Calls
// sharing a cursor must go backward in time.
std::int64_t ZovsIntervalArrayI::workingTimeBackward(const Record*& cursor, std::int64_t real) const {
  if (count_ == 0) return real;
  const Record* last = records_ + count_ - 1;
  if (!cursor && real > last->end) return real - last->sum;
  const Record* q = cursor ? cursor : last;
  while (q > records_ && (q - 1)->end >= real) --q;
  cursor = q;
  std::int64_t gap = q->start - real;
  return (q->end - q->sum) - (gap > 0 ? gap : 0);
}

// The same mapping for sweeps forward in time. A time inside a break is first raised to the
// break's end: 12 becomes 15, and 15 - 5 = 10.
std::int64_t ZovsIntervalArrayI::workingTimeForward(const Record*& cursor, std::int64_t real) const {
  if (count_ == 0 || (!cursor && real < records_[0].start)) return real;
  const Record* q = cursor ? cursor : records_;
  const Record* last = records_ + count_ - 1;
  while (q < last && (q + 1)->start <= real) ++q;
  cursor = q;
  return (real > q->end ? real : q->end) - q->sum;
}

// Leaves value alone while the cursor's break starts before it; otherwise steps one break back and
// sets value to that break's end. False means there is no earlier break.
bool ZovsIntervalArrayI::previousBreakEnd(const Record*& cursor, std::int64_t& value) const {
  if (cursor && cursor->start < value) return true;
  if (count_ == 0 || cursor == records_) return false;
  cursor = cursor ? cursor - 1 : records_ + count_ - 1;
  value = cursor->end;
  return true;
}

void ZovsIntervalArrayI::nextBreakStart(const Record*& cursor, std::int64_t& value) const {
  if (cursor && cursor->end > value) return;
  if (count_ == 0) return;
  cursor = cursor ? cursor + 1 : records_;
  value = cursor->start;
}

void ZovsIntervalArrayI::lowerToBreakStart(const Record* record, std::int64_t& value) {
  if (record && record->start < value) value = record->start;
}

void ZovsIntervalArrayI::raiseToBreakEnd(const Record* record, std::int64_t& value) {
  if (record && record->end > value) value = record->end;
}

// The running sums are left out because they follow from the starts and ends.
std::uint64_t ZovsIntervalArrayI::hashData() const {
  ZovFnvHash hash;
  for (std::int64_t i = 0; i < count_; ++i) {
    hash.add(records_[i].start);
    hash.add(records_[i].end);
  }
  return hash.get();
}

// The count comparison is negated, so the array with more breaks sorts first; for step functions
// the shorter one does.
int ZovsIntervalArrayI::compareData(const ZovsIntervalArrayI& other) const {
  if (count_ != other.count_)
    return -compareUnsigned(static_cast<std::uint64_t>(count_), static_cast<std::uint64_t>(other.count_));
  for (std::int64_t i = 0; i < count_; ++i) {
    if (int c = compareSigned(records_[i].start, other.records_[i].start)) return c;
    if (int c = compareSigned(records_[i].end, other.records_[i].end)) return c;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Step functions

ZovsStepFunctionI::ZovsStepFunctionI(ZovArrayAllocator* allocator, std::int64_t n, const std::int64_t* xs,
                                     const std::int64_t* vs)
    : allocator_(allocator) {
  if (n <= 0) {
    reserve(1);
    x_[0] = -functionsHorizon;
    v_[0] = 0;
  } else {
    // The first step must begin at -functionsHorizon. If the input starts later with a nonzero
    // value, a zero step goes in front: value 3 from 5 on becomes 0 up to 5, then 3. A first step
    // of value zero is just stretched to the left.
    bool lead = xs[0] >= -(functionsHorizon - 1) && vs[0] != 0;
    reserve(lead ? n + 1 : n);
    x_[0] = -functionsHorizon;
    v_[0] = lead ? 0 : vs[0];
    std::int64_t from = lead ? 0 : 1;
    for (std::int64_t i = from, k = 1; i < n; ++i, ++k) {
      x_[k] = xs[i];
      v_[k] = vs[i];
    }
  }
  update();
}

ZovsStepFunctionI::~ZovsStepFunctionI() { release(); }

// Old contents are not kept. Flags are cleared even when the buffers are reused, so an earlier
// integral cannot pass as valid. Pointers and capacity are reset before allocating, so a failed
// request leaves no pointer to freed memory.
void ZovsStepFunctionI::reserve(std::int64_t n) {
  flags_ = 0;
  if (n <= capacity_) {
    count_ = n;
    return;
  }
  if (x_) allocator_->freeInts(x_);
  if (v_) allocator_->freeInts(v_);
  if (integral_) allocator_->freeInts(integral_);
  x_ = v_ = integral_ = nullptr;
  count_ = capacity_ = 0;
  x_ = allocator_->allocateInts(n);
  v_ = allocator_->allocateInts(n);
  integral_ = allocator_->allocateInts(n);
  count_ = capacity_ = n;
}

// Must run after the steps are written. The distinct count stops at 3, which is enough to tell
// constant, two-valued and other functions apart.
void ZovsStepFunctionI::update() {
  flags_ &= ~(ConstantFlag | TwoValuesFlag | NotIntegrableFlag);
  smallest_ = INT64_MAX;
  largest_ = -INT64_MAX;
  int distinct = 0;
  std::int64_t first = 0;
  std::int64_t second = 0;
  for (std::int64_t i = 0; i < count_; ++i) {
    std::int64_t v = v_[i];
    if (v < smallest_) smallest_ = v;
    if (v > largest_) largest_ = v;
    if (distinct == 0) {
      first = v;
      distinct = 1;
    } else if (distinct == 1 && v != first) {
      second = v;
      distinct = 2;
    } else if (distinct == 2 && v != first && v != second) {
      distinct = 3;
    }
  }
  if (distinct <= 1 || count_ < 2) flags_ |= ConstantFlag;
  if (distinct == 2) flags_ |= TwoValuesFlag;
  if (count_ > 0 && static_cast<double>(smallest_) > functionsMaxIntegral) flags_ |= NotIntegrableFlag;
}

// Entry i gets the total from the start through the end of step i. A step ends one before the next
// start, and the last one at the horizon itself: a step over 0..9 with value 2 adds 2 * 10 = 20.
// Zero and negative steps add nothing. IntegralFlag lets later calls return at once.
bool ZovsStepFunctionI::computeIntegral() {
  if (flags_ & NotIntegrableFlag) return false;
  if ((flags_ & IntegralFlag) && integral_) return true;
  std::int64_t total = 0;
  for (std::int64_t i = 0; i < count_; ++i) {
    if (largest_ != 0 && v_[i] > 0) {
      std::int64_t end = i + 1 < count_ ? x_[i + 1] - 1 : functionsHorizon;
      total += v_[i] * (end - x_[i] + 1);
    }
    integral_[i] = total;
  }
  flags_ |= IntegralFlag;
  return true;
}

// Sums in doubles first, because the 64-bit products could overflow. Constant 1 over the horizon
// totals 9007199254740989 and passes; constant 2 exceeds the bound and is refused.
bool ZovsStepFunctionI::checkIntegral() {
  if (flags_ & NotIntegrableFlag) return false;
  // The integral over the horizon, in doubles, must stay an integer value.
  double total = 0;
  for (std::int64_t i = 0; i < count_; ++i) {
    if (v_[i] <= 0) continue;
    std::int64_t end = i + 1 < count_ ? x_[i + 1] - 1 : functionsHorizon;
    total += static_cast<double>(v_[i]) * static_cast<double>(end - x_[i] + 1);
    if (total > functionsMaxIntegral) return false;
  }
  return computeIntegral();
}

void ZovsStepFunctionI::assign(const ZovsStepFunctionI& other) {
  if (this == &other) return;
  reserve(other.count_);
  // Set after reserve, which clears the flags. The integral is copied below, so a copied
  // IntegralFlag still holds.
  flags_ = other.flags_;
  smallest_ = other.smallest_;
  largest_ = other.largest_;
  for (std::int64_t i = 0; i < count_; ++i) {
    x_[i] = other.x_[i];
    v_[i] = other.v_[i];
    integral_[i] = other.integral_[i];
  }
}

void ZovsStepFunctionI::release() {
  if (x_) allocator_->freeInts(x_);
  if (v_) allocator_->freeInts(v_);
  if (integral_) allocator_->freeInts(integral_);
  x_ = v_ = integral_ = nullptr;
  count_ = capacity_ = 0;
  flags_ = 0;
  smallest_ = INT64_MAX;
  largest_ = -INT64_MAX;
}

std::uint64_t ZovsStepFunctionI::hashData() const {
  ZovFnvHash hash;
  for (std::int64_t i = 0; i < count_; ++i) {
    hash.add(x_[i]);
    hash.add(v_[i]);
  }
  return hash.get();
}

int ZovsStepFunctionI::compareData(const ZovsStepFunctionI& other) const {
  if (int c = compareUnsigned(static_cast<std::uint64_t>(count_), static_cast<std::uint64_t>(other.count_))) return c;
  for (std::int64_t i = 0; i < count_; ++i) {
    if (int c = compareSigned(x_[i], other.x_[i])) return c;
    if (int c = compareSigned(v_[i], other.v_[i])) return c;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Segmented functions

double ZovPwlSegment::evaluate(double t) const {
  // Returned early because the infinite bounds could otherwise give infinity times zero, which is
  // NaN.
  if (slope == 0) return y;
  // y belongs to the segment's start, except in the one starting at -infinity, where it belongs to
  // the end. With slope 2, end 10 and y 7, t = 8 gives (8 - 10) * 2 + 7 = 3.
  double r = x == -functionsInfinity ? nextX() : x;
  return (t - r) * slope + y;
}

double ZovPwlSegment::getStartValue() const {
  if (slope != 0 && x == -functionsInfinity) return slope > 0 ? -functionsInfinity : functionsInfinity;
  return y;
}

// In the segment starting at -infinity y already is the end value, so it is returned as it stands.
double ZovPwlSegment::getEndValue() const {
  if (slope != 0 && x != -functionsInfinity) {
    double next = nextX();
    if (next != functionsInfinity) return (next - x) * slope + y;
    return slope > 0 ? functionsInfinity : -functionsInfinity;
  }
  return y;
}

void ZovsSegmentedFunctionI::resetDefinition() {
  start_ = functionsInfinity;
  end_ = -functionsInfinity;
}

// Walks the segment list twice, first to count so that storage is requested once, then to store
// start, value and slope per segment. The first start is replaced by -infinity.
ZovsSegmentedFunctionI::ZovsSegmentedFunctionI(ZovArrayAllocator* allocator, const KivSegmentedFunctionI* function)
    : allocator_(allocator) {
  resetDefinition();
  std::int64_t n = 0;
  for (const KivSegment* s = function->getFirstSegment(); !function->isTail(s) && s->key != functionsInfinity;
       s = KivSegmentedFunctionI::Next(s))
    ++n;
  reserve(n);
  start_ = function->getXMin();
  end_ = function->getXMax();
  std::int64_t k = 0;
  for (const KivSegment* s = function->getFirstSegment(); k < n; s = KivSegmentedFunctionI::Next(s), ++k) {
    data_[3 * k] = k == 0 ? -functionsInfinity : s->key;
    data_[3 * k + 1] = k == 0 ? s->value : KivSegmentedFunctionI::GetStartValue(s);
    data_[3 * k + 2] = s->slope;
  }
  // Closes the last segment; this is the one double that reserve adds to the 3 * n.
  data_[3 * n] = functionsInfinity;
}

// n includes the opening segment given by y0 and slope0, so the three arrays need n - 1 entries.
// An n below 1 is treated as 1.
ZovsSegmentedFunctionI::ZovsSegmentedFunctionI(ZovArrayAllocator* allocator, std::int64_t n, double y0, double slope0,
                                               const double* xs, const double* ys, const double* slopes)
    : allocator_(allocator) {
  resetDefinition();
  if (n < 1) n = 1;
  reserve(n);
  data_[0] = -functionsInfinity;
  data_[1] = y0;
  data_[2] = slope0;
  for (std::int64_t k = 1; k < n; ++k) {
    data_[3 * k] = xs[k - 1];
    data_[3 * k + 1] = ys[k - 1];
    data_[3 * k + 2] = slopes[k - 1];
  }
  data_[3 * n] = functionsInfinity;
  start_ = -functionsInfinity;
  end_ = functionsInfinity;
}

ZovsSegmentedFunctionI::~ZovsSegmentedFunctionI() {
  if (data_) allocator_->freeDoubles(data_);
  data_ = nullptr;
  count_ = capacity_ = 0;
  resetDefinition();
}

void ZovsSegmentedFunctionI::reserve(std::int64_t n) {
  // The pointer is tested too, because n = 0 fits a capacity of 0 but still needs room for the
  // closing entry.
  if (n <= capacity_ && data_) {
    count_ = n;
    return;
  }
  if (data_) allocator_->freeDoubles(data_);
  data_ = nullptr;
  resetDefinition();
  data_ = allocator_->allocateDoubles(3 * n + 1);
  count_ = capacity_ = n;
}

void ZovsSegmentedFunctionI::assign(const ZovsSegmentedFunctionI& other) {
  if (this == &other) return;
  reserve(other.count_);
  for (std::int64_t i = 0; i < 3 * count_ + 1; ++i) data_[i] = other.data_[i];
  // Copied after reserve, which resets both bounds whenever it reallocates.
  start_ = other.start_;
  end_ = other.end_;
}

void ZovsSegmentedFunctionI::display(std::ostream& os) const {
  os << "(";
  for (std::int64_t k = 0; k < count_; ++k) {
    const ZovPwlSegment& s = getSegment(k);
    os << "[" << s.x << ".." << s.nextX() << "):" << s.y;
    if (s.slope != 0) os << "(" << s.slope << ")";
    if (k + 1 < count_) os << ",";
  }
  os << ")";
}

// Binary search for the last segment starting at or before t. A time on a boundary belongs to the
// later segment: with starts -infinity, 10 and 20, t = 10 gives index 1. The first start of
// -infinity ensures a match, and mid + 1 stays in range because mid < hi.
std::int64_t ZovsSegmentedFunctionI::findSegment(double t) const {
  std::int64_t lo = 0;
  std::int64_t hi = count_ - 1;
  while (lo < hi) {
    std::int64_t mid = (lo + hi) / 2;
    if (data_[3 * mid] > t)
      hi = mid - 1;
    else if (t < data_[3 * (mid + 1)])
      return mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// The first segment starts at -infinity in any non-empty function, so only its slope and value are
// hashed. compareData takes the fields in the same order.
std::uint64_t ZovsSegmentedFunctionI::hashData() const {
  ZovFnvHash hash;
  if (count_ == 0) return hash.get();
  hash.add(data_[2]);
  hash.add(data_[1]);
  for (std::int64_t k = 1; k < count_; ++k)
    for (int f = 0; f < 3; ++f) hash.add(data_[3 * k + f]);
  return hash.get();
}

int ZovsSegmentedFunctionI::compareData(const ZovsSegmentedFunctionI& other) const {
  if (int c = compareUnsigned(static_cast<std::uint64_t>(count_), static_cast<std::uint64_t>(other.count_))) return c;
  if (count_ == 0) return 0;
  if (int c = compareDoubles(data_[2], other.data_[2])) return c;
  if (int c = compareDoubles(data_[1], other.data_[1])) return c;
  for (std::int64_t k = 1; k < count_; ++k)
    for (int f = 0; f < 3; ++f)
      if (int c = compareDoubles(data_[3 * k + f], other.data_[3 * k + f])) return c;
  return 0;
}
