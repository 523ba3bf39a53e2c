// Problem storage: columns, rows, column-wise coefficients, the own change cache.
#include "problem.h"

#include "cache_store.h"
#include "params.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "kiv/big_memory.h"

using sorvo::Entry;

SvoProblem::SvoProblem(SvoEnvironment* environment) : env(environment) { sorvo::cacheInit(cache); }

SvoProblem::~SvoProblem() { sorvo::cacheRelease(cache); }

bool SvoProblem::hasQuad() const {
  for (const auto& column : q)
    if (!column.empty()) return true;
  return false;
}

void SvoProblem::changed() {
  if (sol.stat != 0 || sol.hasx || !sol.pool.empty()) sol = sorvo::Solution{};
}

namespace {

// Pending arrays up to this many entries stay with the problem's own cache after a flush.
constexpr long long kKeptCacheSpace = 1 << 16;

// Appends n values (clamped to the library's infinity; `fallback` when none are given) to an array
// that has the room.
void appendColumnValues(sorvo::SlotArray<double>& to, const double* from, int n, double fallback) {
  if (n <= 0) return;
  const size_t at = to.size();
  to.resize(at + static_cast<size_t>(n));
  double* out = to.data() + at;
  for (int k = 0; k < n; ++k) out[k] = from ? sorvo::clampInf(from[k]) : fallback;
}

}  // namespace

using sorvo::isNan;
using sorvo::validCtype;
using sorvo::validSense;

