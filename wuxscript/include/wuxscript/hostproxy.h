// Host classes: descriptors through which the embedding program exposes its objects to scripts, the script
// values that wrap host objects, and the table that gives every host pointer one handle.
#pragma once

#include <memory>
#include <vector>

#include "wuxscript/objects.h"
#include "wuxscript/symbol.h"

class WuxHostProxyClass;
class WuxHostHandleTable;

// The one handle of a host pointer while wrappers of it exist; its pointer is null once the embedder
// declared the object deleted.
class WuxHHostHandle : public WuxHData {
public:
  // A new handle stands alone: its table and links are null, and its count is 0 until the first
  // WuxHValuePtr takes it.
  WuxHHostHandle(WuxVM* vm, void* pointer) : WuxHData(vm), pointer_(pointer) {}
  ~WuxHHostHandle() override;
  const char* getClassName() const override { return "WuxHHostHandle"; }
  void* getPointer() const { return pointer_; }
  void detach();

private:
  friend class WuxHostHandleTable;
  void* pointer_;
  WuxHostHandleTable* table_ = nullptr;
  // Address of the pointer that leads to this handle, a bucket head or the next_ of the handle
  // before it, so unlinking needs no walk along the chain.
  WuxHHostHandle** prevLink_ = nullptr;
  WuxHHostHandle* next_ = nullptr;
};

// The buckets hold plain pointers, not counted handles, so being listed here does not keep a
// WuxHHostHandle alive. A caller of lookup() must put the result in a WuxHValuePtr to hold it.
class WuxHostHandleTable {
public:
  WuxHostHandleTable(WuxVM* vm, int size, int threshold);
  ~WuxHostHandleTable();
  // A copy would share the bucket array, while the table_ and prevLink_ of each handle can name
  // only one table.
  WuxHostHandleTable(const WuxHostHandleTable&) = delete;
  WuxHostHandleTable& operator=(const WuxHostHandleTable&) = delete;
  // The handle of a pointer, found or made (count 0 when new).
  WuxHHostHandle* lookup(void* pointer);
  void forget(void* pointer);
  int size() const { return size_; }
  int count() const { return count_; }

private:
  friend class WuxHHostHandle;
  unsigned bucketOf(void* pointer) const;
  // First handles of a chain point back into the bucket array through prevLink_, so moving the
  // buckets to a new array means setting those links again.
  void grow();
  WuxVM* vm_;
  WuxHHostHandle** buckets_;
  int size_;
  int count_ = 0;
  int threshold_;
};

// Base of what the embedder describes to the machine. The helpers return a status and deliver
// their value through the last parameter, so test the status before using the value.
class WuxHostProxyDesc {
public:
  virtual ~WuxHostProxyDesc() = default;
  virtual void dispose() {}
  // Until this runs, getVM() is null. An override has to call it or set vm_ itself; a second call
  // replaces the machine.
  virtual void attach(WuxVM* vm) { vm_ = vm; }
  virtual bool hasName(WuxHSymbol*) const { return false; }

  // Helpers for descriptor implementers.
  WuxStatus checkArgCount(WuxHSymbol* name, int argc, int min, int max);
  WuxStatus getBoolArg(const WuxHValuePtr& value, int& out);
  WuxStatus getNumArg(const WuxHValuePtr& value, double& out);
  WuxStatus getIntArg(const WuxHValuePtr& value, int& out);
  WuxStatus getInt32Arg(const WuxHValuePtr& value, int& out);
  // The characters stay valid while holder lives.
  WuxStatus getStringArg(const WuxHValuePtr& value, const char*& out, WuxHValuePtr& holder);
  WuxStatus toHostObject(const WuxHValuePtr& value, WuxHostProxyClass* hostClass, void*& out);
  WuxStatus makeBool(bool flag, WuxHValuePtr& result);
  WuxStatus makeNum(double x, WuxHValuePtr& result);
  WuxStatus makeInt(int x, WuxHValuePtr& result);
  WuxStatus makeString(const char* text, WuxHValuePtr& result);
  WuxStatus makeHostObject(void* hostObject, WuxHostProxyClass* hostClass, WuxHValuePtr& result);
  WuxStatus raiseOther(const WuxHValuePtr& value, const char* text);
  WuxStatus raiseCannotSetProperty(WuxHSymbol* name);
  static bool isSubclassOf(WuxHostProxyClass* hostClass, WuxHostProxyClass* ancestor);

  WuxVM* getVM() const { return vm_; }

protected:
  WuxVM* vm_ = nullptr;
};

class WuxHostProxyProperty;

