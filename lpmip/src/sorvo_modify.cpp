// Problem modification: rows for ranges, row bounds and coefficients, column bounds and types,
// the objective, names and removals. Entities still waiting in the change cache are changed there;
// the others through the library.
#include <algorithm>
#include <cmath>

#include "kiv/lp_extractor_manager.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_cache.h"
#include "kiv/sorvo_index_set.h"
#include "kiv/variables.h"
#include "sorvo/sorvo.h"

namespace {

constexpr double sorvoModifyBig = KivSorvoI::Infinity;
constexpr double Tolerance = 1e-16;
const char* const sorvoModifyNanMessage = "Numeric entry is not a double precison number (NAN)";

// NaN fails both comparisons and comes back unchanged.
double clampBound(double x) {
  if (x < -sorvoModifyBig) return -sorvoModifyBig;
  if (x > sorvoModifyBig) return sorvoModifyBig;
  return x;
}

// Saturates instead of wrapping. The smallest int is written as a subtraction because 2147483648
// does not fit an int.
int toInt(KivInt n) {
  if (n > 2147483647LL) return 2147483647;
  if (n < -2147483648LL) return -2147483647 - 1;
  return static_cast<int>(n);
}

// Sense, right-hand side and range value of a row with bounds [a, b] (clamped) under the bound
// rule of row changes; false for crossed bounds.
bool rowState(double a, double b, char& sense, double& rhs, double& range) {
  KivSorvoI::checkRowBounds(a, b);
  range = 0.0;
  // The infinite ends are tested first, so a row free on both sides becomes 'L' with the big value
  // as its right-hand side.
  if (a <= -sorvoModifyBig) {
    sense = 'L';
    rhs = b;
  } else if (b >= sorvoModifyBig) {
    sense = 'G';
    rhs = a;
  } else if (std::fabs(b - a) <= Tolerance) {
    // Equality is decided before crossing, so bounds that cross by no more than the tolerance
    // still give an equality.
    sense = 'E';
    rhs = a;
  } else if (a > b) {
    return false;
  } else if (a < b) {
    // Anchored at the lower bound: [2, 5] gives right-hand side 2 and range 3.
    sense = 'R';
    rhs = a;
    range = b - a;
  } else {
    // Reached when a bound is NaN, for which both comparisons fail.
    return false;
  }
  return true;
}

}  // namespace

// ---- rows ----------------------------------------------------------------------------------------

int* KivSorvoI::addRangeRow(KivExtractableI* extractable, KivNum lb, KivNum ub, const char* name) {
  invalidateResults();
  if (dataCheck_ != 0 && (std::isnan(lb) || std::isnan(ub)))
    throw KivSorvo::Exception(sorvoModifyNanMessage, SVOERR_NAN);
  double a = clampBound(lb);
  double b = clampBound(ub);
  checkRowBounds(a, b);
  char sense;
  double rhs;
  double range = 0.0;
  if (a <= -sorvoModifyBig) {
    sense = 'L';
    rhs = b;
  } else if (b >= sorvoModifyBig) {
    sense = 'G';
    rhs = a;
  } else if (a == b) {
    sense = 'E';
    rhs = a;
  } else if (a < b) {
    // Anchored at the bound of smaller magnitude; a negative range value reaches down from it.
    sense = 'R';
    // [-10, 2] gives right-hand side 2 and range -12, while [2, 10] gives 2 and 8.
    if (std::fabs(b) < std::fabs(a)) {
      rhs = b;
      range = a - b;
    } else {
      rhs = a;
      range = b - a;
    }
  } else {
    // Crossed bounds: no row has been added and nRows_ is unchanged, so the caller must test for
    // null.
    return nullptr;
  }
  // The row, nRows_ and rows_ grow together, which keeps an extractable's position in rows_ equal
  // to its row number.
  check(KivSorvoCache::addRow(cache_, svoEnv_, svoLp_, sense, rhs, range, name));
  ++nRows_;
  return rows_->add(extractable);
}

void KivSorvoI::writeRowBounds(int row, char sense, KivNum rhs, KivNum range, bool writeRange) {
  check(KivSorvoCache::changeSenseList(cache_, svoEnv_, svoLp_, 1, &row, &sense));
  check(KivSorvoCache::changeRhsList(cache_, svoEnv_, svoLp_, 1, &row, &rhs));
  if (writeRange) check(KivSorvoCache::changeRangeList(cache_, svoEnv_, svoLp_, 1, &row, &range));
}

bool KivSorvoI::setRowBounds(int row, KivNum lb, KivNum ub) {
  invalidateResults();
  setProblemType();
  char sense;
  double rhs;
  double range;
  if (!rowState(clampBound(lb), clampBound(ub), sense, rhs, range)) return false;
  // rowState sets the range to 0 for the other senses, and the range call is left out for them.
  writeRowBounds(row, sense, rhs, range, sense == 'R');
  return true;
}

