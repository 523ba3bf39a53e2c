// The decoder of the evolutionary search: it replays a genome on the engine and completes the
// partial assignment by a short, fail-limited search whose monitor keeps the deepest partial
// assignment when the completion fails.
#pragma once

#include <cstdint>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/decoders/ea_features.h"
#include "zovp/multipoint/model/ea_objects.h"

class KivCPI;
class KivKSREASettings;
class KivKSREASolverI;
class KivSolutionI;
class KivConstraintI;
class KivKSRAnyComparatorI;
template <class T>
class ZovEADoublingArray;

// The model-side decoder: it knows the run's settings and the encoding.
class KivEAIncompleteDecoderI : public KivEAComponentI {
  KIV_RTTI_DECLARE(KivEAIncompleteDecoderI)
public:
  KivEAIncompleteDecoderI(KivGenAlloc* memoryManager, KivEAEncodingI* encoding, KivKSREASettings* settings);
  ~KivEAIncompleteDecoderI() override;
  // The engine decoder, on the CP solver's heap; the encoding's components are extracted first
  // (each once per solver).
  ZovEAComponentI* extract(KivKSREASolverI* eaSolver);
  // The decoding features, then the encoding's parameters.
  void collectParameters(KivArrayI* parameters) {
    features_.collect(parameters);
    encoding_->collectParameters(parameters);
  }
  // Replays the genome, then completes the assignment under the learned fail limit.
  ZovKSRGoalI* makeDecodeGoal(KivKSREASolverI* eaSolver);
  // The feasible flag stored in the solution's evolutionary data (0 without data).
  std::int64_t isFeasible(const KivSolutionI* solution) const;
  // The bound-variable count stored in the solution's evolutionary data (0 without data).
  std::int64_t getCompletion(const KivSolutionI* solution) const;
  void prepareSolution(KivKSREASolverI* eaSolver, KivSolutionI* solution, bool addVariables) {
    encoding_->prepareSolution(eaSolver, solution, addVariables);
  }
  KivEAEncodingI* getEncoding() const { return encoding_; }
  KivKSREASettings* getSettings() const { return settings_; }

private:
  KivKSREASettings* settings_;
  KivEAEncodingI* encoding_;
  KivEADecoderFeatures features_;
};

// The engine decoder.
class ZovEADecoderI : public ZovEAComponentI {
public:
  using ZovEAComponentI::ZovEAComponentI;
  // The decoder filters nothing.
  void post() override {}
  void propagate() override {}
};

class ZovEAIncompleteDecoderI : public ZovEADecoderI {
public:
  ZovEAIncompleteDecoderI(KivKSREASolverI* eaSolver, KivEAIncompleteDecoderI* decoder);
  KivEAIncompleteDecoderI* getDecoder() const { return decoder_; }
  KivKSREASolverI* getEASolver() const { return eaSolver_; }
  std::int64_t counter = 0;

private:
  KivKSREASolverI* eaSolver_;
  KivEAIncompleteDecoderI* decoder_;
};

// Watches a completion search and keeps in "partialSolutions" the deepest partial assignment (or a
// solution of the completion).
class ZovKSRIncompleteSearchMonitorI : public ZovKSRSearchMonitorI {
public:
  ZovKSRIncompleteSearchMonitorI(KivKSREASolverI* eaSolver, KivEAIncompleteDecoderI* decoder);
  void onSolution() override;
  void onBranch(int) override;
  void onFail() override;
  void onBacktrackEnd() override;
  std::uint32_t getHooks() const override {
    return ZovMonitorHooksOf(this, OnSolution | OnBranch | OnFail | OnBacktrackEnd);
  }

  // Records the current state; 1 when it went into "partialSolutions".
  int record();
  // Records when the assignment is deeper than any seen.
  void recordWhenDeeper();
  // Drops the held solutions.
  void releaseHeld();
  void startSearch();

  std::int64_t getFlags() const { return flags_; }
  std::int64_t getLastEvent() const { return lastEvent_; }
  std::int64_t getDeepest() const { return deepest_; }
  std::int64_t getFailLimit() const { return failLimit_; }
  void setFailLimit(std::int64_t limit) { failLimit_ = limit; }

private:
  KivKSREASolverI* eaSolver_;
  std::int64_t flags_;
  std::int64_t lastEvent_ = 2;
  KivSolutionI* heldPartial_ = nullptr;
  KivSolutionI* heldComplete_ = nullptr;
  std::int64_t deepest_ = -1;
  KivEAIncompleteDecoderI* decoder_;
  std::int64_t word_ = 0;
  const KivKSRAnyComparatorI* comparator_;
  std::int64_t failLimit_ = 0;
};

// The goals of the decode chain (each displays its class name without the trailing I).
ZovKSRGoalI* ZovEAIncompleteDecoderDecode(KivCPI* solver, KivKSREASolverI* eaSolver, KivEAIncompleteDecoderI* decoder);
ZovKSRGoalI* ZovEAInitGeneDecoding(KivCPI* solver, KivKSREASolverI* eaSolver);
ZovKSRGoalI* ZovEAResetCompletionMeasures(KivCPI* solver, KivKSREASolverI* eaSolver);
ZovKSRGoalI* ZovInvokeWithFailLimit(KivCPI* solver, ZovKSRGoalI* goal, const KivKSREvaluatorI<KivCP>* failLimit,
                                    ZovKSRIncompleteSearchMonitorI* monitor);
ZovKSRGoalI* ZovInvokeWithFilterLevel(KivCPI* solver, ZovKSRGoalI* goal, const KivKSREvaluatorI<KivCP>* filterLevel,
                                      const ZovEADoublingArray<KivConstraintI*>* constraints);
ZovKSRGoalI* ZovKSRIncompleteSearch(KivCPI* solver, KivKSREASolverI* eaSolver, ZovKSRGoalI* goal,
                                    ZovKSRIncompleteSearchMonitorI* monitor);
ZovKSRGoalI* KivKSREASolverSetMonitor(KivCPI* solver, ZovKSRIncompleteSearchMonitorI* monitor);
ZovKSRGoalI* KivEASolverSetFeasible(KivCPI* solver, KivKSREASolverI* eaSolver);

// The model size that bounds completions: integer, interval sequence and interval variables.
std::int64_t KivEAModelSize(KivCPI* solver);
// The propagation limit of a completion search under the factor (parameter
// MultiPointPropagationLimitFactor; -1 means 30 with a scheduler and none without), or -1 for none.
std::int64_t KivEACompletionPropagationLimit(KivCPI* solver);
