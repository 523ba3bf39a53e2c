/*
 * Implements the forall constraint, a body repeated over a comprehension, and the forall range, a
 * constraint tied to an owner and an index. Selection by a string property searches conjunctions,
 * nested foralls and conditionals for a labelled constraint, and builds new foralls and
 * conditionals around a nested match, so the searched tree stays as it was. The setters of a range
 * store nothing in the range: they put the new values into a change record on the stack and pass
 * it to notifyChange. The setters for an array of ranges broadcast one record through the
 * environment instead.
 */
#include "kiv/forall.h"

#include <cstring>
#include <ostream>

#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "kiv/extractable_visitor.h"
#include "kiv/logical_constraints.h"

namespace {

// An object without the property does not match, even when value is null.
bool isLabelled(KivExtractableI* c, const char* name, const char* value) {
  if (c == nullptr || !c->hasProperty(name)) return false;
  const char* text = c->getStringPropertyValue(name);
  // A null text matches only a null value; strcmp is reached only with two real strings.
  if (text == nullptr || value == nullptr) return text == value;
  return std::strcmp(text, value) == 0;
}

// Compares the type token for equality, so an object of a derived type does not match.
bool isExactly(const KivExtractableI* c, KivTypeToken token) { return c != nullptr && c->getTypeInfo() == token; }

// Declared ahead because searchConjunction and searchConditional call each other.
KivConstraintI* searchConditional(KivConditionalConstraintI* c, const char* name, const char* value);

// The first member of the conjunction (searched depth first) that carries the label.
KivConstraintI* searchConjunction(KivAndI* a, const char* name, const char* value) {
  for (const KivExtractableList::Node* n = a->getMembers().getFirst(); n != nullptr; n = n->next) {
    auto* m = static_cast<KivConstraintI*>(n->member);
    if (m == nullptr) continue;
    // The member's own label is tested before its contents, so an outer match wins over one nested
    // inside it.
    if (isLabelled(m, name, value)) return m;
    // A nested conjunction gives back the match itself. A forall or a conditional gives the match
    // still inside a forall or a conditional, so that neither the quantification nor the condition
    // is lost.
    KivConstraintI* found = nullptr;
    if (isExactly(m, KivAndI::GetTypeInfo()))
      found = searchConjunction(static_cast<KivAndI*>(m), name, value);
    else if (isExactly(m, KivForAllI::GetTypeInfo()))
      found = static_cast<KivForAllI*>(m)->selectByProperty(name, value);
    else if (m->isType(KivConditionalConstraintI::GetTypeInfo()))
      found = searchConditional(static_cast<KivConditionalConstraintI*>(m), name, value);
    if (found != nullptr) return found;
  }
  return nullptr;
}

// A new conditional over the same condition keeping the selected branch; the other branch always
// holds. A match nested in a branch's conjunction keeps the condition as well, so that the selected
// constraint is still only required when its branch applies.
KivConstraintI* searchConditional(KivConditionalConstraintI* c, const char* name, const char* value) {
  KivEnvI* env = c->getEnv();
  KivConstraintI* thenC = c->getThen();
  KivConstraintI* elseC = c->getElse();
  // The condition is shared with the original conditional and the other branch becomes a constant
  // true constraint. Selecting A from "if c then A else B" gives "if c then A else true".
  auto keepThen = [&](KivConstraintI* kept) -> KivConstraintI* {
    return new (env) KivConditionalConstraintI(env, c->getCondition(), kept, new (env) KivConstConstraintI(env, 1));
  };
  auto keepElse = [&](KivConstraintI* kept) -> KivConstraintI* {
    return new (env) KivConditionalConstraintI(env, c->getCondition(), new (env) KivConstConstraintI(env, 1), kept);
  };
  // Both branches' own labels are tested before the contents of either, so a labelled else branch
  // wins over a match inside the then branch.
  if (isLabelled(thenC, name, value)) return keepThen(thenC);
  if (isLabelled(elseC, name, value)) return keepElse(elseC);
  if (isExactly(thenC, KivAndI::GetTypeInfo())) {
    if (KivConstraintI* m = searchConjunction(static_cast<KivAndI*>(thenC), name, value)) return keepThen(m);
  }
  if (isExactly(elseC, KivAndI::GetTypeInfo())) {
    if (KivConstraintI* m = searchConjunction(static_cast<KivAndI*>(elseC), name, value)) return keepElse(m);
  }
  return nullptr;
}

}  // namespace

