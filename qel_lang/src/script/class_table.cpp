// The rest of the class table: the classes registered by name under their script superclass, and
// the operations the flow-control classes share (the running model's record, whether a script may
// end an object).
#include <string>

#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/message.h"
#include "kivqel/model.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/context.h"
#include "kivqel/script/extras.h"
#include "kivqel/script/scripting.h"
#include "kivqel/script/values.h"
#include "kivqel/settings.h"
#include "script/cp_classes.h"
#include "script/scheduling_classes.h"
#include "wuxscript/environment.h"
#include "wuxscript/symbol.h"
#include "wuxscript/thunk.h"
#include "wuxscript/vm.h"

namespace {

namespace Names = KivQelScriptNames;

// What a flow-control class counts as the running script's own object.
enum class Own { Nothing, Model, Definition, Solver };

// One row describes a class that needs no code of its own. The rows are static, and the class
// objects keep a reference to theirs.
struct NamedClassRow {
  const char* name;
  const char* superName;  // null: "KivQelSuper"
  bool flowControl;
  // Decides which object isContextOwn() compares a record with; it is read only for rows with
  // flowControl set.
  Own own;
  // The model class lets the model's elements through as properties.
  bool rejectsUnknown;
  // The class's own script values; null: those of the script superclass.
  void (*wrap)(WuxVM* vm, KivQelScriptHostRecord* record, WuxHostProxyClass* hostClass, WuxHValuePtr& result) = nullptr;
};

// In the order of the class table; the classes with members of their own are made by their files.
const NamedClassRow NamedClasses[] = {
    {Names::ConflictIterator, nullptr, false, Own::Nothing, true},
    {Names::RelaxationIterator, nullptr, false, Own::Nothing, true},
    // made by its own file, in its place
    {Names::Settings, nullptr, false, Own::Nothing, true},
    {Names::DataOutputString, nullptr, false, Own::Nothing, true},
    // made by their own file, in their place
    {Names::Interval, nullptr, false, Own::Nothing, true},
    {Names::Sequence, nullptr, false, Own::Nothing, true},
    {Names::CumulFunction, nullptr, false, Own::Nothing, true},
    {Names::StateFunction, nullptr, false, Own::Nothing, true},
    {Names::PiecewiseFunction, nullptr, false, Own::Nothing, true},
    {Names::MainModelSource, nullptr, true, Own::Nothing, true},
    {Names::MainModelDefinition, nullptr, true, Own::Definition, true},
    {Names::MainSorvo, Names::Sorvo, true, Own::Solver, true},
    {Names::MainModel, Names::Model, true, Own::Model, false, KivQelScriptMakeFlowModelProxy},
    {Names::MainDataSource, nullptr, true, Own::Nothing, true},
    {Names::MainDataElements, Names::MainDataSource, true, Own::Nothing, false, KivQelScriptMakeDataElementsProxy},
    {Names::MainSorvoBasis, nullptr, true, Own::Nothing, true},
    {Names::MainSorvoVectors, nullptr, true, Own::Nothing, true},
    // made by their own file, in their place
    {Names::MainRunConfiguration, nullptr, true, Own::Nothing, true},
    {Names::MainProject, nullptr, true, Own::Nothing, true},
    {Names::Cp, nullptr, false, Own::Nothing, true},
    {Names::CpFactory, nullptr, false, Own::Nothing, true},
    {Names::CpEval, nullptr, false, Own::Nothing, true},
    {Names::VarSelector, nullptr, false, Own::Nothing, true},
    {Names::ValueSelector, nullptr, false, Own::Nothing, true},
    {Names::SearchPhase, nullptr, false, Own::Nothing, true},
    {Names::MainCp, Names::Cp, true, Own::Solver, true},
    {Names::MainCpSolution, nullptr, true, Own::Nothing, true},
};

// Supplies a table-driven class on top of either script superclass: Base is KivQelScriptSuperClass
// for ordinary rows and KivQelScriptMainSuperClass for flow-control rows.
template <class Base>
class NamedClass : public Base {
public:
  NamedClass(KivEnvI* env, const NamedClassRow& row) : Base(env), row_(row) {}
  const char* getName() override { return row_.name; }
  WuxHostProxyClass* getSuperClass() override {
    if (row_.superName == nullptr) return Base::getSuperClass();
    // The superclass is looked up by name at the time of the call, so the constructor does not
    // depend on that class already existing.
    return this->findClass(row_.superName);
  }
  bool rejectsUnknownProperties() override { return row_.rejectsUnknown; }
  // Chooses the maker of the script value in three steps: the row's own function, then the named
  // superclass, then Base. Each receives asClass unchanged, so a value built by the superclass's
  // code is still made for the class that was asked for.
  void makeWrapperAs(void* record, WuxHostProxyClass* asClass, WuxHValuePtr& result) override {
    if (row_.wrap != nullptr) {
      row_.wrap(this->getVM(), static_cast<KivQelScriptHostRecord*>(record), asClass, result);
      return;
    }
    // A null here means either that the row names no superclass or that no class of that name was
    // found; both fall back to Base.
    KivQelScriptSuperClass* super = row_.superName != nullptr ? this->findClass(row_.superName) : nullptr;
    if (super != nullptr) {
      super->makeWrapperAs(record, asClass, result);
    } else {
      Base::makeWrapperAs(record, asClass, result);
    }
  }

protected:
  const NamedClassRow& row_;
};

class NamedMainClass : public NamedClass<KivQelScriptMainSuperClass> {
public:
  using NamedClass<KivQelScriptMainSuperClass>::NamedClass;
  // Compares by object identity with what the record's own context is running. For example, a row
  // with Own::Solver answers true only if the record holds the very algorithm object of the
  // running model, not another solver of the same class.
  bool isContextOwn(KivQelScriptHostRecord* record) override {
    // The null object must be ruled out first: it would otherwise compare equal to a definition or
    // algorithm the running model does not have.
    if (record == nullptr || record->object == nullptr) return false;
    // A record belongs to the context of the model whose script wrapped it.
    KivQelModelI* running = record->getContext()->getModel();
    switch (row_.own) {
      case Own::Model:
        return record->object == running;
      case Own::Definition:
        return record->object == running->getModelDefinition();
      case Own::Solver:
        return record->object == running->getAlgorithm();
      case Own::Nothing:
        break;
    }
    return false;
  }
};

}  // namespace

