// The scheduling data that constraints read during propagation: transition matrices of no-overlap
// constraints, interval arrays (breaks with the prefix sums that map working time to real time),
// integer step functions and double-valued segmented functions, with the array allocators behind
// them.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/scheduling/sched_exceptions.h"

class ZovAllocator;
class ZovManagerI;
class KivSegmentedFunctionI;

// Raised while a model's data is turned into engine data.
class KivExtractionException : public KivSchedException {
public:
  KivExtractionException(const char* message, const char* file, const char* method, KivInt line)
      : KivSchedException(message, file, method, line) {}
  KivExtractionException(const KivExtractionException&) = default;
  ~KivExtractionException() override;
  void raise() const override;
};

// A constraint on intervals or sequences used inside a meta-constraint (or negated).
class KivsMetaConstraintNotAllowed : public KivExtractionException {
public:
  KivsMetaConstraintNotAllowed(const char* file, const char* method, KivInt line);
  KivsMetaConstraintNotAllowed(const KivsMetaConstraintNotAllowed&) = default;
  ~KivsMetaConstraintNotAllowed() override;
  void raise() const override;
};

// ---------------------------------------------------------------------------------------------
// Array allocators: storage for n 64-bit elements.

class ZovArrayAllocator {
public:
  virtual ~ZovArrayAllocator();
  virtual std::int64_t* allocateInts(std::int64_t n) = 0;
  virtual std::uint64_t* allocateWords(std::int64_t n) = 0;
  virtual double* allocateDoubles(std::int64_t n) = 0;
  virtual void freeInts(std::int64_t* block) = 0;
  virtual void freeWords(std::uint64_t* block) = 0;
  virtual void freeDoubles(double* block) = 0;
};

// Ordinary heap memory (array new and delete).
class ZovArrayAllocatorCPP : public ZovArrayAllocator {
public:
  std::int64_t* allocateInts(std::int64_t n) override;
  std::uint64_t* allocateWords(std::int64_t n) override;
  double* allocateDoubles(std::int64_t n) override;
  void freeInts(std::int64_t* block) override;
  void freeWords(std::uint64_t* block) override;
  void freeDoubles(double* block) override;
};

// The manager heap: reclaimed as a whole, so the releases do nothing.
class ZovArrayAllocatorSolverHeap : public ZovArrayAllocator {
public:
  explicit ZovArrayAllocatorSolverHeap(ZovManagerI* manager) : manager_(manager) {}
  std::int64_t* allocateInts(std::int64_t n) override;
  std::uint64_t* allocateWords(std::int64_t n) override;
  double* allocateDoubles(std::int64_t n) override;
  void freeInts(std::int64_t*) override {}
  void freeWords(std::uint64_t*) override {}
  void freeDoubles(double*) override {}

private:
  ZovManagerI* manager_;
};

// ---------------------------------------------------------------------------------------------
// Transition matrix: for two interval types t and u, the smallest distance from the end of an
// interval of type t to the start of a following interval of type u. Types are non-negative values
// below 2^31; each known type has an index in [0, n), several types may share one after compaction.

class ZovTransitionMatrixI {
public:
  static constexpr std::uint64_t ContiguousFlag = 0x1;  // type t has index t; no map, no list
  static constexpr std::uint64_t StaticFlag = 0x2;      // row-major entries, no more growth
  static constexpr std::uint64_t CompactedFlag = 0x4;
  static constexpr std::uint64_t FreshFlag = 0x8;  // nothing computed since construction
  static constexpr std::uint64_t SemiConvexKnownFlag = 0x10;
  static constexpr std::uint64_t SemiConvexFlag = 0x20;
  static constexpr std::uint64_t LMinKnownFlag = 0x40;

