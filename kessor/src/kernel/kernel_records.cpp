/*
 * Sets up and resets a solver settings record, and links the cells of a block into a chain.
 */
#include "zovp/kernel/kernel_records.h"

#include "zovp/kernel/manager.h"

ZovSolverSettingsRecord::ZovSolverSettingsRecord(void* solverObject)
    : solver(solverObject), values{2, 1, 1, 1, 1, 0, 1}, spare(0) {}

void ZovSolverSettingsRecord::reset(ZovManagerI* manager) {
  static const std::int32_t resetValues[7] = {1, 1, 1, 1, 1, 0, 1};
  // A trail entry restores the whole word that starts at each value.
  if (!manager->isInEditMode())
    for (auto& v : values) manager->saveValue(&v);
  // The first value is 2 after construction but becomes 1 here.
  for (int i = 0; i < 7; ++i) values[i] = resetValues[i];
}

ZovCellBlock::ZovCellBlock(ZovCellBlock* previousBlock, Cell* lastLink) : previous(previousBlock) {
  // Cells 0 to 254 point to their successor; cell 255 continues into lastLink.
  for (int i = 0; i < 255; ++i) cells[i].next = &cells[i + 1];
  cells[255].next = lastLink;
}
