// Compiled code holders and the road from script text to executed code: sources, thunks, activations and
// the compile-and-run entry.
#pragma once

#include <iosfwd>

#include <memory>

#include "wuxscript/rcode.h"
#include "wuxscript/source.h"

class WuxInputStream;
class WuxParser;
class WuxCommandCompContext;
class WuxHInterpFunction;

// What a compilation reads: the stream (not owned) and the description of its origin.
struct WuxSource {
  WuxInputStream* stream = nullptr;
  WuxHValuePtr desc;
  WuxHSourceDesc* getDesc() const { return desc.as<WuxHSourceDesc>(); }
};

// n value handles, five of them inline.
class WuxValueBuffer {
public:
  explicit WuxValueBuffer(int n) : n_(n), data_(n > kInline ? new WuxHValuePtr[n] : inline_) {}
  ~WuxValueBuffer() {
    if (data_ != inline_) delete[] data_;
  }
  WuxValueBuffer(const WuxValueBuffer&) = delete;
  WuxValueBuffer& operator=(const WuxValueBuffer&) = delete;
  WuxHValuePtr* data() { return data_; }
  WuxHValuePtr& operator[](int i) { return data_[i]; }
  int size() const { return n_; }

private:
  static constexpr int kInline = 5;
  int n_;
  WuxHValuePtr inline_[kInline];
  WuxHValuePtr* data_;
};

// The record of one call of an interpreted function, reached through its environment.
struct WuxCallRecord {
  WuxVM* vm;
  int argc;
  const WuxHValuePtr* argv;
  WuxHValuePtr arguments;  // the arguments array once made
  // The arguments array: made on first use, then kept for the rest of the call.
  void getArguments(WuxHValuePtr& result);
};

class WuxThunk {
public:
  WuxThunk(WuxRStmtPtr body, const WuxHValuePtr& source) : body_(std::move(body)), source_(source) {}
  virtual ~WuxThunk() = default;
  WuxThunk(const WuxThunk&) = delete;
  WuxThunk& operator=(const WuxThunk&) = delete;
  // The function's name (null for a program).
  virtual void functionName(WuxHValuePtr& result) const = 0;
  const WuxHValuePtr& getSource() const { return source_; }
  WuxRStatement* getBody() const { return body_.get(); }

protected:
  WuxRStmtPtr body_;
  WuxHValuePtr source_;
};

class WuxCommandThunk : public WuxThunk {
public:
  WuxCommandThunk(WuxRStmtPtr body, const WuxHValuePtr& source, const WuxHValuePtr& env)
      : WuxThunk(std::move(body), source), env_(env) {}
  void functionName(WuxHValuePtr& result) const override;
  // Runs the program in its environment; the result holds the value of its last expression statement.
  WuxStatus run(WuxVM* vm, WuxHValuePtr& result);
  const WuxHValuePtr& getEnvironment() const { return env_; }
  // "WuxCommandThunk(env=" address ",body=" body ")".
  void print(std::ostream& out) const;

private:
  WuxHValuePtr env_;
};

class WuxFunctionThunk : public WuxThunk {
public:
  WuxFunctionThunk(WuxRStmtPtr body, int nparams, const WuxHValuePtr& source, const WuxHValuePtr& locals,
                   const WuxHValuePtr& outerEnv)
      : WuxThunk(std::move(body), source), nparams_(nparams), locals_(locals), outerEnv_(outerEnv) {}
  void functionName(WuxHValuePtr& result) const override;
  // One activation: 0 with the returned value (undefined when the body ends), or 1 with an error pending.
  WuxStatus call(WuxVM* vm, const WuxHValuePtr& thisValue, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result);
  void markReferences(WuxRefVisitor& visitor) {
    visitor.visit(locals_);
    visitor.visit(outerEnv_);
  }
  void setFunction(WuxHInterpFunction* f) { function_ = f; }
  int getParamCount() const { return nparams_; }
  // "WuxFunctionThunk(outerEnv=" address ",nparms=" count ",body=" body ")".
  void print(std::ostream& out) const;

private:
  int nparams_;
  WuxHValuePtr locals_;
  WuxHValuePtr outerEnv_;
  WuxHInterpFunction* function_ = nullptr;
};

// Compiles a source and runs it in the global environment.
WuxStatus WuxCompileAndRun(WuxVM* vm, const WuxSource& source, WuxHValuePtr& result, int functionsOnly);
class WuxCStatement;
class WuxCompileErrorList;
// The next statement, or null when the parser is at its end or filed an error.
WuxCStatement* WuxParseStatementChecked(WuxParser& parser, WuxCompileErrorList& errors);
// Parses and compiles a whole program: the command thunk, or null when a statement failed.
std::unique_ptr<WuxCommandThunk> WuxCompileProgram(WuxParser& parser, WuxCommandCompContext& context, int& emptyOut,
                                                   int& pausedOut, int& incompleteOut);
// Compiles a text as the library's eval does (mode 1, in the current environment) and runs it.
WuxStatus WuxEvalText(WuxVM* vm, const WuxHValuePtr& text, WuxHValuePtr& result);
