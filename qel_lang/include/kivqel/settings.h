// Run settings shared by a model definition and its model objects: the table of typed settings,
// the script interpreter instance, the execution controller through which a host follows and
// aborts runs, the resource resolver and the profiler.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "kiv/env_hash_table.h"
#include "kiv/mutex.h"
#include "kiv/rtti.h"
#include "kiv/types.h"

class KivAlgorithmI;
class KivExtractableI;
class KivQelDataFileReaderI;
class KivQelErrorHandlerI;
class KivQelLocationI;
class KivQelModelI;
class KivQelModelSourceI;
class KivQelScriptIde;
class WuxHook;
class WuxVM;
class KivSorvoTerminator;

// ---- the setting table ----------------------------------------------------------------------------

enum KivQelSettingType : std::int32_t {
  KivQelSettingFlag = 0,
  KivQelSettingInteger = 1,
  KivQelSettingNumber = 2,
  KivQelSettingText = 3,
  KivQelSettingChoice = 4,
};

// The rows of the table, in order.
enum KivQelSettingRow : std::int32_t {
  KivQelSettingLocations,
  KivQelSettingDvarNames,
  KivQelSettingWarnings,
  KivQelSettingForceUsage,
  KivQelSettingDisplayWidth,
  KivQelSettingDisplayPrecision,
  KivQelSettingDisplayIndex,
  KivQelSettingDisplayComponentName,
  KivQelSettingDisplayOnePerLine,
  KivQelSettingDbExecuteFailOnError,
  KivQelSettingDbUpdateBatchSize,
  KivQelSettingDbReadBatchSize,
  KivQelSettingBigMapThreshold,
  KivQelSettingMainEndEnabled,
  KivQelSettingMemoryEmphasis,
  KivQelSettingNames,
  KivQelSettingSkipAssert,
  KivQelSettingResolverPath,
  KivQelSettingRelaxationLevel,
  KivQelSettingSkipWarnNeverUsedElements,
  KivQelSettingUseSortedSets,
  KivQelSettingTmpDir,
  KivQelSettingKeepTmpFiles,
  KivQelSettingRunMaxErrors,
  KivQelSettingRunMaxWarnings,
  KivQelSettingRunProcessFeasible,
  KivQelSettingRunDisplaySolution,
  KivQelSettingRunDisplayRelaxations,
  KivQelSettingRunDisplayConflicts,
  KivQelSettingRunDisplayProfile,
  KivQelSettingRunEngineLog,
  KivQelSettingRunCallPopulate,
  KivQelSettingRunEngineExportExtension,
  KivQelSettingUndefinedDataError,
  KivQelSettingMainNewEngineEnv,
  KivQelSettingDebugInfo,
  KivQelSettingDatachecks,
  KivQelSettingGC,
  KivQelSettingDelayExtraction,
  KivQelSettingSlicingCache,
  KivQelSettingVMConfig,
  KivQelSettingRunExportExternalData,
  KivQelSettingRunExportInternalData,
  KivQelSettingCloudMode,
  KivQelSettingTekkProcessFeasible,
  KivQelSettingRowCount,
};

// One admitted value of a choice setting; a list ends with {-1, null}.
struct KivQelSettingChoiceEntry {
  KivInt value;
  const char* name;
};

// One word of a setting: a flag (0 or 1), an integer, a number, a text (interned) or a choice value.
union KivQelSettingWord {
  KivInt i;
  KivNum n;
  const char* s;
};

struct KivQelSettingRecord {
  KivInt index;
  const char* name;
  std::int32_t type;
  KivQelSettingWord defaultValue;
  KivQelSettingWord current;
  const KivQelSettingChoiceEntry* choices;
};

class KivQelSettingTable : public KivEnvObjectI {
public:
  KivQelSettingTable(KivEnvI* env, KivQelErrorHandlerI* errorHandler);
  ~KivQelSettingTable() override;

  // The row named so, ignoring case, or -1.
  KivInt find(const char* name) const;
  // find, raising the internal error "no setting" for an unknown name.
  KivInt indexOf(const char* name) const;
  const KivQelSettingRecord& getRecord(KivInt row) const { return rows_[static_cast<std::size_t>(row)]; }
  // The name of the current choice for a choice row, else the current word.
  KivQelSettingWord getValue(KivInt row) const;
  const char* getChoiceName(KivInt row) const;

