// The change cache of a solver object: new columns, rows and coefficients wait in the pending
// lists of a cache record of the Sorvo library and reach the problem in batches. A hook object
// decides how: the internal hook works on the problem's own cache (the library adds the pending
// entries before every call on the problem), the external hook on a free-standing record that it
// writes to the problem itself when it is flushed.
#pragma once

#include "sorvo/svocache.h"

class KivSorvoCache {
public:
  // The operations through which the binding reaches a cache; every one returns a library status.
  class Hook {
  public:
    virtual ~Hook();
    virtual int getPendingColumnCount(SVOENV env, SVOPROB lp) = 0;
    virtual int getPendingRowCount(SVOENV env, SVOPROB lp) = 0;
    virtual int addRow(SVOENV env, SVOPROB lp, char sense, double rhs, double range, const char* name) = 0;
    // flags: one 0/1 word per row of the problem.
    virtual int deleteRowSet(SVOENV env, SVOPROB lp, int* flags) = 0;
    virtual int deleteRowRange(SVOENV env, SVOPROB lp, int first, int last) = 0;
    virtual int setRowName(SVOENV env, SVOPROB lp, SVOcache* cache, int index, const char* name) = 0;
    virtual int addColumn(SVOENV env, SVOPROB lp, double objective, double lb, double ub, const char* name) = 0;
    virtual int deleteColumnSet(SVOENV env, SVOPROB lp, int* flags) = 0;
    virtual int deleteColumnRange(SVOENV env, SVOPROB lp, int first, int last) = 0;
    virtual int addCoefficient(SVOENV env, SVOPROB lp, int row, int column, double value) = 0;
    virtual int setColumnName(SVOENV env, SVOPROB lp, SVOcache* cache, int index, const char* name) = 0;
    virtual int flush(SVOENV env, SVOPROB lp) = 0;
  };

  // Everything goes straight to the library (one static instance shared by all caches).
  class InternalHook : public Hook {
  public:
    int getPendingColumnCount(SVOENV env, SVOPROB lp) override;
    int getPendingRowCount(SVOENV env, SVOPROB lp) override;
    int addRow(SVOENV env, SVOPROB lp, char sense, double rhs, double range, const char* name) override;
    int deleteRowSet(SVOENV env, SVOPROB lp, int* flags) override;
    int deleteRowRange(SVOENV env, SVOPROB lp, int first, int last) override;
    int setRowName(SVOENV env, SVOPROB lp, SVOcache* cache, int index, const char* name) override;
    int addColumn(SVOENV env, SVOPROB lp, double objective, double lb, double ub, const char* name) override;
    int deleteColumnSet(SVOENV env, SVOPROB lp, int* flags) override;
    int deleteColumnRange(SVOENV env, SVOPROB lp, int first, int last) override;
    int addCoefficient(SVOENV env, SVOPROB lp, int row, int column, double value) override;
    int setColumnName(SVOENV env, SVOPROB lp, SVOcache* cache, int index, const char* name) override;
    int flush(SVOENV env, SVOPROB lp) override;
  };

  // Buffers in a free-standing record and writes it with one call per kind when flushed.
  class ExternalHook : public Hook {
  public:
    explicit ExternalHook(SVOcache* cache) : cache_(cache) {}
    int getPendingColumnCount(SVOENV env, SVOPROB lp) override;
    int getPendingRowCount(SVOENV env, SVOPROB lp) override;
    int addRow(SVOENV env, SVOPROB lp, char sense, double rhs, double range, const char* name) override;
    int deleteRowSet(SVOENV env, SVOPROB lp, int* flags) override;
    int deleteRowRange(SVOENV env, SVOPROB lp, int first, int last) override;
    int setRowName(SVOENV env, SVOPROB lp, SVOcache* cache, int index, const char* name) override;
    int addColumn(SVOENV env, SVOPROB lp, double objective, double lb, double ub, const char* name) override;
    int deleteColumnSet(SVOENV env, SVOPROB lp, int* flags) override;
    int deleteColumnRange(SVOENV env, SVOPROB lp, int first, int last) override;
    int addCoefficient(SVOENV env, SVOPROB lp, int row, int column, double value) override;
    int setColumnName(SVOENV env, SVOPROB lp, SVOcache* cache, int index, const char* name) override;
    int flush(SVOENV env, SVOPROB lp) override;

