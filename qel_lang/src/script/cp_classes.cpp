// The CP solver object in scripts: "KivCP" with its parameters ("param"), information ("info"),
// factory, objective values and search phases; "KivQelMain.KivCP", the solver a main block drives
// (solving, searching solution by solution, model files, ending); and "KivQelMain.KivQelCPSolution",
// the starting point a main block fills in.
#include "script/cp_classes.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "kiv/env.h"
#include "kiv/map.h"
#include "kiv/qel_object.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scope_guard.h"
#include "kiv/solution.h"
#include "kiv/variables.h"
#include "kivqel/error_handler.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/exception.h"
#include "kivqel/message.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_exceptions.h"
#include "kivqel/model_source.h"
#include "kivqel/private/expander.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/inspection.h"
#include "kivqel/script/scripting.h"
#include "kivqel/script/values.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"
#include "script/flow_class.h"
#include "wuxscript/iterators.h"
#include "wuxscript/primitives.h"
#include "wuxscript/vm.h"
#include "zovp/kernel/objective.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/information.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {

namespace Names = KivQelScriptNames;
constexpr const char* cpClassesUnit = "src/script/cp_classes";
// Property key under which construct stores the environment it made for one solver.
// endOwnEnvironment reads the pointer back, and endSolver tests for the key to choose how the
// solver is ended.
constexpr const char* NewEngineEnv = "MAINNEWENGINEENV";
// The mark of a solver that the language made.
constexpr KivInt CpAlgorithmMark = 3;
// Set on a solver whose last search ran with the phases of the call.
constexpr const char* CallPhasesMark = "__QEL_call_phases";

// The pointer is read back as KivAlgorithmI first, because that is the type construct puts into
// the record. Casting the untyped pointer straight to KivCPI would skip any address adjustment
// between the two classes.
KivCPI* solverOf(KivQelScriptHostRecord* r) {
  return static_cast<KivCPI*>(static_cast<KivAlgorithmI*>(r->getObject()));
}

// Gives the value's text, or an empty string when the conversion fails, so a caller cannot tell a
// failed conversion from an empty text.
std::string textOf(const WuxHValuePtr& value) {
  WuxHValuePtr text;
  if (value->toStringQuiet(text) || !text) return "";
  return text.as<WuxHString>()->getRep()->chars();
}

// The value of "param" or "info": a script value over the solver without members of its own.
class NopValue : public WuxHFunction {
public:
  // Keeps the solver and both texts as plain pointers. The texts must therefore outlive the value,
  // which the string literals passed by the derived classes do.
  NopValue(WuxVM* vm, KivCPI* cp, const char* typeName, const char* shown)
      : WuxHFunction(vm), cp_(cp), typeName_(typeName), shown_(shown) {}
  void typeOf(WuxHValuePtr& result) override { getVM()->makeString(typeName_, result); }
  WuxStatus defaultString(WuxHValuePtr& result) override {
    getVM()->makeString(shown_, result);
    return WUX_STAT_OK;
  }
  WuxStatus toStringValue(WuxHValuePtr& result) override { return defaultString(result); }

protected:
  KivCPI* cp_;

private:
  const char* typeName_;
  const char* shown_;
};

}  // namespace

// The names of the solver's parameters: the changed ones, or every one with the all flag.
class KivQelScriptHCpParamPropIterator : public WuxHPropIterator {
public:
  // Starts the walk over the solver's parameter table. The filter on changed values is applied in
  // next, at the moment of each step, so a parameter set during the walk is judged by its value
  // when it is reached.
  KivQelScriptHCpParamPropIterator(WuxVM* vm, KivCPI* cp, bool all)
      : WuxHPropIterator(vm), parameters_(cp, false), all_(all) {}
  const char* getClassName() const override { return "KivQelScriptHCpParamPropIterator"; }
  WuxStatus next(WuxHValuePtr& out) override {
    for (; parameters_.ok(); ++parameters_) {
      const ZovParamRecord* record = parameters_.current();
      // Without the all flag, a parameter whose value equals its default is passed over. With
      // defaults 1 and 4 and current values 1 and 6, only the second name comes out.
      if (record == nullptr || (!all_ && record->value == record->defaultValue)) continue;
      getVM()->makeString(record->name, out);
      // The return below leaves the loop before its own increment runs, so the iterator is
      // advanced here. Without this step the next call would hand out the same name again.
      ++parameters_;
      return WUX_STAT_OK;
    }
    return WUX_STAT_NOT_FOUND;
  }

private:
  ZovParamIterator parameters_;
  bool all_;
};

// The names of the solver's information items, in table order.
class KivQelScriptHCpInfoPropIterator : public WuxHPropIterator {
public:
  KivQelScriptHCpInfoPropIterator(WuxVM* vm, KivCPI* cp)
      : WuxHPropIterator(vm), table_(cp->getInformation()), id_(table_->firstId()) {}
  const char* getClassName() const override { return "KivQelScriptHCpInfoPropIterator"; }
  WuxStatus next(WuxHValuePtr& out) override {
    // A negative id marks the end, both for an empty table and after the last item. Later calls
    // keep answering not found because id_ no longer changes.
    if (id_ < 0) return WUX_STAT_NOT_FOUND;
    getVM()->makeString(table_->getInfo(id_)->name, out);
    id_ = table_->nextId(id_);
    return WUX_STAT_OK;
  }

private:
  const ZovInfoManager* table_;
  KivInt id_;
};

