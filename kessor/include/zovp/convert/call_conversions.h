// The conversion of one La call into engine objects, per catalog record: the record's convert
// operation runs the conversion of its catalog position, which builds the engine object from the
// conversions of the call's operands and records it with the converter.
#pragma once

#include <cstdint>

#include "zovp/catalog/catalog_conversion.h"

class ZovLaCPConverter;
class ZovLaObject;
class ZovKSRIntVarI;

// One record's conversion.
struct ZovLaCallConversionEntry {
  std::int32_t position;
  ZovLaCallConversion convert;
};

// How the table holds the record at a catalog position: every record either converts, or is listed
// with the reason it converts nothing here.
enum class ZovLaConversionKind : std::uint8_t {
  Unlisted,           // in no list (a fault of the table)
  Converts,           // its conversion builds the engine object
  SchedulingRecord,   // scheduling records without engine objects yet: their conversion refuses them
  SearchDescription,  // evaluators, selectors, choosers and phases: the search phase builder reads them
  NoEngineObject,     // a call the conversion leaves without an engine object
  ListedTwice,        // in two lists (a fault of the table)
};

// How the table holds the record at a catalog position (Unlisted outside the catalog).
ZovLaConversionKind ZovLaGetConversionKind(std::int64_t position);

// A new engine integer variable from an integer variable's own definition (its range, or exactly its
// explicit values), named like the La variable; not recorded.
ZovKSRIntVarI* ZovLaMakeEngineIntVar(ZovLaCPConverter& converter, const ZovLaObject& var);
