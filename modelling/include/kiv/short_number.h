// The shortest decimal text of a number with a given count of significant digits.
#pragma once

#include "kiv/types.h"

// Writes the magnitude of `value` (no sign: the caller writes "-" for negative values) with at most
// `precision` + 1 significant digits (precision clamped to 1 .. 14, -1 meaning 14) into the buffer
// (NUL-terminated, cut to its size) and returns the length of the text. `status` becomes 0, or -1
// for an infinite or not-a-number value, which is written as "?".
KivInt KivFormatShortNumber(char* buffer, KivInt bufferSize, KivNum value, int precision, int& status);
