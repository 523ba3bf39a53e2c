// The flow-control classes through which a main block drives other models: model sources, model
// definitions, model objects, data sources and hand-filled data elements, each constructed by the
// script and ended by it.
#include <cstring>
#include <sstream>
#include <string>

#include "kiv/objective.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/private/loader.h"
#include "kivqel/project.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/context.h"
#include "kivqel/script/values.h"
#include "kivqel/settings.h"
#include "script/flow_class.h"
#include "zovp/solver/solver.h"

namespace {

namespace Names = KivQelScriptNames;
// Lets a running script build and drive further models. The usual path goes from a source to a
// definition to a model object: each constructor takes its argument through the class of the stage
// before, borrows settings and environment from the running model, and hands back a host record
// that carries the object. Data sources and data elements join that path through addDataSource.
// Calls arrive as an index into a class's name table, so table order and dispatch code must agree.
// Once an object is ended its record holds a null object, which the methods test before using it.
constexpr const char* flowModelUnit = "src/script/flow_model_classes";

// Cloud mode refuses absolute names and names that climb out of the model's folder.
WuxStatus refusePath(WuxVM* vm, const std::string& name, const char* className) {
  // The test sees the name as the script wrote it, before any base folder is applied. A refusal
  // has already raised the script error, with the name and the class in its text, so callers must
  // return at once when the status is not WUX_STAT_OK.
  if (KivQelIsPathAllowed(name.c_str())) return WUX_STAT_OK;
  return KivQelScriptRaiseMessage(vm, nullptr, "-CLOUD_UNSUPPORTED_ABSOLUTE_PATH", {name, className});
}

// The file the running model's files are resolved against: its source.
const char* baseOf(KivQelModelI* model) { return KivQelScriptBaseFile(model); }

// ---- model sources and data sources: constructed from a file name ----------------------------------

template <class Object>
struct FileClassTraits;
// The primary template has no body, so using the file class with a type that lacks a
// specialization fails at compile time. A new file-based class needs its own specialization with
// these same members.
template <>
struct FileClassTraits<KivQelModelSourceI> {
  static const char* name() { return Names::MainModelSource; }
  // Appears in the message for a refused path, whereas name() is what getName reports to the
  // script engine.
  static constexpr const char* shortName = "KivQelModelSource";
  static KivQelModelSourceI* open(KivQelSettingsI* settings, const char* base, const char* file) {
    return KivQelOpenModelSource(settings, base, file);
  }
  static const char* nameOf(KivQelModelSourceI* source) { return source->getName(); }
};
template <>
struct FileClassTraits<KivQelDataSourceI> {
  static const char* name() { return Names::MainDataSource; }
  static constexpr const char* shortName = "KivQelDataSource";
  static KivQelDataSourceI* open(KivQelSettingsI* settings, const char* base, const char* file) {
    return KivQelOpenDataFile(settings, base, file);
  }
  static const char* nameOf(KivQelDataSourceI* source) { return source->getName(); }
};

// A property is passed back as its position in this list, so "name" is index 0. The null entry
// marks the end, since the list travels as a bare pointer without a length.
const char* const NameProperty[] = {"name", nullptr};
// With "end" as the sole entry, the callMethod bodies behind this list can ignore the index they
// are given. A second entry would make them end the object for that name too.
const char* const flowModelEndMethod[] = {"end", nullptr};

// One implementation for the classes built from a file name; the names, the opening call and the
// name lookup come from Traits. Object is also the type that end deletes through, so it has to be
// the type that Traits::open returns.
template <class Object>
class flowModelClassesFileClass : public KivQelScriptFlowClass {
  using Traits = FileClassTraits<Object>;

public:
  using KivQelScriptFlowClass::KivQelScriptFlowClass;
  const char* getName() override { return Traits::name(); }
  const char* const* getPropertyNames() override { return NameProperty; }
  const char* const* getMethodNames() override { return flowModelEndMethod; }

