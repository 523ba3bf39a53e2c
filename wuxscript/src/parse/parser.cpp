/*
 * Builds the syntax tree of one statement at a time by recursive descent, with token_ as the
 * single token of lookahead. statement() picks the form from that token and hands over to
 * compound(), forStatement(), function() or declarators(); expression() climbs the operator levels
 * on top of primary(). Nodes, names and lists are made on the temp heap and none is freed here. A
 * mistake goes into the error list and is thrown as Abort, which parseStatement() turns into null;
 * recover() then moves to a token where parsing can start again.
 */
#include "wuxscript/parser.h"

#include <cstring>

#include "wuxscript/cerror.h"
#include "wuxscript/heap.h"
#include "wuxscript/stream.h"
#include "wuxscript/vm.h"

namespace {

// statement() asks this after its switch has found no case, so these words get PARSE_RESERVED
// there. Inside an expression they are not tested and end in primary() as PARSE_MISSING_EXP.
bool isReserved(int kind) {
  switch (kind) {
    case WUX_TK_ABSTRACT:
    case WUX_TK_BOOLEAN:
    case WUX_TK_BYTE:
    case WUX_TK_CASE:
    case WUX_TK_CATCH:
    case WUX_TK_CHAR:
    case WUX_TK_CLASS:
    case WUX_TK_CONST:
    case WUX_TK_DEFAULT:
    case WUX_TK_DO:
    case WUX_TK_DOUBLE:
    case WUX_TK_EXTENDS:
    case WUX_TK_FINAL:
    case WUX_TK_FINALLY:
    case WUX_TK_FLOAT_KW:
    case WUX_TK_GOTO:
    case WUX_TK_IMPLEMENTS:
    case WUX_TK_IMPORT:
    case WUX_TK_INSTANCEOF:
    case WUX_TK_INT_KW:
    case WUX_TK_INTERFACE:
    case WUX_TK_LONG:
    case WUX_TK_NATIVE:
    case WUX_TK_PACKAGE:
    case WUX_TK_PRIVATE:
    case WUX_TK_PROTECTED:
    case WUX_TK_PUBLIC:
    case WUX_TK_SHORT:
    case WUX_TK_SUPER:
    case WUX_TK_SWITCH:
    case WUX_TK_SYNCHRONIZED:
    case WUX_TK_THROW:
    case WUX_TK_THROWS:
    case WUX_TK_TRANSIENT:
    case WUX_TK_TRY:
    case WUX_TK_VOLATILE:
      return true;
    default:
      return false;
  }
}

// Both kinds bring the tokenizer's own message in token_.error, so raiseLexical() passes that on
// instead of adding a syntax message.
bool isLexicalError(int kind) { return kind == WUX_TK_READ_ERROR || kind == WUX_TK_ERROR; }

// The binary operators: threshold and the level of the right operand.
struct BinaryLevel {
  // An operator is taken only while this is greater than the minLevel of the running expression()
  // call. minLevel is at least 0, so -1 never passes.
  int threshold;
  // Equal to threshold, it groups to the left: 10 - 3 - 2 reads its right operand at 12, where the
  // second minus (12 <= 12) stops, giving (10 - 3) - 2. One lower, it groups to the right.
  int right;
};
BinaryLevel binaryLevel(int kind) {
  switch (kind) {
    case WUX_TK_STAR:
    case WUX_TK_SLASH:
    case WUX_TK_PERCENT:
      return {13, 13};
    case WUX_TK_PLUS:
    case WUX_TK_MINUS:
      return {12, 12};
    case WUX_TK_SHL:
    case WUX_TK_SHR:
    case WUX_TK_USHR:
      return {11, 11};
    case WUX_TK_LT:
    case WUX_TK_GT:
    case WUX_TK_LE:
    case WUX_TK_GE:
      return {10, 10};
    case WUX_TK_EQ:
    case WUX_TK_NE:
      return {9, 9};
    case WUX_TK_AMP:
      return {8, 8};
    case WUX_TK_CARET:
      return {7, 7};
    case WUX_TK_BAR:
      return {6, 6};
    case WUX_TK_AND:
      return {5, 5};
    case WUX_TK_OR:
      return {4, 4};
    case WUX_TK_ASSIGN:
    case WUX_TK_PLUS_ASSIGN:
    case WUX_TK_MINUS_ASSIGN:
    case WUX_TK_STAR_ASSIGN:
    case WUX_TK_SLASH_ASSIGN:
    case WUX_TK_PERCENT_ASSIGN:
    case WUX_TK_AMP_ASSIGN:
    case WUX_TK_BAR_ASSIGN:
    case WUX_TK_CARET_ASSIGN:
    case WUX_TK_SHL_ASSIGN:
    case WUX_TK_SHR_ASSIGN:
    case WUX_TK_USHR_ASSIGN:
      // In a = b = c the right side is read at 2, where the second = still passes with 3 > 2,
      // giving a = (b = c).
      return {3, 2};
    case WUX_TK_COMMA:
      // Lowest of all, so whoever needs the comma as a separator calls expression(2) to keep it
      // out.
      return {2, 1};
    default:
      return {-1, -1};
  }
}

}  // namespace

