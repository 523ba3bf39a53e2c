// The script embedding of one model: compiling its execute blocks, its main block and its thunks in
// the settings' interpreter, running them under the language's error handler, and keeping the
// interpreter's global functions as they were before the model.
#include "kivqel/script/scripting.h"

#include <algorithm>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>

#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/location.h"
#include "kivqel/message.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/profiler.h"
#include "kivqel/script/context.h"
#include "kivqel/script/functions.h"
#include "kivqel/script/values.h"
#include "kivqel/settings.h"
#include "wuxscript/cerror.h"
#include "wuxscript/compile.h"
#include "wuxscript/config.h"
#include "wuxscript/environment.h"
#include "wuxscript/iterators.h"
#include "wuxscript/parser.h"
#include "wuxscript/primitives.h"
#include "wuxscript/source.h"
#include "wuxscript/stream.h"
#include "wuxscript/symbol.h"
#include "wuxscript/thunk.h"
#include "wuxscript/tokenizer.h"
#include "wuxscript/varset.h"
#include "wuxscript/vm.h"

namespace {

// Unit names passed to assertion and internal errors. The thunk methods pass scriptingModelUnit
// with fixed numbers, while KivQelScripting passes scriptingUnit with __LINE__.
constexpr const char* scriptingUnit = "src/script/scripting";
constexpr int scriptingUserSection = 10;
constexpr int scriptingOtherSection = 15;
constexpr const char* scriptingModelUnit = "src/kivqelmodel";

// A location that is null or has no file gives "?", so callers always get a printable name.
const char* fileOf(const KivQelLocationI* location) {
  return location != nullptr && location->getFile() != nullptr ? location->getFile() : "?";
}

WuxHValuePtr symbolOf(WuxVM* vm, const char* name) {
  WuxHValuePtr symbol;
  vm->makeSymbol(name, symbol);
  return symbol;
}

// The work that tryCatch runs for a block: the command, its completion code, the location at which
// escaping exceptions are reported.
class RunAction : public KivQelErrorHandlerI::TryCatchAction {
public:
  // The result and the status are references to the caller's variables. runBlock reads them after
  // tryCatch returns, so they must outlive this action.
  RunAction(KivEnvI* env, WuxVM* vm, WuxCommandThunk* command, KivQelScriptContext& context,
            const KivQelLocationI* blockLocation, WuxHValuePtr& result, WuxStatus& status)
      : TryCatchAction(env),
        vm_(vm),
        command_(command),
        context_(context),
        blockLocation_(blockLocation),
        result_(result),
        status_(status) {}
  void execute() override {
    status_ = command_->run(vm_, result_);
    // Reached only when the run returns normally. If an exception leaves run, the current line
    // keeps its value and getLocation can still name the statement that was executing.
    context_.setCurrentLine(-1);
  }
  const KivQelLocationI* getLocation() const override {
    const std::int32_t line = context_.getCurrentLine();
    if (line >= 0) return KivQelMakeLocation(env_, line, -1, line, -1, blockLocation_->getFile());
    return blockLocation_;
  }

private:
  WuxVM* vm_;
  WuxCommandThunk* command_;
  KivQelScriptContext& context_;
  const KivQelLocationI* blockLocation_;
  WuxHValuePtr& result_;
  WuxStatus& status_;
};

// Automatic garbage collection held off while a block runs, done once afterwards.
class CollectionPause {
public:
  CollectionPause(WuxVM* vm, bool active) : vm_(vm), active_(active) {
    // With active false both the constructor and the destructor leave the interpreter's collection
    // setting alone.
    if (active_) vm_->setCollectionEnabled(false);
  }
  ~CollectionPause() {
    if (!active_) return;
    // Collection is switched on whatever its state was before the pause, then run once to catch up
    // on what the block left. This also happens when an exception unwinds the scope.
    vm_->setCollectionEnabled(true);
    vm_->collectGarbage();
  }
  // A copy would have a destructor of its own and end the pause too early, so copying is ruled
  // out.
  CollectionPause(const CollectionPause&) = delete;
  CollectionPause& operator=(const CollectionPause&) = delete;

private:
  WuxVM* vm_;
  bool active_;
};

}  // namespace

// ---- compiled blocks and thunks ------------------------------------------------------------------

KivQelScriptingThunkInfo::KivQelScriptingThunkInfo(KivEnvI* env, const char* name, const KivQelLocationI* location,
                                                   std::unique_ptr<WuxCommandThunk> command)
    : KivEnvObjectI(env),
      name_(env->intern(name != nullptr ? name : "")),
      location_(location),
      command_(std::move(command)) {}

