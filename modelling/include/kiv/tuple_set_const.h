// The constant tuple-set expression: the tuple-set expression that stands for one tuple set in a
// model, taking the set's schema as its own.
#pragma once

#include <iosfwd>

#include "kiv/any_expr.h"
#include "kiv/types.h"

class KivTupleSetI;

class KivTupleSetConstI : public KivTupleSetExprI {
  KIV_RTTI_DECLARE(KivTupleSetConstI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // A null set raises KivWrongUsage "KivTupleSetConstI::KivTupleSetConstI" (the expression is
  // ended first).
  KivTupleSetConstI(KivEnvI* env, KivTupleSetI* set, KivBool ownsSet = 0);
  // Ends the set when the expression owns it.
  ~KivTupleSetConstI() override;

  // A new constant in env over the same set, not owning it.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // No sub-extractable.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "{?}".
  void display(std::ostream& os) const override;

  KivTupleSetI* getSet() const { return set_; }
  KivBool ownsSet() const { return ownsSet_; }

private:
  KivTupleSetI* set_;
  KivBool ownsSet_;
};
