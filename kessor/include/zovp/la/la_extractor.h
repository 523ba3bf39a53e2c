// The extraction of modelling-layer objects into the La model of a CP solver.
//
// A KivCPI owns one KivLaExtractorI. The extractor turns each modelling object (variable,
// expression, constraint, objective, model) into one object of the La model it builds into, through
// the object extractor registered for the object's exact run-time type index in its extractor sets
// (the KSR set first, then any set added later). Sub-objects are extracted through the solver's
// KivAlgorithmI::extractOne, so that an operand shared by several expressions gives one shared La
// object, and a model is extracted depth-first, each object once.
//
// How the solver drives it:
//
//   extractor.setModel(&laModel);          // the La model to build into (before the first pass)
//   extractor.reset();                     // before a fresh extraction
//   solver->extractOne(model);             // KivCPI::extractImpl calls extract(e) for every
//                                          // object not extracted before, see below
//   extractor.transferLocations();         // when source locations are wanted
//   extractor.finishPass();                // end of every extraction pass
//
// KivCPI::extractImpl(e, link) must store what extract(e) returns as the link and answer true:
//
//   bool KivCPI::extractImpl(KivExtractableI* e, void*& link) {
//     link = laExtractor_->extract(e);   // a La object, or the model marker for a KivModelI
//     return true;
//   }
//
// since the object extractors read the La object of an operand back with
// KivAlgorithmI::getExtracted. extract never returns null: refusals are exceptions
// (KivAlgorithm::CannotExtractException for a class no set handles, KivAlgorithm::ExtractFailure
// for a value that must be constant and is not, KivCP::MultipleObjException for a second
// objective, KivWrongUsage for forms the solver does not support; a model whose members failed
// with ExtractFailure raises one ExtractFailure after extracting all the others). La objects made
// before an exception stay in the La model.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "kiv/types.h"
#include "zovp/diagnostics/messages.h"
#include "zovp/kernel/allocators.h"
#include "zovp/la/la_array.h"
#include "zovp/la/la_object_watcher.h"

class KivAdvExprPiecewiseLinearI;
class KivAdvPiecewiseFunctionExprI;
class KivParameterI;
class KivArrayI;
class KivExtractableArray;
class KivCPI;
class KivExtractableI;
class KivIntExprI;
class KivLabelCallbackI;
class KivNumExprI;
class KivObjectiveI;
class ZovLaModel;
class ZovLaObject;
class KivLaExtractorI;

// Converts one modelling class. Stateless: one instance serves every object of its class.
class KivLaObjectExtractor {
public:
  virtual ~KivLaObjectExtractor();
  // The La object of the modelling object, or null when it cannot be extracted.
  virtual ZovLaObject* extract(KivLaExtractorI& extractor, KivExtractableI* extractable) const = 0;
  // The size of the extractor object, given back with its memory.
  virtual std::uint64_t getSize() const = 0;
};

// An object extractor that calls one function.
template <ZovLaObject* (*Fn)(KivLaExtractorI&, KivExtractableI*)>
class KivLaFunctionExtractor final : public KivLaObjectExtractor {
public:
  ZovLaObject* extract(KivLaExtractorI& extractor, KivExtractableI* extractable) const override {
    return Fn(extractor, extractable);
  }
  std::uint64_t getSize() const override { return sizeof(KivLaFunctionExtractor); }
};

// A table of object extractors by run-time type index, owned by its extractor (the memory of the
// table and of the registered extractors comes from the extractor's allocator).
class KivLaExtractorSet {
public:
  explicit KivLaExtractorSet(KivLaExtractorI* owner);
  // Destroys every registered extractor and gives its memory back.
  virtual ~KivLaExtractorSet();
  KivLaExtractorSet(const KivLaExtractorSet&) = delete;
  KivLaExtractorSet& operator=(const KivLaExtractorSet&) = delete;

  // Creates and registers the set's object extractors (none in this base).
  virtual void registerAll();

  // Stores the extractor at the index (the table grows with null entries; a later registration at
  // the same index replaces and destroys the earlier one).
  void setExtractor(KivInt typeIndex, KivLaObjectExtractor* extractor);
  // The extractor at the index, null beyond the table or where none is registered.
  KivLaObjectExtractor* getExtractor(KivInt typeIndex) const {
    return typeIndex >= 0 && typeIndex < table_.size ? table_[typeIndex] : nullptr;
  }
  std::int64_t getTableSize() const { return table_.size; }
  ZovAllocator* getAllocator() const;
  KivLaExtractorI* getOwner() const { return owner_; }

