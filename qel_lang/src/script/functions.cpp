// The script functions of the language: "fail", "includeScript", "Qel" and the current frame.
#include "kivqel/script/functions.h"

#include <cstring>
#include <sstream>
#include <string>

#include "kiv/data_collection.h"
#include "kiv/expr.h"
#include "kiv/tuple_collection.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/private/function.h"
#include "kivqel/private/function_context.h"
#include "kivqel/private/function_table.h"
#include "kivqel/private/loader.h"
#include "kivqel/private/madrigo_factory.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/signature.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/private/type.h"
#include "kivqel/script/context.h"
#include "kivqel/script/inspection.h"
#include "kivqel/script/scripting.h"
#include "kivqel/script/values.h"
#include "kivqel/solution_getter.h"
#include "wuxscript/environment.h"
#include "wuxscript/hostproxy.h"
#include "wuxscript/objects.h"
#include "wuxscript/primitives.h"
#include "wuxscript/rcode.h"
#include "wuxscript/source.h"
#include "wuxscript/symbol.h"
#include "wuxscript/thunk.h"
#include "wuxscript/vm.h"

namespace {

constexpr const char* functionsUnit = "src/script/functions";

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

// ---- "Qel": the language's built-in functions ----------------------------------------------------------

namespace {

class QelFunctionTable;

// A name read from "Qel": calling it calls the built-in function of that name.
class QelFunction : public NamedFunction {
public:
  QelFunction(WuxVM* vm, const WuxHValuePtr& name, const WuxHValuePtr& table)
      : NamedFunction(vm, "KivQelScriptHQelFunctionTableFunc", "[access to Qel function]"),
        name_(name),
        table_(table) {}
  void markReferences(WuxRefVisitor& visitor) override {
    visitor.visit(name_);
    visitor.visit(table_);
  }
  WuxStatus call(const WuxHValuePtr&, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) override;

private:
  WuxHValuePtr name_;
  WuxHValuePtr table_;
};

class QelFunctionTable : public NamedFunction {
public:
  QelFunctionTable(WuxVM* vm, KivQelScriptContext& context, bool postProcessing)
      : NamedFunction(vm, "KivQelScriptHQelFunctionTable", "[access to Qel functions]"),
        context_(context),
        postProcessing_(postProcessing) {}
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override {
    KivQelFunctionTable* table = KivQelGetFunctionTable(context_.getEnv());
    if (table == nullptr || !table->contains(name->getName())) return WUX_STAT_NOT_FOUND;
    result = new QelFunction(getVM(), WuxHValuePtr(name), WuxHValuePtr(this));
    return WUX_STAT_OK;
  }
  WuxStatus call(const WuxHValuePtr&, int, const WuxHValuePtr*, WuxHValuePtr&) override {
    return getVM()->raise(RT_NOT_FUNCTION, WuxHValuePtr(this));
  }
  KivQelScriptContext& getContext() const { return context_; }
  bool isPostProcessing() const { return postProcessing_; }

private:
  KivQelScriptContext& context_;
  bool postProcessing_;
};

// A function result that is a modelling object (a "maxl" of constants is an expression) is turned
// into the constant it stands for; one over decision variables stays an expression of the model.
// In post-processing, one over decision variables gives its value in the solution.
// A tuple result is evaluated in the tuple set of the call's first argument when it is one.
WuxStatus convertResult(KivQelScriptContext& context, bool postProcessing, KivQelValue& out, KivTupleSetI* tuples,
                        WuxHValuePtr& result) {
  const KivQelType* type = out.getType();
  KivQelMadrigoFactory* factory = context.getFactory();
  if (out.getKind() == KivQelValue::Object && out.getObject() != nullptr && type != nullptr && type->isTuple() &&
      !type->isArray() && factory != nullptr && factory->getEvaluator() != nullptr) {
    KivQelValue snapshot;
    factory->evaluateValue(snapshot, out, tuples);
    out = snapshot;
  }
  if (out.getKind() != KivQelValue::Object || out.getObject() == nullptr || type == nullptr || type->isArray() ||
      type->isTuple() || type->isDecisionVariable() || type->isDecisionExpression() || type->isConstraint())
    return KivQelScriptConvertValue(&context, out, result);
  KivQelModelI* model = context.getModel();
  KivQelLoader* loader = model != nullptr ? model->getLoader() : nullptr;
  if (loader != nullptr) out = loader->snapshot(out, type);
  if (out.getKind() == KivQelValue::Object && (type->isInt() || type->isFloat() || type->isBoolean())) {
    auto* expression = dynamic_cast<KivNumExprI*>(static_cast<KivExtractableI*>(out.getObject()));
    KivQelSolutionGetterI* getter = postProcessing && model != nullptr ? model->getSolutionGetter() : nullptr;
    if (expression != nullptr && getter != nullptr && getter->hasSolution()) {
      context.getVM()->makeNumber(getter->getNumValue(expression), result);
      return WUX_STAT_OK;
    }
    return KivQelScriptWrapOwned(&context, KivQelScriptNames::NumExpr, out.getObject(), model, result);
  }
  return KivQelScriptConvertValue(&context, out, result);
}

WuxStatus QelFunction::call(const WuxHValuePtr&, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) {
  WuxVM* vm = getVM();
  auto* owner = static_cast<QelFunctionTable*>(table_.get());
  KivQelScriptContext& context = owner->getContext();
  KivEnvI* env = context.getEnv();
  const std::string name = static_cast<WuxHSymbol*>(name_.get())->getName();
  std::vector<WuxHValuePtr> values(argv, argv + argc);
  KivQelSignature signature(env);
  KivQelTypeList types(env);
  KivQelValueList arguments(env);
  for (int i = 0; i < argc; ++i) {
    KivQelValue value;
    const WuxStatus s = KivQelScriptToQelValue(&context, argv[i], nullptr, value);
    if (s == WUX_STAT_ERROR) return s;
    if (s != WUX_STAT_OK || value.getType() == nullptr || value.getType() == &KivQelTypeError)
      return KivQelScriptRaiseMessage(vm, nullptr, "-SCRIPTING_NO_QEL_FUNCTION", {name}, &values);
    signature.addType(value.getType());
    types.add(value.getType());
    arguments.add(value);
  }
  if (argc == 0) signature.addType(&KivQelTypeVoid);
  KivQelFunctionId id(name.c_str(), signature);
  KivQelFunctionTable* table = KivQelGetFunctionTable(env);
  const KivQelFunction* function = table != nullptr ? table->find(id) : nullptr;
  KivQelFunctionContext* functions = table == nullptr            ? nullptr
                                     : owner->isPostProcessing() ? table->getPostEvalContext()
                                                                 : table->getEvalContext();
  if (function == nullptr || functions == nullptr || !functions->accepts(id)) {
    if (argc == 0) return KivQelScriptRaiseMessage(vm, nullptr, "-SCRIPTING_NO_QEL_FUNCTION_VOID", {id.toString()});
    return KivQelScriptRaiseMessage(vm, nullptr, "-SCRIPTING_NO_QEL_FUNCTION", {id.toString()}, &values);
  }
  const KivQelType* resultType = function->getResultType(types);
  if (resultType == nullptr || resultType == &KivQelTypeError ||
      std::string(resultType->getName() != nullptr ? resultType->getName() : "") == "ERROR") {
    const std::string text = id.toString() + ":" + (resultType != nullptr ? resultType->getName() : "");
    if (argc == 0) return KivQelScriptRaiseMessage(vm, nullptr, "-SCRIPTING_QEL_FUNCTION_ARGS_VOID", {text});
    return KivQelScriptRaiseMessage(vm, nullptr, "-SCRIPTING_QEL_FUNCTION_ARGS", {text}, &values);
  }
  KivQelMadrigoFactory* factory = context.getFactory();
  if (factory == nullptr) throw KivQelAssertFailed(functionsUnit, __LINE__);
  KivQelValue out;
  function->call(out, *factory, arguments);
  out.setType(resultType);
  // A modelling object made by the function remembers the script line that made it.
  const bool modelling = !resultType->isArray() && (resultType->isInt() || resultType->isFloat() ||
                                                    resultType->isBoolean() || resultType->isConstraint());
  if (out.getKind() == KivQelValue::Object && out.getObject() != nullptr && modelling) {
    const KivQelLocationI* location = KivQelScriptCurrentLocation(vm, env);
    if (location != nullptr && !location->isUnknown())
      KivQelSetLocation(static_cast<KivExtractableI*>(out.getObject()), location);
  }
  KivTupleSetI* tuples = nullptr;
  if (argc > 0) {
    auto* proxy = dynamic_cast<KivQelScriptHProxy*>(argv[0].val());
    if (proxy != nullptr && !proxy->isDeleted() &&
        WuxHostProxyDesc::isSubclassOf(proxy->getHostClass(), context.findClass(KivQelScriptNames::TupleSet)))
      tuples = dynamic_cast<KivTupleSetI*>(static_cast<KivDiscreteDataCollectionI*>(proxy->getRecord()->object));
  }
  return convertResult(context, owner->isPostProcessing(), out, tuples, result);
}

}  // namespace

// ---- the current frame -----------------------------------------------------------------------------

namespace {

class GetCurrentFrameFunction : public NamedFunction {
public:
  explicit GetCurrentFrameFunction(WuxVM* vm)
      : NamedFunction(vm, "KivQelScriptHGetCurrentFrameFunction", "[function _GetCurrentFrame()]") {}
  WuxStatus call(const WuxHValuePtr&, int argc, const WuxHValuePtr*, WuxHValuePtr& result) override {
    WuxVM* vm = getVM();
    if (argc > 0) return vm->raise(RT_TOO_MANY_ARGS);
    KivQelScriptMakeFrame(vm, vm->getCurrentFrame(), result);
    return WUX_STAT_OK;
  }
};

}  // namespace

void KivQelScriptBindFunctions(KivQelScripting& scripting, KivQelScriptHRootSymbolMap& root,
                               const WuxHValuePtr& modelEnvironment) {
  WuxVM* vm = scripting.getVM();
  root.bind("_KivQelGetCurrentFrame", WuxHValuePtr(new GetCurrentFrameFunction(vm)));
  root.bind("fail", WuxHValuePtr(new FailFunction(vm)));
  root.bind("includeScript", WuxHValuePtr(new IncludeScriptFunction(vm, scripting, root, modelEnvironment)));
  root.bind("Qel", WuxHValuePtr(new QelFunctionTable(vm, scripting.getContext(), scripting.isPostProcessing())));
}

namespace {

// Resolves a dotted class name in the interpreter's global object: each component before the last
// names a nested symbol map, made when absent.
void makeNestedMaps(WuxVM* vm, const char* dotted) {
  WuxHValuePtr scope = vm->getGlobalObject();
  for (const char* dot = std::strchr(dotted, '.'); dot != nullptr; dot = std::strchr(dotted, '.')) {
    WuxHValuePtr symbol;
    vm->makeSymbol(std::string(dotted, dot).c_str(), symbol);
    WuxHValuePtr nested;
    if (scope->getNamedProperty(symbol.as<WuxHSymbol>(), nested) != WUX_STAT_OK ||
        dynamic_cast<WuxHSymbolMap*>(nested.val()) == nullptr) {
      nested = WuxHValuePtr(new WuxHSymbolMap(vm, 0, 1.0));
      if (scope->putNamedProperty(symbol.as<WuxHSymbol>(), nested) != WUX_STAT_OK)
        throw KivWrongUsage("ASSERT FAILED: s == WUX_STAT_OK");
    }
    scope = nested;
    dotted = dot + 1;
  }
}

}  // namespace

WuxHValuePtr KivQelScriptMakeMainEnvironment(WuxVM* vm, const WuxHValuePtr& modelEnvironment) {
  WuxHValuePtr variables(new WuxHSymbolMap(vm, 0, 1.0));
  // A main block constructs the flow-control classes by their short names.
  static const char* const constructed[] = {
      KivQelScriptNames::MainModelSource,  KivQelScriptNames::MainModelDefinition,
      KivQelScriptNames::MainSorvo,        KivQelScriptNames::MainCp,
      KivQelScriptNames::MainModel,        KivQelScriptNames::MainDataSource,
      KivQelScriptNames::MainDataElements, KivQelScriptNames::MainSorvoBasis,
      KivQelScriptNames::MainSorvoVectors, KivQelScriptNames::MainRunConfiguration,
      KivQelScriptNames::MainProject,      KivQelScriptNames::MainCpSolution};
  for (const char* className : constructed) {
    auto* hostClass = dynamic_cast<WuxHostProxyClass*>(vm->findByName(className));
    if (hostClass == nullptr) throw KivQelAssertFailed(functionsUnit, __LINE__);
    makeNestedMaps(vm, className);
    const char* dot = std::strrchr(className, '.');
    WuxHValuePtr shortName;
    vm->makeSymbol(dot != nullptr ? dot + 1 : className, shortName);
    const WuxStatus stored = variables->putNamedProperty(
        shortName.as<WuxHSymbol>(), WuxHValuePtr(new WuxHHostProxyConstructor(vm, hostClass, shortName)));
    if (stored != WUX_STAT_OK) throw KivWrongUsage("ASSERT FAILED: s == WUX_STAT_OK");
  }
  return WuxHValuePtr(new WuxHObjectEnvironment(vm, variables, nullptr, modelEnvironment, vm->undefinedValue()));
}
