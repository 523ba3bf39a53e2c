// The process-wide state of the last XML parse error: level 0 when none, 1 for
// END_OF_DOCUMENT_EXPECTED, 2 for every other error; the error's number and its line. The parser
// records into it and never clears it: callers clear it before reading.
#pragma once

enum KivXmlParseErrorCode : int {
  KivXmlInvalidDocument = 1,
  KivXmlEmptyDocument = 2,
  KivXmlEarlyEndOfDocument = 3,
  KivXmlEndOfDocumentExpected = 4,
  KivXmlEndOfDocumentUnexpected = 5,
  KivXmlInvalidVersionInfo = 6,
  KivXmlInvalidSdDeclaration = 7,
  KivXmlInvalidExternalId = 8,
  KivXmlInvalidDeclarationEnd = 9,
  KivXmlInvalidCommentChars = 10,
  KivXmlReservedPiTargetName = 11,
  KivXmlInvalidCData = 12,
  KivXmlInvalidEncodingName = 13,
  KivXmlInvalidEncodingDeclaration = 14,
  KivXmlInvalidTagName = 15,
  KivXmlUnexpectedTagSymbol = 16,
  KivXmlEndTagExpected = 17,
  KivXmlEndTagNotMatched = 18,
  KivXmlInvalidTagEnd = 19,
  KivXmlEqualSignExpected = 20,
  KivXmlInvalidAttributeValue = 21,
  KivXmlInvalidReferenceDeclaration = 22,
  KivXmlInvalidCharRefDeclaration = 23,
  KivXmlInvalidDocTypeName = 24,
  KivXmlNoElementMade = 25,
  KivXmlNestingTooDeep = 26,
};

// Elements nest at most this deep; a deeper start tag is NESTING_TOO_DEEP.
inline constexpr int KivXmlMaxNesting = 10000;

bool KivXmlHasParseError();
// Copies the state out and answers the error's name ("END_TAG_NOT_MATCHED" ...), null for 8, 25 and
// numbers without name.
const char* KivXmlGetParseError(int& level, int& code, int& line);
void KivXmlClearParseError();
void KivXmlSetParseError(int level, int code, int line);
// The name of an error number, or null.
const char* KivXmlParseErrorName(int code);
