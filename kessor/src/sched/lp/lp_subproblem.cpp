/*
 * Builds one linear program row by row in an external solver library, solves it and keeps the
 * primal values, reduced costs and objective value. Callers name a column by an address; a hash
 * table maps it to the solver's column index, so a column must be added before a row mentions it.
 * newProblem() starts an empty program and drops the old columns and keys, the add methods append
 * rows and advance the row counter, and solve() runs the optimiser. Meanwhile a callback
 * registered on the environment can stop it by setting flags on the object, which solve() turns
 * into its result code.
 */
#include "zovp/sched/lp/lp_subproblem.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <new>
#include <vector>

#include "kiv/env_hash_table.h"
#include "kiv/exception.h"
#include "zovp/kernel/cp_exceptions.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/solver_link.h"

namespace {

std::int64_t lpHashAddress(std::int64_t key, std::int64_t buckets) { return KivHashInteger(key, buckets); }

bool lpSameAddress(const void* a, const void* b) { return a == b; }

// restrictColumn() takes a bound at or beyond this magnitude as "no bound" and leaves that side of
// the column alone.
constexpr double LpInfinity = 1e20;
// Largest coefficient addValueIfFalse() accepts for a switching row; above it the row is left out.
constexpr double LpBigM = 1e6;

// Sets a rounding mode for a computation; the caller restores the saved mode.
struct LpRounding {
  // The mode is captured when the object is constructed, so construct it before changing the mode.
  int saved = ZovGetFpuRoundingMode();
  void restore() const { ZovSetFpuRoundingMode(saved); }
};

}  // namespace

// ---- KivHeapHashTable ----------------------------------------------------------------------------

KivHeapHashTable::KivHeapHashTable(std::int64_t buckets)
    : bucketCount_(buckets), hash_(&lpHashAddress), equal_(&lpSameAddress) {}

// The bucket count is a parameter because rehash() needs the position in the new array while
// bucketCount_ still holds the old size.
std::int64_t KivHeapHashTable::bucketOf(const void* key, std::int64_t buckets) const {
  std::int64_t index = hash_(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(key)), buckets);
  if (index < 0 || index >= buckets) throw KivWrongUsage("Hash function returned bad index");
  return index;
}

void KivHeapHashTable::allocateBuckets() {
  if (buckets_) return;
  // The trailing parentheses zero the array, so every chain starts as a null pointer.
  buckets_ = new (std::nothrow) Node*[static_cast<std::size_t>(bucketCount_)]();
  if (!buckets_) throw KivMemoryException();
}

// Does not look for an existing entry: adding a key twice stores two nodes. addColumn() therefore
// tests contains() first.
void KivHeapHashTable::add(const void* key, std::int32_t value) {
  allocateBuckets();
  std::int64_t b = bucketOf(key, bucketCount_);
  Node* node = new (std::nothrow) Node{buckets_[b], key, value};
  if (!node) throw KivMemoryException();
  buckets_[b] = node;
  ++size_;
  // Chains average at most two nodes. With 31 buckets the 63rd entry makes 63 > 62 and the table
  // grows to 62 buckets.
  if (size_ > 2 * bucketCount_) rehash(2 * bucketCount_);
}

const KivHeapHashTable::Node* KivHeapHashTable::find(const void* key) const {
  if (!buckets_) return nullptr;
  for (const Node* n = buckets_[bucketOf(key, bucketCount_)]; n; n = n->next)
    if (equal_(n->key, key)) return n;
  return nullptr;
}

bool KivHeapHashTable::contains(const void* key) const { return find(key) != nullptr; }

// Returns -1 for an unknown key. The row methods pass this result on as a column index without
// testing it, so their keys must already have columns.
std::int32_t KivHeapHashTable::get(const void* key) const {
  const Node* n = find(key);
  return n ? n->value : -1;
}

