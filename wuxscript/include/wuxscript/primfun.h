// Built-in functions: a native callback behind an argument adaptor that checks the argument count and
// converts the arguments before the callback runs.
#pragma once

#include "wuxscript/objects.h"

// The converted arguments of a call; each adaptor fills the fields its conversions name.
struct WuxPrimArgs {
  int argc = 0;
  const WuxHValuePtr* argv = nullptr;  // unconverted (Raw)
  WuxHValuePtr v[2];                   // values and string conversions
  // Two slots are enough for the conversions, because an adaptor names at most two of them, First
  // and Second.
  double n[2] = {0, 0};
  int i[2] = {0, 0};
  // The numeric slots start at 0, so a 0 found there does not by itself tell a converted zero from
  // an untouched slot.
  bool given[2] = {false, false};
};

using WuxPrimCallback = WuxStatus (*)(WuxVM* vm, WuxHSymbol* name, const WuxHValuePtr* thisValue,
                                      const WuxPrimArgs& args, WuxHValuePtr& result);

// Hides the template parameters of an adaptor, so a function object can hold any count range and
// conversion pair through one pointer type. The this value is passed by pointer here and in the
// callback type, while WuxMethWrapper takes it by reference and so needs an actual receiver.
class WuxFunWrapper {
public:
  virtual ~WuxFunWrapper() = default;
  virtual WuxStatus invoke(WuxVM* vm, WuxPrimCallback callback, WuxHSymbol* name, const WuxHValuePtr* thisValue,
                           int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) = 0;
};

// Conversions of one argument.
enum class WuxArgConv { None, Value, String, Number, Int32, NonNegative, Truth };

// One adaptor per count range and conversions; arguments from Min + 1 on are optional.
template <int Min, int Max, WuxArgConv First = WuxArgConv::None, WuxArgConv Second = WuxArgConv::None>
class WuxFunWrapperT : public WuxFunWrapper {
public:
  // WuxFunWrapperSoI has Min 1 and Max 2: the first argument is required and converted to a
  // string, the second may be left out and is otherwise converted to a 32-bit integer.
  // WuxFunWrapperSS has Min 2 and Max 2, so neither may be missing. The Max of -1 in
  // WuxFunWrapperRaw cannot be a real count, and with both conversions None its arguments are left
  // to argv.
  WuxStatus invoke(WuxVM* vm, WuxPrimCallback callback, WuxHSymbol* name, const WuxHValuePtr* thisValue, int argc,
                   const WuxHValuePtr* argv, WuxHValuePtr& result) override;
};

using WuxFunWrapperNoArg = WuxFunWrapperT<0, 0>;
using WuxFunWrapperRaw = WuxFunWrapperT<0, -1>;
using WuxFunWrapperX = WuxFunWrapperT<1, 1, WuxArgConv::Value>;
using WuxFunWrapperoA = WuxFunWrapperT<0, 1, WuxArgConv::Value>;
using WuxFunWrapperS = WuxFunWrapperT<1, 1, WuxArgConv::String>;
using WuxFunWrapperoS = WuxFunWrapperT<0, 1, WuxArgConv::String>;
using WuxFunWrapperSS = WuxFunWrapperT<2, 2, WuxArgConv::String, WuxArgConv::String>;
using WuxFunWrapperSX = WuxFunWrapperT<2, 2, WuxArgConv::String, WuxArgConv::Value>;
using WuxFunWrapperSoI = WuxFunWrapperT<1, 2, WuxArgConv::String, WuxArgConv::Int32>;
using WuxFunWrapperN = WuxFunWrapperT<1, 1, WuxArgConv::Number>;
using WuxFunWrapperNN = WuxFunWrapperT<2, 2, WuxArgConv::Number, WuxArgConv::Number>;
using WuxFunWrapperI = WuxFunWrapperT<1, 1, WuxArgConv::Int32>;
using WuxFunWrapperPoP = WuxFunWrapperT<1, 2, WuxArgConv::NonNegative, WuxArgConv::NonNegative>;
using WuxFunWrapperB = WuxFunWrapperT<1, 1, WuxArgConv::Truth>;

// Receiver adaptors of methods: Type is the type code the receiver must have, -1 for any.
class WuxMethWrapper {
public:
  virtual ~WuxMethWrapper() = default;
  // Takes the argument adaptor as a parameter, so one receiver check combines with any argument
  // adaptor without a class for each pair.
  virtual WuxStatus invoke(WuxVM* vm, WuxPrimCallback callback, WuxHSymbol* name, WuxFunWrapper& adaptor,
                           const WuxHValuePtr& thisValue, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) = 0;
};

