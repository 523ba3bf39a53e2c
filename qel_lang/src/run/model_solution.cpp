// The model object's solution getters, solution printing, data exports and display name.
#include <fstream>
#include <iostream>
#include <locale>
#include <sstream>
#include <streambuf>

#include "kiv/env.h"
#include "kiv/symbol_table.h"
#include "kivqel/data_serializer.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_exceptions.h"
#include "kivqel/model_source.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/type.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"
#include "sorvo/sorvo.h"

namespace {

// Writes the prefix before every line that begins through it; nothing is buffered.
class PrefixBuffer : public std::streambuf {
public:
  // The buffer sets up no put area, so the stream library hands every character to overflow(). The
  // target is borrowed, not owned, and has to outlive this object; the prefix is copied.
  PrefixBuffer(std::streambuf* target, const char* prefix) : target_(target), prefix_(prefix) {}

protected:
  // The prefix waits for the first character of a line, so a final newline leaves no lone prefix
  // behind. With the prefix "// ", the text "a\n\nb" comes out as the lines "// a", "// " and "//
  // b": the second newline finds atLineStart_ set, gets its prefix and sets the flag again.
  int_type overflow(int_type c) override {
    // A call with end-of-file carries no character; any value other than eof reports success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (atLineStart_) {
      target_->sputn(prefix_.data(), static_cast<std::streamsize>(prefix_.size()));
      atLineStart_ = false;
    }
    if (traits_type::to_char_type(c) == '\n') atLineStart_ = true;
    return target_->sputc(traits_type::to_char_type(c));
  }
  int sync() override { return target_->pubsync(); }

private:
  std::streambuf* target_;
  std::string prefix_;
  bool atLineStart_ = true;
};

// The element's type, without resolving it when it is still pending.
const KivQelType* elementType(KivQelElementTable& table, const char* name) {
  if (table.isPending(name)) return table.getPendingType(name);
  const KivQelValue* value = table.find(name);
  return value != nullptr ? value->getType() : nullptr;
}

// For an array the innermost item type decides, so an array of decision variables is classed like
// a single one. A null type passes through, and the callers test for it.
const KivQelType* modelSolutionLeafType(const KivQelType* type) {
  return type != nullptr && type->isArray() ? type->asArray()->getInnermostItemType() : type;
}

// A leading dot marks an internal name. The name must not be null; an empty one is not internal.
bool isInternalName(const char* name) { return name[0] == '.'; }

// A leaf that reports itself as a decision expression is refused here even if it also counts as a
// decision variable.
bool isDecisionVariableElement(KivQelElementTable& table, const char* name) {
  const KivQelType* leaf = modelSolutionLeafType(elementType(table, name));
  return leaf != nullptr && leaf->isDecisionVariable() && !leaf->isDecisionExpression() && !isInternalName(name);
}

// Internal names are not filtered here, unlike in the test above; exportInternalData() checks them
// itself.
bool isDecisionExpressionElement(KivQelElementTable& table, const char* name) {
  const KivQelType* leaf = modelSolutionLeafType(elementType(table, name));
  return leaf != nullptr && leaf->isDecisionExpression();
}

// Restores the setting "displayPrecision" when the export returns, also by an exception.
class PrecisionGuard {
public:
  // The old precision is saved in the initializer list, before the body overwrites it.
  explicit PrecisionGuard(KivQelSettingsI* settings) : settings_(settings), saved_(settings->getDisplayPrecision()) {
    settings_->setDisplayPrecision(-1);
  }
  ~PrecisionGuard() { settings_->setDisplayPrecision(saved_); }
  // A copy would write the saved precision back a second time, possibly over a newer value.
  PrecisionGuard(const PrecisionGuard&) = delete;
  PrecisionGuard& operator=(const PrecisionGuard&) = delete;

private:
  KivQelSettingsI* settings_;
  KivInt saved_;
};

// This has to stay equal to the position of "USER" in the profiler's table of section names, which
// is indexed by kind.
constexpr int modelSolutionUserSection = 10;

// The time of an export is the runtime's: the "USER" section closes and opens again.
void userSectionPause(KivQelSettingsI* settings) {
  KivQelProfilerI* profiler = settings->getProfiler();
  // Without a profiler there is nothing to split.
  if (profiler == nullptr) return;
  profiler->closeSection(modelSolutionUserSection);
  profiler->beginSection(modelSolutionUserSection, nullptr);
}

}  // namespace

