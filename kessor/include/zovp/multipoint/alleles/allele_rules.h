// The rules every allele kind shares: random tests and draws from the solver's generator, sample
// counts, and the execution of an allele's goal under the propagation limit with the statistics it
// records in the running evolutionary search.
#pragma once

#include <cstdint>

class KivCPI;
class ZovKSRGoalI;

// The gene counters of the running evolutionary search, in this order: executions that succeeded
// without reducing the search space, executions that failed, executions that reduced it.
struct KivAlleleExecutionCounters {
  std::int64_t intronGenes = 0;
  std::int64_t failingGenes = 0;
  std::int64_t reducingGenes = 0;
};

// What an allele needs of the solver that runs it: the solver, and the counters of the
// evolutionary search it runs (null: nothing is counted).
struct KivAlleleContext {
  KivCPI* solver = nullptr;
  KivAlleleExecutionCounters* counters = nullptr;
};

// An event of probability p: always when p is exactly 1 (no draw), else when p exceeds a draw.
bool KivAlleleHappens(KivCPI* solver, double p);
// The generator's integer in [0, n).
std::int64_t KivAlleleRandom(KivCPI* solver, std::int64_t n);
// random(2147483647).
std::uint64_t KivAlleleRandomCode(KivCPI* solver);
// The number of search-space words of the model that bound one allele execution: integer
// variables, interval sequence variables and interval variables.
std::int64_t KivAlleleModelSize(KivCPI* solver);
// The search-space measure that tells whether an execution reduced the search.
double KivAlleleSearchMeasure(KivCPI* solver);
// Counts one execution: on success, reducing when measureBefore exceeds the current measure, else
// intron; on failure, failing.
void KivCountAlleleExecution(const KivAlleleContext& context, bool success, double measureBefore);
// Runs the goal in a nested solve under the propagation limit 3 x model size (set untrailed and
// put back afterwards), counts the execution and returns the solve's success flag (with restore
// non-zero the state is restored after a success).
int KivAlleleExecuteUnderLimit(const KivAlleleContext& context, ZovKSRGoalI* goal, int restore);
