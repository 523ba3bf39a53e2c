// A QEL model file bound to an LP/MIP solver object on an environment of its own, the way qelsolve
// binds them: what the timing programs of QEL models share. The environment ends with the run.
#pragma once

#include <sstream>
#include <string>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/qel.h"

class QelModelRun {
public:
  explicit QelModelRun(const std::string& modelPath)
      : sorvo_(installEvaluator(env_)), model_(makeDefinition(modelPath), sorvo_) {}
  ~QelModelRun() { env_.end(); }
  QelModelRun(const QelModelRun&) = delete;
  QelModelRun& operator=(const QelModelRun&) = delete;

  KivEnvI* env() const { return env_.getImpl(); }
  KivSorvo& sorvo() { return sorvo_; }
  KivQelModelI* model() const { return model_.getImpl(); }

private:
  static KivEnv& installEvaluator(KivEnv& env) {
    KivQelInstallModelEvaluator(env.getImpl());
    return env;
  }
  KivQelModelDefinition makeDefinition(const std::string& modelPath) {
    KivEnvI* envI = env_.getImpl();
    auto* handler = new (envI) KivQelDefaultErrorHandlerI(envI, messages_);
    auto* source = new (envI) KivQelModelSourceI(envI, modelPath.c_str());
    auto* settings = new (envI) KivQelSettingsI(envI, handler);
    settings->incUseCount();
    return KivQelModelDefinition(source, settings);
  }

  KivEnv env_;
  std::ostringstream messages_;
  KivSorvo sorvo_;
  KivQelModel model_;
};
