// The LP sub-problem: one linear program of the Sorvo library built row by row over keyed columns,
// solved under a row limit, an iteration limit and an abort test. The only place where the engine
// calls the library.
#pragma once

#include <cstdint>

#include "sorvo/sorvo.h"

class ZovAllocator;
class ZovKernelSolverI;

// Chained hash table from an address to a 32-bit value, nodes and buckets on the process heap.
// Keys are compared by address; an equal key is not looked for when adding.
class KivHeapHashTable {
public:
  using HashFunction = std::int64_t (*)(std::int64_t key, std::int64_t buckets);
  using EqualFunction = bool (*)(const void* a, const void* b);

  explicit KivHeapHashTable(std::int64_t buckets = 31);
  KivHeapHashTable(const KivHeapHashTable&) = delete;
  KivHeapHashTable& operator=(const KivHeapHashTable&) = delete;
  ~KivHeapHashTable() { clear(); }

  void add(const void* key, std::int32_t value);
  bool contains(const void* key) const;
  // The value of a key that is present (callers test with contains first).
  std::int32_t get(const void* key) const;
  void rehash(std::int64_t size);
  // Frees every node and the bucket array; the bucket count stays.
  void clear();
  // Allocates the bucket array now (every bucket empty) when it is absent.
  void allocateBuckets();

  std::int64_t getSize() const { return size_; }
  std::int64_t getBucketCount() const { return bucketCount_; }
  bool hasBuckets() const { return buckets_ != nullptr; }

private:
  struct Node {
    Node* next;
    const void* key;
    std::int32_t value;
  };
  std::int64_t bucketOf(const void* key, std::int64_t buckets) const;
  const Node* find(const void* key) const;

  std::int64_t size_ = 0;
  std::int64_t bucketCount_;
  HashFunction hash_;
  EqualFunction equal_;
  Node** buckets_ = nullptr;
};

class ZovsLPSubProblemI {
public:
  using AbortFunction = int (*)(void* data);
  // Results of solve.
  enum Result : int { Solved = 0, Infeasible = 1, TooLarge = 2, Interrupted = 3 };

  // The solver object served, the allocator the owner made it from, the Sorvo environment of the
  // solver object (used, never closed) and the integral-mode flag (the relaxation clears it).
  ZovsLPSubProblemI(ZovKernelSolverI* solver, ZovAllocator* allocator, SVOENV environment, int integral);
  ZovsLPSubProblemI(const ZovsLPSubProblemI&) = delete;
  ZovsLPSubProblemI& operator=(const ZovsLPSubProblemI&) = delete;
  virtual ~ZovsLPSubProblemI();

  void end();
  void newProblem();
  void freeProblem();

  // ---- keys and columns
  void* newKey();
  void addColumn(const void* key, double lower, double upper, const char* name = nullptr);
  void addBinaryColumn(const void* key, const char* name = nullptr);
  void restrictColumn(const void* key, double lower, double upper);
  void fixColumn(const void* key, double value);
  void setObjective(const void* key, double lower, double upper, int minimize, const char* name = nullptr);
  void setColumnName(const void* key, const char* name, const char* suffix);
  bool hasColumn(const void* key) const { return columns_.contains(key); }
  // The column of a key that has one.
  std::int32_t getColumn(const void* key) const { return columns_.get(key); }

  // ---- rows (x(k) is the column of key k; every key must have a column)
  void addLe2(const void* u, const void* v, double a, double b, double rhs);
  void addEq2(const void* u, const void* v, double a, double b, double rhs);
  void addLe3(const void* u, const void* v, const void* w, double a, double b, double c, double rhs);
  void addEq3(const void* u, const void* v, const void* w, double a, double b, double c, double rhs);
  void addEqN(double n, const double* c, const void* const* k, double rhs);
  void addEqNMinus(double n, const double* c, const void* const* k, double a, const void* p);
  void addEqNMinusRhs(double n, const double* c, const void* const* k, double a, const void* p, double rhs);
  void addGeNMinusRhs(double n, const double* c, const void* const* k, double a, const void* p, double rhs);
  void addLeNMinusRhs(double n, const double* c, const void* const* k, double a, const void* p, double rhs);
  void addDefine(double n, const double* c, const void* const* k, const void* p);
  void addDefineMerged(double n, const double* c, const void* const* k, const void* p);
  void addSumEq(double n, const void* const* k, double rhs);
  void addSumDefine(double n, const void* const* k, const void* p);
  void addCondLe(const void* u, const void* v, const void* w, double M, const void* l);
  void addCondLeCst(const void* u, const void* v, double d, double M, const void* l);
  void addCond2Le(const void* u, const void* v, const void* w, double M1, const void* l1, double M2, const void* l2);
  void addCond2LeCst(const void* u, const void* v, double d, double M1, const void* l1, double M2, const void* l2);

