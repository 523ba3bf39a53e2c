// The extractable base: registration, names, properties, the default virtual operations, the
// class-wide hooks, the extractable handle and the extractable array.
#include "kiv/extractable.h"

#include <ostream>
#include <vector>

#include "env/end_watch_table.h"
#include "env/env_pools.h"
#include "extract/algorithm_failures.h"
#include "kiv/change.h"
#include "kiv/deleter.h"
#include "kiv/env.h"
#include "kiv/env_hash_table.h"
#include "kiv/env_id_table.h"
#include "kiv/expander.h"
#include "kiv/expr.h"
#include "kiv/extractable_visitor.h"
#include "kiv/model.h"
#include "kiv/properties.h"
#include "kiv/scope_guard.h"

// Carries modelling objects from registration to deletion. The constructor takes an identity from
// the environment, which also supplies the memory, and the destructor gives the identity back and
// clears what the environment's tables remember about the object. Ending normally starts at end(),
// which hands the object to the environment; a negative id marks one that has ended. Handles
// forward to the object they point at, and arrays end their elements as a group, with counted
// expressions released one by one before the rest is destroyed.
KIV_RTTI_DEFINE(KivExtractableI, KivRttiEnvObjectI)

// ---- construction and memory --------------------------------------------------------------------

KivExtractableI::KivExtractableI(KivEnvI* env, const char* name) : KivRttiEnvObjectI(env) {
  if (env == nullptr) throw KivEmptyHandleException("Using empty handle.");
  // The object enters the table before the constructors of derived classes have run, so a virtual
  // call made through the table at this moment would reach the base versions.
  id_ = static_cast<std::int32_t>(KivEnvPools::plainIdentities(env) ? env->ids->newId(this) : env->registerId(this));
  if (name != nullptr) {
    // A failed construction gives the identity back.
    KivOnUnwind unregister([this, env] { env->releaseId(this); });
    storeName(name);
  }
}

KivExtractableI::~KivExtractableI() {
  KivEnvI* env = env_;
  // An object deleted while still registered (a constructor that failed after registration, or a
  // direct deletion) must not leave its identity slot pointing at freed memory.
  if (id_ >= 0) env->releaseId(this);
  // The table is keyed by address. An entry left behind would answer hasDecisionVar for a later
  // object placed in the same memory.
  if (env->any2Bool != nullptr) env->any2Bool->remove(this);
  // Whoever watches the object's end drops its pointer now.
  KivEndWatchTable* watches = KivEndWatchTable::of(env);
  if (watches != nullptr && !env->isEnding()) watches->ended(this);
  KivPropertyHolder::Destroy(holder_, env->getAllocator());
}

void* KivExtractableI::operator new(std::size_t size, KivEnvI* env) {
  if (env == nullptr) throw KivEmptyHandleException("Using empty handle.");
  // A pool's cell taken here, as KivEnvI::alloc would take it, when nothing is in the way.
  if (KivEnvSizePool* pool = KivEnvPools::plainPool(env, size)) return KivEnvPools::popCell(pool, env);
  return env->alloc(size);
}

void* KivExtractableI::operator new(std::size_t size, const KivEnv& env) { return operator new(size, env.getImpl()); }

// Used only when a constructor throws: the memory stays with the environment until it ends.
void KivExtractableI::operator delete(void*, KivEnvI*) noexcept {}
void KivExtractableI::operator delete(void*, const KivEnv&) noexcept {}

// As a destroying delete it has to run the destructor itself. The environment is read first
// because env_ cannot be read once the destructor has run, yet free still needs it.
void KivExtractableI::operator delete(KivExtractableI* p, std::destroying_delete_t, std::size_t size) {
  KivEnvI* env = p->env_;
  // A registered object deleted directly: an installed deleter hears of it with the keep-memory
  // flag; otherwise the destructor gives the identity back.
  if (p->id_ >= 0 && env->getDeleter() != nullptr) env->getDeleter()->deleteExtractable(p, 1);
  p->~KivExtractableI();
  env->free(p, size);
}

// ---- identity, name, change notification ---------------------------------------------------------

bool KivExtractableI::isEnded() const {
  // An object counts as ended in two cases: its id is negative, or its identity is marked in the
  // table while the id is still valid. The capacity test keeps the lookup inside the table.
  if (id_ < 0) return true;
  const KivEnvIdTable* ids = env_->getIdTable();
  return ids != nullptr && id_ < ids->getCapacity() && ids->isMarked(id_);
}

