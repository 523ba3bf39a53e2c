// The propagation trace: a running account of constraint propagation written to the solver's
// output stream, for debugging models: which model object is propagated, each change of an integer
// variable's domain, each failure, the initial propagation and, on request, the conversion of every
// model object. One per solver while the parameter PropagationLog is not Quiet; a monitor of the
// engine's propagation queue. The model objects are the objects of the solver's (presolved)
// intermediate model, named by its name table.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <unordered_map>
#include <vector>

#include "zovp/kernel/queue_monitor.h"

class KivCPI;
class ZovLaObject;
class ZovLaModel;
class ZovKSRIntVarI;

class ZovPropagationTraceI : public ZovQueueMonitorI {
public:
  explicit ZovPropagationTraceI(KivCPI* solver);
  ZovPropagationTraceI(const ZovPropagationTraceI&) = delete;
  ZovPropagationTraceI& operator=(const ZovPropagationTraceI&) = delete;
  ~ZovPropagationTraceI() override;

  // Queue events.
  void beforePost(ZovKSRConstraintI* c) override;
  void afterPost(ZovKSRConstraintI* c) override;
  void beforePropagate(ZovKSRConstraintI* c) override;
  void onDemonAttached(ZovKSRDemonI* d) override;
  void onAdd(ZovKSRConstraintI* c, void* model) override;
  void onInitialPropagation() override;
  void onDemonRun(ZovKSRDemonI* d) override;
  void onBacktrack() override;
  void beforeLeaveEditMode() override;
  void afterLeaveEditMode() override;

  // Around the conversion of one model object into engine objects; each answers the new depth of
  // the stack of objects in conversion (beginExtraction the old one).
  std::int64_t beginExtraction(const ZovLaObject* object);
  std::int64_t endExtraction(const ZovLaObject* object);
  std::int64_t endExtractionWithFailure(const ZovLaObject* object);

  // A domain change of a watched variable of the model object given.
  void onDomainChange(const ZovKSRIntVarI* var, const ZovLaObject* object);
  // A model object: its name, else its display text; "Objective " for none.
  void printObject(std::ostream& os, const ZovLaObject* object) const;
  // 1 Terse, 2 Normal, 3 Verbose; set when the initial propagation begins.
  std::int64_t getLevel() const { return level_; }

private:
  void attribute(const void* engineObject);
  void flushPending();
  std::int64_t endExtractionWith(const ZovLaObject* object, const char* text);
  std::ostream& out() const;

  KivCPI* solver_;
  // Engine constraint -> model object it was made from; engine constraint or demon -> the engine
  // constraint whose posting made it. A later entry for the same address replaces an earlier one
  // (engine memory given back by backtracking is used again).
  std::unordered_map<const void*, const ZovLaObject*> owners_;
  std::unordered_map<const void*, const void*> parents_;
  const void* current_ = nullptr;
  std::int64_t postDepth_ = 0;
  const ZovLaObject* lastOwner_ = nullptr;
  std::vector<const ZovLaObject*> extractionStack_;
  std::uint64_t lastNodeStamp_ = 0;
  std::int64_t level_ = 0;
  bool traceExtraction_;
  // The model object whose announcement is due, or the mark of an engine constraint of none.
  const ZovLaObject* pending_ = nullptr;
  bool pendingInternal_ = false;
};