// ---- KivForAllI --------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivForAllI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivForAllI)

KivForAllI::KivForAllI(KivEnvI* env, KivNumExprI* comprehension, KivConstraintI* body, const char* name)
    : KivForAllI(env, static_cast<KivExtractableI*>(comprehension), body, name) {}

KivForAllI::KivForAllI(KivEnvI* env, KivComprehensionI* comprehension, KivConstraintI* body, const char* name)
    : KivForAllI(env, static_cast<KivExtractableI*>(comprehension), body, name) {}

KivForAllI::KivForAllI(KivEnvI* env, KivExtractableI* comprehension, KivConstraintI* body, const char* name)
    : KivConstraintI(env, name), comprehension_(comprehension), body_(body), innermost_(body) {
  // The comprehension arrives as a plain extractable, so isComprehension decides which type it is
  // cast to before its reference count is raised. A null comprehension is accepted and takes no
  // reference.
  if (comprehension_ != nullptr && comprehension_->isComprehension())
    static_cast<KivComprehensionI*>(comprehension_)->incrementReferenceCount();
  else if (comprehension_ != nullptr)
    static_cast<KivNumExprI*>(comprehension_)->incrementReferenceCount();
  // Steps through directly nested foralls to the first body that is not one: for Forall(a |
  // Forall(b | C)) this ends at C, which getConstraint then returns. A null body ends the walk at
  // once.
  while (innermost_ != nullptr && innermost_->isType(KivForAllI::GetTypeInfo()))
    innermost_ = static_cast<KivForAllI*>(innermost_)->body_;
}

KivForAllI::~KivForAllI() {
  if (comprehension_ != nullptr) env_->deleteUnlessRecycled(comprehension_);
}

KivExtractableI* KivForAllI::makeClone(KivEnvI* env) const {
  auto* body = static_cast<KivConstraintI*>(env->getCopy(body_));
  return new (env) KivForAllI(env, env->getCopy(comprehension_), body, getName());
}

namespace {

// Finds a forall below an object (the object included); stops at the first.
class KivFindForallVisitor : public KivExtractableVisitor {
public:
  void beginVisit(KivExtractableI* object) override {
    if (object != nullptr && object->isType(KivForAllI::GetTypeInfo())) found = 1;
  }
  void visitChild(KivExtractableI*, KivExtractableI* child) override {
    if (found == 0 && child != nullptr) descend(child);
  }
  bool isDone() const override { return found != 0; }
};

// Finds the first conditional constraint below an object (the object included).
class KivFindConditionalVisitor : public KivExtractableVisitor {
public:
  void beginVisit(KivExtractableI* object) override {
    // The found test keeps the first match in place should another conditional be visited
    // afterwards.
    if (found == 0 && object != nullptr && object->isType(KivConditionalConstraintI::GetTypeInfo())) {
      found = 1;
      conditional = object;
    }
  }
  void visitChild(KivExtractableI*, KivExtractableI* child) override {
    if (found == 0 && child != nullptr) descend(child);
  }
  bool isDone() const override { return found != 0; }
  KivExtractableI* conditional = nullptr;
};

// The visit begins with the object itself, so an object that is a forall counts as holding one.
// The object must not be null.
bool holdsForall(KivExtractableI* object) {
  KivFindForallVisitor finder;
  object->visitSubExtractables(&finder);
  return finder.isFound();
}

}  // namespace

// A body that is itself a forall settles the answer at once. Otherwise foralls are looked for
// inside a conditional: the body when it is one, else the first conditional found below it.
bool KivForAllI::hasNoNestedForall() const {
  if (body_ == nullptr) return true;
  if (body_->isType(KivForAllI::GetTypeInfo())) return false;
  if (body_->isType(KivConditionalConstraintI::GetTypeInfo())) return !holdsForall(body_);
  KivFindConditionalVisitor conditionals;
  body_->visitSubExtractables(&conditionals);
  return conditionals.conditional == nullptr || !holdsForall(conditionals.conditional);
}

