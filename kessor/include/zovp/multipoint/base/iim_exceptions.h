// The errors of the multi-point search's selectors and evaluators.
#pragma once

#include <ostream>

#include "kiv/exception.h"

class KivKSRIIMEmptyHandleException : public KivException {
public:
  explicit KivKSRIIMEmptyHandleException(const char* message) : KivException(message) {}
};

class KivKSRIIM {
public:
  // Printed as "KivKSRIIM: " and the message.
  class RawException : public KivException {
  public:
    explicit RawException(const char* message) : KivException(message) {}
    void print(std::ostream& os) const override { os << "KivKSRIIM: " << getMessage(); }
  };
};