// Appends the classes in table order. A row is first offered to the specialised factories, then
// matched against the names that have a maker of their own, and only then turned into a generic
// class.
void KivQelScriptMakeNamedClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out) {
  for (const NamedClassRow& row : NamedClasses) {
    KivQelScriptSuperClass* own = nullptr;
    // A factory answers null for a name it does not make. The first non-null result wins, and the
    // null test keeps later factories from being called for the same row.
    for (auto* make : {&KivQelScriptMakeFlowModelClass, &KivQelScriptMakeFlowSorvoClass, &KivQelScriptMakeIteratorClass,
                       &KivQelScriptMakeCpClass, &KivQelScriptMakeCpFactoryClass, &KivQelScriptMakeSchedulingClass})
      if (own == nullptr) own = make(env, row.name);
    if (own != nullptr) {
      out.push_back(own);
    } else if (row.name == Names::Settings) {
      // This maker, like the two below, appends to out itself and so may add more than one class
      // for the row. The comparisons that select them are of pointers, not text, which works
      // because the rows are initialised from these same constants.
      KivQelScriptMakeSettingsClass(env, out);
    } else if (row.name == Names::DataOutputString) {
      KivQelScriptMakeDataOutputStringClass(env, out);
    } else if (row.name == Names::MainRunConfiguration) {
      KivQelScriptMakeProjectClasses(env, out);
    } else if (row.name == Names::MainProject) {
      // made with the run configurations
    } else if (row.flowControl) {
      out.push_back(new NamedMainClass(env, row));
    } else {
      out.push_back(new NamedClass<KivQelScriptSuperClass>(env, row));
    }
  }
}

// ---- flow-control operations -------------------------------------------------------------------------

bool KivQelScriptMainSuperClass::isContextOwn(KivQelScriptHostRecord*) { return false; }

KivQelScriptHostRecord* KivQelScriptMainSuperClass::currentModelRecord() { return currentRecord(getVM()); }

// Finds the model whose script is running by resolving the variable "thisQelModel" outwards from
// the current call frame's scope. It never returns null: when there is no frame, no such variable
// or no model behind it, it throws.
KivQelScriptHostRecord* KivQelScriptMainSuperClass::currentRecord(WuxVM* vm) {
  WuxCallFrame* frame = vm->getCurrentFrame();
  WuxHValuePtr name;
  vm->makeSymbol("thisQelModel", name);
  WuxHValuePtr value;
  const bool found = frame != nullptr && WuxHEnvironment::lookupChain(frame->environment.as<WuxHEnvironment>(),
                                                                      name.as<WuxHSymbol>(), value) == WUX_STAT_OK;
  // The failed lookup may have left a script exception pending; it is dropped so that the message
  // raised below is the one reported.
  if (!found) vm->disposePendingException();
  auto* modelClass = dynamic_cast<KivQelScriptSuperClass*>(vm->findByName(KivQelScriptNames::Model));
  KivQelScriptHostRecord* record = nullptr;
  // The value must also convert to a record of the model class, so a script variable of that name
  // holding something else, such as a number, ends in the error path too.
  if (found && value && modelClass != nullptr && modelClass->toRecord(value, record) == WUX_STAT_OK &&
      record != nullptr)
    return record;
  if (found) vm->disposePendingException();
  KivQelScriptRaiseMessage(vm, nullptr, "SCRIPT_033-SCRIPTING_NO_THIS_QEL_MODEL", {});
  KivQelInternal error(KivQelKeyId::INTERNAL_001_INTERNAL_ERROR);
  error.addStringArgument("missing property 'thisQelModel'");
  throw error;
}

KivQelScriptContext* KivQelScriptCurrentContext(WuxVM* vm) {
  // No null check is needed, since currentRecord() throws instead of returning null.
  return KivQelScriptMainSuperClass::currentRecord(vm)->getContext();
}

// Tells whether a script may end the object. The running script's own objects are refused whatever
// the settings say; for the others the setting decides.
bool KivQelScriptMainSuperClass::canEnd(KivQelScriptHostRecord* record) {
  // Without a record the context comes from the running model, which throws if there is none.
  KivQelScriptContext* context = record != nullptr ? record->getContext() : currentModelRecord()->getContext();
  if (isContextOwn(record)) {
    KivQelMessageImpl message(KivQelKeyId::SCRIPT_029_SCRIPTING_SUICIDE);
    message.addStringArgument(getName());
    // This is a warning and not a script error, so the script goes on with its object intact.
    context->getErrorHandler()->reportWarning(message, KivQelScriptCurrentLocation(getVM(), context->getEnv()));
    return false;
  }
  return context->getSettings()->getMainEndEnabled();
}
