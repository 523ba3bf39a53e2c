// Named properties: small typed values (integer, number, text, object pointer) filed under a name
// in property sets, and the holder through which an owner reaches its set and keeps its name.
#pragma once

#include <iosfwd>

#include "kiv/exception.h"
#include "kiv/memory.h"
#include "kiv/rtti.h"
#include "kiv/types.h"

class KivNamedPropertySetI;

// A named property. One property may sit in several sets: its use count is the number of sets
// holding it, and the set that lets go last deletes it.
class KivNamedPropertyI : public KivRttiMemoryManagerObjectI {
  KIV_RTTI_DECLARE(KivNamedPropertyI)
public:
  // Error of a property operation; prints its message.
  class Exception : public KivException {
  public:
    explicit Exception(const char* message = nullptr, KivBool copy = 0);
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override;
  };

  explicit KivNamedPropertyI(KivGenAlloc* memoryManager);
  ~KivNamedPropertyI() override;

  // Writes the name.
  virtual void display(std::ostream& os) const;
  virtual const char* getName() const = 0;
  // A new property of the same class, name and value from the memory manager; raises
  // KivNamedPropertyI::Exception here.
  virtual KivNamedPropertyI* makeClone(KivGenAlloc* memoryManager) const;

  // Number of sets holding the property.
  KivInt getUseCount() const { return useCount_; }
  void incrUseCount() { ++useCount_; }
  // Lowers the use count; deletes the property when it reaches 0.
  void release();
  // Deletes the property; KivWrongUsage "Dangerous deletion of named property" while a set still
  // holds it (nothing changes then).
  void end();

protected:
  KivInt useCount_ = 0;
};

// A property with a name: the allocator's interned copy of the given text (not freed by it).
class KivPreNamedPropertyI : public KivNamedPropertyI {
  KIV_RTTI_DECLARE(KivPreNamedPropertyI)
public:
  KivPreNamedPropertyI(KivGenAlloc* memoryManager, const char* name);
  ~KivPreNamedPropertyI() override;
  void display(std::ostream& os) const override;
  const char* getName() const override { return name_; }

protected:
  const char* name_;
};

class KivNamedIntPropertyI : public KivPreNamedPropertyI {
  KIV_RTTI_DECLARE(KivNamedIntPropertyI)
public:
  KivNamedIntPropertyI(KivGenAlloc* memoryManager, const char* name, KivInt value);
  ~KivNamedIntPropertyI() override;
  // name (value)
  void display(std::ostream& os) const override;
  KivNamedPropertyI* makeClone(KivGenAlloc* memoryManager) const override;
  KivInt getValue() const { return value_; }
  void setValue(KivInt value) { value_ = value; }

private:
  KivInt value_;
};

class KivNamedNumPropertyI : public KivPreNamedPropertyI {
  KIV_RTTI_DECLARE(KivNamedNumPropertyI)
public:
  KivNamedNumPropertyI(KivGenAlloc* memoryManager, const char* name, KivNum value);
  ~KivNamedNumPropertyI() override;
  // name (value)
  void display(std::ostream& os) const override;
  KivNamedPropertyI* makeClone(KivGenAlloc* memoryManager) const override;
  KivNum getValue() const { return value_; }
  void setValue(KivNum value) { value_ = value; }

private:
  KivNum value_;
};

// The text is copied into the memory of the environment behind the memory manager
// (KivEnv::IncompatibleMemoryManagerException when there is none); null stays null.
class KivNamedStringPropertyI : public KivPreNamedPropertyI {
  KIV_RTTI_DECLARE(KivNamedStringPropertyI)
public:
  KivNamedStringPropertyI(KivGenAlloc* memoryManager, const char* name, const char* value);
  // Frees the text.
  ~KivNamedStringPropertyI() override;
  // name(value)
  void display(std::ostream& os) const override;
  KivNamedPropertyI* makeClone(KivGenAlloc* memoryManager) const override;
  const char* getValue() const { return value_; }
  // Frees the old text and keeps a copy of the new one.
  void setValue(const char* value);

private:
  char* value_ = nullptr;
};

