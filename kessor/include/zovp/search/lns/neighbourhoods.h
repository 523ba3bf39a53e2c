// The neighbourhoods of the scheduling large-neighbourhood search: each copies the incumbent into
// a fragment solution, sets what the fragment restores of each element, and marks the intervals it
// relaxes; the search then restores the fragment and re-optimises the relaxed part. The kinds differ
// in how they choose: a random draw per interval, weights by slack, a window over the saved starts
// or over temporally correlated groups, and the time-slack kind, which relaxes nothing and widens
// every saved window instead.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "zovp/kernel/search.h"

class KivCPI;
class KivExtractableI;
class KivRandomBaseI;
class KivSavedIntervalI;
class KivSavedScheduleI;
class KivSavedSequenceI;
class KivSolutionI;
class KivStateFunctionI;
class ZovManagerI;
class ZovsIntervalVarI;
class ZovsSchedulerI;

class ZovsDemandI;

// The modelling cumul atom whose height the solutions of the search keep for a demand attached to
// an interval: a contribution with a height range, on a cumul function's resource or on none yet,
// made for a modelling atom. Null for every other demand.
KivExtractableI* ZovsSavedAtomOf(const ZovsDemandI* demand);

// The restore bit of a saved state function's segments: a solution that holds a function with it
// settles the function's segments when restored.
constexpr std::int64_t ZovsStateSegmentsRestoreBit = 2048;
// Whether the modelling state function became an engine state function of the solver.
bool ZovsConvertsToStateFunction(KivCPI* solver, KivStateFunctionI* function);

class ZovsSimpleLNHoodI {
public:
  // Restore-mask bits of a saved interval: presence, start, end; the relax mark.
  static constexpr std::int64_t KeptMask = 0x661;
  static constexpr std::int64_t TimeSlackKeptMask = 0x667;
  static constexpr std::int64_t RelaxMark = 0x1000;
  // Marks of a saved graph's node words: an arc is restored as a precedence from a source to a target,
  // and as a next arc inside a block of one interval type.
  static constexpr std::int64_t ArcSourceMark = 0x40;
  static constexpr std::int64_t ArcTargetMark = 0x20;
  static constexpr std::int64_t BlockSourceMark = 0x100;
  static constexpr std::int64_t BlockTargetMark = 0x80;

  ZovsSimpleLNHoodI(ZovManagerI* manager, const char* name);
  virtual ~ZovsSimpleLNHoodI() = default;
  ZovsSimpleLNHoodI(const ZovsSimpleLNHoodI&) = delete;
  ZovsSimpleLNHoodI& operator=(const ZovsSimpleLNHoodI&) = delete;

  // Fills the fragment from the incumbent: copy, prepare, select, complete.
  void apply(KivCPI* solver, KivSolutionI* incumbent, KivSolutionI* fragment);
  // The name the search gives the neighbourhood, or null. The text is the caller's (a wrapper's
  // name), kept as long as the neighbourhood: its owner replaces it outside the trail's reach.
  const char* getName() const { return name_; }

  void relaxInterval(KivCPI* solver, KivSavedIntervalI* interval);
  void relaxWithClass(KivCPI* solver, ZovsIntervalVarI* interval);

  std::int64_t getKeptMask() const { return keptMask_; }
  void setKeptMask(std::int64_t mask) { keptMask_ = mask; }
  std::int64_t getRelaxedMask() const { return relaxedMask_; }
  bool keepsSequenceBlocks() const { return keepSequenceBlocks_ != 0; }
  bool handlesSameSequenceClasses() const { return sameClass_ != 0; }
  void setKeepSequenceBlocks(bool on) { keepSequenceBlocks_ = on ? 1 : 0; }
  void setHandleSameSequenceClasses(bool on) { sameClass_ = on ? 1 : 0; }
  // The number of relax operations that marked an interval during the last apply.
  std::int64_t getRelaxedCount() const { return relaxedCount_; }

protected:
  virtual void prepare(KivCPI* solver);
  virtual void select(KivCPI* solver) = 0;
  virtual void complete(KivCPI* solver);

  // The saved interval of an engine interval in the fragment (null when the fragment has none).
  KivSavedIntervalI* savedOf(const ZovsIntervalVarI* interval) const;
  ZovsSchedulerI* scheduler(KivCPI* solver) const;
  // The class filter: with the same-class flag, an interval whose same-sequence class list exists
  // and is empty does not pass.
  bool passesClassFilter(const ZovsIntervalVarI* interval) const;
  // Relaxes every interval the predicate accepts.
  template <class Accept>
  void relaxAll(KivCPI* solver, Accept accept);
  template <class KeepBetween>
  void markBlocks(KivSavedSequenceI* sequence, KeepBetween keepBetween);

