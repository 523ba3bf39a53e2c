// Expression bases, reference counting and the expression handles.
#include "kiv/expr.h"

#include "kiv/env.h"
#include "kiv/linear_expr.h"

// ---- KivNumExprI ------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumExprI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumExprI)

KivNumExprI::~KivNumExprI() = default;

// Makes KivExtractableArray::endElements call end() on each live expression, giving up one
// reference, instead of passing it to the bulk destruction.
bool KivNumExprI::isEndedByRelease() const { return true; }

// Gives up one reference and destroys the expression once none is left. With a count of 2 the
// first call leaves 1 and returns, and the second reaches 0 and goes on. An expression nobody has
// counted drops from 0 to -1 and is destroyed by the first call. A negative id means it has ended
// already, so the count is left alone.
void KivNumExprI::end() {
  if (id_ < 0) return;
  --referenceCount_;
  if (referenceCount_ > 0) return;
  KivEnvI* env = env_;
  if (env->getDeleter() != nullptr || env->recycleBin != nullptr) {
    // The environment's destruction (or its installed deleter) takes the expression.
    env->destroyExtractable(this, 0);
  } else {
    env->endExtractableNow(this, 0, 1);
  }
}

bool KivNumExprI::isNumExpr() const { return true; }

void KivNumExprI::resetReferenceCount() { referenceCount_ = 0; }

KivInt KivNumExprI::getReferenceCount() const { return referenceCount_; }

// The base returns the expression itself, so a caller gets a separate object only from a class
// that overrides this.
KivNumExprI* KivNumExprI::copyForUpdate() { return this; }

// Differs from end() only while the environment is ending: its destruction takes the expressions
// itself, so no count is touched then.
void KivNumExprI::release() {
  if (!env_->isEnding()) end();
}

// Wraps the expression in a new linear term with constant 0. No reference is taken on the term
// here; the caller has to count it, as the KivExpr constructor does.
KivNumLinTermI* KivNumExprI::makeLinTerm() {
  KivNumLinTermI* term = new (env_) KivNumLinTermI(env_, 0.0);
  term->addExpr(this);
  return term;
}

bool KivNumExprI::isIntegerValued() const { return false; }

KivNum KivNumExprI::getConstant() const { return 0.0; }

// ---- KivIntExprI ------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntExprI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntExprI)

KivIntExprI::~KivIntExprI() = default;

// Forwards to the integer version, so an integer class needs to override only copyForUpdateInt and
// callers that hold a KivNumExprI pointer still reach it.
KivNumExprI* KivIntExprI::copyForUpdate() { return copyForUpdateInt(); }

bool KivIntExprI::isIntegerValued() const { return true; }

KivIntExprI* KivIntExprI::copyForUpdateInt() { return this; }

KivIntLinTermI* KivIntExprI::makeIntLinTerm() {
  KivIntLinTermI* term = new (env_) KivIntLinTermI(env_, 0);
  term->addExpr(this);
  return term;
}

// ---- handles ------------------------------------------------------------------------------------------