// Defined here because destroying the unique_ptr member needs the complete type WuxCommandThunk.
KivQelScriptingThunkInfo::~KivQelScriptingThunkInfo() = default;

KIV_RTTI_DEFINE(KivQelScriptThunkI, KivRttiEnvObjectI)

KivQelScriptThunkI::KivQelScriptThunkI(KivEnvI* env, const char* name, const char* text,
                                       const KivQelLocationI* location)
    : KivRttiEnvObjectI(env),
      name_(env->intern(name != nullptr ? name : "anonymous")),
      text_(env->intern(text != nullptr ? text : "")),
      location_(location) {}

// While the environment is ending, the locations are not given back. The plain detach still runs,
// and it has nothing left to do if the model was detached just before.
KivQelScriptThunkI::~KivQelScriptThunkI() {
  if (model_ != nullptr && !getEnv()->isEnding()) detach(model_);
  detach();
}

// Drops the compiled command but keeps the model, so a later getCommand can compile again. The
// embedding is told first, while scripting_ is still set, so that its thunk list holds no stale
// pointer. Calling it twice is harmless.
void KivQelScriptThunkI::detach() {
  if (scripting_ != nullptr) scripting_->forgetThunk(this);
  scripting_ = nullptr;
  command_.reset();
  compiled_ = false;
}

void KivQelScriptThunkI::attach(KivQelModelI* model) {
  if (model == model_) return;
  // The locations are retained for the new model before the old model's are released, so moving a
  // thunk between models never leaves them without a holder in between. Attaching to the same
  // model again returns above and retains nothing.
  KivQelRetainLocations(getEnv(), name_);
  if (model_ != nullptr) detach(model_);
  model_ = model;
}

// The locations are given back once, compiled or not, so that a later detach or the destructor
// cannot give them back twice.
void KivQelScriptThunkI::detach(KivQelModelI* model) {
  if (model_ == nullptr) return;
  // A compiled thunk may be detached only from the model it is attached to. One that is not
  // compiled accepts any argument and leaves its own model.
  if (compiled_ && model != model_) throw KivQelAssertFailed(scriptingModelUnit, 4151);
  KivQelReleaseLocations(getEnv(), name_);
  detach();
  model_ = nullptr;
}

// Compiles at most once between detaches. Without an embedding it takes the one of the attached
// model. With neither, it throws an exception that names the thunk.
void KivQelScriptThunkI::compile() {
  if (command_ != nullptr || compiled_) return;
  if (scripting_ == nullptr) {
    if (model_ == nullptr) {
      KivQelExceptionImpl error(KivQelKeyId::SCRIPTING_THUNK_NOT_ATTACHED);
      error.addStringArgument(name_);
      throw error;
    }
    scripting_ = model_->getScripting();
    if (scripting_ == nullptr) throw KivQelAssertFailed(scriptingModelUnit, 4130);
  }
  command_ = scripting_->compileThunk(this);
  // Set even when compileThunk returned null, so a text with errors is not compiled, and its
  // errors not reported, on each later getCommand. Only detach clears the flag.
  compiled_ = true;
}

// Compiles on first use. A thunk with neither embedding nor model gets null here instead of the
// exception that compile would throw, and so does one whose compilation failed.
WuxCommandThunk* KivQelScriptThunkI::getCommand() {
  if (command_ == nullptr && (scripting_ != nullptr || model_ != nullptr) && !compiled_) compile();
  return command_.get();
}

KivQelModelI* KivQelScriptThunkI::getModel() const {
  if (model_ == nullptr) throw KivQelAssertFailed(scriptingModelUnit, 4130);
  return model_;
}

// Runs the thunk for an integer value. It needs an attached model, since getModel throws
// otherwise, and that model must have an embedding.
std::int64_t KivQelScriptThunkI::execute() {
  KivQelScripting* scripting = getModel()->getScripting();
  if (scripting == nullptr) throw KivQelAssertFailed(scriptingModelUnit, 4130);
  return scripting->evalThunkInt(this);
}

// Like execute, but the value is only checked for being there and is not converted to an integer.
void KivQelScriptThunkI::run() {
  KivQelScripting* scripting = getModel()->getScripting();
  if (scripting == nullptr) throw KivQelAssertFailed(scriptingModelUnit, 4130);
  scripting->execThunk(this);
}

// ---- the embedding ------------------------------------------------------------------------------