// Moves the existing nodes into a larger array without allocating new ones. The array is obtained
// first, so running out of memory leaves the old table intact.
void KivHeapHashTable::rehash(std::int64_t size) {
  Node** fresh = new (std::nothrow) Node*[static_cast<std::size_t>(size)]();
  if (!fresh) throw KivMemoryException();
  if (buckets_) {
    for (std::int64_t i = 0; i < bucketCount_; ++i) {
      Node* n = buckets_[i];
      while (n) {
        // The successor must be read before n->next is redirected into the new chain, or the rest
        // of the old chain would be lost.
        Node* next = n->next;
        std::int64_t b = bucketOf(n->key, size);
        n->next = fresh[b];
        fresh[b] = n;
        n = next;
      }
    }
    delete[] buckets_;
  }
  buckets_ = fresh;
  bucketCount_ = size;
}

// Frees nodes and array but keeps bucketCount_, so a table that has grown starts again at its
// grown size on the next add().
void KivHeapHashTable::clear() {
  if (buckets_) {
    for (std::int64_t i = 0; i < bucketCount_; ++i) {
      Node* n = buckets_[i];
      while (n) {
        Node* next = n->next;
        delete n;
        n = next;
      }
    }
    delete[] buckets_;
    buckets_ = nullptr;
  }
  size_ = 0;
}

// ---- construction and lifetime ---------------------------------------------------------------------

int ZovsLPSubProblemI::neverAbort(void*) { return 0; }

ZovsLPSubProblemI::ZovsLPSubProblemI(ZovKernelSolverI* solver, ZovAllocator* allocator, SVOENV environment,
                                     int integral)
    : solver_(solver), allocator_(allocator), integral_(integral), columns_(31), environment_(environment) {
  // The column map releases its nodes itself if a later step throws.
  columns_.allocateBuckets();
  registerCallback();
  // Used when there is no solver to ask. newProblem() passes on the low four bits, so 18 selects
  // 18 & 15 = 2.
  double method = 18;
  if (solver_) solver_->kernelParameterValue(ZovParamTemporalRelaxationAlgorithm, method);
  lpMethod_ = static_cast<int>(method);
}

// Releases the memory this object allocated itself; the solver's problem object is released by
// end() or newProblem().
ZovsLPSubProblemI::~ZovsLPSubProblemI() {
  columns_.clear();
  freeKeys();
  freeSolutionArrays();
}

// A negative iteration limit means no limit and selects the callback that counts its own calls;
// zero or more selects the one that reads the iteration count.
void ZovsLPSubProblemI::registerCallback() {
  SVOLsetlpcallbackfunc(environment_, iterationLimit_ < 0 ? &countingCallback : &iterationCallback, this);
}

// Each cell holds the address of the cell made before it, so the cells form their own list. Their
// addresses may be reused after this, so callers clear columns_ as well.
void ZovsLPSubProblemI::freeKeys() {
  while (keys_) {
    void** next = static_cast<void**>(*keys_);
    delete keys_;
    keys_ = next;
  }
}

void ZovsLPSubProblemI::freeSolutionArrays() {
  delete[] values_;
  delete[] reducedCosts_;
  values_ = nullptr;
  reducedCosts_ = nullptr;
  capacity_ = 0;
}

void ZovsLPSubProblemI::freeProblem() {
  if (problem_) SVOLfreeprob(environment_, &problem_);
  problem_ = nullptr;
}

// May be called repeatedly, since each step leaves null pointers or an empty table behind. The
// column and row counters are reset by newProblem(), not here.
void ZovsLPSubProblemI::end() {
  freeProblem();
  columns_.clear();
  freeKeys();
  freeSolutionArrays();
}

void ZovsLPSubProblemI::newProblem() {
  freeProblem();
  columns_.clear();
  freeKeys();
  int status = 0;
  problem_ = SVOLcreateprob(environment_, &status, "LP");
  if (!problem_) throw ZovCPExceptions::Exception(-1, "Failed to create sub-problem");
  SVOsetintparam(environment_, SVO_PARAM_ROOTALG, lpMethod_ & 15);
  columnCount_ = 0;
  rowCount_ = 0;
  // -1 means no column carries the objective yet, so setObjective() has no old coefficient to
  // clear.
  objectiveColumn_ = -1;
}

// ---- keys and columns --------------------------------------------------------------------------------

