// The message catalogue of the interpreter: every diagnostic is a numbered, named format.
#pragma once

#include <iosfwd>

#include <string>
#include <vector>

#include "wuxscript/tempbuffer.h"

#define WUX_MESSAGES(X)                                                                                            \
  X(IO_READ_ERROR, "read error")                                                                                   \
  X(IO_LINE_TOO_LONG, "line too long (max %0 characters)")                                                         \
  X(TOKEN_BAD_DIGIT, "bad digit %0")                                                                               \
  X(TOKEN_INT_OVERFLOW, "overflow in integral constant")                                                           \
  X(TOKEN_FLOAT_OVERFLOW, "overflow in floating-point constant")                                                   \
  X(TOKEN_FLOAT_UNDERFLOW, "underflow in floating-point constant")                                                 \
  X(TOKEN_BAD_EXPONENT, "bad floating-point number exponent")                                                      \
  X(TOKEN_NEWLINE_STRING, "newline in a string")                                                                   \
  X(TOKEN_EOS_STRING, "end of stream in a string")                                                                 \
  X(TOKEN_BAD_STRING_ESCAPE, "bad escape sequence '%0'")                                                           \
  X(TOKEN_BAD_CHAR, "illegal character %0")                                                                        \
  X(TOKEN_EOS_COMMENT, "end of stream in a comment")                                                               \
  X(PARSE_ELSE_NO_IF, "'else' without a 'if'")                                                                     \
  X(PARSE_IN_WITHOUT_FOR, "'in' can be used only in a 'for/in' loop")                                              \
  X(PARSE_RESERVED, "illegal use of a reserved keyword")                                                           \
  X(PARSE_TOO_MANY_CPAREN, "too many ')'")                                                                         \
  X(PARSE_TOO_MANY_CBRACE, "too many '}'")                                                                         \
  X(PARSE_TOO_MANY_CBRACKET, "missing '['")                                                                        \
  X(PARSE_MISSING_SEMI, "missing ';'")                                                                             \
  X(PARSE_MISSING_COLON, "missing ':'")                                                                            \
  X(PARSE_MISSING_NEWLINE_OR_SEMI, "missing ';' or newline between statements")                                    \
  X(PARSE_MISSING_OBRACE, "missing '{'")                                                                           \
  X(PARSE_MISSING_CBRACE, "missing '}'")                                                                           \
  X(PARSE_MISSING_OPAREN, "missing '('")                                                                           \
  X(PARSE_MISSING_CPAREN, "missing ')'")                                                                           \
  X(PARSE_MISSING_CBRACKET, "missing ']'")                                                                         \
  X(PARSE_MISSING_VAR_IDENT, "missing variable name")                                                              \
  X(PARSE_MISSING_FUN_IDENT, "missing function name")                                                              \
  X(PARSE_MISSING_PARAM_LIST, "missing '(' for starting parameter list")                                           \
  X(PARSE_MISSING_PARAM_IDENT, "bad parameter name")                                                               \
  X(PARSE_MISSING_COMMA, "missing ','")                                                                            \
  X(PARSE_MISSING_FOR_IN_VAR, "missing loop variable")                                                             \
  X(PARSE_MISSING_EXP, "missing expression")                                                                       \
  X(PARSE_BAD_PROPNAME, "bad property name")                                                                       \
  X(PARSE_MISSING_FUN_DECLARATION, "missing function declaration")                                                 \
  X(COM_VAR_REDECLARED, "multiple declarations for '%0'")                                                          \
  X(COM_REPEATED_PARAM, "repeated parameter '%0'")                                                                 \
  X(COM_NOT_LVALUE, "this expression cannot be assigned")                                                          \
  X(COM_NOT_ONE_INDEX, "the '[]' operator requires one argument")                                                  \
  X(COM_RETURN_OUTSIDE_FUN, "'return' outside of a function")                                                      \
  X(COM_BREAK_OUTSIDE_LOOP, "'break' outside of a loop")                                                           \
  X(COM_CONTINUE_OUTSIDE_LOOP, "'continue' outside of a loop")                                                     \
  X(COM_BAD_DECL_SYNTAX, "bad declaration syntax")                                                                 \
  X(COM_NESTED_FUNCTION_DEF, "cannot define nested functions")                                                     \
  X(COM_EVAL_FUNCTION_DEF, "cannot define functions in eval")                                                      \
  X(COM_DEBUGGER_FUNCTION_DEF, "cannot define functions in the debugger")                                          \
  X(COM_FORBIDDEN_FUNCTION_DEF, "function definitions are not allowed")                                            \
  X(COM_FUNCTION_DEF_ONLY, "only function definitions are allowed")                                                \
  X(TEST_MISSING_CHECK_CLAUSE, "missing check clause in test")                                                     \
  X(TEST_MISSING_MSG_IDENT, "missing error identifier")                                                            \
  X(TEST_STMT_NOT_BOL, "statement does not start at column 0")                                                     \
  X(TEST_CHECK_NOT_BOL, "check clause does not start at column 0")                                                 \
  X(ERROR_WARNING, "Warning")                                                                                      \
  X(ERROR_LINE, "line")                                                                                            \
  X(ERROR_USER_INTERRUPTION, "User interruption!")                                                                 \
  X(ERROR_IN_TOSTRING, "error when converting to a string")                                                        \
  X(RT_NOT_FUNCTION, "not a function")                                                                             \
  X(RT_NOT_CONSTRUCTOR, "not a constructor")                                                                       \
  X(RT_CANNOT_ADD_PROPERTIES, "cannot add properties to this value")                                               \
  X(RT_CANNOT_SET_PROPERTY, "cannot set the '%0' property")                                                        \
  X(RT_CANNOT_DELETE_PROPERTY, "cannot delete the '%0' property")                                                  \
  X(RT_CANNOT_ADD_LOCAL_VAR, "cannot create a local variable")                                                     \
  X(RT_CANNOT_DELETE_LOCAL_VAR, "cannot delete a local variable")                                                  \
  X(RT_CANNOT_CONVERT_TO_NUMBER, "cannot convert to a number")                                                     \
  X(RT_CANNOT_CONVERT_TO_INT, "cannot convert to an integer")                                                      \
  X(RT_UNKNOWN_VAR, "unknown variable '%0'")                                                                       \
  X(RT_UNKNOWN_FUNCTION, "unknown function '%0'")                                                                  \
  X(RT_UNKNOWN_METHOD, "undefined method '%0'")                                                                    \
  X(RT_UNKNOWN_PROPERTY, "unknown property '%0'")                                                                  \
  X(RT_ARGUMENTS_OUTSIDE_FUN, "'arguments' referenced outside of a function")                                      \
  X(RT_TOO_MANY_ARGS, "too many arguments")                                                                        \
  X(RT_NOT_ENOUGH_ARGS, "not enough arguments")                                                                    \
  X(RT_DISPLACED_METHOD, "method applied to the wrong object type")                                                \
  X(RT_EVAL_COMPILATION, "parser error: %0")                                                                       \
  X(RT_NOT_POSITIVE_INT, "not a positive integer")                                                                 \
  X(RT_STACK_OVERFLOW, "stack overflow")                                                                           \
  X(RT_BAD_DATE_SYNTAX, "incorrect date syntax")                                                                   \
  X(RT_SORT_FN_BAD_RETURN, "incorrect return value for a comparison function")                                     \
  X(RT_CANNOT_READ_FILE, "cannot open file %0")                                                                    \
  X(RT_CANNOT_FIND_FILE, "cannot find file %0")                                                                    \
  X(RT_LOAD_COMPILATION, "syntax error: %0")                                                                       \
  X(RT_DELETED_PROXY, "reference to a deleted object")                                                             \
  X(RT_WRONG_TYPE, "not of type '%0'")                                                                             \
  X(RT_UNDEFINED_MESSAGE, "undefined message '%0'")                                                                \
  X(RT_BAD_FORMAT_ARITY, "bad format arity %0 (expected %1)")                                                      \
  X(RT_OTHER, "%0")                                                                                                \
  X(SET_DATE_IMPOSSIBLE, "cannot call %0 (%1) on the date")                                                        \
  X(CIDE_IN_FUNCTION, "in function")                                                                               \
  X(CIDE_NO_PREV_FRAME, "No previous frame.")                                                                      \
  X(CIDE_NO_NEXT_FRAME, "No next frame.")                                                                          \
  X(CIDE_HELP,                                                                                                     \
    "Debugger commands are:\n$b\tPrint a backtrace.\n$u\tUp to the previous call frame.\n$d\tDown to the next "    \
    "call frame.\n$w\tPrint the current location.\n$h\tPrint this help.\n$c\tContinue the execution.\n$s\tStep.\n" \
    "$n\tStep over the next statement.\n$r\tStep out of the current call frame.\n$q\tQuit the debugger.\nAny "     \
    "other command is interpreted as a plain script command.\n")                                                   \
  X(CIDE_WELCOME, "In debugger. Type '$h' for help.")                                                              \
  X(CIDE_STOPPED, "Stopped at")                                                                                    \
  X(CIDE_CANNOT_CONTINUE_ERROR, "Cannot continue after an error.\nUse $q to quit the debugger.\n")                 \
  X(CIDE_RUNNING_TEST_LINE, "Running test on line")                                                                \
  X(CIDE_TEST_FAILED, "Test failed at")                                                                            \
  X(CIDE_COMPILATION_ERRORS, "Compilation errors")                                                                 \
  X(CIDE_RUNTIME_ERROR, "Runtime error")                                                                           \
  X(CIDE_VALUE_MISMATCH, "Returned value mismatch.")                                                               \
  X(CIDE_EXPECTED_VALUE, "Expected value")                                                                         \
  X(CIDE_RETURNED_VALUE, "Returned value")                                                                         \
  X(CIDE_FINAL_CONDITION_FALSE, "Final condition is false.")                                                       \
  X(CIDE_ERROR_NOT_SIGNALED, "Expected error not signaled.")                                                       \
  X(GIDE_GLOBAL_ENV, "Global environment")                                                                         \
  X(GIDE_STOPPING_EXECUTION, "Stopping execution.")                                                                \
  X(GIDE_SYNTAX_ERROR, "Syntax error")                                                                             \
  X(GIDE_DEBUGGER_LISTENER, "debugger listener")                                                                   \
  X(GENERIC_SOURCE_CODE, "%0 source code")