namespace {

// Whether any of the n values is not a number. The whole array is read, in a form the compiler
// turns into a few instructions for each pair of values.
bool anyNan(const double* values, long long n) {
  double seen = 0.0;
  for (long long k = 0; k < n; ++k) seen = isNan(values[k]) ? 1.0 : seen;
  return seen != 0.0;
}

// Whether any of the n values is not a number or lies beyond the library's infinity (clampInf
// would change it), read in the same way.
bool anyOutsideInf(const double* values, long long n) {
  double seen = 0.0;
#pragma GCC unroll 4
  for (long long k = 0; k < n; ++k) seen = std::fabs(values[k]) <= SVO_INFBOUND ? seen : 1.0;
  return seen != 0.0;
}

// Whether any value of the three arrays (n values each) is not a number or lies beyond the library's
// infinity: one pass over the three at once, read in the same way.
bool anyOutsideInf(const double* a, const double* b, const double* c, long long n) {
  double seen = 0.0;
#pragma GCC unroll 2
  for (long long k = 0; k < n; ++k) {
    const bool inside =
        (std::fabs(a[k]) <= SVO_INFBOUND) & (std::fabs(b[k]) <= SVO_INFBOUND) & (std::fabs(c[k]) <= SVO_INFBOUND);
    seen = inside ? seen : 1.0;
  }
  return seen != 0.0;
}

// Whether any of the n values is zero or not a number, read in the same way.
bool anyZeroOrNan(const double* values, long long n) {
  double seen = 0.0;
#pragma GCC unroll 4
  for (long long k = 0; k < n; ++k) seen = std::fabs(values[k]) > 0.0 ? seen : 1.0;
  return seen != 0.0;
}

// What one look over the pending coefficients' positions finds, each as the sign bit of a word:
// a position out of range; a place where (row, column) does not ascend strictly; one where the
// columns fall back.
struct PositionSurvey {
  unsigned outOfRange = 0, rowMajorBreak = 0, columnFallsBack = 0;
};

// The positions are read in one pass of plain word arithmetic, which the compiler turns into
// vector code: a position p lies in [0, limit) when neither p nor (limit - 1 - p) has its sign bit
// set (limits are at most INT_MAX); with every position valid, the differences to the entry before
// tell the order (they are read only then). With `order` false only the ranges are looked at.
template <bool order>
PositionSurvey surveyPositions(const int* rows, const int* cols, long long nz, long long totalRows,
                               long long totalCols) {
  PositionSurvey s;
  if (nz <= 0) return s;
  const auto rowLast = static_cast<unsigned>(totalRows - 1), colLast = static_cast<unsigned>(totalCols - 1);
  auto outside = [&](unsigned r, unsigned c) { return r | (rowLast - r) | c | (colLast - c); };
  unsigned bad = outside(static_cast<unsigned>(rows[0]), static_cast<unsigned>(cols[0]));
  unsigned rowBreak = 0, colBack = 0;
  for (long long k = 1; k < nz; ++k) {
    const auto r = static_cast<unsigned>(rows[k]), c = static_cast<unsigned>(cols[k]);
    bad |= outside(r, c);
    if constexpr (order) {
      const unsigned dr = r - static_cast<unsigned>(rows[k - 1]), dc = c - static_cast<unsigned>(cols[k - 1]);
      // Rows falling back, or the same row with columns not rising.
      rowBreak |= dr | (dr == 0 ? dc - 1 : 0u);
      colBack |= dc;
    }
  }
  s.outOfRange = bad;
  s.rowMajorBreak = rowBreak;
  s.columnFallsBack = colBack;
  return s;
}

// Whether (column, row) ascends strictly over the n coefficients (positions known valid).
bool columnMajor(const int* rows, const int* cols, long long nz) {
  unsigned colBreak = 0;
  for (long long k = 1; k < nz; ++k) {
    const unsigned dr = static_cast<unsigned>(rows[k]) - static_cast<unsigned>(rows[k - 1]);
    const unsigned dc = static_cast<unsigned>(cols[k]) - static_cast<unsigned>(cols[k - 1]);
    colBreak |= dc | (dc == 0 ? dr - 1 : 0u);
  }
  return (colBreak >> 31) == 0;
}

constexpr unsigned kSignBit = 1u << 31;

// What a look over everything pending finds: whether it is all valid (the columns' types, the rows'
// senses, the coefficients' positions and, when data are checked, no value that is not a number),
// which of the objective, lower and upper bounds of the pending columns hold a value that clampInf
// changes (or one that is not a number), and, for a batch of coefficients about to be taken over,
// the order they come in. The counts are at most INT_MAX.
struct PendingSurvey {
  bool valid = true;
  bool columnValuesOutside[3] = {true, true, true};
  sorvo::BatchOrder order;
};

// `columnValues`: whether the pending columns' values are to be looked at for their range;
// `takeOver`: whether the order of the coefficients is wanted.
PendingSurvey surveyPending(const SVOcache& c, long long totalRows, long long totalCols, bool check, bool columnValues,
                            bool takeOver) {
  PendingSurvey s;
  unsigned bad = 0;
  if (c.colctype)
    for (int k = 0; k < c.colcnt; ++k) bad |= !validCtype(c.colctype[k]);
  for (int k = 0; k < c.rowcnt; ++k) bad |= !validSense(c.rowsense[k]);
  const long long nz = c.nzcnt;
  const PositionSurvey positions = takeOver ? surveyPositions<true>(c.nzrow, c.nzcol, nz, totalRows, totalCols)
                                            : surveyPositions<false>(c.nzrow, c.nzcol, nz, totalRows, totalCols);
  if (bad != 0 || (positions.outOfRange & kSignBit) != 0) {
    s.valid = false;
    return s;
  }
  // A value beyond the library's infinity is found together with one that is not a number; only
  // then are the values looked at for the latter alone.
  // The three arrays are read together; only when some value lies outside is each looked at alone.
  const double* columnArrays[3] = {c.colobj, c.collb, c.colub};
  bool outside = false;
  if ((columnValues || check) && c.colcnt > 0) {
    outside = anyOutsideInf(c.colobj, c.collb, c.colub, c.colcnt);
    for (int a = 0; a < 3; ++a) s.columnValuesOutside[a] = outside && anyOutsideInf(columnArrays[a], c.colcnt);
  }
  if (check) {
    if (outside && (anyNan(c.colobj, c.colcnt) || anyNan(c.collb, c.colcnt) || anyNan(c.colub, c.colcnt)))
      s.valid = false;
    if (anyNan(c.rowrhs, c.rowcnt) || anyNan(c.rowrng, c.rowcnt)) s.valid = false;
  }
  // A zero is found together with a value that is not a number, in the same way.
  const bool zeroOrNan = (check || takeOver) && anyZeroOrNan(c.nzval, nz);
  if (check && zeroOrNan && anyNan(c.nzval, nz)) s.valid = false;
  if (!s.valid || !takeOver) return s;
  s.order.columnSorted = (positions.columnFallsBack & kSignBit) == 0;
  const bool rowMajor = (positions.rowMajorBreak & kSignBit) == 0;
  s.order.normal = !zeroOrNan && (rowMajor || (s.order.columnSorted && columnMajor(c.nzrow, c.nzcol, nz)));
  return s;
}

// The error of the first wrong pending entry: columns first, then rows, then coefficients.
int firstPendingError(const SVOcache& c, long long totalRows, long long totalCols, bool check) {
  int rc = 0;
  for (int k = 0; !rc && k < c.colcnt; ++k) {
    if (c.colctype && !validCtype(c.colctype[k])) rc = SVOERR_BAD_CTYPE;
    if (check && (isNan(c.colobj[k]) || isNan(c.collb[k]) || isNan(c.colub[k]))) rc = SVOERR_NAN;
  }
  for (int k = 0; !rc && k < c.rowcnt; ++k) {
    if (!validSense(c.rowsense[k])) rc = SVOERR_BAD_SENSE;
    if (check && (isNan(c.rowrhs[k]) || isNan(c.rowrng[k]))) rc = SVOERR_NAN;
  }
  for (long long k = 0; !rc && k < c.nzcnt; ++k) {
    if (c.nzrow[k] < 0 || c.nzrow[k] >= totalRows)
      rc = SVOERR_ROW_INDEX_RANGE;
    else if (c.nzcol[k] < 0 || c.nzcol[k] >= totalCols)
      rc = SVOERR_COL_INDEX_RANGE;
    else if (check && isNan(c.nzval[k]))
      rc = SVOERR_NAN;
  }
  return rc;
}

}  // namespace

