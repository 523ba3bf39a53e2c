// The class "KivSorvo": the LP/MIP solver object in scripts: its status, objective values,
// statistics, branching priorities and directions.
#include <cctype>
#include <cmath>
#include <string>

#include "kiv/range_constraint.h"
#include "kiv/sorvo.h"
#include "kiv/variables.h"
#include "kivqel/model.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/values.h"
#include "kivqel/solution_getter.h"
#include "sorvo/sorvo.h"
#include "wuxscript/primitives.h"
#include "wuxscript/vm.h"

namespace {

// ---- parameters ----------------------------------------------------------------------------------------

enum ParamType { NoParam = 0, IntParam = 1, NumParam = 2, StrParam = 3, LongParam = 4 };

// The library number and type of the parameter a property name designates ("rootalg" and "nodealg",
// else "SVO_PARAM_" and the name in upper case).
ParamType paramOf(KivSorvoI* sorvo, const char* name, int& number) {
  std::string upper = name != nullptr ? name : "";
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "ROOTALG") {
    number = 1062;
    return IntParam;
  }
  if (upper == "NODEALG") {
    number = 2026;
    return IntParam;
  }
  if (upper.size() > 200) return NoParam;
  const std::string full = "SVO_PARAM_" + upper;
  SVOENV env = sorvo->getSorvoEnv();
  if (SVOgetparamnum(env, full.c_str(), &number) != 0) return NoParam;
  int type = 0;
  if (SVOgetparamtype(env, number, &type) != 0) return NoParam;
  return type >= IntParam && type <= LongParam ? static_cast<ParamType>(type) : NoParam;
}

