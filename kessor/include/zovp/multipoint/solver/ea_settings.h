// The settings of one run of the evolutionary search: the goals, evaluators and encodings the run
// uses, the kind texts that say how each learned value is found, and the plain numbers of the run.
#pragma once

#include <cstdint>
#include <limits>

#include "kiv/rtti.h"
#include "zovp/multipoint/base/cacheable.h"
#include "zovp/multipoint/base/ea_containers.h"
#include "zovp/multipoint/model/ea_objects.h"

class KivCPI;
class KivSolutionI;
class KivConstraintI;
class KivLearnerSetI;
class ZovKSRGoalI;
class KivEAIncompleteDecoderI;
class KivKSRClonableObjectI;

// The kind texts of the learned values, in their order in the settings.
enum class KivEAKindText : std::int32_t {
  WorstImprovement,
  BestImprovement,
  FirstImprovement,
  ImprovementStep1,
  ImprovementStep2,
  ImprovementStep3,
  Mutate,
  Crossover,
  Learn,
  FailLimit,
  Spare,
  Count
};

class KivKSREASettings : public KivExtensibleRttiMemoryManagerObjectI, public KivEAConstants {
  KIV_RTTI_DECLARE(KivKSREASettings)
public:
  // A named value the caller keeps in the settings; the value is cloned when the settings are.
  struct ExtraEntry {
    const char* name;
    KivKSRClonableObjectI* value;
  };

  // The defaults.
  explicit KivKSREASettings(KivGenAlloc* memoryManager);
  // A copy on the memory manager: every field, the arrays copied, the extra entries' values cloned.
  KivKSREASettings(KivGenAlloc* memoryManager, const KivKSREASettings& other);
  KivKSREASettings(const KivKSREASettings&) = delete;
  KivKSREASettings& operator=(const KivKSREASettings&) = delete;
  // Gives the arrays' storage back (the referenced objects are not owned).
  ~KivKSREASettings() override;

  const char* getKindText(KivEAKindText which) const { return kindTexts[static_cast<int>(which)]; }
  void setKindText(KivEAKindText which, const char* text) { kindTexts[static_cast<int>(which)] = text; }
  // The learner set, made on the CP solver (which owns it) on first need.
  KivLearnerSetI* getLearners(KivCPI* solver);

  KivCPI* cp = nullptr;
  // Null: roulette-wheel selection of parents.
  KivKSREvaluatorI<KivKSRSolutionPool>* tournamentSize = nullptr;
  KivKSREvaluatorI<KivSolution>* objectiveValueEvaluator = nullptr;
  KivSolutionI* firstSolution = nullptr;
  ZovKSRGoalI* improveGoal = nullptr;
  ZovKSRGoalI* unlessInitializingGoal = nullptr;
  ZovKSRGoalI* completionGoal = nullptr;
  ZovKSRGoalI* restoreGoal = nullptr;
  KivKSREvaluatorI<KivCP>* stopEvaluator = nullptr;
  KivEAEncodingI* encoding = nullptr;
  KivKSREvaluatorI<KivCP>* worstImp = nullptr;
  KivKSREvaluatorI<KivCP>* bestImp = nullptr;
  KivKSREvaluatorI<KivCP>* firstImp = nullptr;
  KivKSREvaluatorI<KivCP>* bestImp2 = nullptr;
  KivKSREvaluatorI<KivCP>* restartEvaluator = nullptr;
  KivKSREvaluatorI<KivCP>* failLimit = nullptr;
  KivKSREvaluatorI<KivCP>* filterLevel = nullptr;
  KivEAIncompleteDecoderI* decoder = nullptr;
  KivLearnerSetI* learners = nullptr;
  // Null until a constraint's filter level is learned.
  ZovEADoublingArray<KivConstraintI*>* filterLevelConstraints = nullptr;
  ZovEADoublingArray<KivEAEncodingFactoryI*> encodingFactories;
  const char* kindTexts[static_cast<int>(KivEAKindText::Count)];
  std::int64_t allowDuplicates = 0;
  double offspringPercentage = 0.0;
  std::int64_t populationSize = 30;
  std::int64_t maxGenerations = (std::int64_t{1} << 53) - 1;
  double restartPercentage = 100.0;
  std::int64_t birthsPerGeneration = 1;
  double acceptableObjectiveValue = std::numeric_limits<double>::infinity();
  std::int64_t useMutation = 1;
  std::int64_t useXover = 1;
  std::int64_t useLearn = 1;
  std::int64_t useTournament = 1;
  std::int64_t bestSolutionsCapacity = 1;
  // The completion monitor's flags, bits 1, 2, 8, 16 and 32 in this order.
  std::int64_t monitorFlags[5] = {1, 1, 0, 0, 1};
  std::int64_t restartAfterImprovements = 0;
  std::int64_t usePareto = 1;
  const char* tournamentKind = "QLearning";
  std::int64_t selectionSize = 1;
  std::int64_t precedenceFromEnd = 1;
  std::int64_t useCrowding = 1;
  std::int64_t normalizedCrowding = 1;
  double minAcceptableObjectiveValue = -std::numeric_limits<double>::infinity();
  double maxAcceptableObjectiveValue = std::numeric_limits<double>::infinity();
  const char* evaluatorKindOverride = "";
  std::int64_t traceLearners = 0;
  double operatorReward = 1.0;
  double encodingPercentage = 100.0;
  ZovEADoublingArray<ExtraEntry> extraEntries;

  // The monitor flags as the monitor reads them (bits 1, 2, 8, 16, 32).
  std::int64_t getMonitorBits() const;
};