int SvoProblem::flushCache() {
  if (deferred) std::exchange(deferred, nullptr)(*this);
  SVOcache& c = cache;
  if (c.colcnt == 0 && c.rowcnt == 0 && c.nzcnt == 0) {
    c.knowncols = ncols();
    c.knownrows = nrows();
    return 0;
  }
  int rc = 0;
  bool check = sorvo::checksData(*this);
  long long totalCols = static_cast<long long>(ncols()) + c.colcnt;
  long long totalRows = static_cast<long long>(nrows()) + c.rowcnt;
  if (totalCols > 2147483647LL || totalRows > 2147483647LL) rc = SVOERR_NO_MEMORY;
  // The coefficients for a store without entries are taken over in place (the store is not built
  // beside the pending arrays, and no fresh memory is filled with a copy). The columns for a problem
  // without columns take over the pending arrays of the objective and bounds instead (no copy, no
  // fresh memory); once given up, the cache grows new ones.
  const bool takeOverCandidate = c.nzcnt > 0 && c.nzcnt <= INT_MAX && nonzeros() == 0 && !cols.entriesReleased();
  const bool takeValues =
      c.colcnt > 0 && ncols() == 0 && obj.empty() && lb.empty() && ub.empty() && c.colobj && c.collb && c.colub;
  // Passes without branches tell whether anything pending is wrong (only then is the first wrong
  // entry looked for), and what is known of the batch's order.
  PendingSurvey survey;
  if (!rc) {
    survey = surveyPending(c, totalRows, totalCols, check, takeValues, takeOverCandidate);
    if (!survey.valid) rc = firstPendingError(c, totalRows, totalCols, check);
  }
  const bool takeOver = !rc && takeOverCandidate;
  if (!rc) {
    // Name buffers may cover fewer entries than are pending: the rest are unnamed. No list is made
    // for a buffer that does not exist.
    auto namesOf = [](const SVOnamebuf* buf, int count) {
      std::vector<const char*> names;
      if (!buf) return names;
      names.assign(static_cast<size_t>(count), nullptr);
      for (int k = 0; k < count && k < buf->cnt; ++k) names[static_cast<size_t>(k)] = buf->names[k];
      return names;
    };
    std::vector<const char*> colNames = namesOf(c.colnames, c.colcnt);
    std::vector<const char*> rowNames = namesOf(c.rownames, c.rowcnt);
    // Each step below changes nothing when memory runs out, and the guard takes back the steps
    // done before: the pending entries are added once, whatever fails. The columns' values are
    // copied last, once nothing can fail: their room, reserved first, is not touched while the
    // pending coefficients are taken over.
    const bool releasing = c.colspace > kKeptCacheSpace;
    sorvo::AdditionGuard guard(*this);
    std::vector<std::string> addedNames = prepareCols(c.colcnt, c.colnames ? colNames.data() : nullptr, takeValues);
    addRows(c.rowcnt, c.rowrhs, c.rowsense, c.rowrng, c.rownames ? rowNames.data() : nullptr);
    if (takeOver)
      takeCachedCoefs(survey.order);
    else
      setCoefs(c.nzcnt, c.nzrow, c.nzcol, c.nzval);
    // A large pending batch is given back after the flush: each of its arrays goes as soon as it
    // is copied, so that the problem's arrays and the pending ones are not all held at once.
    const size_t pendingCols = static_cast<size_t>(c.colcnt);
    auto take = [&](sorvo::SlotArray<double>& to, double*& from, double fallback, bool outside) {
      if (takeValues) {
        if (outside)
          for (size_t k = 0; k < pendingCols; ++k) from[k] = sorvo::clampInf(from[k]);
        // Without the room beyond the columns; after a failed shrink the array keeps it.
        size_t capacity = static_cast<size_t>(c.colspace);
        if (pendingCols > 0 && pendingCols < capacity) {
          if (void* shrunk = KivBigMemory::reallocate(from, pendingCols * sizeof(double))) {
            from = static_cast<double*>(shrunk);
            capacity = pendingCols;
          }
        }
        to.adopt(from, pendingCols, capacity);
        from = nullptr;
        return;
      }
      appendColumnValues(to, from, c.colcnt, fallback);
      if (!releasing) return;
      KivBigMemory::release(from);
      from = nullptr;
    };
    take(obj, c.colobj, 0.0, survey.columnValuesOutside[0]);
    take(lb, c.collb, 0.0, survey.columnValuesOutside[1]);
    take(ub, c.colub, SVO_INFBOUND, survey.columnValuesOutside[2]);
    appendColumnTypes(c.colcnt, c.colctype);
    finishCols(c.colcnt, addedNames);
    guard.keep();
    // The arrays given up leave no room behind.
    if (takeValues) c.colspace = 0;
  }
  if (c.colctype) std::memset(c.colctype, 'C', static_cast<size_t>(c.colcnt));
  sorvo::cacheReset(c);
  // A large batch leaves large pending arrays behind: they are given back rather than kept beside
  // the problem (the next appends grow them again).
  if (c.colspace > kKeptCacheSpace || c.rowspace > kKeptCacheSpace || c.nzspace > kKeptCacheSpace)
    sorvo::cacheRelease(c);
  c.knowncols = ncols();
  c.knownrows = nrows();
  changed();
  return rc;
}