// "param": the solver's parameters by name (any letter case), named values by name.
class KivQelScriptHCpParams : public NopValue {
public:
  KivQelScriptHCpParams(WuxVM* vm, KivCPI* cp, bool all)
      : NopValue(vm, cp, "KivQelScriptHCpParams", "[access to KivCP parameters]"), all_(all) {}
  const char* getClassName() const override { return "KivQelScriptHCpParams"; }
  // Looks the name up among the parameters first, so "_all" is only considered when no parameter
  // matches it. The value is read from the solver on each access, so a kept "param" object still
  // shows later changes.
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override {
    const ZovParamManager* table = cp_->getParameters();
    if (const ZovParamRecord* record = table->getParameterByName(name->getName())) {
      const double value = cp_->getParameterValue(record->id);
      // Only a symbolic parameter has its number translated to a name. For the others the name
      // stays null and the number alone describes the value.
      const char* valueName = record->symbolic ? table->getName(static_cast<KivInt>(value)) : nullptr;
      KivQelScriptMakeEnum(getVM(), valueName, value, result);
      return WUX_STAT_OK;
    }
    // This comparison is exact, so "_ALL" is not accepted here. The result is a new view of the
    // same solver that differs only in its flag, which makes its iterator list unchanged
    // parameters too.
    if (std::strcmp(name->getName(), "_all") == 0) {
      result = new KivQelScriptHCpParams(getVM(), cp_, true);
      return WUX_STAT_OK;
    }
    return WUX_STAT_NOT_FOUND;
  }
  // Sets a parameter from a named value or a number. An unknown parameter raises the usual error
  // for a property that cannot be set, so a misspelt name is reported instead of creating a new
  // member.
  WuxStatus setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override {
    WuxVM* vm = getVM();
    const ZovParamManager* table = cp_->getParameters();
    const ZovParamRecord* record = table->getParameterByName(name->getName());
    if (record == nullptr) return vm->raiseCannotSetProperty(name, value);
    double number = 0;
    // A string is looked up only as a named value and is not parsed as a number. Everything else
    // goes through toNum, whose error status is passed on as it is.
    if (value->getType() == WUX_TYPE_STRING) {
      const std::string text = textOf(value);
      if (!table->getValueByName(text.c_str(), number))
        return KivQelScriptRaiseMessage(vm, nullptr, "-SCRIPTING_CP_VALUE_UNKNOWN", {name->getName(), text});
    } else if (value->toNum(number) != WUX_STAT_OK) {
      return WUX_STAT_ERROR;
    }
    // The solver reports a refused value by a C++ exception. It is turned into a script error
    // here, with an empty text when the exception carries no message.
    try {
      cp_->setParameterValue(record->id, number);
    } catch (const KivCP::Exception& e) {
      return KivQelScriptRaiseMessage(vm, nullptr, "ENGINE_003-CP_EXCEPTION",
                                      {e.getMessage() != nullptr ? e.getMessage() : ""});
    }
    return WUX_STAT_OK;
  }
  // Takes the same path as an ordinary assignment, so defining a property cannot bypass the name
  // and value checks.
  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override {
    return setNamedProperty(name, value);
  }
  WuxStatus getPropertyIterator(WuxHValuePtr& result) override {
    result = new KivQelScriptHCpParamPropIterator(getVM(), cp_, all_);
    return WUX_STAT_OK;
  }

private:
  bool all_;
};

// "info": the solver's information items by name (any letter case).
class KivQelScriptHCpInfos : public NopValue {
public:
  KivQelScriptHCpInfos(WuxVM* vm, KivCPI* cp)
      : NopValue(vm, cp, "KivQelScriptHCpInfos", "[access to KivCP informations]") {}
  const char* getClassName() const override { return "KivQelScriptHCpInfos"; }
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override {
    // The record only supplies the id. The value itself is asked of the solver on every access and
    // so follows the progress of the search.
    const ZovInfoManager::Record* record = cp_->getInformation()->getInfoByName(name->getName());
    if (record == nullptr) return WUX_STAT_NOT_FOUND;
    getVM()->makeNumber(cp_->getInfoValue(record->id), result);
    return WUX_STAT_OK;
  }
  WuxStatus getPropertyIterator(WuxHValuePtr& result) override {
    result = new KivQelScriptHCpInfoPropIterator(getVM(), cp_);
    return WUX_STAT_OK;
  }
};

// The CP solver object seen from scripts. A "KivCP" object keeps what its properties gave, so that
// "param", "info" and "factory" are made once; a "KivQelMain.KivCP" object keeps nothing.
class KivQelScriptHCP : public KivQelScriptHProxy {
public:
  KivQelScriptHCP(WuxVM* vm, KivQelScriptHostRecord* record, WuxHostProxyClass* hostClass, bool cached)
      : KivQelScriptHProxy(vm, record, hostClass) {
    // The cache is attached for "KivCP" wrappers only. What they keep are views that read the
    // solver when used, so keeping them does not freeze parameter or information values.
    if (cached) attachMapCache(record->getEnv(), 2);
  }
  const char* getClassName() const override { return "KivQelScriptHCP"; }
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override {
    // The deleted test comes before the cache lookup, otherwise a cached "param" could still be
    // handed out after the solver had ended.
    if (isDeleted()) return raiseDeletedProxy();
    if (cacheLookup(name->getName(), result) == WUX_STAT_OK) return WUX_STAT_OK;
    const WuxStatus status = KivQelScriptHProxy::getNamedProperty(name, result);
    // Only successful lookups are kept. The second deleted test covers a proxy that was deleted
    // while the base class looked the name up.
    if (status == WUX_STAT_OK && !isDeleted()) cacheInsert(name->getName(), result);
    return status;
  }
};

namespace {

// ---- "KivCP" -----------------------------------------------------------------------------------------

class CpClass;

// One call of a method: the class, the solver, the record, the arguments and the result slot.
struct CpCall {
  CpClass& c;
  KivCPI* cp;
  KivQelScriptHostRecord* record;
  int argc;
  const WuxHValuePtr* argv;
  WuxHValuePtr& result;
};

// A method: its name, accepted argument counts and body.
template <class Call>
struct MethodRow {
  const char* name;
  int minArgs;
  int maxArgs;
  WuxStatus (*body)(Call&);
};

// Upper bound for methods that take any number of arguments, or that check the count in their own
// body.
constexpr int AnyCount = std::numeric_limits<int>::max();

// The null-terminated name list of a method table, built once.
template <class Row, std::size_t N>
const char* const* namesOf(const Row (&rows)[N]) {
  // The list is static for each pair of row type and table length. Two tables that shared both
  // would also share the first one's names, so each table here has its own row type. The order of
  // the rows becomes the index that callMethod receives.
  static const std::vector<const char*> names = [&rows] {
    std::vector<const char*> list;
    for (const Row& row : rows) list.push_back(row.name);
    list.push_back(nullptr);
    return list;
  }();
  return names.data();
}

// Script class "KivCP". The order of its property names fixes the cases in getPropertyValue, and
// the order of CpMethods fixes the indexes in callMethod; a new entry must keep each pair in step.
class CpClass : public KivQelScriptSuperClass {
public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  const char* getName() override { return Names::Cp; }
  const char* const* getPropertyNames() override {
    static const char* const names[] = {"param", "info", "factory", nullptr};
    return names;
  }
  const char* const* getMethodNames() override;
  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* host, WuxHValuePtr& result) override {
    KivQelScriptHostRecord* r = record(host);
    KivCPI* cp = solverOf(r);
    switch (index) {
      case 0:
        result = new KivQelScriptHCpParams(vm_, cp, false);
        return WUX_STAT_OK;
      case 1:
        result = new KivQelScriptHCpInfos(vm_, cp);
        return WUX_STAT_OK;
      case 2:
        // The factory is a second wrapper over this same solver under another script class, not a
        // new solver.
        return findClass(Names::CpFactory)
            ->wrapObject(r->getContext(), static_cast<KivAlgorithmI*>(cp), nullptr, result);
      default:
        return WUX_STAT_NOT_FOUND;
    }
  }
  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override;
  void makeWrapperAs(void* host, WuxHostProxyClass* asClass, WuxHValuePtr& result) override {
    // The last argument decides on caching. For "KivCP" itself asClass equals this and the wrapper
    // keeps its properties. When MainCpClass delegates here asClass is the other class, so
    // "status" is read anew each time.
    result = new KivQelScriptHCP(vm_, static_cast<KivQelScriptHostRecord*>(host), asClass, asClass == this);
  }

