/*
 * Connects native callbacks to script calls as functions, methods and constructors. A call passes
 * from the function value to its adaptor, for methods by way of a receiver check, then the adaptor
 * checks the argument count, converts up to two arguments into a record and runs the callback. A
 * failed check or conversion stops the call before the callback is reached. Function values own
 * their adaptors and register themselves in a container as the last step of construction.
 */
#include "wuxscript/primfun.h"

#include "wuxscript/config.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"
#include "wuxscript/vm.h"

namespace {

// Converts one argument into slot k of the record; answers the conversion's status.
WuxStatus convert(WuxArgConv conv, const WuxHValuePtr& arg, WuxPrimArgs& record, int k) {
  // The argument must not be null, since it is dereferenced here whatever the conversion.
  WuxVM* vm = arg->getVM();
  switch (conv) {
    case WuxArgConv::None:
    case WuxArgConv::Value:
      // No conversion: the argument is stored as it came. The conversion decides which array of
      // the record is filled, v for values and strings, n for numbers, i for integers and truth
      // values, and the callback must read slot k from that same array.
      record.v[k] = arg;
      return WUX_STAT_OK;
    case WuxArgConv::String:
      return arg->toStringValue(record.v[k]);
    case WuxArgConv::Number:
      return arg->toNumArith(record.n[k]);
    case WuxArgConv::Int32:
      return arg->toInt32Checked(record.i[k]);
    case WuxArgConv::NonNegative:
      // The integer conversion runs first and its failure ends the case. After it, 0 and 5 are
      // accepted, while -1 raises RT_NOT_POSITIVE_INT with the original argument attached.
      if (arg->toInt32Checked(record.i[k]) != WUX_STAT_OK) return WUX_STAT_ERROR;
      if (record.i[k] < 0) return vm->raise(RT_NOT_POSITIVE_INT, arg);
      return WUX_STAT_OK;
    case WuxArgConv::Truth:
      record.i[k] = arg->isTrue() ? 1 : 0;
      return WUX_STAT_OK;
  }
  return WUX_STAT_OK;
}

}  // namespace

// A negative Max lifts the upper limit and also switches conversion off, so such a callback works
// from argc and argv. With Min 1, Max 2, String and Int32, a call with one argument converts slot
// 0, marks it as given and leaves slot 1 untouched, which is how the callback can tell that the
// optional argument is absent.
template <int Min, int Max, WuxArgConv First, WuxArgConv Second>
WuxStatus WuxFunWrapperT<Min, Max, First, Second>::invoke(WuxVM* vm, WuxPrimCallback callback, WuxHSymbol* name,
                                                          const WuxHValuePtr* thisValue, int argc,
                                                          const WuxHValuePtr* argv, WuxHValuePtr& result) {
  WuxHValuePtr nameValue;
  if (argc < Min || (Max >= 0 && argc > Max)) {
    // The name may be null, in which case the error is raised with an unset name value.
    if (name) name->makeString(nameValue);
    return vm->raise(argc < Min ? RT_NOT_ENOUGH_ARGS : RT_TOO_MANY_ARGS, nameValue);
  }
  WuxPrimArgs record;
  record.argc = argc;
  // The record borrows the caller's array, so a callback must not keep the pointer after it
  // returns.
  record.argv = argv;
  const WuxArgConv convs[2] = {First, Second};
  for (int k = 0; k < 2 && k < argc && Max >= 0; ++k) {
    if (convert(convs[k], argv[k], record, k) != WUX_STAT_OK) return WUX_STAT_ERROR;
    // Set only after the conversion succeeded, so a given slot holds a converted value.
    record.given[k] = true;
  }
  return callback(vm, name, thisValue, record, result);
}

