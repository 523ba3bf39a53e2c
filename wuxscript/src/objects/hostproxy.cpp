// Host classes, their wrappers and the host-handle table.
#include "wuxscript/hostproxy.h"

#include <cstdint>
#include <cstring>
#include <ostream>
#include <sstream>
#include <vector>

#include "wuxscript/config.h"
#include "wuxscript/iterators.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"
#include "wuxscript/vm.h"

// ---- host handles

WuxHHostHandle::~WuxHHostHandle() { detach(); }

// prevLink_ points at whatever points at this handle, either the bucket head or the next_ of the
// handle before it, so unlinking needs no search of the chain. A detached handle has a null table_
// and is left alone, which lets both forget and the destructor call this.
void WuxHHostHandle::detach() {
  if (!table_) return;
  --table_->count_;
  if (next_) next_->prevLink_ = prevLink_;
  *prevLink_ = next_;
  table_ = nullptr;
  prevLink_ = nullptr;
  next_ = nullptr;
}

WuxHostHandleTable::WuxHostHandleTable(WuxVM* vm, int size, int threshold)
    : vm_(vm),
      buckets_(new WuxHHostHandle*[size > 0 ? size : 1]()),
      size_(size > 0 ? size : 1),
      threshold_(threshold) {}

// The table does not own the handles. It cuts them loose, so that their destructors do not reach
// into the deleted buckets later.
WuxHostHandleTable::~WuxHostHandleTable() {
  for (int b = 0; b < size_; ++b) {
    for (WuxHHostHandle* h = buckets_[b]; h;) {
      WuxHHostHandle* next = h->next_;
      h->table_ = nullptr;
      h->prevLink_ = nullptr;
      h->next_ = nullptr;
      h = next;
    }
  }
  delete[] buckets_;
}

// Takes the low 32 bits and divides by 16, so addresses in the same 16-byte block share a bucket.
// With 7 buckets, 0x1040 gives 260 % 7 = 1.
unsigned WuxHostHandleTable::bucketOf(void* pointer) const {
  auto low = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
  return (low / 16) % static_cast<unsigned>(size_);
}

// Returns the handle of a pointer, making it when the table has none. After the loop, link is the
// null slot at the end of the chain, where the new handle is hooked in.
WuxHHostHandle* WuxHostHandleTable::lookup(void* pointer) {
  WuxHHostHandle** link = &buckets_[bucketOf(pointer)];
  for (; *link; link = &(*link)->next_) {
    if ((*link)->pointer_ == pointer) return *link;
  }
  auto* h = new WuxHHostHandle(vm_, pointer);
  h->table_ = this;
  h->prevLink_ = link;
  *link = h;
  ++count_;
  // With 17 buckets and a threshold of 2, the 35th handle makes the table grow. The product is
  // taken in long long so that it cannot overflow an int.
  if (static_cast<long long>(size_) * threshold_ < count_) grow();
  return h;
}

// Keeps the new size odd and no multiple of 3: 7 gives 15, which is raised to 17.
void WuxHostHandleTable::grow() {
  int size = 2 * size_ + 1;
  if (size % 3 == 0) size += 2;
  auto** buckets = new WuxHHostHandle*[size]();
  const int oldSize = size_;
  WuxHHostHandle** old = buckets_;
  // bucketOf divides by size_, so the new buckets and size must be in place before the handles are
  // sorted in again.
  buckets_ = buckets;
  size_ = size;
  for (int b = 0; b < oldSize; ++b) {
    for (WuxHHostHandle* h = old[b]; h;) {
      WuxHHostHandle* next = h->next_;
      WuxHHostHandle** head = &buckets_[bucketOf(h->pointer_)];
      h->next_ = *head;
      // The old head becomes the second handle, so its back link must now point at the next_ of h.
      if (*head) (*head)->prevLink_ = &h->next_;
      h->prevLink_ = head;
      *head = h;
      h = next;
    }
  }
  delete[] old;
}

// Clearing the pointer in the shared handle reaches the wrappers that hold it: they find null and
// raise RT_DELETED_PROXY. As the handle has left the table, a later lookup of the same address
// makes a new one.
void WuxHostHandleTable::forget(void* pointer) {
  for (WuxHHostHandle* h = buckets_[bucketOf(pointer)]; h; h = h->next_) {
    if (h->pointer_ == pointer) {
      h->detach();
      h->pointer_ = nullptr;
      return;
    }
  }
}

// ---- descriptor helpers

