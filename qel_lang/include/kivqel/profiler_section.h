// A section of the settings' profiler, open while the guard lives: it is closed however the scope
// is left, exceptions included. Nothing happens without settings or without a profiler.
#pragma once

#include "kivqel/settings.h"

class KivQelProfilerSection {
public:
  KivQelProfilerSection(KivQelSettingsI* settings, int kind, const char* label)
      : profiler_(settings != nullptr ? settings->getProfiler() : nullptr), kind_(kind) {
    if (profiler_ != nullptr) profiler_->beginSection(kind_, label);
  }
  ~KivQelProfilerSection() {
    if (profiler_ != nullptr) profiler_->closeSection(kind_);
  }
  KivQelProfilerSection(const KivQelProfilerSection&) = delete;
  KivQelProfilerSection& operator=(const KivQelProfilerSection&) = delete;

private:
  KivQelProfilerI* profiler_;
  int kind_;
};