// All rows are converted before the first change, so one crossed pair returns false with no row
// written. The lists are parallel: entry i of lbs and ubs belongs to entry i of rows.
bool KivSorvoI::setRowBoundsList(const KivSorvoBuffer<int>& rows, const KivSorvoBuffer<KivNum>& lbs,
                                 const KivSorvoBuffer<KivNum>& ubs) {
  invalidateResults();
  setProblemType();
  KivInt n = rows.getCount();
  KivSorvoBuffer<char> senses(n);
  KivSorvoBuffer<double> rhs(n);
  KivSorvoBuffer<double> ranges(n);
  for (KivInt i = 0; i < n; ++i) {
    char s;
    double r;
    double v;
    if (!rowState(clampBound(lbs[i]), clampBound(ubs[i]), s, r, v)) return false;
    senses.append(s);
    rhs.append(r);
    ranges.append(v);
  }
  int count = toInt(n);
  check(KivSorvoCache::changeSenseList(cache_, svoEnv_, svoLp_, count, rows.getData(), senses.getData()));
  check(KivSorvoCache::changeRhsList(cache_, svoEnv_, svoLp_, count, rows.getData(), rhs.getData()));
  check(KivSorvoCache::changeRangeList(cache_, svoEnv_, svoLp_, count, rows.getData(), ranges.getData()));
  return true;
}

namespace {

// Indexed like the list of rows that was read, not by row number.
struct RowStates {
  KivSorvoBuffer<char> senses;
  KivSorvoBuffer<double> rhs;
  KivSorvoBuffer<double> ranges;
};

void readRowStates(KivSorvoI* solver, const KivSorvoBuffer<int>& rows, RowStates& states) {
  KivInt n = rows.getCount();
  // The arrays get their full length first, because the read calls fill them through plain
  // pointers.
  states.senses.lengthen(n);
  states.rhs.lengthen(n);
  states.ranges.lengthen(n);
  int count = toInt(n);
  SVOcache* cache = solver->getCache();
  SVOENV env = solver->getSorvoEnv();
  SVOPROB lp = solver->getSorvoProblem();
  solver->check(KivSorvoCache::readSense(cache, env, lp, count, rows.getData(), states.senses.getData()));
  solver->check(KivSorvoCache::readRhs(cache, env, lp, count, rows.getData(), states.rhs.getData()));
  solver->check(KivSorvoCache::readRange(cache, env, lp, count, rows.getData(), states.ranges.getData()));
}

// Must be given the same list of rows as readRowStates, in the same order, or states would land on
// other rows.
void writeRowStates(KivSorvoI* solver, const KivSorvoBuffer<int>& rows, RowStates& states) {
  int count = toInt(rows.getCount());
  SVOcache* cache = solver->getCache();
  SVOENV env = solver->getSorvoEnv();
  SVOPROB lp = solver->getSorvoProblem();
  solver->check(KivSorvoCache::changeSenseList(cache, env, lp, count, rows.getData(), states.senses.getData()));
  solver->check(KivSorvoCache::changeRhsList(cache, env, lp, count, rows.getData(), states.rhs.getData()));
  solver->check(KivSorvoCache::changeRangeList(cache, env, lp, count, rows.getData(), states.ranges.getData()));
}

// The bounds of a ranged row (the range value may be negative).
void rangedBounds(double rhs, double range, double& lo, double& hi) {
  // Undoes the anchoring of addRangeRow: right-hand side 2 with range -12 gives [-10, 2], and with
  // range 8 it gives [2, 10].
  if (range >= 0.0) {
    lo = rhs;
    hi = rhs + range;
  } else {
    lo = rhs + range;
    hi = rhs;
  }
}

}  // namespace

// Changes the lower end in memory and writes all rows at the end, so a refused bound returns false
// before any row has changed. The present sense decides how the upper end is kept: an 'L' row with
// right-hand side 8 and new lower bound 3 becomes 'R' with right-hand side 3 and range 5.
bool KivSorvoI::setRowLowerBounds(const KivSorvoBuffer<int>& rows, const KivSorvoBuffer<KivNum>& lbs) {
  invalidateResults();
  setProblemType();
  RowStates states;
  readRowStates(this, rows, states);
  for (KivInt i = 0; i < rows.getCount(); ++i) {
    double d = lbs[i];
    // NaN counts as no lower bound here.
    if (std::isnan(d) || d < -sorvoModifyBig) d = -sorvoModifyBig;
    checkRowBounds(d, sorvoModifyBig);
    char& s = states.senses[i];
    double& r = states.rhs[i];
    double& v = states.ranges[i];
    if (s == 'L' || s == 'E') {
      // A right-hand side this large means there is no upper bound to keep, so the new lower bound
      // alone makes a 'G' row.
      if (r >= sorvoModifyBig) {
        s = 'G';
        r = d;
        v = 0.0;
      } else if (d - r > Tolerance) {
        return false;
      } else if (d <= -sorvoModifyBig) {
        // An equality loses its lower bound; a one-sided row keeps its state.
        if (s == 'E') s = 'L';
      } else {
        s = 'R';
        // Taken before r is overwritten, since the old right-hand side is the upper end.
        v = r - d;
        r = d;
      }
    } else if (s == 'G') {
      r = d;
    } else if (s == 'R') {
      double lo;
      double hi;
      rangedBounds(r, v, lo, hi);
      // A lower bound that meets the upper end leaves a single value, so the row becomes an
      // equality.
      if (std::fabs(d - hi) <= Tolerance) {
        s = 'E';
        r = d;
        v = 0.0;
      } else if (d - hi > Tolerance) {
        return false;
      } else {
        // From here on the row is anchored at its lower end, whatever sign the range had before.
        r = d;
        v = hi - d;
      }
    }
  }
  writeRowStates(this, rows, states);
  return true;
}

