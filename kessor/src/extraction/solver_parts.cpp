// The parts of the solver object that the stages above its own provide, made and deleted for the
// solver (zovp/solver/solver_parts.h).
#include "zovp/extraction/cp_eval_helper.h"
#include "zovp/extraction/cp_extractor.h"
#include "zovp/parallel/decomposition.h"
#include "zovp/refiner/conflict_refiner.h"
#include "zovp/refiner/inference_explanation.h"
#include "zovp/search/default_search.h"
#include "zovp/searchphase/eval_list.h"
#include "zovp/searchphase/phase_extractor.h"
#include "zovp/searchphase/phase_preparer.h"
#include "zovp/solver/solver_part_defs.h"

template KivCPSearchPhaseExtractor* ZovMakeSolverPart<KivCPSearchPhaseExtractor>(KivCPI*);
template void ZovDeleteSolverPart<KivCPSearchPhaseExtractor>(KivCPSearchPhaseExtractor*);
template KivCPSearchPhasePreparer* ZovMakeSolverPart<KivCPSearchPhasePreparer>(KivCPI*);
template void ZovDeleteSolverPart<KivCPSearchPhasePreparer>(KivCPSearchPhasePreparer*);
template ZovEvalList* ZovMakeSolverPart<ZovEvalList>(KivCPI*);
template void ZovDeleteSolverPart<ZovEvalList>(ZovEvalList*);
template KivCPSearchDecomposition* ZovMakeSolverPart<KivCPSearchDecomposition>(KivCPI*);
template void ZovDeleteSolverPart<KivCPSearchDecomposition>(KivCPSearchDecomposition*);
template ZovDefaultSearch* ZovMakeSolverPart<ZovDefaultSearch>(KivCPI*);
template void ZovDeleteSolverPart<ZovDefaultSearch>(ZovDefaultSearch*);
template ZovConflictRefiner* ZovMakeSolverPart<ZovConflictRefiner>(KivCPI*);
template void ZovDeleteSolverPart<ZovConflictRefiner>(ZovConflictRefiner*);
template ZovInferenceExplanationMonitor* ZovMakeSolverPart<ZovInferenceExplanationMonitor>(KivCPI*);
template void ZovDeleteSolverPart<ZovInferenceExplanationMonitor>(ZovInferenceExplanationMonitor*);
// The evaluation helper is handed to the solver made; the extractor manager is made by its attach.
template void ZovDeleteSolverPart<KivCPEvalHelperI>(KivCPEvalHelperI*);
template void ZovDeleteSolverPart<KivKSRSolverExtractorManagerI>(KivKSRSolverExtractorManagerI*);
