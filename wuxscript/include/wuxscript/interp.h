// Functions written in the script language.
#pragma once

#include <memory>

#include "wuxscript/objects.h"
#include "wuxscript/thunk.h"

class WuxHInterpFunction : public WuxHStdObject {
public:
  WuxHInterpFunction(WuxVM* vm, const WuxHValuePtr& name, std::unique_ptr<WuxFunctionThunk> thunk);
  const char* getClassName() const override { return "WuxHInterpFunction"; }
  void markReferences(WuxRefVisitor& visitor) override;
  void typeOf(WuxHValuePtr& result) override;
  WuxStatus defaultString(WuxHValuePtr& result) override;
  WuxStatus call(const WuxHValuePtr& thisValue, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) override;
  // A new object whose prototype is the function's "prototype" member; what the function returns is dropped.
  WuxStatus construct(int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) override;

  const WuxHValuePtr& getName() const { return name_; }
  WuxFunctionThunk* getThunk() const { return thunk_.get(); }

private:
  WuxHValuePtr name_;
  std::unique_ptr<WuxFunctionThunk> thunk_;
};
