// The objective filter of a search: the monitor that keeps a search improving on its best solution.
#pragma once

#include <cstdint>

#include "zovp/kernel/objective.h"
#include "zovp/kernel/search.h"

// Keeps a search improving on its best solution.
class ZovKSRGeneralOptFilterI : public ZovKSRSearchMonitorI {
public:
  enum Mode : std::int64_t { Unknown = 0, BoundMode = 1, ImprovementMode = 2 };
  ZovKSRGeneralOptFilterI(ZovKSRSearchI* search, ZovKSRObjective* objective, bool checkOnly);
  void onRestart() override;
  void onGoalLoopStart() override;
  void onSolution() override;
  std::uint32_t getHooks() const override { return ZovMonitorHooksOf(this, OnRestart | OnGoalLoopStart | OnSolution); }
  const ZovKSRObjectiveValue& getBest() const { return best_; }
  std::int64_t getMode() const { return mode_; }

private:
  bool accept();
  // Makes v (the upper bounds of the criteria at the current solution) the value to improve on.
  void record(const ZovKSRObjectiveValue& v);
  ZovKSRSearchI* search_;
  ZovKSRObjective* objective_;
  std::int64_t checkOnly_;
  ZovKSRObjectiveValue best_;
  // The lower bounds of the criteria at the best solution (best_ holds their upper bounds).
  ZovKSRObjectiveValue bestLow_;
  std::int64_t mode_;
};