sorvo::AdditionGuard::AdditionGuard(SvoProblem& p)
    : p_(p),
      cols_(p.obj.size()),
      rows_(p.rhs.size()),
      colNames_(!p.colname.empty()),
      rowNames_(!p.rowname.empty()),
      cstat_(std::move(p.startCstat)),
      rstat_(std::move(p.startRstat)),
      x_(std::move(p.startX)),
      slack_(std::move(p.startSlack)),
      dj_(std::move(p.startDj)),
      pi_(std::move(p.startPi)) {
  p.dropStarts();
}

sorvo::AdditionGuard::~AdditionGuard() {
  if (kept_) return;
  // Shrinking a vector allocates nothing.
  p_.cols.dropColumnsFrom(cols_);
  for (auto* v : {&p_.obj, &p_.lb, &p_.ub}) v->resize(cols_);
  p_.ctype.resize(cols_);
  if (!p_.q.empty()) p_.q.resize(cols_);
  if (!p_.priority.empty()) {
    p_.priority.resize(cols_);
    p_.direction.resize(cols_);
  }
  if (colNames_)
    p_.colname.resize(cols_);
  else
    p_.colname.clear();
  for (auto* v : {&p_.rhs, &p_.rng}) v->resize(rows_);
  p_.sense.resize(rows_);
  if (rowNames_)
    p_.rowname.resize(rows_);
  else
    p_.rowname.clear();
  p_.startCstat.swap(cstat_);
  p_.startRstat.swap(rstat_);
  p_.startX.swap(x_);
  p_.startSlack.swap(slack_);
  p_.startDj.swap(dj_);
  p_.startPi.swap(pi_);
}

void SvoProblem::dropStarts() {
  for (auto* v : {&startCstat, &startRstat}) v->clear();
  for (auto* v : {&startX, &startSlack, &startDj, &startPi}) v->clear();
}

namespace {

// Room for n entries in each vector; the room grows at least twofold, so that columns and rows
// added a few at a time (one flush of the cache per call on the problem) cost linear time.
template <class... Vectors>
void reserveFor(size_t n, Vectors&... vectors) {
  auto grow = [n](auto& v) {
    if (n > v.capacity()) v.reserve(std::max(n, 2 * v.capacity()));
  };
  (grow(vectors), ...);
}

// The names of `count` columns or rows added to `existing` ones, made before anything changes (none
// when the problem keeps no names and none is given); `names` gets room for all of them.
std::vector<std::string> addedNames(int count, const char* const* given, std::vector<std::string>& names,
                                    size_t existing) {
  std::vector<std::string> added;
  bool named = false;
  for (int k = 0; given && k < count && !named; ++k) named = given[k] && given[k][0];
  if (!named && names.empty()) return added;
  added.reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) added.emplace_back(given && given[k] ? given[k] : "");
  reserveFor(existing + static_cast<size_t>(count), names);
  return added;
}

// Appends added names to the names of the `existing` columns or rows (the room is there).
void appendNames(std::vector<std::string>& names, size_t existing, std::vector<std::string>& added) {
  if (added.empty()) return;
  names.resize(existing);
  for (std::string& name : added) names.push_back(std::move(name));
}

}  // namespace

std::vector<std::string> SvoProblem::prepareCols(int ccnt, const char* const* names, bool valuesTaken) {
  dropStarts();
  if (ccnt <= 0) return {};
  // Everything that allocates comes first, the store's columns last: after them nothing can fail.
  const size_t existing = obj.size(), n = existing + static_cast<size_t>(ccnt);
  std::vector<std::string> added = addedNames(ccnt, names, colname, existing);
  if (!valuesTaken) reserveFor(n, obj, lb, ub);
  reserveFor(n, ctype);
  if (!q.empty()) reserveFor(n, q);
  if (!priority.empty()) reserveFor(n, priority, direction);
  cols.addColumns(static_cast<size_t>(ccnt));
  return added;
}

void SvoProblem::appendColumnTypes(int ccnt, const char* t) {
  if (t)
    ctype.insert(ctype.end(), t, t + ccnt);
  else
    ctype.resize(ctype.size() + static_cast<size_t>(std::max(ccnt, 0)), 'C');
}

void SvoProblem::finishCols(int ccnt, std::vector<std::string>& added) {
  if (ccnt <= 0) return;
  const size_t n = obj.size();
  if (!q.empty()) q.resize(n);
  if (!priority.empty()) {
    priority.resize(n, 0);
    direction.resize(n, 0);
  }
  appendNames(colname, n - static_cast<size_t>(ccnt), added);
}

void SvoProblem::addCols(int ccnt, const double* o, const double* l, const double* u, const char* t,
                         const char* const* names) {
  std::vector<std::string> added = prepareCols(ccnt, names);
  if (ccnt <= 0) return;
  appendColumnValues(obj, o, ccnt, 0.0);
  appendColumnValues(lb, l, ccnt, 0.0);
  appendColumnValues(ub, u, ccnt, SVO_INFBOUND);
  appendColumnTypes(ccnt, t);
  finishCols(ccnt, added);
}

