// The class "KivSorvo": the LP/MIP solver object in scripts: its status, objective values,
// statistics, branching priorities and directions.
#include <string>

#include "kiv/sorvo.h"
#include "kiv/variables.h"
#include "kivqel/model.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/values.h"
#include "kivqel/solution_getter.h"
#include "wuxscript/vm.h"

namespace {

const char* const SorvoProperties[] = {"status", nullptr};
const char* const SorvoMethods[] = {"setPriority",   "getPriority",     "setDirection",      "getDirection",
                                    "getObjValue",   "getBestObjValue", "getNiterations",    "getNnodes",
                                    "getNnodesLeft", "getSorvoStatus",  "getNrows",          "getNcols",
                                    "getNNZs",       "getSorvoTime",    "getMIPRelativeGap", "isMIP",
                                    "getNintVars",   "getNbinVars",     "getDetTime",        nullptr};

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
  GetDetTime
};

// The argument counts of the methods, in method order.
constexpr int MinArgs[] = {2, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr int MaxArgs[] = {2, 1, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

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
    if (index < 0 || index > GetDetTime) return WUX_STAT_NOT_FOUND;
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
};

}  // namespace

void KivQelScriptMakeSorvoClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out) {
  out.push_back(new SorvoClass(env));
}
