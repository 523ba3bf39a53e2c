// The detailed status of the last optimisation, its mapping to the algorithm status, the
// refresh of the library's problem and the names of the status codes.
#include <ostream>

#include "kiv/sorvo.h"
#include "kiv/sorvo_cache.h"
#include "sorvo/sorvo.h"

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

}  // namespace

// A code without an entry writes nothing. The table expects codes already folded by
// MapLibraryStatus: 101 has no entry because it becomes 1.
std::ostream& KivSorvoWriteStatus(std::ostream& os, int code) {
  for (const StatusName& entry : StatusNames) {
    if (entry.code == code) return os << entry.name;
  }
  return os;
}

// Folds the library's codes for integer problems onto the general ones where both mean the same,
// for example 108 to 11. Codes without a counterpart, such as 102, pass through, and a folded code
// is not changed by a second call.
int KivSorvoI::MapLibraryStatus(int code) {
  switch (code) {
    case 101:
      return 1;
    case 103:
      return 3;
    case 107:
    case 108:
      return 11;
    case 113:
    case 114:
      return 13;
    case 115:
      return 5;
    case 118:
      return 2;
    case 119:
      return 4;
    case 127:
      return 23;
    case 131:
    case 132:
      return 25;
    default:
      break;
  }
  // The six relaxation codes keep their order: 120 becomes 14 and 125 becomes 19.
  if (code >= 120 && code <= 125) return code - 106;
  return code;
}

// Expects a code from MapLibraryStatus; a raw 101 would end as Error. primal and dual matter only
// for runs that stopped early or ended with a point not known to be optimal.
KivInt KivSorvoI::MapAlgorithmStatus(int code, int primal, int dual) {
  switch (code) {
    case 0:
    case 6:
    case 106:
    case 110:
    case 112:
    case 117:
      return KivAlgorithm::Unknown;
    case 1:
    case 5:
    case 102:
    case 129:
    case 130:
      return KivAlgorithm::Optimal;
    case 2:
      return KivAlgorithm::Unbounded;
    case 3:
    case 15:
    case 17:
    case 19:
    case 31:
      // An optimal relaxation or a minimal conflict says that the model as written has no
      // solution.
      return KivAlgorithm::Infeasible;
    case 4:
      return KivAlgorithm::InfeasibleOrUnbounded;
    case 10:
    case 11:
    case 12:
    case 13:
    case 21:
    case 22:
    case 24:
    case 25:
    case 126:
      // A stopped run counts as feasible only when it left a primal feasible point.
      return primal == 1 ? KivAlgorithm::Feasible : KivAlgorithm::Unknown;
    case 14:
    case 16:
    case 18:
    case 30:
      return KivAlgorithm::Feasible;
    case 23:
    case 104:
    case 105:
    case 109:
    case 111:
    case 116:
    case 128:
      // These codes already imply a point, so the dual side alone decides whether it is called
      // optimal.
      return dual != 0 ? KivAlgorithm::Optimal : KivAlgorithm::Feasible;
    default:
      break;
  }
  if (code >= 32 && code <= 39) return KivAlgorithm::Unknown;
  return KivAlgorithm::Error;
}

// Sends cached changes to the library's problem. Unforced calls do so only under eagerFlush_; code
// that reads the problem or starts a run must force it.
void KivSorvoI::refreshStatus(bool force) {
  if (!force && !eagerFlush_) return;
  // Comes first, since the steps below work on the problem with its changes applied.
  check(KivSorvoCache::hookOf(cache_)->flush(svoEnv_, svoLp_));
  if (!typeSynced_ || orderPending_) {
    syncProblemType();
    syncOrder();
  }
  // Pool filters are passed on only while the problem is mixed integer.
  if (poolFilters_.getCount() > 0 && isMixedInteger()) syncPoolFilters();
}

int KivSorvoI::getSorvoStatus() {
  refreshStatus(true);
  return status_;
}

KivInt KivSorvoI::getStatus() const {
  // Refreshing changes the object, so the const is cast away. It precedes the two feasibility
  // tests, so that they see the current problem.
  auto* self = const_cast<KivSorvoI*>(this);
  self->refreshStatus(true);
  int dual = self->isDualFeasible() ? 1 : 0;
  int primal = self->isPrimalFeasible() ? 1 : 0;
  return MapAlgorithmStatus(status_, primal, dual);
}

KivNum KivSorvoI::getSorvoTime() {
  double time = 0.0;
  check(SVOLgettime(svoEnv_, &time));
  return time;
}

// Called by finishRun after each run; the getters read this kept, already folded code.
void KivSorvoI::storeStatus() { status_ = MapLibraryStatus(SVOLgetstat(svoEnv_, svoLp_)); }
