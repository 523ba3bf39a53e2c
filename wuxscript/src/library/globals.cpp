// The library installer and the global functions: the namespace services, eval, loadFile, write, writeln
// and stop.
#include <cmath>

#include "library/library.h"
#include "wuxscript/config.h"
#include "wuxscript/symbol.h"
#include "wuxscript/textbuffer.h"
#include "wuxscript/thunk.h"

void WuxAddValue(WuxVM* vm, const WuxHValuePtr& container, const char* name, const WuxHValuePtr& value) {
  WuxHValuePtr symbol;
  vm->makeSymbol(name, symbol);
  if (container->putNamedProperty(symbol.as<WuxHSymbol>(), value) != WUX_STAT_OK) {
    WuxInternalError("container->putNamedProperty(sym, value) == WUX_STAT_OK", "src/lib", __LINE__);
    vm->disposePendingException();
  }
}

void WuxInstallToString(WuxVM* vm, const WuxHValuePtr& prototype) {
  WuxAddMethod(vm, prototype, "toString", new WuxMethWrapperA, new WuxFunWrapperNoArg,
               [](WuxVM*, WuxHSymbol*, const WuxHValuePtr* self, const WuxPrimArgs&, WuxHValuePtr& result) {
                 return (*self)->defaultString(result);
               });
}

void WuxVM::installLibrary() {
  using Installer = void (*)(WuxVM*);
  static const Installer kSteps[] = {WuxInstallMessageLib, WuxInstallParamLib,   WuxInstallGCLib,
                                     WuxInstallEvalLib,    WuxInstallStringLib,  WuxInstallArrayLib,
                                     WuxInstallMathLib,    WuxInstallBooleanLib, WuxInstallNumberLib,
                                     WuxInstallIOLib,      WuxInstallObjectLib,  WuxInstallDateLib};
  for (Installer step : kSteps) step(this);
}

// ---- namespace services

void WuxInstallMessageLib(WuxVM* vm) {
  WuxAddStatic(vm, vm->getNamespaceObject(), "SetMessage", new WuxFunWrapperSS,
               [](WuxVM* vm, WuxHSymbol*, const WuxHValuePtr*, const WuxPrimArgs& a, WuxHValuePtr& result) {
                 std::string key = WuxRepOf(a.v[0]).str();
                 std::string text = WuxRepOf(a.v[1]).str();
                 WuxMessageDesc* desc = vm->getCatalog().findMessageDesc(key.c_str());
                 if (!desc) return vm->raise(RT_UNDEFINED_MESSAGE, key);
                 int arity = WuxFormatArity(text);
                 if (arity != desc->arity) {
                   return vm->raise(RT_BAD_FORMAT_ARITY, std::to_string(arity), std::to_string(desc->arity));
                 }
                 vm->getCatalog().setFormat(desc, text.c_str());
                 result = vm->undefinedValue();
                 return WUX_STAT_OK;
               });
}

void WuxInstallParamLib(WuxVM* vm) {
  WuxAddStatic(vm, vm->getNamespaceObject(), "GetParam", new WuxFunWrapperS,
               [](WuxVM* vm, WuxHSymbol*, const WuxHValuePtr*, const WuxPrimArgs& a, WuxHValuePtr& result) {
                 result = vm->undefinedValue();
                 WuxConfigParam* p = WuxConfig::findParam(WuxRepOf(a.v[0]).str().c_str());
                 if (!p) return WUX_STAT_OK;
                 WuxLockGuard guard(WuxGlobalMutex::Config);
                 switch (p->getKind()) {
                   case WuxConfigParam::Boolean:
                     result = vm->booleanValue(*static_cast<WuxBooleanConfigParam*>(p)->value() != 0);
                     break;
                   case WuxConfigParam::Numeric:
                     vm->makeNumber(*static_cast<WuxNumericConfigParam*>(p)->value(), result);
                     break;
                   default: {
                     const char* text = *static_cast<WuxStringConfigParam*>(p)->value();
                     vm->makeString(text ? text : "", result);
                   }
                 }
                 return WUX_STAT_OK;
               });
  WuxAddStatic(vm, vm->getNamespaceObject(), "SetParam", new WuxFunWrapperSX,
               [](WuxVM* vm, WuxHSymbol*, const WuxHValuePtr*, const WuxPrimArgs& a, WuxHValuePtr& result) {
                 result = vm->undefinedValue();
                 WuxConfigParam* p = WuxConfig::findParam(WuxRepOf(a.v[0]).str().c_str());
                 if (!p) return WUX_STAT_OK;
                 const WuxHValuePtr& value = a.v[1];
                 if (p->getKind() == WuxConfigParam::Boolean) {
                   if (value->getType() != WUX_TYPE_BOOLEAN) return vm->raise(RT_WRONG_TYPE, "boolean", value);
                   WuxLockGuard guard(WuxGlobalMutex::Config);
                   *static_cast<WuxBooleanConfigParam*>(p)->value() = value->isTrue() ? 1 : 0;
                 } else if (p->getKind() == WuxConfigParam::Numeric) {
                   double x = 0;
                   if (value->toNumber(x) != WUX_STAT_OK) return vm->raise(RT_WRONG_TYPE, "number", value);
                   // Truncated toward zero and held in the 32-bit range.
                   double t = std::isnan(x) ? 0 : std::trunc(x);
                   t = t > 2147483647.0 ? 2147483647.0 : t < -2147483648.0 ? -2147483648.0 : t;
                   WuxLockGuard guard(WuxGlobalMutex::Config);
                   *static_cast<WuxNumericConfigParam*>(p)->value() = static_cast<int>(t);
                 } else {
                   WuxHValuePtr text;
                   if (value->toStringValue(text) != WUX_STAT_OK) return WUX_STAT_ERROR;
                   p->setFromText(WuxRepOf(text).str().c_str());
                 }
                 result = value;
                 return WUX_STAT_OK;
               });
}

