// Bounds and coefficients of ranges and forall ranges changed and read from scripts: a range
// stores its new values and announces them; a forall range keeps nothing and announces a change
// record that the solvers which extracted it apply to their rows.
#pragma once

class KivConstraintI;
class KivExtractableArray;
class KivNumArray;
class KivNumVarI;
class KivSorvoI;

enum class KivQelRangeSide { Lower, Upper, Both };

// first is the lower bound (the upper one for Upper), second the upper bound for Both. A range
// whose bounds already have those values announces nothing.
void KivQelScriptSetRangeBounds(KivConstraintI* range, KivQelRangeSide side, double first, double second);
// The same for every range of an array of plain ranges or of forall ranges, from the elements at
// the same positions, announced once.
void KivQelScriptSetRangeArrayBounds(const KivExtractableArray& ranges, bool forAll, KivQelRangeSide side,
                                     const KivNumArray& first, const KivNumArray& second);
void KivQelScriptSetRangeCoef(KivConstraintI* range, KivNumVarI* var, double coef);
// The stored bound of a range; for a forall range the bound of its row in the solver
// (KivAlgorithm::NotExtractedException when the solver has no row for it).
double KivQelScriptGetRangeBound(KivConstraintI* range, KivSorvoI* sorvo, bool lower);