// The text of a library refusal up to the first ".\n" (or "\n").
std::string cutMessage(const char* message) {
  std::string text = message != nullptr ? message : "";
  std::size_t end = text.find(".\n");
  if (end == std::string::npos) end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

// "params": parameters by number.
class ParamsByNumber : public WuxHFunction {
public:
  ParamsByNumber(WuxVM* vm, KivSorvoI* sorvo) : WuxHFunction(vm), sorvo_(sorvo) {}
  const char* getClassName() const override { return "KivQelScriptHSorvoParamsByNumber"; }
  WuxStatus defaultString(WuxHValuePtr& result) override {
    getVM()->makeString("[access to SORVO parameters by number]", result);
    return WUX_STAT_OK;
  }
  WuxStatus getMethodItem(WuxHValue* key, WuxHValuePtr& result) override { return getItem(key, result); }
  WuxStatus getItem(WuxHValue* key, WuxHValuePtr& result) override {
    WuxVM* vm = getVM();
    int number = 0;
    if (numberOf(key, number) != WUX_STAT_OK) return WUX_STAT_ERROR;
    SVOENV env = sorvo_->getSorvoEnv();
    int i = 0;
    double x = 0;
    if (SVOgetintparam(env, number, &i) == 0) {
      vm->makeNumber(i, result);
      return WUX_STAT_OK;
    }
    if (SVOgetdblparam(env, number, &x) == 0) {
      vm->makeNumber(x, result);
      return WUX_STAT_OK;
    }
    std::string text(4096, '\0');
    if (SVOgetstrparam(env, number, text.data()) == 0) {
      vm->makeString(text.c_str(), result);
      return WUX_STAT_OK;
    }
    return unknown(key);
  }
  WuxStatus setItem(WuxHValue* key, const WuxHValuePtr& value) override {
    int number = 0;
    if (numberOf(key, number) != WUX_STAT_OK) return WUX_STAT_ERROR;
    SVOENV env = sorvo_->getSorvoEnv();
    const int kind = value->getType();
    if (kind == WUX_TYPE_NUMBER || kind == WUX_TYPE_BOOLEAN) {
      int i = 0;
      double x = 0;
      value->toNumber(x);
      if (value->toInt32(i) == WUX_STAT_OK && SVOsetintparam(env, number, i) == 0) return WUX_STAT_OK;
      if (SVOsetdblparam(env, number, x) == 0) return WUX_STAT_OK;
    } else if (kind == WUX_TYPE_STRING) {
      if (SVOsetstrparam(env, number, static_cast<WuxHString*>(value.val())->getRep()->chars()) == 0)
        return WUX_STAT_OK;
    }
    std::vector<WuxHValuePtr> values{WuxHValuePtr(key), value};
    return KivQelScriptRaiseMessage(getVM(), nullptr, "SCRIPT_019-SCRIPTING_SORVO_PARAM_TYPE", {std::to_string(number)},
                                    &values);
  }

private:
  WuxStatus numberOf(WuxHValue* key, int& number) {
    if (key->toInt32(number) != WUX_STAT_OK) return unknown(key);
    int type = 0;
    if (SVOgetparamtype(sorvo_->getSorvoEnv(), number, &type) != 0) return unknown(key);
    return WUX_STAT_OK;
  }
  WuxStatus unknown(WuxHValue* key) {
    std::vector<WuxHValuePtr> values{WuxHValuePtr(key)};
    WuxHValuePtr text;
    const std::string shown = key->toStringQuiet(text) || !text ? "" : text.as<WuxHString>()->getRep()->chars();
    return KivQelScriptRaiseMessage(getVM(), nullptr, "SCRIPT_018-SCRIPTING_SORVO_PARAM_NO", {shown}, &values);
  }
  KivSorvoI* sorvo_;
};

// The solver object seen from scripts: its class members, "params", then its parameters by name.
class SorvoProxy : public KivQelScriptHProxy {
public:
  using KivQelScriptHProxy::KivQelScriptHProxy;
  const char* getClassName() const override { return "KivQelScriptHSorvo"; }
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override {
    if (isDeleted()) return raiseDeletedProxy();
    KivSorvoI* sorvo = solver();
    if (std::string(name->getName()) == "params") {
      result = new ParamsByNumber(getVM(), sorvo);
      return WUX_STAT_OK;
    }
    const WuxStatus member = WuxHHostProxy::getNamedProperty(name, result);
    if (member != WUX_STAT_NOT_FOUND) return member;
    int number = 0;
    WuxVM* vm = getVM();
    switch (paramOf(sorvo, name->getName(), number)) {
      case IntParam:
        vm->makeNumber(sorvo->getIntParam(number), result);
        return WUX_STAT_OK;
      case LongParam:
        vm->makeNumber(static_cast<double>(sorvo->getLongParam(number)), result);
        return WUX_STAT_OK;
      case NumParam:
        vm->makeNumber(sorvo->getNumParam(number), result);
        return WUX_STAT_OK;
      case StrParam:
        vm->makeString(sorvo->getStrParam(number), result);
        return WUX_STAT_OK;
      default:
        return WUX_STAT_NOT_FOUND;
    }
  }
  WuxStatus setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override {
    if (isDeleted()) return raiseDeletedProxy();
    const WuxStatus member = WuxHHostProxy::setNamedProperty(name, value);
    if (member != WUX_STAT_NOT_FOUND) return member;
    KivSorvoI* sorvo = solver();
    int number = 0;
    const ParamType type = paramOf(sorvo, name->getName(), number);
    if (type == NoParam) return getVM()->raiseCannotSetProperty(name, value);
    try {
      switch (type) {
        case IntParam: {
          int i = 0;
          if (value->toIntChecked(i) != WUX_STAT_OK) return WUX_STAT_ERROR;
          if (i == 0 || i == 1) sorvo->setRawIntParam(number, i);
          sorvo->setIntParam(number, i);
          break;
        }
        case LongParam: {
          double x = 0;
          if (value->toNum(x) != WUX_STAT_OK) return WUX_STAT_ERROR;
          sorvo->setLongParam(number, static_cast<KivInt>(std::trunc(x)));
          break;
        }
        case NumParam: {
          double x = 0;
          if (value->toNum(x) != WUX_STAT_OK) return WUX_STAT_ERROR;
          sorvo->setNumParam(number, x);
          break;
        }
        default: {
          WuxHValuePtr text;
          if (value->toStringValue(text) != WUX_STAT_OK) return WUX_STAT_ERROR;
          sorvo->setStrParam(number, text.as<WuxHString>()->getRep()->chars());
          break;
        }
      }
    } catch (const KivSorvo::Exception& e) {
      WuxHValuePtr shown;
      getVM()->makeString(name->getName(), shown);
      std::vector<WuxHValuePtr> values{shown, value};
      return KivQelScriptRaiseMessage(getVM(), nullptr, "ENGINE_002-SORVO_EXCEPTION", {cutMessage(e.getMessage())},
                                      &values);
    }
    return WUX_STAT_OK;
  }
  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override {
    return setNamedProperty(name, value);
  }

private:
  KivSorvoI* solver() { return static_cast<KivSorvoI*>(static_cast<KivAlgorithmI*>(getRecord()->getObject())); }
};

const char* const SorvoProperties[] = {"status", nullptr};
const char* const SorvoMethods[] = {"setPriority",
                                    "getPriority",
                                    "setDirection",
                                    "getDirection",
                                    "getObjValue",
                                    "getBestObjValue",
                                    "getNiterations",
                                    "getNnodes",
                                    "getNnodesLeft",
                                    "getSorvoStatus",
                                    "getNrows",
                                    "getNcols",
                                    "getNNZs",
                                    "getSorvoTime",
                                    "getMIPRelativeGap",
                                    "isMIP",
                                    "getNintVars",
                                    "getNbinVars",
                                    "getDetTime",
                                    "addMIPStart",
                                    "changeMIPStart",
                                    "deleteMIPStarts",
                                    "getNMIPStarts",
                                    "getMIPStartName",
                                    "getMIPStartIndex",
                                    "delDirection",
                                    "delPriority",
                                    "setPriorities",
                                    "getLb",
                                    "getUb",
                                    "setLb",
                                    "setUb",
                                    "setBounds",
                                    nullptr};

enum Method {
  SetPriority,
  GetPriority,
  SetDirection,
  GetDirection,
  GetObjValue,
  GetBestObjValue,
  GetNiterations,
  GetNnodes,
  GetNnodesLeft,
  GetSorvoStatus,
  GetNrows,
  GetNcols,
  GetNNZs,
  GetSorvoTime,
  GetMIPRelativeGap,
  IsMIP,
  GetNintVars,
  GetNbinVars,
  GetDetTime,
  AddMIPStart,
  ChangeMIPStart,
  DeleteMIPStarts,
  GetNMIPStarts,
  GetMIPStartName,
  GetMIPStartIndex,
  DelDirection,
  DelPriority,
  SetPriorities,
  GetLb,
  GetUb,
  SetLb,
  SetUb,
  SetBounds
};

// MIP start efforts by name.
constexpr const char* Efforts[] = {"MIPStartAuto", "MIPStartCheckFeas", "MIPStartSolveFixed", "MIPStartSolveMIP",
                                   "MIPStartRepair"};

// The argument counts of the methods, in method order.
constexpr int MinArgs[] = {2, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, 0, 3, 1, 0, 1, 1, 1, 1, 2, 1, 1, 2, 2, 3};
constexpr int MaxArgs[] = {2, 1, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, 4, 4, 2, 0, 1, 1, 1, 1, 2, 1, 1, 2, 2, 3};

class SorvoClass : public KivQelScriptSuperClass {
public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  const char* getName() override { return KivQelScriptNames::Sorvo; }
  const char* const* getPropertyNames() override { return SorvoProperties; }
  const char* const* getMethodNames() override { return SorvoMethods; }

  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* host, WuxHValuePtr& result) override {
    if (index != 0) return WUX_STAT_NOT_FOUND;
    return makeNum(solverOf(host)->getSorvoStatus(), result);
  }

  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override {
    if (index < 0 || index > SetBounds) return WUX_STAT_NOT_FOUND;
    if (checkArgCount(name, argc, MinArgs[index], MaxArgs[index]) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivSorvoI* sorvo = solverOf(host);
    switch (static_cast<Method>(index)) {
      case SetPriority:
      case GetPriority:
      case SetDirection:
      case GetDirection:
        return branching(static_cast<Method>(index), sorvo, argv, result);
      case GetObjValue:
        return objValue(sorvo, argc, argv, result);
      case GetBestObjValue:
        return makeNum(sorvo->getBestObjValue(), result);
      case GetNiterations:
        return makeNum(static_cast<double>(sorvo->getNiterations()), result);
      case GetNnodes:
        return makeNum(static_cast<double>(sorvo->getNnodes()), result);
      case GetNnodesLeft:
        return makeNum(static_cast<double>(sorvo->getNnodesLeft()), result);
      case GetSorvoStatus:
        return makeNum(sorvo->getSorvoStatus(), result);
      case GetNrows:
        return makeNum(static_cast<double>(sorvo->getNrows()), result);
      case GetNcols:
        return makeNum(static_cast<double>(sorvo->getNcols()), result);
      case GetNNZs:
        return makeNum(static_cast<double>(sorvo->getNNZs()), result);
      case GetSorvoTime:
        return makeNum(sorvo->getSorvoTime(), result);
      case GetMIPRelativeGap:
        return makeNum(sorvo->getMIPRelativeGap(), result);
      case IsMIP:
        sorvo->refreshStatus(true);
        return makeBool(sorvo->isMixedInteger(), result);
      case GetNintVars:
        return makeNum(static_cast<double>(sorvo->getNintVars()), result);
      case GetNbinVars:
        return makeNum(static_cast<double>(sorvo->getNbinVars()), result);
      case GetDetTime:
        return makeNum(sorvo->getDetTime(), result);
      case AddMIPStart:
      case ChangeMIPStart:
        return mipStart(static_cast<Method>(index), sorvo, argc, argv, result);
      case DeleteMIPStarts: {
        int first = 0;
        int count = 1;
        if (getIntArg(argv[0], first) != WUX_STAT_OK) return WUX_STAT_ERROR;
        if (argc > 1 && getIntArg(argv[1], count) != WUX_STAT_OK) return WUX_STAT_ERROR;
        sorvo->deleteMIPStarts(first, count);
        return WUX_STAT_OK;
      }
      case GetNMIPStarts:
        return makeNum(static_cast<double>(sorvo->getNMIPStarts()), result);
      case GetMIPStartName: {
        int i = 0;
        if (getIntArg(argv[0], i) != WUX_STAT_OK) return WUX_STAT_ERROR;
        return makeString(sorvo->getMIPStartName(i), result);
      }
      case GetMIPStartIndex: {
        const char* text = nullptr;
        WuxHValuePtr holder;
        if (getStringArg(argv[0], text, holder) != WUX_STAT_OK) return WUX_STAT_ERROR;
        return makeNum(static_cast<double>(sorvo->getMIPStartIndex(text)), result);
      }
      case DelDirection:
      case DelPriority: {
        KivNumVarI* var = toNumVar(argv[0]);
        if (var == nullptr) return WUX_STAT_ERROR;
        if (index == DelDirection) {
          sorvo->delDirection(var);
        } else {
          sorvo->delPriority(var);
        }
        result = vm_->nullValue();
        return WUX_STAT_OK;
      }
      case SetPriorities: {
        KivEnv env(sorvo->getEnv());
        KivExtractableArray vars(env, 0);
        KivNumArray numbers(env, 0);
        struct Ends {
          KivExtractableArray& v;
          KivNumArray& n;
          ~Ends() {
            v.end();
            n.end();
          }
        } ends{vars, numbers};
        if (checkSameArrays(argv[0], argv[1]) != WUX_STAT_OK) return WUX_STAT_ERROR;
        if (toExtractableArray(argv[0], vars, KivQelScriptNames::NumVar) != WUX_STAT_OK) return WUX_STAT_ERROR;
        if (toNumArray(argv[1], numbers) != WUX_STAT_OK) return WUX_STAT_ERROR;
        for (KivInt i = 0; i < vars.getSize(); ++i)
          if (!sorvo->isExtracted(vars[i].getImpl())) sorvo->extractOne(vars[i].getImpl());
        sorvo->setPriorities(vars, numbers);
        return WUX_STAT_OK;
      }
      case GetLb:
      case GetUb:
      case SetLb:
      case SetUb:
      case SetBounds:
        return rangeBounds(static_cast<Method>(index), argv, result);
    }
    return WUX_STAT_NOT_FOUND;
  }

private:
  static KivSorvoI* solverOf(void* host) {
    return static_cast<KivSorvoI*>(static_cast<KivAlgorithmI*>(record(host)->getObject()));
  }

  WuxStatus objValue(KivSorvoI* sorvo, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) {
    if (argc == 1) {
      int pool = 0;
      if (getIntArg(argv[0], pool) != WUX_STAT_OK) return WUX_STAT_ERROR;
      return makeNum(sorvo->getPoolObjValue(pool), result);
    }
    if (KivQelModelI* model = KivQelGetAttachedModel(sorvo)) {
      KivQelSolutionGetterI* getter = model->getSolutionGetter();
      if (getter != nullptr) return makeNum(getter->getObjValue(), result);
    }
    return makeNum(sorvo->getObjValue(), result);
  }

  WuxStatus mipStart(Method method, KivSorvoI* sorvo, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) {
    KivEnv env(sorvo->getEnv());
    KivExtractableArray vars(env, 0);
    KivNumArray values(env, 0);
    struct Ends {
      KivExtractableArray& v;
      KivNumArray& n;
      ~Ends() {
        v.end();
        n.end();
      }
    } ends{vars, values};
    const int first = method == ChangeMIPStart ? 1 : 0;
    int start = 0;
    if (method == ChangeMIPStart && getIntArg(argv[0], start) != WUX_STAT_OK) return WUX_STAT_ERROR;
    if (argc > first && toExtractableArray(argv[first], vars, KivQelScriptNames::NumVar) != WUX_STAT_OK)
      return WUX_STAT_ERROR;
    if (argc > first + 1 && toNumArray(argv[first + 1], values) != WUX_STAT_OK) return WUX_STAT_ERROR;
    int effort = 0;
    const bool withEffort = argc > first + 2;
    if (withEffort && effortOf(argv[first + 2], effort) != WUX_STAT_OK) return WUX_STAT_ERROR;
    for (KivInt i = 0; i < vars.getSize(); ++i)
      if (!sorvo->isExtracted(vars[i].getImpl())) sorvo->extractOne(vars[i].getImpl());
    if (method == ChangeMIPStart) {
      if (withEffort) {
        sorvo->changeMIPStart(start, vars, values, effort);
      } else {
        sorvo->changeMIPStart(start, vars, values);
      }
      return WUX_STAT_OK;
    }
    const char* name = nullptr;
    WuxHValuePtr holder;
    if (argc > 3 && getStringArg(argv[3], name, holder) != WUX_STAT_OK) return WUX_STAT_ERROR;
    return makeNum(static_cast<double>(sorvo->addMIPStart(vars, values, effort, name)), result);
  }

  WuxStatus effortOf(const WuxHValuePtr& value, int& effort) {
    const char* text = nullptr;
    WuxHValuePtr holder;
    if (getStringArg(value, text, holder) != WUX_STAT_OK) return WUX_STAT_ERROR;
    for (int i = 0; i < 5; ++i) {
      if (std::string(Efforts[i]) == text) {
        effort = i;
        return WUX_STAT_OK;
      }
    }
    return raiseOther(value, "unknown MIP start effort");
  }

  WuxStatus rangeBounds(Method method, const WuxHValuePtr* argv, WuxHValuePtr& result) {
    KivRangeI* range = nullptr;
    if (toRangeConstraint(SorvoMethods[method], argv[0], range) != WUX_STAT_OK) return WUX_STAT_ERROR;
    double lb = 0;
    double ub = 0;
    switch (method) {
      case GetLb:
        return makeNum(range->getLB(), result);
      case GetUb:
        return makeNum(range->getUB(), result);
      case SetLb:
        if (getNumArg(argv[1], lb) != WUX_STAT_OK) return WUX_STAT_ERROR;
        range->setLB(lb);
        return WUX_STAT_OK;
      case SetUb:
        if (getNumArg(argv[1], ub) != WUX_STAT_OK) return WUX_STAT_ERROR;
        range->setUB(ub);
        return WUX_STAT_OK;
      default:
        if (getNumArg(argv[1], lb) != WUX_STAT_OK || getNumArg(argv[2], ub) != WUX_STAT_OK) return WUX_STAT_ERROR;
        range->setLB(lb);
        range->setUB(ub);
        return WUX_STAT_OK;
    }
  }

  WuxStatus branching(Method method, KivSorvoI* sorvo, const WuxHValuePtr* argv, WuxHValuePtr& result) {
    KivQelScriptHostRecord* variable = nullptr;
    if (findClass(KivQelScriptNames::NumVar)->toRecord(argv[0], variable) != WUX_STAT_OK) return WUX_STAT_ERROR;
    auto* var = static_cast<KivNumVarI*>(static_cast<KivExtractableI*>(variable->getObject()));
    if (!sorvo->isExtracted(var)) sorvo->extractOne(var);
    switch (method) {
      case SetPriority: {
        double priority = 0;
        if (getNumArg(argv[1], priority) != WUX_STAT_OK) return WUX_STAT_ERROR;
        sorvo->setPriority(var, priority);
        result = vm_->nullValue();
        return WUX_STAT_OK;
      }
      case GetPriority:
        return makeNum(static_cast<double>(sorvo->getPriority(var)), result);
      case SetDirection: {
        const char* text = nullptr;
        WuxHValuePtr holder;
        if (getStringArg(argv[1], text, holder) != WUX_STAT_OK) return WUX_STAT_ERROR;
        const std::string direction = text;
        if (direction != "BranchDown" && direction != "BranchUp" && direction != "BranchGlobal")
          return raiseOther(argv[1], "unknown branching direction");
        const int code = direction == "BranchDown" ? -1 : direction == "BranchUp" ? 1 : 0;
        sorvo->setDirection(var, code);
        result = vm_->nullValue();
        return WUX_STAT_OK;
      }
      default: {
        const int code = sorvo->getDirection(var);
        return makeString(code == 1 ? "BranchUp" : code == -1 ? "BranchDown" : "BranchGlobal", result);
      }
    }
  }
  void makeWrapperAs(void* host, WuxHostProxyClass* asClass, WuxHValuePtr& result) override;
};

void SorvoClass::makeWrapperAs(void* host, WuxHostProxyClass* asClass, WuxHValuePtr& result) {
  result = new SorvoProxy(vm_, static_cast<KivQelScriptHostRecord*>(host), asClass);
}

}  // namespace

void KivQelScriptMakeSorvoClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out) {
  out.push_back(new SorvoClass(env));
}