  // ---- special rows
  void addValueIfFalse(const void* l, const void* q, double v, double lo, double hi);
  // Lines of y = f(t) at t = x(kx) + d, computed under directed rounding.
  void addSecantAbove(double x1, double x2, double y1, double y2, double d, const void* kx, const void* ky);
  void addTangentAbove(double x0, double y0, double s, double d, const void* kx, const void* ky);
  void addSecantBelow(double x1, double x2, double y1, double y2, double d, const void* kx, const void* ky);
  void addTangentBelow(double x0, double y0, double s, double d, const void* kx, const void* ky);

  // ---- solving
  int solve();
  int checkRowLimit();
  int checkRowLimitFor(std::int64_t count);
  void setIterationLimit(std::int64_t limit);
  void setAbortFunction(AbortFunction function, void* data);
  void startDetTime();
  void stopDetTime();
  double getDetTime() const { return detTime_; }
  // The thread CPU seconds of the library's optimisation in the last solve.
  double getLastSolveSeconds() const { return lastSolveSeconds_; }
  double getCurrentDetTime() const;
  // When set, every solve first writes its problem to that file in LP format (for a look at the
  // program, or a cross-check with another solver); null stops it. The text is not copied.
  void setWriteFile(const char* path) { writeFile_ = path; }

  // ---- results and state
  const double* getValues() const { return values_; }
  const double* getReducedCosts() const { return reducedCosts_; }
  double getObjectiveValue() const { return objectiveValue_; }
  // The value of a key's column in the last solution read.
  double getValue(const void* key) const { return values_[columns_.get(key)]; }
  std::int32_t getColumnCount() const { return columnCount_; }
  std::int32_t getRowCount() const { return rowCount_; }
  std::int32_t getObjectiveColumn() const { return objectiveColumn_; }
  std::int64_t getCallbackCount() const { return callbackCount_; }
  std::int64_t getIterationLimit() const { return iterationLimit_; }
  int getLpMethod() const { return lpMethod_; }
  bool isInterrupted() const { return interrupted_ != 0; }
  bool isTooLarge() const { return tooLarge_ != 0; }
  bool isIterationLimitHit() const { return iterationLimitHit_ != 0; }
  SVOENV getEnvironment() const { return environment_; }
  SVOPROB getProblem() const { return problem_; }
  const KivHeapHashTable& getColumnMap() const { return columns_; }

  // The owner writes the row limit directly.
  std::int64_t rowLimit = 9007199254740991LL;

private:
  const char* writeFile_ = nullptr;
  static int countingCallback(SVOENV env, void* cbdata, int wherefrom, void* handle);
  static int iterationCallback(SVOENV env, void* cbdata, int wherefrom, void* handle);
  static int neverAbort(void*);
  // Adds one row with its right-hand side and sense and returns its index.
  std::int32_t newRow(double rhs, char sense);
  void setCoef(std::int32_t row, const void* key, double value);
  void addNMinusRow(double n, const double* c, const void* const* k, double a, const void* p, double rhs, char sense);
  void addLine(double s, double rhs, bool above, const void* kx, const void* ky);
  // The line through (x0, y0) whose slope gives, its right-hand side rounded upward for a row
  // above the function and downward for one below; the slope is computed under the same rounding.
  template <class Slope>
  void addRoundedLine(double x0, double y0, Slope slope, double d, bool above, const void* kx, const void* ky);
  void freeKeys();
  void freeSolutionArrays();
  void readSolution();
  void registerCallback();

  ZovKernelSolverI* solver_;
  ZovAllocator* allocator_;
  int integral_;
  int lpMethod_ = 18;
  std::int64_t iterationLimit_ = -1;
  AbortFunction abortTest_ = &neverAbort;
  void* abortData_ = nullptr;
  std::int64_t callbackCount_ = 0;
  double detTime_ = 0;
  double lastSolveSeconds_ = 0;
  void** keys_ = nullptr;
  KivHeapHashTable columns_;
  std::int32_t columnCount_ = 0;
  std::int32_t rowCount_ = 0;
  std::int32_t objectiveColumn_ = -1;
  std::int64_t interrupted_ = 0;
  std::int64_t tooLarge_ = 0;
  std::int64_t iterationLimitHit_ = 0;
  std::int64_t capacity_ = 0;
  double* values_ = nullptr;
  double* reducedCosts_ = nullptr;
  double objectiveValue_ = 0;
  SVOENV environment_;
  SVOPROB problem_ = nullptr;
};