void* ZovsLPSubProblemI::newKey() {
  // The cell's own address is the key and its content links to the previous cell. Being a live
  // allocation, it cannot equal the address of another live object used as a key.
  void** cell = new (std::nothrow) void*(keys_);
  if (!cell) throw KivMemoryException();
  keys_ = cell;
  return cell;
}

// A key that already has a column is left as it is, and the bounds and name given here are
// ignored. Use restrictColumn() or fixColumn() to change its bounds.
void ZovsLPSubProblemI::addColumn(const void* key, double lower, double upper, const char* name) {
  if (columns_.contains(key)) return;
  columns_.add(key, columnCount_);
  // The counter must move in step with SVOLnewcols, which appends one column, because the stored
  // index is the counter's value before the step.
  ++columnCount_;
  double obj = 0;
  const char* names[1] = {name};
  SVOLnewcols(environment_, problem_, 1, &obj, &lower, &upper, nullptr, name ? names : nullptr);
}

void ZovsLPSubProblemI::addBinaryColumn(const void* key, const char* name) { addColumn(key, 0, 1, name); }

// Only tightens an existing column. With current bounds 3..10, a request for 1..8 gives 3..8. A
// new column takes the bounds as given.
void ZovsLPSubProblemI::restrictColumn(const void* key, double lower, double upper) {
  if (!columns_.contains(key)) {
    addColumn(key, lower, upper, nullptr);
    return;
  }
  int j = columns_.get(key);
  if (lower > -LpInfinity) {
    double current = 0;
    SVOLgetlb(environment_, problem_, &current, j, j);
    if (lower > current) {
      char lu = 'L';
      SVOchgbds(environment_, problem_, 1, &j, &lu, &lower);
    }
  }
  if (upper < LpInfinity) {
    double current = 0;
    SVOLgetub(environment_, problem_, &current, j, j);
    if (upper < current) {
      char lu = 'U';
      SVOchgbds(environment_, problem_, 1, &j, &lu, &upper);
    }
  }
}

// Overwrites both bounds without comparing them to the current ones, unlike restrictColumn(): a
// column with bounds 0..10 fixed at 12 becomes 12..12.
void ZovsLPSubProblemI::fixColumn(const void* key, double value) {
  if (!columns_.contains(key)) {
    addColumn(key, value, value, nullptr);
    return;
  }
  int j = columns_.get(key);
  char lower = 'L';
  char upper = 'U';
  SVOchgbds(environment_, problem_, 1, &j, &lower, &value);
  SVOchgbds(environment_, problem_, 1, &j, &upper, &value);
}

void ZovsLPSubProblemI::setObjective(const void* key, double lower, double upper, int minimize, const char* name) {
  addColumn(key, lower, upper, name);
  // The objective is a single column with coefficient 1, so the previous one must be zeroed or the
  // solver would optimise the sum of both.
  if (objectiveColumn_ >= 0) {
    double zero = 0;
    SVOchgobj(environment_, problem_, 1, &objectiveColumn_, &zero);
  }
  int j = columns_.get(key);
  double one = 1;
  SVOchgobj(environment_, problem_, 1, &j, &one);
  if (minimize == 0) SVOLchgobjsen(environment_, problem_, SVO_MAX);
  objectiveColumn_ = j;
}

void ZovsLPSubProblemI::setColumnName(const void* key, const char* name, const char* suffix) {
  // A name longer than the buffer is cut at its end.
  char buffer[512];
  // Name "x" with suffix "3" gives "x(3)".
  if (suffix)
    std::snprintf(buffer, sizeof buffer, "%s(%s)", name, suffix);
  else
    std::snprintf(buffer, sizeof buffer, "%s", name);
  SVOLchgname(environment_, problem_, 'c', columns_.get(key), buffer);
}

// ---- rows ----------------------------------------------------------------------------------------------

std::int32_t ZovsLPSubProblemI::newRow(double rhs, char sense) {
  // Appends a row without coefficients and returns its index, which is the old rowCount_. The
  // caller increments rowCount_ after filling the row; without that the next row would get the
  // same index.
  SVOLnewrows(environment_, problem_, 1, &rhs, &sense, nullptr, nullptr);
  return rowCount_;
}