  // Growable: size 0, capacity 8, entries grow shell by shell.
  explicit ZovTransitionMatrixI(ZovAllocator* allocator);
  // n x n zeros, static and contiguous.
  ZovTransitionMatrixI(ZovAllocator* allocator, std::int64_t n);
  ~ZovTransitionMatrixI();
  ZovTransitionMatrixI(const ZovTransitionMatrixI&) = delete;
  ZovTransitionMatrixI& operator=(const ZovTransitionMatrixI&) = delete;

  std::int64_t getSize() const { return n_; }
  std::uint64_t getFlags() const { return flags_; }
  std::int64_t getWildcardIndex() const { return wildcard_; }
  bool hasWildcard() const { return wildcard_ >= 0; }
  bool isContiguous() const { return (flags_ & ContiguousFlag) != 0; }
  bool isStatic() const { return (flags_ & StaticFlag) != 0; }
  std::int64_t getLMinForTI() const { return lMin_; }
  std::int64_t getLMinForTIUsingWildcard() const { return lMinWildcard_; }

  // The type's index, adding the type at index n when it is not known.
  std::int64_t getOrAddIndex(std::int64_t type);
  // The type's index, -1 when it is not known.
  std::int64_t getIndex(std::int64_t type) const;
  bool isKnownType(std::int64_t type) const { return getIndex(type) >= 0; }
  std::int64_t getNbTypes() const { return isContiguous() ? n_ : typeCount_; }
  // The k-th known type in the order the types became known (k itself when contiguous).
  std::int64_t getType(std::int64_t k) const { return isContiguous() ? k : types_[k]; }
  void setValue(std::int64_t fromType, std::int64_t toType, std::int64_t value);
  std::int64_t getValue(std::int64_t fromType, std::int64_t toType) const;
  // Entry by indices, through the layout in force.
  std::int64_t entry(std::int64_t i, std::int64_t j) const;
  void addWildcard();
  // Shell layout to row-major layout.
  void expand();

  bool isSemiConvex();
  // The smallest L >= 0 with M[i][k] <= M[i][l] + L + M[l][k] everywhere (cached).
  std::int64_t computeProperties();
  void applyMinimalLengths(std::int64_t count, const std::int64_t* types, const std::int64_t* minLengths);
  bool findTriangleViolation(std::int64_t& from, std::int64_t& to, std::int64_t& via, std::int64_t length);
  void compact();
  void mergeMax(ZovTransitionMatrixI& other);
  void unifyMappings(ZovTransitionMatrixI& other);
  void remap(std::int64_t count, const std::int64_t* types, const std::int64_t* newIndices);
  void makeNonContiguous();
  void assign(const ZovTransitionMatrixI& other);

  std::uint64_t hashData() const;
  int compareData(const ZovTransitionMatrixI& other) const;
  void print(std::ostream& os, bool brief) const;

private:
  struct Node {
    std::int64_t left;
    std::int64_t right;
    std::int64_t value;
  };
  std::int64_t* allocateEntries(std::int64_t count);
  void freeTable();
  void rebuildRows();
  void growTo(std::int64_t size);
  // A row-major table of `size` x `size` entries filled by `value(a, b)`, which replaces the old one.
  template <class F>
  void replaceTable(std::int64_t size, F value);
  std::int64_t& cell(std::int64_t i, std::int64_t j);
  std::int64_t newNode();
  std::int64_t* findSlot(std::int64_t type, bool create);
  void setIndex(std::int64_t type, std::int64_t index);
  void pushType(std::int64_t type);
  void clearMap();
  std::int64_t typeOfIndex(std::int64_t index) const;
  ZovAllocator* allocator_;
  std::int64_t n_ = 0;
  std::int64_t capacity_ = 0;
  std::int64_t* table_ = nullptr;
  std::int64_t** rows_ = nullptr;
  std::int64_t zeroTypeIndex_ = -1;
  Node* nodes_ = nullptr;
  std::int64_t nodeCount_ = 0;
  std::int64_t nodeCapacity_ = 0;
  std::int64_t wildcard_ = -1;
  std::uint64_t flags_ = 0;
  std::int64_t* types_ = nullptr;
  std::int64_t typeCount_ = 0;
  std::int64_t typeCapacity_ = 0;
  std::int64_t lMin_ = 0;
  std::int64_t lMinWildcard_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Interval array: sorted disjoint breaks {start, end, sum}, sum being the total break length of
// this record and all before it.

class ZovsIntervalArrayI {
public:
  struct Record {
    std::int64_t start;
    std::int64_t end;
    std::int64_t sum;
  };
  explicit ZovsIntervalArrayI(ZovArrayAllocator* allocator) : allocator_(allocator) {}
  // n {start, end} pairs (2n values). KivExtractionException when they leave the horizon.
  ZovsIntervalArrayI(ZovArrayAllocator* allocator, std::int64_t n, const std::int64_t* pairs);
  virtual ~ZovsIntervalArrayI();
  ZovsIntervalArrayI(const ZovsIntervalArrayI&) = delete;
  ZovsIntervalArrayI& operator=(const ZovsIntervalArrayI&) = delete;