  // These small helpers open the base class's conversions to the free functions that form the
  // method bodies, which receive the class through CpCall.
  WuxStatus integer(const WuxHValuePtr& value, int& out) { return getIntArg(value, out); }
  WuxStatus null(WuxHValuePtr& result) {
    result = vm_->nullValue();
    return WUX_STAT_OK;
  }
  WuxStatus number(double value, WuxHValuePtr& result) { return makeNum(value, result); }
  WuxStatus flag(bool value, WuxHValuePtr& result) { return makeBool(value, result); }
};

// Gives 0 when there is no objective or its pointer is null. An index that passes the test against
// this count therefore also proves that getObjective can be used.
std::int64_t criterionCount(const KivCPI* cp) {
  return cp->hasObjective() && cp->getObjective() != nullptr ? cp->getObjective()->getCount() : 0;
}

// Without an argument it gives the overall objective value, with one the value of that criterion.
// No objective, or an index out of range, gives null and not an error: with two criteria, 0 and 1
// give numbers while -1 and 2 give null.
WuxStatus getObjValue(CpCall& m) {
  if (m.argc == 0) return m.cp->hasObjective() ? m.c.number(m.cp->getObjValue(), m.result) : m.c.null(m.result);
  int index = 0;
  if (m.c.integer(m.argv[0], index) != WUX_STAT_OK) return WUX_STAT_ERROR;
  if (index < 0 || index >= criterionCount(m.cp)) return m.c.null(m.result);
  return m.c.number(m.cp->getObjective()->getCriterionValue(index), m.result);
}

// Replaces the solver's own phases for good, unlike phases passed to solve. The arguments are
// converted first, so a wrong one leaves the present list as it was, and a call without arguments
// empties the list.
WuxStatus setSearchPhases(CpCall& m) {
  std::vector<KivSearchPhaseI*> phases;
  if (KivQelScriptToSearchPhases(&m.c, m.argc, m.argv, phases) != WUX_STAT_OK) return WUX_STAT_ERROR;
  KivQelScriptSetSearchPhases(m.cp, phases);
  return WUX_STAT_OK;
}

WuxStatus hasObjective(CpCall& m) { return m.c.flag(m.cp->hasObjective(), m.result); }

WuxStatus getNumberOfObjValues(CpCall& m) { return m.c.number(static_cast<double>(criterionCount(m.cp)), m.result); }

const MethodRow<CpCall> CpMethods[] = {
    {"getObjValue", 0, 1, &getObjValue},
    {"setSearchPhases", 0, AnyCount, &setSearchPhases},
    {"hasObjective", 0, 0, &hasObjective},
    {"getNumberOfObjValues", 0, 0, &getNumberOfObjValues},
};

const char* const* CpClass::getMethodNames() { return namesOf(CpMethods); }

WuxStatus CpClass::callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                              WuxHValuePtr& result) {
  // The index comes from the order of getMethodNames. The range test must precede the table
  // access, and not found lets the caller treat the name as unhandled.
  if (index < 0 || index >= static_cast<int>(std::size(CpMethods))) return WUX_STAT_NOT_FOUND;
  const MethodRow<CpCall>& method = CpMethods[index];
  // Bodies rely on this check and read argv without testing argc again, apart from choosing
  // between optional forms as getObjValue does.
  if (checkArgCount(name, argc, method.minArgs, method.maxArgs) != WUX_STAT_OK) return WUX_STAT_ERROR;
  KivQelScriptHostRecord* r = record(host);
  CpCall call{*this, solverOf(r), r, argc, argv, result};
  return method.body(call);
}

// ---- "KivQelMain.KivCP" ---------------------------------------------------------------------------------

// A solver of its own environment ends with it.
void endOwnEnvironment(KivAlgorithmI* cp) { KivEnv(static_cast<KivEnvI*>(cp->getAnyProperty(NewEngineEnv))).end(); }

KivQelExecutionControllerI* controllerOf(KivQelScriptHostRecord* r) {
  KivQelSettingsI* settings = r->getContext()->getModel()->getSettings();
  // Without settings there is no controller to tell about runs, so the call stops with an
  // exception before a search begins.
  if (settings == nullptr) throw KivQelImplMissing(cpClassesUnit, __LINE__);
  return settings->getExecutionController();
}

