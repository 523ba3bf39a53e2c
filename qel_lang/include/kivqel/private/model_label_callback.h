// The model object's label callbacks. While a model is extracted, the solver object reports every
// labelled constraint it makes (with the values of the enclosing forall indexes) to the object it
// holds as "__ForAll_Callback": a LabelCallbackBridge, which hands the report to the model
// object's KivQelLabelCallbackI. That callback counts the reports per label, stores each
// constraint into its label's element (KivQelElementTable::setLabeledConstraint, where it serves
// as the labelled constraint being stored) and calls its own label hook.
#pragma once

#include <map>
#include <vector>

#include "kiv/algorithm.h"
#include "kiv/label_callback.h"
#include "kiv/memory.h"
#include "kiv/qel_object.h"
#include "kiv/types.h"
#include "kivqel/private/flatten_indices.h"

class KivExtractableI;
class KivQelElementTable;
class KivQelModelI;
class LabelCallbackBridge;

// The index values of the bridge's current generator context and the map keys computed from
// them. Brought up to date in two steps on request (refresh): the index values are rebuilt when
// the context changed (c1), the keys recomputed when the current instance changed (c2).
class KivQelCallbackContextBase : public KivEnvObjectI {
public:
  // enabled starts as the memory-manager argument (non-null: 1).
  KivQelCallbackContextBase(KivEnvI* env, void* memoryManager);
  ~KivQelCallbackContextBase() override;
  KivQelCallbackContextBase(const KivQelCallbackContextBase&) = delete;
  KivQelCallbackContextBase& operator=(const KivQelCallbackContextBase&) = delete;

  // The index values of the current generator context.
  virtual void getMapIndexArray(std::vector<KivQelObject>& out) = 0;
  // The value evaluated under the current combination.
  virtual void evaluate(KivQelObject& out, const KivQelObject& value) = 0;

  KivInt isEnabled() const { return enabled_; }
  void setEnabled(KivInt enabled) { enabled_ = enabled; }
  // The generator context changed (c1, c3) / the current instance changed (c2).
  void contextChanged() { c1_ = c3_ = 1; }
  void instanceChanged() { c2_ = 1; }
  // Rebuilds the index values when c1 is set, recomputes the keys when c2 is set; both refused
  // with KivQelAssertFailed while the context is not enabled.
  void refresh();
  // refresh, then f3 is cleared and the keys answered (one per index value).
  const std::vector<KivQelObject>& getKeys();

  const std::vector<KivQelObject>& getIndexValues() const { return indexValues_; }
  // The name of each index value's object (null when unnamed).
  const std::vector<const char*>& getIndexNames() const { return indexNames_; }
  const std::vector<KivQelObject>& getIndexCopies() const { return indexCopies_; }
  bool isContextChanged() const { return c3_ != 0; }
  bool isFresh() const { return f3_ != 0; }

private:
  KivInt enabled_;
  std::vector<KivQelObject> indexValues_;
  std::vector<const char*> indexNames_;
  std::vector<KivQelObject> indexCopies_;
  std::vector<KivQelObject> keys_;
  KivInt c1_ = 0;
  KivInt c2_ = 0;
  KivInt c3_ = 0;
  KivInt f1_ = 1;
  KivInt f2_ = 1;
  KivInt f3_ = 1;
  KivQelFlattenIndicesVisitor flatten_;
};

// The context of a label callback: index values and evaluation through its bridge (none while
// the callback is not installed).
class KivQelLabelCallbackContext : public KivQelCallbackContextBase {
public:
  using KivQelCallbackContextBase::KivQelCallbackContextBase;
  ~KivQelLabelCallbackContext() override;

  void getMapIndexArray(std::vector<KivQelObject>& out) override;
  void evaluate(KivQelObject& out, const KivQelObject& value) override;

  LabelCallbackBridge* getBridge() const { return bridge_; }
  void setBridge(LabelCallbackBridge* bridge) { bridge_ = bridge; }

private:
  LabelCallbackBridge* bridge_ = nullptr;
};

