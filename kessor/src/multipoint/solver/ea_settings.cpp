/*
 * Builds, copies and queries the parameter block that configures an evolutionary solver. A copy
 * duplicates plain values and pointers as they are, but clones the values of the extra entries
 * into the new memory manager. KivKSREASolverI takes such a copy when constructed, so later
 * changes to the caller's plain values do not reach a running solver. The learner set is created
 * on first request, and monitor flags are folded into one bit mask.
 */
#include "zovp/multipoint/solver/ea_settings.h"

#include "zovp/kernel/clonable_object.h"
#include "zovp/search/restart/learners.h"

KIV_RTTI_DEFINE(KivKSREASettings, KivExtensibleRttiMemoryManagerObjectI)

namespace ea_settings {

// Indexed by KivEAKindText, so the order must follow that enumeration. Too few initialisers would
// compile and leave null texts at the end.
constexpr const char* DefaultKinds[static_cast<int>(KivEAKindText::Count)] = {
    "QLearning", "QLearning", "QLearning", "Constant",  "Constant", "Constant",
    "QLearning", "QLearning", "QLearning", "QLearning", "Constant"};

template <class T>
void copyArray(ZovEADoublingArray<T>& to, const ZovEADoublingArray<T>& from) {
  // Appends without clearing, so the target must start empty for the result to equal the source.
  for (std::int64_t i = 0; i < from.getSize(); ++i) to.push(from.at(i));
}

}  // namespace ea_settings

KivKSREASettings::KivKSREASettings(KivGenAlloc* memoryManager)
    : KivExtensibleRttiMemoryManagerObjectI(memoryManager),
      encodingFactories(memoryManager),
      extraEntries(memoryManager) {
  for (int k = 0; k < static_cast<int>(KivEAKindText::Count); ++k) kindTexts[k] = ea_settings::DefaultKinds[k];
}

// Members are listed by hand: a new setting that is not added here silently takes its default in
// the copy. Pointers such as encoding, decoder and learners refer to the same objects in both
// blocks.
KivKSREASettings::KivKSREASettings(KivGenAlloc* memoryManager, const KivKSREASettings& other)
    : KivExtensibleRttiMemoryManagerObjectI(memoryManager),
      cp(other.cp),
      tournamentSize(other.tournamentSize),
      objectiveValueEvaluator(other.objectiveValueEvaluator),
      firstSolution(other.firstSolution),
      improveGoal(other.improveGoal),
      unlessInitializingGoal(other.unlessInitializingGoal),
      completionGoal(other.completionGoal),
      restoreGoal(other.restoreGoal),
      stopEvaluator(other.stopEvaluator),
      encoding(other.encoding),
      worstImp(other.worstImp),
      bestImp(other.bestImp),
      firstImp(other.firstImp),
      bestImp2(other.bestImp2),
      restartEvaluator(other.restartEvaluator),
      failLimit(other.failLimit),
      filterLevel(other.filterLevel),
      decoder(other.decoder),
      learners(other.learners),
      filterLevelConstraints(other.filterLevelConstraints),
      encodingFactories(memoryManager),
      allowDuplicates(other.allowDuplicates),
      offspringPercentage(other.offspringPercentage),
      populationSize(other.populationSize),
      maxGenerations(other.maxGenerations),
      restartPercentage(other.restartPercentage),
      birthsPerGeneration(other.birthsPerGeneration),
      acceptableObjectiveValue(other.acceptableObjectiveValue),
      useMutation(other.useMutation),
      useXover(other.useXover),
      useLearn(other.useLearn),
      useTournament(other.useTournament),
      bestSolutionsCapacity(other.bestSolutionsCapacity),
      restartAfterImprovements(other.restartAfterImprovements),
      usePareto(other.usePareto),
      tournamentKind(other.tournamentKind),
      selectionSize(other.selectionSize),
      precedenceFromEnd(other.precedenceFromEnd),
      useCrowding(other.useCrowding),
      normalizedCrowding(other.normalizedCrowding),
      minAcceptableObjectiveValue(other.minAcceptableObjectiveValue),
      maxAcceptableObjectiveValue(other.maxAcceptableObjectiveValue),
      evaluatorKindOverride(other.evaluatorKindOverride),
      traceLearners(other.traceLearners),
      operatorReward(other.operatorReward),
      encodingPercentage(other.encodingPercentage),
      extraEntries(memoryManager) {
  // Copies the pointers to the texts, not their characters.
  for (int k = 0; k < static_cast<int>(KivEAKindText::Count); ++k) kindTexts[k] = other.kindTexts[k];
  for (int k = 0; k < 5; ++k) monitorFlags[k] = other.monitorFlags[k];
  ea_settings::copyArray(encodingFactories, other.encodingFactories);
  for (std::int64_t i = 0; i < other.extraEntries.getSize(); ++i) {
    const ExtraEntry& entry = other.extraEntries.at(i);
    // Each copy gets its own clone because the solver's destructor deletes these values; sharing
    // them would delete them twice. A null value stays null, and the entry keeps its name.
    extraEntries.push(ExtraEntry{entry.name, entry.value ? entry.value->makeClone(memoryManager) : nullptr});
  }
}

KivKSREASettings::~KivKSREASettings() = default;

KivLearnerSetI* KivKSREASettings::getLearners(KivCPI* solver) {
  // The solver argument matters only on the first call; later calls return the stored set whatever
  // solver they pass. A settings copy taken before that call still has no learners.
  if (!learners) learners = KivLearnerSet(solver).getImpl();
  return learners;
}

std::int64_t KivKSREASettings::getMonitorBits() const {
  // The masks skip 4, so shifting 1 by the index would be wrong from index 2 on. With flags 0, 2
  // and 4 set the result is 1 + 8 + 32 = 41.
  constexpr std::int64_t Bits[5] = {1, 2, 8, 16, 32};
  std::int64_t bits = 0;
  for (int k = 0; k < 5; ++k)
    if (monitorFlags[k]) bits |= Bits[k];
  return bits;
}
