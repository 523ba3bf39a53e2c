// The operators of the script language: dispatch by operand rank and the operator operations of values.
#include <cmath>

#include "wuxscript/config.h"
#include "wuxscript/primitives.h"
#include "wuxscript/vm.h"

namespace {

using BinaryOperation = WuxStatus (WuxHValue::*)(WuxHValue*, bool, WuxHValuePtr&);

// Indexed by operator code; the codes that are not binary operators have no entry.
const BinaryOperation kBinary[] = {
    &WuxHValue::add,
    &WuxHValue::subtract,
    &WuxHValue::multiply,
    &WuxHValue::divide,
    &WuxHValue::modulo,
    &WuxHValue::bitAnd,
    &WuxHValue::bitOr,
    &WuxHValue::bitXor,
    nullptr,
    &WuxHValue::shiftLeft,
    &WuxHValue::shiftRight,
    &WuxHValue::shiftRightUnsigned,
    &WuxHValue::equals,
    &WuxHValue::notEquals,
    &WuxHValue::lessOrEqual,
    &WuxHValue::greaterOrEqual,
    &WuxHValue::less,
    &WuxHValue::greater,
};

// Both operands as numbers, the performer's first; the failing one is named by the error.
WuxStatus numbers(WuxHValue* self, WuxHValue* other, bool reversed, double& a, double& b) {
  double x = 0, y = 0;
  if (self->convertNumber(x) != WUX_STAT_OK) {
    return self->getVM()->raise(RT_CANNOT_CONVERT_TO_NUMBER, WuxHValuePtr(self));
  }
  if (other->convertNumber(y) != WUX_STAT_OK) {
    return self->getVM()->raise(RT_CANNOT_CONVERT_TO_NUMBER, WuxHValuePtr(other));
  }
  a = reversed ? y : x;
  b = reversed ? x : y;
  return WUX_STAT_OK;
}

WuxStatus integers(WuxHValue* self, WuxHValue* other, bool reversed, int& a, int& b) {
  int x = 0, y = 0;
  if (self->toInt32Checked(x) != WUX_STAT_OK) return WUX_STAT_ERROR;
  if (other->toInt32Checked(y) != WUX_STAT_OK) return WUX_STAT_ERROR;
  a = reversed ? y : x;
  b = reversed ? x : y;
  return WUX_STAT_OK;
}

template <class F>
WuxStatus arithmetic(WuxHValue* self, WuxHValue* other, bool reversed, WuxHValuePtr& result, F compute) {
  double a = 0, b = 0;
  if (numbers(self, other, reversed, a, b) != WUX_STAT_OK) return WUX_STAT_ERROR;
  self->getVM()->makeNumber(compute(a, b), result);
  return WUX_STAT_OK;
}

template <class F>
WuxStatus bitwise(WuxHValue* self, WuxHValue* other, bool reversed, WuxHValuePtr& result, F compute) {
  int a = 0, b = 0;
  if (integers(self, other, reversed, a, b) != WUX_STAT_OK) return WUX_STAT_ERROR;
  self->getVM()->makeNumber(compute(a, b), result);
  return WUX_STAT_OK;
}

template <class F>
WuxStatus relational(WuxHValue* self, WuxHValue* other, bool reversed, WuxHValuePtr& result, F compare) {
  double a = 0, b = 0;
  if (numbers(self, other, reversed, a, b) != WUX_STAT_OK) return WUX_STAT_ERROR;
  result = self->getVM()->booleanValue(!std::isnan(a) && !std::isnan(b) && compare(a, b));
  return WUX_STAT_OK;
}

// Division by zero does not look at the zero's sign.
double divide(double a, double b) {
  if (b == 0) {
    if (a == 0 || std::isnan(a)) return std::nan("");
    return a > 0 ? HUGE_VAL : -HUGE_VAL;
  }
  return a / b;
}

}  // namespace

WuxStatus WuxEvalBinaryOperator(WuxVM*, int op, WuxHValue* left, WuxHValue* right, WuxHValuePtr& result) {
  if (op < 0 || op >= static_cast<int>(sizeof kBinary / sizeof kBinary[0]) || !kBinary[op]) {
    WuxInternalError("unknown binary operator", "src/rcode", __LINE__);
    return WUX_STAT_OK;
  }
  if (left->operatorRank() < right->operatorRank()) return (right->*kBinary[op])(left, true, result);
  return (left->*kBinary[op])(right, false, result);
}