void SvoProblem::addRows(int rcnt, const double* r, const char* s, const double* g, const char* const* names) {
  dropStarts();
  if (rcnt <= 0) return;
  const size_t existing = rhs.size(), n = existing + static_cast<size_t>(rcnt);
  std::vector<std::string> added = addedNames(rcnt, names, rowname, existing);
  reserveFor(n, rhs, rng, sense);
  for (int k = 0; k < rcnt; ++k) {
    rhs.push_back(r ? sorvo::clampInf(r[k]) : 0.0);
    sense.push_back(s ? s[k] : 'E');
    rng.push_back(g ? sorvo::clampInf(g[k]) : 0.0);
  }
  appendNames(rowname, existing, added);
}

namespace {

// An entry of a column being normalised, with its place in the column.
struct PlacedEntry {
  int ind;
  int at;
  double val;
};

// Whether the entries are in ascending rows, none of them zero: a normalised column.
inline bool isNormal(const int* rows, const double* vals, size_t length) {
  bool ordered = true;
  for (size_t k = 0; k < length && ordered; ++k) ordered = vals[k] != 0.0 && (k == 0 || rows[k - 1] < rows[k]);
  return ordered;
}

// Whether every column of a packed store is normal (see isNormal): a pass over the entries counts
// the zero values and the places where the rows do not ascend, and a pass over the columns counts
// those of the places that are the start of a column.
bool allNormal(const sorvo::ColumnStore& cols) {
  const size_t slots = cols.slots();
  const int* rows = cols.rowIndices();
  const double* vals = cols.values();
  // A select rather than a count or an early return, so that the compiler reads pairs of values.
  double zero = 0.0;
  for (size_t k = 0; k < slots; ++k) zero = vals[k] == 0.0 ? 1.0 : zero;
  if (zero != 0.0) return false;
  size_t descents = 0, starts = 0;
  for (size_t k = 1; k < slots; ++k) descents += rows[k] <= rows[k - 1];
  const int* lengths = cols.lengths();
  size_t at = 0;
  for (size_t j = 0; j < cols.size(); ++j) {
    const auto length = static_cast<size_t>(lengths[j]);
    if (length > 0 && at > 0) starts += rows[at] <= rows[at - 1];
    at += length;
  }
  return descents == starts;
}

// Restores the order of column j (see normalizeColumn) with `scratch` for the entries: when its
// room holds the column, nothing is allocated.
void normalizeWith(sorvo::ColumnStore& cols, size_t j, std::vector<PlacedEntry>& scratch) {
  int* rows = cols.rowsOf(j);
  double* vals = cols.valuesOf(j);
  const size_t length = cols.length(j);
  if (isNormal(rows, vals, length)) return;
  scratch.clear();
  for (size_t k = 0; k < length; ++k) scratch.push_back(PlacedEntry{rows[k], static_cast<int>(k), vals[k]});
  std::sort(scratch.begin(), scratch.end(),
            [](const PlacedEntry& a, const PlacedEntry& b) { return a.ind != b.ind ? a.ind < b.ind : a.at < b.at; });
  size_t out = 0;
  for (size_t k = 0; k < length; ++k) {
    if (k + 1 < length && scratch[k + 1].ind == scratch[k].ind) continue;  // a later one replaces it
    if (scratch[k].val == 0.0) continue;
    rows[out] = scratch[k].ind;
    vals[out] = scratch[k].val;
    ++out;
  }
  cols.truncate(j, out);
}

}  // namespace

void SvoProblem::normalizeColumn(int j) {
  std::vector<PlacedEntry> scratch;
  normalizeWith(cols, static_cast<size_t>(j), scratch);
}

void SvoProblem::takeCachedCoefs(const sorvo::BatchOrder& order) {
  SVOcache& c = cache;
  const size_t n = static_cast<size_t>(c.nzcnt);
  // The counts per column go into the store's lengths; should memory run out before the entries
  // are taken, the columns are emptied again.
  struct Counted {
    sorvo::ColumnStore& cols;
    bool taken = false;
    ~Counted() {
      if (!taken) cols.clearLengths();
    }
  } counted{cols};
  // A store that never had entries has no begins: the places of the entries hold them once taken
  // over, unless there are fewer entries than columns.
  if (n < cols.size()) cols.makeBegins();
  cols.countEntries(c.nzcol, n);
  // The normalisation's scratch comes first: once the cache's arrays are reordered nothing fails.
  // A batch known normal needs none.
  std::vector<PlacedEntry> scratch;
  if (!order.normal) scratch.reserve(cols.longestColumn());
  // The arrays lose the room beyond the coefficients; after a failed shrink the store has more
  // room than it knows of.
  size_t capacity = static_cast<size_t>(c.nzspace);
  if (n < capacity) {
    if (void* rows = KivBigMemory::reallocate(c.nzrow, n * sizeof(int))) {
      c.nzrow = static_cast<int*>(rows);
      capacity = n;
      if (void* vals = KivBigMemory::reallocate(c.nzval, n * sizeof(double))) c.nzval = static_cast<double*>(vals);
    }
  }
  cols.adopt(c.nzrow, c.nzcol, c.nzval, n, capacity, order.columnSorted);
  counted.taken = true;
  c.nzrow = nullptr;
  c.nzcol = nullptr;
  c.nzval = nullptr;
  c.nzspace = 0;
  // Nothing is pending any more, even should a normalisation below fail for want of memory.
  c.nzcnt = 0;
  if (order.normal || allNormal(cols)) return;
  // The columns already in order are passed over here, without a call each.
  for (size_t j = 0; j < cols.size(); ++j) {
    const size_t length = cols.length(j);
    if (length > 0 && !isNormal(cols.rowsOf(j), cols.valuesOf(j), length)) normalizeWith(cols, j, scratch);
  }
}

