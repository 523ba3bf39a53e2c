// The language runtime's expander: copies modelling objects with every part that the model
// evaluator can already compute replaced (bound indexes by their values, chosen branches of
// conditionals, unrolled foralls and aggregates), and expands foralls into a target model. What a
// class is replaced by is decided by inner extractors held in tables indexed by run-time type index.
#pragma once

#include <memory>
#include <unordered_set>
#include <vector>

#include "kiv/exception.h"
#include "kiv/expander.h"
#include "kiv/qel_object.h"

class KivAdvExpanderI;
class KivAdvModelEvaluatorI;
class KivComprehensionI;
class KivEvalExprI;
class KivExtractableArray;
class KivModelI;
class KivQelModelEvaluatorI;

// Decides what one modelling class becomes in a copy: a replacement, the object itself (kept
// shared), or null (the object is cloned and its children offered one by one).
class KivExpanderInnerExtractor {
public:
  virtual ~KivExpanderInnerExtractor();
  virtual KivExtractableI* extract(KivAdvExpanderI* expander, KivAdvModelEvaluatorI* evaluator,
                                   KivExtractableI* object) = 0;
};

// One table of inner extractors, indexed by the run-time type index of the class they handle.
class KivExpanderExtractor {
public:
  explicit KivExpanderExtractor(KivEnvI* env) : env_(env) {}
  virtual ~KivExpanderExtractor();
  KivExpanderExtractor(const KivExpanderExtractor&) = delete;
  KivExpanderExtractor& operator=(const KivExpanderExtractor&) = delete;

  // A table of 128 empty entries.
  virtual void initTable();
  // Doubles the table until it holds at least n entries.
  virtual void growTable(KivInt n);
  virtual bool hasHandler(KivInt typeIndex) const;
  // Fills the table.
  virtual void registerAll() = 0;

  KivExpanderInnerExtractor* getHandler(KivInt typeIndex) const { return table_[std::size_t(typeIndex)].get(); }
  KivInt getTableSize() const { return KivInt(table_.size()); }
  // Stores the inner extractor (taken over) at the type index, replacing an earlier one.
  void registerHandler(KivInt typeIndex, KivExpanderInnerExtractor* inner);

protected:
  KivEnvI* env_;

private:
  std::vector<std::unique_ptr<KivExpanderInnerExtractor>> table_;
};

// The first table: variables, indexes, ranges, tuple cells, values read in tuple fields, positions,
// items and neighbours in sets, foralls, and/or aggregates, aggregate expressions, array elements,
// items of collected arrays, products, quotients and conditionals.
class KivExpanderCommonExtractor : public KivExpanderExtractor {
public:
  using KivExpanderExtractor::KivExpanderExtractor;
  ~KivExpanderCommonExtractor() override;
  void registerAll() override;
};

// The table of collected maps (the arrays of comprehensions that global constraints take): a map
// whose items can be enumerated becomes a map over 0..n-1 holding them.
class KivExpanderCPExtractor : public KivExpanderExtractor {
public:
  using KivExpanderExtractor::KivExpanderExtractor;
  ~KivExpanderCPExtractor() override;
  void registerAll() override;
};

// The table of scheduling objects: decision objects stay shared, elements of arrays of them are
// looked up once their keys are bound.
class KivExpanderSchedulingExtractor : public KivExpanderExtractor {
public:
  using KivExpanderExtractor::KivExpanderExtractor;
  ~KivExpanderSchedulingExtractor() override;
  void registerAll() override;
};

// Receives the objects of an expansion one at a time (KivAdvExpanderI::expandEach), each while the
// copy it belongs to still lives.
class KivExpansionSink {
public:
  virtual ~KivExpansionSink();
  // An object of the expansion: an instance of a forall, a member of an instance whose body is an
  // and, or the copy of another object (an element of it when it is a model). Answers whether the
  // sink keeps the object past the call; the copy it belongs to then goes to keep() instead of
  // being ended.
  virtual bool receive(KivExtractableI* object) = 0;
  // A copy holding objects the sink kept: the sink ends it (KivAdvExpanderI::endCopy) when it is
  // done with them. Null when the objects kept are the expanded object's own (nothing to end).
  virtual void keep(KivExtractableI* copy) = 0;
};

