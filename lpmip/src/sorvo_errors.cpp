// Errors of the solver binding.
#include <cstring>

#include "kiv/sorvo.h"
#include "sorvo/sorvo.h"

// A null message becomes the empty string before it reaches the base class. status_ carries the
// library's code when raiseError throws, and -1 in the more specific exceptions below, which
// report conditions found by the binding itself.
KivSorvo::Exception::Exception(const char* message, KivInt status)
    : KivAlgorithm::Exception(message != nullptr ? message : "", 1), status_(status) {}
KivSorvo::Exception::~Exception() = default;

KivSorvo::UnknownExtractableException::UnknownExtractableException(KivExtractableI* extractable)
    : Exception("UnknownExtractableException: extractable is not known to KivSorvo algorithm", -1),
      extractable_(extractable) {}
KivSorvo::UnknownExtractableException::~UnknownExtractableException() = default;

KivSorvo::ExtractedConstraintException::ExtractedConstraintException(KivExtractableI* constraint)
    : Exception("ExtractedConstraintException: constraint already extracted", -1), constraint_(constraint) {}
KivSorvo::ExtractedConstraintException::~ExtractedConstraintException() = default;

// cut_ can be null: addCutRows passes nullptr when the extracted set as a whole gains a column or
// a quadratic constraint, because that test does not tell which constraint caused it.
KivSorvo::InvalidCutException::InvalidCutException(KivExtractableI* cut)
    : Exception("InvalidCutException: invalid cut", -1), cut_(cut) {}
KivSorvo::InvalidCutException::~InvalidCutException() = default;

KivSorvo::MultipleObjException::MultipleObjException(KivExtractableI* objective)
    : Exception("MultipleObjException: KivSorvo can not handle multiple objectives", -1), objective_(objective) {}
KivSorvo::MultipleObjException::~MultipleObjException() = default;

KivSorvo::MultipleConversionException::MultipleConversionException(KivExtractableI* conversion,
                                                                   const KivExtractableArray& variables)
    : Exception("MultipleConversionException: KivSorvo can not handle multiple variable type conversions", -1),
      conversion_(conversion),
      variables_(variables) {}
KivSorvo::MultipleConversionException::~MultipleConversionException() = default;

// Text already in errorText_ takes precedence over the library's text for code, which is looked up
// only while the buffer is empty. The status of the exception is code in both cases.
void KivSorvoI::raiseError(int code) {
  if (errorText_[0] == '\0') {
    // The library's text for the code (its own buffer size), cut to the object's buffer.
    char text[SVO_MESSAGEBUFSIZE] = {};
    SVOLgeterrorstring(svoEnv_, code, text);
    std::size_t n = std::strlen(text);
    // One byte stays reserved for the terminator, so a buffer of 8 would take at most 7
    // characters.
    if (n >= sizeof(errorText_)) n = sizeof(errorText_) - 1;
    std::memcpy(errorText_, text, n);
    errorText_[n] = '\0';
  }
  // The exception keeps its own copy of the text: later library messages overwrite the buffer.
  throw KivSorvo::Exception(errorText_, code);
}

// Throws the exception type of KivAlgorithm, which carries no library status.
void KivSorvoI::throwNotExtracted(KivExtractableI* extractable) {
  throw KivAlgorithm::NotExtractedException(this, extractable);
}