KivQelScripting::KivQelScripting(KivQelModelI* model) : KivEnvObjectI(model->getEnv()), model_(model), context_(model) {
  preProcessingBlocks_.reserve(8);
  postProcessingBlocks_.reserve(8);
  globalFunctions_ = new WuxHSymbolMap(getVM(), 0, 1.0);
  // The snapshot must be taken before any block is compiled or run, because the destructor treats
  // each function missing from it as one the model added.
  saveOrRestoreGlobalFunctions(true);
}

KivQelScripting::~KivQelScripting() {
  // The interpreter may have ended before the model (its script values are deleted objects then).
  WuxVM* vm = getVM();
  // Without an interpreter or its global environment there is nothing to restore, so only the
  // handle to the saved functions is cleared.
  if (vm != nullptr && vm->getGlobalEnvironment()) {
    detachingThunks_ = true;
    // Iterates over a copy because each detach calls back into forgetThunk. The flag keeps
    // forgetThunk from erasing entries meanwhile, and the list is then cleared in one go.
    const std::vector<KivQelScriptThunkI*> thunks = thunks_;
    for (KivQelScriptThunkI* thunk : thunks) thunk->detach();
    thunks_.clear();
    detachingThunks_ = false;
    // Runs after the thunks have let go of their commands and before the saved map is cleared,
    // since restoring reads that map.
    saveOrRestoreGlobalFunctions(false);
    globalFunctions_.clear();
    for (KivQelScriptingThunkInfo* block : preProcessingBlocks_) delete block;
    for (KivQelScriptingThunkInfo* block : postProcessingBlocks_) delete block;
    preProcessingBlocks_.clear();
    postProcessingBlocks_.clear();
    delete mainBlock_;
    mainBlock_ = nullptr;
  }
  globalFunctions_.clear();
}

WuxVM* KivQelScripting::getVM() const { return context_.getVM(); }

// The name is what scripts see as "_qelZone". A value outside the three zones is an internal
// error, not a default.
const char* KivQelScripting::zoneName(std::int32_t zone) {
  switch (zone) {
    case PreProcessing:
      return "preProcessing";
    case PostProcessing:
      return "postProcessing";
    case Main:
      return "main";
    default:
      throw KivQelInternal("unexpected zone", scriptingUnit, __LINE__);
  }
}

// Saving copies the functions of the global object into globalFunctions_. Restoring goes through
// the functions now there: one absent from the snapshot is deleted, and one with a different value
// gets its old value back. So if a model defines f and replaces an existing g, f disappears and g
// is the earlier function again.
void KivQelScripting::saveOrRestoreGlobalFunctions(bool saving) {
  WuxVM* vm = getVM();
  if (!vm->getGlobalEnvironment()) return;
  const WuxHValuePtr& global = vm->getGlobalObject();
  auto* saved = globalFunctions_.as<WuxHSymbolMap>();
  WuxHValuePtr iterator;
  if (global->getPropertyIterator(iterator) != WUX_STAT_OK) {
    vm->disposePendingException();
    return;
  }
  const WuxHValuePtr& functionType = vm->typeName(WuxVM::TN_FUNCTION);
  // The functions are collected first and applied after the loop, so the global object is not
  // changed while its iterator is in use.
  std::vector<std::pair<WuxHValuePtr, WuxHValuePtr>> functions;
  WuxHValuePtr name;
  while (iterator.as<WuxHPropIterator>()->next(name) == WUX_STAT_OK) {
    // Names come as symbols or as strings.
    WuxHValuePtr symbol = name;
    if (dynamic_cast<WuxHSymbol*>(name.get()) == nullptr && WuxHValue::getStringOf(name.val(), symbol) != WUX_STAT_OK)
      continue;
    WuxHValuePtr value;
    if (global->getNamedProperty(symbol.as<WuxHSymbol>(), value) != WUX_STAT_OK || !value) continue;
    WuxHValuePtr type;
    value->typeOf(type);
    // The type name is compared by pointer with the interpreter's own name for functions, not by
    // its characters.
    if (type.get() == functionType.get()) functions.emplace_back(symbol, value);
  }
  // A property that could not be read is skipped above, and the exception it may have left is
  // dropped here so that it does not surface in a later script.
  vm->disposePendingException();
  if (saving) {
    for (auto& [symbol, value] : functions) saved->putNamedProperty(symbol.as<WuxHSymbol>(), value);
    return;
  }
  for (auto& [symbol, value] : functions) {
    WuxHValuePtr before;
    if (saved->getNamedProperty(symbol.as<WuxHSymbol>(), before) == WUX_STAT_OK) {
      // Unchanged functions are not written back. Identity decides, so a redefined function counts
      // as changed even if its text is the same.
      if (before.get() != value.get()) global->putNamedProperty(symbol.as<WuxHSymbol>(), before);
    } else {
      global->deleteNamedProperty(symbol.as<WuxHSymbol>());
    }
  }
  vm->disposePendingException();
}

