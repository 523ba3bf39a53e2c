// Basic scalar types of the modelling layer.
#pragma once

#include <cstdint>

// 64-bit signed integer of the modelling layer.
using KivInt = std::int64_t;
// IEEE double of the modelling layer.
using KivNum = double;
// Integer holding 0 or 1.
using KivBool = std::int64_t;

// Largest integer of the modelling layer (2^53-1): every integer converts exactly to a number.
inline constexpr KivInt KivIntMax = 9007199254740991LL;