// Mirror of setRowLowerBounds, with the same late write. The right-hand side of a 'G' or 'E' row
// is already its lower end and stays: a 'G' row at 3 with new upper bound 8 becomes 'R' with
// right-hand side 3 and range 5.
bool KivSorvoI::setRowUpperBounds(const KivSorvoBuffer<int>& rows, const KivSorvoBuffer<KivNum>& ubs) {
  invalidateResults();
  setProblemType();
  RowStates states;
  readRowStates(this, rows, states);
  for (KivInt i = 0; i < rows.getCount(); ++i) {
    double d = ubs[i];
    // NaN counts as no upper bound here.
    if (std::isnan(d) || d > sorvoModifyBig) d = sorvoModifyBig;
    checkRowBounds(-sorvoModifyBig, d);
    char& s = states.senses[i];
    double& r = states.rhs[i];
    double& v = states.ranges[i];
    if (s == 'L') {
      r = d;
    } else if (s == 'E' || s == 'G') {
      if (r <= -sorvoModifyBig) {
        s = 'L';
        r = d;
        v = 0.0;
      } else if (d >= sorvoModifyBig) {
        // An equality loses its upper bound; a one-sided row keeps its state.
        if (s == 'E') s = 'G';
      } else {
        if (d - r < -Tolerance) return false;
        s = 'R';
        v = d - r;
      }
    } else if (s == 'R') {
      double lo;
      double hi;
      rangedBounds(r, v, lo, hi);
      if (d == lo) {
        s = 'E';
        r = lo;
        v = 0.0;
      } else {
        if (d - lo < -Tolerance) return false;
        // A range may have been anchored at its upper end; moving the right-hand side to the lower
        // end makes the new range value d - lo fit it.
        r = lo;
        v = d - lo;
      }
    }
  }
  writeRowStates(this, rows, states);
  return true;
}

void KivSorvoI::setCoef(KivNum value, int row, int column) {
  // Checked before anything else, so a rejected value leaves the results and the problem as they
  // were.
  finiteCoefficient(value);
  refreshStatus(true);
  invalidateResults();
  setProblemType();
  check(SVOLchgcoef(svoEnv_, svoLp_, row, column, value));
}

void KivSorvoI::setRowCoefs(int row, const KivSorvoBuffer<KivNum>& values, const KivSorvoBuffer<int>& columns) {
  checkCoefficients(values);
  refreshStatus(true);
  invalidateResults();
  setProblemType();
  KivInt n = columns.getCount();
  if (n == 0) return;
  KivSorvoBuffer<int> rowList;
  // The list call wants a row index for each entry, so the one row is repeated: row 4 with three
  // columns gives 4, 4, 4.
  rowList.appendCopies(n, row);
  check(SVOLchgcoeflist(svoEnv_, svoLp_, n, rowList.getData(), columns.getData(), values.getData()));
}

void KivSorvoI::setRowName(int row, const char* name) {
  // A pending row is still in the cache, so its name is changed there through the hook and not by
  // the library's rename call.
  if (KivSorvoCache::isRowPending(cache_, row)) {
    check(KivSorvoCache::hookOf(cache_)->setRowName(svoEnv_, svoLp_, cache_, row, name));
  } else {
    check(SVOLchgrowname(svoEnv_, svoLp_, 1, &row, &name));
  }
}

void KivSorvoI::setQCName(int position, const char* name) {
  check(SVOEchgqcname(svoEnv_, svoLp_, 1, &position, &name));
}

void KivSorvoI::setSOSName(int position, const char* name) {
  check(SVOEchgsosname(svoEnv_, svoLp_, 1, &position, &name));
}

// ---- columns ---------------------------------------------------------------------------------------

