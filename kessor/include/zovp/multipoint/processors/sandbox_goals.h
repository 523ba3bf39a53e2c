// Sandbox goals: a goal run for its results only. Its effects on the search state (domains,
// trailed words) are undone afterwards, while what it added to pools stays, since pool contents
// are not trailed.
#pragma once

class KivCPI;
class KivKSRAnyPoolI;
class ZovKSRGoalI;

// Runs the goal, then undoes it; succeeds whether the goal succeeded or failed.
ZovKSRGoalI* ZovKSRBacktrackAndIgnoreFail(ZovKSRGoalI* goal);
// Runs the goal to its first success, then undoes it; succeeds exactly when the goal succeeded.
ZovKSRGoalI* ZovKSRBacktrack(ZovKSRGoalI* goal);
// Empties the pool (last element first, each with its removal event); backtracking does not refill it.
ZovKSRGoalI* ZovEmptyPool(KivCPI* solver, KivKSRAnyPoolI* pool);