WuxStatus WuxHostProxyDesc::checkArgCount(WuxHSymbol* name, int argc, int min, int max) {
  // A max of -1 means the same as min, so min 1 and max -1 accept exactly one argument.
  if (max == -1) max = min;
  if (argc >= min && argc <= max) return WUX_STAT_OK;
  WuxHValuePtr text;
  if (name) name->makeString(text);
  return vm_->raise(argc < min ? RT_NOT_ENOUGH_ARGS : RT_TOO_MANY_ARGS, text);
}

WuxStatus WuxHostProxyDesc::getBoolArg(const WuxHValuePtr& value, int& out) {
  out = value->isTrue() ? 1 : 0;
  return WUX_STAT_OK;
}

WuxStatus WuxHostProxyDesc::getNumArg(const WuxHValuePtr& value, double& out) { return value->toNum(out); }
WuxStatus WuxHostProxyDesc::getIntArg(const WuxHValuePtr& value, int& out) { return value->toIntChecked(out); }
WuxStatus WuxHostProxyDesc::getInt32Arg(const WuxHValuePtr& value, int& out) { return value->toInt32Checked(out); }

// out points into the string that holder keeps, so it can be used only while holder still refers
// to that string.
WuxStatus WuxHostProxyDesc::getStringArg(const WuxHValuePtr& value, const char*& out, WuxHValuePtr& holder) {
  if (value->toStringValue(holder) != WUX_STAT_OK) return WUX_STAT_ERROR;
  out = holder.as<WuxHString>()->getRep()->chars();
  return WUX_STAT_OK;
}

bool WuxHostProxyDesc::isSubclassOf(WuxHostProxyClass* hostClass, WuxHostProxyClass* ancestor) {
  for (WuxHostProxyClass* c = hostClass; c; c = c->getSuperClass()) {
    if (c == ancestor) return true;
  }
  return false;
}

namespace {
// The pointer seen from hostClass adjusted up to the view of ancestor.
void* upTo(void* pointer, WuxHostProxyClass* hostClass, WuxHostProxyClass* ancestor) {
  // Each step turns the pointer into the view of the next class up. The ancestor has to be on the
  // chain, or the pointer is converted through the whole of it; callers test this with
  // isSubclassOf or pass a class found on the chain.
  for (WuxHostProxyClass* c = hostClass; c && c != ancestor; c = c->getSuperClass())
    pointer = c->toSuperObject(pointer);
  return pointer;
}

WuxStatus wrongType(WuxVM* vm, WuxHostProxyClass* wanted, const WuxHValuePtr& value) {
  return vm->raise(RT_WRONG_TYPE, wanted->getName(), value);
}
}  // namespace

// The deleted test comes before the class test, so a wrapper of a deleted object gives
// RT_DELETED_PROXY whatever class is wanted. out receives the pointer as wanted sees it, which may
// differ from the one in the wrapper.
WuxStatus WuxHostProxyDesc::toHostObject(const WuxHValuePtr& value, WuxHostProxyClass* wanted, void*& out) {
  if (value->getType() != WUX_TYPE_HOST) return wrongType(vm_, wanted, value);
  auto* proxy = value.as<WuxHHostProxy>();
  if (!proxy->getPointer()) return vm_->raise(RT_DELETED_PROXY, value);
  if (!isSubclassOf(proxy->getHostClass(), wanted)) return wrongType(vm_, wanted, value);
  out = upTo(proxy->getPointer(), proxy->getHostClass(), wanted);
  return WUX_STAT_OK;
}

WuxStatus WuxHostProxyDesc::makeBool(bool flag, WuxHValuePtr& result) {
  result = vm_->booleanValue(flag);
  return WUX_STAT_OK;
}

WuxStatus WuxHostProxyDesc::makeNum(double x, WuxHValuePtr& result) {
  vm_->makeNumber(x, result);
  return WUX_STAT_OK;
}

WuxStatus WuxHostProxyDesc::makeInt(int x, WuxHValuePtr& result) { return makeNum(x, result); }

WuxStatus WuxHostProxyDesc::makeString(const char* text, WuxHValuePtr& result) {
  // A null C string becomes the script's null, not an empty string.
  if (!text) {
    result = vm_->nullValue();
  } else {
    vm_->makeString(text, result);
  }
  return WUX_STAT_OK;
}

