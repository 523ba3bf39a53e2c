// Constraints and expressions over collected maps: construction with their counted members,
// copies, visits, displays and the evaluation of the count and standard-deviation expressions.
#include "kiv/collected_map_constraints.h"

#include <exception>
#include <ostream>

#include "kiv/array_handles.h"
#include "kiv/env.h"
#include "kiv/extractable_visitor.h"
#include "kiv/model_evaluator.h"
#include "kiv/scope_guard.h"

// ==== display ======================================================================================

KivMemberDisplay::KivMemberDisplay(std::ostream& os, const KivExtractableI* object) : os_(os) {
  // The header falls back to the id when the object has no name, so an unnamed object can still be
  // told apart in the output. An object named "c1" gives its class name followed by " (c1)".
  os_ << object->getClassName() << " (";
  if (const char* name = object->getName())
    os_ << name;
  else
    os_ << object->getId();
  os_ << ")\n";
}

// Prints the address rather than the content, so even a large map takes one line. Returning *this
// lets a display method chain one call per member, and the order of the chain is the order of the
// lines.
KivMemberDisplay& KivMemberDisplay::member(const char* label, const void* object) {
  os_ << "  " << label << " " << object << "\n";
  return *this;
}

// Plain numbers are written by value: the label "_compatible" with the value 1 gives the line "
// _compatible 1".
KivMemberDisplay& KivMemberDisplay::member(const char* label, KivInt value) {
  os_ << "  " << label << " " << value << "\n";
  return *this;
}

// Unlike the pointer overload, this one hands the array itself to KivPrintExtractableArray, so the
// reader gets more than the address of the array.
KivMemberDisplay& KivMemberDisplay::member(const char* label, const KivExtractableArray& array) {
  os_ << "  " << label << " ";
  KivPrintExtractableArray(os_, array);
  os_ << "\n";
  return *this;
}

namespace {

// Shared by the makeClone methods. T is deduced from the argument, so each constructor gets back
// the pointer type it expects. The cast is unchecked and relies on getCopy returning an object of
// the same class as the one passed in.
template <class T>
T* collectedMapCopyOf(KivEnvI* env, T* object) {
  return static_cast<T*>(env->getCopy(object));
}

// Keeps null members away from the visitor, so the visit methods can list optional members without
// testing each one.
void visitIfPresent(KivExtractableVisitor* visitor, KivExtractableI* owner, KivExtractableI* child) {
  if (child != nullptr) visitor->visitChild(owner, child);
}

// A new array on the same allocator holding the same elements.
KivNumExprArray copyArray(const KivExtractableArray& source) {
  // The source handle must hold an array, because its implementation is dereferenced to find the
  // allocator; a size of 0 is fine and simply skips the loop. The elements are cast without a
  // check, so they must all be numeric expressions. No reference is added here: that is left to
  // whoever keeps the copy.
  KivInt n = source.getSize();
  KivNumExprArray copy(KivMemoryManager(source.getImpl()->getMemoryManagerImpl()), n);
  for (KivInt i = 0; i < n; ++i) copy[i] = KivNumExprArg(static_cast<KivNumExprI*>(source.getPointer(i)));
  return copy;
}

}  // namespace

// Tries the hook first and the environment's default evaluator second. A null hook is turned into
// an exception on purpose, so that "no hook" and "hook failed" take the same path into the
// fallback. Callers see either a value or the exception of the first attempt.
KivNum KivEvaluateThroughHook(KivCollectedMapEvalHook hook, KivAlgorithmI* algorithm, KivNumExprI* expression,
                              const char* notImplemented) {
  // Holds the first exception beyond its catch block; a bare "throw;" would no longer have a
  // current exception to rethrow at the end of the function.
  std::exception_ptr failure;
  try {
    if (hook == nullptr) throw KivNotImplemented(notImplemented);
    return hook(algorithm, expression);
  } catch (...) {
    failure = std::current_exception();
  }
  // The cast yields null for a default evaluator of another kind, and for no evaluator at all, so
  // both cases go straight to the rethrow. An evaluator without a solution getter is not asked
  // either.
  auto* evaluator = dynamic_cast<KivModelEvaluatorI*>(expression->getEnv()->getDefaultEvaluator());
  if (evaluator != nullptr && evaluator->hasSolutionGetter()) {
    try {
      // A failure here is swallowed so that it cannot hide the reason the hook gave; control then
      // falls through to the rethrow below.
      return evaluator->evaluate(expression);
    } catch (...) {
    }
  }
  std::rethrow_exception(failure);
}