// Builds the outermost scope of a block, chained to the interpreter's global environment. Each
// compilation gets a root map of its own, handed back in rootMap for makeBlockEnvironment. The
// zone at the time of the call decides between the main and the ordinary wrapper classes, so zone_
// must be set beforehand.
WuxHValuePtr KivQelScripting::makeModelEnvironment(WuxHValuePtr& rootMap) {
  WuxVM* vm = getVM();
  KivQelSettingsI* settings = model_->getSettings();
  auto* root = new KivQelScriptHRootSymbolMap(vm, settings->getErrorHandler());
  rootMap = root;
  WuxHValuePtr environment(
      new WuxHObjectEnvironment(vm, rootMap, nullptr, vm->getGlobalEnvironment(), vm->undefinedValue()));
  KivQelScriptBindFunctions(*this, *root, environment);
  WuxHValuePtr zone;
  vm->makeString(zoneName(zone_), zone);
  root->bind("_qelZone", zone);
  WuxHValuePtr thisModel;
  context_.wrap(zone_ == Main ? KivQelScriptNames::MainModel : KivQelScriptNames::Model, model_, thisModel);
  root->bind("thisQelModel", thisModel);
  // The solver object is bound only if the model has its algorithm at this moment. A block
  // compiled earlier does not gain the name when an algorithm is set later.
  if (model_->isSorvoModel() && model_->getAlgorithm() != nullptr) {
    WuxHValuePtr sorvo;
    context_.wrap(zone_ == Main ? KivQelScriptNames::MainSorvo : KivQelScriptNames::Sorvo, model_->getAlgorithm(),
                  sorvo);
    root->bind("sorvo", sorvo);
  }
  if (model_->isCPModel() && model_->getAlgorithm() != nullptr) {
    WuxHValuePtr cp;
    context_.wrap(zone_ == Main ? KivQelScriptNames::MainCp : KivQelScriptNames::Cp, model_->getAlgorithm(), cp);
    root->bind("cp", cp);
  }
  root->attachEnvironment(environment);
  return environment;
}

// Puts the model object itself in front of the model environment, so a plain name in a block is
// looked up among the model's properties first, then among the root bindings and the globals. The
// root map must already hold "thisQelModel".
WuxHValuePtr KivQelScripting::makeBlockEnvironment(const WuxHValuePtr& modelEnvironment, const WuxHValuePtr& rootMap) {
  WuxVM* vm = getVM();
  WuxHValuePtr thisModel;
  rootMap->getNamedProperty(symbolOf(vm, "thisQelModel").as<WuxHSymbol>(), thisModel);
  return WuxHValuePtr(new WuxHObjectEnvironment(vm, thisModel, nullptr, modelEnvironment, vm->undefinedValue()));
}

// Compiles an execute block and files it under the current zone. The list owns the block and the
// destructor deletes it, so callers must not. A text with errors gives null and adds nothing.
KivQelScriptingThunkInfo* KivQelScripting::compileBlock(const char* name, const char* text,
                                                        const KivQelLocationI* textLocation,
                                                        const KivQelLocationI* nodeLocation) {
  // The main zone is refused because its block has another environment and is kept in mainBlock_;
  // compileMain handles it.
  if (zone_ != PreProcessing && zone_ != PostProcessing)
    throw KivQelInternal("unexpected zone", scriptingUnit, __LINE__);
  WuxHValuePtr rootMap;
  WuxHValuePtr modelEnvironment = makeModelEnvironment(rootMap);
  KivQelScriptingThunkInfo* block =
      compile(makeBlockEnvironment(modelEnvironment, rootMap), name, text, textLocation, nodeLocation);
  if (block == nullptr) return nullptr;
  (zone_ == PreProcessing ? preProcessingBlocks_ : postProcessingBlocks_).push_back(block);
  return block;
}

KivQelScriptingThunkInfo* KivQelScripting::compileAnonymousBlock(const char* text, const KivQelLocationI* textLocation,
                                                                 const KivQelLocationI* nodeLocation) {
  // The number is used up even if compilation fails, so names do not repeat within a model. After
  // "anonymous#2" comes "anonymous#3" in either case.
  ++anonymousCount_;
  const std::string name = "anonymous#" + std::to_string(anonymousCount_);
  return compileBlock(name.c_str(), text, textLocation, nodeLocation);
}