int* KivSorvoI::newColumn(KivExtractableI* variable, KivNum lb, KivNum ub, char type, const char* name) {
  // Tested before invalidateResults, so a refused column changes nothing.
  if (dataCheck_ != 0 && (std::isnan(lb) || std::isnan(ub)))
    throw KivSorvo::Exception(sorvoModifyNanMessage, SVOERR_NAN);
  if (lb < -sorvoModifyBig) lb = -sorvoModifyBig;
  if (ub > sorvoModifyBig) ub = sorvoModifyBig;
  invalidateResults();
  check(KivSorvoCache::addColumn(cache_, svoEnv_, svoLp_, 0.0, lb, ub, name));
  ++nCols_;
  // colTypes_ stays empty as long as all columns are 'C', which getColumnType reads back from the
  // empty buffer. The first column of another type makes the list necessary, and from then on each
  // new column has to be appended to it.
  if (type != 'C' || !colTypes_.isEmpty()) keepNewColumnType(type);
  typeSynced_ = false;
  return columns_->add(variable);
}

void KivSorvoI::keepNewColumnType(char type) {
  // Relies on newColumn having raised nCols_ already. At nCols_ 4 the three earlier columns are
  // filled up with 'C' and the new type becomes entry 3.
  spellColumnTypes(nCols_ - 1);
  colTypes_.append(type);
  if (type != 'C') ++nInt_;
}

void KivSorvoI::setColumnBounds(int column, KivNum lb, KivNum ub) {
  invalidateResults();
  setProblemType();
  check(KivSorvoCache::changeBounds(cache_, svoEnv_, svoLp_, column, clampBound(lb), clampBound(ub)));
}

// The bounds go out as given; setColumnBoundArrays is the variant that clamps them first. An entry
// of the list call sets one side only, so the lower bounds are sent marked 'L' and then the same
// columns again marked 'U'.
void KivSorvoI::setColumnBoundLists(const KivSorvoBuffer<int>& columns, const KivSorvoBuffer<KivNum>& lbs,
                                    const KivSorvoBuffer<KivNum>& ubs) {
  invalidateResults();
  setProblemType();
  int n = toInt(columns.getCount());
  if (n == 0) return;
  KivSorvoBuffer<char> types;
  types.appendCopies(n, 'L');
  check(KivSorvoCache::changeBoundList(cache_, svoEnv_, svoLp_, n, columns.getData(), types.getData(), lbs.getData()));
  for (int i = 0; i < n; ++i) types[i] = 'U';
  check(KivSorvoCache::changeBoundList(cache_, svoEnv_, svoLp_, n, columns.getData(), types.getData(), ubs.getData()));
}

void KivSorvoI::setColumnBoundArrays(const KivSorvoBuffer<int>& columns, const KivSorvoBuffer<KivNum>& lbs,
                                     const KivSorvoBuffer<KivNum>& ubs) {
  KivSorvoBuffer<KivNum> lower;
  KivSorvoBuffer<KivNum> upper;
  for (KivInt i = 0; i < columns.getCount(); ++i) {
    lower.append(clampBound(lbs[i]));
    upper.append(clampBound(ubs[i]));
  }
  setColumnBoundLists(columns, lower, upper);
}

void KivSorvoI::spellColumnTypes(KivInt count) {
  // Only lengthens: types already present are kept, and a smaller count does nothing.
  if (colTypes_.getCount() < count) colTypes_.appendCopies(count - colTypes_.getCount(), 'C');
}

void KivSorvoI::checkColumnPosition(KivInt column) const {
  // nCols_ includes columns still pending in the cache, because newColumn counts them at once.
  if (column >= 0 && column < nCols_) return;
  char text[SVO_MESSAGEBUFSIZE] = {};
  SVOLgeterrorstring(svoEnv_, SVOERR_COL_INDEX_RANGE, text);
  throw KivSorvo::Exception(text, SVOERR_COL_INDEX_RANGE);
}

char KivSorvoI::getColumnType(KivInt column) const {
  checkColumnPosition(column);
  return colTypes_.isEmpty() ? 'C' : colTypes_[column];
}

char KivSorvoI::getColumnConversion(KivInt column) const {
  checkColumnPosition(column);
  // convTypes_ reaches only as far as setColumnConversions has needed so far; a column beyond its
  // end has conversion 0.
  return column < convTypes_.getCount() ? convTypes_[column] : 0;
}

// Every position is checked before anything changes.
void KivSorvoI::setColumnTypes(const KivSorvoBuffer<int>& columns, const KivSorvoBuffer<int>& types) {
  for (KivInt i = 0; i < columns.getCount(); ++i) checkColumnPosition(columns[i]);
  spellColumnTypes(nCols_);
  invalidateResults();
  for (KivInt i = 0; i < columns.getCount(); ++i) {
    int c = columns[i];
    // nInt_ counts the columns whose type is not 'C'. The old type is taken out before the new one
    // is counted, so a change from 'I' to 'B' leaves the count alone and a column listed twice is
    // not counted twice.
    if (colTypes_[c] != 'C') --nInt_;
    colTypes_[c] = static_cast<char>(types[i] & 0xff);
    if (colTypes_[c] != 'C') ++nInt_;
  }
  markColumnTypesStale();
}

