/*
 * Collects new columns, rows and coefficients in a cache record and settles, for later list
 * changes and reads, whether the record or the library holds an entry. A position below the known
 * count is in the library; one at or above it is pending, at the position minus the known count.
 * For a problem's own cache a shared hook hands additions, deletions and renames straight to the
 * library; a record created here has its own hook, which fills the pending lists and sends them in
 * flush. List operations flush once they meet an entry the library holds.
 */
#include "kiv/sorvo_cache.h"

#include <cstdlib>
#include <new>

#include "kiv/exception.h"
#include "sorvo/sorvo.h"

KivSorvoCache::Hook::~Hook() = default;

KivSorvoCache::InternalHook& KivSorvoCache::GetInternalHook() {
  // One instance serves all borrowed caches. Its address is also the mark by which destroy tells a
  // borrowed record from an owned one.
  static InternalHook hook;
  return hook;
}

// ---- internal hook: straight to the library ----------------------------------------------------

int KivSorvoCache::InternalHook::getPendingColumnCount(SVOENV, SVOPROB) { return 0; }
int KivSorvoCache::InternalHook::getPendingRowCount(SVOENV, SVOPROB) { return 0; }

int KivSorvoCache::InternalHook::addRow(SVOENV env, SVOPROB lp, char sense, double rhs, double range,
                                        const char* name) {
  // The by-value parameters serve as arrays of length one. Without a name the name list itself is
  // null, not a list that holds a null.
  return SVOLEcacheNewRows(env, lp, 1, &rhs, &sense, &range, name ? &name : nullptr);
}

int KivSorvoCache::InternalHook::deleteRowSet(SVOENV env, SVOPROB lp, int* flags) {
  return SVOLdelsetrows(env, lp, flags);
}

int KivSorvoCache::InternalHook::deleteRowRange(SVOENV env, SVOPROB lp, int first, int last) {
  return SVOLdelrows(env, lp, first, last);
}

int KivSorvoCache::InternalHook::setRowName(SVOENV env, SVOPROB lp, SVOcache*, int index, const char* name) {
  return SVOLchgname(env, lp, 'r', index, name);
}

int KivSorvoCache::InternalHook::addColumn(SVOENV env, SVOPROB lp, double objective, double lb, double ub,
                                           const char* name) {
  return SVOLEcacheNewCols(env, lp, 1, &objective, &lb, &ub, nullptr, name ? &name : nullptr);
}

int KivSorvoCache::InternalHook::deleteColumnSet(SVOENV env, SVOPROB lp, int* flags) {
  return SVOLdelsetcols(env, lp, flags);
}

int KivSorvoCache::InternalHook::deleteColumnRange(SVOENV env, SVOPROB lp, int first, int last) {
  return SVOLdelcols(env, lp, first, last);
}

int KivSorvoCache::InternalHook::addCoefficient(SVOENV env, SVOPROB lp, int row, int column, double value) {
  return SVOLEcacheNewNZsByNZ(env, lp, 1, &row, &column, &value);
}

int KivSorvoCache::InternalHook::setColumnName(SVOENV env, SVOPROB lp, SVOcache*, int index, const char* name) {
  return SVOLchgname(env, lp, 'c', index, name);
}

int KivSorvoCache::InternalHook::flush(SVOENV, SVOPROB) { return 0; }

// ---- external hook: pending lists of a record of our own ----------------------------------------

int KivSorvoCache::ExternalHook::getPendingColumnCount(SVOENV, SVOPROB) { return cache_->colcnt; }
int KivSorvoCache::ExternalHook::getPendingRowCount(SVOENV, SVOPROB) { return cache_->rowcnt; }

// Appends one entry at the same index of the parallel pending arrays. A failed growth returns
// before anything is appended, whereas a failed naming step returns its status with the column
// already counted in colcnt.
int KivSorvoCache::ExternalHook::addColumn(SVOENV env, SVOPROB lp, double objective, double lb, double ub,
                                           const char* name) {
  SVOcache* c = cache_;
  if (c->colcnt >= c->colspace) {
    int status = SVOEcacheGrowCols(env, c, 1, objective);
    if (status != 0) return status;
  }
  // The name buffer is set aside while the entry is appended.
  SVOnamebuf* names = c->colnames;
  c->colnames = nullptr;
  int at = c->colcnt;
  c->colobj[at] = objective;
  c->collb[at] = lb;
  c->colub[at] = ub;
  if (c->colctype) c->colctype[at] = 'C';
  c->colcnt = at + 1;
  c->colnames = names;
  int status = 0;
  if (name != nullptr) {
    if (c->colnames != nullptr) {
      status = SVOEcacheAppendColName(env, c, name);
    } else {
      // The column just appended has the last position: with knowncols 10 and colcnt now 3, that
      // is 12.
      status = setColumnName(env, lp, c, c->knowncols + c->colcnt - 1, name);
    }
  } else if (c->colnames != nullptr) {
    // Keeps the names aligned with the pending columns.
    status = SVOEcacheAppendColName(env, c, nullptr);
  }
  // Without this, flush would take the record for unchanged and return before sending the new
  // column.
  c->clean = 0;
  return status;
}

