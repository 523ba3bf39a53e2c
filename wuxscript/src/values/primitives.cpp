/*
 * Implements strings, numbers, booleans, undefined and null, and the object wrappers around the
 * first three. A bare string answers "length" itself and leaves other lookups to the prototype
 * that the machine keeps for its kind. A wrapper adds a member map: reads try "length" (strings
 * only), then the map, then the prototype, while writes go to the map. Strings convert to numbers
 * in two ways, a strict toNumber() and a lenient convertNumber() that falls back to NaN. A
 * string's bytes are charged to the machine on creation and released with it.
 */
#include "wuxscript/primitives.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "wuxscript/iterators.h"
#include "wuxscript/objects.h"
#include "wuxscript/symbol.h"
#include "wuxscript/tokenizer.h"
#include "wuxscript/vm.h"

// buffer must hold 32 bytes, of which the last is kept for the terminator that to_chars does not
// write; the return value is the length without it. Nine significant digits are kept: 1.0/3 gives
// 0.333333333 and 1234567890 gives 1.23456789e+09.
int WuxNumberText(double x, char* buffer) {
  switch (WuxClassifyNumber(x)) {
    case WUX_NUM_NAN:
      return std::snprintf(buffer, 32, "NaN");
    case WUX_NUM_PLUS_INF:
      return std::snprintf(buffer, 32, "Infinity");
    case WUX_NUM_MINUS_INF:
      return std::snprintf(buffer, 32, "-Infinity");
    default:
      break;
  }
  // The C library's "%.9g" under the C locale's punctuation, whatever the process's locale: a locale's
  // decimal separator may be a comma or a character of several bytes.
  const std::to_chars_result r = std::to_chars(buffer, buffer + 31, x, std::chars_format::general, 9);
  *r.ptr = '\0';
  return static_cast<int>(r.ptr - buffer);
}

std::string WuxNumberText(double x) {
  char buffer[32];
  int n = WuxNumberText(x, buffer);
  return std::string(buffer, n);
}

// ---- strings

WuxHString::WuxHString(WuxVM* vm, WuxStrRef rep) : WuxHPrimitive(vm), rep_(std::move(rep)) {
  // Reads rep_ and not rep, which has been moved from. The destructor releases the same
  // byteSize(), a figure the representation fixes when it is made.
  vm->allocate(rep_->byteSize());
}

WuxHString::~WuxHString() {
  if (getVM()) getVM()->release(rep_->byteSize());
}

void WuxHString::printValue(std::ostream& out) { out << rep_->str(); }

bool WuxHString::isSame(WuxHValue* other) {
  if (other->getType() != WUX_TYPE_STRING) return false;
  return rep_->equals(*static_cast<WuxHString*>(other)->rep_);
}

WuxStatus WuxHString::getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) {
  if (name == getVM()->lengthSymbol()) {
    getVM()->makeNumber(rep_->length(), result);
    return WUX_STAT_OK;
  }
  return WuxHPrimitive::getNamedProperty(name, result);
}

WuxStatus WuxHString::setNamedProperty(WuxHSymbol* name, const WuxHValuePtr&) {
  if (name == getVM()->lengthSymbol()) return getVM()->raiseCannotSetProperty(name, WuxHValuePtr(this));
  return WUX_STAT_NOT_FOUND;
}

// Assignment to a name other than "length" is accepted and dropped without an error, whereas
// setNamedProperty() answers WUX_STAT_NOT_FOUND for it.
WuxStatus WuxHString::putNamedProperty(WuxHSymbol* name, const WuxHValuePtr&) {
  if (name == getVM()->lengthSymbol()) return getVM()->raiseCannotSetProperty(name, WuxHValuePtr(this));
  return WUX_STAT_OK;
}

WuxStatus WuxHString::deleteNamedProperty(WuxHSymbol* name) {
  if (name == getVM()->lengthSymbol()) return getVM()->raiseCannotDeleteProperty(name, WuxHValuePtr(this));
  return WUX_STAT_NOT_FOUND;
}

WuxStatus WuxHString::getPropertyIterator(WuxHValuePtr& result) {
  WuxVM* vm = getVM();
  auto names = std::make_unique<WuxHValuePtrArray>(1);
  vm->lengthSymbol()->makeString((*names)[0]);
  // Lists "length" first, then the names that the string prototype offers.
  WuxHValuePtr first(new WuxHValueArrayIterator(vm, std::move(names)));
  WuxHValuePtr second;
  WuxStatus s = WuxHPrimitive::getPropertyIterator(second);
  if (s != WUX_STAT_OK) return s;
  WuxHValuePtr composed(new WuxHComposedIterator(vm, first, second));
  result = new WuxHUniqueStringIterator(vm, composed);
  return WUX_STAT_OK;
}

void WuxHString::typeOf(WuxHValuePtr& result) { result = getVM()->typeName(WuxVM::TN_STRING); }

WuxStatus WuxHString::defaultString(WuxHValuePtr& result) {
  result = this;
  return WUX_STAT_OK;
}