// The codes of WuxType start at 0, so -1 can stand for any receiver without clashing with a real
// type.
template <int Type>
class WuxMethWrapperT : public WuxMethWrapper {
public:
  WuxStatus invoke(WuxVM* vm, WuxPrimCallback callback, WuxHSymbol* name, WuxFunWrapper& adaptor,
                   const WuxHValuePtr& thisValue, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) override;
};
using WuxMethWrapperA = WuxMethWrapperT<-1>;
using WuxMethWrapperS = WuxMethWrapperT<WUX_TYPE_STRING>;
using WuxMethWrapperR = WuxMethWrapperT<WUX_TYPE_ARRAY>;
using WuxMethWrapperD = WuxMethWrapperT<WUX_TYPE_DATE>;

// Shared part of built-in functions and methods. Its constructor takes no container; the derived
// constructors do, and registerIn is the protected step that makes the function known there.
class WuxHPrimFunction : public WuxHFunction {
public:
  // The new function registers itself in container under its name.
  WuxHPrimFunction(WuxVM* vm, const char* name, WuxFunWrapper* adaptor, WuxPrimCallback callback);
  ~WuxHPrimFunction() override;
  // name_ is the only handle declared here; the adaptor and the callback are plain C++ pointers
  // that the visitor has no use for.
  void markReferences(WuxRefVisitor& visitor) override { visitor.visit(name_); }
  WuxHSymbol* getName() const { return name_.as<WuxHSymbol>(); }

protected:
  void registerIn(const WuxHValuePtr& container);
  WuxHValuePtr name_;
  WuxFunWrapper* adaptor_;
  WuxPrimCallback callback_;
};

class WuxHPrimStatic : public WuxHPrimFunction {
public:
  WuxHPrimStatic(WuxVM* vm, const char* name, WuxFunWrapper* adaptor, WuxPrimCallback callback,
                 const WuxHValuePtr& container);
  const char* getClassName() const override { return "WuxHPrimStatic"; }
  WuxStatus defaultString(WuxHValuePtr& result) override;
  WuxStatus call(const WuxHValuePtr& thisValue, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) override;
};

// Puts a receiver check in front of the argument conversions. With WuxMethWrapperS and
// WuxFunWrapperSoI, for example, the receiver must be a string and the call must bring one or two
// arguments.
class WuxHPrimMethod : public WuxHPrimFunction {
public:
  WuxHPrimMethod(WuxVM* vm, const char* name, WuxMethWrapper* receiverAdaptor, WuxFunWrapper* adaptor,
                 WuxPrimCallback callback, const WuxHValuePtr& container);
  ~WuxHPrimMethod() override;
  const char* getClassName() const override { return "WuxHPrimMethod"; }
  WuxStatus defaultString(WuxHValuePtr& result) override;
  WuxStatus call(const WuxHValuePtr& thisValue, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) override;

private:
  WuxMethWrapper* receiverAdaptor_;
};

// Derives from WuxHStdObject rather than WuxHPrimFunction because a constructor also carries
// members and a prototype link; that is why the name, adaptor and callback fields appear again.
class WuxHPrimConstructor : public WuxHStdObject {
public:
  WuxHPrimConstructor(WuxVM* vm, const char* name, const WuxHValuePtr& prototype, WuxFunWrapper* adaptor,
                      WuxPrimCallback callback, const WuxHValuePtr& container);
  ~WuxHPrimConstructor() override;
  const char* getClassName() const override { return "WuxHPrimConstructor"; }
  // Needed because name_ is a handle that the base class does not know about.
  void markReferences(WuxRefVisitor& visitor) override;
  WuxStatus defaultString(WuxHValuePtr& result) override;
  WuxStatus call(const WuxHValuePtr& thisValue, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) override;
  // Unlike call, it receives no this value, yet the class has a single callback_ field for both
  // ways of use.
  WuxStatus construct(int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) override;
  // Writing and deleting are overridden but reading is not, so a lookup still follows
  // WuxHStdObject.
  WuxStatus setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus deleteNamedProperty(WuxHSymbol* name) override;

private:
  WuxHValuePtr name_;
  WuxFunWrapper* adaptor_;
  WuxPrimCallback callback_;
};

// The library's installers.
void WuxInstallToString(WuxVM* vm, const WuxHValuePtr& prototype);
