// Inspection objects of scripts: call frames and their environments, profiler nodes, expandable
// views of modelling objects, and named numbers.
#include "kivqel/script/inspection.h"

#include <sstream>
#include <string>
#include <vector>

#include "kiv/env.h"
#include "kiv/extractable.h"
#include "kiv/forall.h"
#include "kiv/model.h"
#include "kiv/owned.h"
#include "kiv/scope_guard.h"
#include "kivqel/location.h"
#include "kivqel/printer.h"
#include "kivqel/private/expander.h"
#include "kivqel/script/context.h"
#include "script_objects.h"
#include "wuxscript/array.h"
#include "wuxscript/environment.h"
#include "wuxscript/objects.h"
#include "wuxscript/primitives.h"
#include "wuxscript/source.h"
#include "wuxscript/symbol.h"
#include "wuxscript/thunk.h"
#include "wuxscript/vm.h"

// Ordinary script objects that answer a few names of their own first; writes go to the ordinary
// object.
class KivQelScriptInspectionObject : public WuxHObjectObject {
public:
  using WuxHObjectObject::WuxHObjectObject;
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override {
    if (own(name->getName(), result)) return WUX_STAT_OK;
    return WuxHObjectObject::getNamedProperty(name, result);
  }

protected:
  virtual bool own(const std::string& name, WuxHValuePtr& result) = 0;
  void makeText(const std::string& text, WuxHValuePtr& result) { getVM()->makeString(text.c_str(), result); }
};

namespace {

// ---- frames ------------------------------------------------------------------------------------------

}  // namespace

class KivQelScriptHFrameEnv : public KivQelScriptInspectionObject {
public:
  KivQelScriptHFrameEnv(WuxVM* vm, const WuxHValuePtr& environment)
      : KivQelScriptInspectionObject(vm), environment_(environment) {}
  const char* getClassName() const override { return "KivQelScriptHFrameEnv"; }
  void markReferences(WuxRefVisitor& visitor) override {
    KivQelScriptInspectionObject::markReferences(visitor);
    visitor.visit(environment_);
  }

protected:
  bool own(const std::string& name, WuxHValuePtr& result) override {
    WuxVM* vm = getVM();
    auto* environment = environment_.as<WuxHEnvironment>();
    if (name == "object") {
      result = environment->getScope();
    } else if (name == "that") {
      WuxHValuePtr* that = environment->getThisRef();
      result = that != nullptr && *that ? *that : vm->nullValue();
    } else if (name == "args") {
      WuxCallRecord* record = environment->getCallRecord();
      if (record != nullptr) {
        record->getArguments(result);
      } else {
        result = vm->nullValue();
      }
    } else if (name == "parent") {
      const WuxHValuePtr& parent = environment->getParent();
      result = parent ? WuxHValuePtr(new KivQelScriptHFrameEnv(vm, parent)) : vm->nullValue();
    } else {
      return false;
    }
    return true;
  }

private:
  WuxHValuePtr environment_;
};

class KivQelScriptHFrame : public KivQelScriptInspectionObject {
public:
  KivQelScriptHFrame(WuxVM* vm, WuxCallFrame* frame) : KivQelScriptInspectionObject(vm), frame_(frame) {}
  const char* getClassName() const override { return "KivQelScriptHFrame"; }

protected:
  bool own(const std::string& name, WuxHValuePtr& result) override {
    WuxVM* vm = getVM();
    if (name == "lineNo") {
      vm->makeNumber(frame_->statement != nullptr ? frame_->statement->line : 0, result);
    } else if (name == "sourceDesc") {
      std::ostringstream text;
      if (frame_->thunk != nullptr && frame_->thunk->getSource())
        frame_->thunk->getSource().as<WuxHSourceDesc>()->printSourceName(text);
      makeText(text.str(), result);
    } else if (name == "funName") {
      WuxHValuePtr function;
      if (frame_->thunk != nullptr) frame_->thunk->functionName(function);
      auto* symbol = function ? dynamic_cast<WuxHSymbol*>(function.get()) : nullptr;
      if (symbol != nullptr) {
        makeText(symbol->getName(), result);
      } else {
        result = vm->nullValue();
      }
    } else if (name == "previous") {
      KivQelScriptMakeFrame(vm, frame_->previous, result);
    } else if (name == "env") {
      result = new KivQelScriptHFrameEnv(vm, frame_->environment);
    } else {
      return false;
    }
    return true;
  }

private:
  WuxCallFrame* frame_;
};

