// The label callback of a model's extraction: the solver object tells it of every labelled
// instance of a forall as it extracts it, and the callback stores the instance into the cell of
// the label's constraint map that the current values of the forall's indexes select.
#pragma once

#include <map>
#include <set>
#include <string>

#include "kiv/lp_extractor_manager.h"
#include "kivqel/eval/label_callback.h"

class KivAdvModelEvaluatorI;
class KivAlgorithmI;
class KivExtractableI;
class KivQelElementTable;
class KivQelErrorHandlerI;
class KivQelLoader;
class KivQelLocationI;

class KivQelForAllLabelCallback : public KivSorvoForAllCallbackI {
public:
  KivQelForAllLabelCallback(KivQelLoader& loader, KivQelElementTable& table) : loader_(loader), table_(table) {}
  ~KivQelForAllLabelCallback() override;

  void setLabel(const char* label) override;
  void setEvaluator(KivAlgorithmI* evaluator) override;
  void setLabelled(KivExtractableI* extractable) override;
  void beginForAll(KivExtractableI* forall) override;
  void endForAll(KivExtractableI* forall) override;
  void setLabelledInstance(KivExtractableI* instance, KivExtractableI* range) override;
  void resetCurrentInstance() override;

private:
  KivQelLoader& loader_;
  KivQelElementTable& table_;
  KivAdvModelEvaluatorI* evaluator_ = nullptr;
  KivExtractableI* forall_ = nullptr;
  KivExtractableI* range_ = nullptr;
  // Per label name, the number of instances reported under it: an instance's position among those
  // of its label, recorded on it.
  std::map<const char*, KivInt> counts_;
};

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
  KivQelForAllCallbackScope(KivAlgorithmI* algorithm, KivSorvoForAllCallbackI* callback)
      : KivQelForAllCallbackScope(algorithm, static_cast<void*>(callback)) {}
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
