// Storage operations on change-cache records, shared by a problem's own cache and the
// free-standing caches. All return a result code.
#pragma once

#include "sorvo/svocache.h"

namespace sorvo {

void cacheInit(SVOcache& c);
void cacheRelease(SVOcache& c);  // frees every array and name buffer
int cacheGrowCols(SVOcache& c, long long extra);
int cacheGrowRows(SVOcache& c, long long extra);
int cacheGrowNZs(SVOcache& c, long long extra);
void cacheReset(SVOcache& c);  // empties the pending lists, sets the clean flag
// Appends a name to a buffer (creating it, padded with empty names up to `pending - 1`).
int cacheAppendName(SVOnamebuf*& buf, int pending, const char* name);
// Sets the name of pending entry k (creating / padding the buffer up to `pending` entries).
int cacheSetName(SVOnamebuf*& buf, int pending, int k, const char* name);
void nameBufFree(SVOnamebuf*& buf);
void nameBufClear(SVOnamebuf* buf);

}  // namespace sorvo
