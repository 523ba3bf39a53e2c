// The conversion that a catalog record's convert operation runs: the catalog declares the lookup by
// position, the conversion stage defines it (src/convert/call_conversions.cpp), so that the catalog
// includes nothing of the conversion.
#pragma once

#include <cstdint>

class ZovLaCPConverter;
class ZovLaObject;

using ZovLaCallConversion = void (*)(ZovLaCPConverter& converter, ZovLaObject& call);

// The conversion of the record at a catalog position; null for the records that convert nothing.
ZovLaCallConversion ZovLaGetCallConversion(std::int64_t position);