WuxStatus WuxHostProxyDesc::makeHostObject(void* hostObject, WuxHostProxyClass* hostClass, WuxHValuePtr& result) {
  if (!hostObject) {
    result = vm_->nullValue();
    return WUX_STAT_OK;
  }
  WuxHostProxyClass* dynamic = hostClass->getObjectClass(hostObject);
  // The path from hostClass down to the dynamic class, applied from the top.
  std::vector<WuxHostProxyClass*> path;
  // The path is collected from the bottom up and so applied backwards. With hostClass A, B below A
  // and C below B, it holds C, B, and the pointer is converted by B first and then by C.
  for (WuxHostProxyClass* c = dynamic; c && c != hostClass; c = c->getSuperClass()) path.push_back(c);
  for (auto it = path.rbegin(); it != path.rend(); ++it) hostObject = (*it)->fromSuperObject(hostObject);
  dynamic->makeWrapper(hostObject, result);
  return WUX_STAT_OK;
}

WuxStatus WuxHostProxyDesc::raiseOther(const WuxHValuePtr& value, const char* text) {
  return vm_->raise(RT_OTHER, std::string(text), value);
}

WuxStatus WuxHostProxyDesc::raiseCannotSetProperty(WuxHSymbol* name) {
  return vm_->raiseCannotSetProperty(name, WuxHValuePtr());
}

// ---- classes

namespace {
const char* const kNoNames[] = {nullptr};

// The container object and last-component symbol of a dotted name, made as needed from the global object.
void resolveDottedName(WuxVM* vm, const char* dotted, WuxHValuePtr& container, WuxHValuePtr& last) {
  // For "a.b.C" the container ends as the object a.b and last as the symbol C, which is not looked
  // up. Missing containers are made on the way as symbol maps. A name without a dot stays in the
  // global object.
  container = vm->getGlobalObject();
  const char* start = dotted;
  for (const char* dot; (dot = std::strchr(start, '.')) != nullptr; start = dot + 1) {
    WuxHValuePtr symbol, inner;
    vm->makeSymbol(start, static_cast<int>(dot - start), symbol);
    WuxStatus s = container->getNamedProperty(symbol.as<WuxHSymbol>(), inner);
    if (s == WUX_STAT_NOT_FOUND) {
      inner = new WuxHSymbolMap(vm, 0, 1);
      container->putNamedProperty(symbol.as<WuxHSymbol>(), inner);
    } else if (s != WUX_STAT_OK) {
      WuxInternalError("s == WUX_STAT_OK", "src/hproxy", __LINE__);
      vm->disposePendingException();
      continue;
    }
    container = inner;
  }
  vm->makeSymbol(start, last);
}

void store(WuxVM* vm, const WuxHValuePtr& container, const WuxHValuePtr& name, const WuxHValuePtr& value) {
  // The function returns no status, so a pending exception would be left behind for unrelated code
  // if it were not disposed here.
  if (container->putNamedProperty(name.as<WuxHSymbol>(), value) != WUX_STAT_OK) {
    WuxInternalError("s == WUX_STAT_OK", "src/hproxy", __LINE__);
    vm->disposePendingException();
  }
}
}  // namespace

WuxHostProxyClass::~WuxHostProxyClass() = default;

void WuxHostProxyClass::dispose() {
  members_.clear();
  nameSymbol_.clear();
}

// Name lists end with a null pointer. The default list holds nothing else, so a class without
// properties or methods need not override these.
const char* const* WuxHostProxyClass::getPropertyNames() { return kNoNames; }
const char* const* WuxHostProxyClass::getMethodNames() { return kNoNames; }

// Shared by the default member operations. After the report they return WUX_STAT_OK and leave the
// result or object pointer as it was passed in.
void WuxHostProxyClass::notOverridden(const char* operation) {
  std::string text =
      std::string("Method ") + operation + "() was called for proxy of class " + getName() + " but was not overridden";
  WuxInternalError(text.c_str(), "src/hproxy", __LINE__);
}

WuxStatus WuxHostProxyClass::getPropertyValue(WuxHSymbol*, int, void*, WuxHValuePtr&) {
  notOverridden("getPropertyValue");
  return WUX_STAT_OK;
}

WuxStatus WuxHostProxyClass::setPropertyValue(WuxHSymbol*, int, void*, const WuxHValuePtr&) {
  notOverridden("setPropertyValue");
  return WUX_STAT_OK;
}

WuxStatus WuxHostProxyClass::callMethod(WuxHSymbol*, int, void*, int, const WuxHValuePtr*, WuxHValuePtr&) {
  notOverridden("callMethod");
  return WUX_STAT_OK;
}

