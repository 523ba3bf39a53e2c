// Exceptions of the CP solver API that the engine kernel raises.
#pragma once

#include "kiv/algorithm.h"
#include "kiv/exception.h"

class KivCP {
public:
  // An error of the CP solver carrying a message text.
  class Exception : public KivAlgorithm::Exception {
  public:
    explicit Exception(const char* message = nullptr, KivBool copy = 0) : KivAlgorithm::Exception(message, copy) {}
  };
  // A usage error with a code and a text.
  class WrongUsage : public Exception {
  public:
    WrongUsage(int code, const char* message) : Exception(message), code_(code) {}
    int getCode() const { return code_; }

  private:
    int code_;
  };
  // An operation refused in the current state of the object (a code and a text).
  class WrongContext : public Exception {
  public:
    WrongContext(int code, const char* message) : Exception(message), code_(code) {}
    int getCode() const { return code_; }

  private:
    int code_;
  };
  // An empty handle given to a maker.
  class EmptyHandle : public Exception {
  public:
    explicit EmptyHandle(const char* message) : Exception(message) {}
  };
  // An array size that is not positive.
  class SizeMustBePositive : public Exception {
  public:
    explicit SizeMustBePositive(const char* message = "Size must be positive") : Exception(message) {}
  };
  // An error raised by a propagator; carries the message and an integer code.
  class PropagatorException : public Exception {
  public:
    PropagatorException(int code, const char* message, KivBool copy = 1) : Exception(message, copy), code_(code) {}
    int getCode() const { return code_; }

  private:
    int code_;
  };
};
