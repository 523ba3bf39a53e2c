// The model object: a model definition bound to data sources and a solver object.
#pragma once

#include <iosfwd>
#include <memory>

#include "kiv/rtti.h"
#include "kiv/sorvo.h"

class KivAlgorithmI;
class KivModelI;
class KivQelDataSourceI;
class KivQelElementTable;
class KivQelLoader;
class KivQelElementI;
class KivQelModelDefinitionI;
class KivQelSettingsI;
class KivQelModelDefinition;

// Implementation of a model object.
class KivQelModelI : public KivDestroyableI {
  KIV_RTTI_DECLARE(KivQelModelI)
public:
  // The model object takes one use of the definition's settings.
  KivQelModelI(KivEnvI* env, KivQelModelDefinitionI* definition);
  ~KivQelModelI() override;

  KivQelModelDefinitionI* getModelDefinition() const { return definition_; }
  KivQelSettingsI* getSettings() const { return settings_; }

  // Adds a data source; a source already present gives a warning, not an error.
  void addDataSource(KivQelDataSourceI* source);
  KivInt getDataSourceCount() const { return sourceCount_; }
  // Compiles the definition if needed, loads the model and its data and extracts it into the
  // solver object.
  void generate();
  bool isGenerated() const { return generated_; }
  // Runs the model's post-processing after a solve.
  void postProcess();
  // A handle on the element of the generated model with that name (owned by the caller); an
  // unknown name raises GENERATE_200.
  KivQelElementI* getElement(const char* name);
  // The element table and the modelling-layer model of the generation (null before it).
  KivQelElementTable* getElementTable() const { return table_.get(); }
  KivModelI* getGeneratedModel() const { return generatedModel_; }

  // Writes the current solution in the data syntax.
  void printSolution(std::ostream& os);

protected:
  // Hands the generated model to the solver object; a model object without one keeps it.
  virtual void extract(KivModelI* model);
  // The algorithm whose solution the elements answer (none here).
  virtual KivAlgorithmI* getSolvingAlgorithm() const;

private:
  void checkGenerated(const char* operation) const;
  void load();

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
  KivModelI* generatedModel_ = nullptr;
};

// Model object bound to the LP/MIP solver object.
class KivQelSorvoModelI : public KivQelModelI {
  KIV_RTTI_DECLARE(KivQelSorvoModelI)
public:
  KivQelSorvoModelI(KivEnvI* env, KivQelModelDefinitionI* definition, const KivSorvo& sorvo);
  ~KivQelSorvoModelI() override;

  // The solver object given at construction.
  KivSorvo getSorvo() const { return sorvo_; }

protected:
  void extract(KivModelI* model) override;
  KivAlgorithmI* getSolvingAlgorithm() const override;

private:
  KivSorvo sorvo_;
};

// Handle of a model object.
class KivQelModel {
public:
  KivQelModel(KivQelModelI* impl = nullptr) : impl_(impl) {}
  // Makes a KivQelSorvoModelI on the definition's environment; an empty definition raises
  // KivQelException.
  KivQelModel(const KivQelModelDefinition& definition, const KivSorvo& sorvo);

  KivQelModelI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }

private:
  KivQelModelI* impl_;
};