class WuxHostProxyClass : public WuxHostProxyDesc {
public:
  // Declared here without a body because members_ owns entries of a type that is only
  // forward-declared at this point, and deleting them needs its full definition.
  ~WuxHostProxyClass() override;
  void dispose() override;
  void attach(WuxVM* vm) override;
  // Compares symbol addresses, not characters. While nameSymbol_ is still null, no real symbol
  // matches.
  bool hasName(WuxHSymbol* symbol) const override { return nameSymbol_.get() == symbol; }
  virtual const char* getName() = 0;
  // Null ends the superclass chain, so a class that keeps this default is a root.
  virtual WuxHostProxyClass* getSuperClass() { return nullptr; }
  // Null-terminated lists of names.
  virtual const char* const* getPropertyNames();
  // The index comes with the name so that an implementation can switch on a number instead of
  // comparing symbols.
  virtual WuxStatus getPropertyValue(WuxHSymbol* name, int index, void* hostObject, WuxHValuePtr& result);
  virtual WuxStatus setPropertyValue(WuxHSymbol* name, int index, void* hostObject, const WuxHValuePtr& value);
  virtual bool rejectsUnknownProperties() { return false; }
  virtual const char* const* getMethodNames();
  virtual WuxStatus callMethod(WuxHSymbol* name, int index, void* hostObject, int argc, const WuxHValuePtr* argv,
                               WuxHValuePtr& result);
  virtual bool hasConstructor() { return false; }
  virtual WuxStatus construct(WuxHSymbol* name, int argc, const WuxHValuePtr* argv, void*& hostObjectOut);
  // With both defaults, wrappers have no effect on the lifetime of the host object. For a counted
  // host object override this together with releaseObject(), so that each retain has its release.
  virtual void retainObject(void*) {}
  virtual void releaseObject(void*) {}
  // The pointer is a void*, so the compiler cannot adjust it between classes. Returning it
  // unchanged is right only when the superclass part starts at the same address. If that part lies
  // 8 bytes in, 0x1000 must become 0x1008 here, and fromSuperObject() must turn 0x1008 back into
  // 0x1000; override the two as a pair.
  virtual void* toSuperObject(void* hostObject) { return hostObject; }
  virtual void* fromSuperObject(void* hostObject) { return hostObject; }
  virtual void makeWrapper(void* hostObject, WuxHValuePtr& result);
  // An override can choose the class by looking at the object; the default ignores it.
  virtual WuxHostProxyClass* getObjectClass(void*) { return this; }

  // The member of this class (not its superclasses) with that name, or null.
  WuxHostProxyProperty* findMember(WuxHSymbol* name) const;
  const std::vector<std::unique_ptr<WuxHostProxyProperty>>& members() const { return members_; }

private:
  void notOverridden(const char* operation);
  // Entries are allocated one by one, so a pointer to an entry stays valid when the vector grows.
  std::vector<std::unique_ptr<WuxHostProxyProperty>> members_;
  // Holding the symbol keeps it alive, so the address hasName() compares cannot pass to another
  // symbol.
  WuxHValuePtr nameSymbol_;
};

// A single host function reachable under a (possibly dotted) name.
class WuxHostProxyFunction : public WuxHostProxyDesc {
public:
  void attach(WuxVM* vm) override;
  virtual const char* getName() = 0;
  virtual WuxStatus call(WuxHSymbol* name, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) = 0;
};

// Member entries of a class: properties read and written through the class, or constants (methods).
class WuxHostProxyProperty {
public:
  WuxHostProxyProperty(const WuxHValuePtr& name, WuxHostProxyClass* owner) : name(name), owner(owner) {}
  virtual ~WuxHostProxyProperty() = default;
  // hostObject is in the view of objectClass, the class of the wrapper accessed.
  virtual WuxStatus get(void* hostObject, WuxHostProxyClass* objectClass, WuxHValuePtr& result) = 0;
  virtual WuxStatus set(void* hostObject, WuxHostProxyClass* objectClass, const WuxHValuePtr& value) = 0;
  // The cast is unchecked, so name must hold a WuxHSymbol or be null, which gives null.
  WuxHSymbol* symbol() const { return name.as<WuxHSymbol>(); }
  WuxHValuePtr name;
  // Plain back pointer: the class owns its entries through members_, so it must not be deleted
  // before them.
  WuxHostProxyClass* owner;
};

// When the entry belongs to a superclass, owner differs from objectClass, and the host pointer
// fits owner only after toSuperObject() of each class on the way up.
class WuxHostProxyIndProperty : public WuxHostProxyProperty {
public:
  WuxHostProxyIndProperty(const WuxHValuePtr& name, WuxHostProxyClass* owner, int index)
      : WuxHostProxyProperty(name, owner), index(index) {}
  WuxStatus get(void* hostObject, WuxHostProxyClass* objectClass, WuxHValuePtr& result) override;
  WuxStatus set(void* hostObject, WuxHostProxyClass* objectClass, const WuxHValuePtr& value) override;
  int index;
};