WuxStatus WuxHostProxyClass::construct(WuxHSymbol*, int, const WuxHValuePtr*, void*&) {
  notOverridden("construct");
  return WUX_STAT_OK;
}

void WuxHostProxyClass::makeWrapper(void* hostObject, WuxHValuePtr& result) {
  result = new WuxHHostProxy(vm_, hostObject, this);
}

// Sets vm_ and builds members_, so it has to run before members are looked up. The position in a
// name list becomes the index handed to getPropertyValue, setPropertyValue or callMethod, so list
// order and those functions must agree. Properties go in before methods and findMember takes the
// first match, so a property hides a method of the same name.
void WuxHostProxyClass::attach(WuxVM* vm) {
  vm_ = vm;
  const char* const* properties = getPropertyNames();
  const char* const* methods = getMethodNames();
  for (int i = 0; properties[i]; ++i) {
    WuxHValuePtr symbol;
    vm->makeSymbol(properties[i], symbol);
    members_.push_back(std::make_unique<WuxHostProxyIndProperty>(symbol, this, i));
  }
  for (int j = 0; methods[j]; ++j) {
    WuxHValuePtr symbol;
    vm->makeSymbol(methods[j], symbol);
    WuxHValuePtr method(new WuxHHostProxyIndMethod(vm, this, j, symbol));
    members_.push_back(std::make_unique<WuxHostProxyConstProperty>(symbol, this, method));
  }
  vm->makeSymbol(getName(), nameSymbol_);
  // A class without a constructor gets no entry in the global object here, though its members are
  // still set up for wrappers.
  if (hasConstructor()) {
    WuxHValuePtr container, last;
    resolveDottedName(vm, getName(), container, last);
    store(vm, container, last, WuxHValuePtr(new WuxHHostProxyConstructor(vm, this, last)));
  }
}

WuxHostProxyProperty* WuxHostProxyClass::findMember(WuxHSymbol* name) const {
  for (const auto& m : members_) {
    // Compares symbols by identity, so equal names must come from the same symbol object.
    if (m->symbol() == name) return m.get();
  }
  return nullptr;
}

void WuxHostProxyFunction::attach(WuxVM* vm) {
  vm_ = vm;
  WuxHValuePtr container, last;
  resolveDottedName(vm, getName(), container, last);
  store(vm, container, last, WuxHValuePtr(new WuxHHostProxyFunction(vm, this, last)));
}

WuxStatus WuxHostProxyIndProperty::get(void* hostObject, WuxHostProxyClass* objectClass, WuxHValuePtr& result) {
  // The pointer comes in the view of the wrapper's class, but the property may belong to a
  // superclass, so it is converted to the owner's view first.
  return owner->getPropertyValue(symbol(), index, upTo(hostObject, objectClass, owner), result);
}

WuxStatus WuxHostProxyIndProperty::set(void* hostObject, WuxHostProxyClass* objectClass, const WuxHValuePtr& value) {
  return owner->setPropertyValue(symbol(), index, upTo(hostObject, objectClass, owner), value);
}

WuxStatus WuxHostProxyConstProperty::set(void*, WuxHostProxyClass*, const WuxHValuePtr& v) {
  // Methods are stored as constant properties, so a script that assigns to a method of a host
  // object gets this error.
  return owner->getVM()->raiseCannotSetProperty(symbol(), v);
}

// ---- wrappers

WuxHHostProxy::WuxHHostProxy(WuxVM* vm, void* hostObject, WuxHostProxyClass* hostClass)
    : WuxHValue(vm), hostClass_(hostClass), className_(hostClass->getName()) {
  vm->hostHandle(hostObject, handle_);
  hostClass->retainObject(hostObject);
}

WuxHHostProxy::~WuxHHostProxy() {
  // Pairs with retainObject in the constructor. Once forget has cleared the handle the pointer is
  // null, and the host object is not touched again.
  if (getVM() && handle_ && getPointer()) hostClass_->releaseObject(getPointer());
}

void WuxHHostProxy::printValue(std::ostream& out) {
  // std::hex stays set on a stream, so std::dec is put back for what is printed later.
  out << "<Proxy class=" << className_ << ", pointer=" << std::hex
      << reinterpret_cast<std::uintptr_t>(handle_ ? getPointer() : nullptr) << std::dec << ">";
}