  // Makes a function extractor in the owner's allocator and registers it at the index.
  template <ZovLaObject* (*Fn)(KivLaExtractorI&, KivExtractableI*)>
  void registerFunction(KivInt typeIndex) {
    using Extractor = KivLaFunctionExtractor<Fn>;
    void* storage = allocateExtractor(sizeof(Extractor));
    setExtractor(typeIndex, ::new (storage) Extractor());
  }

private:
  void* allocateExtractor(std::uint64_t bytes);
  void destroyExtractor(KivLaObjectExtractor* extractor);

  KivLaExtractorI* owner_;
  ZovLaArray<KivLaObjectExtractor*> table_;
};

// The set of the modelling layer's classes.
class KivLaKSRExtractorSet : public KivLaExtractorSet {
public:
  using KivLaExtractorSet::KivLaExtractorSet;
  void registerAll() override;
};

// The watcher of the La model that the solver extracts its model into: what a collection destroys
// leaves no modelling object extracted to it and no entry in the index table.
class KivLaExtractorI : public ZovLaObjectWatcher {
public:
  // Creates the KSR set and registers its extractors. The La model may be given later (setModel).
  explicit KivLaExtractorI(KivCPI* solver, ZovLaModel* model = nullptr);
  virtual ~KivLaExtractorI();
  KivLaExtractorI(const KivLaExtractorI&) = delete;
  KivLaExtractorI& operator=(const KivLaExtractorI&) = delete;

  KivCPI* getSolver() const { return solver_; }
  ZovLaModel* getModel() const { return model_; }
  void setModel(ZovLaModel* model) { model_ = model; }
  ZovFastAllocator& getAllocator() { return allocator_; }

  // ---- dispatch and the per-object entry -------------------------------------------------------
  virtual bool isQelContext() const { return false; }
  // The object extractor of the extractable: here the entry of its exact class (null when none);
  // an extractor for another language may choose otherwise.
  virtual KivLaObjectExtractor* getObjectExtractor(const KivExtractableI* extractable) const;
  // The first non-null entry at the index among the sets, in the order they were added.
  KivLaObjectExtractor* getObjectExtractorAt(KivInt typeIndex) const;
  // Registers the set's extractors and appends it to the sets consulted (the caller keeps it).
  void addExtractorSet(KivLaExtractorSet* set);
  KivLaKSRExtractorSet* getKSRExtractorSet() const { return ksrSet_; }

  // The La object of an object not extracted before (see the top of this file). The La object is
  // named after the modelling object when it has no name yet, and remembers the first modelling
  // object that produced it (getExtractableOf).
  ZovLaObject* extract(KivExtractableI* extractable);
  // What extract returns for a KivModelI (which has no La object of its own).
  static ZovLaObject* getModelMarker();
  static bool isModelMarker(const ZovLaObject* object) { return object == getModelMarker(); }

  // The La object of an operand, extracted through the solver on its first use. A branching object
  // has no La object: as an operand it raises KivAlgorithm::CannotExtractException.
  ZovLaObject* extractOperand(KivExtractableI* operand);
  // A member of a model: as extractOperand, except that a branching object is extracted into the
  // solver's record of its own and gives the model marker (nothing to add to the La model).
  ZovLaObject* extractMember(KivExtractableI* member);
  // The elements of an extractable array extracted in index order, their La objects wrapped in a
  // La object array (ZovLaObjectArray::make, or ZovLaModel::makeArray with `typed`). Null or empty:
  // an array of length 0.
  ZovLaObject* getObjectArray(KivArrayI* array, bool typed = false);
  // Extracts every element of the array, in index order.
  void extractElements(KivArrayI* array);

