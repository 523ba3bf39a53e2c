// The CP extractors of a solver: solver-side objects that take part in extracting a modelling-layer
// model and that give the modelling layer access to the solver's current solution.
//
// Every solver owns one extractor manager, filed in its environment's plug-in registry under
// "CPExtract". The add-on filed under the same name gives each manager the default extractor,
// which holds the solver's one objective, installs the process-wide CP hooks (once per process)
// and gives the solver its evaluation helper. Other extractors (the modelling language's) join the
// manager's list.
#pragma once

#include <cstdint>

#include "kiv/array.h"
#include "kiv/extractable.h"
#include "kiv/plugin.h"
#include "kiv/rtti.h"
#include "kiv/types.h"
#include "zovp/kernel/constraint.h"
#include "zovp/solver/stage_entries.h"

class KivCPI;
class KivExtractableI;
class KivIntExprI;
class KivObjectiveI;

// The name the managers and the default extractor's add-on are filed under.
inline constexpr const char* KivCPExtractorRegistryName = "CPExtract";

// What the solver keeps for an extracted object that became an engine constraint of its own (a
// branching object): the constraint, a state word and the constraint's linear part (none: the
// solver keeps no linear relaxation). Made on the solver's extraction heap.
struct KivKSRConstraintRecord {
  ZovKSRConstraintI* constraint;
  std::int64_t state;
  void* linear;
};

// The engine constraint of a branching object: it stands for the object in the engine and
// constrains nothing.
class ZovToBranchI final : public ZovKSRConstraintI {
public:
  explicit ZovToBranchI(ZovManagerI* manager) : ZovKSRConstraintI(manager) {}
  void post() override {}
  void propagate() override {}
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovToBranchI>(); }
  // "ZovToBranchI", or the name.
  void display(std::ostream& os) const override;
};

class KivKSRCPExtractorI : public KivRtti {
  KIV_RTTI_DECLARE(KivKSRCPExtractorI)
public:
  explicit KivKSRCPExtractorI(KivCPI* solver) : solver_(solver) {}
  ~KivKSRCPExtractorI() override;
  KivKSRCPExtractorI(const KivKSRCPExtractorI&) = delete;
  KivKSRCPExtractorI& operator=(const KivKSRCPExtractorI&) = delete;

  // Forgets everything tied to the extracted model.
  virtual void clearExtraction() {}
  // A new extractor of the same kind for the solver (this extractor's own when null); the caller
  // owns it.
  virtual KivKSRCPExtractorI* makeClone(KivCPI* solver) const;
  // Gets ready for a new extraction.
  virtual void prepareExtraction() {}

  KivCPI* getSolver() const { return solver_; }
  KivKSRCPExtractorI* getNext() const { return next_; }

private:
  friend class KivKSRSolverExtractorManagerI;
  KivCPI* solver_;
  KivKSRCPExtractorI* next_ = nullptr;
};

class KivKSRDefaultCPExtractorI : public KivKSRCPExtractorI {
  KIV_RTTI_DECLARE(KivKSRDefaultCPExtractorI)
public:
  // Installs the process-wide hooks (not in a worker of a parallel search) and the plain
  // evaluation helper.
  explicit KivKSRDefaultCPExtractorI(KivCPI* solver);
  ~KivKSRDefaultCPExtractorI() override;

  void clearExtraction() override;
  void prepareExtraction() override;

  // The one objective extracted into the solver, or null.
  KivObjectiveI* getObjective() const { return objective_; }
  void setObjective(KivObjectiveI* objective) { objective_ = objective; }

  // The expressions that take part in the variable list, in the order they were listed.
  void addVariable(KivIntExprI* expression, bool excluded = false);
  // The listed expressions that are not excluded and whose engine expression has an index, in list
  // order; the solver's modelling expressions that a search leaves unfixed are told from it.
  KivExtractableArray getVariables() const;

  // The record of a branching object met while the solver extracts a model: a new ZovToBranchI
  // (of the solver's engine manager) wrapped in a record of state 1 without linear part, both on
  // the solver's extraction heap. Nothing else is done.
  static KivKSRConstraintRecord* makeToBranchRecord(KivCPI* solver);

private:
  struct VariableNode {
    KivIntExprI* expression;
    KivInt excluded;
    VariableNode* next;
  };
  void releaseVariables();
  // The plain helper, unless the solver already has exactly that kind.
  void installHelper();

  KivObjectiveI* objective_ = nullptr;
  VariableNode* variables_ = nullptr;
  VariableNode* lastVariable_ = nullptr;
};

// The extractors of one solver, filed in the environment's registry under "CPExtract". It owns
// them: the default extractor and the listed ones go with it.
class KivKSRSolverExtractorManagerI : public KivPlugIn {
  KIV_RTTI_DECLARE(KivKSRSolverExtractorManagerI)
public:
  explicit KivKSRSolverExtractorManagerI(KivCPI* solver);
  ~KivKSRSolverExtractorManagerI() override;

  // A default extractor becomes the default one (an earlier one is deleted); any other goes to the
  // head of the list. The manager owns the extractor from the call on.
  void add(KivKSRCPExtractorI* extractor);
  // clearExtraction of every listed extractor (head first), then of the default one.
  void clearAllExtractors();
  // prepareExtraction of the default extractor, then of every listed one.
  void prepareAllExtractors();
  // Adds a clone of every listed extractor of the other manager, so that the list has the other
  // list's order; the other's default extractor is not cloned.
  void cloneExtractorsFrom(const KivKSRSolverExtractorManagerI& other);
  // Whether a listed extractor (not the default one) is exactly of the class of the token.
  bool hasExtractorOfType(KivTypeToken token) const;

  KivCPI* getSolver() const { return solver_; }
  KivKSRDefaultCPExtractorI* getDefaultExtractor() const { return defaultExtractor_; }
  KivKSRCPExtractorI* getExtractors() const { return extractors_; }

private:
  KivCPI* solver_;
  KivKSRCPExtractorI* extractors_ = nullptr;
  KivKSRDefaultCPExtractorI* defaultExtractor_ = nullptr;
};

// Gives every manager filed under "CPExtract" its default extractor. One per environment.
class KivKSRDefaultCPExtractorPlugInAddon : public KivPlugInAddon {
  KIV_RTTI_DECLARE(KivKSRDefaultCPExtractorPlugInAddon)
public:
  explicit KivKSRDefaultCPExtractorPlugInAddon(KivEnvI* env) : KivPlugInAddon(env) {}
  ~KivKSRDefaultCPExtractorPlugInAddon() override;
  // KivWrongUsage "Wrong plugin for the solver default extractor" unless the plug-in is exactly a
  // solver extractor manager.
  void attachTo(KivPlugIn* plugIn) override;
  void detachFrom(KivPlugIn*) override {}
};

// KivCPAttachExtractorManager, KivCPDetachExtractorManager: zovp/solver/stage_entries.h.

// The process-wide CP hooks of the modelling classes, stored once per process under the global
// environment mutex.
void KivCPInstallHooks();
bool KivCPHooksInstalled();

// The objective rule: a solver takes one objective. The same objective again is accepted; another
// one raises KivCP::MultipleObjException (code -1, "KivCP can not handle more than one objective
// object") carrying the refused objective, and the first one stays.
void KivCPExtractObjective(KivCPI* solver, KivObjectiveI* objective);
// The objective the solver's La extractor accepted becomes the default extractor's.
void KivCPRecordObjective(KivCPI* solver, KivObjectiveI* objective);
// The objective leaves the solver: at once while a model is being extracted, else by a change
// queued until the pending changes are applied.
void KivCPDropObjective(KivCPI* solver);