namespace {

// Null is accepted because an empty handle may be copied.
void takeReference(KivNumExprI* expression) {
  if (expression != nullptr) expression->incrementReferenceCount();
}

KivEnvI* exprCheckedEnv(const KivEnv& env) {
  if (env.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  return env.getImpl();
}

// A constant linear expression holding one reference.
KivNumLinTermI* newNumConstant(const KivEnv& env, KivNum value) {
  KivEnvI* impl = exprCheckedEnv(env);
  KivNumLinTermI* term = new (impl) KivNumLinTermI(impl, value);
  term->incrementReferenceCount();
  return term;
}

}  // namespace

KivNumExprArg::KivNumExprArg(const KivEnv& env, KivNum value) : KivExtractable(newNumConstant(env, value)) {}

// No takeReference here: newNumConstant has already counted one reference for this handle, and a
// second would leave the count at 2 with a single holder.
KivNumExpr::KivNumExpr(const KivEnv& env, KivNum value) : KivNumExprArg(env, value) {}

KivNumExpr::KivNumExpr(const KivNumExprArg& arg) : KivNumExprArg(arg.getImpl()) { takeReference(getImpl()); }

KivNumExpr::KivNumExpr(const KivNumExpr& other) : KivNumExprArg(other.getImpl()) { takeReference(getImpl()); }

KivNumExpr& KivNumExpr::operator=(const KivNumExpr& other) {
  if (this != &other) {
    impl_ = other.impl_;
    takeReference(getImpl());
  }
  return *this;
}

KivIntExpr::KivOverflowOccurred::KivOverflowOccurred(const char* message, KivBool copy) : KivException(message, copy) {}

KivIntExpr::KivOverflowOccurred::~KivOverflowOccurred() = default;

// As with the numeric constant, the term is counted once here and that reference belongs to this
// handle.
KivIntExpr::KivIntExpr(const KivEnv& env, KivInt value) {
  KivEnvI* impl = exprCheckedEnv(env);
  KivIntLinTermI* term = new (impl) KivIntLinTermI(impl, value);
  term->incrementReferenceCount();
  impl_ = term;
}

KivIntExpr::KivIntExpr(const KivIntExprArg& arg) : KivIntExprArg(arg.getImpl()) { takeReference(getImpl()); }

KivIntExpr::KivIntExpr(const KivIntExpr& other) : KivIntExprArg(other.getImpl()) { takeReference(getImpl()); }

KivIntExpr& KivIntExpr::operator=(const KivIntExpr& other) {
  if (this != &other) {
    impl_ = other.impl_;
    takeReference(getImpl());
  }
  return *this;
}

// Turns any expression into a linear term held by this handle. One that is already counted has
// other holders and goes through copyForUpdate first, while one with count 0 is used as it stands.
// The resulting term is then counted once for the handle.
KivExpr::KivExpr(const KivNumExprArg arg) {
  KivNumExprI* expression = arg.getImpl();
  if (expression == nullptr) throw KivEmptyHandleException("Using empty handle.");
  if (expression->getReferenceCount() > 0) expression = expression->copyForUpdate();
  KivNumLinTermI* term = expression->makeLinTerm();
  term->incrementReferenceCount();
  impl_ = term;
}

KivExpr::KivExpr(const KivExpr& other) : KivNumExprArg(other.getImpl()) { takeReference(getImpl()); }

KivExpr& KivExpr::operator=(const KivExpr& other) {
  if (this != &other) {
    impl_ = other.impl_;
    takeReference(getImpl());
  }
  return *this;
}

// The cast is not checked, so impl_ of a KivExpr must hold a linear term or null, and code that
// assigns impl_ has to keep to that.
KivNumLinTermI* KivExpr::getLinTerm() const { return static_cast<KivNumLinTermI*>(impl_); }

// Copy on write: returns a term that can be changed without other handles seeing it. With a count
// of 1 the term itself comes back. With a count of 3 the shared term drops to 2, and a copy
// counted once takes its place in this handle. Work on the returned pointer, since one taken
// earlier from getLinTerm may be the shared term.
KivNumLinTermI* KivExpr::prepareForUpdate() {
  KivNumLinTermI* term = getLinTerm();
  if (term == nullptr) throw KivEmptyHandleException("Using empty handle.");
  if (term->getReferenceCount() > 1) {
    // A bare decrement is enough: the count was above 1, so it cannot reach 0 and nothing has to
    // be destroyed.
    term->decrementReferenceCount();
    KivNumLinTermI* copy = static_cast<KivNumLinTermI*>(term->copyForUpdate());
    copy->incrementReferenceCount();
    impl_ = copy;
    term = copy;
  }
  return term;
}

// ---- expression arrays ------------------------------------------------------------------------------

namespace {

// Gives back one reference of every non-null element. An element that the running destruction
// has already deleted is neither read nor cast here: the environment the array lives on tells it
// from a live one (an array on another allocator asks each element for its environment).
void releaseElements(const KivArrayI* array) {
  if (array == nullptr) return;
  const KivGenAlloc* alloc = array->getMemoryManagerImpl();
  KivEnvI* arrayEnv = alloc != nullptr && alloc->isType(KivMadrigoAlloc::GetTypeInfo())
                          ? static_cast<const KivMadrigoAlloc*>(alloc)->getEnv()
                          : nullptr;
  KivInt n = array->getSize();
  for (KivInt i = 0; i < n; ++i) {
    KivExtractableI* element = array->get<KivExtractable>(i).getImpl();
    if (element != nullptr) (arrayEnv != nullptr ? arrayEnv : element->getEnv())->releaseExpr(element);
  }
}

// Takes one reference on every non-null element from position `from` on.
void countElements(const KivArrayI* array, KivInt from) {
  KivInt n = array->getSize();
  for (KivInt i = from; i < n; ++i)
    if (KivNumExprI* element = array->get<KivNumExprArg>(i).getImpl()) element->incrementReferenceCount();
}

// Appends one element or another array's elements and counts what was appended.
template <class Arg>
KivInt addCounted(const KivHandleArray<Arg>& array, const Arg& expr) {
  KivInt place = array.add(expr);
  // Counting starts at the new element's position, so the elements before it, which were counted
  // when they were added, are not counted again.
  countElements(array.getImpl(), place);
  return place;
}

template <class Arg>
void addCounted(const KivHandleArray<Arg>& array, const KivHandleArray<Arg>& other) {
  // The size has to be read before appending. With 2 elements in place and 3 appended, from is 2
  // and positions 2 to 4 are counted.
  KivInt from = array.getSize();
  array.add(other);
  countElements(array.getImpl(), from);
}

}  // namespace

// Counts go by position: an expression added twice gets two references, and releaseAll gives back
// one for each place it fills.
KivInt KivNumExprArray::add(const KivNumExprArg& expr) const { return addCounted(*this, expr); }
void KivNumExprArray::add(const KivHandleArray<KivNumExprArg>& other) const { addCounted(*this, other); }
KivInt KivIntExprArray::add(const KivIntExprArg& expr) const { return addCounted(*this, expr); }
void KivIntExprArray::add(const KivHandleArray<KivIntExprArg>& other) const { addCounted(*this, other); }

// The elements stay in the array, so a second call would give back references the array no longer
// holds.
void KivNumExprArray::releaseAll() const { releaseElements(impl_); }

void KivIntExprArray::releaseAll() const { releaseElements(impl_); }
