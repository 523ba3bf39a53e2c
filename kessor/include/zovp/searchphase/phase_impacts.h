// The tests over search phases that decide impact collection, read on the headers of La objects.
#pragma once

#include <cstdint>

#include "zovp/la/la_codes.h"

// The header of an object of the intermediate model as the phase tests read it: function code,
// sub-kind, arguments (the La object class itself is ZovLaObject, zovp/la/la_object.h).
struct ZovLaObjectHeader {
  std::int32_t kind;
  std::uint8_t subKind;
  std::int64_t argCount;
  const ZovLaObjectHeader* const* args;
};

// The function codes the phase tests read are the La op codes (ObjectArray, IntVarEval,
// VarLocalImpact, IntValueEval, SelectSmallest, SelectLargest, SearchPhase).

bool ZovPhasesLackChoosers(std::int64_t count, const ZovLaObjectHeader* const* phases);
bool ZovPhasesUseImpacts(std::int64_t count, const ZovLaObjectHeader* const* phases);