void SvoProblem::setCoefs(long long n, const int* rows, const int* colsIdx, const double* vals) {
  if (n <= 0) return;
  if (n == 1) {
    const size_t j = static_cast<size_t>(colsIdx[0]);
    const sorvo::ColumnView v = cols[j];
    const int* first = v.rows();
    const size_t k = static_cast<size_t>(std::lower_bound(first, first + v.size(), rows[0]) - first);
    if (k < v.size() && first[k] == rows[0]) {
      if (vals[0] == 0.0)
        cols.erase(j, k);
      else
        cols.valuesOf(j)[k] = vals[0];
    } else if (vals[0] != 0.0) {
      cols.insert(j, k, rows[0], vals[0]);
    }
    return;
  }
  // A batch as large as a quarter of the store gives each column its room at once (the store is
  // rewritten at most once, so that a column is not moved at every step of its growth).
  if (n >= (static_cast<long long>(cols.size()) + cols.nonzeros()) / 4) {
    std::vector<int> added(cols.size(), 0);
    for (long long k = 0; k < n; ++k) ++added[static_cast<size_t>(colsIdx[k])];
    cols.reserveMore(added);
  }
  // The entries are appended; should memory run out before the normalisation can start, the
  // appended ones are taken off again, last first.
  struct AppendUndo {
    sorvo::ColumnStore& cols;
    const int* columns;
    long long done = 0;
    ~AppendUndo() {
      while (done > 0) {
        const size_t j = static_cast<size_t>(columns[--done]);
        cols.truncate(j, cols.length(j) - 1);
      }
    }
  } undo{cols, colsIdx};
  // Only columns whose new entries break the ascending order, or bring a zero, are normalized.
  std::vector<int> touched;
  for (long long k = 0; k < n; ++k) {
    const size_t j = static_cast<size_t>(colsIdx[k]);
    const size_t length = cols.length(j);
    if ((length > 0 && cols.rowsOf(j)[length - 1] >= rows[k]) || vals[k] == 0.0) touched.push_back(colsIdx[k]);
    cols.append(j, rows[k], vals[k]);
    ++undo.done;
  }
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  size_t longest = 0;
  for (int j : touched) longest = std::max(longest, cols.length(static_cast<size_t>(j)));
  std::vector<PlacedEntry> scratch;
  scratch.reserve(longest);
  undo.done = 0;
  for (int j : touched) normalizeWith(cols, static_cast<size_t>(j), scratch);
}

double SvoProblem::coef(int row, int col) const {
  const sorvo::ColumnView v = cols[static_cast<size_t>(col)];
  const int* first = v.rows();
  const size_t k = static_cast<size_t>(std::lower_bound(first, first + v.size(), row) - first);
  return (k < v.size() && first[k] == row) ? v.values()[k] : 0.0;
}

namespace {

// Turns delete flags into new indices (-1 deleted); returns the survivor count.
int renumber(int* flags, int n) {
  int next = 0;
  for (int k = 0; k < n; ++k) flags[k] = flags[k] == 1 ? -1 : next++;
  return next;
}

// Moves the survivors down in order. A survivor before the first deletion stays where it is: a
// self-move-assignment may empty a vector or a string.
template <class Values>
void compact(Values& v, const int* map) {
  if (v.empty()) return;
  size_t out = 0;
  for (size_t k = 0; k < v.size(); ++k) {
    if (map[k] < 0) continue;
    if (out != k) v[out] = std::move(v[k]);
    ++out;
  }
  v.resize(out);
}

void remapEntries(std::vector<Entry>& v, const int* map) {
  size_t out = 0;
  for (const Entry& e : v)
    if (map[e.ind] >= 0) v[out++] = Entry{map[e.ind], e.val};
  v.resize(out);
}

}  // namespace

void SvoProblem::deleteRows(int* flags) {
  dropStarts();
  int n = nrows();
  int kept = renumber(flags, n);
  if (kept == n) return;
  cols.remapRows(flags);
  compact(rhs, flags);
  compact(rng, flags);
  compact(sense, flags);
  compact(rowname, flags);
}

