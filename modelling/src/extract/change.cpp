// The change records of models, names and destruction.
#include "kiv/change.h"

#include "extract/algorithm_failures.h"
#include "kiv/deleter.h"
#include "kiv/env.h"
#include "kiv/model.h"
#include "kiv/range_constraint.h"
#include "kiv/sos.h"

KivChangeReceiver::~KivChangeReceiver() = default;
KivForwardingDeleter::~KivForwardingDeleter() = default;

// ---- KivChange -----------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivChange, KivRtti)

KivChange::~KivChange() = default;

// Default answers for records that name no changed object. A record that has one overrides the
// matching getter; calling a getter that was not overridden throws KivWrongUsage rather than
// returning null.
bool KivChange::isArrayScoped() const { return false; }

KivExtractableArray KivChange::getChangedExtractableArray() const {
  throw KivWrongUsage("KivChange::getChangedExtractableArray can not be called");
}

KivExtractableI* KivChange::getChangedExtractable() const {
  throw KivWrongUsage("KivChange::getChangedExtractable can not be called");
}

KivBool KivCallChangeHook(KivChangeHook hook, KivAlgorithmI* algorithm, KivChange* change, void* argument) {
  // This call does not return, so the hook below is known to be set. A missing hook thus reaches
  // the caller as CannotChangeException for the algorithm.
  if (hook == nullptr) KivRaiseCannotChange(algorithm);
  return hook(algorithm, change, argument);
}

namespace {

// The installed deleter when it follows replayed records, else null.
KivForwardingDeleter* changeForwardingDeleter(KivEnvI* env) {
  if (env == nullptr) return nullptr;
  // The cast gives null both when no deleter is installed and when the installed one is of another
  // kind, so callers need a single test.
  return dynamic_cast<KivForwardingDeleter*>(env->getDeleter());
}

}  // namespace

// ---- names ---------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivSetNameChange, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivSetNameChange)

KivSetNameChange::~KivSetNameChange() = default;

// A new name adds and removes nothing, so there is nothing to replay.
void KivSetNameChange::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}

// ---- models --------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivAddOneToModel, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivAddOneToModel)

KivAddOneToModel::~KivAddOneToModel() = default;

// The member is added to the context passed in, not to model_, so the change can be replayed on an
// object other than the one it was recorded for.
void KivAddOneToModel::forwardTo(KivEnvI*, KivExtractableI* context, KivChangeReceiver* receiver) {
  receiver->add(context, member_);
}

KivExtractableI* KivAddOneToModel::getChangedExtractable() const { return model_; }

KivModelArrayChange::~KivModelArrayChange() {
  // The array is ended only if the record was given ownership; otherwise it stays with whoever
  // supplied it.
  if (ownsArray_ != 0) members_.end();
}

KivExtractableI* KivModelArrayChange::getChangedExtractable() const { return model_; }

KIV_RTTI_DEFINE(KivAddToModel, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivAddToModel)

KivAddToModel::~KivAddToModel() = default;

// Replays the change as one addition to the context for each member; KivRemoveFromModel does the
// same with removals.
void KivAddToModel::forwardTo(KivEnvI*, KivExtractableI* context, KivChangeReceiver* receiver) {
  members_.forEachAdd(receiver, context);
}

KIV_RTTI_DEFINE(KivRemoveFromModel, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivRemoveFromModel)

KivRemoveFromModel::~KivRemoveFromModel() = default;

void KivRemoveFromModel::forwardTo(KivEnvI*, KivExtractableI* context, KivChangeReceiver* receiver) {
  members_.forEachRemove(receiver, context);
}

// ---- destruction ---------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivDestroyExtractable, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivDestroyExtractable)

KivDestroyExtractable::~KivDestroyExtractable() = default;

// Nothing is forwarded for a destroyed object, nor for a destroyed array below.
void KivDestroyExtractable::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}

KIV_RTTI_DEFINE(KivDestroyExtractableArray, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivDestroyExtractableArray)

KivDestroyExtractableArray::~KivDestroyExtractableArray() = default;

