// The model object's attachment of the settings' profiler to its solver.
#include "kiv/sorvo.h"
#include "kivqel/model.h"
#include "kivqel/profiler.h"
#include "kivqel/settings.h"
#include "zovp/solver/solver.h"

namespace {

// Connects the settings' profiler to the model's engine, of either kind, and disconnects it again.
// Without settings, a section profiler or an engine object, both directions do nothing.
KivQelSectionProfilerI* sectionProfiler(KivQelSettingsI* settings) {
  return settings != nullptr ? dynamic_cast<KivQelSectionProfilerI*>(settings->getProfiler()) : nullptr;
}

}  // namespace

void KivQelModelI::attachProfiler() {
  KivQelSectionProfilerI* profiler = sectionProfiler(settings_);
  auto* sorvo = dynamic_cast<KivSorvoI*>(getAlgorithm());
  if (profiler != nullptr && sorvo != nullptr) profiler->attachToSorvo(sorvo);
  auto* cp = dynamic_cast<KivCPI*>(getAlgorithm());
  if (profiler != nullptr && cp != nullptr) profiler->attachToCP(cp);
}

// Looks the engine up afresh, so it must run while getAlgorithm still returns the attached one;
// algorithmEnded therefore calls it before clearing sorvo_.
void KivQelModelI::detachProfiler() {
  KivQelSectionProfilerI* profiler = sectionProfiler(settings_);
  auto* sorvo = dynamic_cast<KivSorvoI*>(getAlgorithm());
  if (profiler != nullptr && sorvo != nullptr) profiler->detachFromSorvo(sorvo);
  auto* cp = dynamic_cast<KivCPI*>(getAlgorithm());
  if (profiler != nullptr && cp != nullptr) profiler->detachFromCP(cp);
}
