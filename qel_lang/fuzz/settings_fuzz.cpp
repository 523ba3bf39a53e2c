// Fuzz target of the settings and project files: the fuzzer's bytes are read as a settings file
// whose language, run, LP/MIP and CP categories are applied, and as a project file of both formats
// whose default configuration and the one named "a" give their model, data and settings files.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kivqel/private/settings_reader.h"
#include "kivqel/settings.h"
#include "zovp/kessor.h"

namespace {

void applySettingsFuzz(FuzzModel& model, const std::string& text) {
  KivEnvI* env = model.env();
  KivSorvo sorvo{KivEnv(env)};
  KivCP cp{KivEnv(env)};
  SettingsHandlerQel language(model.settings()->getTable());
  RunSettingsHandlerQel run(model.settings()->getTable());
  SettingsHandlerSorvo lp(sorvo.getImpl());
  SettingsHandlerCP engine(cp.getImpl());
  try {
    XmlSettingsConstI reader(env, "fuzz.ops");
    std::istringstream in(text);
    reader.readDocument(in);
    XmlSettingsConstI::Handler* const handlers[] = {&language, &run, &lp, &engine};
    for (XmlSettingsConstI::Handler* handler : handlers) {
      try {
        reader.applySettings(*handler);
      } catch (const KivException&) {
      }
    }
  } catch (const KivException&) {
  }
  sorvo.end();
  cp.end();
}

void readProjectFuzz(XmlProjectConstI& project, const std::string& text) {
  try {
    std::istringstream in(text);
    project.readDocument(in);
    for (const KivXmlElementI* config : {project.findDefaultConfig(), project.findConfig("a")}) {
      if (config == nullptr) continue;
      for (const char* kind : {"model", "data", "setting"}) {
        std::vector<const KivXmlElementI*> refs;
        project.collectRefs(config, kind, refs);
        for (const KivXmlElementI* ref : refs) project.getDecodedAttribute(ref, "name");
      }
    }
  } catch (const KivException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  FuzzModel model(text);
  applySettingsFuzz(model, text);
  XmlProjectConstI format1(model.env(), "fuzz.prj");
  readProjectFuzz(format1, text);
  XmlProject2ConstI format2(model.env(), ".qelproject");
  readProjectFuzz(format2, text);
  return 0;
}