  ZovManagerI* manager_;
  const char* name_;
  KivSolutionI* incumbent_ = nullptr;
  KivSolutionI* fragment_ = nullptr;
  std::int64_t relaxedMask_ = 0;
  std::int64_t keptMask_ = KeptMask;
  std::int64_t keepSequenceBlocks_ = 0;
  std::int64_t sameClass_ = 0;
  std::int64_t relaxedCount_ = 0;
  // The fragment's saved intervals by the registry index of their engine interval, for one apply.
  std::vector<KivSavedIntervalI*> savedByIndex_;
  // The fragment's saved schedule and, by registry index of their intervals, its saved sequences, for one apply.
  KivSavedScheduleI* schedule_ = nullptr;
  std::vector<std::pair<std::int64_t, KivSavedSequenceI*>> sequencesOf_;

private:
  void indexPrecedences(KivCPI* solver);
  void reactivateLinkedVariables(KivCPI* solver);
};

class ZovsRandomizedLNHoodI final : public ZovsSimpleLNHoodI {
public:
  ZovsRandomizedLNHoodI(ZovManagerI* manager, KivRandomBaseI* random, double probability, const char* name);
  double getProbability() const { return probability_; }

protected:
  void select(KivCPI* solver) override;

private:
  KivRandomBaseI* random_;
  double probability_;
};

// Keeps only presences and the order inside blocks of intervals of one type.
class ZovsSequenceBlockLNHoodI final : public ZovsSimpleLNHoodI {
public:
  ZovsSequenceBlockLNHoodI(ZovManagerI* manager, KivRandomBaseI* random, double interBlock, const char* name);
  double getInterBlockProbability() const { return interBlock_; }

protected:
  void prepare(KivCPI* solver) override;
  void select(KivCPI*) override {}

private:
  KivRandomBaseI* random_;
  double interBlock_;
};

class ZovsIndependentWeightLNHoodI : public ZovsSimpleLNHoodI {
public:
  struct Weight {
    double weight;
    KivSavedIntervalI* interval;
  };
  ZovsIndependentWeightLNHoodI(ZovManagerI* manager, KivRandomBaseI* random, double size, double bias,
                               const char* name);
  // Fills the weights; false when that failed (nothing is relaxed then).
  virtual bool computeWeights(KivCPI* solver) = 0;
  std::vector<Weight>& getWeights() { return weights_; }
  double getSize() const { return size_; }
  double getBias() const { return bias_; }

protected:
  void select(KivCPI* solver) override;
  KivRandomBaseI* random_;
  double size_;
  double bias_;
  std::vector<Weight> weights_;
};

// Weights 1 / (slack + 1 - least slack), the slacks read at the root of a nested search.
class ZovsSlackBasedLNHoodI final : public ZovsIndependentWeightLNHoodI {
public:
  using ZovsIndependentWeightLNHoodI::ZovsIndependentWeightLNHoodI;
  bool computeWeights(KivCPI* solver) override;
  // The body of the slack goal: the weights from the current domains.
  void fillSlackWeights(KivCPI* solver);
};

class ZovsTimeWindowLNHoodI final : public ZovsSimpleLNHoodI {
public:
  ZovsTimeWindowLNHoodI(ZovManagerI* manager, KivRandomBaseI* random, double size, double position, double jitter,
                        const char* name);

protected:
  void select(KivCPI* solver) override;

private:
  KivRandomBaseI* random_;
  double size_, position_, jitter_;
};

class ZovsTemporalCorrelationLNHoodI final : public ZovsSimpleLNHoodI {
public:
  ZovsTemporalCorrelationLNHoodI(ZovManagerI* manager, KivRandomBaseI* random, double size, double position,
                                 double jitter, const char* name);

protected:
  void select(KivCPI* solver) override;

private:
  KivRandomBaseI* random_;
  double size_, position_, jitter_;
};

class ZovsTimeSlackLNHoodI final : public ZovsSimpleLNHoodI {
public:
  ZovsTimeSlackLNHoodI(ZovManagerI* manager, KivRandomBaseI* random, double beta, double gamma, const char* name);

protected:
  void select(KivCPI* solver) override;
  void complete(KivCPI*) override {}

private:
  KivRandomBaseI* random_;
  double beta_, gamma_;
};

// The goal that fills the slack-based weights at the root of its nested search.
class ZovsComputeSlacksI final : public ZovKSRGoalI {
public:
  ZovsComputeSlacksI(ZovManagerI* manager, KivCPI* solver, ZovsSlackBasedLNHoodI* hood)
      : ZovKSRGoalI(manager), solver_(solver), hood_(hood) {}
  ZovKSRGoalI* execute() override;

protected:
  const char* getClassText() const override { return "ComputeSlacks"; }

private:
  KivCPI* solver_;
  ZovsSlackBasedLNHoodI* hood_;
};
