// The LP/MIP solver a main block owns ("KivQelMain.KivSorvo": solving under the execution
// controller, coefficients, problem, basis and MIP-start files) and the holders that carry a basis
// or start vectors from one solve to the next.
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "kiv/env.h"
#include "kiv/model.h"
#include "kiv/objective.h"
#include "kiv/range_constraint.h"
#include "kiv/scope_guard.h"
#include "kiv/sorvo.h"
#include "kiv/variables.h"
#include "kivqel/element_pairs.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/scripting.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"
#include "script/flow_class.h"
#include "sorvo/sorvo.h"

namespace {

namespace Names = KivQelScriptNames;
// Gives scripts direct control of an LP/MIP solver and lets them carry a basis or start vectors
// between solves. Calls are dispatched by index through a name table and a matching table of
// argument counts, and nearly all work goes to the solver object in the host record. Solving,
// populating and importing are bracketed by beginSolve and endSolve on the execution controller,
// also when they throw. Cached values of the attached model are reset before a solve. A solver may
// live in the shared environment or in one of its own, and that choice decides how it is ended.
constexpr const char* flowSorvoUnit = "src/script/flow_sorvo_classes";
// Property on the solver under which solve stores the duration of the last run, including one that
// failed by a throw.
constexpr const char* SolvedTime = "__Solved_Time_Callback__";
// Property under which construct stores the solver's own environment. Its presence also tells
// endSolver that there is one to end.
constexpr const char* flowSorvoNewEngineEnv = "MAINNEWENGINEENV";

KivSorvoI* flowSorvoSolverOf(KivQelScriptHostRecord* r) {
  // The record stores a void pointer made from a KivAlgorithmI pointer, so it has to return to
  // that type before the downcast. Casting straight to KivSorvoI could give a wrong address. An
  // ended solver gives null.
  return static_cast<KivSorvoI*>(static_cast<KivAlgorithmI*>(r->getObject()));
}

// A solver of its own environment ends with it.
void flowSorvoEndOwnEnvironment(KivAlgorithmI* sorvo) {
  // Wraps the stored pointer in a handle and ends the environment, which takes the solver with it.
  // The solver must not be used or ended again afterwards.
  KivEnv(static_cast<KivEnvI*>(sorvo->getAnyProperty(flowSorvoNewEngineEnv))).end();
}

// The model attached to the solver drops its generated state's cached values.
void resetAttached(KivSorvoI* sorvo) { KivQelResetAttachedModel(sorvo); }

enum SorvoMethod {
  // Values index both SorvoMethods and flowSorvoArgCounts, so the three must change together.
  // WriteBasis to WriteMIPStarts must also stay adjacent, because callMethod treats that range as
  // the methods that take a file name.
  Solve,
  ClearModel,
  ExportModel,
  ImportModel,
  End,
  SetObjCoef,
  SetCoef,
  AddRange,
  Populate,
  WriteBasis,
  ReadBasis,
  ReadMIPStarts,
  ReadOrder,
  WriteMIPStarts,
  GetObjCoef,
  GetCoef,
  SetArrayCoefs,
  // Not a method: as the last value it gives the number of methods, which sizes the count table
  // and bounds the index in callMethod.
  MethodCount
};
const char* const SorvoMethods[] = {"solve",      "clearModel",    "exportModel", "importModel",    "end",
                                    "setObjCoef", "setCoef",       "addRange",    "populate",       "writeBasis",
                                    "readBasis",  "readMIPStarts", "readOrder",   "writeMIPStarts", "getObjCoef",
                                    "getCoef",    "setArrayCoefs", nullptr};
// Accepted argument counts, by method.
constexpr int flowSorvoArgCounts[MethodCount][2] = {{0, 0}, {0, 0}, {1, 1}, {1, 1}, {0, 0}, {2, 2},
                                                    {3, 3}, {2, 2}, {0, 0}, {1, 1}, {1, 1}, {1, 1},
                                                    {1, 1}, {1, 3}, {1, 1}, {2, 2}, {3, 3}};
const char* const SorvoProperties[] = {"status", "solnPoolNsolns", nullptr};

class SorvoClass : public KivQelScriptFlowClass {
public:
  using KivQelScriptFlowClass::KivQelScriptFlowClass;
  const char* getName() override { return Names::MainSorvo; }
  WuxHostProxyClass* getSuperClass() override { return findClass(Names::Sorvo); }
  const char* const* getPropertyNames() override { return SorvoProperties; }
  const char* const* getMethodNames() override { return SorvoMethods; }
  // Wrapping is left to the general solver class, while asClass still says which class the value
  // shall have.
  void makeWrapperAs(void* host, WuxHostProxyClass* asClass, WuxHValuePtr& result) override {
    findClass(Names::Sorvo)->makeWrapperAs(host, asClass, result);
  }

