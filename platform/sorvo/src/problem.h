// A problem of the Sorvo library: columns, rows, the coefficient matrix (column-wise), the
// quadratic objective, special ordered sets, names, its own change cache and the last solution.
#pragma once

#include "column_store.h"
#include "env.h"
#include "general.h"

#include <functional>
#include <string>
#include <vector>

namespace sorvo {

struct SosSet {
  char type = '1';
  std::vector<int> ind;
  std::vector<double> wt;
  std::string name;
};

struct MipStart {
  std::string name;
  int effort = 0;
  std::vector<Entry> entries;
};

// A filter of the solution pool: kind 1 (diversity: lb <= sum val |x - ref| <= ub over binary
// columns) or 2 (range: lb <= sum val x <= ub).
struct PoolFilter {
  int kind = 2;
  double lb = 0;
  double ub = 0;
  std::vector<int> ind;
  std::vector<double> val;
  std::vector<double> ref;
  std::string name;
  bool accepts(const std::vector<double>& x) const;
};

// A row of the lazy-constraint or user-cut pool, or one added by a callback.
struct CutRow {
  std::vector<int> ind;
  std::vector<double> val;
  char sense = 'L';
  double rhs = 0;
  std::string name;
  // Whether x (at least as long as the largest index) violates the row by more than tol and the
  // rounding of its activity there.
  bool violatedBy(const double* x, double tol) const;
};

// A pool of rows laid out as the getters of the lazy constraints and user cuts hand it out.
struct FlatPool {
  std::vector<double> rhs;
  std::vector<char> sense;
  std::vector<int> beg32;
  std::vector<long long> beg64;
  std::vector<int> ind;
  std::vector<double> val;
};

// What a look over a batch of coefficients found of its order.
struct BatchOrder {
  // The columns ascend (the entries lie in column order already).
  bool columnSorted = false;
  // Every column's rows ascend, none comes twice and no value is zero: the columns need no
  // normalisation.
  bool normal = false;
};

struct PoolSolution {
  double objval = 0;
  std::vector<double> x;
};

// Result of the last optimisation. `hasx` tells whether values exist; duals, reduced costs and
// basis exist only after a continuous optimisation that reached them.
struct Solution {
  int stat = 0;
  int method = SVO_ALG_NONE;
  int type = SVO_NO_SOLN;
  bool mip = false;
  bool pfeas = false;
  bool dfeas = false;
  bool hasx = false;
  bool hasduals = false;
  bool hasbase = false;
  double objval = 0;
  double bestbound = 0;
  std::vector<double> x;
  std::vector<double> pi;
  std::vector<double> dj;
  std::vector<int> cstat;
  std::vector<int> rstat;
  long long itcnt = 0;
  long long phase1cnt = 0;
  long long baritcnt = 0;
  long long nodecnt = 0;
  long long nodeleft = 0;
  long long nodeint = -1;
  std::vector<PoolSolution> pool;
};

}  // namespace sorvo

struct SvoProblem {
  explicit SvoProblem(SvoEnvironment* environment);
  ~SvoProblem();
  SvoProblem(const SvoProblem&) = delete;
  SvoProblem& operator=(const SvoProblem&) = delete;

  // The store has every column, also while the objective and bounds are lent to an optimiser.
  int ncols() const { return static_cast<int>(cols.size()); }
  int nrows() const { return static_cast<int>(rhs.size()); }
  bool isMipType() const {
    return probtype == SVO_PROB_MILP || probtype == SVO_PROB_MIQP || probtype == SVO_PROB_MIQCP;
  }
  bool hasQuad() const;
  bool hasGeneral() const {
    for (const auto& list : general)
      if (!list.empty()) return true;
    return false;
  }

  // Adds the pending entries of the own cache, all or none. Invalid entries are dropped; when
  // memory runs out (std::bad_alloc) the problem is left as it was and the entries stay pending.
  // Called by every entry point.
  int flushCache();
  // Discards the solution: every change calls it.
  void changed();
  // Forgets the starting basis and point (the shape of the problem changed).
  void dropStarts();