  // The source line of a modelling object: its "KivLocationI" property, else the line the solver's
  // pretty printer (the modelling language's) knows; unknown when neither has one.
  ZovLaLocation getSourceLocation(const KivExtractableI* extractable) const;
  // Reports diagnostic 61 ("... is not implemented yet.") about a construct at the object's source
  // line and fails the object's extraction (KivAlgorithm::ExtractFailure); the solver's extraction
  // raises the reports once the model's walk is done (KivCP::PresolveException).
  [[noreturn]] void refuseConstruct(const KivExtractableI* extractable, const char* construct) const;
  // Refuse, with diagnostic 17 ("Value %d is out of range [%d, %d].") at the object's source line,
  // what the engine cannot hold exactly: a constant beyond plus or minus 2^53 - 1 compared with an
  // integer expression or bounding one (before presolve rounds it into the range); a simple
  // integer objective whose value can leave that range on the side it is optimised toward (in the
  // model that is converted).
  void checkIntegerConstants(ZovLaModel& model) const;
  void checkObjectiveRange(ZovLaModel& model) const;
  // An integer expression whose value, from its variables' bounds, may leave that range where a
  // value beyond it could satisfy the constraint using it (the engine has no such value).
  void checkComputedRanges(ZovLaModel& model) const;

private:
  [[noreturn]] void refuseValue(const ZovLaObject* object, long double value) const;

public:
  // The construct of a conditional constraint that the extraction cannot choose.
  static constexpr const char* ConditionOnDecisions =
      "A conditional constraint c ? c1 : c2 whose condition c depends on decision variables";

  // ---- constants, memoised value arrays, trees -------------------------------------------------
  // The solver's model evaluator decides whether an expression depends on decision variables.
  virtual bool dependsOnVariables(KivExtractableI* expression);
  virtual bool canEvaluate(KivNumExprI*) { return true; }
  // The constant value of an expression; KivAlgorithm::ExtractFailure when it is not constant
  // (or null).
  virtual double evalNum(KivNumExprI* expression);
  virtual std::int64_t evalInt(KivNumExprI* expression);
  // The function object of a piecewise-linear application; KivWrongUsage
  // "KivAdvPiecewiseFunctionExprI can be used only in QEL context!" for a function given as a
  // language-level expression (the language runtime's extractor resolves those).
  virtual void* getPiecewiseFunction(KivAdvExprPiecewiseLinearI* expression);
  // The function object of a function expression (of an evaluation at an interval, of forbidden
  // times): the function of a function given by data; the same KivWrongUsage for another one.
  virtual KivParameterI* resolveFunction(KivAdvPiecewiseFunctionExprI* expression);
  // A non-float KivNumVarI (integer or Boolean), else null.
  static KivNumExprI* asDiscreteVar(KivNumExprI* expression);
  // The La integer (float) array of a modelling integer (numeric) array, made once per pass for
  // equal values: the modelling nodes keep copies of the arrays they were given, so two
  // expressions over one array share one La array.
  ZovLaObject* getIntArray(KivArrayI* values);
  ZovLaObject* getFloatArray(KivArrayI* values);
  // A new La constant (no name).
  ZovLaObject* makeConstant(double value);
  // Balanced trees of La conjunctions, disjunctions over list[lo..hi].
  ZovLaObject* makeAndTree(ZovLaObject* const* list, std::int64_t lo, std::int64_t hi);
  ZovLaObject* makeOrTree(ZovLaObject* const* list, std::int64_t lo, std::int64_t hi);

  // ---- bookkeeping -----------------------------------------------------------------------------
  // The modelling object that first produced the La object of that index (null when none).
  KivExtractableI* getExtractableOf(std::int64_t laIndex) const {
    return laIndex >= 0 && laIndex < laIndexTable_.size ? laIndexTable_[laIndex] : nullptr;
  }
  std::int64_t getLaIndexTableSize() const { return laIndexTable_.size; }
  // The ids of the modelling objects extracted to the La object of that index once a second one
  // was (a disjunction or conjunction of one member and its member, expressions the La model
  // shares), the first owner's among them; null while one modelling object alone produced it. The
  // ids are of objects that may since have ended or been extracted otherwise.
  const std::vector<KivInt>* getSharingIds(std::int64_t laIndex) const {
    const auto found = sharingIds_.find(laIndex);
    return found == sharingIds_.end() ? nullptr : &found->second;
  }
  void recordLaIndex(ZovLaObject* laObject, KivExtractableI* extractable);
  // The modelling object that stands for the La object from now on (replacing the first owner).
  void setSourceObject(ZovLaObject* laObject, KivExtractableI* extractable);
  // The objective extracted so far (at most one), and its setting by the objective extractor.
  KivObjectiveI* getObjective() const { return objective_; }
  void setObjective(KivObjectiveI* objective) { objective_ = objective; }
  // The model member whose top-level extraction is under way.
  KivExtractableI* getCurrentMember() const { return currentMember_; }
  void setCurrentMember(KivExtractableI* member) { currentMember_ = member; }
  // Asked before each member of a model: true stops the walk without an error (the solver's time
  // limit). None by default.
  using StopCheck = bool (*)(KivCPI* solver);
  void setStopCheck(StopCheck check) { stopCheck_ = check; }
  bool isStopRequested() const { return stopCheck_ && stopCheck_(solver_); }

