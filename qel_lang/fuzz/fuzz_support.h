// Shared set-up of the fuzz targets: an environment, a silent error handler and a model source over
// the fuzzer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "kiv/env.h"
#include "kivqel/qel.h"

class FuzzModel {
public:
  FuzzModel(const std::uint8_t* data, std::size_t size) {
    KivEnvI* env = env_.getImpl();
    handler_ = new (env) KivQelDefaultErrorHandlerI(env, out_);
    source_ = new (env) KivQelModelSourceI(env, "fuzz.mod");
    source_->setStream(new std::istringstream(std::string(reinterpret_cast<const char*>(data), size)));
    settings_ = new (env) KivQelSettingsI(env, handler_);
  }
  ~FuzzModel() { env_.end(); }
  FuzzModel(const FuzzModel&) = delete;
  FuzzModel& operator=(const FuzzModel&) = delete;

  KivEnvI* env() const { return env_.getImpl(); }
  KivQelModelSourceI* source() const { return source_; }
  KivQelSettingsI* settings() const { return settings_; }
  KivQelErrorHandlerI* handler() const { return handler_; }

private:
  KivEnv env_;
  std::ostringstream out_;
  KivQelDefaultErrorHandlerI* handler_;
  KivQelModelSourceI* source_;
  KivQelSettingsI* settings_;
};