  // Host is set in the last step only, so an argument error or a refused path leaves it untouched.
  // The helpers raise the script error themselves, and this method just passes the failure on.
  WuxStatus construct(WuxHSymbol*, int argc, const WuxHValuePtr* argv, void*& host) override {
    if (KivQelScriptCheckArgumentCount(vm_, argc, 1, 1) != WUX_STAT_OK) return WUX_STAT_ERROR;
    std::string file;
    if (!KivQelScriptStringArgument(argv[0], file)) return WUX_STAT_ERROR;
    // Must stay ahead of Traits::open, so that a refused name is not opened first and rejected
    // afterwards.
    if (refusePath(vm_, file, Traits::shortName) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivQelScriptHostRecord* running = currentModelRecord();
    KivQelModelI* model = runningModel();
    // The new object works under the running model's settings. The running model's source file is
    // handed over as the base for the name, which lets a script name files relative to itself.
    Object* object = Traits::open(model->getSettings(), baseOf(model), file.c_str());
    // The record gets a keeper that deletes the object when the environment ends. If the script
    // calls end earlier, the keeper is released first, so the object is deleted once and not
    // twice.
    host = keptRecord(running->getContext(), object);
    return WUX_STAT_OK;
  }

  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* host, WuxHValuePtr& result) override {
    auto* object = static_cast<Object*>(record(host)->getObject());
    // After end the object is null, and the property is then reported as not found; no
    // deleted-object error is raised for it.
    if (index != 0 || object == nullptr) return WUX_STAT_NOT_FOUND;
    const char* name = Traits::nameOf(object);
    // An object may report no name. That case is answered as not found, so makeString does not get
    // a null pointer.
    if (name == nullptr) return WUX_STAT_NOT_FOUND;
    return makeString(name, result);
  }

