// The solver's solution access: the values of the solution in force and the recorded solution.
// Member declarations of KivCPI, read inside the class body in zovp/solver/solver.h: include that
// header, not this one.

// Values.
KivNum getObjValue(KivInt criterion);
KivInt getIntValue(KivIntExprI* expr);
KivNum getMin(KivNumVarI* var);
KivNum getMax(KivNumVarI* var);
bool isFixed(KivNumVarI* var);
bool isSolutionInForce() const;
KivInt getNumberOfSegments(KivCumulFunctionExprI* cumul);
KivInt getSegmentStart(KivCumulFunctionExprI* cumul, KivInt i);
KivInt getSegmentEnd(KivCumulFunctionExprI* cumul, KivInt i);
KivInt getSegmentValue(KivCumulFunctionExprI* cumul, KivInt i);
KivInt getCumulValue(KivCumulFunctionExprI* cumul, KivInt t);

// Solutions.
// After a solution of the top-level search with AutomaticReplay on.
void recordSolution();
void installSolutionOperations();
// The solution operations of the scheduling objects, filed once the conversion made a scheduler.
void installSchedulingSolutionOperations();
// The scheduler of the converted model, made (with the scheduling solution operations) when there
// is none.
ZovsSchedulerI* makeScheduler();
void removeSolutionOperations();
bool hasReplayRecord() const { return replayState_ != 0; }
// The engine values of the decision variables in the recorded solution.
const std::vector<std::int64_t>& getRecordedValues() const { return replayValues_; }