void KivForAllI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitChild(this, comprehension_);
  visitor->visitChild(this, body_);
  visitor->endVisit(this);
}

void KivForAllI::display(std::ostream& os) const {
  os << "Forall( ";
  if (comprehension_ != nullptr) comprehension_->display(os);
  os << " | ";
  if (body_ != nullptr) body_->display(os);
  os << " )";
}

// Replaces the base version, so extracting a forall does not call the static engine hook of
// constraints.
void* KivForAllI::engineExtractHook(KivAlgorithmI*, void*) { return nullptr; }

bool KivForAllI::isNonground() const { return true; }

KivConstraintI* KivForAllI::getConstraint() { return innermost_; }

// Gives null when nothing matches, this object when only the body's own label matches, and
// otherwise a new forall around what was found inside the body. A nested match thus goes before
// the body's own label, the reverse of the order used among the members of a conjunction.
KivForAllI* KivForAllI::selectByProperty(const char* name, const char* value) {
  if (body_ == nullptr) return nullptr;
  KivForAllI* provisional = isLabelled(body_, name, value) ? this : nullptr;
  KivConstraintI* found = nullptr;
  if (isExactly(body_, KivAndI::GetTypeInfo()))
    found = searchConjunction(static_cast<KivAndI*>(body_), name, value);
  else if (isExactly(body_, KivForAllI::GetTypeInfo()))
    found = static_cast<KivForAllI*>(body_)->selectByProperty(name, value);
  else if (isExactly(body_, KivConditionalConstraintI::GetTypeInfo()))
    found = searchConditional(static_cast<KivConditionalConstraintI*>(body_), name, value);
  if (found == nullptr) return provisional;
  // The new forall has no name and shares the comprehension, on which its constructor takes a
  // further reference.
  return new (env_) KivForAllI(env_, comprehension_, found, nullptr);
}

// ---- KivForAllRangeI ---------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivForAllRangeI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivForAllRangeI)

KivForAllRangeI::KivForAllRangeI(KivEnvI* env, KivExtractableI* owner, KivInt index, const char* name)
    : KivConstraintI(env, name), owner_(owner), index_(index) {
  // The range only watches its owner. When the owner ends, referentEnded clears the pointer, and
  // display then leaves the owner out.
  KivWatchEnd(owner_, this);
}

KivForAllRangeI::~KivForAllRangeI() { KivUnwatchEnd(env_, owner_, this); }

void KivForAllRangeI::referentEnded(KivExtractableI* referent) {
  if (referent == owner_) owner_ = nullptr;
}

KivExtractableI* KivForAllRangeI::makeClone(KivEnvI* env) const {
  return new (env) KivForAllRangeI(env, env->getCopy(owner_), index_, getName());
}

// The owner is not reported as a child, so a visitor does not reach it by way of the range.
void KivForAllRangeI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->endVisit(this);
}

void KivForAllRangeI::display(std::ostream& os) const {
  os << "KivForAllRange(";
  if (owner_ != nullptr) owner_->display(os);
  os << ", " << index_ << ")";
}

bool KivForAllRangeI::isRange() const { return true; }

// The bound lives only in the record, which is gone when this method returns, so a listener has to
// take the value during the notification. The other setters of a range work the same way.
void KivForAllRangeI::setLB(KivNum lb) {
  KivSetForAllRangeLB change(this, lb);
  notifyChange(&change);
}

void KivForAllRangeI::setUB(KivNum ub) {
  KivSetForAllRangeUB change(this, ub);
  notifyChange(&change);
}

void KivForAllRangeI::setBounds(KivNum lb, KivNum ub) {
  KivSetForAllRangeBounds change(this, lb, ub);
  notifyChange(&change);
}

void KivForAllRangeI::setLinearCoef(KivNumVarI* var, KivNum coef) {
  KivSetForAllRangeLinearCoef change(this, var, coef);
  notifyChange(&change);
}

