// Change-cache records: storage, the problem's own cache entry points and the free-standing
// caches.
#include "cache_store.h"

#include "problem.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "kiv/big_memory.h"

namespace sorvo {
namespace {

// Keeps pending columns, rows and coefficients of a problem in growable arrays until they are
// flushed or reset. The grow functions make room first, the append entry points then write entries
// at the current counts, and cacheReset empties the lists while keeping their memory. One set of
// storage functions serves both the cache inside a problem and the caches made by SVOEcacheCreate.
// Names live in separate buffers that exist only once a name is needed and are padded with empty
// strings to stay in step with the entries. Room, counts and the clean flag are shared state, so
// room is recorded only after every array has grown.
constexpr long long kMinSpace = 64;
// The first room of the column, row and coefficient arrays: each array (but the type characters)
// is a mapped block from the start, so that it grows by remapping, never by copying, and only the
// pages written are touched.
constexpr long long kFirstColSpace = KivBigMemory::MapFrom / sizeof(double);
constexpr long long kFirstRowSpace = KivBigMemory::MapFrom / sizeof(double);
// Sized by int, the smallest element of the three coefficient arrays, so the two index arrays
// reach MapFrom bytes and the array of doubles is larger still.
constexpr long long kFirstNZSpace = KivBigMemory::MapFrom / sizeof(int);
// Arrays that grow past this many entries (which a flush gives back rather than keeps) go to whole
// large pages at once: one page fault per large page while they fill, instead of one per small page.
constexpr long long kLargeFromSpace = 1 << 16;

// Resizes one array in place of the caller's pointer. The elements may move, so a pointer into the
// array taken earlier must not be used afterwards. New elements are not set here; the callers
// write them before raising a count over them.
template <class T>
bool regrow(T*& array, long long count) {
  void* p = KivBigMemory::reallocate(array, static_cast<size_t>(count) * sizeof(T));
  if (!p) return false;
  // Assigned only on success: after a failure the caller still holds its old pointer and can
  // release it later.
  array = static_cast<T*>(p);
  return true;
}

// The room for `needed` entries (at least `first`), doubling `space`; -1 past `limit`. With
// `elementBytes`, the size of the smallest element of the arrays, arrays past kLargeFromSpace
// entries fill at least a large page.
long long newSpace(long long space, long long needed, long long limit, long long first = kMinSpace,
                   long long elementBytes = 0) {
  // Starts from the larger of the present room and `first`, then doubles. With the default `first`
  // of 64, room 0 and a need of 100 give 64, then 128. Doubling keeps the number of regrowths
  // small when entries arrive one at a time.
  long long s = space < first ? first : space;
  while (s < needed) s = s > limit / 2 ? limit : s * 2;
  if (s < needed) return -1;
  // Only callers that pass elementBytes take this jump; the name buffers do not and keep to plain
  // doubling. The test against `limit` keeps the jump from exceeding what the caller's count type
  // can hold.
  if (elementBytes > 0 && s > kLargeFromSpace) {
    const long long large = static_cast<long long>(KivBigMemory::LargePage) / elementBytes;
    if (s < large && large <= limit) s = large;
  }
  return s;
}

// Returns a malloc'd copy that the name buffer owns and gives back with std::free. A null name
// becomes an empty string, so a null result can only mean that memory ran out.
char* copyName(const char* name) {
  size_t n = name ? std::strlen(name) : 0;
  char* s = static_cast<char*>(std::malloc(n + 1));
  if (!s) return nullptr;
  if (n) std::memcpy(s, name, n);
  s[n] = '\0';
  return s;
}

// Makes the buffer hold at least `count` names, new ones empty.
int padNames(SVOnamebuf*& buf, int count) {
  // The buffer is created even for a count of 0, which is how cacheAppendName gets one when it
  // names the very first entry. calloc leaves the array pointer null and both counts 0, so the
  // growth below starts from nothing.
  if (!buf) {
    buf = static_cast<SVOnamebuf*>(std::calloc(1, sizeof(SVOnamebuf)));
    if (!buf) return SVOERR_NO_MEMORY;
  }
  if (count > buf->space) {
    long long s = newSpace(buf->space, count, INT_MAX);
    if (s < 0 || !regrow(buf->names, s)) return SVOERR_NO_MEMORY;
    buf->space = static_cast<int>(s);
  }
  // The count rises only after a copy is stored, so when memory runs out midway nameBufClear still
  // frees just the strings that exist.
  while (buf->cnt < count) {
    char* s = copyName("");
    if (!s) return SVOERR_NO_MEMORY;
    buf->names[buf->cnt++] = s;
  }
  return 0;
}

}  // namespace

// Zeroing makes every array and name buffer null and every count and room 0, the state the grow
// functions start from. It frees nothing, so a cache that holds arrays must go through
// cacheRelease instead.
void cacheInit(SVOcache& c) {
  std::memset(&c, 0, sizeof(c));
  c.clean = 1;
}

// Frees the strings but keeps the pointer array and its room for the next names. The buffer itself
// stays non-null, which the append functions take as a sign that names are in use.
void nameBufClear(SVOnamebuf* buf) {
  if (!buf) return;
  for (int k = 0; k < buf->cnt; ++k) std::free(buf->names[k]);
  buf->cnt = 0;
}

void nameBufFree(SVOnamebuf*& buf) {
  if (!buf) return;
  // The strings must go before the array that points to them. They come from malloc, the array
  // from KivBigMemory and the record from calloc, so each goes back through its own release
  // function.
  nameBufClear(buf);
  KivBigMemory::release(buf->names);
  std::free(buf);
  buf = nullptr;
}

void cacheRelease(SVOcache& c) {
  KivBigMemory::release(c.colobj);
  KivBigMemory::release(c.collb);
  KivBigMemory::release(c.colub);
  KivBigMemory::release(c.colctype);
  nameBufFree(c.colnames);
  KivBigMemory::release(c.rowrhs);
  KivBigMemory::release(c.rowsense);
  KivBigMemory::release(c.rowrng);
  nameBufFree(c.rownames);
  KivBigMemory::release(c.nzrow);
  KivBigMemory::release(c.nzcol);
  KivBigMemory::release(c.nzval);
  // cacheInit wipes the whole record, so the hook and the known counts, which describe the owner
  // rather than the pending entries, are carried across it. The cache is then empty and can be
  // filled again.
  void* hook = c.hook;
  int knowncols = c.knowncols, knownrows = c.knownrows;
  cacheInit(c);
  c.hook = hook;
  c.knowncols = knowncols;
  c.knownrows = knownrows;
}

// Makes room for `extra` columns beyond those pending; colcnt does not change. Returns at once
// when the room suffices, so it is cheap to call before every append.
int cacheGrowCols(SVOcache& c, long long extra) {
  long long needed = static_cast<long long>(c.colcnt) + extra;
  if (needed <= c.colspace) return 0;
  long long s = newSpace(c.colspace, needed, INT_MAX, kFirstColSpace, sizeof(double));
  if (s < 0) return SVOERR_NO_MEMORY;
  if (!regrow(c.colobj, s) || !regrow(c.collb, s) || !regrow(c.colub, s)) return SVOERR_NO_MEMORY;
  // The type array exists only once some column was given a type. When it does, it must grow with
  // the others, and its new tail is filled with 'C' so that no unset character can be read as a
  // type.
  if (c.colctype) {
    if (!regrow(c.colctype, s)) return SVOERR_NO_MEMORY;
    std::memset(c.colctype + c.colspace, 'C', static_cast<size_t>(s - c.colspace));
  }
  // Recorded last: if one of the arrays fails to grow, colspace still states the old room, which
  // all of them have, and a later call simply grows them again.
  c.colspace = static_cast<int>(s);
  return 0;
}

int cacheGrowRows(SVOcache& c, long long extra) {
  long long needed = static_cast<long long>(c.rowcnt) + extra;
  if (needed <= c.rowspace) return 0;
  long long s = newSpace(c.rowspace, needed, INT_MAX, kFirstRowSpace, sizeof(double));
  if (s < 0) return SVOERR_NO_MEMORY;
  // The three arrays share one room count, so all must succeed before rowspace is raised. The
  // sense array holds single characters but gets the same number of entries.
  if (!regrow(c.rowrhs, s) || !regrow(c.rowsense, s) || !regrow(c.rowrng, s)) return SVOERR_NO_MEMORY;
  c.rowspace = static_cast<int>(s);
  return 0;
}

int cacheGrowNZs(SVOcache& c, long long extra) {
  long long needed = c.nzcnt + extra;
  if (needed <= c.nzspace) return 0;
  // The limit is LLONG_MAX / 16 rather than LLONG_MAX because the count is multiplied by the
  // element size in regrow; for 8-byte doubles the byte size stays below 2^62.
  long long s = newSpace(c.nzspace, needed, LLONG_MAX / 16, kFirstNZSpace, sizeof(int));
  if (s < 0) return SVOERR_NO_MEMORY;
  if (!regrow(c.nzrow, s) || !regrow(c.nzcol, s) || !regrow(c.nzval, s)) return SVOERR_NO_MEMORY;
  c.nzspace = s;
  return 0;
}

// Only counts, strings and flags are reset. The arrays, their room, the type array, the hook and
// the known counts stay, so refilling the cache needs no new memory until it outgrows the earlier
// room.
void cacheReset(SVOcache& c) {
  c.colcnt = 0;
  c.rowcnt = 0;
  c.nzcnt = 0;
  c.nzstate = 0;
  nameBufClear(c.colnames);
  nameBufClear(c.rownames);
  c.clean = 1;
}

// Names the last of `pending` entries, so the entry must be counted before this is called. With no
// buffer and pending 3, entries 0 and 1 become empty strings and entry 2 gets the name. If the
// last entry already has a name, it is replaced.
int cacheAppendName(SVOnamebuf*& buf, int pending, const char* name) {
  // The buffer covers the pending entries before the one being named.
  int rc = padNames(buf, pending - 1);
  if (rc) return rc;
  if (buf->cnt >= pending) return cacheSetName(buf, pending, pending - 1, name);
  rc = padNames(buf, pending);
  if (rc) return rc;
  return cacheSetName(buf, pending, pending - 1, name);
}

// `k` must lie in 0 to pending - 1; the padding then guarantees that names[k] holds a string to
// free.
int cacheSetName(SVOnamebuf*& buf, int pending, int k, const char* name) {
  int rc = padNames(buf, pending);
  if (rc) return rc;
  // The copy is made before the old string is freed, so a failure keeps the old name, and `name`
  // may even be the string being replaced.
  char* s = copyName(name);
  if (!s) return SVOERR_NO_MEMORY;
  std::free(buf->names[k]);
  buf->names[k] = s;
  return 0;
}

}  // namespace sorvo

