// Texts that qelsolve writes to its result files.
#pragma once

#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/types.h"

// Number of values in one row of the value matrix.
inline constexpr KivInt KivValueMatrixRowWidth = 1490;

// The value matrix in QEL data syntax: "zs=#[", then for each row i from 1 to trunc(rows):
// i, ": [", the row's values separated by ", ", "]", "," and a line break; then "]#;".
// Raises KivException, before writing anything, when the values do not fill the rows.
void KivWriteValueMatrix(std::ostream& os, const KivNumArray& values, KivNum rows);

// Summary line of a solved run: id, n, c, status name, 1 and the objective, tab-separated.
void KivWriteSolvedSummary(std::ostream& os, KivNum id, KivNum n, KivNum c, int status, KivNum objective);

// Summary line of a run without solution: id, n, c, status name, 0 and -1, each followed by a tab.
void KivWriteNoSolutionSummary(std::ostream& os, KivNum id, KivNum n, KivNum c, int status);

// Block of the value-matrix file for a run without solution: the "Id=", "Sorvo Status= " and
// "Sorvo ObjValue= " lines and an empty line.
void KivWriteNoSolutionReport(std::ostream& os, KivNum id, int status, KivNum bestBound);