namespace {

// ---- profiler nodes ----------------------------------------------------------------------------------

}  // namespace

class KivQelScriptHProfilerNode : public KivQelScriptInspectionObject {
public:
  KivQelScriptHProfilerNode(WuxVM* vm, const KivQelSectionProfilerI::Node* node)
      : KivQelScriptInspectionObject(vm), node_(node) {}
  const char* getClassName() const override { return "KivQelScriptHProfilerNode"; }

protected:
  bool own(const std::string& name, WuxHValuePtr& result) override {
    WuxVM* vm = getVM();
    const KivQelSectionProfilerI::Node& node = *node_;
    if (name == "name") {
      if (node.label.empty()) {
        result = vm->nullValue();
      } else {
        makeText(node.label, result);
      }
    } else if (name == "section") {
      makeText(KivQelSectionName(node.kind), result);
    } else if (name == "location") {
      if (node.location == nullptr) {
        result = vm->nullValue();
      } else {
        std::ostringstream text;
        KivQelPrintLocation(text, *node.location);
        makeText(text.str(), result);
      }
    } else if (name == "time") {
      vm->makeNumber(node.elapsed, result);
    } else if (name == "selfTime") {
      vm->makeNumber(node.selfTime, result);
    } else if (name == "peakMemory") {
      vm->makeNumber(static_cast<double>(node.peakMemory), result);
    } else if (name == "localMemory") {
      vm->makeNumber(static_cast<double>(node.localMemory), result);
    } else if (name == "count") {
      vm->makeNumber(static_cast<double>(node.repeatCount), result);
    } else if (name == "nodes") {
      vm->makeNumber(static_cast<double>(node.nodeCount), result);
    } else if (name == "next") {
      KivQelScriptMakeProfilerNode(vm, node.next, result);
    } else if (name == "firstChild") {
      KivQelScriptMakeProfilerNode(vm, node.firstChild, result);
    } else {
      return false;
    }
    return true;
  }

private:
  const KivQelSectionProfilerI::Node* node_;
};

namespace {

// ---- expandables -------------------------------------------------------------------------------------

// The most elements an expansion lists before "...".
constexpr KivInt ExpansionLimit = 500 + 1;

}  // namespace

class KivQelScriptHExpandable : public KivQelScriptInspectionObject {
public:
  KivQelScriptHExpandable(WuxVM* vm, KivExtractableI* object, int mode, bool child)
      : KivQelScriptInspectionObject(vm), object_(object), mode_(mode), child_(child) {}
  ~KivQelScriptHExpandable() override {
    if (printer_ != nullptr && !printer_->getEnv()->isEnding()) delete printer_;
  }
  const char* getClassName() const override { return "KivQelScriptHExpandable"; }
  void markReferences(WuxRefVisitor& visitor) override {
    KivQelScriptInspectionObject::markReferences(visitor);
    visitor.visit(expansion_);
  }
  bool isChild() const { return child_; }

protected:
  bool own(const std::string& name, WuxHValuePtr& result) override {
    WuxVM* vm = getVM();
    if (name == "print") {
      std::ostringstream text;
      printer()->print(text, object_);
      makeText(text.str(), result);
    } else if (name == "name") {
      const char* objectName = object_->getName();
      if (objectName == nullptr) {
        result = vm->nullValue();
      } else {
        std::ostringstream text;
        KivQelPrintName(text, objectName);
        makeText(text.str(), result);
      }
    } else if (name == "expand") {
      if (!expansion_) expand();
      result = expansion_.as<WuxHArray>()->getLength() > 0 ? expansion_ : vm->nullValue();
    } else {
      return false;
    }
    return true;
  }

private:
  KivQelPrinterI* printer() {
    if (printer_ == nullptr) printer_ = new (object_->getEnv()) KivQelPrinterI(object_->getEnv());
    return printer_;
  }

