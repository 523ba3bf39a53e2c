// What the solver object calls in the stages above its own: the root goals of the default and of the
// parallel search, the restoring of a solution, the decomposition of the search space for the
// workers, the default search's starting point and last decision, and the extractor manager. Each
// is declared here and defined by the stage that provides it, so that the solver includes nothing
// of those stages (the parts it owns: zovp/solver/solver_parts.h).
#pragma once

#include <vector>

class KivCPI;
class KivKSRSolverExtractorManagerI;
class KivSolutionI;
struct ZovDecisionRecord;
class ZovDefaultSearch;
class ZovKSRFloatExpI;
class ZovKSRGoalI;
class ZovKSRIntVarI;

// The search start of a solver without user goal: the user's La phases (converted at extraction)
// are prepared into the final list, each integer phase becomes an engine phase, and the default
// search is prepared with the decision variables, their degrees from presolve and the float
// decision variables. Answers the default goal (searchphase).
ZovKSRGoalI* KivCPPrepareDefaultSearch(KivCPI* solver, const std::vector<ZovKSRIntVarI*>& decisionVars,
                                       const std::vector<ZovKSRFloatExpI*>& floatDecisionVars);

// The master goal of a search without caller goal: starts the workers unless the solver replays
// (parallel).
ZovKSRGoalI* ZovMakeParallelMasterGoal(KivCPI* solver);

// A restore goal on the solver's manager (search).
ZovKSRGoalI* ZovKSRRestoreSolution(KivCPI* solver, KivSolutionI* solution);

// The step of a master's solve preparation: with ParallelSplitNbProblemPerWorker positive, the
// decomposition is emptied and, when the search has more than one worker, generated (parallel).
void ZovPrepareSearchDecomposition(KivCPI* solver);
// Whether the parameters ask for a decomposition of the master's search
// (ParallelSplitNbProblemPerWorker positive), before any combination is generated (parallel).
bool ZovSplitsSearch(const KivCPI* master);

// The default search's starting point: set (null clears it) and read (search).
void ZovSetStartingPoint(ZovDefaultSearch* search, const KivSolutionI* solution);
const KivSolutionI* ZovGetStartingPoint(const ZovDefaultSearch* search);
// The record of the default search's last decision, which the solver's manager holds (search).
ZovDecisionRecord* ZovGetLastDecision(ZovDefaultSearch* search);

// Makes the solver's manager and files it under "CPExtract"; the first solver of an environment
// also files the add-on, which gives the manager its default extractor. The solver keeps the
// manager (returned) (extraction).
KivKSRSolverExtractorManagerI* KivCPAttachExtractorManager(KivCPI* solver);
// Unfiles the manager and clears its extractors; the caller deletes it afterwards unless the
// environment is ending (the registry deletes what is still filed then) (extraction).
void KivCPDetachExtractorManager(KivCPI* solver, KivKSRSolverExtractorManagerI* manager);
