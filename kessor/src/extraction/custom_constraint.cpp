// Custom constraints: the modelling class and its way through the La model.
#include "zovp/extraction/custom_constraint.h"

#include <ostream>

#include "extraction/ksr_extractors.h"
#include "kiv/array.h"
#include "kiv/checked_array_copy.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expr_node.h"
#include "kiv/extractable_visitor.h"
#include "kiv/owned.h"
#include "kiv/variables.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_model.h"
#include "zovp/solver/solver.h"

// Carries a user-written constraint from the modelling layer to the engine in two stages.
// KivLaExtractCustomConstraint extracts the constraint's variables into an La array and makes an
// La custom constraint around a small extractor object placed in the La model's memory. When
// extract is later called on that object, it converts the array into engine variables and asks the
// modelling constraint's makeEngineConstraint for the engine form. The extractor and its copies
// hold a plain pointer, so the modelling constraint must outlive them.
KIV_RTTI_DEFINE(KivKSRCPConstraintI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivKSRCPConstraintI)

KivKSRCPConstraintI::KivKSRCPConstraintI(KivEnvI* env, const KivIntVarArray& vars, const char* name)
    : KivConstraintI(env, name),
      vars_(KivCopyCheckedArray(env, vars.getImpl(), "KivKSRCPConstraint: empty handle in array")) {
  // Runs only once the checked copy has succeeded. If the copy throws, the destructor with its
  // matching release does not run.
  KivTakeOperandArray(vars_);
}

KivKSRCPConstraintI::~KivKSRCPConstraintI() {
  KivReleaseOperandArray(env_, vars_);
  vars_ = nullptr;
}

void KivKSRCPConstraintI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitArray(this, KivExtractableArray(vars_));
  visitor->endVisit(this);
}

void KivKSRCPConstraintI::display(std::ostream& os) const {
  os << "KivKSRCPConstraint( ";
  KivPrintArray(os, KivHandleArray<KivNumExprArg>(vars_));
  os << ") ";
}

namespace {

// Kept in the La custom constraint: asks the modelling constraint for its engine form over the
// engine variables of the call's one operand, the array of its variables.
class KivLaCustomConstraintExtractor final : public ZovLaCustomConstraintExtractor {
public:
  explicit KivLaCustomConstraintExtractor(KivKSRCPConstraintI* constraint) : constraint_(constraint) {}
  ZovKSRConstraintI* extract(KivCPI* solver, ZovLaObject* call) override {
    // Index 0 is the one valid operand, since the call is made below with a single-element operand
    // list.
    ZovKSRIntVarArray vars = solver->getConverter()->getIntVarArray(call->getArgument(0));
    return constraint_->makeEngineConstraint(solver->getManager(), vars);
  }
  std::uint64_t getSize() const override { return sizeof(KivLaCustomConstraintExtractor); }
  ZovLaCustomConstraintExtractor* copyInto(ZovLaModel& target) const override {
    void* storage = target.allocate(sizeof(KivLaCustomConstraintExtractor));
    // Out of memory is reported by a null result here, whereas the extraction function below
    // throws.
    if (!storage) return nullptr;
    return new (storage) KivLaCustomConstraintExtractor(constraint_);
  }

private:
  KivKSRCPConstraintI* constraint_;
};

}  // namespace

ZovLaObject* KivLaExtractCustomConstraint(KivLaExtractorI& x, KivExtractableI* e) {
  auto* constraint = static_cast<KivKSRCPConstraintI*>(e);
  // The variables are extracted before any storage is taken, so an exception here leaves nothing
  // to give back.
  ZovLaObject* vars = x.getObjectArray(constraint->getVars());
  ZovLaModel* model = x.getModel();
  void* storage = model->allocate(sizeof(KivLaCustomConstraintExtractor));
  if (!storage) ZovLaThrowNoMemory();
  auto* wrapper = new (storage) KivLaCustomConstraintExtractor(constraint);
  ZovLaObject* operands[] = {vars};
  ZovLaCustomConstraint* custom = ZovLaCustomConstraint::make(model, wrapper, 1, operands);
  if (!custom) {
    // Not taken over: the wrapper goes back to the model.
    wrapper->~KivLaCustomConstraintExtractor();
    // The size must be the one given to allocate, and the destructor is called by hand because
    // placement new has no matching delete.
    model->free(storage, sizeof(KivLaCustomConstraintExtractor));
    ZovLaThrowNoMemory();
  }
  return custom;
}