void KivQelScripting::compileMain(const char* text, const KivQelLocationI* textLocation,
                                  const KivQelLocationI* nodeLocation) {
  const Zone saved = zone_;
  zone_ = Main;
  // Puts the zone back on every way out, exceptions included. Otherwise the next compileBlock
  // would find Main and fail.
  struct Restore {
    Zone& zone;
    Zone saved;
    ~Restore() { zone = saved; }
  } restore{zone_, saved};
  WuxHValuePtr rootMap;
  WuxHValuePtr modelEnvironment = makeModelEnvironment(rootMap);
  WuxHValuePtr mainEnvironment = KivQelScriptMakeMainEnvironment(getVM(), modelEnvironment);
  // Only one main block is kept, so compiling again replaces it. After a text with errors
  // mainBlock_ is null, and runMain then throws.
  delete mainBlock_;
  mainBlock_ = compile(mainEnvironment, "main", text, textLocation, nodeLocation);
}

KivQelScriptingThunkInfo* KivQelScripting::compile(const WuxHValuePtr& environment, const char* name, const char* text,
                                                   const KivQelLocationI* textLocation,
                                                   const KivQelLocationI* nodeLocation) {
  const KivQelLocationI* at = textLocation != nullptr ? textLocation : &KivQelUnknownLocation;
  // The stream below reads from this string's buffer, so the copy has to live until compileTokens
  // returns.
  const std::string source = text != nullptr ? text : "";
  WuxLineMap lines(0, at->getStartLine() > 0 ? at->getStartLine() : 1,
                   at->getStartColumn() > 0 ? at->getStartColumn() : 0);
  WuxStrInputStream stream(source.c_str(), static_cast<int>(source.size()), &lines);
  return compileTokens(environment, name, stream, lines, fileOf(at), nodeLocation);
}

// Common end of compiling for block texts and included files. The line map must be the one given
// to the stream, as diagnostics are placed with it after parsing. The caller owns the returned
// block; null means that no command was produced.
KivQelScriptingThunkInfo* KivQelScripting::compileTokens(const WuxHValuePtr& environment, const char* name,
                                                         WuxInputStream& stream, WuxLineMap& lines,
                                                         const char* fileName, const KivQelLocationI* nodeLocation) {
  WuxVM* vm = getVM();
  WuxSource source{&stream, WuxHValuePtr(new WuxHFileSource(vm, fileName))};
  WuxCompileErrorList errors;
  WuxHValuePtr names(new WuxHSymbolMap(vm, 0, 1.3));
  WuxHValuePtr variables(new WuxHExtensibleVarSet(vm, names, 1));
  WuxCommandCompContext context(vm, source, errors, WuxCompContext::Normal, environment, variables);
  WuxTokenizer tokens(vm, &stream);
  WuxStdParser parser(vm, &tokens, &vm->getTempHeap());
  int empty = 0;
  int paused = 0;
  int incomplete = 0;
  std::unique_ptr<WuxCommandThunk> command = WuxCompileProgram(parser, context, empty, paused, incomplete);
  // Called whether or not a command came out, so diagnostics of a text that did compile are passed
  // on too.
  KivQelScriptReportDiagnostics(model_->getSettings(), errors, lines, fileName, true);
  if (command == nullptr) return nullptr;
  return new (env_) KivQelScriptingThunkInfo(
      env_, name, nodeLocation != nullptr ? nodeLocation : &KivQelUnknownLocation, std::move(command));
}

// Called after each run so that large values held by a block's variables do not stay alive until
// the next one. Variables from index 1 up become undefined, hence a second run cannot rely on
// values left by the first. The caches are emptied before collecting, so that what only they held
// can go as well.
void KivQelScripting::releaseCommandValues(WuxCommandThunk* command) {
  WuxVM* vm = getVM();
  auto* environment = command->getEnvironment().as<WuxHEnvironment>();
  if (environment != nullptr) {
    auto* variables = environment->getScope().as<WuxHVarSet>();
    if (variables != nullptr) {
      for (int i = 1; i < variables->count(); ++i) variables->values()[i] = vm->undefinedValue();
    }
  }
  KivQelClearAllMapCaches(env_);
  vm->collectGarbage();
}

