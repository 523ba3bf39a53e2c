// The root of every modelling object (KivExtractableI), its handle (KivExtractable), the
// extractable array handle (KivExtractableArray) and the class-wide hooks through which solver
// families attach extraction code to classes.
#pragma once

#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/exception.h"
#include "kiv/rtti.h"
#include "kiv/types.h"

class KivAlgorithmI;
class KivChange;
class KivChangeReceiver;
class KivEnv;
class KivExtractableI;
class KivExtractableVisitor;
class KivIntExprArg;
class KivModelI;
class KivNamedAnyPropertyI;
class KivNamedIntPropertyI;
class KivNamedPropertyI;
class KivNamedStringPropertyI;
class KivNumExprArg;
class KivPropertyHolder;

// A class-wide hook: called with the algorithm, the object and the operation's further argument;
// returns the algorithm's answer.
using KivExtractableHook = void* (*)(KivAlgorithmI* algorithm, KivExtractableI* extractable, void* argument);

// The object of every modelling class: registered with its environment (identity), optional name
// and named properties, and the virtual operations through which algorithms, visitors, copies and
// the environment's destruction treat all modelling objects alike.
class KivExtractableI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivExtractableI)
  KIV_ENV_OBJECT_ALLOCATION(KivExtractableI)
public:
  // Registers the object with the environment (which gives it its identity) and stores the name
  // silently when it is not null. Sends no change record.
  explicit KivExtractableI(KivEnvI* env, const char* name = nullptr);
  // Drops the cached answers about the object and its name and properties; an object still
  // registered gives its identity back.
  ~KivExtractableI() override;
  KivExtractableI(const KivExtractableI&) = delete;
  KivExtractableI& operator=(const KivExtractableI&) = delete;

  // ---- identity, name, change notification ------------------------------------------------------
  // Slot number in the environment's identity table; -1 once unregistered.
  KivInt getId() const { return id_; }
  // Used by the environment when it gives or takes the identity.
  void setId(KivInt id) { id_ = static_cast<std::int32_t>(id); }
  // Whether the object is unregistered or scheduled for destruction (end marker in its slot).
  bool isEnded() const;
  const char* getName() const;
  // Replaces the name (a copy; null clears it) without notifying anybody.
  void storeName(const char* name);
  // Replaces the name and sends a KivSetNameChange; nothing when both old and new names are null.
  void setName(const char* name);
  // Passes the record, with this object, to the environment's change notification.
  void notifyChange(KivChange* change);
  KivPropertyHolder* getPropertyHolder() const { return holder_; }

  // ---- named properties ------------------------------------------------------------------------------
  void setProperty(KivNamedPropertyI* property);
  KivNamedPropertyI* getProperty(const char* name) const;
  bool hasProperty(const char* name) const;
  void removeProperty(const char* name);
  KivNamedAnyPropertyI* getAnyProperty(const char* name) const;
  KivNamedIntPropertyI* getIntProperty(const char* name) const;
  KivNamedStringPropertyI* getStringProperty(const char* name) const;
  void* getAnyPropertyValue(const char* name) const;
  KivInt getIntPropertyValue(const char* name) const;
  const char* getStringPropertyValue(const char* name) const;
  void setAnyProperty(const char* name, void* value);
  void setIntProperty(const char* name, KivInt value);
  void setStringProperty(const char* name, const char* value);

  // ---- virtual operations ------------------------------------------------------------------------------
  // A new object in the target environment whose sub-extractables are that environment's copies;
  // KivExtractable::NoCloneMechanismException here.
  virtual KivExtractableI* makeClone(KivEnvI* env) const;
  // Class-wide hooks (each concrete class owns its pointers, see KIV_EXTRACTABLE_HOOKS_DECLARE).
  virtual void* extractHook(KivAlgorithmI* algorithm, void* argument) = 0;
  virtual void* removeHook(KivAlgorithmI* algorithm, void* argument) = 0;
  virtual void* removeHook2(KivAlgorithmI* algorithm, void* argument) = 0;
  // Ends the object when one of its direct sub-extractables is null or ended.
  virtual void endIfUsingMarked();
  // beginVisit(this), visitChild / visitArray for each direct sub-extractable, endVisit(this).
  virtual void visitSubExtractables(KivExtractableVisitor* visitor) = 0;
  // Whether the object ends when its last reference is released (reference-counted expressions).
  virtual bool isEndedByRelease() const;
  // Hands the object to the environment's destruction (nothing once unregistered).
  virtual void end();
  // The environment's expander expands the object into the model.
  virtual void expand(KivModelI* model, void* argument1, void* argument2);
  // "KivExtractable unknow" immediately followed by the id, and a line end.
  virtual void display(std::ostream& os) const;
  // Engine hooks of constraints and objectives; nothing here.
  virtual void* engineExtractHook(KivAlgorithmI* algorithm, void* argument);
  virtual void* engineRemoveHook(KivAlgorithmI* algorithm, void* argument);
  // True for index variables, collection indexes and generators.
  virtual bool isIndex() const;
  virtual bool isNonground() const;
  // True when no sub-term is non-ground.
  virtual bool isGround();
  // True when a decision variable occurs below the object (answers are cached per environment).
  virtual bool hasDecisionVar();
  // True for an object that stands for decisions that no operand of it shows (an item of a map of
  // decision variables or expressions at an index): hasDecisionVar answers true for it.
  virtual bool standsForDecisions() const;
  virtual bool isAggregate() const;
  virtual bool isGenerator() const;
  virtual bool isComprehension() const;
  virtual bool isAnyExpr() const;
  virtual bool isNumExpr() const;
  virtual bool isDecisionVar() const;
  virtual bool isDecisionExpr() const;
  virtual bool isConstraint() const;
  virtual bool isModel() const;
  virtual void resetReferenceCount();
  // -1: the object is not reference counted.
  virtual KivInt getReferenceCount() const;

  // The opposite of isGround.
  bool hasNongroundTerm() { return !isGround(); }