enum WuxMessageId : int {
#define WUX_MESSAGE_ID(name, text) name,
  WUX_MESSAGES(WUX_MESSAGE_ID)
#undef WUX_MESSAGE_ID
      WUX_MESSAGE_COUNT
};

// Formats a message text: "%d" is replaced by argument d, "%%" gives "%".
std::string WuxFormatMessage(const std::string& format, const std::vector<std::string>& args);
// One more than the highest placeholder digit of a format; 0 without placeholders.
int WuxFormatArity(const std::string& format);

struct WuxMessageDesc {
  int id;
  std::string name;
  std::string text;
  int arity;
  // "WuxMessageDesc(" name "," id "," arity "," the text quoted ")".
  void print(std::ostream& out) const;
};

class WuxMessageCatalog {
public:
  // Filled with the interpreter's messages, in id order.
  WuxMessageCatalog();
  ~WuxMessageCatalog();
  WuxMessageCatalog(const WuxMessageCatalog&) = delete;
  WuxMessageCatalog& operator=(const WuxMessageCatalog&) = delete;

  WuxMessageDesc* addMessage(int id, const char* name, const char* text);
  WuxMessageDesc* findMessageDesc(int id) const;
  WuxMessageDesc* findMessageDesc(const char* name) const;
  void setFormat(WuxMessageDesc* desc, const char* text);
  int size() const { return descs_.size(); }

private:
  WuxTempBuffer<WuxMessageDesc> descs_;
};

// One message: its description and exactly arity argument texts.
class WuxMessage {
public:
  WuxMessage() = default;
  WuxMessage(const WuxMessageCatalog& catalog, int id, std::vector<std::string> args = {});
  WuxMessage(const WuxMessageCatalog& catalog, int id, const std::string& text0)
      : WuxMessage(catalog, id, std::vector<std::string>{text0}) {}
  WuxMessage(const WuxMessageCatalog& catalog, int id, const std::string& text0, const std::string& text1)
      : WuxMessage(catalog, id, std::vector<std::string>{text0, text1}) {}

  // The formatted text, "[NAME] " first when withId or the PrintMessageId parameter is set.
  std::string getText(bool withId = false) const;
  const WuxMessageDesc* getDesc() const { return desc_; }
  int getId() const { return desc_ ? desc_->id : -1; }
  const std::vector<std::string>& getArgs() const { return args_; }
  // "WuxMessage(" the description ",[" the arguments quoted, separated by "," "])".
  void print(std::ostream& out) const;

private:
  const WuxMessageDesc* desc_ = nullptr;
  std::vector<std::string> args_;
};
