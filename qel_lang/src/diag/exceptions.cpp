#include <memory>
#include <ostream>

#include "kivqel/exception.h"
#include "kivqel/location.h"

KivQelException::~KivQelException() = default;

const char* KivQelException::getMessage() const { return getQelMessage()->getText(); }

void KivQelException::print(std::ostream& os) const { os << getMessage(); }

void KivQelException::end() {}

const KivQelLocationI* KivQelException::getLocation() const { return &KivQelUnknownLocation; }

KivQelExceptionImpl::KivQelExceptionImpl(const KivQelMessageKey* key, const KivQelLocationI* location)
    : message_(key), location_(location) {}

KivQelExceptionImpl::KivQelExceptionImpl(const KivQelMessageImpl& message, const KivQelLocationI* location)
    : message_(message), location_(location) {}

KivQelExceptionImpl::KivQelExceptionImpl(const KivQelExceptionImpl& other)
    : KivQelException(other), message_(other.message_), location_(other.location_) {}

KivQelExceptionImpl::~KivQelExceptionImpl() = default;

const KivQelLocationI* KivQelExceptionImpl::getLocation() const {
  return location_ != nullptr ? location_ : &KivQelUnknownLocation;
}

KivQelInternal::KivQelInternal(const char* text, const char* file, std::int32_t line)
    : KivQelExceptionImpl(KivQelKeyId::INTERNAL_004_INTERNAL_ERROR_LOC) {
  addStringArgument(text);
  addStringArgument(file);
  addIntArgument(line);
}

KivQelInternal::~KivQelInternal() = default;

KivQelNotYet::KivQelNotYet(const char* description, const char* file, std::int32_t line)
    : KivQelInternal(KivQelKeyId::INTERNAL_005_INTERNAL_ERROR1_LOC) {
  addStringArgument("NOT YET");
  addStringArgument(description);
  addStringArgument(file);
  addIntArgument(line);
}

KivQelNotYet::~KivQelNotYet() = default;

KivQelAssertFailed::KivQelAssertFailed(const char* file, std::int32_t line)
    : KivQelInternal("ASSERTION FAILED", file, line) {}

KivQelAssertFailed::~KivQelAssertFailed() = default;

KivQelUnhandledError::KivQelUnhandledError() : KivQelExceptionImpl(KivQelKeyId::GENERAL_006_HANDLER_UNHANDLED) {}

KivQelUnhandledError::~KivQelUnhandledError() = default;

KivQelImplMissing::KivQelImplMissing(const char* file, std::int32_t line)
    : message_(new KivQelMessageImpl(KivQelKeyId::INTERFACE_019_IMPL_MISSING)) {
  message_->addStringArgument(file != nullptr ? file : "");
  message_->addIntArgument(line);
}

KivQelImplMissing::KivQelImplMissing(const KivQelImplMissing& other)
    : KivQelException(other), message_(other.message_ != nullptr ? new KivQelMessageImpl(*other.message_) : nullptr) {}

KivQelImplMissing::~KivQelImplMissing() { delete message_; }

KivQelMessage* KivQelImplMissing::getQelMessage() const {
  if (message_ == nullptr) throw KivQelAssertFailed("kivqelerrorhandler", 622);
  return message_;
}

KivQelAbort::~KivQelAbort() = default;

KivQelMessageImpl& KivQelAbort::SharedMessage() {
  static KivQelMessageImpl message(KivQelKeyId::GENERAL_007_ABORTED);
  return message;
}

KivQelMessage* KivQelAbort::getQelMessage() const { return &SharedMessage(); }

KivQelHandledError::~KivQelHandledError() = default;

void KivQelThrowText(const char* text) {
  KivQelExceptionImpl error(KivQelKeyId::QEL_EXCEPTION);
  error.addStringArgument(text);
  throw error;
}