const char* KivExtractableI::getName() const { return holder_ != nullptr ? holder_->getName() : nullptr; }

// A null name on an object without a holder returns early, so no holder is made just to store
// nothing. With a holder present, null goes through and replaces the name.
void KivExtractableI::storeName(const char* name) {
  if (name == nullptr && holder_ == nullptr) return;
  KivGenAlloc* alloc = env_->getAllocator();
  KivPropertyHolder::Make(holder_, alloc)->setName(alloc, name);
}

// The change is sent after the name is stored, so a receiver that asks for the name sees the new
// one. Clearing a name that is not there sends nothing, but setting the same name again does
// notify. The constructor uses storeName directly and so sends no change.
void KivExtractableI::setName(const char* name) {
  if (name == nullptr && getName() == nullptr) return;
  storeName(name);
  KivSetNameChange change(this);
  notifyChange(&change);
}

void KivExtractableI::notifyChange(KivChange* change) { env_->notifyChange(this, change); }

// ---- named properties ----------------------------------------------------------------------------

void KivExtractableI::setProperty(KivNamedPropertyI* property) {
  KivPropertyHolder::AddProperty(holder_, env_->getAllocator(), property);
}

// Throws instead of returning null, which lets the typed getters use the result unchecked. Use
// hasProperty to test for a name without an exception.
KivNamedPropertyI* KivExtractableI::getProperty(const char* name) const {
  KivNamedPropertyI* property = KivPropertyHolder::Find(holder_, name);
  if (property == nullptr) throw KivNamedPropertySet::NotPresent(name);
  return property;
}

bool KivExtractableI::hasProperty(const char* name) const { return KivPropertyHolder::Find(holder_, name) != nullptr; }

void KivExtractableI::removeProperty(const char* name) {
  KivNamedPropertySetI* set = holder_ != nullptr ? holder_->getPropertySet() : nullptr;
  // Having no holder or no property set is reported in the same way as a missing name.
  if (set == nullptr) throw KivNamedPropertySet::NotPresent(name);
  set->remove(name);
}

namespace {

template <class Property>
Property* extractableTypedProperty(KivNamedPropertyI* property, const char* name) {
  // The type test has to come before the cast: asking for a string property under a name that
  // holds an int throws BadType.
  if (!property->isType(Property::GetTypeInfo())) throw KivNamedPropertySet::BadType(name);
  return static_cast<Property*>(property);
}

}  // namespace

KivNamedAnyPropertyI* KivExtractableI::getAnyProperty(const char* name) const {
  return extractableTypedProperty<KivNamedAnyPropertyI>(getProperty(name), name);
}

KivNamedIntPropertyI* KivExtractableI::getIntProperty(const char* name) const {
  return extractableTypedProperty<KivNamedIntPropertyI>(getProperty(name), name);
}

KivNamedStringPropertyI* KivExtractableI::getStringProperty(const char* name) const {
  return extractableTypedProperty<KivNamedStringPropertyI>(getProperty(name), name);
}

void* KivExtractableI::getAnyPropertyValue(const char* name) const { return getAnyProperty(name)->getValue(); }

KivInt KivExtractableI::getIntPropertyValue(const char* name) const { return getIntProperty(name)->getValue(); }

const char* KivExtractableI::getStringPropertyValue(const char* name) const {
  return getStringProperty(name)->getValue();
}

// An existing property keeps its object and only its value changes, so pointers obtained from
// getAnyProperty still see the current value. A new property is allocated only when the name is
// free.
void KivExtractableI::setAnyProperty(const char* name, void* value) {
  if (KivNamedPropertyI* property = KivPropertyHolder::Find(holder_, name)) {
    extractableTypedProperty<KivNamedAnyPropertyI>(property, name)->setValue(value);
    return;
  }
  KivGenAlloc* alloc = env_->getAllocator();
  setProperty(new (alloc) KivNamedAnyPropertyI(alloc, name, value));
}

// Setting "a" to 1 and then to 2 leaves one property holding 2. Calling setStringProperty on "a"
// after that throws BadType, because a name does not change its type here; remove the property
// first.
void KivExtractableI::setIntProperty(const char* name, KivInt value) {
  if (KivNamedPropertyI* property = KivPropertyHolder::Find(holder_, name)) {
    extractableTypedProperty<KivNamedIntPropertyI>(property, name)->setValue(value);
    return;
  }
  KivGenAlloc* alloc = env_->getAllocator();
  setProperty(new (alloc) KivNamedIntPropertyI(alloc, name, value));
}