// Works as addColumn does, on the row arrays and the row names.
int KivSorvoCache::ExternalHook::addRow(SVOENV env, SVOPROB lp, char sense, double rhs, double range,
                                        const char* name) {
  SVOcache* c = cache_;
  if (c->rowcnt >= c->rowspace) {
    int status = SVOEcacheGrowRows(env, c, 1, rhs);
    if (status != 0) return status;
  }
  SVOnamebuf* names = c->rownames;
  c->rownames = nullptr;
  int at = c->rowcnt;
  c->rowrhs[at] = rhs;
  c->rowsense[at] = sense;
  c->rowrng[at] = range;
  c->rowcnt = at + 1;
  c->rownames = names;
  int status = 0;
  if (name != nullptr) {
    if (c->rownames != nullptr) {
      status = SVOEcacheAppendRowName(env, c, name);
    } else {
      status = setRowName(env, lp, c, c->knownrows + c->rowcnt - 1, name);
    }
  } else if (c->rownames != nullptr) {
    status = SVOEcacheAppendRowName(env, c, nullptr);
  }
  c->clean = 0;
  return status;
}

// Row and column are positions in the whole problem, known entries included, so a coefficient may
// refer to a row or column that is itself still pending.
int KivSorvoCache::ExternalHook::addCoefficient(SVOENV env, SVOPROB, int row, int column, double value) {
  SVOcache* c = cache_;
  if (c->nzcnt >= c->nzspace) {
    int status = SVOEcacheGrowNZs(env, c, 1, row);
    if (status != 0) return status;
  }
  appendCoefficient(c, row, column, value);
  return 0;
}

int KivSorvoCache::ExternalHook::setColumnName(SVOENV env, SVOPROB, SVOcache* cache, int index, const char* name) {
  return SVOEcacheChgColNames(env, nullptr, cache, cache->knowncols + cache->colcnt, 0, 1, &index, &name);
}

int KivSorvoCache::ExternalHook::setRowName(SVOENV env, SVOPROB, SVOcache* cache, int index, const char* name) {
  return SVOEcacheChgRowNames(env, nullptr, cache, cache->knownrows + cache->rowcnt, 0, 1, &index, &name);
}

// Columns and rows go over before the coefficients, because a pending coefficient may name a
// position that exists in the library only after those two calls.
int KivSorvoCache::ExternalHook::flush(SVOENV env, SVOPROB lp) {
  SVOcache* c = cache_;
  if (c->clean) return 0;
  int status = 0;
  if (c->colcnt > 0) {
    char** names = c->colnames ? SVOEcacheNames(c->colnames) : nullptr;
    status = SVOLnewcols(env, lp, c->colcnt, c->colobj, c->collb, c->colub, c->colctype, names);
    // Positions survive the move: with 10 known and 3 pending, the pending columns were 10 to 12,
    // and they are still 10 to 12 once knowncols is 13.
    c->knowncols += c->colcnt;
  }
  if (status == 0 && c->rowcnt > 0) {
    char** names = c->rownames ? SVOEcacheNames(c->rownames) : nullptr;
    status = SVOLnewrows(env, lp, c->rowcnt, c->rowrhs, c->rowsense, c->rowrng, names);
    c->knownrows += c->rowcnt;
    if (status != 0) {
      SVOEcacheReset(env, c);
      return status;
    }
  }
  if (status == 0 && c->nzcnt > 0) status = SVOLchgcoeflist(env, lp, c->nzcnt, c->nzrow, c->nzcol, c->nzval);
  // The reset runs after a failure too, so the lists are not kept for another try.
  SVOEcacheReset(env, c);
  return status;
}

int KivSorvoCache::ExternalHook::deleteRowSet(SVOENV env, SVOPROB lp, int* flags) {
  (void)flush(env, lp);
  // The flush has turned pending rows into known ones, so `flags` needs an entry for those rows as
  // well. The count is taken before the library call, which receives `flags` as a writable array.
  for (int i = cache_->knownrows - 1; i >= 0; --i)
    if (flags[i]) --cache_->knownrows;
  return SVOLdelsetrows(env, lp, flags);
}

int KivSorvoCache::ExternalHook::deleteRowRange(SVOENV env, SVOPROB lp, int first, int last) {
  cache_->knownrows -= last - first + 1;
  return SVOLdelrows(env, lp, first, last);
}

