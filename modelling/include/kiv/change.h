// Change records: one record describes one modification of a modelling object. Whoever modifies an
// object builds a record as a temporary and hands it to the environment (KivEnvI::notifyChange, or
// KivEnvI::broadcastChange for changes of the environment as a whole), which passes it to the
// notified plug-ins and to the attached algorithms. Records are never kept.
#pragma once

#include "kiv/array_handles.h"
#include "kiv/extractable.h"
#include "kiv/rtti.h"
#include "kiv/types.h"

class KivAlgorithmI;
class KivEnvI;
class KivModelI;
class KivNumVarI;
class KivRangeI;
class KivSOS1I;
class KivSOS2I;

// The object a record is replayed onto by forwardTo: an add step and a remove step.
class KivChangeReceiver {
public:
  virtual ~KivChangeReceiver();
  virtual void add(KivExtractableI* context, KivExtractableI* extractable) = 0;
  virtual void remove(KivExtractableI* context, KivExtractableI* extractable) = 0;
};

// What the records' forwardTo consults of the environment's installed deleter, when the deleter
// offers it (a deleter that follows replayed records derives from this interface as well).
class KivForwardingDeleter {
public:
  virtual ~KivForwardingDeleter();
  // Forgets the identity of the extractable.
  virtual void forgetId(KivExtractableI* extractable) = 0;
  // Whether the (context, variable) pair is tracked.
  virtual bool isTracked(KivExtractableI* context, KivExtractableI* variable) const = 0;
};

// A class-wide change hook: called with the algorithm, the record and the further argument;
// returns the algorithm's answer.
using KivChangeHook = KivBool (*)(KivAlgorithmI* algorithm, KivChange* change, void* argument);

class KivChange : public KivRtti {
  KIV_RTTI_DECLARE(KivChange)
public:
  KivChange() = default;
  ~KivChange() override;
  KivChange(const KivChange&) = delete;
  KivChange& operator=(const KivChange&) = delete;

  // Replays the record onto a receiver.
  virtual void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) = 0;
  // The class-wide hook of the record's class, or KivAlgorithm::CannotChangeException for the
  // algorithm when none is installed (see KIV_CHANGE_HOOK_DECLARE).
  virtual KivBool applyTo(KivAlgorithmI* algorithm, void* argument) = 0;
  // Whether an algorithm may ignore the record when it has none of its objects extracted.
  virtual bool isArrayScoped() const;
  // KivWrongUsage "KivChange::getChangedExtractableArray can not be called" here.
  virtual KivExtractableArray getChangedExtractableArray() const;
  // KivWrongUsage "KivChange::getChangedExtractable can not be called" here.
  virtual KivExtractableI* getChangedExtractable() const;
};

// Calls a change hook, or raises KivAlgorithm::CannotChangeException for the algorithm.
KivBool KivCallChangeHook(KivChangeHook hook, KivAlgorithmI* algorithm, KivChange* change, void* argument);

// The class-wide applyTo hook of one record class: put KIV_CHANGE_HOOK_DECLARE() in the class
// body and KIV_CHANGE_HOOK_DEFINE(Class) in one source file.
#define KIV_CHANGE_HOOK_DECLARE()   \
public:                             \
  static KivChangeHook ApplyToHook; \
  KivBool applyTo(KivAlgorithmI* algorithm, void* argument) override;

#define KIV_CHANGE_HOOK_DEFINE(Class)                                 \
  KivChangeHook Class::ApplyToHook = nullptr;                         \
  KivBool Class::applyTo(KivAlgorithmI* algorithm, void* argument) {  \
    return KivCallChangeHook(ApplyToHook, algorithm, this, argument); \
  }

// The name of an extractable changed (sent by setName).
class KivSetNameChange : public KivChange {
  KIV_RTTI_DECLARE(KivSetNameChange)
  KIV_CHANGE_HOOK_DECLARE()
public:
  explicit KivSetNameChange(KivExtractableI* extractable) : extractable_(extractable) {}
  ~KivSetNameChange() override;
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  KivExtractableI* getChangedExtractable() const override { return extractable_; }
  KivExtractableI* getExtractable() const { return extractable_; }

private:
  KivExtractableI* extractable_;
};

