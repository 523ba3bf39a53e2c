// Environments: the scope chain, each naming the object whose members are its variables.
#pragma once

#include "wuxscript/hvalue.h"

struct WuxCallRecord;

class WuxHEnvironment : public WuxHData {
public:
  WuxHEnvironment(WuxVM* vm, const WuxHValuePtr& scope, WuxHValuePtr* locals, const WuxHValuePtr& parent)
      : WuxHData(vm), scope_(scope), locals_(locals), parent_(parent) {}
  const char* getClassName() const override { return "WuxHEnvironment"; }
  void markReferences(WuxRefVisitor& visitor) override {
    visitor.visit(scope_);
    visitor.visit(parent_);
  }
  virtual WuxHValuePtr* getThisRef() = 0;

  // Asks each scope object of the chain; the first answer other than 2 is the result.
  static WuxStatus lookupChain(WuxHEnvironment* env, WuxHSymbol* name, WuxHValuePtr& result);

  const WuxHValuePtr& getScope() const { return scope_; }
  const WuxHValuePtr& getParent() const { return parent_; }
  WuxHValuePtr* getLocals() const { return locals_; }
  // The call the environment belongs to (none at top level).
  WuxCallRecord* getCallRecord() const { return callRecord_; }
  void setCallRecord(WuxCallRecord* record) { callRecord_ = record; }

private:
  WuxCallRecord* callRecord_ = nullptr;
  WuxHValuePtr scope_;
  WuxHValuePtr* locals_;
  WuxHValuePtr parent_;
};

class WuxHObjectEnvironment : public WuxHEnvironment {
public:
  WuxHObjectEnvironment(WuxVM* vm, const WuxHValuePtr& scope, WuxHValuePtr* locals, const WuxHValuePtr& parent,
                        const WuxHValuePtr& thisValue)
      : WuxHEnvironment(vm, scope, locals, parent), this_(thisValue) {}
  const char* getClassName() const override { return "WuxHObjectEnvironment"; }
  void markReferences(WuxRefVisitor& visitor) override {
    WuxHEnvironment::markReferences(visitor);
    visitor.visit(this_);
  }
  WuxHValuePtr* getThisRef() override { return &this_; }

private:
  WuxHValuePtr this_;
};

// Its scope is a variable set; slot 0 of the set holds this.
class WuxHVarSetEnvironment : public WuxHEnvironment {
public:
  using WuxHEnvironment::WuxHEnvironment;
  const char* getClassName() const override { return "WuxHVarSetEnvironment"; }
  WuxHValuePtr* getThisRef() override;
};
