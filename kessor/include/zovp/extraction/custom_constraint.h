// A constraint of the modelling layer that builds its own engine constraint: a C++ user derives
// from KivKSRCPConstraintI, lists the integer variables the constraint reads and makes the engine
// constraint over their engine forms. The CP extraction keeps it in the La model as a custom
// constraint over those variables; its engine form is made when the model is converted.
#pragma once

#include <iosfwd>

#include "kiv/constraint.h"
#include "kiv/types.h"

class KivArrayI;
class KivIntVarArray;
class ZovKSRConstraintI;
class ZovKSRIntVarArray;
class ZovManagerI;

class KivKSRCPConstraintI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivKSRCPConstraintI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Copies the array and takes one reference on every variable; KivEmptyHandleException for an
  // empty array handle, KivArrayError "KivKSRCPConstraint: empty handle in array" for an empty
  // element.
  KivKSRCPConstraintI(KivEnvI* env, const KivIntVarArray& vars, const char* name = nullptr);
  ~KivKSRCPConstraintI() override;
  KivKSRCPConstraintI(const KivKSRCPConstraintI&) = delete;
  KivKSRCPConstraintI& operator=(const KivKSRCPConstraintI&) = delete;

  KivArrayI* getVars() const { return vars_; }
  // The engine constraint, made on the manager, over the engine variables of getVars in order. A
  // constraint that fails when it is posted makes the model infeasible.
  virtual ZovKSRConstraintI* makeEngineConstraint(ZovManagerI* manager, const ZovKSRIntVarArray& vars) const = 0;

  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "KivKSRCPConstraint( " variables ") ".
  void display(std::ostream& os) const override;

private:
  KivArrayI* vars_;
};
