// The conversion of one La call into engine objects, per catalog record: the record's convert
// operation runs the conversion of its catalog position, which builds the engine object from the
// conversions of the call's operands and records it with the converter.
#pragma once

#include <cstdint>

class ZovLaCPConverter;
class ZovLaObject;
class ZovKSRIntVarI;

using ZovLaCallConversion = void (*)(ZovLaCPConverter& converter, ZovLaObject& call);

// One record's conversion.
struct ZovLaCallConversionEntry {
  std::int32_t position;
  ZovLaCallConversion convert;
};

// The conversion of the record at a catalog position; null for the records that convert nothing
// and for those whose engine objects do not exist here (the scheduling records).
ZovLaCallConversion ZovLaGetCallConversion(std::int64_t position);

// A new engine integer variable from an integer variable's own definition (its range, or exactly its
// explicit values), named like the La variable; not recorded.
ZovKSRIntVarI* ZovLaMakeEngineIntVar(ZovLaCPConverter& converter, const ZovLaObject& var);