int KivSorvoCache::ExternalHook::deleteColumnSet(SVOENV env, SVOPROB lp, int* flags) {
  (void)flush(env, lp);
  for (int i = cache_->knowncols - 1; i >= 0; --i)
    if (flags[i]) --cache_->knowncols;
  return SVOLdelsetcols(env, lp, flags);
}

int KivSorvoCache::ExternalHook::deleteColumnRange(SVOENV env, SVOPROB lp, int first, int last) {
  cache_->knowncols -= last - first + 1;
  return SVOLdelcols(env, lp, first, last);
}

// ---- creation and fast paths -----------------------------------------------------------------------

int KivSorvoCache::create(SVOENV env, SVOcache*& cache, SVOPROB problem) {
  if (problem != nullptr) {
    // The record belongs to the problem and is only borrowed here, so it gets the shared hook and
    // nothing is allocated.
    cache = SVOEgetCache(problem);
    if (cache == nullptr) return SVOERR_NO_PROBLEM;
    cache->hook = &GetInternalHook();
    return 0;
  }
  int status = SVOEcacheCreate(env, &cache, 0, 0);
  if (status != 0) return status;
  // The non-throwing new turns a lack of memory into a status like the other failures, and the
  // record made just above is freed first so that it does not leak.
  auto* hook = new (std::nothrow) ExternalHook(cache);
  if (hook == nullptr) {
    SVOEcacheFree(env, &cache);
    return SVOERR_NO_MEMORY;
  }
  cache->hook = hook;
  return 0;
}

void KivSorvoCache::destroy(SVOENV env, SVOcache*& cache) {
  if (cache == nullptr) return;
  // A borrowed record is only detached, since the problem still owns it and the shared hook is a
  // static object that must not be deleted. An owned one loses its hook first and is then freed.
  if (cache->hook == &GetInternalHook()) {
    cache->hook = nullptr;
    cache = nullptr;
    return;
  }
  delete hookOf(cache);
  cache->hook = nullptr;
  SVOEcacheFree(env, &cache);
  cache = nullptr;
}

int KivSorvoCache::addRow(SVOcache* cache, SVOENV env, SVOPROB lp, char sense, double rhs, double range,
                          const char* name) {
  // Shortcut for an unnamed row when there is room: it is stored without a virtual call. A full
  // list or a name goes through the hook, which can grow the arrays and start a name buffer.
  if (cache->rowcnt < cache->rowspace && name == nullptr) {
    int at = cache->rowcnt;
    cache->rowrhs[at] = rhs;
    cache->rowsense[at] = sense;
    cache->rowrng[at] = range;
    cache->rowcnt = at + 1;
    cache->clean = 0;
    // Once names are kept, an unnamed row needs its empty place too, or later names would move to
    // the wrong rows.
    if (cache->rownames != nullptr) return SVOEcacheAppendRowName(env, cache, nullptr);
    return 0;
  }
  return hookOf(cache)->addRow(env, lp, sense, rhs, range, name);
}

// ---- list changes and reads ---------------------------------------------------------------------

namespace {

// Stores the values of the leading pending entries; returns the index of the first entry that is
// in the library, or n when all are pending.
template <class Store>
int storePending(int n, const int* positions, int known, Store store) {
  // Stops at the first library entry rather than skipping it. With known = 10 and positions {12,
  // 3, 11}, entry 0 is stored at pending index 2 and the result is 1; the 11 is left to the
  // caller, which then sends the full list to the library.
  int k = 0;
  for (; k < n; ++k) {
    if (positions[k] < known) break;
    store(k, positions[k] - known);
  }
  return k;
}

// Pending entries answered from the cache; the others read with one library call over their span.
template <class T, class FromCache, class Read>
int readList(SVOcache* cache, SVOENV env, SVOPROB lp, int n, const int* rows, T* out, FromCache fromCache, Read read) {
  // A copy taken before the flush, which raises knownrows. The last loop needs the old split to
  // leave alone the entries already answered from the cache.
  const int known = cache->knownrows;
  int lo = 2100000000;
  int hi = -1;
  for (int k = 0; k < n; ++k) {
    if (rows[k] >= known) {
      out[k] = fromCache(rows[k] - known);
    } else {
      if (rows[k] < lo) lo = rows[k];
      if (rows[k] > hi) hi = rows[k];
    }
  }
  // hi is still -1 when no requested row is in the library, so the pending lists stay unflushed.
  if (hi < 0) return 0;
  int status = KivSorvoCache::hookOf(cache)->flush(env, lp);
  if (status != 0) return status;
  T* span = static_cast<T*>(std::malloc(static_cast<std::size_t>(hi - lo + 1) * sizeof(T)));
  if (span == nullptr) throw KivMemoryException();
  status = read(env, lp, span, lo, hi);
  if (status == 0) {
    // With known = 10 and rows {3, 12, 7}, the 12 came from pending index 2, the span covers rows
    // 3 to 7, and out[0] and out[2] take span[0] and span[4].
    for (int k = 0; k < n; ++k)
      if (rows[k] < known) out[k] = span[rows[k] - lo];
  }
  std::free(span);
  return status;
}

}  // namespace

