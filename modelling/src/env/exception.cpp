#include "kiv/exception.h"

#include <cstring>
#include <new>
#include <ostream>
#include <sstream>
#include <string>

namespace {

// A private copy of `text` (length + 1 bytes); KivMemoryException when it cannot be made.
char* copyMessage(const char* text) {
  std::size_t n = std::strlen(text) + 1;
  char* copy = new (std::nothrow) char[n];
  if (copy == nullptr) throw KivMemoryException();
  std::memcpy(copy, text, n);
  return copy;
}

}  // namespace

KivQuietException::KivQuietException(const char* message, KivBool copy) : message_(message), ownsMessage_(copy) {
  if (message != nullptr && copy) {
    message_ = copyMessage(message);
    ownsMessage_ = 1;
  } else {
    ownsMessage_ = 0;
  }
}

KivQuietException::KivQuietException(const KivQuietException& other)
    : message_(other.message_), ownsMessage_(other.ownsMessage_) {
  if (ownsMessage_ && other.message_ != nullptr) message_ = copyMessage(other.message_);
}

KivQuietException& KivQuietException::operator=(const KivQuietException& other) {
  if (this == &other) return *this;
  const char* message = other.message_;
  if (other.ownsMessage_ && message != nullptr) message = copyMessage(message);
  if (ownsMessage_) delete[] message_;
  message_ = message;
  ownsMessage_ = other.ownsMessage_;
  return *this;
}

KivQuietException::~KivQuietException() {
  if (ownsMessage_) delete[] message_;
}

const char* KivQuietException::getMessage() const { return message_ != nullptr ? message_ : ""; }

void KivQuietException::print(std::ostream& os) const { os << getMessage(); }

void KivQuietException::end() {}

KivException::KivException(const char* message, KivBool copy) : KivQuietException(message, copy) {}
KivException::~KivException() = default;

KivWrongUsage::KivWrongUsage(const char* message, KivBool copy) : KivException(message, copy) {}
KivWrongUsage::~KivWrongUsage() = default;

#define KIV_DEFINE_MESSAGE_EXCEPTION(Class, Base, Text)                    \
  const char* const Class::DefaultMessage = Text;                          \
  Class::Class() : Base(DefaultMessage) {}                                 \
  Class::Class(const char* message, KivBool copy) : Base(message, copy) {} \
  Class::~Class() = default;

KIV_DEFINE_MESSAGE_EXCEPTION(KivMemoryException, KivException, "not enough memory")
KIV_DEFINE_MESSAGE_EXCEPTION(KivEnvAllocatorThreadMismatch, KivException, "env allocator thread mismatch.")
KIV_DEFINE_MESSAGE_EXCEPTION(KivEnvAllocationDisabled, KivException, "env allocation disabled.")
KIV_DEFINE_MESSAGE_EXCEPTION(KivEmptyHandleException, KivException, "Using empty handle.")
KIV_DEFINE_MESSAGE_EXCEPTION(KivBadConversion, KivException,
                             "Bad Conversion between an integer object and a numeric object.")
KIV_DEFINE_MESSAGE_EXCEPTION(KivNotImplemented, KivException, "Feature Not Implemented.")
KIV_DEFINE_MESSAGE_EXCEPTION(KivNotSupportedOperation, KivException, "Operation Not Supported.")

KivEnvironmentMismatch::KivEnvironmentMismatch(const char* message, KivBool copy) : KivException(message, copy) {}
KivEnvironmentMismatch::~KivEnvironmentMismatch() = default;

KivNoChangeDuringSearchException::KivNoChangeDuringSearchException(const char* message, KivBool copy)
    : KivException(message, copy) {}
KivNoChangeDuringSearchException::~KivNoChangeDuringSearchException() = default;

const char* const KivParsingNumberMismatch::DefaultMessage = "Problem parsing this string";

KivParsingNumberMismatch::KivParsingNumberMismatch(const char* text, std::int32_t kind)
    : KivException(DefaultMessage), text_(text), kind_(kind) {}
KivParsingNumberMismatch::~KivParsingNumberMismatch() = default;

char* KivStreamToNewString(const std::ostringstream& stream) {
  std::string text = stream.str();
  char* copy = new (std::nothrow) char[text.size() + 1];
  if (copy == nullptr) throw KivMemoryException();
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}
