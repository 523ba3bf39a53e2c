// Strings, numbers, booleans, undefined and null, and the object wrappers of the first three.
#pragma once

#include "wuxscript/hvalue.h"
#include "wuxscript/strrep.h"

// Gives the basic script values their conversions, truth, comparison and member access by
// overriding the virtual operations of the common value classes. Conversions answer a status and
// deliver the value through a reference, so a caller checks the status before using the result.
// The wrapper template derives from a primitive class, keeps its payload and adds a member map,
// which turns the same value into an object that can hold members. Null stands apart: it is built
// on the object base and answers member access with a status instead of a lookup.
class WuxHSymbolMap;

// Writes the script text of a number ("NaN", "Infinity", "%.9g" with a decimal point); answers its length.
int WuxNumberText(double x, char* buffer);
// Spares the caller the buffer; the overload above gets no size, so its buffer must have room for
// the longest text. Nine significant digits are kept, so 123456789012 loses its last three.
std::string WuxNumberText(double x);

class WuxHString : public WuxHPrimitive {
public:
  WuxHString(WuxVM* vm, WuxStrRef rep);
  ~WuxHString() override;
  const char* getClassName() const override { return "WuxHString"; }
  void printValue(std::ostream& out) override;
  int getType() const override { return WUX_TYPE_STRING; }
  bool isSame(WuxHValue* other) override;
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override;
  WuxStatus setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus deleteNamedProperty(WuxHSymbol* name) override;
  WuxStatus getPropertyIterator(WuxHValuePtr& result) override;
  void typeOf(WuxHValuePtr& result) override;
  WuxStatus defaultString(WuxHValuePtr& result) override;
  // A plain string is already its own text, so both conversions share one path; the object wrapper
  // overrides this again.
  WuxStatus toStringValue(WuxHValuePtr& result) override { return defaultString(result); }
  WuxStatus toNumber(double& result) override;
  WuxStatus convertNumber(double& result) override;
  // Only the length counts: "0" and "false" are true, the empty string is false.
  bool isTrue() override { return rep_->length() > 0; }
  int operatorRank() const override { return 4; }
  // Operand order matters for joining: "a" + "b" differs from "b" + "a", so reversed has to be
  // respected when this value is the right operand.
  WuxStatus add(WuxHValue* other, bool reversed, WuxHValuePtr& result) override;
  WuxStatus equals(WuxHValue* other, bool reversed, WuxHValuePtr& result) override;
  WuxStatus lessOrEqual(WuxHValue* other, bool reversed, WuxHValuePtr& result) override;
  WuxStatus greaterOrEqual(WuxHValue* other, bool reversed, WuxHValuePtr& result) override;
  WuxStatus less(WuxHValue* other, bool reversed, WuxHValuePtr& result) override;
  WuxStatus greater(WuxHValue* other, bool reversed, WuxHValuePtr& result) override;
  WuxHValuePtr* getPrototypeRef() override;

  // The reference points into this object and must not outlive it, whereas text() returns a string
  // of its own.
  const WuxStrRef& getRep() const { return rep_; }
  std::string text() const { return rep_->str(); }

private:
  WuxStrRef rep_;
};

class WuxHNumber : public WuxHPrimitive {
public:
  WuxHNumber(WuxVM* vm, double value) : WuxHPrimitive(vm), value_(value) {}
  const char* getClassName() const override { return "WuxHNumber"; }
  void printValue(std::ostream& out) override;
  int getType() const override { return WUX_TYPE_NUMBER; }
  bool isSame(WuxHValue* other) override;
  // Assigning a member to a number succeeds and stores nothing, so script code sees no error and a
  // later read does not find the value.
  WuxStatus setNamedProperty(WuxHSymbol*, const WuxHValuePtr&) override { return WUX_STAT_OK; }
  WuxStatus putNamedProperty(WuxHSymbol*, const WuxHValuePtr&) override { return WUX_STAT_OK; }
  void typeOf(WuxHValuePtr& result) override;
  WuxStatus defaultString(WuxHValuePtr& result) override;
  WuxStatus toStringValue(WuxHValuePtr& result) override { return defaultString(result); }
  WuxStatus toNumber(double& result) override {
    result = value_;
    return WUX_STAT_OK;
  }
  // NaN is unequal to itself, so the first test makes it false; 0 and -0 fail the second, and 0.5
  // is true.
  bool isTrue() override { return value_ == value_ && value_ != 0; }
  // One below the rank of strings, which keeps the two kinds apart when they meet in an operator.
  int operatorRank() const override { return 3; }
  WuxStatus equals(WuxHValue* other, bool reversed, WuxHValuePtr& result) override;
  WuxHValuePtr* getPrototypeRef() override;
  double getValue() const { return value_; }

private:
  double value_;
};

