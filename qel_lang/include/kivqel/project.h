// Projects and run configurations. A run configuration bundles what one run of a model needs: the
// model file and its data files, an error handler, settings, the model definition, the LP/MIP solver
// object and, once made, the model object. A project is a project file (or a folder holding
// ".qelproject") naming run configurations, whose files it gives.
#pragma once

#include <memory>
#include <vector>

#include "kiv/rtti.h"
#include "kiv/sorvo.h"
#include "zovp/solver/cp.h"

class KivQelDataSourceI;
class KivQelErrorHandlerI;
class KivQelModelDefinitionI;
class KivQelModelI;
class KivQelModelSourceI;
class KivQelProjectRunConfigurationI;
class KivQelSettingsI;
class XmlProjectConstI;

// A model source or a data-file reader of the named file, resolved through the settings' resource
// resolver against the base file; "INTERFACE_000-SOURCE_NOFILE" when the file cannot be opened.
KivQelModelSourceI* KivQelOpenModelSource(KivQelSettingsI* settings, const char* baseFile, const char* name);
KivQelDataSourceI* KivQelOpenDataFile(KivQelSettingsI* settings, const char* baseFile, const char* name);

// Deleted by its owner, or by the environment when it ends.
class KivQelProjectI : public KivDestroyableI {
  KIV_RTTI_DECLARE(KivQelProjectI)
public:
  KivQelProjectI(KivEnvI* env, const char* name);
  ~KivQelProjectI() override;

  const char* getName() const { return name_; }
  // The project file: "<name>/.qelproject" when that exists (format 2); else the name itself, of
  // format 1 when it exists and does not end with ".qelproject", else of format 2.
  const char* getProjectFile();
  // 1 or 2 once determined.
  KivInt getKind();
  // The project document, read on first use ("INTERFACE_000-SOURCE_NOFILE" with the project name
  // when the file cannot be opened; "INTERFACE_051-XML_ERROR" when it is not well-formed).
  XmlProjectConstI* getDocument();
  // The model file of the run configuration (the default one for null), interned.
  // "INTERFACE_057-RUNCFG_MISSING" / "INTERFACE_063-RUNCFG_INVALID" with the name or "(default)".
  const char* getModelFile(const char* configName);
  // The data / settings file names of the run configuration, interned, in document order.
  std::vector<const char*> getDataFiles(const char* configName);
  std::vector<const char*> getSettingsFiles(const char* configName);
  KivQelProjectRunConfigurationI* makeRunConfiguration(const char* configName);

private:
  std::vector<const char*> collectNames(const char* configName, const char* kind);

  const char* name_;
  const char* projectFile_ = nullptr;
  KivInt kind_ = -1;
  std::unique_ptr<XmlProjectConstI> document_;
};

class KivQelRunConfigurationI : public KivDestroyableI {
  KIV_RTTI_DECLARE(KivQelRunConfigurationI)
public:
  explicit KivQelRunConfigurationI(KivEnvI* env);
  // The definition and that one data source, neither owned.
  KivQelRunConfigurationI(KivQelModelDefinitionI* definition, KivQelDataSourceI* data);
  KivQelRunConfigurationI(KivEnvI* env, const char* modelFile);
  KivQelRunConfigurationI(KivEnvI* env, const char* modelFile, const std::vector<const char*>& dataFiles);
  // Ends what the run configuration made itself (model, data readers, definition, model source, error
  // handler, solver), telling the execution controller; nothing while the environment ends.
  ~KivQelRunConfigurationI() override;

  KivQelErrorHandlerI* getErrorHandler();
  KivQelSettingsI* getSettings();
  // The LP/MIP solver object, made on first use.
  KivSorvoI* getSorvo();
  // The CP solver object, made on first use (after the definition's engine check with "CP").
  KivCPI* getCP();
  // The model object, made on first use ("INTERFACE_003-MODEL_CANNOT_LOAD" when none can be made);
  // from then on the run configuration is closed.
  KivQelModelI* getModel();
  bool isClosed() const { return model_ != nullptr; }

  // Each refuses a closed run configuration with "INTERFACE_050-RUNCFG_CLOSED".
  void setSorvo(KivSorvoI* sorvo);
  void setCP(KivCPI* cp);
  void setErrorHandler(KivQelErrorHandlerI* handler);
  void setSettings(KivQelSettingsI* settings);

  const char* getModelFileName() const { return modelFile_; }
  const std::vector<const char*>& getDataFileNames() const { return dataFiles_; }

protected:
  virtual KivQelModelI* createModel();
  void refuseWhenClosed() const;

  const char* modelFile_ = nullptr;
  std::vector<const char*> dataFiles_;
  const char* baseFile_ = nullptr;

private:
  KivQelErrorHandlerI* errorHandler_ = nullptr;
  KivQelErrorHandlerI* ownErrorHandler_ = nullptr;
  KivQelSettingsI* settings_ = nullptr;
  KivQelModelSourceI* modelSource_ = nullptr;
  KivQelModelDefinitionI* definition_ = nullptr;
  KivQelModelDefinitionI* ownDefinition_ = nullptr;
  // The solver objects in use and those the run configuration made (owned).
  template <class Handle>
  struct SolverSlot {
    Handle use;
    Handle own;
  };
  template <class Handle>
  auto* ensureSolver(SolverSlot<Handle>& slot, std::int32_t algorithm);
  template <class Handle, class Impl>
  void replaceSolver(SolverSlot<Handle>& slot, Impl* solver, std::int32_t algorithm);
  template <class Handle>
  void endOwnSolver(SolverSlot<Handle>& slot);
  SolverSlot<KivSorvo> sorvo_;
  SolverSlot<KivCP> cp_;
  KivQelDataSourceI* dataFileReader_ = nullptr;
  std::vector<KivQelDataSourceI*> dataSources_;
  KivQelModelI* model_ = nullptr;
};

// A run configuration of a project: its files come from the project file.
class KivQelProjectRunConfigurationI : public KivQelRunConfigurationI {
  KIV_RTTI_DECLARE(KivQelProjectRunConfigurationI)
public:
  // Null names the project's default run configuration.
  KivQelProjectRunConfigurationI(KivQelProjectI* project, const char* configName);
  ~KivQelProjectRunConfigurationI() override;
  const char* getConfigName() const { return configName_; }

protected:
  KivQelModelI* createModel() override;

private:
  KivQelProjectI* project_;
  const char* configName_;
};
