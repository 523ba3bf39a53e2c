// The runtime code tree: the executable form of scripts. Every node evaluates itself into a result handle
// that its caller owns and answers a status; break, continue, return and errors travel as the machine's
// pending exception with status 1.
#pragma once

#include <iosfwd>
#include <memory>

#include "wuxscript/hvalue.h"

class WuxVM;

class WuxRCode {
public:
  WuxRCode() = default;
  virtual ~WuxRCode() = default;
  WuxRCode(const WuxRCode&) = delete;
  WuxRCode& operator=(const WuxRCode&) = delete;

  virtual WuxStatus eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) = 0;
  // The node as the callee of a call: the function value and the value that becomes this.
  virtual WuxStatus evalCallee(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& function, WuxHValuePtr& thisValue);
  // The name of a plain read of a non-local variable, else null.
  virtual const char* getVariableName() const { return nullptr; }
  // The node for debugging: its class name and its fields in parentheses, children printed in
  // turn; statements are preceded by "<" line ">" when the parameter PrintLoc is on.
  virtual void print(std::ostream& out) const;
};

class WuxRExpression : public WuxRCode {};

class WuxRStatement : public WuxRCode {
public:
  explicit WuxRStatement(int line) : line(line) {}
  const int line;
  void print(std::ostream& out) const final;
  // The statement's own form, after the line when PrintLoc is on.
  virtual void printStatement(std::ostream& out) const;

protected:
  // Records the statement in the current frame and runs the due hooks.
  WuxStatus prologue(WuxVM* vm);
};

// An assignable place: the parts computed once, then read, written or deleted.
class WuxRLValue : public WuxRExpression {
public:
  WuxStatus eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) override;
  virtual WuxStatus evalReference(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& objectRef, WuxHValuePtr& keyRef) = 0;
  virtual WuxStatus getValue(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& objectRef, WuxHValuePtr& keyRef,
                             WuxHValuePtr& result) = 0;
  virtual WuxStatus setValue(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& objectRef, WuxHValuePtr& keyRef,
                             const WuxHValuePtr& value) = 0;
  virtual WuxStatus deleteValue(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& objectRef, WuxHValuePtr& keyRef) = 0;
};

using WuxRExprPtr = std::unique_ptr<WuxRExpression>;
using WuxRStmtPtr = std::unique_ptr<WuxRStatement>;
using WuxRLValuePtr = std::unique_ptr<WuxRLValue>;
