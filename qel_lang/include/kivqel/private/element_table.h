// The element table of a generated model: every declared element by name, pending until its
// initializer first runs (lazy resolution), then resolved to its value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kiv/qel_object.h"
#include "kivqel/exception.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/value.h"

class KivEnvI;
class KivExtractableI;
class KivMapI;
class KivQelErrorHandlerI;
class KivQelMadrigoFactory;
class KivTupleSchemaI;
class KivTupleI;
class KivTupleMapI;
class KivTupleSetI;
class KivAdvPiecewiseFunctionI;
class KivCumulFunctionExprI;
class KivStateFunctionExprI;
class KivQelInitializer;
class KivQelLabelCallbackI;
class KivQelSettingsI;
class KivQelSolutionGetterI;
class KivQelElementI;
class KivQelElementIteratorI;

class KivRttiEnvObjectI;

// The name text of an object in the names of its solution collections: its name when it has one,
// else its class name, "-" and its address in hexadecimal.
std::string KivQelSolutionNameText(const KivRttiEnvObjectI* object, const char* name);
// Gives up a solution collection received without name (not cached): one reference less where
// collections are counted, else the collection ends.
// A tuple ends with the set it was made in.
void KivQelReleaseSolutionCollection(KivRttiEnvObjectI* collection);
// The solution of a cumul (state: true) function under the getter as a new step function: the
// ends of its segments but the last as breakpoints, the values of its segments as values (0 for
// a cumul function and -1 for a state function with no segment); null for no function. A pending
// abort request of the handler is raised before each segment.
KivAdvPiecewiseFunctionI* KivQelMakeFunctionSolution(KivEnvI* env, KivQelSolutionGetterI* getter,
                                                     KivExtractableI* function, bool state,
                                                     KivQelErrorHandlerI* handler);

class KivQelElementTable {
public:
  // The table's own errors; each carries the element's name (and what the key adds) and no location.
  class ElementUndefined : public KivQelExceptionImpl {
  public:
    explicit ElementUndefined(const char* name);
    ~ElementUndefined() override;
  };
  class ElementNotEvaluable : public KivQelExceptionImpl {
  public:
    // The name and the name of the element's type.
    ElementNotEvaluable(const char* name, const char* typeName);
    ~ElementNotEvaluable() override;
  };
  class ElementUnresolved : public KivQelExceptionImpl {
  public:
    explicit ElementUnresolved(const char* name);
    ~ElementUnresolved() override;
  };
  // The element found busy, then one name per enclosing resolution the exception passed.
  class ElementCircularDependency : public KivQelExceptionImpl {
  public:
    explicit ElementCircularDependency(const char* name);
    ~ElementCircularDependency() override;
  };
  class ElementAlreadyResolved : public KivQelExceptionImpl {
  public:
    explicit ElementAlreadyResolved(const char* name);
    ~ElementAlreadyResolved() override;
  };
  // An element whose resolution would take more of the stack than the table allows: each element
  // an initializer names is resolved inside that initializer's evaluation, so that a chain of
  // elements, each defined by the one before, nests as deep as it is long. Not a language exception:
  // it passes every enclosing resolution untouched and the outermost one reports it once.
  struct ElementNestingTooDeep {};

  KivQelElementTable(KivEnvI* env, KivQelErrorHandlerI* handler, KivQelSettingsI* settings);
  // Deletes the pending and kept initializers and releases the cached solution collections; the
  // resolved values are ended by endAll, not here.
  ~KivQelElementTable();
  KivQelElementTable(const KivQelElementTable&) = delete;
  KivQelElementTable& operator=(const KivQelElementTable&) = delete;

  void setParent(KivQelElementTable* parent) { parent_ = parent; }
  KivQelElementTable* getParent() const { return parent_; }