// Holds levels of nesting until it ends; the level beyond the limit fails the statement.
class WuxStdParser::NestingGuard {
public:
  // If the limit is already reached, deeper() throws before it has counted anything. The
  // destructor does not run then, and nesting_ stays right.
  explicit NestingGuard(WuxStdParser* parser) : parser_(parser) { deeper(); }
  // Gives back the constructor's level and those added by deeper(), also while Abort unwinds, so
  // the next statement starts from the old depth.
  ~NestingGuard() { parser_->nesting_ -= levels_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  // One more level: a step of a postfix chain (a.b.c, f()(), a[1][2]) nests its code as deep as
  // parentheses do.
  void deeper() {
    // Tested before counting, so nesting_ stops at kMaxNesting. Without a limit, deeply nested
    // input would recurse until the native stack ran out.
    if (parser_->nesting_ >= kMaxNesting) parser_->raise(RT_STACK_OVERFLOW, parser_->token_.start, -1);
    ++parser_->nesting_;
    ++levels_;
  }

private:
  WuxStdParser* parser_;
  int levels_ = 0;
};

template <class T, class... Args>
T* WuxStdParser::make(Args&&... args) {
  return heap_->make<T>(static_cast<Args&&>(args)...);
}

WuxStdParser::WuxStdParser(WuxVM* vm, WuxTokenizer* tokenizer, WuxTempHeap* heap)
    : vm_(vm), heap_(heap), tokenizer_(tokenizer) {
  // The parse methods expect token_ to hold the first token not yet handled, so one is loaded
  // here. A lexical error in it waits there until a parse method meets it.
  consume();
}

bool WuxStdParser::atEnd() const {
  return token_.kind == WUX_TK_EOS || token_.kind == WUX_TK_PAUSE || token_.kind == WUX_TK_READ_ERROR;
}

// A fatal lexical error, such as a string or block comment cut off by the end of input, leaves
// nothing to go on with either.
bool WuxStdParser::mustStop() const { return atEnd() || (token_.kind == WUX_TK_ERROR && token_.fatal); }

// Null means that the statement was given up. At the end of input the result is an empty statement
// and not null, so a loop over statements has to ask atEnd() itself.
WuxCStatement* WuxStdParser::parseStatement(WuxCompileErrorList& errors) {
  // Set before any parsing, since raise() and raiseLexical() write through this pointer.
  errors_ = &errors;
  try {
    return statement();
  } catch (const Abort&) {
    return nullptr;
  }
}

// Does not return, and callers count on that: the cases in statement() have no break after it. A
// start of -1 makes the printed message leave out the line.
void WuxStdParser::raise(int id, int start, int end) {
  errors_->append(std::make_unique<WuxCompileError>(vm_, 1, WuxMessage(vm_->getCatalog(), id), start, end));
  throw Abort{};
}

// The message is moved out of the token, so it is listed once; a second call for the same token
// would only throw.
void WuxStdParser::raiseLexical() {
  if (token_.error) errors_->append(std::move(token_.error));
  throw Abort{};
}

// Only checks and does not consume, so the caller can still take the token's text or end position
// before it moves on.
void WuxStdParser::expect(int code, int id) {
  if (token_.kind != code) raise(id, token_.start, -1);
}

void WuxStdParser::recover() {
  if (atEnd()) return;
  const WuxLineMap& map = tokenizer_->getStream().getLineMap();
  auto atColumnZero = [&] {
    int line = 0, column = 0;
    return map.find(token_.start, line, column) && column == 0;
  };
  // Skips at least one token, so a retry gets ahead even when the failing token itself begins a
  // line. Column zero is taken as the start of a new statement. A closing brace is passed over
  // even there, because statement() would report it as PARSE_TOO_MANY_CBRACE.
  do {
    consume();
  } while (token_.kind == WUX_TK_CBRACE || (token_.kind < WUX_TK_EOS && !atColumnZero()));
}

// Has to run before consume(): the token's text lies in memory that the next token may overwrite,
// so the name is copied to the heap and closed with a zero.
WuxIdentifier WuxStdParser::identifier() {
  char* name = static_cast<char*>(heap_->allocate(token_.length + 1));
  std::memcpy(name, token_.value.text, token_.length);
  name[token_.length] = '\0';
  return WuxIdentifier{name, token_.length, token_.start, token_.end};
}

// The vector ends with the method that filled it, so its pointers are copied to the heap. For no
// items, no memory is requested and list.items keeps its default.
WuxStatementList WuxStdParser::makeList(const std::vector<WuxCAst*>& items) {
  WuxStatementList list;
  list.count = static_cast<int>(items.size());
  if (list.count > 0) {
    list.items = static_cast<WuxCAst**>(heap_->allocate(sizeof(WuxCAst*) * items.size()));
    std::memcpy(list.items, items.data(), sizeof(WuxCAst*) * items.size());
  }
  return list;
}

// ---- statements

WuxCStatement* WuxStdParser::statement() {
  NestingGuard nesting(this);
  // Kept apart because consume() replaces token_, while nodes and messages still need the place of
  // the first token.
  const int start = token_.start, end = token_.end;
  switch (token_.kind) {
    case WUX_TK_SEMI:
      consume();
      return make<WuxCEmpty>(start, start);
    case WUX_TK_EOS: {
      // Nothing is consumed here, so the parser stays at the end however often it is called.
      int p = tokenizer_->getStream().getPosition() - 1;
      return make<WuxCEmpty>(p, p);
    }
    case WUX_TK_OBRACE:
      return compound();
    case WUX_TK_BREAK:
    case WUX_TK_CONTINUE: {
      // The cast gives both branches a common type; pointers to two different node classes would
      // not fit into one conditional.
      WuxCStatement* node = token_.kind == WUX_TK_BREAK ? static_cast<WuxCStatement*>(make<WuxCBreak>(start, end))
                                                        : make<WuxCContinue>(start, end);
      consume();
      endStatement();
      return node;
    }
    case WUX_TK_RETURN: {
      consume();
      WuxCExpression* value = nullptr;
      // A value has to begin on the same line: return, a line break and x + 1 make a return
      // without a value and a separate statement x + 1.
      if (token_.kind != WUX_TK_SEMI && token_.kind != WUX_TK_CBRACE && token_.kind != WUX_TK_EOS &&
          !token_.newlineBefore) {
        value = expression(0);
      }
      endStatement();
      return make<WuxCReturn>(start, value ? value->end : end, value);
    }
    case WUX_TK_VAR: {
      WuxCVarDeclaration* node = declarators();
      endStatement();
      return node;
    }
    case WUX_TK_IF: {
      consume();
      WuxCExpression* condition = parenthesised();
      WuxCStatement* then = statement();
      WuxCStatement* otherwise = nullptr;
      // The innermost statement() call sees the else first, so it goes to the nearest if: in if
      // (a) if (b) c; else d it belongs to if (b).
      if (token_.kind == WUX_TK_ELSE) {
        consume();
        otherwise = statement();
      }
      return make<WuxCIfElse>(start, condition, then, otherwise);
    }
    case WUX_TK_WHILE:
    case WUX_TK_WITH: {
      bool isWhile = token_.kind == WUX_TK_WHILE;
      consume();
      WuxCExpression* head = parenthesised();
      WuxCStatement* body = statement();
      if (isWhile) return make<WuxCWhile>(start, head, body);
      return make<WuxCWith>(start, head, body);
    }
    case WUX_TK_FOR:
      return forStatement();
    case WUX_TK_FUNCTION:
      return function(0);
    case WUX_TK_STATIC:
      return function(1);
    case WUX_TK_ELSE:
      raise(PARSE_ELSE_NO_IF, start, end);
    case WUX_TK_IN:
      raise(PARSE_IN_WITHOUT_FOR, -1, -1);
    case WUX_TK_CPAREN:
      raise(PARSE_TOO_MANY_CPAREN, start, end);
    case WUX_TK_CBRACE:
      raise(PARSE_TOO_MANY_CBRACE, start, end);
    case WUX_TK_CBRACKET:
      raise(PARSE_TOO_MANY_CBRACKET, start, end);
    case WUX_TK_READ_ERROR:
    case WUX_TK_ERROR:
      raiseLexical();
    default:
      break;
  }
  if (isReserved(token_.kind)) raise(PARSE_RESERVED, start, end);
  WuxCExpression* e = expression(0);
  endStatement();
  return make<WuxCExprStatement>(e);
}

// A semicolon is consumed, but a closing brace or the end of input is left for compound() or the
// caller to see. So { a = 1 } needs no semicolon.
void WuxStdParser::endStatement() {
  switch (token_.kind) {
    case WUX_TK_SEMI:
      consume();
      return;
    case WUX_TK_CBRACE:
    case WUX_TK_EOS:
      return;
    default:
      break;
  }
  // A line break is enough to end a statement. Tested before the errors below, so a bad token on
  // the next line is reported by the statement it begins, and this one is kept.
  if (token_.newlineBefore) return;
  if (token_.kind == WUX_TK_CPAREN) raise(PARSE_TOO_MANY_CPAREN, token_.start, -1);
  if (token_.kind == WUX_TK_CBRACKET) raise(PARSE_TOO_MANY_CBRACKET, token_.start, -1);
  if (isLexicalError(token_.kind)) raiseLexical();
  raise(PARSE_MISSING_NEWLINE_OR_SEMI, token_.start, -1);
}

WuxCExpression* WuxStdParser::parenthesised() {
  expect(WUX_TK_OPAREN, PARSE_MISSING_OPAREN);
  consume();
  WuxCExpression* e = expression(0);
  expect(WUX_TK_CPAREN, PARSE_MISSING_CPAREN);
  consume();
  return e;
}

WuxCCompound* WuxStdParser::compound() {
  expect(WUX_TK_OBRACE, PARSE_MISSING_OBRACE);
  const int start = token_.start;
  consume();
  std::vector<WuxCAst*> statements;
  // The codes from WUX_TK_EOS to WUX_TK_ERROR must stop the loop: at the end of input statement()
  // returns empty statements without consuming, so it would never finish.
  while (token_.kind != WUX_TK_CBRACE && (token_.kind < WUX_TK_EOS || token_.kind > WUX_TK_ERROR)) {
    statements.push_back(statement());
  }
  if (isLexicalError(token_.kind)) raiseLexical();
  expect(WUX_TK_CBRACE, PARSE_MISSING_CBRACE);
  const int end = token_.end;
  consume();
  return make<WuxCCompound>(start, end, makeList(statements));
}

// Entered with "var" still in token_; the first round consumes it just as later rounds consume
// their comma. What ends the list is left in place, so forStatement() can use this for its head as
// well.
WuxCVarDeclaration* WuxStdParser::declarators() {
  const int start = token_.start;
  std::vector<WuxCAst*> list;
  do {
    consume();  // "var" or ","
    expect(WUX_TK_IDENT, PARSE_MISSING_VAR_IDENT);
    WuxIdentifier name = identifier();
    consume();
    WuxCExpression* init = nullptr;
    if (token_.kind == WUX_TK_ASSIGN) {
      consume();
      // Level 2 leaves the comma alone, so in var a = 1, b = 2 it starts the next declarator.
      init = expression(2);
    }
    list.push_back(make<WuxCDeclarator>(name, init));
  } while (token_.kind == WUX_TK_COMMA);
  return make<WuxCVarDeclaration>(start, list.back()->end, makeList(list));
}

// Reads the head before it is known which of the two loops this is. That works because "in" is no
// binary operator here: binaryLevel() gives -1 for it, and expression(0) stops there.
WuxCStatement* WuxStdParser::forStatement() {
  const int start = token_.start;
  consume();
  expect(WUX_TK_OPAREN, PARSE_MISSING_OPAREN);
  consume();
  WuxCAst* head = nullptr;
  if (token_.kind == WUX_TK_VAR) {
    head = declarators();
  } else if (token_.kind != WUX_TK_IN && token_.kind != WUX_TK_SEMI) {
    head = expression(0);
  }
  if (token_.kind == WUX_TK_IN) {
    // The head is null only if "in" came right after the parenthesis, as in for (in x).
    if (!head) raise(PARSE_MISSING_FOR_IN_VAR, token_.start, token_.end);
    consume();
    WuxCExpression* object = expression(0);
    expect(WUX_TK_CPAREN, PARSE_MISSING_CPAREN);
    consume();
    WuxCStatement* body = statement();
    return make<WuxCForIn>(start, head, object, body);
  }
  expect(WUX_TK_SEMI, PARSE_MISSING_SEMI);
  consume();
  // Parts left out stay null in the node: for (;;) has neither head, condition nor increment.
  WuxCExpression* condition = nullptr;
  if (token_.kind != WUX_TK_SEMI) condition = expression(0);
  expect(WUX_TK_SEMI, PARSE_MISSING_SEMI);
  consume();
  WuxCExpression* increment = nullptr;
  if (token_.kind != WUX_TK_CPAREN) increment = expression(0);
  expect(WUX_TK_CPAREN, PARSE_MISSING_CPAREN);
  consume();
  WuxCStatement* body = statement();
  return make<WuxCForLoop>(start, head, condition, increment, body);
}

// With isStatic set, token_ holds "static" and "function" has to follow; otherwise token_ is
// already "function".
WuxCStatement* WuxStdParser::function(int isStatic) {
  const int start = token_.start;
  consume();
  if (isStatic) {
    expect(WUX_TK_FUNCTION, PARSE_MISSING_FUN_DECLARATION);
    consume();
  }
  expect(WUX_TK_IDENT, PARSE_MISSING_FUN_IDENT);
  WuxIdentifier name = identifier();
  consume();
  expect(WUX_TK_OPAREN, PARSE_MISSING_PARAM_LIST);
  consume();
  std::vector<WuxIdentifier> params;
  while (token_.kind == WUX_TK_IDENT) {
    params.push_back(identifier());
    consume();
    if (token_.kind != WUX_TK_COMMA) break;
    consume();
  }
  if (token_.kind != WUX_TK_CPAREN) {
    // Picks the message by what stands in the way: f(a b) lacks a comma, f(a { lacks the closing
    // parenthesis, and f(1) lacks a parameter name.
    int id = token_.kind == WUX_TK_IDENT    ? PARSE_MISSING_COMMA
             : token_.kind == WUX_TK_OBRACE ? PARSE_MISSING_CPAREN
                                            : PARSE_MISSING_PARAM_IDENT;
    raise(id, token_.start, -1);
  }
  consume();
  WuxIdentifier* array = nullptr;
  if (!params.empty()) {
    array = static_cast<WuxIdentifier*>(heap_->allocate(sizeof(WuxIdentifier) * params.size()));
    // A plain byte copy is enough, since the characters of each name are already on the heap; it
    // needs WuxIdentifier to stay trivially copyable.
    std::memcpy(array, params.data(), sizeof(WuxIdentifier) * params.size());
  }
  WuxCCompound* body = compound();
  return make<WuxCFunDeclaration>(start, isStatic, name, array, static_cast<int>(params.size()), body);
}

// ---- expressions

WuxCExpression* WuxStdParser::expression(int minLevel) {
  NestingGuard nesting(this);
  // The tree built so far becomes the left operand of each operator taken. In 2 + 3 * 4 at level
  // 0, plus (12 > 0) reads its right side at 12, where star (13 > 12) is taken as well, giving 2 +
  // (3 * 4).
  WuxCExpression* node = primary();
  for (;;) {
    const int kind = token_.kind;
    if (kind == WUX_TK_DOT && 18 > minLevel) {
      // The highest level passed to expression() is 16, so property and index steps are taken in
      // all calls, even in the constructor part of new.
      nesting.deeper();
      consume();
      if (token_.kind != WUX_TK_IDENT) raise(PARSE_BAD_PROPNAME, token_.start, token_.end);
      WuxIdentifier name = identifier();
      consume();
      node = make<WuxCPropertyRef>(node, name);
    } else if (kind == WUX_TK_OBRACKET && 18 > minLevel) {
      nesting.deeper();
      consume();
      WuxStatementList indices = argumentList(WUX_TK_CBRACKET);
      expect(WUX_TK_CBRACKET, PARSE_MISSING_CBRACKET);
      const int end = token_.end;
      consume();
      node = make<WuxCArrayRef>(node, indices, end);
    } else if (kind == WUX_TK_OPAREN && 16 > minLevel) {
      // new reads its constructor at 16, so a parenthesis is not taken as a call there and is left
      // for primary(): new a.b(1) hands 1 to the constructor a.b.
      nesting.deeper();
      consume();
      WuxStatementList args = argumentList(WUX_TK_CPAREN);
      expect(WUX_TK_CPAREN, PARSE_MISSING_CPAREN);
      const int end = token_.end;
      consume();
      node = make<WuxCFunCall>(node, args, end);
    } else if ((kind == WUX_TK_INC || kind == WUX_TK_DEC) && 15 > minLevel && !token_.newlineBefore) {
      // Reached only without a line break before the operator: a, a line break and ++b are two
      // statements.
      nesting.deeper();
      const int end = token_.end;
      consume();
      node = make<WuxCUnaryOp>(node->start, end, kind, 1, node);
    } else if (kind == WUX_TK_QUESTION && 4 > minLevel) {
      // Weaker than ||, whose right side is read at 4 and so leaves the question mark alone: a ||
      // b ? c : d tests a || b. Level 2 admits an assignment or another conditional in both
      // branches, but no comma.
      consume();
      WuxCExpression* then = expression(2);
      expect(WUX_TK_COLON, PARSE_MISSING_COLON);
      consume();
      WuxCExpression* otherwise = expression(2);
      node = make<WuxCIfExpr>(node, then, otherwise);
    } else {
      BinaryLevel level = binaryLevel(kind);
      if (level.threshold <= minLevel) return node;
      consume();
      WuxCExpression* right = expression(level.right);
      node = make<WuxCBinaryOp>(kind, node, right);
    }
  }
}

// The literal and name cases leave their token in place for the consume() at the end; the others
// consume what they use and return directly.
WuxCExpression* WuxStdParser::primary() {
  const int start = token_.start, end = token_.end;
  WuxCExpression* node = nullptr;
  switch (token_.kind) {
    case WUX_TK_INT:
      node = make<WuxCIntLiteral>(start, end, token_.value.i);
      break;
    case WUX_TK_FLOAT:
      node = make<WuxCFloatLiteral>(start, end, token_.value.d);
      break;
    case WUX_TK_STRING: {
      // Copied by length and not as a C string, because an escape such as \x00 can put a zero byte
      // inside the text.
      char* text = static_cast<char*>(heap_->allocate(token_.length + 1));
      std::memcpy(text, token_.value.text, token_.length);
      text[token_.length] = '\0';
      node = make<WuxCStringLiteral>(start, end, text, token_.length);
      break;
    }
    case WUX_TK_IDENT:
      node = make<WuxCVarRef>(identifier());
      break;
    case WUX_TK_THIS:
      node = make<WuxCThis>(start, end);
      break;
    case WUX_TK_NULL:
      node = make<WuxCNull>(start, end);
      break;
    case WUX_TK_TRUE:
      node = make<WuxCTrue>(start, end);
      break;
    case WUX_TK_FALSE:
      node = make<WuxCFalse>(start, end);
      break;
    case WUX_TK_ARGUMENTS:
      node = make<WuxCArguments>(start, end);
      break;
    case WUX_TK_DELETE:
    case WUX_TK_TYPEOF:
    case WUX_TK_VOID:
    case WUX_TK_PLUS:
    case WUX_TK_MINUS:
    case WUX_TK_TILDE:
    case WUX_TK_NOT:
    case WUX_TK_INC:
    case WUX_TK_DEC: {
      const int op = token_.kind;
      consume();
      // Level 14 takes in the postfix steps but no binary operator: -a.b * c is (-(a.b)) * c.
      WuxCExpression* operand = expression(14);
      return make<WuxCUnaryOp>(start, operand->end, op, 0, operand);
    }
    case WUX_TK_NEW: {
      consume();
      WuxCExpression* constructor = expression(16);
      // The parentheses may be missing: new a has an empty argument list and ends where the
      // constructor ends.
      WuxStatementList args;
      int last = constructor->end;
      if (token_.kind == WUX_TK_OPAREN) {
        consume();
        args = argumentList(WUX_TK_CPAREN);
        expect(WUX_TK_CPAREN, PARSE_MISSING_CPAREN);
        last = token_.end;
        consume();
      }
      return make<WuxCNew>(start, last, constructor, args);
    }
    case WUX_TK_OPAREN: {
      consume();
      WuxCExpression* inner = expression(0);
      expect(WUX_TK_CPAREN, PARSE_MISSING_CPAREN);
      consume();
      // The inner node comes back with its own start and end, without the parentheses; the
      // grouping lives on only in the shape of the tree.
      return inner;
    }
    case WUX_TK_READ_ERROR:
    case WUX_TK_ERROR:
      raiseLexical();
    default:
      raise(PARSE_MISSING_EXP, start, -1);
  }
  consume();
  return node;
}

// Leaves the closing token for the caller to check. Level 2 makes the comma a separator: f(a, b)
// has two arguments, f((a, b)) has one.
WuxStatementList WuxStdParser::argumentList(int close) {
  std::vector<WuxCAst*> items;
  if (token_.kind != close) {
    items.push_back(expression(2));
    while (token_.kind == WUX_TK_COMMA) {
      consume();
      items.push_back(expression(2));
    }
  }
  return makeList(items);
}
