// Kernel records whose data belong to other parts of the solver: the solver's settings record and
// the propagation queue's cell blocks.
#pragma once

#include <cstdint>

class ZovManagerI;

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
