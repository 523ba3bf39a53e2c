// Branching priorities and directions of the solver object's columns: kept per column position
// and copied to the library by the refresh of a mixed-integer problem.
#include <cmath>

#include "kiv/lp_extractor_manager.h"
#include "kiv/sorvo.h"
#include "sorvo/sorvo.h"

namespace {

// The integer part of (number + 0.5), truncated toward zero.
int roundedPriority(KivNum number) { return static_cast<int>(std::trunc(number + 0.5)); }

}  // namespace

// Lengthens both tables to one entry per column, with zero in the new places. Zero means that
// nothing is set: the getters return it for a column past the end, and syncOrder skips a column
// whose two values are zero. The setters and deleters call this before they index by column, since
// columns may have been added after the last call.
void KivSorvoI::growOrderTables() {
  if (priorities_.getCount() < nCols_) priorities_.lengthenZeroed(nCols_);
  if (directions_.getCount() < nCols_) directions_.lengthenZeroed(nCols_);
}

// Turns a variable into its column position; a variable without a column ends in
// throwNotExtracted, so callers index with the result directly.
int KivSorvoI::orderColumnOf(KivExtractableI* var) {
  int* slot = columnSlotOf(var);
  if (slot == nullptr) throwNotExtracted(var);
  return *slot;
}

void KivSorvoI::setPriority(KivExtractableI* var, KivNum number) {
  // The lookup comes first, so an unextracted variable leaves the flag and the tables as they
  // were.
  int column = orderColumnOf(var);
  orderPending_ = true;
  growOrderTables();
  priorities_[column] = roundedPriority(number);
}

void KivSorvoI::setPriorities(const KivExtractableArray& vars, const KivNumArray& numbers) {
  // The flag is set before the loop because an unextracted variable stops the loop halfway, and
  // the priorities stored up to then still have to reach the library. The numbers must be at least
  // as many as the variables; 2.4 is stored as 2 and 2.5 as 3.
  orderPending_ = true;
  growOrderTables();
  for (KivInt k = 0; k < vars.getSize(); ++k) {
    KivExtractableI* var = vars.getPointer(k);
    if (var == nullptr) continue;
    priorities_[orderColumnOf(var)] = roundedPriority(numbers[k]);
  }
}

void KivSorvoI::setPriorities(const KivExtractableArray& vars, const KivIntArray& numbers) {
  orderPending_ = true;
  growOrderTables();
  for (KivInt k = 0; k < vars.getSize(); ++k) {
    KivExtractableI* var = vars.getPointer(k);
    if (var == nullptr) continue;
    priorities_[orderColumnOf(var)] = roundedPriority(static_cast<KivNum>(numbers[k]));
  }
}

KivNum KivSorvoI::getPriority(KivExtractableI* var) {
  int* slot = columnSlotOf(var);
  // Reading does not grow the table, so a column added since the last write may lie past its end
  // and reads as 0.
  if (slot == nullptr || *slot >= priorities_.getCount()) return 0.0;
  return static_cast<KivNum>(priorities_[*slot]);
}

void KivSorvoI::delPriority(KivExtractableI* var) {
  int column = orderColumnOf(var);
  orderPending_ = true;
  growOrderTables();
  priorities_[column] = 0;
}

void KivSorvoI::delPriorities(const KivExtractableArray& vars) {
  orderPending_ = true;
  growOrderTables();
  for (KivInt k = 0; k < vars.getSize(); ++k) {
    int* slot = columnSlotOf(vars.getPointer(k));
    // Unlike delPriority, the array form passes over variables that have no column.
    if (slot != nullptr) priorities_[*slot] = 0;
  }
}

void KivSorvoI::setDirection(KivExtractableI* var, int direction) {
  int column = orderColumnOf(var);
  orderPending_ = true;
  growOrderTables();
  directions_[column] = direction;
}

int KivSorvoI::getDirection(KivExtractableI* var) {
  int* slot = columnSlotOf(var);
  if (slot == nullptr || *slot >= directions_.getCount()) return 0;
  return directions_[*slot];
}

void KivSorvoI::delDirection(KivExtractableI* var) {
  int column = orderColumnOf(var);
  orderPending_ = true;
  growOrderTables();
  directions_[column] = 0;
}

void KivSorvoI::delDirections(const KivExtractableArray& vars) {
  orderPending_ = true;
  growOrderTables();
  for (KivInt k = 0; k < vars.getSize(); ++k) {
    int* slot = columnSlotOf(vars.getPointer(k));
    if (slot != nullptr) directions_[*slot] = 0;
  }
}

// Replaces the tables with the order held by the library. Both are zeroed first because the
// library's list names columns one by one, and a column it leaves out must end up at 0.
void KivSorvoI::reloadOrder() {
  growOrderTables();
  for (KivInt j = 0; j < priorities_.getCount(); ++j) priorities_[j] = 0;
  for (KivInt j = 0; j < directions_.getCount(); ++j) directions_[j] = 0;
  int count = 0;
  int surplus = 0;
  int status = SVOLgetorder(svoEnv_, svoLp_, &count, nullptr, nullptr, nullptr, 0, &surplus);
  if (status != 0 && status != SVOERR_NEGATIVE_SURPLUS) raiseError(status);
  // The first call offers no room, so a negative surplus gives the size needed: -3 means three
  // entries, and the second call gets buffers of three.
  if (surplus < 0) {
    KivSorvoBuffer<int> columns(-surplus);
    KivSorvoBuffer<int> priorities(-surplus);
    KivSorvoBuffer<int> directions(-surplus);
    columns.lengthenZeroed(-surplus);
    priorities.lengthenZeroed(-surplus);
    directions.lengthenZeroed(-surplus);
    check(SVOLgetorder(svoEnv_, svoLp_, &count, columns.getData(), priorities.getData(), directions.getData(), -surplus,
                       &surplus));
    for (int i = 0; i < count; ++i) {
      int column = columns[i];
      if (column < 0 || column >= priorities_.getCount()) continue;
      directions_[column] = directions[i];
      priorities_[column] = priorities[i];
    }
  }
  // Tables and library now agree, so syncOrder has nothing to send.
  orderPending_ = false;
}
