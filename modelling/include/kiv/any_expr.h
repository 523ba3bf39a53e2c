// Base of the expressions whose values are not numbers (symbols, tuples, collections, tuple
// patterns): a reference-counted extractable that ends when its last reference is released.
#pragma once

#include "kiv/extractable.h"
#include "kiv/types.h"

class KivAnyExprI : public KivExtractableI {
  KIV_RTTI_DECLARE(KivAnyExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivAnyExprI(KivEnvI* env, const char* name = nullptr) : KivExtractableI(env, name) {}
  ~KivAnyExprI() override;

  bool isEndedByRelease() const override;
  // Lowers the count by one; when no reference is left the expression is destroyed through its
  // environment.
  void end() override;
  // False, without walking the sub-objects.
  bool isGround() override;
  bool hasDecisionVar() override;
  bool isAnyExpr() const override;
  KivInt getReferenceCount() const override;
  // end() unless the environment is ending.
  virtual void release();

  void incrementReferenceCount() { ++referenceCount_; }

protected:
  KivInt referenceCount_ = 0;
};