// ==== one map ======================================================================================

template <class Derived, class Base>
KivExtractableI* KivOneCollectedMapI<Derived, Base>::makeClone(KivEnvI* env) const {
  // Derived is the concrete constraint or expression, so one body serves each class built on this
  // template. It needs a constructor callable with just the environment and the map.
  return new (env) Derived(env, collectedMapCopyOf(env, map_));
}

template <class Derived, class Base>
void KivOneCollectedMapI<Derived, Base>::visitSubExtractables(KivExtractableVisitor* visitor) {
  // beginVisit and endVisit bracket the children, so a visitor can keep state per owner; a new
  // member that is an extractable belongs between the two calls.
  visitor->beginVisit(this);
  visitIfPresent(visitor, this, map_);
  visitor->endVisit(this);
}

template <class Derived, class Base>
void KivOneCollectedMapI<Derived, Base>::display(std::ostream& os) const {
  KivMemberDisplay(os, this).member("_collectedMap", map_);
}

KIV_RTTI_DEFINE(KivAllDiffCollectedMapI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAllDiffCollectedMapI)
KivAllDiffCollectedMapI::~KivAllDiffCollectedMapI() = default;

KIV_RTTI_DEFINE(KivStrongCollectedMapI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivStrongCollectedMapI)
KivStrongCollectedMapI::~KivStrongCollectedMapI() = default;

KIV_RTTI_DEFINE(KivStandardDeviationCollectedMapI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivStandardDeviationCollectedMapI)
KivStandardDeviationCollectedMapI::~KivStandardDeviationCollectedMapI() = default;
// Null until other code installs a function. While it is null, eval depends wholly on the default
// evaluator and otherwise throws KivNotImplemented with the text given below.
KivCollectedMapEvalHook KivStandardDeviationCollectedMapI::EvalHook = nullptr;

KivNum KivStandardDeviationCollectedMapI::eval(KivAlgorithmI* algorithm) {
  return KivEvaluateThroughHook(EvalHook, algorithm, this,
                                "KivStandardDeviationCollectedMapI::eval(const KivAlgorithm) const not implemented");
}

// The template bodies live in this source file, so other translation units can link only against
// the instantiations listed here. A further class built on the template needs its own line.
template class KivOneCollectedMapI<KivAllDiffCollectedMapI, KivConstraintI>;
template class KivOneCollectedMapI<KivStrongCollectedMapI, KivConstraintI>;
template class KivOneCollectedMapI<KivStandardDeviationCollectedMapI, KivNumExprI>;

// ==== two maps =====================================================================================

template <class Derived>
KivExtractableI* KivTwoCollectedMapsI<Derived>::makeClone(KivEnvI* env) const {
  // C++ does not fix which of the two copies is made first, so nothing may depend on that order.
  // The argument positions do matter: map1_ and map2_ must keep their places in the clone.
  return new (env) Derived(env, collectedMapCopyOf(env, map1_), collectedMapCopyOf(env, map2_));
}

template <class Derived>
void KivTwoCollectedMapsI<Derived>::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitIfPresent(visitor, this, map1_);
  visitIfPresent(visitor, this, map2_);
  visitor->endVisit(this);
}