void SvoProblem::deleteCols(int* flags) {
  dropStarts();
  int n = ncols();
  int kept = renumber(flags, n);
  if (kept == n) return;
  compact(obj, flags);
  compact(lb, flags);
  compact(ub, flags);
  compact(ctype, flags);
  compact(colname, flags);
  cols.keepColumns(flags);
  compact(priority, flags);
  compact(direction, flags);
  if (!q.empty()) {
    compact(q, flags);
    for (auto& column : q) remapEntries(column, flags);
  }
  for (auto& s : sos) {
    size_t out = 0;
    for (size_t k = 0; k < s.ind.size(); ++k) {
      if (flags[s.ind[k]] < 0) continue;
      s.ind[out] = flags[s.ind[k]];
      s.wt[out] = s.wt[k];
      ++out;
    }
    s.ind.resize(out);
    s.wt.resize(out);
  }
  for (auto* pool : {&lazy, &userCuts}) {
    for (auto& r : *pool) {
      size_t out = 0;
      for (size_t k = 0; k < r.ind.size(); ++k) {
        if (flags[r.ind[k]] < 0) continue;
        r.ind[out] = flags[r.ind[k]];
        r.val[out] = r.val[k];
        ++out;
      }
      r.ind.resize(out);
      r.val.resize(out);
    }
  }
  for (auto& f : filters) {
    size_t out = 0;
    for (size_t k = 0; k < f.ind.size(); ++k) {
      if (flags[f.ind[k]] < 0) continue;
      f.ind[out] = flags[f.ind[k]];
      f.val[out] = f.val[k];
      if (!f.ref.empty()) f.ref[out] = f.ref[k];
      ++out;
    }
    f.ind.resize(out);
    f.val.resize(out);
    if (!f.ref.empty()) f.ref.resize(out);
  }
  for (auto& list : general)
    for (auto& g : list)
      if (!g.remap(flags)) g.result = -1;  // stated over a deleted column: no longer enforced
  for (auto& start : mipstarts) remapEntries(start.entries, flags);
  std::vector<int> prot;
  for (int j : protectedCols)
    if (flags[j] >= 0) prot.push_back(flags[j]);
  protectedCols.swap(prot);
}

void SvoProblem::dropAllColumns() {
  dropStarts();
  cols.clear();
  for (auto* v : {&obj, &lb, &ub}) v->clear();
  ctype.clear();
  colname.clear();
  q.clear();
  priority.clear();
  direction.clear();
  protectedCols.clear();
  sos.clear();
  for (auto& list : general) list.clear();
  mipstarts.clear();
  filters.clear();
  lazy.clear();
  userCuts.clear();
  conflict.clear();
  changed();
}

long long SvoProblem::nonzeros() const { return cols.nonzeros(); }

void SvoProblem::rowBounds(int i, double& lo, double& hi) const {
  double r = rhs[static_cast<size_t>(i)];
  switch (sense[static_cast<size_t>(i)]) {
    case 'L':
      lo = -SVO_INFBOUND;
      hi = r;
      break;
    case 'G':
      lo = r;
      hi = SVO_INFBOUND;
      break;
    case 'R': {
      double g = rng[static_cast<size_t>(i)];
      lo = g >= 0 ? r : sorvo::clampInf(r + g);
      hi = g >= 0 ? sorvo::clampInf(r + g) : r;
      break;
    }
    default:
      lo = hi = r;
  }
}

void SvoProblem::activities(const double* x, std::vector<double>& ax) const {
  ax.assign(static_cast<size_t>(nrows()), 0.0);
  for (size_t j = 0; j < cols.size(); ++j) {
    double xj = x[j];
    if (xj == 0.0) continue;
    for (const Entry& e : cols[j]) ax[static_cast<size_t>(e.ind)] += e.val * xj;
  }
}

double SvoProblem::objectiveAt(const double* x, bool withQuad) const {
  double v = objoffset;
  for (size_t j = 0; j < obj.size(); ++j) v += obj[j] * x[j];
  if (!withQuad) return v;
  double quad = 0;
  for (size_t j = 0; j < q.size(); ++j)
    for (const Entry& e : q[j]) quad += e.val * x[static_cast<size_t>(e.ind)] * x[j];
  return v + 0.5 * quad;
}

namespace sorvo {

bool isLiveProblem(SVOENV env, SVOPROB lp) { return lp && env->problems.count(lp) != 0; }

bool checksData(const SvoProblem& p) { return p.env->params->getInt(SVO_PARAM_DATACHECK) != 0; }

bool pointHolds(const SvoProblem& p, const std::vector<double>& x, double tol, double integerTol) {
  for (int j = 0; j < p.ncols(); ++j) {
    const size_t jj = static_cast<size_t>(j);
    const char t = p.ctype[jj];
    const double v = x[jj];
    if (!isFinite(v)) return false;
    const bool semi = t == 'S' || t == 'N';
    if (semi && std::fabs(v) <= tol) continue;
    if (v < p.lb[jj] - tol || v > p.ub[jj] + tol) return false;
    if ((t == 'I' || t == 'B' || t == 'N') && std::fabs(v - std::round(v)) > integerTol) return false;
  }
  return rowsHold(p, x, tol);
}

bool rowsHold(const SvoProblem& p, const std::vector<double>& x, double tol) {
  std::vector<double> ax;
  p.activities(x.data(), ax);
  for (int i = 0; i < p.nrows(); ++i) {
    double lo, hi;
    p.rowBounds(i, lo, hi);
    const double a = ax[static_cast<size_t>(i)];
    if ((lo > -SVO_INFBOUND && a < lo - tol) || (hi < SVO_INFBOUND && a > hi + tol)) return false;
  }
  return true;
}

std::string exactText(double v) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%.17g", v);
  return buf;
}

}  // namespace sorvo

