// Raisers of the front end's internal errors (programming errors of the passes, not model errors).
#pragma once

// KivQelAssertFailed: "ASSERTION FAILED", the module and the line.
[[noreturn]] void KivQelFailAssert(const char* module, int line);
// KivQelInternal "INTERNAL_001-INTERNAL_ERROR" with one text.
[[noreturn]] void KivQelFailInternal(const char* text);
// KivQelInternal "INTERNAL_004-INTERNAL_ERROR_LOC": the text, the module and the line.
[[noreturn]] void KivQelFailInternalLoc(const char* text, const char* module, int line);
// KivQelInternal "INTERNAL_005-INTERNAL_ERROR1_LOC": the text, a detail, the module and the line.
[[noreturn]] void KivQelFailInternal1Loc(const char* text, const char* detail, const char* module, int line);
