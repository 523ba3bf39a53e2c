// The conversion that a catalog record's convert operation runs: the catalog declares the lookup by
// position, the conversion stage defines it (src/convert/call_conversions.cpp), so that the catalog
// includes nothing of the conversion.
#pragma once

#include <cstdint>

class ZovLaCPConverter;
class ZovLaObject;
class ZovLaLinearizer;

using ZovLaCallConversion = void (*)(ZovLaCPConverter& converter, ZovLaObject& call);

// The conversion of the record at a catalog position; null for the records that convert nothing.
ZovLaCallConversion ZovLaGetCallConversion(std::int64_t position);

// The linearisation that a catalog record's linearize operation runs, looked up the same way.
using ZovLaCallLinearization = void (*)(ZovLaLinearizer& linearizer, ZovLaCPConverter& converter,
                                        const ZovLaObject& call);
// The linearisation of the record at a catalog position; null for the records that linearise nothing.
ZovLaCallLinearization ZovLaGetCallLinearization(std::int64_t position);
