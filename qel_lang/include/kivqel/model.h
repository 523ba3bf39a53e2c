// The model object: a model definition bound to data sources and a solver object.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kiv/env_hash_table.h"
#include "kiv/rtti.h"
#include "kiv/sorvo.h"
#include "zovp/solver/cp.h"

class KivAlgorithmI;
class KivExtractableI;
class KivModelI;
class KivQelConflictIteratorI;
class KivQelDataElementsI;
class KivQelRelaxationIteratorI;
class KivQelCustomDataHandler;
class KivQelDataHandlerI;
class KivQelElementIteratorI;
class KivQelLocationI;
class KivQelResultPublisherI;
class KivQelSolutionGetterI;
class KivQelDataSourceI;
class KivQelElementTable;
class KivQelLabelCallbackI;
class KivQelExtractCallbackI;
class KivQelLoader;
class KivQelScripting;
class KivQelElementI;
class KivQelModelDefinitionI;
class KivQelSettingsI;
class KivQelModelDefinition;
class KivQelCPPrettyPrinter;

class KivQelModelI;

// The file a generated model is exported to with the setting "run_engineExportExtension": the stem
// of the model name (else of the source name), in the folder of the base file when one is set (else
// of that name), with the extension; an absolute name is kept.
std::string KivQelEngineExportPath(const char* modelName, const char* sourceName, const char* baseFile,
                                   const char* extension);
// Told when a model's post-processing begins and when it has ended.
class KivQelPostProcessListenerI {
public:
  virtual ~KivQelPostProcessListenerI();
  virtual void postProcessingBegins(KivQelModelI* model) = 0;
  virtual void postProcessingEnded(KivQelModelI* model) = 0;
};

// Implementation of a model object.
class KivQelModelI : public KivDestroyableI {
  KIV_RTTI_DECLARE(KivQelModelI)
public:
  // The model object takes one use of the definition's settings (or of the given ones).
  KivQelModelI(KivEnvI* env, KivQelModelDefinitionI* definition);
  KivQelModelI(KivEnvI* env, KivQelModelDefinitionI* definition, KivQelSettingsI* settings);
  ~KivQelModelI() override;

  KivQelModelDefinitionI* getModelDefinition() const { return definition_; }
  KivQelSettingsI* getSettings() const { return settings_; }

  // Adds a data source; a source already present gives a warning, not an error.
  void addDataSource(KivQelDataSourceI* source);
  KivInt getDataSourceCount() const { return sourceCount_; }
  // The data sources in the order they were added.
  std::vector<KivQelDataSourceI*> getDataSources() const;
  // Compiles the definition if needed, loads the model and its data and extracts it into the
  // solver object.
  void generate();
  bool isGenerated() const { return generated_; }
  // Loads only the data: the declarations are registered and the data sources read into the
  // external elements; no task runs and no objective or constraint is built. Once the model is
  // loaded, nothing happens. Answers whether loading succeeded.
  bool loadData();
  // ---- loading and extraction (run/model_load.cpp) ----
  // Makes the generated model once: the definition made ready, the element table, the loader over
  // the data sources and the extra source (none: null), the script support; the loader's errors
  // are reported, not raised. CannotLoad (INTERFACE_003) after a failed loading or with errors
  // reported already.
  void load(KivQelDataSourceI* dataSource = nullptr);
  // Whether the last loading ended without reported errors.
  bool isGenerationOk() const { return generationOk_; }
  // Hands the generated model to the solver object, labelled constraints named as it extracts
  // them; KivQelAssertFailed without solver object.
  void extract();
  bool isExtracted() const { return extracted_; }
  // The setting "delayExtraction" as it was when the model object was made: a model of the CP
  // engine is then handed to its solver object, which extracts it when it first needs it.
  bool isExtractionDelayed() const { return delayExtraction_; }
  bool isRunningMain() const { return runningMain_; }
  // The solver object ends: the model no longer generates for it, and its data expressions are
  // evaluated by the default evaluator of the generation's environment.
  virtual void algorithmEnded(KivAlgorithmI* algorithm);
  // The values cached for the current solution are dropped: the element handles handed out, the
  // solution collections of the element table, what the factory's evaluator extracted and, with
  // resetPostProcessing, what post-processing left. Called whenever the solution may have changed:
  // a change of the generated model heard on the solver object's environment, a solve started from
  // a script (KivQelResetAttachedModel), the end of the model object.
  void clearCaches(bool resetPostProcessing);
  // ---- integer relaxation (run/model_relaxation.cpp) ----
  // Converts every integer decision variable of the generated model to float, once: the
  // conversions go into a model of their own, added to the generated model.
  void convertAllIntVars();
  // Takes the conversions out of the generated model again and ends them.
  void removeIntegerRelaxation();
  KivModelI* getIntegerRelaxation() const { return integerRelaxation_; }