class KivAdvExpanderI : public KivExpanderI {
public:
  explicit KivAdvExpanderI(KivEnvI* env);
  ~KivAdvExpanderI() override;

  // The extracted object of an extractable is its copy with substitution.
  bool extractImpl(KivExtractableI* extractable, void*& object) override;
  // Refused (false) while an expansion runs, except for the copies it ends; accepted otherwise.
  bool removeImpl(KivExtractableI* extractable, void* object) override;
  bool changeImpl(KivChange* change, void*& object, KivExtractableI* extractable) override;
  bool solve() override;
  KivInt getStatus() const override;
  // KivAlgorithm::NoObjectiveException.
  KivNum getObjValue() override;
  // KivNotImplemented.
  KivNum getValue(KivObjectiveI* objective) override;
  KivNum getValue(KivNumVarI* var) override;
  using KivExpanderI::getValue;
  void clearExtracted() override;

  // The common table, then the extractors of the environment's expander-extractor hook.
  virtual void installExtractors();
  void addExtractor(KivExpanderExtractor* extractor);
  // Expands the object into the target model (see expandInto); key and value, both null or both
  // given, name the string property of the labelled part sought.
  void expand(KivModelI* target, KivExtractableI* object, void* key, void* value) override;
  // A forall into its instances (the labelled part of it when a key is given), any other object
  // into its copy with substitution; the copy of a model gives its elements. Returns the number
  // of objects the expansion produced.
  KivInt expandInto(KivModelI* target, KivExtractableI* object, const char* key, const char* value);
  // The expansion of expandInto without a label, streamed: each object it produces goes to the sink
  // as soon as it is made, and the copy it belongs to is ended right after (unless the sink keeps
  // it), so that an expansion of any size holds one instance at a time. An object other than a
  // forall is copied without being extracted (no tables to clear after it). Returns the number of
  // objects handed to the sink; KivAlgorithm::CannotExtractException when a part cannot be expanded.
  KivInt expandEach(KivExtractableI* object, KivExpansionSink& sink);
  // Ends a copy the expansion made, with what it alone holds, without looking for other users of it
  // (nothing but the receiver of the expansion has seen it): the cost follows the copy's size, not
  // the environment's. The original objects a copy shares are never ended (nor decision variables).
  void endCopy(KivExtractableI* copy);
  // A linear term (of that very class) normalised, as the elements of an expansion are.
  static void normalizeIfLinTerm(KivExtractableI* object);
  // The item of a decision-expression map with index parameters: the template copied with each
  // formal bound to its actual; an actual expression whose value is not a key of its dimension
  // raises KivMapOutOfBoundException (map, value, template). Nothing of the bindings survives.
  KivIntExprI* instantiateIntDExpr(KivExtractableI* generic, KivAbstractMapI* lightMap, const KivArray& indexers,
                                   const KivQelObjectArray& indexVariables,
                                   const KivQelObjectArray& subscripts) override;
  KivNumExprI* instantiateNumDExpr(KivExtractableI* generic, KivAbstractMapI* lightMap, const KivArray& indexers,
                                   const KivQelObjectArray& indexVariables,
                                   const KivQelObjectArray& subscripts) override;

  // The replacement the first table with a handler for the object's class answers, or null.
  KivExtractableI* substitute(KivExtractableI* extractable) override;

  // An iterator over the integer set of the generator's collection, made on the allocator; other
  // collections are refused as by the algorithm base.
  KivIntDataIterator* evalForAll(KivGenAlloc* allocator, KivGeneratorI* generator) override;

  KivAdvModelEvaluatorI* getEvaluator();
  // Extracts the expression into the evaluator unless it holds a decision expression. The objects
  // found free of decision expressions are remembered until the expansion ends a copy or ends, so
  // that asking again for the links of a chain looks at each object once.
  bool extractIfGround(KivExtractableI* expression);
  // The link of a product or quotient chain whose copy the chain's walk is asking for (its rule
  // does not walk again), else null.
  KivExtractableI* chainLinkAhead = nullptr;
  // Whether the evaluator can iterate the comprehension now.
  bool isComprehensionEvaluable(KivComprehensionI* comprehension);
  // The elements of the model, a sub-model replaced by its elements, recursively.
  static void collectModelContents(KivModelI* model, KivExtractableArray& out);

