// Failure explanations of a depth-first search: every failure is numbered in the solver's log and
// the requested ones are explained. The decisions of the failed path become constraints of the
// solver's La model, with a cut that asks for a better solution than the last one found, and the
// conflict refiner finds which of them, with which model constraints, already fail.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zovp/kernel/search.h"

class KivCPI;
class ZovLaObject;

class ZovInferenceExplanationMonitor : public ZovKSRSearchMonitorI {
public:
  // kind 0: explain a failure; failure -1: every failure.
  struct Request {
    std::int64_t kind = 0;
    std::int64_t failure = -1;
  };

  explicit ZovInferenceExplanationMonitor(KivCPI* solver);
  ~ZovInferenceExplanationMonitor() override;
  ZovInferenceExplanationMonitor(const ZovInferenceExplanationMonitor&) = delete;
  ZovInferenceExplanationMonitor& operator=(const ZovInferenceExplanationMonitor&) = delete;

  // Before the monitor is attached to a search: no solution yet, and the sense and expression of
  // the model's objective when it is a simple one.
  void prepare();
  void onSolution() override;
  void onFail() override;
  std::uint32_t getHooks() const override { return ZovMonitorHooksOf(this, OnSolution | OnFail); }

  // Asks for the explanation of failure number `failure` (from 1), or of every failure (-1).
  void addRequest(std::int64_t failure);
  bool hasRequests() const { return !requests_.empty(); }
  const std::vector<std::unique_ptr<Request>>& getRequests() const { return requests_; }
  std::int64_t getFailureCount() const { return failureCount_; }
  bool isMinimize() const { return minimize_; }
  const ZovLaObject* getObjectiveExpr() const { return objectiveExpr_; }
  const std::vector<double>& getLastValue() const { return lastValue_; }

private:
  void explain();

  KivCPI* solver_;
  bool minimize_ = true;
  ZovLaObject* objectiveExpr_ = nullptr;
  // The objective's value at the last solution, in minimisation form; empty until one is found.
  std::vector<double> lastValue_;
  std::int64_t failureCount_ = 0;
  std::vector<std::unique_ptr<Request>> requests_;
};