class WuxHostProxyConstProperty : public WuxHostProxyProperty {
public:
  WuxHostProxyConstProperty(const WuxHValuePtr& name, WuxHostProxyClass* owner, const WuxHValuePtr& value)
      : WuxHostProxyProperty(name, owner), value(value) {}
  // Reads neither the object nor its class, so every object gives the same value, and a null host
  // pointer does no harm here.
  WuxStatus get(void*, WuxHostProxyClass*, WuxHValuePtr& result) override {
    result = value;
    return WUX_STAT_OK;
  }
  WuxStatus set(void* hostObject, WuxHostProxyClass* objectClass, const WuxHValuePtr& v) override;
  WuxHValuePtr value;
};

// The wrapper of a host object.
class WuxHHostProxy : public WuxHValue {
public:
  WuxHHostProxy(WuxVM* vm, void* hostObject, WuxHostProxyClass* hostClass);
  ~WuxHHostProxy() override;
  const char* getClassName() const override { return "WuxHHostProxy"; }
  // The collector learns of held objects only through this call, so a counted handle added to this
  // class must be visited too.
  void markReferences(WuxRefVisitor& visitor) override { visitor.visit(handle_); }
  void printValue(std::ostream& out) override;
  int getType() const override { return WUX_TYPE_HOST; }
  bool isSame(WuxHValue* other) override;
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override;
  WuxStatus getNamedMethod(WuxHSymbol* name, WuxHValuePtr& result) override;
  WuxStatus getMethodItem(WuxHValue* key, WuxHValuePtr& result) override;
  WuxStatus setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus deleteNamedProperty(WuxHSymbol* name) override;
  WuxStatus getPropertyIterator(WuxHValuePtr& result) override;
  void typeOf(WuxHValuePtr& result) override;
  WuxStatus defaultString(WuxHValuePtr& result) override;
  WuxStatus toStringValue(WuxHValuePtr& result) override { return defaultString(result); }
  int operatorRank() const override { return 6; }
  WuxStatus equals(WuxHValue* other, bool reversed, WuxHValuePtr& result) override;
  WuxStatus add(WuxHValue* other, bool reversed, WuxHValuePtr& result) override;
  WuxStatus raiseDeletedProxy();

  // The handle is used without a test, so handle_ must be set for the wrapper's whole life. The
  // result itself can be null, and callers have to check it.
  void* getPointer() const { return handle_.as<WuxHHostHandle>()->getPointer(); }
  WuxHostProxyClass* getHostClass() const { return hostClass_; }

private:
  WuxHostProxyProperty* findMember(WuxHSymbol* name) const;
  // Wrappers of one host pointer share this handle, so when its pointer becomes null all of them
  // see it at once.
  WuxHValuePtr handle_;
  // Not counted and not visited by the collector: the descriptor has to outlive the wrapper.
  WuxHostProxyClass* hostClass_;
  std::string className_;
};

class WuxHHostProxyConstructor : public WuxHStdObject {
public:
  WuxHHostProxyConstructor(WuxVM* vm, WuxHostProxyClass* hostClass, const WuxHValuePtr& name);
  const char* getClassName() const override { return "WuxHHostProxyConstructor"; }
  void markReferences(WuxRefVisitor& visitor) override;
  void typeOf(WuxHValuePtr& result) override;
  WuxStatus defaultString(WuxHValuePtr& result) override;
  WuxStatus construct(int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) override;

private:
  WuxHostProxyClass* hostClass_;
  WuxHValuePtr name_;
};

class WuxHHostProxyFunction : public WuxHFunction {
public:
  WuxHHostProxyFunction(WuxVM* vm, WuxHostProxyFunction* desc, const WuxHValuePtr& name)
      : WuxHFunction(vm), desc_(desc), name_(name) {}
  const char* getClassName() const override { return "WuxHHostProxyFunction"; }
  void markReferences(WuxRefVisitor& visitor) override { visitor.visit(name_); }
  void printValue(std::ostream& out) override;
  WuxStatus defaultString(WuxHValuePtr& result) override;
  WuxStatus call(const WuxHValuePtr& thisValue, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) override;

private:
  // A plain pointer, so this function value does not keep its descriptor alive.
  WuxHostProxyFunction* desc_;
  WuxHValuePtr name_;
};

// Stores the class and the index but no object. The receiver arrives as thisValue with each call,
// so one method value can serve many objects, and the type of thisValue cannot be taken for
// granted.
class WuxHHostProxyIndMethod : public WuxHFunction {
public:
  WuxHHostProxyIndMethod(WuxVM* vm, WuxHostProxyClass* owner, int index, const WuxHValuePtr& name)
      : WuxHFunction(vm), owner_(owner), index_(index), name_(name) {}
  const char* getClassName() const override { return "WuxHHostProxyIndMethod"; }
  void markReferences(WuxRefVisitor& visitor) override { visitor.visit(name_); }
  WuxStatus defaultString(WuxHValuePtr& result) override;
  WuxStatus call(const WuxHValuePtr& thisValue, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) override;

private:
  WuxHostProxyClass* owner_;
  int index_;
  WuxHValuePtr name_;
};