  // Takes the initializer. One marked for post-processing is kept after its resolution, so that
  // resetPostProcessing can put it back to pending.
  void registerElement(const char* name, KivQelInitializer* initializer, bool isDecisionExpression);
  // As registerElement; the element waits for its value from a data source.
  void registerExternal(const char* name, KivQelInitializer* initializer);
  // Whether a main block may assign the element of this table: the declarations of data (external
  // or computed), not those of decision variables, decision expressions, constraints or scheduling
  // objects.
  bool isMainAssignable(const char* name) const;

  // The value of an element of this table, resolving it now when it is pending; null when the name
  // is unknown here or its initializer failed. An unsupplied external raises GENERATE_202, an
  // element met again while it is being resolved raises GENERATE_203.
  const KivQelValue* lookupLocal(const char* name);
  // lookupLocal, then the parent tables.
  const KivQelValue* find(const char* name);
  // find; GENERATE_200 when no table knows the name.
  const KivQelValue& get(const char* name);
  // The declared type of a pending element, else null.
  const KivQelType* getPendingType(const char* name) const;
  bool isPending(const char* name) const;
  bool isResolved(const char* name) const;
  bool isExternal(const char* name) const;
  bool isDecisionExpression(const char* name) const;
  // Whether an external element still waits for its value.
  bool isUnsupplied(const char* name) const;
  // Whether the element was registered with an initializer marked for post-processing.
  bool isPostProcessing(const char* name) const;
  // Whether the solution cache holds the name.
  bool hasSolutionValue(const char* name) const;
  // Supplies an external element: it is resolved to the value from now on (setValue); the profiler
  // hears the value's location and the end of the element.
  void defineExternal(const char* name, const KivQelValue& value);
  // The element's value supplies its external: the external must still wait for its value
  // (getPending), and keeps the location of its declaration.
  void supplyExternal(const KivQelElementI& element);
  // redefineElement with the element's name and value.
  void redefineFromElement(const KivQelElementI& element);
  // The modelling object an element holds (this table, then the parents; GENERATE_200 when none
  // knows it), cached by name until the element's value is replaced or ended.
  KivRttiEnvObjectI* getMapObject(const char* name);

  // Declares the element of a constraint label with its value (the constraint, or the map of the
  // constraints of an indexed label). A plain label met again raises
  // "GENERATE_211-ELEMENT_CONSTRAINT_OVERWRITE" (name, ""), an indexed one
  // "GENERATE_212-ELEMENT_CONSTRAINT_TWICE" (name); so does a label that names another element.
  void defineLabel(const char* name, const KivQelValue& value, bool indexed);

  // ---- labelled constraints (element_table_labels.cpp) ----
  // Records the index values of an array-slot label under the label's name; the table takes the
  // holder's values (the holder is left empty). A name recorded before raises
  // "GENERATE_212-ELEMENT_CONSTRAINT_TWICE" (name).
  void registerLabeledSlot(const char* name, std::vector<KivQelObject>& holder);
  // Stores the labelled constraint the label callback reports into the label's element: a plain
  // label's constraint becomes the element's value (named after the label with "names" on), an
  // instance of an indexed label goes to the cell of the element's map that the recorded index
  // values (else the label's own keys) select, named by makeSlotName with "names" on, and records
  // its position among its label's instances. An element or cell that holds a constraint already
  // raises "GENERATE_211-ELEMENT_CONSTRAINT_OVERWRITE" (name, "" or the cell's keys each in
  // brackets); an unknown label GENERATE_200.
  void setLabeledConstraint(const char* name, KivQelLabelCallbackI* label);
  // Stores the constraint in the cell of the label's map at the keys, named by makeSlotName with
  // "names" on; a cell that holds a constraint already raises GENERATE_211 (the map's name, the
  // keys each in brackets).
  void storeLabeledCell(const char* name, KivMapI* map, const std::vector<KivQelObject>& keys,
                        KivExtractableI* constraint);
  // The unique name of a cell of a labelled constraint map: name(key)... while the map has fewer
  // items than "bigMapThreshold" and the text has no multi-byte character, else name#i... with
  // the 0-based position of each key.
  const char* makeSlotName(const char* name, const KivQelObjectArray& keys, KivMapI* map);

