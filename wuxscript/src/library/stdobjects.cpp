// The standard objects: String, Array, Math, Boolean, Number and Object, with NaN, Infinity, parseInt and
// parseFloat.
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "library/library.h"
#include "wuxscript/array.h"
#include "wuxscript/config.h"
#include "wuxscript/symbol.h"
#include "wuxscript/tokenizer.h"

namespace {

using Args = WuxPrimArgs;
using Self = const WuxHValuePtr*;

WuxStringRep& receiverRep(Self self) { return *self->as<WuxHString>()->getRep(); }
WuxHArray* receiverArray(Self self) { return self->as<WuxHArray>(); }

WuxStatus makeString(WuxVM* vm, const WuxStrRef& rep, WuxHValuePtr& result) {
  vm->makeString(rep, result);
  return WUX_STAT_OK;
}

// ---- String

WuxStatus stringConstructor(WuxVM* vm, WuxHSymbol*, Self, const Args& a, WuxHValuePtr& result) {
  result = new WuxHStringObject(vm, a.v[0].as<WuxHString>()->getRep());
  return WUX_STAT_OK;
}

WuxStatus fromCharCode(WuxVM* vm, WuxHSymbol*, Self, const Args& a, WuxHValuePtr& result) {
  std::u16string codes;
  for (int k = 0; k < a.argc; ++k) {
    int code = 0;
    if (a.argv[k]->toInt32Checked(code) != WUX_STAT_OK) return WUX_STAT_ERROR;
    if (code < 0) return vm->raise(RT_NOT_POSITIVE_INT, a.argv[k]);
    codes.push_back(static_cast<char16_t>(code & 0xFFFF));
  }
  return makeString(vm, WuxMakeStringRep(codes.data(), static_cast<int>(codes.size())), result);
}

WuxStatus charAt(WuxVM* vm, WuxHSymbol*, Self self, const Args& a, WuxHValuePtr& result) {
  WuxStringRep& rep = receiverRep(self);
  const int i = a.i[0];
  if (i < 0 || i >= rep.length()) return makeString(vm, WuxMakeStringRep(""), result);
  return makeString(vm, rep.substring(i, i + 1), result);
}

WuxStatus charCodeAt(WuxVM* vm, WuxHSymbol*, Self self, const Args& a, WuxHValuePtr& result) {
  WuxStringRep& rep = receiverRep(self);
  const int i = a.i[0];
  if (i < 0 || i >= rep.length()) return WuxResultNumber(vm, std::nan(""), result);
  return WuxResultNumber(vm, rep.charAt(i), result);
}

WuxStatus substring(WuxVM* vm, WuxHSymbol*, Self self, const Args& a, WuxHValuePtr& result) {
  WuxStringRep& rep = receiverRep(self);
  const int n = rep.length();
  int from = a.i[0];
  int to = a.given[1] ? a.i[1] : n;
  if (a.given[1] && to < from) std::swap(from, to);
  if (from >= n) return makeString(vm, WuxMakeStringRep(""), result);
  if (to < n) return makeString(vm, rep.substring(from, to), result);
  return makeString(vm, rep.substringFrom(from), result);
}

WuxStatus indexOf(WuxVM* vm, WuxHSymbol*, Self self, const Args& a, WuxHValuePtr& result) {
  WuxStringRep& rep = receiverRep(self);
  const int from = a.given[1] ? a.i[1] : 0;
  if (from >= rep.length()) return WuxResultNumber(vm, -1, result);
  return WuxResultNumber(vm, rep.indexOf(WuxRepOf(a.v[0]), from > 0 ? from : 0), result);
}

WuxStatus lastIndexOf(WuxVM* vm, WuxHSymbol*, Self self, const Args& a, WuxHValuePtr& result) {
  WuxStringRep& rep = receiverRep(self);
  const int n = rep.length();
  const int from = a.given[1] ? a.i[1] : n - 1;
  if (n == 0 || from < 0) return WuxResultNumber(vm, -1, result);
  return WuxResultNumber(vm, rep.lastIndexOf(WuxRepOf(a.v[0]), from < n - 1 ? from : n - 1), result);
}

template <bool Upper>
WuxStatus changeCase(WuxVM* vm, WuxHSymbol*, Self self, const Args&, WuxHValuePtr& result) {
  WuxStringRep& rep = receiverRep(self);
  return makeString(vm, Upper ? rep.toUpperCase() : rep.toLowerCase(), result);
}

WuxStatus split(WuxVM* vm, WuxHSymbol*, Self self, const Args& a, WuxHValuePtr& result) {
  WuxStringRep& rep = receiverRep(self);
  WuxStringRep& sep = WuxRepOf(a.v[0]);
  WuxHValuePtr array(new WuxHArray(vm, 0, 1.5));
  auto* out = array.as<WuxHArray>();
  const int n = rep.length();
  unsigned k = 0;
  auto append = [&](const WuxStrRef& piece) {
    WuxHValuePtr s;
    vm->makeString(piece, s);
    return out->setAt(k++, s);
  };
  if (sep.length() == 0) {
    for (int i = 0; i < n; ++i)
      if (append(rep.substring(i, i + 1)) != WUX_STAT_OK) return WUX_STAT_ERROR;
  } else if (n > 0) {
    int at = 0;
    for (int found; (found = rep.indexOf(sep, at)) >= 0; at = found + sep.length()) {
      if (append(rep.substring(at, found)) != WUX_STAT_OK) return WUX_STAT_ERROR;
    }
    if (append(rep.substringFrom(at)) != WUX_STAT_OK) return WUX_STAT_ERROR;
  }
  result = array;
  return WUX_STAT_OK;
}

// ---- Array

WuxStatus arrayConstructor(WuxVM* vm, WuxHSymbol*, Self, const Args& a, WuxHValuePtr& result) {
  WuxHValuePtr array(new WuxHArray(vm, 0, 1.5));
  auto* out = array.as<WuxHArray>();
  if (a.argc == 1 && a.argv[0]->getType() == WUX_TYPE_NUMBER) {
    int length = 0;
    if (a.argv[0]->toUint32(length) != WUX_STAT_OK) {
      WuxInternalError("cannot convert a number to a length", "src/libarray", __LINE__);
    }
    // A negative or enormous length is refused: every later join or walk over it would be unbounded.
    if (static_cast<unsigned>(length) > WuxHArray::kMaxLength) return vm->raise(RT_NOT_POSITIVE_INT, a.argv[0]);
    WuxHValuePtr n;
    vm->makeNumber(static_cast<unsigned>(length), n);
    out->setLength(n.val());
  } else {
    for (int k = 0; k < a.argc; ++k)
      if (out->setAt(static_cast<unsigned>(k), a.argv[k]) != WUX_STAT_OK) return WUX_STAT_ERROR;
  }
  result = array;
  return WUX_STAT_OK;
}

WuxStatus join(WuxVM* vm, WuxHSymbol*, Self self, const Args& a, WuxHValuePtr& result) {
  WuxHValuePtr sep = a.v[0];
  if (!a.given[0]) vm->makeString(",", sep);
  return receiverArray(self)->join(sep, result);
}

WuxStatus reverse(WuxVM*, WuxHSymbol*, Self self, const Args&, WuxHValuePtr& result) {
  receiverArray(self)->reverse();
  result = *self;
  return WUX_STAT_OK;
}

WuxStatus sort(WuxVM*, WuxHSymbol*, Self self, const Args& a, WuxHValuePtr& result) {
  if (receiverArray(self)->sort(a.v[0]) != WUX_STAT_OK) return WUX_STAT_ERROR;
  result = *self;
  return WUX_STAT_OK;
}

// ---- Math

// The run-time library's generator: 15-bit values from a fixed, never seeded start.
double nextRandom() {
  static unsigned long state = 1;
  WuxLockGuard guard(WuxGlobalMutex::Global);
  state = state * 214013UL + 2531011UL;
  return static_cast<double>((state >> 16) & 0x7FFF) / 32768.0;
}

template <double (*F)(double)>
WuxStatus unary(WuxVM* vm, WuxHSymbol*, Self, const Args& a, WuxHValuePtr& result) {
  return WuxResultNumber(vm, F(a.n[0]), result);
}

template <double (*F)(double, double)>
WuxStatus binary(WuxVM* vm, WuxHSymbol*, Self, const Args& a, WuxHValuePtr& result) {
  return WuxResultNumber(vm, F(a.n[0], a.n[1]), result);
}

double mathAbs(double x) { return std::fabs(x); }
double mathAcos(double x) { return x > 1 || x < -1 ? std::nan("") : std::acos(x); }
double mathAsin(double x) { return x > 1 || x < -1 ? std::nan("") : std::asin(x); }
double mathAtan(double x) { return std::atan(x); }
double mathAtan2(double y, double x) { return y == 0 && x == 0 ? std::nan("") : std::atan2(y, x); }
double mathCeil(double x) { return std::ceil(x); }
double mathCos(double x) { return std::cos(x); }
double mathExp(double x) { return std::exp(x); }
double mathFloor(double x) { return std::floor(x); }
double mathLog(double x) { return x <= 0 || std::isnan(x) ? std::nan("") : std::log(x); }
double mathMax(double a, double b) { return std::isnan(a) || std::isnan(b) ? std::nan("") : b > a ? b : a; }
double mathMin(double a, double b) { return std::isnan(a) || std::isnan(b) ? std::nan("") : b < a ? b : a; }
double mathPow(double x, double y) {
  if (x == 0 && y == 0) return 1;
  if (std::isnan(x) || std::isnan(y)) return std::nan("");
  return std::pow(x, y);
}
double mathRound(double x) { return std::floor(x + 0.5); }
double mathSin(double x) { return std::sin(x); }
double mathSqrt(double x) { return x < 0 ? std::nan("") : std::sqrt(x); }
double mathTan(double x) { return std::tan(x); }

// ---- Number, Boolean, Object and the parsers

WuxStatus numberConstructor(WuxVM* vm, WuxHSymbol*, Self, const Args& a, WuxHValuePtr& result) {
  result = new WuxHNumberObject(vm, a.n[0]);
  return WUX_STAT_OK;
}

WuxStatus booleanConstructor(WuxVM* vm, WuxHSymbol*, Self, const Args& a, WuxHValuePtr& result) {
  result = new WuxHBooleanObject(vm, a.i[0]);
  return WUX_STAT_OK;
}

WuxStatus objectConstructor(WuxVM* vm, WuxHSymbol*, Self, const Args&, WuxHValuePtr& result) {
  result = new WuxHObjectObject(vm);
  return WUX_STAT_OK;
}

WuxStatus parseInt(WuxVM* vm, WuxHSymbol*, Self, const Args& a, WuxHValuePtr& result) {
  std::string text = WuxRepOf(a.v[0]).str();
  const int radix = a.given[1] ? a.i[1] : 0;
  if (radix != 0 && (radix < 2 || radix > 36)) return WuxResultNumber(vm, std::nan(""), result);
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, radix);
  if (end == text.c_str()) return WuxResultNumber(vm, std::nan(""), result);
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return WuxResultNumber(vm, static_cast<double>(v), result);
}