// Runs one block and returns a code: 0 for success, -1 for a script error, -2 when tryCatch
// reports failure. The main block can also return its own integer. The execution controller is
// asked first and may take over the run.
std::int64_t KivQelScripting::runBlock(KivQelScriptingThunkInfo* block) {
  if (block == nullptr) throw KivQelAssertFailed(scriptingUnit, __LINE__);
  KivQelSettingsI* settings = model_->getSettings();
  const bool isMain = block == mainBlock_;
  KivQelExecutionControllerI* controller = settings->getExecutionController();
  if (isMain) {
    KivInt taken = -3;
    // A controller that takes the main block supplies the return value itself. For other blocks,
    // taking over counts as success, hence the 0 below.
    if (controller->executeMain(&taken)) return taken;
  } else if (controller->executeScript(block->getName())) {
    return 0;
  }
  WuxVM* vm = getVM();
  WuxHValuePtr result = vm->nullValue();
  // Neither success nor error. If an exception leaves the command before it yields a status, the
  // script error branch is skipped and the failed tryCatch gives -2.
  WuxStatus status = WUX_STAT_NOT_FOUND;
  // Blocks without a name, such as quiet includes, get no section in the profile.
  const bool named = block->getName() != nullptr && block->getName()[0] != '\0';
  KivQelProfilerI* profiler = settings->getProfiler();
  if (named && profiler != nullptr) {
    profiler->enterScript(block->getName(), block->getLocation()->getStartLine(), block->getLocation()->getEndLine());
    profiler->setLocation(block->getLocation());
  }
  KivBool ok = 0;
  {
    // The scope ends the pause as soon as the block is done, before its values are released. With
    // the GC setting on, the pause is inactive and collection stays automatic during the run.
    CollectionPause pause(vm, !settings->getGC());
    ok = settings->getErrorHandler()->tryCatch(
        new (env_) RunAction(env_, vm, block->getCommand(), context_, block->getLocation(), result, status));
  }
  releaseCommandValues(block->getCommand());
  if (named && profiler != nullptr) {
    profiler->closeSection(scriptingUserSection);
    profiler->closeSection(scriptingOtherSection);
  }
  // Script errors stay pending in the interpreter and do not pass through tryCatch as exceptions,
  // so they have to be reported here.
  if (status == WUX_STAT_ERROR) {
    reportScriptError(block->getName(), block->getLocation());
    return -1;
  }
  if (!ok) return -2;
  if (isMain && result) {
    int value = 0;
    // Only a number counts as the main block's return value. A main block ending in 7 returns 7,
    // while one ending in the string "7" returns 0.
    if (result->getType() == WUX_TYPE_NUMBER && result->toInt32(value) == WUX_STAT_OK) return value;
  }
  return 0;
}

std::int64_t KivQelScripting::runMain() {
  if (mainBlock_ == nullptr) throw KivQelAssertFailed(scriptingUnit, __LINE__);
  return runBlock(mainBlock_);
}

// Empties the cache of the model object that a compiled block refers to. The object is found by
// looking up "thisQelModel" from the block's own environment. A block that is null or has no
// command is ignored.
void KivQelScripting::refreshModelProxy(KivQelScriptingThunkInfo* block) {
  if (block == nullptr || block->getCommand() == nullptr) return;
  WuxVM* vm = getVM();
  WuxHValuePtr saved = vm->currentEnvironment();
  struct Restore {
    WuxVM* vm;
    WuxHValuePtr saved;
    ~Restore() { vm->currentEnvironment() = saved; }
  } restore{vm, saved};
  // The block's environment is made current for the lookup, and the guard above puts the earlier
  // one back on each return.
  vm->currentEnvironment() = block->getCommand()->getEnvironment();
  WuxHValuePtr thisModel;
  if (WuxHEnvironment::lookupChain(block->getCommand()->getEnvironment().as<WuxHEnvironment>(),
                                   symbolOf(vm, "thisQelModel").as<WuxHSymbol>(), thisModel) != WUX_STAT_OK) {
    vm->disposePendingException();
    return;
  }
  if (thisModel && thisModel->getType() == WUX_TYPE_HOST) {
    auto* proxy = dynamic_cast<KivQelScriptHProxy*>(thisModel.val());
    if (proxy != nullptr) proxy->cacheClear();
  }
}