  // ---- generated names (element_table_names.cpp) ----
  // The unique name of the cell of a map (of decision variables or constraints) of that total size
  // at the keys, which sit at the positions of the map's dimensions (count of each): the forms of
  // makeSlotName, sanitised and made unique among the names this table gave.
  const char* makeCellName(const char* name, KivInt totalSize, const KivQelObject* keys, const KivInt* positions,
                           KivInt count);
  // Names what "names" on would have named and is still unnamed: the decision variables of the
  // elements declared as such (the element's name, each cell by makeCellName) and the labelled
  // constraints (the label's name, each cell by makeCellName); named hears each object named. From
  // then on labelled constraints stored later are named as they are stored. The elements are walked
  // once each (again when their value changes), so that asking again costs nothing.
  void nameUnnamedObjects(const std::function<void(KivExtractableI*)>& named);
  // Whether labelled constraints are named as they are stored: "names" on, or names asked for.
  bool namesLabels() const;
  // ---- supply, replacement and ending (element_table_redefinition.cpp) ----
  // The value of an external element not supplied yet, resolved on request; null for another name
  // or when its resolution failed.
  const KivQelValue* resolveExternal(const char* name);
  // resolveExternal; else "GENERATE_208-ELEMENT_ALREADY_RESOLVED" for an element of this table,
  // "GENERATE_200-ELEMENT_UNDEFINED" for an unknown name.
  const KivQelValue& getPending(const char* name);
  // resolveExternal, else lookupLocal, else GENERATE_200 (the parent is not asked).
  const KivQelValue& getPendingOrLocal(const char* name);
  // The type of an element resolved in this table, else null.
  const KivQelType* getResolvedType(const char* name) const;
  // Whether this table or a parent knows the name, pending or resolved (internal names never).
  bool hasName(const char* name) const;
  // Adds the names the table and then each parent know to the set: resolved ones and, unless
  // resolvedOnly, pending ones; internal names (leading full stop) never.
  static void collectNames(const KivQelElementTable* table, std::set<const char*>& names, bool resolvedOnly);

  // ---- element handles (element.cpp) ----
  // A handle on the named element (this table, resolved now when pending, then the parents), owned
  // by the caller; GENERATE_200 for an unknown name.
  KivQelElementI* makeElement(const char* name, KivQelSolutionGetterI* getter = nullptr);
  // As makeElement without solution getter, an unsupplied external answered with its pending value
  // (resolved quietly) instead of raising GENERATE_202.
  KivQelElementI* makePendingElement(const char* name);
  // An iterator over the elements resolved now, in resolution order, owned by the caller.
  KivQelElementIteratorI* makeIterator(bool ownsElements, KivQelSolutionGetterI* getter = nullptr);
  // Replaces the value of one of this table's elements (a pending one is resolved first), keeping
  // its location; an external becomes supplied. A value of a type the element's type does not
  // accept raises "-SCRIPTING_ASSIGN_TYPE" (element type, value type, name); replacing a collection
  // that another collection refers to raises "GENERATE_215-ELEMENT_IMMUTABLE"; an unknown name
  // GENERATE_200.
  void redefineElement(const char* name, const KivQelValue& value);
  // Ends the element for good: reading or ending it again raises "GENERATE_216-ELEMENT_ENDED", an
  // unknown name GENERATE_200; answers 1 when this table held its value, 0 for a parent's element.
  KivInt endNamedElement(const char* name);
  bool isEnded(const char* name) const;
  // Ends every resolved element in resolution order (the table's references on shared collections
  // go) and empties the table's values.
  void endAll();
  // Puts every resolved post-processing element back to pending: its value ends, and its name is
  // no longer ended; the next read computes it again (after a solve, before post-processing).
  void resetPostProcessing();

