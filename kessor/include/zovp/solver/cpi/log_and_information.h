// The solver's search log and information: counters, statistics, the log's texts, the profiler and the search callback.
// Member declarations of KivCPI, read inside the class body in zovp/solver/solver.h: include that
// header, not this one.

// The value of an information item: KivCP::Exception "Unknown information" for an undefined id.
double getInfoValue(KivInt id) const;
const ZovInfoManager* getInformation() const { return information_.get(); }
std::int64_t getNumberOfBranches() const;
std::int64_t getNumberOfFails() const;
std::int64_t getNumberOfChoicePoints() const;
std::int64_t getNumberOfIntegerVariables() const;
// The interval and sequence variables of the converted model's scheduler (0 without one).
std::int64_t getNumberOfIntervalVariables() const;
std::int64_t getNumberOfIntervalSequenceVariables() const;
std::int64_t getNumberOfModelVariables() const;
// An object destroyed when the search backtracks over this point (zovp/search/search_services.h).
template <class T>
class DestroyActionI;
template <class T>
void addDestroyAction(T* object);
// The strong annotations of the La model.
std::int64_t getNumberOfStrongAnnotations() const;
// Counter i (0 added, 1 removed, 2 aggregated, 3 generated, 4 other) of the presolve.
std::int64_t getPresolveCounter(int i) const;
// 1 with a user goal or for an enumeration (a search for all solutions without objective: one
// search meets each solution once); else Workers, Auto read as the machine's cores; at least 1.
std::int64_t getEffectiveWorkers() const;
bool isParallel() const;
// Whether the search being started or run is the parallel search of a master: no user goal, no
// replay or restore, parallel search in use and phases that the workers can take over.
bool runsParallelSearch() const;
// Ends the parallel search this solver drives, if any (once: its workers are joined and its
// statistics kept).
void endParallelSearch();
std::int64_t getSearchType() const { return static_cast<std::int64_t>(getParameterValue(ZovParamSearchType)); }
double getRootExtractionTime() const;
double getRootPresolveTime() const;
double getRootTotalTime() const;
// 0 without objective, +infinity before the objective has a value or for a lexicographic one.
double getEffectiveOptimalityTolerance() const;
// Bytes in use by the solver's heaps, engine stores and allocators.
std::uint64_t getMemoryUsage() const;
// Unfixed decision variables and the base-2 log of the product of their domain sizes.
std::int64_t getCurrentSearchSize() const;
double getLogSearchSpace() const;
std::int64_t getNumberOfPhases() const;
const std::vector<ZovKSRIntVarI*>& getDecisionVariables() const { return decisionIntVars_; }
const std::vector<ZovKSRFloatExpI*>& getDecisionFloatVariables() const { return decisionFloatVars_; }
// The text of the log's "Branch decision" column (a new array the caller deletes with delete[]);
// the last-decision record is reset afterwards.
char* getDecisionText(bool forSolution) const;
// The shared output lock: the engine mutex while the solver belongs to a parallel search.
// lockSharedOutput answers whether it took the lock; unlockSharedOutput gives a taken one back.
bool lockSharedOutput() const;
void unlockSharedOutput() const;
void printLoadTimeoutReport() const;
// The report of a search that startNewSearch began after the time limit was spent, written once:
// by its goal, or by the first next when a propagation left pending ended the search before it.
void writePendingLoadTimeoutReport();
void printMemoryLine(std::ostream& os) const;
void printSolveTimeLine(std::ostream& os) const;
ZovSolverSearchLogI* getSearchLog() const { return searchLog_.get(); }
KivInt getEnding() const { return ending_; }
std::uint64_t getStartMemoryUsage() const { return startMemoryUsage_; }
double getStartLogSearchSpace() const { return startLogSearchSpace_; }
std::int64_t getStartNonFixedCount() const { return startNonFixedCount_; }
// Profiler phases: the state taken and the section begun; the open phase closed.
void openProfilerSection(KivInt state, KivInt section, const char* label);
void closeProfilerPhase();
// Refuses a propagation trace with a parallel or non-depth-first search.
void checkPropagationLog() const;
// The propagation trace, made anew before each conversion of the model unless PropagationLog is
// Quiet (then none), and installed as the engine's queue monitor.
void setupPropagationTrace();
ZovPropagationTraceI* getPropagationTrace() const { return propagationTrace_.get(); }

// The log's period.
KivInt getLogPeriod() const { return logPeriod_; }
void setLogPeriod(KivInt v) { logPeriod_ = v; }

// The profiler and the search callback.
KivCPProfilerI* getProfiler() const { return profiler_; }
// Puts another profiler in place of the solver's own (which comes back with null); the solver
// does not own it.
void setProfiler(KivCPProfilerI* profiler) { profiler_ = profiler ? profiler : ownProfiler_; }
// The search callback (not owned; null for none) and its period in seconds of process time.
void setSearchCallback(KivCPSearchCallbackI* callback, double period);
KivCPSearchCallbackI* getSearchCallback() const { return searchCallback_; }
// Passes a search event to the search callback while a solver activity runs.
void notifySearchCallback(KivInt event);
void notifySearchCallbackPeriodic() { notifySearchCallback(1); }
