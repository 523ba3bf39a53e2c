/*
 * Formats the result texts on the caller's streams, whose precision governs the numbers: a default
 * string stream shows id 12345678 as 1.23457e+07.
 */
#include "result_writer.h"

#include <cmath>
#include <ostream>
#include <sstream>

#include "kiv/exception.h"
#include "kiv/sorvo.h"

void KivWriteValueMatrix(std::ostream& os, const KivNumArray& values, KivNum rows) {
  const KivInt count = values.getSize();
  const KivNum wholeRows = std::trunc(rows);
  KivInt rowCount = 0;
  // A count below 1, such as 0.9, or a NaN leaves no rows and gives "zs=#[]#;".
  if (wholeRows >= 1) {
    const KivInt fullRows = count / KivValueMatrixRowWidth;
    // Comparing before the cast keeps a huge count from overflowing KivInt. With 2980 values
    // fullRows is 2: 2.9 rows pass as 2, 3 raise.
    if (wholeRows > static_cast<KivNum>(fullRows)) {
      std::ostringstream text;
      text << "The value matrix needs " << wholeRows << " rows of " << KivValueMatrixRowWidth
           << " values, but z has only " << count << " variables.";
      throw KivException(text.str().c_str(), 1);
    }
    rowCount = static_cast<KivInt>(wholeRows);
  }
  os << "zs=#[";
  for (KivInt row = 1; row <= rowCount; ++row) {
    // Labels count from 1 but values from 0, so row 2 starts at index 1490.
    const KivInt first = (row - 1) * KivValueMatrixRowWidth;
    os << row << ": [";
    for (KivInt col = 0; col + 1 < KivValueMatrixRowWidth; ++col) os << values[first + col] << ", ";
    os << values[first + KivValueMatrixRowWidth - 1] << "]"
       << "," << '\n';
  }
  os << "]#;";
}

void KivWriteSolvedSummary(std::ostream& os, KivNum id, KivNum n, KivNum c, int status, KivNum objective) {
  os << id << '\t' << n << '\t' << c << '\t';
  KivSorvoWriteStatus(os, status);
  os << '\t' << 1 << '\t' << objective << '\n';
}

void KivWriteNoSolutionSummary(std::ostream& os, KivNum id, KivNum n, KivNum c, int status) {
  os << id << '\t' << n << '\t' << c << '\t';
  KivSorvoWriteStatus(os, status);
  os << '\t' << "0" << '\t' << "-1" << '\t' << '\n';
}

void KivWriteNoSolutionReport(std::ostream& os, KivNum id, int status, KivNum bestBound) {
  os << "Id=" << id << '\n';
  os << "Sorvo Status= ";
  KivSorvoWriteStatus(os, status);
  os << '\n';
  // An infeasible model can bring an infinite bound, printed as "inf".
  os << "Sorvo ObjValue= " << bestBound << '\n';
  os << '\n';
}