// Takes the pending exception out of the interpreter and turns it into a message of the error
// handler. Without a pending exception it reports nothing, so callers may use it after any failed
// step. Taking the exception makes this method its owner; the guard disposes of it on every path.
void KivQelScripting::reportScriptError(const char* name, const KivQelLocationI* location) {
  WuxVM* vm = getVM();
  WuxException* pending = vm->takePendingException();
  if (pending == nullptr) return;
  struct Release {
    WuxException* e;
    ~Release() { e->dispose(); }
  } release{pending};
  KivQelErrorHandlerI* handler = model_->getSettings()->getErrorHandler();
  // An interrupt is a request to stop, not an error in the script. It raises the abort state by
  // one and produces no message.
  if (pending->isInterrupt()) {
    handler->setAbortState(static_cast<std::int16_t>(handler->getAbortState() + 1));
    handler->ok();
    return;
  }
  std::ostringstream text;
  // The classic locale keeps numbers in the text the same on every machine, without local decimal
  // or grouping signs.
  text.imbue(std::locale::classic());
  if (pending->isRuntimeError()) {
    static_cast<WuxRuntimeError*>(pending)->print(text, true, false);
  } else {
    pending->print(text);
  }
  KivQelMessageImpl message(KivQelKeyId::SCRIPT_004_SCRIPTING_THUNK_FAILED);
  message.addStringArgument(name != nullptr ? name : "");
  message.addStringArgument(text.str());
  handler->reportError(message, location);
}

// ---- included files ----------------------------------------------------------------------------

void KivQelScripting::includeScript(const WuxHValuePtr& environment, const char* fileName, bool quiet) {
  const char* name = fileName != nullptr ? fileName : "";
  // The path check applies only to includes that are not quiet, and it comes before anything is
  // opened.
  if (!quiet && !KivQelIsPathAllowed(name)) {
    KivQelExceptionImpl error(KivQelKeyId::CLOUD_UNSUPPORTED_ABSOLUTE_PATH);
    error.addStringArgument(name);
    error.addStringArgument("includeScript");
    throw error;
  }
  auto failed = [name]() {
    KivQelExceptionImpl error(KivQelKeyId::SCRIPTING_INCLUDE_FAILED);
    error.addStringArgument(name);
    return error;
  };
  KivQelSettingsI* settings = model_->getSettings();
  const char* base = KivQelScriptBaseFile(model_);
  std::unique_ptr<std::istream> in;
  try {
    in.reset(settings->getResourceResolver()->openInputStream(base, name));
  } catch (const KivQelException&) {
    // A resolver that throws and one that yields no usable stream end in the same include error,
    // which names the file as the script wrote it.
    in.reset();
  }
  if (in == nullptr || !*in) throw failed();
  WuxLineMap lines(0, 1, 0);
  WuxIstreamInputStream stream(*in, &lines, WuxConfig::GetStreamBufferSize());
  const std::string blockName = quiet ? std::string() : std::string("includeScript ") + name;
  // The block takes the script's current location as its own, so a failure while it runs can be
  // placed at the including statement. The environment is the caller's, which lets the included
  // code see the same names.
  KivQelScriptingThunkInfo* block =
      compileTokens(environment, blockName.c_str(), stream, lines, name, KivQelScriptCurrentLocation(getVM(), env_));
  // Any value other than 0 means failure, so a file that did not compile ends in the same error as
  // one whose run failed.
  std::int64_t status = -13;
  if (block != nullptr) {
    // An included block goes into neither block list, so it is deleted right after its run, also
    // when the run throws.
    std::unique_ptr<KivQelScriptingThunkInfo, void (*)(KivQelScriptingThunkInfo*)> owned(
        block, [](KivQelScriptingThunkInfo* b) { delete b; });
    status = runBlock(block);
  }
  if (status != 0) throw failed();
}

// ---- thunks -----------------------------------------------------------------------------------------

std::unique_ptr<WuxCommandThunk> KivQelScripting::compileThunk(KivQelScriptThunkI* thunk) {
  WuxVM* vm = getVM();
  WuxHValuePtr rootMap;
  WuxHValuePtr modelEnvironment = makeModelEnvironment(rootMap);
  WuxHValuePtr blockEnvironment = makeBlockEnvironment(modelEnvironment, rootMap);
  // The innermost scope holds just "_thunkReturn", so that name is found here before the model's
  // properties or the globals are searched. It starts out undefined.
  WuxHValuePtr locals(new WuxHSymbolMap(vm, 0, 1.0));
  locals->putNamedProperty(symbolOf(vm, "_thunkReturn").as<WuxHSymbol>(), vm->undefinedValue());
  WuxHValuePtr environment(new WuxHObjectEnvironment(vm, locals, nullptr, blockEnvironment, vm->undefinedValue()));
  const KivQelLocationI* location = thunk->getLocation() != nullptr ? thunk->getLocation() : &KivQelUnknownLocation;
  KivQelScriptingThunkInfo* block = compile(environment, nullptr, thunk->getText(), location, location);
  // A thunk that does not compile is not registered, so thunks_ holds only thunks with a command
  // to give up later.
  if (block == nullptr) return nullptr;
  // A thunk can be compiled again after a detach, so it is looked for first; it must not be listed
  // twice.
  if (std::find(thunks_.begin(), thunks_.end(), thunk) == thunks_.end()) thunks_.push_back(thunk);
  thunk->attach(this);
  // The command moves to the thunk, and the block that carried it is no longer needed.
  std::unique_ptr<WuxCommandThunk> command = block->takeCommand();
  delete block;
  return command;
}