WuxStatus parseFloat(WuxVM* vm, WuxHSymbol*, Self, const Args& a, WuxHValuePtr& result) {
  std::string text = WuxRepOf(a.v[0]).str();
  const char* end = nullptr;
  double v = 0;
  WuxStrToNum(text.c_str(), &end, &v);
  if (end == text.c_str()) return WuxResultNumber(vm, std::nan(""), result);
  return WuxResultNumber(vm, v, result);
}

WuxHValuePtr prototype(WuxVM* vm, WuxVM::Proto p) { return *vm->prototypeRef(p); }

}  // namespace

void WuxInstallStringLib(WuxVM* vm) {
  WuxHValuePtr proto = prototype(vm, WuxVM::P_STRING);
  WuxHValuePtr ctor(
      new WuxHPrimConstructor(vm, "String", proto, new WuxFunWrapperS, stringConstructor, vm->getGlobalObject()));
  WuxAddStatic(vm, ctor, "fromCharCode", new WuxFunWrapperRaw, fromCharCode);
  WuxInstallToString(vm, proto);
  WuxAddMethod(vm, proto, "substring", new WuxMethWrapperS, new WuxFunWrapperPoP, substring);
  WuxAddMethod(vm, proto, "charAt", new WuxMethWrapperS, new WuxFunWrapperI, charAt);
  WuxAddMethod(vm, proto, "charCodeAt", new WuxMethWrapperS, new WuxFunWrapperI, charCodeAt);
  WuxAddMethod(vm, proto, "indexOf", new WuxMethWrapperS, new WuxFunWrapperSoI, indexOf);
  WuxAddMethod(vm, proto, "lastIndexOf", new WuxMethWrapperS, new WuxFunWrapperSoI, lastIndexOf);
  WuxAddMethod(vm, proto, "toLowerCase", new WuxMethWrapperS, new WuxFunWrapperNoArg, changeCase<false>);
  WuxAddMethod(vm, proto, "toUpperCase", new WuxMethWrapperS, new WuxFunWrapperNoArg, changeCase<true>);
  WuxAddMethod(vm, proto, "split", new WuxMethWrapperS, new WuxFunWrapperS, split);
}