  // Sets the value of an element, replacing the one it has: the existing type must accept the new
  // one ("-SCRIPTING_ASSIGN_TYPE" otherwise), a collection another collection refers to stays
  // ("GENERATE_215-ELEMENT_IMMUTABLE"), and the replaced value ends.
  void setValue(const char* name, const KivQelValue& value);
  // Resolves every pending element in declaration order (post-processing elements only when
  // asked), inside the profiler's FORCE_USAGE section.
  void loadAll(bool includePostProcessing = false);
  // GENERATE_217 for every external still unsupplied, in declaration order.
  void reportUnresolvedExternals();
  // GENERATE_207 warnings for every element still pending, in declaration order; post-processing
  // elements are left out when asked (a model with a main block).
  void reportNeverUsed(bool skipPostProcessing = false);

  // Resolved names in resolution order, internal names (leading full stop) left out.
  std::vector<const char*> getResolvedNames() const;
  // Every declared name in declaration order.
  const std::vector<const char*>& getDeclaredNames() const { return declared_; }
  // The position of the name among the declarations, -1 when it was never declared.
  std::ptrdiff_t getDeclarationPosition(const char* name) const;
  KivEnvI* getEnv() const { return env_; }

  // The value of a scalar element after a solve: a number as it is; a data object through the
  // environment's model evaluator; a decision variable or expression through the getter
  // ("GENERATE_201-ELEMENT_NOT_EVALUABLE" with the name and the type's name without one).
  KivInt getIntSolutionValue(const char* name, const KivQelValue& value, KivQelSolutionGetterI* getter);
  KivNum getNumSolutionValue(const char* name, const KivQelValue& value, KivQelSolutionGetterI* getter);

  // ---- solution collections ----
  // For an array of decision variables or decision expressions, a new map of their integer (or
  // numeric) solution values named "<map name text>.solutionValue"; with a name it is cached under
  // that name (one reference held by the table) and a second request answers the same map until
  // clearSolutionCache. Any other array answers its own map. A decision array asked for without
  // getter raises GENERATE_201 with the name and the item type's name.
  KivMapI* getIntSolutionMap(const char* name, const KivQelValue& value, KivQelSolutionGetterI* getter);
  KivMapI* getNumSolutionMap(const char* name, const KivQelValue& value, KivQelSolutionGetterI* getter);
  // The solutions of scheduling elements, cached under the name like the maps above (a request
  // without name builds a value that the caller gives up with KivQelReleaseSolutionCollection):
  // an interval as a tuple (present, start, end, size) of a one-tuple set of ".interval.solution";
  // a sequence as a tuple set of ".sequence.solution", one tuple per interval in solution order;
  // a cumul or state function as a step function of its segments (null for a missing function);
  // and the maps of them for arrays of intervals (a tuple map), sequences (a map of tuple sets)
  // and functions (a map of step functions).
  KivTupleI* getTupleSolutionValue(const char* name, const KivQelValue& value, KivQelSolutionGetterI* getter);
  KivTupleMapI* getTupleSolutionMap(const char* name, const KivQelValue& value, KivQelSolutionGetterI* getter);
  KivTupleSetI* getSequenceSolutionValue(const char* name, const KivQelValue& value, KivQelSolutionGetterI* getter);
  KivMapI* getSequenceSolutionMap(const char* name, const KivQelValue& value, KivQelSolutionGetterI* getter);
  KivAdvPiecewiseFunctionI* getFunctionSolutionValue(const char* name, const KivQelValue& value,
                                                     KivQelSolutionGetterI* getter);
  KivMapI* getFunctionSolutionMap(const char* name, const KivQelValue& value, KivQelSolutionGetterI* getter);
  // The schemas of interval and sequence solutions, made through the factory on first use and
  // cached under ".interval.solution" and ".sequence.solution".
  KivTupleSchemaI* getIntervalSolutionSchema();
  KivTupleSchemaI* getSequenceSolutionSchema();
  // The cached solution value of the name, else null.
  const KivQelValue* findSolution(const char* name) const;
  // Releases every cached solution collection and empties the cache (the schemas with them).
  void clearSolutionCache();
  // The factory that makes the solution schemas (the loader's).
  void setFactory(KivQelMadrigoFactory* factory) { factory_ = factory; }
  KivQelSettingsI* getSettings() const { return settings_; }

private:
  template <bool Int>
  KivMapI* solutionMap(const char* name, const KivQelValue& value, KivQelSolutionGetterI* getter);
  // Caches the object under the name with one more reference.
  void cacheSolution(const char* name, void* object, const KivQelType* type, const KivQelLocationI* location);