void ZovsLPSubProblemI::setCoef(std::int32_t row, const void* key, double value) {
  SVOLchgcoef(environment_, problem_, row, columns_.get(key), value);
}

// Row a*u + b*v <= rhs. The other add methods follow the same pattern with more terms or another
// sense.
void ZovsLPSubProblemI::addLe2(const void* u, const void* v, double a, double b, double rhs) {
  std::int32_t r = newRow(rhs, 'L');
  setCoef(r, u, a);
  setCoef(r, v, b);
  ++rowCount_;
}

void ZovsLPSubProblemI::addEq2(const void* u, const void* v, double a, double b, double rhs) {
  std::int32_t r = newRow(rhs, 'E');
  setCoef(r, u, a);
  setCoef(r, v, b);
  ++rowCount_;
}

void ZovsLPSubProblemI::addLe3(const void* u, const void* v, const void* w, double a, double b, double c, double rhs) {
  std::int32_t r = newRow(rhs, 'L');
  setCoef(r, u, a);
  setCoef(r, v, b);
  setCoef(r, w, c);
  ++rowCount_;
}

void ZovsLPSubProblemI::addEq3(const void* u, const void* v, const void* w, double a, double b, double c, double rhs) {
  std::int32_t r = newRow(rhs, 'E');
  setCoef(r, u, a);
  setCoef(r, v, b);
  setCoef(r, w, c);
  ++rowCount_;
}

// n is a term count held as a double. With n = 0 the row keeps no coefficients and reads 0 = rhs.
void ZovsLPSubProblemI::addEqN(double n, const double* c, const void* const* k, double rhs) {
  std::int32_t r = newRow(rhs, 'E');
  for (std::int64_t i = 0; i < n; ++i) setCoef(r, k[i], c[i]);
  ++rowCount_;
}

// Common form of the "sum minus one term" rows: sum of c[i]*k[i], minus a*p, compared with rhs.
// With c = (1, 2), a = 3, rhs = 4 and sense 'G' it is x + 2y - 3p >= 4.
void ZovsLPSubProblemI::addNMinusRow(double n, const double* c, const void* const* k, double a, const void* p,
                                     double rhs, char sense) {
  std::int32_t r = newRow(rhs, sense);
  for (std::int64_t i = 0; i < n; ++i) setCoef(r, k[i], c[i]);
  setCoef(r, p, -a);
  ++rowCount_;
}

void ZovsLPSubProblemI::addEqNMinus(double n, const double* c, const void* const* k, double a, const void* p) {
  addNMinusRow(n, c, k, a, p, 0, 'E');
}

void ZovsLPSubProblemI::addEqNMinusRhs(double n, const double* c, const void* const* k, double a, const void* p,
                                       double rhs) {
  addNMinusRow(n, c, k, a, p, rhs, 'E');
}

void ZovsLPSubProblemI::addGeNMinusRhs(double n, const double* c, const void* const* k, double a, const void* p,
                                       double rhs) {
  addNMinusRow(n, c, k, a, p, rhs, 'G');
}

void ZovsLPSubProblemI::addLeNMinusRhs(double n, const double* c, const void* const* k, double a, const void* p,
                                       double rhs) {
  addNMinusRow(n, c, k, a, p, rhs, 'L');
}

// States p = sum of c[i]*k[i], written as sum - p = 0.
void ZovsLPSubProblemI::addDefine(double n, const double* c, const void* const* k, const void* p) {
  addNMinusRow(n, c, k, 1, p, 0, 'E');
}

// Like addDefine(), for lists in which a key may occur more than once: each listed key's
// coefficients are added up before being written.
void ZovsLPSubProblemI::addDefineMerged(double n, const double* c, const void* const* k, const void* p) {
  std::int32_t r = newRow(0, 'E');
  std::vector<std::pair<const void*, double>> terms;
  for (std::int64_t i = 0; i < n; ++i) terms.emplace_back(k[i], c[i]);
  std::sort(terms.begin(), terms.end(),
            [](const std::pair<const void*, double>& a, const std::pair<const void*, double>& b) {
              // std::less gives a total order even for pointers to unrelated objects, which plain
              // < does not promise. Sorting puts equal keys side by side.
              return std::less<const void*>()(a.first, b.first);
            });
  std::size_t i = 0;
  while (i < terms.size()) {
    const void* key = terms[i].first;
    double total = 0;
    // Terms x:2, y:1, x:3 become x:5 and y:1.
    for (; i < terms.size() && terms[i].first == key; ++i) total += terms[i].second;
    setCoef(r, key, total);
  }
  setCoef(r, p, -1);
  ++rowCount_;
}