void WuxInstallArrayLib(WuxVM* vm) {
  WuxHValuePtr proto = prototype(vm, WuxVM::P_ARRAY);
  new WuxHPrimConstructor(vm, "Array", proto, new WuxFunWrapperRaw, arrayConstructor, vm->getGlobalObject());
  WuxInstallToString(vm, proto);
  WuxAddMethod(vm, proto, "join", new WuxMethWrapperR, new WuxFunWrapperoS, join);
  WuxAddMethod(vm, proto, "reverse", new WuxMethWrapperR, new WuxFunWrapperNoArg, reverse);
  WuxAddMethod(vm, proto, "sort", new WuxMethWrapperR, new WuxFunWrapperoA, sort);
}

void WuxInstallMathLib(WuxVM* vm) {
  WuxHValuePtr math(new WuxHSymbolMap(vm, 30, 1));
  WuxHValuePtr v;
  vm->setNaN(v);
  WuxAddValue(vm, vm->getGlobalObject(), "NaN", v);
  vm->setPlusInfinity(v);
  WuxAddValue(vm, vm->getGlobalObject(), "Infinity", v);
  WuxAddValue(vm, vm->getGlobalObject(), "Math", math);
  struct Entry {
    const char* name;
    WuxFunWrapper* adaptor;
    WuxPrimCallback callback;
  };
  const Entry functions[] = {
      {"abs", new WuxFunWrapperN, unary<mathAbs>},
      {"acos", new WuxFunWrapperN, unary<mathAcos>},
      {"asin", new WuxFunWrapperN, unary<mathAsin>},
      {"atan", new WuxFunWrapperN, unary<mathAtan>},
      {"atan2", new WuxFunWrapperNN, binary<mathAtan2>},
      {"ceil", new WuxFunWrapperN, unary<mathCeil>},
      {"cos", new WuxFunWrapperN, unary<mathCos>},
      {"exp", new WuxFunWrapperN, unary<mathExp>},
      {"floor", new WuxFunWrapperN, unary<mathFloor>},
      {"log", new WuxFunWrapperN, unary<mathLog>},
      {"max", new WuxFunWrapperNN, binary<mathMax>},
      {"min", new WuxFunWrapperNN, binary<mathMin>},
      {"pow", new WuxFunWrapperNN, binary<mathPow>},
      {"random", new WuxFunWrapperNoArg,
       [](WuxVM* vm, WuxHSymbol*, Self, const Args&, WuxHValuePtr& result) {
         return WuxResultNumber(vm, nextRandom(), result);
       }},
      {"round", new WuxFunWrapperN, unary<mathRound>},
      {"sin", new WuxFunWrapperN, unary<mathSin>},
      {"sqrt", new WuxFunWrapperN, unary<mathSqrt>},
      {"tan", new WuxFunWrapperN, unary<mathTan>},
  };
  for (const Entry& e : functions) WuxAddStatic(vm, math, e.name, e.adaptor, e.callback);
  const struct {
    const char* name;
    double value;
  } constants[] = {{"E", 2.718281828459045},        {"LN2", 0.6931471805599453},    {"LN10", 2.302585092994046},
                   {"LOG2E", 1.4426950408889634},   {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
                   {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951}};
  for (const auto& c : constants) {
    vm->makeNumber(c.value, v);
    WuxAddValue(vm, math, c.name, v);
  }
}

void WuxInstallBooleanLib(WuxVM* vm) {
  WuxHValuePtr proto = prototype(vm, WuxVM::P_BOOLEAN);
  new WuxHPrimConstructor(vm, "Boolean", proto, new WuxFunWrapperB, booleanConstructor, vm->getGlobalObject());
  WuxInstallToString(vm, proto);
}

void WuxInstallNumberLib(WuxVM* vm) {
  WuxHValuePtr proto = prototype(vm, WuxVM::P_NUMBER);
  WuxHValuePtr ctor(
      new WuxHPrimConstructor(vm, "Number", proto, new WuxFunWrapperN, numberConstructor, vm->getGlobalObject()));
  WuxHValuePtr v;
  vm->makeNumber(DBL_MAX, v);
  WuxAddValue(vm, ctor, "MAX_VALUE", v);
  vm->makeNumber(DBL_MIN, v);
  WuxAddValue(vm, ctor, "MIN_VALUE", v);
  vm->setNaN(v);
  WuxAddValue(vm, ctor, "NaN", v);
  WuxInstallToString(vm, proto);
  WuxAddStatic(vm, vm->getGlobalObject(), "parseInt", new WuxFunWrapperSoI, parseInt);
  WuxAddStatic(vm, vm->getGlobalObject(), "parseFloat", new WuxFunWrapperS, parseFloat);
}

void WuxInstallObjectLib(WuxVM* vm) {
  WuxHValuePtr proto = prototype(vm, WuxVM::P_OBJECT);
  new WuxHPrimConstructor(vm, "Object", proto, new WuxFunWrapperNoArg, objectConstructor, vm->getGlobalObject());
  WuxInstallToString(vm, proto);
}