using namespace sorvo;

namespace {

// Validates env and lp and runs `f()` on the problem's own cache, reporting a failure; unlike the
// other entry points it leaves the pending entries pending.
template <class F>
int onOwnCache(SVOENV env, SVOPROB lp, F&& f) {
  // Returned without report(), because there is no live environment to report to.
  if (!isLiveEnv(env)) return SVOERR_NO_ENVIRONMENT;
  if (!isLiveProblem(env, lp)) return report(env, SVOERR_NO_PROBLEM);
  return report(env, guarded(f));
}

int chgPendingNames(SVOcache* cache, bool columns, int total, int cnt, const int* indices, const char* const* names) {
  if (!cache) return SVOERR_NULL_POINTER;
  if (cnt < 0) return SVOERR_BAD_ARGUMENT;
  if (cnt > 0 && (!indices || !names)) return SVOERR_NULL_POINTER;
  int known = columns ? cache->knowncols : cache->knownrows;
  int pending = columns ? cache->colcnt : cache->rowcnt;
  // Indices count over the whole problem, known entries first. With 10 known and 3 pending, total
  // must be 13, and index 11 means pending entry 1. A mismatch shows that the caller and the cache
  // disagree about the size.
  if (total != known + pending) return SVOERR_BAD_ARGUMENT;
  // All indices are checked before any name is set, so a bad index leaves every name as it was. An
  // index repeated in the list ends with its last name.
  for (int k = 0; k < cnt; ++k)
    if (indices[k] < known || indices[k] >= total) return SVOERR_INDEX_RANGE;
  SVOnamebuf*& buf = columns ? cache->colnames : cache->rownames;
  for (int k = 0; k < cnt; ++k) {
    int rc = cacheSetName(buf, pending, indices[k] - known, names[k]);
    if (rc) return rc;
  }
  cache->clean = 0;
  return 0;
}

}  // namespace

