#include "kivqel/settings.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>

#include "kiv/env.h"
#include "kiv/sorvo.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/model_source.h"
#include "kivqel/private/compile_stream.h"
#include "kivqel/script/scripting.h"
#include "wuxscript/vm.h"
#include "zovp/solver/solver.h"

KIV_RTTI_DEFINE(KivQelSettingsI, KivDestroyableI)
KIV_RTTI_DEFINE(KivQelExecutionControllerI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivQelDefaultExecutionControllerI, KivQelExecutionControllerI)
KIV_RTTI_DEFINE(KivQelResourceResolverI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivQelResourceResolverBaseI, KivQelResourceResolverI)

namespace {

constexpr const char* settingsUnit = "kivqelsettings";
constexpr const char* settingsAttachedModelProperty = "__QEL_attached";

// The script hook through which an abort reaches a running script: when the error handler's abort
// word is positive it asks the interpreter to stop, and the stopped script becomes the language's
// abort when its block ends.
class ScriptingAbort : public WuxHook {
public:
  static constexpr int Interval = 100;

  ScriptingAbort(WuxVM* machine, KivQelErrorHandlerI* handler) : WuxHook(machine, Interval), handler_(handler) {
    machine->addHook(this);
  }
  WuxStatus run() override {
    if (handler_->getAbortState() <= 0) return WUX_STAT_OK;
    return getVM()->checkInterruption();
  }

  KivInt users_ = 0;

private:
  KivQelErrorHandlerI* handler_;
};

// The model's interpreter and error handler come from its settings.
KivQelSettingsI* settingsOf(KivQelModelI* model) { return model != nullptr ? model->getSettings() : nullptr; }

void detachHook(WuxHook* hook) {
  hook->getVM()->removeHook(hook);
  delete hook;
}

}  // namespace

// ---- abort registry ----------------------------------------------------------------------------------

KivQelAbortHelper::KivQelAbortHelper(KivEnvI* env)
    : KivEnvObjectI(env), hooks_(env, 31), lpSolvers_(env, 31), cpSolvers_(env, 31) {}

KivQelAbortHelper::~KivQelAbortHelper() {
  for (KivSorvoTerminator* terminator : terminators_) terminator->end();
}

void KivQelAbortHelper::registerModel(KivQelModelI* model) {
  KivQelOwnerCheckedLock lock(mutex_);
  KivQelSettingsI* settings = settingsOf(model);
  if (settings == nullptr) return;
  WuxHook* hook = nullptr;
  if (hooks_.lookup(model, hook) != 0) {
    hook = new ScriptingAbort(settings->getVm(), settings->getErrorHandler());
    if (hooks_.addUnique(model, hook) != 0) throw KivQelAssertFailed(settingsUnit, 877);
  }
  ++static_cast<ScriptingAbort*>(hook)->users_;
}

void KivQelAbortHelper::unregisterModel(KivQelModelI* model) {
  KivQelOwnerCheckedLock lock(mutex_);
  WuxHook* hook = nullptr;
  if (hooks_.lookup(model, hook) != 0) return;
  if (--static_cast<ScriptingAbort*>(hook)->users_ > 0) return;
  if (hooks_.remove(model) != 0) throw KivQelAssertFailed(settingsUnit, 883);
  detachHook(hook);
}

void KivQelAbortHelper::registerAlgorithm(KivAlgorithmI* algorithm) {
  KivQelOwnerCheckedLock lock(mutex_);
  // Only solvers that run a model of the language take part.
  if (algorithm == nullptr || !algorithm->hasProperty(settingsAttachedModelProperty)) return;
  if (dynamic_cast<KivCPI*>(algorithm) != nullptr) {
    if (cpSolvers_.contains(algorithm)) return;
    if (cpSolvers_.addUnique(algorithm, algorithm) != 0) throw KivQelAssertFailed(settingsUnit, 877);
    return;
  }
  auto* sorvo = dynamic_cast<KivSorvoI*>(algorithm);
  if (sorvo == nullptr || lpSolvers_.contains(algorithm)) return;
  if (sorvo->getTerminator() == nullptr) {
    // The flag lives on the registry's environment, not on the solver's: a solver of a main block
    // has an environment of its own that ends with it. A flag whose solvers have all ended (and
    // left its list) is ended here.
    std::erase_if(terminators_, [](KivSorvoTerminator* terminator) {
      if (terminator->getSolverCount() > 0) return false;
      terminator->end();
      return true;
    });
    terminators_.reserve(terminators_.size() + 1);
    terminators_.push_back(KivSorvoTerminator::create(getEnv()));
    sorvo->setTerminator(terminators_.back());
  }
  if (lpSolvers_.addUnique(algorithm, algorithm) != 0) throw KivQelAssertFailed(settingsUnit, 877);
}