  // Recording for a later rollback: while on, every extracted modelling object, and each La object
  // seen for the first time, is listed.
  bool isRecording() const { return recording_; }
  void setRecording(bool on) { recording_ = on; }
  ZovLaArray<KivExtractableI*>& getRecordedExtractables() { return recordedExtractables_; }
  ZovLaPtrArray& getRecordedLaObjects() { return recordedLaObjects_; }
  // Forgets the La object: the solver's link of the modelling object that owns it and the owner.
  void unregisterLaObject(ZovLaObject* laObject);
  // The collection of a watched model destroys the La object: every modelling object extracted to
  // it is no longer extracted, and the index table forgets its owner and sharers.
  void laObjectCollected(ZovLaObject* laObject) override;

  // The modelling objects of the array are being destroyed: what the extractor keeps of them from
  // one extraction to the next goes with them (nothing here), so that an object made later at the
  // address of an ended one does not meet what the ended one left.
  virtual void forgetDestroyed(const KivExtractableArray&) {}

  // ---- forall expansions (filled by the language runtime's extractor) ----------------------------
  // Records the modelling objects a language-level forall generated; the table keeps its own array
  // of them (appended to what the forall had already).
  void addForallExpansion(KivExtractableI* forall, const KivExtractableArray& generated);
  // Appends the objects the forall generated to the array (nothing when it has none); returns it.
  KivExtractableArray& appendForallExpansion(KivExtractableArray& array, KivExtractableI* forall) const;
  // Ends the generated objects (null entries dropped first) and empties the table.
  void endForallExpansions();

  // ---- maintenance passes ----------------------------------------------------------------------
  // Forgets the La index table, the objective, the work arrays and the forall expansions (before a
  // fresh extraction).
  void reset();
  // End of a pass: work arrays and the memo of value arrays go, the tables shrink to their size.
  void finishPass();
  // A worker taking over its master's La model takes over its La index table and objective.
  void copyLaIndexTable(const KivLaExtractorI& other);
  // Gives every La object whose modelling object carries a source location (KivLocationI) that
  // file and line as its location in the La model, with no model-text position.
  void transferLocations();

  // Scratch buffers of the object extractors (valid until the next request).
  std::int64_t* getIntBuffer(std::int64_t n);
  ZovLaObject** getObjectBuffer(std::int64_t n);

  // The label callback found under the solver's property "__ForAll_Callback" (null when none): it
  // is told of each extracted constraint that carries a "__QEL_label" string property.
  KivLabelCallbackI* getLabelCallback() const { return labelCallback_; }
  bool isLabelReporting() const { return labelReporting_; }
  void setLabelReporting(bool on) { labelReporting_ = on; }

private:
  void clearTables();
  void noteSharing(std::int64_t index, const KivExtractableI* owner, const KivExtractableI* other);
  void fetchLabelCallback();
  void reportLabel(KivExtractableI* constraint);

  KivCPI* solver_;
  ZovLaModel* model_;
  ZovFastAllocator allocator_;
  ZovLaArray<KivLaExtractorSet*> sets_;
  ZovLaArray<KivExtractableI*> laIndexTable_;
  std::unordered_map<std::int64_t, std::vector<KivInt>> sharingIds_;
  std::unordered_map<std::string, ZovLaObject*> memo_;
  KivObjectiveI* objective_ = nullptr;
  ZovLaArray<std::int64_t> intWork_;
  ZovLaPtrArray objectWork_;
  bool recording_ = false;
  ZovLaArray<KivExtractableI*> recordedExtractables_;
  ZovLaPtrArray recordedLaObjects_;
  KivLaKSRExtractorSet* ksrSet_ = nullptr;
  KivExtractableI* currentMember_ = nullptr;
  StopCheck stopCheck_ = nullptr;
  std::unordered_map<KivExtractableI*, KivArrayI*> forallExpansions_;
  KivLabelCallbackI* labelCallback_ = nullptr;
  bool labelReporting_ = true;
};
