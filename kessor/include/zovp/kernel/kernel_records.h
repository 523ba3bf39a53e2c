// Kernel records whose data belong to other parts of the solver: the tests over search phases that
// decide impact collection, the solver's settings record and the propagation queue's cell blocks.
#pragma once

#include <cstdint>

#include "zovp/la/la_codes.h"

class ZovManagerI;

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

// Settings record of a solver object: seven 32-bit values and a spare word.
struct ZovSolverSettingsRecord {
  void* solver;
  std::int32_t values[7];
  std::int32_t spare;

  explicit ZovSolverSettingsRecord(void* solverObject);
  // Records each value on the trail (outside edit mode), then the reset values.
  void reset(ZovManagerI* manager);
};

// 256 cells of three words, then the link to an earlier block.
struct ZovCellBlock {
  struct Cell {
    Cell* next;
    std::int64_t payload[2];
  };
  Cell cells[256];
  ZovCellBlock* previous;
  ZovCellBlock(ZovCellBlock* previousBlock, Cell* lastLink);
};