void KivForAllRangeI::setLinearCoefs(const KivExtractableArray& vars, const KivNumArray& coefs) {
  // Both checks come before the record is built, so no listener hears of a change that is refused.
  // Emptiness goes first because the sizes can only be asked of real arrays.
  if (vars.isEmpty() || coefs.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  if (vars.getSize() != coefs.getSize()) throw KivWrongUsage("arrays of different sizes");
  KivSetForAllRangeLinearCoefs change(this, vars, coefs);
  notifyChange(&change);
}

// ---- handles and builders ----------------------------------------------------------------------------

KivConstraint KivForAll(const KivNumExprArg& comprehension, const KivConstraint& body, const char* name) {
  // Tested first because the environment is taken from the comprehension, which needs an object
  // behind its handle.
  if (comprehension.isEmpty() || body.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  KivEnvI* env = comprehension.getImpl()->getEnv();
  return KivConstraint(new (env) KivForAllI(env, comprehension.getImpl(), body.getImpl(), name));
}

KivConstraint KivForAllRange(const KivEnv& env, const KivExtractable& owner, KivInt index, const char* name) {
  if (env.isEmpty()) throw KivEmptyHandleException("Using empty KivEnv handle.");
  KivEnvI* e = env.getImpl();
  return KivConstraint(new (e) KivForAllRangeI(e, owner.getImpl(), index, name));
}

namespace {

// The environment is found through the memory manager of the array, so the array has to come from
// an allocator that belongs to an environment.
KivEnvI* envOfArray(const KivExtractableArray& array) {
  if (array.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  return KivEnvOfAllocator(array.getImpl()->getMemoryManagerImpl());
}

}  // namespace

// One record covers the whole array, so listeners get a single message and not one for each range.
void KivForAllRangeArray::setBounds(const KivNumArray& lbs, const KivNumArray& ubs) const {
  KivEnvI* env = envOfArray(*this);
  KivSetForAllRangeArrayBounds change(*this, lbs, ubs);
  env->broadcastChange(&change);
}

void KivForAllRangeArray::setLBs(const KivNumArray& lbs) const {
  KivEnvI* env = envOfArray(*this);
  KivSetForAllRangeArrayLBs change(*this, lbs);
  env->broadcastChange(&change);
}

void KivForAllRangeArray::setUBs(const KivNumArray& ubs) const {
  KivEnvI* env = envOfArray(*this);
  KivSetForAllRangeArrayUBs change(*this, ubs);
  env->broadcastChange(&change);
}

// ---- change records ----------------------------------------------------------------------------------

void KivForAllRangeChange::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}

// A change to a range is attributed to its owner, not to the range itself; without a range there
// is nothing to name and the result is null.
KivExtractableI* KivForAllRangeChange::getChangedExtractable() const {
  return range_ != nullptr ? range_->getOwner() : nullptr;
}

bool KivSetForAllRangeArrayChange::isArrayScoped() const { return true; }

// Gives a change class its type information, its hook and its destructor. The macro serves the
// list below and is undefined right after it.
#define KIV_FORALL_RANGE_CHANGE_DEFINE(Class) \
  KIV_RTTI_DEFINE(Class, KivChange)           \
  KIV_CHANGE_HOOK_DEFINE(Class)               \
  Class::~Class() = default;

KIV_FORALL_RANGE_CHANGE_DEFINE(KivSetForAllRangeLB)
KIV_FORALL_RANGE_CHANGE_DEFINE(KivSetForAllRangeUB)
KIV_FORALL_RANGE_CHANGE_DEFINE(KivSetForAllRangeBounds)
KIV_FORALL_RANGE_CHANGE_DEFINE(KivSetForAllRangeLinearCoef)
KIV_FORALL_RANGE_CHANGE_DEFINE(KivSetForAllRangeArrayBounds)
KIV_FORALL_RANGE_CHANGE_DEFINE(KivSetForAllRangeArrayLBs)
KIV_FORALL_RANGE_CHANGE_DEFINE(KivSetForAllRangeArrayUBs)
KIV_FORALL_RANGE_CHANGE_DEFINE(KivSetForAllRangeLinearCoefs)

#undef KIV_FORALL_RANGE_CHANGE_DEFINE

void KivSetForAllRangeArrayBounds::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}
// As with a single range, nothing is passed on to the receiver for an array change.
void KivSetForAllRangeArrayLBs::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}
void KivSetForAllRangeArrayUBs::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}