protected:
  // For objects their class makes in numbers: no identity yet, the maker gives it right after.
  struct UnregisteredTag {};
  KivExtractableI(KivEnvI* env, UnregisteredTag) : KivRttiEnvObjectI(env) {}

  KivPropertyHolder* holder_ = nullptr;
  // Identities fit 32 bits (the environment's table stops below 2^31 slots); kept last, so that a
  // derived class may place a 4-byte field right after it.
  std::int32_t id_ = -1;
};

// Calls an extraction hook, or raises KivAlgorithm::ExtractFailure (no message) when it is empty.
void* KivCallExtractHook(KivExtractableHook hook, KivAlgorithmI* algorithm, KivExtractableI* extractable,
                         void* argument);
// Calls a removal hook, or raises KivAlgorithm::RemoveFailure (no message) when it is empty.
void* KivCallRemoveHook(KivExtractableHook hook, KivAlgorithmI* algorithm, KivExtractableI* extractable,
                        void* argument);

// Class-wide hooks of one class: three pointers of its own, null at start, installed by solver
// families. Put KIV_EXTRACTABLE_HOOKS_DECLARE() in the class body and
// KIV_EXTRACTABLE_HOOKS_DEFINE(Class) in one source file.
#define KIV_EXTRACTABLE_HOOKS_DECLARE()                                 \
public:                                                                 \
  static KivExtractableHook ExtractHook;                                \
  static KivExtractableHook RemoveHook;                                 \
  static KivExtractableHook RemoveHook2;                                \
  void* extractHook(KivAlgorithmI* algorithm, void* argument) override; \
  void* removeHook(KivAlgorithmI* algorithm, void* argument) override;  \
  void* removeHook2(KivAlgorithmI* algorithm, void* argument) override;

#define KIV_EXTRACTABLE_HOOKS_DEFINE(Class)                            \
  KivExtractableHook Class::ExtractHook = nullptr;                     \
  KivExtractableHook Class::RemoveHook = nullptr;                      \
  KivExtractableHook Class::RemoveHook2 = nullptr;                     \
  void* Class::extractHook(KivAlgorithmI* algorithm, void* argument) { \
    return KivCallExtractHook(ExtractHook, algorithm, this, argument); \
  }                                                                    \
  void* Class::removeHook(KivAlgorithmI* algorithm, void* argument) {  \
    return KivCallRemoveHook(RemoveHook, algorithm, this, argument);   \
  }                                                                    \
  void* Class::removeHook2(KivAlgorithmI* algorithm, void* argument) { \
    return KivCallRemoveHook(RemoveHook2, algorithm, this, argument);  \
  }

