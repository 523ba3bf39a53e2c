// The label callback of a model's extraction: the solver object tells it of every labelled
// instance of a forall as it extracts it, and the callback stores the instance into the cell of
// the label's constraint map that the current values of the forall's indexes select.
#pragma once

#include <map>

#include "kiv/lp_extractor_manager.h"

class KivAdvModelEvaluatorI;
class KivAlgorithmI;
class KivExtractableI;
class KivQelElementTable;
class KivQelLoader;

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

// Installs the callback as the solver object's "__ForAll_Callback" for its lifetime; the
// property's earlier value comes back afterwards.
class KivQelForAllCallbackScope {
public:
  KivQelForAllCallbackScope(KivAlgorithmI* algorithm, KivSorvoForAllCallbackI* callback);
  ~KivQelForAllCallbackScope();
  KivQelForAllCallbackScope(const KivQelForAllCallbackScope&) = delete;
  KivQelForAllCallbackScope& operator=(const KivQelForAllCallbackScope&) = delete;

private:
  KivAlgorithmI* algorithm_;
  bool hadPrevious_ = false;
  void* previous_ = nullptr;
};
