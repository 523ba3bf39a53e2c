// The settings seen from scripts: the class "KivQelSettings" with the root of the default
// profiler's tree.
#include "kivqel/profiler.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/context.h"
#include "kivqel/script/inspection.h"
#include "kivqel/settings.h"

namespace {

const char* const SettingsProperties[] = {"_profilerRootNode", nullptr};

class SettingsClass : public KivQelScriptSuperClass {
public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  const char* getName() override { return KivQelScriptNames::Settings; }
  const char* const* getPropertyNames() override { return SettingsProperties; }
  // "_profilerRootNode": a new node object of the default profiler's root, null without one.
  WuxStatus getPropertyValue(WuxHSymbol*, int, void* host, WuxHValuePtr& result) override {
    auto* settings = static_cast<KivQelSettingsI*>(record(host)->getObject());
    auto* profiler = dynamic_cast<KivQelSectionProfilerI*>(settings->getProfiler());
    KivQelScriptMakeProfilerNode(vm_, profiler != nullptr ? profiler->peekRootNode() : nullptr, result);
    return WUX_STAT_OK;
  }
};

}  // namespace

void KivQelScriptMakeSettingsClass(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out) {
  out.push_back(new SettingsClass(env));
}
