// Helpers of the tests of any-typed expressions, comprehensions, generators and aggregates.
#pragma once

#include <sstream>
#include <string>

#include "kiv/env.h"
#include "kiv/extractable.h"
#include "modelling_test_support.h"

namespace lang_test {

// An environment ended when the holder goes.
class Env {
public:
  Env() = default;
  ~Env() { env_.end(); }
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  KivEnvI* impl() const { return env_.getImpl(); }
  KivEnv handle() const { return env_; }
  operator KivEnvI*() const { return env_.getImpl(); }

private:
  KivEnv env_;
};

inline std::string displayOf(const KivExtractableI* object) { return displayed(object); }

template <class E>
std::string printOf(const E& e) {
  std::ostringstream os;
  e.print(os);
  return os.str();
}

}  // namespace lang_test