  // ---- after the solve (run/model_post_process.cpp) ----
  // Runs the model's post-processing after a solve: NoSolutionAvailable without a solution; then
  // the post-processing part of the model, the forced resolution of every element ("forceUsage"),
  // the result publishers and the never-used warnings.
  void postProcess();
  // The post-processing script blocks, in order, each with the model values refreshed and the
  // solution getter's bridge held (script/model_scripts.cpp).
  void runPostProcessingBlocks();
  // Each result publisher, in registration order, publishes with the settings' error handler.
  void publishResults();
  // GENERATE_207 for every element nothing used.
  void checkNeverUsed();
  // Appends a result publisher (not owned).
  void addResultPublisher(KivQelResultPublisherI* publisher);
  // The listener told about post-processing (not owned; null for none).
  void setPostProcessListener(KivQelPostProcessListenerI* listener) { postProcessListener_ = listener; }
  // The model is no longer ended with its environment; the caller ends it.
  void releaseFromEnvironment();
  bool isReleased() const { return released_; }
  // Whether the process runs in cloud mode.
  static bool isCloudMode();
  // The file the settings' resource resolver makes of the name, relative to the model file.
  const char* resolveModelRelative(const char* name);
  // Runs the model's main block; a model without one raises INTERFACE_006 after loading.
  KivInt runMain();
  // The handle on the element of the generated model with that name, made on first request and
  // kept until the element changes or the caches are cleared; the model object owns it. An unknown
  // name raises GENERATE_200.
  KivQelElementI* getElement(const char* name);
  // Deletes the kept handle of the name (nothing when none is kept).
  void dropElement(const char* name);
  // Ends the element for good (KivQelElementTable::endNamedElement) and drops its handle; with the
  // setting "_memoryEmphasis" on, the sets then drop their lookup indexes.
  void endElement(const char* name);
  // The element got a new value (a script's assignment): its kept handle and the solution caches
  // are dropped.
  void elementChanged(const char* name);
  // Set-valued elements drop the lookup indexes of their collections (their contents stay).
  // Nothing without element table or before a successful generation was extracted.
  void dropSetIndexes();
  // The element table and the modelling-layer model of the generation (null before it).
  KivQelElementTable* getElementTable() const { return table_.get(); }
  KivModelI* getGeneratedModel() const { return generatedModel_; }
  // The loader of the generation (null before it) and the model's script embedding (made with the
  // loader).
  KivQelLoader* getLoader() const { return loader_.get(); }
  // The label callback installed on the solver object while the model is extracted (null
  // otherwise); the model object owns it.
  KivQelLabelCallbackI* getLabelCallback() const { return labelCallback_.get(); }
  // Takes the callback; the one held before is deleted (its bridge leaves the solver object).
  void setLabelCallback(KivQelLabelCallbackI* callback) { labelCallback_.reset(callback); }
  // The script embedding of the model's run: made on first use once the model loads (null before),
  // so that a model without scripts never makes it. findScripting does not make it.
  KivQelScripting* getScripting();
  KivQelScripting* findScripting() const { return scripting_.get(); }