  void assign(const ZovsIntervalArrayI& other);
  std::int64_t getCount() const { return count_; }
  const Record* getRecords() const { return records_; }
  const Record& getRecord(std::int64_t i) const { return records_[i]; }

  // Working time to real time, searching backward (latest) or forward (earliest) from the cursor.
  void latestRealTime(const Record*& cursor, std::int64_t& real, std::int64_t working) const;
  void earliestRealTime(const Record*& cursor, std::int64_t& real, std::int64_t working) const;
  // Real time to working time.
  std::int64_t workingTimeBackward(const Record*& cursor, std::int64_t real) const;
  std::int64_t workingTimeForward(const Record*& cursor, std::int64_t real) const;
  bool previousBreakEnd(const Record*& cursor, std::int64_t& value) const;
  void nextBreakStart(const Record*& cursor, std::int64_t& value) const;
  static void lowerToBreakStart(const Record* record, std::int64_t& value);
  static void raiseToBreakEnd(const Record* record, std::int64_t& value);

  std::uint64_t hashData() const;
  int compareData(const ZovsIntervalArrayI& other) const;

private:
  void release();
  ZovArrayAllocator* allocator_;
  std::int64_t count_ = 0;
  std::int64_t capacity_ = 0;
  Record* records_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Step function: breakpoints x (x[0] the horizon's start, increasing), values v (v[i] on
// [x[i], x[i+1]), the last up to the horizon's end) and the running integral.

class ZovsStepFunctionI {
public:
  static constexpr std::uint64_t ConstantFlag = 0x2;
  static constexpr std::uint64_t TwoValuesFlag = 0x4;
  static constexpr std::uint64_t IntegralFlag = 0x8;
  static constexpr std::uint64_t NotIntegrableFlag = 0x10;

  explicit ZovsStepFunctionI(ZovArrayAllocator* allocator) : allocator_(allocator) {}
  // From n breakpoints (xs[i], vs[i]); the value before the first one is 0.
  ZovsStepFunctionI(ZovArrayAllocator* allocator, std::int64_t n, const std::int64_t* xs, const std::int64_t* vs);
  virtual ~ZovsStepFunctionI();
  ZovsStepFunctionI(const ZovsStepFunctionI&) = delete;
  ZovsStepFunctionI& operator=(const ZovsStepFunctionI&) = delete;

  void reserve(std::int64_t n);
  void update();
  bool computeIntegral();
  // Whether the integral over the horizon stays within the integer range.
  bool checkIntegral();
  void assign(const ZovsStepFunctionI& other);
  void release();

  std::int64_t getCount() const { return count_; }
  std::uint64_t getFlags() const { return flags_; }
  const std::int64_t* getPoints() const { return x_; }
  const std::int64_t* getValues() const { return v_; }
  const std::int64_t* getIntegral() const { return integral_; }
  std::int64_t getPoint(std::int64_t i) const { return x_[i]; }
  std::int64_t getValue(std::int64_t i) const { return v_[i]; }
  std::int64_t getSmallest() const { return smallest_; }
  std::int64_t getLargest() const { return largest_; }

  std::uint64_t hashData() const;
  int compareData(const ZovsStepFunctionI& other) const;

private:
  ZovArrayAllocator* allocator_;
  std::uint64_t flags_ = 0;
  std::int64_t count_ = 0;
  std::int64_t capacity_ = 0;
  std::int64_t* x_ = nullptr;
  std::int64_t* v_ = nullptr;
  std::int64_t* integral_ = nullptr;
  std::int64_t smallest_ = INT64_MAX;
  std::int64_t largest_ = -INT64_MAX;
};

// ---------------------------------------------------------------------------------------------
// Segmented function: segments {x, y, slope} (segment 0 from -infinity), a terminating +infinity,
// and the definition interval.

// A segment seen in place: x, y, slope, then the next segment's x.
struct ZovPwlSegment {
  double x;
  double y;
  double slope;
  double nextX() const { return (&slope)[1]; }
  double evaluate(double t) const;
  double getStartValue() const;
  double getEndValue() const;
};

class ZovsSegmentedFunctionI {
public:
  explicit ZovsSegmentedFunctionI(ZovArrayAllocator* allocator) : allocator_(allocator) {}
  ZovsSegmentedFunctionI(ZovArrayAllocator* allocator, const KivSegmentedFunctionI* function);
  // Segment 0 is {-infinity, y0, slope0}, segment k {xs[k-1], ys[k-1], slopes[k-1]}.
  ZovsSegmentedFunctionI(ZovArrayAllocator* allocator, std::int64_t n, double y0, double slope0, const double* xs,
                         const double* ys, const double* slopes);
  virtual ~ZovsSegmentedFunctionI();
  ZovsSegmentedFunctionI(const ZovsSegmentedFunctionI&) = delete;
  ZovsSegmentedFunctionI& operator=(const ZovsSegmentedFunctionI&) = delete;

  void reserve(std::int64_t n);
  void assign(const ZovsSegmentedFunctionI& other);
  std::int64_t getCount() const { return count_; }
  const ZovPwlSegment& getSegment(std::int64_t i) const {
    return *reinterpret_cast<const ZovPwlSegment*>(data_ + 3 * i);
  }
  double getDefinitionStart() const { return start_; }
  double getDefinitionEnd() const { return end_; }
  std::int64_t findSegment(double t) const;
  double evaluate(double t) const { return getSegment(findSegment(t)).evaluate(t); }
  // "([x0..x1):y0(slope0),[x1..x2):y1, ...)": each segment with its start, the next one's start,
  // its value and its slope when it has one.
  void display(std::ostream& os) const;

  std::uint64_t hashData() const;
  int compareData(const ZovsSegmentedFunctionI& other) const;

private:
  void resetDefinition();
  ZovArrayAllocator* allocator_;
  std::int64_t count_ = 0;
  std::int64_t capacity_ = 0;
  double* data_ = nullptr;
  double start_;
  double end_;
};

// 64-bit FNV-1a over 8-byte words, least significant byte first.
class ZovFnvHash {
public:
  static constexpr std::uint64_t OffsetBasis = 14695981039346656037ull;
  static constexpr std::uint64_t Prime = 1099511628211ull;
  void add(std::uint64_t word) {
    for (int b = 0; b < 8; ++b) {
      value_ ^= (word >> (8 * b)) & 0xffu;
      value_ *= Prime;
    }
  }
  void add(std::int64_t word) { add(static_cast<std::uint64_t>(word)); }
  void add(double d);
  std::uint64_t get() const { return value_; }

private:
  std::uint64_t value_ = OffsetBasis;
};