// ---- getters ----------------------------------------------------------------------------------------

KivQelSolutionGetterI* KivQelModelI::makeSolutionGetter() {
  return new (env_) KivQelDefaultSolutionGetterI(env_, getAlgorithm(), this);
}

// A pool solution chosen by selectPoolSolution() wins. Otherwise the default getter is made on the
// first call and kept for later ones.
KivQelSolutionGetterI* KivQelModelI::getSolutionGetter() {
  if (activeGetter_ != nullptr) return activeGetter_;
  if (defaultGetter_ == nullptr) defaultGetter_ = makeSolutionGetter();
  return defaultGetter_;
}

// A negative index goes back to the default solution. With 3 solutions in the pool, 0 to 2 are
// accepted and 3 returns false. Each false return leaves the current selection and the element
// handles as they were.
bool KivQelModelI::selectPoolSolution(KivInt index) {
  if (!isSorvoModel()) return false;
  if (index < 0) {
    activeGetter_ = nullptr;
    // The kept handles read the solution of the getter they were made with.
    dropElementHandles();
    return true;
  }
  // The cast relies on the isSorvoModel() test above.
  auto* sorvo = static_cast<KivSorvoI*>(getAlgorithm());
  if (sorvo == nullptr || index >= SVOLgetsolnpoolnumsolns(sorvo->getSorvoEnv(), sorvo->getSorvoProblem())) {
    return false;
  }
  // One pool getter serves all pool solutions; a new selection only changes its index.
  if (poolGetter_ == nullptr) poolGetter_ = makeSolutionPoolGetter();
  if (poolGetter_ == nullptr) return false;
  activeGetter_ = poolGetter_;
  static_cast<KivQelSorvoSolutionPoolGetterI*>(poolGetter_)->setPoolIndex(index);
  // This is needed even when the pool getter was already active: it is the same object, but it now
  // reads another solution.
  dropElementHandles();
  return true;
}

KivQelSolutionGetterI* KivQelSorvoModelI::makeSolutionGetter() {
  return new (env_) KivQelSorvoSolutionGetterI(env_, sorvo_.getImpl(), this);
}

// selectPoolSolution() casts the result to this getter class, so another class returned here would
// break setPoolIndex().
KivQelSolutionGetterI* KivQelSorvoModelI::makeSolutionPoolGetter() {
  return new (env_) KivQelSorvoSolutionPoolGetterI(env_, sorvo_.getImpl(), this);
}

void KivQelModelI::ensureSolution() {
  // The getter is asked last, so none is created for a model that has not been generated.
  if (generatedModel_ == nullptr || !generated_ || !getSolutionGetter()->hasSolution()) {
    throw KivQelNoSolutionAvailable();
  }
}

// ---- printing and exports ------------------------------------------------------------------------------

template <class Select>
void KivQelModelI::writeElements(std::ostream& os, const char* name, Select select) {
  KivQelDataSerializerI serializer(env_, settings_, os, name);
  serializer.setSolutionGetter(getSolutionGetter());
  if (table_ == nullptr) return;
  for (const char* element : table_->getDeclaredNames()) {
    // The selection runs first, so the value to write is looked up only for elements that will be
    // written.
    if (!select(*table_, element)) continue;
    const KivQelValue* value = table_->find(element);
    if (value != nullptr) serializer.writeElement(element, *value);
  }
}

void KivQelModelI::printSolution(std::ostream& os, const char* name) {
  ensureSolution();
  KivQelDataSerializerI serializer(env_, settings_, os, name);
  serializer.setSolutionGetter(getSolutionGetter());
  serializer.setIntegersRelaxed(integerRelaxation_ != nullptr);
  if (table_ == nullptr) return;
  {
    // The header goes straight into the buffer of os, line by line behind "// ", so it keeps its
    // place before the data written later. The temporary stream has its own format flags and
    // leaves those of os alone.
    PrefixBuffer prefixBuffer(os.rdbuf(), "// ");
    std::ostream prefixed(&prefixBuffer);
    getSolutionGetter()->printHeader(prefixed, true);
    prefixed.flush();
  }
  os << '\n';
  serializer.startLine();
  if (integerRelaxation_ != nullptr) serializer.printComment("all integer decision variables converted to float");
  for (const char* element : table_->getDeclaredNames()) {
    // Decision expressions and internal names are dropped by this test; declaration order is kept.
    if (!isDecisionVariableElement(*table_, element)) continue;
    const KivQelValue* value = table_->find(element);
    if (value != nullptr) serializer.writeElement(element, *value);
  }
}

