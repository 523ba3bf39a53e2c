/*
 * Provides the model-side goal base class and its always-true goal, which creates its engine
 * counterpart for whichever manager is passed to makeEngineGoal; streaming a goal goes through
 * display, where each class writes its own text.
 */
#include "zovp/search/model_goals.h"

#include <ostream>

#include "zovp/kernel/search.h"

KIV_RTTI_DEFINE(KivKSRGoalI, KivExtensibleRttiEnvObjectI)

KivKSRGoalI::~KivKSRGoalI() = default;

void KivKSRGoalI::display(std::ostream& os) const { os << "an KivGoalI"; }

KIV_RTTI_DEFINE(KivKSRGoalTrueI, KivKSRGoalI)

KivKSRGoalTrueI::~KivKSRGoalTrueI() = default;

ZovKSRGoalI* KivKSRGoalTrueI::makeEngineGoal(ZovManagerI* manager) const { return ZovGoalTrue(manager); }

void KivKSRGoalTrueI::display(std::ostream& os) const { os << "KivGoalTrue()"; }

KivKSRGoalI* KivKSRGoalTrue(KivEnvI* env) { return new (env) KivKSRGoalTrueI(env); }

std::ostream& operator<<(std::ostream& os, const KivKSRGoalI& goal) {
  goal.display(os);
  return os;
}
