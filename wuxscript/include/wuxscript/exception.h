// The exceptions that travel as the machine's pending exception: runtime errors and the shared
// break, continue, return and interruption objects.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "wuxscript/hdata.h"
#include "wuxscript/message.h"

class WuxException {
public:
  virtual ~WuxException() = default;
  // Deletes a runtime error; the shared exceptions stay.
  virtual void dispose() {}
  virtual bool isRuntimeError() const { return false; }
  virtual bool isBreak() const { return false; }
  virtual bool isContinue() const { return false; }
  virtual bool isReturn() const { return false; }
  virtual bool isInterrupt() const { return false; }
  virtual void print(std::ostream& out) = 0;
};

// One class per control-flow kind: the test and the printed form.
template <int Kind>
class WuxControlException : public WuxException {
public:
  bool isBreak() const override { return Kind == 0; }
  bool isContinue() const override { return Kind == 1; }
  bool isReturn() const override { return Kind == 2; }
  bool isInterrupt() const override { return Kind == 3; }
  void print(std::ostream& out) override;
};
using WuxBreakException = WuxControlException<0>;
using WuxContinueException = WuxControlException<1>;
using WuxReturnException = WuxControlException<2>;
using WuxInterruptException = WuxControlException<3>;

class WuxHSymbol;

class WuxRuntimeError : public WuxException {
public:
  WuxRuntimeError(WuxVM* vm, WuxHSymbol* name, WuxMessage message, std::unique_ptr<WuxHValuePtrArray> values);
  WuxRuntimeError(WuxVM* vm, WuxHSymbol* name, int id);
  WuxRuntimeError(WuxVM* vm, WuxHSymbol* name, int id, const WuxHValuePtr& value);
  WuxRuntimeError(WuxVM* vm, WuxHSymbol* name, int id, const std::string& text0, const std::string& text1);
  WuxRuntimeError(WuxVM* vm, WuxHSymbol* name, int id, const std::string& text0, const std::string& text1,
                  const WuxHValuePtr& value);
  WuxRuntimeError(WuxVM* vm, WuxHSymbol* name, int id, const std::string& text0);
  WuxRuntimeError(WuxVM* vm, int id) : WuxRuntimeError(vm, nullptr, id) {}
  WuxRuntimeError(WuxVM* vm, int id, const WuxHValuePtr& value) : WuxRuntimeError(vm, nullptr, id, value) {}
  WuxRuntimeError(WuxVM* vm, int id, const std::string& text0) : WuxRuntimeError(vm, nullptr, id, text0) {}
  WuxRuntimeError(WuxVM* vm, int id, const std::string& text0, const WuxHValuePtr& value);

  void dispose() override { delete this; }
  bool isRuntimeError() const override { return true; }
  void print(std::ostream& out) override { print(out, true, false); }
  void print(std::ostream& out, bool withLocation, bool withId);
  std::string toText(bool withLocation = true, bool withId = false);

  void setLocation(const WuxHValuePtr& source, int line);
  void getLocation(WuxHValuePtr& source, int& line) const;
  const WuxMessage& getMessage() const { return message_; }
  const WuxHValuePtrArray& getValues() const { return *values_; }
  const WuxHValuePtr& getName() const { return name_; }
  // A refusal that the call it came from survives (it returns normally): the host reports it as a
  // warning, not as an error of the run.
  bool isWarning() const { return warning_; }
  void setWarning() { warning_ = true; }

private:
  WuxVM* vm_;
  WuxMessage message_;
  std::unique_ptr<WuxHValuePtrArray> values_;
  WuxHValuePtr name_;
  WuxHValuePtr source_;
  int line_ = 0;
  bool warning_ = false;
};