template <class Derived>
void KivTwoCollectedMapsI<Derived>::display(std::ostream& os) const {
  KivMemberDisplay(os, this).member("_collectedMap1", map1_).member("_collectedMap2", map2_);
}

KIV_RTTI_DEFINE(KivInverseCollectedMapI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivInverseCollectedMapI)
KivInverseCollectedMapI::~KivInverseCollectedMapI() = default;

KIV_RTTI_DEFINE(KivLexCollectedMapI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivLexCollectedMapI)
KivLexCollectedMapI::~KivLexCollectedMapI() = default;

template class KivTwoCollectedMapsI<KivInverseCollectedMapI>;
template class KivTwoCollectedMapsI<KivLexCollectedMapI>;

// ==== a map and one counted expression =============================================================

template <class Derived, class Base, class Expr>
void KivMapAndExprI<Derived, Base, Expr>::visitSubExtractables(KivExtractableVisitor* visitor) {
  // The expression is visited before the map, the reverse of the order used by the constructors
  // and by display. Visitors that number or collect children will see that order.
  visitor->beginVisit(this);
  visitIfPresent(visitor, this, expr_.get());
  visitIfPresent(visitor, this, map_);
  visitor->endVisit(this);
}

template <class Derived, class Base, class Expr>
void KivMapAndExprI<Derived, Base, Expr>::display(std::ostream& os) const {
  // The label comes from the derived class, so each class can name its expression in the output
  // while sharing this body.
  KivMemberDisplay(os, this).member("_collectedMap", map_).member(Derived::ExprLabel, expr_.get());
}

KIV_RTTI_DEFINE(KivAllMinDistanceCollectedMapI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAllMinDistanceCollectedMapI)
KivAllMinDistanceCollectedMapI::~KivAllMinDistanceCollectedMapI() = default;

KivExtractableI* KivAllMinDistanceCollectedMapI::makeClone(KivEnvI* env) const {
  // expr_ is a counting holder, hence the get(): the copy is made from the raw pointer, and the
  // new object's own holder then counts the copied expression.
  return new (env)
      KivAllMinDistanceCollectedMapI(env, collectedMapCopyOf(env, map_), collectedMapCopyOf(env, expr_.get()));
}

KIV_RTTI_DEFINE(KivCountCollectedMapI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivCountCollectedMapI)
KivCollectedMapEvalHook KivCountCollectedMapI::EvalHook = nullptr;

KivCountCollectedMapI::KivCountCollectedMapI(KivEnvI* env, KivNumCollectedMapI* map, KivIntExprI* value,
                                             const char* name)
    : KivMapAndExprI(env, map, value, name) {
  // The check runs after the base is built; if it throws, C++ destroys the base part again,
  // including its hold on the map and expression members. Clones pass through this constructor
  // too, so a copy that came back null is refused in the same way.
  if (value == nullptr) throw KivWrongUsage("KivCountCollectedMapI constructor, value empty");
}

KivCountCollectedMapI::~KivCountCollectedMapI() = default;

KivExtractableI* KivCountCollectedMapI::makeClone(KivEnvI* env) const {
  return new (env) KivCountCollectedMapI(env, collectedMapCopyOf(env, map_), collectedMapCopyOf(env, expr_.get()));
}

KivNum KivCountCollectedMapI::eval(KivAlgorithmI* algorithm) {
  return KivEvaluateThroughHook(EvalHook, algorithm, this,
                                "KivCountCollectedMapI::eval(const KivAlgorithm) const not implemented");
}

template <class Derived, class Base>
KivElementCollectedMapI<Derived, Base>::KivElementCollectedMapI(KivEnvI* env, KivNumCollectedMapI* map,
                                                                KivIntExprI* index, KivInt origin, const char* name)
    : KivMapAndExprI<Derived, Base, KivIntExprI>(env, map, index, name), origin_(origin) {
  // The text is taken from the derived class, so the integer and the numeric variant each report
  // their own message. The index is thereby known to be non-null for the rest of the object's
  // life, unless expr_ is reassigned.
  if (index == nullptr) throw KivWrongUsage(Derived::NullIndexText);
}

