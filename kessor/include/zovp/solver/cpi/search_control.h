// The solver's search control: searches, their events and the changes applied before them.
// Member declarations of KivCPI, read inside the class body in zovp/solver/solver.h: include that
// header, not this one.

// The phases given (may be null or empty) stand in for the solver's own for this search.
bool solveImpl(const KivKSRGoalI* goal, const KivArrayI* phases = nullptr);
ZovKSRSearchI* startNewSearchImpl(const KivKSRGoalI* goal, const KivArrayI* phases = nullptr);
// The solver's own phases become those of the array (none when null); the next search converts
// them, also when the model was extracted before.
void setSearchPhases(const KivArrayI* phases);
bool next();
void endSearch();
// The nested forms, allowed only from inside the innermost running search.
bool solveSubSearch(ZovKSRGoalI* goal, bool restore);
ZovKSRSearchI* newSearch(ZovKSRGoalI* goal);
// One propagation of the model (with the object when given, kept when keep is set).
bool propagate(KivExtractableI* object = nullptr, bool keep = false);
// Within the running search: extracts the object into the La model, converts it and posts what
// it became; undone when the search backtracks over it.
void propagateNow(KivExtractableI* object);
// Leaves the immediate mode of the extractor and the converter, with the extraction word given.
void endImmediateMode(KivInt extracting);
// What an immediate propagation extracted and converted, copied on the manager's heap.
struct ImmediateExtraction {
  KivExtractableI** extractables = nullptr;
  std::int64_t extractableCount = 0;
  ZovLaObject** laObjects = nullptr;
  std::int64_t laObjectCount = 0;
  const ZovLaObject** converted = nullptr;
  std::int64_t convertedCount = 0;
  // The object propagated and its use count before.
  KivExtractableI* target = nullptr;
  KivInt targetCount = 0;
};
// Forgets such an extraction: the use counts of its extractables become 0, the converter forgets
// its conversions, and its La objects leave the extractor and the La model.
void forgetLaExtraction(const ImmediateExtraction& record);
// True when the presolved model holds every object of the La model at its index, with the same
// operation, arguments, membership and variable domains (computed once a conversion).
bool isPresolvedModelACopy();
// Reseeds the engine's random generator with "RandomSeed" when "SeedRandomOnSolve" is 1.
void reseedOnSolve();
void abortSearch();
bool isAborted() const;
bool replay();
// The solution's values into the engine: inside a search as a nested solve, else as a solve.
bool restore(const KivSolution& solution);
void add(ZovKSRConstraintI* constraint);
bool hasObjective() const { return objective_ != nullptr; }
bool isReplaying() const { return replaying_ != 0; }
bool isRestoring() const { return restoring_ != 0; }
std::int64_t getSolutionCount() const;
std::int32_t getStopKind() const;
// 12 plus the manager's stop kind; 12 while a search is active.
KivInt getFailStatus() const;
KivInt getSearchState() const { return searchState_; }
bool hasNoUserGoal() const { return noUserGoal_ != 0; }
// The root goal of every top-level search (the execution of the setup goal).
ZovKSRGoalI* buildRootGoal();
// The engine's events of a top-level search, told through the solver's monitor.
void beforePost();
void afterPost();
void beforeSearch();
void afterSuccess();
void afterFailure();
void afterSearch();
// The shared objective bound: the lower bound of the objective's first criterion known to the
// solver. A top-level search of a solver that is not a worker resets it after posting the model
// to the objective's root minimum; the large-neighbourhood search of the solver and of its workers
// raises it. Raising keeps the larger value; both read and raise take the process-wide engine mutex,
// because workers raise their master's bound from their own threads.
void raiseLowBound(double value);
double getLowBound() const;
// The solver whose shared objective bound a search of this solver raises: the master of a worker,
// else the solver itself.
KivCPI* getSharedBoundHolder() {
  if (workerNumber_ != 0 && master_) return master_;
  return boundHolder_ ? boundHolder_ : this;
}
void markAfterExtraction();
void goToAfterExtraction();
void endSearchCallback();
// Ends the open top-level search of a complete search that an exception left.
void abandonSearch();
// The default search's starting point: a copy of the solution, or none.
void setStartingPoint(const KivSolution& solution);
void clearStartingPoint();
void setExternalStop(KivCPExternalStopI* stop) { externalStop_ = stop; }
KivCPExternalStopI* getExternalStop() const { return externalStop_; }
