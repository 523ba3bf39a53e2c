// Exception roots of the modelling layer and the exceptions of the environment and its memory.
#pragma once

#include <iosfwd>

#include "kiv/types.h"

// Root of every exception of the system: a message text, optionally owned.
class KivQuietException {
public:
  // Stores the message; when both the message and the copy flag are set, a private copy is made.
  explicit KivQuietException(const char* message = nullptr, KivBool copy = 0);
  KivQuietException(const KivQuietException& other);
  KivQuietException& operator=(const KivQuietException& other);
  virtual ~KivQuietException();

  // The message, or an empty text when there is none.
  virtual const char* getMessage() const;
  // Writes getMessage() to the stream.
  virtual void print(std::ostream& os) const;
  // Releases what the exception holds beyond its message.
  virtual void end();

  KivBool ownsMessage() const { return ownsMessage_; }

protected:
  const char* message_;
  KivBool ownsMessage_;
};

// Base of almost every error of the modelling layer, the language runtime and the solvers.
class KivException : public KivQuietException {
public:
  explicit KivException(const char* message = nullptr, KivBool copy = 0);
  KivException(const KivException&) = default;
  KivException& operator=(const KivException&) = default;
  ~KivException() override;
};

// A usage error detected by the program.
class KivWrongUsage : public KivException {
public:
  explicit KivWrongUsage(const char* message = nullptr, KivBool copy = 0);
  KivWrongUsage(const KivWrongUsage&) = default;
  KivWrongUsage& operator=(const KivWrongUsage&) = default;
  ~KivWrongUsage() override;
};

// Declares an exception class with a fixed default message that may be replaced by a given one.
#define KIV_DECLARE_MESSAGE_EXCEPTION(Class, Base)         \
  class Class : public Base {                              \
  public:                                                  \
    static const char* const DefaultMessage;               \
    Class();                                               \
    explicit Class(const char* message, KivBool copy = 0); \
    Class(const Class&) = default;                         \
    Class& operator=(const Class&) = default;              \
    ~Class() override;                                     \
  }

// "not enough memory"
KIV_DECLARE_MESSAGE_EXCEPTION(KivMemoryException, KivException);
// "env allocator thread mismatch."
KIV_DECLARE_MESSAGE_EXCEPTION(KivEnvAllocatorThreadMismatch, KivException);
// "env allocation disabled."
KIV_DECLARE_MESSAGE_EXCEPTION(KivEnvAllocationDisabled, KivException);
// "Using empty handle."
KIV_DECLARE_MESSAGE_EXCEPTION(KivEmptyHandleException, KivException);
// "Bad Conversion between an integer object and a numeric object."
KIV_DECLARE_MESSAGE_EXCEPTION(KivBadConversion, KivException);
// "Feature Not Implemented."
KIV_DECLARE_MESSAGE_EXCEPTION(KivNotImplemented, KivException);
// "Operation Not Supported."
KIV_DECLARE_MESSAGE_EXCEPTION(KivNotSupportedOperation, KivException);

// Operands of different environments; the message is given by the raiser.
class KivEnvironmentMismatch : public KivException {
public:
  explicit KivEnvironmentMismatch(const char* message = nullptr, KivBool copy = 0);
  KivEnvironmentMismatch(const KivEnvironmentMismatch&) = default;
  KivEnvironmentMismatch& operator=(const KivEnvironmentMismatch&) = default;
  ~KivEnvironmentMismatch() override;
};

// A change refused while an algorithm searches; the message is given by the raiser.
class KivNoChangeDuringSearchException : public KivException {
public:
  explicit KivNoChangeDuringSearchException(const char* message = nullptr, KivBool copy = 0);
  KivNoChangeDuringSearchException(const KivNoChangeDuringSearchException&) = default;
  KivNoChangeDuringSearchException& operator=(const KivNoChangeDuringSearchException&) = default;
  ~KivNoChangeDuringSearchException() override;
};

// A text that could not be parsed as a number: "Problem parsing this string".
class KivParsingNumberMismatch : public KivException {
public:
  enum Kind : std::int32_t {
    IntegerLeftOver = 0,  // an integer text with characters left over
    NumberLeftOver = 1,   // a number text with characters left over
    OutOfRange = 2,       // a value out of range
  };
  static const char* const DefaultMessage;
  // The text is not copied: it must outlive the exception.
  KivParsingNumberMismatch(const char* text, std::int32_t kind);
  KivParsingNumberMismatch(const KivParsingNumberMismatch&) = default;
  KivParsingNumberMismatch& operator=(const KivParsingNumberMismatch&) = default;
  ~KivParsingNumberMismatch() override;

  const char* getText() const { return text_; }
  std::int32_t getKind() const { return kind_; }

private:
  const char* text_;
  std::int32_t kind_;
};

// A new character array (from the general heap, owned by the caller, delete[]) holding the
// stream's text; KivMemoryException when it cannot be allocated.
char* KivStreamToNewString(const std::ostringstream& stream);