  void setBool(KivInt row, bool value);
  void setInt(KivInt row, KivInt value);
  void setString(KivInt row, const char* text);
  // A number row: warns when deprecated and stores the number.
  void setNum(KivInt row, KivNum value);
  KivInt setChoiceByValue(KivInt row, KivInt value);
  void setChoiceByName(KivInt row, const char* text);
  bool isDefault(KivInt row) const;
  void warnIfDeprecated(KivInt row);
  void pushToErrorHandler(KivInt row, KivInt value);
  // "name:value" of each choice, joined by ", ".
  std::string getChoiceList(KivInt row) const;

private:
  [[noreturn]] void raiseImpossibleValue(KivInt row, const std::string& value, bool asInteger, KivInt number) const;

  KivQelErrorHandlerI* errorHandler_;
  std::vector<KivQelSettingRecord> rows_;
  std::vector<KivInt> replacedBy_;
};

// ---- execution control --------------------------------------------------------------------------

// The hooks through which a host follows and aborts solves and model runs.
class KivQelExecutionControllerI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelExecutionControllerI)
public:
  explicit KivQelExecutionControllerI(KivEnvI* env) : KivRttiEnvObjectI(env) {}
  ~KivQelExecutionControllerI() override;

  virtual std::ostream& getOutputStream() = 0;
  virtual bool executeScript(const char* name) = 0;
  virtual bool executeMain(KivInt* result) = 0;
  virtual void notifyAlgorithmCreated(KivAlgorithmI* algorithm) = 0;
  virtual void notifyModelCreated(KivQelModelI* model) = 0;
  virtual void notifyAlgorithmEnded(KivAlgorithmI* algorithm) = 0;
  virtual void notifyModelEnded(KivQelModelI* model) = 0;
  virtual void beginSolve(KivAlgorithmI* algorithm) = 0;
  virtual void beginModelRun(KivQelModelI* model) = 0;
  virtual void endSolve(KivAlgorithmI* algorithm, KivInt result) = 0;
  virtual void endModelRun(KivQelModelI* model, KivInt verdict) = 0;
  // The host's entry points.
  virtual void setAbortEnabled(bool enabled) = 0;
  virtual void abort() = 0;
};

// The registry of the runs under way that an abort reaches: model objects through a script hook
// on their error handler's abort word, LP/MIP solvers through their terminate flag. Every
// operation runs under the registry's own mutex.
class KivQelAbortHelper : public KivEnvObjectI {
public:
  explicit KivQelAbortHelper(KivEnvI* env);
  ~KivQelAbortHelper() override;

  void registerModel(KivQelModelI* model);
  void unregisterModel(KivQelModelI* model);
  void registerAlgorithm(KivAlgorithmI* algorithm);
  void unregisterAlgorithm(KivAlgorithmI* algorithm);
  // The solver ends: unregisters it and ends the terminate flag the registry gave it.
  void forgetAlgorithm(KivAlgorithmI* algorithm);
  // Raises the abort of every registered model and solver.
  void abortAll();
  // Takes every hook out of its interpreter and empties the tables.
  void detachAll();

  bool hasHook(KivQelModelI* model) const;
  KivInt getSolverCount() const;

private:
  KivMutex mutex_;
  KivAddressHashTable<WuxHook*> hooks_;
  KivAddressHashTable<KivAlgorithmI*> lpSolvers_;
  KivAddressHashTable<KivAlgorithmI*> cpSolvers_;
  // The terminate flags this registry installed, on its own environment; ended with their solver
  // or with the registry.
  std::vector<KivSorvoTerminator*> terminators_;
};

class KivQelDefaultExecutionControllerI : public KivQelExecutionControllerI {
  KIV_RTTI_DECLARE(KivQelDefaultExecutionControllerI)
public:
  explicit KivQelDefaultExecutionControllerI(KivEnvI* env);
  ~KivQelDefaultExecutionControllerI() override;

  std::ostream& getOutputStream() override;
  bool executeScript(const char* name) override;
  bool executeMain(KivInt* result) override;
  void notifyAlgorithmCreated(KivAlgorithmI* algorithm) override;
  void notifyModelCreated(KivQelModelI* model) override;
  void notifyAlgorithmEnded(KivAlgorithmI* algorithm) override;
  void notifyModelEnded(KivQelModelI* model) override;
  void beginSolve(KivAlgorithmI* algorithm) override;
  void beginModelRun(KivQelModelI* model) override;
  void endSolve(KivAlgorithmI* algorithm, KivInt result) override;
  void endModelRun(KivQelModelI* model, KivInt verdict) override;
  void setAbortEnabled(bool enabled) override;
  void abort() override;

  KivQelAbortHelper* getAbortHelper() const { return abortHelper_; }

private:
  std::ostream* out_;
  KivQelAbortHelper* abortHelper_ = nullptr;
};

// ---- resource resolution --------------------------------------------------------------------------

