/*
 * Gives script values their default behaviour: property access by key, conversion to text and
 * numbers, and calls. The conversions build on two methods that kinds of value can override:
 * toNumber() is strict and may answer WUX_STAT_NOT_NUMBER, while convertNumber() is the lenient
 * one behind arithmetic and the wrapping integer conversions. toInt32(), toInt32Wrapped() and
 * toUint32() report trouble by status alone; the checked forms, toNum() and toNumArith() turn it
 * into a raised exception.
 */
#include "wuxscript/hvalue.h"

#include <cmath>

#include "wuxscript/config.h"
#include "wuxscript/iterators.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"
#include "wuxscript/vm.h"

int WuxClassifyNumber(double x) {
  if (std::isnan(x)) return WUX_NUM_NAN;
  if (std::isinf(x)) return x > 0 ? WUX_NUM_PLUS_INF : WUX_NUM_MINUS_INF;
  return WUX_NUM_FINITE;
}

WuxStatus WuxHValue::getStringOf(WuxHValue* value, WuxHValuePtr& symbol) {
  WuxHValuePtr text;
  WuxStatus s = value->toStringValue(text);
  if (s != WUX_STAT_OK) return s;
  auto* str = static_cast<WuxHString*>(text.get());
  const WuxStrRef& rep = str->getRep();
  value->getVM()->makeSymbol(rep->chars(), rep->byteLength(), symbol);
  return WUX_STAT_OK;
}

WuxStatus WuxHValue::getItem(WuxHValue* key, WuxHValuePtr& result) {
  return withKeySymbol(key, [&](WuxHSymbol* name) { return getNamedProperty(name, result); });
}

WuxStatus WuxHValue::setItem(WuxHValue* key, const WuxHValuePtr& value) {
  return withKeySymbol(key, [&](WuxHSymbol* name) { return putNamedProperty(name, value); });
}

WuxStatus WuxHValue::deleteItem(WuxHValue* key) {
  return withKeySymbol(key, [&](WuxHSymbol* name) { return deleteNamedProperty(name); });
}

WuxStatus WuxHValue::toStringValue(WuxHValuePtr& result) {
  WuxHValuePtr method;
  WuxStatus s = getNamedProperty(getVM()->toStringSymbol(), method);
  // Only a missing method falls back to the built-in text; other failures of the lookup are
  // reported as an error.
  if (s == WUX_STAT_NOT_FOUND) return defaultString(result);
  if (s != WUX_STAT_OK) return WUX_STAT_ERROR;
  return method->call(WuxHValuePtr(this), 0, nullptr, result);
}

WuxStatus WuxHValue::toNumber(double& result) {
  switch (getType()) {
    case WUX_TYPE_BOOLEAN:
    case WUX_TYPE_DATE:
    case WUX_TYPE_NULL:
      return convertNumber(result);
    default:
      return WUX_STAT_NOT_NUMBER;
  }
}

WuxStatus WuxHValue::call(const WuxHValuePtr&, int, const WuxHValuePtr*, WuxHValuePtr&) {
  return getVM()->raise(RT_NOT_FUNCTION, WuxHValuePtr(this));
}

WuxStatus WuxHValue::construct(int, const WuxHValuePtr*, WuxHValuePtr&) {
  return getVM()->raise(RT_NOT_CONSTRUCTOR, WuxHValuePtr(this));
}

WuxStatus WuxHValue::toInt32(int& result) {
  double x = 0;
  WuxStatus s = toNumber(x);
  if (s != WUX_STAT_OK) return s;
  if (std::isnan(x)) return WUX_STAT_NOT_INTEGRAL;
  if (x > 2147483647.0 || x < -2147483647.0) return WUX_STAT_OUT_OF_RANGE;
  // 3.7 stores 3 yet returns WUX_STAT_NOT_INTEGRAL, so a caller may still use the truncated value.
  // NaN and out-of-range numbers leave result untouched.
  double t = std::trunc(x);
  result = static_cast<int>(t);
  return t != x ? WUX_STAT_NOT_INTEGRAL : WUX_STAT_OK;
}

WuxStatus WuxHValue::toIntChecked(int& result) {
  WuxStatus s = toInt32(result);
  if (s == WUX_STAT_OK) return s;
  return getVM()->raise(RT_CANNOT_CONVERT_TO_INT, WuxHValuePtr(this));
}

namespace {
// The magnitude reduced modulo 2^32 with the sign put back.
double reduceModulo32(double x) {
  double r = std::fmod(std::fabs(x), 4294967296.0);
  return x < 0 ? -r : r;
}
}  // namespace