bool WuxHHostProxy::isSame(WuxHValue* other) {
  // Two different wrappers are the same value when they hold the same handle. The type test comes
  // first because the cast holds for host values only.
  return other->getType() == WUX_TYPE_HOST && static_cast<WuxHHostProxy*>(other)->handle_ == handle_;
}

WuxStatus WuxHHostProxy::raiseDeletedProxy() { return getVM()->raise(RT_DELETED_PROXY, WuxHValuePtr(this)); }

WuxHostProxyProperty* WuxHHostProxy::findMember(WuxHSymbol* name) const {
  // Starts at the wrapper's own class, so a member there hides one of the same name in a
  // superclass.
  for (WuxHostProxyClass* c = hostClass_; c; c = c->getSuperClass()) {
    if (WuxHostProxyProperty* m = c->findMember(name)) return m;
  }
  return nullptr;
}

WuxStatus WuxHHostProxy::getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) {
  if (!getPointer()) return raiseDeletedProxy();
  WuxHostProxyProperty* m = findMember(name);
  // An unknown name is a status, not a raised error; getNamedMethod turns it into an error when
  // the class rejects unknown properties.
  if (!m) return WUX_STAT_NOT_FOUND;
  return m->get(getPointer(), hostClass_, result);
}

WuxStatus WuxHHostProxy::getNamedMethod(WuxHSymbol* name, WuxHValuePtr& result) {
  WuxStatus s = getNamedProperty(name, result);
  if (s == WUX_STAT_NOT_FOUND && hostClass_->rejectsUnknownProperties()) {
    return getVM()->raise(RT_UNKNOWN_PROPERTY, std::string(name->getName()));
  }
  return s;
}

WuxStatus WuxHHostProxy::getMethodItem(WuxHValue* key, WuxHValuePtr& result) {
  return withKeySymbol(key, [&](WuxHSymbol* name) { return getNamedMethod(name, result); });
}

WuxStatus WuxHHostProxy::setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  if (!getPointer()) return raiseDeletedProxy();
  WuxHostProxyProperty* m = findMember(name);
  if (!m) return WUX_STAT_NOT_FOUND;
  return m->set(getPointer(), hostClass_, value);
}

// Differs from setNamedProperty in raising an error for an unknown name: the members are fixed by
// the host class and cannot be added to.
WuxStatus WuxHHostProxy::putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  WuxStatus s = setNamedProperty(name, value);
  if (s == WUX_STAT_NOT_FOUND) return getVM()->raise(RT_CANNOT_ADD_PROPERTIES, WuxHValuePtr(this));
  return s;
}

WuxStatus WuxHHostProxy::deleteNamedProperty(WuxHSymbol* name) {
  if (!getPointer()) return raiseDeletedProxy();
  // A member of the class cannot be deleted and raises an error, while an unknown name is merely
  // not found.
  if (findMember(name)) return getVM()->raiseCannotDeleteProperty(name, WuxHValuePtr(this));
  return WUX_STAT_NOT_FOUND;
}

WuxStatus WuxHHostProxy::getPropertyIterator(WuxHValuePtr& result) {
  WuxVM* vm = getVM();
  int n = 0;
  // The array is made at its full size, so the members are counted first. Both loops must walk the
  // same chain, or k would not match n.
  for (WuxHostProxyClass* c = hostClass_; c; c = c->getSuperClass()) n += static_cast<int>(c->members().size());
  auto names = std::make_unique<WuxHValuePtrArray>(n);
  int k = 0;
  for (WuxHostProxyClass* c = hostClass_; c; c = c->getSuperClass()) {
    for (const auto& m : c->members()) m->symbol()->makeString((*names)[k++]);
  }
  WuxHValuePtr all(new WuxHValueArrayIterator(vm, std::move(names)));
  // A subclass and its superclass may both list a name; this iterator gives it once.
  result = new WuxHUniqueStringIterator(vm, all);
  return WUX_STAT_OK;
}

void WuxHHostProxy::typeOf(WuxHValuePtr& result) { getVM()->makeString(className_.c_str(), result); }

WuxStatus WuxHHostProxy::defaultString(WuxHValuePtr& result) {
  std::string text = (getPointer() ? "[a " : "[a deleted ") + className_ + "]";
  getVM()->makeString(text.c_str(), static_cast<int>(text.size()), result);
  return WUX_STAT_OK;
}

WuxStatus WuxHHostProxy::equals(WuxHValue* other, bool, WuxHValuePtr& result) {
  result = getVM()->booleanValue(isSame(other));
  return WUX_STAT_OK;
}