class KivQelResourceResolverI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelResourceResolverI)
public:
  explicit KivQelResourceResolverI(KivEnvI* env) : KivRttiEnvObjectI(env) {}
  ~KivQelResourceResolverI() override;

  // An open input stream for the name (owned by the caller), or null.
  virtual std::istream* openInputStream(const char* baseFile, const char* name) = 0;
  // The file name to use.
  virtual const char* resolve(const char* baseFile, const char* name) = 0;
};

class KivQelSettingsI;

// Resolves names against the base file's folder and then along the setting "resolverPath".
class KivQelResourceResolverBaseI : public KivQelResourceResolverI {
  KIV_RTTI_DECLARE(KivQelResourceResolverBaseI)
public:
  KivQelResourceResolverBaseI(KivEnvI* env, KivQelSettingsI* settings);
  ~KivQelResourceResolverBaseI() override;

  // "INTERFACE_000-SOURCE_NOFILE" with the resolved path when the file cannot be opened.
  std::istream* openInputStream(const char* baseFile, const char* name) override;
  // An interned name of an existing file, or the name unchanged.
  const char* resolve(const char* baseFile, const char* name) override;
  KivQelModelSourceI* resolveModelSource(const char* baseFile, const char* name);
  KivQelDataFileReaderI* resolveDataFileReader(const char* baseFile, const char* name);
  // Appends the folders of the resolver path (interned).
  void getSearchPath(const char* baseFile, std::vector<const char*>& folders);

private:
  KivQelSettingsI* settings_;
};

// ---- profiling ----------------------------------------------------------------------------------

// A profiler that a host installs in the settings.
class KivQelProfilerI {
public:
  virtual ~KivQelProfilerI();
  virtual void beginSection(int kind, const char* label) = 0;
  virtual void* query(int kind) = 0;
  virtual void enterElement(const char* name, KivExtractableI* element) = 0;
  virtual void enterName(const char* name) = 0;
  virtual void enterScript(const char* name, KivInt first, KivInt second) = 0;
  virtual void enterScriptBlock(const char* name) = 0;
  virtual void setLocation(const KivQelLocationI* location) = 0;
  virtual void closeSection(int kind) = 0;
  // The resolution of a named model element begins / ends (nothing here).
  virtual void beginElement(const char* name);
  virtual void endElement(const char* name);
};

// ---- the settings ---------------------------------------------------------------------------------

class KivQelSettingsI : public KivDestroyableI {
  KIV_RTTI_DECLARE(KivQelSettingsI)
public:
  KivQelSettingsI(KivEnvI* env, KivQelErrorHandlerI* errorHandler);
  ~KivQelSettingsI() override;

  KivQelErrorHandlerI* getErrorHandler() const { return errorHandler_; }
  // The settings' own script interpreter and its debugger hook.
  // Made on first use: a run without scripts never makes them.
  WuxVM* getVm() {
    if (vm_ == nullptr) makeScriptVM();
    return vm_;
  }
  KivQelScriptIde* getScriptIde() {
    if (vm_ == nullptr) makeScriptVM();
    return ide_;
  }

  // The syntax check of a script block's text (at the block's location) by the settings'
  // interpreter; its diagnostics go to the settings' error handler. True when the text has no
  // syntax error. A host may attach a check of its own instead.
  using ScriptSyntaxCheck = bool (*)(KivQelSettingsI* settings, const char* text, const KivQelLocationI* location);
  void setScriptSyntaxCheck(ScriptSyntaxCheck check) { scriptSyntaxCheck_ = check; }
  bool checkScriptSyntax(const char* text, const KivQelLocationI* location);
  KivQelSettingTable* getTable() const { return table_; }

  void incUseCount() { ++useCount_; }
  // One use less; the settings are deleted when none is left.
  void release();
  KivInt getUseCount() const { return useCount_; }

  // The installed controller, else the default one (made on first use).
  KivQelExecutionControllerI* getExecutionController();
  void setExecutionController(KivQelExecutionControllerI* controller) { executionController_ = controller; }
  // The installed resolver, else the default one (made on first use).
  KivQelResourceResolverI* getResourceResolver();
  void setResourceResolver(KivQelResourceResolverI* resolver) { resourceResolver_ = resolver; }
  void setProfiler(KivQelProfilerI* profiler) { profiler_ = profiler; }
  KivQelProfilerI* getProfiler() const { return profiler_; }