  // ---- services (run/model_services.cpp) ----
  // An iterator over the element table bound to the getter in use (null before generation); an
  // owning iterator deletes the element it handed out when it moves on.
  KivQelElementIteratorI* makeElementIterator(bool ownsElements);
  // A new data-elements collection holding the model's external data.
  KivQelDataElementsI* makeDataElements();
  // Adds every element that came from a data source to the collection, in the iterator's order.
  void collectExternalData(KivQelDataElementsI& collection);
  // The custom data handler of that name; "-MODEL_CUSTOM_HANDLER_NOT_FOUND" when none is.
  KivQelCustomDataHandler* findCustomDataHandler(const char* name);
  // Registers the handler under its name (not owned); "-MODEL_CUSTOM_HANDLER_EXISTS" when the name
  // is taken.
  void addCustomDataHandler(KivQelCustomDataHandler* handler);
  bool hasCustomDataHandler(const char* name) const;
  // Appends the names of the custom data handlers.
  void listCustomDataHandlers(std::vector<const char*>& names) const;
  // True when a solution is available; NoSolutionAvailable otherwise (as ensureSolution).
  bool checkSolution();
  // The source location of a modelling object of the model: its own, its forall's, or that of the
  // element a variable is named after (names are made first when it has none); null when none is
  // known.
  const KivQelLocationI* getLocationOf(const KivExtractableI* extractable);
  // Gives the decision variables and labelled constraints of the elements that are still unnamed
  // (the setting "names" off) the names "names" on would have given them, and the solver's columns
  // and rows of the extracted ones those names: files, displays and reports that show names call
  // it first. Asking again costs nothing until new elements are made.
  void nameGeneratedObjects();

  // ---- conflicts and relaxations (run/conflict_iterators.cpp) ----
  // The model's conflict iterator, made on first use (the LP/MIP refiner's).
  KivQelConflictIteratorI* getConflictIterator();
  // The model's relaxation iterator, made on first use for an LP/MIP model; null for others.
  KivQelRelaxationIteratorI* getRelaxationIterator();
  // Write the conflict / the relaxation found (INTERFACE_007 before generation); the number of
  // elements written. Each printing of a relaxation computes it anew.
  KivInt printConflict(std::ostream& os);
  KivInt printRelaxation(std::ostream& os);