// The template body is visible only in this source file, so a combination used elsewhere needs a
// line here; without it the program fails to link.
template class WuxFunWrapperT<0, 0>;
template class WuxFunWrapperT<0, -1>;
template class WuxFunWrapperT<1, 1, WuxArgConv::Value>;
template class WuxFunWrapperT<0, 1, WuxArgConv::Value>;
template class WuxFunWrapperT<1, 1, WuxArgConv::String>;
template class WuxFunWrapperT<0, 1, WuxArgConv::String>;
template class WuxFunWrapperT<2, 2, WuxArgConv::String, WuxArgConv::String>;
template class WuxFunWrapperT<2, 2, WuxArgConv::String, WuxArgConv::Value>;
template class WuxFunWrapperT<1, 2, WuxArgConv::String, WuxArgConv::Int32>;
template class WuxFunWrapperT<1, 1, WuxArgConv::Number>;
template class WuxFunWrapperT<2, 2, WuxArgConv::Number, WuxArgConv::Number>;
template class WuxFunWrapperT<1, 1, WuxArgConv::Int32>;
template class WuxFunWrapperT<1, 2, WuxArgConv::NonNegative, WuxArgConv::NonNegative>;
template class WuxFunWrapperT<1, 1, WuxArgConv::Truth>;

// Checks the receiver before handing over to the argument adaptor. A negative Type accepts any
// receiver, even null; otherwise a null receiver or one of another type raises
// RT_DISPLACED_METHOD, as when a string method is called on a date. The name must not be null when
// that error is raised.
template <int Type>
WuxStatus WuxMethWrapperT<Type>::invoke(WuxVM* vm, WuxPrimCallback callback, WuxHSymbol* name, WuxFunWrapper& adaptor,
                                        const WuxHValuePtr& thisValue, int argc, const WuxHValuePtr* argv,
                                        WuxHValuePtr& result) {
  if (Type >= 0 && (!thisValue || thisValue->getType() != Type)) {
    WuxHValuePtr nameValue;
    name->makeString(nameValue);
    return vm->raise(RT_DISPLACED_METHOD, nameValue);
  }
  // The copy holds the receiver for the whole call, even if the callback changes the variable that
  // thisValue refers to.
  WuxHValuePtr receiver(thisValue);
  return adaptor.invoke(vm, callback, name, &receiver, argc, argv, result);
}
template class WuxMethWrapperT<-1>;
template class WuxMethWrapperT<WUX_TYPE_STRING>;
template class WuxMethWrapperT<WUX_TYPE_ARRAY>;
template class WuxMethWrapperT<WUX_TYPE_DATE>;

// ---- function values

WuxHPrimFunction::WuxHPrimFunction(WuxVM* vm, const char* name, WuxFunWrapper* adaptor, WuxPrimCallback callback)
    : WuxHFunction(vm), adaptor_(adaptor), callback_(callback) {
  vm->makeSymbol(name, name_);
}

// The adaptor is owned, so it must come from new and must not be shared between two functions.
WuxHPrimFunction::~WuxHPrimFunction() { delete adaptor_; }

namespace {
// Constructors call this and have no status to return, so a failure is reported as an internal
// error. If that report returns, the pending exception is dropped so that it does not surface in
// unrelated script code.
void registerValue(WuxVM* vm, const WuxHValuePtr& container, WuxHSymbol* name, WuxHValue* value) {
  if (container->putNamedProperty(name, WuxHValuePtr(value)) != WUX_STAT_OK) {
    WuxInternalError("container->putNamedProperty(symName, this) == WUX_STAT_OK", "src/hprimfun", __LINE__);
    vm->disposePendingException();
  }
}

// The prefix brings the opening bracket and this adds the closing one: a function named foo gives
// "[primitive function foo]".
WuxStatus printed(WuxVM* vm, const char* prefix, WuxHSymbol* name, WuxHValuePtr& result) {
  std::string text = std::string(prefix) + name->getName() + "]";
  vm->makeString(text.c_str(), static_cast<int>(text.size()), result);
  return WUX_STAT_OK;
}
}  // namespace

void WuxHPrimFunction::registerIn(const WuxHValuePtr& container) { registerValue(getVM(), container, getName(), this); }

WuxHPrimStatic::WuxHPrimStatic(WuxVM* vm, const char* name, WuxFunWrapper* adaptor, WuxPrimCallback callback,
                               const WuxHValuePtr& container)
    : WuxHPrimFunction(vm, name, adaptor, callback) {
  // Registration is left to the derived constructors, because from the base constructor the
  // container would receive an object whose derived part is not built yet.
  registerIn(container);
}

WuxStatus WuxHPrimStatic::defaultString(WuxHValuePtr& result) {
  return printed(getVM(), "[primitive function ", getName(), result);
}

