// Names of the detailed status codes of the Sorvo library.
#include <ostream>

#include "kiv/sorvo.h"

namespace {

struct StatusName {
  int code;
  const char* name;
};

// The trailing blanks of some names belong to them.
constexpr StatusName StatusNames[] = {
    {0, "Unknown"},
    {1, "Optimal"},
    {2, "Unbounded"},
    {3, "Infeasible"},
    {4, "InfOrUnbd"},
    {5, "OptimalInfeas"},
    {6, "NumBest"},
    {10, "AbortItLim "},
    {11, "AbortTimeLim"},
    {12, "AbortObjLim"},
    {13, "AbortUser"},
    {14, "FeasibleRelaxedSum "},
    {15, "OptimalRelaxedSum"},
    {16, "FeasibleRelaxedInf"},
    {17, "OptimalRelaxedInf"},
    {18, "FeasibleRelaxedQuad"},
    {19, "OptimalRelaxedQuad"},
    {20, "OptimalFaceUnbounded"},
    {21, "AbortPrimObjLim"},
    {22, "AbortDualObjLim"},
    {23, "Feasible"},
    {24, "FirstOrder"},
    {25, "AbortDetTimeLim"},
    {30, "ConflictFeasible"},
    {31, "ConflictMinimal "},
    {32, "ConflictAbortContradiction"},
    {33, "ConflictAbortTimeLim"},
    {34, "ConflictAbortItLim "},
    {35, "ConflictAbortNodeLim "},
    {36, "ConflictAbortObjLim"},
    {37, "ConflictAbortMemLim"},
    {38, "ConflictAbortUser"},
    {39, "ConflictAbortDetTimeLim"},
    {102, "OptimalTol"},
    {104, "SolLim"},
    {105, "NodeLimFeas"},
    {106, "NodeLimInfeas"},
    {109, "FailFeas"},
    {110, "FailInfeas"},
    {111, "MemLimFeas"},
    {112, "MemLimInfeas"},
    {116, "FailFeasNoTree "},
    {117, "FailInfeasNoTree"},
    {126, "AbortRelaxed"},
    {128, "PopulateSolLim"},
    {129, "OptimalPopulated"},
    {130, "OptimalPopulatedTol"},
    {133, "Unbounded"},
};

} // namespace

std::ostream& KivSorvoWriteStatus(std::ostream& os, int code) {
  for (const StatusName& entry : StatusNames) {
    if (entry.code == code) return os << entry.name;
  }
  return os;
}
