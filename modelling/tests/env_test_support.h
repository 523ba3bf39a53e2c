// Helpers of the environment tests: scoped environment variables.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// Sets (or unsets, with a null value) an environment variable and restores it when it ends.
class ScopedEnvVar {
public:
  ScopedEnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnvVar() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnvVar(const ScopedEnvVar&) = delete;
  ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

private:
  std::string name_;
  std::optional<std::string> old_;
};

// Pooling on and the default limit, whatever the test run's settings.
struct PoolingOn {
  ScopedEnvVar noManager{"KIV_NO_MEMORY_MANAGER", nullptr};
  ScopedEnvVar limit{"KIV_MEMORY_MANAGER_LIMIT", nullptr};
};

// Pooling off and the default limit.
struct PoolingOff {
  ScopedEnvVar noManager{"KIV_NO_MEMORY_MANAGER", "1"};
  ScopedEnvVar limit{"KIV_MEMORY_MANAGER_LIMIT", nullptr};
};

#include "kiv/extractable.h"

// The smallest extractable: no sub-extractables; counts its deletions.
class EnvTestExtractable : public KivExtractableI {
public:
  explicit EnvTestExtractable(KivEnvI* env, int* deleted = nullptr) : KivExtractableI(env), deleted_(deleted) {}
  ~EnvTestExtractable() override {
    if (deleted_ != nullptr) ++*deleted_;
  }
  void* extractHook(KivAlgorithmI*, void*) override { return nullptr; }
  void* removeHook(KivAlgorithmI*, void*) override { return nullptr; }
  void* removeHook2(KivAlgorithmI*, void*) override { return nullptr; }
  void visitSubExtractables(KivExtractableVisitor*) override {}

private:
  int* deleted_;
};