WuxStatus WuxHPrimStatic::call(const WuxHValuePtr&, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) {
  // Holds a reference during the call, since the callback may remove this function from its
  // container while adaptor_ is still in use.
  WuxHValuePtr keep(this);
  return adaptor_->invoke(getVM(), callback_, getName(), nullptr, argc, argv, result);
}

WuxHPrimMethod::WuxHPrimMethod(WuxVM* vm, const char* name, WuxMethWrapper* receiverAdaptor, WuxFunWrapper* adaptor,
                               WuxPrimCallback callback, const WuxHValuePtr& container)
    : WuxHPrimFunction(vm, name, adaptor, callback), receiverAdaptor_(receiverAdaptor) {
  // receiverAdaptor_ is already set here, so the method can be called as soon as the container has
  // it.
  registerIn(container);
}

WuxHPrimMethod::~WuxHPrimMethod() { delete receiverAdaptor_; }

WuxStatus WuxHPrimMethod::defaultString(WuxHValuePtr& result) {
  return printed(getVM(), "[primitive method ", getName(), result);
}

WuxStatus WuxHPrimMethod::call(const WuxHValuePtr& thisValue, int argc, const WuxHValuePtr* argv,
                               WuxHValuePtr& result) {
  WuxHValuePtr keep(this);
  return receiverAdaptor_->invoke(getVM(), callback_, getName(), *adaptor_, thisValue, argc, argv, result);
}

WuxHPrimConstructor::WuxHPrimConstructor(WuxVM* vm, const char* name, const WuxHValuePtr& prototype,
                                         WuxFunWrapper* adaptor, WuxPrimCallback callback,
                                         const WuxHValuePtr& container)
    : WuxHStdObject(vm, *vm->prototypeRef(WuxVM::P_FUNCTION)), adaptor_(adaptor), callback_(callback) {
  vm->makeSymbol(name, name_);
  // The base version is named explicitly because this class's own putNamedProperty refuses the
  // prototype symbol.
  if (WuxHStdObject::putNamedProperty(vm->prototypeSymbol(), prototype) != WUX_STAT_OK) {
    WuxInternalError("WuxHStdObject::putNamedProperty(sym, proto) == WUX_STAT_OK", "src/hprimfun", __LINE__);
  }
  registerValue(vm, container, name_.as<WuxHSymbol>(), this);
}

WuxHPrimConstructor::~WuxHPrimConstructor() { delete adaptor_; }

void WuxHPrimConstructor::markReferences(WuxRefVisitor& visitor) {
  WuxHStdObject::markReferences(visitor);
  // The base class knows nothing of name_, so it has to be visited here in addition to the
  // prototype and members.
  visitor.visit(name_);
}

WuxStatus WuxHPrimConstructor::defaultString(WuxHValuePtr& result) {
  return printed(getVM(), "[primitive constructor ", name_.as<WuxHSymbol>(), result);
}

WuxStatus WuxHPrimConstructor::call(const WuxHValuePtr&, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) {
  // Calling the constructor without new does the same as using new; the receiver is ignored.
  return construct(argc, argv, result);
}

WuxStatus WuxHPrimConstructor::construct(int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) {
  WuxHValuePtr keep(this);
  return adaptor_->invoke(getVM(), callback_, name_.as<WuxHSymbol>(), nullptr, argc, argv, result);
}

WuxStatus WuxHPrimConstructor::setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  // The prototype is fixed at construction. This guard and those for putting and deleting compare
  // symbols by address, so they rely on the VM handing out a single prototype symbol.
  if (name == getVM()->prototypeSymbol()) return getVM()->raiseCannotSetProperty(name, value);
  return WuxHStdObject::setNamedProperty(name, value);
}

WuxStatus WuxHPrimConstructor::putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  if (name == getVM()->prototypeSymbol()) return getVM()->raiseCannotSetProperty(name, value);
  return WuxHStdObject::putNamedProperty(name, value);
}

WuxStatus WuxHPrimConstructor::deleteNamedProperty(WuxHSymbol* name) {
  if (name == getVM()->prototypeSymbol()) return getVM()->raiseCannotDeleteProperty(name, WuxHValuePtr(this));
  return WuxHStdObject::deleteNamedProperty(name);
}