void KivQelAbortHelper::unregisterAlgorithm(KivAlgorithmI* algorithm) {
  KivQelOwnerCheckedLock lock(mutex_);
  lpSolvers_.remove(algorithm);
  cpSolvers_.remove(algorithm);
}

void KivQelAbortHelper::forgetAlgorithm(KivAlgorithmI* algorithm) {
  KivQelOwnerCheckedLock lock(mutex_);
  unregisterAlgorithm(algorithm);
  auto* sorvo = dynamic_cast<KivSorvoI*>(algorithm);
  KivSorvoTerminator* terminator = sorvo != nullptr ? sorvo->getTerminator() : nullptr;
  auto mine = std::find(terminators_.begin(), terminators_.end(), terminator);
  if (terminator == nullptr || mine == terminators_.end()) return;
  // The flag goes with its solver: ending it takes it out of every solver that shares it.
  terminators_.erase(mine);
  terminator->end();
}

void KivQelAbortHelper::abortAll() {
  KivQelOwnerCheckedLock lock(mutex_);
  for (auto it = hooks_.iterator(); it.ok(); ++it) {
    KivQelSettingsI* settings = settingsOf(static_cast<KivQelModelI*>(it.getKey()));
    if (settings != nullptr) settings->getErrorHandler()->requestAbort();
  }
  for (auto it = lpSolvers_.iterator(); it.ok(); ++it) {
    KivSorvoTerminator* terminator = static_cast<KivSorvoI*>(it.getValue())->getTerminator();
    if (terminator != nullptr) terminator->terminate();
  }
  // A CP search polls its stop request.
  for (auto it = cpSolvers_.iterator(); it.ok(); ++it) static_cast<KivCPI*>(it.getValue())->abortSearch();
}

void KivQelAbortHelper::detachAll() {
  KivQelOwnerCheckedLock lock(mutex_);
  for (auto it = hooks_.iterator(); it.ok(); ++it) detachHook(it.getValue());
  hooks_.clear();
  lpSolvers_.clear();
  cpSolvers_.clear();
}

bool KivQelAbortHelper::hasHook(KivQelModelI* model) const { return hooks_.contains(model) != 0; }

KivInt KivQelAbortHelper::getSolverCount() const { return lpSolvers_.getEntryCount() + cpSolvers_.getEntryCount(); }

// ---- execution controllers ------------------------------------------------------------------------------

KivQelExecutionControllerI::~KivQelExecutionControllerI() = default;

KivQelDefaultExecutionControllerI::KivQelDefaultExecutionControllerI(KivEnvI* env)
    : KivQelExecutionControllerI(env), out_(&env->getOutputStream()) {}

KivQelDefaultExecutionControllerI::~KivQelDefaultExecutionControllerI() {
  if (abortHelper_ != nullptr) {
    abortHelper_->detachAll();
    delete abortHelper_;
  }
}

std::ostream& KivQelDefaultExecutionControllerI::getOutputStream() { return *out_; }

bool KivQelDefaultExecutionControllerI::executeScript(const char*) { return false; }

bool KivQelDefaultExecutionControllerI::executeMain(KivInt*) { return false; }

void KivQelDefaultExecutionControllerI::notifyAlgorithmCreated(KivAlgorithmI*) {}

void KivQelDefaultExecutionControllerI::notifyModelCreated(KivQelModelI*) {}

void KivQelDefaultExecutionControllerI::notifyAlgorithmEnded(KivAlgorithmI* algorithm) {
  if (abortHelper_ != nullptr) abortHelper_->forgetAlgorithm(algorithm);
}

void KivQelDefaultExecutionControllerI::notifyModelEnded(KivQelModelI* model) {
  if (abortHelper_ != nullptr) abortHelper_->unregisterModel(model);
}

void KivQelDefaultExecutionControllerI::beginSolve(KivAlgorithmI* algorithm) {
  if (abortHelper_ != nullptr) abortHelper_->registerAlgorithm(algorithm);
}

void KivQelDefaultExecutionControllerI::beginModelRun(KivQelModelI* model) {
  if (abortHelper_ != nullptr) abortHelper_->registerModel(model);
}

void KivQelDefaultExecutionControllerI::endSolve(KivAlgorithmI* algorithm, KivInt) {
  if (abortHelper_ != nullptr) abortHelper_->unregisterAlgorithm(algorithm);
}