  // Configuration set by the callers before an expansion.
  KivInt forallBudget = 1;
  KivInt aggregateBudget = 0;
  bool nameInstances = false;
  bool instantiatingDExpr = false;
  // Whether an integer quotient by a bound 0 and an element at a bound index outside its array
  // stay as they are (they have no value: what holds them fails in the engine) instead of raising,
  // as a model that is written keeps them.
  bool keepValueless = false;
  KivInt instanceLimit = 9007199254740991LL;
  // Objects produced by the running expansion.
  KivInt expansionCount = 0;
  bool isExpanding() const { return expanding_; }
  void reset();

private:
  KivExtractableI* instantiateDExpr(KivExtractableI* generic, KivAbstractMapI* lightMap, const KivArray& indexers,
                                    const KivQelObjectArray& formals, const KivQelObjectArray& actuals);
  // The instances go to the target model, or to the sink when one is given (the target is then
  // unused).
  KivInt expandForAll(KivModelI* target, KivExtractableI* forall, const char* key, const char* value,
                      KivExpansionSink* sink = nullptr);

  std::vector<std::unique_ptr<KivExpanderExtractor>> extractors_;
  // Objects known to hold no decision expression (see extractIfGround).
  std::unordered_set<const KivExtractableI*> ground_;
  bool expanding_ = false;
  // While a copy ends (endCopy), changes are accepted during an expansion.
  bool endingCopy_ = false;
};

// A formal and an actual of a decision-expression item that cannot be bound to each other; it
// carries the template, the formals and the actuals of the failed instantiation.
class KivMismatchDExprSubstitution : public KivException {
public:
  explicit KivMismatchDExprSubstitution(const char* message);
  KivMismatchDExprSubstitution(const KivMismatchDExprSubstitution&) = default;
  ~KivMismatchDExprSubstitution() override;
  // The message, then the template's display when there is one.
  void print(std::ostream& os) const override;
  void setContext(KivExtractableI* generic, const KivQelObjectArray& formals, const KivQelObjectArray& actuals);
  KivExtractableI* getTemplate() const { return template_; }
  const KivQelObjectArray& getFormals() const { return formals_; }
  const KivQelObjectArray& getActuals() const { return actuals_; }

private:
  KivExtractableI* template_ = nullptr;
  KivQelObjectArray formals_;
  KivQelObjectArray actuals_;
};

// Restores a configuration field of the expander when the scope ends, also by an exception.
template <class T>
class KivExpanderSaved {
public:
  explicit KivExpanderSaved(T& field) : field_(field), saved_(field) {}
  ~KivExpanderSaved() { field_ = saved_; }
  KivExpanderSaved(const KivExpanderSaved&) = delete;
  KivExpanderSaved& operator=(const KivExpanderSaved&) = delete;

private:
  T& field_;
  T saved_;
};

// Turns the model evaluator's merging of nested foralls and aggregates off (when asked) for the
// life of the object and restores it when the scope ends, also by an exception.
class KivExpanderFlatteningOff {
public:
  KivExpanderFlatteningOff(KivAdvModelEvaluatorI* evaluator, bool off);
  ~KivExpanderFlatteningOff();
  KivExpanderFlatteningOff(const KivExpanderFlatteningOff&) = delete;
  KivExpanderFlatteningOff& operator=(const KivExpanderFlatteningOff&) = delete;

private:
  KivQelModelEvaluatorI* evaluator_;
  bool saved_ = false;
};

// A node of the evaluator holds a value: false for a null node and instead of the evaluator's
// errors.
bool KivQelTryEvalAny(KivEvalExprI* node);
// The node's collection is computed, false instead of the evaluator's errors.
bool KivQelTryEvalCollection(KivEvalExprI* node);

// The expander factory of the language runtime: a new KivAdvExpanderI.
KivAlgorithmI* KivQelMakeExpander(KivEnvI* env);
// Makes KivQelMakeExpander the environment's expander factory (nothing when it already is).
void KivQelInstallExpander(KivEnvI* env);
// The environment's expander-extractor hook of the language runtime: appends the collected-map
// table and then the scheduling table to the expander (an algorithm of another class: nothing).
void KivQelInstallExpanderExtractors(KivAlgorithmI* expander);
