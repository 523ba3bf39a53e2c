/* The change-cache record: pending new columns, rows and coefficients waiting to be added to a
 * problem in one batch.
 *
 * Two kinds of records exist:
 *  - a problem's own cache (SVOEgetCache). The library owns it and treats everything pending in it
 *    as part of the problem: every library call on the problem first adds the pending entries.
 *    Callers may append to its pending arrays directly while there is room (count < space) and
 *    may change pending entries in place; when it is full they call SVOLEcacheNewCols,
 *    SVOLEcacheNewRows or SVOLEcacheNewNZsByNZ, which make room.
 *  - a free-standing cache, made by SVOEcacheCreate. It is bound to no problem: its owner appends
 *    to it and writes it to a problem itself (SVOLnewcols, SVOLnewrows, SVOLchgcoeflist), then
 *    resets it.
 *
 * The entry points with hashed names are the binding's historical names of the free-standing
 * cache functions; the readable names are the same functions. Every function that takes an
 * internal environment record takes the environment handle itself (SVOENV) there. */
#ifndef SORVO_SVOCACHE_H
#define SORVO_SVOCACHE_H

#include "sorvo/svodefs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Names of pending entries, aligned with the pending entries: names[k] belongs to pending entry k
 * ("" for an unnamed entry). The strings are owned by the buffer. */
typedef struct SVOnamebuf {
  int cnt;
  int space;
  char** names;
} SVOnamebuf;

typedef struct SVOcache {
  int knowncols; /* columns already in the problem when the pending columns are added */
  int knownrows; /* rows already in the problem */
  int clean;     /* nonzero after a flush; every append clears it */

  int colcnt;   /* pending columns */
  int colspace; /* capacity of the column arrays */
  double* colobj;
  double* collb;
  double* colub;
  char* colctype;       /* NULL (continuous columns) or colspace type characters */
  SVOnamebuf* colnames; /* NULL until a pending column is named */

  int rowcnt;   /* pending rows */
  int rowspace; /* capacity of the row arrays */
  double* rowrhs;
  char* rowsense;
  double* rowrng;
  SVOnamebuf* rownames; /* NULL until a pending row is named */

  SVOSIZE nzcnt;   /* pending coefficients (row, column, value); a later one for the same */
  SVOSIZE nzspace; /* row and column replaces an earlier one, a zero value removes it */
  int* nzrow;
  int* nzcol;
  double* nzval;
  int nzstate; /* 0 nothing pending, 3 coefficients appended since the last reset */

  void* hook; /* the owner's object in charge of this cache; the library never touches it */
} SVOcache;

/* The problem's own cache record; NULL for a null problem. Valid until the problem is freed. */
SVOcache* SVOEgetCache(SVOPROB lp);

/* Append to a problem's own cache, growing it as needed. Names may be NULL (unnamed); obj, lb,
 * ub may be NULL (0, 0 and infinity); xctype may be NULL (continuous); rngval may be NULL (0). */
int SVOLEcacheNewCols(SVOENV env, SVOPROB lp, int ccnt, const double* obj, const double* lb, const double* ub,
                      const char* xctype, const char* const* colname);
int SVOLEcacheNewRows(SVOENV env, SVOPROB lp, int rcnt, const double* rhs, const char* sense, const double* rngval,
                      const char* const* rowname);
int SVOLEcacheNewNZsByNZ(SVOENV env, SVOPROB lp, SVOSIZE nzcnt, const int* rowlist, const int* collist,
                         const double* vallist);

/* Free-standing caches. SVOEcacheCreate makes an empty record with room for at least colspace
 * columns and rowspace rows (0 chooses a default) and stores it in *cache_p. */
int SVOEcacheCreate(SVOENV env, SVOcache** cache_p, int colspace, int rowspace);
/* Frees the record (and its arrays and names) and sets *cache_p to NULL; nothing for NULL. */
int SVOEcacheFree(SVOENV env, SVOcache** cache_p);
/* Make room for at least `extra` more pending columns, rows or coefficients. The last argument is
 * the first value of the entry about to be appended and is not used. */
int SVOEcacheGrowCols(SVOENV env, SVOcache* cache, int extra, double firstvalue);
int SVOEcacheGrowRows(SVOENV env, SVOcache* cache, int extra, double firstvalue);
int SVOEcacheGrowNZs(SVOENV env, SVOcache* cache, SVOSIZE extra, int firstrow);
/* Empty the pending lists (capacities and known counts stay); sets the clean flag. */
int SVOEcacheReset(SVOENV env, SVOcache* cache);
/* Append one name (NULL: an empty name) to the column or row name buffer, creating the buffer
 * and padding it with empty names for the pending entries before. */
int SVOEcacheAppendColName(SVOENV env, SVOcache* cache, const char* name);
int SVOEcacheAppendRowName(SVOENV env, SVOcache* cache, const char* name);
/* The names array of a name buffer (cnt entries), suitable for SVOLnewcols / SVOLnewrows; NULL
 * for a NULL buffer. Valid until the buffer changes. */
char** SVOEcacheNames(SVOnamebuf* buf);
/* Rename pending columns or rows. `total` is known + pending count; every index must lie in
 * [known count, total). lp and flags are not used (pass NULL and 0). */
int SVOEcacheChgColNames(SVOENV env, SVOPROB lp, SVOcache* cache, int total, int flags, int cnt, const int* indices,
                         const char* const* names);
int SVOEcacheChgRowNames(SVOENV env, SVOPROB lp, SVOcache* cache, int total, int flags, int cnt, const int* indices,
                         const char* const* names);

/* Historical names of the free-standing cache functions. */
int _32bd994a41dd620746979a50cf9bfbfd(SVOENV env, SVOcache** cache_p, int colspace, int rowspace);
int _86dafc818082a9f139259e37a18d6665(SVOENV env, SVOcache** cache_p);
int _0a138d1bb7d2c77442ee84c5c5440867(SVOENV env, SVOcache* cache, int extra, double firstvalue);
int _2fcfe4172f31b37d026e34ce802ce04f(SVOENV env, SVOcache* cache, int extra, double firstvalue);
int _a09b40b2ad7a8afa9596173af3c91c27(SVOENV env, SVOcache* cache, SVOSIZE extra, int firstrow);
int _b1a2c50b8fcad580d088621f487d1e16(SVOENV env, SVOcache* cache);
int _df60d45a7a052c9776da01586bb33c3f(SVOENV env, SVOcache* cache, const char* name);
int _dd2c08aa657e6ba7b96904f943aab90f(SVOENV env, SVOcache* cache, const char* name);
char** _66fbbe10bec8b20f04f5655550e72c8a(SVOnamebuf* buf);
int _bbdad37d2917b48900206a0a422287b9(SVOENV env, SVOPROB lp, SVOcache* cache, int total, int flags, int cnt,
                                      const int* indices, const char* const* names);
int _25480f5c8d987c52de175c3d093542d6(SVOENV env, SVOPROB lp, SVOcache* cache, int total, int flags, int cnt,
                                      const int* indices, const char* const* names);

#ifdef __cplusplus
}
#endif

#endif /* SORVO_SVOCACHE_H */
