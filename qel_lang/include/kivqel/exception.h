// The exceptions of the language runtime: each carries a diagnostic message and, where it has one,
// a source location.
#pragma once

#include <iosfwd>

#include "kiv/exception.h"
#include "kivqel/message.h"

class KivQelLocationI;

// Root of the language exceptions; abstract.
class KivQelException : public KivException {
public:
  KivQelException() = default;
  KivQelException(const KivQelException&) = default;
  KivQelException& operator=(const KivQelException&) = default;
  ~KivQelException() override;

  // The formatted text of getQelMessage.
  const char* getMessage() const override;
  void print(std::ostream& os) const override;
  void end() override;
  virtual KivQelMessage* getQelMessage() const = 0;
  // KivQelUnknownLocation here; never null.
  virtual const KivQelLocationI* getLocation() const;
};

// A language exception built from a key, arguments added in order, and a location (null: unknown).
class KivQelExceptionImpl : public KivQelException {
public:
  explicit KivQelExceptionImpl(const KivQelMessageKey* key, const KivQelLocationI* location = nullptr);
  explicit KivQelExceptionImpl(KivQelKeyId key, const KivQelLocationI* location = nullptr)
      : KivQelExceptionImpl(KivQelKey(key), location) {}
  KivQelExceptionImpl(const KivQelMessageImpl& message, const KivQelLocationI* location);
  KivQelExceptionImpl(const KivQelExceptionImpl& other);
  KivQelExceptionImpl& operator=(const KivQelExceptionImpl&) = delete;
  ~KivQelExceptionImpl() override;

  KivQelExceptionImpl& addStringArgument(const std::string& text) {
    message_.addStringArgument(text);
    return *this;
  }
  KivQelExceptionImpl& addStringArgument(const char* text) {
    message_.addStringArgument(text);
    return *this;
  }
  KivQelExceptionImpl& addIntArgument(std::int32_t value) {
    message_.addIntArgument(value);
    return *this;
  }
  KivQelExceptionImpl& addLongArgument(KivInt value) {
    message_.addLongArgument(value);
    return *this;
  }
  KivQelExceptionImpl& addNumArgument(KivNum value) {
    message_.addNumArgument(value);
    return *this;
  }
  void setLocation(const KivQelLocationI* location) { location_ = location; }

  KivQelMessage* getQelMessage() const override { return &message_; }
  const KivQelMessageImpl& getMessageImpl() const { return message_; }
  const KivQelLocationI* getLocation() const override;

private:
  mutable KivQelMessageImpl message_;
  const KivQelLocationI* location_;
};

// An internal error: the raiser chooses an INTERNAL key and its arguments; no location.
class KivQelInternal : public KivQelExceptionImpl {
public:
  explicit KivQelInternal(const KivQelMessageKey* key) : KivQelExceptionImpl(key) {}
  explicit KivQelInternal(KivQelKeyId key) : KivQelExceptionImpl(key) {}
  // "INTERNAL_004-INTERNAL_ERROR_LOC": the text, the source file and the line.
  KivQelInternal(const char* text, const char* file, std::int32_t line);
  KivQelInternal(const KivQelInternal&) = default;
  ~KivQelInternal() override;
};

// A case that is not supported: "INTERNAL_005-INTERNAL_ERROR1_LOC" with "NOT YET", the description
// of the case, the source file and the line.
class KivQelNotYet : public KivQelInternal {
public:
  KivQelNotYet(const char* description, const char* file, std::int32_t line);
  KivQelNotYet(const KivQelNotYet&) = default;
  ~KivQelNotYet() override;
};

// A failed internal check: "INTERNAL_004-INTERNAL_ERROR_LOC" with "ASSERTION FAILED", the source
// file and the line.
class KivQelAssertFailed : public KivQelInternal {
public:
  KivQelAssertFailed(const char* file, std::int32_t line);
  KivQelAssertFailed(const KivQelAssertFailed&) = default;
  ~KivQelAssertFailed() override;
};

// A report that the error handler did not take: "GENERAL_006-HANDLER_UNHANDLED".
class KivQelUnhandledError : public KivQelExceptionImpl {
public:
  KivQelUnhandledError();
  KivQelUnhandledError(const KivQelUnhandledError&) = default;
  ~KivQelUnhandledError() override;
};

// An operation a class does not implement: "INTERFACE_019-IMPL_MISSING" with the source file and
// the line.
class KivQelImplMissing : public KivQelException {
public:
  KivQelImplMissing(const char* file, std::int32_t line);
  KivQelImplMissing(const KivQelImplMissing& other);
  KivQelImplMissing& operator=(const KivQelImplMissing&) = delete;
  ~KivQelImplMissing() override;

  // KivQelAssertFailed when the exception has no message.
  KivQelMessage* getQelMessage() const override;

private:
  KivQelMessageImpl* message_;
};

// A carried-out abort: "GENERAL_007-ABORTED", one shared message.
class KivQelAbort : public KivQelException {
public:
  KivQelAbort() = default;
  KivQelAbort(const KivQelAbort&) = default;
  ~KivQelAbort() override;

  KivQelMessage* getQelMessage() const override;
  // The process-wide abort message that the abort raiser reports.
  static KivQelMessageImpl& SharedMessage();
};

// An error that was already reported: the guarded runner only records it.
class KivQelHandledError : public KivQuietException {
public:
  KivQelHandledError() = default;
  KivQelHandledError(const KivQelHandledError&) = default;
  ~KivQelHandledError() override;
};

// Raises KivQelAssertFailed with the raising unit's name and line when the condition is false.
#define KIV_QEL_ASSERT(condition, unit, line)               \
  do {                                                      \
    if (!(condition)) throw KivQelAssertFailed(unit, line); \
  } while (0)

// Raises a KivQelExceptionImpl keyed "-QEL_EXCEPTION" whose text is the given one.
[[noreturn]] void KivQelThrowText(const char* text);
