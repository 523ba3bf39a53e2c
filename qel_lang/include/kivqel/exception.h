// Base of the exceptions of the QEL language runtime.
#pragma once

#include "kiv/exception.h"

// A language runtime error; getMessage is the formatted diagnostic text.
class KivQelException : public KivException {
public:
  // The message is copied.
  explicit KivQelException(const char* message);
  KivQelException(const KivQelException&) = default;
  KivQelException& operator=(const KivQelException&) = default;
  ~KivQelException() override;
};