  bool isContextOwn(KivQelScriptHostRecord* r) override {
    if (r == nullptr || r->object == nullptr) return false;
    // The running model may have no algorithm, so the pointer is tested before the addresses are
    // compared. Both sides are KivAlgorithmI addresses, which is what construct stores in the
    // record.
    KivAlgorithmI* own = r->getContext()->getModel()->getAlgorithm();
    return own != nullptr && own == r->object;
  }

  // Builds a solver and connects it to the context: environment, output streams, execution
  // controller and record. The settings decide whether it shares the context's environment or gets
  // a fresh one, and that choice also decides whether the record needs a keeper.
  WuxStatus construct(WuxHSymbol*, int argc, const WuxHValuePtr*, void*& host) override {
    if (KivQelScriptCheckArgumentCount(vm_, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivQelScriptContext* context = currentModelRecord()->getContext();
    KivQelSettingsI* settings = context->getModel()->getSettings();
    if (settings == nullptr) throw KivQelImplMissing(flowSorvoUnit, __LINE__);
    KivEnvI* env = context->getEnv();
    const bool ownEnv = settings->getMainNewEngineEnv();
    KivEnv solverEnv = ownEnv ? KivEnv() : KivEnv(env);
    KivSorvo sorvo(solverEnv);
    KivSorvoI* impl = static_cast<KivSorvoI*>(sorvo.getImpl());
    // The handle solverEnv is local, so the solver itself has to remember its environment. Both
    // the keeper and endSolver find it again through this property.
    if (ownEnv) impl->setAnyProperty(flowSorvoNewEngineEnv, solverEnv.getImpl());
    KivQelSetAlgorithmMark(impl, 2);
    // A fresh environment has streams of its own, so those of the context are set here to make the
    // solver's output appear in the same place in both cases.
    impl->setOut(env->getOutputStream());
    impl->setWarning(env->getWarningStream());
    impl->setError(env->getErrorStream());
    settings->getExecutionController()->notifyAlgorithmCreated(impl);
    // The conversion to the base pointer must happen before the record turns it into a void
    // pointer, because flowSorvoSolverOf and the keeper's function cast back to exactly this type.
    KivAlgorithmI* algorithm = impl;
    // A solver of its own environment that the script leaves ends with the context's environment.
    host = ownEnv ? keptRecord(context, algorithm,
                               [](void* a) { flowSorvoEndOwnEnvironment(static_cast<KivAlgorithmI*>(a)); })
                  : context->makeRecord(algorithm, nullptr);
    return WUX_STAT_OK;
  }

  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* host, WuxHValuePtr& result) override {
    KivSorvoI* sorvo = flowSorvoSolverOf(record(host));
    if (index == 0) return makeNum(sorvo->getSorvoStatus(), result);
    if (index != 1) return WUX_STAT_NOT_FOUND;
    // The pool size is asked directly from the solver library with the native environment and
    // problem, and converted since script numbers are doubles.
    return makeNum(static_cast<double>(SVOLgetsolnpoolnumsolns(sorvo->getSorvoEnv(), sorvo->getSorvoProblem())),
                   result);
  }

  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override;

private:
  KivQelExecutionControllerI* controller(KivQelScriptHostRecord* r) {
    return r->getContext()->getModel()->getSettings()->getExecutionController();
  }
  // The file name resolved against the running model's definition.
  std::string resolved(KivQelScriptHostRecord* r, const std::string& name) {
    // An empty result means that the name could not be resolved. The name is then used as given,
    // so any failure to open it is reported by the import itself.
    const std::string path = r->getContext()->resolvePath(name.c_str());
    return path.empty() ? name : path;
  }
  // Cloud mode refuses reading absolute names and names that climb out of the model's folder.
  WuxStatus allowed(const std::string& name, const char* operation) {
    if (KivQelIsPathAllowed(name.c_str())) return WUX_STAT_OK;
    return KivQelScriptRaiseMessage(vm_, nullptr, "-CLOUD_UNSUPPORTED_ABSOLUTE_PATH", {name, operation});
  }
  // Cloud mode skips writes (with a warning of the attached model's error handler).
  bool mayWrite(KivSorvoI* sorvo, const std::string& name, const char* operation) {
    // Outside cloud mode the answer is yes at once, without looking for an attached model.
    if (!KivQelGetCloudMode()) return true;
    KivQelModelI* model = KivQelGetAttachedModel(sorvo);
    // Without an attached model there is no error handler to warn through, so the write is skipped
    // silently. In either case the script's call goes on and ends with success.
    if (model == nullptr) return false;
    KivQelMessageImpl message(KivQelKeyId::CLOUD_UNSUPPORTED_WRITE_OP);
    message.addStringArgument(operation);
    message.addStringArgument(name.c_str());
    model->getSettings()->getErrorHandler()->reportWarning(message, KivQelScriptCurrentLocation(vm_, model->getEnv()));
    return false;
  }
  WuxStatus solve(KivQelScriptHostRecord* r, KivSorvoI* sorvo, WuxHValuePtr& result);
  WuxStatus populate(KivQelScriptHostRecord* r, KivSorvoI* sorvo, WuxHValuePtr& result);
  WuxStatus clearModel(KivSorvoI* sorvo);
  WuxStatus importModel(KivQelScriptHostRecord* r, KivSorvoI* sorvo, const std::string& file);
  WuxStatus endSolver(KivQelScriptHostRecord* r, KivSorvoI* sorvo);
  // The variable's column, extracted first when the solver does not know it (-1 with an error).
  int column(KivSorvoI* sorvo, const WuxHValuePtr& value) {
    KivNumVarI* var = toNumVar(value);
    if (var == nullptr) return -1;
    // Extraction adds the variable to the solver, so even a call that only reads a coefficient can
    // add a column.
    if (!sorvo->isExtracted(var)) sorvo->extractOne(var);
    return static_cast<int>(sorvo->getColumnIndex(var));
  }
  // The row of an extracted range or forall range; -1 when the constraint has none.
  static int rowOf(KivSorvoI* sorvo, KivExtractableI* constraint) {
    auto* asConstraint = dynamic_cast<KivConstraintI*>(constraint);
    // The order matters: a constraint that is no range has no single row, and a range that was not
    // extracted has no row yet, so getRowIndex is asked only after all tests pass.
    if (asConstraint == nullptr || !asConstraint->isRange() || !sorvo->isExtracted(constraint)) return -1;
    return sorvo->getRowIndex(constraint);
  }
  WuxStatus constraintOf(const WuxHValuePtr& value, KivExtractableI*& out) {
    KivQelScriptHostRecord* r = nullptr;
    if (findClass(Names::Constraint)->toRecord(value, r) != WUX_STAT_OK) return WUX_STAT_ERROR;
    // A record can outlive its object, so a successful conversion still needs the null check. On
    // error, out must not be used.
    out = static_cast<KivExtractableI*>(r->getObject());
    if (out == nullptr) return vm_->raise(RT_DELETED_PROXY);
    return WUX_STAT_OK;
  }
};

WuxStatus SorvoClass::solve(KivQelScriptHostRecord* r, KivSorvoI* sorvo, WuxHValuePtr& result) {
  KivQelExecutionControllerI* control = controller(r);
  const KivNum t0 = sorvo->getSorvoTime();
  // Start point for the time that a failure records. It is t0 until the preparation is done and t1
  // afterwards. With t0 = 10, t1 = 12 and a throw at 15, the property gets 3; a throw at 11 during
  // preparation gives 1.
  KivNum since = t0;
  bool solved = false;
  bool ended = false;
  // A throw records the time spent so far and tells the controller that solving failed.
  KivAtScopeExit failed([&] {
    // The guard runs on normal return as well, where the flag turns it into a no-op. Without the
    // flag the controller would get a second endSolve.
    if (ended) return;
    sorvo->setNumProperty(SolvedTime, sorvo->getSorvoTime() - since);
    control->endSolve(sorvo, 0);
  });
  // Called after the guard is set up, so that a throw from here on is still answered by endSolve.
  control->beginSolve(sorvo);
  // Cached values of the attached model come from the previous solution and must be gone before
  // the solver changes its state.
  resetAttached(sorvo);
  const KivNum t1 = sorvo->getSorvoTime();
  since = t1;
  solved = KivSorvo(sorvo).solve();
  const KivNum t2 = sorvo->getSorvoTime();
  sorvo->setNumProperty(SolvedTime, t2 - t1);
  // Set before endSolve is called, so that a throw from endSolve itself does not make the guard
  // call it again.
  ended = true;
  control->endSolve(sorvo, solved ? 1 : 0);
  return makeBool(solved, result);
}

WuxStatus SorvoClass::populate(KivQelScriptHostRecord* r, KivSorvoI* sorvo, WuxHValuePtr& result) {
  KivQelExecutionControllerI* control = controller(r);
  resetAttached(sorvo);
  bool ended = false;
  KivAtScopeExit failed([&] {
    // Works as in solve: a throw before the flag is set reports failure to the controller. No time
    // is recorded for populate.
    if (!ended) control->endSolve(sorvo, 0);
  });
  control->beginSolve(sorvo);
  const bool solved = sorvo->populate() != 0;
  ended = true;
  control->endSolve(sorvo, solved ? 1 : 0);
  return makeBool(solved, result);
}

WuxStatus SorvoClass::clearModel(KivSorvoI* sorvo) {
  if (KivQelModelI* model = KivQelGetAttachedModel(sorvo)) {
    // The model drops its caches and is detached before the solver forgets what it extracted, so
    // it does not stay linked to a solver that no longer holds it.
    model->clearCaches(true);
    KivQelDetachModel(sorvo, model);
  }
  sorvo->clearExtracted();
  KivEnvI* env = sorvo->getEnv();
  // The environment's default evaluator keeps extracted objects of its own, which would otherwise
  // outlast the cleared model.
  if (env->getDefaultEvaluator() != nullptr) env->getDefaultEvaluator()->clearExtracted();
  return WUX_STAT_OK;
}

WuxStatus SorvoClass::importModel(KivQelScriptHostRecord* r, KivSorvoI* sorvo, const std::string& file) {
  // Tested on the name from the script, before it is resolved and before the controller hears of a
  // solve, so a refusal needs no endSolve.
  if (allowed(file, "KivSorvo::importModel") != WUX_STAT_OK) return WUX_STAT_ERROR;
  const std::string path = resolved(r, file);
  KivQelExecutionControllerI* control = controller(r);
  bool ended = false;
  KivAtScopeExit failed([&] {
    if (!ended) control->endSolve(sorvo, 0);
  });
  control->beginSolve(sorvo);
  // Has to be read before the import, which fills the model handle. Afterwards an existing model
  // and a newly made one could not be told apart.
  const bool hadModel = sorvo->getModel() != nullptr;
  KivModel model(static_cast<KivModelI*>(sorvo->getModel()));  // empty: the import makes one
  KivObjective objective;
  KivNumVarArray variables;
  KivExtractableArray ranges, sos1, sos2, lazy, cuts;
  sorvo->importModel(model, path.c_str(), objective, variables, ranges, sos1, sos2, lazy, cuts);
  // A model made by the import is not yet extracted into this solver. One that was there before
  // already is, so it is left alone.
  if (!hadModel) KivSorvo(sorvo).extract(model);
  ended = true;
  control->endSolve(sorvo, 1);
  KivEnvI* env = sorvo->getEnv();
  // What the evaluator extracted earlier no longer matches the imported content.
  if (env->getDefaultEvaluator() != nullptr) env->getDefaultEvaluator()->clearExtracted();
  return WUX_STAT_OK;
}

WuxStatus SorvoClass::endSolver(KivQelScriptHostRecord* r, KivSorvoI* sorvo) {
  // The controller hears of the end while the solver still exists, and it does so even when canEnd
  // then refuses the deletion.
  controller(r)->notifyAlgorithmEnded(sorvo);
  if (canEnd(r)) {
    // Worked out first, because the property can be read only while the solver is alive.
    const bool ownEnv =
        sorvo->hasProperty(flowSorvoNewEngineEnv) && r->getContext()->getSettings()->getMainNewEngineEnv();
    r->object = nullptr;
    // Releasing the keeper comes before the environment is ended. A keeper that still held the
    // solver would end the same environment a second time when deleted.
    dropKeeper(r);
    if (ownEnv) {
      flowSorvoEndOwnEnvironment(sorvo);
    } else {
      KivSorvo(sorvo).end();
    }
  }
  return endHost(r);
}

WuxStatus SorvoClass::callMethod(WuxHSymbol*, int index, void* host, int argc, const WuxHValuePtr* argv,
                                 WuxHValuePtr& result) {
  // Protects the lookup in flowSorvoArgCounts below, which has exactly MethodCount rows.
  if (index < 0 || index >= MethodCount) return WUX_STAT_NOT_FOUND;
  KivQelScriptHostRecord* r = record(host);
  KivSorvoI* sorvo = flowSorvoSolverOf(r);
  if (sorvo == nullptr) return vm_->raise(RT_DELETED_PROXY);
  if (index == ExportModel) {
    KivQelModelI* attached = KivQelGetAttachedModel(sorvo);
    KivQelModelSourceI* source = attached != nullptr && attached->getModelDefinition() != nullptr
                                     ? attached->getModelDefinition()->getModelSource()
                                     : nullptr;
    // A model from a compiled source must not be written out in readable form. The test comes
    // before the argument count, so the exception is thrown even for a call with wrong arguments.
    if (source != nullptr && source->isCompiled()) throw KivEncryptedModelException();
  }
  if (KivQelScriptCheckArgumentCount(vm_, argc, flowSorvoArgCounts[index][0], flowSorvoArgCounts[index][1]) !=
      WUX_STAT_OK)
    return WUX_STAT_ERROR;
  std::string file;
  const bool takesFile =
      index == ExportModel || index == ImportModel || (index >= WriteBasis && index <= WriteMIPStarts);
  // The file name is read once for the methods that take one. It is their first argument, and
  // their minimum count of one makes argv[0] valid here.
  if (takesFile && !KivQelScriptStringArgument(argv[0], file)) return WUX_STAT_ERROR;
  switch (index) {
    case Solve:
      return solve(r, sorvo, result);
    case ClearModel:
      return clearModel(sorvo);
    case ExportModel: {
      const std::string path = KivQelScriptResolveForWriting(r->getContext()->getModel(), file.c_str());
      // The test gets the name as the script wrote it, so a warning shows that name, while the
      // export uses the resolved path.
      if (mayWrite(sorvo, file, "KivSorvo::exportModel")) sorvo->exportModel(path.c_str());
      return WUX_STAT_OK;
    }
    case ImportModel:
      return importModel(r, sorvo, file);
    case End:
      return endSolver(r, sorvo);
    case SetObjCoef:
    case GetObjCoef: {
      double value = 0;
      const int j = column(sorvo, argv[0]);
      if (j < 0) return WUX_STAT_ERROR;
      KivEnvI* env = sorvo->getEnv();
      // Runs for reading as well as for setting, because column may just have extracted the
      // variable.
      if (env->getDefaultEvaluator() != nullptr) env->getDefaultEvaluator()->clearExtracted();
      if (index == GetObjCoef) return makeNum(sorvo->getObjCoef(j), result);
      if (getNumArg(argv[1], value) != WUX_STAT_OK) return WUX_STAT_ERROR;
      sorvo->setObjCoef(value, j);
      return WUX_STAT_OK;
    }
    case SetCoef: {
      KivExtractableI* constraint = nullptr;
      if (constraintOf(argv[0], constraint) != WUX_STAT_OK) return WUX_STAT_ERROR;
      const int j = column(sorvo, argv[1]);
      if (j < 0) return WUX_STAT_ERROR;
      double value = 0;
      if (getNumArg(argv[2], value) != WUX_STAT_OK) return WUX_STAT_ERROR;
      const int row = rowOf(sorvo, constraint);
      // A constraint that is no range or was not extracted has no row to change, and the script
      // gets an error that names the method.
      if (row < 0)
        return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_036-SCRIPTING_INVALID_METHOD_OR_PROPERTY_CONTEXT",
                                        {"setCoef"});
      sorvo->setCoef(value, row, j);
      return WUX_STAT_OK;
    }
    case GetCoef: {
      KivExtractableI* constraint = nullptr;
      if (constraintOf(argv[0], constraint) != WUX_STAT_OK) return WUX_STAT_ERROR;
      // A constraint the solver does not know has no coefficients, so the answer is 0. Returning
      // before column is called keeps this query from extracting the variable.
      if (!sorvo->isExtracted(constraint)) return makeNum(0.0, result);
      const int j = column(sorvo, argv[1]);
      if (j < 0) return WUX_STAT_ERROR;
      const int row = rowOf(sorvo, constraint);
      if (row < 0) return vm_->raise(RT_OTHER, std::string("constraint without row"));
      return makeNum(sorvo->getCoef(row, j), result);
    }
    case SetArrayCoefs: {
      KivExtractableI* constraint = nullptr;
      if (constraintOf(argv[0], constraint) != WUX_STAT_OK) return WUX_STAT_ERROR;
      if (checkSameArrays(argv[1], argv[2]) != WUX_STAT_OK) return WUX_STAT_ERROR;
      KivEnv env(sorvo->getEnv());
      KivExtractableArray vars(env, 0);
      KivNumArray values(env, 0);
      // The arrays hold memory of the environment and are not freed by leaving the scope, so this
      // guard ends them on the early returns too.
      KivAtScopeExit release([&] {
        vars.end();
        values.end();
      });
      if (toExtractableArray(argv[1], vars, Names::NumVar) != WUX_STAT_OK) return WUX_STAT_ERROR;
      if (toNumArray(argv[2], values) != WUX_STAT_OK) return WUX_STAT_ERROR;
      // Each variable needs a column before its coefficient can be set, so the missing ones are
      // extracted in a pass of their own.
      for (KivInt i = 0; i < vars.getSize(); ++i)
        if (!sorvo->isExtracted(vars.getPointer(i))) sorvo->extractOne(vars.getPointer(i));
      const int row = rowOf(sorvo, constraint);
      // A constraint without a row is passed over quietly here, where setCoef raises an error. The
      // variables have been extracted by then.
      if (row < 0) return WUX_STAT_OK;
      // Pairs the arrays by position: with values 2 and 5 the first variable gets 2 and the second
      // gets 5 in the same row.
      for (KivInt i = 0; i < vars.getSize() && i < values.getSize(); ++i)
        sorvo->setCoef(values[i], row, static_cast<int>(sorvo->getColumnIndex(vars.getPointer(i))));
      return WUX_STAT_OK;
    }
    case AddRange: {
      double lb = 0;
      double ub = 0;
      if (getNumArg(argv[0], lb) != WUX_STAT_OK || getNumArg(argv[1], ub) != WUX_STAT_OK) return WUX_STAT_ERROR;
      auto* model = dynamic_cast<KivModelI*>(sorvo->getModel());
      // The range is added to the extracted model, so there must be one. The cast gives null both
      // for a missing model and for one of another type.
      if (model == nullptr) return vm_->raise(RT_OTHER, std::string("the solver has extracted no model"));
      KivRange range(KivEnv(sorvo->getEnv()), lb, ub);
      model->add(range.getImpl());
      return findClass(Names::Constraint)->wrapObject(r->getContext(), range.getImpl(), nullptr, result);
    }
    case Populate:
      return populate(r, sorvo, result);
    case WriteBasis:
      if (mayWrite(sorvo, file, "KivSorvo::writeBasis")) sorvo->writeBasis(file.c_str());
      return WUX_STAT_OK;
    case ReadBasis:
      if (allowed(file, "KivSorvo::readBasis") != WUX_STAT_OK) return WUX_STAT_ERROR;
      sorvo->readBasis(file.c_str());
      return WUX_STAT_OK;
    case ReadMIPStarts:
      if (allowed(file, "KivSorvo::readMIPStarts") != WUX_STAT_OK) return WUX_STAT_ERROR;
      sorvo->readMIPStarts(file.c_str());
      return WUX_STAT_OK;
    case ReadOrder:
      sorvo->readOrder(file.c_str());
      return WUX_STAT_OK;
    case WriteMIPStarts: {
      int first = 0;
      int count = 0;
      // Omitted numbers stay 0: a call with the file alone passes 0 and 0, and a call with 3 as
      // second argument passes 3 and 0. They are read before mayWrite, so a bad number is an error
      // even when the write would be skipped.
      if (argc > 1 && getIntArg(argv[1], first) != WUX_STAT_OK) return WUX_STAT_ERROR;
      if (argc > 2 && getIntArg(argv[2], count) != WUX_STAT_OK) return WUX_STAT_ERROR;
      if (mayWrite(sorvo, file, "KivSorvo::writeMIPStarts")) sorvo->writeMIPStarts(file.c_str(), first, count);
      return WUX_STAT_OK;
    }
    default:
      return WUX_STAT_NOT_FOUND;
  }
}

// ---- basis and vectors holders --------------------------------------------------------------------------

template <class Holder>
struct HolderTraits;
template <>
struct HolderTraits<KivQelSorvoBasisI> {
  static const char* name() { return Names::MainSorvoBasis; }
  static const char* const* methods() {
    // The order of names must match Roles below, entry by entry.
    static const char* const names[] = {"getBasis", "setBasis", "end", "attach", nullptr};
    return names;
  }
  // Per method: 0 read, 1 apply, 2 end, 3 attach.
  static constexpr int Roles[] = {0, 1, 2, 3};
  static bool read(KivQelSorvoBasisI* holder, KivSorvoI* sorvo) { return holder->getBasis(sorvo); }
  static WuxStatus attach(KivQelSorvoBasisI* holder, KivMapI* variables, KivMapI* values) {
    holder->addPair(KivExtractableMap(variables), KivIntMap(values));
    return WUX_STAT_OK;
  }
};
template <>
struct HolderTraits<KivQelSorvoVectorsI> {
  static const char* name() { return Names::MainSorvoVectors; }
  static const char* const* methods() {
    static const char* const names[] = {"getVectors", "getStart", "setVectors", "setStart", "end", "attach", nullptr};
    return names;
  }
  // Two names may share a role: getStart is index 1 and reads like getVectors, and setStart is
  // index 3 and applies like setVectors.
  static constexpr int Roles[] = {0, 0, 1, 1, 2, 3};
  static bool read(KivQelSorvoVectorsI* holder, KivSorvoI* sorvo) { return holder->getVectors(sorvo); }
  static WuxStatus attach(KivQelSorvoVectorsI* holder, KivMapI* variables, KivMapI* values) {
    // The item type of the value map selects the overload: 4 is stored as an integer pair, 8 as a
    // numeric pair, and another type is answered as not found with nothing added.
    switch (values->getItemType()) {
      case 4:
        holder->addIntPair(KivExtractableMap(variables), KivIntMap(values));
        return WUX_STAT_OK;
      case 8:
        holder->addNumPair(KivExtractableMap(variables), KivNumMap(values));
        return WUX_STAT_OK;
      default:
        return WUX_STAT_NOT_FOUND;
    }
  }
};

const char* const HolderProperties[] = {"status", "Nrows", "Ncols", nullptr};

// One implementation for the basis and the vectors holder. A holder is filled from one solver and
// applied to another or the same one, so it belongs to the context and not to a solver.
template <class Holder>
class HolderClass : public KivQelScriptFlowClass {
  using Traits = HolderTraits<Holder>;

public:
  using KivQelScriptFlowClass::KivQelScriptFlowClass;
  const char* getName() override { return Traits::name(); }
  const char* const* getPropertyNames() override { return HolderProperties; }
  const char* const* getMethodNames() override { return Traits::methods(); }