// The phases of one call stand in for the solver's own while it runs; the solver's own come back
// afterwards, in force at the next search.
class CallPhases {
public:
  // An empty phase list makes the object inactive: nothing is saved, replaced or marked, and the
  // solver runs with its own phases.
  CallPhases(KivCPI* cp, const std::vector<KivSearchPhaseI*>& phases) : cp_(cp), active_(!phases.empty()) {
    if (!active_) return;
    KivArrayI* own = cp->getSearchPhases();
    // The pointers are copied out before the list is overwritten. Take a solver with phases A and
    // B and a call solve(C): saved_ holds A and B, the solver's list becomes C alone, and the
    // destructor puts A and B back.
    for (KivInt i = 0; i < own->getSize(); ++i) saved_.push_back(own->get<KivSearchPhaseI*>(i));
    KivQelScriptSetSearchPhases(cp, phases);
  }
  // The solver's own phases come back without touching the solution in force; the next search
  // extracts again (see searchFresh).
  ~CallPhases() {
    if (!active_) return;
    // The list is refilled by hand because KivQelScriptSetSearchPhases would also mark the model
    // for re-extraction at once. The mark set below postpones that until searchFresh runs.
    KivArrayI* list = cp_->getSearchPhases();
    list->setSize(0);
    for (KivSearchPhaseI* phase : saved_) list->add(phase);
    cp_->setIntProperty(CallPhasesMark, 1);
  }
  // Before a new search: the model is extracted again when a call's phases drove the last one.
  static void searchFresh(KivCPI* cp) {
    // After solve(C), a plain solve() finds the mark here, removes it and has the model extracted
    // again, so the restored phases take effect. When no mark is set the extracted model is left
    // alone.
    if (!cp->hasProperty(CallPhasesMark)) return;
    cp->removeProperty(CallPhasesMark);
    cp->markForReextraction();
  }
  // A copy would restore the phases twice, the second time over whatever had been set in between.
  CallPhases(const CallPhases&) = delete;
  CallPhases& operator=(const CallPhases&) = delete;

private:
  KivCPI* cp_;
  bool active_;
  std::vector<KivSearchPhaseI*> saved_;
};

class MainCpClass;

struct MainCall {
  MainCpClass& c;
  KivCPI* cp;
  KivQelScriptHostRecord* record;
  int argc;
  const WuxHValuePtr* argv;
  WuxHValuePtr& result;
};

// Script class "KivQelMain.KivCP". It adds construction, search control, model files and ending to
// what it inherits from "KivCP". Its method bodies are members, reached through the small lambdas
// in MainMethods.
class MainCpClass : public KivQelScriptFlowClass {
public:
  using KivQelScriptFlowClass::KivQelScriptFlowClass;
  const char* getName() override { return Names::MainCp; }
  WuxHostProxyClass* getSuperClass() override { return findClass(Names::Cp); }
  const char* const* getPropertyNames() override {
    static const char* const names[] = {"status", nullptr};
    return names;
  }
  const char* const* getMethodNames() override;
  // The wrapper is made by the "KivCP" class, so both classes share one proxy type. The class
  // passed on stays this one, which also turns caching off.
  void makeWrapperAs(void* host, WuxHostProxyClass* asClass, WuxHValuePtr& result) override {
    findClass(Names::Cp)->makeWrapperAs(host, asClass, result);
  }
  // Tells whether the record stands for the algorithm of the context's own CP model. A solver that
  // a script constructed is a different object and gives false, as does a record whose object was
  // already cleared.
  bool isContextOwn(KivQelScriptHostRecord* r) override {
    if (r == nullptr || r->object == nullptr) return false;
    KivQelModelI* model = r->getContext()->getModel();
    return model->isCPModel() && model->getAlgorithm() != nullptr && model->getAlgorithm() == r->object;
  }

