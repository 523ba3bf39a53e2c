/*
 * Implements the shared behaviour of symbol and tuple expressions and the equality and inequality
 * constraints between them. Lifetime is counted: a comparison takes a reference to its operands
 * when it is built and releases them on destruction, and the last release ends the expression.
 * Comparisons are evaluated through the environment's default evaluator. Cloning an equality may
 * turn it into a constant constraint, while an inequality is cloned as it stands.
 */
#include "kiv/any_expr.h"

#include <ostream>

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/extractable_visitor.h"
#include "kiv/model_evaluator.h"
#include "kiv/symbol_const.h"
#include "kiv/symbol_table.h"

// ---- KivAnyExprI --------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivAnyExprI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAnyExprI)

KivAnyExprI::~KivAnyExprI() = default;

bool KivAnyExprI::isEndedByRelease() const { return true; }

// Gives up one reference and destroys the expression once none is left. A count of 2 drops to 1
// and the expression stays; a count of 1, or of 0 when nobody took a reference, goes on to
// destruction.
void KivAnyExprI::end() {
  // With a negative id there is nothing left to end, so the count is not touched.
  if (id_ < 0) return;
  --referenceCount_;
  if (referenceCount_ > 0) return;
  // The environment's destruction (or its installed deleter) takes the expression; without
  // either it is deleted at once.
  if (env_->getDeleter() != nullptr || env_->recycleBin != nullptr)
    env_->destroyExtractable(this, 0);
  else
    env_->endExtractableNow(this, 0, 1);
}

bool KivAnyExprI::isGround() { return false; }
bool KivAnyExprI::hasDecisionVar() { return false; }
bool KivAnyExprI::isAnyExpr() const { return true; }
// The count belongs to the owners that took references, so a reset is ignored; clearing it would
// let the next end() destroy an expression still in use.
void KivAnyExprI::resetReferenceCount() {}
KivInt KivAnyExprI::getReferenceCount() const { return referenceCount_; }

// While the environment is ending it takes its expressions down itself, so a release then leaves
// the count alone.
void KivAnyExprI::release() {
  if (!env_->isEnding()) end();
}

// ---- KivSchemaExprI, KivTupleSetExprI, KivSymbolExprI -------------------------------------------

KIV_RTTI_DEFINE(KivSchemaExprI, KivAnyExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSchemaExprI)

KivSchemaExprI::~KivSchemaExprI() = default;

void KivSchemaExprI::setSchema(KivTupleSchemaI* schema) { schema_ = schema; }

KIV_RTTI_DEFINE(KivTupleSetExprI, KivSchemaExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivTupleSetExprI)

KivTupleSetExprI::~KivTupleSetExprI() = default;

KIV_RTTI_DEFINE(KivSymbolExprI, KivAnyExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSymbolExprI)

KivSymbolExprI::~KivSymbolExprI() = default;

// ---- KivAnyEqI, KivAnyNeqI ----------------------------------------------------------------------

KivAnyComparisonI::KivAnyComparisonI(KivEnvI* env, KivAnyExprI* left, KivAnyExprI* right, const char* name)
    : KivConstraintI(env, name), left_(left), right_(right) {
  if (left_ != nullptr) left_->incrementReferenceCount();
  if (right_ != nullptr) right_->incrementReferenceCount();
}

// Pairs with the increments in the constructor; the null tests have to stay the same on both
// sides.
KivAnyComparisonI::~KivAnyComparisonI() {
  if (left_ != nullptr) env_->releaseObject(left_);
  if (right_ != nullptr) env_->releaseObject(right_);
}

void KivAnyComparisonI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitChild(this, left_);
  visitor->visitChild(this, right_);
  visitor->endVisit(this);
}

// The model evaluator computes the result. The dynamic_cast yields null both when there is no
// default evaluator and when it is of another kind, and both cases end in KivWrongUsage.
KivNum KivAnyComparisonI::eval(KivAlgorithmI*) {
  auto* evaluator = dynamic_cast<KivModelEvaluatorI*>(env_->getDefaultEvaluator());
  if (evaluator == nullptr) throw KivWrongUsage("can not call KivModelEvaluatorI::evaluate");
  return static_cast<KivNum>(evaluator->evaluate(static_cast<KivIntExprI*>(this)));
}

void KivAnyComparisonI::displayWith(std::ostream& os, const char* op) const {
  os << "(";
  if (left_ != nullptr) left_->display(os);
  os << op;
  if (right_ != nullptr) right_->display(os);
  os << ")";
}

namespace {

bool isSymbolConst(const KivExtractableI* object) {
  return object != nullptr && object->isType(KivSymbolConstI::GetTypeInfo());
}

// The constant constraint that a comparison of two objects folds to, or null when it does not
// fold: one object, or two symbol constants.
KivExtractableI* foldEquality(KivEnvI* env, const KivExtractableI* left, const KivExtractableI* right) {
  // One object equals itself whatever value it takes, so x == x becomes the constant 1 without a
  // look at its type.
  if (left == right) return new (env) KivConstConstraintI(env, 1);
  if (isSymbolConst(left) && isSymbolConst(right)) {
    // Two constant objects can carry the same symbol, so the symbols are compared rather than the
    // objects: the same symbol gives 1, another gives 0.
    bool same = static_cast<const KivSymbolConstI*>(left)->getSymbol() ==
                static_cast<const KivSymbolConstI*>(right)->getSymbol();
    return new (env) KivConstConstraintI(env, same ? 1 : 0);
  }
  return nullptr;
}

}  // namespace

KIV_RTTI_DEFINE(KivAnyEqI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAnyEqI)

KivAnyEqI::~KivAnyEqI() = default;

// Tries to fold twice: on the originals, which saves copying the operands, and on the copies,
// because the clone works with whatever getCopy() returned, and those objects may coincide or be
// symbol constants where the originals were not.
KivExtractableI* KivAnyEqI::makeClone(KivEnvI* env) const {
  if (KivExtractableI* folded = foldEquality(env, left_, right_)) return folded;
  KivExtractableI* left = env->getCopy(left_);
  KivExtractableI* right = env->getCopy(right_);
  if (KivExtractableI* folded = foldEquality(env, left, right)) return folded;
  return new (env) KivAnyEqI(env, static_cast<KivAnyExprI*>(left), static_cast<KivAnyExprI*>(right), getName());
}

void KivAnyEqI::display(std::ostream& os) const { displayWith(os, " == "); }

KIV_RTTI_DEFINE(KivAnyNeqI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAnyNeqI)

KivAnyNeqI::~KivAnyNeqI() = default;

// Copies both operands and keeps the name. There is no folding here, so x != x stays a constraint.
KivExtractableI* KivAnyNeqI::makeClone(KivEnvI* env) const {
  KivExtractableI* right = env->getCopy(right_);
  KivExtractableI* left = env->getCopy(left_);
  return new (env) KivAnyNeqI(env, static_cast<KivAnyExprI*>(left), static_cast<KivAnyExprI*>(right), getName());
}

void KivAnyNeqI::display(std::ostream& os) const { displayWith(os, " != "); }