  WuxStatus construct(WuxHSymbol*, int argc, const WuxHValuePtr*, void*& host) override {
    if (KivQelScriptCheckArgumentCount(vm_, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivQelScriptContext* context = currentModelRecord()->getContext();
    KivEnvI* env = context->getEnv();
    host = keptRecord(context, new (env) Holder(env));
    return WUX_STAT_OK;
  }

  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* host, WuxHValuePtr& result) override {
    auto* holder = static_cast<Holder*>(record(host)->getObject());
    if (holder == nullptr) return vm_->raise(RT_DELETED_PROXY);
    const std::int32_t values[] = {holder->getStatus(), holder->getNumRows(), holder->getNumCols()};
    if (index < 0 || index > 2) return WUX_STAT_NOT_FOUND;
    return makeNum(values[index], result);
  }

  WuxStatus callMethod(WuxHSymbol*, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override {
    constexpr int count = static_cast<int>(std::size(Traits::Roles));
    if (index < 0 || index >= count) return WUX_STAT_NOT_FOUND;
    const int role = Traits::Roles[index];
    // The count follows from the role: end takes none, attach takes two maps, and reading or
    // applying takes one solver. For getStart, index 1 gives role 0 and so one argument.
    const int wanted = role == 2 ? 0 : role == 3 ? 2 : 1;
    if (KivQelScriptCheckArgumentCount(vm_, argc, wanted, wanted) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivQelScriptHostRecord* r = record(host);
    // Handled before the null check, since ending works on the record; the other roles need a live
    // holder.
    if (role == 2) return end<Holder>(host);
    auto* holder = static_cast<Holder*>(r->getObject());
    if (holder == nullptr) return vm_->raise(RT_DELETED_PROXY);
    if (role == 3) return attachTo(holder, argv);
    KivQelScriptHostRecord* given = nullptr;
    if (findClass(Names::Sorvo)->toRecord(argv[0], given) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivSorvoI* sorvo = flowSorvoSolverOf(given);
    if (sorvo == nullptr) return vm_->raise(RT_DELETED_PROXY);
    // The script gets the success of the transfer as a boolean, so a failed read or apply is not
    // an error by itself.
    return makeBool(role == 0 ? Traits::read(holder, sorvo) : holder->apply(sorvo), result);
  }

private:
  WuxStatus attachTo(Holder* holder, const WuxHValuePtr* argv) {
    // The type is tested before the cast, so a plain number or string gives a null proxy and is
    // reported with the value itself in the message.
    auto* proxy = argv[0]->getType() == WUX_TYPE_HOST ? argv[0].as<WuxHHostProxy>() : nullptr;
    if (proxy == nullptr || proxy->getPointer() == nullptr) {
      std::vector<WuxHValuePtr> values{argv[0]};
      return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_031-SCRIPTING_ATTACH_BAD_ARGUMENTS", {}, &values);
    }
    KivQelScriptSuperClass* mapClass = findClass(Names::Map);
    // Separate from the test above so that a host object of the wrong class gets its own message.
    // The second argument is checked by toRecord only.
    if (!isSubclassOf(proxy->getHostClass(), mapClass))
      return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_030-SCRIPTING_ATTACH_WITHOUT_MAPS", {});
    KivQelScriptHostRecord* variables = nullptr;
    KivQelScriptHostRecord* values = nullptr;
    if (mapClass->toRecord(argv[0], variables) != WUX_STAT_OK || mapClass->toRecord(argv[1], values) != WUX_STAT_OK)
      return WUX_STAT_ERROR;
    return Traits::attach(holder, static_cast<KivMapI*>(variables->getObject()),
                          static_cast<KivMapI*>(values->getObject()));
  }
};

}  // namespace

// Compares names by content and creates a new class object for a match; null says that the name is
// not one of these classes.
KivQelScriptSuperClass* KivQelScriptMakeFlowSorvoClass(KivEnvI* env, const char* name) {
  if (std::strcmp(name, Names::MainSorvo) == 0) return new SorvoClass(env);
  if (std::strcmp(name, Names::MainSorvoBasis) == 0) return new HolderClass<KivQelSorvoBasisI>(env);
  if (std::strcmp(name, Names::MainSorvoVectors) == 0) return new HolderClass<KivQelSorvoVectorsI>(env);
  return nullptr;
}
