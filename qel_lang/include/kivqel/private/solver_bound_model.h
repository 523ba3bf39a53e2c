// What the model objects bound to a solver object share: their creation from settings,
// definition and solver object, and the pretty printer a CP solver object prints modelling objects
// through.
#pragma once

#include <iosfwd>

#include "kivqel/exception.h"
#include "kivqel/model_definition.h"
#include "zovp/solver/cp.h"

class KivAlgorithmI;
class KivQelPrinterI;
class KivQelSettingsI;

// A model object of the class on the definition's environment: a missing definition raises
// KivQelImplMissing (header "include/kivqel/kivqelmodeldefinition", line 159), then missing
// settings (header "include/kivqel/kivqelsettings", line 491).
template <class Model, class Solver>
Model* KivQelCreateBoundModel(KivQelSettingsI* settings, KivQelModelDefinitionI* definition, const Solver& solver) {
  if (definition == nullptr) throw KivQelImplMissing("include/kivqel/kivqelmodeldefinition", 159);
  if (settings == nullptr) throw KivQelImplMissing("include/kivqel/kivqelsettings", 491);
  KivEnvI* env = definition->getEnv();
  return new (env) Model(env, definition, solver, settings);
}

// The name of the algorithm property the pretty printer is installed under.
inline constexpr const char* KivQelCPPrettyPrintProperty = KivCPPrettyPrinterCallbackI::PropertyName;

// Prints modelling objects for a CP solver object as QEL text; installed as the solver object's
// property "__CP_PrettyPrint" for its lifetime (KivQelAssertFailed when one is installed already).
class KivQelCPPrettyPrinter final : public KivCPPrettyPrinterCallbackI {
public:
  KivQelCPPrettyPrinter(KivEnvI* env, KivAlgorithmI* algorithm);
  ~KivQelCPPrettyPrinter() override;
  KivQelCPPrettyPrinter(const KivQelCPPrettyPrinter&) = delete;
  KivQelCPPrettyPrinter& operator=(const KivQelCPPrettyPrinter&) = delete;

  void printExtractable(std::ostream& os, const KivExtractableI* extractable) override;
  // The extractable's name when it has one, else the extractable as an expression.
  void printName(std::ostream& os, const KivExtractableI* extractable, bool flag) override;
  // The start line of the extractable's location in the model, when it has one.
  bool getSourceLine(const KivExtractableI* extractable, const char*& file, std::int32_t& line) const override;

  KivAlgorithmI* getAlgorithm() const { return algorithm_; }
  // The solver object ends first: its properties are left alone from now on.
  void forgetAlgorithm() { algorithm_ = nullptr; }

private:
  KivAlgorithmI* algorithm_;
  KivQelPrinterI* printer_;
};