void KivDestroyExtractableArray::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}

KIV_RTTI_DEFINE(KivRemoveFromAllChange, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivRemoveFromAllChange)

KivRemoveFromAllChange::~KivRemoveFromAllChange() = default;

// Works on the deleter's ids instead of the receiver, which is unused. With a context only that
// object's id is forgotten and the array is not looked at; without one, the ids of the array's
// elements are.
void KivRemoveFromAllChange::forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver*) {
  KivForwardingDeleter* deleter = changeForwardingDeleter(env);
  // Only a forwarding deleter keeps ids to forget, so with another kind, or none, the record has
  // no effect.
  if (deleter == nullptr) return;
  if (context != nullptr) {
    deleter->forgetId(context);
    return;
  }
  // Tested before getSize, since an empty handle has no array to ask.
  if (array_.isEmpty()) return;
  KivInt n = array_.getSize();
  for (KivInt i = 0; i < n; ++i) {
    // Null slots are skipped.
    if (KivExtractableI* element = array_.getPointer(i)) deleter->forgetId(element);
  }
}

// ---- SOS constraints -------------------------------------------------------------------------------

KivSOSRemoveVarChange::~KivSOSRemoveVarChange() = default;

// Unlike the model records, this one ignores the context and names its own constraint as the place
// the variable is removed from.
void KivSOSRemoveVarChange::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver* receiver) {
  receiver->remove(sos_, variable_);
}

KIV_RTTI_DEFINE(KivSOS1RemoveVar, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivSOS1RemoveVar)

KivSOS1RemoveVar::KivSOS1RemoveVar(KivExtractableI* variable, KivSOS1I* sos) : KivSOSRemoveVarChange(variable, sos) {}
KivSOS1RemoveVar::~KivSOS1RemoveVar() = default;
// The base class keeps the constraint under a more general type. The cast back is valid because
// this class's constructor accepts only a KivSOS1I; the SOS2 record relies on the same rule.
KivSOS1I* KivSOS1RemoveVar::getSOS() const { return static_cast<KivSOS1I*>(sos_); }

KIV_RTTI_DEFINE(KivSOS2RemoveVar, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivSOS2RemoveVar)

KivSOS2RemoveVar::KivSOS2RemoveVar(KivExtractableI* variable, KivSOS2I* sos) : KivSOSRemoveVarChange(variable, sos) {}
KivSOS2RemoveVar::~KivSOS2RemoveVar() = default;
KivSOS2I* KivSOS2RemoveVar::getSOS() const { return static_cast<KivSOS2I*>(sos_); }

// ---- several coefficients of a range, several names ------------------------------------------------

KIV_RTTI_DEFINE(KivSetRangeCoefs, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivSetRangeCoefs)
KivSetRangeCoefs::~KivSetRangeCoefs() = default;
void KivSetRangeCoefs::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}
// The range is reported as the changed object, although forwardTo passes nothing to the receiver.
KivExtractableI* KivSetRangeCoefs::getChangedExtractable() const { return range_; }

KIV_RTTI_DEFINE(KivSetNameArrayChange, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivSetNameArrayChange)
KivSetNameArrayChange::~KivSetNameArrayChange() = default;
void KivSetNameArrayChange::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}

// ---- records known only by their type --------------------------------------------------------------

#define KIV_DEFINE_INDEX_ONLY_CHANGE(Class) \
  KIV_RTTI_DEFINE(Class, KivChange)         \
  KIV_CHANGE_HOOK_DEFINE(Class)             \
  Class::~Class() = default;                \
  void Class::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}

// The macro supplies type information, the hook, the destructor and an empty forwardTo. A record
// whose change must be replayed on a receiver cannot use it and needs its own forwardTo.
KIV_DEFINE_INDEX_ONLY_CHANGE(KivSetNumVarArrayBounds)
KIV_DEFINE_INDEX_ONLY_CHANGE(KivSetNumVarPossibleValues)
KIV_DEFINE_INDEX_ONLY_CHANGE(KivSetSemiContBound)