extern "C" {

// The cache is a member of the problem, so the pointer lives as long as the problem does and must
// not go to SVOEcacheFree.
SVOcache* SVOEgetCache(SVOPROB lp) { return lp ? &lp->cache : nullptr; }

int SVOLEcacheNewCols(SVOENV env, SVOPROB lp, int ccnt, const double* obj, const double* lb, const double* ub,
                      const char* xctype, const char* const* colname) {
  return onOwnCache(env, lp, [&] {
    if (ccnt < 0) return SVOERR_BAD_ARGUMENT;
    SVOcache& c = lp->cache;
    bool check = checksData(*lp);
    // The whole input is checked before the cache is touched, so a bad type or value in the last
    // column leaves no earlier one behind. A value differs from itself only if it is NaN; that
    // test runs only when checksData asks for it.
    for (int k = 0; k < ccnt; ++k) {
      if (xctype && !validCtype(xctype[k])) return SVOERR_BAD_CTYPE;
      if (check && ((obj && obj[k] != obj[k]) || (lb && lb[k] != lb[k]) || (ub && ub[k] != ub[k]))) return SVOERR_NAN;
    }
    int rc = cacheGrowCols(c, ccnt);
    if (rc) return rc;
    // The type array is made at the first call that passes types, after the growth so that
    // colspace is final. The fill gives columns appended earlier without types the type 'C'.
    if (xctype && !c.colctype) {
      c.colctype = static_cast<char*>(KivBigMemory::allocate(static_cast<size_t>(c.colspace)));
      if (!c.colctype) return SVOERR_NO_MEMORY;
      std::memset(c.colctype, 'C', static_cast<size_t>(c.colspace));
    }
    for (int k = 0; k < ccnt; ++k) {
      int at = c.colcnt;
      c.colobj[at] = obj ? obj[k] : 0.0;
      c.collb[at] = lb ? lb[k] : 0.0;
      c.colub[at] = ub ? ub[k] : SVO_INFBOUND;
      if (c.colctype) c.colctype[at] = xctype ? xctype[k] : 'C';
      // Counted before it is named, since cacheAppendName names the last pending entry.
      c.colcnt = at + 1;
      // Once a buffer exists each new column gets an entry, empty if it has no name, to keep names
      // and columns aligned. A reset cache keeps its buffer and so goes on doing this.
      if ((colname && colname[k]) || c.colnames) {
        rc = cacheAppendName(c.colnames, c.colcnt, colname ? colname[k] : nullptr);
        if (rc) return rc;
      }
    }
    c.clean = 0;
    return 0;
  });
}

int SVOLEcacheNewRows(SVOENV env, SVOPROB lp, int rcnt, const double* rhs, const char* sense, const double* rngval,
                      const char* const* rowname) {
  return onOwnCache(env, lp, [&] {
    if (rcnt < 0) return SVOERR_BAD_ARGUMENT;
    SVOcache& c = lp->cache;
    bool check = checksData(*lp);
    // As with columns, everything is checked before anything is stored, so a refused call adds no
    // rows.
    for (int k = 0; k < rcnt; ++k) {
      if (sense && !validSense(sense[k])) return SVOERR_BAD_SENSE;
      if (check && ((rhs && rhs[k] != rhs[k]) || (rngval && rngval[k] != rngval[k]))) return SVOERR_NAN;
    }
    int rc = cacheGrowRows(c, rcnt);
    if (rc) return rc;
    for (int k = 0; k < rcnt; ++k) {
      int at = c.rowcnt;
      // Missing arrays have defaults: a row without data is an equality with side 0 and range 0.
      c.rowrhs[at] = rhs ? rhs[k] : 0.0;
      c.rowsense[at] = sense ? sense[k] : 'E';
      c.rowrng[at] = rngval ? rngval[k] : 0.0;
      c.rowcnt = at + 1;
      if ((rowname && rowname[k]) || c.rownames) {
        rc = cacheAppendName(c.rownames, c.rowcnt, rowname ? rowname[k] : nullptr);
        if (rc) return rc;
      }
    }
    c.clean = 0;
    return 0;
  });
}

int SVOLEcacheNewNZsByNZ(SVOENV env, SVOPROB lp, SVOSIZE nzcnt, const int* rowlist, const int* collist,
                         const double* vallist) {
  return onOwnCache(env, lp, [&] {
    if (nzcnt < 0) return SVOERR_BAD_ARGUMENT;
    if (nzcnt > 0 && (!rowlist || !collist || !vallist)) return SVOERR_NULL_POINTER;
    SVOcache& c = lp->cache;
    int rc = sorvo::checkCoefficients(nzcnt, vallist);
    if (rc) return rc;
    rc = cacheGrowNZs(c, nzcnt);
    if (rc) return rc;
    // Triplets are stored in the order given, and a repeated position is kept as a separate entry
    // rather than summed.
    for (SVOSIZE k = 0; k < nzcnt; ++k) {
      c.nzrow[c.nzcnt] = rowlist[k];
      c.nzcol[c.nzcnt] = collist[k];
      c.nzval[c.nzcnt] = vallist[k];
      ++c.nzcnt;
    }
    // An empty call leaves nzstate and the clean flag as they were. cacheReset puts nzstate back
    // to 0.
    if (nzcnt > 0) {
      c.nzstate = 3;
      c.clean = 0;
    }
    return 0;
  });
}

int SVOEcacheCreate(SVOENV env, SVOcache** cache_p, int colspace, int rowspace) {
  return onEnv(env, [&](SvoEnvironment&) {
    if (!cache_p) return SVOERR_NULL_POINTER;
    *cache_p = nullptr;
    if (colspace < 0 || rowspace < 0) return SVOERR_BAD_ARGUMENT;
    auto* c = static_cast<SVOcache*>(std::malloc(sizeof(SVOcache)));
    if (!c) return SVOERR_NO_MEMORY;
    cacheInit(*c);
    // With nothing pending, the extra room asked for is the total room. A request of 0 still gets
    // some, and the first-room constants may make the arrays larger than asked.
    if (cacheGrowCols(*c, colspace ? colspace : kMinSpace) || cacheGrowRows(*c, rowspace ? rowspace : kMinSpace) ||
        cacheGrowNZs(*c, kMinSpace)) {
      // Some arrays may have been obtained before the failure; they are released before the record
      // that holds their pointers. The caller's pointer is still null at this point.
      cacheRelease(*c);
      std::free(c);
      return SVOERR_NO_MEMORY;
    }
    *cache_p = c;
    return 0;
  });
}

int SVOEcacheFree(SVOENV env, SVOcache** cache_p) {
  return onEnv(env, [&](SvoEnvironment&) {
    if (!cache_p) return SVOERR_NULL_POINTER;
    // Freeing a null cache succeeds, and the caller's pointer is set to null below, so a second
    // call with the same variable does nothing.
    if (!*cache_p) return 0;
    cacheRelease(**cache_p);
    std::free(*cache_p);
    *cache_p = nullptr;
    return 0;
  });
}

// `extra` counts from the pending columns, not from the present room: with 5 pending and room for
// 100, asking for 20 changes nothing. The unnamed last argument has no effect.
int SVOEcacheGrowCols(SVOENV env, SVOcache* cache, int extra, double) {
  return onEnv(env, [&](SvoEnvironment&) {
    if (!cache) return SVOERR_NULL_POINTER;
    if (extra < 0) return SVOERR_BAD_ARGUMENT;
    return cacheGrowCols(*cache, extra);
  });
}

int SVOEcacheGrowRows(SVOENV env, SVOcache* cache, int extra, double) {
  return onEnv(env, [&](SvoEnvironment&) {
    if (!cache) return SVOERR_NULL_POINTER;
    if (extra < 0) return SVOERR_BAD_ARGUMENT;
    return cacheGrowRows(*cache, extra);
  });
}

int SVOEcacheGrowNZs(SVOENV env, SVOcache* cache, SVOSIZE extra, int) {
  return onEnv(env, [&](SvoEnvironment&) {
    if (!cache) return SVOERR_NULL_POINTER;
    if (extra < 0) return SVOERR_BAD_ARGUMENT;
    return cacheGrowNZs(*cache, extra);
  });
}

int SVOEcacheReset(SVOENV env, SVOcache* cache) {
  return onEnv(env, [&](SvoEnvironment&) {
    if (!cache) return SVOERR_NULL_POINTER;
    cacheReset(*cache);
    return 0;
  });
}

int SVOEcacheAppendColName(SVOENV env, SVOcache* cache, const char* name) {
  return onEnv(env, [&](SvoEnvironment&) {
    if (!cache) return SVOERR_NULL_POINTER;
    // The name goes to the last pending column, so one must already be counted in colcnt; with
    // none there would be no entry to name.
    if (cache->colcnt <= 0) return SVOERR_BAD_ARGUMENT;
    return cacheAppendName(cache->colnames, cache->colcnt, name);
  });
}

int SVOEcacheAppendRowName(SVOENV env, SVOcache* cache, const char* name) {
  return onEnv(env, [&](SvoEnvironment&) {
    if (!cache) return SVOERR_NULL_POINTER;
    if (cache->rowcnt <= 0) return SVOERR_BAD_ARGUMENT;
    return cacheAppendName(cache->rownames, cache->rowcnt, name);
  });
}

// Hands out the buffer's own array, not a copy. Adding names can move the array, and resetting the
// cache frees the strings, so fetch it again after either.
char** SVOEcacheNames(SVOnamebuf* buf) { return buf ? buf->names : nullptr; }

int SVOEcacheChgColNames(SVOENV env, SVOPROB, SVOcache* cache, int total, int, int cnt, const int* indices,
                         const char* const* names) {
  // The problem and the unnamed integer play no part; the known count comes from the cache itself,
  // and `total` is checked against it.
  return onEnv(env, [&](SvoEnvironment&) { return chgPendingNames(cache, true, total, cnt, indices, names); });
}

int SVOEcacheChgRowNames(SVOENV env, SVOPROB, SVOcache* cache, int total, int, int cnt, const int* indices,
                         const char* const* names) {
  return onEnv(env, [&](SvoEnvironment&) { return chgPendingNames(cache, false, total, cnt, indices, names); });
}

// From here on, each exported function passes its arguments unchanged to an entry point above and
// returns its result, so a change of behaviour belongs there and the two names stay in agreement.
int _32bd994a41dd620746979a50cf9bfbfd(SVOENV env, SVOcache** cache_p, int colspace, int rowspace) {
  return SVOEcacheCreate(env, cache_p, colspace, rowspace);
}
int _86dafc818082a9f139259e37a18d6665(SVOENV env, SVOcache** cache_p) { return SVOEcacheFree(env, cache_p); }
int _0a138d1bb7d2c77442ee84c5c5440867(SVOENV env, SVOcache* cache, int extra, double firstvalue) {
  return SVOEcacheGrowCols(env, cache, extra, firstvalue);
}
int _2fcfe4172f31b37d026e34ce802ce04f(SVOENV env, SVOcache* cache, int extra, double firstvalue) {
  return SVOEcacheGrowRows(env, cache, extra, firstvalue);
}
int _a09b40b2ad7a8afa9596173af3c91c27(SVOENV env, SVOcache* cache, SVOSIZE extra, int firstrow) {
  return SVOEcacheGrowNZs(env, cache, extra, firstrow);
}
int _b1a2c50b8fcad580d088621f487d1e16(SVOENV env, SVOcache* cache) { return SVOEcacheReset(env, cache); }
int _df60d45a7a052c9776da01586bb33c3f(SVOENV env, SVOcache* cache, const char* name) {
  return SVOEcacheAppendColName(env, cache, name);
}
int _dd2c08aa657e6ba7b96904f943aab90f(SVOENV env, SVOcache* cache, const char* name) {
  return SVOEcacheAppendRowName(env, cache, name);
}
char** _66fbbe10bec8b20f04f5655550e72c8a(SVOnamebuf* buf) { return SVOEcacheNames(buf); }
int _bbdad37d2917b48900206a0a422287b9(SVOENV env, SVOPROB lp, SVOcache* cache, int total, int flags, int cnt,
                                      const int* indices, const char* const* names) {
  return SVOEcacheChgColNames(env, lp, cache, total, flags, cnt, indices, names);
}
int _25480f5c8d987c52de175c3d093542d6(SVOENV env, SVOPROB lp, SVOcache* cache, int total, int flags, int cnt,
                                      const int* indices, const char* const* names) {
  return SVOEcacheChgRowNames(env, lp, cache, total, flags, cnt, indices, names);
}

}  // extern "C"