void KivSorvoI::setColumnType(int column, char type) {
  checkColumnPosition(column);
  spellColumnTypes(nCols_);
  invalidateResults();
  if (colTypes_[column] != 'C') --nInt_;
  colTypes_[column] = type;
  if (type != 'C') ++nInt_;
  markColumnTypesStale();
}

// The positions are all checked in the first loop, before the buffer grows or any entry is set.
void KivSorvoI::setColumnConversions(const KivSorvoBuffer<int>& columns, const KivSorvoBuffer<int>& types) {
  KivInt reach = 0;
  for (KivInt i = 0; i < columns.getCount(); ++i) {
    checkColumnPosition(columns[i]);
    // One past the highest column listed: columns 2 and 5 give 6.
    if (columns[i] >= reach) reach = columns[i] + 1;
  }
  convTypes_.lengthenZeroed(reach);
  for (KivInt i = 0; i < columns.getCount(); ++i) convTypes_[columns[i]] = static_cast<char>(types[i] & 0xff);
  convTypesStale_ = true;
}

void KivSorvoI::setColumnName(int column, const char* name) {
  if (KivSorvoCache::isColumnPending(cache_, column)) {
    check(KivSorvoCache::hookOf(cache_)->setColumnName(svoEnv_, svoLp_, cache_, column, name));
  } else {
    check(SVOLchgcolname(svoEnv_, svoLp_, 1, &column, &name));
  }
}

void KivSorvoI::renameExtracted(const KivExtractableI* extractable) {
  const char* name = extractable->getName();
  // holds compares the extractable at the slot's position, so a slot value that is out of range or
  // now belongs to another extractable renames nothing.
  if (const int* column = columnSlotOf(extractable); column != nullptr && columns_->holds(*column, extractable))
    setColumnName(*column, name);
  if (const int* row = rowSlotOf(extractable); row != nullptr && rows_->holds(*row, extractable))
    setRowName(*row, name);
}

void KivSorvoI::protectVariables(const KivExtractableArray& vars) {
  KivSorvoBuffer<int> columns;
  for (KivInt i = 0; i < vars.getSize(); ++i) {
    // Variables without a column slot are skipped, so the list can be shorter than vars.
    if (int* column = columnSlotOf(vars.getPointer(i))) columns.append(*column);
  }
  check(SVOLcopyprotected(svoEnv_, svoLp_, toInt(columns.getCount()), columns.getData()));
}

// ---- objective -----------------------------------------------------------------------------------

void KivSorvoI::setObjSense(int sense) {
  invalidateResults();
  setProblemType();
  check(SVOLchgobjsen(svoEnv_, svoLp_, sense));
}

void KivSorvoI::setObjOffset(KivNum offset) {
  finiteCoefficient(offset);
  invalidateResults();
  setProblemType();
  check(SVOLchgobjoffset(svoEnv_, svoLp_, offset));
}

void KivSorvoI::setObjName(const char* name) { check(SVOLcopyobjname(svoEnv_, svoLp_, name)); }

void KivSorvoI::setObjCoef(KivNum value, int column) {
  finiteCoefficient(value);
  invalidateResults();
  setProblemType();
  if (KivSorvoCache::isColumnPending(cache_, column)) {
    // colobj starts at the first pending column: with knowncols 10, column 12 is entry 2.
    cache_->colobj[column - cache_->knowncols] = value;
  } else {
    check(SVOchgobj(svoEnv_, svoLp_, 1, &column, &value));
  }
}

// Takes the slot of the column and reads it at the time of the call, so it follows columns that
// moved after removals. The NaN exception depends on dataCheck_, while finiteCoefficient runs in
// either case.
void KivSorvoI::setObjCoefChecked(KivNum value, int* column) {
  if (dataCheck_ != 0 && std::isnan(value)) throw KivSorvo::Exception(sorvoModifyNanMessage, SVOERR_NAN);
  finiteCoefficient(value);
  invalidateResults();
  int c = *column;
  if (KivSorvoCache::isColumnPending(cache_, c)) {
    cache_->colobj[c - cache_->knowncols] = value;
  } else {
    check(SVOchgobj(svoEnv_, svoLp_, 1, &c, &value));
  }
}

namespace {

// Objective coefficients of n listed columns: a column still pending in the cache takes its value
// there; the others are gathered and changed in the library in one call.
template <class Column>
void setListedObjCoefs(KivSorvoI* solver, KivInt n, Column columnAt, const double* values) {
  // All values are checked before the first is stored, so a bad one further down the list leaves
  // the objective unchanged.
  for (KivInt i = 0; i < n; ++i) KivSorvoI::finiteCoefficient(values[i]);
  SVOcache* cache = solver->getCache();
  KivSorvoBuffer<int> gathered;
  KivSorvoBuffer<double> gatheredValues;
  for (KivInt i = 0; i < n; ++i) {
    int c = columnAt(i);
    if (KivSorvoCache::isColumnPending(cache, c)) {
      cache->colobj[c - cache->knowncols] = values[i];
    } else {
      gathered.append(c);
      gatheredValues.append(values[i]);
    }
  }
  // Nothing is sent when all listed columns were pending, or when the list is empty.
  if (gathered.getCount() > 0)
    solver->check(KivSorvoCache::changeObjList(cache, solver->getSorvoEnv(), solver->getSorvoProblem(),
                                               toInt(gathered.getCount()), gathered.getData(),
                                               gatheredValues.getData()));
}

}  // namespace