WuxStatus WuxHHostProxy::add(WuxHValue* other, bool reversed, WuxHValuePtr& result) {
  // Two host values go to the base class, since handing the operation to the other one would pass
  // it back here without end. For other types the operand decides how to add, and reversed is
  // flipped to keep left and right in their places.
  if (other->getType() == WUX_TYPE_HOST) return WuxHValue::add(other, reversed, result);
  return other->add(this, !reversed, result);
}

WuxHHostProxyConstructor::WuxHHostProxyConstructor(WuxVM* vm, WuxHostProxyClass* hostClass, const WuxHValuePtr& name)
    : WuxHStdObject(vm, *vm->prototypeRef(WuxVM::P_FUNCTION)), hostClass_(hostClass), name_(name) {}

void WuxHHostProxyConstructor::markReferences(WuxRefVisitor& visitor) {
  WuxHStdObject::markReferences(visitor);
  // The base class does not know of name_, so its reference has to be visited here.
  visitor.visit(name_);
}

void WuxHHostProxyConstructor::typeOf(WuxHValuePtr& result) { result = getVM()->typeName(WuxVM::TN_FUNCTION); }

WuxStatus WuxHHostProxyConstructor::defaultString(WuxHValuePtr& result) {
  std::string text = std::string("[primitive constructor ") + hostClass_->getName() + "]";
  getVM()->makeString(text.c_str(), static_cast<int>(text.size()), result);
  return WUX_STAT_OK;
}

WuxStatus WuxHHostProxyConstructor::construct(int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) {
  void* object = nullptr;
  if (hostClass_->construct(name_.as<WuxHSymbol>(), argc, argv, object) != WUX_STAT_OK) return WUX_STAT_ERROR;
  // Wraps the object with this constructor's own class, without asking getObjectClass as
  // makeHostObject does.
  hostClass_->makeWrapper(object, result);
  return WUX_STAT_OK;
}

void WuxHHostProxyFunction::printValue(std::ostream& out) {
  out << "<ProxyFunction name=" << name_.as<WuxHSymbol>()->getName() << ">";
}

WuxStatus WuxHHostProxyFunction::defaultString(WuxHValuePtr& result) {
  std::string text = std::string("[primitive function ") + name_.as<WuxHSymbol>()->getName() + "]";
  getVM()->makeString(text.c_str(), static_cast<int>(text.size()), result);
  return WUX_STAT_OK;
}

WuxStatus WuxHHostProxyFunction::call(const WuxHValuePtr&, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) {
  return desc_->call(name_.as<WuxHSymbol>(), argc, argv, result);
}

WuxStatus WuxHHostProxyIndMethod::defaultString(WuxHValuePtr& result) {
  std::string text =
      std::string("[primitive method ") + owner_->getName() + "." + name_.as<WuxHSymbol>()->getName() + "]";
  getVM()->makeString(text.c_str(), static_cast<int>(text.size()), result);
  return WUX_STAT_OK;
}

WuxStatus WuxHHostProxyIndMethod::call(const WuxHValuePtr& thisValue, int argc, const WuxHValuePtr* argv,
                                       WuxHValuePtr& result) {
  WuxVM* vm = getVM();
  // A script can take a method off its object and call it on something else, so the receiver may
  // be empty, of another type or of an unrelated class; these cases give RT_DISPLACED_METHOD. The
  // class test must precede upTo, which needs owner_ on the receiver's chain.
  auto* receiver = thisValue && thisValue->getType() == WUX_TYPE_HOST ? thisValue.as<WuxHHostProxy>() : nullptr;
  if (!receiver || !WuxHostProxyDesc::isSubclassOf(receiver->getHostClass(), owner_)) {
    WuxHValuePtr text;
    name_.as<WuxHSymbol>()->makeString(text);
    return vm->raise(RT_DISPLACED_METHOD, text);
  }
  if (!receiver->getPointer()) return receiver->raiseDeletedProxy();
  void* pointer = upTo(receiver->getPointer(), receiver->getHostClass(), owner_);
  // Set beforehand, so a method that writes no result gives undefined.
  result = vm->undefinedValue();
  const WuxStatus s = owner_->callMethod(name_.as<WuxHSymbol>(), index_, pointer, argc, argv, result);
  // A method that does not handle its arguments gives undefined; the script goes on.
  if (s == WUX_STAT_NOT_FOUND) {
    // Set again because callMethod may have written to result before it gave up.
    result = vm->undefinedValue();
    return WUX_STAT_OK;
  }
  return s;
}
