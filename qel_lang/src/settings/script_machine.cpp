/*
 * Runs periodic checks during a script: step() lowers the countdowns of the attached hooks and
 * calls check() on those that run out.
 */
#include "kivqel/private/script_machine.h"

#include <algorithm>

KivQelScriptHook::~KivQelScriptHook() = default;

KivQelScriptIde::~KivQelScriptIde() = default;

KivQelScriptMachine::~KivQelScriptMachine() = default;

void KivQelScriptMachine::addHook(KivQelScriptHook* hook) {
  if (!hasHook(hook)) hooks_.push_back(hook);
}

void KivQelScriptMachine::removeHook(KivQelScriptHook* hook) { std::erase(hooks_, hook); }

bool KivQelScriptMachine::hasHook(const KivQelScriptHook* hook) const {
  return std::find(hooks_.begin(), hooks_.end(), hook) != hooks_.end();
}

std::int32_t KivQelScriptMachine::getInterval() const {
  std::int32_t interval = 0;
  // Zero stands for "none yet", so the result is 0 without hooks.
  for (const KivQelScriptHook* hook : hooks_)
    if (interval == 0 || hook->interval_ < interval) interval = hook->interval_;
  return interval;
}

void KivQelScriptMachine::step() {
  // A hook may throw into the running script; the copy keeps the walk valid if it is removed.
  const std::vector<KivQelScriptHook*> hooks = hooks_;
  for (KivQelScriptHook* hook : hooks) {
    if (--hook->countdown_ > 0) continue;
    // Reset before check(), so a check that throws still waits a full interval: with 3, it runs
    // again on the third step.
    hook->countdown_ = hook->interval_;
    hook->check();
  }
}