  private:
    SVOcache* cache_;
  };

  // The static internal hook.
  static InternalHook& GetInternalHook();

  // With a problem: its own cache under the internal hook. Without: a new free-standing record
  // under a new external hook (1001 when the hook cannot be made).
  static int create(SVOENV env, SVOcache*& cache, SVOPROB problem);
  // Nothing for a null cache; the problem's own cache only loses its hook; otherwise the hook and
  // the record are freed. The pointer becomes null.
  static void destroy(SVOENV env, SVOcache*& cache);
  static Hook* hookOf(const SVOcache* cache) { return static_cast<Hook*>(cache->hook); }

  // Fast paths: an unnamed entry is appended while the pending list has room, anything else goes
  // to the hook.
  static int addColumn(SVOcache* cache, SVOENV env, SVOPROB lp, double objective, double lb, double ub,
                       const char* name) {
    const int at = cache->colcnt;
    if (at < cache->colspace && name == nullptr) {
      cache->colobj[at] = objective;
      cache->collb[at] = lb;
      cache->colub[at] = ub;
      if (cache->colctype) cache->colctype[at] = 'C';
      cache->colcnt = at + 1;
      cache->clean = 0;
      if (cache->colnames != nullptr) return SVOEcacheAppendColName(env, cache, nullptr);
      return 0;
    }
    return hookOf(cache)->addColumn(env, lp, objective, lb, ub, name);
  }
  static int addRow(SVOcache* cache, SVOENV env, SVOPROB lp, char sense, double rhs, double range, const char* name);
  // Appends a coefficient when the pending list has room; false when it is full.
  static bool appendCoefficient(SVOcache* cache, int row, int column, double value) {
    if (cache->nzcnt >= cache->nzspace) return false;
    cache->nzrow[cache->nzcnt] = row;
    cache->nzcol[cache->nzcnt] = column;
    cache->nzval[cache->nzcnt] = value;
    ++cache->nzcnt;
    cache->nzstate = 3;
    cache->clean = 0;
    return true;
  }

  // Whether a column or row position is still waiting in the cache.
  static bool isColumnPending(const SVOcache* cache, int column) { return column >= cache->knowncols; }
  static bool isRowPending(const SVOcache* cache, int row) { return row >= cache->knownrows; }

  // List changes: values of pending entities are stored in the cache up to the first position that
  // is in the library; when one is, the hook flushes and one library call changes the whole list.
  // Bound types: 'L' lower, 'U' upper, 'B' both.
  static int changeBounds(SVOcache* cache, SVOENV env, SVOPROB lp, int column, double lb, double ub);
  static int changeBoundList(SVOcache* cache, SVOENV env, SVOPROB lp, int n, const int* columns, const char* types,
                             const double* values);
  static int changeObjList(SVOcache* cache, SVOENV env, SVOPROB lp, int n, const int* columns, const double* values);
  static int changeRhsList(SVOcache* cache, SVOENV env, SVOPROB lp, int n, const int* rows, const double* values);
  static int changeRangeList(SVOcache* cache, SVOENV env, SVOPROB lp, int n, const int* rows, const double* values);
  static int changeSenseList(SVOcache* cache, SVOENV env, SVOPROB lp, int n, const int* rows, const char* senses);
  // Reads: pending rows from the cache, the others with one library call over their span.
  static int readRhs(SVOcache* cache, SVOENV env, SVOPROB lp, int n, const int* rows, double* out);
  static int readRange(SVOcache* cache, SVOENV env, SVOPROB lp, int n, const int* rows, double* out);
  static int readSense(SVOcache* cache, SVOENV env, SVOPROB lp, int n, const int* rows, char* out);
};