  // Column and row additions (values already validated). Missing arrays take defaults. When memory
  // runs out the problem keeps its columns (rows) and only the starts are lost.
  void addCols(int ccnt, const double* obj, const double* lb, const double* ub, const char* ctype,
               const char* const* names);
  // The steps of addCols, for a caller that does more between them: prepareCols makes room for
  // ccnt more columns and gives the store its columns (when memory runs out it changes nothing but
  // the room); then the objective and bounds are appended (into room made here unless
  // `valuesTaken`: the caller takes over arrays of its own), and appendColumnTypes and finishCols
  // add the types and the names, none of which allocates.
  std::vector<std::string> prepareCols(int ccnt, const char* const* names, bool valuesTaken = false);
  void appendColumnTypes(int ccnt, const char* t);
  void finishCols(int ccnt, std::vector<std::string>& added);
  void addRows(int rcnt, const double* rhs, const char* sense, const double* rng, const char* const* names);
  // Sets coefficients (a zero removes one); indices already validated. Later triplets for the same
  // position replace earlier ones. When memory runs out the matrix is left as it was.
  void setCoefs(long long n, const int* rows, const int* cols, const double* vals);
  // Makes the pending coefficients of the own cache the entries of a store without entries, in
  // place: the cache's arrays are reordered by column and taken over (the cache gives them up).
  // When memory runs out nothing is taken. `order` is what is known of the order of the batch.
  void takeCachedCoefs(const sorvo::BatchOrder& order = {});
  // Restores the order of a column's entries (by row, no duplicates, no zeros; a later entry for
  // a row replaces an earlier one).
  void normalizeColumn(int j);
  double coef(int row, int col) const;
  // Deletion by flag (1 delete); flags are rewritten with the new indices (-1 deleted).
  void deleteRows(int* flags);
  void deleteCols(int* flags);
  // Removes every column and what refers to columns, without allocating (the last resort when the
  // columns' data cannot be taken back).
  void dropAllColumns();
  long long nonzeros() const;

  // Row bounds of row i in the library's infinity (+-SVO_INFBOUND).
  void rowBounds(int i, double& lo, double& hi) const;

  // Row activities a x for x (size ncols).
  void activities(const double* x, std::vector<double>& ax) const;
  // Objective value sense-free: offset + c x, plus 1/2 x'Qx when the solve used Q.
  double objectiveAt(const double* x, bool withQuad) const;

  SvoEnvironment* env;
  std::string name;
  std::string objname;
  int probtype = SVO_PROB_LP;
  int objsen = SVO_MIN;
  double objoffset = 0;

  // In memory of the C allocator, so that a large batch of new columns takes over the cache's arrays.
  sorvo::SlotArray<double> obj, lb, ub;
  std::vector<char> ctype;
  std::vector<std::string> colname;
  sorvo::ColumnStore cols;

  std::vector<double> rhs, rng;
  std::vector<char> sense;
  std::vector<std::string> rowname;

  std::vector<std::vector<sorvo::Entry>> q;  // symmetric, both halves, per column
  std::vector<sorvo::SosSet> sos;
  // General constraints by kind (see general.h).
  std::vector<std::vector<sorvo::GeneralConstraint>> general =
      std::vector<std::vector<sorvo::GeneralConstraint>>(sorvo::GeneralKinds);
  std::vector<int> priority, direction;
  std::vector<int> protectedCols;
  std::vector<sorvo::MipStart> mipstarts;
  std::vector<sorvo::PoolFilter> filters;
  // Rows checked only at candidate solutions (lazy) and rows that may tighten relaxations (cuts).
  std::vector<sorvo::CutRow> lazy, userCuts;
  // The last layout of each pool handed out by its getter (valid until the next one).
  sorvo::FlatPool lazyView, userCutView;
  // The starting basis and point given by the user (empty when not given).
  std::vector<int> startCstat, startRstat;
  std::vector<double> startX, startSlack, startDj, startPi;

  SVOcache cache;
  sorvo::Solution sol;
  // Group statuses of the last conflict refinement.
  std::vector<int> conflict;
  // Fills the problem when an entry point first uses it (the node problem of a callback call).
  std::function<void(SvoProblem&)> deferred;
};

