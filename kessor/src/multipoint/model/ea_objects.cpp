/*
 * Supplies the default behaviour shared by the objects of the evolutionary model: optional names,
 * printing, restrictions on encodings and the evaluator that belongs to each parameter. Derived
 * classes replace the defaults they need.
 */
#include "zovp/multipoint/model/ea_objects.h"

#include <ostream>

KIV_RTTI_DEFINE(KivEAObjectI, KivExtensibleRttiMemoryManagerObjectI)
KIV_RTTI_DEFINE(KivEAComponentI, KivEAObjectI)
KIV_RTTI_DEFINE(KivEAEncodingI, KivEAComponentI)
KIV_RTTI_DEFINE(KivEAEvolvableEncodingI, KivEAEncodingI)
KIV_RTTI_DEFINE(KivEAParamI, KivEAObjectI)
KIV_RTTI_DEFINE(KivEAStoredParamI, KivEAParamI)
KIV_RTTI_DEFINE(KivEAParamEvaluatorI, KivKSREvaluatorI<KivCP>)
KIV_RTTI_DEFINE(KivEAEncodingFactoryI, KivExtensibleRttiMemoryManagerObjectI)

KivEAVisitorI::~KivEAVisitorI() = default;

KivEAObjectI::KivEAObjectI(KivGenAlloc* memoryManager, const char* name)
    : KivExtensibleRttiMemoryManagerObjectI(memoryManager) {
  if (name) setName(name);
}

KivEAObjectI::~KivEAObjectI() = default;

// Objects entered in a solution record must override this, since filling the record calls it for
// entries that have no element yet.
KivEASavedElementI* KivEAObjectI::makeSavedElement(KivGenAlloc*) { throw CannotCreateSavedElementException(); }

void KivEAObjectI::display(std::ostream& os) const {
  os << "#<" << getClassName() << " ";
  // An unnamed object is told apart by its address.
  if (const char* name = getName())
    os << name;
  else
    os << static_cast<const void*>(this);
  os << ">";
}

KivEAComponentI::~KivEAComponentI() = default;

KivEAEncodingI::~KivEAEncodingI() = default;

// By default an encoding contributes no parameters.
void KivEAEncodingI::collectParameters(KivArrayI*) {}

// Combines an operator with the restriction, the operator coming first. If one of them is empty
// the other is returned alone, so makeAnd never receives an empty operand.
KivKSRPoolOperator KivEAEncodingI::restrict(const KivKSRPoolOperator& made) const {
  if (restriction_.isEmpty()) return made;
  if (made.isEmpty()) return restriction_;
  return makeAnd(made, restriction_);
}

KivEAEvolvableEncodingI::~KivEAEvolvableEncodingI() = default;

KivEAParamI::KivEAParamI(KivGenAlloc* memoryManager, const char* name)
    : KivEAObjectI(memoryManager, name), evaluator_(new (memoryManager) KivEAParamEvaluatorI(memoryManager, this)) {}

// The evaluator is created with the parameter and owned by it.
KivEAParamI::~KivEAParamI() { delete evaluator_; }

KivEAStoredParamI::~KivEAStoredParamI() = default;

KivEAParamEvaluatorI::~KivEAParamEvaluatorI() = default;

KivKSRClonableObjectI* KivEAParamEvaluatorI::makeClone(KivGenAlloc* memoryManager) const {
  // The clone refers to the same parameter but does not become its evaluator_, so the parameter's
  // destructor leaves it alone.
  return new (memoryManager) KivEAParamEvaluatorI(memoryManager, param_);
}

KivEAEncodingFactoryI::KivEAEncodingFactoryI(KivGenAlloc* memoryManager, const char* name)
    : KivExtensibleRttiMemoryManagerObjectI(memoryManager) {
  if (name) setName(name);
}

KivEAEncodingFactoryI::~KivEAEncodingFactoryI() = default;