template <class Derived, class Base>
KivExtractableI* KivElementCollectedMapI<Derived, Base>::makeClone(KivEnvI* env) const {
  // origin_ is a plain number and goes over unchanged, while the map and the index are copied into
  // the target environment. The "this->" is required because both members come from a base that
  // depends on the template parameters.
  return new (env)
      Derived(env, collectedMapCopyOf(env, this->map_), collectedMapCopyOf(env, this->expr_.get()), origin_);
}

template <class Derived, class Base>
KivNum KivElementCollectedMapI<Derived, Base>::eval(KivAlgorithmI*) {
  // There is no hook and no evaluator fallback here, unlike the count and standard-deviation
  // expressions: a direct call always throws, whatever the algorithm.
  throw KivNotImplemented(Derived::EvalText);
}

KIV_RTTI_DEFINE(KivElementCollectedMapIntExprI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivElementCollectedMapIntExprI)
KivElementCollectedMapIntExprI::~KivElementCollectedMapIntExprI() = default;

KIV_RTTI_DEFINE(KivElementCollectedMapNumExprI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivElementCollectedMapNumExprI)
KivElementCollectedMapNumExprI::~KivElementCollectedMapNumExprI() = default;

// Both levels are instantiated for the element expressions: KivMapAndExprI for the visit and
// display they inherit, and KivElementCollectedMapI for the constructor, clone and eval.
template class KivMapAndExprI<KivAllMinDistanceCollectedMapI, KivConstraintI, KivIntExprI>;
template class KivMapAndExprI<KivCountCollectedMapI, KivIntExprI, KivIntExprI>;
template class KivMapAndExprI<KivElementCollectedMapIntExprI, KivIntExprI, KivIntExprI>;
template class KivMapAndExprI<KivElementCollectedMapNumExprI, KivNumExprI, KivIntExprI>;
template class KivElementCollectedMapI<KivElementCollectedMapIntExprI, KivIntExprI>;
template class KivElementCollectedMapI<KivElementCollectedMapNumExprI, KivNumExprI>;

// ==== pack =========================================================================================

KIV_RTTI_DEFINE(KivPackCollectedMapI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivPackCollectedMapI)

KivPackCollectedMapI::KivPackCollectedMapI(KivEnvI* env, KivNumCollectedMapI* load, KivNumCollectedMapI* where,
                                           KivNumCollectedMapI* weight, KivIntExprI* numBinUsed, const char* name)
    : KivConstraintI(env, name), load_(load), where_(where), weight_(weight), numBinUsed_(numBinUsed) {}

// The bin-count expression is optional. This form delegates with a null one, so numBinUsed_ may be
// empty and has to be tested before it is used.
KivPackCollectedMapI::KivPackCollectedMapI(KivEnvI* env, KivNumCollectedMapI* load, KivNumCollectedMapI* where,
                                           KivNumCollectedMapI* weight, const char* name)
    : KivPackCollectedMapI(env, load, where, weight, nullptr, name) {}

KivPackCollectedMapI::~KivPackCollectedMapI() = default;

KivExtractableI* KivPackCollectedMapI::makeClone(KivEnvI* env) const {
  return new (env) KivPackCollectedMapI(env, collectedMapCopyOf(env, load_), collectedMapCopyOf(env, where_),
                                        collectedMapCopyOf(env, weight_), collectedMapCopyOf(env, numBinUsed_.get()));
}

void KivPackCollectedMapI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitIfPresent(visitor, this, load_);
  visitIfPresent(visitor, this, where_);
  visitIfPresent(visitor, this, numBinUsed_.get());
  visitor->endVisit(this);
}