void KivSorvoI::setObjCoefs(const KivSorvoBuffer<KivNum>& values, const KivSorvoBuffer<int>& columns) {
  invalidateResults();
  setProblemType();
  setListedObjCoefs(
      this, columns.getCount(), [&](KivInt i) { return columns[i]; }, values.getData());
}

namespace {

// When every column is still pending (an objective extracted first makes them), the objective's
// coefficients are written into the pending objective: every one 0, then the listed ones. No list
// of all columns is made then. Whether it was so.
template <class Column>
bool storePendingObjective(KivSorvoI* solver, KivInt n, Column columnAt, const double* values, KivNum offset) {
  KivSorvoI::finiteCoefficient(offset);
  SVOcache* cache = solver->getCache();
  const int columns = toInt(solver->getNcols());
  // With no known columns and all of them in the cache, colobj covers the whole objective and its
  // index is the column number, with no offset to subtract.
  const bool pending = columns != 0 && cache->knowncols == 0 && cache->colcnt == columns;
  // One pass checks the values and whether every column listed is pending, without a branch per
  // term; a value found wrong is raised by the check of each in turn. It also tells whether term i
  // lists column i throughout (a sum over every variable, met in the order their columns were made).
  bool finite = true;
  bool inside = true;
  bool inOrder = true;
  for (KivInt i = 0; i < n; ++i) {
    const int column = columnAt(i);
    finite &= std::isfinite(values[i]);
    // One unsigned comparison covers both ends, because a negative column wraps to a large value:
    // -1 becomes 4294967295.
    inside &= static_cast<unsigned>(column) < static_cast<unsigned>(columns);
    inOrder &= column == i;
  }
  if (!finite)
    for (KivInt i = 0; i < n; ++i) KivSorvoI::finiteCoefficient(values[i]);
  // Nothing has been written up to here, so on false the caller can still have writeObjective do
  // the whole work.
  if (!pending || !inside) return false;
  // Every column listed once, at its own position: the listed values are the whole objective, and
  // no coefficient is cleared first only to be written over.
  if (inOrder && n == columns) {
    std::copy(values, values + n, cache->colobj);
    return true;
  }
  // Clears what columns not listed held before, so that they drop out of the new objective.
  std::fill(cache->colobj, cache->colobj + columns, 0.0);
  for (KivInt i = 0; i < n; ++i) cache->colobj[columnAt(i)] = values[i];
  return true;
}

// Sense, offset, every coefficient 0, then the listed coefficients (a column listed twice keeps
// the later value), unless `stored` says storePendingObjective wrote the coefficients. With every
// listed column in the problem, the whole row is written by one list change.
template <class Column>
void writeObjective(KivSorvoI* solver, int sense, KivInt n, Column columnAt, const double* values, KivNum offset,
                    bool stored = false) {
  // Values stored in the pending objective were checked there.
  if (!stored) {
    KivSorvoI::finiteCoefficient(offset);
    for (KivInt i = 0; i < n; ++i) KivSorvoI::finiteCoefficient(values[i]);
  }
  SVOENV env = solver->getSorvoEnv();
  SVOPROB lp = solver->getSorvoProblem();
  SVOcache* cache = solver->getCache();
  solver->check(SVOLchgobjsen(env, lp, sense));
  solver->check(SVOLchgobjoffset(env, lp, offset));
  // Sense and offset go to the library in either case; only the coefficients are already in place.
  if (stored) return;
  int columns = toInt(solver->getNcols());
  if (columns == 0) {
    // Without counted columns there is no row to clear, so just the listed coefficients are sent.
    setListedObjCoefs(solver, n, columnAt, values);
    return;
  }
  bool inside = true;
  for (KivInt i = 0; i < n && inside; ++i) inside = columnAt(i) >= 0 && columnAt(i) < columns;
  KivSorvoBuffer<int> all(columns);
  for (int j = 0; j < columns; ++j) all.append(j);
  KivSorvoBuffer<double> row;
  // Starts as zeros, so a column that is not listed loses its old coefficient in the same call.
  row.lengthenZeroed(columns);
  if (inside)
    for (KivInt i = 0; i < n; ++i) row[columnAt(i)] = values[i];
  solver->check(KivSorvoCache::changeObjList(cache, env, lp, columns, all.getData(), row.getData()));
  // The call above has then written only zeros. The listed coefficients follow on their own, and a
  // column outside the range is left to the cache or the library to deal with.
  if (!inside) setListedObjCoefs(solver, n, columnAt, values);
}

// Flags the distinct positions listed that lie in 0 .. count-1 (flags has one entry per position)
// and gathers their slots from the index set; the number of positions flagged.
KivInt flagListedPositions(const KivSorvoBuffer<int>& listed, int count, KivSorvoIndexSet* set,
                           KivSorvoBuffer<int>& flags, KivSorvoBuffer<int*>& slots) {
  flags.appendCopies(count, 0);
  KivInt flagged = 0;
  for (KivInt i = 0; i < listed.getCount(); ++i) {
    int position = listed[i];
    // Duplicates are left out because the callers lower their counts by the result: with 10
    // positions, the list 3, 3, 7 flags two, not three.
    if (position < 0 || position >= count || flags[position] != 0) continue;
    flags[position] = 1;
    slots.append(set->getSlotAt(position));
    ++flagged;
  }
  return flagged;
}

}  // namespace

