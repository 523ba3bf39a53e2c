// The script blocks of a model: the settings' interpreter hook, and the per-model embedding that
// compiles execute blocks, the main block and thunks, runs them under the language's error handler
// and reports the interpreter's diagnostics as language messages.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kiv/memory.h"
#include "kiv/rtti.h"
#include "kivqel/script/context.h"
#include "wuxscript/hvalue.h"
#include "wuxscript/ide.h"
#include "wuxscript/thunk.h"

class KivQelLocationI;
class KivQelModelI;
class KivQelSettingsI;
class WuxCompileErrorList;
class WuxInputStream;
class WuxLineMap;
class WuxVM;

// The debugger hook of a settings object's interpreter: runtime errors become SCRIPT_002 and
// SCRIPT_003 reports, a stop request always stops, output goes to the execution controller.
class KivQelScriptIde : public WuxIde {
public:
  explicit KivQelScriptIde(KivQelSettingsI* settings);
  ~KivQelScriptIde() override;
  KivQelScriptIde(const KivQelScriptIde&) = delete;
  KivQelScriptIde& operator=(const KivQelScriptIde&) = delete;

  void reportError(WuxRuntimeError* error) override;
  int askContinue() override { return 0; }
  int printText(const char* text) override;

private:
  KivQelSettingsI* settings_;
};

// A compiled block: its name, where it is in the model, and its code (owned).
class KivQelScriptingThunkInfo : public KivEnvObjectI {
public:
  KivQelScriptingThunkInfo(KivEnvI* env, const char* name, const KivQelLocationI* location,
                           std::unique_ptr<WuxCommandThunk> command);
  ~KivQelScriptingThunkInfo() override;
  KivQelScriptingThunkInfo(const KivQelScriptingThunkInfo&) = delete;
  KivQelScriptingThunkInfo& operator=(const KivQelScriptingThunkInfo&) = delete;

  const char* getName() const { return name_; }
  const KivQelLocationI* getLocation() const { return location_; }
  WuxCommandThunk* getCommand() const { return command_.get(); }
  std::unique_ptr<WuxCommandThunk> takeCommand() { return std::move(command_); }

private:
  const char* name_;
  const KivQelLocationI* location_;
  std::unique_ptr<WuxCommandThunk> command_;
};

// A script kept with a model or its data (a data file's prepare block, an invoke): its text, its
// name and location, compiled on first evaluation by the model's embedding.
class KivQelScriptThunkI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelScriptThunkI)
public:
  KivQelScriptThunkI(KivEnvI* env, const char* name, const char* text, const KivQelLocationI* location);
  ~KivQelScriptThunkI() override;
  KivQelScriptThunkI(const KivQelScriptThunkI&) = delete;
  KivQelScriptThunkI& operator=(const KivQelScriptThunkI&) = delete;

  // "anonymous" for a thunk made without name; also the file of the script's source locations.
  const char* getName() const { return name_; }
  const char* getText() const { return text_; }
  const KivQelLocationI* getLocation() const { return location_; }
  // Binds the thunk to the embedding that compiles it; detach forgets the compiled code.
  void attach(class KivQelScripting* scripting) { scripting_ = scripting; }
  void detach();
  // The model object whose scripting context compiles and runs the thunk. While attached the
  // thunk holds its name's source locations; attaching to another model detaches first, attaching
  // again to the same one does nothing.
  void attach(KivQelModelI* model);
  // Gives the locations back and forgets the model and the compiled command; a compiled thunk
  // must be detached from its own model (KivQelAssertFailed otherwise).
  void detach(KivQelModelI* model);
  // Compiles once, through the attached model's scripting context; without one
  // "-SCRIPTING_THUNK_NOT_ATTACHED" with the thunk's name.
  void compile();
  // The compiled code, compiled now on first use (null when it does not compile).
  WuxCommandThunk* getCommand();
  void forgetCommand() { command_.reset(); }
  // The attached model object; KivQelAssertFailed without one.
  KivQelModelI* getModel() const;
  // Runs the thunk: its integer result, or only its effect.
  std::int64_t execute();
  void run();

private:
  const char* name_;
  const char* text_;
  const KivQelLocationI* location_;
  KivQelScripting* scripting_ = nullptr;
  std::unique_ptr<WuxCommandThunk> command_;
  KivQelModelI* model_ = nullptr;
  bool compiled_ = false;
};

class KivQelScripting : public KivEnvObjectI {
public:
  enum Zone : std::int32_t { PreProcessing = 0, PostProcessing = 1, Main = 2 };

  explicit KivQelScripting(KivQelModelI* model);
  ~KivQelScripting() override;
  KivQelScripting(const KivQelScripting&) = delete;
  KivQelScripting& operator=(const KivQelScripting&) = delete;

