// The label callback of an assert's evaluation, and the scope that installs a label callback as
// an algorithm's "__ForAll_Callback". (The model object's own label callback, which stores labelled
// constraints while the model is extracted, is in model_label_callback.h.)
#pragma once

#include <set>
#include <string>

#include "kivqel/eval/label_callback.h"

class KivAlgorithmI;
class KivQelErrorHandlerI;
class KivQelLocationI;

// The label callback of an assert's evaluation: each failing combination of a labelled constraint
// is reported through the error handler under the label, with the names and values of the indexes
// of the enclosing foralls (a tuple pattern gives its indexes, then itself), at the failing
// constraint's location (the assert's when it has none).
class KivQelAssertLabelCallback : public KivAdvLabelCallbackI {
public:
  KivQelAssertLabelCallback(KivEnvI* env, KivQelErrorHandlerI* handler, const KivQelLocationI* location)
      : KivAdvLabelCallbackI(env), handler_(handler), location_(location) {}
  ~KivQelAssertLabelCallback() override;
  KivInt label(const char* text) override;

private:
  KivQelErrorHandlerI* handler_;
  const KivQelLocationI* location_;
  // The combinations reported, by label, index names and values.
  std::set<std::string> reported_;
};

// Installs the callback as the algorithm's "__ForAll_Callback" (a solver object's extraction
// callback, or a model evaluator's label callback) for its lifetime; the property's earlier value
// comes back afterwards.
class KivQelForAllCallbackScope {
public:
  KivQelForAllCallbackScope(KivAlgorithmI* algorithm, KivLabelCallbackI* callback)
      : KivQelForAllCallbackScope(algorithm, static_cast<void*>(callback)) {}
  ~KivQelForAllCallbackScope();
  KivQelForAllCallbackScope(const KivQelForAllCallbackScope&) = delete;
  KivQelForAllCallbackScope& operator=(const KivQelForAllCallbackScope&) = delete;

private:
  KivQelForAllCallbackScope(KivAlgorithmI* algorithm, void* callback);
  KivAlgorithmI* algorithm_;
  bool hadPrevious_ = false;
  void* previous_ = nullptr;
};