  // ---- solution getters and printing (run/model_solution.cpp) ----
  // The solver the model generates for, or null.
  KivAlgorithmI* getAlgorithm() const { return getSolvingAlgorithm(); }
  // The environment the solver-side objects of the generation are made on: the solver object's
  // when it lives on another environment and the setting "mainNewEngineEnv" is on, else the model
  // object's own. Without a solver object the model's own, unless the loader's factory copies
  // across environments (KivQelAssertFailed then: the solver object has gone).
  KivEnvI* getEngineEnvironment() const;
  virtual bool isSorvoModel() const { return false; }
  virtual bool isCPModel() const { return false; }
  // The engines: a model object of another kind raises "-MODEL_ALGORITHM_MISMATCH"
  // (KivQelAlgorithmMismatch) with the engine asked for and the engine the model declares.
  virtual KivSorvo getSorvo() const;
  virtual KivAlgorithmI* getCP() const;
  // The parent of a sub-model; null for a model of its own.
  KivQelModelI* getParentModel() const { return parentModel_; }
  // Ends the decision expressions, constraints and constraint maps of the element table through
  // endElement (their names answer "GENERATE_216-ELEMENT_ENDED" from then on, the other names keep
  // their handles): another model object was attached to the solver object (KivQelAttachModel).
  // Nothing without element table.
  void releaseSolverElements();
  // A new getter for the model's solver kind, allocated on the environment.
  virtual KivQelSolutionGetterI* makeSolutionGetter();
  // A getter of the solver's solution pool; null for solvers without one.
  virtual KivQelSolutionGetterI* makeSolutionPoolGetter() { return nullptr; }
  // The getter in use: the active one when set, else the default one (made on first need).
  KivQelSolutionGetterI* getSolutionGetter();
  // Selects a solution of the LP/MIP solver's pool (a negative index: the current solution again);
  // whether a pool solution is in use afterwards.
  bool selectPoolSolution(KivInt index);
  // NoSolutionAvailable (INTERFACE_005) without a generated model or when the getter in use has
  // no solution.
  void ensureSolution();
  // Writes the current solution in the data syntax: a header of "// " lines, an empty line, then
  // one data statement per decision variable.
  void printSolution(std::ostream& os, const char* name = nullptr);
  // Writes the data that came from data sources / that the model computed itself.
  void exportExternalData(std::ostream& os, const char* name);
  void exportInternalData(std::ostream& os, const char* name);
  // The same to the place the settings "run_exportExternalData" / "run_exportInternalData" name
  // ("-": standard output; else a file resolved against the base file).
  void exportExternalDataToSetting();
  void exportInternalDataToSetting();
  // The model's name (or the definition's, or "KivQelModel"), "-" and the object's address.
  const char* getDisplayName();
  void setModelName(const char* name);
  void setBaseFile(const char* path);
  // The run configuration and project the model was created from (null when none was named).
  void setRunConfigurationName(const char* name);
  void setProjectName(const char* name);
  const char* getRunConfigurationName() const { return runConfigurationName_; }
  const char* getProjectName() const { return projectName_; }
  void setSettingsFiles(const std::vector<std::string>& files);
  const std::vector<std::string>& getSettingsFiles() const { return settingsFiles_; }
  // Applies each settings file (resolved against the directory, then the resolver path): first its
  // solver category to the bound solver, then its "language" and "run" categories to the settings.
  // A model not bound to the LP/MIP solver takes no solver category (there is no CP solver here).
  void applySettingsFiles(const char* directory);
  // Nothing without a name. Otherwise the applied-settings names become that name alone and the
  // file (resolved against the model's source) is applied as by applySettingsFiles.
  void applyOpsSettings(const char* file, const char* name);
  const std::vector<std::string>& getAppliedSettingsNames() const { return appliedSettingsNames_; }

protected:
  // The settings' section profiler follows the solver's extraction and phases from generation on
  // until the model object ends.
  void attachProfiler();
  void detachProfiler();
  // Hands the generated model to the solver object; a model object without one keeps it.
  virtual void extract(KivModelI* model);
  // Gives the generated model to the solver object to extract when it needs it; false when the
  // model object extracts at once.
  virtual bool handOverForLaterExtraction() { return false; }
  // The solver object walks foralls and aggregates through the language runtime's evaluator (on
  // the model object's environment and on the solver object's).
  void bindEvaluator(KivAlgorithmI* solver);
  // The end of a model object bound to a solver object: the solver object's evaluator builds its
  // results on its own environment again, the solver object forgets the model object when it is
  // attached to it and the generated model it extracted. Nothing while the environment ends with
  // the solver object on it.
  void releaseSolverObject(KivAlgorithmI* algorithm);
  // The algorithm whose solution the elements answer (none here).
  virtual KivAlgorithmI* getSolvingAlgorithm() const;
  // Made when the model object is bound to its solver object, so that the solver object's end
  // reaches the model object whether it was generated or not (algorithmEnded); the changes it hears
  // drop the solution caches once the model is generated. Ended with the model object.
  void listenToChanges();

private:
  // Hears the changes of the model on the solver object's environment (run/model_change_listener.cpp).
  class ChangeListenerNotifierPlugIn;
  void endChangeListener();
  // Hears the end of the environment the generation lives on when it is not the model object's
  // own: the generation ends with it, before the environment frees its objects (model.cpp).
  class EngineEndWatcher;
  struct EngineEndWatcherDeleter {
    void operator()(EngineEndWatcher* watcher) const;
  };
  void watchEngineEnd();
  void unwatchEngineEnd();
  // Ends every object of the generation: the caches, the generated model and what the factory
  // recorded, the element table's values.
  void endGeneration();
  // The solver object's environment ends while the model object lives: the generation, the
  // loader, the element table and the script support end now, and the solver object is forgotten.
  void engineEnvEnds();
  bool isGenerationElsewhere() const;