  KivQelModelI* getModel() const { return model_; }
  KivQelScriptContext& getContext() { return context_; }
  WuxVM* getVM() const;
  Zone getZone() const { return zone_; }
  bool isPostProcessing() const { return zone_ == PostProcessing; }
  // "preProcessing", "postProcessing" or "main".
  static const char* zoneName(std::int32_t zone);

  // textLocation: where the text starts (it seeds the interpreter's lines and columns);
  // nodeLocation: the whole block, kept for reports.
  void compileMain(const char* text, const KivQelLocationI* textLocation, const KivQelLocationI* nodeLocation);
  KivQelScriptingThunkInfo* compileBlock(const char* name, const char* text, const KivQelLocationI* textLocation,
                                         const KivQelLocationI* nodeLocation);
  KivQelScriptingThunkInfo* compileAnonymousBlock(const char* text, const KivQelLocationI* textLocation,
                                                  const KivQelLocationI* nodeLocation);
  void enterPostProcessing() { zone_ = PostProcessing; }

  // 0 done (or the main block's integer result), -1 after a script error, -2 after an escaped
  // exception.
  std::int64_t runBlock(KivQelScriptingThunkInfo* block);
  std::int64_t runMain();
  // Forgets the element values that the block's thisQelModel has cached.
  void refreshModelProxy(KivQelScriptingThunkInfo* block);
  const std::vector<KivQelScriptingThunkInfo*>& getPreProcessingBlocks() const { return preProcessingBlocks_; }
  const std::vector<KivQelScriptingThunkInfo*>& getPostProcessingBlocks() const { return postProcessingBlocks_; }
  KivQelScriptingThunkInfo* getMainBlock() const { return mainBlock_; }

  // Compiles and runs a script file in the environment (the block environment of the caller).
  void includeScript(const WuxHValuePtr& environment, const char* fileName, bool quiet);

  // Thunks.
  std::unique_ptr<WuxCommandThunk> compileThunk(KivQelScriptThunkI* thunk);
  void forgetThunk(KivQelScriptThunkI* thunk);
  void evalThunk(KivQelScriptThunkI* thunk, WuxHValuePtr& result);
  std::int64_t evalThunkInt(KivQelScriptThunkI* thunk);
  void execThunk(KivQelScriptThunkI* thunk);
  std::int64_t invoke(const char* elementName, const char* functionName, const KivQelLocationI* location);

  // Reports the interpreter's pending error after a failed run: the abort for an interruption,
  // else SCRIPT_004 with the name and the error's text.
  void reportScriptError(const char* name, const KivQelLocationI* location);

private:
  WuxHValuePtr makeModelEnvironment(WuxHValuePtr& rootMap);
  WuxHValuePtr makeBlockEnvironment(const WuxHValuePtr& modelEnvironment, const WuxHValuePtr& rootMap);
  KivQelScriptingThunkInfo* compile(const WuxHValuePtr& environment, const char* name, const char* text,
                                    const KivQelLocationI* textLocation, const KivQelLocationI* nodeLocation);
  KivQelScriptingThunkInfo* compileTokens(const WuxHValuePtr& environment, const char* name, WuxInputStream& stream,
                                          WuxLineMap& lines, const char* fileName, const KivQelLocationI* nodeLocation);
  void releaseCommandValues(WuxCommandThunk* command);
  // The constructor saves the interpreter's global functions, the destructor puts them back and
  // deletes the functions the model's blocks added.
  void saveOrRestoreGlobalFunctions(bool saving);

  KivQelModelI* model_;
  KivQelScriptContext context_;
  std::vector<KivQelScriptingThunkInfo*> preProcessingBlocks_;
  std::vector<KivQelScriptingThunkInfo*> postProcessingBlocks_;
  WuxHValuePtr globalFunctions_;
  std::vector<KivQelScriptThunkI*> thunks_;
  bool detachingThunks_ = false;
  Zone zone_ = PreProcessing;
  std::int32_t anonymousCount_ = 0;
  KivQelScriptingThunkInfo* mainBlock_ = nullptr;
};

// Where the interpreter now runs: a location at the current frame's line in its source, or the
// shared no-location object when nothing runs.
const KivQelLocationI* KivQelScriptCurrentLocation(WuxVM* vm, KivEnvI* env);
// The line the interpreter now runs, -1 when nothing runs.
std::int32_t KivQelScriptRunningLine(const WuxVM* vm);
// Reports the diagnostics of a parse or compilation as the kind's message (SCRIPT_001 or
// -SCRIPTING_PARSE_ERROR), errors as errors, the rest as warnings.
void KivQelScriptReportDiagnostics(KivQelSettingsI* settings, const WuxCompileErrorList& errors,
                                   const WuxLineMap& lines, const char* fileName, bool compileKind);
