// Goals that move an integer variable towards a target value: bisection towards the target
// (always trying the half holding it first), the same from below or from above only, the nearer of
// the two, and the store of a fixed variable's value into a cell.
#pragma once

#include <cstdint>

class KivCPI;
class ZovKSRGoalI;
class ZovKSRIntVarI;

// Fixes the variable by bisection, trying first the half that holds the target; fails when the
// domain empties.
ZovKSRGoalI* ZovSetNear(KivCPI* solver, ZovKSRIntVarI* variable, std::int64_t value);
// Variable <= value, then ZovSetNear.
ZovKSRGoalI* ZovSetNearDown(KivCPI* solver, ZovKSRIntVarI* variable, std::int64_t value);
// Variable >= value + 1, then ZovSetNear.
ZovKSRGoalI* ZovSetNearUp(KivCPI* solver, ZovKSRIntVarI* variable, std::int64_t value);
// Tries both sides with the state restored after each, then fixes the variable to the value found
// nearer to the target (a coin of the solver's generator breaks a tie).
ZovKSRGoalI* ZovSetNearest(KivCPI* solver, ZovKSRIntVarI* variable, std::int64_t value);
// Writes the variable's value into the cell.
ZovKSRGoalI* ZovStoreVarValue(KivCPI* solver, ZovKSRIntVarI* variable, std::int64_t* cell);