void KivSorvoI::replaceObjective(int sense, const KivSorvoBuffer<KivNum>& values, const KivSorvoBuffer<int*>& columns,
                                 KivNum offset) {
  // The columns come as slots and are read at each use, so the positions are the current ones.
  auto columnAt = [&](KivInt i) { return *columns[i]; };
  // Before any library call adds the pending columns to the problem.
  const bool stored = storePendingObjective(this, columns.getCount(), columnAt, values.getData(), offset);
  refreshStatus(true);
  invalidateResults();
  setProblemType();
  writeObjective(this, sense, columns.getCount(), columnAt, values.getData(), offset, stored);
}

void KivSorvoI::replaceObjective(int sense, const KivNumArray& values, const KivSorvoBuffer<int>& columns,
                                 KivNum offset) {
  invalidateResults();
  setProblemType();
  KivSorvoBuffer<double> copy;
  // writeObjective reads its values through a plain pointer, so they are copied into one buffer.
  // values must have an entry for each listed column.
  for (KivInt i = 0; i < columns.getCount(); ++i) copy.append(values[i]);
  writeObjective(
      this, sense, columns.getCount(), [&](KivInt i) { return columns[i]; }, copy.getData(), offset);
}

void KivSorvoI::setQuadObjCoef(KivNum value, int i, int j) {
  finiteCoefficient(value);
  invalidateResults();
  setProblemType();
  // A diagonal value is doubled: 3 at i == j is passed as 6, while an off-diagonal 3 stays 3.
  check(SVOchgqpcoef(svoEnv_, svoLp_, i, j, i == j ? 2.0 * value : value));
  // A nonzero value makes the objective quadratic. Zero may have removed the last quadratic term,
  // so the library is asked how many are left.
  quadObjective_ = value != 0.0 ? 1 : (SVOLgetnumquad(svoEnv_, svoLp_) > 0 ? 1 : 0);
}

// ---- removals ------------------------------------------------------------------------------------

void KivSorvoI::deleteColumn(int column) {
  refreshStatus(true);
  setProblemType();
  invalidateResults();
  // The per-column buffers may be shorter than the problem or empty, so each is cut only when it
  // reaches this column. nInt_ has to be lowered while the old type can still be read.
  if (column < colTypes_.getCount()) {
    if (colTypes_[column] != 'C') --nInt_;
    colTypes_.removeAt(column);
  }
  if (column < convTypes_.getCount()) convTypes_.removeAt(column);
  markColumnTypesStale();
  convTypesStale_ = true;
  if (column < priorities_.getCount()) priorities_.removeAt(column);
  if (column < directions_.getCount()) directions_.removeAt(column);
  check(KivSorvoCache::hookOf(cache_)->deleteColumnRange(svoEnv_, svoLp_, column, column));
  --nCols_;
  // The filters need the slot while it still holds the column's position; removeAt then turns it
  // into a link of the free list.
  if (int* slot = columns_->getSlotAt(column)) removeColumnFromFilters(slot);
  columns_->removeAt(column);
  if (nQCs_ > 0) linearizeQuadraticConstraints();
}

void KivSorvoI::dropColumnState(const KivSorvoBuffer<int>& flags, KivInt listed) {
  KivInt integerListed = 0;
  // Counted before the buffers are compacted, as afterwards the types of the removed columns are
  // gone.
  for (KivInt j = 0; j < flags.getCount() && j < colTypes_.getCount(); ++j)
    if (flags[j] != 0 && colTypes_[j] != 'C') ++integerListed;
  nInt_ -= static_cast<int>(integerListed);
  // Closes the gaps in place: flags 0, 1, 0 turn a, b, c into a, c. next never passes j, so no
  // entry is overwritten before it has been read, and a buffer shorter than flags works too.
  auto compact = [&flags](auto& buffer) {
    KivInt next = 0;
    for (KivInt j = 0; j < buffer.getCount(); ++j) {
      if (j < flags.getCount() && flags[j] != 0) continue;
      buffer[next++] = buffer[j];
    }
    buffer.truncate(next);
  };
  (void)listed;
  compact(colTypes_);
  compact(convTypes_);
  compact(priorities_);
  compact(directions_);
  markColumnTypesStale();
  convTypesStale_ = true;
}