class WuxHBoolean : public WuxHPrimitive {
public:
  // Any nonzero argument is stored as 1, so 5 and 1 give the same boolean and toNumber yields
  // exactly 0 or 1.
  WuxHBoolean(WuxVM* vm, int value) : WuxHPrimitive(vm), value_(value ? 1 : 0) {}
  const char* getClassName() const override { return "WuxHBoolean"; }
  void printValue(std::ostream& out) override;
  int getType() const override { return WUX_TYPE_BOOLEAN; }
  bool isSame(WuxHValue* other) override;
  WuxStatus setNamedProperty(WuxHSymbol*, const WuxHValuePtr&) override { return WUX_STAT_OK; }
  WuxStatus putNamedProperty(WuxHSymbol*, const WuxHValuePtr&) override { return WUX_STAT_OK; }
  void typeOf(WuxHValuePtr& result) override;
  WuxStatus defaultString(WuxHValuePtr& result) override;
  WuxStatus toStringValue(WuxHValuePtr& result) override { return defaultString(result); }
  WuxStatus toNumber(double& result) override {
    result = value_;
    return WUX_STAT_OK;
  }
  bool isTrue() override { return value_ != 0; }
  WuxHValuePtr* getPrototypeRef() override;
  int getValue() const { return value_; }

private:
  int value_;
};

class WuxHUndef : public WuxHPrimitive {
public:
  using WuxHPrimitive::WuxHPrimitive;
  const char* getClassName() const override { return "WuxHUndef"; }
  void printValue(std::ostream& out) override;
  int getType() const override { return WUX_TYPE_UNDEFINED; }
  // Undefined carries no payload, so the type code alone decides; other must not be null, as it is
  // dereferenced unchecked.
  bool isSame(WuxHValue* other) override { return other->getType() == WUX_TYPE_UNDEFINED; }
  void typeOf(WuxHValuePtr& result) override;
  WuxStatus defaultString(WuxHValuePtr& result) override;
  WuxStatus toStringValue(WuxHValuePtr& result) override { return defaultString(result); }
  WuxStatus toNumber(double& result) override;
  bool isTrue() override { return false; }
  WuxStatus call(const WuxHValuePtr& thisValue, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) override;
  WuxHValuePtr* getPrototypeRef() override;
};

// Derives from WuxHObject, unlike the other values here, and inherits typeOf and isSame from it
// instead of overriding them.
class WuxHNull : public WuxHObject {
public:
  using WuxHObject::WuxHObject;
  const char* getClassName() const override { return "WuxHNull"; }
  void printValue(std::ostream& out) override;
  int getType() const override { return WUX_TYPE_NULL; }
  // Not found leaves no exception pending, so a caller that wants an error must raise it itself.
  WuxStatus getNamedProperty(WuxHSymbol*, WuxHValuePtr&) override { return WUX_STAT_NOT_FOUND; }
  WuxStatus setNamedProperty(WuxHSymbol*, const WuxHValuePtr&) override { return WUX_STAT_NOT_FOUND; }
  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus deleteNamedProperty(WuxHSymbol*) override { return WUX_STAT_NOT_FOUND; }
  WuxStatus getPropertyIterator(WuxHValuePtr& result) override;
  WuxStatus defaultString(WuxHValuePtr& result) override;
  WuxStatus toNumber(double& result) override {
    // Null counts as 0 in arithmetic and the conversion succeeds.
    result = 0;
    return WUX_STAT_OK;
  }
  bool isTrue() override { return false; }
};

// A new symbol map for the own members of an object (capacity 0, growth 1.3).
WuxHData* WuxMakeMemberMap(WuxVM* vm);

// Own members of an object wrapper, in front of the prototype of its kind.
template <class Base>
class WuxHPrimitiveObject : public Base {
public:
  // The cast forwards each argument to the primitive's constructor with its value category kept.
  // WuxHNumberObject(vm, 2.5) thus builds a WuxHNumber holding 2.5 and then gives it a member map
  // of its own.
  template <class... Args>
  explicit WuxHPrimitiveObject(WuxVM* vm, Args&&... args)
      : Base(vm, static_cast<Args&&>(args)...), members_(WuxMakeMemberMap(vm)) {}
  // getType and isTrue are not overridden, so they come from Base: a string wrapper still reports
  // WUX_TYPE_STRING, and a wrapper around 0 is false.
  const char* getClassName() const override;
  // The primitive bases keep their payload as a string reference, a double or an int, so the
  // member map is the handle to report.
  void markReferences(WuxRefVisitor& visitor) override { visitor.visit(members_); }
  void typeOf(WuxHValuePtr& result) override;
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override;
  WuxStatus setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus deleteNamedProperty(WuxHSymbol* name) override;
  WuxStatus getPropertyIterator(WuxHValuePtr& result) override;
  // The qualified call skips the shortcut in Base and uses the general conversion of WuxHValue,
  // since a wrapper is an object whose members may matter.
  WuxStatus toStringValue(WuxHValuePtr& result) override { return WuxHValue::toStringValue(result); }
  WuxStatus defaultString(WuxHValuePtr& result) override;
  int operatorRank() const override;
  WuxStatus equals(WuxHValue* other, bool reversed, WuxHValuePtr& result) override;
  WuxHSymbolMap* members() const;

private:
  WuxHValuePtr members_;
};

using WuxHStringObject = WuxHPrimitiveObject<WuxHString>;
using WuxHNumberObject = WuxHPrimitiveObject<WuxHNumber>;
using WuxHBooleanObject = WuxHPrimitiveObject<WuxHBoolean>;
// These declarations stop each including file from instantiating the wrappers itself. A wrapper
// around another base would need its own explicit instantiation where the member bodies are
// visible.
extern template class WuxHPrimitiveObject<WuxHString>;
extern template class WuxHPrimitiveObject<WuxHNumber>;
extern template class WuxHPrimitiveObject<WuxHBoolean>;