class KivNamedAnyPropertyI : public KivPreNamedPropertyI {
  KIV_RTTI_DECLARE(KivNamedAnyPropertyI)
public:
  KivNamedAnyPropertyI(KivGenAlloc* memoryManager, const char* name, void* value);
  ~KivNamedAnyPropertyI() override;
  // name (pointer)
  void display(std::ostream& os) const override;
  KivNamedPropertyI* makeClone(KivGenAlloc* memoryManager) const override;
  void* getValue() const { return value_; }
  void setValue(void* value) { value_ = value; }

private:
  void* value_;
};

// Handle of a property set; carries the exceptions of the set operations, whose message is the
// property name.
class KivNamedPropertySet {
public:
  // Prints "Named property <name> already present".
  class AlreadyPresent : public KivException {
  public:
    explicit AlreadyPresent(const char* name);
    AlreadyPresent(const AlreadyPresent&) = default;
    AlreadyPresent& operator=(const AlreadyPresent&) = default;
    ~AlreadyPresent() override;
    void print(std::ostream& os) const override;
  };
  // Prints "Named property <name> not present", or the property's address in place of the name
  // when it carries the property concerned.
  class NotPresent : public KivException {
  public:
    explicit NotPresent(const char* name, KivNamedPropertyI* property = nullptr);
    NotPresent(const NotPresent&) = default;
    NotPresent& operator=(const NotPresent&) = default;
    ~NotPresent() override;
    void print(std::ostream& os) const override;
    KivNamedPropertyI* getProperty() const { return property_; }

  private:
    KivNamedPropertyI* property_;
  };
  // Prints "Named property <name> has wrong type".
  class BadType : public KivException {
  public:
    explicit BadType(const char* name);
    BadType(const BadType&) = default;
    BadType& operator=(const BadType&) = default;
    ~BadType() override;
    void print(std::ostream& os) const override;
  };

  KivNamedPropertySet(KivNamedPropertySetI* impl = nullptr) : impl_(impl) {}
  KivNamedPropertySetI* getImpl() const { return impl_; }

private:
  KivNamedPropertySetI* impl_;
};

// A set of named properties: a doubly linked list, newest first, from the set's memory manager.
class KivNamedPropertySetI : public KivMemoryManagerObjectI {
public:
  struct Entry {
    KivNamedPropertyI* property;
    Entry* next;
    Entry* prev;
  };

  explicit KivNamedPropertySetI(KivGenAlloc* memoryManager) : KivMemoryManagerObjectI(memoryManager) {}
  // Removes every entry, releasing each property.
  ~KivNamedPropertySetI() override;
  KivNamedPropertySetI(const KivNamedPropertySetI&) = delete;
  KivNamedPropertySetI& operator=(const KivNamedPropertySetI&) = delete;

  // The newest entry, or null.
  Entry* getHead() const { return head_; }
  // First entry whose property has this name (same text or equal bytes); null for a null name.
  Entry* find(const char* name) const;
  // NotPresent (the name) when absent.
  KivNamedPropertyI* get(const char* name) const;
  KivNamedPropertyI* getIfPresent(const char* name) const;
  // Files the property at the head and counts one more use of it. KivEnvironmentMismatch
  // "Environment mismatch" when it comes from another memory manager; AlreadyPresent when its
  // name is taken.
  void add(KivNamedPropertyI* property);
  // Unlinks and releases that very property; NotPresent (carrying it) when it is not in the set.
  void remove(KivNamedPropertyI* property);
  // Unlinks and releases the property of that name; NotPresent when absent.
  void remove(const char* name);

private:
  void unlink(Entry* entry);

  Entry* head_ = nullptr;
};