  // ---- typed getters ----
  bool getLocations() const { return flag(KivQelSettingLocations); }
  bool getWarnings() const { return flag(KivQelSettingWarnings); }
  bool getForceUsage() const { return flag(KivQelSettingForceUsage); }
  KivInt getDisplayWidth() const { return word(KivQelSettingDisplayWidth); }
  KivInt getDisplayPrecision() const { return word(KivQelSettingDisplayPrecision); }
  bool getDisplayIndex() const { return flag(KivQelSettingDisplayIndex); }
  bool getDisplayComponentName() const { return flag(KivQelSettingDisplayComponentName); }
  bool getDisplayOnePerLine() const { return flag(KivQelSettingDisplayOnePerLine); }
  bool getDbExecuteFailOnError() const { return flag(KivQelSettingDbExecuteFailOnError); }
  KivInt getDbUpdateBatchSize() const { return word(KivQelSettingDbUpdateBatchSize); }
  KivInt getDbReadBatchSize() const { return word(KivQelSettingDbReadBatchSize); }
  KivInt getBigMapThreshold() const { return word(KivQelSettingBigMapThreshold); }
  bool getMainEndEnabled() const { return flag(KivQelSettingMainEndEnabled); }
  bool getMemoryEmphasis() const { return flag(KivQelSettingMemoryEmphasis); }
  bool getNames() const { return flag(KivQelSettingNames); }
  bool getSkipAssert() const { return flag(KivQelSettingSkipAssert); }
  KivInt getRelaxationLevel() const { return word(KivQelSettingRelaxationLevel); }
  bool getSkipWarnNeverUsedElements() const { return flag(KivQelSettingSkipWarnNeverUsedElements); }
  bool getUseSortedSets() const { return flag(KivQelSettingUseSortedSets); }
  const char* getEngineExportExtension() const { return text(KivQelSettingRunEngineExportExtension); }
  bool getUndefinedDataError() const { return flag(KivQelSettingUndefinedDataError); }
  bool getMainNewEngineEnv() const { return flag(KivQelSettingMainNewEngineEnv); }
  bool getDebugInfo() const { return flag(KivQelSettingDebugInfo); }
  bool getDatachecks() const { return flag(KivQelSettingDatachecks); }
  bool getGC() const { return flag(KivQelSettingGC); }
  bool getDelayExtraction() const { return flag(KivQelSettingDelayExtraction); }
  bool getSlicingCache() const { return flag(KivQelSettingSlicingCache); }
  const char* getVMConfig() const { return text(KivQelSettingVMConfig); }
  const char* getExportExternalData() const { return text(KivQelSettingRunExportExternalData); }
  const char* getExportInternalData() const { return text(KivQelSettingRunExportInternalData); }
  bool getCloudMode() const { return flag(KivQelSettingCloudMode); }
  bool hasExportExternalData() const { return getExportExternalData() != nullptr; }
  bool hasExportInternalData() const { return getExportInternalData() != nullptr; }

  // The key of compiled models, which the model sources of definitions on these settings and the
  // writer of compiled models use (the built-in key unless set; a null key restores it).
  const char* getCompiledModelKey() const { return compiledModelKey_; }
  void setCompiledModelKey(const char* key);

  // ---- typed setters ----
  void setWarnings(bool on);
  void setDisplayPrecision(KivInt precision);
  // The error limits of non-default "run_maxErrors" and "run_maxWarnings" go to the error handler.
  void applyErrorLimits();

  // ---- profiler forwarders (nothing without a profiler) ----
  void profilerBeginSection(int kind, const char* label);
  void* profilerQuery(int kind);
  void profilerEnterElement(const char* name, KivExtractableI* element);
  void profilerEnterName(const char* name);
  void profilerEnterScript(const char* name, KivInt first, KivInt second);
  void profilerEnterScriptBlock(const char* name);
  void profilerSetLocation(const KivQelLocationI* location);
  void profilerBeginElement(const char* name);
  void profilerEndElement(const char* name);
  void profilerCloseSection();
  void profilerCloseOtherSection();

private:
  bool flag(KivInt row) const { return table_->getRecord(row).current.i != 0; }
  KivInt word(KivInt row) const { return table_->getRecord(row).current.i; }
  const char* text(KivInt row) const { return table_->getRecord(row).current.s; }

  KivQelErrorHandlerI* errorHandler_;
  // The interpreter and its hook (script/settings_script.cpp).
  WuxVM* createScriptVM();
  KivQelScriptIde* createScriptIde();
  void makeScriptVM();
  void destroyScriptVM();
  WuxVM* vm_ = nullptr;
  ScriptSyntaxCheck scriptSyntaxCheck_ = nullptr;
  KivQelExecutionControllerI* executionController_ = nullptr;
  KivQelResourceResolverI* resourceResolver_ = nullptr;
  KivQelScriptIde* ide_ = nullptr;
  KivQelDefaultExecutionControllerI* defaultExecutionController_ = nullptr;
  KivQelResourceResolverBaseI* defaultResourceResolver_ = nullptr;
  KivQelProfilerI* profiler_ = nullptr;
  KivQelSettingTable* table_ = nullptr;
  KivInt useCount_ = 0;
  const char* compiledModelKey_;
};