WuxStatus WuxHValue::toInt32Wrapped(int& result) {
  double x = 0;
  WuxStatus s = convertNumber(x);
  if (s != WUX_STAT_OK) {
    if (s != WUX_STAT_NOT_NUMBER) WUX_ASSERT(s == WUX_STAT_NOT_NUMBER, "src/hvalue");
    return s;
  }
  // NaN and the infinities have no remainder, and casting them to int is undefined, so they count
  // as 0.
  if (!std::isfinite(x)) {
    result = 0;
    return WUX_STAT_OK;
  }
  // The remainder lies strictly between -2^32 and 2^32, so a single shift by 2^32 is enough to
  // reach int range: 4294967295 becomes -1, and 3000000000 becomes -1294967296.
  x = reduceModulo32(x);
  if (x > 2147483647.0) {
    x -= 4294967296.0;
  } else if (x < -2147483648.0) {
    x += 4294967296.0;
  }
  result = static_cast<int>(std::trunc(x));
  return WUX_STAT_OK;
}

WuxStatus WuxHValue::toInt32Checked(int& result) {
  WuxStatus s = toInt32Wrapped(result);
  if (s == WUX_STAT_OK) return s;
  return getVM()->raise(RT_CANNOT_CONVERT_TO_INT, WuxHValuePtr(this));
}

WuxStatus WuxHValue::toUint32(int& result) {
  double x = 0;
  WuxStatus s = convertNumber(x);
  if (s != WUX_STAT_OK) {
    if (s != WUX_STAT_NOT_NUMBER) WUX_ASSERT(s == WUX_STAT_NOT_NUMBER, "src/hvalue");
    return s;
  }
  if (!std::isfinite(x)) {
    result = 0;
    return WUX_STAT_OK;
  }
  // The cast to a signed 64-bit integer comes first because converting a negative double straight
  // to an unsigned type is undefined. -1 becomes 4294967295, which the int result carries as the
  // bit pattern of -1.
  long long wide = static_cast<long long>(std::trunc(reduceModulo32(x)));
  result = static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(wide) & 0xFFFFFFFFULL));
  return WUX_STAT_OK;
}

WuxStatus WuxHValue::toNum(double& result) {
  if (toNumber(result) == WUX_STAT_OK) return WUX_STAT_OK;
  return getVM()->raise(RT_CANNOT_CONVERT_TO_NUMBER, WuxHValuePtr(this));
}

// Differs from toNum() in using the lenient conversion: the string "abc" raises in toNum() but
// gives NaN here.
WuxStatus WuxHValue::toNumArith(double& result) {
  if (convertNumber(result) == WUX_STAT_OK) return WUX_STAT_OK;
  return getVM()->raise(RT_CANNOT_CONVERT_TO_NUMBER, WuxHValuePtr(this));
}

// Returns true on failure and false on success. The pending exception is set aside and the
// debugger kept quiet during the conversion, since a toString method may run script code; both are
// restored on either path.
bool WuxHValue::toStringQuiet(WuxHValuePtr& result) {
  WuxVM* vm = getVM();
  bool notify = vm->notifyDebugger();
  vm->setNotifyDebugger(false);
  WuxException* earlier = vm->takePendingException();
  WuxStatus s = toStringValue(result);
  vm->setNotifyDebugger(notify);
  if (s == WUX_STAT_OK) {
    vm->setPendingException(earlier);
    return false;
  }
  // The conversion's own exception must be disposed of before the earlier one takes its place.
  vm->disposePendingException();
  vm->setPendingException(earlier);
  return true;
}

void WuxHObject::typeOf(WuxHValuePtr& result) { result = getVM()->typeName(WuxVM::TN_OBJECT); }

WuxStatus WuxHObject::defaultString(WuxHValuePtr& result) {
  result = getVM()->objectString();
  return WUX_STAT_OK;
}

WuxStatus WuxHPrimitive::getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) {
  WuxHValuePtr* proto = getPrototypeRef();
  // A value may have no prototype slot, or one that is not filled; neither is an error when
  // reading.
  if (!proto || !*proto) return WUX_STAT_NOT_FOUND;
  return (*proto)->getNamedProperty(name, result);
}

WuxStatus WuxHPrimitive::putNamedProperty(WuxHSymbol*, const WuxHValuePtr&) {
  return getVM()->raise(RT_CANNOT_ADD_PROPERTIES, WuxHValuePtr(this));
}

WuxStatus WuxHPrimitive::getPropertyIterator(WuxHValuePtr& result) {
  WuxHValuePtr* proto = getPrototypeRef();
  if (!proto || !*proto) {
    WuxMakeEmptyIterator(getVM(), result);
    return WUX_STAT_OK;
  }
  return (*proto)->getPropertyIterator(result);
}

void WuxHFunction::typeOf(WuxHValuePtr& result) { result = getVM()->typeName(WuxVM::TN_FUNCTION); }

WuxHValuePtr* WuxHFunction::getPrototypeRef() { return getVM()->prototypeRef(WuxVM::P_FUNCTION); }
