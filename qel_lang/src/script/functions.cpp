// The script functions of the language: "fail", "includeScript", "Qel" and the current frame.
#include "kivqel/script/functions.h"

#include <string>

#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/script/context.h"
#include "kivqel/script/scripting.h"
#include "kivqel/script/values.h"
#include "wuxscript/environment.h"
#include "wuxscript/objects.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"
#include "wuxscript/vm.h"

namespace {

// A named function value with a fixed display text.
class NamedFunction : public WuxHFunction {
public:
  NamedFunction(WuxVM* vm, const char* className, const char* display)
      : WuxHFunction(vm), className_(className), display_(display) {}
  const char* getClassName() const override { return className_; }
  WuxStatus defaultString(WuxHValuePtr& result) override {
    getVM()->makeString(display_, result);
    return WUX_STAT_OK;
  }

private:
  const char* className_;
  const char* display_;
};

class FailFunction : public NamedFunction {
public:
  explicit FailFunction(WuxVM* vm) : NamedFunction(vm, "KivQelScriptHFailFunction", "[function fail()]") {}
  WuxStatus call(const WuxHValuePtr&, int argc, const WuxHValuePtr* argv, WuxHValuePtr&) override {
    std::vector<WuxHValuePtr> values(argv, argv + argc);
    return KivQelScriptRaiseMessage(getVM(), nullptr, "-SCRIPTING_USER_FAIL", {}, &values);
  }
};

class IncludeScriptFunction : public NamedFunction {
public:
  IncludeScriptFunction(WuxVM* vm, KivQelScripting& scripting, KivQelScriptHRootSymbolMap& root,
                        const WuxHValuePtr& environment)
      : NamedFunction(vm, "KivQelScriptHIncludeScriptFunction", "[function importScript()]"),
        scripting_(scripting),
        root_(root),
        environment_(environment.get()) {}
  WuxStatus call(const WuxHValuePtr&, int argc, const WuxHValuePtr* argv, WuxHValuePtr&) override {
    WuxVM* vm = getVM();
    if (argc < 1) return vm->raise(RT_NOT_ENOUGH_ARGS);
    if (argc > 2) return vm->raise(RT_TOO_MANY_ARGS);
    WuxHValuePtr name;
    if (argv[0]->toStringValue(name) != WUX_STAT_OK) return WUX_STAT_ERROR;
    int flag = 0;
    if (argc == 2 && argv[1]->toIntChecked(flag) != WUX_STAT_OK) return WUX_STAT_ERROR;
    struct Including {
      KivQelScriptHRootSymbolMap& root;
      ~Including() { root.setIncluding(false); }
    } including{root_};
    root_.setIncluding(true);
    scripting_.includeScript(WuxHValuePtr(environment_), name.as<WuxHString>()->getRep()->chars(), flag > 0);
    return WUX_STAT_OK;
  }

private:
  KivQelScripting& scripting_;
  KivQelScriptHRootSymbolMap& root_;
  // The model environment holds the root map, which holds this function: not counted.
  WuxHData* environment_;
};

}  // namespace

void KivQelScriptBindFunctions(KivQelScripting& scripting, KivQelScriptHRootSymbolMap& root,
                               const WuxHValuePtr& modelEnvironment) {
  WuxVM* vm = scripting.getVM();
  root.bind("fail", WuxHValuePtr(new FailFunction(vm)));
  root.bind("includeScript", WuxHValuePtr(new IncludeScriptFunction(vm, scripting, root, modelEnvironment)));
}

WuxHValuePtr KivQelScriptMakeMainEnvironment(WuxVM* vm, const WuxHValuePtr& modelEnvironment) {
  WuxHValuePtr variables(new WuxHSymbolMap(vm, 0, 1.0));
  return WuxHValuePtr(new WuxHObjectEnvironment(vm, variables, nullptr, modelEnvironment, vm->undefinedValue()));
}