  // The objects the expander makes of the object, listed once; the expander's settings come back
  // on every way out.
  void expand() {
    auto* array = new WuxHArray(getVM(), 0, 1.5);
    expansion_ = array;
    KivEnvI* env = object_->getEnv();
    auto* expander = dynamic_cast<KivAdvExpanderI*>(env->getExpander());
    // A forall range names no object of its own that could be expanded.
    if (expander == nullptr || object_->isType(KivForAllRangeI::GetTypeInfo())) return;
    KivExpanderSaved<KivInt> forallBudget(expander->forallBudget);
    KivExpanderSaved<KivInt> aggregateBudget(expander->aggregateBudget);
    KivExpanderSaved<bool> nameInstances(expander->nameInstances);
    KivExpanderSaved<KivInt> instanceLimit(expander->instanceLimit);
    expander->nameInstances = object_->isType(KivForAllI::GetTypeInfo());
    expander->instanceLimit = ExpansionLimit;
    std::vector<KivExtractableI*> members = expandInto(expander);
    if (members.empty() && mode_ == 0) {
      // Nothing as constraints: the object is expanded as an expression from now on.
      mode_ = 1;
      members = expandInto(expander);
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i == static_cast<std::size_t>(ExpansionLimit)) {
        WuxHValuePtr more;
        getVM()->makeString("...", more);
        (void)array->setAt(static_cast<unsigned>(i), more);
        break;
      }
      // At most ExpansionLimit + 1 entries: the table stays far below its limit.
      (void)array->setAt(static_cast<unsigned>(i),
                         WuxHValuePtr(new KivQelScriptHExpandable(getVM(), members[i], mode_, true)));
    }
  }

  // The elements of a temporary model that the object is expanded into, in model order.
  std::vector<KivExtractableI*> expandInto(KivAdvExpanderI* expander) {
    expander->forallBudget = mode_ == 0 ? 1 : 0;
    expander->aggregateBudget = mode_ == 1 ? 1 : 0;
    KivEnvI* env = object_->getEnv();
    KivOwned<KivModelI> model(new (env) KivModelI(env));
    object_->expand(model.get(), nullptr, nullptr);
    KivExtractableArray contents(KivEnv(env), 0);
    KivAtScopeExit endContents([&contents] { contents.end(); });
    KivAdvExpanderI::collectModelContents(model.get(), contents);
    std::vector<KivExtractableI*> members;
    for (KivInt i = 0; i < contents.getSize(); ++i) members.push_back(contents[i].getImpl());
    return members;
  }

  KivExtractableI* object_;
  int mode_;
  bool child_;
  KivQelPrinterI* printer_ = nullptr;
  WuxHValuePtr expansion_;
};

namespace {

// ---- named numbers -----------------------------------------------------------------------------------

}  // namespace

class KivQelScriptHEnum : public WuxHObjectObject {
public:
  KivQelScriptHEnum(WuxVM* vm, const WuxHValuePtr& name, const WuxHValuePtr& number)
      : WuxHObjectObject(vm), name_(name), number_(number) {}
  const char* getClassName() const override { return "KivQelScriptHEnum"; }
  void markReferences(WuxRefVisitor& visitor) override {
    WuxHObjectObject::markReferences(visitor);
    visitor.visit(name_);
    visitor.visit(number_);
  }
  void typeOf(WuxHValuePtr& result) override { number_->typeOf(result); }
  WuxStatus toStringValue(WuxHValuePtr& result) override {
    return name_->getType() != WUX_TYPE_NULL ? name_->toStringValue(result) : number_->toStringValue(result);
  }
  WuxStatus defaultString(WuxHValuePtr& result) override { return toStringValue(result); }
  WuxStatus toNumber(double& result) override { return number_->toNumber(result); }
  WuxStatus convertNumber(double& result) override { return number_->convertNumber(result); }

private:
  WuxHValuePtr name_;
  WuxHValuePtr number_;
};

void KivQelScriptMakeFrame(WuxVM* vm, WuxCallFrame* frame, WuxHValuePtr& result) {
  result = frame != nullptr ? WuxHValuePtr(new KivQelScriptHFrame(vm, frame)) : vm->nullValue();
}

void KivQelScriptMakeProfilerNode(WuxVM* vm, const KivQelSectionProfilerI::Node* node, WuxHValuePtr& result) {
  result = node != nullptr ? WuxHValuePtr(new KivQelScriptHProfilerNode(vm, node)) : vm->nullValue();
}

void KivQelScriptMakeExpandable(KivQelScriptContext* context, KivExtractableI* object, int mode, WuxHValuePtr& result) {
  WuxVM* vm = context->getVM();
  result = object != nullptr ? WuxHValuePtr(new KivQelScriptHExpandable(vm, object, mode, false)) : vm->nullValue();
}

void KivQelScriptMakeEnum(WuxVM* vm, const char* name, double number, WuxHValuePtr& result) {
  WuxHValuePtr text = vm->nullValue();
  if (name != nullptr) vm->makeString(name, text);
  WuxHValuePtr value;
  vm->makeNumber(number, value);
  result = new KivQelScriptHEnum(vm, text, value);
}
