// Status codes of interpreter operations and type codes of script values.
#pragma once

using WuxStatus = int;

inline constexpr WuxStatus WUX_STAT_OK = 0;
inline constexpr WuxStatus WUX_STAT_ERROR = 1;         // an exception is pending in the machine
inline constexpr WuxStatus WUX_STAT_NOT_FOUND = 2;     // member or variable absent; nothing pending
inline constexpr WuxStatus WUX_STAT_REFUSED = 3;       // deletion refused without an error
inline constexpr WuxStatus WUX_STAT_NOT_NUMBER = 5;    // no numeric conversion; nothing pending
inline constexpr WuxStatus WUX_STAT_OUT_OF_RANGE = 6;  // outside the 32-bit range
inline constexpr WuxStatus WUX_STAT_NOT_INTEGRAL = 7;  // not an integral value

enum WuxType : int {
  WUX_TYPE_UNDEFINED = 0,
  WUX_TYPE_BOOLEAN = 1,
  WUX_TYPE_NUMBER = 2,
  WUX_TYPE_STRING = 3,
  WUX_TYPE_ARRAY = 4,
  WUX_TYPE_DATE = 5,
  WUX_TYPE_NULL = 6,
  WUX_TYPE_HOST = 7,
  WUX_TYPE_OBJECT = 8,
};
