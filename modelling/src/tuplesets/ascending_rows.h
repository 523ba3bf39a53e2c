// Row-number helpers shared by the tuple-set files.
#pragma once

#include "kiv/array_handles.h"

class KivEnvI;

// The common rows of two ascending arrays, in a new array of the environment owned by the caller
// (a binary search through the longer one when it is more than 100 times longer).
KivIntArray KivIntersectAscendingRows(KivEnvI* env, const KivIntArray& a, const KivIntArray& b);