namespace sorvo {

// Takes a problem back to its columns, rows and starts of the moment the guard was made, unless
// kept: column and row additions that memory ran out under are removed without allocating. The
// starts are held aside meanwhile (additions forget them) and given back on the way back.
class AdditionGuard {
public:
  explicit AdditionGuard(SvoProblem& p);
  ~AdditionGuard();
  AdditionGuard(const AdditionGuard&) = delete;
  AdditionGuard& operator=(const AdditionGuard&) = delete;
  void keep() { kept_ = true; }

private:
  SvoProblem& p_;
  size_t cols_, rows_;
  bool colNames_, rowNames_;
  std::vector<int> cstat_, rstat_;
  std::vector<double> x_, slack_, dj_, pi_;
  bool kept_ = false;
};

// Whether lp is a live problem of env.
bool isLiveProblem(SVOENV env, SVOPROB lp);

// Validates env and lp, adds pending cache entries, runs `f(problem)` and reports a failure.
template <class F>
int onProblem(SVOENV env, SVOPROB lp, F&& f) {
  if (!isLiveEnv(env)) return SVOERR_NO_ENVIRONMENT;
  if (!isLiveProblem(env, lp)) return report(env, SVOERR_NO_PROBLEM);
  int rc = guarded([&] {
    int code = lp->flushCache();
    return code ? code : f(*lp);
  });
  lp->cache.knowncols = lp->ncols();
  lp->cache.knownrows = lp->nrows();
  return report(env, rc);
}

// The same for counting queries: the value, or `fallback` when the handles are not valid.
template <class T, class F>
T countOn(SVOENV env, SVOPROB lp, T fallback, F&& f) {
  T value = fallback;
  onProblem(env, lp, [&](SvoProblem& p) {
    value = f(p);
    return 0;
  });
  return value;
}

// Range checks of [begin, end] against a count.
inline bool badRange(int begin, int end, int count) { return begin < 0 || end >= count || begin > end + 1 || end < -1; }

// Copies entries [begin, end] of `from`, which holds `count` entries, to `to`: `code` for a bad
// range, nothing for an empty one, SVOERR_NULL_POINTER when `to` is missing.
template <class V, class T>
int copyEntries(const V& from, T* to, int begin, int end, int count, int code) {
  if (badRange(begin, end, count)) return code;
  if (begin > end) return 0;
  if (!to) return SVOERR_NULL_POINTER;
  for (int k = begin; k <= end; ++k) to[k - begin] = static_cast<T>(from[static_cast<size_t>(k)]);
  return 0;
}

// Row-wise copy of the matrix.
std::vector<std::vector<Entry>> rowsOf(const SvoProblem& p);

// The least and the greatest value of a x over lo <= x <= hi: -inf and +inf (not the library's
// infinity) where an infinite bound leaves them unbounded.
void contributionRange(double a, double lo, double hi, double& least, double& greatest);

// Tightens the column bounds lo and hi (on entry the bounds the rows are to be read with) by what
// the rows (rowsOf(p)) imply, over at most five passes, until a pass tightens nothing. Each column
// whose bound a row tightened is told to `tightened`, which ends the propagation by answering true.
void tightenByRows(const SvoProblem& p, const std::vector<std::vector<Entry>>& rows, std::vector<double>& lo,
                   std::vector<double>& hi, const std::function<bool(int)>& tightened);

// Copies what states the problem (columns, rows, matrix, objective, sets, general constraints,
// names, branching order) from p into an empty problem q; solutions, starts and filters stay.
void copyProblem(const SvoProblem& p, SvoProblem& q);

// Drops the pool solutions that a filter of the problem refuses.
void applyPoolFilters(const SvoProblem& p, std::vector<PoolSolution>& pool);

// The names of the columns and rows (and of the problem) as the problem files write them.
std::vector<std::string> fileColumnNames(const SvoProblem& p);
std::vector<std::string> fileRowNames(const SvoProblem& p);
std::string fileProblemName(const SvoProblem& p);

// A number as text in full precision ("%.17g"), as problem files and solver options take it.
std::string exactText(double v);

// Clamps a bound to the library's infinity.
inline double clampInf(double v) { return v >= SVO_INFBOUND ? SVO_INFBOUND : (v <= -SVO_INFBOUND ? -SVO_INFBOUND : v); }

// Whether the data check refuses NaN values.
bool checksData(const SvoProblem& p);

// Column types (continuous, integer, binary, semi-continuous, semi-integer) and row senses (less,
// greater, equal, ranged) the library knows.
inline bool validCtype(char t) { return t == 'C' || t == 'I' || t == 'B' || t == 'S' || t == 'N'; }
inline bool validSense(char s) { return s == 'L' || s == 'G' || s == 'E' || s == 'R'; }
inline bool isNan(double v) { return v != v; }
// Matrix and objective coefficients must be finite whatever the data check says: the optimiser
// cannot take an infinite or undefined coefficient.
inline bool isFinite(double v) { return v - v == 0.0; }
int checkCoefficients(long long n, const double* v);
// Whether x (p's columns) keeps every bound, type and row of p: bounds and rows within `tol`,
// integrality within `integerTol`.
bool pointHolds(const SvoProblem& p, const std::vector<double>& x, double tol, double integerTol);
// Whether every row of p holds at x within `tol`.
bool rowsHold(const SvoProblem& p, const std::vector<double>& x, double tol);

}  // namespace sorvo