void KivQelModelI::exportExternalData(std::ostream& os, const char* name) {
  userSectionPause(settings_);
  writeElements(os, name, [](KivQelElementTable& table, const char* element) {
    return table.isExternal(element) && !isInternalName(element);
  });
}

void KivQelModelI::exportInternalData(std::ostream& os, const char* name) {
  userSectionPause(settings_);
  writeElements(os, name, [](KivQelElementTable& table, const char* element) {
    // Decision variables and expressions are recognised by leaf type, so arrays of them are left
    // out too. The internal-name test stands alone because a dotted decision variable fails
    // isDecisionVariableElement() and would otherwise slip through.
    return !table.isExternal(element) && !isInternalName(element) && !isDecisionVariableElement(table, element) &&
           !isDecisionExpressionElement(table, element);
  });
}

void KivQelModelI::exportExternalDataToSetting() { exportToSetting(settings_->getExportExternalData(), true); }

void KivQelModelI::exportInternalDataToSetting() { exportToSetting(settings_->getExportInternalData(), false); }

void KivQelModelI::exportToSetting(const char* target, bool external) {
  // A null or empty target means that no export is wanted.
  if (target == nullptr || target[0] == '\0') return;
  KivQelModelSourceI* source = definition_->getModelSource();
  // The refusal comes before the file is opened, so an existing file is not truncated for a
  // compiled model.
  if (source != nullptr && source->isCompiled()) throw KivEncryptedModelException();
  PrecisionGuard precision(settings_);
  // Only the first character counts: a target that begins with "-" goes to standard output, and
  // the serializer then gets no name.
  if (target[0] == '-') {
    if (external) {
      exportExternalData(std::cout, nullptr);
    } else {
      exportInternalData(std::cout, nullptr);
    }
    return;
  }
  const char* path = settings_->getResourceResolver()->resolve(baseFile_, target);
  std::ofstream file(path, std::ios::out | std::ios::trunc);
  const char* name = modelName_ != nullptr ? modelName_ : definition_->getName();
  if (external) {
    exportExternalData(file, name);
  } else {
    exportInternalData(file, name);
  }
  file.close();
}

// ---- names -------------------------------------------------------------------------------------------------

const char* KivQelModelI::getDisplayName() {
  // The text is built once, so a later setModelName() does not change a display name that was
  // already asked for.
  if (displayName_ == nullptr) {
    std::ostringstream text;
    // The text must not depend on the process's global locale.
    text.imbue(std::locale::classic());
    const char* name = modelName_ != nullptr ? modelName_ : definition_ != nullptr ? definition_->getName() : nullptr;
    // The object's address tells apart models that share a name.
    text << (name != nullptr ? name : "KivQelModel") << "-" << static_cast<const void*>(this);
    // The symbol's name is kept because the stream's text ends with this block.
    displayName_ = env_->makeSymbol(text.str().c_str())->getName();
  }
  return displayName_;
}

namespace {
// Null stays null, which lets the readers fall back, for example from modelName_ to the
// definition's name.
const char* internOrNull(KivEnvI* env, const char* text) {
  return text != nullptr ? env->makeSymbol(text)->getName() : nullptr;
}
}  // namespace

void KivQelModelI::setModelName(const char* name) { modelName_ = internOrNull(env_, name); }

void KivQelModelI::setBaseFile(const char* path) { baseFile_ = internOrNull(env_, path); }

void KivQelModelI::setRunConfigurationName(const char* name) { runConfigurationName_ = internOrNull(env_, name); }

void KivQelModelI::setProjectName(const char* name) { projectName_ = internOrNull(env_, name); }

void KivQelModelI::setSettingsFiles(const std::vector<std::string>& files) {
  // An empty list keeps the earlier files, so this method cannot clear them.
  if (!files.empty()) settingsFiles_ = files;
}