  void checkGenerated(const char* operation) const;
  // Deletes every kept element handle and empties the cache.
  void dropElementHandles();
  bool memoryEmphasis() const;
  void loadModel(KivQelDataSourceI* dataSource, bool dataOnly);
  // The elements the serializer writes, in declaration order, for the selection.
  template <class Select>
  void writeElements(std::ostream& os, const char* name, Select select);
  void exportToSetting(const char* target, bool external);
  // With the setting "run_engineExportExtension", the LP/MIP solver object's model goes to the
  // file KivQelEngineExportPath names.
  void exportEngineModel();

  struct SourceLink {
    KivQelDataSourceI* source;
    SourceLink* next;
  };
  KivQelModelDefinitionI* definition_;
  KivQelSettingsI* settings_;
  SourceLink* sources_ = nullptr;
  SourceLink* lastSource_ = nullptr;
  KivInt sourceCount_ = 0;
  bool generated_ = false;
  std::unique_ptr<KivQelElementTable> table_;
  std::unique_ptr<KivQelLoader> loader_;
  // Ends before the loader and the element table (declared after them).
  std::unique_ptr<KivQelScripting> scripting_;
  // Set while the model's run may make its script embedding.
  bool scriptingAllowed_ = false;
  KivModelI* generatedModel_ = nullptr;
  struct LabelCallbackDeleter {
    void operator()(KivQelLabelCallbackI* callback) const;
  };
  std::unique_ptr<KivQelLabelCallbackI, LabelCallbackDeleter> labelCallback_;
  KivQelModelI* parentModel_ = nullptr;
  KivModelI* integerRelaxation_ = nullptr;
  KivQelSolutionGetterI* defaultGetter_ = nullptr;
  KivQelSolutionGetterI* poolGetter_ = nullptr;
  KivQelSolutionGetterI* activeGetter_ = nullptr;
  const char* modelName_ = nullptr;
  const char* baseFile_ = nullptr;
  const char* runConfigurationName_ = nullptr;
  const char* projectName_ = nullptr;
  const char* displayName_ = nullptr;
  std::vector<std::string> settingsFiles_;
  std::vector<std::string> appliedSettingsNames_;
  std::vector<KivQelResultPublisherI*> resultPublishers_;
  struct IteratorDeleter {
    void operator()(KivQelConflictIteratorI* iterator) const;
    void operator()(KivQelRelaxationIteratorI* iterator) const;
  };
  std::unique_ptr<KivQelConflictIteratorI, IteratorDeleter> conflictIterator_;
  std::unique_ptr<KivQelRelaxationIteratorI, IteratorDeleter> relaxationIterator_;
  // No operation of the runtime registers custom data handlers: the table stays empty.
  std::vector<std::pair<const char*, KivQelCustomDataHandler*>> customDataHandlers_;
  bool forceUsageDone_ = false;
  bool released_ = false;
  bool generationOk_ = false;
  bool extracted_ = false;
  bool delayExtraction_ = true;
  bool extractionTried_ = false;
  bool runningMain_ = false;
  KivQelPostProcessListenerI* postProcessListener_ = nullptr;
  // The element handles handed out, by the handle's own (interned) name; owned.
  KivStringHashTable<KivQelElementI*> elementCache_;
  ChangeListenerNotifierPlugIn* changeListener_ = nullptr;
  std::unique_ptr<EngineEndWatcher, EngineEndWatcherDeleter> engineWatcher_;
};

