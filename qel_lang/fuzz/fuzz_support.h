// Shared set-up of the fuzz targets: an environment, a silent error handler and a model source over
// the fuzzer's bytes; a scratch file for the inputs that are read by file name; the generation of
// a model against one data file.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/sorvo.h"
#include "kivqel/data_source.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/qel.h"
#include "zovp/kessor.h"

// A file of this process in the temporary folder, removed at exit; write replaces its contents.
class FuzzScratchFile {
public:
  explicit FuzzScratchFile(const char* suffix) {
    const char* dir = std::getenv("TMPDIR");
    path_ =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/kiv_fuzz_" + std::to_string(getpid()) + suffix;
  }
  ~FuzzScratchFile() { std::remove(path_.c_str()); }
  FuzzScratchFile(const FuzzScratchFile&) = delete;
  FuzzScratchFile& operator=(const FuzzScratchFile&) = delete;

  const char* write(const char* data, std::size_t size) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc).write(data, static_cast<std::streamsize>(size));
    return path_.c_str();
  }
  const char* path() const { return path_.c_str(); }

private:
  std::string path_;
};

class FuzzModel {
public:
  FuzzModel(const std::uint8_t* data, std::size_t size)
      : FuzzModel(std::string(reinterpret_cast<const char*>(data), size)) {}
  explicit FuzzModel(const std::string& text) {
    KivEnvI* env = env_.getImpl();
    handler_ = new (env) KivQelDefaultErrorHandlerI(env, out_);
    source_ = new (env) KivQelModelSourceI(env, "fuzz.mod");
    source_->setStream(new std::istringstream(text));
    settings_ = new (env) KivQelSettingsI(env, handler_);
  }
  ~FuzzModel() { env_.end(); }
  FuzzModel(const FuzzModel&) = delete;
  FuzzModel& operator=(const FuzzModel&) = delete;

  KivEnvI* env() const { return env_.getImpl(); }
  KivQelModelSourceI* source() const { return source_; }
  KivQelSettingsI* settings() const { return settings_; }
  KivQelErrorHandlerI* handler() const { return handler_; }

  // Compiles the model, reads the data file and generates the model, as the runner does (without
  // solving), on the solver object of the engine the model declares: the CP solver for a model
  // "using CP", else the LP/MIP one. A generated model of the CP engine is then extracted and
  // written in the CP model text format, as an export asks. The errors of the language and of the
  // modelling layer end the run quietly.
  void generate(const char* dataPath) {
    generate([dataPath](KivQelModelDefinitionI*) { return dataPath; });
  }
  // The same with the data file that dataFor picks for the definition, compiled already.
  void generate(const std::function<const char*(KivQelModelDefinitionI*)>& dataFor) {
    KivEnvI* env = env_.getImpl();
    KivCP cp;
    try {
      settings_->incUseCount();
      const KivQelModelDefinition definition(source_, settings_);
      const char* dataPath = dataFor(definition.getImpl());
      KivQelModel model;
      if (definition.getImpl()->isUsingCP()) {
        cp = KivCP(env_);
        model = KivQelModel(definition, cp);
      } else {
        model = KivQelModel(definition, KivSorvo(env_));
      }
      model.getImpl()->addDataSource(new (env) KivQelDataFileReaderI(env, dataPath));
      model.getImpl()->generate();
      if (!cp.isEmpty()) {
        static FuzzScratchFile exported(".ksr");
        cp.exportModel(exported.path());
      }
    } catch (const KivQelException&) {
    } catch (const KivException&) {
    }
    cp.end();
  }

private:
  KivEnv env_;
  std::ostringstream out_;
  KivQelDefaultErrorHandlerI* handler_;
  KivQelModelSourceI* source_;
  KivQelSettingsI* settings_;
};