WuxStatus WuxHString::toNumber(double& result) {
  std::string text = rep_->str();
  if (text.empty()) return WUX_STAT_NOT_NUMBER;
  // A number is written with digits: the C library's words for infinity and NaN are no number here
  // (the lenient conversion knows "Infinity" and "-Infinity" by name).
  size_t first = 0;
  while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  // One sign at most is skipped: "+-1" fails the next test, as do "inf" and "nan".
  if (first < text.size() && (text[first] == '+' || text[first] == '-')) ++first;
  if (first == text.size() || !(std::isdigit(static_cast<unsigned char>(text[first])) || text[first] == '.'))
    return WUX_STAT_NOT_NUMBER;
  const char* end = nullptr;
  double v = 0;
  WuxStrToNum(text.c_str(), &end, &v);
  // The whole text must be consumed, so "12abc" is no number. Neither is a text with a zero byte
  // in it, because the scan of c_str() cannot get past that byte.
  if (end != text.c_str() + text.size()) return WUX_STAT_NOT_NUMBER;
  result = v;
  return WUX_STAT_OK;
}

WuxStatus WuxHString::convertNumber(double& result) {
  // This conversion does not fail. The two names below are matched exactly: "Infinity" with a
  // leading space gives NaN, and so does an empty text.
  if (toNumber(result) == WUX_STAT_OK) return WUX_STAT_OK;
  std::string text = rep_->str();
  if (text == "Infinity") {
    result = HUGE_VAL;
  } else if (text == "-Infinity") {
    result = -HUGE_VAL;
  } else {
    result = std::nan("");
  }
  return WUX_STAT_OK;
}

WuxHValuePtr* WuxHString::getPrototypeRef() { return getVM()->prototypeRef(WuxVM::P_STRING); }

// ---- numbers

void WuxHNumber::printValue(std::ostream& out) { out << WuxNumberText(value_); }

bool WuxHNumber::isSame(WuxHValue* other) {
  if (other->getType() != WUX_TYPE_NUMBER) return false;
  double o = 0;
  other->toNumber(o);
  // Sameness is judged on ten significant digits: 0.1 + 0.2 and 0.3 both print as 0.3 and count as
  // the same. Displayed text has only nine, so 0.1234567891 and 0.1234567892 look alike yet differ
  // here.
  char a[64], b[64];
  std::snprintf(a, sizeof a, "%.10g", value_);
  std::snprintf(b, sizeof b, "%.10g", o);
  return std::strcmp(a, b) == 0;
}

void WuxHNumber::typeOf(WuxHValuePtr& result) { result = getVM()->typeName(WuxVM::TN_NUMBER); }

WuxStatus WuxHNumber::defaultString(WuxHValuePtr& result) {
  char buffer[32];
  int n = WuxNumberText(value_, buffer);
  getVM()->makeString(buffer, n, result);
  return WUX_STAT_OK;
}

WuxHValuePtr* WuxHNumber::getPrototypeRef() { return getVM()->prototypeRef(WuxVM::P_NUMBER); }

// ---- booleans

void WuxHBoolean::printValue(std::ostream& out) { out << (value_ ? "true" : "false"); }

bool WuxHBoolean::isSame(WuxHValue* other) {
  return other->getType() == WUX_TYPE_BOOLEAN && other->isTrue() == (value_ != 0);
}

void WuxHBoolean::typeOf(WuxHValuePtr& result) { result = getVM()->typeName(WuxVM::TN_BOOLEAN); }

WuxStatus WuxHBoolean::defaultString(WuxHValuePtr& result) {
  result = value_ ? getVM()->trueString() : getVM()->falseString();
  return WUX_STAT_OK;
}

WuxHValuePtr* WuxHBoolean::getPrototypeRef() { return getVM()->prototypeRef(WuxVM::P_BOOLEAN); }

// ---- undefined and null

void WuxHUndef::printValue(std::ostream& out) { out << "undefined"; }
void WuxHUndef::typeOf(WuxHValuePtr& result) { result = getVM()->typeName(WuxVM::TN_UNDEFINED); }

WuxStatus WuxHUndef::defaultString(WuxHValuePtr& result) {
  result = getVM()->typeName(WuxVM::TN_UNDEFINED);
  return WUX_STAT_OK;
}

// Succeeds with NaN instead of answering WUX_STAT_NOT_NUMBER, so toNum() on undefined does not
// raise, while toInt32() returns WUX_STAT_NOT_INTEGRAL.
WuxStatus WuxHUndef::toNumber(double& result) {
  result = std::nan("");
  return WUX_STAT_OK;
}

WuxStatus WuxHUndef::call(const WuxHValuePtr&, int, const WuxHValuePtr*, WuxHValuePtr&) {
  return getVM()->raise(RT_NOT_FUNCTION, WuxHValuePtr(this));
}

WuxHValuePtr* WuxHUndef::getPrototypeRef() { return getVM()->prototypeRef(WuxVM::P_UNDEFINED); }

