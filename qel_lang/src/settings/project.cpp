// Projects and run configurations.
#include "kivqel/project.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "kiv/env.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/private/settings_reader.h"
#include "kivqel/settings.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/solver/solver.h"

KIV_RTTI_DEFINE(KivQelProjectI, KivDestroyableI)
KIV_RTTI_DEFINE(KivQelRunConfigurationI, KivDestroyableI)
KIV_RTTI_DEFINE(KivQelProjectRunConfigurationI, KivQelRunConfigurationI)

namespace {

constexpr const char* projectUnit = "kivqelproject";

// Callers keep the symbol's name instead of the pointer they were handed. Null passes through, so
// an absent configuration name stays null and still selects the default configuration.
const char* intern(KivEnvI* env, const char* text) {
  return text != nullptr ? env->makeSymbol(text)->getName() : nullptr;
}

// Never returns, so callers can treat it as the end of a failed branch. A null argument is left
// out of the message.
[[noreturn]] void projectRaise(KivQelKeyId key, const char* argument = nullptr) {
  KivQelExceptionImpl error(key);
  if (argument != nullptr) error.addStringArgument(argument);
  throw error;
}

// Cloud mode keeps a run inside its folders: a file name that is absolute or climbs out of the
// folder it is resolved against is refused, whether a project file or a script named it.
void refuseOutsidePath(const char* name) {
  // A null name passes, so a caller that needs a name must test for it separately, as createModel
  // does for the model file.
  if (name == nullptr || KivQelIsPathAllowed(name)) return;
  KivQelExceptionImpl error(KivQelKeyId::CLOUD_UNSUPPORTED_ABSOLUTE_PATH);
  error.addStringArgument(name).addStringArgument("KivQelRunConfiguration");
  throw error;
}

bool endsWith(const std::string& text, const std::string& tail) {
  // The size test has to come first: with a shorter text the subtraction would wrap around and
  // compare would throw std::out_of_range.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Opens the named file through the settings' resolver: the default resolver's own operation, else
// a stream proving that the file opens and `make` on the resolved name.
template <class Object, class Make>
Object* openThrough(KivQelSettingsI* settings, const char* baseFile, const char* name,
                    Object* (KivQelResourceResolverBaseI::*resolved)(const char*, const char*), Make make) {
  KivQelResourceResolverI* resolver = settings->getResourceResolver();
  if (auto* base = dynamic_cast<KivQelResourceResolverBaseI*>(resolver)) return (base->*resolved)(baseFile, name);
  std::unique_ptr<std::istream> stream(resolver->openInputStream(baseFile, name));
  if (stream == nullptr) projectRaise(KivQelKeyId::INTERFACE_000_SOURCE_NOFILE, name);
  // The stream goes to make by reference. The model source maker releases it into the new source;
  // the data file maker leaves it alone, so it is closed when this function returns.
  return make(settings->getEnv(), resolver->resolve(baseFile, name), stream);
}

}  // namespace

KivQelModelSourceI* KivQelOpenModelSource(KivQelSettingsI* settings, const char* baseFile, const char* name) {
  return openThrough(settings, baseFile, name, &KivQelResourceResolverBaseI::resolveModelSource,
                     [](KivEnvI* env, const char* path, std::unique_ptr<std::istream>& stream) {
                       auto* source = new (env) KivQelModelSourceI(env, path);
                       // After release() the pointer in openThrough is empty, so the stream now
                       // held by the source is not deleted on the way out.
                       source->setStream(stream.release());
                       return source;
                     });
}

KivQelDataSourceI* KivQelOpenDataFile(KivQelSettingsI* settings, const char* baseFile, const char* name) {
  return openThrough(settings, baseFile, name, &KivQelResourceResolverBaseI::resolveDataFileReader,
                     [](KivEnvI* env, const char* path, std::unique_ptr<std::istream>&) {
                       // The stream is unnamed because it only proved that the file opens; the
                       // reader is given the path in native form instead.
                       return new (env) KivQelDataFileReaderI(env, KivQelNativePath(path).c_str());
                     });
}

// ---- projects -------------------------------------------------------------------------------------

KivQelProjectI::KivQelProjectI(KivEnvI* env, const char* name)
    : KivDestroyableI(env), name_(intern(env, name != nullptr ? name : "")) {}

KivQelProjectI::~KivQelProjectI() = default;

// Decides once which file the project name stands for and caches the file and its kind; kind_ is
// -1 until then. For a name "proj", the entry KivQelProjectExtension inside "proj" is tried first
// and gives kind 2. Otherwise the name itself is the file: kind 1 if it exists and lacks the
// project extension, else kind 2.
const char* KivQelProjectI::getProjectFile() {
  if (kind_ != -1) return projectFile_;
  const std::string candidate = KivQelToBackslashes((std::string(name_) + "/" + KivQelProjectExtension).c_str());
  // The candidate is kept with backslashes, and only the form used to look at the disk goes
  // through KivQelNativePath.
  if (KivQelFileExists(KivQelNativePath(candidate.c_str()).c_str())) {
    kind_ = 2;
    projectFile_ = intern(getEnv(), candidate.c_str());
    return projectFile_;
  }
  projectFile_ = name_;
  // A name that matches no file also ends up here as kind 2. Nothing is raised yet; getDocument
  // reports it when the open fails.
  kind_ = !endsWith(name_, KivQelProjectExtension) && KivQelFileExists(KivQelNativePath(name_).c_str()) ? 1 : 2;
  return projectFile_;
}

KivInt KivQelProjectI::getKind() {
  // Called for its side effect of setting kind_.
  getProjectFile();
  return kind_;
}

// Reads the project on first use and keeps the document for later calls. The kind found by
// getProjectFile selects the reader class: 1 for XmlProjectConstI, 2 for XmlProject2ConstI.
XmlProjectConstI* KivQelProjectI::getDocument() {
  if (document_ != nullptr) return document_.get();
  // Must run before kind_ is tested below, since this call is what sets it.
  const char* file = getProjectFile();
  std::ifstream in(KivQelNativePath(file), std::ios::binary);
  if (!in) projectRaise(KivQelKeyId::INTERFACE_000_SOURCE_NOFILE, name_);
  std::unique_ptr<XmlProjectConstI> document;
  if (kind_ == 1) {
    document = std::make_unique<XmlProjectConstI>(getEnv(), file);
  } else {
    document = std::make_unique<XmlProject2ConstI>(getEnv(), file);
  }
  document->readDocument(in);
  // Stored only after readDocument has returned: if reading throws, document_ stays null and the
  // next call starts over instead of returning a half-read document.
  document_ = std::move(document);
  return document_.get();
}

// Lists the names that a configuration refers to under one kind, in the order collectRefs delivers
// them; a null configName means the default configuration. An unknown configuration gives an empty
// list, not an error, and references without a name are skipped.
std::vector<const char*> KivQelProjectI::collectNames(const char* configName, const char* kind) {
  XmlProjectConstI* document = getDocument();
  const KivXmlElementI* config =
      configName != nullptr ? document->findConfig(configName) : document->findDefaultConfig();
  std::vector<const KivXmlElementI*> refs;
  if (config != nullptr) document->collectRefs(config, kind, refs);
  std::vector<const char*> names;
  for (const KivXmlElementI* ref : refs) {
    const char* name = document->getDecodedAttribute(ref, "name");
    if (name != nullptr) names.push_back(intern(getEnv(), name));
  }
  return names;
}

const char* KivQelProjectI::getModelFile(const char* configName) {
  XmlProjectConstI* document = getDocument();
  const char* shown = configName != nullptr ? configName : "(default)";
  const KivXmlElementI* config =
      configName != nullptr ? document->findConfig(configName) : document->findDefaultConfig();
  // Checked here because collectNames returns an empty list both for a missing configuration and
  // for one without a model, and the two cases raise different errors.
  if (config == nullptr) projectRaise(KivQelKeyId::INTERFACE_057_RUNCFG_MISSING, shown);
  const std::vector<const char*> models = collectNames(configName, "model");
  if (models.empty()) projectRaise(KivQelKeyId::INTERFACE_063_RUNCFG_INVALID, shown);
  // If the configuration refers to several models, the first one is used.
  return models.front();
}

std::vector<const char*> KivQelProjectI::getDataFiles(const char* configName) {
  return collectNames(configName, "data");
}

std::vector<const char*> KivQelProjectI::getSettingsFiles(const char* configName) {
  return collectNames(configName, "setting");
}

KivQelProjectRunConfigurationI* KivQelProjectI::makeRunConfiguration(const char* configName) {
  // The new object keeps a pointer to this project and asks it for file names only in createModel,
  // so the project must still exist when the model is made.
  return new (getEnv()) KivQelProjectRunConfigurationI(this, configName);
}

// ---- run configurations ---------------------------------------------------------------------------

KivQelRunConfigurationI::KivQelRunConfigurationI(KivEnvI* env) : KivDestroyableI(env) {}

// With a definition supplied, createModel opens no model file. Neither the definition nor the data
// source is deleted by the destructor; both stay with the caller.
KivQelRunConfigurationI::KivQelRunConfigurationI(KivQelModelDefinitionI* definition, KivQelDataSourceI* data)
    : KivDestroyableI(definition->getEnv()), definition_(definition), dataFileReader_(data) {}

KivQelRunConfigurationI::KivQelRunConfigurationI(KivEnvI* env, const char* modelFile)
    : KivDestroyableI(env), modelFile_(intern(env, modelFile)) {}

KivQelRunConfigurationI::KivQelRunConfigurationI(KivEnvI* env, const char* modelFile,
                                                 const std::vector<const char*>& dataFiles)
    : KivDestroyableI(env), modelFile_(intern(env, modelFile)) {
  for (const char* name : dataFiles) dataFiles_.push_back(intern(env, name));
}

// Releases what this object created, and does nothing if the environment itself is ending. Endings
// are reported first, while the solvers and the model still exist. The model is then deleted
// before the data sources, definition and model source it was built from, and the solvers end
// last.
KivQelRunConfigurationI::~KivQelRunConfigurationI() {
  if (getEnv()->isEnding()) return;
  // Tests the field instead of calling getSettings(), which would create settings just to report
  // endings.
  if (settings_ != nullptr) {
    KivQelExecutionControllerI* controller = settings_->getExecutionController();
    // own is filled only by ensureSolver. A solver passed to setSorvo or setCP sits in use alone,
    // so it is neither reported nor ended here.
    if (!sorvo_.own.isEmpty()) controller->notifyAlgorithmEnded(sorvo_.own.getImpl());
    if (!cp_.own.isEmpty()) controller->notifyAlgorithmEnded(cp_.own.getImpl());
    if (model_ != nullptr) controller->notifyModelEnded(model_);
  }
  delete model_;
  for (KivQelDataSourceI* source : dataSources_) delete source;
  delete ownDefinition_;
  delete modelSource_;
  delete ownErrorHandler_;
  if (!sorvo_.own.isEmpty()) sorvo_.own.end();
  if (!cp_.own.isEmpty()) cp_.own.end();
}

KivQelErrorHandlerI* KivQelRunConfigurationI::getErrorHandler() {
  if (errorHandler_ == nullptr) {
    // ownErrorHandler_ records that this handler must be deleted here; a handler supplied by the
    // caller is kept in errorHandler_ alone.
    ownErrorHandler_ = new (getEnv()) KivQelDefaultErrorHandlerI(getEnv());
    errorHandler_ = ownErrorHandler_;
  }
  return errorHandler_;
}

KivQelSettingsI* KivQelRunConfigurationI::getSettings() {
  // Default settings are bound to the handler returned at this moment, so creating them may create
  // the default handler too.
  if (settings_ == nullptr) settings_ = new (getEnv()) KivQelSettingsI(getEnv(), getErrorHandler());
  return settings_;
}

// Returns the slot's solver, creating it on the first request. In a slot, use is the solver in
// force, while own is set only if it was created here and must be ended here.
template <class Handle>
auto* KivQelRunConfigurationI::ensureSolver(SolverSlot<Handle>& slot, std::int32_t algorithm) {
  // Checked before anything is created, so the slot is untouched if the check throws.
  if (definition_ != nullptr) definition_->checkAlgorithm(algorithm);
  if (slot.use.isEmpty()) {
    KivQelSettingsI* settings = getSettings();
    slot.own = Handle(KivEnv(getEnv()));
    slot.use = slot.own;
    // Pairs with notifyAlgorithmEnded, which is sent from endOwnSolver or from the destructor.
    settings->getExecutionController()->notifyAlgorithmCreated(slot.own.getImpl());
  }
  return slot.use.getImpl();
}

template <class Handle>
void KivQelRunConfigurationI::endOwnSolver(SolverSlot<Handle>& slot) {
  if (slot.own.isEmpty()) return;
  // Has to precede end(), because the controller is passed the solver's implementation.
  getSettings()->getExecutionController()->notifyAlgorithmEnded(slot.own.getImpl());
  slot.own.end();
  // Emptying own keeps the destructor from reporting and ending the same solver again.
  slot.own = Handle();
}

// Both checks come before the old solver is ended, so a refused replacement leaves the
// configuration as it was.
template <class Handle, class Impl>
void KivQelRunConfigurationI::replaceSolver(SolverSlot<Handle>& slot, Impl* solver, std::int32_t algorithm) {
  refuseWhenClosed();
  if (definition_ != nullptr) definition_->checkAlgorithm(algorithm);
  endOwnSolver(slot);
  // Only use is set; own stays empty, which leaves the new solver's lifetime to the caller.
  slot.use = Handle(solver);
}

KivSorvoI* KivQelRunConfigurationI::getSorvo() { return ensureSolver(sorvo_, KivQelAlgorithmSorvo); }

KivCPI* KivQelRunConfigurationI::getCP() { return ensureSolver(cp_, KivQelAlgorithmCP); }

KivQelModelI* KivQelRunConfigurationI::getModel() {
  if (model_ != nullptr) return model_;
  KivQelModelI* model = createModel();
  if (model == nullptr) projectRaise(KivQelKeyId::INTERFACE_003_MODEL_CANNOT_LOAD);
  // Stored before the controller is told, so the destructor can delete the model even if the
  // notification throws.
  model_ = model;
  getSettings()->getExecutionController()->notifyModelCreated(model_);
  return model_;
}

void KivQelRunConfigurationI::refuseWhenClosed() const {
  if (isClosed()) projectRaise(KivQelKeyId::INTERFACE_050_RUNCFG_CLOSED);
}

void KivQelRunConfigurationI::setSorvo(KivSorvoI* sorvo) { replaceSolver(sorvo_, sorvo, KivQelAlgorithmSorvo); }

void KivQelRunConfigurationI::setCP(KivCPI* cp) { replaceSolver(cp_, cp, KivQelAlgorithmCP); }

void KivQelRunConfigurationI::setErrorHandler(KivQelErrorHandlerI* handler) {
  refuseWhenClosed();
  // Only a default handler made here is deleted; for a caller's handler the pointer is null and
  // this does nothing.
  delete ownErrorHandler_;
  ownErrorHandler_ = nullptr;
  errorHandler_ = handler;
}

void KivQelRunConfigurationI::setSettings(KivQelSettingsI* settings) {
  refuseWhenClosed();
  settings_ = settings;
}

// Opens the files if no definition was supplied, compiles, picks the engine the definition asks
// for and attaches the data. Returns null if compilation fails or the error handler holds errors;
// other failures throw.
KivQelModelI* KivQelRunConfigurationI::createModel() {
  getErrorHandler();
  // modelSource_ is set once a model file has been opened, so a second attempt after a failed
  // compilation stops here.
  if (modelSource_ != nullptr) throw KivQelAssertFailed(projectUnit, 318);
  KivQelSettingsI* settings = getSettings();
  if (definition_ == nullptr) {
    if (modelFile_ == nullptr) throw KivQelAssertFailed(projectUnit, 324);
    // The model name and every data name are tested before the first file is opened.
    refuseOutsidePath(modelFile_);
    for (const char* name : dataFiles_) refuseOutsidePath(name);
    // The source and the definition go straight into fields, so the destructor deletes them even
    // if a later step throws.
    modelSource_ = KivQelOpenModelSource(settings, baseFile_, modelFile_);
    ownDefinition_ = new (getEnv()) KivQelModelDefinitionI(modelSource_, settings);
    definition_ = ownDefinition_;
  }
  if (!definition_->compile() || !getErrorHandler()->ok()) return nullptr;
  // A solver set while definition_ was still null skipped this check in replaceSolver, so it is
  // made up for here.
  if (!cp_.use.isEmpty()) definition_->checkAlgorithm(KivQelAlgorithmCP);
  if (!sorvo_.use.isEmpty()) definition_->checkAlgorithm(KivQelAlgorithmSorvo);
  KivQelModelI* model = nullptr;
  if (definition_->isUsingCP()) {
    KivCPI* cp = getCP();
    cp->setParameterValue(ZovParamLogVerbosity, ZovValueNormal);
    model = KivQelCpModelI::create(settings, definition_, KivCP(cp));
  } else {
    // Called to fill sorvo_.use, which the next line passes on.
    getSorvo();
    model = KivQelSorvoModelI::create(settings, definition_, sorvo_.use);
  }
  if (model == nullptr) throw KivQelAssertFailed(projectUnit, 349);
  // Until the model is stored, nothing else would end it.
  std::unique_ptr<KivQelModelI> guard(model);
  // A supplied data source takes the place of the data files; dataFiles_ is then not read.
  if (dataFileReader_ != nullptr) {
    model->addDataSource(dataFileReader_);
  } else {
    for (const char* name : dataFiles_) {
      // The source is stored before the model sees it, so the destructor deletes it even if
      // addDataSource throws.
      dataSources_.push_back(KivQelOpenDataFile(settings, baseFile_, name));
      model->addDataSource(dataSources_.back());
    }
  }
  return guard.release();
}

// ---- project run configurations -------------------------------------------------------------------

KivQelProjectRunConfigurationI::KivQelProjectRunConfigurationI(KivQelProjectI* project, const char* configName)
    : KivQelRunConfigurationI(project->getEnv()),
      project_(project),
      configName_(intern(project->getEnv(), configName)) {}

KivQelProjectRunConfigurationI::~KivQelProjectRunConfigurationI() = default;

// Fills the fields that the base createModel reads, lets it build the model, then adds the
// project's names and settings files. The fields must be set first, as the base version resolves
// model and data names against baseFile_.
KivQelModelI* KivQelProjectRunConfigurationI::createModel() {
  baseFile_ = project_->getProjectFile();
  modelFile_ = project_->getModelFile(configName_);
  dataFiles_ = project_->getDataFiles(configName_);
  // Until the settings files are applied, nothing else would end the model: a file that cannot be
  // read or applied ends it here, while the solver it was made for is still there.
  std::unique_ptr<KivQelModelI> model(KivQelRunConfigurationI::createModel());
  if (model == nullptr) return nullptr;
  model->setBaseFile(baseFile_);
  // For the default configuration the model receives neither a configuration name nor a project
  // name.
  if (configName_ != nullptr) {
    model->setRunConfigurationName(configName_);
    model->setProjectName(project_->getName());
  }
  const std::vector<const char*> settingsFiles = project_->getSettingsFiles(configName_);
  for (const char* name : settingsFiles) refuseOutsidePath(name);
  model->setSettingsFiles(std::vector<std::string>(settingsFiles.begin(), settingsFiles.end()));
  // The settings files are named relative to the project file's folder.
  const std::string base = baseFile_;
  const std::size_t slash = base.find_last_of("/\\");
  // A base of "work\proj\main" gives "work\proj", and a base without a slash gives an empty
  // folder. The temporary string from substr lives until the call returns, so the pointer is valid
  // throughout it.
  model->applySettingsFiles(slash == std::string::npos ? "" : base.substr(0, slash).c_str());
  return model.release();
}
