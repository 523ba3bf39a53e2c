// The branching constraint of the modelling layer ("branch on these variables") and its XML
// serialisation, which the solver's add-on teaches the XML contexts of its environment.
#pragma once

#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/constraint.h"
#include "kiv/owned.h"
#include "kiv/plugin.h"
#include "kivxml/xml_context.h"

class KivKSRToBranchI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivKSRToBranchI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Takes the variable array over (null: no variable); it is deleted with the constraint.
  KivKSRToBranchI(KivEnvI* env, KivArrayI* vars, const char* name = nullptr);
  ~KivKSRToBranchI() override;
  // A new constraint on env over that environment's copies of the variables.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "KivKSRToBranchI (" name or id ")", then "  _x " and the variable array, each on its line.
  void display(std::ostream& os) const override;
  KivIntVarArray getVars() const { return KivIntVarArray(vars_.get()); }

private:
  KivOwned<KivArrayI> vars_;
};

// Element "toBranch": the variables in a child element "vars", the name in the attribute "name".
class KivKSRXmlInfo_ToBranch : public KivXmlInfo {
public:
  explicit KivKSRXmlInfo_ToBranch(KivXmlContextI* context) : KivXmlInfo(context, nullptr) {}
  const char* getTagName() const override { return "toBranch"; }
  // The "vars" child when there is a variable; false when the array cannot be written.
  bool writeContent(KivXmlWriter writer, KivRtti* object, KivXmlElementI* element) override;
  // A constraint in the context's environment when "vars" reads as a variable array, else null.
  KivRtti* readExtractable(KivXmlReader reader, const KivXmlElementI* element) override;
};

// Registers the "toBranch" descriptor in every XML context plug-in of its environment.
class KivKSRSolverExtraXMLPlugInAddon : public KivPlugInAddon {
  KIV_RTTI_DECLARE(KivKSRSolverExtraXMLPlugInAddon)
public:
  explicit KivKSRSolverExtraXMLPlugInAddon(KivEnvI* env) : KivPlugInAddon(env) {}
  ~KivKSRSolverExtraXMLPlugInAddon() override;
  // KivWrongUsage "Wrong plugin for the XML context" for a plug-in that is not an XML context.
  void attachTo(KivPlugIn* plugIn) override;
  // Nothing: the descriptor stays with the context.
  void detachFrom(KivPlugIn* plugIn) override;
  // Files one add-on under "XMLCONTEXT" in the environment; later calls do nothing.
  static void install(KivEnvI* env);
};
