// The root of script values and the derived roots of objects and primitives.
#pragma once

#include "wuxscript/hdata.h"
#include "wuxscript/status.h"

class WuxHSymbol;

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