// The model object's label callback. It is the labelled constraint that the element table
// questions while storing a report: indexed or not, the constraint (plain or the marker of the
// instance), the keys of the instance's cell and its position among the reports of its label.
class KivQelLabelCallbackI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelLabelCallbackI)
public:
  // The memory manager and the owner are null for every callback the model object makes.
  KivQelLabelCallbackI(KivEnvI* env, void* memoryManager, void* owner);
  // Deletes the bridge (the algorithm's previous "__ForAll_Callback" comes back) and the context.
  ~KivQelLabelCallbackI() override;
  KivQelLabelCallbackI(const KivQelLabelCallbackI&) = delete;
  KivQelLabelCallbackI& operator=(const KivQelLabelCallbackI&) = delete;

  // The label hook of subclasses, called for each report after the constraint was stored.
  virtual void label(const char* name) = 0;

  // Stores the labelled constraints in this element table from now on: the context is enabled.
  void enable(KivQelElementTable* table);
  // Installs a bridge on the algorithm as its "__ForAll_Callback" (KivQelAssertFailed when one is
  // installed already).
  void install(KivAlgorithmI* algorithm);
  // Deletes the bridge (the property reverts); nothing when none is installed.
  void uninstall();
  // The bridge; KivQelAssertFailed when not installed.
  LabelCallbackBridge* getBridge() const;

  // A labelled constraint reported under the name: its position among the reports of that name,
  // then its storage in the element table (when enabled), then the label hook (skipped for a
  // report on a forall itself when the callback has no owner).
  void onLabel(const char* name);

  // ---- the labelled constraint being reported ----
  // Whether the bridge's generator context is open (an instance of a forall).
  bool isIndexed() const;
  // The plain constraint, and the marker that stands for an indexed instance.
  KivExtractableI* getConstraint() const;
  KivExtractableI* getIndexedConstraint() const;
  // The map keys of the instance's cell, one per index value of the generator context.
  const std::vector<KivQelObject>& getKeys();
  // An index value evaluated under the current combination (KivQelAssertFailed without bridge).
  KivQelObject makeKey(const KivQelObject& index);
  KivInt getPosition() const { return position_; }

  KivQelLabelCallbackContext* getContext() const { return context_; }
  KivQelElementTable* getElementTable() const { return elementTable_; }

private:
  LabelCallbackBridge* bridge_ = nullptr;
  void* memoryManager_;
  void* owner_;
  KivQelLabelCallbackContext* context_ = nullptr;
  KivQelElementTable* elementTable_ = nullptr;
  // Per interned label name, the number of reports already made under it.
  std::map<const char*, KivInt> counters_;
  KivInt position_ = -1;
};

// The label callback the model object makes: its label hook does nothing.
class NopLabelCallback final : public KivQelLabelCallbackI {
  KIV_RTTI_DECLARE(NopLabelCallback)
public:
  using KivQelLabelCallbackI::KivQelLabelCallbackI;
  ~NopLabelCallback() override;
  void label(const char* name) override;
};

// The label callback the solver object sees: registered as the algorithm's "__ForAll_Callback"
// for its lifetime (the earlier value comes back when it is deleted); it follows the generator
// contexts and the current instance, tells the context what changed and hands each label to the
// model object's callback.
class LabelCallbackBridge final : public KivAdvLabelCallbackI {
  KIV_RTTI_DECLARE(LabelCallbackBridge)
public:
  LabelCallbackBridge(KivEnvI* env, KivAlgorithmI* algorithm, KivQelLabelCallbackI* labelCallback);
  ~LabelCallbackBridge() override;
  LabelCallbackBridge(const LabelCallbackBridge&) = delete;
  LabelCallbackBridge& operator=(const LabelCallbackBridge&) = delete;

  // The label callback's onLabel; answers 0.
  KivInt label(const char* name) override;
  void update(KivExtractableI* extractable) override;
  void pushContext(KivExtractableI* context) override;
  void popContext(KivExtractableI* context) override;
  void setCurrent(KivExtractableI* extractable, KivExtractableI* marker) override;

  KivAlgorithmI* getAlgorithm() const { return algorithm_; }
  void* getPrevious() const { return previous_; }

private:
  KivAlgorithmI* algorithm_;
  KivQelLabelCallbackI* labelCallback_;
  bool hadPrevious_ = false;
  void* previous_ = nullptr;
};

// Makes the model object's label callback when it has none (on the given environment), enables it
// when the loader saw labelled constraints and installs it on the model object's solver object.
void KivQelInstallLabelCallback(KivQelModelI* model, KivEnvI* env);

// The hook a solver object calls before it extracts a model that it was given to extract later:
// the first call installs the model object's label callback, which ends with that extraction.
// Its end makes the solver object forget it.
class KivQelExtractCallbackI final : public KivAlgorithmExtractCallbackI {
  KIV_RTTI_DECLARE(KivQelExtractCallbackI)
public:
  KivQelExtractCallbackI(KivEnvI* env, KivQelModelI* model);
  ~KivQelExtractCallbackI() override;
  void beginExtract() override;
  void endExtract() override;
  bool isDone() const { return done_ != 0; }

private:
  KivQelModelI* model_;
  KivInt done_ = 0;
};