std::vector<std::vector<Entry>> sorvo::rowsOf(const SvoProblem& p) {
  std::vector<std::vector<Entry>> rows(static_cast<size_t>(p.nrows()));
  for (int j = 0; j < p.ncols(); ++j)
    for (const Entry& e : p.cols[static_cast<size_t>(j)]) rows[static_cast<size_t>(e.ind)].push_back(Entry{j, e.val});
  return rows;
}

void sorvo::contributionRange(double a, double lo, double hi, double& least, double& greatest) {
  least = a > 0 ? (lo <= -SVO_INFBOUND ? -INFINITY : a * lo) : (hi >= SVO_INFBOUND ? -INFINITY : a * hi);
  greatest = a > 0 ? (hi >= SVO_INFBOUND ? INFINITY : a * hi) : (lo <= -SVO_INFBOUND ? INFINITY : a * lo);
}

void sorvo::tightenByRows(const SvoProblem& p, const std::vector<std::vector<Entry>>& rows, std::vector<double>& lo,
                          std::vector<double>& hi, const std::function<bool(int)>& tightened) {
  for (int pass = 0; pass < 5; ++pass) {
    bool changed = false;
    for (int i = 0; i < p.nrows(); ++i) {
      double rlo, rhi;
      p.rowBounds(i, rlo, rhi);
      const std::vector<Entry>& row = rows[static_cast<size_t>(i)];
      // Finite parts and counts of infinite contributions of the least and the greatest activity.
      double finMin = 0, finMax = 0;
      int infMin = 0, infMax = 0;
      auto contribution = [&](const Entry& e, double& least, double& greatest) {
        contributionRange(e.val, lo[static_cast<size_t>(e.ind)], hi[static_cast<size_t>(e.ind)], least, greatest);
      };
      for (const Entry& e : row) {
        double least, greatest;
        contribution(e, least, greatest);
        if (std::isfinite(least))
          finMin += least;
        else
          ++infMin;
        if (std::isfinite(greatest))
          finMax += greatest;
        else
          ++infMax;
      }
      for (const Entry& e : row) {
        double least, greatest;
        contribution(e, least, greatest);
        // The least and the greatest activity of the other columns of the row.
        const int othersInfMin = infMin - (std::isfinite(least) ? 0 : 1);
        const int othersInfMax = infMax - (std::isfinite(greatest) ? 0 : 1);
        const double omin = othersInfMin ? -INFINITY : finMin - (std::isfinite(least) ? least : 0.0);
        const double omax = othersInfMax ? INFINITY : finMax - (std::isfinite(greatest) ? greatest : 0.0);
        const size_t j = static_cast<size_t>(e.ind);
        const double a = e.val;
        double newlo = -INFINITY, newhi = INFINITY;
        if (rhi < SVO_INFBOUND && std::isfinite(omin)) {
          const double b = (rhi - omin) / a;
          if (a > 0)
            newhi = b;
          else
            newlo = b;
        }
        if (rlo > -SVO_INFBOUND && std::isfinite(omax)) {
          const double b = (rlo - omax) / a;
          if (a > 0)
            newlo = std::max(newlo, b);
          else
            newhi = std::min(newhi, b);
        }
        bool here = false;
        if (newlo > lo[j] + 1e-9) {
          lo[j] = newlo;
          here = true;
        }
        if (newhi < hi[j] - 1e-9) {
          hi[j] = newhi;
          here = true;
        }
        if (here && tightened(e.ind)) return;
        changed = changed || here;
      }
    }
    if (!changed) return;
  }
}

void sorvo::copyProblem(const SvoProblem& p, SvoProblem& q) {
  q.name = p.name;
  q.objname = p.objname;
  q.probtype = p.probtype;
  q.objsen = p.objsen;
  q.objoffset = p.objoffset;
  q.obj = p.obj;
  q.lb = p.lb;
  q.ub = p.ub;
  q.ctype = p.ctype;
  q.colname = p.colname;
  q.cols = p.cols;
  q.rhs = p.rhs;
  q.rng = p.rng;
  q.sense = p.sense;
  q.rowname = p.rowname;
  q.q = p.q;
  q.sos = p.sos;
  q.general = p.general;
  q.priority = p.priority;
  q.direction = p.direction;
  q.protectedCols = p.protectedCols;
  q.lazy = p.lazy;
  q.userCuts = p.userCuts;
}