void KivPackCollectedMapI::display(std::ostream& os) const {
  KivMemberDisplay(os, this)
      .member("_load", load_)
      .member("_where", where_)
      .member("_weight", weight_)
      .member("_numBinUsed", numBinUsed_.get());
}

// ==== strong over expressions ======================================================================

KIV_RTTI_DEFINE(KivStrongExprArrayI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivStrongExprArrayI)

KivStrongExprArrayI::KivStrongExprArrayI(KivEnvI* env, const KivExtractableArray& exprs, const char* name)
    : KivConstraintI(env, name), exprs_(copyArray(exprs)) {
  // copyArray only copied pointers, so the references are taken here. They pair with releaseAll in
  // the destructor; dropping either side would leak the expressions or release them too often.
  exprs_.addReferences();
}

KivStrongExprArrayI::~KivStrongExprArrayI() {
  // While the environment is ending, the elements are left alone and only the array is ended. In
  // the normal case the elements must be released first, since end() gives up the array that lists
  // them.
  if (!env_->isEnding()) exprs_.releaseAll();
  exprs_.end();
}

KivExtractableI* KivStrongExprArrayI::makeClone(KivEnvI* env) const {
  KivExtractableArray copies = KivExtractableArray::makeClone(exprs_.asExtractableArray(), env);
  // The constructor makes its own array through copyArray, so the temporary one is dropped on both
  // success and failure. Compare the table constraint below, which keeps the array it is given.
  KivAtScopeExit dropCopies([&copies] { copies.end(); });
  return new (env) KivStrongExprArrayI(env, copies);
}

void KivStrongExprArrayI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitArray(this, exprs_.asExtractableArray());
  visitor->endVisit(this);
}

void KivStrongExprArrayI::display(std::ostream& os) const {
  KivMemberDisplay(os, this).member("_exprs", exprs_.asExtractableArray());
}

// ==== tables =======================================================================================

KIV_RTTI_DEFINE(KivTableConstraintMapI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivTableConstraintMapI)

KivTableConstraintMapI::KivTableConstraintMapI(KivEnvI* env, const KivNumExprArray& exprs, KivAnyExprI* values,
                                               KivInt compatible, const char* name)
    : KivConstraintI(env, name), exprs_(exprs), values_(values), compatible_(compatible) {
  exprs_.addReferences();
  // Dereferenced without a test, so values must not be null. The exprs handle is kept as it is,
  // with no copyArray: this object ends the array in its destructor, and the caller must not end
  // it after a successful construction.
  values_->incrementReferenceCount();
}

KivTableConstraintMapI::~KivTableConstraintMapI() {
  // Undoes the two steps of the constructor: the references on the elements, then the one on
  // values_. Both are skipped while the environment is ending, but the array itself is ended in
  // either case.
  if (!env_->isEnding()) {
    exprs_.releaseAll();
    env_->releaseObject(values_);
  }
  exprs_.end();
}

KivExtractableI* KivTableConstraintMapI::makeClone(KivEnvI* env) const {
  KivNumExprArray copies(KivExtractableArray::makeClone(exprs_.asExtractableArray(), env).getImpl());
  // Ends the copied array only if the copy of values_ or the construction throws. On success the
  // new constraint owns it, and ending it here would leave that constraint with a dead array.
  KivOnUnwind dropCopies([&copies] { copies.end(); });
  return new (env) KivTableConstraintMapI(env, copies, collectedMapCopyOf(env, values_), compatible_);
}

void KivTableConstraintMapI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitArray(this, exprs_.asExtractableArray());
  visitIfPresent(visitor, this, values_);
  visitor->endVisit(this);
}

void KivTableConstraintMapI::display(std::ostream& os) const {
  // values_ is cast to const void* so that its address is printed; compatible_ goes through the
  // number overload.
  KivMemberDisplay(os, this)
      .member("_exprs", exprs_.asExtractableArray())
      .member("_values", static_cast<const void*>(values_))
      .member("_compatible", compatible_);
}