void ZovsLPSubProblemI::addSumEq(double n, const void* const* k, double rhs) {
  std::int32_t r = newRow(rhs, 'E');
  for (std::int64_t i = 0; i < n; ++i) setCoef(r, k[i], 1);
  ++rowCount_;
}

void ZovsLPSubProblemI::addSumDefine(double n, const void* const* k, const void* p) {
  std::int32_t r = newRow(0, 'E');
  for (std::int64_t i = 0; i < n; ++i) setCoef(r, k[i], 1);
  setCoef(r, p, -1);
  ++rowCount_;
}

// Row u - v + w + M*l <= M. With l = 1 it demands u + w <= v; with l = 0 it only says u + w - v <=
// M, so M must be at least the largest value that expression may take.
void ZovsLPSubProblemI::addCondLe(const void* u, const void* v, const void* w, double M, const void* l) {
  std::int32_t r = newRow(M, 'L');
  setCoef(r, u, 1);
  setCoef(r, v, -1);
  setCoef(r, w, 1);
  setCoef(r, l, M);
  ++rowCount_;
}

// As addCondLe() with a constant distance. For d = 3 and M = 100 the right side is 97: l = 1 gives
// u + 3 <= v, l = 0 gives u - v <= 97.
void ZovsLPSubProblemI::addCondLeCst(const void* u, const void* v, double d, double M, const void* l) {
  std::int32_t r = newRow(M - d, 'L');
  setCoef(r, u, 1);
  setCoef(r, v, -1);
  setCoef(r, l, M);
  ++rowCount_;
}

// Enforces u + w <= v when both l1 and l2 are 1. Each literal at 0 loosens the row by its own M.
void ZovsLPSubProblemI::addCond2Le(const void* u, const void* v, const void* w, double M1, const void* l1, double M2,
                                   const void* l2) {
  std::int32_t r = newRow(M1 + M2, 'L');
  setCoef(r, u, 1);
  setCoef(r, v, -1);
  setCoef(r, w, 1);
  setCoef(r, l1, M1);
  setCoef(r, l2, M2);
  ++rowCount_;
}

// For d = 3, M1 = 100 and M2 = 50 the right side is 147. Both literals at 1 leave u - v <= -3; l2
// = 0 alone leaves u - v <= 47.
void ZovsLPSubProblemI::addCond2LeCst(const void* u, const void* v, double d, double M1, const void* l1, double M2,
                                      const void* l2) {
  std::int32_t r = newRow(M1 + M2 - d, 'L');
  setCoef(r, u, 1);
  setCoef(r, v, -1);
  setCoef(r, l1, M1);
  setCoef(r, l2, M2);
  ++rowCount_;
}

// Forces q = v when l = 0 and leaves q within lo..hi when l = 1. For v = 5, lo = 0, hi = 20 the
// rows are 5l + q >= 5 and -15l + q <= 5. A side left out for its size weakens the relaxation but
// excludes no solution.
void ZovsLPSubProblemI::addValueIfFalse(const void* l, const void* q, double v, double lo, double hi) {
  if (v - lo <= LpBigM) {
    std::int32_t r = newRow(v, 'G');
    setCoef(r, l, v - lo);
    setCoef(r, q, 1);
    ++rowCount_;
  }
  if (hi - v <= LpBigM) {
    std::int32_t r = newRow(v, 'L');
    setCoef(r, l, v - hi);
    setCoef(r, q, 1);
    ++rowCount_;
  }
}