void KivExtractableI::setStringProperty(const char* name, const char* value) {
  if (KivNamedPropertyI* property = KivPropertyHolder::Find(holder_, name)) {
    extractableTypedProperty<KivNamedStringPropertyI>(property, name)->setValue(value);
    return;
  }
  KivGenAlloc* alloc = env_->getAllocator();
  setProperty(new (alloc) KivNamedStringPropertyI(alloc, name, value));
}

// ---- virtual operations --------------------------------------------------------------------------

KivExtractableI* KivExtractableI::makeClone(KivEnvI*) const { throw KivExtractable::NoCloneMechanismException(this); }

// Looks through the sub-objects and ends this object if one of them is marked, so that a user does
// not outlive what it uses.
void KivExtractableI::endIfUsingMarked() {
  KivFindMarkedVisitor visitor;
  visitSubExtractables(&visitor);
  if (visitor.isFound()) env_->destroyExtractable(this, 0);
}

// False leaves the object to the bulk destruction at the end of KivExtractableArray::endElements.
bool KivExtractableI::isEndedByRelease() const { return false; }

// No count is consulted here, unlike in KivNumExprI::end: one call destroys the object whoever
// still uses it.
void KivExtractableI::end() {
  if (id_ < 0) return;
  env_->destroyExtractable(this, 0);
}

void KivExtractableI::expand(KivModelI* model, void* argument1, void* argument2) {
  // The cast gives null both when no expander is set and when the one set is not a KivExpanderI,
  // so both cases throw KivNotImplemented. With the default expander the call passes this test and
  // ends in the KivWrongUsage of its expand.
  KivExpanderI* expander = dynamic_cast<KivExpanderI*>(env_->getExpander());
  if (expander == nullptr) throw KivNotImplemented("KivExtractableI::expand: the environment has no expander");
  expander->expand(model, this, argument1, argument2);
}

void KivExtractableI::display(std::ostream& os) const { os << "KivExtractable unknow" << id_ << "\n"; }

void* KivExtractableI::engineExtractHook(KivAlgorithmI*, void*) { return nullptr; }

void* KivExtractableI::engineRemoveHook(KivAlgorithmI*, void*) { return nullptr; }

bool KivExtractableI::isNonground() const { return false; }
bool KivExtractableI::isIndex() const { return false; }

// Walks the sub-objects on every call; unlike hasDecisionVar it stores no answer.
bool KivExtractableI::isGround() {
  KivFindNongroundTerm visitor;
  visitSubExtractables(&visitor);
  return !visitor.isFound();
}

// An object that is a decision variable, or stands for decisions, answers without touching the
// table. For others the sub-objects are walked only when the table has no answer yet.
bool KivExtractableI::hasDecisionVar() {
  if (isDecisionVar() || standsForDecisions()) return true;
  KivAny2BoolHashTable* table = env_->getAny2BoolTable();
  KivInt answer = 0;
  // A result of 0 from find means the entry exists and answer has been filled in; it is not the
  // answer itself.
  if (table->find(this, answer) == 0) return answer != 0;
  KivFindDecisionVar visitor(env_);
  visitSubExtractables(&visitor);
  // A negative answer is stored too, so objects without decision variables are not walked again on
  // the next call.
  table->add(this, visitor.found != 0 ? 1 : 0);
  return visitor.found != 0;
}

bool KivExtractableI::isAggregate() const { return false; }
bool KivExtractableI::isGenerator() const { return false; }
bool KivExtractableI::isComprehension() const { return false; }
bool KivExtractableI::isAnyExpr() const { return false; }
bool KivExtractableI::isNumExpr() const { return false; }
bool KivExtractableI::isDecisionVar() const { return false; }
bool KivExtractableI::standsForDecisions() const { return false; }
bool KivExtractableI::isDecisionExpr() const { return false; }
bool KivExtractableI::isConstraint() const { return false; }
// A class that returns true here must derive from KivModelI, because endElements casts to it on
// the strength of this answer alone.
bool KivExtractableI::isModel() const { return false; }
void KivExtractableI::resetReferenceCount() {}
// A value of -1 says the object is not counted at all, which differs from 0, an expression that
// nobody holds yet.
KivInt KivExtractableI::getReferenceCount() const { return -1; }

