// The process-wide parse error state.
#include "kivxml/xml_parse_error.h"

namespace {

// Level 0 means that no error is recorded; the parser stores 1 or 2 there.
struct ParseErrorState {
  int level = 0;
  int code = 0;
  int line = 0;
};

// The local static is built on the first call, so the state is ready even for code that runs
// during static initialisation.
ParseErrorState& errorState() {
  static ParseErrorState state;
  return state;
}

}  // namespace

// The code is the index into the table, so a new name has to go at the position of its code; null
// entries keep the places of codes without a name. Code 1 gives INVALID_DOCUMENT, code 8 gives
// null and code 26, the last, gives NESTING_TOO_DEEP.
const char* KivXmlParseErrorName(int code) {
  static const char* const names[] = {nullptr,
                                      "INVALID_DOCUMENT",
                                      "EMPTY_DOCUMENT",
                                      "EARLY_END_OF_DOCUMENT",
                                      "END_OF_DOCUMENT_EXPECTED",
                                      "END_OF_DOCUMENT_UNEXPECTED",
                                      "INVALID_VERSION_INFO",
                                      "INVALID_SD_DECLARATION",
                                      nullptr,
                                      "INVALID_DECLARATION_END",
                                      "INVALID_COMMENT_CHARS",
                                      "RESERVED_PI_TARGET_NAME",
                                      "INVALID_CDATA",
                                      "INVALID_ENCODING_NAME",
                                      "INVALID_ENCODING_DECLARATION",
                                      "INVALID_TAG_NAME",
                                      "UNEXPECTED_TAG_SYMBOL",
                                      "END_TAG_EXPECTED",
                                      "END_TAG_NOT_MATCHED",
                                      "INVALID_TAG_END",
                                      "EQUAL_SIGN_EXPECTED",
                                      "INVALID_ATTRIBUTE_VALUE",
                                      "INVALID_REFERENCE_DECLARATION",
                                      "INVALID_CHARREF_DECLARATION",
                                      "INVALID_DOCTYPE_NAME",
                                      nullptr,
                                      "NESTING_TOO_DEEP"};
  constexpr int count = static_cast<int>(sizeof(names) / sizeof(names[0]));
  return code > 0 && code < count ? names[code] : nullptr;
}

bool KivXmlHasParseError() { return errorState().level != 0; }

// Without an error the three outputs are 0 and the result is null. A null result alone does not
// prove that there is no error, since some codes have no name; the level does.
const char* KivXmlGetParseError(int& level, int& code, int& line) {
  const ParseErrorState& state = errorState();
  level = state.level;
  code = state.code;
  line = state.line;
  return KivXmlParseErrorName(code);
}

void KivXmlClearParseError() { errorState() = ParseErrorState(); }

// Replaces whatever was recorded before; keeping the first error of a parse is the work of the
// parser's failAt.
void KivXmlSetParseError(int level, int code, int line) { errorState() = ParseErrorState{level, code, line}; }