// above means the line bounds ky from above: ky <= s*kx + rhs. The other case, ky >= s*kx + rhs,
// is multiplied by -1 so that both are 'L' rows.
void ZovsLPSubProblemI::addLine(double s, double rhs, bool above, const void* kx, const void* ky) {
  if (above)
    addLe2(ky, kx, 1, -s, rhs);
  else
    addLe2(ky, kx, -1, s, -rhs);
}

// The slope comes as a callable so that its division runs after the rounding mode is set. Column
// kx holds x - d, so the right side is the line's height at x = d: through (1, 3) with slope 2 and
// d = 4 it is 3 + 2*3 = 9.
template <class Slope>
void ZovsLPSubProblemI::addRoundedLine(double x0, double y0, Slope slope, double d, bool above, const void* kx,
                                       const void* ky) {
  LpRounding rounding;
  ZovSetFpuRoundingMode(above ? 2 : 3);
  const double s = slope();
  addLine(s, y0 + s * (d - x0), above, kx, ky);
  rounding.restore();
}

// Line through two points, so x1 and x2 must differ. The tangent variants receive the slope
// ready-made, and only the right side is computed in the chosen mode.
void ZovsLPSubProblemI::addSecantAbove(double x1, double x2, double y1, double y2, double d, const void* kx,
                                       const void* ky) {
  addRoundedLine(
      x1, y1, [&] { return (y2 - y1) / (x2 - x1); }, d, true, kx, ky);
}

void ZovsLPSubProblemI::addTangentAbove(double x0, double y0, double s, double d, const void* kx, const void* ky) {
  addRoundedLine(
      x0, y0, [s] { return s; }, d, true, kx, ky);
}

void ZovsLPSubProblemI::addSecantBelow(double x1, double x2, double y1, double y2, double d, const void* kx,
                                       const void* ky) {
  addRoundedLine(
      x1, y1, [&] { return (y2 - y1) / (x2 - x1); }, d, false, kx, ky);
}

void ZovsLPSubProblemI::addTangentBelow(double x0, double y0, double s, double d, const void* kx, const void* ky) {
  addRoundedLine(
      x0, y0, [s] { return s; }, d, false, kx, ky);
}

// ---- solving -------------------------------------------------------------------------------------------

void ZovsLPSubProblemI::readSolution() {
  // Arrays are kept between solves and replaced only when too small. The size doubles until it
  // exceeds the column count: 5 columns from an empty start give 8.
  if (capacity_ < columnCount_) {
    delete[] values_;
    delete[] reducedCosts_;
    values_ = nullptr;
    reducedCosts_ = nullptr;
    std::int64_t size = std::max<std::int64_t>(capacity_, 1);
    while (size <= columnCount_) size *= 2;
    // Capacity stays 0 until both arrays exist, so a failed allocation cannot leave a size that
    // promises storage.
    capacity_ = 0;
    values_ = new (std::nothrow) double[static_cast<std::size_t>(size)];
    reducedCosts_ = new (std::nothrow) double[static_cast<std::size_t>(size)];
    if (!values_ || !reducedCosts_) {
      freeSolutionArrays();
      throw KivMemoryException();
    }
    capacity_ = size;
  }
  int n = SVOLgetnumcols(environment_, problem_);
  // An empty program would otherwise ask for the range 0 to -1.
  if (n > 0) {
    SVOLgetx(environment_, problem_, values_, 0, n - 1);
    SVOLgetdj(environment_, problem_, reducedCosts_, 0, n - 1);
  }
  SVOLgetobjval(environment_, problem_, &objectiveValue_);
}

