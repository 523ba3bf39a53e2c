// Bound-sensitivity ranges of decision variables in a solver's solution, computed for every column
// at once and kept on the solver until its results change.
#pragma once

class KivExtractableI;
class KivSorvoI;

// The ranges of the variable's column in field order: the lower bound's lower and upper limits, then
// the upper bound's. KivWrongUsage "BoundSA: 0 column" for a solver without columns, the solver's
// exception when the library cannot range its problem, not extracted for a variable without column.
void KivQelScriptGetBoundSA(KivSorvoI* sorvo, KivExtractableI* var, double ranges[4]);
