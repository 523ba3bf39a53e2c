// Goals of the modelling layer: environment objects that make the engine goal they stand for.
#pragma once

#include <iosfwd>

#include "kiv/rtti.h"
#include "zovp/solver/model_goal.h"

class KivEnvI;
class ZovKSRGoalI;
class ZovManagerI;

// The goal that succeeds at once.
class KivKSRGoalTrueI : public KivKSRGoalI {
  KIV_RTTI_DECLARE(KivKSRGoalTrueI)
public:
  explicit KivKSRGoalTrueI(KivEnvI* env) : KivKSRGoalI(env) {}
  ~KivKSRGoalTrueI() override;
  // The manager's true goal.
  ZovKSRGoalI* makeEngineGoal(ZovManagerI* manager) const override;
  // "KivGoalTrue()".
  void display(std::ostream& os) const override;
};

// A true goal allocated from the environment.
KivKSRGoalI* KivKSRGoalTrue(KivEnvI* env);

std::ostream& operator<<(std::ostream& os, const KivKSRGoalI& goal);