  class InitAction;

  const char* intern(const char* name) const;
  bool countsReferences() const;
  // Resolves a pending element under the error handler; quiet when the caller already announced it
  // to the profiler.
  bool resolve(const char* name, bool quiet = false);
  // Stores the value with the table's references: an array access stands for the map it reads, a
  // counted collection gains one reference and an unnamed one takes the element's name.
  void storeValue(const char* name, const KivQelValue& value);
  // Drops what the table holds for one value, chosen by the value's type.
  void endElement(const char* name, const KivQelValue& value);
  // The pending initializer (and its post-processing flag) goes: kept for re-evaluation or deleted.
  void retireInitializer(const char* name, KivQelInitializer* initializer);
  void forgetMapObject(const char* name) { mapObjects_.erase(name); }
  // One reference of the table on a counted collection / one less; only references the table took
  // are given back.
  void takeReference(KivRttiEnvObjectI* object);
  // The object of the value when the table held a reference on it (now given up), else null.
  KivRttiEnvObjectI* dropReference(const KivQelValue& value);
  std::vector<const char*> pendingInDeclarationOrder() const;

  KivEnvI* env_;
  KivQelErrorHandlerI* handler_;
  KivQelSettingsI* settings_;
  KivQelElementTable* parent_ = nullptr;
  std::map<const char*, KivQelInitializer*> pending_;
  // Initializers of resolved post-processing elements, kept for re-evaluation.
  std::map<const char*, KivQelInitializer*> kept_;
  // Names of post-processing elements in registration order.
  std::vector<const char*> postProcessingNames_;
  std::unordered_map<const char*, KivRttiEnvObjectI*> mapObjects_;
  // The references the table holds, by object.
  std::unordered_map<const void*, KivInt> held_;
  std::set<const char*> resolving_;
  // Nesting of resolve, and whether a resolution that went too deep is being unwound (the enclosing
  // resolutions but the outermost then report nothing of their own).
  int resolveDepth_ = 0;
  bool unwindingTooDeep_ = false;
  std::map<const char*, KivQelValue> resolved_;
  std::set<const char*> decisionExpressions_;
  std::set<const char*> unsupplied_;
  std::set<const char*> supplied_;
  std::set<const char*> mainAssignable_;
  std::vector<const char*> order_;
  std::vector<const char*> declared_;
  std::map<const char*, std::ptrdiff_t> positions_;
  std::set<const char*> ended_;
  KivQelMadrigoFactory* factory_ = nullptr;
  // Solution collections by interned name, and their order of caching.
  std::map<const char*, KivQelValue> solutions_;
  std::vector<const char*> solutionOrder_;
  // The step functions of the function solution maps, ended with the cache.
  std::vector<KivAdvPiecewiseFunctionI*> solutionFunctions_;
  // The index values recorded per array-slot label, and the names made for labelled cells.
  std::map<const char*, std::vector<KivQelObject>> labeledSlots_;
  KivQelGeneratedNames slotNames_;
  // Names asked for (nameUnnamedObjects); the elements walked for names since their value was
  // stored; the count of values stored, and that count at the last walk.
  bool namesAsked_ = false;
  std::unordered_set<const char*> walkedForNames_;
  std::size_t valuesStored_ = 0;
  std::size_t valuesStoredAtWalk_ = static_cast<std::size_t>(-1);
};