// ---- class-wide hooks ------------------------------------------------------------------------------

void* KivCallExtractHook(KivExtractableHook hook, KivAlgorithmI* algorithm, KivExtractableI* extractable,
                         void* argument) {
  // The raising function has to leave by an exception, since the next statement calls the hook
  // without another test.
  if (hook == nullptr) KivRaiseExtractFailure();
  return hook(algorithm, extractable, argument);
}

void* KivCallRemoveHook(KivExtractableHook hook, KivAlgorithmI* algorithm, KivExtractableI* extractable,
                        void* argument) {
  if (hook == nullptr) KivRaiseRemoveFailure();
  return hook(algorithm, extractable, argument);
}

// ---- the handle ----------------------------------------------------------------------------------

KivExtractable::NoCloneMechanismException::NoCloneMechanismException(const KivExtractableI* extractable)
    : KivException("Extractable do not have clone mechanism"),
      extractable_(extractable),
      id_(extractable != nullptr ? extractable->getId() : -1) {}

KivExtractable::NoCloneMechanismException::~NoCloneMechanismException() = default;

// Prints the id saved at construction and does not read the object, which may be gone by the time
// the exception is printed.
void KivExtractable::NoCloneMechanismException::print(std::ostream& os) const {
  os << "Extractable with id " << id_ << " do not have clone mechanism";
}

// Methods that need an object pass through here and throw on an empty handle; end() and the stream
// operator test impl_ themselves and accept one.
KivExtractableI* KivExtractable::checkedImpl() const {
  if (impl_ == nullptr) throw KivEmptyHandleException("Using empty Handle");
  return impl_;
}

KivEnv KivExtractable::getEnv() const { return KivEnv(checkedImpl()->getEnv()); }

KivInt KivExtractable::getId() const { return checkedImpl()->getId(); }

const char* KivExtractable::getName() const { return checkedImpl()->getName(); }

void KivExtractable::setName(const char* name) const { checkedImpl()->setName(name); }

// The pointer is not cleared, so afterwards the handle may refer to an ended object and should not
// be used as if it were empty.
void KivExtractable::end() const {
  if (impl_ != nullptr) impl_->end();
}

// An object of another kind gives an empty handle, while an empty handle to start with throws.
// Callers therefore have to test the result before using it.
KivIntExprArg KivExtractable::asIntExpr() const {
  KivExtractableI* impl = checkedImpl();
  if (!impl->isType(KivIntExprI::GetTypeInfo())) return KivIntExprArg();
  return KivIntExprArg(static_cast<KivIntExprI*>(impl));
}

KivNumExprArg KivExtractable::asNumExpr() const {
  KivExtractableI* impl = checkedImpl();
  if (!impl->isType(KivNumExprI::GetTypeInfo())) return KivNumExprArg();
  return KivNumExprArg(static_cast<KivNumExprI*>(impl));
}

bool KivExtractable::isIntExpr() const { return checkedImpl()->isType(KivIntExprI::GetTypeInfo()); }

bool KivExtractable::isNumExpr() const { return checkedImpl()->isType(KivNumExprI::GetTypeInfo()); }

std::ostream& operator<<(std::ostream& os, const KivExtractable& extractable) {
  if (extractable.getImpl() != nullptr) extractable.getImpl()->display(os);
  return os;
}

std::ostream& operator<<(std::ostream& os, const KivExtractableI& extractable) {
  extractable.display(os);
  return os;
}

// ---- extractable arrays ----------------------------------------------------------------------------

KivExtractableArray::KivExtractableArray(const KivEnv& env, KivInt n, const KivExtractable& extractable)
    : KivHandleArray<KivExtractable>(env, 0) {
  // Only a single handle is passed in, so no other element count can be met.
  if (n != 1) throw KivWrongUsage("KivExtractableArray::KivExtractableArray: n != 1");
  add(extractable);
}

