// A starting basis and a starting point handed to the library.
#include "kiv/array_handles.h"
#include "kiv/sorvo.h"
#include "sorvo/sorvo.h"

namespace {

// Writes the given entries at the positions of the objects that have one.
template <class T, class Array, class Lookup>
void overwrite(KivSorvoBuffer<T>& into, const Array& given, const KivExtractableArray& objects, Lookup position) {
  // An empty handle on either side leaves the buffer as it was, which is how an array the caller
  // omits falls back to the values put there before. `given` needs an entry for each index of
  // `objects`, because the loop runs over the size of `objects` alone.
  if (given.isEmpty() || objects.isEmpty()) return;
  for (KivInt i = 0; i < objects.getSize(); ++i) {
    KivExtractableI* object = objects.getPointer(i);
    int* slot = object != nullptr ? position(object) : nullptr;
    // A null object or one without a slot is skipped but still uses up its index: with objects {x,
    // null, z} and values {5, 6, 7}, the 6 is dropped and the 7 goes to z.
    if (slot != nullptr) into[*slot] = static_cast<T>(given[i]);
  }
}

template <class T>
void fill(KivSorvoBuffer<T>& into, KivInt n, T value) {
  for (KivInt k = 0; k < n; ++k) into[k] = value;
}

}  // namespace

// Builds a full basis in the two buffers and then puts the caller's statuses over it, so objects
// that are not listed keep the status read or filled in first.
void KivSorvoI::setBasis(const KivIntArray& columnStatuses, const KivExtractableArray& vars,
                         const KivIntArray& rowStatuses, const KivExtractableArray& ranges) {
  refreshStatus(true);
  setProblemType();
  columnBasis_.data.lengthen(nCols_ + 1);
  rowBasis_.data.lengthen(nRows_ + 1);
  // A non-zero answer selects the read of the current basis. On zero, each row gets 1 and each
  // column 0, so that the copy below still has a status for every position.
  if (SVOEcangetbase(svoEnv_, svoLp_) != 0) {
    check(SVOLgetbase(svoEnv_, svoLp_, columnBasis_.data.getData(), rowBasis_.data.getData()));
  } else {
    fill(rowBasis_.data, nRows_, 1);
    fill(columnBasis_.data, nCols_, 0);
  }
  overwrite(rowBasis_.data, rowStatuses, ranges, [this](KivExtractableI* r) { return rowSlotOf(r); });
  overwrite(columnBasis_.data, columnStatuses, vars, [this](KivExtractableI* v) { return columnSlotOf(v); });
  check(SVOLcopybase(svoEnv_, svoLp_, columnBasis_.data.getData(), rowBasis_.data.getData()));
}

// Which of `vars` and `ranges` hold objects picks one of three cases. The four pointers start null
// and are set only for arrays the caller gave, so a vector that is not given reaches the library
// as null even though its buffer may have been filled.
void KivSorvoI::setStart(const KivNumArray& values, const KivNumArray& reducedCosts, const KivExtractableArray& vars,
                         const KivNumArray& slacks, const KivNumArray& duals, const KivExtractableArray& ranges) {
  refreshStatus(false);
  values_.data.lengthen(nCols_ + 1);
  reducedCosts_.data.lengthen(nCols_ + 1);
  duals_.data.lengthen(nRows_ + 1);
  slacks_.data.lengthen(nRows_ + 1);
  // The library's current vectors; without a solution (status 1217) the defaults instead.
  auto current = [this](auto read, KivSorvoBuffer<double>& into, KivInt n, double fallback) {
    // The bounds of the read are inclusive, 0 to n - 1; with n = 0 that would ask for 0 to -1, so
    // the read is skipped and counts as success.
    int code = n > 0 ? read(svoEnv_, svoLp_, into.getData(), 0, static_cast<int>(n) - 1) : 0;
    if (code == SVOERR_NO_SOLUTION) {
      fill(into, n, fallback);
      return;
    }
    check(code);
  };
  auto column = [this](KivExtractableI* v) { return columnSlotOf(v); };
  auto row = [this](KivExtractableI* r) { return rowSlotOf(r); };
  bool hasVars = !vars.isEmpty() && vars.getSize() > 0;
  bool hasRanges = !ranges.isEmpty() && ranges.getSize() > 0;
  const double* x = nullptr;
  const double* slack = nullptr;
  const double* dj = nullptr;
  const double* pi = nullptr;
  if (hasVars && hasRanges) {
    // A missing solution gives every value 1 and every reduced cost, dual and slack 0; the four
    // are read first so that one missing vector gives all the defaults.
    int codes[4] = {
        nCols_ > 0 ? SVOLgetx(svoEnv_, svoLp_, values_.data.getData(), 0, nCols_ - 1) : 0,
        nCols_ > 0 ? SVOLgetdj(svoEnv_, svoLp_, reducedCosts_.data.getData(), 0, nCols_ - 1) : 0,
        nRows_ > 0 ? SVOLgetpi(svoEnv_, svoLp_, duals_.data.getData(), 0, nRows_ - 1) : 0,
        nRows_ > 0 ? SVOLgetslack(svoEnv_, svoLp_, slacks_.data.getData(), 0, nRows_ - 1) : 0,
    };
    bool missing = false;
    for (int code : codes) {
      if (code == SVOERR_NO_SOLUTION)
        missing = true;
      else
        check(code);
    }
    if (missing) {
      fill(values_.data, nCols_, 1.0);
      fill(reducedCosts_.data, nCols_, 0.0);
      fill(duals_.data, nRows_, 0.0);
      fill(slacks_.data, nRows_, 0.0);
    }
    // The caller's entries go in after the defaults; the other way round, the fill would erase
    // them.
    overwrite(values_.data, values, vars, column);
    overwrite(slacks_.data, slacks, ranges, row);
    overwrite(reducedCosts_.data, reducedCosts, vars, column);
    overwrite(duals_.data, duals, ranges, row);
    if (!values.isEmpty()) x = values_.data.getData();
    if (!slacks.isEmpty()) slack = slacks_.data.getData();
    if (!reducedCosts.isEmpty()) dj = reducedCosts_.data.getData();
    if (!duals.isEmpty()) pi = duals_.data.getData();
  } else if (hasRanges) {
    current(SVOLgetpi, duals_.data, nRows_, 0.0);
    current(SVOLgetdj, reducedCosts_.data, nCols_, 0.0);
    overwrite(duals_.data, duals, ranges, row);
    if (!reducedCosts.isEmpty()) dj = reducedCosts_.data.getData();
    if (!duals.isEmpty()) pi = duals_.data.getData();
  } else {
    // Also runs when neither array holds an object; dj and pi stay null.
    current(SVOLgetx, values_.data, nCols_, 0.0);
    current(SVOLgetslack, slacks_.data, nRows_, 0.0);
    overwrite(values_.data, values, vars, column);
    if (!values.isEmpty()) x = values_.data.getData();
    if (!slacks.isEmpty()) slack = slacks_.data.getData();
  }
  check(SVOLcopystart(svoEnv_, svoLp_, nullptr, nullptr, x, slack, dj, pi));
}
