// The goal of the modelling layer that a solver searches with: an environment object that makes
// the engine goal it stands for (the goals themselves are in zovp/search/model_goals.h).
#pragma once

#include <iosfwd>

#include "kiv/rtti.h"

class KivEnvI;
class ZovKSRGoalI;
class ZovManagerI;

class KivKSRGoalI : public KivExtensibleRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivKSRGoalI)
public:
  explicit KivKSRGoalI(KivEnvI* env) : KivExtensibleRttiEnvObjectI(env) {}
  ~KivKSRGoalI() override;
  // The engine goal on the manager of the solver that runs it.
  virtual ZovKSRGoalI* makeEngineGoal(ZovManagerI* manager) const = 0;
  // "an KivGoalI".
  virtual void display(std::ostream& os) const;

protected:
  void* extra_ = nullptr;
};
