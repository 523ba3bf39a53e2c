// Helpers shared by the installers of the built-in library.
#pragma once

#include <string>

#include "wuxscript/primfun.h"
#include "wuxscript/primitives.h"
#include "wuxscript/vm.h"

inline void WuxAddStatic(WuxVM* vm, const WuxHValuePtr& container, const char* name, WuxFunWrapper* adaptor,
                         WuxPrimCallback callback) {
  new WuxHPrimStatic(vm, name, adaptor, callback, container);
}

inline void WuxAddMethod(WuxVM* vm, const WuxHValuePtr& prototype, const char* name, WuxMethWrapper* receiver,
                         WuxFunWrapper* adaptor, WuxPrimCallback callback) {
  new WuxHPrimMethod(vm, name, receiver, adaptor, callback, prototype);
}

// Stores a value under a name in a container; a refusal is an internal error.
void WuxAddValue(WuxVM* vm, const WuxHValuePtr& container, const char* name, const WuxHValuePtr& value);

inline WuxStatus WuxResultNumber(WuxVM* vm, double x, WuxHValuePtr& result) {
  vm->makeNumber(x, result);
  return WUX_STAT_OK;
}

inline WuxStringRep& WuxRepOf(const WuxHValuePtr& stringValue) { return *stringValue.as<WuxHString>()->getRep(); }

void WuxInstallMessageLib(WuxVM* vm);
void WuxInstallParamLib(WuxVM* vm);
void WuxInstallGCLib(WuxVM* vm);
void WuxInstallEvalLib(WuxVM* vm);
void WuxInstallStringLib(WuxVM* vm);
void WuxInstallArrayLib(WuxVM* vm);
void WuxInstallMathLib(WuxVM* vm);
void WuxInstallBooleanLib(WuxVM* vm);
void WuxInstallNumberLib(WuxVM* vm);
void WuxInstallIOLib(WuxVM* vm);
void WuxInstallObjectLib(WuxVM* vm);
void WuxInstallDateLib(WuxVM* vm);