// Handle of an extractable: one pointer; copying it shares the object.
class KivExtractable {
public:
  // Raised by makeClone of a class that cannot be copied.
  class NoCloneMechanismException : public KivException {
  public:
    explicit NoCloneMechanismException(const KivExtractableI* extractable);
    NoCloneMechanismException(const NoCloneMechanismException&) = default;
    NoCloneMechanismException& operator=(const NoCloneMechanismException&) = default;
    ~NoCloneMechanismException() override;
    // "Extractable with id <id> do not have clone mechanism"
    void print(std::ostream& os) const override;
    const KivExtractableI* getExtractable() const { return extractable_; }

  private:
    const KivExtractableI* extractable_;
    KivInt id_;
  };

  KivExtractable(KivExtractableI* impl = nullptr) : impl_(impl) {}

  KivExtractableI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }
  bool operator==(const KivExtractable& other) const { return impl_ == other.impl_; }

  // Each of these raises KivEmptyHandleException "Using empty Handle" on an empty handle.
  KivEnv getEnv() const;
  KivInt getId() const;
  const char* getName() const;
  void setName(const char* name) const;
  // Ends the object (nothing for an empty handle).
  void end() const;
  // The same object as an integer / numeric expression, or an empty handle when it is not one.
  KivIntExprArg asIntExpr() const;
  KivNumExprArg asNumExpr() const;
  bool isIntExpr() const;
  bool isNumExpr() const;

protected:
  KivExtractableI* checkedImpl() const;
  KivExtractableI* impl_;
};

// Writes the object's display; nothing for an empty handle.
std::ostream& operator<<(std::ostream& os, const KivExtractable& extractable);
std::ostream& operator<<(std::ostream& os, const KivExtractableI& extractable);

// Array of extractables: a handle on a KivArrayI whose elements are object pointers.
class KivExtractableArray : public KivHandleArray<KivExtractable> {
public:
  KivExtractableArray(KivArrayI* impl = nullptr) : KivHandleArray<KivExtractable>(impl) {}
  KivExtractableArray(const KivHandleArray<KivExtractable>& other) : KivHandleArray<KivExtractable>(other) {}
  // n null elements on the environment's allocator.
  KivExtractableArray(const KivEnv& env, KivInt n) : KivHandleArray<KivExtractable>(env, n) {}
  // One element holding the extractable; KivWrongUsage "KivExtractableArray::KivExtractableArray: n != 1"
  // for any other n.
  KivExtractableArray(const KivEnv& env, KivInt n, const KivExtractable& extractable);
  // n null elements on the manager's allocator.
  KivExtractableArray(const KivMemoryManager& memoryManager, KivInt n)
      : KivHandleArray<KivExtractable>(memoryManager, n) {}

  KivExtractableI* getPointer(KivInt i) const { return (*this)[i].getImpl(); }
  // Appends one element, growing the array; returns its place.
  KivInt addPointer(KivExtractableI* extractable) const { return add(KivExtractable(extractable)); }
  using KivHandleArray<KivExtractable>::add;
  // Appends every element of another array.
  void append(const KivExtractableArray& other) const { add(other); }
  // Replaces the array by a new one on the target environment holding, position by position, that
  // environment's copies of the elements.
  void copy(KivEnvI* env);
  // The same replacement by a new array of the copies (defined with the array copies).
  void cloneElements(KivEnvI* env);
  void cloneElementsIn(KivEnvI* env);
  // A new array on the environment holding its copies of the source's elements.
  static KivExtractableArray makeClone(const KivExtractableArray& source, KivEnvI* env);
  // A new array of the same size on the array's environment holding the same elements.
  KivExtractableArray shallowCopy() const;
  // Ends every element (models emptied first, reference-counted ones released, the rest destroyed
  // together with their users) and deletes the array; the handle becomes empty.
  void endElements();
  // Passes each element in order to the receiver's add / remove step.
  void forEachAdd(KivChangeReceiver* receiver, KivExtractableI* context) const;
  void forEachRemove(KivChangeReceiver* receiver, KivExtractableI* context) const;
};

std::ostream& operator<<(std::ostream& os, const KivExtractableArray& array);