// One member added to a model.
class KivAddOneToModel : public KivChange {
  KIV_RTTI_DECLARE(KivAddOneToModel)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivAddOneToModel(KivModelI* model, KivExtractableI* member) : model_(model), member_(member) {}
  ~KivAddOneToModel() override;
  // The receiver's add step (context, member).
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  KivExtractableI* getChangedExtractable() const override;
  KivModelI* getModel() const { return model_; }
  KivExtractableI* getMember() const { return member_; }

private:
  KivModelI* model_;
  KivExtractableI* member_;
};

// Base of the model records that carry an array of members, owned when the flag is set.
class KivModelArrayChange : public KivChange {
public:
  KivModelArrayChange(KivModelI* model, const KivExtractableArray& members, KivInt ownsArray)
      : model_(model), members_(members), ownsArray_(ownsArray) {}
  // Deletes the array when the record owns it.
  ~KivModelArrayChange() override;
  KivExtractableI* getChangedExtractable() const override;
  KivModelI* getModel() const { return model_; }
  const KivExtractableArray& getMembers() const { return members_; }
  KivInt ownsArray() const { return ownsArray_; }

protected:
  KivModelI* model_;
  KivExtractableArray members_;
  KivInt ownsArray_;
};

// Members of an array added to a model (the array is the caller's).
class KivAddToModel : public KivModelArrayChange {
  KIV_RTTI_DECLARE(KivAddToModel)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivAddToModel(KivModelI* model, const KivExtractableArray& members, KivInt ownsArray = 0)
      : KivModelArrayChange(model, members, ownsArray) {}
  ~KivAddToModel() override;
  // The receiver's add step (context, element) for each element in order.
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
};

// Members removed from a model (the record owns its array).
class KivRemoveFromModel : public KivModelArrayChange {
  KIV_RTTI_DECLARE(KivRemoveFromModel)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivRemoveFromModel(KivModelI* model, const KivExtractableArray& members, KivInt ownsArray = 1)
      : KivModelArrayChange(model, members, ownsArray) {}
  ~KivRemoveFromModel() override;
  // The receiver's remove step (context, element) for each element in order.
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
};

// One extractable is deleted (sent by KivEnvI::endExtractableNow).
class KivDestroyExtractable : public KivChange {
  KIV_RTTI_DECLARE(KivDestroyExtractable)
  KIV_CHANGE_HOOK_DECLARE()
public:
  explicit KivDestroyExtractable(KivExtractableI* extractable) : extractable_(extractable) {}
  ~KivDestroyExtractable() override;
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  KivExtractableI* getChangedExtractable() const override { return extractable_; }

private:
  KivExtractableI* extractable_;
};

// A batch of extractables is deleted (broadcast by the environment's destruction).
class KivDestroyExtractableArray : public KivChange {
  KIV_RTTI_DECLARE(KivDestroyExtractableArray)
  KIV_CHANGE_HOOK_DECLARE()
public:
  explicit KivDestroyExtractableArray(const KivExtractableArray& array) : array_(array) {}
  ~KivDestroyExtractableArray() override;
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  KivExtractableArray getChangedExtractableArray() const override { return array_; }

private:
  KivExtractableArray array_;
};

// Extractables are removed from every user (broadcast by the destruction's sweep and by
// KivEnvI::removeFromAll).
class KivRemoveFromAllChange : public KivChange {
  KIV_RTTI_DECLARE(KivRemoveFromAllChange)
  KIV_CHANGE_HOOK_DECLARE()
public:
  explicit KivRemoveFromAllChange(const KivExtractableArray& array) : array_(array) {}
  ~KivRemoveFromAllChange() override;
  // With a forwarding deleter installed: it forgets the context's identity, or, without context,
  // the identity of each element.
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  bool isArrayScoped() const override { return true; }
  KivExtractableArray getChangedExtractableArray() const override { return array_; }

private:
  KivExtractableArray array_;
};

