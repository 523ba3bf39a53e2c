// The root of script values and the derived roots of objects and primitives.
#pragma once

#include "wuxscript/hdata.h"
#include "wuxscript/status.h"

class WuxHSymbol;

// The binary operator operations of values, in the order of their operator codes (0-7, 9-17).
#define WUX_BINARY_OPERATIONS(X) \
  X(add)                         \
  X(subtract)                    \
  X(multiply)                    \
  X(divide)                      \
  X(modulo)                      \
  X(bitAnd)                      \
  X(bitOr)                       \
  X(bitXor)                      \
  X(shiftLeft)                   \
  X(shiftRight)                  \
  X(shiftRightUnsigned)          \
  X(equals)                      \
  X(notEquals)                   \
  X(lessOrEqual)                 \
  X(greaterOrEqual)              \
  X(less)                        \
  X(greater)

// Operator codes of the runtime code.
enum WuxOperator : int {
  WUX_OP_ADD = 0,
  WUX_OP_SUB = 1,
  WUX_OP_MUL = 2,
  WUX_OP_DIV = 3,
  WUX_OP_MOD = 4,
  WUX_OP_BITAND = 5,
  WUX_OP_BITOR = 6,
  WUX_OP_BITXOR = 7,
  WUX_OP_BITNOT = 8,
  WUX_OP_SHL = 9,
  WUX_OP_SHR = 10,
  WUX_OP_USHR = 11,
  WUX_OP_EQ = 12,
  WUX_OP_NE = 13,
  WUX_OP_LE = 14,
  WUX_OP_GE = 15,
  WUX_OP_LT = 16,
  WUX_OP_GT = 17,
  WUX_OP_NOT = 18,
  WUX_OP_VOID = 19,
  WUX_OP_TYPEOF = 20,
  WUX_OP_ASSIGN = 21,
  WUX_OP_AND = 22,
  WUX_OP_OR = 23,
  WUX_OP_COMMA = 24,
};

// The dispatch of the operators: the operand of higher rank performs (the left one on a tie).
WuxStatus WuxEvalBinaryOperator(WuxVM* vm, int op, WuxHValue* left, WuxHValue* right, WuxHValuePtr& result);
WuxStatus WuxEvalUnaryOperator(WuxVM* vm, int op, WuxHValue* operand, WuxHValuePtr& result);

class WuxHValue : public WuxHData {
public:
  using WuxHData::WuxHData;
  const char* getClassName() const override { return "WuxHValue"; }

  virtual int getType() const { return WUX_TYPE_OBJECT; }
  virtual bool isSame(WuxHValue* other) { return other == this; }
  virtual WuxStatus getItem(WuxHValue* key, WuxHValuePtr& result);
  virtual WuxStatus getMethodItem(WuxHValue* key, WuxHValuePtr& result) { return getItem(key, result); }
  virtual WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) = 0;
  virtual WuxStatus getNamedMethod(WuxHSymbol* name, WuxHValuePtr& result) { return getNamedProperty(name, result); }
  virtual WuxStatus setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) = 0;
  virtual WuxStatus setItem(WuxHValue* key, const WuxHValuePtr& value);
  virtual WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) = 0;
  virtual WuxStatus deleteItem(WuxHValue* key);
  virtual WuxStatus deleteNamedProperty(WuxHSymbol* name) = 0;
  virtual WuxStatus getPropertyIterator(WuxHValuePtr& result) = 0;
  virtual void typeOf(WuxHValuePtr& result) = 0;
  virtual WuxStatus defaultString(WuxHValuePtr& result) = 0;
  virtual WuxStatus toStringValue(WuxHValuePtr& result);
  virtual WuxStatus toNumber(double& result);
  virtual WuxStatus convertNumber(double& result) { return toNumber(result); }
  virtual bool isTrue() { return true; }
  virtual WuxStatus call(const WuxHValuePtr& thisValue, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result);
  virtual WuxStatus construct(int argc, const WuxHValuePtr* argv, WuxHValuePtr& result);
  virtual int operatorRank() const { return 0; }

  // Operators: the unary ones store into result; the binary ones take the other operand, whether this
  // value is the right operand (reversed), and the result handle.
  virtual WuxStatus negate(WuxHValuePtr& result);
  virtual WuxStatus plus(WuxHValuePtr& result);
  virtual WuxStatus bitNot(WuxHValuePtr& result);
  virtual WuxStatus logicalNot(WuxHValuePtr& result);
#define WUX_DECLARE_BINARY_OP(name) virtual WuxStatus name(WuxHValue* other, bool reversed, WuxHValuePtr& result);
  WUX_BINARY_OPERATIONS(WUX_DECLARE_BINARY_OP)
#undef WUX_DECLARE_BINARY_OP

  // Conversions shared by all values.
  WuxStatus toInt32(int& result);
  WuxStatus toIntChecked(int& result);
  WuxStatus toInt32Wrapped(int& result);
  WuxStatus toInt32Checked(int& result);
  WuxStatus toUint32(int& result);
  WuxStatus toNum(double& result);
  WuxStatus toNumArith(double& result);
  // String conversion that never disturbs a pending error; answers true when it failed.
  bool toStringQuiet(WuxHValuePtr& result);
  // String conversion of a value and interning of its text.
  static WuxStatus getStringOf(WuxHValue* value, WuxHValuePtr& symbol);
  // Runs a member operation on the symbol a key names.
  template <class F>
  static WuxStatus withKeySymbol(WuxHValue* key, F named) {
    WuxHValuePtr symbol;
    if (getStringOf(key, symbol) != WUX_STAT_OK) return WUX_STAT_ERROR;
    return named(symbol.as<WuxHSymbol>());
  }
};

inline WuxHValue* WuxHValuePtr::val() const { return static_cast<WuxHValue*>(p_); }

// Values held by reference (objects).
class WuxHReference : public WuxHValue {
public:
  using WuxHValue::WuxHValue;
  const char* getClassName() const override { return "WuxHReference"; }
};

class WuxHObject : public WuxHReference {
public:
  using WuxHReference::WuxHReference;
  const char* getClassName() const override { return "WuxHObject"; }
  void typeOf(WuxHValuePtr& result) override;
  WuxStatus defaultString(WuxHValuePtr& result) override;
};

// Undefined, booleans, numbers and strings: their members live on a shared prototype of the machine.
class WuxHPrimitive : public WuxHValue {
public:
  using WuxHValue::WuxHValue;
  const char* getClassName() const override { return "WuxHPrimitive"; }
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override;
  WuxStatus setNamedProperty(WuxHSymbol*, const WuxHValuePtr&) override { return WUX_STAT_NOT_FOUND; }
  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus deleteNamedProperty(WuxHSymbol*) override { return WUX_STAT_NOT_FOUND; }
  WuxStatus getPropertyIterator(WuxHValuePtr& result) override;
  virtual WuxHValuePtr* getPrototypeRef() = 0;
};

// Built-in functions: their members live on the machine's function prototype.
class WuxHFunction : public WuxHPrimitive {
public:
  using WuxHPrimitive::WuxHPrimitive;
  const char* getClassName() const override { return "WuxHFunction"; }
  void typeOf(WuxHValuePtr& result) override;
  WuxHValuePtr* getPrototypeRef() override;
};

// Number classification of the operators and conversions.
enum WuxNumberClass { WUX_NUM_FINITE = 0, WUX_NUM_NAN = 1, WUX_NUM_PLUS_INF = 2, WUX_NUM_MINUS_INF = 3 };
int WuxClassifyNumber(double x);