  // Makes a solver in a new environment or in the context's, depending on the settings. It borrows
  // the output streams of the flow's algorithm, so that algorithm must exist, and it hands the
  // solver to a kept record with the matching way to end it.
  WuxStatus construct(WuxHSymbol*, int argc, const WuxHValuePtr*, void*& host) override {
    if (KivQelScriptCheckArgumentCount(vm_, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivQelScriptContext* context = currentModelRecord()->getContext();
    KivQelModelI* flow = context->getModel();
    KivQelSettingsI* settings = flow->getSettings();
    if (settings == nullptr) throw KivQelImplMissing(cpClassesUnit, __LINE__);
    KivAlgorithmI* streams = flow->getAlgorithm();
    if (streams == nullptr) throw KivQelAssertFailed(cpClassesUnit, __LINE__);
    const bool ownEnv = settings->getMainNewEngineEnv();
    KivEnv solverEnv = ownEnv ? KivEnv() : KivEnv(context->getEnv());
    KivCP cp(solverEnv);
    KivCPI* impl = cp.getImpl();
    // Stored on the solver itself because the release function receives nothing but the algorithm
    // pointer and must find the environment from it.
    if (ownEnv) impl->setAnyProperty(NewEngineEnv, solverEnv.getImpl());
    KivQelSetAlgorithmMark(impl, CpAlgorithmMark);
    impl->setOut(streams->out());
    impl->setWarning(streams->warning());
    impl->setError(streams->error());
    // Converted to the base type before the record stores it untyped. solverOf and the release
    // functions below read it back as that type.
    KivAlgorithmI* algorithm = impl;
    // A solver that the script leaves ends with the context's environment.
    host = ownEnv ? keptRecord(context, algorithm, [](void* a) { endOwnEnvironment(static_cast<KivAlgorithmI*>(a)); })
                  : keptRecord(context, algorithm, [](void* a) { KivCP(static_cast<KivCPI*>(a)).end(); });
    // The controller hears of the solver only once a record keeps it. endSolver sends the matching
    // notice when the script ends the solver.
    settings->getExecutionController()->notifyAlgorithmCreated(impl);
    return WUX_STAT_OK;
  }

  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* host, WuxHValuePtr& result) override {
    if (index != 0) return WUX_STAT_NOT_FOUND;
    // Taken from the solver at each access, so it changes from one search to the next.
    return makeNum(static_cast<double>(solverOf(record(host))->getStatus()), result);
  }
  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override;

  // ---- bodies ----
  // solve and next run under the execution controller; a throw tells it that the run failed.
  template <class Run>
  WuxStatus controlled(MainCall& m, Run run) {
    // Every path reports the end once: a normal run passes 1 or 0 for found or not found, while an
    // error status or a throw leaves through the guard with 0.
    KivQelExecutionControllerI* control = controllerOf(m.record);
    bool ended = false;
    KivAtScopeExit failed([&] {
      if (!ended) control->endSolve(m.cp, 0);
    });
    // The guard already stands at this point, so a throw from beginSolve is reported as an ended
    // run too.
    control->beginSolve(m.cp);
    bool found = false;
    if (run(found) != WUX_STAT_OK) return WUX_STAT_ERROR;
    // Set before the call below, so that a throw from endSolve itself does not make the guard
    // report the end a second time.
    ended = true;
    control->endSolve(m.cp, found ? 1 : 0);
    return makeBool(found, m.result);
  }
  // The phase arguments are converted inside the controlled run, so a bad argument counts as a
  // failed run. The lambda's local CallPhases is gone before the controller hears of the end, and
  // by then the solver's own phases are back.
  WuxStatus solve(MainCall& m) {
    KivQelResetAttachedModel(m.cp);
    return controlled(m, [&](bool& found) {
      std::vector<KivSearchPhaseI*> phases;
      if (KivQelScriptToSearchPhases(this, m.argc, m.argv, phases) != WUX_STAT_OK) return WUX_STAT_ERROR;
      // Must come before CallPhases, whose destructor sets the mark again for the search after
      // this one. In the other order, a call with phases would still leave the right mark, but the
      // re-extraction would be requested after the new phases were in place.
      CallPhases::searchFresh(m.cp);
      CallPhases inForce(m.cp, phases);
      found = KivCP(m.cp).solve();
      return WUX_STAT_OK;
    });
  }
  // Takes the next solution of the search that startNewSearch began. It does not call searchFresh,
  // as the mark belongs to the next new search and not to the one in progress.
  WuxStatus next(MainCall& m) {
    KivQelResetAttachedModel(m.cp);
    return controlled(m, [&](bool& found) {
      found = m.cp->next();
      return WUX_STAT_OK;
    });
  }
  // Starts the search and returns without looking for a solution, and the execution controller is
  // not involved until next runs. CallPhases ends with this method, so the solver's list already
  // shows its own phases again when next is called.
  WuxStatus startNewSearch(MainCall& m) {
    KivQelResetAttachedModel(m.cp);
    std::vector<KivSearchPhaseI*> phases;
    if (KivQelScriptToSearchPhases(this, m.argc, m.argv, phases) != WUX_STAT_OK) return WUX_STAT_ERROR;
    CallPhases::searchFresh(m.cp);
    CallPhases inForce(m.cp, phases);
    KivCP(m.cp).startNewSearch();
    return WUX_STAT_OK;
  }
  // Takes the model out of the solver but keeps the solver itself usable. The attached model's
  // caches are cleared before it is detached, and a solver without one only loses its extracted
  // content.
  WuxStatus clearModel(MainCall& m) {
    if (KivQelModelI* model = KivQelGetAttachedModel(m.cp)) {
      model->clearCaches(true);
      KivQelDetachModel(m.cp, model);
    }
    m.cp->clearExtracted();
    // The model is generated again by the language's own evaluator and expander.
    KivEnvI* env = m.cp->getEnv();
    KivQelInstallModelEvaluator(env);
    KivQelInstallExpander(env);
    // Asked for after the installation above, so it is the evaluator now in force whose extraction
    // is cleared.
    if (env->getDefaultEvaluator() != nullptr) env->getDefaultEvaluator()->clearExtracted();
    return WUX_STAT_OK;
  }
  // The controller is told first, while the solver still exists. Where canEnd refuses, the solver
  // is not ended here and only endHost runs on the record.
  WuxStatus endSolver(MainCall& m) {
    KivQelScriptHostRecord* r = m.record;
    controllerOf(r)->notifyAlgorithmEnded(m.cp);
    if (canEnd(r)) {
      // Decided before anything is ended, because the property lives on the solver and cannot be
      // read afterwards.
      const bool ownEnv = m.cp->hasProperty(NewEngineEnv) && r->getContext()->getSettings()->getMainNewEngineEnv();
      // The record lets go of the solver and its keeper is dropped before the solver ends.
      // Otherwise the release function given in construct could end the same solver once more with
      // the context.
      r->object = nullptr;
      dropKeeper(r);
      if (ownEnv) {
        endOwnEnvironment(m.cp);
      } else {
        KivCP(m.cp).end();
      }
    }
    return endHost(r);
  }
  WuxStatus setStartingPoint(MainCall& m) {
    KivQelScriptHostRecord* given = nullptr;
    // The conversion accepts only a solution object and raises the script error itself. Reading
    // argv[0] is covered by the method table, which demands exactly one argument.
    if (findClass(Names::MainCpSolution)->toRecord(m.argv[0], given) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivCP(m.cp).setStartingPoint(KivSolution(static_cast<KivSolutionI*>(given->getObject())));
    return WUX_STAT_OK;
  }
  // exportModel and dumpModel: not handled for a solver without a model of the language.
  template <bool Export>
  WuxStatus writeModel(MainCall& m) {
    KivQelModelI* attached = KivQelGetAttachedModel(m.cp);
    // Tested before the argument count, so a solver without an attached model answers not handled
    // whatever arguments were given.
    if (attached == nullptr) return WUX_STAT_NOT_FOUND;
    KivQelModelSourceI* source =
        attached->getModelDefinition() != nullptr ? attached->getModelDefinition()->getModelSource() : nullptr;
    // A model loaded in compiled form is refused before the file argument is looked at, so nothing
    // is written for it.
    if (source != nullptr && source->isCompiled()) throw KivEncryptedModelException();
    if (KivQelScriptCheckArgumentCount(vm_, m.argc, 1, 1) != WUX_STAT_OK) return WUX_STAT_ERROR;
    std::string file;
    if (!KivQelScriptStringArgument(m.argv[0], file)) return WUX_STAT_ERROR;
    // The name is resolved through the context's model, so the file goes where that model's paths
    // lead and not simply to the process's current directory.
    const std::string path = KivQelScriptResolveForWriting(m.record->getContext()->getModel(), file.c_str());
    if (Export) {
      KivCP(m.cp).exportModel(path.c_str());
    } else {
      KivCP(m.cp).dumpModel(path.c_str());
    }
    return WUX_STAT_OK;
  }
};

// The argument counts of exportModel and dumpModel are checked once the call is known to be handled.
const MethodRow<MainCall> MainMethods[] = {
    {"solve", 0, AnyCount, [](MainCall& m) { return m.c.solve(m); }},
    {"next", 0, 0, [](MainCall& m) { return m.c.next(m); }},
    {"startNewSearch", 0, AnyCount, [](MainCall& m) { return m.c.startNewSearch(m); }},
    {"endSearch", 0, 0,
     [](MainCall& m) {
       KivCP(m.cp).endSearch();
       return WUX_STAT_OK;
     }},
    {"clearModel", 0, 0, [](MainCall& m) { return m.c.clearModel(m); }},
    {"end", 0, 0, [](MainCall& m) { return m.c.endSolver(m); }},
    {"setStartingPoint", 1, 1, [](MainCall& m) { return m.c.setStartingPoint(m); }},
    {"clearStartingPoint", 0, 0,
     [](MainCall& m) {
       KivCP(m.cp).clearStartingPoint();
       return WUX_STAT_OK;
     }},
    {"exportModel", 0, AnyCount, [](MainCall& m) { return m.c.writeModel<true>(m); }},
    {"dumpModel", 0, AnyCount, [](MainCall& m) { return m.c.writeModel<false>(m); }},
};

const char* const* MainCpClass::getMethodNames() { return namesOf(MainMethods); }

WuxStatus MainCpClass::callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                                  WuxHValuePtr& result) {
  if (index < 0 || index >= static_cast<int>(std::size(MainMethods))) return WUX_STAT_NOT_FOUND;
  // The index was checked just above and follows the order of MainMethods. exportModel and
  // dumpModel pass the count check below with any number of arguments and make their own later.
  const MethodRow<MainCall>& method = MainMethods[index];
  if (checkArgCount(name, argc, method.minArgs, method.maxArgs) != WUX_STAT_OK) return WUX_STAT_ERROR;
  KivQelScriptHostRecord* r = record(host);
  MainCall call{*this, solverOf(r), r, argc, argv, result};
  return method.body(call);
}

// ---- "KivQelMain.KivQelCPSolution" ------------------------------------------------------------------

// What a setter writes: an integer variable's value, minimum or maximum; an interval's start or end
// bounds; its presence.
enum class Target { Value, Min, Max, Start, StartMin, StartMax, End, EndMin, EndMax, Presence, Optionality, State };

// One row drives one setter. A state of 0 or more means a call with a single interval, while -1
// means a call with two arguments whose meaning follows from target.
struct SolutionMethod {
  const char* name;
  Target target;
  // The presence state written by setAbsent (2), setOptional (0) and setPresent (1).
  int state;
};

// The first row must stay "end", since callMethod recognises it by index 0 and never looks at its
// target or state.
const SolutionMethod SolutionMethods[] = {
    {"end", Target::State, -1},
    {"setValue", Target::Value, -1},
    {"setMin", Target::Min, -1},
    {"setMax", Target::Max, -1},
    {"setStart", Target::Start, -1},
    {"setStartMin", Target::StartMin, -1},
    {"setStartMax", Target::StartMax, -1},
    {"setEnd", Target::End, -1},
    {"setEndMin", Target::EndMin, -1},
    {"setEndMax", Target::EndMax, -1},
    {"setPresence", Target::Presence, -1},
    {"setOptionality", Target::Optionality, -1},
    {"setAbsent", Target::State, 2},
    {"setOptional", Target::State, 0},
    {"setPresent", Target::State, 1},
};

// The flattened items of a model map of the script value, or false.
bool mapItems(const WuxHValuePtr& value, std::vector<KivQelObject>& out) {
  // A false result raises nothing, which lets the caller answer that no form of the method fits.
  // The list may already hold some items by then and is not to be used.
  auto* proxy = dynamic_cast<KivQelScriptHProxy*>(value.val());
  if (proxy == nullptr || proxy->isDeleted()) return false;
  const std::string name = proxy->getHostClass()->getName();
  if (name != Names::Map && name != Names::SubMap) return false;
  // Sub-maps are walked in index order without recursion.
  std::vector<std::pair<KivMapI*, KivInt>> stack{{static_cast<KivMapI*>(proxy->getRecord()->object), 0}};
  while (!stack.empty()) {
    auto& [map, next] = stack.back();
    if (next >= map->getSize()) {
      stack.pop_back();
      continue;
    }
    // The position moves on before a sub-map is pushed. Growing the stack may move its entries, so
    // the names map and next must not be used after emplace_back.
    KivQelObject item = map->getAtAbsoluteIndex(next++);
    if (map->getNbDim() > 1) {
      auto* sub = static_cast<KivMapI*>(item.getPointer());
      if (sub == nullptr) return false;
      stack.emplace_back(sub, 0);
    } else {
      out.push_back(item);
    }
  }
  return true;
}

// The solution is a handle, so writing through the copy reaches the caller's solution. Targets
// that are not a start or end bound write nothing.
void writeInterval(KivSolution solution, Target target, KivIntervalVarI* interval, KivInt value) {
  const KivIntervalVar var(interval);
  switch (target) {
    case Target::Start:
      solution.setStart(var, value);
      return;
    case Target::StartMin:
      solution.setStartMin(var, value);
      return;
    case Target::StartMax:
      solution.setStartMax(var, value);
      return;
    case Target::End:
      solution.setEnd(var, value);
      return;
    case Target::EndMin:
      solution.setEndMin(var, value);
      return;
    case Target::EndMax:
      solution.setEndMax(var, value);
      return;
    default:
      return;
  }
}

// Takes the codes of SolutionMethod: 2 for absent, 1 for present, and anything else leaves the
// presence undetermined.
void writeState(KivSolution solution, KivIntervalVarI* interval, int state) {
  const KivIntervalVar var(interval);
  if (state == 2) {
    solution.setAbsent(var);
  } else if (state == 1) {
    solution.setPresent(var);
  } else {
    solution.setUndetermined(var);
  }
}

// The solution getter of the model a script object belongs to (its owner, else the script's model).
KivQelSolutionGetterI* cpSolutionGetterOf(KivQelScriptHostRecord* r) {
  // May return null when there is no model or it has no getter. Both callers in set turn that into
  // the exception for a missing solution.
  KivQelModelI* model = r->owner != nullptr ? r->owner : r->getContext()->getModel();
  return model != nullptr ? model->getSolutionGetter() : nullptr;
}

// Copies what the method needs of another interval's solution: its presence, start or end; the
// value form copies the presence and, when present, start and end, else marks it absent.
void copyIntervalSolution(KivSolution solution, Target target, KivIntervalVarI* interval, KivQelSolutionGetterI* getter,
                          KivIntervalVarI* from) {
  // The columns of an interval's solution tuple: presence, start, end.
  const KivInt present = getter->getIntervalValue(from, 0);
  if (target == Target::Presence) {
    writeState(solution, interval, present != 0 ? 1 : 2);
  } else if (target == Target::Value) {
    // An absent source leaves only the absence, and its start and end are not copied. A present
    // one with start 5 and end 9 makes the interval present, with start 5 and end 9.
    if (present == 0) {
      writeState(solution, interval, 2);
      return;
    }
    writeState(solution, interval, 1);
    writeInterval(solution, Target::Start, interval, getter->getIntervalValue(from, 2));
    writeInterval(solution, Target::End, interval, getter->getIntervalValue(from, 3));
  } else if (target == Target::Start || target == Target::StartMin || target == Target::StartMax) {
    // The source has one fixed start, and the target decides where it goes. With a start of 5,
    // setStartMin writes 5 as the lower bound alone and setStart writes it as the start.
    writeInterval(solution, target, interval, getter->getIntervalValue(from, 2));
  } else {
    writeInterval(solution, target, interval, getter->getIntervalValue(from, 3));
  }
}

// Script class for starting points. callMethod separates three kinds of calls: ending, the
// one-argument presence setters, and the two-argument setters, which set resolves by the types of
// their arguments.
class CpSolutionClass : public KivQelScriptFlowClass {
public:
  using KivQelScriptFlowClass::KivQelScriptFlowClass;
  const char* getName() override { return Names::MainCpSolution; }
  const char* const* getMethodNames() override { return namesOf(SolutionMethods); }