// Model object bound to the LP/MIP solver object.
class KivQelSorvoModelI : public KivQelModelI {
  KIV_RTTI_DECLARE(KivQelSorvoModelI)
public:
  KivQelSorvoModelI(KivEnvI* env, KivQelModelDefinitionI* definition, const KivSorvo& sorvo);
  KivQelSorvoModelI(KivEnvI* env, KivQelModelDefinitionI* definition, const KivSorvo& sorvo, KivQelSettingsI* settings);
  ~KivQelSorvoModelI() override;
  // A model object on the definition's environment; a missing definition or settings raises
  // KivQelImplMissing.
  static KivQelSorvoModelI* create(KivQelSettingsI* settings, KivQelModelDefinitionI* definition,
                                   const KivSorvo& sorvo);

  // The solver object given at construction, once the definition's engine check (no "using"
  // clause or "SORVO") passed.
  KivSorvo getSorvo() const override;
  bool isSorvoModel() const override { return true; }
  KivQelSolutionGetterI* makeSolutionGetter() override;
  KivQelSolutionGetterI* makeSolutionPoolGetter() override;
  void algorithmEnded(KivAlgorithmI* algorithm) override;

protected:
  void extract(KivModelI* model) override;
  KivAlgorithmI* getSolvingAlgorithm() const override;

private:
  // The solver object walks foralls and aggregates through the language runtime's evaluator.
  void bindSolver();

  KivSorvo sorvo_;
};

// Model object bound to the CP solver object. The first model object of a solver object installs
// the pretty printer through which the solver prints modelling objects with the model's names.
class KivQelCpModelI : public KivQelModelI {
  KIV_RTTI_DECLARE(KivQelCpModelI)
public:
  KivQelCpModelI(KivEnvI* env, KivQelModelDefinitionI* definition, const KivCP& cp, KivQelSettingsI* settings);
  ~KivQelCpModelI() override;
  // As KivQelSorvoModelI::create.
  static KivQelCpModelI* create(KivQelSettingsI* settings, KivQelModelDefinitionI* definition, const KivCP& cp);

  // The solver object given at construction, once the definition's engine check ("CP") passed.
  KivAlgorithmI* getCP() const override;
  bool isCPModel() const override { return true; }
  KivQelSolutionGetterI* makeSolutionGetter() override;
  // The solver object ends first: the pretty printer goes before it, then the solver object is
  // forgotten.
  void algorithmEnded(KivAlgorithmI* algorithm) override;
  KivQelCPPrettyPrinter* getPrettyPrinter() const { return prettyPrinter_; }

protected:
  // The solver extracts through the language's CP extractor.
  void extract(KivModelI* model) override;
  // The generated model becomes the solver object's model, and the extract callback installs the
  // label callback when the solver object extracts it.
  bool handOverForLaterExtraction() override;
  KivAlgorithmI* getSolvingAlgorithm() const override;

private:
  // Destroys the pretty printer when it is installed on the algorithm.
  void releaseAlgorithmHooks(KivAlgorithmI* algorithm);

  KivCPI* cp_;
  KivQelCPPrettyPrinter* prettyPrinter_ = nullptr;
  struct ExtractCallbackDeleter {
    void operator()(KivQelExtractCallbackI* callback) const;
  };
  // The extract callback this model object gave its solver object; its end makes the solver object
  // forget it.
  std::unique_ptr<KivQelExtractCallbackI, ExtractCallbackDeleter> extractCallback_;
};

// Handle of a model object.
class KivQelModel {
public:
  KivQelModel(KivQelModelI* impl = nullptr) : impl_(impl) {}
  // Makes a KivQelSorvoModelI on the definition's environment; an empty definition raises
  // KivQelException.
  KivQelModel(const KivQelModelDefinition& definition, const KivSorvo& sorvo);
  // Makes a KivQelCpModelI on the definition's environment with the definition's settings.
  KivQelModel(const KivQelModelDefinition& definition, const KivCP& cp);

  KivQelModelI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }

private:
  KivQelModelI* impl_;
};