// What an owner (environment, extensible object, algorithm, extractable, generator) keeps of its
// named properties: its name text and its property set. Made on first use from the owner's
// allocator object.
class KivPropertyHolder {
public:
  // The holder in `slot`, made (name and set null) from the allocator when absent.
  static KivPropertyHolder* Make(KivPropertyHolder*& slot, KivGenAlloc* alloc);
  static KivPropertyHolder* make(KivPropertyHolder*& slot, KivGenAlloc* alloc) { return Make(slot, alloc); }
  // Clears the holder in `slot` and gives its memory back to the allocator; null does nothing.
  static void Destroy(KivPropertyHolder*& slot, KivGenAlloc* alloc);

  // The property of that name in the holder's set; null without holder, set or property.
  static KivNamedPropertyI* Find(const KivPropertyHolder* holder, const char* name);
  // Makes the holder and an empty set (both from the allocator) when absent, then adds the
  // property to the set.
  static void AddProperty(KivPropertyHolder*& slot, KivGenAlloc* alloc, KivNamedPropertyI* property);

  const char* getName() const { return name_; }
  // Frees the old name and keeps a copy of the text made through the allocator (null stays null).
  void setName(KivGenAlloc* alloc, const char* text);
  KivNamedPropertySetI* getPropertySet() const;
  // Deletes the set held so far and holds the given one.
  void setPropertySet(KivNamedPropertySetI* set);
  // Deletes the set and its record and frees the name.
  void clear(KivGenAlloc* alloc);

private:
  // The two-word record through which the holder reaches its set.
  struct SetRecord {
    void* reserved;
    KivNamedPropertySetI* set;
  };

  KivPropertyHolder() = default;

  char* name_ = nullptr;
  SetRecord* set_ = nullptr;
};

// Property handles: each constructor allocates the property from the memory manager's allocator.
// Operations on an empty handle raise KivEmptyHandleException.
class KivNamedProperty {
public:
  KivNamedProperty(KivNamedPropertyI* impl = nullptr) : impl_(impl) {}
  KivNamedPropertyI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }
  const char* getName() const;
  // Deletes the property ("Dangerous deletion of named property" while a set holds it); the
  // handle becomes empty. Nothing for an empty handle.
  void end();

protected:
  KivNamedPropertyI* impl_;
};

class KivNamedAnyProperty : public KivNamedProperty {
public:
  KivNamedAnyProperty(KivNamedAnyPropertyI* impl = nullptr) : KivNamedProperty(impl) {}
  KivNamedAnyProperty(const KivMemoryManager& memoryManager, const char* name, void* value);
  KivNamedAnyPropertyI* getImpl() const { return static_cast<KivNamedAnyPropertyI*>(impl_); }
  void* getValue() const;
  void setValue(void* value) const;
};

class KivNamedIntProperty : public KivNamedProperty {
public:
  KivNamedIntProperty(KivNamedIntPropertyI* impl = nullptr) : KivNamedProperty(impl) {}
  KivNamedIntProperty(const KivMemoryManager& memoryManager, const char* name, KivInt value);
  KivNamedIntPropertyI* getImpl() const { return static_cast<KivNamedIntPropertyI*>(impl_); }
  KivInt getValue() const;
  void setValue(KivInt value) const;
};

class KivNamedNumProperty : public KivNamedProperty {
public:
  KivNamedNumProperty(KivNamedNumPropertyI* impl = nullptr) : KivNamedProperty(impl) {}
  KivNamedNumProperty(const KivMemoryManager& memoryManager, const char* name, KivNum value);
  KivNamedNumPropertyI* getImpl() const { return static_cast<KivNamedNumPropertyI*>(impl_); }
  KivNum getValue() const;
  void setValue(KivNum value) const;
};

class KivNamedStringProperty : public KivNamedProperty {
public:
  KivNamedStringProperty(KivNamedStringPropertyI* impl = nullptr) : KivNamedProperty(impl) {}
  KivNamedStringProperty(const KivMemoryManager& memoryManager, const char* name, const char* value);
  KivNamedStringPropertyI* getImpl() const { return static_cast<KivNamedStringPropertyI*>(impl_); }
  const char* getValue() const;
  void setValue(const char* value) const;
};
