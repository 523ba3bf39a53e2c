// Scripted misbehaviour of the workers of a parallel search, for tests only: an object installed
// here is called on each worker's thread at fixed points of its set-up and search, and may raise an
// exception there (the worker's set-up or search raised it), block, or alter the record of a
// solution before the master gets it. Nothing is called while none is installed.
#pragma once

class ZovSharedSolution;
class ZovWorkerThread;

class ZovWorkerFaultsI {
public:
  ZovWorkerFaultsI() = default;
  ZovWorkerFaultsI(const ZovWorkerFaultsI&) = delete;
  ZovWorkerFaultsI& operator=(const ZovWorkerFaultsI&) = delete;
  virtual ~ZovWorkerFaultsI();
  // Before the worker builds its solver (a raised exception is the set-up's).
  virtual void onSetUp(ZovWorkerThread& worker);
  // Before the worker's search starts.
  virtual void onStart(ZovWorkerThread& worker);
  // The record filled from the worker's solution, before it is queued for the master (in the
  // opportunistic mode, with the strategy's monitor held).
  virtual void onRecord(ZovWorkerThread& worker, ZovSharedSolution& record);
  // After the worker handed a solution to the master.
  virtual void afterSolution(ZovWorkerThread& worker);
  // After the worker's search ended, before the worker reports its end to the master.
  virtual void onEnd(ZovWorkerThread& worker);
};

// Installs the faults that the parallel searches started from now on call (null removes them).
// The object must outlive those searches.
void ZovSetWorkerFaults(ZovWorkerFaultsI* faults);
ZovWorkerFaultsI* ZovGetWorkerFaults();