WuxStatus WuxEvalUnaryOperator(WuxVM* vm, int op, WuxHValue* operand, WuxHValuePtr& result) {
  switch (op) {
    case WUX_OP_ADD:
      return operand->plus(result);
    case WUX_OP_SUB:
      return operand->negate(result);
    case WUX_OP_BITNOT:
      return operand->bitNot(result);
    case WUX_OP_NOT:
      return operand->logicalNot(result);
    case WUX_OP_VOID:
      result = vm->undefinedValue();
      return WUX_STAT_OK;
    case WUX_OP_TYPEOF:
      operand->typeOf(result);
      return WUX_STAT_OK;
    default:
      WuxInternalError("unknown unary operator", "src/rcode", __LINE__);
      return WUX_STAT_OK;
  }
}

// ---- defaults

WuxStatus WuxHValue::negate(WuxHValuePtr& result) {
  double x = 0;
  if (toNumArith(x) != WUX_STAT_OK) return WUX_STAT_ERROR;
  getVM()->makeNumber(-x, result);
  return WUX_STAT_OK;
}

WuxStatus WuxHValue::plus(WuxHValuePtr& result) {
  double x = 0;
  if (toNumArith(x) != WUX_STAT_OK) return WUX_STAT_ERROR;
  getVM()->makeNumber(x, result);
  return WUX_STAT_OK;
}

WuxStatus WuxHValue::bitNot(WuxHValuePtr& result) {
  int x = 0;
  if (toInt32Checked(x) != WUX_STAT_OK) return WUX_STAT_ERROR;
  getVM()->makeNumber(~x, result);
  return WUX_STAT_OK;
}

WuxStatus WuxHValue::logicalNot(WuxHValuePtr& result) {
  result = getVM()->booleanValue(!isTrue());
  return WUX_STAT_OK;
}

WuxStatus WuxHValue::add(WuxHValue* o, bool r, WuxHValuePtr& result) {
  return arithmetic(this, o, r, result, [](double a, double b) { return a + b; });
}
WuxStatus WuxHValue::subtract(WuxHValue* o, bool r, WuxHValuePtr& result) {
  return arithmetic(this, o, r, result, [](double a, double b) { return a - b; });
}
WuxStatus WuxHValue::multiply(WuxHValue* o, bool r, WuxHValuePtr& result) {
  return arithmetic(this, o, r, result, [](double a, double b) { return a * b; });
}
WuxStatus WuxHValue::divide(WuxHValue* o, bool r, WuxHValuePtr& result) {
  return arithmetic(this, o, r, result, ::divide);
}
WuxStatus WuxHValue::modulo(WuxHValue* o, bool r, WuxHValuePtr& result) {
  return arithmetic(this, o, r, result, [](double a, double b) { return std::fmod(a, b); });
}
WuxStatus WuxHValue::bitAnd(WuxHValue* o, bool r, WuxHValuePtr& result) {
  return bitwise(this, o, r, result, [](int a, int b) { return static_cast<double>(a & b); });
}
WuxStatus WuxHValue::bitOr(WuxHValue* o, bool r, WuxHValuePtr& result) {
  return bitwise(this, o, r, result, [](int a, int b) { return static_cast<double>(a | b); });
}
WuxStatus WuxHValue::bitXor(WuxHValue* o, bool r, WuxHValuePtr& result) {
  return bitwise(this, o, r, result, [](int a, int b) { return static_cast<double>(a ^ b); });
}
WuxStatus WuxHValue::shiftLeft(WuxHValue* o, bool r, WuxHValuePtr& result) {
  return bitwise(this, o, r, result, [](int a, int b) {
    return static_cast<double>(static_cast<int>(static_cast<unsigned>(a) << (b & 31)));
  });
}
WuxStatus WuxHValue::shiftRight(WuxHValue* o, bool r, WuxHValuePtr& result) {
  return bitwise(this, o, r, result, [](int a, int b) { return static_cast<double>(a >> (b & 31)); });
}
WuxStatus WuxHValue::shiftRightUnsigned(WuxHValue* o, bool r, WuxHValuePtr& result) {
  return bitwise(this, o, r, result,
                 [](int a, int b) { return static_cast<double>(static_cast<unsigned>(a) >> (b & 31)); });
}
WuxStatus WuxHValue::equals(WuxHValue* o, bool, WuxHValuePtr& result) {
  result = getVM()->booleanValue(o == this);
  return WUX_STAT_OK;
}
WuxStatus WuxHValue::notEquals(WuxHValue* o, bool r, WuxHValuePtr& result) {
  if (equals(o, r, result) != WUX_STAT_OK) return WUX_STAT_ERROR;
  result = getVM()->booleanValue(!result->isTrue());
  return WUX_STAT_OK;
}
WuxStatus WuxHValue::lessOrEqual(WuxHValue* o, bool r, WuxHValuePtr& result) {
  return relational(this, o, r, result, [](double a, double b) { return a <= b; });
}
WuxStatus WuxHValue::greaterOrEqual(WuxHValue* o, bool r, WuxHValuePtr& result) {
  return relational(this, o, r, result, [](double a, double b) { return a >= b; });
}
WuxStatus WuxHValue::less(WuxHValue* o, bool r, WuxHValuePtr& result) {
  return relational(this, o, r, result, [](double a, double b) { return a < b; });
}
WuxStatus WuxHValue::greater(WuxHValue* o, bool r, WuxHValuePtr& result) {
  return relational(this, o, r, result, [](double a, double b) { return a > b; });
}

