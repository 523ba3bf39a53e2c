// The basic goals over integer variables: generate (with the variable choosers), instantiate, set
// and remove a value (defined with the searches, kessor/src/search/search_goals.cpp).
#pragma once

#include <cstdint>

class ZovKSRGoalI;
class ZovKSRIntVarI;
class ZovManagerI;

// Array of variable pointers that the generate goals walk: the size is in the word before the first
// element.
using ZovIntVarPtrArray = ZovKSRIntVarI* const*;
inline std::int64_t ZovArraySize(ZovIntVarPtrArray array) { return reinterpret_cast<const std::int64_t*>(array)[-1]; }
// Makes an array on the manager's solver heap.
ZovKSRIntVarI** ZovMakeIntVarArray(ZovManagerI* manager, std::int64_t size, ZovKSRIntVarI* const* vars);

// A variable chooser: index into the array, -1 when none is left.
using ZovKSRIntVarChooser = std::int64_t (*)(ZovIntVarPtrArray array);
std::int64_t ZovChooseFirstUnboundInt(ZovIntVarPtrArray array);
std::int64_t ZovChooseMinSizeInt(ZovIntVarPtrArray array);

// A value chooser: the value to try first for a variable.
class ZovKSRIntValueChooserI {
public:
  virtual ~ZovKSRIntValueChooserI();
  virtual std::int64_t choose(ZovKSRIntVarI* var) = 0;
};

ZovKSRGoalI* ZovKSRGenerate(ZovIntVarPtrArray array, ZovKSRIntVarChooser chooser = &ZovChooseFirstUnboundInt);
ZovKSRGoalI* ZovKSRInstantiate(ZovKSRIntVarI* var, ZovKSRIntValueChooserI* chooser = nullptr);
ZovKSRGoalI* ZovKSRSetValue(ZovKSRIntVarI* var, std::int64_t value);
ZovKSRGoalI* ZovKSRRemoveValue(ZovKSRIntVarI* var, std::int64_t value);