void KivQelDefaultExecutionControllerI::endModelRun(KivQelModelI* model, KivInt) {
  if (abortHelper_ != nullptr) abortHelper_->unregisterModel(model);
}

void KivQelDefaultExecutionControllerI::setAbortEnabled(bool enabled) {
  if (enabled) {
    if (abortHelper_ == nullptr) abortHelper_ = new (env_) KivQelAbortHelper(env_);
    return;
  }
  if (abortHelper_ == nullptr) return;
  abortHelper_->detachAll();
  delete abortHelper_;
  abortHelper_ = nullptr;
}

void KivQelDefaultExecutionControllerI::abort() {
  if (abortHelper_ != nullptr) abortHelper_->abortAll();
}

// ---- resource resolver --------------------------------------------------------------------------------

KivQelResourceResolverI::~KivQelResourceResolverI() = default;

KivQelResourceResolverBaseI::KivQelResourceResolverBaseI(KivEnvI* env, KivQelSettingsI* settings)
    : KivQelResourceResolverI(env), settings_(settings) {}

KivQelResourceResolverBaseI::~KivQelResourceResolverBaseI() = default;

void KivQelResourceResolverBaseI::getSearchPath(const char* baseFile, std::vector<const char*>& folders) {
  const char* path = settings_->getTable()->getRecord(KivQelSettingResolverPath).current.s;
  if (path == nullptr) return;
  KivQelUtilsMT utils(settings_->getErrorHandler());
  const std::string text(path);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string element = text.substr(start, end - start);
    std::size_t marker = std::string::npos;
    if (utils.hasValidQELRoot() && (marker = element.find("$QELROOT")) != std::string::npos) {
      element.replace(marker, 8, utils.getQELRootDir());
    } else if (utils.isDOSKEnabled() && (marker = element.find("$DOSKROOT")) != std::string::npos) {
      element.replace(marker, 9, utils.getDOSKRootDir());
    } else {
      element = KivQelJoinRelativePath(element.c_str(), baseFile != nullptr ? baseFile : "");
    }
    folders.push_back(env_->intern(element.c_str()));
    start = end + 1;
  }
}

const char* KivQelResourceResolverBaseI::resolve(const char* baseFile, const char* name) {
  const char* first = KivQelResolveFileName(env_, name, baseFile);
  if (KivQelFileExists(first)) return first;
  std::vector<const char*> folders;
  getSearchPath(baseFile, folders);
  for (const char* folder : folders) {
    const std::string candidate = std::string(folder) + "/" + (name != nullptr ? name : "");
    if (KivQelFileExists(candidate.c_str())) return env_->intern(KivQelToBackslashes(candidate.c_str()).c_str());
  }
  return name;
}

std::istream* KivQelResourceResolverBaseI::openInputStream(const char* baseFile, const char* name) {
  const char* path = resolve(baseFile, name);
  auto stream = std::make_unique<std::ifstream>(KivQelNativePath(path), std::ios::in | std::ios::binary);
  if (stream->is_open()) return stream.release();
  const std::int32_t line = KivQelScriptRunningLine(settings_->getVm());
  const KivQelLocationI* location = KivQelMakeLocation(env_, line, 1, 1, 1, name);
  if (location == nullptr) throw KivQelImplMissing(settingsUnit, 0);
  KivQelExceptionImpl error(KivQelKeyId::INTERFACE_000_SOURCE_NOFILE, location);
  error.addStringArgument(path);
  throw error;
}

namespace {

// The stream of the named resource; INTERFACE_000_SOURCE_NOFILE with the name when it cannot be
// opened.
std::unique_ptr<std::istream> openExisting(KivQelResourceResolverI& resolver, const char* baseFile, const char* name) {
  std::unique_ptr<std::istream> stream(resolver.openInputStream(baseFile, name));
  if (stream == nullptr) {
    KivQelExceptionImpl error(KivQelKeyId::INTERFACE_000_SOURCE_NOFILE);
    error.addStringArgument(name);
    throw error;
  }
  return stream;
}

}  // namespace

KivQelModelSourceI* KivQelResourceResolverBaseI::resolveModelSource(const char* baseFile, const char* name) {
  const char* path = resolve(baseFile, name);
  std::unique_ptr<std::istream> stream = openExisting(*this, baseFile, name);
  auto* source = new (env_) KivQelModelSourceI(env_, path);
  source->setStream(stream.release());
  return source;
}