  WuxStatus construct(WuxHSymbol*, int argc, const WuxHValuePtr*, void*& host) override {
    if (KivQelScriptCheckArgumentCount(vm_, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivQelScriptContext* context = currentModelRecord()->getContext();
    KivSolution solution(KivEnv(context->getEnv()));
    // Ends the new solution if keptRecord throws before taking it over. The guard holds a
    // reference, so emptying the handle after success takes the kept solution out of its reach.
    KivAtScopeExit unkept([&solution] { solution.end(); });
    host = keptRecord(context, solution.getImpl(), [](void* s) { KivSolution(static_cast<KivSolutionI*>(s)).end(); });
    solution = KivSolution();
    return WUX_STAT_OK;
  }

  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr&) override {
    if (index < 0 || index >= static_cast<int>(std::size(SolutionMethods))) return WUX_STAT_NOT_FOUND;
    const SolutionMethod& method = SolutionMethods[index];
    KivQelScriptHostRecord* r = record(host);
    if (index == 0) {
      if (checkArgCount(name, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
      if (canEnd(r)) {
        // The keeper goes first, so its release function cannot end this solution again later. The
        // object is cleared afterwards, so the record no longer points at the ended solution.
        dropKeeper(r);
        KivSolution(static_cast<KivSolutionI*>(r->getObject())).end();
        r->object = nullptr;
      }
      return endHost(r);
    }
    KivSolution solution(static_cast<KivSolutionI*>(r->getObject()));
    if (method.state >= 0) {
      if (checkArgCount(name, argc, 1, 1) != WUX_STAT_OK) return WUX_STAT_ERROR;
      KivQelScriptHostRecord* interval = nullptr;
      if (findClass(Names::Interval)->toRecord(argv[0], interval) != WUX_STAT_OK) return WUX_STAT_ERROR;
      writeState(solution, static_cast<KivIntervalVarI*>(interval->getObject()), method.state);
      return WUX_STAT_OK;
    }
    // Any count other than two skips set and counts as no matching form. An exception thrown by
    // set, such as the one for a missing solution, passes through and is not replaced by the
    // message below.
    const WuxStatus status = argc == 2 ? set(solution, method.target, argv) : WUX_STAT_NOT_FOUND;
    // A call without arguments gets the plain argument count error. setStart(x) with one argument,
    // or setMin on an interval, goes on to the message that lists the given values.
    if (status == WUX_STAT_OK || argc == 0) return status == WUX_STAT_OK ? status : checkArgCount(name, argc, 2, 2);
    // A failed conversion inside set may have left its own script error pending. It is removed so
    // that only the message about the method and its arguments is reported.
    vm_->disposePendingException();
    std::vector<WuxHValuePtr> values(argv, argv + argc);
    return KivQelScriptRaiseMessage(vm_, nullptr, "-SCRIPTING_SOLUTION_NO_METHOD", {method.name}, &values);
  }

private:
  // The host object of a value of the class, or null (nothing raised).
  void* objectOf(const WuxHValuePtr& value, const char* className) {
    // Objects of derived script classes are accepted too. Unlike toRecord it stays silent on a
    // mismatch, which set needs in order to try one argument form after another.
    auto* proxy = dynamic_cast<KivQelScriptHProxy*>(value.val());
    if (proxy == nullptr || proxy->isDeleted() || !isSubclassOf(proxy->getHostClass(), findClass(className)))
      return nullptr;
    return proxy->getRecord()->object;
  }
  static bool isIntervalMap(const std::vector<KivQelObject>& items) {
    // A single item of another kind makes the answer false, and so does an empty list. Two empty
    // maps therefore go to the integer variable form, where setValue succeeds with nothing to
    // write and setStart finds no form.
    for (const KivQelObject& item : items)
      if (dynamic_cast<KivIntervalVarI*>(static_cast<KivExtractableI*>(item.getPointer())) == nullptr) return false;
    return !items.empty();
  }
  static bool integerOf(const KivQelObject& item, KivInt& out) {
    if (item.getTag() == 4) {
      out = item.getWord();
      return true;
    }
    if (item.getTag() == 8) {
      // Cuts toward zero and does not round: 2.9 becomes 2 and -2.9 becomes -2.
      out = static_cast<KivInt>(std::trunc(item.toNum()));
      return true;
    }
    return false;
  }

  // Tries the argument forms in a fixed order: integer variable with number, interval with
  // interval, interval with number, then two maps. Not found means that no form fits, and
  // callMethod turns it into the error message.
  WuxStatus set(KivSolution solution, Target target, const WuxHValuePtr* argv) {
    const bool numberForm = target == Target::Value || target == Target::Min || target == Target::Max;
    // An integer variable and a value.
    if (auto* var = static_cast<KivExtractableI*>(objectOf(argv[0], Names::NumVar)); var != nullptr && numberForm) {
      auto* numVar = dynamic_cast<KivNumVarI*>(var);
      int value = 0;
      // A variable of the class that is not a KivNumVarI ends here with an error, as does a value
      // that getIntArg refuses; no other form is tried after that.
      if (numVar == nullptr || getIntArg(argv[1], value) != WUX_STAT_OK) return WUX_STAT_ERROR;
      KivSolutionI* impl = solution.getImpl();
      if (target == Target::Value) impl->setValue(numVar, value);
      if (target == Target::Min) impl->setMin(numVar, value);
      if (target == Target::Max) impl->setMax(numVar, value);
      return WUX_STAT_OK;
    }
    // An interval and the solution of another interval.
    if (auto* interval = static_cast<KivExtractableI*>(objectOf(argv[0], Names::Interval))) {
      if (target == Target::Optionality || target == Target::Min || target == Target::Max) return WUX_STAT_NOT_FOUND;
      // The test only establishes the class. The record is then taken from the proxy, as its owner
      // decides which model's solution is read.
      if (objectOf(argv[1], Names::Interval) != nullptr) {
        auto* proxy = static_cast<KivQelScriptHProxy*>(argv[1].val());
        KivQelSolutionGetterI* getter = cpSolutionGetterOf(proxy->getRecord());
        if (getter == nullptr || !getter->hasSolution()) throw KivQelNoSolutionAvailable();
        // Lives until the end of this block and so spans all reads from the getter in
        // copyIntervalSolution.
        KivQelSolutionBridgeUse use(getter);
        copyIntervalSolution(solution, target, static_cast<KivIntervalVarI*>(interval), getter,
                             static_cast<KivIntervalVarI*>(proxy->getRecord()->getObject()));
        return WUX_STAT_OK;
      }
      // An interval and a number.
      if (numberForm || target == Target::Presence) return WUX_STAT_NOT_FOUND;
      // The type is tested first, so a string such as "5" is refused here and does not reach the
      // integer conversion.
      if (argv[1]->getType() != WUX_TYPE_NUMBER) return WUX_STAT_NOT_FOUND;
      int value = 0;
      if (getIntArg(argv[1], value) != WUX_STAT_OK) return WUX_STAT_ERROR;
      writeInterval(solution, target, static_cast<KivIntervalVarI*>(interval), value);
      return WUX_STAT_OK;
    }
    // Two maps walked together by position.
    std::vector<KivQelObject> first;
    std::vector<KivQelObject> second;
    if (!mapItems(argv[0], first) || !mapItems(argv[1], second)) return WUX_STAT_NOT_FOUND;
    // The shorter map sets the length: with 5 intervals and 3 values, the first 3 intervals are
    // written and the other 2 stay as they were.
    const std::size_t n = std::min(first.size(), second.size());
    if (isIntervalMap(first)) {
      // The intervals of another model: their solution values, position by position.
      if (target != Target::Optionality && isIntervalMap(second)) {
        auto* proxy = static_cast<KivQelScriptHProxy*>(argv[1].val());
        KivQelSolutionGetterI* getter = cpSolutionGetterOf(proxy->getRecord());
        if (getter == nullptr || !getter->hasSolution()) throw KivQelNoSolutionAvailable();
        KivQelSolutionBridgeUse use(getter);
        for (std::size_t i = 0; i < n; ++i)
          copyIntervalSolution(
              solution, target, static_cast<KivIntervalVarI*>(static_cast<KivExtractableI*>(first[i].getPointer())),
              getter, static_cast<KivIntervalVarI*>(static_cast<KivExtractableI*>(second[i].getPointer())));
        return WUX_STAT_OK;
      }
      if (target == Target::Value || target == Target::Presence) return WUX_STAT_NOT_FOUND;
      for (std::size_t i = 0; i < n; ++i) {
        KivInt value = 0;
        if (!integerOf(second[i], value)) return WUX_STAT_NOT_FOUND;
        auto* interval = static_cast<KivIntervalVarI*>(static_cast<KivExtractableI*>(first[i].getPointer()));
        if (target == Target::Optionality) {
          // The sign decides: 7 makes the interval present, -1 makes it absent, and 0 leaves it
          // undetermined.
          writeState(solution, interval, value > 0 ? 1 : value < 0 ? 2 : 0);
        } else {
          writeInterval(solution, target, interval, value);
        }
      }
      return WUX_STAT_OK;
    }
    // From here on the first map is taken to hold integer variables, for which only value, minimum
    // and maximum have a meaning.
    if (!numberForm) return WUX_STAT_NOT_FOUND;
    KivSolutionI* impl = solution.getImpl();
    for (std::size_t i = 0; i < n; ++i) {
      auto* var = dynamic_cast<KivNumVarI*>(static_cast<KivExtractableI*>(first[i].getPointer()));
      KivInt value = 0;
      // The kind of each item is checked at its own step, so a map of mixed items is refused at
      // the first pair that does not fit.
      if (var == nullptr || !integerOf(second[i], value)) return WUX_STAT_NOT_FOUND;
      if (target == Target::Value) impl->setValue(var, value);
      if (target == Target::Min) impl->setMin(var, value);
      if (target == Target::Max) impl->setMax(var, value);
    }
    return WUX_STAT_OK;
  }
};

}  // namespace

// ---- shared operations -----------------------------------------------------------------------------------

WuxStatus KivQelScriptToSearchPhases(KivQelScriptSuperClass* c, int argc, const WuxHValuePtr* argv,
                                     std::vector<KivSearchPhaseI*>& out) {
  KivQelScriptSuperClass* phases = c->findClass(Names::SearchPhase);
  // Collected apart from out, so a wrong argument in the middle leaves the caller's list
  // unchanged. No arguments is a success that adds nothing, which CallPhases reads as keeping the
  // solver's own phases.
  std::vector<KivSearchPhaseI*> converted;
  for (int i = 0; i < argc; ++i) {
    KivQelScriptHostRecord* r = nullptr;
    if (phases->toRecord(argv[i], r) != WUX_STAT_OK) return WUX_STAT_ERROR;
    converted.push_back(static_cast<KivSearchPhaseI*>(r->getObject()));
  }
  out.insert(out.end(), converted.begin(), converted.end());
  return WUX_STAT_OK;
}

// Replaces the whole list and has the model extracted again, so that the next search uses the new
// phases. An empty vector leaves the solver without phases of its own.
void KivQelScriptSetSearchPhases(KivCPI* cp, const std::vector<KivSearchPhaseI*>& phases) {
  KivArrayI* list = cp->getSearchPhases();
  list->setSize(0);
  for (KivSearchPhaseI* phase : phases) list->add(phase);
  cp->markForReextraction();
}

// Makes the script class for one of the three names handled here. Null means that the name belongs
// to none of them, so the caller has to test the result.
KivQelScriptSuperClass* KivQelScriptMakeCpClass(KivEnvI* env, const char* name) {
  if (std::strcmp(name, Names::Cp) == 0) return new CpClass(env);
  if (std::strcmp(name, Names::MainCp) == 0) return new MainCpClass(env);
  if (std::strcmp(name, Names::MainCpSolution) == 0) return new CpSolutionClass(env);
  return nullptr;
}
