// Variable sets: a name-to-slot map over an array of value handles (the locals of a call or a program).
#pragma once

#include "wuxscript/hvalue.h"

class WuxHSymbolMap;

class WuxHVarSet : public WuxHObject {
public:
  WuxHVarSet(WuxVM* vm, const WuxHValuePtr& names, WuxHValuePtr* values, int count)
      : WuxHObject(vm), names_(names), values_(values), count_(count) {}
  const char* getClassName() const override { return "WuxHVarSet"; }
  void markReferences(WuxRefVisitor& visitor) override;
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override;
  WuxStatus setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus deleteNamedProperty(WuxHSymbol* name) override;
  WuxStatus getPropertyIterator(WuxHValuePtr& result) override;

  WuxHSymbolMap* names() const { return names_.as<WuxHSymbolMap>(); }
  WuxHValuePtr* values() const { return values_; }
  int count() const { return count_; }

protected:
  int slotOf(WuxHSymbol* name);
  WuxHValuePtr names_;
  WuxHValuePtr* values_;
  int count_;
};

// The value array belongs to the call that made the set.
class WuxHFixedVarSet : public WuxHVarSet {
public:
  using WuxHVarSet::WuxHVarSet;
  const char* getClassName() const override { return "WuxHFixedVarSet"; }
};

// Owns its value array and can grow.
class WuxHExtensibleVarSet : public WuxHVarSet {
public:
  WuxHExtensibleVarSet(WuxVM* vm, const WuxHValuePtr& names, int count);
  ~WuxHExtensibleVarSet() override;
  const char* getClassName() const override { return "WuxHExtensibleVarSet"; }
  void resize(int n);
  void addVariable(const WuxHValuePtr& names);
};
