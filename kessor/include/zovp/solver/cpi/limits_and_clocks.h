// The solver's limits and clocks: the search limits, the activities and the clocks they run.
// Member declarations of KivCPI, read inside the class body in zovp/solver/solver.h: include that
// header, not this one.

// Whether the time limit is passed while an activity runs.
bool isTimeLimitReached() const;
double getRootSolveTime() const;
double getExtractionTime() const;
double getPresolveTime() const;
void startExtractionClock();
void stopExtractionClock();
KivCPSolverLimitI* makeSearchLimit();
void lockSearchClocks() {}
void unlockSearchClocks() {}

// The limits, as set on the solver.
double getTimeLimit() const { return timeLimit_; }
KivInt getFailLimit() const { return failLimit_; }
KivInt getChoicePointLimit() const { return choicePointLimit_; }
KivInt getBranchLimit() const { return branchLimit_; }
KivInt getSolutionLimit() const { return solutionLimit_; }
double getObjectiveLimit() const { return objectiveLimit_; }
// Each stores the field and the matching field of the limit of a running search.
void setTimeLimit(double v);
void setFailLimit(KivInt v);
void setChoicePointLimit(KivInt v);
void setBranchLimit(KivInt v);
void setSolutionLimit(KivInt v);
void setObjectiveLimit(double v);

// Activities and their clocks.
void enterActivity();
void leaveActivity();
KivInt getActivityDepth() const { return activityDepth_; }
const ZovSolverClock& getSolverClock() const { return solverClock_; }
const ZovSolverClock& getSolveClock() const { return solveClock_; }
const ZovSolverClock& getExtractionClock() const { return extractionClock_; }
const ZovSolverClock& getAuxClock() const { return auxClock_; }
std::int32_t getSavedRounding() const { return savedRounding_; }