int KivSorvoCache::changeBounds(SVOcache* cache, SVOENV env, SVOPROB lp, int column, double lb, double ub) {
  if (isColumnPending(cache, column)) {
    int k = column - cache->knowncols;
    cache->collb[k] = lb;
    cache->colub[k] = ub;
    return 0;
  }
  // The two sides go in separate calls, so a failure on the lower bound returns with the upper one
  // not yet sent.
  char lower = 'L';
  int status = SVOchgbds(env, lp, 1, &column, &lower, &lb);
  if (status != 0) return status;
  char upper = 'U';
  return SVOchgbds(env, lp, 1, &column, &upper, &ub);
}

int KivSorvoCache::changeBoundList(SVOcache* cache, SVOENV env, SVOPROB lp, int n, const int* columns,
                                   const char* types, const double* values) {
  int k = storePending(n, columns, cache->knowncols, [&](int i, int p) {
    // 'L' sets only the lower bound and 'U' only the upper; any other type sets both.
    if (types[i] != 'U') cache->collb[p] = values[i];
    if (types[i] != 'L') cache->colub[p] = values[i];
  });
  if (k == n) return 0;
  int status = hookOf(cache)->flush(env, lp);
  if (status != 0) return status;
  // The full list is sent, including the leading entries already stored: the flush has made them
  // library columns at the same positions, so they just receive the same values again.
  return SVOchgbds(env, lp, n, columns, types, values);
}

int KivSorvoCache::changeObjList(SVOcache* cache, SVOENV env, SVOPROB lp, int n, const int* columns,
                                 const double* values) {
  int k = storePending(n, columns, cache->knowncols, [&](int i, int p) { cache->colobj[p] = values[i]; });
  if (k == n) return 0;
  int status = hookOf(cache)->flush(env, lp);
  if (status != 0) return status;
  return SVOchgobj(env, lp, n, columns, values);
}

int KivSorvoCache::changeRhsList(SVOcache* cache, SVOENV env, SVOPROB lp, int n, const int* rows,
                                 const double* values) {
  // The remaining list changes follow changeBoundList: store the leading pending entries, and
  // flush and send the whole list if a library entry turns up.
  int k = storePending(n, rows, cache->knownrows, [&](int i, int p) { cache->rowrhs[p] = values[i]; });
  if (k == n) return 0;
  int status = hookOf(cache)->flush(env, lp);
  if (status != 0) return status;
  return SVOchgrhs(env, lp, n, rows, values);
}

int KivSorvoCache::changeRangeList(SVOcache* cache, SVOENV env, SVOPROB lp, int n, const int* rows,
                                   const double* values) {
  int k = storePending(n, rows, cache->knownrows, [&](int i, int p) { cache->rowrng[p] = values[i]; });
  if (k == n) return 0;
  int status = hookOf(cache)->flush(env, lp);
  if (status != 0) return status;
  return SVOchgrngval(env, lp, n, rows, values);
}

int KivSorvoCache::changeSenseList(SVOcache* cache, SVOENV env, SVOPROB lp, int n, const int* rows,
                                   const char* senses) {
  int k = storePending(n, rows, cache->knownrows, [&](int i, int p) { cache->rowsense[p] = senses[i]; });
  if (k == n) return 0;
  int status = hookOf(cache)->flush(env, lp);
  if (status != 0) return status;
  return SVOLchgsense(env, lp, n, rows, senses);
}

int KivSorvoCache::readRhs(SVOcache* cache, SVOENV env, SVOPROB lp, int n, const int* rows, double* out) {
  return readList(
      cache, env, lp, n, rows, out, [cache](int p) { return cache->rowrhs[p]; },
      [](SVOENV e, SVOPROB l, double* span, int lo, int hi) { return SVOLgetrhs(e, l, span, lo, hi); });
}

int KivSorvoCache::readRange(SVOcache* cache, SVOENV env, SVOPROB lp, int n, const int* rows, double* out) {
  return readList(
      cache, env, lp, n, rows, out, [cache](int p) { return cache->rowrng[p]; },
      [](SVOENV e, SVOPROB l, double* span, int lo, int hi) { return SVOLgetrngval(e, l, span, lo, hi); });
}

int KivSorvoCache::readSense(SVOcache* cache, SVOENV env, SVOPROB lp, int n, const int* rows, char* out) {
  return readList(
      cache, env, lp, n, rows, out, [cache](int p) { return cache->rowsense[p]; },
      [](SVOENV e, SVOPROB l, char* span, int lo, int hi) { return SVOLgetsense(e, l, span, lo, hi); });
}