// Base of the records of a variable leaving an SOS constraint (not a run-time class of its own).
// Nothing in the modelling layer sends them: SOS constraints drop ended variables without records.
class KivSOSRemoveVarChange : public KivChange {
public:
  KivSOSRemoveVarChange(KivExtractableI* variable, KivExtractableI* sos) : variable_(variable), sos_(sos) {}
  ~KivSOSRemoveVarChange() override;
  // The receiver's remove step (SOS constraint, variable).
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  // The SOS constraint.
  KivExtractableI* getChangedExtractable() const override { return sos_; }
  KivExtractableI* getVariable() const { return variable_; }

protected:
  KivExtractableI* variable_;
  KivExtractableI* sos_;
};

class KivSOS1RemoveVar : public KivSOSRemoveVarChange {
  KIV_RTTI_DECLARE(KivSOS1RemoveVar)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSOS1RemoveVar(KivExtractableI* variable, KivSOS1I* sos);
  ~KivSOS1RemoveVar() override;
  KivSOS1I* getSOS() const;
};

class KivSOS2RemoveVar : public KivSOSRemoveVarChange {
  KIV_RTTI_DECLARE(KivSOS2RemoveVar)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSOS2RemoveVar(KivExtractableI* variable, KivSOS2I* sos);
  ~KivSOS2RemoveVar() override;
  KivSOS2I* getSOS() const;
};

// Change classes that exist only as run-time type identities on which solver bindings key
// handlers; nothing in the modelling layer builds them.
#define KIV_INDEX_ONLY_CHANGE(Class)                                                              \
  class Class : public KivChange {                                                                \
    KIV_RTTI_DECLARE(Class)                                                                       \
    KIV_CHANGE_HOOK_DECLARE()                                                                     \
  public:                                                                                         \
    Class() = default;                                                                            \
    ~Class() override;                                                                            \
    void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override; \
  };

KIV_INDEX_ONLY_CHANGE(KivSetNumVarArrayBounds)
KIV_INDEX_ONLY_CHANGE(KivSetNumVarPossibleValues)
KIV_INDEX_ONLY_CHANGE(KivSetSemiContBound)

#undef KIV_INDEX_ONLY_CHANGE

// New coefficients of several variables in one range: vars[i] gets coefs[i] in place of
// previous[i].
class KivSetRangeCoefs : public KivChange {
  KIV_RTTI_DECLARE(KivSetRangeCoefs)
  KIV_CHANGE_HOOK_DECLARE()
public:
  KivSetRangeCoefs(KivRangeI* range, const KivExtractableArray& vars, const KivNumArray& coefs,
                   const KivNumArray& previous)
      : range_(range), vars_(vars), coefs_(coefs), previous_(previous) {}
  ~KivSetRangeCoefs() override;
  // Nothing to replay (as for one coefficient).
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  KivExtractableI* getChangedExtractable() const override;
  KivRangeI* getRange() const { return range_; }
  const KivExtractableArray& getVars() const { return vars_; }
  const KivNumArray& getCoefs() const { return coefs_; }
  const KivNumArray& getPreviousCoefs() const { return previous_; }

private:
  KivRangeI* range_;
  KivExtractableArray vars_;
  KivNumArray coefs_;
  KivNumArray previous_;
};

// The extractables of an array renamed (each already holds its new name).
class KivSetNameArrayChange : public KivChange {
  KIV_RTTI_DECLARE(KivSetNameArrayChange)
  KIV_CHANGE_HOOK_DECLARE()
public:
  explicit KivSetNameArrayChange(const KivExtractableArray& array) : array_(array) {}
  ~KivSetNameArrayChange() override;
  // Nothing to replay.
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
  bool isArrayScoped() const override { return true; }
  KivExtractableArray getChangedExtractableArray() const override { return array_; }

private:
  KivExtractableArray array_;
};