// Called back from the thunk's detach. While the destructor goes through the thunks the list stays
// as it is, because the destructor clears it itself.
void KivQelScripting::forgetThunk(KivQelScriptThunkI* thunk) {
  if (!detachingThunks_) std::erase(thunks_, thunk);
  thunk->forgetCommand();
}

// Unlike runBlock, this uses no tryCatch, controller or profiler, so exceptions from the run go
// straight to the caller. Script errors are reported first and then thrown as a general evaluation
// failure, with the result set to null.
void KivQelScripting::evalThunk(KivQelScriptThunkI* thunk, WuxHValuePtr& result) {
  thunk->attach(this);
  WuxCommandThunk* command = thunk->getCommand();
  if (command == nullptr) throw KivQelExceptionImpl(KivQelKeyId::SCRIPT_005_SCRIPTING_EVAL_FAILED);
  WuxVM* vm = getVM();
  const WuxStatus status = command->run(vm, result);
  // Done before the status is looked at, so the variables are released after a failed run too.
  releaseCommandValues(command);
  if (status == WUX_STAT_ERROR) {
    reportScriptError(thunk->getName(),
                      thunk->getLocation() != nullptr ? thunk->getLocation() : &KivQelUnknownLocation);
    result = vm->nullValue();
    throw KivQelExceptionImpl(KivQelKeyId::SCRIPT_005_SCRIPTING_EVAL_FAILED);
  }
}

std::int64_t KivQelScripting::evalThunkInt(KivQelScriptThunkI* thunk) {
  WuxHValuePtr value;
  evalThunk(thunk, value);
  auto failed = [](const std::string& text) {
    KivQelExceptionImpl error(KivQelKeyId::SCRIPT_006_SCRIPTING_EVAL_INT_FAILED);
    error.addStringArgument(text);
    return error;
  };
  // A missing or null value has no text to show, so the exception carries an empty one.
  if (!value || value->getType() == WUX_TYPE_NULL) throw failed("");
  int number = 0;
  if (value->toIntChecked(number) == WUX_STAT_OK) return number;
  // The failed conversion may have left an exception pending. It is reported here, before the
  // value is turned into text for the message.
  reportScriptError(thunk->getName(), thunk->getLocation() != nullptr ? thunk->getLocation() : &KivQelUnknownLocation);
  std::string text;
  WuxHValuePtr shown;
  // toStringQuiet answers true on failure. A value that prints as "abc" puts "abc" in the message;
  // one that cannot be printed puts its class name there.
  if (!value->toStringQuiet(shown) && shown) {
    text = shown.as<WuxHString>()->getRep()->chars();
  } else {
    text = value->getClassName();
  }
  throw failed(text);
}

void KivQelScripting::execThunk(KivQelScriptThunkI* thunk) {
  WuxHValuePtr value;
  evalThunk(thunk, value);
  // The value is not used further, but an empty or null one counts as a failed thunk.
  if (!value || value->getType() == WUX_TYPE_NULL)
    throw KivQelExceptionImpl(KivQelKeyId::SCRIPT_005_SCRIPTING_EVAL_FAILED);
}

// Calls a script function for a model element by evaluating a small text. For the function f and
// the element x the text is f(x,"x"); so the function gets both the element and its name. The
// answer has to convert to an integer, as in evalThunkInt.
std::int64_t KivQelScripting::invoke(const char* elementName, const char* functionName,
                                     const KivQelLocationI* location) {
  const std::string element = elementName != nullptr ? elementName : "";
  const std::string text =
      std::string(functionName != nullptr ? functionName : "") + "(" + element + ",\"" + element + "\");";
  // The thunk lives only for this call. Its destructor detaches it, which removes its address from
  // thunks_ again.
  KivQelScriptThunkI thunk(env_, "invoke", text.c_str(), location);
  return evalThunkInt(&thunk);
}
