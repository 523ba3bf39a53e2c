/*
 * Gives a constraint that holds an array of variables its cloning, visiting and printing, and lets
 * the XML context store and rebuild it. The XML handler writes the array into a "vars" child and,
 * when reading, looks the array up by id before it builds the constraint. The add-on connects the
 * two: install puts it into the environment's registry, and attachTo then registers the handler
 * under the constraint's type index.
 */
#include "zovp/search/to_branch.h"

#include <memory>
#include <ostream>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kivxml/xml_context_plugin.h"
#include "kivxml/xml_var_array_info.h"

// ---------------------------------------------------------------------------------------------
// The constraint

KIV_RTTI_DEFINE(KivKSRToBranchI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivKSRToBranchI)

KivKSRToBranchI::KivKSRToBranchI(KivEnvI* env, KivArrayI* vars, const char* name)
    : KivConstraintI(env, name), vars_(vars) {}

KivKSRToBranchI::~KivKSRToBranchI() = default;

// The clone gets its own array, copied into the target environment; a null array stays null.
KivExtractableI* KivKSRToBranchI::makeClone(KivEnvI* env) const {
  KivOwned<KivArrayI> vars;
  if (vars_.get() != nullptr) {
    KivExtractableArray copy(vars_.get());
    copy.copy(env);
    vars.reset(copy.getImpl());
  }
  // The holder keeps the copied array until the constructor has returned and gives it up only
  // then, because from here on the clone refers to it.
  KivExtractableI* clone = new (env) KivKSRToBranchI(env, vars.get(), getName());
  (void)vars.release();
  return clone;
}

void KivKSRToBranchI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitArray(this, KivExtractableArray(vars_.get()));
  visitor->endVisit(this);
}

void KivKSRToBranchI::display(std::ostream& os) const {
  os << "KivKSRToBranchI"
     << " (";
  // Streaming a null char pointer is undefined, so an unnamed constraint shows its id instead.
  if (getName() != nullptr)
    os << getName();
  else
    os << getId();
  os << ")\n"
     << "  "
     << "_x"
     << " ";
  KivPrintArray(os, KivExtractableArray(vars_.get()));
  os << "\n";
}

// ---------------------------------------------------------------------------------------------
// XML serialisation

namespace {
// A handler of another type comes out of the cast as null, which writeContent reports as failure.
KivXmlInfo_IntVarArray* arrayInfo(KivXmlContextI* context) {
  return dynamic_cast<KivXmlInfo_IntVarArray*>(context->findOtherXmlInfo("intVarArray"));
}
}  // namespace

bool KivKSRXmlInfo_ToBranch::writeContent(KivXmlWriter writer, KivRtti* object, KivXmlElementI* element) {
  KivIntVarArray vars = static_cast<KivKSRToBranchI*>(object)->getVars();
  if (vars.getImpl() == nullptr || vars.getSize() == 0) return true;
  KivXmlInfo_IntVarArray* arrays = arrayInfo(getContext());
  if (arrays == nullptr) return false;
  // The child stays owned here until release() hands it to the parent, so the early return on a
  // negative writeBody result deletes it and nothing half-written is attached.
  std::unique_ptr<KivXmlElementI> child(writer.createElement("vars"));
  if (arrays->writeBody(writer, vars, child.get()) < 0) return false;
  writer.addChild(element, child.release());
  return true;
}

KivRtti* KivKSRXmlInfo_ToBranch::readExtractable(KivXmlReader reader, const KivXmlElementI* element) {
  // The children have been read: "vars" stands for the array read under its id (an object with
  // run-time type there is no array).
  KivXmlElementI* varsElement = reader.findChildElement(element, "vars");
  KivInt id = 0;
  if (varsElement == nullptr || !reader.findElementId(varsElement, id)) return nullptr;
  if (KivXmlObjectHandler::getTypedObjectById(&reader.getImpl()->getIdTable(), id) != nullptr) return nullptr;
  // This cast checks nothing; it relies on the test above having turned away ids of typed objects.
  auto* vars = static_cast<KivArrayI*>(reader.getObjectById(id));
  if (vars == nullptr) return nullptr;
  KivEnvI* env = getContext()->getEnv();
  return new (env) KivKSRToBranchI(env, vars, reader.getAttributeValue(element, "name"));
}

// ---------------------------------------------------------------------------------------------
// The add-on

KIV_RTTI_DEFINE(KivKSRSolverExtraXMLPlugInAddon, KivPlugInAddon)

KivKSRSolverExtraXMLPlugInAddon::~KivKSRSolverExtraXMLPlugInAddon() = default;

void KivKSRSolverExtraXMLPlugInAddon::attachTo(KivPlugIn* plugIn) {
  // The type test must precede the static_cast below, which would accept any plug-in.
  if (!plugIn->isType(KivXmlContextPlugIn::GetTypeInfo())) throw KivWrongUsage("Wrong plugin for the XML context");
  KivXmlContextI* context = static_cast<KivXmlContextPlugIn*>(plugIn)->getContext();
  context->registerXmlInfo(KivKSRToBranchI::GetTypeIndex(), new KivKSRXmlInfo_ToBranch(context));
}

void KivKSRSolverExtraXMLPlugInAddon::detachFrom(KivPlugIn*) {}

void KivKSRSolverExtraXMLPlugInAddon::install(KivEnvI* env) {
  KivPlugInRegistry* registry = env->getPlugInRegistry();
  // A repeated call for the same environment ends here, so the add-on is not added twice.
  if (registry->hasAddOnOfType(GetTypeInfo(), KivXmlContextPlugIn::RegistryName)) return;
  registry->addAddOn(new (env) KivKSRSolverExtraXMLPlugInAddon(env), KivXmlContextPlugIn::RegistryName);
}