KivQelDataFileReaderI* KivQelResourceResolverBaseI::resolveDataFileReader(const char* baseFile, const char* name) {
  const char* path = resolve(baseFile, name);
  // The reader opens the resolved file itself; the stream only proves that it can be opened.
  openExisting(*this, baseFile, name);
  return new (env_) KivQelDataFileReaderI(env_, KivQelNativePath(path).c_str());
}

// ---- profiler -----------------------------------------------------------------------------------------

KivQelProfilerI::~KivQelProfilerI() = default;
void KivQelProfilerI::beginElement(const char*) {}
void KivQelProfilerI::endElement(const char*) {}

// ---- settings -----------------------------------------------------------------------------------------

KivQelSettingsI::KivQelSettingsI(KivEnvI* env, KivQelErrorHandlerI* errorHandler)
    : KivDestroyableI(env), errorHandler_(errorHandler), compiledModelKey_(KivQelDefaultCompileKey) {
  table_ = new (env) KivQelSettingTable(env, errorHandler);
  if (table_ == nullptr) throw KivQelAssertFailed(settingsUnit, 64);
}

void KivQelSettingsI::setCompiledModelKey(const char* key) {
  compiledModelKey_ = key != nullptr ? env_->intern(key) : KivQelDefaultCompileKey;
}

KivQelSettingsI::~KivQelSettingsI() {
  delete defaultExecutionController_;
  { KivQelGlobalLock barrier; }
  destroyScriptVM();
  delete table_;
}

void KivQelSettingsI::release() {
  if (--useCount_ < 1) delete this;
}

KivQelExecutionControllerI* KivQelSettingsI::getExecutionController() {
  if (executionController_ != nullptr) return executionController_;
  if (defaultExecutionController_ == nullptr)
    defaultExecutionController_ = new (env_) KivQelDefaultExecutionControllerI(env_);
  return defaultExecutionController_;
}

KivQelResourceResolverI* KivQelSettingsI::getResourceResolver() {
  if (resourceResolver_ == nullptr) {
    defaultResourceResolver_ = new (env_) KivQelResourceResolverBaseI(env_, this);
    resourceResolver_ = defaultResourceResolver_;
  }
  return resourceResolver_;
}

void KivQelSettingsI::setWarnings(bool on) { table_->setBool(KivQelSettingWarnings, on); }

void KivQelSettingsI::setDisplayPrecision(KivInt precision) {
  table_->setInt(KivQelSettingDisplayPrecision, precision);
}

void KivQelSettingsI::applyErrorLimits() {
  if (!table_->isDefault(KivQelSettingRunMaxErrors))
    errorHandler_->setMaxErrors(table_->getRecord(KivQelSettingRunMaxErrors).current.i);
  if (!table_->isDefault(KivQelSettingRunMaxWarnings))
    errorHandler_->setMaxWarnings(table_->getRecord(KivQelSettingRunMaxWarnings).current.i);
}

void KivQelSettingsI::profilerBeginSection(int kind, const char* label) {
  if (profiler_ != nullptr) profiler_->beginSection(kind, label);
}

void* KivQelSettingsI::profilerQuery(int kind) { return profiler_ != nullptr ? profiler_->query(kind) : nullptr; }

void KivQelSettingsI::profilerEnterElement(const char* name, KivExtractableI* element) {
  if (profiler_ != nullptr) profiler_->enterElement(name, element);
}

void KivQelSettingsI::profilerEnterName(const char* name) {
  if (profiler_ != nullptr) profiler_->enterName(name);
}

void KivQelSettingsI::profilerEnterScript(const char* name, KivInt first, KivInt second) {
  if (profiler_ != nullptr) profiler_->enterScript(name, first, second);
}

void KivQelSettingsI::profilerEnterScriptBlock(const char* name) {
  if (profiler_ != nullptr) profiler_->enterScriptBlock(name);
}

void KivQelSettingsI::profilerSetLocation(const KivQelLocationI* location) {
  if (profiler_ != nullptr) profiler_->setLocation(location);
}

void KivQelSettingsI::profilerBeginElement(const char* name) {
  if (profiler_ != nullptr) profiler_->beginElement(name);
}

void KivQelSettingsI::profilerEndElement(const char* name) {
  if (profiler_ != nullptr) profiler_->endElement(name);
}

void KivQelSettingsI::profilerCloseSection() {
  if (profiler_ != nullptr) profiler_->closeSection(10);
}

void KivQelSettingsI::profilerCloseOtherSection() {
  if (profiler_ != nullptr) profiler_->closeSection(15);
}