  WuxStatus callMethod(WuxHSymbol*, int, void* host, int argc, const WuxHValuePtr*, WuxHValuePtr&) override {
    // Checking the count before ending means that a call such as end(1) raises the error and
    // leaves the object usable.
    if (KivQelScriptCheckArgumentCount(vm_, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
    return end<Object>(host);
  }
};

// ---- data elements: an empty collection filled through the script value -------------------------------

class DataElementsClass : public KivQelScriptFlowClass {
public:
  using KivQelScriptFlowClass::KivQelScriptFlowClass;
  const char* getName() override { return Names::MainDataElements; }
  // addDataSource converts its argument through the data source class, so naming that class as the
  // super class is what relates data elements to it.
  WuxHostProxyClass* getSuperClass() override { return findClass(Names::MainDataSource); }
  // The data elements value looks every other name up as an element.
  bool rejectsUnknownProperties() override { return false; }
  const char* const* getPropertyNames() override { return NameProperty; }
  const char* const* getMethodNames() override { return flowModelEndMethod; }

  WuxStatus construct(WuxHSymbol*, int argc, const WuxHValuePtr*, void*& host) override {
    if (KivQelScriptCheckArgumentCount(vm_, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
    // Only the context is needed here, not the running model's settings or base file, because the
    // collection starts empty and reads no file.
    KivQelScriptContext* context = currentModelRecord()->getContext();
    KivEnvI* env = context->getEnv();
    // Kept until the script ends them: a model may read them after the value has gone.
    host = keptRecord(context, new (env) KivQelDataElementsI(env));
    return WUX_STAT_OK;
  }
  // Never answered here: the value reads "name" as a data element.
  WuxStatus getPropertyValue(WuxHSymbol*, int, void*, WuxHValuePtr&) override { return WUX_STAT_NOT_FOUND; }
  WuxStatus callMethod(WuxHSymbol*, int, void* host, int argc, const WuxHValuePtr*, WuxHValuePtr&) override {
    if (KivQelScriptCheckArgumentCount(vm_, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
    return end<KivQelDataElementsI>(host);
  }
  // Values of this class need their own proxy, since element names that are in no property list
  // are read and filled through the value itself.
  void makeWrapperAs(void* host, WuxHostProxyClass* asClass, WuxHValuePtr& result) override {
    KivQelScriptMakeDataElementsProxy(vm_, static_cast<KivQelScriptHostRecord*>(host), asClass, result);
  }
};

// ---- model definitions --------------------------------------------------------------------------------

const char* const DefinitionProperties[] = {"modelSource", nullptr};
// The order is used by callMethod: end is 0, hasMain 1, isUsingSorvo 2 and isUsingCP 3. Inserting
// a name in the middle shifts the later ones onto the wrong query.
const char* const DefinitionMethods[] = {"end", "hasMain", "isUsingSorvo", "isUsingCP", nullptr};

class DefinitionClass : public KivQelScriptFlowClass {
public:
  using KivQelScriptFlowClass::KivQelScriptFlowClass;
  const char* getName() override { return Names::MainModelDefinition; }
  const char* const* getPropertyNames() override { return DefinitionProperties; }
  const char* const* getMethodNames() override { return DefinitionMethods; }

  // Tells the definition of the model that the context itself runs from one made by construct. The
  // comparison is by address, and a null record or an ended object counts as not own before the
  // context is consulted.
  bool isContextOwn(KivQelScriptHostRecord* r) override {
    if (r == nullptr || r->object == nullptr) return false;
    return r->object == r->getContext()->getModel()->getModelDefinition();
  }

  WuxStatus construct(WuxHSymbol*, int argc, const WuxHValuePtr* argv, void*& host) override {
    if (KivQelScriptCheckArgumentCount(vm_, argc, 1, 1) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivQelScriptHostRecord* source = nullptr;
    if (findClass(Names::MainModelSource)->toRecord(argv[0], source) != WUX_STAT_OK) return WUX_STAT_ERROR;
    // toRecord can succeed for a source that the script has already ended, because its record
    // remains while the object is gone. The definition must not be built on that null pointer.
    if (source->getObject() == nullptr) return vm_->raise(RT_DELETED_PROXY);
    KivQelScriptHostRecord* running = currentModelRecord();
    KivQelSettingsI* settings = runningModel()->getSettings();
    if (settings == nullptr) throw KivQelImplMissing(flowModelUnit, __LINE__);
    KivEnvI* env = running->getContext()->getEnv();
    auto* definition =
        new (env) KivQelModelDefinitionI(static_cast<KivQelModelSourceI*>(source->getObject()), settings);
    // The keeper is made after the keeper of a script-built source. As the environment ends its
    // objects newest first, a definition left over goes before the source it was built from.
    host = keptRecord(running->getContext(), definition);
    return WUX_STAT_OK;
  }

  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* host, WuxHValuePtr& result) override {
    KivQelScriptHostRecord* r = record(host);
    auto* definition = static_cast<KivQelModelDefinitionI*>(r->getObject());
    if (index != 0 || definition == nullptr) return WUX_STAT_NOT_FOUND;
    // The source is wrapped in the context of the definition's own record, not in that of the
    // model running now.
    return findClass(Names::MainModelSource)
        ->wrapObject(r->getContext(), definition->getModelSource(), nullptr, result);
  }

  WuxStatus callMethod(WuxHSymbol*, int index, void* host, int argc, const WuxHValuePtr*,
                       WuxHValuePtr& result) override {
    if (KivQelScriptCheckArgumentCount(vm_, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
    // Ending works through the record, so it is dispatched before the null check. The queries
    // below dereference the definition and therefore need that check.
    if (index == 0) return end<KivQelModelDefinitionI>(host);
    auto* definition = static_cast<KivQelModelDefinitionI*>(record(host)->getObject());
    if (definition == nullptr) return vm_->raise(RT_DELETED_PROXY);
    switch (index) {
      case 1:
        return makeBool(definition->hasMain() != 0, result);
      case 2:
        return makeBool(definition->isUsingSorvo(), result);
      // Stands for index 3, the last entry of DefinitionMethods. A further method needs its own
      // case above, or it would be answered as isUsingCP.
      default:
        return makeBool(definition->isUsingCP(), result);
    }
  }
};

// ---- model objects ------------------------------------------------------------------------------------

enum ModelMethod {
  // The values are positions in ModelMethods: AddDataSource is 0, End is 4, SetPoolSolution is 16.
  // A method has to be added at the same place in both, or a script name would run a different
  // method.
  AddDataSource,
  Generate,
  ConvertAllIntVars,
  UnconvertAllIntVars,
  End,
  PostProcess,
  EndAll,
  PrintRelaxation,
  PrintConflict,
  PrintSolution,
  PrintExternalData,
  PrintInternalData,
  GetObjective,
  Main,
  PrintData,
  PrintCalculatedData,
  SetPoolSolution,
};
const char* const ModelMethods[] = {"addDataSource",
                                    "generate",
                                    "convertAllIntVars",
                                    "unconvertAllIntVars",
                                    "end",
                                    "postProcess",
                                    "endAll",
                                    "printRelaxation",
                                    "printConflict",
                                    "printSolution",
                                    "printExternalData",
                                    "printInternalData",
                                    "getObjective",
                                    "main",
                                    "printData",
                                    "printCalculatedData",
                                    "setPoolSolution",
                                    nullptr};

// The model's name in messages: its definition's.
std::string modelName(KivQelModelI* model) {
  // The base file serves as the name. A model without one gets a fixed text, because building a
  // std::string from a null pointer is undefined.
  const char* name = baseOf(model);
  return name != nullptr ? name : "KivQelModel";
}

// Unlike the other classes here, its objects get a record without a keeper, and ending one also
// has to clear cached values, detach other script values and inform the execution controller, so
// it uses endModel and not the shared end.
class ModelClass : public KivQelScriptFlowClass {
public:
  using KivQelScriptFlowClass::KivQelScriptFlowClass;
  const char* getName() override { return Names::MainModel; }
  WuxHostProxyClass* getSuperClass() override { return findClass(Names::Model); }
  // The model's elements are properties of its value.
  bool rejectsUnknownProperties() override { return false; }
  const char* const* getMethodNames() override { return ModelMethods; }
  // Elements are looked up by the value's own proxy, so this class answers no property itself.
  WuxStatus getPropertyValue(WuxHSymbol*, int, void*, WuxHValuePtr&) override { return WUX_STAT_NOT_FOUND; }

  // True only for the model that the context runs. A null record or an ended object is answered as
  // false, which keeps a null model from matching a null object.
  bool isContextOwn(KivQelScriptHostRecord* r) override {
    return r != nullptr && r->object != nullptr && r->object == r->getContext()->getModel();
  }

  WuxStatus construct(WuxHSymbol*, int argc, const WuxHValuePtr* argv, void*& host) override {
    if (KivQelScriptCheckArgumentCount(vm_, argc, 1, 2) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivQelScriptHostRecord* definitionRecord = nullptr;
    if (findClass(Names::MainModelDefinition)->toRecord(argv[0], definitionRecord) != WUX_STAT_OK)
      return WUX_STAT_ERROR;
    auto* definition = static_cast<KivQelModelDefinitionI*>(definitionRecord->getObject());
    if (definition == nullptr) return vm_->raise(RT_DELETED_PROXY);
    KivQelScriptHostRecord* running = currentModelRecord();
    KivQelModelI* flow = runningModel();
    KivQelSettingsI* settings = flow->getSettings();
    KivSorvo sorvo;
    KivCPI* cp = nullptr;
    // With one argument the new model shares the running model's solver, of whichever kind that
    // model uses. If it is neither kind, sorvo stays an empty handle and cp stays null, and the
    // LP/MIP branch below creates the model with the empty handle.
    if (argc == 1) {
      if (flow->isSorvoModel()) sorvo = flow->getSorvo();
      if (flow->isCPModel()) cp = static_cast<KivCPI*>(flow->getCP());
    } else {
      KivQelScriptSuperClass* sorvoClass = findClass(Names::Sorvo);
      // The type is tested before the cast, so a number or string as second argument gives a null
      // proxy. It then goes to the CP conversion, which reports the error.
      auto* proxy = argv[1]->getType() == WUX_TYPE_HOST ? argv[1].as<WuxHHostProxy>() : nullptr;
      if (proxy == nullptr || !isSubclassOf(proxy->getHostClass(), sorvoClass)) {
        // Any other value than an LP/MIP solver must be a CP solver.
        KivQelScriptHostRecord* given = nullptr;
        if (findClass(Names::Cp)->toRecord(argv[1], given) != WUX_STAT_OK) return WUX_STAT_ERROR;
        if (given->object == nullptr) return vm_->raise(RT_DELETED_PROXY);
        // The record holds an untyped pointer to the algorithm base. It must be cast back to
        // KivAlgorithmI first and only then down to the solver type, or the address could be
        // wrong.
        cp = static_cast<KivCPI*>(static_cast<KivAlgorithmI*>(given->getObject()));
      } else {
        KivQelScriptHostRecord* given = nullptr;
        if (sorvoClass->toRecord(argv[1], given) != WUX_STAT_OK) return WUX_STAT_ERROR;
        if (given->getObject() == nullptr) return vm_->raise(RT_DELETED_PROXY);
        sorvo = KivSorvo(static_cast<KivSorvoI*>(static_cast<KivAlgorithmI*>(given->getObject())));
      }
    }
    // The script ends it; one it leaves ends with the environment (newest first, before the
    // definitions it uses).
    KivQelModelI* model = cp != nullptr
                              ? static_cast<KivQelModelI*>(KivQelCpModelI::create(settings, definition, KivCP(cp)))
                              : KivQelSorvoModelI::create(settings, definition, sorvo);
    host = running->getContext()->makeRecord(model, nullptr);
    // Paired with notifyModelEnded in endModel. It comes after the record exists, so the
    // controller hears of a completed model.
    settings->getExecutionController()->notifyModelCreated(model);
    return WUX_STAT_OK;
  }

  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override;

  void makeWrapperAs(void* host, WuxHostProxyClass* asClass, WuxHValuePtr& result) override {
    KivQelScriptMakeFlowModelProxy(vm_, static_cast<KivQelScriptHostRecord*>(host), asClass, result);
  }

private:
  // SCRIPT_035 with the model's name when the model's error handler counted errors.
  WuxStatus checkOk(KivQelModelI* model, WuxHValuePtr& result) {
    // Generating and post-processing can report errors to the handler without throwing. This turns
    // such errors into a script error; otherwise the script gets a null value.
    if (!model->getSettings()->getErrorHandler()->ok())
      return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_035-SCRIPTING_QEL_NOT_OK", {modelName(model)});
    result = vm_->nullValue();
    return WUX_STAT_OK;
  }

  template <class Print>
  WuxStatus printed(Print print, WuxHValuePtr& result) {
    // The text is collected in memory and returned as a script string, so the print methods write
    // nothing to an output stream by themselves.
    std::ostringstream text;
    print(text);
    return makeString(text.str().c_str(), result);
  }

  // The data printers: an optional title.
  WuxStatus printData(KivQelModelI* model, bool external, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) {
    if (KivQelScriptCheckArgumentCount(vm_, argc, 0, 1) != WUX_STAT_OK) return WUX_STAT_ERROR;
    std::string title;
    if (argc == 1 && !KivQelScriptStringArgument(argv[0], title)) return WUX_STAT_ERROR;
    // A missing title is passed as a null pointer, which differs from an empty string given by the
    // script. The pointer refers to the local title, which lives until the export is done.
    const char* shown = argc == 1 ? title.c_str() : nullptr;
    return printed(
        [&](std::ostream& os) {
          if (external) {
            model->exportExternalData(os, shown);
          } else {
            model->exportInternalData(os, shown);
          }
        },
        result);
  }

  WuxStatus endModel(KivQelScriptHostRecord* r, KivQelModelI* model) {
    KivQelScriptContext* context = r->getContext();
    // The controller is told while the model is still alive, since it receives the pointer.
    model->getSettings()->getExecutionController()->notifyModelEnded(model);
    // A later model object at the same place finds nothing of this one.
    context->clearModelCache(model);
    if (canEnd(r)) {
      // The record of this value ends below; every other script value of the model ends with it.
      context->detachRecordsOf(model);
      // The record forgets the model before the delete, so the endHost call below and later calls
      // through this value do not find a dangling pointer.
      r->object = nullptr;
      delete model;
    }
    return endHost(r);
  }
};

WuxStatus ModelClass::callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                                 WuxHValuePtr& result) {
  KivQelScriptHostRecord* r = record(host);
  auto* model = static_cast<KivQelModelI*>(r->getObject());
  if (model == nullptr) return vm_->raise(RT_DELETED_PROXY);
  // These two calls change integer variables of an LP/MIP model. For a CP model they raise an
  // error that names the method the script used, and this happens before the arguments are
  // counted.
  if ((index == ConvertAllIntVars || index == UnconvertAllIntVars) && model->isCPModel())
    return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_036-SCRIPTING_INVALID_METHOD_OR_PROPERTY_CONTEXT",
                                    {name->getName()});
  // The data printers branch off here because they accept zero or one argument, while the check
  // below demands an exact count: one for addDataSource and setPoolSolution, zero for the rest.
  if (index == PrintExternalData || index == PrintData) return printData(model, true, argc, argv, result);
  if (index == PrintInternalData || index == PrintCalculatedData) return printData(model, false, argc, argv, result);
  const int wanted = index == AddDataSource || index == SetPoolSolution ? 1 : 0;
  if (KivQelScriptCheckArgumentCount(vm_, argc, wanted, wanted) != WUX_STAT_OK) return WUX_STAT_ERROR;
  KivQelScriptContext* context = r->getContext();
  switch (index) {
    case AddDataSource: {
      KivQelScriptHostRecord* source = nullptr;
      if (findClass(Names::MainDataSource)->toRecord(argv[0], source) != WUX_STAT_OK) return WUX_STAT_ERROR;
      if (source->getObject() == nullptr) return vm_->raise(RT_DELETED_PROXY);
      // The model receives the bare object and not the script value, which is why sources are kept
      // until the script ends them or the environment goes.
      model->addDataSource(static_cast<KivQelDataSourceI*>(source->getObject()));
      result = vm_->nullValue();
      return WUX_STAT_OK;
    }
    case Generate:
      model->generate();
      // Values cached before generation belong to the earlier state. They are dropped even when
      // checkOk then reports errors.
      context->clearModelCache(model);
      return checkOk(model, result);
    case ConvertAllIntVars:
      model->convertAllIntVars();
      result = vm_->nullValue();
      return WUX_STAT_OK;
    case UnconvertAllIntVars:
      model->removeIntegerRelaxation();
      result = vm_->nullValue();
      return WUX_STAT_OK;
    // Both names take the same path, so endAll ends nothing beyond what end does.
    case End:
    case EndAll:
      return endModel(r, model);
    case PostProcess:
      model->postProcess();
      context->clearModelCache(model);
      return checkOk(model, result);
    case PrintRelaxation:
      return printed([&](std::ostream& os) { model->printRelaxation(os); }, result);
    case PrintConflict:
      return printed([&](std::ostream& os) { model->printConflict(os); }, result);
    case PrintSolution:
      return printed([&](std::ostream& os) { model->printSolution(os); }, result);
    case GetObjective: {
      // The objective is known only after the model has been loaded. A model that was already
      // generated is not loaded again.
      if (!model->isGenerated()) model->load();
      KivQelLoader* loader = model->getLoader();
      KivExtractableI* objective = nullptr;
      if (loader != nullptr) objective = loader->getObjective();
      // A model without objective gives an objective object without one.
      KivQelScriptHostRecord* made = context->makeRecord(objective, model);
      findClass(Names::Objective)->makeWrapper(made, result);
      return WUX_STAT_OK;
    }
    case Main:
      return makeNum(static_cast<double>(model->runMain()), result);
    case SetPoolSolution: {
      int which = 0;
      if (getIntArg(argv[0], which) != WUX_STAT_OK) return WUX_STAT_ERROR;
      model->selectPoolSolution(which);
      // Cached values were read from the solution selected before, so they are dropped for the
      // next read to see the new one.
      context->clearModelCache(model);
      return WUX_STAT_OK;
    }
    default:
      return WUX_STAT_NOT_FOUND;
  }
}

}  // namespace

// Names are compared by content, and each match creates a new class object. A null result means
// that the name belongs to none of the classes here.
KivQelScriptSuperClass* KivQelScriptMakeFlowModelClass(KivEnvI* env, const char* name) {
  if (std::strcmp(name, Names::MainModelSource) == 0) return new flowModelClassesFileClass<KivQelModelSourceI>(env);
  if (std::strcmp(name, Names::MainModelDefinition) == 0) return new DefinitionClass(env);
  if (std::strcmp(name, Names::MainModel) == 0) return new ModelClass(env);
  if (std::strcmp(name, Names::MainDataSource) == 0) return new flowModelClassesFileClass<KivQelDataSourceI>(env);
  if (std::strcmp(name, Names::MainDataElements) == 0) return new DataElementsClass(env);
  return nullptr;
}
