// Run-time types of the integer set variables, which the expander and the constraint solver's
// value reader test: the set variable itself and the variable holding its cardinality.
#pragma once

#include "kiv/extractable.h"
#include "kiv/variables.h"

// An integer set variable (the concrete classes are those of the solvers that handle them).
class KivIntSetVarI : public KivExtractableI {
  KIV_RTTI_DECLARE(KivIntSetVarI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivIntSetVarI(KivEnvI* env, const char* name = nullptr) : KivExtractableI(env, name) {}
  ~KivIntSetVarI() override;
};

// The cardinality variable of an integer set variable: an integer variable of its own type.
class KivIntSetCardVarI : public KivNumVarI {
  KIV_RTTI_DECLARE(KivIntSetCardVarI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // An integer variable on [lb, ub].
  KivIntSetCardVarI(KivEnvI* env, KivInt lb, KivInt ub, const char* name = nullptr)
      : KivNumVarI(env, static_cast<KivNum>(lb), static_cast<KivNum>(ub), 1, name) {}
  ~KivIntSetCardVarI() override;
};