// The order matters: slots and flags are gathered from the old positions, then the filters, the
// types and the library use them, and the index set is renumbered afterwards.
void KivSorvoI::deleteColumns(const KivSorvoBuffer<int>& columns) {
  if (columns.getCount() == 0) return;
  refreshStatus(true);
  setProblemType();
  invalidateResults();
  KivSorvoBuffer<int> flags;
  KivSorvoBuffer<int*> slots;
  KivInt listed = flagListedPositions(columns, nCols_, columns_, flags, slots);
  removeColumnsFromFilters(columns, flags);
  dropColumnState(flags, listed);
  check(KivSorvoCache::hookOf(cache_)->deleteColumnSet(svoEnv_, svoLp_, flags.getData()));
  // listed is the number of distinct valid positions, so the count falls by exactly the number of
  // columns flagged.
  nCols_ -= static_cast<int>(listed);
  columns_->removeMany(slots);
  if (nQCs_ > 0) linearizeQuadraticConstraints();
}

void KivSorvoI::deleteRow(int row) {
  invalidateResults();
  rows_->removeAt(row);
  // A position at or past nRows_ has no row to delete in the problem, so only the index set is
  // changed.
  if (row >= nRows_) return;
  refreshStatus(true);
  setProblemType();
  check(KivSorvoCache::hookOf(cache_)->deleteRowRange(svoEnv_, svoLp_, row, row));
  --nRows_;
}

void KivSorvoI::deleteRows(const KivSorvoBuffer<int>& rows) {
  if (rows.getCount() == 0) return;
  invalidateResults();
  refreshStatus(true);
  setProblemType();
  KivSorvoBuffer<int> flags;
  KivSorvoBuffer<int*> slots;
  KivInt listed = flagListedPositions(rows, nRows_, rows_, flags, slots);
  // No listed position was valid, so there is nothing to delete and the index set stays as it is.
  if (listed == 0) return;
  check(KivSorvoCache::hookOf(cache_)->deleteRowSet(svoEnv_, svoLp_, flags.getData()));
  nRows_ -= static_cast<int>(listed);
  rows_->removeMany(slots);
}

void KivSorvoI::deleteQC(int position) {
  invalidateResults();
  refreshStatus(true);
  check(SVOLdelqconstrs(svoEnv_, svoLp_, position, position));
  // The extractable is read before removeAt, which moves the following one into this position.
  // deleteSOS and deleteGeneralConstraint keep the same order.
  forgetKind(qcs_->getExtractable(position));
  qcs_->removeAt(position);
  --nQCs_;
}

// Used after a removal that leaves the problem without anything mixed-integer. Types 1 and 3
// become 0, 7 and 8 become 5, and 11 becomes 10; any other type is written back unchanged.
void KivSorvoI::continuousFallback() {
  int type = getProblemType();
  if (type == 1 || type == 3)
    type = 0;
  else if (type == 7 || type == 8)
    type = 5;
  else if (type == 11)
    type = 10;
  check(SVOLchgprobtype(svoEnv_, svoLp_, type));
}

void KivSorvoI::deleteSOS(int position) {
  invalidateResults();
  setProblemType();
  refreshStatus(true);
  check(SVOLdelsos(svoEnv_, svoLp_, position, position));
  --nSOS_;
  if (!isMixedInteger()) continuousFallback();
  forgetKind(sos_->getExtractable(position));
  sos_->removeAt(position);
}

void KivSorvoI::deleteGeneralConstraint(int position, int kind) {
  KivSorvoIndexSet* set = getGeneralSet(kind);
  if (set == nullptr) return;
  refreshStatus(true);
  check(SVOEdelgconstrs(svoEnv_, svoLp_, kind, position, position));
  forgetKind(set->getExtractable(position));
  set->removeAt(position);
  // The type is reconsidered only when the last constraint of this kind has gone.
  if (set->getCount() == 0 && !isMixedInteger()) continuousFallback();
}

// A position does not tell which set it belongs to, so each set is asked whether it holds the old
// owner there. Only the stored extractable is exchanged: the slot and its position stay, and
// pointers to the slot remain usable for the new owner.
void KivSorvoI::replaceOwner(int* position, KivExtractableI* oldOwner, KivExtractableI* newOwner) {
  if (position == nullptr || *position < 0) return;
  int p = *position;
  for (KivSorvoIndexSet* set : {rows_, qcs_, sos_, columns_}) {
    if (set->holds(p, oldOwner)) {
      set->setExtractable(p, newOwner);
      return;
    }
  }
  for (KivSorvoIndexSet* set : general_)
    if (set != nullptr && set->holds(p, oldOwner)) set->setExtractable(p, newOwner);
}
