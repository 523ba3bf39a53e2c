// The statement and expression parser: one top-level statement at a time into a syntax tree.
#pragma once

#include <vector>

#include "wuxscript/ast.h"
#include "wuxscript/tokenizer.h"

class WuxVM;
class WuxTempHeap;
class WuxCompileErrorList;

class WuxParser {
public:
  virtual WuxCStatement* parseStatement(WuxCompileErrorList& errors) = 0;
  virtual ~WuxParser() = default;
  virtual bool atEnd() const = 0;
  virtual bool mustStop() const = 0;
  virtual bool isPaused() const = 0;
  virtual void recover() = 0;
};

class WuxStdParser : public WuxParser {
public:
  // Reads the first token.
  WuxStdParser(WuxVM* vm, WuxTokenizer* tokenizer, WuxTempHeap* heap);
  // The statement, or null when an error was filed in errors (the whole statement is abandoned).
  WuxCStatement* parseStatement(WuxCompileErrorList& errors) override;
  bool atEnd() const override;
  bool mustStop() const override;
  bool isPaused() const override { return token_.kind == WUX_TK_PAUSE; }
  // Skips to the next line that begins, in its first column, with something other than "}".
  void recover() override;

  // Expression entries (levels: 0 full, 2 assignment, 14 prefix operand, 16 constructor of "new").
  WuxCExpression* expression(int minLevel);
  WuxCExpression* primary();
  WuxStatementList argumentList(int close);

  const WuxToken& currentToken() const { return token_; }

private:
  struct Abort {};
  // Nesting of statements and expressions; beyond the limit the statement fails instead of the stack.
  static constexpr int kMaxNesting = 1000;
  class NestingGuard;
  [[noreturn]] void raise(int id, int start, int end);
  [[noreturn]] void raiseLexical();
  void consume() { tokenizer_->next(token_); }
  void expect(int code, int id);

  WuxCStatement* statement();
  void endStatement();
  WuxCExpression* parenthesised();
  WuxCCompound* compound();
  WuxCVarDeclaration* declarators();
  WuxCStatement* forStatement();
  WuxCStatement* function(int isStatic);

  WuxIdentifier identifier();
  WuxStatementList makeList(const std::vector<WuxCAst*>& items);
  template <class T, class... Args>
  T* make(Args&&... args);

  WuxVM* vm_;
  WuxTempHeap* heap_;
  WuxTokenizer* tokenizer_;
  WuxCompileErrorList* errors_ = nullptr;
  WuxToken token_;
  int nesting_ = 0;
};