// Replaces the array behind this handle with one that holds copies made on env. Other handles to
// the old array keep the original elements.
void KivExtractableArray::copy(KivEnvI* env) {
  KivArrayI* source = checked();
  if (env == nullptr) throw KivEmptyHandleException("Using empty handle.");
  KivInt n = source->getSize();
  KivExtractableArray target(KivEnv(env), n);
  // Outside a running copy, each getCopy is an outermost request that clears the copy table when
  // it finishes, so a copy recorded for one element is not found again for the next. Within a
  // running copy the records last, and repeated elements share one copy.
  for (KivInt i = 0; i < n; ++i) target[i] = KivExtractable(env->getCopy(source->get<KivExtractable>(i).getImpl()));
  // The handle switches over only after the last copy is made, so a copy that throws leaves it on
  // the old array.
  impl_ = target.getImpl();
}

// Empties the models, gives back one reference per counted element and passes what is left to one
// bulk destruction. The array itself is deleted as well, so other handles to it must not be used
// afterwards. This handle ends up empty, and a second call returns at once.
void KivExtractableArray::endElements() {
  if (impl_ == nullptr) return;
  // Nulls out, models emptied (without change records).
  for (KivInt i = impl_->getSize() - 1; i >= 0; --i) {
    KivExtractableI* element = getPointer(i);
    if (element == nullptr) {
      // Walking from the end, a removal shifts only positions already visited. With [a, null, b],
      // removing position 1 moves b there, and the loop goes on to a at 0.
      impl_->removeRange(i, 1);
    } else if (element->isModel()) {
      static_cast<KivModelI*>(element)->getMembers().clear();
    }
  }
  // Remember who the remaining elements are: releasing an expression may destroy it together with
  // its users, some of which may be elements of this very array. An element whose identity slot no
  // longer holds it went meanwhile (or is scheduled by a destruction under way) and is dropped.
  KivEnvIdTable* ids = impl_->getMemoryManager().getEnv()->getIdTable();
  // Entry i belongs to element i of the array throughout. It is filled after the nulls are gone
  // because getId is called without a test.
  std::vector<KivInt> identities;
  identities.reserve(static_cast<std::size_t>(impl_->getSize()));
  for (KivInt i = 0; i < impl_->getSize(); ++i) identities.push_back(getPointer(i)->getId());
  // Compares the stored pointer with the identity slot and does not read the element, which may be
  // freed already. An identity that has passed to a new object fails as well, since the slot then
  // holds another address.
  auto isLive = [&](KivInt i) {
    KivInt id = identities[static_cast<std::size_t>(i)];
    return id >= 0 && id < ids->getCapacity() && ids->getSlot(id) == getPointer(i);
  };
  // Shortens both sequences together; removing from only one would pair later elements with the
  // wrong identities.
  auto drop = [&](KivInt i) {
    identities.erase(identities.begin() + i);
    impl_->removeRange(i, 1);
  };
  // Reference-counted elements release one reference.
  for (KivInt i = impl_->getSize() - 1; i >= 0; --i) {
    if (!isLive(i)) {
      drop(i);
      continue;
    }
    KivExtractableI* element = getPointer(i);
    if (element->isEndedByRelease()) {
      // The element leaves the array before end(), which may destroy it. Take an expression at
      // positions 0 and 3: with a count of 2 each position gives back one reference; with a count
      // of 1 it is destroyed at position 3, and position 0 then fails isLive and is merely
      // dropped.
      drop(i);
      element->end();
    }
  }
  for (KivInt i = impl_->getSize() - 1; i >= 0; --i) {
    // A second check is needed because a release at a low position may have destroyed an uncounted
    // element higher up, which the loop above had already passed.
    if (!isLive(i)) drop(i);
  }
  // The elements left are live and not ended by release, so the call cannot meet an expression
  // whose reference was given back above.
  if (impl_->getSize() > 0) impl_->getMemoryManager().getEnv()->destroyExtractables(*this, 0, 1);
  delete impl_;
  impl_ = nullptr;
}

void KivExtractableArray::forEachAdd(KivChangeReceiver* receiver, KivExtractableI* context) const {
  // The size is read once, so the receiver must not shorten the array while it is being told of
  // the elements.
  KivInt n = getSize();
  for (KivInt i = 0; i < n; ++i) receiver->add(context, getPointer(i));
}

void KivExtractableArray::forEachRemove(KivChangeReceiver* receiver, KivExtractableI* context) const {
  KivInt n = getSize();
  for (KivInt i = 0; i < n; ++i) receiver->remove(context, getPointer(i));
}

std::ostream& operator<<(std::ostream& os, const KivExtractableArray& array) { return KivPrintArray(os, array); }