void WuxHNull::printValue(std::ostream& out) { out << "null"; }

WuxStatus WuxHNull::putNamedProperty(WuxHSymbol*, const WuxHValuePtr&) {
  return getVM()->raise(RT_CANNOT_ADD_PROPERTIES, WuxHValuePtr(this));
}

// Enumerating null yields nothing rather than raising.
WuxStatus WuxHNull::getPropertyIterator(WuxHValuePtr& result) {
  WuxMakeEmptyIterator(getVM(), result);
  return WUX_STAT_OK;
}

WuxStatus WuxHNull::defaultString(WuxHValuePtr& result) {
  result = getVM()->nullString();
  return WUX_STAT_OK;
}

// ---- object wrappers

namespace {
// The primary template is only declared, so a wrapper over another base does not compile until it
// is given a name and a rank.
template <class Base>
struct WrapperTraits;
template <>
struct WrapperTraits<WuxHString> {
  static constexpr const char* name = "WuxHStringObject";
  static constexpr int rank = 2;
};
template <>
struct WrapperTraits<WuxHNumber> {
  static constexpr const char* name = "WuxHNumberObject";
  static constexpr int rank = 1;
};
template <>
struct WrapperTraits<WuxHBoolean> {
  static constexpr const char* name = "WuxHBooleanObject";
  static constexpr int rank = 0;
};
}  // namespace

WuxHData* WuxMakeMemberMap(WuxVM* vm) { return new WuxHSymbolMap(vm, 0, 1.3); }

template <class Base>
const char* WuxHPrimitiveObject<Base>::getClassName() const {
  return WrapperTraits<Base>::name;
}

template <class Base>
int WuxHPrimitiveObject<Base>::operatorRank() const {
  return WrapperTraits<Base>::rank;
}

template <class Base>
WuxHSymbolMap* WuxHPrimitiveObject<Base>::members() const {
  return members_.template as<WuxHSymbolMap>();
}

template <class Base>
void WuxHPrimitiveObject<Base>::typeOf(WuxHValuePtr& result) {
  result = this->getVM()->typeName(WuxVM::TN_OBJECT);
}

namespace {
// "length" of a string object is its characters' count and cannot be set or deleted.
template <class Base>
bool isLength(WuxHPrimitiveObject<Base>* self, WuxHSymbol* name) {
  // For numbers and booleans the first operand is false, so "length" is an ordinary member there.
  return std::is_same_v<Base, WuxHString> && name == self->getVM()->lengthSymbol();
}
}  // namespace

template <class Base>
WuxStatus WuxHPrimitiveObject<Base>::getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) {
  if (isLength(this, name)) return Base::getNamedProperty(name, result);
  WuxStatus s = members()->getNamedProperty(name, result);
  // An own member hides a prototype property of the same name; an error also ends the search here.
  if (s != WUX_STAT_NOT_FOUND) return s;
  return WuxHPrimitive::getNamedProperty(name, result);
}

template <class Base>
WuxStatus WuxHPrimitiveObject<Base>::setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  if (isLength(this, name)) return Base::setNamedProperty(name, value);
  return members()->setNamedProperty(name, value);
}

template <class Base>
WuxStatus WuxHPrimitiveObject<Base>::putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  if (isLength(this, name)) return Base::putNamedProperty(name, value);
  // Unlike on a bare primitive, the value is stored.
  return members()->putNamedProperty(name, value);
}

template <class Base>
WuxStatus WuxHPrimitiveObject<Base>::deleteNamedProperty(WuxHSymbol* name) {
  if (isLength(this, name)) return Base::deleteNamedProperty(name);
  return members()->deleteNamedProperty(name);
}

template <class Base>
WuxStatus WuxHPrimitiveObject<Base>::getPropertyIterator(WuxHValuePtr& result) {
  WuxVM* vm = this->getVM();
  WuxHValuePtr own, proto;
  WuxStatus s = members()->getPropertyIterator(own);
  if (s != WUX_STAT_OK) return s;
  // Calls WuxHPrimitive directly and so passes over the string's own list: a string object adds no
  // "length" here.
  s = WuxHPrimitive::getPropertyIterator(proto);
  if (s != WUX_STAT_OK) return s;
  WuxHValuePtr composed(new WuxHComposedIterator(vm, own, proto));
  result = new WuxHUniqueStringIterator(vm, composed);
  return WUX_STAT_OK;
}

template <class Base>
WuxStatus WuxHPrimitiveObject<Base>::defaultString(WuxHValuePtr& result) {
  if constexpr (std::is_same_v<Base, WuxHString>) {
    // The result is the wrapper itself, not a plain string; the other wrappers give the text of
    // their primitive.
    result = this;
    return WUX_STAT_OK;
  } else {
    return Base::defaultString(result);
  }
}

// The member templates are defined in this file, so each wrapper that other files use must be
// instantiated here.
template class WuxHPrimitiveObject<WuxHString>;
template class WuxHPrimitiveObject<WuxHNumber>;
template class WuxHPrimitiveObject<WuxHBoolean>;
