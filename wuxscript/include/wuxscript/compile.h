// Compile contexts: what the compiler knows while it turns syntax trees into runtime code.
#pragma once

#include <memory>

#include "wuxscript/ast.h"
#include "wuxscript/rcode.h"
#include "wuxscript/thunk.h"

class WuxCompileErrorList;
class WuxHSymbol;

class WuxCompContext {
public:
  enum Mode { Normal = 0, Eval = 1, Debugger = 2 };
  WuxCompContext(WuxVM* vm, const WuxSource& source, WuxCompileErrorList& errors, int mode)
      : vm(vm), source(source), errors(errors), mode(mode) {}
  virtual bool isFunction() const { return false; }
  virtual ~WuxCompContext() = default;
  WuxCompContext(const WuxCompContext&) = delete;
  WuxCompContext& operator=(const WuxCompContext&) = delete;
  // The environment that functions compiled here see as their outer environment.
  virtual const WuxHValuePtr& environment() const = 0;

  // Adds a name to the variable table when absent.
  void declare(const WuxIdentifier& name);
  // Adds a name when absent (false); when present files the message naming it (true).
  bool declareUnique(const WuxIdentifier& name, int messageId);
  int localIndex(WuxHSymbol* symbol);
  int lineOf(int position) const;
  void addError(const WuxCAst* node, int messageId);
  void addError(int messageId, const std::string& arg, int start, int end);
  WuxHValuePtr symbolOf(const WuxIdentifier& name);

  WuxVM* const vm;
  const WuxSource& source;
  WuxCompileErrorList& errors;
  const int mode;
  WuxHValuePtr variables;  // a symbol map from each declared name to its local index
  int inLoop = 0;
  int inWith = 0;
  bool declarationFailed = false;  // the declaration pass stopped at a redeclaration
};

class WuxCommandCompContext : public WuxCompContext {
public:
  // scope: the environment the program's environment nests in; varSet: the program's variables.
  WuxCommandCompContext(WuxVM* vm, const WuxSource& source, WuxCompileErrorList& errors, int mode,
                        const WuxHValuePtr& scope, const WuxHValuePtr& varSet);
  const WuxHValuePtr& environment() const override { return env; }
  // The thunk of a program: its variable set takes the declared names over.
  std::unique_ptr<WuxCommandThunk> makeCommandThunk(WuxRStmtPtr body);

  WuxHValuePtr varSet;
  WuxHValuePtr env;
  int functionsOnly = 0;
  int functionsForbidden = 0;
};

class WuxFunctionCompContext : public WuxCompContext {
public:
  WuxFunctionCompContext(WuxCompContext& enclosing, int nparams);
  bool isFunction() const override { return true; }
  const WuxHValuePtr& environment() const override { return outerEnv; }
  std::unique_ptr<WuxFunctionThunk> makeFunctionThunk(WuxRStmtPtr body);

  int nparams;
  WuxHValuePtr outerEnv;
};

// A compile-time place: used once to make a reference, a read or a write.
class WuxCLValue {
public:
  virtual ~WuxCLValue() = default;
  virtual WuxRLValuePtr makeRef() = 0;
  virtual WuxRExprPtr makeGet() = 0;
  virtual WuxRExprPtr makeSet(WuxRExprPtr value) = 0;
};
using WuxCLValuePtr = std::unique_ptr<WuxCLValue>;
