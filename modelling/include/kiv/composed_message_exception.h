// Base of the exceptions that carry objects rather than a text: without a stored message,
// getMessage composes the text from print each time it is asked.
#pragma once

#include <string>

#include "kiv/exception.h"

class KivComposedMessageException : public KivException {
public:
  explicit KivComposedMessageException(const char* message = nullptr, KivBool copy = 0) : KivException(message, copy) {}
  KivComposedMessageException(const KivComposedMessageException&) = default;
  KivComposedMessageException& operator=(const KivComposedMessageException&) = default;
  ~KivComposedMessageException() override;

  // The stored message when there is one, else the text written by print (valid until the next
  // call on this exception).
  const char* getMessage() const override;

private:
  mutable std::string composed_;
};
