// Hooks run at the safe points of running code (statement starts), once per period of statements.
#pragma once

#include "wuxscript/status.h"

class WuxVM;

class WuxHook {
public:
  WuxHook(WuxVM* vm, int period) : vm_(vm), period_(period), remaining_(period) {}
  virtual ~WuxHook() = default;
  virtual WuxStatus run() = 0;
  virtual bool discardOnError() { return false; }
  virtual int getKind() { return 5; }

  WuxVM* getVM() const { return vm_; }
  int getPeriod() const { return period_; }
  int getRemaining() const { return remaining_; }
  void setRemaining(int n) { remaining_ = n; }

private:
  WuxVM* vm_;
  int period_;
  int remaining_;
};

// A one-shot request to collect at the next safe point.
class WuxGCHook : public WuxHook {
public:
  explicit WuxGCHook(WuxVM* vm) : WuxHook(vm, 1) {}
  WuxStatus run() override;
  int getKind() override { return 0; }
};