namespace {

// The thread's CPU seconds.
double lpThreadSeconds() {
  // CPU time of the calling thread: waiting and work done by other threads are not counted.
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

int ZovsLPSubProblemI::solve() {
  std::int64_t rows = SVOLgetnumrows(environment_, problem_);
  // Flags from the previous run must be cleared before optimising, as the callbacks only ever set
  // them.
  callbackCount_ = 0;
  interrupted_ = 0;
  tooLarge_ = 0;
  iterationLimitHit_ = 0;
  if (rows > rowLimit) {
    tooLarge_ = 1;
    return TooLarge;
  }
  if (writeFile_) SVOLwriteprob(environment_, problem_, writeFile_, "LP");
  const double started = lpThreadSeconds();
  int status = SVOLlpopt(environment_, problem_);
  lastSolveSeconds_ = lpThreadSeconds() - started;
  // A stop requested by a callback outranks the status the library returned. After an iteration
  // limit the values reached so far are still read, although the result is TooLarge.
  if (interrupted_ || tooLarge_ || iterationLimitHit_) {
    status = 1;
    if (iterationLimitHit_) readSolution();
  } else if (status == 0) {
    readSolution();
  }
  // Interruption is tested first: iterationCallback() can set both flags in one call, and the
  // abort request then decides the result.
  if (interrupted_) return Interrupted;
  if (tooLarge_ || iterationLimitHit_) return TooLarge;
  if (status == SVOERR_NO_MEMORY) throw KivMemoryException();
  int stat = SVOLgetstat(environment_, problem_);
  // "Infeasible or unbounded" counts as Infeasible too.
  if (stat == SVO_STAT_INFEASIBLE || stat == SVO_STAT_INForUNBD) return Infeasible;
  return Solved;
}

// Tells a builder whether a program of count rows may go on. Above the limit the problem is freed
// at once, so after a 0 no more rows may be added to it.
int ZovsLPSubProblemI::checkRowLimitFor(std::int64_t count) {
  if (tooLarge_) return 0;
  if (count > rowLimit) {
    freeProblem();
    tooLarge_ = 1;
    return 0;
  }
  return 1;
}

int ZovsLPSubProblemI::checkRowLimit() {
  // Tested before asking for the row count, because an earlier refusal may have freed the problem.
  if (tooLarge_) return 0;
  return checkRowLimitFor(SVOLgetnumrows(environment_, problem_));
}

void ZovsLPSubProblemI::setIterationLimit(std::int64_t limit) {
  iterationLimit_ = limit;
  registerCallback();
}

// The callbacks call the function without a null test, so it must be a valid pointer. A non-zero
// result interrupts the solve.
void ZovsLPSubProblemI::setAbortFunction(AbortFunction function, void* data) {
  abortTest_ = function;
  abortData_ = data;
}

// detTime_ holds the start reading until stopDetTime() replaces it by the difference: 500 at start
// and 620 at stop leave 120. The calls must therefore come in pairs.
void ZovsLPSubProblemI::startDetTime() { SVOLgetdettime(environment_, &detTime_); }

void ZovsLPSubProblemI::stopDetTime() { detTime_ = getCurrentDetTime() - detTime_; }

double ZovsLPSubProblemI::getCurrentDetTime() const {
  double ticks = 0;
  SVOLgetdettime(environment_, &ticks);
  return ticks;
}

// Tests for an abort on calls 1, 1025, 2049 and so on. solve() resets the counter, so the first
// call of each solve tests.
int ZovsLPSubProblemI::countingCallback(SVOENV, void*, int, void* handle) {
  auto* self = static_cast<ZovsLPSubProblemI*>(handle);
  std::int64_t before = self->callbackCount_++;
  if (before % 1024 == 0 && self->abortTest_(self->abortData_) != 0) {
    self->interrupted_ = 1;
    return 1;
  }
  return 0;
}

int ZovsLPSubProblemI::iterationCallback(SVOENV env, void* cbdata, int wherefrom, void* handle) {
  auto* self = static_cast<ZovsLPSubProblemI*>(handle);
  if (wherefrom != 1 && wherefrom != 2 && wherefrom != 4 && wherefrom != 5 && wherefrom != 6) return 0;
  int iterations = 0;
  int error = SVOLgetcallbackinfo(env, cbdata, wherefrom, SVO_CBINFO_ITCOUNT, &iterations);
  if (error != 0) return error;
  int result = 0;
  if (iterations % 1024 == 0 && self->abortTest_(self->abortData_) != 0) {
    self->interrupted_ = 1;
    result = 1;
  }
  // Limit 100 stops at the first reported count above 100. The limit is compared as a 32-bit value
  // and has to fit in one.
  if (iterations > static_cast<std::int32_t>(self->iterationLimit_)) {
    self->iterationLimitHit_ = 1;
    return 1;
  }
  return result;
}