// ---- strings

namespace {
// A string compared with a number compares as numbers (the number performs); otherwise by text.
template <class F>
WuxStatus compareStrings(WuxHString* self, WuxHValue* other, bool reversed, WuxHValuePtr& result,
                         BinaryOperation numeric, F test) {
  if (other->getType() == WUX_TYPE_NUMBER) return (other->*numeric)(self, !reversed, result);
  WuxHValuePtr text;
  if (other->toStringValue(text) != WUX_STAT_OK) return WUX_STAT_ERROR;
  WuxStringRep& mine = *self->getRep();
  WuxStringRep& theirs = *text.as<WuxHString>()->getRep();
  int c = reversed ? theirs.compare(mine) : mine.compare(theirs);
  result = self->getVM()->booleanValue(test(c));
  return WUX_STAT_OK;
}
}  // namespace

WuxStatus WuxHString::add(WuxHValue* other, bool reversed, WuxHValuePtr& result) {
  WuxHValuePtr text;
  if (other->toStringValue(text) != WUX_STAT_OK) return WUX_STAT_ERROR;
  const WuxStrRef pieces[2] = {reversed ? text.as<WuxHString>()->getRep() : rep_,
                               reversed ? rep_ : text.as<WuxHString>()->getRep()};
  return getVM()->makeConcatString(pieces, 2, result);
}

WuxStatus WuxHString::equals(WuxHValue* other, bool reversed, WuxHValuePtr& result) {
  if (other->getType() == WUX_TYPE_NUMBER) return other->equals(this, !reversed, result);
  WuxHValuePtr text;
  if (other->toStringValue(text) != WUX_STAT_OK) return WUX_STAT_ERROR;
  result = getVM()->booleanValue(rep_->equals(*text.as<WuxHString>()->getRep()));
  return WUX_STAT_OK;
}

WuxStatus WuxHString::lessOrEqual(WuxHValue* o, bool r, WuxHValuePtr& result) {
  return compareStrings(this, o, r, result, &WuxHValue::lessOrEqual, [](int c) { return c <= 0; });
}
WuxStatus WuxHString::greaterOrEqual(WuxHValue* o, bool r, WuxHValuePtr& result) {
  return compareStrings(this, o, r, result, &WuxHValue::greaterOrEqual, [](int c) { return c >= 0; });
}
WuxStatus WuxHString::less(WuxHValue* o, bool r, WuxHValuePtr& result) {
  return compareStrings(this, o, r, result, &WuxHValue::less, [](int c) { return c < 0; });
}
WuxStatus WuxHString::greater(WuxHValue* o, bool r, WuxHValuePtr& result) {
  return compareStrings(this, o, r, result, &WuxHValue::greater, [](int c) { return c > 0; });
}

WuxStatus WuxHNumber::equals(WuxHValue* other, bool, WuxHValuePtr& result) {
  double y = 0;
  bool same = other->convertNumber(y) == WUX_STAT_OK && value_ == y;  // NaN equals nothing
  result = getVM()->booleanValue(same);
  return WUX_STAT_OK;
}

template <class Base>
WuxStatus WuxHPrimitiveObject<Base>::equals(WuxHValue* other, bool reversed, WuxHValuePtr& result) {
  WuxVM* vm = this->getVM();
  if constexpr (std::is_same_v<Base, WuxHString>) {
    if (other->getType() == WUX_TYPE_NUMBER) return other->equals(this, !reversed, result);
  } else if constexpr (std::is_same_v<Base, WuxHBoolean>) {
    result = vm->booleanValue(other == vm->booleanValue(this->getValue() != 0).get());
    return WUX_STAT_OK;
  } else {
    return Base::equals(other, reversed, result);
  }
  result = vm->booleanValue(other == this);
  return WUX_STAT_OK;
}

template WuxStatus WuxHPrimitiveObject<WuxHString>::equals(WuxHValue*, bool, WuxHValuePtr&);
template WuxStatus WuxHPrimitiveObject<WuxHNumber>::equals(WuxHValue*, bool, WuxHValuePtr&);
template WuxStatus WuxHPrimitiveObject<WuxHBoolean>::equals(WuxHValue*, bool, WuxHValuePtr&);