void WuxInstallGCLib(WuxVM* vm) {
  WuxAddStatic(vm, vm->getNamespaceObject(), "GC", new WuxFunWrapperNoArg,
               [](WuxVM* vm, WuxHSymbol*, const WuxHValuePtr*, const WuxPrimArgs&, WuxHValuePtr& result) {
                 vm->collectGarbage();
                 result = vm->undefinedValue();
                 return WUX_STAT_OK;
               });
}

// ---- eval and files

void WuxInstallEvalLib(WuxVM* vm) {
  WuxAddStatic(vm, vm->getGlobalObject(), "eval", new WuxFunWrapperX,
               [](WuxVM* vm, WuxHSymbol*, const WuxHValuePtr*, const WuxPrimArgs& a, WuxHValuePtr& result) {
                 if (a.v[0]->getType() != WUX_TYPE_STRING) {
                   result = a.v[0];
                   return WUX_STAT_OK;
                 }
                 WuxHValuePtr text;
                 if (a.v[0]->toStringValue(text) != WUX_STAT_OK) return WUX_STAT_ERROR;
                 return WuxEvalText(vm, text, result);
               });
  WuxAddStatic(vm, vm->getGlobalObject(), "loadFile", new WuxFunWrapperS,
               [](WuxVM* vm, WuxHSymbol*, const WuxHValuePtr*, const WuxPrimArgs& a, WuxHValuePtr& result) {
                 std::string name = WuxRepOf(a.v[0]).str();
                 std::string path = vm->findFile(name.c_str());
                 if (path.empty()) return vm->raise(RT_CANNOT_FIND_FILE, name);
                 return vm->loadFile(path.c_str(), result, 0);
               });
}

// ---- output and stop

namespace {
template <bool Line>
WuxStatus writeArgs(WuxVM* vm, WuxHSymbol*, const WuxHValuePtr*, const WuxPrimArgs& a, WuxHValuePtr& result) {
  WuxTextBuffer text(64);
  for (int i = 0; i < a.argc; ++i) {
    WuxHValuePtr s;
    if (a.argv[i]->toStringValue(s) != WUX_STAT_OK) return WUX_STAT_ERROR;
    WuxStringRep& rep = WuxRepOf(s);
    text.append(rep.chars(), rep.byteLength());
  }
  if (Line) text.appendChar('\n');
  text.appendChar('\0');
  result = vm->undefinedValue();
  return vm->printText(text.data());
}
}  // namespace

void WuxInstallIOLib(WuxVM* vm) {
  WuxAddStatic(vm, vm->getGlobalObject(), "write", new WuxFunWrapperRaw, writeArgs<false>);
  WuxAddStatic(vm, vm->getGlobalObject(), "writeln", new WuxFunWrapperRaw, writeArgs<true>);
  WuxAddStatic(vm, vm->getGlobalObject(), "stop", new WuxFunWrapperNoArg,
               [](WuxVM* vm, WuxHSymbol*, const WuxHValuePtr*, const WuxPrimArgs&, WuxHValuePtr&) {
                 return vm->checkInterruption();
               });
}
