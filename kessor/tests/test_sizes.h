// The sizes of the tests whose large cases take too long under the sanitizers for every run:
// KIV_LARGE_TESTS=1 runs the large ones.
#pragma once

#include <cstdlib>

inline bool largeTests() { return std::getenv("KIV_LARGE_TESTS") != nullptr; }

// `n` in the default run, `large` with KIV_LARGE_TESTS set.
inline int sized(int n, int large) { return largeTests() ? large : n; }
